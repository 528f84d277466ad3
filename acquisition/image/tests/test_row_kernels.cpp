// The row kernels against plain scalar rules and against each other on every
// instruction-set path this processor runs, and the 3 x 3 median operations
// that use them.
#include "DibTestUtil.h"
#include "MedianReference.h"

#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/RowKernels.h"
#include "platform/cpu/CpuPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>

using V = std::vector<int>;
using oz::cpu::Path;

namespace {

// The paths this processor runs, baseline first.
std::vector<Path> RunnablePaths()
{
    std::vector<Path> paths;
    for (int p = 0; p < oz::cpu::kPathCount; ++p)
        if (oz::cpu::CanRun(Path(p)))
            paths.push_back(Path(p));
    return paths;
}

// Runs body once on each runnable path, with that path forced.
void OnEveryPath(const std::function<void(Path)>& body)
{
    // A fatal assertion inside body ends just that call, so the remaining paths still run; a path
    // that cannot be forced ends the whole loop. In neither case does the calling test return.
    for (Path p : RunnablePaths()) {
        oz::cpu::ForcedPath forced(p);
        ASSERT_TRUE(forced.ok());
        SCOPED_TRACE(oz::cpu::Name(p));
        body(p);
    }
}

// The words use all 16 bits, so for shifted depths the low bits below the sample are filled too,
// and a kernel has to drop them.
std::vector<uint16_t> RandomWords(size_t n, std::mt19937& gen)
{
    std::uniform_int_distribution<int> d(0, 65535);
    std::vector<uint16_t> v(n);
    for (auto& x : v)
        x = uint16_t(d(gen));
    return v;
}

}   // namespace

