// The multiple-imaging panel: its step display through a run, the busy
// animation, the buttons' acquisition command and its placement.
#include "acquisition/app/DlgMetaProtocolInfo.h"
#include "acquisition/app/PostProcessInformation.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using oz::test::CWindowDriver;

// The panel is not built in SetUp but by Make, so a test can first change images, which the panel
// reads through a static query. The three members panel, parent and doubles are declared so that
// the panel is destroyed first, before the window and the services it was created with.
class MetaProtocolPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* source = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("View"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 800, 1000,
                                    nullptr, 0));
        // The query is static, so it outlives the fixture object unless it is cleared. The lambda
        // captures this and reads images at the moment of the call, so a value set before Make is
        // the one the panel gets.
        CDlgMetaProtocolInfo::ImageCountQuery() = [this] { return images; };
    }
    void TearDown() override
    {
        // The order matters: the panel goes while its parent window still exists, and the query is
        // cleared only when no panel is left that could call it.
        panel.reset();
        CDlgMetaProtocolInfo::ImageCountQuery() = nullptr;
        parent.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    void Make()
    {
        panel = std::make_unique<CDlgMetaProtocolInfo>();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on with a panel that has no window.
        ASSERT_TRUE(panel->CreatePanel(226, 206, &parent, -1));
    }
    std::array<UINT, 3> States() const
    {
        return {panel->GetStateBitmap(0), panel->GetStateBitmap(1), panel->GetStateBitmap(2)};
    }
    // The message goes straight to the panel with the button id in the low word and BN_CLICKED in
    // the high word. No button window takes part, so the panel's own state checks have to refuse a
    // press that comes at the wrong time.
    void Press(UINT id) { panel->SendMessage(WM_COMMAND, MAKEWPARAM(int(id), BN_CLICKED), 0); }

    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder parent;
    std::unique_ptr<CDlgMetaProtocolInfo> panel;
    int images = 2;
};

} // namespace

TEST_F(MetaProtocolPanelTest, StepsOfATwoImageRunTurnPendingActiveAndDone)
{
    Make();
    CRect rc;
    panel->GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(226, 206));
    EXPECT_TRUE(panel->IsWindowVisible());
    // Each segment has its own bitmap ids. Pending, active and done are 676, 677 and 675 for the
    // first and 681, 683 and 679 for the second; the third stays at 682 because two images never
    // reach it.
    EXPECT_EQ(States(), (std::array<UINT, 3>{676, 681, 682})) << "all pending";
    EXPECT_TRUE(panel->IsLineShown(0));
    EXPECT_TRUE(panel->IsLineShown(1));
    EXPECT_FALSE(panel->IsLineShown(2)) << "one line per image of the protocol";
    // The segments stand side by side at the top of the first.
    CRect first, second;
    panel->m_states[0].GetWindowRect(&first);
    panel->m_states[1].GetWindowRect(&second);
    EXPECT_EQ(second.left, first.right);
    EXPECT_EQ(second.top, first.top);

    panel->ShowStep(0, QStringLiteral("Image 1\r\nProtocol A"));
    EXPECT_EQ(States(), (std::array<UINT, 3>{677, 681, 682}));
    EXPECT_TRUE(panel->IsBusy());
    panel->ShowStep(0, QStringLiteral("\rExposure time 0 min 2.0 sec"), true);
    EXPECT_EQ(panel->GetLineText(0), "Image 1\r\nProtocol A\rExposure time 0 min 2.0 sec") << "appended";
    panel->ShowStep(1, QStringLiteral("Image 2"));
    EXPECT_EQ(States(), (std::array<UINT, 3>{675, 683, 682})) << "image 2 active, image 1 done";
    // After the last image: image 2 done, no line touched, the run no longer busy.
    panel->ShowStep(2, QStringLiteral("after"));
    EXPECT_EQ(States(), (std::array<UINT, 3>{675, 679, 682}));
    EXPECT_FALSE(panel->IsBusy());
    EXPECT_EQ(panel->GetLineText(1), "Image 2");
    // A run that ends without a current image changes nothing.
    panel->ShowStep(-1, QStringLiteral("x"));
    EXPECT_EQ(States(), (std::array<UINT, 3>{675, 679, 682}));

    // Launching again resets the display.
    panel->LoadBitmaps();
    EXPECT_EQ(States(), (std::array<UINT, 3>{676, 681, 682}));
    EXPECT_EQ(panel->GetLineText(0), QString());
}

