/*
 * Lays out, paints and updates a tool bar and a status bar that draw themselves. Both keep their
 * items in a vector and address them by index. Update handlers' answers become style bits of the
 * tool-bar buttons, which painting and mouse handling read, and a click posts the button's command
 * to the frame. The status bar stores a rectangle in each pane, valid only after Layout, so
 * painting and updating run Layout first.
 */
#include "platform/ui/ControlBars.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/ResourceScript.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/WindowDC.h"

#include <QPainter>

#include <algorithm>

// ================================================================ CControlBar

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CFrameWnd* CControlBar::GetDockingFrame() const
{
    // The search starts at the parent and stops at the nearest frame. Callers must expect null,
    // when no window up the chain is a frame.
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* f = DYNAMIC_DOWNCAST(CFrameWnd, w))
            return f;
    return nullptr;
}

namespace {

// The state a tool-bar button or status pane gets from update handlers.
class CBarCmdUI : public CCmdUI
{
};

} // namespace

// ================================================================ CToolBar

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID)
{
    m_dwCtrlStyle = dwCtrlStyle;
    // dwStyle carries two kinds of bits. The CBRS_ ones stay in m_dwBarStyle for layout and
    // painting; of the window styles only WS_VISIBLE and WS_DISABLED get through to the window.
    m_dwBarStyle = dwStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_LEFT | CBRS_BORDER_TOP | CBRS_BORDER_RIGHT |
                              CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_GRIPPER | CBRS_SIZE_DYNAMIC |
                              CBRS_SIZE_FIXED);
    m_rcBorders = rcBorders;
    const DWORD wndStyle = (dwStyle & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD;
    return CWnd::CreateEx(0, QStringLiteral("ToolbarWindow32"), QString(), wndStyle, 0, 0, 0, 0, pParentWnd, nID);
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    oz::res::ToolbarTemplate tb;
    if (!oz::res::LoadToolbarTemplate(nIDResource, tb))
        return FALSE;
    // Sizes come before SetButtons, which may ask the frame for a new layout, and CalcFixedLayout
    // measures with m_sizeButton. A picture of 16 by 15 gives a button of 23 by 22.
    m_sizeImage = CSize(tb.width, tb.height);
    m_sizeButton = CSize(tb.width + 7, tb.height + 7);
    if (!SetButtons(tb.commands.data(), int(tb.commands.size())))
        return FALSE;
    return LoadBitmap(nIDResource);
}

BOOL CToolBar::LoadBitmap(UINT nIDResource)
{
    QImage strip = oz::res::LoadBitmapResource(nIDResource);
    if (strip.isNull())
        return FALSE;
    SetImageStrip(strip);
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    m_buttons.clear();
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        Button b;
        b.nID = lpIDArray ? lpIDArray[i] : 0;
        if (b.nID == ID_SEPARATOR) {
            b.nStyle = TBBS_SEPARATOR;
        } else {
            // Separators use up no picture: for a button, a separator and a button, the two
            // buttons get pictures 0 and 1.
            b.iImage = image++;
        }
        m_buttons.push_back(b);
    }
    if (GetSafeHwnd()) {
        // The bar's width follows from its buttons, so a repaint is not enough and the frame has
        // to lay out again.
        Invalidate();
        if (CFrameWnd* f = GetDockingFrame())
            f->RecalcLayout();
    }
    return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    // Nothing is repainted or laid out here; the new sizes show at the next layout and paint.
    m_sizeButton = CSize(int(sizeButton.cx), int(sizeButton.cy));
    m_sizeImage = CSize(int(sizeImage.cx), int(sizeImage.cy));
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    // The first match counts, so looking for ID_SEPARATOR finds the leftmost separator.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].nID == nIDFind)
            return int(i);
    return -1;
}

UINT CToolBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttons[size_t(nIndex)].nID : 0;
}

