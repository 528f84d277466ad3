#pragma once
// Where the protocol editor and its pages find the application: its shared
// state (lists, current protocol, texts, rights) and the cabinet. The running
// program answers with its application object; tests install a home of
// their own.

#include <QString>

class CAppHome;
class CCabinetAccess;

namespace oz {
struct CFileDialogRequest;
}

namespace oz::protocols {

// The home in use (the application object unless one was installed; null
// when there is neither).
CAppHome* ProtocolHome();
// Installs a home (null: back to the application object). The caller keeps
// it alive while it is installed.
void SetProtocolHome(CAppHome* home);
// The cabinet the pages ask.
CCabinetAccess& ProtocolCabinet();
// A protocol file dialog starts in the protocol's settings folder and offers
// its file's name, a stored drive-letter path ("c:\\KDConf\\...") mapped to the
// folder that stands for it here, as the image dialogs do.
void PlaceProtocolFileDialog(oz::CFileDialogRequest& request, const QString& settingsFolder,
                             const QString& fileName);
// The path a protocol is saved under: the chosen path, with the extension
// (".prt", ".mrt") added unless the path holds it already, in any letter case
// (the file lists find the files whatever the case of their extension).
QString WithProtocolExtension(const QString& path, const QString& extension);

} // namespace oz::protocols
