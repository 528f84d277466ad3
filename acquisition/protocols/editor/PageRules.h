#pragma once
// The small rules of the protocol editor's pages that need no window: the
// palettes of the display page, the gamma typed, the code tables of the
// general page, the image name prefix, the lens presets of the live page,
// the UV activation choices and the bar title.

#include "acquisition/app/AcqProtocol.h"

#include <QString>

#include <array>
#include <cstdint>

namespace oz::protocols {

// ---- Display page
// Palette kind of a palette combo position (-1: none), and the position of a
// kind (-1: the selection stays).
int PaletteKindAtPosition(int position);
int PalettePositionOfKind(int32_t kind);
// The 256 entries of a two-colour palette (kinds 0 to 4, 6 and 7; false for
// other kinds, palette untouched). The reserved bytes are left as they are.
bool BuildPresetPalette(int32_t kind, std::array<SPaletteEntry, 256>& palette);

// What the gamma edit does with its text after the pause.
struct SGammaEdit
{
    bool store = false;   // x goes to the protocol (which clamps it)
    double value = 0.0;   // x
    bool rewrite = false; // the edit is rewritten with the protocol's gamma
};
SGammaEdit ParseGammaText(const QString& text, double currentGamma);
QString FormatGamma(double gamma);

// ---- General page
// -1 where there is no code or position.
int FileFormatAtPosition(int position);
int FileFormatPosition(int32_t code);
int BitDepthPosition(int32_t code, int cameraType);
int BitDepthAtPosition(int position, int cameraType);
// The prefix without the characters a file name cannot hold.
QString CleanImagePrefix(const QString& text);
// A stored folder as the pages show it: a fixed folder of the desktop
// platform ("c:\KDImages\gels") at the place that stands for it here, as the
// file dialogs open it. The protocol keeps the stored text.
QString ShownFolder(const QString& stored);

// ---- Live page
// The preset stored for a focus position typed in the grid, or false when it
// lies outside the calibration range [low, high].
bool FocusPresetForPosition(int reference, int typed, int low, int high, int32_t& preset);
int32_t BoundZoomPreset(int32_t value);

// ---- Exposure page
int32_t UvActivationTimeOfItem(int item);
int UvActivationItemOfTime(int32_t ms);
// The protocol name as the bar title shows it.
QString BarTitleName(const QString& name);
// Sample kind item of the sample combo (Rule 6; -1: the selection stays), and
// the sample kind of an item.
int SampleKindItem(int32_t acquisitionKind, int32_t sampleKind);
int32_t SampleKindOfItem(int32_t acquisitionKind, int item);

} // namespace oz::protocols
