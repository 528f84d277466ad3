// Raw frame reading and decoding per model against the simulated camera, one
// case per frame layout.
#include <cstring>

#include "cam_test_rig.h"
#include "camera/kernel/ImageGeometry.h"

using namespace camtest;
using namespace lumakern;

namespace {

// Reads one frame into buf and hands on GetRawData's code. The tests below meet these: 0 for a
// good frame, 1 for a frame flagged to be skipped, -2 for a buffer that is too small, -3 for a
// frame that did not come or was dropped, and 5 or -5 when a hot-pixel search ran on it.
int Read(Opened& o, std::vector<uint8_t>& buf) {
  return o.cam->GetRawData(buf.data(), static_cast<int>(buf.size()));
}

}  // namespace

TEST(CamReads, ThreeByteTrailerWithSkipFlagAndWrongLength) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xA007);  // row 10
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(Read(o, buf), 0);
  EXPECT_EQ(Record(buf)->width, 2048);
  EXPECT_EQ(Record(buf)->height, 1536);
  oz::sim::SimFaults f;
  f.skipFrames = 1;
  o.sim->SetFaults(f);
  EXPECT_EQ(Read(o, buf), 1);
  EXPECT_EQ(Record(buf)->width, 2048);  // read and described
  // The reset leaves one fault at a time, so each -3 below has a single cause.
  f = {};
  f.shortFrames = 1;
  o.sim->SetFaults(f);
  EXPECT_EQ(Read(o, buf), -3);
  f = {};
  f.badMarkerFrames = 1;
  o.sim->SetFaults(f);
  EXPECT_EQ(Read(o, buf), -3);
  // A buffer that cannot take the transfer is refused before reading.
  const uint32_t frames = o.sim->FrameCount();
  // Room for the 2048 x 1536 one-byte samples alone, 3,145,728 bytes, with nothing left for the
  // record header in front of them.
  std::vector<uint8_t> small(2048 * 1536);
  EXPECT_EQ(o.cam->GetRawData(small.data(), static_cast<int>(small.size())), -2);
  EXPECT_EQ(o.sim->FrameCount(), frames);
}

TEST(CamReads, OversizeFramesAndTheRegionInTheCamera) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xA007, 0xB002);  // row 10, release 0xB002
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(Read(o, buf), 0);
  ASSERT_EQ(o.cam->SetRoi(100, 50, 400, 300), 0);
  // SetRoi succeeds at once, but the region takes effect through the next read, which gives up its
  // own frame. The frame after it is the first with the new size.
  EXPECT_EQ(Read(o, buf), -3);  // the region goes to the camera
  EXPECT_TRUE(o.sim->RegionActive());
  ASSERT_EQ(Read(o, buf), 0);
  // The raw frame is 8 larger each way than the 400 x 300 asked for: 4 pixels on each side, the
  // border that DecodeRaw2Image cuts off in the decoding tests below.
  EXPECT_EQ(Record(buf)->width, 408);
  EXPECT_EQ(Record(buf)->height, 308);
}

TEST(CamReads, OneAndFourByteTrailers) {
  Rig rig;
  Opened three = Open(rig, 0x0547, 0xF008);  // row 3: one byte, no marker
  three.cam->Resume();
  auto b3 = FrameBuffer(*three.cam);
  ASSERT_EQ(Read(three, b3), 0);
  EXPECT_EQ(Record(b3)->width, 1280);

  Opened row18 = Open(rig, 0x0547, 0xAC11);  // row 18: four bytes, flag in the third
  row18.cam->Resume();
  ASSERT_EQ(row18.cam->SetRawDepth(16), 0);
  auto b18 = FrameBuffer(*row18.cam);
  ASSERT_EQ(Read(row18, b18), 0);
  const CamImage* r = Record(b18);
  EXPECT_EQ(r->bits, 16);
  EXPECT_EQ(r->width, 2592);
  oz::sim::SimFaults f;
  f.skipFrames = 1;
  row18.sim->SetFaults(f);
  // The skip flag sits at a different trailer position here than on row 10, yet has to give the
  // same code.
  EXPECT_EQ(Read(row18, b18), 1);
}

