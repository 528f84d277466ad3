/*
 * Passes the hardware library's requests on to the application home, which must outlive this host.
 * Texts and message boxes also use the base class: for a text the home lacks, and for showing each
 * box.
 */
#include "acquisition/app/AppHardware.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/Util.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

bool HasScreen()
{
    // The cast gives null when no application object exists or when it isn't a widget application.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

QString CAppControllerHost::LoadText(int id)
{
    const QString text = id > 0 ? m_home.LoadText(uint32_t(id)) : QString();
    // An id of 0 or below skips the home, since the cast to unsigned would turn -1 into
    // 4294967295.
    return text.isEmpty() ? CControllerHost::LoadText(id) : text;
}

QString CAppControllerHost::GetCabinetTitle(int)
{
    return m_home.GetCabinetTitle();
}

int CAppControllerHost::MessageBox(const QString& text, const QString& caption, unsigned style)
{
    // Headless, the home also keeps the box in its list of shown messages.
    if (!HasScreen())
        m_home.m_shownMessages.emplace_back(text, caption);
    // Runs with or without a screen, as the caller needs the answer it returns.
    return CControllerHost::MessageBox(text, caption, style);
}

bool CAppControllerHost::SwitchControllerPid(const QString& productString)
{
    return m_home.SwitchControllerPid(productString);
}

QString CAppControllerHost::BuildWorkingPath(const QString& name)
{
    return CUtil::BuildWorkingPath(name);
}

bool CAppControllerHost::IsDisplayGridOn()
{
    return m_home.m_pProtocol && m_home.m_pProtocol->GetDisplayGrid();
}

bool CAppControllerHost::IsAnotherInstance()
{
    return m_home.m_bAnotherInstance;
}

bool CAppControllerHost::IsMousePadTable()
{
    // Only kind 1 counts; the initial kind 0 answers false.
    return m_home.m_nOtherTableKind == 1;
}
