// The serial-exposure panel, the vignetting aperture dialog and the wait,
// cooling and movie windows.
#include "PanelTestSupport.h"

#include "acquisition/hardware/AnimationDlg.h"
#include "acquisition/hardware/VideoDlg.h"
#include "acquisition/hardware/VideoSelFilter.h"
#include "acquisition/hardware/WaitAcqDlg.h"
#include "acquisition/hardware/WaitOptimalCooling.h"
#include "platform/media/MediaGraph.h"
#include "platform/testing/AviWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <utility>
#include <vector>

using oz::panel::WM_ACQUISITION_COMMAND;
using oz::panel::WM_COOLING_DONE;
using oz::panel::WM_PANEL_FUNCTION;
using oz::test::CWindowDriver;

// Drives the panel through its buttons first, then feeds it a fixed series through the host and
// reads the texts back.
TEST_F(PanelTest, SeriesPanelCommandsAndImageTexts)
{
    CVideoDlg panel;
    ASSERT_TRUE(panel.CreateModeless(&parent));
    panel.ShowWindow(SW_SHOW);
    CWindowDriver::Prepare(&parent);
    // The second click must add nothing: two clicks on Start leave a single command 3 at the
    // parent.
    ClickOn(panel.m_btnStart);
    ClickOn(panel.m_btnStart);
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 3}}));
    // The control id goes in the low word and BN_CLICKED in the high word, as a button reports its
    // click. The handlers run directly, with no mouse input involved.
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CVideoDlg::IDC_CATALOGUE, BN_CLICKED), 0);
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CVideoDlg::IDC_SETUP, BN_CLICKED), 0);
    EXPECT_EQ(parent.Positions(WM_PANEL_FUNCTION), (std::vector<int>{11, 6})) << "sent, without guard";
    parent.received.clear();

    // Exposure times in milliseconds, one for each of the four images.
    host.m_serialTimes = {45000, 75500, 61040, 500};
    host.m_nSerialCount = 4;
    struct Row
    {
        // The kind is set on the host before the call; the index counts from 0, while the text
        // counts from 1.
        int kind, index;
        const char* number;
        const char* time;
    } const rows[] = {
        {0, 0, "Image 1/4 ", "45 sec 000 msec"},
        {0, 1, "Image 2/4 ", "1 min 15.500 sec "},
        {0, 2, "Image 3/4 ", "1 min 1.040 sec "},
        {1, 3, "Image 4/4 ", "0 min 0.500 sec "},
    };
    // 75500 ms gives 1 min 15.500 sec. 61040 ms gives 1 min 1.040 sec, so milliseconds are padded
    // to three digits but seconds are not. 45000 ms with kind 0 uses the seconds form, yet 500 ms
    // with kind 1 keeps the minutes form with 0 min. The trailing spaces belong to the expected
    // texts.
    for (const Row& row : rows) {
        host.m_nKind = row.kind;
        panel.ShowSeriesImage(row.index);
        EXPECT_EQ(panel.m_stImageNumber.GetWindowText(), QString::fromLatin1(row.number));
        EXPECT_EQ(panel.m_stImageTime.GetWindowText(), QString::fromLatin1(row.time));
    }
    // With four images the valid indexes are 0 to 3, so both neighbours of that range must throw.
    EXPECT_THROW(panel.ShowSeriesImage(4), std::out_of_range);
    EXPECT_THROW(panel.ShowSeriesImage(-1), std::out_of_range);
    panel.SetCatalogueButtonState(true);
    panel.SetProgressRange(0, 10, false);
    // 125 seconds are 2 * 60 + 5; here both numbers are padded to two digits, unlike in the image
    // time.
    panel.ShowRemainingTime(0, 125);
    EXPECT_EQ(panel.m_progress.GetText(), QStringLiteral("02 min 05 sec"));
    Save(panel, QStringLiteral("series_panel"));
}

