/*
 * Keeps an image's audit trail: what was done to it, its present display state, and proof that its
 * archive file is unchanged. AddAction, AddCountedAction and AddActionWithDetail work out old and
 * new values and hand them to Commit, which asks the rights gate, appends to the folder's journal
 * and only then adds the action to the record in memory. Serialize stores or loads the whole
 * record in one fixed field order. SaveArchive journals the SHA-256 of those bytes before it
 * writes the file, and OpenArchive later compares the file with its own trailer and with the
 * journal.
 */
#include "acquisition/records/AuditRecord.h"

#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/LoginUsers.h"
#include "acquisition/records/RecordServices.h"

#include "acquisition/image/BaseDib.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// First item of a stored record. On loading, Serialize stops at once when the string read differs
// from it.
const QString kMarker = QStringLiteral("UKD_CFR21");
// Starts the 40-byte trailer that follows the archive content: these 8 bytes, then the 32 raw
// bytes of the hash.
constexpr char kHashMagic[8] = {'O', 'Z', 'C', 'F', 'R', 'S', 'H', 'A'};

int64_t Now() { return QDateTime::currentSecsSinceEpoch(); }
// Archives hold times in 32 bits. Going through uint32_t both ways keeps values above 2147483647:
// 3000000000 is stored as a negative int32_t and GetTime turns it back into 3000000000. From
// 4294967296 on, the upper bits are lost.
void PutTime(CArchive& ar, int64_t t) { ar << int32_t(uint32_t(t)); }
int64_t GetTime(CArchive& ar)
{
    int32_t t;
    ar >> t;
    return int64_t(uint32_t(t));
}

// Maps an action code to the number of its text. The codes fall into runs with different offsets,
// so a new code needs its own place here. 0 means there is no text, and GetActionText then uses
// 421.
uint32_t ActionTextNumber(int32_t code)
{
    // Indexed directly by the code, so it must keep exactly 46 entries, for 0 to 45; the last one,
    // 873, belongs to code 45.
    static const uint32_t first[] = {388, 389, 390, 391, 392, 393, 394, 395, 396, 397, 398, 399, 400, 401, 402, 403,
                                     417, 416, 419, 424, 425, 426, 427, 428, 429, 430, 431, 432, 433, 438, 439, 440,
                                     441, 442, 443, 444, 445, 446, 447, 448, 449, 450, 451, 452, 453, 873};
    if (code >= 0 && code <= 45)
        return first[code];
    // A run with a fixed offset: 46 gives 455 and 55 gives 464. Code 56 belongs to no run and ends
    // at the default.
    if (code >= 46 && code <= 55)
        return uint32_t(code + 409);
    if (code >= 57 && code <= 91)
        return uint32_t(code + 408);
    // 92 gives 694 and 105 gives 707. The next three codes run backwards, 710, 709, 708, and from
    // 109 the same offset of 602 holds again, giving 711.
    if (code >= 92 && code <= 105)
        return uint32_t(code + 602);
    if (code == 106)
        return 710;
    if (code == 107)
        return 709;
    if (code == 108)
        return 708;
    if (code >= 109 && code <= 129)
        return uint32_t(code + 602);
    switch (code) {
    case 130: return 434;
    case 131: return 358;
    case 132: return 567;
    case 133: return 638;
    case 134: return 642;
    case 135: return 649;
    default: return 0;
    }
}

// Journal payload kinds of the actions journal.
constexpr int32_t kPayloadAction = 1;
constexpr int32_t kPayloadArchiveHash = 2;

// Appending, loading and archive checking all get their journal here, so they work with the same
// path, key and lock options. Settings changed for one of them change for all.
CAuditJournal ActionsJournal(const QString& folder)
{
    CAuditJournal j(CCFR21_ListAction::JournalPath(folder), AuditConfig().siteKey);
    j.SetLockOptions(AuditLockOptions());
    j.SetRequired(IsJournalRequired(j.Path()));
    return j;
}

// Appends to the folder's actions journal; faults the append found in the journal raise alerts.
bool AppendToActions(const QString& folder, const QByteArray& payload, QString* error)
{
    CAuditJournal journal = ActionsJournal(folder);
    const bool ok = journal.Append(payload, error);
    // Findings are passed on whether or not the append succeeded, so ok must be kept aside until
    // the alerts have gone out.
    AlertJournalFindings(folder, journal.Path(), journal.Findings());
    return ok;
}

// Gives 64 lower-case hex digits. SaveArchive journals this text and OpenArchive compares it as a
// plain string, so the form must stay the same or hashes already journalled no longer match.
QString HashHex(const QByteArray& bytes)
{
    const Sha256 h = Sha256Of(bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h.data()), 32).toHex());
}

