// The model classes: gain conversions, exposure re-timing variants, set-up by
// release number, and the model extras.
#include "cam_test_rig.h"

using namespace camtest;
using namespace lumakern;

TEST(CamModels, GainConversions) {
  // Pairs an input with the expected register value for each conversion. Many inputs sit on both
  // sides of a step: GainG1 fits 2 * in + 1 up to 63, giving 127, and in + 129 from 64, giving
  // 193.
  struct Case {
    int (*convert)(int);
    int in, out;
  };
  const Case cases[] = {{GainG1, 30, 61},      {GainG1, 31, 63},      {GainG1, 63, 127},    {GainG1, 64, 193},
                        {GainG1, 80, 209},     {GainG3, 63, 63},      {GainG3, 64, 319},    {GainG3, 174, 28479},
                        {GainG6, 1, 0x1041},   {GainG6, 64, 0x1840},  {GainG6, 310, 0x1DF6}, {GainG6, 320, 0},
                        {GainG2, 63, 63},      {GainG2, 64, 96},      {GainG4, 32, 63},     {GainG4, 128, 255},
                        {GainG4, 192, 511},    {GainG5, 25, 32},      {GainG5, 41, 96},     {GainG5, 42, 352},
                        {GainG5, 162, 0},      {GainG7, 500, 500}};
  for (const auto& c : cases) EXPECT_EQ(c.convert(c.in), c.out) << c.in;
}

TEST(CamModels, GainIsClampedConvertedAndWritten) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xD004);  // row 26: 170..1023, register 0x01
  o.sim->ClearLog();
  // A gain below the range is raised to 170 and still returns 0. The getter shows the corrected
  // value, not the one asked for.
  EXPECT_EQ(o.cam->SetAnaloggain(0), 0);
  EXPECT_EQ(o.sim->Register(0x01), 170);
  EXPECT_EQ(o.cam->GetAnaloggain(), 170);
  Opened one = Open(rig, 0x0547, 0xC008);  // row 1: G1 on register 0x2F
  one.cam->SetAnaloggain(64);
  EXPECT_EQ(one.sim->Register(0x2F), 193);
}

TEST(CamModels, Row2ChoosesItsListsAndConversionByRelease) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xA008, 0xA001);
  CamBase& c = *o.cam;
  EXPECT_STREQ(c.GetResItemName(0), "1272X952");
  EXPECT_EQ(c.GetPixelclock(), 1);
  EXPECT_STREQ(c.GetPixclkItemName(1), "Normal");
  // The release number picks both register and conversion: a gain of 64 becomes 319 in 0x35 here,
  // but 193 in 0x2F for the other release below.
  c.SetAnaloggain(64);
  EXPECT_EQ(o.sim->Register(0x35), 319);  // G3
  const std::string second = c.GetName();

  Opened other = Open(rig, 0x0547, 0xA008, 0x0001);
  EXPECT_STREQ(other.cam->GetResItemName(0), "1272x1016");
  other.cam->SetAnaloggain(64);
  EXPECT_EQ(other.sim->Register(0x2F), 193);  // G1
  const std::string first = other.cam->GetName();
  // Without their last digit the names must still differ, so the two releases have different model
  // names and not just different numbers.
  EXPECT_NE(first.substr(0, first.size() - 1), second.substr(0, second.size() - 1));
}

TEST(CamModels, BaseExposureAndRetimeT0) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC008);  // row 1 at 24000 kHz, 1292 clocks a line
  o.sim->ClearLog();
  // 40 ms * 24000 kHz / 1292 clocks = 743.03, cut to 743 lines.
  ASSERT_EQ(o.cam->SetExposure(40.0f), 0);
  auto w = RegisterWrites(*o.sim);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], std::make_pair(uint16_t(0x09), uint16_t(743)));
  // Halving the clock keeps the time: the line count halves and row 1 sends it.
  o.sim->ClearLog();
  // At half the clock 743 lines become 371.5, rounded to 372. That is 40.05 ms, within the
  // tolerance below.
  ASSERT_EQ(o.cam->SetPixelclock(1), 0);
  w = RegisterWrites(*o.sim);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].second, 372);
  EXPECT_NEAR(o.cam->GetExposure(), 40.0f, 0.1f);
}

