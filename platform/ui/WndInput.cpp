// Qt events of a window's widget as window messages.
#include "platform/services/Services.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/WndPrivate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace oz::ui_detail {

// The widget property of a window that asked to hear that the mouse left it.
constexpr const char* kTrackLeave = "ozTrackMouseLeave";

namespace {

struct KeyPair { int qt; int vk; };

int VirtualKey(const QKeyEvent* e)
{
    const int key = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    static const KeyPair keys[] = {
        {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB}, {Qt::Key_Clear, VK_CLEAR},
        {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Shift, VK_SHIFT},
        {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU}, {Qt::Key_Pause, VK_PAUSE},
        {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
        {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME},
        {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP}, {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN},
        {Qt::Key_Select, VK_SELECT}, {Qt::Key_Printer, VK_PRINT}, {Qt::Key_Print, VK_SNAPSHOT},
        {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Help, VK_HELP},
        {Qt::Key_Meta, VK_LWIN}, {Qt::Key_Menu, VK_APPS}, {Qt::Key_NumLock, VK_NUMLOCK},
        {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_OEM_PLUS},
        {Qt::Key_Equal, VK_OEM_PLUS}, {Qt::Key_Comma, VK_OEM_COMMA}, {Qt::Key_Less, VK_OEM_COMMA},
        {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
        {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Semicolon, VK_OEM_1}, {Qt::Key_Colon, VK_OEM_1},
        {Qt::Key_Slash, VK_OEM_2}, {Qt::Key_Question, VK_OEM_2}, {Qt::Key_QuoteLeft, VK_OEM_3},
        {Qt::Key_AsciiTilde, VK_OEM_3}, {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_BraceLeft, VK_OEM_4},
        {Qt::Key_Backslash, VK_OEM_5}, {Qt::Key_Bar, VK_OEM_5}, {Qt::Key_BracketRight, VK_OEM_6},
        {Qt::Key_BraceRight, VK_OEM_6}, {Qt::Key_Apostrophe, VK_OEM_7}, {Qt::Key_QuoteDbl, VK_OEM_7},
        // Shifted digits of the US layout stay the digit keys.
        {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
        {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_ParenLeft, '9'},
        {Qt::Key_ParenRight, '0'},
    };
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: break;
        }
    }
    for (const KeyPair& k : keys)
        if (k.qt == key)
            return k.vk;
    return 0;
}

bool IsExtendedKey(int vk)
{
    switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
    case VK_DOWN: case VK_INSERT: case VK_DELETE: case VK_DIVIDE: case VK_NUMLOCK:
        return true;
    default:
        return false;
    }
}

WPARAM MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
    if (mods & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

void NoteModifiers(Qt::KeyboardModifiers mods)
{
    IKeyStateService& keys = KeyStateService();
    keys.NoteKey(VK_SHIFT, mods & Qt::ShiftModifier);
    keys.NoteKey(VK_CONTROL, mods & Qt::ControlModifier);
    keys.NoteKey(VK_MENU, mods & Qt::AltModifier);
}

} // namespace

// Runs the pre-translate walk, then the window procedure. True when the event
// is done with; false when Qt should handle it too (a Qt control's default).
static bool Dispatch(CWnd* wnd, UINT msg, WPARAM w, LPARAM l, bool* eaten = nullptr)
{
    MSG m;
    m.hwnd = wnd->m_hWnd;
    m.message = msg;
    m.wParam = w;
    m.lParam = l;
    m.time = GetTickCount();
    CWnd::GetCursorPos(&m.pt);
    const HWND top = wnd->GetTopLevelParent()->m_hWnd;
    if (CWnd::WalkPreTranslateTree(top, &m)) {
        if (eaten)
            *eaten = true;
        return true;
    }
    CWnd* target = CWnd::FromHandle(m.hwnd);
    if (!target)
        return true;
    const HWND h = m.hwnd;
    target->WindowProc(m.message, m.wParam, m.lParam);
    CWnd* still = CWnd::FromHandle(h);
    return !(still && CWndBinding::TakeQtDefault(still));
}

bool CWndBinding::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_wnd || watched != m_wnd->GetWidget())
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return Mouse(e);
    case QEvent::Wheel:
        return Wheel(e);
    case QEvent::Leave:
        // A window that asked for it hears that the mouse has left.
        if (QWidget* w = m_wnd->GetWidget(); w->property(kTrackLeave).toBool()) {
            w->setProperty(kTrackLeave, false);
            m_wnd->PostMessage(WM_MOUSELEAVE, 0, 0);
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return Key(e);
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        Focus(e);
        return false;
    case QEvent::Resize: {
        CWnd* wnd = m_wnd;
        const QSize size = static_cast<QResizeEvent*>(e)->size();
        WndPrivate::ResizeBacking(wnd, size.width(), size.height());
        const WPARAM kind = wnd->GetWidget()->isMaximized() ? SIZE_MAXIMIZED
                            : wnd->GetWidget()->isMinimized() ? SIZE_MINIMIZED
                                                              : SIZE_RESTORED;
        wnd->SendMessage(WM_SIZE, kind, MAKELPARAM(size.width(), size.height()));
        return false;
    }
    case QEvent::Move: {
        const QPoint pos = static_cast<QMoveEvent*>(e)->pos();
        m_wnd->SendMessage(WM_MOVE, 0, MAKELPARAM(pos.x(), pos.y()));
        return false;
    }
    case QEvent::Close:
        // The window decides: WM_CLOSE, whose default destroys the window.
        e->ignore();
        m_wnd->SendMessage(WM_CLOSE, 0, 0);
        return true;
    default:
        return false;
    }
}

