// The automatic exposure of the acquisition program on the simulated cabinet
// (no hardware: the simulated camera and cabinet answer, on the wall clock):
// from Start on the automatic exposure panel, through the test exposure and
// the computed one, to the image added to the document. The program is
// started once, in a fresh home, and exposes once per iteration; the counter
// "first_ms" is the first exposure of the process.
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/hardware/AutoExpoDlg.h"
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
#include <QThread>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_auto_exposure";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// Runs the program's events until done() holds; false after a minute.
bool RunUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void BM_AutomaticExposureToItsImage(benchmark::State& state)
{
    EnsureApp();
    oz::res::SetResourcesFolder(QStringLiteral(OZ_SOURCE_DIR "/resources"));
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    oz::SetTextsFolder(QStringLiteral(OZ_SOURCE_DIR "/resources/texts"));
    UseSimulatedCamerasIfNone();
    UseSimulatedCabinetIfNoController();
    QTemporaryDir home;
    SetFoldersRoot(home.path());
    oz::CWindowRegistry::SetRegistryFolder(home.path() + QStringLiteral("/registry"));
    auto app = std::make_unique<CTessaroApp>(
        std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(home.path() + QStringLiteral("/settings.ini"))));
    CImageView* view = nullptr;
    CFunctionDialog* pane = nullptr;
    if (app->InitInstance() && RunUntil([&] {
            view = app->GetActiveImageView();
            auto* frame = view ? DYNAMIC_DOWNCAST(CImageFrame, view->GetParentFrame()) : nullptr;
            pane = frame ? frame->GetFunctionDialog() : nullptr;
            return pane && pane->GetToolBar();
        })) {
        // The automatic exposure panel, as its tool-bar button opens it.
        pane->GetToolBar()->SendMessage(WM_COMMAND, MAKEWPARAM(CToolBarCaptureDlg::IDC_AUTO, BN_CLICKED), 0);
        RunUntil([&] { return pane->GetAutoExpoPanel() && pane->GetAutoExpoPanel()->IsWindowVisible(); });
    }
    CAutoExpoDlg* panel = pane ? pane->GetAutoExpoPanel() : nullptr;
    if (!panel || !panel->IsWindowVisible())
        state.SkipWithError("the automatic exposure panel did not open");
    double first = -1;
    for (auto _ : state) {
        if (!panel)
            break;
        state.PauseTiming();
        CImagesDoc* doc = view->GetImagesDoc();
        const int before = doc->GetImageCount();
        QThread::msleep(1100);   // the panel's guard against double clicks
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(CAutoExpoDlg::IDC_START, BN_CLICKED), 0);
        if (!RunUntil([&] { return doc->GetImageCount() > before && !view->IsAcquisitionRunning(); })) {
            state.SkipWithError("the automatic exposure gave no image");
            break;
        }
        if (first < 0)
            first = double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["first_ms"] = first;
    if (CMainFrame* frame = app->GetMainFrame(); frame && frame->GetSafeHwnd())
        frame->DestroyWindow();
    app->ExitInstance();
    app.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    SetFoldersRoot(QString());
    oz::CWindowRegistry::SetRegistryFolder(QString());
    RemoveSimulatedCameras();
}
BENCHMARK(BM_AutomaticExposureToItsImage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