void CToolBar::GetItemRect(int nIndex, RECT* lpRect) const
{
    // Buttons from the left border, side by side; separators are narrower.
    int x = m_rcBorders.left + ((m_dwBarStyle & CBRS_GRIPPER) ? 8 : 0);
    // Two pixels stay free above the buttons; CalcFixedLayout adds 4 to the height for these and
    // the two below.
    const int y = m_rcBorders.top + 2;
    // Widths differ between buttons and separators, so the position is summed up from the left.
    // With no left border, a gripper and 23-pixel buttons, button 2 starts at 8 + 2 * 23 = 54. An
    // index out of range runs through the loop and gets an empty rectangle.
    for (int i = 0; i < GetCount(); ++i) {
        const bool sep = m_buttons[size_t(i)].nStyle & TBBS_SEPARATOR;
        const int w = sep ? kSeparatorWidth : m_sizeButton.cx;
        if (i == nIndex) {
            *lpRect = CRect(x, y, x + w, y + m_sizeButton.cy);
            return;
        }
        x += w;
    }
    *lpRect = CRect(0, 0, 0, 0);
}

UINT CToolBar::GetButtonStyle(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttons[size_t(nIndex)].nStyle : 0;
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    // OnUpdateCmdUI calls this for its buttons on every update; leaving early on an equal style
    // keeps the bar from being repainted each time.
    if (nIndex < 0 || nIndex >= GetCount() || m_buttons[size_t(nIndex)].nStyle == nStyle)
        return;
    m_buttons[size_t(nIndex)].nStyle = nStyle;
    if (GetSafeHwnd()) {
        CRect rc;
        GetItemRect(nIndex, &rc);
        InvalidateRect(&rc);
    }
}

