// The image control: zoom by the wheel, scrolling, centring, and what it
// paints at 100 %, fitted and far enlarged (captured offscreen and compared
// with pixels computed here from the image).
#include "acquisition/document/StaticImgView.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/image/Painting.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/testing/WindowDriver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include <memory>

using oz::test::CWindowDriver;

namespace {

constexpr uint32_t kBackground = 0xF0F0F0;

uint8_t ValueAt(int x, int y) { return uint8_t((x * 7 + y * 13) & 0xFF); }
uint32_t GreyOf(int v) { return uint32_t(v) * 0x010101u; }

// An 8-bit grey image whose pixel (x, y) is ValueAt(x, y).
std::unique_ptr<CBaseDib> MakeGrey(int w, int h)
{
    auto dib = std::make_unique<CBaseDib>();
    dib->Create(8, 0, w, h);
    oz::dib::Locked lock(*dib);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = lock.row(y);
        for (int x = 0; x < w; ++x)
            row[x] = ValueAt(x, y);
    }
    return dib;
}

// The source index that destination pixel i shows when n source pixels
// are drawn over m: enlarged, the one under its centre; reduced, the first
// it covers.
int Nearest(int i, int m, int n)
{
    if (n > m)
        return int(int64_t(i) * n / m);
    return int((2 * int64_t(i) + 1) * n / (2 * int64_t(m)));
}

// The skin colours, installed before the control is made (it takes its pens then).
struct SkinColours
{
    SkinColours()
    {
        oz::toolkit::ResetEnv();
        oz::toolkit::Env().skinColour = [](uint32_t n) -> COLORREF {
            switch (n) {
            case 129: return RGB(240, 240, 240);
            case 158: return RGB(0, 255, 0);
            case 391: return RGB(73, 207, 80);
            default: return 0;
            }
        };
    }
};

class StaticImgViewTest : public ::testing::Test, public SkinColours
{
protected:
    void SetUp() override
    {
        oz::document::ResetImageControlEnv();
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                    nullptr, 0));
        CWindowDriver::Prepare(&parent);
    }
    void TearDown() override
    {
        oz::document::ResetImageControlEnv();
        oz::toolkit::ResetEnv();
    }
    // The control, w x h, showing image at the zoom, laid out as the image view does.
    void Make(int w, int h, CBaseDib* image, int percent = 100, bool fit = false)
    {
        if (!ctrl.GetSafeHwnd()) {
            ASSERT_TRUE(ctrl.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, w, h), &parent, 1000));
            ctrl.CreateScrollBars();
        }
        ctrl.SetImage(image, false);
        ASSERT_TRUE(ctrl.SetZoomPercent(percent));
        ctrl.SetFitToWindow(fit);
        ctrl.RecalcClientSize();
        ctrl.LayoutScrollBars(image->GetWidth(), image->GetHeight(), true);
        ctrl.Invalidate(TRUE);
    }
    int ZoomPosted()
    {
        EXPECT_TRUE(parent.WaitFor(CStaticImgView::kZoomMessage));
        const auto got = parent.Only({CStaticImgView::kZoomMessage});
        EXPECT_EQ(got.size(), 1u);
        EXPECT_EQ(got.back().w, CStaticImgView::kZoomCode);
        return int(got.back().l);
    }

    oz::test::WindowRecorder parent;
    CStaticImgView ctrl;
};

} // namespace

TEST_F(StaticImgViewTest, CtrlWheelAsksForEvenZoomStepsFrom25To200)
{
    auto image = MakeGrey(64, 480);
    Make(100, 80, image.get());
    struct Case
    {
        int percent;
        short delta;
        int posted;
    } cases[] = {{100, 120, 102}, {100, -120, 98}, {25, -120, 25}, {26, -120, 25}, {199, 120, 200},
                 {200, 120, 200}, {101, 120, 104}, {101, -120, 100}, {50, 240, 52}};
    for (const Case& c : cases) {
        ctrl.SetZoomPercent(c.percent);
        parent.received.clear();
        EXPECT_TRUE(ctrl.OnMouseWheel(MK_CONTROL, c.delta, CPoint(0, 0)));
        EXPECT_EQ(ZoomPosted(), c.posted) << c.percent << " " << c.delta;
        EXPECT_DOUBLE_EQ(ctrl.GetZoom(), c.percent / 100.0);   // the view sets the zoom, not the control
    }
    // Any other key combination scrolls instead (display height 480 / 40 = 12).
    ctrl.SetZoomPercent(100);
    parent.received.clear();
    EXPECT_TRUE(ctrl.OnMouseWheel(MK_CONTROL | MK_SHIFT, -120, CPoint(0, 0)));
    EXPECT_EQ(ctrl.GetScrollPos(), CPoint(0, 12));
    CWindowDriver::ProcessEvents(20);
    EXPECT_EQ(parent.Count(CStaticImgView::kZoomMessage), 0);
}

