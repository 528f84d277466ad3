#include "analysis/shell/MainFrame.h"

#include "analysis/shell/ImageView.h"
#include "analysis/shell/SelectFunction.h"

#include "acquisition/app/LanguageList.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/RecordServices.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/AnalysisViews.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/workspace/Analyse.h"
#include "platform/services/Services.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WindowRegistry.h"
#include "analysis/tools/AuditModeSelection.h"
#include "analysis/tools/AuditViewer.h"

namespace lanix {

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

namespace {

// The audit session's messages by the numbers of this program's texts.
uint32_t ProgramTextOf(uint32_t recordText)
{
    switch (recordText) {
    case 384: return 474; // invalid password attempt
    case 379: return 475; // account disabled
    case 382: return 476; // unknown user
    case 383: return 477; // not activated
    case 385: return 478; // other problem
    default: return 0;
    }
}

QString ProductName()
{
    CGelmoraApp* app = GetGelmoraApp();
    return app ? app->GetProductName() : QString();
}

} // namespace

CMainFrame::CMainFrame() : m_loginPrompt(DefaultLoginPrompt()), m_prompts(*this), m_session(m_prompts) {}

CMainFrame::~CMainFrame() = default;

std::function<bool(QString& user, QString& password)>& CMainFrame::DefaultLoginPrompt()
{
    static std::function<bool(QString&, QString&)> prompt;
    return prompt;
}

bool CMainFrame::CFramePrompts::AskCredentials(QString& name, QString& password)
{
    // The program installs its login dialog once its main frame exists: a
    // frame made before that asks the one installed by the time of the login.
    const auto& prompt = m_frame.m_loginPrompt ? m_frame.m_loginPrompt : DefaultLoginPrompt();
    return prompt && prompt(name, password);
}

void CMainFrame::CFramePrompts::Tell(uint32_t textNumber, const QString& text)
{
    CGelmoraApp* app = GetGelmoraApp();
    const uint32_t own = ProgramTextOf(textNumber);
    oz::CMessageBoxRequest box;
    box.text = text;
    if (own != 0 && app) {
        box.text = app->LoadText(own);
        if (own == 474) {
            // The attempt count, as the session put it into the records' text.
            const QString pattern = RecordText(384);
            const int at = pattern.indexOf(QStringLiteral("%s"));
            QString attempts = text;
            if (at >= 0 && text.size() >= pattern.size() - 2)
                attempts = text.mid(at, text.size() - (pattern.size() - 2));
            box.text.replace(QStringLiteral("%s"), attempts);
        }
    }
    box.caption = ProductName();
    box.type = MB_OK | MB_ICONEXCLAMATION;
    box.textId = own;
    oz::MessageBoxService().Show(box);
}

void CMainFrame::CFramePrompts::ShowAlerts(const QStringList& alerts)
{
    if (!alerts.isEmpty())
        Tell(0, alerts.join(QLatin1Char('\n')));
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    static QString className = QString::fromLatin1(CGelmoraApp::kMainWindowClass);
    cs.lpszClass = &className;
    return CMDIFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMDIFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_nClipboardTimer = SetTimer(kClipboardTimer, 2000);
    return 0;
}

bool CMainFrame::CheckUserRight(int right, bool askLogin)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app || !app->IsAuditMode())
        return true;
    if (askLogin && !LoginState().HasUser())
        Login();
    return LoginState().HasRight(right);
}

void CMainFrame::StartInactivityTimer(UINT period)
{
    KillInactivityTimer();
    m_nInactivityPeriod = period;
    m_nInactivityTimer = SetTimer(kInactivityTimer, period);
}

void CMainFrame::KillInactivityTimer()
{
    if (m_nInactivityTimer)
        KillTimer(kInactivityTimer);
    m_nInactivityTimer = 0;
    m_nInactivityPeriod = 0;
}

void CMainFrame::RestartLogoutTimer()
{
    m_session.NoteUserInput();
    StartInactivityTimer(LoginState().HasMinuteTicks() ? 60000 : 1000);
}

void CMainFrame::Login()
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app || !app->IsAuditMode() || m_bLoginInProgress)
        return;
    m_bLoginInProgress = true;
    if (m_session.RunLoginLoop()) {
        LoginState().SetMinuteTicks(true);
        RestartLogoutTimer();
    }
    m_bLoginInProgress = false;
    UpdateLoginButtons();
}

void CMainFrame::Logout()
{
    LoginState().Logout(ProductName(), CGelmoraApp::GetVersionText());
    LoginState().SetMinuteTicks(true);
    KillInactivityTimer();
    UpdateLoginButtons();
}

