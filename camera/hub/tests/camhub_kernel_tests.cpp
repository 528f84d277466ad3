// The kernel family's road through the hub against simulated kernel-library
// cameras: identification, opening, settings, streaming with the registered
// frame message, frame copies bounded by the caller's size, stop, unplug.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "camera/hub/CamHub.h"
#include "camera/hub/KernelSession.h"
#include "camera/kernel/Lumakern.h"
#include "platform/messages/Messages.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "platform/testing/MessageRecorder.h"
#include "platform/usbdevice/UsbDevice.h"
#include "simulator/kernel_camera/SimColourCamera.h"
#include "simulator/kernel_camera/SimKernelCamera.h"
#include "simulator/module_camera/SimModuleCamera.h"

namespace {

using Received = oz::test::ReceivedMessage;

// The kernel cameras' waits get a minute each.
class Recorder : public oz::test::MessageRecorder {
public:
    Recorder() : MessageRecorder(std::chrono::seconds(60)) {}
};

class HubKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        SetFoldersRoot(m_root.path());
        m_savedDir = QDir::currentPath();
        QDir::setCurrent(m_root.path());   // nothing may land in the working folder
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
    }
    std::string Plug(uint16_t product, uint16_t bcd = 0)
    {
        auto sim = std::make_shared<oz::sim::SimKernelCamera>(oz::sim::ProfileFor(0x0547, product, bcd));
        return m_bus->Plug(sim);
    }

    QTemporaryDir m_root;
    QString m_savedDir;
    std::string m_savedUsb;
    std::shared_ptr<oz::sim::ManualClock> m_clock = std::make_shared<oz::sim::ManualClock>();
    std::shared_ptr<oz::sim::SimKernelCameraBus> m_bus = std::make_shared<oz::sim::SimKernelCameraBus>();
};

}  // namespace

