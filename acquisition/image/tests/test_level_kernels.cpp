// The integer forms of the display window, the grey colour table and the
// contrast factor against the rules they replace, on every level of every
// depth, odd sizes and the window's edges.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/Painting.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/cpu/CpuPath.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

using namespace oz::dib::kernels;

namespace {

// Runs body once on each instruction-set path the processor runs, that path forced.
template <class F> void OnEveryPath(F body)
{
    for (int p = 0; p < oz::cpu::kPathCount; ++p) {
        if (!oz::cpu::CanRun(oz::cpu::Path(p)))
            continue;
        oz::cpu::ForcedPath forced{oz::cpu::Path(p)};
        SCOPED_TRACE(oz::cpu::Name(oz::cpu::Path(p)));
        body();
    }
}

struct DepthCase
{
    Depth depth;
    int shift;
    double top;
    int full;
};
const DepthCase kDepths[] = {{Depth::Bits10, 6, 1023.0, 1023},
                             {Depth::Bits12, 4, 4095.0, 4095},
                             {Depth::Bits14, 2, 16384.0, 16383},
                             {Depth::Bits16, 0, 65535.0, 65535},
                             {Depth::Flagless16, 0, 65535.0, 65535}};

// The 16-bit window without a gamma curve, written out per pixel.
int WindowRule(int v, const DepthCase& d, int low, int high, bool sat, bool inverted)
{
    if (d.shift != 0)
        high = std::min(high, d.full);   // held to the significant bits
    int g = int(std::trunc(d.top * (v / d.top)));
    if (inverted) {
        const uint16_t a = uint16_t(d.top);
        g = uint16_t(a - uint16_t(std::trunc(d.top * (uint16_t(a - v) / d.top))));
    }
    if (sat && high == d.full)
        high = d.full - 1;
    const double q = (sat ? 254.0 : 255.0) / (high == low ? 1.0 : double(high) - double(low));
    const double s = float(q), o = float(q * low);
    auto scaled = [&](int x) { return int(uint8_t(uint16_t(int64_t(std::trunc(x * s - o))))); };
    if (!sat)
        return g < low ? 0 : g > high ? 255 : scaled(g);
    if (v == d.full)
        return 255;
    if (inverted && v == 0)
        return 0;
    if (d.shift == 0 ? g < low : g <= low)
        return inverted ? 1 : 0;
    if (g > high)
        return 254;
    int r = scaled(g);
    if (r == 255)
        r = 254;
    if (inverted && r == 0)
        r = 1;
    return r;
}

// Every sample of an image, picture rows from the top, read under one lock
// (16-bit words, or bytes of an 8-bit image).
std::vector<int> Samples(const CBaseDib& dib)
{
    const int bytes = dib.GetBitCount() / 8;
    const int width = dib.GetWidth(), height = dib.GetHeight();
    std::vector<int> out(size_t(width) * size_t(height));
    int* o = out.data();
    uint8_t* p = dib.Lock();
    for (int y = 0; y < height; ++y) {
        const uint8_t* q = PixelAt(p, 0, y);
        if (bytes == 2)
            for (int x = 0; x < width; ++x, q += 2)
                *o++ = q[0] | (q[1] << 8);
        else
            for (int x = 0; x < width; ++x, q += bytes)
                *o++ = q[0];
    }
    dib.Unlock();
    return out;
}

// Every level of the depth once (then random levels), in an image of an odd
// width, with random low bits below the significant ones.
void AllLevels(CBaseDib& img, const DepthCase& d, int width, std::mt19937& rng, int minHeight = 1)
{
    const int count = d.full + 1;
    const int height = std::max((count + width - 1) / width + 1, minHeight);
    MakeImage(img, d.depth, width, height);
    uint8_t* p = img.Lock();
    for (int i = 0; i < width * height; ++i) {
        const int level = i < count ? i : int(rng() % unsigned(count));
        const uint16_t noise = uint16_t(rng() & ((1u << d.shift) - 1));
        const uint16_t s = uint16_t((level << d.shift) | noise);
        std::memcpy(PixelAt(p, i % width, i / width), &s, 2);
    }
    img.Unlock();
}

} // namespace

