// The kernel library's loops built per instruction-set path give the same
// pixels on every path this processor runs: binning, flat field and the
// bilinear demosaic, on random frames of both depths.
#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"
#include "camera/kernel/tests/ImageTestUtil.h"
#include "platform/cpu/CpuPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace lumakern;
using lktest::Frame;
using oz::cpu::Path;

namespace {

// Samples are drawn in row, column, channel order from a generator seeded by the caller, so
// repeated runs with one seed and frame shape start from identical pixels.
void Randomise(const Frame& f, unsigned seed)
{
    std::mt19937 gen(seed);
    // With top + 1 at 65536 or 256, the modulo keeps the low bits of the 32-bit draw, so every
    // sample value is equally likely.
    const int top = f.record->bits == 16 ? 65535 : 255;
    for (int y = 0; y < f.record->height; ++y)
        for (int x = 0; x < f.record->width; ++x)
            for (int c = 0; c < f.record->channels; ++c)
                f.set(x, y, c, int(gen() % unsigned(top + 1)));
}

// The size is read from the record at the time of the call, so it follows the dimensions an
// operation leaves there. A 67 x 11 frame with 3 channels at 16 bits gives 4422 bytes.
std::vector<uint8_t> Pixels(const Frame& f)
{
    const size_t n = size_t(f.record->width) * f.record->height * f.record->channels * (f.record->bits / 8);
    return std::vector<uint8_t>(f.pixels(), f.pixels() + n);
}

// The operation's pixels on every runnable path, the baseline first.
std::vector<std::vector<uint8_t>> OnEveryPath(const std::function<std::vector<uint8_t>()>& run)
{
    std::vector<std::vector<uint8_t>> results;
    for (int p = 0; p < oz::cpu::kPathCount; ++p) {
        oz::cpu::ForcedPath forced{Path(p)};
        // A path that cannot be forced adds no entry, so positions in the results can differ from
        // Path values.
        if (forced.ok())
            results.push_back(run());
    }
    return results;
}

// Each result is compared with the first, so the index in a failure message counts the paths that
// ran. With a single result only the emptiness checks apply.
void ExpectAllEqual(const std::vector<std::vector<uint8_t>>& results, const char* what)
{
    // The fatal form returns from this helper before results[0] would index an empty vector.
    ASSERT_FALSE(results.empty());
    EXPECT_FALSE(results[0].empty()) << what;
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i], results[0]) << what << ", path " << i;
}

} // namespace

TEST(VectorPaths, BinningFlatFieldAndDemosaicAgreeOnEveryPath)
{
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        // Widths that leave vector remainders (45 sums a row: 44 kept, four past the last eight).
        for (int width : {70, 90})
            ExpectAllEqual(OnEveryPath([&] {
                               // The frame is rebuilt inside the lambda because binning works in
                               // place; each path needs the unbinned pixels.
                               Frame f(width, 38, 1, bits);
                               Randomise(f, 1);
                               BinImage(f.record, 2, 2);
                               return Pixels(f);
                           }),
                           "binning");
        ExpectAllEqual(OnEveryPath([&] {
                           Frame f(76, 40, 1, bits);
                           Randomise(f, 2);
                           BinBayerImage(f.record, 2, 2);
                           return Pixels(f);
                       }),
                       "Bayer binning");
        for (int channels : {1, 3}) {
            ExpectAllEqual(OnEveryPath([&] {
                               // The flat stays 8-bit even for 16-bit frames. Rows hold 53 or 159
                               // samples, both odd, so any even vector width leaves a remainder.
                               Frame flat(53, 9, channels, 8);
                               Randomise(flat, 3);
                               ComputeChannelMeans(flat.record, 0);
                               Frame f(53, 9, channels, bits);
                               Randomise(f, 4);
                               ApplyFlatField(f.record, flat.record);
                               return Pixels(f);
                           }),
                           "flat field");
        }
        for (int pattern = 1; pattern <= 4; ++pattern) {
            ExpectAllEqual(OnEveryPath([&] {
                               Frame m(67, 11, 1, bits);
                               Randomise(m, 5 + unsigned(pattern));
                               Frame out(67, 11, 3, bits);
                               // Without this check, a refusal on every path could still compare
                               // as equal. A failure here is recorded and the run goes on.
                               EXPECT_TRUE(DemosaicBilinear(m.record, out.record, pattern));
                               return Pixels(out);
                           }),
                           "demosaic");
        }
    }
}
