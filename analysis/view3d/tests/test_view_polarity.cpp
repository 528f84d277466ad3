// The 3-D view tells a light background by the rule of the lane analyses:
// bright spots on a background that climbs steeply across the image stay
// bright spots, and working it out leaves the image's display as it is.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/view3d/KDOpenGlView.h"
#include "analysis/workspace/Analyse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 200 x 120, 16 bits: most of the image lies in the upper half of its
// range, though the spots are its bright parts.
void MakeBlot(CDib& dib)
{
    constexpr int w = 200, h = 120;
    std::vector<double> values(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 1000.0 + 200.0 * x + 60.0 * y;
            for (int cx = 20; cx < w; cx += 40)
                for (int cy = 20; cy < h; cy += 40)
                    v += 20000.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 18.0);
            values[size_t(y) * w + size_t(x)] = std::min(65535.0, std::round(v));
        }
    dib.CreateGreyWedge(w, h, 16, false, true, true);
    dib.SetPixelsFromArray(values);
}

} // namespace

TEST(ViewPolarity, TheViewTakesTheLaneRuleAndLeavesTheImageDisplayAlone)
{
    CDib dib;
    MakeBlot(dib);
    ASSERT_FALSE(dib.GetImage()->IsInverted());
    const bool cornersSayLight = dib.GetImage()->DetectPolarityFromCorners() != 0;

    struct SCase
    {
        const char* what;
        bool withAnalysis;
    };
    for (const SCase& c : {SCase{"an optical-density analysis", true}, SCase{"the image alone", false}}) {
        lanix::CAnalyse analyse;
        if (c.withAnalysis) {
            analyse.type = lanix::CAnalyse::OpticalDensity;
            analyse.od->SetImage(&dib, 200, 120);
        }
        lanix::CKDOpenGlView view;
        view.SetDocument(c.withAnalysis ? &analyse : nullptr, &dib);
        EXPECT_FALSE(view.IsLightBackground()) << c.what << ": the bright spots on a dark background";
        EXPECT_EQ(view.IsLightBackground(), cornersSayLight) << c.what;
        if (c.withAnalysis) {
            EXPECT_EQ(view.IsLightBackground(), analyse.od->IsLightBackground()) << c.what;
        }
        EXPECT_FALSE(dib.GetImage()->IsInverted()) << c.what << ": the image's display is left as it was";
    }
}
