// The camera board against a recording hub: identification, set-up call
// sequences, frame geometry, exposure conversion and the view time-out.
#include "CabinetRig.h"
#include "RecordingHub.h"

#include "acquisition/hardware/CarteQuillon.h"
#include "acquisition/hardware/ImageViewAccess.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Logs the board's timer traffic in one list, so a test can read the last period armed with
// timers.back(). Both getters return made-up non-null handles; no window exists behind them, so
// they serve only to make the board see a view.
class CRecordingView : public CImageViewAccess {
public:
    // Signed 64-bit on purpose: periods arrive as uint32_t, so none of them can collide with the
    // -1 that marks a kill.
    std::vector<int64_t> timers; // periods started; -1 for a kill
    HWND GetViewWindow() override { return reinterpret_cast<HWND>(uintptr_t(0x100)); }
    HWND GetDisplayWindow() override { return reinterpret_cast<HWND>(uintptr_t(0x200)); }
    void StartTimer1450(uint32_t periodMs) override { timers.push_back(periodMs); }
    void KillTimer1450() override { timers.push_back(-1); }
};

class BoardTest : public CabinetTest {
protected:
    // The family argument is the raw probe answer, not m_nFamilyCode: the default 2 gives family 3
    // and gain 380, 1 gives family 2 and gain 500, and 0 means no camera.
    std::unique_ptr<CCarteQuillon> Board(const std::string& block, int32_t family = 2)
    {
        // Block and probe answer must be in place before the board is built, because the
        // constructor already identifies the camera from them.
        hub.block = block;
        hub.family = family;
        auto board = std::make_unique<CCarteQuillon>(&hub);
        // Drops the constructor's own calls, so an exact comparison of hub.calls starts with
        // whatever the test does next.
        hub.Clear();
        return board;
    }
    // A board of the type with the view attached and the recorded calls cleared.
    std::unique_ptr<CCarteQuillon> Attached(const std::string& block, int32_t family = 2)
    {
        auto board = Board(block, family);
        // Attaching runs the whole set-up sequence on the hub, which is why both logs are emptied
        // afterwards and why the board is ready for exposure and geometry calls.
        board->AttachView(&view);
        hub.Clear();
        view.timers.clear();
        return board;
    }
    // The fixture owns the hub and the view, and boards get plain pointers to them. Boards are
    // locals of a test, so they are gone before these members are. All boards of one test share
    // this hub: building a second one changes the block and probe answer that the first would read
    // later.
    CRecordingHub hub;
    CRecordingView view;
};

} // namespace

TEST_F(BoardTest, IdentifiesEveryConfigurationId)
{
    // Type 3 is the fallback for an empty or unknown block, not an error. The last row begins with
    // AUREL_6MEGA yet ends at type 3 instead of 12, so an id has to match as a whole and not as a
    // prefix.
    struct Case {
        const char* block;
        int type;
        int boardId;
        bool firstAnswer;
    } const cases[] = {
        {"", 3, 40, true},
        {"SOMETHING_ELSE", 3, 40, true},
        {"GM_NOVIX_0", 1, 50, true},
        {"CORVANE_0", 5, 40, true},
        {"NOVIX_KD_1", 2, 50, true},
        {"PELLIX_KD_1", 4, 40, true},
        {"CORVANE_KD_1", 6, 40, true},
        {"AUREL_6MEGA", 12, 40, false},
        {"CMOS_CAMERA5MEGA", 13, 40, false},
        {"AUREL_6MEGA_AND_MORE_THAN_THIRTY_TWO", 3, 40, true},
    };
    AddCabinet({5, 10, 'a'}, 0);
    for (const Case& c : cases) {
        hub.block = c.block;
        CCarteQuillon board(&hub);
        EXPECT_EQ(board.m_nCameraType, c.type) << c.block;
        ASSERT_NE(board.Controller(), nullptr) << c.block;
        EXPECT_EQ(board.Controller()->GetBoardId(), c.boardId) << c.block;
        // A fresh identification of the same block answers as the first one did.
        board.m_nCameraType = 0;
        EXPECT_EQ(board.IdentifyConfiguration(), c.firstAnswer) << c.block;
        // Now the type is already set, and the answer is true even for types 12 and 13, which
        // answered false just before. A false answer therefore does not mean that identification
        // failed; m_nCameraType holds the result.
        EXPECT_EQ(board.IdentifyConfiguration(), true) << c.block;
        EXPECT_EQ(board.m_nCameraType, c.type) << c.block;
    }
}

