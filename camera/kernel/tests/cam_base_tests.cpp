// The camera interface and the USB camera base against the simulated camera.
#include <cstring>

#include "cam_test_rig.h"

using namespace camtest;
using lumakern::CamBase;

namespace {

const uint16_t kProducts[] = {0xC008, 0xA008, 0xF008, 0xC00B, 0xF00B, 0xA00B, 0xC811, 0xA811, 0xC007, 0xA007,
                              0xF007, 0xC004, 0xA004, 0xC006, 0xA006, 0xC003, 0xA003, 0xAC11, 0xC005, 0xA005,
                              0xC00A, 0xA00A, 0xC009, 0xA009, 0xC00C, 0xD004, 0xE004, 0xE008, 0xD001, 0xE001,
                              0xD006, 0xE006, 0xE009, 0xE00A, 0xE80A, 0xE00B, 0xE00C, 0xE80C};

}  // namespace

TEST(CamBase, EveryModelRowOpensOnTheSimulatorWithConsistentTables) {
  Rig rig;
  std::vector<std::pair<uint16_t, uint16_t>> ids;
  for (uint16_t p : kProducts) ids.emplace_back(0x0547, p);
  ids.emplace_back(0x5453, 0x6401);
  ids.emplace_back(0x8021, 0xC008);
  ids.emplace_back(0x0547, 0xA00D);
  for (auto [vendor, product] : ids) {
    SCOPED_TRACE(testing::Message() << std::hex << vendor << ":" << product);
    Opened o = Open(rig, vendor, product, 0);
    ASSERT_NE(o.cam, nullptr);
    CamBase& c = *o.cam;
    EXPECT_EQ(c.DeviceProduct(), product);
    EXPECT_EQ(c.DeviceVendor(), vendor);
    EXPECT_EQ(c.DeviceState(), 0);
    EXPECT_EQ(c.DataHeadLen(), 512);
    EXPECT_GT(c.RecvMemSize(), 0);
    const std::string name = c.GetName();
    ASSERT_GE(name.size(), 3u);
    EXPECT_EQ(name[name.size() - 2], '.');
    const int count = c.GetResolutionCount();
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
      ASSERT_NE(c.GetResItemName(i), nullptr);
      EXPECT_GT(c.GetResWidth(i), 0);
      EXPECT_GT(c.GetResHeight(i), 0);
    }
    // Item indexes outside the tables never read past them.
    EXPECT_EQ(c.GetResItemName(count), nullptr);
    EXPECT_EQ(c.GetResItemName(-1), nullptr);
    EXPECT_EQ(c.GetResWidth(count), -2);
    EXPECT_EQ(c.GetResHeight(-1), -2);
    EXPECT_EQ(c.GetPixclkItemName(c.GetPixelclockCount()), nullptr);
    EXPECT_EQ(c.SetResolution(count, true), -2);
    EXPECT_EQ(c.SetPixelclock(c.GetPixelclockCount()), -2);
    EXPECT_EQ(c.GetRawDepthState(c.GetPixelclockCount()), -2);
    // The receive size holds a whole frame of the first item with its header.
    EXPECT_GE(static_cast<int64_t>(c.RecvMemSize()),
              512 + static_cast<int64_t>(c.GetResWidth(0) + 8) * (c.GetResHeight(0) + 8));
    float mn, mx, st;
    EXPECT_EQ(c.GetExposureRange(&mn, &mx, &st), 0);
    EXPECT_LE(mn, mx);
    EXPECT_EQ(c.SetExposure(40.0f), 0);
    EXPECT_GT(c.GetExposure(), 0.0f);
  }
  // The factory refuses what it does not know.
  EXPECT_EQ(lumakern::CreateUsbCamera(0x0547, 0xA00C), nullptr);
  EXPECT_EQ(lumakern::CreateUsbCamera(0x1234, 0xC008), nullptr);
}

TEST(CamBase, DeviceNamesCountPerModelAndDerivedRowsPassThroughTheirBase) {
  Rig rig;
  Opened a = Open(rig, 0x0547, 0xC008);
  Opened b = Open(rig, 0x0547, 0xC008);
  Opened c = Open(rig, 0x0547, 0xF008);  // row 3 keeps row 1's name
  std::string na = a.cam->GetName(), nb = b.cam->GetName(), nc = c.cam->GetName();
  EXPECT_EQ(na.substr(0, na.size() - 1), nb.substr(0, nb.size() - 1));
  EXPECT_EQ(nb.back(), na.back() + 1);
  EXPECT_EQ(nc.substr(0, nc.size() - 1), na.substr(0, na.size() - 1));
  EXPECT_EQ(nc.back(), nb.back() + 1);
}

