// The analysis program's image control: scroll-bar layout, scrolling by the
// bars and the wheel, centring, coordinate conversions and the picked item.
#include "acquisition/image/BaseDib.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/mw/tests/MwTestSupport.h"
#include "analysis/workspace/Analyse.h"
#include "platform/gdi/SystemTables.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/WindowDC.h"

#include <QCoreApplication>

#include <cstdlib>

#include <gtest/gtest.h>

using lanix::CImageDoc;
using lanix::CStaticImgView;

namespace {

class ImageControlTest : public ::testing::Test
{
protected:
    // A control of the given client size showing an 8-bit image of the given size.
    void Make(int imageWidth, int imageHeight, int width, int height, int zoomPercent)
    {
        image.Create(8, 0, imageWidth, imageHeight);
        parent.CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP, CRect(0, 0, width + 40, height + 40), nullptr, 0);
        control.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &parent, 1057);
        control.CreateScrollBars();
        control.SetImage(&image);
        control.SetZoomPercent(zoomPercent);
        control.UpdateClientSize();
        control.UpdateScrollBars(imageWidth, imageHeight, true);
    }
    void TearDown() override
    {
        if (parent.GetSafeHwnd())
            parent.DestroyWindow();
    }
    int Limit(CScrollBar& bar) { return bar.GetScrollLimit(); }

    oz::test::CServiceDoubles doubles;
    CBaseDib image;
    CWnd parent;
    CStaticImgView control;
};

} // namespace

TEST_F(ImageControlTest, HalfZoomRangesAndPage)
{
    Make(1000, 800, 300, 200, 50);
    SCROLLINFO h{};
    h.cbSize = sizeof(h);
    control.HorizontalBar().GetScrollInfo(&h);
    EXPECT_EQ(h.nMax, 500);
    EXPECT_EQ(int(h.nPage), 300 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_TRUE(control.IsHBarVisible());
    EXPECT_TRUE(control.IsVBarVisible());
}

TEST_F(ImageControlTest, ASmallImageIsCentredWithoutBars)
{
    Make(100, 50, 300, 200, 100);
    EXPECT_FALSE(control.IsHBarVisible());
    EXPECT_FALSE(control.IsVBarVisible());
    const POINT at = control.CentringOffset();
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y, 75);
    // A click lands on the pixel painted under it.
    POINT p{at.x + 10, at.y + 20};
    control.ClientToImage(p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
}

TEST_F(ImageControlTest, WheelStepsAFortiethOfTheZoomedHeight)
{
    Make(200, 2000, 300, 200, 200); // zoomed height 4000
    control.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(120))), 0);
    EXPECT_EQ(control.GetScrollPosition().y, 0) << "up at the top stays at 0";
    control.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(-120))), 0);
    EXPECT_EQ(control.GetScrollPosition().y, 100);
    EXPECT_EQ(control.VerticalBar().GetScrollPos(), 100);

    // The bars: bottom goes to the bar's last position, a line up moves by one.
    control.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(control.GetScrollPosition().y, Limit(control.VerticalBar()));
    control.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    EXPECT_EQ(control.GetScrollPosition().y, Limit(control.VerticalBar()) - 1);
    control.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(control.GetScrollPosition().y, 0);
    control.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), 0);
    EXPECT_EQ(control.GetScrollPosition().y, 0) << "never below 0";
}

TEST_F(ImageControlTest, ClientToImageAndBackAtZoomAndInFit)
{
    Make(1000, 800, 300, 200, 200);
    control.SetScrollPosition({10, 20});
    const struct
    {
        POINT client, image;
    } cases[] = {{{5, 5}, {7, 12}}, {{0, 0}, {5, 10}}, {{99, 49}, {54, 34}}};
    for (const auto& c : cases) {
        POINT p = c.client;
        control.ClientToImage(p);
        EXPECT_EQ(p.x, c.image.x) << c.client.x;
        EXPECT_EQ(p.y, c.image.y) << c.client.y;
    }
    RECT r{10, 20, 30, 40};
    control.ImageToCanvas(r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 80);

    // Fit to window: the image stretched to the inner size, both bars hidden.
    control.SetFitToWindow(true);
    EXPECT_FALSE(control.IsHBarVisible());
    EXPECT_EQ(control.GetScrollPosition().y, 0);
    const SIZE inner = control.GetClientSizeWithoutEdges();
    double zx = 0, zy = 0;
    control.GetZoomFactors(zx, zy);
    EXPECT_DOUBLE_EQ(zx, inner.cx / 1000.0);
    EXPECT_DOUBLE_EQ(zy, inner.cy / 800.0);
    POINT p{inner.cx / 2, inner.cy / 2};
    control.ClientToImage(p);
    EXPECT_NEAR(p.x, 500, 2);
    EXPECT_NEAR(p.y, 400, 2);
    control.SetZoomPercent(100);
    EXPECT_FALSE(control.IsFitToWindow()) << "a zoom leaves fit-to-window";
}

