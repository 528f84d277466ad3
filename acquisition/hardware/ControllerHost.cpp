#include "acquisition/hardware/ControllerHost.h"

#include "platform/settings/Folders.h"
#include "platform/usbbridge/UsbBridge.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>

namespace {

CControllerHost* g_host = nullptr;

bool HasScreen()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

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
    if (!HasScreen()) {
        qWarning().noquote() << caption << ":" << text;
        return style == kRetryCancel ? kIdCancel : kIdOk;
    }
    if (style == kRetryCancel) {
        const auto answer = QMessageBox::warning(nullptr, caption, text, QMessageBox::Retry | QMessageBox::Cancel);
        return answer == QMessageBox::Retry ? kIdRetry : kIdCancel;
    }
    QMessageBox::warning(nullptr, caption, text, QMessageBox::Ok);
    return kIdOk;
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
    const bool cursor = HasScreen();
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QProcess::startDetached(tool, {QStringLiteral("/500")});
    usbbridge::CurrentBridge()->Clock().SleepMs(5500);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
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
