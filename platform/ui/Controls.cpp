/*
 * Draws and drives the platform's standard child controls on top of CWnd: buttons, edits, combo
 * and list boxes, scroll bars, progress bars, sliders and spin buttons. Input handlers and control
 * messages end in the same setter methods, which change the control's members and invalidate the
 * window; OnPaint then redraws from those members. User actions are reported to the parent
 * synchronously, through NotifyParent as WM_COMMAND or as scroll and WM_NOTIFY messages, so
 * members are mostly brought up to date before the report. The controls also use one another: a
 * combo box owns an edit and a drop-down list, multi-line edits and list boxes own a scroll bar,
 * and a spin button reads and writes its buddy.
 */
#include "platform/ui/Controls.h"

#include "platform/gdi/Fonts.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/WindowDC.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <optional>

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

namespace {

// The font of controls that were given none: the dialog font, 8-point "MS Shell Dlg".
CFont* DefaultControlFont()
{
    // Made at the first call and shared by the controls that have no font of their own. Nothing
    // here deletes it, so the pointer stays valid for later callers, and none of them may change
    // or destroy it.
    static CFont* font = [] {
        auto* f = new CFont;
        // The size is in tenths of a point, so 80 is the 8-point dialog font.
        f->CreatePointFont(80, QStringLiteral("MS Shell Dlg"));
        return f;
    }();
    return font;
}

// Measuring and painting must both go through here. Caret positions, click positions, text heights
// and the drawn text agree only because they use the same font, including the same fallback when
// the window has none.
void SelectControlFont(CWnd* wnd, CDC& dc)
{
    CFont* font = wnd->GetFont();
    dc.SelectObject(font ? font : DefaultControlFont());
}

bool ShiftDown()
{
    // The high bit of the key state means that the key is down now; the low bit is the toggle
    // state and is masked off.
    return (oz::KeyStateService().GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

enum class EArrow { Up, Down, Left, Right };

// The glyph of an arrow button (a spin button's, a scroll bar's): a filled
// triangle pointing its way in the middle of the button, one pixel lower
// and to the right while the button is held.
void DrawArrowGlyph(CDC& dc, const CRect& button, EArrow way, COLORREF ink, bool pressed)
{
    const bool sideways = way == EArrow::Left || way == EArrow::Right;
    const int along = sideways ? button.Width() - 4 : button.Height() - 4;
    const int across = sideways ? button.Height() - 4 : button.Width() - 4;
    // The number of rows is limited by both directions, because row i is 2 * i + 1 pixels wide. A
    // 16 by 16 button leaves 12 by 12 after the margin, giving min(6, 12) - 1 = 5 rows of 1, 3, 5,
    // 7 and 9 pixels. A tiny button still gets one row, a large one at most eight.
    const int rows = std::clamp(std::min(across / 2, along) - 1, 1, 8);
    const int shift = pressed ? 1 : 0;
    const int cx = button.left + button.Width() / 2 + shift, cy = button.top + button.Height() / 2 + shift;
    for (int i = 0; i < rows; ++i) {
        // Row i counts from the tip.
        const int offset = i - rows / 2;
        switch (way) {
        case EArrow::Up: dc.FillSolidRect(cx - i, cy + offset, 2 * i + 1, 1, ink); break;
        case EArrow::Down: dc.FillSolidRect(cx - i, cy - offset, 2 * i + 1, 1, ink); break;
        case EArrow::Left: dc.FillSolidRect(cx + offset, cy - i, 1, 2 * i + 1, ink); break;
        case EArrow::Right: dc.FillSolidRect(cx - offset, cy - i, 1, 2 * i + 1, ink); break;
        }
    }
}

} // namespace

// Sends the notification code in the high word and the control's id in the low word, with the
// window handle in lParam. SendMessage returns after the parent's handler has run, so a caller
// must finish its own state changes first and expect that the handler may have called back into
// the control. Without a parent nothing is sent.
void NotifyParent(CWnd* control, UINT code)
{
    if (CWnd* parent = control->GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(control->GetDlgCtrlID(), int(code)), LPARAM(control->GetSafeHwnd()));
}

// ================================================================ CButton

BOOL CButton::Create(const QString& caption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("Button"), caption, dwStyle, rect, pParentWnd, nID);
}

bool CButton::IsPushKind() const
{
    // Besides the true push kinds, a check box or radio button with BS_PUSHLIKE counts, since it
    // is drawn as a button. Group boxes are kept out even if that bit is set.
    const UINT k = Kind();
    return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON || k == BS_OWNERDRAW || k == BS_PUSHBOX ||
           ((GetStyle() & BS_PUSHLIKE) && k != BS_GROUPBOX);
}

// Changes the mark without telling the parent; Clicked sends the notification for a user's click.
// The window test lets the state be set before the window exists.
void CButton::SetCheck(int nCheck)
{
    if (m_check != nCheck) {
        m_check = nCheck;
        if (GetSafeHwnd())
            Invalidate();
    }
}

// The check value sits in the low bits, and the pushed and focus flags are or-ed on top, so a
// checked button holding the focus reports BST_CHECKED | BST_FOCUS.
UINT CButton::GetState() const
{
    return UINT(m_check) | (m_pushed ? BST_PUSHED : 0) | (m_focused ? BST_FOCUS : 0);
}

void CButton::SetState(BOOL bHighlight)
{
    if (m_pushed != bool(bHighlight)) {
        m_pushed = bHighlight;
        if (GetSafeHwnd())
            Invalidate();
    }
}

void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw)
{
    // The low word of the style holds the button's own bits and is replaced as a whole. The high
    // word, with the WS_ styles such as visible and disabled, is left as it is.
    ModifyStyle(0xFFFF, nStyle & 0xFFFF);
    if (bRedraw && GetSafeHwnd())
        Invalidate();
}

// Has the effect of a user's click, with the automatic check change and the notification, but
// takes no focus and shows no pressed state. A disabled button ignores it.
void CButton::Click()
{
    if (!IsWindowEnabled())
        return;
    Clicked();
}

// The common end of a mouse click, a space key and Click. The automatic kinds change their own
// mark first; for the other kinds the mark is left alone and the parent decides in its handler.
void CButton::Clicked()
{
    switch (Kind()) {
    case BS_AUTOCHECKBOX: SetCheck(m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // Steps through unchecked, checked and indeterminate and back to unchecked: 0, 1, 2, 0.
    case BS_AUTO3STATE: SetCheck((m_check + 1) % 3); break;
    case BS_AUTORADIOBUTTON: {
        // Checks this one and clears the other auto radio buttons of its group.
        SetCheck(BST_CHECKED);
        CWnd* parent = GetParent();
        if (!parent)
            break;
        const auto& siblings = parent->Children();
        const auto me = std::find(siblings.begin(), siblings.end(), this);
        // A group starts at a sibling with WS_GROUP and runs to just before the next one. With
        // children A (group), B, C, D (group), E, a click on C walks back over B to A, then the
        // loop below visits A, B and C and stops at D. Creation order and WS_GROUP therefore
        // decide which buttons exclude each other.
        auto first = me;
        while (first != siblings.begin() && !((*first)->GetStyle() & WS_GROUP))
            --first;
        for (auto it = first; it != siblings.end(); ++it) {
            // The first sibling is exempt, because it normally carries the WS_GROUP that opened
            // this group and would end the loop at once.
            if (it != first && ((*it)->GetStyle() & WS_GROUP))
                break;
            // Other kinds of control may stand between the radio buttons of a group and are passed
            // over. Clearing a button goes through SetCheck, so its parent gets no notification
            // for it.
            auto* button = dynamic_cast<CButton*>(*it);
            if (button && button != this && button->Kind() == BS_AUTORADIOBUTTON)
                button->SetCheck(BST_UNCHECKED);
        }
        break;
    }
    default: break;
    }
    // Sent after the marks are settled, so the parent's handler reads the new state. It is the
    // last step, as the handler may do anything with the button.
    NotifyParent(this, BN_CLICKED);
}

// The button messages lead to the same methods that code calls directly, so both ways behave
// alike. For BM_SETSTYLE the redraw flag is taken from the low word of lParam.
LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BM_GETCHECK: return m_check;
    case BM_SETCHECK: SetCheck(int(wParam)); return 0;
    case BM_GETSTATE: return GetState();
    case BM_SETSTATE: SetState(BOOL(wParam)); return 0;
    case BM_SETSTYLE: SetButtonStyle(UINT(wParam), BOOL(LOWORD(uintptr_t(lParam)))); return 0;
    case BM_CLICK: Click(); return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// Passes the drawing on to the parent. The structure and the device context it points to live on
// the stack of OnPaint, so they are valid during this call and must not be kept.
void CButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_DRAWITEM, WPARAM(GetDlgCtrlID()), LPARAM(lpDrawItemStruct));
}

BOOL CButton::OnEraseBkgnd(CDC* pDC)
{
    if (Kind() == BS_OWNERDRAW)
        return TRUE;   // the owner draws everything
    return CWnd::OnEraseBkgnd(pDC);
}

// Prepares the context for the three painters: font, transparent background so that the face shows
// between the letters, and grey text for a disabled button. It must run before text is measured,
// as PaintGroup does.
void CButton::SelectTextFont(CDC& dc)
{
    SelectControlFont(this, dc);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
}

void CButton::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (Kind() == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = UINT(GetDlgCtrlID());
        dis.itemAction = ODA_DRAWENTIRE;
        // The owner sees just these flags, so pressed, focus, disabled and checked must all be
        // folded in here. The indeterminate state has no flag and arrives as not checked.
        dis.itemState = (m_pushed ? ODS_SELECTED : 0) | (m_focused ? ODS_FOCUS : 0) |
                        (IsWindowEnabled() ? 0 : ODS_DISABLED) | (m_check == BST_CHECKED ? ODS_CHECKED : 0);
        dis.hwndItem = GetSafeHwnd();
        dis.hDC = &dc;
        dis.rcItem = rc;
        DrawItem(&dis);
        return;
    }
    switch (Kind()) {
    case BS_GROUPBOX: PaintGroup(dc, rc); break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        if (GetStyle() & BS_PUSHLIKE)
            PaintPush(dc, rc);
        else
            PaintCheck(dc, rc, false);
        break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        if (GetStyle() & BS_PUSHLIKE)
            PaintPush(dc, rc);
        else
            PaintCheck(dc, rc, true);
        break;
    default: PaintPush(dc, rc); break;
    }
}

