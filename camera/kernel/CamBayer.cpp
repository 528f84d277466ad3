// CamBayer: device input and output of the USB cameras (opening, vendor
// requests, frame reading, resolution, pixel clock, depth, exposure, gain,
// black level, region of interest, suspend and resume, information block and
// memory blocks).
#include "camera/kernel/CamBayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageGeometry.h"

namespace lumakern {

using oz::usb::IoStatus;
using UsbRequest = oz::usb::VendorRequest;

namespace {

// Instance counters per model name; they last as long as the library and
// never go down.
std::map<std::string, int>& NameCounters() {
  // A local static is built on first use, so cameras created during static initialisation still
  // find a valid map. Access it only while holding NameCounterLock.
  static std::map<std::string, int> counters;
  return counters;
}
std::mutex& NameCounterLock() {
  static std::mutex lock;
  return lock;
}

// Added to the exposure time when a bulk read's timeout is worked out, see BulkTimeoutMs.
constexpr uint32_t kReadMarginMs = 20000;

bool AllEqual(const uint8_t* p, size_t n, uint8_t value) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != value) return false;
  return true;
}

}  // namespace

// Sets up request blocks and tuning records without touching the device, so later code can send or
// modify a block even if its setter has not run yet.
CamBayer::CamBayer() {
  ackBlock_ = Block(0xB3, 0, 0);
  resBlock_ = Block(resRequest_, 0, 0);
  clockBlock_ = Block(clockRequest_, 0, 0);
  // 10 is the value SetRawDepth uses for 8 bits.
  depthBlock_ = Block(depthRequest_, 10, 0);
  roiOriginBlock_ = Block(0xBD, 0, 0);
  roiSizeBlock_ = Block(0xBE, 0, 0);
  // Base tuning records: contrast, target brightness, stretch and gamma.
  ParamRecord& contrast = params_[0];
  contrast.value = 128;
  contrast.minimum = 0;
  contrast.maximum = 255;
  contrast.step = 1;
  contrast.supported = 1;
  contrast.Allocate(256);
  ParamRecord& target = params_[5];
  target.value = 110;
  target.minimum = 60;
  target.maximum = 180;
  target.step = 1;
  target.supported = 1;
  for (int i = 6; i <= 8; ++i) {
    ParamRecord& s = params_[i];
    s.value = 0;
    s.minimum = 0;
    s.maximum = 255;
    s.step = 1;
    s.supported = 1;
    s.Allocate(256);
  }
  for (int i = 9; i <= 11; ++i) {
    ParamRecord& g = params_[i];
    g.value = 100;
    g.minimum = 20;
    g.maximum = 150;
    g.step = 1;
    g.supported = 1;
    g.Allocate(256);
  }
  BuildBaseTables();
  DebugText("\n open camera \n");
}

CamBayer::~CamBayer() {
  // The suspend request travels over control_, so it must come before the handles close. The
  // qualified call makes plain that an override in a derived class, whose part is already
  // destroyed, is not reached.
  if (state_ == 1) CamBayer::Suspend();
  FreeImageRecord(flatReference_);
  FreeImageRecord(flatCopy_);
  bulk_.Close();
  control_.Close();
}

// Builds a request without sending it. Type 2 with recipient 0 is a USB vendor request to the
// device, and direction 0 means host to device; ControlData overwrites the direction for reads.
UsbRequest CamBayer::Block(uint8_t code, uint16_t value, uint16_t index) {
  UsbRequest r;
  r.direction = 0;
  r.requestType = 2;
  r.recipient = 0;
  r.reservedBits = 0;
  r.request = code;
  r.value = value;
  r.index = index;
  return r;
}

// Spreads a 24-bit line count over the block: the low 16 bits go to index, bits 16 to 23 to the
// high byte of value. The low byte of value, the resolution code, survives. With 70000 lines
// (0x11170), index becomes 0x1170 and a value of 0x0002 becomes 0x0102.
void CamBayer::CarryLines(UsbRequest& block, uint32_t lines) {
  block.index = static_cast<uint16_t>(lines & 0xFFFF);
  block.value = static_cast<uint16_t>((block.value & 0xFF) | (((lines >> 16) & 0xFF) << 8));
}

