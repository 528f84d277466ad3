// Exposures as a user takes them on the simulated hardware: the program
// starts on the simulated module camera and a new simulated cabinet, the
// exposure time is set in the photo panel and the exposure started with the
// mouse, and the image window is captured. Camera time runs kTimeScale times
// faster than real time, paced by the program, and the program's clock (its
// timers, the frame watchdog) runs on camera time, so a minute's exposure
// costs three seconds.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/PanelMessages.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/tests/CameraTime.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowRegistry.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr double kTimeScale = 20.0;
constexpr uint32_t kLeadMs = 200;   // how far camera time may run ahead of the program

QString SourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

void SaveShot(CWnd* wnd, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
}

// Message boxes that stay open a while, as a user reads them: the box's own
// message loop runs (frames arrive, timers fire) for `openMs` of camera time
// before it is answered. Records how many were open at once.
class CBoxesThatStayOpen : public oz::test::CScriptedMessageBoxes
{
public:
    int Show(const oz::CMessageBoxRequest& box) override
    {
        ++m_open;
        mostOpen = std::max(mostOpen, m_open);
        if (whileOpen)
            whileOpen(openMs);
        --m_open;
        return CScriptedMessageBoxes::Show(box);
    }
    uint64_t openMs = 0;
    std::function<void(uint64_t)> whileOpen;
    int mostOpen = 0;
    int Open() const { return m_open; }

private:
    int m_open = 0;
};

class SimulatedExposuresTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetFoldersRoot(m_dir.path());
        oz::CWindowRegistry::SetRegistryFolder(m_dir.path() + "/registry");
        oz::res::SetResourcesFolder(SourceDir() + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        oz::SetTextsFolder(SourceDir() + "/resources/texts");
        m_savedUsb = oz::mdev::SystemUsbRoot();
        oz::mdev::SetSystemUsbRoot("");
        clock = std::make_shared<oz::test::CCameraTimeClock>(kTimeScale, kLeadMs);
        // The program's own simulated cameras, and a new cabinet as the
        // simulator makes it (on a clock that moves when the program waits).
        ASSERT_TRUE(UseSimulatedCamerasIfNone());
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        cabinet = std::make_shared<simcabinet::CSimCabinet>(simcabinet::SFirmware{5, 10, 'a'});
        bridge->Attach(cabinet);
        m_previousBridge = usbbridge::InstallBridge(bridge);
        boxes->whileOpen = [this](uint64_t ms) { Run(ms); };
        m_scopedBoxes = std::make_unique<oz::CScopedService<oz::IMessageBoxService>>(boxes);
        m_scopedClock = std::make_unique<oz::CScopedService<oz::IClockService>>(clock);
    }
    void TearDown() override
    {
        if (app) {
            if (frame && CWnd::FromHandle(frame->m_hWnd) == frame)
                frame->DestroyWindow();
            app->ExitInstance();
            app.reset();
        }
        m_scopedClock.reset();
        m_scopedBoxes.reset();
        usbbridge::InstallBridge(m_previousBridge);
        RemoveSimulatedCameras();
        clock.reset();
        oz::mdev::SetSystemUsbRoot(m_savedUsb);
        oz::CWindowRegistry::SetRegistryFolder(QString());
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        oz::SetTextsFolder(QString());
        SetFoldersRoot(QString());
    }

    // Starts the program and opens the photo panel of its image window.
    void Start()
    {
        app = std::make_unique<CTessaroApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_FALSE(app->Carte().IsCameraAbsent());
        CImageFrame* imageFrame = frame->GetActiveImageFrame();
        ASSERT_NE(imageFrame, nullptr);
        pane = imageFrame->GetFunctionDialog();
        view = imageFrame->GetImageViewPane();
        ASSERT_TRUE(pane && view);
        if (view->m_pCoolingDlg)
            view->CloseCoolingWindow();
        pane->SendMessage(oz::panel::WM_PANEL_FUNCTION, 3, 0);   // the manual capture side
        photo = pane->GetPhotoPanel();
        ASSERT_TRUE(photo && photo->GetSafeHwnd());
        Run(100);
    }

    // Runs the program for `cameraMs` of camera time, or until done() holds
    // (true).
    bool Run(uint64_t cameraMs, const std::function<bool()>& done = nullptr)
    {
        const uint64_t start = oz::mdev::NowUs();
        const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            if (done && done())
                return true;
            if (oz::mdev::NowUs() - start >= cameraMs * 1000 || std::chrono::steady_clock::now() > realEnd)
                return !done;
        }
    }

    // The user sets the exposure time in the photo panel and clicks its start button.
    void StartExposureOf(int32_t ms)
    {
        if (photo->IsSliderMode()) {
            // The slider tells its position in steps of 40 ms when it is let go.
            photo->SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CPhotoDlg::IDC_SLIDER, ms / 40);
        } else {
            const int32_t minutes = ms / 60000, seconds = ms / 1000 % 60, tenths = ms / 100 % 10;
            for (auto [edit, value] : {std::pair{&photo->m_edMinutes, minutes}, std::pair{&photo->m_edSeconds, seconds},
                                       std::pair{&photo->m_edTenths, tenths}}) {
                edit->SetSel(0, -1);
                oz::test::CWindowDriver::Type(edit, QString::number(value));
            }
        }
        Run(1200);   // the panel takes one click a second
        const int before = Mode();
        CRect button;
        photo->m_btnStart.GetClientRect(&button);
        oz::test::CWindowDriver::Click(&photo->m_btnStart, button.CenterPoint());
        // The command travels from the panel through the frame to the view.
        Run(20000, [&] { return Mode() != before; });
    }

    int Mode() const { return view->GetAcquisitionMode(); }
    CAcqProtocol& Protocol() { return *app->m_pProtocol; }

    std::shared_ptr<CBoxesThatStayOpen> boxes = std::make_shared<CBoxesThatStayOpen>();
    std::shared_ptr<oz::test::CCameraTimeClock> clock;
    std::shared_ptr<simcabinet::CSimUsbBridge> bridge;
    std::shared_ptr<simcabinet::CSimCabinet> cabinet;
    std::unique_ptr<CTessaroApp> app;
    CMainFrame* frame = nullptr;
    CFunctionDialog* pane = nullptr;
    CImageView* view = nullptr;
    CPhotoDlg* photo = nullptr;