TEST_F(StaticImgViewTest, ZoomOfZeroIsRefused)
{
    auto image = MakeGrey(64, 48);
    Make(100, 80, image.get(), 150);
    EXPECT_FALSE(ctrl.SetZoomPercent(0));
    EXPECT_FALSE(ctrl.SetZoomPercent(-20));
    EXPECT_DOUBLE_EQ(ctrl.GetZoom(), 1.5);
    EXPECT_EQ(ctrl.ClientToImage(CPoint(30, 15)), CPoint(20, 10));
    // Painting still works: 96 x 72 centred in 100 x 80.
    const QImage shown = CWindowDriver::Capture(&ctrl);
    EXPECT_EQ(oz::test::PixelAt(shown, 5, 7), GreyOf(ValueAt(2, 2)));
    EXPECT_EQ(oz::test::PixelAt(shown, 1, 3), kBackground);
}

TEST_F(StaticImgViewTest, ScrollBarMessagesFollowTheTable)
{
    // 400 x 300 in 200 x 150: both bars. Horizontally D - C + E = 400 - 200 + 17.
    auto image = MakeGrey(400, 300);
    Make(200, 150, image.get());
    ASSERT_TRUE(ctrl.IsHScrollVisible());
    ASSERT_TRUE(ctrl.IsVScrollVisible());
    struct Case
    {
        int from;
        UINT code;
        UINT pos;
        int expected;
    } cases[] = {
        {0, SB_LINEUP, 0, 0},         {100, SB_LINEUP, 0, 99},        {100, SB_LINEDOWN, 0, 102},
        {216, SB_LINEDOWN, 0, 217},   {217, SB_LINEDOWN, 0, 217},     {217, SB_PAGEDOWN, 0, 218},
        {0, SB_PAGEDOWN, 0, 218},     {218, SB_PAGEUP, 0, 35},        {50, SB_PAGEUP, 0, 0},
        {50, SB_THUMBTRACK, 120, 120}, {50, SB_THUMBPOSITION, 120, 50}, {50, SB_TOP, 0, 0},
        {50, SB_BOTTOM, 0, 400},      {50, SB_ENDSCROLL, 0, 50},
    };
    for (const Case& c : cases) {
        ctrl.OnHScroll(SB_THUMBTRACK, UINT(c.from), nullptr);
        ctrl.OnHScroll(c.code, c.pos, nullptr);
        EXPECT_EQ(ctrl.GetScrollPos().x, c.expected) << "from " << c.from << " code " << c.code;
    }
    // The same through the bar's own message, vertically: 300 - 150 + 17.
    ctrl.OnVScroll(SB_THUMBTRACK, 166, nullptr);
    ctrl.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(ctrl.GetScrollPos().y, 167);
    // Set positions come out one line step further.
    ctrl.SetScrollPositions(30, 40);
    EXPECT_EQ(ctrl.GetScrollPos(), CPoint(32, 42));
}

