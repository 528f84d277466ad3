// The lane profile plot: value ranges by mode, zoom steps, the plot's
// geometry on a capture, the background line and the separations edited
// with the mouse, and the notices the parent receives.
#include "analysis/mw/ProfilViewer.h"
#include "analysis/shell/ImageDoc.h"
#include "acquisition/image/BaseDib.h"
#include "analysis/mw/tests/MwTestSupport.h"

#include "acquisition/image/BaseDib.h"
#include "platform/gdi/SystemTables.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QImage>
#include <QRegion>

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

using lanix::CProfilViewer;
using lanix::CSeparation;
using oz::test::CWindowDriver;
using oz::test::WindowRecorder;

namespace {

// A lane of a gel: two bands across the rows on a background that rises
// slowly along x, a little darker towards the last rows.
int GelLane(int x, int y)
{
    const double band1 = 190.0 * std::exp(-double((x - 30) * (x - 30)) / 30.0);
    const double band2 = 110.0 * std::exp(-double((x - 80) * (x - 80)) / 12.0);
    return int(20.0 + x / 10.0 + band1 + band2 - y / 4.0);
}

class ProfileViewerTest : public ::testing::Test
{
protected:
    void Make(int separationMode, int type, const std::function<int(int, int)>& pixels, int w, int h)
    {
        image = mwtest::MakeImage(w, h, 8, pixels);
        ASSERT_TRUE(image);
        reader = std::make_unique<CDibOpen>(image.get(), false);
        ASSERT_TRUE(reader->Open());
        viewer = std::make_unique<CProfilViewer>(separationMode, type);
        ASSERT_TRUE(parent.CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE,
                                    CRect(0, 0, 760, 420), nullptr, 0));
        ASSERT_TRUE(viewer->Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 740, 400), &parent, 1217));
        viewer->CreateScrollBars();
    }
    void Show(int left, int top, int right, int bottom, bool vertical, bool average, int rangeMode)
    {
        viewer->SetData(nullptr, reader.get(), left, top, right, bottom, vertical, average, rangeMode, true, true,
                        nullptr, false);
        viewer->UpdateLayout(0, 0, 740, false, true);
        viewer->UpdateClientSize();
        viewer->UpdateScrollBars(viewer->GetPlotExtent().right, viewer->GetPlotExtent().bottom, true);
        CWindowDriver::Prepare(&parent);
    }
    void TearDown() override
    {
        if (parent.GetSafeHwnd())
            parent.DestroyWindow();
        viewer.reset();
    }
    std::vector<std::pair<WPARAM, LPARAM>> Notices() const { return parent.Parameters(CProfilViewer::kNoticeMessage); }
    static LPARAM Code(int code) { return LPARAM(uint32_t(code) << 16 | 6u); }
    // The client point of a profile position and value.
    CPoint At(int position, int value) const
    {
        const int base = viewer->GetPlotExtent().bottom - 5;
        const double perValue = double(viewer->GetScale()) / (viewer->GetValueMax() - viewer->GetValueMin());
        return CPoint(viewer->GetAxisWidth() + position - viewer->GetDataRect().left,
                      base - int((value - viewer->GetValueMin()) * perValue));
    }

    oz::test::CServiceDoubles doubles;
    std::unique_ptr<CDib> image;
    std::unique_ptr<CDibOpen> reader;
    WindowRecorder parent;
    std::unique_ptr<CProfilViewer> viewer;
};

TEST_F(ProfileViewerTest, ALightProfileFarFromBlackSwitchesTheDocumentToWhiteBands)
{
    Make(0, 2, [](int, int) { return 0; }, 60, 8);
    struct Case
    {
        int background, band;
        uint8_t expected;
    } cases[] = {
        {10, 50, 1},    // a narrow range far above black: the document shows white bands
        {0, 200, 2},    // a range reaching black: the polarity stays
    };
    // The documents and their readers outlive the viewer that shows them.
    std::vector<std::unique_ptr<lanix::CImageDoc>> docs;
    std::vector<std::unique_ptr<CDibOpen>> readers;
    for (const Case& c : cases) {
        lanix::CImageDoc& doc = *docs.emplace_back(std::make_unique<lanix::CImageDoc>());
        doc.m_bAutoDelete = FALSE;
        doc.SetImage(*mwtest::MakeImage(60, 8, 8, [&](int x, int) { return x % 20 < 3 ? c.band : c.background; }));
        CDibOpen& docReader = *readers.emplace_back(std::make_unique<CDibOpen>(doc.GetImage(), false));
        ASSERT_TRUE(docReader.Open());
        CBaseDib* buffer = doc.GetImage()->GetImage();
        buffer->SetPolarity(2, 0.25f);
        viewer->SetData(&doc, &docReader, 0, 0, 60, 8, false, true, 0, true, true, nullptr, true);
        viewer->UpdateLayout(0, 0, 740, false, true);
        uint8_t mode = 0;
        float level = 0.f;
        buffer->GetPolarity(mode, level);
        EXPECT_EQ(mode, c.expected) << c.background;
        EXPECT_FLOAT_EQ(level, 0.25f) << "the image's level is kept";
    }
    parent.DestroyWindow();
    viewer.reset();
}

} // namespace