private:
    QTemporaryDir m_dir;
    std::string m_savedUsb;
    std::shared_ptr<usbbridge::CUsbBridge> m_previousBridge;
    std::unique_ptr<oz::CScopedService<oz::IMessageBoxService>> m_scopedBoxes;
    std::unique_ptr<oz::CScopedService<oz::IClockService>> m_scopedClock;
};

} // namespace

TEST_F(SimulatedExposuresTest, ANewCabinetExposesWithoutWarningsAndATrayInTheWayIsWarnedOf)
{
    Start();
    // The program's own protocol: fluorescence on the light table.
    ASSERT_EQ(Protocol().GetAcquisitionKind(), 0);
    ASSERT_EQ(Protocol().GetExposureSettings()->lighting, 1);
    struct SRow {
        const char* name;
        int tray;        // the tray the cabinet detects (0: none)
        int warnings;    // text 580: a tray between the camera and the light table
    };
    const SRow rows[] = {
        {"the cabinet as it starts", 0, 0},
        {"a tray put in (fault injection)", 2, 1},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        cabinet->trayPosition = row.tray;
        boxes->shown.clear();
        StartExposureOf(200);
        ASSERT_EQ(Mode(), 1);
        const uint64_t frames = SimulatedModuleCamera()->FramesSent();
        ASSERT_TRUE(Run(20000, [&] { return SimulatedModuleCamera()->FramesSent() > frames + 2; }));
        EXPECT_EQ(boxes->Count(580), row.warnings);
        EXPECT_EQ(int(boxes->shown.size()), row.warnings) << "no other message";
        SaveShot(frame, row.tray ? "exposure_tray.png" : "exposure_ready.png");
        StartExposureOf(200);   // the same button ends the exposure
        ASSERT_TRUE(Run(20000, [&] { return Mode() == 5; }));
    }
}