TEST(CamReads, SixteenBitBigEndianSamplesLeaveLittleEndian) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001);  // row 37: 2736 x 2200
  o.sim->SetPicture(oz::sim::Picture::Gel);
  o.cam->SetExposure(200.0f);
  o.cam->Resume();
  // This buffer also takes the 16-bit frame further down, so the RecvMemSize it is made from has
  // to cover two bytes per sample even while the depth is still 8.
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(Read(o, buf), 0);
  // The next read overwrites buf, so the 8-bit frame is copied first: 512 header bytes and 2736 x
  // 2200 = 6,019,200 samples.
  std::vector<uint8_t> eight(buf.begin(), buf.begin() + 512 + 2736 * 2200);
  ASSERT_EQ(o.cam->SetPixelclock(2), 0);
  ASSERT_EQ(o.cam->SetRawDepth(16), 0);
  ASSERT_EQ(Read(o, buf), 0);
  const CamImage* r = Record(buf);
  ASSERT_EQ(r->bits, 16);
  EXPECT_EQ(r->width, 2736);
  EXPECT_EQ(r->height, 2200);
  // The same exposure time at the halved clock: the samples are the 8-bit
  // frame's scaled by 256 (up to noise); a wrong byte order would not be.
  const int a = Sample16(r, 1500, 1100), b = Sample16(r, 1, 1);
  // The same pixel as Sample16(r, 1500, 1100), addressed by hand: 1100 rows of 2736 plus 1500,
  // behind the 512-byte header.
  const int e = eight[512 + 1100 * 2736 + 1500];
  // Keeps the comparison below meaningful: with a tolerance of 8, a dark pixel would match a
  // 16-bit sample of 0.
  EXPECT_GT(e, 10);
  // With e = 100 the sample should be near 25600 (0x6400). Swapped bytes would give 0x0064 = 100,
  // which divided by 256 is about 0.4 and far outside the tolerance.
  EXPECT_NEAR(a / 256.0, e, 8.0);
  EXPECT_LT(b, 256 * 2);  // the border carries the black level only
}

TEST(CamReads, SoftwareBinningOfTheSingleModeCameras) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE004);  // row 27: every item is the 1360 x 1024 mode
  o.cam->Resume();
  o.cam->SetRawDepth(16);
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(Read(o, buf), 0);
  EXPECT_EQ(Record(buf)->width, 1360);
  ASSERT_EQ(o.cam->SetResolution(2, false), 0);
  ASSERT_EQ(Read(o, buf), 0);
  // Both sides are a quarter of the full mode: 1360 / 4 = 340 and 1024 / 4 = 256.
  EXPECT_EQ(Record(buf)->width, 340);
  EXPECT_EQ(Record(buf)->height, 256);
}

TEST(CamReads, HeaderFirstDoubleTransferOfTheHalfWidthItem) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC005);  // row 19
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(Read(o, buf), 0);
  EXPECT_EQ(Record(buf)->width, 1280);
  ASSERT_EQ(o.cam->SetResolution(2, false), 0);  // "632X504 Bin*"
  ASSERT_EQ(Read(o, buf), 0);
  // The raw record keeps the border that the item's name leaves out: 632 + 8 = 640 and 504 + 8 =
  // 512.
  EXPECT_EQ(Record(buf)->width, 640);
  EXPECT_EQ(Record(buf)->height, 512);
}

TEST(CamReads, TaggedFramesOfRow25) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xC00C);
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(Read(o, buf), 0);
  EXPECT_EQ(Record(buf)->width, 1920);
  oz::sim::SimFaults f;
  f.badMarkerFrames = 1;
  o.sim->SetFaults(f);
  EXPECT_EQ(Read(o, buf), -3);
  // No reset of the faults is needed: the one bad marker was used up by the failed read, so the
  // 16-bit frame must arrive whole.
  ASSERT_EQ(o.cam->SetRawDepth(16), 0);
  ASSERT_EQ(Read(o, buf), 0);
  EXPECT_EQ(Record(buf)->bits, 16);
}

