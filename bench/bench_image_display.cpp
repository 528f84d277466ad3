// Display, geometry and background correction of the image buffer against
// OpenCV on one thread, on a 4096 x 4096 16-bit image (12 significant bits),
// and the whole way from a 2736 x 2200 camera frame to the painted 32-bit
// picture.
//
// OpenCV has no look-up table for 16-bit input; its plain way to window a
// 16-bit image into 8 bits is convertTo with a scale and an offset, which is
// what the display mapping is compared with.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Painting.h"
#include "bench/BenchPaired.h"
#include "bench/BenchPinning.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

// Operations that return a new image (rotation, the rolling ball's
// background copy) get warm memory: freed blocks stay with the allocator
// instead of going back to the system, as in a long-running program.
const bool kKeepFreedMemory = [] {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

// Every comparison here runs on one thread (OpenCV is set to one as well).
const bool kPinned = oz::bench::PinToCurrentProcessor();

constexpr int kSide = 4096;
constexpr int kFrameWidth = 2736, kFrameHeight = 2200;

// A gel-like 12-bit picture: a sloped background, bands and noise.
uint16_t Level(int x, int y, std::mt19937& rng)
{
    const int background = 300 + (x + y) / 8;
    const bool band = (x % 256) > 60 && (x % 256) < 190 && (y % 128) > 50 && (y % 128) < 70;
    const int noise = int(rng() % 64);
    return uint16_t(std::min(4095, background + (band ? 2500 : 0) + noise));
}

// A 16-bit image with the 12-bit flag (samples left-aligned), and the same
// levels as an OpenCV matrix of samples.
void MakeFrame(CBaseDib& dib, cv::Mat* mat, int width, int height)
{
    dib.Create(16, 0, width, height);
    dib.Set12Bit(true);
    if (mat)
        *mat = cv::Mat(height, width, CV_16UC1);
    std::mt19937 rng(5);
    uint8_t* p = dib.Lock();
    uint8_t* bits = FindDIBBits(p);
    const size_t stride = size_t((16 * width + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(bits + size_t(height - 1 - y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint16_t s = uint16_t(Level(x, y, rng) << 4);
            row[x] = s;
            if (mat)
                mat->at<uint16_t>(y, x) = s;
        }
    }
    dib.Unlock();
}

struct Fixture
{
    CBaseDib image;
    cv::Mat mat;
    Fixture() { MakeFrame(image, &mat, kSide, kSide); }
};

Fixture& Big()
{
    static Fixture f;
    return f;
}

void BM_DisplayMapping_Ours(benchmark::State& state)
{
    cv::setNumThreads(1);
    Fixture& f = Big();
    CBaseDib display;
    display.CreateDisplayFrom(&f.image, false, true, false);
    for (auto _ : state) {
        f.image.MapToDisplay(&display, 200, 3800, false, 1.0f, true, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisplayMapping_Ours)->Unit(benchmark::kMillisecond);

void BM_DisplayMapping_OursGamma(benchmark::State& state)
{
    Fixture& f = Big();
    CBaseDib display;
    display.CreateDisplayFrom(&f.image, false, true, false);
    for (auto _ : state) {
        f.image.MapToDisplay(&display, 200, 3800, false, 0.7f, true, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisplayMapping_OursGamma)->Unit(benchmark::kMillisecond);

void BM_DisplayMapping_OpenCvConvertTo(benchmark::State& state)
{
    cv::setNumThreads(1);
    Fixture& f = Big();
    cv::Mat out(kSide, kSide, CV_8UC1);
    // The same window on samples: (sample / 16 - 200) x 255 / 3600.
    const double alpha = 255.0 / 3600.0 / 16.0, beta = -200.0 * 255.0 / 3600.0;
    for (auto _ : state) {
        f.mat.convertTo(out, CV_8U, alpha, beta);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_DisplayMapping_OpenCvConvertTo)->Unit(benchmark::kMillisecond);

void BM_RotateBy10_Ours(benchmark::State& state)
{
    Fixture& f = Big();
    for (auto _ : state) {
        state.PauseTiming();
        CBaseDib copy;
        copy.Copy(&f.image);
        copy.SetPolarity(1, 0.1f);   // background 0, as for warpAffine
        state.ResumeTiming();
        copy.RotateBy(10.0);
        benchmark::DoNotOptimize(copy.GetHandle().Size());
    }
}
BENCHMARK(BM_RotateBy10_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer's rotation by 10 degrees about the centre into a picture of our
// rotation's size: that side and the matrix that puts the turned image in it.
struct PeerRotation
{
    int side;
    cv::Mat matrix;
};

PeerRotation RotationBy10()
{
    const double a = 10.0 * CV_PI / 180.0;
    const int nw = 2 * int(std::abs(kSide / 2.0 * std::cos(a)) + std::abs(kSide / 2.0 * std::sin(a))) + 2;
    cv::Mat shifted = cv::getRotationMatrix2D(cv::Point2f(kSide / 2.0f, kSide / 2.0f), -10.0, 1.0).clone();
    shifted.at<double>(0, 2) += (nw - kSide) / 2.0;
    shifted.at<double>(1, 2) += (nw - kSide) / 2.0;
    return {nw, shifted};
}

void BM_RotateBy10_OpenCvWarpAffine(benchmark::State& state)
{
    cv::setNumThreads(1);
    Fixture& f = Big();
    const auto [nw, shifted] = RotationBy10();
    cv::Mat out;
    for (auto _ : state) {
        cv::warpAffine(f.mat, out, shifted, cv::Size(nw, nw), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_RotateBy10_OpenCvWarpAffine)->Unit(benchmark::kMillisecond)->Iterations(3);

// The display mapping and the rotation against their peers in the same
// iterations (bench/BenchPaired.h), each side as its benchmark above does it.
void BM_DisplayMapping_Both(benchmark::State& state)
{
    cv::setNumThreads(1);
    Fixture& f = Big();
    CBaseDib display;
    display.CreateDisplayFrom(&f.image, false, true, false);
    cv::Mat out(kSide, kSide, CV_8UC1);
    const double alpha = 255.0 / 3600.0 / 16.0, beta = -200.0 * 255.0 / 3600.0;
    oz::bench::RunPaired(
        state, [&] { f.image.MapToDisplay(&display, 200, 3800, false, 1.0f, true, false); },
        [&] {
            f.mat.convertTo(out, CV_8U, alpha, beta);
            benchmark::DoNotOptimize(out.data);
        });
}
OZ_PAIRED_BENCHMARK(BM_DisplayMapping_Both);

void BM_RotateBy10_Both(benchmark::State& state)
{
    cv::setNumThreads(1);
    Fixture& f = Big();
    std::unique_ptr<CBaseDib> copy;
    const auto [nw, shifted] = RotationBy10();
    cv::Mat out;
    oz::bench::RunPaired(
        state,
        [&] {
            copy = std::make_unique<CBaseDib>();
            copy->Copy(&f.image);
            copy->SetPolarity(1, 0.1f);
        },
        [&] {
            copy->RotateBy(10.0);
            benchmark::DoNotOptimize(copy->GetHandle().Size());
            copy.reset();   // freed in the timing, as the copy above is at the end of its iteration
        },
        [] {},
        [&] {
            cv::warpAffine(f.mat, out, shifted, cv::Size(nw, nw), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
            benchmark::DoNotOptimize(out.data);
        });
}
OZ_PAIRED_BENCHMARK(BM_RotateBy10_Both);

void BM_StretchHalf_Ours(benchmark::State& state)
{
    Fixture& f = Big();
    CBaseDib target;
    target.Create(16, 0, kSide / 2, kSide / 2);
    target.Set12Bit(true);
    for (auto _ : state) {
        target.StretchFrom(f.image.GetHandle(), 0, nullptr, 1.0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StretchHalf_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StretchHalf_OpenCvResizeCubic(benchmark::State& state)
{
    cv::setNumThreads(1);
    Fixture& f = Big();
    cv::Mat out;
    for (auto _ : state) {
        cv::resize(f.mat, out, cv::Size(kSide / 2, kSide / 2), 0, 0, cv::INTER_CUBIC);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_StretchHalf_OpenCvResizeCubic)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResizeNearestHalf8_Ours(benchmark::State& state)
{
    Fixture& f = Big();
    CBaseDib display, target;
    display.CreateDisplayFrom(&f.image, false, false, false);
    f.image.MapToDisplay(&display, 0, 4095, false, 1.0f, false, false);
    for (auto _ : state) {
        target.ResizeNearest(display.GetHandle(), kSide / 2, kSide / 2, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ResizeNearestHalf8_Ours)->Unit(benchmark::kMillisecond);

void BM_ResizeNearestHalf8_OpenCv(benchmark::State& state)
{
    cv::setNumThreads(1);
    Fixture& f = Big();
    cv::Mat eight, out;
    f.mat.convertTo(eight, CV_8U, 1.0 / 256.0);
    for (auto _ : state) {
        cv::resize(eight, out, cv::Size(kSide / 2, kSide / 2), 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_ResizeNearestHalf8_OpenCv)->Unit(benchmark::kMillisecond);

// Radius 10: ball radius 50, rolled over the image shrunk by 4.
void BM_RollingBall_Ours(benchmark::State& state)
{
    Fixture& f = Big();
    for (auto _ : state) {
        state.PauseTiming();
        CBaseDib copy;
        copy.Copy(&f.image);
        state.ResumeTiming();
        copy.SubtractRollingBall(10, true, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RollingBall_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ball radii 25, 50 and 450 (radius 5, 10, 90), the image restored outside the
// timing; bench/rolling_ball_peer.sh runs ImageJ's subtraction beside these.
void BM_RollingBallRadius_Ours(benchmark::State& state)
{
    Fixture& f = Big();
    CBaseDib copy;
    copy.Copy(&f.image);
    const size_t bytes = f.image.GetSize();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(copy.Lock(), f.image.Lock(), bytes);
        copy.Unlock();
        f.image.Unlock();
        state.ResumeTiming();
        copy.SubtractRollingBall(int(state.range(0)), true, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RollingBallRadius_Ours)->Arg(5)->Arg(10)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RollingBall_OpenCvGreyOpening(benchmark::State& state)
{
    cv::setNumThreads(1);
    Fixture& f = Big();
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(101, 101));
    cv::Mat opened, out;
    for (auto _ : state) {
        cv::morphologyEx(f.mat, opened, cv::MORPH_OPEN, disc);
        cv::subtract(f.mat, opened, out);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_RollingBall_OpenCvGreyOpening)->Unit(benchmark::kMillisecond)->Iterations(1);

// The live road of one frame: map into the kept display image, then the
// colour-table loop into the reused 32-bit picture.
void BM_FrameToPicture_2736x2200(benchmark::State& state)
{
    CBaseDib frame, display;
    MakeFrame(frame, nullptr, kFrameWidth, kFrameHeight);
    display.CreateDisplayFrom(&frame, false, true, false);
    QImage picture;
    for (auto _ : state) {
        frame.MapToDisplay(&display, 200, 3800, false, 1.0f, true, false);
        RenderDisplayImage(display, picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_FrameToPicture_2736x2200)->Unit(benchmark::kMillisecond);

// The same with a new display image made for every frame, as the displayed
// image does at each rebuild.
void BM_FrameToPicture_2736x2200_NewDisplay(benchmark::State& state)
{
    CBaseDib frame;
    MakeFrame(frame, nullptr, kFrameWidth, kFrameHeight);
    QImage picture;
    for (auto _ : state) {
        CBaseDib display;
        display.CreateDisplayFrom(&frame, false, true, false);
        frame.MapToDisplay(&display, 200, 3800, false, 1.0f, true, false);
        RenderDisplayImage(display, picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_FrameToPicture_2736x2200_NewDisplay)->Unit(benchmark::kMillisecond);

void BM_FrameToPicture_OpenCvConvertTo(benchmark::State& state)
{
    cv::setNumThreads(1);
    CBaseDib frame;
    cv::Mat mat, eight, bgra;
    MakeFrame(frame, &mat, kFrameWidth, kFrameHeight);
    const double alpha = 255.0 / 3600.0 / 16.0, beta = -200.0 * 255.0 / 3600.0;
    for (auto _ : state) {
        mat.convertTo(eight, CV_8U, alpha, beta);
        cv::cvtColor(eight, bgra, cv::COLOR_GRAY2BGRA);
        benchmark::DoNotOptimize(bgra.data);
    }
}
BENCHMARK(BM_FrameToPicture_OpenCvConvertTo)->Unit(benchmark::kMillisecond);

} // namespace
