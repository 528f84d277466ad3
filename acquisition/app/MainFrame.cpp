/*
 * Creates the main window and turns timer ticks, device and power messages and menu commands into
 * calls on the cabinet controller, the active image window and the audit session. OnCreate starts
 * the timers and device registrations, OnTimer and WindowProc pass events on, OnClose stops timers
 * and closes the session, and OnDestroy ends the registrations. A change of user runs in a fixed
 * order: first the session or its login state, then ArmLoginTimer, which reads the result, then
 * AfterLoginChange for the views. The multiple-imaging panel is a single owned pointer, and its
 * methods check its window handle because that window can disappear before the object does.
 */
#include "acquisition/app/MainFrame.h"

#include "acquisition/app/DlgMetaProtocolInfo.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/PanelMessages.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/records/ActivityLog.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/services/Services.h"

#include <QGuiApplication>
#include <QScreen>

#include <utility>

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

namespace {

// OnCreate passes the count 4 as a literal, so an entry added here needs that number changed too.
constexpr UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

} // namespace

// m_prompts is declared before m_session in the class, so it exists when the session receives it
// and outlives the session on destruction. The login prompt is a copy: a default installed later
// does not reach a frame that already exists.
CMainFrame::CMainFrame() : m_loginPrompt(DefaultLoginPrompt()), m_prompts(*this), m_session(m_prompts) {}

bool CMainFrame::CFramePrompts::AskCredentials(QString& name, QString& password)
{
    // Calling an empty std::function would throw, so a missing prompt is tested first and counts
    // as a cancelled log-in.
    return m_frame.m_loginPrompt && m_frame.m_loginPrompt(name, password);
}

void CMainFrame::CFramePrompts::Tell(uint32_t textNumber, const QString& text)
{
    CTessaroApp* app = GetTessaroApp();
    oz::CMessageBoxRequest box;
    box.text = text;
    // Without an application object the box still appears, with an empty caption.
    box.caption = app ? app->CAppHome::GetCabinetName() : QString();
    box.type = MB_OK;
    box.textId = textNumber;
    oz::MessageBoxService().Show(box);
}

void CMainFrame::CFramePrompts::ShowAlerts(const QStringList& alerts)
{
    // All alerts go into one box, one per line, under text number 0. An empty list shows nothing.
    if (!alerts.isEmpty())
        Tell(0, alerts.join(QLatin1Char('\n')));
}

std::function<bool(QString& user, QString& password)>& CMainFrame::DefaultLoginPrompt()
{
    // A function-local static is built on the first call, so the prompt can be installed at any
    // point of start-up. The returned reference is what the program assigns to, and it has to do
    // so before the frame is constructed.
    static std::function<bool(QString&, QString&)> prompt;
    return prompt;
}

CMainFrame::~CMainFrame()
{
    // OnDestroy normally leaves this pointer null, and deleting null does nothing. The delete
    // matters for a frame that goes without having received OnDestroy.
    delete m_pMetaProtocolPanel;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // cs.lpszClass keeps a pointer to this string, so the string is static and outlives the call.
    static QString className = QString::fromLatin1(CTessaroApp::kMainWindowClass);
    cs.lpszClass = &className;
    return CMDIFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // Returning -1 here or below makes the creation of the window fail.
    if (CMDIFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                   CBRS_SIZE_DYNAMIC,
                               CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(128))
        return -1;
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(kIndicators, 4))
        return -1;
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    // The bar is created visible and docked, then hidden, so View > Toolbar later shows it at its
    // docked place.
    ShowControlBar(&m_wndToolBar, FALSE, FALSE);

    CTessaroApp* app = GetTessaroApp();
    // A light board that is found only after start-up gets its timer from OnDeviceChange.
    if (app && app->Carte().HasLightBoard())
        StartLightingTimer();
    if (m_nDriverPollTimer)
        KillTimer(kDriverPollTimer);
    m_nDriverPollTimer = SetTimer(kDriverPollTimer, 1000);
    RegisterDeviceNotifications();
    if (app)
        m_strTitle = app->CAppHome::GetCabinetName();
    SetWindowText(m_strTitle);
    // The log-in comes last, when the bars, timers, device registrations and title are in place.
    if (app && app->m_bCfr21Active)
        AskLogin();
    return 0;
}

