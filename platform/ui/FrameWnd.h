#pragma once
// Frame windows: CFrameWnd (menu bar, control bars and one client pane),
// CMDIFrameWnd with our own MDI client (children activated, cycled,
// maximised, destroyed; the active child's shared menu is shown), and
// CMDIChildWnd, the frame of one document inside the MDI client.
//
// Layout (RecalcLayout): the menu bar across the top, then the visible
// control bars docked at the top (in creation order, downwards) and at the
// bottom (upwards), and the pane (the child with id AFX_IDW_PANE_FIRST, or
// the MDI client) in what is left.
#include "platform/resources/ResourceScript.h"
#include "platform/ui/DocView.h"

#include <memory>

class QMenuBar;
class CMDIChildWnd;
class CMDIFrameWnd;

constexpr DWORD FWS_ADDTOTITLE = 0x00008000, FWS_PREFIXTITLE = 0x00004000;

// MDI messages (our MDI client answers them).
constexpr UINT WM_MDICREATE = 0x0220, WM_MDIDESTROY = 0x0221, WM_MDIACTIVATE = 0x0222, WM_MDIRESTORE = 0x0223,
               WM_MDINEXT = 0x0224, WM_MDIMAXIMIZE = 0x0225, WM_MDIGETACTIVE = 0x0229, WM_MDISETMENU = 0x0230;
// The frame's status text (wParam a text number, or lParam a QString*).
constexpr UINT WM_SETMESSAGESTRING = 0x0362;

class CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)

public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the frame: menu and accelerators of resource nIDResource, the
    // title from the application name, then the client (OnCreateClient).
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);

    // The active view of the frame (for an MDI frame: none of its own).
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    // The frame whose view is active: this one, or the MDI frame's active child.
    virtual CFrameWnd* GetActiveFrame() { return this; }
    CFrameWnd* GetParentFrame() const;

    virtual void RecalcLayout(BOOL bNotify = TRUE);
    virtual void ActivateFrame(int nCmdShow = -1);
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    // Makes a view of the context's view class in this frame.
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    // The menu of the frame's menu bar (null: no menu bar).
    std::shared_ptr<const oz::res::MenuTemplate> GetMenuTemplate() const { return m_menu; }
    virtual void SetMenuTemplate(std::shared_ptr<const oz::res::MenuTemplate> menu);
    // Removes every item of the menu bar.
    void ClearMenu() { SetMenuTemplate(std::make_shared<oz::res::MenuTemplate>()); }
    QMenuBar* GetMenuBarWidget() const { return m_pMenuBar; }
    int GetMenuBarHeight() const;
    // Runs the update handlers of the items of a pop-up (as its menu opens).
    void UpdateMenuItems(const std::vector<UINT>& ids, std::vector<CCmdUI>& states);
    // Runs the update handlers of the control bars (as the program idles).
    void OnIdleUpdateCmdUI();
    // Runs a menu command as a click on its item does (WM_COMMAND, no control).
    void SendMenuCommand(UINT nID) { SendMessage(WM_COMMAND, MAKEWPARAM(int(nID), 0), 0); }

    // The text of the status bar's first pane.
    void SetMessageText(const QString& text);
    void SetMessageText(UINT nID);
    CWnd* GetMessageBar();
    // The child window of that id (null when none).
    CWnd* GetDescendantWindow(UINT nID);

    // A child control bar by id (null when none).
    class CControlBar* GetControlBar(UINT nID);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    // Accepted; our control bars stay where they were docked.
    void EnableDocking(DWORD dwDockStyle) { (void)dwDockStyle; }
    void DockControlBar(CControlBar* pBar) { (void)pBar; RecalcLayout(); }

    // Route: active view, the frame itself, the application (top-level frames).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The context-help mode (the program maps ID_CONTEXT_HELP here): the
    // frame takes the mouse and shows the help cursor; the next left click
    // ends the mode and opens the application's help (CWinApp::WinHelp) at
    // the context of the window under it (HelpContextOf); Escape or a right
    // click ends the mode without help.
    void OnContextHelp();
    void ExitHelpMode();
    bool IsInHelpMode() const { return m_bHelpMode; }
    // HID_BASE_RESOURCE + the template number of the nearest dialog or form
    // view holding the window (the window itself included), else of its
    // nearest frame's resource; 0 when none has one.
    static uintptr_t HelpContextOf(CWnd* pWnd);

    BOOL m_bAutoMenuEnable = TRUE;
    // The area the pane gets (client coordinates), after the last layout.
    CRect m_rectPane;

protected:
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void BuildMenuBar();
    void LayoutOnce();

    CView* m_pViewActive = nullptr;
    UINT m_nIDHelp = 0;
    QString m_strTitle;
    std::shared_ptr<const oz::res::MenuTemplate> m_menu;
    QMenuBar* m_pMenuBar = nullptr;
    bool m_bInRecalcLayout = false;
    bool m_bLayoutAgain = false;   // asked again while laying out
    class QTimer* m_pIdleTimer = nullptr;
    CCreateContext* m_pCreatingContext = nullptr;
    bool m_bHelpMode = false;
};

// The MDI client: the area of an MDI frame that holds the child frames.
// Maximised children fill it; the newest activated is on top.
class CMDIClientWnd : public CWnd
{
    DECLARE_DYNAMIC(CMDIClientWnd)

public:
    CMDIChildWnd* GetActive() const;
    // The children in activation order (most recent first).
    const std::vector<CMDIChildWnd*>& ChildrenByActivation() const { return m_order; }
    BOOL IsMaximized() const { return m_bMaximized; }

    void AddChild(CMDIChildWnd* child);
    void RemoveChild(CMDIChildWnd* child);
    void Activate(CMDIChildWnd* child);
    void Next(BOOL bPrevious);
    void Maximize(CMDIChildWnd* child);
    void Restore(CMDIChildWnd* child);
    void LayoutChildren();
    // Marks the children the top one (the active one when null) covers: all
    // others while maximised.
    void UpdateCovered(CMDIChildWnd* top = nullptr);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CMDIFrameWnd* m_pFrame = nullptr;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    std::vector<CMDIChildWnd*> m_order;
    BOOL m_bMaximized = TRUE;   // maximised children are the normal case
};

class CMDIFrameWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIFrameWnd)

public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    void MDIActivate(CWnd* pWndActivate);
    void MDINext();
    void MDIPrev();
    void MDIMaximize(CWnd* pWnd);
    void MDIRestore(CWnd* pWnd);
    CFrameWnd* GetActiveFrame() override;
    CDocument* GetActiveDocument() override;
    CMDIClientWnd* GetMDIClient() { return m_pMDIClient.get(); }
    HWND m_hWndMDIClient = nullptr;

    // The menu the frame shows when no child is active.
    std::shared_ptr<const oz::res::MenuTemplate> m_hMenuDefault;
    // Called by the client when the active child changes: the child's shared menu, or the default.
    void OnActiveChildChanged();

    // Active child first, then the frame (and the application).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void OnClose() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::unique_ptr<CMDIClientWnd> m_pMDIClient;
};

class CMDIChildWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIChildWnd)

public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Creates the child inside the main MDI frame's client.
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void MDIDestroy();
    void ActivateFrame(int nCmdShow = -1) override;
    CFrameWnd* GetActiveFrame() override { return this; }

    // The shared menu and accelerators of the document template.
    std::shared_ptr<const oz::res::MenuTemplate> m_hMenuShared;
    std::shared_ptr<const CAcceleratorTable> m_hAccelShared;

protected:
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    CMDIFrameWnd* m_pMDIFrame = nullptr;
};
