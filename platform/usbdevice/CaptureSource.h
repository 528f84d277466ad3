// Video capture sources: the boundary of USB video-class cameras. A source is
// opened by its display name (which carries "vid_xxxx&pid_xxxx"), streams
// frames of a chosen size and format to a callback on its own thread, and
// tunnels the camera's command codes through two processing-amplifier
// controls (hue selects the command, gamma carries its value). Providers are
// installed like the device providers: the Video4Linux2 source on Linux, the
// simulated colour camera in tests and simulations. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace oz::usb {

enum class CaptureFormat {
  Bgr24BottomUp,  // 3 bytes a pixel, blue first, the bottom row first
  Yuy2,           // 4:2:2, Y0 U Y1 V, the top row first
};

using FrameCallback = std::function<void(const uint8_t* frame, size_t bytes)>;

class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  // Starts streaming; frames go to `onFrame` on the source's thread. False
  // when the device refuses the format or cannot stream.
  virtual bool Start(int width, int height, CaptureFormat format, FrameCallback onFrame) = 0;
  // Stops streaming and joins the source's thread; no callback runs afterwards.
  virtual void Stop() = 0;
  virtual bool HasControls() const = 0;
  virtual bool SetHue(int32_t value) = 0;
  virtual bool SetGamma(int32_t value) = 0;
  virtual bool GetGamma(int32_t& value) = 0;
};

class CaptureProvider {
 public:
  virtual ~CaptureProvider() = default;
  virtual std::vector<std::string> DisplayNames() = 0;
  virtual std::unique_ptr<CaptureSource> Open(const std::string& displayName) = 0;
};

void InstallCaptureProvider(std::shared_ptr<CaptureProvider> provider);
void RemoveCaptureProvider(const std::shared_ptr<CaptureProvider>& provider);
std::vector<std::string> EnumerateCaptureDevices();
// Display names compare without regard to case; null when no provider has it.
std::unique_ptr<CaptureSource> OpenCaptureSource(const std::string& displayName);

// The Video4Linux2 provider (on Linux; elsewhere it lists nothing). Its video
// nodes are listed from the folder given (the system's, unless a test or fuzz
// target lays out a tree of its own).
std::shared_ptr<CaptureProvider> MakeV4l2CaptureProvider(const std::string& classFolder = "/sys/class/video4linux");

}  // namespace oz::usb
