/*
 * Plays the camera's side of the device boundary: control requests change registers, bus values
 * and options, and one pipe thread answers queued reads with bytes of drawn frames. A frame's
 * number and due time follow from an epoch and a period, which a change of timing sets anew. One
 * mutex guards the changing state, and methods ending in Locked, like several private helpers,
 * expect it to be held already. Reads wait in a queue until their last row is due, then are cut
 * from a cached picture. A provider lists the plugged cameras, and an installation object
 * registers it for its lifetime.
 */
#include "simulator/module_camera/SimModuleCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using oz::mdev::IoStatus;
using oz::mdev::VendorRequest;

namespace oz::sim {

namespace {

constexpr int kSensorRows = 1048;
constexpr int kWindowWidth = 1360;
constexpr int kWindowHeight = 1024;
constexpr int kWindowTop = 13;
constexpr uint32_t kRowsPerFrame = 1068;
constexpr uint8_t kAcknowledged = 8;

// The gel picture of the window, 0 to 65535 for no to full signal. Ten lanes of
// bands over a faint background that brightens toward the centre.
const std::vector<uint16_t>& GelScene() {
  // The static local is built once per process and shared by all cameras, so the scene must stay
  // free of per-camera settings; brightness, gain and sway are applied later, in RenderLocked.
  static const std::vector<uint16_t> scene = [] {
    std::vector<uint16_t> s(size_t(kWindowWidth) * kWindowHeight);
    const int bandRows[] = {120, 210, 290, 360, 430, 520, 610, 700, 820, 900};
    for (int y = 0; y < kWindowHeight; ++y) {
      for (int x = 0; x < kWindowWidth; ++x) {
        const double dx = (x - kWindowWidth / 2.0) / kWindowWidth;
        const double dy = (y - kWindowHeight / 2.0) / kWindowHeight;
        // The background runs from 0.10 at the centre down to 0.06 in the corners, where dx and dy
        // are both about 0.5.
        double v = 0.06 + 0.04 * (1.0 - 2.0 * (dx * dx + dy * dy));
        const int lane = (x - 60) / 124;
        const int inLane = (x - 60) % 124;
        // Lanes repeat every 124 pixels from x = 60, and each uses offsets 12 to 111, so 100
        // pixels with 12 dark ones on either side. Left of 60 the division truncates to lane 0, so
        // the tests on x and inLane keep those pixels out.
        if (x >= 60 && lane < 10 && inLane >= 12 && inLane < 112) {
          const double edge = std::min(inLane - 12, 111 - inLane) / 6.0;
          const double across = std::min(1.0, edge);
          for (int b = 0; b < 10; ++b) {
            if ((b + lane) % 3 == 2) continue;  // not every lane has every band
            // Each lane sits 3 rows lower than the one before. A band has a deviation of 6 rows
            // and is cut at 5 deviations, 30 rows, so bands at least 70 rows apart never overlap.
            const double d = (y - bandRows[b] - 3 * lane) / 6.0;
            if (std::abs(d) > 5) continue;
            const double strength = 0.25 + 0.07 * ((b * 7 + lane * 3) % 10);
            v += across * strength * std::exp(-0.5 * d * d);
          }
        }
        s[size_t(y) * kWindowWidth + size_t(x)] =
            static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
      }
    }
    return s;
  }();
  return scene;
}

// Values of a normal spread (mean 0, deviation 1), 2^20 of them, drawn once.
const std::vector<float>& NormalTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(size_t(1) << 20);
    // This is a xorshift generator, which would stay at zero for good if it started there, so the
    // seed must not be 0. The fixed seed gives the same table in each run.
    uint32_t state = 2463534242u;
    for (float& value : t) {
      // The sum of four uniform values: near enough to a normal spread.
      uint32_t sum = 0;
      for (int i = 0; i < 2; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        sum += (state & 0xFFFF) + (state >> 16);
      }
      // Four uniform values from 0 to 1 have a mean of 2 and a variance of 4/12, so subtracting 2
      // and multiplying by the square root of 3 gives deviation 1. The results stay within about
      // 3.46 either way.
      value = (float(sum) / 65536.0f - 2.0f) * 1.7320508f;
    }
    return t;
  }();
  return table;
}

}  // namespace

