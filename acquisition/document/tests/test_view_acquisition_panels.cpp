// What the image view's acquisition shows around the image on the scripted
// camera board: the control form above the image after each new image, the
// protocol panel's exposure controls by mode, the exposure time a long
// preview clamp shows on the capture panels, the capture panels laid out by
// the step of a multiple-imaging run, the tool bar's zoom, the 3-D view kept
// still while frames stream, the camera events, and the view's timers.
#include "AcquisitionRig.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/ui/TextFit.h"
#include "platform/gdi/Bitmap.h"
#include "acquisition/processing/DlgImageInfo.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/workflow/Dlg3DView.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/testing/WindowDriver.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

using namespace acqtest;

namespace {

// A 3-D view that tells whether it is kept still and can be set rotating.
class CProbe3DView : public CDlg3DView
{
public:
    using CDlg3DView::CDlg3DView;
    // Being a subclass, the probe can read state that the view does not offer to its users.
    bool Frozen() const { return m_frozen; }
    // Only the member is set and no timer is started, so no rotation step can run during the test.
    void SetRotating() { m_rotationTimer = 1; }
};

// Each test builds a view through the rig, drives it with Command, frames and events, and watches
// it through hooks that record into local variables. Mode() tells where the view stands: 0 is the
// live view, 1 an exposure, 5 idle.
class ViewAcquisitionPanelsTest : public AcquisitionRig
{
protected:
    // No cabinet controller: a bridge without devices, whatever an earlier
    // test left installed.
    void SetUp() override { previousBridge = usbbridge::InstallBridge(std::make_shared<simcabinet::CSimUsbBridge>()); }
    // The windows go while the bridge of SetUp is still installed; only then does the previous
    // bridge return.
    void TearDown() override
    {
        Clear();
        usbbridge::InstallBridge(previousBridge);
    }
    // Used both at the end of a test and by Rebuild in its middle, so it has to leave nothing
    // behind that a following Build could trip over.
    void Clear()
    {
        // The hooks the test body installed go before its windows close.
        oz::document::ResetAcquisitionEnv();
        // At the end of a test the hooks refer to locals of a test body that has already returned.
        // A window calling one while it closes would write to dead variables.
        oz::protocolbar::ResetEnv();
        oz::document::ResetModesEnv();
        AcquisitionRig::TearDown();
        carte.reset();
        // The same hooks are reset a second time because the windows have closed in between, and
        // nothing set on the way may reach the next build.
        oz::protocolbar::ResetEnv();
        oz::document::ResetModesEnv();
        oz::document::ResetFunctionPanelEnv();
        // These two flags are held outside the view and outlive its windows, so they are lowered
        // by hand.
        PanelHost().SetMultipleImaging(false);
        PanelHost().SetUvActivationOn(false);
    }
    // Lets one test go through several camera boards. Pointers taken from the earlier window are
    // stale afterwards and must be fetched again, and hooks must be installed again, since Clear
    // drops them.
    void Rebuild(const std::string& block = std::string(), bool withBoard = true)
    {
        Clear();
        Build(block, withBoard);
    }
    // The view with the function pane's hooks installed for it.
    void BuildWithPane()
    {
        // Build comes first because it creates the view that the next line hands to the hooks.
        Build();
        host.view = view;   // the pane's hooks ask for the active view
        oz::document::InstallFunctionPanelHooks();
    }
    // Null when no window is active or the active one is not an image frame, as with any
    // DYNAMIC_DOWNCAST.
    CImageFrame* Window() const { return DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive()); }
    void NextFrame() { AcquisitionRig::Frame(); }
    // The event is sent and not posted, so its direct effects are there on return. What the view
    // posts in answer needs Pump.
    void Event(int code, LPARAM lParam) { view->SendMessage(WM_VIEW_CAMERA_EVENT, WPARAM(code), lParam); }
    static void Pump() { oz::test::CWindowDriver::ProcessEvents(20); }
    // The handle is tested first, so a panel that was never created counts as not shown.
    static bool Shown(const CWnd& wnd) { return wnd.GetSafeHwnd() && wnd.IsWindowVisible(); }

    std::shared_ptr<usbbridge::CUsbBridge> previousBridge;
};

} // namespace