TEST(CamBase, OpeningReadsIdentityAndVersionAndMissingDevicesFailTheirIo) {
  Rig rig;
  auto p = oz::sim::ProfileFor(0x0547, 0xE00C, 0xA001);
  p.bcdUSB = 0x0300;
  p.firmwareVersion = 0xA102;
  Opened o = Open(rig, p);
  uint32_t version = 0;
  EXPECT_EQ(o.cam->DeviceVersion(&version), 0);
  EXPECT_EQ(version, 0xA102u);
  EXPECT_EQ(o.cam->USBBcd(), 0x0300);
  EXPECT_EQ(o.cam->DeviceBcd(), 0xA001);
  EXPECT_EQ(o.cam->ComparePath(o.path.c_str()), 0);
  EXPECT_NE(o.cam->ComparePath("elsewhere"), 0);

  std::unique_ptr<CamBase> lost(lumakern::CreateUsbCamera(0x0547, 0xC008));
  EXPECT_EQ(lost->OpenDevice("\\\\?\\usb#vid_0547&pid_c008#gone"), -3);
  std::vector<uint8_t> buf(static_cast<size_t>(lost->RecvMemSize()));
  EXPECT_EQ(lost->GetRawData(buf.data(), static_cast<int>(buf.size())), -3);
  EXPECT_EQ(lost->DeviceVersion(&version), -3);
  uint8_t inf[33] = {};
  EXPECT_EQ(lost->ReadInf(inf, 32), -3);
}

TEST(CamBase, BaseFrameReadChecksBufferHeaderAndLength) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC008);  // row 1: the base read, header first
  CamBase& c = *o.cam;
  c.Resume();
  EXPECT_EQ(c.DeviceState(), 1);
  const int transfer = 512 * ((1280 * 1024 + 512) / 512);
  std::vector<uint8_t> buf = FrameBuffer(c);
  o.sim->ClearLog();
  EXPECT_EQ(c.GetRawData(buf.data(), transfer - 1), -2);
  EXPECT_TRUE(o.sim->Log().empty());
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  const CamImage* r = Record(buf);
  EXPECT_TRUE(lumakern::HasImageTag(r));
  EXPECT_EQ(r->width, 1280);
  EXPECT_EQ(r->height, 1024);
  EXPECT_EQ(r->headerLength, 512);
  EXPECT_EQ(lumakern::ImagePixels(r), buf.data() + 512);
  EXPECT_EQ(Requests(*o.sim, 0xB3).size(), 1u);  // frame acknowledge

  oz::sim::SimFaults f;
  f.badMarkerFrames = 1;
  o.sim->SetFaults(f);
  EXPECT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), -3);
  f = {};
  f.shortFrames = 1;
  o.sim->SetFaults(f);
  EXPECT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), -3);
  EXPECT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);

  // Release 0xA001 sends no header and its frames are accepted.
  auto p = oz::sim::ProfileFor(0x0547, 0xC008, 0xA001);
  p.headerLength = 512;
  Opened n = Open(rig, p);
  n.cam->Resume();
  oz::sim::SimFaults bad;
  bad.badMarkerFrames = 5;
  n.sim->SetFaults(bad);
  std::vector<uint8_t> nb = FrameBuffer(*n.cam);
  EXPECT_EQ(n.cam->GetRawData(nb.data(), static_cast<int>(nb.size())), 0);
}

TEST(CamBase, ResolutionIsSentByTheReadingThreadAndTurnsTheRegionOff) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC008);
  CamBase& c = *o.cam;
  c.Resume();
  ASSERT_EQ(c.SetRoi(3, 5, 101, 51), 0);
  int x, y, w, h;
  ASSERT_EQ(c.GetRoi(&x, &y, &w, &h), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  uint8_t on = 0;
  c.GetRoiState(&on);
  EXPECT_EQ(on, 1);
  o.sim->ClearLog();
  EXPECT_EQ(c.SetResolution(1, false), 0);
  EXPECT_TRUE(Requests(*o.sim, 0xB4).empty());
  c.GetRoiState(&on);
  EXPECT_EQ(on, 0);
  std::vector<uint8_t> buf = FrameBuffer(c);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  EXPECT_EQ(Requests(*o.sim, 0xB4).size(), 1u);
  EXPECT_EQ(Record(buf)->width, 640);
  EXPECT_EQ(Record(buf)->height, 480);

  // A region at item 1 is cropped in software.
  c.SetRoi(64, 32, 256, 128);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  EXPECT_EQ(Record(buf)->width, 264);
  EXPECT_EQ(Record(buf)->height, 136);
  // At item 0 the region goes to the camera: this frame is dropped, the next
  // ones arrive at the region's size.
  c.SetResolution(0, true);
  c.SetRoi(64, 32, 256, 128);
  EXPECT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), -3);
  EXPECT_TRUE(o.sim->RegionActive());
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  EXPECT_EQ(Record(buf)->width, 264);
  int rw, rh;
  c.GetRawSize(&rw, &rh);
  EXPECT_EQ(rw, 264);
  EXPECT_EQ(rh, 136);
  c.SetRoiState(0);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  EXPECT_EQ(Record(buf)->width, 1280);
}

