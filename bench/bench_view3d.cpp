// The 3-D views: the relief builder on a 2736 x 2200 camera frame (every
// fourth row and column) and on a 1024 x 1024 frame (every pixel), the
// analysis view's bar and ribbon builders, and the frame time of a
// 1360 x 1024 view of the 2736 x 2200 relief under the software renderer
// (run under xvfb-run; without an OpenGL context that case reports an error).
// The frame time includes reading the frame back, which waits until the
// frame is complete; the vertex buffer is built and uploaded once.
#include "acquisition/view3d/ReliefView.h"
#include "analysis/view3d/LaneScene.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kFrameWidth = 2736, kFrameHeight = 2200;

// A gel-like 12-bit frame: a sloped background and bands in lanes.
std::vector<int32_t> GelFrame(int width, int height)
{
    std::vector<int32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int v = 300 + y / 4;
            const int lane = x / 200;
            if (x % 200 > 30 && x % 200 < 170) {
                const double d = std::sin((y + lane * 37) * 0.02);
                v += int(2500 * d * d * d * d);
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] = std::min(v, 4095);
        }
    return pixels;
}

oz::view3d::RowReader Reader(const std::vector<int32_t>& pixels, int width)
{
    return [&pixels, width](int row, int count, int32_t* out) {
        std::copy_n(&pixels[size_t(row) * size_t(width)], count, out);
    };
}

void BM_BuildRelief(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::vector<int32_t> pixels = GelFrame(width, height);
    const auto table = oz::view3d::DefaultColourTable();
    CGLDisplayList list;
    for (auto _ : state) {
        list.Clear();
        oz::view3d::BuildRelief(list, width, height, Reader(pixels, width), table, {4095, 300, 4095}, 1.0f, true);
        benchmark::DoNotOptimize(list.Vertices().data());
    }
    state.counters["vertices"] = double(list.Vertices().size());
}
BENCHMARK(BM_BuildRelief)->Args({kFrameWidth, kFrameHeight})->Args({1024, 1024})->Unit(benchmark::kMillisecond);

void BM_BuildLaneScenes(benchmark::State& state)
{
    std::vector<lanix::view3d::LaneBars> bars;
    std::vector<lanix::view3d::LaneRibbon> ribbons;
    for (int lane = 0; lane < 24; ++lane) {
        lanix::view3d::LaneBars b{"Lane " + std::to_string(lane), lanix::view3d::LaneColour(lane), {}};
        for (int band = 0; band < 30; ++band)
            b.values.push_back(1000.0 + band * lane);
        bars.push_back(b);
        lanix::view3d::LaneRibbon r{b.label, b.colour, std::vector<int32_t>(2200, 0)};
        for (size_t i = 0; i < r.profile.size(); ++i)
            r.profile[i] = int32_t(i % 4096);
        ribbons.push_back(r);
    }
    CGLDisplayList list;
    for (auto _ : state) {
        list.Clear();
        lanix::view3d::BuildBarChart(list, bars, 0, "Volume");
        lanix::view3d::BuildLaneProfiles(list, ribbons, 4095, false, true);
        benchmark::DoNotOptimize(list.Vertices().data());
    }
    state.counters["vertices"] = double(list.Vertices().size());
}
BENCHMARK(BM_BuildLaneScenes)->Unit(benchmark::kMillisecond);

// A relief view of a fixed frame.
class BenchReliefView : public CReliefView
{
public:
    BenchReliefView() : CReliefView(1.0f), m_pixels(GelFrame(kFrameWidth, kFrameHeight)) {}
    int builds = 0;

protected:
    void BuildScene(CGLDisplayList& scene) override
    {
        ++builds;
        oz::view3d::BuildRelief(scene, kFrameWidth, kFrameHeight, Reader(m_pixels, kFrameWidth), m_table,
                                {4095, 300, 4095}, m_zoom, false);
    }
    RECT CaptureRect() const override { return RECT{0, 0, 1, 1}; }
    int64_t PrintPixelLimit() const override { return 40000000; }

private:
    std::vector<int32_t> m_pixels;
};

void BM_FrameTime1360x1024(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_view3d";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: the window system goes with it.
    if (!QApplication::instance())
        new QApplication(argc, argv);
    if (!CGLEnabledView::CanCreateContext()) {
        state.SkipWithError("no OpenGL context on this display (run under xvfb-run)");
        return;
    }
    CWnd host;
    host.CreateEx(0, QStringLiteral("BenchHost"), QStringLiteral("3D"), WS_POPUP | WS_VISIBLE, CRect(0, 0, 1360, 1024),
                  nullptr, 0);
    auto* view = new BenchReliefView;
    view->CreateChild(&host, CRect(0, 0, 1360, 1024));
    QApplication::processEvents();
    view->GrabFrame();   // the context, the scene and its upload
    for (auto _ : state) {
        view->Trackball().Key(0x27);   // a turn of the relief per frame, as Play does
        const QImage frame = view->GrabFrame();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["scene_builds"] = view->builds;
    state.counters["vertices"] = double(view->Scene().Vertices().size());
    view->DestroyWindow();
    host.DestroyWindow();
}
BENCHMARK(BM_FrameTime1360x1024)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