// Shared by all records. While it is empty, Commit goes ahead without asking for a right.
AuditRightsGate g_rightsGate;

} // namespace

// Shows text 887 with the journal's own reason on the line below it.
void TellJournalFault(const QString& why)
{
    RecordServices().ShowError(RecordText(887) + QLatin1Char('\n') + why, 887);
}

void SetAuditRightsGate(AuditRightsGate gate) { g_rightsGate = std::move(gate); }

// Only codes 16 and 17 have a right of their own, 1 and 2; every other code asks the gate for
// right 0.
int RightForAction(int32_t code) { return code == 16 ? 1 : code == 17 ? 2 : 0; }

// ---- action

CCFR21_Action::CCFR21_Action() : m_time(Now()) {}

CCFR21_Action::CCFR21_Action(int32_t type, const QString& oldValue, const QString& newValue, const QString& user,
                             const QString& software, const QString& version, const QString& station,
                             const QString& document)
    : m_nType(type),
      m_strUser(user),
      m_time(Now()),
      m_strOld(oldValue),
      m_strNew(newValue),
      m_strSoftware(software),
      m_strVersion(version),
      m_strStation(station),
      m_strDocument(document)
{
}

void CCFR21_Action::GetFields(int32_t& type, QString& user, int64_t& time, QString& oldValue, QString& newValue,
                              QString& software, QString& version, QString& station, QString& document) const
{
    type = m_nType, user = m_strUser, time = m_time, oldValue = m_strOld, newValue = m_strNew;
    software = m_strSoftware, version = m_strVersion, station = m_strStation, document = m_strDocument;
}

QString CCFR21_Action::GetActionText(int32_t code)
{
    const uint32_t n = ActionTextNumber(code);
    return RecordText(n ? n : 421);
}

// Stores form 3 and loads forms 1 to 3. Fields were added at the end, so a reader takes the common
// part first and then what the version promises. A further field needs a higher version and its
// own test at the end.
void CCFR21_Action::SerializeAction(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(3) << m_nType << m_strUser;
        PutTime(ar, m_time);
        ar << m_strOld << m_strNew << m_strSoftware << m_strVersion << m_strStation << m_strDocument;
        return;
    }
    int32_t version;
    ar >> version >> m_nType >> m_strUser;
    m_time = GetTime(ar);
    ar >> m_strOld >> m_strNew;
    // Form 1 ends after the new value and form 2 lacks the document. Clearing first leaves these
    // fields empty instead of keeping what the object held before.
    m_strSoftware.clear(), m_strVersion.clear(), m_strStation.clear(), m_strDocument.clear();
    if (version >= 2)
        ar >> m_strSoftware >> m_strVersion >> m_strStation;
    if (version >= 3)
        ar >> m_strDocument;
}

// The journal's form of an action differs from SerializeAction: a payload kind comes first, there
// is no version, and the time is written as the full 64 bits. LoadActionsFile reads these fields
// back in the same order, so the two must be changed together.
QByteArray CCFR21_Action::JournalForm() const
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    ar << kPayloadAction << m_nType << m_strUser << m_time << m_strOld << m_strNew << m_strSoftware << m_strVersion
       << m_strStation << m_strDocument;
    // Closing flushes the archive's buffer into mem; Data taken before that could lack the last
    // bytes.
    ar.Close();
    return mem.Data();
}

// ---- action list

bool CCFR21_ListAction::GetFirstAction(CCFR21_Action*& action)
{
    // The cursor belongs to the list, not to the caller, so two walks over one list disturb each
    // other. The pointer handed out still belongs to the list.
    m_cursor = 0;
    if (m_actions.empty()) {
        m_cursor = -1;
        return false;
    }
    action = m_actions.front().get();
    return true;
}

bool CCFR21_ListAction::GetNextAction(CCFR21_Action*& action)
{
    // -1 means there is no walk: the list was empty or the last walk reached its end. Calling
    // again after a false result therefore throws instead of starting over.
    if (m_cursor < 0)
        throw std::invalid_argument("GetNextAction without a cursor");
    ++m_cursor;
    if (size_t(m_cursor) >= m_actions.size()) {
        m_cursor = -1;
        return false;
    }
    action = m_actions[size_t(m_cursor)].get();
    return true;
}

