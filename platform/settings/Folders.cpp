#include "platform/settings/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace {

std::mutex g_mutex;
QString g_root;   // set by SetFoldersRoot

QString currentRoot()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_root.isEmpty())
            return g_root;
    }
    const QString env = qEnvironmentVariable("OZ_FOLDERS_ROOT");
    return env.isEmpty() ? QString() : QDir::cleanPath(QDir(env).absolutePath());
}

QString clean(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    return target.isEmpty() ? QDir::currentPath() : QFileInfo(target).absolutePath();
}

QString standard(QStandardPaths::StandardLocation where, const QString& fallbackUnderHome)
{
    const QString p = QStandardPaths::writableLocation(where);
    return p.isEmpty() ? QDir::homePath() + QLatin1Char('/') + fallbackUnderHome : p;
}

} // namespace

QString GetFixedFolder(FixedFolder folder)
{
    const QString root = currentRoot();
    if (!root.isEmpty()) {
        switch (folder) {
        case FixedFolder::Images: return root + QStringLiteral("/KDImages");
        case FixedFolder::Configuration: return root + QStringLiteral("/KDConf");
        case FixedFolder::Documents: return root + QStringLiteral("/Documents");
        case FixedFolder::Program: return root + QStringLiteral("/Program");
        case FixedFolder::Temporary: return root + QStringLiteral("/Temp");
        case FixedFolder::AppData: return root + QStringLiteral("/AppData");
        case FixedFolder::Settings: return root + QStringLiteral("/Settings");
        case FixedFolder::SystemConfig: return root + QStringLiteral("/SystemConfig");
        }
        return root;
    }
    switch (folder) {
    case FixedFolder::Images: return clean(QDir::homePath() + QStringLiteral("/KDImages"));
    case FixedFolder::Configuration: return clean(QDir::homePath() + QStringLiteral("/KDConf"));
    case FixedFolder::Documents: return clean(standard(QStandardPaths::DocumentsLocation, QStringLiteral("Documents")));
    case FixedFolder::Program: return clean(programFolder());
    case FixedFolder::Temporary: return clean(QDir::tempPath());
    case FixedFolder::AppData: return clean(standard(QStandardPaths::GenericDataLocation, QStringLiteral(".local/share")));
    case FixedFolder::Settings: return clean(standard(QStandardPaths::GenericConfigLocation, QStringLiteral(".config")));
    case FixedFolder::SystemConfig: return QStringLiteral("/etc/kestrane-dornak");
    }
    return QDir::homePath();
}

void SetFoldersRoot(const QString& root)
{
    const QString value = root.isEmpty() ? QString() : clean(root);
    std::lock_guard lock(g_mutex);
    g_root = value;
}

QString MapFixedPath(const QString& path)
{
    struct Fixed
    {
        QLatin1StringView windows;
        FixedFolder folder;
    };
    static constexpr Fixed kFixed[] = {
        {QLatin1StringView("c:/KDImages"), FixedFolder::Images},
        {QLatin1StringView("c:/KDConf"), FixedFolder::Configuration},
    };
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const auto& f : kFixed) {
        if (!p.startsWith(f.windows, Qt::CaseInsensitive))
            continue;
        const QStringView rest = QStringView(p).mid(f.windows.size());
        if (rest.isEmpty() || rest == u"/")
            return GetFixedFolder(f.folder);
        if (rest.front() == u'/')
            return GetFixedFolder(f.folder) + rest.toString();
    }
    return path;
}
