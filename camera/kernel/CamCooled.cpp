// Operations of the cooled cameras (rows 31 to 38): cooling, edge inhibition
// (switched by hand or automatically by the frame reads), temperature, the
// shift operator, the black field and the frame-guide step of rows 37 and 38,
// and their resolution rule.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/kernel/CamImage.h"
#include "camera/kernel/CamModels.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"

namespace lumakern {

// Drives the camera with small requests and finishes longer jobs from the frame loop. Setters
// cache a value and send it as request 0xB8, whose last argument picks the function, and getters
// answer from the cache. The temperature alone is fetched, as a word that counts half degrees
// while its top bit is clear: 50 gives 25.0. The two edge inhibition steps share the tick and
// exposure of the last good frame. CalcBlackField only arms a capture that BlackFieldSteps
// completes on a later frame, and FluorescenceGuideStep likewise works from flags and reports what
// it changed.
float TemperatureFromWord(uint16_t w) {
  if ((w & 0x8000) == 0) return static_cast<float>(w * 0.5);
  const int n = 0x10000 - (w | 0x7F00);
  return static_cast<float>(n * -0.5 * 5 * 0.25);
}

int CamModel31::SetCooled(uint8_t on) {
  // The cached state is set before the request goes out, so GetCooled answers what was last asked
  // for, not what the camera confirmed.
  cooling_ = on ? 1 : 0;
  return SendRequest(0xB8, cooling_, 1);
}

int CamModel31::GetCooled(uint8_t* on) {
  if (!on) return -2;
  *on = cooling_;
  return 0;
}

int CamModel31::SetEdgeInhibition(int on) {
  // Only the low byte counts, so 256 means off. The value 17 is both what the camera is sent for
  // "on" and what GetEdgeInhibition tests for.
  edgeValue_ = (on & 0xFF) ? 17 : 0;
  return SendRequest(0xB8, static_cast<uint16_t>(edgeValue_), 0);
}

int CamModel31::GetEdgeInhibition(int* on) {
  if (!on) return -2;
  *on = edgeValue_ == 17 ? 1 : 0;
  return 0;
}

int CamModel31::ReadTemperature(float* celsius) {
  if (!celsius) return -2;
  uint8_t reply[64] = {};
  if (ControlData(0xB6, 1, 0, 1, reply, sizeof reply) != 0) return -3;
  // The word comes low byte first: a reply of 0x32, 0x00 is 50. If the transfer fails, the
  // function has already left with -3 and the caller's variable is untouched.
  const uint16_t w = static_cast<uint16_t>(reply[0] | (reply[1] << 8));
  *celsius = TemperatureFromWord(w);
  return 0;
}

void CamModel31::ReleaseSwitch2() { SendRequest(0xB8, 0, 2); }

void CamModel31::EdgeInhibitionBeforeCheck() {
  const uint32_t now = oz::usb::TickMs();
  // Unsigned subtraction keeps the elapsed time right when the millisecond tick wraps. After a
  // frame of 20000 the inhibition is switched off once more than 13000 ms have passed since that
  // frame. The test of edgeValue_ avoids sending the request again on every check.
  if (now - lastGoodTick_ > lastFrameExposure_ - 7000u && edgeValue_ != 0) SetEdgeInhibition(0);
}

void CamModel31::EdgeInhibitionAfterFrame() {
  lastGoodTick_ = oz::usb::TickMs();
  const float e = GetExposure();
  // The limit of 4.0e9 keeps the conversion inside 32 bits, since converting a larger float would
  // be undefined. Zero and negative exposures count as 0.
  lastFrameExposure_ = e > 0 ? static_cast<uint32_t>(std::min<double>(e, 4.0e9)) : 0;
  SetEdgeInhibition(lastFrameExposure_ > 15000 ? 1 : 0);
}

int CamModel34::GetTemperature(float* celsius) {
  const uint16_t bcd = descriptor_.bcdDevice;
  // Only these three device releases are asked for a temperature. Others get -4 without any
  // transfer.
  if (bcd != 0xA001 && bcd != 0xA004 && bcd != 0xA104) return -4;
  return ReadTemperature(celsius);
}

// ---- rows 37 and 38 ----

int CamModel37::SetResolution(int index, bool sendNow) {
  if (!resTable_ || index < resFirst_ || index > resCount_ - 1) return -2;
  int result = 0;
  // Item 0 cannot run with 16 bits at a clock of 24000 kHz or more. The caller gets -3, and the
  // current item takes the place of the requested one.
  if (index == 0 && depth_ == 16 && Clock(clockItem_).kHz >= 24000) {
    result = -3;
    index = resItem_;  // the request is still built and sent for the current item
  }
  resBlock_ = Block(static_cast<uint8_t>(resRequest_), Res(index).code, 0);
  resItem_ = static_cast<uint16_t>(index);
  UpdateExposureTiming();
  roiRequested_ = false;
  roiActive_ = false;
  if (sendNow) {
    // The resolution goes first, then a pause of 100 ms, then the clock block. A failed send turns
    // the answer into -3, but the new item stays recorded.
    const int r = Send(resBlock_);
    Wait(100);
    const int r2 = Send(clockBlock_);
    if (result == 0 && (r != 0 || r2 != 0)) result = -3;
  } else {
    resPending_ = true;
  }
  return result;
}

int CamModel37::SetShiftOperator(int value) {
  shift_ = std::clamp(value, 0, 8);
  return SendRequest(0xB8, static_cast<uint16_t>(shift_), 3);
}

int CamModel37::GetShiftOperator() { return shift_; }

int CamModel37::GetShiftOperatorRange(int* minimum, int* maximum, int* step) {
  if (!minimum || !maximum || !step) return -2;
  *minimum = 0;
  *maximum = 4;
  *step = 1;
  return 0;
}

// Sends request 0xBB and waits 400 ms before the resolution block goes out with the new line
// count. The clock block is only updated here and not sent.
void CamModel37::RestartWithLines(uint32_t lines) {
  SendRequest(0xBB, 0, 0);
  Wait(400);
  CarryLines(resBlock_, lines);
  Send(resBlock_);
  CarryLines(clockBlock_, lines);
}

void CamModel37::CalcBlackField() {
  exposureBeforeBlack_ = GetExposure();
  // With a pixel clock of 24000 and a line length of 2400 this gives 100000 lines. The product is
  // formed in 32 bits, so the clock must stay at or below 429496. A line length of 0 gives 0 lines
  // instead of a division by zero.
  const uint32_t lines =
      lineLength_ > 0 ? static_cast<uint32_t>(static_cast<uint32_t>(pixelClock_) * 10000u / static_cast<uint32_t>(lineLength_)) : 0;
  RestartWithLines(lines);
  captureBlackField_ = 1;
}

void CamModel37::BlackFieldSteps(CamImage* record) {
  if (captureBlackField_) {
    captureBlackField_ = 0;
    CamImage* field =
        CreateImageRecord(record->width, record->height, record->bits, 1, 48, record->resolution);
    // The old field is freed only once a new record exists, so a failed allocation leaves the
    // previous field in use.
    if (field) {
      FreeImageRecord(blackField_);
      blackField_ = field;
      blackField_->exposure = static_cast<float>(static_cast<double>(expMax_) * coarse_ + fine_);
      MedianFilter16(record, blackField_);
    }
    // Stands outside the allocation test, so the exposure saved by CalcBlackField comes back even
    // when no field could be stored.
    SetExposure(exposureBeforeBlack_);
  }
  if (blackFieldOn_ && blackField_ && blackField_->width == record->width &&
      blackField_->height == record->height && blackField_->bits == record->bits && record->bits == 16 &&
      blackField_->exposure > 0) {
    // Scales the field to the present exposure, both counted in lines. With a field of 1000 lines
    // and a frame of 2000 the factor is 2, so a pixel of 500 over a black value of 40 becomes 420.
    const float scale =
        static_cast<float>((static_cast<double>(expMax_) * coarse_ + fine_) / blackField_->exposure);
    uint8_t* p = ImagePixels(record);
    const uint8_t* b = ImagePixels(blackField_);
    const size_t n = static_cast<size_t>(record->width) * record->height;
    for (size_t i = 0; i < n; ++i) {
      const uint16_t pv = static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
      const uint16_t bv = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
      const float v = pv - scale * bv;
      // Clamping comes before the conversion, because a negative or too large float has no defined
      // 16-bit result.
      const uint16_t out = v < 0 ? 0 : static_cast<uint16_t>(std::min(v, 65535.0f));
      p[2 * i] = static_cast<uint8_t>(out & 0xFF);
      p[2 * i + 1] = static_cast<uint8_t>(out >> 8);
    }
  }
}

int CamModel37::FluorescenceGuideStep(CamImage* frame, int period) {
  if (!frame) return 0;
  int result = 0;
  if (guideGainSearch_) {
    const int r = AutoRangeStep(frame, period);
    if (r >= 0) {
      guideGainSearch_ = false;
      if (r > 0) {
        int32_t high = 255;
        // Reads the integer 1028 bytes behind the end of the pixels. It is copied bytewise because
        // that address need not be aligned for an int32_t.
        std::memcpy(&high, ImagePixels(frame) + ImageBytes(frame) + 257 * sizeof(int32_t), sizeof high);
        for (int ch = 0; ch < std::min(channels_, 3); ++ch) SetStretchEx(0, std::clamp(high, 1, 255), 0, ch);
      }
      result = 2;
    }
  }
  if (guideExposure_) {
    guideExposure_ = false;
    ComputeHistogram(frame);
    // Integer steps of 155 above gain 244, less one: gain 709 gives 3 - 1 = 2 and a factor of 4,
    // while gains up to 553 give a factor of 1. This must be read before the gain is set back to
    // 244 below.
    const int exponent = (static_cast<int>(gain_) - 244) / 155 - 1;
    const double e = exponent > 0 ? std::pow(2.0, exponent) : 1.0;
    const double high = std::max<int>(1, params_[6].maximum);
    // The gain given up is made good by exposure. With fine_ 100, high 51 and factor 2 the result
    // is 1000 lines. The lower bound of 1 on high prevents a division by zero.
    double lines = std::trunc(fine_ * 255.0 / high * e);
    // The largest count that still splits into a valid pair: with expMax_ 1000 and coarseMax_ 9 it
    // is 9999, which becomes coarse 9 and fine 999.
    const double limit = static_cast<double>(expMax_) * (coarseMax_ + 1) - 1;
    lines = std::clamp(lines, static_cast<double>(expMin_), std::max(limit, static_cast<double>(expMin_)));
    const uint32_t n = static_cast<uint32_t>(lines);
    if (expMax_ > 0) {
      fine_ = static_cast<uint16_t>(n % expMax_);
      coarse_ = static_cast<uint16_t>(n / expMax_);
    }
    fineBlock_ = Block(0xB7, fine_, fineRegister_);
    coarseBlock_ = Block(0xB7, coarse_, coarseRegister_);
    SetAnaloggain(244);
    for (int ch = 0; ch < std::min(channels_, 3); ++ch) SetStretchEx(0, 255, 0, ch);
    RestartWithLines(static_cast<uint32_t>(expMax_) * coarse_ + fine_);
    // Replaces a 2 from the gain search when both steps run in one call, so the caller hears only
    // of the exposure change.
    result = 3;
  }
  return result;
}

}  // namespace lumakern
