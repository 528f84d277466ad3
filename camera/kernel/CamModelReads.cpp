// Raw frame reading per camera model: how each model's firmware frames a frame
// on the bulk pipe (header first, or pixels followed by a trailer of one,
// three or four bytes, oversize transfers, tagged frames), the checks that the
// frame is whole, and the software binning, field interleaving, decimation and
// cropping that bring it into the library's form. Also the model decodes of
// rows 4 to 6 and 38.
//
// Beyond the checks the firmware framing asks for, every read makes sure that
// the caller's buffer holds the whole transfer and that the record never
// describes pixels beyond the bytes that arrived: a short frame is a failure.
#include <algorithm>
#include <cstring>

#include "camera/kernel/CamImage.h"
#include "camera/kernel/CamModels.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"

namespace lumakern {

// ---- shared pieces ----

CamModelCommon::Geometry CamModelCommon::ItemGeometry() const {
  // Without a resolution table the geometry is empty, not an error.
  if (!resTable_) return {0, 0, 0};
  const ResItem& r = Res(resItem_);
  return {r.width, r.height, r.transferBytes};
}

CamModelCommon::Geometry CamModelCommon::RegionAwareGeometry() const {
  if (roiActive_) {
    const uint64_t pixels = static_cast<uint64_t>(roiW_) * roiH_;
    // An active region is transferred in whole packets, so the remainder is cut: 200 x 100 pixels
    // with 512-byte packets give 39 packets, 19968. packetSize_ must not be zero. The count is in
    // pixels; models with deeper samples scale it through DepthBytes.
    return {roiW_, roiH_, packetSize_ * (pixels / packetSize_)};
  }
  return ItemGeometry();
}

int CamModelCommon::SendPendingResolution() {
  if (!resPending_) return 0;
  if (Send(resBlock_) != 0) return -3;
  // Cleared only after the request succeeded, so a failed one is sent again by the next read.
  resPending_ = false;
  return 0;
}

// Reads behind the first headerLength_ bytes, which stay free for the record. The length is what
// is requested, often more than the frame, and the buffer must hold all of it. got reports what
// arrived; comparing it with the expected count is left to the caller. Returns -2 for a bad buffer
// and -3 for a failed transfer.
int CamModelCommon::ReadAtHeader(uint8_t* buffer, int size, uint64_t length, uint32_t& got) {
  got = 0;
  if (!buffer || size < 0 || static_cast<uint64_t>(size) < headerLength_ + length || length > 0xFFFFFFFFu)
    return -2;
  return ReadBulk(buffer + headerLength_, static_cast<uint32_t>(length), &got) == 0 ? 0 : -3;
}

// Lays a one-channel record over the head of the buffer. Where the camera's own header was read to
// that place, this overwrites it, so header checks must run first.
CamImage* CamModelCommon::FillRecord(uint8_t* buffer, int width, int height, int resolution) {
  CamImage* record = reinterpret_cast<CamImage*>(buffer);
  FillImageRecord(record, width, height, 1, depth_, static_cast<int>(headerLength_), buffer + headerLength_,
                  resolution, 0);
  return record;
}

// validBytes counts from the start of the buffer, not from the first pixel. Reads made through
// ReadAtHeader therefore pass headerLength_ + got, and reads that begin at the buffer start pass
// got alone. Example: a 512-byte header and 1360 x 1024 pixels at 16 bits need 512 + 2785280 =
// 2785792 valid bytes.
bool CamModelCommon::RecordInside(const CamImage* record, uint64_t validBytes) const {
  const uint8_t* start = reinterpret_cast<const uint8_t*>(record);
  const uint64_t offset = static_cast<uint64_t>(ImagePixels(record) - start);
  return offset + ImageBytes(record) <= validBytes;
}

// Serves a requested region of interest in one of two ways. Mode 'c' crops the frame in software.
// The other modes crop too unless the trigger holds; then the region is sent to the camera and
// this frame stays uncropped. Mode 'd' drops that frame with -3, mode 'k' keeps it and returns 0.
int CamModelCommon::RegionStep(CamImage* record, char mode, bool trigger) {
  if (!roiRequested_) return 0;
  if (mode != 'c' && trigger) {
    SendRegion();
    return mode == 'd' ? -3 : 0;
  }
  CropImage(record, roiX_, roiY_, roiW_, roiH_);
  return 0;
}

int CamModelCommon::TrailerFlag(const uint8_t* buffer, uint32_t got) const {
  if (got < 2) return 0;
  // Looks at the second byte from the end of what arrived. In a three-byte trailer that is the
  // middle byte, right after the 0x88 marker.
  return buffer[headerLength_ + got - 2] == 0xCC ? 1 : 0;
}

// The caller must make sure that ten bytes are readable at p.
bool CamModelCommon::TenBytes(const uint8_t* p, uint8_t value) {
  for (int i = 0; i < 10; ++i)
    if (p[i] != value) return false;
  return true;
}

bool CamModelCommon::HeaderFirstChecks(const uint8_t* buffer, uint32_t got, bool header, bool packets) const {
  if (got < 10) return false;
  // A frame must open with ten 0x88 bytes, except on release 0xA001, where this test is skipped.
  if (header && descriptor_.bcdDevice != 0xA001 && !TenBytes(buffer, 0x88)) return false;
  // The same ten bytes at a later packet start mean that another header lies inside the data, so
  // the frame is not in one piece. The loop begins at the second packet to pass over the frame's
  // own header and stops while ten bytes are still available.
  if (packets)
    for (uint64_t off = packetSize_; off + 10 <= got; off += packetSize_)
      if (TenBytes(buffer + off, 0x88)) return false;
  return true;
}

namespace {

// The resolution request of rows 2 and 8 is followed by the exposure again.
void ExposureAgain(CamBayer& cam, uint16_t fine, int32_t line, int32_t clock) {
  // Turns the line count back into a time: 100 lines of length 1600 at clock 48000 give 3.333 +
  // 0.005, about 3.338. A clock of zero or below would make the division meaningless, so nothing
  // is sent then.
  if (clock > 0) cam.SetExposure(static_cast<float>(static_cast<double>(fine) * line / clock + 0.005));
}

}  // namespace

// ---- row 2 ----

int CamModel2::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (resPending_) {
    if (SendPendingResolution() != 0) return -3;
    ExposureAgain(*this, fine_, lineLength_, pixelClock_);
  }
  const uint16_t bcd = descriptor_.bcdDevice;
  // These two releases pad the transfer: the frame is followed by a full packet, whose third byte
  // from the end carries the marker. The others append three bytes.
  const bool big = bcd == 0xB002 || bcd == 0xB003;
  const uint64_t H = headerLength_, P = packetSize_, B = g.transfer;
  uint32_t got = 0;
  // Requests more than the accepted length, so that a transfer that is too long shows up in got
  // instead of being cut to the right size.
  if (int r = ReadAtHeader(buffer, size, big ? B + 2 * P : B + H / 2, got)) return r;
  // Both branches test the third byte from the end; with got equal to B + 3 that is the byte at B.
  if (big ? (got != B + P || buffer[H + got - 3] != 0x88) : (got != B + 3 || buffer[H + B] != 0x88)) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // Padded releases lose the frame on which the region is sent to the camera, which happens at
  // item 0. The others do it at width 1280 and still deliver that frame in full.
  if (RegionStep(rec, big ? 'd' : 'k', big ? resItem_ == 0 : Res(resItem_).width == 1280) != 0) return -3;
  if (autoExposure_) AutoExposureStep(rec, 3);
  // A nonzero hot pixel result takes precedence over the trailer flag.
  if (int r = HotPixelSteps(rec, true)) return r;
  return TrailerFlag(buffer, got);
}

