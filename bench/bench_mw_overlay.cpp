// Molecular-weight overlay: one redraw of 40 lanes with 30 bands each (lane
// outlines, band marks and labels) on a 1600 x 1200 view of a 4096 x 4096
// gel at fit-to-window zoom. A frame at 60 Hz leaves 16.7 ms.
#include "analysis/mw/MwAnalyse.h"

#include "bench/BenchPinning.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_mw_overlay";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

constexpr int kGel = 4096, kLanes = 40, kBands = 30;

void LayGel(lanix::CMwAnalyse& a)
{
    a.SetImage(nullptr, kGel, kGel);
    a.frame.SetBounds(kGel, kGel);
    a.frame.rect = lanix::MwRect{40, 60, kGel - 40, kGel - 60};
    a.frame.laneCount = kLanes;
    a.frame.laneGap = 8;
    a.frame.BuildLanes(a, true, true);
    for (auto& lane : a.lanes)
        for (int b = 0; b < kBands; ++b) {
            lane->bandPositions.push_back(uint16_t(60 + b * 120));
            lane->bandValues.push_back(1000.0 / (b + 1));
        }
    a.detection.showMolecularWeights = 1;
}

// range(0): the step shown (1 lane definition with the frame, 2 band detection with labels).
void BM_MwOverlayRedraw40Lanes(benchmark::State& state)
{
    EnsureApp();
    const bool pinned = oz::bench::PinToCurrentProcessor();
    lanix::CMwAnalyse a;
    LayGel(a);
    a.group = 1;
    a.step = uint8_t(state.range(0));
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    CBitmap bitmap;
    bitmap.Attach(image);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    const double zoom = 1200.0 / kGel;
    for (auto _ : state) {
        a.Draw(&dc, RECT{0, 0, 1600, 1200}, zoom, zoom, POINT{0, 0});
        benchmark::ClobberMemory();
    }
    dc.SelectObject(old);
    state.counters["pinned"] = pinned;
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MwOverlayRedraw40Lanes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
