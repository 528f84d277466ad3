// The autofocus of the image view against the simulated cabinet's lens,
// whose frames are sharpest at a known focus position: the search converges
// on it through its coarse and fine steps, a plateau settles once and ends,
// a rise is looked for before an unchanged measure, the controller keeps the
// focus found for the sample tray, a stop request ends the run at the next
// measured frame, and the start step of the cooled camera follows the tray.
#include "AcquisitionRig.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/USB_Controller.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimFocusScene.h"
#include "simulator/cabinet/SimUsbBridge.h"

using namespace acqtest;

namespace {

class ViewAutofocusTest : public AcquisitionRig
{
protected:
    void SetUp() override
    {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        previous = usbbridge::InstallBridge(bridge);
        cabinet = std::make_shared<simcabinet::CSimCabinet>(simcabinet::SFirmware{5, 10, 'a'});
        cabinet->status[2] = 0x88;   // motorised lens of optics kind 4 (absolute positions)
        bridge->Attach(cabinet);
    }
    void TearDown() override
    {
        AcquisitionRig::TearDown();
        carte.reset();
        oz::document::ResetModesEnv();
        usbbridge::InstallBridge(previous);
    }
    int Focus() const { return cabinet->positions[2]; }
    // The camera's next frame as the lens sees the chart now.
    void Look()
    {
        bridge->ManualClock()->Advance(20000);   // any move has ended
        hub.frame = scene.Render(Focus(), 2736, 2200);   // the largest sensor: any camera reads its part
    }
    // Frames until the autofocus leaves mode 2 (at most limit frames).
    int RunSearch(int limit = 400)
    {
        int frames = 0;
        while (Mode() == 2 && frames < limit) {
            Look();
            Frame();
            ++frames;
        }
        return frames;
    }

    std::shared_ptr<simcabinet::CSimUsbBridge> bridge;
    std::shared_ptr<usbbridge::CUsbBridge> previous;
    std::shared_ptr<simcabinet::CSimCabinet> cabinet;
    simcabinet::SFocusScene scene{1500, 400};
};

} // namespace

TEST_F(ViewAutofocusTest, ConvergesOnTheSharpestPositionThenTakesTheConfirmationExposure)
{
    Build();
    uint8_t kind = 0;
    ASSERT_TRUE(carte->IsOpticsReady(kind));
    ASSERT_EQ(kind, 4);
    protocol->SetBitDepthCode(3);
    Command(2);
    ASSERT_EQ(Mode(), 2);
    EXPECT_EQ(protocol->GetBitDepthCode(), 1) << "the search measures 14-bit frames";
    RunSearch();
    // The search ended on the best position it saw, within one fine step
    // (2 % of the 200 .. 3800 travel) of the chart's focus.
    ASSERT_EQ(Mode(), 1) << "the confirmation exposure runs";
    bridge->ManualClock()->Advance(20000);
    EXPECT_GE(view->m_autofocusResult, 0);
    EXPECT_EQ(Focus(), view->m_autofocusResult);
    EXPECT_LE(std::abs(Focus() - scene.bestFocus), 72);
    EXPECT_EQ(view->m_autofocusState[1], 1) << "the end came from the fine search";
    EXPECT_EQ(protocol->GetBitDepthCode(), 3) << "the protocol's depth is back for the confirmation";
    // The confirmation exposure ends at its third frame.
    Look();
    Frame();
    Frame();
    EXPECT_EQ(Mode(), 1);
    Frame();
    EXPECT_EQ(Mode(), 5);
    EXPECT_TRUE(view->m_focusValues.empty());
}

TEST_F(ViewAutofocusTest, APlateauMovesBackHalfTheTravelOnceAndEnds)
{
    scene.amplitude = 0;   // nothing to focus on: every measure is the same
    Build();
    Command(2);
    ASSERT_EQ(Mode(), 2);
    bridge->ManualClock()->Advance(20000);
    EXPECT_EQ(Focus(), 200 + 180) << "start end of the travel, then one coarse step";
    // First evaluation: one coarse step on; second: unchanged, back by half
    // the travel (to the end of it here); third: unchanged again, the end.
    int frames = RunSearch(4);
    EXPECT_EQ(view->m_autofocusState[3], 1);
    const int settledAt = Focus();
    EXPECT_NE(settledAt, 200 + 2 * 180) << "moved back from one step past the start";
    frames += RunSearch();
    EXPECT_EQ(frames, 6) << "every second frame is measured";
    EXPECT_EQ(view->m_focusValues.size(), 3u);
    EXPECT_EQ(view->m_autofocusState[3], 1) << "settled";
    EXPECT_EQ(view->m_autofocusResult, -1) << "the measure never rose";
    EXPECT_EQ(Mode(), 1);
    EXPECT_EQ(Focus(), settledAt) << "the lens stays where the search ended";
}

