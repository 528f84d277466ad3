// Frames per second of the module family through the camera hub: from the
// simulated camera to the caller's buffer at full resolution, one frame
// message and one copy per frame, against the camera's own frame rate in the
// same run. The camera runs on a fast boundary clock (20 times real time) so
// that the libraries, not the camera, would be what limits the rate.
#include "camera/hub/CamHub.h"
#include "platform/messages/Messages.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_module_camera";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

class CFrameWindow : public CMsgWnd
{
public:
    UINT frameMessage = 0;
    int frames = 0;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == frameMessage)
            ++frames;
        return CMsgWnd::WindowProc(msg, w, l);
    }
};

// range(0): 1 second generation (12.5 frames a second, 8 bits), 0 first generation.
void BM_ModuleFramesToCallerBuffer(benchmark::State& state)
{
    ensureApp();
    QTemporaryDir root;
    SetFoldersRoot(root.path());
    oz::mdev::SetSystemUsbRoot("");
    constexpr double kScale = 20.0;
    oz::mdev::SetTimeScale(kScale);
    const bool second = state.range(0) == 1;
    oz::sim::SimModuleInstallation sim(
        oz::sim::SimModuleOptions{second ? oz::sim::ModuleGeneration::Second : oz::sim::ModuleGeneration::First});
    CFrameWindow window;
    window.frameMessage = RegisterWindowMessage("UserDefMsg");
    int32_t family = 0;
    CamerasGetID(&family);
    if (CamerasInit(nullptr, 0, nullptr, window.GetSafeHwnd(), 0) != 1) {
        state.SkipWithError("the simulated camera did not open");
        return;
    }
    CamerasPlay();
    CamerasSetVideoMessage(window.frameMessage);
    CamerasSetAeState(0);
    CamerasSetExposureTimeMS(40.0f);
    if (second)
        CamerasSetFrameSpeed(0);
    std::vector<uint8_t> buffer(1360 * 1024 * 2);
    // Settle: a few frames at the final settings.
    for (int seen = window.frames; window.frames < seen + 3;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const uint64_t sentBefore = sim.Camera().FramesSent();
    int64_t copied = 0;
    for (auto _ : state) {
        const int seen = window.frames;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (window.frames == seen && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        int32_t wide = 0;
        if (CamerasGetImageData(buffer.data(), uint32_t(buffer.size()), &wide) == 1)
            ++copied;
    }
    const uint64_t sent = sim.Camera().FramesSent() - sentBefore;
    CamerasStop();
    CamerasUnInit();
    oz::mdev::SetTimeScale(1.0);
    SetFoldersRoot(QString());
    state.counters["frames_copied_per_s"] = benchmark::Counter(double(copied), benchmark::Counter::kIsRate);
    state.counters["camera_frames_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ModuleFramesToCallerBuffer)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
