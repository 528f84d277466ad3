/*
 * Simulates a camera driven by vendor control requests and read through bulk transfers. Control
 * changes the mode, clock, registers and region; these set the exposure and so the tick at which
 * the next frame is due. ReadBulk waits for that tick, then BuildFrame lays out the bytes and
 * FillPixels draws the lanes and noise. State is guarded by mutex_, and the timing helpers from
 * CurrentMode to Restart expect their caller to hold it. The bus maps device paths to cameras and
 * announces arrivals and removals, while ManualClock keeps a time that its sleeps move forward.
 */
#include "simulator/kernel_camera/SimKernelCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace oz::sim {

using oz::usb::IoStatus;

namespace {

constexpr double kAmbientC = 25.0;
constexpr double kCooledTargetC = -20.0;
constexpr double kCoolingTimeConstantMs = 30000.0;
constexpr uint32_t kDefaultLines = 300;

// The unsigned subtraction keeps the order right when the tick counter wraps: 5 against 0xFFFFFFFB
// gives 10. It holds while the two ticks are less than 2^31 ms apart.
int32_t TickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// A xorshift step. A state of zero would stay zero for ever, so the caller must seed it with
// something else.
uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

SimKernelCamera::SimKernelCamera(SimProfile profile)
    : profile_(std::move(profile)), info_(1024, 0), code_(65536 + 4096, 0) {
  if (!profile_.modes.empty()) mode_ = profile_.modes.front().code;
  if (!profile_.clocks.empty()) clock_ = profile_.clocks.front().code;
  temperatureTick_ = oz::usb::TickMs();
  nextFrameTick_ = temperatureTick_;
}

SimKernelCamera::~SimKernelCamera() = default;

oz::usb::DeviceDescriptor SimKernelCamera::Descriptor() const {
  oz::usb::DeviceDescriptor d;
  d.bcdUSB = profile_.bcdUSB;
  d.idVendor = profile_.vendor;
  d.idProduct = profile_.product;
  d.bcdDevice = profile_.bcdDevice;
  d.maxPacketSize0 = 64;
  return d;
}

// A mode code the profile does not list falls back to the first mode, so the result is null only
// when the profile has no modes.
const SimMode* SimKernelCamera::CurrentMode() const {
  for (const auto& m : profile_.modes)
    if (m.code == mode_) return &m;
  return profile_.modes.empty() ? nullptr : &profile_.modes.front();
}

uint32_t SimKernelCamera::CurrentKHz() const {
  for (const auto& c : profile_.clocks)
    if (c.code == clock_) return c.kHz;
  return profile_.clocks.empty() ? 24000 : profile_.clocks.front().kHz;
}

// Lines given with a mode or clock request win until the fine or coarse register is written.
// Otherwise a fine value of 100 and a coarse value of 2 with a coarse unit of 1000 give 2100
// lines. Until the fine register is written, the default applies whatever the coarse one holds.
uint32_t SimKernelCamera::ExposureLines() const {
  if (resetLinesValid_) return resetLines_;
  auto fine = registers_.find(profile_.fineRegister);
  if (fine == registers_.end()) return kDefaultLines;
  uint32_t lines = fine->second;
  auto coarse = registers_.find(profile_.coarseRegister);
  const SimMode* m = CurrentMode();
  if (coarse != registers_.end() && m && m->coarseUnit)
    lines += static_cast<uint32_t>(coarse->second) * m->coarseUnit;
  return lines;
}

double SimKernelCamera::ExposureMs() const {
  const SimMode* m = CurrentMode();
  const double line = m ? m->lineLength : 1000;
  // A clock in kHz is also clocks per millisecond, so 300 lines of 1000 clocks at 24000 kHz last
  // 12.5 ms.
  return ExposureLines() * line / CurrentKHz();
}

// The slower of exposure and readout sets the pace: 1280 x 1024 pixels at 24000 kHz take about
// 54.6 ms, which outlasts a 12.5 ms exposure. The floor of 1 ms puts the next frame at least one
// tick ahead.
double SimKernelCamera::FramePeriodMs() const {
  const SimMode* m = CurrentMode();
  double readout = m ? double(m->width) * m->height / CurrentKHz() : 10.0;
  return std::max({ExposureMs(), readout, 1.0});
}

void SimKernelCamera::Restart(uint32_t now) {
  nextFrameTick_ = now + static_cast<uint32_t>(std::ceil(FramePeriodMs()));
}

// Encodes half degrees from zero up, so 25 becomes 0x0032. Below zero, bit 15 is set and the low
// byte counts down from 256 in steps of 0.625 degrees: -20 is 32 steps, giving 0x80E0.
uint16_t SimKernelCamera::TemperatureWord() {
  double t = TemperatureC();
  if (t >= 0) return static_cast<uint16_t>(std::lround(t * 2.0) & 0x7FFF);
  long n = std::lround(-t / 0.625);
  // At least one step, because zero steps would wrap the low byte to 0, the same code as 256
  // steps.
  n = std::clamp(n, 1L, 256L);
  return static_cast<uint16_t>(0x8000 | ((256 - n) & 0xFF));
}

double SimKernelCamera::TemperatureC() {
  uint32_t now = oz::usb::TickMs();
  std::lock_guard lock(mutex_);
  // The tick was read before the lock, so another thread may have stored a later one; a negative
  // gap counts as no time.
  double dt = std::max(0, TickDiff(now, temperatureTick_));
  temperatureTick_ = now;
  double target = (cooling_ && !faults_.temperatureStuck) ? kCooledTargetC : kAmbientC;
  // The stored tick has already moved on, so time spent stuck is not caught up once the fault is
  // lifted.
  if (faults_.temperatureStuck && cooling_) return temperature_;
  // Closes the gap to the target exponentially: from 25 degrees, 30 s of cooling leads to about
  // -3.4.
  temperature_ = target + (temperature_ - target) * std::exp(-dt / kCoolingTimeConstantMs);
  return temperature_;
}

IoStatus SimKernelCamera::Control(const oz::usb::VendorRequest& r, uint8_t* data, size_t length,
                                  size_t& transferred) {
  transferred = 0;
  uint16_t temperatureWord = 0;
  // Must come before the lock below, since TemperatureWord takes mutex_ itself through
  // TemperatureC.
  if (r.request == 0xB6 && r.index == 1) temperatureWord = TemperatureWord();
  const uint32_t now = oz::usb::TickMs();
  std::lock_guard lock(mutex_);
  if (!present_) return IoStatus::Removed;
  // Logged before the fault checks, so a request made to fail still shows in the log, while one
  // sent to a removed camera does not.
  log_.push_back({r.request, r.direction, r.value, r.index});
  if (faults_.failRequest != 0 && r.request == faults_.failRequest) return IoStatus::Failed;

  switch (r.request) {
    case 0xA9: {  // code memory piece at byte offset `value`
      if (r.direction == 1 && faults_.failMemoryReads) return IoStatus::Failed;
      size_t offset = r.value;
      size_t n = std::min(length, code_.size() - offset);
      if (r.direction == 0)
        std::memcpy(code_.data() + offset, data, n);
      else
        std::memcpy(data, code_.data() + offset, n);
      transferred = n;
      break;
    }
    case 0xB0:
    case 0xB1: {  // information memory, addresses value..index
      size_t address = r.value;
      if (address >= info_.size()) return IoStatus::Failed;
      // A transfer that runs past the end is cut short: 8 bytes at address 1020 move 4.
      size_t n = std::min(length, info_.size() - address);
      if (r.request == 0xB0)
        std::memcpy(info_.data() + address, data, n);
      else
        std::memcpy(data, info_.data() + address, n);
      transferred = n;
      break;
    }
    case 0xB4: {
      mode_ = static_cast<uint8_t>(r.value & 0xFF);
      // The high byte of value extends the 16-bit index: value 0x0102 with index 0x0010 selects
      // mode 2 and 0x10010 lines. Zero lines leave the exposure as it was.
      uint32_t lines = r.index | (static_cast<uint32_t>(r.value >> 8) << 16);
      if (lines != 0) {
        resetLines_ = lines;
        resetLinesValid_ = true;
      }
      // A new mode goes back to the full frame, so a region has to be set again after it.
      roiActive_ = false;
      streaming_ = true;
      Restart(now);
      break;
    }
    // Packs its lines like the mode request, but neither starts the stream nor moves the frame
    // already due; the new period counts from the next Restart.
    case 0xB5: {
      clock_ = static_cast<uint8_t>(r.value & 0xFF);
      uint32_t lines = r.index | (static_cast<uint32_t>(r.value >> 8) << 16);
      if (lines != 0) {
        resetLines_ = lines;
        resetLinesValid_ = true;
      }
      break;
    }
    case 0xB6: {
      uint8_t reply[64] = {};
      if (r.index == 1) {
        reply[0] = static_cast<uint8_t>(temperatureWord & 0xFF);
        reply[1] = static_cast<uint8_t>(temperatureWord >> 8);
      } else if (r.index == 2) {
        // The version goes out low byte first: 0x01020304 is sent as 04 03 02 01.
        for (int i = 0; i < 4; ++i) reply[i] = static_cast<uint8_t>(profile_.firmwareVersion >> (8 * i));
      }
      size_t n = std::min(length, sizeof reply);
      if (data) std::memcpy(data, reply, n);
      transferred = n;
      break;
    }
    case 0xB7:
      registers_[r.index] = r.value;
      // Writing either exposure register hands control back from the lines sent with a mode or
      // clock request.
      if (r.index == profile_.fineRegister || r.index == profile_.coarseRegister)
        resetLinesValid_ = false;
      break;
    case 0xB8:
      switches_[r.index] = r.value;
      if (r.index == 1 && profile_.cooled) cooling_ = r.value != 0;
      break;
    case 0xB9:
      if (r.value == 5) depth_ = 16;
      if (r.value == 10) depth_ = 8;
      break;
    case 0xBA:
      streaming_ = true;
      Restart(now);
      break;
    case 0xBB:
      streaming_ = false;
      break;
    case 0xBD:
      roiX_ = r.value;
      roiY_ = r.index;
      roiOriginSet_ = true;
      break;
    case 0xBE:
      roiW_ = r.value;
      roiH_ = r.index;
      // The size switches the region on, not the origin; a side under 8 returns the camera to full
      // frames.
      roiActive_ = roiW_ >= 8 && roiH_ >= 8;
      break;
    // Other requests are logged and answered Ok with no bytes transferred.
    default:
      break;
  }
  return IoStatus::Ok;
}

IoStatus SimKernelCamera::ReadBulk(uint8_t* buffer, size_t length, size_t& got,
                                   uint32_t timeoutMs) {
  got = 0;
  uint32_t waitMs = 0;
  bool timedOut = false;
  {
    std::lock_guard lock(mutex_);
    if (!present_) return IoStatus::Removed;
    // Cleared on entry, so a cancel acts on the read in progress and does not linger into the next
    // one.
    cancel_ = false;
    if (faults_.unplugMidFrame) {
      // The fault fires once, and the camera then stays removed.
      faults_.unplugMidFrame = false;
      present_ = false;
      waitMs = 0;
    } else if (!streaming_ || profile_.modes.empty()) {
      // With nothing to send, the read uses up its whole timeout before it reports TimedOut.
      waitMs = timeoutMs;
      timedOut = true;
    } else {
      int32_t due = TickDiff(nextFrameTick_, oz::usb::TickMs());
      waitMs = due > 0 ? static_cast<uint32_t>(due) : 0;
      if (waitMs > timeoutMs) {
        // The due tick is left alone, so a frame 250 ms away read with a 100 ms timeout is still
        // 150 ms away for the next read.
        waitMs = timeoutMs;
        timedOut = true;
      }
    }
  }
  if (!Present()) {
    // Unplugged in the middle of the frame: the read ends with the device gone.
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      // Copied so that it can run without mutex_: the hook set by Plug calls Unplug, which takes
      // that mutex again in MarkRemoved.
      hook = removedHook_;
    }
    if (hook) hook();
    return IoStatus::Removed;
  }
  // Wait in slices so that an unplug or a closing handle ends the read soon.
  while (waitMs > 0) {
    uint32_t slice = std::min<uint32_t>(waitMs, 20);
    oz::usb::SleepMs(slice);
    waitMs -= slice;
    std::lock_guard lock(mutex_);
    if (!present_) return IoStatus::Removed;
    if (cancel_) return IoStatus::Failed;
  }
  // Tested after the wait, so a removal or a cancel during it is reported in place of the timeout.
  if (timedOut) return IoStatus::TimedOut;

