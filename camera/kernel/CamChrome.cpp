// CamChrome: the colour camera reached through a capture source.
#include "camera/kernel/CamChrome.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageEncoders.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"
#include "platform/usbdevice/CaptureSource.h"
#include "platform/usbdevice/UsbDevice.h"

namespace lumakern {

namespace {

// Drives a colour camera through a capture source: a callback on the source's thread stores the
// newest frame, GetRawData turns it into an image record, and DecodeRaw2Image corrects, stretches
// and, on request, saves that record. Device settings travel over the source's hue and gamma
// controls, used as a code and value pair, and the last value of each is kept in a member record.
// Resume builds the graph and then sends stored settings to the device, so it comes before the
// setters that check Streaming(). frameLock_ covers only the stored frame and its ready flag; the
// other state is shared without a lock.
constexpr const char* kPrefix = "Prismetra.";
// Counts constructions and is not lowered by the destructor, so a number is not handed out again
// within the process.
std::atomic<int> g_instances{0};

// Fills a table that maps each byte to itself, so a lookup before any stretch is set leaves pixels
// unchanged.
void Identity(std::array<uint8_t, 256>& t) {
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
}

// Flips the image in place by swapping row i with row height - 1 - i. Stopping at half the height
// keeps rows from being swapped back; with 5 rows, 0 and 4 then 1 and 3 change places and row 2
// stays.
void ReverseRows(CamImage* r) {
  uint8_t* p = ImagePixels(r);
  const size_t row = ImageRowBytes(r);
  for (int i = 0; i < r->height / 2; ++i)
    std::swap_ranges(p + i * row, p + (i + 1) * row, p + (r->height - 1 - i) * row);
}

// Both ends are inclusive.
bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

CamChrome::CamChrome() {
  // The suffix is one character counted up from '0', so the first instance is "Prismetra.0" and
  // the second "Prismetra.1".
  name_ = std::string(kPrefix) + static_cast<char>('0' + g_instances++);
  for (auto& s : stretch_) {
    Identity(s.active);
    Identity(s.staging);
  }
}

CamChrome::~CamChrome() {
  if (state_ == 1) Suspend();
  DismantleGraph();  // joins the source's thread before the frame store goes
  FreeImageRecord(flat_);
  FreeImageRecord(flatCopy_);
}

int CamChrome::OpenDevice(const char* path) {
  path_ = path ? path : "";
  return 0;
}

int CamChrome::ComparePath(const char* path) { return path && path_ == path ? 0 : 1; }

void CamChrome::Wait(uint32_t milliseconds) { oz::usb::SleepMs(milliseconds); }

// ---- the graph ----

void CamChrome::OnFrame(const uint8_t* frame, size_t bytes) {
  // Runs on the source's thread. Each frame replaces the one before, so a slow reader gets the
  // newest frame and not a queue; the copy is needed because the reader comes later, on another
  // thread.
  std::lock_guard lock(frameLock_);
  frame_.assign(frame, frame + bytes);
  ready_ = true;
}

// Opens and starts the source for path_. built_ is set only after Start succeeds, and a failed
// start drops the source again, so a later call can retry. inProgress_ turns away a nested call
// while the graph is changing.
bool CamChrome::BuildGraph() {
  if (built_) return true;
  if (inProgress_) return false;
  inProgress_ = true;
  source_ = oz::usb::OpenCaptureSource(path_);
  // The pixel format is fixed at start, which is why resItem_ must be set before this runs and why
  // changing it means a rebuild.
  const auto format = resItem_ == 1 ? oz::usb::CaptureFormat::Yuy2 : oz::usb::CaptureFormat::Bgr24BottomUp;
  if (!source_ || !source_->Start(kWidth, kHeight, format, [this](const uint8_t* f, size_t n) { OnFrame(f, n); })) {
    source_.reset();
    inProgress_ = false;
    return false;
  }
  built_ = true;
  inProgress_ = false;
  return true;
}

void CamChrome::DismantleGraph() {
  if (!built_ || inProgress_) return;
  inProgress_ = true;
  // Stop comes before the release so that the callback, which captures this object, has ended when
  // the source goes.
  if (source_) source_->Stop();
  source_.reset();
  built_ = false;
  inProgress_ = false;
}

// Sends one setting to the device: hue carries the code, gamma the value. Without a graph it does
// nothing and returns 0; a source without controls gives -2.
int CamChrome::Command(int code, int value) {
  if (!built_) return 0;
  if (!source_ || !source_->HasControls()) return -2;
  // The code has to go first, since it selects what the following gamma write applies to.
  source_->SetHue(code);
  source_->SetGamma(value);
  return 0;
}

// Selects the code through hue, then reads the answer from gamma. value is written only on
// success, so callers can leave it uninitialised as long as they test the result.
bool CamChrome::ReadCommand(int code, int& value) {
  if (!built_ || !source_ || !source_->HasControls()) return false;
  int32_t v = 0;
  source_->SetHue(code);
  if (!source_->GetGamma(v)) return false;
  value = v;
  return true;
}

// ---- streaming ----

int CamChrome::Resume() {
  // SetResolution below tears down and rebuilds a graph that is already up, so a successful Resume
  // starts the source afresh and also turns the region of interest off.
  BuildGraph();
  state_ = 1;
  SetResolution(resItem_, true);
  Wait(600);
  SetPixelclock(clockItem_);
  SetSaturation(saturation_.current);
  SetGamma(gamma_[0].current);
  SetDenoise(denoise_.current);
  SetSharpness(sharpness_.current);
  SetContrast(contrast_.current);
  SetChannelGain(channelGain_[0].current, channelGain_[1].current, channelGain_[2].current);
  // SetExposure truncates, so the small offset keeps the whole number from slipping down by one:
  // 100 becomes 100.005 and ends as 100 again.
  SetExposure(static_cast<float>(exposure_.current + 0.005));
  SetAnaloggain(gain_.current);
  return 0;
}

int CamChrome::Suspend() {
  DismantleGraph();
  state_ = 0;
  return 0;
}

// Returns -4 when not streaming and -3 when the device gives no answer. The reading is added to a
// fixed base, so a reading of 5 is reported as 0x7205.
int CamChrome::DeviceVersion(uint32_t* version) {
  if (!Streaming()) return -4;
  int v = 0;
  if (!ReadCommand(255, v)) return -3;
  if (version) *version = static_cast<uint32_t>(v) + 0x7200;
  return 0;
}

int CamChrome::ApplyDefaults() {
  SetAnaloggain(gain_.defaultValue);
  SetPixelclock(0);
  SetBlacklevel(0);
  return 0;
}

// Both items have the same frame size and differ in the format asked of the source. The graph is
// rebuilt only if it was up, and the call then blocks for at least 600 ms. An unknown index
// returns -2 and changes nothing.
int CamChrome::SetResolution(int index, bool) {
  if (index != 0 && index != 1) return -2;
  resItem_ = index;
  if (built_) {
    DismantleGraph();
    BuildGraph();
    Wait(600);
  }
  // Switching always disables the region of interest; its rectangle is kept, so SetRoiState can
  // turn it on again.
  roiOn_ = 0;
  return 0;
}

const char* CamChrome::GetResItemName(int index) {
  if (index == 0) return "1920X1080 compress";
  if (index == 1) return "1920X1080 uncompress";
  return nullptr;
}

int CamChrome::SetPixelclock(int index) {
  if (index != 0 && index != 1) return -2;
  // Stored even when not streaming; Resume sends it later.
  clockItem_ = index;
  if (Streaming()) Command(6, index);
  return 0;
}

const char* CamChrome::GetPixclkItemName(int index) {
  if (index == 0) return "50HZ refresh rate";
  if (index == 1) return "60HZ refresh rate";
  return nullptr;
}

// ---- camera controls ----

int CamChrome::SetAnaloggain(int gain) {
  // A gain given while not streaming is not stored, unlike an exposure. LoadConfiguration
  // therefore writes gain_.current itself before calling this.
  if (!Streaming()) return 0;
  Command(14, gain);
  gain_.current = gain;
  return 0;
}

int CamChrome::GetAnaloggainRange(int* minimum, int* maximum, int* step) {
  if (!minimum || !maximum || !step) return -2;
  *minimum = gain_.minimum;
  *maximum = gain_.maximum;
  *step = gain_.step;
  return 0;
}

int CamChrome::SetExposure(float value) {
  // Fractions are cut off, so 12.9 becomes 12, and the result is clamped into the exposure range.
  // The value is stored whether or not the camera is streaming.
  double v = std::trunc(static_cast<double>(value));
  // Only NaN differs from itself. It must be replaced before the clamp, which would let it through
  // to the integer conversion, where the result is undefined.
  if (!(v == v)) v = exposure_.minimum;
  exposure_.current = static_cast<int>(std::clamp(v, static_cast<double>(exposure_.minimum),
                                                  static_cast<double>(exposure_.maximum)));
  if (Streaming()) Command(12, exposure_.current);
  return 0;
}

int CamChrome::GetExposureRange(float* minimum, float* maximum, float* step) {
  if (!minimum || !maximum || !step) return -2;
  *minimum = static_cast<float>(exposure_.minimum);
  *maximum = static_cast<float>(exposure_.maximum);
  *step = static_cast<float>(exposure_.step);
  return 0;
}

void CamChrome::SetContrast(int value) {
  // Values out of range, repeats of the stored value and calls while not streaming are dropped
  // without a report.
  if (!InRange(value, contrast_.minimum, contrast_.maximum) || value == contrast_.current || !Streaming()) return;
  Command(67, value);
  contrast_.current = value;
}

void CamChrome::SetSaturation(int value) {
  if (!saturation_.supported || !InRange(value, saturation_.minimum, saturation_.maximum) || !Streaming()) return;
  Command(66, value);
  saturation_.current = value;
}

int CamChrome::GetSaturation() { return saturation_.supported ? saturation_.current : -4; }

void CamChrome::SetGamma(int value) {
  if (!InRange(value, gamma_[0].minimum, gamma_[0].maximum) || value == gamma_[0].current || !Streaming()) return;
  Command(72, value);
  gamma_[0].current = value;
}

int CamChrome::SetSharpness(int value) {
  if (InRange(value, sharpness_.minimum, sharpness_.maximum) && Streaming()) {
    Command(65, value);
    sharpness_.current = value;
  }
  return 0;
}

int CamChrome::SetDenoise(int value) {
  if (InRange(value, denoise_.minimum, denoise_.maximum) && Streaming()) {
    Command(73, value);
    denoise_.current = value;
  }
  return 0;
}

void CamChrome::SetAETarget(int value) {
  if (!InRange(value, aeTarget_.minimum, aeTarget_.maximum) || value == aeTarget_.current || !Streaming()) return;
  Command(68, value);
  aeTarget_.current = value;
}

// The middle gain is ignored: only channels 0 and 2 have a command, 71 and 69. Each is checked on
// its own, so one bad value does not hold back the other.
void CamChrome::SetChannelGain(int gain0, int, int gain2) {
  if (!channelGain_[0].supported) return;
  if (InRange(gain0, channelGain_[0].minimum, channelGain_[0].maximum) && Streaming()) {
    Command(71, gain0);
    channelGain_[0].current = gain0;
  }
  if (InRange(gain2, channelGain_[2].minimum, channelGain_[2].maximum) && Streaming()) {
    Command(69, gain2);
    channelGain_[2].current = gain2;
  }
}

int CamChrome::GetChannelGain(int* gain0, int* gain1, int* gain2) {
  if (!channelGain_[0].supported) return -4;
  if (!gain0 || !gain1 || !gain2) return -2;
  *gain0 = channelGain_[0].current;
  *gain1 = channelGain_[1].current;
  *gain2 = channelGain_[2].current;
  return 0;
}

void CamChrome::SetFlip(int code) {
  if (!Streaming()) return;
  // Bit 1 of the code drives command 4 and bit 0 drives command 3, so code 2 sends 1 to command 4
  // and 0 to command 3.
  Command(4, (code & 2) ? 1 : 0);
  Command(3, (code & 1) ? 1 : 0);
  flip_ = static_cast<uint8_t>(code);
}

void CamChrome::SetMonochrome(uint8_t on) {
  if (!Streaming()) return;
  Command(1, on ? 1 : 0);
  monochrome_ = on ? 1 : 0;
}

int CamChrome::GetMonochrome(uint8_t* on) {
  if (!saturation_.supported) return -4;
  if (!on) return -2;
  *on = monochrome_;
  return 0;
}

void CamChrome::SetAutoExposure(uint8_t on) {
  if (!Streaming()) return;
  Command(7, on ? 1 : 0);
  autoExposure_ = on ? 1 : 0;
  // While automatic mode runs, the device may move gain and exposure itself. After switching it
  // off, both are read back following a pause, so the stored values match what the device settled
  // on; a failed read keeps the old value.
  if (!on) {
    Wait(300);
    int v;
    if (ReadCommand(14, v)) gain_.current = v;
    if (ReadCommand(12, v)) exposure_.current = v;
  }
}

int CamChrome::GetAutoExposure(uint8_t* on) {
  if (!on) return -2;
  *on = autoExposure_;
  return 0;
}

int CamChrome::CalcWhiteBalance(CamImage* raw, const int*) {
  if (!Streaming()) return 0;
  // raw serves only as a switch here: any non-null pointer turns white balance on, null turns it
  // off, and the image is not read.
  Command(8, raw ? 1 : 0);
  if (raw) {
    Wait(400);
    int v;
    // The codes match SetChannelGain: 69 belongs to channel 2 and 71 to channel 0.
    if (ReadCommand(69, v)) channelGain_[2].current = v;
    if (ReadCommand(71, v)) channelGain_[0].current = v;
  }
  return 0;
}

int CamChrome::GetWhiteBalanceState(uint8_t* on) {
  if (!Streaming()) return 0;
  int v = 0;
  // *on is written only after a successful read, while the return value is 0 either way, so the
  // caller should initialise it.
  if (ReadCommand(8, v) && on) *on = v != 0 ? 1 : 0;
  return 0;
}

// ---- ranges ----

namespace {
// Shared by the range getters. If any pointer is null it returns -2 and writes none of the three.
int Range(const int minimum, const int maximum, const int step, int* a, int* b, int* c) {
  if (!a || !b || !c) return -2;
  *a = minimum;
  *b = maximum;
  *c = step;
  return 0;
}
}  // namespace

int CamChrome::GetSharpnessRange(int* a, int* b, int* c) { return Range(sharpness_.minimum, sharpness_.maximum, sharpness_.step, a, b, c); }
int CamChrome::GetDenoiseRange(int* a, int* b, int* c) { return Range(denoise_.minimum, denoise_.maximum, denoise_.step, a, b, c); }
int CamChrome::GetContrastRange(int* a, int* b, int* c) { return Range(contrast_.minimum, contrast_.maximum, contrast_.step, a, b, c); }
int CamChrome::GetSaturationRange(int* a, int* b, int* c) {
  if (!saturation_.supported) return -4;
  return Range(saturation_.minimum, saturation_.maximum, saturation_.step, a, b, c);
}
int CamChrome::GetChannelGainRange(int* a, int* b, int* c) {
  // Channel 0's limits are reported for all channels.
  return Range(channelGain_[0].minimum, channelGain_[0].maximum, channelGain_[0].step, a, b, c);
}
int CamChrome::GetAETargetRange(int* a, int* b, int* c) { return Range(aeTarget_.minimum, aeTarget_.maximum, aeTarget_.step, a, b, c); }
int CamChrome::GetGammaRange(int* a, int* b, int* c) { return GetGammaRangeEx(a, b, c, 0); }
int CamChrome::GetGammaRangeEx(int* a, int* b, int* c, int channel) {
  if (channel < 0 || channel > 2) return -2;
  return Range(gamma_[channel].minimum, gamma_[channel].maximum, gamma_[channel].step, a, b, c);
}
int CamChrome::GetGammaEx(int channel) {
  if (channel < 0 || channel > 2) return -2;
  return gamma_[channel].current;
}
int CamChrome::GetStretchRangeEx(int* a, int* b, int* c, int channel) {
  if (channel < 0 || channel > 2) return -2;
  return Range(0, 255, 1, a, b, c);
}

// Works on a lookup table for one channel and sends nothing to the device. A value equal to the
// stored one leaves the table as it is.
void CamChrome::SetGammaEx(int value, int channel) {
  if (channel < 0 || channel > 2) return;
  Record8& r = gamma_[channel];
  if (!InRange(value, r.minimum, r.maximum) || value == r.current) return;
  BuildGammaTable(value, r.staging.data(), 256);
  r.current = value;
  r.staged = true;
}

// Sets the black and white limits of one channel, or hands them to automatic mode. In a stretch
// record, current is the automatic flag and minimum and maximum are the manual limits. Tables are
// built in staging, and DecodeRaw2Image moves them to active at its start, so a table does not
// change halfway through an image.
int CamChrome::SetStretchEx(int low, int high, int automatic, int channel) {
  if (channel < 0 || channel > 2) return -2;
  Record8& r = stretch_[channel];
  if (automatic) {
    r.current = 1;
    return 0;
  }
  r.current = 0;
  // low must be strictly below high: 10 and 200 are accepted, 10 and 10 are refused.
  if (low >= 0 && low < high && high <= 255) {
    BuildStretchTable(low, high, r.staging.data(), 256);
    r.minimum = low;
    r.maximum = high;
    r.staged = true;
    return 0;
  }
  // A refused pair still leaves automatic mode, which overwrites the active table on each image.
  // The table for the last accepted limits is therefore staged again, and -2 tells the caller that
  // the new pair was not used.
  BuildStretchTable(r.minimum, r.maximum, r.staging.data(), 256);
  r.staged = true;
  return -2;
}

int CamChrome::GetStretchEx(int* low, int* high, uint8_t* automatic, int channel) {
  if (channel < 0 || channel > 2) return -2;
  if (low) *low = stretch_[channel].minimum;
  if (high) *high = stretch_[channel].maximum;
  if (automatic) *automatic = stretch_[channel].current ? 1 : 0;
  return 0;
}

int CamChrome::GetHistogramState(uint8_t* on) {
  if (!on) return -2;
  *on = histogram_;
  return 0;
}

int CamChrome::GetFlatfieldState(uint8_t* on) {
  if (!on) return -2;
  *on = flatOn_;
  return 0;
}

int CamChrome::GetImageFormat(int* bits) {
  if (!bits) return -2;
  *bits = imageFormat_;
  return 0;
}

// ---- region of interest ----

int CamChrome::SetRoi(int x, int y, int width, int height) {
  // The origin is held at least 8 pixels from the far edges and the size is at least 8, so the
  // rectangle stays inside the frame and never gets smaller than 8 by 8. With x = kWidth - 4 and
  // width 100, left becomes kWidth - 8, right kWidth, and the width 8.
  left_ = std::clamp(x, 0, kWidth - 8);
  top_ = std::clamp(y, 0, kHeight - 8);
  width = std::clamp(width, 8, kWidth);
  height = std::clamp(height, 8, kHeight);
  right_ = std::min(left_ + width, kWidth);
  bottom_ = std::min(top_ + height, kHeight);
  return 0;
}

int CamChrome::GetRoi(int* x, int* y, int* width, int* height) {
  if (!x || !y || !width || !height) return -2;
  *x = left_;
  *y = top_;
  *width = right_ - left_;
  *height = bottom_ - top_;
  return 0;
}

int CamChrome::SetRoiState(uint8_t on) {
  roiOn_ = on ? 1 : 0;
  return 0;
}

int CamChrome::GetRoiState(uint8_t* on) {
  if (!on) return -2;
  *on = roiOn_;
  return 0;
}

int CamChrome::GetRawSize(int* width, int* height) {
  if (!width || !height) return -2;
  *width = kWidth;
  *height = kHeight;
  return 0;
}

// ---- frames ----

int CamChrome::GetRawData(uint8_t* buffer, int size) {
  // buffer must hold kReceiveSize bytes even when the region of interest makes the result smaller,
  // because the full frame is written first and cropped in place.
  if (!buffer || size < kReceiveSize) return -2;
  Wait(1);
  // Held to the end, so OnFrame waits rather than replacing the frame during conversion.
  std::lock_guard lock(frameLock_);
  const bool yuy2 = resItem_ == 1;
  // YUY2 takes 2 bytes per pixel and BGR 3. A shorter frame is refused with -3, as is a call
  // before a new frame has come.
  const size_t need = static_cast<size_t>(kWidth) * kHeight * (yuy2 ? 2 : 3);
  if (!ready_ || frame_.size() < need) return -3;
  auto* rec = reinterpret_cast<CamImage*>(buffer);
  FillImageRecord(rec, kWidth, kHeight, 3, 8, 512, buffer + 512, resItem_, 0);
  if (yuy2) {
    ConvertYuv422ToBgr(frame_.data(), rec, kWidth, kHeight, true);
  } else {
    std::memcpy(buffer + 512, frame_.data(), static_cast<size_t>(kWidth) * kHeight * 3);
    // BGR frames arrive bottom row first. Turning them over puts the top row first, so the crop
    // below counts top_ from the top of the picture.
    ReverseRows(rec);
  }
  if (roiOn_) CropImage(rec, left_, top_, right_ - left_, bottom_ - top_);
  // Turns the rows over once more after the crop; for a BGR frame the result is bottom-up again,
  // and without a crop the two flips cancel out.
  ReverseRows(rec);
  // A frame is delivered once; the next call returns -3 until OnFrame stores another.
  ready_ = false;
  return 0;
}

int CamChrome::GetRawDataEx(uint8_t*, int, int size) { return size < kReceiveSize ? -2 : 0; }

// Divides the work between two records: flat_ keeps the reference as captured, and flatCopy_ is a
// working copy fitted to the image size. The fitted copy is reused while neither the reference nor
// the size changes. If a record can't be created, the image is left uncorrected.
void CamChrome::CorrectFlatField(CamImage* image) {
  if (!flat_) return;
  if (flatChanged_ || !flatCopy_) {
    FreeImageRecord(flatCopy_);
    flatCopy_ = CreateImageRecord(flat_->width, flat_->height, 8, 3, 48, flat_->resolution);
    if (!flatCopy_) return;
    CopyImageRecord(flatCopy_, flat_);
    flatChanged_ = 0;
  }
  if (image->width != flatCopy_->width || image->height != flatCopy_->height) {
    CamImage* resized = CreateImageRecord(image->width, image->height, 8, 3, 48, flatCopy_->resolution);
    if (!resized) return;
    ResizeBilinear(flatCopy_, resized);
    FreeImageRecord(flatCopy_);
    flatCopy_ = resized;
    // Resizing changes the pixel values, so the channel means have to be computed again before the
    // correction.
    ComputeChannelMeans(flatCopy_, 0);
  }
  ApplyFlatField(image, flatCopy_);
}

int CamChrome::DecodeRaw2Image(CamImage* raw, uint8_t* output, int) {
  // Takes over staged tables before the arguments are checked, so even a call that returns -2 puts
  // them into effect.
  for (auto& s : stretch_)
    if (s.staged) {
      s.active = s.staging;
      s.staged = false;
    }
  if (!raw || !output) return -2;
  // The pixel position is derived again from the record's own address, so a record whose bytes
  // were copied to another buffer refers to its own pixels.
  SetImagePixels(raw, reinterpret_cast<uint8_t*>(raw) + raw->headerLength);
  auto* out = reinterpret_cast<CamImage*>(output);
  FillImageRecord(out, raw->width, raw->height, 3, 8, raw->headerLength, output + raw->headerLength,
                  raw->resolution, raw->decoded);
  CopyImageRecord(out, raw);
  if (flatOn_) CorrectFlatField(out);
  // Runs after the flat field and before the stretch, so the histogram describes corrected but
  // unstretched values.
  if (histogram_) ComputeHistogram(out);
  const bool a[3] = {stretch_[0].current != 0, stretch_[1].current != 0, stretch_[2].current != 0};
  bool apply = false;
  if (a[0] || a[1] || a[2]) {
    if (!histogram_) ComputeHistogram(out);
    int32_t levels[4][2];
    const uint8_t* blocks = ImagePixels(out) + ImageBytes(out);
    // Four blocks of 258 four-byte entries follow the pixels: 256 counts, then the two levels read
    // here. Block 1's levels start at byte (258 + 256) * 4 = 2056, and the last pair ends at 4128,
    // so output needs that much room behind the pixels.
    for (int g = 0; g < 4; ++g) std::memcpy(levels[g], blocks + (static_cast<size_t>(g) * 258 + 256) * 4, 8);
    for (int c = 0; c < 3; ++c) {
      if (!(a[0] && a[1] && a[2]) && !a[c]) continue;
      // With all three channels automatic, block 0 gives them one common pair of levels, so they
      // are stretched alike. Otherwise each automatic channel c uses its own block c + 1, and the
      // manual channels keep their tables.
      const int g = (a[0] && a[1] && a[2]) ? 0 : c + 1;
      BuildStretchTable(std::clamp<int32_t>(levels[g][0], 0, 255), std::clamp<int32_t>(levels[g][1], 0, 255),
                        stretch_[c].active.data(), 256);
    }
    apply = true;
  } else {
    // With manual limits of 0 and 255 on every channel the lookup would change nothing, so the
    // pass over the pixels is skipped.
    for (const auto& s : stretch_) apply = apply || s.minimum != 0 || s.maximum != 255;
  }
  if (apply) {
    uint8_t* p = ImagePixels(out);
    const size_t n = static_cast<size_t>(out->width) * out->height;
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) p[3 * i + c] = stretch_[c].active[p[3 * i + c]];
  }
  // Images taken before a switch made by SaveImage still carry the old resolution item; they are
  // passed over and the request stays pending until a matching one arrives.
  if (savePending_ && out->resolution == resItem_) {
    // Each bit of imageFormat_ selects one file type, so several can be written at once: 10 is 8 +
    // 2 and gives a .jpg and a .tif.
    if (imageFormat_ & 8) WriteImageFile((saveName_ + ".jpg").c_str(), out);
    if (imageFormat_ & 16) WriteImageFile((saveName_ + ".bmp").c_str(), out);
    if (imageFormat_ & 4) WriteImageFile((saveName_ + ".png").c_str(), out);
    if (imageFormat_ & 2) WriteImageFile((saveName_ + ".tif").c_str(), out);
    savePending_ = 0;
    // Goes back to the item that was active before SaveImage. With the graph up, this call then
    // blocks while it is rebuilt.
    if (restoreResolution_ != resItem_) SetResolution(restoreResolution_, true);
  }
  return 0;
}

// Turns a raw record into the 8-bit flat field reference. Returns -4 for a mode other than 0, -2
// for a missing record or a depth other than 8 or 16 bits, and -3 if no record can be created.
int CamChrome::CalcFlatfield(CamImage* raw, uint8_t mode) {
  if (mode != 0) return -4;
  if (!raw || (raw->bits != 8 && raw->bits != 16)) return -2;
  CamImage* f = CreateImageRecord(raw->width, raw->height, 8, 3, 48, raw->resolution);
  if (!f) return -3;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(raw) + raw->headerLength;
  uint8_t* dst = ImagePixels(f);
  const size_t samples = static_cast<size_t>(raw->width) * raw->height * std::min<int>(raw->channels, 3);
  const size_t sb = raw->bits == 16 ? 2 : 1;
  // Takes the high byte of a 16-bit sample stored low byte first: sample 3 is read from byte 3 * 2
  // + 1 = 7, and 0x1234 becomes 0x12. For 8 bits the index is simply i.
  for (size_t i = 0; i < samples; ++i) dst[i] = src[i * sb + sb - 1];
  // The old reference is released only once the new one is filled, so the failures above leave it
  // in use.
  FreeImageRecord(flat_);
  flat_ = f;
  ComputeChannelMeans(flat_, 0);
  // Makes CorrectFlatField rebuild its working copy on next use.
  flatChanged_ = 1;
  return 0;
}

// ---- files ----

int CamChrome::SaveImage(std::string baseName, int resolution) {
  saveName_ = std::move(baseName);
  savePending_ = 1;
  // Must be noted before SetResolution overwrites resItem_. From item 1 no switch is made, and the
  // image is saved at that item.
  restoreResolution_ = resItem_;
  if (resolution != resItem_ && resItem_ != 1) SetResolution(resolution, true);
  return 0;
}

// Writes a record at once, with the same bits as imageFormat_. A record without the image tag is
// refused with -4; failures to write a file are not reported.
int CamChrome::SaveFile(CamImage* record, std::string baseName, int bits) {
  if (!record) return -2;
  SetImagePixels(record, reinterpret_cast<uint8_t*>(record) + record->headerLength);
  if (!HasImageTag(record)) return -4;
  if (bits & 8) WriteImageFile((baseName + ".jpg").c_str(), record);
  if (bits & 16) WriteImageFile((baseName + ".bmp").c_str(), record);
  if (bits & 4) WriteImageFile((baseName + ".png").c_str(), record);
  if (bits & 2) WriteImageFile((baseName + ".tif").c_str(), record);
  return 0;
}

// ---- configuration ----

int CamChrome::GetCurrentConfiguration(std::string folder) {
  // folder is joined without a separator, so it must end with one.
  std::FILE* f = std::fopen((folder + kPrefix).c_str(), "rb");
  if (!f) return 0;
  uint8_t b[4];
  const size_t got = std::fread(b, 1, 4, f);
  std::fclose(f);
  if (got != 4) return 0;
  // The index is stored low byte first: 03 00 00 00 reads as 3. A missing or short file also gives
  // 0, the same as set 0. The top byte is widened to unsigned so that the shift can't run into the
  // sign bit.
  return static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void CamChrome::WriteIndexFile(const std::string& folder, int index) {
  std::FILE* f = std::fopen((folder + kPrefix).c_str(), "wb");
  if (!f) return;
  const uint8_t b[4] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8),
                        static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 24)};
  std::fwrite(b, 1, 4, f);
  std::fclose(f);
}

