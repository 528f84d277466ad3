// The camera interface of the kernel library: one virtual operation per camera
// export, in declaration order. Every camera class (the USB cameras through
// CamBayer, the colour camera) implements it; the C interface reaches a camera
// only through it. Results: 0 success, -1 not open, -2 argument out of range,
// -3 I/O failure or refused frame, -4 not supported by the model, 4 refused
// 16-bit combination.
#pragma once

#include <cstdint>
#include <string>

// Only pointers to CamImage appear in this header, so a forward declaration is enough and users of
// the interface need not include the image header.
struct CamImage;

namespace oz::usb {
// Passed by reference only, which lets this header stay free of the USB layer's own header.
struct VendorRequest;
}

namespace lumakern {

// The operations are pure virtual, so a camera class that leaves one out cannot be instantiated;
// CamBayer answers -4 for functions a model lacks instead of omitting them. The declaration order
// fixes the virtual table layout: after inserting or reordering an operation, implementers and
// callers must be rebuilt together.
class CamBase {
 public:
  // Virtual so that deleting through a CamBase pointer runs the derived destructor; CamBayer's
  // suspends a running camera there and closes its USB handles.
  virtual ~CamBase() = default;
  virtual int OpenDevice(const char* path) = 0;
  virtual int ComparePath(const char* path) = 0;
  virtual int PrepareModel() = 0;
  // Inside the class this name means the method, so the block type has to be written with its
  // namespace.
  virtual int VendorRequest(int timeout, int flag, const oz::usb::VendorRequest& block) = 0;
  // CamBayer fills bytesRead on failure too, so a caller can tell a partial transfer from none; it
  // accepts null there.
  virtual int ReadBulk(uint8_t* buffer, uint32_t count, uint32_t* bytesRead) = 0;
  virtual void Wait(uint32_t milliseconds) = 0;
  virtual int Suspend() = 0;
  virtual int Resume() = 0;
  virtual const char* GetName() = 0;
  virtual int RecvMemSize() = 0;
  virtual int DataHeadLen() = 0;
  virtual int DeviceState() = 0;
  // In CamBayer this stores the number and sends nothing to the device; the destructor later uses
  // it to decide whether to suspend.
  virtual void SetDeviceState(int state) = 0;
  virtual int DeviceProduct() = 0;
  virtual int DeviceVendor() = 0;
  virtual int DeviceBcd() = 0;
  virtual int USBBcd() = 0;
  virtual int DeviceVersion(uint32_t* version) = 0;
  virtual int GetImageChannles() = 0;
  virtual int GetRawBayernPattern() = 0;
  virtual int ApplyDefaults() = 0;
  // With sendNow false, CamBayer keeps the request and sends it just before the next frame read.
  // Selecting a resolution also drops any region of interest.
  virtual int SetResolution(int index, bool sendNow) = 0;
  virtual int GetResolution() = 0;
  virtual int GetResolutionCount() = 0;
  virtual const char* GetResItemName(int index) = 0;
  // CamBayer reports width and height without the 8 pixel border, while GetRawSize includes it;
  // buffers must be sized from the raw figures plus DataHeadLen.
  virtual int GetResWidth(int index) = 0;
  virtual int GetResHeight(int index) = 0;
  virtual int SetPixelclock(int index) = 0;
  virtual int GetPixelclock() = 0;
  virtual int GetPixelclockCount() = 0;
  virtual const char* GetPixclkItemName(int index) = 0;
  virtual int SetAnaloggain(int gain) = 0;
  virtual int GetAnaloggainRange(int* minimum, int* maximum, int* step) = 0;
  virtual int GetAnaloggain() = 0;
  // Has to follow a change of resolution or pixel clock, since both alter how long one sensor line
  // lasts. CamBayer's setters call it themselves.
  virtual void UpdateExposureTiming() = 0;
  // Exposure is held as a whole number of sensor lines, so GetExposure can return slightly less
  // than was set, or a limit when the request was out of range.
  virtual int SetExposure(float milliseconds) = 0;
  virtual int GetExposureRange(float* minimum, float* maximum, float* step) = 0;
  virtual float GetExposure() = 0;
  virtual int ResetDevice() = 0;
  virtual int ResetSupport() = 0;
  virtual int GetRawSize(int* width, int* height) = 0;
  // Answers whether 16 bits work at the given clock with the current resolution: 0 yes, 4 no for
  // this combination, -4 not on this model, -2 for a bad index.
  virtual int GetRawDepthState(int clockItem) = 0;
  virtual int GetRawDepth() = 0;
  virtual int SetRawDepth(int bits) = 0;
  // In CamBayer the start of the buffer becomes the CamImage record and the pixels follow after
  // DataHeadLen bytes. A return of -3 can be a dropped frame, for instance while a region takes
  // effect, so callers should be ready to read again.
  virtual int GetRawData(uint8_t* buffer, int size) = 0;
  virtual int GetRawDataEx(uint8_t* buffer, int value, int size) = 0;
  virtual int DecodeRaw2Image(CamImage* raw, uint8_t* output, int cropBorder) = 0;
  virtual int SetBlacklevel(int level) = 0;
  virtual int GetBlacklevel() = 0;
  virtual int GetBlacklevelRange(int* minimum, int* maximum, int* step) = 0;
  // CamBayer clamps and rounds the region rather than refusing it; GetRoi tells what was really
  // stored.
  virtual int SetRoi(int x, int y, int width, int height) = 0;
  virtual int GetRoi(int* x, int* y, int* width, int* height) = 0;
  virtual int SetRoiState(uint8_t on) = 0;
  virtual int GetRoiState(uint8_t* on) = 0;
  // The sign of length picks the area: positive addresses the main block, negative a short
  // separate one of at most 63 bytes, zero does nothing.
  virtual int WriteInf(const uint8_t* buffer, int length) = 0;
  // The buffer needs one byte more than the length asked for, because a zero is written after the
  // data.
  virtual int ReadInf(uint8_t* buffer, int length) = 0;
  virtual int SetEdgeInhibition(int on) = 0;
  virtual int GetEdgeInhibition(int* on) = 0;
  virtual int SetGpio(int line, uint8_t on) = 0;
  virtual int Gpio(int line, int* on) = 0;
  virtual int SetCooled(uint8_t on) = 0;
  virtual int GetCooled(uint8_t* on) = 0;
  virtual int GetTemperature(float* celsius) = 0;
  virtual int SetSharpness(int value) = 0;
  virtual int GetSharpness() = 0;
  virtual int GetSharpnessRange(int* minimum, int* maximum, int* step) = 0;
  virtual int SetDenoise(int value) = 0;
  virtual int GetDenoise() = 0;
  virtual int GetDenoiseRange(int* minimum, int* maximum, int* step) = 0;
  virtual int SetHDR(int on) = 0;
  virtual int GetHDR(int* on) = 0;
  // Image tuning.
  virtual void SetGammaEx(int value, int channel) = 0;
  virtual void SetGamma(int value) = 0;
  virtual int GetGammaEx(int channel) = 0;
  virtual int GetGamma() = 0;
  virtual int GetGammaRangeEx(int* minimum, int* maximum, int* step, int channel) = 0;
  virtual int GetGammaRange(int* minimum, int* maximum, int* step) = 0;
  virtual void SetContrast(int value) = 0;
  virtual int GetContrast() = 0;
  virtual int GetContrastRange(int* minimum, int* maximum, int* step) = 0;
  virtual void SetSaturation(int value) = 0;
  virtual int GetSaturation() = 0;
  virtual int GetSaturationRange(int* minimum, int* maximum, int* step) = 0;
  virtual void SetChannelGain(int gain0, int gain1, int gain2) = 0;
  virtual int GetChannelGain(int* gain0, int* gain1, int* gain2) = 0;
  virtual int GetChannelGainRange(int* minimum, int* maximum, int* step) = 0;
  virtual void SetFlip(int code) = 0;
  virtual int GetFlip() = 0;
  virtual void SetRotate(int code) = 0;
  virtual int GetRotate() = 0;
  virtual void SetMonochrome(uint8_t on) = 0;
  virtual int GetMonochrome(uint8_t* on) = 0;
  virtual void SetColorEnhancement(uint8_t on) = 0;
  virtual int GetColorEnhancement(uint8_t* on) = 0;
  virtual void SetAutoExposure(uint8_t on) = 0;
  virtual int GetAutoExposure(uint8_t* on) = 0;
  virtual void SetAETarget(int value) = 0;
  virtual int GetAETarget() = 0;
  virtual int GetAETargetRange(int* minimum, int* maximum, int* step) = 0;
  virtual void SetHistogramState(uint8_t on) = 0;
  virtual int GetHistogramState(uint8_t* on) = 0;
  virtual int SetStretchEx(int low, int high, int automatic, int channel) = 0;
  virtual int SetStretch(int low, int high, int automatic) = 0;
  virtual int GetStretchEx(int* low, int* high, uint8_t* automatic, int channel) = 0;
  virtual int GetStretch(int* low, int* high, uint8_t* automatic) = 0;
  virtual int GetStretchRangeEx(int* minimum, int* maximum, int* step, int channel) = 0;
  virtual int GetStretchRange(int* minimum, int* maximum, int* step) = 0;
  // Stored setting sets.
  virtual int GetCurrentConfiguration(std::string folder) = 0;
  // Strings go by value through a virtual call, so caller and implementer must be built with the
  // same standard library.
  virtual int SaveConfiguration(int index, std::string folder) = 0;
  virtual int LoadConfiguration(int index, std::string folder) = 0;
  // Corrections.
  virtual int GetFlatfieldState(uint8_t* on) = 0;
  virtual void SetFlatfieldState(uint8_t on) = 0;
  virtual void CalcDefectCorrection() = 0;
  virtual int SetDefectCorrectionState(uint8_t on) = 0;
  virtual int GetDefectCorrectionState(uint8_t* on) = 0;
  virtual void CalcBlackField() = 0;
  virtual int SetBlackFieldState(uint8_t on) = 0;
  virtual int GetBlackFieldState(uint8_t* on) = 0;
  virtual int CalcFlatfield(CamImage* raw, uint8_t mode) = 0;
  virtual int CalcWhiteBalance(CamImage* raw, const int* rectangle) = 0;
  virtual int GetWhiteBalanceState(uint8_t* on) = 0;
  // CamBayer's GetRawData calls this itself, with a period of 3, on good frames while automatic
  // exposure is on.
  virtual void AutoExposureStep(CamImage* raw, int period) = 0;
  virtual int AutoRangeStep(CamImage* frame, int period) = 0;
  // Saving.
  virtual void SetImageFormat(int bits) = 0;
  virtual int GetImageFormat(int* bits) = 0;
  virtual int SaveImage(std::string baseName, int resolution) = 0;
  virtual int SaveFile(CamImage* record, std::string baseName, int bits) = 0;
  virtual int SaveImageEx(std::string baseName, int resolution, int extra) = 0;
  virtual int GetPixelIntensity() = 0;
  virtual int FluorescenceGuide(int mode, int value) = 0;
  virtual int SetShiftOperator(int value) = 0;
  virtual int GetShiftOperator() = 0;
  virtual int GetShiftOperatorRange(int* minimum, int* maximum, int* step) = 0;
  virtual int SetFilter(int value) = 0;
  // CamBayer sets the value to 0 even though it returns -4, so the output is defined on models
  // without a filter.
  virtual int GetFilter(int* value) = 0;
  virtual int UpdateFirmware(std::string fileName) = 0;
};

}  // namespace lumakern