const std::array<GUID, 4>& CMainFrame::ControllerInterfaceClasses()
{
    // The array has as many entries as m_deviceNotifications, because RegisterDeviceNotifications
    // uses one index for both.
    static const std::array<GUID, 4> classes{{
        {0xA2A39220, 0x39F4, 0x4B88, {0xAE, 0xCB, 0x3D, 0x86, 0xA3, 0x5D, 0xC7, 0x48}},
        {0x993F7832, 0x6E2D, 0x4A0F, {0xB2, 0x72, 0xE2, 0xC7, 0x8E, 0x74, 0xF9, 0x3E}},
        {0xE4768D57, 0x352E, 0x4495, {0x88, 0x0C, 0x05, 0x6A, 0x7C, 0xB3, 0x46, 0x11}},
        {0x3C5E1462, 0x5695, 0x4E18, {0x87, 0x6B, 0xF3, 0xF3, 0xD0, 0x8A, 0xAF, 0x18}},
    }};
    return classes;
}

void CMainFrame::RegisterDeviceNotifications()
{
    // Arrivals and removals of the controller's bridge reach the frame as
    // WM_DEVICECHANGE for as long as the window lives.
    const auto& classes = ControllerInterfaceClasses();
    for (size_t i = 0; i < classes.size(); ++i) {
        // Value initialisation zeroes the fields not set below, so no stray data reaches the
        // system call.
        DEV_BROADCAST_DEVICEINTERFACE filter{};
        filter.dbcc_size = sizeof(filter);
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = classes[i];
        // A repeated call first ends the slot's earlier registration; otherwise its handle would
        // be overwritten and could no longer be released.
        if (m_deviceNotifications[i])
            UnregisterDeviceNotification(m_deviceNotifications[i]);
        m_deviceNotifications[i] = RegisterDeviceNotification(GetSafeHwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        // After the loop this is a copy of the last slot's handle. The array owns the
        // registrations, so OnDestroy unregisters through the array and merely clears this copy.
        m_hDeviceNotify = m_deviceNotifications[i];
    }
}

void CMainFrame::OnDestroy()
{
    for (HDEVNOTIFY& handle : m_deviceNotifications) {
        if (handle)
            UnregisterDeviceNotification(handle);
        // A cleared slot is skipped if the loop runs again, so no handle is unregistered twice.
        handle = nullptr;
    }
    m_hDeviceNotify = nullptr;
    DestroyMetaProtocolPanel();
    CMDIFrameWnd::OnDestroy();
}

void CMainFrame::StartLightingTimer()
{
    // RefreshLighting returns early while the hold is set, so starting the timer also lifts the
    // hold. The period is 1.8 seconds.
    m_bLightingHold = false;
    m_nLightingTimer = SetTimer(kLightingTimer, 1800);
}

bool CMainFrame::CheckUserRight(int right, bool ask, const QString& operation)
{
    CTessaroApp* app = GetTessaroApp();
    // Outside the audit mode every operation is allowed, and neither a log-in nor the session is
    // involved.
    if (!app || !app->m_bCfr21Active)
        return true;
    // The log-in goes through the frame, so its timer and the views follow.
    if (ask && !LoginState().HasUser())
        AskLogin();
    // The session gets false whatever ask was, since the log-in has been offered above. If that
    // log-in was cancelled, the session still decides and receives the operation's name.
    return m_session.CheckUserRight(right, false, operation);
}

CImageView* CMainFrame::GetActiveImageView()
{
    CTessaroApp* app = GetTessaroApp();
    if (!app || !app->m_pImagesTemplate)
        return nullptr;
    // Takes the first image view in document order, regardless of which window is active.
    // GetActiveImageFrame goes by activation instead, so with several image windows the two can
    // refer to different ones.
    for (CDocument* doc : app->m_pImagesTemplate->Documents())
        for (CView* v : doc->Views())
            if (auto* image = DYNAMIC_DOWNCAST(CImageView, v))
                return image;
    return nullptr;
}

// Looks for an image frame by stepping through the MDI children with MDINext, so the search itself
// can change the active window. With the active window of another kind and an image window next,
// one step activates the image window and returns it.
CImageFrame* CMainFrame::GetActiveImageFrame()
{
    CMDIClientWnd* client = GetMDIClient();
    if (!client)
        return nullptr;
    const size_t children = client->ChildrenByActivation().size();
    // One more check than there are steps: two children give three checks and two calls of
    // MDINext, so the window reached by the last step is tested too. With no children there is one
    // check and no step.
    for (size_t i = 0; i <= children; ++i) {
        if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, MDIGetActive()))
            return frame;
        if (i < children)
            MDINext();
    }
    return nullptr;
}