// Draws one of three looks: a flat shadow frame while the button is held, a sunken edge for a
// push-like button that stays checked, and a raised edge otherwise.
void CButton::PaintPush(CDC& dc, const CRect& client)
{
    CRect rc = client;
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    const bool isDefault = Kind() == BS_DEFPUSHBUTTON;
    // Down covers both being held and, for push-like check boxes and radio buttons, being checked.
    // Both shift the text by one pixel; the edge below tells them apart through m_pushed.
    const bool down = m_pushed || ((GetStyle() & BS_PUSHLIKE) && m_check == BST_CHECKED);
    // The default button's dark frame takes one pixel on each side, and rc shrinks by it, so the
    // edge, the text and the focus rectangle drawn later stay inside the frame.
    if (isDefault) {
        dc.Draw3dRect(&rc, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        rc.DeflateRect(1, 1);
    }
    if (down && m_pushed) {
        dc.Draw3dRect(&rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    } else {
        CRect edge = rc;
        dc.DrawEdge(&edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    SelectTextFont(dc);
    CRect text = rc;
    if (down)
        text.OffsetRect(1, 1);
    UINT format = DT_SINGLELINE | DT_VCENTER;
    // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so it serves as the mask for the
    // alignment. With neither bit set the text is centred, the usual look of a push button.
    const DWORD align = GetStyle() & BS_CENTER;
    format |= align == BS_LEFT ? DT_LEFT : align == BS_RIGHT ? DT_RIGHT : DT_CENTER;
    if (GetStyle() & BS_MULTILINE)
        format = (format & ~DT_SINGLELINE) | DT_WORDBREAK;
    dc.DrawText(GetWindowText(), &text, format);
    if (m_focused) {
        CRect focus = rc;
        focus.DeflateRect(3, 3);
        dc.DrawFocusRect(&focus);
    }
}

// Draws the 13-pixel box or circle, then the label beside it with a gap of 4 pixels. The mark is
// centred vertically: in a client area 21 pixels high it starts at (21 - 13) / 2 = 4. With
// BS_LEFTTEXT it stands at the right edge and the text runs up to it.
void CButton::PaintCheck(CDC& dc, const CRect& rc, bool radio)
{
    constexpr int kBox = 13;
    const bool leftText = (GetStyle() & BS_LEFTTEXT) != 0;
    const int top = rc.top + (rc.Height() - kBox) / 2;
    const int left = leftText ? rc.right - kBox : rc.left;
    CRect box(left, top, left + kBox, top + kBox);
    // The inside turns from window colour to button face while the button is held or disabled;
    // this is the feedback a check box gives during a press, before its mark changes.
    const COLORREF inside = GetSysColor(m_pushed || !IsWindowEnabled() ? COLOR_BTNFACE : COLOR_WINDOW);
    const COLORREF mark = GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (radio) {
        CBrush fill;
        fill.CreateSolidBrush(inside);
        CPen shadow;
        shadow.CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        CBrush* oldBrush = dc.SelectObject(&fill);
        CPen* oldPen = dc.SelectObject(&shadow);
        dc.Ellipse(box.left, box.top, box.right - 1, box.bottom - 1);
        if (m_check == BST_CHECKED) {
            CBrush dot;
            dot.CreateSolidBrush(mark);
            dc.SelectObject(&dot);
            CPen none;
            none.CreatePen(PS_NULL, 0, 0);
            dc.SelectObject(&none);
            dc.Ellipse(box.left + 4, box.top + 4, box.left + 9, box.top + 9);
            dc.SelectObject(&shadow);
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    } else {
        CRect edge = box;
        dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        dc.FillSolidRect(&edge, inside);
        if (m_check != BST_UNCHECKED) {
            // The indeterminate state uses the same tick as the checked one, in grey.
            const COLORREF c = m_check == BST_INDETERMINATE ? GetSysColor(COLOR_GRAYTEXT) : mark;
            // The tick: seven columns, three pixels high each.
            for (int i = 0; i < 7; ++i) {
                // The tops of the columns are 5, 6, 7, 6, 5, 4 and 3 pixels below the box: a short
                // stroke down over three columns, then a longer one up.
                const int x = box.left + 3 + i;
                const int y = box.top + (i < 3 ? 5 + i : 9 - i);
                dc.FillSolidRect(x, y, 1, 3, c);
            }
        }
    }
    SelectTextFont(dc);
    CRect text = rc;
    if (leftText)
        text.right = box.left - 4;
    else
        text.left = box.right + 4;
    dc.DrawText(GetWindowText(), &text, DT_SINGLELINE | DT_VCENTER | (leftText ? DT_RIGHT : DT_LEFT));
    if (m_focused) {
        CRect focus = text;
        const CSize size = dc.GetTextExtent(GetWindowText());
        focus.right = std::min<int>(focus.right, focus.left + size.cx + 1);
        focus.top = rc.top + (rc.Height() - size.cy) / 2 - 1;
        focus.bottom = focus.top + size.cy + 2;
        focus.left -= 1;
        dc.DrawFocusRect(&focus);
    }
}

void CButton::PaintGroup(CDC& dc, const CRect& rc)
{
    SelectTextFont(dc);
    const QString text = GetWindowText();
    // An empty caption is measured as one letter, so the frame keeps the same top as that of a
    // captioned group box beside it.
    const CSize size = dc.GetTextExtent(text.isEmpty() ? QStringLiteral("X") : text);
    CRect frame = rc;
    frame.top += size.cy / 2;
    dc.DrawEdge(&frame, EDGE_ETCHED, BF_RECT);
    if (!text.isEmpty()) {
        const CSize extent = dc.GetTextExtent(text);
        CRect caption(rc.left + 8, rc.top, rc.left + 8 + extent.cx + 4, rc.top + extent.cy);
        // Filling the caption's rectangle with the window background breaks the frame line behind
        // the text. Two pixels stay free on each side of the text.
        dc.FillSolidRect(&caption, GetBackgroundColor());
        caption.left += 2;
        dc.DrawText(text, &caption, DT_SINGLELINE | DT_LEFT | DT_TOP);
    }
}

// Takes the focus, then the mouse capture, so that moves and the release reach the button even
// outside its area. m_tracking marks a mouse press in progress, and OnMouseMove and OnLButtonUp do
// nothing without it.
void CButton::OnLButtonDown(UINT, CPoint)
{
    if (Kind() == BS_GROUPBOX || !IsWindowEnabled())
        return;
    SetFocus();
    SetCapture();
    m_tracking = true;
    SetState(TRUE);
}

// The second press of a quick pair arrives as a double click instead of a button-down, so it is
// treated as another press; otherwise every second fast click would be lost.
void CButton::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    OnLButtonDown(nFlags, point);
}

void CButton::OnMouseMove(UINT, CPoint point)
{
    if (!m_tracking)
        return;
    CRect rc;
    GetClientRect(&rc);
    // The button looks pressed only while the pointer is over it, which shows the user that
    // letting go outside cancels the click.
    SetState(rc.PtInRect(point));
}

void CButton::OnLButtonUp(UINT, CPoint point)
{
    if (!m_tracking)
        return;
    // The press is fully ended, with tracking off, capture released and the raised look back,
    // before Clicked runs. The parent's handler may open a dialog or destroy the button, so no
    // step follows Clicked.
    m_tracking = false;
    ReleaseCapture();
    CRect rc;
    GetClientRect(&rc);
    SetState(FALSE);
    if (rc.PtInRect(point))
        Clicked();
}

void CButton::OnKeyDown(UINT nChar, UINT, UINT)
{
    // Space shows the pressed state on key-down and the click follows on key-up. Auto-repeat does
    // no harm, as SetState ignores a value that is already set.
    if (nChar == VK_SPACE && Kind() != BS_GROUPBOX && IsWindowEnabled())
        SetState(TRUE);
}

void CButton::OnKeyUp(UINT nChar, UINT, UINT)
{
    // A key-up counts only if the button is pushed, so the release of a space pressed in another
    // window, or cancelled by a loss of focus, clicks nothing.
    if (nChar == VK_SPACE && m_pushed) {
        SetState(FALSE);
        Clicked();
    }
}

void CButton::OnSetFocus(CWnd*)
{
    m_focused = true;
    Invalidate();
    if (GetStyle() & BS_NOTIFY)
        NotifyParent(this, BN_SETFOCUS);
}

void CButton::OnKillFocus(CWnd*)
{
    m_focused = false;
    // Losing the focus cancels a press made with the space key. A press made with the mouse stays,
    // because the capture is still held and OnLButtonUp will end it.
    if (m_pushed && !m_tracking)
        m_pushed = false;
    Invalidate();
    if (GetStyle() & BS_NOTIFY)
        NotifyParent(this, BN_KILLFOCUS);
}

// Tells the dialog how to treat the button: which one is the default, which may become it while
// focused, and which are radio buttons that the arrow keys move between. A group box answers as
// static.
UINT CButton::OnGetDlgCode()
{
    switch (Kind()) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
    }
}

// ================================================================ CEdit

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("Edit"), QString(), dwStyle, rect, pParentWnd, nID);
}

// m_selEnd is the caret and m_selStart the other end of the selection. A negative end means the
// end of the text, so (0, -1) selects everything, and other values are clamped: in a text of 5
// characters, (2, 99) gives 2 to 5. While a text is held back, the request is kept for it and
// applied by FinishTyping.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL)
{
    if (m_held) {   // the selection goes with the held text
        m_heldSel = std::make_pair(nStartChar, nEndChar);
        return;
    }
    const int length = GetWindowTextLength();
    if (nStartChar < 0) {   // -1: no selection, the caret stays
        m_selStart = m_selEnd;
    } else {
        m_selStart = std::clamp(nStartChar, 0, length);
        m_selEnd = nEndChar < 0 ? length : std::clamp(nEndChar, 0, length);
    }
    if (GetSafeHwnd())
        Invalidate();
}

// The selection may have been made backwards, with the caret before its start, so the two ends are
// put in order for callers that cut or replace text.
void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    nStartChar = std::min(m_selStart, m_selEnd);
    nEndChar = std::max(m_selStart, m_selEnd);
}

void CEdit::ReplaceSel(const QString& text, BOOL)
{
    Replace(text, true);
}

void CEdit::SetLimitText(UINT nMax)
{
    // Zero stands for practically no limit. The new limit is checked when text is inserted by
    // Replace; text already present is not cut.
    m_limit = nMax == 0 ? 0x7FFFFFFE : nMax;
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly)
{
    ModifyStyle(bReadOnly ? 0 : ES_READONLY, bReadOnly ? ES_READONLY : 0);
    Invalidate();
    return TRUE;
}

// Applies the text that the parent wrote while the user was typing and WindowProc held back. It is
// called when the typing is over: on Enter, when the focus leaves, and before a spin button steps.
void CEdit::FinishTyping()
{
    if (!m_held || !GetSafeHwnd())
        return;
    // Both values are copied and the held state is cleared before the text is set, because
    // SetWindowText comes back through WindowProc, which resets the held members and notifies the
    // parent, and the parent may write again.
    const QString text = *m_held;
    const std::optional<std::pair<int, int>> sel = m_heldSel;
    m_held.reset();
    m_heldSel.reset();
    SetWindowText(text);
    if (GetWindowText() != text)
        return;   // the parent has written something else meanwhile
    // The selection is restored after the text, since setting a text puts the caret at 0. Without
    // a requested selection a focused edit gets its caret at the end, ready for more typing.
    if (sel)
        SetSel(sel->first, sel->second);
    else if (m_focused)
        SetSel(int(text.size()), int(text.size()));
}

// The one path for inserting and deleting: it replaces the selection with the filtered text and
// puts the caret after it. An empty insert deletes the selection. byUser marks keystrokes, during
// whose notifications the parent's writes are held back. Returns false when nothing changed, and
// then sends no EN_UPDATE or EN_CHANGE.
bool CEdit::Replace(const QString& insert, bool notify, bool byUser)
{
    QString text = GetWindowText();
    int a = 0, b = 0;
    GetSel(a, b);
    QString piece = insert;
    if (GetStyle() & ES_UPPERCASE)
        piece = piece.toUpper();
    if (GetStyle() & ES_LOWERCASE)
        piece = piece.toLower();
    if (!(GetStyle() & ES_MULTILINE))
        piece.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // The selected characters are about to go and so count as free room. With a limit of 5, the
    // text "abcd" and "bc" selected, room is 5 - (4 - 2) = 3: inserting "XYZW" gives "aXYZd" and
    // EN_MAXTEXT. Room is negative if the text is already over the limit; then nothing is
    // inserted, but the selection is still removed.
    const qsizetype room = qsizetype(m_limit) - (text.size() - (b - a));
    if (room < piece.size()) {
        piece.truncate(std::max<qsizetype>(0, room));
        if (notify)
            NotifyParent(this, EN_MAXTEXT);
    }
    if (piece.isEmpty() && a == b)
        return false;
    text.replace(a, b - a, piece);
    // Going past the edit's own WM_SETTEXT handling matters: that would move the caret to 0 and
    // send a second pair of notifications.
    CWnd::DefWindowProc(WM_SETTEXT, 0, LPARAM(&text));   // the text itself, without the notification
    m_selStart = m_selEnd = a + int(piece.size());
    Invalidate();
    if (byUser) {
        // A new keystroke: what the program wrote in answer to the last one
        // is answered again by this one.
        m_held.reset();
        m_heldSel.reset();
    }
    if (notify) {
        // Raised around the notifications, so that WM_SETTEXT can tell a write made in answer to
        // typing from an ordinary one. It is a counter, not a flag, because a handler may cause
        // another keystroke to be processed before it returns.
        m_typing += byUser ? 1 : 0;
        NotifyParent(this, EN_UPDATE);
        NotifyParent(this, EN_CHANGE);
        m_typing -= byUser ? 1 : 0;
    }
    return true;
}

namespace {

// Where a request of a control's own vertical scroll bar (WM_VSCROLL) puts
// the first line shown, from the current one, a line's and a page's step and
// the far end (clamped by the caller); none for a request that moves nothing.
std::optional<int> ScrollBarTarget(WPARAM request, int current, int line, int page, int end)
{
    // Positions are in the caller's own unit, pixels for an edit and rows for a list box. The
    // thumb requests carry theirs in the high word as a signed 16-bit number. SB_ENDSCROLL falls
    // to the default and moves nothing.
    switch (LOWORD(request)) {
    case SB_LINEUP: return current - line;
    case SB_LINEDOWN: return current + line;
    case SB_PAGEUP: return current - page;
    case SB_PAGEDOWN: return current + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return int(short(HIWORD(request)));
    case SB_TOP: return 0;
    case SB_BOTTOM: return end;
    default: return std::nullopt;
    }
}

} // namespace

