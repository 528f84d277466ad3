#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "camera/module_sdk/qv318iisdk/QV318IISDK.h"
#include "platform/messages/Messages.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/MessageRecorder.h"
#include "simulator/module_camera/ModuleCameraTest.h"
#include "simulator/module_camera/SimModuleCamera.h"

using oz::sim::SimModuleInstallation;

namespace {

using oz::test::MessageRecorder;

class Qv318ii : public oz::sim::ModuleCameraTest {
protected:
    void TearDown() override
    {
        QV318IICameraStop();
        QV318IICameraUnInit();
        ModuleCameraTest::TearDown();
    }
};

}  // namespace

TEST_F(Qv318ii, WithoutACameraInitFailsAndEveryExportAnswers2)
{
    MessageRecorder wnd;
    EXPECT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), -1);
    EXPECT_EQ(QV318IICameraPlay(), 2);
    uint8_t buffer[16];
    EXPECT_EQ(QV318IICameraGetImageData(buffer, sizeof buffer), 2);
    EXPECT_EQ(QV318IICameraSetExposureTime(3), 2);
    EXPECT_EQ(QV318IICameraUnInit(), 2);
    EXPECT_EQ(QV318IICameraCheckInfo(0x30A3, 0x0547), 0);
}

TEST_F(Qv318ii, RoadOpenExposurePlayFramesStopClose)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    const UINT frameMessage = RegisterWindowMessage("UserDefMsg");
    ASSERT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    EXPECT_EQ(QV318IICameraCheckInfo(0x30A3, 0x0547), 1);
    int32_t w = 0, h = 0;
    EXPECT_EQ(QV318IICameraGetImageSize(&w, &h), 1);
    EXPECT_EQ(w, 1360);
    EXPECT_EQ(h, 1024);
    uint8_t item = 9;
    EXPECT_EQ(QV318IICameraGetFrameSpeed(&item), 1);
    EXPECT_EQ(item, 1);   // a stored item other than 2 opens at 6.25 frames a second
    int32_t rowTime = 0;
    EXPECT_EQ(QV318IICameraGetRowTime(&rowTime), 1);
    EXPECT_EQ(rowTime, 149);
    EXPECT_EQ(QV318IICameraSetExposureTime(2), 1);   // 80 ms: 536 rows
    uint32_t units = 0;
    EXPECT_EQ(QV318IICameraGetExposureTime(&units), 1);
    EXPECT_EQ(units, 2u);
    EXPECT_EQ(QV318IICameraSetAnalogGain(2000), 1);
    uint16_t gain = 0;
    EXPECT_EQ(QV318IICameraGetAnalogGain(&gain), 1);
    EXPECT_EQ(gain, 1023);
    EXPECT_EQ(QV318IICameraSetAnalogGain(400), 1);
    EXPECT_EQ(QV318IICameraSetAeState(0), 0);   // stopped
    EXPECT_EQ(QV318IICameraSetVideoMessage(frameMessage), 1);
    EXPECT_EQ(QV318IICameraPlay(), 1);
    EXPECT_EQ(QV318IICameraPlay(), 0);
    ASSERT_TRUE(wnd.WaitFor(frameMessage, 3));
    EXPECT_EQ(sim.Camera().ExposureRows(), 536u);   // applied after a frame read
    EXPECT_EQ(sim.Camera().Register(1), 400u);

    std::vector<uint8_t> image(1360 * 1024);
    EXPECT_EQ(QV318IICameraGetImageData(image.data(), uint32_t(image.size() - 1)), -2);   // too small
    ASSERT_EQ(QV318IICameraGetImageData(image.data(), uint32_t(image.size())), 1);
    for (auto [x, y] : {std::pair{700, 500}, std::pair{0, 0}, std::pair{1359, 1023}, std::pair{130, 133}})
        EXPECT_EQ(image[size_t(y) * 1360 + size_t(x)], sim.Camera().PictureValue(x, y) >> 4) << x << "," << y;
    float fps = 0;
    EXPECT_EQ(QV318IICameraGetFps(&fps), 1);
    EXPECT_GT(fps, 0.0f);   // measured from the read times, which a late read shortens

    EXPECT_EQ(QV318IICameraPause(), 1);
    EXPECT_EQ(QV318IICameraStop(), 1);
    EXPECT_EQ(QV318IICameraStop(), 0);
    EXPECT_EQ(QV318IICameraGetImageData(image.data(), uint32_t(image.size())), 0);   // stopped
    EXPECT_EQ(QV318IICameraUnInit(), 1);
    EXPECT_EQ(QV318IICameraGetImageData(image.data(), uint32_t(image.size())), 2);
}