CImagesDoc* CMainFrame::GetActiveImageDocument()
{
    CImageFrame* frame = GetActiveImageFrame();
    // Null when there is no image frame, and also when the frame's document is of another class.
    return frame ? DYNAMIC_DOWNCAST(CImagesDoc, frame->GetActiveDocument()) : nullptr;
}

bool CMainFrame::IsAcquisitionRunning()
{
    CImageView* view = GetActiveImageView();
    return view && view->IsAcquisitionRunning();
}

void CMainFrame::RestartLogoutTimer()
{
    // The input is noted first because ArmLoginTimer takes the period from the session's state.
    m_session.NoteUserInput();
    ArmLoginTimer();
}

void CMainFrame::ArmLoginTimer()
{
    // Without a running countdown or a logged-in user the timer is stopped. Code that changes the
    // session or the user calls this method afterwards to bring the timer in line.
    if (!m_session.IsTimerRunning() || !LoginState().HasUser()) {
        if (m_nLoginTimer)
            KillTimer(kLoginTimer);
        m_nLoginTimer = 0;
        return;
    }
    // Set again: the next tick comes one whole period (a minute, or a second
    // while a locking waits) from now.
    m_nLoginTimer = SetTimer(kLoginTimer, UINT(m_session.TimerPeriodMs()));
}

void CMainFrame::AfterLoginChange()
{
    if (CImageFrame* frame = GetActiveImageFrame())
        if (CImageControlForm* form = frame->GetControlForm())
            form->UpdateLoginButton();
    // The view's tool bar shows the buttons the user's rights allow.
    if (CImageView* view = GetActiveImageView())
        if (CDlgToolbarView* bar = view->GetToolbarPanel(); bar && bar->GetSafeHwnd())
            bar->LayoutButtons();
}

void CMainFrame::AskLogin()
{
    CTessaroApp* app = GetTessaroApp();
    if (!app || !app->m_bCfr21Active)
        return;
    // The session's login loop: the one way in. It logs out whoever was
    // logged in before each attempt.
    m_session.RunLoginLoop();
    // Both calls run whether the loop ended with a user or was cancelled, since a previous user
    // may have been logged out meanwhile.
    ArmLoginTimer();
    AfterLoginChange();
}

void CMainFrame::LogoutUser()
{
    CTessaroApp* app = GetTessaroApp();
    // Logs out through the login state directly, without the session's login loop, and skips this
    // when nobody is logged in. The timer and the views are brought up to date either way.
    if (app && LoginState().HasUser())
        LoginState().Logout(app->GetCabinetTitle(), app->GetVersionText());
    LoginState().SetMinuteTicks(true);
    ArmLoginTimer();
    AfterLoginChange();
}

void CMainFrame::LoginTick()
{
    // A modal window or a running acquisition postpones the locking: the
    // session then ticks every second until the program is idle.
    const bool busy = !IsWindowEnabled() || IsAcquisitionRunning();
    // The tick can end with another user or none. Comparing the names before and after limits the
    // refresh of form and tool bar to those cases.
    const QString before = LoginState().GetUserName();
    m_session.OnInactivityTick(busy);
    ArmLoginTimer();
    if (LoginState().GetUserName() != before)
        AfterLoginChange();
}

void CMainFrame::ResetActiveFrameTools()
{
    CImageFrame* frame = GetActiveImageFrame();
    CFunctionDialog* panel = frame ? frame->GetFunctionDialog() : nullptr;
    // No image frame or no function panel means there is nothing to reset.
    if (!panel)
        return;
    panel->ForwardToolToView(-1);
    panel->ForwardModeToView(-1);
    panel->ResetViewTools();
}

// ---------------------------------------------------------------- multiple-imaging panel