bool CWndBinding::Mouse(QEvent* ev)
{
    auto* e = static_cast<QMouseEvent*>(ev);
    CWnd* wnd = m_wnd;
    const HWND h = wnd->m_hWnd;
    NoteModifiers(e->modifiers());
    // A window moved by its caption takes the mouse until the button is up.
    if (WndPrivate::FollowCaptionDrag(wnd, e->type(), e->globalPosition().toPoint()))
        return true;
    const QPoint pos = e->position().toPoint();
    const LPARAM l = MAKELPARAM(pos.x(), pos.y());
    const WPARAM flags = MouseFlags(e->buttons(), e->modifiers());
    (void)flags;
    UINT msg = 0;
    const Qt::MouseButton b = e->button();
    switch (e->type()) {
    case QEvent::MouseMove: msg = WM_MOUSEMOVE; break;
    case QEvent::MouseButtonPress:
        msg = b == Qt::LeftButton ? WM_LBUTTONDOWN : b == Qt::RightButton ? WM_RBUTTONDOWN
              : b == Qt::MiddleButton ? WM_MBUTTONDOWN : 0;
        break;
    case QEvent::MouseButtonRelease:
        msg = b == Qt::LeftButton ? WM_LBUTTONUP : b == Qt::RightButton ? WM_RBUTTONUP
              : b == Qt::MiddleButton ? WM_MBUTTONUP : 0;
        break;
    case QEvent::MouseButtonDblClick:
        msg = b == Qt::LeftButton ? WM_LBUTTONDBLCLK : b == Qt::RightButton ? WM_RBUTTONDBLCLK
              : b == Qt::MiddleButton ? WM_MBUTTONDBLCLK : 0;
        break;
    default: break;
    }
    if (msg == 0)
        return false;
    NoteMouseWidget(wnd->GetWidget());
    if (msg != WM_LBUTTONUP && msg != WM_RBUTTONUP && msg != WM_MBUTTONUP && !CWnd::GetCapture()) {
        // The cursor first (the window or its parent sets it).
        wnd->SendMessage(WM_SETCURSOR, WPARAM(h), MAKELPARAM(HTCLIENT, int(msg)));
        if (!IsWindow(h))
            return true;
    }
    return Dispatch(wnd, msg, MouseFlags(e->buttons(), e->modifiers()), l);
}

bool CWndBinding::Wheel(QEvent* ev)
{
    auto* e = static_cast<QWheelEvent*>(ev);
    NoteModifiers(e->modifiers());
    const int delta = e->angleDelta().y();
    if (delta == 0)
        return false;
    const QPoint global = e->globalPosition().toPoint();
    const WPARAM w = MAKEWPARAM(int(MouseFlags(e->buttons(), e->modifiers())), delta);
    return Dispatch(m_wnd, WM_MOUSEWHEEL, w, MAKELPARAM(global.x(), global.y()));
}

