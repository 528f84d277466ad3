// The exposure-time modification dialog: the parts of a time, the snapping
// of the hundredths, the histogram scan and the compressed graph.
#include "acquisition/workflow/DlgAutoExpoTimeModification.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowDC.h"

#include <QColor>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using Dlg = CDlgAutoExpoTimeModification;

TEST(ExposureTimeArithmetic, PartsSnappingScanAndScale)
{
    int m = 0, s = 0, h = 0;
    Dlg::SplitTime(65432, m, s, h);
    EXPECT_EQ((std::vector<int>{m, s, h}), (std::vector<int>{1, 5, 43}));

    struct Snap
    {
        int value, previous, step, expected;
    };
    for (const Snap& c : {Snap{23, 20, 10, 30}, Snap{17, 20, 10, 10}, Snap{23, 20, 4, 24}, Snap{19, 20, 4, 16},
                          Snap{0, 20, 10, 0}, Snap{97, 96, 4, 96}, Snap{91, 90, 10, 90}})
        EXPECT_EQ(Dlg::SnapHundredths(c.value, c.previous, c.step), c.expected)
            << c.value << " after " << c.previous << " in steps of " << c.step;

    // Largest: the first of two equal counts; smallest: the last new minimum.
    const int histogram[] = {0, 7, 50, 3, 50, 0, 2, 0};
    const Dlg::SHistogramScan scan = Dlg::ScanHistogram(histogram, 8, 100);
    EXPECT_EQ(scan.first, 1);
    EXPECT_EQ(scan.last, 6);
    EXPECT_EQ(scan.imax, 2);
    EXPECT_EQ(scan.imin, 6);
    // One value for every pixel: no count lies below the pixel count.
    const int flat[] = {0, 4, 0};
    EXPECT_EQ(Dlg::ScanHistogram(flat, 3, 4).imin, -1);
    EXPECT_EQ(Dlg::ScanHistogram(nullptr, 3, 4).imax, -1);

    // b maps to a tenth of a, a to the full height, counts below b to nothing.
    EXPECT_EQ(Dlg::ColumnHeight(1000, 1000, 100, true, 100), 100);
    EXPECT_EQ(Dlg::ColumnHeight(100, 1000, 100, true, 100), 10);
    EXPECT_EQ(Dlg::ColumnHeight(550, 1000, 100, true, 100), 55);
    EXPECT_EQ(Dlg::ColumnHeight(99, 1000, 100, true, 100), 0);
    EXPECT_EQ(Dlg::ColumnHeight(4, 4, 0, false, 100), 100) << "without a smallest count the scale is linear";
    EXPECT_EQ(Dlg::ColumnHeight(0, 0, 0, false, 100), 0);

    EXPECT_EQ(Dlg::LabelStep(256), 100);
    EXPECT_EQ(Dlg::LabelStep(4096), 500);
    EXPECT_EQ(Dlg::LabelStep(65536), 5000);
}

namespace {

class ExposureTimeDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
        histogram.assign(256, 0);
        for (int i = 20; i < 200; ++i)
            histogram[size_t(i)] = 50 + i;
        histogram[128] = 5000;   // the largest count
        histogram[30] = 10;      // the smallest one
    }
    void TearDown() override
    {
        if (dlg.GetSafeHwnd())
            dlg.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }
    void Open(int kind, int32_t ms)
    {
        dlg.m_nAcquisitionKind = kind;
        dlg.SetTimes(histogram.data(), int(histogram.size()), 100, 100, ms);
        ASSERT_TRUE(dlg.Create(Dlg::IDD, nullptr));
    }
    int Field(UINT id) { return int(dlg.GetDlgItemInt(int(id), nullptr, TRUE)); }
    void Type(UINT id, int value) { dlg.SetDlgItemInt(int(id), UINT(value)); }

    std::vector<int> histogram;
    Dlg dlg;
};

} // namespace

