/*
 * Implements frame windows: their menu bar, command routing, layout and context help, plus the MDI
 * frame, client and child built on them. A menu click is posted to the frame as WM_COMMAND, and
 * OnCmdMsg offers a command to the active view or MDI child before the frame itself. The MDI
 * client keeps its children in m_order with the active one in front, and Activate reports back to
 * the MDI frame, which then picks the menu and title. LoadFrame has to store the menu before it
 * creates the window, because OnCreate builds the menu bar from it.
 */
#include "platform/ui/FrameWnd.h"

#include "platform/ui/Accelerators.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WndPrivate.h"
#include "platform/services/Services.h"

#include "platform/gdi/SystemTables.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// The menu texts use '&' for the mnemonic and '\t' before the shortcut.
QString MenuText(const QString& text)
{
    // Qt menus read both marks the same way, so the text passes through unchanged.
    return text;
}

void AddItems(QMenu* menu, const std::vector<oz::res::MenuItem>& items, CFrameWnd* frame);

// An item whose update handler hangs a pop-up under it keeps being updated.
constexpr const char* kUpdatedPopup = "ozUpdatedPopup";

// Fills a Qt menu from a pop-up that an update handler made; its items post
// their commands to the frame.
void FillFromPopup(QMenu* menu, const CMenu& popup, HWND frame)
{
    QActionGroup* radios = nullptr;
    for (const CMenu::Item& item : popup.Items()) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
        } else if (item.popup) {
            FillFromPopup(menu->addMenu(MenuText(item.text)), *item.popup, frame);
        } else {
            QAction* a = menu->addAction(MenuText(item.text));
            // The states come from the pop-up's own flags. This menu is not passed to
            // ConnectUpdate, so they stay as they are until the update handler supplies a new
            // pop-up.
            a->setData(item.id);
            a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            a->setCheckable((item.flags & (MF_CHECKED | MFT_RADIOCHECK)) != 0);
            a->setChecked((item.flags & MF_CHECKED) != 0);
            if (item.flags & MFT_RADIOCHECK) {
                // One group serves the whole menu, across separators too, and by default Qt lets
                // only one action in a group be checked. A sub-menu gets its own group through the
                // recursion.
                if (!radios)
                    radios = new QActionGroup(menu);
                radios->addAction(a);
            }
            const UINT id = item.id;
            // Posting lets the menu finish closing before the command runs. The lambda holds the
            // window handle and not a frame pointer, so it never dereferences a frame that has
            // been deleted. The zero high word marks a menu command.
            QObject::connect(a, &QAction::triggered, a, [frame, id] { ::PostMessage(frame, WM_COMMAND, MAKEWPARAM(int(id), 0), 0); });
        }
    }
}

void AttachPopup(QMenu* owner, QAction* action, const CMenu& popup, HWND frame)
{
    // Only a pop-up attached by an earlier call may be deleted here; the mark on the action tells
    // it apart from a menu that came with the template. Without this, each opening would leave one
    // more sub-menu behind until the owner goes.
    QMenu* previous = action->property(kUpdatedPopup).toBool() ? action->menu() : nullptr;
    auto* sub = new QMenu(owner);
    FillFromPopup(sub, popup, frame);
    action->setMenu(sub);
    action->setProperty(kUpdatedPopup, true);
    // The menu that owns it is only about to open: its pop-ups are closed.
    delete previous;
}

void ConnectUpdate(QMenu* menu, CFrameWnd* frame)
{
    // Runs each time the menu is about to open. The actions are collected first and then updated
    // in one call, with ids, actions and states sharing the same index.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, frame] {
        std::vector<UINT> ids;
        std::vector<QAction*> actions;
        for (QAction* a : menu->actions()) {
            const UINT id = a->data().toUInt();
            // Separators and template sub-menus hold no id, so their data reads as 0 and they are
            // skipped. An action that got its pop-up from AttachPopup keeps its id and must be
            // asked again, hence the second test.
            if (id != 0 && (!a->menu() || a->property(kUpdatedPopup).toBool())) {
                ids.push_back(id);
                actions.push_back(a);
            }
        }
        std::vector<CCmdUI> states;
        frame->UpdateMenuItems(ids, states);
        for (size_t i = 0; i < actions.size(); ++i) {
            actions[i]->setEnabled(states[i].m_bEnabled);
            // Checkable goes first, because Qt shows a check only on a checkable action. Any
            // non-zero m_nCheck counts as checked.
            actions[i]->setCheckable(states[i].m_nCheck != 0);
            actions[i]->setChecked(states[i].m_nCheck != 0);
            if (states[i].m_bTextSet)
                actions[i]->setText(MenuText(states[i].m_strText));
            if (states[i].m_pSubMenu)
                AttachPopup(menu, actions[i], *states[i].m_pSubMenu, frame->GetSafeHwnd());
        }
    });
}

