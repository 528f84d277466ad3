// CamBayer: the base of every USB camera behind the cameras' bulk-transfer
// driver. It owns the control and bulk handles, keeps the camera's settings in
// prepared vendor-request blocks, reads raw frames, and carries the image
// tuning, corrections and saving state that the model classes share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/kernel/CamBase.h"
#include "platform/usbdevice/UsbDevice.h"

namespace lumakern {

// Debug texts of the library; written to the error stream when LUMAKERN_DEBUG is set.
void DebugText(const char* text);

// One selectable image size of a model (constant table per model).
struct ResItem {
  uint8_t code;            // value of the resolution request
  uint16_t lineLength;     // pixel clocks per line
  uint32_t transferBytes;  // bytes per frame at 8 bits
  uint16_t height;         // raw frame height, the 8-pixel border included
  uint16_t width;          // raw frame width, the border included
  const char* name;
};

// One pixel-clock item of a model (constant table per model).
struct ClockItem {
  uint16_t code;        // value of the pixel-clock request (low byte)
  uint16_t first16;     // first resolution item at which 16-bit data is allowed
  uint32_t kHz;         // pixel clock
  uint32_t allow16;     // 16-bit capable (only the last entry's is consulted)
  const char* name;
};

// A tuning parameter with its range and two look-up tables: the setters build
// the pending table, the decoder commits it into the working one.
struct ParamRecord {
  uint8_t value = 0;
  uint8_t minimum = 0;
  uint8_t maximum = 0;
  uint8_t step = 0;
  uint8_t supported = 0;
  uint8_t changed = 0;
  std::vector<uint8_t> tables;  // working table, then pending table, each tableSize bytes
  size_t tableSize = 0;
  uint8_t* Working() { return tables.empty() ? nullptr : tables.data(); }
  uint8_t* Pending() { return tables.empty() ? nullptr : tables.data() + tableSize; }
  void Allocate(size_t size) {
    tableSize = size;
    tables.assign(2 * size, 0);
  }
};

class CamBayer : public CamBase {
 public:
  CamBayer();
  ~CamBayer() override;
  CamBayer(const CamBayer&) = delete;
  CamBayer& operator=(const CamBayer&) = delete;