TEST_F(ProfileViewerTest, ZoomStepsAndScaleLimits)
{
    EXPECT_EQ(CProfilViewer::ZoomStepToScale(1), 128);
    EXPECT_EQ(CProfilViewer::ZoomStepToScale(2), 256);
    EXPECT_EQ(CProfilViewer::ZoomStepToScale(3), 512);
    Make(0, 2, GelLane, 120, 16);
    EXPECT_EQ(viewer->ScaleToZoomStep(), 2) << "256 by default";
    EXPECT_EQ(viewer->MaxZoomStep(), 2) << "an 8-bit image";
    bool changed = true;
    EXPECT_FALSE(viewer->SetScale(127, changed));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(viewer->SetScale(255 + 2, changed)) << "full scale + 2";
    EXPECT_EQ(viewer->GetScale(), 256);
    EXPECT_TRUE(viewer->SetScale(128, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(viewer->ScaleToZoomStep(), 1);
    EXPECT_TRUE(viewer->SetScale(128, changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(viewer->SetScale(200, changed));
    EXPECT_EQ(viewer->ScaleToZoomStep(), 2) << "the smallest step that reaches the scale";
}

TEST_F(ProfileViewerTest, RangeByModeAndRangeMode)
{
    // Rows 0..3 over columns 0..4: value 10 * row + column + 5.
    Make(0, 2, [](int x, int y) { return 10 * y + x + 5; }, 5, 4);
    struct Case
    {
        bool vertical, average;
        int rangeMode, mode, low, high;
    } cases[] = {
        {false, false, 0, 0, 5, 39},   // every pixel
        {true, false, 0, 1, 5, 39},
        {false, true, 0, 2, 20, 24},   // column means 20 .. 24
        {true, true, 0, 3, 7, 37},     // row means 7, 17, 27, 37
        {false, true, 1, 2, 0, 24},
        {true, true, 2, 3, 0, 255},
    };
    for (const Case& c : cases) {
        viewer->SetData(nullptr, reader.get(), 0, 0, 5, 4, c.vertical, c.average, c.rangeMode, true, true, nullptr,
                        false);
        EXPECT_EQ(viewer->GetMode(), c.mode);
        EXPECT_EQ(viewer->GetValueMin(), c.low) << "mode " << c.mode << " range " << c.rangeMode;
        EXPECT_EQ(viewer->GetValueMax(), c.high) << "mode " << c.mode << " range " << c.rangeMode;
    }
    // -1 keeps the range mode; a light background mirrors the values.
    viewer->SetData(nullptr, nullptr, 0, 0, 5, 4, false, false, -1, true, true, nullptr, true);
    EXPECT_EQ(viewer->GetRangeMode(), 2);
    viewer->SetData(nullptr, nullptr, 0, 0, 5, 4, false, false, 0, true, true, nullptr, true);
    EXPECT_EQ(viewer->GetValueMin(), 255 - 39);
    EXPECT_EQ(viewer->GetValueMax(), 255 - 5);
}

TEST_F(ProfileViewerTest, PixelsOutsideTheRegionCountOnlyWithPlainCurves)
{
    Make(0, 2, [](int x, int y) { return x >= 3 ? 200 : 10 * y + x + 5; }, 5, 4);
    const QRegion left(0, 0, 3, 4);   // columns 0..2
    viewer->SetData(nullptr, reader.get(), 0, 0, 5, 4, false, false, 0, true, false, &left, false);
    EXPECT_EQ(viewer->GetValueMin(), 5);
    EXPECT_EQ(viewer->GetValueMax(), 37) << "the 200s lie outside";
    viewer->SetData(nullptr, reader.get(), 0, 0, 5, 4, true, true, 0, true, false, &left, false);
    EXPECT_EQ(viewer->GetValueMax(), 36) << "row means of the region's pixels (35, 36, 37)";
    viewer->SetData(nullptr, reader.get(), 0, 0, 5, 4, false, false, 0, true, true, &left, false);
    EXPECT_EQ(viewer->GetValueMax(), 200) << "plain curves ignore the region";
}

TEST_F(ProfileViewerTest, PlotGeometryOnACapture)
{
    // A flat lane at 100, plotted from 0 to full scale.
    Make(0, 2, [](int, int) { return 100; }, 120, 8);
    Show(10, 0, 110, 8, false, true, 2);
    const int axis = viewer->GetAxisWidth();
    ASSERT_GT(axis, 10);
    const RECT extent = viewer->GetPlotExtent();
    EXPECT_EQ(extent.right, 100 + axis + 5);
    EXPECT_EQ(extent.bottom, 256 + 10);
    const QImage shot = CWindowDriver::Capture(viewer.get());
    ASSERT_FALSE(shot.isNull());
    auto rgb = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
    const int bottom = extent.bottom - 5;
    EXPECT_EQ(rgb(axis, 40), 0xFFFFFFu) << "the value axis";
    EXPECT_EQ(rgb(axis + 50, bottom), 0xFFFFFFu) << "the base line";
    EXPECT_EQ(rgb(extent.right - 6, 40), 0x30498Fu) << "the frame's right side";
    EXPECT_EQ(rgb(axis + 50, 40), 0x010001u) << "the plot's background";
    const int y = bottom - 100 * 256 / 255;
    EXPECT_EQ(rgb(axis + 50, y), 0x00FC1Eu) << "the curve at 100";
    EXPECT_EQ(rgb(axis - 3, bottom - 1), 0xFFFFFFu) << "the tick at the bottom";
    EXPECT_EQ(rgb(axis - 3, bottom - 1 - 5 * (256 / 5)), 0xFFFFFFu) << "the top tick";
}

TEST_F(ProfileViewerTest, DefaultLineAndLevelLine)
{
    Make(0, 2, GelLane, 120, 16);
    viewer->SetData(nullptr, reader.get(), 10, 0, 110, 16, false, true, 0, true, true, nullptr, false);
    const int mid = viewer->GetValueMin() + (viewer->GetValueMax() - viewer->GetValueMin()) / 2;
    int x = 0, v = 0;
    ASSERT_TRUE(viewer->GetFirstLinePoint(x, v));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(v, mid);
    ASSERT_TRUE(viewer->GetNextLinePoint(x, v));
    EXPECT_EQ(x, 110);
    EXPECT_EQ(v, mid);
    EXPECT_FALSE(viewer->GetNextLinePoint(x, v));
    viewer->SetLevelLine(true, 30, 60);
    ASSERT_TRUE(viewer->GetFirstLinePoint(x, v));
    EXPECT_EQ(v, 30);
    ASSERT_TRUE(viewer->GetNextLinePoint(x, v));
    EXPECT_EQ(v, 60);
    EXPECT_TRUE(viewer->SetFirstLinePoint(10, 44));
    ASSERT_TRUE(viewer->GetFirstLinePoint(x, v));
    EXPECT_EQ(v, 44);
    viewer->SetLevelLine(false, 25, 25);
    EXPECT_FALSE(viewer->IsLineEditable());
    EXPECT_EQ(viewer->GetLine().GetCount(), 1u) << "the level form holds one point";

    CProfilViewer separations(1, 2);
    EXPECT_FALSE(separations.GetFirstLinePoint(x, v)) << "no line in separation mode";
    EXPECT_FALSE(separations.SetFirstLinePoint(0, 0));
}

TEST_F(ProfileViewerTest, DraggingALinePointTellsTheParent)
{
    Make(0, 2, GelLane, 120, 16);
    Show(10, 0, 110, 16, false, true, 0);
    CWindowDriver::SaveCapture(viewer.get(), QDir::temp().filePath(QStringLiteral("profile_viewer_line.png")));
    int x = 0, v = 0;
    ASSERT_TRUE(viewer->GetFirstLinePoint(x, v));
    const CPoint handle = At(x, v) + CPoint(2, 0);
    CWindowDriver::Drag(viewer.get(), handle, handle + CPoint(0, -30));
    const auto notices = Notices();
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(notices.front(), std::make_pair(WPARAM(0), Code(17)));
    EXPECT_EQ(notices.back(), std::make_pair(WPARAM(0), Code(17)));
    int moved = 0;
    ASSERT_TRUE(viewer->GetFirstLinePoint(x, moved));
    EXPECT_GT(moved, v) << "dragged up";
    parent.received.clear();
    CWindowDriver::Click(viewer.get(), At(60, viewer->GetValueMin()) + CPoint(0, -80));
    EXPECT_EQ(viewer->GetLine().GetCount(), 3u) << "a click between the ends adds a point";
    ASSERT_FALSE(Notices().empty());
    EXPECT_EQ(Notices().front().second, Code(17));
}

TEST_F(ProfileViewerTest, SeparationsAddedPickedAndRefused)
{
    Make(1, 2, GelLane, 120, 16);
    Show(10, 0, 110, 16, false, true, 0);
    viewer->SetSeparationGap(3);   // kept as gap + 1
    viewer->SetSeparationAction(1);
    const int axis = viewer->GetAxisWidth();
    const int bar = viewer->GetPlotExtent().bottom + 10;
    CWindowDriver::Click(viewer.get(), CPoint(axis + 50, 100));
    int s = 0, e = 0;
    uint8_t hatched = 1;
    ASSERT_TRUE(viewer->GetSeparationAt(1, s, e, hatched));
    EXPECT_EQ(s, 10 + 4);
    EXPECT_EQ(e, 110 - 4);
    EXPECT_EQ(hatched, 0);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], std::make_pair(WPARAM(3) << 16, Code(26)));

    // Room left of it: from the range start to its start, less the gap.
    EXPECT_TRUE(viewer->RemoveSeparationAt(1, s, e, hatched));
    EXPECT_TRUE(viewer->GetSeparationList().AddSeparation(40, 106, 1, false));
    EXPECT_TRUE(viewer->AddSeparationAt(axis + 5));
    ASSERT_EQ(viewer->GetSeparationList().GetCount(), 2);
    ASSERT_TRUE(viewer->GetSeparationAt(1, s, e, hatched));
    EXPECT_EQ(s, 14);
    EXPECT_EQ(e, 36);
    EXPECT_EQ(viewer->GetPlaceIndex(), 1);

    // Between 36 and 40 nothing fits: text 385, the list as it was.
    parent.received.clear();
    EXPECT_FALSE(viewer->AddSeparationAt(axis + 38 - 10));
    EXPECT_EQ(doubles.boxes->Count(385), 1);
    EXPECT_EQ(viewer->GetSeparationList().GetCount(), 2);
    EXPECT_TRUE(Notices().empty());

    // Picking reports the place.
    viewer->SetSeparationAction(2);
    CWindowDriver::Prepare(&parent);
    CWindowDriver::Capture(viewer.get());   // lays out the bars
    CWindowDriver::SaveCapture(viewer.get(), QDir::temp().filePath(QStringLiteral("profile_viewer_separations.png")));
    CSeparation* second = nullptr;
    ASSERT_TRUE(viewer->GetSeparationList().GetAt(2, second));
    const CRect column = second->Column();
    ASSERT_FALSE(column.IsRectEmpty());
    EXPECT_GT(second->bar.top, viewer->GetPlotExtent().bottom - 5) << "the bars lie under the plot";
    EXPECT_LT(second->bar.bottom, bar + 30);
    EXPECT_EQ(second->bar.left, axis + 40 - 10) << "from the separation's start";
    CWindowDriver::Click(viewer.get(), column.CenterPoint());
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], std::make_pair(WPARAM(3) << 16, Code(27)));
    EXPECT_EQ(viewer->GetPlaceIndex(), 2);
}

