/*
 * Draws dialogs whose background is stretched from five bitmaps, and the controls that go with
 * them. A derived dialog binds its buttons in DoDataExchange and then calls the base, which
 * applies the stored placement; OnInitDialog follows and styles the buttons through SetupButtons.
 * The first background erase that draws the skin moves the visible buttons to their final places,
 * once per dialog. CInfoDialog shows this sequence and reports its clicks to an owner window by
 * message. Text colours come from one colour table, shared by the whole program and loaded on
 * first use.
 */
#include "analysis/app/SkinnedDialog.h"

#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace lanix {

IMPLEMENT_DYNAMIC(CSingleDialog, CBDialog)
IMPLEMENT_DYNAMIC(CInfoDialog, CSingleDialog)
IMPLEMENT_DYNAMIC(CTransparentGroupBox, CButton)
IMPLEMENT_DYNAMIC(CKDButton, CButtonST)

namespace {
// The mask colour handed over with every button bitmap: pixels of this colour are not drawn.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr UINT kFontRefresh = 1035;
// Indexes into m_skin; the resource ids in the constructor of CSingleDialog stand in the same
// order.
enum Skin { kCentre = 0, kLeft, kRight, kTop, kBottom };
}

COLORREF ResourceColour(uint32_t number)
{
    // A table that could not be read is looked for again once its place
    // changes (the texts folder set later), not at every colour asked for.
    static std::unique_ptr<oz::CColourTable> table;
    static QString triedPath;
    const QString path = oz::ColourTablePath(QStringLiteral("lanix"));
    // A table that has entries is kept for good, even when the path changes later; only an empty
    // one is replaced.
    if (!table || (table->Count() == 0 && path != triedPath)) {
        table = std::make_unique<oz::CColourTable>();
        triedPath = path;
        // A failed load is swallowed. As triedPath is already set, the same path is not tried
        // again while the table stays empty.
        try {
            table->Load(path);
        } catch (...) {
        }
    }
    return COLORREF(table->ColourRef(number));
}

// ================================================================ CSingleDialog

CSingleDialog::CSingleDialog(UINT nIDTemplate, CWnd* pParent) : CBDialog(nIDTemplate, pParent)
{
    const UINT ids[5] = {246, 245, 247, 249, 250};
    for (int i = 0; i < 5; ++i)
        m_skin[size_t(i)].LoadBitmap(ids[i]);
}

void CSingleDialog::StyleButton(CButtonST& button)
{
    button.SetBitmaps(254, kMagenta, 253, kMagenta);   // hot, normal
    // The light caption stands on the dialog's dark skin, not on a light
    // button face of its own.
    button.DrawTransparent(FALSE);
    const COLORREF text = ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON);
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(i, text, FALSE);
}

// Styles the buttons named by the flags, then sets them in a row from the right edge, keeping
// their top and size. The bits do not follow the array: 1 is m_buttons[1], 2 is m_buttons[2] and 4
// is m_buttons[0]. These places hold until PlaceButtonsBySkin moves the visible buttons at the
// first erase that draws the skin.
void CSingleDialog::SetupButtons(int flags)
{
    if (flags & 1)
        StyleButton(m_buttons[1]);
    if (flags & 2)
        StyleButton(m_buttons[2]);
    if ((flags & 4) && m_buttons[0].GetSafeHwnd() && m_buttons[0].GetDlgCtrlID() == IDC_HELP) {
        // A help button in the close button's place does not wear the
        // closing cross: it is a push button with its "?".
        StyleButton(m_buttons[0]);
    } else if (flags & 4) {
        m_buttons[0].SetBitmaps(251, kMagenta, 251, kMagenta);
        const COLORREF text = ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON);
        for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            m_buttons[0].SetColor(i, text, FALSE);
    }
    if (!m_skinned || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const auto place = [this](CButtonST& b, int x) {
        CRect rc;
        b.GetWindowRect(&rc);
        ScreenToClient(&rc);
        b.MoveWindow(x, rc.top, rc.Width(), rc.Height());
    };
    const auto width = [](CButtonST& b) {
        CRect rc;
        b.GetWindowRect(&rc);
        return rc.Width();
    };
    // With flags 7, a client 400 wide and buttons of 80, the close button goes to x = 290 and edge
    // becomes 310; m_buttons[2] goes to 310 - 80 - 30 = 200 and m_buttons[1] to 200 - 80 - 10 =
    // 110, which leaves gaps of 10.
    int edge = client.right;
    bool closeExists = false;
    if ((flags & 4) && m_buttons[0].GetSafeHwnd()) {
        const int w = width(m_buttons[0]);
        place(m_buttons[0], client.right - w - 30);
        edge = client.right - w - 10;
        closeExists = true;
    }
    bool threeExists = false;
    if ((flags & 2) && m_buttons[2].GetSafeHwnd()) {
        const int w = width(m_buttons[2]);
        const int x = closeExists ? edge - w - 30 : client.right - w - 10;
        place(m_buttons[2], x);
        edge = x;
        threeExists = true;
    }
    // With neither neighbour placed there is nothing to line up with, and the button stays where
    // it is.
    if ((flags & 1) && m_buttons[1].GetSafeHwnd() && (threeExists || closeExists))
        place(m_buttons[1], edge - width(m_buttons[1]) - 10);
}

