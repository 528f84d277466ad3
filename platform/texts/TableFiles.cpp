#include "platform/texts/TableFiles.h"

#include <QCoreApplication>
#include <QDir>

namespace oz {

namespace {
QString& FolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

QString TextsFolder()
{
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    // The program's folder does not change while it runs: it is looked up once
    // an application (for each thread that asks), not at every text or
    // colour. Before there is an application the folder cannot be known, and
    // "texts" (under the working folder) is what the look-up gave then.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return QStringLiteral("texts");
    thread_local const QCoreApplication* cachedFor = nullptr;
    thread_local QString cached;
    if (app != cachedFor) {
        cached = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("texts"));
        cachedFor = app;
    }
    return cached;
}

void SetTextsFolder(const QString& folder)
{
    FolderOverride() = folder;
}

QString TextTablePath(const QString& program, const QString& language)
{
    return QDir(TextsFolder()).filePath(program + QLatin1Char('.') + language + QStringLiteral(".texts"));
}

QString ColourTablePath(const QString& program, const QString& language)
{
    return QDir(TextsFolder()).filePath(program + QLatin1Char('.') + language + QStringLiteral(".colours"));
}

} // namespace oz
