// Corrections, automatic exposure, the gain search, saving and the
// configuration index of the USB camera base.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cam_test_rig.h"
#include "camera/kernel/ImageEncoders.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"

using namespace camtest;
using namespace lumakern;

namespace {

std::vector<uint8_t> FlatFrame(int w, int h, int bits, const uint8_t bgr[3], int pattern) {
  std::vector<uint8_t> buf(512 + static_cast<size_t>(w) * h * bits / 8 + 4128, 0);
  auto* r = reinterpret_cast<CamImage*>(buf.data());
  FillImageRecord(r, w, h, 1, bits, 512, buf.data() + 512, 0, 0);
  r->bayerPattern = static_cast<uint8_t>(pattern);
  uint8_t* p = buf.data() + 512;
  // Pattern 3 (RG/GB) as the demosaic reads it: fill so that every channel is flat.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool ey = y % 2 == 0, ex = x % 2 == 0;
      uint8_t v = (ey && ex) ? bgr[2] : (!ey && !ex) ? bgr[0] : bgr[1];
      const size_t i = static_cast<size_t>(y) * w + x;
      if (bits == 8)
        p[i] = v;
      else
        p[2 * i + 1] = v;
    }
  return buf;
}

// The image writers the library fills when it opens.
struct Writers {
  Writers() { InitImageEncoders(); }
  ~Writers() { FreeImageEncoders(); }
};

std::filesystem::path TempDir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(CamAuto, AutomaticExposureStepsTowardTheTarget) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC008);  // row 1
  CamBayer& c = *o.bayer();
  c.SetExposure(10.0f);
  const float before = c.GetExposure();
  const uint8_t grey120[3] = {120, 120, 120};
  auto f = FlatFrame(16, 16, 8, grey120, 0);
  c.AutoExposureStep(reinterpret_cast<CamImage*>(f.data()), 0);
  EXPECT_FLOAT_EQ(c.GetExposure(), before);  // within 16 of the target 110
  const uint8_t grey50[3] = {50, 50, 50};
  auto d = FlatFrame(16, 16, 8, grey50, 0);
  c.AutoExposureStep(reinterpret_cast<CamImage*>(d.data()), 0);
  EXPECT_NEAR(c.GetExposure(), before * 110 / 50, 0.1f);
  // With a period the step runs on the first frame and then every period-th.
  c.SetExposure(10.0f);
  const float e0 = c.GetExposure();
  c.AutoExposureStep(reinterpret_cast<CamImage*>(d.data()), 3);
  const float e1 = c.GetExposure();
  EXPECT_GT(e1, e0);
  c.AutoExposureStep(reinterpret_cast<CamImage*>(d.data()), 3);
  c.AutoExposureStep(reinterpret_cast<CamImage*>(d.data()), 3);
  EXPECT_FLOAT_EQ(c.GetExposure(), e1);
}

TEST(CamAuto, WhiteBalanceOverARectangle) {
  CamModel1 cam;  // colour, pattern 3
  struct Case {
    uint8_t b, g, r;
    int g0, g1, g2;
  };
  // Means 40, 80, 100 give gains 160, 80, 64; means 10, 50, 100 give A = 2400:
  // 240, 48 and 24 (all inside the records' range of 16 to 240).
  const Case cases[] = {{40, 80, 100, 160, 80, 64}, {10, 50, 100, 240, 48, 24}};
  for (const auto& k : cases) {
    CamModel1 c;
    const uint8_t bgr[3] = {k.b, k.g, k.r};
    auto f = FlatFrame(32, 32, 8, bgr, 3);
    const int rect[4] = {8, 8, 24, 24};
    ASSERT_EQ(c.CalcWhiteBalance(reinterpret_cast<CamImage*>(f.data()), rect), 0);
    int g0, g1, g2;
    c.GetChannelGain(&g0, &g1, &g2);
    EXPECT_EQ(g0, k.g0);
    EXPECT_EQ(g1, k.g1);
    EXPECT_EQ(g2, k.g2);
  }
  const uint8_t bgr[3] = {40, 80, 100};
  auto f = FlatFrame(32, 32, 8, bgr, 3);
  const int empty[4] = {10, 10, 10, 20};
  EXPECT_EQ(cam.CalcWhiteBalance(reinterpret_cast<CamImage*>(f.data()), empty), -2);
  CamModel14 mono;
  EXPECT_EQ(mono.CalcWhiteBalance(reinterpret_cast<CamImage*>(f.data()), nullptr), -4);
}

TEST(CamAuto, GainSearchMeasuresEveryPeriodAndStopsAtTheTopGain) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001);  // row 37: gain up to 1023
  CamBayer& c = *o.bayer();
  const uint8_t dim[3] = {40, 40, 40};
  auto f = FlatFrame(64, 64, 8, dim, 0);
  auto* rec = reinterpret_cast<CamImage*>(f.data());
  ASSERT_EQ(c.FluorescenceGuide(1, 0), 0);
  EXPECT_EQ(c.GetAnaloggain(), 244);
  EXPECT_EQ(c.AutoRangeStep(rec, 3), -3);
  EXPECT_EQ(c.AutoRangeStep(rec, 3), -3);
  EXPECT_EQ(c.GetAnaloggain(), 244);
  EXPECT_EQ(c.AutoRangeStep(rec, 3), -3);  // measured, too dim: gain raised
  EXPECT_EQ(c.GetAnaloggain(), 244 + 161);
  c.SetAnaloggain(900);  // above 1023 - 161: final
  c.AutoRangeStep(rec, 3);
  c.AutoRangeStep(rec, 3);
  EXPECT_EQ(c.AutoRangeStep(rec, 3), 1);
  // Without long exposures the guide is refused.
  Opened one = Open(rig, 0x0547, 0xC008);
  EXPECT_EQ(one.cam->FluorescenceGuide(2, 0), -4);
}