LRESULT CEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // A write has one of three outcomes, tested in this order: an echo of the present text during
    // typing is swallowed, a different text during typing is held if the edit has the focus, and
    // any other write takes effect at once and puts the caret at 0. A null lParam means an empty
    // text.
    case WM_SETTEXT: {
        const QString text = lParam ? *reinterpret_cast<const QString*>(lParam) : QString();
        if (m_typing > 0 && text == GetWindowText()) {
            // The parent writes back what the user typed (a DDX round trip,
            // a spin's echo): nothing changes, neither the caret nor the
            // selection, nobody is told, and an earlier held write is taken back.
            m_held.reset();
            m_heldSel.reset();
            return TRUE;
        }
        if (m_typing > 0 && m_focused) {
            // Written by the parent while it answers the user's own change
            // (a correction, a value put back, a spin's echo): held until
            // the typing ends, so that the keys typed stay where they went.
            m_held = text;
            m_heldSel.reset();
            return TRUE;
        }
        m_held.reset();
        m_heldSel.reset();
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        m_selStart = m_selEnd = 0;
        Invalidate();
        // As on the platform, setting the text notifies the parent.
        NotifyParent(this, EN_UPDATE);
        NotifyParent(this, EN_CHANGE);
        return r;
    }
    case EM_GETSEL: {
        int a = 0, b = 0;
        GetSel(a, b);
        // Either pointer may be null. The pointers receive the full positions, while the return
        // value packs each of them into 16 bits.
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(a);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(b);
        return MAKELONG(a, b);
    }
    case EM_SETSEL: SetSel(int(wParam), int(lParam)); return 0;
    case EM_REPLACESEL: ReplaceSel(lParam ? *reinterpret_cast<const QString*>(lParam) : QString()); return 0;
    case EM_LIMITTEXT: SetLimitText(UINT(wParam)); return 0;
    case EM_SETREADONLY: return SetReadOnly(BOOL(wParam));
    case WM_VSCROLL: {
        if (!HasVerticalBar())
            return CWnd::WindowProc(message, wParam, lParam);
        // A page is the visible height less one line, so that the last line read stays in view as
        // the first. With 100 pixels and lines of 13 a page is 87; in a very low edit it is still
        // one line.
        const int line = LineHeight(), page = std::max(line, TextArea().Height() - line);
        // The far end passed for SB_BOTTOM is just a number beyond any likely text height;
        // ScrollTextTo clamps it to the real end.
        if (const std::optional<int> to = ScrollBarTarget(wParam, m_scrollY, line, page, 1 << 30))
            ScrollTextTo(*to);
        return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// OnPaint fills the whole client area itself, so erasing first would only add flicker.
BOOL CEdit::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

CEdit::CEdit() = default;
CEdit::~CEdit() = default;

bool CEdit::HasVerticalBar() const { return (GetStyle() & ES_MULTILINE) && (GetStyle() & WS_VSCROLL); }

// The area for text, shared by layout, scrolling and painting: the client area less a 2-pixel
// border, the scroll bar and a 1-pixel margin. With a border and a bar 17 pixels wide, a client
// width of 100 leaves 100 - 4 - 17 - 2 = 77.
CRect CEdit::TextArea()
{
    CRect rc;
    GetClientRect(&rc);
    if ((GetExStyle() & WS_EX_CLIENTEDGE) || (GetStyle() & WS_BORDER))
        rc.DeflateRect(2, 2);
    if (HasVerticalBar())
        rc.right = std::max(rc.left, rc.right - GetSystemMetrics(SM_CXVSCROLL));
    rc.DeflateRect(1, 1);
    return rc;
}

// Lets DrawText measure the wrapped text without drawing it. The flags must match those OnPaint
// uses for multi-line text, or the scroll range would not fit what is drawn. The width is kept at
// 1 or more, so a very narrow edit can be measured too.
int CEdit::TextHeight(const CRect& area)
{
    CClientDC dc(this);
    SelectControlFont(this, dc);
    CRect calc(0, 0, std::max(1, area.Width()), 0);
    dc.DrawText(GetWindowText(), &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return calc.Height();
}

// At least 1, so that a scroll step made from it moves the text.
int CEdit::LineHeight()
{
    CClientDC dc(this);
    SelectControlFont(this, dc);
    return std::max<int>(1, dc.GetTextExtent(QStringLiteral("X")).cy);
}

namespace {

// A control's own vertical scroll bar: a child along its right edge, inside
// its border, made at first need, moved with the control, shown.
void PlaceOwnVerticalBar(CWnd& control, std::unique_ptr<CScrollBar>& bar)
{
    CRect rc;
    control.GetClientRect(&rc);
    if ((control.GetExStyle() & WS_EX_CLIENTEDGE) || (control.GetStyle() & WS_BORDER))
        rc.DeflateRect(2, 2);
    // The position is worked out anew at each call, as the control may have been resized. If the
    // control is narrower than a scroll bar, the left edge is held at its border.
    const CRect place(std::max(rc.left, rc.right - GetSystemMetrics(SM_CXVSCROLL)), rc.top, rc.right, rc.bottom);
    if (!bar) {
        bar = std::make_unique<CScrollBar>();
        bar->Create(WS_CHILD | WS_VISIBLE | SBS_VERT, place, &control, 0);
        return;
    }
    CRect now;
    bar->GetWindowRect(&now);
    control.ScreenToClient(&now);
    // The callers run this while they paint, so the bar is moved only if its place really changed;
    // moving it at each paint would cause needless further painting.
    if (now != place)
        bar->MoveWindow(&place);
    if (!bar->IsWindowVisible())
        bar->ShowWindow(SW_SHOWNA);
}

} // namespace

// Brings the scroll bar in line with the present text and size. OnPaint calls it first, so changes
// of text, font or size need no bar update of their own; they just have to cause a repaint.
void CEdit::LayOutBar()
{
    if (!HasVerticalBar())
        return;
    PlaceOwnVerticalBar(*this, m_vbar);
    const CRect area = TextArea();
    const int total = TextHeight(area);
    const int page = std::max(1, area.Height());
    // Text that became shorter, or an edit that became taller, may leave the old position beyond
    // the end, so it is pulled back before it is used.
    m_scrollY = std::clamp(m_scrollY, 0, std::max(0, total - page));
    // Range and page are in pixels. Text 200 pixels high in an area of 60 gives the range 0 to 199
    // with page 60, whose last position is 199 - 60 + 1 = 140, the same limit as total - page
    // above.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, std::max(0, total - 1), UINT(page), m_scrollY, 0};
    m_vbar->SetScrollInfo(&info, TRUE);
    // When the whole text fits, the bar stays in its place but is disabled, so the width for the
    // text does not change and the lines do not wrap anew.
    m_vbar->EnableWindow(total > page);
}

// Scrolls to a pixel offset from the top of the text, clamped so that the last line stays at the
// bottom. An unchanged position returns early and saves a repaint. The bar does not move by
// itself, so its thumb is set here too.
void CEdit::ScrollTextTo(int y)
{
    if (!HasVerticalBar())
        return;
    const CRect area = TextArea();
    const int limit = std::max(0, TextHeight(area) - std::max(1, area.Height()));
    const int to = std::clamp(y, 0, limit);
    if (to == m_scrollY)
        return;
    m_scrollY = to;
    if (m_vbar)
        m_vbar->SetScrollPos(m_scrollY);
    Invalidate();
}

// A positive delta turns the wheel away from the user and moves toward the start. One notch is
// 120: with lines of 13 pixels the text moves 120 * 3 * 13 / 120 = 39 pixels. An edit without a
// scroll bar leaves the wheel to the base class.
BOOL CEdit::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if (!HasVerticalBar())
        return CWnd::OnMouseWheel(nFlags, zDelta, pt);
    // Three lines a notch, as the platform's default.
    ScrollTextTo(m_scrollY - zDelta * 3 * LineHeight() / 120);
    return TRUE;
}

void CEdit::OnPaint()
{
    // Comes before the painting starts, because it may correct m_scrollY, which is used below to
    // shift the text.
    LayOutBar();
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const bool editable = IsWindowEnabled() && !(GetStyle() & ES_READONLY);
    dc.FillSolidRect(&rc, GetSysColor(editable ? COLOR_WINDOW : COLOR_BTNFACE));
    if ((GetExStyle() & WS_EX_CLIENTEDGE) || (GetStyle() & WS_BORDER)) {
        CRect edge = rc;
        dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    }
    rc = TextArea();
    if (HasVerticalBar()) {
        // The text is drawn shifted up by the scroll offset, in a rectangle as high as the whole
        // text. The clip keeps the lines above and below the view off the border.
        dc.IntersectClipRect(rc.left, rc.top, rc.right, rc.bottom);
        rc.top -= m_scrollY;
        rc.bottom = rc.top + std::max(rc.Height(), TextHeight(TextArea()));
    }
    SelectControlFont(this, dc);
    dc.SetBkMode(TRANSPARENT);
    QString text = GetWindowText();
    // One star for each character, so positions in the shown text equal those in the real one, and
    // the caret and selection offsets measured below fit.
    if (GetStyle() & ES_PASSWORD)
        text = QString(text.size(), QChar(u'*'));
    const DWORD align = GetStyle() & 3;
    UINT format = align == ES_CENTER ? DT_CENTER : align == ES_RIGHT ? DT_RIGHT : DT_LEFT;
    format |= (GetStyle() & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    int a = 0, b = 0;
    GetSel(a, b);
    CRect selected;
    // The highlight is placed by measuring the text from the left edge, which holds only for a
    // left-aligned single line. In other layouts, or without the focus, no highlight is drawn.
    if (m_focused && a != b && format == (DT_LEFT | DT_SINGLELINE)) {
        const int x0 = rc.left + dc.GetTextExtent(text.left(a)).cx;
        const int x1 = rc.left + dc.GetTextExtent(text.left(b)).cx;
        const int h = dc.GetTextExtent(QStringLiteral("X")).cy;
        selected.SetRect(x0, rc.top, x1, rc.top + h);
        dc.FillSolidRect(&selected, GetSysColor(COLOR_HIGHLIGHT));
    }
    dc.SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    dc.DrawText(text, &rc, format | DT_NOPREFIX);
    if (!selected.IsRectEmpty()) {
        // The selected characters in the highlight's own text colour, as the
        // list boxes draw their selected rows: readable on the highlight.
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(&selected);
        dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        dc.DrawText(text, &rc, format | DT_NOPREFIX);
        dc.RestoreDC(saved);
    }
    // The caret is a line one pixel wide, drawn while nothing is selected. Its place is the width
    // of the text before it.
    if (m_focused && a == b && (format & DT_SINGLELINE) && align == ES_LEFT) {
        const int x = rc.left + dc.GetTextExtent(text.left(m_selEnd)).cx;
        dc.FillSolidRect(x, rc.top, 1, dc.GetTextExtent(QStringLiteral("X")).cy, GetSysColor(COLOR_WINDOWTEXT));
    }
}

void CEdit::OnChar(UINT nChar, UINT, UINT)
{
    // Tested before the read-only check, so that the text of a read-only edit can still be
    // selected.
    if (nChar == 1) {   // Ctrl+A selects the whole text
        SetSel(0, -1);
        return;
    }
    if (GetStyle() & ES_READONLY)
        return;
    if (nChar == VK_BACK) {
        int a = 0, b = 0;
        GetSel(a, b);
        // Backspace without a selection first selects the character before the caret and then
        // deletes it like any selection: in "abc" with the caret at 2 the range is 1 to 2, which
        // leaves "ac" and the caret at 1. At the start of the text nothing is selected and Replace
        // does nothing.
        if (a == b && a > 0)
            m_selStart = a - 1, m_selEnd = b;
        Replace(QString(), true, true);
        return;
    }
    // Enter gives a new line in a multi-line edit with ES_WANTRETURN, and
    // Ctrl+Enter (a line feed) in any multi-line edit, as on the platform.
    if (nChar == VK_RETURN || nChar == 0x0A) {
        const bool multiLine = (GetStyle() & ES_MULTILINE) != 0;
        if (multiLine && (nChar == 0x0A || (GetStyle() & ES_WANTRETURN)))
            Replace(QStringLiteral("\r\n"), true, true);
        else
            FinishTyping();
        return;
    }
    // Other control characters, such as Tab or Escape, are not text. The Delete key is handled in
    // OnKeyDown.
    if (nChar < 0x20 || nChar == 0x7F)
        return;
    const QChar c = QChar(char16_t(nChar));
    // Filters typed characters only; text set or inserted by the program goes in as it is, with
    // signs or letters.
    if ((GetStyle() & ES_NUMBER) && !c.isDigit())
        return;
    Replace(QString(c), true, true);
}

// Handles the keys that give no character. The movement keys change the caret, m_selEnd; with
// Shift the other end stays, so Shift+Left twice from 3 selects 1 to 3. Without Shift both ends
// move together, which drops a selection.
void CEdit::OnKeyDown(UINT nChar, UINT, UINT)
{
    const int length = GetWindowTextLength();
    const bool extend = ShiftDown();
    int caret = m_selEnd;
    switch (nChar) {
    case VK_LEFT: caret = std::max(0, caret - 1); break;
    case VK_RIGHT: caret = std::min(length, caret + 1); break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = length; break;
    case VK_DELETE:
        if (GetStyle() & ES_READONLY)
            return;
        // The counterpart of Backspace: without a selection the character after the caret is
        // selected, then deleted. At the end of the text there is nothing to select and Replace
        // returns without a change.
        if (m_selStart == m_selEnd && m_selEnd < length)
            m_selEnd = m_selEnd + 1;
        Replace(QString(), true, true);
        return;
    case VK_RETURN: FinishTyping(); return;
    case VK_UP:
    case VK_DOWN:
        // UDS_ARROWKEYS: the arrow keys step the spin button this edit is the buddy of.
        if (CWnd* parent = GetParent())
            for (CWnd* sibling : parent->Children())
                if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(sibling);
                    spin && spin->GetBuddy() == this && (spin->GetStyle() & UDS_ARROWKEYS) && spin->IsWindowEnabled()) {
                    // The delta follows the key, not the range. Step turns it round when the spin
                    // button's range runs downward.
                    spin->Step(nChar == VK_UP ? 1 : -1);
                    return;
                }
        return;
    default: return;
    }
    m_selEnd = caret;
    if (!extend)
        m_selStart = caret;
    Invalidate();
}

// Finds the gap between characters that lies nearest to the click by measuring each beginning of
// the text. With characters 7 pixels wide and a click 10 pixels in, the distances are 10, 3 and 4,
// so the caret goes to position 1. On a tie the earlier gap wins.
int CEdit::CharFromPoint(CPoint point)
{
    const QString text = GetWindowText();
    const DWORD align = GetStyle() & 3;
    // The measuring below fits only a left-aligned single line. In multi-line, centred and
    // right-aligned edits a click is taken as the end of the text.
    if ((GetStyle() & ES_MULTILINE) || align != ES_LEFT)
        return int(text.size());
    CRect rc;
    GetClientRect(&rc);
    if ((GetExStyle() & WS_EX_CLIENTEDGE) || (GetStyle() & WS_BORDER))
        rc.DeflateRect(2, 2);
    rc.DeflateRect(1, 1);
    CClientDC dc(this);
    SelectControlFont(this, dc);
    const QString shown = (GetStyle() & ES_PASSWORD) ? QString(text.size(), QChar(u'*')) : text;
    int best = 0, bestDistance = std::abs(point.x - rc.left);
    for (int i = 1; i <= int(shown.size()); ++i) {
        const int distance = std::abs(point.x - (rc.left + dc.GetTextExtent(shown.left(i)).cx));
        if (distance < bestDistance)
            best = i, bestDistance = distance;
    }
    return best;
}

void CEdit::OnLButtonDown(UINT nFlags, CPoint point)
{
    // The caret goes where the text was clicked; Shift extends the selection
    // to there, and a drag with the button down selects.
    SetFocus();
    const int at = CharFromPoint(point);
    m_selEnd = at;
    if (!(nFlags & MK_SHIFT))
        m_selStart = at;
    m_selecting = true;
    // With the capture the drag goes on when the pointer leaves the edit, and the release is
    // received wherever it happens.
    SetCapture();
    Invalidate();
}

void CEdit::OnMouseMove(UINT nFlags, CPoint point)
{
    // The button is checked as well as the flag, so that a release which did not reach the edit
    // does not leave the selection following the pointer.
    if (!m_selecting || !(nFlags & MK_LBUTTON))
        return;
    const int at = CharFromPoint(point);
    if (at != m_selEnd) {
        m_selEnd = at;
        Invalidate();
    }
}

void CEdit::OnLButtonUp(UINT, CPoint)
{
    if (!m_selecting)
        return;
    m_selecting = false;
    // The capture may have gone to another window during the drag; it must not be taken from that
    // one.
    if (GetCapture() == this)
        ReleaseCapture();
}

void CEdit::OnLButtonDblClk(UINT, CPoint point)
{
    // A double click selects the word under it (a run of letters and digits).
    const QString text = GetWindowText();
    int a = std::min(CharFromPoint(point), int(text.size()));
    int b = a;
    // Full stops and commas count as part of the word too, so a double click on 1,250.5 takes the
    // whole number, not just the digits between two separators. The bounds test lets the loops
    // below run up to both ends of the text.
    const auto inWord = [&](int i) { return i >= 0 && i < int(text.size()) && (text[i].isLetterOrNumber() || text[i] == u'.' || text[i] == u','); };
    while (a > 0 && inWord(a - 1))
        --a;
    while (inWord(b))
        ++b;
    SetFocus();
    m_selStart = a;
    m_selEnd = b;
    Invalidate();
}

void CEdit::OnSetFocus(CWnd*)
{
    m_focused = true;
    Invalidate();
    NotifyParent(this, EN_SETFOCUS);
}

void CEdit::OnKillFocus(CWnd*)
{
    // Unfocused first: the focus may leave while the parent still answers a
    // key (a question box), and the held text must not be held again.
    m_focused = false;
    // Comes before EN_KILLFOCUS, so that a parent reading the edit in that handler gets the final
    // text.
    FinishTyping();
    Invalidate();
    NotifyParent(this, EN_KILLFOCUS);
}

UINT CEdit::OnGetDlgCode()
{
    // A multi-line edit keeps Enter when it has ES_WANTRETURN, and
    // Ctrl+Enter always; Enter without the style goes to the dialog's default
    // button, and Tab and Escape stay the dialog's. Asked without a key, the
    // answer is the edit's Enter rule.
    UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (!(GetStyle() & ES_MULTILINE))
        return code;
    const MSG* current = GetCurrentMessage();
    // When the dialog asks about a certain key, WM_GETDLGCODE carries the key's message in lParam.
    // The current message is checked first, because the method may also be called while another
    // message is handled, and its lParam would not be such a pointer.
    const MSG* key = current && current->message == WM_GETDLGCODE ? reinterpret_cast<const MSG*>(current->lParam) : nullptr;
    const bool ctrl = (oz::KeyStateService().GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (!key) {
        if (GetStyle() & ES_WANTRETURN)
            code |= DLGC_WANTALLKEYS;
    } else if ((key->message == WM_KEYDOWN || key->message == WM_CHAR) &&
               (key->wParam == VK_RETURN || (key->message == WM_CHAR && key->wParam == 0x0A))) {
        if ((GetStyle() & ES_WANTRETURN) || ctrl)
            code |= DLGC_WANTALLKEYS;
    }
    return code;
}

// ================================================================ item lists

int CListItems::Add(const QString& text, bool sorted)
{
    if (!sorted) {
        items.push_back({text, 0});
        return int(items.size()) - 1;
    }
    // Finds the place after entries that compare equal, ignoring case: adding "PEAR" to "apple",
    // "Pear" gives index 2. The search relies on the list being in order; Insert does not keep
    // that order, so entries placed by index may disturb later sorted ones.
    auto at = std::upper_bound(items.begin(), items.end(), text, [](const QString& t, const Item& item) {
        return QString::compare(t, item.text, Qt::CaseInsensitive) < 0;
    });
    const int index = int(at - items.begin());
    items.insert(at, {text, 0});
    return index;
}

int CListItems::Insert(int index, const QString& text)
{
    // An index that is negative or past the end appends, as -1 does on the platform. The place
    // really used is returned, and callers need it to correct their selection.
    if (index < 0 || index > int(items.size()))
        index = int(items.size());
    items.insert(items.begin() + index, {text, 0});
    return index;
}

// Searches from the entry after the given one, round the end and back, so the given entry itself
// comes last: with 3 entries and after = 1 the order is 2, 0, 1. Case is ignored. exact asks for
// the whole text, otherwise a matching beginning is enough. An empty list gives -1.
int CListItems::Find(const QString& text, int after, bool exact) const
{
    const int n = int(items.size());
    for (int k = 1; k <= n; ++k) {
        const int i = (after + k + n) % n;   // after -1 starts at 0
        const QString& t = items[size_t(i)].text;
        if (exact ? QString::compare(t, text, Qt::CaseInsensitive) == 0 : t.startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

// ================================================================ CComboBox

// The drop-down list of a combo box: a top-level list box under it.
class CDropList : public CListBox
{
public:
    explicit CDropList(CComboBox* combo) : m_combo(combo) {}
    // always: a click, which chooses even the item already chosen.
    void Choose(int index, bool always)
    {
        // The combo box is copied into a local first, because the list is deleted during the next
        // call and its members are gone afterwards. From there on only locals may be used. The
        // parent thus hears of the closing before the new selection.
        CComboBox* combo = m_combo;
        combo->ShowDropDown(FALSE);   // destroys this list
        if (index >= 0)
            combo->UserSelect(index, always);
    }

protected:
    // A press marks the row, its release chooses it, as in a menu.
    void OnLButtonDown(UINT, CPoint point) override
    {
        // Remembers that the press began in the list. The release of a click that started
        // elsewhere, such as the one that opened the list, then chooses nothing.
        m_pressed = true;
        if (const int index = ItemFromPoint(point); index >= 0)
            SetCurSel(index);
    }
    void OnLButtonUp(UINT, CPoint point) override
    {
        if (!m_pressed)
            return;
        m_pressed = false;
        Choose(ItemFromPoint(point), true);
    }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        if (nChar == VK_RETURN)
            Choose(GetCurSel(), false);
        else if (nChar == VK_ESCAPE)
            Choose(-1, false);
        else
            CListBox::OnKeyDown(nChar, nRepCnt, nFlags);
    }
    void PostNcDestroy() override
    {
        // The list is made with new and deletes itself as its window goes away. Its drawer entry
        // is removed first, since that is kept by the address of the window object, which a later
        // one could get.
        oz::ui::ShareOwnerDraw(*this, nullptr);
        delete this;
    }

private:
    CComboBox* m_combo;
    bool m_pressed = false;
};

// The edit part of a drop-down combo box: an edit whose list keys (arrows,
// F4, Alt+arrow, and Enter and Escape while the list is down) are the combo
// box's, and whose focus is the combo box's.
class CComboEdit : public CEdit
{
public:
    explicit CComboEdit(CComboBox* combo) : m_combo(combo) {}

protected:
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        switch (nChar) {
        case VK_UP:
        case VK_DOWN:
        case VK_F4: m_combo->OnKeyDown(nChar, nRepCnt, nFlags); return;
        case VK_RETURN:
        case VK_ESCAPE:
            if (m_combo->m_dropped) {
                m_combo->OnKeyDown(nChar, nRepCnt, nFlags);
                return;
            }
            break;
        default: break;
        }
        CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
    }
    void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override { m_combo->OnSysKeyDown(nChar, nRepCnt, nFlags); }
    void OnKillFocus(CWnd* pNewWnd) override
    {
        // The edit finishes first, which puts in a held text; then the combo box decides whether
        // the focus has really left it.
        CEdit::OnKillFocus(pNewWnd);
        m_combo->FocusLeft(pNewWnd);
    }
    // While the list is down, Enter and Escape must come to the combo box to choose or close, not
    // press the dialog's default or cancel button.
    UINT OnGetDlgCode() override { return CEdit::OnGetDlgCode() | (m_combo->m_dropped ? DLGC_WANTALLKEYS : 0); }

private:
    CComboBox* m_combo;
};

CComboBox::CComboBox() = default;

CComboBox::~CComboBox()
{
    // A drawer given to this combo box is not handed on to a later one made at the same place.
    oz::ui::SetOwnerDraw(*this, nullptr);
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("ComboBox"), QString(), dwStyle, rect, pParentWnd, nID);
}

BOOL CComboBox::PreCreateWindow(CREATESTRUCT& cs)
{
    // For the kinds that drop down, the requested height covers the closed box and the open list
    // together. It is remembered as the limit for the list, and the window itself gets the height
    // of one line: with cy 120 and a font 13 pixels high the box is 21 pixels and 99 remain for
    // the list.
    if ((cs.style & 3) != CBS_SIMPLE) {
        m_dropHeight = cs.cy;
        // The edit's height: the dialog font's character height and the edges.
        cs.cy = oz::gdi::MetricsOf(DefaultControlFont()->GetLogFont()).tmHeight + 8;
    }
    return CWnd::PreCreateWindow(cs);
}

int CComboBox::AddString(const QString& text)
{
    const int index = m_items.Add(text, (GetStyle() & CBS_SORT) != 0);
    // An entry put at or before the selected one pushes it down, so the index moves with it: with
    // 2 selected, an insertion at 1 makes it 3. Without a selection m_cur is negative and stays
    // so.
    if (m_cur >= index)
        ++m_cur;
    return index;
}

int CComboBox::InsertString(int nIndex, const QString& text)
{
    if (nIndex > GetCount())
        return CB_ERR;
    const int index = m_items.Insert(nIndex, text);
    if (m_cur >= index)
        ++m_cur;
    return index;
}

int CComboBox::DeleteString(UINT nIndex)
{
    if (int(nIndex) >= GetCount())
        return CB_ERR;
    m_items.items.erase(m_items.items.begin() + nIndex);
    // Removing the selected entry leaves no selection, and removing an earlier one moves the index
    // down by one, so m_cur goes on naming the same entry.
    if (m_cur == int(nIndex))
        m_cur = CB_ERR;
    else if (m_cur > int(nIndex))
        --m_cur;
    Invalidate();
    return GetCount();
}

void CComboBox::ResetContent()
{
    m_items.items.clear();
    m_cur = CB_ERR;
    SetEditText(QString());   // the edit part is emptied with the list
    if (GetSafeHwnd())
        Invalidate();
}

// The program's way to select: it updates the edit part but sends the parent no CBN_SELCHANGE. A
// choice by the user goes through UserSelect, which does.
int CComboBox::SetCurSel(int nSelect)
{
    if (nSelect < 0 || nSelect >= GetCount()) {
        m_cur = CB_ERR;
        if (nSelect == -1)
            SetEditText(QString());   // no selection: the edit part is emptied
        Invalidate();
        return nSelect == -1 ? CB_ERR : CB_ERR;
    }
    m_cur = nSelect;
    if (m_pEdit)
        SetEditText(GetLBText(m_cur));
    if (GetSafeHwnd())
        Invalidate();
    return m_cur;
}

void CComboBox::GetLBText(int nIndex, QString& text) const
{
    text = GetLBText(nIndex);
}

// An index out of range gives an empty text, so callers may pass m_cur without first testing
// whether anything is selected.
QString CComboBox::GetLBText(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_items.items[size_t(nIndex)].text : QString();
}

int CComboBox::FindStringExact(int nIndexStart, const QString& text) const
{
    return m_items.Find(text, nIndexStart, true);
}

// Selects the first entry that begins with the text, ignoring case, searching on from nStartAfter
// and round the end. If none matches, the old selection stays.
int CComboBox::SelectString(int nStartAfter, const QString& text)
{
    const int i = m_items.Find(text, nStartAfter, false);
    return i < 0 ? CB_ERR : SetCurSel(i);
}

uintptr_t CComboBox::GetItemData(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_items.items[size_t(nIndex)].data : uintptr_t(CB_ERR);
}

int CComboBox::SetItemData(int nIndex, uintptr_t data)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CB_ERR;
    m_items.items[size_t(nIndex)].data = data;
    return 0;
}

// The path of choices by mouse and keyboard. It brings the index, the edit part and an open list
// into step before it notifies the parent, whose handler therefore reads the new choice
// everywhere.
void CComboBox::UserSelect(int index, bool always)
{
    if (index < 0 || index >= GetCount())
        return;
    // Choosing the entry already chosen is no change, unless the edit part shows something else
    // that was typed meanwhile; then the entry's text is put back and the parent is told. A click
    // passes always and is reported in either case.
    if (!always && index == m_cur && (!m_pEdit || m_pEdit->GetWindowText() == GetLBText(index)))
        return;
    m_cur = index;
    if (m_pEdit) {
        SetEditText(GetLBText(index));
        m_pEdit->SetSel(0, -1);
    }
    if (m_pDrop)
        m_pDrop->SetCurSel(index);
    Invalidate();
    NotifyParent(this, CBN_SELCHANGE);
}

// The place of the edit part, used when it is created and at each change of size. In a box 100
// pixels wide with an arrow of 17 it runs from 3 to 80. The right side is not allowed to cross the
// left one in a very narrow box.
CRect CComboBox::EditRect() const
{
    CRect rc;
    GetClientRect(&rc);
    // Inside the sunken edge, left of the arrow button.
    rc.DeflateRect(2, 2);
    rc.right -= GetSystemMetrics(SM_CXVSCROLL);
    rc.left += 1;
    rc.right = std::max(rc.left, rc.right - 1);
    return rc;
}

void CComboBox::SetEditText(const QString& text)
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd())
        return;
    // Setting the edit's text makes it send EN_UPDATE and EN_CHANGE back to this combo box. While
    // the flag is set WindowProc does not pass them on, so the parent does not take the program's
    // own change for typing.
    m_settingText = true;
    m_pEdit->SetWindowText(text);
    m_settingText = false;
}