// Goes through the virtual VendorRequest, so an override sees these requests as well. CamBayer's
// own version ignores the timeout and flag given here.
int CamBayer::Send(const UsbRequest& block) { return VendorRequest(1000, 1, block); }

int CamBayer::SendRequest(uint8_t code, uint16_t value, uint16_t index) {
  return Send(Block(code, value, index));
}

// For requests with a data stage. It uses the control handle directly, bypassing VendorRequest;
// direction 1 reads from the device into data, 0 writes from it.
int CamBayer::ControlData(uint8_t code, uint8_t direction, uint16_t value, uint16_t index,
                          uint8_t* data, size_t length) {
  UsbRequest r = Block(code, value, index);
  r.direction = direction;
  return control_.Control(r, data, length) == IoStatus::Ok ? 0 : -3;
}

bool CamBayer::ProductIs(std::initializer_list<uint16_t> products) const {
  return std::find(products.begin(), products.end(), descriptor_.idProduct) != products.end();
}

// A frame cannot arrive before its exposure ends, so the timeout is the exposure plus the margin:
// 500 ms gives 20500. The negated comparison turns NaN into 0, and the cap of 4.0e9 keeps the cast
// within 32 bits.
uint32_t CamBayer::BulkTimeoutMs() {
  double ms = GetExposure();
  if (!(ms > 0)) ms = 0;
  ms = std::min(ms, 4.0e9);
  return static_cast<uint32_t>(std::min<double>(ms + kReadMarginMs, 4.0e9));
}

// The name is the prefix plus one character counting earlier cameras with that prefix: the first
// gets 0, the second 1. Numbers are not reused after a camera is destroyed.
void CamBayer::SetModelName(const char* prefix) {
  namePrefix_ = prefix;
  int n;
  {
    std::lock_guard lock(NameCounterLock());
    n = NameCounters()[namePrefix_]++;
  }
  deviceName_ = namePrefix_;
  deviceName_.push_back(static_cast<char>(static_cast<uint8_t>('0' + n)));
}

void CamBayer::AllocateHotPixels() { hotPixels_.assign(2 * kHotPixelCapacity, 0); }

// ---- opening and identity ----

int CamBayer::OpenDevice(const char* path) {
  path_ = path ? path : "";
  control_ = oz::usb::Handle::Open(path_);
  bulk_ = oz::usb::Handle::Open(path_ + "\\ez00");
  bool ok = control_.IsOpen() && bulk_.IsOpen();
  oz::usb::DeviceDescriptor d;
  if (control_.GetDescriptor(d) == IoStatus::Ok)
    descriptor_ = d;
  else
    ok = false;
  PrepareModel();
  // These are the bulk packet sizes of SuperSpeed and high-speed USB. GetRawData rounds its
  // transfers to this size and looks for frame markers at its multiples.
  packetSize_ = (descriptor_.bcdUSB == 0x0300 || descriptor_.bcdUSB == 0x0310) ? 1024 : 512;
  if (DeviceVersion(&firmwareVersion_) != 0) ok = false;
  return ok ? 0 : -3;
}

// Follows strcmp in returning 0 for a match. The comparison is exact, including letter case, and a
// null path counts as different.
int CamBayer::ComparePath(const char* path) {
  if (!path) return 1;
  return path_ == path ? 0 : 1;
}

int CamBayer::PrepareModel() { return 0; }

int CamBayer::VendorRequest(int, int, const oz::usb::VendorRequest& block) {
  return control_.Control(block, nullptr, 0) == IoStatus::Ok ? 0 : -3;
}

// The timeout is worked out anew for each read because the exposure may have changed since the
// last one. The byte count is reported even when the read fails.
int CamBayer::ReadBulk(uint8_t* buffer, uint32_t count, uint32_t* bytesRead) {
  size_t got = 0;
  IoStatus s = bulk_.ReadBulk(buffer, count, got, BulkTimeoutMs());
  if (bytesRead) *bytesRead = static_cast<uint32_t>(got);
  return s == IoStatus::Ok ? 0 : -3;
}

void CamBayer::Wait(uint32_t milliseconds) { oz::usb::SleepMs(milliseconds); }

// The state becomes 0 even if the request fails, so the destructor will not try again.
int CamBayer::Suspend() {
  int r = SendRequest(0xBB, 0, 0);
  state_ = 0;
  return r;
}

