// Cooled cameras (rows 31 to 38) and the 2048 x 2048 camera (row 39).
#include <cstring>

#include "cam_test_rig.h"
#include "camera/kernel/ImageGeometry.h"

using namespace camtest;
using namespace lumakern;

TEST(CamCooled, TemperatureWords) {
  // Without the top bit the value counts in half degrees: 0x32 is 50, giving 25. With it, the
  // three results below fit (low byte - 256) * 0.625: 0xF6 is 246, so -10 * 0.625 = -6.25.
  EXPECT_FLOAT_EQ(TemperatureFromWord(0x0032), 25.0f);
  EXPECT_FLOAT_EQ(TemperatureFromWord(0x80F6), -6.25f);
  EXPECT_FLOAT_EQ(TemperatureFromWord(0x80C0), -40.0f);
  EXPECT_FLOAT_EQ(TemperatureFromWord(0x8000), -160.0f);
}

TEST(CamCooled, CoolingLowersTheSensorTemperatureUnlessItIsStuck) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001);  // row 37 switches cooling on when opened
  uint8_t on = 0;
  ASSERT_EQ(o.cam->GetCooled(&on), 0);
  EXPECT_EQ(on, 1);
  EXPECT_TRUE(o.sim->Cooling());
  float t = 99;
  ASSERT_EQ(o.cam->GetTemperature(&t), 0);
  EXPECT_NEAR(t, 25.0f, 0.5f);
  // Only the rig's clock moves, so the long cooling time costs no real waiting.
  rig.clock->Advance(300000);
  ASSERT_EQ(o.cam->GetTemperature(&t), 0);
  EXPECT_LT(t, -15.0f);

  Opened stuck = Open(rig, 0x0547, 0xE00C, 0xA001);
  oz::sim::SimFaults f;
  f.temperatureStuck = true;
  // With the reading stuck, the same advance must leave the value near room temperature, which
  // shows that the drop above came from the simulated cooling.
  stuck.sim->SetFaults(f);
  rig.clock->Advance(300000);
  ASSERT_EQ(stuck.cam->GetTemperature(&t), 0);
  EXPECT_GT(t, 20.0f);

  // Other release numbers have no temperature, and the older cooled rows neither.
  Opened old = Open(rig, 0x0547, 0xE00C, 0x0001);
  EXPECT_EQ(old.cam->GetTemperature(&t), -4);
  Opened d6 = Open(rig, 0x0547, 0xD006);
  EXPECT_EQ(d6.cam->GetTemperature(&t), -4);
  // A state of 2 arrives as 1 in the switch: a non-zero value counts as on.
  EXPECT_EQ(d6.cam->SetCooled(2), 0);
  EXPECT_EQ(d6.sim->Switch(1), 1);
  Opened e0a = Open(rig, 0x0547, 0xE00A, 0xA001);
  EXPECT_EQ(e0a.sim->Switch(2), 1);
  // The cast relies on this product id making a CamModel31. The value is already there after
  // opening, with no GetTemperature call.
  EXPECT_NEAR(static_cast<CamModel31*>(e0a.cam.get())->LastTemperature(), 25.0f, 0.5f);
  // Destroys the camera while the simulated one lives on in e0a.sim, so the switch can still be
  // read and must have gone back to 0.
  e0a.cam.reset();
  EXPECT_EQ(e0a.sim->Switch(2), 0);
}

TEST(CamCooled, EdgeInhibitionAndShiftOperator) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE006);  // row 32
  // Preset to 5, so the 0 below must have been written by the call.
  int on = 5;
  ASSERT_EQ(o.cam->GetEdgeInhibition(&on), 0);
  EXPECT_EQ(on, 0);
  ASSERT_EQ(o.cam->SetEdgeInhibition(0x100), 0);  // low byte 0: off
  EXPECT_EQ(o.sim->Switch(0), 0);
  ASSERT_EQ(o.cam->SetEdgeInhibition(1), 0);
  // The camera's switch takes 17 for on, while the getter reports plain 1.
  EXPECT_EQ(o.sim->Switch(0), 17);
  o.cam->GetEdgeInhibition(&on);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(o.cam->SetShiftOperator(3), -4);

  Opened s = Open(rig, 0x0547, 0xE00C, 0xA001);
  // 12 is cut to 8, and both the stored value and the camera's switch show it.
  ASSERT_EQ(s.cam->SetShiftOperator(12), 0);
  EXPECT_EQ(s.cam->GetShiftOperator(), 8);
  EXPECT_EQ(s.sim->Switch(3), 8);
  int mn, mx, st;
  s.cam->GetShiftOperatorRange(&mn, &mx, &st);
  EXPECT_EQ(mx, 4);
}