TEST(RowKernels, EveryPathGivesTheSameRowsAsTheBaseline)
{
    // Each kernel runs on the same rows on every path; lengths that leave
    // vector remainders, and arguments that take each branch of a kernel.
    std::mt19937 gen(11);
    // 203 leaves a remainder of 3 after steps of 8, and of 11 after steps of 16 or 32.
    const int n = 203;
    const std::vector<uint16_t> a0 = RandomWords(n, gen), b0 = RandomWords(n, gen);
    std::vector<int32_t> ints(n), ints2(n);
    for (int i = 0; i < n; ++i) {
        // Both ranges go past 16 bits, this one with negative values as well.
        ints[size_t(i)] = int32_t(gen() % 200000) - 100000;
        ints2[size_t(i)] = int32_t(gen() % 70000);
    }
    std::vector<int16_t> rows[3];
    for (auto& r : rows) {
        r.resize(n);
        // Nine levels 7000 apart, from -32768 to 23232, so that the nine samples of a square often
        // coincide.
        for (auto& v : r)
            v = int16_t(int(gen() % 9) * 7000 - 32768);   // many ties
    }
    struct Kernel
    {
        const char* name;
        std::function<std::vector<uint8_t>()> run;
    };
    // Each run starts from a fresh copy of a0, because the kernels write their result over the
    // first row.
    auto words = [&](const std::function<void(uint16_t*, const uint16_t*)>& f) {
        std::vector<uint16_t> a = a0;
        f(a.data(), b0.data());
        const auto* p = reinterpret_cast<const uint8_t*>(a.data());
        return std::vector<uint8_t>(p, p + a.size() * 2);
    };
    // The result is returned as bytes, so floats have to agree bit for bit; comparing them as
    // numbers would let 0 and -0 pass as equal.
    auto floats = [&](const std::function<void(float*)>& f) {
        std::vector<float> acc(n, 0.25f);
        f(acc.data());
        const auto* p = reinterpret_cast<const uint8_t*>(acc.data());
        return std::vector<uint8_t>(p, p + acc.size() * 4);
    };
    namespace k = oz::dib::kernels;
    // The entries hold calls, not results: run does its work under whichever path is forced at
    // that moment.
    const Kernel kernels[] = {
        {"AddMinusOffset16",
         [&] { return words([&](uint16_t* a, const uint16_t* b) { k::AddMinusOffset16(a, b, n, 4, 300, 4095); }); }},
        {"AddScaled16",
         [&] { return words([&](uint16_t* a, const uint16_t* b) { k::AddScaled16(a, b, n, 0, 0.37, 9, 65535); }); }},
        {"AddScaled16 -",
         [&] { return words([&](uint16_t* a, const uint16_t* b) { k::AddScaled16(a, b, n, 2, -1.5, -20, 16383); }); }},
        {"SubtractScaled16",
         [&] {
             return words([&](uint16_t* a, const uint16_t* b) { k::SubtractScaled16(a, b, n, 4, 0.8, 100, 4095); });
         }},
        {"ScaledInt16 small",
         [&] {
             return words([&](uint16_t* a, const uint16_t* b) { k::ScaledInt16(a, b, n, 0, 3, 50, 65535, true); });
         }},
        {"ScaledInt16 wide",
         [&] {
             return words([&](uint16_t* a, const uint16_t* b) { k::ScaledInt16(a, b, n, 4, 60000, 7, 4095, false); });
         }},
        {"DarkFrame16",
         [&] { return words([&](uint16_t* a, const uint16_t* b) { k::DarkFrame16(a, b, n, 4, 4, 0.9f, 4095); }); }},
        {"DarkFrame16 huge",
         [&] { return words([&](uint16_t* a, const uint16_t* b) { k::DarkFrame16(a, b, n, 0, 0, 3e6f, 65535); }); }},
        {"Invert16", [&] { return words([&](uint16_t* a, const uint16_t*) { k::Invert16(a, n, 6); }); }},
        {"Contrast16",
         [&] { return words([&](uint16_t* a, const uint16_t*) { k::Contrast16(a, n, 0, 1.37, 65535); }); }},
        {"Contrast16 shifted",
         [&] { return words([&](uint16_t* a, const uint16_t*) { k::Contrast16(a, n, 4, 2.5, 4095); }); }},
        {"Contrast16 negative",
         [&] { return words([&](uint16_t* a, const uint16_t*) { k::Contrast16(a, n, 2, -0.5, 16383); }); }},
        {"Median3Row",
         [&] {
             std::vector<int16_t> out(static_cast<size_t>(n));
             k::Median3Row(rows[0].data(), rows[1].data(), rows[2].data(), out.data(), n);
             // The end columns have no neighbour on one side and are left out, which leaves n - 2
             // medians to compare.
             const auto* p = reinterpret_cast<const uint8_t*>(out.data() + 1);
             return std::vector<uint8_t>(p, p + (out.size() - 2) * 2);
         }},
        {"StartAccumulate", [&] { return floats([&](float* acc) { k::StartAccumulate(acc, ints.data(), 0.3f, n); }); }},
        {"AccumulatePairs",
         [&] { return floats([&](float* acc) { k::AccumulatePairs(acc, ints.data(), ints2.data(), 0.173f, n); }); }},
    };
    for (const Kernel& kernel : kernels) {
        std::vector<uint8_t> baseline;
        {
            // The inner block releases the baseline path before OnEveryPath forces its own.
            oz::cpu::ForcedPath forced(Path::Baseline);
            baseline = kernel.run();
        }
        OnEveryPath([&](Path) { EXPECT_EQ(kernel.run(), baseline) << kernel.name; });
    }
    // With an empty list OnEveryPath would check nothing and the test would pass without a
    // comparison.
    EXPECT_FALSE(RunnablePaths().empty());
}