void AddItems(QMenu* menu, const std::vector<oz::res::MenuItem>& items, CFrameWnd* frame)
{
    for (const auto& item : items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.popup) {
            QMenu* sub = menu->addMenu(MenuText(item.text));
            AddItems(sub, item.children, frame);
            // Each nested pop-up refreshes itself when it opens. The menu passed in is not
            // connected here; BuildMenuBar or the outer call of this function does that.
            ConnectUpdate(sub, frame);
        } else {
            QAction* a = menu->addAction(MenuText(item.text));
            a->setData(item.id);
            a->setEnabled(!(item.flags & oz::res::kMenuGrayed));
            const HWND h = frame->GetSafeHwnd();
            const UINT id = item.id;
            QObject::connect(a, &QAction::triggered, a, [h, id] { ::PostMessage(h, WM_COMMAND, MAKEWPARAM(int(id), 0), 0); });
        }
    }
}

std::vector<CControlBar*> ControlBarsOf(CWnd* frame)
{
    // The bars keep the order of Children(), and LayoutOnce hands out room in that order, so an
    // earlier bar lies nearer the frame's edge.
    std::vector<CControlBar*> bars;
    for (CWnd* c : frame->Children())
        if (auto* bar = DYNAMIC_DOWNCAST(CControlBar, c))
            bars.push_back(bar);
    return bars;
}

} // namespace

// ================================================================ CFrameWnd

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    // HelpContextOf later turns this id into the help topic of the frame.
    m_nIDHelp = nIDResource;
    m_strTitle = AfxGetApp() ? AfxGetApp()->m_pszAppName : QString();
    auto menu = std::make_shared<oz::res::MenuTemplate>();
    // Menu and accelerators are both optional: a resource without them leaves the frame without
    // them and is no error. A failed load keeps whatever m_menu held before.
    if (oz::res::LoadMenuTemplate(nIDResource, *menu))
        m_menu = std::move(menu);
    oz::res::AcceleratorTable table;
    if (oz::res::LoadAcceleratorTable(nIDResource, table)) {
        std::vector<ACCEL> entries;
        for (const auto& e : table.entries)
            entries.push_back({BYTE(e.flags), WORD(e.key), WORD(e.command)});
        SetAccelerators(std::make_shared<CAcceleratorTable>(std::move(entries)));
    }
    m_pCreatingContext = pContext;
    // The window is created hidden whatever style was asked for; ActivateFrame shows it once the
    // views are ready.
    const BOOL ok = CreateEx(0, QStringLiteral("AfxFrameOrView"), m_strTitle, dwDefaultStyle & ~WS_VISIBLE, 0, 0,
                             800, 600, pParentWnd, 0, pContext);
    // A frame whose creation failed has been destroyed, and a frame that
    // deletes itself after its window is gone no longer exists: touch nothing.
    if (!ok)
        return FALSE;
    m_pCreatingContext = nullptr;
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Runs inside CreateEx, with m_menu already set by LoadFrame. Returning -1 from here makes the
    // creation fail.
    BuildMenuBar();
    auto* context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
    if (!OnCreateClient(lpCreateStruct, context))
        return -1;
    // Control bars are updated while the program idles.
    m_pIdleTimer = new QTimer(GetWidget());
    // Four updates a second.
    m_pIdleTimer->setInterval(250);
    const HWND h = GetSafeHwnd();
    // Each tick looks the frame up again by its handle instead of keeping a pointer to it.
    QObject::connect(m_pIdleTimer, &QTimer::timeout, m_pIdleTimer, [h] {
        if (auto* f = DYNAMIC_DOWNCAST(CFrameWnd, CWnd::FromHandle(h)))
            f->OnIdleUpdateCmdUI();
    });
    m_pIdleTimer->start();
    // The menu bar and the client exist by now, so this first layout can place both.
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // Having no view class is no error: the frame then simply has an empty pane. Only a view that
    // was asked for and could not be made stops the creation.
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    if (!pContext || !pContext->m_pNewViewClass)
        return nullptr;
    auto* view = dynamic_cast<CWnd*>(pContext->m_pNewViewClass->CreateObject());
    if (!view)
        return nullptr;
    // The view starts with no size, because LayoutOnce finds it by its id and fits it to the pane.
    // It is not made the active view here; InitialUpdateFrame can do that.
    if (!view->CreateEx(0, QStringLiteral("AfxFrameOrView"), QString(), WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, this, nID,
                        pContext)) {
        return nullptr;   // the view deleted itself as its window went
    }
    return view;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (pViewNew == old)
        return;
    // Stored before the notifications, so a handler that asks for the active view gets the new
    // one, and a nested call with the same view returns at once. The old view hears of the change
    // first.
    m_pViewActive = pViewNew;
    if (bNotify) {
        if (old && old->GetSafeHwnd())
            old->OnActivateView(FALSE, pViewNew, old);
        if (pViewNew && pViewNew->GetSafeHwnd())
            pViewNew->OnActivateView(TRUE, pViewNew, old);
    }
}

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

