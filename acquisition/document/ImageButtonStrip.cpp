/*
 * Keeps a row of buttons whose place in one vector carries their meaning: indexes 0 to 5 are the
 * fixed ones, and from 6 on each even index is a caption followed by its companion. Attach must
 * run first, as it sets the parent, the start position and the fixed buttons; AddImageButtons then
 * appends at m_nextX, which adding and scrolling move along. Scrolling moves the button windows
 * themselves, and a button's WS_VISIBLE style records whether its pair fits the parent.
 * m_firstShown and m_selected are indexes into the same vector.
 */
#include "acquisition/document/ImageButtonStrip.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/DialogDefs.h"

#include <QWidget>

namespace {

constexpr uint32_t kTransparent = 147, kPointed = 148, kFocused = 149, kNormal = 150;
constexpr uint32_t kStorePointed = 709, kStoreNormal = 710, kStoreFocused = 711;
constexpr UINT kCaptionPointed = 142, kCaptionNormal = 143, kCompanion = 144, kStoreCaption = 727;
constexpr UINT kFixedCommands[CImageButtonStrip::kFixedButtons] = {1042, 1040, 1041, 1043, 1050, 1051};
constexpr UINT kFixedBitmaps[CImageButtonStrip::kFixedButtons] = {145, 141, 140, 146, 819, 821};
constexpr UINT kStoreFixedBitmaps[CImageButtonStrip::kFixedButtons] = {735, 734, 733, 731, 820, 820};

int ClientWidth(CWnd* w)
{
    CRect r;
    w->GetClientRect(&r);
    return r.Width();
}

} // namespace

// ---------------------------------------------------------------- CStripButton

void CStripButton::SetTooltipText(const QString& text)
{
    m_tooltip = text;
    if (QWidget* w = GetWidget())
        w->setToolTip(text);
}

// ---------------------------------------------------------------- CImageButtonStrip

std::function<bool()>& CImageButtonStrip::MultipleViewModeQuery()
{
    static std::function<bool()> query;
    return query;
}

bool CImageButtonStrip::MultipleViewMode()
{
    // The test for an empty function comes first because calling an empty std::function throws
    // std::bad_function_call.
    return MultipleViewModeQuery() && MultipleViewModeQuery()();
}

CImageButtonStrip::CImageButtonStrip() = default;

CImageButtonStrip::~CImageButtonStrip()
{
    RemoveAll();
}

COLORREF CImageButtonStrip::Colour(uint32_t number) const
{
    return oz::toolkit::SkinColour(number);
}

CStripButton* CImageButtonStrip::GetButton(int index) const
{
    return index >= 0 && index < GetButtonCount() ? m_buttons[size_t(index)] : nullptr;
}

QString CImageButtonStrip::ShownCaption(const QString& name)
{
    // Cutting comes before doubling, so the limit counts the name's own characters and a doubled
    // ampersand is never split. A name of 24 characters stays whole; one of 25 becomes 21 plus
    // three dots.
    QString shown = name.size() > kLongestShownName ? name.left(kCutNameLength) + QStringLiteral("...") : name;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return shown;
}

// Call it on an empty strip: captions are found at 2n + 4, which holds only while the six fixed
// buttons fill indexes 0 to 5, and earlier buttons are not removed here.
void CImageButtonStrip::Attach(CWnd* pParent, int x, int y)
{
    m_pParent = pParent;
    m_startX = m_nextX = m_imageAreaX = x;
    m_startY = m_nextY = m_imageAreaY = y;
    m_firstShown = 0;
    m_selected = -1;
    AddFixedButtons();
    if (pParent && pParent->GetSafeHwnd()) {
        CRect r;
        pParent->GetWindowRect(&r);
        m_parentWidth = r.Width();
    }
}

void CImageButtonStrip::AddFixedButtons()
{
    const UINT* bitmaps = m_storeLook ? kStoreFixedBitmaps : kFixedBitmaps;
    for (int i = 0; i < kFixedButtons; ++i)
        AddFixedButton(bitmaps[i], kFixedCommands[i]);
    m_nextX += 4;
    m_imageAreaX = m_nextX;
    m_imageAreaY = m_nextY;
    m_firstShown = kFixedButtons;
}

void CImageButtonStrip::AddFixedButton(UINT bitmapId, UINT commandId)
{
    if (MultipleViewMode() || !m_pParent)
        return;
    auto* button = new CStripButton;
    // The 100 by 100 box is provisional. SizeToContent sets the real size, so m_nextX may move on
    // only after it, by the resulting client width.
    button->Create(QString(), WS_CHILD | WS_VISIBLE, CRect(m_nextX, m_nextY, m_nextX + 100, m_nextY + 100), m_pParent,
                   commandId);
    button->SetBitmaps(bitmapId, Colour(kTransparent), bitmapId, Colour(kTransparent));
    button->SizeToContent();
    button->SetTransparentBackground(true);
    button->SetNoBorder(true);
    m_nextX += ClientWidth(button);
    m_buttons.push_back(button);
}