TEST(CamBase, LongExposureIsLimitedAndNotResent) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC005);  // row 19: 1080 lines a unit, 100 units
  CamBase& c = *o.cam;
  o.sim->ClearLog();
  ASSERT_EQ(c.SetExposure(1.0e7f), 0);
  auto writes = RegisterWrites(*o.sim);
  ASSERT_EQ(writes.size(), 2u);
  const uint32_t limit = 1080u * 101u - 1u;
  EXPECT_EQ(writes[0], std::make_pair(uint16_t(0x03), uint16_t(limit % 1080)));
  EXPECT_EQ(writes[1], std::make_pair(uint16_t(0x04), uint16_t(limit / 1080)));
  o.sim->ClearLog();
  c.SetExposure(1.0e7f);
  EXPECT_TRUE(RegisterWrites(*o.sim).empty());
  EXPECT_EQ(c.ResetSupport(), 0);
  EXPECT_EQ(c.ResetDevice(), 0);
  auto resets = Requests(*o.sim, 0xB4);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].index, limit & 0xFFFF);
  EXPECT_EQ(resets[0].value >> 8, (limit >> 16) & 0xFF);

  Opened a9 = Open(rig, 0x0547, 0xA009);
  EXPECT_EQ(a9.cam->ResetSupport(), -4);
  EXPECT_EQ(a9.cam->ResetDevice(), -4);
}

TEST(CamBase, InformationBlockChunksAndTerminator) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001);
  CamBase& c = *o.cam;
  uint8_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>('A' + i % 26);
  o.sim->ClearLog();
  ASSERT_EQ(c.WriteInf(block, 64), 0);
  auto w = Requests(*o.sim, 0xB0);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].value, 65);
  EXPECT_EQ(w[0].index, 128);
  const auto& mem = o.sim->InfoMemory();
  EXPECT_EQ(0, std::memcmp(mem.data() + 65, block, 63));
  EXPECT_EQ(mem[65 + 63], 0);  // 63 bytes and a zero

  uint8_t back[33];
  std::memset(back, 0x55, sizeof back);
  ASSERT_EQ(c.ReadInf(back, 32), 0);
  auto r = Requests(*o.sim, 0xB1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].value, 65);
  EXPECT_EQ(r[0].index, 97);
  EXPECT_EQ(0, std::memcmp(back, block, 32));
  EXPECT_EQ(back[32], 0);  // the caller's buffer holds 33 bytes

  // Longer blocks go in whole chunks first.
  std::vector<uint8_t> big(300);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  o.sim->ClearLog();
  ASSERT_EQ(c.WriteInf(big.data(), 300), 0);
  w = Requests(*o.sim, 0xB0);
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[4].value, 65 + 4 * 64);
  std::vector<uint8_t> rb(301, 0xEE);
  ASSERT_EQ(c.ReadInf(rb.data(), 300), 0);
  EXPECT_EQ(0, std::memcmp(rb.data(), big.data(), 256));
  EXPECT_EQ(rb[300], 0);
  EXPECT_EQ(c.WriteInf(nullptr, 4), -2);
  EXPECT_EQ(c.ReadInf(nullptr, 4), -2);

  // A failing transfer is reported.
  oz::sim::SimFaults f;
  f.failRequest = 0xB1;
  o.sim->SetFaults(f);
  EXPECT_EQ(c.ReadInf(back, 32), -3);
}

TEST(CamBase, SuspendResumeAndDepthRules) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC008);
  CamBase& c = *o.cam;
  EXPECT_EQ(c.SetRawDepth(16), -4);  // row 1 has no 16-bit mode
  uint32_t t0 = rig.clock->TickMs();
  c.Resume();
  EXPECT_GE(rig.clock->TickMs() - t0, 300u);  // settles on the boundary clock
  EXPECT_TRUE(o.sim->Streaming());
  c.Suspend();
  EXPECT_FALSE(o.sim->Streaming());
  EXPECT_EQ(c.DeviceState(), 0);

  Opened m = Open(rig, 0x0547, 0xE00C, 0xA001);  // clock list with 16-bit limits
  CamBase& k = *m.cam;
  EXPECT_EQ(k.GetPixelclock(), 1);
  EXPECT_EQ(k.GetRawDepthState(0), 4);  // "Higher" allows 16 bits from item 2
  EXPECT_EQ(k.GetRawDepthState(2), 0);
  EXPECT_EQ(k.SetRawDepth(16), 4);
  EXPECT_EQ(k.SetPixelclock(2), 0);
  EXPECT_EQ(k.SetRawDepth(16), 0);
  EXPECT_EQ(m.sim->Depth(), 16);
  EXPECT_EQ(k.SetPixelclock(0), 4);
  EXPECT_EQ(k.SetRawDepth(12), -2);
}

TEST(CamBase, FailedRequestsAreReportedAndDestructionSuspends) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001);
  oz::sim::SimFaults f;
  f.failRequest = 0xB7;
  o.sim->SetFaults(f);
  EXPECT_EQ(o.cam->SetAnaloggain(300), -3);
  EXPECT_EQ(o.cam->GetAnaloggain(), 300);  // kept, and sent again on resume
  o.sim->SetFaults({});
  o.cam->Resume();
  EXPECT_TRUE(o.sim->Streaming());
  o.cam.reset();
  EXPECT_FALSE(o.sim->Streaming());
}