// The registers must hold their start values before SetEpoch, which derives the periods from them,
// and the thread starts last because it uses all of this state. No lock is needed until then.
SimModuleCamera::SimModuleCamera(SimModuleOptions options) : options_(options) {
  if (options_.productId == 0)
    options_.productId = options_.generation == ModuleGeneration::Second ? 0x30A3 : 0x1002;
  // Power-on state: 8-bit data, 6.25 frames a second, an exposure of half a frame.
  registers_[48] = 1;
  registers_[1] = 336;
  bus_[71] = 136;
  bus_[69] = 80;
  if (options_.generation == ModuleGeneration::Second) {
    registers_[98] = 4096;
    // ExposureLocked counts rows down from this top value in steps of 4096, so 534 steps below it
    // means 534 rows, half of the 1068 in a frame.
    registers_[99] = 0x42D000 - 534u * 4096;
  } else {
    registers_[98] = 4096;
    registers_[99] = 0x425000 - 534u * 4096;
  }
  GelScene();  // drawn once, before any read waits for it
  if (options_.noise != 0) NormalTable();
  SetEpoch(oz::mdev::NowUs(), 0);
  pipe_ = std::thread([this] { PipeLoop(); });
}

// Pending reads are failed so that their owners do not wait for ever. The lock is released before
// the join, since the pipe thread needs the mutex to wake and see quit_.
SimModuleCamera::~SimModuleCamera() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    for (auto& r : queue_) r->Fail(IoStatus::Removed);
    queue_.clear();
  }
  wake_.notify_all();
  pipe_.join();
}

std::string SimModuleCamera::LinkName() const {
  return options_.generation == ModuleGeneration::Second ? oz::mdev::kSecondGenerationLink
                                                         : oz::mdev::kFirstGenerationLink;
}

uint16_t SimModuleCamera::ProductId() const { return options_.productId; }

// ---------------------------------------------------------------- settings

uint32_t SimModuleCamera::RowTimeLocked() const {
  if (options_.generation == ModuleGeneration::First) return 125;
  int divisor = 0;
  if (bus_[71] == 144) divisor = 3;
  else if (bus_[69] == 64) divisor = 2;
  else if (bus_[69] == 96) divisor = 1;
  switch (divisor) {
    case 0: return registers_[48] == 0 ? 74 : 149;
    case 1: return 298;
    case 2: return 596;
    default: return 1193;
  }
}

// Register 98 adds whole frames above 4096 and register 99 adds rows below its top value. With
// 4098 and a top less 100 * 4096 the result is 2 * 1068 + 100 = 2236 rows. Values out of range add
// nothing, and the result is at least 1.
uint32_t SimModuleCamera::ExposureLocked() const {
  const uint32_t top = options_.generation == ModuleGeneration::Second ? 0x42D000 : 0x425000;
  const uint32_t frames = registers_[98] >= 4096 ? registers_[98] - 4096 : 0;
  const uint32_t rest = registers_[99] <= top ? (top - registers_[99]) / 4096 : 0;
  return std::max<uint32_t>(1, frames * kRowsPerFrame + rest);
}

// An exposure of up to 1068 rows fits in the normal frame, so it leaves the period alone: 534 rows
// at 149 us still give 1068 * 149 = 159132 us. A longer one stretches the period to its own
// length.
uint64_t SimModuleCamera::PeriodLocked() const {
  return uint64_t(std::max(kRowsPerFrame, ExposureLocked())) * RowTimeLocked();
}

uint32_t SimModuleCamera::RowBytesLocked() const {
  const uint32_t samples = options_.generation == ModuleGeneration::Second ? 1360 : 1694;
  return samples * (sixteen_ ? 2 : 1);
}

uint64_t SimModuleCamera::FrameIndexAt(uint64_t nowUs) const {
  if (nowUs <= epochUs_) return epochFrame_;
  // With epoch frame 10 and a period of 159132 us, a time 400000 us after the epoch falls in frame
  // 12.
  return epochFrame_ + (nowUs - epochUs_) / periodUs_;
}

uint8_t SimModuleCamera::StatusAt(uint64_t nowUs) const {
  const uint64_t ticks = nowUs <= epochUs_ ? statusEpoch_ : statusEpoch_ + (nowUs - epochUs_) / statusPeriodUs_;
  return static_cast<uint8_t>(ticks & 0xFF);
}

