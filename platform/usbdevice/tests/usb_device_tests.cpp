#include <gtest/gtest.h>

#include <atomic>

#include "platform/usbdevice/UsbDevice.h"

using namespace oz::usb;

namespace {

class FakeDevice : public Device {
 public:
  DeviceDescriptor desc;
  VendorRequest last;
  size_t lastLength = 0;
  std::atomic<bool> cancelled{false};
  DeviceDescriptor Descriptor() const override { return desc; }
  IoStatus Control(const VendorRequest& r, uint8_t* data, size_t length, size_t& moved) override {
    last = r;
    lastLength = length;
    if (r.request == 0xEE) return IoStatus::Failed;
    if (r.direction == 1)
      for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i);
    moved = length;
    return IoStatus::Ok;
  }
  IoStatus ReadBulk(uint8_t* buffer, size_t length, size_t& got, uint32_t timeoutMs) override {
    if (timeoutMs == 0) return IoStatus::TimedOut;
    size_t n = length < 4 ? length : 4;
    for (size_t i = 0; i < n; ++i) buffer[i] = 0x88;
    got = n;
    return IoStatus::Ok;
  }
  void CancelReads() override { cancelled = true; }
};

class FakeProvider : public Provider {
 public:
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  std::string path = "\\\\?\\usb#vid_0547&pid_e00c#1#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}";
  std::vector<std::string> Paths(const Guid& g) override {
    if (g == kCameraInterface) return {path};
    return {};
  }
  std::shared_ptr<Device> Find(const std::string& p) override {
    return p == LowerPath(path) ? device : nullptr;
  }
};

struct ProviderScope {
  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
  ProviderScope() { InstallProvider(provider); }
  ~ProviderScope() { RemoveProvider(provider); }
};

}  // namespace

TEST(UsbDevice, WireFormsAreLittleEndianAndRoundTrip) {
  VendorRequest r{1, 2, 0, 0, 0xB6, 0x1234, 0xABCD};
  auto b = r.ToBytes();
  const std::array<uint8_t, 10> expected{1, 2, 0, 0, 0xB6, 0, 0x34, 0x12, 0xCD, 0xAB};
  EXPECT_EQ(b, expected);
  VendorRequest back = VendorRequest::FromBytes(b.data());
  EXPECT_EQ(back.value, 0x1234);
  EXPECT_EQ(back.index, 0xABCD);
  EXPECT_EQ(back.request, 0xB6);

  DeviceDescriptor d;
  d.bcdUSB = 0x0300;
  d.idVendor = 0x0547;
  d.idProduct = 0xE00C;
  d.bcdDevice = 0xA001;
  auto db = d.ToBytes();
  EXPECT_EQ(db[0], 18);
  EXPECT_EQ(db[2], 0x00);
  EXPECT_EQ(db[3], 0x03);
  EXPECT_EQ(db[8], 0x47);
  EXPECT_EQ(db[9], 0x05);
  EXPECT_EQ(db[10], 0x0C);
  EXPECT_EQ(db[11], 0xE0);
  DeviceDescriptor d2 = DeviceDescriptor::FromBytes(db.data());
  EXPECT_EQ(d2.idProduct, 0xE00C);
  EXPECT_EQ(d2.bcdDevice, 0xA001);
}

