// CamBayer: corrections (flat field, white balance, defect and black-field
// switches), automatic exposure, the fluorescence guide, saving frames to files
// and the configuration index.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "camera/kernel/CamBayer.h"
#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageEncoders.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"

namespace lumakern {

namespace {

// Derives corrections and exposure settings from single frames and writes frames to files. White
// balance and the flat-field reference reduce a raw record to 8-bit samples and demosaic those,
// while automatic exposure averages the samples directly. Results go back through the setters of
// the class or into pending tables, which the decoder commits on its next run. Saving, the
// hot-pixel search and the fluorescence guide work in two parts: one call sets a flag, and a step
// method acts on it when a frame arrives. AutoExposureStep and AutoRangeStep share one frame
// counter, which the guide restarts.
constexpr size_t kHistogramBytes = 4128;

struct Levels {
  const int32_t* counts;
  int low;
  int high;
};

// Histogram block 0 behind the frame's pixels (ComputeHistogram must have run).
std::vector<int32_t> HistogramBlock(const CamImage* frame) {
  // 256 level counts, then the low level at [256] and the high level at [257]. Callers clamp both
  // to 0..255 before using them as indices.
  std::vector<int32_t> block(258);
  std::memcpy(block.data(), ImagePixels(frame) + ImageBytes(frame), block.size() * sizeof(int32_t));
  return block;
}

// One byte per sample (the high byte of 16-bit samples) in a new 8-bit record.
CamImage* HighBytesCopy(const CamImage* frame) {
  CamImage* copy = CreateImageRecord(frame->width, frame->height, 8, 1, 48, frame->resolution);
  if (!copy) return nullptr;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(frame) + frame->headerLength;
  uint8_t* dst = ImagePixels(copy);
  const size_t n = static_cast<size_t>(frame->width) * frame->height;
  const size_t sb = frame->bits == 16 ? 2 : 1;
  // The high byte comes second in a 16-bit sample: sample 3 is read from byte 7, in 8-bit data
  // from byte 3.
  for (size_t i = 0; i < n; ++i) dst[i] = src[i * sb + sb - 1];
  copy->bayerPattern = frame->bayerPattern;
  return copy;
}

}  // namespace

// ---- flat field ----

int CamBayer::GetFlatfieldState(uint8_t* on) {
  if (!on) return -2;
  *on = flatOn_ ? 1 : 0;
  return 0;
}
void CamBayer::SetFlatfieldState(uint8_t on) { flatOn_ = on != 0; }

// Stores a demosaiced 8-bit reference with its channel means; the frames themselves are corrected
// later, in CorrectFlatField. Mode 0 is the one mode accepted.
int CamBayer::CalcFlatfield(CamImage* raw, uint8_t mode) {
  if (mode != 0) return -4;
  if (!raw || (raw->bits != 8 && raw->bits != 16)) return -2;
  CamImage* temporary = HighBytesCopy(raw);
  if (!temporary) return -3;
  // The old reference goes only after the 8-bit copy has succeeded. If the next allocation fails,
  // flatReference_ is null and CorrectFlatField leaves images unchanged.
  FreeImageRecord(flatReference_);
  flatReference_ = CreateImageRecord(raw->width, raw->height, 8, channels_, 48, raw->resolution);
  if (!flatReference_) {
    FreeImageRecord(temporary);
    return -3;
  }
  flatReference_->decoded = 1;
  if (colourEnhance_)
    DemosaicColourTable(temporary, flatReference_, bayerCode_);
  else
    DemosaicBilinear(temporary, flatReference_, bayerCode_);
  ComputeChannelMeans(flatReference_, 0);
  // Makes CorrectFlatField drop its working copy, which still belongs to the previous reference.
  flatChanged_ = true;
  FreeImageRecord(temporary);
  return 0;
}

// Works on flatCopy_, so the reference keeps the size at which it was taken while the copy follows
// the size of the images.
void CamBayer::CorrectFlatField(CamImage* image) {
  if (!flatReference_ || !image) return;
  if (flatChanged_ || !flatCopy_) {
    FreeImageRecord(flatCopy_);
    flatCopy_ = CreateImageRecord(flatReference_->width, flatReference_->height, flatReference_->bits,
                                  flatReference_->channels, 48, flatReference_->resolution);
    if (!flatCopy_) return;
    CopyImageRecord(flatCopy_, flatReference_);
    flatChanged_ = false;
  }
  if (image->width != flatCopy_->width || image->height != flatCopy_->height) {
    CamImage* resized =
        CreateImageRecord(image->width, image->height, flatCopy_->bits, flatCopy_->channels, 48, flatCopy_->resolution);
    if (!resized) return;
    ResizeBilinear(flatCopy_, resized);
    FreeImageRecord(flatCopy_);
    // The scaled copy is kept, so further images of this size need no resize. Its means are
    // computed again because its pixels are new.
    flatCopy_ = resized;
    ComputeChannelMeans(flatCopy_, 0);
  }
  ApplyFlatField(image, flatCopy_);
}

// ---- defect and black-field switches ----

void CamBayer::CalcDefectCorrection() { defectRequested_ = true; }
// Sets the switch alone. Pixels are repaired in HotPixelSteps, and there only once a search has
// found some.
int CamBayer::SetDefectCorrectionState(uint8_t on) {
  defectOn_ = on != 0;
  return 0;
}
int CamBayer::GetDefectCorrectionState(uint8_t* on) {
  if (!on) return -2;
  *on = defectOn_ ? 1 : 0;
  return 0;
}
void CamBayer::CalcBlackField() {}
int CamBayer::SetBlackFieldState(uint8_t on) {
  blackFieldOn_ = on ? 1 : 0;
  return 0;
}
int CamBayer::GetBlackFieldState(uint8_t* on) {
  if (!on) return -2;
  *on = blackFieldOn_;
  return 0;
}

// Runs a requested search once, then repairs the frame from the stored list. 5 reports a finished
// search, -5 a failed one and 0 that none ran; without keepResult the caller gets 0 in each case.
int CamBayer::HotPixelSteps(CamImage* record, bool keepResult) {
  int result = 0;
  // While the list has no storage the request stays set and waits for a later frame.
  if (defectRequested_ && !hotPixels_.empty()) {
    defectRequested_ = false;
    hotPixelCount_ = FindHotPixels(record, hotPixels_.data(), static_cast<int>(kHotPixelCapacity));
    result = hotPixelCount_ >= 0 ? 5 : -5;
  }
  // The list outlives the search, so later frames are repaired without a new one. A negative count
  // from a failed search also ends here.
  if (defectOn_ && hotPixelCount_ > 0 && !hotPixels_.empty())
    FixHotPixels(record, hotPixels_.data(), hotPixelCount_);
  return keepResult ? result : 0;
}

// ---- white balance ----

int CamBayer::CalcWhiteBalance(CamImage* raw, const int* rectangle) {
  if (!params_[1].supported) return -4;
  if (!raw || (raw->bits != 8 && raw->bits != 16)) return -2;
  const int width = raw->width, height = raw->height;
  int left = 0, top = 0, right = 0, bottom = 0;
  if (rectangle) {
    left = std::max(rectangle[0], 0);
    top = std::max(rectangle[1], 0);
    right = std::min(rectangle[2], width);
    bottom = std::min(rectangle[3], height);
    if (right <= left || bottom <= top) return -2;
  }
  CamImage* grey = HighBytesCopy(raw);
  if (!grey) return -3;
  CamImage* colour = CreateImageRecord(width, height, 8, 3, 48, raw->resolution);
  if (!colour) {
    FreeImageRecord(grey);
    return -3;
  }
  if (colourEnhance_)
    DemosaicColourTable(grey, colour, bayerCode_);
  else
    DemosaicBilinear(grey, colour, bayerCode_);
  int result = 0;
  if (rectangle) {
    // The rectangle refers to the image as displayed, so the colour copy is turned and mirrored
    // like a decoded frame before it is measured.
    RotateImage(colour, rotate_);
    FlipImage(colour, flip_);
    // A quarter turn swaps width and height, so the limits taken from the raw frame have to be
    // applied again.
    right = std::min<int>(right, colour->width);
    bottom = std::min<int>(bottom, colour->height);
    uint64_t sums[3] = {0, 0, 0};
    const uint8_t* p = ImagePixels(colour);
    for (int yy = top; yy < bottom; ++yy)
      for (int xx = left; xx < right; ++xx)
        for (int k = 0; k < 3; ++k) sums[k] += p[(static_cast<size_t>(yy) * colour->width + xx) * 3 + k];
    const uint64_t count = static_cast<uint64_t>(right - left) * (bottom - top);
    int means[3];
    // The lower limit of 1 keeps the divisions below defined for a black channel.
    for (int k = 0; k < 3; ++k) means[k] = std::max<int>(1, count ? static_cast<int>(sums[k] / count) : 1);
    const int mx = std::max({means[0], means[1], means[2]});
    const int mn = std::min({means[0], means[1], means[2]});
    // The brightest channel gets the neutral gain 64 and the others more: means 128, 160 and 80
    // give a = 10240 and gains 80, 64 and 128.
    int a = 64 * mx;
    // If the weakest channel would need more than 240, the gains are scaled so that it gets
    // exactly 240. Means 200, 100 and 40 would ask for 320; a becomes 9600 and the gains 48, 96
    // and 240.
    if (64 * mx / mn > 240) a = 240 * mn;
    SetChannelGain(a / means[0], a / means[1], a / means[2]);
  } else {
    int gains[3];
    if (EstimateWhiteBalance(colour, gains) != 0) {
      result = -3;
    } else {
      for (int k = 0; k < 3; ++k) {
        ParamRecord& r = params_[2 + k];
        // Writes the tables directly, without the range and no-change tests of SetChannelGain.
        BuildGainTable(gains[k], r.Pending(), 256);
        r.value = static_cast<uint8_t>(std::clamp(gains[k], 0, 255));
        r.changed = 1;
      }
    }
  }
  FreeImageRecord(grey);
  FreeImageRecord(colour);
  return result;
}

int CamBayer::GetWhiteBalanceState(uint8_t*) { return -4; }

// ---- automatic exposure ----

void CamBayer::SetAutoExposure(uint8_t on) { autoExposure_ = on != 0; }
int CamBayer::GetAutoExposure(uint8_t* on) {
  if (!on) return -2;
  *on = autoExposure_ ? 1 : 0;
  return 0;
}

// Scales the exposure by target over mean brightness, on one frame in each period; a period of 0
// measures each frame and leaves the counter alone.
void CamBayer::AutoExposureStep(CamImage* raw, int period) {
  if (!raw) return;
  if (period != 0) {
    const bool run = aeFrameCounter_ % static_cast<uint32_t>(period) == 0;
    // The counter restarts at 0 and is then raised to 1, so with period 3 the frames at counts 0
    // and 3 are measured and the two between them skipped.
    if (run) aeFrameCounter_ = 0;
    ++aeFrameCounter_;
    if (!run) return;
  }
  const uint8_t* p = ImagePixels(raw);
  const size_t n = static_cast<size_t>(raw->width) * raw->height;
  if (!p || n == 0) return;
  const size_t sb = raw->bits == 16 ? 2 : 1;
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i * sb + sb - 1];
  // The floor of 10 prevents a division by zero and limits the jump after a dark frame: with
  // target 120 the exposure grows at most twelvefold.
  const double f = std::max<double>(10.0, static_cast<double>(sum / n));
  const double g = params_[5].value;
  // Differences up to 16 levels are left alone, so the exposure does not hunt around the target.
  // Outside that band, 40 ms at mean 60 and target 120 becomes 80 ms; 300 ms is the ceiling.
  if (std::fabs(f - g) > 16) {
    const double next = std::min(300.0, GetExposure() * g / f);
    SetExposure(static_cast<float>(next));
  }
}