// ---- row 3: one-byte trailer ----

int CamModel3::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  const uint64_t H = headerLength_, B = g.transfer;
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, B + 1 + H, got)) return r;
  // The length alone decides here; the value of the single trailer byte is not tested.
  if (got != B + 1) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // Mode 'd' means that the caller sees -3 once when the region is handed to the camera, and has
  // to read again.
  if (RegionStep(rec, 'd', Res(resItem_).width == 1280) != 0) return -3;
  if (autoExposure_) AutoExposureStep(rec, 3);
  return HotPixelSteps(rec, true);
}

// ---- rows 5 and 6 ----

int CamModel5::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  const uint64_t H = headerLength_, B = g.transfer;
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, B + H, got)) return r;
  if (got != B + 1) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // Mode 'c' cannot fail, so its result is ignored.
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 4);
  return 0;
}

int CamModel6::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  // The item's transfer count is converted for the sample depth before it is compared with
  // received bytes.
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, BD + H, got)) return r;
  if (got != BD + 3 || buffer[H + BD] != 0x88) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // The swap comes before cropping and exposure control, so that those work on samples in host
  // byte order.
  if (depth_ == 16) SwapSampleBytes(rec, 0);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 4);
  return TrailerFlag(buffer, got);
}

// ---- row 8 ----

int CamModel8::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  // The exposure is repeated only when a resolution request was really sent; ordinary frames skip
  // both steps.
  if (resPending_) {
    if (SendPendingResolution() != 0) return -3;
    ExposureAgain(*this, fine_, lineLength_, pixelClock_);
  }
  const uint64_t H = headerLength_, B = g.transfer;
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, B + H, got)) return r;
  if (got != B + 3 || buffer[H + B] != 0x88) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // With an active region the geometry already has the region's size, while a requested one is cut
  // out in software here.
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  if (int r = HotPixelSteps(rec, true)) return r;
  return TrailerFlag(buffer, got);
}

// ---- row 10: the three-byte trailer, with the oversize scheme of release 0xB002 ----

int CamModel10::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  const bool big = descriptor_.bcdDevice == 0xB002;
  const uint64_t H = headerLength_, P = packetSize_, B = g.transfer;
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, big ? B + H + 2 * P : B + H, got)) return r;
  // On release 0xB002 the frame is followed by one whole packet, on others by three bytes; the
  // marker is third from the end in both.
  if (big ? (got != B + P || buffer[H + got - 3] != 0x88) : (got != B + 3 || buffer[H + B] != 0x88)) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // The trigger differs by release: item 0 for the padded scheme, width 2048 for the plain one.
  // The padded scheme also drops the frame.
  if (RegionStep(rec, big ? 'd' : 'k', big ? resItem_ == 0 : Res(resItem_).width == 2048) != 0) return -3;
  if (autoExposure_) AutoExposureStep(rec, 3);
  if (int r = HotPixelSteps(rec, true)) return r;
  return TrailerFlag(buffer, got);
}

// ---- row 11: one-byte trailer ----

int CamModel11::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  const uint64_t H = headerLength_, B = g.transfer;
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, B + H, got)) return r;
  if (got != B + 1) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // At width 2048 the region goes to the camera and the frame is dropped; at smaller sizes the
  // crop is done in software.
  if (RegionStep(rec, 'd', Res(resItem_).width == 2048) != 0) return -3;
  if (autoExposure_) AutoExposureStep(rec, 3);
  return TrailerFlag(buffer, got);
}

