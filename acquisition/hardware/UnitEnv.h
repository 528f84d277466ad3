#pragma once
// What the networked imaging unit's panels ask of the program around them:
// the unit's settings (address, network name, login), the camera's state, the
// image view's document (its image count, opening a downloaded image), the
// current protocol's image folder, gamma and inverse flag, and the system's
// age for the wireless link. The acquisition program installs its answers;
// the defaults answer as a program with no camera, no document and the
// unit's factory settings kept in memory.
#include <QString>

#include <functional>

class CWnd;

namespace oz::unit {

struct UnitSettings
{
    QString address = QStringLiteral("192.168.10.20");
    bool useDns = true;
    bool needLogin = false;
    QString networkName = QStringLiteral("Tovix");
    QString user;
    QString password;   // only read; the panels never show or write it
};

struct CUnitEnv
{
    std::function<UnitSettings()> settings;
    // The parameters panel's OK: the three values it edits.
    std::function<void(const QString& address, bool useDns, bool needLogin)> saveSettings;
    std::function<bool()> cameraReady;
    std::function<int(CWnd* view)> imageCount;
    // Opens the file as a new image of the active image document.
    std::function<bool(CWnd* view, const QString& path)> openImage;
    std::function<QString()> imageFolder;
    std::function<double()> gamma;
    std::function<bool()> inverseImage;
    std::function<bool()> isVistaOrLater;
    // The unit's FTP port.
    int port = 21;
};

CUnitEnv& Env();
void ResetEnv();

UnitSettings Settings();
void SaveSettings(const QString& address, bool useDns, bool needLogin);
bool CameraReady();
QString ImageFolder();

// Printf-style texts of the string table filled in order: each "%s" and "%d"
// takes the next argument as it stands.
QString FillText(const QString& format, std::initializer_list<QString> args);
// A text of the program's string table (the built-in English text when the
// program has none).
QString UnitText(int id);

} // namespace oz::unit
