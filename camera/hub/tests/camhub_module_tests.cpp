#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <vector>

#include "camera/hub/CamHub.h"
#include "platform/messages/Messages.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "platform/testing/MessageRecorder.h"
#include "simulator/module_camera/ModuleCameraTest.h"
#include "simulator/module_camera/SimModuleCamera.h"

using oz::sim::ModuleGeneration;
using oz::sim::SimModuleInstallation;
using oz::sim::SimModuleOptions;

namespace {

using oz::test::MessageRecorder;

class HubModule : public oz::sim::ModuleCameraTest {
protected:
    void TearDown() override
    {
        CamerasStop();
        CamerasUnInit();
        ModuleCameraTest::TearDown();
    }
};

}  // namespace

TEST_F(HubModule, NoCameraNoFamily)
{
    int32_t family = 7;
    EXPECT_EQ(CamerasGetID(&family), 1);
    EXPECT_EQ(family, 0);
    EXPECT_EQ(CamerasSetVideoMessage(1125), -1);
    EXPECT_EQ(CamerasPlay(), -1);
    EXPECT_EQ(CamerasSetExposureTimeMS(80.0f), -1);
    EXPECT_EQ(CamerasInit(nullptr, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(CamerasUnInit(), -1);
    EXPECT_EQ(CamerasSaveRawFile((m_root.path() + "/x.raw").toLocal8Bit().constData(),
                                 reinterpret_cast<const uint8_t*>("abc"), 3), 1);
    EXPECT_EQ(CamerasSaveRawFile((m_root.path() + "/no/x.raw").toLocal8Bit().constData(),
                                 reinterpret_cast<const uint8_t*>("abc"), 3), 0);
}

TEST_F(HubModule, SecondGenerationRoadThroughTheHub)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    int32_t family = 0;
    ASSERT_EQ(CamerasGetID(&family), 1);
    ASSERT_EQ(family, 1);
    // The board's identification before CamerasInit: the camera is opened for the comparison.
    uint8_t block[32] = {};
    EXPECT_EQ(CamerasReadInf(block, 32), 1);   // an empty block
    std::memcpy(block, "PELLIX_KD_1", 11);
    EXPECT_EQ(CamerasReadInf(block, 32), 0);

    ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    int32_t count = 0;
    EXPECT_EQ(CamerasGetResCount(&count), 1);
    EXPECT_EQ(count, 3);
    char text[32];
    EXPECT_EQ(CamerasGetResItemName(7, text, sizeof text), 1);
    EXPECT_STREQ(text, "1360 X 1024");
    EXPECT_EQ(CamerasGetResItemName(1, text, 5), 1);   // bounded by the caller's size
    EXPECT_STREQ(text, "680 ");
    EXPECT_EQ(CamerasGetFrameItemName(9, text, sizeof text), 1);
    EXPECT_STREQ(text, "6.25fps");
    EXPECT_EQ(CamerasSetRes(0), 0);
    float ms = 0;
    struct Case { float set; float get; };
    for (const Case& c : {Case{39.9f, 0.0f}, Case{40.0f, 40.0f}, Case{1000.0f, 1000.0f}}) {
        EXPECT_EQ(CamerasSetExposureTimeMS(c.set), 1);
        EXPECT_EQ(CamerasGetExposureTimeMS(&ms), 1);
        EXPECT_EQ(ms, c.get) << c.set;
    }
    float lo = 0, hi = 0, step = 0;
    EXPECT_EQ(CamerasGetExposureTimeRange(&lo, &hi, &step), 1);
    EXPECT_EQ(hi, 16318.0f);
    int32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(CamerasGetGammaRange(&a, &b, &c), 1);
    EXPECT_EQ(b, 150);
    EXPECT_EQ(CamerasSetGain(10, 20, 30), -1);   // a kernel-family operation
    EXPECT_EQ(CamerasSetBlackLevel(3), 1);
    int32_t level = -1;
    EXPECT_EQ(CamerasGetBlackLevel(&level), 1);
    EXPECT_EQ(level, 3);

    // The acquisition: play, the registered frame message, the frame, stop.
    EXPECT_EQ(CamerasSetExposureTimeMS(40.0f), 1);
    EXPECT_EQ(CamerasPlay(), 1);
    const UINT userDefMsg = RegisterWindowMessage("UserDefMsg");
    EXPECT_EQ(CamerasSetVideoMessage(userDefMsg), 1);
    EXPECT_EQ(CamerasSetAeState(0), 1);
    ASSERT_TRUE(oz::sim::WaitForNewFrames(sim.Camera(), wnd, userDefMsg));
    std::vector<uint8_t> frame(1360 * 1024);
    int32_t wide = -1;
    EXPECT_EQ(CamerasGetImageData(frame.data(), uint32_t(frame.size() - 1), &wide), -2);
    ASSERT_EQ(CamerasGetImageData(frame.data(), uint32_t(frame.size()), &wide), 1);
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(frame[size_t(500) * 1360 + 700], sim.Camera().PictureValue(700, 500) >> 4);
    std::vector<uint8_t> rgb(3 * 1360 * 1024);
    EXPECT_EQ(CamerasGetImageDataRGB24(rgb.data(), uint32_t(rgb.size() - 1)), -2);
    ASSERT_EQ(CamerasGetImageDataRGB24(rgb.data(), uint32_t(rgb.size())), 1);
    const uint8_t grey = uint8_t(sim.Camera().PictureValue(700, 500) >> 4);
    const size_t at = 3 * (size_t(1023 - 500) * 1360 + 700);   // bottom row first
    EXPECT_EQ(rgb[at], grey);
    EXPECT_EQ(rgb[at + 2], grey);
    EXPECT_EQ(CamerasStop(), 1);

    // The information block written and found again.
    std::memcpy(block, "CORVANE_KD_1", 13);
    EXPECT_EQ(CamerasWriteInf(block, 32), 1);
    EXPECT_EQ(CamerasReadInf(block, 32), 1);
    EXPECT_EQ(CamerasUnInit(), 1);
    EXPECT_EQ(CamerasPlay(), -1);
}

TEST_F(HubModule, FirstGenerationOpensThoughTheProbeDoesNotKnowIt)
{
    SimModuleInstallation sim(SimModuleOptions{ModuleGeneration::First});
    MessageRecorder wnd;
    int32_t family = -1;
    CamerasGetID(&family);
    EXPECT_EQ(family, 0);
    ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    EXPECT_EQ(CamerasPlay(), 1);
    const UINT userDefMsg = RegisterWindowMessage("UserDefMsg");
    EXPECT_EQ(CamerasSetVideoMessage(userDefMsg), 1);
    ASSERT_TRUE(oz::sim::WaitForNewFrames(sim.Camera(), wnd, userDefMsg));
    std::vector<uint8_t> frame(1360 * 1024);
    ASSERT_EQ(CamerasGetImageData(frame.data(), uint32_t(frame.size()), nullptr), 1);
    EXPECT_EQ(CamerasStop(), 1);
    uint8_t block[32] = {};
    EXPECT_EQ(CamerasReadInf(block, 32), 2);   // the first generation keeps no block
    EXPECT_EQ(CamerasUnInit(), 1);
}

// A long exposure starts without the caller waiting for it: the camera's
// restart at the new time and its play each drop the frame under way, and
// the grab thread reads that frame, not the caller (whose window would stand
// still for the whole exposure). The restarts and the play before the stream's
// first read owe one frame between them, and a restart while that frame is
// being read is paid by it. The frames are counted on the camera's paced
// time, which stands while this thread runs.
TEST_F(HubModule, ALongExposureStartsWithoutWaitingForTheFramesItDrops)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    int32_t family = 0;
    ASSERT_EQ(CamerasGetID(&family), 1);
    ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    struct SPaced
    {
        SPaced()
        {
            oz::mdev::SetTimeScale(5.0);
            oz::mdev::SetTimePacing(20000);
            oz::mdev::TimeHeartbeat();
        }
        ~SPaced() { oz::mdev::SetTimePacing(0); }
    } paced;
    const UINT userDefMsg = RegisterWindowMessage("UserDefMsg");
    const uint64_t sent = sim.Camera().FramesSent();
    const uint64_t calledAt = oz::mdev::NowUs();
    // The board's start of an exposure of 8 s: the time and the restart on
    // the stopped camera, play and the frame message, the time again and
    // the restart that the start forces on the running stream.
    EXPECT_EQ(CamerasSetExposureTimeMS(8000.0f), 1);
    EXPECT_EQ(CamerasCancelLongExposure(1), 1);
    EXPECT_EQ(CamerasPlay(), 1);
    EXPECT_EQ(CamerasSetVideoMessage(userDefMsg), 1);
    EXPECT_EQ(CamerasSetExposureTimeMS(8000.0f), 1);
    EXPECT_EQ(CamerasCancelLongExposure(1), 1);
    // The calls did not wait for a frame: less than one exposure of the
    // camera's time went by (time runs freely only while this thread is
    // blocked, so a busy machine does not make it look longer).
    EXPECT_LT(oz::mdev::NowUs() - calledAt, 8000000u) << "the start waited for frames of 8 s";
    // The first frame handed out is the second of the new exposure.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (wnd.Count(userDefMsg) == 0 && std::chrono::steady_clock::now() < end) {
        oz::mdev::TimeHeartbeat();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_GT(wnd.Count(userDefMsg), 0) << "no frame";
    EXPECT_EQ(sim.Camera().FramesSent() - sent, 2u) << "one frame dropped, one handed out";
    std::vector<uint8_t> frame(1360 * 1024);
    EXPECT_EQ(CamerasGetImageData(frame.data(), uint32_t(frame.size()), nullptr), 1);
    // Stop ends the stream at once, in the middle of the next exposure.
    EXPECT_EQ(CamerasStop(), 1);
}

