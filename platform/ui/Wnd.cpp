#include "platform/ui/Wnd.h"

#include "platform/ui/DialogDefs.h"

#include "platform/gdi/Region.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/WindowDC.h"
#include "platform/ui/WndPrivate.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <mutex>
#include <unordered_map>

using namespace oz::ui_detail;

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

std::unordered_map<HWND, CWnd*>& handleMap()
{
    static auto* map = new std::unordered_map<HWND, CWnd*>;
    return *map;
}

std::vector<CWnd*>& topLevels()   // creation order
{
    static auto* list = new std::vector<CWnd*>;
    return *list;
}

// The top-level windows by class name, for other threads.
struct TopTable
{
    std::mutex mutex;
    std::vector<std::pair<HWND, QString>> windows;
};

TopTable& topTable()
{
    static auto* t = new TopTable;
    return *t;
}

UINT BringToFrontMessage()
{
    static const UINT msg = RegisterWindowMessage(QStringLiteral("Oz.WindowRegistry.BringToFront"));
    return msg;
}

CWnd* g_focus = nullptr;
CWnd* g_capture = nullptr;
HCURSOR g_cursor = nullptr;
QPointer<QWidget> g_cursorWidget;   // the widget the mouse is over (or captured by)
const MSG* g_currentMsg = nullptr;

const char kWndProperty[] = "ozWnd";

} // namespace

const CWnd CWnd::wndTop(0);
const CWnd CWnd::wndBottom(1);
const CWnd CWnd::wndTopMost(2);
const CWnd CWnd::wndNoTopMost(3);

CWnd::CWnd() : CMsgWnd(NoHandle{}), m_background(GetSysColor(COLOR_BTNFACE)), m_p(std::make_unique<WndPrivate>()) {}

CWnd::CWnd(int) : CMsgWnd(NoHandle{}), m_background(0) {}

CWnd::~CWnd()
{
    if (m_pWidget)
        DestroyWindow();
}

HWND CWnd::GetSafeHwnd() const
{
    return m_hWnd;
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    auto it = handleMap().find(hwnd);
    return it == handleMap().end() ? nullptr : it->second;
}

CWnd* CWnd::FromWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QVariant v = widget->property(kWndProperty);
    if (!v.isValid())
        return nullptr;
    return FromHandle(reinterpret_cast<HWND>(v.value<quintptr>()));
}

// ---------------------------------------------------------------- creating

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