TEST_F(BoardTest, ProbeAnswerSetsFamilyGainAndPresence)
{
    // Probe answers and family codes are different numberings: 1 and 16 give family 2, 2 gives
    // family 3. The answer 7 is a camera that is present but unrecognised: it gets family 1, as
    // with no camera, and keeps type 0, so presence does not imply a type.
    struct Case {
        int32_t probe;
        int family;
        int gain;
        bool present;
        int type;
    } const cases[] = {
        {0, 1, 500, false, 0}, {1, 2, 500, true, 3}, {16, 2, 500, true, 3}, {2, 3, 380, true, 3}, {7, 1, 500, true, 0},
    };
    for (const Case& c : cases) {
        auto board = Board("", c.probe);
        EXPECT_EQ(board->m_nFamilyCode, c.family) << c.probe;
        EXPECT_EQ(board->m_nAnalogGain, c.gain) << c.probe;
        EXPECT_EQ(board->m_bCameraPresent != 0, c.present) << c.probe;
        // Both flags are checked because they have to stay exact opposites; code may read either
        // one.
        EXPECT_EQ(board->m_bCameraMissing != 0, !c.present) << c.probe;
        EXPECT_EQ(board->m_nCameraType, c.type) << c.probe;
        EXPECT_EQ(board->Controller() != nullptr, c.present) << c.probe; // no cabinet: a controller that found nothing
    }
}

TEST_F(BoardTest, ARefusedBoardIdDropsTheController)
{
    // The cabinet is set up with 50. CORVANE_KD_1 asks for board id 40 and is refused, while
    // NOVIX_KD_1 asks for 50 and is accepted.
    AddCabinet({5, 10, 'a'}, 50);
    auto board = Board("CORVANE_KD_1");
    ASSERT_NE(board->Controller(), nullptr);
    // The controller made during construction is still there at this point. Clearing the type
    // makes identification run again, and it is this second pass that drops the controller, while
    // the camera type still comes out as 6.
    board->m_nCameraType = 0;
    EXPECT_TRUE(board->IdentifyConfiguration());
    EXPECT_EQ(board->Controller(), nullptr);
    EXPECT_EQ(board->m_nCameraType, 6);

    auto accepted = Board("NOVIX_KD_1");
    ASSERT_NE(accepted->Controller(), nullptr);
    EXPECT_TRUE(accepted->Controller()->IsAccepted());
    accepted->m_nCameraType = 0;
    EXPECT_TRUE(accepted->IdentifyConfiguration());
    EXPECT_NE(accepted->Controller(), nullptr);
}