void SimModuleCamera::SetEpoch(uint64_t nowUs, uint64_t frame) {
  // This must come first, because StatusAt works from the old epoch and the old status period,
  // both overwritten below. An epochUs_ of 0 marks the first call, when there is no count to carry
  // on.
  statusEpoch_ = epochUs_ == 0 ? 0 : StatusAt(nowUs);   // the status counts on from where it is
  epochFrame_ = frame;
  epochUs_ = nowUs;
  periodUs_ = PeriodLocked();
  statusPeriodUs_ = std::max<uint64_t>(1, uint64_t(kRowsPerFrame) * RowTimeLocked());
}

// A setting that changes the frame period starts a new frame now.
void SimModuleCamera::Rebase() {
  // Many writes leave the period as it was, such as gain or an exposure that stays within 1068
  // rows. Those must not restart the frame under way.
  if (PeriodLocked() == periodUs_) return;
  const uint64_t now = oz::mdev::NowUs();
  // The frame number is worked out from the old epoch before SetEpoch replaces it, and the added 1
  // keeps numbers rising across the change.
  SetEpoch(now, FrameIndexAt(now) + 1);
}

uint32_t SimModuleCamera::Register(uint8_t number) const {
  std::lock_guard lock(mutex_);
  return registers_[number];
}
uint8_t SimModuleCamera::BusValue(uint8_t address) const {
  std::lock_guard lock(mutex_);
  return bus_[address];
}
uint16_t SimModuleCamera::EepromWord(uint16_t address) const {
  std::lock_guard lock(mutex_);
  auto it = eeprom_.find(address);
  return it == eeprom_.end() ? 0 : it->second;
}
bool SimModuleCamera::SixteenBit() const {
  std::lock_guard lock(mutex_);
  return sixteen_;
}
uint16_t SimModuleCamera::ResolutionOption() const {
  std::lock_guard lock(mutex_);
  return resolutionOption_;
}
uint32_t SimModuleCamera::ExposureRows() const {
  std::lock_guard lock(mutex_);
  return ExposureLocked();
}
uint32_t SimModuleCamera::RowTimeUs() const {
  std::lock_guard lock(mutex_);
  return RowTimeLocked();
}
uint64_t SimModuleCamera::FramePeriodUs() const {
  std::lock_guard lock(mutex_);
  return periodUs_;
}
uint8_t SimModuleCamera::Status() const {
  std::lock_guard lock(mutex_);
  return StatusAt(oz::mdev::NowUs());
}
uint64_t SimModuleCamera::FramesSent() const {
  std::lock_guard lock(mutex_);
  return framesSent_;
}
std::vector<SimModuleCamera::SentFrame> SimModuleCamera::SentFrames() const {
  std::lock_guard lock(mutex_);
  return sentFrames_;
}
void SimModuleCamera::NoteFrameSentLocked(uint64_t nowUs) {
  ++framesSent_;
  lastFrame_ = frameIndex_;
  sentAny_ = true;
  // Dropping 4096 entries at once keeps the cost of erasing from the front of the vector rare.
  if (sentFrames_.size() >= 8192)   // a long live view keeps its recent frames
    sentFrames_.erase(sentFrames_.begin(), sentFrames_.begin() + 4096);
  sentFrames_.push_back({frameIndex_, nowUs, ExposureLocked(), RowTimeLocked()});
}
uint32_t SimModuleCamera::RegisterWrites() const {
  std::lock_guard lock(mutex_);
  return registerWrites_;
}
std::vector<uint16_t> SimModuleCamera::ControlValues() const {
  std::lock_guard lock(mutex_);
  return controls_;
}
std::vector<uint8_t> SimModuleCamera::StartupInput() const {
  std::lock_guard lock(mutex_);
  return startup_;
}
uint32_t SimModuleCamera::FrameBytes() const {
  std::lock_guard lock(mutex_);
  return RowBytesLocked() * kSensorRows;
}

// ExposureRows takes and releases the mutex before the other overload locks it again; std::mutex
// is not recursive, so the two must not nest.
uint16_t SimModuleCamera::PictureValue(int x, int y) const { return PictureValue(x, y, ExposureRows()); }