  std::vector<uint8_t> frame = BuildFrame();
  // A buffer smaller than the frame gets its beginning; the rest is dropped, not kept for the next
  // read.
  got = std::min(length, frame.size());
  if (got) std::memcpy(buffer, frame.data(), got);
  std::lock_guard lock(mutex_);
  // Counted after the frame is built, so BuildFrame and FillPixels work with the same number,
  // starting at 0.
  ++frames_;
  // The next period runs from this delivery, so a slow reader does not build up a backlog.
  Restart(oz::usb::TickMs());
  return IoStatus::Ok;
}

void SimKernelCamera::CancelReads() {
  std::lock_guard lock(mutex_);
  cancel_ = true;
}

// Takes its settings and uses up one of each pending fault under the lock, then draws without it.
// Faults with counts left at the same time fall on the same frame.
std::vector<uint8_t> SimKernelCamera::BuildFrame() {
  std::unique_lock lock(mutex_);
  const SimMode* m = CurrentMode();
  if (!m) return {};
  const int depth = depth_;
  const uint32_t bps = depth == 16 ? 2 : 1;
  uint32_t width = m->width, height = m->height;
  uint32_t pixelBytes = 0;
  if (roiActive_) {
    width = roiW_;
    height = roiH_;
    pixelBytes = width * height * bps;
    if (profile_.layout != FrameLayout::HeaderFirst && profile_.roundRegionToPackets)
      pixelBytes = profile_.packetSize * (pixelBytes / profile_.packetSize);
  } else if (profile_.layout == FrameLayout::HeaderFirst || m->pixelBytes8 == 0) {
    pixelBytes = width * height * bps;
  } else {
    // The mode's own byte count may exceed width times height; the surplus stays zero.
    pixelBytes = m->pixelBytes8 * bps + (depth == 16 ? m->extraBytes16 : 0);
  }
  const bool skip = faults_.skipFrames > 0;
  if (skip) --faults_.skipFrames;
  const bool badMarker = faults_.badMarkerFrames > 0;
  if (badMarker) --faults_.badMarkerFrames;
  const bool shortFrame = faults_.shortFrames > 0;
  if (shortFrame) --faults_.shortFrames;
  const bool blackFrame = faults_.blackFrames > 0;
  if (blackFrame) --faults_.blackFrames;
  const uint32_t frameNo = frames_;
  // FillPixels locks mutex_ again, so it has to be released here.
  lock.unlock();

  const uint32_t header = profile_.layout == FrameLayout::HeaderFirst ? profile_.headerLength : 0;
  const uint32_t trailer = profile_.layout == FrameLayout::Trailer ? profile_.trailerLength : 0;
  std::vector<uint8_t> frame(header + pixelBytes + trailer, 0);
  if (header) std::memset(frame.data(), badMarker ? 0x00 : 0x88, std::min<uint32_t>(10, header));
  if (!blackFrame) FillPixels(frame.data() + header, width, height, depth, pixelBytes);
  // The tag overwrites the first pixels, so it must follow FillPixels. The ten counter bytes stay
  // within 1 to 128: frame 0 carries 1 to 10, and frame 127 starts 128, 1, 2.
  if (profile_.layout == FrameLayout::Tagged && pixelBytes >= 24) {
    uint8_t* t = frame.data();
    std::memcpy(t, badMarker ? "XXXX" : "XTDT", 4);
    for (int i = 0; i < 10; ++i) t[12 + i] = static_cast<uint8_t>(1 + ((frameNo + i) & 0x7F));
  }
  if (trailer) {
    uint8_t* t = frame.data() + header + pixelBytes;
    // A negative offset means the trailer has no such byte.
    if (profile_.markerOffset >= 0 && static_cast<uint32_t>(profile_.markerOffset) < trailer)
      t[profile_.markerOffset] = badMarker ? 0x00 : 0x88;
    if (profile_.skipFlagOffset >= 0 && static_cast<uint32_t>(profile_.skipFlagOffset) < trailer)
      t[profile_.skipFlagOffset] = skip ? 0xCC : 0x00;
  }
  // Loses one packet from the end; a frame of one packet or less becomes empty.
  if (shortFrame) frame.resize(frame.size() > profile_.packetSize ? frame.size() - profile_.packetSize : 0);
  return frame;
}

