// The undo history drop-down: sizes, row arithmetic, scrolling, the posted
// undo command, closing, and the flip at the work area's right edge.
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/UndoHistory.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

QStringList Items(int n)
{
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << QStringLiteral("Operation %1").arg(n - i);
    return items;
}

struct UndoTest : ::testing::Test
{
    std::shared_ptr<oz::test::CFixedScreen> screen = std::make_shared<oz::test::CFixedScreen>(1280, 1024, 40);
    oz::CScopedService<oz::IScreenService> screenScope{screen};
    CWnd owner;
    oz::test::WindowRecorder view;
    CUndoHistoryPopup* popup = nullptr;

    void SetUp() override
    {
        oz::test::UseSourceResources();
        ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0));
        ASSERT_TRUE(view.CreateEx(0, QStringLiteral("View"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        oz::toolkit::Env().activeImageView = [this]() -> CWnd* { return &view; };
        CWindowDriver::Prepare(&owner);
    }
    void TearDown() override
    {
        if (popup)
            popup->DestroyWindow();
        oz::toolkit::ResetEnv();
        view.DestroyWindow();
        owner.DestroyWindow();
    }
    void Open(int count, CPoint at = CPoint(10, 10), CPoint alternative = CPoint(110, 10))
    {
        popup = new CUndoHistoryPopup;
        popup->m_width = 100;
        popup->SetItems(Items(count));
        popup->SetOwnerPointer(&popup);
        ASSERT_TRUE(popup->Show(at, alternative, &owner, 1249, FALSE, nullptr));
    }
};

} // namespace

TEST(UndoHistoryScroll, ChangesOfTheFirstVisibleItem)
{
    struct Row
    {
        UINT code;
        int pos, last, thumb, change;
    };
    const Row rows[] = {
        {SB_LINEUP, 0, 4, 0, 0}, {SB_LINEUP, 3, 4, 0, -1}, {SB_LINEDOWN, 4, 4, 0, 0}, {SB_LINEDOWN, 1, 4, 0, 1},
        {SB_PAGEUP, 4, 10, 0, -4}, {SB_PAGEUP, 9, 10, 0, -6}, {SB_PAGEDOWN, 1, 10, 0, 6}, {SB_PAGEDOWN, 7, 10, 0, 3},
        {SB_TOP, 5, 10, 0, -5}, {SB_BOTTOM, 5, 10, 0, 5}, {SB_THUMBTRACK, 2, 10, 7, 5}, {SB_THUMBPOSITION, 8, 10, 1, -7},
        {SB_ENDSCROLL, 5, 10, 0, 0}, {SB_ENDSCROLL + 1, 5, 10, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CUndoHistoryList::ScrollChange(r.code, r.pos, r.last, r.thumb), r.change) << r.code << " at " << r.pos;
}

TEST_F(UndoTest, SizesRowsAndTheFirstItemChosenAtOnce)
{
    Open(6);
    const int h = popup->m_list.m_itemHeight;
    EXPECT_EQ(popup->m_listHeight, 6 * h);
    EXPECT_EQ(popup->m_listWidth, 94);
    CRect rc;
    popup->GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 100);
    EXPECT_EQ(rc.Height(), popup->m_listHeight + popup->m_statusHeight + 9);
    EXPECT_EQ(popup->m_list.m_lastSelected, 0);
    EXPECT_FALSE(popup->m_list.GetScrollBar());   // six items: no scroll bar
    // The pointer chooses down to its row; rows beyond the items change nothing.
    popup->m_list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 3 * h + 2));
    EXPECT_EQ(popup->m_list.m_lastSelected, 3);
    popup->m_list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 6 * h + 1));
    EXPECT_EQ(popup->m_list.m_lastSelected, 3);
    oz::test::SaveScreenshot(CWindowDriver::Capture(popup), QStringLiteral("undo_history"));
}

TEST_F(UndoTest, SevenItemsScrollAndTheSelectionFollowsTheView)
{
    Open(9);
    ASSERT_TRUE(popup->m_list.GetScrollBar());
    SCROLLINFO si;
    popup->m_list.GetScrollBar()->GetScrollInfo(&si);
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 8);
    EXPECT_EQ(si.nPage, 6u);
    popup->m_list.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(popup->m_list.m_firstVisible, 1);
    EXPECT_EQ(popup->m_list.m_lastSelected, 6);   // the last visible row
    popup->m_list.SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(popup->m_list.m_firstVisible, 3);
    EXPECT_EQ(popup->m_list.m_lastSelected, 8);
    popup->m_list.SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(popup->m_list.m_firstVisible, 2);
    EXPECT_EQ(popup->m_list.m_lastSelected, 2);   // the first visible row
    EXPECT_EQ(popup->m_list.GetScrollBar()->GetScrollPos(), 2);
}

TEST_F(UndoTest, EnterPostsTheCountAndEscapePostsNothing)
{
    Open(5);
    popup->m_list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 2 * popup->m_list.m_itemHeight + 1));
    popup->m_list.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    CWindowDriver::ProcessEvents(20);
    EXPECT_EQ(popup, nullptr);   // closed: the owner's pointer cleared
    ASSERT_TRUE(view.WaitFor(WM_USER + 5));
    const auto got = view.Only({WM_USER + 5});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].w, 8u);
    EXPECT_EQ(got[0].l, 3);

    Open(5);
    popup->m_list.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    CWindowDriver::ProcessEvents(20);
    EXPECT_EQ(popup, nullptr);
    EXPECT_EQ(view.Count(WM_USER + 5), 1);
}

TEST_F(UndoTest, APopupCrossingTheWorkAreaOpensLeftOfTheAlternativePoint)
{
    // The owner's client origin is at (0, 0) on the screen: 1200 + 100 passes 1280.
    Open(3, CPoint(1200, 50), CPoint(1250, 60));
    CRect rc;
    popup->GetWindowRect(&rc);
    EXPECT_EQ(rc.right, 1250);
    EXPECT_EQ(rc.top, 60);
    popup->DestroyWindow();
    Open(3, CPoint(100, 50), CPoint(150, 60));
    popup->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(100, 50));
}

TEST(UndoHistoryColours, BlendInIntegers)
{
    EXPECT_EQ(CUndoHistoryPopup::BlendColour(RGB(100, 0, 255), RGB(200, 100, 55), 70), RGB(170, 70, 115));
    EXPECT_EQ(CUndoHistoryPopup::BlendColour(RGB(111, 176, 236), RGB(255, 255, 255), 90), RGB(240, 247, 253));
}
