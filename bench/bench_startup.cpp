// Start-up of the acquisition program: from the application object's birth
// (which opens the camera board and connects the cabinet's controller) through
// InitInstance to the first painted main frame, as the program starts on a
// machine without hardware (the simulated cameras and cabinet answer), each
// time in a fresh home. The counter "first_ms" is the first start of the
// process (the nearest to a cold start), the time per iteration a warm one.
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/hardware/CabinetBridge.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_startup";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// One start to the painted main frame and, untimed, the shut-down; false
// when the program refused to start.
bool StartOnce(benchmark::State& state, double* elapsedMs)
{
    state.PauseTiming();
    QTemporaryDir home;
    SetFoldersRoot(home.path());
    oz::CWindowRegistry::SetRegistryFolder(home.path() + QStringLiteral("/registry"));
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    auto app = std::make_unique<CTessaroApp>(
        std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(home.path() + QStringLiteral("/settings.ini"))));
    const bool started = app->InitInstance() != FALSE;
    // What the start left for painting (the image window's panes) is painted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (elapsedMs)
        *elapsedMs = double(clock.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    if (CMainFrame* frame = app->GetMainFrame(); frame && frame->GetSafeHwnd())
        frame->DestroyWindow();
    app->ExitInstance();
    app.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    SetFoldersRoot(QString());
    oz::CWindowRegistry::SetRegistryFolder(QString());
    state.ResumeTiming();
    return started;
}

void BM_StartUpToFirstPaintedMainFrame(benchmark::State& state)
{
    EnsureApp();
    oz::res::SetResourcesFolder(QStringLiteral(OZ_SOURCE_DIR "/resources"));
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    oz::SetTextsFolder(QStringLiteral(OZ_SOURCE_DIR "/resources/texts"));
    UseSimulatedCamerasIfNone();
    UseSimulatedCabinetIfNoController();
    double first = -1;
    for (auto _ : state) {
        double ms = 0;
        if (!StartOnce(state, &ms)) {
            state.SkipWithError("the program did not start");
            break;
        }
        if (first < 0)
            first = ms;
    }
    state.counters["first_ms"] = first;
    RemoveSimulatedCameras();
}
BENCHMARK(BM_StartUpToFirstPaintedMainFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