void SimKernelCamera::FillPixels(uint8_t* out, uint32_t width, uint32_t height, int depth,
                                 uint32_t pixelBytes) {
  double exposureMs, temperature;
  double gain = 1.0, black = 0.0;
  Picture picture;
  uint32_t seed;
  {
    std::lock_guard lock(mutex_);
    exposureMs = ExposureMs();
    temperature = temperature_;
    auto g = registers_.find(profile_.gainRegister);
    // A register value of 64 gives a gain of 1.0, and 1023 gives about 8.49.
    if (g != registers_.end()) gain = 0.5 + std::min<double>(g->second & 0x3FF, 1023) / 128.0;
    auto b = registers_.find(profile_.blackRegister);
    if (b != registers_.end()) black = std::min<double>(b->second, 255) / 255.0 * 0.1;
    picture = profile_.picture;
    // Mixing in the frame number changes the noise from frame to frame, yet the same seed and
    // number repeat it exactly.
    seed = seed_ + frames_ * 7919u;
  }
  if (seed == 0) seed = 1;
  const uint32_t bps = depth == 16 ? 2 : 1;
  // Twelve-bit samples scale to 4095 here and are shifted up by 4 bits when stored, so their peak
  // is 0xFFF0.
  const double fullScale = depth == 16 ? (profile_.sampleOrder == SampleOrder::BigEndian12 ? 4095.0 : 65535.0) : 255.0;
  // Exposure scaling: a gel reaches mid-scale in 100 ms, a blot in 30 s.
  const double reference = picture == Picture::Gel ? 100.0 : 30000.0;
  const double signalScale = gain * exposureMs / reference;
  const double background = picture == Picture::Gel ? 0.12 : 0.01;
  // Dark current grows with exposure and doubles every 6 degrees.
  const double dark = 0.002 * (exposureMs / 1000.0) * std::pow(2.0, (temperature - kAmbientC) / 6.0);
  const double noiseAmp = picture == Picture::Gel ? 0.01 : 0.004;

  // Held until the drawing ends, because the references taken below point into the shared layout.
  std::lock_guard layoutLock(layoutMutex_);
  // Lanes and bands depend on the picture size alone, so they are worked out again only when it
  // changes.
  if (layout_.width != width || layout_.height != height || layout_.laneOf.size() != width) {
    const int lanes = 8;
    std::vector<double> laneProfile(width, 0.0);
    std::vector<int> laneOf(width, -1);
    for (uint32_t x = 0; x < width; ++x) {
      // Measured at the pixel's centre. At a width of 800 each lane takes 100 columns, and lane 0
      // fills columns 15 to 84.
      double pos = (x + 0.5) * lanes / std::max<uint32_t>(width, 1);
      int lane = static_cast<int>(pos);
      double frac = pos - lane;
      if (frac > 0.15 && frac < 0.85) {
        laneOf[x] = lane;
        laneProfile[x] = std::sin((frac - 0.15) / 0.7 * 3.14159265);
      }
    }
    std::vector<double> bands(static_cast<size_t>(lanes) * height, 0.0);
    for (int lane = 0; lane < lanes; ++lane) {
      for (int b = 0; b < 6; ++b) {
        double centre = height * (0.12 + 0.13 * b + 0.02 * ((lane * 3 + b) % 4));
        double sigma = std::max(1.0, height * (0.006 + 0.002 * (b % 3)));
        double strength = 0.3 + 0.7 * (((lane + 1) * (b + 2)) % 7) / 6.0;
        for (uint32_t y = 0; y < height; ++y) {
          double d = (y - centre) / sigma;
          // Bands add up where they overlap, and beyond four sigma their share is small enough to
          // leave out.
          if (d > -4 && d < 4) bands[lane * height + y] += strength * std::exp(-0.5 * d * d);
        }
      }
    }
    layout_.runs.clear();
    for (uint32_t x = 0; x < width; ++x) {
      if (laneOf[x] < 0) continue;
      // Runs are half-open: columns 15 to 84 of lane 0 become from 15, to 85. A gap or a new lane
      // starts another run.
      if (layout_.runs.empty() || layout_.runs.back().lane != laneOf[x] || layout_.runs.back().to != x)
        layout_.runs.push_back({laneOf[x], x, x});
      layout_.runs.back().to = x + 1;
    }
    layout_.width = width;
    layout_.height = height;
    layout_.laneProfile = std::move(laneProfile);
    layout_.laneOf = std::move(laneOf);
    layout_.bands = std::move(bands);
  }
  const std::vector<double>& laneProfile = layout_.laneProfile;
  const std::vector<double>& bands = layout_.bands;

  uint32_t state = seed;
  // Bounds the drawing by both the picture and the bytes available, so a region rounded down to
  // packets is not overrun.
  const uint32_t samples = std::min<uint32_t>(width * height, pixelBytes / bps);
  const bool little = profile_.sampleOrder == SampleOrder::LittleEndian;
  const int justify = profile_.sampleOrder == SampleOrder::BigEndian12 ? 4 : 0;
  const uint32_t blackQ = static_cast<uint32_t>(std::clamp(black, 0.0, 1.0) * fullScale + 0.5);
  // Spreads a 16-bit random number over twice the amplitude. The matching minus noiseAmp is
  // already in the signal, which centres the noise on zero.
  const double noiseScale = 2.0 * noiseAmp / 65535.0;
  std::vector<double> rowSignal(width);
  std::vector<uint32_t> rowLevel(width);
  double* signal = rowSignal.data();
  uint32_t* level = rowLevel.data();
  // Each vector type holds four elements, as __builtin_convertvector needs equal counts on both
  // sides. They are loaded and stored with memcpy because the rows need not be aligned for them.
  typedef double Lanes __attribute__((vector_size(32)));
  typedef uint32_t Words __attribute__((vector_size(16)));
  typedef int32_t Ints __attribute__((vector_size(16)));
  typedef uint8_t Bytes __attribute__((vector_size(4)));
  typedef uint16_t Halves __attribute__((vector_size(8)));
  const double* profileAt = laneProfile.data();
  const double* bandAt = bands.data();
  // The signal outside the lanes, and inside: a lane's band at the row
  // times the lane's profile at the column.
  const double plain = black + background * signalScale + dark - noiseAmp;
  uint32_t i = 0;
  for (uint32_t y = 0; y < height && i < samples; ++y) {
    const bool borderRow = y < 4 || y + 4 >= height;
    // The pixels of this row the frame still holds; the border keeps the black level.
    const uint32_t n = std::min(width, samples - i);
    // Border rows and pictures up to 8 wide get an empty inner range, which also keeps width - 4
    // from wrapping below zero.
    const uint32_t from = 4, to = borderRow || width <= 8 ? from : std::min(width - 4, n);
    for (uint32_t x = 0; x < std::min(from, n); ++x) level[x] = blackQ;
    for (uint32_t x = std::max(from, to); x < n; ++x) level[x] = blackQ;
    if (from < to) {
      const Lanes plainLanes = Lanes{} + plain;
      uint32_t x = from;
      // Paints the whole inner row as background first; the lane runs then overwrite their own
      // columns.
      for (; x + 4 <= to; x += 4) std::memcpy(signal + x, &plainLanes, sizeof plainLanes);
      for (; x < to; ++x) signal[x] = plain;
      for (const Layout::Run& run : layout_.runs) {
        const uint32_t a = std::max(run.from, from), b = std::min(run.to, to);
        const double band = bandAt[size_t(run.lane) * height + y];
        uint32_t x = a;
        for (; x + 4 <= b; x += 4) {
          Lanes p;
          std::memcpy(&p, profileAt + x, sizeof p);
          const Lanes v = black + (background + p * band) * signalScale + dark - noiseAmp;
          std::memcpy(signal + x, &v, sizeof v);
        }
        for (; x < b; ++x) signal[x] = black + (background + profileAt[x] * band) * signalScale + dark - noiseAmp;
      }
      // The noise in pixel order, then the levels four at a time.
      for (x = from; x < to; ++x) level[x] = NextRandom(state) & 0xFFFF;
      x = from;
      for (; x + 4 <= to; x += 4) {
        Lanes v;
        Words r;
        std::memcpy(&v, signal + x, sizeof v);
        std::memcpy(&r, level + x, sizeof r);
        v = v + __builtin_convertvector(r, Lanes) * noiseScale;
        v = v < 0.0 ? Lanes{} : v;
        v = 1.0 < v ? Lanes{} + 1.0 : v;
        // Adding 0.5 before the cut rounds to nearest. The clamped value fits a signed integer, so
        // the cast to Words leaves it unchanged.
        const Words q = (Words)__builtin_convertvector(v * fullScale + 0.5, Ints);
        std::memcpy(level + x, &q, sizeof q);
      }
      for (; x < to; ++x) {
        double v = signal[x] + static_cast<double>(level[x]) * noiseScale;
        v = v < 0.0 ? 0.0 : 1.0 < v ? 1.0 : v;
        level[x] = static_cast<uint32_t>(v * fullScale + 0.5);
      }
    }
    uint32_t x = 0;
    if (depth == 8) {
      uint8_t* o = out + i;
      for (; x + 4 <= n; x += 4) {
        Words q;
        std::memcpy(&q, level + x, sizeof q);
        const Bytes b = __builtin_convertvector(q, Bytes);
        std::memcpy(o + x, &b, sizeof b);
      }
      for (; x < n; ++x) o[x] = static_cast<uint8_t>(level[x]);
    } else {
      uint8_t* o = out + 2 * size_t(i);
      // Two bytes per sample in the camera's order (the words are stored low byte first).
      for (; x + 4 <= n; x += 4) {
        Words q;
        std::memcpy(&q, level + x, sizeof q);
        // Moves 12-bit levels to the top of the word: 0xABC becomes 0xABC0 and is stored as AB,
        // C0.
        q <<= justify;
        const Words lo = q & 0xFFu, hi = (q >> 8) & 0xFFu;
        const Halves h = __builtin_convertvector(little ? lo | hi << 8 : hi | lo << 8, Halves);
        std::memcpy(o + 2 * size_t(x), &h, sizeof h);
      }
      const int first = little ? 0 : 8, second = little ? 8 : 0;
      for (; x < n; ++x) {
        const uint32_t q = level[x] << justify;
        o[2 * x] = static_cast<uint8_t>(q >> first);
        o[2 * x + 1] = static_cast<uint8_t>(q >> second);
      }
    }
    // Only the last row drawn can be shorter than the width, and there i reaches samples and ends
    // the loop.
    i += n;
  }
  // Bytes beyond the picture (the camera's padding) stay black.
}

