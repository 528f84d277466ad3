// The image view's acquisition state machine against the real facade and
// camera board on a scripted hub: the transition table (gate, live view
// versus single exposure, the cancel that takes no frame, the full
// document), the refusal texts, frames that arrive during a message box, and
// the watchdog of a camera that stops sending frames.
#include "AcquisitionRig.h"

#include "acquisition/hardware/AnimationDlg.h"
#include "acquisition/hardware/WaitOptimalCooling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <functional>

using namespace acqtest;

namespace {

struct SStep {
    char what;      // 'c' command, 'f' frame
    int code;
    LPARAM lParam;
    int modeAfter;
    int imagesAdded;   // since the row began
};

struct SRow {
    const char* name;
    int kind;          // protocol acquisition kind
    int exposureMode;  // 1: long exposures
    bool singleView;
    int startImages;
    std::vector<SStep> steps;
    std::vector<UINT> boxes;   // numbered texts shown, in order
};

class AcquisitionStateTest : public AcquisitionRig
{
};

} // namespace

TEST_F(AcquisitionStateTest, TransitionTable)
{
    const std::vector<SRow> rows = {
        {"live view starts, ignores an exposure, and its own code keeps the last frame",
         0, 0, false, 1,
         {{'c', 0, 0, 0, 0}, {'f', 0, 0, 0, 0}, {'c', 1, 0, 0, 0}, {'f', 0, 0, 0, 0}, {'c', 0, 0, 5, 1}},
         {}},
        {"a fluorescence exposure streams until its own code; live view is refused meanwhile",
         0, 0, false, 1,
         {{'c', 1, 0, 1, 0}, {'f', 0, 0, 1, 0}, {'c', 0, 0, 1, 0}, {'f', 0, 0, 1, 0}, {'c', 1, 0, 5, 1}},
         {}},
        {"lParam 1 asks a single exposure, which ends with its frame",
         0, 0, false, 1,
         {{'c', 1, 1, 1, 0}, {'f', 0, 0, 5, 1}},
         {}},
        {"a chemiluminescence exposure is single",
         1, 0, false, 1,
         {{'c', 1, 0, 1, 0}, {'f', 0, 0, 5, 1}},
         {}},
        {"the long-exposure mode gives a single exposure",
         0, 1, false, 1,
         {{'c', 1, 0, 1, 0}, {'f', 0, 0, 5, 1}},
         {}},
        {"code 4 cancels a running exposure and takes no frame",
         0, 0, false, 1,
         {{'c', 1, 1, 1, 0}, {'c', 4, 0, 5, 0}, {'f', 0, 0, 5, 0}},
         {}},
        {"codes 5 and 6 leave a live view running; a stopped view ignores frames",
         0, 0, false, 1,
         {{'f', 0, 0, 5, 0}, {'c', 0, 0, 0, 0}, {'c', 6, 0, 0, 0}, {'c', 5, 0, 0, 0}, {'c', 2, 0, 0, 0},
          {'c', 0, 0, 5, 1}},
         {}},
        {"a full document refuses every start when images are kept apart",
         0, 0, false, 12,
         {{'c', 0, 0, 5, 0}, {'c', 1, 1, 5, 0}, {'f', 0, 0, 5, 0}},
         {}},
        {"a full document never refuses a single-view protocol, which adds no image",
         0, 0, true, 12,
         {{'c', 0, 0, 0, 0}, {'f', 0, 0, 0, 0}, {'c', 0, 0, 5, 0}, {'c', 1, 1, 1, 0}, {'f', 0, 0, 5, 0}},
         {}},
    };
    Build();
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Mode(), 5);
        while (Images() > 1)
            doc->RemoveImageAt(Images() - 1);
        doc->SetCurrentImage(1);
        FillTo(row.startImages);
        protocol->SetAcquisitionKind(row.kind);
        protocol->SetExposureMode(row.exposureMode);
        protocol->SetSingleView(row.singleView);
        const int questionsBefore = closeQuestions;
        const int start = Images();
        for (const SStep& step : row.steps) {
            if (step.what == 'c')
                Command(step.code, step.lParam);
            else
                Frame();
            EXPECT_EQ(Mode(), step.modeAfter) << step.what << step.code;
            EXPECT_EQ(Images() - start, step.imagesAdded) << step.what << step.code;
        }
        if (row.startImages == 12 && !row.singleView) {
            EXPECT_EQ(closeQuestions - questionsBefore, 2) << "text 329 offers to close images before each refusal";
        }
    }
}