CFrameWnd* CFrameWnd::GetParentFrame() const
{
    // The search starts at the parent, so a frame never finds itself. From an MDI child it passes
    // through the client window to the MDI frame.
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* f = DYNAMIC_DOWNCAST(CFrameWnd, w))
            return f;
    return nullptr;
}

int CFrameWnd::GetMenuBarHeight() const
{
    // Qt's isHidden tells whether the bar itself was hidden, not whether it is on screen, so a
    // frame that is not shown yet still reserves room for its menu.
    if (!m_pMenuBar || m_pMenuBar->isHidden())
        return 0;
    return m_pMenuBar->sizeHint().height();
}

void CFrameWnd::BuildMenuBar()
{
    // Child frames show their menu through the MDI frame.
    if ((GetStyle() & WS_CHILD) || !GetWidget())
        return;
    // The bar is made once and refilled on later calls, as SetMenuTemplate comes here for each
    // change of menu.
    if (!m_pMenuBar) {
        m_pMenuBar = new QMenuBar(GetWidget());
        // The bar has to stay inside the frame on platforms with a global menu bar, because
        // LayoutOnce places it and sets room aside for it.
        m_pMenuBar->setNativeMenuBar(false);
    }
    m_pMenuBar->clear();
    if (m_menu)
        for (const auto& item : m_menu->items) {
            if (item.popup) {
                QMenu* sub = m_pMenuBar->addMenu(MenuText(item.text));
                AddItems(sub, item.children, this);
                ConnectUpdate(sub, this);
            } else if (!item.separator) {
                QAction* a = m_pMenuBar->addAction(MenuText(item.text));
                a->setData(item.id);
                const HWND h = GetSafeHwnd();
                const UINT id = item.id;
                QObject::connect(a, &QAction::triggered, a, [h, id] { ::PostMessage(h, WM_COMMAND, MAKEWPARAM(int(id), 0), 0); });
            }
        }
    // A missing or empty menu hides the bar, and GetMenuBarHeight then answers 0.
    m_pMenuBar->setVisible(m_menu && !m_menu->items.empty());
}

void CFrameWnd::SetMenuTemplate(std::shared_ptr<const oz::res::MenuTemplate> menu)
{
    m_menu = std::move(menu);
    BuildMenuBar();
    // The new menu may change the height of the bar or hide it. If a layout is already running,
    // this only asks it for another pass.
    RecalcLayout();
}

void CFrameWnd::UpdateMenuItems(const std::vector<UINT>& ids, std::vector<CCmdUI>& states)
{
    // Old contents are dropped, so states[i] belongs to ids[i] and starts from the defaults.
    states.assign(ids.size(), CCmdUI());
    for (size_t i = 0; i < ids.size(); ++i) {
        states[i].m_nID = ids[i];
        states[i].m_nIndex = UINT(i);
        states[i].DoUpdate(this, m_bAutoMenuEnable);
    }
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    for (CControlBar* bar : ControlBarsOf(this))
        if (bar->GetStyle() & WS_VISIBLE)
            bar->OnUpdateCmdUI(this, TRUE);
}

CWnd* CFrameWnd::GetMessageBar()
{
    return GetDescendantWindow(AFX_IDW_STATUS_BAR);
}

CWnd* CFrameWnd::GetDescendantWindow(UINT nID)
{
    // Looks at the windows Children() returns and goes no deeper. The first match wins, and null
    // means there is none.
    for (CWnd* c : Children())
        if (UINT(c->GetDlgCtrlID()) == nID)
            return c;
    return nullptr;
}

void CFrameWnd::SetMessageText(const QString& text)
{
    // Without a status bar the text is dropped. If no pane has the id ID_SEPARATOR, the text goes
    // to pane 0.
    if (auto* bar = DYNAMIC_DOWNCAST(CStatusBar, GetMessageBar())) {
        const int index = bar->CommandToIndex(ID_SEPARATOR);
        bar->SetPaneText(index < 0 ? 0 : index, text);
    }
}

void CFrameWnd::SetMessageText(UINT nID)
{
    SetMessageText(AfxLoadString(nID));
}

CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    return DYNAMIC_DOWNCAST(CControlBar, GetDescendantWindow(nID));
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    if (!pBar)
        return;
    pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    // A hidden bar takes no room in LayoutOnce, so the pane grows or shrinks with each change.
    RecalcLayout();
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (!GetSafeHwnd())
        return;
    if (m_bInRecalcLayout) {
        m_bLayoutAgain = true;   // a pane changed the frame (its menu bar) meanwhile
        return;
    }
    m_bInRecalcLayout = true;
    // The limit of four passes ends the loop even if the panes keep asking for another layout.
    for (int pass = 0; pass < 4; ++pass) {
        m_bLayoutAgain = false;
        LayoutOnce();
        // Moving the children runs their handlers, so the window is checked again before the next
        // pass.
        if (!m_bLayoutAgain || !GetSafeHwnd())
            break;
    }
    m_bInRecalcLayout = false;
}

void CFrameWnd::LayoutOnce()
{
    CRect client;
    GetClientRect(&client);
    const int menuHeight = GetMenuBarHeight();
    if (m_pMenuBar && menuHeight > 0)
        m_pMenuBar->setGeometry(0, 0, client.Width(), menuHeight);
    // Each bar cuts its strip from this rectangle and the pane gets what is left. In an 800 x 600
    // client with a 20 high menu, a 30 high tool bar and a 20 high status bar, it goes from
    // 20..600 to 50..600 to 50..580, which leaves the pane 530 high.
    CRect rest(client.left, client.top + menuHeight, client.right, client.bottom);
    for (CControlBar* bar : ControlBarsOf(this)) {
        if (!(bar->GetStyle() & WS_VISIBLE))
            continue;
        const CSize size = bar->CalcFixedLayout(TRUE, TRUE);
        // A bar without the bottom flag is placed at the top, whatever other alignment it has.
        if (bar->GetBarStyle() & CBRS_ALIGN_BOTTOM) {
            // A bar gets no more than what is left: one that wants 30 with 10 remaining becomes 10
            // high.
            const int h = std::min(int(size.cy), rest.Height());
            bar->MoveWindow(rest.left, rest.bottom - h, rest.Width(), h);
            rest.bottom -= h;
        } else {
            const int h = std::min(int(size.cy), rest.Height());
            bar->MoveWindow(rest.left, rest.top, rest.Width(), h);
            rest.top += h;
        }
    }
    m_rectPane = rest;
    if (CWnd* pane = GetDescendantWindow(AFX_IDW_PANE_FIRST))
        pane->MoveWindow(rest.left, rest.top, rest.Width(), rest.Height());
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // -1 means no particular wish: a visible frame gets SW_SHOW, a hidden one SW_SHOWNORMAL.
    if (nCmdShow == -1)
        nCmdShow = IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL;
    ShowWindow(nCmdShow);
    if (!(GetStyle() & WS_CHILD))
        BringWindowToTop();
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    // The view is chosen in three steps: the active one, then the one in the pane, then the
    // document's first view that lies directly in this frame.
    CView* view = m_pViewActive;
    if (!view)
        if (auto* v = DYNAMIC_DOWNCAST(CView, GetDescendantWindow(AFX_IDW_PANE_FIRST)))
            view = v;
    if (!view && pDoc)
        for (CView* v : pDoc->Views())
            if (v->GetParentFrame() == this) {
                view = v;
                break;
            }
    // No notification yet: the view is told once at the end, after its initial update and with the
    // frame shown.
    if (view && bMakeVisible && !m_pViewActive)
        SetActiveView(view, FALSE);
    // Every view of the document in this frame gets its initial update.
    if (pDoc) {
        // A copy of the list, so the loop is not upset when OnInitialUpdate adds a view to the
        // document or takes one away.
        const std::vector<CView*> views = pDoc->Views();
        for (CView* v : views)
            if (v->GetParentFrame() == this || (v->GetParentFrame() && v->GetParentFrame()->GetParentFrame() == this))
                v->OnInitialUpdate();
    }
    if (bMakeVisible) {
        ActivateFrame(-1);
        if (view)
            view->OnActivateView(TRUE, view, view);
    }
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // The document's title is added only when the frame's style asks for it and the caller agrees,
    // as in "Title - Document". Otherwise the plain title is set.
    if (!(GetStyle() & FWS_ADDTOTITLE) || !bAddToTitle) {
        SetWindowText(m_strTitle);
        return;
    }
    CDocument* doc = GetActiveDocument();
    SetWindowText(doc ? m_strTitle + QStringLiteral(" - ") + doc->GetTitle() : m_strTitle);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The first target that handles the command ends the search: active view, then this frame,
    // then the application.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // A child frame leaves the application out. CMDIFrameWnd asks its active child first, so the
    // application would otherwise be tried before the MDI frame.
    if (!(GetStyle() & WS_CHILD))
        if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    return FALSE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    // Escape is swallowed only in help mode; at other times it takes the usual way.
    if (m_bHelpMode && pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        ExitHelpMode();
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------- context help

void CFrameWnd::OnContextHelp()
{
    if (m_bHelpMode || !GetSafeHwnd())
        return;
    m_bHelpMode = true;
    // With the capture, mouse messages reach this frame even over its children, which is how
    // WindowProc gets to see the click.
    SetCapture();
    CWnd::SetCursor(LoadStandardCursor(IDC_HELP));
}

void CFrameWnd::ExitHelpMode()
{
    if (!m_bHelpMode)
        return;
    // Cleared before the capture is released, so the WM_CAPTURECHANGED that follows is no longer
    // treated as part of help mode.
    m_bHelpMode = false;
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
}

uintptr_t CFrameWnd::HelpContextOf(CWnd* pWnd)
{
    // Climbs from the window outwards, and the nearest one with an id decides. A view without its
    // own id in a frame whose m_nIDHelp is 128 gives HID_BASE_RESOURCE + 128. The result is 0 when
    // nothing on the way has an id.
    for (CWnd* wnd = pWnd; wnd; wnd = wnd->GetParent()) {
        if (auto* dialog = DYNAMIC_DOWNCAST(CDialog, wnd); dialog && dialog->GetTemplateId() != 0)
            return HID_BASE_RESOURCE + dialog->GetTemplateId();
        if (auto* form = DYNAMIC_DOWNCAST(CFormView, wnd); form && form->GetTemplateId() != 0)
            return HID_BASE_RESOURCE + form->GetTemplateId();
        if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, wnd); frame && frame->m_nIDHelp != 0)
            return HID_BASE_RESOURCE + frame->m_nIDHelp;
    }
    return 0;
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    // Closing the main window closes the program's documents, so all of them may object. Another
    // frame asks only its own active document.
    if (app && app->m_pMainWnd == this) {
        if (!app->SaveAllModified())
            return;
        app->CloseAllDocuments(FALSE);
        // The frame deletes itself in PostNcDestroy, so no member may be used after this call.
        DestroyWindow();
        return;
    }
    if (CDocument* doc = GetActiveDocument(); doc && !doc->CanCloseFrame(this))
        return;
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    if (m_pIdleTimer) {
        m_pIdleTimer->stop();
        m_pIdleTimer = nullptr;   // a child of the widget: goes with it
    }
    // Cleared before the base class runs, so commands are no longer offered to a view that is
    // about to go.
    m_pViewActive = nullptr;
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        // The quit waits for the event loop, so the destruction under way can finish first.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    }
    // Frames own themselves and must be created with new. The MDI frame and child do not override
    // this, so it holds for them too.
    delete this;
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETMESSAGESTRING) {
        // lParam points to the caller's QString, which has to live until the message is handled; a
        // sender must not post a temporary. With no pointer, wParam is a string id.
        if (lParam)
            SetMessageText(*reinterpret_cast<const QString*>(lParam));
        else
            SetMessageText(UINT(wParam));
        return 0;
    }
    if (message == WM_IDLEUPDATECMDUI) {
        OnIdleUpdateCmdUI();
        return 0;
    }
    if (m_bHelpMode) {
        switch (message) {
        case WM_SETCURSOR:
            CWnd::SetCursor(LoadStandardCursor(IDC_HELP));
            return TRUE;
        case WM_LBUTTONDOWN: {
            // The window under the click: the deepest of ours at that point.
            const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            CWnd* target = this;
            // childAt gives the deepest Qt widget, which need not belong to a CWnd, so the loop
            // climbs to the first that does. If there is none, the frame itself is the target.
            if (QWidget* widget = GetWidget())
                for (QWidget* w = widget->childAt(point.x, point.y); w; w = w->parentWidget())
                    if (CWnd* wnd = CWnd::FromWidget(w)) {
                        target = wnd;
                        break;
                    }
            // Help mode and the capture end before help opens. The click is used up here and does
            // not reach the window under it.
            ExitHelpMode();
            if (const uintptr_t context = HelpContextOf(target))
                if (CWinApp* app = AfxGetApp())
                    app->WinHelp(context, HELP_CONTEXT);
            return 0;
        }
        case WM_RBUTTONDOWN:
            ExitHelpMode();
            return 0;
        // Swallowed, so the frame's own mouse handlers do not act while the user is picking a
        // target.
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MOUSEMOVE:
            return 0;
        // Another window took the capture. Only the flag is left to clear, and the message goes on
        // to the base class.
        case WM_CAPTURECHANGED:
            m_bHelpMode = false;
            break;
        default:
            break;
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ================================================================ MDI client

IMPLEMENT_DYNAMIC(CMDIClientWnd, CWnd)

CMDIChildWnd* CMDIClientWnd::GetActive() const
{
    return m_order.empty() ? nullptr : m_order.front();
}

void CMDIClientWnd::AddChild(CMDIChildWnd* child)
{
    // A new child goes to the back and a second call for it does nothing. It becomes the active
    // one here only if the list was empty.
    if (std::find(m_order.begin(), m_order.end(), child) == m_order.end())
        m_order.push_back(child);
}

void CMDIClientWnd::RemoveChild(CMDIChildWnd* child)
{
    auto it = std::find(m_order.begin(), m_order.end(), child);
    if (it == m_order.end())
        return;
    const bool wasActive = it == m_order.begin();
    m_order.erase(it);
    if (wasActive && !m_order.empty()) {
        CMDIChildWnd* next = m_order.front();
        // Lifted out so that Activate sees a change; left in front it would equal the old child
        // and get no WM_MDIACTIVATE. With [A, B, C], removing A leaves [B, C], B is lifted out,
        // and Activate puts it back before C.
        m_order.erase(m_order.begin());
        Activate(next);
    } else if (wasActive && m_pFrame) {
        // The last child is gone, so the frame returns to its default menu and title.
        m_pFrame->OnActiveChildChanged();
    }
    if (m_order.empty())
        UpdateCovered();
}

// Moves the child to the front of m_order, inserting it if it was not listed. The order of steps
// matters: size, raise, update the covered state, show, and then tell the children and the frame.
void CMDIClientWnd::Activate(CMDIChildWnd* child)
{
    if (!child)
        return;
    CMDIChildWnd* old = GetActive();
    auto it = std::find(m_order.begin(), m_order.end(), child);
    if (it != m_order.end())
        m_order.erase(it);
    m_order.insert(m_order.begin(), child);
    if (child->GetSafeHwnd()) {
        // A child that is about to show gets its full size first.
        if (m_bMaximized)
            LayoutChildren();
        child->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // Before the child shows: the children it covers give up their pictures first.
        UpdateCovered();
        if (!child->IsWindowVisible())
            child->ShowWindow(SW_SHOW);
    }
    // Activating the child already in front sends no messages but still refreshes the frame below.
    // Both children get the same pair, the outgoing handle in wParam and the incoming one in
    // lParam, so each can tell its part.
    if (old != child) {
        if (old && old->GetSafeHwnd())
            old->SendMessage(WM_MDIACTIVATE, WPARAM(old->GetSafeHwnd()), LPARAM(child->GetSafeHwnd()));
        if (child->GetSafeHwnd())
            child->SendMessage(WM_MDIACTIVATE, WPARAM(old ? old->GetSafeHwnd() : nullptr), LPARAM(child->GetSafeHwnd()));
    }
    if (m_pFrame)
        m_pFrame->OnActiveChildChanged();
}

void CMDIClientWnd::Next(BOOL bPrevious)
{
    // With fewer than two children there is nothing to switch to.
    if (m_order.size() < 2)
        return;
    if (bPrevious) {
        // From [A, B, C] going back gives [C, A, B]; going forward gives [B, C, A]. Each undoes
        // the other, so repeated steps visit every child.
        Activate(m_order.back());
    } else {
        // The next child comes forward; the one that was active goes to the back.
        CMDIChildWnd* active = m_order[0];
        Activate(m_order[1]);
        // Searched again, because Activate has reordered the list and its messages may have
        // changed it further.
        auto it = std::find(m_order.begin(), m_order.end(), active);
        if (it != m_order.end()) {
            m_order.erase(it);
            m_order.push_back(active);
        }
    }
}

void CMDIClientWnd::Maximize(CMDIChildWnd* child)
{
    // Set before Activate, which sizes and covers the children by this flag. It belongs to the
    // client, so it applies to all children together.
    m_bMaximized = TRUE;
    if (child)
        Activate(child);
    LayoutChildren();
}

void CMDIClientWnd::Restore(CMDIChildWnd*)
{
    m_bMaximized = FALSE;
    LayoutChildren();
    // With the flag off, this marks every child and the client as uncovered.
    UpdateCovered();
}

// A caller may name the child that is about to come forward: CMDIChildWnd::ActivateFrame does so
// before that child is first in m_order. With [A, B] maximised and B named, A counts as covered.
void CMDIClientWnd::UpdateCovered(CMDIChildWnd* top)
{
    // Maximised, the active child covers every other whole.
    if (!top)
        top = GetActive();
    for (CMDIChildWnd* c : m_order)
        if (c->GetSafeHwnd())
            oz::ui_detail::WndPrivate::SetCovered(c, m_bMaximized && top && c != top);
    // And the client itself, which shows nothing of its own under it.
    oz::ui_detail::WndPrivate::SetUnderChildren(this, m_bMaximized && top);
}

void CMDIClientWnd::LayoutChildren()
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    if (!m_bMaximized)
        return;
    // Every child is resized, not just the active one, so a switch finds the next one already at
    // full size.
    for (CMDIChildWnd* c : m_order)
        if (c->GetSafeHwnd())
            c->MoveWindow(0, 0, rc.Width(), rc.Height());
}

void CMDIClientWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    LayoutChildren();
}

