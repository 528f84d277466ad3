// The plate grid of an optical-density analysis on a 4096 x 4096 16-bit
// blot, 8 x 12 = 96 wells: each step of a corner drag (the frame resized,
// the wells laid again and the grid drawn into a 1024 x 1024 view at a
// quarter of the image's size), and the release of the drag (the lanes and
// their spots built again from the image).
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdRect.h"
#include "bench/BenchPinning.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The pens and bitmaps need the program's graphics, offscreen.
void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_od_grid";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

constexpr int kSide = 4096, kRows = 8, kColumns = 12;
const CRect kFrame(256, 512, 256 + kColumns * 300, 512 + kRows * 300);

// Spots in the middle of every well over a sloping background.
CDib& Blot()
{
    static const std::unique_ptr<CDib> blot = [] {
        auto dib = std::make_unique<CDib>();
        dib->CreateImage(0, 16, 65535, kSide, kSide);
        CDibOpen px(dib.get(), false);
        px.Open();
        std::vector<int32_t> row(size_t(kSide), 0);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                double v = 1000 + x / 8 + y / 16;
                const int cx = (x - kFrame.left) % 300 - 150, cy = (y - kFrame.top) % 300 - 150;
                if (kFrame.PtInRect(POINT{x, y}))
                    v += 20000 * std::exp(-(cx * cx + cy * cy) / (2.0 * 40 * 40));
                row[size_t(x)] = int32_t(v);
            }
            px.PutRow(0, y, kSide, row.data());
        }
        return dib;
    }();
    return *blot;
}

lanix::CKDAutoDoRectTracker PlateGrid()
{
    lanix::CKDAutoDoRectTracker g;
    g.SetBounds(kSide, kSide);
    g.SetTrackRect(kFrame);
    g.rows = kRows;
    g.columns = kColumns;
    g.firstSize = 120;
    g.secondSize = 140;
    g.RebuildGrid();
    return g;
}

void BM_GridCornerDragRedraw4096(benchmark::State& state)
{
    EnsureApp();
    const bool pinned = oz::bench::PinToCurrentProcessor();
    Blot();
    lanix::CKDAutoDoRectTracker g = PlateGrid();
    QImage view(1024, 1024, QImage::Format_RGB32);
    CBitmap bitmap;
    bitmap.Attach(view);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    CPen pen(PS_SOLID, 1, RGB(73, 207, 80));
    dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    int step = 0;
    for (auto _ : state) {
        // The bottom-right corner one image pixel further (or back).
        const int d = (step++ % 2) ? -1 : 1;
        CRect r = g.GetRect();
        r.right += d;
        r.bottom += d;
        g.SetTrackRect(r);
        g.RebuildGrid();
        bitmap.m_image.fill(0xFF000000u);
        g.Draw(&dc, true, 0.25, 0.25, RECT{0, 0, 0, 0});
        benchmark::ClobberMemory();
    }
    state.counters["pinned"] = pinned;
}

void BM_GridRelease4096(benchmark::State& state)
{
    EnsureApp();
    const bool pinned = oz::bench::PinToCurrentProcessor();
    CDib& blot = Blot();
    lanix::COdAnalyse od;
    od.SetOdMode(lanix::COdRectParam::Grid);
    od.SetImage(&blot, kSide, kSide);
    od.rects.grid = PlateGrid();
    for (auto _ : state) {
        od.rects.BuildGridLanes(od, &blot, true);
        benchmark::DoNotOptimize(od.lanes.size());
    }
    state.counters["pinned"] = pinned;
    state.counters["lanes"] = double(od.lanes.size());
}

} // namespace

BENCHMARK(BM_GridCornerDragRedraw4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridRelease4096)->Unit(benchmark::kMillisecond)->Iterations(5);