QWidget* CWnd::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    Qt::WindowFlags flags;
    if (!(cs.style & WS_CHILD)) {
        flags = (cs.dwExStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
        if ((cs.style & WS_POPUP) && !(cs.style & WS_CAPTION))
            flags |= Qt::FramelessWindowHint;
        if (cs.dwExStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
    }
    auto* w = new CWndWidget(parent, flags);
    w->wnd = this;
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    w->setMouseTracking(true);
    w->setFocusPolicy(Qt::NoFocus);   // focus moves by SetFocus, as on the platform
    return w;
}

BOOL CWnd::Create(const QString& className, const QString& windowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void* lpParam)
{
    return CreateEx(0, className, windowName, dwStyle, rect, pParentWnd, nID, lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, const QString& className, const QString& windowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, void* lpParam)
{
    return CreateEx(dwExStyle, className, windowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd, nID, lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, const QString& className, const QString& windowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, CWnd* pParentWnd, UINT nID, void* lpParam)
{
    if (m_pWidget)
        return FALSE;   // already a window
    if ((dwStyle & WS_CHILD) && (!pParentWnd || !pParentWnd->m_pWidget))
        return FALSE;
    QString cls = className, name = windowName;
    CREATESTRUCT cs;
    cs.lpCreateParams = lpParam;
    cs.hMenu = nID;
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.style = LONG(dwStyle);
    cs.lpszName = &name;
    cs.lpszClass = &cls;
    cs.dwExStyle = dwExStyle;
    if (!PreCreateWindow(cs))
        return FALSE;
    return CreateWindowCore(cs, pParentWnd, nullptr);
}

BOOL CWnd::SubclassWidget(QWidget* widget, CWnd* pParentWnd, UINT nID, DWORD dwStyle, DWORD dwExStyle)
{
    if (m_pWidget || !widget || FromWidget(widget))
        return FALSE;
    QString cls = QString::fromLatin1(widget->metaObject()->className());
    QString name = widget->windowTitle();
    CREATESTRUCT cs;
    cs.hMenu = nID;
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.x = widget->x();
    cs.y = widget->y();
    cs.cx = widget->width();
    cs.cy = widget->height();
    cs.style = LONG(dwStyle);
    cs.lpszName = &name;
    cs.lpszClass = &cls;
    cs.dwExStyle = dwExStyle;
    return CreateWindowCore(cs, pParentWnd, widget);
}

BOOL CWnd::CreateWindowCore(CREATESTRUCT& cs, CWnd* pParentWnd, QWidget* existing)
{
    const DWORD style = DWORD(cs.style);
    m_dwStyle = style & ~WS_VISIBLE;
    m_dwExStyle = cs.dwExStyle;
    m_nID = (style & WS_CHILD) ? UINT(cs.hMenu) : 0;
    m_className = cs.lpszClass ? *cs.lpszClass : QString();
    m_strText = cs.lpszName ? *cs.lpszName : QString();
    if (!m_p)
        m_p = std::make_unique<WndPrivate>();
    *m_p = WndPrivate();

    CreateHandle();
    m_hWnd = CMsgWnd::GetSafeHwnd();
    handleMap()[m_hWnd] = this;

    QWidget* parentWidget = pParentWnd ? pParentWnd->m_pWidget : nullptr;
    m_bNativeWidget = existing != nullptr;
    m_pWidget = existing ? existing : CreateWidget(parentWidget, cs);
    m_pWidget->setProperty(kWndProperty, QVariant::fromValue(quintptr(m_hWnd)));
    m_pBinding = new CWndBinding(this);
    m_pWidget->installEventFilter(m_pBinding);
    // A widget deleted by Qt (with a widget parent of its own, say) takes its window with it.
    CWndBinding* binding = m_pBinding;
    QObject::connect(m_pWidget, &QObject::destroyed, binding, [binding] { binding->WidgetDestroyed(); });
    if (style & WS_CHILD) {
        m_pParentWnd = pParentWnd;
        pParentWnd->m_children.push_back(this);   // new children go to the bottom of the z-order
        if (!existing) {
            m_pWidget->lower();
            // Group boxes are drawn under the controls they frame, wherever
            // those come in the template.
            for (CWnd* sibling : pParentWnd->m_children)
                if (sibling != this && sibling->m_pWidget && sibling->m_className.compare(QLatin1String("Button"), Qt::CaseInsensitive) == 0 &&
                    (sibling->m_dwStyle & 0xF) == BS_GROUPBOX)
                    sibling->m_pWidget->lower();
        }
    } else {
        m_pOwner = pParentWnd;
        topLevels().push_back(this);
        {
            std::lock_guard lock(topTable().mutex);
            topTable().windows.emplace_back(m_hWnd, m_className);
        }
        if (!m_strText.isEmpty())
            m_pWidget->setWindowTitle(m_strText);
    }
    if (!existing) {
        m_pWidget->setGeometry(cs.x, cs.y, std::max(cs.cx, 0), std::max(cs.cy, 0));
        // Hidden until shown, even when the parent shows (Qt would show a
        // child made before its parent was shown).
        m_pWidget->hide();
    }
    if (style & WS_DISABLED)
        m_pWidget->setEnabled(false);
    WndPrivate::ResizeBacking(this, m_pWidget->width(), m_pWidget->height());

    const HWND self = m_hWnd;
    if (!::SendMessage(self, WM_NCCREATE, 0, LPARAM(&cs)) && !existing) {
        if (IsWindow(self))
            DestroyWindow();
        return FALSE;
    }
    if (::SendMessage(self, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        if (IsWindow(self))
            DestroyWindow();
        return FALSE;
    }
    if (!IsWindow(self))
        return FALSE;
    ::SendMessage(self, WM_SIZE, SIZE_RESTORED, MAKELPARAM(m_pWidget->width(), m_pWidget->height()));
    ::SendMessage(self, WM_MOVE, 0, MAKELPARAM(m_pWidget->x(), m_pWidget->y()));
    if (IsWindow(self) && (style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    return IsWindow(self);
}

// ---------------------------------------------------------------- destroying

namespace {

void SendDestroy(CWnd* wnd)
{
    const HWND h = wnd->m_hWnd;
    ::SendMessage(h, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    if (CWnd* still = CWnd::FromHandle(h))
        for (CWnd* c : still->Children())
            children.push_back(c->m_hWnd);
    for (HWND c : children)
        if (CWnd* child = CWnd::FromHandle(c))
            SendDestroy(child);
}

void SendNcDestroy(CWnd* wnd)
{
    const HWND h = wnd->m_hWnd;
    std::vector<HWND> children;
    for (CWnd* c : wnd->Children())
        children.push_back(c->m_hWnd);
    for (HWND c : children)
        if (CWnd* child = CWnd::FromHandle(c))
            SendNcDestroy(child);
    if (CWnd::FromHandle(h) != nullptr)
        ::SendMessage(h, WM_NCDESTROY, 0, 0);
}

} // namespace

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    if (g_capture && (g_capture == this || IsChild(g_capture)))
        ReleaseCapture();
    // A window that holds the activation hands it to the window it belongs
    // to, as on the platform; otherwise the owner stays inactive and its
    // next click only activates it again, taking the focus from whatever
    // that click opened (a drop-down closes at once).
    QPointer<QWidget> heir;
    if (m_pWidget && m_pWidget->isWindow() && m_pWidget->isActiveWindow() && m_pWidget->parentWidget())
        heir = m_pWidget->parentWidget()->window();
    if (m_pWidget)
        m_pWidget->hide();
    if (heir && heir->isVisible() && !heir->isActiveWindow())
        heir->activateWindow();
    SendDestroy(this);
    if (m_hWnd)
        SendNcDestroy(this);
    return TRUE;
}

void CWnd::OnNcDestroy()
{
    // The window goes: the handle, its place in the family, its widget.
    if (g_focus == this)
        g_focus = nullptr;
    if (g_capture == this)
        g_capture = nullptr;
    oz::ClockService().ForgetWindow(*this);
    if (m_p) {
        if (m_p->modalDestroyed) {
            *m_p->modalDestroyed = true;
            m_p->modalDestroyed = nullptr;
        }
        if (m_pModalLoop)
            m_pModalLoop->exit(-1);
        m_pModalLoop = nullptr;
    }
    DetachFromParent();
    auto& tops = topLevels();
    tops.erase(std::remove(tops.begin(), tops.end(), this), tops.end());
    {
        std::lock_guard lock(topTable().mutex);
        auto& t = topTable().windows;
        t.erase(std::remove_if(t.begin(), t.end(), [this](const auto& e) { return e.first == m_hWnd; }), t.end());
    }
    handleMap().erase(m_hWnd);
    if (m_pBinding) {
        m_pBinding->Detach();
        m_pBinding->deleteLater();
        m_pBinding = nullptr;
    }
    if (QWidget* w = m_pWidget) {
        m_pWidget = nullptr;
        w->removeEventFilter(m_pBinding);
        w->setProperty(kWndProperty, QVariant());
        if (auto* own = dynamic_cast<CWndWidget*>(w))
            own->wnd = nullptr;
        if (!m_bNativeWidget) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
    }
    if (m_p) {
        m_p->backing = QImage();
        m_p->update = QRegion();
        m_p->beginPaintDC.reset();
    }
    CMsgWnd::DestroyWindow();
    m_hWnd = nullptr;
    PostNcDestroy();   // may delete this
}

void CWnd::DetachFromParent()
{
    if (m_pParentWnd) {
        auto& siblings = m_pParentWnd->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_pParentWnd = nullptr;
    }
}

void CWnd::AttachToParent(CWnd* parent)
{
    m_pParentWnd = parent;
    parent->m_children.push_back(this);
}

// ---------------------------------------------------------------- messages

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam) ? TRUE : FALSE;
}

const MSG* CWnd::GetCurrentMessage()
{
    return g_currentMsg;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG current;
    current.hwnd = m_hWnd;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    const MSG* saved = g_currentMsg;
    g_currentMsg = &current;
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    g_currentMsg = saved;
    return result;
}

LRESULT CWnd::Default()
{
    if (!g_currentMsg)
        return 0;
    return DefWindowProc(g_currentMsg->message, g_currentMsg->wParam, g_currentMsg->lParam);
}

namespace {
CPoint PointOf(LPARAM l) { return CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)); }
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT notifyResult = 0;
        if (OnNotify(wParam, lParam, &notifyResult)) {
            *pResult = notifyResult;
            return TRUE;
        }
        return FALSE;
    }
    if (const CMessageMap* map = GetMessageMap()) {
        if (map->Dispatch(this, message, wParam, lParam, r)) {
            *pResult = r;
            return TRUE;
        }
    }
    switch (message) {
    case WM_CREATE: r = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); break;
    case WM_DESTROY: OnDestroy(); break;
    case WM_NCDESTROY: OnNcDestroy(); break;
    case WM_PAINT: OnPaint(); break;
    case WM_ERASEBKGND: r = OnEraseBkgnd(reinterpret_cast<CDC*>(wParam)); break;
    case WM_SIZE: OnSize(UINT(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); break;
    case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); break;
    case WM_CLOSE: OnClose(); break;
    case WM_SHOWWINDOW: OnShowWindow(BOOL(wParam), UINT(lParam)); break;
    case WM_ENABLE: OnEnable(BOOL(wParam)); break;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); break;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); break;
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam))); break;
    case WM_SETCURSOR:
        r = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
        break;
    case WM_MOUSEMOVE: OnMouseMove(UINT(wParam), PointOf(lParam)); break;
    case WM_LBUTTONDOWN: OnLButtonDown(UINT(wParam), PointOf(lParam)); break;
    case WM_LBUTTONUP: OnLButtonUp(UINT(wParam), PointOf(lParam)); break;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(UINT(wParam), PointOf(lParam)); break;
    case WM_RBUTTONDOWN: OnRButtonDown(UINT(wParam), PointOf(lParam)); break;
    case WM_RBUTTONUP: OnRButtonUp(UINT(wParam), PointOf(lParam)); break;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(UINT(wParam), PointOf(lParam)); break;
    case WM_MBUTTONDOWN: OnMButtonDown(UINT(wParam), PointOf(lParam)); break;
    case WM_MBUTTONUP: OnMButtonUp(UINT(wParam), PointOf(lParam)); break;
    case WM_MOUSEWHEEL:
        r = OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), PointOf(lParam));
        break;
    case WM_KEYDOWN: OnKeyDown(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); break;
    case WM_KEYUP: OnKeyUp(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); break;
    case WM_CHAR: OnChar(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); break;
    case WM_SYSKEYDOWN: OnSysKeyDown(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); break;
    case WM_SYSKEYUP: OnSysKeyUp(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); break;
    case WM_GETDLGCODE: r = OnGetDlgCode(); break;
    case WM_CONTEXTMENU:
        OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), PointOf(lParam));
        break;
    case WM_TIMER: OnTimer(wParam); break;
    default: return FALSE;
    }
    *pResult = r;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool input = (message >= WM_MOUSEFIRST && message <= 0x020E) || (message >= WM_KEYFIRST && message <= WM_KEYLAST);
    if (m_bNativeWidget && m_p && (input || message == WM_SETFOCUS || message == WM_KILLFOCUS)) {
        m_p->qtDefault = true;   // the Qt control does its own part
        return 0;
    }
    if (message == BringToFrontMessage() && message != 0) {
        SetForegroundWindow();
        return 0;
    }
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_NCLBUTTONDOWN:
        // A press on the caption moves the window while the button stays down.
        if (wParam == WPARAM(HTCAPTION))
            oz::ui_detail::WndPrivate::BeginCaptionDrag(this, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(&ps);
        EndPaint(&ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        auto* dc = reinterpret_cast<CDC*>(wParam);
        if (!dc)
            return 0;
        CRect rect;
        GetClientRect(&rect);
        dc->FillSolidRect(&rect, m_background);
        return 1;
    }
    case WM_SETTEXT:
        m_strText = lParam ? *reinterpret_cast<const QString*>(lParam) : QString();
        if (m_pWidget && !(m_dwStyle & WS_CHILD))
            m_pWidget->setWindowTitle(m_strText);
        return TRUE;
    case WM_GETTEXT:
        if (lParam)
            *reinterpret_cast<QString*>(lParam) = m_strText;
        return m_strText.size();
    case WM_GETTEXTLENGTH:
        return m_strText.size();
    case WM_SETFONT:
        m_pFont = reinterpret_cast<CFont*>(wParam);
        if (LOWORD(uintptr_t(lParam)))
            Invalidate();
        return 0;
    case WM_GETFONT:
        return LRESULT(m_pFont);
    case WM_SETCURSOR: {
        // The parent may decide first; else the arrow over the client area.
        if (m_pParentWnd && m_pParentWnd->SendMessage(WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (m_bNativeWidget)
            return FALSE;   // a Qt control keeps its own cursor (the text beam of an edit)
        // Only for the window the mouse is over (not when asked about a child).
        if (reinterpret_cast<HWND>(wParam) == m_hWnd && LOWORD(uintptr_t(lParam)) == HTCLIENT)
            SetCursor(LoadStandardCursor(IDC_ARROW));
        return FALSE;
    }
    case WM_MOUSEWHEEL:
        // Unhandled wheel turns go to the parent.
        return m_pParentWnd ? m_pParentWnd->SendMessage(message, wParam, lParam) : 0;
    case WM_RBUTTONUP: {
        CPoint screen = PointOf(lParam);
        ClientToScreen(&screen);
        return SendMessage(WM_CONTEXTMENU, WPARAM(m_hWnd), MAKELPARAM(screen.x, screen.y));
    }
    case WM_CONTEXTMENU:
        return m_pParentWnd ? m_pParentWnd->SendMessage(message, wParam, lParam) : 0;
    case WM_SETREDRAW:
        if (m_p) {
            m_p->redraw = wParam != 0;
            if (m_p->redraw && m_pWidget)
                m_pWidget->update();
        }
        return 0;
    case WM_GETDLGCODE:
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- default handlers

int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return UINT(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }

// ---------------------------------------------------------------- pre-translation

BOOL CWnd::PreTranslateMessage(MSG* pMsg)
{
    if (m_accelerators && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN ||
                           pMsg->message == WM_CHAR || pMsg->message == WM_SYSCHAR))
        return TranslateAccelerator(this, *m_accelerators, pMsg) ? TRUE : FALSE;
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND h = pMsg->hwnd; h;) {
        CWnd* wnd = FromHandle(h);
        if (!wnd)
            return FALSE;
        CWnd* parent = wnd->m_pParentWnd;
        const HWND parentHandle = parent ? parent->m_hWnd : nullptr;
        if (wnd->PreTranslateMessage(pMsg))
            return TRUE;
        if (h == hWndStop)
            break;
        h = parentHandle;
    }
    return FALSE;
}

// ---------------------------------------------------------------- commands

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    const HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (!hWndCtrl) {
        if (nID == 0)
            return FALSE;
        // A menu item or accelerator: not while its update handler disables it.
        CCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled)
            return TRUE;
        nCode = CN_COMMAND;
    } else {
        if (CWnd* child = FromHandle(hWndCtrl)) {
            if (child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
                return TRUE;
        }
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* nmhdr = reinterpret_cast<NMHDR*>(lParam);
    if (!nmhdr)
        return FALSE;
    if (CWnd* child = FromHandle(nmhdr->hwndFrom)) {
        if (child->OnChildNotify(WM_NOTIFY, 0, lParam, pResult))
            return TRUE;
    }
    AFX_NOTIFY notify;
    notify.pResult = pResult;
    notify.pNMHDR = nmhdr;
    return OnCmdMsg(UINT(nmhdr->idFrom), int(MAKELONG(int(nmhdr->code), int(WM_NOTIFY))), &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND)
        return OnCmdMsg(0, int(MAKELONG(int(HIWORD(wParam)), int(WM_REFLECT_BASE + WM_COMMAND))), nullptr, nullptr);
    if (message == WM_NOTIFY) {
        auto* nmhdr = reinterpret_cast<NMHDR*>(lParam);
        LRESULT ignored = 0;
        AFX_NOTIFY notify;
        notify.pResult = pResult ? pResult : &ignored;
        notify.pNMHDR = nmhdr;
        return OnCmdMsg(0, int(MAKELONG(int(nmhdr->code), int(WM_REFLECT_BASE + WM_NOTIFY))), &notify, nullptr);
    }
    return FALSE;
}

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    for (CWnd* child : std::vector<CWnd*>(m_children)) {
        if (child->m_nID == 0)
            continue;
        CCmdUI state;
        state.m_nID = child->m_nID;
        state.m_pOther = child;
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

// ---------------------------------------------------------------- family

CWnd* CWnd::GetParent() const
{
    return (m_dwStyle & WS_CHILD) ? m_pParentWnd : m_pOwner;
}

CWnd* CWnd::GetOwner() const
{
    return m_pOwner ? m_pOwner : m_pParentWnd;
}

CWnd* CWnd::GetTopLevelParent() const
{
    const CWnd* w = this;
    while (w->m_pParentWnd)
        w = w->m_pParentWnd;
    return const_cast<CWnd*>(w);
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    switch (nCmd) {
    case GW_CHILD:
        return m_children.empty() ? nullptr : m_children.front();
    case GW_OWNER:
        return m_pOwner;
    default:
        break;
    }
    if (!m_pParentWnd)
        return nullptr;
    const auto& siblings = m_pParentWnd->m_children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    switch (nCmd) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == siblings.begin() || it == siblings.end()) ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    for (CWnd* c : m_children)
        if (int(c->m_nID) == nID)
            return c;
    return nullptr;
}

int CWnd::SetDlgCtrlID(int nID)
{
    const int old = int(m_nID);
    m_nID = UINT(nID);
    return old;
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    for (const CWnd* w = pWnd ? pWnd->m_pParentWnd : nullptr; w; w = w->m_pParentWnd)
        if (w == this)
            return TRUE;
    return FALSE;
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    CWnd* old = m_pParentWnd;
    if (!m_pWidget || !pWndNewParent || !pWndNewParent->m_pWidget || !(m_dwStyle & WS_CHILD))
        return nullptr;
    DetachFromParent();
    AttachToParent(pWndNewParent);
    const QPoint pos = m_pWidget->pos();
    m_pWidget->setParent(pWndNewParent->m_pWidget);
    m_pWidget->move(pos);
    m_pWidget->lower();
    m_pWidget->show();
    return old;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    std::vector<HWND> children;
    for (CWnd* c : m_children)
        children.push_back(c->m_hWnd);
    for (HWND h : children) {
        ::SendMessage(h, message, wParam, lParam);
        if (bDeep)
            if (CWnd* c = FromHandle(h))
                c->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

CWnd* CWnd::FindWindow(const QString& className, const QString& windowName)
{
    const auto& tops = topLevels();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        CWnd* w = *it;
        if (!className.isEmpty() && w->m_className.compare(className, Qt::CaseInsensitive) != 0)
            continue;
        if (!windowName.isEmpty() && w->GetWindowText() != windowName)
            continue;
        return w;
    }
    return nullptr;
}

std::vector<CWnd*> CWnd::TopLevelWindows()
{
    return topLevels();
}

HWND CWnd::FindPublishedWindow(const QString& className)
{
    std::lock_guard lock(topTable().mutex);
    const auto& t = topTable().windows;
    for (auto it = t.rbegin(); it != t.rend(); ++it)
        if (it->second.compare(className, Qt::CaseInsensitive) == 0)
            return it->first;
    return nullptr;
}

bool CWnd::IsPublishedWindow(HWND hwnd)
{
    std::lock_guard lock(topTable().mutex);
    for (const auto& e : topTable().windows)
        if (e.first == hwnd)
            return true;
    return false;
}

// ---------------------------------------------------------------- styles and text

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT)
{
    const DWORD old = m_dwStyle;
    m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
    if (m_pWidget && ((old ^ m_dwStyle) & WS_DISABLED))
        m_pWidget->setEnabled(!(m_dwStyle & WS_DISABLED));
    if (m_pWidget && ((old ^ m_dwStyle) & WS_VISIBLE))
        m_pWidget->setVisible(m_dwStyle & WS_VISIBLE);
    return old != m_dwStyle;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT)
{
    const DWORD old = m_dwExStyle;
    m_dwExStyle = (m_dwExStyle & ~dwRemove) | dwAdd;
    return old != m_dwExStyle;
}

void CWnd::SetWindowText(const QString& text)
{
    if (!m_hWnd) {
        m_strText = text;
        return;
    }
    SendMessage(WM_SETTEXT, 0, LPARAM(&text));
}

QString CWnd::GetWindowText() const
{
    if (!m_hWnd)
        return m_strText;
    QString text;
    ::SendMessage(m_hWnd, WM_GETTEXT, 0, LPARAM(&text));
    return text;
}

int CWnd::GetWindowTextLength() const
{
    return m_hWnd ? int(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0)) : int(m_strText.size());
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    if (m_hWnd)
        SendMessage(WM_SETFONT, WPARAM(pFont), MAKELPARAM(bRedraw ? 1 : 0, 0));
    else
        m_pFont = pFont;
}

