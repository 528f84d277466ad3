#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "camera/module_sdk/ModuleCamera.h"
#include "camera/module_sdk/ModuleCameraDevice.h"
#include "camera/module_sdk/ModuleWriters.h"
#include "camera/module_sdk/UsbBulkDevice.h"
#include "camera/module_sdk/UsbPresenceProbe.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "simulator/module_camera/ModuleCameraTest.h"
#include "simulator/module_camera/SimModuleCamera.h"

using oz::sim::ModuleGeneration;
using oz::sim::SimModuleInstallation;
using oz::sim::SimModuleOptions;

namespace {

// Settings in a folder of their own, simulated time 50 times faster, no system USB.
using ModuleSdk = oz::sim::ModuleCameraTest;

}  // namespace

TEST_F(ModuleSdk, LinkStartsUpAndRefusesRegistersBeforeItIsReady)
{
    SimModuleInstallation sim;
    CUsbBulkDevice link(true);
    EXPECT_EQ(link.WriteRegister(1, 5), 0);   // not ready: no request
    EXPECT_EQ(sim.Camera().RegisterWrites(), 0u);
    ASSERT_EQ(link.Open(true), 1);
    EXPECT_EQ(sim.Camera().ControlValues(), (std::vector<uint16_t>{1, 0, 1}));
    EXPECT_EQ(sim.Camera().StartupInput(), (std::vector<uint8_t>{1, 0x73}));
    EXPECT_EQ(link.WriteRegister(2, 0x123456), 1);
    EXPECT_EQ(sim.Camera().Register(2), 0x123456u);
    EXPECT_EQ(link.BusWrite(69, 96), 1);
    // No camera: open fails.
    CUsbBulkDevice first(false);
    EXPECT_EQ(first.Open(true), 0);
}

TEST_F(ModuleSdk, FrameReadRestartsOnceOnAShortBlock)
{
    SimModuleInstallation sim;
    CUsbBulkDevice link(true);
    ASSERT_EQ(link.Open(true), 1);
    EXPECT_EQ(link.BlockSize(), 174080u);
    EXPECT_EQ(link.FrameSize(), 1425280u);
    std::vector<uint8_t> frame(link.FrameSize());
    EXPECT_EQ(link.ReadFrame(frame.data(), frame.size(), 60000), 1);
    const uint16_t v = sim.Camera().PictureValue(700, 500);
    EXPECT_EQ(frame[size_t(513) * 1360 + 700], v >> 4);

    // The fifth block short: the frame starts again and arrives whole.
    sim.Camera().ShortBlock(4, 1);
    std::fill(frame.begin(), frame.end(), 0);
    EXPECT_EQ(link.ReadFrame(frame.data(), frame.size(), 60000), 1);
    EXPECT_EQ(frame[size_t(513) * 1360 + 700], v >> 4);

    // Short twice in one frame: 0. A wrong last read: 0.
    sim.Camera().ShortBlock(4, 2);
    EXPECT_EQ(link.ReadFrame(frame.data(), frame.size(), 60000), 0);
    sim.Camera().ShortBlock(8, 1);
    int result = 1;
    for (int i = 0; i < 3 && result == 1; ++i)   // resynchronise, then hit the short last read
        result = link.ReadFrame(frame.data(), frame.size(), 60000);
    EXPECT_EQ(result, 0);

    // A target smaller than a frame is refused; a failed wait gives -1.
    EXPECT_EQ(link.ReadFrame(frame.data(), frame.size() - 1, 60000), -1);
    sim.Camera().FailReads(1);
    EXPECT_EQ(link.ReadFrame(frame.data(), frame.size(), 60000), -1);
    // Unplugged: every wait ends at once with -1.
    sim.Camera().Unplug();
    EXPECT_EQ(link.ReadFrame(frame.data(), frame.size(), 60000), -1);
    EXPECT_FALSE(link.WaitForStatusChange(60000));
}

