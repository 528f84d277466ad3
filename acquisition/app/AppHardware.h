#pragma once
// The application's side of the hardware library: the host that gives the
// camera board and the cabinet controller the application's texts, cabinet
// title, message boxes, working folder and the settings they read (preview
// grid of the current protocol, second instance, the other-table choice).
#include "acquisition/hardware/ControllerHost.h"

class CAppHome;

class CAppControllerHost : public CControllerHost
{
public:
    explicit CAppControllerHost(CAppHome& home) : m_home(home) {}

    QString LoadText(int id) override;
    QString GetCabinetTitle(int flag) override;
    // Headless, the box is kept in the home's list of shown messages and a
    // Retry/Cancel question is answered Cancel.
    int MessageBox(const QString& text, const QString& caption, unsigned style) override;
    bool SwitchControllerPid(const QString& productString) override;
    QString BuildWorkingPath(const QString& name) override;
    bool IsDisplayGridOn() override;
    bool IsAnotherInstance() override;
    bool IsMousePadTable() override;

private:
    CAppHome& m_home;
};
