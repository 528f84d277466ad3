#pragma once
// The palette-and-display block that an image file of the analysis program
// carries beside its pixels (little-endian): the 1024-byte palette (written
// from entry 255 down when inverted), palette code, document display low and
// high, image display low and high (int32 each), gamma (float, present only
// in blocks longer than 1048 bytes), palette index (4 bytes), display-frozen
// flag and inverted flag (a byte each): 1054 bytes in all. Shorter blocks are
// read up to their first missing field.
#include <QByteArray>

#include <array>
#include <cstdint>

namespace lanix {

struct SPaletteBlock
{
    std::array<uint8_t, 1024> palette{};
    int32_t paletteCode = 1;
    int32_t docLow = 0, docHigh = 0;
    int32_t imageLow = 0, imageHigh = 0;
    float gamma = 1.0f;
    int32_t paletteIndex = 0;
    uint8_t frozen = 0;
    uint8_t inverted = 0;

    // Which fields the block held.
    bool hasPalette = false, hasCode = false, hasDocRange = false, hasImageRange = false, hasGamma = false,
         hasPaletteIndex = false, hasFrozen = false, hasInverted = false;
};

constexpr int kPaletteBlockBytes = 1054;

// Reads what the block holds: the palette in entry order (an inverted block's
// palette comes back turned round), a code above 5 decreased by 1, an image
// low above the image high becoming 0.
SPaletteBlock ReadPaletteBlock(const uint8_t* data, size_t size);
// The full block (palette given in entry order; written reversed when inverted).
QByteArray WritePaletteBlock(const SPaletteBlock& block);

} // namespace lanix
