#pragma once
// Painting side of the image buffer. Drawing goes through the device contexts
// of the drawing layer (CDC, CPainterDC on a widget or a QImage), a device
// bitmap (CBitmap) is a 32-bit QImage, and palettes are colour tables. The 8-bit
// display image reaches the screen through our own colour-table loop into a
// reused 32-bit QImage (never through Qt's indexed conversion, which is far
// too slow for live frames).
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"

#include <QImage>

#include <memory>
#include <vector>

class CBaseDib;

// Clipboard types: the packed DIB (header, colour table, bits) exactly as the
// image holds it, for the analysis program; a palette as its entries (red,
// green, blue, flags); an enhanced metafile given by the caller.
inline constexpr char kPackedDibMimeType[] = "application/x-packed-dib";
inline constexpr char kPaletteMimeType[] = "application/x-palette-entries";
inline constexpr char kMetafileMimeType[] = "image/x-emf";

// Fills image (RGB32, the display image's size, top row first) from an 8-bit
// display image through its colour table. The QImage is reused when it already
// has that size and format. False for an empty image or one that is not 8-bit.
bool RenderDisplayImage(const CBaseDib& display, QImage& image);

// The picture of a packed DIB (8 bits through its table, 24 bits, 16 bits as
// 5-5-5), top row first, in image (reused when its size and format fit).
bool RenderPackedDib(const uint8_t* dib, size_t size, QImage& image);
