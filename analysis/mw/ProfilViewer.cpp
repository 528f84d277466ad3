/*
 * Plots pixel rows, pixel columns or their means from a rectangle of the image as curves over a
 * value axis, in a scrolling window, an image or a printout. New data sets the mode, then the
 * value range, then the level line; the layout derives the axis width, plot size and canvas, and
 * last the mapping used by the editors. Depending on the separation mode, the mouse edits either
 * separations or a level line, and the parent window hears of it by message. Pixels are read again
 * for each range computation and each drawing, so a closed reader leaves the plot without curves.
 */
#include "analysis/mw/ProfilViewer.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WindowDC.h"

#include <QRegion>

#include <climits>
#include <memory>

namespace lanix {

IMPLEMENT_DYNAMIC(CProfilViewer, CStaticImgView)

namespace {

enum : uint32_t {
    DEF_BK_COLOR_STATICIMG = 472,
    DEF_COUL_FOND_PROFIL = 480,
    DEF_COUL_PROFIL_LINES = 481,
    DEF_COL_BK_FRAME_PROFIL = 485,
    DEF_COL_TITLE = 486,
    DEF_GRADIENT_PROFIL_START = 557,
    DEF_GRADIENT_PROFIL_END = 558,
};

// The text shown when a separation does not fit.
constexpr UINT kNoRoomText = 385;

COLORREF Colour(uint32_t entry, COLORREF shipped)
{
    // A table entry of pure black is 0 as well, so it also gives way to the shipped colour.
    const COLORREF c = AfxGetResourceColour(entry);
    return c ? c : shipped;   // a missing table answers 0
}

// The plot's bottom margin and the scroll bars' room.
constexpr int kMargin = 5;

} // namespace

CProfilViewer::CProfilViewer(int separationMode, int type)
    : m_backgroundBrush(Colour(DEF_COUL_FOND_PROFIL, RGB(1, 0, 1))),
      m_framePen(PS_SOLID, 1, Colour(DEF_COL_BK_FRAME_PROFIL, RGB(48, 73, 143))),
      m_axisPen(PS_SOLID, 1, Colour(DEF_COL_TITLE, RGB(255, 255, 255))), m_nSeparationMode(separationMode),
      m_nNotifyType(type == 2 ? 3 : type == 3 ? 1 : 0)
{
    // The same font measures the axis width and draws the labels; a change here moves the plot's
    // left edge too.
    m_labelFont.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, OEM_CHARSET, 0, 0, 0, 0, QStringLiteral("Arial"));
    // The member holds the gap plus one, while the list takes the plain gap.
    m_separations.SetGap(m_nSeparationGapPlusOne - 1);
}

CProfilViewer::~CProfilViewer() = default;

int CProfilViewer::GetFullScale() const
{
    const CDib* image = m_pDocument ? m_pDocument->GetImage() : nullptr;
    return image ? image->GetFullScale() : 255;
}

// ---------------------------------------------------------------- data

void CProfilViewer::SetProfileMode(bool average, bool vertical)
{
    m_nVertical = vertical ? 1 : 0;
    // The Means modes are named after what is averaged: kColumnMeans runs along x with one mean
    // per pixel column, kRowMeans runs along y with one per row.
    m_nMode = average ? (vertical ? kRowMeans : kColumnMeans) : (vertical ? kColumns : kRows);
}

void CProfilViewer::SetData(CImageDoc* doc, CDibOpen* reader, int left, int top, int right, int bottom,
                            bool vertical, bool average, int rangeMode, bool lineEditable, bool plainCurves,
                            const QRegion* region, bool lightBackground)
{
    // A null document or reader keeps the one from the previous call, and a negative rangeMode
    // keeps the previous range mode.
    if (doc)
        m_pDocument = doc;
    if (reader)
        m_pReader = reader;
    // Right and bottom are raised to at least left and top, so a reversed rectangle becomes empty
    // instead of getting a negative size.
    m_dataRect = RECT{left, top, std::max(left, right), std::max(top, bottom)};
    SetProfileMode(average, vertical);
    if (rangeMode >= 0)
        m_nRangeMode = uint8_t(rangeMode);
    m_nPlainCurves = plainCurves ? 1 : 0;
    // Only the pointer is kept and later drawings read through it, so the caller's region must
    // outlive its use here.
    m_pRegion = region;
    m_nLightBackground = lightBackground ? 1 : 0;
    if (m_nSeparationMode) {
        m_separations.separations.clear();
        m_separations.cursor = 0;
    } else {
        m_line.RemoveAll();
    }
    // Needs the rectangle, mode and region set above, and must come before the level line, which
    // starts halfway up the range: 20 to 101 gives 20 + 40 = 60.
    ComputeRange();
    if (!m_nSeparationMode) {
        const int mid = m_nValueMin + (m_nValueMax - m_nValueMin) / 2;
        LineWithEnds(lineEditable, mid, mid);
    }
}