TEST_F(AcquisitionStateTest, LiveViewCopiesEachFrameAndStopsTheCamera)
{
    Build();
    hub.Clear();
    Command(0);
    ASSERT_EQ(Mode(), 0);
    EXPECT_EQ(hub.Count(QStringLiteral("Play")), 1);
    hub.Clear();
    SetFrame(100);
    Frame();
    EXPECT_EQ(hub.Count(QStringLiteral("GetImageData")), 1) << "each live frame is pulled once: " << hub.calls.join(QStringLiteral(" ")).toStdString();
    // The stop keeps the frame that was shown last.
    Command(0);
    EXPECT_GE(hub.Count(QStringLiteral("Stop")), 1);
    CBaseDib* dib = doc->GetImage(1)->GetDib()->GetImage();
    ASSERT_FALSE(dib->IsEmpty());
    EXPECT_EQ(dib->GetWidth(), 1360);
    EXPECT_EQ(dib->GetHeight(), 1024);
}

TEST_F(AcquisitionStateTest, CancelledExposureKeepsImageOne)
{
    Build();
    Command(1, 1);
    ASSERT_EQ(Mode(), 1);
    const QByteArray before = FirstImageBytes();
    SetFrame(500);
    Command(4);
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(FirstImageBytes(), before) << "a cancelled exposure leaves image 1 as it was";
    EXPECT_EQ(Images(), 1);
}

TEST_F(AcquisitionStateTest, RefusalTexts)
{
    // No camera: text 283, nothing starts.
    Build(std::string(), false);
    Command(0);
    EXPECT_EQ(Mode(), 5);
    ASSERT_EQ(doubles.boxes->Count(283), 1);
    EXPECT_EQ(doubles.boxes->shown.back().caption, QStringLiteral("Cabinet"));
    Command(1);
    EXPECT_EQ(doubles.boxes->Count(283), 2);
    EXPECT_EQ(hub.Count(QStringLiteral("Play")), 0);
}

TEST_F(AcquisitionStateTest, CoolingAndRightsRefuseTheStart)
{
    Build();
    // Rights denied: nothing at all, not even a box.
    host.allowed = false;
    Command(0);
    EXPECT_EQ(Mode(), 5);
    EXPECT_TRUE(doubles.boxes->shown.empty());
    host.allowed = true;
    // While the cooling window exists: text 285.
    view->m_pCoolingDlg = MakeViewOwned<CWaitOptimalCooling>(view);
    Command(0);
    Command(1, 1);
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(doubles.boxes->Count(285), 2);
    view->m_pCoolingDlg.reset();
    Command(0);
    EXPECT_EQ(Mode(), 0);
    Command(0);
}

TEST_F(AcquisitionStateTest, FramesDuringAMessageBoxMeetTheNewMode)
{
    Build();
    // Live view on a single-view protocol with a full document; the images
    // are then to be kept apart, so the stop's copy is refused with the
    // close-images question. A frame arriving while it is asked meets the
    // stopped view and changes nothing.
    FillTo(12);
    protocol->SetSingleView(true);
    Command(0);
    ASSERT_EQ(Mode(), 0);
    Frame();
    protocol->SetSingleView(false);
    std::vector<int> modesSeen;
    onCloseQuestion = [&] {
        Frame();
        modesSeen.push_back(Mode());
    };
    Command(0);
    ASSERT_EQ(modesSeen.size(), 1u);
    EXPECT_EQ(modesSeen[0], 5) << "the mode is set before the frame is completed";
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(Images(), 12);

    // A single exposure: its frame is being finished when the question comes;
    // a second frame of the same exposure is not finished a second time.
    protocol->SetSingleView(true);
    Command(1, 1);
    ASSERT_EQ(Mode(), 1);
    protocol->SetSingleView(false);
    modesSeen.clear();
    int completions = 0;
    onCloseQuestion = [&] {
        ++completions;
        Frame();
        modesSeen.push_back(Mode());
    };
    Frame();
    EXPECT_EQ(completions, 1) << "the frame that arrives meanwhile does not finish the exposure again";
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(Images(), 12);
}