// Sends the stored settings again after the 300 ms pause. Resolution goes last, and SetResolution
// drops any region of interest, so a region has to be set again afterwards. Only the result of the
// first request is returned; the setters' results are not looked at.
int CamBayer::Resume() {
  int r = SendRequest(0xBA, 0, 0);
  state_ = 1;
  Wait(300);
  SetRawDepth(depth_);
  SetPixelclock(clockItem_);
  SetAnaloggain(gain_);
  SetBlacklevel(black_);
  SetResolution(resItem_, true);
  return r;
}

// The pointer refers to the string held by this object, so it is valid only until the name changes
// or the camera is destroyed.
const char* CamBayer::GetName() { return deviceName_.c_str(); }
int CamBayer::RecvMemSize() { return static_cast<int>(receiveSize_); }
int CamBayer::DataHeadLen() { return static_cast<int>(headerLength_); }
int CamBayer::DeviceState() { return state_; }
void CamBayer::SetDeviceState(int state) { state_ = state; }
int CamBayer::DeviceProduct() { return descriptor_.idProduct; }
int CamBayer::DeviceVendor() { return descriptor_.idVendor; }
int CamBayer::DeviceBcd() { return descriptor_.bcdDevice; }
int CamBayer::USBBcd() { return descriptor_.bcdUSB; }

// The first four bytes of the reply form the version, lowest byte first: 04 03 02 01 gives
// 0x01020304. The output is left untouched on failure.
int CamBayer::DeviceVersion(uint32_t* version) {
  if (!version) return -2;
  uint8_t reply[64] = {};
  if (ControlData(0xB6, 1, 0, 2, reply, sizeof reply) != 0) return -3;
  *version = static_cast<uint32_t>(reply[0]) | (static_cast<uint32_t>(reply[1]) << 8) |
             (static_cast<uint32_t>(reply[2]) << 16) | (static_cast<uint32_t>(reply[3]) << 24);
  return 0;
}

int CamBayer::GetImageChannles() { return channels_; }
int CamBayer::GetRawBayernPattern() { return bayerCode_; }

// Setter results are ignored on purpose of the return value: a model without black level control
// still gets 0 here although SetBlacklevel returned -4.
int CamBayer::ApplyDefaults() {
  SetAnaloggain(gainDefault_);
  SetPixelclock(clockDefault_);
  SetBlacklevel(blackDefault_);
  return 0;
}

// ---- resolution and pixel clock ----

int CamBayer::SetResolution(int index, bool sendNow) {
  if (!resTable_ || index < resFirst_ || index > resCount_ - 1) return -2;
  if (depth_ == 16 && GetRawDepthState(clockItem_) == 4) return 4;
  // Block clears index, and UpdateExposureTiming below writes the line count into it. The new
  // resItem_ must be stored before that call, which takes the line length from it.
  resBlock_ = Block(static_cast<uint8_t>(resRequest_), Res(index).code, 0);
  resItem_ = static_cast<uint16_t>(index);
  UpdateExposureTiming();
  // The stored region belongs to the former frame size, so both region flags are dropped; the
  // coordinates themselves stay.
  roiRequested_ = false;
  roiActive_ = false;
  if (sendNow) {
    int r = Send(resBlock_);
    if (ProductIs({0xA005, 0xA009, 0xA00A})) SetAnaloggain(gain_);
    if (r != 0) return r;
  } else {
    // GetRawData sends the block before its next read and clears this flag only once the send has
    // succeeded.
    resPending_ = true;
  }
  return 0;
}

int CamBayer::GetResolution() { return resItem_; }
int CamBayer::GetResolutionCount() { return resCount_; }

const char* CamBayer::GetResItemName(int index) {
  if (!resTable_ || index < 0 || index >= resCount_) return nullptr;
  return Res(index).name;
}

// Table sizes include an 8 pixel border, so 1288 is reported as 1280. Entries below resFirst_ can
// be queried here although SetResolution refuses them.
int CamBayer::GetResWidth(int index) {
  if (!resTable_ || index < 0 || index >= resCount_) return -2;
  return Res(index).width - 8;
}

int CamBayer::GetResHeight(int index) {
  if (!resTable_ || index < 0 || index >= resCount_) return -2;
  return Res(index).height - 8;
}

