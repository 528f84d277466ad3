#pragma once
// Drawing a device-independent bitmap held in memory into a device context,
// as the platform's StretchDIBits and SetDIBitsToDevice do with the colours
// of the bitmap's own table (DIB_RGB_COLORS) and SRCCOPY.
//
// info is the bitmap's header (BITMAPINFOHEADER, 40 bytes) followed by its
// colour table; bits its rows (bottom-up for a positive height, top-down for
// a negative one), each padded to 4 bytes. 1, 4, 8 (through the table), 24
// and 32 bits per pixel are drawn. As on the platform the source rectangle of
// a bottom-up bitmap is measured from its bottom row.
//
// Stretching keeps, for each destination pixel, one source pixel (the
// COLORONCOLOR rule of StretchBlt, whatever the stretch mode): enlarged, the
// pixel under the destination pixel's centre; reduced, the first of those
// the destination pixel covers. Only the pixels inside the context's
// clipping and surface are computed, so drawing a large bitmap into a small
// window costs the window's size, not the bitmap's.
#include "platform/gdi/GdiTypes.h"

#include <cstdint>

class CDC;

// Colours of the bitmap's own table (the only use drawn here).
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;

// Answers the number of destination rows drawn (0 on failure: no surface, a
// header that is not a 40-byte info header, a bit count not listed above,
// an extent below 1, a raster operation other than SRCCOPY).
int StretchDIBits(CDC* dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const void* info, UINT usage, DWORD rop);
// One to one: width x height pixels from (xSrc, ySrc) to (xDest, yDest).
// startScan and scanLines must cover the whole bitmap (0 and its height);
// answers the number of scan lines (0 on failure).
int SetDIBitsToDevice(CDC* dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT scanLines, const void* bits, const void* info, UINT usage);
