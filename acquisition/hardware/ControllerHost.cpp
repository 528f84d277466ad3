#include "acquisition/hardware/ControllerHost.h"

#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/usbbridge/UsbBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

CControllerHost* g_host = nullptr;

} // namespace

QString CControllerHost::LoadText(int id)
{
    switch (id) {
    case kTextUnplugged:
        return QStringLiteral("The USB controller has been unplugged while software was running !\n\n"
                              "In order to have it detected the next time ,you must unplug and replug it to the computer\n"
                              "prior to use the software.");
    case kTextDoorOpenedDuringFilterMove:
        return QStringLiteral("The door has been opened while moving the filter ");
    case kTextFullResolution:
        return QStringLiteral("Full resolution");
    case kTextBinning:
        return QStringLiteral("Binning");
    case kTextHighSensitivity:
        return QStringLiteral("High sensitivity");
    case kTextSuperSensitivity:
        return QStringLiteral("Super sensitivity");
    case kTextBitPerPixel:
        return QStringLiteral("Bit per pixel");
    case kTextDoorPrompt:
        return QStringLiteral("For safety reasons the door of the darkroom must be closed when the wheel is operating.\n"
                              "Please close the door and click on 'Retry'.");
    default:
        return QString();
    }
}

QString CControllerHost::GetCabinetTitle(int)
{
    return QStringLiteral("Imaging cabinet");
}

int CControllerHost::MessageBox(const QString& text, const QString& caption, unsigned style)
{
    // Through the program's message-box service (tests script its answers;
    // without a screen it answers OK, or Cancel to a Retry/Cancel question).
    return oz::ShowMessageBox({text, caption, UINT(style) | MB_ICONEXCLAMATION, 0});
}

QString CControllerHost::BuildWorkingPath(const QString& name)
{
    return QDir(GetFixedFolder(FixedFolder::AppData)).filePath(name);
}

QString CControllerHost::ProgramFolder() const
{
    if (!m_programFolder.isEmpty())
        return m_programFolder;
    return GetFixedFolder(FixedFolder::Program);
}

bool CControllerHost::SwitchControllerPid(const QString& productString)
{
    if (productString == QLatin1String("EA61"))
        return false;
    const QString tool = QDir(ProgramFolder()).filePath(QStringLiteral("PID/Travex.exe"));
    if (!QFileInfo(tool).isFile())
        return false;
    // The hourglass, the tool and the wait go through the program's services
    // (the wait on the bridge's clock, as every wait of the controller).
    oz::CWaitCursor wait;
    oz::StartProgram({tool, {QStringLiteral("/500")}, QString()});
    usbbridge::CurrentBridge()->Clock().SleepMs(5500);
    return true;
}

CControllerHost& ControllerHost()
{
    static CControllerHost fallback;
    return g_host ? *g_host : fallback;
}

void SetControllerHost(CControllerHost* host)
{
    g_host = host;
}