int CamBayer::SetPixelclock(int index) {
  if (!clockTable_ || index < clockFirst_ || index > clockCount_ - 1) return -2;
  // first16 is the lowest resolution index that allows 16 bits at this clock: with first16 at 2
  // and resolution 1 selected, the clock is refused and nothing changes.
  if (depth_ == 16 && Clock(index).first16 > resItem_) return 4;
  clockBlock_ = Block(static_cast<uint8_t>(clockRequest_), Clock(index).code & 0xFF, 0);
  clockItem_ = static_cast<uint16_t>(index);
  UpdateExposureTiming();
  // This product's clock request is only marked as pending; the return of 0 then does not mean
  // that the camera has received it.
  if (descriptor_.idProduct == 0xA003) {
    clockPending_ = true;
    return 0;
  }
  return Send(clockBlock_);
}

int CamBayer::GetPixelclock() { return clockItem_; }
int CamBayer::GetPixelclockCount() { return clockCount_; }

const char* CamBayer::GetPixclkItemName(int index) {
  if (!clockTable_ || index < 0 || index >= clockCount_) return nullptr;
  return Clock(index).name;
}

int CamBayer::GetRawDepthState(int clockItem) {
  if (!clockTable_ || clockItem < 0 || clockItem >= clockCount_) return -2;
  // The last clock entry decides for the whole model whether 16 bits exist at all, so a table for
  // a 16-bit model must set allow16 there.
  if (Clock(clockCount_ - 1).allow16 == 0) return -4;
  return resItem_ < Clock(clockItem).first16 ? 4 : 0;
}

int CamBayer::GetRawDepth() { return depth_; }

int CamBayer::SetRawDepth(int bits) {
  if (!depthSwitch_) return -4;
  uint16_t value;
  if (bits == 16) {
    if (GetRawDepthState(clockItem_) == 4) return 4;
    value = 5;
  } else if (bits == 8) {
    value = 10;
  } else {
    return -2;
  }
  // The request value is 5 for 16 bits and 10 for 8. depth_ changes even if the send fails, and
  // GetRawData sizes the next frame from it.
  depthBlock_ = Block(static_cast<uint8_t>(depthRequest_), value, 0);
  int r = Send(depthBlock_);
  depth_ = static_cast<uint16_t>(bits);
  return r;
}

// ---- exposure ----

void CamBayer::UpdateExposureTiming() {
  if (!resTable_ || !clockTable_) return;
  // Kept before the members are overwritten below; the ratio of old to new timing is what the
  // rescaling needs.
  const double oldLine = lineLength_, oldClock = pixelClock_;
  const int32_t newLine = Res(resItem_).lineLength;
  const int32_t newClock = static_cast<int32_t>(Clock(clockItem_).kHz);
  double e = fine_;
  // Before the first timing is known (construction) the line count is kept.
  if (oldLine > 0 && oldClock > 0 && newLine > 0) e = fine_ * oldLine * newClock / oldClock / newLine + 0.5;
  e = std::clamp(e, static_cast<double>(expMin_), static_cast<double>(expMax_));
  fine_ = static_cast<uint16_t>(e);
  lineLength_ = newLine;
  pixelClock_ = newClock;
  fineBlock_ = Block(0xB7, fine_, fineRegister_);
  // The products listed take the line count as a register write of its own. Resolution and clock
  // requests carry it too, through the index fields set below.
  if (ProductIs({0xC003, 0xC004, 0xC005, 0xC006, 0xC007, 0xC008, 0xC009, 0xC00A, 0xC00B, 0xC00C,
                 0xD001, 0xD004, 0xD006, 0xF007, 0xF008, 0xF00B}))
    Send(fineBlock_);
  resBlock_.index = fine_;
  clockBlock_.index = fine_;
}