void CComboBox::FocusLeft(CWnd* pNewWnd)
{
    // A platform that activates every window it shows gave the activation
    // to the list: it goes back to the combo box's window, and the focus
    // with it. Leaving for the edit part (or from it to the combo box) is no
    // leaving either.
    if (!pNewWnd && m_pDrop && QApplication::activeWindow() == m_pDrop->GetWidget()) {
        if (CWnd* top = GetTopLevelParent(); top && top->GetWidget())
            top->GetWidget()->activateWindow();
        return;
    }
    if (pNewWnd && (pNewWnd == this || (m_pEdit && pNewWnd == m_pEdit.get())))
        return;
    ShowDropDown(FALSE);
    // With an edit part this is the place that reports the loss of focus. Without one OnKillFocus
    // has already reported it, and a second notification must not follow.
    if (m_pEdit)
        NotifyParent(this, CBN_KILLFOCUS);
}

int CComboBox::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The low two bits hold the combo box kind, and only CBS_DROPDOWN gets an edit as a child
    // window. If that child cannot be made, -1 makes the creation of the combo box fail as well.
    if ((lpCreateStruct->style & 3) == CBS_DROPDOWN) {
        m_pEdit = std::make_unique<CComboEdit>(this);
        const QString text = lpCreateStruct->lpszName ? *lpCreateStruct->lpszName : QString();
        if (!m_pEdit->Create(WS_CHILD | WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL, EditRect(), this, UINT(kEditId))) {
            m_pEdit.reset();
            return -1;
        }
        SetEditText(text);
        m_pEdit->SetFont(GetFont(), FALSE);
        if (lpCreateStruct->style & WS_DISABLED)
            m_pEdit->EnableWindow(FALSE);
    }
    return 0;
}

void CComboBox::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (m_pEdit && m_pEdit->GetSafeHwnd()) {
        const CRect r = EditRect();
        m_pEdit->MoveWindow(r.left, r.top, r.Width(), r.Height(), FALSE);
    }
}

void CComboBox::OnEnable(BOOL bEnable)
{
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->EnableWindow(bEnable);
    Invalidate();
}