// Only stores the values; ApplyPlacement uses them later. A negative left or top means no
// placement, and a right below left or a bottom below top means that the dialog keeps its own
// size.
void CSingleDialog::SetPlacement(int left, int top, int right, int bottom, bool anchor)
{
    m_placeX = left;
    m_placeY = top;
    m_placeWidth = right - left;
    m_placeHeight = bottom - top;
    m_anchor = anchor;
}

void CSingleDialog::SetRightEdgeBitmap(UINT id)
{
    m_skin[kRight].DeleteObject();
    m_skin[kRight].LoadBitmap(id);
}

// Afterwards OnEraseBkgnd finds no bitmaps and leaves the background to the base dialog.
void CSingleDialog::ReleaseBitmaps()
{
    for (auto& b : m_skin)
        b.DeleteObject();
}

std::vector<std::pair<CWnd*, CRect>> CSingleDialog::TemplateControls() const
{
    std::vector<std::pair<CWnd*, CRect>> controls;
    for (CWnd* child : Children()) {
        // The style bit is tested, not IsWindowVisible, which would be false for every child while
        // the dialog itself is still hidden.
        if (!(child->GetStyle() & WS_VISIBLE))
            continue;
        bool skinButton = false;
        // The skin's buttons are recognised by address, so they must be bound to m_buttons before
        // this runs; otherwise they count as ordinary controls.
        for (const CButtonST& b : m_buttons)
            skinButton = skinButton || static_cast<const CWnd*>(&b) == child;
        if (skinButton)
            continue;
        CRect r;
        child->GetWindowRect(&r);
        ScreenToClient(&r);
        controls.emplace_back(child, r);
    }
    return controls;
}

CSize CSingleDialog::ContentSize() const
{
    // The visible controls of the template (the skin's buttons follow the
    // client's edges and take no room of their own), with the margin they
    // keep at the left and the top also at the right and the bottom.
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    int right = 0, bottom = 0, margin = INT32_MAX;
    for (const auto& [child, r] : TemplateControls()) {
        right = std::max(right, int(r.right));
        bottom = std::max(bottom, int(r.bottom));
        margin = std::min({margin, int(r.left), int(r.top)});
    }
    // With no controls to measure the needed size is zero, so ApplyPlacement keeps the place as
    // given.
    if (right == 0 && bottom == 0)
        return CSize(0, 0);
    margin = std::clamp(margin, 4, 20);
    // The result is a window size, frame included: controls ending at 300 and 200, a margin of 12
    // and a frame taking 6 and 28 give 318 by 240.
    return CSize(right + margin + (window.Width() - client.Width()), bottom + margin + (window.Height() - client.Height()));
}