TEST_F(ImageControlTest, PickedItemAndPaintingOfAHugeZoom)
{
    Make(2000, 2000, 300, 200, 300);
    if (uint8_t* p = image.Lock())
        for (int y = 0; y < 2000; ++y)
            for (int x = 0; x < 2000; ++x)
                FindDIBBits(p)[size_t(y) * 2000 + size_t(x)] = uint8_t((x * 2 + (y / 8) % 2 * 100) % 256);
    control.SetScrollPosition({100, 100});
    int lane = -1, item = -1;
    control.SendMessage(lanix::WM_PICKED_ITEM, 0, 0);
    EXPECT_FALSE(control.GetPickedItem(lane, item));
    control.SendMessage(lanix::WM_PICKED_ITEM, 2, 3);
    EXPECT_TRUE(control.GetPickedItem(lane, item));
    EXPECT_EQ(lane, 2);
    EXPECT_EQ(item, 3);
    // A 6000 x 6000 zoomed image paints into the control's size only.
    parent.ShowWindow(SW_SHOW);
    const QImage shot = oz::test::CWindowDriver::Capture(&control);
    EXPECT_EQ(shot.width(), 300);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(&control, QString::fromLocal8Bit(out) + "/lanix_image_control.png");
}

TEST_F(ImageControlTest, EachScrollCodeMovesTheOffsetByItsRule)
{
    // 1000 x 800 at 100 % in 300 x 200: both bars show (17 pixels thick);
    // horizontal page 283 and last position 718, vertical page 183 and 618.
    Make(1000, 800, 300, 200, 100);
    ASSERT_TRUE(control.IsHBarVisible() && control.IsVBarVisible());
    const struct
    {
        UINT message, code;
        int start, thumb, expected;
    } cases[] = {
        {WM_HSCROLL, SB_LINELEFT, 0, 0, 0},       {WM_HSCROLL, SB_LINELEFT, 10, 0, 9},
        {WM_HSCROLL, SB_LINERIGHT, 10, 0, 11},    {WM_HSCROLL, SB_LINERIGHT, 717, 0, 717},
        {WM_HSCROLL, SB_PAGELEFT, 100, 0, 0},     {WM_HSCROLL, SB_PAGELEFT, 400, 0, 117},
        {WM_HSCROLL, SB_PAGERIGHT, 100, 0, 383},  {WM_HSCROLL, SB_PAGERIGHT, 400, 0, 718},
        {WM_HSCROLL, SB_THUMBTRACK, 5, 250, 250}, {WM_HSCROLL, SB_LEFT, 300, 0, 0},
        {WM_HSCROLL, SB_RIGHT, 3, 0, 718},        {WM_HSCROLL, SB_THUMBPOSITION, 42, 300, 42},
        {WM_HSCROLL, SB_ENDSCROLL, 42, 0, 42},    {WM_VSCROLL, SB_LINEDOWN, 616, 0, 617},
        {WM_VSCROLL, SB_LINEDOWN, 617, 0, 617},   {WM_VSCROLL, SB_PAGEDOWN, 10, 0, 193},
        {WM_VSCROLL, SB_PAGEDOWN, 500, 0, 618},   {WM_VSCROLL, SB_PAGEUP, 200, 0, 17},
        {WM_VSCROLL, SB_BOTTOM, 0, 0, 618},       {WM_VSCROLL, SB_TOP, 90, 0, 0},
    };
    for (const auto& c : cases) {
        const bool h = c.message == WM_HSCROLL;
        control.SetScrollPosition(h ? POINT{c.start, 0} : POINT{0, c.start});
        control.SendMessage(c.message, MAKEWPARAM(c.code, uint16_t(c.thumb)), 0);
        const POINT at = control.GetScrollPosition();
        EXPECT_EQ(h ? at.x : at.y, c.expected) << (h ? "horizontal" : "vertical") << " code " << c.code << " from "
                                               << c.start;
        EXPECT_EQ((h ? control.HorizontalBar() : control.VerticalBar()).GetScrollPos(), c.expected);
    }
}