TEST_F(SimulatedExposuresTest, LongExposuresDeliverTheirImage)
{
    Start();
    // Fluorescence (the program's own protocol): an exposure of a second
    // streams a frame a second until it is ended.
    StartExposureOf(1000);
    ASSERT_EQ(Mode(), 1);
    const uint64_t before = SimulatedModuleCamera()->FramesSent();
    Run(8000);
    EXPECT_EQ(boxes->Count(282), 0) << "the camera answered";
    EXPECT_EQ(Mode(), 1);
    // A frame a second, less the read-out and the start of the stream.
    EXPECT_GE(SimulatedModuleCamera()->FramesSent() - before, 3u) << "frames keep coming";
    StartExposureOf(1000);
    ASSERT_TRUE(Run(20000, [&] { return Mode() == 5; }));

    // Chemiluminescence: one exposure of the time typed, one image.
    Protocol().SetAcquisitionKind(1);
    pane->SendMessage(oz::panel::WM_PANEL_FUNCTION, 3, 0);
    photo = pane->GetPhotoPanel();
    ASSERT_FALSE(photo->IsSliderMode());
    for (const int32_t ms : {1000, 10000, 60000}) {
        SCOPED_TRACE(ms);
        boxes->shown.clear();
        const uint64_t start = oz::mdev::NowUs();
        StartExposureOf(ms);
        ASSERT_EQ(Mode(), 1);
        // The camera drops the first frame at the new time, then exposes the image.
        EXPECT_TRUE(Run(2 * uint64_t(ms) + 15000, [&] { return Mode() == 5; })) << "the image came";
        const uint64_t took = (oz::mdev::NowUs() - start) / 1000;
        EXPECT_GE(took, uint64_t(ms)) << "after the exposure";
        EXPECT_EQ(boxes->Count(282), 0);
        CImagesDoc* doc = view->GetImagesDoc();
        ASSERT_NE(doc, nullptr);
        // The image shown is the copy kept of the acquired one: its record
        // holds the exposure too.
        EXPECT_EQ(doc->GetCurrentImageRecord().GetExposureTime(), ms);
        EXPECT_EQ(doc->GetImage(1)->GetRecord().GetExposureTime(), ms);
    }
    SaveShot(frame, "exposure_60s.png");
}

// The photo panel's countdown shows the exposure the image is made of: the
// camera first drops the frame under way at the new time (a whole exposure),
// so the counter holds the full time until that frame is done and reaches
// "00 min 00 sec" as the image comes, not one exposure before it.
TEST_F(SimulatedExposuresTest, TheCountdownRunsOutWhenTheImageComes)
{
    Start();
    Protocol().SetAcquisitionKind(1);   // one exposure, one image
    pane->SendMessage(oz::panel::WM_PANEL_FUNCTION, 3, 0);
    photo = pane->GetPhotoPanel();
    constexpr uint64_t kExposureMs = 10000;
    StartExposureOf(int32_t(kExposureMs));
    ASSERT_EQ(Mode(), 1);
    const uint64_t start = oz::mdev::NowUs() / 1000;
    std::map<QString, uint64_t> firstShown;   // text -> camera ms after the start
    const bool done = Run(3 * kExposureMs + 15000, [&] {
        if (Mode() == 1)
            firstShown.emplace(photo->m_progress.GetText(), oz::mdev::NowUs() / 1000 - start);
        return Mode() == 5;
    });
    const uint64_t came = oz::mdev::NowUs() / 1000 - start;
    ASSERT_TRUE(done) << "the image came";
    EXPECT_EQ(boxes->Count(282), 0);
    ASSERT_EQ(firstShown.count(QStringLiteral("00 min 00 sec")), 1u) << "the countdown reached 0";
    const uint64_t zero = firstShown[QStringLiteral("00 min 00 sec")];
    std::printf("countdown at 0 after %llu ms, image after %llu ms\n", (unsigned long long)zero,
                (unsigned long long)came);
    // The image takes the dropped frame and its own: two exposures.
    EXPECT_GE(came, 2 * kExposureMs);
    // The counter ran out at most a second or two before the image came.
    EXPECT_LE(came - zero, 2500u) << "the countdown ran out an exposure too early";
    EXPECT_GE(zero + 1000, 2 * kExposureMs - 2000) << "it counted the image's exposure";
}