TEST(CamModels, Row19LongExposureAndRetimeT2) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC005);
  o.sim->ClearLog();
  // An exposure this long takes two register writes, 0x03 before 0x04.
  ASSERT_EQ(o.cam->SetExposure(100.0f), 0);
  auto w = RegisterWrites(*o.sim);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], std::make_pair(uint16_t(0x03), uint16_t(448)));
  EXPECT_EQ(w[1], std::make_pair(uint16_t(0x04), uint16_t(2)));
  o.sim->ClearLog();
  // The same value again must send nothing.
  o.cam->SetExposure(100.0f);
  EXPECT_TRUE(RegisterWrites(*o.sim).empty());
  ASSERT_EQ(o.cam->SetPixelclock(1), 0);  // "Normal", 21600 kHz
  auto clocks = Requests(*o.sim, 0xB5);
  ASSERT_EQ(clocks.size(), 1u);
  EXPECT_EQ(clocks[0].index, 1304);
  EXPECT_EQ(clocks[0].value & 0xFF, 0xA1);
  // The time is kept across the change of clock, though the registers were set for the old one.
  EXPECT_NEAR(o.cam->GetExposure(), 100.0f, 0.1f);
  // Its resume sends resolution, clock, depth, gain and black level, no 0xBA.
  o.sim->ClearLog();
  o.cam->Resume();
  auto log = o.sim->Log();
  // Stops the test here if the log is too short, since the next lines index its first three
  // entries.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].request, 0xB4);
  EXPECT_EQ(log[1].request, 0xB5);
  EXPECT_EQ(log[2].request, 0xB9);
  EXPECT_TRUE(Requests(*o.sim, 0xBA).empty());
}

TEST(CamModels, Row23GainFollowsTheClock) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC009);
  CamBase& c = *o.cam;
  // 20 is allowed at the current clock but lies below the minimum of 31 that "Lower" brings. The
  // clock change therefore has to raise the gain and write it to the camera.
  c.SetAnaloggain(20);
  o.sim->ClearLog();
  ASSERT_EQ(c.SetPixelclock(3), 0);  // "Lower"
  int mn, mx, st;
  c.GetAnaloggainRange(&mn, &mx, &st);
  EXPECT_EQ(mn, 31);
  EXPECT_EQ(c.GetAnaloggain(), 31);
  EXPECT_EQ(o.sim->Register(0x01), 31);
  // Going back lowers the minimum to 8, but the gain stays at 31: the earlier 20 is not restored.
  c.SetPixelclock(0);
  c.GetAnaloggainRange(&mn, &mx, &st);
  EXPECT_EQ(mn, 8);
  EXPECT_EQ(c.GetAnaloggain(), 31);
}

TEST(CamModels, Row25ExposureRegistersAndBlackLevel) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC00C);
  o.sim->ClearLog();
  // An exposure of zero is accepted and still writes a count of 1, in 0xA3 after 0xA2.
  ASSERT_EQ(o.cam->SetExposure(0.0f), 0);
  auto w = RegisterWrites(*o.sim);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], std::make_pair(uint16_t(0xA2), uint16_t(0)));
  EXPECT_EQ(w[1], std::make_pair(uint16_t(0xA3), uint16_t(1)));
  EXPECT_EQ(o.cam->SetBlacklevel(10), 0);
  EXPECT_EQ(o.sim->Register(0xA1), 70);
  // 101 is out of range and gets -2. Row 1 below has no adjustable level and answers -4 even to a
  // valid 10.
  EXPECT_EQ(o.cam->SetBlacklevel(101), -2);
  Opened fixed = Open(rig, 0x0547, 0xC008);
  EXPECT_EQ(fixed.cam->SetBlacklevel(10), -4);
}

TEST(CamModels, Row13GeneralPurposeOutputs) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xA004);
  o.sim->ClearLog();
  // One request carries the whole change.
  EXPECT_EQ(o.cam->SetGpio(2, 1), 0);
  auto r = Requests(*o.sim, 0xB8);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].value, 0x161);
  EXPECT_EQ(r[0].index, 0);
  int on = 0;
  EXPECT_EQ(o.cam->Gpio(2, &on), 0);
  EXPECT_EQ(on, 1);
  // Switching output 2 on must leave output 1 off.
  EXPECT_EQ(o.cam->Gpio(1, &on), 0);
  EXPECT_EQ(on, 0);
  // The number is checked on both calls: 4 is refused when setting and 0 when reading.
  EXPECT_EQ(o.cam->SetGpio(4, 1), -2);
  EXPECT_EQ(o.cam->Gpio(0, &on), -2);
  Opened base = Open(rig, 0x0547, 0xC008);
  EXPECT_EQ(base.cam->SetGpio(1, 1), -4);
}

TEST(CamModels, Row13RetimeT1CarriesTheExposureInTheRequests) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xA004);  // 36000 kHz, line 3492
  // 50 * 36000 / 3492 = 515.46, cut to 515 lines.
  o.cam->SetExposure(50.0f);
  o.sim->ClearLog();
  ASSERT_EQ(o.cam->SetResolution(1, true), 0);  // line 2180
  auto r = Requests(*o.sim, 0xB4);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].value, 0xC6);
  const int lines = static_cast<int>(50.0 * 36000 / 3492);
  // Shorter lines need more of them for the same time: 3492 * 515 / 2180 = 824.94, rounded to 825.
  // The clock is unchanged, so it cancels out.
  EXPECT_EQ(r[0].index, static_cast<int>(3492.0L * lines * 36000 / 36000 / 2180 + 0.5L));
  // The new line count travelled in the index of the resolution request, so no exposure register
  // may be written as well.
  EXPECT_TRUE(RegisterWrites(*o.sim).empty());
}
