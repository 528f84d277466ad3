// Frames per second of each camera family through the camera hub: from the
// simulated camera to the caller's buffer at full resolution, one frame
// message and one copy per frame, against the camera's own frame rate in the
// same run. The cameras run on a fast boundary clock so that the libraries,
// not the camera, would be what limits the rate.
#include "camera/hub/CamHub.h"
#include "camera/kernel/Lumakern.h"
#include "platform/messages/Messages.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "platform/usbdevice/UsbDevice.h"
#include "simulator/kernel_camera/SimKernelCamera.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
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

// range(0): 1 second generation (12.5 frames a second, 8 bits), 0 first generation;
// range(1): 1 a living picture (noise and sway in every frame), 0 a still one.
void BM_ModuleFramesToCallerBuffer(benchmark::State& state)
{
    ensureApp();
    QTemporaryDir root;
    SetFoldersRoot(root.path());
    oz::mdev::SetSystemUsbRoot("");
    constexpr double kScale = 20.0;
    oz::mdev::SetTimeScale(kScale);
    const bool second = state.range(0) == 1;
    oz::sim::SimModuleOptions options{second ? oz::sim::ModuleGeneration::Second : oz::sim::ModuleGeneration::First};
    if (state.range(1) == 1) {
        // The living picture the program's simulated camera gives.
        options.noise = 24;
        options.swayPixels = 6;
    }
    oz::sim::SimModuleInstallation sim(options);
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

// The kernel boundary's clock running `scale` times faster than real time.
class CScaledClock : public oz::usb::Clock
{
public:
    explicit CScaledClock(double scale) : m_scale(scale) {}
    uint32_t TickMs() override
    {
        const std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - m_start;
        return uint32_t(uint64_t(real.count() * m_scale) & 0xFFFFFFFFu);
    }
    void SleepMs(uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms / m_scale));
    }

private:
    double m_scale;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// The kernel family: the 1360 x 1024 chemiluminescence camera (product 0xE004)
// at its full picture, 8 bits, 40 ms exposure, the fastest pixel clock; the
// hub's session reads, decodes and announces each frame.
void BM_KernelFramesToCallerBuffer(benchmark::State& state)
{
    ensureApp();
    QTemporaryDir root;
    SetFoldersRoot(root.path());
    const QString savedDir = QDir::currentPath();
    QDir::setCurrent(root.path());   // the kernel library's configuration folder "./"
    oz::mdev::SetSystemUsbRoot("");
    constexpr double kScale = 4.0;
    oz::usb::InstallClock(std::make_shared<CScaledClock>(kScale));
    auto bus = std::make_shared<oz::sim::SimKernelCameraBus>();
    oz::usb::InstallProvider(bus);
    auto camera = std::make_shared<oz::sim::SimKernelCamera>(oz::sim::ProfileFor(0x0547, 0xE004, 0));
    bus->Plug(camera);
    CFrameWindow window;
    window.frameMessage = RegisterWindowMessage("UserDefMsg");
    const auto cleanUp = [&] {
        oz::usb::RemoveProvider(bus);
        oz::usb::InstallClock(nullptr);
        QDir::setCurrent(savedDir);
        SetFoldersRoot(QString());
    };
    if (CamerasInit(nullptr, 0, nullptr, window.GetSafeHwnd(), 0) != 1) {
        state.SkipWithError("the simulated kernel camera did not open");
        cleanUp();
        return;
    }
    CamerasSetAeState(0);
    CamerasSetFrameSpeed(0);
    CamerasSetExposureTimeMS(40.0f);
    CamerasPlay();
    CamerasSetVideoMessage(window.frameMessage);
    std::vector<uint8_t> buffer(1368 * 1032 * 2);
    for (int seen = window.frames; window.frames < seen + 3;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const uint32_t sentBefore = camera->FrameCount();
    int64_t copied = 0;
    for (auto _ : state) {
        const int seen = window.frames;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (window.frames == seen && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (CamerasGetImageData(buffer.data(), uint32_t(buffer.size()), nullptr) == 1)
            ++copied;
    }
    const uint32_t sent = camera->FrameCount() - sentBefore;
    CamerasStop();
    CamerasUnInit();

    // The simulated camera alone: frames read straight through the kernel
    // library with the same settings, nothing decoded or copied. The camera
    // starts its next frame when one is read, so this is its own rate.
    double aloneRate = 0;
    InitDevice("./");
    if (DeviceCount() > 0) {
        const char* name = DeviceName(0);
        SetResolution(0, name);
        SetAutoExposure(0, name);
        SetPixelclock(0, name);
        SetExposure(40.0f, name);
        ResumeDevice(name);
        std::vector<uint8_t> raw(size_t(RecvMemSize(name)));
        GetRawData(raw.data(), int(raw.size()), name);
        int frames = 0;
        const auto start = std::chrono::steady_clock::now();
        std::chrono::duration<double> spent{};
        while (spent.count() < 2.0) {
            if (GetRawData(raw.data(), int(raw.size()), name) == 0)
                ++frames;
            spent = std::chrono::steady_clock::now() - start;
        }
        aloneRate = frames / spent.count();
    }
    ExitDevice();
    cleanUp();
    state.counters["frames_copied_per_s"] = benchmark::Counter(double(copied), benchmark::Counter::kIsRate);
    state.counters["camera_frames_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
    state.counters["camera_alone_frames_per_s"] = aloneRate;
}

}  // namespace

BENCHMARK(BM_KernelFramesToCallerBuffer)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ModuleFramesToCallerBuffer)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1})->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
