// The analysis program's image control: scroll-bar layout, scrolling by the
// bars and the wheel, centring, coordinate conversions and the picked item.
#include "acquisition/image/BaseDib.h"
#include "analysis/shell/StaticImgView.h"
#include "platform/gdi/SystemTables.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QCoreApplication>

#include <cstdlib>

#include <gtest/gtest.h>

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
