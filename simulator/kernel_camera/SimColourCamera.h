// The simulated USB video-class colour camera behind the capture-source
// boundary: 1920 x 1080 frames (blue-green-red bottom-up, or YUY2) of a
// synthetic stained gel, delivered on a thread about 30 times a second, and
// the camera's command tunnel (hue selects the command, gamma its value).
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/usbdevice/CaptureSource.h"

namespace oz::sim {

class SimColourCamera {
 public:
  SimColourCamera();
  ~SimColourCamera();
  // The command values the camera holds (command code to value).
  int Command(int code) const;
  void SetCommand(int code, int value);
  // Every command write received, in order (code, value).
  std::vector<std::pair<int, int>> Writes() const;
  bool Streaming() const { return streaming_; }
  int StartCount() const { return starts_; }
  oz::usb::CaptureFormat Format() const { return format_; }
  uint32_t FramesDelivered() const { return frames_; }
  void SetControlsMissing(bool missing) { noControls_ = missing; }

  // The source side (used by the provider's sources).
  bool Start(int width, int height, oz::usb::CaptureFormat format, oz::usb::FrameCallback onFrame);
  void Stop();
  bool HasControls() const { return !noControls_; }
  void SetHue(int32_t v);
  void SetGamma(int32_t v);
  int32_t GetGamma() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int, int> commands_;
  std::vector<std::pair<int, int>> writes_;
  int hue_ = 0;
  std::atomic<bool> streaming_{false};
  std::atomic<int> starts_{0};
  std::atomic<uint32_t> frames_{0};
  std::atomic<bool> noControls_{false};
  oz::usb::CaptureFormat format_ = oz::usb::CaptureFormat::Bgr24BottomUp;
  std::thread thread_;
};

// The provider: one display name per plugged colour camera.
class SimColourCameraBus final : public oz::usb::CaptureProvider {
 public:
  std::vector<std::string> DisplayNames() override;
  std::unique_ptr<oz::usb::CaptureSource> Open(const std::string& displayName) override;
  std::string Plug(std::shared_ptr<SimColourCamera> camera);
  void Unplug(const std::string& displayName);

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<SimColourCamera>>> cameras_;
  int next_ = 1;
};

}  // namespace oz::sim