TEST(LevelKernels, DisplayWindowAtEveryLevelMatchesTheRule)
{
    OnEveryPath([&] {
        std::mt19937 rng(29);
        for (const DepthCase& d : kDepths) {
            CBaseDib img;
            // Twice as many pixels as levels: enough for the integer form.
            const int width = d.full > 5000 ? 509 : 37;
            AllLevels(img, d, width, rng, 2 * (d.full + 1) / width + 1);
            struct Window { int low, high; };
            std::vector<Window> windows = {{0, d.full},          {d.full / 20, d.full - d.full / 20},
                                           {5, 6},               {d.full / 2, d.full / 2},
                                           {3, d.full * 4},      {d.full - 2, d.full},
                                           {0, 200},             {d.full / 3, d.full / 3 + 255}};
            for (int k = 0; k < 4; ++k) {
                const int a = int(rng() % unsigned(d.full)), b = int(rng() % unsigned(d.full));
                windows.push_back({std::min(a, b), std::max(a, b) + 1});
            }
            for (const Window& w : windows)
                for (int flags = 0; flags < 4; ++flags) {
                    const bool sat = flags & 1, inverted = flags & 2;
                    img.SetInverted(inverted);
                    CBaseDib disp;
                    disp.CreateDisplayFrom(&img, false, sat, false);
                    img.MapToDisplay(&disp, w.low, w.high, false, 1.0f, sat, false);
                    const std::vector<int> in = Samples(img), out = Samples(disp);
                    // The rule once per level (each level occurs about twice).
                    std::vector<int> rule(size_t(65535 >> d.shift) + 1, -1);
                    for (size_t i = 0; i < in.size(); ++i) {
                        const int v = in[i] >> d.shift;
                        int& want = rule[size_t(v)];
                        if (want < 0)
                            want = WindowRule(v, d, w.low, w.high, sat, inverted);
                        if (out[i] != want) {
                            ASSERT_EQ(out[i], want) << "shift " << d.shift << " level " << v << " window " << w.low
                                                    << ".." << w.high << " sat " << sat << " inverted " << inverted;
                        }
                    }
                }
        }
    });
}

TEST(LevelKernels, KeptDisplayTableFollowsEverySetting)
{
    // Frame after frame with one setting changed at a time: each picture is
    // the one the same settings give after a change of everything.
    struct Settings
    {
        Depth depth;
        int low, high;
        float gamma;
        bool sat, inverted;
        std::array<int, 4> ranges;   // marked when the first is not -1
    };
    const Settings first{Depth::Bits12, 200, 3800, 1.0f, true, false, {-1, 0, 0, 0}};
    std::vector<Settings> steps = {first};
    const auto change = [&](auto edit) {
        Settings next = steps.back();
        edit(next);
        steps.push_back(next);
    };
    change([](Settings& s) { s.low = 201; });
    change([](Settings& s) { s.high = 3700; });
    change([](Settings& s) { s.gamma = 0.7f; });
    change([](Settings& s) { s.gamma = 1.0f; });
    change([](Settings& s) { s.inverted = true; });
    change([](Settings& s) { s.sat = false; });
    change([](Settings& s) { s.ranges = {10, 20, 3000, 3100}; });
    change([](Settings& s) { s.ranges = {10, 20, 3000, 3200}; });
    change([](Settings& s) { s.depth = Depth::Bits10; });
    std::mt19937 rng(2);
    CBaseDib img;
    AllLevels(img, kDepths[1], 67, rng, 200);
    const auto map = [&](const Settings& s) {
        SetDepth(img, s.depth);
        img.SetInverted(s.inverted);
        img.ClearMarked();
        if (s.ranges[0] >= 0)
            img.SetMarkedRanges(s.ranges[0], s.ranges[1], s.ranges[2], s.ranges[3]);
        CBaseDib disp;
        disp.CreateDisplayFrom(&img, false, s.sat, false);
        img.MapToDisplay(&disp, s.low, s.high, false, s.gamma, s.sat, false);
        return Samples(disp);
    };
    const Settings elsewhere{Depth::Bits14, 7, 9000, 0.5f, false, true, {1, 2, 3, 4}};
    std::vector<std::vector<int>> fresh;
    for (const Settings& s : steps) {
        map(elsewhere);
        fresh.push_back(map(s));
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(map(steps[i]), fresh[i]) << "step " << i;
        if (i > 0) {
            EXPECT_NE(fresh[i], fresh[i - 1]) << "step " << i << " changes nothing";
        }
    }
}