TEST_F(BoardTest, SetUpSequencesCallByCall)
{
    auto type12 = Board("AUREL_6MEGA");
    type12->AttachView(&view);
    // The lists are compared whole, so order counts. Type 12 sets the exposure, cancels and waits
    // before Play, and switches cooling on after Stop; type 13 below does the exposure steps after
    // Play. The gain of 171 replaces the 380 that the probe answer gave.
    EXPECT_EQ(hub.calls, QStringList({"GetID", "ReadInf", "Init(0,0)", "SetExposureTimeMS(40)", "CancelLongExposure(1)",
                                      "Wait(40)", "Play", "SetFrameSpeed(2)", "SetDataWide(1)", "SetAnalogGain(171)",
                                      "SetContrast(128)", "SetBlackLevel(0)", "Stop", "SetCooled(1)"}));
    EXPECT_EQ(type12->m_nAnalogGain, 171);
    EXPECT_EQ(type12->m_bCameraPresent, 1);

    auto type13 = Board("CMOS_CAMERA5MEGA");
    // Set to a non-zero value beforehand so the check after the attach proves that set-up resets
    // the fast mode.
    type13->m_nFastMode = 2;
    type13->AttachView(&view);
    EXPECT_EQ(hub.calls, QStringList({"GetID", "ReadInf", "Init(0,0)", "Play", "SetAnalogGain(64)", "SetContrast(128)",
                                      "SetFrameSpeed(2)", "SetDataWide(1)", "SetExposureTimeMS(40)",
                                      "CancelLongExposure(1)", "Wait(40)", "Stop"}));
    EXPECT_EQ(type13->m_nFastMode, 0);

    // Types 1 to 6: the long-exposure cancel only below family 3.
    for (int32_t probe : {1, 2}) {
        auto board = Board("PELLIX_KD_1", probe);
        board->AttachView(&view);
        QStringList expected{"GetID",       "ReadInf",        "Init(0,0)",       "Play",
                             "SetAeState(0)", QStringLiteral("SetAnalogGain(%1)").arg(probe == 2 ? 380 : 500),
                             "SetContrast(0)", "SetGamma(100)", "SetFrameSpeed(1)", "SetDataWide(1)",
                             "SetBlackLevel(75)", "SetExposureTimeMS(40)"};
        // Probe answer 1 is family 2. The cancel belongs between the exposure and SaveParameter,
        // so the expected list is completed in two steps.
        if (probe == 1)
            expected << "CancelLongExposure(1)";
        expected << "SaveParameter(0)" << "Stop";
        EXPECT_EQ(hub.calls, expected) << probe;
    }

    // CamerasInit failing: no camera, and the next attempt initialises again.
    auto failing = Board("");
    // Changed after the board is built, so identification succeeds and the failure first shows
    // when the attach initialises the hub.
    hub.initResult = -1;
    failing->AttachView(&view);
    EXPECT_EQ(failing->m_bCameraPresent, 0);
    EXPECT_EQ(failing->m_bHubInitialised, 0);
    EXPECT_EQ(hub.Count("Play"), 0);
    hub.initResult = 1;
    failing->SetUpCamera();
    EXPECT_EQ(failing->m_bCameraPresent, 1);
    // The log was not cleared in between: one Init is the failed attempt of the attach, the other
    // the retry. The retry happens because the failure left m_bHubInitialised at 0.
    EXPECT_EQ(hub.Count("Init"), 2);
}

TEST_F(BoardTest, BitDepthChangeReleasesTheHubAndSetsUpAgain)
{
    auto board = Board("");
    EXPECT_EQ(board->SetBitDepth(8), 1); // no display window: only recorded
    EXPECT_EQ(board->m_bDataWide, 0);
    EXPECT_TRUE(hub.calls.isEmpty());
    board->AttachView(&view);
    hub.Clear();
    board->SetBitDepth(8); // same width: nothing
    EXPECT_TRUE(hub.calls.isEmpty());
    board->SetBitDepth(16);
    ASSERT_GE(hub.calls.size(), 3);
    // A new width is not sent to the running camera: the hub is released first and the set-up
    // starts over. Init lands at index 3 because GetID and ReadInf open a set-up.
    EXPECT_EQ(hub.calls[0], "UnInit");
    EXPECT_EQ(hub.calls[3], "Init(0,0)");
    EXPECT_TRUE(hub.calls.contains("SetDataWide(1)"));
    int bits = 0;
    // The board was just set to 16 bits, yet the answer below is 8: GetBitDepth reports the width
    // the hub gives, not the one the board recorded.
    hub.dataWide = 0;
    EXPECT_TRUE(board->GetBitDepth(bits));
    EXPECT_EQ(bits, 8);
}