std::vector<CProfilViewer::Curve> CProfilViewer::Curves() const
{
    std::vector<Curve> curves;
    const CDibOpen* reader = m_pReader;
    const int w = m_dataRect.right - m_dataRect.left, h = m_dataRect.bottom - m_dataRect.top;
    if (!reader || !reader->IsOpen() || w <= 0 || h <= 0)
        return curves;
    // The rectangle once, row by row, with the pixels that count.
    std::vector<int32_t> pixels(size_t(w) * size_t(h));
    // One flag per pixel, 1 by default; with a region in use, pixels outside it get 0 and take no
    // part in means, range or drawing.
    std::vector<uint8_t> counts(pixels.size(), 1);
    for (int y = 0; y < h; ++y) {
        reader->GetRow(m_dataRect.left, m_dataRect.top + y, w, &pixels[size_t(y) * size_t(w)]);
        if (UsesRegion())
            for (int x = 0; x < w; ++x)
                counts[size_t(y) * size_t(w) + size_t(x)] =
                    m_pRegion->contains(QPoint(m_dataRect.left + x, m_dataRect.top + y)) ? 1 : 0;
    }
    auto at = [&](int x, int y) { return size_t(y) * size_t(w) + size_t(x); };
    // The position runs along x for rows and column means, along y for the other two. A rectangle
    // 100 wide and 20 high gives 20 curves of 100 values as kRows, 100 curves of 20 values as
    // kColumns, and a single curve for the means.
    const bool alongX = m_nMode == kRows || m_nMode == kColumnMeans;
    const int length = alongX ? w : h, across = alongX ? h : w;
    if (m_nMode == kRows || m_nMode == kColumns) {
        curves.resize(size_t(across));
        for (int k = 0; k < across; ++k) {
            Curve& c = curves[size_t(k)];
            c.values.resize(size_t(length));
            c.inside.resize(size_t(length));
            for (int i = 0; i < length; ++i) {
                const size_t p = alongX ? at(i, k) : at(k, i);
                c.values[size_t(i)] = Mirror(pixels[p]);
                c.inside[size_t(i)] = counts[p];
            }
        }
        return curves;
    }
    Curve c;
    c.values.resize(size_t(length));
    c.inside.resize(size_t(length));
    for (int i = 0; i < length; ++i) {
        // The sum is 64 bits wide because a long line of 16-bit pixels overflows 32: 70000 pixels
        // of 65535 add up to 4587450000.
        int64_t sum = 0, n = 0;
        for (int k = 0; k < across; ++k) {
            const size_t p = alongX ? at(i, k) : at(k, i);
            if (counts[p]) {
                sum += pixels[p];
                ++n;
            }
        }
        // The mean is taken from the raw pixels, cut to an integer, and only then passed through
        // Mirror. A position with no counting pixel gets a 0 that inside marks as absent, so it
        // neither lowers the range nor is drawn.
        c.values[size_t(i)] = n ? Mirror(int32_t(sum / n)) : 0;
        c.inside[size_t(i)] = n ? 1 : 0;
    }
    curves.push_back(std::move(c));
    return curves;
}

void CProfilViewer::ComputeRange()
{
    const int full = GetFullScale();
    // With values from 40 to 200 and a full scale of 255, mode 2 gives 0 to 255, mode 1 gives 0 to
    // 200 and the others 40 to 200. Mode 2 returns early and reads no pixels.
    if (m_nRangeMode == 2) {
        m_nValueMin = 0;
        m_nValueMax = full;
        return;
    }
    // Starting from the opposite extremes lets low > high tell below that no pixel counted.
    int low = INT_MAX, high = INT_MIN;
    for (const Curve& c : Curves())
        for (size_t i = 0; i < c.values.size(); ++i)
            if (c.inside[i]) {
                low = std::min(low, int(c.values[i]));
                high = std::max(high, int(c.values[i]));
            }
    if (low > high)
        low = high = 0;   // nothing to show
    m_nValueMin = m_nRangeMode == 1 ? 0 : low;
    m_nValueMax = high;
}

