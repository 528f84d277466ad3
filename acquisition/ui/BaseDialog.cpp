/*
 * Gives dialogs a stepped opacity fade and a painted background, and sets up their picture
 * buttons. CTranslucentDialog holds the current and the target opacity, and timer messages move
 * one towards the other, while FadeOutStep and FadeInStep let a caller drive the steps itself.
 * CBDialog adds the background: its setters only store a mode, colours and pictures, and
 * OnEraseBkgnd reads them at the next erase, so a visible dialog must be invalidated to show a
 * change. The styling helpers configure CButtonST controls in a fixed order: picture first, then
 * size, then whatever is measured from that size.
 */
#include "acquisition/ui/BaseDialog.h"

#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TextFit.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"

#include <algorithm>

// The second name must be the direct base class, because IsKindOf walks this chain at run time.
IMPLEMENT_DYNAMIC(CTranslucentDialog, CDialog)
IMPLEMENT_DYNAMIC(CBDialog, CTranslucentDialog)

namespace {

constexpr COLORREF kKeyColour = 147;   // skin colour of the transparent key (255 0 255)
constexpr UINT kBarBackgroundBitmap = 452;   // the bottom bars' dark picture
// Room around the caption that stands beside a check lamp (pixels).
constexpr int kLampCaptionMargin = 4;

// One channel of the gradient: c2 + (c1 - c2) * num / den, truncated toward c2.
COLORREF Blend(COLORREF c1, COLORREF c2, int num, int den)
{
    // Multiplying before dividing keeps the precision. With a = 200, b = 100, num = 1 and den = 3
    // the channel is 100 + 100 / 3 = 133. The caller must pass a den other than zero.
    const auto ch = [&](int a, int b) { return b + (a - b) * num / den; };
    return RGB(ch(GetRValue(c1), GetRValue(c2)), ch(GetGValue(c1), GetGValue(c2)), ch(GetBValue(c1), GetBValue(c2)));
}

} // namespace

// ================================================================ CTranslucentDialog

CTranslucentDialog::CTranslucentDialog(UINT nIDTemplate, CWnd* pParent, uint8_t initialAlpha)
    : CDialog(nIDTemplate, pParent), m_alpha(initialAlpha)
{
}

// The first fade step is taken here and not left to the timer, so a starting alpha of 0 with a
// higher target is already 5 when creation ends.
int CTranslucentDialog::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CDialog::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (m_bFading) {
        SetTimer(kFadeTimer, kFadeMs);
        m_bUp = true;
        ApplyFadeStep();
    }
    return 0;
}

// Moves m_alpha one step of 5 in the direction of m_bUp and tells whether it moved. Once the
// target is reached or passed it stops the timer and returns false, so the caller leaves the
// window's opacity alone.
bool CTranslucentDialog::StepAlpha()
{
    if (m_bUp) {
        if (m_alpha < m_targetAlpha) {
            // The sum is computed as int and capped before the cast, since 253 + 5 = 258 would
            // wrap to 2 in a uint8_t.
            m_alpha = uint8_t(std::min(255, m_alpha + 5));
            return true;
        }
    } else if (m_alpha > m_targetAlpha) {
        m_alpha = uint8_t(std::max(0, m_alpha - 5));
        return true;
    }
    KillTimer(kFadeTimer);
    return false;
}

// Returns false while there is no window. The manual fade steps rely on this to keep their alpha
// unchanged until a step could really be applied.
bool CTranslucentDialog::SetLayeredAlpha(uint8_t alpha)
{
    if (!GetSafeHwnd())
        return false;
    SetOpacity(alpha);
    return true;
}

void CTranslucentDialog::ApplyFadeStep()
{
    if (m_bFading && StepAlpha()) {
        // The layered style has to be on the window before an opacity can take effect. Adding it
        // again at each step changes nothing.
        ModifyStyleEx(0, WS_EX_LAYERED);
        SetLayeredAlpha(m_alpha);
    }
}