bool CWndBinding::Key(QEvent* ev)
{
    auto* e = static_cast<QKeyEvent*>(ev);
    if (e->type() == QEvent::ShortcutOverride) {
        // Our windows see every key before Qt's shortcuts do.
        if (!m_wnd->m_bNativeWidget)
            e->accept();
        return false;
    }
    const bool down = e->type() == QEvent::KeyPress;
    const int vk = VirtualKey(e);
    NoteModifiers(e->modifiers());
    if (vk)
        KeyStateService().NoteKey(vk, down);
    if (vk == 0 && e->text().isEmpty())
        return false;
    const bool alt = (e->modifiers() & Qt::AltModifier) || vk == VK_MENU;
    const uint32_t scan = e->nativeScanCode() & 0xFF;
    uint32_t l = 1 | (scan << 16);
    if (IsExtendedKey(vk))
        l |= 1u << 24;
    if (alt)
        l |= 1u << 29;
    if (!down || e->isAutoRepeat())
        l |= 1u << 30;
    if (!down)
        l |= 1u << 31;
    CWnd* wnd = m_wnd;
    const HWND h = wnd->m_hWnd;
    const UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    bool eaten = false;
    bool done = true;
    if (vk)
        done = Dispatch(wnd, msg, WPARAM(vk), LPARAM(l), &eaten);
    if (!down || eaten || !IsWindow(h))
        return done;
    // The characters the key gives (as the platform's message loop makes WM_CHAR).
    QString text = e->text();
    if ((e->modifiers() & Qt::ControlModifier) && vk >= 'A' && vk <= 'Z') {
        text = QString(QChar(vk - 'A' + 1));
    } else if ((e->modifiers() & Qt::ControlModifier) && vk == VK_RETURN) {
        text = QString(QChar(0x0A));   // Ctrl+Enter gives a line feed, as on the platform
    } else if (vk >= 'A' && vk <= 'Z' && text.size() == 1 && text[0].toUpper() == QChar(vk)) {
        // A letter's case follows Shift and Caps Lock, as the platform makes it.
        const bool upper = bool(e->modifiers() & Qt::ShiftModifier) != bool(GetKeyState(VK_CAPITAL) & 1);
        text = upper ? text.toUpper() : text.toLower();
    }
    for (const QChar c : text) {
        CWnd* still = CWnd::FromHandle(h);
        if (!still)
            break;
        // Qt's control gets the key only when neither the key nor its
        // characters were handled by the window.
        const bool charDone = Dispatch(still, alt ? WM_SYSCHAR : WM_CHAR, WPARAM(c.unicode()), LPARAM(l));
        done = done || charDone;
    }
    return done;
}

void CWndBinding::Focus(QEvent* ev)
{
    // The platform moves the focus by SetFocus; Qt moves it on its own for
    // its controls (and when the program loses activation).
    auto* e = static_cast<QFocusEvent*>(ev);
    CWnd* wnd = m_wnd;
    if (e->type() == QEvent::FocusIn) {
        if (CWnd::GetFocus() != wnd)
            wnd->SetFocus();
        return;
    }
    if (CWnd::GetFocus() == wnd) {
        QWidget* next = QApplication::focusWidget();
        if (!next || !CWnd::FromWidget(next))
            CWndBinding::LoseFocus(wnd);
    }
}

} // namespace oz::ui_detail

BOOL TrackMouseEvent(TRACKMOUSEEVENT* event)
{
    if (!event)
        return FALSE;
    CWnd* wnd = CWnd::FromHandle(event->hwndTrack);
    if (!wnd || !wnd->GetWidget())
        return FALSE;
    QWidget* w = wnd->GetWidget();
    if (event->dwFlags & TME_LEAVE) {
        w->setProperty(oz::ui_detail::kTrackLeave, !(event->dwFlags & TME_CANCEL));
    }
    return TRUE;
}
