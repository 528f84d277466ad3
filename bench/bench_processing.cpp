// Display and post-processing tools: the colour table of a pseudo-colour
// design (hue interpolation over ten pegs), and unmixing three 2048 x 2048
// channel images from their reference areas, whole and the per-pixel apply
// alone.
#include "acquisition/processing/Gradient.h"
#include "acquisition/processing/SpectralUnmixing.h"

#include "acquisition/image/BaseDib.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 2048;
constexpr int kChannels = 3;

const std::vector<std::unique_ptr<CBaseDib>>& Channels()
{
    static std::vector<std::unique_ptr<CBaseDib>> images = [] {
        std::vector<std::unique_ptr<CBaseDib>> out;
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> noise(0.0, 100.0);
        const double spectra[kChannels][kChannels] = {{1.0, 0.3, 0.1}, {0.2, 0.9, 0.25}, {0.05, 0.3, 0.8}};
        std::vector<double> values(size_t(kSize) * kSize);
        for (int c = 0; c < kChannels; ++c) {
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    const int block = std::min(x / (kSize / 4), kChannels);
                    double v = noise(rng);
                    for (int f = 0; f < kChannels; ++f)
                        if (block == f || block == kChannels)
                            v += spectra[c][f] * 1200.0;
                    values[size_t(y) * kSize + x] = v;
                }
            auto dib = std::make_unique<CBaseDib>();
            dib->Create(16, 0, kSize, kSize);
            dib->Set12Bit();
            dib->SetFromDoubles(values.data(), values.size());
            out.push_back(std::move(dib));
        }
        return out;
    }();
    return images;
}

std::vector<RECT> Areas()
{
    std::vector<RECT> areas;
    for (int f = 0; f < kChannels; ++f)
        areas.push_back(RECT{f * (kSize / 4) + 20, 20, (f + 1) * (kSize / 4) - 20, kSize - 20});
    return areas;
}

void BM_UnmixThreeChannels(benchmark::State& state)
{
    std::vector<const CBaseDib*> images;
    for (const auto& d : Channels())
        images.push_back(d.get());
    const std::vector<RECT> areas = Areas();
    for (auto _ : state) {
        CUnmixResult r = UnmixImages(images, areas);
        benchmark::DoNotOptimize(r.planes.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}
BENCHMARK(BM_UnmixThreeChannels)->Unit(benchmark::kMillisecond);

void BM_UnmixApplyOnly(benchmark::State& state)
{
    std::vector<CGlobalMemory> blocks;
    std::vector<const float*> planes;
    blocks.push_back(Channels()[0]->ToFloatBuffer()); // stands in for the average
    for (const auto& d : Channels())
        blocks.push_back(d->ToFloatBuffer());
    for (CGlobalMemory& b : blocks)
        planes.push_back(reinterpret_cast<const float*>(b.Lock()));
    const double inverse[9] = {1.1, -0.3, -0.05, -0.2, 1.2, -0.3, -0.02, -0.4, 1.3};
    const double low[3] = {2, 3, 4};
    std::vector<double> results(size_t(kChannels) * kSize * kSize);
    for (auto _ : state) {
        ApplyUnmixing(inverse, kChannels + 1, kSize, kSize, planes.data(), low, results.data());
        benchmark::DoNotOptimize(results.data());
    }
    for (CGlobalMemory& b : blocks)
        b.Unlock();
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}
BENCHMARK(BM_UnmixApplyOnly)->Unit(benchmark::kMillisecond);

void BM_GradientColourTable(benchmark::State& state)
{
    CGradient design;
    design.SetInterpolationMethod(int(state.range(0)));
    for (int i = 0; i < 10; ++i)
        design.InsertPeg(RGB(25 * i, 255 - 20 * i, (97 * i) % 256), float(i) / 10.0f + 0.05f);
    uint8_t table[768];
    for (auto _ : state) {
        design.FillColourTable(table, 256);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_GradientColourTable)->Arg(CGradient::Linear)->Arg(CGradient::Cosine)->Arg(CGradient::HSLShortest);

} // namespace
