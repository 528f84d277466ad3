// Molecular-weight analysis: band detection of 40 lanes on a 4096 x 4096
// 16-bit gel against extracting their profiles alone; the 8-bit copy that
// detection reads against the display mapping of the same gel (and against
// the copy computed sample by sample, as it was before); and the dendrogram
// of 200 lanes.
#include "analysis/mw/MwAnalyse.h"

#include "analysis/mw/MwDetect.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "bench/BenchPaired.h"
#include "bench/BenchPinning.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <memory>
#include <random>

namespace {

// Warm memory, as in a long-running program: freed blocks stay with the
// allocator instead of going back to the system, so that a new image (the
// detection copy) does not pay for fresh pages.
const bool kKeepFreedMemory = [] {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

constexpr int kSize = 4096;
constexpr int kLanes = 40;

CDib& Gel()
{
    static std::unique_ptr<CDib> gel = [] {
        auto dib = std::make_unique<CDib>();
        dib->CreateImage(0, 16, 65535, kSize, kSize);
        CDibOpen px(dib.get(), false);
        px.Open();
        std::mt19937 rng(7);
        std::vector<std::vector<int>> bands(kLanes);
        for (auto& lane : bands)
            for (int y = 100 + int(rng() % 50); y < kSize - 100; y += 80 + int(rng() % 120))
                lane.push_back(y);
        std::vector<int32_t> row(kSize);
        std::normal_distribution<double> noise(0.0, 200.0);
        const int pitch = kSize / kLanes;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                double v = 3000.0 + 0.5 * y + 0.2 * x + noise(rng);
                const int l = x / pitch, in = x % pitch;
                if (l < kLanes && in > 8 && in < pitch - 8) {
                    v += 1500.0;
                    for (int at : bands[size_t(l)])
                        if (std::abs(y - at) < 20)
                            v += 20000.0 * std::exp(-(y - at) * (y - at) / 32.0);
                }
                row[size_t(x)] = int32_t(std::clamp(v, 0.0, 65535.0));
            }
            px.PutRow(0, y, kSize, row.data());
        }
        px.Close();
        return dib;
    }();
    return *gel;
}

void Frame(lanix::CMwAnalyse& a, CDib& image)
{
    a.SetImage(&image, 0, 0);
    a.SetBackgroundPolarity(0, 0);
    a.frame.SetBounds(kSize, kSize);
    a.frame.SetRect({0, 20, kSize - 1, kSize - 20});
    a.frame.laneCount = kLanes;
    a.frame.laneGap = 8;
    a.frame.BuildLanes(a, true, false);
}

void BM_DetectLanes(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    CDib& gel = Gel();
    lanix::CMwAnalyse a;
    Frame(a, gel);
    for (auto _ : state) {
        a.detection.DetectMwLanes(gel, a, true);
        benchmark::DoNotOptimize(a.lanes.front()->bandPositions.data());
    }
}
BENCHMARK(BM_DetectLanes)->Unit(benchmark::kMillisecond);

// The profiles of every lane, as the detection extracts them.
void ExtractProfiles(lanix::CMwAnalyse& a, CDib& gel)
{
    CDibOpen px(&gel, false);
    px.Open();
    for (auto& lane : a.lanes) {
        a.current = lane.get();
        const lanix::MwRect r = lanix::CMwDetectParam::GetLaneRect(a);
        lanix::CMwDetectParam::ExtractProfileV(a, px, r.left, 0, r.right, kSize - 8);
    }
    px.Close();
    benchmark::DoNotOptimize(a.lanes.front()->profile.data());
}

void BM_ExtractProfiles(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    CDib& gel = Gel();
    lanix::CMwAnalyse a;
    Frame(a, gel);
    for (auto _ : state)
        ExtractProfiles(a, gel);
}
BENCHMARK(BM_ExtractProfiles)->Unit(benchmark::kMillisecond);

