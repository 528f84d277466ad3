/*
 * Runs a bar that adjusts how an image is displayed: a histogram with two draggable markers, edits
 * with spins for the limits and gamma, and palette and option buttons. SetImage reads the document
 * through m_reader, places the markers and derives the limits from them. User changes go to the
 * parent as kDisplayRequest or kProcessRequest messages. Typed values wait for a timer, while
 * drags and spin steps announce themselves with 5/0, continue with 5/1 and finish with 0/0. Flags
 * mark text written by the program where it must not count as an edit.
 */
#include "acquisition/processing/DlgImageDisplay.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/ToolTipCtrl.h"
#include "platform/ui/WindowDC.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CDlgImageDisplay, CBDialog)

namespace {

constexpr UINT kDisplayRequest = WM_USER + 4, kProcessRequest = WM_USER + 5;
// The controls of the lower row, which "More >" folds in and out.
constexpr UINT kLowerRow[] = {CDlgImageDisplay::IDC_MIN_LABEL, CDlgImageDisplay::IDC_MIN, CDlgImageDisplay::IDC_MIN_SPIN,
                              CDlgImageDisplay::IDC_MAX_LABEL, CDlgImageDisplay::IDC_MAX, CDlgImageDisplay::IDC_MAX_SPIN,
                              CDlgImageDisplay::IDC_GAMMA_LABEL, CDlgImageDisplay::IDC_GAMMA,
                              CDlgImageDisplay::IDC_GAMMA_SPIN, CDlgImageDisplay::IDC_COOMASSIE, CDlgImageDisplay::IDC_GFP,
                              CDlgImageDisplay::IDC_MULTICOLOR, CDlgImageDisplay::IDC_RED, CDlgImageDisplay::IDC_CLARITY};
// The order matters: m_buttons[i] is the control kButtonIds[i], and slot 0, the Default button, is
// addressed directly in several methods. OnCommand also uses this list to decide which clicks go
// to OnButton.
constexpr int kButtonIds[9] = {CDlgImageDisplay::IDC_DEFAULT,   CDlgImageDisplay::IDC_MORE,
                               CDlgImageDisplay::IDC_INVERSE,   CDlgImageDisplay::IDC_SATURATION,
                               CDlgImageDisplay::IDC_COOMASSIE, CDlgImageDisplay::IDC_GFP,
                               CDlgImageDisplay::IDC_MULTICOLOR, CDlgImageDisplay::IDC_RED,
                               CDlgImageDisplay::IDC_CLARITY};
constexpr float kGammaMin = 0.05f, kGammaMax = 5.0f;

COLORREF Skin(uint32_t n) { return oz::toolkit::SkinColour(n); }
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

size_t TimerIndex(UINT_PTR id)
{
    // Gives the slot of a timer in m_timers. The gamma timer has no case and takes slot 3 by
    // default, so a further timer needs its own case and slot or it would share gamma's flag.
    switch (id) {
    case CDlgImageDisplay::kApplyMaximumTimer: return 0;
    case CDlgImageDisplay::kApplyMinimumTimer: return 1;
    case CDlgImageDisplay::kSpinBurstTimer: return 2;
    default: return 3;
    }
}

// Letters, points or characters outside ASCII.
bool HasForeign(const QString& text, bool pointsToo)
{
    // With pointsToo "12.5" is refused, as for the limits; without it the text passes, as for
    // gamma. "1e2" fails either way because of its letter.
    for (QChar c : text)
        if (c.unicode() > 127 || c.isLetter() || (pointsToo && c == QLatin1Char('.')))
            return true;
    return false;
}

int Digits(const QString& text)
{
    // Characters other than digits are skipped, so "1,234" gives 1234 and empty text gives 0.
    // Capping the 64-bit value after each digit keeps the next multiplication from overflowing,
    // however long the text is.
    int64_t value = 0;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            value = std::min<int64_t>(value * 10 + (c.unicode() - '0'), INT32_MAX);
    return int(value);
}

} // namespace

CRect CDlgImageDisplay::SMarker::HitArea() const
{
    // The same x is used for drawing in OnPaint. PtInRect leaves out the right edge, so the area
    // is nine pixels wide, from x - 4 to x + 4.
    const int x = kHistogramX + position;
    return CRect(x - 4, kMarkerY - 40, x + 5, kMarkerY + 15);
}

CDlgImageDisplay::CDlgImageDisplay(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    m_histogram = QImage(kColumns, kRows, QImage::Format_RGB32);
    m_histogram.fill(Rgb(RGB(1, 0, 1)));
}

CDlgImageDisplay::~CDlgImageDisplay()
{
    // Destroyed here, while the object is still a CDlgImageDisplay; in the base destructor this
    // class's OnDestroy could no longer run to stop the timers and release the mouse.
    if (GetSafeHwnd())
        DestroyWindow();
    HideValueTip();
}