namespace {

// The simulated camera behind a link, with a hook run as a read is queued.
class CHookedCamera final : public oz::mdev::Device, public oz::mdev::Provider
{
public:
    oz::mdev::IoStatus IoControl(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out,
                                 size_t outLength, size_t& returned) override
    {
        if (onRequest)
            onRequest();
        return camera->IoControl(code, in, inLength, out, outLength, returned);
    }
    oz::mdev::IoStatus SubmitRead(std::shared_ptr<oz::mdev::ReadRequest> request) override
    {
        if (beforeRead)
            std::exchange(beforeRead, nullptr)();
        {
            std::lock_guard lock(readsLock);
            std::erase_if(reads, [](const auto& read) { return read->IsDone(); });
            reads.push_back(request);
        }
        return camera->SubmitRead(std::move(request));
    }
    // A read submitted and neither completed nor cancelled yet.
    bool ReadPending()
    {
        std::lock_guard lock(readsLock);
        return std::any_of(reads.begin(), reads.end(), [](const auto& read) { return !read->IsDone(); });
    }
    void CancelReads() override { camera->CancelReads(); }
    std::shared_ptr<oz::mdev::Device> Find(const std::string& linkName) override
    {
        return oz::mdev::LowerName(linkName) == oz::mdev::LowerName(camera->LinkName()) ? self.lock() : nullptr;
    }
    std::vector<oz::mdev::UsbPort> UsbDevices() override { return {}; }

    std::shared_ptr<oz::sim::SimModuleCamera> camera = std::make_shared<oz::sim::SimModuleCamera>();
    std::function<void()> beforeRead;
    std::function<void()> onRequest;   // run before every request
    std::weak_ptr<CHookedCamera> self;
    std::mutex readsLock;
    std::vector<std::shared_ptr<oz::mdev::ReadRequest>> reads;
};

}  // namespace

// An abort that lands while a frame read is starting, after its first look at
// the abort and before its reads are queued, finds no read to cancel: the
// reads queued then must not wait for a frame (a camera restart or Stop
// would stand for the whole time-out).
TEST_F(ModuleSdk, AnAbortAsAFrameReadStartsEndsTheReadAtOnce)
{
    auto hooked = std::make_shared<CHookedCamera>();
    hooked->self = hooked;
    oz::mdev::InstallProvider(hooked);
    CUsbBulkDevice link(true);
    ASSERT_EQ(link.Open(true), 1);
    hooked->camera->HoldFrames(true);   // no frame comes: only the abort ends the read
    hooked->beforeRead = [&] { link.Abort(true); };
    std::vector<uint8_t> frame(link.FrameSize());
    const uint64_t start = oz::mdev::NowUs();
    EXPECT_EQ(link.ReadFrame(frame.data(), frame.size(), 60000), -1);
    EXPECT_LT(oz::mdev::NowUs() - start, 30000000u) << "the read waited for its time-out";
    link.Abort(false);
    hooked->camera->HoldFrames(false);
    oz::mdev::RemoveProvider(hooked);
}

// A long exposure's frame read is followed by waits for the sensor's next
// frames. A cancel (a restart of the camera) that ends those waits does not
// take back the frame read whole: the camera sent it, and a caller that owes
// a dropped frame must count it.
TEST_F(ModuleSdk, ACancelAfterALongFrameKeepsTheFrame)
{
    auto hooked = std::make_shared<CHookedCamera>();
    hooked->self = hooked;
    oz::mdev::InstallProvider(hooked);
    {
        CModuleCameraDevice dev(true);
        ASSERT_EQ(dev.Open(nullptr, 0), 1);
        dev.SetExposureRows(3 * CModuleCameraDevice::kRowsPerFrame);
        std::vector<uint8_t> frame(2 * size_t(1360) * 1048 + 512);
        ASSERT_EQ(dev.ReadFrame(frame.data(), frame.size()), 1);   // the exposure is applied after it
        const uint64_t sent = hooked->camera->FramesSent();
        hooked->onRequest = [&] {
            if (hooked->camera->FramesSent() > sent && !dev.Link().Aborted())
                dev.Link().Abort(true);
        };
        EXPECT_EQ(dev.ReadFrame(frame.data(), frame.size()), 1);
        EXPECT_EQ(hooked->camera->FramesSent(), sent + 1);
        hooked->onRequest = nullptr;
        dev.Link().Abort(false);
    }
    oz::mdev::RemoveProvider(hooked);
}