TEST_F(BoardTest, FrameGeometryTables)
{
    // The raw size covers the full sensor and ignores binning and reduced area: 2736 x 2200 x 2 =
    // 12038400, 1360 x 1024 x 2 = 2785280, 2592 x 1944 x 2 = 10077696. For AUREL_6MEGA the stride
    // is the unreduced width plus 8, as in 676 + 8 = 684. The binning code is not the factor: code
    // 5 means 8, and code 3 keeps the full frame size with factor 4, so the size cannot be derived
    // from the factor.
    struct Case {
        const char* block;
        uint8_t binning;
        bool reduced;
        bool fixedLens;
        int width, height, stride, factor;
        size_t rawBytes; // 16-bit data
    } const cases[] = {
        {"AUREL_6MEGA", 1, false, false, 2728, 2192, 2736, 1, 12038400},
        {"AUREL_6MEGA", 2, false, false, 1360, 1072, 1368, 2, 12038400},
        {"AUREL_6MEGA", 4, false, false, 676, 502, 684, 4, 12038400},
        {"AUREL_6MEGA", 5, false, false, 332, 244, 340, 8, 12038400},
        {"AUREL_6MEGA", 3, false, false, 2728, 2192, 2736, 4, 12038400},
        // Reduced area with the fixed-lens window of the binning code.
        {"AUREL_6MEGA", 1, true, true, 2728 - 1056, 2192 - 858 - 110, 2736, 1, 12038400},
        {"AUREL_6MEGA", 2, true, true, 1360 - 528, 1072 - 429 - 32, 1368, 2, 12038400},
        {"AUREL_6MEGA", 4, true, true, 676 - 268 + 8, 502 - 214 + 20, 684, 4, 12038400},
        {"AUREL_6MEGA", 5, true, true, 332 - 132, 244 - 106, 340, 8, 12038400},
        {"AUREL_6MEGA", 1, true, false, 2728 - 448, 2192 - 368, 2736, 1, 12038400},
        {"PELLIX_KD_1", 1, false, false, 1360, 1024, 1360, 1, 2785280},
        {"PELLIX_KD_1", 2, false, false, 680, 512, 680, 2, 2785280},
        {"PELLIX_KD_1", 4, false, false, 340, 256, 340, 4, 2785280},
        {"PELLIX_KD_1", 5, false, false, 1360, 1024, 170, 8, 2785280},
        {"GM_NOVIX_0", 1, true, false, 1200, 892, 1360, 1, 2785280},
        {"GM_NOVIX_0", 4, false, false, 1360, 1024, 1360, 1, 2785280}, // type 1 keeps full resolution
        {"CMOS_CAMERA5MEGA", 5, false, false, 1936, 1936, 2592, 1, 10077696},
    };
    for (const Case& c : cases) {
        auto board = Attached(c.block);
        // Both flags go in before SetBinning, since that call works out the frame size from them.
        board->m_bReducedArea = c.reduced;
        board->m_bFixedLens = c.fixedLens;
        EXPECT_EQ(board->SetBinning(c.binning), 1);
        EXPECT_EQ(board->m_nFrameWidth, c.width) << c.block << " " << int(c.binning);
        EXPECT_EQ(board->m_nFrameHeight, c.height) << c.block << " " << int(c.binning);
        EXPECT_EQ(board->GetRowStride(), c.stride) << c.block << " " << int(c.binning);
        EXPECT_EQ(board->GetBinningFactor(), c.factor) << c.block << " " << int(c.binning);
        EXPECT_EQ(board->RawBufferSize(), c.rawBytes) << c.block;
        EXPECT_EQ(board->m_bFrameAvailable, 0);
    }
    // 8-bit data halves the raw buffer.
    hub.dataWide = 0;
    auto narrow = Attached("");
    narrow->SetBinning(1);
    // 1360 x 1024 at one byte per pixel, half of the 2785280 in the table. The hub was told to
    // report narrow data before the board was attached.
    EXPECT_EQ(narrow->RawBufferSize(), 1392640u);
    // Without a display window the frame buffer is not prepared.
    auto headless = Board("");
    EXPECT_EQ(headless->PrepareFrameBuffer(true), 0);
    EXPECT_EQ(headless->RawBufferSize(), 0u);
}