void CComboBox::ShowDropDown(BOOL bShowIt)
{
    // A request for the state the box is already in does nothing, so closing twice is harmless and
    // each opening or closing is reported once.
    if (bool(bShowIt) == m_dropped || !GetSafeHwnd())
        return;
    if (bShowIt) {
        // Sent before the entries are counted, so that the parent can fill or change the list at
        // this moment and the height below fits the result.
        NotifyParent(this, CBN_DROPDOWN);
        CRect rc;
        GetWindowRect(&rc);
        auto* drop = new CDropList(this);
        oz::ui::ShareOwnerDraw(*drop, this);   // an owner-drawn combo's rows are its drawer's
        // The rows in the combo box's font, inside the list's 2-pixel border.
        drop->SetFont(GetFont(), FALSE);
        // Room for one to eight rows; even an empty list shows one blank row.
        const int rows = std::clamp(GetCount(), 1, 8);
        const int wanted = rows * drop->GetItemHeight() + 4;
        // The height given at creation limits the list, less the closed box. With 120 given, a box
        // of 21 and ten rows of 13, the list wants 8 * 13 + 4 = 108 and gets 99. If no larger
        // height was given, the rows alone decide.
        int height = m_dropHeight > rc.Height() ? std::min(wanted, m_dropHeight - rc.Height()) : wanted;
        // The list opens inside the screen that holds the box: below it, or
        // above it when there is no room below and more above, cut to the
        // room there is (its scroll bar shows the rest).
        int top = rc.bottom;
        const QScreen* screen = QGuiApplication::screenAt(QPoint(rc.CenterPoint().x, rc.CenterPoint().y));
        if (!screen && GetWidget())
            screen = GetWidget()->screen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // The room on both sides of the box within the usable screen. If the list needs 99
            // pixels with 40 below and 300 above, it opens above at its full height; with 40 below
            // and 30 above it stays below and is cut to 40.
            const int below = area.top() + area.height() - rc.bottom, above = rc.top - area.top();
            if (height > below && above > below) {
                height = std::min(height, above);
                top = rc.top - height;
            } else {
                height = std::max(std::min(height, below), 0);
            }
        }
        if (!drop->CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, QStringLiteral("ComboLBox"), QString(),
                            WS_POPUP | WS_BORDER | WS_VSCROLL, rc.left, top, rc.Width(), height, this, 0)) {
            oz::ui::ShareOwnerDraw(*drop, nullptr);
            delete drop;
            return;
        }
        // The list never takes the activation (nor the focus) from the
        // combo box's window: the keys stay the combo box's.
        drop->GetWidget()->setAttribute(Qt::WA_ShowWithoutActivating);
        drop->GetWidget()->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        // The list window is made without LBS_SORT, so its rows keep the numbering of m_items.
        // Choose hands a row number straight back to UserSelect and relies on this. The item data
        // is copied as well, for an owner drawer.
        for (const auto& item : m_items.items)
            drop->SetItemData(drop->AddString(item.text), item.data);
        drop->SetCurSel(m_cur);
        drop->SetFont(GetFont(), FALSE);
        if (top < rc.bottom) {
            // Above the box: its bottom on the box's top, whatever height
            // the list settled on.
            CRect made;
            drop->GetWindowRect(&made);
            drop->MoveWindow(rc.left, rc.top - made.Height(), made.Width(), made.Height(), FALSE);
        }
        // Set only when the list is complete, and before it is shown: showing it may shift the
        // activation, and FocusLeft recognizes that case by m_pDrop.
        m_pDrop = drop;
        m_dropped = true;
        drop->ShowWindow(SW_SHOWNA);
    } else {
        // Both members are cleared before the window is destroyed. If the destruction moves the
        // focus and FocusLeft asks for closing again, ShowDropDown finds the list already closed
        // and returns.
        m_dropped = false;
        CDropList* drop = m_pDrop;
        m_pDrop = nullptr;
        if (drop)
            drop->DestroyWindow();
        NotifyParent(this, CBN_CLOSEUP);
    }
}

LRESULT CComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A pointer to a text just in the messages that carry one; in the others lParam is a number or
    // a handle, and this must not be followed.
    const auto* text = reinterpret_cast<const QString*>(lParam);
    switch (message) {
    case CB_ADDSTRING: return AddString(text ? *text : QString());
    case CB_INSERTSTRING: return InsertString(int(wParam), text ? *text : QString());
    case CB_DELETESTRING: return DeleteString(UINT(wParam));
    case CB_RESETCONTENT: ResetContent(); return 0;
    case CB_GETCOUNT: return GetCount();
    case CB_GETCURSEL: return GetCurSel();
    case CB_SETCURSEL: return SetCurSel(int(wParam));
    case CB_GETLBTEXT:
        if (lParam)
            *reinterpret_cast<QString*>(lParam) = GetLBText(int(wParam));
        return int(wParam) < GetCount() ? GetLBText(int(wParam)).size() : CB_ERR;
    case CB_FINDSTRINGEXACT: return FindStringExact(int(wParam), text ? *text : QString());
    case CB_GETITEMDATA: return LRESULT(GetItemData(int(wParam)));
    case CB_SETITEMDATA: return SetItemData(int(wParam), uintptr_t(lParam));
    case CB_SHOWDROPDOWN: ShowDropDown(BOOL(wParam)); return TRUE;
    case CB_GETDROPPEDSTATE: return m_dropped;
    case WM_COMMAND:
        // The edit part's notifications become the combo box's own.
        if (m_pEdit && reinterpret_cast<HWND>(lParam) == m_pEdit->GetSafeHwnd()) {
            switch (HIWORD(wParam)) {
            case EN_SETFOCUS: NotifyParent(this, CBN_SETFOCUS); break;
            case EN_UPDATE:
                if (!m_settingText)
                    NotifyParent(this, CBN_EDITUPDATE);
                break;
            case EN_CHANGE:
                if (!m_settingText) {
                    // Typed text: the item it names (if any) is the selection.
                    m_cur = FindStringExact(-1, m_pEdit->GetWindowText());
                    if (m_pDrop)
                        m_pDrop->SetCurSel(m_cur);
                    NotifyParent(this, CBN_EDITCHANGE);
                }
                break;
            default: break;
            }
            return 0;
        }
        break;
    case WM_SETTEXT:
        if (m_pEdit) {
            // The base class stores the text as the window's own, then the edit part shows it. The
            // entry of the same name, if there is one, becomes the selection, as it does for typed
            // text.
            const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
            SetEditText(text ? *text : QString());
            m_cur = FindStringExact(-1, text ? *text : QString());
            return r;
        }
        break;
    case WM_SETFONT: {
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        if (m_pEdit && m_pEdit->GetSafeHwnd())
            m_pEdit->SendMessage(WM_SETFONT, wParam, lParam);
        return r;
    }
    case WM_GETTEXT:
        // With an edit part the combo box's text is what the edit shows, including typing that
        // matches no entry.
        if (m_pEdit)
            return m_pEdit->SendMessage(message, wParam, lParam);
        if ((GetStyle() & 3) == CBS_DROPDOWNLIST) {
            if (lParam)
                *reinterpret_cast<QString*>(lParam) = GetLBText(m_cur);
            return GetLBText(m_cur).size();
        }
        break;
    case WM_GETTEXTLENGTH:
        if (m_pEdit)
            return m_pEdit->SendMessage(message, wParam, lParam);
        if ((GetStyle() & 3) == CBS_DROPDOWNLIST)
            return GetLBText(m_cur).size();
        break;
    case WM_DESTROY:
        // The list is a popup, not a child, so it would outlive the combo box if it were not
        // destroyed here. The members are cleared first, and no CBN_CLOSEUP is sent for a combo
        // box that is going away.
        if (m_pDrop) {
            CDropList* drop = m_pDrop;
            m_pDrop = nullptr;
            m_dropped = false;
            drop->DestroyWindow();
        }
        if (m_pEdit && m_pEdit->GetSafeHwnd())
            m_pEdit->DestroyWindow();
        break;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CComboBox::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CComboBox::OnPaint()
{
    if ((GetStyle() & 3) == CBS_SIMPLE) {
        PaintSimple();
        return;
    }

    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_WINDOW));
    CRect edge = rc;
    dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    const int arrowWidth = GetSystemMetrics(SM_CXVSCROLL);
    CRect button(edge.right - arrowWidth, edge.top, edge.right, edge.bottom);
    dc.FillSolidRect(&button, GetSysColor(COLOR_BTNFACE));
    CRect face = button;
    dc.DrawEdge(&face, m_dropped ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // The arrow: a small triangle pointing down.
    const int cx = button.left + button.Width() / 2, cy = button.top + button.Height() / 2 - 1;
    // Four rows of 7, 5, 3 and 1 pixels, each starting one pixel further right, make the triangle.
    for (int i = 0; i < 4; ++i)
        dc.FillSolidRect(cx - 3 + i, cy + i, 7 - 2 * i, 1, GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    CRect text(edge.left + 2, edge.top, button.left - 1, edge.bottom);
    SelectControlFont(this, dc);
    dc.SetBkMode(TRANSPARENT);
    if (m_focused && (GetStyle() & 3) == CBS_DROPDOWNLIST) {
        CRect sel(edge.left + 1, edge.top + 1, button.left - 1, edge.bottom - 1);
        dc.FillSolidRect(&sel, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        dc.SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
    // The closed box is drawn by the same drawer as the rows. ODS_COMBOBOXEDIT lets it tell the
    // two apart, and the item number is -1 when nothing is selected, so the drawer must be ready
    // for an item without data.
    if (COwnerDrawItems* drawer = oz::ui::OwnerDrawOf(this)) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = UINT(GetDlgCtrlID());
        dis.itemID = m_cur >= 0 ? UINT(m_cur) : UINT(-1);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ODS_COMBOBOXEDIT | (m_focused ? ODS_SELECTED | ODS_FOCUS : 0) |
                        (IsWindowEnabled() ? 0 : ODS_DISABLED);
        dis.hwndItem = m_hWnd;
        dis.hDC = &dc;
        dis.rcItem = CRect(edge.left + 1, edge.top + 1, button.left - 1, edge.bottom - 1);
        dis.itemData = m_cur >= 0 ? GetItemData(m_cur) : 0;
        drawer->DrawItem(&dis);
        return;
    }
    if (m_pEdit)
        return;   // the edit part shows the text
    const QString shown = (GetStyle() & 3) == CBS_DROPDOWNLIST ? GetLBText(m_cur) : GetWindowText();
    dc.DrawText(shown, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

// Measures the row from the font without needing a device context. PaintSimple and the mouse
// handling both build their rows on it, so a click hits the row that was drawn.
int CComboBox::SimpleRowHeight() const
{
    CFont* font = GetFont();
    return oz::gdi::MetricsOf((font ? font : DefaultControlFont())->GetLogFont()).tmHeight;
}

void CComboBox::PaintSimple()
{
    // The edit line on top, the list always shown below it.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetBackgroundColor());
    const int h = SimpleRowHeight();
    // The edit line is the text height plus 6 pixels, then comes a gap of 1 pixel and the list
    // with an edge of 2. OnLButtonDown repeats these numbers, so they have to be changed in both
    // places.
    CRect edit(rc.left, rc.top, rc.right, rc.top + h + 6);
    CRect list(rc.left, edit.bottom + 1, rc.right, rc.bottom);
    for (CRect* r : {&edit, &list}) {
        dc.FillSolidRect(r, GetSysColor(COLOR_WINDOW));
        CRect e = *r;
        dc.DrawEdge(&e, EDGE_SUNKEN, BF_RECT);
    }
    SelectControlFont(this, dc);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    CRect text(edit.left + 3, edit.top, edit.right - 2, edit.bottom);
    dc.DrawText(GetLBText(m_cur), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    int y = list.top + 2;
    // This form keeps no scroll position; the first row is derived from the selection so that it
    // stays visible. With room for 4 rows and entry 6 selected the list starts at 6 - 4 + 1 = 3
    // and shows 3 to 6. A selection within the first rows starts at 0.
    const int first = std::max(0, m_cur - std::max(1, (list.Height() - 4) / std::max(1, h)) + 1);
    for (int i = first; i < GetCount() && y + h <= list.bottom - 2; ++i, y += h) {
        CRect row(list.left + 2, y, list.right - 2, y + h);
        if (i == m_cur) {
            dc.FillSolidRect(&row, GetSysColor(COLOR_HIGHLIGHT));
            dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        }
        CRect t = row;
        t.left += 2;
        dc.DrawText(GetLBText(i), &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    }
}

void CComboBox::OnLButtonDown(UINT, CPoint point)
{
    if (!IsWindowEnabled())
        return;
    if (!m_pEdit)
        SetFocus();
    else if (GetFocus() != m_pEdit.get())
        m_pEdit->SetFocus();
    if ((GetStyle() & 3) == CBS_SIMPLE) {
        CRect rc;
        GetClientRect(&rc);
        const int h = SimpleRowHeight();
        // The top of the first row as PaintSimple draws it: edit line h + 6, gap 1, edge 2. Below,
        // the first visible entry is found by the same formula as there, and the click's distance
        // from this line divided by the row height gives the entry.
        const int listTop = rc.top + h + 6 + 1 + 2;
        if (point.y >= listTop) {
            const int first = std::max(0, m_cur - std::max(1, (rc.bottom - listTop - 2) / std::max(1, h)) + 1);
            const int index = first + (point.y - listTop) / std::max(1, h);
            if (index < GetCount() && index != m_cur)
                UserSelect(index);
        }
        return;
    }
    ShowDropDown(!m_dropped);
}

void CComboBox::OnKeyDown(UINT nChar, UINT, UINT)
{
    // With the list open, Enter takes the row marked in it and Escape closes it without a choice.
    // Choose does both and destroys the list, so nothing may touch m_pDrop afterwards.
    if (m_pDrop && (nChar == VK_RETURN || nChar == VK_ESCAPE)) {
        m_pDrop->Choose(nChar == VK_RETURN ? m_pDrop->GetCurSel() : -1, false);
        return;
    }
    // Without a selection m_cur is -1, and both Up and Down lead to entry 0. In an empty list the
    // index comes out as -1 or 0; the test below and the one in UserSelect turn both away.
    int index = m_cur;
    switch (nChar) {
    case VK_UP:
    case VK_LEFT: index = std::max(0, m_cur - 1); break;
    case VK_DOWN:
    case VK_RIGHT: index = std::min(GetCount() - 1, m_cur + 1); break;
    case VK_HOME: index = 0; break;
    case VK_END: index = GetCount() - 1; break;
    case VK_F4: ShowDropDown(!m_dropped); return;
    default: return;
    }
    if (index >= 0)
        UserSelect(index, false);
}

void CComboBox::OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Alt+Down or Alt+Up opens or closes the list.
    if (nChar == VK_DOWN || nChar == VK_UP)
        ShowDropDown(!m_dropped);
    else
        CWnd::OnSysKeyDown(nChar, nRepCnt, nFlags);
}

void CComboBox::OnSetFocus(CWnd*)
{
    if (m_pEdit && m_pEdit->GetSafeHwnd()) {
        // The edit part takes the focus, its whole text selected; it tells.
        m_pEdit->SetFocus();
        m_pEdit->SetSel(0, -1);
        return;
    }
    m_focused = true;
    Invalidate();
    NotifyParent(this, CBN_SETFOCUS);
}

void CComboBox::OnKillFocus(CWnd* pNewWnd)
{
    if (m_pEdit)
        return;   // the edit part's leaving tells (FocusLeft)
    m_focused = false;
    Invalidate();
    NotifyParent(this, CBN_KILLFOCUS);
    FocusLeft(pNewWnd);
}

UINT CComboBox::OnGetDlgCode()
{
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_dropped ? DLGC_WANTALLKEYS : 0);
}

// ================================================================ CListBox

CListBox::CListBox() = default;
CListBox::~CListBox() = default;

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("ListBox"), QString(), dwStyle, rect, pParentWnd, nID);
}

int CListBox::AddString(const QString& text)
{
    const int index = m_items.Add(text, (GetStyle() & LBS_SORT) != 0);
    if (m_cur >= index)
        ++m_cur;
    if (GetSafeHwnd())
        Invalidate();
    return index;
}

int CListBox::InsertString(int nIndex, const QString& text)
{
    if (nIndex > GetCount())
        return LB_ERR;
    const int index = m_items.Insert(nIndex, text);
    if (m_cur >= index)
        ++m_cur;
    Invalidate();
    return index;
}

int CListBox::DeleteString(UINT nIndex)
{
    if (int(nIndex) >= GetCount())
        return LB_ERR;
    m_items.items.erase(m_items.items.begin() + nIndex);
    if (m_cur == int(nIndex))
        m_cur = LB_ERR;
    else if (m_cur > int(nIndex))
        --m_cur;
    // The first shown row must still name an entry after the deletion. For an empty list it
    // becomes 0.
    m_top = std::clamp(m_top, 0, std::max(0, GetCount() - 1));
    Invalidate();
    return GetCount();
}

void CListBox::ResetContent()
{
    m_items.items.clear();
    m_cur = LB_ERR;
    m_top = 0;
    if (GetSafeHwnd())
        Invalidate();
}

int CListBox::SetCurSel(int nSelect)
{
    if (nSelect < 0 || nSelect >= GetCount()) {
        m_cur = LB_ERR;
        Invalidate();
        return LB_ERR;
    }
    m_cur = nSelect;
    // Scrolls the selection into view.
    const int rows = VisibleRows();
    if (m_cur < m_top)
        m_top = m_cur;
    else if (rows > 0 && m_cur >= m_top + rows)
        m_top = m_cur - rows + 1;
    if (GetSafeHwnd())
        Invalidate();
    return m_cur;
}

// Marks rows of a multiple-selection list, with -1 standing for all of them. The current row m_cur
// stays where it is and the parent is not told. A single-selection list gives LB_ERR.
int CListBox::SetSel(int nIndex, BOOL bSelect)
{
    if (!IsMultipleSelection() || nIndex < -1 || nIndex >= GetCount())
        return LB_ERR;
    for (int i = 0; i < GetCount(); ++i)
        if (nIndex == -1 || i == nIndex)
            m_items.items[size_t(i)].selected = bSelect != FALSE;
    if (GetSafeHwnd())
        Invalidate();
    return 0;
}

// The two kinds keep their selection in different places: a single-selection list in m_cur, a
// multiple-selection one in a flag on each entry.
int CListBox::GetSel(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return LB_ERR;
    if (!IsMultipleSelection())
        return nIndex == m_cur ? 1 : 0;
    return m_items.items[size_t(nIndex)].selected ? 1 : 0;
}

int CListBox::GetSelCount() const
{
    if (!IsMultipleSelection())
        return LB_ERR;
    int n = 0;
    for (const auto& item : m_items.items)
        n += item.selected ? 1 : 0;
    return n;
}

int CListBox::GetText(int nIndex, QString& text) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return LB_ERR;
    text = m_items.items[size_t(nIndex)].text;
    return int(text.size());
}

int CListBox::SetTopIndex(int nIndex)
{
    // Index 0 is accepted even when the list is empty. A position past the last full page is
    // accepted too; in a list with WS_VSCROLL the next paint pulls it back in LayOutBar.
    if (nIndex < 0 || nIndex >= std::max(1, GetCount()))
        return LB_ERR;
    m_top = nIndex;
    Invalidate();
    return 0;
}

int CListBox::GetItemHeight(int) const
{
    // A drawer's own row height goes before the font's. This works without a window, and
    // ShowDropDown depends on that when it sizes the list before creating it.
    if (const int drawn = oz::ui::OwnerDrawItemHeight(this); drawn > 0)
        return drawn;
    TEXTMETRIC tm{};
    CFont* font = GetFont();
    tm = oz::gdi::MetricsOf((font ? font : DefaultControlFont())->GetLogFont());
    return tm.tmHeight;
}

uintptr_t CListBox::GetItemData(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_items.items[size_t(nIndex)].data : uintptr_t(LB_ERR);
}

int CListBox::SetItemData(int nIndex, uintptr_t data)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return LB_ERR;
    m_items.items[size_t(nIndex)].data = data;
    return 0;
}

