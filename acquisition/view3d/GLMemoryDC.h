#pragma once
// CGLMemoryDC: one 32-bit device-independent bitmap kept in memory, so that a
// picture taken from the screen (a 3-D scene with its colour bar, a kinetics
// chart) can be printed, written to a BMP file or put on the clipboard. Rows
// are stored bottom-up, 4 bytes a pixel (blue, green, red, fourth byte as
// captured), right behind a 40-byte information header as in a packed DIB.
#include "platform/core/BitmapHeaders.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <memory>

class CDC;
class CFile;
class CWnd;
class QImage;

class CGLMemoryDC
{
public:
    CGLMemoryDC();
    virtual ~CGLMemoryDC();
    CGLMemoryDC(const CGLMemoryDC&) = delete;
    CGLMemoryDC& operator=(const CGLMemoryDC&) = delete;

    // Replaces any bitmap by a new, black one of that size; FALSE (and no
    // bitmap) when it cannot be made.
    BOOL CreateBitmap(unsigned width, unsigned height);
    // Stretch-copies the rectangle of the source onto the whole bitmap; does
    // nothing without a bitmap.
    void CaptureFrom(CDC* source, const RECT& rect);
    // Sizes the bitmap to the picture and copies it (a frame read back from
    // OpenGL, say); FALSE when the bitmap cannot be made.
    BOOL CaptureImage(const QImage& picture);
    // Stretches the whole bitmap into the rectangle; the stretch's result.
    BOOL StretchTo(CDC* target, const RECT& rect) const;
    // Sets the bitmap's pixels unscaled at (x, y).
    BOOL DrawAt(CDC* target, int x, int y) const;
    // Puts the bitmap on the clipboard as a packed DIB and as a picture
    // (enhanced metafile). A clipboard that cannot be opened changes nothing.
    void CopyToClipboard(CWnd* owner) const;
    // Writes the bitmap as a BMP file (file-size field 0, pixels at offset
    // 54); FALSE without a bitmap. File errors pass to the caller.
    BOOL WriteBmpFile(CFile& file) const;
    // Deletes the bitmap and clears header and bits.
    void Free();

    void GetSize(int& width, int& height) const;
    bool HasBitmap() const { return m_bitmap != nullptr; }
    const BITMAPINFOHEADER& GetHeader() const { return m_header.bmiHeader; }
    // The pixels, bottom row first (null without a bitmap).
    const uint8_t* GetBits() const { return m_bits; }

    // Colour-table entries of a bitmap: 0 for 1, 4, 8, 16, 24 and 32 bits;
    // for any other bit count the count given.
    static int ColourTableEntries(int bitCount, int count);

    // Clipboard format names of the two forms.
    static constexpr char kPackedDibFormat[] = "application/x-packed-dib";
    static constexpr char kMetafileFormat[] = "image/x-emf";

private:
    struct Header
    {
        BITMAPINFOHEADER bmiHeader;
        uint32_t bmiColors = 0;
    };
    // The bottom-up pixels as a top-down 32-bit picture's bytes and back.
    bool MakeBitmapCopy(class CBitmap& bitmap) const;

    std::unique_ptr<uint8_t[]> m_bitmap; // the DIB section's memory
    Header m_header;
    uint8_t* m_bits = nullptr;           // into m_bitmap
};