void CImageButtonStrip::AddImageButtons(const QString& name, bool storeLook)
{
    if (MultipleViewMode() || !m_pParent)
        return;
    const QString shown = ShownCaption(name);
    const COLORREF key = Colour(kTransparent);

    auto* caption = new CStripButton;
    caption->Create(shown, WS_CHILD | WS_VISIBLE, CRect(m_nextX, m_nextY, m_nextX + 1, m_nextY + 1), m_pParent,
                    kImageCommand);
    m_storeLook = storeLook;
    if (m_storeLook)
        caption->SetBitmaps(kStoreCaption, key, kStoreCaption, key);
    else
        caption->SetBitmaps(kCaptionPointed, key, kCaptionNormal, key);
    caption->SizeToContent();
    if (!m_storeLook)
        caption->DrawTransparent();
    // The companion starts one pixel inside the caption's right end. With the 4 added after the
    // companion, a pair outside the store look takes both widths plus 3: 100 and 20 wide give 99 +
    // 24 = 123, the same figure as GetPairWidth.
    m_nextX += ClientWidth(caption) - 1;
    caption->SetCaptionOverFace(true);
    caption->SetColor(CButtonST::BTNST_COLOR_FG_IN, Colour(m_storeLook ? kStorePointed : kPointed), FALSE);
    caption->SetColor(CButtonST::BTNST_COLOR_FG_OUT, Colour(m_storeLook ? kStoreNormal : kNormal), FALSE);
    caption->SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, Colour(m_storeLook ? kStoreFocused : kFocused), FALSE);
    if (name.size() > kLongestShownName)
        caption->SetTooltipText(name);
    caption->SetCaptionOffset(2);
    caption->SetOwnFont(12, true, false, QStringLiteral("Arial"));
    m_buttons.push_back(caption);

    auto* companion = new CStripButton;
    companion->Create(shown, WS_CHILD | WS_VISIBLE, CRect(m_nextX, m_nextY, m_nextX + 1, m_nextY + 1), m_pParent,
                      kImageCommand);
    companion->SetBitmaps(kCompanion, key, kCompanion, key);
    companion->SizeToContent();
    companion->SetTransparentBackground(true);
    // In the store look the companion is kept at zero width, so the vector still holds two buttons
    // for an image and the index rule stays true.
    if (m_storeLook) {
        CRect r;
        companion->GetWindowRect(&r);
        m_pParent->ScreenToClient(&r);
        companion->MoveWindow(r.left, r.top, 0, r.Height());
    }
    m_nextX += ClientWidth(companion) + 4;
    m_buttons.push_back(companion);

    // A pair is shown or hidden as a whole, because ScrollAndHighlight takes a hidden button as
    // the sign of a pair that does not fit.
    const bool visible = m_storeLook ? IsFullyVisible(caption) : IsFullyVisible(caption) && IsFullyVisible(companion);
    caption->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    companion->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    if (m_storeLook)
        m_nextX -= 20;

    // The selected index may have been set before its caption existed; the caption then gets its
    // colour here.
    if (ValidCaption(m_selected))
        SetButtonLook(m_buttons[size_t(m_selected)], true);
}

// The ampersands are doubled here too, so that a renamed image shows its
// name as a new one does.
bool CImageButtonStrip::SetCaption(const QString& text, int imageIndex)
{
    // Image index 1, the second image, gives 2 * 1 + 6 = 8. With a negative index and nothing
    // selected, index is -1 and ValidCaption refuses it.
    const int index = imageIndex < 0 ? m_selected : 2 * imageIndex + kFixedButtons;
    if (!ValidCaption(index))
        return false;
    CStripButton* button = m_buttons[size_t(index)];
    button->SetWindowText(ShownCaption(text));
    button->SetTooltipText(text);
    if (button->GetStyle() & WS_VISIBLE) {
        button->ShowWindow(SW_HIDE);
        button->ShowWindow(SW_SHOW);
    }
    return true;
}

// Image 2 comes in as 4 and gives index 8. The pair is taken out first, then the strip scrolls
// back one pair if it was scrolled, and last the buttons from index on move left by the removed
// width to close the gap.
void CImageButtonStrip::RemoveImageButtons(int twiceImageNumber)
{
    const int index = twiceImageNumber + 4;
    if (!ValidCaption(index))
        return;
    const int width = RemoveButtonPair(index);
    ScrollBack(false);
    ShiftButtons(index, width);
}