void CDlgImageDisplay::ShowValueTip(int mouseX, int value, bool minimum)
{
    (void)minimum;   // the older systems' fixed places are not ours
    m_tipText = QString::number(value);
    if (!GetSafeHwnd())
        return;
    TOOLINFO info;
    // A tracking tip appears where TTM_TRACKPOSITION puts it, and TTF_ABSOLUTE makes that the
    // exact screen position. The hwnd and uId pair identifies the tool, so it must be the same in
    // each message.
    info.uFlags = TTF_TRACK | TTF_IDISHWND | TTF_ABSOLUTE;
    info.hwnd = GetSafeHwnd();
    info.uId = UINT_PTR(GetSafeHwnd());
    info.lpszText = m_tipText;
    if (!m_tip) {
        m_tip = std::make_unique<CToolTipCtrl>();
        if (!m_tip->Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX)) {
            m_tip.reset();
            return;
        }
        m_tip->SendMessage(TTM_ADDTOOL, 0, LPARAM(&info));
    } else {
        m_tip->SendMessage(TTM_UPDATETIPTEXT, 0, LPARAM(&info));
    }
    // The tip stands 11 pixels right of the mouse, held between the histogram's left edge and 583:
    // a mouse at 600 would give 611 and is cut to 583.
    CPoint at(std::clamp(mouseX + 11, kHistogramX, 583), 40);
    ClientToScreen(&at);
    m_tip->SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    m_tip->SendMessage(TTM_TRACKACTIVATE, TRUE, LPARAM(&info));
}

void CDlgImageDisplay::HideValueTip()
{
    // An empty text tells OnMouseMove that no tip is showing. As the control is destroyed too, the
    // next ShowValueTip creates it and adds its tool afresh.
    m_tipText.clear();
    if (m_tip) {
        if (m_tip->GetSafeHwnd())
            m_tip->DestroyWindow();
        m_tip.reset();
    }
}

// ---------------------------------------------------------------- histogram

std::array<uint32_t, CDlgImageDisplay::kColumns> CDlgImageDisplay::HistogramColumns(const uint32_t* bins, int count)
{
    std::array<uint32_t, kColumns> columns{};
    if (!bins || count <= 0)
        return columns;
    if (count >= kColumns) {
        // Each column stands for k neighbouring bins and takes the largest of them, so a narrow
        // peak is not averaged away.
        const int k = count / kColumns;
        for (int x = 0; x < kColumns; ++x) {
            const uint32_t* first = bins + size_t(x) * size_t(k);
            columns[size_t(x)] = *std::max_element(first, first + k);
        }
    } else {
        // With fewer bins than columns a bin is two columns wide: bin 3 fills columns 6 and 7.
        // Columns beyond the last bin stay 0.
        for (int x = 0; x < kColumns; ++x) {
            const int bin = x / 2;
            columns[size_t(x)] = bin < count ? bins[bin] : 0;
        }
    }
    return columns;
}

void CDlgImageDisplay::PaintHistogram(QImage& image, const uint32_t* bins, int count, bool show)
{
    // The loops below write kColumns 32-bit pixels into each of kRows lines, so an image of
    // another size or format has to be replaced first.
    if (image.width() != kColumns || image.height() != kRows || image.format() != QImage::Format_RGB32)
        image = QImage(kColumns, kRows, QImage::Format_RGB32);
    const QRgb background = Rgb(Skin(137));
    if (!show || !bins || count <= 0) {
        image.fill(background);
        return;
    }
    // The bar gradient: DEF_IMGDISPLAY_END at the bottom to DEF_IMGDISPLAY_START at the top.
    const COLORREF bottom = Skin(354), top = Skin(353);
    std::array<QRgb, kRows> rowColour{};
    for (int y = 0; y < kRows; ++y) {
        // Image lines count from the top but the gradient from the bottom. Row 0 gets the bottom
        // colour, and the two uppermost lines both get the pure top colour.
        const int row = kRows - 1 - y;
        const int span = kRows - 2;
        auto mix = [&](int b, int t) { return row >= span ? t : b + (t - b) * row / span; };
        rowColour[size_t(y)] = qRgb(mix(GetRValue(bottom), GetRValue(top)), mix(GetGValue(bottom), GetGValue(top)),
                                    mix(GetBValue(bottom), GetBValue(top)));
    }
    const std::array<uint32_t, kColumns> columns = HistogramColumns(bins, count);
    uint32_t peak = *std::max_element(bins, bins + count);
    // Bins that are all zero would otherwise cause a division by zero; with 1 they simply draw no
    // bars.
    if (peak == 0)
        peak = 1;
    std::array<int, kColumns> firstBar{};
    for (int x = 0; x < kColumns; ++x) {
        // The product is formed in 64 bits because a large count times kRows can exceed 32. A
        // column equal to the peak fills the full height, and half the peak fills half of it.
        const int height = int(uint64_t(columns[size_t(x)]) * kRows / peak);
        firstBar[size_t(x)] = kRows - height;   // rows 0 ... kRows - height - 1 are background
    }
    for (int y = 0; y < kRows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kColumns; ++x)
            line[x] = y < firstBar[size_t(x)] ? background : rowColour[size_t(y)];
    }
}

