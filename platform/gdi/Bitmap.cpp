// Device bitmaps.
#include "platform/gdi/Bitmap.h"

#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"

#include <cstring>

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    // The product is taken in 64 bits so that it cannot overflow. 16384 x 16384 is exactly 2^28
    // and still passes. A zero side is accepted here and becomes 1 below, whereas CreateBitmap
    // refuses it.
    if (m_stock || width < 0 || height < 0 || int64_t(width) * height > (int64_t(1) << 28))
        return 0;
    const CBitmap* current = dc ? dc->GetCurrentBitmap() : nullptr;
    // Only the flag is taken from the bitmap now selected; the pixels are 32-bit either way.
    const bool mono = dc && dc->IsMemoryDC() && current && current->IsMonochrome();
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    if (image.isNull())
        return 0;
    image.fill(0xFF000000u);
    m_image = std::move(image);
    m_monochrome = mono;
    m_created = true;
    return 1;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (m_stock || width <= 0 || height <= 0 || planes != 1 || int64_t(width) * height > (int64_t(1) << 28))
        return 0;
    if (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return 0;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return 0;
    image.fill(0xFF000000u);
    const auto* src = static_cast<const uint8_t*>(bits);
    // Rows are word (16-bit) aligned in the platform's bitmap bits.
    const size_t stride = ((size_t(width) * bitsPerPixel + 15) / 16) * 2;
    for (int y = 0; src && y < height; ++y) {
        const uint8_t* s = src + size_t(y) * stride;
        auto* d = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 9 reads byte 1 shifted right by 6. The
            // deeper formats store blue, green, red, and the fourth byte of a 32-bit pixel is
            // ignored in favour of full alpha.
            if (bitsPerPixel == 1)
                d[x] = ((s[x / 8] >> (7 - (x & 7))) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
            else if (bitsPerPixel == 24)
                d[x] = 0xFF000000u | (uint32_t(s[3 * x + 2]) << 16) | (uint32_t(s[3 * x + 1]) << 8) | s[3 * x];
            else
                d[x] = 0xFF000000u | (uint32_t(s[4 * x + 2]) << 16) | (uint32_t(s[4 * x + 1]) << 8) | s[4 * x];
        }
    }
    m_image = std::move(image);
    m_monochrome = bitsPerPixel == 1;
    m_created = true;
    return 1;
}

void CBitmap::Attach(QImage image)
{
    // The format has to be read before the move empties the image.
    m_monochrome = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
    m_image = std::move(image);
    m_created = !m_image.isNull();
}

void CBitmap::MakeDrawable()
{
    const QImage::Format f = m_image.format();
    if (m_image.isNull() || f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
        f == QImage::Format_ARGB32_Premultiplied)
        return;
    // Converts by bit value and not by the picture's colour table: index 1 becomes white and 0
    // black.
    if (m_monochrome) {
        QImage out(m_image.size(), QImage::Format_RGB32);
        for (int y = 0; y < m_image.height(); ++y) {
            auto* d = reinterpret_cast<uint32_t*>(out.scanLine(y));
            for (int x = 0; x < m_image.width(); ++x)
                d[x] = m_image.pixelIndex(x, y) ? 0xFFFFFFFFu : 0xFF000000u;
        }
        m_image = std::move(out);
        return;
    }
    m_image = m_image.convertToFormat(m_image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                : QImage::Format_RGB32);
}

CBitmap::~CBitmap()
{
    // The context holds plain pointers to this bitmap and to its image, so it must let go before
    // they disappear.
    if (m_selectedInto)
        m_selectedInto->BitmapDestroyed(this);
}

BOOL CBitmap::DeleteObject()
{
    // A context that has the bitmap selected draws straight into m_image.
    if (m_selectedInto)
        return 0;
    m_image = QImage();
    m_monochrome = false;
    return CGdiObject::DeleteObject();
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    QImage image = oz::res::LoadBitmapResource(id);
    if (image.isNull())
        return 0;
    Attach(std::move(image));
    return 1;
}