BOOL CToolBar::DeleteButton(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    // Later buttons move down by one index but keep their iImage, so their pictures stay right.
    m_buttons.erase(m_buttons.begin() + nIndex);
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

void CToolBar::SetImageStrip(const QImage& normal, const QImage& disabled, const QImage& hot)
{
    // DrawImage and OnPaint read the scan lines as QRgb, which needs 32 bits a pixel. A null
    // disabled or hot strip stays null, and OnPaint then falls back on the normal one.
    m_images = normal.convertToFormat(QImage::Format_ARGB32);
    m_disabledImages = disabled.isNull() ? QImage() : disabled.convertToFormat(QImage::Format_ARGB32);
    m_hotImages = hot.isNull() ? QImage() : hot.convertToFormat(QImage::Format_ARGB32);
    if (GetSafeHwnd())
        Invalidate();
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL)
{
    // Must add up the same gripper and item widths as GetItemRect. Three buttons of 23 by 22
    // without borders or gripper give 69 by 26.
    int width = m_rcBorders.left + m_rcBorders.right + ((m_dwBarStyle & CBRS_GRIPPER) ? 8 : 0);
    for (const Button& b : m_buttons)
        width += (b.nStyle & TBBS_SEPARATOR) ? kSeparatorWidth : m_sizeButton.cx;
    return CSize(width, m_sizeButton.cy + 4 + m_rcBorders.top + m_rcBorders.bottom);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    for (int i = 0; i < GetCount(); ++i) {
        Button& b = m_buttons[size_t(i)];
        if (b.nStyle & TBBS_SEPARATOR)
            continue;
        // A fresh state for each button: enabled and unchecked are the defaults, so a check from
        // the last round goes away unless a handler sets it again.
        CBarCmdUI state;
        state.m_nID = b.nID;
        state.m_nIndex = UINT(i);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
        // Only these two bits are computed anew; the button's other style bits are kept.
        UINT style = b.nStyle & ~(TBBS_DISABLED | TBBS_CHECKED);
        if (!state.m_bEnabled)
            style |= TBBS_DISABLED;
        if (state.m_nCheck)
            style |= TBBS_CHECKED;
        SetButtonStyle(i, style);
    }
}

void CToolBar::DrawImage(CDC& dc, const QImage& strip, int image, int x, int y) const
{
    if (strip.isNull() || image < 0)
        return;
    const int w = m_sizeImage.cx, h = m_sizeImage.cy;
    // A picture that is not wholly inside the strip is not drawn: a strip 64 wide with 16-pixel
    // pictures holds 0 to 3, and picture 4 would need 80.
    if ((image + 1) * w > strip.width())
        return;
    QImage part = strip.copy(image * w, 0, w, std::min(h, strip.height()));
    // Pictures keep the key colour (192, 192, 192 and magenta) as the face.
    for (int yy = 0; yy < part.height(); ++yy) {
        auto* row = reinterpret_cast<QRgb*>(part.scanLine(yy));
        for (int xx = 0; xx < part.width(); ++xx) {
            // Alpha is forced to full for the comparison, so a key colour is found whatever its
            // alpha. Matches become fully transparent in the copy, and the strip itself is not
            // changed.
            const QRgb p = row[xx] | 0xFF000000u;
            if (p == qRgb(255, 0, 255) || p == qRgb(192, 192, 192))
                row[xx] = 0;
        }
    }
    if (QPainter* painter = dc.GetPainter()) {
        // The painter is used directly, so the viewport origin is added by hand.
        const CPoint org = dc.GetViewportOrg();
        painter->drawImage(x + org.x, y + org.y, part);
    }
}

BOOL CToolBar::OnEraseBkgnd(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    // OnPaint does not fill the background itself and draws over this face; TRUE reports it as
    // erased.
    pDC->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

void CToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (m_dwBarStyle & CBRS_GRIPPER) {
        // The gripper lies within the 8 pixels that GetItemRect leaves free before the first
        // button.
        dc.Draw3dRect(m_rcBorders.left + 2, 3, 3, rc.Height() - 6, GetSysColor(COLOR_BTNHIGHLIGHT),
                      GetSysColor(COLOR_BTNSHADOW));
    }
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = m_buttons[size_t(i)];
        CRect item;
        GetItemRect(i, &item);
        if (b.nStyle & TBBS_SEPARATOR) {
            // Two pixels wide in the middle of the separator; shadow on the left and highlight on
            // the right make it look sunken.
            const int x = item.left + kSeparatorWidth / 2 - 1;
            dc.Draw3dRect(x, item.top + 1, 2, item.Height() - 2, GetSysColor(COLOR_BTNSHADOW),
                          GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        // A held button looks pressed only while the pointer is on it, so sliding off shows that a
        // release there does nothing. A checked button stays sunken.
        const bool pressed = (i == m_nPressed && i == m_nHot) || (b.nStyle & TBBS_CHECKED);
        if (pressed)
            dc.Draw3dRect(&item, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        else if (i == m_nHot && !(b.nStyle & TBBS_DISABLED))
            dc.Draw3dRect(&item, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        // Centred, and one pixel right and down when pressed: a 16-pixel picture in a 23-pixel
        // button starts at 3, or at 4 when pressed.
        const int ix = item.left + (item.Width() - m_sizeImage.cx) / 2 + (pressed ? 1 : 0);
        const int iy = item.top + (item.Height() - m_sizeImage.cy) / 2 + (pressed ? 1 : 0);
        if (b.nStyle & TBBS_DISABLED) {
            if (!m_disabledImages.isNull()) {
                DrawImage(dc, m_disabledImages, b.iImage, ix, iy);
            } else {
                // A grey shape of the picture.
                QImage grey = m_images;
                // The first scanLine call detaches grey from m_images, so the coloured strip keeps
                // its pixels.
                for (int yy = 0; yy < grey.height(); ++yy) {
                    auto* row = reinterpret_cast<QRgb*>(grey.scanLine(yy));
                    for (int xx = 0; xx < grey.width(); ++xx) {
                        const QRgb p = row[xx] | 0xFF000000u;
                        // Dark pixels become mid grey. Light ones become 192, 192, 192, which
                        // DrawImage then treats as a key colour, so only the dark parts of the
                        // picture remain visible.
                        if (p != qRgb(255, 0, 255) && p != qRgb(192, 192, 192))
                            row[xx] = qGray(p) < 128 ? qRgb(128, 128, 128) : qRgb(192, 192, 192);
                    }
                }
                DrawImage(dc, grey, b.iImage, ix, iy);
            }
        } else if (i == m_nHot && !m_hotImages.isNull()) {
            DrawImage(dc, m_hotImages, b.iImage, ix, iy);
        } else {
            DrawImage(dc, m_images, b.iImage, ix, iy);
        }
    }
}

int CToolBar::HitTest(CPoint point) const
{
    // Separators never count as hit, but disabled buttons do: OnLButtonDown sorts those out
    // itself. PtInRect leaves out the right and bottom edges, so neighbouring buttons do not both
    // match.
    for (int i = 0; i < GetCount(); ++i) {
        if (m_buttons[size_t(i)].nStyle & TBBS_SEPARATOR)
            continue;
        CRect rc;
        GetItemRect(i, &rc);
        if (rc.PtInRect(point))
            return i;
    }
    return -1;
}

void CToolBar::OnMouseMove(UINT, CPoint point)
{
    const int hot = HitTest(point);
    // Mouse moves come in great numbers; only a change of button is worth a repaint.
    if (hot != m_nHot) {
        m_nHot = hot;
        Invalidate();
    }
}

void CToolBar::OnLButtonDown(UINT, CPoint point)
{
    const int i = HitTest(point);
    if (i < 0 || (m_buttons[size_t(i)].nStyle & TBBS_DISABLED))
        return;
    m_nPressed = i;
    m_nHot = i;
    // With the capture the bar gets the button-up even when the pointer has left it; otherwise
    // m_nPressed would stay set.
    SetCapture();
    Invalidate();
}

void CToolBar::OnLButtonUp(UINT, CPoint point)
{
    // Kept in a local so that the bar is back at rest before anything else happens, wherever the
    // release falls.
    const int pressed = m_nPressed;
    m_nPressed = -1;
    if (GetCapture() == this)
        ReleaseCapture();
    Invalidate();
    // Press and release must be on the same button; releasing elsewhere cancels the click.
    if (pressed >= 0 && HitTest(point) == pressed) {
        // The command goes to the frame (as a menu command does).
        CWnd* target = GetDockingFrame() ? static_cast<CWnd*>(GetDockingFrame()) : GetParent();
        // Posted, not sent: the command runs after this handler has returned, so it may change the
        // bar's buttons freely. Without a frame it goes to the parent.
        if (target)
            target->PostMessage(WM_COMMAND, MAKEWPARAM(int(m_buttons[size_t(pressed)].nID), 0),
                                LPARAM(GetSafeHwnd()));
    }
}

// ================================================================ CStatusBar

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    m_dwBarStyle = dwStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_LEFT | CBRS_BORDER_TOP | CBRS_BORDER_RIGHT |
                              CBRS_BORDER_BOTTOM);
    // A status bar given no side goes to the bottom.
    if (!(m_dwBarStyle & CBRS_ALIGN_ANY))
        m_dwBarStyle |= CBRS_ALIGN_BOTTOM;
    const DWORD wndStyle = (dwStyle & (WS_VISIBLE | WS_DISABLED)) | WS_CHILD;
    return CWnd::CreateEx(0, QStringLiteral("msctls_statusbar32"), QString(), wndStyle, 0, 0, 0, 0, pParentWnd, nID);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    m_panes.clear();
    CWindowDC dc(this);
    // Widths must be measured in the font that OnPaint draws with. The old font is selected again
    // before the device context goes.
    CFont* old = dc.SelectObject(GetFont() ? GetFont() : static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)));
    for (int i = 0; i < nIDCount; ++i) {
        Pane p;
        p.nID = lpIDArray ? lpIDArray[i] : 0;
        if (p.nID == ID_SEPARATOR) {
            // The separator becomes the stretching message pane. It needs no measured width, as
            // Layout gives it the room that is left.
            p.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
            p.text = AfxLoadString(AFX_IDS_IDLEMESSAGE);
        } else {
            p.text = AfxLoadString(p.nID);
            // The width comes from the indicator's own text and stays so: SetPaneText does not
            // measure again, only SetPaneInfo changes it.
            p.cxText = dc.GetTextExtent(p.text).cx;
        }
        m_panes.push_back(p);
    }
    dc.SelectObject(old);
    Layout();
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].nID == nIDFind)
            return int(i);
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[size_t(nIndex)].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, RECT* lpRect) const
{
    *lpRect = nIndex >= 0 && nIndex < GetCount() ? m_panes[size_t(nIndex)].rect : CRect(0, 0, 0, 0);
}