// ---------------------------------------------------------------- layout

void CProfilViewer::MeasureAxis()
{
    // The label width decides where the plot starts, so this must run after ComputeRange has set
    // m_nValueMax. A light background is measured with the full scale instead.
    const QString text = m_nLightBackground ? QStringLiteral(" %1").arg(GetFullScale())
                                            : QStringLiteral(" %1 ").arg(m_nValueMax);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&m_labelFont);
    m_nAxisWidth = int(dc.GetTextExtent(text).cx);
    // The label font must leave the DC before the DC is destroyed at the end of this scope.
    dc.SelectObject(old);
}

void CProfilViewer::UpdateMapping()
{
    const int start = ProfileStart();
    // A flat profile has equal limits; a span of at least 1 keeps the division valid.
    const int span = std::max(1, m_nValueMax - m_nValueMin);
    const float perValue = float(m_nScale) / float(span);
    // Adding m_nAxisWidth - start to a profile position gives its canvas x, so the first position
    // falls on the axis. Scroll offsets are not included.
    m_separations.SetDisplay(m_nAxisWidth - start, start, ProfileEnd());
    m_separations.UpdateLimits();
    m_line.SetDisplay(m_nAxisWidth - start, m_plotExtent.bottom - kMargin, m_nValueMin, perValue, m_nValueMax,
                      GetSafeHwnd() ? this : nullptr);
}

// The order matters: range, axis width, plot size, canvas, window and scroll bars, with the
// mapping last because it uses the axis width, extent and range found before. Call it after a
// change of data or scale; SetScale alone only stores the number.
void CProfilViewer::UpdateLayout(int x, int y, int width, bool resize, bool redraw)
{
    ComputeRange();
    MeasureAxis();
    // A profile of 300 positions with a 30 pixel axis and scale 256 gives a plot of 335 by 266.
    m_plotExtent = RECT{0, 0, ProfileLength() + m_nAxisWidth + kMargin, m_nScale + 2 * kMargin};
    const int w = m_plotExtent.right, h = m_plotExtent.bottom;
    // The control's image becomes a canvas of the plot's size.
    DeleteImage();
    // The canvas is a little larger than the plot, but the scroll bars below are given the plot's
    // own size.
    CreateCanvas(0, 0, w + 16, h + 8, false);
    if (GetSafeHwnd()) {
        if (resize) {
            // The given width, the plot's height with the bar below it.
            int total = 0;
            GetTotalHeight(total);
            MoveWindow(x, y, width, total + GetScrollBarSize().cy + 2 * GetSystemMetrics(SM_CYEDGE), FALSE);
        }
        UpdateClientSize();
        UpdateScrollBars(w, h, false);
    }
    if (redraw)
        RedrawCanvas();
    UpdateMapping();
}

void CProfilViewer::RedrawCanvas()
{
    if (CDC* canvas = GetCanvas()) {
        canvas->FillSolidRect(0, 0, m_plotExtent.right, m_plotExtent.bottom,
                              Colour(DEF_BK_COLOR_STATICIMG, RGB(18, 18, 18)));
        DrawPlot(canvas, 0, 0);
    }
}

void CProfilViewer::PlaceWindow(int left, int top, int right, int bottom, bool redraw)
{
    // Screens narrower than 1280 pixels get a small margin above and below, wider ones a large
    // one.
    const int m = GetSystemMetrics(SM_CXSCREEN) < 1280 ? 30 : 120;
    const int width = right - left, height = bottom - top;
    const int w = m_plotExtent.right, h = m_plotExtent.bottom;
    const SIZE bars = GetScrollBarSize();
    int x = 8, y = m, cx = width, cy = height;
    // A plot that fits with 16 pixels to spare is centred and the window shrinks to it; otherwise
    // the window keeps the full width from x = 8. In a width of 1000 from left 0, a plot of 335
    // starts at (1000 - 335 - 8) / 2 = 328.
    if (width - 16 >= w) {
        x = left + (width - w - 8) / 2;
        cx = w + bars.cx;
    }
    // The same choice for the height: with m = 30, a height of 600 from top 0 and a plot of 266, y
    // becomes (600 - 30 - 266) / 2 = 152.
    if (height - 2 * m >= h) {
        y = top + (height - m - h) / 2;
        cy = h + bars.cy;
    }
    MoveWindow(x, y, cx + 2 * GetSystemMetrics(SM_CXEDGE), cy + 2 * GetSystemMetrics(SM_CYEDGE), redraw);
    UpdateClientSize();
    UpdateScrollBars(w, h, false);
}

