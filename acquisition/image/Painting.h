#pragma once
// Painting side of the image buffer. Drawing goes through QPainter: a device
// context (CDC) wraps a painter on a widget or on a QImage, a device bitmap
// (CBitmap) is a 32-bit QImage, and palettes are colour tables. The 8-bit
// display image reaches the screen through our own colour-table loop into a
// reused 32-bit QImage (never through Qt's indexed conversion, which is far
// too slow for live frames).
#include "acquisition/image/DeviceContext.h"

#include <QImage>

#include <memory>
#include <vector>

class CBaseDib;
class CPalette;
class QPaintDevice;

// Clipboard types: the packed DIB (header, colour table, bits) exactly as the
// image holds it, for the analysis program; a palette as its entries (red,
// green, blue, flags); an enhanced metafile given by the caller.
inline constexpr char kPackedDibMimeType[] = "application/x-packed-dib";
inline constexpr char kPaletteMimeType[] = "application/x-palette-entries";
inline constexpr char kMetafileMimeType[] = "image/x-emf";

// A device bitmap: a 32-bit picture (or an indexed or monochrome one when
// made so), top row first.
class CBitmap
{
public:
    CBitmap() = default;
    explicit CBitmap(QImage image) : m_image(std::move(image)) {}
    bool IsNull() const { return m_image.isNull(); }
    void DeleteObject() { m_image = QImage(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }

    QImage m_image;
};

// A device context over a QPainter. Constructed on a paint device (a widget
// or an image) it draws there; a memory context (CreateCompatibleDC) draws
// into the bitmap selected into it, which it keeps.
class CPainterDC : public CDC
{
public:
    CPainterDC();
    explicit CPainterDC(QPaintDevice* device);
    ~CPainterDC() override;

    QPainter* GetPainter() override;

    // Makes this an empty memory context (no bitmap yet).
    bool CreateCompatibleDC();
    bool IsMemoryDC() const { return m_memory; }
    // Selects a bitmap into a memory context; the previous one is dropped.
    bool SelectBitmap(const CBitmap& bitmap);
    // The bitmap of a memory context (null for others or when none is selected).
    CBitmap* GetCurrentBitmap();

    // The palette selected into the context (as background or not).
    CPalette* SelectPalette(CPalette* palette, bool background);
    CPalette* GetCurrentPalette() const { return m_palette; }

    // Saved states of the painter; RestoreDC(-1) restores the last one.
    int SaveDC();
    bool RestoreDC(int saved);

private:
    void EndPainter();

    std::unique_ptr<QPainter> m_painter;
    bool m_memory = false;
    CBitmap m_bitmap;
    CPalette* m_palette = nullptr;
    int m_saved = 0;
};

// Fills image (RGB32, the display image's size, top row first) from an 8-bit
// display image through its colour table. The QImage is reused when it already
// has that size and format. False for an empty image or one that is not 8-bit.
bool RenderDisplayImage(const CBaseDib& display, QImage& image);

// The picture of a packed DIB (8 bits through its table, 24 bits, 16 bits as
// 5-5-5), top row first, in image (reused when its size and format fit).
bool RenderPackedDib(const uint8_t* dib, size_t size, QImage& image);