// The strip owns its buttons, so a window is destroyed before its object is deleted. Positions and
// the selected index keep their values until Attach sets them anew.
void CImageButtonStrip::RemoveAll()
{
    for (CStripButton* button : m_buttons) {
        if (button->GetSafeHwnd())
            button->DestroyWindow();
        delete button;
    }
    m_buttons.clear();
}

int CImageButtonStrip::GetImageCount() const
{
    return GetButtonCount() > kFixedButtons ? (GetButtonCount() - kFixedButtons) / 2 : 0;
}

int CImageButtonStrip::GetPairWidth(int index) const
{
    if (index < 0 || index + 1 >= GetButtonCount())
        return 0;
    return ClientWidth(m_buttons[size_t(index)]) + ClientWidth(m_buttons[size_t(index + 1)]) + 3;
}

int CImageButtonStrip::RemoveButtonPair(int index)
{
    if (index < 0 || index >= GetButtonCount())
        return 0;
    int width = 0;
    // Once the caption is erased, its companion slides into the same index, so both passes work
    // there.
    for (int k = 0; k < 2 && index < GetButtonCount(); ++k) {
        CStripButton* button = m_buttons[size_t(index)];
        width += ClientWidth(button);
        button->DestroyWindow();
        delete button;
        m_buttons.erase(m_buttons.begin() + index);
    }
    return width + 3;
}

// Looks at the geometry alone, not at WS_VISIBLE, so a hidden button can be found to fit again.
// Touching the parent's edge still counts as fitting.
bool CImageButtonStrip::IsFullyVisible(CWnd* pButton) const
{
    if (!pButton || !m_pParent || !pButton->GetSafeHwnd())
        return false;
    CRect client, r;
    m_pParent->GetClientRect(&client);
    pButton->GetWindowRect(&r);
    m_pParent->ScreenToClient(&r);
    return r.left >= client.left && r.top >= client.top && r.right <= client.right && r.bottom <= client.bottom;
}

