// A simulated module camera of either generation, behind the device boundary
// of platform/moduledevice.
//
// It answers the driver control codes and vendor requests of the module
// libraries: register writes (gain in register 1, black level in register 2,
// exposure rows in registers 98 and 99, frame speed in register 48 with the
// sensor clock set over the sensor bus), options (16-bit data, resolution
// mode, long-exposure power), the status byte that changes once per sensor
// frame of 1068 rows (also while a long exposure runs over several of them)
// and the EEPROM words that hold the information block. Its bulk pipe streams
// frames of 1048 raw rows (1360 samples a row in the second generation, 1694
// bytes in the first; two bytes a sample in 16-bit mode) showing a synthetic
// gel, at the row timing of its frame speed, on the boundary's clock: a read
// of n bytes returns n bytes of the frame, or the rest of it (a short
// transfer ends the frame; a frame that ends on a read boundary ends with an
// empty read). It can be told to fail: a short block, failed reads, refused
// register writes, unplugging.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/moduledevice/ModuleDevice.h"

namespace oz::sim {

enum class ModuleGeneration { First, Second };

struct SimModuleOptions {
  ModuleGeneration generation = ModuleGeneration::Second;
  uint16_t vendorId = 0x0547;
  uint16_t productId = 0;   // 0: 0x30A3 for the second generation, 0x1002 for the first
  bool behindHub = false;   // attached through an external hub
  // A living picture, as a real sensor gives one: every frame carries noise
  // of its own (read noise of this many 12-bit counts plus the signal's shot
  // noise; 0: none) and the gel sways sideways by up to `swayPixels` over
  // `swayPeriodMs` of camera time (0: it stays still). The noise is drawn
  // from `seed` and the frame's number, so a run repeats. Without either, a
  // frame is exactly the picture PictureValue gives.
  uint16_t noise = 0;
  uint16_t swayPixels = 0;
  uint32_t swayPeriodMs = 6000;
  uint32_t seed = 1;
};

class SimModuleCamera final : public oz::mdev::Device {
 public:
  explicit SimModuleCamera(SimModuleOptions options = {});
  ~SimModuleCamera() override;

  // Device.
  oz::mdev::IoStatus IoControl(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out,
                               size_t outLength, size_t& returned) override;
  oz::mdev::IoStatus SubmitRead(std::shared_ptr<oz::mdev::ReadRequest> request) override;
  void CancelReads() override;

  const SimModuleOptions& Options() const { return options_; }
  std::string LinkName() const;
  uint16_t ProductId() const;

  // What the camera holds.
  uint32_t Register(uint8_t number) const;
  uint8_t BusValue(uint8_t address) const;
  uint16_t EepromWord(uint16_t address) const;
  bool SixteenBit() const;
  uint16_t ResolutionOption() const;      // the resolution type last set (option 0)
  uint32_t ExposureRows() const;
  uint32_t RowTimeUs() const;
  uint64_t FramePeriodUs() const;
  uint8_t Status() const;
  uint64_t FramesSent() const;
  // The whole frames sent (the last few thousand), in order: its number, when its last row
  // left the sensor (boundary time) and the exposure it was sent with.
  struct SentFrame {
    uint64_t index = 0;
    uint64_t sentUs = 0;
    uint32_t exposureRows = 0;
    uint32_t rowTimeUs = 0;
  };
  std::vector<SentFrame> SentFrames() const;
  uint32_t RegisterWrites() const;        // count of register writes so far
  std::vector<uint16_t> ControlValues() const;  // control request values, in order
  std::vector<uint8_t> StartupInput() const;    // the last 0x22208A input
  uint32_t FrameBytes() const;            // bytes of one frame on the pipe now
  // The 12-bit picture value at a window pixel for the current settings
  // (without the noise and the sway of a living picture).
  uint16_t PictureValue(int x, int y) const;
  // The same at an exposure of that many rows (the other settings as now).
  uint16_t PictureValue(int x, int y, uint32_t exposureRows) const;
  // The gel's sideways shift in the frame of that number (0 when it stays still).
  int SwayAt(uint64_t frameIndex) const;
  // How bright the scene is, as a factor on every signal (1: the gel as
  // built, which reaches full scale in a little over 50 ms at the default
  // gain; a fainter sample below 1). Noise and black level stay as they are.
  void SetSceneBrightness(double factor);
  double SceneBrightness() const;
  // The light on the scene, asked for every frame drawn: with a probe, its
  // answer multiplies the brightness factor set, so that the picture follows
  // lights switched elsewhere. An empty probe leaves the factor alone. The
  // probe runs on the camera's threads.
  void SetBrightnessProbe(std::function<double()> probe);
  // Off: every frame is exactly the picture PictureValue gives, whatever the
  // options' noise and sway (a scene that repeats from run to run, frame for
  // frame); on again: the living picture of the options.
  void SetLivingPicture(bool living);
  bool LivingPicture() const;