TEST_F(SimulatedExposuresTest, ACameraThatStopsAnsweringGivesOneMessageAndTheSampleIsLeftInTheDark)
{
    Start();
    StartExposureOf(1000);
    ASSERT_EQ(Mode(), 1);
    const uint64_t frames = SimulatedModuleCamera()->FramesSent();
    ASSERT_TRUE(Run(20000, [&] { return SimulatedModuleCamera()->FramesSent() > frames + 1; }));
    Run(500);
    bool tableOn = false;
    int a = 0, b = 0;
    ASSERT_TRUE(app->Carte().GetTransilluminatorState(tableOn, a, b));
    ASSERT_TRUE(tableOn) << "the protocol's light table lights the sample";
    SaveShot(frame, "before_hang.png");

    // The sensor hangs. While the user reads the message, a late frame comes
    // now and then (every four seconds, longer than the watchdog waits).
    oz::sim::SimModuleCamera& camera = *SimulatedModuleCamera();
    camera.HoldFrames(true);
    boxes->whileOpen = [&](uint64_t) {
        if (boxes->Open() > 1)
            return;   // a second message is closed at once
        for (int i = 0; i < 4; ++i) {
            Run(4000);
            const uint64_t sent = camera.FramesSent();
            camera.HoldFrames(false);
            Run(3000, [&] { return camera.FramesSent() > sent; });
            camera.HoldFrames(true);
        }
    };
    Run(30000, [&] { return boxes->Count(282) > 0 && Mode() == 5; });
    EXPECT_EQ(boxes->Count(282), 1);
    EXPECT_EQ(boxes->mostOpen, 1) << "one message at a time";
    EXPECT_EQ(Mode(), 5);
    boxes->whileOpen = nullptr;
    Run(10000);
    EXPECT_EQ(boxes->Count(282), 1) << "and no other afterwards";
    ASSERT_TRUE(app->Carte().GetTransilluminatorState(tableOn, a, b));
    EXPECT_FALSE(tableOn) << "the light is off";
    SaveShot(frame, "after_hang.png");
    camera.HoldFrames(false);
}

// A frame read that fails at the camera's driver ends the camera's stream:
// the user is told of the camera error at once, by its own message, not by
// the watchdog's "no response" some seconds later, and the light goes off.
TEST_F(SimulatedExposuresTest, AReadErrorOfTheCameraEndsTheExposureAtOnceWithTheCameraError)
{
    Start();
    StartExposureOf(1000);
    ASSERT_EQ(Mode(), 1);
    oz::sim::SimModuleCamera& camera = *SimulatedModuleCamera();
    const uint64_t frames = camera.FramesSent();
    ASSERT_TRUE(Run(20000, [&] { return camera.FramesSent() > frames + 1; }));
    bool tableOn = false;
    int a = 0, b = 0;
    ASSERT_TRUE(app->Carte().GetTransilluminatorState(tableOn, a, b));
    ASSERT_TRUE(tableOn);
    // The reads of a frame and of its retry fail (a frame's reads are
    // queued four at a time).
    camera.FailReads(8);
    const uint64_t failedAt = oz::mdev::NowUs();
    ASSERT_TRUE(Run(20000, [&] { return boxes->Count(281) > 0 && Mode() == 5; })) << "the camera error";
    // Well before the watchdog (three seconds at least) would have given up.
    EXPECT_LT(oz::mdev::NowUs() - failedAt, 2500000u);
    camera.FailReads(0);
    Run(5000);
    EXPECT_EQ(boxes->Count(281), 1);
    EXPECT_EQ(boxes->Count(282), 0) << "no second message for the same failure";
    EXPECT_EQ(Mode(), 5);
    ASSERT_TRUE(app->Carte().GetTransilluminatorState(tableOn, a, b));
    EXPECT_FALSE(tableOn) << "the light is off";
}