// ---- fluorescence guide ----

int CamBayer::FluorescenceGuide(int mode, int value) {
  if (!longExposure_) return -4;
  if (mode == 0) {
    guideValue_ = value;
    guideValueSet_ = true;
  } else if (mode == 1) {
    SetAutoExposure(0);
    // Lines times clocks per line over the pixel clock gives the time, here for ten lines less
    // than expMax_. The test avoids dividing by a clock that is not set.
    if (pixelClock_ > 0)
      SetExposure(static_cast<float>((static_cast<double>(expMax_) - 10) * lineLength_ / pixelClock_));
    SetAnaloggain(244);
    ResetDevice();
    SetPixelclock(clockItem_);
    for (int ch = 0; ch < std::min(channels_, 3); ++ch) SetStretchEx(0, 255, 0, ch);
    // AutoRangeStep numbers its measurements from this counter. Starting at 0 puts the first one
    // into slot 1, which the exposure calculation reads.
    aeFrameCounter_ = 0;
    guideGainSearch_ = true;
  } else if (mode == 2) {
    guideExposure_ = true;
  }
  return 0;
}

// Measures one frame in each period and raises the gain until the image is bright enough. Returns
// -3 while the search goes on or the frame was not used, 0 when the mean reaches 134, and 1 when
// no further gain step fits.
int CamBayer::AutoRangeStep(CamImage* frame, int period) {
  if (!frame || period <= 0) return -3;
  ++aeFrameCounter_;
  if (aeFrameCounter_ % static_cast<uint32_t>(period) != 0) return -3;
  if (ComputeHistogram(frame) != 0) return -3;
  std::vector<int32_t> block = HistogramBlock(frame);
  const int lo = std::clamp(block[256], 0, 255), hi = std::clamp(block[257], 0, 255);
  // One pixel in 8000 may lie above the chosen level, so a few very bright pixels do not decide
  // it. A 1600 x 1200 frame allows 240.
  const int64_t n = static_cast<int64_t>(frame->width) * frame->height / 8000;
  int level = lo;
  int64_t running = 0;
  for (int l = hi; l >= lo; --l) {
    running += block[l];
    if (running > n) {
      level = l;
      break;
    }
  }
  int64_t count = 0, weighted = 0;
  for (int l = level; l >= 0; --l) {
    count += block[l];
    weighted += static_cast<int64_t>(block[l]) * l;
    if (count < 50 * n) break;
  }
  const int m = count ? static_cast<int>(weighted / count) : 0;
  // With period 5, frame 5 gives index 1 and frame 10 index 2; later measurements are not
  // recorded.
  const uint32_t index = aeFrameCounter_ / static_cast<uint32_t>(period);
  if (index < 3) {
    guideMean_[index] = static_cast<float>(m);
    guideGain_[index] = gain_;
  }
  if (m >= 134) return 0;
  // Another step of 161 would pass gainMax_: with a maximum of 1000 the search ends above 839.
  if (gain_ > gainMax_ - 161) {
    int32_t high = level;
    // Replaces the high level in the histogram behind the pixels. FluorescenceGuideStep reads that
    // block again and stretches up to this level.
    std::memcpy(ImagePixels(frame) + ImageBytes(frame) + 257 * sizeof(int32_t), &high, sizeof high);
    return 1;
  }
  SetAnaloggain(gain_ + 161);
  return -3;
}

