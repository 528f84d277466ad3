// The modeless progress window: the percentage of the title and bar, the
// range that only the percentage follows, and Escape as a cancel request.
#include "ToolkitTestSupport.h"

#include "acquisition/ui/ProgressDlg.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

TEST(ProgressDlg, PercentOfTheRangeInTitleAndBar)
{
    oz::test::UseSourceResources();
    CProgressDlg dlg;
    dlg.m_nAnimationId = 712;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.GetAnimation().IsPlaying());
    dlg.SetCaption(QStringLiteral("Downloading"));
    dlg.SetStatus(QStringLiteral("Unit A"));
    dlg.SetStatus2(QStringLiteral("to /tmp/images"));
    dlg.SetRange(250);
    const struct
    {
        int position, percent;
    } cases[] = {{125, 50}, {0, 0}, {250, 100}, {260, 4}, {575, 30}};
    for (const auto& c : cases) {
        dlg.SetPos(c.position);
        EXPECT_EQ(dlg.GetBar().GetPos(), c.percent) << c.position;
        EXPECT_EQ(dlg.GetWindowText(), QStringLiteral("%1% Downloading").arg(c.percent)) << c.position;
    }
    // The bar keeps the range of its initialisation.
    int low = 0, high = 0;
    dlg.GetBar().GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    dlg.SetPos(125);
    oz::test::SaveScreenshot(CWindowDriver::Capture(&dlg), QStringLiteral("progress_dlg"));

    // A range of 0 leaves everything as it was.
    dlg.SetRange(0);
    dlg.SetPos(7);
    EXPECT_EQ(dlg.GetBar().GetPos(), 50);
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.GetAnimation().IsPlaying());
}

TEST(ProgressDlg, EscapeSignalsTheCancelEventAndKeepsTheWindow)
{
    oz::test::UseSourceResources();
    CProgressCancelEvent cancel;
    {
        CProgressDlg dlg;
        ASSERT_TRUE(dlg.Create(nullptr, &cancel));
        ASSERT_TRUE(CWindowDriver::Prepare(&dlg));
        CWindowDriver::Key(&dlg, Qt::Key_Escape);
        EXPECT_TRUE(cancel.IsSet());
        EXPECT_EQ(cancel.SetCount(), 1);
        EXPECT_TRUE(dlg.GetSafeHwnd());
        EXPECT_TRUE(dlg.IsWindowVisible());
        CWindowDriver::Key(&dlg, Qt::Key_Escape);
        EXPECT_EQ(cancel.SetCount(), 2);
        CWindowDriver::Key(&dlg, Qt::Key_Return);
        EXPECT_TRUE(dlg.GetSafeHwnd());
        EXPECT_EQ(cancel.SetCount(), 2);
        // the window is destroyed with the object
    }
    // Without an event Escape does nothing.
    CProgressDlg quiet;
    ASSERT_TRUE(quiet.Create(nullptr));
    ASSERT_TRUE(CWindowDriver::Prepare(&quiet));
    CWindowDriver::Key(&quiet, Qt::Key_Escape);
    EXPECT_TRUE(quiet.IsWindowVisible());
}