int CListBox::FindStringExact(int nIndexStart, const QString& text) const
{
    return m_items.Find(text, nIndexStart, true);
}

int CListBox::VisibleRows() const
{
    if (!GetSafeHwnd())
        return 0;
    CRect rc;
    GetClientRect(&rc);
    // Only rows that fit completely count: 100 pixels with a border leave 96, and rows of 13 give
    // 7. The result is at least 1 once the window exists, so pages and scroll limits built on it
    // still move.
    const int inner = rc.Height() - (((GetExStyle() & WS_EX_CLIENTEDGE) || (GetStyle() & WS_BORDER)) ? 4 : 0);
    return std::max(1, inner / std::max(1, GetItemHeight()));
}

CRect CListBox::RowArea() const
{
    CRect rc;
    GetClientRect(&rc);
    if ((GetExStyle() & WS_EX_CLIENTEDGE) || (GetStyle() & WS_BORDER))
        rc.DeflateRect(2, 2);
    if (NeedsVerticalBar())
        rc.right = std::max(rc.left, rc.right - GetSystemMetrics(SM_CXVSCROLL));
    return rc;
}

// Unlike the edit's bar, this one appears only when the entries do not fit. RowArea and LayOutBar
// both ask here, so the room left free and the bar shown go together.
bool CListBox::NeedsVerticalBar() const
{
    return GetSafeHwnd() && (GetStyle() & WS_VSCROLL) && GetCount() > VisibleRows();
}

void CListBox::LayOutBar()
{
    const int rows = VisibleRows();
    // Brings the first row back into range after entries were removed or the list grew. With 20
    // entries and 7 rows the last first row is 13, which agrees with the scroll bar's range 0 to
    // 19 and page 7 set below.
    if (GetStyle() & WS_VSCROLL)
        m_top = std::clamp(m_top, 0, std::max(0, GetCount() - rows));
    if (!NeedsVerticalBar()) {
        if (m_vbar && m_vbar->IsWindowVisible())
            m_vbar->ShowWindow(SW_HIDE);
        return;
    }
    PlaceOwnVerticalBar(*this, m_vbar);
    // One position a row; a page is the rows that fit.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, GetCount() - 1, UINT(rows), m_top, 0};
    m_vbar->SetScrollInfo(&info, TRUE);
    m_vbar->EnableWindow(IsWindowEnabled());
}

// The target of the wheel and of the scroll bar. It is clamped so that the last page stays full,
// and the thumb is moved here because the bar only reports requests.
void CListBox::ScrollRowsTo(int top)
{
    const int to = std::clamp(top, 0, std::max(0, GetCount() - VisibleRows()));
    if (to == m_top)
        return;
    m_top = to;
    if (m_vbar)
        m_vbar->SetScrollPos(m_top);
    Invalidate();
}

BOOL CListBox::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if (!NeedsVerticalBar())
        return CWnd::OnMouseWheel(nFlags, zDelta, pt);
    // Three rows a notch, as the platform's default.
    ScrollRowsTo(m_top - zDelta * 3 / 120);
    return TRUE;
}

int CListBox::ItemFromPoint(CPoint pt) const
{
    const int border = ((GetExStyle() & WS_EX_CLIENTEDGE) || (GetStyle() & WS_BORDER)) ? 2 : 0;
    if (pt.y < border)
        return -1;
    // Turns the height of the click into a row, counted from the first one shown: with a border of
    // 2, rows of 13 and m_top 3, y = 30 gives 3 + 28 / 13 = 5. Points below the last entry or in
    // the top border give -1; the horizontal position plays no part.
    const int index = m_top + (pt.y - border) / std::max(1, GetItemHeight());
    return index < GetCount() ? index : -1;
}

LRESULT CListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const QString*>(lParam);
    switch (message) {
    case LB_ADDSTRING: return AddString(text ? *text : QString());
    case LB_INSERTSTRING: return InsertString(int(wParam), text ? *text : QString());
    case LB_DELETESTRING: return DeleteString(UINT(wParam));
    case LB_RESETCONTENT: ResetContent(); return 0;
    case LB_GETCOUNT: return GetCount();
    case LB_GETCURSEL: return GetCurSel();
    case LB_SETCURSEL: return SetCurSel(int(wParam));
    case LB_GETTEXT: {
        QString t;
        const int r = GetText(int(wParam), t);
        if (lParam)
            *reinterpret_cast<QString*>(lParam) = t;
        return r;
    }
    case LB_GETTOPINDEX: return GetTopIndex();
    case LB_SETTOPINDEX: return SetTopIndex(int(wParam));
    case LB_GETITEMDATA: return LRESULT(GetItemData(int(wParam)));
    case LB_SETITEMDATA: return SetItemData(int(wParam), uintptr_t(lParam));
    // This message has its arguments the other way round from its neighbours: the flag is in
    // wParam and the row in lParam.
    case LB_SETSEL: return SetSel(int(lParam), BOOL(wParam));
    case LB_GETSEL: return GetSel(int(wParam));
    case LB_GETSELCOUNT: return GetSelCount();
    case WM_VSCROLL: {
        // Answers only the bar the list made for itself; scroll messages from elsewhere go to the
        // base class.
        if (!m_vbar || lParam != LPARAM(m_vbar->GetSafeHwnd()))
            return CWnd::WindowProc(message, wParam, lParam);
        const int page = std::max(1, VisibleRows());
        if (const std::optional<int> to = ScrollBarTarget(wParam, m_top, 1, page, GetCount()))
            ScrollRowsTo(*to);
        return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CListBox::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CListBox::OnPaint()
{
    // Must come first: it settles m_top and whether the bar is shown, and the rows below are laid
    // out from both.
    LayOutBar();
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_WINDOW));
    if ((GetExStyle() & WS_EX_CLIENTEDGE) || (GetStyle() & WS_BORDER)) {
        CRect edge = rc;
        dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    }
    rc = RowArea();
    dc.IntersectClipRect(rc.left, rc.top, rc.right, rc.bottom);
    SelectControlFont(this, dc);
    dc.SetBkMode(TRANSPARENT);
    const int h = GetItemHeight();
    COwnerDrawItems* drawer = oz::ui::OwnerDrawOf(this);
    // For the drop-down of a combo box the drawer gets the combo box's control id, since the list
    // is a window of its own that the dialog does not know.
    const CWnd* owner = drawer ? oz::ui::OwnerDrawCombo(this) : nullptr;
    // Draws down to the lower edge, including a last row that is only partly visible; the clip set
    // above cuts it at the border.
    for (int i = m_top, y = rc.top; i < GetCount() && y < rc.bottom; ++i, y += h) {
        CRect row(rc.left, y, rc.right, y + h);
        const bool selected = IsMultipleSelection() ? m_items.items[size_t(i)].selected : i == m_cur;
        if (drawer) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = UINT((owner ? owner : this)->GetDlgCtrlID());
            dis.itemID = UINT(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected ? ODS_SELECTED : 0) | (i == m_cur && m_focused ? ODS_FOCUS : 0);
            dis.hwndItem = m_hWnd;
            dis.hDC = &dc;
            dis.rcItem = row;
            dis.itemData = m_items.items[size_t(i)].data;
            drawer->DrawItem(&dis);
            continue;
        }
        if (selected)
            dc.FillSolidRect(&row, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        CRect text = row;
        text.left += 2;
        dc.DrawText(m_items.items[size_t(i)].text, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        if (i == m_cur && m_focused)
            dc.DrawFocusRect(&row);
    }
}

// Moves to a row at the user's wish. The parent is told only on a real change and only with
// LBS_NOTIFY; SetCurSel called by the program sends nothing.
void CListBox::UserSelect(int index)
{
    if (index < 0 || index >= GetCount() || index == m_cur)
        return;
    SetCurSel(index);
    if (GetStyle() & LBS_NOTIFY)
        NotifyParent(this, LBN_SELCHANGE);
}

void CListBox::OnLButtonDown(UINT, CPoint point)
{
    if (!IsWindowEnabled())
        return;
    SetFocus();
    const int index = ItemFromPoint(point);
    // In a multiple-selection list a click flips the clicked row and leaves the others as they
    // are. m_cur then just marks the row with the focus rectangle.
    if (IsMultipleSelection() && index >= 0) {
        m_items.items[size_t(index)].selected = !m_items.items[size_t(index)].selected;
        m_cur = index;
        Invalidate();
        if (GetStyle() & LBS_NOTIFY)
            NotifyParent(this, LBN_SELCHANGE);
        return;
    }
    UserSelect(index);
}

void CListBox::OnLButtonDblClk(UINT, CPoint point)
{
    const int index = ItemFromPoint(point);
    if (index >= 0 && (GetStyle() & LBS_NOTIFY))
        NotifyParent(this, LBN_DBLCLK);
}

void CListBox::OnKeyDown(UINT nChar, UINT, UINT)
{
    const int rows = VisibleRows();
    // Without a current row the keys count from row 0. A page is one row less than fits, so one
    // row stays in view for orientation. In an empty list Down, Page Down and End give -1, which
    // UserSelect turns away.
    int index = m_cur < 0 ? 0 : m_cur;
    switch (nChar) {
    case VK_UP: index = std::max(0, index - 1); break;
    case VK_DOWN: index = std::min(GetCount() - 1, m_cur < 0 ? 0 : index + 1); break;
    case VK_PRIOR: index = std::max(0, index - std::max(1, rows - 1)); break;
    case VK_NEXT: index = std::min(GetCount() - 1, index + std::max(1, rows - 1)); break;
    case VK_HOME: index = 0; break;
    case VK_END: index = GetCount() - 1; break;
    default: return;
    }
    UserSelect(index);
}

void CListBox::OnSetFocus(CWnd*)
{
    m_focused = true;
    Invalidate();
    if (GetStyle() & LBS_NOTIFY)
        NotifyParent(this, LBN_SETFOCUS);
}

void CListBox::OnKillFocus(CWnd*)
{
    m_focused = false;
    Invalidate();
    if (GetStyle() & LBS_NOTIFY)
        NotifyParent(this, LBN_KILLFOCUS);
}

UINT CListBox::OnGetDlgCode()
{
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

// ================================================================ scroll bars

namespace oz::ui {

// The highest position the bar can reach. The range counts units and the page says how many of
// them are visible, so a range of 0 to 99 with page 10 ends at 99 - 10 + 1 = 90, where the last
// page is in view. Without a page the limit is nMax. It is not less than nMin.
int ScrollLimit(const SCROLLINFO& info)
{
    const int limit = info.nPage > 0 ? info.nMax - int(info.nPage) + 1 : info.nMax;
    return std::max(info.nMin, limit);
}

// Takes over the parts named in the mask and then makes the whole consistent again. The order
// matters: the range limits the page, and both limit the position. Setting the range to 0 to 99
// with page 200 cuts the page to 100, so that position 0 is the only one left.
void ApplyScrollInfo(SCROLLINFO& info, const SCROLLINFO& change)
{
    if (change.fMask & SIF_RANGE) {
        info.nMin = change.nMin;
        info.nMax = std::max(change.nMin, change.nMax);
    }
    if (change.fMask & SIF_PAGE)
        info.nPage = change.nPage;
    // In 64 bits, because a range from the lowest to the highest int has more units than an int
    // can hold.
    const int64_t span = int64_t(info.nMax) - info.nMin + 1;
    if (int64_t(info.nPage) > span)
        info.nPage = UINT(span);
    if (change.fMask & SIF_POS)
        info.nPos = change.nPos;
    // Done even when only the range or page was changed, since the old position may now lie beyond
    // the limit.
    info.nPos = std::clamp(info.nPos, info.nMin, ScrollLimit(info));
    info.nTrackPos = std::clamp(info.nTrackPos, info.nMin, ScrollLimit(info));
}

} // namespace oz::ui

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("ScrollBar"), QString(), dwStyle, rect, pParentWnd, nID);
}