// Converts milliseconds to whole lines: the clock is in kHz, so 10 ms at 48000 kHz and 2000 clocks
// per line is 10 * 48000 / 2000 = 240 lines. Until a line length is known it returns 0 and stores
// nothing.
int CamBayer::SetExposure(float milliseconds) {
  if (lineLength_ <= 0) return 0;
  double lines = std::trunc(static_cast<double>(milliseconds) * static_cast<uint32_t>(pixelClock_) / lineLength_);
  if (!(lines >= expMin_)) lines = expMin_;  // also catches NaN
  int r = 0;
  if (longExposure_) {
    // The largest count that still splits into valid parts. With expMax_ 1000 and coarseMax_ 3 it
    // is 3999, which gives coarse 3 and fine 999.
    const double limit = static_cast<double>(expMax_) * (coarseMax_ + 1) - 1;
    lines = std::min(lines, limit);
    const uint32_t n = static_cast<uint32_t>(lines);
    // Long exposures are split into two registers: with expMax_ 1000, 2500 lines become coarse 2
    // and fine 500. GetExposure joins them with the same factor, so both places must agree. The
    // test for zero prevents a division by zero.
    const uint16_t fine = expMax_ ? static_cast<uint16_t>(n % expMax_) : 0;
    const uint16_t coarse = expMax_ ? static_cast<uint16_t>(n / expMax_) : 0;
    // An unchanged split sends nothing.
    if (fine != fine_ || coarse != coarse_) {
      fine_ = fine;
      coarse_ = coarse;
      fineBlock_ = Block(0xB7, fine_, fineRegister_);
      coarseBlock_ = Block(0xB7, coarse_, coarseRegister_);
      r = Send(fineBlock_);
      // The second half is sent even if the first failed; the first error is the one returned.
      int r2 = Send(coarseBlock_);
      if (r == 0) r = r2;
    }
  } else {
    lines = std::min(lines, static_cast<double>(expMax_));
    fine_ = static_cast<uint16_t>(lines);
    fineBlock_ = Block(0xB7, fine_, fineRegister_);
    r = Send(fineBlock_);
  }
  // A resolution request still waiting to be sent holds the former line count in its index, so it
  // is refreshed here.
  if (resPending_) UpdateExposureTiming();
  return r;
}

// Inverse of the conversion in SetExposure: 240 lines of 2000 clocks at 48000 kHz give 10 ms. It
// returns 0 while the clock is unknown, which also makes BulkTimeoutMs fall back to the margin
// alone.
float CamBayer::GetExposure() {
  if (pixelClock_ <= 0) return 0.0f;
  const double lines = static_cast<double>(expMax_) * coarse_ + fine_;
  return static_cast<float>(lines * lineLength_ / pixelClock_);
}

int CamBayer::GetExposureRange(float* minimum, float* maximum, float* step) {
  if (!minimum || !maximum || !step) return -2;
  if (pixelClock_ <= 0) return -2;
  // Duration of one line in milliseconds, for example 2000 / 48000, about 0.042. The limits and
  // the step are line counts multiplied by it.
  const double perLine = static_cast<double>(lineLength_) / pixelClock_;
  *minimum = static_cast<float>(expMin_ * perLine);
  *maximum = static_cast<float>((static_cast<double>(expMax_) * (coarseMax_ + 1) - 1) * perLine);
  *step = static_cast<float>(expStep_ * perLine);
  return 0;
}

// Sends the same request as Suspend, then the resolution block with the full line count, but
// leaves state_ alone. With expMax_ 60000, coarse 1 and fine 10000 the count is 70000, more than
// index can hold, hence CarryLines.
int CamBayer::ResetDevice() {
  if (ProductIs({0xA005, 0xA009, 0xA00A}) || !longExposure_) return -4;
  int r = SendRequest(0xBB, 0, 0);
  if (ProductIs({0xE006, 0xE009, 0xE00A, 0xE00B, 0xE00C, 0xE80A})) Wait(400);
  const uint32_t total = static_cast<uint32_t>(expMax_) * coarse_ + fine_;
  CarryLines(resBlock_, total);
  int r2 = Send(resBlock_);
  return r != 0 ? r : r2;
}

int CamBayer::ResetSupport() {
  // Same condition as in ResetDevice; change the two together.
  if (ProductIs({0xA005, 0xA009, 0xA00A}) || !longExposure_) return -4;
  return 0;
}

// ---- gain and black level ----

int CamBayer::GetAnaloggainRange(int* minimum, int* maximum, int* step) {
  if (!minimum || !maximum || !step) return -2;
  *minimum = gainMin_;
  *maximum = gainMax_;
  *step = gainStep_;
  return 0;
}

int CamBayer::GetAnaloggain() { return gain_; }