// Works in two passes: the first only collects the moves and may still refuse, the second carries
// them out, so a refusal leaves every control untouched. For height 300 and a frame of 28 the
// limit is 266: a list from 100 to 320 is cut to a height of 166, and another control 24 high that
// passes the limit is moved up to 242.
bool CSingleDialog::FitControlsToHeight(int height)
{
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    const int limit = height - (window.Height() - client.Height()) - 6;
    struct SMove
    {
        CWnd* control;
        CRect rect;
        bool list;
    };
    std::vector<SMove> moves;
    bool shortened = false;
    for (const auto& [child, r] : TemplateControls()) {
        if (r.bottom <= limit)
            continue;
        const bool list = dynamic_cast<CListBox*>(child) != nullptr;
        // A list keeps three lines or so; anything else keeps its size.
        if ((list && limit - r.top < 40) || (!list && r.Height() > limit))
            return false;
        shortened = shortened || list;
        moves.push_back({child, r, list});
    }
    // Lifting alone is not enough: without a list that gives up height the fit is refused.
    if (!shortened)
        return false;
    for (const SMove& m : moves) {
        if (m.list)
            m.control->MoveWindow(m.rect.left, m.rect.top, m.rect.Width(), limit - m.rect.top);
        else
            m.control->MoveWindow(m.rect.left, limit - m.rect.Height(), m.rect.Width(), m.rect.Height());
    }
    return true;
}

// Moves the window to the stored place in one of three ways. Without a usable size the dialog
// keeps its own, and x is its left side when anchored, its right side otherwise. Anchored with a
// size, it takes the place and grows if its controls need more. Not anchored with a size, it keeps
// its width, is centred on x and takes the height given.
void CSingleDialog::ApplyPlacement()
{
    if (m_placeX < 0 || m_placeY < 0 || !GetSafeHwnd())
        return;
    CRect rc;
    GetWindowRect(&rc);
    if ((GetStyle() & WS_CHILD) && GetParent())
        GetParent()->ScreenToClient(&rc);
    if (m_placeWidth < 0 || m_placeHeight < 0) {
        const int x = m_anchor ? m_placeX : m_placeX - rc.Width();
        MoveWindow(x, m_placeY, rc.Width(), rc.Height());
    } else if (m_anchor) {
        // The place given is kept unless it would cut the dialog's own
        // controls off: then its lists are shortened to keep the place's
        // height or, failing that, the dialog grows down; it grows to the
        // left, ending where the place ends.
        CSize needed = ContentSize();
        if (needed.cy > m_placeHeight && FitControlsToHeight(m_placeHeight)) {
            // The margin kept below the controls is the one they keep above.
            needed = ContentSize();
            // The fit leaves 6 pixels below the controls, ContentSize asks for their real margin.
            // With height 300, a frame of 28 and a margin of 12, the first fit ends the controls
            // at 266 and 306 is needed; the second, for 294, ends them at 260, and 260 + 12 + 28
            // is 300.
            if (needed.cy > m_placeHeight && FitControlsToHeight(m_placeHeight - int(needed.cy - m_placeHeight)))
                needed = ContentSize();
        }
        const int width = std::max(m_placeWidth, int(needed.cx)), height = std::max(m_placeHeight, int(needed.cy));
        // A place at x = 400 of width 300 that needs 340 starts at 360, so its right side stays at
        // 700.
        MoveWindow(m_placeX - (width - m_placeWidth), m_placeY, width, height);
    } else {
        MoveWindow(m_placeX - rc.Width() / 2, m_placeY, rc.Width(), m_placeHeight);
    }
}

// Swallows Escape before the dialog handling sees it, so the key cannot cancel the dialog.
BOOL CSingleDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE)
        return TRUE;
    return CBDialog::PreTranslateMessage(pMsg);
}

// A derived class binds its controls before calling this, because the placement measures them and
// has to tell the skin's buttons apart.
void CSingleDialog::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    if (!pDX->m_bSaveAndValidate)
        ApplyPlacement();
}

namespace {
// One function for all dialogs; while it is empty, help counts as available. It is asked anew each
// time a dialog with a help button is initialised.
std::function<bool()>& SkinnedHelpShown()
{
    static std::function<bool()> available;
    return available;
}
} // namespace

void CSingleDialog::SetHelpAvailable(std::function<bool()> available) { SkinnedHelpShown() = std::move(available); }