// The step is taken without looking at the timer id, so a derived class has to keep its own timers
// from reaching this handler if they must not advance the fade.
void CTranslucentDialog::OnTimer(UINT_PTR nIDEvent)
{
    ApplyFadeStep();
    CDialog::OnTimer(nIDEvent);
}

void CTranslucentDialog::FadeTo(int level)
{
    if (!m_bFading)
        return;
    // Levels are rounded down to a multiple of 5 to match the step: 253 becomes 250, while 255
    // stays 255. Values outside 0 to 255 are clamped first.
    level = std::clamp(level, 0, 255) / 5 * 5;
    if (level == m_targetAlpha)
        return;
    // The old timer is stopped before direction and target change, and a fresh one then starts
    // with a full interval. A request for the level already targeted returned above and does not
    // disturb a running fade.
    KillTimer(kFadeTimer);
    m_bUp = level > m_targetAlpha;
    m_targetAlpha = uint8_t(level);
    SetTimer(kFadeTimer, kFadeMs);
}

void CTranslucentDialog::FadeOutStep()
{
    if (!m_bFading || m_alpha == 0)
        return;
    m_bFadeOutRequest = true;
    // The present alpha is applied first and lowered afterwards for the next call: from 255, this
    // call shows 255 and leaves 250 stored. Without a window the request flag stays set and the
    // alpha is kept.
    if (SetLayeredAlpha(m_alpha)) {
        m_alpha = uint8_t(std::max(0, m_alpha - 5));
        m_bFadeOutRequest = false;
    }
}

void CTranslucentDialog::FadeInStep()
{
    if (!m_bFading)
        return;
    if (m_alpha == 255) {
        ShowWindow(SW_SHOW);   // the slide-in of a fully opaque window
        return;
    }
    m_bFadeInRequest = true;
    // As in FadeOutStep, the stored alpha is shown first and then raised, so it is the value for
    // the next call. The cap at 255 leads the following call into the ShowWindow branch above.
    if (SetLayeredAlpha(m_alpha)) {
        m_alpha = uint8_t(std::min(255, m_alpha + 5));
        m_bFadeInRequest = false;
    }
}

// ================================================================ CBDialog

CBDialog::CBDialog(UINT nIDTemplate, CWnd* pParent, uint8_t initialAlpha)
    : CTranslucentDialog(nIDTemplate, pParent, initialAlpha),
      m_colour1(GetSysColor(COLOR_BTNFACE)),
      m_colour2(GetSysColor(COLOR_BTNFACE))
{
}

CBDialog::~CBDialog()
{
    m_scaler.Release();
    m_background.DeleteObject();
    DeleteBandBitmaps();
}

// A value outside the cases leaves the former mode in force. The second argument counts for mode 5
// alone, where it is the y at which the picture starts.
void CBDialog::SetBackgroundMode(int mode, int value)
{
    switch (mode) {
    case 0: case 1: case 2: case 3: case 50: case 51: case 52: m_mode = mode; break;
    case 5:
        m_mode = mode;
        m_mode5Offset = value;
        break;
    default: break;   // 4 only through SetBandBitmaps; anything else ignored
    }
}

void CBDialog::SetBackgroundColors(COLORREF colour1, COLORREF colour2, bool horizontal)
{
    // The picture is dropped because OnEraseBkgnd draws it on top of the gradient. The colours
    // show in modes 0 to 3, the ones that paint a gradient.
    m_background.DeleteObject();
    m_colour1 = colour1;
    m_colour2 = colour2;
    if (!horizontal)
        m_bVertical = true;
}

// Returns 0 on success and 1 on failure. The old picture is gone either way, so after a failed
// load modes 0 to 3 show the bare gradient and the other modes draw nothing. The mode itself is
// not touched.
int CBDialog::SetBackgroundBitmap(UINT nBitmap)
{
    m_background.DeleteObject();
    return m_background.LoadBitmap(nBitmap) ? 0 : 1;
}

void CBDialog::SetBarBackground()
{
    SetBackgroundMode(5, 0);
    SetBackgroundBitmap(kBarBackgroundBitmap);
}

void CBDialog::DeleteBandBitmaps()
{
    m_middle.DeleteObject();
    m_bottom.DeleteObject();
    m_top.DeleteObject();
}

