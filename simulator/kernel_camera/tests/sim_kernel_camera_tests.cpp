/*
 * Drives the simulated camera as a host would, with vendor requests and bulk reads, and checks its
 * replies, frame bytes, pacing and faults. A typical test builds a camera from a built-in profile,
 * sends settings, starts the stream with 0xBA or 0xB4 and then reads one whole frame into an
 * oversized buffer. Each test first installs a manual clock, so exposures of seconds and cooling
 * times of minutes pass without real waiting. The last test goes through the provider registry and
 * device handles instead of calling the camera directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "simulator/kernel_camera/SimKernelCamera.h"

using namespace oz::sim;
using oz::usb::IoStatus;
using oz::usb::VendorRequest;

namespace {

// The installed clock is global to the process, so the destructor takes it out again, also when an
// ASSERT leaves the test early. Declared first in a test, it outlives the cameras declared after
// it.
struct ClockScope {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ClockScope() { oz::usb::InstallClock(clock); }
  ~ClockScope() { oz::usb::InstallClock(nullptr); }
};

// Sends a request without a data stage. The leading 0 marks the direction to the camera; requests
// that fetch a reply use 1. The byte count is dropped, as nothing is moved.
IoStatus Send(SimKernelCamera& cam, uint8_t code, uint16_t value, uint16_t index) {
  size_t moved = 0;
  return cam.Control(VendorRequest{0, 2, 0, 0, code, value, index}, nullptr, 0, moved);
}

// Returns just the bytes the camera reported, so the vector's size is the frame size under test.
// The 0xEE fill makes bytes that were reported but not written stand out. The default time-out of
// ten minutes is time on the manual clock.
std::vector<uint8_t> Read(SimKernelCamera& cam, size_t length, IoStatus* status = nullptr,
                          uint32_t timeout = 600000) {
  std::vector<uint8_t> buf(length, 0xEE);
  size_t got = 0;
  IoStatus s = cam.ReadBulk(buf.data(), buf.size(), got, timeout);
  if (status) *status = s;
  buf.resize(got);
  return buf;
}

// Averages every third pixel of the middle half in both directions, which keeps the dark border
// out. For 1360 x 1024 that is x 340 to 1019 and y 256 to 767, 38817 samples. It expects 8-bit
// pixels with no header before them.
double MeanInterior8(const uint8_t* px, int w, int h) {
  double sum = 0;
  int n = 0;
  for (int y = h / 4; y < 3 * h / 4; y += 3)
    for (int x = w / 4; x < 3 * w / 4; x += 3, ++n) sum += px[y * w + x];
  return sum / n;
}

}  // namespace

TEST(SimKernelCamera, AnswersIdentityVersionAndInformationMemory) {
  ClockScope clock;
  auto p = ProfileFor(0x0547, 0xE00C, 0xA001);
  // The built-in profile leaves the version at 0, so a value is set here that a zeroed reply could
  // not match.
  p.firmwareVersion = 0xA102;
  SimKernelCamera cam(p);
  auto d = cam.Descriptor();
  EXPECT_EQ(d.idVendor, 0x0547);
  EXPECT_EQ(d.idProduct, 0xE00C);
  EXPECT_EQ(d.bcdDevice, 0xA001);

  uint8_t reply[64] = {};
  size_t moved = 0;
  ASSERT_EQ(cam.Control(VendorRequest{1, 2, 0, 0, 0xB6, 0, 2}, reply, 64, moved), IoStatus::Ok);
  EXPECT_EQ(moved, 64u);
  uint32_t version;
  std::memcpy(&version, reply, 4);
  EXPECT_EQ(version, 0xA102u);

  uint8_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i + 1);
  // Value and index are the first and last address: 65 to 128 is 64 bytes with both ends counted.
  ASSERT_EQ(cam.Control(VendorRequest{0, 2, 0, 0, 0xB0, 65, 128}, block, 64, moved), IoStatus::Ok);
  uint8_t back[64] = {};
  // The index is 97 but the buffer length is 32, and 32 bytes are expected, so the length limits
  // the transfer.
  ASSERT_EQ(cam.Control(VendorRequest{1, 2, 0, 0, 0xB1, 65, 97}, back, 32, moved), IoStatus::Ok);
  EXPECT_EQ(moved, 32u);
  EXPECT_EQ(0, std::memcmp(back, block, 32));
  // An address beyond the memory fails instead of writing past it.
  EXPECT_EQ(cam.Control(VendorRequest{0, 2, 0, 0, 0xB0, 2000, 2063}, block, 64, moved),
            IoStatus::Failed);
}

TEST(SimKernelCamera, KeepsSettingsFromRequests) {
  ClockScope clock;
  SimKernelCamera cam(ProfileFor(0x0547, 0xE00C, 0xA001));
  Send(cam, 0xB9, 5, 0);
  EXPECT_EQ(cam.Depth(), 16);
  Send(cam, 0xB9, 10, 0);
  EXPECT_EQ(cam.Depth(), 8);
  Send(cam, 0xB7, 500, 0x63);
  Send(cam, 0xB7, 2, 0x62);
  // No 0xB4 has been sent yet, so this also checks the starting mode: only 0x0A has a coarse unit
  // of 2261, and the total is 5022 lines.
  EXPECT_EQ(cam.ExposureLines(), 500u + 2 * 2261);
  // A restart carries the total line count: bits 16-23 in the value's high byte.
  Send(cam, 0xB4, 0x010B, 0x0005);
  EXPECT_EQ(cam.ModeCode(), 0x0B);
  // The count is 0x01 from the value's high byte above 0x0005 from the index, 65541 lines. It
  // replaces the 5022 lines the registers gave.
  EXPECT_EQ(cam.ExposureLines(), 0x10005u);
  EXPECT_TRUE(cam.Streaming());
  Send(cam, 0xBB, 0, 0);
  EXPECT_FALSE(cam.Streaming());
  Send(cam, 0xB8, 1, 1);
  EXPECT_TRUE(cam.Cooling());
  EXPECT_EQ(cam.Switch(1), 1);
  Send(cam, 0xBD, 16, 8);
  Send(cam, 0xBE, 108, 58);
  EXPECT_TRUE(cam.RegionActive());
  // A restart drops the region, so a host that wants to keep it has to send 0xBD and 0xBE again.
  Send(cam, 0xB4, 0x0A, 0);
  EXPECT_FALSE(cam.RegionActive());
  auto log = cam.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().request, 0xB4);
}

TEST(SimKernelCamera, FramesHaveTheLayoutOfTheirProfile) {
  ClockScope clock;
  struct Case {
    uint16_t vendor, product, bcd;
    size_t expectedSize;
    int markerAt;  // offset of the 0x88 marker from the frame start, -1 none
  };
  // Sizes are those of each profile's first mode at 8 bits, since the loop starts the stream with
  // 0xBA and sets neither mode nor depth.
  const Case cases[] = {
      {0x0547, 0xC008, 0x0000, 512 + 1280 * 1024, 0},              // header-first
      {0x0547, 0xA007, 0x0000, 3211264 + 3, 3211264},             // three-byte trailer
      {0x0547, 0xA007, 0xB002, 3211264 + 512, 3211264 + 512 - 3},  // oversize
      {0x0547, 0xF008, 0x0000, 1351680 + 1, -1},                   // one-byte trailer
      {0x0547, 0xAC11, 0x0000, 5040128 + 4, 5040128},              // four-byte trailer
      {0x0547, 0xE00C, 0xA001, 6041088 + 3, 6041088},
      {0x0547, 0xE00C, 0xA106, 6041088, -1},                       // no trailer
      {0x5453, 0x6401, 0x0000, 4194304 + 4, -1},
      {0x0547, 0xC00C, 0x0000, 1920 * 1180, -1},                   // tagged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.product << " " << c.bcd);
    SimKernelCamera cam(ProfileFor(c.vendor, c.product, c.bcd));
    Send(cam, 0xBA, 0, 0);
    IoStatus s;
    auto f = Read(cam, 16 << 20, &s);
    ASSERT_EQ(s, IoStatus::Ok);
    EXPECT_EQ(f.size(), c.expectedSize);
    // A marker at offset 0 can only belong to a header, because the other layouts put pixels
    // first; a header has ten such bytes, a trailer one.
    if (c.markerAt == 0) {
      for (int i = 0; i < 10; ++i) EXPECT_EQ(f[i], 0x88);
    } else if (c.markerAt > 0) {
      EXPECT_EQ(f[c.markerAt], 0x88);
      // The skip flag follows the marker directly, except on 0xAC11, where it sits one byte
      // further.
      EXPECT_EQ(f[c.markerAt + 1 + (c.product == 0xAC11 ? 1 : 0)], 0x00);  // not a skip frame
    }
    if (c.product == 0xC00C) {
      EXPECT_EQ(0, std::memcmp(f.data(), "XTDT", 4));
    }
  }
}

TEST(SimKernelCamera, SixteenBitSamplesKeepTheirByteOrder) {
  ClockScope clock;
  // Big-endian camera: the first byte of a sample is its high byte.
  SimKernelCamera be(ProfileFor(0x0547, 0xE00C, 0xA001));
  be.SetPicture(Picture::Gel);
  // Exposes for 2000 lines so that the compared pixel is above zero; two black frames would agree
  // in any byte order.
  Send(be, 0xB7, 2000, 0x63);
  Send(be, 0xB4, 0x0A, 0);
  auto f8 = Read(be, 7 << 20);
  Send(be, 0xB9, 5, 0);
  auto f16 = Read(be, 13 << 20);
  // Only the pixels double at 16 bits; the trailer stays three bytes.
  ASSERT_EQ(f16.size(), 2 * 6041088u + 3);
  const int w = 2736, x = 1000, y = 1100;
  int v8 = f8[y * w + x];
  int v16 = (f16[2 * (y * w + x)] << 8) | f16[2 * (y * w + x) + 1];
  // The two values come from separate frames, hence the margin of 6 grey levels. Dividing by 256
  // brings the 16-bit sample to the 8-bit scale.
  EXPECT_NEAR(v16 / 256.0, v8, 6.0);
  EXPECT_GT(v8, 0);

  // Little-endian camera (2048 x 2048): the second byte is the high one.
  SimKernelCamera le(ProfileFor(0x5453, 0x6401, 0));
  Send(le, 0xB7, 60000, 0x42);
  Send(le, 0xB4, 0x00, 0);
  Send(le, 0xB9, 10, 0);
  auto l8 = Read(le, 5 << 20);
  Send(le, 0xB9, 5, 0);
  auto l16 = Read(le, 9 << 20);
  int a = l8[1024 * 2048 + 1000];
  // The same pixel sits at twice its 8-bit offset, now with the low byte first.
  int b = l16[2 * (1024 * 2048 + 1000)] | (l16[2 * (1024 * 2048 + 1000) + 1] << 8);
  EXPECT_NEAR(b / 256.0, a, 6.0);

  // The 8-pixel border (4 pixels each side) carries only the black level.
  EXPECT_EQ(f8[0], 0);
  EXPECT_EQ(f8[3 * w + 500], 0);
  EXPECT_EQ(f8[500 * w + w - 1], 0);
}

TEST(SimKernelCamera, FramesArriveAtExposurePace) {
  ClockScope clock;
  SimKernelCamera cam(ProfileFor(0x0547, 0xE004, 0));
  // 0x0A: 1790 clocks per line at 24000 kHz; 40000 lines are about 2983 ms.
  Send(cam, 0xB7, 40000 % 1068, 0x63);
  // 40000 lines split into 37 coarse units of 1068 and 484 fine lines.
  Send(cam, 0xB7, 40000 / 1068, 0x62);
  // With no line count in value or index, the restart leaves the exposure to the registers just
  // written.
  Send(cam, 0xB4, 0x0A, 0);
  uint32_t t0 = clock.clock->TickMs();
  IoStatus s;
  Read(cam, 2 << 20, &s);
  ASSERT_EQ(s, IoStatus::Ok);
  uint32_t elapsed = clock.clock->TickMs() - t0;
  // 40000 x 1790 / 24000 is 2983.3 ms; the upper bound leaves about 27 ms for whole-millisecond
  // steps and pacing.
  EXPECT_GE(elapsed, 2983u);
  EXPECT_LE(elapsed, 3010u);
  // A read whose time-out is shorter than the frame time times out.
  Read(cam, 2 << 20, &s, 1000);
  EXPECT_EQ(s, IoStatus::TimedOut);
  // Suspended: no frames; the read times out instead of blocking.
  Send(cam, 0xBB, 0, 0);
  Read(cam, 2 << 20, &s, 5000);
  EXPECT_EQ(s, IoStatus::TimedOut);
}

TEST(SimKernelCamera, DarkCurrentGrowsWithExposureAndCoolingLowersIt) {
  ClockScope clock;
  // A register holds 16 bits, so 400000 lines have to be split: 374 coarse units and 568 fine
  // lines.
  auto mean = [](SimKernelCamera& cam, uint32_t lines) {
    Send(cam, 0xB7, static_cast<uint16_t>(lines % 1068), 0x63);
    Send(cam, 0xB7, static_cast<uint16_t>(lines / 1068), 0x62);
    Send(cam, 0xB4, 0x0A, 0);
    auto f = Read(cam, 2 << 20);
    return MeanInterior8(f.data(), 1360, 1024);
  };
  SimKernelCamera warm(ProfileFor(0x0547, 0xE006, 0));
  double shortExp = mean(warm, 100);
  double longExp = mean(warm, 400000);  // about 30 s
  // Cooling was never switched on for this camera, so both exposures are taken warm and only their
  // length differs.
  EXPECT_GT(longExp, shortExp + 2.0);

  SimKernelCamera cold(ProfileFor(0x0547, 0xE006, 0));
  Send(cold, 0xB8, 1, 1);
  // Taken before the clock moves, so cooling has had no time to act and the sensor is still near
  // 25 degrees.
  double t0 = cold.TemperatureC();
  clock.clock->Advance(600000);
  double t1 = cold.TemperatureC();
  EXPECT_NEAR(t0, 25.0, 0.5);
  EXPECT_LT(t1, -15.0);
}

TEST(SimKernelCamera, TemperatureWordFollowsTheCameraEncoding) {
  ClockScope clock;
  SimKernelCamera cam(ProfileFor(0x0547, 0xE00C, 0xA001));
  uint8_t reply[64];
  size_t moved;
  ASSERT_EQ(cam.Control(VendorRequest{1, 2, 0, 0, 0xB6, 0, 1}, reply, 64, moved), IoStatus::Ok);
  EXPECT_EQ(reply[0] | (reply[1] << 8), 50);  // 25.0 degrees
  Send(cam, 0xB8, 1, 1);
  clock.clock->Advance(600000);
  ASSERT_EQ(cam.Control(VendorRequest{1, 2, 0, 0, 0xB6, 0, 1}, reply, 64, moved), IoStatus::Ok);
  int w = reply[0] | (reply[1] << 8);
  ASSERT_TRUE(w & 0x8000);
  // Below zero, bit 15 is set and the low byte counts down from 256 in steps of 0.625 degrees: 224
  // gives 32 steps, or -20. Above zero a step is half a degree, as in the 50 checked earlier.
  double t = (256 - (w & 0xFF)) * -0.625;
  EXPECT_NEAR(t, -20.0, 1.0);
}

TEST(SimKernelCamera, FaultsShowAsTold) {
  ClockScope clock;
  {
    SimKernelCamera cam(ProfileFor(0x0547, 0xA007, 0));
    Send(cam, 0xBA, 0, 0);
    SimFaults f;
    f.skipFrames = 1;
    f.shortFrames = 1;
    f.failRequest = 0xB7;
    cam.SetFaults(f);
    auto frame = Read(cam, 4 << 20);
    // Both faults hit this one frame. The lost 512 bytes take the three-byte trailer with them, so
    // the skip byte cannot be seen here and gets its own case below.
    EXPECT_EQ(frame.size(), 3211264u + 3 - 512);
    frame = Read(cam, 4 << 20);
    EXPECT_EQ(frame.size(), 3211264u + 3);
    // Both counters were used up by the frame before, so this one is complete and carries no skip
    // flag.
    EXPECT_EQ(frame[3211264 + 1], 0x00);
    EXPECT_EQ(Send(cam, 0xB7, 1, 0x35), IoStatus::Failed);
    // The request fault applies to its own code only; other requests still succeed.
    EXPECT_EQ(Send(cam, 0xB3, 0, 0), IoStatus::Ok);
  }
  {
    SimKernelCamera cam(ProfileFor(0x0547, 0xA007, 0));
    Send(cam, 0xBA, 0, 0);
    SimFaults f;
    f.skipFrames = 1;
    cam.SetFaults(f);
    auto frame = Read(cam, 4 << 20);
    EXPECT_EQ(frame[3211264 + 1], 0xCC);
  }
  {
    SimKernelCamera cam(ProfileFor(0x0547, 0xE00C, 0xA001));
    SimFaults f;
    f.temperatureStuck = true;
    cam.SetFaults(f);
    Send(cam, 0xB8, 1, 1);
    clock.clock->Advance(600000);
    EXPECT_NEAR(cam.TemperatureC(), 25.0, 0.01);
  }
}

TEST(SimKernelCamera, BusEnumeratesAndUnplugsMidFrame) {
  ClockScope clock;
  auto bus = std::make_shared<SimKernelCameraBus>();
  oz::usb::InstallProvider(bus);
  std::vector<std::pair<std::string, bool>> events;
  int id = oz::usb::AddDeviceChangeListener(
      [&](const std::string& p, bool a) { events.emplace_back(p, a); });

  auto cam = std::make_shared<SimKernelCamera>(ProfileFor(0x0547, 0xE00C, 0xA001));
  std::string path = bus->Plug(cam);
  EXPECT_NE(oz::usb::LowerPath(path).find("vid_0547&pid_e00c"), std::string::npos);
  auto paths = oz::usb::EnumerateInterfaces(oz::usb::kCameraInterface);
  ASSERT_EQ(paths.size(), 1u);
  auto control = oz::usb::Handle::Open(oz::usb::LowerPath(path));
  // A second handle to the same camera, opened through a path suffix, so the removal can be
  // checked on the reading handle and on the control handle.
  auto bulk = oz::usb::Handle::Open(oz::usb::LowerPath(path) + "\\ez00");
  ASSERT_TRUE(control.IsOpen());
  ASSERT_TRUE(bulk.IsOpen());
  control.Control(VendorRequest{0, 2, 0, 0, 0xBA, 0, 0}, nullptr, 0);

  SimFaults f;
  f.unplugMidFrame = true;
  cam->SetFaults(f);
  std::vector<uint8_t> buf(7 << 20);
  size_t got = 0;
  EXPECT_EQ(bulk.ReadBulk(buf.data(), buf.size(), got, 10000), IoStatus::Removed);
  // Although the camera leaves during a frame, the read reports no partial data.
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(oz::usb::EnumerateInterfaces(oz::usb::kCameraInterface).empty());
  EXPECT_EQ(control.Control(VendorRequest{0, 2, 0, 0, 0xB3, 0, 0}, nullptr, 0), IoStatus::Removed);
  // Nobody called Unplug: the fault itself leads the bus to announce the removal, and exactly
  // once.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].second);
  EXPECT_FALSE(events[1].second);
  EXPECT_FALSE(oz::usb::Handle::Open(path).IsOpen());

  // The listener holds a reference to the local events list, so it is removed while that list
  // still exists.
  oz::usb::RemoveDeviceChangeListener(id);
  oz::usb::RemoveProvider(bus);
}