BOOL CSingleDialog::OnInitDialog()
{
    CBDialog::OnInitDialog();
    if (CWnd* help = GetDlgItem(IDC_HELP)) {
        // A button with no caption and nothing behind it tells the user
        // nothing: it reads "?", and it is not offered without help to show.
        if (help->GetWindowText().trimmed().isEmpty())
            help->SetWindowText(QStringLiteral("?"));
        if (SkinnedHelpShown() && !SkinnedHelpShown()())
            help->ShowWindow(SW_HIDE);
    }
    // Placed once more after the help button is settled, since a hidden control no longer counts
    // in ContentSize.
    if (oz::toolkit::DialogScaling())
        ApplyPlacement();
    return TRUE;
}

BOOL CSingleDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kFontRefresh && lParam == 0)
        return TRUE;   // the base dialog's font refresh: nothing more to do here
    return CBDialog::OnCommand(wParam, lParam);
}

// Sets the visible buttons against the inner side of the right and bottom bitmaps. In a client of
// 400 by 300 with a right bitmap 20 wide and a bottom one 30 high, m_buttons[2] and m_buttons[1]
// end at x = 370 with tops at 75 and 150, and the close button ends at 360 and 266. A button
// hidden at this moment is not placed later.
void CSingleDialog::PlaceButtonsBySkin(const CRect& c)
{
    const int rightX = c.right - m_skin[kRight].Width();
    const int bottomTop = c.Height() - m_skin[kBottom].Height() + 1;
    const auto place = [](CButtonST& b, int right, int y) {
        if (!b.GetSafeHwnd() || !b.IsWindowVisible())
            return;
        CRect rc;
        b.GetWindowRect(&rc);
        b.MoveWindow(right - rc.Width(), y, rc.Width(), rc.Height());
    };
    place(m_buttons[2], rightX - 10, c.Height() / 4);
    place(m_buttons[1], rightX - 10, c.Height() / 2);
    if (m_buttons[0].GetSafeHwnd() && m_buttons[0].IsWindowVisible()) {
        CRect rc;
        m_buttons[0].GetWindowRect(&rc);
        m_buttons[0].MoveWindow(rightX - 20 - rc.Width(), bottomTop - 5 - rc.Height(), rc.Width(), rc.Height());
    }
}

// Needs the close button in its final place, since the position is derived from it; the two are
// centred on the same height.
void CSingleDialog::PlaceLeftOfClose(CWnd& button)
{
    if (!button.GetSafeHwnd() || !m_buttons[0].GetSafeHwnd())
        return;
    CRect close, rc;
    m_buttons[0].GetWindowRect(&close);
    button.GetWindowRect(&rc);
    ScreenToClient(&close);
    button.MoveWindow(close.left - 10 - rc.Width(), close.top + (close.Height() - rc.Height()) / 2, rc.Width(),
                      rc.Height());
}

BOOL CSingleDialog::OnEraseBkgnd(CDC* pDC)
{
    if (!m_drawSkin || (m_skin[kCentre].IsNull() && m_skin[kLeft].IsNull() && m_skin[kRight].IsNull()))
        return CBDialog::OnEraseBkgnd(pDC);
    CRect c;
    GetClientRect(&c);
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    const auto stretch = [&](CBitmap& b, int x, int y, int w, int h) {
        if (b.IsNull() || w <= 0 || h <= 0)
            return;
        CBitmap* old = mem.SelectObject(&b);
        pDC->StretchBlt(x, y, w, h, &mem, 0, 0, b.Width(), b.Height(), SRCCOPY);
        mem.SelectObject(old);
    };
    const int lw = m_skin[kLeft].Width(), rw = m_skin[kRight].Width();
    const int rx = c.right - rw;
    const int th = m_skin[kTop].Height(), bh = m_skin[kBottom].Height();
    stretch(m_skin[kLeft], 0, 0, lw, c.Height());
    stretch(m_skin[kRight], rx, 0, rw, c.Height());
    stretch(m_skin[kTop], lw, 0, rx - lw, th);
    const int bottomTop = c.Height() - bh + 1;
    stretch(m_skin[kBottom], lw, bottomTop, rx - lw, bh);
    // Drawn last and one row into the bottom band: with a height of 300, a top band of 25 and a
    // bottom one of 30, the band starts at 271 and the centre covers rows 25 to 271.
    stretch(m_skin[kCentre], lw, th, rx - lw, bottomTop - th + 1);
    if (m_layoutPending && m_skinned) {
        // Cleared before the buttons move, so an erase caused by the moves does not start the
        // layout again. With the skin disabled this point is not reached and the layout stays
        // pending.
        m_layoutPending = false;
        PlaceButtonsBySkin(c);
    }
    return TRUE;
}

