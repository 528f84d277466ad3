// Live view of the 2736 x 2200 camera: one frame from the camera board's
// pull to the painted image control of the image view (the frame message of
// a running live view), against the hub's own delivery of the same frame
// into the board's buffer. Both run in the same program; the counter "ratio"
// is the median live-view frame over the median delivery, and "fps" the
// frames the live view shows a second on one core (the camera sends 25).
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/CarteQuillon.h"
#include "acquisition/hardware/tests/RecordingHub.h"
#include "platform/resources/Resources.h"
#include "platform/settings/SettingsStore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Returns null until the store is set, so SLiveWindow sets it before it creates any window.
class CBenchApp : public CWinApp
{
public:
    CSettingsStore* GetSettingsStore() override { return store.get(); }
    std::unique_ptr<CSettingsStore> store;
};

class CBenchHost : public CImageFrameHost
{
public:
    QString GetCabinetName() override { return QStringLiteral("Cabinet"); }
};

// An image window in live view on the cooled 2736 x 2200 camera, whose hub
// hands out a gel-like 12-bit frame.
struct SLiveWindow
{
    QTemporaryDir dir;
    CBenchApp app;
    CBenchHost host;
    CRecordingHub hub;
    std::unique_ptr<CCarte> carte;
    std::unique_ptr<CAcqProtocol> protocol;
    CMDIFrameWnd* main = nullptr;
    CImagesDoc* doc = nullptr;
    CImageView* view = nullptr;

    SLiveWindow()
    {
        // The resource folder and program are set before LoadFrame asks for resource 128 below.
        oz::res::SetResourcesFolder(QStringLiteral(OZ_SOURCE_DIR "/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        app.store = std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(dir.path() + "/settings.ini"));
        SetImageFrameHost(&host);
        hub.block = "AUREL_6MEGA";
        const size_t width = 2736, height = 2200;
        hub.frame.resize(width * height * 2);
        for (size_t y = 0; y < height; ++y)
            for (size_t x = 0; x < width; ++x) {
                const bool band = (x % 256) > 60 && (x % 256) < 190 && (y % 128) > 50 && (y % 128) < 70;
                // The 12-bit level sits in the upper bits of the sample. At x = 100, y = 60,
                // inside a band, it is 300 + 20 + 2500 = 2820, and shifted by 4 it is 45120
                // (0xB040).
                const uint16_t v = uint16_t(std::min<size_t>(4095, 300 + (x + y) / 8 + (band ? 2500 : 0)) << 4);
                // Low byte first: 0xB040 is stored as 0x40, 0xB0.
                hub.frame[2 * (y * width + x)] = uint8_t(v & 0xFF);
                hub.frame[2 * (y * width + x) + 1] = uint8_t(v >> 8);
            }
        carte = std::make_unique<CCarte>(&hub);
        protocol = std::make_unique<CAcqProtocol>();
        protocol->SetAcquisitionKind(0);
        protocol->SetSingleView(true);
        protocol->SetBitDepthCode(1);
        // These callbacks capture this object, so it must outlive their use; Window() keeps it as
        // a static. They are in place before the document is opened, so that the view can already
        // reach the board and the protocol.
        oz::document::ViewEnv().carte = [this] { return carte.get(); };
        oz::document::ViewEnv().protocol = [this] { return protocol.get(); };
        oz::document::AcquisitionEnv().noGuardSwitch = [] { return true; };
        oz::document::Env().frameSize = [this](int& w, int& h) {
            int32_t fw = 0, fh = 0;
            carte->GetImageSize(fw, fh);
            w = fw, h = fh;
        };
        auto* tmpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CImagesDoc), RUNTIME_CLASS(CImageFrame),
                                           RUNTIME_CLASS(CImageView));
        app.AddDocTemplate(tmpl);
        main = new CMDIFrameWnd;
        main->LoadFrame(128);
        main->MoveWindow(0, 0, 1600, 1000);
        main->ShowWindow(SW_SHOW);
        app.m_pMainWnd = main;
        doc = DYNAMIC_DOWNCAST(CImagesDoc, tmpl->OpenDocumentFile(QString()));
        // A failed open or a document of another class leaves the view null. The constructor then
        // stops early and Live() returns false, which the benchmark checks before it sends a
        // frame.
        view = doc ? doc->GetImageView() : nullptr;
        if (!view)
            return;
        view->CloseCoolingWindow();
        view->SendMessage(WM_VIEW_ACQUISITION, 0, 0);
        Frame();   // the first frame lays the view out
    }
    // SendMessage returns only after the handler has run, so the time around this call covers the
    // handler's whole work. The view must not be null here.
    void Frame() { view->SendMessage(CCarteQuillon::FrameMessage(), 0, 0); }
    bool Live() const { return view && view->GetAcquisitionMode() == 0; }
};

// The application object has to exist before the first widget, and the platform variable has to be
// set before the application object. The window is therefore a local static, built on the first
// call after both. The arguments are static because QApplication keeps references to them.
SLiveWindow& Window()
{
    static int argc = 1;
    static char name[] = "bench_live_view";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    static SLiveWindow window;
    return window;
}

// Takes a copy because nth_element reorders it. For an even count it gives the upper of the two
// middle values: with 40 samples, the 21st smallest. An empty list gives 0.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_LiveFrameAgainstHubDelivery(benchmark::State& state)
{
    SLiveWindow& w = Window();
    if (!w.Live()) {
        state.SkipWithError("the live view did not start");
        return;
    }
    CCarteQuillon* board = w.carte->Board();
    // A buffer of the board's raw size but separate from the board's own, so the delivery timed
    // alone does not disturb the live view's data.
    std::vector<uint8_t> raw(board->RawBufferSize());
    std::vector<double> live, delivery;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // The delivery alone is timed first, then the live-view frame, in the same iteration, so a
        // slow spell of the machine tends to affect both sides.
        w.hub.GetImageData(raw.data(), uint32_t(raw.size()));
        auto t1 = std::chrono::steady_clock::now();
        w.Frame();
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(raw.data());
        delivery.push_back(std::chrono::duration<double>(t1 - t0).count());
        live.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    const double frame = Median(live), copy = Median(delivery);
    state.counters["live_ms"] = frame * 1e3;
    state.counters["delivery_ms"] = copy * 1e3;
    // A median of zero gives 0 here and not a division by zero.
    state.counters["ratio"] = copy > 0 ? frame / copy : 0.0;
    state.counters["fps"] = frame > 0 ? 1.0 / frame : 0.0;
    // 0.040 s is the time between frames at 25 a second. A median of 20 ms gives 50 fps and 1
    // here; 50 ms gives 20 fps and 0.
    state.counters["keeps_up"] = frame > 0 && frame <= 0.040 ? 1.0 : 0.0;
}
// The count is fixed so that each median rests on 40 samples. The time reported for the benchmark
// itself covers both sides together; the separate results are in the counters.
BENCHMARK(BM_LiveFrameAgainstHubDelivery)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