TEST_F(BoardTest, CropStepsAndSensorRectangles)
{
    auto board = Attached("CMOS_CAMERA5MEGA");
    struct Step {
        // The window stays centred on (1296, 972): step 0 gives 328 + 1936 / 2 = 1296, step 5
        // gives 568 + 1456 / 2 = 1296. From step 0 to 5 the side shrinks by 96 a step, but step 12
        // does not continue that line, and 13 and -1 get the same window as 12.
        int step, left, top, side;
    } const steps[] = {{0, 328, 4, 1936}, {5, 568, 244, 1456}, {12, 910, 586, 772}, {13, 910, 586, 772}, {-1, 910, 586, 772}};
    for (const Step& s : steps) {
        board->SetCropWindow(s.step);
        // The step is stored as given, without clamping, even when it is -1 or 13 and the window
        // falls back.
        EXPECT_EQ(board->m_nCropStep, s.step);
        EXPECT_EQ(board->m_nWindowLeft, s.left) << s.step;
        EXPECT_EQ(board->m_nWindowTop, s.top) << s.step;
        board->PrepareFrameBuffer(false);
        EXPECT_EQ(board->m_nFrameWidth, s.side) << s.step;
        EXPECT_EQ(board->m_nFrameHeight, s.side) << s.step;
        SSensorRect rect;
        EXPECT_EQ(board->GetSensorRect(rect, true), 1);
        EXPECT_EQ(rect.Width(), s.side);
        // With false the rectangle is a fixed 1150 square that does not follow the crop step; with
        // true it has the side of the crop window.
        board->GetSensorRect(rect, false);
        EXPECT_EQ(rect.Width(), 1150);
        EXPECT_EQ(rect.Height(), 1150);
    }

    // These extents are in unbinned sensor pixels, so for AUREL_6MEGA they equal the frame size
    // times the factor: code 4 gives 676 x 4 = 2704, and with reduced area and fixed lens 416 x 4
    // = 1664. Code 3 takes the extents of code 4 but leaves out the fixed-lens part. For CORVANE_0
    // at code 2 the reduced area changes nothing.
    struct Rect {
        const char* block;
        uint8_t binning;
        bool reduced, fixedLens;
        int right, bottom;
    } const rects[] = {
        {"AUREL_6MEGA", 1, false, false, 2728, 2192},
        {"AUREL_6MEGA", 2, false, false, 2720, 2144},
        {"AUREL_6MEGA", 5, false, false, 2656, 1952},
        {"AUREL_6MEGA", 4, false, false, 2704, 2008},
        {"AUREL_6MEGA", 1, true, true, 2728 - 448 - 608, 2192 - 368 - 490 - 110},
        {"AUREL_6MEGA", 4, true, true, 2704 - 448 - 624 + 32, 2008 - 368 - 488 + 80},
        {"AUREL_6MEGA", 3, true, true, 2704 - 448, 2008 - 368},
        {"GM_NOVIX_0", 1, true, false, 1200, 904},
        {"GM_NOVIX_0", 1, false, false, 1360, 1024},
        {"CORVANE_0", 2, true, false, 1360, 1024},
    };
    for (const Rect& r : rects) {
        auto b = Attached(r.block);
        // The members are written directly, without SetBinning, because GetSensorRect works from
        // their current values and needs no prepared frame.
        b->m_nBinningCode = r.binning;
        b->m_bReducedArea = r.reduced;
        b->m_bFixedLens = r.fixedLens;
        SSensorRect rect;
        b->GetSensorRect(rect, false);
        EXPECT_EQ(rect.right, r.right) << r.block << " " << int(r.binning);
        EXPECT_EQ(rect.bottom, r.bottom) << r.block << " " << int(r.binning);
    }
}

TEST_F(BoardTest, LabelsTemperatureAndResolutionTexts)
{
    struct Case {
        const char* block;
        int bitLabels, binningLabels;
        const char* resolution;
    } const cases[] = {
        {"GM_NOVIX_0", 2, 1, "1 megapixel"},   {"NOVIX_KD_1", 3, 1, "1.4 megapixels"},
        {"", 3, 3, "1.4 megapixels"},          {"PELLIX_KD_1", 3, 3, "2 megapixels"},
        {"AUREL_6MEGA", 3, 6, "3 megapixels"}, {"CMOS_CAMERA5MEGA", 3, 3, "1.4 megapixels"},
    };
    for (const Case& c : cases) {
        auto board = Board(c.block);
        EXPECT_EQ(board->GetBitDepthLabels().size(), c.bitLabels) << c.block;
        EXPECT_EQ(board->GetBinningLabels().size(), c.binningLabels) << c.block;
        EXPECT_EQ(board->GetResolutionText(), QString::fromLatin1(c.resolution)) << c.block;
    }
    auto type12 = Board("AUREL_6MEGA");
    EXPECT_EQ(type12->GetBinningLabels(), QStringList({"Full resolution", "High sensitivity", "Super sensitivity",
                                                       "Binning 2X2", "Binning 4X4", "Binning 8X8"}));
    EXPECT_EQ(Board("GM_NOVIX_0")->GetBitDepthLabels(), QStringList({"12-Bit per pixel", "8-Bit per pixel"}));
    float t = 0;
    // Other boards have been built since, so the hub now holds another block; the temperature
    // still comes through because the board goes by the type it identified earlier.
    EXPECT_TRUE(type12->GetTemperature(t));
    EXPECT_FLOAT_EQ(t, -20.5f);
    EXPECT_FALSE(Board("")->GetTemperature(t));
    EXPECT_TRUE(Board("", 0)->GetResolutionText().isEmpty()); // no configuration: no label
}