void BM_DetectionCopy(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    CDib& gel = Gel();
    for (auto _ : state) {
        auto copy = lanix::DetectionCopy(gel, state.range(0) != 0);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_DetectionCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The part of the copy that is the making of an empty 8-bit image.
void BM_DetectionCopy_EmptyImage(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    for (auto _ : state) {
        auto copy = std::make_unique<CDib>();
        copy->CreateImage(0, 8, 255, kSize, kSize);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_DetectionCopy_EmptyImage)->Unit(benchmark::kMillisecond);

// The copy as it was computed before: the range, then each sample's level
// divided out.
void BM_DetectionCopy_SampleBySample(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    CDib& gel = Gel();
    for (auto _ : state) {
        CDibOpen source(&gel, false);
        source.Open();
        auto copy = std::make_unique<CDib>();
        copy->CreateImage(0, 8, 255, kSize, kSize);
        CDibOpen target(copy.get(), false);
        target.Open();
        const size_t inStride = size_t(kSize) * 2, outStride = size_t(kSize);
        const uint8_t* in = source.GetBits();
        uint8_t* out = target.GetBits();
        uint32_t lo = 0xFFFF, hi = 0;
        for (int y = 0; y < kSize; ++y) {
            const uint8_t* r = in + size_t(y) * inStride;
            for (int x = 0; x < kSize; ++x) {
                const uint32_t v = uint32_t(r[2 * x]) | uint32_t(r[2 * x + 1]) << 8;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        if (hi <= lo)
            hi = lo + 1;
        const uint32_t span = hi - lo;
        for (int y = 0; y < kSize; ++y) {
            const uint8_t* r = in + size_t(y) * inStride;
            uint8_t* o = out + size_t(y) * outStride;
            for (int x = 0; x < kSize; ++x) {
                const uint32_t v = uint32_t(r[2 * x]) | uint32_t(r[2 * x + 1]) << 8;
                o[x] = uint8_t((v - lo) * 255u / span);
            }
        }
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_DetectionCopy_SampleBySample)->Unit(benchmark::kMillisecond);

// The image library's display mapping of the same gel (the whole range).
void BM_DisplayMappingOfGel(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    CBaseDib* image = Gel().GetImage();
    CBaseDib display;
    display.CreateDisplayFrom(image, false, true, false);
    for (auto _ : state) {
        image->MapToDisplay(&display, 0, 65535, false, 1.0f, false, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisplayMappingOfGel)->Unit(benchmark::kMillisecond);

// The two comparisons with a yardstick of our own again, each side in the
// same iterations as its yardstick (bench/BenchPaired.h) and as its
// benchmark above does it: the detection on an analysis of its own, the
// extraction on another.
void BM_DetectLanes_Both(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    CDib& gel = Gel();
    lanix::CMwAnalyse detect, extract;
    Frame(detect, gel);
    Frame(extract, gel);
    oz::bench::RunPaired(
        state,
        [&] {
            detect.detection.DetectMwLanes(gel, detect, true);
            benchmark::DoNotOptimize(detect.lanes.front()->bandPositions.data());
        },
        [&] { ExtractProfiles(extract, gel); });
}
OZ_PAIRED_BENCHMARK(BM_DetectLanes_Both);

// The copy of the whole range against the display mapping of the gel.
void BM_DetectionCopy_Both(benchmark::State& state)
{
    oz::bench::PinToCurrentProcessor();
    CDib& gel = Gel();
    CBaseDib* image = gel.GetImage();
    CBaseDib display;
    display.CreateDisplayFrom(image, false, true, false);
    oz::bench::RunPaired(
        state,
        [&] {
            auto copy = lanix::DetectionCopy(gel, false);
            benchmark::DoNotOptimize(copy.get());
        },
        [&] { image->MapToDisplay(&display, 0, 65535, false, 1.0f, false, false); });
}
OZ_PAIRED_BENCHMARK(BM_DetectionCopy_Both);

void BM_Dendrogram200(benchmark::State& state)
{
    std::mt19937 rng(11);
    lanix::CKDMatrix m;
    for (int i = 0; i < 200; ++i) {
        std::vector<double> values;
        for (int b = 0; b < 15; ++b)
            values.push_back(double(50 + rng() % 950));
        m.AddLane(values, i);
    }
    m.Rebuild(0, false, 0.02);
    lanix::CKDDendro d;
    const int method = int(state.range(0));
    for (auto _ : state) {
        d.Build(method, m, -1);
        benchmark::DoNotOptimize(d.history.data());
    }
}
BENCHMARK(BM_Dendrogram200)->Arg(0)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

} // namespace