// The level is remembered even when the send fails, and Resume sends it again.
int CamBayer::SetBlacklevel(int level) {
  if (!blackSupported_) return -4;
  if (level < blackMin_ || level > blackMax_) return -2;
  blackBlock_ = Block(0xB7, static_cast<uint16_t>(level), blackRegister_);
  int r = Send(blackBlock_);
  black_ = static_cast<uint16_t>(level);
  return r;
}

int CamBayer::GetBlacklevel() { return black_; }

int CamBayer::GetBlacklevelRange(int* minimum, int* maximum, int* step) {
  if (!blackSupported_) return -4;
  if (!minimum || !maximum || !step) return -2;
  *minimum = blackMin_;
  *maximum = blackMax_;
  *step = blackStep_;
  return 0;
}

// ---- raw frames ----

void CamBayer::FrameGeometry(int& width, int& height, bool regionRequestedToo) const {
  if (roiActive_ || (regionRequestedToo && roiRequested_)) {
    width = roiW_;
    height = roiH_;
  } else if (resTable_) {
    width = Res(resItem_).width;
    height = Res(resItem_).height;
  } else {
    width = height = 0;
  }
}

// Turns the requested region into the active one. The flags change whatever the sends return, and
// from then on GetRawData expects frames of the region's size.
int CamBayer::SendRegion() {
  int r = Send(roiOriginBlock_);
  int r2 = Send(roiSizeBlock_);
  roiRequested_ = false;
  roiActive_ = true;
  return r != 0 ? r : r2;
}

int CamBayer::GetRawData(uint8_t* buffer, int size) {
  if (!buffer || size < 0 || !resTable_) return -2;
  int width, height;
  FrameGeometry(width, height, false);
  // The cast comes first so that the whole product is computed in 64 bits.
  const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * depth_ / 8;
  // Only whole packets are read. A 1288 x 968 frame at 8 bits with a 512 byte header has 1247296
  // bytes; in packets of 512 that is 2436 packets or 1247232 bytes, so the last 64 are not
  // transferred.
  const uint64_t transfer = packetSize_ * ((pixelBytes + headerLength_) / packetSize_);
  // The buffer must hold the whole transfer and every pixel the record describes.
  if (static_cast<uint64_t>(size) < transfer || static_cast<uint64_t>(size) < headerLength_ + pixelBytes ||
      transfer < headerLength_)
    return -2;
  if (resPending_) {
    if (Send(resBlock_) != 0) return -3;  // stays pending; the next read sends it again
    resPending_ = false;
  }
  uint32_t got = 0;
  if (ReadBulk(buffer, static_cast<uint32_t>(transfer), &got) != 0) return -3;
  // Sent after each completed read, before the frame is judged, so that a short or refused frame
  // is acknowledged as well.
  Send(ackBlock_);
  // A short read is a broken frame, not a frame.
  if (got != transfer) return -3;
  // A frame starts with ten bytes of 0x88, except on devices with bcdDevice 0xA001. This must be
  // tested before FillImageRecord writes the record over the same bytes.
  if (descriptor_.bcdDevice != 0xA001 && !AllEqual(buffer, 10, 0x88)) return -3;
  // The record is laid over the header area, so it must fit into headerLength_ bytes or it would
  // run into the pixels.
  CamImage* record = reinterpret_cast<CamImage*>(buffer);
  FillImageRecord(record, width, height, 1, depth_, static_cast<int>(headerLength_), buffer + headerLength_,
                  resItem_, 0);
  for (uint64_t off = packetSize_; off + 10 <= got; off += packetSize_)
    if (AllEqual(buffer + off, 10, 0x88)) return 0;
  // Must precede cropping and the exposure step so that both get samples in their final byte
  // order.
  if (depth_ == 16) SwapSampleBytes(record, 0);
  if (roiRequested_) {
    // Outside resolution 0 the region is cut from each full frame in software and the request
    // stays set. In resolution 0 the camera itself is given the region; the frame at hand still
    // has the full size, so it is refused and the next read uses the new geometry.
    if (resItem_ != 0) {
      CropImage(record, roiX_, roiY_, roiW_, roiH_);
    } else {
      SendRegion();
      return -3;
    }
  }
  if (autoExposure_) AutoExposureStep(record, 3);
  return 0;
}