// Runs the position through ApplyScrollInfo, so it is clamped like any other change, and returns
// the one before. No scroll message goes to the parent; this is how the parent answers one.
int CScrollBar::SetScrollPos(int nPos, BOOL bRedraw)
{
    const int previous = m_info.nPos;
    SCROLLINFO change;
    change.fMask = SIF_POS;
    change.nPos = nPos;
    oz::ui::ApplyScrollInfo(m_info, change);
    if (bRedraw && GetSafeHwnd())
        Invalidate();
    return previous;
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const
{
    if (lpMinPos)
        *lpMinPos = m_info.nMin;
    if (lpMaxPos)
        *lpMaxPos = m_info.nMax;
}

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw)
{
    SCROLLINFO change;
    change.fMask = SIF_RANGE;
    change.nMin = nMinPos;
    change.nMax = nMaxPos;
    oz::ui::ApplyScrollInfo(m_info, change);
    if (bRedraw && GetSafeHwnd())
        Invalidate();
}

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    if (!lpScrollInfo)
        return FALSE;
    oz::ui::ApplyScrollInfo(m_info, *lpScrollInfo);
    if (bRedraw && GetSafeHwnd())
        Invalidate();
    return TRUE;
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask) const
{
    if (!lpScrollInfo)
        return FALSE;
    const UINT mask = nMask;
    // The mask argument decides which fields are written; the others keep what the caller had in
    // them. Then fMask is overwritten with that mask.
    if (mask & SIF_RANGE) {
        lpScrollInfo->nMin = m_info.nMin;
        lpScrollInfo->nMax = m_info.nMax;
    }
    if (mask & SIF_PAGE)
        lpScrollInfo->nPage = m_info.nPage;
    if (mask & SIF_POS)
        lpScrollInfo->nPos = m_info.nPos;
    if (mask & SIF_TRACKPOS)
        lpScrollInfo->nTrackPos = m_info.nTrackPos;
    lpScrollInfo->fMask = mask;
    return TRUE;
}

int CScrollBar::ArrowSize() const
{
    CRect rc;
    GetClientRect(&rc);
    const int along = Vertical() ? rc.Height() : rc.Width();
    const int metric = GetSystemMetrics(Vertical() ? SM_CYVSCROLL : SM_CXHSCROLL);
    // In a bar too short for two full arrows each takes half of it. At 20 pixels and a metric of
    // 17 they are 10 each and no track is left, so the track length is not negative.
    return std::min(metric, along / 2);
}

// Works out where the thumb lies along the bar. A bar of 134 pixels with arrows of 17 has a track
// of 100. With the range 0 to 99 and page 10 the thumb is 100 * 10 / 100 = 10 long, and at
// position 45 of 90 it starts at 17 + 90 * 45 / 90 = 62. Painting, clicks and drags all use this
// result.
void CScrollBar::ThumbSpan(int& start, int& length) const
{
    CRect rc;
    GetClientRect(&rc);
    const int along = Vertical() ? rc.Height() : rc.Width();
    const int arrow = ArrowSize();
    const int track = along - 2 * arrow;
    const int64_t span = int64_t(m_info.nMax) - m_info.nMin + 1;
    length = m_info.nPage > 0 ? int(int64_t(track) * m_info.nPage / std::max<int64_t>(1, span)) : arrow;
    // The thumb stays at least 8 pixels long, so that it can be caught in a very long range, but
    // does not outgrow a shorter track.
    length = std::clamp(length, std::min(track, 8), std::max(0, track));
    const int range = oz::ui::ScrollLimit(m_info) - m_info.nMin;
    start = arrow + (range > 0 ? int(int64_t(track - length) * (m_info.nPos - m_info.nMin) / range) : 0);
}

void CScrollBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_3DLIGHT));
    const int arrow = ArrowSize();
    const bool v = Vertical();
    CRect first = v ? CRect(rc.left, rc.top, rc.right, rc.top + arrow) : CRect(rc.left, rc.top, rc.left + arrow, rc.bottom);
    CRect last = v ? CRect(rc.left, rc.bottom - arrow, rc.right, rc.bottom) : CRect(rc.right - arrow, rc.top, rc.right, rc.bottom);
    const COLORREF ink = GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (CRect* r : {&first, &last}) {
        dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
        CRect e = *r;
        dc.DrawEdge(&e, EDGE_RAISED, BF_RECT);
        const bool toStart = r == &first;
        DrawArrowGlyph(dc, *r, v ? (toStart ? EArrow::Up : EArrow::Down) : (toStart ? EArrow::Left : EArrow::Right), ink,
                       false);
    }
    int start = 0, length = 0;
    ThumbSpan(start, length);
    // A disabled bar, or one with nothing to scroll, is drawn without a thumb.
    if (IsWindowEnabled() && oz::ui::ScrollLimit(m_info) > m_info.nMin) {
        CRect thumb = v ? CRect(rc.left, start, rc.right, start + length) : CRect(start, rc.top, start + length, rc.bottom);
        dc.FillSolidRect(&thumb, GetSysColor(COLOR_BTNFACE));
        dc.DrawEdge(&thumb, EDGE_RAISED, BF_RECT);
    }
}

// Only reports what the user wants. The bar's position stays as it is until the parent answers
// with SetScrollPos or SetScrollInfo, as ScrollTextTo and ScrollRowsTo do; a parent that ignores
// the message leaves the thumb where it was.
void CScrollBar::Scroll(UINT code, int pos)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(int(code), pos), LPARAM(GetSafeHwnd()));
}

void CScrollBar::OnLButtonDown(UINT, CPoint point)
{
    if (!IsWindowEnabled())
        return;
    CRect rc;
    GetClientRect(&rc);
    const int at = Vertical() ? point.y : point.x;
    const int along = Vertical() ? rc.Height() : rc.Width();
    const int arrow = ArrowSize();
    int start = 0, length = 0;
    ThumbSpan(start, length);
    // Splits the bar into five parts from start to end: arrow, track before the thumb, thumb,
    // track after it, arrow. All but the thumb send one request followed by SB_ENDSCROLL; a press
    // on the thumb starts a drag, which is ended on release.
    if (at < arrow)
        Scroll(SB_LINEUP);
    else if (at >= along - arrow)
        Scroll(SB_LINEDOWN);
    else if (at < start)
        Scroll(SB_PAGEUP);
    else if (at >= start + length)
        Scroll(SB_PAGEDOWN);
    else {
        m_dragging = true;
        // Keeps the distance from the thumb's start to the pointer, so that the thumb does not
        // jump when the drag begins.
        m_dragOffset = at - start;
        SetCapture();
        return;
    }
    Scroll(SB_ENDSCROLL);
}

void CScrollBar::OnMouseMove(UINT, CPoint point)
{
    if (!m_dragging)
        return;
    CRect rc;
    GetClientRect(&rc);
    const int along = Vertical() ? rc.Height() : rc.Width();
    const int arrow = ArrowSize();
    int start = 0, length = 0;
    ThumbSpan(start, length);
    // The free way of the thumb, its length taken off. With a bar of 134, arrows of 17 and a thumb
    // of 10 it is 90 pixels; a pointer at 81 that caught the thumb 4 pixels in gives 81 - 4 - 17 =
    // 60, and in a range of 90 that is position 60. No free way means the lowest position, which
    // also avoids a division by zero.
    const int track = along - 2 * arrow - length;
    const int at = (Vertical() ? point.y : point.x) - m_dragOffset - arrow;
    const int range = oz::ui::ScrollLimit(m_info) - m_info.nMin;
    const int pos = m_info.nMin + (track > 0 ? int(int64_t(std::clamp(at, 0, track)) * range / track) : 0);
    m_info.nTrackPos = pos;
    Scroll(SB_THUMBTRACK, pos);
}

void CScrollBar::OnLButtonUp(UINT, CPoint)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    ReleaseCapture();
    Scroll(SB_THUMBPOSITION, m_info.nTrackPos);
    Scroll(SB_ENDSCROLL);
}

// ================================================================ CProgressCtrl

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("msctls_progress32"), QString(), dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::SetRange32(int nLower, int nUpper)
{
    m_min = nLower;
    m_max = nUpper;
    // The two ends may be given in either order, so they are sorted for the clamp, which needs the
    // lower bound first.
    m_pos = std::clamp(m_pos, std::min(m_min, m_max), std::max(m_min, m_max));
    if (GetSafeHwnd())
        Invalidate();
}

int CProgressCtrl::SetPos(int nPos)
{
    const int previous = m_pos;
    m_pos = std::clamp(nPos, std::min(m_min, m_max), std::max(m_min, m_max));
    if (GetSafeHwnd() && previous != m_pos)
        Invalidate();
    return previous;
}

int CProgressCtrl::OffsetPos(int nPos)
{
    return SetPos(m_pos + nPos);
}

int CProgressCtrl::SetStep(int nStep)
{
    const int previous = m_step;
    m_step = nStep;
    return previous;
}

// Unlike SetPos, a step past the end goes on from the other end with what is left over: in 0 to
// 100, position 95 and step 10 give 105, which becomes 5. The position before the step is
// returned.
int CProgressCtrl::StepIt()
{
    const int previous = m_pos;
    int next = m_pos + m_step;
    if (next > m_max)
        next = m_min + (next - m_max);
    else if (next < m_min)
        next = m_max - (m_min - next);
    m_pos = next;
    if (GetSafeHwnd())
        Invalidate();
    return previous;
}

LRESULT CProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE: {
        // This message carries both ends as unsigned 16-bit halves of lParam and returns the old
        // range packed the same way; larger or negative ends need PBM_SETRANGE32.
        const int previous = MAKELONG(m_min, m_max);
        SetRange32(LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
        return previous;
    }
    case PBM_SETRANGE32: SetRange32(int(wParam), int(lParam)); return 0;
    case PBM_SETPOS: return SetPos(int(wParam));
    case PBM_DELTAPOS: return OffsetPos(int(wParam));
    case PBM_SETSTEP: return SetStep(int(wParam));
    case PBM_STEPIT: return StepIt();
    case PBM_GETPOS: return m_pos;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CProgressCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    CRect edge = rc;
    dc.DrawEdge(&edge, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    const int span = m_max - m_min;
    // An empty range has no meaningful share to show, and the division below would be by zero.
    if (span == 0)
        return;
    // The filled part in pixels: 200 pixels inside the edge and position 25 of 0 to 100 give 50.
    // The product is made in 64 bits so that large ranges do not overflow it.
    const int width = int(int64_t(edge.Width()) * (m_pos - m_min) / span);
    // Blocks two thirds of the height wide, two pixels apart.
    const int block = std::max(2, edge.Height() * 2 / 3);
    for (int x = edge.left + 1; x < edge.left + width; x += block + 2) {
        // The last block is cut off at the filled width, so the bar grows smoothly and not by
        // whole blocks. With a height of 15 the blocks are 10 wide and start at 1, 13, 25, 37 and
        // 49; at 50 pixels the last one is 1 pixel wide.
        const int w = std::min(block, edge.left + width - x);
        dc.FillSolidRect(x, edge.top + 1, w, edge.Height() - 2, GetSysColor(COLOR_HIGHLIGHT));
    }
}

// ================================================================ CSliderCtrl

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("msctls_trackbar32"), QString(), dwStyle, rect, pParentWnd, nID);
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw)
{
    m_min = nMin;
    // A range whose ends are reversed shrinks to the single value nMin, so m_min <= m_max holds
    // for the clamps and divisions of the other methods.
    m_max = std::max(nMin, nMax);
    m_pos = std::clamp(m_pos, m_min, m_max);
    if (bRedraw && GetSafeHwnd())
        Invalidate();
}

