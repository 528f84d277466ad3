// The camera board's preview copy of a 2736 x 2200 frame (the large cooled
// sensor, window 2728 x 2192, upright, high byte of 16-bit samples or 8-bit
// samples) against a plain copy of the same bytes. The hub is a stub that
// leaves the raw buffer as it is, so only the copy is measured; the board
// allocates nothing per frame.
#include "acquisition/hardware/CameraHub.h"
#include "acquisition/hardware/CarteQuillon.h"
#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/ImageViewAccess.h"
#include "platform/usbbridge/UsbBridge.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

class CStubHub final : public CCameraHub {
public:
    int32_t dataWide = 1;
    int32_t GetID(int32_t* family) override { return *family = 2, 1; }
    int32_t ReadInf(uint8_t* buffer, int32_t length) override
    {
        static const char id[] = "AUREL_6MEGA";
        std::memset(buffer, 0, size_t(length));
        std::memcpy(buffer, id, sizeof id);
        return 1;
    }
    int32_t Init(ModuleFrameCallback, int32_t, HWND, HWND, int32_t) override { return 1; }
    int32_t UnInit() override { return 1; }
    int32_t Play() override { return 1; }
    int32_t Stop() override { return 1; }
    int32_t SetVideoMessage(uint32_t) override { return 1; }
    int32_t SetRes(int32_t) override { return 1; }
    int32_t SetFrameSpeed(int32_t) override { return 1; }
    int32_t GetImageData(uint8_t*, uint32_t) override { return 1; }
    int32_t SetExposureTimeMS(float) override { return 1; }
    int32_t GetExposureTimeMS(float* ms) override { return *ms = 40, 1; }
    int32_t CancelLongExposure(int32_t) override { return 1; }
    int32_t SetAeState(int32_t) override { return 1; }
    int32_t SetAnalogGain(int32_t) override { return 1; }
    int32_t SetBlackLevel(int32_t) override { return 1; }
    int32_t SetGamma(int32_t) override { return 1; }
    int32_t SetContrast(int32_t) override { return 1; }
    int32_t SetDataWide(int32_t) override { return 1; }
    int32_t GetDataWide(int32_t* on) override { return *on = dataWide, 1; }
    int32_t SaveParameter(int32_t) override { return 1; }
    int32_t SetCooled(int32_t) override { return 1; }
    int32_t GetTemperature(float* c) override { return *c = -20, 1; }
    void AnnounceDeviceChange(const char*, bool) override {}
    void WaitMs(uint32_t) override {}
};

class CStubView final : public CImageViewAccess {
public:
    HWND GetViewWindow() override { return reinterpret_cast<HWND>(uintptr_t(1)); }
    HWND GetDisplayWindow() override { return reinterpret_cast<HWND>(uintptr_t(1)); }
    void StartTimer1450(uint32_t) override {}
    void KillTimer1450() override {}
};

// No log file and no cabinet: the board's controller finds nothing.
class CQuietHost final : public CControllerHost {
public:
    QString BuildWorkingPath(const QString&) override { return QString(); }
};

void PreviewCopy(benchmark::State& state, bool wide)
{
    static CQuietHost host;
    SetControllerHost(&host);
    usbbridge::InstallBridge(std::make_shared<simcabinet::CSimUsbBridge>());
    CStubHub hub;
    hub.dataWide = wide ? 1 : 0;
    CStubView view;
    auto board = std::make_unique<CCarteQuillon>(&hub);
    board->AttachView(&view);
    board->SetBinning(1);
    board->PrepareFrameBuffer(true);
    const size_t pixels = size_t(board->m_nFrameWidth) * size_t(board->m_nFrameHeight);
    if (board->RawBufferSize() == 0 || pixels != size_t(2728) * 2192) {
        state.SkipWithError("no 2728 x 2192 frame");
        return;
    }
    for (size_t i = 0; i < board->RawBufferSize(); ++i)
        board->m_pRawBuffer[i] = uint8_t(i * 131);
    std::vector<uint8_t> dest(pixels);
    for (auto _ : state) {
        if (board->CopyPreviewFrame(dest.data(), dest.size()) != 1)
            state.SkipWithError("copy refused");
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void BM_PreviewCopy16(benchmark::State& state) { PreviewCopy(state, true); }
void BM_PreviewCopy8(benchmark::State& state) { PreviewCopy(state, false); }

// The same number of destination bytes copied in one block.
void BM_PlainCopy(benchmark::State& state)
{
    const size_t pixels = size_t(2728) * 2192;
    const size_t sourceBytes = size_t(state.range(0)) * 2736 * 2200;
    std::vector<uint8_t> source(sourceBytes, 7), dest(pixels);
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), pixels);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

} // namespace

BENCHMARK(BM_PreviewCopy16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewCopy8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
