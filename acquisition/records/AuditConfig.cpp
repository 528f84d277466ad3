/*
 * Reads the machine's audit settings from an ini file and keeps one copy for the whole process,
 * together with the identity that audit entries carry. AuditConfig fills the copy at its first
 * call, and SetAuditConfig or SwitchAuditMode replaces it; the file itself is not written here.
 * SAuditConfig::Load reads the file afresh at each call and leaves the shared copy alone, which
 * lets AuditConfigProblem test the file without changing what is in force. One mutex guards the
 * shared values.
 */
#include "acquisition/records/AuditConfig.h"

#include "platform/settings/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

namespace {

// Guards the four variables below. It is not recursive, so code holding it must not call the
// functions here that lock it.
std::mutex g_mutex;
std::optional<SAuditConfig> g_config;
QString g_software, g_version;
std::function<QString()> g_softwareSource;

} // namespace

QString SAuditConfig::ConfigPath() { return GetFixedFolder(FixedFolder::SystemConfig) + QStringLiteral("/audit.ini"); }

SAuditConfig SAuditConfig::Load()
{
    SAuditConfig c;
    const QString path = ConfigPath();
    // A missing file gives the defaults with the audit mode off and no problem text;
    // AuditConfigProblem tests for that case itself.
    if (!QFile::exists(path))
        return c;
    // Values in the settings library's own encoded form ("@Variant(...)") are
    // never part of this file, and decoding one can make the library allocate
    // whatever a count in it says: a file holding one is not read.
    {
        QFile raw(path);
        if (raw.open(QIODevice::ReadOnly) && raw.readAll().contains("@Variant(")) {
            c.problem = QStringLiteral("the audit configuration %1 cannot be read: it holds an encoded value (@Variant)")
                            .arg(path);
            return c;
        }
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        c.problem = QStringLiteral("the audit configuration %1 cannot be read").arg(path);
        return c;
    }
    ini.beginGroup(QStringLiteral("Audit"));
    c.active = ini.value(QStringLiteral("Active"), 0).toInt() != 0;
    c.folder = ini.value(QStringLiteral("Folder")).toString();
    // Text that is no number reads as 0 and so ends up as 5 seconds, like any smaller value.
    c.lockStaleSeconds = std::max(5, ini.value(QStringLiteral("LockStaleSeconds"), 300).toInt());
    // At most the longest wait the milliseconds hold (some 24 days).
    c.lockWaitMs = std::clamp(ini.value(QStringLiteral("LockWaitSeconds"), 11).toInt(), 0,
                              std::numeric_limits<int32_t>::max() / 1000) * 1000;
    c.passwordOps = ini.value(QStringLiteral("PasswordOpsLimit"), 0).toULongLong();
    // The file gives KiB and the field holds bytes: 65536 becomes 67108864. 0 stays 0 and keeps
    // its meaning of the default level.
    c.passwordMemory = ini.value(QStringLiteral("PasswordMemoryKiB"), 0).toULongLong() * 1024;
    // "Journals=LogActivity,LogActions": the journals that must exist from now on.
    const QVariant journals = ini.value(QStringLiteral("Journals"));
    // QSettings returns a value with commas as a string list and one without as a plain string, so
    // "LogActivity LogActions" is split here instead.
    const QStringList names = journals.typeId() == QMetaType::QStringList
        ? journals.toStringList()
        : journals.toString().split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    for (QString name : names) {
        name = name.trimmed();
        // IsJournalRequired compares bare file names, so a name with a path in it could not match.
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            continue;
        if (!name.endsWith(QStringLiteral(".journal")))
            name += QStringLiteral(".journal");
        c.journals << name;
    }
    const QString keyFile = ini.value(QStringLiteral("SiteKeyFile")).toString();
    if (!keyFile.isEmpty()) {
        QFile f(keyFile);
        // The bytes count as they stand, a final newline included: adding or removing one makes
        // another key, and checks made with the old one no longer match. Bytes past 4096 are
        // ignored.
        if (f.open(QIODevice::ReadOnly))
            c.siteKey = f.read(4096);
        if (c.siteKey.size() < 16) {
            c.siteKey.clear();
            c.problem = QStringLiteral("the site key %1 cannot be read or is shorter than 16 bytes").arg(keyFile);
        }
    }
    return c;
}

QString AuditConfigProblem()
{
    const QString path = SAuditConfig::ConfigPath();
    if (!QFileInfo(path).isFile())
        return QStringLiteral("the audit configuration %1 of this computer is missing; the installer or the site's "
                              "administrator writes it")
            .arg(path);
    // Read from the disk and not from AuditConfig(), so a file corrected after the start is seen.
    const SAuditConfig c = SAuditConfig::Load();
    return c.problem;
}

void SwitchAuditMode(bool on, const QString& folder)
{
    // The configuration as the computer has it now (written, perhaps, after the start).
    SAuditConfig c = SAuditConfig::Load();
    // The journals the configuration requires are those of its own folder.
    if (QDir::cleanPath(folder) != QDir::cleanPath(c.folder))
        c.journals.clear();
    c.active = on;
    c.folder = folder;
    SetAuditConfig(c);
}

bool IsJournalRequired(const QString& journalPath)
{
    const SAuditConfig& c = AuditConfig();
    const QFileInfo info(journalPath);
    // The journal's name and its folder must both match. With the folder /data/audit and
    // LogActivity.journal listed, only /data/audit/LogActivity.journal is required; with no folder
    // configured, nothing is.
    return !c.folder.isEmpty() && c.journals.contains(info.fileName())
        && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QFileInfo(c.folder).absoluteFilePath());
}

const SAuditConfig& AuditConfig()
{
    std::lock_guard lock(g_mutex);
    // Load runs with the mutex held, so it must not call AuditConfig() itself. Later edits of the
    // file have no effect until SetAuditConfig is called.
    if (!g_config)
        g_config = SAuditConfig::Load();
    return *g_config;
}

void SetAuditConfig(const SAuditConfig& config)
{
    std::lock_guard lock(g_mutex);
    g_config = config;
}

void SetAuditIdentity(const QString& software, const QString& version)
{
    std::lock_guard lock(g_mutex);
    g_software = software;
    g_version = version;
}

// An empty function takes the source away again, and AuditSoftware goes back to the fixed text.
void SetAuditSoftwareSource(std::function<QString()> source)
{
    std::lock_guard lock(g_mutex);
    g_softwareSource = std::move(source);
}

QString AuditSoftware()
{
    std::function<QString()> source;
    {
        std::lock_guard lock(g_mutex);
        if (!g_softwareSource)
            return g_software;
        // The copy keeps the function alive for the call below even if another thread sets a new
        // source meanwhile.
        source = g_softwareSource;
    }
    // Asked outside the lock: the title may query the cabinet.
    return source();
}

QString AuditVersion()
{
    std::lock_guard lock(g_mutex);
    return g_version;
}

QString AuditStation()
{
    const QString name = QSysInfo::machineHostName();
    // The fallback keeps the station of an entry from being blank when the system gives no host
    // name.
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}