void CDlgImageDisplay::BuildHistogram()
{
    ++m_histogramBuilds;
    const SDisplayBarImage image = m_reader && m_pDoc ? m_reader(m_pDoc) : SDisplayBarImage{};
    const bool show = m_pDoc && image.valid && image.adjustable;
    std::vector<uint32_t> bins;
    if (show && m_histogramReader)
        bins = m_histogramReader(m_pDoc);
    // The scale follows the number of bins when there are some: 65536 bins give a full scale of
    // 65535. Otherwise the image's own full scale is used, and without either the earlier scale
    // stays in force.
    if (show && !bins.empty()) {
        m_fullScale = int(bins.size()) - 1;
        m_levelsPerPixel = double(bins.size()) / kColumns;
    } else if (image.valid && image.fullScale > 0) {
        m_fullScale = image.fullScale;
        m_levelsPerPixel = double(image.fullScale + 1) / kColumns;
    }
    PaintHistogram(m_histogram, bins.data(), int(bins.size()), show && !bins.empty());
}

int CDlgImageDisplay::LevelOf(int position) const
{
    // The rightmost position, kColumns, lies one past the last level: with 65536 bins it would
    // give 65536, which is cut to 65535.
    return std::min(int(position * m_levelsPerPixel), m_fullScale);
}

int CDlgImageDisplay::PositionOf(int level) const
{
    // The fraction is dropped, so neighbouring levels can share a position. A scale not yet set
    // gives 0 instead of a division by zero.
    return m_levelsPerPixel > 0 ? int(level / m_levelsPerPixel) : 0;
}

// ---------------------------------------------------------------- creation

BOOL CDlgImageDisplay::CreateBar(CWnd* pForm)
{
    m_pParentWnd = pForm;
    // OnInitDialog runs inside this call, before the histogram sets the scale; SetImage gives the
    // spins their range again later.
    if (!CDialog::Create(IDD, pForm))
        return FALSE;
    BuildHistogram();
    return TRUE;
}

BOOL CDlgImageDisplay::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBackgroundColors(RGB(36, 50, 70), RGB(16, 24, 36), false);
    if (SetBackgroundBitmap(376) == 0) {
        m_keyColour = Skin(147);
        SetBackgroundMode(52);
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        auto button = std::make_unique<CKDButton>();
        // A button is kept only when its control was found. Otherwise its slot stays null, which
        // is why later code tests the pointer.
        if (SubclassDlgItem(UINT(kButtonIds[i]), button.get()))
            m_buttons[i] = std::move(button);
    }
    const bool haveFace = !oz::res::LoadBitmapResource(154).isNull();
    for (auto& b : m_buttons) {
        if (!b)
            continue;
        if (haveFace) {
            b->SetBitmaps(154, Skin(147), 154, Skin(147));
            b->SetCaptionOverFace(true);
            b->SetNoBorder(true);
        }
        b->DrawTransparent();
        b->SetTransparentBackground(true);
        SetButtonTextColor(*b, Skin(159));
    }
    if (m_buttons[0])
        m_buttons[0]->SetOwnFont(11, true);
    size_t labelIndex = 0;
    for (UINT id : {IDC_MIN_LABEL, IDC_MAX_LABEL, IDC_GAMMA_LABEL}) {
        auto label = std::make_unique<CTransparentStatic>();
        if (SubclassDlgItem(id, label.get())) {
            label->SetTextColor(Skin(159));
            m_labels[labelIndex] = std::move(label);
        }
        // Counts a missing label too, so that each label keeps its own slot.
        ++labelIndex;
    }
    // Attaching a buddy or setting a range can make a spin write into its edit; the flag keeps
    // OnLimitChanged from taking that for user input.
    m_setByProgram = true;
    for (auto [spin, edit] : {std::pair{IDC_MIN_SPIN, IDC_MIN}, {IDC_MAX_SPIN, IDC_MAX}, {IDC_GAMMA_SPIN, IDC_GAMMA}})
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(spin)))) {
            s->SetBuddy(GetDlgItem(int(edit)));
            if (spin != IDC_GAMMA_SPIN)
                s->SetRange32(0, m_fullScale);
        }
    m_setByProgram = false;
    Recolour();
    ApplyMore(false);
    return TRUE;
}

void CDlgImageDisplay::OnDestroy()
{
    // The timers are stopped while the window still exists, because StopTimer calls KillTimer only
    // with a valid handle.
    for (UINT_PTR id : {kApplyMaximumTimer, kApplyMinimumTimer, kSpinBurstTimer, kGammaTimer})
        StopTimer(id);
    if (GetCapture() == this)
        ReleaseCapture();
    HideValueTip();
    CBDialog::OnDestroy();
}