// Sets the position for the program, clamped and without a message to the parent. The user's moves
// go through Move, which sends one.
void CSliderCtrl::SetPos(int nPos)
{
    m_pos = std::clamp(nPos, m_min, m_max);
    if (GetSafeHwnd())
        Invalidate();
}

int CSliderCtrl::SetPageSize(int nSize)
{
    const int previous = m_page;
    m_page = nSize;
    return previous;
}

int CSliderCtrl::SetLineSize(int nSize)
{
    const int previous = m_line;
    m_line = nSize;
    return previous;
}

// The stretch over which the thumb's middle can travel. It stops 8 pixels short of both ends, half
// the thumb plus a margin, so the thumb stays inside the control at either end.
void CSliderCtrl::Channel(int& start, int& end) const
{
    CRect rc;
    GetClientRect(&rc);
    constexpr int kThumbHalf = 5;
    start = (Vertical() ? rc.top : rc.left) + kThumbHalf + 3;
    end = (Vertical() ? rc.bottom : rc.right) - kThumbHalf - 3;
}

// Maps a position to the middle of the thumb: with the channel from 8 to 108 and a range of 0 to
// 10, position 3 lies at 8 + 100 * 3 / 10 = 38. An empty range puts the thumb at the start.
int CSliderCtrl::PixelFromPos(int pos) const
{
    int a = 0, b = 0;
    Channel(a, b);
    const int range = m_max - m_min;
    return a + (range > 0 ? int(int64_t(b - a) * (pos - m_min) / range) : 0);
}

// The reverse of PixelFromPos, rounded to the nearest position by adding half the channel length.
// In the channel from 8 to 108 with range 0 to 10, pixel 44 gives (36 * 10 + 50) / 100 = 4 and
// pixel 42 gives 3. Pixels outside the channel count as its ends, and a control too small for a
// channel gives m_min.
int CSliderCtrl::PosFromPixel(int pixel) const
{
    int a = 0, b = 0;
    Channel(a, b);
    if (b <= a)
        return m_min;
    const int64_t range = int64_t(m_max) - m_min;
    const int64_t offset = std::clamp(pixel, a, b) - a;
    return m_min + int((offset * range + (b - a) / 2) / (b - a));
}

// The slider moves itself and then tells the parent, unlike the scroll bar, which waits for an
// answer. The message holds the position only for the two thumb codes; for the others it is 0, and
// the parent has to ask the slider.
void CSliderCtrl::Move(int pos, UINT code)
{
    m_pos = std::clamp(pos, m_min, m_max);
    Invalidate();
    if (CWnd* parent = GetParent())
        parent->SendMessage(Vertical() ? WM_VSCROLL : WM_HSCROLL,
                            MAKEWPARAM(int(code), code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? m_pos : 0),
                            LPARAM(GetSafeHwnd()));
}

void CSliderCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetBackgroundColor());
    int a = 0, b = 0;
    Channel(a, b);
    const bool v = Vertical();
    const int mid = v ? rc.left + rc.Width() / 2 : rc.top + rc.Height() / 2;
    CRect channel = v ? CRect(mid - 2, a, mid + 2, b) : CRect(a, mid - 2, b, mid + 2);
    dc.DrawEdge(&channel, EDGE_SUNKEN, BF_RECT);
    const int at = PixelFromPos(m_pos);
    // The thumb covers 11 pixels along the channel, centred on its position, and 20 across. It is
    // then cut to the client area, for sliders less than 20 pixels thick.
    CRect thumb = v ? CRect(mid - 10, at - 5, mid + 10, at + 6) : CRect(at - 5, mid - 10, at + 6, mid + 10);
    { const CRect t = thumb; thumb.IntersectRect(t, rc); }
    dc.FillSolidRect(&thumb, GetSysColor(COLOR_BTNFACE));
    dc.DrawEdge(&thumb, EDGE_RAISED, BF_RECT);
}

void CSliderCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (!IsWindowEnabled())
        return;
    SetFocus();
    const int at = Vertical() ? point.y : point.x;
    const int thumb = PixelFromPos(m_pos);
    // Within 5 pixels of the middle the press is on the drawn thumb and starts a drag. Elsewhere
    // the slider moves one page toward the click, and the second Move changes nothing but reports
    // the end of the action.
    if (std::abs(at - thumb) <= 5) {
        m_dragging = true;
        SetCapture();
        return;
    }
    Move(at < thumb ? m_pos - m_page : m_pos + m_page, at < thumb ? TB_PAGEUP : TB_PAGEDOWN);
    Move(m_pos, TB_ENDTRACK);
}

void CSliderCtrl::OnMouseMove(UINT, CPoint point)
{
    if (m_dragging)
        Move(PosFromPixel(Vertical() ? point.y : point.x), TB_THUMBTRACK);
}

void CSliderCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    ReleaseCapture();
    // Dragging has sent TB_THUMBTRACK for each mouse move; the release sends the final position
    // and then the end of the action. A parent with costly work can thus wait for one of the last
    // two.
    Move(PosFromPixel(Vertical() ? point.y : point.x), TB_THUMBPOSITION);
    Move(m_pos, TB_ENDTRACK);
}

void CSliderCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    // Right and Down raise the value, Left and Up lower it, in vertical sliders too. Keys that do
    // not belong to the slider return before TB_ENDTRACK is sent.
    switch (nChar) {
    case VK_LEFT:
    case VK_UP: Move(m_pos - m_line, TB_LINEUP); break;
    case VK_RIGHT:
    case VK_DOWN: Move(m_pos + m_line, TB_LINEDOWN); break;
    case VK_PRIOR: Move(m_pos - m_page, TB_PAGEUP); break;
    case VK_NEXT: Move(m_pos + m_page, TB_PAGEDOWN); break;
    case VK_HOME: Move(m_min, TB_TOP); break;
    case VK_END: Move(m_max, TB_BOTTOM); break;
    default: return;
    }
    Move(m_pos, TB_ENDTRACK);
}

// ================================================================ CSpinButtonCtrl

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("msctls_updown32"), QString(), dwStyle, rect, pParentWnd, nID);
}

int CSpinButtonCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (GetStyle() & UDS_AUTOBUDDY) {
        // The buddy is the sibling made just before.
        if (CWnd* previous = GetWindow(GW_HWNDPREV))
            SetBuddy(previous);
    }
    return 0;
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper)
{
    m_lower = nLower;
    m_upper = nUpper;
    // The lower end may be greater than the upper one, which makes the up arrow count downward, so
    // the ends are sorted for the clamp. The buddy's text is not rewritten here.
    m_pos = std::clamp(m_pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}

int CSpinButtonCtrl::SetPos32(int nPos)
{
    const int previous = GetPos32();
    m_pos = std::clamp(nPos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    UpdateBuddy();
    return previous;
}

// Reads the number the buddy shows, which the user may have typed. The result is empty without a
// live buddy, without UDS_SETBUDDYINT, or if the text is no whole int. Unless UDS_NOTHOUSANDS is
// set, commas are dropped first, so "1,250" is read as 1250.
std::optional<int> CSpinButtonCtrl::BuddyNumber() const
{
    if (!m_pBuddy || !m_pBuddy->GetSafeHwnd() || !(GetStyle() & UDS_SETBUDDYINT))
        return std::nullopt;
    QString text = m_pBuddy->GetWindowText().trimmed();
    if (!(GetStyle() & UDS_NOTHOUSANDS))
        text.remove(QLatin1Char(','));
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// What the buddy shows goes before the stored position, so typed numbers count at once. A number
// outside the range is ignored: with 0 to 10, a stored 4 and "99" in the buddy, the answer is 4.
int CSpinButtonCtrl::GetPos32() const
{
    const std::optional<int> shown = BuddyNumber();
    if (shown && *shown >= std::min(m_lower, m_upper) && *shown <= std::max(m_lower, m_upper))
        return *shown;
    return m_pos;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy)
{
    CWnd* previous = m_pBuddy;
    m_pBuddy = pWndBuddy;
    if (m_pBuddy && (GetStyle() & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) {
        // Sits on the buddy's right (or left) edge, the buddy giving up the room.
        CRect buddy;
        m_pBuddy->GetWindowRect(&buddy);
        CWnd* parent = GetParent();
        if (parent)
            parent->ScreenToClient(&buddy);
        CRect me;
        GetWindowRect(&me);
        const int width = me.Width();
        if (GetStyle() & UDS_ALIGNRIGHT) {
            // The two windows overlap by 2 pixels, so that the edges look like one control. A
            // buddy from 10 to 110 and a spin button 16 wide become 10 to 96 and 94 to 110. With
            // UDS_ALIGNLEFT the same is done in mirror image.
            m_pBuddy->MoveWindow(buddy.left, buddy.top, buddy.Width() - width + 2, buddy.Height());
            MoveWindow(buddy.right - width, buddy.top, width, buddy.Height());
        } else {
            m_pBuddy->MoveWindow(buddy.left + width - 2, buddy.top, buddy.Width() - width + 2, buddy.Height());
            MoveWindow(buddy.left, buddy.top, width, buddy.Height());
        }
    }
    UpdateBuddy();
    return previous;
}

// Writes the stored position as plain digits. If the buddy is an edit whose user is typing just
// now, it holds the text back until the typing ends.
void CSpinButtonCtrl::UpdateBuddy()
{
    if (m_pBuddy && m_pBuddy->GetSafeHwnd() && (GetStyle() & UDS_SETBUDDYINT))
        m_pBuddy->SetWindowText(QString::number(m_pos));
}

// One step of an arrow or an arrow key: take over the typed number, ask the parent, move, write
// the buddy, report. The delta is 1 for up and -1 for down; with the lower end 100 and the upper
// end 0 it is turned round, so up leads from 50 to 49.
void CSpinButtonCtrl::Step(int delta)
{
    // A step ends the typing in the buddy, and starts from what it shows.
    if (auto* edit = dynamic_cast<CEdit*>(m_pBuddy); edit && edit->GetSafeHwnd())
        edit->FinishTyping();
    // Finishing the typing may run handlers of the parent, and one of them may have destroyed this
    // window.
    if (!GetSafeHwnd())
        return;
    m_pos = GetPos32();
    // The up arrow moves toward the upper end of the range.
    const int direction = m_upper >= m_lower ? delta : -delta;
    // Asks the parent before anything moves. The parent can refuse with a result other than 0, or
    // change iDelta, for instance to step by 10; this is why the delta is read back from the
    // structure below.
    NMUPDOWN nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = m_pos;
    nm.iDelta = direction;
    CWnd* parent = GetParent();
    if (parent && parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), LPARAM(&nm)) != 0)
        return;   // the parent refused the change
    const int lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
    int next = m_pos + nm.iDelta;
    // Past an end the position stays there, or with UDS_WRAP goes to the other end: from 10 in 0
    // to 10 a step up gives 10 or 0.
    if (next > hi)
        next = (GetStyle() & UDS_WRAP) ? lo : hi;
    else if (next < lo)
        next = (GetStyle() & UDS_WRAP) ? hi : lo;
    m_pos = next;
    UpdateBuddy();
    // Sent after the position and the buddy are set, so a handler that reads either gets the new
    // value.
    if (parent)
        parent->SendMessage((GetStyle() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(int(SB_THUMBPOSITION), m_pos),
                            LPARAM(GetSafeHwnd()));
}

// Arrow 0 is the one that steps up, the upper or right half, and arrow 1 steps down. Painting and
// clicks share this division, and m_pressed uses the same numbers.
CRect CSpinButtonCtrl::ArrowRect(int arrow) const
{
    CRect rc;
    GetClientRect(&rc);
    if (GetStyle() & UDS_HORZ) {
        const int mid = rc.left + rc.Width() / 2;   // the left half steps down
        return arrow == 0 ? CRect(mid, rc.top, rc.right, rc.bottom) : CRect(rc.left, rc.top, mid, rc.bottom);
    }
    const int mid = rc.top + rc.Height() / 2;
    return arrow == 0 ? CRect(rc.left, rc.top, rc.right, mid) : CRect(rc.left, mid, rc.right, rc.bottom);
}

void CSpinButtonCtrl::OnPaint()
{
    CPaintDC dc(this);
    const bool horz = (GetStyle() & UDS_HORZ) != 0;
    const COLORREF ink = GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int arrow = 0; arrow < 2; ++arrow) {
        const CRect r = ArrowRect(arrow);
        const bool pressed = arrow == m_pressed;
        dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        CRect e = r;
        dc.DrawEdge(&e, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        const EArrow way = horz ? (arrow == 0 ? EArrow::Right : EArrow::Left) : (arrow == 0 ? EArrow::Up : EArrow::Down);
        DrawArrowGlyph(dc, r, way, ink, pressed);
    }
}

void CSpinButtonCtrl::OnLButtonDown(UINT, CPoint point)
{
    if (!IsWindowEnabled())
        return;
    // What does not lie in arrow 0 counts as arrow 1, so a press on the dividing line also steps.
    const int arrow = ArrowRect(0).PtInRect(point) ? 0 : 1;
    m_pressed = arrow;
    SetCapture();
    Invalidate();
    // Comes last, after the pressed look and the capture are set up, because it runs the parent's
    // handlers. One press makes one step.
    Step(arrow == 0 ? 1 : -1);
}

void CSpinButtonCtrl::OnLButtonUp(UINT, CPoint)
{
    // A negative value means that no arrow is held, so a release that belongs to no press here is
    // ignored.
    if (m_pressed < 0)
        return;
    m_pressed = -1;
    ReleaseCapture();
    if (GetSafeHwnd())
        Invalidate();
}
