// The range of a block of 16-bit rows and its mapping through a table of
// every level, on every instruction-set path, against the plain look-up:
// random images, odd widths, padded and unaligned rows, and tables that rise,
// fall, spread a range linearly or follow no rule; and the spread of a range
// worked out without a table, also while the block's own range is read.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/ImageDisplay.h"
#include "acquisition/image/LevelKernels.h"
#include "platform/cpu/CpuPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Runs the body once for each instruction-set path this machine can run. Bodies that draw from a
// generator captured by reference go on from its state, so the paths are tested on different
// images, not on the same ones.
template <class F> void ForEachWordTablePath(F body)
{
    for (int p = 0; p < oz::cpu::kPathCount; ++p) {
        // A path the processor can't run is passed over without a failure, so a passing run says
        // nothing about that path.
        if (!oz::cpu::CanRun(oz::cpu::Path(p)))
            continue;
        // A named object, so that it lives until the body has returned; an unnamed temporary would
        // be destroyed before the body ran.
        oz::cpu::ForcedPath forced{oz::cpu::Path(p)};
        SCOPED_TRACE(oz::cpu::Name(oz::cpu::Path(p)));
        body();
    }
}

// Rows of 16-bit samples in a byte buffer the block owns. The pointer from bits() holds only while
// the vector is neither resized nor destroyed.
struct WordBlock
{
    std::vector<uint8_t> bytes;
    size_t offset = 0, stride = 0;
    int width = 0, height = 0;
    const uint8_t* bits() const { return bytes.data() + offset; }
    uint16_t at(int x, int y) const
    {
        const uint8_t* p = bits() + size_t(y) * stride + 2 * size_t(x);
        // Put together from two bytes, low byte first, because with an odd offset or stride the
        // sample may lie at an odd address, where a uint16_t must not be read directly.
        return uint16_t(p[0] | p[1] << 8);
    }
};

// Samples within low .. high; the padding holds levels outside that range,
// which neither function may read.
WordBlock RandomWords(std::mt19937& rng, int width, int height, size_t offset, uint16_t low, uint16_t high)
{
    WordBlock b;
    b.width = width;
    b.height = height;
    b.offset = offset;
    // Four bytes of padding, plus the offset. With offset 1 the stride is odd, so rows alternate
    // between odd and even positions: width 7 gives 19 bytes, and the rows start at 1, 20, 39.
    b.stride = 2 * size_t(width) + 4 + offset;
    b.bytes.assign(offset + b.stride * size_t(height), 0);
    std::uniform_int_distribution<int> level(low, high);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.bytes.data() + offset + size_t(y) * b.stride;
        for (int x = 0; x < width; ++x) {
            const int v = level(rng);
            row[2 * x] = uint8_t(v);
            row[2 * x + 1] = uint8_t(v >> 8);
        }
        // The padding starts at an even k, so odd k is the high byte of a padding word. For a high
        // below 0xFF00 the words read 0xFF00, which would raise the largest level if a function
        // ran past the width; otherwise they read 0.
        for (size_t k = 2 * size_t(width); k < b.stride; ++k)
            row[k] = k % 2 ? uint8_t(high < 0xFF00 ? 0xFF : 0) : 0;
    }
    return b;
}

// The detection copy's spread: levels lo .. hi over 0 .. 255, complemented when asked.
std::vector<uint8_t> SpreadTable(uint32_t lo, uint32_t hi, bool invert)
{
    // Needs hi above lo, or the division is by zero. The quotient is cut down, and the complement
    // is taken after that: 1200 .. 1203 gives 0, 85, 170, 255, and inverted 255, 170, 85, 0. The
    // largest product, 65535 * 255, fits 32 bits.
    std::vector<uint8_t> t(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint32_t g = (std::clamp(v, lo, hi) - lo) * 255u / (hi - lo);
        t[v] = uint8_t(invert ? 255 - g : g);
    }
    return t;
}