  // Faults.
  void ShortBlock(int blockIndex, int frames = 1);  // block blockIndex of the next frames arrives short
  void FailReads(int count);                        // the next reads fail at the driver
  void RefuseRegisterWrites(bool refuse);
  // The sensor hangs: no frame comes out (reads wait) while requests are still answered.
  void HoldFrames(bool hold);
  void Unplug();
  void Plug();
  bool Plugged() const;

 private:
  void PipeLoop();
  bool Vendor(const oz::mdev::VendorRequest& request, uint8_t* out, size_t outLength, size_t& returned);
  uint32_t RowTimeLocked() const;
  uint32_t ExposureLocked() const;
  uint64_t PeriodLocked() const;
  uint32_t RowBytesLocked() const;
  uint64_t FrameIndexAt(uint64_t nowUs) const;
  uint8_t StatusAt(uint64_t nowUs) const;
  // Starts the frame timing anew at nowUs (frame index `frame` from there).
  void SetEpoch(uint64_t nowUs, uint64_t frame);
  void Rebase();
  int SwayLocked(uint64_t frameIndex) const;
  const std::vector<uint8_t>& RenderLocked(uint64_t frameIndex);

  SimModuleOptions options_;
  double brightness_ = 1.0;
  std::function<double()> brightnessProbe_;
  double BrightnessLocked() const;
  bool living_ = true;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<oz::mdev::ReadRequest>> queue_;
  bool quit_ = false;
  bool plugged_ = true;
  bool refuseRegisters_ = false;
  bool holdFrames_ = false;
  std::array<uint32_t, 256> registers_{};
  std::array<uint8_t, 256> bus_{};
  std::map<uint16_t, uint16_t> eeprom_;
  bool sixteen_ = false;
  uint16_t resolutionOption_ = 0;
  uint16_t longExposurePower_ = 0;
  std::vector<uint16_t> controls_;
  std::vector<uint8_t> startup_;
  uint32_t registerWrites_ = 0;
  // Frame timing: frame index at epochUs_ is epochFrame_, one frame a period.
  uint64_t epochUs_ = 0;
  uint64_t epochFrame_ = 0;
  // The sensor's frame clock, which the status byte counts: one tick every
  // 1068 rows, also through the frames of a long exposure; statusEpoch_
  // ticks at epochUs_.
  uint64_t statusEpoch_ = 0;
  uint64_t statusPeriodUs_ = 1;
  uint64_t periodUs_ = 0;
  // The pipe's position in the frame being sent.
  bool inFrame_ = false;
  uint64_t frameIndex_ = 0;
  uint64_t lastFrame_ = 0;
  bool sentAny_ = false;
  uint32_t offset_ = 0;
  uint32_t blockInFrame_ = 0;
  uint64_t framesSent_ = 0;
  std::vector<SentFrame> sentFrames_;
  void NoteFrameSentLocked(uint64_t nowUs);
  int shortBlock_ = -1;
  int shortFrames_ = 0;
  bool shortThisFrame_ = false;
  int failReads_ = 0;
  // The rendered frame of the current settings.
  std::vector<uint8_t> frame_;
  uint64_t frameKey_ = ~uint64_t(0);
  std::thread pipe_;
};

// A provider that carries simulated module cameras; installed for its
// lifetime (RAII).
class SimModuleProvider final : public oz::mdev::Provider {
 public:
  std::shared_ptr<oz::mdev::Device> Find(const std::string& linkName) override;
  std::vector<oz::mdev::UsbPort> UsbDevices() override;

  void Add(std::shared_ptr<SimModuleCamera> camera);
  void Clear();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<SimModuleCamera>> cameras_;
};

// Installs a provider with one camera for its lifetime.
class SimModuleInstallation {
 public:
  explicit SimModuleInstallation(SimModuleOptions options = {});
  ~SimModuleInstallation();
  SimModuleInstallation(const SimModuleInstallation&) = delete;
  SimModuleInstallation& operator=(const SimModuleInstallation&) = delete;

  SimModuleCamera& Camera() { return *camera_; }
  std::shared_ptr<SimModuleCamera> Shared() { return camera_; }

 private:
  std::shared_ptr<SimModuleProvider> provider_;
  std::shared_ptr<SimModuleCamera> camera_;
};

}  // namespace oz::sim
