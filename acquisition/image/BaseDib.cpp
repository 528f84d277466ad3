// The image buffer: data model, creation, copying, pixel access, level
// window, depth conversion and the archive forms.
#include "acquisition/image/BaseDib.h"

#include "acquisition/image/DeviceContext.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/image/Palette.h"
#include "platform/core/Archive.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QRect>

#include <cmath>
#include <cstring>
#include <limits>

using namespace oz::dib;

namespace {

// Blocks larger than this are refused by the readers: a 16-bit image of
// 32768 x 32768 pixels is far beyond any camera of the cabinets.
constexpr uint64_t kMaxBlockBytes = uint64_t(1) << 31;

// Colour table size of a header by the rule of DIBPaletteSize.
uint64_t PaletteBytes(const uint8_t* dib)
{
    // No size is passed in, so the caller must know the header is whole: the info form is read up
    // to byte 35. GetLayout checks this before its call.
    const uint32_t headerSize = Rd32(dib);
    if (headerSize == BITMAPCOREHEADER::kSize) {
        const int bits = Rd16(dib + 10);
        const uint32_t count = bits < 16 ? (uint32_t(1) << bits) & 0xFFFF : 0;
        // Core headers have 3-byte entries and no colours-used field, so 8 bits give 3 x 256 = 768
        // bytes and 16 bits or more give none.
        return 3 * uint64_t(count);
    }
    const int bits = Rd16(dib + 14);
    const uint32_t used = Rd32(dib + 32);
    // A colours-used value beats the bit count, even at 16 bits or more. The 64-bit product below
    // keeps a huge value from wrapping to a small table.
    const uint32_t count = used ? used : (bits < 16 ? (uint32_t(1) << bits) & 0xFFFF : 0);
    return 4 * uint64_t(count);
}

// The built-in picture that CreateGrey shows for an unscaled 8-bit image:
// 1040 x 780 pixels, 255 colours used, concentric grey rings over a ramp.
constexpr int kBuiltInWidth = 1040;
constexpr int kBuiltInHeight = 780;
constexpr int kBuiltInColours = 255;

} // namespace

// ---------------------------------------------------------------- layout