uint16_t SimModuleCamera::PictureValue(int x, int y, uint32_t exposure) const {
  uint32_t rowTime, gain, black;
  double brightness;
  {
    std::lock_guard lock(mutex_);
    brightness = BrightnessLocked();
    rowTime = RowTimeLocked();
    gain = registers_[1] & 0xFFFF;
    black = registers_[2] & 0xFF;
  }
  if (x < 0 || y < 0 || x >= kWindowWidth || y >= kWindowHeight) return 0;
  // The scale is 1 at 80000 us of exposure and a gain of 336. At power-on in the second generation
  // it is 534 * 149 / 80000 = 0.9946, so a scene value of 65535 gives 4072 with no black level.
  // RenderLocked uses the same formula, so change both together.
  const double factor = double(exposure) * rowTime / 80000.0 * gain / 336.0 * brightness;
  const double s = GelScene()[size_t(y) * kWindowWidth + size_t(x)] / 65535.0;
  return static_cast<uint16_t>(std::min(4095.0, black + std::floor(s * 4095.0 * factor)));
}

void SimModuleCamera::SetSceneBrightness(double factor) {
  std::lock_guard lock(mutex_);
  brightness_ = factor > 0.0 ? factor : 0.0;
  // The key holds brightness only in steps of a millionth, so clearing it makes even a finer
  // change take effect.
  frameKey_ = ~uint64_t(0);   // the picture is drawn again
}
double SimModuleCamera::SceneBrightness() const {
  std::lock_guard lock(mutex_);
  return BrightnessLocked();
}

void SimModuleCamera::SetBrightnessProbe(std::function<double()> probe) {
  std::lock_guard lock(mutex_);
  brightnessProbe_ = std::move(probe);
  frameKey_ = ~uint64_t(0);
}

// The probe runs with mutex_ held, so it must not call a method of this camera that locks, or it
// would deadlock. It can run on the pipe thread or on a thread that asks for a picture value. An
// answer of zero or less makes the scene dark.
double SimModuleCamera::BrightnessLocked() const {
  if (!brightnessProbe_) return brightness_;
  const double light = brightnessProbe_();
  return light > 0.0 ? brightness_ * light : 0.0;
}

void SimModuleCamera::SetLivingPicture(bool living) {
  std::lock_guard lock(mutex_);
  living_ = living;
  frameKey_ = ~uint64_t(0);
}
bool SimModuleCamera::LivingPicture() const {
  std::lock_guard lock(mutex_);
  return living_;
}

// ---------------------------------------------------------------- faults

void SimModuleCamera::ShortBlock(int blockIndex, int frames) {
  std::lock_guard lock(mutex_);
  shortBlock_ = blockIndex;
  shortFrames_ = frames;
}

void SimModuleCamera::FailReads(int count) {
  std::lock_guard lock(mutex_);
  failReads_ = count;
}

void SimModuleCamera::RefuseRegisterWrites(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseRegisters_ = refuse;
}

void SimModuleCamera::HoldFrames(bool hold) {
  {
    std::lock_guard lock(mutex_);
    holdFrames_ = hold;
  }
  // The pipe thread may be asleep waiting for the hold to end, so it has to be woken to look at
  // the flag again.
  wake_.notify_all();
}

// Registers, EEPROM words and counters survive unplugging; only the queue and the position in the
// frame are dropped, so reads after Plug start with a new frame.
void SimModuleCamera::Unplug() {
  {
    std::lock_guard lock(mutex_);
    plugged_ = false;
    for (auto& r : queue_) r->Fail(IoStatus::Removed);
    queue_.clear();
    inFrame_ = false;
  }
  wake_.notify_all();
}

void SimModuleCamera::Plug() {
  std::lock_guard lock(mutex_);
  plugged_ = true;
}

bool SimModuleCamera::Plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

// ---------------------------------------------------------------- requests

IoStatus SimModuleCamera::IoControl(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out,
                                    size_t outLength, size_t& returned) {
  returned = 0;
  std::lock_guard lock(mutex_);
  if (!plugged_) return IoStatus::Removed;
  if (code == oz::mdev::kIoctlStartup) {
    if (inLength != 2) return IoStatus::Failed;
    startup_.assign(in, in + 2);
    return IoStatus::Ok;
  }
  if (code != oz::mdev::kIoctlVendorRequest || inLength != VendorRequest::kSize)
    return IoStatus::Failed;
  return Vendor(VendorRequest::FromBytes(in), out, outLength, returned) ? IoStatus::Ok
                                                                       : IoStatus::Failed;
}