void CImageButtonStrip::ShowPair(int index, bool show)
{
    for (int k = index; k < index + 2 && k < GetButtonCount(); ++k)
        m_buttons[size_t(k)]->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// A positive dx moves left, a negative one right, and m_nextX goes along so that the next pair
// added lands behind the last. The caption at the even index decides for its companion too. While
// the strip is hidden nothing moves.
int CImageButtonStrip::ShiftButtons(int fromIndex, int dx)
{
    if (m_hidden)
        return 0;
    for (int i = std::max(fromIndex, 0); i < GetButtonCount(); ++i) {
        CStripButton* button = m_buttons[size_t(i)];
        CRect r;
        button->GetWindowRect(&r);
        m_pParent->ScreenToClient(&r);
        button->MoveWindow(r.left - dx, r.top, r.Width(), r.Height());
        if (i % 2 == 0)
            ShowPair(i, IsFullyVisible(button));
    }
    m_nextX -= dx;
    return dx;
}

// The buttons stay where they are; what changes is whether the pairs at 0, 2 and 4 are shown,
// judged anew against the parent's size.
void CImageButtonStrip::RelayoutFixedButtons()
{
    if (m_hidden)
        return;
    for (int i = 0; i < kFixedButtons && i < GetButtonCount(); ++i) {
        CStripButton* button = m_buttons[size_t(i)];
        CRect r;
        button->GetWindowRect(&r);
        m_pParent->ScreenToClient(&r);
        button->MoveWindow(r.left, r.top, r.Width(), r.Height());
        if (i % 2 == 0)
            ShowPair(i, IsFullyVisible(button));
    }
}

// Finds the first hidden button from m_firstShown on and moves the row left by that pair's width.
// Each pass raises m_firstShown by 2, so a repeated run ends at the latest at the button count.
// The result tells callers whether a step was made.
bool CImageButtonStrip::ScrollAndHighlight(bool repeat)
{
    if (MultipleViewMode())
        return false;
    bool moved = false;
    while (m_firstShown < GetButtonCount()) {
        int hidden = -1;
        for (int i = m_firstShown; i < GetButtonCount(); ++i)
            if (!(m_buttons[size_t(i)]->GetStyle() & WS_VISIBLE)) {
                hidden = i;
                break;
            }
        if (hidden < 0)
            break;
        ShiftButtons(m_firstShown, GetPairWidth(hidden));
        m_firstShown += 2;
        moved = true;
        if (!repeat)
            break;
    }
    if (ValidCaption(m_selected))
        SetButtonLook(m_buttons[size_t(m_selected)], true);
    return moved;
}

bool CImageButtonStrip::ScrollBack(bool toStart)
{
    if (MultipleViewMode())
        return false;
    if (m_firstShown > kFixedButtons) {
        const int target = (toStart || m_firstShown - 2 < kFixedButtons) ? kFixedButtons : m_firstShown - 2;
        // The pair at the first shown place; after its removal the one before it.
        int step = GetPairWidth(m_firstShown);
        if (step == 0)
            step = GetPairWidth(m_firstShown - 2);
        // Going from 12 to the start passes 10, 8 and 6. m_firstShown drops first, so the pair
        // that comes back moves right with the rest.
        while (m_firstShown > target) {
            m_firstShown -= 2;
            ShiftButtons(m_firstShown, -step);
        }
    }
    if (ValidCaption(m_selected))
        SetButtonLook(m_buttons[size_t(m_selected)], true);
    return true;
}

// Runs forward as far as the strip goes, then back a pair at a time until the wanted caption is no
// longer before m_firstShown. Image 3 has target 10: from 14 it steps to 12 and 10.
bool CImageButtonStrip::ScrollToImage(int imageNumber)
{
    if (MultipleViewMode())
        return false;
    const int target = 2 * imageNumber + 4;
    if (target > m_selected)
        while (ScrollAndHighlight(false)) {
        }
    while (m_firstShown > target && m_firstShown > kFixedButtons)
        ScrollBack(false);
    return true;
}

bool CImageButtonStrip::ScrollToImageVisible(int imageNumber)
{
    if (MultipleViewMode())
        return false;
    ScrollBack(true);
    CStripButton* caption = GetButton(2 * imageNumber + 4);
    while (caption && !(caption->GetStyle() & WS_VISIBLE))
        if (!ScrollAndHighlight(false))
            break;
    return caption && (caption->GetStyle() & WS_VISIBLE);
}

void CImageButtonStrip::SelectImageButton(int imageNumber, bool recolour)
{
    const int former = m_selected;
    m_selected = 2 * imageNumber + 4;
    if (recolour)
        RefreshSelection(former);
}

void CImageButtonStrip::SetSelection(int index)
{
    const int former = m_selected;
    m_selected = index;
    if (m_storeLook)
        RefreshSelection(former);
}

void CImageButtonStrip::RefreshSelection(int formerIndex)
{
    if (ValidCaption(m_selected))
        SetButtonLook(m_buttons[size_t(m_selected)], true);
    // The former index is checked against the present count, since buttons may have been removed
    // after it was stored.
    if (formerIndex >= 0 && formerIndex != m_selected && formerIndex < GetButtonCount())
        SetButtonLook(m_buttons[size_t(formerIndex)], false);
}

void CImageButtonStrip::SetButtonLook(CButtonST* pButton, bool selected)
{
    if (MultipleViewMode() || !pButton)
        return;
    if (selected) {
        const COLORREF c = Colour(m_storeLook ? kStorePointed : kFocused);
        pButton->SetColor(CButtonST::BTNST_COLOR_FG_IN, c);
        pButton->SetColor(CButtonST::BTNST_COLOR_FG_OUT, c);
        pButton->SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, c);
    } else {
        pButton->SetColor(CButtonST::BTNST_COLOR_FG_IN, Colour(m_storeLook ? kStorePointed : kPointed));
        pButton->SetColor(CButtonST::BTNST_COLOR_FG_OUT, Colour(m_storeLook ? kStoreNormal : kNormal));
        pButton->SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, Colour(m_storeLook ? kStoreNormal : kNormal));
    }
}

// Returns the index less 4, so the buttons of image n give 2n and 2n + 1, and halving either in
// whole numbers gives n. With none pointed at, the store look gives 1, otherwise the button count,
// but not less than 6.
int CImageButtonStrip::GetPointedButton() const
{
    if (MultipleViewMode())
        return 0;
    int i = kFixedButtons;
    for (; i < GetButtonCount(); ++i)
        if (m_buttons[size_t(i)]->IsPointed())
            return i - 4;
    return m_storeLook ? 1 : std::max(i, kFixedButtons);
}

// The buttons read the parent's pixels under them when they draw, so there
// is nothing to hand them here.
void CImageButtonStrip::PrepareBackgrounds(CDC* pDC)
{
    (void)pDC;
}

void CImageButtonStrip::ShowAll(bool show)
{
    m_hidden = !show;
    for (CStripButton* button : m_buttons)
        button->ShowWindow(show ? SW_SHOW : SW_HIDE);
}
