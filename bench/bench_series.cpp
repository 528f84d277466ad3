// Building one series thumbnail (read, automatic window, average down to
// 100 x 100, write, read back) from a 16-bit 2728 x 2192 TIFF, against
// reading that TIFF alone with the same reader.
#include "acquisition/hardware/series/Thumbnail.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/MemFileBuffer.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// At two bytes a sample one row takes 2728 * 2 = 5456 bytes.
constexpr int kWidth = 2728;
constexpr int kHeight = 2192;

QString BenchPath(const char* name) { return QDir::temp().filePath(QStringLiteral("oz_bench_series_%1").arg(name)); }

const QString& Source()
{
    // The static initialiser runs on the first call only, so whichever benchmark comes first
    // writes the TIFF and the other reuses it.
    static const QString path = [] {
        const QString p = BenchPath("blot_1.tif");
        CDib dib;
        dib.CreateImage(0, 16, 65535, kWidth, kHeight);
        uint8_t* bits = dib.LockSourceBits();
        // Rows start on 4-byte boundaries. 5456 is already a multiple of 4, so this width gets no
        // padding, but another width might.
        const size_t stride = (size_t(kWidth) * 2 + 3) & ~size_t(3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The sum reaches 2727 * 37 + 2191 * 11 = 125000 in the last corner, so the mask
                // wraps it to 59464.
                const uint16_t v = uint16_t((x * 37 + y * 11) & 0xFFFF);
                std::memcpy(bits + size_t(y) * stride + size_t(x) * 2, &v, 2);
            }
        dib.GetImage()->Unlock();
        QString out = p;
        dib.SaveImageFile(out, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0);
        return p;
    }();
    return path;
}

void BM_ReadTiffAlone(benchmark::State& state)
{
    const QString& path = Source();
    for (auto _ : state) {
        CDib dib;
        CMemFileBuffer block;
        benchmark::DoNotOptimize(dib.LoadImageFile(QStringLiteral("*.tif"), path, false, nullptr, &block, nullptr));
    }
}
BENCHMARK(BM_ReadTiffAlone)->Unit(benchmark::kMillisecond);

void BM_BuildThumbnail(benchmark::State& state)
{
    const QString& path = Source();
    const QString thumb = BenchPath("thumb.xxx");
    // Made before the loop so that building the palette is not timed.
    const ThumbnailPalette grey = GreyPalette();
    for (auto _ : state) {
        // A new image and block each time keep one iteration from reusing the last one's memory.
        CDib dib;
        CMemFileBuffer block;
        benchmark::DoNotOptimize(LoadThumbnail(dib, path, thumb, block, true, false, grey));
    }
    // Only the thumbnail goes; Source() still hands out the TIFF's path.
    QFile::remove(thumb);
}
BENCHMARK(BM_BuildThumbnail)->Unit(benchmark::kMillisecond);

} // namespace
