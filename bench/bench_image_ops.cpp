// Pixel operations of the image buffer on a 4096 x 4096 16-bit image, each
// beside the nearest OpenCV operation on the same data in the same run.
// Both work in place where the image buffer does.
#include "acquisition/image/BaseDib.h"
#include "bench/BenchFrames.h"
#include "bench/BenchPaired.h"
#include "bench/BenchPinning.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstring>

namespace {

// Every comparison here runs on one thread (OpenCV is set to one as well).
const bool kPinned = oz::bench::PinToCurrentProcessor();

constexpr int kSide = 4096;

std::vector<uint16_t> Frame(unsigned seed) { return oz::bench::CameraLikeFrame(kSide, kSide, seed); }

const std::vector<uint16_t>& FrameA()
{
    static const std::vector<uint16_t> f = Frame(1);
    return f;
}

const std::vector<uint16_t>& FrameB()
{
    static const std::vector<uint16_t> f = Frame(2);
    return f;
}

// A 16-bit image with the 16-bit flag holding the frame (rows of 8192 bytes, no padding).
void Fill(CBaseDib& dib, const std::vector<uint16_t>& frame)
{
    dib.Create(16, 0, kSide, kSide);
    dib.Set16Bit(true);
    uint8_t* p = dib.Lock();
    std::memcpy(FindDIBBits(p), frame.data(), frame.size() * 2);
    dib.Unlock();
}

cv::Mat Mat(const std::vector<uint16_t>& frame)
{
    return cv::Mat(kSide, kSide, CV_16U, const_cast<uint16_t*>(frame.data())).clone();
}

template <class Op> void RunOurs(benchmark::State& state, Op op)
{
    CBaseDib a, b;
    Fill(a, FrameA());
    Fill(b, FrameB());
    for (auto _ : state) {
        state.PauseTiming();   // every run starts from the same frame
        uint8_t* p = a.Lock();
        std::memcpy(FindDIBBits(p), FrameA().data(), FrameA().size() * 2);
        a.Unlock();
        state.ResumeTiming();
        op(a, b);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 2);
}

template <class Op> void RunOpenCV(benchmark::State& state, Op op)
{
    cv::setNumThreads(1);   // the image buffer works on one thread
    cv::Mat a = Mat(FrameA()), b = Mat(FrameB()), dst(kSide, kSide, CV_16U);
    // The output written once before the timing, as ours works in pages it
    // has written: its first touches are not the peer's to pay for.
    dst.setTo(cv::Scalar(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(a.data, FrameA().data(), FrameA().size() * 2);
        state.ResumeTiming();
        op(a, b, dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 2);
}

// Ours and the peer in the same iterations, in turns (bench/BenchPaired.h),
// each set up and restored as RunOurs and RunOpenCV do.
template <class Op, class PeerOp> void RunBoth(benchmark::State& state, Op op, PeerOp peerOp)
{
    cv::setNumThreads(1);
    CBaseDib a, b;
    Fill(a, FrameA());
    Fill(b, FrameB());
    cv::Mat ca = Mat(FrameA()), cb = Mat(FrameB()), dst(kSide, kSide, CV_16U);
    dst.setTo(cv::Scalar(0));
    oz::bench::RunPaired(
        state,
        [&] {
            uint8_t* p = a.Lock();
            std::memcpy(FindDIBBits(p), FrameA().data(), FrameA().size() * 2);
            a.Unlock();
        },
        [&] { op(a, b); },
        [&] { std::memcpy(ca.data, FrameA().data(), FrameA().size() * 2); },
        [&] { peerOp(ca, cb, dst); });
    // Both sides' images over both sides' time.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

// Add and subtract.
void Ours_Add(benchmark::State& s) { RunOurs(s, [](CBaseDib& a, CBaseDib& b) { a.AddMinusOffset(b, 0, 0); }); }
void OpenCV_Add(benchmark::State& s) { RunOpenCV(s, [](cv::Mat& a, cv::Mat& b, cv::Mat&) { cv::add(a, b, a); }); }
// The plain saturating difference, as the peer's; then with an offset
// (a - b + 100, the peer has no such single step).
void Ours_Subtract(benchmark::State& s)
{
    RunOurs(s, [](CBaseDib& a, CBaseDib& b) { a.SubtractScaled(b, 0, 1.0); });
}
void Ours_SubtractScaled(benchmark::State& s)
{
    RunOurs(s, [](CBaseDib& a, CBaseDib& b) { a.SubtractScaled(b, 100, 1.0); });
}
void OpenCV_Subtract(benchmark::State& s)
{
    RunOpenCV(s, [](cv::Mat& a, cv::Mat& b, cv::Mat&) { cv::subtract(a, b, a); });
}
// Scaling.
void Ours_Scale(benchmark::State& s) { RunOurs(s, [](CBaseDib& a, CBaseDib&) { a.ContrastWide(1.02); }); }
void OpenCV_Scale(benchmark::State& s)
{
    RunOpenCV(s, [](cv::Mat& a, cv::Mat&, cv::Mat&) { a.convertTo(a, CV_16U, 1.02); });
}
// 3 x 3 median.
void Ours_Median3(benchmark::State& s) { RunOurs(s, [](CBaseDib& a, CBaseDib&) { a.MedianBelow(INT_MAX); }); }
void OpenCV_Median3(benchmark::State& s)
{
    RunOpenCV(s, [](cv::Mat& a, cv::Mat&, cv::Mat& d) { cv::medianBlur(a, d, 3); });
}
// Gaussian blur, sigma 2.
void Ours_Gaussian(benchmark::State& s) { RunOurs(s, [](CBaseDib& a, CBaseDib&) { a.GaussianBlur(2, 2, 0.01); }); }
void OpenCV_Gaussian(benchmark::State& s)
{
    RunOpenCV(s, [](cv::Mat& a, cv::Mat&, cv::Mat& d) { cv::GaussianBlur(a, d, cv::Size(15, 15), 2, 2); });
}
// Unsharp mask, radius 10 and weight 0.2 as the display uses it.
void Ours_Unsharp(benchmark::State& s) { RunOurs(s, [](CBaseDib& a, CBaseDib&) { a.UnsharpMask(10, 0.2f); }); }
void OpenCV_Unsharp(benchmark::State& s)
{
    RunOpenCV(s, [](cv::Mat& a, cv::Mat&, cv::Mat& d) {
        cv::GaussianBlur(a, d, cv::Size(63, 63), 10, 10);
        cv::addWeighted(a, 1 / 0.8, d, -0.2 / 0.8, 0, a);
    });
}
// Inversion.
void Ours_Invert(benchmark::State& s) { RunOurs(s, [](CBaseDib& a, CBaseDib&) { a.Invert(); }); }
void OpenCV_Invert(benchmark::State& s)
{
    RunOpenCV(s, [](cv::Mat& a, cv::Mat&, cv::Mat&) { cv::bitwise_not(a, a); });
}
// Dark-frame subtraction.
void Ours_DarkFrame(benchmark::State& s)
{
    RunOurs(s, [](CBaseDib& a, CBaseDib& b) { a.SubtractDarkFrame(b, 0.05f); });
}
void OpenCV_DarkFrame(benchmark::State& s)
{
    RunOpenCV(s, [](cv::Mat& a, cv::Mat& b, cv::Mat&) { cv::addWeighted(a, 1.0, b, -0.05, 0, a); });
}

} // namespace

// The disc mean of the automatic background correction (radius 20) on a
// 1024 x 1024 corner of the frame, as the correction runs it on its reduced image.
void Ours_DiscMean(benchmark::State& s)
{
    CBaseDib base;
    base.Create(16, 0, 1024, 1024);
    base.Set16Bit(true);
    uint8_t* p = FindDIBBits(base.Lock());
    for (int y = 0; y < 1024; ++y)
        std::memcpy(p + size_t(y) * 2048, FrameA().data() + size_t(y) * kSide, 2048);
    base.Unlock();
    for (auto _ : s) {
        s.PauseTiming();
        CBaseDib work;
        work.Copy(&base);
        s.ResumeTiming();
        int radius = 20;
        work.DiscMeanPadded(radius, false);
        benchmark::DoNotOptimize(work.GetPixel(512, 512));
    }
}
BENCHMARK(Ours_DiscMean)->Unit(benchmark::kMillisecond)->UseRealTime();

#define PAIR(name)                                                                                                 \
    BENCHMARK(Ours_##name)->Unit(benchmark::kMillisecond)->UseRealTime();                                      \
    BENCHMARK(OpenCV_##name)->Unit(benchmark::kMillisecond)->UseRealTime()

PAIR(Add);
BENCHMARK(Ours_Subtract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_SubtractScaled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenCV_Subtract)->Unit(benchmark::kMillisecond)->UseRealTime();
PAIR(Scale);
PAIR(Median3);
PAIR(Gaussian);
PAIR(Unsharp);
PAIR(Invert);
PAIR(DarkFrame);

// The pairs again, each side timed in the same iterations as the other,
// doing what its benchmark above does.
#define BOTH(name, ours, peer)                                                                                     \
    void Both_##name(benchmark::State& s) { RunBoth(s, ours, peer); }                                          \
    OZ_PAIRED_BENCHMARK(Both_##name)

BOTH(Add, [](CBaseDib& a, CBaseDib& b) { a.AddMinusOffset(b, 0, 0); },
     [](cv::Mat& a, cv::Mat& b, cv::Mat&) { cv::add(a, b, a); });
BOTH(Subtract, [](CBaseDib& a, CBaseDib& b) { a.SubtractScaled(b, 0, 1.0); },
     [](cv::Mat& a, cv::Mat& b, cv::Mat&) { cv::subtract(a, b, a); });
BOTH(Scale, [](CBaseDib& a, CBaseDib&) { a.ContrastWide(1.02); },
     [](cv::Mat& a, cv::Mat&, cv::Mat&) { a.convertTo(a, CV_16U, 1.02); });
BOTH(Median3, [](CBaseDib& a, CBaseDib&) { a.MedianBelow(INT_MAX); },
     [](cv::Mat& a, cv::Mat&, cv::Mat& d) { cv::medianBlur(a, d, 3); });
BOTH(Gaussian, [](CBaseDib& a, CBaseDib&) { a.GaussianBlur(2, 2, 0.01); },
     [](cv::Mat& a, cv::Mat&, cv::Mat& d) { cv::GaussianBlur(a, d, cv::Size(15, 15), 2, 2); });
BOTH(Unsharp, [](CBaseDib& a, CBaseDib&) { a.UnsharpMask(10, 0.2f); },
     [](cv::Mat& a, cv::Mat&, cv::Mat& d) {
         cv::GaussianBlur(a, d, cv::Size(63, 63), 10, 10);
         cv::addWeighted(a, 1 / 0.8, d, -0.2 / 0.8, 0, a);
     });
BOTH(Invert, [](CBaseDib& a, CBaseDib&) { a.Invert(); }, [](cv::Mat& a, cv::Mat&, cv::Mat&) { cv::bitwise_not(a, a); });
BOTH(DarkFrame, [](CBaseDib& a, CBaseDib& b) { a.SubtractDarkFrame(b, 0.05f); },
     [](cv::Mat& a, cv::Mat& b, cv::Mat&) { cv::addWeighted(a, 1.0, b, -0.05, 0, a); });
// With an offset: ours takes four saturating steps per lane to the peer's one.
BOTH(SubtractWithOffset, [](CBaseDib& a, CBaseDib& b) { a.SubtractScaled(b, 100, 1.0); },
     [](cv::Mat& a, cv::Mat& b, cv::Mat&) { cv::subtract(a, b, a); });