void CMainFrame::UpdateLoginButtons()
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app)
        return;
    for (int t = 0; t < 5; ++t)
        if (CMultiDocTemplate* tpl = app->GetTemplate(t))
            for (CDocument* document : tpl->Documents())
                for (CView* view : document->Views())
                    if (auto* panel = dynamic_cast<CFunctionsFormView*>(view))
                        panel->UpdateLoginButton();
}

void CMainFrame::MaximizeActiveChild()
{
    BOOL maximized = FALSE;
    if (CMDIChildWnd* child = MDIGetActive(&maximized); child && !maximized)
        MDIMaximize(child);
}

bool CMainFrame::HasNoActiveChild() const { return MDIGetActive() == nullptr; }

CImageDoc* CMainFrame::ActiveImageDoc() const
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? dynamic_cast<CImageDoc*>(child->GetActiveDocument()) : nullptr;
}

void CMainFrame::OnAnalysisMode(WPARAM mode, LPARAM lParam)
{
    CMDIChildWnd* active = MDIGetActive();
    CImageDoc* doc = ActiveImageDoc();
    CGelmoraApp* app = GetGelmoraApp();
    if (!active || !doc || !app)
        return;
    if (doc->GetImage() && doc->GetImage()->IsColor() && mode != 0 && mode != 1) {
        oz::CMessageBoxRequest box;
        box.text = app->LoadText(174);
        box.caption = app->GetProductName();
        box.type = MB_OK | MB_ICONEXCLAMATION;
        box.textId = 174;
        oz::MessageBoxService().Show(box);
        return;
    }
    doc->m_nPreviousType = uint8_t(doc->GetAnalyse() ? doc->GetAnalyse()->type : 0);
    if (mode != 0 && mode != 6 && lParam != 255)
        doc->NewAnalyse();
    doc->m_bTemplateLoaded = false;

    UINT resource = 0;
    int16_t type = 0;
    int odKind = -1;
    switch (mode) {
    case 0:
        // Refreshes of the enhancement and analysis windows concern their
        // panels; any other value closes the active window.
        if (lParam == 1 || lParam == 2)
            return;
        active->PostMessage(WM_CLOSE);
        return;
    case 1: resource = 322; type = CAnalyse::Enhancement; break;
    case 2: resource = 164; type = CAnalyse::MolecularWeight; break;
    case 3:
    case 4:
    case 5:
        resource = 388;
        type = CAnalyse::OpticalDensity;
        odKind = int(mode) - 3;
        break;
    case 7: resource = 389; type = CAnalyse::Colonies; break;
    case 6:
        // The template brings the analysis type, and with it the window.
        if (!doc->AskTemplateFile())
            return;
        doc->m_bTemplateLoaded = true;
        type = doc->GetAnalyse()->type;
        switch (type) {
        case 1: resource = 322; break;
        case 2: resource = 164; break;
        case 3:
            resource = 388;
            if (doc->GetAnalyse()->odMode >= 0 && doc->GetAnalyse()->odMode <= 2)
                odKind = doc->GetAnalyse()->odMode;
            break;
        case 4:
        case 5:
            resource = 388;
            odKind = type - 3;
            type = CAnalyse::OpticalDensity;
            break;
        case 7: resource = 389; break;
        default: break;
        }
        if (resource == 0) {
            active->PostMessage(WM_CLOSE);
            return;
        }
        break;
    default: return;
    }
    if (doc->m_nImageChanged) {
        doc->RestoreSourceImage();
        doc->m_nImageChanged = 0;
    }
    CAnalyse* analyse = doc->GetAnalyse();
    analyse->type = type;
    if (odKind >= 0)
        analyse->SetOdMode(odKind);
    // A new analysis (not one a template brought) starts its audit trace.
    if (mode != 6)
        doc->m_analysisTrace.Begin(analyse, !doc->m_bLoadedFromAnalysisFile, &doc->GetAuditRecord(),
                                   doc->m_pEnhStartRecord.get(), doc->GetPathText());
    CMultiDocTemplate* target = app->GetTemplateOf(resource);
    CFrameWnd* frame = target ? target->CreateNewFrame(doc, nullptr) : nullptr;
    if (auto* splitter = dynamic_cast<CImageSplitter*>(frame)) {
        if (CFunctionsFormView* panel = splitter->GetFunctionsView())
            panel->m_nPanelKind = uint8_t(type == CAnalyse::Colonies ? 4 : odKind >= 0 ? odKind + 1 : 0);
    }
    doc->m_bSwitchDone = 0;
    if (frame)
        target->InitialUpdateFrame(frame, doc, TRUE);
    // What the window set up (a new analysis, or the one a file brought) is
    // the analysis unchanged.
    doc->MarkAnalysisUnchanged();
    active->PostMessage(WM_CLOSE);
    doc->m_bSwitchDone = 1;
}

