// The quantity of reference page as the user works it with the mouse and the
// keys: a lane of reference chosen, then " All lanes ", spots toggled, the
// quantity typed, "Select all" and "Reset"; each a request to the panel, and
// none while the panel fills the page.
#include "analysis/od_colony/ODVolumeReference.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

using lanix::CODVolumeReference;
using oz::test::CWindowDriver;

namespace {

using D = CODVolumeReference;
using Pair = std::pair<WPARAM, LPARAM>;

class VolumeReferencePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(panel.CreateEx(0, QStringLiteral("Panel"), QString(), WS_POPUP, 0, 0, 900, 200, nullptr, 0));
        page = std::make_unique<CODVolumeReference>(1, &panel);
        page->SetNotifyGroup(2);
        ASSERT_TRUE(page->Create(D::IDD, &panel));
        page->ShowWindow(SW_SHOW);
        panel.ShowWindow(SW_SHOW);
        // The panel fills the page: no request comes of it.
        page->FillLanes({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        page->SetCurrentLane(1);
        page->FillSpots(4);
        page->SetSpotSelection(0, true);
        page->SetQuantity(100);
        CWindowDriver::ProcessEvents(20);
    }
    std::vector<Pair> Requests()
    {
        std::vector<Pair> r = panel.Parameters(WM_USER + 20);
        panel.received.clear();
        return r;
    }
    CListBox* List(UINT id) { return dynamic_cast<CListBox*>(page->GetDlgItem(int(id))); }
    void ClickItem(UINT id, int item)
    {
        CListBox* list = List(id);
        ASSERT_NE(list, nullptr);
        const int h = list->GetItemHeight();
        CWindowDriver::Click(list, CPoint(10, h * (item - list->GetTopIndex()) + h / 2));
        CWindowDriver::ProcessEvents(20);
    }
    void ClickButton(UINT id)
    {
        CWnd* b = page->GetDlgItem(int(id));
        ASSERT_NE(b, nullptr);
        CRect r;
        b->GetClientRect(&r);
        CWindowDriver::Click(b, r.CenterPoint());
        CWindowDriver::ProcessEvents(20);
    }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder panel;
    std::unique_ptr<CODVolumeReference> page;
};

constexpr WPARAM kWho = 0x20001;   // group 2, page 1

} // namespace

TEST_F(VolumeReferencePageTest, TheFilledPageShowsTheLanesSpotsAndQuantityWithoutARequest)
{
    EXPECT_TRUE(Requests().empty());
    ASSERT_EQ(List(D::IDC_LANES)->GetCount(), 4);
    QString text;
    List(D::IDC_LANES)->GetText(0, text);
    EXPECT_EQ(text, QStringLiteral(" All lanes "));
    EXPECT_EQ(page->GetCurrentLane(), 1);
    ASSERT_EQ(page->GetSpotCount(), 4);
    List(D::IDC_SPOTS)->GetText(2, text);
    EXPECT_EQ(text, QStringLiteral("  Band 3 "));
    int32_t selected[4] = {};
    ASSERT_EQ(page->GetSelectedSpots(4, selected), 1);
    EXPECT_EQ(selected[0], 0);
    EXPECT_EQ(page->GetQuantity(), 100u);
    for (UINT hidden : {1236u, UINT(D::IDC_UNIT), 1242u, 1098u, 1110u, 1112u, 1115u})
        EXPECT_FALSE(page->GetDlgItem(int(hidden))->GetStyle() & WS_VISIBLE) << hidden;
}

TEST_F(VolumeReferencePageTest, EachChangeIsItsRequest)
{
    // Lane 3 chosen: it becomes the reference (32); " All lanes " then asks
    // for every lane's own spots (39), and a lane again for one lane (32, 39).
    ASSERT_NO_FATAL_FAILURE(ClickItem(D::IDC_LANES, 3));
    EXPECT_EQ(page->GetCurrentLane(), 3);
    EXPECT_EQ(Requests(), (std::vector<Pair>{{kWho, 0x200001}}));
    ASSERT_NO_FATAL_FAILURE(ClickItem(D::IDC_LANES, 0));
    EXPECT_EQ(page->GetAllLanes(), 0);
    EXPECT_EQ(Requests(), (std::vector<Pair>{{kWho, 0x270000}}));
    ASSERT_NO_FATAL_FAILURE(ClickItem(D::IDC_LANES, 2));
    EXPECT_EQ(page->GetAllLanes(), 1);
    EXPECT_EQ(Requests(), (std::vector<Pair>{{kWho, 0x200001}, {kWho, 0x270000}}));

    // A click toggles a spot (33).
    ASSERT_NO_FATAL_FAILURE(ClickItem(D::IDC_SPOTS, 2));
    int32_t selected[4] = {};
    ASSERT_EQ(page->GetSelectedSpots(4, selected), 2);
    EXPECT_EQ(selected[1], 2);
    EXPECT_EQ(Requests(), (std::vector<Pair>{{kWho, 0x210004}}));

    // The quantity typed (34 for each keystroke).
    CWnd* quantity = page->GetDlgItem(int(D::IDC_QUANTITY));
    CRect r;
    quantity->GetClientRect(&r);
    CWindowDriver::Click(quantity, r.CenterPoint());
    CWindowDriver::Key(quantity, Qt::Key_End);
    CWindowDriver::Type(quantity, QStringLiteral("5"));
    CWindowDriver::ProcessEvents(20);
    EXPECT_EQ(page->GetQuantity(), 1005u);
    EXPECT_EQ(Requests(), (std::vector<Pair>{{kWho, 0x220001}}));

    // "Select all" (38) and "Reset" (37).
    ASSERT_NO_FATAL_FAILURE(ClickButton(D::IDC_SELECT_ALL));
    EXPECT_EQ(page->GetSelectedSpots(4, selected), 4);
    EXPECT_EQ(Requests(), (std::vector<Pair>{{kWho, 0x260000}}));
    ASSERT_NO_FATAL_FAILURE(ClickButton(D::IDC_RESET));
    EXPECT_EQ(page->GetSelectedSpots(4, selected), 0);
    EXPECT_EQ(Requests(), (std::vector<Pair>{{kWho, 0x250000}}));
}