// Loads the four pictures of mode 4, the left piece going into m_background. The mode changes only
// after all four have loaded; a return of 1 leaves the former mode, though its picture has already
// been replaced or dropped.
int CBDialog::SetBandBitmaps(UINT nLeft, UINT nMiddle, UINT nBottom, UINT nTop)
{
    m_background.DeleteObject();
    if (!m_background.LoadBitmap(nLeft))
        return 1;
    DeleteBandBitmaps();
    if (!m_middle.LoadBitmap(nMiddle) || !m_bottom.LoadBitmap(nBottom) || !m_top.LoadBitmap(nTop))
        return 1;
    m_mode = 4;
    // These three are layout results which OnEraseBkgnd fills in while painting mode 4. Until the
    // first paint they read 0.
    m_mode5Offset = 0;
    m_bandBottom = 0;
    m_leftWidth = 0;
    return 0;
}

BOOL CBDialog::ShowChildrenInRect(const RECT* rect)
{
    CRect area;
    if (rect)
        area = *rect;
    else
        GetWindowRect(&area);
    // The loop runs over its own copy of the child list, so a change to the list while windows are
    // shown or hidden cannot upset the iteration. The rectangles compared are in screen
    // coordinates, so a caller's rect must be too.
    for (CWnd* child : std::vector<CWnd*>(Children())) {
        if (child->GetWindowText().isEmpty())
            continue;
        CRect c;
        child->GetWindowRect(&c);
        const bool show = (area.left < c.left && area.right > c.right) || area.top > c.top || area.bottom < c.bottom;
        child->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    return TRUE;
}

// Moves the second control to the right of the first and keeps its size. Does nothing unless
// dialog scaling is on and both controls exist; the result is 0 in every case.
int CBDialog::PlaceBeside(int nFirstId, int nSecondId)
{
    if (!oz::toolkit::DialogScaling())
        return 0;
    CWnd* first = GetDlgItem(nFirstId);
    CWnd* second = GetDlgItem(nSecondId);
    if (!first || !second)
        return 0;
    CRect a, b;
    first->GetWindowRect(&a);
    ScreenToClient(&a);
    second->GetWindowRect(&b);
    ScreenToClient(&b);
    // The two overlap by 2 pixels: a first control ending at x = 100 puts the second at x = 98,
    // with both tops level.
    second->MoveWindow(a.right - 2, a.top, b.Width(), b.Height(), TRUE);
    second->Invalidate();
    return 0;
}

BOOL CBDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (oz::toolkit::DialogScaling())
        m_scaler.Scale(nullptr, this, m_nIDTemplate, 96.0);
    // TRUE lets Windows give the focus to the first control. A derived dialog that sets the focus
    // itself returns FALSE from its own override.
    return TRUE;
}

// Asks the focused child, through WM_GETDLGCODE, whether it wants this very key. The message is
// passed along because a control may answer differently for each key. No focus, focus on the
// dialog itself or focus outside it counts as no.
bool CBDialog::FocusTakesKey(MSG* pMsg) const
{
    CWnd* focus = CWnd::GetFocus();
    if (!focus || focus == this || !IsChild(focus))
        return false;
    return (focus->SendMessage(WM_GETDLGCODE, pMsg->wParam, LPARAM(pMsg)) & DLGC_WANTALLKEYS) != 0;
}

// Returning TRUE marks the key as dealt with, so it is never dispatched and the dialog manager
// cannot turn it into a Cancel or OK command.
BOOL CBDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        // Escape never closes the dialog, but a combo box whose list is
        // down still gets it to close the list.
        if (pMsg->wParam == VK_ESCAPE && !FocusTakesKey(pMsg))
            return TRUE;
        // Enter does not close the dialog, but a multi-line edit that takes
        // Enter as a new line (ES_WANTRETURN, or Ctrl+Enter) still gets it.
        if (pMsg->wParam == VK_RETURN && m_bIgnoreEnter && !FocusTakesKey(pMsg))
            return TRUE;
    }
    return CTranslucentDialog::PreTranslateMessage(pMsg);
}