void CMainFrame::ShowActiveFunctionPanels()
{
    CImageDoc* active = ActiveImageDoc();
    CGelmoraApp* app = GetGelmoraApp();
    if (!app)
        return;
    for (int t = 0; t < 5; ++t) {
        CMultiDocTemplate* tpl = app->GetTemplate(t);
        if (!tpl)
            continue;
        for (CDocument* document : tpl->Documents())
            for (CView* view : document->Views())
                if (auto* image = dynamic_cast<CImageView*>(view))
                    if (CSelectFunction* panel = image->GetSelectFunction())
                        panel->ShowDialog(document == active ? SW_SHOW : SW_HIDE);
    }
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case kClipboardTimer:
        // The poll never overlaps itself: its timer is off while it runs.
        KillTimer(kClipboardTimer);
        if (CGelmoraApp* app = GetGelmoraApp())
            app->CheckClipboardImage();
        m_nClipboardTimer = SetTimer(kClipboardTimer, 2000);
        return;
    case kInactivityTimer: {
        const bool busy = !IsWindowEnabled();
        const QString before = LoginState().GetUserName();
        // The session locks an idle session itself and asks for a login.
        m_bLoginInProgress = true;
        m_session.OnInactivityTick(busy);
        m_bLoginInProgress = false;
        if (LoginState().GetUserName() != before)
            UpdateLoginButtons();
        if (!m_session.IsTimerRunning()) {
            KillInactivityTimer();
            if (LoginState().HasUser())
                RestartLogoutTimer();
            return;
        }
        const UINT period = LoginState().HasMinuteTicks() ? 60000 : 1000;
        if (period != m_nInactivityPeriod && m_nInactivityTimer)
            StartInactivityTimer(period);
        return;
    }
    default: CMDIFrameWnd::OnTimer(nIDEvent); return;
    }
}

void CMainFrame::OnClose()
{
    CGelmoraApp* app = GetGelmoraApp();
    // A changed analysis is offered for saving before anything closes;
    // Cancel keeps the program as it was.
    if (app && !app->SaveAllModified())
        return;
    if (app)
        app->CloseAuditTrails();
    KillTimer(kClipboardTimer);
    m_nClipboardTimer = 0;
    KillInactivityTimer();
    if (app && !app->GetSwitches().callerClass.isEmpty()) {
        const oz::CFoundWindow caller = oz::CWindowRegistry::FindWindow(app->GetSwitches().callerClass, 500);
        if (caller.IsValid())
            oz::CWindowRegistry::BringToFront(caller, 500);
    }
    if (app && app->IsAuditMode())
        m_session.Close();
    CMDIFrameWnd::OnClose();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ANALYSIS_MODE: OnAnalysisMode(wParam, lParam); return 0;
    case WM_LAST_WINDOW_CLOSED: return 0;
    case WM_USER + 5:
        // The undo history's choice: the steps to undo in the enhancement window.
        if (wParam == 8) {
            ForwardToEnhFrame(int(lParam));
            return 0;
        }
        break;
    case WM_DIALOG_FONT_CHANGED:
        if (CGelmoraApp* app = GetGelmoraApp())
            app->RefreshAllViews();
        return 0;
    default: break;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::ForwardToEnhFrame(int count)
{
    auto* frame = dynamic_cast<CImageEnhSplitter*>(MDIGetActive());
    if (!frame || !frame->m_splitter.GetSafeHwnd())
        return;
    if (auto* panel = dynamic_cast<CEnhFunctionFormView*>(frame->m_splitter.GetPane(0, 0)))
        panel->UndoActions(count);
}

void CMainFrame::OnUpdateLogin(CCmdUI* pCmdUI)
{
    CGelmoraApp* app = GetGelmoraApp();
    pCmdUI->Enable(app && app->IsAuditMode() && !LoginState().HasUser());
}

void CMainFrame::OnUpdateLogout(CCmdUI* pCmdUI)
{
    CGelmoraApp* app = GetGelmoraApp();
    pCmdUI->Enable(app && app->IsAuditMode() && LoginState().HasUser());
}

void CMainFrame::OnUpdateReview(CCmdUI* pCmdUI)
{
    CGelmoraApp* app = GetGelmoraApp();
    pCmdUI->Enable(app && app->IsAuditMode() && LoginState().HasRight(2));
}

void CMainFrame::OnUpdateApprove(CCmdUI* pCmdUI)
{
    CGelmoraApp* app = GetGelmoraApp();
    pCmdUI->Enable(app && app->IsAuditMode() && LoginState().HasRight(1));
}

void CMainFrame::OnApproveImage()
{
    CImageDoc* doc = ActiveImageDoc();
    // The right is tested again here: the menu's state may be older than the session.
    if (!doc || !CheckUserRight(1, false))
        return;
    // Code 16, "Approved", as in the acquisition program: the same code
    // means the same signature in both programs' trails, signed with the
    // signer's password as there.
    if (!doc->SignApproval(this))
        return;
    // The approval is kept with the image.
    if (CheckUserRight(0, true))
        doc->SaveImage();
}

void CMainFrame::OnEditCopy()
{
    if (CImageDoc* doc = ActiveImageDoc())
        doc->OnEditCopy();
}

void CMainFrame::OnAuditTrail()
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app || !app->IsAuditMode() || !CheckUserRight(3, true))
        return;
    CImageDoc* doc = ActiveImageDoc();
    if (!doc)
        return;
    // The latest changes of the current step go into the list first.
    doc->m_analysisTrace.RecordStep(0, 255);
    CCFR21_ViewData viewer(0, this);
    viewer.SetData(&doc->GetAuditRecord(), doc->GetPathText());
    QString first, second;
    LoginState().GetUserFullName(first, second);
    viewer.m_strCaption = CCFR21_ViewData::CaptionFor(LoginState().GetUserName(), first, second);
    viewer.m_strAuditFolder = app->GetAuditFolder();
    viewer.m_strSoftware = ProductName();
    viewer.DoModal();
}

