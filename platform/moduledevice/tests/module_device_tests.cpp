#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/moduledevice/ModuleDevice.h"

using namespace oz::mdev;

namespace {

// A device that completes reads only when told to.
class FakeDevice : public Device {
 public:
  std::deque<std::shared_ptr<ReadRequest>> reads;
  std::vector<uint8_t> lastInput;
  IoStatus IoControl(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out,
                     size_t outLength, size_t& returned) override {
    lastInput.assign(in, in + inLength);
    if (code != kIoctlVendorRequest) return IoStatus::Failed;
    for (size_t i = 0; i < outLength; ++i) out[i] = static_cast<uint8_t>(0xA0 + i);
    returned = outLength + 5;  // a device that claims too much is capped
    return IoStatus::Ok;
  }
  IoStatus SubmitRead(std::shared_ptr<ReadRequest> r) override {
    reads.push_back(std::move(r));
    return IoStatus::Ok;
  }
  void CancelReads() override {
    for (auto& r : reads) r->Fail(IoStatus::Cancelled);
    reads.clear();
  }
};

class FakeProvider : public Provider {
 public:
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  std::vector<UsbPort> ports;
  std::shared_ptr<Device> Find(const std::string& name) override {
    return LowerName(name) == LowerName(kSecondGenerationLink) ? device : nullptr;
  }
  std::vector<UsbPort> UsbDevices() override { return ports; }
};

struct ProviderScope {
  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
  ProviderScope() { InstallProvider(provider); }
  ~ProviderScope() { RemoveProvider(provider); }
};

void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p) << text << "\n";
}

}  // namespace

TEST(ModuleDevice, VendorRequestBlockIsLittleEndianAndRoundTrips) {
  VendorRequest r{1, 2, 0, 0, 17, 0x1234, 0x2402};
  const auto b = r.ToBytes();
  const std::array<uint8_t, 10> expected{1, 2, 0, 0, 17, 0, 0x34, 0x12, 0x02, 0x24};
  EXPECT_EQ(b, expected);
  const auto back = VendorRequest::FromBytes(b.data());
  EXPECT_EQ(back.request, 17);
  EXPECT_EQ(back.value, 0x1234);
  EXPECT_EQ(back.index, 0x2402);
}

TEST(ModuleDevice, MissingLinkGivesClosedHandleThatRefusesEverything) {
  Handle h = Handle::Open("\\\\.\\nothing-0");
  EXPECT_FALSE(h.IsOpen());
  uint8_t reply[2];
  EXPECT_EQ(h.Vendor(VendorRequest{}, reply, 2), IoStatus::InvalidHandle);
  Overlapped ov;
  uint8_t buffer[8];
  EXPECT_EQ(h.ReadFile(buffer, 8, ov), IoStatus::InvalidHandle);
  EXPECT_FALSE(ov.InFlight());
}

TEST(ModuleDevice, ControlCodesCarryTheRequestBlockAndCapTheReply) {
  ProviderScope scope;
  Handle h = Handle::Open("\\\\.\\pr735-0");  // names compare without case
  ASSERT_TRUE(h.IsOpen());
  uint8_t reply[3] = {};
  size_t got = 0;
  EXPECT_EQ(h.Vendor(VendorRequest{1, 2, 0, 0, 23, 0, 0}, reply, 2, &got), IoStatus::Ok);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(reply[0], 0xA0);
  EXPECT_EQ(reply[2], 0);  // nothing beyond the given length
  ASSERT_EQ(scope.provider->device->lastInput.size(), 10u);
  EXPECT_EQ(scope.provider->device->lastInput[4], 23);
}

TEST(ModuleDevice, OverlappedReadsCompleteTimeOutAndCancel) {
  ProviderScope scope;
  Handle h = Handle::Open(kSecondGenerationLink);
  auto& dev = *scope.provider->device;
  uint8_t a[4] = {}, b[4] = {};
  Overlapped first, second;
  ASSERT_EQ(h.ReadFile(a, 4, first), IoStatus::Ok);
  EXPECT_EQ(h.ReadFile(a, 4, first), IoStatus::Failed);  // one read per record
  ASSERT_EQ(h.ReadFile(b, 4, second), IoStatus::Ok);
  size_t got = 99;
  EXPECT_EQ(first.Wait(1, got), IoStatus::TimedOut);
  EXPECT_TRUE(first.InFlight());
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(dev.reads[0]->Complete(data, 6));
  EXPECT_EQ(first.Wait(1000, got), IoStatus::Ok);
  EXPECT_EQ(got, 4u);  // never more than the read's length
  EXPECT_EQ(a[3], 4);
  EXPECT_FALSE(first.InFlight());
  // A cancelled read is never written afterwards.
  second.Cancel();
  EXPECT_FALSE(dev.reads[1]->Complete(data, 6));
  EXPECT_EQ(b[0], 0);
  // CancelIo ends reads in flight with Cancelled.
  Overlapped third;
  ASSERT_EQ(h.ReadFile(b, 4, third), IoStatus::Ok);
  h.CancelIo();
  EXPECT_EQ(third.Wait(1000, got), IoStatus::Cancelled);
}

TEST(ModuleDevice, TimeScaleMakesWaitsShort) {
  SetTimeScale(1000.0);
  const auto start = std::chrono::steady_clock::now();
  const uint64_t t0 = NowUs();
  SleepMs(2000);  // two seconds of boundary time
  const uint64_t t1 = NowUs();
  const auto real = std::chrono::steady_clock::now() - start;
  SetTimeScale(1.0);
  EXPECT_GE(t1 - t0, 2000000u);
  EXPECT_LT(real, std::chrono::milliseconds(500));
}

