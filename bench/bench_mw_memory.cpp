// Memory of a molecular-weight analysis: the analysis program, run in this
// process as a user starts it, opens a 4096 x 4096 16-bit gel (32 MiB of
// samples) from its command line in a molecular-weight analysis. The
// counters are the process's peak resident memory (VmHWM) with the program
// started and no image ("idle_MB"), and with the gel open in the analysis
// ("peak_MB"), the memory still held once the analysis is open ("held_MB"),
// and the peak above the idle figure in gel images ("images_over_idle").
// One iteration, one repetition, a fresh process for each run: the peak of a
// process only grows, and a program run before leaves memory behind. Then
// the redraw while a lane edge is dragged on the same gel with 40 lanes.
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/workspace/FunctionDialog.h"
#include "platform/testing/WindowDriver.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

using oz::test::CWindowDriver;

namespace {

constexpr int kSize = 4096;
constexpr int kLanes = 40;
constexpr double kImageBytes = double(kSize) * kSize * 2;

// The program's analysis window opens on a screen of a desktop's size only:
// the benchmark runs on the display it is given (xvfb-run -a -s "-screen 0
// 1600x1200x24" with QT_QPA_PLATFORM=xcb); without one it runs off screen,
// where the analysis window does not open and both benchmarks say so.
void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_mw_memory";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// A line of /proc/self/status ("VmHWM", "VmRSS") in bytes.
double StatusBytes(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0.0;
    char line[256];
    double bytes = 0.0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            bytes = std::atof(line + n + 1) * 1024.0;
            break;
        }
    std::fclose(f);
    return bytes;
}

// Starts the peak of the process again at its present size.
void ResetPeak()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A 16-bit gel of 40 lanes with bands every 80 to 200 rows, as a TIFF file.
QString SaveGel(const QString& folder)
{
    CDib dib;
    dib.CreateImage(0, 16, 65535, kSize, kSize);
    {
        CDibOpen px(&dib, false);
        px.Open();
        std::mt19937 rng(7);
        std::vector<std::vector<int>> bands(kLanes);
        for (auto& lane : bands)
            for (int y = 100 + int(rng() % 50); y < kSize - 100; y += 80 + int(rng() % 120))
                lane.push_back(y);
        std::vector<int32_t> row(static_cast<size_t>(kSize));
        const int pitch = kSize / kLanes;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                double v = 3000.0 + 0.5 * y + 0.2 * x;
                const int l = x / pitch, in = x % pitch;
                if (l < kLanes && in > 8 && in < pitch - 8) {
                    v += 1500.0;
                    for (int at : bands[size_t(l)])
                        if (std::abs(y - at) < 20)
                            v += 20000.0 * std::exp(-(y - at) * (y - at) / 32.0);
                }
                row[size_t(x)] = int32_t(std::clamp(v, 0.0, 65535.0));
            }
            px.PutRow(0, y, kSize, row.data());
        }
        px.Close();
    }
    QString path = folder + QStringLiteral("/gel");
    if (dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0) != 1)
        return QString();
    return path;
}

// Every box answered No (nothing to save: the analysis is only looked at).
class CNoBoxes : public oz::IMessageBoxService
{
public:
    int Show(const oz::CMessageBoxRequest&) override { return IDNO; }
};

