#pragma once
// The audit configuration of the computer: whether the audit mode is on, the
// audit folder, the site key of the journals and the policy values of locks
// and password hashing. It comes from a machine-wide file that ordinary
// users cannot change (<SystemConfig>/audit.ini), never from per-user
// settings; the programs only read it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct SAuditConfig
{
    bool active = false;
    QString folder;
    QByteArray siteKey;          // empty: hash chain only
    int32_t lockStaleSeconds = 300;
    int32_t lockWaitMs = 11000;
    uint64_t passwordOps = 0;    // 0: the hashing library's interactive level
    uint64_t passwordMemory = 0; // bytes; 0: the interactive level
    QStringList journals;        // the journals the audit folder must hold (file names)
    QString problem;             // why the file or the key could not be read

    // Reads <SystemConfig>/audit.ini (see docs/audit-trail.md for its keys).
    static SAuditConfig Load();
    static QString ConfigPath();
};

// Why the audit mode cannot be turned on on this computer: its audit
// configuration is missing or cannot be read (empty when it can be).
QString AuditConfigProblem();
// Switches the audit mode of this process and its folder (the settings
// window's switch): from then on the rights tests and the journals follow
// it, with the site key and policy of the configuration as it is now.
void SwitchAuditMode(bool on, const QString& folder);

// The configuration in force in this process (loaded at first use).
const SAuditConfig& AuditConfig();
// Whether the configuration says this journal of the audit folder must exist.
bool IsJournalRequired(const QString& journalPath);
// Replaces it (start-up after a reload, tests).
void SetAuditConfig(const SAuditConfig& config);

// Who writes the audit entries of this process: the cabinet title and the
// program version text (set by the program at start-up).
void SetAuditIdentity(const QString& software, const QString& version);
// The software text as it stands when an entry is written (the cabinet
// title, which changes once the lens has been asked about); when set it takes
// the place of the software text of SetAuditIdentity.
void SetAuditSoftwareSource(std::function<QString()> source);
QString AuditSoftware();
QString AuditVersion();
QString AuditStation();