bool SimModuleCamera::Vendor(const VendorRequest& r, uint8_t* out, size_t outLength,
                             size_t& returned) {
  const bool second = options_.generation == ModuleGeneration::Second;
  auto reply = [&](std::initializer_list<uint8_t> bytes) {
    // A buffer that is too small gets no partial reply: nothing is written and returned stays 0.
    if (outLength < bytes.size()) return false;
    std::copy(bytes.begin(), bytes.end(), out);
    returned = bytes.size();
    return true;
  };
  const uint8_t registerRequest = second ? 24 : 3;
  if (r.request == registerRequest && r.direction == 0) {
    if (refuseRegisters_) return false;
    const uint8_t number = static_cast<uint8_t>(r.index >> 8);
    // The register value has 24 bits: 16 from the value field and the low byte of the index, whose
    // high byte is the register number. Index 0x6200 with value 0x0010 puts 0x1000, or 4096, in
    // register 98.
    const uint32_t value = (uint32_t(r.value) << 8) | (r.index & 0xFF);
    registers_[number] = value;
    ++registerWrites_;
    if (number == 19 && value == 1) {  // the sensor restarts its frame
      inFrame_ = false;
      const uint64_t now = oz::mdev::NowUs();
      // The restart moves the epoch even when the period is unchanged. SetEpoch also brings
      // periodUs_ up to date, so the Rebase below finds nothing to do and the number rises only
      // once.
      SetEpoch(now, FrameIndexAt(now) + 1);
    }
    Rebase();
    return true;
  }
  if (r.request == 1 && r.direction == 0) {
    controls_.push_back(r.value);
    return true;
  }
  if (!second) {
    if (r.request == 2 && r.direction == 1)
      return reply({StatusAt(oz::mdev::NowUs())});
    if (r.request == 5 && r.direction == 0) {
      sixteen_ = r.value != 0;
      // The sample width changes the bytes in a row, so an offset counted in the old width would
      // point at the wrong place; the next read starts a new frame.
      inFrame_ = false;
      return true;
    }
    return false;
  }
  switch (r.request) {
    case 9:  // sensor bus
      if (r.direction != 1) return false;
      bus_[r.index & 0xFF] = static_cast<uint8_t>(r.value);
      Rebase();
      return reply({kAcknowledged});
    case 10:  // options
      if (r.direction != 0) return false;
      if (r.value == 0) resolutionOption_ = r.index;
      else if (r.value == 1) longExposurePower_ = r.index;
      else if (r.value == 2) {
        sixteen_ = r.index != 0;
        inFrame_ = false;
      } else return false;
      return true;
    case 16:  // EEPROM word write
      if (r.direction != 1) return false;
      eeprom_[r.index] = r.value;
      return reply({kAcknowledged});
    case 17: {  // EEPROM word read
      if (r.direction != 1) return false;
      auto it = eeprom_.find(r.index);
      const uint16_t word = it == eeprom_.end() ? 0 : it->second;
      // The high byte goes first: a stored 0x1234 is answered as 0x12, 0x34 and the acknowledge
      // byte. A word that was never written reads as 0.
      return reply({static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF), kAcknowledged});
    }
    case 23:  // status
      if (r.direction != 1) return false;
      return reply({StatusAt(oz::mdev::NowUs()), 0});
    default:
      return false;
  }
}

// Ok means only that the read is queued; the pipe thread completes or fails it later, in the order
// of submission.
IoStatus SimModuleCamera::SubmitRead(std::shared_ptr<oz::mdev::ReadRequest> request) {
  {
    std::lock_guard lock(mutex_);
    if (!plugged_) return IoStatus::Removed;
    queue_.push_back(std::move(request));
  }
  wake_.notify_all();
  return IoStatus::Ok;
}

// The position in the frame is kept, so a read submitted after this carries on from offset_ in the
// same frame.
void SimModuleCamera::CancelReads() {
  {
    std::lock_guard lock(mutex_);
    for (auto& r : queue_) r->Fail(IoStatus::Cancelled);
    queue_.clear();
  }
  wake_.notify_all();
}