void CCFR21_ListAction::CopyFrom(const CCFR21_ListAction& other)
{
    // Without this test, copying a list onto itself would empty it before the loop reads it.
    if (this == &other)
        return;
    RemoveAll();
    for (const auto& a : other.m_actions)
        m_actions.push_back(std::make_unique<CCFR21_Action>(*a));
}

// Form 1 is a version, a count and the actions. Loading appends to what the list already holds and
// does not clear it first.
void CCFR21_ListAction::SerializeActions(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << int32_t(m_actions.size());
        for (auto& a : m_actions)
            a->SerializeAction(ar);
        return;
    }
    int32_t version, count;
    ar >> version >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    // The smallest action takes 15 bytes: version 4, type 4, an empty user 1, time 4, and empty
    // old and new values 1 each. The count from the file is held against that size before the loop
    // starts.
    ar.CheckCount(uint64_t(count), 4 + 4 + 1 + 4 + 1 + 1);
    for (int32_t i = 0; i < count; ++i) {
        auto a = std::make_unique<CCFR21_Action>();
        a->SerializeAction(ar);
        m_actions.push_back(std::move(a));
    }
}

QString CCFR21_ListAction::LegacyPath(const QString& folder) { return folder + QStringLiteral("/LogActions.C21"); }
QString CCFR21_ListAction::JournalPath(const QString& folder) { return folder + QStringLiteral("/LogActions.journal"); }

bool CCFR21_ListAction::AppendToActionsFile(const QString& folder, std::unique_ptr<CCFR21_Action> action,
                                            QString* error)
{
    // Both an empty folder and a null action end here, before a journal path is built. The error
    // pointer may be null.
    if (folder.isEmpty() || !action) {
        if (error)
            *error = QStringLiteral("no audit folder is set: the actions journal has no place");
        return false;
    }
    return AppendToActions(folder, action->JournalForm(), error);
}

// Adds the actions of the old file first and those of the journal after them, so into ends up with
// the older store in front. Neither file has to exist. When the result is false, into may already
// hold part of the actions, so the caller should not use it as a full list.
bool CCFR21_ListAction::LoadActionsFile(const QString& folder, CCFR21_ListAction& into, QString* error)
{
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("no audit folder is set");
        return false;
    }
    if (QFileInfo::exists(LegacyPath(folder))) {
        // An old actions file that cannot be read whole is not a list of the
        // folder's actions: the load fails instead of the exception leaving it.
        try {
            CFile file(LegacyPath(folder), CFile::modeRead);
            // An empty old file counts as holding no actions; reading a version from it would
            // throw and fail the whole load.
            if (file.GetLength() > 0) {
                CArchive ar(&file, CArchive::load);
                into.SerializeActions(ar);
            }
        } catch (const CException&) {
            if (error)
                *error = QStringLiteral("%1 is damaged or is no actions file").arg(LegacyPath(folder));
            return false;
        }
    }
    // A journal not made yet (no action has been taken in the folder) holds
    // no actions; whether it should be there is for the journal's check to say.
    const CAuditJournal journal = ActionsJournal(folder);
    if (journal.Exists()) {
        std::vector<SJournalRecord> records;
        if (!journal.ReadEntries(records, error))
            return false;
        for (const SJournalRecord& r : records) {
            try {
                CMemFile mem(r.payload);
                CArchive ar(&mem, CArchive::load);
                int32_t kind;
                ar >> kind;
                // The same journal carries the archive hashes written by SaveArchive; they are
                // passed over here.
                if (kind != kPayloadAction)
                    continue;
                auto a = std::make_unique<CCFR21_Action>();
                ar >> a->m_nType >> a->m_strUser >> a->m_time >> a->m_strOld >> a->m_strNew >> a->m_strSoftware
                    >> a->m_strVersion >> a->m_strStation >> a->m_strDocument;
                // Added only once every field has been read, so a payload that breaks off leaves
                // no half-filled action in the list.
                into.Add(std::move(a));
            } catch (const CArchiveException&) {
                // a payload of another form: not an action
            }
        }
    }
    return true;
}

// ---- blocks

void CCFR21_ImageBlock::Serialize(CArchive& ar, CBaseDib* image)
{
    if (ar.IsStoring()) {
        ar << int32_t(1);
        // The time comes before the name here, while the snapshot and annotation blocks have the
        // name first. The order is part of the stored form.
        PutTime(ar, time);
        ar << name;
    } else {
        int32_t version;
        ar >> version;
        time = GetTime(ar);
        ar >> name;
    }
    // The block does not hold the picture; the caller passes it in. An archive stored with an
    // image must also be loaded with one, or the fields after it are read from the wrong place.
    if (image)
        image->SerializeV1(ar);
}