TEST_F(StaticImgViewTest, WheelAndDragScrollWithinLimits)
{
    // 64 x 480 in 100 x 80: only the vertical bar; the limit is one more.
    auto tall = MakeGrey(64, 480);
    Make(100, 80, tall.get());
    ASSERT_FALSE(ctrl.IsHScrollVisible());
    ASSERT_TRUE(ctrl.IsVScrollVisible());
    EXPECT_TRUE(ctrl.OnMouseWheel(0, -120, CPoint(0, 0)));
    EXPECT_EQ(ctrl.GetScrollPos().y, 12);
    ctrl.OnVScroll(SB_THUMBTRACK, 395, nullptr);
    ctrl.OnMouseWheel(0, -120, CPoint(0, 0));
    EXPECT_EQ(ctrl.GetScrollPos().y, 480 - 80 + 1);
    ctrl.OnVScroll(SB_THUMBTRACK, 5, nullptr);
    ctrl.OnMouseWheel(0, 120, CPoint(0, 0));
    EXPECT_EQ(ctrl.GetScrollPos().y, 0);
    // Dragging the hand: down moves the image down (position lower); no horizontal bar, no x.
    ctrl.OnVScroll(SB_THUMBTRACK, 100, nullptr);
    EXPECT_TRUE(ctrl.ScrollBy(30, 25));
    EXPECT_EQ(ctrl.GetScrollPos(), CPoint(0, 75));
    EXPECT_TRUE(ctrl.ScrollBy(0, -1000));
    EXPECT_EQ(ctrl.GetScrollPos().y, 401);
    EXPECT_FALSE(ctrl.ScrollBy(30, 0));

    // Display height below 40: the wheel's step is 0.
    auto low = MakeGrey(64, 39);
    ctrl.MoveWindow(0, 0, 100, 30);
    Make(100, 30, low.get());
    ASSERT_TRUE(ctrl.IsVScrollVisible());
    EXPECT_TRUE(ctrl.OnMouseWheel(0, -120, CPoint(0, 0)));
    EXPECT_EQ(ctrl.GetScrollPos().y, 0);

    // Fitted: no bars whatever the size, and neither the wheel nor a drag scrolls.
    auto big = MakeGrey(2000, 1500);
    Make(100, 30, big.get(), 100, true);
    EXPECT_FALSE(ctrl.IsHScrollVisible());
    EXPECT_FALSE(ctrl.IsVScrollVisible());
    EXPECT_FALSE(ctrl.OnMouseWheel(0, -120, CPoint(0, 0)));
    EXPECT_FALSE(ctrl.ScrollBy(-10, -10));
    EXPECT_EQ(ctrl.GetScrollPos(), CPoint(0, 0));
}

TEST_F(StaticImgViewTest, CentringAndShowingAPointKeepTheirMargins)
{
    auto image = MakeGrey(400, 300);
    Make(200, 150, image.get());
    ctrl.CentreScrollPositions();
    EXPECT_EQ(ctrl.GetScrollPos(), CPoint(100, 75));
    struct Case
    {
        int percent;
        POINT point;
        CPoint expected;
    } cases[] = {
        {100, {50, 60}, {40, 50}},      // 10 display pixels left and above the point
        {100, {5, 5}, {0, 0}},          // not before the start
        {100, {399, 299}, {217, 167}},  // not past the end (range + other bar - client)
        {200, {50, 60}, {90, 110}},     // display coordinates at 200 %
    };
    for (const Case& c : cases) {
        Make(200, 150, image.get(), c.percent);
        ctrl.ScrollToPoint(c.point);
        EXPECT_EQ(ctrl.GetScrollPos(), c.expected) << c.percent << " " << c.point.x;
    }
    // The image point at the centre stays there when the control grows.
    Make(200, 150, image.get());
    ctrl.ScrollToPoint(POINT{150, 100});
    const CPoint centre = ctrl.GetCenterPoint();
    ctrl.MoveWindow(0, 0, 260, 190);
    ctrl.RecalcClientSize();
    ctrl.LayoutScrollBars(400, 300, true);
    ctrl.KeepCentreOnResize(centre);
    EXPECT_EQ(ctrl.GetCenterPoint(), centre);
}