TEST_F(HubKernel, WholeRoadThroughTheHub)
{
    Plug(0xE004);
    Recorder wnd;
    int32_t family = 0;
    ASSERT_EQ(CamerasGetID(&family), 1);
    ASSERT_EQ(family, 2);

    // The board's identification before CamerasInit: the block read into the caller's buffer.
    uint8_t block[32] = {};
    std::memcpy(block, "CORVANE_KD_2", 13);
    EXPECT_EQ(CamerasWriteInf(block, 32), 1);
    uint8_t read[32] = {};
    EXPECT_EQ(CamerasReadInf(read, 32), 1);
    EXPECT_EQ(std::memcmp(read, block, 32), 0);

    ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    int32_t count = 0;
    EXPECT_EQ(CamerasGetResCount(&count), 1);
    EXPECT_GE(count, 1);
    char text[64];
    EXPECT_EQ(CamerasGetResItemName(0, text, sizeof text), 1);
    const std::string itemName = text;
    EXPECT_FALSE(itemName.empty());
    EXPECT_EQ(CamerasGetResItemName(0, text, 3), 1);   // bounded by the caller's size
    EXPECT_EQ(std::string(text), itemName.substr(0, 2));
    EXPECT_EQ(CamerasGetResItemName(99, text, sizeof text), 1);   // no such item: an empty text
    EXPECT_STREQ(text, "");
    EXPECT_EQ(CamerasSetRes(0), 1);
    uint8_t item = 9;
    EXPECT_EQ(CamerasGetRes(&item), 1);
    EXPECT_EQ(item, 0);
    int32_t width = 0, height = 0;
    EXPECT_EQ(CamerasGetImageSize(&width, &height), 1);
    EXPECT_EQ(width, GetResWidth(0, DeviceName(0)));   // the decoded picture
    EXPECT_EQ(height, GetResHeight(0, DeviceName(0)));
    EXPECT_GT(width, 1300);
    EXPECT_EQ(CamerasGetFrameCount(&count), 1);
    EXPECT_GE(count, 1);
    EXPECT_EQ(CamerasGetFrameItemName(0, text, sizeof text), 1);

    float ms = 0;
    EXPECT_EQ(CamerasSetExposureTimeMS(50.0f), 1);
    EXPECT_EQ(CamerasGetExposureTimeMS(&ms), 1);
    EXPECT_NEAR(ms, 50.0f, 1.0f);
    float lo = 0, hi = 0, step = 0;
    EXPECT_EQ(CamerasGetExposureTimeRange(&lo, &hi, &step), 1);
    EXPECT_EQ(step, 40.0f);
    EXPECT_LT(lo, hi);
    EXPECT_EQ(CamerasSetAnalogGain(2), 1);
    int32_t a = -1;
    EXPECT_EQ(CamerasGetDataWide(&a), 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(CamerasGetMirror(2, &a), -5);
    EXPECT_EQ(CamerasSetMirror(1, 1), 1);
    EXPECT_EQ(CamerasGetMirror(1, &a), 1);
    EXPECT_EQ(a, 2);   // the flip code's bit, not 1
    EXPECT_EQ(CamerasSetMirror(1, 0), 1);
    EXPECT_EQ(CamerasGetMirror(1, &a), 1);
    EXPECT_EQ(a, 0);

    // Stopped: nothing to convert, nothing to stop.
    std::vector<uint8_t> rgb(3u * 1368 * 1032);
    EXPECT_EQ(CamerasGetImageDataRGB24(rgb.data(), uint32_t(rgb.size())), 0);
    EXPECT_EQ(CamerasStop(), 0);
    EXPECT_EQ(CamerasPause(), 0);   // a stopped session stays stopped

    // The acquisition: play, the registered frame message, the frame, stop.
    ASSERT_EQ(CamerasPlay(), 1);
    EXPECT_EQ(CamerasPlay(), 0);   // already streaming
    const UINT userDefMsg = RegisterWindowMessage("UserDefMsg");
    EXPECT_EQ(CamerasSetVideoMessage(userDefMsg), 1);
    EXPECT_EQ(CamerasCancelLongExposure(0), 1);
    ASSERT_TRUE(wnd.WaitForMore(userDefMsg, 2));
    const auto it = std::find_if(wnd.received.begin(), wnd.received.end(),
                                 [&](const Received& r) { return r.msg == userDefMsg; });
    EXPECT_EQ(it->w, WPARAM(1125));
    EXPECT_EQ(it->l, LPARAM(1));

    int rawWidth = 0, rawHeight = 0;
    ASSERT_EQ(GetRawSize(&rawWidth, &rawHeight, DeviceName(0)), 0);
    const size_t frameBytes = size_t(rawWidth) * rawHeight;
    std::vector<uint8_t> frame(frameBytes + 16, 0xEE);
    EXPECT_EQ(CamerasGetImageData(frame.data(), uint32_t(frameBytes - 1), nullptr), -2);
    EXPECT_EQ(CamerasGetImageData(nullptr, 0, nullptr), -2);
    int32_t flag = 7;
    ASSERT_EQ(CamerasGetImageData(frame.data(), uint32_t(frame.size()), &flag), 1);
    EXPECT_EQ(flag, 7);   // not written by the kernel family
    EXPECT_EQ(frame[frameBytes], 0xEE);   // nothing beyond the frame
    EXPECT_TRUE(std::any_of(frame.begin(), frame.begin() + frameBytes, [](uint8_t v) { return v != 0; }));

    // The 24-bit copy of a grey camera: three equal bytes per pixel.
    EXPECT_EQ(CamerasGetImageDataRGB24(rgb.data(), 10), -2);
    ASSERT_EQ(CamerasGetImageDataRGB24(rgb.data(), uint32_t(rgb.size())), 1);
    const size_t at = 3 * (size_t(500) * 1360 + 700);
    EXPECT_EQ(rgb[at], rgb[at + 1]);
    EXPECT_EQ(rgb[at], rgb[at + 2]);
    // 16 bits asked for while the camera runs in 8-bit mode.
    EXPECT_EQ(CamerasGetImageDataRGB48(rgb.data(), uint32_t(rgb.size())), -7);

    // Paused: the threads keep running, no conversion; play again streams.
    EXPECT_EQ(CamerasPause(), 1);
    EXPECT_EQ(CamerasGetImageDataRGB24(rgb.data(), uint32_t(rgb.size())), 0);
    EXPECT_EQ(CamerasPlay(), 1);
    ASSERT_TRUE(wnd.WaitForMore(userDefMsg));

    // A capture to memory: the next frame is copied and the message posted.
    const UINT captured = WM_USER + 77;
    std::vector<uint8_t> capture(frameBytes);
    EXPECT_EQ(CamerasCaptureMemory(nullptr, 0, captured), -2);
    EXPECT_EQ(CamerasCaptureMemory(capture.data(), uint32_t(capture.size()), captured), 1);
    ASSERT_TRUE(wnd.WaitForMore(captured));
    const auto cap = std::find_if(wnd.received.begin(), wnd.received.end(),
                                  [&](const Received& r) { return r.msg == captured; });
    EXPECT_EQ(cap->w, WPARAM(1125));
    EXPECT_EQ(cap->l, LPARAM(1));   // copied

    EXPECT_EQ(CamerasStop(), 1);
    EXPECT_EQ(CamerasStop(), 0);
    // The last frame stays available after the stop.
    EXPECT_EQ(CamerasGetImageData(frame.data(), uint32_t(frame.size()), nullptr), 1);

    EXPECT_EQ(CamerasUnInit(), 1);
    EXPECT_EQ(CamerasPlay(), -1);
    EXPECT_EQ(CamerasGetImageData(frame.data(), uint32_t(frame.size()), nullptr), -1);
}

TEST_F(HubKernel, UnplugWhileStreamingEndsCleanly)
{
    const std::string path = Plug(0xE004);
    Recorder wnd;
    int32_t family = 0;
    CamerasGetID(&family);
    ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    const UINT userDefMsg = RegisterWindowMessage("UserDefMsg");
    CamerasSetVideoMessage(userDefMsg);
    ASSERT_EQ(CamerasPlay(), 1);
    ASSERT_TRUE(wnd.WaitForMore(userDefMsg));
    m_bus->Unplug(path);
    // The grab thread's reads now fail at once; the session stops and closes.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(CamerasSetExposureTimeMS(80.0f), 0);
    EXPECT_EQ(CamerasStop(), 1);
    EXPECT_EQ(CamerasUnInit(), 1);
    // Gone from the bus: no family is found, nothing opens.
    CamerasGetID(&family);
    EXPECT_EQ(family, 0);
    EXPECT_EQ(CamerasInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), -1);
    EXPECT_EQ(CamerasPlay(), -1);
}

