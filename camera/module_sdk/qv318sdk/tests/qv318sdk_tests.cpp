/*
 * These tests drive the exported functions against a simulated first-generation camera and compare
 * results, camera registers, pictures and stored settings. Each test installs the simulator, opens
 * the library with a recorder window for its messages, plays, and then checks calls in the
 * stopped, streaming and closed states. Expected pixels are worked out from the simulator's 12-bit
 * picture values. The library keeps its session in globals, so the fixture closes it after each
 * test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <vector>

#include "camera/module_sdk/qv318sdk/QV318SDK.h"
#include "platform/messages/Messages.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/MessageRecorder.h"
#include "simulator/module_camera/ModuleCameraTest.h"
#include "simulator/module_camera/SimModuleCamera.h"

using oz::sim::ModuleGeneration;
using oz::sim::SimModuleInstallation;
using oz::sim::SimModuleOptions;

namespace {

using oz::test::MessageRecorder;

// Adds the closing of the library to the shared camera fixture, so that a test that ends early at
// a failed assertion does not leave its session to the next one.
class Qv318 : public oz::sim::ModuleCameraTest {
protected:
    // Stop has to precede UnInit, which refuses with 2 while streaming. After a test that has
    // closed the library itself, both calls do no harm.
    void TearDown() override
    {
        QV318CameraStop();
        QV318CameraUnInit();
        ModuleCameraTest::TearDown();
    }
};

}  // namespace

TEST_F(Qv318, RoadOfTheFirstGeneration)
{
    SimModuleInstallation sim(SimModuleOptions{ModuleGeneration::First});
    MessageRecorder wnd;
    // The same string yields the same message number, so sender and receiver can agree on it by
    // name.
    const UINT frameMessage = RegisterWindowMessage("UserDefMsg");
    EXPECT_EQ(QV318CameraSetExposureTime(2), -1);   // no session
    ASSERT_EQ(QV318CameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    int32_t w = 0, h = 0;
    EXPECT_EQ(QV318CameraGetImageSize(&w, &h), 0);   // stopped
    // Kept so that the refused call can be shown to leave the camera's exposure alone, not merely
    // to return 0.
    const uint32_t rowsBefore = sim.Camera().ExposureRows();
    EXPECT_EQ(QV318CameraSetExposureTime(2), 0);     // stopped: nothing changes
    EXPECT_EQ(sim.Camera().ExposureRows(), rowsBefore);
    EXPECT_EQ(QV318CameraSetVideoMessage(frameMessage), 1);
    ASSERT_EQ(QV318CameraPlay(), 1);
    EXPECT_EQ(QV318CameraPlay(), 2);
    EXPECT_EQ(QV318CameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 2);   // streaming
    EXPECT_EQ(QV318CameraGetImageSize(&w, &h), 1);
    EXPECT_EQ(w, 1360);
    EXPECT_EQ(h, 1024);
    int32_t rowTime = 0, frameTime = 0;
    EXPECT_EQ(QV318CameraGetRowTime(&rowTime), 1);
    EXPECT_EQ(rowTime, 125);
    EXPECT_EQ(QV318CameraGetFrameTime(&frameTime), 1);
    EXPECT_EQ(frameTime, 133518);
    EXPECT_EQ(QV318CameraSetExposureTime(2), 1);     // 640 rows, at once
    EXPECT_EQ(sim.Camera().ExposureRows(), 640u);
    EXPECT_EQ(QV318CameraSetAnalogGain(1500), 1);    // 16 bits, no clamp
    EXPECT_EQ(sim.Camera().Register(1), 1500u);
    EXPECT_EQ(QV318CameraSetMirror(1, 1), 1);
    EXPECT_EQ(QV318CameraSetMirror(2, 1), -4);
    EXPECT_EQ(QV318CameraSetColorEnhancement(1), -4);
    EXPECT_EQ(QV318CameraSetMonochrome(1), 1);
    // Waits for fresh frames, so that the picture read next was taken with the exposure and gain
    // set above.
    ASSERT_TRUE(oz::sim::WaitForNewFrames(sim.Camera(), wnd, frameMessage));
    std::vector<uint8_t> image(1360 * 1024);
    // Half the bytes of a frame: the call must refuse and not copy a part.
    EXPECT_EQ(QV318CameraGetImageData(image.data(), uint32_t(image.size() / 2)), -2);
    ASSERT_EQ(QV318CameraGetImageData(image.data(), uint32_t(image.size())), 1);
    // The first and last pixels catch a window cut at the wrong row or column. Samples have 12
    // bits, so the shift by 4 gives the 8-bit value: 0xABC becomes 0xAB.
    for (auto [x, y] : {std::pair{700, 500}, std::pair{0, 0}, std::pair{1359, 1023}})
        EXPECT_EQ(image[size_t(y) * 1360 + size_t(x)], sim.Camera().PictureValue(x, y) >> 4) << x << "," << y;

    // 16-bit samples: the 12-bit value times 16.
    EXPECT_EQ(QV318CameraSetDataDataWide(1), 1);
    EXPECT_TRUE(sim.Camera().SixteenBit());
    // Frames read before the switch hold 8-bit samples, so new ones are needed.
    ASSERT_TRUE(oz::sim::WaitForNewFrames(sim.Camera(), wnd, frameMessage));
    std::vector<uint8_t> wide(2 * 1360 * 1024);
    ASSERT_EQ(QV318CameraGetImageData(wide.data(), uint32_t(wide.size())), 1);
    // Two bytes per sample, low byte first: pixel (700, 500) starts at 2 * 680700 = 1361400. A
    // value of 0xABC is stored as C0 AB.
    const size_t at = 2 * (size_t(500) * 1360 + 700);
    EXPECT_EQ(unsigned(wide[at] | (wide[at + 1] << 8)), unsigned(sim.Camera().PictureValue(700, 500)) << 4);


    // A file capture reads a frame of its own.
    const QString base = m_root.path() + "/first";
    EXPECT_EQ(QV318CameraCaptureFile(base.toLocal8Bit().constData(), 1 | 2 | 4), 1);
    EXPECT_EQ(QFile(base + ".RAW").size(), qint64(wide.size()));
    // 54 bytes of BMP headers and three bytes per pixel, although the stream has 16-bit samples at
    // this point; the raw file above keeps both bytes of each sample.
    EXPECT_EQ(QFile(base + ".bmp").size(), qint64(54 + 3 * 1360 * 1024));
    EXPECT_GT(QFile(base + ".jpg").size(), 100);

    EXPECT_EQ(QV318CameraUnInit(), 2);   // streaming
    EXPECT_EQ(QV318CameraStop(), 1);
    // With the session stopped but still open the answer is 0; after UnInit, below, it is -1.
    EXPECT_EQ(QV318CameraGetImageData(image.data(), uint32_t(image.size())), 0);
    EXPECT_EQ(QV318CameraUnInit(), 1);
    EXPECT_EQ(QV318CameraGetImageData(image.data(), uint32_t(image.size())), -1);
}

TEST_F(Qv318, SettingsOfTheFirstGenerationLiveUnderTheirOwnKey)
{
    SimModuleInstallation sim(SimModuleOptions{ModuleGeneration::First});
    MessageRecorder wnd;
    ASSERT_EQ(QV318CameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 1), 1);
    ASSERT_EQ(QV318CameraPlay(), 1);
    int32_t rowTime = 0;
    QV318CameraGetRowTime(&rowTime);
    EXPECT_EQ(rowTime, 358);   // the clock flag
    EXPECT_EQ(QV318CameraSetBlackLevel(12), 1);
    EXPECT_EQ(QV318CameraSaveParameter(1), 1);
    EXPECT_EQ(QV318CameraStop(), 1);
    EXPECT_EQ(QV318CameraUnInit(), 1);
    // Opened after UnInit, which saves the current set once more, so these are the final values.
    CSettingsStore store("Zembra", "730QK");
    // Set 1 lives in setupb, while the number of the current set is kept in setupa.
    EXPECT_EQ(store.GetProfileInt("setupb", "Black Level", -1), 12);
    EXPECT_EQ(store.GetProfileInt("setupa", "ParTeam Team", -1), 1);
    // This test never sets the gain, so 32 is the first generation's default, written along with
    // the rest of the set.
    EXPECT_EQ(store.GetProfileInt("setupb", "Analog Gain", -1), 32);
}

TEST_F(Qv318, CaptureToMemoryInDrawMode)
{
    SimModuleInstallation sim(SimModuleOptions{ModuleGeneration::First});
    MessageRecorder wnd;
    ASSERT_EQ(QV318CameraInit(nullptr, 1, nullptr, wnd.GetSafeHwnd(), 0), 1);
    // The stopped state is reported ahead of the null target and the zero size.
    EXPECT_EQ(QV318CameraCaptureMemory(nullptr, 0, 5000), 0);   // stopped
    ASSERT_EQ(QV318CameraPlay(), 1);
    // Automatic exposure would change gain and exposure between frames, so it is off while pixel
    // values are compared.
    EXPECT_EQ(QV318CameraSetAeState(0), 1);
    EXPECT_EQ(QV318CameraStopVideoMessage(), 1);   // draw mode: no frame messages
    const UINT captureMessage = RegisterWindowMessage("Capture.First");
    std::vector<uint8_t> target(680 * 512);
    // One byte short is enough for a refusal.
    EXPECT_EQ(QV318CameraCaptureMemory(target.data(), uint32_t(target.size() - 1), captureMessage), -2);
    ASSERT_EQ(QV318CameraCaptureMemory(target.data(), uint32_t(target.size()), captureMessage), 1);
    ASSERT_TRUE(wnd.WaitFor(captureMessage));
    unsigned sum = 0;
    // Output pixel (300, 200) covers sensor columns 600 and 601 in rows 400 and 401. Each sample
    // is cut to 8 bits before the sum, which stops at 255: four samples of 100 make 400 and are
    // stored as 255.
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            sum += unsigned(sim.Camera().PictureValue(600 + dx, 400 + dy) >> 4);
    EXPECT_EQ(target[size_t(200) * 680 + 300], std::min(sum, 255u));
    EXPECT_EQ(QV318CameraStop(), 1);
}