// ---- rows 13 and 15 ----

int CamModel13::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  const bool big = descriptor_.bcdDevice == 0xB002;
  const uint64_t H = headerLength_, P = packetSize_;
  // At item 0 with 16-bit samples the camera sends one header length more than the pixels, so the
  // marker moves back by the same amount.
  const uint64_t B1 = DepthBytes(g.transfer) + ((resItem_ == 0 && depth_ == 16) ? H : 0);
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, big ? B1 + H + P : B1 + H, got)) return r;
  if (big ? (got != B1 + P || buffer[H + got - 3] != 0x88) : (got != B1 + 3 || buffer[H + B1] != 0x88)) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  int hot = 0;
  // The order of the steps depends on the release. Plain frames are swapped and corrected for hot
  // pixels before the region step; padded ones are not swapped and are corrected after cropping
  // and exposure control. The result is kept in hot, so exposure control still runs when the
  // correction reports something.
  if (!big) {
    if (depth_ == 16) SwapSampleBytes(rec, 0);
    hot = HotPixelSteps(rec, true);
  }
  if (RegionStep(rec, big ? 'd' : 'k', big ? resItem_ == 0 : Res(resItem_).width == 2592) != 0) return -3;
  if (autoExposure_) AutoExposureStep(rec, 3);
  if (big) hot = HotPixelSteps(rec, true);
  if (hot) return hot;
  return TrailerFlag(buffer, got);
}

int CamModel15::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  const bool big = descriptor_.bcdDevice == 0xB002;
  const uint64_t H = headerLength_, P = packetSize_;
  // Unlike in CamModel13, the extra header length is tied to the resolution code and not to the
  // item's index.
  const uint64_t B1 = DepthBytes(g.transfer) + ((Res(resItem_).code == 0xC0 && depth_ == 16) ? H : 0);
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, big ? B1 + H + P : B1 + 2 * H, got)) return r;
  if (big ? (got != B1 + P || buffer[H + got - 3] != 0x88) : (got != B1 + 3 || buffer[H + B1] != 0x88)) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // Mode 'k' returns 0 on each path, so there is nothing to check.
  RegionStep(rec, 'k', Res(resItem_).width == 2592);
  if (depth_ == 16) SwapSampleBytes(rec, 0);
  if (autoExposure_) AutoExposureStep(rec, 4);
  if (int r = HotPixelSteps(rec, true)) return r;
  return TrailerFlag(buffer, got);
}

// ---- row 17: three transfer schemes ----

int CamModel17::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  // The buffer is measured against the transfer count here, not against width times height.
  if (!buffer || size < static_cast<int64_t>(g.transfer)) return -2;
  if (SendPendingResolution() != 0) return -3;
  // The clock request follows the resolution and, like it, stays pending until it has been sent
  // successfully.
  if (clockPending_) {
    if (Send(clockBlock_) != 0) return -3;
    clockPending_ = false;
  }
  // At item 0 a requested region goes to the camera before anything is read, and the call ends
  // with -3. The later steps can therefore assume that no region is pending at item 0.
  if (roiRequested_ && resItem_ == 0) {
    SendRegion();
    return -3;
  }
  const uint16_t bcd = descriptor_.bcdDevice;
  const uint64_t H = headerLength_, P = packetSize_, B = g.transfer;
  uint32_t got = 0;
  if (bcd == 0xB002) {
    // Firmware 0xA202 pads the frame with one packet; the others send exactly B bytes without a
    // trailer.
    const bool extra = firmwareVersion_ == 0xA202;
    if (int r = ReadAtHeader(buffer, size, extra ? B + H + P : B + H, got)) return r;
    if (got != (extra ? B + P : B)) {
      // The unpadded scheme sends ackBlock_ after a frame of the wrong length; the padded one just
      // fails.
      if (!extra) Send(ackBlock_);
      return -3;
    }
    CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
    if (!RecordInside(rec, H + got)) return -3;
    RegionStep(rec, 'c', false);
    if (autoExposure_) AutoExposureStep(rec, 3);
    HotPixelSteps(rec, false);
    return 0;
  }
  if (bcd == 0xA102 || bcd == 0xB101) {
    static constexpr uint64_t kFrameSizes[3] = {10068672, 2517168, 628376};
    // Outside a region the size comes from the table, with items above 2 using the third entry.
    uint64_t frame = roiActive_ ? static_cast<uint64_t>(g.width) * g.height : kFrameSizes[std::min<int>(resItem_, 2)];
    uint64_t length = frame;
    // A frame that fills its last packet exactly has no short packet to end it, so half a packet
    // more is requested. With 512-byte packets a 512 x 512 region has 262144 bytes and 262400 are
    // requested. The accepted count remains the frame alone.
    if (bcd == 0xA102 && frame % P == 0) length = frame + P / 2;
    if (int r = ReadAtHeader(buffer, size, length, got)) return r;
    if (got != frame) return -3;
    CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
    if (!RecordInside(rec, H + got)) return -3;
    if (resItem_ != 0) RegionStep(rec, 'c', false);
    if (autoExposure_) AutoExposureStep(rec, 3);
    HotPixelSteps(rec, false);
    return 0;
  }
  if (int r = ReadAtHeader(buffer, size, B + H, got)) return r;
  // With an active region the marker byte is not tested and the length has to suffice.
  if (got != B + 3 || (!roiActive_ && buffer[H + B] != 0x88)) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  if (int r = HotPixelSteps(rec, true)) return r;
  return TrailerFlag(buffer, got);
}

// ---- row 18: four-byte trailer, little-endian samples ----