int CamBayer::GetRawDataEx(uint8_t*, int, int size) {
  if (size < static_cast<int>(receiveSize_)) return -2;
  return 0;
}

int CamBayer::GetRawSize(int* width, int* height) {
  if (!width || !height) return -2;
  int w, h;
  FrameGeometry(w, h, true);
  // Rotation codes 1 and 2 exchange width and height.
  if (rotate_ == 1 || rotate_ == 2) std::swap(w, h);
  *width = w;
  *height = h;
  return 0;
}

// ---- region of interest ----

int CamBayer::SetRoi(int x, int y, int width, int height) {
  if (!resTable_) return -2;
  const int W = Res(resItem_).width, H = Res(resItem_).height;
  // Origins beyond the frame would leave no room for the smallest region.
  x = std::clamp(x, 0, std::max(0, W - 16));
  y = std::clamp(y, 0, std::max(0, H - 16));
  width = std::clamp(width, 8, std::max(8, W - 8));
  height = std::clamp(height, 8, std::max(8, H - 8));
  // Origins are rounded down to multiples of 4 and 2, which keeps the Bayer pattern in phase. It
  // is done before the fit test below so that the test sees the final origin.
  x &= ~3;
  y &= ~1;
  if (x + width > W - 8) width = W - 8 - x;
  if (y + height > H - 8) height = H - 8 - y;
  roiX_ = x;
  roiY_ = y;
  roiW_ = (width & ~3) + 8;
  roiH_ = (height & ~1) + 8;
  roiOriginBlock_ = Block(0xBD, static_cast<uint16_t>(roiX_), static_cast<uint16_t>(roiY_));
  roiSizeBlock_ = Block(0xBE, static_cast<uint16_t>(roiW_), static_cast<uint16_t>(roiH_));
  // Nothing is sent here; the next GetRawData carries out the request.
  roiRequested_ = true;
  return 0;
}

int CamBayer::GetRoi(int* x, int* y, int* width, int* height) {
  if (!x || !y || !width || !height) return -2;
  *x = roiX_;
  *y = roiY_;
  *width = roiW_ - 8;
  *height = roiH_ - 8;
  return 0;
}

// Switching on reuses the stored region. Switching off an active one queues resolution 0, so the
// camera returns to full frames at the next read; a region that was only requested just loses its
// flag.
int CamBayer::SetRoiState(uint8_t on) {
  roiRequested_ = on != 0;
  if (!on && roiActive_) {
    roiActive_ = false;
    SetResolution(0, false);
  }
  return 0;
}

int CamBayer::GetRoiState(uint8_t* on) {
  if (!on) return -2;
  *on = (roiRequested_ || roiActive_) ? 1 : 0;
  return 0;
}

// ---- camera information block ----

int CamBayer::WriteInf(const uint8_t* buffer, int length) {
  if (!buffer) return -2;
  if (length == 0) return 0;
  uint16_t address = 65;
  size_t done = 0;
  size_t rest;
  if (length < 0) {
    address = 0;
    // Widened before the negation, since the most negative int has no positive counterpart.
    rest = std::min<size_t>(static_cast<size_t>(-static_cast<int64_t>(length)), 63);
  } else {
    length = std::min(length, 1024);
    if (length > 64) {
      // Counts full blocks so that 1 to 64 bytes remain for the final one: 65 gives one block and
      // a rest of 1.
      const int n = (length - 65) / 64 + 1;
      for (int i = 0; i < n; ++i) {
        uint8_t chunk[64];
        std::memcpy(chunk, buffer + done, 64);
        if (ControlData(0xB0, 0, address, static_cast<uint16_t>(address + 63), chunk, 64) != 0) return -3;
        address = static_cast<uint16_t>(address + 64);
        done += 64;
      }
      length -= 64 * n;
    }
    rest = static_cast<size_t>(length);
  }
  uint8_t chunk[64] = {};
  const size_t take = std::min<size_t>(rest, 63);
  std::memcpy(chunk, buffer + done, take);
  chunk[take] = 0;
  if (ControlData(0xB0, 0, address, static_cast<uint16_t>(address + 63), chunk, 64) != 0) return -3;
  return 0;
}

