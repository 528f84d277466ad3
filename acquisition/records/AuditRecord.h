#pragma once
// The per-image audit record of the audit mode: who acquired the image and
// when, its acquisition record as acquired and as it stands, every audited
// action in order, the running totals and texts of the enhancements, the
// annotations and the palette. Every action is first appended to the actions
// journal of the audit folder; an action that cannot be journalled is
// refused. The record is the content of the audit image archive (".CFR"),
// which is saved with a content hash that is journalled as well.
#include "acquisition/records/ImageRecord.h"
#include "acquisition/workflow/ListCommentaire.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CArchive;
class CBaseDib;

// The rights test of the audited operations: the session installs it while
// the audit mode is on (CAuditSession::InstallAsRightsGate). It answers
// whether the logged-in user holds the right (0 modify, 1 approve, 2 review)
// and records a refusal. With none installed every right is granted.
using AuditRightsGate = std::function<bool(int right, const QString& operation)>;
void SetAuditRightsGate(AuditRightsGate gate);
// The right an action code needs: 16 approving 1, 17 reviewing 2, every other 0.
int RightForAction(int32_t code);
// Tells the user that the actions journal refused an entry: text 887 with the
// journal's fault beneath it (the file and the reason).
void TellJournalFault(const QString& why);

class CCFR21_Action
{
public:
    CCFR21_Action();
    CCFR21_Action(int32_t type, const QString& oldValue, const QString& newValue, const QString& user,
                  const QString& software, const QString& version, const QString& station, const QString& document);
    virtual ~CCFR21_Action() = default;

    void GetFields(int32_t& type, QString& user, int64_t& time, QString& oldValue, QString& newValue,
                   QString& software, QString& version, QString& station, QString& document) const;
    static QString GetActionText(int32_t code);
    // Version 3 written; 1 to 3 read.
    void SerializeAction(CArchive& ar);
    QByteArray JournalForm() const;

    int32_t m_nType = 0;
    QString m_strUser;
    int64_t m_time = 0;
    QString m_strOld;
    QString m_strNew;
    QString m_strSoftware;
    QString m_strVersion;
    QString m_strStation;
    QString m_strDocument;
};

class CCFR21_ListAction
{
public:
    void RemoveAll()
    {
        m_actions.clear();
        m_cursor = -1;
    }
    void Add(std::unique_ptr<CCFR21_Action> action) { m_actions.push_back(std::move(action)); }
    int GetCount() const { return int(m_actions.size()); }
    CCFR21_Action* GetAt(int i) const { return m_actions[size_t(i)].get(); }
    bool GetFirstAction(CCFR21_Action*& action);
    // Throws std::invalid_argument without a valid cursor.
    bool GetNextAction(CCFR21_Action*& action);
    void CopyFrom(const CCFR21_ListAction& other);
    void SerializeActions(CArchive& ar);

    // Appends one action to the folder's actions journal (and takes it). False
    // when it could not be written.
    static bool AppendToActionsFile(const QString& folder, std::unique_ptr<CCFR21_Action> action,
                                    QString* error = nullptr);
    // Every action of the folder: the older "LogActions.C21" first, then the
    // journal; none when neither is there yet. False (with the reason) when
    // one of them cannot be read.
    static bool LoadActionsFile(const QString& folder, CCFR21_ListAction& into, QString* error = nullptr);
    static QString LegacyPath(const QString& folder);
    static QString JournalPath(const QString& folder);

private:
    friend class CCFR21_ImageRecord;
    std::vector<std::unique_ptr<CCFR21_Action>> m_actions;
    int m_cursor = -1;
};

struct CCFR21_ImageBlock
{
    QString name;
    int64_t time = 0;
    void Serialize(CArchive& ar, CBaseDib* image);
};

struct CCFR21_SnapshotBlock
{
    QString name;
    int64_t time = 0;
    CImageRecord record;
    void Serialize(CArchive& ar);
};

struct CCFR21_AnnotationBlock
{
    QString name;
    int64_t time = 0;
    CListCommentaire list;
    void Serialize(CArchive& ar);
};

class CCFR21_ImageRecord
{
public:
    CCFR21_ImageRecord();