TEST_F(BoardTest, ExposureConversionWhilePlaying)
{
    // The value counts milliseconds for AUREL_6MEGA, with a minimum of 8, and 40 ms steps for
    // PELLIX_KD_1. There 850 / 40 = 21.25 goes up to 22 in family 3, while family 2 ends at 24,
    // and moves an exact 20 to 19. The time-out is twice the exposure plus 600 ms, but at least
    // 3000: 2 x 4000 + 600 = 8600, whereas 2 x 960 + 600 = 2520 becomes 3000.
    struct Case {
        const char* block;
        int32_t probe;
        int32_t ms;
        int32_t value;
        const char* sent;
        int32_t exposureMs;
        int64_t timeOut;
    } const cases[] = {
        {"AUREL_6MEGA", 2, 1, 8, "SetExposureTimeMS(8)", 8, 3000},
        {"AUREL_6MEGA", 2, 5000, 5000, "SetExposureTimeMS(5000)", 5000, 10600},
        {"PELLIX_KD_1", 1, 850, 24, "SetExposureTimeMS(960)", 960, 3000},
        {"PELLIX_KD_1", 1, 800, 19, "SetExposureTimeMS(760)", 760, 3000},
        {"PELLIX_KD_1", 2, 850, 22, "SetExposureTimeMS(880)", 880, 3000},
        {"PELLIX_KD_1", 2, 4000, 100, "SetExposureTimeMS(4000)", 4000, 8600},
        {"PELLIX_KD_1", 2, 0, 1, "SetExposureTimeMS(40)", 40, 3000},
    };
    for (const Case& c : cases) {
        auto board = Attached(c.block, c.probe);
        // Without this flag SetExposure only records the value and sends nothing, as the case
        // after the loop shows.
        board->m_bPlaying = 1;
        board->SetExposure(c.ms, false);
        EXPECT_EQ(board->m_nExposureValue, c.value) << c.block << " " << c.ms;
        EXPECT_TRUE(hub.calls.contains(c.sent)) << c.block << " " << c.ms << " " << hub.calls.join(' ').toStdString();
        EXPECT_EQ(board->m_nExposureMs, c.exposureMs) << c.block << " " << c.ms;
        ASSERT_FALSE(view.timers.empty());
        EXPECT_EQ(view.timers.back(), c.timeOut) << c.block << " " << c.ms;
    }
    // Not playing: integer division, no adjustment, nothing sent.
    auto board = Attached("PELLIX_KD_1", 1);
    board->SetExposure(850, false);
    // 850 / 40 is cut to 21, and the recorded time follows the steps, not the request: 21 x 40 =
    // 840.
    EXPECT_EQ(board->m_nExposureValue, 21);
    EXPECT_EQ(board->m_nExposureMs, 840);
    EXPECT_TRUE(hub.calls.isEmpty());
    // Type 13 in fast mode counts 10 ms steps for the camera, 40 ms for the caller.
    auto cmos = Attached("CMOS_CAMERA5MEGA");
    cmos->m_nFastMode = 1;
    cmos->m_bPlaying = 1;
    cmos->SetExposure(400, false);
    // 400 / 40 gives 10 steps, sent as 10 x 10 = 100 ms. The board's own exposure time stays 10 x
    // 40 = 400, so the two must not be mixed up.
    EXPECT_EQ(hub.calls.first(), "SetExposureTimeMS(100)");
    EXPECT_EQ(cmos->m_nExposureMs, 400);
}

