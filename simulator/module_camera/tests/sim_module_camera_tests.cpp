#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <set>
#include <vector>

#include "simulator/module_camera/SimModuleCamera.h"

using namespace oz::mdev;
using namespace oz::sim;

namespace {

struct Fast {
  Fast() { SetTimeScale(50.0); }
  ~Fast() { SetTimeScale(1.0); }
};

bool WriteRegister(Handle& h, uint8_t request, uint8_t r, uint32_t v) {
  VendorRequest q{0, 2, 0, 0, request, static_cast<uint16_t>(v >> 8),
                  static_cast<uint16_t>(r * 256 + (v & 0xFF))};
  return h.Vendor(q, nullptr, 0) == IoStatus::Ok;
}

// Reads one frame as a series of blocks; returns the block sizes.
std::vector<size_t> ReadBlocks(Handle& h, std::vector<uint8_t>& frame, size_t block, int count) {
  std::vector<size_t> sizes;
  std::vector<uint8_t> buffer(block);
  frame.clear();
  for (int i = 0; i < count; ++i) {
    Overlapped ov;
    if (h.ReadFile(buffer.data(), block, ov) != IoStatus::Ok) break;
    size_t got = 0;
    if (ov.Wait(60000, got) != IoStatus::Ok) break;
    sizes.push_back(got);
    frame.insert(frame.end(), buffer.begin(), buffer.begin() + got);
    if (got < block) break;
  }
  return sizes;
}

}  // namespace

TEST(SimModuleCamera, RegistersGiveExposureGainAndRowTime) {
  SimModuleInstallation sim;
  Handle h = Handle::Open(kSecondGenerationLink);
  ASSERT_TRUE(h.IsOpen());
  // 2500 rows: 2 frames of 1068 and 364 rows.
  ASSERT_TRUE(WriteRegister(h, 24, 99, 0x42D000 - 364 * 4096));
  ASSERT_TRUE(WriteRegister(h, 24, 98, 4096 + 2));
  ASSERT_TRUE(WriteRegister(h, 24, 1, 700));
  EXPECT_EQ(sim.Camera().ExposureRows(), 2500u);
  EXPECT_EQ(sim.Camera().Register(1), 700u);
  // Frame speed 3.13 fps: sensor clock divided (bus 69 := 96), register 48 := 1.
  uint8_t ack = 0;
  ASSERT_EQ(h.Vendor(VendorRequest{1, 2, 0, 0, 9, 96, 69}, &ack, 1), IoStatus::Ok);
  EXPECT_EQ(ack, 8);
  EXPECT_EQ(sim.Camera().RowTimeUs(), 298u);
  EXPECT_EQ(sim.Camera().FramePeriodUs(), 2500u * 298u);
  // The first generation has its own register request and exposure packing.
  SimModuleInstallation first(SimModuleOptions{ModuleGeneration::First});
  Handle h1 = Handle::Open(kFirstGenerationLink);
  ASSERT_TRUE(WriteRegister(h1, 3, 98, 4096));
  ASSERT_TRUE(WriteRegister(h1, 3, 99, 0x425000 - 100 * 4096));
  EXPECT_EQ(first.Camera().ExposureRows(), 100u);
  EXPECT_EQ(h1.Vendor(VendorRequest{1, 2, 0, 0, 23, 0, 0}, &ack, 1), IoStatus::Failed);
}

TEST(SimModuleCamera, StatusChangesOncePerFrameAndEepromKeepsWords) {
  Fast fast;
  SimModuleInstallation sim;
  Handle h = Handle::Open(kSecondGenerationLink);
  uint8_t reply[3] = {};
  const uint64_t period = sim.Camera().FramePeriodUs();
  const uint64_t t0 = NowUs();
  ASSERT_EQ(h.Vendor(VendorRequest{1, 2, 0, 0, 23, 0, 0}, reply, 2), IoStatus::Ok);
  const uint8_t first = reply[0];
  SleepUs(period * 3 + period / 2);
  ASSERT_EQ(h.Vendor(VendorRequest{1, 2, 0, 0, 23, 0, 0}, reply, 2), IoStatus::Ok);
  const uint64_t t1 = NowUs();
  // One change a frame period: as many as whole periods passed, give or take one.
  const int changes = uint8_t(reply[0] - first);
  EXPECT_GE(changes, 3);
  EXPECT_LE(uint64_t(changes), (t1 - t0) / period + 1);
  ASSERT_EQ(h.Vendor(VendorRequest{1, 2, 0, 0, 16, 0x4142, 0x2400}, reply, 1), IoStatus::Ok);
  EXPECT_EQ(reply[0], 8);
  ASSERT_EQ(h.Vendor(VendorRequest{1, 2, 0, 0, 17, 0, 0x2400}, reply, 3), IoStatus::Ok);
  EXPECT_EQ(reply[0], 0x41);
  EXPECT_EQ(reply[1], 0x42);
  EXPECT_EQ(reply[2], 8);
  EXPECT_EQ(h.Vendor(VendorRequest{1, 2, 0, 0, 17, 0, 0x2400}, reply, 2), IoStatus::Failed);
}

