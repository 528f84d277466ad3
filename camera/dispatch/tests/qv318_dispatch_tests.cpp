/*
 * Runs the dispatch exports against simulated module cameras and checks which library answers. A
 * SimModuleInstallation stands for the attached camera, Camera or CameraInit picks the library,
 * and a MessageRecorder serves as the window that is told of frames. The fixture's Road walks a
 * whole session for either generation, and its TearDown closes whatever a failed check left open.
 * The last test goes past the dispatcher and calls both libraries directly to show that they share
 * no session.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <chrono>
#include <vector>

#include "camera/dispatch/QV318.h"
#include "camera/module_sdk/qv318iisdk/QV318IISDK.h"
#include "camera/module_sdk/qv318sdk/QV318SDK.h"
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

// The selection inside the dispatch library outlives a single test, so the tests begin by probing
// again through Camera or CameraInit, or leave the dispatcher aside.
class Dispatch : public oz::sim::ModuleCameraTest {
protected:
    void TearDown() override
    {
        // Runs after a failed ASSERT too, which is why stop and close are repeated here. The
        // test's own simulator object is already destroyed by then.
        CameraStop();
        CameraUnInit();
        ModuleCameraTest::TearDown();
    }
    // The road through the dispatch library: open, exposure, play, a frame
    // announced to the window, the frame copied, stop, close.
    void Road(SimModuleInstallation& sim)
    {
        // A failed ASSERT returns from Road only; the calling test goes on with its next line.
        MessageRecorder wnd;
        const UINT frameMessage = RegisterWindowMessage("UserDefMsg");
        ASSERT_EQ(CameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
        ASSERT_EQ(CameraSetVideoMessage(frameMessage), 1);
        ASSERT_EQ(CameraPlay(), 1);
        EXPECT_EQ(CameraSetExposureTime(1), 1);
        EXPECT_EQ(CameraSetAeState(0), 1);
        // Counts from here, after the exposure settings, so frames sent earlier do not satisfy the
        // wait.
        const uint64_t sent = sim.Camera().FramesSent();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Events must be pumped while waiting. The loop ends after four more frames or 30 seconds,
        // and the following check then decides.
        while (sim.Camera().FramesSent() < sent + 4 && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(wnd.WaitFor(frameMessage));
        int32_t w = 0, h = 0;
        ASSERT_EQ(CameraGetImageSize(&w, &h), 1);
        ASSERT_EQ(w, 1360);
        std::vector<uint8_t> image(size_t(w) * size_t(h));
        ASSERT_EQ(CameraGetImageData(image.data(), uint32_t(image.size())), 1);
        // Pixel (700, 500) lies at 500 * 1360 + 700 = 680700. The shift drops the low four bits of
        // the simulated value to compare it with the 8-bit frame.
        EXPECT_EQ(image[size_t(500) * 1360 + 700], sim.Camera().PictureValue(700, 500) >> 4);
        EXPECT_EQ(CameraStop(), 1);
        EXPECT_EQ(CameraUnInit(), 1);
    }
};

}  // namespace

TEST_F(Dispatch, WithoutAModuleCameraTheFirstGenerationIsChosen)
{
    // Probing first replaces any selection left by an earlier test.
    EXPECT_EQ(Camera(), 10);
    EXPECT_EQ(CameraInit(nullptr, 0, nullptr, nullptr, 0), -1);   // the first generation finds nothing
    uint8_t block[32] = {};
    // The 2 comes from the dispatcher itself, so no open camera is needed.
    EXPECT_EQ(CameraWriteSN(block), 2);
    EXPECT_EQ(CameraSetFrameSpeed(1), 2);
    EXPECT_EQ(CameraCheckInfo(0x30A3, 0x0547), 0);
}

TEST_F(Dispatch, FirstGenerationRoad)
{
    SimModuleInstallation sim(SimModuleOptions{ModuleGeneration::First});
    EXPECT_EQ(Camera(), 10);
    Road(sim);
    uint8_t block[32] = {};
    // Road has closed the session, but the first generation is still selected, hence 2.
    EXPECT_EQ(CameraCheckSN(block), 2);
}

TEST_F(Dispatch, SecondGenerationBehindAHubRoadAndInformationBlock)
{
    SimModuleInstallation sim(SimModuleOptions{ModuleGeneration::Second, 0x0547, 0, true});
    EXPECT_EQ(Camera(), 16);
    // Another product number of the same vendor must not match.
    EXPECT_EQ(CameraCheckInfo(0x1002, 0x0547), 0);
    EXPECT_EQ(Camera(), 16);   // CheckInfo leaves the selection
    Road(sim);
    MessageRecorder wnd;
    // Road closed its session, so the block calls need a new one.
    ASSERT_EQ(CameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    // The text fills 16 bytes and the other 16 are zero.
    uint8_t block[32] = "CMOS_CAMERA5MEGA";
    EXPECT_EQ(CameraWriteSN(block), 1);
    EXPECT_EQ(CameraCheckSN(block), 1);
    // Changing the very last byte shows that the comparison covers the whole block.
    block[31] = 'x';
    EXPECT_EQ(CameraCheckSN(block), 0);
}

TEST_F(Dispatch, FrameSpeedChangeKeepsTheExposure)
{
    SimModuleInstallation sim;
    MessageRecorder wnd;
    ASSERT_EQ(Camera(), 16);
    ASSERT_EQ(CameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    // Set before the speed change, so that reading 5 afterwards proves it was carried over.
    ASSERT_EQ(CameraSetExposureTime(5), 1);
    ASSERT_EQ(CameraSetFrameSpeed(3), 1);
    uint32_t units = 0;
    EXPECT_EQ(CameraGetExposureTime(&units), 1);
    EXPECT_EQ(units, 5u);
    uint8_t item = 0;
    EXPECT_EQ(CameraGetFrameSpeed(&item), 1);
    EXPECT_EQ(item, 3);
    EXPECT_EQ(sim.Camera().RowTimeUs(), 596u);
    // Integer division: 200000 / 596 gives 335 rows. This looks at the camera itself, not at the
    // library's remembered value.
    EXPECT_EQ(sim.Camera().ExposureRows(), 5u * 40000 / 596);   // written by the restart
}

// The dispatch library loads both module libraries, each with its own copy of
// the code they share. Both sessions open at once, each on its own camera:
// what one library is told reaches only its camera, each hands out its own
// camera's frames, and closing one leaves the other streaming.
TEST_F(Dispatch, BothModuleLibrariesKeepTheirOwnSessions)
{
    SimModuleInstallation first(SimModuleOptions{ModuleGeneration::First});
    SimModuleInstallation second(SimModuleOptions{ModuleGeneration::Second});
    Dl_info one{}, two{};
    // dladdr names the file each function was loaded from; two different names prove two separate
    // libraries.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&QV318CameraInit), &one), 0);
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&QV318IICameraInit), &two), 0);
    EXPECT_STRNE(one.dli_fname, two.dli_fname);

    MessageRecorder wnd;
    const UINT frameMessage = RegisterWindowMessage("UserDefMsg");
    ASSERT_EQ(QV318CameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    ASSERT_EQ(QV318IICameraInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    ASSERT_EQ(QV318CameraSetVideoMessage(frameMessage), 1);
    ASSERT_EQ(QV318IICameraSetVideoMessage(frameMessage), 1);
    ASSERT_EQ(QV318CameraPlay(), 1);
    ASSERT_EQ(QV318IICameraPlay(), 1);
    // Different gains, so that a setting reaching the wrong camera shows up in the register checks
    // below.
    EXPECT_EQ(QV318CameraSetAnalogGain(1500), 1);
    EXPECT_EQ(QV318IICameraSetAnalogGain(400), 1);
    ASSERT_TRUE(oz::sim::WaitForNewFrames(first.Camera(), wnd, frameMessage));
    ASSERT_TRUE(oz::sim::WaitForNewFrames(second.Camera(), wnd, frameMessage));
    EXPECT_EQ(first.Camera().Register(1), 1500u);
    EXPECT_EQ(second.Camera().Register(1), 400u);

    std::vector<uint8_t> image(1360 * 1024);
    auto matches = [&image](oz::sim::SimModuleCamera& camera) {
        // The shift binds tighter than the comparison, so the reduced value is what gets compared.
        return image[size_t(500) * 1360 + 700] == camera.PictureValue(700, 500) >> 4;
    };
    // Were the two pictures equal at this pixel, the checks below could not tell the cameras
    // apart.
    ASSERT_NE(first.Camera().PictureValue(700, 500) >> 4, second.Camera().PictureValue(700, 500) >> 4);
    ASSERT_EQ(QV318CameraGetImageData(image.data(), uint32_t(image.size())), 1);
    EXPECT_TRUE(matches(first.Camera()));
    // Overwrites the same buffer, so each match must be checked before the next copy.
    ASSERT_EQ(QV318IICameraGetImageData(image.data(), uint32_t(image.size())), 1);
    EXPECT_TRUE(matches(second.Camera()));

    EXPECT_EQ(QV318IICameraStop(), 1);
    EXPECT_EQ(QV318IICameraUnInit(), 1);
    EXPECT_EQ(QV318IICameraPlay(), 2);   // no session
    // Asks for new frames, since one already delivered would not prove that the first camera still
    // streams.
    ASSERT_TRUE(oz::sim::WaitForNewFrames(first.Camera(), wnd, frameMessage));
    ASSERT_EQ(QV318CameraGetImageData(image.data(), uint32_t(image.size())), 1);
    EXPECT_TRUE(matches(first.Camera()));
    EXPECT_EQ(QV318CameraStop(), 1);
    EXPECT_EQ(QV318CameraUnInit(), 1);
}