    // The three add operations. False (nothing changed) when the user lacks
    // the action's right or the action could not be journalled (the user is
    // then told which journal and why): the caller then refuses the change
    // itself.
    bool AddAction(int32_t type, const QString& value, const QString& user, const CImageRecord* record,
                   const QString& software, const QString& version, const QString& station, const QString& document,
                   const QString& folder);
    bool AddCountedAction(int32_t type, int32_t value, const QString& user, const CImageRecord* record,
                          const QString& software, const QString& version, const QString& station,
                          const QString& document, const QString& folder);
    bool AddActionWithDetail(int32_t type, const QString& oldValue, const QString& newValue, const QString& user,
                             const CImageRecord* record, const QString& software, const QString& version,
                             const QString& station, const QString& document, const QString& folder);

    int32_t GetCounter(int32_t type) const;
    void SubtractFromTotal(int32_t value) { m_nAngleTotal -= value; }
    QString GetStateText(int32_t type) const;
    void GetLastInversionState(bool& flag);

    CCFR21_ListAction& GetActionList() { return m_actions; }
    CImageRecord& GetCurrentSnapshot() { return m_current.record; }
    void SetCurrentRecord(const CImageRecord& record) { CopyRecord(m_current.record, record); }
    void SetImageBlockName(const QString& name);
    void SetAcquisitionSnapshot(const CImageRecord& record, const QString& name);
    void SetCurrentSnapshot(const CImageRecord& record, const QString& name);
    void SetAnnotationSnapshot(const CListCommentaire& list, const QString& name);

    bool HasPalette() const { return m_bHasPalette != 0; }
    const std::array<uint8_t, 1024>& GetPalette() const { return m_palette; }
    void SetPalette(const uint8_t* bytes);
    CListCommentaire& GetAnnotationList() { return m_annotation.list; }
    void CopyFrom(const CCFR21_ImageRecord& other);

    // The archive form (version 2 written, 1 and 2 read). image may be null.
    void Serialize(CArchive& ar, CBaseDib* image);

    // ---- the audit image archive with its content hash
    enum class ArchiveCheck {
        Verified,      // the hash matches the last one journalled for the file
        NoHash,        // an archive written without a hash (an older program)
        Edited,        // the contents do not match the hash the archive carries
        NotJournalled, // not a hash journalled for this file: the archive was replaced
        Outdated,      // an earlier save of the file: the archive was rolled back
        Unreadable,
    };
    // Saves the record with the image, its hash journalled first; false when
    // the hash could not be journalled or the file not written.
    bool SaveArchive(const QString& path, CBaseDib* image, const QString& folder, const QString& user,
                     QString* error = nullptr);
    // Loads an archive into this (fresh) record and says whether it is the one
    // last saved as this file (or, for a file never saved under its present
    // name, the last save of the file it was saved as).
    ArchiveCheck OpenArchive(const QString& path, CBaseDib* image, const QString& folder);
    // Whether saving an archive as path would write over one: a non-empty
    // file of that name, or of a name that differs from it only in letter
    // case (one and the same file to the user), is in its folder.
    static bool ArchiveNameTaken(const QString& path);

    // Deep copy of a record, the exposure time and saved lists included.
    static void CopyRecord(CImageRecord& to, const CImageRecord& from);

    // ---- members, in the record's order
    uint8_t m_bHasPalette = 0;
    std::array<uint8_t, 1024> m_palette{};
    CCFR21_ImageBlock m_image;
    CCFR21_SnapshotBlock m_acquisition;
    CCFR21_SnapshotBlock m_current;
    CCFR21_ListAction m_actions;
    CCFR21_AnnotationBlock m_annotation;
    int32_t m_nQuarterTurns = 0;
    int32_t m_nHorizontalMirrors = 0;
    int32_t m_nVerticalMirrors = 0;
    int32_t m_nAngleTotal = 0;
    int32_t m_nInversion = 0;
    QString m_strContrast;
    QString m_strBrightness;
    QString m_strCrop;
    int32_t m_nSavedQuarterTurns = 0;
    int32_t m_nSavedHorizontal = 0;
    int32_t m_nSavedVertical = 0;
    int32_t m_nSavedAngle = 0;
    QString m_strSavedContrast;
    QString m_strSavedBrightness;
    QString m_strSavedCrop;

private:
    void RestoreSaved();
    void ApplyToState(int32_t type, const QString& value);
    void UpdateCounters(int32_t type, int32_t value);
    bool Commit(int32_t type, const QString& oldValue, const QString& newValue, const QString& user,
                const CImageRecord* record, const QString& software, const QString& version, const QString& station,
                const QString& document, const QString& folder);
};