// Carries out what FluorescenceGuide requested. Returns 2 when the gain search has ended, 3 when
// the calculated exposure was set, and 0 otherwise; 3 replaces 2 if both happen on one frame.
int CamBayer::FluorescenceGuideStep(CamImage* frame, int period) {
  if (!frame) return 0;
  int result = 0;
  if (guideGainSearch_) {
    const int r = AutoRangeStep(frame, period);
    if (r > 0) {
      guideGainSearch_ = false;
      std::vector<int32_t> block = HistogramBlock(frame);
      // The lower limit of 1 keeps high above low, since SetStretchEx refuses equal levels.
      for (int ch = 0; ch < std::min(channels_, 3); ++ch) SetStretchEx(0, std::clamp(block[257], 1, 255), 0, ch);
      result = 2;
    } else if (r == 0) {
      guideGainSearch_ = false;
      result = 2;
    }
  }
  if (guideExposure_) {
    guideExposure_ = false;
    const int mean = static_cast<int>(MeanSampleValue(frame));
    ComputeHistogram(frame);
    std::vector<int32_t> block = HistogramBlock(frame);
    const int hi = std::clamp(block[257], 0, 255);
    const int64_t limit = static_cast<int64_t>(frame->width) * frame->height * 5 / 100;
    int64_t count = 0, weighted = 0;
    for (int l = hi; l >= std::clamp(mean, 0, 255); --l) {
      count += block[l];
      weighted += static_cast<int64_t>(block[l]) * l;
      if (count < limit) break;
    }
    const double level = count ? static_cast<double>(weighted) / count : 0.0;
    // The stretch level in force during the measurement. It has to be read before the loop below
    // sets the stretch back to 0..255.
    const double stretchHigh = std::max<int>(1, params_[6].maximum);
    const double measure = guideMean_[1] > 0 ? guideMean_[1] : 1.0;
    // New exposure in lines: 4000 lines, level 60, stretch high 120 and a first mean of 30 give
    // 4000 * 127.5 / 30 = 17000.
    const double x = fine_ * level * 255.0 / stretchHigh / measure;
    SetAutoExposure(0);
    if (pixelClock_ > 0) SetExposure(static_cast<float>(lineLength_ * x / pixelClock_));
    SetAnaloggain(244);
    for (int ch = 0; ch < std::min(channels_, 3); ++ch) SetStretchEx(0, 255, 0, ch);
    ResetDevice();
    result = 3;
  }
  return result;
}