  // CamBase
  int OpenDevice(const char* path) override;
  int ComparePath(const char* path) override;
  int PrepareModel() override;
  int VendorRequest(int timeout, int flag, const oz::usb::VendorRequest& block) override;
  int ReadBulk(uint8_t* buffer, uint32_t count, uint32_t* bytesRead) override;
  void Wait(uint32_t milliseconds) override;
  int Suspend() override;
  int Resume() override;
  const char* GetName() override;
  int RecvMemSize() override;
  int DataHeadLen() override;
  int DeviceState() override;
  void SetDeviceState(int state) override;
  int DeviceProduct() override;
  int DeviceVendor() override;
  int DeviceBcd() override;
  int USBBcd() override;
  int DeviceVersion(uint32_t* version) override;
  int GetImageChannles() override;
  int GetRawBayernPattern() override;
  int ApplyDefaults() override;
  int SetResolution(int index, bool sendNow) override;
  int GetResolution() override;
  int GetResolutionCount() override;
  const char* GetResItemName(int index) override;
  int GetResWidth(int index) override;
  int GetResHeight(int index) override;
  int SetPixelclock(int index) override;
  int GetPixelclock() override;
  int GetPixelclockCount() override;
  const char* GetPixclkItemName(int index) override;
  int SetAnaloggain(int gain) override = 0;
  int GetAnaloggainRange(int* minimum, int* maximum, int* step) override;
  int GetAnaloggain() override;
  void UpdateExposureTiming() override;
  int SetExposure(float milliseconds) override;
  int GetExposureRange(float* minimum, float* maximum, float* step) override;
  float GetExposure() override;
  int ResetDevice() override;
  int ResetSupport() override;
  int GetRawSize(int* width, int* height) override;
  int GetRawDepthState(int clockItem) override;
  int GetRawDepth() override;
  int SetRawDepth(int bits) override;
  int GetRawData(uint8_t* buffer, int size) override;
  int GetRawDataEx(uint8_t* buffer, int value, int size) override;
  int DecodeRaw2Image(CamImage* raw, uint8_t* output, int cropBorder) override;
  int SetBlacklevel(int level) override;
  int GetBlacklevel() override;
  int GetBlacklevelRange(int* minimum, int* maximum, int* step) override;
  int SetRoi(int x, int y, int width, int height) override;
  int GetRoi(int* x, int* y, int* width, int* height) override;
  int SetRoiState(uint8_t on) override;
  int GetRoiState(uint8_t* on) override;
  int WriteInf(const uint8_t* buffer, int length) override;
  int ReadInf(uint8_t* buffer, int length) override;
  int SetEdgeInhibition(int on) override;
  int GetEdgeInhibition(int* on) override;
  int SetGpio(int line, uint8_t on) override;
  int Gpio(int line, int* on) override;
  int SetCooled(uint8_t on) override;
  int GetCooled(uint8_t* on) override;
  int GetTemperature(float* celsius) override;
  int SetSharpness(int value) override;
  int GetSharpness() override;
  int GetSharpnessRange(int* minimum, int* maximum, int* step) override;
  int SetDenoise(int value) override;
  int GetDenoise() override;
  int GetDenoiseRange(int* minimum, int* maximum, int* step) override;
  int SetHDR(int on) override;
  int GetHDR(int* on) override;
  void SetGammaEx(int value, int channel) override;
  void SetGamma(int value) override;
  int GetGammaEx(int channel) override;
  int GetGamma() override;
  int GetGammaRangeEx(int* minimum, int* maximum, int* step, int channel) override;
  int GetGammaRange(int* minimum, int* maximum, int* step) override;
  void SetContrast(int value) override;
  int GetContrast() override;
  int GetContrastRange(int* minimum, int* maximum, int* step) override;
  void SetSaturation(int value) override;
  int GetSaturation() override;
  int GetSaturationRange(int* minimum, int* maximum, int* step) override;
  void SetChannelGain(int gain0, int gain1, int gain2) override;
  int GetChannelGain(int* gain0, int* gain1, int* gain2) override;
  int GetChannelGainRange(int* minimum, int* maximum, int* step) override;
  void SetFlip(int code) override;
  int GetFlip() override;
  void SetRotate(int code) override;
  int GetRotate() override;
  void SetMonochrome(uint8_t on) override;
  int GetMonochrome(uint8_t* on) override;
  void SetColorEnhancement(uint8_t on) override;
  int GetColorEnhancement(uint8_t* on) override;
  void SetAutoExposure(uint8_t on) override;
  int GetAutoExposure(uint8_t* on) override;
  void SetAETarget(int value) override;
  int GetAETarget() override;
  int GetAETargetRange(int* minimum, int* maximum, int* step) override;
  void SetHistogramState(uint8_t on) override;
  int GetHistogramState(uint8_t* on) override;
  int SetStretchEx(int low, int high, int automatic, int channel) override;
  int SetStretch(int low, int high, int automatic) override;
  int GetStretchEx(int* low, int* high, uint8_t* automatic, int channel) override;
  int GetStretch(int* low, int* high, uint8_t* automatic) override;
  int GetStretchRangeEx(int* minimum, int* maximum, int* step, int channel) override;
  int GetStretchRange(int* minimum, int* maximum, int* step) override;
  int GetCurrentConfiguration(std::string folder) override;
  int SaveConfiguration(int index, std::string folder) override;
  int LoadConfiguration(int index, std::string folder) override;
  int GetFlatfieldState(uint8_t* on) override;
  void SetFlatfieldState(uint8_t on) override;
  void CalcDefectCorrection() override;
  int SetDefectCorrectionState(uint8_t on) override;
  int GetDefectCorrectionState(uint8_t* on) override;
  void CalcBlackField() override;
  int SetBlackFieldState(uint8_t on) override;
  int GetBlackFieldState(uint8_t* on) override;
  int CalcFlatfield(CamImage* raw, uint8_t mode) override;
  int CalcWhiteBalance(CamImage* raw, const int* rectangle) override;
  int GetWhiteBalanceState(uint8_t* on) override;
  void AutoExposureStep(CamImage* raw, int period) override;
  int AutoRangeStep(CamImage* frame, int period) override;
  void SetImageFormat(int bits) override;
  int GetImageFormat(int* bits) override;
  int SaveImage(std::string baseName, int resolution) override;
  int SaveFile(CamImage* record, std::string baseName, int bits) override;
  int SaveImageEx(std::string baseName, int resolution, int extra) override;
  int GetPixelIntensity() override;
  int FluorescenceGuide(int mode, int value) override;
  int SetShiftOperator(int value) override;
  int GetShiftOperator() override;
  int GetShiftOperatorRange(int* minimum, int* maximum, int* step) override;
  int SetFilter(int value) override;
  int GetFilter(int* value) override;
  int UpdateFirmware(std::string fileName) override;