TEST_F(MetaProtocolPanelTest, ButtonsPostTheAcquisitionCommandOnlyInTheirState)
{
    Make();
    // The command is posted rather than sent, so pending events must be handled before counting.
    // The count is a running total, which is why the expected values climb from 0 to 1 to 2 over
    // the test.
    const auto commands = [&] {
        CWindowDriver::ProcessEvents();
        return parent.Count(WM_USER + 52);
    };
    // Abort while idle does nothing; Launch posts command 7 once however
    // quickly it is pressed again.
    Press(CDlgMetaProtocolInfo::IDC_ABORT);
    EXPECT_EQ(commands(), 0);
    Press(CDlgMetaProtocolInfo::IDC_LAUNCH);
    Press(CDlgMetaProtocolInfo::IDC_LAUNCH);
    EXPECT_EQ(commands(), 1);
    EXPECT_EQ(parent.Positions(WM_USER + 52), std::vector<int>{7});
    // The run reports busy: Launch is ignored, Abort posts the same command.
    doubles.clock->Advance(1000);
    panel->SetBusy(true);
    EXPECT_TRUE(panel->IsAnimationRunning());
    EXPECT_TRUE(panel->m_busy.IsWindowVisible());
    Press(CDlgMetaProtocolInfo::IDC_LAUNCH);
    EXPECT_EQ(commands(), 1);
    // The phase is compared across one kStepMs of the test clock, so the animation is checked
    // without real waiting.
    const int phase = panel->m_busy.GetPhase();
    doubles.clock->Advance(CMetaBusyPicture::kStepMs);
    EXPECT_NE(panel->m_busy.GetPhase(), phase) << "the animation turns";
    Press(CDlgMetaProtocolInfo::IDC_ABORT);
    EXPECT_EQ(commands(), 2);
    EXPECT_FALSE(panel->IsBusy());
    EXPECT_FALSE(panel->IsAnimationRunning());
    EXPECT_FALSE(panel->m_busy.IsWindowVisible());
}

TEST_F(MetaProtocolPanelTest, PlacedHeightStopsAt734AndNoProtocolShowsNoLine)
{
    images = -1;
    Make();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(panel->IsLineShown(i));
    // The second argument is the wanted bottom edge, not a height. With the top at 206, a bottom
    // of 1106 asks for 900 and is cut to kMaxHeight, while 506 gives 506 - 206 = 300.
    panel->PlaceAt(40, 206 + 900);
    CRect rc;
    panel->GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    EXPECT_EQ(rc.left, 40);
    EXPECT_EQ(rc.top, 206) << "the top is kept";
    EXPECT_EQ(rc.Height(), CDlgMetaProtocolInfo::kMaxHeight);
    panel->PlaceAt(40, 506);
    panel->GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), 300);
}

TEST_F(MetaProtocolPanelTest, PostProcessWindowShowsItsStepWithTheBarAtItsStart)
{
    CPostProcessInformation info(&parent);
    ASSERT_TRUE(info.Create(&parent));
    EXPECT_EQ(info.GetWindowText(), QStringLiteral("Post processing acquired image"));
    ASSERT_NE(info.GetProgress(), nullptr);
    EXPECT_EQ(info.GetProgressHandle(), info.GetProgress()->GetSafeHwnd());
    // Moving the bar away from its start first makes the later position check meaningful; the end
    // of the loop does the same for the second step, whose high end 32767 is the largest int16_t.
    info.GetProgress()->SetPos(60);
    struct SStep {
        const char* text;
        int16_t low, high;
    } const steps[] = {{"Subtract background", 0, 100}, {"Remove artifacts", 5, 32767}};
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.text);
        info.SetStep(QString::fromLatin1(step.text), step.low, step.high);
        EXPECT_EQ(info.GetDlgItem(CPostProcessInformation::IDC_TEXT)->GetWindowText(), QString::fromLatin1(step.text));
        int low = -1, high = -1;
        info.GetProgress()->GetRange(low, high);
        EXPECT_EQ(low, step.low);
        EXPECT_EQ(high, step.high);
        EXPECT_EQ(info.GetProgress()->GetPos(), step.low) << "a position of 0 starts at the range's low end";
        info.GetProgress()->SetPos(step.high);
    }
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(&info, QString::fromLocal8Bit(out) + QStringLiteral("/post_process_information.png"));
}
