// The camera model classes of the USB cameras, one per row of the model table
// (CamModel1 to CamModel39), each derived from CamBayer directly or through
// another model. They fill the base's tables and override the model-specific
// operations: gain conversion, exposure re-timing, resume, frame reads and
// decodes, cooling and the 2048 x 2048 camera's in-camera settings.
#pragma once

#include "camera/kernel/CamBayer.h"

namespace lumakern {

// The class for a USB vendor and product id, or null when no model has them.
CamBase* CreateUsbCamera(uint16_t vendor, uint16_t product);

// Gain conversions of the model table.
int GainG1(int v);
int GainG2(int v);
int GainG3(int v);
int GainG4(int v);
int GainG5(int v);
int GainG6(int v);
int GainG7(int v);

// Maximum exposure lines (and maximum coarse count, -1 unchanged) by mode code.
struct ModeMaximum {
  uint8_t code;
  uint16_t maximum;
  int coarseMaximum;
};

// Everything a model row writes into the base (tables A and B).
struct ModelRow {
  int channels;
  int bayer;
  const ResItem* res;
  int resCount;
  const ClockItem* clocks;
  int clockCount;
  int clockStart;
  int clockDefault;
  uint16_t gainRegister;
  int gainMin, gainMax, gainStart, gainDefault;
  uint16_t fineRegister, coarseRegister;
  int expMin, expMax, expStart, expDefault;
  int coarseMax;  // 0: no long exposures
  int blackMin, blackMax, blackStart, blackDefault;
  uint16_t blackRegister;
  bool blackSettable;
  int depth;  // highest depth: 16 makes the depth switchable
  char receiveRule;  // 'A' H+B0+2048, 'B' H+2B0+2048, 'C' (H+B0)x2+2048, 'D' 2H+10245226, 'E' (H+B0)x2+4096
};

// Shared pieces of the model classes (no virtual operations of their own).
class CamModelCommon : public CamBayer {
 protected:
  void ApplyRow(const ModelRow& row);
  void UseLists(const ResItem* res, int resCount, int resStart, const ClockItem* clocks, int clockCount,
                int clockStart, int clockDefault);
  void ComputeReceiveSize(char rule);
  // Line length and pixel clock of the current items, exposure carried in the blocks.
  void TakeStartTiming();
  int ConvertAndWriteGain(int v, int (*convert)(int));
  // Exposure re-timing variants.
  void RetimeT1();
  void RetimeT2(const ModeMaximum* table, int count, bool sendAtOnce);
  void RetimeT3();
  // Resume orders: 'L' resolution now, 'D' depth, 'C' clock, 'G' gain, 'B' black level.
  void ResumeInOrder(const char* order);