TEST(LevelKernels, PlainWindowsTakeTheIntegerForm)
{
    // The usual windows of the live display must not fall back to the table.
    for (const DepthCase& d : kDepths) {
        const int levels = d.full + 1;
        for (bool sat : {false, true})
            for (bool inverted : {false, true})
                for (const auto& [low, high] : {std::pair{0, d.full}, std::pair{d.full / 20, d.full * 9 / 10}}) {
                    std::vector<uint8_t> table(static_cast<size_t>(levels));
                    for (int v = 0; v < levels; ++v)
                        table[size_t(v)] = uint8_t(WindowRule(v, d, low, high, sat, inverted));
                    LinearWindow w;
                    EXPECT_TRUE(FitLinearWindow(table.data(), levels, d.shift, w))
                        << "shift " << d.shift << " window " << low << ".." << high << " sat " << sat;
                    // 10- and 12-bit windows also take the sixteen-bit lane form.
                    if (d.shift >= 4) {
                        EXPECT_TRUE(w.lanes) << "shift " << d.shift << " window " << low << ".." << high;
                    }
                }
    }
}

TEST(LevelKernels, WindowFitRefusesOrReproducesOtherTables)
{
    std::mt19937 rng(3);
    const int levels = 4096, shift = 4;
    std::vector<uint16_t> ramp(levels);
    for (int v = 0; v < levels; ++v)
        ramp[size_t(v)] = uint16_t(v << shift);
    std::vector<std::vector<uint8_t>> tables;
    std::vector<uint8_t> t(levels);
    for (int v = 0; v < levels; ++v)   // a gamma curve
        t[size_t(v)] = uint8_t(255.0 * std::pow(v / 4095.0, 0.45));
    tables.push_back(t);
    for (int v = 0; v < levels; ++v)   // random steps
        t[size_t(v)] = uint8_t(std::min(255, (v == 0 ? 0 : t[size_t(v - 1)]) + int(rng() % 100 == 0)));
    tables.push_back(t);
    for (int v = 0; v < levels; ++v)   // a straight window
        t[size_t(v)] = uint8_t(std::clamp((v - 1000) * 255 / 2000, 0, 255));
    tables.push_back(t);
    t[2500] = 3;   // the same with a dip: not monotone
    tables.push_back(t);
    int fitted = 0;
    for (const auto& table : tables) {
        LinearWindow w;
        if (!FitLinearWindow(table.data(), levels, shift, w))
            continue;
        ++fitted;
        std::vector<uint8_t> out(levels);
        ApplyLinearWindow(ramp.data(), out.data(), levels, w);
        EXPECT_EQ(out, table);
    }
    EXPECT_GE(fitted, 1);   // the straight window
    LinearWindow w;
    EXPECT_FALSE(FitLinearWindow(tables[3].data(), levels, shift, w));
    EXPECT_FALSE(FitLinearWindow(tables[0].data(), levels, 3, w));   // levels do not match the shift
}

TEST(LevelKernels, PictureOfAGreyTableWithMarks)
{
    // Odd widths; a row of mostly marked levels sends the following rows to
    // the table. The large picture's grey rows are written past the caches.
    for (auto [w, h] : {std::pair{37, 9}, std::pair{1451, 1447}})
        OnEveryPath([&, w = w, h = h] {
            std::mt19937 rng(8);
            std::vector<int> values(size_t(w) * h);
            for (int i = 0; i < w * h; ++i) {
                const int row = i / w;
                const unsigned r = rng() % 10;
                values[size_t(i)] = row == 3 ? (r < 7 ? 255 : 0) : r == 0 ? 255 : r == 1 ? 0 : int(rng() % 256);
            }
            CBaseDib disp;
            MakeImage(disp, Depth::Bits8, w, h, values);
            uint8_t* p = disp.Lock();
            uint8_t* table = p + 40;
            for (int i = 0; i < 256; ++i)
                table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = uint8_t(i), table[4 * i + 3] = 0;
            table[4 * 255] = 0, table[4 * 255 + 1] = 0, table[4 * 255 + 2] = 255;   // red
            table[4 * 0] = 255, table[4 * 0 + 1] = 0, table[4 * 0 + 2] = 0;         // blue
            table[4 * 77 + 1] = 90;                                                 // one odd entry
            disp.Unlock();
            QImage picture;
            ASSERT_TRUE(RenderDisplayImage(disp, picture));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int v = values[size_t(y) * w + x];
                    const QRgb want = v == 255 ? qRgb(255, 0, 0) : v == 0 ? qRgb(0, 0, 255)
                                                                 : v == 77 ? qRgb(77, 90, 77) : qRgb(v, v, v);
                    ASSERT_EQ(picture.pixel(x, y), want) << w << " x " << h << " at " << x << "," << y;
                }
        });
}