// ---- saving ----

void CamBayer::SetImageFormat(int bits) { imageFormat_ = static_cast<uint16_t>(bits); }
int CamBayer::GetImageFormat(int* bits) {
  if (!bits) return -2;
  *bits = imageFormat_;
  return 0;
}

// Arms a capture and returns at once. The files are written by CaptureStep when a decoded frame
// has the resolution and size noted here.
int CamBayer::SaveImage(std::string baseName, int resolution) {
  captureName_ = std::move(baseName);
  // Has to be noted before the switch below, because CaptureStep returns to this item after
  // saving.
  restoreResolution_ = resItem_;
  capturePending_ = true;
  if (resolution != resItem_) SetResolution(resolution, false);
  if (roiRequested_ || roiActive_) {
    captureWidth_ = roiW_;
    captureHeight_ = roiH_;
  } else if (resTable_ && resolution >= 0 && resolution < resCount_) {
    captureWidth_ = Res(resolution).width;
    captureHeight_ = Res(resolution).height;
  } else {
    // No decoded frame has size 0, so under size rules 0 and 1 this capture keeps waiting.
    captureWidth_ = captureHeight_ = 0;
  }
  // Rotation codes 1 and 2 exchange the sides, and CaptureStep sees the image after it has been
  // rotated.
  if (rotate_ == 1 || rotate_ == 2) std::swap(captureWidth_, captureHeight_);
  return 0;
}

