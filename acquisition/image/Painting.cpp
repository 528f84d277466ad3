// Painting of images into device contexts (QPainter), the memory device
// context, device bitmaps and the clipboard.
#include "acquisition/image/Painting.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/Palette.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/gdi/DibBlit.h"
#include "platform/gdi/MetaFileDC.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cstring>

using namespace oz::dib;

// ---------------------------------------------------------------- packed DIB to picture

namespace {

// The picture of the parts of a packed DIB: header, colour table (entries of
// 4 bytes) and bits (rows bottom-up unless the height is negative).
bool RenderParts(const uint8_t* header, const uint8_t* table, int tableEntries, const uint8_t* bits, int width,
                 int height, int bitCount, bool topDown, QImage& image)
{
    if (!header || !bits || width < 0 || height < 0)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    if (image.width() != width || image.height() != height || image.format() != QImage::Format_RGB32)
        image = QImage(width, height, QImage::Format_RGB32);
    if (width > 0 && height > 0 && image.isNull())
        return false;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        if (table && i < tableEntries)
            colours[i] = 0xFF000000u | (uint32_t(table[4 * i + 2]) << 16) | (uint32_t(table[4 * i + 1]) << 8) |
                         table[4 * i];
        else
            colours[i] = 0xFF000000u;
    }
    const size_t stride = StrideFor(bitCount, width);
    // An 8-bit table that is the grey ramp but for a few entries (the
    // saturation mark) is drawn as grey arithmetic, then those entries are
    // looked up; a picture that is mostly such entries goes back to the table.
    uint8_t marks[256];
    int markCount = 0;
    for (int i = 0; i < 256; ++i)
        if (colours[i] != (0xFF000000u | (uint32_t(i) * 0x010101u)))
            marks[markCount++] = uint8_t(i);
    bool grey = bitCount == 8 && markCount <= 8;
    // A picture of more than 8 MiB leaves the caches before it is painted:
    // its grey rows are written past them.
    const bool stream = size_t(width) * size_t(height) * 4 > (size_t(8) << 20);
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = bits + size_t(topDown ? y : height - 1 - y) * stride;
        auto* d = reinterpret_cast<uint32_t*>(image.scanLine(y));
        switch (bitCount) {
        case 8:
            if (grey) {
                oz::dib::kernels::ExpandGrey(s, d, width, stream);
                int patched = 0;
                for (int k = 0; k < markCount; ++k)
                    for (auto* p = static_cast<const uint8_t*>(std::memchr(s, marks[k], size_t(width))); p;
                         p = static_cast<const uint8_t*>(std::memchr(p + 1, marks[k], size_t(s + width - p - 1)))) {
                        if (stream && patched == 0)
                            oz::dib::kernels::StreamFence();   // the row's streamed pixels before its marks
                        d[p - s] = colours[marks[k]];
                        ++patched;
                    }
                grey = patched <= width / 16;
                break;
            }
            for (int x = 0; x < width; ++x)
                d[x] = colours[s[x]];
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                d[x] = 0xFF000000u | (uint32_t(s[3 * x + 2]) << 16) | (uint32_t(s[3 * x + 1]) << 8) | s[3 * x];
            break;
        case 32:
            for (int x = 0; x < width; ++x)
                d[x] = 0xFF000000u | (uint32_t(s[4 * x + 2]) << 16) | (uint32_t(s[4 * x + 1]) << 8) | s[4 * x];
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                const uint32_t v = Rd16(s + 2 * x);
                auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
                d[x] = 0xFF000000u | (five((v >> 10) & 31) << 16) | (five((v >> 5) & 31) << 8) | five(v & 31);
            }
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                d[x] = colours[(x & 1) ? (s[x / 2] & 15) : (s[x / 2] >> 4)];
            break;
        default:
            for (int x = 0; x < width; ++x)
                d[x] = colours[(s[x / 8] >> (7 - (x & 7))) & 1];
            break;
        }
    }
    if (stream)
        oz::dib::kernels::StreamFence();
    (void)header;
    return true;
}

bool RenderLocked(const uint8_t* base, size_t size, QImage& image)
{
    Layout l;
    if (!GetLayout(base, size, l))
        return false;
    const bool topDown = !l.core && DIBHeight(base) < 0;
    return RenderParts(base, base + l.tableOffset, int(l.tableBytes / (l.core ? 3 : 4)), base + l.bitsOffset, l.width,
                       l.height, l.bitCount, topDown, image);
}

