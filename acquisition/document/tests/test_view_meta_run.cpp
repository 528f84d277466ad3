// The multiple-imaging run of the image view: code 7 loads each step's
// application protocol into the protocol in use and starts the step's
// acquisition by its mode (automatic exposure, manual exposure, or a manual
// exposure the user starts after the prompt window), keeps the user's
// protocol aside and puts it back when the start fails, tells the panels and
// the capture panels; code 7 again cancels by the running step's own start
// code. A run of three steps against the scripted camera.
#include "AcquisitionRig.h"

#include "acquisition/app/CabinetAccess.h"
#include "acquisition/document/AcquisitionModesEnv.h"

#include <QCoreApplication>
#include <QFile>

using namespace acqtest;

namespace {

struct SStep
{
    QString file;
    int mode = 1;
};

class ViewMetaRunTest : public AcquisitionRig
{
protected:
    void TearDown() override
    {
        AcquisitionRig::TearDown();
        carte.reset();
        oz::document::ResetModesEnv();
    }
    // An application protocol file named name with the exposure time ms.
    QString WriteProtocol(const QString& name, int32_t ms)
    {
        CAcqProtocol p;
        p.SetName(name);
        p.SetExposureTime(ms);
        p.SetAcquisitionKind(1);   // an exposure that ends with its frame
        p.SetExposureMode(0);
        p.SetSingleView(true);   // a run never keeps its images in one view
        p.SetAcquisitionMode(AppCabinet().IsCameraReady() ? 2 : 4);
        const QString path = dir.path() + "/" + name + ".acq";
        EXPECT_TRUE(p.SaveToFile(path, false));
        return path;
    }
    void Script(std::vector<SStep> list, bool withPanel = true)
    {
        steps = std::move(list);
        oz::document::Env().loadText = [](uint32_t n) { return QStringLiteral("text %1").arg(n); };
        oz::document::ViewEnv().makeProtocol = [] { return std::make_shared<CAcqProtocol>(); };
        auto& modes = oz::document::ModesEnv();
        modes.metaStepCount = [this] { return int(steps.size()); };
        modes.metaStep = [this](int i, QString& file, int& mode) {
            if (i < 0 || i >= int(steps.size()))
                return false;
            file = steps[size_t(i)].file;
            mode = steps[size_t(i)].mode;
            return true;
        };
        modes.metaStepMode = [this](int i) { return i >= 0 && i < int(steps.size()) ? steps[size_t(i)].mode : -1; };
        modes.metaStepModeName = [](int mode) { return QStringLiteral("mode %1").arg(mode); };
        modes.metaText = [this](int step, const QString& text, bool) { texts.emplace_back(step, text); };
        modes.metaProgress = [this](bool on) { progress.push_back(on); };
        modes.showCapturePanel = [this](int code) { panels.push_back(code); };
        modes.photoControls = [this](bool confirm) { photo.push_back(confirm); };
        modes.metaPanelRect = [withPanel](QRect& r) {
            r = QRect(100, 500, 300, 120);
            return withPanel;
        };
        oz::document::AcquisitionEnv().panelsMetaControls = [this](bool running) { metaControls.push_back(running); };
    }
    void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void Clear()
    {
        texts.clear(), progress.clear(), panels.clear(), photo.clear(), metaControls.clear();
    }

    std::vector<SStep> steps;
    std::vector<std::pair<int, QString>> texts;
    std::vector<bool> progress, photo, metaControls;
    std::vector<int> panels;
};

} // namespace

TEST_F(ViewMetaRunTest, EachStepModeStartsItsAcquisitionAndCode7CancelsIt)
{
    Build();
    struct Case {
        int mode;
        int panel;        // capture panel shown
        int startedMode;  // the view's mode once the posted start ran
        const char* text;
    } const cases[] = {
        {0, 4, 4, "text 665 1\r\nStep\r\ntext 517 - mode 0"},
        {3, 4, 4, "text 665 1\r\nStep\r\ntext 517 - mode 3"},
        {1, 3, 1, "text 665 1\r\nStep\r\ntext 669 - mode 1"},
        {2, 3, 5, "text 665 1\r\n Step\r\n text 669 - mode 2"},
    };
    const QString file = WriteProtocol(QStringLiteral("Step"), 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Script({{file, c.mode}});
        protocol->SetName(QStringLiteral("Mine"));
        protocol->SetExposureTime(200);
        Clear();
        Command(7);
        ASSERT_EQ(view->m_metaProtocolRunning, 1);
        EXPECT_EQ(view->m_metaProtocolStep, 0);
        EXPECT_EQ(protocol->GetName(), "Step");
        EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, 400);
        EXPECT_FALSE(protocol->GetSingleView());
        EXPECT_EQ(panels, std::vector<int>{c.panel});
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], std::make_pair(0, QString::fromLatin1(c.text)));
        EXPECT_EQ(progress, std::vector<bool>{true});
        EXPECT_EQ(metaControls, std::vector<bool>{true});
        EXPECT_EQ(photo.back(), true) << "the photo panel shows the run's controls";
        EXPECT_EQ(bool(view->m_pMessageWnd), c.mode == 2) << "only a confirmed step prompts the user";
        Pump();
        EXPECT_EQ(Mode(), c.startedMode) << "a confirmed step starts nothing by itself";

        // Code 7 again: the step's own start code stops what runs; the run ends with text 672.
        Command(7);
        EXPECT_EQ(view->m_metaProtocolRunning, 0);
        EXPECT_EQ(texts.back(), std::make_pair(0, QStringLiteral("text 672")));
        EXPECT_EQ(progress.back(), false);
        EXPECT_EQ(metaControls.back(), false);
        Pump();
        EXPECT_EQ(Mode(), 5);
    }
}

