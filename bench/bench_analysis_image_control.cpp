// Painting an 8000 x 8000 gel picture at 300 % in the analysis program's image
// control of 1200 x 900 pixels. The counter "peak_MiB" is the largest growth
// of the process's resident memory seen while painting; the zoomed image
// (24000 x 24000 pixels, 2.1 GiB as a 32-bit picture) is never made, so it
// stays near the size of the control's picture.
#include "acquisition/image/BaseDib.h"
#include "analysis/shell/StaticImgView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_analysis_image_control";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// Resident memory of the process in KiB (Linux).
long ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

void BM_PaintHugeZoom(benchmark::State& state)
{
    EnsureApp();
    CBaseDib image;
    image.Create(8, 0, 8000, 8000);
    if (uint8_t* p = image.Lock()) {
        uint8_t* bits = FindDIBBits(p);
        for (int y = 0; y < 8000; ++y)
            std::memset(bits + size_t(y) * 8000, (y / 40) % 256, 8000);
    }
    CWnd parent;
    parent.CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP, CRect(0, 0, 1240, 940), nullptr, 0);
    lanix::CStaticImgView control;
    control.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 1200, 900), &parent, 1057);
    control.CreateScrollBars();
    control.SetImage(&image);
    control.SetZoomPercent(300);
    control.UpdateClientSize();
    control.UpdateScrollBars(8000, 8000, true);
    control.SetScrollPosition({12000, 12000});
    parent.ShowWindow(SW_SHOW);
    const long before = ResidentKiB();
    long peak = before;
    for (auto _ : state) {
        control.Invalidate(FALSE);
        control.UpdateWindow();
        peak = std::max(peak, ResidentKiB());
    }
    state.counters["peak_MiB"] = double(peak - before) / 1024.0;
    parent.DestroyWindow();
}
BENCHMARK(BM_PaintHugeZoom)->Unit(benchmark::kMillisecond);

} // namespace