TEST(WordTables, RangeOfRowsIsTheLeastAndLargestSample)
{
    std::mt19937 rng(3);
    ForEachWordTablePath([&] {
        for (int width : {1, 7, 33, 517})
            for (size_t offset : {0u, 1u}) {
                // The low end is at most 29999 and the high end at most 64998, so nothing wraps
                // and the padding word 0xFF00 is above the range in each of these blocks.
                const uint16_t a = uint16_t(rng() % 30000), b = uint16_t(a + rng() % 35000);
                const WordBlock block = RandomWords(rng, width, 9, offset, a, b);
                // Both start at 0, so a function that merely widened the values passed in would
                // leave lo at 0; it has to set them afresh.
                uint16_t lo = 0, hi = 0;
                WordRangeOfRows(block.bits(), block.stride, width, block.height, lo, hi);
                uint16_t wantLo = 0xFFFF, wantHi = 0;
                for (int y = 0; y < block.height; ++y)
                    for (int x = 0; x < width; ++x) {
                        wantLo = std::min(wantLo, block.at(x, y));
                        wantHi = std::max(wantHi, block.at(x, y));
                    }
                EXPECT_EQ(lo, wantLo) << width << " " << offset;
                EXPECT_EQ(hi, wantHi) << width << " " << offset;
            }
    });
    // With no rows the result is the inverted pair 0xFFFF and 0, low above high. Starting from 1
    // shows that both are written even then, and the null pointer goes with a size of zero.
    uint16_t lo = 1, hi = 1;
    WordRangeOfRows(nullptr, 0, 0, 0, lo, hi);
    EXPECT_EQ(lo, 0xFFFF);
    EXPECT_EQ(hi, 0);
}

TEST(WordTables, MappingEqualsTheLookUpOnRandomImages)
{
    std::mt19937 rng(11);
    struct TableCase
    {
        const char* name;
        std::vector<uint8_t> table;
    };
    std::vector<TableCase> tables = {
        {"full spread", SpreadTable(0, 65535, false)},
        {"full spread inverted", SpreadTable(0, 65535, true)},
        {"narrow spread", SpreadTable(1200, 1203, false)},
        {"one level", SpreadTable(4000, 4001, true)},
    };
    for (int k = 0; k < 6; ++k) {
        // The remainder is at most 65534 - lo, so hi lies in lo + 1 .. 65535 and the table never
        // divides by zero. For lo = 59999 it adds at most 5535 to 60000.
        const uint32_t lo = rng() % 60000, hi = lo + 1 + rng() % (65535 - lo);
        tables.push_back({"random spread", SpreadTable(lo, hi, k % 2 != 0)});
    }
    // Neighbouring levels have unrelated values here, so no formula over a range can stand in for
    // the look-up.
    std::vector<uint8_t> noise(65536);
    for (auto& v : noise)
        v = uint8_t(rng());
    tables.push_back({"no rule", noise});
    ForEachWordTablePath([&] {
        for (const auto& t : tables)
            for (int width : {5, 300, 301})
                for (size_t offset : {0u, 1u}) {
                    SCOPED_TRACE(t.name);
                    // Tall enough for the integer form to be tried.
                    const int height = 65536 / width + 3;
                    // The height chosen above gives at least 65536 samples at each width: 300
                    // makes 221 rows and 66300 samples, 5 makes 13110 rows and 65550.
                    const WordBlock block = RandomWords(rng, width, height, offset, 0, 65535);
                    const size_t outStride = size_t(width) + 3;
                    // Three bytes beyond each row's width keep the fill value 0x5A, so that a
                    // store running past the row shows up.
                    std::vector<uint8_t> out(outStride * size_t(height), 0x5A);
                    MapWordRowsThroughTable(block.bits(), block.stride, out.data(), outStride, width, height,
                                            t.table.data());
                    // Mismatches are counted and checked once per image, so a broken path gives
                    // one message instead of thousands.
                    int wrong = 0;
                    for (int y = 0; y < height; ++y) {
                        for (int x = 0; x < width; ++x)
                            wrong += out[size_t(y) * outStride + size_t(x)] != t.table[block.at(x, y)];
                        for (size_t x = size_t(width); x < outStride; ++x)
                            wrong += out[size_t(y) * outStride + x] != 0x5A;
                    }
                    EXPECT_EQ(wrong, 0) << width << " " << offset;
                }
    });
}