void CCFR21_SnapshotBlock::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << name;
        PutTime(ar, time);
    } else {
        int32_t version;
        ar >> version >> name;
        time = GetTime(ar);
    }
    record.Serialize(ar);
}

void CCFR21_AnnotationBlock::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << name;
        PutTime(ar, time);
    } else {
        int32_t version;
        ar >> version >> name;
        time = GetTime(ar);
    }
    list.Serialize(ar, 0);
}

// ---- image record

CCFR21_ImageRecord::CCFR21_ImageRecord()
{
    // Contrast and brightness are histories of values, each followed by a blank. The starting
    // value needs its blank too, because ApplyToState appends straight after it and DropLastValue
    // counts on it.
    m_strSavedContrast = QStringLiteral("50 ");
    m_strSavedBrightness = QStringLiteral("50 ");
    RestoreSaved();
    // RestoreSaved does not touch the inversion, so it gets its start value separately.
    m_nInversion = 0;
}

void CCFR21_ImageRecord::CopyRecord(CImageRecord& to, const CImageRecord& from)
{
    // The exposure time and the four saved members are copied explicitly after the assignment, so
    // they match the source whatever the assignment does with them.
    to = from;
    to.m_nExposureTime = from.m_nExposureTime;
    to.m_savedContrast.CopyFrom(from.m_savedContrast);
    to.m_savedBrightness.CopyFrom(from.m_savedBrightness);
    to.m_savedMovements.CopyFrom(from.m_savedMovements);
    to.m_savedOthers.CopyFrom(from.m_savedOthers);
}

// Returns to the state taken at the last load, or to the constructor's values if nothing was
// loaded. Action 9 uses it as well.
void CCFR21_ImageRecord::RestoreSaved()
{
    m_nQuarterTurns = m_nSavedQuarterTurns;
    m_nHorizontalMirrors = m_nSavedHorizontal;
    m_nVerticalMirrors = m_nSavedVertical;
    m_nAngleTotal = m_nSavedAngle;
    m_strContrast = m_strSavedContrast;
    m_strBrightness = m_strSavedBrightness;
    m_strCrop = m_strSavedCrop;
    m_bHasPalette = 0;
}

// Gives the text that AddAction records before and after the change. Types not listed give an
// empty string, which is then recorded as both old and new value.
QString CCFR21_ImageRecord::GetStateText(int32_t type) const
{
    switch (type) {
    case 0:
    case 14: return m_strCrop;
    case 2:
    case 40: return m_strBrightness;
    case 3:
    case 41: return m_strContrast;
    default: return QString();
    }
}

namespace {
QString Reversed(const QString& text)
{
    QString r = text;
    std::reverse(r.begin(), r.end());
    return r;
}

// Removes the newest value of a history but never the first one. "50 70 " reversed is " 07 05";
// the search skips the blank at 0, finds the one at 3, and the rest turned back is "50 ". For "50
// " no second blank is found and the text stays.
void DropLastValue(QString& text)
{
    QString reversed = Reversed(text);
    const qsizetype blank = reversed.indexOf(QLatin1Char(' '), 1);
    if (blank < 0)
        return;
    reversed = reversed.mid(blank);
    text = Reversed(reversed);
}
} // namespace

// Changes only the text state; the journal entry follows in Commit, and AddAction takes the change
// back if that fails.
void CCFR21_ImageRecord::ApplyToState(int32_t type, const QString& value)
{
    switch (type) {
    case 0: m_strCrop += value; break;
    case 2: m_strBrightness += value + QLatin1Char(' '); break;
    case 3: m_strContrast += value + QLatin1Char(' '); break;
    case 9: RestoreSaved(); break;
    case 14:
    case 131: {
        // Crops are appended without a separator, so the last one starts at the last bracket:
        // "(1,2)(3,4)" becomes "(1,2)". A text without a bracket becomes empty.
        const qsizetype at = m_strCrop.lastIndexOf(QLatin1Char('('));
        m_strCrop = at < 0 ? QString() : m_strCrop.left(at);
        break;
    }
    case 40: DropLastValue(m_strBrightness); break;
    case 41: DropLastValue(m_strContrast); break;
    default: break;
    }
}

