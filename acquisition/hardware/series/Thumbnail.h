#pragma once
// The thumbnail cache of the image series: 100 x 100 copies of the series'
// images at their own depth, kept as TIFF files with a display-state block,
// built when missing or stale and reused otherwise.
#include <QString>

#include <array>
#include <cstdint>

class CDib;
class CMemFileBuffer;

// A 256-entry palette as stored: blue, green, red, reserved per entry.
using ThumbnailPalette = std::array<uint8_t, 1024>;

// Reads the palette and the inverse flag of a display-state block. With an
// empty buffer the fallback palette is taken and the inverse flag is left
// alone; a block too short for the palette and its five values fails.
bool ReadDisplayBlock(ThumbnailPalette& palette, CMemFileBuffer& block, bool& inverse, const ThumbnailPalette& fallback);

// The grey ramp (entry k = k, k, k).
ThumbnailPalette GreyPalette();

// Loads the thumbnail of imagePath (cached at thumbnailPath) into target,
// its display-state block going to block, and marks it as a catalogue image:
// - without rebuild, a cached thumbnail that is not older than its image is
//   read as it is;
// - otherwise the image is read, and a deep grey image (10 to 16 bits) gets
//   a new 100 x 100 thumbnail of its depth: the whole image averaged down,
//   the automatic window widened to the depth's minimum span, and the block
//   with the source's palette, gamma, display option, sharpen and inverse
//   flags. The saved thumbnail is then read back into target.
// With direct, the image itself is read instead of its thumbnail. False for
// an image that cannot be read and for 8-bit or colour images, which get no
// thumbnail. fallbackPalette stands in for an image without a block.
bool LoadThumbnail(CDib& target, const QString& imagePath, const QString& thumbnailPath, CMemFileBuffer& block,
                   bool rebuild, bool direct, const ThumbnailPalette& fallbackPalette);

// The thumbnail of an audit-mode image already read into image (the audit
// document's displayed image): its automatic window is set and a 100 x 100
// copy of its depth is saved at thumbnailPath with the older, shorter block
// (the palette and five zero values). image keeps the full image. False for
// 8-bit or colour images and when the file cannot be written.
bool BuildAuditThumbnail(CDib& image, const QString& thumbnailPath, const ThumbnailPalette& palette);

// Gives a loaded thumbnail the colours of its block: its palette (a grey
// ramp when the block's palette kind is 0, the fallback palette when the
// block is empty), reversed when the block's inverse flag is set, as the
// colour table of the thumbnail's display image. False for a block too
// short to read.
bool ApplyThumbnailBlock(CDib& thumbnail, CMemFileBuffer& block, const ThumbnailPalette& fallbackPalette);

// Widens a shown thumbnail's window to the narrowest its depth allows (see
// DisplayMinimumSpan) and rebuilds its display image.
void EnsureMinimumSpan(CDib& thumbnail);