// The plot's height, plus the band under it into which separations are drawn; line mode has no
// such band.
void CProfilViewer::GetTotalHeight(int& height) const
{
    height = m_plotExtent.bottom;
    if (m_nSeparationMode)
        height += SeparationBand();
}

int CProfilViewer::SeparationBand() const { return GetSystemMetrics(SM_CYSCREEN) >= 1024 ? 32 : 6; }

// ---------------------------------------------------------------- zoom

int CProfilViewer::ZoomStepToScale(int n) { return n < 1 ? 128 : 128 << (n - 1); }

int CProfilViewer::ScaleToZoomStep() const
{
    // Finds the smallest step whose scale reaches the current one: 300 lies between 256 and 512,
    // so the answer is step 3. The cap at 16 keeps the shift within an int.
    int n = 1;
    while (ZoomStepToScale(n) < m_nScale && n < 16)
        ++n;
    return n;
}

// A full scale of 255 gives 255 / 128 = 1 and so two steps; 65535 gives 511 and three.
int CProfilViewer::MaxZoomStep() const { return GetFullScale() / 128 <= 2 ? 2 : 3; }

bool CProfilViewer::SetScale(int s, bool& changed)
{
    changed = false;
    // The largest scale accepted is the full scale plus one, so that 256, the scale of step 2,
    // passes for a full scale of 255. A refused value leaves m_nScale as it was and changed false.
    if (s < 128 || s >= GetFullScale() + 2)
        return false;
    changed = s != m_nScale;
    m_nScale = s;
    return true;
}

// ---------------------------------------------------------------- line

void CProfilViewer::LineWithEnds(bool editable, int first, int last)
{
    // Rebuilds the line from nothing, dropping points added earlier. An editable line gets a point
    // at each end of the profile, a fixed one a single point that gives the level.
    const int start = ProfileStart(), end = ProfileEnd();
    m_line.RemoveAll();
    m_line.SetMode(editable, end);
    auto a = std::make_unique<CDefinedPoint>(start, first);
    // Both limits are the same position, which ties the end to the edge of the profile and leaves
    // its value to change.
    a->SetLimits(start, start);
    m_line.AddPoint(std::move(a));
    if (editable) {
        auto b = std::make_unique<CDefinedPoint>(end, last);
        b->SetLimits(end, end);
        m_line.AddPoint(std::move(b));
    }
    // Before the first layout there is no plot to map to; UpdateLayout ends with the same call and
    // makes up for it.
    if (m_plotExtent.bottom > 0)
        UpdateMapping();
}

void CProfilViewer::SetLevelLine(bool editable, int first, int last)
{
    if (!m_nSeparationMode)
        LineWithEnds(editable, first, last);
}

BOOL CProfilViewer::SetFirstLinePoint(int x, int value)
{
    CDefinedPoint* p = nullptr;
    if (m_nSeparationMode || !m_line.GetFirstPoint(p))
        return FALSE;
    // Values pass through Mirror on the way in and again on the way out in the getters, as the
    // curve values do, so callers and the drawn line use different value directions when Mirror
    // changes them.
    p->SetPoint(x, Mirror(value));
    return TRUE;
}

// Begins a walk along the line that GetNextLinePoint continues until it returns FALSE. On FALSE, x
// and value are left untouched.
BOOL CProfilViewer::GetFirstLinePoint(int& x, int& value)
{
    CDefinedPoint* p = nullptr;
    if (m_nSeparationMode || !m_line.GetFirstPoint(p))
        return FALSE;
    p->GetPoint(x, value);
    value = Mirror(value);
    return TRUE;
}

BOOL CProfilViewer::GetNextLinePoint(int& x, int& value)
{
    CDefinedPoint* p = nullptr;
    if (m_nSeparationMode || !m_line.GetNextPoint(p))
        return FALSE;
    p->GetPoint(x, value);
    value = Mirror(value);
    return TRUE;
}

// ---------------------------------------------------------------- separations

