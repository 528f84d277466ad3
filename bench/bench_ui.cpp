// Windows: a 5 ms window timer must tick close to every 5 ms, and a paint
// cycle (invalidate, erase, paint through the window context) must stay cheap.
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

void ensureApp()
{
    // QApplication keeps a reference to argc and the argv pointers, so they must live as long as
    // it does.
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // Qt reads this while the application object is built, so setting it later would have no
        // effect.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

class CTicker : public CWnd
{
public:
    int ticks = 0;
    void OnTimer(UINT_PTR) override { ++ticks; }
};

// Real milliseconds between ticks of a timer of state.range(0) ms.
void BM_WindowTimerPeriod(benchmark::State& state)
{
    ensureApp();
    CTicker wnd;
    wnd.CreateEx(0, QString(), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    const int period = int(state.range(0));
    constexpr int kTicks = 20;
    double total = 0;
    for (auto _ : state) {
        // Each iteration counts its twenty ticks from zero.
        wnd.ticks = 0;
        QElapsedTimer clock;
        clock.start();
        wnd.SetTimer(0, UINT(period));
        // Sleeps until an event arrives instead of spinning; other events may wake it, hence the
        // loop on the count.
        while (wnd.ticks < kTicks)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        wnd.KillTimer(0);
        // Twenty ticks in 100 ms add 5 ms here. The benchmark's own time covers all twenty ticks,
        // so the period is reported separately.
        total += double(clock.nsecsElapsed()) / 1e6 / kTicks;
    }
    state.counters["period_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_WindowTimerPeriod)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(5);

class CPainter : public CWnd
{
public:
    BOOL OnEraseBkgnd(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(200, 200, 200));
        // Tells the caller that the background has been filled.
        return TRUE;
    }
    void OnPaint() override
    {
        CPaintDC dc(this);
        dc.FillSolidRect(10, 10, 100, 50, RGB(0, 0, 255));
    }
};

void BM_InvalidateAndPaint(benchmark::State& state)
{
    ensureApp();
    CPainter wnd;
    const int side = int(state.range(0));
    wnd.CreateEx(0, QString(), QString(), WS_POPUP | WS_VISIBLE, 0, 0, side, side, nullptr, 0);
    for (auto _ : state) {
        // Without a fresh invalid area UpdateWindow would have nothing to paint, so both calls
        // belong in the timed loop.
        wnd.Invalidate();
        wnd.UpdateWindow();
    }
    // One item is one paint cycle.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvalidateAndPaint)->Arg(200)->Arg(1000);

} // namespace