LRESULT CMDIClientWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Gives null for a handle that is not an MDI child. Activate ignores null, while Maximize then
    // only sets the flag and lays out.
    auto childOf = [](WPARAM w) { return DYNAMIC_DOWNCAST(CMDIChildWnd, CWnd::FromHandle(reinterpret_cast<HWND>(w))); };
    switch (message) {
    case WM_MDIACTIVATE: Activate(childOf(wParam)); return 0;
    // The step starts from the active child and wParam is not read; a non-zero lParam goes
    // backwards.
    case WM_MDINEXT: Next(lParam != 0); return 0;
    case WM_MDIMAXIMIZE: Maximize(childOf(wParam)); return 0;
    case WM_MDIRESTORE: Restore(childOf(wParam)); return 0;
    case WM_MDIDESTROY:
        // The child takes itself out of m_order in its OnDestroy.
        if (CMDIChildWnd* c = childOf(wParam))
            c->DestroyWindow();
        return 0;
    case WM_MDIGETACTIVE:
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = m_bMaximized;
        return LRESULT(GetActive() ? GetActive()->GetSafeHwnd() : nullptr);
    case WM_MDISETMENU:
        // wParam is the address of a shared_ptr, not a menu handle, so the sender must keep that
        // pointer alive until the call returns.
        if (m_pFrame && wParam)
            m_pFrame->SetMenuTemplate(*reinterpret_cast<const std::shared_ptr<const oz::res::MenuTemplate>*>(wParam));
        return 0;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ================================================================ CMDIFrameWnd

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

CMDIFrameWnd::CMDIFrameWnd() = default;

CMDIFrameWnd::~CMDIFrameWnd() = default;

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*)
{
    // m_menu changes with the active child, so the frame's own menu is kept here to return to.
    m_hMenuDefault = m_menu;
    m_pMDIClient = std::make_unique<CMDIClientWnd>();
    m_pMDIClient->m_pFrame = this;
    // The client takes the pane's id, so LayoutOnce gives it the room between the bars as it would
    // a view.
    if (!m_pMDIClient->CreateEx(WS_EX_CLIENTEDGE, QStringLiteral("MDICLIENT"), QString(),
                                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, this, AFX_IDW_PANE_FIRST)) {
        m_pMDIClient.reset();
        return FALSE;
    }
    m_pMDIClient->SetBackgroundColor(GetSysColor(COLOR_APPWORKSPACE));
    m_hWndMDIClient = m_pMDIClient->GetSafeHwnd();
    return TRUE;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    // Without a client the answer is null and *pbMaximized is left unwritten.
    if (!m_pMDIClient)
        return nullptr;
    if (pbMaximized)
        *pbMaximized = m_pMDIClient->IsMaximized();
    return m_pMDIClient->GetActive();
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    // This and the next four methods send the client a message, so these requests meet in
    // CMDIClientWnd::WindowProc.
    if (m_pMDIClient && pWndActivate)
        m_pMDIClient->SendMessage(WM_MDIACTIVATE, WPARAM(pWndActivate->GetSafeHwnd()), 0);
}

