// CamChrome: the USB video-class colour camera (1920 x 1080). Frames come from
// a capture source on the source's own thread; its settings travel as the
// camera's own command codes through the source's control tunnel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/kernel/CamBase.h"

namespace oz::usb {
// Serves a colour stream of fixed size behind the CamBase interface and keeps local copies of its
// settings. The getters written out in the class body answer from those copies or from constants,
// so they cause no transfer. Operations the camera does not offer answer -4, or do nothing where
// the interface has no return value. Pictures arrive through OnFrame on the source's thread while
// the public calls run on the caller's, so the frame buffer and its ready flag have a mutex beside
// them.
class CaptureSource;
}

namespace lumakern {

class CamChrome final : public CamBase {
 public:
  CamChrome();
  // Must be defined where CaptureSource is a complete type, because destroying source_ needs its
  // destructor and this header only declares the class. The constructor is kept out of line for
  // the same reason.
  ~CamChrome() override;
  // A copy would share the plain flat_ and flatCopy_ pointers, and neither the mutex nor source_
  // can be copied.
  CamChrome(const CamChrome&) = delete;
  CamChrome& operator=(const CamChrome&) = delete;

  int OpenDevice(const char* path) override;
  int ComparePath(const char* path) override;
  int PrepareModel() override { return 0; }
  // -4 is the answer for an operation this camera does not have. The two raw USB paths, this one
  // and ReadBulk, fall under it because settings go through Command and pictures through OnFrame.
  int VendorRequest(int, int, const oz::usb::VendorRequest&) override { return -4; }
  int ReadBulk(uint8_t*, uint32_t, uint32_t*) override { return -4; }
  void Wait(uint32_t milliseconds) override;
  int Suspend() override;
  int Resume() override;
  // The pointer belongs to name_ and is valid only until that string changes or the camera object
  // is destroyed. Callers who keep the name must copy it.
  const char* GetName() override { return name_.c_str(); }
  int RecvMemSize() override { return kReceiveSize; }
  int DataHeadLen() override { return 512; }
  int DeviceState() override { return state_; }
  void SetDeviceState(int state) override { state_ = state; }
  // The identity numbers are constants rather than values read from a descriptor, so they can be
  // asked for before a device is open.
  int DeviceProduct() override { return 0x7584; }
  int DeviceVendor() override { return 0xEBA1; }
  int DeviceBcd() override { return 0x0722; }
  int USBBcd() override { return 0; }
  int DeviceVersion(uint32_t* version) override;
  int GetImageChannles() override { return 3; }
  int GetRawBayernPattern() override { return 5; }
  int ApplyDefaults() override;
  int SetResolution(int index, bool sendNow) override;
  int GetResolution() override { return resItem_; }
  int GetResolutionCount() override { return 2; }
  const char* GetResItemName(int index) override;
  // Both resolution items have the same size, and an index outside 0 and 1 answers 0 instead of an
  // error code. A caller that multiplies width by height therefore gets 0 for item 2.
  int GetResWidth(int index) override { return index == 0 || index == 1 ? 1920 : 0; }
  int GetResHeight(int index) override { return index == 0 || index == 1 ? 1080 : 0; }
  int SetPixelclock(int index) override;
  int GetPixelclock() override { return clockItem_; }
  int GetPixelclockCount() override { return 2; }
  const char* GetPixclkItemName(int index) override;
  int SetAnaloggain(int gain) override;
  int GetAnaloggainRange(int* minimum, int* maximum, int* step) override;
  int GetAnaloggain() override { return gain_.current; }
  void UpdateExposureTiming() override {}
  int SetExposure(float value) override;
  int GetExposureRange(float* minimum, float* maximum, float* step) override;
  // The record holds whole numbers, so a fractional exposure can never be read back: the float
  // type comes only from the interface.
  float GetExposure() override { return static_cast<float>(exposure_.current); }
  int ResetDevice() override { return -4; }
  int ResetSupport() override { return -4; }
  int GetRawSize(int* width, int* height) override;
  int GetRawDepthState(int) override { return -4; }
  // The depth is fixed: SetRawDepth refuses every value, so buffer sizes can rely on 8 bits per
  // sample.
  int GetRawDepth() override { return 8; }
  int SetRawDepth(int) override { return -4; }
  int GetRawData(uint8_t* buffer, int size) override;
  int GetRawDataEx(uint8_t* buffer, int value, int size) override;
  int DecodeRaw2Image(CamImage* raw, uint8_t* output, int cropBorder) override;
  int SetBlacklevel(int) override { return -4; }
  int GetBlacklevel() override { return 0; }
  int GetBlacklevelRange(int*, int*, int*) override { return -4; }
  int SetRoi(int x, int y, int width, int height) override;
  int GetRoi(int* x, int* y, int* width, int* height) override;
  int SetRoiState(uint8_t on) override;
  int GetRoiState(uint8_t* on) override;
  int WriteInf(const uint8_t*, int) override { return -4; }
  int ReadInf(uint8_t*, int) override { return -4; }
  int SetEdgeInhibition(int) override { return -4; }
  int GetEdgeInhibition(int*) override { return -4; }
  int SetGpio(int, uint8_t) override { return -4; }
  int Gpio(int, int*) override { return -4; }
  int SetCooled(uint8_t) override { return -4; }
  int GetCooled(uint8_t*) override { return -4; }
  int GetTemperature(float*) override { return -4; }
  int SetSharpness(int value) override;
  int GetSharpness() override { return sharpness_.current; }
  int GetSharpnessRange(int* minimum, int* maximum, int* step) override;
  int SetDenoise(int value) override;
  int GetDenoise() override { return denoise_.current; }
  int GetDenoiseRange(int* minimum, int* maximum, int* step) override;
  int SetHDR(int) override { return -4; }
  int GetHDR(int*) override { return -4; }
  void SetGammaEx(int value, int channel) override;
  void SetGamma(int value) override;
  int GetGammaEx(int channel) override;
  // The call without a channel reads entry 0, the one gamma entry that is marked as supported.
  int GetGamma() override { return gamma_[0].current; }
  int GetGammaRangeEx(int* minimum, int* maximum, int* step, int channel) override;
  int GetGammaRange(int* minimum, int* maximum, int* step) override;
  void SetContrast(int value) override;
  int GetContrast() override { return contrast_.current; }
  int GetContrastRange(int* minimum, int* maximum, int* step) override;
  void SetSaturation(int value) override;
  int GetSaturation() override;
  int GetSaturationRange(int* minimum, int* maximum, int* step) override;
  void SetChannelGain(int gain0, int gain1, int gain2) override;
  int GetChannelGain(int* gain0, int* gain1, int* gain2) override;
  int GetChannelGainRange(int* minimum, int* maximum, int* step) override;
  void SetFlip(int code) override;
  int GetFlip() override { return flip_; }
  // Only stores the code, nothing is sent to the camera here. One byte is kept, so a code reads
  // back unchanged only between 0 and 255.
  void SetRotate(int code) override { rotate_ = static_cast<uint8_t>(code); }
  int GetRotate() override { return rotate_; }
  void SetMonochrome(uint8_t on) override;
  int GetMonochrome(uint8_t* on) override;
  // There is no return value to refuse with, so the call is ignored. A caller learns that the
  // function is absent from the -4 of GetColorEnhancement.
  void SetColorEnhancement(uint8_t) override {}
  int GetColorEnhancement(uint8_t*) override { return -4; }
  void SetAutoExposure(uint8_t on) override;
  int GetAutoExposure(uint8_t* on) override;
  void SetAETarget(int value) override;
  int GetAETarget() override { return aeTarget_.current; }
  int GetAETargetRange(int* minimum, int* maximum, int* step) override;
  // Any nonzero value is stored as 1, so the flag can be compared and handed out as 0 or 1.
  void SetHistogramState(uint8_t on) override { histogram_ = on ? 1 : 0; }
  int GetHistogramState(uint8_t* on) override;
  int SetStretchEx(int low, int high, int automatic, int channel) override;
  // The calls without a channel, here and in the two stretch getters below, use channel 0.
  // Channels 1 and 2 are reached only through the Ex forms.
  int SetStretch(int low, int high, int automatic) override { return SetStretchEx(low, high, automatic, 0); }
  int GetStretchEx(int* low, int* high, uint8_t* automatic, int channel) override;
  int GetStretch(int* low, int* high, uint8_t* automatic) override { return GetStretchEx(low, high, automatic, 0); }
  int GetStretchRangeEx(int* minimum, int* maximum, int* step, int channel) override;
  int GetStretchRange(int* minimum, int* maximum, int* step) override { return GetStretchRangeEx(minimum, maximum, step, 0); }
  int GetCurrentConfiguration(std::string folder) override;
  int SaveConfiguration(int index, std::string folder) override;
  int LoadConfiguration(int index, std::string folder) override;
  int GetFlatfieldState(uint8_t* on) override;
  void SetFlatfieldState(uint8_t on) override { flatOn_ = on ? 1 : 0; }
  void CalcDefectCorrection() override {}
  int SetDefectCorrectionState(uint8_t) override { return -4; }
  int GetDefectCorrectionState(uint8_t*) override { return -4; }
  void CalcBlackField() override {}
  int SetBlackFieldState(uint8_t) override { return 0; }
  int GetBlackFieldState(uint8_t*) override { return 0; }
  int CalcFlatfield(CamImage* raw, uint8_t mode) override;
  int CalcWhiteBalance(CamImage* raw, const int* rectangle) override;
  int GetWhiteBalanceState(uint8_t* on) override;
  void AutoExposureStep(CamImage*, int) override {}
  int AutoRangeStep(CamImage*, int) override { return -4; }
  void SetImageFormat(int bits) override { imageFormat_ = static_cast<uint16_t>(bits); }
  int GetImageFormat(int* bits) override;
  int SaveImage(std::string baseName, int resolution) override;
  int SaveFile(CamImage* record, std::string baseName, int bits) override;
  // The third argument is ignored. The name was taken by value, so it can be moved on without
  // another copy.
  int SaveImageEx(std::string baseName, int resolution, int) override { return SaveImage(std::move(baseName), resolution); }
  int GetPixelIntensity() override { return 0; }
  int FluorescenceGuide(int, int) override { return -4; }
  int SetShiftOperator(int) override { return -4; }
  // Here -4 is the refusal and not a shift value, because both share the one return value.
  int GetShiftOperator() override { return -4; }
  int GetShiftOperatorRange(int*, int*, int*) override { return -4; }
  int SetFilter(int) override { return -4; }
  int GetFilter(int*) override { return -4; }
  int UpdateFirmware(std::string) override { return -4; }

