#include "analysis/workspace/FunctionDialog.h"

#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "platform/resources/Resources.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CFunctionDialog, CBDialog)

namespace {

constexpr UINT kPageBitmap = 360;
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// Overlay icons of the help (3) and save (4) actions.
constexpr unsigned kHelpIcon = 270;
constexpr unsigned kSaveIcon = 269;
// The right edge of the small square mark at the left of the action faces.
constexpr int kActionMarkRight = 12;

// Colour table entries.
constexpr uint32_t kActionText = 546;       // IDR_TEXTDIALOG
constexpr uint32_t kNavigationHot = 476;    // DEF_COLOR_NAVIG_BUTTON_HOT
constexpr uint32_t kNavigation = 475;       // DEF_COLOR_NAVIG_BUTTON
constexpr uint32_t kExtraText = 477;        // DEF_TEXT_COLOR_DLG_FUNC_BUTTON

struct SActionLook
{
    UINT closedHover, closedNormal, open, unavailable;
};

constexpr SActionLook ActionLook(int n)
{
    if (n == 0)
        return {237, 238, 236, 238};
    if (n == 4)
        return {240, 239, 241, 239};
    return {228, 230, 235, 230};
}

void SetTextColours(CButtonST& button, COLORREF colour)
{
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(i, colour, FALSE);
}

// The button's own font made anew from the dialog font (the application's
// when it has one, else the page's).
void RebuildOwnFont(CButtonST& button, CFunctionDialog& page)
{
    CGelmoraApp* app = GetGelmoraApp();
    CFont* font = app ? app->GetDialogFont() : nullptr;
    if (!font)
        font = page.GetDialogFont();
    if (font && font->GetSafeHandle())
        button.SetOwnFont(font->GetLogFont());
}

// The bitmap button look shared by the navigation and extra buttons.
void StyleFlatBitmapButton(CButtonST& button, CFunctionDialog& page, UINT hover, UINT normal)
{
    button.SetBitmaps(hover, kMagenta, normal, kMagenta);
    button.SetCaptionOverFace(true);
    if (button.GetSafeHwnd())
        button.SizeToContent();
    button.SetNoBorder(true);
    button.DrawBorder(FALSE, FALSE);
    button.DrawTransparent(FALSE);
    button.SetTransparentBackground(true);
    RebuildOwnFont(button, page);
}

// The overlay icon of an action button: drawn in a box three times the
// icon's hot-spot x wide and twice its hot-spot y high (the hot spot of an
// icon is its centre).
void AttachActionIcon(CButtonST& button, unsigned id)
{
    const QImage icon = oz::res::LoadIconResource(id);
    if (icon.isNull())
        return;
    button.SetOverlayIcon(icon, 3 * (icon.width() / 2), 2 * (icon.height() / 2));
}

} // namespace

CFunctionDialog::CFunctionDialog(UINT nIDTemplate, uint8_t page, CWnd* pParent)
    : CBDialog(nIDTemplate, pParent), m_nPage(page)
{
    for (auto& b : m_action)
        b = std::make_unique<CButtonST>();
    for (auto& b : m_navigation)
        b = std::make_unique<CButtonST>();
    // A page stands opaque in its panel from the start.
    m_bFading = false;
    SetAlphaTarget(255);
    SetBackgroundMode(3);
    SetBackgroundBitmap(kPageBitmap);
}

CFunctionDialog::CFunctionDialog(UINT nIDTemplate, CWnd* pParent) : CFunctionDialog(nIDTemplate, 0, pParent) {}

CFunctionDialog::~CFunctionDialog() = default;

BOOL CFunctionDialog::PreTranslateMessage(MSG* pMsg)
{
    // A control that wants every key (a combo box with its list down) takes
    // these keys itself: its Return chooses and closes the list.
    CWnd* target = pMsg->message == WM_KEYDOWN ? CWnd::FromHandle(pMsg->hwnd) : nullptr;
    const bool wanted = target && target != this && IsChild(target) &&
                        (UINT(target->SendMessage(WM_GETDLGCODE, pMsg->wParam, LPARAM(pMsg))) & DLGC_WANTALLKEYS);
    if (!wanted && pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
        // The page neither closes nor acts on these keys; Return still ends
        // the typing in the edit it is pressed in, so that what the page
        // wrote back in answer to the keys (a value kept in its range) is
        // shown and taken.
        if (pMsg->wParam == VK_RETURN)
            if (auto* edit = dynamic_cast<CEdit*>(target); edit && IsChild(edit))
                edit->FinishTyping();
        return TRUE;
    }
    return CBDialog::PreTranslateMessage(pMsg);
}