TEST_F(HubKernel, ModuleFamilyFirstElseTheFirstKernelCamera)
{
    Plug(0xE004);
    Plug(0xA004);
    {
        oz::sim::SimModuleInstallation module;
        ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, nullptr, 0), 1);
        EXPECT_EQ(CamerasSetRes(0), 0);   // the module family's answer
        EXPECT_EQ(CamerasSetGain(10, 20, 30), -1);
        // Colour settings go through the kernel session in either family.
        int32_t lo = -1, hi = -1, step = -1;
        EXPECT_EQ(CamerasGetSaturationRange(&lo, &hi, &step), 1);
        EXPECT_EQ(CamerasUnInit(), 1);
    }
    // No module camera: the first camera Lumakern reports.
    ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, nullptr, 0), 1);
    const std::string first = DeviceName(0);
    ASSERT_FALSE(first.empty());
    int32_t width = 0, height = 0;
    ASSERT_EQ(CamerasGetImageSize(&width, &height), 1);
    EXPECT_EQ(width, GetResWidth(GetResolution(first.c_str()), first.c_str()));
    EXPECT_EQ(height, GetResHeight(GetResolution(first.c_str()), first.c_str()));
    EXPECT_EQ(CamerasSetRes(0), 1);
    EXPECT_EQ(CamerasGetCooled(&width), 0);   // this model has no cooling
    // Closed while streaming: the threads are stopped and joined before the buffers go.
    ASSERT_EQ(CamerasPlay(), 1);
    EXPECT_EQ(CamerasUnInit(), 1);
    EXPECT_EQ(CamerasStop(), -1);
}