int CamModel18::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, BD + 2 * H, got)) return r;
  // The trailer has four bytes, marker first. No byte swap follows, because the samples already
  // arrive little-endian.
  if (got != BD + 4 || buffer[H + BD] != 0x88) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  RegionStep(rec, 'k', Res(resItem_).width == 2592);
  if (autoExposure_) AutoExposureStep(rec, 4);
  if (int r = HotPixelSteps(rec, true)) return r;
  // The flag is two bytes after the marker, which is the second byte from the end of the four-byte
  // trailer.
  return buffer[H + BD + 2] == 0xCC ? 1 : 0;
}

// ---- rows 19 and 20 ----

int CamModel19::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  const uint64_t H = headerLength_, P = packetSize_;
  const bool half = g.width == 640;
  // Rounds header plus pixels down to whole packets. For 640 x 512 at 16 bits with a 512-byte
  // header and packets, that is 655360 + 512 = 655872, or 1281 packets. The half-width item is
  // sent at full sensor width, so the count is doubled to 1311744.
  uint64_t T = P * ((static_cast<uint64_t>(depth_) * g.width * g.height / 8 + H) / P);
  if (half) T *= 2;
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height || static_cast<uint64_t>(size) < T) return -2;
  if (SendPendingResolution() != 0) return -3;
  uint32_t got = 0;
  // Reads to the very start of the buffer: the frame begins with the camera's own header, which
  // lies where the record will go.
  if (ReadBulk(buffer, static_cast<uint32_t>(T), &got) != 0) return -3;
  // Sent before the frame is checked, so a damaged frame is acknowledged too.
  Send(ackBlock_);
  // Has to run before FillRecord, which writes over the header bytes tested here.
  if (!HeaderFirstChecks(buffer, got, true, true)) return -3;
  CamImage* rec = FillRecord(buffer, half ? 1280 : g.width, half ? 512 : g.height, resItem_);
  // got already includes the header, so it is not added again.
  if (!RecordInside(rec, got)) return -3;
  if (depth_ == 16) SwapSampleBytes(rec, 0);
  // Drops columns to bring the 1280-wide data down to the item's 640; the record describes the
  // full width until then.
  if (half) SkipBayerImage(rec, 2, 1);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  return HotPixelSteps(rec, true);
}

int CamModel20::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (resPending_) {
    if (SendPendingResolution() != 0) return -3;
    // After a resolution request the stored gain is sent again.
    SetAnaloggain(gain_);
  }
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  const uint8_t code = Res(resItem_).code;
  // With 16-bit samples, codes 0xC0 and 0xC1 bring one header length of extra bytes between pixels
  // and trailer.
  const uint64_t expected = BD + 3 + ((depth_ == 16 && (code == 0xC0 || code == 0xC1)) ? H : 0);
  uint32_t got = 0;
  // The header length is scaled with the depth as well, which leaves slack behind the frame: a
  // transfer of 1310720 with a 512-byte header requests 2622464 bytes at 16 bits.
  if (int r = ReadAtHeader(buffer, size, static_cast<uint64_t>(depth_) * (g.transfer + H) / 8, got)) return r;
  if (got != expected || buffer[H + expected - 3] != 0x88) return -3;
  const bool half = g.width == 640;
  CamImage* rec = FillRecord(buffer, half ? 1280 : g.width, half ? 512 : g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  SwapSampleBytes(rec, 0);
  if (half) SkipBayerImage(rec, 2, 1);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  if (int r = HotPixelSteps(rec, true)) return r;
  return TrailerFlag(buffer, got);
}

// ---- row 22 ----

int CamModel22::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (resPending_) {
    if (SendPendingResolution() != 0) return -3;
    SetAnaloggain(gain_);
  }
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  const uint64_t n = BD + 3 + ((depth_ == 16 && Res(resItem_).code != 0xC2) ? H : 0);
  uint32_t got = 0;
  // Requests exactly the expected count, trailer included, so there is no slack as in the other
  // reads.
  if (int r = ReadAtHeader(buffer, size, n, got)) return r;
  if (got != n || buffer[H + n - 3] != 0x88) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  SwapSampleBytes(rec, 0);
  // A frame whose first 80 pixel bytes are all zero is rejected as blank, but only with a nonzero
  // coarse exposure; at short exposures such a start is accepted.
  if (coarse_ != 0 && std::all_of(buffer + H, buffer + H + 80, [](uint8_t b) { return b == 0; }))
    return -3;
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 4);
  return TrailerFlag(buffer, got);
}

// ---- row 24 ----

int CamModel24::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (resPending_) {
    if (SendPendingResolution() != 0) return -3;
    SetAnaloggain(gain_);
  }
  const uint64_t H = headerLength_;
  // The extra header length belongs to item 2 at 16 bits here; the marker is looked for behind it.
  const uint64_t B1 = DepthBytes(g.transfer) + ((resItem_ == 2 && depth_ == 16) ? H : 0);
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, B1 + 2 * H, got)) return r;
  if (got != B1 + 3 || buffer[H + B1] != 0x88) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  SwapSampleBytes(rec, 0);
  // A practically black frame is dropped if fine_ is above 80, and accepted at shorter settings.
  // The mean is taken after the swap, since swapped bytes would give wrong sample values.
  if (MeanSampleValue(rec) < 0.00001 && fine_ > 80) return -3;
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 4);
  if (int r = HotPixelSteps(rec, true)) return r;
  return TrailerFlag(buffer, got);
}

// ---- row 25: tagged frames ----