TEST(LevelKernels, ContrastOfLargeImagesMatchesTheDoubleRule)
{
    OnEveryPath([&] {
        std::mt19937 rng(11);
        const int w = 521, h = 509;   // above the size that takes the fixed-point form
        const double factors[] = {1.02, 0.5, 1.0, 2.5, 1.0 / 3.0, 7.77, 0.0, 0.999999, 1.1};
        for (const DepthCase& d : kDepths) {
            CBaseDib img;
            AllLevels(img, d, w, rng, h);
            const int limit = d.depth == Depth::Bits16 || d.depth == Depth::Flagless16 ? 65535 : d.full;
            for (double f : factors) {
                CBaseDib work;
                work.Copy(&img);
                SetDepth(work, d.depth);
                ASSERT_TRUE(work.ContrastWide(f));
                const std::vector<int> in = Samples(img), out = Samples(work);
                for (size_t i = 0; i < in.size(); ++i) {
                    const int l = in[i] >> d.shift;
                    const double v = f * double(l);
                    const int want = int(uint16_t(int(int32_t(v < limit ? v : double(limit))) << d.shift));
                    if (out[i] != want) {
                        ASSERT_EQ(out[i], want) << "factor " << f << " level " << l;
                    }
                }
                FixedFactor fixed;
                EXPECT_TRUE(FitContrastFactor(f, d.shift, limit, fixed)) << f;
            }
        }
        FixedFactor fixed;
        EXPECT_FALSE(FitContrastFactor(-1.0, 0, 65535, fixed));
        EXPECT_FALSE(FitContrastFactor(std::nan(""), 0, 65535, fixed));
    });
}

TEST(LevelKernels, WindowFormsAgreeOnEveryPathWithTheTable)
{
    // Windows fitted once, then run on each path over random samples (every
    // level first, an odd count so that the wide loops leave a tail, rows
    // starting off any vector boundary) and compared with the table sample
    // by sample, with and without the lane form: the fit checks only the
    // path it ran on. Nothing past the row is written.
    std::mt19937 rng(41);
    int wide = 0, narrow = 0, lanes = 0;
    for (const DepthCase& d : kDepths) {
        const int levels = d.full + 1;
        std::vector<std::pair<int, int>> windows = {{0, d.full}, {5, 6}, {d.full - 300, d.full}, {1, d.full * 3}};
        for (int k = 0; k < 6; ++k) {
            const int a = int(rng() % unsigned(d.full)), b = int(rng() % unsigned(d.full));
            windows.push_back({std::min(a, b), std::max(a, b) + 1});
        }
        const int n = 2 * levels + 37;
        std::vector<uint16_t> buffer(static_cast<size_t>(n) + 1);
        uint16_t* samples = buffer.data() + 1;
        for (int i = 0; i < n; ++i) {
            const int level = i < levels ? i : int(rng() % unsigned(levels));
            samples[i] = uint16_t((level << d.shift) | int(rng() & ((1u << d.shift) - 1)));
        }
        for (const auto& [low, high] : windows)
            for (int flags = 0; flags < 8; ++flags) {
                const bool sat = flags & 1, inverted = flags & 2, flip = flags & 4;
                std::vector<uint8_t> table(static_cast<size_t>(levels));
                for (int v = 0; v < levels; ++v)
                    table[size_t(v)] = uint8_t(WindowRule(v, d, low, high, sat, inverted));
                LinearWindow w;
                {
                    oz::cpu::ForcedPath baseline{oz::cpu::Path::Baseline};
                    if (!FitLinearWindow(table.data(), levels, d.shift, w))
                        continue;
                }
                (w.wide ? wide : narrow) += 1;
                lanes += w.lanes;
                w.flip = flip ? 255 : 0;
                LinearWindow withoutLanes = w;
                withoutLanes.lanes = false;
                for (const LinearWindow& form : {w, withoutLanes})
                    OnEveryPath([&] {
                        std::vector<uint8_t> out(static_cast<size_t>(n) + 41, 0xA5);
                        ApplyLinearWindow(samples, out.data() + 1, n, form);
                        int wrong = 0;
                        const uint8_t *o = out.data() + 1, *t = table.data();
                        const int mask = flip ? 255 : 0;
                        for (int i = 0; i < n; ++i)
                            wrong += o[i] != (t[samples[i] >> d.shift] ^ mask);
                        EXPECT_EQ(wrong, 0) << "shift " << d.shift << " window " << low << ".." << high << " sat "
                                            << sat << " inverted " << inverted << " flip " << flip << " lanes "
                                            << form.lanes;
                        EXPECT_EQ(out[0], 0xA5);
                        EXPECT_TRUE(std::all_of(out.begin() + 1 + n, out.end(), [](uint8_t b) { return b == 0xA5; }));
                    });
            }
    }
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, 0);
    EXPECT_GT(lanes, 0);
}