TEST(RowKernels, GaussianAccumulationIsTheLiteralSumOnEveryPath)
{
    // Lengths around the eight-sample step; each sum bit for bit the scalar
    // rule's (products and sums in float, as the filters define them).
    std::mt19937 gen(5);
    for (const int n : {0, 1, 7, 8, 9, 17, 203}) {
        // The extra element serves as a guard behind the row and keeps the vectors from being
        // empty at n = 0.
        std::vector<int32_t> lo(size_t(n) + 1), hi(size_t(n) + 1);
        std::vector<float> start(size_t(n) + 1);
        for (int i = 0; i < n; ++i) {
            lo[size_t(i)] = int32_t(gen() % 140000) - 70000;
            hi[size_t(i)] = int32_t(gen() % 70000);
            // Division by 7 gives starting values with fractions, so that the additions have
            // something to round.
            start[size_t(i)] = float(int32_t(gen() % 2000000) - 1000000) / 7.0f;
        }
        std::vector<float> first(size_t(n) + 1);
        std::vector<float> pairs = start;
        for (int i = 0; i < n; ++i) {
            first[size_t(i)] = float(lo[size_t(i)]) * 0.3f;
            // The two samples are added as integers and converted once. The sum stays below 140000
            // in size, which a float holds exactly, so the product is the first step that rounds.
            pairs[size_t(i)] += 0.173f * float(lo[size_t(i)] + hi[size_t(i)]);
        }
        OnEveryPath([&](Path) {
            // A row filled with -1 shows whether StartAccumulate sets each element itself, and
            // whether the guard behind the row was touched.
            std::vector<float> a(size_t(n) + 1, -1.0f);
            oz::dib::kernels::StartAccumulate(a.data(), lo.data(), 0.3f, n);
            EXPECT_EQ(0, std::memcmp(a.data(), first.data(), sizeof(float) * size_t(n))) << n;
            EXPECT_EQ(a[size_t(n)], -1.0f) << "wrote past the row, " << n;
            // AccumulatePairs adds to what is there, so it begins with the same values the
            // expected row was built on.
            std::vector<float> b = start;
            oz::dib::kernels::AccumulatePairs(b.data(), lo.data(), hi.data(), 0.173f, n);
            EXPECT_EQ(0, std::memcmp(b.data(), pairs.data(), sizeof(float) * size_t(n))) << n;
            EXPECT_EQ(b[size_t(n)], start[size_t(n)]) << "wrote past the row, " << n;
        });
    }
}