TEST_F(HubKernel, ColourCameraGainsAndTwentyFourBitFrames)
{
    Plug(0xA004);
    Recorder wnd;
    int32_t family = 0;
    CamerasGetID(&family);
    ASSERT_EQ(family, 2);
    // The smallest picture of the model keeps the frames small.
    ASSERT_EQ(CamerasInit(nullptr, 2, nullptr, wnd.GetSafeHwnd(), 0), 1);
    int32_t g1 = 0, g2 = 0, g3 = 0;
    EXPECT_EQ(CamerasSetGain(40, 50, 60), 1);
    int c0 = 0, c1 = 0, c2 = 0;
    ASSERT_EQ(GetChannelGain(&c0, &c1, &c2, DeviceName(0)), 0);
    EXPECT_EQ(c0, 60);   // passed to the kernel library in reverse order
    EXPECT_EQ(c1, 50);
    EXPECT_EQ(c2, 40);
    EXPECT_EQ(CamerasGetGain(&g1, &g2, &g3), 1);
    EXPECT_EQ(g1, 40);
    EXPECT_EQ(g3, 60);
    int32_t lo = -1, hi = -1, step = -1;
    EXPECT_EQ(CamerasGetGainRange(&lo, &hi, &step), 1);
    EXPECT_LE(lo, 40);
    EXPECT_GE(hi, 60);
    EXPECT_EQ(CamerasSetSaturation(60), 1);
    uint8_t saturation = 0;
    EXPECT_EQ(CamerasGetSaturation(&saturation), 1);
    EXPECT_EQ(saturation, 60);

    const UINT userDefMsg = RegisterWindowMessage("UserDefMsg");
    CamerasSetVideoMessage(userDefMsg);
    ASSERT_EQ(CamerasPlay(), 1);
    ASSERT_TRUE(wnd.WaitForMore(userDefMsg, 2));
    int32_t width = 0, height = 0;
    ASSERT_EQ(CamerasGetImageSize(&width, &height), 1);
    std::vector<uint8_t> rgb(size_t(3) * width * height + 1, 0xEE);
    EXPECT_EQ(CamerasGetImageDataRGB24(rgb.data(), uint32_t(rgb.size() - 2)), -2);
    ASSERT_EQ(CamerasGetImageDataRGB24(rgb.data(), uint32_t(rgb.size())), 1);
    EXPECT_EQ(rgb.back(), 0xEE);
    const int32_t balance = CamerasWhiteBalance();   // on the last raw frame, under the read lock
    EXPECT_TRUE(balance == 1 || balance == -1);
    EXPECT_EQ(CamerasStop(), 1);
    EXPECT_EQ(CamerasUnInit(), 1);
}

// The colour camera's settings files go into the program's configuration
// folder, never into the working folder.
TEST_F(HubKernel, ColourCameraSettingsLiveInTheConfigurationFolder)
{
    auto bus = std::make_shared<oz::sim::SimColourCameraBus>();
    oz::usb::InstallCaptureProvider(bus);
    bus->Plug(std::make_shared<oz::sim::SimColourCamera>());
    {
        CHubKernelCamera session;
        ASSERT_TRUE(session.HasCamera());
        EXPECT_EQ(std::string(session.Name()).substr(0, 10), "Prismetra.");
    }   // the last session closes Lumakern, which saves the camera's settings
    oz::usb::RemoveCaptureProvider(bus);
    const QDir configuration(GetFixedFolder(FixedFolder::Configuration));
    EXPECT_TRUE(configuration.exists(QStringLiteral("Prismetra.")));
    EXPECT_TRUE(configuration.exists(QStringLiteral("Prismetra.a.txt")));
    EXPECT_TRUE(QDir(m_root.path()).entryList({QStringLiteral("Prismetra*")}, QDir::Files).isEmpty());
}

TEST_F(HubKernel, SixteenBitFramesOfTheSmoothedModel)
{
    Plug(0xA006);
    Recorder wnd;
    int32_t family = 0;
    CamerasGetID(&family);
    ASSERT_EQ(family, 2);
    ASSERT_EQ(CamerasInit(nullptr, 2, nullptr, wnd.GetSafeHwnd(), 0), 1);
    EXPECT_EQ(CamerasSetSmoothMode(2), 1);
    EXPECT_EQ(CamerasSetDataWide(1), 1);
    int32_t wide = 0;
    EXPECT_EQ(CamerasGetDataWide(&wide), 1);
    EXPECT_EQ(wide, 1);
    const UINT userDefMsg = RegisterWindowMessage("UserDefMsg");
    CamerasSetVideoMessage(userDefMsg);
    ASSERT_EQ(CamerasPlay(), 1);
    ASSERT_TRUE(wnd.WaitForMore(userDefMsg, 2));
    int rawWidth = 0, rawHeight = 0;
    ASSERT_EQ(GetRawSize(&rawWidth, &rawHeight, DeviceName(0)), 0);
    std::vector<uint8_t> frame(size_t(2) * rawWidth * rawHeight);
    EXPECT_EQ(CamerasGetImageData(frame.data(), uint32_t(frame.size() - 1), nullptr), -2);
    EXPECT_EQ(CamerasGetImageData(frame.data(), uint32_t(frame.size()), nullptr), 1);
    int32_t width = 0, height = 0;
    ASSERT_EQ(CamerasGetImageSize(&width, &height), 1);
    std::vector<uint8_t> wide48(size_t(2) * width * height);
    EXPECT_EQ(CamerasGetImageDataRGB48(wide48.data(), 4), -2);
    EXPECT_EQ(CamerasGetImageDataRGB48(wide48.data(), uint32_t(wide48.size())), 1);
    EXPECT_EQ(CamerasPause(), 1);
    EXPECT_EQ(CamerasGetImageDataRGB48(wide48.data(), uint32_t(wide48.size())), 0);
    EXPECT_EQ(CamerasStop(), 1);
    EXPECT_EQ(CamerasUnInit(), 1);
}