TEST_F(BoardTest, LongExposureRule)
{
    // Family 2, standard threshold 25: the cancel follows a previous value above it.
    auto board = Attached("PELLIX_KD_1", 1);
    board->m_bPlaying = 1;
    // The rule looks at the value being replaced, not the new one, so going up to 30 steps cancels
    // nothing and the next change does.
    board->SetExposure(1200, false); // 30 steps; previous 1
    EXPECT_EQ(hub.Count("CancelLongExposure"), 0);
    board->SetExposure(400, false); // previous 30 > 25
    EXPECT_EQ(hub.Count("CancelLongExposure"), 1);
    // The second argument selects the short threshold of 3. With the standard 25 the previous 10
    // steps would not trigger a cancel.
    board->SetExposure(200, true); // previous 10 > 3 with the short threshold
    EXPECT_EQ(hub.Count("CancelLongExposure"), 2);
    board->SetExposure(200, false); // previous 5, threshold 25
    EXPECT_EQ(hub.Count("CancelLongExposure"), 2);
    // Family 3: never.
    auto kernel = Attached("PELLIX_KD_1", 2);
    kernel->m_bPlaying = 1;
    kernel->SetExposure(4000, false);
    // The previous value is 100 steps, far above 25, so in family 2 this change would cancel.
    // Attaching cleared the log, so the count of 0 belongs to this board alone.
    kernel->SetExposure(40, false);
    EXPECT_EQ(hub.Count("CancelLongExposure"), 0);
}

TEST_F(BoardTest, StartsAndStop)
{
    auto type12 = Attached("AUREL_6MEGA");
    // The time is in seconds here, unlike the milliseconds of SetExposure, and the minimum differs
    // too: SetExposure turns 1 ms into 8.
    type12->StartExposure(0.001f, &view, true, 0); // 1 ms gives 9 ms
    EXPECT_EQ(type12->m_nExposureValue, 9);
    EXPECT_TRUE(hub.calls.contains("SetFrameSpeed(2)"));
    EXPECT_TRUE(hub.calls.contains("Play"));
    EXPECT_TRUE(type12->IsStreaming(false));
    EXPECT_FALSE(type12->IsStreaming(true)); // below the preview minimum
    hub.Clear();
    type12->Stop();
    EXPECT_EQ(hub.calls, QStringList({"Stop"}));
    EXPECT_FALSE(type12->IsStreaming(false));

    auto pellix = Attached("PELLIX_KD_1", 1);
    EXPECT_EQ(pellix->StartPreview(&view), 1);
    EXPECT_TRUE(pellix->IsMinimumExposure());
    // The check starts at Play, leaving the preparation before it open. The message is registered
    // after Play and before the exposure is sent.
    const int play = int(hub.calls.indexOf("Play"));
    ASSERT_GE(play, 0);
    EXPECT_EQ(hub.calls.mid(play), QStringList({"Play", "SetVideoMessage", "SetExposureTimeMS(40)"}));
    EXPECT_EQ(view.timers.back(), 3000);
    hub.Clear();
    pellix->Stop();
    // Stopping first returns the camera to one 40 ms step, and cancels although the previous value
    // of 1 is below the long-exposure threshold. Type 12 above sends just Stop.
    EXPECT_EQ(hub.calls, QStringList({"SetExposureTimeMS(40)", "CancelLongExposure(1)", "Stop"}));

    // A start without a camera answering CamerasInit is abandoned before Play.
    auto failing = Board("");
    failing->AttachView(&view);
    // The attach succeeded, so the initialised mark is taken back to make the next start call Init
    // again and meet the failure. Clearing the hub's log keeps the scripted initResult.
    failing->m_bHubInitialised = 0;
    hub.initResult = -1;
    hub.Clear();
    failing->StartExposure(1.0f, &view, true, 0);
    EXPECT_EQ(hub.Count("Play"), 0);
    EXPECT_FALSE(failing->IsStreaming(false));
    EXPECT_EQ(failing->StartPreview(&view), 0);
    failing->StartLive(&view);
    EXPECT_EQ(hub.Count("Play"), 0);
}