int CamModel25::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  const uint64_t H = headerLength_, P = packetSize_;
  // Rounds down to whole header lengths, not packets. With a 512-byte header, 1280 x 1024 at 8
  // bits gives 1310720 + 512 = 1311232, exactly 2561 units.
  const uint64_t T = H * ((H + static_cast<uint64_t>(g.height) * depth_ * g.width / 8) / H);
  if (!buffer || size < 0 || static_cast<uint64_t>(size) < T) return -2;
  if (SendPendingResolution() != 0) return -3;
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, T, got)) return r;
  Send(ackBlock_);
  const uint8_t* px = buffer + H;
  // The frame has to begin with the tag, and bytes 12 to 21 must not all be zero. That is why at
  // least 22 bytes must have arrived before the comparisons. The tag lies where the first pixels
  // are, so it remains part of the image.
  if (got < 22 || std::memcmp(px, "XTDT", 4) != 0 || TenBytes(px + 12, 0)) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // Ten 0xBB bytes at a later packet start mark a broken frame. The test runs on the untouched
  // bytes, before the swap.
  for (uint64_t off = P; off + 10 <= got; off += P)
    if (TenBytes(px + off, 0xBB)) return -3;
  if (depth_ == 16) SwapSampleBytes(rec, 1);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  return 0;
}

// ---- rows 26 to 28 ----

int CamModel26::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  const uint64_t H = headerLength_, P = packetSize_;
  // The rows are 1360 samples wide whatever the item's width is, so the constant replaces g.width.
  // With height 256, 16 bits and 512-byte header and packets, that is 696320 + 1024 = 697344
  // bytes, 1362 packets.
  const uint64_t T = P * ((static_cast<uint64_t>(g.height) * depth_ * 1360 / 8 + 2 * H) / P);
  if (!buffer || size < 0 || static_cast<uint64_t>(size) < T) return -2;
  if (SendPendingResolution() != 0) return -3;
  uint32_t got = 0;
  if (ReadBulk(buffer, static_cast<uint32_t>(T), &got) != 0) return -3;
  Send(ackBlock_);
  if (!HeaderFirstChecks(buffer, got, true, true)) return -3;
  CamImage* rec = FillRecord(buffer, 1360, g.height, resItem_);
  if (!RecordInside(rec, got)) return -3;
  SwapSampleBytes(rec, 0);
  // Both tests use the item's height, which binning does not change, so at most one of them
  // applies. The swap has to come first because binning calculates with sample values.
  if (g.height == 256) BinImage(rec, 4, 2);
  if (g.height == 512) BinImage(rec, 2, 2);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  return 0;
}

int CamModel27::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  if (!buffer || size < 0 || static_cast<uint64_t>(size) < BD) return -2;
  if (SendPendingResolution() != 0) return -3;
  const bool exact = descriptor_.bcdDevice == 0xB003;
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, BD + H, got)) return r;
  // Release 0xB003 sends the bare pixels, so the length is the sole criterion, and a mismatch is
  // answered with ackBlock_. The others add three bytes with the marker.
  if (exact) {
    if (got != BD) {
      Send(ackBlock_);
      return -3;
    }
  } else if (got != BD + 3 || buffer[H + BD] != 0x88) {
    return -3;
  }
  // The camera sends the full 1360 x 1024 frame for each item; items 1 and 2 are reduced by two
  // and four in software below.
  CamImage* rec = FillRecord(buffer, 1360, 1024, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  SwapSampleBytes(rec, 0);
  if (resItem_ == 1) BinImage(rec, 2, 2);
  if (resItem_ == 2) BinImage(rec, 4, 4);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  return 0;
}

int CamModel28::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  // Uses 1360 and not the item's width, matching the record that is filled in below.
  if (!buffer || size < static_cast<int64_t>(g.height) * 1360) return -2;
  if (SendPendingResolution() != 0) return -3;
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, BD + 3 + H, got)) return r;
  if (got != BD + 3 || buffer[H + BD] != 0x88) return -3;
  CamImage* rec = FillRecord(buffer, 1360, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  SwapSampleBytes(rec, 0);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  return 0;
}

// ---- rows 29 and 30 ----

int CamModel29::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  const uint64_t H = headerLength_, P = packetSize_;
  const uint64_t T = P * ((static_cast<uint64_t>(g.height) * depth_ * g.width / 8 + H) / P);
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height || static_cast<uint64_t>(size) < T) return -2;
  if (SendPendingResolution() != 0) return -3;
  uint32_t got = 0;
  if (ReadBulk(buffer, static_cast<uint32_t>(T), &got) != 0) return -3;
  Send(ackBlock_);
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (g.height == 1996) {
    // The last argument is the number of complete rows that arrived behind the header. The minimum
    // keeps the unsigned subtraction from wrapping when fewer bytes than a header came, which then
    // gives zero rows.
    InterleaveFields(rec, 0, 998, static_cast<int>((got - std::min<uint64_t>(got, H)) / ImageRowBytes(rec)));
  } else {
    // Describes rows of twice the item's width that start 16 x width bytes behind the header; at
    // 16 bits that is four such rows. SkipBayerImage below reduces the width again for the 960-row
    // item.
    FillImageRecord(rec, 2 * g.width, g.height, 1, depth_, static_cast<int>(H + 16ull * g.width),
                    buffer + H + 16ull * g.width, resItem_, 0);
  }
  // The layout of this camera's frames is not settled: the record may reach
  // beyond the bytes read, but never beyond the caller's buffer.
  if (!RecordInside(rec, static_cast<uint64_t>(size))) return -3;
  SwapSampleBytes(rec, 0);
  if (g.height == 960) SkipBayerImage(rec, 2, 1);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  return 0;
}