namespace oz::dib {

// Checks a packed DIB against the bytes available and works out where its table and pixels lie.
// out is written on success alone, so a caller's layout is untouched by a refusal. A block longer
// than needed is accepted.
bool GetLayout(const uint8_t* dib, size_t size, Layout& out)
{
    if (!dib || size < 4)
        return false;
    const uint32_t headerSize = Rd32(dib);
    Layout l;
    if (headerSize == BITMAPCOREHEADER::kSize) {
        if (size < BITMAPCOREHEADER::kSize)
            return false;
        l.core = true;
        l.width = Rd16(dib + 4);
        l.height = Rd16(dib + 6);
        l.bitCount = Rd16(dib + 10);
    } else if (headerSize >= BITMAPINFOHEADER::kSize) {
        if (size < headerSize)
            return false;
        const int32_t w = int32_t(Rd32(dib + 4));
        const int32_t h = int32_t(Rd32(dib + 8));
        // The lowest 32-bit height has no positive counterpart, so negating it below would
        // overflow.
        if (w < 0 || h == std::numeric_limits<int32_t>::min())
            return false;
        l.width = w;
        // The layout keeps the magnitude. The sign, which marks rows stored from the top, stays in
        // the header, where IsTopDown reads it.
        l.height = h < 0 ? -h : h;
        l.bitCount = Rd16(dib + 14);
    } else {
        return false;
    }
    switch (l.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    // This gives 0 for 1 and 4 bits. Locked refuses those depths, so under a lock that is ok the
    // value is 1, 2 or 3.
    l.bpp = l.bitCount / 8;
    l.stride = StrideFor(l.bitCount, l.width);
    const uint64_t table = PaletteBytes(dib);
    l.tableOffset = headerSize;
    // The cap matters just for the conversion to size_t: a table above the limit is refused a few
    // lines down, so a returned layout holds the exact size.
    l.tableBytes = size_t(std::min<uint64_t>(table, kMaxBlockBytes));
    const uint64_t bitsOffset = uint64_t(headerSize) + table;
    const uint64_t total = bitsOffset + uint64_t(l.stride) * uint64_t(l.height);
    if (table > kMaxBlockBytes || total > size)
        return false;
    l.bitsOffset = size_t(bitsOffset);
    out = l;
    return true;
}

// Holds the block locked for the life of the object. The base pointer can be set while ok is
// false, for example for a 32-bit image or a block whose header is not written yet; CreateGrey
// relies on that to fill a fresh block.
Locked::Locked(const CBaseDib& dib) : m_dib(dib)
{
    m_base = dib.Lock();
    if (!m_base)
        return;
    // An image without pixels (a width or height of 0, whatever the other
    // says) is empty: operations leave it alone rather than size their work
    // buffers by the other dimension.
    if (GetLayout(m_base, dib.GetSize(), m_layout))
        m_ok = (m_layout.bitCount == 8 || m_layout.bitCount == 16 || m_layout.bitCount == 24) &&
               m_layout.width > 0 && m_layout.height > 0;
}

Locked::~Locked()
{
    // The test is on the pointer, not on ok, so a lock on an image the operation refuses is given
    // back as well and early returns stay balanced.
    if (m_base)
        m_dib.Unlock();
}

} // namespace oz::dib

// ---------------------------------------------------------------- header functions

uint32_t DIBHeaderSize(const uint8_t* dib) { return dib ? Rd32(dib) : 0; }

int32_t DIBWidth(const uint8_t* dib)
{
    if (!dib)
        return 0;
    // Core headers hold unsigned 16-bit sizes; info headers hold signed 32-bit ones.
    return Rd32(dib) == BITMAPCOREHEADER::kSize ? Rd16(dib + 4) : int32_t(Rd32(dib + 4));
}

int32_t DIBHeight(const uint8_t* dib)
{
    if (!dib)
        return 0;
    // An info height comes back with its sign, negative for rows stored from the top. GetHeight
    // returns the magnitude instead.
    return Rd32(dib) == BITMAPCOREHEADER::kSize ? Rd16(dib + 6) : int32_t(Rd32(dib + 8));
}

// Changes the header field alone; the rows and the stored image size stay as they are. A core
// header keeps 16 bits, so 65537 would be stored as 1.
void SetDIBWidth(uint8_t* dib, int32_t width)
{
    if (!dib)
        return;
    if (Rd32(dib) == BITMAPCOREHEADER::kSize)
        Wr16(dib + 4, uint16_t(width));
    else
        Wr32(dib + 4, uint32_t(width));
}

void SetDIBHeight(uint8_t* dib, int32_t height)
{
    if (!dib)
        return;
    if (Rd32(dib) == BITMAPCOREHEADER::kSize)
        Wr16(dib + 6, uint16_t(height));
    else
        Wr32(dib + 8, uint32_t(height));
}

int DIBBitCount(const uint8_t* dib)
{
    if (!dib)
        return 8;
    return Rd32(dib) == BITMAPCOREHEADER::kSize ? Rd16(dib + 10) : Rd16(dib + 14);
}

// Without wide this counts table entries, so 16, 24 and 32 bits give 0 unless the header names a
// count. With wide it gives the number of levels instead, and -1 for 32 bits, where the count does
// not fit. A header count wins in both cases.
int32_t DIBNumColors(const uint8_t* dib, bool wide)
{
    if (!dib)
        return 0;
    if (Rd32(dib) != BITMAPCOREHEADER::kSize) {
        const uint32_t used = Rd32(dib + 32);
        if (used)
            return int32_t(used);
    }
    switch (DIBBitCount(dib)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 16: return wide ? 65536 : 0;
    case 24: return wide ? 16777215 : 0;
    case 32: return wide ? -1 : 0;
    default: return 0;
    }
}

uint32_t DIBPaletteSize(const uint8_t* dib)
{
    if (!dib)
        return 0;
    return uint32_t(std::min<uint64_t>(PaletteBytes(dib), std::numeric_limits<uint32_t>::max()));
}

uint8_t* FindDIBBits(uint8_t* dib)
{
    // The offset comes from the header unchecked, so the pointer is meaningful just for a block
    // that GetLayout accepts.
    return dib ? dib + DIBHeaderSize(dib) + DIBPaletteSize(dib) : nullptr;
}

const uint8_t* FindDIBBits(const uint8_t* dib)
{
    return dib ? dib + DIBHeaderSize(dib) + DIBPaletteSize(dib) : nullptr;
}

// The table needs room for 4 x count bytes. Entry i is grey level i, and a count above 256 would
// start again from 0.
void FillGreyEntries(uint8_t* colourTable, int count)
{
    if (!colourTable)
        return;
    for (int i = 0; i < count; ++i) {
        const uint8_t g = uint8_t(i);
        RGBQUAD{g, g, g, 0}.Write(colourTable + 4 * size_t(i));
    }
}

// Levels inside the window pass unchanged; nothing is stretched. With a window of 50 to 200, level
// 40 gives 0, 120 stays 120 and 210 gives 255. MapWindowLinear is the stretching form.
int ClampToWindow(int level, int low, int high)
{
    if (level < low)
        return 0;
    if (level > high)
        return 255;
    return level;
}

unsigned MedianOf3(unsigned a, unsigned b, unsigned c)
{
    // For 7, 3, 5: the smaller of the first two is 3, the larger is 7, min(7, 5) = 5, and max(3,
    // 5) = 5.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// ---------------------------------------------------------------- lifetime

CBaseDib::CBaseDib() : m_pPalette(std::make_unique<CPalette>()) {}

// Defined here, where Palette.h is included, because destroying the unique_ptr needs the complete
// CPalette type.
CBaseDib::~CBaseDib() = default;

void CBaseDib::ReleaseBlock() { m_hDib.Free(); }

// Each pointer returned must be matched by one Unlock; a null result must not be.
uint8_t* CBaseDib::Lock() const { return m_hDib.IsNull() ? nullptr : m_hDib.Lock(); }

void CBaseDib::Unlock() const
{
    // The count test makes an Unlock with no lock outstanding do nothing. It can't tell whose lock
    // it releases, so a surplus call while another holder has the block locked would take that
    // holder's lock.
    if (!m_hDib.IsNull() && m_hDib.LockCount() > 0)
        m_hDib.Unlock();
}

void CBaseDib::LockPair(CBaseDib& other)
{
    // The locks are released in reverse order before returning, so the caller holds no lock
    // afterwards.
    Lock();
    other.Lock();
    other.Unlock();
    Unlock();
}

// The old block goes first, so a failed allocation leaves the image empty. Header and depth flags
// are left to the caller.
CGlobalMemory* CBaseDib::Alloc(size_t bytes)
{
    ReleaseBlock();
    m_hDib = CGlobalMemory::Alloc(bytes);
    return m_hDib.IsNull() ? nullptr : &m_hDib;
}

void CBaseDib::Free() { ReleaseBlock(); }

// Takes ownership of the block. The depth flags are not touched, so loaders set them after this
// call.
void CBaseDib::SetHandle(CGlobalMemory&& block)
{
    ReleaseBlock();
    m_hDib = std::move(block);
}

CGlobalMemory* CBaseDib::SetFromHandle(const CGlobalMemory& block)
{
    // Without this test the release below would free the very block that is to be copied.
    if (&block == &m_hDib)
        return m_hDib.IsNull() ? nullptr : &m_hDib;
    ReleaseBlock();
    if (block.IsNull())
        return nullptr;
    auto& source = const_cast<CGlobalMemory&>(block);
    // The bytes are duplicated and the caller keeps its block. A failure from here on leaves this
    // image empty, since the old block is already gone.
    CGlobalMemory copy = CGlobalMemory::Alloc(source.Size());
    if (!copy)
        return nullptr;
    {
        CGlobalLock from(source);
        CGlobalLock to(copy);
        if (!from.data() || !to.data())
            return nullptr;
        if (source.Size())
            std::memcpy(to.data(), from.data(), source.Size());
    }
    m_hDib = std::move(copy);
    return &m_hDib;
}

// The buffer must hold the 40-byte header and 256 entries of 4 bytes, 1064 bytes in all. No pixels
// are written.
void CBaseDib::InitGreyHeader(uint8_t* buffer, int width, int height)
{
    if (!buffer)
        return;
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 8;
    // The header keeps the sign of the height while the size uses its magnitude; widening before
    // the negation avoids an overflow for the lowest height.
    h.biSizeImage = uint32_t(StrideFor(8, width) * size_t(height < 0 ? -int64_t(height) : height));
    h.Write(buffer);
    FillGreyEntries(buffer + BITMAPINFOHEADER::kSize, 256);
}

CGlobalMemory* CBaseDib::Create(int bitCount, int /*unused*/, int width, int height)
{
    m_bColour = bitCount == 24 ? 1 : 0;
    // The old block is released before the arguments are checked, so a refused request leaves the
    // image empty. The depth flags are not set here; callers such as ShrinkByMinimum and
    // From24Blue set them afterwards.
    ReleaseBlock();
    if (width < 0 || height < 0)
        return nullptr;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return nullptr;   // 1- and 4-bit images would need a table that is not made here
    const uint64_t stride = StrideFor(bitCount, width);
    const uint64_t table = bitCount == 8 ? 1024 : 0;
    const uint64_t size = BITMAPINFOHEADER::kSize + table + stride * uint64_t(height);
    if (size > kMaxBlockBytes || stride * uint64_t(height) > std::numeric_limits<uint32_t>::max())
        return nullptr;
    CGlobalMemory block = CGlobalMemory::Alloc(size_t(size));
    if (!block)
        return nullptr;
    {
        CGlobalLock lock(block);
        if (!lock.data())
            return nullptr;   // the block is released as it goes out of scope
        BITMAPINFOHEADER h;
        h.biWidth = width;
        h.biHeight = height;
        h.biBitCount = uint16_t(bitCount);
        h.biSizeImage = uint32_t(stride * uint64_t(height));
        h.Write(lock.data());
        if (bitCount == 8)
            FillGreyEntries(lock.data() + BITMAPINFOHEADER::kSize, 256);
    }
    // The block becomes the image once its header and table are written, so a failure above can't
    // leave a half-made image behind.
    m_hDib = std::move(block);
    return &m_hDib;
}

CGlobalMemory* CBaseDib::CreateGrey(int bitCount, int width, int height, int fullScale)
{
    // Set before the ramp is drawn, because the 16-bit branch below picks its scale by this flag.
    // The other depth flags keep their values.
    m_b14Bit = fullScale == 16383 ? 1 : 0;
    // This branch ignores the requested depth, width and height. CreateGreyRamp8 clears
    // m_bUnscaled for its call to stay out of it.
    if (fullScale == 255 && m_bUnscaled) {
        // The built-in picture, header and table as they stand.
        const size_t stride = StrideFor(8, kBuiltInWidth);
        // The table has 255 entries, not 256: 40 + 1020 + 1040 x 780 = 812260 bytes. The
        // colours-used field below must say 255 too, or readers would look for the pixels 4 bytes
        // too far on.
        const size_t size = BITMAPINFOHEADER::kSize + 4 * kBuiltInColours + stride * kBuiltInHeight;
        m_bColour = 0;
        if (!Alloc(size))
            return nullptr;
        Locked lock(*this);
        uint8_t* p = lock.base();
        if (!p) {
            ReleaseBlock();
            return nullptr;
        }
        BITMAPINFOHEADER h;
        h.biWidth = kBuiltInWidth;
        h.biHeight = kBuiltInHeight;
        h.biBitCount = 8;
        h.biSizeImage = uint32_t(stride * kBuiltInHeight);
        h.biClrUsed = kBuiltInColours;
        h.Write(p);
        FillGreyEntries(p + BITMAPINFOHEADER::kSize, kBuiltInColours);
        uint8_t* bits = p + BITMAPINFOHEADER::kSize + 4 * kBuiltInColours;
        const int cx = kBuiltInWidth / 2, cy = kBuiltInHeight / 2;
        for (int m = 0; m < kBuiltInHeight; ++m) {
            for (int x = 0; x < kBuiltInWidth; ++x) {
                const int dx = x - cx, dy = m - cy;
                // Each ring is 24 pixels wide: distances 0 to 23 give ring 0 and 24 to 47 give
                // ring 1. Odd rings run the ramp backwards, which makes them visible.
                const int ring = int(std::sqrt(double(dx * dx + dy * dy))) / 24;
                // Runs from 0 at the left to 1039 x 254 / 1039 = 254 at the right, so both the
                // ramp and its reverse stay within the 255 table entries.
                const int ramp = x * 254 / (kBuiltInWidth - 1);
                bits[size_t(m) * stride + size_t(x)] = uint8_t((ring & 1) ? 254 - ramp : ramp);
            }
        }
        return &m_hDib;
    }
    if (bitCount != 8 && bitCount != 16 && bitCount != 24)
        return nullptr;
    if (!Create(bitCount, 0, width, height))
        return nullptr;
    Locked lock(*this);
    // Create accepts a width or height of 0 but Locked does not, so such a request ends here with
    // an empty image and a null result.
    if (!lock.ok()) {
        ReleaseBlock();
        return nullptr;
    }
    if (width < 2)
        return &m_hDib;   // a width of 1 gives 0 everywhere
    // The ramp depends on x alone, so one row is built and copied to all the others. The padding
    // bytes at its end stay 0.
    std::vector<uint8_t> row(lock.stride(), 0);
    for (int x = 0; x < width; ++x) {
        const int grey = 255 * x / (width - 1);
        if (bitCount == 8) {
            row[size_t(x)] = uint8_t(grey);
        } else if (bitCount == 16) {
            // Samples are stored shifted up in the word. The 14-bit ramp ends at 16383 x 4 =
            // 65532, which a shift of 2 reads back as 16383; the other ends at 1023 x 16 = 16368,
            // which the default shift of 4 reads back as 1023.
            const int v = m_b14Bit ? (16383 * x / (width - 1)) * 4 : (1023 * x / (width - 1)) * 16;
            Wr16(&row[2 * size_t(x)], uint16_t(v));
        } else {
            row[3 * size_t(x)] = row[3 * size_t(x) + 1] = row[3 * size_t(x) + 2] = uint8_t(grey);
        }
    }
    for (int m = 0; m < height; ++m)
        std::memcpy(lock.memRow(m), row.data(), lock.stride());
    return &m_hDib;
}

CGlobalMemory* CBaseDib::CreateGreyRamp8(int width, int height)
{
    const uint8_t unscaled = m_bUnscaled;
    // With the flag cleared CreateGrey honours the requested size; the flag is put back whether or
    // not that succeeds. A full scale of 255 also clears the 14-bit flag.
    m_bUnscaled = 0;
    CGlobalMemory* result = CreateGrey(8, width, height, 255);
    m_bUnscaled = unscaled;
    return result;
}

bool CBaseDib::SetFromPackedDIB(const uint8_t* dib, size_t size)
{
    // A null pointer counts as success and leaves the image as it is.
    if (!dib)
        return true;
    Layout l;
    if (!GetLayout(dib, size, l))
        return false;
    if (l.bitCount == 24)
        return false;
    // Bytes after the last row are dropped. The copy is finished before SetHandle frees the old
    // block, so a failure keeps the old image. The depth flags are not changed.
    const size_t bytes = l.bitsOffset + l.stride * size_t(l.height);
    CGlobalMemory block = CGlobalMemory::Alloc(bytes);
    if (!block)
        return false;
    {
        CGlobalLock lock(block);
        if (!lock.data())
            return false;
        std::memcpy(lock.data(), dib, bytes);
    }
    SetHandle(std::move(block));
    return true;
}

void CBaseDib::Copy(const CBaseDib* source)
{
    if (!source || source == this)
        return;
    if (source->IsEmpty()) {
        // An empty source gives a 0 x 0 8-bit image with header and table rather than no block at
        // all.
        Create(8, 0, 0, 0);
    } else {
        Locked from(*source);
        if (!from.base())
            return;
        Layout l;
        if (!GetLayout(from.base(), source->GetSize(), l))
            return;
        // Create refuses 1 and 4 bits, and by then it has released the old block, so this image
        // ends up empty with its depth flags unchanged.
        if (!Create(l.bitCount, 0, l.width, l.height))
            return;
        {
            Locked to(*this);
            const size_t n = std::min(l.stride * size_t(l.height), to.layout().stride * size_t(to.height()));
            // Pixels go from one bits offset to the other because the two can differ: a source
            // with a longer header or 255 colours has its rows at another place than the new
            // block.
            if (to.base() && n)
                std::memcpy(to.base() + to.layout().bitsOffset, from.base() + l.bitsOffset, n);
        }
        CopyColorTable(source);
    }
    // Create sets no depth flags, so they are carried over here. The polarity mode and level are
    // not; AutoCorrect copies those itself.
    m_b14Bit = source->m_b14Bit;
    m_b12Bit = source->m_b12Bit;
    m_b10Bit = source->m_b10Bit;
    m_b16Bit = source->m_b16Bit;
    m_bInverted = source->m_bInverted;
}

void CBaseDib::CopyColorTable(const CBaseDib* source)
{
    if (!source || source == this || source->IsEmpty() || IsEmpty())
        return;
    uint8_t* from = source->Lock();
    uint8_t* to = Lock();
    if (from && to) {
        // 4 x (colours used, or 2^bit count counted in 16 bits), kept inside both tables.
        const int bits = DIBBitCount(from);
        const uint32_t used = Rd32(from) == BITMAPCOREHEADER::kSize ? 0 : Rd32(from + 32);
        uint64_t n = 4 * uint64_t(used ? used : (bits < 16 ? (uint32_t(1) << bits) & 0xFFFF : 0));
        Layout lf, lt;
        if (GetLayout(from, source->GetSize(), lf) && GetLayout(to, GetSize(), lt)) {
            // The smallest of the three sizes wins. A 255-colour source gives 1020 bytes, so the
            // last entry of a 256-entry target keeps its grey.
            n = std::min<uint64_t>({n, lf.tableBytes, lt.tableBytes});
            if (n)
                std::memmove(to + lt.tableOffset, from + lf.tableOffset, size_t(n));
        }
    }
    if (to)
        Unlock();
    if (from)
        source->Unlock();
}

// ---------------------------------------------------------------- accessors

uint16_t CBaseDib::GetWidth() const
{
    uint8_t* p = Lock();
    if (!p)
        return 0;
    // Twelve bytes are enough for the size fields of either header form. The result has 16 bits,
    // so a width of 70000 would read as 4464.
    const uint16_t w = GetSize() >= 12 ? uint16_t(DIBWidth(p)) : 0;
    Unlock();
    return w;
}

int CBaseDib::GetHeight() const
{
    uint8_t* p = Lock();
    if (!p)
        return 0;
    const int32_t h = GetSize() >= 12 ? DIBHeight(p) : 0;
    Unlock();
    // Returns the magnitude, and 0 for the lowest 32-bit value, which can't be negated.
    return h == std::numeric_limits<int32_t>::min() ? 0 : (h < 0 ? -h : h);
}

int CBaseDib::GetBitCount() const
{
    uint8_t* p = Lock();
    if (!p)
        return 8;
    // Sixteen bytes cover the bit count of both header forms; a shorter block reads as 8 bits, as
    // an empty image does.
    const int b = GetSize() >= 16 ? DIBBitCount(p) : 8;
    Unlock();
    return b;
}

void CBaseDib::GetRect(QRect& rect) const
{
    if (IsEmpty())
        rect = QRect();
    else
        rect = QRect(0, 0, GetWidth(), GetHeight());
}

size_t CBaseDib::GetSize() const { return m_hDib.Size(); }

size_t CBaseDib::GetDIBSizeFor(int width, int height) const
{
    uint8_t* p = Lock();
    if (!p)
        return 0;
    size_t size = 0;
    if (GetSize() >= BITMAPINFOHEADER::kSize || (GetSize() >= 12 && Rd32(p) == 12)) {
        const int32_t colours = DIBNumColors(p, false);
        const uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : height);
        // Counts a 40-byte header and 4-byte entries whatever header the image has. An 8-bit image
        // of 100 x 50 with a full table gives 40 + 1024 + 5000 = 6064. The writers cap the result
        // at the real block size.
        size = size_t(BITMAPINFOHEADER::kSize + 4 * uint64_t(std::max(colours, 0)) +
                      StrideFor(DIBBitCount(p), width) * rows);
    }
    Unlock();
    return size;
}

size_t CBaseDib::GetDIBSize() const
{
    if (IsEmpty())
        return 0;
    uint8_t* p = Lock();
    if (!p)
        return 0;
    const bool ok = GetSize() >= BITMAPINFOHEADER::kSize || (GetSize() >= 12 && Rd32(p) == 12);
    const int32_t w = ok ? DIBWidth(p) : 0;
    const int32_t h = ok ? DIBHeight(p) : 0;
    Unlock();
    return ok ? GetDIBSizeFor(w, h) : 0;
}

// With headerOnly the depth flags are ignored and the same argument asks DIBNumColors for levels.
// A 16-bit image with no flags and no header count thus gives 65536 with it and 0 without it.
int CBaseDib::GetNumLevels(bool headerOnly) const
{
    uint8_t* p = Lock();
    if (!p)
        return 256;
    int levels = 0;
    if (!headerOnly && m_b14Bit)
        levels = 16384;
    else if (!headerOnly && m_b12Bit)
        levels = 4096;
    else if (!headerOnly && m_b10Bit)
        levels = 1024;
    else if (!headerOnly && m_b16Bit)
        levels = 65536;
    else
        levels = GetSize() >= 16 ? DIBNumColors(p, headerOnly) : 0;
    Unlock();
    return levels;
}

void CBaseDib::CopyDepthFlags(const CBaseDib& other)
{
    m_b10Bit = other.m_b10Bit;
    m_b12Bit = other.m_b12Bit;
    m_b14Bit = other.m_b14Bit;
    m_b16Bit = other.m_b16Bit;
}

void CBaseDib::FlipHeightSign()
{
    uint8_t* p = Lock();
    if (!p)
        return;
    // Subtracting from an unsigned 0 can't overflow, even for the lowest height. No row is moved:
    // the same bytes are read in the opposite vertical order. Core headers have no sign and are
    // left alone.
    if (GetSize() >= BITMAPINFOHEADER::kSize && Rd32(p) >= BITMAPINFOHEADER::kSize)
        SetDIBHeight(p, int32_t(0u - Rd32(p + 8)));
    Unlock();
}

bool CBaseDib::IsTopDown() const
{
    uint8_t* p = Lock();
    if (!p)
        return false;
    const bool top = GetSize() >= BITMAPINFOHEADER::kSize && Rd32(p) >= BITMAPINFOHEADER::kSize &&
                     DIBHeight(p) < 0;
    Unlock();
    return top;
}

void CBaseDib::MakeBottomUp()
{
    if (IsTopDown())
        FlipHeightSign();
}

// Distance between a stored 16-bit word and its working value. At 10 bits, level 1023 is stored as
// 1023 x 64 = 65472. With no flag set the sample counts as 12-bit. SampleShift in the background
// corrections must keep to the same rule.
int CBaseDib::PixelShift() const
{
    if (m_b16Bit)
        return 0;
    if (m_b14Bit)
        return 2;
    if (m_b10Bit)
        return 6;
    return 4;
}

// Unlike PixelShift, an image with no depth flag gives 0 here, not 4.
int CBaseDib::SignificantShift() const
{
    if (m_b10Bit)
        return 6;
    if (m_b12Bit)
        return 4;
    if (m_b14Bit)
        return 2;
    return 0;
}

// Goes by the flags alone, so a 16-bit image without one gives 255, where FilterFullScale gives
// 4095.
int CBaseDib::FullScale() const
{
    if (m_b14Bit)
        return 16383;
    if (m_b16Bit)
        return 65535;
    if (m_b12Bit)
        return 4095;
    if (m_b10Bit)
        return 1023;
    return 255;
}

int CBaseDib::FilterFullScale() const
{
    if (m_b14Bit)
        return 16383;
    if (m_b12Bit)
        return 4095;
    if (m_b10Bit)
        return 1023;
    if (m_b16Bit)
        return 65535;
    const int bits = GetBitCount();
    // An unflagged 16-bit image counts as 12-bit, in step with the shift of 4 from PixelShift.
    if (bits == 16)
        return 4095;
    if (bits == 24)
        return 16777215;
    // For 8 bits the header's colour count decides: 256 gives 255, while a 255-colour image gives
    // 254. A count of 0 or below falls back to 255.
    const int levels = GetNumLevels(false);
    return levels > 0 ? levels - 1 : 255;
}

// ---------------------------------------------------------------- pixel access

int CBaseDib::ReadSample(const uint8_t* pixel, int bytesPerPixel) const
{
    if (!pixel)
        return 0;
    switch (bytesPerPixel) {
    case 1: return pixel[0];
    // Working values start at bit 0: a 12-bit word of 32768 gives 32768 / 16 = 2048.
    case 2: return int(Rd16(pixel) >> PixelShift());
    case 3: return int(ReadSample24(pixel));
    default: return 0;
    }
}

int CBaseDib::GetPixel(int x, int y) const
{
    // Locks the block and parses its header for every pixel, so loops over an image hold one
    // Locked and call ReadSample instead. A position outside the image gives 0.
    Locked lock(*this);
    if (!lock.ok() || x < 0 || y < 0 || x >= lock.width() || y >= lock.height())
        return 0;
    return ReadSample(lock.row(y) + size_t(x) * size_t(lock.bpp()), lock.bpp());
}

void CBaseDib::SetPixelValue(uint8_t* pixel, int bytesPerPixel, int value) const
{
    if (!pixel)
        return;
    switch (bytesPerPixel) {
    case 1: pixel[0] = uint8_t(std::clamp(value, 0, 255)); break;
    // Unlike the 8-bit case nothing is clamped: at a shift of 4 a value of 4096 becomes 65536 and
    // is stored as 0. The caller must keep the value within full scale.
    case 2: Wr16(pixel, uint16_t(uint32_t(value) << PixelShift())); break;
    case 3: WriteSample24(pixel, uint32_t(value)); break;
    default: break;
    }
}

// ---------------------------------------------------------------- level window

int CBaseDib::MapWindowLinear(int level, int low, int high)
{
    if (level < low)
        return 0;
    if (level > high)
        return 255;
    if (high <= low)
        return 255;   // a window of no width: the level sits at its top
    // The tests above leave high > low, so the division is defined. For a window of 1000 to 3000,
    // level 2000 gives 0.1275 x 1000 = 127.5, cut to 127.
    const long double slope = 255.0L / (long double)(high - low);
    return int(slope * level - slope * low);
}

int CBaseDib::MapLevel(int level, int low, int high) const
{
    const int bits = GetBitCount();
    // An empty image is treated like an 8-bit one. Eight-bit levels are only cut off at the
    // window, 16-bit ones are stretched to 0 to 255, and other depths give 0.
    if (IsEmpty() || bits == 8)
        return ClampToWindow(level, low, high);
    if (bits == 16)
        return MapWindowLinear(level, low, high);
    return 0;
}

bool CBaseDib::From24Blue(const CBaseDib& source, int floor)
{
    if (&source == this)
        return false;
    Locked from(source);
    if (!from.ok() || from.layout().bitCount != 24)
        return false;
    const int w = from.width(), h = from.height();
    if (!Create(16, 0, w, h))
        return false;
    Locked to(*this);
    if (!to.ok())
        return false;
    std::vector<uint16_t> row(static_cast<size_t>(w));
    for (int m = 0; m < h; ++m) {
        const uint8_t* s = from.memRow(m);
        // Byte 0 of a 24-bit DIB pixel is blue. The factor 257 maps 0 to 255 onto 0 to 65535
        // exactly (255 x 257 = 65535), and darker pixels are raised to floor, which must itself
        // fit in 16 bits.
        for (int x = 0; x < w; ++x)
            row[size_t(x)] = uint16_t(std::max(int(s[3 * size_t(x)]) * 257, floor));
        StoreWords(to.memRow(m), w, row.data());
    }
    // The words use the full 16 bits, so the other flags must be cleared: PixelShift then gives 0
    // and ReadSample returns them unshifted.
    m_b10Bit = m_b12Bit = m_b14Bit = 0;
    m_bColour = 0;
    m_b16Bit = 1;
    return true;
}

// ---------------------------------------------------------------- archive forms

namespace {

void StoreBlock(CArchive& ar, const CBaseDib& dib)
{
    // The computed size can exceed the block, for instance with a core header, so the smaller one
    // keeps the write inside it. LoadBlock expects this count directly before the bytes.
    const size_t n = std::min(dib.GetDIBSize(), dib.GetSize());
    ar << uint32_t(n);
    if (!n)
        return;
    uint8_t* p = dib.Lock();
    if (!p) {
        // Keep the form intact even when the block cannot be read.
        std::vector<uint8_t> zeros(n, 0);
        ar.Write(zeros.data(), n);
        return;
    }
    try {
        ar.Write(p, n);
    } catch (...) {
        // The lock here is taken by hand, so a failing write must release it before the exception
        // goes on.
        dib.Unlock();
        throw;
    }
    dib.Unlock();
}

// Reads a byte count and that many bytes into a new block; checks that the
// bytes hold a packed DIB whose rows fit in them.
CGlobalMemory LoadBlock(CArchive& ar)
{
    uint32_t n = 0;
    ar >> n;
    if (n == 0)
        return CGlobalMemory();
    // Checked before allocating, so a damaged count ends in an exception rather than a huge
    // request for memory.
    if (n > ar.BytesLeft())
        throw CArchiveException(CArchiveException::endOfFile);
    CGlobalMemory block = CGlobalMemory::Alloc(n);
    if (!block) {
        // Out of memory: skip the bytes so that the rest of the form stays readable.
        std::vector<uint8_t> chunk(65536);
        for (uint32_t left = n; left;) {
            const uint32_t part = std::min<uint32_t>(left, uint32_t(chunk.size()));
            ar.ReadExact(chunk.data(), part);
            left -= part;
        }
        return CGlobalMemory();
    }
    {
        CGlobalLock lock(block);
        ar.ReadExact(lock.data(), n);
        Layout l;
        // The thrown exception also releases the lock and the block, and the caller's image has
        // not been touched yet.
        if (!GetLayout(lock.data(), n, l))
            throw CArchiveException(CArchiveException::badSchema);
    }
    return block;
}

int32_t Flag(int32_t v) { return v ? 1 : 0; }

} // namespace

void CBaseDib::SerializeBits(CArchive& ar)
{
    if (ar.IsStoring()) {
        StoreBlock(ar, *this);
        return;
    }
    CGlobalMemory block = LoadBlock(ar);
    SetHandle(std::move(block));
    // This form stores no depth flags. After loading, any depth other than 8 bits is marked as
    // 12-bit; an empty block reads as 8 bits and gets no flag.
    m_b12Bit = GetBitCount() != 8 ? 1 : 0;
    m_b10Bit = m_b14Bit = m_b16Bit = 0;
}

void CBaseDib::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The loading half below reads the fields in this same order, so a new field needs a
        // higher version number and a matching test there.
        ar << int32_t(3);
        StoreBlock(ar, *this);
        ar << m_b10Bit << m_b12Bit << m_b14Bit << m_b16Bit;
        ar << m_nPolarityMode << m_fPolarityLevel << uint8_t(m_bInverted ? 1 : 0);
        return;
    }
    // Read everything first so that a broken form leaves the image as it was.
    int32_t version = 0;
    ar >> version;
    if (version > 3)
        throw CArchiveException(CArchiveException::badSchema);
    CGlobalMemory block = LoadBlock(ar);
    int32_t f10 = 0, f12 = 0, f14 = 0, f16 = 0;
    ar >> f10 >> f12 >> f14;
    uint8_t mode = 0, inverted = 0;
    // Forms before version 3 carry no polarity fields and get these starting values.
    float level = 0.1f;
    if (version > 1)
        ar >> f16;
    if (version >= 3)
        ar >> mode >> level >> inverted;
    SetHandle(std::move(block));
    m_b10Bit = Flag(f10);
    m_b12Bit = Flag(f12);
    m_b14Bit = Flag(f14);
    m_b16Bit = Flag(f16);
    // Version 1 has no 16-bit flag, so it is derived: 16-bit pixels with no other depth flag. This
    // has to follow SetHandle, because GetBitCount reads the new block.
    if (version <= 1)
        m_b16Bit = (GetBitCount() == 16 && !m_b10Bit && !m_b12Bit && !m_b14Bit) ? 1 : 0;
    m_nPolarityMode = mode;
    m_fPolarityLevel = level;
    m_bInverted = inverted ? 1 : 0;
}