TEST_F(Qv318ii, SixteenBitAndBinnedFrames)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    const UINT frameMessage = RegisterWindowMessage("UserDefMsg");
    ASSERT_EQ(QV318IICameraInit(nullptr, 1, nullptr, wnd.GetSafeHwnd(), 0), 1);
    int32_t w = 0, h = 0;
    QV318IICameraGetImageSize(&w, &h);
    EXPECT_EQ(w, 680);
    EXPECT_EQ(h, 512);
    EXPECT_EQ(QV318IICameraSetFrameSpeed(0), 1);
    EXPECT_EQ(QV318IICameraSetDataDataWide(1), -4);   // not at 12.5 frames a second
    EXPECT_EQ(QV318IICameraSetFrameSpeed(1), 1);
    EXPECT_EQ(QV318IICameraSetDataDataWide(1), 1);
    EXPECT_EQ(QV318IICameraSetFrameSpeed(0), -4);
    int32_t wide = 0;
    QV318IICameraGetDataDataWide(&wide);
    EXPECT_EQ(wide, 1);
    QV318IICameraSetExposureTime(1);
    QV318IICameraSetVideoMessage(frameMessage);
    ASSERT_EQ(QV318IICameraPlay(), 1);
    ASSERT_TRUE(wnd.WaitFor(frameMessage, 3));
    std::vector<uint8_t> image(2 * 680 * 512);
    ASSERT_EQ(QV318IICameraGetImageData(image.data(), uint32_t(image.size())), 1);
    for (auto [x, y] : {std::pair{350, 250}, std::pair{0, 0}, std::pair{679, 511}}) {
        unsigned sum = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                sum += unsigned(sim.Camera().PictureValue(2 * x + dx, 2 * y + dy)) << 4;
        const size_t at = 2 * (size_t(y) * 680 + size_t(x));
        EXPECT_EQ(unsigned(image[at] | (image[at + 1] << 8)), std::min(sum, 65520u)) << x << "," << y;
    }
    // Capture to memory: served once by the display thread, then posted.
    const UINT captureMessage = RegisterWindowMessage("Capture.Test");
    std::vector<uint8_t> captured(image.size());
    EXPECT_EQ(QV318IICameraCaptureMemory(captured.data(), uint32_t(captured.size()), captureMessage), 1);
    ASSERT_TRUE(wnd.WaitFor(captureMessage));
    EXPECT_NE(std::count(captured.begin(), captured.end(), 0), std::ptrdiff_t(captured.size()));
    // Files.
    const QString base = m_root.path() + "/capture";
    EXPECT_EQ(QV318IICameraCaptureFile(base.toLocal8Bit().constData(), 1 | 2 | 4), 1);
    EXPECT_EQ(QFile(base + ".RAW").size(), qint64(image.size()));
    EXPECT_EQ(QFile(base + ".bmp").size(), qint64(54 + 3 * 680 * 512));
    EXPECT_GT(QFile(base + ".jpg").size(), 100);
    EXPECT_EQ(QV318IICameraStop(), 1);
}

TEST_F(Qv318ii, CaptureRequestPendingAnswers2)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    ASSERT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    std::vector<uint8_t> target(1360 * 1024);
    EXPECT_EQ(QV318IICameraCaptureMemory(target.data(), uint32_t(target.size() - 1), 5000), -2);
    EXPECT_EQ(QV318IICameraCaptureMemory(target.data(), uint32_t(target.size()), 5000), 1);
    EXPECT_EQ(QV318IICameraCaptureMemory(target.data(), uint32_t(target.size()), 5000), 2);
}

