/*
 * Writes and reads activity entries in two forms, an older file holding a whole list and single
 * payloads for a journal. Recording goes from RecordRightRefused through Record to AppendEntry,
 * which needs no list object: it takes the key and lock values from the audit configuration, hands
 * the entry's bytes to CAuditJournal and passes on what the journal found. Reading goes through
 * Load, which gathers both sources into m_entries. AppendEntry writes to the journal alone, so
 * recording leaves the older file as it is.
 */
#include "acquisition/records/ActivityLog.h"

#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/LoginState.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QDateTime>
#include <QFileInfo>

CCFR21_ActivityLog::CCFR21_ActivityLog() : m_time(QDateTime::currentSecsSinceEpoch()) {}

CCFR21_ActivityLog::CCFR21_ActivityLog(const QString& user, int64_t time, int32_t code, const QString& software,
                                       const QString& version, const QString& detail)
    : m_strUser(user),
      m_strSoftware(software),
      m_strVersion(version),
      m_nCode(code),
      m_strStation(AuditStation()),
      m_time(time),
      m_strDetail(detail)
{
}

void CCFR21_ActivityLog::SerializeEntry(CArchive& ar)
{
    if (ar.IsStoring()) {
        // This form has no place for m_strDetail and keeps only the low 32 bits of the time.
        ar << int32_t(2) << m_strUser << int32_t(uint32_t(m_time)) << m_nCode << m_strSoftware << m_strVersion
           << m_strStation;
        return;
    }
    int32_t version, time;
    ar >> version >> m_strUser >> time >> m_nCode >> m_strSoftware >> m_strVersion;
    // The step through uint32_t keeps times after January 2038 positive: 2147483648 is stored as
    // -2147483648 and comes back as 2147483648.
    m_time = int64_t(uint32_t(time));
    m_strStation.clear();
    // A version 1 entry ends before the station; reading one there would eat into the next entry.
    if (version >= 2)
        ar >> m_strStation;
}

QByteArray CCFR21_ActivityLog::JournalForm() const
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    ar << int32_t(3) << m_strUser << m_time << m_nCode << m_strSoftware << m_strVersion << m_strStation << m_strDetail;
    ar.Close();
    return mem.Data();
}

bool CCFR21_ActivityLog::ReadJournalForm(const QByteArray& bytes)
{
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        int32_t version;
        ar >> version;
        if (version != 3)
            return false;
        // A failure part way leaves the fields read so far filled, so the object is to be dropped
        // on false, as Load does.
        ar >> m_strUser >> m_time >> m_nCode >> m_strSoftware >> m_strVersion >> m_strStation >> m_strDetail;
        return true;
    } catch (const CArchiveException&) {
        return false;
    }
}

QString CCFR21_ActivityLogList::LegacyPath(const QString& folder) { return folder + QStringLiteral("/LogActivity.C21"); }
QString CCFR21_ActivityLogList::JournalPath(const QString& folder)
{
    return folder + QStringLiteral("/LogActivity.journal");
}

void CCFR21_ActivityLogList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << int32_t(m_entries.size());
        for (CCFR21_ActivityLog& e : m_entries)
            e.SerializeEntry(ar);
        return;
    }
    int32_t version, count;
    ar >> version >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    // The smallest entry is version 1 with three empty strings, 4 + 1 + 4 + 4 + 1 + 1 = 15 bytes,
    // so a count of 1000 needs at least 15000 bytes.
    ar.CheckCount(uint64_t(count), 4 + 1 + 4 + 4 + 1 + 1);
    for (int32_t i = 0; i < count; ++i) {
        CCFR21_ActivityLog e;
        e.SerializeEntry(ar);
        m_entries.push_back(std::move(e));
    }
}

// Entries are added to those already held, so a second call without RemoveAll doubles them. When
// the journal cannot be read, the result is false but the older file's entries stay in the list.
bool CCFR21_ActivityLogList::Load(const QString& folder, bool)
{
    if (folder.isEmpty())
        return false;
    const bool legacy = QFileInfo::exists(LegacyPath(folder));
    CAuditJournal journal(JournalPath(folder), AuditConfig().siteKey);
    if (!legacy && !journal.Exists())
        return false;
    if (legacy) {
        CFile file(LegacyPath(folder), CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        // An older file of zero length counts as an empty list, as it has not even a version to
        // read.
        if (file.GetLength() > 0)
            Serialize(ar);
    }
    if (journal.Exists()) {
        std::vector<SJournalRecord> records;
        if (!journal.ReadEntries(records))
            return false;
        for (const SJournalRecord& r : records) {
            CCFR21_ActivityLog e;
            // A payload in another form is skipped and does not fail the load.
            if (e.ReadJournalForm(r.payload))
                m_entries.push_back(std::move(e));
        }
    }
    return true;
}

bool CCFR21_ActivityLogList::AppendEntry(const QString& folder, const CCFR21_ActivityLog& entry, QString* error)
{
    if (folder.isEmpty())
        return false;
    CAuditJournal journal(JournalPath(folder), AuditConfig().siteKey);
    CFolderLock::Options options;
    options.staleSeconds = AuditConfig().lockStaleSeconds;
    options.waitMs = AuditConfig().lockWaitMs;
    journal.SetLockOptions(options);
    // Must precede Append: a required journal found missing is then started again with a note of
    // the loss, even if its head file and the folder's list are gone too.
    journal.SetRequired(IsJournalRequired(journal.Path()));
    const bool ok = journal.Append(entry.JournalForm(), error);
    // Passed on after a failed append as well, since findings may be noted before the write fails.
    AlertJournalFindings(folder, journal.Path(), journal.Findings());
    return ok;
}

bool CCFR21_ActivityLogList::Record(const QString& folder, const QString& user, int32_t code, const QString& detail)
{
    return AppendEntry(folder, CCFR21_ActivityLog(user, QDateTime::currentSecsSinceEpoch(), code, AuditSoftware(),
                                                  AuditVersion(), detail));
}

bool CCFR21_ActivityLogList::RecordRightRefused(const QString& folder, const QString& user, int right,
                                                const QString& operation)
{
    // Both texts go in by one arg call, so a "%1" within operation stays as it is. Right 1 gives
    // "right 1 refused", with ": " and the operation after it when one is named.
    return Record(folder, user, kActRightRefused,
                  QStringLiteral("right %1 refused%2%3")
                      .arg(right)
                      .arg(operation.isEmpty() ? QString() : QStringLiteral(": "), operation));
}
