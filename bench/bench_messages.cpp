// Message delivery and settings look-ups: posting frames from a camera thread
// and sending across threads must stay cheap.
#include "platform/messages/Messages.h"
#include "platform/settings/SettingsStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <atomic>

namespace {

void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_messages";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

class CCounter : public CMsgWnd
{
public:
    std::atomic<int64_t> sum{0};
    LRESULT WindowProc(UINT, WPARAM wParam, LPARAM) override
    {
        sum += static_cast<int64_t>(wParam);
        return 1;
    }
};

void BM_PostAndDeliver(benchmark::State& state)
{
    ensureApp();
    CCounter wnd;
    const HWND h = wnd.GetSafeHwnd();
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            PostMessage(h, WM_USER + 1, 1, 0);
        QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PostAndDeliver)->Arg(1)->Arg(1000);

void BM_SendSameThread(benchmark::State& state)
{
    ensureApp();
    CCounter wnd;
    const HWND h = wnd.GetSafeHwnd();
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessage(h, WM_USER + 2, 1, 0));
}
BENCHMARK(BM_SendSameThread);

void BM_SendCrossThread(benchmark::State& state)
{
    ensureApp();
    QThread worker;
    worker.start();
    {
        CCounter wnd;
        wnd.MoveToThread(&worker);
        const HWND h = wnd.GetSafeHwnd();
        for (auto _ : state)
            benchmark::DoNotOptimize(SendMessage(h, WM_USER + 2, 1, 0));
        wnd.DestroyWindow();
    }
    worker.quit();
    worker.wait();
}
BENCHMARK(BM_SendCrossThread)->UseRealTime();

void BM_SettingsGetInt(benchmark::State& state)
{
    ensureApp();
    QTemporaryDir dir;
    auto store = CSettingsStore::OpenFile(dir.filePath(QStringLiteral("bench.ini")));
    for (int i = 0; i < 30; ++i)
        store.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Value %1").arg(i), i);
    const QString section = QStringLiteral("general");
    const QString entry = QStringLiteral("value 17");
    for (auto _ : state)
        benchmark::DoNotOptimize(store.GetProfileInt(section, entry, 0));
}
BENCHMARK(BM_SettingsGetInt);

} // namespace