TEST_F(ExposureTimeDialog, HundredthsSnapResetAndOk)
{
    Open(1, 65200);
    EXPECT_EQ(Field(Dlg::IDC_MINUTES), 1);
    EXPECT_EQ(Field(Dlg::IDC_SECONDS), 5);
    EXPECT_EQ(Field(Dlg::IDC_HUNDREDTHS), 20);
    Type(Dlg::IDC_HUNDREDTHS, 23);
    EXPECT_EQ(Field(Dlg::IDC_HUNDREDTHS), 30) << "chemiluminescence steps by 10";
    Type(Dlg::IDC_HUNDREDTHS, 27);
    EXPECT_EQ(Field(Dlg::IDC_HUNDREDTHS), 20);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(Dlg::IDC_RESET, BN_CLICKED), 0);
    EXPECT_EQ(Field(Dlg::IDC_HUNDREDTHS), 20);
    Type(Dlg::IDC_MINUTES, 2);
    Type(Dlg::IDC_SECONDS, 3);
    Type(Dlg::IDC_HUNDREDTHS, 41);
    EXPECT_EQ(Field(Dlg::IDC_HUNDREDTHS), 50);
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dlg.GetTime(), 2 * 60000 + 3 * 1000 + 500);
    dlg.DestroyWindow();

    Dlg other;
    other.m_nAcquisitionKind = 0;
    other.SetTimes(histogram.data(), int(histogram.size()), 100, 100, 65200);
    ASSERT_TRUE(other.Create(Dlg::IDD, nullptr));
    other.SetDlgItemInt(Dlg::IDC_HUNDREDTHS, 23);
    EXPECT_EQ(int(other.GetDlgItemInt(Dlg::IDC_HUNDREDTHS, nullptr, TRUE)), 24) << "other kinds step by 4";
    other.DestroyWindow();
}

TEST_F(ExposureTimeDialog, GraphDrawsTheCompressedColumnsInRed)
{
    Open(0, 1000);
    dlg.ShowWindow(SW_SHOW);
    const QImage shot = CWindowDriver::Capture(&dlg);
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/exposure_time_dialog.png"));
    const CRect plot = dlg.GetPlotRect();
    ASSERT_GT(plot.Height(), 20);
    const double dx = double(plot.Width()) / 256.0;
    const auto red = [&](int index, int up) {
        return QColor(shot.pixel(plot.left + int(index * dx), plot.bottom - up)).red() > 200 &&
               QColor(shot.pixel(plot.left + int(index * dx), plot.bottom - up)).green() < 60;
    };
    EXPECT_TRUE(red(128, plot.Height() - 1)) << "the largest count reaches the top";
    EXPECT_TRUE(red(30, 2)) << "the smallest count still shows";
    EXPECT_FALSE(red(30, plot.Height() / 10 + 2)) << "the smallest count stays at a tenth";
    EXPECT_FALSE(red(10, 2)) << "an empty entry shows nothing";
}

// A 16-bit histogram has a tick every 5000 levels: the labels that would run
// into each other are left out, so each label under the axis stands apart.
TEST_F(ExposureTimeDialog, AxisLabelsOfASixteenBitHistogramDoNotRunTogether)
{
    histogram.assign(65536, 0);
    for (int i = 1000; i < 60000; ++i)
        histogram[size_t(i)] = 10 + i % 100;
    dlg.m_nAcquisitionKind = 0;
    dlg.SetTimes(histogram.data(), int(histogram.size()), 1000, 1000, 3000);
    ASSERT_TRUE(dlg.Create(Dlg::IDD, nullptr));
    dlg.ShowWindow(SW_SHOW);
    const QImage shot = CWindowDriver::Capture(&dlg);
    const CRect frame = dlg.GetGraphFrame();
    CClientDC dc(&dlg);
    CFont* font = dlg.GetDlgItem(Dlg::IDC_MINUTES)->GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const int widest = dc.GetTextExtent(QStringLiteral("65000")).cx;
    const int height = dc.GetTextExtent(QStringLiteral("0")).cy;
    if (old)
        dc.SelectObject(old);
    // Runs of columns with red in the label band (under the 3-pixel ticks);
    // the blank columns between two digits of one label stay inside its run.
    std::vector<int> runs;
    int run = 0, blank = 0;
    for (int x = std::max(frame.left - widest, 0); x < std::min(shot.width(), frame.right + widest); ++x) {
        bool red = false;
        for (int y = frame.bottom + 5; y < std::min(shot.height(), frame.bottom + 3 + height); ++y) {
            const QColor c(shot.pixel(x, y));
            red = red || (c.red() > 200 && c.green() < 80 && c.blue() < 80);
        }
        if (red) {
            run += blank + 1;
            blank = 0;
        } else if (run > 0 && ++blank >= 3) {
            runs.push_back(run);
            run = blank = 0;
        }
    }
    ASSERT_GE(runs.size(), 2u) << "labels are drawn";

    for (int width : runs)
        EXPECT_LE(width, widest + 1) << "two labels run into each other";
}