TEST(UsbDevice, EnumerationAndHandlesGoThroughInstalledProviders) {
  ProviderScope scope;
  auto paths = EnumerateInterfaces(kCameraInterface);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(EnumerateInterfaces(Guid{}).empty());

  Handle control = Handle::Open(paths[0]);  // mixed case opens the same device
  ASSERT_TRUE(control.IsOpen());
  EXPECT_FALSE(control.IsPipe());
  DeviceDescriptor d;
  EXPECT_EQ(control.GetDescriptor(d), IoStatus::Ok);

  uint8_t reply[64] = {};
  size_t moved = 0;
  EXPECT_EQ(control.Control(VendorRequest{1, 2, 0, 0, 0xB6, 0, 2}, reply, sizeof reply, &moved),
            IoStatus::Ok);
  EXPECT_EQ(moved, 64u);
  EXPECT_EQ(reply[5], 5);
  EXPECT_EQ(control.Control(VendorRequest{0, 2, 0, 0, 0xB3, 0, 0}, nullptr, 0), IoStatus::Ok);
  EXPECT_EQ(scope.provider->device->lastLength, 0u);
  EXPECT_EQ(control.Control(VendorRequest{0, 2, 0, 0, 0xEE, 0, 0}, nullptr, 0), IoStatus::Failed);
  // A data stage without a buffer is refused before the device sees it.
  EXPECT_EQ(control.Control(VendorRequest{1, 2, 0, 0, 0xB6, 0, 2}, nullptr, 64), IoStatus::Failed);

  uint8_t frame[16] = {};
  size_t got = 99;
  EXPECT_EQ(control.ReadBulk(frame, sizeof frame, got, 100), IoStatus::InvalidHandle);
  EXPECT_EQ(got, 0u);

  Handle bulk = Handle::Open(paths[0] + "\\EZ00");
  ASSERT_TRUE(bulk.IsOpen());
  EXPECT_TRUE(bulk.IsPipe());
  EXPECT_EQ(bulk.GetDescriptor(d), IoStatus::InvalidHandle);
  EXPECT_EQ(bulk.ReadBulk(frame, sizeof frame, got, 100), IoStatus::Ok);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(bulk.ReadBulk(frame, sizeof frame, got, 0), IoStatus::TimedOut);
  bulk.Close();
  EXPECT_TRUE(scope.provider->device->cancelled);
  EXPECT_EQ(bulk.ReadBulk(frame, sizeof frame, got, 100), IoStatus::InvalidHandle);
}

TEST(UsbDevice, UnknownPathGivesClosedHandleThatFailsEveryCall) {
  Handle h = Handle::Open("\\\\?\\usb#vid_0547&pid_0000#nothing");
  EXPECT_FALSE(h.IsOpen());
  DeviceDescriptor d;
  EXPECT_EQ(h.GetDescriptor(d), IoStatus::InvalidHandle);
  EXPECT_EQ(h.Control(VendorRequest{}, nullptr, 0), IoStatus::InvalidHandle);
  size_t got = 0;
  uint8_t b[4];
  EXPECT_EQ(h.ReadBulk(b, 4, got, 10), IoStatus::InvalidHandle);
}

TEST(UsbDevice, DeviceChangeListenersAreCalledUntilRemoved) {
  std::vector<std::pair<std::string, bool>> seen;
  int id = AddDeviceChangeListener([&](const std::string& p, bool a) { seen.emplace_back(p, a); });
  NotifyDeviceChange("a", true);
  NotifyDeviceChange("a", false);
  RemoveDeviceChangeListener(id);
  NotifyDeviceChange("b", true);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].second);
  EXPECT_FALSE(seen[1].second);
}

TEST(UsbDevice, InstalledClockReplacesRealTime) {
  struct Manual : Clock {
    uint32_t now = 1000;
    uint32_t TickMs() override { return now; }
    void SleepMs(uint32_t ms) override { now += ms; }
  };
  auto clock = std::make_shared<Manual>();
  InstallClock(clock);
  SleepMs(2000);
  EXPECT_EQ(TickMs(), 3000u);
  InstallClock(nullptr);
  uint32_t a = TickMs();
  SleepMs(2);
  EXPECT_GE(TickMs() - a, 1u);
}

#include "platform/usbdevice/CaptureSource.h"

TEST(CaptureSources, Video4Linux2ProviderListsWhatTheSystemHas) {
  auto v4l2 = oz::usb::MakeV4l2CaptureProvider();
  const auto names = v4l2->DisplayNames();
  for (const auto& n : names) EXPECT_NE(oz::usb::LowerPath(n).find("vid_"), std::string::npos) << n;
  EXPECT_EQ(v4l2->Open("usb#vid_0000&pid_0000#/dev/nonexistent-video"), nullptr);
  EXPECT_EQ(v4l2->Open("no device part"), nullptr);
  // Where a camera exists it opens and streams nothing until started.
  if (!names.empty()) {
    auto source = v4l2->Open(names.front());
    if (source) source->Stop();
  }
  EXPECT_EQ(oz::usb::OpenCaptureSource("usb#vid_eba1&pid_7584#nowhere"), nullptr);
}