TEST_F(ViewAutofocusTest, ARiseWithinTheUnchangedMarginStillCountsAsSharper)
{
    Build();
    Command(2);
    ASSERT_EQ(Mode(), 2);
    Look();   // the same picture from here on: every measure is the same
    Frame();
    Frame();
    ASSERT_EQ(view->m_focusValues.size(), 1u);
    // The previous measure a little lower, by less than the margin of an
    // unchanged measure: a rise is looked for first, so the search goes on
    // one coarse step (5 % of the 200 .. 3800 travel) instead of settling.
    view->m_focusValues[0] -= 0.000005;
    bridge->ManualClock()->Advance(20000);
    const int before = Focus();
    Frame();
    Frame();
    ASSERT_EQ(view->m_focusValues.size(), 2u);
    bridge->ManualClock()->Advance(20000);
    EXPECT_EQ(view->m_autofocusState[3], 0) << "not settled";
    EXPECT_EQ(view->m_autofocusResult, before) << "the best position follows the rise";
    EXPECT_EQ(Focus(), before + 180);
    EXPECT_EQ(Mode(), 2);
}

TEST_F(ViewAutofocusTest, TheControllerKeepsTheFocusFoundForTheSampleTray)
{
    struct Case {
        int tray;
        bool fast;   // the settings window is open with Fast AutoFocus
        size_t entry;
    } const cases[] = {{3, false, 2}, {5, false, 4}, {5, true, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tray " << c.tray << (c.fast ? " fast" : ""));
        cabinet->trayPosition = c.tray;
        cabinet->trayFocus = {11, 12, 13, 14, 15, 16, 17};
        Build();
        oz::document::AcquisitionEnv().settingsWindowOpen = [open = c.fast] { return open; };
        oz::document::ModesEnv().fastAutofocus = [fast = c.fast] { return fast; };
        Command(2);
        RunSearch();
        ASSERT_EQ(Mode(), 1);
        ASSERT_GE(view->m_autofocusResult, 0);
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(cabinet->trayFocus[i], i == c.entry ? view->m_autofocusResult : int(11 + i)) << i;
        AcquisitionRig::TearDown();
        carte.reset();
        oz::document::ResetModesEnv();
    }
}

TEST_F(ViewAutofocusTest, AStopRequestEndsTheRunAtTheNextMeasuredFrame)
{
    Build();
    std::vector<std::pair<int, int>> told;
    auto& acq = oz::document::AcquisitionEnv();
    acq.settingsWindowOpen = [] { return true; };
    acq.updateLensCalibration = [&](int a, int b) { told.emplace_back(a, b); };
    Command(2);
    ASSERT_EQ(Mode(), 2);
    Look();
    Frame();   // dropped while the motor moved
    Frame();   // measured
    ASSERT_EQ(view->m_focusValues.size(), 1u);
    Command(2);
    EXPECT_EQ(Mode(), 2) << "the request alone stops nothing";
    EXPECT_EQ(view->m_autofocusStopRequest, 1);
    Look();
    Frame();   // dropped: the request waits for the next measured frame
    EXPECT_EQ(Mode(), 2);
    Frame();
    EXPECT_EQ(view->m_focusValues.size(), 1u) << "no new measure before the stop";
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(view->m_exposureAfterAutofocus, 0) << "no confirmation exposure";
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_pair(0, 3));
    // A later frame changes nothing.
    Frame();
    EXPECT_EQ(Mode(), 5);
}

TEST_F(ViewAutofocusTest, CooledCameraStartsAtATrayDependentStep)
{
    struct Case {
        int tray;
        bool fast;
        int step;
    } const cases[] = {{1, false, 25}, {2, false, 43}, {3, false, 55}, {4, false, 65}, {5, false, 80}, {5, true, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tray);
        cabinet->trayPosition = c.tray;
        noGuard = true;   // started with -f: the cooling wait is not reopened
        Build("AUREL_6MEGA");
        ASSERT_TRUE(carte->IsCameraType12());
        view->CloseCoolingWindow();
        auto& acq = oz::document::AcquisitionEnv();
        acq.settingsWindowOpen = [] { return true; };
        oz::document::ModesEnv().fastAutofocus = [fast = c.fast] { return fast; };
        Command(2);
        ASSERT_EQ(Mode(), 2);
        bridge->ManualClock()->Advance(20000);
        EXPECT_EQ(Focus(), 200 + 3600 * c.step / 100);
        // Frames taken while the motor moves: three of every four are dropped.
        Look();
        Frame();
        Frame();
        Frame();
        EXPECT_TRUE(view->m_focusValues.empty());
        Frame();
        EXPECT_EQ(view->m_focusValues.size(), 1u);
        Command(2);
        Frame(), Frame(), Frame(), Frame();
        EXPECT_EQ(Mode(), 5);
        AcquisitionRig::TearDown();
        carte.reset();
        oz::document::ResetModesEnv();
    }
}
