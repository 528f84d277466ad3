/*
 * Plays a colour camera that streams one painted gel picture from a worker thread and keeps a
 * table of command values. The bus finds a camera by display name and wraps it in a Source, which
 * forwards its calls to that camera. Start paints the picture once, and the thread then delivers
 * the same buffer until Stop ends it. One mutex guards the command table, the write record and the
 * thread's wait.
 */
#include "simulator/kernel_camera/SimColourCamera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/usbdevice/UsbDevice.h"

namespace oz::sim {

namespace {

// A stained gel in colour: eight lanes of bands on a pale blue background.
void Picture(int width, int height, oz::usb::CaptureFormat format, std::vector<uint8_t>& out) {
  const bool yuy2 = format == oz::usb::CaptureFormat::Yuy2;
  out.assign(static_cast<size_t>(width) * height * (yuy2 ? 2 : 3), 0);
  for (int y = 0; y < height; ++y) {
    const int top = yuy2 ? y : height - 1 - y;  // BGR rows go bottom-up
    // A lane's bands at this row are the same across the lane.
    double lanes[8];
    for (int lane = 0; lane < 8; ++lane) {
      double band = 0;
      for (int b = 0; b < 6; ++b) {
        // Centres and widths scale with the height: at 1080 rows, band 0 of lane 0 sits at row
        // 129.6 with a sigma of 8.64 rows.
        const double c = height * (0.12 + 0.13 * b + 0.02 * ((lane + b) % 4));
        const double d = (top - c) / (height * 0.008);
        band += std::exp(-0.5 * d * d) * (0.4 + 0.1 * ((lane * 3 + b) % 7));
      }
      lanes[lane] = band;
    }
    for (int x = 0; x < width; ++x) {
      const int lane = x * 8 / width;
      const double frac = x * 8.0 / width - lane;
      double band = 0;
      if (frac > 0.15 && frac < 0.85) band = lanes[lane];
      band = std::min(band, 1.0);
      const int blue = static_cast<int>(150 - 110 * band), green = static_cast<int>(120 - 90 * band),
                red = static_cast<int>(90 + 40 * band);
      const size_t i = static_cast<size_t>(y) * width + x;
      if (!yuy2) {
        out[3 * i] = static_cast<uint8_t>(blue);
        out[3 * i + 1] = static_cast<uint8_t>(green);
        out[3 * i + 2] = static_cast<uint8_t>(red);
      } else {
        // The plain background of blue 150, green 120 and red 90 comes out as Y 114, U 146, V 114.
        const int yv = (66 * red + 129 * green + 25 * blue + 128) / 256 + 16;
        const int u = (-38 * red - 74 * green + 112 * blue + 128) / 256 + 128;
        const int v = (112 * red - 94 * green - 18 * blue + 128) / 256 + 128;
        out[2 * i] = static_cast<uint8_t>(std::clamp(yv, 0, 255));
        // Two neighbouring pixels share one colour pair: the even one carries U, the odd one V.
        out[2 * i + 1] = static_cast<uint8_t>(std::clamp(x % 2 == 0 ? u : v, 0, 255));
      }
    }
  }
}

// Shares ownership, so the camera outlives an Unplug while a source is open. Sources on one camera
// share its single stream, and stopping or destroying one of them ends it.
class Source final : public oz::usb::CaptureSource {
 public:
  explicit Source(std::shared_ptr<SimColourCamera> cam) : cam_(std::move(cam)) {}
  ~Source() override { Source::Stop(); }
  bool Start(int w, int h, oz::usb::CaptureFormat f, oz::usb::FrameCallback cb) override {
    return cam_->Start(w, h, f, std::move(cb));
  }
  void Stop() override { cam_->Stop(); }
  bool HasControls() const override { return cam_->HasControls(); }
  bool SetHue(int32_t v) override {
    cam_->SetHue(v);
    return true;
  }
  bool SetGamma(int32_t v) override {
    cam_->SetGamma(v);
    return true;
  }
  bool GetGamma(int32_t& v) override {
    v = cam_->GetGamma();
    return true;
  }