void CSingleDialog::OnPaint()
{
    // Created even when there is no caption, because it validates the window; without it the paint
    // message would keep coming back.
    CPaintDC dc(this);
    if (m_caption.isEmpty())
        return;
    LOGFONT lf = GetDialogFont()->GetLogFont();
    lf.lfWeight = FW_BOLD;
    CFont bold;
    bold.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&bold);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON));
    CRect client;
    GetClientRect(&client);
    CRect band(0, GetSystemMetrics(SM_CYBORDER), client.Width(), m_skin[kTop].Height());
    dc.DrawText(m_caption, &band, DT_CENTER | DT_VCENTER);
    // The bold font is destroyed before dc, so it has to be deselected first.
    dc.SelectObject(old);
}

void CSingleDialog::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    // Any point of the client area moves the window, as its caption would.
    DragByCaption(*this, *this, point);
}

// ================================================================ CInfoDialog

CInfoDialog::CInfoDialog(int analysisType, CWnd* pParent) : CSingleDialog(IDD, pParent)
{
    SetTitle(LoadText(302));   // "Information"
    // Other analysis types leave the message and the group at 0.
    if (analysisType == 2) {
        m_targetMessage = WM_USER + 20;
        m_group = 1;
    } else if (analysisType == 3) {
        m_targetMessage = WM_USER + 30;
        m_group = 1;
    }
}

// The owner receives the button messages, the parent is only the window's parent. Set m_mode
// before this call, as OnInitDialog reads it during creation.
BOOL CInfoDialog::Create(CWnd* pOwner, CWnd* pParent)
{
    m_pOwnerWnd = pOwner;
    return CDialog::Create(IDD, pParent);
}

void CInfoDialog::DoDataExchange(CDataExchange* pDX)
{
    // The button with id IDC_CLOSE is bound to m_buttons[2]; m_buttons[0] stays without a window
    // here, which the base class allows for by testing its handle.
    DDX_Control(pDX, IDC_CANCEL, m_buttons[1]);
    DDX_Control(pDX, IDC_CLOSE, m_buttons[2]);
    DDX_Control(pDX, IDC_TEXT, m_text);
    CSingleDialog::DoDataExchange(pDX);
}

BOOL CInfoDialog::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    if (m_mode == 1) {
        SetupButtons(3);
        m_text.SetWindowText(LoadText(303));
    } else {
        SetupButtons(2);
        m_buttons[1].ShowWindow(SW_HIDE);
        m_text.SetWindowText(QString());
    }
    m_text.SetTextColor(ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON));
    return TRUE;
}

void CInfoDialog::RefreshText()
{
    SendMessage(WM_COMMAND, 1035, 0);
    m_text.ShowWindow(SW_HIDE);
    m_text.ShowWindow(SW_SHOW);
}

// Both buttons are consumed here in every mode, and neither closes the window: that is left to the
// owner, told only in mode 1. The group travels in the high word, so group 1 arrives as 0x10000,
// and lParam tells close (0xB0000) from cancel (0xC0000).
BOOL CInfoDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if ((id == IDC_CLOSE || id == IDC_CANCEL) && HIWORD(wParam) == BN_CLICKED) {
        if (m_mode == 1 && m_pOwnerWnd)
            m_pOwnerWnd->SendMessage(m_targetMessage, WPARAM(uint32_t(m_group) << 16),
                                     id == IDC_CLOSE ? 0xB0000 : 0xC0000);
        return TRUE;
    }
    return CSingleDialog::OnCommand(wParam, lParam);
}

// ================================================================ CTransparentGroupBox

