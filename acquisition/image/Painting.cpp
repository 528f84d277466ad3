// Painting of display images: the colour-table loop into a 32-bit QImage.
#include "acquisition/image/Painting.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibAccess.h"

#include <QImage>

#include <algorithm>
#include <cstring>

using namespace oz::dib;

bool RenderDisplayImage(const CBaseDib& display, QImage& image)
{
    Locked lock(display);
    if (!lock.ok() || lock.layout().bitCount != 8)
        return false;
    const int w = lock.width(), h = lock.height();
    if (image.width() != w || image.height() != h || image.format() != QImage::Format_RGB32)
        image = QImage(w, h, QImage::Format_RGB32);
    if (w > 0 && h > 0 && image.isNull())
        return false;
    uint32_t table[256];
    const int entries = int(std::min<size_t>(256, lock.layout().tableBytes / 4));
    const uint8_t* t = lock.base() + lock.layout().tableOffset;
    for (int i = 0; i < 256; ++i) {
        if (i < entries)
            table[i] = 0xFF000000u | (uint32_t(t[4 * i + 2]) << 16) | (uint32_t(t[4 * i + 1]) << 8) | t[4 * i];
        else
            table[i] = 0xFF000000u;
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = lock.row(y);
        auto* d = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            d[x] = table[s[x]];
    }
    return true;
}
