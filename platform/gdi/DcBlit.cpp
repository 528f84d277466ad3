// The device context: blits, raster operations, stretching, the transparent
// copy and alpha blending.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DcPixels.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace oz::gdi;

namespace {

// Goes through LPtoDP, so the result is in device pixels and follows the context's mapping.
// Callers take std::abs of the width and height for the pixel count, and keep the sign where it
// tells the direction.
CRect DeviceRectOf(const CDC& dc, int x, int y, int w, int h)
{
    CRect r(x, y, x + w, y + h);
    dc.LPtoDP(&r);
    return r;   // not normalised: a negative extent mirrors
}

// The source pixels a destination rectangle reads, already converted to the
// destination's kind of colour: null entries (outside the source) are skipped.
struct SourceImage
{
    int width = 0, height = 0;
    // Row by row, width entries to a row, with row 0 at the top of the sampled result. Sample
    // stores the source's values unchanged; StretchBlt does the conversion between monochrome and
    // colour afterwards.
    std::vector<uint32_t> pixels;
    // One flag for each entry of pixels, 1 where a source pixel was read. It is a byte so that
    // StretchBlt can load four flags at once beside four pixels.
    std::vector<uint8_t> valid;
};

// Samples the source rectangle src (device pixels of the source, extents may
// be negative) onto dst's size with the stretch mode.
SourceImage Sample(const CDC& source, const CRect& src, int dstW, int dstH, int mode)
{
    SourceImage out;
    out.width = dstW;
    out.height = dstH;
    // Entries begin as opaque black with flag 0, so each early return or continue below leaves
    // them marked as not read, and the writers then keep the destination's pixel.
    out.pixels.assign(size_t(dstW) * size_t(dstH), 0xFF000000u);
    out.valid.assign(out.pixels.size(), 0);
    const QImage* s = CDCAccess::Surface(source);
    if (!s || s->depth() != 32)
        return out;
    const CPoint origin = CDCAccess::Origin(source);
    const CRect area = CDCAccess::ReadableArea(source);
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    const int aw = std::abs(sw), ah = std::abs(sh);
    // Source row y (device pixels), or null outside the readable area.
    auto lineOf = [&](int y) -> const uint32_t* {
        // Rows are tested in device pixels, and the origin is added only for the surface access.
        // The returned pointer is already shifted by origin.x, so it is indexed with a device
        // column.
        if (y < area.top || y >= area.bottom)
            return nullptr;
        return reinterpret_cast<const uint32_t*>(s->constScanLine(y + origin.y)) + origin.x;
    };
    // The source column (row) range of destination column (row) i: the
    // source pixels whose centres fall in it, at least the nearest one.
    auto range = [](int i, int dstN, int srcN, int& from, int& to) {
        // Enlarging 2 source pixels to 4 gives 0, 0, 1, 1, the source pixel under each destination
        // centre. The product is taken in 64 bits because the two sizes multiplied can exceed an
        // int.
        from = int((int64_t(2 * i + 1) * srcN / (2 * int64_t(dstN))));
        to = from + 1;
        // When shrinking, the ranges cover the source without gaps or overlap: 5 pixels onto 2
        // gives [0, 2) and [2, 5). The nearest-pixel mode then uses only the first pixel of each
        // range.
        if (srcN > dstN) {
            from = int(int64_t(i) * srcN / dstN);
            to = std::max(from + 1, int(int64_t(i + 1) * srcN / dstN));
        }
    };
    // The column ranges are the same on every row.
    std::vector<int> columns(2 * size_t(dstW));
    for (int i = 0; i < dstW; ++i)
        range(i, dstW, aw, columns[2 * size_t(i)], columns[2 * size_t(i) + 1]);
    const int* column = columns.data();
    // These modes combine all source pixels of a range: BLACKONWHITE by AND, WHITEONBLACK by OR,
    // and only HALFTONE by a true mean. Other modes take the single pixel below.
    const bool averaging = mode == BLACKONWHITE || mode == WHITEONBLACK || mode == HALFTONE;
    std::vector<const uint32_t*> lines;
    for (int j = 0; j < dstH; ++j) {
        int y0, y1;
        range(j, dstH, ah, y0, y1);
        if (!averaging) {
            // The nearest source pixel: one read per destination pixel.
            const uint32_t* line = lineOf(sh >= 0 ? src.top + y0 : src.top - 1 - y0);
            if (!line)
                continue;
            uint32_t* pixels = out.pixels.data() + size_t(j) * size_t(dstW);
            uint8_t* valid = out.valid.data() + size_t(j) * size_t(dstW);
            for (int i = 0; i < dstW; ++i) {
                const int x0 = column[2 * i];
                const int sx = sw >= 0 ? src.left + x0 : src.left - 1 - x0;
                if (sx < area.left || sx >= area.right)
                    continue;
                pixels[i] = line[sx];
                valid[i] = 1;
            }
            continue;
        }
        // The source rows of this row (mirrored extents read from the far side).
        lines.clear();
        // Rows outside the readable area are dropped here, so a range that lies partly outside is
        // combined from its readable rows alone.
        for (int yy = y0; yy < y1; ++yy)
            if (const uint32_t* line = lineOf(sh >= 0 ? src.top + yy : src.top - 1 - yy))
                lines.push_back(line);
        if (lines.empty())
            continue;
        for (int i = 0; i < dstW; ++i) {
            const int x0 = column[2 * i], x1 = column[2 * i + 1];
            // The start value must be neutral for the operation: all ones for AND, zero for OR.
            // Starting BLACKONWHITE at zero would turn every result black.
            uint32_t acc = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0;
            uint64_t sum[3] = {0, 0, 0};
            int n = 0;
            for (const uint32_t* line : lines)
                for (int xx = x0; xx < x1; ++xx) {
                    const int sx = sw >= 0 ? src.left + xx : src.left - 1 - xx;
                    if (sx < area.left || sx >= area.right)
                        continue;
                    const uint32_t v = line[sx];
                    ++n;
                    if (mode == BLACKONWHITE)
                        acc &= v;
                    else if (mode == WHITEONBLACK)
                        acc |= v;
                    else if (mode == HALFTONE) {
                        sum[0] += (v >> 16) & 0xFF;
                        sum[1] += (v >> 8) & 0xFF;
                        sum[2] += v & 0xFF;
                        acc = v;
                    } else
                        acc = v;
                }
            // No readable pixel fell in the range. The entry stays invalid, and the division by n
            // below never sees zero.
            if (n == 0)
                continue;
            // Adding n / 2 before dividing rounds to nearest: the values 10 and 11 give (21 + 1) /
            // 2 = 11.
            if (mode == HALFTONE)
                acc = 0xFF000000u | uint32_t((sum[0] + uint64_t(n) / 2) / uint64_t(n)) << 16 |
                      uint32_t((sum[1] + uint64_t(n) / 2) / uint64_t(n)) << 8 | uint32_t((sum[2] + uint64_t(n) / 2) / uint64_t(n));
            const size_t k = size_t(j) * size_t(dstW) + size_t(i);
            out.pixels[k] = acc;
            out.valid[k] = 1;
        }
    }
    return out;
}

// The code is a truth table with one bit for each combination of pattern, source and destination,
// and entries two bits apart differ only in the source. If all such pairs agree, the source has no
// effect. SRCCOPY, 0xCC, gives 0x33 here and so uses it; PATCOPY, 0xF0, gives 0.
bool RopUsesSource(unsigned code) { return ((code >> 2) ^ code) & 0x33; }
// The same test for the pattern, whose paired entries lie four bits apart: 0xF0 gives 0x0F, while
// 0xCC gives 0.
bool RopUsesPattern(unsigned code) { return ((code >> 4) ^ code) & 0x0F; }

} // namespace