// The picture painting reuses between calls (the user-interface thread only).
QImage& Scratch()
{
    static QImage picture;
    return picture;
}

CPainterDC* AsPainterDC(CDC* dc) { return dynamic_cast<CPainterDC*>(dc); }

// Selects the image's palette into the context (as a background palette) for
// the guard's lifetime.
class PaletteSelection
{
public:
    PaletteSelection(CDC* dc, CPalette* palette) : m_dc(AsPainterDC(dc))
    {
        if (m_dc)
            m_old = m_dc->SelectPalette(palette, true);
    }
    ~PaletteSelection()
    {
        if (m_dc)
            m_dc->SelectPalette(m_old, true);
    }
    PaletteSelection(const PaletteSelection&) = delete;
    PaletteSelection& operator=(const PaletteSelection&) = delete;

private:
    CPainterDC* m_dc;
    CPalette* m_old = nullptr;
};

QPainter* PainterOf(CDC* dc)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (p)
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);   // colour on colour
    return p;
}

bool ClipboardAvailable()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::clipboard();
}

QByteArray PaletteBytes(const CPalette* palette)
{
    QByteArray bytes;
    if (!palette)
        return bytes;
    for (const PALETTEENTRY& e : palette->m_entries) {
        bytes.append(char(e.peRed));
        bytes.append(char(e.peGreen));
        bytes.append(char(e.peBlue));
        bytes.append(char(e.peFlags));
    }
    return bytes;
}

QByteArray BlockBytes(CGlobalMemory& block)
{
    CGlobalLock lock(block);
    if (!lock.data())
        return {};
    return QByteArray(reinterpret_cast<const char*>(lock.data()), qsizetype(block.Size()));
}

std::unique_ptr<CPalette> g_screenPalette;   // the last screen palette made

} // namespace

bool RenderPackedDib(const uint8_t* dib, size_t size, QImage& image)
{
    return dib && RenderLocked(dib, size, image);
}

bool RenderDisplayImage(const CBaseDib& display, QImage& image)
{
    Locked lock(display);
    if (!lock.ok() || lock.layout().bitCount != 8)
        return false;
    return RenderLocked(lock.base(), display.GetSize(), image);
}

// ---------------------------------------------------------------- painting

bool CBaseDib::Paint(CDC* dc, const QRect& destination, bool noStretch)
{
    Locked lock(*this);
    if (!lock.base())
        return false;
    PaletteSelection palette(dc, m_pPalette.get());
    // A context over a picture in memory (a window's, a memory bitmap's)
    // takes the bits as they are, each pixel it shows looked up once: no
    // 32-bit picture of the whole image is made (64 MiB for a gel of
    // 4096 x 4096 drawn at a quarter of its size).
    const QRect to = m_bUnscaled || noStretch ? QRect(destination.topLeft(), QSize(lock.width(), lock.height()))
                                              : destination;
    if (dc && !to.isEmpty() &&
        StretchDIBits(dc, to.left(), to.top(), to.width(), to.height(), 0, 0, lock.width(), lock.height(), lock.bits(),
                      lock.base(), DIB_RGB_COLORS, SRCCOPY) != 0)
        return true;
    QImage& picture = Scratch();
    if (!RenderLocked(lock.base(), GetSize(), picture))
        return true;
    if (QPainter* p = PainterOf(dc)) {
        if (m_bUnscaled || noStretch)
            p->drawImage(destination.topLeft(), picture);
        else
            p->drawImage(destination, picture, picture.rect());
    }
    return true;
}

bool CBaseDib::PaintRect(CDC* dc, const QRect& destination, const QRect& source, bool noStretch)
{
    Locked lock(*this);
    if (!lock.base())
        return false;
    PaletteSelection palette(dc, m_pPalette.get());
    QImage& picture = Scratch();
    if (!RenderLocked(lock.base(), GetSize(), picture))
        return true;
    // Scan lines from (height - bottom - 1), counted from the bottom of the
    // bits, for bottom - top lines: picture rows top + 1 .. bottom.
    const int top = source.top(), bottom = source.top() + source.height();
    const int first = top + 1, last = std::min(bottom, lock.height() - 1);
    QPainter* p = PainterOf(dc);
    if (!p || last < first)
        return true;
    const QRect from(source.left(), first, source.width(), last - first + 1);
    if (noStretch) {
        // Unscaled at the destination's origin, at most the destination's size.
        const QRect clip(from.left(), from.top(), std::min(from.width(), destination.width()),
                         std::min(from.height(), destination.height()));
        p->drawImage(destination.topLeft(), picture, clip);
    } else {
        // Every painter device here can stretch.
        p->drawImage(destination, picture, from);
    }
    return true;
}

