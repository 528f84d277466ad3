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
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("texts"));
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
