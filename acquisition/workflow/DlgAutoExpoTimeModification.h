#pragma once
// The modal "Exposure time modification" dialog: a proposed exposure time
// edited in minutes, seconds and hundredths against the histogram of the
// measurement area, drawn with a compressed vertical scale so that the
// smallest count still shows as a tenth of the largest. "Reset" brings the
// proposed time back; OK gives the edited time (GetTime).
#include "platform/ui/Dialog.h"

#include <cstdint>

class CDlgAutoExpoTimeModification : public CDialog
{
    DECLARE_DYNAMIC(CDlgAutoExpoTimeModification)

public:
    enum { IDD = 249 };
    enum : UINT {
        IDC_RESET = 1057, IDC_MINUTES = 1061, IDC_SECONDS = 1062, IDC_MINUTES_SPIN = 1063,
        IDC_SECONDS_SPIN = 1064, IDC_HUNDREDTHS_SPIN = 1065, IDC_HUNDREDTHS = 1066, IDC_GRAPH = 1230
    };

    // What a scan of the histogram finds; -1 where nothing was found.
    struct SHistogramScan
    {
        int first = -1, last = -1;   // first and last non-zero index
        int imax = -1;               // largest count (the first one on ties)
        int imin = -1;               // smallest non-zero count below the area's pixel count
    };

    explicit CDlgAutoExpoTimeModification(CWnd* pParent = nullptr);

    // The histogram (not owned, `entries` counts), the area's size in pixels
    // and the proposed time; the proposed time is also the one "Reset" gives.
    void SetTimes(const int* histogram, int entries, int width, int height, int32_t timeMs);
    int32_t GetTime() const { return m_nTimeMs; }

    // The acquisition kind of the current protocol: in chemiluminescence (1)
    // the hundredths move in steps of 10, else in steps of 4.
    int m_nAcquisitionKind = 0;

    // The parts of a time as the dialog shows them.
    static void SplitTime(int32_t ms, int& minutes, int& seconds, int& hundredths);
    // A typed hundredths value snapped to the step: up to the next step when
    // it grew, down to its step otherwise.
    static int SnapHundredths(int value, int previous, int step);
    static SHistogramScan ScanHistogram(const int* histogram, int entries, int64_t pixelCount);
    // The height in pixels of the column of `count` in a plot `plotHeight`
    // high: b (the smallest count) maps to a tenth of a (the largest), a to
    // the full height, counts below b to nothing.
    static int ColumnHeight(int count, int largest, int smallest, bool haveSmallest, int plotHeight);
    // The label step of the horizontal axis for a histogram of n entries.
    static int LabelStep(int entries);
    // Whether the label of a tick fits: it starts clear of the end of the
    // last label drawn (labels that would run into each other are left out;
    // their ticks stay).
    static bool LabelFits(int left, int lastRight) { return left > lastRight + 2; }

    CRect GetGraphFrame() const { return m_frame; }
    CRect GetPlotRect() const { return m_plot; }
    const SHistogramScan& GetScan() const { return m_scan; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

protected:
    void OnPaint() override;
    void ShowTime(int32_t ms);
    void OnHundredthsChanged();

    const int* m_pHistogram = nullptr;
    int m_nEntries = 0;
    int m_nWidth = 0, m_nHeight = 0;
    int32_t m_nTimeMs = 0;
    int32_t m_nProposedMs = 0;
    int m_nHundredths = -1;
    CRect m_frame, m_plot;
    SHistogramScan m_scan;
};