BOOL CBDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CTranslucentDialog::OnCommand(wParam, lParam))
        return TRUE;
    // A button 1026 does nothing unless the derived dialog handles it.
    return LOWORD(wParam) == 1026;
}

// Starts or restarts the one-shot guard interval. m_guardTimer is non-zero exactly while that
// timer is pending, and a call during the interval begins it anew.
void CBDialog::StartGuardTimer()
{
    if (m_guardTimer)
        KillTimer(m_guardTimer);
    m_guardTimer = SetTimer(kGuardTimer, kGuardMs);
}

void CBDialog::OnTimer(UINT_PTR nIDEvent)
{
    // The guard tick ends its timer and returns here, because passing it on would also advance the
    // fade.
    if (m_guardTimer != 0 && nIDEvent == m_guardTimer) {
        KillTimer(m_guardTimer);
        m_guardTimer = 0;
        return;
    }
    CTranslucentDialog::OnTimer(nIDEvent);
}

void CBDialog::OnDestroy()
{
    m_background.DeleteObject();
    CTranslucentDialog::OnDestroy();
}

// Puts the dialog across the parent's full client width with its lower edge at bottom, keeping its
// height. A negative bottom means the parent's client bottom, and a larger one is cut to it. In an
// 800 x 600 client with height 40, bottom 700 gives base 600 and the rectangle (0, 560, 800, 600).
void CBDialog::DockToBottom(CWnd* pParent, int bottom)
{
    if (!pParent || !GetSafeHwnd())
        return;
    CRect client, me;
    pParent->GetClientRect(&client);
    GetWindowRect(&me);
    // Converted to the parent's client coordinates so that it can be compared with the wanted
    // rectangle; an unchanged position then costs no move and no repaint.
    pParent->ScreenToClient(&me);
    const int height = me.Height();
    const int base = bottom < 0 ? int(client.bottom) : std::min(bottom, int(client.bottom));
    const CRect want(0, base - height, client.Width(), base);
    if (want == me)
        return;
    SetWindowPos(nullptr, want.left, want.top, want.Width(), want.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate();
}

void CBDialog::PaintGradient(CDC* pDC, int width, int height) const
{
    const COLORREF c1 = m_colour1, c2 = m_colour2;
    if (m_bVertical) {
        // Vertical case: rows 0 and 1 are pure colour1, and the rest runs from colour2 at the
        // bottom up towards colour1. With height 102 the bottom row gets the share 0/101 of
        // colour1 and row 2 gets 99/101. A height of 2 or less is finished after this fill.
        FillRectWithBrush(pDC, 0, 0, width, std::min(2, height), c1);
        if (height - 1 <= 1)
            return;
        const int bottom = height - 1;
        for (int y = bottom; y >= 2; --y)
            FillRectWithBrush(pDC, 0, y, width, 1, Blend(c1, c2, bottom - y, height - 1));
    } else {
        // Horizontal case: column 0 has the share (width + 2) / (width + 2), which is pure
        // colour1, and the share falls towards colour2 on the right. The added 2 keeps the divisor
        // above zero even for an empty client area.
        for (int x = width + 1; x >= 0; --x)
            FillRectWithBrush(pDC, x, 0, 1, height, Blend(c1, c2, width + 2 - x, width + 2));
    }
}

BOOL CBDialog::OnEraseBkgnd(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    const int W = rc.Width(), H = rc.Height();
    // Only these modes lay the gradient under the picture. In the others, what the picture leaves
    // uncovered is not painted here.
    if (m_mode >= 0 && m_mode <= 3) {
        CTranslucentDialog::OnEraseBkgnd(pDC);
        PaintGradient(pDC, W, H);
    }
    if (m_background.IsNull())
        return TRUE;
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    CBitmap* old = mem.SelectObject(&m_background);
    const int bw = m_background.Width(), bh = m_background.Height();
    switch (m_mode) {
    case 0:
        // The step is at least 1 here and in the other tiling loops, so a picture of size zero
        // cannot make them endless.
        for (int y = 0; y < H; y += std::max(1, bh))
            for (int x = 0; x < W; x += std::max(1, bw))
                pDC->BitBlt(x, y, W, H, &mem, 0, 0, SRCCOPY);
        break;
    case 1:
        // Centres the picture, separately in each direction: W = 300 and bw = 100 give x = 100. A
        // picture larger than the client area starts at 0 and loses its right or lower part.
        pDC->BitBlt(bw < W ? (W - bw) / 2 : 0, bh < H ? (H - bh) / 2 : 0, W, H, &mem, 0, 0, SRCCOPY);
        break;
    // Fixed margins: the picture spans x from 30 to W - 20 and y from 50 to H - 5.
    case 2: pDC->StretchBlt(30, 50, W - 50, H - 55, &mem, 0, 0, bw, bh, SRCCOPY); break;
    case 3:
        for (int x = 0; x < W; x += std::max(1, bw))
            pDC->StretchBlt(x, 0, bw, H, &mem, 0, 0, bw, bh, SRCCOPY);
        break;
    case 4: {
        // Top band, bottom band, left piece and the middle pieces.
        CDC band;
        band.CreateCompatibleDC(pDC);
        CBitmap* oldBand = band.SelectObject(&m_top);
        const int tw = m_top.Width(), T = m_top.Height();
        for (int x = 0; x < W; x += std::max(1, tw))
            pDC->BitBlt(x, 0, tw, T, &band, 0, 0, SRCCOPY);
        m_mode5Offset = T;
        band.SelectObject(&m_bottom);
        const int bwid = m_bottom.Width(), Hb = m_bottom.Height();
        for (int x = 0; x < W; x += std::max(1, bwid))
            pDC->BitBlt(x, H - Hb, bwid, Hb, &band, 0, 0, SRCCOPY);
        // The height left between the bands. H = 400 with a top of 40 and a bottom of 60 gives M =
        // 300, so the left and middle pieces are stretched over y 40 to 340 and m_bandBottom
        // becomes 340.
        const int M = H - T - Hb;
        const int lw = bw;
        pDC->StretchBlt(0, T, lw, M, &mem, 0, 0, bw, bh, SRCCOPY);
        m_leftWidth = lw;
        band.SelectObject(&m_middle);
        const int mw = m_middle.Width();
        for (int x = lw; x < W; x += std::max(1, mw))
            pDC->StretchBlt(x, T, mw, M, &band, 0, 0, mw, m_middle.Height(), SRCCOPY);
        m_bandBottom = T + M;
        band.SelectObject(oldBand);
        break;
    }
    // The stretched height is the full H even when the picture starts lower down, so with an
    // offset above 0 its last rows fall outside the client area.
    case 5: pDC->StretchBlt(0, m_mode5Offset, W + 1, H, &mem, 0, 0, bw, bh, SRCCOPY); break;
    case 50:
    case 52:
        // During a fade the picture is copied opaque, without regard to the key colour. Otherwise
        // modes 50 and 52 draw alike, leaving out the pixels of m_keyColour.
        if (m_bFading)
            pDC->BitBlt(0, 0, m_mode == 50 ? W : bw, m_mode == 50 ? H : bh, &mem, 0, 0, SRCCOPY);
        else
            pDC->TransparentBlt(0, 0, bw, bh, &mem, 0, 0, bw, bh, m_keyColour);
        break;
    case 51: pDC->StretchBlt(0, 0, bw, H, &mem, 0, 0, bw, bh, SRCCOPY); break;
    default: break;
    }
    // The bitmap must be deselected before the memory DC goes, since GDI cannot delete or reselect
    // a bitmap that is still selected in a DC.
    mem.SelectObject(old);
    return TRUE;
}

// Fills a 256-entry colour table from colourB at index 0 to colourA at 255, then tints the
// background picture with it by the given percentage. The picture is changed in place, so a second
// call tints the result of the first; reload it to start afresh. The table is built even when
// there is no 32-bit picture to tint.
void CBDialog::BuildGradient(COLORREF colourA, COLORREF colourB, double percent)
{
    for (int k = 0; k < 256; ++k) {
        const auto ch = [k](int a, int b) { return (k * a + (255 - k) * b) / 256; };
        m_gradient[size_t(k)] = RGB(ch(GetRValue(colourA), GetRValue(colourB)), ch(GetGValue(colourA), GetGValue(colourB)),
                                    ch(GetBValue(colourA), GetBValue(colourB)));
    }
    if (m_background.IsNull() || m_background.IsMonochrome() || m_background.m_image.depth() != 32)
        return;
    QImage& image = m_background.m_image;
    // The percentage becomes a weight out of 255: 50 gives u = 127 and v = 128. The value is not
    // clamped, so callers must stay within 0 to 100.
    const int u = int(percent * 255 * 0.01), v = 255 - u;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t p = row[x];
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            // The pixel's brightness picks the table entry. The weights add up to 255, so white
            // gives 255 * 255 / 256 = 254 and the index stays inside the table; a grey of 100
            // gives 99.
            const COLORREF t = m_gradient[size_t((54 * r + 182 * g + 19 * b) / 256)];
            const int nr = (u * GetRValue(t) + v * r) / 256;
            const int ng = (u * GetGValue(t) + v * g) / 256;
            const int nb = (u * GetBValue(t) + v * b) / 256;
            // The pixel holds red in the high byte and blue in the low one, the reverse of a
            // COLORREF, so it is put together by hand and not with RGB.
            row[x] = (uint32_t(nr) << 16) | (uint32_t(ng) << 8) | uint32_t(nb);   // the fourth byte 0
        }
    }
}