bool CBaseDib::PaintBitsStretched(const uint8_t* header, CDC* dc, const uint8_t* bits, int sourceWidth,
                                  int sourceHeight, int left, int top, int right, int bottom, bool clamp)
{
    if (!header || !dc || !bits)
        return false;
    if (clamp) {
        right = std::min(right, 2080);
        bottom = std::min(bottom, 2080);
    }
    const int bitCount = DIBBitCount(header);
    const bool core = DIBHeaderSize(header) == BITMAPCOREHEADER::kSize;
    const int entries = core ? 0 : int(DIBPaletteSize(header) / 4);
    QImage& picture = Scratch();
    if (RenderParts(header, header + DIBHeaderSize(header), entries, bits, sourceWidth, sourceHeight, bitCount,
                    !core && DIBHeight(header) < 0, picture))
        if (QPainter* p = PainterOf(dc))
            p->drawImage(QRect(left, top, right - left, bottom - top), picture, picture.rect());
    return false;
}

bool CBaseDib::PaintStretched(CDC* dc, int left, int top, int right, int bottom, bool clamp)
{
    Locked lock(*this);
    if (!lock.ok())
        return false;
    PaletteSelection palette(dc, m_pPalette.get());
    PaintBitsStretched(lock.base(), dc, lock.bits(), lock.width(), lock.height(), left, top, right, bottom, clamp);
    return true;
}

bool CBaseDib::PaintImageCopy(CDC* dc, const CBaseDib& image)
{
    CGlobalMemory copy = image.DuplicateBlock();
    if (copy.IsNull())
        return false;
    CGlobalLock lock(copy);
    QImage picture;
    if (lock.data() && RenderLocked(lock.data(), copy.Size(), picture))
        if (QPainter* p = PainterOf(dc))
            p->drawImage(QPoint(0, 0), picture);
    return true;
}

bool CBaseDib::PaintCopy(CDC* dc) { return PaintImageCopy(dc, *this); }

// ---------------------------------------------------------------- memory device context

CDC* CBaseDib::CreateCompatibleMemDC(CDC* dc, int width, int height, CBitmap& bitmap)
{
    std::unique_ptr<CPainterDC> created;
    CPainterDC* target = AsPainterDC(dc);
    if (!dc) {
        created = std::make_unique<CPainterDC>();
        target = created.get();
    }
    if (!target)
        return nullptr;
    bitmap.DeleteObject();
    target->CreateCompatibleDC();
    bitmap.m_image = QImage(std::max(0, width), std::max(0, height), QImage::Format_RGB32);
    if (!bitmap.IsNull())
        bitmap.m_image.fill(Qt::white);
    target->SelectBitmap(bitmap);
    created.release();
    return target;
}

CDC* CBaseDib::CreateMemDC(int width, int height)
{
    CBitmap bitmap;
    CDC* dc = CreateCompatibleMemDC(m_pMemDC.get(), width, height, bitmap);
    if (!dc)
        return nullptr;
    if (dc != m_pMemDC.get())
        m_pMemDC.reset(dc);
    if (CPainterDC* p = AsPainterDC(dc))
        p->SaveDC();
    return dc;
}

void CBaseDib::DeleteMemDC()
{
    if (!m_pMemDC)
        return;
    if (CPainterDC* p = AsPainterDC(m_pMemDC.get()))
        p->RestoreDC(-1);
    m_pMemDC.reset();
}

// ---------------------------------------------------------------- device bitmaps and palettes

std::unique_ptr<CBitmap> CBaseDib::CreateDeviceBitmap(const CGlobalMemory& block, const CPalette* /*palette*/)
{
    auto& b = const_cast<CGlobalMemory&>(block);
    if (b.IsNull())
        return nullptr;
    CGlobalLock lock(b);
    if (!lock.data())
        return nullptr;
    auto bitmap = std::make_unique<CBitmap>();
    if (!RenderLocked(lock.data(), b.Size(), bitmap->m_image))
        return nullptr;
    return bitmap;
}