// Does the work for BitBlt and PatBlt too. An unscaled, unmirrored copy between colour contexts
// reads the source surface directly; everything else is first sampled to the destination's size,
// converted and flipped, then combined through the raster operation. Both ways write only inside
// the effective clip, leave pixels without a readable source untouched, and report the area
// through Changed.
BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop)
{
    if (!m_surface)
        return 0;
    const unsigned code = (rop >> 16) & 0xFF;
    const bool usesSource = RopUsesSource(code);
    // The source is needed only when the operation depends on it, which is why PatBlt can pass
    // null.
    if (usesSource && (!source || !source->m_surface))
        return 0;
    const CRect dst = DeviceRectOf(*this, x, y, width, height);
    const int dw = std::abs(dst.Width()), dh = std::abs(dst.Height());
    // An empty destination counts as success with nothing drawn. Returning here also keeps zero
    // sizes away from the divisions in Sample.
    if (dw == 0 || dh == 0)
        return 1;
    // One to one, same orientation, same kind of colour: read the source directly.
    if (usesSource) {
        const CRect sr = DeviceRectOf(*source, xSrc, ySrc, srcWidth, srcHeight);
        if (sr.Width() == dst.Width() && sr.Height() == dst.Height() && dst.Width() > 0 && dst.Height() > 0 &&
            !CDCAccess::IsMono(*source) && !CDCAccess::IsMono(*this)) {
            const QImage* s = source->m_surface;
            if (s->depth() != 32)
                return 0;
            const CRect area = CDCAccess::ReadableArea(*source);
            const CPoint so = source->m_origin;
            const BrushSampler brush = SamplerOf(*this, m_brush);
            // Offset from destination to source device pixels: with dst.left 100 and sr.left 20,
            // dx is -80 and destination column 105 reads source column 25.
            const int dx = sr.left - dst.left, dy = sr.top - dst.top;
            // A copy within one surface must not read what it already wrote.
            const bool same = s == m_surface;
            QImage copy;
            // Comparing surfaces rather than contexts also catches two contexts that draw on the
            // same image. The whole surface is copied, so overlapping moves come out right in any
            // direction at the cost of that copy.
            if (same)
                copy = s->copy();
            const QImage& from = same ? copy : *s;
            const CRgn clip = CDCAccess::EffectiveClip(*this);
            CRect d = dst;
            CDCAccess::ForEachSpan(*this, clip, d, [&](uint32_t* row, int x0, int x1, int yy) {
                const int sy = yy + dy;
                if (sy < area.top || sy >= area.bottom)
                    return;
                // Limits the span to columns whose source lies in the readable area. If nothing
                // remains, from0 is not below to and the loops do not run.
                const int from0 = std::max(x0, area.left - dx), to = std::min(x1, area.right - dx);
                const auto* srow = reinterpret_cast<const uint32_t*>(from.constScanLine(sy + so.y)) + so.x + dx;
                // 0xCC is SRCCOPY, which needs neither the brush nor the old destination. The
                // alpha byte is set to opaque in both branches, so the source's alpha is not
                // carried over.
                if (code == 0xCC) {
                    for (int xx = from0; xx < to; ++xx)
                        row[xx] = 0xFF000000u | srow[xx];
                } else {
                    for (int xx = from0; xx < to; ++xx) {
                        uint32_t p = 0;
                        brush.At(xx, yy, p);
                        row[xx] = 0xFF000000u | (Rop3(code, p, srow[xx], row[xx]) & 0xFFFFFF);
                    }
                }
            });
            CDCAccess::Changed(*this, d);
            return 1;
        }
    }
    SourceImage src;
    if (usesSource) {
        const CRect sr = DeviceRectOf(*source, xSrc, ySrc, srcWidth, srcHeight);
        // Unlike an empty destination, an empty source rectangle is a failure, as there is nothing
        // to sample.
        if (sr.Width() == 0 || sr.Height() == 0)
            return 0;
        src = Sample(*source, sr, dw, dh, m_stretchMode);
        // Colour conversion between monochrome and colour.
        const bool srcMono = CDCAccess::IsMono(*source), dstMono = CDCAccess::IsMono(*this);
        // Monochrome to colour uses the destination's colours: black pixels take its text colour
        // and all others its background colour.
        if (srcMono && !dstMono) {
            const uint32_t zero = Pixel(m_textColour), one = Pixel(m_bkColour);
            for (uint32_t& v : src.pixels)
                v = (v & 0xFFFFFF) ? one : zero;
        } else if (!srcMono && dstMono) {
            // Colour to monochrome uses the source's background colour: pixels equal to it become
            // white and all others black. With a white background, a light grey pixel therefore
            // turns black.
            const uint32_t bk = Pixel(source->m_bkColour) & 0xFFFFFF;
            for (uint32_t& v : src.pixels)
                v = (v & 0xFFFFFF) == bk ? 0xFFFFFFFFu : 0xFF000000u;
        }
        // The sample already reads a mirrored source from its far side; a
        // mirrored destination is written from its far side.
        const bool flipX = dst.Width() < 0, flipY = dst.Height() < 0;
        // Reverses the sample so that entry 0 belongs to the top left pixel of the normalised
        // rectangle. If source and destination are both mirrored along an axis, the two reversals
        // cancel out.
        if (flipX || flipY) {
            SourceImage f = src;
            for (int j = 0; j < dh; ++j)
                for (int i = 0; i < dw; ++i) {
                    const size_t from = size_t(flipY ? dh - 1 - j : j) * size_t(dw) + size_t(flipX ? dw - 1 - i : i);
                    f.pixels[size_t(j) * size_t(dw) + size_t(i)] = src.pixels[from];
                    f.valid[size_t(j) * size_t(dw) + size_t(i)] = src.valid[from];
                }
            src = std::move(f);
        }
    }
    CRect d = dst;
    d.NormalizeRect();
    const bool usesPattern = RopUsesPattern(code);
    const BrushSampler brush = SamplerOf(*this, m_brush);
    const bool mono = CDCAccess::IsMono(*this);
    const CRgn clip = CDCAccess::EffectiveClip(*this);
    // With a solid (or no) pattern, four pixels at a time; a hatched brush
    // pixel by pixel.
    const bool flatPattern = !usesPattern || brush.brush.lbStyle == BS_SOLID || brush.brush.lbStyle == BS_NULL;
    uint32_t flat = 0;
    if (usesPattern && flatPattern && brush.At(0, 0, flat) && mono)
        flat = MonoPixel(flat);
    // Compiler vector types: four pixels, four signed lanes for the mask, and the four flag bytes
    // that belong to them.
    typedef uint32_t Pixels __attribute__((vector_size(16)));
    typedef int32_t Mask __attribute__((vector_size(16)));
    typedef uint8_t Flags __attribute__((vector_size(4)));
    const Pixels pattern = Pixels{} + flat;
    CDCAccess::ForEachSpan(*this, clip, d, [&](uint32_t* row, int x0, int x1, int yy) {
        // Entry k of the sample belongs to pixel (xx, yy): with d at (10, 5) and dw 8, pixel (12,
        // 6) is entry 1 * 8 + 2 = 10. The spans must therefore stay inside d.
        const size_t base = size_t(yy - d.top) * size_t(dw);
        int xx = x0;
        if (flatPattern)
            for (; xx + 4 <= x1; xx += 4) {
                const size_t k = base + size_t(xx - d.left);
                Pixels dv, sv = Pixels{};
                // All bits set means every lane is written, which is right when no source limits
                // the blit.
                Mask take = Mask{} - 1;
                std::memcpy(&dv, row + xx, sizeof dv);
                if (usesSource) {
                    Flags f;
                    std::memcpy(&sv, src.pixels.data() + k, sizeof sv);
                    std::memcpy(&f, src.valid.data() + k, sizeof f);
                    take = __builtin_convertvector(f, Mask) != 0;
                }
                Pixels v = (Rop3(code, pattern, sv, dv) & 0xFFFFFFu) | 0xFF000000u;
                if (mono)
                    v = (v & 0xFFFFFFu) != 0 ? Pixels{} + 0xFFFFFFFFu : Pixels{} + 0xFF000000u;
                // Lanes without a valid source get their old value back, since the store below
                // always writes all four pixels.
                v = take ? v : dv;
                std::memcpy(row + xx, &v, sizeof v);
            }
        for (; xx < x1; ++xx) {
            const size_t k = base + size_t(xx - d.left);
            uint32_t s = 0;
            if (usesSource) {
                if (!src.valid[k])
                    continue;
                s = src.pixels[k];
            }
            // The brush's pixel (a null brush, or a hatch gap in transparent mode, counts as black).
            uint32_t p = 0;
            if (usesPattern && brush.At(xx, yy, p) && mono)
                p = MonoPixel(p);
            uint32_t v = 0xFF000000u | (Rop3(code, p, s, row[xx]) & 0xFFFFFF);
            if (mono)
                v = (v & 0xFFFFFF) ? 0xFFFFFFFFu : 0xFF000000u;
            row[xx] = v;
        }
    });
    CDCAccess::Changed(*this, d);
    return 1;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop)
{
    // The source rectangle has the destination's size in the source's own units.
    int sw = width, sh = height;
    // Converts the destination's extent to device pixels and back through the source's mapping. If
    // the destination doubles its units and the source is unscaled, a width of 10 becomes 20
    // source units, so the pixels still match one to one. Within one context the size already
    // fits.
    if (source && source != this) {
        POINT e[2] = {{x, y}, {x + width, y + height}};
        LPtoDP(e, 2);
        POINT f[2] = {{0, 0}, {e[1].x - e[0].x, e[1].y - e[0].y}};
        source->DPtoLP(f, 2);
        sw = f[1].x - f[0].x;
        sh = f[1].y - f[0].y;
    }
    return StretchBlt(x, y, width, height, source, xSrc, ySrc, sw, sh, rop);
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    const unsigned code = (rop >> 16) & 0xFF;
    // No source is passed on, so an operation that depends on one is refused here.
    if (RopUsesSource(code))
        return 0;
    return StretchBlt(x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth,
                         int srcHeight, UINT keyColour)
{
    if (!m_surface || !source || !source->m_surface || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    const CRect dst = DeviceRectOf(*this, x, y, width, height);
    const CRect sr = DeviceRectOf(*source, xSrc, ySrc, srcWidth, srcHeight);
    const int dw = std::abs(dst.Width()), dh = std::abs(dst.Height());
    // One unmixed source pixel is taken whatever the context's stretch mode is. Combining
    // neighbours would blend the key colour into the edges, and those pixels would no longer match
    // the key.
    const SourceImage src = Sample(*source, sr, dw, dh, COLORONCOLOR);
    const uint32_t key = Pixel(keyColour) & 0xFFFFFF;
    CRect d = dst;
    d.NormalizeRect();
    const CRgn clip = CDCAccess::EffectiveClip(*this);
    const bool mono = CDCAccess::IsMono(*this);
    CDCAccess::ForEachSpan(*this, clip, d, [&](uint32_t* row, int x0, int x1, int yy) {
        const size_t base = size_t(yy - d.top) * size_t(dw);
        for (int xx = x0; xx < x1; ++xx) {
            const size_t k = base + size_t(xx - d.left);
            if (!src.valid[k] || (src.pixels[k] & 0xFFFFFF) == key)
                continue;
            // The key was compared with the source's own colour; reduction to monochrome comes
            // only after that.
            row[xx] = mono ? MonoPixel(src.pixels[k]) : (0xFF000000u | src.pixels[k]);
        }
    });
    CDCAccess::Changed(*this, d);
    return 1;
}

BOOL CDC::AlphaBlend(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, BLENDFUNCTION blend)
{
    if (!m_surface || !source || !source->m_surface || width <= 0 || height <= 0 || srcWidth <= 0 ||
        srcHeight <= 0 || blend.BlendOp != AC_SRC_OVER)
        return 0;
    const CRect dst = DeviceRectOf(*this, x, y, width, height);
    const CRect sr = DeviceRectOf(*source, xSrc, ySrc, srcWidth, srcHeight);
    const int dw = std::abs(dst.Width()), dh = std::abs(dst.Height());
    // The source's own alpha: premultiplied, as the platform reads 32-bit
    // bitmaps (a picture kept unpremultiplied is premultiplied as it is read).
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    // The context's stretch mode is not used here either: each destination pixel blends with one
    // source pixel.
    SourceImage src = Sample(*source, sr, dw, dh, COLORONCOLOR);
    if (perPixel && source->m_surface->format() == QImage::Format_ARGB32)
        for (uint32_t& v : src.pixels) {
            const uint32_t a = v >> 24;
            // Scales a channel by the alpha with rounding: 200 at alpha 128 gives (25600 + 127) /
            // 255 = 100.
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            v = (a << 24) | (pm((v >> 16) & 0xFF) << 16) | (pm((v >> 8) & 0xFF) << 8) | pm(v & 0xFF);
        }
    const uint32_t sca = blend.SourceConstantAlpha;
    CRect d = dst;
    d.NormalizeRect();
    const CRgn clip = CDCAccess::EffectiveClip(*this);
    // Multiplies two values that stand for 0 to 1 as 0 to 255. The rounding keeps 255 neutral:
    // mul(c, 255) is c.
    auto mul = [](uint32_t a, uint32_t b) { return (a * b + 127) / 255; };
    CDCAccess::ForEachSpan(*this, clip, d, [&](uint32_t* row, int x0, int x1, int yy) {
        const size_t base = size_t(yy - d.top) * size_t(dw);
        for (int xx = x0; xx < x1; ++xx) {
            const size_t k = base + size_t(xx - d.left);
            if (!src.valid[k])
                continue;
            const uint32_t s = src.pixels[k], t = row[xx];
            uint32_t out = 0xFF000000u;
            if (perPixel) {
                // Source premultiplied by its alpha, scaled by the constant alpha, over the destination.
                const uint32_t sa = mul(s >> 24, sca);
                for (int shift : {16, 8, 0}) {
                    const uint32_t sc = mul((s >> shift) & 0xFF, sca), dc = (t >> shift) & 0xFF;
                    // With alpha 128, channel 100, constant alpha 255 and destination 50, this
                    // gives 100 + mul(50, 127) = 125. The limit is needed because a channel larger
                    // than its alpha could push the sum past 255 and spill into the next channel.
                    out |= std::min<uint32_t>(255, sc + mul(dc, 255 - sa)) << shift;
                }
            } else {
                for (int shift : {16, 8, 0}) {
                    const uint32_t sc = (s >> shift) & 0xFF, dc = (t >> shift) & 0xFF;
                    // The weights add up to 255, so no limit is needed: source 200 over 100 at
                    // constant alpha 64 gives (12800 + 19100 + 127) / 255 = 125. Zero keeps the
                    // destination's colour and 255 takes the source's.
                    out |= ((sc * sca + dc * (255 - sca) + 127) / 255) << shift;
                }
            }
            row[xx] = out;
        }
    });
    CDCAccess::Changed(*this, d);
    return 1;
}