void CFunctionDialog::InitActionButtons(UINT anchor, UINT id1, UINT id2, UINT id3, UINT id4, const uint8_t available[5])
{
    const COLORREF text = oz::toolkit::SkinColour(kActionText);
    for (int n = 0; n < 5; ++n) {
        CButtonST& b = *m_action[size_t(n)];
        const SActionLook look = ActionLook(n);
        const bool on = available && available[n] != 0;
        if (on)
            b.SetBitmaps(look.closedHover, kMagenta, look.closedNormal, kMagenta);
        else
            b.SetBitmaps(look.unavailable, kMagenta, look.unavailable, kMagenta);
        b.SetNeverPressed(!on);
        b.SetCaptionOverFace(true);
        b.SetLeftAlignedCaption(true);
        if (n == 3) {
            AttachActionIcon(b, kHelpIcon);
        } else {
            // The face's mark stands where the templates put their ":: "
            // before a caption: the words start clear of it.
            b.SetUndrawnCaptionLead(QStringLiteral("::"));
            b.SetCaptionIndent(kActionMarkRight - 10 + 3);
        }
        if (b.GetSafeHwnd())
            b.SizeToContent();
        SetTextColours(b, text);
    }
    m_actionOpen = {};

    // The four other controls stacked under the anchor, each at the anchor's
    // left edge, directly under the one above.
    CWnd* above = GetDlgItem(int(anchor));
    if (!above)
        return;
    CRect r;
    above->GetWindowRect(&r);
    ScreenToClient(&r);
    const int left = r.left;
    int top = r.bottom;
    for (UINT id : {id1, id2, id3, id4}) {
        CWnd* w = GetDlgItem(int(id));
        if (!w)
            continue;
        CRect own;
        w->GetWindowRect(&own);
        w->MoveWindow(left, top, own.Width(), own.Height());
        w->ShowWindow(SW_SHOW);
        top += own.Height();
    }
}

bool CFunctionDialog::OpenHelpTopic() const
{
    CGelmoraApp* app = GetGelmoraApp();
    return app && app->ShowHelpTopic(GetHelpTopic());
}

void CFunctionDialog::SetActionActive(int n, bool open)
{
    if (n < 0 || n >= 5)
        return;
    m_actionOpen[size_t(n)] = open ? 1 : 0;
    CButtonST& b = *m_action[size_t(n)];
    const SActionLook look = ActionLook(n);
    if (open)
        b.SetBitmaps(look.open, kMagenta, look.open, kMagenta);
    else
        b.SetBitmaps(look.closedHover, kMagenta, look.closedNormal, kMagenta);
    b.SetNeverPressed(false);
    if (n == 4)
        AttachActionIcon(b, kSaveIcon);
    if (b.GetSafeHwnd())
        b.Invalidate();
}

bool CFunctionDialog::ToggleStepDone(int n)
{
    if (n < 0 || n >= 5)
        return false;
    const bool mark = m_actionOpen[size_t(n)] == 0;
    SetActionActive(n, mark);
    return mark;
}

bool CFunctionDialog::IsActionActive(int n) const
{
    if (n < 0 || n >= 5)
        return false;
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    if (frame && !frame->CheckUserRight(0, true))
        return false;
    return m_actionOpen[size_t(n)] != 0;
}

bool CFunctionDialog::IsAnyActionActive() const
{
    for (uint8_t f : m_actionOpen)
        if (f)
            return true;
    return false;
}

CRect CFunctionDialog::GetActionButtonRect(int n) const
{
    if (n < 0 || n >= 5)
        return CRect();
    const CButtonST& b = *m_action[size_t(n)];
    if (!b.GetSafeHwnd() || !b.IsWindowVisible())
        return CRect();
    CRect r;
    b.GetWindowRect(&r);
    return r;
}

void CFunctionDialog::StyleNavigationButtons(int mask)
{
    for (int i = 0; i < 2; ++i) {
        if (!(mask & (1 << i)))
            continue;
        StyleNavigationLook(*m_navigation[size_t(i)]);
    }
}

void CFunctionDialog::StyleNavigationLook(CButtonST& b)
{
    StyleFlatBitmapButton(b, *this, 233, 231);
    b.SetColor(CButtonST::BTNST_COLOR_FG_IN, oz::toolkit::SkinColour(kNavigationHot), FALSE);
    b.SetColor(CButtonST::BTNST_COLOR_FG_OUT, oz::toolkit::SkinColour(kNavigation), FALSE);
}

void CFunctionDialog::StyleExtraButton(CButtonST& button)
{
    StyleFlatBitmapButton(button, *this, 253, 254);
    SetTextColours(button, oz::toolkit::SkinColour(kExtraText));
}

void CFunctionDialog::ApplyDialogFont()
{
    CGelmoraApp* app = GetGelmoraApp();
    CFont* font = app ? app->GetDialogFont() : nullptr;
    if (!font || !GetSafeHwnd())
        return;
    for (CWnd* child : Children())
        child->SetFont(font, TRUE);
    for (auto& b : m_navigation) {
        if (!b->GetSafeHwnd())
            continue;
        b->SetFont(font, TRUE);
        RebuildOwnFont(*b, *this);
    }
}

void CFunctionDialog::SetPlainBackground(COLORREF colour) { SetBackgroundColors(colour, colour, true); }

bool CFunctionDialog::GetSpinRange(UINT nID, int& lower, int& upper) const
{
    lower = 100;
    upper = 0;
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(nID)));
    if (!spin)
        return false;
    spin->GetRange32(lower, upper);
    return lower < upper;
}

} // namespace lanix