// ---------------------------------------------------------------- the image

int CDlgImageDisplay::OwnPalette() const
{
    // The test covers all three comparisons: 255, 6 and negative values are replaced by 1, and
    // others pass unchanged.
    return m_ownPalette == 255 || m_ownPalette == 6 || m_ownPalette < 0 ? 1 : m_ownPalette;
}

void CDlgImageDisplay::PlaceMarkers(int low, int high)
{
    // Both ranges are opened fully first, so that the limits left from the previous image do not
    // restrict the new positions.
    m_low.lowest = m_high.lowest = 0;
    m_low.highest = m_high.highest = kColumns;
    m_low.Set(PositionOf(low));
    m_high.Set(PositionOf(high));
    // A high marker this close to the left edge leaves no room for the low one to move. The low
    // marker's range is closed to 0 and the high marker is moved just past the gap.
    if (m_high.position < kMarkerGap) {
        m_low.lowest = m_low.highest = 0;
        m_high.Set(m_low.position + kMarkerGap + 1);
        m_high.lowest = m_low.position + kMarkerGap;
        m_high.highest = kColumns;
        return;
    }
    SetDragRanges();
}

void CDlgImageDisplay::SetDragRanges()
{
    m_low.lowest = 0;
    // Each marker may come no nearer to the other than kMarkerGap. The maximum with 0 keeps the
    // range from ending below its start when the high marker is near the left edge.
    m_low.highest = std::max(0, m_high.position - kMarkerGap);
    m_high.lowest = m_low.position + kMarkerGap;
    m_high.highest = kColumns;
}

void CDlgImageDisplay::LimitsFromMarkers()
{
    // The limits become the levels of the marker pixels, which also replaces an exact typed value:
    // at 128 levels per pixel, 1000 puts the marker at 7, and reading it back gives 896.
    m_minimum = LevelOf(m_low.position);
    m_maximum = LevelOf(m_high.position);
}

void CDlgImageDisplay::SetImage(CImagesDoc* pDoc, bool rebuildHistogram, bool redraw, bool placeMarkers)
{
    m_pDoc = pDoc;
    // This comes before PlaceMarkers, which converts levels to pixels with the scale set here.
    if (rebuildHistogram)
        BuildHistogram();
    if (GetSafeHwnd()) {
        auto* more = dynamic_cast<CButton*>(GetDlgItem(int(IDC_MORE)));
        // Read before the check is cleared, since afterwards nothing tells whether the window's
        // row has to be folded too.
        const bool wasExpanded = more && more->GetCheck() == BST_CHECKED;
        if (more)
            more->SetCheck(BST_UNCHECKED);
        ApplyMore(false);
        // The image window's row folds with the bar, or an empty band is left.
        if (wasExpanded && m_rowHeight)
            m_rowHeight(false);
    }
    const SDisplayBarImage image = m_reader && pDoc ? m_reader(pDoc) : SDisplayBarImage{};
    m_adjustable = image.valid && image.adjustable;
    m_busy = image.busy;
    m_displayChanged = image.displayChanged;
    // Without a valid image the limits, palette and gamma of the previous one remain; only the
    // adjustable, busy and changed states are always renewed.
    if (image.valid) {
        if (placeMarkers)
            PlaceMarkers(image.low, image.high);
        m_inverse = image.inverse;
        m_saturation = image.saturation;
        m_clarity = image.clarity;
        m_ownPalette = image.palette;
        // A current palette of 0 or more wins over the image's own: -1 with own palette 3 shows 3,
        // while a current palette of 6 shows 1.
        const int current = image.currentPalette >= 0 ? image.currentPalette : image.palette;
        m_palette = uint8_t(current == 6 || current == 255 ? 1 : current);
        LimitsFromMarkers();
        m_gamma = image.gamma;
    }
    if (!GetSafeHwnd())
        return;
    for (UINT id : {IDC_DEFAULT, IDC_MORE, IDC_SATURATION, IDC_INVERSE})
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(m_adjustable ? SW_SHOW : SW_HIDE);
    Recolour();
    m_setByProgram = true;
    for (UINT spin : {IDC_MIN_SPIN, IDC_MAX_SPIN})
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(spin))))
            s->SetRange32(0, m_fullScale);
    m_setByProgram = false;
    WriteLimit(IDC_MIN, m_minimum);
    WriteLimit(IDC_MAX, m_maximum);
    ShowGamma();
    if (redraw)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CDlgImageDisplay::SetDisplayMode(int palette, bool clarity, bool saturation, bool inverse)
{
    // Takes over a state decided elsewhere. Nothing is sent to the parent, so a call made while a
    // request is being handled starts no further request.
    m_palette = uint8_t(palette == 6 ? 1 : palette);
    m_clarity = clarity;
    m_saturation = saturation;
    m_inverse = inverse;
    Recolour();
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgImageDisplay::ResetFromImage()
{
    m_clarity = m_saturation = m_inverse = false;
    const SDisplayBarImage image = m_reader && m_pDoc ? m_reader(m_pDoc) : SDisplayBarImage{};
    // The own palette is read again from the document, and OwnPalette then turns the values the
    // bar cannot show into 1.
    m_ownPalette = image.valid ? image.palette : 1;
    m_palette = uint8_t(OwnPalette());
    Recolour();
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgImageDisplay::GetRange(int& minimum, int& maximum, float& gamma) const
{
    minimum = m_minimum;
    maximum = m_maximum;
    gamma = m_gamma;
}

void CDlgImageDisplay::Close()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CDlgImageDisplay::ApplyMore(bool expanded)
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetWindowRect(&rc);
    // SetWindowPos expects a child's position in its parent's client coordinates, so the screen
    // rectangle is converted; the top left corner stays in place and only the height changes.
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&rc);
    SetWindowPos(&CWnd::wndTop, rc.left, rc.top, rc.Width(), expanded ? kExpandedHeight : kFoldedHeight,
                 SWP_NOACTIVATE);
    for (UINT id : kLowerRow)
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(expanded ? SW_SHOW : SW_HIDE);
    // The transparent labels show the background painted at the new height.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// ---------------------------------------------------------------- messages and timers

void CDlgImageDisplay::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returns only after the parent has handled the message, so the handler sees the bar's fields
    // as they are at this moment. Set them before calling.
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, wParam, lParam);
}