TEST(LevelKernels, SteepWideWindowsMatchTheirIntegerStepsOnEveryPath)
{
    // Wide forms of a short span, whose slope's upper part reaches past 16
    // bits: the fits above never give one, the lanes take them in 32-bit
    // sums. Run on each path over every 16-bit level (then random ones, an
    // odd count, off any vector boundary) and compared with the form's
    // integer steps written out.
    struct Form
    {
        int32_t base, span, mulHigh, mulLow, addHigh, addLow;
        bool clamp;
    };
    const Form forms[] = {{1000, 100, 0x00A00000, 0x1234, -5000000, 0x8000, true},
                          {40000, 300, 0x00350000, 0xFFFF, 12345, 0xFFFF, true},
                          {7, 1200, 0x000D5000, 0x0001, 0, 0, false},
                          {65000, 535, 0x0001E000, 0x9999, 3 << 22, 0x4321, false}};
    std::mt19937 rng(72);
    const int n = 65536 + 4099;
    std::vector<uint16_t> buffer(size_t(n) + 1);
    uint16_t* samples = buffer.data() + 1;
    for (int i = 0; i < n; ++i)
        samples[i] = uint16_t(i < 65536 ? i : int(rng() & 0xFFFF));
    for (const Form& f : forms)
        for (const bool flip : {false, true}) {
            LinearWindow w;
            w.wide = true;
            w.bits = 38;
            w.base = f.base;
            w.span = f.span;
            w.mulHigh = f.mulHigh;
            w.mul = f.mulLow;
            w.addHigh = f.addHigh;
            w.add = f.addLow;
            w.full = 65535;
            w.clamp = w.zero = w.fullStep = f.clamp;
            w.lo = 3;
            w.hi = 250;
            w.atZero = 7;
            w.atFull = 200;
            w.flip = flip ? 255 : 0;
            const auto rule = [&](int l) {
                const int32_t t = std::min(std::max(l - w.base, 0), w.span);
                const uint32_t fine = (uint32_t(t) * uint32_t(f.mulLow) + uint32_t(f.addLow)) >> 16;
                int32_t v = (t * w.mulHigh + w.addHigh + int32_t(fine)) >> (w.bits - 16);
                if (w.clamp)
                    v = std::min(std::max(v, w.lo), w.hi);
                if (w.zero && l == 0)
                    v = w.atZero;
                if (w.fullStep && l == w.full)
                    v = w.atFull;
                return uint8_t(v ^ w.flip);
            };
            OnEveryPath([&] {
                std::vector<uint8_t> out(size_t(n) + 2, 0xA5);
                ApplyLinearWindow(samples, out.data() + 1, n, w);
                int wrong = 0;
                for (int i = 0; i < n; ++i)
                    wrong += out[size_t(i) + 1] != rule(samples[i]);
                EXPECT_EQ(wrong, 0) << "base " << f.base << " span " << f.span << " flip " << flip;
                EXPECT_EQ(out[0], 0xA5);
                EXPECT_EQ(out[size_t(n) + 1], 0xA5);
            });
        }
}

TEST(LevelKernels, BiasedWorkingValuesMatchTheRuleOnEveryPath)
{
    // Random words at every shift, odd lengths and unaligned starts: the
    // lanes and the tail alike give (w >> shift) - 32768.
    std::mt19937 rng(21);
    std::vector<uint16_t> words(1000);
    for (auto& w : words)
        w = uint16_t(rng());
    words[3] = 0, words[4] = 0xFFFF, words[5] = 0x8000;
    OnEveryPath([&] {
        for (int shift = 0; shift < 16; ++shift)
            for (auto [start, n] : {std::pair{0, 1000}, std::pair{1, 37}, std::pair{3, 15}, std::pair{0, 0}}) {
                std::vector<int16_t> out(size_t(n) + 1, 7);
                BiasWords(words.data() + start, out.data(), n, shift);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(out[size_t(i)], int16_t(int32_t(words[size_t(start + i)] >> shift) - 32768))
                        << "shift " << shift << " at " << start + i;
                EXPECT_EQ(out[size_t(n)], 7);   // nothing written past the end
            }
    });
}