TEST_F(PanelTest, VignettingApertureOffersTheFirstThree)
{
    // Six apertures are available, but the list must stop after the third, "2.8".
    host.m_apertureTexts = {"1.4", "2", "2.8", "4", "5.6", "8"};
    CVideoSelFilter dlg(&parent);
    ASSERT_TRUE(dlg.Create(CVideoSelFilter::IDD, &parent));
    dlg.ShowWindow(SW_SHOW);
    // The cast gives null if the control is missing or is not a combo box, so the assertion must
    // come before the list is used.
    auto* list = dynamic_cast<CComboBox*>(dlg.GetDlgItem(CVideoSelFilter::IDC_APERTURES));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetLBText(2), QStringLiteral("2.8"));
    EXPECT_EQ(list->GetCurSel(), 0);
    Save(dlg, QStringLiteral("vignetting_aperture_dialog"));
    // Nothing chosen: OK keeps the dialog open.
    list->SetCurSel(-1);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.m_nSelection, -1);
    list->SetCurSel(2);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(dlg.m_nSelection, 2);
    EXPECT_FALSE(dlg.IsWindowVisible());
    // The dialog was made with Create, not run modally, so the test destroys its window itself.
    dlg.DestroyWindow();
}

TEST_F(PanelTest, WaitWindowTextsByMode)
{
    struct Row
    {
        uint8_t mode;
        // Null marks a mode that uses the two separate lines instead of the single message; upper
        // and lower are read only then.
        const char* message;
        const char* upper;
        const char* lower;
    } const rows[] = {
        {0, "Initializing the acquisition process.\nPlease Wait....", nullptr, nullptr},
        {4, "Initializing autofocus, please wait...", nullptr, nullptr},
        {5, "Preparing video catalogue...\r\nPlease wait", nullptr, nullptr},
        {9, "Initializing process please wait...", nullptr, nullptr},
        {6, nullptr, "You selected the manual mode with user control option ",
         "please click on \"Start exposure\" to get the image"},
        {7, nullptr, "Click on \"Start exposure\" for next step.", ""},
    };
    for (const Row& row : rows) {
        // The mode is fixed at creation, so each row needs a window of its own.
        CWaitAcqDlg dlg(&parent);
        ASSERT_TRUE(dlg.Create(row.mode, &parent));
        CRect message;
        // The message control's place is the reference for the two-line layout below. All
        // rectangles are in screen coordinates and can be compared without conversion.
        dlg.GetDlgItem(CWaitAcqDlg::IDC_MESSAGE)->GetWindowRect(&message);
        if (row.message) {
            EXPECT_EQ(dlg.GetDlgItemText(CWaitAcqDlg::IDC_MESSAGE), QString::fromLatin1(row.message)) << int(row.mode);
            EXPECT_FALSE(dlg.m_stUpper.IsWindowVisible());
            continue;
        }
        EXPECT_FALSE(dlg.GetDlgItem(CWaitAcqDlg::IDC_MESSAGE)->IsWindowVisible());
        EXPECT_EQ(dlg.m_stUpper.GetWindowText(), QString::fromLatin1(row.upper));
        EXPECT_EQ(dlg.m_stLower.GetWindowText(), QString::fromLatin1(row.lower));
        CRect upper, lower, window;
        dlg.m_stUpper.GetWindowRect(&upper);
        dlg.m_stLower.GetWindowRect(&lower);
        dlg.GetWindowRect(&window);
        // The two lines share the message's height without a gap, starting at its left edge, and
        // the upper one is twice as wide.
        EXPECT_EQ(upper.left, message.left);
        EXPECT_EQ(upper.Width(), message.Width() * 2);
        EXPECT_EQ(upper.top, message.top);
        EXPECT_EQ(lower.bottom, message.bottom);
        EXPECT_EQ(upper.bottom, lower.top);
        if (row.mode == 6) {
            dlg.ShowWindow(SW_SHOW);
            Save(dlg, QStringLiteral("wait_window_mode6"));
        }
    }
}