BOOL CStatusBar::SetPaneText(int nIndex, const QString& text, BOOL bUpdate)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    // An unchanged text counts as success and causes no repaint.
    if (m_panes[size_t(nIndex)].text == text)
        return TRUE;
    m_panes[size_t(nIndex)].text = text;
    // Without bUpdate the text is only stored, and shows at the next paint of the pane.
    if (bUpdate && GetSafeHwnd())
        InvalidateRect(&m_panes[size_t(nIndex)].rect);
    return TRUE;
}

QString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[size_t(nIndex)].text : QString();
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    m_panes[size_t(nIndex)].nID = nID;
    m_panes[size_t(nIndex)].nStyle = nStyle;
    m_panes[size_t(nIndex)].cxText = cxWidth;
    // A new width or style moves the other panes too, so the whole bar is repainted.
    Layout();
    if (GetSafeHwnd())
        Invalidate();
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    if (nIndex < 0 || nIndex >= GetCount()) {
        nID = 0, nStyle = 0, cxWidth = 0;
        return;
    }
    nID = m_panes[size_t(nIndex)].nID;
    nStyle = m_panes[size_t(nIndex)].nStyle;
    cxWidth = m_panes[size_t(nIndex)].cxText;
}

BOOL CStatusBar::IsPaneOn(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() && !(m_panes[size_t(nIndex)].nStyle & SBPS_DISABLED);
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL)
{
    // Only the height is measured, in the font used for painting: text 13 pixels high gives 13 + 8
    // = 21. The width is a constant, whatever the window's size.
    CWindowDC dc(this);
    CFont* old = dc.SelectObject(GetFont() ? GetFont() : static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)));
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    dc.SelectObject(old);
    // Text height, the pane edges (2 each side) and one pixel above and below.
    return CSize(32767, int(tm.tmHeight) + 2 * 2 + 2 + 2);
}

