#pragma once
// The analysis program's main frame: polls the clipboard for images handed
// over by the acquisition program, moves a document from frame to frame when
// another analysis mode is chosen, keeps the audit mode's login (through the
// audit session the acquisition program uses too) and, on closing, brings
// the caller's main window back to the front.
#include "acquisition/records/LoginState.h"
#include "platform/ui/FrameWnd.h"

#include <functional>

namespace lanix {

class CImageDoc;

// The main frame's messages.
constexpr UINT WM_ANALYSIS_MODE = WM_USER + 2;       // wParam: mode, lParam: 255 analysis loaded, 0/1/2 for mode 0
constexpr UINT WM_LAST_WINDOW_CLOSED = WM_USER + 7;  // the last window closed or an open dialog was cancelled
constexpr UINT WM_DIALOG_FONT_CHANGED = WM_USER + 11;

// Commands of the audit menu.
constexpr UINT ID_USER_LOGIN = 32789, ID_USER_LOGOUT = 32790, ID_REVIEW_IMAGE = 32793, ID_APPROVE_IMAGE = 32794,
               ID_AUDIT_TRAIL = 32796;
// The choice between the audit mode and the standard mode.
constexpr UINT ID_AUDIT_MODE_SELECTION = 32788;
// The "Language" item and the commands of its sub-menu, one per installed language.
constexpr UINT ID_LANGUAGE_MENU = 32782, ID_FIRST_LANGUAGE = 0x6F00, ID_LAST_LANGUAGE = 0x6FFF;
// Edit Copy: the active document's image as shown.
constexpr UINT ID_EDIT_COPY_IMAGE = 57634;

class CMainFrame : public CMDIFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)

public:
    CMainFrame();
    ~CMainFrame() override;
    // The title again after the active document was renamed.
    void RefreshTitle() { OnUpdateFrameTitle(TRUE); }

    static constexpr UINT kClipboardTimer = 1326, kInactivityTimer = 1569;

    // True outside the audit mode; in it, after a login when askLogin is set
    // and nobody is logged in, the right's test (false for numbers outside 0 to 4).
    bool CheckUserRight(int right, bool askLogin);
    void RestartLogoutTimer();
    void MaximizeActiveChild();
    bool HasNoActiveChild() const;
    // Shows the function selection panel of the active document's plain image
    // window and hides those of every other document.
    void ShowActiveFunctionPanels();
    void Login();
    void Logout();
    // Every function panel's login button shows the login as it stands.
    void UpdateLoginButtons();
    // The mode switch of WM_ANALYSIS_MODE.
    void OnAnalysisMode(WPARAM mode, LPARAM lParam);
    // An undo-history choice (the count of steps) to the enhancement panel of
    // the active enhancement window; nothing when another window is active.
    void ForwardToEnhFrame(int count);

    CAuditSession& Session() { return m_session; }
    CCFR21_LoginState& LoginState() { return m_session.State(); }
    bool IsInactivityTimerRunning() const { return m_nInactivityTimer != 0; }
    UINT InactivityPeriod() const { return m_nInactivityPeriod; }

    // The login request of every main frame (the program installs the dialog).
    static std::function<bool(QString& user, QString& password)>& DefaultLoginPrompt();

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnClose() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const CCommandMap* GetCommandMap() const override;

    void OnLogin() { Login(); }
    void OnUpdateLogin(CCmdUI* pCmdUI);
    void OnLogout() { Logout(); }
    void OnUpdateLogout(CCmdUI* pCmdUI);
    void OnUpdateReview(CCmdUI* pCmdUI);
    void OnUpdateApprove(CCmdUI* pCmdUI);
    void OnApproveImage();
    void OnEditCopy();
public:
    // Audit trail (32796): in the audit mode, with a logged-in user (asked
    // for), the active document's analysis trace logs its latest changes and
    // the audit viewer opens on the image's audit record.
    void OnAuditTrail();
    void OnUpdateAuditTrail(CCmdUI* pCmdUI);
    // The mode selection (32788): logs out first when the mode is on, takes
    // the dialog's mode and folder on OK, asks for a login when the mode is then on.
    void OnAuditModeSelection();
    // The language sub-menu of the installed languages, the chosen one checked.
    void OnUpdateLanguage(CCmdUI* pCmdUI);
    void OnLanguage(UINT nID);
protected:

private:
    class CFramePrompts : public CAuditPrompts
    {
    public:
        explicit CFramePrompts(CMainFrame& frame) : m_frame(frame) {}
        bool AskCredentials(QString& name, QString& password) override;
        void Tell(uint32_t textNumber, const QString& text) override;
        void ShowAlerts(const QStringList& alerts) override;

    private:
        CMainFrame& m_frame;
    };

    CImageDoc* ActiveImageDoc() const;
    void StartInactivityTimer(UINT period);
    void KillInactivityTimer();

    std::function<bool(QString&, QString&)> m_loginPrompt;
    CFramePrompts m_prompts;
    CAuditSession m_session;
    bool m_bLoginInProgress = false;
    UINT_PTR m_nInactivityTimer = 0;
    UINT m_nInactivityPeriod = 0;
    UINT_PTR m_nClipboardTimer = 0;
};

} // namespace lanix