TEST_F(ImageControlTest, WheelStopsAtTheLastLineAndIsIgnoredInFitMode)
{
    Make(200, 2000, 300, 200, 200); // 400 x 4000 zoomed: both bars, last offset 4000 + 17 - 200
    control.SetScrollPosition({0, 3810});
    control.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(-120))), 0);
    EXPECT_EQ(control.GetScrollPosition().y, 3817);
    control.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(-360))), 0);
    EXPECT_EQ(control.GetScrollPosition().y, 3817) << "one step whatever the delta";
    control.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(240))), 0);
    EXPECT_EQ(control.GetScrollPosition().y, 3717);
    EXPECT_DOUBLE_EQ(control.GetZoom(), 2.0) << "the wheel never zooms";
    control.SetFitToWindow(true);
    control.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(-120))), 0);
    EXPECT_EQ(control.GetScrollPosition().y, 0);
}

TEST_F(ImageControlTest, ClicksReachTheAnalysisInImageCoordinatesButNotFromTheCornerSquare)
{
    Make(1000, 800, 300, 200, 100);
    CImageDoc doc;
    lanix::CAnalyse& analyse = *doc.GetAnalyse();
    analyse.type = lanix::CAnalyse::Colonies;
    analyse.colonies = std::make_unique<lanix::CColCntAnalyse>();
    analyse.colonies->panelMode = lanix::CColCntAnalyse::ManualCounting;
    control.SetDocument(&doc);
    const auto& manual = analyse.colonies->manualList.colonies;

    control.SetScrollPosition({100, 40});
    control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ASSERT_EQ(manual.size(), 1u);
    EXPECT_EQ(int(manual[0]->centreX), 110);
    EXPECT_EQ(int(manual[0]->centreY), 50);

    // The square between the bars (the available area is 283 x 183).
    control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(290, 190));
    control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(284, 150));
    EXPECT_EQ(manual.size(), 1u);

    // Without a document nothing is handed on.
    control.SetDocument(nullptr);
    control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(manual.size(), 1u);
}

// A report shown in profile mode hands its clicks and moves to the
// analysis's profile handling, with the control as the window that holds
// the mouse; an image control hands the same click to the image handling.
TEST_F(ImageControlTest, AProfileDisplayHandsTheMouseToTheAnalysisProfileHandling)
{
    Make(600, 500, 600, 500, 100);
    CImageDoc doc;
    lanix::CAnalyse& analyse = *doc.GetAnalyse();
    analyse.type = lanix::CAnalyse::MolecularWeight;
    ASSERT_NE(analyse.mw, nullptr);
    lanix::CMwAnalyse& a = *analyse.mw;
    ASSERT_TRUE(mwtest::LayFrameLanes(a, lanix::MwRect{30, 20, 330, 280}, 3));
    a.lanes[0]->bandPositions = {40, 120};
    a.group = 1;
    a.step = 3;
    a.marker.SetValues({500, 200});
    a.marker.assignmentMode = 1;
    a.marker.CheckAssignments(a, true);
    a.detection.paneOrigin = lanix::MwPoint{10, 40};
    const lanix::CMwMarkerParam::DisplayGeometry g = lanix::CMwMarkerParam::GeometryOf(a);
    const lanix::MwRect first = a.marker.ComputeFirstBox(g);
    control.SetDocument(&doc);

    // As an image control the click on the first value box is the image's.
    control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.left + 2, first.top + 3));
    EXPECT_EQ(a.marker.selectedValue, 0);

    control.SetProfileMode(true, 0, 0, 600, 500);
    control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.left + 2, first.top + 3));
    EXPECT_EQ(a.marker.selectedValue, 1);
    // Over the marker lane's strip with a value picked, the control holds the mouse.
    const int stripX = g.ox + 128 + g.laneWidth / 2;
    control.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(stripX, g.oy + 60));
    EXPECT_EQ(CWnd::GetCapture(), &control);
    EXPECT_EQ(a.profileWindow, nullptr) << "kept for the event only";
    control.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(stripX, g.oy + 120));
    EXPECT_EQ(a.marker.bandOfValue, (std::vector<int32_t>{2, 0}));
    EXPECT_NE(CWnd::GetCapture(), &control);
    control.SetDocument(nullptr);
}

