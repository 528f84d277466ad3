// A simulated camera of the kernel family, behind the device boundary of
// platform/usbdevice. It answers the vendor requests of the camera library,
// keeps its settings (exposure, gain, black level, mode, region, depth,
// cooling, temperature) and streams synthetic gel or chemiluminescence frames
// in the byte layout its profile gives, at the pace exposure and pixel clock
// give, on the boundary's clock. It can be told to fail.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usbdevice/UsbDevice.h"

namespace oz::sim {

// How the camera frames one frame on its bulk pipe.
enum class FrameLayout {
  HeaderFirst,  // a header block (first ten bytes 0x88), then the pixels
  Trailer,      // the pixels, then a trailer (see trailer fields)
  Tagged,       // the pixels, the first four being "XTDT", no trailer
};

enum class SampleOrder {
  BigEndian,      // 16-bit samples most significant byte first
  LittleEndian,   // 16-bit samples least significant byte first
  BigEndian12,    // 12-bit samples, left-justified in 16 bits, most significant byte first
};

enum class Picture { Gel, Chemiluminescence };

// One resolution mode of the camera (selected by the mode code of request 0xB4).
struct SimMode {
  uint8_t code = 0;
  uint16_t width = 0;        // picture width, the 8-pixel border included
  uint16_t height = 0;       // picture height, the border included
  uint32_t pixelBytes8 = 0;  // pixel bytes the camera sends at 8 bits (0: width x height)
  uint16_t lineLength = 0;   // pixel clocks per line
  uint32_t coarseUnit = 0;   // lines of one coarse exposure unit (0: no coarse register)
  uint32_t extraBytes16 = 0; // further pixel bytes the camera sends at 16 bits
};

struct SimClock {
  uint8_t code = 0;
  uint32_t kHz = 0;
};

// Everything that differs between camera models, as the camera sees it.
struct SimProfile {
  uint16_t vendor = 0x0547;
  uint16_t product = 0;
  uint16_t bcdDevice = 0x0000;
  uint16_t bcdUSB = 0x0200;
  uint32_t firmwareVersion = 0;
  FrameLayout layout = FrameLayout::Trailer;
  uint32_t headerLength = 512;   // header-first frames
  uint32_t trailerLength = 3;    // bytes after the pixels (Trailer layout)
  int markerOffset = 0;          // offset of the 0x88 byte in the trailer, -1 none
  int skipFlagOffset = 1;        // offset of the 0xCC skip byte in the trailer, -1 none
  uint32_t packetSize = 512;     // the packet size for region frames
  bool roundRegionToPackets = true;
  SampleOrder sampleOrder = SampleOrder::BigEndian;
  // Register indices (request 0xB7) the camera reads its exposure and gain from.
  uint16_t fineRegister = 0x09;
  uint16_t coarseRegister = 0xFFFF;  // none
  uint16_t gainRegister = 0x35;
  uint16_t blackRegister = 0x02;
  std::vector<SimMode> modes;
  std::vector<SimClock> clocks;
  Picture picture = Picture::Gel;
  bool cooled = false;
};

// Built-in profiles for the products the camera hub accepts and a few more,
// by product id and release number; an empty profile (no modes) when unknown.
SimProfile ProfileFor(uint16_t vendor, uint16_t product, uint16_t bcdDevice);

// Faults the camera can be told to show.
struct SimFaults {
  int shortFrames = 0;        // the next n frames lose their last packet
  int skipFrames = 0;         // the next n frames carry the 0xCC skip byte
  int badMarkerFrames = 0;    // the next n frames carry a wrong marker or header
  uint8_t failRequest = 0;    // vendor requests with this code fail (0 none)
  bool failMemoryReads = false;  // reading code memory back (0xA9 in) fails
  int blackFrames = 0;        // the next n frames carry nothing but zero pixels
  bool unplugMidFrame = false;  // the next read ends with the device gone
  bool temperatureStuck = false;  // cooling never lowers the temperature
};

class SimKernelCamera final : public oz::usb::Device {
 public:
  explicit SimKernelCamera(SimProfile profile);
  ~SimKernelCamera() override;

  // oz::usb::Device
  oz::usb::DeviceDescriptor Descriptor() const override;
  oz::usb::IoStatus Control(const oz::usb::VendorRequest& request, uint8_t* data, size_t length,
                            size_t& transferred) override;
  oz::usb::IoStatus ReadBulk(uint8_t* buffer, size_t length, size_t& got,
                             uint32_t timeoutMs) override;
  void CancelReads() override;