int CamModel30::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (resPending_) {
    if (SendPendingResolution() != 0) return -3;
    // The next two complete frames after a resolution change are discarded.
    dropFrames_ = 2;
  }
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, static_cast<uint64_t>(depth_) * (g.transfer + H) / 8, got)) return r;
  if (got != BD + 3 || buffer[H + BD] != 0x88) return -3;
  // Placed after the length and marker checks, so a broken frame does not use up one of the frames
  // to be dropped.
  if (dropFrames_ > 0) {
    --dropFrames_;
    return -3;
  }
  CamImage* rec;
  if (resItem_ == 1) {
    // Skips 48 x width bytes, which at 16 bits are twelve rows of the double width used in the
    // record.
    const uint64_t offset = H + 48ull * g.width;
    rec = reinterpret_cast<CamImage*>(buffer);
    FillImageRecord(rec, 2 * g.width, g.height, 1, depth_, static_cast<int>(offset), buffer + offset, resItem_, 0);
    if (!RecordInside(rec, H + got)) return -3;
    SwapSampleBytes(rec, 0);
    SkipBayerImage(rec, 2, 1);
  } else {
    rec = FillRecord(buffer, 2576, 1920, resItem_);
    if (!RecordInside(rec, H + got)) return -3;
    // The division drops the trailer: rows of 2576 samples at 16 bits have 5152 bytes, so 1920
    // rows plus 3 bytes still give 1920. The fields are joined before any binning, because binning
    // combines neighbouring rows of the finished picture.
    InterleaveFields(rec, 16, 998, static_cast<int>(got / ImageRowBytes(rec)));
    SwapSampleBytes(rec, 0);
    if (resItem_ == 2) BinBayerImage(rec, 2, 2);
    if (resItem_ == 3) BinBayerImage(rec, 4, 4);
  }
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
  int result = 0;
  if (guideGainSearch_ || guideExposure_) result = FluorescenceGuideStep(rec, 3);
  // A result from the guide step ends the call before the hot pixel correction and the trailer
  // flag.
  if (result) return result;
  if (int r = HotPixelSteps(rec, true)) return r;
  return TrailerFlag(buffer, got);
}

// ---- rows 31 to 33, 35 and 36 ----

int CamModel31::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = RegionAwareGeometry();
  const uint64_t H = headerLength_, P = packetSize_;
  const uint64_t T = P * ((static_cast<uint64_t>(g.height) * depth_ * g.width / 8 + H) / P);
  if (!buffer || size < 0 || static_cast<uint64_t>(size) < T) return -2;
  if (SendPendingResolution() != 0) return -3;
  uint32_t got = 0;
  if (ReadBulk(buffer, static_cast<uint32_t>(T), &got) != 0) return -3;
  Send(ackBlock_);
  if (!HeaderFirstChecks(buffer, got, true, true)) return -3;
  // The record describes the full sensor whatever the item is; FinishFrame bins it down to the
  // item's width.
  CamImage* rec = FillRecord(buffer, 1360, 1024, resItem_);
  if (!RecordInside(rec, got)) return -3;
  FinishFrame(rec, g.width, false);
  return 0;
}

int CamModel32::GetRawData(uint8_t* buffer, int size) { return ReadTrailedFrame(buffer, size, false); }

int CamModel33::GetRawData(uint8_t* buffer, int size) { return ReadTrailedFrame(buffer, size, true); }

// Shared by CamModel32 and CamModel33, which differ just in whether binning treats the pixels as a
// Bayer mosaic. It reads behind the header space and expects a three-byte trailer, whose flag is
// not passed on.
int CamModel32::ReadTrailedFrame(uint8_t* buffer, int size, bool bayerBinning) {
  const Geometry g = ItemGeometry();
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, BD + 3 + H, got)) return r;
  if (got != BD + 3 || buffer[H + BD] != 0x88) return -3;
  CamImage* rec = FillRecord(buffer, 1360, 1024, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  FinishFrame(rec, g.width, bayerBinning);
  return 0;
}

void CamModel31::FinishFrame(CamImage* rec, int width, bool bayerBinning) {
  SwapSampleBytes(rec, 0);
  // The factor is the full width divided by the item's: 1360 / 340 is 4 and 1360 / 680 is 2. Other
  // widths are left as they are.
  const int factor = width == 340 ? 4 : width == 680 ? 2 : 1;
  if (factor > 1) {
    if (bayerBinning)
      BinBayerImage(rec, factor, factor);
    else
      BinImage(rec, factor, factor);
  }
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 3);
}

int CamModel35::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  // Nothing is checked before this request, so it goes out even for a null buffer; ReadAtHeader
  // then returns -2.
  if (SendPendingResolution() != 0) return -3;
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, BD + 3 + H, got)) return r;
  if (got != BD + 3 || buffer[H + BD] != 0x88) return -3;
  // Each item arrives in the geometry of item 0 and is binned below, in a way that keeps the
  // mosaic.
  CamImage* rec = FillRecord(buffer, Res(0).width, Res(0).height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  SwapSampleBytes(rec, 0);
  if (resItem_ == 1) BinBayerImage(rec, 2, 2);
  if (resItem_ == 2) BinBayerImage(rec, 4, 4);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 2);
  if (guideGainSearch_ || guideExposure_) return FluorescenceGuideStep(rec, 2);
  return 0;
}