  // A picture of 1920 x 1080 at 3 bytes a pixel takes 6220800 bytes, so this size leaves 2560
  // bytes beyond it. Change it together with kWidth and kHeight.
  static constexpr int kReceiveSize = 6223360;
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;

 private:
  // One setting with its limits. The records are filled by position, so the order of the fields
  // matters: {20, 0, 63, 1, 0, true} means current 20, range 0 to 63, step 1, default 0,
  // supported.
  struct Record16 {
    int current, minimum, maximum, step, defaultValue;
    bool supported;
  };
  // Has no default value, unlike Record16, so the fifth initialiser is already the supported flag.
  // The lists below stop there, and the remaining fields take the initial values given here.
  struct Record8 {
    int current, minimum, maximum, step;
    bool supported;
    bool staged = false;
    // One entry for each 8-bit value. Both tables start as zeros and not as an identity ramp, so
    // they must be filled before pixels are mapped through them.
    std::array<uint8_t, 256> active{};
    std::array<uint8_t, 256> staging{};
  };
  // Follows built_ and not source_, so a source that merely exists does not count as streaming.
  bool Streaming() const { return built_; }
  int Command(int code, int value);
  bool ReadCommand(int code, int& value);
  bool BuildGraph();
  void DismantleGraph();
  void OnFrame(const uint8_t* frame, size_t bytes);
  void WriteIndexFile(const std::string& folder, int index);
  void CorrectFlatField(CamImage* image);