void CMainFrame::ShowMetaProtocolPanel(CWnd* pParent)
{
    CTessaroApp* app = GetTessaroApp();
    // With the mode off, a call to show the panel removes it instead, so callers can use this
    // method after any change of mode.
    if (!app || !app->m_bMetaConfigUsed) {
        DestroyMetaProtocolPanel();
        return;
    }
    // A panel whose window went with its former view counts as none.
    if (m_pMetaProtocolPanel && !m_pMetaProtocolPanel->GetSafeHwnd())
        DestroyMetaProtocolPanel();
    if (m_pMetaProtocolPanel) {
        // An existing panel keeps its parent and place; pParent is not looked at in this case.
        m_pMetaProtocolPanel->LoadBitmaps();
        return;
    }
    if (!pParent || !pParent->GetSafeHwnd())
        return;
    // 226 pixels right of the left edge of the monitor that holds the main window.
    int monitorLeft = 0;
    CRect rc;
    GetWindowRect(&rc);
    // screenAt returns null when the window's centre lies on no screen, and the left edge then
    // stays 0. A monitor starting at 1920 puts the panel at 1920 + 226 = 2146.
    if (QScreen* screen = QGuiApplication::screenAt(QPoint(rc.CenterPoint().x, rc.CenterPoint().y)))
        monitorLeft = screen->geometry().left();
    auto* panel = new CDlgMetaProtocolInfo();
    if (!panel->CreatePanel(monitorLeft + 226, 206, pParent, -1)) {
        delete panel;
        return;
    }
    // Stored only after the window was created, so the other panel methods never meet a half-made
    // panel. It is stored before the view is asked to move it, because PlaceMetaProtocolPanel
    // works through this member.
    m_pMetaProtocolPanel = panel;
    if (auto* view = DYNAMIC_DOWNCAST(CImageView, pParent))
        view->MoveMetaProtocolInfo();
}

void CMainFrame::ShowMetaProtocolPanelWindow(bool show)
{
    if (!m_pMetaProtocolPanel || !m_pMetaProtocolPanel->GetSafeHwnd())
        return;
    // Reads the panel's own style bit, which stays set while a parent window is hidden.
    const bool visible = (m_pMetaProtocolPanel->GetStyle() & WS_VISIBLE) != 0;
    if (!show) {
        if (visible)
            m_pMetaProtocolPanel->ShowWindow(SW_HIDE);
        return;
    }
    if (!visible)
        m_pMetaProtocolPanel->ShowWindow(SW_SHOW);
    // Also when it was shown already: the view's image may have come over it.
    m_pMetaProtocolPanel->BringWindowToTop();
    // The view's waiting window stays above the panel.
    if (CImageView* view = GetActiveImageView())
        if (CWnd* floating = view->m_pMessageWnd.get(); floating && floating->GetSafeHwnd())
            floating->BringWindowToTop();
}

void CMainFrame::SetMetaProtocolProgress(bool busy)
{
    // Progress and step texts that arrive without a panel window are dropped, so callers need not
    // check for one.
    if (m_pMetaProtocolPanel && m_pMetaProtocolPanel->GetSafeHwnd())
        m_pMetaProtocolPanel->SetBusy(busy);
}

void CMainFrame::SetMetaProtocolText(int step, const QString& text, bool append)
{
    if (m_pMetaProtocolPanel && m_pMetaProtocolPanel->GetSafeHwnd())
        m_pMetaProtocolPanel->ShowStep(step, text, append);
}

void CMainFrame::DestroyMetaProtocolPanel()
{
    // The member is emptied before the window is destroyed, so a call that comes back during
    // DestroyWindow finds no panel and cannot delete it twice.
    CDlgMetaProtocolInfo* panel = std::exchange(m_pMetaProtocolPanel, nullptr);
    if (!panel)
        return;
    if (panel->GetSafeHwnd())
        panel->DestroyWindow();
    delete panel;
}

void CMainFrame::PlaceMetaProtocolPanel(CWnd* parent, int x, int bottom)
{
    // The parent is compared because x and bottom are in its client coordinates; a panel standing
    // in another window would land in the wrong place.
    if (m_pMetaProtocolPanel && m_pMetaProtocolPanel->GetSafeHwnd() && parent &&
        m_pMetaProtocolPanel->GetParent() == parent)
        m_pMetaProtocolPanel->PlaceAt(x, bottom);
}

void CMainFrame::RefreshLayout()
{
    // Forces a new layout by really changing the size: a window 800 pixels high goes to 799 and
    // back to 800. A maximised or minimised frame keeps its size, and its active child is restored
    // and maximised instead, which leaves that child maximised whatever it was before.
    if (!IsZoomed() && !IsIconic()) {
        CRect rc;
        GetWindowRect(&rc);
        MoveWindow(rc.left, rc.top, rc.Width(), rc.Height() - 1);
        MoveWindow(rc.left, rc.top, rc.Width(), rc.Height());
    } else if (CMDIChildWnd* child = MDIGetActive()) {
        MDIRestore(child);
        MDIMaximize(child);
    }
}

