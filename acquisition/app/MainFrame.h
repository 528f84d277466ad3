#pragma once
// The acquisition program's main window: the MDI frame of the image windows,
// with the standard tool bar (hidden until View > Toolbar) and status bar.
// It keeps the cabinet's lighting and door state fresh (timer 1055), polls a
// secondary camera driver (timer 1343), reacts to USB arrivals and removals,
// runs the audit mode's log-in period (timer 1117) and is the one place
// where user rights are tested.
#include "acquisition/records/LoginState.h"
#include "platform/messages/DeviceNotify.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/FrameWnd.h"

#include <array>
#include <functional>

class CDlgMetaProtocolInfo;
class CImageFrame;
class CImageView;
class CImagesDoc;
class CDlgSettings;
class CWnd;

// Messages of the main frame.
constexpr UINT WM_MAIN_ACQUISITION_COMMAND = WM_USER + 52, WM_OPEN_MULTIPLE_VIEWS = WM_USER + 90;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr WPARAM PBT_APMQUERYSUSPEND = 0, PBT_APMSUSPEND = 4, PBT_APMRESUMESUSPEND = 7,
                 PBT_APMRESUMEAUTOMATIC = 18;
constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

class CMainFrame : public CMDIFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)

public:
    CMainFrame();
    ~CMainFrame() override;

    static constexpr UINT kLightingTimer = 1055, kLoginTimer = 1117, kDriverPollTimer = 1343;

    // The rights test of protected operations; in the audit mode a refusal is
    // recorded in the activity log (operation names what was refused).
    bool CheckUserRight(int right, bool ask, const QString& operation = QString());
    CImageView* GetActiveImageView();
    CImageFrame* GetActiveImageFrame();
    CImagesDoc* GetActiveImageDocument();
    bool IsAcquisitionRunning();
    void RestartLogoutTimer();
    void Login() { AskLogin(); }
    void AskLogin();
    void LogoutUser();
    void ResetActiveFrameTools();
    void RefreshLayout();

    // The multiple-imaging panel: made over the view when the program is in
    // multiple-image mode (its step display reset when it exists), destroyed
    // when the mode is off; shown or hidden; its busy animation and step
    // lines; destroyed and deleted.
    void ShowMetaProtocolPanel(CWnd* pParent);
    void ShowMetaProtocolPanelWindow(bool show);
    void SetMetaProtocolProgress(bool busy);
    void SetMetaProtocolText(int step, const QString& text, bool append = false);
    void DestroyMetaProtocolPanel();
    // The panel's left edge at x, its bottom edge at `bottom` (client
    // coordinates of `parent`); nothing unless the panel's window stands in
    // that parent.
    void PlaceMetaProtocolPanel(CWnd* parent, int x, int bottom);
    void RefreshLighting();
    // Registers the frame for the arrivals and removals of the cabinet
    // controller's USB bridge (its four interface classes).
    void RegisterDeviceNotifications();
    static const std::array<GUID, 4>& ControllerInterfaceClasses();

    // The audit session (CAuditSession): the one login path, the rights test
    // and the inactivity countdown; the frame runs its timer and asks through
    // m_loginPrompt.
    CAuditSession& Session() { return m_session; }
    CCFR21_LoginState& LoginState() { return m_session.State(); }

    // The log-in dialog: true with the typed user and password, false when
    // cancelled. Until the audit dialogs are built, no dialog is shown and
    // the log-in is cancelled.
    std::function<bool(QString& user, QString& password)> m_loginPrompt;
    // The log-in dialog every new main frame starts with (the program installs
    // the audit mode's login request).
    static std::function<bool(QString& user, QString& password)>& DefaultLoginPrompt();

    bool m_bLightingHold = false;
    HDEVNOTIFY m_hDeviceNotify = nullptr;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    bool m_bAwake = true;
    UINT_PTR m_nLightingTimer = 0;
    UINT_PTR m_nDriverPollTimer = 0;
    // Owned; null when there is none.
    CDlgMetaProtocolInfo* m_pMetaProtocolPanel = nullptr;
    UINT_PTR m_nLoginTimer = 0;
    CDlgSettings* m_pSettingsWindow = nullptr;
    // All four registrations, ended with the window.
    std::array<HDEVNOTIFY, 4> m_deviceNotifications{};

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnClose() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const CCommandMap* GetCommandMap() const override;
    void OnFilePrint();
    void OnViewToolbar();
    void OnUpdateViewToolbar(CCmdUI* pCmdUI);
    void OnViewStatusBar();
    void OnUpdateViewStatusBar(CCmdUI* pCmdUI);
    LRESULT OnDeviceChange(WPARAM event, LPARAM data);
    void LoginTick();
    // The log-in timer runs while the session's countdown does, at its period.
    void ArmLoginTimer();
    void StartLightingTimer();
    void AfterLoginChange();

private:
    // The session's questions: the log-in through m_loginPrompt, texts and
    // alerts in message boxes captioned with the cabinet's name.
    class CFramePrompts final : public CAuditPrompts
    {
    public:
        explicit CFramePrompts(CMainFrame& frame) : m_frame(frame) {}
        bool AskCredentials(QString& name, QString& password) override;
        void Tell(uint32_t textNumber, const QString& text) override;
        void ShowAlerts(const QStringList& alerts) override;

    private:
        CMainFrame& m_frame;
    };
    CFramePrompts m_prompts;
    CAuditSession m_session;
};
