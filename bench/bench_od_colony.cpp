// Optical density and colony counting.
// - Rolling-ball background of a 2048 x 2048 16-bit gel: the running
//   minimum/maximum estimate, the passes run one by one (ball sizes 10 and 40), and ImageJ's
//   rolling-ball subtraction of the same image (through
//   bench/peers/rolling_ball.ijm, when ImageJ and xvfb-run are installed;
//   reported as manual time from ImageJ's own median).
// - A full colony count (both classes) on a 4000 x 4000 16-bit plate against
//   one copy of the image and against OpenCV's connected components with
//   statistics of the same plate; and the analysis's whole run on the same plate
//   (area region, both classes, the filter).
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/Colony.h"
#include "analysis/od_colony/Exclusion.h"
#include "analysis/od_colony/RollingBall.h"
#include "analysis/mw/MwAnalyse.h"
#include "bench/BenchPinning.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/IntBuffer.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/gdi/Region.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

// Warm memory, as in a long-running program: freed blocks stay with the
// allocator instead of going back to the system.
const bool kKeepFreedMemory = [] {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

constexpr int kGel = 2048;
constexpr int kBigGel = 4096;

std::unique_ptr<CDib> MakeImage(int w, int h, const std::function<int(int, int)>& value)
{
    auto dib = std::make_unique<CDib>();
    dib->CreateImage(0, 16, 65535, w, h);
    CDibOpen px(dib.get(), false);
    px.Open();
    std::vector<int32_t> row(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            row[size_t(x)] = value(x, y);
        px.PutRow(0, y, w, row.data());
    }
    return dib;
}

// Sloped background, bands and noise, as the display benchmark's gel.
std::vector<uint32_t> MakeGelSamples(int side)
{
    std::vector<uint32_t> s(size_t(side) * size_t(side));
    std::mt19937 rng(5);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint32_t v = 300 + uint32_t((x + y) / 8) + rng() % 64;
            if (x % 256 > 60 && x % 256 < 190 && y % 128 > 50 && y % 128 < 70)
                v += 2500;
            s[size_t(y) * size_t(side) + size_t(x)] = std::min(v, 4095u) * 16;
        }
    return s;
}

const std::vector<uint32_t>& GelSamples(int size = kGel)
{
    static const std::vector<uint32_t> small = MakeGelSamples(kGel);
    static std::vector<uint32_t> big;
    if (size == kGel)
        return small;
    if (big.empty())
        big = MakeGelSamples(kBigGel);
    return big;
}

