// The automatic exposure: the levels read from a test image's histogram and
// the calculated time against a table of inputs (kinds, binnings, camera
// types, coefficient, rounding, the two-hour limit), then the run in the
// image view: the test frame, the messages, and the dialog's answers (the
// chosen time, cancel, and the area definition that evaluates again).
#include "AcquisitionRig.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/AutoExposureRules.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

using namespace acqtest;
using oz::acq::SAutoExposureInputs;
using oz::acq::SAutoExposureTime;

TEST(AutoExposureRules, CalculatedTimeByKindBinningCameraAndCoefficient)
{
    struct Case {
        const char* what;
        int32_t test;
        int camera, kind, binning, mode, coefficient, top;
        int32_t expected;
    } const cases[] = {
        // 1000 ms x int(2048 x 1.5) / 1024 = 3000, then the binning and the 40 ms step.
        {"kind 0, binning 0 unchanged", 1000, 3, 0, 0, 0, 100, 1024, 3000},
        {"kind 0, binning 1 / 4", 1000, 3, 0, 1, 0, 100, 1024, 720},
        {"kind 0, binning 3 / 4", 1000, 3, 0, 3, 0, 100, 1024, 720},
        {"kind 0, binning 2 / 16", 1000, 3, 0, 2, 0, 100, 1024, 160},
        {"kind 0, binning 5 / 16", 1000, 3, 0, 5, 0, 100, 1024, 160},
        {"kind 0, binning 4 / 9", 1000, 3, 0, 4, 0, 100, 1024, 320},
        {"kind 0, binning 6 / 64", 1000, 3, 0, 6, 0, 100, 1024, 40},
        {"kind 1, binning 0 x 12", 1000, 3, 1, 0, 0, 100, 1024, 36000},
        {"kind 1, binning 1 x 3.5", 1000, 3, 1, 1, 0, 100, 1024, 10480},
        {"kind 1, binning 4 x 1.8", 1000, 3, 1, 4, 0, 100, 1024, 5400},
        {"kind 1, binning 6 / 4", 1000, 3, 1, 6, 0, 100, 1024, 720},
        {"kind 1, binning 2 unchanged", 1000, 3, 1, 2, 0, 100, 1024, 3000},
        {"other kind unchanged", 1000, 3, 2, 0, 0, 100, 1024, 3000},
        {"cooled camera, kind 0: x 0.65, 100 ms step", 1000, 12, 0, 0, 0, 100, 1024, 1900},
        {"cooled camera, kind 1: factor 1", 1000, 12, 1, 2, 0, 100, 1024, 2000},
        {"cooled camera, kind 1 from 12 s", 8000, 12, 1, 2, 0, 100, 1024, 13800},
        {"cooled camera, kind 1 from 30 s: x 0.4", 20000, 12, 1, 2, 0, 100, 1024, 16000},
        {"camera 13: factor 1", 1000, 13, 0, 0, 0, 100, 1024, 2000},
        {"coefficient in mode 1, then the step", 1000, 3, 0, 0, 1, 50, 1024, 1480},
        {"coefficient ignored in mode 0", 1000, 3, 0, 0, 0, 50, 1024, 3000},
        {"at least one 40 ms step", 10, 3, 0, 0, 0, 100, 4000, 40},
        {"at least one 100 ms step", 10, 12, 0, 0, 0, 100, 4000, 100},
        {"two hours exactly", 2400000, 3, 1, 2, 0, 100, 1024, 7200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SAutoExposureInputs in;
        in.testTimeMs = c.test;
        in.targetFraction = 0.5;
        in.cameraType = c.camera;
        in.acquisitionKind = c.kind;
        in.binningIndex = c.binning;
        in.autoExposureMode = c.mode;
        in.coefficient = c.coefficient;
        const SAutoExposureTime t = oz::acq::ComputeAutoExposure(in, 0, c.top);
        EXPECT_EQ(t.outcome, SAutoExposureTime::Ok);
        EXPECT_EQ(t.ms, c.expected);
    }
}

TEST(AutoExposureRules, RefusalsAndTheShownMaximum)
{
    struct Case {
        const char* what;
        int camera, bitDepthCode, bottom, top;
        int32_t test;
        SAutoExposureTime::Outcome outcome;
        int shown;
    } const cases[] = {
        {"past two hours", 3, 1, 0, 1024, 2400014, SAutoExposureTime::TooLong, 0},
        {"no signal", 3, 1, 20, 20, 1000, SAutoExposureTime::NoSignal, 0},
        {"weak, 12 bits", 3, 2, 5, 20, 1000, SAutoExposureTime::TooWeak, 20},
        {"weak, 16 bits shows x 16", 3, 0, 5, 20, 1000, SAutoExposureTime::TooWeak, 320},
        {"weak, 8 bits shows / 4", 3, 4, 5, 20, 1000, SAutoExposureTime::TooWeak, 5},
        {"at the threshold is weak", 3, 1, 10, 32, 1000, SAutoExposureTime::TooWeak, 32},
        {"just above the threshold", 3, 1, 10, 33, 1000, SAutoExposureTime::Ok, 0},
        {"cooled camera's threshold", 12, 1, 5, 10, 1000, SAutoExposureTime::TooWeak, 10},
        {"cooled camera above it", 12, 1, 5, 11, 1000, SAutoExposureTime::Ok, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SAutoExposureInputs in;
        in.testTimeMs = c.test;
        in.targetFraction = 0.5;
        in.cameraType = c.camera;
        in.acquisitionKind = 1;
        in.binningIndex = 2;
        in.bitDepthCode = c.bitDepthCode;
        const SAutoExposureTime t = oz::acq::ComputeAutoExposure(in, c.bottom, c.top);
        EXPECT_EQ(t.outcome, c.outcome);
        if (c.outcome == SAutoExposureTime::TooWeak) {
            EXPECT_EQ(t.shownLevel, c.shown);
        }
        if (c.outcome == SAutoExposureTime::TooLong) {
            EXPECT_EQ(t.ms, 7200040);
        }
    }
}

TEST(AutoExposureRules, LevelsOfTheTestImage)
{
    std::vector<uint32_t> h(4096, 0);
    h[100] = 20, h[200] = 20, h[300] = 20, h[1000] = 5;
    // Averages divide by one more than the levels found.
    auto l = oz::acq::MeasureTestLevels(h.data(), 4095, false, 0, 10, 10);
    EXPECT_FALSE(l.saturated);
    EXPECT_EQ(l.firstTop, 300);
    EXPECT_EQ(l.topLevel, 600 / 4);
    EXPECT_EQ(l.firstBottom, 100);
    EXPECT_EQ(l.bottomLevel, 600 / 4);
    // Chemiluminescence counts every populated level at the top.
    l = oz::acq::MeasureTestLevels(h.data(), 4095, false, 1, 10, 10);
    EXPECT_EQ(l.firstTop, 1000);
    EXPECT_EQ(l.topLevel, 1600 / 5);
    EXPECT_EQ(l.bottomLevel, 600 / 4) << "the bottom always needs more than 10 pixels";
    // The counts end the walks.
    l = oz::acq::MeasureTestLevels(h.data(), 4095, false, 0, 3, 2);
    EXPECT_EQ(l.topLevel, 500 / 3);
    EXPECT_EQ(l.bottomLevel, 100 / 2);
    // Ten pixels at full scale are measured, eleven saturate (except on the cooled camera).
    h[4095] = 10;
    l = oz::acq::MeasureTestLevels(h.data(), 4095, false, 0, 10, 10);
    EXPECT_FALSE(l.saturated);
    EXPECT_EQ(l.firstTop, 300) << "ten pixels do not populate a level";
    EXPECT_EQ(oz::acq::MeasureTestLevels(h.data(), 4095, false, 1, 10, 10).firstTop, 4095);
    h[4095] = 11;
    l = oz::acq::MeasureTestLevels(h.data(), 4095, false, 0, 10, 10);
    EXPECT_TRUE(l.saturated);
    EXPECT_EQ(l.topLevel, 4095);
    EXPECT_FALSE(oz::acq::MeasureTestLevels(h.data(), 4095, true, 0, 10, 10).saturated);
}

namespace {

class ViewAutoExposureTest : public AcquisitionRig
{
protected:
    void TearDown() override
    {
        AcquisitionRig::TearDown();
        carte.reset();
        oz::document::ResetModesEnv();
    }
    // A raw frame whose samples are value (12 bits) on one half and low on the other.
    void SetFrameLevels(int value, int low)
    {
        const size_t samples = size_t(2736) * 2200;
        hub.frame.resize(samples * 2);
        for (size_t i = 0; i < samples; ++i) {
            const uint16_t v = uint16_t(((i % 2736) < 1368 ? value : low) << 4);
            hub.frame[2 * i] = uint8_t(v & 0xFF);
            hub.frame[2 * i + 1] = uint8_t(v >> 8);
        }
    }
    // Three seconds on, with frames arriving all along (the camera's
    // watchdog stays quiet).
    void Later() { doubles.clock->Sleep(3000); }
    // The test frame after the three seconds the view waits for.
    void TestFrame()
    {
        Frame();
        Later();
        Frame();
    }
    void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    std::vector<oz::document::SAutoExpoInfo> dialogs;
    oz::document::SAutoExpoAnswer answer;
    void ScriptDialog()
    {
        oz::document::Env().loadText = [](uint32_t n) {
            return n == 297 ? QStringLiteral("%02d min %02d sec %03d msec") : QStringLiteral("text %1").arg(n);
        };
        oz::document::ModesEnv().autoExpoDialog = [this](const oz::document::SAutoExpoInfo& info) {
            dialogs.push_back(info);
            return answer;
        };
    }
};

} // namespace

TEST_F(ViewAutoExposureTest, FluorescenceTakesTheCalculatedExposureWithoutAsking)
{
    Build();
    ScriptDialog();
    SetFrameLevels(2000, 100);
    Command(4);
    ASSERT_EQ(Mode(), 4);
    Frame();
    EXPECT_EQ(Mode(), 4) << "frames of the first three seconds are dropped";
    Later();
    Frame();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(view->m_savedExposureMs, 200);
    const int32_t calculated = protocol->GetExposureSettings()->exposureTime;
    EXPECT_NE(calculated, 200);
    EXPECT_EQ(calculated % 40, 0);
    EXPECT_EQ(view->m_autoExposureApplied, 1);
    Pump();   // the posted single exposure
    EXPECT_EQ(Mode(), 1);
}

TEST_F(ViewAutoExposureTest, DialogAnswers)
{
    Build();
    ScriptDialog();
    protocol->SetAcquisitionKind(1);
    protocol->SetBitDepthCode(0);
    SetFrameLevels(2000, 100);
    // OK: the protocol takes the time chosen in the dialog.
    answer = {IDOK, 12340};
    Command(4);
    TestFrame();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].fullScale, 65536);
    EXPECT_EQ(dialogs[0].maxLevelText.toInt() % 16, 0) << "16-bit images show the level x 16";
    EXPECT_TRUE(QRegularExpression("^\\d\\d min \\d\\d sec \\d00 msec$").match(dialogs[0].calculatedText).hasMatch())
        << dialogs[0].calculatedText.toStdString();
    EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, 12340);
    Pump();
    EXPECT_EQ(Mode(), 1);
    Command(1);   // end the exposure
    EXPECT_EQ(Mode(), 5);
    protocol->SetExposureTime(200);
    // Cancel: no exposure, the view stops.
    answer = {IDCANCEL, 0};
    Command(4);
    TestFrame();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, 200);
    EXPECT_EQ(view->m_testImageEvaluated, 1);
    // A specific area: the area window opens and the tracker exists; its
    // closing evaluates the same test image again, inside the area.
    answer = {3, 0};
    Command(4);
    TestFrame();
    ASSERT_EQ(dialogs.size(), 3u);
    ASSERT_TRUE(view->m_pAutoExpoAreaWnd);
    ASSERT_NE(doc->GetAutoExpoAreaTracker(), nullptr);
    answer = {IDOK, 4000};
    Command(8);
    EXPECT_FALSE(view->m_pAutoExpoAreaWnd);
    EXPECT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, 4000);
}

