// The camera board through the real hub and the simulated cameras of both
// families: identification of every configuration id, the preview road with
// the frame message, and a camera that goes silent.
#include "CabinetRig.h"

#include "acquisition/hardware/CameraHub.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/ImageViewAccess.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "camera/hub/CamHub.h"
#include "platform/messages/Messages.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "platform/testing/MessageRecorder.h"
#include "platform/usbdevice/UsbDevice.h"
#include "simulator/kernel_camera/SimKernelCamera.h"
#include "simulator/module_camera/ModuleCameraTest.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

namespace {

class CWindowView : public CImageViewAccess {
public:
    explicit CWindowView(HWND hwnd) : m_hwnd(hwnd) {}
    int starts = 0;
    HWND GetViewWindow() override { return m_hwnd; }
    HWND GetDisplayWindow() override { return m_hwnd; }
    void StartTimer1450(uint32_t) override { ++starts; }
    void KillTimer1450() override {}

private:
    HWND m_hwnd;
};

class BoardCameras : public CabinetTest {
protected:
    void SetUp() override
    {
        CabinetTest::SetUp();
        ASSERT_TRUE(m_root.isValid());
        SetFoldersRoot(m_root.path());
        m_savedDir = QDir::currentPath();
        QDir::setCurrent(m_root.path());
        m_savedUsb = oz::mdev::SystemUsbRoot();
        oz::mdev::SetSystemUsbRoot("");
        oz::mdev::SetTimeScale(50.0);
        oz::usb::InstallClock(m_clock);
        oz::usb::InstallProvider(m_bus);
    }
    void TearDown() override
    {
        CamerasStop();
        CamerasUnInit();
        oz::usb::RemoveProvider(m_bus);
        oz::usb::InstallClock(nullptr);
        oz::mdev::SetTimeScale(1.0);
        oz::mdev::SetSystemUsbRoot(m_savedUsb);
        QDir::setCurrent(m_savedDir);
        SetFoldersRoot(QString());
        CabinetTest::TearDown();
    }
    // Writes the camera's information block through the hub.
    static void WriteBlock(const char* id, bool initFirst)
    {
        int32_t family = 0;
        CamerasGetID(&family);
        if (initFirst) {
            ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, nullptr, 0), 1);
        }
        uint8_t block[32] = {};
        std::memcpy(block, id, std::min<size_t>(std::strlen(id), 32));
        ASSERT_EQ(CamerasWriteInf(block, 32), 1);
        if (initFirst)
            CamerasUnInit();
    }

    QTemporaryDir m_root;
    QString m_savedDir;
    std::string m_savedUsb;
    std::shared_ptr<oz::sim::ManualClock> m_clock = std::make_shared<oz::sim::ManualClock>();
    std::shared_ptr<oz::sim::SimKernelCameraBus> m_bus = std::make_shared<oz::sim::SimKernelCameraBus>();
};

struct SId {
    const char* id;
    int type;
};
const SId kIds[] = {
    {"", 3},           {"UNKNOWN_CAMERA", 3}, {"GM_NOVIX_0", 1},  {"NOVIX_KD_1", 2},       {"PELLIX_KD_1", 4},
    {"CORVANE_0", 5},  {"CORVANE_KD_1", 6},   {"AUREL_6MEGA", 12}, {"CMOS_CAMERA5MEGA", 13},
};

} // namespace

TEST_F(BoardCameras, IdentifiesEveryIdOfAKernelCamera)
{
    m_bus->Plug(std::make_shared<oz::sim::SimKernelCamera>(oz::sim::ProfileFor(0x0547, 0xE004, 0)));
    for (const SId& c : kIds) {
        WriteBlock(c.id, false);
        CCarte carte;
        EXPECT_EQ(carte.GetCameraType(), c.type) << c.id;
        EXPECT_EQ(carte.Board()->m_nFamilyCode, 3) << c.id;
        EXPECT_EQ(carte.Board()->m_nAnalogGain, 380) << c.id;
        EXPECT_FALSE(carte.IsCameraAbsent() && carte.Board()->m_bCameraMissing) << c.id;
    }
}

TEST_F(BoardCameras, IdentifiesEveryIdOfAModuleCamera)
{
    oz::sim::SimModuleInstallation module;
    for (const SId& c : kIds) {
        WriteBlock(c.id, true);
        CCarte carte;
        EXPECT_EQ(carte.GetCameraType(), c.type) << c.id;
        EXPECT_EQ(carte.Board()->m_nFamilyCode, 2) << c.id;
    }
}