// The expected numbers come from the document after the frame, not from constants, so the test
// holds whatever picture the camera delivers.
TEST_F(ViewAcquisitionPanelsTest, ControlFormShowsTheNewImage)
{
    Build();
    CImageControlForm* form = Window()->GetControlForm();
    ASSERT_NE(form, nullptr);
    CDlgImageInfo* info = form->GetInfoBar();
    ASSERT_NE(info, nullptr);
    struct SRow {
        const char* name;
        bool singleView;
    };
    for (const SRow& row : {SRow{"the frame stays in image 1", true}, SRow{"the frame is kept as a new image", false}}) {
        SCOPED_TRACE(row.name);
        protocol->SetSingleView(row.singleView);
        // Puts values into the bar that the new image cannot give, so a bar that is not refreshed
        // fails instead of passing on leftovers, above all in the second row.
        info->SetValues(-1, -1, 1);
        Command(1, 1);
        ASSERT_EQ(Mode(), 1);
        NextFrame();
        ASSERT_EQ(Mode(), 5);
        int low = 0, high = 0;
        doc->GetCurrentDisplayRange(low, high);
        // Both ends start at 0, so an equal pair would mean that no real range was found and the
        // comparisons below would prove little.
        ASSERT_LT(low, high);
        EXPECT_EQ(info->GetImageMinimum(), low);
        EXPECT_EQ(info->GetImageMaximum(), high);
        EXPECT_EQ(info->GetFullScale(), doc->GetCurrentFullScale());
    }
}

// The panel's controls are reached through hooks, so the test counts and compares the calls and
// needs no real controls.
TEST_F(ViewAcquisitionPanelsTest, ProtocolPanelFollowsTheMode)
{
    Build();
    std::vector<std::array<bool, 3>> enabled;
    int pageReads = 0, boardRefreshes = 0;
    auto& bar = oz::protocolbar::Env();
    // Keeps each call as a triple, in the order enabled, preview, locked, so both the number of
    // calls and their content can be checked.
    bar.enableExposureControls = [&](CWnd*, bool enable, bool preview, bool lock) {
        enabled.push_back({enable, preview, lock});
    };
    bar.refreshExposurePage = [&](CWnd*) { ++pageReads; };
    bar.refreshBoardControls = [&](CWnd*) { ++boardRefreshes; };
    // A hidden panel is left alone.
    view->SetAcquisitionMode(0);
    // The change to another mode and back happens before the panel is opened, so neither may
    // produce a call.
    view->SetAcquisitionMode(5);
    EXPECT_TRUE(enabled.empty());
    view->ToggleProtocolPanel(0);
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_protocolPanel.get()));

    struct SRow {
        int mode;
        std::array<bool, 3> controls;   // enabled, preview, locked
        int pageReads;
    };
    // Idle (5) is the one mode that enables the controls. The live view (0) sets preview, mode 2
    // sets lock, and 1, 3 and 4 leave all three off; 3 differs from the other two by reading the
    // exposure page once.
    const SRow rows[] = {
        {5, {true, false, false}, 0},  {0, {false, true, false}, 0}, {1, {false, false, false}, 0},
        {2, {false, false, true}, 0},  {3, {false, false, false}, 1}, {4, {false, false, false}, 0},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.mode);
        // Both records are emptied for each row, so exactly one call must come from this one
        // change of mode.
        enabled.clear();
        pageReads = 0;
        view->SetAcquisitionMode(row.mode);
        ASSERT_EQ(enabled.size(), 1u);
        EXPECT_EQ(enabled[0], row.controls);
        EXPECT_EQ(pageReads, row.pageReads);
    }
    // The table ends in mode 4; the commands below have to start from idle.
    view->SetAcquisitionMode(5);

    // Each command that acts refreshes the board's controls first; an
    // ignored one does not.
    enabled.clear();
    boardRefreshes = 0;
    Command(0);
    ASSERT_EQ(Mode(), 0);
    EXPECT_EQ(boardRefreshes, 1);
    ASSERT_FALSE(enabled.empty());
    // Only the last call is compared, since one command may set the controls more than once on its
    // way.
    EXPECT_EQ(enabled.back(), (std::array<bool, 3>{false, true, false}));
    Command(1, 1);
    EXPECT_EQ(Mode(), 0);
    EXPECT_EQ(boardRefreshes, 1) << "the gate refuses an exposure during the live view";
    // Command 0 toggles: the first one started the live view, this one ends it and brings the
    // second refresh.
    Command(0);
    ASSERT_EQ(Mode(), 5);
    EXPECT_EQ(boardRefreshes, 2);
    EXPECT_EQ(enabled.back(), (std::array<bool, 3>{true, false, false}));
}