int CamModel36::GetRawData(uint8_t* buffer, int size) {
  const Geometry g = ItemGeometry();
  if (SendPendingResolution() != 0) return -3;
  const uint64_t H = headerLength_, BD = DepthBytes(g.transfer);
  uint32_t got = 0;
  if (int r = ReadAtHeader(buffer, size, BD + 3 + H, got)) return r;
  if (got != BD + 3 || buffer[H + BD] != 0x88) return -3;
  // On release 0xA001 the frame arrives in the item's own size. The others deliver the size of
  // item 0, and the binning is done here.
  const bool own = descriptor_.bcdDevice == 0xA001;
  CamImage* rec = own ? FillRecord(buffer, g.width, g.height, resItem_)
                      : FillRecord(buffer, Res(0).width, Res(0).height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  SwapSampleBytes(rec, 0);
  if (!own) {
    if (resItem_ == 1) BinImage(rec, 2, 2);
    if (resItem_ == 2) BinImage(rec, 4, 4);
  }
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 2);
  if (guideGainSearch_ || guideExposure_) {
    if (int r = FluorescenceGuideStep(rec, 2)) return r;
  }
  return TrailerFlag(buffer, got);
}

// ---- rows 34, 37 and 38: the cooled models with the newer firmware ----

int CamModel34::NewerRead(uint8_t* buffer, int size, uint32_t& got, bool& edgeAutomatic) {
  const Geometry g = ItemGeometry();
  const bool row37 = descriptor_.idProduct == 0xE00C || descriptor_.idProduct == 0xE80C;
  if (resPending_) {
    if (SendPendingResolution() != 0) return -3;
    if (row37) {
      // These products get a pause and the clock block after each resolution change.
      Wait(100);
      Send(clockBlock_);
    }
  }
  const uint64_t H = headerLength_, P = packetSize_, BD = DepthBytes(g.transfer);
  const uint16_t bcd = descriptor_.bcdDevice;
  const bool oversize = descriptor_.idProduct == 0xE00A && bcd == 0xB001;
  const bool bare = descriptor_.idProduct == 0xE00C && bcd == 0xA106;
  edgeAutomatic = AutomaticEdgeInhibition() && !oversize && !bare;
  // Three framings are possible. With BD 2785280 and 512-byte packets, the usual one accepts
  // 2785283 bytes, the oversize one requests 2786304 and accepts 2785792, and the bare one
  // requests and accepts exactly 2785280.
  uint64_t length = BD + H, expected = BD + 3;
  if (oversize) {
    length = BD + 2 * P;
    expected = BD + P;
  } else if (bare) {
    length = BD;
    expected = BD;
  }
  if (int r = ReadAtHeader(buffer, size, length, got)) return r;
  // Called for each completed read, even one that the checks below reject;
  // EdgeInhibitionAfterFrame is reached by accepted frames alone.
  if (edgeAutomatic) EdgeInhibitionBeforeCheck();
  if (got != expected) return -3;
  // The oversize marker is third from the end of the added packet, whereas the usual one follows
  // the pixels directly. Bare frames have no marker to test.
  if (oversize && buffer[H + got - 3] != 0x88) return -3;
  if (!oversize && !bare && buffer[H + BD] != 0x88) return -3;
  if (edgeAutomatic) EdgeInhibitionAfterFrame();
  return -1;
}

int CamModel34::GetRawData(uint8_t* buffer, int size) {
  uint32_t got = 0;
  bool edge = false;
  const int r = NewerRead(buffer, size, got, edge);
  // Anything but -1 is already the answer for the caller, including read errors.
  if (r != -1) return r;
  const Geometry g = ItemGeometry();
  // Release 0xA000 delivers the size of item 0 for all items, so items 1 and 2 are binned below.
  // Later steps then see the reduced image.
  const bool firstOnly = descriptor_.bcdDevice == 0xA000;
  CamImage* rec = firstOnly ? FillRecord(buffer, Res(0).width, Res(0).height, resItem_)
                            : FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, headerLength_ + got)) return -3;
  SwapSampleBytes(rec, 0);
  if (firstOnly) {
    if (resItem_ == 1) BinImage(rec, 2, 2);
    if (resItem_ == 2) BinImage(rec, 4, 4);
  }
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 2);
  if (guideGainSearch_ || guideExposure_) {
    if (int s = FluorescenceGuideStep(rec, 3)) return s;
  }
  return TrailerFlag(buffer, got);
}

int CamModel37::GetRawData(uint8_t* buffer, int size) {
  uint32_t got = 0;
  bool edge = false;
  const int r = NewerRead(buffer, size, got, edge);
  if (r != -1) return r;
  // Item 3 arrives in the geometry of item 2, and the 340-wide item is then halved in software.
  // The record still carries the index that was asked for.
  const int item = resItem_ == 3 ? 2 : resItem_;
  CamImage* rec = FillRecord(buffer, Res(item).width, Res(item).height, resItem_);
  if (!RecordInside(rec, headerLength_ + got)) return -3;
  SwapSampleBytes(rec, 0);
  if (Res(resItem_).width == 340) BinImage(rec, 2, 2);
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 2);
  BlackFieldSteps(rec);
  if (guideGainSearch_ || guideExposure_) {
    if (int s = FluorescenceGuideStep(rec, 3)) return s;
  }
  // Frames without a trailer carry no skip flag.
  if (descriptor_.bcdDevice == 0xA106) return 0;
  return TrailerFlag(buffer, got);
}