  // Further operations of the USB cameras, in declaration order.
  virtual int ProbeDevice();
  virtual int FluorescenceGuideStep(CamImage* frame, int period);
  virtual void ToneMapMono(CamImage* image);
  virtual void ToneMapGrey(CamImage* image);
  virtual void ToneMapColour(CamImage* image);
  virtual void ApplyStretch(CamImage* image);
  virtual void CorrectFlatField(CamImage* image);
  virtual void CommitTable(ParamRecord& record, size_t bytes);
  virtual void StampRecord(CamImage* raw);

  // Memory-block transfers of the firmware update.
  bool WriteMemoryBlock(uint32_t count, const uint8_t* buffer);
  bool ReadMemoryBlock(uint32_t count, uint8_t* buffer);
  static bool CompareWords(uint32_t count, const uint8_t* a, const uint8_t* b);

  // Model name and hot-pixel count, for tests and the C interface.
  const std::string& NamePrefix() const { return namePrefix_; }
  int HotPixelCount() const { return hotPixelCount_; }

  static constexpr uint32_t kHotPixelCapacity = 8192;

 protected:
  // Sends one request block; 0, or -3 when the transfer failed.
  int Send(const oz::usb::VendorRequest& block);
  int SendRequest(uint8_t code, uint16_t value, uint16_t index);
  int WriteRegister(uint16_t index, uint16_t value) { return SendRequest(0xB7, value, index); }
  // A request with a data stage (direction 1 reads into data).
  int ControlData(uint8_t code, uint8_t direction, uint16_t value, uint16_t index, uint8_t* data,
                  size_t length);
  static oz::usb::VendorRequest Block(uint8_t code, uint16_t value, uint16_t index);
  // The read time-out: the exposure and a generous margin for the transfer.
  uint32_t BulkTimeoutMs();
  bool ProductIs(std::initializer_list<uint16_t> products) const;
  const ResItem& Res(int index) const { return resTable_[index]; }
  const ClockItem& Clock(int index) const { return clockTable_[index]; }
  // Geometry of the next frame: the region's when it is active, else the item's.
  void FrameGeometry(int& width, int& height, bool regionRequestedToo) const;
  // Puts a total line count into a resolution or clock block (index = low 16
  // bits, value high byte = bits 16 to 23, the code kept in the low byte).
  static void CarryLines(oz::usb::VendorRequest& block, uint32_t lines);
  // Region requests (0xBD, 0xBE) from the prepared blocks; the region is then active.
  int SendRegion();
  // Builds the model's device name: prefix plus '0' + the prefix's counter.
  void SetModelName(const char* prefix);
  void AllocateHotPixels();
  // Hot-pixel search and correction on a frame; returns 5, -5 or 0.
  int HotPixelSteps(CamImage* record, bool keepResult);
  // Tuning tables of the base and of the colour models.
  void BuildBaseTables();
  void BuildColourRecords(int saturation);
  // Decoding pieces shared by the model decodes: commit the pending tables;
  // refill the raw record and fill the output record; everything after the
  // demosaic (flat field, rotation, flip when asked, tone mapping, histogram,
  // stretch, pending capture with its size rule: 0 decoded size + 8, 1 the
  // decoded size itself, 2 no size test).
  void CommitDecodeTables();
  CamImage* PrepareDecode(CamImage* raw, uint8_t* output, int channels);
  void FinishDecode(CamImage* raw, CamImage* out, bool flip, int captureSizeRule);
  void StretchStep(CamImage* out);
  void CaptureStep(CamImage* raw, CamImage* decoded, int sizeRule);
  void WriteFiles(CamImage* raw, CamImage* decoded, const std::string& baseName, int bits);
  // Receive-size helpers of the model table.
  uint32_t FirstTransfer() const { return resTable_ ? resTable_[0].transferBytes : 0; }