// A 90 s exposure shows 60 s on the panels while it is running and 90 s again after its frame. The
// hook records both announcements in order.
TEST_F(ViewAcquisitionPanelsTest, LongExposureClampIsShownOnThePanels)
{
    struct SRow {
        const char* name;
        std::string block;   // "": camera type 3; the cooled camera is type 12
        int exposureMode;
        uint8_t binning;
        int32_t exposureMs;
        std::vector<std::pair<int32_t, bool>> shown;   // (time, in the time fields)
    };
    // An empty list means that the hook must not be called at all. 60000 ms is the limit itself
    // and is left alone; 90000 is above it and gives the pair 60000, 90000. With a binning value
    // of 1 the same 90000 passes unclamped.
    const SRow rows[] = {
        {"clamped on the slider, given back after the frame", "", 0, 2, 90000, {{60000, false}, {90000, false}}},
        {"the long-exposure mode of camera type 12 shows the time fields", "AUREL_6MEGA", 1, 2, 90000,
         {{60000, true}, {90000, false}}},
        {"a wide binning is never clamped", "", 0, 1, 90000, {}},
        {"60 s is not clamped", "", 0, 2, 60000, {}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The camera is chosen when the board is built, so each row needs a new one.
        Rebuild(row.block);
        view->CloseCoolingWindow();
        std::vector<std::pair<int32_t, bool>> shown;
        // Installed after Rebuild, which resets these hooks; set any earlier it would be lost.
        oz::document::AcquisitionEnv().panelsExposureTime = [&](int32_t ms, bool fields) {
            shown.emplace_back(ms, fields);
        };
        protocol->SetSingleView(true);
        protocol->SetExposureMode(row.exposureMode);
        // The row's binning travels in the sensitivity field of the exposure settings.
        protocol->GetExposureSettings()->sensitivity = row.binning;
        protocol->SetExposureTime(row.exposureMs);
        Command(1, 1);
        ASSERT_EQ(Mode(), 1);
        NextFrame();
        ASSERT_EQ(Mode(), 5);
        EXPECT_EQ(shown, row.shown);
        // The clamp may not stay in the protocol: 90000 must still be there after the frame, or
        // the next exposure would be shortened.
        EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, row.exposureMs);
    }
}

// No run is really started. The test sets the view's run members by hand and looks at the pair of
// flags that one update passes to the panels.
TEST_F(ViewAcquisitionPanelsTest, CapturePanelsFollowTheStepOfAMultipleImagingRun)
{
    struct SRow {
        const char* name;
        bool running;
        int stepMode;
        bool layoutForRun, stepKind;
    };
    // The step's mode decides both flags: 2 gives true for both, 1 and 0 give false for both.
    // Without a run the layout flag is false but the second one stays true, which tells it apart
    // from a manual or automatic step.
    const SRow rows[] = {
        {"no run", false, -1, false, true},
        {"a step the user starts", true, 2, true, true},
        {"a manual step", true, 1, false, false},
        {"an automatic step", true, 0, false, false},
    };
    Build();
    int stepMode = -1;
    // The step number is ignored and the local is captured by reference, so each row changes the
    // answer just by assigning it.
    oz::document::ModesEnv().metaStepMode = [&](int) { return stepMode; };
    std::vector<std::pair<bool, bool>> calls;
    oz::document::AcquisitionEnv().panelsRunControls = [&](bool layout, bool kind) { calls.emplace_back(layout, kind); };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        stepMode = row.stepMode;
        view->m_metaProtocolRunning = row.running ? 1 : 0;
        // The step is an index from 0, and -1 stands for no step; it has to agree with the running
        // flag above.
        view->m_metaProtocolStep = row.running ? 0 : -1;
        view->UpdateProtocolPanelButtons();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], std::make_pair(row.layoutForRun, row.stepKind));
    }
    // Ends the pretended run, so that the view closes as an idle one.
    view->m_metaProtocolRunning = 0;
    view->m_metaProtocolStep = -1;
}

