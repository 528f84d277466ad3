// The rich tool tip: shown after the mouse rests on a tool, hidden when it
// leaves or clicks, and a click on the shown tip posts its screen point to
// the owner.
#include "ToolkitTestSupport.h"

#include "acquisition/ui/SuperTooltip.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QColor>

#include <gtest/gtest.h>

using oz::test::CServiceDoubles;
using oz::test::CWindowDriver;
using oz::test::WindowRecorder;

namespace {

MSG MouseMoveOn(CWnd& wnd)
{
    MSG msg;
    msg.hwnd = wnd.GetSafeHwnd();
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(5, 5);
    return msg;
}

} // namespace

TEST(SuperTooltip, ShowsAfterTheDelayHidesOnLeavingAndReportsItsClick)
{
    oz::test::UseSourceResources();
    CServiceDoubles doubles;
    WindowRecorder owner;
    ASSERT_TRUE(owner.CreateEx(0, QString(), QStringLiteral("owner"), WS_OVERLAPPED | WS_VISIBLE,
                               CRect(100, 100, 400, 300), nullptr, 0));
    CButton first, second;
    ASSERT_TRUE(first.Create(QStringLiteral("First"), WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &owner, 1));
    ASSERT_TRUE(second.Create(QStringLiteral("Second"), WS_CHILD | WS_VISIBLE, CRect(10, 50, 110, 80), &owner, 2));
    CXSuperTooltip tip;
    ASSERT_TRUE(tip.Create(&owner));
    tip.AddTool(&first, {QStringLiteral("Automatic exposure"), QStringLiteral("Define automatically an ideal exposure time"), 0});

    MSG msg = MouseMoveOn(first);
    EXPECT_FALSE(tip.RelayEvent(&msg)) << "the owner still handles its input";
    doubles.clock->Advance(CXSuperTooltip::kDelayMs - 1);
    EXPECT_FALSE(tip.IsShown());
    doubles.clock->Advance(1);
    ASSERT_TRUE(tip.IsShown());
    EXPECT_EQ(tip.GetShownTool(), &first);
    CRect tipRect, toolRect;
    tip.GetWindowRect(&tipRect);
    first.GetWindowRect(&toolRect);
    EXPECT_TRUE(CRect().IntersectRect(tipRect, toolRect)) << "the tip lies over its tool";
    const QImage shot = CWindowDriver::Capture(&tip);
    oz::test::SaveScreenshot(shot, QStringLiteral("super_tooltip"));
    EXPECT_NE(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(Qt::black));

    // A window without a tip hides it; so does a click.
    msg = MouseMoveOn(second);
    tip.RelayEvent(&msg);
    EXPECT_FALSE(tip.IsShown());
    doubles.clock->Advance(2 * CXSuperTooltip::kDelayMs);
    EXPECT_FALSE(tip.IsShown()) << "no tip for a window without one";
    msg = MouseMoveOn(first);
    tip.RelayEvent(&msg);
    msg.message = WM_LBUTTONDOWN;
    tip.RelayEvent(&msg);
    doubles.clock->Advance(2 * CXSuperTooltip::kDelayMs);
    EXPECT_FALSE(tip.IsShown()) << "a click before the delay cancels the tip";

    // A click on the shown tip: its screen point goes to the owner.
    msg = MouseMoveOn(first);
    tip.RelayEvent(&msg);
    doubles.clock->Advance(CXSuperTooltip::kDelayMs);
    ASSERT_TRUE(tip.IsShown());
    tip.GetWindowRect(&tipRect);
    owner.received.clear();
    CWindowDriver::Click(&tip, CPoint(3, 4));
    CWindowDriver::ProcessEvents(0);
    EXPECT_FALSE(tip.IsShown());
    ASSERT_EQ(owner.Count(CXSuperTooltip::WM_TOOLTIP_CLICK), 1);
    for (const auto& r : owner.received) {
        if (r.msg == CXSuperTooltip::WM_TOOLTIP_CLICK) {
            EXPECT_EQ(CPoint(int(r.w), int(r.l)), CPoint(tipRect.left + 3, tipRect.top + 4));
        }
    }
    tip.DestroyWindow();
    owner.DestroyWindow();
    oz::res::SetResourcesFolder(QString());
}
