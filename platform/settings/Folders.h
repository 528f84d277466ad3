#pragma once
// The fixed folders of the desktop platform, decided in one place.
//
// | FixedFolder    | stands for                                 | normal place                     |
// |----------------|--------------------------------------------|----------------------------------|
// | Images         | the default image folder "c:\KDImages"     | <home>/KDImages                  |
// | Configuration  | the default settings folder "c:\KDConf"    | <home>/KDConf                    |
// | Documents      | the user's documents (personal) folder     | the user's documents folder      |
// | Program        | the folder of the program file             | the running program's folder     |
// | Temporary      | the temporary folder                       | the system's temporary folder    |
// | AppData        | the user's application-data folder         | the user's generic data folder   |
// | Settings       | where the settings store keeps its files   | the user's configuration folder  |
// | SystemConfig   | machine-wide configuration, read-only here | /etc/kestrane-dornak             |
//
// For tests, SetFoldersRoot(root) (or the environment variable OZ_FOLDERS_ROOT)
// moves every one of them under one folder: <root>/KDImages, <root>/KDConf,
// <root>/Documents, <root>/Program, <root>/Temp, <root>/AppData, <root>/Settings, <root>/SystemConfig.
// Paths use '/' and have no trailing separator; nothing is created here.

#include <QString>

enum class FixedFolder
{
    Images,
    Configuration,
    Documents,
    Program,
    Temporary,
    AppData,
    Settings,
    // Machine-wide configuration that ordinary users cannot change (the
    // programs only read it).
    SystemConfig,
};

// The folder's path (absolute, without a trailing separator).
QString GetFixedFolder(FixedFolder folder);

// Puts every fixed folder under root; an empty root returns to the normal
// places (or to OZ_FOLDERS_ROOT when that is set). Any thread.
void SetFoldersRoot(const QString& root);

// Maps a stored drive-letter path that begins with one of the fixed default folders
// ("c:\KDImages", "c:\KDConf"; case ignored, either separator) to the
// same place under the folder that stands for it here; for example
// "C:\KDImages\gels" gives GetFixedFolder(Images) + "/gels". Any other path is
// returned unchanged.
QString MapFixedPath(const QString& path);
