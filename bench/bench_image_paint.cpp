// Repainting a 2736 x 2200 camera frame (16 bits, 12 significant) in the
// image control at fit and at 100 %, against a plain copy of the painted
// pixels into the same window. Both are timed in the same run; the counter
// "ratio" is the median paint time over the median copy time (aim: below 2).
#include "acquisition/document/StaticImgView.h"

#include "acquisition/image/BaseDib.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kFrameWidth = 2736, kFrameHeight = 2200;
constexpr int kControlWidth = 1200, kControlHeight = 900;

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_image_paint";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// A gel-like 12-bit frame (sloped background, bands, noise) and its 8-bit display image.
struct Frame
{
    CBaseDib image;
    CBaseDib display;
    Frame()
    {
        image.Create(16, 0, kFrameWidth, kFrameHeight);
        image.Set12Bit(true);
        std::mt19937 rng(5);
        uint8_t* p = image.Lock();
        uint8_t* bits = FindDIBBits(p);
        const size_t stride = size_t((16 * kFrameWidth + 31) / 32) * 4;
        for (int y = 0; y < kFrameHeight; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(bits + size_t(kFrameHeight - 1 - y) * stride);
            for (int x = 0; x < kFrameWidth; ++x) {
                const bool band = (x % 256) > 60 && (x % 256) < 190 && (y % 128) > 50 && (y % 128) < 70;
                const int level = std::min(4095, 300 + (x + y) / 8 + (band ? 2500 : 0) + int(rng() % 64));
                row[x] = uint16_t(level << 4);
            }
        }
        image.Unlock();
        display.CreateDisplayFrom(&image, false, false, false);
        image.MapToDisplay(&display, 200, 3800, false, 1.0f, false, false);
    }
};

Frame& TheFrame()
{
    static Frame frame;
    return frame;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Paint (invalidate and paint at once) against a copy of what was painted.
void RepaintAgainstCopy(benchmark::State& state, bool fit)
{
    EnsureApp();
    Frame& frame = TheFrame();
    CWnd parent;
    parent.CreateEx(0, QString(), QString(), WS_POPUP, 0, 0, kControlWidth, kControlHeight, nullptr, 0);
    CStaticImgView control;
    control.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, kControlWidth, kControlHeight), &parent, 1000);
    control.CreateScrollBars();
    control.SetImage(&frame.display, false);
    control.SetFitToWindow(fit);
    control.RecalcClientSize();
    control.LayoutScrollBars(kFrameWidth, kFrameHeight, true);
    if (!fit) {
        control.OnHScroll(SB_THUMBTRACK, 700, nullptr);
        control.OnVScroll(SB_THUMBTRACK, 500, nullptr);
    }
    const CSize visible = control.GetVisibleSize();

    // The painted pixels, ready in a memory bitmap.
    control.Invalidate(FALSE);
    control.UpdateWindow();
    CBitmap painted(control.BackingStore().copy(0, 0, visible.cx, visible.cy));
    CPainterDC source;
    source.CreateCompatibleDC();
    CBitmap* old = source.SelectObject(&painted);

    // Each repetition times both; the medians are compared (the machine may be shared).
    std::vector<double> paint, copy;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        control.Invalidate(FALSE);
        control.UpdateWindow();
        auto t1 = std::chrono::steady_clock::now();
        {
            CClientDC dc(&control);
            dc.BitBlt(0, 0, visible.cx, visible.cy, &source, 0, 0, SRCCOPY);
        }
        auto t2 = std::chrono::steady_clock::now();
        paint.push_back(Seconds(t1 - t0));
        copy.push_back(Seconds(t2 - t1));
        benchmark::ClobberMemory();
    }
    source.SelectObject(old);
    const double p = Median(paint), c = Median(copy);
    state.counters["paint_ms"] = p * 1e3;
    state.counters["copy_ms"] = c * 1e3;
    state.counters["ratio"] = c > 0 ? p / c : 0.0;
    state.counters["pixels"] = double(visible.cx) * visible.cy;
}

void BM_RepaintFit(benchmark::State& state) { RepaintAgainstCopy(state, true); }
void BM_Repaint100(benchmark::State& state) { RepaintAgainstCopy(state, false); }

} // namespace

BENCHMARK(BM_RepaintFit)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Repaint100)->Unit(benchmark::kMillisecond)->Iterations(100);
