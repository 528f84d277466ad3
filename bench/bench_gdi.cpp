// The drawing layer: blits of a window-sized picture, stretching, alpha
// blending, and regions (polygon and ellipse rasterising, combining).
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/Region.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A device context with its own filled bitmap selected, ready to be the source or target of a
// blit. The order of the members matters: they are destroyed in reverse, so the context goes
// before the bitmap it has selected.
struct Memory
{
    CBitmap bitmap;
    CDC dc;
    Memory(int w, int h, QImage::Format format = QImage::Format_RGB32)
    {
        QImage image(w, h, format);
        // Alpha is 255, so the same value is also valid as a premultiplied pixel in the blend
        // benchmark.
        image.fill(0xFF336699u);
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
};

void BM_BitBltCopy(benchmark::State& state)
{
    Memory src(1024, 768), dst(1024, 768);
    for (auto _ : state)
        dst.dc.BitBlt(0, 0, 1024, 768, &src.dc, 0, 0, SRCCOPY);
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_BitBltCopy);

void BM_BitBltInvert(benchmark::State& state)
{
    // Both pictures start with the same colour, so the inversion turns the target black on one
    // pass and back to that colour on the next.
    Memory src(1024, 768), dst(1024, 768);
    for (auto _ : state)
        dst.dc.BitBlt(0, 0, 1024, 768, &src.dc, 0, 0, SRCINVERT);
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_BitBltInvert);

void BM_StretchBlt(benchmark::State& state)
{
    Memory src(2048, 1536), dst(1024, 768);
    dst.dc.SetStretchBltMode(int(state.range(0)));
    for (auto _ : state)
        dst.dc.StretchBlt(0, 0, 1024, 768, &src.dc, 0, 0, 2048, 1536, SRCCOPY);
    // Counts target pixels; the source read for them has four times as many.
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_StretchBlt)->Arg(COLORONCOLOR)->Arg(HALFTONE);

// A stretched mask blit (the raster operation mixes source and destination).
void BM_StretchBltAnd(benchmark::State& state)
{
    Memory src(2048, 1536), dst(1024, 768);
    // Same mode and sizes as the first BM_StretchBlt run, so the difference between the two is the
    // raster operation.
    dst.dc.SetStretchBltMode(COLORONCOLOR);
    for (auto _ : state)
        dst.dc.StretchBlt(0, 0, 1024, 768, &src.dc, 0, 0, 2048, 1536, SRCAND);
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_StretchBltAnd);

// A window-sized rectangle with a solid brush: copied, or mixed (the argument is the mix mode).
void BM_SolidRectangle(benchmark::State& state)
{
    Memory dst(1024, 768);
    CBrush brush(RGB(200, 100, 50));
    dst.dc.SelectObject(&brush);
    // Without a pen, Rectangle fills one pixel less in each direction, which is why 1025 x 769 is
    // passed to cover 1024 x 768.
    dst.dc.SelectStockObject(NULL_PEN);
    dst.dc.SetROP2(int(state.range(0)));
    for (auto _ : state)
        dst.dc.Rectangle(0, 0, 1025, 769);
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_SolidRectangle)->Arg(R2_COPYPEN)->Arg(R2_XORPEN);

void BM_AlphaBlend(benchmark::State& state)
{
    Memory src(512, 512, QImage::Format_ARGB32_Premultiplied), dst(512, 512);
    // AC_SRC_ALPHA expects premultiplied source pixels, hence the format of src. The constant 200
    // scales the opaque source to a weight of 200/255, about 0.78.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 200, AC_SRC_ALPHA};
    for (auto _ : state)
        dst.dc.AlphaBlend(0, 0, 512, 512, &src.dc, 0, 0, 512, 512, blend);
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_AlphaBlend);

void BM_PolygonRegion(benchmark::State& state)
{
    // A colony outline: a wobbly closed curve of n points about 400 pixels across.
    const int n = int(state.range(0));
    std::vector<POINT> pts;
    for (int i = 0; i < n; ++i) {
        // The radius swings between 180 and 220 in seven waves. Point 0 is (700, 500); the last
        // point stops short of it, and the region closes the outline itself.
        const double a = 2 * M_PI * i / n, r = 200 + 20 * std::sin(7 * a);
        pts.push_back({int32_t(500 + r * std::cos(a)), int32_t(500 + r * std::sin(a))});
    }
    for (auto _ : state) {
        // Made anew in each pass, so the timing includes creating, counting and freeing the
        // region.
        CRgn r;
        r.CreatePolygonRgn(pts.data(), n, WINDING);
        benchmark::DoNotOptimize(r.PixelCount());
    }
}
BENCHMARK(BM_PolygonRegion)->Arg(64)->Arg(1024);

void BM_EllipseRegionAndCombine(benchmark::State& state)
{
    for (auto _ : state) {
        CRgn a, b, c;
        a.CreateEllipticRgn(0, 0, 800, 600);
        b.CreateEllipticRgn(200, 100, 1000, 700);
        // The ellipses overlap, so the exclusive or has to cut out their common part rather than
        // just join two separate shapes.
        c.CombineRgn(&a, &b, RGN_XOR);
        benchmark::DoNotOptimize(c.PixelCount());
    }
}
BENCHMARK(BM_EllipseRegionAndCombine);

} // namespace
