// The display side of the image buffer: mapping to the 8-bit display image
// through a level window, a gamma curve and saturation marks; display
// palettes and colour tables; polarity detection; histograms and levels.
//
// Every mapping is computed once per level into a look-up table (the curve
// depends only on the level, the window, the gamma and the inverted flag) and
// then applied to every pixel, so the results equal the per-pixel formulas.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/image/DisplayServices.h"
#include "acquisition/image/ImageDisplay.h"
#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/Palette.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/cpu/CpuPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace oz::dib;

// ---------------------------------------------------------------- services

namespace {

// Borrowed pointer: the installer keeps ownership, so the object must outlive its use here. Null
// means that DisplayServices() answers with the built-in defaults.
const CDisplayServices* g_services = nullptr;

// The value is a COLORREF, red in the low byte and blue in the third, which is the order
// Table::SetRef unpacks. Any number not listed gives 0, which is black.
uint32_t DefaultSkinColour(uint32_t number)
{
    // The program's colour table gives green to the threshold and colony marks.
    switch (number) {
    case 128: case 130: case 131: return 0x00FF00u;   // COLORREF of (0, 255, 0)
    default: return 0;
    }
}

} // namespace

uint32_t CDisplayServices::SkinColour(uint32_t number) const { return DefaultSkinColour(number); }

void InstallDisplayServices(const CDisplayServices* services) { g_services = services; }

// Callers get a reference in every case and need no null test. It is looked up again at each use,
// so a newly installed object takes effect at the next call.
const CDisplayServices& DisplayServices()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid while no services are installed.
    static const CDisplayServices defaults;
    return g_services ? *g_services : defaults;
}

// ---------------------------------------------------------------- helpers