// Replaces the whole set, including counts not yet used up.
void SimKernelCamera::SetFaults(const SimFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}
void SimKernelCamera::SetPicture(Picture picture) {
  std::lock_guard lock(mutex_);
  profile_.picture = picture;
}
void SimKernelCamera::SetSeed(uint32_t seed) {
  std::lock_guard lock(mutex_);
  seed_ = seed;
}
std::vector<SimKernelCamera::Logged> SimKernelCamera::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
void SimKernelCamera::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}
uint16_t SimKernelCamera::Register(uint16_t index) const {
  std::lock_guard lock(mutex_);
  auto it = registers_.find(index);
  return it == registers_.end() ? 0 : it->second;
}
// Tells a register written as 0 from one never written; Register returns 0 for both.
bool SimKernelCamera::HasRegister(uint16_t index) const {
  std::lock_guard lock(mutex_);
  return registers_.count(index) != 0;
}
uint8_t SimKernelCamera::ModeCode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}
uint8_t SimKernelCamera::ClockCode() const {
  std::lock_guard lock(mutex_);
  return clock_;
}
int SimKernelCamera::Depth() const {
  std::lock_guard lock(mutex_);
  return depth_;
}
bool SimKernelCamera::Streaming() const {
  std::lock_guard lock(mutex_);
  return streaming_;
}
bool SimKernelCamera::RegionActive() const {
  std::lock_guard lock(mutex_);
  return roiActive_;
}
bool SimKernelCamera::Cooling() const {
  std::lock_guard lock(mutex_);
  return cooling_;
}
uint16_t SimKernelCamera::Switch(uint16_t index) const {
  std::lock_guard lock(mutex_);
  auto it = switches_.find(index);
  return it == switches_.end() ? 0 : it->second;
}
uint32_t SimKernelCamera::FrameCount() const {
  std::lock_guard lock(mutex_);
  return frames_;
}
bool SimKernelCamera::Present() const {
  std::lock_guard lock(mutex_);
  return present_;
}
void SimKernelCamera::SetRemovedHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  removedHook_ = std::move(hook);
}
// Does not call the removed hook, since Unplug comes here and the hook would lead back to it. A
// waiting read notices within one slice.
void SimKernelCamera::MarkRemoved() {
  std::lock_guard lock(mutex_);
  present_ = false;
}