void CMainFrame::OnUpdateAuditTrail(CCmdUI* pCmdUI)
{
    CGelmoraApp* app = GetGelmoraApp();
    pCmdUI->Enable(app && app->IsAuditMode() && ActiveImageDoc() != nullptr);
}

void CMainFrame::OnAuditModeSelection()
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app)
        return;
    if (app->IsAuditMode())
        Logout();
    CCFR21_ModeSelectionDlg dlg(this);
    dlg.SetMode(app->IsAuditMode() ? 1 : 0, app->GetAuditFolder());
    if (dlg.DoModal() == IDOK) {
        QString folder;
        const bool on = dlg.GetMode(folder) != 0;
        app->SetAuditMode(on, folder);
    }
    if (app->IsAuditMode())
        Login();
    else
        UpdateLoginButtons();
}

void CMainFrame::OnUpdateLanguage(CCmdUI* pCmdUI)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app) {
        pCmdUI->Enable(FALSE);
        return;
    }
    const CLanguageList::SMenu languages = app->GetLanguageList().UpdateLanguageMenu(ID_FIRST_LANGUAGE);
    auto popup = std::make_unique<CMenu>();
    popup->CreatePopupMenu();
    for (const auto& item : languages.items)
        popup->AppendMenu(MF_STRING, item.command, item.text);
    if (languages.checkedCommand != 0)
        popup->CheckMenuRadioItem(ID_FIRST_LANGUAGE, ID_FIRST_LANGUAGE + UINT(languages.items.size()) - 1,
                                  languages.checkedCommand, MF_BYCOMMAND);
    pCmdUI->SetSubMenu(std::move(popup));
    pCmdUI->Enable(TRUE);
}

void CMainFrame::OnLanguage(UINT nID)
{
    if (CGelmoraApp* app = GetGelmoraApp())
        app->GetLanguageList().OnLanguageCommand(nID, true, ID_FIRST_LANGUAGE);
}

const CCommandMap* CMainFrame::GetCommandMap() const
{
    using M = CCommandMapOf<CMainFrame>;
    static const CCommandMap map({
        M::Command(ID_USER_LOGIN, &CMainFrame::OnLogin),
        M::UpdateCommandUI(ID_USER_LOGIN, &CMainFrame::OnUpdateLogin),
        M::Command(ID_USER_LOGOUT, &CMainFrame::OnLogout),
        M::UpdateCommandUI(ID_USER_LOGOUT, &CMainFrame::OnUpdateLogout),
        M::UpdateCommandUI(ID_REVIEW_IMAGE, &CMainFrame::OnUpdateReview),
        M::Command(ID_APPROVE_IMAGE, &CMainFrame::OnApproveImage),
        M::UpdateCommandUI(ID_APPROVE_IMAGE, &CMainFrame::OnUpdateApprove),
        M::Command(ID_EDIT_COPY_IMAGE, &CMainFrame::OnEditCopy),
        M::Command(ID_AUDIT_TRAIL, &CMainFrame::OnAuditTrail),
        M::UpdateCommandUI(ID_AUDIT_TRAIL, &CMainFrame::OnUpdateAuditTrail),
        M::Command(ID_AUDIT_MODE_SELECTION, &CMainFrame::OnAuditModeSelection),
        M::UpdateCommandUI(ID_LANGUAGE_MENU, &CMainFrame::OnUpdateLanguage),
        M::CommandRange(ID_FIRST_LANGUAGE, ID_LAST_LANGUAGE, &CMainFrame::OnLanguage),
    }, CMDIFrameWnd::GetCommandMap());
    return &map;
}

} // namespace lanix