// The camera keeps streaming while the user reads the dialog or draws the
// area: those frames neither ask again nor replace the measured test image.
TEST_F(ViewAutoExposureTest, FramesAfterTheTestImageAreNotEvaluatedAgain)
{
    Build();
    ScriptDialog();
    protocol->SetAcquisitionKind(1);
    SetFrameLevels(2000, 100);
    auto& dialog = oz::document::ModesEnv().autoExpoDialog;
    int depth = 0;
    dialog = [this, &depth, scripted = dialog](const oz::document::SAutoExpoInfo& info) {
        if (++depth == 1) {   // a view that asked again would nest here only once
            Frame();
            Frame();
        }
        --depth;
        return scripted(info);
    };
    for (const int result : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(result);
        dialogs.clear();
        answer = {result, 5000};
        Command(4);
        TestFrame();
        EXPECT_EQ(dialogs.size(), 1u);
        Frame();
        EXPECT_EQ(dialogs.size(), 1u) << "a frame after the answer";
        Pump();
        if (result == IDOK) {
            EXPECT_EQ(Mode(), 1);
            Command(1);
        }
        EXPECT_EQ(Mode(), 5);
    }
    // While the area is drawn the frames leave the test image alone; the
    // area's closing evaluates it once.
    dialogs.clear();
    answer = {3, 0};
    Command(4);
    TestFrame();
    ASSERT_TRUE(view->m_pAutoExpoAreaWnd);
    const QByteArray measured = FirstImageBytes();
    SetFrameLevels(4095, 4095);
    Later();
    Frame();
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(doubles.boxes->Count(293), 0) << "the saturated frame was not measured";
    EXPECT_EQ(FirstImageBytes(), measured);
    answer = {IDCANCEL, 0};
    Command(8);
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(Mode(), 5);
}

