// The document's quarter-turned copy of its image: x and y exchanged sample
// for sample at every depth, rebuilt when the image is replaced, given the
// band polarity with the image, and absent without an image.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/ImportImage.h"
#include "analysis/mw/tests/MwTestSupport.h"
#include "analysis/shell/ImageDoc.h"

#include <gtest/gtest.h>

namespace {

// Every sample of an image, row by row.
std::vector<std::vector<int32_t>> Samples(CDib& image)
{
    CDibOpen px(&image, false);
    std::vector<std::vector<int32_t>> rows;
    if (!px.Open())
        return rows;
    for (int y = 0; y < px.GetHeight(); ++y) {
        std::vector<int32_t> row(px.GetWidth());
        px.GetRow(0, y, int(row.size()), row.data());
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

TEST(TurnedImage, ExchangesXAndYSampleForSampleAtEachDepth)
{
    struct Case
    {
        int bits;
        int scale;   // spreads the values over the depth's range
    } cases[] = {{8, 1}, {16, 97}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Not square, and no two samples alike, so a turn the wrong way or a
        // mirror shows.
        const int w = 13, h = 7;
        const auto gel = mwtest::MakeImage(w, h, c.bits, [&](int x, int y) { return (3 * x + 40 * y) * c.scale % (c.bits == 8 ? 256 : 65536); });
        ASSERT_NE(gel, nullptr);
        lanix::CImageDoc doc;
        doc.SetImage(*gel);
        CDib* turned = doc.GetTurnedImage();
        ASSERT_NE(turned, nullptr);
        EXPECT_EQ(turned->GetWidth(), h);
        EXPECT_EQ(turned->GetHeight(), w);
        EXPECT_EQ(turned->GetBitCount(), c.bits);
        const auto image = Samples(*doc.GetImage());
        const auto t = Samples(*turned);
        ASSERT_EQ(t.size(), size_t(w));
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < h; ++x)
                ASSERT_EQ(t[size_t(y)][size_t(x)], image[size_t(x)][size_t(y)]) << x << "," << y;
        // Both readers read their own image.
        ASSERT_NE(doc.GetImageReader(), nullptr);
        ASSERT_NE(doc.GetTurnedReader(), nullptr);
        EXPECT_EQ(doc.GetImageReader()->GetOwner(), doc.GetImage());
        EXPECT_EQ(doc.GetTurnedReader()->GetOwner(), turned);
    }
}

TEST(TurnedImage, FollowsTheImageAndItsPolarityAndIsAbsentWithoutImage)
{
    lanix::CImageDoc doc;
    EXPECT_EQ(doc.GetTurnedImage(), nullptr);
    doc.BuildDisplayImages();
    EXPECT_EQ(doc.GetTurnedReader(), nullptr);
    EXPECT_EQ(doc.GetImageReader(), nullptr);

    const auto first = mwtest::MakeImage(20, 10, 8, [](int, int) { return 10; });
    const auto second = mwtest::MakeImage(6, 30, 8, [](int x, int) { return 50 + x; });
    ASSERT_TRUE(first && second);
    doc.SetImage(*first);
    ASSERT_NE(doc.GetTurnedImage(), nullptr);
    EXPECT_EQ(doc.GetTurnedImage()->GetWidth(), 10);
    doc.SetImage(*second);
    CDib* turned = doc.GetTurnedImage();
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->GetWidth(), 30);
    EXPECT_EQ(turned->GetHeight(), 6);
    EXPECT_EQ(Samples(*turned)[5][0], 55);

    doc.SetPolarity(1, 0.f);
    EXPECT_EQ(turned->GetImage()->GetPolarityMode(), 1);
    EXPECT_EQ(doc.GetImage()->GetImage()->GetPolarityMode(), 1);
}

// The copy is as large as the image: the document makes it only when a
// drawing asks for it, from the image as it is then (with its polarity), and
// it holds its pixels once (no library image of them beside its buffer).
TEST(TurnedImage, IsMadeWhenAskedForFromTheImageAsItIsThenAndHoldsItsPixelsOnce)
{
    const auto gel = mwtest::MakeImage(9, 4, 16, [](int x, int y) { return 1000 * y + x; });
    ASSERT_NE(gel, nullptr);
    lanix::CImageDoc doc;
    doc.SetImage(*gel);
    EXPECT_EQ(doc.m_pTurnedImage, nullptr) << "no copy before a drawing asks for one";
    EXPECT_EQ(doc.GetTurnedReader(), nullptr);
    ASSERT_NE(doc.GetImageReader(), nullptr);
    doc.SetPolarity(2, 0.f);
    CDib* turned = doc.GetTurnedImage();
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(doc.GetTurnedImage(), turned) << "made once";
    EXPECT_EQ(turned->GetImage()->GetPolarityMode(), 2);
    EXPECT_EQ(Samples(*turned)[8][3], 3008);
    ASSERT_NE(turned->GetImportImage(), nullptr);
    EXPECT_EQ(turned->GetImportImage()->GetLibraryImage(), -1);
    ASSERT_NE(doc.GetTurnedReader(), nullptr);
    EXPECT_EQ(doc.GetTurnedReader()->GetOwner(), turned);
    // A new image drops the copy until it is asked for again.
    doc.BuildDisplayImages();
    EXPECT_EQ(doc.m_pTurnedImage, nullptr);
}
