#include "analysis/shell/PaletteBlock.h"

#include <cstring>

namespace lanix {

namespace {

struct Reader
{
    const uint8_t* p;
    size_t left;
    bool Take(void* out, size_t n)
    {
        if (left < n)
            return false;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    bool Int(int32_t& v)
    {
        uint8_t b[4];
        if (!Take(b, 4))
            return false;
        v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        return true;
    }
};

void PutInt(QByteArray& out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        out.append(char((u >> (8 * i)) & 0xFF));
}

void ReverseEntries(std::array<uint8_t, 1024>& palette)
{
    for (int k = 0; k < 128; ++k)
        for (int c = 0; c < 4; ++c)
            std::swap(palette[size_t(4 * k + c)], palette[size_t(4 * (255 - k) + c)]);
}

} // namespace

SPaletteBlock ReadPaletteBlock(const uint8_t* data, size_t size)
{
    SPaletteBlock b;
    Reader r{data, data ? size : 0};
    const bool withGamma = size > 1048;
    if (!(b.hasPalette = r.Take(b.palette.data(), b.palette.size())))
        return b;
    if (!(b.hasCode = r.Int(b.paletteCode)))
        return b;
    if (b.paletteCode > 5)
        b.paletteCode -= 1;
    if (!(b.hasDocRange = r.Int(b.docLow) && r.Int(b.docHigh)))
        return b;
    if (!(b.hasImageRange = r.Int(b.imageLow) && r.Int(b.imageHigh)))
        return b;
    if (b.imageLow > b.imageHigh)
        b.imageLow = 0;
    if (withGamma) {
        uint32_t bits = 0;
        uint8_t g[4];
        if (!(b.hasGamma = r.Take(g, 4)))
            return b;
        bits = uint32_t(g[0]) | uint32_t(g[1]) << 8 | uint32_t(g[2]) << 16 | uint32_t(g[3]) << 24;
        std::memcpy(&b.gamma, &bits, 4);
    }
    if (!(b.hasPaletteIndex = r.Int(b.paletteIndex)))
        return b;
    if (!(b.hasFrozen = r.Take(&b.frozen, 1)))
        return b;
    if (!(b.hasInverted = r.Take(&b.inverted, 1)))
        return b;
    if (b.inverted)
        ReverseEntries(b.palette);
    return b;
}

QByteArray WritePaletteBlock(const SPaletteBlock& block)
{
    QByteArray out;
    out.reserve(kPaletteBlockBytes);
    std::array<uint8_t, 1024> palette = block.palette;
    if (block.inverted)
        ReverseEntries(palette);
    out.append(reinterpret_cast<const char*>(palette.data()), qsizetype(palette.size()));
    PutInt(out, block.paletteCode);
    PutInt(out, block.docLow);
    PutInt(out, block.docHigh);
    PutInt(out, block.imageLow);
    PutInt(out, block.imageHigh);
    uint32_t bits = 0;
    std::memcpy(&bits, &block.gamma, 4);
    PutInt(out, int32_t(bits));
    PutInt(out, block.paletteIndex);
    out.append(char(block.frozen));
    out.append(char(block.inverted));
    return out;
}

} // namespace lanix