TEST(CamReads, MonochromeMosaicDecodesToAGreyImageWithoutTheBorder) {
  Rig rig;
  oz::sim::SimProfile p;
  // The product number does double duty: the simulated camera reports it, and Open passes it to
  // CreateUsbCamera to choose the model class.
  p.product = 0xC00B;  // rows 4 to 6 sensor, base read (header first)
  p.layout = oz::sim::FrameLayout::HeaderFirst;
  p.modes = {{0xC0, 1280, 1024, 0, 1514, 0}};
  p.clocks = {{0xA0, 40000}, {0xA1, 30000}, {0xA2, 20000}};
  Opened o = Open(rig, p);
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(Read(o, buf), 0);
  // Sized for the full 1280 x 1024 mosaic, although the decoded image comes out smaller.
  std::vector<uint8_t> out(512 + 1280 * 1024 + 4128);
  ASSERT_EQ(o.cam->DecodeRaw2Image(reinterpret_cast<CamImage*>(buf.data()), out.data(), 1), 0);
  const CamImage* img = Record(out);
  // Four pixels go from each side: 1280 - 8 = 1272 and 1024 - 8 = 1016.
  EXPECT_EQ(img->width, 1272);
  EXPECT_EQ(img->height, 1016);
  EXPECT_EQ(img->channels, 1);
}

TEST(CamReads, ColourAndMonochromeDecodeOfTheBase) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xA004);  // row 13, colour
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(Read(o, buf), 0);
  std::vector<uint8_t> out(512 + 2592 * 1944 * 3 + 4128);
  ASSERT_EQ(o.cam->DecodeRaw2Image(reinterpret_cast<CamImage*>(buf.data()), out.data(), 1), 0);
  EXPECT_EQ(Record(out)->width, 2584);
  EXPECT_EQ(Record(out)->channels, 3);
  EXPECT_EQ(Record(out)->decoded, 1);
  // Only the depth field of a good frame is changed, so the -2 can come from nothing but the check
  // of that field.
  reinterpret_cast<CamImage*>(buf.data())->bits = 12;
  EXPECT_EQ(o.cam->DecodeRaw2Image(reinterpret_cast<CamImage*>(buf.data()), out.data(), 1), -2);
}

TEST(CamReads, UnplugMidFrameAndTimeOutAreFailures) {
  Rig rig;
  std::vector<std::pair<std::string, bool>> events;
  // Registered before the camera is plugged, so an arrival may be recorded too. That is why the
  // check further down looks at the last event and not at the first.
  const int id = oz::usb::AddDeviceChangeListener(
      [&](const std::string& path, bool arrived) { events.emplace_back(path, arrived); });
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001);
  auto buf = FrameBuffer(*o.cam);
  // Not streaming: the read waits no longer than its time-out.
  const uint32_t t0 = rig.clock->TickMs();
  EXPECT_EQ(Read(o, buf), -3);
  // Both ticks come from the rig's manual clock, so the limit of 60 seconds is simulated time. The
  // unsigned difference stays right even if the counter wraps.
  EXPECT_LT(rig.clock->TickMs() - t0, 60000u);
  o.cam->Resume();
  ASSERT_EQ(Read(o, buf), 0);
  oz::sim::SimFaults f;
  f.unplugMidFrame = true;
  o.sim->SetFaults(f);
  EXPECT_EQ(Read(o, buf), -3);
  // Must stop the test when the list is empty, since back() on an empty vector is undefined.
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(events.back().second);
  // Once unplugged, the camera keeps failing; the earlier good frame is not handed out again.
  EXPECT_EQ(Read(o, buf), -3);
  // The callback holds a reference to events, so it has to be removed before that vector goes out
  // of scope.
  oz::usb::RemoveDeviceChangeListener(id);
}

TEST(CamReads, FramesComeAtTheExposurePace) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE004);
  o.cam->SetExposure(5000.0f);
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  // This read only brings the test to a frame boundary. The time measured next then spans one full
  // exposure, without the start of streaming in it.
  ASSERT_EQ(Read(o, buf), 0);
  const uint32_t t0 = rig.clock->TickMs();
  ASSERT_EQ(Read(o, buf), 0);
  const uint32_t dt = rig.clock->TickMs() - t0;
  // The exposure of 5000 is in milliseconds; the window allows 10 ms less and 100 ms more.
  EXPECT_GE(dt, 4990u);
  EXPECT_LE(dt, 5100u);
}