// ---------------------------------------------------------------- button styling

void CBDialog::StyleButton(CButtonST& button, COLORREF textColour, int, UINT nBitmap, int fontHeight)
{
    button.SetOwnFont(fontHeight, true, false);
    button.SetLeftAlignedCaption(true);
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(i, textColour, FALSE);
    // Without a picture the button is only its caption on the dialog's background. With one, the
    // same picture serves both slots, and sizing comes after loading because it depends on the
    // picture.
    if (nBitmap == 0) {
        button.DrawTransparent();
        button.SetNeverPressed(true);
    } else {
        button.SetCaptionOverFace(true);
        button.SetNoBorder(true);
        const COLORREF key = oz::toolkit::SkinColour(kKeyColour);
        button.SetBitmaps(nBitmap, key, nBitmap, key);
        button.SizeToContent();
    }
}

void CBDialog::StyleBitmapButton(CButtonST& button, UINT nBitmap, COLORREF textColour, COLORREF key)
{
    button.SetBitmaps(nBitmap, key, nBitmap, key);
    button.SizeToContent();
    button.SetCaptionOverFace(true);
    button.SetNoBorder(true);
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(i, textColour, FALSE);
    button.SetOwnFont(11, true, false);
    button.SetTransparentBackground(true);
}

// Sets pictures, captions and enabling of a button pair for one state. State 0 enables only the
// first button, state 5 both, state 2 neither, and any other value only the second. In states 0
// and 2 the second keeps the caption it had.
void CBDialog::StyleStateButtons(int state, CButtonST& first, CButtonST& second)
{
    const COLORREF key = oz::toolkit::SkinColour(kKeyColour);
    const UINT firstBitmap = state == 0 ? 344 : 348;
    first.SetBitmaps(firstBitmap, key, firstBitmap, key);
    if (state == 0 || state == 2) {
        second.SetBitmaps(346, key, 346, key);
    } else if (state == 5) {
        second.SetWindowText(oz::toolkit::LoadText(679));
        second.SetBitmaps(346, key, 346, key);
    } else {
        second.SetWindowText(oz::toolkit::LoadText(61218));
        second.SetBitmaps(345, key, 345, key);
    }
    // The view takes no start while the live preview or the autofocus runs:
    // the start button is greyed meanwhile, so that a click is not lost
    // without a sign.
    second.EnableWindow(state != 0 && state != 2);
    // Nor does it take the live preview's command while another acquisition
    // runs: the preview button is greyed then, and acts when stopped or
    // previewing.
    first.EnableWindow(state == 0 || state == 5);
}