// ---------------------------------------------------------------- smoothing and dark frames

namespace {

// A raw frame as Lumakern lays it out: the record, the header, the pixels.
std::vector<uint8_t> MakeFrame(int width, int height, int bits, const std::vector<uint16_t>& samples)
{
    constexpr int kHeader = 512;
    std::vector<uint8_t> frame(kHeader + size_t(width) * height * (bits / 8), 0);
    CamImage r{};
    std::memcpy(r.tag, "QVEZ", 4);
    r.width = uint16_t(width);
    r.height = uint16_t(height);
    r.bits = uint8_t(bits);
    r.channels = 1;
    r.headerLength = kHeader;
    r.rowBytes = uint16_t(width * bits / 8);
    std::memcpy(frame.data(), &r, sizeof r);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (bits == 8) {
            frame[kHeader + i] = uint8_t(samples[i]);
        } else {
            frame[kHeader + 2 * i] = uint8_t(samples[i] & 0xFF);
            frame[kHeader + 2 * i + 1] = uint8_t(samples[i] >> 8);
        }
    }
    return frame;
}

uint16_t Sample(const std::vector<uint8_t>& frame, int bits, size_t i)
{
    return bits == 8 ? frame[512 + i] : uint16_t(frame[512 + 2 * i] | (frame[512 + 2 * i + 1] << 8));
}

}  // namespace

TEST(HubKernelSmoothing, GaussianSpreadsAndMedianRemovesAnImpulse)
{
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        std::vector<uint16_t> samples(25, 0);
        samples[12] = bits == 8 ? 160 : 16000;   // the centre of 5 x 5
        auto gauss = MakeFrame(5, 5, bits, samples);
        ASSERT_TRUE(SmoothRawFrame(gauss.data(), gauss.size(), 1));
        // The 3 x 3 kernel 1-2-1 by 1-2-1 over 16.
        const uint16_t v = samples[12];
        EXPECT_EQ(Sample(gauss, bits, 12), v / 4);
        EXPECT_EQ(Sample(gauss, bits, 7), v / 8);
        EXPECT_EQ(Sample(gauss, bits, 6), v / 16);
        EXPECT_EQ(Sample(gauss, bits, 0), 0);

        auto median = MakeFrame(5, 5, bits, samples);
        ASSERT_TRUE(SmoothRawFrame(median.data(), median.size(), 2));
        EXPECT_EQ(Sample(median, bits, 12), 0);

        for (int mode : {0, 3}) {
            auto same = MakeFrame(5, 5, bits, samples);
            ASSERT_TRUE(SmoothRawFrame(same.data(), same.size(), mode));
            EXPECT_EQ(same, MakeFrame(5, 5, bits, samples));
        }
    }
    // A record whose pixels do not fit the frame is left alone.
    auto bad = MakeFrame(5, 5, 8, std::vector<uint16_t>(25, 9));
    const auto before = bad;
    EXPECT_FALSE(SmoothRawFrame(bad.data(), bad.size() - 1, 1));
    EXPECT_EQ(bad, before);
    EXPECT_FALSE(SmoothRawFrame(bad.data(), 20, 1));
}