// The sensor restarts its frame as the camera is re-initialised: a read
// left in flight across it gathers rows from before and after (the camera
// sends the frame under way at once when its settings change), so a restart
// of a running stream, to a short or a long exposure, re-initialises the
// camera with no frame read under way, and the grab thread reads on after it.
TEST_F(ModuleSdk, ARestartReinitialisesTheCameraWithNoReadInFlight)
{
    auto hooked = std::make_shared<CHookedCamera>();
    hooked->self = hooked;
    oz::mdev::InstallProvider(hooked);
    // Register writes of the restarting thread while it restarts, and those
    // among them made while a read was in flight. The hook is set before any
    // thread other than this one uses the camera.
    const std::thread::id restarting = std::this_thread::get_id();
    std::atomic<bool> watching{false};
    std::atomic<int> writes{0}, writesWithARead{0};
    hooked->onRequest = [&] {
        if (!watching || std::this_thread::get_id() != restarting)
            return;
        ++writes;
        if (hooked->ReadPending())
            ++writesWithARead;
    };
    struct SUnhook
    {
        std::shared_ptr<CHookedCamera> hooked;
        ~SUnhook()
        {
            hooked->onRequest = nullptr;
            oz::mdev::RemoveProvider(hooked);
        }
    } unhook{hooked};
    {
        CModuleCamera camera(true);
        ASSERT_EQ(camera.Open(nullptr, 0, nullptr, nullptr, 0), 1);
        CModuleCameraDevice& dev = *camera.Device();
        dev.SetExposureRows(500);
        ASSERT_EQ(camera.Restart(1), 1);
        ASSERT_EQ(camera.Play(), 1);
        auto waitForFrames = [&](uint64_t count) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (hooked->camera->FramesSent() < count && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return hooked->camera->FramesSent() >= count;
        };
        for (const uint32_t rows : {600u, 3u * CModuleCameraDevice::kRowsPerFrame, 500u}) {
            SCOPED_TRACE(rows);
            ASSERT_TRUE(waitForFrames(hooked->camera->FramesSent() + 2)) << "the stream runs";
            writes = 0;
            writesWithARead = 0;
            dev.SetExposureRows(rows);
            watching = true;
            ASSERT_EQ(camera.Restart(1), 1);
            watching = false;
            EXPECT_GT(writes.load(), 100) << "the camera was re-initialised";
            EXPECT_EQ(writesWithARead.load(), 0) << "a frame read was in flight while the camera was re-initialised";
        }
        EXPECT_TRUE(waitForFrames(hooked->camera->FramesSent() + 2)) << "the stream runs on after the restarts";
        EXPECT_EQ(camera.Stop(), 1);
    }
}

TEST_F(ModuleSdk, InformationBlockIsWrittenReadAndBounded)
{
    SimModuleInstallation sim;
    CUsbBulkDevice link(true);
    ASSERT_EQ(link.Open(true), 1);
    uint8_t block[33] = "CORVANE_KD_1";
    EXPECT_EQ(link.WriteInformationBlock(block, 33), 0);
    EXPECT_EQ(link.WriteInformationBlock(block, 0), 0);
    ASSERT_EQ(link.WriteInformationBlock(block, 32), 1);
    EXPECT_EQ(sim.Camera().EepromWord(0x2400), ('C' << 8) | 'O');
    uint8_t back[33];
    std::memset(back, 0xEE, sizeof back);
    ASSERT_EQ(link.ReadInformationBlock(back, 32), 1);
    EXPECT_EQ(std::memcmp(back, block, 32), 0);
    EXPECT_EQ(back[32], 0xEE);
    // An odd length stays within its bytes.
    std::memset(back, 0xEE, sizeof back);
    ASSERT_EQ(link.ReadInformationBlock(back, 3), 1);
    EXPECT_EQ(back[2], 'R');
    EXPECT_EQ(back[3], 0xEE);
}