TEST_F(BoardCameras, NoCameraLeavesTheBoardWithoutConfiguration)
{
    CCarte carte;
    EXPECT_EQ(carte.GetCameraType(), 0);
    EXPECT_EQ(carte.Board()->Controller(), nullptr);
    EXPECT_TRUE(carte.IsCameraAbsent());
    EXPECT_FALSE(carte.IsCameraReady());
}

TEST_F(BoardCameras, PreviewOfAKernelCameraThenItFallsSilent)
{
    const std::string path =
        m_bus->Plug(std::make_shared<oz::sim::SimKernelCamera>(oz::sim::ProfileFor(0x0547, 0xE004, 0)));
    WriteBlock("PELLIX_KD_1", false);
    oz::test::MessageRecorder wnd(std::chrono::seconds(60));
    CWindowView view(wnd.GetSafeHwnd());
    CCarte carte;
    carte.OpenCamera(1);
    carte.AttachView(&view);
    ASSERT_TRUE(carte.IsCameraReady());
    EXPECT_FALSE(carte.IsCameraAbsent());
    carte.StartPreview(&view);
    ASSERT_TRUE(carte.IsStreaming());
    const UINT frameMessage = RegisterWindowMessage(QStringLiteral("UserDefMsg"));
    ASSERT_TRUE(wnd.WaitForMore(frameMessage));
    int32_t w = 0, h = 0;
    carte.GetFrameSize(w, h);
    ASSERT_EQ(w, 1360);
    ASSERT_EQ(h, 1024);
    std::vector<uint8_t> dest(size_t(w) * h);
    ASSERT_EQ(carte.CopyFrame(dest.data(), dest.size()), 1);
    EXPECT_TRUE(std::any_of(dest.begin(), dest.end(), [](uint8_t v) { return v != 0; }));
    std::vector<uint8_t> final(size_t(w) * h * 2);
    EXPECT_EQ(carte.CopyFrameToDib(final.data(), final.size()), 1);

    // The camera leaves: the stream stops before the library hears of it, and
    // the next copy answers 0 at once.
    m_bus->Unplug(path);
    carte.OnCameraDeviceChange(path.c_str(), false);
    EXPECT_FALSE(carte.IsStreaming());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(carte.CopyFrame(dest.data(), dest.size()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(BoardCameras, PreviewOfAModuleCamera)
{
    oz::sim::SimModuleInstallation module;
    WriteBlock("CORVANE_KD_1", true);
    oz::test::MessageRecorder wnd(std::chrono::seconds(60));
    CWindowView view(wnd.GetSafeHwnd());
    CCarte carte;
    carte.AttachView(&view);
    ASSERT_TRUE(carte.IsCameraReady());
    EXPECT_EQ(carte.GetCameraType(), 6);
    carte.SetBitDepth(8);
    carte.StartPreview(&view);
    const UINT frameMessage = RegisterWindowMessage(QStringLiteral("UserDefMsg"));
    ASSERT_TRUE(oz::sim::WaitForNewFrames(module.Camera(), wnd, frameMessage));
    std::vector<uint8_t> dest(1360 * 1024);
    ASSERT_EQ(carte.CopyFrame(dest.data(), dest.size()), 1);
    // Mirrored: destination column 1359 - 700 of row 500 is the camera's pixel (700, 500).
    EXPECT_EQ(dest[size_t(500) * 1360 + 1359 - 700], uint8_t(module.Camera().PictureValue(700, 500) >> 4));
    carte.StopCapture();
    EXPECT_FALSE(carte.IsStreaming());
}

// The module camera bins in its library, by the resolution type it was opened
// with: a binning chosen after it was opened must reach it, or the frame copy
// cuts a binned-size window out of a full frame. Each pixel is the sum of its
// block (8-bit sums stop at 255, 12-bit ones at 4095), mirrored as the full
// frame is; the black level alone leaves a 4x4 sum of 12-bit samples far
// from full scale, as the automatic exposure's test frames need.
TEST_F(BoardCameras, AModuleCameraBinsByTheBinningChosenAfterItWasOpened)
{
    oz::sim::SimModuleInstallation module;
    WriteBlock("", true);
    oz::test::MessageRecorder wnd(std::chrono::seconds(60));
    CWindowView view(wnd.GetSafeHwnd());
    CCarte carte;
    carte.AttachView(&view);
    ASSERT_TRUE(carte.IsCameraReady());
    ASSERT_EQ(carte.GetCameraType(), 3);
    EXPECT_EQ(module.Camera().ResolutionOption(), 0);
    const UINT frameMessage = RegisterWindowMessage(QStringLiteral("UserDefMsg"));
    const struct
    {
        int bits;
        uint8_t code;
        int factor;
        uint16_t resolutionType;
        unsigned full;
        double scene;   // a faint sample for the 4x4 sums
    } cases[] = {{8, 2, 2, 1, 255, 1.0}, {12, 4, 4, 2, 4095, 0.05}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        module.Camera().SetSceneBrightness(c.scene);
        carte.SetBitDepth(c.bits);
        carte.SetBinning(c.code);
        ASSERT_EQ(carte.GetBinningFactor(), c.factor);
        carte.StartPreview(&view);
        EXPECT_EQ(module.Camera().ResolutionOption(), c.resolutionType);
        ASSERT_TRUE(oz::sim::WaitForNewFrames(module.Camera(), wnd, frameMessage));
        const int width = 1360 / c.factor, height = 1024 / c.factor;
        const size_t bytes = c.bits > 8 ? 2 : 1;
        // The preview copy pulls the frame; the final copy keeps 12 bits.
        std::vector<uint8_t> dest(size_t(width) * size_t(height) * bytes);
        ASSERT_EQ(carte.CopyFrame(dest.data(), dest.size()), 1);
        if (bytes == 2) {
            ASSERT_EQ(carte.CopyFrameToDib(dest.data(), dest.size()), 1);
        }
        int unsaturated = 0;
        for (const auto& [x, y] : {std::pair{100, 60}, std::pair{170, 128}, std::pair{250, 200}, std::pair{10, 250},
                                   std::pair{300, 50}}) {
            unsigned sum = 0;
            for (int dy = 0; dy < c.factor; ++dy)
                for (int dx = 0; dx < c.factor; ++dx) {
                    const uint16_t v = module.Camera().PictureValue(c.factor * x + dx, c.factor * y + dy);
                    sum += c.bits > 8 ? v : v >> 4;
                }
            unsaturated += sum < c.full ? 1 : 0;
            const size_t at = size_t(y) * size_t(width) + size_t(width - 1 - x);
            const unsigned got = bytes == 2 ? unsigned(dest[2 * at] | (dest[2 * at + 1] << 8)) : dest[at];
            EXPECT_EQ(got, std::min(sum, c.full)) << x << "," << y;
        }
        EXPECT_GT(unsaturated, 0) << "no pixel shows the sum";
        carte.StopCapture();
    }
    // Back to the full frame: the camera is opened at full size again.
    carte.SetBinning(1);
    carte.StartPreview(&view);
    EXPECT_EQ(module.Camera().ResolutionOption(), 0);
    carte.StopCapture();
}

TEST_F(BoardCameras, SimulatedCamerasOnlyWhenTheProbeFindsNone)
{
    ASSERT_FALSE(IsSimulatedHardware());
    ASSERT_TRUE(UseSimulatedCamerasIfNone());
    EXPECT_TRUE(IsSimulatedHardware());
    EXPECT_TRUE(CCarte::IsSimulated());
    EXPECT_FALSE(SimulatedKernelCameraPath().empty());
    EXPECT_TRUE(UseSimulatedCamerasIfNone()); // already in place
    {
        CCarte carte;
        EXPECT_TRUE(carte.IsCameraReady());
        EXPECT_EQ(carte.Board()->m_nFamilyCode, 2); // the module camera comes first
    }
    RemoveSimulatedCameras();
    EXPECT_FALSE(IsSimulatedHardware());
    int32_t family = -1;
    CamerasGetID(&family);
    EXPECT_EQ(family, 0);

    // A camera is there: nothing is installed.
    m_bus->Plug(std::make_shared<oz::sim::SimKernelCamera>(oz::sim::ProfileFor(0x0547, 0xE004, 0)));
    EXPECT_FALSE(UseSimulatedCamerasIfNone());
    EXPECT_FALSE(IsSimulatedHardware());
}