  // Identity and handles.
  oz::usb::DeviceDescriptor descriptor_{};
  oz::usb::Handle control_;
  oz::usb::Handle bulk_;
  std::string deviceName_ = "qvdt";
  std::string namePrefix_;
  uint32_t headerLength_ = 512;
  uint32_t packetSize_ = 512;
  uint32_t receiveSize_ = 0;
  int32_t state_ = 0;
  uint32_t aeFrameCounter_ = 0;
  int32_t lineLength_ = 0;
  int32_t pixelClock_ = 0;
  int32_t channels_ = 3;
  int32_t bayerCode_ = 0;
  uint16_t resRequest_ = 0xB4;
  uint16_t clockRequest_ = 0xB5;
  uint16_t depthRequest_ = 0xB9;
  uint16_t gainRegister_ = 0x35;
  uint16_t fineRegister_ = 9;
  uint16_t coarseRegister_ = 0;
  uint16_t blackRegister_ = 2;
  // Resolution.
  uint16_t resItem_ = 0;
  uint16_t resFirst_ = 0;
  uint16_t resCount_ = 0;
  oz::usb::VendorRequest resBlock_{};
  const ResItem* resTable_ = nullptr;
  // Pixel clock.
  uint16_t clockItem_ = 0;
  uint16_t clockFirst_ = 0;
  uint16_t clockCount_ = 0;
  uint16_t clockDefault_ = 0;
  oz::usb::VendorRequest clockBlock_{};
  const ClockItem* clockTable_ = nullptr;
  // Sample depth.
  uint16_t depth_ = 8;
  uint8_t depthSwitch_ = 0;
  oz::usb::VendorRequest depthBlock_{};
  // Analogue gain.
  uint16_t gain_ = 0, gainMin_ = 0, gainMax_ = 0, gainStep_ = 1, gainDefault_ = 0;
  // Exposure in lines.
  uint16_t fine_ = 0, expMin_ = 0, expMax_ = 0, expStep_ = 1, expDefault_ = 0;
  oz::usb::VendorRequest fineBlock_{};
  uint16_t coarse_ = 0, coarseMax_ = 0;
  uint8_t longExposure_ = 0;
  oz::usb::VendorRequest coarseBlock_{};
  // Black level.
  uint16_t black_ = 0, blackMin_ = 0, blackMax_ = 255, blackStep_ = 1, blackDefault_ = 0;
  uint8_t blackSupported_ = 0;
  oz::usb::VendorRequest blackBlock_{};
  // Frame acknowledge and region of interest.
  oz::usb::VendorRequest ackBlock_{};
  oz::usb::VendorRequest roiOriginBlock_{};
  oz::usb::VendorRequest roiSizeBlock_{};
  bool roiRequested_ = false;
  bool roiActive_ = false;
  bool resPending_ = false;
  bool clockPending_ = false;
  // Hot pixels: (row, column) pairs.
  std::vector<uint16_t> hotPixels_;
  int hotPixelCount_ = 0;
  // Tuning and saving state.
  uint8_t flip_ = 0;
  uint8_t rotate_ = 0;
  uint16_t imageFormat_ = 8;
  int restoreResolution_ = 0;
  int captureWidth_ = 0;
  int captureHeight_ = 0;
  bool monochrome_ = false;
  bool autoExposure_ = false;
  bool flatOn_ = false;
  bool flatChanged_ = false;
  bool histogram_ = false;
  bool colourEnhance_ = false;
  bool capturePending_ = false;
  bool defectRequested_ = false;
  bool defectOn_ = false;
  std::string path_;
  std::string captureName_;
  std::array<ParamRecord, 14> params_;
  CamImage* flatReference_ = nullptr;
  CamImage* flatCopy_ = nullptr;
  uint8_t blackFieldOn_ = 0;
  uint32_t firmwareVersion_ = 0;
  // Fluorescence guide.
  bool guideGainSearch_ = false;
  bool guideExposure_ = false;
  int guideValue_ = 0;
  bool guideValueSet_ = false;
  float guideMean_[3] = {0, 0, 0};
  int guideGain_[3] = {0, 0, 0};
  // Region of interest as stored (width and height carry the +8 border).
  int roiX_ = 0, roiY_ = 0, roiW_ = 0, roiH_ = 0;
};

}  // namespace lumakern
