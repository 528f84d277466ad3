/*
 * Keeps one 32-bit bitmap in ordinary memory and moves pictures in and out of it. CreateBitmap
 * sets up the header and the zeroed pixels; CaptureImage calls it itself, while CaptureFrom fills
 * a bitmap that must already exist. The two drawing methods go out through MakeBitmapCopy, whereas
 * the file and clipboard methods copy the stored bytes as they are. Storage runs bottom row first
 * and QImage top row first, so each crossing between the two flips the rows.
 */
#include "acquisition/view3d/GLMemoryDC.h"

#include "platform/core/File.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/MetaFileDC.h"
#include "platform/services/Services.h"
#include "platform/ui/WinMessages.h"

#include <QBuffer>
#include <QImage>

#include <cstring>
#include <new>
#include <vector>

namespace {

// At 4 bytes a pixel a row is already a multiple of four bytes, so rows follow each other without
// padding. The cast comes before the product so that it is not computed in int.
constexpr size_t kRowBytes(int width)
{
    return size_t(width) * 4;
}

} // namespace

CGLMemoryDC::CGLMemoryDC()
{
    Free();
}

CGLMemoryDC::~CGLMemoryDC()
{
    Free();
}

// m_bits points into m_bitmap, so the two must be cleared together. CreateBitmap relies on this to
// drop the previous picture, and it may be called again when nothing is held.
void CGLMemoryDC::Free()
{
    m_bitmap.reset();
    m_bits = nullptr;
    m_header = Header{};
    m_header.bmiHeader = BITMAPINFOHEADER{};
    m_header.bmiHeader.biSize = 0;
    m_header.bmiHeader.biPlanes = 0;
}

BOOL CGLMemoryDC::CreateBitmap(unsigned width, unsigned height)
{
    Free();
    // The 64-bit product is exact for sides up to 0x7FFFFFFF, and larger sides are refused on
    // their own. 23170 x 23170 needs 2147395600 bytes and passes; 30000 x 20000 needs 2400000000
    // and is refused.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    // The header's fields are 32-bit signed sizes; a DIB section of no
    // pixels or beyond them cannot be made.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || bytes > 0x7FFFFFFFu)
        return FALSE;
    BITMAPINFOHEADER& h = m_header.bmiHeader;
    h.biSize = BITMAPINFOHEADER::kSize;
    h.biWidth = int32_t(width);
    h.biHeight = int32_t(height);
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = uint32_t(bytes);
    // The trailing parentheses zero the pixels, which makes the new bitmap black. With nothrow a
    // failed allocation gives null, so it ends as FALSE rather than as an exception.
    m_bitmap.reset(new (std::nothrow) uint8_t[size_t(bytes)]());
    if (!m_bitmap) {
        // The header is already filled in at this point; left so, GetSize would report a bitmap
        // that does not exist.
        Free();
        return FALSE;
    }
    m_bits = m_bitmap.get();
    return TRUE;
}

void CGLMemoryDC::GetSize(int& width, int& height) const
{
    width = m_header.bmiHeader.biWidth;
    height = m_header.bmiHeader.biHeight;
}

// WriteBmpFile and CopyToClipboard pass 32 bits and a count of 0, so the table adds nothing to
// their sizes.
int CGLMemoryDC::ColourTableEntries(int bitCount, int count)
{
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return 0;
    default:
        return count;
    }
}

void CGLMemoryDC::CaptureFrom(CDC* source, const RECT& rect)
{
    if (!m_bitmap || !source)
        return;
    const int width = m_header.bmiHeader.biWidth, height = m_header.bmiHeader.biHeight;
    CDC memory;
    if (!memory.CreateCompatibleDC(source))
        return;
    CBitmap picture;
    if (!picture.CreateCompatibleBitmap(source, width, height))
        return;
    CBitmap* old = memory.SelectObject(&picture);
    memory.StretchBlt(0, 0, width, height, source, rect.left, rect.top, rect.right - rect.left,
                      rect.bottom - rect.top, SRCCOPY);
    // The picture has to leave the device context before its image is read and before both objects
    // are destroyed at the end of the method.
    memory.SelectObject(old);
    // Read the rows through the header: the bottom row first.
    const QImage image = picture.m_image.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < height && row < image.height(); ++row) {
        const uint8_t* src = image.constScanLine(height - 1 - row);
        std::memcpy(m_bits + size_t(row) * kRowBytes(width), src,
                    std::min(kRowBytes(width), size_t(image.bytesPerLine())));
    }
}

BOOL CGLMemoryDC::CaptureImage(const QImage& picture)
{
    // A null picture returns before CreateBitmap is reached, so an earlier bitmap stays. Any other
    // picture drops the earlier one, even if the new allocation then fails.
    if (picture.isNull() || !CreateBitmap(unsigned(picture.width()), unsigned(picture.height())))
        return FALSE;
    const int width = picture.width(), height = picture.height();
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < height; ++row)
        std::memcpy(m_bits + size_t(row) * kRowBytes(width), image.constScanLine(height - 1 - row), kRowBytes(width));
    return TRUE;
}

