// The 2048 x 2048 monochrome camera: gain mode, exposure, black level, mirror,
// high dynamic range, sharpness, denoise and shift are registers of the camera
// itself; its frames are 16-bit little-endian pixels with four unchecked bytes.
#include <algorithm>
#include <cmath>

#include "camera/kernel/CamImage.h"
#include "camera/kernel/CamModels.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"

namespace lumakern {

int CamModel39::SetAnaloggain(int gain) {
  gain = std::clamp(gain, 0, 1);
  const int r = WriteRegister(0x41, static_cast<uint16_t>(gain));
  // The cached gain follows the request even when the register write fails; the result tells the
  // caller.
  gain_ = static_cast<uint16_t>(gain);
  return r;
}

// Converts the time to sensor lines, as time x clock / line length, and splits them over two
// registers. With a clock of 48000 and a line length of 2400, 10 ms become 200 lines.
int CamModel39::SetExposure(float milliseconds) {
  if (lineLength_ <= 0) return 0;
  double wide = static_cast<double>(milliseconds) * pixelClock_ / lineLength_;
  if (!(wide == wide)) wide = 0;  // NaN
  // Converting a double outside the int64_t range is undefined, so the value is bounded first.
  wide = std::clamp(wide, -9.0e18, 9.0e18);
  uint32_t lines = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(wide)));
  if (lines < expMin_) lines = expMin_;
  if (!longExposure_) return 0;
  // The largest line count whose coarse part still fits coarseMax_. With expMax_ 1000 and
  // coarseMax_ 3 it is 3999, which splits into fine 999 and coarse 3. expMax_ must not be zero, as
  // it is the divisor below.
  const uint32_t limit = static_cast<uint32_t>(expMax_) * (coarseMax_ + 1u) - 1u;
  lines = std::min(lines, limit);
  const uint16_t fine = static_cast<uint16_t>(lines % expMax_);
  const uint16_t coarse = static_cast<uint16_t>(lines / expMax_);
  // An unchanged pair costs no register writes.
  if (fine == fine_ && coarse == coarse_) return 0;
  fine_ = fine;
  coarse_ = coarse;
  const int r = WriteRegister(0x42, fine_);
  const int r2 = WriteRegister(0x43, coarse_);
  // Both registers are written even if the first write fails, and the first error wins.
  return r != 0 ? r : r2;
}

void CamModel39::UpdateExposureTiming() {}

int CamModel39::ResetDevice() { return SendRequest(0xBA, 0, 0); }

void CamModel39::SetFlip(int code) {
  flip_ = static_cast<uint8_t>(code);
  WriteRegister(0x45, static_cast<uint16_t>(code & 0xFF));
}

int CamModel39::SetHDR(int on) {
  hdr_ = on;
  // Just the low byte of the argument counts, here and in GetHDR, so 256 means off in both.
  return WriteRegister(0x46, (on & 0xFF) ? 1 : 0);
}

int CamModel39::GetHDR(int* on) {
  if (!on) return -2;
  *on = hdr_ & 0xFF;
  return 0;
}

int CamModel39::SetSharpness(int value) {
  sharpness_ = value;
  // The value is not checked against the range below. The register gets its low 16 bits, while
  // GetSharpness returns the cached int without asking the camera.
  return WriteRegister(0x47, static_cast<uint16_t>(value));
}
int CamModel39::GetSharpness() { return sharpness_; }
int CamModel39::GetSharpnessRange(int* minimum, int* maximum, int* step) {
  if (!minimum || !maximum || !step) return -2;
  *minimum = 0;
  *maximum = 4096;
  *step = 1;
  return 0;
}

int CamModel39::SetDenoise(int value) {
  denoise_ = value;
  return WriteRegister(0x48, static_cast<uint16_t>(value));
}
int CamModel39::GetDenoise() { return denoise_; }
int CamModel39::GetDenoiseRange(int* minimum, int* maximum, int* step) {
  if (!minimum || !maximum || !step) return -2;
  *minimum = 0;
  *maximum = 1024;
  *step = 1;
  return 0;
}

int CamModel39::SetShiftOperator(int value) {
  shift_ = value;
  return WriteRegister(0x49, static_cast<uint16_t>(value));
}
int CamModel39::GetShiftOperator() { return shift_; }
int CamModel39::GetShiftOperatorRange(int* minimum, int* maximum, int* step) {
  if (!minimum || !maximum || !step) return -2;
  *minimum = 0;
  *maximum = 8;
  *step = 1;
  return 0;
}

int CamModel39::GetTemperature(float* celsius) {
  if (!celsius) return -2;
  uint8_t reply[64] = {};
  if (ControlData(0xB6, 1, 0, 1, reply, sizeof reply) != 0) return -3;
  *celsius = TemperatureFromWord(static_cast<uint16_t>(reply[0] | (reply[1] << 8)));
  return 0;
}

int CamModel39::GetRawData(uint8_t* buffer, int size) {
  // With an active region the transfer is its pixel count, without rounding to whole packets.
  const Geometry g = roiActive_ ? Geometry{roiW_, roiH_, static_cast<uint64_t>(roiW_) * roiH_}
                                : ItemGeometry();
  // An early check at one byte per pixel; ReadAtHeader checks the full byte count.
  if (!buffer || size < static_cast<int64_t>(g.width) * g.height) return -2;
  if (SendPendingResolution() != 0) return -3;
  const uint64_t H = headerLength_;
  const uint64_t B1 = roiActive_ ? static_cast<uint64_t>(g.width) * g.height * depth_ / 8 : DepthBytes(g.transfer);
  uint32_t got = 0;
  // The four extra bytes are requested and counted, but their content is not examined.
  if (int r = ReadAtHeader(buffer, size, B1 + 4, got)) return r;
  if (got != B1 + 4) return -3;
  CamImage* rec = FillRecord(buffer, g.width, g.height, resItem_);
  if (!RecordInside(rec, H + got)) return -3;
  // The region request goes out after the frame has been accepted, and this frame is returned
  // uncropped.
  if (roiRequested_) SendRegion();
  if (autoExposure_) AutoExposureStep(rec, 3);
  HotPixelSteps(rec, false);
  return 0;
}

int CamModel39::DecodeRaw2Image(CamImage* raw, uint8_t* output, int) {
  // Runs before the argument checks, so the tables are committed even when the call then returns
  // -2.
  CommitDecodeTables();
  if (!raw || !output) return -2;
  if (raw->bits != 8 && raw->bits != 16) return -2;
  CamImage* out = PrepareDecode(raw, output, channels_);
  if (!(colourEnhance_ ? DemosaicColourTable(raw, out, bayerCode_) : DemosaicBilinear(raw, out, bayerCode_)))
    return -2;
  out->decoded = 1;
  FinishDecode(raw, out, false, 1);
  return 0;
}

}  // namespace lumakern