namespace {
// The settings file of set n: one letter a to z after the prefix; other
// numbers name no file (a number must never turn into a path separator).
bool SettingsName(const std::string& folder, int index, std::string& name) {
  if (index < 0 || index > 25) return false;
  // Set 2 in this scheme is the file "Prismetra.c.txt".
  name = folder + kPrefix + static_cast<char>('a' + index) + ".txt";
  return true;
}
// Low byte first, to match how LoadConfiguration puts the values together; only the low 16 bits
// are kept.
void Put16(std::vector<uint8_t>& v, int x) {
  v.push_back(static_cast<uint8_t>(x & 0xFF));
  v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
}
}  // namespace

int CamChrome::SaveConfiguration(int index, std::string folder) {
  std::string name;
  if (!SettingsName(folder, index, name)) return 0;
  WriteIndexFile(folder, index);
  // The record is positional: 10 single bytes, five 16-bit values and 2 more bytes, 22 in all.
  // LoadConfiguration reads the same offsets, so a change of order or size has to be made in both.
  std::vector<uint8_t> s = {monochrome_,
                            autoExposure_,
                            roiOn_,
                            static_cast<uint8_t>(gamma_[0].current),
                            static_cast<uint8_t>(contrast_.current),
                            static_cast<uint8_t>(aeTarget_.current),
                            static_cast<uint8_t>(saturation_.current),
                            static_cast<uint8_t>(channelGain_[0].current),
                            static_cast<uint8_t>(channelGain_[2].current),
                            flip_};
  Put16(s, resItem_);
  Put16(s, clockItem_);
  Put16(s, exposure_.current);
  Put16(s, imageFormat_);
  Put16(s, gain_.current);
  s.push_back(static_cast<uint8_t>(gamma_[1].current));
  s.push_back(static_cast<uint8_t>(gamma_[2].current));
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
  return 0;
}

