// CamBayer: image tuning (parameter records, their setters and getters), the
// decoding pipeline from raw frame to image, and the tone mapping.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/kernel/CamBayer.h"
#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"

namespace lumakern {

namespace {

// Turns raw frames into finished images and keeps the look-up tables that shape them. Setters
// build a table in the pending half of a parameter record and mark it changed; a decode first
// commits the marked tables, then demosaics, crops, corrects, rotates, maps tones, stretches and
// hands the result to a waiting capture. In params_, record 0 is contrast, 1 saturation, 2 to 4
// the channel gains, 5 the exposure target, 6 to 8 the stretch and 9 to 11 gamma. Record 1 being
// supported marks a colour model throughout.
constexpr int kHistogramBlock = 258;

// Low and high levels of histogram block `block` behind the image's pixels.
void HistogramLevels(const CamImage* image, int block, int& low, int& high) {
  const uint8_t* base = ImagePixels(image) + ImageBytes(image);
  int32_t values[2];
  // Skips whole blocks and then the 256 counts: for block 2 that is integer 772, byte 3088.
  std::memcpy(values, base + (static_cast<size_t>(block) * kHistogramBlock + 256) * sizeof(int32_t),
              sizeof values);
  // Keeps the levels within the range of the 256-entry tables built from them.
  low = std::clamp<int32_t>(values[0], 0, 255);
  high = std::clamp<int32_t>(values[1], 0, 255);
}

}  // namespace

void DebugText(const char* text) {
  // The environment is read on the first call; setting the variable later has no effect.
  static const bool enabled = std::getenv("LUMAKERN_DEBUG") != nullptr;
  if (enabled) std::fputs(text, stderr);
}

// Fills both halves with neutral tables, so a decode finds usable working tables before any setter
// has run. The records must have been allocated by then.
void CamBayer::BuildBaseTables() {
  BuildContrastTable(128, params_[0].Working(), 256);
  BuildContrastTable(128, params_[0].Pending(), 256);
  for (int i = 6; i <= 8; ++i) {
    BuildStretchTable(0, 255, params_[i].Working(), 256);
    BuildStretchTable(0, 255, params_[i].Pending(), 256);
  }
  for (int i = 9; i <= 11; ++i) {
    BuildGammaTable(100, params_[i].Working(), 256);
    BuildGammaTable(100, params_[i].Pending(), 256);
  }
}

// Sets up saturation and the three channel gains and marks them supported, which opens the
// colour-only setters and the colour part of the commit.
void CamBayer::BuildColourRecords(int saturation) {
  ParamRecord& s = params_[1];
  s.value = static_cast<uint8_t>(saturation);
  s.minimum = 0;
  s.maximum = 255;
  s.step = 1;
  s.supported = 1;
  // One row of 256 results for each of 256 middle-channel values; ToneMapColour picks the row.
  s.Allocate(65536);
  BuildSaturationTable(saturation, s.Working(), 256);
  BuildSaturationTable(saturation, s.Pending(), 256);
  for (int i = 2; i <= 4; ++i) {
    ParamRecord& g = params_[i];
    // 64 is the neutral gain, at which ToneMapColour leaves the gain stage out.
    g.value = 64;
    g.minimum = 16;
    g.maximum = 240;
    g.step = 1;
    g.supported = 1;
    g.Allocate(256);
    BuildGainTable(64, g.Working(), 256);
    BuildGainTable(64, g.Pending(), 256);
  }
}

// Moves a pending table into use. Setters may rebuild the pending half several times between
// frames; the decoder sees just the last state.
void CamBayer::CommitTable(ParamRecord& record, size_t bytes) {
  if (!record.changed || record.tables.empty()) return;
  // The limit to tableSize keeps the copy inside the record when a caller asks for more bytes than
  // it holds.
  std::memcpy(record.Working(), record.Pending(), std::min(bytes, record.tableSize));
  record.changed = 0;
}

// ---- setters and getters ----

void CamBayer::SetContrast(int value) {
  ParamRecord& r = params_[0];
  BuildContrastTable(value, r.Pending(), 256);
  r.value = static_cast<uint8_t>(value);
  r.changed = 1;
}
int CamBayer::GetContrast() { return params_[0].value; }
int CamBayer::GetContrastRange(int* minimum, int* maximum, int* step) {
  if (!minimum || !maximum || !step) return -2;
  *minimum = params_[0].minimum;
  *maximum = params_[0].maximum;
  *step = params_[0].step;
  return 0;
}

void CamBayer::SetSaturation(int value) {
  ParamRecord& r = params_[1];
  // Unsupported, out-of-range and unchanged values are dropped without a report. An unchanged
  // value would cost a rebuild of all 65536 entries.
  if (!r.supported || value < r.minimum || value > r.maximum || value == r.value) return;
  BuildSaturationTable(value, r.Pending(), 256);
  r.value = static_cast<uint8_t>(value);
  r.changed = 1;
}
// -4 takes the place of a value on models without colour, so callers have to test for it.
int CamBayer::GetSaturation() { return params_[1].supported ? params_[1].value : -4; }
int CamBayer::GetSaturationRange(int* minimum, int* maximum, int* step) {
  if (!params_[1].supported) return -4;
  if (!minimum || !maximum || !step) return -2;
  *minimum = params_[1].minimum;
  *maximum = params_[1].maximum;
  *step = params_[1].step;
  return 0;
}

void CamBayer::SetChannelGain(int gain0, int gain1, int gain2) {
  if (!params_[2].supported) return;
  const int gains[3] = {gain0, gain1, gain2};
  for (int i = 0; i < 3; ++i) {
    ParamRecord& r = params_[2 + i];
    // Each channel is judged alone: one refused gain does not hold back the other two.
    if (gains[i] == r.value || gains[i] < r.minimum || gains[i] > r.maximum) continue;
    BuildGainTable(gains[i], r.Pending(), 256);
    r.value = static_cast<uint8_t>(gains[i]);
    r.changed = 1;
  }
}
int CamBayer::GetChannelGain(int* gain0, int* gain1, int* gain2) {
  if (!params_[2].supported) return -4;
  if (!gain0 || !gain1 || !gain2) return -2;
  *gain0 = params_[2].value;
  *gain1 = params_[3].value;
  *gain2 = params_[4].value;
  return 0;
}
int CamBayer::GetChannelGainRange(int* minimum, int* maximum, int* step) {
  if (!params_[2].supported) return -4;
  if (!minimum || !maximum || !step) return -2;
  *minimum = params_[2].minimum;
  *maximum = params_[2].maximum;
  *step = params_[2].step;
  return 0;
}

// Gives all channels of the model the same curve; a one-channel model uses record 9 alone.
void CamBayer::SetGamma(int value) {
  for (int i = 0; i < std::min(channels_, 3); ++i) {
    ParamRecord& r = params_[9 + i];
    BuildGammaTable(value, r.Pending(), 256);
    r.value = static_cast<uint8_t>(value);
    r.changed = 1;
  }
}

void CamBayer::SetGammaEx(int value, int channel) {
  if (channel < 0 || channel > 2) return;
  // With one channel, each valid channel number leads to record 9; otherwise channel 2 leads to
  // record 11.
  ParamRecord& r = params_[channels_ == 1 ? 9 : 9 + channel];
  if (value < r.minimum || value > r.maximum || value == r.value) return;
  BuildGammaTable(value, r.Pending(), 256);
  r.value = static_cast<uint8_t>(value);
  r.changed = 1;
}

int CamBayer::GetGammaEx(int channel) {
  if (channel < 0 || channel > 2) return -2;
  return params_[channels_ == 1 ? 9 : 9 + channel].value;
}
int CamBayer::GetGamma() { return params_[9].value; }
int CamBayer::GetGammaRangeEx(int* minimum, int* maximum, int* step, int channel) {
  if (channel < 0 || channel > 2) return -2;
  if (!minimum || !maximum || !step) return -2;
  const ParamRecord& r = params_[channels_ == 1 ? 9 : 9 + channel];
  *minimum = r.minimum;
  *maximum = r.maximum;
  *step = r.step;
  return 0;
}
int CamBayer::GetGammaRange(int* minimum, int* maximum, int* step) { return GetGammaRangeEx(minimum, maximum, step, 0); }

// In the stretch records value holds the automatic switch, and minimum and maximum hold the
// present levels instead of an allowed range.
int CamBayer::SetStretchEx(int low, int high, int automatic, int channel) {
  if (channel < 0 || channel > 2) return -2;
  ParamRecord& r = params_[channels_ == 1 ? 6 : 6 + channel];
  if (automatic) {
    // The stored levels stay as they are; StretchStep takes the levels from each frame's histogram
    // while the switch is on.
    r.value = 1;
    return 0;
  }
  r.value = 0;
  if (low < 0 || high > 255 || low >= high) {
    // Refused levels still end the automatic mode. The table is rebuilt from the last stored
    // levels because the automatic stretch has overwritten the working one.
    BuildStretchTable(r.minimum, r.maximum, r.Pending(), 256);
    r.changed = 1;
    return -2;
  }
  BuildStretchTable(low, high, r.Pending(), 256);
  r.minimum = static_cast<uint8_t>(low);
  r.maximum = static_cast<uint8_t>(high);
  // Needed even when the levels are the same as before, since the working table may still hold an
  // automatic stretch.
  r.changed = 1;
  return 0;
}
// Acts on channel 0; on colour models the other two channels are set through SetStretchEx.
int CamBayer::SetStretch(int low, int high, int automatic) { return SetStretchEx(low, high, automatic, 0); }

// Returns the levels in force, and the outputs may be null. The allowed limits come from
// GetStretchRangeEx.
int CamBayer::GetStretchEx(int* low, int* high, uint8_t* automatic, int channel) {
  if (channel < 0 || channel > 2) return -2;
  const ParamRecord& r = params_[channels_ == 1 ? 6 : 6 + channel];
  if (low) *low = r.minimum;
  if (high) *high = r.maximum;
  if (automatic) *automatic = r.value ? 1 : 0;
  return 0;
}
int CamBayer::GetStretch(int* low, int* high, uint8_t* automatic) { return GetStretchEx(low, high, automatic, 0); }
int CamBayer::GetStretchRangeEx(int* minimum, int* maximum, int* step, int channel) {
  if (channel < 0 || channel > 2) return -2;
  if (!minimum || !maximum || !step) return -2;
  *minimum = 0;
  *maximum = 255;
  *step = 1;
  return 0;
}
int CamBayer::GetStretchRange(int* minimum, int* maximum, int* step) {
  return GetStretchRangeEx(minimum, maximum, step, 0);
}

// Has no table to commit: AutoExposureStep reads the value directly on its next measurement.
void CamBayer::SetAETarget(int value) {
  ParamRecord& r = params_[5];
  if (value < r.minimum || value > r.maximum || value == r.value) return;
  r.value = static_cast<uint8_t>(value);
}
int CamBayer::GetAETarget() { return params_[5].value; }
int CamBayer::GetAETargetRange(int* minimum, int* maximum, int* step) {
  if (!params_[5].supported) return -4;
  if (!minimum || !maximum || !step) return -2;
  *minimum = params_[5].minimum;
  *maximum = params_[5].maximum;
  *step = params_[5].step;
  return 0;
}

void CamBayer::SetFlip(int code) { flip_ = static_cast<uint8_t>(code); }
int CamBayer::GetFlip() { return flip_; }
void CamBayer::SetRotate(int code) { rotate_ = static_cast<uint8_t>(code); }
int CamBayer::GetRotate() { return rotate_; }

void CamBayer::SetMonochrome(uint8_t on) {
  // Ignored on models without colour, where the getter answers -4.
  if (params_[1].supported) monochrome_ = on != 0;
}
int CamBayer::GetMonochrome(uint8_t* on) {
  if (!params_[1].supported) return -4;
  if (!on) return -2;
  *on = monochrome_ ? 1 : 0;
  return 0;
}
void CamBayer::SetColorEnhancement(uint8_t on) {
  if (params_[1].supported) colourEnhance_ = on != 0;
}
int CamBayer::GetColorEnhancement(uint8_t* on) {
  if (!params_[1].supported) return -4;
  if (!on) return -2;
  *on = colourEnhance_ ? 1 : 0;
  return 0;
}
void CamBayer::SetHistogramState(uint8_t on) { histogram_ = on != 0; }
int CamBayer::GetHistogramState(uint8_t* on) {
  if (!on) return -2;
  *on = histogram_ ? 1 : 0;
  return 0;
}

// ---- decoding ----

void CamBayer::CommitDecodeTables() {
  CommitTable(params_[9], 256);
  CommitTable(params_[0], 256);
  CommitTable(params_[6], 256);
  if (params_[1].supported) {
    CommitTable(params_[1], 65536);
    for (int i = 2; i <= 4; ++i) CommitTable(params_[i], 256);
    CommitTable(params_[7], 256);
    CommitTable(params_[8], 256);
    CommitTable(params_[10], 256);
    CommitTable(params_[11], 256);
  }
}

// Automatic levels come from the frame's own histogram. Manual levels use the committed tables,
// and the pass is skipped when all three records stand at 0..255.
void CamBayer::StretchStep(CamImage* out) {
  const bool a0 = params_[6].value, a1 = params_[7].value, a2 = params_[8].value;
  if (a0 || a1 || a2) {
    // The automatic stretch needs the histogram blocks: compute them when the
    // histogram stretch did not.
    if (!histogram_) ComputeHistogram(out);
    // With all channels automatic, one pair of levels from block 0 serves all three, so the
    // stretch does not shift the colours against each other.
    if (a0 && a1 && a2) {
      int low, high;
      HistogramLevels(out, 0, low, high);
      // Goes straight into the working table, because the levels belong to this frame and the
      // commit has already run.
      for (int i = 6; i <= 8; ++i) BuildStretchTable(low, high, params_[i].Working(), 256);
    } else {
      for (int i = 0; i < std::min(out->channels, uint8_t(3)); ++i) {
        if (!params_[6 + i].value) continue;
        int low, high;
        // A one-channel image has its levels in block 0; in a colour image channels 0 to 2 use
        // blocks 1 to 3.
        HistogramLevels(out, out->channels == 1 ? i : i + 1, low, high);
        BuildStretchTable(low, high, params_[6 + i].Working(), 256);
      }
    }
    ApplyStretch(out);
    return;
  }
  for (int i = 6; i <= 8; ++i) {
    if (params_[i].minimum != 0 || params_[i].maximum != 255) {
      ApplyStretch(out);
      return;
    }
  }
}

// The output buffer must hold a header as long as the raw one, the pixels of all channels and,
// when a histogram is computed, its blocks behind them.
int CamBayer::DecodeRaw2Image(CamImage* raw, uint8_t* output, int cropBorder) {
  DebugText("\n _raw2image\n");
  // Comes before the checks, so pending tables are taken over even if the frame is then refused.
  CommitDecodeTables();
  if (!raw || !output) return -2;
  if (raw->bits != 8 && raw->bits != 16) return -2;
  CamImage* out = PrepareDecode(raw, output, channels_);
  if (!(colourEnhance_ ? DemosaicColourTable(raw, out, bayerCode_) : DemosaicBilinear(raw, out, bayerCode_)))
    return -2;
  out->decoded = 1;
  // Removes 4 pixels on each side: 1288 x 968 becomes 1280 x 960. Size rule 0 below adds these 8
  // again when it compares capture sizes.
  if (cropBorder) CropImage(out, 4, 4, out->width - 8, out->height - 8);
  FinishDecode(raw, out, true, 0);
  return 0;
}

// Lays the output record over the caller's buffer; nothing is allocated. The output keeps the raw
// frame's depth and header length.
CamImage* CamBayer::PrepareDecode(CamImage* raw, uint8_t* output, int channels) {
  uint8_t* rawBytes = reinterpret_cast<uint8_t*>(raw);
  // Writes the record's own values back but takes the pixel pointer from its present address, as a
  // copied record may carry an old one.
  FillImageRecord(raw, raw->width, raw->height, 1, raw->bits, raw->headerLength, rawBytes + raw->headerLength,
                  raw->resolution, raw->decoded);
  CamImage* out = reinterpret_cast<CamImage*>(output);
  FillImageRecord(out, raw->width, raw->height, channels, raw->bits, raw->headerLength,
                  output + raw->headerLength, raw->resolution, 0);
  out->bayerPattern = raw->bayerPattern;
  return out;
}

void CamBayer::FinishDecode(CamImage* raw, CamImage* out, bool flip, int captureSizeRule) {
  // Comes before rotation and flip, because the reference was taken in the sensor's orientation.
  if (flatOn_) CorrectFlatField(out);
  RotateImage(out, rotate_);
  if (flip) FlipImage(out, flip_);
  // Code 0 stands for a sensor without a colour pattern. A colour camera switched to monochrome
  // keeps three channels and goes through ToneMapGrey.
  if (bayerCode_ == 0)
    ToneMapMono(out);
  else if (monochrome_)
    ToneMapGrey(out);
  else
    ToneMapColour(out);
  // Counted after tone mapping, so the automatic stretch works with the levels it will actually
  // change.
  if (histogram_) ComputeHistogram(out);
  StretchStep(out);
  // Comes last, so the saved files contain the finished image.
  CaptureStep(raw, out, captureSizeRule);
}

void CamBayer::ToneMapMono(CamImage* image) {
  // 100 and 128 are the neutral gamma and contrast; with both set the pixels are left untouched.
  const bool active = params_[9].value != 100 || params_[0].value != 128;
  if (!active || !image) return;
  const uint8_t* gamma = params_[9].Working();
  const uint8_t* contrast = params_[0].Working();
  uint8_t* p = ImagePixels(image);
  const size_t n = static_cast<size_t>(image->width) * image->height;
  // n is unsigned, so n - 2 in the loops would wrap to a huge count for fewer than two pixels.
  if (n < 2) return;
  if (image->bits == 8) {
    for (size_t i = 0; i < n - 2; ++i) p[i] = gamma[contrast[p[i]]];
  } else {
    for (size_t i = 0; i < n - 2; ++i) {
      p[2 * i + 1] = contrast[gamma[p[2 * i + 1]]];
      p[2 * i] = contrast[p[2 * i]];
    }
  }
}

// Copies the middle channel over the other two, which also happens when gamma and contrast are
// neutral. The image stays three-channel.
void CamBayer::ToneMapGrey(CamImage* image) {
  if (!image || image->channels != 3) return;
  const bool active = params_[9].value != 100 || params_[0].value != 128;
  const uint8_t* gamma = params_[9].Working();
  const uint8_t* contrast = params_[0].Working();
  uint8_t* p = ImagePixels(image);
  const size_t n = static_cast<size_t>(image->width) * image->height;
  if (n < 2) return;
  if (image->bits == 8) {
    for (size_t i = 0; i < n - 2; ++i) {
      uint8_t* px = p + 3 * i;
      uint8_t m = px[1];
      if (active) m = gamma[contrast[m]];
      px[0] = px[1] = px[2] = m;
    }
  } else {
    for (size_t i = 0; i < n - 2; ++i) {
      uint8_t* px = p + 6 * i;
      uint8_t lo = px[0], hi = px[1];
      if (active) {
        hi = contrast[gamma[hi]];
        lo = contrast[lo];
      }
      for (int k = 0; k < 3; ++k) {
        px[2 * k] = lo;
        px[2 * k + 1] = hi;
      }
    }
  }
}

// Applies gain, saturation, gamma and contrast in this order to the high byte of each sample,
// leaving out stages whose values are neutral.
void CamBayer::ToneMapColour(CamImage* image) {
  if (!image || image->channels != 3) return;
  const bool g = params_[2].supported &&
                 (params_[2].value != 64 || params_[3].value != 64 || params_[4].value != 64);
  const bool y = params_[9].value != 100 || params_[10].value != 100 || params_[11].value != 100;
  const bool c = params_[0].value != 128;
  const bool s = params_[1].supported && params_[1].value != 100;
  const int mode = (g ? 1 : 0) + 2 * (y ? 1 : 0) + 4 * (c ? 1 : 0) + 8 * (s ? 1 : 0);
  if (mode == 0) return;
  const uint8_t* gain[3] = {params_[2].Working(), params_[3].Working(), params_[4].Working()};
  const uint8_t* gam[3] = {params_[9].Working(), params_[10].Working(), params_[11].Working()};
  const uint8_t* con = params_[0].Working();
  const uint8_t* sat = params_[1].Working();
  uint8_t* p = ImagePixels(image);
  const size_t n = static_cast<size_t>(image->width) * image->height;
  if (n < 2) return;
  const size_t sb = image->bits == 16 ? 2 : 1;
  const size_t hiOff = sb - 1;
  for (size_t i = 0; i < n - 2; ++i) {
    uint8_t* px = p + 3 * sb * i;
    // Has to be read before the loop: channel 1 is overwritten in the second pass, yet the third
    // still needs its original value for the saturation.
    uint8_t middle = px[sb + hiOff];
    const uint8_t gMiddle = g ? gain[1][middle] : middle;
    for (int k = 0; k < 3; ++k) {
      uint8_t& hi = px[k * sb + hiOff];
      uint8_t v = (k == 1) ? gMiddle : (g ? gain[k][hi] : hi);
      // The row is the middle channel after its gain, the column this channel's value: 90 and 120
      // read entry 23160.
      if (s) v = sat[static_cast<size_t>(gMiddle) * 256 + v];
      if (y) v = gam[k][v];
      if (c) v = con[v];
      hi = v;
      if (sb == 2) {
        uint8_t& lo = px[k * sb];
        uint8_t w = g ? gain[k][lo] : lo;
        if (c) w = con[w];
        lo = w;
      }
    }
  }
}

// Puts the working stretch tables on the image. 8-bit samples and the high bytes of 16-bit samples
// go through 256 entries; one-channel 16-bit images with manual levels get a finer table.
void CamBayer::ApplyStretch(CamImage* image) {
  if (!image) return;
  uint8_t* p = ImagePixels(image);
  const size_t n = static_cast<size_t>(image->width) * image->height;
  if (image->channels == 1) {
    const uint8_t* t = params_[6].Working();
    if (image->bits == 8) {
      for (size_t i = 0; i < n; ++i) p[i] = t[p[i]];
    } else if (!params_[6].value) {
      std::vector<uint16_t> table(4096);
      // Raises the 8-bit levels to 12 bits. Low 16 and high 240 become 256 and 3840, and entry
      // 2048 becomes 1792 * 4095 / 3584 = 2047.
      const int l = params_[6].minimum * 16, h = params_[6].maximum * 16;
      for (int i = 0; i < 4096; ++i) {
        if (i < l)
          table[i] = 0;
        else if (i < h && h > l)
          table[i] = static_cast<uint16_t>((i - l) * 4095 / (h - l));
        else
          table[i] = 4095;
      }
      for (size_t i = 0; i < n; ++i) {
        const uint16_t v = static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        // The upper 12 bits select the entry and the result is moved back up, which clears the
        // lowest four bits: 32768 reads entry 2048 and becomes 32752.
        const uint16_t r = static_cast<uint16_t>(table[v >> 4] << 4);
        p[2 * i] = static_cast<uint8_t>(r & 0xFF);
        p[2 * i + 1] = static_cast<uint8_t>(r >> 8);
      }
    } else {
      // Automatic levels exist only in the working table, not in minimum and maximum, so the finer
      // table cannot be built here.
      for (size_t i = 0; i < n; ++i) p[2 * i + 1] = t[p[2 * i + 1]];
    }
    return;
  }
  if (image->channels != 3) return;
  const uint8_t* t[3] = {params_[6].Working(), params_[7].Working(), params_[8].Working()};
  const size_t sb = image->bits == 16 ? 2 : 1;
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      // Addresses the high byte of a sample: in 16-bit data pixel 10, channel 2 is byte 65.
      uint8_t& v = p[(3 * i + k) * sb + sb - 1];
      v = t[k][v];
    }
}

}  // namespace lumakern