TEST_F(PanelTest, CoolingWaitEndsEarlyOnceColdAndPostsItsEnd)
{
    struct Row
    {
        const char* what;
        bool type12;
        // Seconds to wait at most; each tick of the loop advances the clock by one second.
        int wait;
        int coldAtTick;   // the tick from which the sensor reads -25 degrees (0: never readable)
        int ticks;        // ticks until the end is posted
    } const rows[] = {
        {"cold at the tick that leaves 149 s", true, 180, 31, 37},
        {"temperature never readable", true, 180, 0, 181},
        {"fast start", true, 3, 0, 4},
        {"another camera's target is 0 degrees", false, 180, 10, 16},
    };
    for (const Row& row : rows) {
        host.type12 = row.type12;
        host.m_nCoolingWaitSeconds = row.wait;
        // The previous row leaves this flag set, which would make the check after the loop
        // meaningless.
        host.m_bCoolingDone = false;
        int tick = 0;
        // Captures by reference, so each reading follows the loop's current tick. Returning false
        // means no reading is available. The -25 degrees lie below both targets, -20 and 0, and
        // the 5 degrees above both.
        host.temperature = [&](float& c) {
            if (row.coldAtTick == 0)
                return false;
            c = tick >= row.coldAtTick ? -25.0f : 5.0f;
            return true;
        };
        CWaitOptimalCooling wait(&parent);
        ASSERT_TRUE(wait.CreateModeless(&parent));
        EXPECT_FLOAT_EQ(wait.GetTargetTemperature(), row.type12 ? -20.0f : 0.0f);
        wait.ShowWindow(SW_SHOW);
        doubles.clock->Advance(0);
        Save(wait, QStringLiteral("cooling_wait"));
        int endedAt = 0;
        // Stops at the first command. The limit of 200 exceeds the longest expected run of 181
        // ticks, so a window that never ends leaves endedAt at 0 and fails the comparison.
        for (tick = 1; tick <= 200 && !endedAt; ++tick) {
            doubles.clock->Advance(1000);
            if (!Commands().empty())
                endedAt = tick;
        }
        // Without a reading the end comes one tick after the full wait: 180 gives 181 and 3 gives
        // 4. Once cold, it comes six ticks after the first cold one: 31 gives 37 and 10 gives 16.
        EXPECT_EQ(endedAt, row.ticks) << row.what;
        EXPECT_TRUE(host.m_bCoolingDone) << row.what;
        // The loop's call to Commands() must have consumed the end message, so anything found now
        // would be a second one.
        doubles.clock->Advance(5000);
        EXPECT_TRUE(Commands().empty()) << row.what << ": posted once";
    }
    // The function refers to row and tick, which no longer exist after the loop, while the host
    // lives on.
    host.temperature = nullptr;
}

namespace {

// The movie pop-up, recording the caption presses posted to it.
class CRecordingMovie : public CAnimationDlg
{
public:
    using CAnimationDlg::CAnimationDlg;
    // The hit-test code and the packed screen position of each press, in order of arrival.
    std::vector<std::pair<WPARAM, LPARAM>> captionPresses;
    // Notes the press and still passes every message on, so the pop-up behaves as it would without
    // the recording.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NCLBUTTONDOWN)
            captionPresses.emplace_back(wParam, lParam);
        return CAnimationDlg::WindowProc(message, wParam, lParam);
    }
};

} // namespace