void CMainFrame::RefreshLighting()
{
    CTessaroApp* app = GetTessaroApp();
    if (!app || m_bLightingHold)
        return;
    // From Windows 7 on, the controller is left alone between the suspend and resume messages that
    // WindowProc records in m_bAwake.
    if (CAppHome::IsWindows7OrLater() && !m_bAwake)
        return;
    const bool running = IsAcquisitionRunning();
    // The controller is told whether an acquisition runs, and the view checks its camera only when
    // this call returns true.
    if (app->Carte().RefreshLightingState(running ? 1 : 0))
        if (CImageView* view = GetActiveImageView())
            view->CheckCameraState();
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case kLightingTimer: RefreshLighting(); break;
    case kLoginTimer: LoginTick(); break;
    case kDriverPollTimer: {
        // The timer is stopped before the poll, so ticks cannot pile up behind a slow one. It is
        // set again only while the driver is not ready, so the polling ends by itself.
        KillTimer(kDriverPollTimer);
        m_nDriverPollTimer = 0;
        CTessaroApp* app = GetTessaroApp();
        if (app && !app->Carte().IsSpotDriverReady()) {
            app->Carte().PollSpotCamera();
            m_nDriverPollTimer = SetTimer(kDriverPollTimer, 1000);
        }
        break;
    }
    default: CMDIFrameWnd::OnTimer(nIDEvent); break;
    }
}

void CMainFrame::OnClose()
{
    CTessaroApp* app = GetTessaroApp();
    if (CImageView* view = GetActiveImageView()) {
        // A running acquisition, or a false result from saving the images, keeps the program open.
        // Both returns come before the frame's own timers are stopped and the session is closed,
        // so after a refused close these go on working.
        if (view->IsAcquisitionRunning())
            return;
        if (view->IsThreeDViewOpen())
            view->KillThreeDViewTimer();
        if (auto* doc = DYNAMIC_DOWNCAST(CImagesDoc, view->GetDocument()); doc && !doc->SaveModifiedImages(false))
            return;
        view->CloseProtocolPanel();
    }
    if (m_nLightingTimer) {
        KillTimer(kLightingTimer);
        m_nLightingTimer = 0;
    }
    if (m_nDriverPollTimer) {
        KillTimer(kDriverPollTimer);
        m_nDriverPollTimer = 0;
    }
    if (app && app->m_bCfr21Active) {
        m_session.Close();   // the user is logged out: "program closed"
        // Runs after the session has closed, so that the timer follows its new state.
        ArmLoginTimer();
    }
    CMDIFrameWnd::OnClose();
}