 private:
  std::shared_ptr<SimColourCamera> cam_;
};

}  // namespace

SimColourCamera::SimColourCamera() {
  commands_[255] = 0x22;  // firmware version (the library adds 0x7200)
  commands_[14] = 20;     // gain
  commands_[12] = 20;     // exposure
  commands_[69] = 50;
  commands_[71] = 50;
}

SimColourCamera::~SimColourCamera() { Stop(); }

int SimColourCamera::Command(int code) const {
  std::lock_guard lock(mutex_);
  auto it = commands_.find(code);
  return it == commands_.end() ? 0 : it->second;
}

// Leaves writes_ alone, so Writes shows what came through SetGamma and not the values preset here.
void SimColourCamera::SetCommand(int code, int value) {
  std::lock_guard lock(mutex_);
  commands_[code] = value;
}

std::vector<std::pair<int, int>> SimColourCamera::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

bool SimColourCamera::Start(int width, int height, oz::usb::CaptureFormat format, oz::usb::FrameCallback onFrame) {
  // The old thread must be joined first, since assigning to a joinable std::thread terminates the
  // program. A refused size therefore also leaves the camera stopped.
  Stop();
  if (width != 1920 || height != 1080) return false;
  format_ = format;
  ++starts_;
  streaming_ = true;
  thread_ = std::thread([this, width, height, format, onFrame = std::move(onFrame)] {
    std::vector<uint8_t> frame;
    Picture(width, height, format, frame);
    std::unique_lock lock(mutex_);
    while (streaming_) {
      // About 30 frames a second, in real time; a stop wakes the wait.
      wake_.wait_for(lock, std::chrono::milliseconds(33), [this] { return !streaming_; });
      if (!streaming_) break;
      // The callback runs unlocked so that it can call the command methods, which take the same
      // mutex.
      lock.unlock();
      onFrame(frame.data(), frame.size());
      ++frames_;
      lock.lock();
    }
  });
  return true;
}

// Sets the flag under the mutex so that the thread cannot miss the wake between its check and its
// wait. The join happens unlocked because the thread needs the mutex to leave its loop.
void SimColourCamera::Stop() {
  {
    std::lock_guard lock(mutex_);
    streaming_ = false;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SimColourCamera::SetHue(int32_t v) {
  std::lock_guard lock(mutex_);
  hue_ = v;
}

// Writes to the command last chosen by SetHue, so the hue must come first: hue 12 then gamma 40
// stores 40 under 12 and records the pair (12, 40).
void SimColourCamera::SetGamma(int32_t v) {
  std::lock_guard lock(mutex_);
  commands_[hue_] = v;
  writes_.emplace_back(hue_, v);
}

int32_t SimColourCamera::GetGamma() const {
  std::lock_guard lock(mutex_);
  auto it = commands_.find(hue_);
  return it == commands_.end() ? 0 : it->second;
}

std::vector<std::string> SimColourCameraBus::DisplayNames() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [n, c] : cameras_) names.push_back(n);
  return names;
}

std::unique_ptr<oz::usb::CaptureSource> SimColourCameraBus::Open(const std::string& displayName) {
  std::lock_guard lock(mutex_);
  for (const auto& [n, c] : cameras_)
    if (oz::usb::LowerPath(n) == oz::usb::LowerPath(displayName)) return std::make_unique<Source>(c);
  return nullptr;
}

std::string SimColourCameraBus::Plug(std::shared_ptr<SimColourCamera> camera) {
  std::lock_guard lock(mutex_);
  char name[128];
  std::snprintf(name, sizeof name, "usb#vid_eba1&pid_7584&mi_00#sim%04d", next_++);
  cameras_.emplace_back(name, std::move(camera));
  return name;
}

// Drops the list entry and nothing more; a Source already open keeps its camera and goes on
// streaming.
void SimColourCameraBus::Unplug(const std::string& displayName) {
  std::lock_guard lock(mutex_);
  std::erase_if(cameras_, [&](const auto& e) { return oz::usb::LowerPath(e.first) == oz::usb::LowerPath(displayName); });
}

}  // namespace oz::sim
