// The spot separation page: the one mode the user can choose, reported the
// same way from its radio button and its label, the hidden threshold modes,
// and the threshold value the panel writes and reads.
#include "analysis/od_colony/ODSpotSeparation.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using lanix::CODSpotSeparation;
using oz::test::CWindowDriver;

namespace {

class SpotSeparationPageTest : public ::testing::Test
{
protected:
    using D = CODSpotSeparation;

    void SetUp() override
    {
        ASSERT_TRUE(panel.CreateEx(0, QStringLiteral("Panel"), QString(), WS_POPUP, 0, 0, 900, 200, nullptr, 0));
    }
    void TearDown() override
    {
        page.reset();
    }
    // Page 3 of group 1 in optical density, page 2 of group 3 in molecular weight.
    CODSpotSeparation& Make(bool mw)
    {
        page = std::make_unique<CODSpotSeparation>(mw ? 2 : 3, true, &panel);
        page->SetNotifyGroup(mw ? 3 : 1);
        EXPECT_TRUE(page->Create(CODSpotSeparation::IDD, &panel));
        panel.received.clear();
        return *page;
    }
    void Click(UINT id)
    {
        CWnd* c = page->GetDlgItem(int(id));
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(c->GetSafeHwnd()));
    }
    bool Shown(UINT id) const { return (page->GetDlgItem(int(id))->GetStyle() & WS_VISIBLE) != 0; }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder panel;
    std::unique_ptr<CODSpotSeparation> page;
};

using Pair = std::pair<WPARAM, LPARAM>;

} // namespace

TEST_F(SpotSeparationPageTest, ModifyModeIsReportedAlikeFromItsRadioAndItsLabel)
{
    for (const bool mw : {false, true}) {
        SCOPED_TRACE(mw);
        CODSpotSeparation& p = Make(mw);
        const WPARAM who = mw ? 0x30002 : 0x10003;
        EXPECT_FALSE(p.IsModifyMode());
        Click(D::IDC_LABEL_MODIFY);
        EXPECT_TRUE(p.IsModifyMode());
        p.CheckRadioButton(D::IDC_MODIFY, D::IDC_EXTENDED_MODE, D::IDC_MODIFY);   // the radio checks itself
        Click(D::IDC_MODIFY);
        p.ResetMode();
        EXPECT_EQ(panel.Parameters(WM_USER + 20), (std::vector<Pair>{{who, 0x130002}, {who, 0x130002}, {who, 0x130002}}));
        EXPECT_FALSE(p.IsThresholdMode());
        EXPECT_FALSE(p.IsExtendedThresholdMode());
        for (UINT id : {D::IDC_THRESHOLD_MODE, D::IDC_EXTENDED_MODE, D::IDC_LABEL_THRESHOLD, D::IDC_LABEL_EXTENDED,
                        D::IDC_THRESHOLD, D::IDC_THRESHOLD_PICTURE})
            EXPECT_FALSE(Shown(id)) << id;
        // ":: Detection parameters" is shown and asks for the parameters
        // (69); the blank action buttons are hidden.
        EXPECT_EQ(p.GetDlgItem(D::IDC_DETECTION)->GetWindowText(), QStringLiteral(":: Detection parameters"));
        EXPECT_TRUE(Shown(D::IDC_DETECTION));
        for (UINT id : {1117u, 1115u, UINT(D::IDC_SAVE)})
            EXPECT_FALSE(Shown(id)) << id;
        Click(D::IDC_DETECTION);
        EXPECT_EQ(panel.Parameters(WM_USER + 20),
                  (std::vector<Pair>{{who, 0x130002}, {who, 0x130002}, {who, 0x130002}, {who, 0x450000}}));
        Click(1099);
        Click(1098);
        EXPECT_EQ(panel.Parameters(WM_USER + 10), (std::vector<Pair>{{1, 0}, {0, 0}}));
    }
}

TEST_F(SpotSeparationPageTest, ThresholdReadsBackWhatThePanelWrote)
{
    CODSpotSeparation& p = Make(false);
    EXPECT_EQ(p.GetThresholdValue(), 0) << "an empty edit reads 0";
    for (const int32_t v : {0, 137, 65535, -12}) {
        p.SetThresholdValue(v);
        EXPECT_EQ(p.GetThresholdValue(), v);
    }
    EXPECT_TRUE(panel.Parameters(WM_USER + 20).empty());
    if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
        ASSERT_TRUE(CWindowDriver::Prepare(&panel));
        p.ShowWindow(SW_SHOW);
        CWindowDriver::SaveCapture(&p, QString::fromLocal8Bit(out) + "/lanix_spot_separation_page.png");
    }
}