void CMDIFrameWnd::MDINext()
{
    if (m_pMDIClient)
        m_pMDIClient->SendMessage(WM_MDINEXT, 0, 0);
}

void CMDIFrameWnd::MDIPrev()
{
    if (m_pMDIClient)
        m_pMDIClient->SendMessage(WM_MDINEXT, 0, 1);
}

void CMDIFrameWnd::MDIMaximize(CWnd* pWnd)
{
    if (m_pMDIClient && pWnd)
        m_pMDIClient->SendMessage(WM_MDIMAXIMIZE, WPARAM(pWnd->GetSafeHwnd()), 0);
}

void CMDIFrameWnd::MDIRestore(CWnd* pWnd)
{
    if (m_pMDIClient && pWnd)
        m_pMDIClient->SendMessage(WM_MDIRESTORE, WPARAM(pWnd->GetSafeHwnd()), 0);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    // Never null: without a child the frame counts as its own active frame.
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

void CMDIFrameWnd::OnActiveChildChanged()
{
    CMDIChildWnd* child = MDIGetActive();
    // A child without a menu of its own gets the frame's default. The comparison is by pointer, so
    // children that share a template's menu do not cause a rebuild when they change places.
    auto menu = child && child->m_hMenuShared ? child->m_hMenuShared : m_hMenuDefault;
    if (menu != m_menu)
        SetMenuTemplate(menu);
    OnUpdateFrameTitle(TRUE);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The child asks its view and itself but not the application, which comes last through the
    // base class.
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    // The active child's accelerators come first.
    if (CMDIChildWnd* child = MDIGetActive(); child && child->m_hAccelShared && pMsg->message >= WM_KEYFIRST &&
                                              pMsg->message <= WM_KEYLAST)
        if (TranslateAccelerator(this, *child->m_hAccelShared, pMsg))
            return TRUE;
    return CFrameWnd::PreTranslateMessage(pMsg);
}

void CMDIFrameWnd::RecalcLayout(BOOL bNotify)
{
    // The base class has to place the client first, since the children are sized from its new
    // rectangle.
    CFrameWnd::RecalcLayout(bNotify);
    // Maximised children follow the client at once (also while the frame is hidden).
    if (m_pMDIClient && m_pMDIClient->GetSafeHwnd())
        m_pMDIClient->LayoutChildren();
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CFrameWnd::OnUpdateFrameTitle(bAddToTitle);
}

void CMDIFrameWnd::OnClose()
{
    CFrameWnd::OnClose();
}

LRESULT CMDIFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

// ================================================================ CMDIChildWnd

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd() = default;

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    // The parent, or the main window when none is given, has to be an MDI frame with its client
    // already made; otherwise loading fails before a window exists.
    m_pMDIFrame = DYNAMIC_DOWNCAST(CMDIFrameWnd, pParentWnd ? pParentWnd : AfxGetMainWnd());
    if (!m_pMDIFrame || !m_pMDIFrame->GetMDIClient())
        return FALSE;
    if (pContext && pContext->m_pNewDocTemplate) {
        // All children of one document template point to the same menu and accelerators.
        m_hMenuShared = pContext->m_pNewDocTemplate->m_hMenuShared;
        m_hAccelShared = pContext->m_pNewDocTemplate->m_hAccelTable;
    }
    m_strTitle = AfxGetApp() ? AfxGetApp()->m_pszAppName : QString();
    CMDIClientWnd* client = m_pMDIFrame->GetMDIClient();
    CRect rc;
    client->GetClientRect(&rc);
    m_pCreatingContext = pContext;
    // The real parent is the client window, not the frame. The child starts hidden and as large as
    // the client, and pop-up style gives way to child style.
    const BOOL ok = CreateEx(0, QStringLiteral("AfxMDIChild"), QString(),
                             (dwDefaultStyle & ~(WS_VISIBLE | WS_POPUP)) | WS_CHILD, 0, 0, rc.Width(), rc.Height(),
                             client, 0, pContext);
    m_pCreatingContext = nullptr;
    if (!ok)
        return FALSE;
    // Listed only once the window exists, so a child whose creation failed never shows up in
    // m_order.
    client->AddChild(this);
    return TRUE;
}

