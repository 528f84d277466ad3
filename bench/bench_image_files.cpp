// Writing and reading a 16-bit 2736 x 2200 TIFF file with the program's own
// writer and reader, against libtiff writing (TIFFWriteEncodedStrip) and
// reading (TIFFReadEncodedStrip) the same pixels as one strip, in the same run.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibRect.h"
#include "bench/BenchPaired.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

// The image a read makes anew each time gets warm memory: freed blocks stay
// with the allocator instead of going back to the system, as in a
// long-running program (the libtiff peer reuses its buffer).
const bool kKeepFreedMemory = [] {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

constexpr int kWidth = 2736;
constexpr int kHeight = 2200;

QString BenchPath(const char* name) { return QDir::temp().filePath(QStringLiteral("oz_bench_%1").arg(name)); }

CBaseDib& Image()
{
    static CBaseDib dib;
    if (dib.IsEmpty()) {
        dib.Create(16, 0, kWidth, kHeight);
        dib.Set12Bit(true);
        uint8_t* p = dib.Lock();
        auto* words = reinterpret_cast<uint16_t*>(p + 40);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            words[i] = uint16_t((i * 2654435761u) >> 16) & 0xFFF0;
        dib.Unlock();
    }
    return dib;
}

void WriteOurs(const QString& path)
{
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    DibRect rect;
    if (!Image().WriteTiff(ar, rect, nullptr, nullptr, nullptr, QString(), false))
        throw std::runtime_error("write failed");
    ar.Close();
    file.Close();
}

void WriteLibTiff(const QString& path)
{
    // The same rows, top first, as one uncompressed strip.
    static std::vector<uint16_t> rows;
    if (rows.empty()) {
        rows.resize(size_t(kWidth) * kHeight);
        const uint8_t* p = Image().Lock();
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&rows[size_t(y) * kWidth], p + 40 + size_t(kHeight - 1 - y) * kWidth * 2, kWidth * 2);
        Image().Unlock();
    }
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
    TIFFWriteEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size() * 2));
    TIFFClose(tif);
}

void BM_WriteTiff_Ours(benchmark::State& state)
{
    const QString path = BenchPath("ours.tif");
    for (auto _ : state)
        WriteOurs(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
    QFile::remove(path);
}
BENCHMARK(BM_WriteTiff_Ours)->Unit(benchmark::kMillisecond);

void BM_WriteTiff_LibTiffStrip(benchmark::State& state)
{
    const QString path = BenchPath("libtiff.tif");
    for (auto _ : state)
        WriteLibTiff(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
    QFile::remove(path);
}
BENCHMARK(BM_WriteTiff_LibTiffStrip)->Unit(benchmark::kMillisecond);

// One read of each side, as its benchmark below times it: ours makes a new
// image each time, libtiff reads into the caller's buffer.
bool ReadOurs(const QString& path)
{
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CBaseDib dib;
    int maximum = 0;
    return dib.ReadTiff(ar, maximum);
}

// False when the strips held less than the image.
bool ReadLibTiff(const QString& path, std::vector<uint16_t>& rows)
{
    // "c": the one strip is read as it is stored (otherwise libtiff chops
    // a large uncompressed strip into strips of one row).
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "rc");
    auto* out = reinterpret_cast<uint8_t*>(rows.data());
    tmsize_t room = tmsize_t(rows.size() * 2);
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif) && room > 0; ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, out, room);
        if (got <= 0)
            break;
        out += got;
        room -= got;
    }
    benchmark::DoNotOptimize(rows.data());
    TIFFClose(tif);
    return room == 0;
}

void BM_ReadTiff_Ours(benchmark::State& state)
{
    const QString path = BenchPath("ours_read.tif");
    WriteOurs(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadOurs(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
    QFile::remove(path);
}
BENCHMARK(BM_ReadTiff_Ours)->Unit(benchmark::kMillisecond);

void BM_ReadTiff_LibTiffStrip(benchmark::State& state)
{
    const QString path = BenchPath("libtiff_read.tif");
    WriteLibTiff(path);
    std::vector<uint16_t> rows(size_t(kWidth) * kHeight);
    for (auto _ : state)
        if (!ReadLibTiff(path, rows))
            state.SkipWithError("libtiff read short");
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
    QFile::remove(path);
}
BENCHMARK(BM_ReadTiff_LibTiffStrip)->Unit(benchmark::kMillisecond);

// The writes and the reads again, ours and libtiff in the same iterations
// (bench/BenchPaired.h), each on its own file as above.
void BM_WriteTiff_Both(benchmark::State& state)
{
    const QString ours = BenchPath("ours.tif"), peer = BenchPath("libtiff.tif");
    oz::bench::RunPaired(state, [&] { WriteOurs(ours); }, [&] { WriteLibTiff(peer); });
    QFile::remove(ours);
    QFile::remove(peer);
}
OZ_PAIRED_BENCHMARK(BM_WriteTiff_Both);

void BM_ReadTiff_Both(benchmark::State& state)
{
    const QString ours = BenchPath("ours_read.tif"), peer = BenchPath("libtiff_read.tif");
    WriteOurs(ours);
    WriteLibTiff(peer);
    std::vector<uint16_t> rows(size_t(kWidth) * kHeight);
    oz::bench::RunPaired(state, [&] { benchmark::DoNotOptimize(ReadOurs(ours)); }, [&] {
        if (!ReadLibTiff(peer, rows))
            state.SkipWithError("libtiff read short");
    });
    QFile::remove(ours);
    QFile::remove(peer);
}
OZ_PAIRED_BENCHMARK(BM_ReadTiff_Both);

} // namespace
