#pragma once
// Free functions of the display mapping on packed DIB addresses and blocks.
#include <cstddef>
#include <cstdint>

class CBaseDib;
class CGlobalMemory;

// Full scale of a header: 1, 15, 255, 65535 or 16777215 for 2, 4, 8, 16 or
// 24 bits per pixel, 0 for any other count; a null header counts as 8 bits.
uint32_t DIBFullScale(const uint8_t* header);
// Entry i := 255 - i for the 256 entries at table.
void SetInvertedGreyTable(uint8_t* table);
// True when one of the colour-table entries 1..count of the block is not grey,
// or when the block cannot be read.
bool HasColorMarksInBlock(int count, const CGlobalMemory& block);
// True when one of the entries 0..count - 1 of the header's table differs from (i, i, i).
bool HasColorEntries(int count, const uint8_t* header);
// Copies the header's colour table into the image's table.
void CopyColorTableFromHeader(const uint8_t* header, CBaseDib* image);
// Width and height of a packed DIB block, each as 16 bits; (0, 0) when unreadable.
void GetDIBDimensions(const CGlobalMemory& block, uint16_t& width, uint16_t& height);

// The least and the largest of the 16-bit samples of a block of rows (width
// samples each, the rows stride bytes apart, samples little-endian); (65535,
// 0) for an empty block.
void WordRangeOfRows(const uint8_t* bits, size_t stride, int width, int height, uint16_t& low, uint16_t& high);
// out sample := table[in sample] for a block of 16-bit rows into 8-bit rows;
// the table holds all 65536 levels. A table that rises (or falls) step by
// step runs as integer arithmetic, checked against the whole table first.
void MapWordRowsThroughTable(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int width,
                             int height, const uint8_t* table);
// out sample := (clamp(v, low, high) - low) x 255 / (high - low) for each
// 16-bit sample v of a block of rows (high > low), complemented (255 - x) when
// invert is set: the same bytes as MapWordRowsThroughTable with that table.
// The integer form of the last range is kept per thread for the next call.
void SpreadWordRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int width, int height,
                    uint16_t low, uint16_t high, bool invert);
// SpreadWordRows that also gives the rows' own least and largest sample (as
// WordRangeOfRows does), each row read from memory once for both: for a
// caller that expects the rows to span [low, high] and spreads them again
// when they do not.
void SpreadWordRowsMeasured(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int width,
                            int height, uint16_t low, uint16_t high, bool invert, uint16_t& seenLow,
                            uint16_t& seenHigh);
// Gives image a new 8-bit grey block of width x height (the header and grey
// table of CBaseDib::Create) whose pixel rows are left uncleared, for a
// caller that writes every byte of every row, padding included, before
// anyone reads them; false (the image unchanged) when the block cannot be had.
bool CreateGrey8ForWriting(CBaseDib& image, int width, int height);