namespace {

// trunc toward zero into 64 bits; NaN gives 0, out of range saturates.
int64_t Trunc64(double v)
{
    // NaN is the one value that differs from itself. It has to be caught first: both range tests
    // below would be false for it and the final cast would be undefined.
    if (!(v == v))
        return 0;
    // 9.2e18 lies a little under 2^63 (about 9.223e18), so whatever passes both tests fits an
    // int64_t and the cast below is defined.
    if (v >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

// Gamma 1 returns x itself without the cost of pow, which matters where the curve is worked out
// for up to 65536 levels.
double PowGamma(double x, double gamma) { return gamma == 1.0 ? x : std::pow(x, gamma); }

// The colour table of a locked block: count entries of 4 bytes.
struct Table
{
    // Points into the locked block and owns nothing; it is valid while the Locked it was taken
    // from lives.
    uint8_t* p = nullptr;
    int count = 0;
    // Entries are stored blue, green, red, reserved. An index outside the table is ignored, so
    // callers may set entry 255 of a shorter table, or of the empty table that a failed lock
    // gives, without testing first.
    void Set(int i, uint8_t r, uint8_t g, uint8_t b) const
    {
        if (i < 0 || i >= count)
            return;
        p[4 * i] = b;
        p[4 * i + 1] = g;
        p[4 * i + 2] = r;
        p[4 * i + 3] = 0;
    }
    // Red comes from the low byte: 0x00FF00 gives red 0, green 255, blue 0.
    void SetRef(int i, uint32_t colorRef) const
    {
        Set(i, uint8_t(colorRef), uint8_t(colorRef >> 8), uint8_t(colorRef >> 16));
    }
    // Unlike Set this has no range test: i must be below count. With equalToIndex the entry must
    // be the grey of its own position, otherwise any entry with three equal components passes.
    bool IsGrey(int i, bool equalToIndex) const
    {
        const uint8_t b = p[4 * i], g = p[4 * i + 1], r = p[4 * i + 2];
        if (equalToIndex)
            return b == uint8_t(i) && g == uint8_t(i) && r == uint8_t(i);
        return b == g && g == r;
    }
};

// A block that cannot be locked gives a table with count 0, on which Set does nothing. A table of
// 1024 bytes gives 256 entries.
Table TableOf(const Locked& lock)
{
    Table t;
    if (!lock.base())
        return t;
    t.p = lock.base() + lock.layout().tableOffset;
    t.count = int(lock.layout().tableBytes / 4);
    return t;
}

// An 8-bit source's colour table goes to the display image unless its first
// nine entries are the grey ramp.
void KeepColourTable(const Locked& src, CBaseDib* display)
{
    const Table t = TableOf(src);
    // A table with fewer than nine entries counts as coloured and is copied. Entries 1 to 8 are
    // those that SetMarkerColors writes, so marker colours, and also its shifted greys, are
    // noticed here.
    bool grey = t.count >= 9;
    for (int i = 0; grey && i <= 8; ++i)
        grey = t.IsGrey(i, true);
    // This replaces the grey table that the mapping wrote into the display image, so it has to run
    // after the mapping; in the other order the grey table would win.
    if (!grey)
        CopyColorTableFromHeader(src.base(), display);
}

// The top of a 16-bit window held to the source's significant bits.
int HighWithinBits(int high, bool bits14, bool bits12, bool bits10)
{
    // Only the top of the window is held, low is left to the caller. A high of 5000 on a 12-bit
    // source becomes 4095.
    if (bits14 && high > 16383)
        return 16383;
    if (bits12 && high > 4095)
        return 4095;
    if (bits10 && high > 1023)
        return 1023;
    return high;
}

// A palette object holding the first n entries of the table.
std::unique_ptr<CPalette> PaletteOfTable(const Table& t, int n)
{
    auto pal = std::make_unique<CPalette>();
    // The header's colour count can be larger than the table really is, so n is cut to the entries
    // present; a negative n gives an empty palette.
    n = std::min(n, t.count);
    pal->m_entries.resize(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        PALETTEENTRY& e = pal->m_entries[size_t(i)];
        e.peBlue = t.p[4 * i];
        e.peGreen = t.p[4 * i + 1];
        e.peRed = t.p[4 * i + 2];
        e.peFlags = 0;
    }
    return pal;
}

// Window scale of the mappings: s = q in single precision, o = q x low in
// single precision, q = numerator / (high - low). A window of no width counts
// as one level wide.
struct Scale
{
    double s = 0;
    double o = 0;
    // With numerator 255, low 100 and high 355, q is 1 and o is 100: level 100 gives 0, level 200
    // gives 100 and level 355 gives 255.
    Scale(double numerator, int low, int high)
    {
        const double width = high == low ? 1.0 : double(high) - double(low);
        const double q = numerator / width;
        // The result is truncated, so the rounding to single precision decides which side of a
        // whole number a product falls on. Working in double throughout could move some display
        // values by one.
        s = double(float(q));
        // Nothing is clamped when the scale is applied: a result of -1 would be stored as 255 and
        // 256 as 0. Callers therefore compare the level with low and high first.
        o = double(float(q * double(low)));
    }
    // trunc(g x s - o), kept as 16 bits; the low byte is stored.
    uint8_t operator()(int g) const { return uint8_t(uint16_t(Trunc64(double(g) * s - o))); }
};

// Depth of a 16-bit image as the display mapping reads it.
struct Depth16
{
    // Samples fill the 16-bit word from the top: a 12-bit sample 0xFFF0 shifted by 4 gives level
    // 4095.
    int shift = 0;     // level = sample >> shift (tested 14, 10, 12)
    // The level at which the gamma curve is normalised. For 14 bits it is 16384, one above the
    // highest level, so it is not interchangeable with full.
    double top = 65535.0;
    // The highest level of the depth, the one treated as saturated.
    int full = 65535;
    // True when no reduced depth is set; it selects how MapWindowGamma treats a level equal to the
    // low end of the window.
    bool sixteenRow = true;
};

// Checks the target's depth and both sizes but not the source's depth, which each mapping tests
// for itself because it differs between them.
bool SameSize8(const Locked& src, const Locked& dst)
{
    return src.ok() && dst.ok() && dst.layout().bitCount == 8 && dst.width() == src.width() &&
           dst.height() == src.height();
}

// Applies a look-up table indexed by the raw 16-bit sample row by row; display
// padding bytes are not written.
void Apply16(const Locked& src, const Locked& dst, const uint8_t* lut)
{
    // The table needs 65536 entries, as any 16-bit sample can index it. Each sample is fetched
    // with memcpy, so the rows need no 2-byte alignment.
    const int w = src.width(), h = src.height();
    for (int m = 0; m < h; ++m) {
        const uint8_t* s = src.memRow(m);
        uint8_t* d = dst.memRow(m);
        for (int x = 0; x < w; ++x) {
            uint16_t v;
            std::memcpy(&v, s + 2 * size_t(x), 2);
            d[x] = lut[v];
        }
    }
}

// Applies a look-up table indexed by the level (sample >> Shift); a table of
// at most 16384 entries stays in the first-level cache.
template <int Shift>
void ApplyLevelsT(const Locked& src, const Locked& dst, const uint8_t* lut)
{
    // The table must hold 65536 >> Shift entries: with Shift 2 the largest sample 65535 reads
    // entry 16383. Having the shift as a template constant keeps it out of the pixel loop as a
    // variable.
    const int w = src.width(), h = src.height();
    for (int m = 0; m < h; ++m) {
        const uint8_t* s = src.memRow(m);
        uint8_t* d = dst.memRow(m);
        int x = 0;
        // Eight results are gathered in one 64-bit word and stored at once. The condition stops
        // before a group would pass the row's end, and the loop below handles the up to seven
        // pixels left over.
        for (; x + 8 <= w; x += 8) {
            uint16_t v[8];
            std::memcpy(v, s + 2 * size_t(x), 16);
            uint64_t out = 0;
            for (int k = 0; k < 8; ++k)
                out |= uint64_t(lut[v[k] >> Shift]) << (8 * k);
            std::memcpy(d + x, &out, 8);   // little-endian: pixel x in the first byte
        }
        for (; x < w; ++x) {
            uint16_t v;
            std::memcpy(&v, s + 2 * size_t(x), 2);
            d[x] = lut[v >> Shift];
        }
    }
}

// DepthOf yields the shifts 0, 2, 4 and 6; any other value would be handled as 0 and would then
// need a table of 65536 entries.
void ApplyLevels(const Locked& src, const Locked& dst, const uint8_t* lut, int shift)
{
    switch (shift) {
    case 2: ApplyLevelsT<2>(src, dst, lut); break;
    case 4: ApplyLevelsT<4>(src, dst, lut); break;
    case 6: ApplyLevelsT<6>(src, dst, lut); break;
    default: ApplyLevelsT<0>(src, dst, lut); break;
    }
}

// The same as ApplyLevels for a table of every level (levels = 65536 >> shift);
// a plain window without a gamma curve runs as integer arithmetic, which was
// checked against the whole table first.
void ApplyLevelTable(const Locked& src, const Locked& dst, const uint8_t* lut, int levels, int shift)
{
    // The window kernel reads the rows through uint16_t pointers, so the first row and the step
    // between rows both have to be even.
    const bool aligned = (reinterpret_cast<uintptr_t>(src.bits()) & 1) == 0 && (src.stride() & 1) == 0;
    // Fitting looks at the whole table, so an image with fewer pixels than the table has entries
    // goes straight to the look-up. For 65536 levels the limit is an image of 256 x 256.
    const bool large = size_t(src.width()) * size_t(src.height()) >= size_t(levels);   // worth the check
    // The live display maps frame after frame through the same table: the
    // last table's answer is kept (per thread).
    thread_local std::vector<uint8_t> lastTable;
    // Its shift also serves as a key of the cache, next to the table's size and contents.
    thread_local kernels::LinearWindow lastWindow;
    thread_local bool lastFits = false;
    // The size comparison must stand before memcmp, which reads levels bytes from the kept table.
    // The contents are compared rather than the settings, so any caller's table can use this
    // cache.
    if (aligned && large && (lastTable.size() != size_t(levels) || lastWindow.shift != shift ||
                             std::memcmp(lastTable.data(), lut, size_t(levels)) != 0)) {
        lastTable.assign(lut, lut + levels);
        lastFits = kernels::FitLinearWindow(lut, levels, shift, lastWindow);
        // After a fit that failed, the shift is recorded by hand. Otherwise the key test above
        // could miss at every frame and the same table would be fitted again and again.
        if (!lastFits)
            lastWindow.shift = shift;
    }
    const kernels::LinearWindow& window = lastWindow;
    // For an unaligned or small image the cache was not brought up to date and may describe
    // another table, so lastFits counts only together with the first two tests.
    if (!aligned || !large || !lastFits) {
        ApplyLevels(src, dst, lut, shift);
        return;
    }
    const int w = src.width(), h = src.height();
    for (int m = 0; m < h; ++m)
        kernels::ApplyLinearWindow(reinterpret_cast<const uint16_t*>(src.memRow(m)), dst.memRow(m), w, window);
}

} // namespace

// ---------------------------------------------------------------- free functions

uint32_t DIBFullScale(const uint8_t* header)
{
    // A null header is taken as 8 bits deep. A depth not listed below gives 0, from which
    // HistogramLengthFor makes a histogram of a single level.
    const int bits = header ? DIBBitCount(header) : 8;
    switch (bits) {
    case 2: return 1;
    case 4: return 15;
    case 8: return 255;
    case 16: return 65535;
    case 24: return 16777215;
    default: return 0;
    }
}

// The table must have room for 1024 bytes. Entry 0 becomes white and entry 255 black; entry 10,
// for example, gets 245 in all three components.
void SetInvertedGreyTable(uint8_t* table)
{
    if (!table)
        return;
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = uint8_t(255 - i);
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = v;
        table[4 * i + 3] = 0;
    }
}

// Asks whether any of the entries 1 to count is not a neutral grey; entry 0 is not looked at. A
// block that cannot be read answers true, which makes ReserveMarkLevels leave the pixels as they
// are.
bool HasColorMarksInBlock(int count, const CGlobalMemory& block)
{
    auto& b = const_cast<CGlobalMemory&>(block);
    CGlobalLock lock(b);
    Layout l;
    if (!lock.data() || !GetLayout(lock.data(), b.Size(), l))
        return true;
    const uint8_t* t = lock.data() + l.tableOffset;
    // One less than the table's size, because the loop includes n: a table of 256 entries is read
    // up to index 255 at most.
    const int n = std::min(count, int(l.tableBytes / 4) - 1);
    for (int i = 1; i <= n; ++i)
        if (!(t[4 * i] == t[4 * i + 1] && t[4 * i + 1] == t[4 * i + 2]))
            return true;
    return false;
}

// Stricter than HasColorMarksInBlock: each entry, from 0 on, must be the grey of its own index, so
// grey 5 at index 6 already counts as colour. Nothing limits count here; the header must be
// followed by at least that many entries.
bool HasColorEntries(int count, const uint8_t* header)
{
    if (!header)
        return false;
    const uint8_t* t = header + DIBHeaderSize(header);
    for (int i = 0; i < count; ++i)
        if (t[4 * i] != uint8_t(i) || t[4 * i + 1] != uint8_t(i) || t[4 * i + 2] != uint8_t(i))
            return true;
    return false;
}

// The source is a bare header followed by its table, with no size given, so the caller must make
// sure that the whole table is readable. A null argument or an image without a block changes
// nothing.
void CopyColorTableFromHeader(const uint8_t* header, CBaseDib* image)
{
    if (!header || !image)
        return;
    Locked to(*image);
    if (!to.base())
        return;
    // 4 x colours used, or 4 x 2^bit count counted in 16 bits; kept inside the target's table.
    const int bits = DIBBitCount(header);
    // The colours-used field at byte 32 exists from the 40-byte header on; for a shorter header it
    // is taken as 0.
    const uint32_t used = DIBHeaderSize(header) >= BITMAPINFOHEADER::kSize ? Rd32(header + 32) : 0;
    // An 8-bit header with no count gives 256 entries, that is 1024 bytes. At 16 bits and above,
    // without a count, the result is 0 and nothing is copied.
    const uint32_t entries = used ? (used & 0xFFFF) : (bits < 16 ? (uint32_t(1) << bits) & 0xFFFF : 0);
    const size_t n = std::min<size_t>(4 * size_t(entries), to.layout().tableBytes);
    // memmove and not memcpy, because the header may lie in the image's own block and the two
    // areas would then overlap.
    if (n)
        std::memmove(to.base() + to.layout().tableOffset, header + DIBHeaderSize(header), n);
}

void GetDIBDimensions(const CGlobalMemory& block, uint16_t& width, uint16_t& height)
{
    // Cleared first, so that a block which cannot be locked or is too short reports 0 x 0.
    width = height = 0;
    auto& b = const_cast<CGlobalMemory&>(block);
    CGlobalLock lock(b);
    if (!lock.data() || b.Size() < 12)
        return;
    width = uint16_t(DIBWidth(lock.data()));
    const int32_t h = DIBHeight(lock.data());
    // A negative height marks rows stored from the top down; -480 is reported as 480. The sign is
    // changed in 64 bits because the lowest 32-bit value has no positive counterpart. Both sizes
    // keep their low 16 bits.
    height = uint16_t(h < 0 ? -int64_t(h) : h);
}

// The start values form a reversed range, so the first sample replaces both. When there is nothing
// to read, low stays above high, which lets a caller recognise the empty case.
void WordRangeOfRows(const uint8_t* bits, size_t stride, int width, int height, uint16_t& low, uint16_t& high)
{
    low = 0xFFFF;
    high = 0;
    if (!bits || width < 1 || height < 1)
        return;
    const bool aligned = (reinterpret_cast<uintptr_t>(bits) & 1) == 0 && (stride & 1) == 0;
    if (aligned) {
        // The upper and the lower half row by row in turn: two streams of
        // reads keep more of the memory's bandwidth busy than one.
        const int half = height / 2;
        // With height 5, half is 2: rows 0, 2, 1 and 3 are read here and the odd last row 4 below.
        // The order does not matter to a minimum and maximum.
        for (int y = 0; y < half; ++y) {
            kernels::WidenWordRange(reinterpret_cast<const uint16_t*>(bits + size_t(y) * stride), size_t(width),
                                    low, high);
            kernels::WidenWordRange(reinterpret_cast<const uint16_t*>(bits + size_t(y + half) * stride),
                                    size_t(width), low, high);
        }
        if (height % 2)
            kernels::WidenWordRange(reinterpret_cast<const uint16_t*>(bits + size_t(height - 1) * stride),
                                    size_t(width), low, high);
        return;
    }
    // Rows at odd addresses are copied into an aligned buffer first, since the kernel reads whole
    // words.
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* r = bits + size_t(y) * stride;
        std::memcpy(row.data(), r, 2 * size_t(width));
        kernels::WidenWordRange(row.data(), size_t(width), low, high);
    }
}

// The table must have 65536 entries, one for each raw sample. Where the table turns out to be a
// plain window the rows run through the kernel, otherwise through the look-up; both ways give the
// same pixels.
void MapWordRowsThroughTable(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int width,
                             int height, const uint8_t* table)
{
    if (!in || !out || !table || width < 1 || height < 1)
        return;
    constexpr int kLevels = 65536;
    // A falling table is the complement of a rising one.
    bool falling = true;
    // Equal neighbours are allowed, so a constant table counts as falling too; that does no harm,
    // as the complement is undone again.
    for (int v = 1; v < kLevels && falling; ++v)
        falling = table[v] <= table[v - 1];
    std::vector<uint8_t> rising;
    if (falling) {
        rising.resize(kLevels);
        // The fit is tried on the complement and the flip of 255 turns the result back: a table
        // value of 200 becomes 55 here, and 255 - 55 is 200 again.
        for (int v = 0; v < kLevels; ++v)
            rising[size_t(v)] = uint8_t(255 - table[v]);
    }
    kernels::LinearWindow window;
    const bool aligned = (reinterpret_cast<uintptr_t>(in) & 1) == 0 && (inStride & 1) == 0;
    // The look-up is kept for unaligned input, which the kernel cannot read, and for images under
    // 65536 pixels, where testing the table costs more than it saves.
    const bool linear = aligned && size_t(width) * size_t(height) >= size_t(kLevels) &&
                        kernels::FitLinearWindow(falling ? rising.data() : table, kLevels, 0, window);
    // Set after the fit, because the fit fills the same structure.
    if (falling)
        window.flip = 255;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = in + size_t(y) * inStride;
        uint8_t* d = out + size_t(y) * outStride;
        if (linear) {
            kernels::ApplyLinearWindow(reinterpret_cast<const uint16_t*>(s), d, width, window);
            continue;
        }
        // The sample is put together from two bytes, low byte first, so this path works at odd
        // addresses as well.
        for (int x = 0; x < width; ++x)
            d[x] = table[uint32_t(s[2 * x]) | uint32_t(s[2 * x + 1]) << 8];
    }
}

