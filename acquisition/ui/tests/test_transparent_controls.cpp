// Transparent controls and the button kit's extensions: pens, marked captions,
// line breaks, press and release messages, zoom requests.
#include "acquisition/ui/TransparentControls.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

class CParent : public CWnd
{
public:
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> heard;
    std::vector<UINT> order;   // 1119 and WM_COMMAND in arrival order
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CKDButton::WM_KDBUTTON || message == 1137)
            heard.emplace_back(message, wParam, lParam);
        if (message == CKDButton::WM_KDBUTTON || message == WM_COMMAND)
            order.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct Fixture : ::testing::Test
{
    CParent parent;
    CFont font;
    void SetUp() override
    {
        font.CreatePointFont(80, QStringLiteral("Tahoma"));
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0));
        parent.SetBackgroundColor(RGB(200, 220, 240));
        CWindowDriver::Prepare(&parent);
    }
    void TearDown() override { parent.DestroyWindow(); }
};

} // namespace

TEST_F(Fixture, KDButtonTellsPressAndReleaseBeforeItsOwnHandling)
{
    CKDButton button;
    ASSERT_TRUE(button.Create(QStringLiteral("Go"), WS_CHILD | WS_VISIBLE, CRect(10, 10, 70, 30), &parent, 3));
    CWindowDriver::Click(&button, CPoint(5, 5));
    ASSERT_EQ(parent.heard.size(), 2u);
    EXPECT_EQ(parent.heard[0], std::make_tuple(UINT(1119), WPARAM(button.GetSafeHwnd()), LPARAM(0)));
    EXPECT_EQ(parent.heard[1], std::make_tuple(UINT(1119), WPARAM(button.GetSafeHwnd()), LPARAM(1)));
    // The release message comes before the click's notification.
    EXPECT_EQ(parent.order, (std::vector<UINT>{1119, 1119, WM_COMMAND}));
}

TEST_F(Fixture, ZoomButtonSendsOnlyWhenEnabled)
{
    CButtonSTZoom in, out;
    ASSERT_TRUE(in.Create(QStringLiteral("+"), WS_CHILD | WS_VISIBLE, CRect(10, 40, 40, 60), &parent, 4));
    ASSERT_TRUE(out.Create(QStringLiteral("-"), WS_CHILD | WS_VISIBLE, CRect(50, 40, 80, 60), &parent, 5));
    CWindowDriver::Click(&in, CPoint(5, 5));
    EXPECT_TRUE(parent.heard.empty());
    in.SetZoomMessage(true, 1137, true);
    out.SetZoomMessage(true, 1137, false);
    CWindowDriver::Click(&in, CPoint(5, 5));
    CWindowDriver::Click(&out, CPoint(5, 5));
    using T = std::tuple<UINT, WPARAM, LPARAM>;
    EXPECT_EQ(parent.heard, (std::vector<T>{T{1137, 1, 0}, T{1137, 0, 0}, T{1137, 2, 0}, T{1137, 0, 0}}));
}

TEST_F(Fixture, GroupBoxKeepsItsFirstPenAndDrawsMarkedCaptions)
{
    CTransparentGroupBox box;
    ASSERT_TRUE(box.Create(QStringLiteral("Settings"), BS_GROUPBOX | WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 110), &parent, 6));
    box.CWnd::SetFont(&font, FALSE);
    box.PreSubclassWindow();
    EXPECT_TRUE(box.GetStyle() & BS_ICON);
    box.SetLineColor(RGB(255, 0, 0));
    box.SetLineColor(RGB(0, 255, 0));
    EXPECT_EQ(box.GetPenColour(), RGB(255, 0, 0));
    EXPECT_TRUE(box.m_bSeparator);
    // The marked rule: AB, then 2 in the smaller font, then C; without a middle part nothing is drawn.
    CPainterDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC());
    CBitmap bitmap;
    bitmap.CreateBitmap(200, 40, 1, 32, nullptr);
    dc.SelectObject(&bitmap);
    dc.SelectObject(&font);
    EXPECT_TRUE(box.DrawMarkedCaption(dc, 0, 0, QStringLiteral("AB///2///C"), false));
    EXPECT_FALSE(box.DrawMarkedCaption(dc, 0, 0, QStringLiteral("AB//////C"), false));
    EXPECT_FALSE(box.DrawMarkedCaption(dc, 0, 0, QStringLiteral("AB///2"), false));
    // An empty caption: both frames start at the top edge (h / 2 = 5 below the inner area).
    CTransparentGroupBox empty;
    ASSERT_TRUE(empty.Create(QString(), BS_GROUPBOX | WS_CHILD | WS_VISIBLE, CRect(10, 120, 110, 190), &parent, 7));
    empty.CWnd::SetFont(&font, FALSE);
    empty.PreSubclassWindow();
    const QImage image = CWindowDriver::Capture(&empty);
    const uint32_t shadow = ColorRefToRgb(GetSysColor(COLOR_BTNSHADOW)) & 0xFFFFFF;
    EXPECT_EQ(oz::test::PixelAt(image, 50, 6), shadow);   // top + 5, one pixel in
    oz::test::SaveScreenshot(CWindowDriver::Capture(&parent), QStringLiteral("transparent_controls"));
}

TEST_F(Fixture, StaticWithLineBreakDrawsTwoLines)
{
    CTransparentStatic text;
    ASSERT_TRUE(text.Create(QStringLiteral("First\rSecond"), SS_LEFT | WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 60), &parent, 8));
    text.CWnd::SetFont(&font, FALSE);
    text.m_bLineBreak = true;
    text.SetTextColor(RGB(0, 0, 0));
    text.Invalidate();
    const QImage image = CWindowDriver::Capture(&text);
    // Ink in both line bands (13 pixels each, after the 2-pixel edge), none below.
    const auto inkIn = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 60; ++x)
                if (oz::test::PixelAt(image, x, y) == 0x000000u)
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn(2, 15));
    EXPECT_TRUE(inkIn(15, 28));
    EXPECT_FALSE(inkIn(30, 50));
    // The background behind shows through (nothing erased).
    EXPECT_EQ(oz::test::PixelAt(image, 150, 40), 0xC8DCF0u);
}
