#pragma once
// CWnd: a window. Every window is a QWidget joined to a CMsgWnd: it has a
// handle (FromHandle finds the window again), a parent and ordered children
// with control ids, styles, text and font, and it receives the platform's
// window messages. Qt input arrives as WM_LBUTTONDOWN ... (MK_ flags, client
// coordinates), WM_MOUSEWHEEL (±120, screen coordinates), WM_KEYDOWN/WM_CHAR
// (VK_ codes), focus, size, close and the destroy sequence; each input
// message first walks PreTranslateMessage from the window up to its top-level
// window. Messages are handled by the window's message table (Messages.h),
// then by the virtual On... handlers below, then by DefWindowProc.
//
// Painting: each window keeps a retained image of its client area (the
// backing store), which the widget's paint event copies to the screen.
// Invalidate marks an area (with or without erasing); the window gets
// WM_PAINT when the event loop is idle, or at once from UpdateWindow or
// RedrawWindow(RDW_UPDATENOW). CPaintDC (inside WM_PAINT; its constructor
// sends WM_ERASEBKGND first when the area is to be erased) and CClientDC
// (at any time) draw into the backing store (WindowDC.h).
//
// Windows live on the user-interface thread; other threads post to them.
#include "platform/ui/CmdTarget.h"

#include <QString>

#include <memory>
#include <vector>

class CFont;
class CDC;
class QEventLoop;
class QImage;
class QWidget;

struct HCURSOR__;
using HCURSOR = HCURSOR__*;

namespace oz::ui_detail { class CWndBinding; struct WndPrivate; }

class CWnd : public CCmdTarget, public CMsgWnd
{
    DECLARE_DYNCREATE(CWnd)

public:
    CWnd();
    ~CWnd() override;

    // ------------------------------------------------------------ creating
    // Creates the window: WS_CHILD windows inside pParentWnd (rect in its
    // client coordinates, nID their control id), others top-level (owned by
    // pParentWnd when given; rect in screen coordinates). Sends WM_NCCREATE,
    // WM_CREATE (OnCreate answering -1 fails the creation), WM_SIZE and
    // WM_MOVE; shows the window when the style has WS_VISIBLE. The class name
    // is what FindWindow and the window registry look for.
    virtual BOOL Create(const QString& className, const QString& windowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, void* lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, const QString& className, const QString& windowName, DWORD dwStyle,
                  const RECT& rect, CWnd* pParentWnd, UINT nID, void* lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, const QString& className, const QString& windowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, CWnd* pParentWnd, UINT nID, void* lpParam = nullptr);
    // The destroy sequence: WM_DESTROY to the window and then to its children
    // (parents first), WM_NCDESTROY to the children and then to the window,
    // then PostNcDestroy (where windows that delete themselves do so).
    virtual BOOL DestroyWindow();