TEST(SimModuleCamera, FramesComeInBlocksWithTheWindowLayout) {
  Fast fast;
  struct Case {
    ModuleGeneration generation;
    bool sixteen;
    size_t block;
    std::vector<size_t> sizes;
  };
  const std::vector<Case> cases = {
      {ModuleGeneration::Second, false, 174080, {174080, 174080, 174080, 174080, 174080, 174080, 174080, 174080, 32640}},
      {ModuleGeneration::Second, true, 348160, {348160, 348160, 348160, 348160, 348160, 348160, 348160, 348160, 65280}},
      // 1694 x 1048 is exactly four blocks of 1694 x 256 and a few rows: 1694 x 24 bytes last.
      {ModuleGeneration::First, false, 1694 * 256, {433664, 433664, 433664, 433664, 40656}},
  };
  for (const auto& c : cases) {
    SimModuleInstallation sim(SimModuleOptions{c.generation});
    Handle h = Handle::Open(sim.Camera().LinkName());
    if (c.sixteen) {
      if (c.generation == ModuleGeneration::Second) {
        ASSERT_EQ(h.Vendor(VendorRequest{0, 2, 0, 0, 10, 2, 1}, nullptr, 0), IoStatus::Ok);
      } else
        ASSERT_EQ(h.Vendor(VendorRequest{0, 2, 0, 0, 5, 1, 0}, nullptr, 0), IoStatus::Ok);
    }
    std::vector<uint8_t> frame;
    EXPECT_EQ(ReadBlocks(h, frame, c.block, 12), c.sizes);
    ASSERT_EQ(frame.size(), sim.Camera().FrameBytes());
    const bool second = c.generation == ModuleGeneration::Second;
    const size_t rowBytes = frame.size() / 1048;
    const int x0 = second ? 0 : 331;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {700, 500}, {1359, 1023}, {130, 133}}) {
      const uint16_t v = sim.Camera().PictureValue(x, y);
      const size_t at = size_t(y + 13) * rowBytes + size_t(x + x0) * (c.sixteen ? 2 : 1);
      if (c.sixteen) {
        EXPECT_EQ(frame[at], v >> 4);
        EXPECT_EQ(frame[at + 1], v & 0x0F);
      } else {
        EXPECT_EQ(frame[at], v >> 4);
      }
    }
  }
}

TEST(SimModuleCamera, FramesEndingOnABlockBoundaryEndWithAnEmptyRead) {
  Fast fast;
  SimModuleInstallation sim;
  Handle h = Handle::Open(kSecondGenerationLink);
  std::vector<uint8_t> frame;
  const auto sizes = ReadBlocks(h, frame, 1360 * 131, 12);  // 1048 rows = 8 x 131
  ASSERT_EQ(sizes.size(), 9u);
  EXPECT_EQ(sizes.back(), 0u);
  EXPECT_EQ(sim.Camera().FramesSent(), 1u);
}

