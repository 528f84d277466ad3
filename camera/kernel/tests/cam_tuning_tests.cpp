// Image tuning and decoding of the USB camera base on small hand-made frames
// (no device needed).
#include <cstring>

#include "cam_test_rig.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"

using namespace lumakern;

namespace {

// A raw frame buffer: 512-byte header with the record, then a mosaic.
std::vector<uint8_t> RawFrame(int w, int h, int bits, uint32_t seed) {
  // The 4128 bytes behind the pixels equal the 4 x 258 x 4 that the histogram test in
  // test_image_bounds.cpp reserves for its blocks. The cast makes the size calculation run in
  // size_t.
  std::vector<uint8_t> buf(512 + static_cast<size_t>(w) * h * bits / 8 + 4128, 0);
  auto* r = reinterpret_cast<CamImage*>(buf.data());
  FillImageRecord(r, w, h, 1, bits, 512, buf.data() + 512, 0, 0);
  // Only the pixels are filled; the record in the header and the room behind the mosaic stay as
  // they are.
  for (size_t i = 512; i < 512 + static_cast<size_t>(w) * h * bits / 8; ++i) {
    // A linear congruential step that wraps at 32 bits, so a given seed always makes the same
    // frame. The sample is taken from bit 16 upwards because the low bits of such a generator
    // repeat quickly.
    seed = seed * 1103515245u + 12345u;
    buf[i] = static_cast<uint8_t>(seed >> 16);
  }
  return buf;
}

CamImage* Rec(std::vector<uint8_t>& b) { return reinterpret_cast<CamImage*>(b.data()); }

// Copies the pixel bytes alone, so two images compare equal even when their headers differ in
// length or address.
std::vector<uint8_t> Pixels(const CamImage* r) {
  return std::vector<uint8_t>(ImagePixels(r), ImagePixels(r) + ImageBytes(r));
}

}  // namespace

// With all settings at their defaults the tone mapping must change nothing, so the decoder has to
// match demosaic, crop and flip done by hand in that order.
TEST(CamTuning, NeutralColourDecodeEqualsTheDemosaicedImage) {
  CamModel1 cam;  // colour, pattern 3
  auto raw = RawFrame(24, 16, 8, 7);
  std::vector<uint8_t> out(512 + 24 * 16 * 3 + 4128);
  ASSERT_EQ(cam.DecodeRaw2Image(Rec(raw), out.data(), 1), 0);
  CamImage* expected = CreateImageRecord(24, 16, 8, 3, 48, 0);
  ASSERT_TRUE(DemosaicBilinear(Rec(raw), expected, 3));
  // The last argument of 1 in the decode above asks for the border to be cut: 24 x 16 less 4 on
  // each side is 16 x 8. The decodes below that pass 0 keep the full size.
  ASSERT_TRUE(CropImage(expected, 4, 4, 16, 8));
  FlipImage(expected, 0);  // flip code 0 turns the bottom-up rows over
  const CamImage* img = reinterpret_cast<const CamImage*>(out.data());
  EXPECT_EQ(img->width, 16);
  EXPECT_EQ(img->height, 8);
  EXPECT_EQ(Pixels(img), Pixels(expected));
  FreeImageRecord(expected);
}

TEST(CamTuning, OnlyTheLastSettingBeforeADecodeCounts) {
  CamModel14 cam;  // monochrome
  auto raw = RawFrame(16, 16, 8, 3);
  CamImage* flipped = CreateImageRecord(16, 16, 8, 1, 48, 0);
  std::memcpy(ImagePixels(flipped), ImagePixels(Rec(raw)), 16 * 16);
  FlipImage(flipped, 0);  // the decoder flips before the tone mapping
  // Copied out before the record is freed; these are the samples as they reach the tone mapping.
  std::vector<uint8_t> before(Pixels(flipped));
  FreeImageRecord(flipped);
  // This value must leave no trace. Had the two settings been applied one after the other, the
  // result would differ from the single table for 60.
  cam.SetContrast(200);
  cam.SetContrast(60);
  std::vector<uint8_t> out(512 + 16 * 16 + 4128);
  ASSERT_EQ(cam.DecodeRaw2Image(Rec(raw), out.data(), 0), 0);
  uint8_t contrast[256], gamma[256];
  BuildContrastTable(60, contrast, 256);
  BuildGammaTable(100, gamma, 256);
  const CamImage* img = reinterpret_cast<const CamImage*>(out.data());
  const uint8_t* p = ImagePixels(img);
  const size_t n = 16 * 16;
  // Contrast is looked up first and its result then goes through gamma; swapping the two gives
  // other values once gamma is not neutral. The loop ends at n - 2 = 254.
  for (size_t i = 0; i < n - 2; ++i) ASSERT_EQ(p[i], gamma[contrast[before[i]]]) << i;
  // The last two pixels are left as they were.
  EXPECT_EQ(p[n - 2], before[n - 2]);
  EXPECT_EQ(p[n - 1], before[n - 1]);
}