void CDlgImageDisplay::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only queues the message, so a drag or a series of spin steps does not wait for the parent to
    // handle each one.
    if (CWnd* parent = GetParent())
        parent->PostMessage(message, wParam, lParam);
}

bool CDlgImageDisplay::IsTimerRunning(UINT_PTR id) const
{
    return m_timers[TimerIndex(id)];
}

void CDlgImageDisplay::StartTimer(UINT_PTR id, UINT ms)
{
    if (!GetSafeHwnd())
        return;
    // Setting a running timer again restarts its interval. The flag beside it is what
    // IsTimerRunning reports, so timers should be started and stopped only through this pair of
    // methods.
    SetTimer(id, ms);
    m_timers[TimerIndex(id)] = true;
}

void CDlgImageDisplay::StopTimer(UINT_PTR id)
{
    if (m_timers[TimerIndex(id)] && GetSafeHwnd())
        KillTimer(id);
    m_timers[TimerIndex(id)] = false;
}

void CDlgImageDisplay::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case kApplyMinimumTimer: ApplyMinimum(); return;
    case kApplyMaximumTimer: ApplyMaximum(); return;
    // Nothing is applied here: the end of the burst only means that the next spin step announces
    // itself with 5/0 again.
    case kSpinBurstTimer: StopTimer(kSpinBurstTimer); return;
    case kGammaTimer: {
        StopTimer(kGammaTimer);
        // Gamma is limited only now, so half-typed numbers are left alone. Typing 9 stores 9; this
        // timer makes it 5 and writes "5.00", which starts the timer again, and the second run
        // finds nothing to limit and sends the request.
        const float limited = std::clamp(m_gamma, kGammaMin, kGammaMax);
        if (limited != m_gamma) {
            m_gamma = limited;
            WriteGamma();   // counts as a gamma edit: applied when its timer ends
        } else if (m_adjustable) {
            Send(kDisplayRequest, 0, 0);
        }
        return;
    }
    default: break;
    }
    CBDialog::OnTimer(nIDEvent);
}

BOOL CDlgImageDisplay::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        int direction = -1;
        switch (pMsg->wParam) {
        case VK_LEFT: direction = 0; break;
        case VK_RIGHT: direction = 1; break;
        case VK_UP: direction = 2; break;
        case VK_DOWN: direction = 3; break;
        default: break;
        }
        // The direction goes along as 0 to 3 for left, right, up and down.
        if (direction >= 0)
            Post(kProcessRequest, 38, direction);   // and the key acts as usual
    }
    return CBDialog::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------- edits

void CDlgImageDisplay::WriteLimit(int id, int value)
{
    if (!GetSafeHwnd())
        return;
    // Setting the text raises EN_CHANGE during the call, so the flag has to be set around exactly
    // this write.
    m_setByProgram = true;
    SetDlgItemText(id, QString::number(value));
    m_setByProgram = false;
}

void CDlgImageDisplay::WriteGamma()
{
    if (GetSafeHwnd())
        SetDlgItemText(IDC_GAMMA, QString::asprintf("%3.2f", double(m_gamma)));
}

void CDlgImageDisplay::ShowGamma()
{
    // Shows gamma without applying it. Calling WriteGamma directly leaves the flag clear, so the
    // same text counts as an edit and starts the gamma timer.
    m_writingGamma = true;
    WriteGamma();
    m_writingGamma = false;
}