int CamModel38::GetRawData(uint8_t* buffer, int size) {
  uint32_t got = 0;
  bool edge = false;
  const int r = NewerRead(buffer, size, got, edge);
  if (r != -1) return r;
  const ResItem& item = Res(resItem_);
  // The frame is taken to have the full sensor width and the item's height; codes 0x0B and 0x0C
  // cut their columns out of it below.
  CamImage* rec = FillRecord(buffer, Res(0).width, item.height, resItem_);
  if (item.code == 0x0A) {
    // Code 0x0A has a fixed size of its own, so the record is filled again before its bounds are
    // checked.
    rec = FillRecord(buffer, 2736, 2200, resItem_);
    if (!RecordInside(rec, headerLength_ + got)) return -3;
    SwapSampleBytes(rec, 0);
    if (resItem_ == 3) BinBayerImage(rec, 2, 2);
    if (resItem_ == 4) BinBayerImage(rec, 4, 4);
  } else {
    if (!RecordInside(rec, headerLength_ + got)) return -3;
    SwapSampleBytes(rec, 0);
    if (item.code == 0x0B) CropImage(rec, 552, 0, item.width, item.height);
    if (item.code == 0x0C) CropImage(rec, 824, 0, item.width, item.height);
  }
  RegionStep(rec, 'c', false);
  if (autoExposure_) AutoExposureStep(rec, 2);
  // An additional reduction by the guide value, applied after exposure control has measured the
  // image and before the guide step looks at it.
  if (guideValueSet_ && guideValue_ > 0) BinBayerImage(rec, guideValue_, guideValue_);
  if (guideGainSearch_ || guideExposure_) {
    if (int s = FluorescenceGuideStep(rec, 2)) return s;
  }
  return TrailerFlag(buffer, got);
}

// ---- decodes of rows 4 to 6 (a monochrome sensor delivered as a mosaic) and 38 ----

namespace {

template <typename T>
void GreyReconstruct(const uint8_t* inBytes, uint8_t* outBytes, int W, int V) {
  const T* in = reinterpret_cast<const T*>(inBytes);
  T* out = reinterpret_cast<T*>(outBytes);
  auto at = [&](int row, int col) -> uint32_t { return in[static_cast<size_t>(row) * W + col]; };
  // Stops three rows before the end. The formulas reach row i + 2, and at the right edge its last
  // column runs on into row i + 3, which must therefore exist.
  for (int i = 0; i + 4 <= V; ++i) {
    // The start column alternates with the row, so the two formulas follow the checkerboard of the
    // mosaic. Each pass writes two neighbouring pixels, hence the step of 2.
    for (int x = (i % 2 == 0) ? 1 : 0; x <= W - 2; x += 2) {
      // Columns x + 2 and x + 3 run one pixel into the next row at the right
      // edge, as the sensor layout has it; the border crop removes them.
      const size_t o1 = static_cast<size_t>(i) * W + x + 1;
      // Rounded mean of the four direct neighbours of the pixel at row i + 1, column x + 1; the
      // result is stored one row higher. Neighbours 10, 11, 12 and 12 give (45 + 2) >> 2 = 11.
      out[o1] = static_cast<T>((at(i, x + 1) + at(i + 1, x) + at(i + 1, x + 2) + at(i + 2, x + 1) + 2) >> 2);
      // Weights the centre pixel four times and its four diagonal neighbours once each. A centre
      // of 100 with diagonals of 104 gives (400 + 416) >> 3 = 102. The 32-bit sums cannot overflow
      // with 16-bit samples.
      out[o1 + 1] = static_cast<T>(
          (4 * at(i + 1, x + 2) + at(i, x + 1) + at(i, x + 3) + at(i + 2, x + 1) + at(i + 2, x + 3)) >> 3);
    }
  }
}

}  // namespace

int CamModel4::DecodeRaw2Image(CamImage* raw, uint8_t* output, int) {
  CommitTable(params_[9], 256);
  CommitTable(params_[0], 256);
  CommitTable(params_[6], 256);
  if (!raw || !output) return -2;
  if (raw->bits != 8 && raw->bits != 16) return -2;
  // The crop below takes four pixels from each side, so smaller images would get a negative size.
  if (raw->width < 8 || raw->height < 8) return -2;
  CamImage* out = PrepareDecode(raw, output, 1);
  const uint8_t* in = ImagePixels(raw);
  uint8_t* o = ImagePixels(out);
  // GreyReconstruct does not write each pixel, notably in the last rows, so the output starts out
  // black.
  std::memset(o, 0, ImageBytes(out));
  if (raw->bits == 8)
    GreyReconstruct<uint8_t>(in, o, raw->width, raw->height);
  else
    GreyReconstruct<uint16_t>(in, o, raw->width, raw->height);
  out->decoded = 1;
  DenoiseImage(out, 1);
  // Removes the border where the reconstruction is missing or reached into the next row: a width
  // of 2048 becomes 2040.
  CropImage(out, 4, 4, out->width - 8, out->height - 8);
  FinishDecode(raw, out, true, 2);
  return 0;
}

int CamModel38::DecodeRaw2Image(CamImage* raw, uint8_t* output, int cropBorder) {
  CommitDecodeTables();
  if (!raw || !output) return -2;
  CamImage* out = PrepareDecode(raw, output, channels_);
  // Both variants report failure by returning false, and the image is marked as decoded only after
  // success.
  if (!(colourEnhance_ ? DemosaicColourTable(raw, out, bayerCode_) : DemosaicBilinear(raw, out, bayerCode_)))
    return -2;
  out->decoded = 1;
  // The border is kept on request here, whereas CamModel4 crops regardless of the argument.
  if (cropBorder) CropImage(out, 4, 4, out->width - 8, out->height - 8);
  FinishDecode(raw, out, true, 0);
  return 0;
}

}  // namespace lumakern