int CamBayer::SaveImageEx(std::string baseName, int resolution, int) {
  return SaveImage(std::move(baseName), resolution);
}

// The bits are 1 raw, 2 tif, 4 png, 8 jpg and 16 bmp, so 9 writes the raw and the jpg file.
// Without a decoded image the raw file can still be written.
void CamBayer::WriteFiles(CamImage* raw, CamImage* decoded, const std::string& baseName, int bits) {
  if (bits & 1) {
    StampRecord(raw);
    WriteImageFile((baseName + ".raw").c_str(), raw);
  }
  if (!decoded) return;
  if (bits & 8) WriteImageFile((baseName + ".jpg").c_str(), decoded);
  if (bits & 16) WriteImageFile((baseName + ".bmp").c_str(), decoded);
  if (bits & 4) WriteImageFile((baseName + ".png").c_str(), decoded);
  if (bits & 2) WriteImageFile((baseName + ".tif").c_str(), decoded);
}

void CamBayer::CaptureStep(CamImage* raw, CamImage* decoded, int sizeRule) {
  if (!capturePending_ || !decoded) return;
  // Frames still arriving at the old resolution pass by, and the capture stays pending.
  if (decoded->resolution != resItem_) return;
  // The noted size includes the border that the decoder cropped: a noted width of 1288 matches a
  // decoded width of 1280.
  if (sizeRule == 0 && (captureWidth_ != decoded->width + 8 || captureHeight_ != decoded->height + 8)) return;
  if (sizeRule == 1 && (captureWidth_ != decoded->width || captureHeight_ != decoded->height)) return;
  WriteFiles(raw, decoded, captureName_, imageFormat_);
  capturePending_ = false;
  if (restoreResolution_ != resItem_) SetResolution(restoreResolution_, false);
}