BOOL CProfilViewer::GetSeparationAt(int place, int& start, int& end, uint8_t& hatched) const
{
    CSeparation* s = nullptr;
    // Places count from 1, as in AddSeparationAt. The outputs are not written when the place does
    // not exist.
    if (!m_separations.GetAt(place, s))
        return FALSE;
    s->GetRange(start, end, hatched);
    return TRUE;
}

BOOL CProfilViewer::RemoveSeparationAt(int place, int& start, int& end, uint8_t& hatched)
{
    return m_separations.RemoveAt(place, start, end, hatched);
}

void CProfilViewer::SetSeparationGap(int g)
{
    // Both copies of the gap must change together: AddSeparationAt computes with the member, the
    // list with its own.
    m_nSeparationGapPlusOne = g + 1;
    m_separations.SetGap(g);
}

void CProfilViewer::SetIgnoreMode(bool flag)
{
    m_bIgnoreMode = flag ? 1 : 0;
    // With notify type 1 the mode does not last: the parent gets a release message at once, and
    // the flag is cleared after its handler has returned.
    if (flag && m_nNotifyType == 1) {
        Notify(kSeparationReleased, WPARAM(m_nNotifyType) << 16);
        m_bIgnoreMode = 0;
    }
}

bool CProfilViewer::AddSeparationAt(int clientX)
{
    const int start = ProfileStart(), end = ProfileEnd();
    // Turns the window x into a profile position: a click at 130, scrolled by 20, with a 30 pixel
    // axis and a profile starting at 0, is position 120.
    const int position = clientX + GetScrollPosition().x - (m_nAxisWidth - start);
    // The place: before the first separation that starts right of the click.
    const int count = m_separations.GetCount();
    // Stays at one past the last when no separation starts right of the click, which appends the
    // new one.
    int place = count + 1;
    for (int i = 1; i <= count; ++i) {
        CSeparation* s = nullptr;
        if (m_separations.GetAt(i, s) && s->start > position) {
            place = i;
            break;
        }
    }
    m_nPlaceIndex = place;
    // The free room runs from the end of the left neighbour to the start of the right one, with
    // the profile's own ends where a neighbour is lacking.
    int low = start, high = end;
    CSeparation* s = nullptr;
    if (place > 1 && m_separations.GetAt(place - 1, s))
        low = s->end;
    if (place <= count && m_separations.GetAt(place, s))
        high = s->start;
    // One position more than the gap is kept on each side: with a gap of 2, neighbours ending at
    // 40 and starting at 100 leave 43 to 97.
    const int a = low + m_nSeparationGapPlusOne, b = high - m_nSeparationGapPlusOne;
    // The list may refuse the range; the user is then told there is no room, and no message goes
    // to the parent, as the caller notifies only on true.
    if (!m_separations.AddSeparation(a, b, place, false)) {
        CGelmoraApp* app = GetGelmoraApp();
        oz::CMessageBoxRequest box;
        box.text = app ? app->LoadText(kNoRoomText) : QString();
        box.caption = app ? app->GetProductName() : QString();
        box.type = MB_OK | MB_ICONEXCLAMATION;
        box.textId = kNoRoomText;
        oz::MessageBoxService().Show(box);
        return false;
    }
    m_separations.SetGap(m_nSeparationGapPlusOne - 1);
    UpdateMapping();
    if (GetSafeHwnd())
        Invalidate(FALSE);
    return true;
}

// ---------------------------------------------------------------- drawing