TEST_F(AcquisitionStateTest, WatchdogEndsAWaitForASilentCamera)
{
    Build();
    Command(0);
    ASSERT_EQ(Mode(), 0);
    Frame();   // one frame re-arms the watchdog
    ASSERT_TRUE(doubles.clock->IsTimerRunning(view->m_hWnd, 1450));
    // No frame for the watchdog's period: the view leaves the live view and tells the user.
    doubles.clock->Advance(2900);
    QCoreApplication::processEvents();
    EXPECT_EQ(Mode(), 0);
    doubles.clock->Advance(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(doubles.boxes->Count(282), 1);
    EXPECT_FALSE(doubles.clock->IsTimerRunning(view->m_hWnd, 1450));
    EXPECT_FALSE(doubles.clock->IsTimerRunning(view->m_hWnd, 1114)) << "the live guard is stopped too";

    // A single exposure whose frame never comes ends the same way.
    Command(1, 1);
    ASSERT_EQ(Mode(), 1);
    doubles.clock->Advance(120000);
    QCoreApplication::processEvents();
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(doubles.boxes->Count(282), 2);
}

// A busy machine: the camera sent its frame in time, but the program had not
// yet taken its message when the watchdog fell due. The frame is taken and
// nobody is told that the camera gave no answer; a camera that then stays
// silent for a whole period still is.
TEST_F(AcquisitionStateTest, AFrameSentInTimeIsTakenBeforeTheWatchdogJudges)
{
    Build();
    Command(0);
    ASSERT_EQ(Mode(), 0);
    Frame();
    view->PostMessage(CCarteQuillon::FrameMessage(), 0, 0);   // queued behind the busy program
    doubles.clock->Advance(3100);
    QCoreApplication::processEvents();
    EXPECT_EQ(doubles.boxes->Count(282), 0);
    EXPECT_EQ(Mode(), 0);
    EXPECT_TRUE(doubles.clock->IsTimerRunning(view->m_hWnd, 1450)) << "the frame armed the watchdog again";
    doubles.clock->Advance(3100);
    QCoreApplication::processEvents();
    EXPECT_EQ(doubles.boxes->Count(282), 1);
    EXPECT_EQ(Mode(), 5);
}

// The user reads that the camera gave no answer: a frame that comes late
// meanwhile neither finishes the exposure into an image nor keeps it going.
TEST_F(AcquisitionStateTest, AFrameThatComesWhileTheNoAnswerMessageIsReadIsNotTaken)
{
    struct CReadingBoxes : oz::IMessageBoxService
    {
        std::function<void()> whileOpen;
        int shown = 0;
        int Show(const oz::CMessageBoxRequest& box) override
        {
            if (box.textId == 282) {
                ++shown;
                if (whileOpen)
                    whileOpen();
            }
            return IDOK;
        }
    };
    Build();
    const int before = Images();
    Command(1, 1);
    ASSERT_EQ(Mode(), 1);
    auto boxes = std::make_shared<CReadingBoxes>();
    boxes->whileOpen = [&] { Frame(); };
    auto previous = oz::InstallMessageBoxService(boxes);
    doubles.clock->Advance(120000);
    QCoreApplication::processEvents();
    oz::InstallMessageBoxService(previous);
    EXPECT_EQ(boxes->shown, 1);
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(Images(), before) << "no image after the message";
}

TEST_F(AcquisitionStateTest, LiveGuardTakesTheFrameAfterTwoMinutes)
{
    Build();
    Command(0);
    ASSERT_EQ(Mode(), 0);
    // Frames keep coming: the watchdog never fires; the guard ends the view.
    for (int i = 0; i < 119; ++i) {
        doubles.clock->Advance(1000);
        Frame();
        ASSERT_EQ(Mode(), 0) << i;
    }
    doubles.clock->Advance(1000);
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(Images(), 2) << "the guard takes the last frame as a new image";
    EXPECT_EQ(doubles.boxes->Count(282), 0);

    // Started with -f, the live view has no guard.
    noGuard = true;
    Command(0);
    for (int i = 0; i < 150; ++i) {
        doubles.clock->Advance(1000);
        Frame();
    }
    EXPECT_EQ(Mode(), 0);
    Command(0);
    EXPECT_EQ(Mode(), 5);
}

TEST_F(AcquisitionStateTest, InitialUpdateShowsTheIntroMovieAndReleasesThePreviewButtons)
{
    struct SRow {
        bool movie;     // the current folder holds the introduction movie
        bool closing;   // the program is closing its images
        int releases;
    };
    const SRow rows[] = {{true, false, 1}, {false, true, 0}};
    const QString folder = QDir::currentPath();
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.movie ? "movie" : "closing");
        QTemporaryDir current;
        if (row.movie) {
            QFile movie(current.path() + "/testAVI1.avi");
            ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir::setCurrent(current.path()));
        int releases = 0;
        auto& acq = oz::document::AcquisitionEnv();
        acq.releasePreviewButtons = [&] { ++releases; };
        acq.closingImages = [&] { return row.closing; };
        Build();
        QDir::setCurrent(folder);
        EXPECT_EQ(releases, row.releases);
        ASSERT_TRUE(view->m_animationDlg);
        EXPECT_EQ(view->m_animationDlg->GetPath(), row.movie ? current.path() + "/testAVI1.avi" : QString());
        TearDown();
    }
}