// ---- the bus ----

SimKernelCameraBus::~SimKernelCameraBus() {
  std::lock_guard lock(mutex_);
  // The hooks hold a pointer to this bus, and a camera may outlive it through other shared owners.
  for (auto& [path, cam] : cameras_) cam->SetRemovedHook(nullptr);
}

std::vector<std::string> SimKernelCameraBus::Paths(const oz::usb::Guid& interfaceClass) {
  std::vector<std::string> paths;
  if (!(interfaceClass == oz::usb::kCameraInterface)) return paths;
  std::lock_guard lock(mutex_);
  for (const auto& [path, cam] : cameras_)
    if (cam->Present()) paths.push_back(path);
  return paths;
}

std::shared_ptr<oz::usb::Device> SimKernelCameraBus::Find(const std::string& path) {
  std::string lowered = oz::usb::LowerPath(path);
  std::lock_guard lock(mutex_);
  for (const auto& [p, cam] : cameras_)
    if (oz::usb::LowerPath(p) == lowered && cam->Present()) return cam;
  return nullptr;
}

std::string SimKernelCameraBus::Plug(std::shared_ptr<SimKernelCamera> camera) {
  if (!camera) return {};
  // Refers to the camera's own profile, so it is used before the camera is moved into the list.
  const auto& p = camera->Profile();
  char path[160];
  int serial;
  {
    std::lock_guard lock(mutex_);
    serial = next_++;
  }
  std::snprintf(path, sizeof path,
                "\\\\?\\USB#Vid_%04X&Pid_%04X#SIM%04d#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}",
                p.vendor, p.product, serial);
  std::string name = path;
  // Set before the camera is listed, so a read through the bus finds the hook in place. The name
  // is captured by value because path is a local buffer.
  camera->SetRemovedHook([this, name] { Unplug(name); });
  {
    std::lock_guard lock(mutex_);
    cameras_.emplace_back(path, std::move(camera));
  }
  // Sent after the lock is released, so a listener can call Paths or Find, which take it.
  oz::usb::NotifyDeviceChange(path, true);
  return path;
}

