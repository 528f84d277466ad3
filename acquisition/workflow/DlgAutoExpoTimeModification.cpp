#include "acquisition/workflow/DlgAutoExpoTimeModification.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <limits>

IMPLEMENT_DYNAMIC(CDlgAutoExpoTimeModification, CDialog)

CDlgAutoExpoTimeModification::CDlgAutoExpoTimeModification(CWnd* pParent) : CDialog(IDD, pParent) {}

void CDlgAutoExpoTimeModification::SetTimes(const int* histogram, int entries, int width, int height, int32_t timeMs)
{
    m_pHistogram = histogram;
    m_nEntries = histogram ? std::max(entries, 0) : 0;
    m_nWidth = width;
    m_nHeight = height;
    m_nTimeMs = timeMs;
    m_nProposedMs = timeMs;
    m_nHundredths = -1;
}

void CDlgAutoExpoTimeModification::SplitTime(int32_t ms, int& minutes, int& seconds, int& hundredths)
{
    minutes = ms / 60000;
    seconds = (ms - minutes * 60000) / 1000;
    hundredths = (ms - minutes * 60000 - seconds * 1000) / 10;
}

int CDlgAutoExpoTimeModification::SnapHundredths(int value, int previous, int step)
{
    // Never past the field's last step (96 or 90): a hundredth beyond 99 is
    // no hundredth, and the spin could not step down from it.
    const int last = step * (99 / step);
    return std::min(last, value > previous ? step * ((value + step) / step) : step * (value / step));
}

CDlgAutoExpoTimeModification::SHistogramScan CDlgAutoExpoTimeModification::ScanHistogram(const int* histogram,
                                                                                         int entries,
                                                                                         int64_t pixelCount)
{
    SHistogramScan scan;
    if (!histogram)
        return scan;
    int64_t smallest = pixelCount;
    for (int i = 0; i < entries; ++i) {
        const int h = histogram[i];
        if (h != 0) {
            if (scan.first < 0)
                scan.first = i;
            scan.last = i;
        }
        if (scan.imax < 0 || h > histogram[scan.imax])
            scan.imax = i;
        if (h != 0 && h < smallest) {
            smallest = h;
            scan.imin = i;
        }
    }
    return scan;
}

int CDlgAutoExpoTimeModification::ColumnHeight(int count, int largest, int smallest, bool haveSmallest,
                                               int plotHeight)
{
    if (largest <= 0)
        return 0;
    const double k = double(plotHeight) / double(largest);
    // Without a smallest count below the largest, the scale stays linear.
    double c = 1.0, d = 0.0;
    if (haveSmallest && smallest < largest) {
        c = 0.9 * double(largest) / double(largest - smallest);
        d = 0.1 * double(largest) - double(smallest) * c;
    }
    const double v = haveSmallest && count < smallest ? 0.0 : double(count) * c + d;
    return int(v * k);
}

int CDlgAutoExpoTimeModification::LabelStep(int entries)
{
    return entries == 256 ? 100 : entries == 4096 ? 500 : 5000;
}

void CDlgAutoExpoTimeModification::ShowTime(int32_t ms)
{
    int parts[3] = {0, 0, 0};
    SplitTime(ms, parts[0], parts[1], parts[2]);
    const UINT spins[3] = {IDC_MINUTES_SPIN, IDC_SECONDS_SPIN, IDC_HUNDREDTHS_SPIN};
    const UINT edits[3] = {IDC_MINUTES, IDC_SECONDS, IDC_HUNDREDTHS};
    // The program's own writes are no typing: the value is remembered after them.
    m_nHundredths = -1;
    for (size_t i = 0; i < 3; ++i) {
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(spins[i]))))
            spin->SetPos32(parts[i]);
        SetDlgItemInt(int(edits[i]), UINT(parts[i]));
    }
    m_nHundredths = parts[2];
}

