/*
 * Keeps the intensity limits and full scale handed to SetValues, turns them into percentages, and
 * shows them as texts and as a painted row of gauge cells. CreateBar makes the window and wraps
 * its labels; after that, SetValues writes the texts and repaints at once. GaugeCells picks the
 * cells' kinds from the two percentages alone, and DrawGauge paints them from the pictures loaded
 * in the constructor, or in plain colours. Values set before CreateBar reach the gauge but not the
 * texts, so SetValues has to be called after it.
 */
#include "acquisition/processing/DlgImageInfo.h"

#include "acquisition/ui/TextFit.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CDlgImageInfo, CBDialog)

namespace {

// The order is the index into m_labels: 0 title, 1 minimum, 2 maximum, 3 gauge title, 4 depth.
// CreateBar and FitTitles pick labels by these numbers, so reordering the ids would style the
// wrong ones.
constexpr UINT kLabelIds[5] = {CDlgImageInfo::IDC_TITLE, CDlgImageInfo::IDC_MINIMUM, CDlgImageInfo::IDC_MAXIMUM,
                               CDlgImageInfo::IDC_GAUGE_TITLE, CDlgImageInfo::IDC_DEPTH};

// Fills the "%d" fields of a table text in order; other text stays as it is.
QString FillNumbers(const QString& format, std::initializer_list<int> values)
{
    QString out;
    auto next = values.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A "%d" beyond the last value is copied as it stands, so next is not read past the end.
        // "%d-%d" with 0 and 4095 gives "0-4095".
        if (format[i] == QLatin1Char('%') && i + 1 < format.size() && format[i + 1] == QLatin1Char('d') &&
            next != values.end()) {
            out += QString::number(*next++);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The segments' widths and colours.
int CellWidth(CDlgImageInfo::Cell cell)
{
    switch (cell) {
    case CDlgImageInfo::Cell::FirstLit: return 7;
    case CDlgImageInfo::Cell::Saturated: return 9;
    default: return 5;
    }
}

// The segments' pictures.
unsigned CellBitmap(CDlgImageInfo::Cell cell)
{
    switch (cell) {
    case CDlgImageInfo::Cell::Lit: return 373;
    case CDlgImageInfo::Cell::FirstLit: return 377;
    case CDlgImageInfo::Cell::HalfStep: return 375;
    case CDlgImageInfo::Cell::Saturated: return 374;
    default: return 372;
    }
}

COLORREF CellColour(CDlgImageInfo::Cell cell)
{
    switch (cell) {
    case CDlgImageInfo::Cell::Lit:
    case CDlgImageInfo::Cell::FirstLit: return RGB(96, 200, 96);
    case CDlgImageInfo::Cell::HalfStep: return RGB(48, 120, 48);
    case CDlgImageInfo::Cell::Saturated: return RGB(220, 30, 30);
    default: return RGB(60, 64, 70);
    }
}

} // namespace

CDlgImageInfo::CDlgImageInfo(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    for (Cell cell : {Cell::Unlit, Cell::Lit, Cell::FirstLit, Cell::HalfStep, Cell::Saturated})
        m_segments[size_t(cell)] = oz::res::LoadBitmapResource(CellBitmap(cell));
}

CDlgImageInfo::~CDlgImageInfo()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDlgImageInfo::CreateBar(CWnd* pForm)
{
    m_pParentWnd = pForm;
    if (!CDialog::Create(IDD, pForm))
        return FALSE;
    const COLORREF info = oz::toolkit::SkinColour(379);
    for (size_t i = 0; i < m_labels.size(); ++i) {
        auto label = std::make_unique<CTransparentStatic>();
        // A control that cannot be subclassed leaves its slot empty, hence the null tests here and
        // in FitTitles.
        if (SubclassDlgItem(kLabelIds[i], label.get()))
            m_labels[i] = std::move(label);
    }
    for (size_t i : {0u, 1u, 2u, 3u})
        if (m_labels[i])
            m_labels[i]->SetTextColor(info);
    for (size_t i : {0u, 3u})
        if (m_labels[i])
            m_labels[i]->SetFont(12, true);
    if (m_labels[3]) {
        m_labels[3]->m_bLineBreak = true;
        m_labels[3]->SetWindowText(oz::toolkit::LoadText(337));
    }
    // Fitting measures the label's current text in its current font, so it has to follow the bold
    // font and text 337 set above.
    FitTitles();
    if (m_labels[4]) {
        m_labels[4]->SetTextColor(oz::toolkit::SkinColour(159));
        m_labels[4]->SetFont(14, true);
    }
    return TRUE;
}

void CDlgImageInfo::FitTitles()
{
    // Each title keeps kTitleGap pixels from what stands right of it: the
    // gauge title from the gauge, the title from the gauge title.
    auto place = [this](size_t index) {
        CRect rc;
        m_labels[index]->GetWindowRect(&rc);
        ScreenToClient(&rc);
        return rc;
    };
    auto fit = [this](size_t index, int left, int right) {
        CTransparentStatic& label = *m_labels[index];
        CFont* font = label.GetFont();
        if (!font || right <= left)
            return;
        const LOGFONT lf = oz::toolkit::FitFontToWidth(label, font->GetLogFont(), label.GetWindowText(),
                                                       right - left, 8);
        // A negative lfHeight gives a character height, so its absolute value is passed as the
        // size. The font is replaced only when fitting changed it.
        if (lf.lfHeight != font->GetLogFont().lfHeight)
            label.SetFont(std::abs(lf.lfHeight), lf.lfWeight >= FW_BOLD);
    };
    if (m_labels[3]) {
        const CRect gaugeTitle = place(3);
        fit(3, gaugeTitle.left, std::min<int>(gaugeTitle.right, kGaugeX) - kTitleGap);
        if (m_labels[0]) {
            const CRect title = place(0);
            fit(0, title.left, std::min<int>(title.right, gaugeTitle.left) - kTitleGap);
        }
    }
}

BOOL CDlgImageInfo::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBackgroundColors(RGB(36, 50, 70), RGB(16, 24, 36), false);
    if (SetBackgroundBitmap(371) == 0) {
        m_keyColour = oz::toolkit::SkinColour(147);
        SetBackgroundMode(50);
    }
    return TRUE;
}

BOOL CDlgImageInfo::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == IDC_TITLE || id == IDC_MINIMUM)
        return TRUE;   // the labels answer nothing
    return CBDialog::OnCommand(wParam, lParam);
}

