// The multiple-view frame's Overlay and Normalize on the images it shows.
#include "acquisition/document/ImageFrameMultiple.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/testing/ServiceDoubles.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// An image of one grey value throughout (bits: 8 or 16).
void FillImage(CImageDoc& image, int width, int height, int bits, int value)
{
    ASSERT_TRUE(image.GetDib()->CreateImage(0, bits, bits == 8 ? 255 : 4095, width, height));
    CBaseDib* source = image.GetDib()->GetImage();
    uint8_t* p = source->Lock();
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source->SetPixelValue(PixelAt(p, x, y), bits / 8, value);
    source->Unlock();
    image.GetDib()->RebuildDisplay(false, true);
}

struct SCompareDoc
{
    // Images of the given sizes, bit depths and values, named A, B, C...
    explicit SCompareDoc(const std::vector<std::array<int, 4>>& images)
    {
        oz::document::Env().frameSize = [](int& fw, int& fh) { fw = 64, fh = 64; };
        doc = std::make_unique<CImagesDoc>();
        EXPECT_TRUE(doc->OnNewDocument());
        for (size_t i = 0; i < images.size(); ++i) {
            CImageDoc source(QString(), false);
            FillImage(source, images[i][0], images[i][1], images[i][2], images[i][3]);
            if (i == 0)
                EXPECT_TRUE(doc->ReplaceFirstImage(source, false, false));
            else
                EXPECT_TRUE(doc->AddImageCopy(source, false, false, false, false));
            doc->GetImage(int(i) + 1)->SetName(QString(QChar('A' + int(i))));
        }
        frame.SetShownDocument(doc.get());
    }
    std::unique_ptr<CImagesDoc> doc;
    CImageFrameMultiple frame;
};

std::vector<int> Pixels(const CImageDoc& image)
{
    const CBaseDib* b = image.GetDib()->GetImage();
    std::vector<int> out{b->GetWidth(), b->GetHeight()};
    for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x)
            out.push_back(b->GetPixel(x, y));
    return out;
}

} // namespace

TEST(MultipleViewFrameTest, OverlayAddsHalfOfEachAtTheSmallerSizeAndTwiceRestores)
{
    oz::test::CServiceDoubles doubles;
    struct SCase
    {
        std::array<int, 4> first, second;
        int width, height;
    };
    // Neither image larger in both directions: 0.5 x 20 + 0.5 x 200 - 20 (the
    // first level used in the first image) at the smaller width and height.
    // A first image larger in both is resampled to the second's size (the
    // resampling's own levels are its business): only the size is checked.
    const SCase cases[] = {{{40, 30, 8, 20}, {30, 40, 8, 200}, 30, 30},
                           {{40, 40, 8, 60}, {20, 20, 8, 200}, 20, 20}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.width);
        SCompareDoc compare({c.first, c.second});
        const std::vector<int> before1 = Pixels(*compare.doc->GetImage(1)),
                               before2 = Pixels(*compare.doc->GetImage(2));
        ASSERT_EQ(before1[0], c.first[0]);
        ASSERT_EQ(before2[0], c.second[0]);
        ASSERT_EQ(before1[2], c.first[3]);
        ASSERT_EQ(before2[2], c.second[3]);
        compare.frame.OnOverlay();
        ASSERT_TRUE(compare.frame.IsOverlayOn());
        for (int n : {1, 2}) {
            const std::vector<int> overlaid = Pixels(*compare.doc->GetImage(n));
            ASSERT_EQ(overlaid[0], c.width);
            ASSERT_EQ(overlaid[1], c.height);
            if (c.first[0] <= c.second[0] || c.first[1] <= c.second[1]) {
                EXPECT_EQ(std::count(overlaid.begin() + 2, overlaid.end(), 90), c.width * c.height);
            }
        }
        EXPECT_TRUE(compare.doc->GetImage(1)->GetName().startsWith(QStringLiteral("A ")));

        compare.frame.OnOverlay();
        EXPECT_FALSE(compare.frame.IsOverlayOn());
        EXPECT_EQ(compare.doc->GetImage(1)->GetName(), "A");
        EXPECT_EQ(compare.doc->GetImage(2)->GetName(), "B");
        EXPECT_EQ(Pixels(*compare.doc->GetImage(1)), before1);
        EXPECT_EQ(Pixels(*compare.doc->GetImage(2)), before2);
    }
}

TEST(MultipleViewFrameTest, OverlayRefusesImagesOfAnotherDepthOrColour)
{
    oz::test::CServiceDoubles doubles;
    SCompareDoc mixed({{20, 20, 8, 20}, {20, 20, 16, 300}});
    mixed.frame.OnOverlay();
    EXPECT_FALSE(mixed.frame.IsOverlayOn());
    EXPECT_EQ(doubles.boxes->Count(565), 1);
    EXPECT_EQ(mixed.doc->GetImage(1)->GetName(), "A");

    SCompareDoc colour({{20, 20, 8, 20}, {20, 20, 8, 200}});
    ASSERT_TRUE(colour.doc->GetImage(2)->GetDib()->CreateImage(0, 24, 255, 20, 20));
    colour.frame.OnOverlay();
    EXPECT_FALSE(colour.frame.IsOverlayOn());
    EXPECT_EQ(doubles.boxes->Count(571), 1);
}

TEST(MultipleViewFrameTest, NormalizeChangesOnlyImagesOfTheReferencesDepth)
{
    oz::test::CServiceDoubles doubles;
    SCompareDoc compare({{20, 20, 8, 20}, {20, 20, 8, 200}, {20, 20, 16, 300}});
    CImageDoc& reference = *compare.doc->GetImage(1);
    reference.GetDib()->SetLevels(10, 200);
    reference.GetDib()->SetGamma(1.5f);
    reference.SetDisplayKind(3);
    const int low3 = compare.doc->GetImage(3)->GetDib()->GetLow();
    compare.frame.NormalizeTo(1);
    const CImageDoc& same = *compare.doc->GetImage(2);
    EXPECT_EQ(same.GetDib()->GetLow(), 10);
    EXPECT_EQ(same.GetDib()->GetHigh(), 200);
    EXPECT_FLOAT_EQ(same.GetDib()->GetGamma(), 1.5f);
    EXPECT_EQ(same.GetDisplayKind(), 3);
    const CImageDoc& other = *compare.doc->GetImage(3);
    EXPECT_EQ(other.GetDib()->GetLow(), low3);
    EXPECT_NE(other.GetDisplayKind(), 3);
}