TEST_F(ModuleSdk, ExposureRowsGoToRegisters98And99)
{
    SimModuleInstallation sim;
    CModuleCameraDevice dev(true);
    ASSERT_EQ(dev.Open(nullptr, 0), 1);
    struct Case { uint32_t rows, r99, r98; };
    for (const Case& c : {Case{1068, 0x42D000, 4097}, Case{1067, 0x42D000 - 1067 * 4096, 4096},
                          Case{2500, 0x42D000 - 364 * 4096, 4098}}) {
        dev.SetExposureRows(c.rows);
        dev.ApplyExposure();
        EXPECT_EQ(sim.Camera().Register(99), c.r99) << c.rows;
        EXPECT_EQ(sim.Camera().Register(98), c.r98) << c.rows;
        EXPECT_EQ(sim.Camera().ExposureRows(), c.rows);
    }
    // Units of 40 ms at the row time of the frame speed.
    dev.ApplyFrameSpeed(2);
    EXPECT_EQ(dev.RowTime(), 298);
    EXPECT_EQ(sim.Camera().RowTimeUs(), 298u);
    dev.SetExposureUnits(3);
    EXPECT_EQ(dev.ExposureRows(), 3u * 40000 / 298);
    EXPECT_EQ(dev.GetExposureUnits(), 3u);
    dev.SetExposureUnits(0xFFFFFFFFu);
    EXPECT_EQ(dev.ExposureRows(), CModuleCameraDevice::kMaxExposureRows);
    // 16-bit data only away from frame-speed item 0.
    dev.ApplyFrameSpeed(0);
    dev.ApplyDataWidth(1);
    EXPECT_FALSE(dev.Sixteen());
    dev.ApplyFrameSpeed(1);
    dev.ApplyDataWidth(1);
    EXPECT_TRUE(dev.Sixteen());
    EXPECT_TRUE(sim.Camera().SixteenBit());
    EXPECT_EQ(dev.Link().FrameSize(), 2850560u);
    EXPECT_EQ(dev.Link().BlockSize(), 348160u);
}

TEST_F(ModuleSdk, OpenFailsWhenARegisterWriteIsRefused)
{
    SimModuleInstallation sim;
    sim.Camera().RefuseRegisterWrites(true);
    CModuleCameraDevice dev(true);
    EXPECT_EQ(dev.Open(nullptr, 0), 0);
}

TEST_F(ModuleSdk, WindowCutSampleConversionAndBinning)
{
    SimModuleInstallation sim;
    CModuleCameraDevice dev(true);
    ASSERT_EQ(dev.Open(nullptr, 0), 1);
    dev.ApplyFrameSpeed(1);
    dev.ApplyDataWidth(1);
    ASSERT_TRUE(dev.Sixteen());
    // A raw 16-bit frame: sample (b0, b1) becomes b0 * 256 + (b1 << 4 & 0xFF).
    std::vector<uint8_t> raw(2 * 1360 * 1048 + 512, 0);
    raw[2 * (size_t(13) * 1360 + 5)] = 0xAB;
    raw[2 * (size_t(13) * 1360 + 5) + 1] = 0xFC;
    raw[2 * (size_t(1036) * 1360 + 1359)] = 0x12;
    raw[2 * (size_t(1036) * 1360 + 1359) + 1] = 0x03;
    dev.CutWindow(raw.data());
    EXPECT_EQ(raw[10], 0xC0);
    EXPECT_EQ(raw[11], 0xAB);
    const size_t last = 2 * (size_t(1023) * 1360 + 1359);
    EXPECT_EQ(raw[last], 0x30);
    EXPECT_EQ(raw[last + 1], 0x12);

    // 2x2 of four 100s in 8 bits saturates at 255; 16 bits at 65520.
    uint8_t grey[16];
    std::fill(std::begin(grey), std::end(grey), 100);
    CModuleCameraDevice::Bin8(grey, 4, 4, 1);
    EXPECT_EQ(grey[0], 255);
    uint8_t wide[32];
    for (int i = 0; i < 16; ++i) {
        wide[2 * i] = 0xF0;
        wide[2 * i + 1] = 0x40;   // 0x40F0 = 16624
    }
    CModuleCameraDevice::Bin16(wide, 4, 4, 2);
    EXPECT_EQ(wide[0] | (wide[1] << 8), 65520);
    for (int i = 0; i < 16; ++i) {
        wide[2 * i] = 10;
        wide[2 * i + 1] = 0;
    }
    CModuleCameraDevice::Bin16(wide, 4, 4, 1);
    EXPECT_EQ(wide[0] | (wide[1] << 8), 40);
}