bool WaitUntil(const std::function<bool()>& done, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void Settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The program's settings and folders in a fresh home folder.
void UseFreshHome(const QString& home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("OZ_FOLDERS_ROOT", (home + QStringLiteral("/root")).toLocal8Bit());
    qputenv("OZ_WINDOW_REGISTRY", (home + QStringLiteral("/windows")).toLocal8Bit());
    SetFoldersRoot(home + QStringLiteral("/root"));
}

// The analysis window's image pane once its lane page is up, or null.
lanix::CFormImageView* AnalysisPane(lanix::CGelmoraApp& app)
{
    lanix::CMainFrame* main = app.GetMainFrame();
    CMDIChildWnd* active = main ? main->MDIGetActive() : nullptr;
    auto* doc = active ? dynamic_cast<lanix::CImageDoc*>(active->GetActiveDocument()) : nullptr;
    if (!doc || !doc->GetAnalyse() || !doc->GetAnalyse()->mw)
        return nullptr;
    lanix::CFormImageView* pane = doc->GetImagePane();
    return pane && pane->GetFunctionsView() && pane->GetFunctionsView()->GetPage(0) ? pane : nullptr;
}

// Runs the program with the given image (none when empty) until it has
// settled, calls measure, and closes it.
bool RunProgram(const QString& image, const std::function<void(lanix::CGelmoraApp&)>& measure)
{
    bool ok = false;
    lanix::RunLanix(*qApp, {"-Lanix", "-", "-" + image, "-0", "-0", "-0", "-65535"}, [&](lanix::CGelmoraApp& app) {
        ok = image.isEmpty() ? app.GetMainFrame() != nullptr : WaitUntil([&] { return AnalysisPane(app) != nullptr; });
        Settle(1000);
        measure(app);
        CWnd* main = app.GetMainFrame();
        if (!main)
            return;
        const HWND handle = main->m_hWnd;
        main->PostMessage(WM_CLOSE);
        QTimer::singleShot(20000, qApp, [handle] {
            if (CWnd* still = CWnd::FromHandle(handle))
                still->DestroyWindow();
        });
    });
    return ok;
}

void BM_MwAnalysisMemory4096Gel(benchmark::State& state)
{
    EnsureApp();
    QTemporaryDir home;
    UseFreshHome(home.path());
    const QString gel = SaveGel(home.path());
    if (gel.isEmpty()) {
        state.SkipWithError("the gel could not be written");
        return;
    }
    auto previous = oz::InstallMessageBoxService(std::make_shared<CNoBoxes>());
    double idle = 0.0, peak = 0.0, held = 0.0;
    bool opened = false;
    for (auto _ : state) {
        ResetPeak();
        RunProgram(QString(), [&](lanix::CGelmoraApp&) { idle = StatusBytes("VmHWM"); });
        ResetPeak();
        opened = RunProgram(gel, [&](lanix::CGelmoraApp&) {
            peak = StatusBytes("VmHWM");
            held = StatusBytes("VmRSS");
        });
    }
    oz::InstallMessageBoxService(previous);
    SetFoldersRoot(QString());
    if (!opened) {
        state.SkipWithError("the analysis window did not open (no screen of a desktop's size)");
        return;
    }
    state.counters["idle_MB"] = idle / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["held_MB"] = held / 1e6;
    state.counters["images_over_idle"] = (peak - idle) / kImageBytes;
}
BENCHMARK(BM_MwAnalysisMemory4096Gel)->Iterations(1)->Unit(benchmark::kMillisecond);

// The redraw while a lane's edge is dragged: the right edge of the last of
// 40 lanes on the 4096 x 4096 gel, in the lane frame edition, moved by the
// mouse one step per iteration (each move's drawing of the image control).
void BM_MwDragLaneEdge40Lanes(benchmark::State& state)
{
    EnsureApp();
    QTemporaryDir home;
    UseFreshHome(home.path());
    const QString gel = SaveGel(home.path());
    auto previous = oz::InstallMessageBoxService(std::make_shared<CNoBoxes>());
    bool dragged = false;
    RunProgram(gel, [&](lanix::CGelmoraApp& app) {
        lanix::CFormImageView* pane = AnalysisPane(app);
        lanix::CMwAnalyse* mw = pane ? pane->GetDocument()->GetAnalyse()->mw.get() : nullptr;
        if (!mw)
            return;
        mw->frame.SetRect({0, 20, kSize - 1, kSize - 20});
        mw->frame.laneCount = kLanes;
        mw->frame.laneGap = 8;
        mw->frame.BuildLanes(*mw, true, false);
        CWnd* page = pane->GetFunctionsView()->GetPage(0);
        CWnd* edition = page ? page->GetDlgItem(1108) : nullptr;   // ":: Lane frame edition"
        if (!edition || mw->lanes.empty() || mw->lanes.back()->secondBorder.empty())
            return;
        CRect r;
        edition->GetClientRect(&r);
        CWindowDriver::Click(edition, r.CenterPoint());
        Settle(300);
        lanix::CStaticImgView& image = pane->ImageControl();
        const lanix::MwPoint edge = mw->lanes.back()->secondBorder.front();
        auto toView = [&](int x, int y) {
            POINT p{};
            mw->frame.ImageToView(p, x, y);
            return CPoint(p.x, p.y);
        };
        CWindowDriver::Press(&image, toView(edge.x - 4, edge.y + 4));
        int step = 0;
        for (auto _ : state) {
            CWindowDriver::Move(&image, toView(edge.x - 4 - (step++ % 16), edge.y + 4));
            QCoreApplication::processEvents();
        }
        CWindowDriver::Release(&image, toView(edge.x - 4, edge.y + 4));
        dragged = mw->frame.freeForm == 1;
        CWindowDriver::Click(edition, r.CenterPoint());
        Settle(200);
    });
    oz::InstallMessageBoxService(previous);
    SetFoldersRoot(QString());
    if (!dragged)
        state.SkipWithError("the lane edge could not be dragged (no screen of a desktop's size)");
    state.counters["lanes"] = kLanes;
}
BENCHMARK(BM_MwDragLaneEdge40Lanes)->Unit(benchmark::kMillisecond);

} // namespace