  std::string name_;
  std::string path_;
  int state_ = 0;
  int resItem_ = 0;
  int clockItem_ = 0;
  // The starting value is 20 although the default field says 0. Code that restores defaults must
  // not take one for the other.
  Record16 gain_{20, 0, 63, 1, 0, true};
  Record16 exposure_{20, 0, 10000, 1, 0, true};
  Record8 contrast_{8, 0, 15, 1, true};
  Record8 saturation_{8, 0, 15, 1, true};
  // The middle entry carries the same range as its neighbours but is marked unsupported. Loops
  // over the channels have to test the flag, as the numbers alone do not show the difference.
  Record8 channelGain_[3] = {{50, 0, 96, 1, true}, {50, 0, 96, 1, false}, {50, 0, 96, 1, true}};
  Record8 aeTarget_{9, 0, 15, 1, true};
  Record8 stretch_[3] = {{0, 0, 255, 1, true}, {0, 0, 255, 1, true}, {0, 0, 255, 1, true}};
  // Entries 1 and 2 have an empty range with step 0, so nothing may divide by their step or span
  // without looking at the flag first.
  Record8 gamma_[3] = {{28, 0, 63, 1, true}, {0, 0, 0, 0, false}, {0, 0, 0, 0, false}};
  Record8 sharpness_{3, 0, 7, 1, true};
  Record8 denoise_{5, 0, 7, 1, true};
  uint8_t roiOn_ = 0, monochrome_ = 0, autoExposure_ = 0, flatOn_ = 0, flatChanged_ = 0, histogram_ = 0;
  uint8_t savePending_ = 0, flip_ = 0, rotate_ = 0;
  // The region is kept as edges, not as a size. At the start right_ - left_ is 1920, so the right
  // and bottom edges lie one past the last pixel.
  int left_ = 0, top_ = 0, right_ = kWidth, bottom_ = kHeight;
  uint16_t imageFormat_ = 8;
  std::string saveName_;
  int restoreResolution_ = 0;
  // Plain pointers, which are not released when the members are destroyed. Whatever record they
  // own has to be freed explicitly.
  CamImage* flat_ = nullptr;
  CamImage* flatCopy_ = nullptr;
  // Members are destroyed in reverse order, so frame_ and frameLock_ are gone before source_ is.
  // The source must have stopped delivering frames before the destructor's body ends, or OnFrame
  // would use a dead mutex.
  std::unique_ptr<oz::usb::CaptureSource> source_;
  bool built_ = false;
  bool inProgress_ = false;
  // Guards the picture and its ready flag as a pair. Without one lock over both, a reader could
  // see the flag set while the bytes are still being replaced.
  std::mutex frameLock_;
  std::vector<uint8_t> frame_;
  bool ready_ = false;
};

}  // namespace lumakern