// Swaps only the picture; the button is not resized.
void CBDialog::StyleCheckButton(CButtonST& button, bool on)
{
    const COLORREF key = oz::toolkit::SkinColour(kKeyColour);
    const UINT bitmap = on ? 343 : 347;
    button.SetBitmaps(bitmap, key, bitmap, key);
}

void CBDialog::SetButtonTextColor(CButtonST& button, COLORREF colour)
{
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(i, colour, FALSE);
    button.Invalidate();
}

// On enlarges the font and sets highlight colours. Off drops the own font and sets the system
// button colours, so colours chosen before the highlight must be set again by the caller.
void CBDialog::SetButtonHighlight(CButtonST& button, bool on)
{
    if (on) {
        SetButtonTextColor(button, oz::toolkit::SkinColour(459));
        LOGFONT lf = button.GetFont() ? button.GetFont()->GetLogFont() : GetDialogFont()->GetLogFont();
        // lfHeight is negative when it states a character height, hence the absolute value: -12
        // gives 14.
        const int height = std::abs(lf.lfHeight) + 2;
        button.SetOwnFont(height, true, false);
        for (int i : {CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_FOCUS})
            button.SetColor(i, oz::toolkit::SkinColour(223), FALSE);
    } else {
        button.DeleteOwnFont();
        SetButtonTextColor(button, GetSysColor(COLOR_BTNTEXT));
        for (int i : {CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_FOCUS})
            button.SetColor(i, GetSysColor(COLOR_BTNFACE), FALSE);
    }
    button.Invalidate();
}