// Paced time: the clock never runs more than the lead ahead of the pacing
// thread's last beat while that thread is busy, nor moves while a hold
// stands; while the pacing thread sleeps (here: joins another thread) or
// waits on the clock, time runs, and a read's time-out comes only once its
// boundary time has passed.
TEST(ModuleDevice, PacedTimeWaitsForThePacingThread) {
  SetTimeScale(1000.0);
  SetTimePacing(50000);  // 50 ms of boundary time
  const uint64_t t0 = NowUs();
  uint64_t seen = 0;
  const auto busy = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < until) seen = NowUs();
  };
  busy();
  const uint64_t first = seen;
  busy();
  EXPECT_EQ(seen, first) << "time stands: 20 ms of real time are 20 s unpaced";
  EXPECT_LE(seen - t0, 50000u) << "at most the lead after the beat";
  std::thread other(busy);
  other.join();
  EXPECT_GT(seen - t0, 1000000u) << "the pacing thread sleeps in the join";
  TimeHeartbeat();
  const uint64_t t1 = NowUs();
  SleepMs(2000);  // the pacing thread waits: time runs to the wait's end
  EXPECT_GE(NowUs() - t1, 2000000u);
  // And not far further: a thread woken from its wait but not yet run (a
  // loaded machine) still counts as waiting for a moment, so the bound leaves
  // 8 ms of real time at this scale; a wait that ran on unpaced would be far past it.
  EXPECT_LT(NowUs() - t1, 10000000u) << "and not far further";
  TimeHeartbeat();
  {
    const TimeHold hold;
    const uint64_t held = NowUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(NowUs(), held) << "a hold stops the clock";
  }
  ProviderScope scope;
  Handle h = Handle::Open(kSecondGenerationLink);
  uint8_t b[4] = {};
  Overlapped read;
  ASSERT_EQ(h.ReadFile(b, 4, read), IoStatus::Ok);
  const uint64_t before = NowUs();
  size_t got = 0;
  EXPECT_EQ(read.Wait(3000, got), IoStatus::TimedOut);
  EXPECT_GE(NowUs() - before, 3000000u);
  SetTimePacing(0);
  SetTimeScale(1.0);
  const TimeHold unpaced;  // holds nothing without pacing
  const uint64_t a = NowUs();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(NowUs(), a);
}

TEST(ModuleDevice, SysfsTreeGivesControllersHubsAndPorts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  namespace fs = std::filesystem;
  const fs::path root = dir.path().toStdString();
  auto device = [&](const std::string& name, const std::string& vid, const std::string& pid,
                    const std::string& cls, int maxchild) {
    fs::create_directories(root / name);
    WriteFile(root / name / "idVendor", vid);
    WriteFile(root / name / "idProduct", pid);
    WriteFile(root / name / "bDeviceClass", cls);
    if (maxchild >= 0) WriteFile(root / name / "maxchild", std::to_string(maxchild));
  };
  device("usb1", "1d6b", "0002", "09", 2);
  device("usb2", "1d6b", "0003", "09", 4);
  device("1-1", "05e3", "0608", "09", 4);
  device("1-1.3", "0547", "30a3", "ff", -1);
  device("2-4", "0547", "a004", "00", 0);
  fs::create_directories(root / "1-1:1.0");     // an interface: ignored
  fs::create_directories(root / "9-1");         // a device on an unknown bus: ignored
  device("1-2.1", "1111", "2222", "00", -1);    // under a hub that is not listed: ignored
  const auto controllers = ReadSysfsUsbTree(root.string());
  ASSERT_EQ(controllers.size(), 2u);
  const UsbHub& hub1 = controllers[0].rootHub;
  ASSERT_EQ(hub1.ports.size(), 2u);
  ASSERT_TRUE(hub1.ports[0].connected);
  ASSERT_TRUE(hub1.ports[0].hub);
  EXPECT_FALSE(hub1.ports[1].connected);
  const UsbHub& external = *hub1.ports[0].hub;
  ASSERT_EQ(external.ports.size(), 4u);
  EXPECT_TRUE(external.ports[2].connected);
  EXPECT_EQ(external.ports[2].vendorId, 0x0547);
  EXPECT_EQ(external.ports[2].productId, 0x30A3);
  const UsbHub& hub2 = controllers[1].rootHub;
  ASSERT_EQ(hub2.ports.size(), 4u);
  EXPECT_EQ(hub2.ports[3].productId, 0xA004);
  EXPECT_FALSE(hub2.ports[3].hub);
  EXPECT_TRUE(ReadSysfsUsbTree((root / "missing").string()).empty());
}

TEST(ModuleDevice, EnumerationAddsOneSimulatedControllerAfterTheSystemOnes) {
  const std::string saved = SystemUsbRoot();
  SetSystemUsbRoot("");
  EXPECT_TRUE(EnumerateUsbControllers().empty());
  {
    ProviderScope scope;
    UsbPort port;
    port.connected = true;
    port.vendorId = 0x0547;
    port.productId = 0x30A3;
    scope.provider->ports = {port};
    const auto controllers = EnumerateUsbControllers();
    ASSERT_EQ(controllers.size(), 1u);
    ASSERT_EQ(controllers[0].rootHub.ports.size(), 1u);
    EXPECT_EQ(controllers[0].rootHub.ports[0].productId, 0x30A3);
  }
  SetSystemUsbRoot(saved);
}