TEST(HubKernelSmoothing, DarkFramesLoseTwoFromTheirHighBytes)
{
    struct Case {
        std::vector<uint16_t> in;
        std::vector<uint16_t> out;
    };
    const Case cases[] = {
        {{0x0A10, 0x0A20, 0x0A30, 0x0A40}, {0x0810, 0x0820, 0x0830, 0x0840}},   // mean high byte 10
        {{0x0110, 0x0010, 0x1500, 0x0301}, {0x0010, 0x0010, 0x1300, 0x0101}},   // below 2 becomes 0
        {{0x0B00, 0x0B00, 0x0B00, 0x0B00}, {0x0B00, 0x0B00, 0x0B00, 0x0B00}},   // mean 11: unchanged
    };
    for (const Case& c : cases) {
        auto frame = MakeFrame(2, 2, 16, c.in);
        AdjustDarkFrame(frame.data(), frame.size());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Sample(frame, 16, i), c.out[i]) << i;
    }
    // 8-bit frames are not adjusted.
    auto eight = MakeFrame(2, 2, 8, {5, 5, 5, 5});
    const auto before = eight;
    AdjustDarkFrame(eight.data(), eight.size());
    EXPECT_EQ(eight, before);
}

TEST_F(HubKernel, FilesAndDecodingThroughTheSession)
{
    Plug(0xE004);
    Recorder wnd;
    ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, wnd.GetSafeHwnd(), 0), 1);
    const UINT userDefMsg = RegisterWindowMessage("UserDefMsg");
    CamerasSetVideoMessage(userDefMsg);
    const QString dir = m_root.path();

    // Stopped: the session reads a frame itself and saves it.
    const QByteArray still = (dir + "/still").toLocal8Bit();
    EXPECT_EQ(CamerasCaptureFile(nullptr, 4, 0), 0);
    EXPECT_EQ(CamerasCaptureFile(still.constData(), 4, 9), -1);   // no such resolution
    ASSERT_EQ(CamerasCaptureFile(still.constData(), 4 | 2, 0), 1);
    EXPECT_TRUE(QFileInfo(dir + "/still.raw").size() > 0);
    EXPECT_TRUE(QFileInfo(dir + "/still.bmp").size() > 0);

    // Streaming: Lumakern writes the files as it decodes the next frame.
    ASSERT_EQ(CamerasPlay(), 1);
    ASSERT_TRUE(wnd.WaitForMore(userDefMsg));
    const QByteArray live = (dir + "/live").toLocal8Bit();
    ASSERT_EQ(CamerasCaptureFile(live.constData(), 2, 0), 1);
    ASSERT_TRUE(wnd.WaitForMore(userDefMsg, 3));
    EXPECT_TRUE(QFileInfo(dir + "/live.bmp").size() > 0);
    EXPECT_EQ(CamerasStop(), 1);

    // The caller's raw pixels decoded: 8 bits give three equal bytes a pixel,
    // written no further than the caller's picture.
    int rawWidth = 0, rawHeight = 0;
    ASSERT_EQ(GetRawSize(&rawWidth, &rawHeight, DeviceName(0)), 0);
    const size_t pixels = size_t(rawWidth) * rawHeight;
    std::vector<uint8_t> raw(pixels);
    ASSERT_EQ(CamerasGetImageData(raw.data(), uint32_t(raw.size()), nullptr), 1);
    std::vector<uint8_t> out(3 * pixels + 64, 0xEE);
    EXPECT_EQ(CamerasDecode(raw.data(), out.data(), rawWidth, rawHeight, 0), 1);
    EXPECT_EQ(out[3 * pixels], 0xEE);
    const size_t at = 3 * (size_t(400) * rawWidth + 600);
    EXPECT_EQ(out[at], out[at + 1]);
    EXPECT_EQ(out[at], out[at + 2]);
    EXPECT_TRUE(std::any_of(out.begin(), out.begin() + 3 * pixels, [](uint8_t v) { return v != 0; }));
    // Pixels that cannot fit the session's frame buffer are refused whole.
    std::vector<uint8_t> huge(size_t(8192) * 8192);
    std::vector<uint8_t> untouched(16, 0xEE);
    EXPECT_EQ(CamerasDecode(huge.data(), untouched.data(), 8192, 8192, 0), 1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(CamerasUnInit(), 1);
    EXPECT_EQ(CamerasDecode(raw.data(), out.data(), rawWidth, rawHeight, 0), -1);
}