TEST(RowKernels, MedianOfHandPickedSquares)
{
    // Rows of a square (top, middle, bottom) and its median.
    struct Case
    {
        int rows[3][3];
        int median;
    };
    // In the first square the centre 58 has 31, 39, 41, 51, 51 below and 60, 65 above; half of the
    // seven is 3, and the lower sample at index 3 is 51. In the fifth, the centre 5 drops its four
    // ties and just the four nines remain, so the result is 9, where an ordinary median of nine
    // would give 5.
    const Case cases[] = {
        {{{65, 51, 41}, {60, 58, 31}, {51, 58, 39}}, 51},   // five below, two above, one tie
        {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 5},
        {{{9, 9, 9}, {9, 0, 9}, {9, 9, 9}}, 9},
        {{{0, 0, 0}, {0, 9, 0}, {0, 0, 0}}, 0},
        {{{5, 9, 5}, {9, 5, 9}, {5, 9, 5}}, 9},   // ties with the centre do not count
        {{{0, 65535, 0}, {65535, 0, 65535}, {0, 65535, 0}}, 65535},
        {{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, 7},
    };
    OnEveryPath([&](Path) {
        for (const Case& k : cases) {
            // The kernel takes greys as signed words, lowered by 32768: 0 becomes -32768 and 65535
            // becomes 32767, so the order is kept. The check adds the offset back. Of three
            // columns just the middle one has neighbours on both sides.
            int16_t rows[3][3], out[3] = {};
            for (int r = 0; r < 3; ++r)
                for (int x = 0; x < 3; ++x)
                    rows[r][x] = int16_t(k.rows[r][x] - 32768);
            oz::dib::kernels::Median3Row(rows[0], rows[1], rows[2], out, 3);
            EXPECT_EQ(out[1] + 32768, k.median) << k.rows[1][1];
        }
    });
}

TEST(RowKernels, MedianRowMatchesTheScalarRule)
{
    OnEveryPath([&](Path) {
        // Seeded anew inside the body, so each path gets the same rows.
        std::mt19937 gen(7);
        // A spread of 3 gives ties nearly everywhere, 40 gives some, and 65535 gives few.
        for (int spread : {3, 40, 65535}) {
            // 3 is the shortest row with an inner pixel; the others fall on and beside typical
            // vector lengths.
            for (int n : {3, 4, 17, 64, 131}) {
                std::uniform_int_distribution<int> d(0, spread);
                std::vector<int16_t> rows[3];
                for (auto& r : rows) {
                    r.resize(size_t(n));
                    for (auto& v : r)
                        v = int16_t(d(gen) - 32768);
                }
                std::vector<int16_t> out(static_cast<size_t>(n));
                oz::dib::kernels::Median3Row(rows[0].data(), rows[1].data(), rows[2].data(), out.data(), n);
                for (int x = 1; x < n - 1; ++x) {
                    auto at = [&](int r, int xx) { return rows[r][size_t(xx)] + 32768; };
                    // The eight neighbours without the centre, which ScalarMedian takes as a
                    // separate argument.
                    const int nb[8] = {at(0, x - 1), at(0, x),     at(0, x + 1), at(1, x - 1),
                                       at(1, x + 1), at(2, x - 1), at(2, x),     at(2, x + 1)};
                    ASSERT_EQ(out[size_t(x)] + 32768, ScalarMedian(nb, at(1, x))) << spread << " n" << n << " x" << x;
                }
            }
        }
    });
}

TEST(RowKernels, MedianRulesOnWordImagesKeepValueOrMedianAsTheRuleSays)
{
    // Cut squares at the border, the tie rule, then each operation's choice
    // written out, against the 3 x 3 pass of 10- and 16-bit images.
    auto squareMedian = [](const V& v, int w, int h, int x, int y) {
        const int c = v[size_t(y) * w + x];
        V upper, lower;
        // At the border the square is cut to the picture, so a corner has three neighbours; no
        // samples are repeated or made up.
        for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
            for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                const int e = v[size_t(yy) * w + xx];
                if (e > c)
                    upper.push_back(e);
                else if (e < c)
                    lower.push_back(e);
            }
        std::sort(upper.begin(), upper.end());
        std::sort(lower.begin(), lower.end());
        const int a = int(upper.size()), b = int(lower.size()), half = (a + b) / 2;
        return half < a ? upper[size_t(a - half - 1)] : half < b ? lower[size_t(half)] : c;
    };
    // For the below rules, level is compared with the median. For the others it is compared with
    // the pixel itself, and just when onlyBelow is set; the -1 entries are therefore without
    // effect.
    struct Rule
    {
        const char* name;
        bool below;   // MedianBelow(level), else RemoveOutliers
        bool dark, onlyBelow;
        int threshold, level;
    };
    // INT_MIN marks the two extremes: as a level no median lies below it, so the picture stays
    // unchanged, and as a threshold each difference exceeds it, so each pixel takes its median.
    const Rule rules[] = {
        {"below 300", true, false, false, 0, 300},
        {"below none", true, false, false, 0, INT_MIN},
        {"bright 20", false, false, false, 20, -1},
        {"dark 0", false, true, false, 0, -1},
        {"bright any", false, false, false, INT_MIN, -1},
        {"dark only below 500", false, true, true, 5, 500},
        {"bright only below 200", false, false, true, -3, 200},
    };
    OnEveryPath([&](Path) {
        for (Depth d : {Depth::Bits10, Depth::Bits16}) {
            const int fs = d == Depth::Bits10 ? 1023 : 65535;
            // 3 x 3 has a single complete square, while in 2 x 5 and 70 x 2 each square is cut at
            // a border.
            for (auto [w, h] : {std::pair{37, 9}, std::pair{3, 3}, std::pair{2, 5}, std::pair{70, 2}}) {
                std::mt19937 gen(unsigned(w * 31 + h));
                std::uniform_int_distribution<int> dist(0, 700);
                V v(size_t(w) * h);
                // Samples up to 700 are multiplied by 90 in about a quarter of the cases. At 10
                // bits most of these end at 1023; at 16 bits they reach 63000.
                for (int& e : v)
                    e = std::min(fs, dist(gen) * (gen() % 4 == 0 ? 90 : 1));   // some far outliers
                for (const Rule& r : rules) {
                    V expected(v.size());
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const int c = v[size_t(y) * w + x], m = squareMedian(v, w, h, x, y);
                            bool take;
                            // This rule looks at the median alone: a pixel of 900 with a median of
                            // 250 becomes 250 at level 300, and one with a median of 300 is kept.
                            if (r.below)
                                take = m < r.level;
                            else
                                take = !(r.onlyBelow && c >= r.level) && (r.dark ? m - c : c - m) > r.threshold;
                            expected[size_t(y) * w + x] = take ? m : c;
                        }
                    // A new image for each rule, since both operations rewrite the picture they
                    // work on.
                    CBaseDib dib;
                    MakeImage(dib, d, w, h, v);
                    if (r.below)
                        dib.MedianBelow(r.level);
                    else
                        dib.RemoveOutliers(1, r.dark, r.threshold, nullptr, r.onlyBelow, r.level);
                    EXPECT_EQ(Values(dib), expected) << r.name << " " << w << "x" << h << " fs " << fs;
                }
            }
        }
    });
}