CTransparentGroupBox::CTransparentGroupBox()
    : m_captionColour(GetSysColor(COLOR_WINDOWTEXT)),
      m_frameColour(GetSysColor(COLOR_BTNSHADOW)),
      m_highlightColour(GetSysColor(COLOR_ACTIVEBORDER))
{
}

void CTransparentGroupBox::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_ICON);
    if (CFont* f = GetFont()) {
        m_logFont = f->GetLogFont();
    } else {
        m_logFont = LOGFONT();
        m_logFont.lfHeight = 16;
        m_logFont.lfWeight = FW_BOLD;
        m_logFont.SetFaceName(QStringLiteral("System"));
    }
    // The box draws with its own copy of the font, so this must have run before the first paint.
    m_font.CreateFontIndirect(&m_logFont);
}

void CTransparentGroupBox::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(1, 1);
    m_text = GetWindowText();
    // The added spaces keep the frame line clear of the letters.
    const QString caption = m_text.isEmpty() ? QString() : QLatin1Char(' ') + m_text + QLatin1Char(' ');
    CFont* old = dc.SelectObject(m_font.GetLogFont().FaceName().isEmpty() && !GetFont() ? nullptr : &m_font);
    const CSize ext = caption.isEmpty() ? CSize(0, 0) : dc.GetTextExtent(caption);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_captionColour);
    if (!caption.isEmpty())
        dc.TextOut(rc.left + 10, rc.top, caption);
    const CRect captionRect(rc.left + 10, rc.top, rc.left + 10 + ext.cx, rc.top + ext.cy);
    // Cuts the caption out of the clip region, so the frame drawn next is interrupted there
    // instead of crossing the text.
    if (!caption.isEmpty())
        dc.ExcludeClipRect(&captionRect);
    LOGBRUSH lb;
    // RoundRect also fills its inside; the null brush keeps what is already drawn there.
    lb.lbStyle = BS_NULL;
    CBrush hollow;
    hollow.CreateBrushIndirect(lb);
    CBrush* oldBrush = dc.SelectObject(&hollow);
    CPen frame(PS_SOLID, 1, m_frameColour);
    CPen* oldPen = dc.SelectObject(&frame);
    // The upper line runs through the middle of the caption: a text 16 high puts it 8 below the
    // top. Without a caption it lies at the top itself.
    dc.RoundRect(rc.left, rc.top + ext.cy / 2, rc.right, rc.bottom, 10, 10);
    CPen highlight(PS_SOLID, 1, m_highlightColour);
    dc.SelectObject(&highlight);
    // The second outline lies one pixel up and left of the first, in the room that DeflateRect
    // left free.
    dc.RoundRect(rc.left - 1, rc.top + ext.cy / 2 - 1, rc.right - 1, rc.bottom - 1, 10, 10);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    if (old)
        dc.SelectObject(old);
}

// ================================================================ CKDButton and helpers

void CKDButton::SetBackColor(COLORREF colour)
{
    // Only the second call asks for a repaint, so the button is redrawn once with both colours
    // set.
    SetColor(BTNST_COLOR_BK_IN, colour, FALSE);
    SetColor(BTNST_COLOR_BK_OUT, colour, TRUE);
}

// Null entries are skipped. Each button is hidden while it changes and is shown afterwards, even
// if it was hidden before the call.
void ResetExtraButtons(std::array<CButtonST*, 3> buttons)
{
    const COLORREF text = ResourceColour(DEF_COLOR_NAVIG_BUTTON);
    for (CButtonST* b : buttons) {
        if (!b)
            continue;
        b->ShowWindow(SW_HIDE);
        b->SetBitmaps(428, kMagenta, 429, kMagenta);   // hot, normal
        for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            b->SetColor(i, text, FALSE);
        b->ShowWindow(SW_SHOW);
    }
}

void UpdateLoginButton(CWnd& panel, CButton& button, bool auditMode, bool loggedIn)
{
    if (auditMode) {
        button.SetWindowText(LoadText(loggedIn ? 518 : 517));
        button.ShowWindow(SW_SHOW);
    } else {
        button.ShowWindow(SW_HIDE);
    }
    // Erases as well as repaints, so a button just hidden leaves no trace, and finishes painting
    // before it returns.
    panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

} // namespace lanix