void CMDIChildWnd::MDIActivate()
{
    if (m_pMDIFrame)
        m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize()
{
    if (m_pMDIFrame)
        m_pMDIFrame->MDIMaximize(this);
}

void CMDIChildWnd::MDIRestore()
{
    if (m_pMDIFrame)
        m_pMDIFrame->MDIRestore(this);
}

void CMDIChildWnd::MDIDestroy()
{
    if (m_pMDIFrame && m_pMDIFrame->GetMDIClient())
        m_pMDIFrame->GetMDIClient()->SendMessage(WM_MDIDESTROY, WPARAM(GetSafeHwnd()), 0);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    // The children this one will cover give up their pictures before it shows and makes its own.
    if (CMDIClientWnd* client = m_pMDIFrame ? m_pMDIFrame->GetMDIClient() : nullptr)
        client->UpdateCovered(this);
    // Activation never leaves the child hidden: both -1 and SW_HIDE become SW_SHOW.
    if (!IsWindowVisible())
        ShowWindow(nCmdShow == -1 || nCmdShow == SW_HIDE ? SW_SHOW : nCmdShow);
    MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CDocument* doc = GetActiveDocument();
    SetWindowText(doc ? doc->GetTitle() : QString());
    if (m_pMDIFrame && bAddToTitle && m_pMDIFrame->MDIGetActive() == this) {
        const QString base = AfxGetApp() ? AfxGetApp()->m_pszAppName : QString();
        (void)base;
    }
}

void CMDIChildWnd::OnClose()
{
    CFrameWnd::OnClose();
}

void CMDIChildWnd::OnDestroy()
{
    // Leaves the list first, so the next child comes forward and the frame's menu and title stop
    // following this one before it is torn down.
    if (m_pMDIFrame && m_pMDIFrame->GetMDIClient())
        m_pMDIFrame->GetMDIClient()->RemoveChild(this);
    CFrameWnd::OnDestroy();
}

void CMDIChildWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    // The child comes to the front before the click itself is handled.
    MDIActivate();
    CFrameWnd::OnLButtonDown(nFlags, point);
}