// Builds the whole block first and hands it to the image last, so a failure on the way returns
// false and leaves the image as it was.
bool CreateGrey8ForWriting(CBaseDib& image, int width, int height)
{
    if (width < 1 || height < 1)
        return false;
    // Rows of a DIB are padded to a multiple of four bytes, so 1001 pixels take 1004 bytes. The
    // product is formed in 64 bits and checked before it is narrowed.
    const uint64_t stride = StrideFor(8, width);
    const uint64_t pixels = stride * uint64_t(height);
    const size_t head = BITMAPINFOHEADER::kSize + 1024;
    // The first test keeps biSizeImage within its 32 bits, the second keeps the whole block within
    // 2 GB.
    if (pixels > std::numeric_limits<uint32_t>::max() || head + pixels > (uint64_t(1) << 31))
        return false;
    // The pixels are not cleared, which saves a pass over memory that is about to be overwritten.
    // The caller has to write each row before anything reads it.
    CGlobalMemory block = CGlobalMemory::AllocUnfilled(head + size_t(pixels));
    if (!block)
        return false;
    {
        // The lock ends with this inner block, before the memory is moved into the image.
        CGlobalLock lock(block);
        if (!lock.data())
            return false;
        std::memset(lock.data(), 0, head);
        BITMAPINFOHEADER h;
        h.biWidth = width;
        // A positive height makes the rows bottom-up by the DIB convention: the first row in
        // memory is the lowest of the picture.
        h.biHeight = height;
        h.biBitCount = 8;
        h.biSizeImage = uint32_t(pixels);
        h.Write(lock.data());
        FillGreyEntries(lock.data() + BITMAPINFOHEADER::kSize, 256);
    }
    image.SetHandle(std::move(block));
    return true;
}

namespace {

// SpreadWordRows; with seenLow and seenHigh given, the rows' range is widened
// into them as each row is spread (read once from memory: the row is still
// in the cache for the second look).
void SpreadRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int width, int height,
                uint16_t low, uint16_t high, bool invert, uint16_t* seenLow, uint16_t* seenHigh)
{
    // An empty or reversed range returns without writing a pixel. From here on span is at least 1,
    // so the divisions by it are defined.
    if (!in || !out || width < 1 || height < 1 || high <= low)
        return;
    const uint32_t lo = low, span = uint32_t(high) - lo;
    // The reference result that the quicker paths must reproduce. With low 1000 and high 3000,
    // level 2000 gives 1000 x 255 / 2000 = 127; levels outside the range are held to its ends. The
    // largest product, 65535 x 255, fits 32 bits.
    const auto spreadTable = [&] {
        std::vector<uint8_t> table(65536);
        for (uint32_t v = 0; v < 65536; ++v)
            table[v] = uint8_t((std::clamp(v, lo, lo + span) - lo) * 255u / span);
        return table;
    };
    const bool aligned = (reinterpret_cast<uintptr_t>(in) & 1) == 0 && (inStride & 1) == 0;
    // A span of 256 levels or more runs as the spread's own steps in lanes,
    // the range read in the same loop; it is taken once the whole spread
    // table came out of it unchanged (checked once per range, path and
    // thread).
    thread_local uint32_t checkedLow = 0, checkedSpan = 0;
    // The path is part of the key because a result checked with one processor path says nothing
    // about the code of another.
    thread_local oz::cpu::Path checkedPath = oz::cpu::Path::Baseline;
    thread_local bool checkedSame = false;
    const oz::cpu::Path path = oz::cpu::Active();
    // checkedSpan starts at 0 and span is at least 256 here, so the first call on a thread makes
    // the check.
    if (aligned && span >= 256 && (checkedSpan != span || checkedLow != lo || checkedPath != path)) {
        // One artificial row that holds every 16-bit level once, so a single kernel call yields
        // the complete table to compare.
        std::vector<uint16_t> levels(65536);
        for (uint32_t v = 0; v < 65536; ++v)
            levels[v] = uint16_t(v);
        std::vector<uint8_t> got(65536);
        kernels::SpreadRangeRow(levels.data(), got.data(), 65536, low, uint16_t(span), 0);
        // One differing level is enough to reject the quick path for this range; the rows then go
        // through the fitted window or the table below.
        checkedSame = got == spreadTable();
        checkedLow = lo;
        checkedSpan = span;
        checkedPath = path;
    }
    if (aligned && span >= 256 && checkedSame) {
        // The check ran with flip 0. Inverting is a plain complement on top of that, so one check
        // serves both directions.
        const uint8_t flip = invert ? 255 : 0;
        // A copy larger than the caches is written past them.
        const bool stream = size_t(width) * size_t(height) >= (size_t(1) << 22);
        for (int y = 0; y < height; ++y)
            kernels::SpreadRangeRow(reinterpret_cast<const uint16_t*>(in + size_t(y) * inStride),
                                    out + size_t(y) * outStride, width, low, uint16_t(span), flip, seenLow, seenHigh,
                                    stream);
        // Writes that bypass the caches are weakly ordered. The fence makes them complete before
        // the caller, or another thread it signals, reads the output.
        if (stream)
            kernels::StreamFence();
        return;
    }
    // Otherwise the spread table as a window where one fits: the last
    // range's window (or that it has none) is kept per thread.
    thread_local uint32_t lastLow = 0, lastSpan = 0;
    // This cache is separate from the check above, since it also serves spans under 256 levels,
    // which are not tried there.
    thread_local bool lastFits = false;
    thread_local kernels::LinearWindow lastWindow;
    // lastSpan 0 stands for nothing kept yet; a real span is at least 1.
    if (aligned && (lastSpan == 0 || lastLow != lo || lastSpan != span)) {
        const std::vector<uint8_t> rising = spreadTable();
        lastFits = kernels::FitLinearWindow(rising.data(), 65536, 0, lastWindow);
        lastLow = lo;
        lastSpan = span;
    }
    // Unaligned input skips the fit above, so lastFits may then belong to another range; the
    // alignment test comes first for that reason.
    if (!aligned || !lastFits) {
        std::vector<uint8_t> table = spreadTable();
        if (invert)
            for (auto& t : table)
                t = uint8_t(255 - t);
        MapWordRowsThroughTable(in, inStride, out, outStride, width, height, table.data());
        // This path measures in a second pass, as the table mapping does not report the levels it
        // reads.
        if (seenLow && seenHigh) {
            uint16_t a = 0, b = 0;
            // WordRangeOfRows starts its outputs afresh. Separate variables are used so that the
            // caller's range is widened and not replaced.
            WordRangeOfRows(in, inStride, width, height, a, b);
            *seenLow = std::min(*seenLow, a);
            *seenHigh = std::max(*seenHigh, b);
        }
        return;
    }
    // A copy, because flip depends on this call while the kept window must stay unflipped for the
    // next one.
    kernels::LinearWindow window = lastWindow;
    window.flip = invert ? 255 : 0;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(in + size_t(y) * inStride);
        kernels::ApplyLinearWindow(row, out + size_t(y) * outStride, width, window);
        if (seenLow && seenHigh)
            kernels::WidenWordRange(row, size_t(width), *seenLow, *seenHigh);
    }
}

} // namespace

// When high is not above low the output is left unwritten, so the caller has to deal with that
// case itself.
void SpreadWordRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int width, int height,
                    uint16_t low, uint16_t high, bool invert)
{
    SpreadRows(in, inStride, out, outStride, width, height, low, high, invert, nullptr, nullptr);
}

void SpreadWordRowsMeasured(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int width,
                            int height, uint16_t low, uint16_t high, bool invert, uint16_t& seenLow,
                            uint16_t& seenHigh)
{
    // A reversed range to start from, so the first sample read sets both ends. After a call
    // without any pixels seenLow stays above seenHigh.
    seenLow = 0xFFFF;
    seenHigh = 0;
    // SpreadRows would return at once for an empty window and measure nothing. The range is still
    // read here, though no output is written, so the caller can choose a usable window for the
    // next image.
    if (high <= low) {
        WordRangeOfRows(in, inStride, width, height, seenLow, seenHigh);
        return;
    }
    SpreadRows(in, inStride, out, outStride, width, height, low, high, invert, &seenLow, &seenHigh);
}

// ---------------------------------------------------------------- gamma