void BM_RollingBall_Ours(benchmark::State& state)
{
    const auto& gel = GelSamples();
    std::vector<uint32_t> work;
    for (auto _ : state) {
        work = gel;
        lanix::RollingBallEstimate(work.data(), kGel, kGel - 1, kGel - 1, int(state.range(0)));
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_RollingBall_Direct(benchmark::State& state)
{
    const auto& gel = GelSamples();
    CIntBuffer buffer(kGel, kGel);
    buffer.Lock();
    for (auto _ : state) {
        std::memcpy(buffer.GetData(), gel.data(), gel.size() * sizeof(uint32_t));
        lanix::RollingBallEstimateDirect(buffer, kGel - 1, kGel - 1, int(state.range(0)));
        benchmark::DoNotOptimize(buffer.GetData());
    }
}

// The whole subtraction on a 4096 x 4096 16-bit gel (area: the image less its
// last row and column), and the estimate alone in 16-bit words and in the
// 32-bit samples it was computed in before.
CDib& BigGel()
{
    static std::unique_ptr<CDib> gel = [] {
        const auto& s = GelSamples(kBigGel);
        return MakeImage(kBigGel, kBigGel, [&](int x, int y) { return int(s[size_t(y) * kBigGel + size_t(x)]); });
    }();
    return *gel;
}

void BM_RollingBallFilter4096(benchmark::State& state)
{
    const bool pinned = oz::bench::PinToCurrentProcessor();
    CDib& gel = BigGel();
    const lanix::MwRect area{0, 0, kBigGel - 1, kBigGel - 1};
    for (auto _ : state) {
        state.PauseTiming();
        CDib work;
        work.CopyFrom(gel);
        state.ResumeTiming();
        benchmark::DoNotOptimize(lanix::RollingBallFilter(&work, area, int(state.range(0))));
    }
    state.counters["pinned"] = pinned;
}

void BM_RollingBallEstimate4096_Words(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    const auto& gel = GelSamples(kBigGel);
    const std::vector<uint16_t> words(gel.begin(), gel.end());
    std::vector<uint16_t> work;
    for (auto _ : state) {
        work = words;
        lanix::RollingBallEstimate16(work.data(), kBigGel, kBigGel - 1, kBigGel - 1, int(state.range(0)));
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_RollingBallEstimate4096_Samples32(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    const auto& gel = GelSamples(kBigGel);
    std::vector<uint32_t> work;
    for (auto _ : state) {
        work = gel;
        lanix::RollingBallEstimate(work.data(), kBigGel, kBigGel - 1, kBigGel - 1, int(state.range(0)));
        benchmark::DoNotOptimize(work.data());
    }
}

// ImageJ on the same samples, read from a TIFF file; its macro measures the
// subtraction alone and prints the median of five runs.
void BM_RollingBall_ImageJ(benchmark::State& state)
{
    const char* jar = "/usr/share/java/ij.jar";
    const std::filesystem::path macro = std::filesystem::path(OZ_SOURCE_DIR) / "bench/peers/rolling_ball.ijm";
    if (!std::filesystem::exists(jar) || !std::filesystem::exists("/usr/bin/xvfb-run")) {
        state.SkipWithError("ImageJ or xvfb-run is not installed");
        return;
    }
    const auto dir = std::filesystem::temp_directory_path() / ("od_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto tif = dir / "gel.tif";
    const int side = state.range(1) ? int(state.range(1)) : kGel;
    {
        const auto& gel = GelSamples(side);
        TIFF* t = TIFFOpen(tif.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(side));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(side));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(side));
        std::vector<uint16_t> row(static_cast<size_t>(side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x)
                row[size_t(x)] = uint16_t(gel[size_t(y) * size_t(side) + size_t(x)]);
            TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
        }
        TIFFClose(t);
    }
    const std::string cmd = "xvfb-run -a java -Xmx4g -cp " + std::string(jar) + " ij.ImageJ -ijpath " + dir.string() +
                            " -batch " + macro.string() + " '" + std::to_string(state.range(0)) + " 5 " + tif.string() +
                            "' 2>/dev/null";
    for (auto _ : state) {
        double ms = -1;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, p))
                if (const char* m = std::strstr(line, "median_ms="))
                    ms = std::atof(m + 10);
            pclose(p);
        }
        if (ms < 0) {
            state.SkipWithError("ImageJ gave no time");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    std::filesystem::remove_all(dir);
}

// A plate of 4000 x 4000 16-bit samples with about 3,600 colonies of both
// classes on a noisy ground.
CDib& Plate()
{
    static std::unique_ptr<CDib> plate = [] {
        constexpr int n = 4000;
        std::mt19937 rng(9);
        struct Disc { int x, y, r, v; };
        std::vector<Disc> discs;
        for (int gy = 40; gy < n - 40; gy += 66)
            for (int gx = 40; gx < n - 40; gx += 66)
                discs.push_back({gx + int(rng() % 11), gy + int(rng() % 11), 4 + int(rng() % 20),
                                 (rng() % 2 ? 110 : 160) << 8});
        std::vector<int> value(size_t(n) * n);
        for (auto& v : value)
            v = int(rng() % 60) << 8;
        for (const auto& d : discs)
            for (int y = d.y - d.r; y <= d.y + d.r; ++y)
                for (int x = d.x - d.r; x <= d.x + d.r; ++x)
                    if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r)
                        value[size_t(y) * n + size_t(x)] = d.v + int(rng() % 2048);
        return MakeImage(n, n, [&](int x, int y) { return value[size_t(y) * n + size_t(x)]; });
    }();
    return *plate;
}

void BM_ColonyCount_Plate(benchmark::State& state)
{
    CDib& plate = Plate();
    const auto win = lanix::DefaultColonyWindows(65535);
    CRgn area;
    area.CreateEllipticRgn(0, 0, plate.GetWidth(), plate.GetHeight());
    size_t colonies = 0;
    for (auto _ : state) {
        lanix::CListColonie green(0), red(1);
        lanix::DetectColonies(plate, green, win.greenLow, win.greenHigh, area);
        lanix::DetectColonies(plate, red, win.redLow, win.redHigh, area);
        colonies = size_t(green.GetCount() + red.GetCount());
    }
    state.counters["colonies"] = double(colonies);
}

// The peer: OpenCV's connected components with their statistics on the same
// plate, for both classes' windows (each window's mask, then its labelling).
void BM_ColonyCount_OpenCvComponents(benchmark::State& state)
{
    cv::setNumThreads(1);
    oz::bench::PinToCurrentProcessor();
    CDib& plate = Plate();
    const int w = plate.GetWidth(), h = plate.GetHeight();
    cv::Mat samples(h, w, CV_16UC1);
    {
        CDibOpen px(&plate, false);
        px.Open();
        std::vector<int32_t> row(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            px.GetRow(0, y, w, row.data());
            for (int x = 0; x < w; ++x)
                samples.at<uint16_t>(y, x) = uint16_t(row[size_t(x)]);
        }
    }
    const auto win = lanix::DefaultColonyWindows(65535);
    cv::Mat mask, labels, stats, centroids;
    int components = 0;
    for (auto _ : state) {
        components = 0;
        for (const auto& [low, high] : {std::pair{win.greenLow, win.greenHigh}, std::pair{win.redLow, win.redHigh}}) {
            cv::inRange(samples, cv::Scalar(low), cv::Scalar(high), mask);
            components += cv::connectedComponentsWithStats(mask, labels, stats, centroids, 4, CV_32S) - 1;
        }
        benchmark::DoNotOptimize(labels.data);
    }
    state.counters["components"] = double(components);
}

void BM_ColonyAnalysis_Run(benchmark::State& state)
{
    CDib& plate = Plate();
    lanix::CColCntAnalyse analysis;
    analysis.SetImage(&plate, plate.GetWidth(), plate.GetHeight());
    analysis.area.Reset(lanix::CKDColonyRectTracker::Ellipse, false,
                        RECT{3, 3, plate.GetWidth() - 3, plate.GetHeight() - 3});
    for (auto _ : state)
        analysis.ApplyFilters(1);
    state.counters["colonies"] = double(analysis.greenList.kept.count + analysis.redList.kept.count);
}

// A plate of 4096 x 4096 16-bit samples with 2,000 green colonies on agar.
CDib& Plate4096()
{
    static std::unique_ptr<CDib> plate = [] {
        constexpr int n = 4096;
        std::mt19937 rng(11);
        std::vector<int> value(size_t(n) * n, 60 << 8);
        int placed = 0;
        for (int gy = 60; gy < n - 60 && placed < 2000; gy += 88)
            for (int gx = 60; gx < n - 60 && placed < 2000; gx += 88, ++placed) {
                const int cx = gx + int(rng() % 9), cy = gy + int(rng() % 9), r = 3 + int(rng() % 30);
                for (int y = cy - r; y <= cy + r; ++y)
                    for (int x = cx - r; x <= cx + r; ++x)
                        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                            value[size_t(y) * n + size_t(x)] = (105 + int(rng() % 16)) << 8;
            }
        return MakeImage(n, n, [&](int x, int y) { return value[size_t(y) * n + size_t(x)]; });
    }();
    return *plate;
}

// What the program does after a typed window: the image's colonies counted
// again over the whole plate with the new windows, the limits taken from the
// colonies found.
void BM_ColonyRecount_AfterALimitChange4096(benchmark::State& state)
{
    CDib& plate = Plate4096();
    lanix::CColCntAnalyse analysis;
    analysis.SetImage(&plate, plate.GetWidth(), plate.GetHeight());
    analysis.area.Reset(lanix::CKDColonyRectTracker::Rectangle, false,
                        RECT{3, 3, plate.GetWidth() - 3, plate.GetHeight() - 3});
    const int32_t top = lanix::DefaultColonyWindows(65535).greenHigh;
    int32_t high = top;
    for (auto _ : state) {
        high = high == top ? top - 256 : top;   // the typed upper limit
        analysis.greenHigh = high;
        analysis.DetectBothColours(analysis.greenLow, analysis.greenHigh, analysis.redLow, analysis.redHigh);
        analysis.FilterColonies(analysis.filterLimits, 0);
    }
    state.counters["colonies"] = double(analysis.greenList.kept.count + analysis.redList.kept.count);
}

void BM_ColonyCount_ImageCopy(benchmark::State& state)
{
    CDib& plate = Plate();
    for (auto _ : state) {
        CDib copy;
        copy.CopyFrom(plate);
        benchmark::DoNotOptimize(&copy);
    }
}

// Reading a list of exclusion zones, each a triangle a million rows tall (as a
// damaged or hostile file may hold): the cost of reading is that of the bytes.
void BM_ExclusionZones_ReadTall(benchmark::State& state)
{
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        const int32_t zones = int32_t(state.range(0));
        ar << zones;
        for (int32_t i = 0; i < zones; ++i)
            ar << int32_t(3) << int32_t(0) << int32_t(0) << int32_t(1000) << int32_t(0) << int32_t(0) << int32_t(1000000);
        ar.Close();
    }
    const QByteArray bytes = mem.Data();
    for (auto _ : state) {
        CMemFile in(bytes);
        CArchive ar(&in, CArchive::load);
        lanix::CListExclude list;
        list.Serialize(ar);
        benchmark::DoNotOptimize(list.zones.data());
    }
}

} // namespace

BENCHMARK(BM_ExclusionZones_ReadTall)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(10);
BENCHMARK(BM_RollingBall_Ours)->Unit(benchmark::kMillisecond)->Arg(10)->Arg(40);
BENCHMARK(BM_RollingBall_Direct)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(10)->Arg(40);
BENCHMARK(BM_RollingBall_ImageJ)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Args({10, 0})->Args({40, 0});
// Ball sizes 10, 50 and 200 on the 4096 x 4096 gel, ImageJ at the same radii.
BENCHMARK(BM_RollingBallFilter4096)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_RollingBallEstimate4096_Words)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_RollingBallEstimate4096_Samples32)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_RollingBall_ImageJ)->Name("BM_RollingBall_ImageJ4096")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)
    ->Args({10, kBigGel})->Args({50, kBigGel})->Args({200, kBigGel});
BENCHMARK(BM_ColonyCount_Plate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColonyCount_OpenCvComponents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColonyAnalysis_Run)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColonyRecount_AfterALimitChange4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColonyCount_ImageCopy)->Unit(benchmark::kMillisecond);