int CamBayer::ReadInf(uint8_t* buffer, int length) {
  if (!buffer) return -2;
  if (length == 0) return 0;
  uint16_t address = 65;
  size_t done = 0;
  size_t rest;
  if (length < 0) {
    address = 0;
    rest = std::min<size_t>(static_cast<size_t>(-static_cast<int64_t>(length)), 63);
  } else {
    length = std::min(length, 512);
    if (length > 64) {
      const int n = (length - 65) / 64 + 1;
      for (int i = 0; i < n; ++i) {
        if (ControlData(0xB1, 1, address, static_cast<uint16_t>(address + 63), buffer + done, 64) != 0)
          return -3;
        address = static_cast<uint16_t>(address + 64);
        done += 64;
      }
      length -= 64 * n;
    }
    rest = std::min<size_t>(static_cast<size_t>(length), 63);
  }
  // The request always moves 64 bytes, but the caller has room only for the rest and its closing
  // zero, so the last block is read into scratch first.
  uint8_t scratch[64] = {};
  if (ControlData(0xB1, 1, address, static_cast<uint16_t>(address + rest), scratch, 64) != 0) return -3;
  std::memcpy(buffer + done, scratch, rest);
  // The caller's buffer holds length + 1 bytes: a zero follows the data.
  buffer[done + rest] = 0;
  return 0;
}

// ---- memory blocks (firmware update) ----

bool CamBayer::WriteMemoryBlock(uint32_t count, const uint8_t* buffer) {
  if (!buffer) return false;
  std::vector<uint8_t> piece;
  for (uint32_t offset = 0; offset < count; offset += 4096) {
    const uint32_t n = std::min<uint32_t>(4096, count - offset);
    if (offset > 0xFFFF) return false;  // the offset travels in 16 bits
    // Copied because ControlData takes a non-const pointer for both directions.
    piece.assign(buffer + offset, buffer + offset + n);
    if (ControlData(0xA9, 0, static_cast<uint16_t>(offset), 0, piece.data(), n) != 0) return false;
  }
  return true;
}

// Mirror of WriteMemoryBlock with the same limit; on failure the buffer keeps the pieces already
// read.
bool CamBayer::ReadMemoryBlock(uint32_t count, uint8_t* buffer) {
  if (!buffer) return false;
  for (uint32_t offset = 0; offset < count; offset += 4096) {
    const uint32_t n = std::min<uint32_t>(4096, count - offset);
    if (offset > 0xFFFF) return false;
    if (ControlData(0xA9, 1, static_cast<uint16_t>(offset), 0, buffer + offset, n) != 0) return false;
  }
  return true;
}

bool CamBayer::CompareWords(uint32_t count, const uint8_t* a, const uint8_t* b) {
  if (!a || !b) return false;
  // The count is in 16-bit words, and widening it first keeps the doubling from overflowing 32
  // bits.
  return std::memcmp(a, b, static_cast<size_t>(count) * 2) == 0;
}

// ---- model extras the base lacks ----

int CamBayer::SetEdgeInhibition(int) { return -4; }
int CamBayer::GetEdgeInhibition(int*) { return -4; }
int CamBayer::SetGpio(int, uint8_t) { return -4; }
int CamBayer::Gpio(int, int*) { return -4; }
int CamBayer::SetCooled(uint8_t) { return -4; }
int CamBayer::GetCooled(uint8_t*) { return -4; }
int CamBayer::GetTemperature(float*) { return -4; }
int CamBayer::SetSharpness(int) { return -4; }
int CamBayer::GetSharpness() { return -4; }
int CamBayer::GetSharpnessRange(int*, int*, int*) { return -4; }
int CamBayer::SetDenoise(int) { return -4; }
int CamBayer::GetDenoise() { return -4; }
int CamBayer::GetDenoiseRange(int*, int*, int*) { return -4; }
int CamBayer::SetHDR(int) { return -4; }
int CamBayer::GetHDR(int*) { return -4; }
int CamBayer::SetShiftOperator(int) { return -4; }
int CamBayer::GetShiftOperator() { return -4; }
int CamBayer::GetShiftOperatorRange(int*, int*, int*) { return -4; }
int CamBayer::SetFilter(int) { return -4; }
int CamBayer::GetFilter(int* value) {
  if (value) *value = 0;
  return -4;
}
int CamBayer::GetPixelIntensity() { return 0; }
int CamBayer::ProbeDevice() { return 0; }

}  // namespace lumakern