int CamBayer::SaveFile(CamImage* record, std::string baseName, int bits) {
  if (!record) return -2;
  if (!HasImageTag(record)) return -4;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(record);
  // Derives the pixel pointer from the record's present address, so a record copied from another
  // buffer refers to its own pixels.
  SetImagePixels(record, bytes + record->headerLength);
  if (record->decoded) {
    WriteFiles(record, record, baseName, bits);
    return 0;
  }
  // Room for the header, one raw-sized plane per channel and the histogram. The 4128 bytes are
  // four blocks of 258 four-byte integers.
  const size_t size = ImageRowBytes(record) * record->height * static_cast<size_t>(std::max(channels_, 1)) +
                      record->headerLength + kHistogramBytes;
  std::vector<uint8_t> decoded(size);
  // The capture of a pending SaveImage must not fire on this private decode.
  const bool pending = capturePending_;
  capturePending_ = false;
  const int r = DecodeRaw2Image(record, decoded.data(), 1);
  capturePending_ = pending;
  // If the decode fails, null is passed and the raw file is still written when its bit is set.
  WriteFiles(record, r == 0 ? reinterpret_cast<CamImage*>(decoded.data()) : nullptr, baseName, bits);
  return 0;
}

// Writes the camera's present settings into the header, so they are those of the moment of saving.
void CamBayer::StampRecord(CamImage* raw) {
  if (!raw) return;
  raw->bayerPattern = static_cast<uint8_t>(bayerCode_);
  raw->pixelClock = clockTable_ ? static_cast<uint8_t>(Clock(clockItem_).code & 0xFF) : 0;
  raw->gain = gain_;
  raw->blackLevel = black_;
  raw->product = descriptor_.idProduct;
  raw->vendor = descriptor_.idVendor;
  raw->bcdDevice = descriptor_.bcdDevice;
}

// ---- configuration index ----

int CamBayer::GetCurrentConfiguration(std::string folder) {
  // No separator is added, so the folder has to end with one.
  const std::string name = folder + namePrefix_;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return 0;
  uint8_t b[4];
  const size_t got = std::fread(b, 1, 4, f);
  std::fclose(f);
  if (got != 4) return 0;
  // The index is stored with its lowest byte first: bytes 2, 1, 0, 0 give 258. A missing or short
  // file has already returned 0.
  return static_cast<int>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                          (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

int CamBayer::SaveConfiguration(int, std::string) { return 0; }
int CamBayer::LoadConfiguration(int, std::string) { return 0; }

}  // namespace lumakern
