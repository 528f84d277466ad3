// The separators of a lane's profile made from its spots, the spots taken
// back from the separators, and the band positions found inside the spots.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/ProfileSeparation.h"
#include "analysis/workspace/SeparationActions.h"

#include <gtest/gtest.h>

using lanix::CListSeparation;
using lanix::CMwLaneParam;

namespace {

std::vector<uint16_t> U16(std::initializer_list<int> v)
{
    std::vector<uint16_t> out;
    for (int x : v)
        out.push_back(uint16_t(x));
    return out;
}

} // namespace

TEST(SeparationActions, SeparatorsAndSpotsGoBothWaysAtTheLaneOrigin)
{
    CMwLaneParam lane;
    lane.spotLimits = U16({5, 20, 30, 50, 60, 90});
    lane.spotFlags = U16({1, 0});   // the third spot has no flag: it counts
    CListSeparation list;
    list.AddSeparation(500, 600, 1, false);   // an old one goes
    lanix::SeparatorsFromLane(list, lane, 100);
    ASSERT_EQ(list.GetCount(), 3);
    struct Expected
    {
        int start, end;
        uint8_t hatched;
    } expected[] = {{105, 120, 0}, {130, 150, 1}, {160, 190, 0}};
    for (int i = 0; i < 3; ++i) {
        lanix::CSeparation* s = nullptr;
        ASSERT_TRUE(list.GetAt(i + 1, s));
        EXPECT_EQ(s->start, expected[i].start) << i;
        EXPECT_EQ(s->end, expected[i].end) << i;
        EXPECT_EQ(s->hatched, expected[i].hatched) << i;
    }
    CMwLaneParam back;
    back.spotLimits = U16({1, 2});
    lanix::SpotLimitsFromSeparators(list, back, 100, false, 3);
    EXPECT_EQ(back.spotLimits, lane.spotLimits);
    EXPECT_EQ(back.spotFlags, U16({1, 0, 1}));
}

TEST(SeparationActions, SeparatorsBeforeTheOriginAreHeldAtItsStart)
{
    CListSeparation list;
    ASSERT_TRUE(list.AddSeparation(90, 95, 1, false));
    ASSERT_TRUE(list.AddSeparation(96, 130, 2, false));
    CMwLaneParam lane;
    lanix::SpotLimitsFromSeparators(list, lane, 100, true, 4);
    EXPECT_EQ(lane.spotLimits, U16({0, 4, 0, 30})) << "start 0; an end before the origin: the start plus the gap";
}

TEST(SeparationActions, BandsAreTheHighestPlaceOfEachSpot)
{
    lanix::CMwAnalyse a;
    a.lanes.push_back(std::make_unique<CMwLaneParam>());
    ASSERT_TRUE(a.SelectLane(1));
    CMwLaneParam& lane = *a.lanes[0];
    lane.profile.assign(60, 10);
    lane.profile[12] = 90;
    lane.profile[40] = 70;
    lane.spotLimits = U16({5, 20, 30, 50, 100, 140});   // the last lies beyond the profile
    lanix::UpdateBandPositions(a, true);
    EXPECT_EQ(lane.bandPositions, U16({12, 40}));
    // Without force, a lane with one band per spot keeps its bands.
    lane.spotLimits = U16({5, 20, 30, 50});
    lane.bandPositions = U16({7, 33});
    lanix::UpdateBandPositions(a, false);
    EXPECT_EQ(lane.bandPositions, U16({7, 33}));
    lane.spotLimits.clear();
    lanix::UpdateBandPositions(a, false);
    EXPECT_TRUE(lane.bandPositions.empty()) << "no spots, no bands";
}

TEST(SeparationActions, TheDefaultThresholdFollowsTheImageDepthAndStaysInsideItsScale)
{
    const struct
    {
        int fullScale, threshold;
    } cases[] = {{255, 152}, {1023, 608}, {4095, 2432}, {16383, 9728}, {65535, 38912}};
    for (const auto& c : cases) {
        EXPECT_EQ(lanix::DefaultSeparationThreshold(c.fullScale), c.threshold) << c.fullScale;
        EXPECT_LE(lanix::DefaultSeparationThreshold(c.fullScale), c.fullScale) << c.fullScale;
    }
}