TEST_F(StaticImgViewTest, PaintsThePixelsOneToOneScrolledAndCentred)
{
    // Both bars: the visible part is (160 - 17) x (120 - 17), from the scroll position.
    auto image = MakeGrey(300, 200);
    Make(160, 120, image.get());
    ctrl.OnHScroll(SB_THUMBTRACK, 37, nullptr);
    ctrl.OnVScroll(SB_THUMBTRACK, 21, nullptr);
    QImage shown = CWindowDriver::Capture(&ctrl);
    oz::test::SaveScreenshot(shown, QStringLiteral("static_img_view_scrolled"));
    const CSize visible = ctrl.GetVisibleSize();
    ASSERT_EQ(visible, CSize(143, 103));
    int wrong = 0;
    for (int y = 0; y < visible.cy; ++y)
        for (int x = 0; x < visible.cx; ++x)
            wrong += oz::test::PixelAt(shown, x, y) != GreyOf(ValueAt(x + 37, y + 21));
    EXPECT_EQ(wrong, 0);

    // An image smaller than the control is centred on the background.
    auto small = MakeGrey(50, 40);
    Make(160, 120, small.get());
    shown = CWindowDriver::Capture(&ctrl);
    wrong = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const bool inside = x >= 55 && x < 105 && y >= 40 && y < 80;
            wrong += oz::test::PixelAt(shown, x, y) != (inside ? GreyOf(ValueAt(x - 55, y - 40)) : kBackground);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(StaticImgViewTest, PaintsTheFittedImageOverTheWholeControl)
{
    struct Case
    {
        int w, h;
    } cases[] = {{300, 200}, {50, 40}, {160, 37}};
    for (const Case& c : cases) {
        auto image = MakeGrey(c.w, c.h);
        Make(160, 120, image.get(), 100, true);
        const QImage shown = CWindowDriver::Capture(&ctrl);
        int wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                wrong += oz::test::PixelAt(shown, x, y) != GreyOf(ValueAt(Nearest(x, 160, c.w), Nearest(y, 120, c.h)));
        EXPECT_EQ(wrong, 0) << c.w << " x " << c.h;
        // The mouse maps back through the same fit.
        EXPECT_EQ(ctrl.ClientToImage(CPoint(80, 60)), CPoint(80 * c.w / 160, 60 * c.h / 120));
    }
}

TEST_F(StaticImgViewTest, FarEnlargedImagePaintsOnlyItsVisiblePart)
{
    // 6000 x 6000 at 800 % is 48000 x 48000 display pixels: a bitmap of that
    // size cannot be made, so only painting the visible part shows the image.
    auto image = MakeGrey(6000, 6000);
    Make(200, 150, image.get(), 800);
    ctrl.OnHScroll(SB_THUMBTRACK, 30001, nullptr);
    ctrl.OnVScroll(SB_THUMBTRACK, 12345, nullptr);
    ASSERT_EQ(ctrl.GetScrollPos(), CPoint(30001, 12345));
    const QImage shown = CWindowDriver::Capture(&ctrl);
    const CSize visible = ctrl.GetVisibleSize();
    int wrong = 0;
    for (int y = 0; y < visible.cy; ++y)
        for (int x = 0; x < visible.cx; ++x)
            wrong += oz::test::PixelAt(shown, x, y) !=
                     GreyOf(ValueAt(Nearest(x + 30001, 48000, 6000), Nearest(y + 12345, 48000, 6000)));
    EXPECT_EQ(wrong, 0);
    // The mouse maps to the same image pixels.
    EXPECT_EQ(ctrl.ClientToImage(CPoint(7, 5)), CPoint((30001 + 7) / 8, (12345 + 5) / 8));
}

TEST_F(StaticImgViewTest, NoImagePaintsNothing)
{
    ASSERT_TRUE(ctrl.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 60), &parent, 1000));
    ctrl.CreateScrollBars();
    // What the parent shows under the control stays as it is.
    const QImage before = CWindowDriver::Capture(&ctrl);
    ctrl.Invalidate(TRUE);
    const QImage after = CWindowDriver::Capture(&ctrl);
    EXPECT_EQ(before, after);
    EXPECT_EQ(ctrl.GetDisplaySize(), CSize(1, 1));
}

TEST_F(StaticImgViewTest, PumpMessagesDeliversWhatWaits)
{
    parent.PostMessage(WM_USER + 77, 1, 2);
    parent.PostMessage(WM_USER + 77, 3, 4);
    PumpMessages();
    EXPECT_EQ(parent.Count(WM_USER + 77), 2);
}

TEST_F(StaticImgViewTest, CopyToClipboardPutsThePictureWithItsRecording)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    auto image = MakeGrey(20, 10);
    ASSERT_TRUE(ctrl.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 60), &parent, 1000));
    ctrl.CopyToClipboard(&parent, image.get());
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(kPackedDibMimeType));
    ASSERT_TRUE(data->hasFormat(kMetafileMimeType));
    // The recording is the image drawn one to one.
    const QImage recorded = QImage::fromData(data->data(kMetafileMimeType), "PNG");
    ASSERT_EQ(recorded.size(), QSize(20, 10));
    EXPECT_EQ(recorded.pixel(7, 3) & 0xFFFFFFu, GreyOf(ValueAt(7, 3)));
}