TEST(CamReads, EveryBuiltInCameraDeliversAndDecodesFramesAtBothDepths) {
  Rig rig;
  struct Case {
    uint16_t vendor, product, bcd;
  };
  const Case cases[] = {{0x0547, 0xC008, 0},      {0x0547, 0xF008, 0},      {0x0547, 0xA007, 0},
                        {0x0547, 0xA007, 0xB002}, {0x0547, 0xA004, 0},      {0x0547, 0xA004, 0xB002},
                        {0x0547, 0xA006, 0},      {0x0547, 0xA006, 0xB002}, {0x0547, 0xAC11, 0},
                        {0x0547, 0xC005, 0},      {0x0547, 0xC00C, 0},      {0x0547, 0xD004, 0},
                        {0x0547, 0xE004, 0},      {0x0547, 0xD006, 0},      {0x0547, 0xE006, 0},
                        {0x0547, 0xE009, 0},      {0x0547, 0xE00A, 0},      {0x0547, 0xE00A, 0xA001},
                        {0x0547, 0xE00A, 0xB001}, {0x0547, 0xE80A, 0},      {0x0547, 0xE00B, 0},
                        {0x0547, 0xE00B, 0xA001}, {0x0547, 0xE00C, 0},      {0x0547, 0xE00C, 0xA001},
                        {0x0547, 0xE00C, 0xA106}, {0x0547, 0xE80C, 0xA001}, {0x5453, 0x6401, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.product << " release " << k.bcd);
    Opened o = Open(rig, k.vendor, k.product, k.bcd);
    ASSERT_NE(o.cam, nullptr);
    o.cam->Resume();
    for (int bits : {8, 16}) {
      // A camera that refuses 16 bits is left out for that depth only; its 8-bit pass has already
      // run.
      if (bits == 16 && o.cam->SetRawDepth(16) != 0) continue;
      auto buf = FrameBuffer(*o.cam);
      int r = -3;
      // Starting r at a failure code gets the loop going. Up to three reads may then fail, as they
      // can after a change of settings, before the fourth has to deliver.
      for (int attempt = 0; attempt < 4 && r != 0; ++attempt) r = Read(o, buf);
      ASSERT_EQ(r, 0) << bits;
      const CamImage* rec = Record(buf);
      ASSERT_TRUE(HasImageTag(rec));
      EXPECT_EQ(rec->bits, bits);
      EXPECT_GT(rec->width, 0);
      // Sized for the largest result, three channels of two bytes, whatever depth and channel
      // count this camera decodes to.
      const size_t outSize = 512 + static_cast<size_t>(rec->width) * rec->height * 3 * 2 + 4128;
      std::vector<uint8_t> out(outSize);
      EXPECT_EQ(o.cam->DecodeRaw2Image(reinterpret_cast<CamImage*>(buf.data()), out.data(), 1), 0);
      EXPECT_EQ(Record(out)->channels, o.cam->GetImageChannles());
    }
  }
}

TEST(CamReads, HotPixelSearchRunsOnTheNextFrame) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xA007);  // row 10 keeps a hot-pixel list
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  // This only places a request. The search runs inside the next read, whose return value then
  // reports the search and not the plain 0.
  o.cam->CalcDefectCorrection();
  const int r = Read(o, buf);
  // Either code proves that the search ran; how it came out is left open.
  EXPECT_TRUE(r == 5 || r == -5) << r;
  EXPECT_EQ(Read(o, buf), 0);  // the request is used up
  // Switching the correction on must not disturb ordinary reads, whatever the search found.
  EXPECT_EQ(o.cam->SetDefectCorrectionState(1), 0);
  EXPECT_EQ(Read(o, buf), 0);
}