  // Frame reading pieces.
  struct Geometry {
    int width, height;
    uint64_t transfer;  // B
  };
  Geometry ItemGeometry() const;
  Geometry RegionAwareGeometry() const;
  uint64_t DepthBytes(uint64_t eightBitBytes) const { return eightBitBytes * depth_ / 8; }
  // Sends a pending resolution request; -3 when it fails (it stays pending).
  int SendPendingResolution();
  // One bulk read of `length` bytes at byte H of the buffer, which must hold
  // H + length bytes; -2 when it does not, -3 when the read fails.
  int ReadAtHeader(uint8_t* buffer, int size, uint64_t length, uint32_t& got);
  CamImage* FillRecord(uint8_t* buffer, int width, int height, int resolution);
  // The record's pixels must lie inside the bytes that were read (and the buffer).
  bool RecordInside(const CamImage* record, uint64_t validBytes) const;
  // The region step of the trailer reads: 'd' requests at the trigger then
  // drop, 'k' requests at the trigger and keep, 'c' crop only. Returns -3 for a drop.
  int RegionStep(CamImage* record, char mode, bool trigger);
  int TrailerFlag(const uint8_t* buffer, uint32_t got) const;
  static bool Marker(const uint8_t* p) { return *p == 0x88; }
  static bool TenBytes(const uint8_t* p, uint8_t value);
  // Header-first checks: the ten-byte header (skipped for release 0xA001) and
  // no further packet starting with a header.
  bool HeaderFirstChecks(const uint8_t* buffer, uint32_t got, bool header, bool packets) const;
};

class CamModel1 : public CamModelCommon {
 public:
  CamModel1();
  int SetAnaloggain(int gain) override;
};
class CamModel2 : public CamModel1 {
 public:
  CamModel2();
  int PrepareModel() override;
  int SetAnaloggain(int gain) override;
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel3 : public CamModel1 {
 public:
  CamModel3();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel4 : public CamModelCommon {
 public:
  CamModel4();
  int SetAnaloggain(int gain) override;
  int DecodeRaw2Image(CamImage* raw, uint8_t* output, int cropBorder) override;
};
class CamModel5 : public CamModel4 {
 public:
  CamModel5();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel6 : public CamModel5 {
 public:
  CamModel6();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel7 : public CamModelCommon {
 public:
  CamModel7();
  int SetAnaloggain(int gain) override;
};
class CamModel8 : public CamModel7 {
 public:
  CamModel8();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel9 : public CamModelCommon {
 public:
  CamModel9();
  int SetAnaloggain(int gain) override;
};
class CamModel10 : public CamModel9 {
 public:
  CamModel10();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel11 : public CamModel9 {
 public:
  CamModel11();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel12 : public CamModelCommon {
 public:
  CamModel12();
  int PrepareModel() override;
  int SetAnaloggain(int gain) override;
};
class CamModel13 : public CamModel12 {
 public:
  CamModel13();
  void UpdateExposureTiming() override;
  int GetRawData(uint8_t* buffer, int size) override;
  int SetGpio(int line, uint8_t on) override;
  int Gpio(int line, int* on) override;

 private:
  bool gpio_[3] = {false, false, false};
};
class CamModel14 : public CamModelCommon {
 public:
  CamModel14();
  int SetAnaloggain(int gain) override;
};
class CamModel15 : public CamModel14 {
 public:
  CamModel15();
  void UpdateExposureTiming() override;
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel16 : public CamModelCommon {
 public:
  CamModel16();
  int SetAnaloggain(int gain) override;
};
class CamModel17 : public CamModel16 {
 public:
  CamModel17();
  void UpdateExposureTiming() override;
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel18 : public CamModelCommon {
 public:
  CamModel18();
  int PrepareModel() override;
  int SetAnaloggain(int gain) override;
  void UpdateExposureTiming() override;
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel19 : public CamModelCommon {
 public:
  CamModel19();
  int SetAnaloggain(int gain) override;
  void UpdateExposureTiming() override;
  int Resume() override;
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel20 : public CamModel19 {
 public:
  CamModel20();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel21 : public CamModelCommon {
 public:
  CamModel21();
  int SetAnaloggain(int gain) override;
  void UpdateExposureTiming() override;
};
class CamModel22 : public CamModel21 {
 public:
  CamModel22();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel23 : public CamModelCommon {
 public:
  CamModel23();
  int SetAnaloggain(int gain) override;
  void UpdateExposureTiming() override;
};
class CamModel24 : public CamModel23 {
 public:
  CamModel24();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel25 : public CamModelCommon {
 public:
  CamModel25();
  int SetAnaloggain(int gain) override;
  int SetExposure(float milliseconds) override;
  void UpdateExposureTiming() override;
  int Resume() override;
  int SetBlacklevel(int level) override;
  int GetRawData(uint8_t* buffer, int size) override;

 private:
  void WriteExposureRegisters(uint32_t lines, bool send);
  oz::usb::VendorRequest highBlock_{};
  oz::usb::VendorRequest lowBlock_{};
};
class CamModel26 : public CamModelCommon {
 public:
  CamModel26();
  int SetAnaloggain(int gain) override;
  void UpdateExposureTiming() override;
  int Resume() override;
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel27 : public CamModel26 {
 public:
  CamModel27();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel28 : public CamModel26 {
 public:
  CamModel28();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel29 : public CamModelCommon {
 public:
  CamModel29();
  int SetAnaloggain(int gain) override;
  void UpdateExposureTiming() override;
  int Resume() override;
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel30 : public CamModelCommon {
 public:
  CamModel30();
  int SetAnaloggain(int gain) override;
  void UpdateExposureTiming() override;
  int Resume() override;
  int GetRawData(uint8_t* buffer, int size) override;

 private:
  int dropFrames_ = 0;
};

// The cooled cameras (rows 31 to 38).
class CamModel31 : public CamModelCommon {
 public:
  CamModel31();
  int SetAnaloggain(int gain) override;
  void UpdateExposureTiming() override;
  int Resume() override;
  int GetRawData(uint8_t* buffer, int size) override;
  int SetCooled(uint8_t on) override;
  int GetCooled(uint8_t* on) override;
  int SetEdgeInhibition(int on) override;
  int GetEdgeInhibition(int* on) override;

  float LastTemperature() const { return lastTemperature_; }

 protected:
  // Automatic edge inhibition of the newer firmware: before the frame check
  // and after a good frame.
  void EdgeInhibitionBeforeCheck();
  void EdgeInhibitionAfterFrame();
  bool AutomaticEdgeInhibition() const { return firmwareVersion_ == 0xA101 || firmwareVersion_ == 0xA102; }
  // Reads the temperature through request 0xB6 index 1.
  int ReadTemperature(float* celsius);
  // The end of a 1360-wide frame read: byte order, binning to 680 or 340
  // (of the mosaic when bayerBinning), region and automatic exposure.
  void FinishFrame(CamImage* rec, int width, bool bayerBinning);
  // Rows 34, 36, 37 and 38 with release 0xA001: request 0xB8 (0, index 2).
  void ReleaseSwitch2();

  uint8_t cooling_ = 0;
  int32_t edgeValue_ = 0;
  float lastTemperature_ = 0.0f;
  uint32_t lastGoodTick_ = 0;
  uint32_t lastFrameExposure_ = 0;
  int32_t shift_ = 0;
  CamImage* blackField_ = nullptr;
  float exposureBeforeBlack_ = 0.0f;
  uint8_t captureBlackField_ = 0;
};
class CamModel32 : public CamModel31 {
 public:
  CamModel32();
  int GetRawData(uint8_t* buffer, int size) override;

 protected:
  // The frame read of rows 32 and 33, which differ only in their binning.
  int ReadTrailedFrame(uint8_t* buffer, int size, bool bayerBinning);
};
class CamModel33 : public CamModel32 {
 public:
  CamModel33();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel34 : public CamModel32 {
 public:
  CamModel34();
  ~CamModel34() override;
  int PrepareModel() override;
  void UpdateExposureTiming() override;
  int GetRawData(uint8_t* buffer, int size) override;
  int GetTemperature(float* celsius) override;

 protected:
  // The common read of rows 34, 37 and 38 up to the record; -1 to go on.
  int NewerRead(uint8_t* buffer, int size, uint32_t& got, bool& edgeAutomatic);
};
class CamModel35 : public CamModel33 {
 public:
  CamModel35();
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel36 : public CamModel34 {
 public:
  CamModel36();
  int PrepareModel() override;
  void UpdateExposureTiming() override;
  int GetRawData(uint8_t* buffer, int size) override;
};
class CamModel37 : public CamModel34 {
 public:
  CamModel37();
  ~CamModel37() override;
  int PrepareModel() override;
  void UpdateExposureTiming() override;
  int SetResolution(int index, bool sendNow) override;
  int GetRawData(uint8_t* buffer, int size) override;
  int SetShiftOperator(int value) override;
  int GetShiftOperator() override;
  int GetShiftOperatorRange(int* minimum, int* maximum, int* step) override;
  void CalcBlackField() override;
  int FluorescenceGuideStep(CamImage* frame, int period) override;

  const CamImage* BlackField() const { return blackField_; }

 protected:
  void BlackFieldSteps(CamImage* record);
  // Restarts the exposure with `lines`, as a reset does.
  void RestartWithLines(uint32_t lines);
};
class CamModel38 : public CamModel37 {
 public:
  CamModel38();
  int PrepareModel() override;
  void UpdateExposureTiming() override;
  int GetRawData(uint8_t* buffer, int size) override;
  int DecodeRaw2Image(CamImage* raw, uint8_t* output, int cropBorder) override;
};

// The 2048 x 2048 monochrome camera with its settings in the camera.
class CamModel39 : public CamModelCommon {
 public:
  CamModel39();
  int SetAnaloggain(int gain) override;
  int SetExposure(float milliseconds) override;
  void UpdateExposureTiming() override;
  int ResetDevice() override;
  void SetFlip(int code) override;
  int SetHDR(int on) override;
  int GetHDR(int* on) override;
  int SetSharpness(int value) override;
  int GetSharpness() override;
  int GetSharpnessRange(int* minimum, int* maximum, int* step) override;
  int SetDenoise(int value) override;
  int GetDenoise() override;
  int GetDenoiseRange(int* minimum, int* maximum, int* step) override;
  int SetShiftOperator(int value) override;
  int GetShiftOperator() override;
  int GetShiftOperatorRange(int* minimum, int* maximum, int* step) override;
  int GetTemperature(float* celsius) override;
  int GetRawData(uint8_t* buffer, int size) override;
  int DecodeRaw2Image(CamImage* raw, uint8_t* output, int cropBorder) override;

 private:
  int32_t sharpness_ = 3600;
  int32_t denoise_ = 576;
  int32_t shift_ = 0;
  int32_t hdr_ = 0;
};

// Temperature conversion of the cooled cameras' reply word.
float TemperatureFromWord(uint16_t word);

}  // namespace lumakern
