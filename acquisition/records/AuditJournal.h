#pragma once
// The append-only journal behind the audit files: every record carries a
// sequence number, a 64-bit UTC time, the SHA-256 of the previous record and a
// keyed check (HMAC-SHA-256 with the site key when one is configured, else a
// SHA-256 of the record). A head file beside the journal confirms the last
// record, so a cut-off end is seen. Appends cost the same whatever the
// journal's length; several processes append under one lock.
#include "acquisition/records/FolderLock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

using Sha256 = std::array<uint8_t, 32>;

struct SJournalRecord
{
    // Lost: a note that the journal was found missing and started again.
    enum Kind : uint8_t { Entry = 0, Note = 1, Lost = 2 };
    uint64_t sequence = 0;
    int64_t timeMs = 0;
    Kind kind = Entry;
    QByteArray payload; // an Entry's bytes, or a Note's UTF-8 text
    uint64_t offset = 0;
};

struct SJournalFinding
{
    enum Kind {
        Changed,    // a record's check does not match its contents
        Deleted,    // sequence numbers missing
        Inserted,   // a record whose sequence number was already seen
        Reordered,  // a record out of its place in the chain
        Truncated,  // the end confirmed by the head file is missing
        Incomplete, // an unfinished record at the end (an append was interrupted)
        Unconfirmed,// records after the end the head file confirms: not verified
        Unreadable, // bytes that are no record
        NotKeyed,   // a record or head file without the keyed check where one is due
        Noted,      // an event the journal itself recorded (recovery, broken lock)
    };
    Kind kind;
    uint64_t sequence = 0; // the record concerned (0: none)
    uint64_t offset = 0;
    QString text;
};

struct SJournalReport
{
    enum Status {
        Intact,      // nothing but notes
        Unconfirmed, // intact up to the confirmed end; records after it are not verified
        Tampered,    // a record, the chain, the head file or the journal itself is not as written
    };
    Status status = Intact;
    bool ok = true; // status Intact
    bool keyed = false;      // the journal carries keyed checks (from its start or from some record on)
    bool keyChecked = false; // ... and they were verified with the site key
    uint64_t unkeyed = 0;    // records with the plain check written before the site key came into use
    uint64_t records = 0;
    std::vector<SJournalFinding> findings;
    QString Describe() const;
};

class CAuditJournal
{
public:
    // siteKey empty: chain only. A journal's records are checked with the key
    // the caller gives, never with the kind of check the file claims: with a
    // key every record after the key came into use, and the head file, must
    // carry the keyed check.
    CAuditJournal(const QString& path, const QByteArray& siteKey = QByteArray());

    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kFrameHeader = 60;
    static constexpr uint32_t kFrameTrailer = 40; // check, length, end marker

    QString Path() const { return m_path; }
    QString HeadPath() const { return m_path + QStringLiteral(".head"); }
    QString LockPath() const { return m_path + QStringLiteral(".lock"); }
    void SetLockOptions(const CFolderLock::Options& o) { m_lockOptions = o; }

    // Appends one entry; false (with the reason) when it could not be written:
    // then nothing of it is in the journal.
    bool Append(const QByteArray& payload, QString* error = nullptr, uint64_t* sequence = nullptr);
    // Opens the journal as an append does and notes in it what an append
    // would note (a required journal found missing, an unfinished or
    // unconfirmed end, the site key coming into use in a journal begun
    // without it), without adding an entry. Nothing is written when there is
    // nothing to note; false when the journal could not be written.
    bool Prepare(QString* error = nullptr);
    // A journal that must exist (the machine's configuration says so): found
    // missing, it is reported by Verify, and an append starts it again with a
    // note that stays a finding. A journal whose head file is there, or that
    // the folder's list of journals names, is treated the same way.
    void SetRequired(bool required) { m_required = required; }
    // What the last Append found wrong with the journal when it opened it and
    // noted in it (records set aside, unconfirmed or missing records); empty
    // when it found nothing.
    const QStringList& Findings() const { return m_findings; }
    // The entries in order (notes left out); false when the journal cannot be read.
    bool ReadEntries(std::vector<SJournalRecord>& out, QString* error = nullptr) const;
    // Checks every record, the chain and the head file.
    SJournalReport Verify() const;
    bool Exists() const;

    // The folder's list of the journals made in it (see docs/audit-trail.md),
    // and the names it holds (empty when there is none or it cannot be read).
    static QString ListPath(const QString& folder);
    static QStringList ListedJournals(const QString& folder);

    // For tests of interrupted appends: stop after writing this many bytes of the next frame.
    static void SetCrashAfterBytesForTest(int64_t bytes);

private:
    // The folder's list as this journal's key sees it: Plain is a list with
    // the plain check where the key is due (begun before the key came).
    enum class ListState { Missing, Valid, Plain, Changed, Unchecked };
    ListState CheckList(const QString& folder, QStringList* names) const;
    // Enters the journal in the folder's list (writes it when it is missing,
    // or plain where the key is due); a list that is changed, or kept with a
    // key this computer lacks, is left as it is. *rewritten: the list was missing.
    bool EnterInList(bool* rewritten, QString* error);
    // The journal was there before: required, its head file is there, or the list names it.
    bool IsKnown() const;
    bool AppendLocked(int fd, const QByteArray& payload, uint8_t kind, QString* error, uint64_t* sequence);
    bool AppendUnderLock(const QByteArray* payload, QString* error, uint64_t* sequence);
    static constexpr uint8_t kNotesOnly = 0xFF; // AppendLocked's kind: write only what is to be noted
    QByteArray Check(const QByteArray& content, uint8_t kind) const;

    QString m_path;
    QByteArray m_key;
    CFolderLock::Options m_lockOptions;
    QStringList m_findings;
    bool m_required = false;
    bool m_missing = false; // the append found a required journal missing
};

Sha256 Sha256Of(const QByteArray& bytes);