CGlobalMemory CBaseDib::BitmapToPackedDIB(const CBitmap& bitmap, const CPalette* palette, int resolution)
{
    if (bitmap.IsNull())
        return {};
    const QImage& image = bitmap.m_image;
    const int depth = image.depth();
    const int bitCount = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
    const int w = image.width(), h = image.height();
    const size_t tableBytes = 4 * size_t((uint32_t(1) << bitCount) & 0xFFFF);
    const size_t stride = StrideFor(bitCount, w);
    const size_t imageSize = stride * size_t(h);
    CGlobalMemory block = CGlobalMemory::Alloc(BITMAPINFOHEADER::kSize + tableBytes + imageSize);
    if (!block)
        return {};
    {
        CGlobalLock lock(block);
        uint8_t* p = lock.data();
        if (!p)
            return {};
        BITMAPINFOHEADER hdr;
        hdr.biWidth = w;
        hdr.biHeight = h;
        hdr.biBitCount = uint16_t(bitCount);
        hdr.biSizeImage = uint32_t(imageSize);
        hdr.biXPelsPerMeter = resolution;
        hdr.biYPelsPerMeter = resolution;
        hdr.Write(p);
        uint8_t* table = p + BITMAPINFOHEADER::kSize;
        if (bitCount < 24) {
            const int capacity = int(tableBytes / 4);
            if (palette) {
                const int n = std::min(int(palette->m_entries.size()), capacity);
                for (int i = 0; i < n; ++i) {
                    const PALETTEENTRY& e = palette->m_entries[size_t(i)];
                    table[4 * i] = e.peBlue;
                    table[4 * i + 1] = e.peGreen;
                    table[4 * i + 2] = e.peRed;
                }
            } else {
                const QList<QRgb> colours = image.colorTable();
                const int n = std::min(int(colours.size()), capacity);
                for (int i = 0; i < n; ++i) {
                    table[4 * i] = uint8_t(qBlue(colours[i]));
                    table[4 * i + 1] = uint8_t(qGreen(colours[i]));
                    table[4 * i + 2] = uint8_t(qRed(colours[i]));
                }
            }
        }
        uint8_t* bits = table + tableBytes;
        const QImage rgb = bitCount == 24 ? image.convertToFormat(QImage::Format_RGB32) : QImage();
        for (int y = 0; y < h; ++y) {
            uint8_t* d = bits + size_t(h - 1 - y) * stride;
            if (bitCount == 24) {
                const auto* s = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    d[3 * x] = uint8_t(qBlue(s[x]));
                    d[3 * x + 1] = uint8_t(qGreen(s[x]));
                    d[3 * x + 2] = uint8_t(qRed(s[x]));
                }
            } else if (bitCount == 8) {
                std::memcpy(d, image.constScanLine(y), size_t(w));
            } else {
                for (int x = 0; x < w; ++x) {
                    const int index = image.pixelIndex(x, y);
                    if (bitCount == 4)
                        d[x / 2] |= uint8_t((x & 1) ? index & 15 : (index & 15) << 4);
                    else if (index & 1)
                        d[x / 8] |= uint8_t(0x80 >> (x & 7));
                }
            }
        }
    }
    return block;
}

CPalette* CBaseDib::CreateScreenPalette(bool /*systemEntries*/)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return nullptr;
    const int bits = screen->depth() % 32;
    // Screens of more than 8 bits give more entries than a palette holds: none.
    if (bits > 8)
        return nullptr;
    const int n = 1 << bits;
    // There is no system palette: its entries are the grey ramp as well.
    auto palette = std::make_unique<CPalette>();
    palette->m_entries.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        palette->m_entries[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    g_screenPalette = std::move(palette);
    return g_screenPalette.get();
}

std::unique_ptr<CPalette> CBaseDib::CopyPalette(const CPalette* palette)
{
    if (!palette)
        return nullptr;
    auto copy = std::make_unique<CPalette>();
    copy->m_entries = palette->m_entries;
    return copy;
}

// ---------------------------------------------------------------- clipboard

void CBaseDib::CopyToClipboardWithRecording(HWND view)
{
    if (IsEmpty())
        return;
    CMetaFileDC meta;
    std::unique_ptr<QByteArray> bytes;
    if (meta.CreateEnhanced(nullptr, nullptr, nullptr, nullptr)) {
        Paint(&meta, QRect(0, 0, GetWidth(), GetHeight()), true);
        if (std::unique_ptr<CEnhMetaFile> recording = meta.CloseEnhanced()) {
            // The recording travels as its picture (PNG).
            bytes = std::make_unique<QByteArray>();
            QBuffer buffer(bytes.get());
            buffer.open(QIODevice::WriteOnly);
            recording->Picture().save(&buffer, "PNG");
        }
    }
    CopyToClipboard(view, std::move(bytes), false);
}