// Types 130, 38 and 39 subtract from the counters that 4, 5 and 6 add to. For 1 and 36 the value
// is ignored: the inversion just flips between 0 and 1.
void CCFR21_ImageRecord::UpdateCounters(int32_t type, int32_t value)
{
    switch (type) {
    case 1:
    case 36: m_nInversion = m_nInversion ? 0 : 1; break;
    case 4: m_nQuarterTurns += value; break;
    case 130: m_nQuarterTurns -= value; break;
    case 5: m_nHorizontalMirrors += value; break;
    case 38: m_nHorizontalMirrors -= value; break;
    case 6: m_nVerticalMirrors += value; break;
    case 39: m_nVerticalMirrors -= value; break;
    case 7: m_nAngleTotal += value; break;
    default: break;
    }
}

int32_t CCFR21_ImageRecord::GetCounter(int32_t type) const
{
    switch (type) {
    case 1:
    case 36: return m_nInversion;
    // Turns and free angle are reported as one sum. With 90 in m_nQuarterTurns and 10 in
    // m_nAngleTotal, a type 4 action of value 90 is recorded as going from 100 to 190.
    case 4:
    case 7:
    case 130: return m_nQuarterTurns + m_nAngleTotal;
    case 5:
    case 38: return m_nHorizontalMirrors;
    case 6:
    case 39: return m_nVerticalMirrors;
    default: return 0;
    }
}

// Runs through the whole list without stopping, so the last type 1 action decides; with none, flag
// is false. The walk uses the list's own cursor and ends it, so this must not be called from
// inside another walk.
void CCFR21_ImageRecord::GetLastInversionState(bool& flag)
{
    flag = false;
    CCFR21_Action* a = nullptr;
    for (bool more = m_actions.GetFirstAction(a); more; more = m_actions.GetNextAction(a))
        if (a->m_nType == 1)
            flag = a->m_strNew == QStringLiteral("1");
}

// The one way an action gets into the record. False means that the gate or the journal refused and
// that neither m_actions nor m_current has changed; undoing counters and texts is left to the
// callers.
bool CCFR21_ImageRecord::Commit(int32_t type, const QString& oldValue, const QString& newValue, const QString& user,
                                const CImageRecord* record, const QString& software, const QString& version,
                                const QString& station, const QString& document, const QString& folder)
{
    // The right is tested inside the operation, whatever the caller enabled.
    if (g_rightsGate && !g_rightsGate(RightForAction(type), CCFR21_Action::GetActionText(type)))
        return false;
    auto action =
        std::make_unique<CCFR21_Action>(type, oldValue, newValue, user, software, version, station, document);
    // Audit before commit: the journal first. An action it refuses is not
    // made, and the user is told which journal and why.
    QString why;
    // The append takes ownership of what it is given, so it gets a copy and the original stays for
    // m_actions.
    if (!CCFR21_ListAction::AppendToActionsFile(folder, std::make_unique<CCFR21_Action>(*action), &why)) {
        TellJournalFault(why);
        return false;
    }
    m_actions.Add(std::move(action));
    // A null record leaves the current snapshot as it was; otherwise the snapshot takes the user
    // as its name and the present time.
    if (record) {
        m_current.name = user;
        m_current.time = Now();
        CopyRecord(m_current.record, *record);
    }
    return true;
}

namespace {
// Filled by position in AddAction. Members of the same type swapped here would still compile but
// restore the wrong values.
struct StateCopy
{
    int32_t q, h, v, a, inv;
    QString c, b, crop;
    uint8_t pal;
};
} // namespace

bool CCFR21_ImageRecord::AddAction(int32_t type, const QString& value, const QString& user,
                                   const CImageRecord* record, const QString& software, const QString& version,
                                   const QString& station, const QString& document, const QString& folder)
{
    // Everything is kept, not just the text concerned, because action 9 resets counters, texts and
    // the palette flag together.
    const StateCopy before{m_nQuarterTurns, m_nHorizontalMirrors, m_nVerticalMirrors, m_nAngleTotal, m_nInversion,
                           m_strContrast,   m_strBrightness,      m_strCrop,          m_bHasPalette};
    const QString oldValue = GetStateText(type);
    // The state has to change before Commit, since the new value is read from it. Brightness "50 "
    // with value "70" is recorded as "50 " to "50 70 ".
    ApplyToState(type, value);
    const QString newValue = GetStateText(type);
    if (Commit(type, oldValue, newValue, user, record, software, version, station, document, folder))
        return true;
    m_nQuarterTurns = before.q, m_nHorizontalMirrors = before.h, m_nVerticalMirrors = before.v;
    m_nAngleTotal = before.a, m_nInversion = before.inv, m_strContrast = before.c, m_strBrightness = before.b;
    m_strCrop = before.crop, m_bHasPalette = before.pal;
    return false;
}