TEST_F(ViewAutoExposureTest, MessagesEndTheRun)
{
    Build();
    ScriptDialog();
    protocol->SetAcquisitionKind(1);
    struct Case {
        int value, low;
        UINT text;
    } const cases[] = {{4095, 4095, 293}, {0, 0, 294}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetFrameLevels(c.value, c.low);
        Command(4);
        TestFrame();
        EXPECT_EQ(doubles.boxes->Count(c.text), 1);
        EXPECT_EQ(Mode(), 5);
        EXPECT_TRUE(dialogs.empty());
        Pump();
        EXPECT_EQ(Mode(), 5) << "no exposure follows";
    }
}

TEST_F(ViewAutoExposureTest, WeakAndTooLongSignalsEndTheRunWithTheirTexts)
{
    Build();
    ScriptDialog();
    auto& load = oz::document::Env().loadText;
    load = [previous = load](uint32_t n) {
        return n == 295 ? QStringLiteral("weak %d") : n == 296 ? QStringLiteral("long %s") : previous(n);
    };
    protocol->SetAcquisitionKind(1);
    bool notRaised = false;
    ASSERT_TRUE(protocol->ClampTestTime(60000, notRaised));
    struct Case {
        int value, low;
        int spot;   // five pixels at this level (0: none)
        UINT text;
        const char* pattern;   // of the message
    } const cases[] = {
        // The five pixels and the black: the top averages (60 + 0) / 3 = 20,
        // below the threshold of 32; five pixels are too few for the bottom,
        // which is 0. 12-bit images show the level as it is.
        {0, 0, 60, 295, "^weak 20$"},
        // Top (100 + 0) / 3 = 33: 60 s x 1.5 x the target / 33, x 12 for
        // chemiluminescence at binning 0, is far past two hours.
        {0, 0, 100, 296, "^long (\\d+) min \\d\\d sec \\d00 msec$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetFrameLevels(c.value, c.low);
        // The test exposure reads a 340 x 256 frame (binned four by four)
        // from the start of the hub's samples.
        for (size_t i = 10000; c.spot && i < 10005; ++i) {
            const uint16_t v = uint16_t(c.spot << 4);
            hub.frame[2 * i] = uint8_t(v & 0xFF);
            hub.frame[2 * i + 1] = uint8_t(v >> 8);
        }
        Command(4);
        TestFrame();
        EXPECT_EQ(doubles.boxes->Count(c.text), 1);
        ASSERT_FALSE(doubles.boxes->shown.empty());
        const QRegularExpressionMatch m = QRegularExpression(c.pattern).match(doubles.boxes->shown.back().text);
        EXPECT_TRUE(m.hasMatch()) << doubles.boxes->shown.back().text.toStdString();
        if (c.text == 296) {
            EXPECT_GT(m.captured(1).toInt(), 120) << "minutes";
        }
        EXPECT_EQ(doubles.boxes->shown.back().caption, QStringLiteral("Cabinet"));
        EXPECT_EQ(Mode(), 5);
        EXPECT_TRUE(dialogs.empty());
        Pump();
        EXPECT_EQ(Mode(), 5) << "no exposure follows";
    }
}

TEST_F(ViewAutoExposureTest, DurationText)
{
    Build();
    ScriptDialog();
    EXPECT_EQ(view->FormatExposureDuration(61040), "01 min 01 sec 000 msec");
    EXPECT_EQ(view->FormatExposureDuration(7200000), "120 min 00 sec 000 msec");
    EXPECT_EQ(view->FormatExposureDuration(1560), "00 min 01 sec 500 msec");
    EXPECT_EQ(view->FormatExposureDuration(40), "00 min 00 sec 100 msec") << "under a tenth counts as one";
}

TEST_F(ViewAutoExposureTest, AFailedOrCancelledTestCancelsTheMultipleImagingRun)
{
    Build();
    ScriptDialog();
    std::vector<std::pair<int, QString>> texts;
    std::vector<bool> progress;
    auto& modes = oz::document::ModesEnv();
    std::vector<bool> appended;
    modes.metaText = [&](int step, const QString& text, bool append) {
        texts.emplace_back(step, text);
        appended.push_back(append);
    };
    modes.metaProgress = [&](bool running) { progress.push_back(running); };
    protocol->SetAcquisitionKind(1);
    // No signal during step 2 of a run.
    view->m_metaProtocolRunning = 1;
    view->m_metaProtocolStep = 1;
    SetFrameLevels(0, 0);
    Command(4);
    TestFrame();
    EXPECT_EQ(view->m_metaProtocolRunning, 0);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), std::make_pair(1, QStringLiteral("text 672")));
    EXPECT_EQ(progress, std::vector<bool>{false});
    // Code 4 during the test exposure cancels it, and the run with it.
    view->m_metaProtocolRunning = 1;
    Command(4);
    ASSERT_EQ(Mode(), 4);
    Command(4);
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(view->m_metaProtocolRunning, 0);
    EXPECT_EQ(progress.size(), 2u);
    // Without a run nothing is told.
    Command(4);
    Command(4);
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_TRUE(std::none_of(appended.begin(), appended.end(), [](bool a) { return a; }));

    // The time of an applied automatic exposure goes behind the step's line.
    auto& load = oz::document::Env().loadText;
    load = [previous = load](uint32_t n) {
        return n == 286 ? QStringLiteral("%d min %d.%d sec ") : n == 321 ? QStringLiteral("Exposure time") : previous(n);
    };
    view->m_metaProtocolRunning = 1;
    view->m_metaProtocolStep = 2;
    view->m_autoExposureApplied = 1;
    texts.clear();
    appended.clear();
    view->ShowExposureOnPanels(12300);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::make_pair(2, QStringLiteral("\rExposure time 0 min 12.3 sec")));
    EXPECT_EQ(appended, std::vector<bool>{true});
    view->m_metaProtocolRunning = 0;
}

// The camera streams all through the three seconds whose frames are dropped:
// the frame watchdog must not take it for a camera that stopped answering,
// whatever the fraction of a second the test starts at.
TEST_F(ViewAutoExposureTest, DroppedTestFramesKeepTheWatchdogQuiet)
{
    Build();
    ScriptDialog();
    SetFrameLevels(2000, 100);
    for (const uint64_t offset : {0u, 500u}) {
        SCOPED_TRACE(offset);
        const uint64_t second = doubles.clock->NowMs() / 1000 * 1000 + 1000;
        doubles.clock->Advance(second + offset - doubles.clock->NowMs());
        view->m_autoExposureApplied = 0;
        Command(4);
        ASSERT_EQ(Mode(), 4);
        for (int i = 0; i < 25 && Mode() == 4; ++i) {
            doubles.clock->Advance(160);   // a frame every 160 ms
            Frame();
        }
        EXPECT_EQ(doubles.boxes->Count(282), 0) << "no answer from the camera";
        EXPECT_EQ(view->m_autoExposureApplied, 1) << "the test image was measured";
        Pump();
        Command(1);   // the calculated exposure is not waited for
        Pump();
    }
}