TEST(RowKernels, MedianOperationsOnThe8And16BitExample)
{
    // The centre is 58 and its median 51, so the pixel counts as bright by 7 and not as dark.
    const V square{65, 51, 41, 60, 58, 31, 51, 58, 39};
    OnEveryPath([&](Path) {
        for (Depth d : {Depth::Bits8, Depth::Bits16}) {
            CBaseDib dib;
            MakeImage(dib, d, 3, 3, square);
            // Each grey lies below INT_MAX, so the pixel takes its median unconditionally.
            dib.MedianBelow(INT_MAX);
            EXPECT_EQ(dib.GetPixel(1, 1), 51);
            MakeImage(dib, d, 3, 3, square);
            dib.RemoveOutliers(1, true, 0, nullptr, false,
                               -1);   // 58 lies above its median: kept
            EXPECT_EQ(dib.GetPixel(1, 1), 58);
            // The picture is made again before each operation, so that none works on the result of
            // the one before.
            MakeImage(dib, d, 3, 3, square);
            // Looking for bright outliers, 58 - 51 = 7 exceeds the threshold 0 and the median is
            // taken.
            dib.RemoveOutliers(1, false, 0, nullptr, false, -1);
            EXPECT_EQ(dib.GetPixel(1, 1), 51);
        }
    });
}

TEST(RowKernels, MedianFilterOfWideRowsMatchesTheRuleOnEveryPath)
{
    // Rows of more than one block of lanes, their last lanes moved back or
    // not, stretches of many ties beside noise (so that the blocks change
    // their way of handling ties), full 16-bit values and shifted 12-bit
    // ones, every pixel taking its median and only those below a level.
    OnEveryPath([&](Path) {
        for (Depth d : {Depth::Bits16, Depth::Flagless16}) {
            const int fs = d == Depth::Bits16 ? 65535 : 4095;
            for (int w : {1042, 1043, 2100}) {
                const int h = 4;
                std::mt19937 gen(unsigned(w) + unsigned(fs));
                std::uniform_int_distribution<int> noise(0, fs), few(0, 3);
                V v(size_t(w) * h);
                // Columns 0 to 299 hold noise, 300 to 599 just the values 0 to 3, and so on in
                // turn, which puts changes between the two inside a row.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        v[size_t(y) * w + x] = (x / 300) % 2 ? few(gen) : noise(gen);
                // INT_MAX makes each pixel take its median; fs / 2 mixes taken and kept pixels
                // within the same row.
                for (int level : {INT_MAX, fs / 2}) {
                    V expected(v.size());
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            V square;
                            for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
                                for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx)
                                    square.push_back(v[size_t(yy) * w + xx]);
                            // Here the square includes the centre, unlike the list of neighbours
                            // given to ScalarMedian, and the centre is passed again as the value
                            // whose ties count.
                            const int c = v[size_t(y) * w + x], m = TieAwareMedian(square, c);
                            expected[size_t(y) * w + x] = m < level ? m : c;
                        }
                    CBaseDib dib;
                    MakeImage(dib, d, w, h, v);
                    dib.MedianBelow(level);
                    EXPECT_EQ(Values(dib), expected) << w << " fs " << fs << " level " << level;
                }
            }
        }
    });
}