// ---------------------------------------------------------------- the pipe

int SimModuleCamera::SwayLocked(uint64_t frameIndex) const {
  if (!living_ || options_.swayPixels == 0 || options_.swayPeriodMs == 0) return 0;
  // The frame's place in the sway's cycle, on the camera's frame clock.
  const uint64_t cycleUs = uint64_t(options_.swayPeriodMs) * 1000;
  const double phase = double((frameIndex * periodUs_) % cycleUs) / double(cycleUs);
  return static_cast<int>(std::lround(options_.swayPixels * std::sin(2.0 * 3.14159265358979 * phase)));
}

int SimModuleCamera::SwayAt(uint64_t frameIndex) const {
  std::lock_guard lock(mutex_);
  return SwayLocked(frameIndex);
}

// Returns a reference to the cached frame_, good only while the mutex is held and until the next
// drawing. Whatever changes the picture must enter the key, or an old frame would be sent.
const std::vector<uint8_t>& SimModuleCamera::RenderLocked(uint64_t frameIndex) {
  const double brightness = BrightnessLocked();
  const uint32_t exposure = ExposureLocked();
  const uint32_t rowTime = RowTimeLocked();
  const uint32_t gain = registers_[1] & 0xFFFF;
  const uint32_t black = registers_[2] & 0xFF;
  const uint16_t noise = living_ ? options_.noise : 0;
  const bool living = living_ && (options_.noise != 0 || options_.swayPixels != 0);
  uint64_t key = (uint64_t(exposure) * 2000 + rowTime) * 0x10001ull ^
                 (uint64_t(gain) << 40) ^ (uint64_t(black) << 56) ^ (sixteen_ ? 1ull << 63 : 0) ^
                 uint64_t(brightness * 1e6) * 0x9E3779B97F4A7C15ull;
  // A living picture differs from frame to frame; a still one is drawn once.
  if (living) key = key * 0x100000001B3ull ^ frameIndex;
  if (key == frameKey_ && !frame_.empty()) return frame_;
  frameKey_ = key;
  const bool second = options_.generation == ModuleGeneration::Second;
  const uint32_t rowBytes = RowBytesLocked();
  // The first generation has 331 samples before the window and 3 after it (331 + 1360 + 3 = 1694).
  // Samples outside the window carry the bare black level without noise.
  const int windowX = second ? 0 : 331;
  frame_.assign(size_t(rowBytes) * kSensorRows, 0);
  const double factor = double(exposure) * rowTime / 80000.0 * gain / 336.0 * 4095.0 / 65535.0 * brightness;
  // The black level lifts every sample by one 12-bit count a step, as the
  // sensor's front end does: at the board's 75 a 4x4 binned sum of a dark
  // frame stays well below the library's saturation.
  const uint16_t offset = static_cast<uint16_t>(black);
  // A table from scene value to 12-bit sample keeps the render cheap.
  std::vector<uint16_t> table(65536);
  for (uint32_t s = 0; s < 65536; ++s)
    table[s] = static_cast<uint16_t>(std::min(4095.0, offset + std::floor(s * factor)));
  // The noise's spread by sample value: read noise and the signal's shot noise.
  std::array<float, 4096> spread{};
  if (noise != 0)
    for (uint32_t v = 0; v < 4096; ++v)
      spread[v] = static_cast<float>(std::sqrt(double(noise) * noise + v / 16.0));
  // The frame's noise: a run through a fixed table of normal values, from a
  // place that the seed and the frame's number choose (the same frame twice
  // is the same), so a frame costs no more than a look-up a sample.
  uint64_t mix = (uint64_t(options_.seed) << 32 ^ frameIndex) + 0x9E3779B97F4A7C15ull;
  mix = (mix ^ (mix >> 30)) * 0xBF58476D1CE4E5B9ull;
  mix = (mix ^ (mix >> 27)) * 0x94D049BB133111EBull;
  const std::vector<float>& normal = NormalTable();
  // The mask works as a remainder only because the table's size is a power of two; the same mask
  // wraps the draws further down.
  size_t draw = static_cast<size_t>(mix ^ (mix >> 31)) & (normal.size() - 1);
  const int sway = SwayLocked(frameIndex);
  const auto& scene = GelScene();
  const uint32_t samples = rowBytes / (sixteen_ ? 2 : 1);
  for (int row = 0; row < kSensorRows; ++row) {
    uint8_t* p = frame_.data() + size_t(row) * rowBytes;
    const int y = row - kWindowTop;
    for (uint32_t col = 0; col < samples; ++col) {
      const int x = int(col) - windowX;
      uint16_t v = offset;
      if (y >= 0 && y < kWindowHeight && x >= 0 && x < kWindowWidth) {
        // A positive sway moves the gel to the right. Pixels that would come from outside the
        // scene repeat its edge column: x = 5 with a sway of 10 reads column 0.
        const int sx = std::clamp(x - sway, 0, kWindowWidth - 1);
        v = table[scene[size_t(y) * kWindowWidth + size_t(sx)]];
        if (noise != 0)
          v = static_cast<uint16_t>(
              std::clamp(std::lround(v + spread[v] * normal[draw++ & (normal.size() - 1)]), 0L, 4095L));
      }
      if (sixteen_) {
        // The upper 8 of the 12 bits go first and the lower 4 follow: 0xABC is sent as 0xAB, 0x0C.
        // In 8-bit mode the lower 4 bits are dropped and 0xAB is sent alone.
        p[2 * col] = static_cast<uint8_t>(v >> 4);
        p[2 * col + 1] = static_cast<uint8_t>(v & 0x0F);
      } else {
        p[col] = static_cast<uint8_t>(v >> 4);
      }
    }
  }
  return frame_;
}

