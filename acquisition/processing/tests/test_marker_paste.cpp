// The marker paste's levels, offsets and rectangles against values worked
// out by hand.
#include "acquisition/image/tests/DibTestUtil.h"
#include "acquisition/processing/MarkerPaste.h"

#include <gtest/gtest.h>

using oz::processing::InverseRuleInForce;
using oz::processing::MostFrequentLevel;
using oz::processing::PasteOffset;
using oz::processing::PasteRegion;
using oz::processing::PasteTreatmentText;
using oz::processing::ScaleRectInto;

TEST(MarkerPaste, OffsetMeetsTheSignalsBackground)
{
    // 12-bit marker with background 40 inside its rectangle, signal background 1000.
    CBaseDib marker, signal;
    std::vector<int> m(16 * 8, 40), s(16 * 8, 1000);
    m[0] = 3000;   // outside the rectangle below
    m[size_t(2 * 16 + 3)] = 3000;
    s[size_t(1 * 16 + 1)] = 7;
    MakeImage(marker, Depth::Bits12, 16, 8, m);
    MakeImage(signal, Depth::Bits12, 16, 8, s);
    const std::vector<uint8_t> bytes = BlockBytes(marker);
    const RECT rect{2, 1, 10, 6};
    const int mb = MostFrequentLevel(marker, rect), sb = MostFrequentLevel(signal, rect);
    EXPECT_EQ(mb, 40);
    EXPECT_EQ(sb, 1000);
    EXPECT_EQ(BlockBytes(marker), bytes);

    EXPECT_EQ(PasteOffset(InverseRuleInForce(false, false, false), 4096, sb, mb), 960);
    EXPECT_EQ(PasteOffset(InverseRuleInForce(true, false, false), 4096, sb, mb), 3055);
    // A negative target turns the box's meaning round unless the marker is negative too.
    struct Row { bool box, marker, target, rule; };
    for (const Row& r : {Row{false, false, true, true}, Row{true, false, true, false}, Row{true, true, true, true},
                         Row{false, true, false, false}})
        EXPECT_EQ(InverseRuleInForce(r.box, r.marker, r.target), r.rule) << r.box << r.marker << r.target;

    // The marker pixel 3000 lands as 3960; the background as 1000; zero pixels leave the signal.
    CBaseDib result;
    MakeImage(result, Depth::Bits12, 16, 8, s);
    MakeImage(marker, Depth::Bits12, 4, 1, {3000, 40, 0, 4000});
    ASSERT_TRUE(PasteRegion(marker, RECT{0, 0, 4, 1}, result, RECT{4, 2, 8, 3}, false, 960));
    const std::vector<int> got = Values(result);
    auto at = [&](int x, int y) { return got[size_t(y) * 16 + size_t(x)]; };
    EXPECT_EQ(at(4, 2), 3960);
    EXPECT_EQ(at(5, 2), 1000);
    EXPECT_EQ(at(6, 2), 1000) << "0 leaves the signal";
    EXPECT_EQ(at(7, 2), 4095) << "held at the full scale";
    EXPECT_EQ(at(3, 2), 1000);
    EXPECT_EQ(at(1, 1), 7);
    // Inverse: the marker's levels minus the shifted value.
    ASSERT_TRUE(PasteRegion(marker, RECT{0, 0, 4, 1}, result, RECT{4, 2, 8, 3}, true, 10));
    EXPECT_EQ(Values(result)[size_t(2 * 16 + 4)], 4096 - 3010);
}

TEST(MarkerPaste, RegionsAreResampledAndRectanglesScaled)
{
    CBaseDib source, target;
    MakeImage(source, Depth::Bits8, 2, 1, {10, 20});
    MakeImage(target, Depth::Bits8, 6, 2, std::vector<int>(12, 5));
    ASSERT_TRUE(PasteRegion(source, RECT{0, 0, 2, 1}, target, RECT{1, 0, 5, 2}, false, 1));
    EXPECT_EQ(Values(target), (std::vector<int>{5, 11, 11, 21, 21, 5, 5, 11, 11, 21, 21, 5}));
    // Rectangles outside an image or other bit counts: nothing written.
    CBaseDib deep;
    MakeImage(deep, Depth::Bits16, 6, 2);
    EXPECT_FALSE(PasteRegion(source, RECT{0, 0, 3, 1}, target, RECT{0, 0, 2, 1}, false, 0));
    EXPECT_FALSE(PasteRegion(source, RECT{0, 0, 2, 1}, deep, RECT{0, 0, 2, 1}, false, 0));
    EXPECT_EQ(Values(target)[0], 5);

    // A 1360-pixel marker into a 680-pixel signal: f = 2.
    const RECT r = ScaleRectInto(RECT{101, 51, 301, 151}, 1360, 680);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.bottom, 75);

    EXPECT_EQ(PasteTreatmentText("S", "M", RECT{1, 2, 3, 4}, 960, true), QStringLiteral("(S) M (1 2 3 4) 960"));
    EXPECT_EQ(PasteTreatmentText("S", "O", RECT{1, 2, 3, 4}, 960, false), QStringLiteral("(S) O (1 2 3 4)"));
}