TEST(RowKernels, SumsDifferencesAndInversionFollowTheRuleFromAnyStartOfARow)
{
    // Image rows start anywhere after a bitmap's header: the words before the
    // first vector boundary, the vectors two at a time and the rest, for each
    // start word of a 32-byte block and lengths around the steps, with 12-bit
    // samples and with whole 16-bit words (no shift, no cut below 65535), and
    // offsets large enough that sums and differences pass the top often; the
    // words around the row stay as they were.
    std::mt19937 gen(31);
    // 16 words are 32 bytes, so starts 0 to 15 cover each word position in such a block. The
    // largest start still leaves one word behind the row: 16 + 15 + n is one less than n + 32.
    constexpr int kPad = 16;
    // Within this test the name stands for this struct and hides the image depth type used
    // elsewhere.
    struct Depth
    {
        int shift, k, fs;
    };
    for (const Depth& d : {Depth{4, 300, 4095}, Depth{0, 0, 65535}, Depth{4, 0, 4095}, Depth{0, 77, 65535},
                           Depth{4, 3000, 4095}, Depth{0, 40000, 65535}}) {
        const int shift = d.shift, k = d.k, fs = d.fs;
        for (const int n : {1, 20, 47, 64, 65, 97, 130, 517}) {
            const std::vector<uint16_t> a0 = RandomWords(size_t(n) + 2 * kPad, gen);
            const std::vector<uint16_t> b0 = RandomWords(size_t(n) + 2 * kPad, gen);
            struct Op
            {
                const char* name;
                std::function<int32_t(int32_t, int32_t)> rule;   // working values a, b to the result
                std::function<void(uint16_t*, const uint16_t*)> run;
            };
            // The rules work on samples already shifted down. With k = 3000 and a full scale of
            // 4095, a sum of 4000 and 3500 gives 4500 and is cut to 4095; a sum of 2000 gives
            // -1000 and is cut to 0.
            const Op ops[] = {
                {"sum", [&](int32_t a, int32_t b) { return std::clamp(b + a - k, 0, fs); },
                 [&](uint16_t* a, const uint16_t* b) { oz::dib::kernels::AddMinusOffset16(a, b, n, shift, k, fs); }},
                {"difference", [&](int32_t a, int32_t b) { return std::clamp(a - b + k, 0, fs); },
                 [&](uint16_t* a, const uint16_t* b) {
                     // A factor of 1 turns the scaled subtraction into the plain difference a - b
                     // + k.
                     oz::dib::kernels::ScaledInt16(a, b, n, shift, 1, k, fs, false);
                 }},
                {"inversion", [&](int32_t a, int32_t) { return (65535 >> shift) - a; },
                 [&](uint16_t* a, const uint16_t*) { oz::dib::kernels::Invert16(a, n, shift); }},
            };
            for (const Op& op : ops)
                for (int start = 0; start < kPad; ++start) {
                    // Starting from a0 keeps the words around the row at their old values, so
                    // comparing whole vectors also shows a write outside it.
                    std::vector<uint16_t> want = a0;
                    for (int i = 0; i < n; ++i) {
                        const size_t at = size_t(kPad + start + i);
                        // Shifting down and up again clears the low bits: at shift 4 an inverted 0
                        // is stored as 65520, not 65535.
                        want[at] = uint16_t(uint32_t(op.rule(a0[at] >> shift, b0[at] >> shift)) << shift);
                    }
                    OnEveryPath([&](Path) {
                        std::vector<uint16_t> a = a0;
                        op.run(a.data() + kPad + start, b0.data() + kPad + start);
                        EXPECT_EQ(a, want) << op.name << ", n " << n << " start " << start << " shift " << shift
                                           << " k " << k;
                    });
                }
        }
    }
}