TEST(CamReads, Row17FixedFrameSizesOfRelease0xA102) {
  Rig rig;
  oz::sim::SimProfile p;
  p.product = 0xA003;
  p.bcdDevice = 0xA102;
  // Without a trailer there is no marker or skip flag to place, hence the two offsets of -1. A bad
  // frame can then be told by its length, as the short frame at the end of this test shows.
  p.trailerLength = 0;
  p.markerOffset = -1;
  p.skipFlagOffset = -1;
  // The fourth number is the frame size in bytes. The first mode is exactly 3664 x 2748 =
  // 10,068,672, but the second is 2,517,168, which is four rows of 1832 more than 1832 x 1370, so
  // the size can't be worked out from width and height alone.
  p.modes = {{0xC0, 3664, 2748, 10068672, 3711, 0}, {0xC1, 1832, 1370, 2517168, 3711, 0}};
  p.clocks = {{0xA0, 36000}, {0xA1, 30000}, {0xA2, 24000}, {0xA3, 18000}, {0xA4, 12000}};
  Opened o = Open(rig, p);
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(Read(o, buf), 0);
  EXPECT_EQ(Record(buf)->width, 3664);
  // The clock request of this camera is sent by the reading thread.
  o.sim->ClearLog();
  ASSERT_EQ(o.cam->SetPixelclock(1), 0);
  EXPECT_TRUE(Requests(*o.sim, 0xB5).empty());
  ASSERT_EQ(Read(o, buf), 0);
  // The log was cleared just before SetPixelclock, so this counts the postponed request alone, and
  // shows that it is sent once.
  EXPECT_EQ(Requests(*o.sim, 0xB5).size(), 1u);
  oz::sim::SimFaults f;
  f.shortFrames = 1;
  o.sim->SetFaults(f);
  EXPECT_EQ(Read(o, buf), -3);
}

TEST(CamReads, DroppedFramesAfterAResolutionChangeAndBlackFrames) {
  Rig rig;
  oz::sim::SimProfile p30;  // row 30: interlaced fields, two frames dropped after a change
  p30.product = 0xE001;
  p30.gainRegister = 0x01;
  p30.fineRegister = 0x63;
  p30.coarseRegister = 0x62;
  p30.modes = {{0xC1, 2576, 1994, 5136384, 2895, 0}, {0xC0, 2576, 997, 2568192, 2895, 0}};
  p30.clocks = {{0xA0, 30000}, {0xA1, 20000}, {0xA2, 10000}};
  Opened o = Open(rig, p30);
  o.cam->Resume();
  auto buf = FrameBuffer(*o.cam);
  ASSERT_EQ(o.cam->SetResolution(2, false), 0);
  // These are the two frames dropped after the change; each one costs the caller a read that
  // returns -3.
  EXPECT_EQ(Read(o, buf), -3);
  EXPECT_EQ(Read(o, buf), -3);
  ASSERT_EQ(Read(o, buf), 0);
  EXPECT_EQ(Record(buf)->width, 1288);  // 2576 x 1920 binned 2 x 2
  EXPECT_EQ(Record(buf)->height, 960);

  oz::sim::SimProfile p24;  // row 24: an all-black frame during a long exposure is dropped
  p24.product = 0xA009;
  p24.gainRegister = 0x01;
  p24.fineRegister = 0x03;
  p24.coarseRegister = 0x04;
  p24.modes = {{0xC0, 2048, 1536, 3192832, 2232, 0}};
  p24.clocks = {{0xA0, 40000}, {0xA1, 32000}, {0xA2, 24000}, {0xA3, 16000}};
  Opened b = Open(rig, p24);
  b.cam->Resume();
  auto bb = FrameBuffer(*b.cam);
  // An exposure of 81 lines: 2232 clocks per line at 40000 clocks per millisecond give 0.0558 ms,
  // so 81 lines last 4.5198 ms. The added 0.001 keeps rounding from making it 80.
  b.cam->SetExposure(static_cast<float>(81.0 * 2232 / 40000 + 0.001));
  oz::sim::SimFaults f;
  f.blackFrames = 1;
  b.sim->SetFaults(f);
  EXPECT_EQ(Read(b, bb), -3);
  // One line less, 4.464 ms, is no longer a long exposure, so the same black frame is delivered.
  // The two cases pin the limit between 80 and 81 lines.
  b.cam->SetExposure(static_cast<float>(80.0 * 2232 / 40000 + 0.001));
  // Set again because the first black frame used up the count of 1.
  b.sim->SetFaults(f);
  EXPECT_EQ(Read(b, bb), 0);
}