// Works like AddAction, but for the numeric counters, whose values are recorded as decimal text.
// An inversion thus gives "0" to "1", the form GetLastInversionState looks for.
bool CCFR21_ImageRecord::AddCountedAction(int32_t type, int32_t value, const QString& user,
                                          const CImageRecord* record, const QString& software,
                                          const QString& version, const QString& station, const QString& document,
                                          const QString& folder)
{
    const int32_t q = m_nQuarterTurns, h = m_nHorizontalMirrors, v = m_nVerticalMirrors, a = m_nAngleTotal,
                  inv = m_nInversion;
    const QString oldValue = QString::number(GetCounter(type));
    UpdateCounters(type, value);
    const QString newValue = QString::number(GetCounter(type));
    if (Commit(type, oldValue, newValue, user, record, software, version, station, document, folder))
        return true;
    m_nQuarterTurns = q, m_nHorizontalMirrors = h, m_nVerticalMirrors = v, m_nAngleTotal = a, m_nInversion = inv;
    return false;
}

// The caller supplies both texts. For type 7 the angle is taken out of newValue, as in "Rotation
// (15)", which gives 15. The total is changed only after Commit succeeds, so nothing has to be put
// back on refusal.
bool CCFR21_ImageRecord::AddActionWithDetail(int32_t type, const QString& oldValue, const QString& newValue,
                                             const QString& user, const CImageRecord* record,
                                             const QString& software, const QString& version, const QString& station,
                                             const QString& document, const QString& folder)
{
    int32_t angle = 0;
    if (type == 7) {
        const qsizetype open = newValue.indexOf(QLatin1Char('('));
        // Without a bracket open is -1, so the text is taken from its start. The last character is
        // dropped as the closing bracket; an empty text has none to drop.
        const QString inner = newValue.mid(open + 1).chopped(newValue.isEmpty() ? 0 : 1);
        qsizetype i = 0;
        while (i < inner.size() && inner[i] == QLatin1Char(' '))
            ++i;
        int64_t n = 0;
        // Stopping once n reaches INT32_MAX keeps a long row of digits from overflowing n. One
        // more digit can still carry it past the limit, up to 21474836469, so the result is cut to
        // 2147483647 below.
        while (i < inner.size() && inner[i].isDigit() && n < INT32_MAX)
            n = n * 10 + inner[i++].digitValue();
        angle = int32_t(std::min<int64_t>(n, INT32_MAX));
    }
    if (!Commit(type, oldValue, newValue, user, record, software, version, station, document, folder))
        return false;
    m_nAngleTotal += angle;
    return true;
}

// Like the three snapshot setters below, this stamps the present time and goes neither through the
// gate nor into the journal.
void CCFR21_ImageRecord::SetImageBlockName(const QString& name)
{
    m_image.name = name;
    m_image.time = Now();
}

void CCFR21_ImageRecord::SetAcquisitionSnapshot(const CImageRecord& record, const QString& name)
{
    m_acquisition.name = name;
    m_acquisition.time = Now();
    CopyRecord(m_acquisition.record, record);
}

void CCFR21_ImageRecord::SetCurrentSnapshot(const CImageRecord& record, const QString& name)
{
    m_current.name = name;
    m_current.time = Now();
    CopyRecord(m_current.record, record);
}

void CCFR21_ImageRecord::SetAnnotationSnapshot(const CListCommentaire& list, const QString& name)
{
    m_annotation.name = name;
    m_annotation.time = Now();
    m_annotation.list.Copy(list);
}

// Copies m_palette.size() bytes, so the caller's buffer must hold at least that many.
void CCFR21_ImageRecord::SetPalette(const uint8_t* bytes) { std::memcpy(m_palette.data(), bytes, m_palette.size()); }

void CCFR21_ImageRecord::CopyFrom(const CCFR21_ImageRecord& o)
{
    if (this == &o)
        return;
    // Only the name and time are copied for the image block, as the picture itself is not kept in
    // the record.
    m_image.name = o.m_image.name, m_image.time = o.m_image.time;
    m_acquisition.name = o.m_acquisition.name, m_acquisition.time = o.m_acquisition.time;
    CopyRecord(m_acquisition.record, o.m_acquisition.record);
    m_current.name = o.m_current.name, m_current.time = o.m_current.time;
    CopyRecord(m_current.record, o.m_current.record);
    m_annotation.name = o.m_annotation.name, m_annotation.time = o.m_annotation.time;
    m_annotation.list.Copy(o.m_annotation.list);
    m_actions.CopyFrom(o.m_actions);
    m_nQuarterTurns = o.m_nQuarterTurns, m_nHorizontalMirrors = o.m_nHorizontalMirrors;
    m_nVerticalMirrors = o.m_nVerticalMirrors, m_nAngleTotal = o.m_nAngleTotal, m_nInversion = o.m_nInversion;
    m_strContrast = o.m_strContrast, m_strBrightness = o.m_strBrightness, m_strCrop = o.m_strCrop;
    // The saved values go along so that action 9 on the copy returns to the same state as on the
    // source.
    m_nSavedQuarterTurns = o.m_nSavedQuarterTurns, m_nSavedHorizontal = o.m_nSavedHorizontal;
    m_nSavedVertical = o.m_nSavedVertical, m_nSavedAngle = o.m_nSavedAngle;
    m_strSavedContrast = o.m_strSavedContrast, m_strSavedBrightness = o.m_strSavedBrightness;
    m_strSavedCrop = o.m_strSavedCrop;
    m_palette = o.m_palette;
}