void CBDialog::StyleTitleButton(CButtonST& button, UINT nBitmap)
{
    const COLORREF key = oz::toolkit::SkinColour(kKeyColour);
    button.SetBitmaps(nBitmap, key, nBitmap, key);
    button.SizeToContent();
    button.SetCaptionOffset(62);
    button.SetNoHover(true);
    button.SetCaptionOverFace(true);
    button.SetLeftAlignedCaption(true);
    button.SetNeverPressed(true);
    // Captions of up to 10 characters are indented further than longer ones, so the text must be
    // set before this call.
    button.SetCaptionIndent(button.GetWindowText().size() <= 10 ? 50 : 10);
    SetButtonTextColor(button, oz::toolkit::SkinColour(337));
    button.SetOwnFont(20, false, false);
    // Styling the title button also changes the dialog's own background. The mode is set
    // explicitly because loading a picture does not change it.
    SetBackgroundMode(0);
    SetBackgroundBitmap(614);
}

void CBDialog::StyleButtonRow(CButtonST& first, CButtonST& second, CButtonST& third)
{
    const COLORREF text = oz::toolkit::SkinColour(456);
    const COLORREF key = oz::toolkit::SkinColour(kKeyColour);
    StyleBitmapButton(first, 348, text, key);
    StyleBitmapButton(second, 346, text, key);
    StyleBitmapButton(third, 347, text, key);
    first.SetCaptionOffset(-5);
    third.SetCaptionOffset(-5);
    // The row is laid out only when all three windows exist; the styling applies regardless. Only
    // the first rectangle is converted to client coordinates, as just the sizes of the other two
    // are used.
    if (first.GetSafeHwnd() && second.GetSafeHwnd() && third.GetSafeHwnd()) {
        CRect a, b, c;
        first.GetWindowRect(&a);
        ScreenToClient(&a);
        second.GetWindowRect(&b);
        third.GetWindowRect(&c);
        // The third's picture is the small check lamp (Set-up): its caption
        // stands beside the lamp, on the panel, in the panel's text colour,
        // and the button is as high as the row and as wide as both need.
        if (CFont* font = third.GetOwnFont(); font && c.Width() < a.Width()) {
            const int caption = oz::toolkit::TextWidth(third, font->GetLogFont(), third.GetWindowText());
            third.SetCaptionOverFace(false);
            third.SetCaptionOffset(0);
            SetButtonTextColor(third, GetSysColor(COLOR_BTNTEXT));
            // Margin, lamp, caption and a double margin side by side: a 20 pixel lamp with a 60
            // pixel caption gives 4 + 20 + 60 + 8 = 92.
            c = CRect(0, 0, kLampCaptionMargin + c.Width() + caption + 2 * kLampCaptionMargin, a.Height());
        }
        second.MoveWindow(a.right, a.top, b.Width(), b.Height());
        // With the first button ending at x = 120 and a second 100 wide, the second starts at 120
        // and the third at 220.
        third.MoveWindow(a.right + b.Width(), a.top, c.Width(), c.Height());
    }
    for (CButtonST* b : {&first, &second, &third})
        b->SetTransparentBackground(true);
}