void CProfilViewer::DrawFrame(CDC* dc, int ox, int oy, int w, int h)
{
    CPen* oldPen = dc->SelectObject(&m_framePen);
    CBrush* oldBrush = dc->SelectObject(&m_backgroundBrush);
    dc->Rectangle(ox + m_nAxisWidth, oy + kMargin, ox + w - kMargin, oy + h - kMargin);
    // The axis pen goes over the left and bottom edges of the rectangle just drawn, so these two
    // lines must follow it.
    dc->SelectObject(&m_axisPen);
    dc->MoveTo(ox + m_nAxisWidth, oy + kMargin);
    dc->LineTo(ox + m_nAxisWidth, oy + h - kMargin);
    dc->LineTo(ox + w - kMargin - 1, oy + h - kMargin);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void CProfilViewer::DrawCurves(CDC* dc, int ox, int oy, int h)
{
    const std::vector<Curve> curves = Curves();
    if (curves.empty())
        return;
    const int left = ox + m_nAxisWidth, base = oy + h - kMargin;
    // Only the modes with one curve per line get the gradient; a mean curve stands on the plain
    // background of the frame.
    if (m_nMode == kRows || m_nMode == kColumns) {
        CDibOpen gradient(nullptr, false);
        const QRect plot(left + 1, oy + kMargin + 1, ProfileLength(), m_nScale - 1);
        gradient.FillGradient(dc, plot, Colour(DEF_GRADIENT_PROFIL_START, RGB(20, 89, 152)),
                              Colour(DEF_GRADIENT_PROFIL_END, RGB(7, 32, 55)), true);
    }
    CPen pen(PS_SOLID, 1, Colour(DEF_COUL_PROFIL_LINES, RGB(0, 252, 30)));
    CPen* old = dc->SelectObject(&pen);
    const double span = std::max(1, m_nValueMax - m_nValueMin);
    // Values are clamped first so that no curve leaves the plot. With a range of 0 to 200 and
    // scale 256, value 50 lies 50 * 256 / 200 = 64 pixels above the base.
    auto yOf = [&](int v) {
        v = std::clamp(v, m_nValueMin, m_nValueMax);
        return base - int(double(v - m_nValueMin) * double(m_nScale) / span);
    };
    for (const Curve& c : curves) {
        bool down = false;
        for (size_t i = 0; i < c.values.size(); ++i) {
            // A position outside the region lifts the pen, so the curve breaks there instead of
            // bridging the gap with a straight line.
            if (!c.inside[i]) {
                down = false;
                continue;
            }
            const int x = left + int(i), y = yOf(c.values[i]);
            if (down) {
                dc->LineTo(x, y);
            } else {
                dc->MoveTo(x, y);
                dc->LineTo(x + 1, y);   // a lone point shows too
                dc->MoveTo(x, y);
                down = true;
            }
        }
    }
    dc->SelectObject(old);
}

void CProfilViewer::DrawAxis(CDC* dc, int ox, int oy, int h)
{
    CPen* oldPen = dc->SelectObject(&m_axisPen);
    CFont* oldFont = dc->SelectObject(&m_labelFont);
    const COLORREF oldText = dc->SetTextColor(Colour(DEF_COL_TITLE, RGB(255, 255, 255)));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc->SetTextAlign(TA_RIGHT | TA_TOP);
    const int bottom = oy + h - kMargin - 1, axis = ox + m_nAxisWidth;
    // Five equal integer steps: a range of 0 to 255 gives 51 and the labels 0, 51 up to 255. A
    // range under 5 gives step 0.
    const int step = (m_nValueMax - m_nValueMin) / 5;
    const int textHeight = int(dc->GetTextExtent(QStringLiteral("0")).cy);
    if (m_nLightBackground)
        SwitchToDarkBackground(step);
    const bool lightLabels = m_nLightBackground && m_nRangeMode == 0;
    for (int i = 0; i <= 5; ++i) {
        const int y = bottom - i * (m_nScale / 5);
        dc->MoveTo(axis - 5, y);
        dc->LineTo(axis, y);
        const QString label = lightLabels ? QString::number(m_nValueMin + GetFullScale() - (5 - i) * step)
                                          : QStringLiteral(" %1").arg(m_nValueMin + i * step);
        dc->TextOut(axis - 5, y - textHeight / 2, label);
    }
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

void CProfilViewer::SwitchToDarkBackground(int step)
{
    // A profile of a light background whose least value lies above five
    // steps shows white bands on a dark background: the document says so.
    CDib* image = m_pDocument ? m_pDocument->GetImage() : nullptr;
    CBaseDib* buffer = image ? image->GetImage() : nullptr;
    // With values from 100 to 150 the step is 10 and 100 > 50, so the polarity is switched. A
    // document with an inverted palette is left alone.
    if (!buffer || m_pDocument->m_bInvertedPalette || m_nValueMin <= 5 * step)
        return;
    uint8_t mode = 0;
    float level = 0.1f;
    buffer->GetPolarity(mode, level);
    // Reached from every drawing of a light background, so the document is touched only while its
    // mode is not yet 1; the level is handed back as it was read.
    if (mode != 1)
        m_pDocument->SetPolarity(1, level);
}

void CProfilViewer::DrawPlot(CDC* dc, int ox, int oy)
{
    const int w = m_plotExtent.right, h = m_plotExtent.bottom;
    // The frame fills its inside with the background brush, so it must come first or it would
    // cover the curves.
    DrawFrame(dc, ox, oy, w, h);
    DrawCurves(dc, ox, oy, h);
    DrawAxis(dc, ox, oy, h);
}

// sx and sy are subtracted from canvas coordinates: the window passes its scroll position, and
// RenderToImage passes -6 to shift the editor along with a plot drawn at 6, 6.
void CProfilViewer::DrawEditor(CDC* dc, int sx, int sy, int clientBottom)
{
    const int w = m_plotExtent.right, h = m_plotExtent.bottom;
    const int plotLeft = m_nAxisWidth - sx, plotTop = kMargin - sy, plotRight = w - kMargin - sx;
    if (m_nSeparationMode) {
        m_separations.Draw(dc, sx, sy, plotLeft, plotTop, plotRight, clientBottom, 4);
        m_separations.DrawBoundaries(dc, sx - m_nAxisWidth + ProfileStart(), sy, plotLeft, plotTop, plotRight,
                                     h - sy, kMargin - 2);
    } else if (m_bShowLine) {
        m_line.Draw(dc, sx, sy, plotLeft, plotTop, plotRight, h - kMargin - sy + 1);
    }
}

void CProfilViewer::OnPaint()
{
    CPaintDC dc(this);
    // The canvas is drawn anew at each paint, so invalidating the window is enough to show changed
    // data. The editor goes on top, straight to the window, and leaves no trace in the canvas.
    RedrawCanvas();
    PaintBackgroundAndView(&dc);
    const POINT s = GetScrollPosition();
    const SIZE available = AvailableSize();
    // Separations may reach into the band below the plot, but not past the visible area.
    DrawEditor(&dc, s.x, s.y, std::min<int>(available.cy, m_plotExtent.bottom + SeparationBand() - s.y));
}

SIZE CProfilViewer::PictureSize() const
{
    // The canvas and 20 more lines, with 6 pixels before and 3 after.
    return {m_plotExtent.right + 9, m_plotExtent.bottom + 20 + 9};
}

bool CProfilViewer::RenderToImage(CBaseDib& image)
{
    if (m_plotExtent.right <= 0 || m_plotExtent.bottom <= 0)
        return false;
    const SIZE size = PictureSize();
    const int width = size.cx, height = size.cy;
    // Declared before the DC so that it is destroyed after it; a bitmap cannot be deleted while a
    // DC still holds it.
    CBitmap bitmap;
    std::unique_ptr<CDC> dc(CBaseDib::CreateCompatibleMemDC(nullptr, width, height, bitmap));
    if (!dc)
        return false;
    dc->FillSolidRect(0, 0, width, height, Colour(DEF_BK_COLOR_STATICIMG, RGB(18, 18, 18)));
    DrawPlot(dc.get(), 6, 6);
    DrawEditor(dc.get(), -6, -6, height - 3);
    return image.CreateFromDC(dc.get()) != nullptr;
}

CRect CProfilViewer::GetPrintRect(CDC* dc, int width, int height) const
{
    const SIZE picture = PictureSize();
    const int w = picture.cx, h = picture.cy;
    // On an upright page the picture fills the width and the height follows its proportions.
    // Otherwise it fills the height, and the width allows for unequal resolutions: 400 by 200 at
    // height 1000 with 600 by 300 dpi gives 400 * 1000 * 600 / (200 * 300) = 4000.
    if (width < height)
        return CRect(0, 0, width, int(double(width) / w * h));
    const double dpiX = dc ? dc->GetDeviceCaps(LOGPIXELSX) : 96, dpiY = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    return CRect(0, 0, int(double(w) * height * dpiX / (double(h) * dpiY)), height);
}

void CProfilViewer::RenderToPrinter(CDC* printerDc, SIZE size)
{
    if (!printerDc)
        return;
    CBaseDib picture;
    if (!RenderToImage(picture))
        return;
    const int pageWidth = printerDc->GetDeviceCaps(HORZRES), pageHeight = printerDc->GetDeviceCaps(VERTRES);
    CRect r = GetPrintRect(printerDc, pageWidth, pageHeight);
    const int extent = ProfileLength();
    const bool alongX = m_nMode == kRows || m_nMode == kColumnMeans;
    // The given size along the profile is compared with the profile's length: 600 for 300
    // positions gives 2, and the picture prints at half the page-filling size. A length or ratio
    // of 0 leaves that size unchanged.
    const double ratio = extent > 0 ? double(alongX ? size.cx : size.cy) / extent : 1.0;
    const int w = ratio > 0 ? int(r.Width() / ratio) : r.Width(), h = ratio > 0 ? int(r.Height() / ratio) : r.Height();
    const int x = (pageWidth - w) / 2, y = r.top + 100;
    picture.PaintStretched(printerDc, x, y, x + w, y + h, false);
}

// ---------------------------------------------------------------- mouse

void CProfilViewer::Notify(int code, WPARAM wParam)
{
    // SendMessage returns only after the parent's handler has run, so members the handler reads
    // must be set before. The code travels in the high word of lParam; without a window nothing is
    // sent.
    if (CWnd* parent = GetSafeHwnd() ? GetParent() : nullptr)
        parent->SendMessage(kNoticeMessage, wParam, LPARAM(uint32_t(code) << 16 | 6u));
}

bool CProfilViewer::InPlot(CPoint point) const
{
    // Tests window coordinates against the visible area, so the scroll position plays no part.
    const SIZE a = AvailableSize();
    return point.x >= 0 && point.y >= 0 && point.x < a.cx && point.y < a.cy;
}

void CProfilViewer::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!InPlot(point))
        return;
    const POINT s = GetScrollPosition();
    if (m_nSeparationMode) {
        const WPARAM tag = WPARAM(m_nNotifyType) << 16;
        // In action 2 a press only picks: the place is stored first, because the parent is told at
        // once. Otherwise the list gets the press, and only one it does not take can add a
        // separation, in action 1.
        if (m_nSeparationAction == 2) {
            int place = 0;
            if (m_separations.FindAt(point.x, point.y, place)) {
                m_nPlaceIndex = place;
                Notify(kSeparationPicked, tag);
            }
        } else if (m_separations.OnLButtonDown(nFlags, point.x, point.y, s.x, s.y, this, m_bIgnoreMode != 0)) {
            // In ignore mode the press counts as finished right away. Otherwise horizontal
            // scrolling is off during the drag, until the button is released.
            if (m_bIgnoreMode)
                Notify(kSeparationReleased, tag);
            else
                EnableHScroll(false);
        } else if (m_nSeparationAction == 1 && AddSeparationAt(point.x)) {
            Notify(kSeparationAdded, tag);
        }
        return;
    }
    const BOOL added = m_line.OnLButtonDown(nFlags, point.x, point.y, s.x, s.y, this);
    // Taking hold of the line or of a point is reported like adding one, so the parent hears of
    // the press before anything has moved.
    bool grabbed = m_line.armed != 0;
    for (const auto& p : m_line.points)
        grabbed = grabbed || p->dragging;
    if (added || grabbed)
        Notify(kLineChanged, 0);
}

