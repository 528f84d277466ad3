// Image core of the camera kernel library against OpenCV on camera-sized
// frames: Bayer demosaicing (8 and 16 bits), binning and flat-field correction.
// OpenCV runs on one thread, like the kernel library (which starts none); the
// *_OpenCvThreads variants show OpenCV with its own thread pool for reference.
#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"

#include "bench/BenchPaired.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

using namespace lumakern;

namespace {

constexpr int kBayerWidth = 2592, kBayerHeight = 1944;
constexpr int kFrameWidth = 2736, kFrameHeight = 2200;

// Holds the image record in the first 48 bytes, the pixels behind it and 4128 spare bytes, all in
// one vector; a colour image of 2592 x 1944 at 8 bits takes 48 + 15116544 + 4128 bytes. The record
// points into that vector, so the vector must not be resized, and a copied Buffer would still
// point to the bytes of the first one.
struct Buffer {
    std::vector<uint8_t> bytes;
    CamImage* record;
    Buffer(int width, int height, int channels, int bits)
        : bytes(48 + size_t(width) * height * channels * bits / 8 + 4128)
    {
        record = reinterpret_cast<CamImage*>(bytes.data());
        FillImageRecord(record, width, height, channels, bits, 48, bytes.data() + 48, 0, 0);
    }
    // Writes the full-size description again after a step that worked on the record in place. The
    // pixels are not randomised again.
    void Refill(int width, int height, int channels, int bits)
    {
        FillImageRecord(record, width, height, channels, bits, 48, bytes.data() + 48, 0, 0);
    }
    uint8_t* pixels() { return bytes.data() + 48; }
};

// The same seed gives the same byte sequence, which is how a kernel benchmark and its OpenCV
// counterpart get equal input.
void Randomise(uint8_t* p, size_t bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(rng() >> 24);
}

// Goes from one channel to three in a second buffer, so the mosaic needs no reset between passes.
// Items are mosaic pixels, 5038848 a pass at either depth, which lets the 8-bit and 16-bit rates
// be compared directly.
template <int Bits> void DemosaicKernel(benchmark::State& state)
{
    Buffer mosaic(kBayerWidth, kBayerHeight, 1, Bits);
    Buffer out(kBayerWidth, kBayerHeight, 3, Bits);
    Randomise(mosaic.pixels(), ImageBytes(mosaic.record), 1);
    for (auto _ : state) {
        DemosaicBilinear(mosaic.record, out.record, 1);
        benchmark::DoNotOptimize(out.pixels());
    }
    state.SetItemsProcessed(state.iterations() * kBayerWidth * kBayerHeight);
}

// The thread count is global to OpenCV, so it is saved and put back; otherwise the benchmarks that
// run later would inherit it. The output is allocated in the first pass and reused afterwards, as
// its size and type stay the same.
template <int Bits> void DemosaicOpenCv(benchmark::State& state, int threads)
{
    const int type = Bits == 8 ? CV_8UC1 : CV_16UC1;
    cv::Mat mosaic(kBayerHeight, kBayerWidth, type), out;
    Randomise(mosaic.data, mosaic.total() * mosaic.elemSize(), 1);
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads);
    for (auto _ : state) {
        cv::cvtColor(mosaic, out, cv::COLOR_BayerBG2BGR);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(previous);
    state.SetItemsProcessed(state.iterations() * kBayerWidth * kBayerHeight);
}

void BM_Demosaic8_Kernel(benchmark::State& s) { DemosaicKernel<8>(s); }
void BM_Demosaic8_OpenCv(benchmark::State& s) { DemosaicOpenCv<8>(s, 1); }
// A negative count makes OpenCV return to its default number of threads.
void BM_Demosaic8_OpenCvThreads(benchmark::State& s) { DemosaicOpenCv<8>(s, -1); }
void BM_Demosaic16_Kernel(benchmark::State& s) { DemosaicKernel<16>(s); }
void BM_Demosaic16_OpenCv(benchmark::State& s) { DemosaicOpenCv<16>(s, 1); }
void BM_Demosaic16_OpenCvThreads(benchmark::State& s) { DemosaicOpenCv<16>(s, -1); }

void BM_Bin2x2_16_Kernel(benchmark::State& state)
{
    Buffer frame(kFrameWidth, kFrameHeight, 1, 16);
    Randomise(frame.pixels(), ImageBytes(frame.record), 2);
    for (auto _ : state) {
        // BinImage gets only this record and works in place, so each pass has to start by
        // describing the full 2736 x 2200 frame again. This small cost is inside the timed part.
        frame.Refill(kFrameWidth, kFrameHeight, 1, 16);
        BinImage(frame.record, 2, 2);
        benchmark::DoNotOptimize(frame.pixels());
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// Uses the same frame, seed and reset as BM_Bin2x2_16_Kernel, so a difference in time comes from
// the binning function alone.
void BM_BinBayer2x2_16_Kernel(benchmark::State& state)
{
    Buffer frame(kFrameWidth, kFrameHeight, 1, 16);
    Randomise(frame.pixels(), ImageBytes(frame.record), 2);
    for (auto _ : state) {
        frame.Refill(kFrameWidth, kFrameHeight, 1, 16);
        BinBayerImage(frame.record, 2, 2);
        benchmark::DoNotOptimize(frame.pixels());
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// OpenCV's nearest equivalent of 2 x 2 binning: area resampling to half size.
void BM_Bin2x2_16_OpenCv(benchmark::State& state)
{
    // cv::Mat takes rows before columns, while cv::Size further down takes the width first.
    cv::Mat frame(kFrameHeight, kFrameWidth, CV_16UC1), out;
    Randomise(frame.data, frame.total() * 2, 2);
    const int previous = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        // Gives 1368 x 1100 pixels, each the mean of a 2 x 2 block: 10, 20, 30 and 40 become 25.
        // The source is left as it was, so nothing is restored between passes.
        cv::resize(frame, out, cv::Size(kFrameWidth / 2, kFrameHeight / 2), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(previous);
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// The binning and its OpenCV counterpart in the same iterations
// (bench/BenchPaired.h), each as its benchmark above does it.
void BM_Bin2x2_16_Both(benchmark::State& state)
{
    Buffer frame(kFrameWidth, kFrameHeight, 1, 16);
    Randomise(frame.pixels(), ImageBytes(frame.record), 2);
    // A frame of its own with the same seed, because the kernel's binning overwrites the frame it
    // works on.
    cv::Mat peerFrame(kFrameHeight, kFrameWidth, CV_16UC1), out;
    Randomise(peerFrame.data, peerFrame.total() * 2, 2);
    const int previous = cv::getNumThreads();
    cv::setNumThreads(1);
    // Our step comes first and the peer's second. Refill stays inside our step, so it counts here
    // as it does in the single benchmark.
    oz::bench::RunPaired(
        state,
        [&] {
            frame.Refill(kFrameWidth, kFrameHeight, 1, 16);
            BinImage(frame.record, 2, 2);
            benchmark::DoNotOptimize(frame.pixels());
        },
        [&] {
            cv::resize(peerFrame, out, cv::Size(kFrameWidth / 2, kFrameHeight / 2), 0, 0, cv::INTER_AREA);
            benchmark::DoNotOptimize(out.data);
        });
    cv::setNumThreads(previous);
}

void BM_FlatField16_Kernel(benchmark::State& state)
{
    Buffer frame(kFrameWidth, kFrameHeight, 1, 16);
    Buffer flat(kFrameWidth, kFrameHeight, 1, 8);
    Randomise(frame.pixels(), ImageBytes(frame.record), 3);
    Randomise(flat.pixels(), ImageBytes(flat.record), 4);
    // Done once before the timing, just as the OpenCV side takes its mean outside the loop; only
    // the correction itself is measured.
    ComputeChannelMeans(flat.record, 0);
    for (auto _ : state) {
        ApplyFlatField(frame.record, flat.record);
        benchmark::DoNotOptimize(frame.pixels());
    }
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// The same work in OpenCV: high bytes of the frame times the flat field's mean
// divided by the flat field, limited to 255.
void BM_FlatField16_OpenCv(benchmark::State& state)
{
    cv::Mat frame(kFrameHeight, kFrameWidth, CV_16UC1), flat(kFrameHeight, kFrameWidth, CV_8UC1), high, out;
    Randomise(frame.data, frame.total() * 2, 3);
    Randomise(flat.data, flat.total(), 4);
    // Zeros become 1 before the mean is taken, so the mean belongs to the field actually used as
    // divisor. OpenCV's integer division by zero would give 0 for those pixels.
    flat.setTo(1, flat == 0);
    const double mean = cv::mean(flat)[0];
    const int previous = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        // The conversion rounds and saturates: 4800 / 256 = 18.75 becomes 19, and 65535 becomes
        // 255.
        frame.convertTo(high, CV_8U, 1.0 / 256.0);
        // Computes high * mean / flat. With a mean of 128, a value of 100 over a flat value of 64
        // gives 200; over 32 it would be 400 and is limited to 255.
        cv::divide(high, flat, out, mean);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(previous);
    state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

} // namespace

BENCHMARK(BM_Demosaic8_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demosaic8_OpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demosaic8_OpenCvThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demosaic16_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demosaic16_OpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Demosaic16_OpenCvThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bin2x2_16_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinBayer2x2_16_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bin2x2_16_OpenCv)->Unit(benchmark::kMillisecond);
// Registered through the macro of the paired runs, since this one times two sides in each
// iteration.
OZ_PAIRED_BENCHMARK(BM_Bin2x2_16_Both);
BENCHMARK(BM_FlatField16_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatField16_OpenCv)->Unit(benchmark::kMillisecond);