TEST_F(ModuleSdk, DisplayTableAndAutoExposureStep)
{
    CModuleCameraDevice dev(true);   // no camera: register writes are refused quietly
    dev.m_gamma = 100;
    dev.m_contrast = 0;
    dev.BuildDisplayTable();
    for (int i = 0; i < 256; i += 17)
        EXPECT_EQ(dev.DisplayTable()[i], i);
    dev.m_contrast = 128;
    dev.BuildDisplayTable();
    EXPECT_EQ(dev.DisplayTable()[64], 0);
    EXPECT_EQ(dev.DisplayTable()[200], 255);

    auto grey = [](uint8_t v) { return std::vector<uint8_t>(3 * 16 * 16, v); };
    EXPECT_EQ(CModuleCameraDevice::Brightness(grey(127).data(), 16, 16), 108u);
    EXPECT_EQ(CModuleCameraDevice::Brightness(grey(131).data(), 16, 16), 112u);
    dev.m_aeTarget = 100;
    dev.m_smoothed = 100;
    dev.SetGain(300);
    const uint32_t rows = dev.ExposureRows();
    dev.AutoExposureStep(grey(127).data(), 16, 16);   // m = 104: nothing changes
    EXPECT_EQ(dev.m_measured, 104u);
    EXPECT_EQ(dev.Gain(), 300);
    EXPECT_EQ(dev.m_smoothed, 100u);
    dev.AutoExposureStep(grey(131).data(), 16, 16);   // m = 106: step 1
    EXPECT_EQ(dev.m_measured, 106u);
    EXPECT_EQ(dev.Gain(), 299);
    EXPECT_EQ(dev.m_smoothed, 97u);
    EXPECT_EQ(dev.ExposureRows(), rows);
    // Far too dark at a high gain: the exposure grows.
    dev.m_smoothed = 100;
    dev.AutoExposureStep(grey(10).data(), 16, 16);
    EXPECT_GT(dev.ExposureRows(), rows);
}

