// What the post-processing bars redraw while the user moves them, on a
// 2736 x 2200 camera frame (16 bits, 12 significant) shown in a 1200 x 900
// image control at fit:
// - rotation: a new tracker angle (a typed value, a spin step or a drag)
//   repaints the image control and draws the angle tracker over it;
// - background removal: a slider step shows the new strength in the bar
//   (the image itself changes only at Apply).
// Each repetition also times one full repaint of the image control; the
// counter "ratio" is the median preview time over the median repaint time.
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr int kFrameWidth = 2736, kFrameHeight = 2200;
constexpr int kControlWidth = 1200, kControlHeight = 900;

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_ppbars_preview";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        oz::res::SetResourcesFolder(QStringLiteral(OZ_SOURCE_DIR "/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    }
}

// A gel-like 12-bit frame and its 8-bit display image.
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

struct Window
{
    CWnd parent;
    CStaticImgView control;
    Window()
    {
        EnsureApp();
        parent.CreateEx(0, QString(), QString(), WS_POPUP, 0, 0, kControlWidth, kControlHeight + 160, nullptr, 0);
        control.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, kControlWidth, kControlHeight), &parent, 1000);
        control.CreateScrollBars();
        control.SetImage(&TheFrame().display, false);
        control.SetFitToWindow(true);
        control.RecalcClientSize();
        control.LayoutScrollBars(kFrameWidth, kFrameHeight, true);
        Repaint();
    }
    void Repaint()
    {
        control.Invalidate(FALSE);
        control.UpdateWindow();
    }
};

void Report(benchmark::State& state, const std::vector<double>& preview, const std::vector<double>& repaint)
{
    const double p = Median(preview), r = Median(repaint);
    state.counters["preview_ms"] = p * 1e3;
    state.counters["repaint_ms"] = r * 1e3;
    state.counters["ratio"] = r > 0 ? p / r : 0.0;
}

void BM_RotationPreview(benchmark::State& state)
{
    Window window;
    CDlgRotAngle bar;
    bar.SetImageRect(0, 0, kFrameWidth, kFrameHeight);
    bar.CreateBar(&window.parent);
    bar.InitTracker(kFrameWidth / 2, kFrameHeight / 2);
    double zx = 1.0, zy = 1.0;
    window.control.GetZoomFactors(zx, zy);
    std::vector<double> preview, repaint;
    int step = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bar.SetAngle(true, double(step++ % 30 - 15));
        window.Repaint();
        {
            CClientDC dc(&window.control);
            bar.DrawTracker(&dc, zx, zy, 0, 0);
        }
        auto t1 = std::chrono::steady_clock::now();
        window.Repaint();
        auto t2 = std::chrono::steady_clock::now();
        preview.push_back(Seconds(t1 - t0));
        repaint.push_back(Seconds(t2 - t1));
        benchmark::ClobberMemory();
    }
    Report(state, preview, repaint);
    bar.DestroyWindow();
}

void BM_BackgroundSliderPreview(benchmark::State& state)
{
    Window window;
    CDlgPP_BKRemoval bar;
    bar.SetOpening(1, &TheFrame().image, true, false, false);
    bar.CreateBar(&window.parent);
    bar.DockToBottom(&window.parent);
    bar.ShowWindow(SW_SHOW);
    auto* slider = dynamic_cast<CSliderCtrl*>(bar.GetDlgItem(CDlgPP_BKRemoval::IDC_SLIDER));
    std::vector<double> preview, repaint;
    int step = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (slider)
            slider->SendMessage(WM_KEYDOWN, (step++ / 50) % 2 ? VK_LEFT : VK_RIGHT, 0);
        bar.UpdateWindow();
        auto t1 = std::chrono::steady_clock::now();
        window.Repaint();
        auto t2 = std::chrono::steady_clock::now();
        preview.push_back(Seconds(t1 - t0));
        repaint.push_back(Seconds(t2 - t1));
        benchmark::ClobberMemory();
    }
    Report(state, preview, repaint);
    bar.DestroyWindow();
}

} // namespace

BENCHMARK(BM_RotationPreview)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_BackgroundSliderPreview)->Unit(benchmark::kMillisecond)->Iterations(100);