TEST(CamCooled, Row37RefusesFullResolutionAt16BitsWithFastClocks) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001);
  CamBase& c = *o.cam;
  ASSERT_EQ(c.SetResolution(2, true), 0);
  ASSERT_EQ(c.SetPixelclock(0), 0);  // "Higher": 16 bits from item 2
  ASSERT_EQ(c.SetRawDepth(16), 0);
  o.sim->ClearLog();
  // The refused change still sends one resolution request and one clock request, both for item 2,
  // so camera and driver agree after the -3.
  EXPECT_EQ(c.SetResolution(0, true), -3);
  EXPECT_EQ(c.GetResolution(), 2);
  auto r = Requests(*o.sim, 0xB4);
  ASSERT_EQ(r.size(), 1u);  // sent for the current item
  EXPECT_EQ(r[0].value & 0xFF, 0x0D);
  EXPECT_EQ(Requests(*o.sim, 0xB5).size(), 1u);
  // At 8 bits the same change is accepted, so the refusal depends on the depth and not on the
  // resolution alone.
  ASSERT_EQ(c.SetRawDepth(8), 0);
  EXPECT_EQ(c.SetResolution(0, true), 0);
  EXPECT_EQ(c.GetResolution(), 0);
}

TEST(CamCooled, AutomaticEdgeInhibitionFollowsLongExposures) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001, 0xA102);
  CamBase& c = *o.cam;
  // 20000 ms is above the 15 s limit at which the switch goes on.
  c.SetExposure(20000.0f);
  c.Resume();
  auto buf = FrameBuffer(c);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  EXPECT_EQ(o.sim->Switch(0), 17);  // switched on after a frame of more than 15 s
  // The next frame arrives 20 s later; the read notices that less than 7 s
  // were left and switches it off before the check, then on again after it.
  o.sim->ClearLog();
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  auto sw = Requests(*o.sim, 0xB8);
  // Two requests in this order, off and then on, show that the switch was off between them during
  // the read.
  ASSERT_EQ(sw.size(), 2u);
  EXPECT_EQ(sw[0].value, 0);
  EXPECT_EQ(sw[1].value, 17);
  // One second is well under the limit, so the next frame must leave the switch at 0.
  c.SetExposure(1000.0f);
  c.ResetDevice();
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  EXPECT_EQ(o.sim->Switch(0), 0);
}