TEST_F(Qv318ii, InformationBlockWrittenAndChecked)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    ASSERT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    uint8_t block[32] = "AUREL_6MEGA";
    EXPECT_EQ(QV318IICameraWriteSN(block), 1);
    EXPECT_EQ(sim.Camera().EepromWord(0x2402), ('R' << 8) | 'E');
    EXPECT_EQ(QV318IICameraCheckSN(block), 1);
    block[31] = 1;
    EXPECT_EQ(QV318IICameraCheckSN(block), 0);
}

TEST_F(Qv318ii, ParameterSetsGoThroughTheSettingsStore)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    {
        CSettingsStore store("Zembra", "PR730QK");
        store.WriteProfileInt("setupb", "Frame Speed", 4);
        store.WriteProfileInt("setupb", "Analog Gain", 222);
        store.WriteProfileInt("setupb", "Black Level", 7);
    }
    ASSERT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    QV318IICameraSetBlackLevel(9);
    QV318IICameraSetContrast(33);
    EXPECT_EQ(QV318IICameraSaveParameter(2), 1);
    EXPECT_EQ(QV318IICameraReadParameter(1), 1);
    uint8_t value = 0;
    QV318IICameraGetFrameSpeed(&value);
    EXPECT_EQ(value, 3);
    int32_t rowTime = 0;
    QV318IICameraGetRowTime(&rowTime);
    EXPECT_EQ(rowTime, 596);
    EXPECT_EQ(sim.Camera().Register(1), 222u);
    EXPECT_EQ(sim.Camera().Register(2), 7u);
    QV318IICameraGetCurrentParameterTeam(&value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(QV318IICameraUnInit(), 1);   // stores the current set (1)
    CSettingsStore store("Zembra", "PR730QK");
    EXPECT_EQ(store.GetProfileInt("setupc", "Black Level", -1), 9);
    EXPECT_EQ(store.GetProfileInt("setupc", "Contrast", -1), 33);
    EXPECT_EQ(store.GetProfileInt("setupa", "ParTeam Team", -1), 1);
    EXPECT_EQ(store.GetProfileInt("setupb", "Frame Speed", -1), 3);
}

TEST_F(Qv318ii, UnpluggingWhileStreamingStopsWithAGrabError)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    const UINT frameMessage = RegisterWindowMessage("UserDefMsg");
    ASSERT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    QV318IICameraSetVideoMessage(frameMessage);
    ASSERT_EQ(QV318IICameraPlay(), 1);
    ASSERT_TRUE(wnd.WaitFor(frameMessage));
    sim.Camera().Unplug();
    ASSERT_TRUE(wnd.WaitFor(1126));
    for (const auto& r : wnd.received) {
        if (r.msg == 1126) {
            EXPECT_EQ(r.w, WPARAM(-1));
        }
    }
    EXPECT_EQ(QV318IICameraStop(), 0);   // the grab thread stopped the session
    EXPECT_EQ(QV318IICameraPlay(), -1);  // the camera does not answer
    EXPECT_EQ(QV318IICameraUnInit(), 1);
}