void CProfilViewer::OnLButtonUp(UINT, CPoint)
{
    if (m_nSeparationMode) {
        // Scrolling comes back at every release, whether or not the list had a drag to end;
        // otherwise the bar could stay disabled.
        EnableHScroll(true);
        if (m_separations.OnLButtonUp(this))
            Notify(kSeparationReleased, WPARAM(m_nNotifyType) << 16);
        return;
    }
    if (m_line.OnLButtonUp(this))
        Notify(kLineChanged, 0);
}

void CProfilViewer::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (!m_nSeparationMode && m_line.OnRButtonDown(nFlags, point.x, point.y, this))
        Notify(kLineChanged, 0);
}

void CProfilViewer::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_nSeparationMode)
        m_separations.OnMouseMove(nFlags, point.x, point.y, this, m_bIgnoreMode != 0);
    else
        m_line.OnMouseMove(nFlags, point.x, point.y, this);
    // The callback runs only in line mode with the left button held and a point being dragged. It
    // gets the value of the first point, whichever point is moving.
    if (m_nSeparationMode || !onLevelDragged || !(nFlags & MK_LBUTTON))
        return;
    bool dragging = false;
    for (const auto& p : m_line.points)
        dragging = dragging || p->dragging;
    int x = 0, level = 0;
    if (dragging && GetFirstLinePoint(x, level))
        onLevelDragged(level);
}

} // namespace lanix