int CamChrome::LoadConfiguration(int index, std::string folder) {
  std::string name;
  if (!SettingsName(folder, index, name)) return 0;
  uint8_t s[22] = {};
  int resolution = 0, clock = 0, exposure = 0;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f) {
    const size_t got = std::fread(s, 1, sizeof s, f);
    std::fclose(f);
    // Only a full 22 bytes are accepted; after a shorter read no member is touched, which avoids a
    // half-loaded set.
    if (got == sizeof s) {
      monochrome_ = s[0];
      autoExposure_ = s[1];
      roiOn_ = s[2];
      gamma_[0].current = s[3];
      contrast_.current = s[4];
      aeTarget_.current = s[5];
      saturation_.current = s[6];
      channelGain_[0].current = s[7];
      channelGain_[2].current = s[8];
      flip_ = s[9];
      resolution = s[10] | (s[11] << 8);
      clock = s[12] | (s[13] << 8);
      exposure = s[14] | (s[15] << 8);
      imageFormat_ = static_cast<uint16_t>(s[16] | (s[17] << 8));
      gain_.current = s[18] | (s[19] << 8);
      gamma_[1].current = s[20];
      gamma_[2].current = s[21];
    }
  }
  // If the file was missing or short, the three locals are still 0, so clock item 0, resolution
  // item 0 and exposure 0, clamped into its range, are applied.
  SetPixelclock(clock);
  SetResolution(resolution, true);
  exposure_.current = exposure;
  SetExposure(static_cast<float>(exposure + 0.005));
  SetAnaloggain(gain_.current);
  WriteIndexFile(folder, index);
  return 0;
}

}  // namespace lumakern
