// The display bar's histogram of a 2736 x 2200 16-bit image: computed over
// the whole image, reduced to the bar's 512 columns and drawn, against one
// plain pass over the same pixels; and the repaint a marker drag costs (the
// drawn histogram copied, nothing computed).
#include "acquisition/processing/DlgImageDisplay.h"

#include "acquisition/image/BaseDib.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Gives 6,019,200 pixels, the item count of both whole-image passes, so their rates compare
// directly.
constexpr int kWidth = 2736, kHeight = 2200;

// The same generated values held twice: as a flat array for the plain pass and as a dib for the
// histogram calls. Constness does not reach through the pointer, so callers holding a const
// Picture can still have the dib compute its histogram.
struct Picture
{
    std::vector<uint16_t> pixels;
    std::unique_ptr<CBaseDib> dib;
};

const Picture& Image16()
{
    // Built on the first call and then shared. The benchmarks here fetch it before their loops,
    // which keeps the generation out of the timing.
    static const Picture picture = [] {
        Picture p;
        p.pixels.resize(size_t(kWidth) * kHeight);
        std::mt19937 rng(5);
        std::normal_distribution<double> band(20000.0, 6000.0);
        std::vector<double> values(p.pixels.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // Zero lies only 3.3 deviations below the mean, so some draws may be negative, and
            // converting those to uint16_t would be undefined. A draw of -150.0 becomes 0; 23456.7
            // is stored as 23456 in pixels but passed on unrounded to the dib.
            const double v = std::clamp(band(rng), 0.0, 65535.0);
            values[i] = v;
            p.pixels[i] = uint16_t(v);
        }
        p.dib = std::make_unique<CBaseDib>();
        p.dib->Create(16, 0, kWidth, kHeight);
        p.dib->SetFromDoubles(values.data(), values.size());
        return p;
    }();
    return picture;
}

void BM_PlainPassOverPixels(benchmark::State& state)
{
    const Picture& p = Image16();
    for (auto _ : state) {
        // Needs 64 bits: 6,019,200 pixels of up to 65535 can add up to about 3.9e11.
        uint64_t sum = 0;
        for (uint16_t v : p.pixels)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PlainPassOverPixels)->Unit(benchmark::kMillisecond);

void BM_HistogramComputedAndDrawn(benchmark::State& state)
{
    const Picture& p = Image16();
    QImage bar(CDlgImageDisplay::kColumns, CDlgImageDisplay::kRows, QImage::Format_RGB32);
    for (auto _ : state) {
        // Must come before the painting, which reads the result back through GetHistogram.
        p.dib->ComputeHistogram(0, 0, kWidth, kHeight, false);
        CDlgImageDisplay::PaintHistogram(bar, p.dib->GetHistogram(), p.dib->GetHistogramLength(), true);
        benchmark::DoNotOptimize(bar.constBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_HistogramComputedAndDrawn)->Unit(benchmark::kMillisecond);

void BM_MarkerDragRepaint(benchmark::State& state)
{
    const Picture& p = Image16();
    QImage histogram(CDlgImageDisplay::kColumns, CDlgImageDisplay::kRows, QImage::Format_RGB32);
    p.dib->ComputeHistogram(0, 0, kWidth, kHeight, false);
    CDlgImageDisplay::PaintHistogram(histogram, p.dib->GetHistogram(), p.dib->GetHistogramLength(), true);
    QImage surface(700, 70, QImage::Format_RGB32);
    int x = 0;
    for (auto _ : state) {
        QPainter painter(&surface);
        painter.drawImage(CDlgImageDisplay::kHistogramX, CDlgImageDisplay::kHistogramY, histogram);
        // Drawn after the histogram so that it lies on top. With x running from 0 to 511 the line
        // moves from column 66 to 577, inside the 700 x 70 surface.
        painter.drawLine(66 + x, 14, 66 + x, 58);
        x = (x + 1) % 512;
        benchmark::DoNotOptimize(surface.constBits());
    }
}
BENCHMARK(BM_MarkerDragRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