int CDlgImageInfo::BitDepth(int fullScale)
{
    switch (fullScale) {
    case 255: return 8;
    case 4095: return 12;
    case 16383: return 14;
    case 65535: return 16;
    default: return 0;
    }
}

void CDlgImageInfo::SetValues(int imageMinimum, int imageMaximum, int fullScale)
{
    // The percentages are truncated: 40000 of 65535 gives 61, and 65534 gives 99, not 100. The
    // 64-bit product keeps large intensities from overflowing when multiplied by 100.
    m_imageMinimum = imageMinimum;
    m_imageMaximum = imageMaximum;
    m_fullScale = fullScale;
    // A full scale of 0 would divide by zero: the gauge then shows nothing.
    m_maxPercent = fullScale > 0 ? int(int64_t(imageMaximum) * 100 / fullScale) : 0;
    m_minPercent = fullScale > 0 ? int(int64_t(imageMinimum) * 100 / fullScale) : 0;
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(IDC_MINIMUM, imageMinimum < 0 ? QString() : QString::number(imageMinimum));
    SetDlgItemText(IDC_MAXIMUM, imageMaximum < 0 ? QString() : QString::number(imageMaximum));
    const int depth = BitDepth(fullScale);
    SetDlgItemText(IDC_DEPTH, depth ? FillNumbers(oz::toolkit::LoadText(588), {depth, 0, fullScale}) : QString());
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

std::array<CDlgImageInfo::Cell, 20> CDlgImageInfo::GaugeCells(int minimumPercent, int maximumPercent)
{
    // Example with 20 and 57: cells 0 to 3 stay unlit (20 / 5 = 4), cells 4 to 10 are lit (57 / 5
    // = 11), the last digit 7 puts a half step in cell 11, and the rest is unlit.
    std::array<Cell, 20> cells;
    cells.fill(Cell::Unlit);
    if (maximumPercent == 0)
        return cells;
    int n = 0;
    if (minimumPercent < 3) {
        cells[size_t(n++)] = Cell::FirstLit;
    } else {
        cells[size_t(n++)] = Cell::Unlit;
        while (n < 19 && n < minimumPercent / 5)
            cells[size_t(n++)] = Cell::Unlit;
    }
    while (n < 19 && n < maximumPercent / 5)
        cells[size_t(n++)] = Cell::Lit;
    const int lastDigit = maximumPercent % 10;
    // The test n >= 2 keeps a half step from standing directly after cell 0, so a maximum of 7
    // percent shows none.
    if (lastDigit >= 5 && n < 19 && n >= 2)
        cells[size_t(n++)] = Cell::HalfStep;
    Cell last = cells[size_t(n - 1)];
    while (n < 19) {
        cells[size_t(n++)] = Cell::Unlit;
        last = Cell::Unlit;
    }
    // Except at exactly 100 percent, cell 19 repeats cell 18. With a minimum of 0, both are lit at
    // 95 to 99 percent and both are unlit at 94.
    cells[19] = maximumPercent == 100 ? Cell::Saturated : last;
    return cells;
}

void CDlgImageInfo::DrawGauge(CDC& dc) const
{
    const std::array<Cell, 20> cells = GaugeCells(m_minPercent, m_maxPercent);
    // Only the first cell's width moves the others: after FirstLit (7 pixels) cell 1 starts at 166
    // and cell 19 at 256, otherwise both start 2 pixels further left. The 90 is 18 middle cells of
    // 5 pixels; the wider saturated cell comes last and pushes nothing.
    const int w0 = CellWidth(cells[0]);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    for (int i = 0; i < 20; ++i) {
        const Cell cell = cells[size_t(i)];
        const int x = i == 0 ? kGaugeX : i == 19 ? kGaugeX + w0 + 90 : kGaugeX + w0 + 5 * (i - 1);
        // The segment's picture; without it, its colour with a one-pixel gap to the right.
        const QImage& picture = m_segments[size_t(cell)];
        if (picture.isNull()) {
            dc.FillSolidRect(x, kGaugeY, CellWidth(cell) - 1, kCellHeight, CellColour(cell));
            continue;
        }
        // The old bitmap is selected back before this one is destroyed at the end of the pass, as
        // GDI wants a bitmap out of the device context when it is deleted.
        CBitmap bitmap(picture);
        CBitmap* old = memory.SelectObject(&bitmap);
        dc.BitBlt(x, kGaugeY, picture.width(), picture.height(), &memory, 0, 0, SRCCOPY);
        memory.SelectObject(old);
    }
}

void CDlgImageInfo::OnPaint()
{
    CPaintDC dc(this);
    DrawGauge(dc);
}