void CBaseDib::CopyToClipboard(HWND view, std::unique_ptr<QByteArray> metafile, bool useSystemPalette)
{
    if (!view || !ClipboardAvailable())
        return;   // the metafile goes with its owner
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto data = std::make_unique<QMimeData>();
    if (metafile)
        data->setData(kMetafileMimeType, *metafile);
    const CPalette* palette = CreateScreenPalette(useSystemPalette);
    if (!palette)
        palette = m_pPalette.get();
    std::unique_ptr<CBitmap> first = CreateDeviceBitmap(m_hDib, palette);
    if (first) {
        CGlobalMemory dib = BitmapToPackedDIB(*first, palette, 0);
        if (!dib.IsNull())
            data->setData(kPackedDibMimeType, BlockBytes(dib));
    }
    if (std::unique_ptr<CBitmap> second = CreateDeviceBitmap(m_hDib, palette))
        data->setImageData(second->m_image);
    if (std::unique_ptr<CPalette> copy = CopyPalette(palette))
        data->setData(kPaletteMimeType, PaletteBytes(copy.get()));
    clipboard->setMimeData(data.release());
}

void CBaseDib::CopyDCToClipboard(HWND window, CDC* dc, bool useDCPalette)
{
    CPainterDC* pdc = AsPainterDC(dc);
    if (!window || !pdc || !ClipboardAvailable())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto data = std::make_unique<QMimeData>();
    const CPalette* palette = CreateScreenPalette(false);
    if (!palette || useDCPalette)
        palette = pdc->GetCurrentPalette();
    if (CBitmap* bitmap = pdc->GetCurrentBitmap()) {
        CGlobalMemory dib = BitmapToPackedDIB(*bitmap, palette, 0);
        if (!dib.IsNull())
            data->setData(kPackedDibMimeType, BlockBytes(dib));
        data->setImageData(bitmap->m_image);
    }
    if (std::unique_ptr<CPalette> copy = CopyPalette(palette))
        data->setData(kPaletteMimeType, PaletteBytes(copy.get()));
    clipboard->setMimeData(data.release());
}

void CBaseDib::CopyDIBToClipboard(HWND window)
{
    if (!window || !ClipboardAvailable())
        return;
    Locked lock(*this);
    if (!lock.base())
        return;
    // Header, colour table of the colour count's entries, bits.
    const size_t size = std::min(GetDIBSize(), GetSize());
    QByteArray dib(reinterpret_cast<const char*>(lock.base()), qsizetype(size));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto data = std::make_unique<QMimeData>();
    data->setData(kPackedDibMimeType, dib);
    QImage picture;
    if (RenderLocked(lock.base(), GetSize(), picture))
        data->setImageData(picture);
    clipboard->setMimeData(data.release());
}

CGlobalMemory* CBaseDib::CreateFromDC(CDC* dc)
{
    CPainterDC* pdc = AsPainterDC(dc);
    Free();
    if (!pdc || !pdc->GetCurrentBitmap())
        return nullptr;
    const CPalette* palette = CreateScreenPalette(false);
    if (!palette)
        palette = pdc->GetCurrentPalette();
    CGlobalMemory block = BitmapToPackedDIB(*pdc->GetCurrentBitmap(), palette, 0);
    if (block.IsNull())
        return nullptr;
    m_hDib = std::move(block);
    return &m_hDib;
}

CGlobalMemory* CBaseDib::CreateFromBitmap(CDC* dc, const CBitmap& bitmap)
{
    const int w = bitmap.Width(), h = bitmap.Height();
    Free();
    const size_t stride = uint16_t(StrideFor(8, w));
    CGlobalMemory block = CGlobalMemory::Alloc(1064 + stride * size_t(h));
    if (!block)
        return nullptr;
    {
        CGlobalLock lock(block);
        if (!lock.data())
            return nullptr;
        InitInvertedGreyHeader(lock.data(), w, h);
        PaletteSelection palette(dc, m_pPalette.get());
        // Each pixel takes the nearest entry of the inverted grey table.
        const QImage rgb = bitmap.m_image.convertToFormat(QImage::Format_RGB32);
        uint8_t* bits = lock.data() + 1064;
        for (int y = 0; y < h; ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            uint8_t* d = bits + size_t(h - 1 - y) * stride;
            for (int x = 0; x < w; ++x) {
                const int grey = (qRed(s[x]) + qGreen(s[x]) + qBlue(s[x]) + 1) / 3;
                d[x] = uint8_t(255 - grey);
            }
        }
    }
    m_hDib = std::move(block);
    return &m_hDib;
}