namespace {
// The room kept free of the caption at each end of a toggle button's face
// (the arrow stands at its right end, with a gap the eye sees before it),
// and the smallest caption font.
constexpr int kToggleArrowRoom = 22, kToggleMinFont = 11;
} // namespace

void CBDialog::StyleToggleButton(CButtonST& button, bool enlarge, bool on)
{
    const COLORREF key = oz::toolkit::SkinColour(kKeyColour);
    const UINT bitmap = on ? 392 : 382;
    button.SetBitmaps(bitmap, key, bitmap, key);
    button.SizeToContent();
    button.SetCaptionOverFace(true);
    button.SetNoBorder(true);
    button.SetOwnFont(18, false, false);
    SetButtonTextColor(button, oz::toolkit::SkinColour(159));
    if (enlarge) {
        // The base is the font now in use, and the on state gets one unit more than the off state.
        const LOGFONT lf = button.GetFont() ? button.GetFont()->GetLogFont() : GetDialogFont()->GetLogFont();
        button.SetOwnFont(std::abs(lf.lfHeight) + (on ? 1 : 0), true, false);
    }
    // The caption stands centred on the face and clear of the arrow at its
    // right end: a long one gets a smaller font.
    if (CFont* own = button.GetOwnFont()) {
        CRect face;
        button.GetClientRect(&face);
        const LOGFONT font = own->GetLogFont();
        // The arrow's room is taken off both ends to keep the caption centred: a face 150 wide
        // leaves 106. The fit uses the present caption and face, so this method must run again
        // after the text changes.
        const LOGFONT fitted = oz::toolkit::FitFontToWidth(button, font, button.GetWindowText(),
                                                           face.Width() - 2 * kToggleArrowRoom, kToggleMinFont);
        if (fitted.lfHeight != font.lfHeight)
            button.SetOwnFont(fitted);
    }
    button.SetTransparentBackground(true);
}

// ---------------------------------------------------------------- free helpers

void DragByCaption(CWnd& pressed, CWnd& target, CPoint point)
{
    // WM_NCLBUTTONDOWN carries screen coordinates, while the point comes in relative to the
    // pressed window. HTCAPTION makes the target act as if its title bar had been pressed, and
    // posting lets the current mouse handler finish first.
    pressed.ClientToScreen(&point);
    target.PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

void ShowWindowIfChanged(CWnd* pWnd, int nCmdShow)
{
    if (!pWnd || !pWnd->GetSafeHwnd())
        return;
    // The window's own state: a child of a hidden window is hidden or shown
    // all the same.
    const bool visible = (pWnd->GetStyle() & WS_VISIBLE) != 0;
    // Only SW_SHOW and SW_HIDE can be skipped as already fulfilled; other commands always go
    // through to ShowWindow.
    if ((nCmdShow == SW_SHOW && visible) || (nCmdShow == SW_HIDE && !visible))
        return;
    pWnd->ShowWindow(nCmdShow);
}

void FillRectWithBrush(CDC* pDC, int x, int y, int width, int height, COLORREF colour)
{
    CBrush brush;
    brush.CreateSolidBrush(colour);
    CBrush* old = pDC->SelectObject(&brush);
    // PATCOPY paints with the selected brush alone, so the area gets no outline. The old brush is
    // put back afterwards so that the local one is no longer selected when it is destroyed.
    pDC->PatBlt(x, y, width, height, PATCOPY);
    pDC->SelectObject(old);
}