BOOL CDlgImageDisplay::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Tested before the general button case: IDC_MORE is in kButtonIds as well, but OnButton has
    // no case for it and would ignore the click.
    if (id == int(IDC_MORE) && code == BN_CLICKED) {
        auto* more = dynamic_cast<CButton*>(GetDlgItem(int(IDC_MORE)));
        const bool expanded = more && more->GetCheck() == BST_CHECKED;
        ApplyMore(expanded);
        if (m_rowHeight)
            m_rowHeight(expanded);
        return TRUE;
    }
    if (code == EN_CHANGE && (id == int(IDC_MIN) || id == int(IDC_MAX))) {
        OnLimitChanged(id);
        return TRUE;
    }
    if (code == EN_CHANGE && id == int(IDC_GAMMA)) {
        OnGammaChanged();
        return TRUE;
    }
    if (code == BN_CLICKED && std::find(std::begin(kButtonIds), std::end(kButtonIds), id) != std::end(kButtonIds)) {
        OnButton(id);
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CDlgImageDisplay::OnLimitChanged(int id)
{
    if (m_setByProgram)
        return;
    const bool minimum = id == int(IDC_MIN);
    const QString text = GetDlgItemText(id);
    // Refused text is replaced at once by the last accepted limit, without starting a timer.
    if (HasForeign(text, true)) {
        WriteLimit(id, minimum ? m_minimum : m_maximum);
        return;
    }
    bool& spin = minimum ? m_lowSpin : m_highSpin;
    // A spin step is applied at once. The first of a burst posts 5/0, and ApplyLimit posts 5/1
    // while the spin flag is still set, so the flag is cleared only afterwards. The apply timer,
    // started after ApplyLimit has stopped it, later runs without the flag and sends the final
    // 0/0.
    if (spin) {
        if (!IsTimerRunning(kSpinBurstTimer))
            Post(kDisplayRequest, 5, 0);
        ApplyLimit(minimum);
        spin = false;
        StartTimer(minimum ? kApplyMinimumTimer : kApplyMaximumTimer, kApplyMs);
        StartTimer(kSpinBurstTimer, kBurstMs);
        return;
    }
    // Each keystroke restarts the wait, so a number is applied only once typing has paused for
    // kApplyMs.
    StartTimer(minimum ? kApplyMinimumTimer : kApplyMaximumTimer, kApplyMs);
}

void CDlgImageDisplay::ApplyMinimum() { ApplyLimit(true); }
void CDlgImageDisplay::ApplyMaximum() { ApplyLimit(false); }

void CDlgImageDisplay::ApplyLimit(bool minimum)
{
    // Stopped before anything else, which makes the timer fire once per edit even when the value
    // is refused below.
    StopTimer(minimum ? kApplyMinimumTimer : kApplyMaximumTimer);
    if (!GetSafeHwnd())
        return;
    const int id = minimum ? int(IDC_MIN) : int(IDC_MAX);
    const int value = Digits(GetDlgItemText(id));
    SMarker& marker = minimum ? m_low : m_high;
    // The marker's range decides: a minimum whose position would come within kMarkerGap of the
    // high marker is not accepted.
    if (!marker.Set(PositionOf(value))) {
        // Refused: the previous value comes back and is applied again later.
        SetDlgItemText(id, QString::number(minimum ? m_minimum : m_maximum));
        RedrawMarkers();
        return;
    }
    (minimum ? m_minimum : m_maximum) = value;
    // The limit keeps the exact typed value although the marker stands on a whole pixel. The other
    // marker's range must follow the new position.
    SetDragRanges();
    RedrawMarkers();
    // A spin step posts an intermediate update and a typed value sends the final one. During a
    // drag nothing is sent here, because OnLButtonUp sends the final request.
    const bool spinStep = minimum ? m_lowSpin : m_highSpin;
    if (spinStep)
        Post(kDisplayRequest, 5, 1);
    else if (!(minimum ? m_dragLow : m_dragHigh))
        Send(kDisplayRequest, 0, 0);
}

void CDlgImageDisplay::OnGammaChanged()
{
    if (m_writingGamma)
        return;
    const QString text = GetDlgItemText(IDC_GAMMA);
    // Blank or foreign text is overwritten with the current gamma under the flag, so that
    // restoring it does not start the timer.
    if (HasForeign(text, false) || text.trimmed().isEmpty()) {
        m_writingGamma = true;
        WriteGamma();
        m_writingGamma = false;
        return;
    }
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    // Text such as "1.2.3" passes the character test but is no number; gamma then keeps its value,
    // though the timer still runs.
    if (ok && std::isfinite(value))
        m_gamma = value;
    StartTimer(kGammaTimer, kGammaMs);
}

BOOL CDlgImageDisplay::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == UDN_DELTAPOS) {
        const auto* updown = reinterpret_cast<NMUPDOWN*>(lParam);
        if (header->idFrom == IDC_GAMMA_SPIN) {
            // The step is subtracted here but added for the limits, whose spins alone got an
            // ascending range in OnInitDialog. A delta of -1 takes 1.00 to 1.01.
            m_gamma = std::clamp(m_gamma - float(updown->iDelta) * 0.01f, kGammaMin, kGammaMax);
            // Rounding to hundredths keeps float errors from building up over many steps and makes
            // the value agree with the text shown.
            m_gamma = std::round(m_gamma * 100.0f) / 100.0f;
            WriteGamma();
        } else if (header->idFrom == IDC_MIN_SPIN || header->idFrom == IDC_MAX_SPIN) {
            // A step from what the edit shows; the change then comes as a spin change.
            const bool minimum = header->idFrom == IDC_MIN_SPIN;
            const int id = minimum ? int(IDC_MIN) : int(IDC_MAX);
            (minimum ? m_lowSpin : m_highSpin) = true;
            // The spin flag is set before this write because OnLimitChanged reads it while the
            // text is being set.
            SetDlgItemText(id, QString::number(std::clamp(Digits(GetDlgItemText(id)) + updown->iDelta, 0, m_fullScale)));
        } else {
            return CBDialog::OnNotify(wParam, lParam, pResult);
        }
        // A nonzero result stops the spin from changing its own position, as the new value has
        // already been written into the edit.
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    return CBDialog::OnNotify(wParam, lParam, pResult);
}