TEST(WordTables, SpreadEqualsTheSpreadTableOnRandomImages)
{
    std::mt19937 rng(23);
    std::vector<std::pair<uint16_t, uint16_t>> ranges = {
        {0, 65535}, {1200, 1203}, {4000, 4001}, {65534, 65535}, {0, 1}, {100, 2147}, {9, 40000}};
    for (int k = 0; k < 8; ++k) {
        const uint16_t lo = uint16_t(rng() % 65000);
        // As lo is at most 64999, the remainder has at least 536 values to fall in, and the sum
        // ends at 65535 at the latest.
        ranges.push_back({lo, uint16_t(lo + 1 + rng() % (65535 - lo))});
    }
    ForEachWordTablePath([&] {
        for (const auto& [lo, hi] : ranges)
            for (bool invert : {false, true})
                for (int width : {3, 130})
                    for (size_t offset : {0u, 1u}) {
                        const std::vector<uint8_t> table = SpreadTable(lo, hi, invert);
                        // Samples below, inside and above the range.
                        const WordBlock block = RandomWords(rng, width, 11, offset, 0, 65535);
                        const size_t outStride = size_t(width) + 2;
                        std::vector<uint8_t> out(outStride * size_t(block.height), 0x5A);
                        // Takes the range itself instead of a table; the table built above serves
                        // only as the reference for the result.
                        SpreadWordRows(block.bits(), block.stride, out.data(), outStride, width, block.height, lo, hi,
                                       invert);
                        int wrong = 0;
                        for (int y = 0; y < block.height; ++y) {
                            for (int x = 0; x < width; ++x)
                                wrong += out[size_t(y) * outStride + size_t(x)] != table[block.at(x, y)];
                            for (size_t x = size_t(width); x < outStride; ++x)
                                wrong += out[size_t(y) * outStride + x] != 0x5A;
                        }
                        EXPECT_EQ(wrong, 0) << lo << ".." << hi << " " << invert << " " << width << " " << offset;
                        // The same bytes again with the block's own range read in the same pass.
                        std::vector<uint8_t> measured(out.size(), 0x5A);
                        uint16_t seenLow = 0, seenHigh = 0;
                        SpreadWordRowsMeasured(block.bits(), block.stride, measured.data(), outStride, width,
                                               block.height, lo, hi, invert, seenLow, seenHigh);
                        // Compares the whole buffers, so the bytes between rows must be untouched
                        // here as well.
                        EXPECT_EQ(measured, out) << lo << ".." << hi << " " << invert << " " << width << " " << offset;
                        // The range expected is that of the raw samples, before they are held to
                        // lo .. hi. The padding of these blocks is 0, so reading it would pull the
                        // least level down to 0.
                        uint16_t least = 65535, largest = 0;
                        for (int y = 0; y < block.height; ++y)
                            for (int x = 0; x < width; ++x) {
                                least = std::min(least, block.at(x, y));
                                largest = std::max(largest, block.at(x, y));
                            }
                        EXPECT_EQ(seenLow, least) << width << " " << offset;
                        EXPECT_EQ(seenHigh, largest) << width << " " << offset;
                    }
    });
}