// Reads m_bits without testing it: callers check m_bitmap first. The result owns its own pixels,
// so drawing from it cannot alter the stored ones.
bool CGLMemoryDC::MakeBitmapCopy(CBitmap& bitmap) const
{
    const int width = m_header.bmiHeader.biWidth, height = m_header.bmiHeader.biHeight;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    for (int row = 0; row < height; ++row) {
        uint8_t* dst = image.scanLine(height - 1 - row);
        std::memcpy(dst, m_bits + size_t(row) * kRowBytes(width), kRowBytes(width));
        for (int x = 0; x < width; ++x)
            dst[4 * x + 3] = 0xFF; // an opaque picture whatever the fourth byte holds
    }
    bitmap.Attach(std::move(image));
    return true;
}

BOOL CGLMemoryDC::StretchTo(CDC* target, const RECT& rect) const
{
    if (!m_bitmap || !target)
        return FALSE;
    CBitmap picture;
    if (!MakeBitmapCopy(picture))
        return FALSE;
    CDC memory;
    if (!memory.CreateCompatibleDC(target))
        return FALSE;
    // The previous bitmap is kept so that it can be selected back before picture and memory go out
    // of scope.
    CBitmap* old = memory.SelectObject(&picture);
    const BOOL done = target->StretchBlt(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, &memory, 0,
                                         0, picture.Width(), picture.Height(), SRCCOPY);
    memory.SelectObject(old);
    return done;
}

// Takes the same route as StretchTo, but BitBlt keeps one bitmap pixel to one target pixel.
BOOL CGLMemoryDC::DrawAt(CDC* target, int x, int y) const
{
    if (!m_bitmap || !target)
        return FALSE;
    CBitmap picture;
    if (!MakeBitmapCopy(picture))
        return FALSE;
    CDC memory;
    if (!memory.CreateCompatibleDC(target))
        return FALSE;
    CBitmap* old = memory.SelectObject(&picture);
    const BOOL done = target->BitBlt(x, y, picture.Width(), picture.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
    return done;
}

BOOL CGLMemoryDC::WriteBmpFile(CFile& file) const
{
    if (!m_bitmap)
        return FALSE;
    const BITMAPINFOHEADER& h = m_header.bmiHeader;
    BITMAPFILEHEADER fileHeader;
    fileHeader.bfSize = 0;
    fileHeader.bfOffBits =
        uint32_t(BITMAPFILEHEADER::kSize + BITMAPINFOHEADER::kSize) + 4u * uint32_t(ColourTableEntries(h.biBitCount, 0));
    BITMAPINFOHEADER info;
    info.biSize = h.biSize;
    info.biWidth = h.biWidth;
    info.biHeight = h.biHeight;
    info.biPlanes = h.biPlanes;
    info.biBitCount = h.biBitCount;
    info.biCompression = h.biCompression;
    info.biSizeImage = h.biSizeImage;
    info.biClrUsed = h.biClrUsed;
    uint8_t head[BITMAPFILEHEADER::kSize + BITMAPINFOHEADER::kSize];
    fileHeader.Write(head);
    info.Write(head + BITMAPFILEHEADER::kSize);
    file.Write(head, sizeof(head));
    // biSizeImage is the byte count CreateBitmap allocated, and the rows are already in the
    // bottom-up order that a positive biHeight announces.
    file.Write(m_bits, h.biSizeImage);
    return TRUE;
}

void CGLMemoryDC::CopyToClipboard(CWnd* owner) const
{
    (void)owner; // the clipboard service hands over for this program
    if (!m_bitmap)
        return;
    const BITMAPINFOHEADER& h = m_header.bmiHeader;
    // The packed DIB: the 40-byte header, then the bits right behind it
    // (16 bytes more per colour-table entry, none for this bitmap).
    const size_t size = BITMAPINFOHEADER::kSize + size_t(h.biSizeImage) +
                        16 * size_t(ColourTableEntries(h.biBitCount, 0));
    // A 100 x 50 bitmap takes 40 + 20000 = 20040 bytes here. This second full-size block is the
    // allocation whose failure is caught and reported to the user.
    QByteArray dib;
    try {
        dib = QByteArray(qsizetype(size), '\0');
    } catch (const std::bad_alloc&) {
        oz::ClipboardService().Empty();
        AfxMessageBox(QStringLiteral("Not enough memory to transfert data to clipboard"), MB_OK);
        return;
    }
    auto* p = reinterpret_cast<uint8_t*>(dib.data());
    h.Write(p);
    std::memcpy(p + BITMAPINFOHEADER::kSize, m_bits, h.biSizeImage);

    // The DIB goes in first. The picture form is added only if recording, closing and encoding all
    // succeed; otherwise the DIB is handed over alone.
    std::vector<std::pair<QString, QByteArray>> formats{{QString::fromLatin1(kPackedDibFormat), dib}};
    // The picture, recorded as a stretch of the bitmap into its own size.
    CMetaFileDC recording;
    const RECT bounds{0, 0, h.biWidth, h.biHeight};
    if (recording.CreateEnhanced(nullptr, nullptr, &bounds, nullptr)) {
        StretchTo(&recording, bounds);
        if (std::unique_ptr<CEnhMetaFile> metafile = recording.CloseEnhanced()) {
            // The bytes stored under the metafile format name are the recorded picture encoded as
            // PNG.
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (metafile->Picture().save(&buffer, "PNG"))
                formats.emplace_back(QString::fromLatin1(kMetafileFormat), bytes);
        }
    }
    oz::ClipboardService().SetData(formats);
}