TEST_F(PanelTest, MoviePopupPlaysOnceAtItsNativeSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("testAVI1.avi"));
    oz::test::AviSpec spec;   // 10 frames a second
    // Three 4 x 4 frames in red, green and blue, so one pixel tells which frame is showing. At 100
    // ms each the movie lasts 300 ms.
    spec.frames = oz::test::SolidFrames(4, 4, {0xFF0000, 0x00FF00, 0x0000FF});
    ASSERT_TRUE(oz::test::WriteAvi(path, spec));

    CRecordingMovie movie(&parent);
    ASSERT_TRUE(movie.CreateWithText(path, 426, 256));
    EXPECT_GE(movie.GetLastResult(), 0);
    EXPECT_FALSE(movie.IsWindowVisible());
    CRect rc;
    movie.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(426, 256, 430, 260)) << "the video's native size at (x, y)";
    CWnd* video = movie.GetGraph()->GetVideoWindow();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetParent(), &movie);
    EXPECT_EQ(video->GetStyle() & (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              DWORD(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    // The video window covers the pop-up completely, with no border around it.
    video->GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(426, 256, 430, 260));

    // 499 ms and then 1 ms pin the moment of showing to exactly 500 ms after creation.
    doubles.clock->Advance(499);
    EXPECT_FALSE(movie.IsWindowVisible());
    doubles.clock->Advance(1);
    ASSERT_TRUE(movie.IsWindowVisible());
    EXPECT_TRUE(movie.GetGraph()->IsRunning());
    // Samples the middle of the picture; the mask drops the alpha byte so that only the colour is
    // compared.
    const auto shown = [&] { return CWindowDriver::Capture(&movie).pixel(2, 2) & 0xFFFFFFu; };
    EXPECT_EQ(shown(), 0xFF0000u);
    Save(movie, QStringLiteral("movie_popup"));

    // A press anywhere drags the pop-up by its caption.
    CWindowDriver::Prepare(&movie);
    CWindowDriver::Click(&movie, CPoint(1, 2));
    CWindowDriver::ProcessEvents();
    ASSERT_EQ(movie.captionPresses.size(), 1u);
    EXPECT_EQ(movie.captionPresses[0].first, WPARAM(HTCAPTION));
    // Screen coordinates: the client point (1, 2) plus the window's corner (426, 256).
    EXPECT_EQ(movie.captionPresses[0].second, MAKELPARAM(427, 258));

    doubles.clock->Advance(100);
    EXPECT_EQ(shown(), 0x00FF00u);
    doubles.clock->Advance(100);
    EXPECT_EQ(shown(), 0x0000FFu);
    // Events are processed before the check to show that the pop-up survives its last frame and
    // closes only at the end of the stream.
    CWindowDriver::ProcessEvents();
    ASSERT_TRUE(movie.GetSafeHwnd());
    doubles.clock->Advance(100);   // the end of the stream
    CWindowDriver::ProcessEvents();
    // Only the window is destroyed; the movie object lives on the stack, so its result and graph
    // can still be queried.
    EXPECT_FALSE(movie.GetSafeHwnd()) << "played once, the pop-up is gone";
    EXPECT_GE(movie.GetLastResult(), 0) << "the position went back to the start";
    EXPECT_FALSE(movie.GetGraph()->IsRunning());
    EXPECT_EQ(movie.GetGraph()->GetCurrentFrame(), 0u);
}

TEST_F(PanelTest, MoviePopupStaysHiddenWhenTheMovieCannotPlay)
{
    QTemporaryDir dir;
    oz::test::AviSpec spec;
    spec.frames = oz::test::SolidFrames(4, 4, {0xFF0000, 0x00FF00});
    QFile damaged(dir.filePath(QStringLiteral("testAVI1.avi")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Nine bytes are cut off the end, leaving the file shorter than its headers announce.
    damaged.write(oz::test::MakeAvi(spec).chopped(9));
    // Closing flushes the buffered bytes, so the movie sees the whole damaged file when it opens
    // it.
    damaged.close();
    struct Row
    {
        const char* what;
        QString path;
    } const rows[] = {
        {"damaged", damaged.fileName()},
        {"name longer than 259 characters", dir.path() + QLatin1Char('/') + QString(300, u'a')},
    };
    for (const Row& row : rows) {
        CAnimationDlg movie(&parent);
        // Creation succeeds even though the movie cannot play; the failure shows only as a
        // negative last result.
        ASSERT_TRUE(movie.CreateWithText(row.path, 426, 256)) << row.what;
        // The stored path is cut to 259 characters, the classic Windows path limit of 260 less the
        // terminator. A shorter path stays whole.
        EXPECT_EQ(movie.GetPath(), row.path.left(259)) << row.what;
        EXPECT_EQ(movie.GetX(), 426);
        EXPECT_EQ(movie.GetY(), 256);
        EXPECT_LT(movie.GetLastResult(), 0) << row.what;
        // This is when a playable movie would appear, so being hidden now is due to the failure.
        // The window itself must still exist.
        doubles.clock->Advance(500);
        EXPECT_FALSE(movie.IsWindowVisible()) << row.what;
        EXPECT_TRUE(movie.GetSafeHwnd()) << row.what;
    }
}