// Each pass looks at the front read afresh under the mutex and either finishes it or waits and
// starts over. Waiting releases the mutex, so settings, queue and frame position may all differ
// afterwards and nothing worked out earlier may be reused.
void SimModuleCamera::PipeLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return quit_ || !queue_.empty(); });
    if (quit_) return;
    auto request = queue_.front();
    // A read that was finished elsewhere is dropped here without using up any bytes of the frame.
    if (request->IsDone()) {
      queue_.pop_front();
      continue;
    }
    if (failReads_ > 0) {
      --failReads_;
      request->Fail(IoStatus::Failed);
      queue_.pop_front();
      continue;
    }
    if (holdFrames_) {
      wake_.wait(lock, [&] {
        return quit_ || !holdFrames_ || request->IsDone() || queue_.empty() || queue_.front() != request;
      });
      continue;
    }
    uint64_t now = oz::mdev::NowUs();
    const uint32_t rowBytes = RowBytesLocked();
    const uint32_t total = rowBytes * kSensorRows;
    // An offset equal to the total is still inside the frame: the last read ended exactly on its
    // boundary and an empty read has yet to close it. Hence the test is for greater, not for
    // equal.
    if (!inFrame_ || offset_ > total) {
      const uint64_t current = FrameIndexAt(now);
      // No whole frame is sent twice, and a slow reader skips some: if frame 5 went out last and
      // the clock is at 9, frame 9 is next. A fast reader gets number 6 and waits for it below.
      frameIndex_ = sentAny_ ? std::max(lastFrame_ + 1, current) : current;
      inFrame_ = true;
      offset_ = 0;
      blockInFrame_ = 0;
      shortThisFrame_ = shortFrames_ > 0 && shortBlock_ >= 0;
      if (shortThisFrame_) --shortFrames_;
    }
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(request->Length(), total - offset_));
    // When the last byte of this block has been read out of the sensor: the
    // rows of a frame come out one a row time at the end of its period.
    const uint32_t lastRow = length == 0 ? kSensorRows - 1 : (offset_ + length - 1) / rowBytes;
    uint64_t ready = now;
    // After a change of timing, the frame under way may be older than the epoch. Its rest is sent
    // at once, since the subtraction below would wrap for it.
    if (frameIndex_ >= epochFrame_) {
      const uint64_t begin = epochUs_ + (frameIndex_ - epochFrame_) * periodUs_;
      const uint64_t rowTime = RowTimeLocked();
      // At power-on in the second generation, row 0 is due 159132 - 1047 * 149 = 3129 us into the
      // period. A read of 13600 bytes in 8-bit mode ends in row 9 and is due at 4470 us.
      ready = begin + periodUs_ - (uint64_t(kSensorRows) - 1 - lastRow) * rowTime;
    }
    if (ready > now) {
      wake_.wait_until(lock, oz::mdev::RealDeadline(ready - now),
                       [&] { return quit_ || request->IsDone() || queue_.empty() || queue_.front() != request; });
      continue;  // look again: time may have come, or the read may be gone
    }
    // Paced time stands while the frame that is due is made.
    const oz::mdev::TimeHold making;
    const auto& frame = RenderLocked(frameIndex_);
    if (shortThisFrame_ && int(blockInFrame_) == shortBlock_) {
      // Half the block arrives and the frame ends there, so it is not recorded among the frames
      // sent.
      request->Complete(frame.data() + offset_, length / 2);
      inFrame_ = false;
    } else if (length == 0) {
      request->Complete(nullptr, 0);
      inFrame_ = false;
      NoteFrameSentLocked(now);
    } else {
      if (offset_ == 0 && length >= 4) {
        // The number is written into a copy because frame_ is a cache: a still picture is reused
        // for many frames, each with its own number.
        std::vector<uint8_t> block(frame.begin(), frame.begin() + length);
        const uint32_t stamp = static_cast<uint32_t>(frameIndex_);
        std::memcpy(block.data(), &stamp, 4);  // the frame's number in the unused first row
        request->Complete(block.data(), length);
      } else {
        request->Complete(frame.data() + offset_, length);
      }
      offset_ += length;
      ++blockInFrame_;
      // A transfer shorter than the read asked for marks the end of the frame to the reader, so
      // the frame counts as sent here.
      if (length < request->Length()) {
        inFrame_ = false;
        NoteFrameSentLocked(now);
      }
    }
    if (!queue_.empty() && queue_.front() == request) queue_.pop_front();
  }
}