TEST_F(ImageControlTest, ReducedCopyFollowsTheZoomAndBitmapCopiesAreOneToOne)
{
    Make(1000, 800, 300, 200, 50);
    ASSERT_NE(control.GetReducedCopy(), nullptr);
    EXPECT_EQ(control.GetReducedCopy()->GetWidth(), 500);
    EXPECT_EQ(control.GetReducedCopy()->GetHeight(), 400);
    control.SetZoomPercent(25);
    EXPECT_EQ(control.GetReducedCopy()->GetWidth(), 250);
    control.SetZoomPercent(150);
    EXPECT_EQ(control.GetReducedCopy(), nullptr);

    CClientDC dc(&control);
    CBaseDib copy;
    EXPECT_TRUE(control.CopyToBitmap(&dc, &copy));
    EXPECT_EQ(copy.GetWidth(), 1000);
    EXPECT_EQ(copy.GetHeight(), 800);
    EXPECT_DOUBLE_EQ(control.GetZoom(), 1.5) << "the zoom comes back";
}

TEST(ImageControlCanvas, ACanvasHasTheRectanglesSizeInTheBackgroundColour)
{
    oz::test::CServiceDoubles doubles;
    CWnd parent;
    parent.CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0);
    CStaticImgView control;
    control.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &parent, 1057);
    control.CreateScrollBars();
    control.CreateCanvasForRect(0, 0, 400, 200, false);
    ASSERT_NE(control.GetCanvas(), nullptr);
    CBaseDib picture;
    ASSERT_TRUE(picture.CreateFromDC(control.GetCanvas()));
    EXPECT_EQ(picture.GetWidth(), 400);
    EXPECT_EQ(picture.GetHeight(), 200);
    CBaseDib other;
    control.CreateCanvasForRect(0, 0, 50, 50, false); // a second canvas is refused: the control has an image
    ASSERT_TRUE(other.CreateFromDC(control.GetCanvas()));
    EXPECT_EQ(other.GetWidth(), 400);

    // Placement: a 400 x 200 source fits a 500 x 300 rectangle at its size,
    // centred; in a 216 x 300 rectangle it keeps its aspect at 200 wide.
    control.PlaceInRect(0, 0, 500, 300, nullptr);
    CRect r;
    control.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    EXPECT_EQ(r.Width(), 404);
    EXPECT_EQ(r.Height(), 204);
    EXPECT_EQ(r.left, 46);
    EXPECT_EQ(r.top, 48);
    control.PlaceInRect(0, 0, 216, 300, nullptr);
    control.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    EXPECT_EQ(r.Width(), 204);
    EXPECT_EQ(r.Height(), 104);
    control.DeleteImage();
    EXPECT_EQ(control.GetImage(), nullptr);
    EXPECT_EQ(control.GetCanvas(), nullptr);
    parent.DestroyWindow();
}

// Shown reduced, the picture puts each image pixel where the analyses'
// overlays put it: a block of the image shows on exactly the view pixels an
// overlay of the block covers, at zooms that drop columns unevenly and fitted
// to the window.
TEST_F(ImageControlTest, AReducedPictureLiesUnderTheOverlaysPixelForPixel)
{
    Make(640, 480, 500, 400, 100);
    if (uint8_t* p = image.Lock()) {
        CBaseDib::SetGreyTable(p);
        uint8_t* bits = FindDIBBits(p);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                bits[size_t(479 - y) * 640 + size_t(x)] = x >= 300 && x < 320 && y >= 200 && y < 220 ? 255 : 0;
    }
    parent.ShowWindow(SW_SHOW);
    // The zooms, then fit to the window (0).
    for (int percent : {98, 75, 50, 33, 0}) {
        if (percent)
            control.SetZoomPercent(percent);
        else
            control.SetFitToWindow(true);
        control.UpdateClientSize();
        control.UpdateScrollBars(640, 480, true);
        control.Invalidate(TRUE);
        oz::test::CWindowDriver::ProcessEvents(20);
        const QImage shot = oz::test::CWindowDriver::Capture(&control);
        RECT canvas{300, 200, 320, 220};
        control.ImageToCanvas(canvas);
        CRect block(canvas);
        block.OffsetRect(control.CentringOffset());   // a picture smaller than the control is centred
        // The picture's white pixels, away from the scroll bars.
        RECT shown{9999, 9999, -1, -1};
        for (int y = 0; y < std::min(shot.height(), 360); ++y)
            for (int x = 0; x < std::min(shot.width(), 460); ++x)
                if ((oz::test::PixelAt(shot, x, y) & 0xFFFFFFu) == 0xFFFFFFu) {
                    shown.left = std::min<LONG>(shown.left, x);
                    shown.top = std::min<LONG>(shown.top, y);
                    shown.right = std::max<LONG>(shown.right, x + 1);
                    shown.bottom = std::max<LONG>(shown.bottom, y + 1);
                }
        EXPECT_EQ(CRect(shown), block) << percent << " %";
    }
}