// Unlike the test before, this one goes through the real pane and checks the buttons themselves.
TEST_F(ViewAcquisitionPanelsTest, PhotoPanelHidesStartDuringAStepItDoesNotStart)
{
    BuildWithPane();
    CFunctionDialog* pane = Window()->GetFunctionDialog();
    ASSERT_NE(pane, nullptr);
    // Function 3 opens the photo panel; the panel pointer is fetched only after this.
    pane->SendMessage(WM_PANEL_FUNCTION, 3, 0);
    CPhotoDlg* photo = pane->GetPhotoPanel();
    ASSERT_TRUE(photo && Shown(*photo));
    int stepMode = 1;
    oz::document::ModesEnv().metaStepMode = [&](int) { return stepMode; };
    // The program sets its multiple-imaging flag while the run goes on.
    PanelHost().SetMultipleImaging(true);
    // The run is noted in two places, the panel host's flag and the view's own members, and the
    // test sets both so that they agree.
    view->m_metaProtocolRunning = 1;
    view->m_metaProtocolStep = 0;
    view->UpdateProtocolPanelButtons();
    EXPECT_FALSE(Shown(photo->m_btnStart)) << "a manual step starts by itself";
    EXPECT_FALSE(Shown(photo->m_btnPreview));
    // Only the hook's answer changes from 1 to 2, so the return of Start is due to the mode of the
    // step alone. Preview stays hidden in both cases.
    stepMode = 2;
    view->UpdateProtocolPanelButtons();
    EXPECT_TRUE(Shown(photo->m_btnStart)) << "the user starts this step";
    EXPECT_FALSE(Shown(photo->m_btnPreview));
    // The run ends: every button is back.
    PanelHost().SetMultipleImaging(false);
    // Both places are cleared before the update, which otherwise would lay out the panel for a run
    // again.
    view->m_metaProtocolRunning = 0;
    view->m_metaProtocolStep = -1;
    view->UpdateProtocolPanelButtons();
    EXPECT_TRUE(Shown(photo->m_btnStart));
    EXPECT_TRUE(Shown(photo->m_btnPreview));
}

// The start of an exposure sets the tool bar from the protocol; on camera type 12 the frame sets
// it once more. The two parts check these moments separately.
TEST_F(ViewAcquisitionPanelsTest, ToolBarZoomFollowsTheProtocolsAutofit)
{
    Build();
    CDlgToolbarView* bar = view->GetToolbarPanel();
    ASSERT_TRUE(bar && bar->GetSafeHwnd());
    for (const uint8_t autofit : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(autofit));
        protocol->SetAutofit(autofit);
        // 37 differs from the expected 100, so the start itself must have set the zoom.
        bar->SetZoom(autofit != 0, 37);
        Command(1, 1);
        ASSERT_EQ(Mode(), 1);
        EXPECT_EQ(bar->IsZoomEditEnabled(), autofit == 0);
        EXPECT_EQ(bar->GetZoom(), 100);
        // Ends the exposure without waiting for a frame, so the next row starts idle.
        Command(4);
        ASSERT_EQ(Mode(), 5);
    }

    // Camera type 12: the frame of an image that does not autofit enables the zoom edit again.
    Rebuild("AUREL_6MEGA");
    view->CloseCoolingWindow();
    // The earlier pointer belonged to the window that Rebuild closed.
    bar = view->GetToolbarPanel();
    protocol->SetAutofit(0);
    protocol->SetSingleView(true);
    Command(1, 1);
    ASSERT_EQ(Mode(), 1);
    // Disabled by hand after the start, so that only the arriving frame can be what enables it
    // again.
    bar->EnableZoomEdit(false);
    NextFrame();
    ASSERT_EQ(Mode(), 5);
    EXPECT_TRUE(bar->IsZoomEditEnabled());
}