TEST(RowKernels, InPlaceLoopsGiveOnAWholeImageWhatTheyGiveRowByRow)
{
    // A run of a whole image (longer than the caches, where the loops ask
    // for the words ahead) against the same kernel over pieces of a row's
    // length, which the tests above hold to the rule; off the vector
    // boundary, with and without shifts.
    namespace k = oz::dib::kernels;
    std::mt19937 gen(47);
    // 262189 words, about half a megabyte; the odd 45 leaves a remainder after the vector steps.
    // In pieces this makes 262 runs of 1000 and a last one of 189.
    const int n = (1 << 18) + 45, piece = 1000;
    const std::vector<uint16_t> a0 = RandomWords(size_t(n) + 3, gen), b0 = RandomWords(size_t(n) + 3, gen);
    k::FixedFactor contrast, dark;
    // The fixed-point kernels below need factors that could be fitted, so the test stops here if
    // either fit fails.
    ASSERT_TRUE(k::FitContrastFactor(1.02, 0, 65535, contrast));
    ASSERT_TRUE(k::FitDarkWeight(0.05f, 0, dark));
    struct Kernel
    {
        const char* name;
        std::function<void(uint16_t*, const uint16_t*, int)> run;
    };
    const Kernel kernels[] = {
        {"sum", [](uint16_t* a, const uint16_t* b, int m) { k::AddMinusOffset16(a, b, m, 0, 0, 65535); }},
        {"sum, 12-bit", [](uint16_t* a, const uint16_t* b, int m) { k::AddMinusOffset16(a, b, m, 4, 300, 4095); }},
        {"difference", [](uint16_t* a, const uint16_t* b, int m) { k::ScaledInt16(a, b, m, 0, 1, 0, 65535, false); }},
        {"difference, 12-bit",
         [](uint16_t* a, const uint16_t* b, int m) { k::ScaledInt16(a, b, m, 4, 1, 300, 4095, false); }},
        {"inversion", [](uint16_t* a, const uint16_t*, int m) { k::Invert16(a, m, 0); }},
        {"contrast", [&](uint16_t* a, const uint16_t*, int m) { k::ContrastFixed16(a, m, contrast); }},
        {"dark frame", [&](uint16_t* a, const uint16_t* b, int m) { k::DarkFrameFixed16(a, b, m, 0, dark, 65535); }},
    };
    for (const Kernel& kernel : kernels)
        OnEveryPath([&](Path) {
            std::vector<uint16_t> whole = a0, rows = a0;
            // Starting 3 words in shifts the run 6 bytes away from where the vector's own memory
            // begins.
            kernel.run(whole.data() + 3, b0.data() + 3, n);
            // 1000 words are 2000 bytes, which is 62.5 blocks of 32, so successive pieces start at
            // alternating positions within such a block. The result must not depend on that.
            for (int at = 0; at < n; at += piece)
                kernel.run(rows.data() + 3 + at, b0.data() + 3 + at, std::min(piece, n - at));
            // The whole vectors are compared, so the three words before the run have to be
            // unchanged as well.
            EXPECT_EQ(whole, rows) << kernel.name;
        });
}