void CStatusBar::Layout()
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    // Fixed panes from the right (a grip's width kept free), the stretching pane takes the rest.
    constexpr int kGap = 2, kEdge = 2 * 2 + 4;
    // Example with a client width of 400 and a stretching pane followed by two panes with 30-pixel
    // texts: each is 30 + 8 = 38 wide. The last one spans 346 to 384, the one before it 306 to
    // 344, and right ends at 304.
    int right = rc.right - 16;
    for (int i = GetCount() - 1; i >= 0; --i) {
        Pane& p = m_panes[size_t(i)];
        if (p.nStyle & SBPS_STRETCH)
            continue;
        const int w = p.cxText + kEdge;
        p.rect = CRect(right - w, rc.top + 2, right, rc.bottom);
        right -= w + kGap;
    }
    // Second pass, now that right is known: in the example the stretching pane gets 0 to 304.
    int left = rc.left;
    for (Pane& p : m_panes) {
        if (!(p.nStyle & SBPS_STRETCH)) {
            left = p.rect.right + kGap;
            continue;
        }
        p.rect = CRect(left, rc.top + 2, right, rc.bottom);
        left = right + kGap;
    }
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd*, BOOL)
{
    // The rectangles must be current before InvalidateRect uses them below. The frame's update
    // handlers are not asked here; only the lock keys are looked at.
    Layout();
    // Indicators show while their key is toggled on.
    for (int i = 0; i < GetCount(); ++i) {
        Pane& p = m_panes[size_t(i)];
        int vk = 0;
        if (p.nID == ID_INDICATOR_CAPS)
            vk = VK_CAPITAL;
        else if (p.nID == ID_INDICATOR_NUM)
            vk = VK_NUMLOCK;
        else if (p.nID == ID_INDICATOR_SCRL)
            vk = VK_SCROLL;
        if (!vk)
            continue;
        // The low bit of GetKeyState is the toggle state; the high bit would tell whether the key
        // is held down.
        const bool on = (GetKeyState(vk) & 1) != 0;
        const UINT style = on ? (p.nStyle & ~SBPS_DISABLED) : (p.nStyle | SBPS_DISABLED);
        // Only a pane whose state changed is repainted.
        if (style != p.nStyle) {
            p.nStyle = style;
            InvalidateRect(&p.rect);
        }
    }
}

void CStatusBar::OnPaint()
{
    // The window may have changed size since the last layout.
    Layout();
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    CFont* old = dc.SelectObject(GetFont() ? GetFont() : static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    for (const Pane& p : m_panes) {
        // A copy, because DeflateRect below must not shrink the stored rectangle.
        CRect r = p.rect;
        if (!(p.nStyle & SBPS_NOBORDERS))
            dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        r.DeflateRect(3, 1);
        // A disabled pane keeps its frame and loses only its text. DT_NOPREFIX shows an "&" in a
        // message as it is.
        if (!(p.nStyle & SBPS_DISABLED))
            dc.DrawText(p.text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc.SelectObject(old);
}
