// Quantities of spots by proportion to reference spots.
#include "analysis/od_colony/OdBlocks.h"

#include "analysis/mw/MwAnalyse.h"

#include <gtest/gtest.h>

using namespace lanix;

namespace {

// Two lanes: lane 1 volumes 100, 300, 600 (all in use), lane 2 volumes 50,
// 150, 200 with its middle spot out of use.
struct TwoLanes
{
    CMwAnalyse a;
    TwoLanes()
    {
        for (int i = 0; i < 2; ++i)
            a.lanes.push_back(std::make_unique<CMwLaneParam>());
        CMwLaneParam& l1 = *a.lanes[0];
        l1.spotVolumes = {100, 300, 600};
        l1.spotFlags = {1, 1, 1};
        l1.referenceQuantity = 50.0;
        CMwLaneParam& l2 = *a.lanes[1];
        l2.spotVolumes = {50, 150, 200};
        l2.spotFlags = {1, 0, 1};
        l2.referenceQuantity = 10.0;
        a.current = &l2;
    }
    CMwLaneParam& L(int n) { return *a.lanes[size_t(n - 1)]; }
};

} // namespace

TEST(OdReference, ComputeLaneValuesByMode)
{
    struct Case
    {
        const char* name;
        uint8_t mode;
        int16_t referenceLane;
        std::vector<uint16_t> refSpots1, refSpots2, second2;
        double q2;
        int result;
        std::vector<double> quantities; // of lane 2
        int32_t storedSum;              // in the lane that holds the references
    };
    const std::vector<Case> cases = {
        // Lane 1's spot 2 (600) is the reference of 50: lane 2 gets 50 * v / 600,
        // -1 for its spot out of use.
        {"reference lane", 1, 1, {2}, {}, {}, 10.0, 0, {50.0 * (50.0 / 600), -1, 50.0 * (200.0 / 600)}, 600},
        // Indices past the arrays are skipped in the sum.
        {"index past the lane", 1, 1, {0, 7}, {}, {}, 10.0, 0, {25.0, -1, 100.0}, 100},
        {"lane past the count", 1, 3, {2}, {}, {}, 10.0, 1, {}, 0},
        {"no reference spot", 1, 1, {}, {}, {}, 10.0, 1, {}, 0},
        // Lane 2's own spot 0 (50) holds 10; spot 1 out of use does not count.
        {"own spots", 2, 1, {}, {0, 1}, {}, 10.0, 0, {10.0, -1, 40.0}, 50},
        {"own spots, negative quantity", 2, 1, {}, {0}, {}, -10.0, 0, {-10.0, -1, -40.0}, 50},
        {"own spots, zero quantity", 2, 1, {}, {0}, {}, 0.0, 1, {}, 0},
        {"own spots all out of use", 2, 1, {}, {1}, {}, 10.0, 1, {}, 0},
        // A spot whose volume equals the sum gets the quantity itself.
        {"second selection", 4, 1, {}, {}, {2}, 10.0, 0, {2.5, -1, 10.0}, 200},
        {"second selection, negative quantity", 4, 1, {}, {}, {2}, -1.0, 1, {}, 0},
        {"calibration mode", 3, 1, {2}, {0}, {2}, 10.0, 1, {}, 0},
    };
    for (const Case& c : cases) {
        TwoLanes t;
        COdReferenceParam p;
        p.mode = c.mode;
        p.referenceLane = c.referenceLane;
        t.L(1).referenceSpots = c.refSpots1;
        t.L(2).referenceSpots = c.refSpots2;
        t.L(2).selectedBands = c.second2;
        t.L(2).referenceQuantity = c.q2;
        EXPECT_EQ(p.ComputeLaneValues(t.a), c.result) << c.name;
        EXPECT_EQ(t.L(2).spotQuantities, c.quantities) << c.name;
        if (c.result == 0) {
            EXPECT_EQ((c.mode == 1 ? t.L(1) : t.L(2)).referenceVolume, c.storedSum) << c.name;
        }
    }
    // The quantity array is only appended to.
    TwoLanes t;
    COdReferenceParam p;
    t.L(1).referenceSpots = {2};
    t.L(2).spotQuantities = {7.0};
    ASSERT_EQ(p.ComputeLaneValues(t.a), 0);
    EXPECT_EQ(t.L(2).spotQuantities.size(), 4u);
    t.a.current = nullptr;
    EXPECT_EQ(p.ComputeLaneValues(t.a), 1);
}

TEST(OdReference, LaneWithMostReferencesAndQuantities)
{
    TwoLanes t;
    COdReferenceParam p;
    EXPECT_EQ(p.GetLaneWithMostReferences(t.a), 1);
    t.a.lanes.push_back(std::make_unique<CMwLaneParam>());
    t.L(2).referenceSpots = {0, 2};
    t.L(3).referenceSpots = {0, 1};
    CMwLaneParam* before = t.a.current;
    EXPECT_EQ(p.GetLaneWithMostReferences(t.a), 2);
    EXPECT_EQ(t.a.current, before);
    t.a.frame.laneCount = 1;
    EXPECT_EQ(p.GetLaneWithMostReferencesOfFrame(t.a), 1);
    p.SetQuantityForAllLanes(t.a, 12.5);
    for (const auto& lane : t.a.lanes)
        EXPECT_EQ(lane->referenceQuantity, 12.5);
    EXPECT_TRUE(p.GetColumnTitle().isEmpty());
}
