// The camera and cabinet facade: defaults without a board and without a
// controller, the facade's own rules, and the cabinet operations against the
// simulated cabinet (focus drive on the simulated clock, door-guarded filter
// moves, controller unplug and replug).
#include "CabinetRig.h"
#include "RecordingHub.h"

#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/ImageViewAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

class CFacadeView : public CImageViewAccess {
public:
    HWND GetViewWindow() override { return reinterpret_cast<HWND>(uintptr_t(0x100)); }
    HWND GetDisplayWindow() override { return reinterpret_cast<HWND>(uintptr_t(0x200)); }
    void StartTimer1450(uint32_t) override {}
    void KillTimer1450() override {}
};

class FacadeTest : public CabinetTest {
protected:
    // A facade over the recording hub, with a cabinet of the firmware.
    std::unique_ptr<CCarte> Facade(const std::string& block, simcabinet::SFirmware fw = {5, 10, 'a'})
    {
        cabinet = AddCabinet(fw);
        hub.block = block;
        auto carte = std::make_unique<CCarte>(&hub);
        if (cabinet)
            cabinet->requests.clear();
        hub.Clear();
        return carte;
    }
    CRecordingHub hub;
    CFacadeView view;
};

} // namespace

TEST_F(FacadeTest, EveryDefaultWithoutABoard)
{
    CCarte carte{CCarte::SNoBoard{}};
    EXPECT_EQ(carte.Board(), nullptr);
    int32_t w = 0, h = 0;
    carte.GetFrameSize(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1024);
    carte.GetImageSize(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(carte.GetCameraBitDepth(), 12);
    EXPECT_EQ(carte.GetBinningFactor(), 1);
    EXPECT_EQ(carte.GetExposureSeconds(), 80);
    EXPECT_EQ(carte.GetRemainingExposureSeconds(), 0);
    EXPECT_EQ(carte.GetCameraType(), 0);
    EXPECT_TRUE(carte.IsCameraAbsent());
    EXPECT_FALSE(carte.IsCameraReady());
    EXPECT_FALSE(carte.IsCameraType12());
    EXPECT_FALSE(carte.IsStreaming());
    EXPECT_FALSE(carte.IsMinimumExposure());
    EXPECT_FALSE(carte.GetImageData());
    EXPECT_EQ(carte.InitSpotCamera(), 0);
    uint8_t bits[4];
    EXPECT_EQ(carte.CopyFrame(bits, sizeof bits), 0);
    EXPECT_EQ(carte.CopyPreviewFrame(bits, sizeof bits), 0);
    EXPECT_EQ(carte.CopyFrameToDib(bits, sizeof bits), 0);
    SSensorRect rect;
    EXPECT_EQ(carte.GetSensorRect(rect, true), 0);
    int32_t fw = 0, fh = 0;
    int16_t depth = 0, factor = 0;
    EXPECT_EQ(carte.GetFrameFormat(fw, fh, depth, factor), 0);
    EXPECT_EQ(carte.SetBinning(2), 1);
    EXPECT_EQ(carte.SetBitDepth(8), 1);
    EXPECT_TRUE(carte.SetRegion(0, 0, 10, 10));
    QStringList labels{"x"};
    EXPECT_FALSE(carte.GetBitDepthLabels(labels));
    EXPECT_TRUE(labels.isEmpty());
    EXPECT_FALSE(carte.GetBinningLabels(labels));
    EXPECT_TRUE(carte.GetResolutionText().isEmpty());
    EXPECT_EQ(carte.GetCropStep(), 0);
    float t = 0;
    EXPECT_FALSE(carte.GetSensorTemperature(t));
    // Cabinet defaults.
    EXPECT_FALSE(carte.ConnectController());
    EXPECT_TRUE(carte.IsControllerIdle());
    EXPECT_TRUE(carte.IsDoorClosed(true, 0));
    EXPECT_EQ(carte.GetLightBoardType(), 255);
    EXPECT_EQ(carte.GetFilterSlotCount(), 0);
    EXPECT_EQ(carte.GetFocusPosition(), -1);
    EXPECT_EQ(carte.GetTrayPosition(*std::make_unique<bool>(false)), 255);
    EXPECT_EQ(carte.GetStoredTableType(), -1);
    EXPECT_EQ(carte.GetLightTableType(), 0);
    EXPECT_EQ(carte.GetEpiModuleKind(), 0);
    EXPECT_EQ(carte.SetFilterPosition(2, false, false, 0), 0);
    EXPECT_TRUE(carte.GetControllerVersionText().isEmpty());
    EXPECT_EQ(carte.StopFocusMotor(), 1);
    EXPECT_EQ(carte.RunFocusMotor(true), 0);
    carte.DriveFocus(100, 0, 0);
    carte.ZoomIn();
    carte.StartPreview(&view);
    carte.StopCapture();
    // Fixed answers.
    EXPECT_TRUE(carte.IsSpotDriverReady());
    EXPECT_EQ(carte.GetSpotLiveFlag(), 0);
    QString a = "a", b = "b";
    carte.GetSpotCameraInfo(a, b);
    EXPECT_TRUE(a.isEmpty() && b.isEmpty());
}

TEST_F(FacadeTest, DefaultsWithoutAController)
{
    hub.family = 0; // no camera: no controller is built
    CCarte carte(&hub);
    ASSERT_NE(carte.Board(), nullptr);
    EXPECT_EQ(carte.Board()->Controller(), nullptr);
    EXPECT_TRUE(carte.IsCameraAbsent());
    bool flag = true;
    EXPECT_FALSE(carte.ConnectController());
    EXPECT_FALSE(carte.IsControllerConnected());
    EXPECT_FALSE(carte.DetectController());
    EXPECT_TRUE(carte.IsDoorClosed(true, 0));
    EXPECT_FALSE(carte.GetDoorOpen(flag));
    EXPECT_FALSE(carte.HasLightBoard());
    EXPECT_EQ(carte.GetLightBoardType(), 255);
    EXPECT_EQ(carte.GetFilterSlotCount(), 0);
    EXPECT_FALSE(carte.HasFilterWheel());
    EXPECT_EQ(carte.GetZoomPosition(), -1);
    int lo = 1, hi = 1;
    EXPECT_FALSE(carte.GetZoomCalibration(lo, hi));
    QString ap, zoom, focus;
    EXPECT_EQ(carte.GetLensTexts(ap, zoom, focus), 0);
    EXPECT_TRUE(carte.GetLensDescription().isEmpty());
    EXPECT_FALSE(carte.SetTransilluminator(true, 1, 0));
    EXPECT_FALSE(carte.GetUvEpiSources(flag, flag, flag, flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(carte.HasFixedLens());
    uint8_t kind = 9;
    EXPECT_FALSE(carte.IsOpticsReady(kind));
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(carte.ResetFilterWheel());
}

TEST_F(FacadeTest, OwnRulesOfTheFacade)
{
    auto carte = Facade("CMOS_CAMERA5MEGA");
    // Crop steps are held to 0..12.
    carte->SetCropStep(-3);
    EXPECT_EQ(carte->GetCropStep(), 0);
    carte->ZoomOut();
    EXPECT_EQ(carte->GetCropStep(), 0);
    carte->SetCropStep(20);
    EXPECT_EQ(carte->GetCropStep(), 12);
    carte->ZoomIn();
    EXPECT_EQ(carte->GetCropStep(), 12);
    carte->AttachView(&view);
    carte->ApplyCropStep();
    int32_t w = 0, h = 0;
    carte->GetFrameSize(w, h);
    EXPECT_EQ(w, 772);
    // The image size falls back only when both sides are below 10.
    carte->Board()->m_nFrameWidth = 0;
    carte->Board()->m_nFrameHeight = 0;
    carte->GetImageSize(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1024);
    carte->Board()->m_nFrameHeight = 1024;
    carte->GetImageSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 1024);
    // Type 13 lens texts: speed index, crop step, focus level.
    carte->SetCropStep(3);
    carte->IncreaseFocusLevel();
    carte->IncreaseFocusLevel();
    int position = 0;
    EXPECT_EQ(carte->SelectAperture(1, false, false, &position), 1);
    QString ap, zoom, focus;
    EXPECT_EQ(carte->GetLensTexts(ap, zoom, focus), 1);
    EXPECT_EQ(ap, "8");
    EXPECT_EQ(zoom, "1.38");
    EXPECT_EQ(focus, "30");
    for (int i = 0; i < 20; ++i)
        carte->DecreaseFocusLevel();
    EXPECT_EQ(carte->Board()->m_nFocusLevel, 1);
    // The remaining time never goes below 0.
    int64_t now = 100;
    carte->Board()->SetSecondsClock([&] { return now; });
    carte->StartExposure(2000, true, &view, 0);
    EXPECT_EQ(carte->GetRemainingExposureSeconds(), 2);
    now += 60;
    EXPECT_EQ(carte->GetRemainingExposureSeconds(), 0);
    carte->StopCapture();
    // The frame format: the sensor rectangle of the window, the bit depth, the binning factor.
    int32_t fw = 0, fh = 0;
    int16_t depth = 0, factor = 0;
    EXPECT_EQ(carte->GetFrameFormat(fw, fh, depth, factor), 1);
    EXPECT_EQ(fw, 772);
    EXPECT_EQ(depth, 12);
    EXPECT_EQ(factor, 1);
}

TEST_F(FacadeTest, CameraRemovalStopsTheStreamBeforeTheLibraryIsTold)
{
    auto carte = Facade("");
    carte->AttachView(&view);
    carte->StartLive(&view);
    ASSERT_TRUE(carte->IsStreaming());
    hub.Clear();
    carte->OnCameraDeviceChange("usb#cam", false);
    const int deviceChange = int(hub.calls.indexOf("DeviceChange(usb#cam,0)"));
    ASSERT_GE(deviceChange, 0);
    EXPECT_GE(hub.calls.indexOf("Stop"), 0);
    EXPECT_LT(hub.calls.indexOf("Stop"), deviceChange);
    EXPECT_FALSE(carte->IsStreaming());
}

TEST_F(FacadeTest, FocusDriveRunsOnTheSimulatedClock)
{
    struct Case {
        uint8_t amount, half;
        uint64_t ms;
    } const cases[] = {{100, 0, 3250}, {100, 1, 812}, {50, 0, 1625}};
    for (const Case& c : cases) {
        auto carte = Facade("PELLIX_KD_1", {2, 71, 'a'}); // a controller that does not manage the lights
        auto* controller = carte->Board()->Controller();
        ASSERT_TRUE(controller && controller->GetLensPresent());
        const uint64_t start = Now();
        carte->DriveFocus(c.amount, 0, c.half);
        EXPECT_GE(Now() - start, c.ms) << int(c.amount);
        EXPECT_LT(Now() - start, c.ms + 1000) << int(c.amount);
        EXPECT_FALSE(cabinet->requests.empty());
        cabinet->plugged = false;
    }
    // Amount 2 with half set is exactly 16 ms: one run at speed 50 on a
    // controller with the old focus-speed feature.
    {
        auto carte = Facade("PELLIX_KD_1", {2, 71, 'a'});
        ASSERT_TRUE(carte->Board()->Controller()->HasOldFocusSpeed());
        carte->DriveFocus(2, 0, 1);
        EXPECT_EQ(Count(2, 17), 1);
        cabinet->plugged = false;
    }
    // Calibrated move, type 12 with optics kind 4 (calibration near 100, far 900):
    // the step of amount 3 (24) becomes 5; amount 30 gives 240; a step back
    // from near the start stops at position 0 instead of wrapping to the far end.
    cabinet = AddCabinet({5, 10, 'a'});
    cabinet->status[2] = 0x88;
    cabinet->calibration = {0, 4000, 0, 4000, 100, 900};
    cabinet->travel = {0, 4000, 0, 4000, 0, 1000};
    cabinet->positions = {1000, 1000, 500};
    hub.block = "AUREL_6MEGA";
    CCarte carte(&hub);
    auto* controller = carte.Board()->Controller();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->GetOpticsKind(), 4);
    struct Move {
        uint8_t amount, direction;
        int focus;
    } const moves[] = {{3, 1, 495}, {30, 0, 735}, {100, 0, 900}, {0, 0, 100}, {30, 1, 0}};
    for (const Move& m : moves) {
        carte.DriveFocus(m.amount, m.direction, 0);
        Advance(10000);
        int a = 0, z = 0, f = 0;
        ASSERT_TRUE(controller->ReadLensPositions(a, z, f));
        EXPECT_EQ(f, m.focus) << int(m.amount);
    }
}

TEST_F(FacadeTest, DoorGuardedFilterMoveAsksUntilTheDoorCloses)
{
    auto carte = Facade("");
    ASSERT_TRUE(carte->HasFilterWheel());
    EXPECT_EQ(carte->GetFilterSlotCount(), 6);
    // The door opens during the move: the prompt; Retry once it is closed
    // again sends the move a second time, and that round ends the operation.
    cabinet->doorOpensAt = Now() + 50;
    host.retries = 1;
    host.onRetry = [&] {
        cabinet->doorOpen = false;
        cabinet->doorOpensAt = UINT64_MAX;
    };
    EXPECT_EQ(carte->SetFilterPosition(3, false, false, 0), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.boxes.front().startsWith("For safety reasons the door"));
    EXPECT_EQ(Count(3, 1), 2);

    // A controller without a wheel: one slot.
    cabinet->status[3] = 0;
    ASSERT_TRUE(carte->Board()->Controller()->ReadStatus());
    EXPECT_FALSE(carte->HasFilterWheel());
    EXPECT_EQ(carte->GetFilterSlotCount(), 1);
    EXPECT_FALSE(carte->ResetFilterWheel());
    cabinet->status[3] = 2;
    ASSERT_TRUE(carte->Board()->Controller()->ReadStatus());

    // Door open and Cancel: nothing is sent.
    cabinet->requests.clear();
    cabinet->doorOpen = true;
    host.retries = 0;
    host.boxes.clear();
    EXPECT_EQ(carte->SetFilterPosition(4, false, false, 0), 0);
    EXPECT_FALSE(host.boxes.empty());
    EXPECT_EQ(Count(3, 1), 0);
}

TEST_F(FacadeTest, AMuteCabinetEndsTheDoorPromptWithAnError)
{
    auto carte = Facade("");
    cabinet->doorOpen = true;
    ASSERT_TRUE(carte->RefreshLightingState(0));
    cabinet->mute = true;
    host.retries = 1000; // a user who keeps pressing Retry
    EXPECT_EQ(carte->SetFilterPosition(2, false, false, 0), 0);
    EXPECT_LE(host.boxes.size(), 2u);
    int a = 10, z = 10, f = 10, slot = 1, tray = 0;
    bool opened = false;
    EXPECT_FALSE(carte->PositionOptics(a, z, f, slot, tray, false, opened));
    EXPECT_TRUE(carte->IsDoorClosed(true, 0)); // a failed refresh reads closed
}

TEST_F(FacadeTest, LightingAndTableRules)
{
    auto carte = Facade("");
    EXPECT_EQ(carte->GetLightTableType(), 1); // not type 12
    // The "Mouse Pad" table forces the transilluminator on.
    struct CMousePadHost : CRecordingHost {
        bool IsMousePadTable() override { return true; }
    } mousePad;
    SetControllerHost(&mousePad);
    cabinet->requests.clear();
    EXPECT_TRUE(carte->SetTransilluminator(false, 1, 0));
    bool on = false;
    int v1 = 0, v2 = 0;
    EXPECT_TRUE(carte->GetTransilluminatorState(on, v1, v2));
    EXPECT_TRUE(on);
    EXPECT_EQ(v1, 1);
    SetControllerHost(&host);
    EXPECT_TRUE(carte->SetTransilluminator(false, 0, 0));
    EXPECT_TRUE(carte->GetTransilluminatorState(on, v1, v2));
    EXPECT_FALSE(on);
    // Firmware predicates.
    EXPECT_TRUE(carte->IsControllerFirmware510());
    EXPECT_TRUE(carte->IsControllerFirmware43());
    EXPECT_TRUE(carte->HasLightingControl());
    EXPECT_EQ(carte->GetControllerVersionText(), "5.10a");
    // The optics kind is fetched by GetOpticsKind and then answers HasMotorizedZoom.
    EXPECT_FALSE(carte->HasMotorizedZoom());
    EXPECT_TRUE(carte->GetOpticsKind());
    EXPECT_EQ(carte->HasMotorizedZoom(), carte->Board()->Controller()->GetOpticsKind() != 0);
    // Lens status above 128 is normalised and stored back.
    carte->Board()->Controller()->SetLensStatus(130);
    uint8_t kind = 0;
    EXPECT_TRUE(carte->IsOpticsReady(kind));
    EXPECT_EQ(carte->Board()->Controller()->GetLensStatus(), 2);
    // The tray focus table: one value replaced, the others kept.
    int values[7] = {};
    ASSERT_TRUE(carte->ReadTrayFocusTable(values));
    carte->SetTrayFocus(2, 4321);
    int back[7] = {};
    ASSERT_TRUE(carte->ReadTrayFocusTable(back));
    EXPECT_EQ(back[2], 4321);
    EXPECT_EQ(back[0], values[0]);
    EXPECT_EQ(back[6], values[6]);
}

TEST_F(FacadeTest, TheTrayRequestKeepsTheFocusForTheTrayInTheController)
{
    cabinet = AddCabinet({5, 10, 'a'});
    cabinet->status[2] = 0x88; // motorised lens of optics kind 4
    CCarte carte(&hub);
    cabinet->trayFocus = {11, 12, 13, 14, 15, 16, 17};
    struct Case {
        int tray, focus, alternate;
        size_t entry;
    } const cases[] = {
        {3, 2222, 0, 2},
        {5, 3333, 0, 4},
        {5, 3000, 1, 5}, // the conversion screen's entry
        {1, 1500, 1, 0}, // other trays keep their own entry
    };
    std::array<int, 7> expected = cabinet->trayFocus;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        cabinet->trayPosition = c.tray;
        cabinet->positions[2] = c.focus;
        carte.ApplyTrayPosition(c.alternate);
        expected[c.entry] = c.focus;
        EXPECT_EQ(cabinet->trayFocus, expected);
    }
}

TEST_F(FacadeTest, ControllerUnplugAndReplug)
{
    auto carte = Facade("NOVIX_KD_1", {5, 10, 'a'}); // board id 50
    ASSERT_TRUE(carte->ConnectController());
    // Still there: kept.
    EXPECT_TRUE(carte->DetectController());
    // Unplugged: a new controller replaces the old one, which leaves without a word.
    cabinet->plugged = false;
    EXPECT_FALSE(carte->DetectController());
    ASSERT_NE(carte->Board()->Controller(), nullptr);
    EXPECT_FALSE(carte->IsControllerConnected()); // the new controller found no cabinet
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(carte->Board()->Controller()->GetBoardId(), 50);
    EXPECT_FALSE(carte->ConnectController());
    EXPECT_FALSE(carte->ConnectController()); // tried once
    // Replugged: the re-detection keeps the controller and allows one more connection.
    cabinet->plugged = true;
    EXPECT_TRUE(carte->DetectController());
    EXPECT_TRUE(carte->ConnectController());
    EXPECT_TRUE(carte->IsControllerConnected());
    EXPECT_TRUE(carte->DetectController());
}