TEST(SimModuleCamera, FaultsShortBlockFailedReadAndUnplug) {
  Fast fast;
  SimModuleInstallation sim;
  Handle h = Handle::Open(kSecondGenerationLink);
  std::vector<uint8_t> frame;
  sim.Camera().ShortBlock(4);
  auto sizes = ReadBlocks(h, frame, 174080, 12);
  ASSERT_EQ(sizes.size(), 5u);
  EXPECT_EQ(sizes[4], 174080u / 2);
  sizes = ReadBlocks(h, frame, 174080, 12);  // the next frame is whole
  EXPECT_EQ(sizes.size(), 9u);

  sim.Camera().FailReads(1);
  std::vector<uint8_t> buffer(16);
  Overlapped ov;
  ASSERT_EQ(h.ReadFile(buffer.data(), 16, ov), IoStatus::Ok);
  size_t got = 0;
  EXPECT_EQ(ov.Wait(5000, got), IoStatus::Failed);

  // Unplugging ends reads in flight and refuses everything afterwards. A long
  // exposure keeps the read waiting until then.
  ASSERT_TRUE(WriteRegister(h, 24, 98, 4096 + 1000));
  std::vector<uint8_t> big(174080);
  Overlapped pending;
  ASSERT_EQ(h.ReadFile(big.data(), big.size(), pending), IoStatus::Ok);
  sim.Camera().Unplug();
  EXPECT_EQ(pending.Wait(5000, got), IoStatus::Removed);
  EXPECT_EQ(h.ReadFile(big.data(), big.size(), ov), IoStatus::Removed);
  uint8_t reply[2];
  EXPECT_EQ(h.Vendor(VendorRequest{1, 2, 0, 0, 23, 0, 0}, reply, 2), IoStatus::Removed);
  EXPECT_FALSE(Handle::Open(kSecondGenerationLink).IsOpen());
}

TEST(SimModuleCamera, UsbViewShowsPluggedCamerasBehindTheirHub) {
  const std::string saved = SystemUsbRoot();
  SetSystemUsbRoot("");
  {
    SimModuleInstallation sim(SimModuleOptions{ModuleGeneration::Second, 0x0547, 0, true});
    auto controllers = EnumerateUsbControllers();
    ASSERT_EQ(controllers.size(), 1u);
    ASSERT_EQ(controllers[0].rootHub.ports.size(), 1u);
    const auto& hub = controllers[0].rootHub.ports[0].hub;
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->ports[2].productId, 0x30A3);
    sim.Camera().Unplug();
    EXPECT_TRUE(EnumerateUsbControllers().empty());
  }
  SetSystemUsbRoot(saved);
}

TEST(SimModuleCamera, ALivingPictureChangesFromFrameToFrame) {
  Fast fast;
  SimModuleOptions options;
  options.noise = 24;
  options.swayPixels = 8;
  options.swayPeriodMs = 2000;
  SimModuleInstallation sim(options);
  Handle h = Handle::Open(kSecondGenerationLink);
  ASSERT_TRUE(WriteRegister(h, 24, 1, 1023));  // a bright picture: noise shows in 8 bits
  auto readFrame = [&](std::vector<uint8_t>& frame, uint32_t& index) {
    ASSERT_EQ(ReadBlocks(h, frame, 174080, 12).size(), 9u);
    std::memcpy(&index, frame.data(), 4);  // the frame's number in the unused first row
  };
  std::vector<uint8_t> a, b;
  uint32_t ia = 0, ib = 0;
  readFrame(a, ia);
  readFrame(b, ib);
  ASSERT_GT(ib, ia);
  // Every frame carries noise of its own: most samples differ, and the
  // picture itself is still there on average (a flat patch of background).
  size_t differ = 0, samples = 0;
  double sum = 0;
  for (int y = 600; y < 700; ++y)
    for (int x = 10; x < 50; ++x) {
      const size_t at = size_t(y + 13) * 1360 + size_t(x);
      differ += a[at] != b[at];
      sum += a[at];
      ++samples;
    }
  EXPECT_GT(differ, samples / 3);
  const int sway = sim.Camera().SwayAt(ia);
  EXPECT_NEAR(sum / double(samples), sim.Camera().PictureValue(30 - sway, 650) / 16.0, 2.0);
  // The gel sways: over a cycle its shift takes several values within the bound.
  std::set<int> shifts;
  for (uint64_t i = 0; i < 40; ++i) {
    const int s = sim.Camera().SwayAt(i);
    EXPECT_LE(std::abs(s), 8);
    shifts.insert(s);
  }
  EXPECT_GT(shifts.size(), 5u);
  // Held still, every frame is the picture itself, frame for frame; let
  // live again, the noise comes back.
  sim.Camera().SetLivingPicture(false);
  EXPECT_EQ(sim.Camera().SwayAt(10), 0);
  readFrame(a, ia);
  readFrame(b, ib);
  ASSERT_GT(ib, ia);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{30, 650}, {700, 500}, {1359, 1023}, {130, 133}})
    for (const auto* frame : {&a, &b})
      EXPECT_EQ((*frame)[size_t(y + 13) * 1360 + size_t(x)], sim.Camera().PictureValue(x, y) >> 4) << x << "," << y;
  EXPECT_TRUE(std::equal(a.begin() + 4, a.end(), b.begin() + 4));
  sim.Camera().SetLivingPicture(true);
  readFrame(b, ib);
  EXPECT_FALSE(std::equal(a.begin() + 4, a.end(), b.begin() + 4));
}

