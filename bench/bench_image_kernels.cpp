// The image library's row kernels on data held in the caches, on the path
// OZ_CPU_PATH forces (the best one otherwise): what a change to a loop did,
// apart from the memory's own time.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/RowKernels.h"
#include "bench/BenchFrames.h"
#include "bench/BenchPinning.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace {

const bool kPinned = oz::bench::PinToCurrentProcessor();

constexpr int kWords = 32768;   // 64 KiB a row set: within the second-level cache

std::vector<uint16_t> Words(unsigned seed, int n, uint32_t lo, uint32_t hi)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<uint32_t> d(lo, hi);
    std::vector<uint16_t> v(size_t(n) + 32);
    for (auto& w : v)
        w = uint16_t(d(gen));
    return v;
}

void Subtract(benchmark::State& s)
{
    const int kWords = int(s.range(0));
    auto a = Words(1, kWords, 0, 65535), b = Words(2, kWords, 0, 65535);
    for (auto _ : s) {
        oz::dib::kernels::ScaledInt16(a.data() + 16, b.data() + 16, kWords, 0, 1, 100, 65535, false);
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * kWords * 2);
}
BENCHMARK(Subtract)->Arg(8192)->Arg(32768);

void Add(benchmark::State& s)
{
    const int kWords = int(s.range(0));
    auto a = Words(1, kWords, 0, 65535), b = Words(2, kWords, 0, 65535);
    for (auto _ : s) {
        oz::dib::kernels::AddMinusOffset16(a.data() + 16, b.data() + 16, kWords, 0, 0, 65535);
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * kWords * 2);
}
BENCHMARK(Add)->Arg(8192)->Arg(32768);

void Invert(benchmark::State& s)
{
    const int kWords = int(s.range(0));
    auto a = Words(1, kWords, 0, 65535);
    for (auto _ : s) {
        oz::dib::kernels::Invert16(a.data() + 16, kWords, 0);
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * kWords * 2);
}
BENCHMARK(Invert)->Arg(8192)->Arg(32768);

// The detection copy's spread with its running range, span below and above 2^15.
void Spread(benchmark::State& s)
{
    const uint16_t low = 3000, span = uint16_t(s.range(0));
    auto a = Words(3, kWords, 0, 65535);
    std::vector<uint8_t> d(kWords);
    for (auto _ : s) {
        uint16_t lo = 65535, hi = 0;
        oz::dib::kernels::SpreadRangeRow(a.data(), d.data(), kWords, low, span, 0, &lo, &hi, false);
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * kWords * 2);
}
BENCHMARK(Spread)->Arg(30000)->Arg(60000);

// The 3 x 3 median of a picture of 16 rows of 4096 pixels, camera-like (a
// gradient with noise, as bench_image_ops' frames: about one vector of
// sixteen pixels in nine holds a square with a tie), each run from the same
// picture (a filtered one has ties everywhere).
void Median3(benchmark::State& s)
{
    constexpr int kWidth = 4096, kHeight = 16;
    const std::vector<uint16_t> frame = oz::bench::CameraLikeFrame(kWidth, kHeight, 4);
    CBaseDib a;
    a.Create(16, 0, kWidth, kHeight);
    a.Set16Bit(true);
    for (auto _ : s) {
        s.PauseTiming();
        uint8_t* p = a.Lock();
        std::memcpy(FindDIBBits(p), frame.data(), frame.size() * 2);
        a.Unlock();
        s.ResumeTiming();
        a.MedianBelow(INT_MAX);
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * kWidth * kHeight * 2);
}
BENCHMARK(Median3)->UseRealTime();

} // namespace