TEST_F(ModuleSdk, SettingsSetsAreClampedAndKeptInTheStore)
{
    {
        CSettingsStore store("Zembra", "PR730QK");
        store.WriteProfileInt("setupa", "ParTeam Team", 2);
        store.WriteProfileInt("setupc", "Frame Speed", 4);
        store.WriteProfileInt("setupc", "ExposureTime", 5000000);
        store.WriteProfileInt("setupc", "Analog Gain", -1);   // above the range, compared unsigned
        store.WriteProfileString("setupc", "Gamma", "bright");   // not a number: kept
        store.WriteProfileInt("setupb", "ExposureTime", 70000);
    }
    {
        CModuleCameraDevice dev(true);
        EXPECT_EQ(dev.CurrentSet(), 2);
        EXPECT_EQ(dev.FrameSpeed(), 3);
        EXPECT_EQ(dev.ExposureRows(), CModuleCameraDevice::kMaxExposureRows);
        EXPECT_EQ(dev.Gain(), 1023);
        EXPECT_EQ(dev.m_gamma, 100);
        ASSERT_EQ(dev.LoadSettingsSet(1), 1);
        EXPECT_EQ(dev.ExposureRows(), 70000u);
        dev.m_contrast = 55;
        dev.m_colourCorrect = 0;
        EXPECT_EQ(dev.SaveSettingsSet(3), 1);
    }   // the destructor saves the current set again
    CSettingsStore store("Zembra", "PR730QK");
    EXPECT_EQ(store.GetProfileInt("setupa", "ParTeam Team", -1), 3);
    EXPECT_EQ(store.GetProfileInt("setupd", "Contrast", -1), 55);
    EXPECT_EQ(store.GetProfileInt("setupd", "ExposureTime", -1), 70000);
    EXPECT_EQ(store.GetProfileInt("setupd", "Color Correct Enable ", -1), 0);
    // The first generation keeps its own key and values.
    CModuleCameraDevice first(false);
    EXPECT_EQ(first.ExposureRows(), 300u);
    EXPECT_EQ(first.Gain(), 32);
    EXPECT_EQ(first.SaveSettingsSet(0), 1);
    CSettingsStore firstStore("Zembra", "730QK");
    EXPECT_EQ(firstStore.GetProfileInt("setupa", "Long Exposure Time", -1), 0);
}

TEST_F(ModuleSdk, PresenceProbeWalksHubsAndTheFamilyTable)
{
    EXPECT_EQ(CUsbPresenceProbe(0x30A3, 0x0547).Run(), 0);
    {
        SimModuleInstallation sim(SimModuleOptions{ModuleGeneration::Second, 0x0547, 0, true});
        EXPECT_EQ(CUsbPresenceProbe(0x30A3, 0x0547).Run(), 1);
        EXPECT_EQ(CUsbPresenceProbe(0x30A4, 0x0547).Run(), 0);
        CUsbFamilyProbe family;
        EXPECT_EQ(family.Run(), 1);
        EXPECT_EQ(family.Smoothing(), 0);
    }
    {
        SimModuleInstallation unknown(SimModuleOptions{ModuleGeneration::First, 0x0547, 0x1234});
        EXPECT_EQ(CUsbFamilyProbe().Run(), 0);
        SimModuleInstallation smoothed(SimModuleOptions{ModuleGeneration::First, 0x0547, 0xA006, true});
        CUsbFamilyProbe family;
        EXPECT_EQ(family.Run(), 2);
        EXPECT_EQ(family.Smoothing(), 1);
    }
}

TEST_F(ModuleSdk, WritersProduceTheFileForms)
{
    // 2 x 2 pixels, top row first: the BMP is written bottom-up after reversing.
    uint8_t image[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string dir = m_root.path().toStdString();
    ASSERT_TRUE(WriteModuleBmpFile(dir + "/a.bmp", image, 2, 2, true));
    QFile bmp(QString::fromStdString(dir + "/a.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    const QByteArray b = bmp.readAll();
    ASSERT_EQ(b.size(), 54 + 12);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(uint8_t(b[2]), 66);
    EXPECT_EQ(uint8_t(b[10]), 54);
    EXPECT_EQ(uint8_t(b[14]), 40);
    EXPECT_EQ(uint8_t(b[28]), 24);
    EXPECT_EQ(uint8_t(b[54]), 7);   // the bottom row first
    ASSERT_TRUE(WriteModuleJpegFile(dir + "/a.jpg", image, 2, 2, false));
    QFile jpg(QString::fromStdString(dir + "/a.jpg"));
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(jpg.readAll().startsWith("\xFF\xD8"));
    EXPECT_FALSE(WriteModuleJpegFile(dir + "/missing/a.jpg", image, 2, 2, false));
    EXPECT_FALSE(WriteModuleRawFile(dir + "/missing/a.raw", image, 12));
    ASSERT_TRUE(WriteModuleRawFile(dir + "/a.raw", image, 12));
    EXPECT_EQ(QFile(QString::fromStdString(dir + "/a.raw")).size(), 12);
}