// ---------------------------------------------------------------- buttons

void CDlgImageDisplay::OnButton(int id)
{
    switch (id) {
    // Default and Inverse change no field here, unlike Saturation and Clarity, which switch their
    // state and colour before telling the parent.
    case IDC_DEFAULT: Post(kDisplayRequest, 1, 0); return;
    case IDC_INVERSE: Post(kProcessRequest, 5, 1); return;
    case IDC_SATURATION:
        m_saturation = !m_saturation;
        Recolour();
        Invalidate();
        Post(kProcessRequest, 29, 1);
        return;
    case IDC_CLARITY:
        m_clarity = !m_clarity;
        Recolour();
        Send(kDisplayRequest, 6, 0);
        return;
    case IDC_COOMASSIE:
    case IDC_GFP:
    case IDC_RED: {
        const uint8_t palette = id == IDC_COOMASSIE ? 4 : id == IDC_GFP ? 3 : 2;
        // Pressing the button of the palette in use returns to the image's own palette, or to 1
        // without a document. With palette 3 shown and own palette 1, GFP gives 1.
        m_palette = m_palette == palette ? uint8_t(m_pDoc ? OwnPalette() : 1) : palette;
        break;
    }
    case IDC_MULTICOLOR: m_palette = m_palette != 0 ? 0 : uint8_t(m_pDoc ? OwnPalette() : 1); break;
    default: return;
    }
    Recolour();
    Send(kDisplayRequest, 3, m_palette);
}

void CDlgImageDisplay::Recolour()
{
    if (!GetSafeHwnd())
        return;
    const COLORREF normal = Skin(159), lit = Skin(154);
    auto colour = [&](int id, bool on) {
        for (size_t i = 0; i < m_buttons.size(); ++i)
            if (kButtonIds[i] == id && m_buttons[i])
                SetButtonTextColor(*m_buttons[i], on ? lit : normal);
    };
    // Palette 1 belongs to none of these four buttons, so all of them then have the normal colour.
    colour(IDC_MULTICOLOR, m_palette == 0);
    colour(IDC_RED, m_palette == 2);
    colour(IDC_GFP, m_palette == 3);
    colour(IDC_COOMASSIE, m_palette == 4);
    colour(IDC_CLARITY, m_clarity);
    colour(IDC_SATURATION, m_saturation);
    colour(IDC_INVERSE, m_inverse);
}

void CDlgImageDisplay::RestyleOnErase()
{
    // The button's look is not set again for the erases that happen during a drag.
    if (m_dragLow || m_dragHigh)
        return;
    if (m_buttons[0]) {
        if (!oz::res::LoadBitmapResource(378).isNull())
            m_buttons[0]->SetBitmaps(378, Skin(147), 378, Skin(147));
        for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            m_buttons[0]->SetColor(i, Skin(380), FALSE);
    }
}

// ---------------------------------------------------------------- mouse

void CDlgImageDisplay::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    if (!m_adjustable)
        return;   // a colour image has no markers to drag
    // The low marker is tested first and wins where the two areas overlap, so only one marker is
    // ever dragged.
    if (m_low.HitArea().PtInRect(point))
        m_dragLow = true;
    else if (m_high.HitArea().PtInRect(point))
        m_dragHigh = true;
    if (!m_dragLow && !m_dragHigh)
        return;
    // With the capture the moves and the release arrive even when the mouse leaves the bar, so the
    // drag is ended properly.
    SetCapture();
    LimitsFromMarkers();
    Send(kDisplayRequest, 5, 0);
}

