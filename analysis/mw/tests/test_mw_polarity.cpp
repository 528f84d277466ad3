// Whether the analysed gel lies on a light or a dark ground.
#include "analysis/mw/MwAnalyse.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lanix;

namespace {

// A 16-bit gel of a dark ground climbing across and down (corners at 5000,
// 11000, 12200 and 18200) with bright bands in its middle; with its middle
// taken down to 0, as a background subtraction under the lanes leaves it,
// three of its corners stand above the middle of its grey range.
std::vector<double> Gel(bool middleSubtracted)
{
    std::vector<double> v(size_t(200) * 180);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool middle = x >= 40 && x < 160 && y >= 40 && y < 140;
            double level = 5000.0 + 30.0 * x + 40.0 * y;
            if (middle && middleSubtracted)
                level = 0.0;
            if (middle && x % 20 < 6)
                level += 4000.0;
            v[size_t(y) * 200 + size_t(x)] = level;
        }
    return v;
}

void Make(CDib& dib, const std::vector<double>& values)
{
    dib.CreateGreyWedge(200, 180, 16, false, true, true);
    dib.SetPixelsFromArray(values);
}

} // namespace

TEST(MwPolarity, TheGroundIsJudgedOnTheImageKeptBeforeTheSubtraction)
{
    CDib original, subtracted;
    Make(original, Gel(false));
    Make(subtracted, Gel(true));
    {
        // The fixture: the subtracted image alone reads as a light ground.
        CMwAnalyse alone;
        alone.SetImage(&subtracted, 200, 180);
        ASSERT_TRUE(alone.IsLightBackground());
        CMwAnalyse before;
        before.SetImage(&original, 200, 180);
        ASSERT_FALSE(before.IsLightBackground());
    }
    // Left automatic, or set to black bands on a light ground on the
    // document's image: the kept copy is read as the document says.
    for (const auto& [mode, light] : {std::pair{uint8_t(0), false}, std::pair{uint8_t(2), true}}) {
        subtracted.GetImage()->SetPolarity(mode, 0.1f);
        CMwAnalyse analysis;
        analysis.background.KeepOriginalImage(original);
        analysis.SetImage(&subtracted, 200, 180);
        EXPECT_EQ(analysis.IsLightBackground(), light) << "polarity mode " << int(mode);
        // The kept copy still reads the same way once the analysis is asked again.
        analysis.SetBackgroundPolarity(0, 1);
        EXPECT_EQ(analysis.IsLightBackground(), light) << "polarity mode " << int(mode) << ", asked again";
    }
}