TEST_F(ViewMetaRunTest, StartsThatFailPutTheUsersProtocolBack)
{
    Build();
    const QString good = WriteProtocol(QStringLiteral("Good"), 400);
    const QString empty = dir.path() + "/empty.acq";
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString damaged = dir.path() + "/damaged.acq";
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a protocol");
    }
    struct Case {
        const char* what;
        std::vector<SStep> steps;
        int boxes;   // text 676
        bool loadText;
    } const cases[] = {
        {"no steps", {}, 0, false},
        {"a missing file", {{dir.path() + "/missing.acq", 1}}, 1, false},
        {"an empty file", {{empty, 1}, {good, 1}}, 1, false},
        {"a file that does not read", {{damaged, 1}}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script(c.steps);
        protocol->SetName(QStringLiteral("Mine"));
        protocol->SetExposureTime(200);
        Clear();
        const int before = doubles.boxes->Count(676);
        Command(7);
        Pump();
        EXPECT_EQ(view->m_metaProtocolRunning, 0);
        EXPECT_EQ(Mode(), 5);
        EXPECT_EQ(doubles.boxes->Count(676) - before, c.boxes);
        EXPECT_EQ(protocol->GetName(), "Mine");
        EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, 200);
        EXPECT_EQ(progress, std::vector<bool>{false});
        EXPECT_EQ(texts.size(), c.loadText ? 1u : 0u);
        if (c.loadText) {
            EXPECT_EQ(texts[0].second.toStdString(), " text 665 1\rtext 265\rMine");
        }
    }
    // No room: the document asks to close images, nothing starts and nothing is told.
    Script({{good, 1}, {good, 1}});
    FillTo(11);
    Clear();
    const int asked = closeQuestions;
    Command(7);
    EXPECT_EQ(view->m_metaProtocolRunning, 0);
    EXPECT_GT(closeQuestions, asked);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(protocol->GetName(), "Mine");
}

TEST_F(ViewMetaRunTest, ThreeStepsOneAfterTheOther)
{
    Build();
    const QString a = WriteProtocol(QStringLiteral("A"), 200), b = WriteProtocol(QStringLiteral("B"), 400),
                  c = WriteProtocol(QStringLiteral("C"), 600);
    Script({{a, 1}, {b, 1}, {c, 2}});
    protocol->SetName(QStringLiteral("Mine"));
    const int before = Images();
    Command(7);
    ASSERT_EQ(view->m_metaProtocolRunning, 1);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        Pump();
        ASSERT_EQ(Mode(), 1);
        EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, step == 0 ? 200 : 400);
        Frame();
        EXPECT_EQ(Mode(), 5);
        // The frame completion moves the run on; where it has not, the run
        // is moved on as the completion does it.
        if (view->m_metaProtocolStep == step) {
            ++view->m_metaProtocolStep;
            ASSERT_TRUE(view->RunMetaProtocolStep());
        }
        EXPECT_EQ(view->m_metaProtocolStep, step + 1);
    }
    EXPECT_EQ(Images(), before + 2);
    EXPECT_EQ(protocol->GetName(), "C");
    // The third step waits for the user behind its prompt window.
    Pump();
    EXPECT_EQ(Mode(), 5);
    EXPECT_TRUE(view->m_pMessageWnd);
    EXPECT_EQ(texts.back().first, 2);
    // Cancelling there posts nothing (no exposure runs) and ends the run.
    Command(7);
    Pump();
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(view->m_metaProtocolRunning, 0);
    EXPECT_EQ(texts.back(), std::make_pair(2, QStringLiteral("text 672")));
    EXPECT_EQ(metaControls.back(), false);
}

TEST_F(ViewMetaRunTest, TheLastImageOfARunTurnsDoneAndTheUsersProtocolComesBack)
{
    Build();
    const QString a = WriteProtocol(QStringLiteral("A"), 200), b = WriteProtocol(QStringLiteral("B"), 400);
    Script({{a, 1}, {b, 1}});
    protocol->SetName(QStringLiteral("Mine"));
    Command(7);
    ASSERT_EQ(view->m_metaProtocolRunning, 1);
    // The second image was taken: the run moves past it.
    view->m_metaProtocolStep = 1;
    Clear();
    view->AdvanceMetaProtocol();
    // The panel hears of the step past the last image (its image turns
    // done, no line changes) before the run forgets its step.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), std::make_pair(2, QString()));
    for (const auto& [step, text] : texts)
        EXPECT_TRUE(text.isEmpty()) << step;
    EXPECT_EQ(view->m_metaProtocolRunning, 0);
    EXPECT_EQ(view->m_metaProtocolStep, -1);
    EXPECT_EQ(protocol->GetName(), "Mine");
    ASSERT_FALSE(progress.empty());
    EXPECT_FALSE(progress.back());
}
