#include "acquisition/protocols/editor/ProtocolHome.h"

#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/TessaroApp.h"
#include "platform/services/CommonDialogs.h"
#include "platform/settings/Folders.h"

#include <QDir>
#include <QFileInfo>

namespace oz::protocols {

namespace {
CAppHome* g_home = nullptr;
} // namespace

CAppHome* ProtocolHome()
{
    if (g_home)
        return g_home;
    return GetTessaroApp();
}

void SetProtocolHome(CAppHome* home)
{
    g_home = home;
}

CCabinetAccess& ProtocolCabinet()
{
    return AppCabinet();
}

QString WithProtocolExtension(const QString& path, const QString& extension)
{
    return path.contains(extension, Qt::CaseInsensitive) ? path : path + extension;
}

void PlaceProtocolFileDialog(oz::CFileDialogRequest& request, const QString& settingsFolder, const QString& fileName)
{
    request.initialFolder = MapFixedPath(settingsFolder);
    // A name that is a folder (the settings folder itself) offers no name.
    const QFileInfo name(MapFixedPath(fileName));
    if (fileName.isEmpty() || name.isDir() ||
        QDir::cleanPath(name.absoluteFilePath()) == QDir::cleanPath(QFileInfo(request.initialFolder).absoluteFilePath()))
        request.fileName.clear();
    else
        request.fileName = name.fileName();
}

} // namespace oz::protocols