// ---------------------------------------------------------------- provider

std::shared_ptr<oz::mdev::Device> SimModuleProvider::Find(const std::string& linkName) {
  std::lock_guard lock(mutex_);
  const std::string wanted = oz::mdev::LowerName(linkName);
  for (const auto& camera : cameras_)
    if (camera->Plugged() && oz::mdev::LowerName(camera->LinkName()) == wanted) return camera;
  return nullptr;
}

std::vector<oz::mdev::UsbPort> SimModuleProvider::UsbDevices() {
  std::lock_guard lock(mutex_);
  std::vector<oz::mdev::UsbPort> ports;
  for (const auto& camera : cameras_) {
    if (!camera->Plugged()) continue;
    oz::mdev::UsbPort port;
    port.connected = true;
    port.vendorId = camera->Options().vendorId;
    port.productId = camera->ProductId();
    if (camera->Options().behindHub) {
      oz::mdev::UsbPort hub;
      hub.connected = true;
      hub.vendorId = 0x05E3;
      hub.productId = 0x0608;
      hub.hub = std::make_shared<oz::mdev::UsbHub>();
      hub.hub->name = "simulated external hub";
      hub.hub->ports.resize(4);
      // The camera sits on the third of the hub's four ports, so a search has to go down into the
      // hub and past unused ports to find it.
      hub.hub->ports[2] = port;
      ports.push_back(std::move(hub));
    } else {
      ports.push_back(std::move(port));
    }
  }
  return ports;
}

void SimModuleProvider::Add(std::shared_ptr<SimModuleCamera> camera) {
  std::lock_guard lock(mutex_);
  cameras_.push_back(std::move(camera));
}

void SimModuleProvider::Clear() {
  std::lock_guard lock(mutex_);
  cameras_.clear();
}

// The camera is added before the provider is installed, so a lookup never meets an empty provider.
SimModuleInstallation::SimModuleInstallation(SimModuleOptions options)
    : provider_(std::make_shared<SimModuleProvider>()),
      camera_(std::make_shared<SimModuleCamera>(options)) {
  provider_->Add(camera_);
  oz::mdev::InstallProvider(provider_);
}

// The provider is removed before it is emptied, the reverse of the setup. A camera handed out
// through Shared lives on until its last holder lets go.
SimModuleInstallation::~SimModuleInstallation() {
  oz::mdev::RemoveProvider(provider_);
  provider_->Clear();
}

}  // namespace oz::sim