CFont* CWnd::GetFont() const
{
    return m_hWnd ? reinterpret_cast<CFont*>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)) : m_pFont;
}

// ---------------------------------------------------------------- place and size

void CWnd::GetClientRect(RECT* rect) const
{
    if (!m_pWidget) {
        *rect = RECT{};
        return;
    }
    *rect = RECT{0, 0, m_pWidget->width(), m_pWidget->height()};
}

void CWnd::GetWindowRect(RECT* rect) const
{
    if (!m_pWidget) {
        *rect = RECT{};
        return;
    }
    const QPoint origin = m_pWidget->mapToGlobal(QPoint(0, 0));
    *rect = RECT{origin.x(), origin.y(), origin.x() + m_pWidget->width(), origin.y() + m_pWidget->height()};
}

void CWnd::ClientToScreen(POINT* point) const
{
    if (!m_pWidget)
        return;
    const QPoint p = m_pWidget->mapToGlobal(QPoint(point->x, point->y));
    point->x = p.x();
    point->y = p.y();
}

void CWnd::ClientToScreen(RECT* rect) const
{
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(POINT* point) const
{
    if (!m_pWidget)
        return;
    const QPoint p = m_pWidget->mapFromGlobal(QPoint(point->x, point->y));
    point->x = p.x();
    point->y = p.y();
}

void CWnd::ScreenToClient(RECT* rect) const
{
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MapWindowPoints(CWnd* pWndTo, POINT* points, int count) const
{
    for (int i = 0; i < count; ++i) {
        ClientToScreen(&points[i]);
        if (pWndTo)
            pWndTo->ScreenToClient(&points[i]);
    }
}

void CWnd::MapWindowPoints(CWnd* pWndTo, RECT* rect) const
{
    POINT p[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    MapWindowPoints(pWndTo, p, 2);
    *rect = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    SetWindowPos(nullptr, x, y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(const RECT* rect, BOOL bRepaint)
{
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    if (!m_pWidget)
        return FALSE;
    QWidget* w = m_pWidget;
    if (!(nFlags & SWP_NOMOVE) && !(nFlags & SWP_NOSIZE))
        w->setGeometry(x, y, std::max(cx, 0), std::max(cy, 0));
    else if (!(nFlags & SWP_NOMOVE))
        w->move(x, y);
    else if (!(nFlags & SWP_NOSIZE))
        w->resize(std::max(cx, 0), std::max(cy, 0));
    if (!(nFlags & SWP_NOZORDER)) {
        if (pWndInsertAfter == &wndTopMost || pWndInsertAfter == &wndNoTopMost) {
            if (!(m_dwStyle & WS_CHILD)) {
                const bool top = pWndInsertAfter == &wndTopMost;
                m_dwExStyle = top ? (m_dwExStyle | WS_EX_TOPMOST) : (m_dwExStyle & ~WS_EX_TOPMOST);
                const bool visible = w->isVisible();
                w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                if (visible)
                    w->show();
            }
        } else if (pWndInsertAfter == nullptr || pWndInsertAfter == &wndTop) {
            BringWindowToTop();
        } else if (pWndInsertAfter == &wndBottom) {
            w->lower();
            if (m_pParentWnd) {
                auto& s = m_pParentWnd->m_children;
                s.erase(std::remove(s.begin(), s.end(), this), s.end());
                s.push_back(this);
            }
        } else if (m_pParentWnd && pWndInsertAfter->m_pParentWnd == m_pParentWnd && pWndInsertAfter != this) {
            // Just below the given sibling.
            w->stackUnder(pWndInsertAfter->m_pWidget);
            auto& s = m_pParentWnd->m_children;
            s.erase(std::remove(s.begin(), s.end(), this), s.end());
            s.insert(std::find(s.begin(), s.end(), pWndInsertAfter) + 1, this);
        }
    }
    if (nFlags & SWP_SHOWWINDOW)
        ShowWindow((nFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (nFlags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return TRUE;
}

namespace {

bool OwnsWindow(const QWidget& owner, const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w == &owner)
            return true;
    return false;
}

// After a top-level window came forward (shown or raised): the windows it
// owns go above it, and a modal window up in its family (the windows of the
// same first owner) goes above it too, unless the window is that modal
// window's own. Nobody else keeps owned windows above their owners when the
// screen has no window manager.
void KeepOwnedWindowsAbove(QWidget& w)
{
    oz::RaiseOwnedWindows(w);
    QWidget* root = &w;
    while (root->parentWidget())
        root = root->parentWidget()->window();
    QWidget* modal = oz::ModalOwner(root);
    if (modal && modal != &w && modal->windowModality() != Qt::NonModal && !OwnsWindow(*modal, &w)) {
        oz::RaiseWindow(*modal);
        oz::RaiseOwnedWindows(*modal);
    }
}

} // namespace

void CWnd::BringWindowToTop()
{
    if (!m_pWidget)
        return;
    m_pWidget->raise();
    if (m_pWidget->isWindow())
        KeepOwnedWindowsAbove(*m_pWidget);
    if (m_pParentWnd) {
        auto& s = m_pParentWnd->m_children;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
        s.insert(s.begin(), this);
    }
}

// ---------------------------------------------------------------- visibility and state

namespace {

void InvalidateShownTree(CWnd& wnd)
{
    wnd.Invalidate(TRUE);
    for (CWnd* child : std::vector<CWnd*>(wnd.Children()))
        if (child->GetStyle() & WS_VISIBLE)
            InvalidateShownTree(*child);
}

} // namespace

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!m_pWidget)
        return FALSE;
    const BOOL wasVisible = (m_dwStyle & WS_VISIBLE) ? TRUE : FALSE;
    const bool show = nCmdShow != SW_HIDE;
    if (show != bool(wasVisible))
        SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!m_pWidget)
        return wasVisible;
    m_dwStyle = show ? (m_dwStyle | WS_VISIBLE) : (m_dwStyle & ~WS_VISIBLE);
    QWidget* w = m_pWidget;
    switch (nCmdShow) {
    case SW_HIDE:
        w->hide();
        // What a child showed is painted anew when it comes into view again:
        // out of view it and its children keep no pictures.
        if (!w->isWindow())
            WndPrivate::ReleaseBackings(this);
        break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: w->showMinimized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (w->isWindow())
            w->showNormal();
        else
            w->show();
        break;
    default: w->show(); break;
    }
    // A child that comes into view is painted anew with its children, as over
    // its parent now: what it painted while hidden (over whatever lay under
    // it then) is not what the parent shows under it.
    if (show && !wasVisible && (m_dwStyle & WS_CHILD))
        InvalidateShownTree(*this);
    if (show && w->isWindow()) {
        KeepOwnedWindowsAbove(*w);
        if (nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWMINNOACTIVE) {
            // A window under a modal window hands the activation on to it.
            QWidget* modal = oz::ModalOwner(w);
            modal->activateWindow();
        }
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_pWidget && m_pWidget->isVisible();
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (!m_pWidget)
        return FALSE;
    const BOOL wasDisabled = (m_dwStyle & WS_DISABLED) ? TRUE : FALSE;
    if (bool(bEnable) == !wasDisabled)
        return wasDisabled;
    m_dwStyle = bEnable ? (m_dwStyle & ~WS_DISABLED) : (m_dwStyle | WS_DISABLED);
    m_pWidget->setEnabled(bEnable != 0);
    if (!bEnable && (g_focus == this))
        g_focus = nullptr;
    SendMessage(WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_pWidget && !(m_dwStyle & WS_DISABLED);
}

BOOL CWnd::IsIconic() const
{
    return m_pWidget && m_pWidget->isMinimized();
}

BOOL CWnd::IsZoomed() const
{
    return m_pWidget && m_pWidget->isMaximized();
}

void CWnd::SetOpacity(int alpha)
{
    if (m_pWidget && m_pWidget->isWindow())
        m_pWidget->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

BOOL CWnd::SetForegroundWindow()
{
    CWnd* top = GetTopLevelParent();
    if (!top->m_pWidget)
        return FALSE;
    QWidget* w = top->m_pWidget;
    if (w->isMinimized())
        w->showNormal();
    // The window comes forward with the windows it owns above it; while a
    // modal window of it is up, that one takes the activation.
    w->raise();
    KeepOwnedWindowsAbove(*w);
    oz::ModalOwner(w)->activateWindow();
    return TRUE;
}

// ---------------------------------------------------------------- focus, capture, cursor

CWnd* CWnd::SetFocus()
{
    CWnd* old = g_focus;
    if (!m_pWidget || old == this)
        return old;
    g_focus = this;
    const HWND oldHandle = old ? old->m_hWnd : nullptr;
    if (old)
        ::SendMessage(oldHandle, WM_KILLFOCUS, WPARAM(m_hWnd), 0);
    if (m_pWidget && g_focus == this) {
        m_pWidget->setFocus(Qt::OtherFocusReason);
        SendMessage(WM_SETFOCUS, WPARAM(oldHandle), 0);
    }
    return FromHandle(oldHandle);
}

CWnd* CWnd::GetFocus()
{
    return g_focus;
}

CWnd* CWnd::SetCapture()
{
    CWnd* old = g_capture;
    if (!m_pWidget)
        return old;
    if (old == this)
        return old;
    g_capture = this;
    if (old)
        old->SendMessage(WM_CAPTURECHANGED, 0, LPARAM(m_hWnd));
    if (m_pWidget && m_pWidget->isVisible())
        m_pWidget->grabMouse();
    return old;
}

CWnd* CWnd::GetCapture()
{
    return g_capture;
}

BOOL CWnd::ReleaseCapture()
{
    CWnd* old = g_capture;
    if (!old)
        return TRUE;
    g_capture = nullptr;
    if (old->m_pWidget && QWidget::mouseGrabber() == old->m_pWidget)
        old->m_pWidget->releaseMouse();
    old->SendMessage(WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HCURSOR CWnd::SetCursor(HCURSOR cursor)
{
    const HCURSOR old = g_cursor;
    g_cursor = cursor;
    QWidget* target = g_capture && g_capture->m_pWidget ? g_capture->m_pWidget : g_cursorWidget.data();
    if (target)
        target->setCursor(CursorOf(cursor));
    return old;
}

HCURSOR CWnd::GetCursor()
{
    return g_cursor;
}

void CWnd::GetCursorPos(POINT* point)
{
    const QPoint p = QCursor::pos();
    point->x = p.x();
    point->y = p.y();
}

// ---------------------------------------------------------------- painting

QImage& CWnd::BackingStore()
{
    WndPrivate::EnsureBacking(this);
    return m_p->backing;
}

void CWnd::Invalidate(BOOL bErase)
{
    InvalidateRect(nullptr, bErase);
}

void CWnd::InvalidateRect(const RECT* rect, BOOL bErase)
{
    if (!m_pWidget || !m_p)
        return;
    const QRect client(0, 0, m_pWidget->width(), m_pWidget->height());
    const QRect area = rect ? QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top) & client
                            : client;
    if (area.isEmpty())
        return;
    m_p->update += area;
    if (bErase)
        m_p->erase = true;
    WndPrivate::SchedulePaint(this);
}

void CWnd::ValidateRect(const RECT* rect)
{
    if (!m_p)
        return;
    if (!rect)
        m_p->update = QRegion();
    else
        m_p->update -= QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    if (m_p->update.isEmpty())
        m_p->erase = false;
}

void CWnd::UpdateWindow()
{
    WndPrivate::PaintNow(this);
}

BOOL CWnd::RedrawWindow(const RECT* rect, void*, UINT flags)
{
    if (!m_pWidget)
        return FALSE;
    if (flags & RDW_INVALIDATE)
        InvalidateRect(rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE)
        ValidateRect(rect);
    if (flags & RDW_ALLCHILDREN)
        for (CWnd* c : std::vector<CWnd*>(m_children))
            c->RedrawWindow(nullptr, nullptr, flags & ~RDW_UPDATENOW);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        UpdateWindow();
        if (flags & RDW_ALLCHILDREN)
            for (CWnd* c : std::vector<CWnd*>(m_children))
                c->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    return TRUE;
}

BOOL CWnd::GetUpdateRect(RECT* rect, BOOL)
{
    if (!m_p || m_p->update.isEmpty()) {
        if (rect)
            *rect = RECT{};
        return FALSE;
    }
    if (rect) {
        const QRect b = m_p->update.boundingRect();
        *rect = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    }
    return TRUE;
}

namespace oz::ui_detail {
class CBeginPaintDC final : public CWindowSurfaceDC
{
public:
    explicit CBeginPaintDC(CWnd* wnd) : CWindowSurfaceDC(wnd) {}
};
}

CDC* CWnd::BeginPaint(PAINTSTRUCT* ps)
{
    if (!m_p || !m_pWidget)
        return nullptr;
    auto dc = std::make_unique<CBeginPaintDC>(this);
    CBeginPaintDC* raw = dc.get();
    m_p->beginPaintDC = std::move(dc);
    WndPrivate::BeginPaintOn(this, raw, ps);
    return raw;
}

void CWnd::EndPaint(PAINTSTRUCT* ps)
{
    WndPrivate::EndPaintOn(this, ps);
    if (m_p)
        m_p->beginPaintDC.reset();
}

void CWnd::SetRedraw(BOOL bRedraw)
{
    SendMessage(WM_SETREDRAW, bRedraw ? TRUE : FALSE, 0);
}

// ---------------------------------------------------------------- timers

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void*)
{
    if (!m_hWnd)
        return 0;
    return oz::ClockService().StartTimer(*this, nIDEvent, nElapse) ? (nIDEvent ? nIDEvent : 1) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return m_hWnd && oz::ClockService().StopTimer(*this, nIDEvent) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- modal loop

int CWnd::RunModalLoop(DWORD)
{
    if (!m_hWnd || m_pModalLoop)
        return -1;
    bool destroyed = false;
    int result = -1;
    QEventLoop loop;
    m_pModalLoop = &loop;
    m_bModalEnding = false;
    m_nModalResult = -1;
    m_p->modalDestroyed = &destroyed;
    m_p->modalResult = &result;
    loop.exec(QEventLoop::AllEvents);
    if (destroyed)
        return result;   // the window is gone (and its object perhaps too)
    m_p->modalDestroyed = nullptr;
    m_p->modalResult = nullptr;
    m_pModalLoop = nullptr;
    m_bModalEnding = false;
    return result;
}

void CWnd::EndModalLoop(int nResult)
{
    m_nModalResult = nResult;
    if (m_p && m_p->modalResult)
        *m_p->modalResult = nResult;
    if (m_pModalLoop) {
        m_bModalEnding = true;
        m_pModalLoop->exit(nResult);
    }
}

// ---------------------------------------------------------------- message boxes

int CWnd::MessageBox(const QString& text, const QString& caption, UINT type)
{
    return oz::ShowMessageBox({text, caption, type, 0});
}

// ================================================================ the Qt side

namespace oz::ui_detail {

void CWndWidget::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    // A window out of view (covered) shows nothing of its own and makes no store for it.
    if (!wnd || !wnd->GetWidget() || !WndPrivate::InView(wnd) || wnd->BackingStore().isNull()) {
        painter.fillRect(e->rect(), Qt::white);
        return;
    }
    painter.drawImage(e->rect(), wnd->BackingStore(), e->rect());
}

namespace {

// The window being moved by its caption, where the cursor and the window
// stood when it began (the window in its parent's client coordinates, or on
// the screen for a top-level window).
struct SCaptionDrag
{
    HWND wnd = nullptr;
    QPoint cursor;
    QPoint origin;
};

SCaptionDrag& CaptionDrag()
{
    static SCaptionDrag drag;
    return drag;
}

} // namespace

void WndPrivate::BeginCaptionDrag(CWnd* wnd, const QPoint& cursor)
{
    // The press may have ended before its posted message came.
    if (!wnd->GetWidget() || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    CRect rc;
    wnd->GetWindowRect(&rc);
    if ((wnd->GetStyle() & WS_CHILD) && wnd->GetParent())
        wnd->GetParent()->ScreenToClient(&rc);
    CaptionDrag() = {wnd->m_hWnd, cursor, QPoint(rc.left, rc.top)};
    wnd->SetCapture();
}

bool WndPrivate::FollowCaptionDrag(CWnd* wnd, QEvent::Type type, const QPoint& cursor)
{
    SCaptionDrag& drag = CaptionDrag();
    if (!drag.wnd || drag.wnd != wnd->m_hWnd)
        return false;
    if (CWnd::GetCapture() != wnd) {
        drag = {};
        return false;
    }
    if (type == QEvent::MouseMove) {
        const QPoint to = drag.origin + (cursor - drag.cursor);
        wnd->SetWindowPos(nullptr, to.x(), to.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (type == QEvent::MouseButtonRelease) {
        EndCaptionDrag(wnd);
    }
    return true;
}

void WndPrivate::EndCaptionDrag(CWnd* wnd)
{
    if (CaptionDrag().wnd != wnd->m_hWnd)
        return;
    CaptionDrag() = {};
    if (CWnd::GetCapture() == wnd)
        CWnd::ReleaseCapture();
}

namespace {
CWnd* g_renderRoot = nullptr;
}

void WndPrivate::SetRenderRoot(CWnd* wnd)
{
    g_renderRoot = wnd;
}

bool WndPrivate::InView(CWnd* wnd)
{
    const QWidget* w = wnd->m_pWidget;
    if (!w)
        return false;
    if (w->isWindow())
        return true;
    // Under a window being rendered: in view when shown and uncovered up to it.
    for (CWnd* up = wnd; g_renderRoot && up; up = up->m_pParentWnd) {
        if (up != g_renderRoot)
            continue;
        if (wnd == g_renderRoot)
            return true;
        if (wnd->m_p && wnd->m_p->underChildren)
            return false;
        for (CWnd* below = wnd; below != g_renderRoot; below = below->m_pParentWnd)
            if (!below->m_pWidget || below->m_pWidget->isHidden() || (below->m_p && below->m_p->covered))
                return false;
        return true;
    }
    if (!w->isVisibleTo(w->window()) || (wnd->m_p && wnd->m_p->underChildren))
        return false;
    for (CWnd* up = wnd; up && up->m_pWidget && !up->m_pWidget->isWindow(); up = up->m_pParentWnd)
        if (up->m_p && up->m_p->covered)
            return false;
    return true;
}

void WndPrivate::SetCovered(CWnd* wnd, bool covered)
{
    if (!wnd->m_p || wnd->m_p->covered == covered)
        return;
    wnd->m_p->covered = covered;
    if (covered)
        ReleaseBackings(wnd);
    else if (wnd->GetStyle() & WS_VISIBLE)
        InvalidateShownTree(*wnd);
}

void WndPrivate::EnsureBacking(CWnd* wnd)
{
    if (wnd->m_p && wnd->m_p->backing.isNull() && wnd->m_pWidget)
        MakeBacking(wnd, wnd->m_pWidget->width(), wnd->m_pWidget->height());
}

void WndPrivate::SetUnderChildren(CWnd* wnd, bool under)
{
    WndPrivate* p = wnd->m_p.get();
    if (!p || p->underChildren == under || !(wnd->GetStyle() & WS_CLIPCHILDREN))
        return;
    p->underChildren = under;
    if (under)
        ReleaseBacking(wnd);
    else
        wnd->Invalidate(TRUE);
}

void WndPrivate::ReleaseBacking(CWnd* wnd)
{
    WndPrivate& p = *wnd->m_p;
    if (p.backing.isNull() || p.backing.paintingActive())
        return;
    p.backing = QImage();
    // Made again, it is painted whole.
    if (wnd->m_pWidget)
        p.update = QRegion(0, 0, wnd->m_pWidget->width(), wnd->m_pWidget->height());
    p.erase = true;
}

void WndPrivate::ReleaseBackings(CWnd* wnd)
{
    ReleaseBacking(wnd);
    for (CWnd* child : wnd->m_children)
        if (child->m_p && child->m_pWidget && !child->m_pWidget->isWindow())
            ReleaseBackings(child);
}

void WndPrivate::ResizeBacking(CWnd* wnd, int width, int height)
{
    WndPrivate& p = *wnd->m_p;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (p.backing.isNull() && !InView(wnd)) {
        // Out of view a child keeps no picture: it is made, and the window
        // painted whole, when the window comes into view or is drawn into.
        p.update = QRegion(0, 0, width, height);
        p.erase = true;
        return;
    }
    MakeBacking(wnd, width, height);
}

void WndPrivate::MakeBacking(CWnd* wnd, int width, int height)
{
    WndPrivate& p = *wnd->m_p;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const QSize old = p.backing.size();
    if (old == QSize(width, height) && !p.backing.isNull())
        return;
    QImage next(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    // What lies under the window: the parent's pixels there, else the background.
    next.fill(QColor(GetRValue(wnd->m_background), GetGValue(wnd->m_background), GetBValue(wnd->m_background)));
    CWnd* parent = wnd->m_pParentWnd;
    if (parent && parent->m_p && !parent->m_p->backing.isNull() && wnd->m_pWidget) {
        QPainter painter(&next);
        painter.drawImage(QPoint(0, 0), parent->m_p->backing, QRect(wnd->m_pWidget->pos(), next.size()));
    }
    if (!p.backing.isNull()) {
        QPainter painter(&next);
        painter.drawImage(QPoint(0, 0), p.backing);
    }
    p.backing = next;
    QRegion fresh(0, 0, width, height);
    if (old.isValid())
        fresh -= QRegion(0, 0, old.width(), old.height());
    p.update &= QRegion(0, 0, width, height);
    if (!fresh.isEmpty()) {
        p.update += fresh;
        p.erase = true;
        SchedulePaint(wnd);
    }
}

QEvent::Type CWndBinding::PaintRequestType()
{
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

void WndPrivate::SchedulePaint(CWnd* wnd)
{
    WndPrivate& p = *wnd->m_p;
    if (p.paintPosted || !wnd->m_pBinding)
        return;
    p.paintPosted = true;
    // Low priority: painting waits until the messages before it are handled.
    QCoreApplication::postEvent(wnd->m_pBinding, new QEvent(CWndBinding::PaintRequestType()), Qt::LowEventPriority);
}

namespace {

// The parent of a child window that paints under its children (no
// WS_CLIPCHILDREN): what such a child does not paint itself shows the
// parent's painting. Null for top-level windows and clipping parents.
CWnd* ParentPaintingUnder(CWnd* wnd)
{
    if (!(wnd->GetStyle() & WS_CHILD) || !wnd->GetWidget())
        return nullptr;
    CWnd* parent = wnd->GetParent();
    if (!parent || !parent->GetWidget() || wnd->GetWidget()->parentWidget() != parent->GetWidget() ||
        (parent->GetStyle() & WS_CLIPCHILDREN))
        return nullptr;
    return parent;
}

} // namespace

void WndPrivate::PaintNow(CWnd* wnd)
{
    if (!wnd->m_pWidget || !wnd->m_p)
        return;
    WndPrivate& p = *wnd->m_p;
    // A child out of view is not painted: it keeps its invalid area until it comes into view.
    if (p.update.isEmpty() || !p.redraw || !InView(wnd))
        return;
    // The parent paints first where it is invalid under the window, so that
    // what the window shows of it is its current painting.
    if (CWnd* parent = ParentPaintingUnder(wnd); parent && parent->m_p &&
                                               parent->m_p->update.intersects(wnd->m_pWidget->geometry())) {
        const HWND h = wnd->m_hWnd;
        PaintNow(parent);
        wnd = CWnd::FromHandle(h);
        if (!wnd || !wnd->m_pWidget || !wnd->m_p || wnd->m_p->update.isEmpty() || !wnd->m_p->redraw)
            return;
    }
    const HWND h = wnd->m_hWnd;
    ::SendMessage(h, WM_PAINT, 0, 0);
    if (CWnd* still = CWnd::FromHandle(h)) {
        // A handler that did not paint still leaves the area valid (no endless WM_PAINT).
        still->m_p->update = QRegion();
        still->m_p->erase = false;
    }
}

void WndPrivate::ScreenDirty(CWnd* wnd, const QRect& clientArea)
{
    if (wnd->m_pWidget && wnd->m_p && wnd->m_p->redraw)
        wnd->m_pWidget->update(clientArea);
}

void WndPrivate::BeginPaintOn(CWnd* wnd, CWindowSurfaceDC* dc, PAINTSTRUCT* ps)
{
    WndPrivate& p = *wnd->m_p;
    const QRect bounds = p.update.boundingRect();
    ps->hdc = dc;
    ps->rcPaint = RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    ps->fErase = p.erase ? TRUE : FALSE;
    const QRegion area = p.update;
    const bool erase = p.erase;
    p.update = QRegion();
    p.erase = false;
    if (!area.isEmpty()) {
        CRgn clip;
        bool first = true;
        for (const QRect& r : area) {
            CRgn piece;
            piece.CreateRectRgn(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
            if (first)
                clip.CreateRectRgn(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
            else
                clip.CombineRgn(&clip, &piece, RGN_OR);
            first = false;
        }
        dc->LimitToRegion(&clip);
        // The invalid area starts from what the parent shows under it, as on
        // a screen where the parent painted there before the child.
        // A painter of its own, closed at once: the window's handler may draw
        // through other contexts on the same store.
        if (CWnd* parent = ParentPaintingUnder(wnd);
            parent && parent->m_p && !parent->m_p->backing.isNull() && !p.backing.paintingActive()) {
            QPainter painter(&p.backing);
            painter.setClipRegion(area);
            painter.drawImage(QPoint(0, 0), parent->m_p->backing, QRect(wnd->m_pWidget->pos(), p.backing.size()));
        }
    }
    if (erase) {
        // DefWindowProc answers by filling with the background; a handler answering 0 leaves it to the painting.
        ps->fErase = ::SendMessage(wnd->m_hWnd, WM_ERASEBKGND, WPARAM(dc), 0) ? FALSE : TRUE;
    }
}

void WndPrivate::EndPaintOn(CWnd* wnd, PAINTSTRUCT* ps)
{
    if (!wnd->m_pWidget)
        return;
    const RECT& r = ps->rcPaint;
    ScreenDirty(wnd, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

void CWndBinding::WidgetDestroyed()
{
    CWnd* wnd = m_wnd;
    if (!wnd)
        return;
    wnd->m_pWidget = nullptr;   // gone: the destroy sequence runs without it
    wnd->DestroyWindow();
}

bool CWndBinding::TakeQtDefault(CWnd* wnd)
{
    if (!wnd->m_p)
        return false;
    const bool d = wnd->m_p->qtDefault;
    wnd->m_p->qtDefault = false;
    return d;
}

void CWndBinding::NoteMouseWidget(QWidget* widget)
{
    g_cursorWidget = widget;
}

void CWndBinding::LoseFocus(CWnd* wnd)
{
    if (g_focus != wnd)
        return;
    g_focus = nullptr;
    wnd->SendMessage(WM_KILLFOCUS, 0, 0);
}

bool CWndBinding::event(QEvent* e)
{
    if (e->type() == PaintRequestType()) {
        if (m_wnd && m_wnd->m_p) {
            m_wnd->m_p->paintPosted = false;
            WndPrivate::PaintNow(m_wnd);
        }
        return true;
    }
    return QObject::event(e);
}

} // namespace oz::ui_detail