// Two states are watched: rotation, which a start ends, and the frozen flag, which each streamed
// frame sets and the final one clears.
TEST_F(ViewAcquisitionPanelsTest, ThreeDViewIsStillWhileFramesStream)
{
    Build();
    auto* probe = new CProbe3DView(view);
    // The view takes ownership and deletes the probe through the given function. The raw pointer
    // stays usable only while the view keeps it.
    view->m_p3DView = ViewOwned<CDlg3DView>(probe, [](CDlg3DView* p) { delete p; });
    probe->SetRotating();
    // The settings of a start stop the rotation.
    Command(0);
    ASSERT_EQ(Mode(), 0);
    // Checked before any frame arrives, so the start alone has to stop the rotation.
    EXPECT_FALSE(probe->IsRotating());
    NextFrame();
    EXPECT_TRUE(probe->Frozen()) << "a live frame";
    Command(0);
    ASSERT_EQ(Mode(), 5);
    EXPECT_FALSE(probe->Frozen()) << "the frame taken at the end";
    // A fluorescence exposure streams at its time.
    Command(1);
    // Command 1 without a second argument streams: a frame leaves the mode at 1 and a second
    // command ends it. With (1, 1), as in the other tests, the first frame ends the exposure.
    ASSERT_EQ(Mode(), 1);
    NextFrame();
    EXPECT_TRUE(probe->Frozen()) << "a streamed exposure frame";
    Command(1);
    ASSERT_EQ(Mode(), 5);
    EXPECT_FALSE(probe->Frozen());
}

// Sends the camera's event codes to a view and checks the mode, the images added and the wait
// window after each. The expected results depend on what was going on when the event came.
TEST_F(ViewAcquisitionPanelsTest, CameraEvents)
{
    struct SRow {
        const char* name;
        // Prepares the row and runs before the images are counted; check runs last and also cleans
        // up for the following row.
        std::function<void()> before;
        int code;
        LPARAM lParam;
        int modeAfter;
        int imagesAdded;
        int waitMode;   // -1: no wait window
        std::function<void()> check;
    };
    Build();
    // Each frame taken is kept as a new image, so imagesAdded can tell a taken frame from one that
    // was only shown.
    protocol->SetSingleView(false);
    int pendingPosted = 0;
    // The order matters, since all rows share one view. The first leaves the live view running
    // with a still image noted, and the second needs just that to take its image and reach mode 5.
    // The later ones start from idle.
    const std::vector<SRow> rows = {
        {"0: the live frame is shown and a still image noted",
         [&] { Command(0); view->ShowWaitWindow(0); }, 0, 0, 0, 0, -1,
         [&] { EXPECT_EQ(view->m_cameraEventPending, 1); }},
        {"1: the stream restarts and the still image is taken",
         [&] {}, 1, 0, 5, 1, -1,
         [&] { EXPECT_EQ(view->m_cameraEventPending, 0); }},
        {"1 without a still image: the wait window stays for the next frame",
         [&] { hub.Clear(); }, 1, 0, 5, 0, 1,
         [&] { EXPECT_GE(hub.Count(QStringLiteral("Play")), 1); view->DestroyWaitWindow(); }},
        {"1 with lParam: no wait window", [&] {}, 1, 1, 5, 0, -1, [&] {}},
        {"1 after a cancel: nothing is taken",
         [&] { view->m_cameraEventPending = 1; view->m_acquisitionCancelled = 1; }, 1, 1, 5, 0, -1,
         [&] { EXPECT_EQ(view->m_cameraEventPending, 1); view->m_cameraEventPending = 0; view->m_acquisitionCancelled = 0; }},
        {"2 with lParam: the frame is taken and the pending command posted",
         [&] { view->m_pendingCommand = 0; }, 2, 1, 5, 1, -1,
         [&] {
             // The field is back at 5 as soon as the command is posted. The command itself waits
             // in the queue, which is why the row expects mode 5 after the event and mode 0 only
             // after Pump.
             EXPECT_EQ(view->m_pendingCommand, 5);
             Pump();
             EXPECT_EQ(Mode(), 0) << "the posted live view started";
             // Counts that this check ran to its end; the total is compared once after the loop.
             ++pendingPosted;
             Command(0);
         }},
        {"2 in an exposure: the frame ends it",
         [&] { Command(1, 1); }, 2, 0, 5, 1, -1, [&] {}},
        {"2 in a live view: the view stops waiting for events",
         [&] { Command(0); }, 2, 0, 5, 0, 0, [&] { view->DestroyWaitWindow(); }},
        {"3 with 10: the connection is lost", [&] {}, 3, 10, 5, 0, -1,
         [&] { EXPECT_EQ(doubles.boxes->Count(284), 1); }},
        {"3 with 0: a camera still there changes nothing",
         [&] { Command(0); }, 3, 0, 0, 0, 0, [&] { Command(0); }},
        {"250: the error is told and the acquisition stops",
         [&] { Command(0); }, 250, 7, 5, 0, -1,
         [&] { EXPECT_EQ(doubles.boxes->Count(281), 1); }},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        row.before();
        // Taken after the preparation, so images that it may add are not charged to the event.
        const int start = Images();
        Event(row.code, row.lParam);
        EXPECT_EQ(Mode(), row.modeAfter);
        EXPECT_EQ(Images() - start, row.imagesAdded);
        EXPECT_EQ(view->WaitWindowMode(), row.waitMode);
        row.check();
    }
    EXPECT_EQ(pendingPosted, 1);

    // 4: a streamed exposure frame; a manual step of a multiple-imaging run
    // ends its stream once the seconds of the step passed 2.
    protocol->SetSingleView(true);
    oz::document::ModesEnv().metaStepMode = [](int) { return 1; };
    // The two values lie on either side of the limit: 2 s have not passed 2 and the stream goes
    // on, 3 s have and it ends.
    for (const int seconds : {2, 3}) {
        SCOPED_TRACE(seconds);
        Command(1);
        ASSERT_EQ(Mode(), 1);
        const uint64_t now = doubles.clock->NowMs() / 1000;
        // The start of the step is kept in whole seconds as a 64-bit number in two halves, the low
        // 32 bits first.
        view->m_metaStepStart[0] = int32_t(uint32_t(now & 0xFFFFFFFFu));
        view->m_metaStepStart[1] = int32_t(uint32_t(now >> 32));
        view->m_metaProtocolRunning = 1;
        view->m_metaProtocolStep = 0;
        // The test clock moves one second per frame, so exactly that many seconds lie between the
        // start of the step and the event.
        for (int i = 0; i < seconds; ++i) {
            doubles.clock->Advance(1000);
            NextFrame();   // the stream goes on
        }
        // Gives the event a wait window to remove; without it the check for -1 would pass even if
        // nothing was done.
        view->ShowWaitWindow(0);
        Event(4, 0);
        EXPECT_EQ(view->WaitWindowMode(), -1);
        // A stop that was posted takes effect only once the queue has run, so the mode is read
        // after this.
        Pump();
        EXPECT_EQ(Mode(), seconds > 2 ? 5 : 1);
        view->m_metaProtocolRunning = 0;
        view->m_metaProtocolStep = -1;
        // Only the stream of 2 s still runs. After 3 s the mode is already 5, and the command
        // would start a new exposure instead of ending one.
        if (Mode() != 5)
            Command(1);
        ASSERT_EQ(Mode(), 5);
    }

    // 3 with 0 when the camera is gone: the view stops waiting.
    Rebuild(std::string(), false);
    // Without a board no exposure can be started in the usual way, so the mode is set directly.
    // The same event left a live view untouched in the table above, where the camera was still
    // there.
    view->SetAcquisitionMode(1);
    Event(3, 0);
    EXPECT_EQ(Mode(), 5);
}