BOOL CDlgAutoExpoTimeModification::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* graph = GetDlgItem(IDC_GRAPH)) {
        graph->GetWindowRect(&m_frame);
        ScreenToClient(&m_frame);
        m_frame.DeflateRect(1, 1);
        graph->ShowWindow(SW_HIDE);   // the graph is painted in its place
    }
    m_plot = m_frame;
    m_plot.DeflateRect(4, 4);
    m_scan = ScanHistogram(m_pHistogram, m_nEntries, int64_t(m_nWidth) * int64_t(m_nHeight));
    const struct {
        UINT spin, edit;
        int upper;
    } spins[] = {{IDC_MINUTES_SPIN, IDC_MINUTES, 120}, {IDC_SECONDS_SPIN, IDC_SECONDS, 59},
                 {IDC_HUNDREDTHS_SPIN, IDC_HUNDREDTHS, 99}};   // hundredths: 0 to 99, not the tenths' 9
    m_nHundredths = -1;
    for (const auto& s : spins)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(s.spin)))) {
            spin->SetRange32(0, s.upper);
            spin->SetBuddy(GetDlgItem(int(s.edit)));
        }
    ShowTime(m_nTimeMs);
    return TRUE;
}

void CDlgAutoExpoTimeModification::OnHundredthsChanged()
{
    if (m_nHundredths < 0)
        return;
    BOOL ok = FALSE;
    const int value = int(GetDlgItemInt(IDC_HUNDREDTHS, &ok, TRUE));
    if (!ok || value == m_nHundredths)
        return;
    const int step = m_nAcquisitionKind == 1 ? 10 : 4;
    const int snapped = SnapHundredths(value, m_nHundredths, step);
    m_nHundredths = snapped;
    SetDlgItemInt(IDC_HUNDREDTHS, UINT(snapped));
}

BOOL CDlgAutoExpoTimeModification::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == IDC_RESET && HIWORD(wParam) == BN_CLICKED) {
        m_nTimeMs = m_nProposedMs;
        ShowTime(m_nTimeMs);
        return TRUE;
    }
    if (id == IDC_HUNDREDTHS && HIWORD(wParam) == EN_CHANGE) {
        OnHundredthsChanged();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgAutoExpoTimeModification::OnOK()
{
    BOOL ok = FALSE;
    const int64_t minutes = int(GetDlgItemInt(IDC_MINUTES, &ok, TRUE));
    const int64_t seconds = int(GetDlgItemInt(IDC_SECONDS, &ok, TRUE));
    const int64_t hundredths = int(GetDlgItemInt(IDC_HUNDREDTHS, &ok, TRUE));
    const int64_t ms = minutes * 60000 + seconds * 1000 + hundredths * 10;
    m_nTimeMs = int32_t(std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    CDialog::OnOK();
}

void CDlgAutoExpoTimeModification::OnPaint()
{
    CPaintDC dc(this);
    if (m_frame.IsRectEmpty())
        return;
    dc.Rectangle(&m_frame);
    if (!m_pHistogram || m_nEntries <= 0 || m_scan.imax < 0)
        return;
    const double dx = double(m_plot.Width()) / double(m_nEntries);
    const int largest = m_pHistogram[m_scan.imax];
    const bool haveSmallest = m_scan.imin >= 0;
    const int smallest = haveSmallest ? m_pHistogram[m_scan.imin] : 0;
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* oldPen = dc.SelectObject(&red);
    for (int i = 0; i < m_nEntries; ++i) {
        const int height = ColumnHeight(m_pHistogram[i], largest, smallest, haveSmallest, m_plot.Height());
        if (height <= 0)
            continue;
        const int x = m_plot.left + int(double(i) * dx);
        dc.MoveTo(x, m_plot.bottom);
        dc.LineTo(x, m_plot.bottom - height);
    }
    // The axis: a tick and the index every step entries and at 0.
    CWnd* minutes = GetDlgItem(IDC_MINUTES);
    CFont* font = minutes ? minutes->GetFont() : nullptr;
    CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
    dc.SetTextColor(RGB(255, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    const int step = LabelStep(m_nEntries);
    int lastRight = std::numeric_limits<int>::min() / 2;
    for (int i = 0; i < m_nEntries; i += step) {
        const int x = m_frame.left + int(double(i) * dx);
        dc.MoveTo(x, m_frame.bottom);
        dc.LineTo(x, m_frame.bottom + 3);
        const QString label = QString::number(i);
        const CSize size = dc.GetTextExtent(label);
        const int left = x - size.cx / 2;
        if (!LabelFits(left, lastRight))
            continue;
        dc.TextOut(left, m_frame.bottom + 3, label);
        lastRight = left + size.cx;
    }
    if (oldFont)
        dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
}
