#pragma once
// Painting side of the image buffer: the 8-bit display image reaches the
// screen through our own colour-table loop into a reused 32-bit QImage (never
// through Qt's indexed conversion, which is far too slow for live frames).
class CBaseDib;
class QImage;

// Fills image (RGB32, the display image's size, top row first) from an 8-bit
// display image through its colour table. The QImage is reused when it already
// has that size and format. False for an empty image or one that is not 8-bit.
bool RenderDisplayImage(const CBaseDib& display, QImage& image);