// A start drops the frame the camera has under way (its own thread reads it
// after the start returns): the frame time-out it arms waits for that frame
// and the exposure's, and a change of time that does not restart the camera
// waits for one frame.
TEST_F(BoardTest, AStartsFrameTimeOutCoversTheFrameItDrops)
{
    // A start adds one exposure to the usual sum: 0.08 s gives 2 x 80 + 600 + 80 = 840 ms, which
    // the 3000 minimum replaces.
    struct Case {
        const char* block;
        float seconds;
        int64_t timeOut;
    } const cases[] = {
        {"PELLIX_KD_1", 4.0f, 12600},    // 2 x 4 s + 600 ms, and the dropped 4 s
        {"PELLIX_KD_1", 0.08f, 3000},
        {"AUREL_6MEGA", 10.0f, 30600},   // 2 x 10 s + 600 ms, and the dropped 10 s
    };
    for (const Case& c : cases) {
        auto board = Attached(c.block);
        board->StartExposure(c.seconds, &view, false, 1);
        ASSERT_FALSE(view.timers.empty()) << c.block;
        EXPECT_EQ(view.timers.back(), c.timeOut) << c.block << " " << c.seconds;
    }
    auto board = Attached("PELLIX_KD_1", 2);
    // Marked as already playing, so the change does not restart the camera and no dropped frame is
    // added: 2 x 4000 + 600 = 8600.
    board->m_bPlaying = 1;
    board->SetExposure(4000, false);
    EXPECT_EQ(view.timers.back(), 8600);
}

TEST_F(BoardTest, RemainingTimeCountsOneMoreSecondForType12AndWaitsForTheDroppedFrame)
{
    int64_t now = 1000;
    for (const char* block : {"AUREL_6MEGA", "PELLIX_KD_1"}) {
        auto board = Attached(block);
        // The clock reads now by reference and has to be in place before the start, which takes
        // its starting time from it. The variable lives outside the loop, so it outlasts both
        // boards and keeps running on from the first to the second.
        board->SetSecondsClock([&] { return now; });
        board->StartExposure(10.0f, &view, true, 0);
        const bool type12 = std::string(block) == "AUREL_6MEGA";
        // The frame the start drops comes first: the count holds its full time.
        now += 4;
        EXPECT_EQ(board->GetRemainingSeconds(), type12 ? 11 : 10) << block;
        // Then the image's own exposure counts down.
        now += 10;
        // 14 s have passed, 10 of them for the dropped frame, so 4 s of the image's own exposure
        // are gone: 10 - 4 = 6, or 11 - 4 = 7 for type 12.
        EXPECT_EQ(board->GetRemainingSeconds(), type12 ? 7 : 6) << block;
        now += 20;
        // After 34 s the count is well past the end and goes negative instead of stopping at 0, so
        // callers must expect values below zero.
        EXPECT_LT(board->GetRemainingSeconds(), 0);
    }
}

TEST_F(BoardTest, IsoBoosterGainOfTheLargeCooledCamera)
{
    // The booster triples the gain, 3 x 171 = 513, and the variant flag cancels that. The third
    // row also shows the gain coming back down after it was raised.
    struct Case {
        bool on, variant;
        int gain;
    } const cases[] = {{false, false, 171}, {true, false, 513}, {true, true, 171}, {false, true, 171}};
    auto board = Attached("AUREL_6MEGA");
    for (const Case& c : cases) {
        hub.Clear();
        board->SetIsoBooster(c.on, c.variant);
        // The camera is not streaming, so the gain is sent between a Play and a Stop of its own.
        // For another type the call does nothing at all.
        EXPECT_EQ(hub.calls, QStringList({"Play", QStringLiteral("SetAnalogGain(%1)").arg(c.gain), "Stop"}))
            << c.on << c.variant;
    }
    auto other = Attached("PELLIX_KD_1");
    other->SetIsoBooster(true, false);
    EXPECT_TRUE(hub.calls.isEmpty());
}
