// The protocol bar's lens, white-light and filter actions on the simulated
// cabinet with a fixed lens, through the real camera facade: what the
// controller records. Only the image view's part (its acquisition mode, its
// white-light level and its filter move) is the test's; time is the bridge's
// manual clock.
#include "BarTestEnv.h"
#include "SimCabinetEnv.h"
#include "acquisition/protocols/editor/LensAccess.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

namespace {

class BarOnCabinet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const simcabinet::SCabinetProfile* profile = simcabinet::FindCabinetProfile("fixed-lens");
        ASSERT_NE(profile, nullptr);
        ASSERT_EQ(profile->cameraType, 12);
        cabinet = std::make_unique<CProfileCabinet>(*profile);
        sim = cabinet->sim.get();
        carte = cabinet->carte.get();
        sim->trayPosition = 2;
        ASSERT_TRUE(carte->ConnectController());
        ASSERT_TRUE(carte->HasFixedLens());
        ASSERT_TRUE(carte->HasLightingControl());

        auto& lens = oz::protocols::LensAccess();
        lens.acquisitionMode = [this](CWnd*) { return mode; };
        lens.whiteLightLevel = [](CWnd*, bool, bool, CAcqProtocol& p, int position) {
            return int(p.GetWhiteLightIntensity(position)) / 2;
        };
        lens.applyFilterPosition = [this](CWnd*, int position) { carte->SetFilterPosition(position + 1, true, true, 1); };
        env.home.m_pProtocol->SetName(QStringLiteral("Gel"));
        ASSERT_TRUE(OpenProtocolBar(view, bar));
        bar.FillExposurePage(1);
        page = oz::protocols::BarExposurePage(&bar);
        ASSERT_NE(page, nullptr);
        sim->requests.clear();
    }
    void TearDown() override
    {
        CloseProtocolBar(view);
        oz::protocols::ResetLensAccess();
        cabinet.reset();
    }
    void Wait(uint64_t ms) { cabinet->Wait(ms); }
    bool Shown(int id) { return (page->GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    bool Enabled(int id) { return page->GetDlgItem(id)->IsWindowEnabled(); }
    CAcqProtocol& Protocol() { return *env.home.m_pProtocol; }

    CEditorScope env;
    std::unique_ptr<CProfileCabinet> cabinet;
    simcabinet::CSimCabinet* sim = nullptr;
    CCarte* carte = nullptr;
    CWnd view;
    CDlgModifProtocol bar;
    CConfig_Exposure* page = nullptr;
    int mode = 0; // live preview
};

} // namespace

TEST_F(BarOnCabinet, TheLensAndWhiteLightRowsShow)
{
    for (int id : {CConfig_Exposure::IDC_FOCUS_UP80, CConfig_Exposure::IDC_ZOOM_RUN1, CConfig_Exposure::IDC_ZOOM_STEP0,
                   CConfig_Exposure::IDC_WHITE_SLIDER, CConfig_Exposure::IDC_WHITE_RESET})
        EXPECT_TRUE(Shown(id)) << id;
}

TEST_F(BarOnCabinet, AFocusPresetMovesTheLensWhenItsTimerFires)
{
    const int before = sim->positions[2];
    page->SendMessage(WM_COMMAND, MAKEWPARAM(CConfig_Exposure::IDC_FOCUS_UP80, BN_CLICKED), 0);
    EXPECT_EQ(Protocol().GetFocusPreset(1), 80);
    EXPECT_EQ(sim->positions[2], before) << "nothing moves before the timer";
    page->SendMessage(WM_TIMER, CConfig_Exposure::kFocusMoveTimer, 0);
    Wait(5000);
    EXPECT_NE(sim->positions[2], before);
    EXPECT_FALSE(sim->MoveInProgress());
}

TEST_F(BarOnCabinet, HoldingAZoomArrowRunsTheZoomMotorUntilReleased)
{
    sim->positions[1] = 900;
    const int before = sim->positions[1];
    page->SendMessage(CConfig_Exposure::WM_ZOOM_ARROW, 1, 0);
    Wait(300);
    page->SendMessage(CConfig_Exposure::WM_ZOOM_ARROW, 0, 0);
    const int released = sim->positions[1];
    EXPECT_NE(released, before);
    Wait(1000);
    EXPECT_EQ(sim->positions[1], released) << "the motor stopped at the release";
}

TEST_F(BarOnCabinet, TheWhiteLightSliderSetsTheEpiLevelOfThePosition)
{
    auto* lighting = dynamic_cast<CComboBox*>(page->GetDlgItem(1146));
    ASSERT_NE(lighting, nullptr);
    ASSERT_GE(lighting->GetCount(), 3);
    Protocol().GetPreviewSettings()->lighting = 2;
    lighting->SetCurSel(1);
    page->SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CConfig_Exposure::IDC_WHITE_SLIDER, 40);
    EXPECT_EQ(Protocol().GetWhiteLightIntensity(1), 160);
    EXPECT_EQ(sim->registers[9], 80);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(CConfig_Exposure::IDC_WHITE_RESET, BN_CLICKED), 0);
    EXPECT_EQ(Protocol().GetWhiteLightIntensity(1), 100);
    EXPECT_EQ(sim->registers[9], 50);
}

// The wheel turns without the controller waiting; the combos stay locked
// until the timer finds the controller idle. The controller's idle test only
// sees a move started without waiting while its link is open, and each
// command closes the link, so the first tick already finds it idle.
TEST_F(BarOnCabinet, AFilterChangeLocksTheCombosUntilTheTimerFindsTheControllerIdle)
{
    mode = 1;
    page->EnableControls(false, false, false);
    sim->filterSlot = 1;
    auto* filter = dynamic_cast<CComboBox*>(page->GetDlgItem(1148));
    ASSERT_NE(filter, nullptr);
    while (filter->GetCount() < 6)
        filter->AddString(QStringLiteral("filter %1").arg(filter->GetCount()));
    filter->SetCurSel(3);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1148, CBN_SELCHANGE), 0);
    ASSERT_TRUE(page->IsFilterWaitPending());
    EXPECT_TRUE(oz::protocols::IsHardwareBusy());
    EXPECT_TRUE(sim->MoveInProgress()) << "the wheel was sent off without waiting";
    for (int id : {1150, 1146, 1148})
        EXPECT_FALSE(Enabled(id)) << id;
    Wait(1000);
    page->SendMessage(WM_TIMER, CConfig_Exposure::kFilterWaitTimer, 0);
    EXPECT_FALSE(page->IsFilterWaitPending());
    EXPECT_FALSE(oz::protocols::IsHardwareBusy());
    for (int id : {1150, 1146, 1148})
        EXPECT_TRUE(Enabled(id)) << id;
    Wait(5000);
    EXPECT_FALSE(sim->MoveInProgress());
    EXPECT_NE(int(sim->filterSlot), 1) << "the wheel turned";
}