TEST(CamAuto, CaptureAtAnotherResolutionThenReturn) {
  Rig rig;
  Writers writers;
  Opened o = Open(rig, 0x0547, 0xC008);
  CamBase& c = *o.cam;
  c.Resume();
  const auto dir = TempDir("cam_auto_capture");
  const std::string base = (dir / "shot").string();
  c.SetImageFormat(1 + 8);
  ASSERT_EQ(c.SaveImage(base, 1), 0);
  auto buf = FrameBuffer(c);
  std::vector<uint8_t> out(512 + 1280 * 1024 * 3 + 4128);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  ASSERT_EQ(Record(buf)->width, 640);  // the pending item was sent before the read
  ASSERT_EQ(c.DecodeRaw2Image(reinterpret_cast<CamImage*>(buf.data()), out.data(), 1), 0);
  EXPECT_TRUE(std::filesystem::exists(base + ".raw"));
  EXPECT_TRUE(std::filesystem::exists(base + ".jpg"));
  EXPECT_EQ(std::filesystem::file_size(base + ".raw"), 512u + 640 * 480);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  EXPECT_EQ(Record(buf)->width, 1280);  // back at the remembered item
  std::filesystem::remove_all(dir);
}

TEST(CamAuto, SaveFileChecksTheRecordAndWritesEachFormat) {
  Rig rig;
  Writers writers;
  Opened o = Open(rig, 0x0547, 0xA004);
  CamBase& c = *o.cam;
  c.Resume();
  auto buf = FrameBuffer(c);
  ASSERT_EQ(c.GetRawData(buf.data(), static_cast<int>(buf.size())), 0);
  const auto dir = TempDir("cam_auto_savefile");
  const std::string base = (dir / "frame").string();
  EXPECT_EQ(c.SaveFile(nullptr, base, 8), -2);
  std::vector<uint8_t> bad(buf.begin(), buf.begin() + 1024);
  bad[0] = 'X';
  EXPECT_EQ(c.SaveFile(reinterpret_cast<CamImage*>(bad.data()), base, 8), -4);
  EXPECT_FALSE(std::filesystem::exists(base + ".jpg"));
  ASSERT_EQ(c.SaveFile(reinterpret_cast<CamImage*>(buf.data()), base, 1 + 4 + 16), 0);
  EXPECT_TRUE(std::filesystem::exists(base + ".raw"));
  EXPECT_TRUE(std::filesystem::exists(base + ".png"));
  EXPECT_TRUE(std::filesystem::exists(base + ".bmp"));
  // The raw file carries the capture details.
  std::ifstream raw(base + ".raw", std::ios::binary);
  uint8_t head[48];
  raw.read(reinterpret_cast<char*>(head), 48);
  EXPECT_EQ(head[30] | (head[31] << 8), 0xA004);
  EXPECT_EQ(head[32] | (head[33] << 8), 0x0547);
  std::filesystem::remove_all(dir);
}

TEST(CamAuto, ConfigurationIndexFile) {
  CamModel1 cam;
  const auto dir = TempDir("cam_auto_config");
  const std::string folder = dir.string() + "/";
  EXPECT_EQ(cam.GetCurrentConfiguration(folder), 0);
  {
    std::ofstream f(folder + cam.NamePrefix(), std::ios::binary);
    f.write("\x03\x00\x00", 3);
  }
  EXPECT_EQ(cam.GetCurrentConfiguration(folder), 0);
  {
    std::ofstream f(folder + cam.NamePrefix(), std::ios::binary | std::ios::trunc);
    f.write("\x05\x01\x00\x00", 4);
  }
  EXPECT_EQ(cam.GetCurrentConfiguration(folder), 261);
  EXPECT_EQ(cam.SaveConfiguration(3, folder), 0);
  EXPECT_EQ(cam.LoadConfiguration(3, folder), 0);
  std::filesystem::remove_all(dir);
}

TEST(CamAuto, FlatFieldReferenceAndCorrection) {
  CamModel14 cam;
  const uint8_t grey[3] = {100, 100, 100};
  auto flat = FlatFrame(24, 24, 8, grey, 0);
  EXPECT_EQ(cam.CalcFlatfield(reinterpret_cast<CamImage*>(flat.data()), 1), -4);
  ASSERT_EQ(cam.CalcFlatfield(reinterpret_cast<CamImage*>(flat.data()), 0), 0);
  cam.SetFlatfieldState(1);
  auto frame = FlatFrame(24, 24, 8, grey, 0);
  std::vector<uint8_t> out(512 + 24 * 24 + 4128);
  ASSERT_EQ(cam.DecodeRaw2Image(reinterpret_cast<CamImage*>(frame.data()), out.data(), 1), 0);
  EXPECT_EQ(Record(out)->width, 16);
}