  // What a test can look at and change.
  const SimProfile& Profile() const { return profile_; }
  void SetFaults(const SimFaults& faults);
  void SetPicture(Picture picture);
  void SetSeed(uint32_t seed);
  // Every vendor request received, in order (code, direction, value, index).
  struct Logged {
    uint8_t request;
    uint8_t direction;
    uint16_t value;
    uint16_t index;
  };
  std::vector<Logged> Log() const;
  void ClearLog();
  uint16_t Register(uint16_t index) const;  // last value written with 0xB7
  bool HasRegister(uint16_t index) const;
  uint8_t ModeCode() const;
  uint8_t ClockCode() const;
  int Depth() const;  // 8 or 16
  bool Streaming() const;
  bool RegionActive() const;
  bool Cooling() const;
  uint16_t Switch(uint16_t index) const;  // last value of request 0xB8 with that index
  double TemperatureC();  // sensor temperature now
  uint32_t ExposureLines() const;
  uint32_t FrameCount() const;
  const std::vector<uint8_t>& InfoMemory() const { return info_; }
  const std::vector<uint8_t>& CodeMemory() const { return code_; }
  bool Present() const;
  // Marks the device gone (reads and requests answer Removed).
  void MarkRemoved();
  // Called when the camera leaves by itself (a fault unplugs it mid-frame).
  void SetRemovedHook(std::function<void()> hook);

  // The bytes of the next frame as the camera would send them (for tests).
  std::vector<uint8_t> BuildFrame();

 private:
  const SimMode* CurrentMode() const;
  uint32_t CurrentKHz() const;
  double ExposureMs() const;
  double FramePeriodMs() const;
  void Restart(uint32_t now);
  void FillPixels(uint8_t* out, uint32_t width, uint32_t height, int depth, uint32_t pixelBytes);
  uint16_t TemperatureWord();

  SimProfile profile_;
  mutable std::mutex mutex_;
  std::condition_variable cancelled_;
  std::vector<Logged> log_;
  std::map<uint16_t, uint16_t> registers_;
  std::map<uint16_t, uint16_t> switches_;
  uint8_t mode_ = 0;
  uint8_t clock_ = 0;
  int depth_ = 8;
  bool streaming_ = false;
  uint32_t resetLines_ = 0;  // line count a restart (0xB4 with an exposure) carried
  bool resetLinesValid_ = false;
  uint16_t roiX_ = 0, roiY_ = 0, roiW_ = 0, roiH_ = 0;
  bool roiOriginSet_ = false;
  bool roiActive_ = false;
  bool cooling_ = false;
  double temperature_ = 25.0;
  uint32_t temperatureTick_ = 0;
  uint32_t nextFrameTick_ = 0;
  uint32_t frames_ = 0;
  uint32_t seed_ = 12345;
  bool present_ = true;
  bool cancel_ = false;
  SimFaults faults_;
  std::function<void()> removedHook_;
  std::vector<uint8_t> info_;
  std::vector<uint8_t> code_;
  // The lanes and bands of the picture depend on its size only: kept for
  // the next frame of the same size.
  struct Layout {
    uint32_t width = 0, height = 0;
    std::vector<double> laneProfile, bands;
    std::vector<int> laneOf;
    struct Run {
      int lane;
      uint32_t from, to;  // columns of the lane
    };
    std::vector<Run> runs;  // in column order
  };
  std::mutex layoutMutex_;
  Layout layout_;
};

// The provider of simulated cameras: install it into the device registry, plug
// cameras in and out. Paths look like the driver's interface paths and carry
// the vendor and product ids ("vid_xxxx&pid_xxxx").
class SimKernelCameraBus final : public oz::usb::Provider {
 public:
  SimKernelCameraBus() = default;
  ~SimKernelCameraBus() override;
  SimKernelCameraBus(const SimKernelCameraBus&) = delete;
  SimKernelCameraBus& operator=(const SimKernelCameraBus&) = delete;
  std::vector<std::string> Paths(const oz::usb::Guid& interfaceClass) override;
  std::shared_ptr<oz::usb::Device> Find(const std::string& path) override;

  // Adds the camera, announces its arrival and returns its path.
  std::string Plug(std::shared_ptr<SimKernelCamera> camera);
  // Removes the camera (reads in progress end with Removed) and announces it.
  void Unplug(const std::string& path);
  std::shared_ptr<SimKernelCamera> Camera(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<SimKernelCamera>>> cameras_;
  int next_ = 1;
};

// A clock for tests: sleeping advances its time at once.
class ManualClock final : public oz::usb::Clock {
 public:
  uint32_t TickMs() override;
  void SleepMs(uint32_t ms) override;
  void Advance(uint32_t ms) { SleepMs(ms); }

 private:
  std::mutex mutex_;
  uint32_t now_ = 100000;
};

}  // namespace oz::sim