// The spread's lane steps on every level, for spans at the edges of its
// forms (below 256 it is not taken; below 510 the levels above the range
// are held to it before the quotient, which would pass 2^15 for them; up
// to 2^15 the remainder fits sixteen bits, above it takes a seventeenth,
// which 40861 and 50040 need), the range
// read alongside or not, the levels in rising order and shuffled, in rows
// that end between vector steps.
TEST(WordTables, SpreadRowGivesTheSpreadOfEveryLevel)
{
    // The pairs hold low and span, not low and high as in the test above. Each span is placed at
    // the bottom, against 65535 and at a random low, so low + span never passes 65535; for span
    // 65535 all three are 0.
    std::mt19937 rng(29);
    std::vector<std::pair<uint16_t, uint16_t>> ranges;   // low, span
    for (const uint32_t span : {1u, 255u, 256u, 257u, 509u, 510u, 1000u, 4095u, 32767u, 32768u, 32769u, 40000u, 40861u, 50040u,
                                65534u, 65535u})
        for (const uint32_t low : {0u, 65535u - span, uint32_t(rng() % (65536u - span))})
            ranges.push_back({uint16_t(low), uint16_t(span)});
    std::vector<uint16_t> rising(65536);
    for (uint32_t v = 0; v < 65536; ++v)
        rising[v] = uint16_t(v);
    // In rising order long runs of samples lie on one side of the range; shuffled, levels below,
    // inside and above it meet within the same vector step.
    std::vector<uint16_t> shuffled = rising;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    ForEachWordTablePath([&] {
        for (const auto& [low, span] : ranges)
            for (const bool invert : {false, true}) {
                const std::vector<uint8_t> table = SpreadTable(low, uint32_t(low) + span, invert);
                for (const auto* levels : {&rising, &shuffled})
                    for (const auto& [seen, stream] : {std::pair{false, false}, {true, false}, {true, true}}) {
                        // Streamed into rows off their vector boundaries.
                        std::vector<uint8_t> outRoom(65536 + 1, 0x5A);
                        uint8_t* const into = outRoom.data() + (stream ? 1 : 0);
                        // The kernel widens least and largest from row to row, so they start as
                        // the empty range and are not reset between rows.
                        uint16_t least = 65535, largest = 0, leastSoFar = 65535, largestSoFar = 0;
                        int wrongRange = 0;
                        // Rows of 8191 and 37 samples (and what is left).
                        for (size_t at = 0, k = 0; at < 65536; ++k) {
                            // Seven pairs of 8191 and 37 samples cover 57596 levels, and a last
                            // row of 7940 completes the 65536.
                            const size_t n = std::min<size_t>(k % 2 ? 37 : 8191, 65536 - at);
                            oz::dib::kernels::SpreadRangeRow(levels->data() + at, into + at, int(n), low, span,
                                                             invert ? 255 : 0, seen ? &least : nullptr,
                                                             seen ? &largest : nullptr, stream);
                            for (size_t i = at; i < at + n; ++i) {
                                leastSoFar = std::min(leastSoFar, (*levels)[i]);
                                largestSoFar = std::max(largestSoFar, (*levels)[i]);
                            }
                            // Checked after each row, since a level missed in one row could be
                            // hidden by a later one; in rising order the first row must give 0 and
                            // 8190.
                            wrongRange += seen && (least != leastSoFar || largest != largestSoFar);
                            at += n;
                        }
                        // One fence after the last row, before the output is read back, rather
                        // than one per row.
                        oz::dib::kernels::StreamFence();
                        int wrong = 0;
                        for (size_t i = 0; i < 65536; ++i)
                            wrong += into[i] != table[(*levels)[i]];
                        EXPECT_EQ(wrong, 0) << low << " + " << span << " " << invert << " " << seen << " " << stream;
                        EXPECT_EQ(wrongRange, 0) << low << " + " << span;
                    }
            }
    });
}

TEST(WordTables, UnclearedGreyBlockHasTheHeaderAndTableOfCreate)
{
    for (const auto& [w, h] : {std::pair{5, 3}, std::pair{64, 2}, std::pair{1, 1}}) {
        CBaseDib made, uncleared;
        ASSERT_TRUE(made.Create(8, 0, w, h));
        ASSERT_TRUE(CreateGrey8ForWriting(uncleared, w, h));
        ASSERT_EQ(uncleared.GetSize(), made.GetSize());
        // A 40-byte info header and 256 colour entries of 4 bytes. The comparison stops there
        // because the uncleared block's pixels have no defined value yet.
        const size_t head = 40 + 1024;
        const uint8_t* a = made.Lock();
        const uint8_t* b = uncleared.Lock();
        EXPECT_TRUE(std::equal(a, a + head, b)) << w << "x" << h;
        made.Unlock();
        uncleared.Unlock();
    }
    CBaseDib none;
    // A zero width is refused and the image stays empty.
    EXPECT_FALSE(CreateGrey8ForWriting(none, 0, 4));
    EXPECT_TRUE(none.IsEmpty());
}

} // namespace