// Takes the camera off the list under the lock, then marks and announces it without. The local
// owner keeps it alive after the erase, and an unknown or already removed path announces nothing.
void SimKernelCameraBus::Unplug(const std::string& path) {
  std::shared_ptr<SimKernelCamera> gone;
  std::string name;
  {
    std::lock_guard lock(mutex_);
    for (auto it = cameras_.begin(); it != cameras_.end(); ++it) {
      if (oz::usb::LowerPath(it->first) == oz::usb::LowerPath(path)) {
        gone = it->second;
        name = it->first;
        cameras_.erase(it);
        break;
      }
    }
  }
  if (!gone) return;
  gone->MarkRemoved();
  oz::usb::NotifyDeviceChange(name, false);
}

// Unlike Find, also returns a listed camera that is no longer present.
std::shared_ptr<SimKernelCamera> SimKernelCameraBus::Camera(const std::string& path) const {
  std::lock_guard lock(mutex_);
  for (const auto& [p, cam] : cameras_)
    if (oz::usb::LowerPath(p) == oz::usb::LowerPath(path)) return cam;
  return nullptr;
}

uint32_t ManualClock::TickMs() {
  std::lock_guard lock(mutex_);
  return now_;
}

// Returns at once and moves the time instead: a wait split into 20, 20 and 15 ms advances the
// clock by 55.
void ManualClock::SleepMs(uint32_t ms) {
  std::lock_guard lock(mutex_);
  now_ += ms;
}

}  // namespace oz::sim