// A running stream of short frames restarted for a long exposure: the read in
// flight holds rows of a frame the restart cut off. Carried on across the
// restart, it would lose its place in the new frames and spend a whole long
// frame finding it again, so the start would drop two long frames. Exactly
// one frame of the new exposure is dropped before one is handed out.
TEST_F(HubModule, ARestartDuringAShortExposureDropsOneLongFrame)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    int32_t family = 0;
    ASSERT_EQ(CamerasGetID(&family), 1);
    ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    oz::mdev::SetTimeScale(5.0);
    oz::mdev::SetTimePacing(20000);
    struct SUnpace
    {
        ~SUnpace() { oz::mdev::SetTimePacing(0); }
    } unpace;
    const UINT userDefMsg = RegisterWindowMessage("UserDefMsg");
    auto waitForFrames = [&](int count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (wnd.Count(userDefMsg) < count && std::chrono::steady_clock::now() < end) {
            oz::mdev::TimeHeartbeat();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return wnd.Count(userDefMsg) >= count;
    };
    EXPECT_EQ(CamerasSetExposureTimeMS(80.0f), 1);
    EXPECT_EQ(CamerasCancelLongExposure(1), 1);
    EXPECT_EQ(CamerasPlay(), 1);
    EXPECT_EQ(CamerasSetVideoMessage(userDefMsg), 1);
    ASSERT_TRUE(waitForFrames(3)) << "no frames of 80 ms";
    // In the middle of the stream: a frame's rows are coming out now.
    EXPECT_EQ(CamerasSetExposureTimeMS(8000.0f), 1);
    EXPECT_EQ(CamerasCancelLongExposure(1), 1);
    const uint32_t longRows = sim.Camera().ExposureRows();
    auto longFramesSent = [&] {
        int count = 0;
        for (const auto& sent : sim.Camera().SentFrames())
            count += sent.exposureRows == longRows ? 1 : 0;
        return count;
    };
    // The messages of the short frames read before the restart may still be
    // on their way (a busy machine delivers them late): the frame handed out
    // at the new time is the one whose message comes after the camera sent
    // its first frame of 8 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (longFramesSent() == 0 && std::chrono::steady_clock::now() < end) {
        oz::mdev::TimeHeartbeat();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_GT(longFramesSent(), 0) << "no frame of 8 s";
    ASSERT_TRUE(waitForFrames(wnd.Count(userDefMsg) + 1)) << "no frame of 8 s handed out";
    EXPECT_EQ(longFramesSent(), 2) << "one frame of 8 s dropped, one handed out";
    EXPECT_EQ(CamerasStop(), 1);
}