void CDlgImageDisplay::OnMouseMove(UINT nFlags, CPoint point)
{
    CBDialog::OnMouseMove(nFlags, point);
    if (m_mouseMoveHook)
        m_mouseMoveHook();
    if (m_dragLow || m_dragHigh) {
        SMarker& marker = m_dragLow ? m_low : m_high;
        const CRect before = marker.HitArea();
        // The value is then read from the marker rather than the mouse, so it matches where the
        // marker really stands when the mouse is beyond its range.
        marker.Set(point.x - kHistogramX);
        const int value = LevelOf(marker.position);
        (m_dragLow ? m_minimum : m_maximum) = value;
        ShowValueTip(point.x, value, m_dragLow);
        CRect dirty = before;
        // The old place is repainted as well as the new one, or the marker would leave a trace
        // behind.
        InvalidateRect(&dirty, FALSE);
        dirty = marker.HitArea();
        InvalidateRect(&dirty, FALSE);
        RedrawMarkers();
        Post(kDisplayRequest, 5, 1);
        // Written through WriteLimit, the number starts no apply timer; the drag has its own
        // messages.
        WriteLimit(m_dragLow ? int(IDC_MIN) : int(IDC_MAX), value);
        return;
    }
    if (m_adjustable && m_low.HitArea().PtInRect(point))
        ShowValueTip(point.x, LevelOf(m_low.position), true);
    else if (m_adjustable && m_high.HitArea().PtInRect(point))
        ShowValueTip(point.x, LevelOf(m_high.position), false);
    else if (!m_tipText.isEmpty())
        HideValueTip();
}

void CDlgImageDisplay::OnLButtonUp(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonUp(nFlags, point);
    if (!m_dragLow && !m_dragHigh)
        return;
    // The flags are cleared before the final request, so code that runs during it no longer sees a
    // drag.
    m_dragLow = m_dragHigh = false;
    if (GetCapture() == this)
        ReleaseCapture();
    // The ranges stayed fixed during the drag; now the other marker's range is adapted to the new
    // position.
    SetDragRanges();
    LimitsFromMarkers();
    WriteLimit(IDC_MIN, m_minimum);
    WriteLimit(IDC_MAX, m_maximum);
    Send(kDisplayRequest, 0, 0);
    HideValueTip();
    Invalidate(FALSE);
}

// ---------------------------------------------------------------- painting

void CDlgImageDisplay::RedrawMarkers()
{
    if (!GetSafeHwnd())
        return;
    // The strip reaches 6 pixels beyond both ends because a marker at the edge extends 4 pixels
    // past the histogram.
    const CRect strip(kHistogramX - 6, kHistogramY, kHistogramX + kColumns + 6, kMarkerY + 16);
    InvalidateRect(&strip, FALSE);
}

BOOL CDlgImageDisplay::OnEraseBkgnd(CDC* pDC)
{
    RestyleOnErase();
    return CBDialog::OnEraseBkgnd(pDC);
}

void CDlgImageDisplay::OnPaint()
{
    // Created before the early return, because it also validates the window; otherwise Windows
    // would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (!m_pDoc || m_busy)
        return;
    // The marker strip under the histogram is repainted whole.
    if (m_adjustable)
        dc.FillSolidRect(kHistogramX - 6, kHistogramY + kRows, kColumns + 12, kMarkerY + 16 - kHistogramY - kRows,
                         Skin(137));
    if (QPainter* painter = dc.GetPainter()) {
        // The histogram goes first, since the marker lines run across its full height.
        painter->drawImage(kHistogramX, kHistogramY, m_histogram);
        if (m_adjustable) {
            const COLORREF c = Skin(377);
            const QColor colour(GetRValue(c), GetGValue(c), GetBValue(c));
            for (const SMarker* marker : {&m_low, &m_high}) {
                const int x = kHistogramX + marker->position;
                painter->save();
                painter->setPen(QPen(colour, 1));
                painter->drawLine(x, kHistogramY, x, kMarkerY + 5);
                painter->setBrush(colour);
                painter->drawRect(x - 3, kMarkerY + 5, 6, 6);
                painter->drawLine(x - 4, kMarkerY + 12, x + 4, kMarkerY + 12);
                painter->restore();
            }
        }
    }
    if (m_buttons[0]) {
        QString caption = m_buttons[0]->GetWindowText();
        // The caption itself records whether the mark is there. It is changed only when it
        // disagrees with m_displayChanged, so repeated paints neither add a second mark nor set
        // the same text again.
        const bool marked = caption.endsWith(QStringLiteral(" *"));
        if (m_displayChanged && !marked)
            m_buttons[0]->SetWindowText(caption + QStringLiteral(" *"));
        else if (!m_displayChanged && marked)
            m_buttons[0]->SetWindowText(caption.left(caption.size() - 2));
    }
}