TEST(CamTuning, RangesAndColourOnlySettings) {
  CamModel14 mono;
  // A value out of range is ignored and not limited, so gamma stays at its default of 100.
  mono.SetGammaEx(160, 0);
  EXPECT_EQ(mono.GetGammaEx(0), 100);
  EXPECT_EQ(mono.GetGammaEx(3), -2);
  mono.SetGammaEx(120, 0);
  EXPECT_EQ(mono.GetGammaEx(0), 120);
  // Equal levels would make a range of zero width, so they are refused and the stored 0 to 255
  // remains.
  EXPECT_EQ(mono.SetStretch(100, 100, 0), -2);
  // Starting values that no correct answer has, so an output left unwritten shows up.
  int lo = -1, hi = -1;
  uint8_t automatic = 9;
  mono.GetStretch(&lo, &hi, &automatic);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 255);
  EXPECT_EQ(automatic, 0);
  EXPECT_EQ(mono.SetStretchEx(0, 255, 0, 3), -2);
  mono.SetSaturation(50);
  // -4 is the answer of a monochrome model to a colour-only setting, unlike the -2 for a bad
  // argument.
  EXPECT_EQ(mono.GetSaturation(), -4);
  uint8_t on = 0;
  EXPECT_EQ(mono.GetMonochrome(&on), -4);
  int g0, g1, g2;
  EXPECT_EQ(mono.GetChannelGain(&g0, &g1, &g2), -4);

  CamModel1 colour;
  EXPECT_EQ(colour.GetSaturation(), 100);
  colour.SetSaturation(300);
  EXPECT_EQ(colour.GetSaturation(), 100);
  // Each channel is judged by itself: 300 is refused and leaves the second gain at 64, while the
  // other two are taken.
  colour.SetChannelGain(64, 300, 80);
  ASSERT_EQ(colour.GetChannelGain(&g0, &g1, &g2), 0);
  EXPECT_EQ(g0, 64);
  EXPECT_EQ(g1, 64);
  EXPECT_EQ(g2, 80);
  colour.SetAETarget(200);
  EXPECT_EQ(colour.GetAETarget(), 110);
  EXPECT_EQ(CamModel16().GetSaturation(), 85);
}

TEST(CamTuning, SixteenBitMonochromeStretchWorksAtTwelveBits) {
  CamModel14 cam;
  ASSERT_EQ(cam.SetStretch(16, 32, 0), 0);
  CamImage* img = CreateImageRecord(8, 2, 16, 1, 48, 0);
  const uint16_t samples[16] = {0, 100, 4095, 4096, 5000, 6144, 8191, 8192, 9000, 65535, 12, 13, 14, 15, 16, 17};
  std::memcpy(ImagePixels(img), samples, sizeof samples);
  // Called without a decode, so the levels must count as soon as SetStretch returns.
  cam.ApplyStretch(img);
  uint16_t got[16];
  std::memcpy(got, ImagePixels(img), sizeof got);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[2], 0);
  EXPECT_EQ(got[3], 0);  // 4096 >> 4 = 256 = the low level
  // The levels 16 and 32 become 256 and 512 at twelve bits. 6144 >> 4 is 384, and 128 * 4095 / 256
  // gives 2047 in whole numbers; the shift comes last and makes it 32752.
  EXPECT_EQ(got[5], static_cast<uint16_t>(((6144 >> 4) - 256) * 4095 / 256 << 4));
  // 8192 >> 4 is 512, the high level itself, so it maps to the top value 4095, and 4095 << 4 is
  // 65520. Full 16-bit white can't be reached this way.
  EXPECT_EQ(got[7], 65520);
  EXPECT_EQ(got[9], 65520);
  FreeImageRecord(img);
}

TEST(CamTuning, MonochromeOutputOfSixteenBitColourTakesTheFirstSample) {
  CamModel1 cam;
  cam.SetMonochrome(1);
  CamImage* img = CreateImageRecord(4, 1, 16, 3, 48, 0);
  uint16_t px[12] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000};
  std::memcpy(ImagePixels(img), px, sizeof px);
  cam.ToneMapGrey(img);
  uint16_t got[12];
  std::memcpy(got, ImagePixels(img), sizeof got);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(got[k], 1000);
    EXPECT_EQ(got[3 + k], 4000);
  }
  EXPECT_EQ(got[6], 7000);  // the last two pixels stay
  EXPECT_EQ(got[8], 9000);
  FreeImageRecord(img);
}

TEST(CamTuning, ColourToneMappingAppliesGainThenGamma) {
  CamModel1 cam;
  // 64 is the neutral gain and 100 the neutral gamma. The first channel thus differs only by gain,
  // the third only by gamma and the second not at all, so each table can be checked alone.
  cam.SetChannelGain(128, 64, 64);
  cam.SetGammaEx(150, 2);
  {  // a decode commits the pending tables
    auto raw = RawFrame(8, 8, 8, 1);
    std::vector<uint8_t> out(512 + 8 * 8 * 3 + 4128);
    ASSERT_EQ(cam.DecodeRaw2Image(Rec(raw), out.data(), 0), 0);
  }
  // Three pixels are the fewest that show an effect, since the last two are left alone.
  CamImage* img = CreateImageRecord(3, 1, 8, 3, 48, 0);
  uint8_t px[9] = {50, 60, 70, 50, 60, 70, 50, 60, 70};
  std::memcpy(ImagePixels(img), px, sizeof px);
  cam.ToneMapColour(img);
  uint8_t gain[256], gamma[256];
  BuildGainTable(128, gain, 256);
  BuildGammaTable(150, gamma, 256);
  const uint8_t* p = ImagePixels(img);
  EXPECT_EQ(p[0], gain[50]);
  EXPECT_EQ(p[1], 60);
  EXPECT_EQ(p[2], gamma[70]);
  EXPECT_EQ(p[6], 50);  // last two pixels untouched
  FreeImageRecord(img);
}