TEST_F(ProfileViewerTest, IgnoreModeOfATypeThreeViewerIsSentAtOnce)
{
    Make(1, 3, GelLane, 120, 16);
    Show(10, 0, 110, 16, false, true, 0);
    viewer->SetIgnoreMode(true);
    EXPECT_FALSE(viewer->GetIgnoreMode());
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], std::make_pair(WPARAM(1) << 16, Code(23)));
}

TEST_F(ProfileViewerTest, RenderedPictureAndPrintRectangle)
{
    Make(0, 2, GelLane, 120, 16);
    Show(10, 0, 110, 16, false, true, 0);
    CBaseDib picture;
    ASSERT_TRUE(viewer->RenderToImage(picture));
    const RECT extent = viewer->GetPlotExtent();
    EXPECT_EQ(int(picture.GetWidth()), extent.right + 9);
    EXPECT_EQ(picture.GetHeight(), extent.bottom + 29);
    const int w = extent.right + 9, h = extent.bottom + 29;
    const CRect portrait = viewer->GetPrintRect(nullptr, 1000, 1400);
    EXPECT_EQ(portrait.Width(), 1000);
    EXPECT_EQ(portrait.Height(), int(1000.0 / w * h));
    const CRect landscape = viewer->GetPrintRect(nullptr, 1400, 1000);
    EXPECT_EQ(landscape.Height(), 1000);
    EXPECT_EQ(landscape.Width(), int(double(w) * 1000 * 96 / (double(h) * 96))) << "96 dots per inch both ways";
}