// Stores form 2 and loads forms 1 and 2. Storing and loading are two separate lists of the same
// fields, so a change in one needs the same change in the other.
void CCFR21_ImageRecord::Serialize(CArchive& ar, CBaseDib* image)
{
    if (ar.IsStoring()) {
        ar << kMarker << int32_t(2);
        m_image.Serialize(ar, image);
        m_acquisition.Serialize(ar);
        m_actions.SerializeActions(ar);
        m_current.Serialize(ar);
        ar << m_nQuarterTurns << m_nHorizontalMirrors << m_nVerticalMirrors << m_nAngleTotal;
        ar << m_strContrast << m_strBrightness << m_nInversion << m_strCrop;
        m_annotation.Serialize(ar);
        ar.Write(m_palette.data(), m_palette.size());
        return;
    }
    m_bHasPalette = 0;
    QString marker;
    ar >> marker;
    // Data without the marker is no error here: the record keeps its contents, apart from the
    // palette flag cleared above, and only the marker string has been consumed.
    if (marker != kMarker)
        return;
    int32_t version;
    ar >> version;
    m_image.Serialize(ar, image);
    m_acquisition.Serialize(ar);
    m_actions.SerializeActions(ar);
    m_current.Serialize(ar);
    ar >> m_nQuarterTurns >> m_nHorizontalMirrors >> m_nVerticalMirrors >> m_nAngleTotal;
    ar >> m_strContrast >> m_strBrightness >> m_nInversion >> m_strCrop;
    // The saved values are not stored in the archive. The state just loaded becomes the one that
    // action 9 goes back to.
    m_nSavedQuarterTurns = m_nQuarterTurns, m_nSavedHorizontal = m_nHorizontalMirrors;
    m_nSavedVertical = m_nVerticalMirrors, m_nSavedAngle = m_nAngleTotal;
    m_strSavedContrast = m_strContrast, m_strSavedBrightness = m_strBrightness, m_strSavedCrop = m_strCrop;
    // Form 1 ends with the crop text; reading on would run into whatever follows the record.
    if (version > 1) {
        m_annotation.Serialize(ar);
        m_bHasPalette = 1;
        ar.ReadExact(m_palette.data(), m_palette.size());
    }
}

bool CCFR21_ImageRecord::SaveArchive(const QString& path, CBaseDib* image, const QString& folder,
                                     const QString& user, QString* error)
{
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        Serialize(ar, image);
        // Closed before mem is read, so that the hash covers the complete content.
        ar.Close();
    }
    QByteArray bytes = mem.Data();
    const Sha256 h = Sha256Of(bytes);
    // Journal the hash first: an archive whose hash is not journalled is not written.
    CMemFile payload;
    {
        CArchive ar(&payload, CArchive::store);
        // The absolute path is the key under which OpenArchive looks the hash up, so both must
        // form it the same way. The time and user come last, since OpenArchive reads no further
        // than the hash.
        ar << kPayloadArchiveHash << QFileInfo(path).absoluteFilePath() << HashHex(bytes) << Now() << user;
        ar.Close();
    }
    if (folder.isEmpty() || !AppendToActions(folder, payload.Data(), error)) {
        // AppendToActions was not called for an empty folder, so the reason is set here; otherwise
        // the journal has already given its own.
        if (error && folder.isEmpty())
            *error = QStringLiteral("no audit folder");
        return false;
    }
    // Appended after hashing: the hash covers the content alone, and OpenArchive cuts these 40
    // bytes off before it computes its own.
    bytes.append(kHashMagic, 8);
    bytes.append(reinterpret_cast<const char*>(h.data()), 32);
    CFileException fe;
    if (!SaveFileSafely(path, [&](CFile& f) { f.Write(bytes.constData(), size_t(bytes.size())); }, &fe)) {
        if (error)
            *error = QStringLiteral("the archive %1 cannot be written").arg(path);
        return false;
    }
    return true;
}