TEST(LevelKernels, DarkFrameOfLargeImagesMatchesTheFloatRule)
{
    // Large enough for the fixed-point weight; the dark frame holds every
    // level, the image random levels; each result against the rule written
    // out per pixel (float product truncated, the floor of 9, full scale).
    OnEveryPath([&] {
        std::mt19937 rng(41);
        const int w = 521, h = 509;
        const float weights[] = {0.05f, 0.5f, 0.9f, 0.999f, 1.0f / 3.0f, 0.0f, 1.5f};
        for (const DepthCase& d : kDepths) {
            if (d.depth == Depth::Flagless16)
                continue;   // its arithmetic works on other levels than its samples' shift
            CBaseDib dark, img;
            AllLevels(dark, d, w, rng, h);
            AllLevels(img, d, w, rng, h);
            const int F = d.full;
            for (const float weight : weights) {
                CBaseDib work;
                work.Copy(&img);
                SetDepth(work, d.depth);
                work.SubtractDarkFrame(dark, weight);
                const std::vector<int> q = Samples(img), s = Samples(dark), out = Samples(work);
                for (size_t i = 0; i < q.size(); ++i) {
                    const int Q = q[i] >> d.shift, S = s[i] >> d.shift;
                    int P = S > 2 ? Q - int(float(S) * weight) : Q;
                    P = P < 0 ? 9 : P;
                    P = (S <= 2 && Q < 10) ? 9 : P;
                    const int r = P < 19 ? 9 : std::min(P, F);
                    const int want = int(uint16_t((Q >= F ? F : r) << d.shift));
                    if (out[i] != want) {
                        ASSERT_EQ(out[i], want) << "weight " << weight << " Q " << Q << " S " << S;
                    }
                }
            }
            // These weights take the fixed point (0.9 does not: its float
            // products round past what one fraction gives, and keep the rule).
            FixedFactor fixed;
            for (const float weight : {0.05f, 0.5f})
                EXPECT_TRUE(FitDarkWeight(weight, d.shift, fixed)) << weight << " shift " << d.shift;
            EXPECT_FALSE(FitDarkWeight(1.5f, d.shift, fixed));
        }
    });
}

TEST(LevelKernels, MaxOfWordsIsTheLargestWordOnEveryPath)
{
    // Lengths around the vector steps (four vectors a step); the largest
    // word put at every place in turn, over words of every size below it.
    std::mt19937 rng(53);
    OnEveryPath([&] {
        for (const size_t n : {size_t(0), size_t(1), size_t(7), size_t(31), size_t(32), size_t(33), size_t(63),
                               size_t(64), size_t(65), size_t(129), size_t(200)}) {
            std::vector<uint16_t> words(n + 1);
            for (size_t at = 0; at < n; ++at) {
                const uint16_t top = uint16_t(32768 + rng() % 32768);
                for (auto& v : words)
                    v = uint16_t(rng() % top);
                words[at] = top;
                words[n] = 65535;   // past the row: never read
                ASSERT_EQ(MaxOfWords(words.data(), n), top) << "n " << n << " at " << at;
                // The same words copied from an odd address while their
                // largest is taken: every word in its place, none past n.
                std::vector<uint8_t> bytes(2 * n + 3);
                std::memcpy(bytes.data() + 1, words.data(), 2 * n);
                for (const bool stream : {false, true}) {
                    std::vector<uint16_t> copy(n + 2, 0x5A5A);
                    uint16_t* into = copy.data() + stream;   // streamed to a target off its vector boundary
                    ASSERT_EQ(CopyMaxOfWords(bytes.data() + 1, into, n, stream), top) << "n " << n << " at " << at;
                    StreamFence();
                    ASSERT_TRUE(std::equal(words.begin(), words.begin() + std::ptrdiff_t(n), into)) << "n " << n;
                    ASSERT_EQ(into[n], 0x5A5A) << "n " << n;
                }
            }
            EXPECT_EQ(MaxOfWords(words.data(), 0), 0);
        }
    });
}