TEST(CamCooled, BlackFieldIsCapturedOnceAndSubtractedScaled) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001);
  // This unchecked cast holds only because product 0xE00C makes a CamModel37.
  auto* cam = static_cast<CamModel37*>(o.cam.get());
  CamBase& c = *o.cam;
  c.SetPixelclock(2);
  c.SetResolution(2, true);  // 684 x 510 keeps the test small
  c.SetRawDepth(16);
  // One line takes 3528 clocks at 12000 kHz, or 0.294 ms, so 1000 lines are 294 ms.
  c.SetExposure(static_cast<float>(1000.0 * 3528 / 12000));  // 1000 lines
  c.Resume();
  auto buf = FrameBuffer(c);
  // The request comes before the read, and the field is looked at only after that read has
  // returned.
  c.CalcBlackField();
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  const CamImage* field = cam->BlackField();
  ASSERT_NE(field, nullptr);
  // The field keeps its exposure in lines, not milliseconds, and the scaling below depends on
  // that.
  EXPECT_FLOAT_EQ(field->exposure, 1000.0f);
  EXPECT_NEAR(c.GetExposure(), 1000.0f * 3528 / 12000, 1.0f);  // restored

  // Subtraction at twice the exposure: p - 2b, never below zero.
  c.SetExposure(static_cast<float>(2000.0 * 3528 / 12000));
  c.SetBlackFieldState(1);
  c.ResetDevice();
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  const CamImage* r = Record(buf);
  // Compare with the same frame unsubtracted.
  std::vector<uint8_t> copy(buf);
  // The subtracted frame is kept in copy, because the next read overwrites buf.
  c.SetBlackFieldState(0);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  const CamImage* plain = Record(buf);
  // The grid has 14 rows of 17 points, 238 in all. The count guards against loops that compare
  // nothing.
  int checked = 0;
  for (int y = 10; y < 500; y += 37) {
    for (int x = 10; x < 670; x += 41) {
      const int b = Sample16(field, x, y);
      const int p = Sample16(plain, x, y);
      const int s = Sample16(Record(copy), x, y);
      // The two frames differ by noise only; the subtraction removed 2b.
      EXPECT_NEAR(s, std::max(0, p - 2 * b), 2500) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
  (void)r;
}

TEST(CamModel39, ExposureRegistersAndInCameraSettings) {
  Rig rig;
  Opened o = Open(rig, 0x5453, 0x6401);
  CamBase& c = *o.cam;
  o.sim->ClearLog();
  ASSERT_EQ(c.SetExposure(1000.0f), 0);
  EXPECT_EQ(o.sim->Register(0x42), 48732);
  EXPECT_EQ(o.sim->Register(0x43), 0);
  ASSERT_EQ(c.SetExposure(2000.0f), 0);
  // The line count is split over two 16-bit registers, low half in 0x42: 1 * 65536 + 31930 =
  // 97466, about twice the 48732 for half the time.
  EXPECT_EQ(o.sim->Register(0x42), 31930);
  EXPECT_EQ(o.sim->Register(0x43), 1);
  o.sim->ClearLog();
  // Repeating the same exposure must send nothing.
  c.SetExposure(2000.0f);
  EXPECT_TRUE(RegisterWrites(*o.sim).empty());
  // The gain is cut to 0 or 1: 5 becomes 1, and -3 becomes 0.
  c.SetAnaloggain(5);
  EXPECT_EQ(o.sim->Register(0x41), 1);
  c.SetAnaloggain(-3);
  EXPECT_EQ(o.sim->Register(0x41), 0);
  c.SetSharpness(5000);
  EXPECT_EQ(o.sim->Register(0x47), 5000);
  EXPECT_EQ(c.GetSharpness(), 5000);
  // Only the low byte counts. 0x100 has a low byte of 0 and so means off, and 0x103 below flips as
  // 3.
  c.SetHDR(0x100);
  EXPECT_EQ(o.sim->Register(0x46), 0);
  int hdr = 7;
  c.GetHDR(&hdr);
  EXPECT_EQ(hdr, 0);
  c.SetFlip(0x103);
  EXPECT_EQ(o.sim->Register(0x45), 3);
  // 8191 is the highest level accepted. Unlike the gain, 8192 is refused with -2 and not cut.
  EXPECT_EQ(c.SetBlacklevel(8191), 0);
  EXPECT_EQ(o.sim->Register(0x44), 8191);
  EXPECT_EQ(c.SetBlacklevel(8192), -2);
  EXPECT_EQ(c.ResetDevice(), 0);
  // Nothing in this test called Resume, so it is ResetDevice that has to leave the camera
  // streaming.
  EXPECT_TRUE(o.sim->Streaming());
  float t;
  EXPECT_EQ(c.GetTemperature(&t), 0);
}

TEST(CamModel39, FramesAreLittleEndianWithFourUncheckedBytes) {
  Rig rig;
  Opened o = Open(rig, 0x5453, 0x6401);
  CamBase& c = *o.cam;
  c.SetExposure(10000.0f);
  c.Resume();
  ASSERT_EQ(c.SetRawDepth(16), 0);
  auto buf = FrameBuffer(c);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  const CamImage* r = Record(buf);
  EXPECT_EQ(r->width, 2048);
  EXPECT_EQ(r->bits, 16);
  EXPECT_GT(Sample16(r, 1024, 1024), Sample16(r, 1, 1));
  // The region goes to the camera at once; this frame is delivered whole.
  c.SetRoi(0, 0, 512, 256);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  EXPECT_EQ(Record(buf)->width, 2048);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  // The frame is 8 larger than the region each way: 512 + 8 = 520 and 256 + 8 = 264.
  EXPECT_EQ(Record(buf)->width, 520);
  EXPECT_EQ(Record(buf)->height, 264);
  // Decoding keeps the border and does not flip.
  std::vector<uint8_t> out(512 + 520 * 264 * 2 + 4128);
  ASSERT_EQ(c.DecodeRaw2Image(reinterpret_cast<CamImage*>(buf.data()), out.data(), 1), 0);
  EXPECT_EQ(Record(out)->width, 520);
}