TEST_F(Qv318ii, StopEndsALongExposureAtOnce)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    ASSERT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    QV318IICameraSetVideoMessage(RegisterWindowMessage("UserDefMsg"));
    ASSERT_EQ(QV318IICameraPlay(), 1);
    QV318IICameraSetExposureTime(100000);   // more than an hour
    oz::mdev::SleepMs(400);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QV318IICameraStop(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A long exposure set on a running stream and restarted (as the board does
// for a calculated exposure): the first frame handed out afterwards is
// exposed at the new time, never one read at the old time while the restart
// ran.
TEST_F(Qv318ii, AfterARestartTheFirstFrameIsExposedAtTheNewTime)
{
    SimModuleInstallation sim;
    sim.Camera().SetLivingPicture(false);
    sim.Camera().SetSceneBrightness(0.016);
    MessageRecorder wnd;
    const UINT frameMessage = RegisterWindowMessage("UserDefMsg");
    ASSERT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    ASSERT_EQ(QV318IICameraSetVideoMessage(frameMessage), 1);
    ASSERT_EQ(QV318IICameraSetExposureTime(3), 1);   // 120 ms
    ASSERT_EQ(QV318IICameraPlay(), 1);
    ASSERT_TRUE(oz::sim::WaitForNewFrames(sim.Camera(), wnd, frameMessage));
    // The gel's brightest point (a band of lane 0).
    int bx = 0, by = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1360; ++x)
            if (sim.Camera().PictureValue(x, y) > sim.Camera().PictureValue(bx, by))
                bx = x, by = y;
    std::vector<uint8_t> image(1360 * 1024);
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(QV318IICameraSetExposureTime(3), 1);
        ASSERT_EQ(QV318IICameraCancelLongExposure(1), 1);
        ASSERT_TRUE(oz::sim::WaitForNewFrames(sim.Camera(), wnd, frameMessage));
        const int shortValue = sim.Camera().PictureValue(bx, by) >> 4;
        ASSERT_EQ(QV318IICameraSetExposureTime(68), 1);   // 2720 ms
        ASSERT_EQ(QV318IICameraCancelLongExposure(1), 1);
        const int longValue = sim.Camera().PictureValue(bx, by) >> 4;
        ASSERT_GT(longValue, 4 * shortValue);
        // A message already on its way finds no frame (0); the first frame
        // handed out is the new exposure's.
        int got = 0;
        for (int messages = 0; messages < 4 && got != 1; ++messages) {
            ASSERT_TRUE(wnd.WaitFor(frameMessage, wnd.Count(frameMessage) + 1));
            got = QV318IICameraGetImageData(image.data(), uint32_t(image.size()));
            EXPECT_TRUE(got == 0 || got == 1) << got;
        }
        ASSERT_EQ(got, 1) << "round " << round << ": no frame after the restart";
        EXPECT_EQ(image[size_t(by) * 1360 + size_t(bx)], longValue)
            << "round " << round << ": a frame of the old exposure gives " << shortValue;
    }
}

// A restart of a long exposure on a running stream lets one frame go by
// after the new settings, as the restart asks: the grab thread's read in
// flight is that frame, and the restart does not wait a second one behind it.
TEST_F(Qv318ii, ARestartOnARunningStreamWaitsOneFrame)
{
    SimModuleInstallation sim;
    sim.Camera().SetLivingPicture(false);
    MessageRecorder wnd;
    const UINT frameMessage = RegisterWindowMessage("UserDefMsg");
    ASSERT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    ASSERT_EQ(QV318IICameraSetVideoMessage(frameMessage), 1);
    ASSERT_EQ(QV318IICameraSetExposureTime(68), 1);   // 2720 ms
    ASSERT_EQ(QV318IICameraPlay(), 1);
    ASSERT_TRUE(oz::sim::WaitForNewFrames(sim.Camera(), wnd, frameMessage));
    const uint64_t period = sim.Camera().FramePeriodUs();
    ASSERT_GE(period, 2000000u);
    // The grab thread reads the next frame meanwhile.
    oz::mdev::SleepMs(uint32_t(period / 4000));
    const uint64_t start = oz::mdev::NowUs();
    ASSERT_EQ(QV318IICameraCancelLongExposure(1), 1);
    const uint64_t took = oz::mdev::NowUs() - start;
    EXPECT_LT(took, period * 3 / 2) << "the restart took " << took << " us for frames of " << period << " us";
    // The stream goes on at the exposure.
    std::vector<uint8_t> image(1360 * 1024);
    int got = 0;
    for (int messages = 0; messages < 4 && got != 1; ++messages) {
        ASSERT_TRUE(wnd.WaitFor(frameMessage, wnd.Count(frameMessage) + 1));
        got = QV318IICameraGetImageData(image.data(), uint32_t(image.size()));
    }
    EXPECT_EQ(got, 1);
}