LRESULT CMainFrame::OnDeviceChange(WPARAM event, LPARAM)
{
    CTessaroApp* app = GetTessaroApp();
    if (!app)
        return TRUE;
    // A removal only makes the controller be looked for again; an arrival reconnects it and
    // rebuilds what depends on it.
    if (event == DBT_DEVICEREMOVECOMPLETE) {
        app->Carte().DetectController();
    } else if (event == DBT_DEVICEARRIVAL) {
        oz::CWaitCursor wait;
        // This blocks the window's thread for five seconds, so the frame handles no messages
        // meanwhile.
        Sleep(5000);   // the device must settle
        // If the reconnection fails, the panels, title and filter list stay as they were.
        if (!app->Carte().ReconnectController())
            return TRUE;
        if (CImageFrame* frame = GetActiveImageFrame()) {
            CFunctionDialog* panel = frame->GetFunctionDialog();
            if (panel) {
                panel->SendMessage(oz::panel::WM_PANEL_FUNCTION, 2, 0);
                // The zoom control is made anew after the reconnection, and its layout and
                // contents follow below, once the view's panels are back.
                panel->DestroyZoomControl();
                panel->CreateZoomControl();
            }
            // The protocol and catalogue panels are laid out again, each
            // only when it is shown (closed and opened again).
            if (CImageView* view = frame->GetImageViewPane()) {
                if (CImageView::IsPanelVisible(view->m_protocolPanel.get())) {
                    view->ToggleProtocolPanel(-1);
                    view->ToggleProtocolPanel(-1);
                }
                if (CImageView::IsPanelVisible(view->m_cataloguePanel.get())) {
                    view->ToggleCatalogPanel(-1);
                    view->ToggleCatalogPanel(-1);
                }
            }
            if (panel) {
                panel->RelayoutStatus();
                panel->RefreshZoomControl();
            }
            if (CImageControlForm* form = frame->GetControlForm())
                form->ShowButtonGroup(0);
            if (app->Carte().HasFixedLens())
                app->LoadUserConfigList();
        }
        // A timer already running is left alone, since StartLightingTimer would also lift a
        // lighting hold.
        if (app->Carte().HasLightBoard() && !m_nLightingTimer)
            StartLightingTimer();
        m_strTitle = app->GetCabinetTitle();
        SetWindowText(m_strTitle);
        app->LoadFilterList();
    }
    return TRUE;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DEVICECHANGE:
        return OnDeviceChange(wParam, lParam);
    case WM_POWERBROADCAST:
        switch (wParam) {
        // Refuses the request to suspend. m_bAwake changes only in these power cases, and
        // RefreshLighting reads it.
        case PBT_APMQUERYSUSPEND: m_bAwake = false; return BROADCAST_QUERY_DENY;
        case PBT_APMSUSPEND: m_bAwake = false; return 0;
        case PBT_APMRESUMESUSPEND:
        case PBT_APMRESUMEAUTOMATIC: m_bAwake = true; return 0;
        default: return 0;
        }
    case WM_ACTIVATE: {
        // The base class completes the activation first, and its result is returned whatever
        // follows.
        const LRESULT r = CMDIFrameWnd::WindowProc(message, wParam, lParam);
        if (LOWORD(wParam) == 1)   // activated other than by a click
            if (CTessaroApp* app = GetTessaroApp())
                app->FindAnalysisProgram(false);
        return r;
    }
    case WM_MAIN_ACQUISITION_COMMAND:
        // Passed on to the image frame under the same message number, with lParam replaced by 0.
        // It is posted, so the sender does not wait for the command to be carried out.
        if (CImageFrame* frame = GetActiveImageFrame())
            frame->PostMessage(message, wParam, 0);
        return 0;
    case WM_OPEN_MULTIPLE_VIEWS:
        if (CTessaroApp* app = GetTessaroApp(); app && app->m_pMultipleViewsTemplate)
            app->m_pMultipleViewsTemplate->OpenDocumentFile(QString(), TRUE);
        // Runs even when no view could be opened.
        RefreshLayout();
        return 0;
    default:
        break;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::OnFilePrint()
{
    // Printing is left to the image view. The command is posted, so the menu handler returns
    // before the view acts.
    if (CImageView* view = GetActiveImageView())
        view->PostMessage(WM_IMAGE_TOOL_COMMAND, 2, 1);
}

void CMainFrame::OnViewToolbar()
{
    // Toggles from the bar's own visible style, the same bit the menu's check mark is read from,
    // so the two cannot disagree.
    ShowControlBar(&m_wndToolBar, !(m_wndToolBar.GetStyle() & WS_VISIBLE), FALSE);
}

void CMainFrame::OnUpdateViewToolbar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck((m_wndToolBar.GetStyle() & WS_VISIBLE) ? 1 : 0);
}

void CMainFrame::OnViewStatusBar()
{
    ShowControlBar(&m_wndStatusBar, !(m_wndStatusBar.GetStyle() & WS_VISIBLE), FALSE);
}

void CMainFrame::OnUpdateViewStatusBar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck((m_wndStatusBar.GetStyle() & WS_VISIBLE) ? 1 : 0);
}

const CCommandMap* CMainFrame::GetCommandMap() const
{
    using M = CCommandMapOf<CMainFrame>;
    // Built once, on the first call, and linked to the base class's map, where commands not listed
    // here are looked up.
    static const CCommandMap map({
        M::Command(ID_FILE_PRINT, &CMainFrame::OnFilePrint),
        M::Command(ID_CONTEXT_HELP, &CFrameWnd::OnContextHelp),
        M::Command(ID_VIEW_TOOLBAR, &CMainFrame::OnViewToolbar),
        M::UpdateCommandUI(ID_VIEW_TOOLBAR, &CMainFrame::OnUpdateViewToolbar),
        M::Command(ID_VIEW_STATUS_BAR, &CMainFrame::OnViewStatusBar),
        M::UpdateCommandUI(ID_VIEW_STATUS_BAR, &CMainFrame::OnUpdateViewStatusBar),
    }, CMDIFrameWnd::GetCommandMap());
    return &map;
}