void CBaseDib::SerializeV1(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Here the flags, the 16-bit one included, come before the block, while Serialize puts
        // them after it. The two forms both can carry version 1 but can't be read by each other.
        ar << int32_t(1) << m_b10Bit << m_b12Bit << m_b14Bit << m_b16Bit;
        StoreBlock(ar, *this);
        return;
    }
    int32_t version = 0, f10 = 0, f12 = 0, f14 = 0, f16 = 0;
    ar >> version >> f10 >> f12 >> f14 >> f16;
    // LoadBlock can throw, so the image and its flags are changed after it has succeeded. The
    // polarity fields are not part of this form and keep their values.
    CGlobalMemory block = LoadBlock(ar);
    SetHandle(std::move(block));
    m_b10Bit = Flag(f10);
    m_b12Bit = Flag(f12);
    m_b14Bit = Flag(f14);
    m_b16Bit = Flag(f16);
}

// ---------------------------------------------------------------- the packed DIB through a file

void CBaseDib::WriteDIB(CFile& file) const
{
    // Writes the packed DIB alone, with no bitmap file header before it. An empty image writes
    // nothing.
    const size_t n = std::min(GetDIBSize(), GetSize());
    if (!n)
        return;
    uint8_t* p = Lock();
    if (!p)
        return;
    try {
        file.Write(p, n);
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
}

bool CBaseDib::ReadDIB(CFile& file)
{
    uint8_t header[BITMAPINFOHEADER::kSize];
    const size_t got = file.Read(header, sizeof header);
    // The header is just peeked at: the position goes back so that the whole DIB is read in one
    // piece below.
    if (got)
        file.Seek(-int64_t(got), CFile::current);
    if (got < sizeof header || Rd32(header) < BITMAPINFOHEADER::kSize)
        return false;
    BITMAPINFOHEADER h = BITMAPINFOHEADER::Read(header);
    if (h.biWidth < 0 || h.biHeight == std::numeric_limits<int32_t>::min())
        return false;
    int32_t colours = DIBNumColors(header, false);
    const uint64_t rows = uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
    // Assumes a 40-byte header. A longer one makes GetLayout need more bytes than were read, so it
    // is refused there. The unsigned cast keeps an absurd colour count large, and the limit below
    // then rejects it.
    const uint64_t size = BITMAPINFOHEADER::kSize + 4 * uint64_t(uint32_t(colours)) +
                          uint64_t(StrideFor(h.biBitCount, h.biWidth)) * rows;
    const uint64_t left = file.GetLength() - file.GetPosition();
    if (size > kMaxBlockBytes || size > left)
        return false;
    CGlobalMemory block = CGlobalMemory::Alloc(size_t(size));
    if (!block) {
        // Running out of memory empties the image; the other failures leave the old one in place.
        ReleaseBlock();
        return false;
    }
    {
        CGlobalLock lock(block);
        if (file.Read(lock.data(), size_t(size)) != size)
            return false;
        Layout l;
        if (!GetLayout(lock.data(), size_t(size), l))
            return false;
    }
    // The file holds no depth flags, so those already set stay in force and the caller must set
    // them to suit the new image.
    SetHandle(std::move(block));
    return true;
}