// A name counts as taken only if the file holds something; an empty file leaves it free.
bool CCFR21_ImageRecord::ArchiveNameTaken(const QString& path)
{
    const QFileInfo wanted(path);
    if (wanted.isFile() && wanted.size() > 0)
        return true;
    const QString name = wanted.fileName();
    // On a file system that tells upper from lower case, the direct test misses "Scan.x" when
    // "scan.x" is asked for, so the folder is searched without regard to case. Hidden and system
    // files count too.
    const QFileInfoList entries =
        wanted.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (entry.size() > 0 && entry.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Loads the archive into this record and image first and judges it afterwards, so they are filled
// even when the result is Edited, Outdated or NotJournalled. The tests go from the file alone,
// through its trailer, to the journal.
CCFR21_ImageRecord::ArchiveCheck CCFR21_ImageRecord::OpenArchive(const QString& path, CBaseDib* image,
                                                                  const QString& folder)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return ArchiveCheck::Unreadable;
    const QByteArray all = f.readAll();
    uint64_t used = 0;
    try {
        CMemFile mem(all);
        CArchive ar(&mem, CArchive::load);
        Serialize(ar, image);
        // The content has no stored length; its end is wherever Serialize stopped reading, and all
        // that follows counts as trailer.
        used = uint64_t(all.size()) - ar.BytesLeft();
    } catch (const CException&) {
        return ArchiveCheck::Unreadable;
    }
    const QByteArray rest = all.mid(qsizetype(used));
    if (rest.isEmpty())
        return ArchiveCheck::NoHash;
    // The trailer must be exactly 8 + 32 bytes, so anything added behind the hash also gives
    // Edited.
    if (rest.size() != 40 || !rest.startsWith(QByteArray(kHashMagic, 8)))
        return ArchiveCheck::Edited;
    const QByteArray content = all.left(qsizetype(used));
    const Sha256 h = Sha256Of(content);
    if (rest.mid(8) != QByteArray(reinterpret_cast<const char*>(h.data()), 32))
        return ArchiveCheck::Edited;
    const QString hex = HashHex(content);
    std::vector<SJournalRecord> records;
    // A matching trailer only shows that the file agrees with itself. Without a readable journal
    // there is nothing to confirm it, so the result is NotJournalled.
    if (folder.isEmpty() || !ActionsJournal(folder).ReadEntries(records))
        return ArchiveCheck::NotJournalled;
    // The image is the file an archive was saved as: only its last journalled
    // hash is its present state.
    std::map<QString, QString> lastHash;  // saved path -> its last hash
    std::set<QString> savedAs;            // paths this hash was journalled for
    for (const SJournalRecord& r : records) {
        try {
            CMemFile mem(r.payload);
            CArchive ar(&mem, CArchive::load);
            int32_t kind;
            ar >> kind;
            if (kind != kPayloadArchiveHash)
                continue;
            QString savedPath, savedHash;
            ar >> savedPath >> savedHash;
            // Later records overwrite earlier ones, so the entry left is the last in reading
            // order. savedAs also keeps paths whose matching hash has since been replaced.
            lastHash[savedPath] = savedHash;
            if (savedHash == hex)
                savedAs.insert(savedPath);
        } catch (const CArchiveException&) {
        }
    }
    const QString self = QFileInfo(path).absoluteFilePath();
    // If a path was journalled with hash H1 and then H2, a file there holding H2 is Verified and
    // one holding H1 is Outdated. A hash never journalled for this path is NotJournalled, even if
    // another path has it.
    if (const auto it = lastHash.find(self); it != lastHash.end()) {
        if (it->second == hex)
            return ArchiveCheck::Verified;
        // An earlier save of this file put back, or another file's archive put in its place.
        return savedAs.count(self) ? ArchiveCheck::Outdated : ArchiveCheck::NotJournalled;
    }
    // Never saved under this name (a moved or copied archive): it must be the
    // last save of the file it was saved as.
    if (savedAs.empty())
        return ArchiveCheck::NotJournalled;
    // One source path whose last hash is this one is enough. A copy of a file last saved as H2 is
    // Verified when it holds H2 and Outdated when it holds the earlier H1.
    for (const QString& savedPath : savedAs)
        if (lastHash[savedPath] == hex)
            return ArchiveCheck::Verified;
    return ArchiveCheck::Outdated;
}