TEST(RowKernels, SumsDifferencesAndInversionInWordLanesFollowTheLiteralRuleOnEveryPath)
{
    // Lengths around the vector steps, the shifts of each depth, offsets
    // that take the lanes and ones that do not (negative, past 16 bits),
    // sums that pass 65535; each result against the rule one sample at a
    // time, nothing written past the row.
    std::mt19937 gen(23);
    struct Sum
    {
        int shift, k, fs;
    };
    // The offset 70000 drives results to the limits: at shift 1 each sum falls below 0 and each
    // difference rises above 32767. In the last entry the full scale exceeds what 13-bit samples
    // can hold, so sums may leave the word when shifted back.
    const Sum sums[] = {{0, 0, 65535}, {0, 0, 40000}, {0, 7, 65535}, {2, 0, 16383}, {4, 300, 4095},
                        {4, 4095, 4095}, {4, -50, 4095}, {6, 1023, 1023}, {1, 70000, 32767}, {3, 9, 65535}};
    for (const int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 203}) {
        std::vector<uint16_t> a0 = RandomWords(size_t(n) + 1, gen), b0 = RandomWords(size_t(n) + 1, gen);
        // Each fifth word of b is set to 65533, 65534 or 65535, so that with no shift nearly any
        // sample added to it passes 65535.
        for (int i = 0; i < n; i += 5)
            b0[size_t(i)] = uint16_t(65535 - (gen() % 3));   // sums past 16 bits
        for (const Sum& s : sums) {
            std::vector<uint16_t> want = a0;
            for (int i = 0; i < n; ++i) {
                const int32_t v = int32_t(b0[size_t(i)] >> s.shift) + int32_t(a0[size_t(i)] >> s.shift) - s.k;
                // The cast keeps the low 16 bits: at shift 3 with full scale 65535, a sum of 8192
                // is not cut, becomes 65536 and is stored as 0. The kernel has to wrap in the same
                // way.
                want[size_t(i)] = uint16_t(uint32_t(std::clamp(v, 0, s.fs)) << s.shift);
            }
            OnEveryPath([&](Path) {
                // The word behind the row is part of the comparison, and at n = 0 it is all there
                // is, so an empty row must change nothing.
                std::vector<uint16_t> a = a0;
                oz::dib::kernels::AddMinusOffset16(a.data(), b0.data(), n, s.shift, s.k, s.fs);
                EXPECT_EQ(a, want) << "n " << n << " shift " << s.shift << " k " << s.k << " fs " << s.fs;
            });
        }
        // The difference a - b + offset (a whole factor of 1).
        for (const Sum& s : sums) {
            std::vector<uint16_t> want = a0;
            for (int i = 0; i < n; ++i) {
                // The same entries serve the difference, where k is added instead of subtracted:
                // the offset -50 now lowers the result, and 4095 at shift 4 lifts each difference
                // to 0 or more.
                const int64_t v = int64_t(a0[size_t(i)] >> s.shift) - int64_t(b0[size_t(i)] >> s.shift) + s.k;
                want[size_t(i)] = uint16_t(uint32_t(std::clamp<int64_t>(v, 0, s.fs)) << s.shift);
            }
            OnEveryPath([&](Path) {
                std::vector<uint16_t> a = a0;
                oz::dib::kernels::ScaledInt16(a.data(), b0.data(), n, s.shift, 1, s.k, s.fs, false);
                EXPECT_EQ(a, want) << "difference, n " << n << " shift " << s.shift << " k " << s.k << " fs " << s.fs;
            });
        }
        for (const int shift : {0, 2, 4, 6}) {
            std::vector<uint16_t> want = a0;
            // The inversion needs no clamp, because a shifted sample cannot exceed 65535 >> shift:
            // at shift 6 the range is 0 to 1023, and 1023 becomes 0.
            for (int i = 0; i < n; ++i)
                want[size_t(i)] = uint16_t(((65535 >> shift) - (a0[size_t(i)] >> shift)) << shift);
            OnEveryPath([&](Path) {
                std::vector<uint16_t> a = a0;
                oz::dib::kernels::Invert16(a.data(), n, shift);
                EXPECT_EQ(a, want) << "n " << n << " shift " << shift;
            });
        }
    }
}