// The black level lifts every sample by one 12-bit count a step: with the
// board's level of 75 a dark frame reads 75, and a 4x4 sum of it (1200)
// stays far below full scale.
TEST(SimModuleCamera, TheBlackLevelLiftsEverySampleByOneCountAStep) {
  Fast fast;
  SimModuleInstallation sim;
  Handle h = Handle::Open(kSecondGenerationLink);
  ASSERT_EQ(h.Vendor(VendorRequest{0, 2, 0, 0, 10, 2, 1}, nullptr, 0), IoStatus::Ok);  // 16-bit data
  ASSERT_TRUE(WriteRegister(h, 24, 2, 75));
  sim.Camera().SetSceneBrightness(0.0);
  std::vector<uint8_t> frame;
  ASSERT_EQ(ReadBlocks(h, frame, 348160, 12).size(), 9u);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {700, 500}, {1359, 1023}}) {
    EXPECT_EQ(sim.Camera().PictureValue(x, y), 75);
    const size_t at = size_t(y + 13) * 2720 + size_t(x) * 2;
    EXPECT_EQ((frame[at] << 4) | frame[at + 1], 75) << x << "," << y;
  }
  // On a lit scene the level adds to the signal.
  sim.Camera().SetSceneBrightness(1.0);
  const uint16_t lit = sim.Camera().PictureValue(700, 500);
  ASSERT_TRUE(WriteRegister(h, 24, 2, 0));
  EXPECT_EQ(sim.Camera().PictureValue(700, 500), lit - 75);
}

TEST(SimModuleCamera, ADimmerSceneScalesThePictureAndTheFramesDrawnAfter) {
  Fast fast;
  SimModuleInstallation sim;
  Handle h = Handle::Open(kSecondGenerationLink);
  ASSERT_TRUE(h.IsOpen());
  const int x = 700, y = 500;
  const size_t at = size_t(y + 13) * 1360 + size_t(x);
  std::vector<uint8_t> frame;
  ReadBlocks(h, frame, 174080, 12);
  ASSERT_EQ(frame.size(), sim.Camera().FrameBytes());
  const uint16_t bright = sim.Camera().PictureValue(x, y);
  ASSERT_GT(bright, 400) << "a gel pixel with signal";
  EXPECT_EQ(frame[at], bright >> 4);
  sim.Camera().SetSceneBrightness(0.25);
  const uint16_t dim = sim.Camera().PictureValue(x, y);
  EXPECT_NEAR(dim, bright / 4.0, 2.0);
  // The still picture is drawn again, not served from the frame before.
  ReadBlocks(h, frame, 174080, 12);
  ASSERT_EQ(frame.size(), sim.Camera().FrameBytes());
  EXPECT_EQ(frame[at], dim >> 4);
  sim.Camera().SetSceneBrightness(-1.0);
  EXPECT_EQ(sim.Camera().SceneBrightness(), 0.0);
  // A probe of the light on the scene: each frame drawn takes the factor
  // times its answer as it is then, with no call in between.
  sim.Camera().SetSceneBrightness(0.25);
  std::atomic<double> light{1.0};
  sim.Camera().SetBrightnessProbe([&light] { return light.load(); });
  ReadBlocks(h, frame, 174080, 12);
  EXPECT_EQ(frame[at], dim >> 4);
  light = 4.0;
  ReadBlocks(h, frame, 174080, 12);
  EXPECT_EQ(frame[at], bright >> 4) << "the frame follows the light switched on";
  EXPECT_EQ(sim.Camera().PictureValue(x, y), bright);
  sim.Camera().SetBrightnessProbe(nullptr);
  EXPECT_EQ(sim.Camera().SceneBrightness(), 0.25) << "without the probe, the factor set";
}