    // The window's handle; null before Create and after DestroyWindow.
    HWND GetSafeHwnd() const;
    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    // The window of a handle (null when the handle names no window of ours).
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd) { return FromHandle(hwnd); }
    // The window a widget belongs to (null when none).
    static CWnd* FromWidget(const QWidget* widget);
    // The widget of the window (null before Create).
    QWidget* GetWidget() const { return m_pWidget; }
    // Joins an existing widget (a native control made by a template, say) to
    // this window object instead of making one: the widget keeps its place,
    // geometry and parent; Qt keeps handling what DefWindowProc gets.
    BOOL SubclassWidget(QWidget* widget, CWnd* pParentWnd, UINT nID, DWORD dwStyle, DWORD dwExStyle = 0);

    // ------------------------------------------------------------ messages
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Before an input message is dispatched, each window from the target up
    // to its top-level window may take it; TRUE: handled, not dispatched.
    // The default translates the window's accelerators (SetAccelerators).
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Runs PreTranslateMessage from the message's window up to pWndStop.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
    // Calls the default procedure with the message being handled.
    LRESULT Default();
    // The message being handled (null outside a handler).
    static const MSG* GetCurrentMessage();

    // ------------------------------------------------------------ commands
    // WM_COMMAND: a control's notification goes first to the control itself
    // (reflection), then through OnCmdMsg; a command from a menu or an
    // accelerator is ignored while its update handler disables it.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A child's notification offered back to the child (reflection); TRUE
    // when the child handled it and the parent should not.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Runs the update handlers (through pTarget) of every child control whose
    // id is a command, enabling, disabling and checking them.
    void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
    // The window's accelerator table, translated by PreTranslateMessage.
    void SetAccelerators(std::shared_ptr<const class CAcceleratorTable> table) { m_accelerators = std::move(table); }

    // ------------------------------------------------------------ family
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    CWnd* GetTopLevelParent() const;
    // The children in z-order (first = top; creation order unless changed).
    const std::vector<CWnd*>& Children() const { return m_children; }
    CWnd* GetWindow(UINT nCmd) const;
    CWnd* GetNextWindow(UINT nFlag = GW_HWNDNEXT) const { return GetWindow(nFlag); }
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const { return int(m_nID); }
    int SetDlgCtrlID(int nID);
    BOOL IsChild(const CWnd* pWnd) const;
    CWnd* SetParent(CWnd* pWndNewParent);
    // Sends the message to every descendant (bDeep) or to the children only.
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);
    // The top-level windows of this process with that class name (and
    // title when given), newest first; null when none.
    static CWnd* FindWindow(const QString& className, const QString& windowName = QString());
    static std::vector<CWnd*> TopLevelWindows();
    // For the window registry's answering thread (any thread): the newest
    // top-level window of a class name (null when none), and whether a handle
    // is one of our top-level windows.
    static HWND FindPublishedWindow(const QString& className);
    static bool IsPublishedWindow(HWND hwnd);

    // ------------------------------------------------------------ styles and text
    DWORD GetStyle() const { return m_dwStyle; }
    DWORD GetExStyle() const { return m_dwExStyle; }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    QString GetClassName() const { return m_className; }
    // Through WM_SETTEXT / WM_GETTEXT, so controls may keep their own text.
    void SetWindowText(const QString& text);
    QString GetWindowText() const;
    int GetWindowTextLength() const;
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;

    // ------------------------------------------------------------ place and size
    void GetClientRect(RECT* rect) const;
    // In screen coordinates.
    void GetWindowRect(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    // Maps points from this window's client coordinates to pWndTo's (null: the screen).
    void MapWindowPoints(CWnd* pWndTo, POINT* points, int count) const;
    void MapWindowPoints(CWnd* pWndTo, RECT* rect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL bRepaint = TRUE);
    // pWndInsertAfter: a sibling, or &wndTop, &wndBottom, &wndTopMost, &wndNoTopMost.
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void BringWindowToTop();
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // ------------------------------------------------------------ visibility and state
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);   // answers whether it was disabled
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    // Top-level windows only: 0 transparent ... 255 opaque.
    void SetOpacity(int alpha);
    // Brings a top-level window to the front and activates it.
    BOOL SetForegroundWindow();

    // ------------------------------------------------------------ focus, capture, cursor
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static BOOL ReleaseCapture();
    // Installs the cursor shown over the window from now on (the platform's
    // SetCursor, called from OnSetCursor). Returns the previous cursor.
    static HCURSOR SetCursor(HCURSOR cursor);
    static HCURSOR GetCursor();
    static void GetCursorPos(POINT* point);

    // ------------------------------------------------------------ painting
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL bErase = TRUE);   // null: the whole client area
    void InvalidateRect(const RECT& rect, BOOL bErase = TRUE) { InvalidateRect(&rect, bErase); }
    void ValidateRect(const RECT* rect);
    // Paints at once when part of the window is invalid.
    void UpdateWindow();
    BOOL RedrawWindow(const RECT* rect = nullptr, void* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL GetUpdateRect(RECT* rect, BOOL bErase = FALSE);
    // BeginPaint hands out the paint context of the invalid area (sending
    // WM_ERASEBKGND first when it is to be erased) and validates it.
    CDC* BeginPaint(PAINTSTRUCT* ps);
    void EndPaint(PAINTSTRUCT* ps);
    // Keeps changes off the screen while FALSE (WM_SETREDRAW).
    void SetRedraw(BOOL bRedraw = TRUE);
    // The retained client-area image.
    QImage& BackingStore();
    // The background colour DefWindowProc erases with (the class brush).
    void SetBackgroundColor(COLORREF colour) { m_background = colour; }
    COLORREF GetBackgroundColor() const { return m_background; }

    // ------------------------------------------------------------ timers (on the clock service)
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // ------------------------------------------------------------ modal loop
    // Runs a nested event loop until EndModalLoop: posted messages, sent
    // messages from other threads, timers and painting all keep flowing.
    virtual int RunModalLoop(DWORD dwFlags = 0);
    virtual void EndModalLoop(int nResult);
    BOOL ContinueModal() const { return m_pModalLoop != nullptr && !m_bModalEnding; }
    BOOL IsInModalLoop() const { return m_pModalLoop != nullptr; }

    // ------------------------------------------------------------ message boxes
    // Through the message-box service; an empty caption takes the program's.
    int MessageBox(const QString& text, const QString& caption = QString(), UINT type = 0);

protected:
    // ------------------------------------------------------------ hooks
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Makes the widget of a new window (our painting widget by default).
    virtual QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs);
    virtual void PostNcDestroy() {}
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ------------------------------------------------------------ handlers (default: Default())
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* pDC);
    virtual void OnSize(UINT nType, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnClose();
    virtual void OnShowWindow(BOOL bShow, UINT nStatus);
    virtual void OnEnable(BOOL bEnable);
    virtual void OnSetFocus(CWnd* pOldWnd);
    virtual void OnKillFocus(CWnd* pNewWnd);
    virtual void OnCaptureChanged(CWnd* pWnd);
    virtual BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void OnRButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnMButtonDown(UINT nFlags, CPoint point);
    virtual void OnMButtonUp(UINT nFlags, CPoint point);
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnSysKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual UINT OnGetDlgCode();
    virtual void OnContextMenu(CWnd* pWnd, CPoint pos);
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    friend class oz::ui_detail::CWndBinding;
    friend struct oz::ui_detail::WndPrivate;
    friend class CPaintDC;
    friend class CClientDC;
    friend class CWindowDC;

    explicit CWnd(int sentinel);   // the wndTop ... placeholders
    BOOL CreateWindowCore(CREATESTRUCT& cs, CWnd* pParentWnd, QWidget* existing);
    void DetachFromParent();
    void AttachToParent(CWnd* parent);

    QWidget* m_pWidget = nullptr;
    oz::ui_detail::CWndBinding* m_pBinding = nullptr;
    bool m_bNativeWidget = false;     // a Qt control: Qt handles what DefWindowProc gets
    CWnd* m_pParentWnd = nullptr;
    CWnd* m_pOwner = nullptr;
    std::vector<CWnd*> m_children;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    UINT m_nID = 0;
    QString m_className;
    QString m_strText;
    CFont* m_pFont = nullptr;
    COLORREF m_background;
    std::shared_ptr<const CAcceleratorTable> m_accelerators;

    // painting
    std::unique_ptr<oz::ui_detail::WndPrivate> m_p;

    // modal loop
    QEventLoop* m_pModalLoop = nullptr;
    int m_nModalResult = -1;
    bool m_bModalEnding = false;
};

// Mouse-leave tracking: with TME_LEAVE the window gets WM_MOUSELEAVE once the
// mouse leaves it (then the tracking ends, as on the platform); TME_CANCEL
// with TME_LEAVE ends it without a message.
constexpr DWORD TME_LEAVE = 0x00000002, TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT
{
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = 0;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* event);