// Runs on the test clock, so each timer can be brought to one millisecond before its period and
// then onto it without real waiting.
TEST_F(ViewAcquisitionPanelsTest, TimersOfTheView)
{
    Build();
    std::vector<std::pair<int, int>> remaining;
    int presses = 0;
    auto& acq = oz::document::AcquisitionEnv();
    acq.panelsRemainingTime = [&](int elapsed, int left) { remaining.emplace_back(elapsed, left); };
    acq.pressStartExposure = [&] { ++presses; };
    struct SRow {
        const char* name;
        UINT_PTR id;
        uint64_t period;
        std::function<void()> start;
        // Looks for the effect of the timer and not just its end, because some timers go on after
        // they fired.
        std::function<bool()> fired;   // the timer's effect happened
        bool runsOn;                   // the timer keeps running after it fired
        std::function<void()> end;
    };
    const std::vector<SRow> rows = {
        {"1050: the progress shows the exposure's times", CImageView::kTimer1050, 200,
         [&] { remaining.clear(); view->StartProgress(5, 10, true); },
         [&] { return remaining.size() == 1; }, true, [&] { view->HideProgress(); }},
        {"1114 after the UV activation: the start-exposure button is pressed", CImageView::kTimerLiveGuard, 3000,
         [&] {
             // The guard waits for the activation time only with this flag on, which is why the
             // end of the row switches it off again.
             PanelHost().SetUvActivationOn(true);
             protocol->SetUvActivation(3000);
             protocol->SetExposureTime(2000);   // a frame watchdog longer than the activation
             Command(1);
             ASSERT_EQ(Mode(), 1);
         },
         [&] { return presses == 1 && Mode() == 1; }, false,
         [&] {
             view->DestroyWaitWindow();   // as the first frame does
             // The exposure is still streaming after the press was counted, so this command ends
             // it and the row finishes idle.
             Command(1);
             PanelHost().SetUvActivationOn(false);
             protocol->SetExposureTime(200);
         }},
        {"1587: the annotations blink while the image is annotated", CImageView::kTimerAnnotationBlink, 500,
         [&] {
             doc->SetCurrentAnnotationMode(1);
             doc->m_blinkPhase = 1;
             // The test starts the timer itself and stores the id where the view keeps it, so that
             // the view can stop it and reset the member.
             view->m_annotationBlinkTimer = view->SetTimer(CImageView::kTimerAnnotationBlink, 500);
         },
         [&] { return doc->m_blinkPhase == 0; }, true,
         [&] {
             // Leaving the annotation mode does not stop the timer at once. The next tick, 500 ms
             // later, finds the mode gone and stops it.
             doc->SetCurrentAnnotationMode(0);
             doubles.clock->Advance(500);
             EXPECT_FALSE(doubles.clock->IsTimerRunning(view->m_hWnd, CImageView::kTimerAnnotationBlink))
                 << "it stops once the image leaves the annotation mode";
             EXPECT_EQ(view->m_annotationBlinkTimer, 0u);
         }},
        {"1375: the magnifier comes back", CImageView::kTimerMagnifierResume, 1000,
         [&] { view->RestartMagnifierTimer(); }, [&] { return view->m_magnifierResumeTimer == 0; }, false,
         [&] {}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        row.start();
        ASSERT_TRUE(doubles.clock->IsTimerRunning(view->m_hWnd, row.id));
        // For the 3000 ms timer this goes to 2999 without an effect, and the single millisecond
        // below brings it, so both an early and a late timer would fail.
        doubles.clock->Advance(row.period - 1);
        EXPECT_FALSE(row.fired()) << "not before its period";
        doubles.clock->Advance(1);
        EXPECT_TRUE(row.fired());
        EXPECT_EQ(doubles.clock->IsTimerRunning(view->m_hWnd, row.id), row.runsOn);
        row.end();
        // Each row has to hand an idle view to the next one.
        EXPECT_EQ(Mode(), 5);
    }
}

// Compares the measured width of the caption with that of the button, so a longer text or a wider
// font fails here.
TEST_F(ViewAcquisitionPanelsTest, TheSetUpButtonShowsItsWholeCaptionBesideItsLamp)
{
    BuildWithPane();
    CFunctionDialog* pane = Window()->GetFunctionDialog();
    ASSERT_NE(pane, nullptr);
    pane->SendMessage(WM_PANEL_FUNCTION, 3, 0);
    CPhotoDlg* photo = pane->GetPhotoPanel();
    ASSERT_TRUE(photo && Shown(*photo));
    CButtonST& setup = photo->m_btnSetup;
    // Asserted because the font is dereferenced below to measure the text.
    ASSERT_NE(setup.GetOwnFont(), nullptr);
    CRect start, rc;
    photo->m_btnStart.GetWindowRect(&start);
    setup.GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), start.Height()) << "as high as the row";
    // Both rectangles are in screen coordinates and can be compared directly; equal edges mean
    // that there is no gap and no overlap.
    EXPECT_EQ(rc.left, start.right) << "beside Start";
    CBitmap lamp;
    ASSERT_TRUE(lamp.LoadBitmap(347));
    const int caption = oz::toolkit::TextWidth(setup, setup.GetOwnFont()->GetLogFont(), setup.GetWindowText());
    // An empty caption has no width and would pass the next check without proving anything.
    EXPECT_FALSE(setup.GetWindowText().isEmpty());
    EXPECT_LE(3 + lamp.Width() + caption, rc.Width()) << "the lamp and the whole caption";
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(photo, QString::fromLocal8Bit(out) + "/photo_panel.png");
}