int CBaseDib::ApplyGamma(uint16_t level, double top, float gamma) const
{
    const double g = double(gamma);
    // With top 255, level 64 and gamma 0.5, this gives 255 x sqrt(64 / 255) = 127.7, cut to 127. A
    // gamma under 1 lightens the middle levels, one above 1 darkens them; level 0 and top stay put
    // for a positive gamma.
    if (!m_bInverted) {
        const int64_t r = Trunc64(top * PowGamma(double(level) / top, g));
        return int(std::clamp<int64_t>(r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    // For an inverted image the curve is applied to the distance from the top and the result is
    // mirrored back. With top 255 and gamma 0.5, level 191 has distance 64, which becomes 127, so
    // the result is 128. The steps are kept in 16 bits and wrap there.
    const uint16_t a = uint16_t(Trunc64(top));
    const uint16_t d = uint16_t(a - level);
    const uint16_t t = uint16_t(Trunc64(top * PowGamma(double(d) / top, g)));
    return uint16_t(a - t);
}

// ---------------------------------------------------------------- mapping

CPalette* CBaseDib::MapToDisplay(CBaseDib* display, int low, int high, bool keepColours, float gamma,
                                 bool markSaturation, bool orange)
{
    if (!display || display == this)
        return nullptr;
    {
        // Held over the mapping so that the header passed on stays valid; the mapping functions
        // take locks of their own on the same block.
        Locked src(*this);
        if (!src.base())
            return nullptr;
        switch (src.layout().bitCount) {
        case 8:
            Map8(src.base(), display, low, high, gamma, markSaturation);
            // Has to follow Map8, which starts by writing a grey table into the display image.
            if (keepColours && src.ok())
                KeepColourTable(src, display);
            break;
        case 16:
            high = HighWithinBits(high, m_b14Bit, m_b12Bit, m_b10Bit);
            Map16ToDisplay(src.base(), display, low, high, gamma, markSaturation);
            break;
        case 24:
            MapColorToDisplay(src.base(), display, gamma);
            break;
        default:
            break;
        }
    }
    // CreateDisplayPalette chooses the marked palette by this flag, so it must be handed over
    // before that call. The palette is built even when the source depth was not one of the three
    // above.
    display->m_bMarked = m_bMarked;
    return display->CreateDisplayPalette(markSaturation, orange);
}

// Works out all 256 results first and then runs over the pixels. Nothing happens unless both
// images are 8 bits deep and equal in size; the display must have been created to fit beforehand.
void CBaseDib::Map8(const uint8_t* /*header*/, CBaseDib* display, int low, int high, float gamma,
                    bool markSaturation)
{
    if (!display || display == this)
        return;
    Locked src(*this);
    Locked dst(*display);
    if (!SameSize8(src, dst) || src.layout().bitCount != 8)
        return;
    SetGreyTable(dst.base());
    // With saturation marks the range stops at 254, so that 255 is left for saturated pixels.
    const double top = markSaturation ? 254.0 : 255.0;
    const bool inverted = m_bInverted != 0;
    uint8_t lut[256];
    if (m_bMarked) {
        // Both ranges include their ends and are tested before the window, the first one winning
        // where they overlap. The window ends give 1 and 254 to stay apart from the marks 0 and
        // 255. Between them only the gamma curve applies, without the window stretch used for
        // unmarked images.
        const int* r = m_nMarkedRanges;
        for (int v = 0; v < 256; ++v) {
            if (v >= r[0] && v <= r[1])
                lut[v] = 0;
            else if (v >= r[2] && v <= r[3])
                lut[v] = 255;
            else if (v <= low)
                lut[v] = 1;
            else if (v >= high)
                lut[v] = 254;
            else
                lut[v] = uint8_t(ApplyGamma(uint16_t(v), top, gamma));
        }
    } else {
        high = std::min(high, 255);
        const Scale scaled(top, low, high);
        for (int v = 0; v < 256; ++v) {
            if (v < low) {
                lut[v] = inverted ? 1 : 0;
                continue;
            }
            if (v >= high) {
                // Raw level 255 keeps the value 255. With marks, the levels from high up to 254
                // give 254, so that a merely bright pixel does not take the saturation colour.
                lut[v] = v == 255 ? 255 : (markSaturation ? 254 : 255);
                continue;
            }
            // The raw level was inside the window, but the curve can carry it out again, so its
            // value is tested against low and high once more. With top 254, low 50 and high 200, a
            // curve value of 100 becomes (100 - 50) x 254 / 150, cut to 84.
            const int g = ApplyGamma(uint16_t(v), top, gamma) & 0xFF;
            int r;
            if (g <= low)
                r = 1;
            else if (g >= high)
                r = 255;
            else
                r = scaled(g);
            // Keeps the entry that carries the mark out of the ordinary shades: 255 for a normal
            // source, 0 for an inverted one.
            if (markSaturation)
                r = inverted ? std::max(r, 1) : std::min(r, 254);
            lut[v] = uint8_t(r);
        }
    }
    // Same size and depth: one run of stride x height bytes, padding included.
    const size_t n = src.stride() * size_t(src.height());
    const uint8_t* s = src.bits();
    uint8_t* d = dst.bits();
    for (size_t i = 0; i < n; ++i)
        d[i] = lut[s[i]];
}

// Resets the display's colour table and then leaves the pixels to the mapping chosen by
// m_nMappingMode. Gamma and saturation marks have an effect in mode 2 alone; a mode not listed
// leaves the pixels untouched.
void CBaseDib::Map16ToDisplay(const uint8_t* /*header*/, CBaseDib* display, int low, int high, float gamma,
                              bool markSaturation)
{
    if (!display || display == this)
        return;
    {
        Locked dst(*display);
        if (!dst.ok() || dst.layout().bitCount != 8)
            return;
        SetGreyTable(dst.base());
    }
    switch (m_nMappingMode) {
    case 0: MapShiftWindow(display, low, high); break;
    case 1: MapHighByte(display); break;
    case 2: MapWindowGamma(display, low, high, gamma, markSaturation); break;
    default: break;
    }
}

namespace {

// For 12 bits the shift is 4 and the highest level 4095, so a table over all levels has (65535 >>
// 4) + 1 = 4096 entries. With no flag set the full 16 bits are used.
Depth16 DepthOf(bool b14, bool b12, bool b10)
{
    Depth16 d;
    d.shift = b14 ? 2 : b10 ? 6 : b12 ? 4 : 0;
    d.top = b14 ? 16384.0 : b12 ? 4095.0 : b10 ? 1023.0 : 65535.0;
    d.full = b14 ? 16383 : b12 ? 4095 : b10 ? 1023 : 65535;
    d.sixteenRow = !(b14 || b12 || b10);
    return d;
}

} // namespace

void CBaseDib::MapWindowGamma(CBaseDib* display, int low, int high, float gamma, bool markSaturation)
{
    if (!display || display == this)
        return;
    Locked src(*this);
    Locked dst(*display);
    if (!SameSize8(src, dst) || src.layout().bitCount != 16)
        return;
    const Depth16 depth = DepthOf(m_b14Bit, m_b12Bit, m_b10Bit);
    const bool inverted = m_bInverted != 0;
    const double numerator = markSaturation ? 254.0 : 255.0;
    const int levels = (65535 >> depth.shift) + 1;

    // The live display maps frame after frame with the same settings: the
    // last table is kept (per thread) with everything it was made from.
    struct Settings
    {
        int shift, low, high, marked, ranges[4];
        float gamma;
        bool markSaturation, inverted;
        bool operator==(const Settings&) const = default;
    };
    // Taken before high is lowered further down, so that the next call, which passes the original
    // high again, still matches.
    const Settings settings{depth.shift, low, high, m_bMarked ? 1 : 0,
                            {m_nMarkedRanges[0], m_nMarkedRanges[1], m_nMarkedRanges[2], m_nMarkedRanges[3]},
                            gamma, markSaturation, inverted};
    thread_local Settings lastSettings{};
    thread_local std::vector<uint8_t> lastLut;
    // lastLut is empty at the start and so cannot match levels; the zeroed settings of the first
    // call are therefore never taken for a real table.
    if (lastLut.size() == size_t(levels) && lastSettings == settings && !std::isnan(gamma)) {
        ApplyLevelTable(src, dst, lastLut.data(), levels, depth.shift);
        return;
    }

    // The gamma curve once per level.
    std::vector<int> curve(static_cast<size_t>(levels));
    for (int v = 0; v < levels; ++v)
        curve[size_t(v)] = ApplyGamma(uint16_t(v), depth.top, gamma);

    std::vector<uint8_t> lut(static_cast<size_t>(levels));
    // The mark ranges are compared with the raw level, the window with the value after the gamma
    // curve. Outside the marks a 0 is lifted to 1, since 0 is the value of the first range.
    if (m_bMarked) {
        const int* r = m_nMarkedRanges;
        const Scale scaled(numerator, low, high);
        for (int v = 0; v < levels; ++v) {
            uint8_t out;
            if (v >= r[0] && v <= r[1]) {
                out = 0;
            } else if (v >= r[2] && v <= r[3]) {
                out = 255;
            } else {
                const int g = curve[size_t(v)];
                if (g <= low)
                    out = 1;
                else if (g >= high)
                    out = 254;
                else
                    out = std::max<uint8_t>(1, scaled(g));
            }
            lut[size_t(v)] = out;
        }
    } else if (!markSaturation) {
        // Low 1000 and high 3000 give a scale of 255 / 2000 = 0.1275; a curve value of 2000
        // becomes 255 - 127.5, cut to 127.
        const Scale scaled(numerator, low, high);
        for (int v = 0; v < levels; ++v) {
            const int g = curve[size_t(v)];
            const uint8_t out = g < low ? 0 : g > high ? 255 : scaled(g);
            lut[size_t(v)] = out;
        }
    } else {
        // Leaves the highest level outside the window, so that it alone shows as saturated.
        if (high == depth.full)
            high = depth.full - 1;
        const Scale scaled(numerator, low, high);
        for (int v = 0; v < levels; ++v) {
            uint8_t out;
            // Tested on the raw level and before anything else: a gamma curve or a narrow window
            // can then neither hide a saturated pixel nor turn another one into 255.
            if (v == depth.full) {
                out = 255;
            } else if (inverted && v == 0) {
                out = 0;
            } else {
                const int g = curve[size_t(v)];
                // At full 16 bits a value equal to low still goes through the scale; at the
                // reduced depths it already counts as below the window.
                const bool below = depth.sixteenRow ? g < low : g <= low;
                if (below) {
                    out = inverted ? 1 : 0;
                } else if (g > high) {
                    out = 254;
                } else {
                    // Rounding in the scale could still reach an end value. These steps hold the
                    // result to 254 at most and, for an inverted source, to 1 at least, because 0
                    // stands for raw level 0 there.
                    out = scaled(g);
                    if (out == 255)
                        out = 254;
                    if (inverted && out == 0)
                        out = 1;
                }
            }
            lut[size_t(v)] = out;
        }
    }
    // The table is used before it is moved into the cache below; after the move lut no longer
    // holds it.
    ApplyLevelTable(src, dst, lut.data(), levels, depth.shift);
    lastSettings = settings;
    lastLut = std::move(lut);
}

// Moves the window down to 0 without stretching it: with low 100, level 150 gives 50 and levels
// above high give 255. The cast keeps the low byte, so the shades form one rising ramp as long as
// high - low is at most 255.
void CBaseDib::MapShiftWindow(CBaseDib* display, int low, int high)
{
    if (!display || display == this)
        return;
    Locked src(*this);
    Locked dst(*display);
    if (!SameSize8(src, dst) || src.layout().bitCount != 16)
        return;
    const int shift = m_b14Bit ? 2 : m_b10Bit ? 6 : m_b12Bit ? 4 : 0;
    std::vector<uint8_t> lut(65536);
    for (int s = 0; s < 65536; ++s) {
        const int c = s >> shift;
        lut[size_t(s)] = c < low ? 0 : c > high ? 255 : uint8_t(c - low);
    }
    Apply16(src, dst, lut.data());
}

// Sample 0xABCD is shown as 0xAB, that is 171. The depth flags are not needed, as reduced depths
// fill the word from the top, and no window or gamma is applied.
void CBaseDib::MapHighByte(CBaseDib* display)
{
    if (!display || display == this)
        return;
    Locked src(*this);
    Locked dst(*display);
    if (!SameSize8(src, dst) || src.layout().bitCount != 16)
        return;
    std::vector<uint8_t> lut(65536);
    for (int s = 0; s < 65536; ++s)
        lut[size_t(s)] = uint8_t(s >> 8);
    Apply16(src, dst, lut.data());
}

void CBaseDib::MapColorToDisplay(const uint8_t* /*header*/, CBaseDib* display, float gamma)
{
    if (!display || display == this)
        return;
    Locked src(*this);
    Locked dst(*display);
    if (!SameSize8(src, dst) || src.layout().bitCount != 24)
        return;
    SetGreyTable(dst.base());
    // Luminance of the colour (the weights of the grey conversion), then the
    // gamma curve over 0..255, reflected for an inverted source.
    uint8_t curve[256];
    // The grey formed below is held to 255 and serves as an index here, so one curve of 256
    // entries covers every pixel.
    for (int v = 0; v < 256; ++v)
        curve[v] = uint8_t(std::clamp(ApplyGamma(uint16_t(v), 255.0, gamma), 0, 255));
    const int w = src.width(), h = src.height();
    for (int m = 0; m < h; ++m) {
        const uint8_t* s = src.memRow(m);
        uint8_t* d = dst.memRow(m);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = s + 3 * size_t(x);
            // Pixels are stored blue, green, red. Each product is cut to a whole number before
            // adding, so white gives 54 + 182 + 18 = 254 and not 255.
            const int grey = int(0.2125 * p[2]) + int(0.7154 * p[1]) + int(0.0721 * p[0]);
            d[x] = curve[std::min(grey, 255)];
        }
    }
}

// Goes the same way as MapToDisplay, but level 0 of the display is kept for pixels under the
// threshold and marked ranges are not looked at. A 24-bit source gets the plain colour mapping,
// without a threshold.
CPalette* CBaseDib::MapToThresholdDisplay(CBaseDib* display, int low, int high, bool keepColours, int threshold,
                                          float gamma, bool markSaturation)
{
    if (!display || display == this)
        return nullptr;
    {
        Locked src(*this);
        if (!src.base())
            return nullptr;
        switch (src.layout().bitCount) {
        case 8:
            MapThreshold8(display, low, high, threshold, gamma, markSaturation);
            if (keepColours && src.ok())
                KeepColourTable(src, display);
            break;
        case 16:
            high = HighWithinBits(high, m_b14Bit, m_b12Bit, m_b10Bit);
            MapThreshold16(display, low, high, threshold, gamma, markSaturation);
            break;
        case 24:
            MapColorToDisplay(src.base(), display, gamma);
            break;
        default:
            break;
        }
    }
    // Comes last because it colours entry 0, which a colour table copied from the source would
    // otherwise overwrite.
    return display->CreateThresholdPalette();
}

void CBaseDib::MapThreshold8(CBaseDib* display, int low, int high, int threshold, float gamma,
                             bool markSaturation)
{
    if (!display || display == this)
        return;
    // Refreshes m_bInverted, which selects the branch below and the form of the gamma curve. When
    // the polarity is detected and not fixed, this builds and deletes the histogram, so one
    // already held is lost.
    DetectPolarity(nullptr);
    Locked src(*this);
    Locked dst(*display);
    if (!SameSize8(src, dst) || src.layout().bitCount != 8)
        return;
    SetGreyTableRedZero(dst.base());
    const double top = std::abs(double(high) - double(low));
    const bool inverted = m_bInverted != 0;
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) {
        int r;
        // The threshold test comes first and wins over the window: its pixels get 0, the entry
        // made red above. Levels under low get 1 so that they do not take that colour.
        if (!inverted) {
            if (v < threshold)
                r = 0;
            else if (v < low)
                r = 1;
            else if (v < high) {
                r = ApplyGamma(uint16_t(v), top, gamma) & 0xFF;
                if (markSaturation)
                    r = std::min(r, 254);
            } else
                r = v == 255 ? 255 : (markSaturation ? 254 : 255);
        } else {
            // For an inverted source the distance from white is compared, so a threshold of 50
            // marks the levels above 205.
            if (255 - v < threshold)
                r = 0;
            else if (v < low)
                r = 1;
            else if (v > high)
                r = 255;
            else
                r = ApplyGamma(uint16_t(v), top, gamma) & 0xFF;
        }
        lut[v] = uint8_t(r);
    }
    const int w = src.width(), h = src.height();
    for (int m = 0; m < h; ++m) {
        const uint8_t* s = src.memRow(m);
        uint8_t* d = dst.memRow(m);
        for (int x = 0; x < w; ++x)
            d[x] = lut[s[x]];
    }
}

// The 16-bit counterpart of MapThreshold8. Here threshold, low and high are all compared with the
// level after the gamma curve, counted in the source's own depth and not in display levels.
void CBaseDib::MapThreshold16(CBaseDib* display, int low, int high, int threshold, float gamma,
                              bool markSaturation)
{
    if (!display || display == this)
        return;
    DetectPolarity(nullptr);
    Locked src(*this);
    Locked dst(*display);
    if (!SameSize8(src, dst) || src.layout().bitCount != 16)
        return;
    SetGreyTableRedZero(dst.base());
    const Depth16 depth = DepthOf(m_b14Bit, m_b12Bit, m_b10Bit);
    const bool inverted = m_bInverted != 0;
    if (markSaturation && high == depth.full)
        high = depth.full - 1;
    const Scale scaled(markSaturation ? 254.0 : 255.0, low, high);
    const int levels = (65535 >> depth.shift) + 1;
    std::vector<uint8_t> lut(static_cast<size_t>(levels));
    for (int v = 0; v < levels; ++v) {
        uint8_t out;
        const int w = ApplyGamma(uint16_t(v), depth.top, gamma);
        // A saturated level is settled before the threshold, so it shows as 255 even where the
        // threshold would mark it. For an inverted 12-bit source a threshold of 100 marks curve
        // values above 3995.
        if (markSaturation && v == depth.full)
            out = 255;
        else if (inverted ? depth.full - w < threshold : w < threshold)
            out = 0;
        else if (w < low)
            out = 1;
        else if (w > high)
            out = markSaturation ? 254 : 255;
        else
            out = std::max<uint8_t>(1, scaled(w));
        lut[size_t(v)] = out;
    }
    ApplyLevelTable(src, dst, lut.data(), levels, depth.shift);
}

// ---------------------------------------------------------------- display images

CPalette* CBaseDib::CreateDisplayFrom(const CBaseDib* source, bool copyColours, bool markSaturation, bool orange)
{
    if (!source || source == this)
        return nullptr;
    if (!CreateGreyRamp8(source->GetWidth(), source->GetHeight()))
        return nullptr;
    // The polarity has to be in place before the palette is made: CreateDisplayPalette reads the
    // mode to decide which end of the table carries the saturation colour.
    m_bInverted = source->m_bInverted ? 1 : 0;
    m_fPolarityLevel = source->m_fPolarityLevel;
    m_nPolarityMode = source->m_nPolarityMode;
    // Copied before the palette step, since the copy would otherwise wipe out the saturation
    // colour.
    if (copyColours)
        CopyColorTable(source);
    return CreateDisplayPalette(markSaturation, orange);
}

// Takes only the size from the source; the marks and the orange variant come from the installed
// display services. The source's polarity and colours are not taken over, unlike in
// CreateDisplayFrom.
CPalette* CBaseDib::CreateDisplayWithAppPalette(const CBaseDib* source)
{
    if (!source || source == this)
        return nullptr;
    if (!CreateGreyRamp8(source->GetWidth(), source->GetHeight()))
        return nullptr;
    const CDisplayServices& app = DisplayServices();
    return CreateDisplayPalette(app.ShowSaturation(), app.PaletteKind() == 2);
}

CPalette* CBaseDib::CreateDisplayLike(const CBaseDib* source)
{
    if (!source || source == this)
        return nullptr;
    if (!CreateGrey(8, source->GetWidth(), source->GetHeight(), 255))
        return nullptr;
    return CreateDisplayPalette(false, false);
}

// Returns the count named in the header, or the full table of the depth when the header names
// none. The callers take 0 as a sign that there is no table to colour.
int CBaseDib::GetColorCount(const uint8_t* header)
{
    if (!header)
        return 0;
    const bool info = DIBHeaderSize(header) >= BITMAPINFOHEADER::kSize;
    const uint32_t used = info ? Rd32(header + 32) & 0xFFFF : 0;
    if (used)
        return int(used);
    switch (DIBBitCount(header)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// Writes the saturation colour into the image's own table and returns a palette that stays owned
// by m_pPalette. The pointer is valid until the next call that makes a palette, so callers must
// not delete or keep it.
CPalette* CBaseDib::CreateDisplayPalette(bool markSaturation, bool orange)
{
    if (m_bMarked)
        return CreateMarkedPalette();
    Locked lock(*this);
    if (!lock.base())
        return nullptr;
    const int n = GetColorCount(lock.base());
    if (n == 0)
        return m_pPalette.get();
    const Table t = TableOf(lock);
    // In polarity mode 2, the fixed inverted one, saturation sits at the dark end, so entry 0 is
    // coloured; in the other modes it is entry 255.
    const int entry = m_nPolarityMode == 2 ? 0 : 255;
    if (markSaturation && !m_bUnscaled)
        t.Set(entry, 255, orange ? 200 : 0, 0);
    m_pPalette = std::make_unique<CPalette>();
    return m_pPalette.get();
}

// The table goes back to a plain grey ramp first, so that a saturation or mark colour set earlier
// does not remain when it is no longer wanted.
CPalette* CBaseDib::ResetDisplayPalette(bool markSaturation, bool orange)
{
    {
        Locked lock(*this);
        if (!lock.base())
            return nullptr;
        const Table t = TableOf(lock);
        for (int i = 0; i < 256; ++i)
            t.Set(i, uint8_t(i), uint8_t(i), uint8_t(i));
    }
    return CreateDisplayPalette(markSaturation, orange);
}

CPalette* CBaseDib::CreateMarkedPalette()
{
    Locked lock(*this);
    if (!m_bMarked || !lock.base())
        return m_pPalette.get();
    const int n = GetColorCount(lock.base());
    if (n <= 0)
        return m_pPalette.get();
    const Table t = TableOf(lock);
    const CDisplayServices& app = DisplayServices();
    // Entries 0 and 255 are what Map8 and MapWindowGamma write for the first and second marked
    // range, so these two colours paint the ranges.
    t.SetRef(0, app.SkinColour(130));
    t.SetRef(255, app.SkinColour(128));
    m_pPalette = PaletteOfTable(t, n);
    return m_pPalette.get();
}

CPalette* CBaseDib::CreateThresholdPalette()
{
    Locked lock(*this);
    if (!lock.base())
        return nullptr;
    const int n = GetColorCount(lock.base());
    if (n == 0)
        return m_pPalette.get();
    const Table t = TableOf(lock);
    // Entry 0 is the value that the threshold mappings give to pixels under the threshold.
    t.SetRef(0, DisplayServices().SkinColour(131));
    m_pPalette = PaletteOfTable(t, n);
    return m_pPalette.get();
}

CPalette* CBaseDib::ApplyProtocolPalette()
{
    Locked lock(*this);
    if (!lock.base())
        return nullptr;
    const int n = GetColorCount(lock.base());
    if (n == 0)
        return m_pPalette.get();
    const CDisplayServices& app = DisplayServices();
    // Rewrites the table, so the saturation colour can be set only afterwards. For an unscaled
    // image the call changes nothing and the palette is made from the table as it stands.
    FillColorTableFromPalette(lock.base(), n, app.Palette(), 1);
    const Table t = TableOf(lock);
    if (!m_bUnscaled && app.ShowSaturation())
        t.Set(255, 255, 0, 0);
    m_pPalette = PaletteOfTable(t, n);
    return m_pPalette.get();
}

void CBaseDib::FillColorTableFromPalette(uint8_t* header, int count, const uint8_t* palette1024, uint8_t factor)
{
    if (m_bUnscaled || !header)
        return;
    // The header is this image's block (or another locked block): its table
    // holds at least count entries by the layout check of the caller.
    uint8_t* t = header + DIBHeaderSize(header);
    Layout l;
    int capacity = count;
    // If the header is this image's own block, the real table size limits the writing. For any
    // other block count is taken at its word, so the caller answers for the room.
    if (Locked lock(*this); lock.base() == header && GetLayout(header, GetSize(), l))
        capacity = int(l.tableBytes / 4);
    count = std::min(count, capacity);
    if (palette1024) {
        // Up to 256 entries are copied, but only the first count are multiplied. With factor 2 a
        // component of 100 becomes 200, and one of 200 is held at 255.
        std::memcpy(t, palette1024, size_t(std::min(256, capacity)) * 4);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                t[4 * i + c] = uint8_t(std::min(255, int(t[4 * i + c]) * int(factor)));
    } else {
        for (int i = 0; i < count; ++i) {
            const uint8_t g = uint8_t(std::min(255, i * int(factor)));
            t[4 * i] = t[4 * i + 1] = t[4 * i + 2] = g;
            t[4 * i + 3] = 0;
        }
    }
}

// Changes just the two end entries of the table, 255 for saturation and 0 for the lowest level, in
// colours that stand out from the palette kind in use, and then makes the palette from the whole
// table.
CPalette* CBaseDib::CreateProtocolMarkPalette(bool markLevel0, bool markSaturation, int /*ignored*/, bool inverse)
{
    Locked lock(*this);
    if (!lock.base())
        return nullptr;
    const int n = GetColorCount(lock.base());
    if (n <= 0)
        return m_pPalette.get();
    const CDisplayServices& app = DisplayServices();
    const int kind = app.PaletteKind();
    const uint8_t* pal = app.Palette();
    // Without an installed palette each component is the index itself, which is a grey ramp.
    auto P = [pal](int i, int c) { return pal ? pal[4 * i + c] : uint8_t(i); };   // c: 0 blue, 1 green, 2 red
    const Table t = TableOf(lock);
    // The code below writes entry 255 through a plain pointer, without the range test of
    // Table::Set, so a shorter table must be turned away here.
    if (t.count < 256)
        return m_pPalette.get();
    const int e = inverse ? 0 : 255;
    uint8_t* e255 = t.p + 4 * 255;
    // Presets red 255 and blue 0, so most kinds below only have to choose green: 0 gives red, 200
    // gives orange.
    e255[2] = 255;
    e255[0] = 0;
    if (markSaturation) {
        switch (kind) {
        case 0: case 1: case 3: case 6: case 7: e255[1] = 0; break;
        case 2: case 5: e255[1] = 200; break;
        case 4: e255[2] = P(255, 2); e255[1] = 0; e255[0] = 0; break;
        default: break;
        }
    } else {
        // Without the mark, entry 255 gets the ordinary colour of its end of the palette, which is
        // entry 0 when inverse is set. Kind 4 is read from the opposite end, hence 255 - e.
        switch (kind) {
        case 0: case 1: e255[0] = e255[1] = e255[2] = uint8_t(e); break;
        case 2: case 3: case 5: case 6: case 7:
            e255[0] = P(e, 0); e255[1] = P(e, 1); e255[2] = P(e, 2);
            break;
        case 4:
            e255[0] = P(255 - e, 0); e255[1] = P(255 - e, 1); e255[2] = P(255 - e, 2);
            break;
        default: break;
        }
    }
    uint8_t* e0 = t.p;
    // White is used only for an unmarked level 0 of an inverse display. When level 0 is marked z
    // is 0, and the branches below add full blue for kinds 2, 3 and 5 and full green for the other
    // kinds up to 7.
    const uint8_t z = (!markLevel0 && inverse) ? 255 : 0;
    e0[2] = e0[1] = z;
    if (!markLevel0) {
        e0[0] = z;
    } else if (kind == 2 || kind == 3 || kind == 5) {
        e0[0] = 255;
    } else if (kind >= 0 && kind <= 7) {
        e0[1] = 255;
        e0[0] = z;
    }
    m_pPalette = PaletteOfTable(t, n);
    return m_pPalette.get();
}

CPalette* CBaseDib::CreateBandPalette(int /*ignored*/, const uint8_t bands[7])
{
    Locked lock(*this);
    if (!lock.base() || !bands)
        return nullptr;
    const int n = GetColorCount(lock.base());
    const Table t = TableOf(lock);
    // Each limit is the first index after its band, except bands[6], which still belongs to the
    // last one. The limits should rise; a band whose limit is not above the one before stays
    // empty. bands[0] is not read, and entries above bands[6] keep their colour.
    for (int i = 0; i < std::min(n, t.count); ++i) {
        if (i < bands[1])
            t.Set(i, 0, 255, 255);
        else if (i < bands[2])
            t.Set(i, 255, 0, 255);
        else if (i < bands[3])
            t.Set(i, 0, 0, 255);
        else if (i < bands[4])
            t.Set(i, 128, 255, 0);
        else if (i < bands[5])
            t.Set(i, 255, 255, 0);
        else if (i <= bands[6])
            t.Set(i, 255, 0, 0);
    }
    m_pPalette = PaletteOfTable(t, n);
    return m_pPalette.get();
}

CPalette* CBaseDib::CreateThresholdBandPalette(int l1, int l2, int l3, int l4, int levelCount, bool markSaturation)
{
    // Brings the limits down to the 256 table entries: with 4096 levels, 1600 becomes 100. For
    // counts other than these two they must already be table indices.
    const int div = levelCount == 4096 ? 16 : levelCount == 65536 ? 256 : 1;
    l1 /= div;
    l2 /= div;
    l3 /= div;
    l4 /= div;
    {
        Locked lock(*this);
        if (!lock.base())
            return nullptr;
        const Table t = TableOf(lock);
        // With limits 50, 100, 150 and 200, entries 51 to 95 turn green and 150 to 201 red, and
        // the rest stays grey. The tests run from the bottom up, so the first one that fits
        // decides.
        for (int k = 0; k < 256; ++k) {
            const uint8_t g = uint8_t(k);
            if (k <= l1)
                t.Set(k, g, g, g);
            else if (k < l2 - 4)
                t.Set(k, 0, 255, 0);
            else if (k < l3)
                t.Set(k, g, g, g);
            else if (k < l4 + 2)
                t.Set(k, 255, 0, 0);
            else
                t.Set(k, g, g, g);
        }
    }
    return CreateDisplayPalette(markSaturation, false);
}

// Writes 256 entries, so a header that names another colour count is left alone: in a smaller
// table the writing would run on into the pixels. A count of 0 means the full table for this
// depth.
void CBaseDib::SetGreyTable(uint8_t* header)
{
    if (!header || DIBHeaderSize(header) < BITMAPINFOHEADER::kSize || DIBBitCount(header) != 8)
        return;
    const uint32_t used = Rd32(header + 32);
    if (used != 0 && used != 256)
        return;
    FillGreyEntries(header + DIBHeaderSize(header), 256);
}

void CBaseDib::SetGreyTableRedZero(uint8_t* header)
{
    if (!header || DIBHeaderSize(header) < BITMAPINFOHEADER::kSize || DIBBitCount(header) != 8)
        return;
    const uint32_t used = Rd32(header + 32);
    if (used != 0 && used != 256)
        return;
    uint8_t* t = header + DIBHeaderSize(header);
    FillGreyEntries(t, 256);
    // The bytes are blue, green, red, so entry 0 becomes pure red in place of black.
    t[0] = 0;
    t[1] = 0;
    t[2] = 255;
}

// The header area must have room for the 40-byte header and 1024 bytes of table.
void CBaseDib::InitInvertedGreyHeader(uint8_t* header, int width, int height)
{
    if (!header)
        return;
    InitGreyHeader(header, width, height);   // then its grey table turned over
    SetInvertedGreyTable(header + BITMAPINFOHEADER::kSize);
}

// Changes the table in the block only; a palette object made earlier keeps its old entry 255.
void CBaseDib::MarkSaturationEntry()
{
    if (!DisplayServices().ShowSaturation())
        return;
    Locked lock(*this);
    if (lock.base())
        TableOf(lock).Set(255, 255, 0, 0);
}

void CBaseDib::SetMarkerColors(bool colours)
{
    static const uint8_t kColours[8][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                           {0, 0, 255},   {255, 255, 0},   {255, 0, 255}, {0, 255, 255}};
    Locked lock(*this);
    if (!lock.base())
        return;
    const Table t = TableOf(lock);
    // Entry 0 stays as it is. Without colours entry k gets grey k - 1, so entry 8 becomes grey 7;
    // every shade is then one lower than its index.
    for (int k = 1; k <= 8; ++k) {
        if (colours)
            t.Set(k, kColours[k - 1][0], kColours[k - 1][1], kColours[k - 1][2]);
        else
            t.Set(k, uint8_t(k - 1), uint8_t(k - 1), uint8_t(k - 1));
    }
}

bool CBaseDib::HasColorMarks(int count) const { return HasColorMarksInBlock(count, m_hDib); }

// Returns true when marker colours are already there, and the pixels are then left alone.
// Otherwise it clears the marker levels of picture data and returns false.
bool CBaseDib::ReserveMarkLevels(int count)
{
    if (HasColorMarks(count))
        return true;
    Locked lock(*this);
    if (!lock.ok() || lock.layout().bitCount != 8)
        return false;
    const size_t n = lock.stride() * size_t(lock.height());
    uint8_t* p = lock.bits();
    for (size_t i = 0; i < n; ++i) {
        // With count 8, levels 1 to 8 move to 9 and 247 to 254 move to 246, the nearest shades
        // outside the reserved levels; 0 and 255 stay. Row padding is changed too, which does not
        // show.
        const int v = p[i];
        if (v >= 1 && v <= count)
            p[i] = uint8_t(count + 1);
        else if (v >= 255 - count && v <= 254)
            p[i] = uint8_t(254 - count);
    }
    return false;
}

// The block holds bare table entries without a header; they are copied to the place right behind
// this image's header. The copy is limited by the end of the image's block and not of its table,
// so the caller must pass no more than the table.
void CBaseDib::SetColorTableFromBlock(const CGlobalMemory& block)
{
    auto& b = const_cast<CGlobalMemory&>(block);
    if (b.IsNull() || &b == &m_hDib)
        return;
    Locked to(*this);
    CGlobalLock from(b);
    if (!to.base() || !from.data() || GetSize() < BITMAPINFOHEADER::kSize)
        return;
    const size_t offset = DIBHeaderSize(to.base());
    if (offset >= GetSize())
        return;
    const size_t n = std::min(b.Size(), GetSize() - offset);
    std::memcpy(to.base() + offset, from.data(), n);
}

// ---------------------------------------------------------------- marked ranges and polarity

void CBaseDib::SetMarkedRanges(int firstLow, int firstHigh, int secondLow, int secondHigh)
{
    // Both ranges include their ends and are stored unchecked. For 16-bit images they are compared
    // with the level after the depth shift, so a 12-bit image takes limits from 0 to 4095.
    m_nMarkedRanges[0] = firstLow;
    m_nMarkedRanges[1] = firstHigh;
    m_nMarkedRanges[2] = secondLow;
    m_nMarkedRanges[3] = secondHigh;
    m_bMarked = 1;
}

// Mode 1 fixes the image as not inverted and mode 2 as inverted; with any other mode it is
// detected. Only these two values are stored here: m_bInverted changes at the next DetectPolarity.
void CBaseDib::SetPolarity(uint8_t mode, float level)
{
    m_nPolarityMode = mode;
    m_fPolarityLevel = level;
}

void CBaseDib::GetPolarity(uint8_t& mode, float& level) const
{
    mode = m_nPolarityMode;
    level = m_fPolarityLevel;
}

int CBaseDib::DetectPolarity(int* levelOut)
{
    // With a fixed mode the image is not read and levelOut is left unwritten, so a caller that
    // passes it should set it beforehand.
    if (m_nPolarityMode == 1) {
        m_bInverted = 0;
        return 0;
    }
    if (m_nPolarityMode == 2) {
        m_bInverted = 1;
        return 1;
    }
    const int width = GetWidth(), height = GetHeight();
    ComputeHistogram(0, 0, width - 1, height - 1, false);
    if (!m_pHistogram)
        return 0;
    const int length = m_nHistogramLength;
    // Start values for GetOccupiedRange, which leaves an end alone when it finds none.
    int lo = 0, hi = length - 1;
    GetOccupiedRange(lo, hi);
    const int mid = lo + (hi - lo) / 2;
    uint64_t a = 0, b = 0;
    for (int v = lo; v <= mid; ++v)
        a += m_pHistogram[size_t(v)];
    for (int v = mid + 1; v <= hi; ++v)
        b += m_pHistogram[size_t(v)];
    // The occupied range is cut in the middle and the fuller half decides: with 20 to 220 in use
    // the cut is at 120, and more pixels above it than below mean an inverted image.
    const bool inverted = b > a;
    if (levelOut) {
        *levelOut = inverted ? hi : lo;
        m_bInverted = inverted ? 1 : 0;
    } else {
        m_bInverted = inverted ? 1 : 0;
        // A range narrower than half the scale, under 128 levels for 8 bits, is too flat to judge
        // and is set as not inverted. The return value stays the histogram's answer, so it can
        // differ from m_bInverted.
        if (hi - lo < length / 2)
            m_bInverted = 0;
        else if (lo > length / 2)
            m_bInverted = 1;
    }
    DeleteHistogram();
    return inverted ? 1 : 0;
}

// Judges by the corners, where background is expected, and only returns the answer: m_bInverted is
// not changed.
int CBaseDib::DetectPolarityFromCorners()
{
    if (m_nPolarityMode == 1 || m_nPolarityMode == 2)
        return m_nPolarityMode == 2 ? 1 : 0;
    const int width = GetWidth(), height = GetHeight();
    ComputeHistogram(0, 0, width, height, false);
    if (!m_pHistogram)
        return 0;
    const int length = m_nHistogramLength;
    const uint32_t* h = m_pHistogram.get();
    // The occupied range: the lowest level in use up to the level under the
    // brightest width x height x level / 1000 pixels.
    int lo = 0, hi = length - 1;
    for (int v = 0; v < length; ++v)
        if (h[v]) {
            lo = v;
            break;
        }
    const uint64_t n = uint64_t(Trunc64(double(width) * double(height) * double(m_fPolarityLevel) / 1000.0));
    uint64_t sum = 0;
    for (int v = length - 1; v >= lo; --v) {
        sum += h[v];
        if (sum > n) {
            hi = v;
            break;
        }
    }
    const int mid = lo + (hi - lo) / 2;
    bool light = false;
    if (width > 50 && height > 50) {
        // The blocks at the left and top edges cover 25 pixels, those at the right and bottom
        // edges 27. Images of 50 pixels or less in either direction are judged as a whole in the
        // other branch.
        const int blocks[4][2] = {{0, 0}, {width - 27, 0}, {0, height - 27}, {width - 27, height - 27}};
        int below = 0;
        for (const auto& b : blocks) {
            const int right = b[0] == 0 ? 25 : width, bottom = b[1] == 0 ? 25 : height;
            // Replaces m_pHistogram, so h no longer points to valid memory from here on. The range
            // was taken from it earlier, and only the other branch still reads h.
            ComputeHistogram(b[0], b[1], right, bottom, false);
            if (!m_pHistogram)
                return 0;
            const uint32_t* block = m_pHistogram.get();
            int peak = 0;
            for (int v = 1; v < length; ++v)
                if (block[v] > block[peak])
                    peak = v;
            below += peak < mid ? 1 : 0;
        }
        // Light if the commonest level lies under the middle in fewer than half of the corners: 1
        // of 4 gives 1 < 3 and is light, 2 of 4 gives 2 < 2 and is not.
        light = below < 4 - below;
    } else {
        uint64_t a = 0, b = 0;
        for (int v = lo; v <= mid; ++v)
            a += h[v];
        for (int v = mid + 1; v <= hi; ++v)
            b += h[v];
        light = a < b;
    }
    DeleteHistogram();
    return light ? 1 : 0;
}

// ---------------------------------------------------------------- histogram and levels

int CBaseDib::HistogramLengthFor(int bitCount) const
{
    int length;
    if (m_b10Bit)
        length = 1024;
    else if (m_b12Bit)
        length = 4096;
    else if (m_b14Bit)
        length = 16384;
    else if (m_b16Bit)
        length = 65536;
    else {
        // A small stand-alone header for DIBFullScale, with its size in byte 0 and the bit count
        // in byte 14. A depth of 8 gives 256 levels; for 24 the full scale is cut to 65535, which
        // gives 65536.
        uint8_t header[16] = {};
        header[14] = uint8_t(bitCount);
        header[0] = 40;
        length = int(std::min<uint32_t>(DIBFullScale(header), 65535)) + 1;
    }
    return length;
}

void CBaseDib::DeleteHistogram()
{
    m_pHistogram.reset();
    m_nHistogramLength = 0;
}

// The right and bottom limits are not included. An empty rectangle stands for the whole image,
// which is why other methods pass four zeros. The result replaces any earlier histogram and stays
// until DeleteHistogram.
void CBaseDib::ComputeHistogram(int left, int top, int right, int bottom, bool sparse)
{
    Locked lock(*this);
    if (!lock.base())
        return;
    const int width = lock.width(), height = lock.height();
    if (right >= width)
        right = width;
    if (bottom >= height)
        bottom = height;
    if (right <= left || bottom <= top) {
        left = top = 0;
        right = width;
        bottom = height;
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    // Pointers taken from an earlier histogram become invalid here. If the lock failed above, the
    // old histogram is still in place.
    DeleteHistogram();
    const int length = HistogramLengthFor(lock.layout().bitCount);
    m_pHistogram = std::make_unique<uint32_t[]>(size_t(length));
    m_nHistogramLength = length;
    // An image whose pixels cannot be read leaves a histogram of zeros, so callers that test the
    // pointer alone must also cope with empty counts.
    if (!lock.ok())
        return;
    uint32_t* hist = m_pHistogram.get();
    // Sparse counting takes every second pixel of every second row, about a quarter of the image,
    // so its counts cannot be compared with full ones.
    const int step = sparse ? 2 : 1;
    const int bpp = lock.bpp();
    const int shift = m_b10Bit ? 6 : m_b12Bit ? 4 : m_b14Bit ? 2 : 0;
    for (int y = top; y < bottom; y += step) {
        const uint8_t* row = lock.row(y);
        for (int x = left; x < right; x += step) {
            const uint8_t* p = row + size_t(x) * size_t(bpp);
            // A 24-bit sample is scaled to 0 to 65535 to fit the histogram. The product needs
            // about 40 bits, hence the 64-bit step.
            uint32_t level;
            if (bpp == 1)
                level = p[0];
            else if (bpp == 2)
                level = uint32_t(Rd16(p)) >> shift;
            else
                level = uint32_t(uint64_t(ReadSample24(p)) * 65535u / 16777215u);
            // Samples that do not respect the depth flag are not counted.
            if (level < uint32_t(length))
                ++hist[level];
        }
    }
}

int CBaseDib::GetHistogramPeak() const
{
    if (!m_pHistogram)
        return 0;
    int peak = 0;
    // The comparison is strict, so of several equal peaks the lowest level is returned.
    for (int v = 1; v < m_nHistogramLength; ++v)
        if (m_pHistogram[size_t(v)] > m_pHistogram[size_t(peak)])
            peak = v;
    return peak;
}

// Either end that cannot be found keeps the value it came with, so callers set both to the full
// range first.
void CBaseDib::GetOccupiedRange(int& low, int& high) const
{
    if (!m_pHistogram)
        return;
    const int length = m_nHistogramLength;
    const uint32_t* h = m_pHistogram.get();
    for (int v = 0; v < length; ++v) {
        if (h[v]) {
            low = v;
            break;
        }
    }
    const float fraction = float(double(m_fPolarityLevel) * 0.1);
    const int width = GetWidth(), height = GetHeight();
    // The brightest n pixels are passed over, so that a few bright specks do not stretch the
    // range. The whole image's area counts here, even when the histogram covers only part of it.
    const uint64_t n = uint64_t(Trunc64(double(width) * double(height) * double(fraction)));
    uint64_t sum = 0;
    for (int v = length - 1; v >= low; --v) {
        sum += h[v];
        if (sum > n) {
            high = v;
            break;
        }
    }
}

int CBaseDib::GetMinLevel()
{
    // A histogram that already exists is used and left in place, even if it covers only a part of
    // the image; one built here is deleted again.
    const bool built = !m_pHistogram;
    if (built)
        ComputeHistogram(0, 0, 0, 0, false);
    if (!m_pHistogram)
        return 0;
    // Stands when no pixel was counted: the result is then the highest level.
    int result = m_nHistogramLength - 1;
    for (int v = 0; v < m_nHistogramLength; ++v) {
        if (m_pHistogram[size_t(v)] > 0) {
            result = v;
            break;
        }
    }
    if (built)
        DeleteHistogram();
    return result;
}

int CBaseDib::GetHighLevel()
{
    ComputeHistogram(0, 0, 0, 0, true);
    if (!m_pHistogram)
        return 0;
    // The setting is used directly as a number of pixels and compared with the sparse counts. With
    // 0 the first test already succeeds and the highest level is returned.
    const uint64_t n = uint64_t(std::max(0, DisplayServices().DisplayRangePercent()));
    uint64_t sum = 0;
    int result = 0;
    for (int v = m_nHistogramLength - 1; v >= 1; --v) {
        sum += m_pHistogram[size_t(v)];
        if (sum >= n) {
            result = v;
            break;
        }
    }
    DeleteHistogram();
    return result;
}

void CBaseDib::GetLevelRange(double& minimum, double& maximum)
{
    minimum = maximum = 0;
    ComputeHistogram(0, 0, 0, 0, false);
    if (!m_pHistogram)
        return;
    for (int v = 0; v < m_nHistogramLength; ++v) {
        if (m_pHistogram[size_t(v)]) {
            minimum = v;
            break;
        }
    }
    // Stops at level 1: if only level 0 is in use, maximum keeps the 0 set at the start.
    for (int v = m_nHistogramLength - 1; v >= 1; --v) {
        if (m_pHistogram[size_t(v)]) {
            maximum = v;
            break;
        }
    }
    DeleteHistogram();
}

// Proposes a display window and returns the mean level. It builds its own histogram and deletes
// it, so one held before is lost.
int CBaseDib::SuggestWindow(int& low, int& high)
{
    ComputeHistogram(0, 0, 0, 0, false);
    if (!m_pHistogram)
        return 0;
    const int length = m_nHistogramLength;
    const uint32_t* h = m_pHistogram.get();
    // Summed in 64 bits: at 65535 per pixel a 32-bit sum would overflow after about 65538 pixels.
    uint64_t weighted = 0, total = 0;
    for (int v = 0; v < length; ++v) {
        weighted += uint64_t(v) * h[v];
        total += h[v];
    }
    const int mean = total ? int(weighted / total) : 0;
    if (length <= 256) {
        low = 0;
        high = 255;
    } else {
        high = 0;
        for (int v = length - 1; v > 0; --v) {
            if (h[v]) {
                high = v;
                break;
            }
        }
        // Looks downwards from the commonest level for the first unused one, the gap under the
        // main group of pixels. Without such a gap low keeps the value it came with, so the caller
        // should set it before the call.
        for (int v = GetHistogramPeak(); v > 0; --v) {
            if (h[v] == 0) {
                low = v;
                break;
            }
        }
        if (high < 256) {
            high = 255;
            low = 0;
        } else if (high - low < 256) {
            // Widens a narrow window downwards to 256 levels: high 1000 with low 900 becomes 744
            // to 1000. As high is at least 256 here, low cannot become negative.
            low = high - 256;
        }
    }
    DeleteHistogram();
    return mean;
}

// ---------------------------------------------------------------- block transfer

CGlobalMemory CBaseDib::DuplicateBlock() const
{
    if (IsEmpty())
        return {};
    // The computed image size can differ from the size of the memory block; the copy below takes
    // the smaller of the two so that neither block is overrun.
    const size_t size = GetDIBSize();
    CGlobalMemory copy = CGlobalMemory::Alloc(size);
    if (!copy)
        return {};
    Locked from(*this);
    CGlobalLock to(copy);
    if (!from.base() || !to.data())
        return {};
    std::memcpy(to.data(), from.base(), std::min(size, GetSize()));
    return copy;
}

void CBaseDib::CopyHighBytesFromFrame(const uint8_t* frame, size_t frameBytes, int, int, bool halfPitch)
{
    Locked lock(*this);
    if (!frame || !lock.ok() || lock.layout().bitCount != 8)
        return;
    const size_t pitch = halfPitch ? 2112 : 4224;
    // The pitch counts bytes and a sample has two, so a row offers 2112 samples, or 1056 at half
    // pitch. A wider image keeps its old pixels to the right of that.
    const int width = std::min<int>(lock.width(), int(pitch / 2));
    for (int y = 0; y < lock.height(); ++y) {
        const size_t at = 24 + size_t(y) * pitch;
        // The first row that would pass the end of the frame ends the copy, and the rows after it
        // keep what they held.
        if (at + 2 * size_t(width) > frameBytes)
            break;
        // The second byte of each sample is its high byte in little-endian order: 0xABCD is stored
        // as 0xAB. The frame's rows are written in the order that row(y) gives.
        uint8_t* d = lock.row(y);
        for (int x = 0; x < width; ++x)
            d[x] = frame[at + 2 * size_t(x) + 1];
    }
}
