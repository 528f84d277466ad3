// What the image view hands the marker and background bars: the marker
// bar's result added to the document once and replaced in place, and the
// background bar's view of the current image.
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewBarHooks.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/tests/ViewTestSupport.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "platform/testing/ServiceDoubles.h"

#include <gtest/gtest.h>

namespace {

class ViewBarHooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::test::StartViewTest();
        oz::document::Env().frameSize = [](int& fw, int& fh) { fw = 64, fh = 48; };
        doc = new CImagesDoc;
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->CreateCurrentBlank(64, 48, 12));
        host = std::make_unique<CWnd>();
        ASSERT_TRUE(host->CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                   nullptr, 0));
        view = new CImageView;
        CCreateContext context;
        context.m_pCurrentDoc = doc;
        ASSERT_TRUE(view->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), host.get(),
                                 AFX_IDW_PANE_FIRST, &context));
        static_cast<CView*>(view)->OnInitialUpdate();
    }
    void TearDown() override
    {
        if (host->GetSafeHwnd())
            host->DestroyWindow();
    }
    oz::test::CServiceDoubles doubles;
    std::unique_ptr<CWnd> host;
    CImagesDoc* doc = nullptr;
    CImageView* view = nullptr;
};

} // namespace

TEST_F(ViewBarHooks, MarkerResultIsAddedOnceThenReplacedInPlace)
{
    const auto hooks = oz::acqview::MarkerBarHooks(*view);
    ASSERT_TRUE(hooks.addResult && hooks.replaceResult && hooks.chooseImage && hooks.showMessage);
    CBaseDib result;
    result.Copy(doc->GetImage(1)->GetDib()->GetImage());
    result.Fill(1000);
    CDlgPP_MarkerAdd::SResultRecord record;
    record.treatmentMarker = QStringLiteral("marker (50%)");
    record.treatmentSignal = QStringLiteral("signal (50%)");
    const int number = hooks.addResult(result, record);
    ASSERT_EQ(number, 2);
    ASSERT_EQ(doc->GetImageCount(), 2);
    const CBaseDib* added = doc->GetImage(2)->GetDib()->GetImage();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetWidth(), 64);
    EXPECT_EQ(added->GetPixel(10, 10), result.GetPixel(10, 10));
    EXPECT_TRUE(added->Is12Bit());

    const QString name = doc->GetImage(2)->GetName();
    result.Fill(200);
    hooks.replaceResult(number, result, record);
    EXPECT_EQ(doc->GetImageCount(), 2) << "a later change replaces the same image";
    EXPECT_EQ(doc->GetImage(2)->GetName(), name);
    EXPECT_EQ(doc->GetImage(2)->GetDib()->GetImage()->GetPixel(10, 10), result.GetPixel(10, 10));
    hooks.replaceResult(7, result, record);   // a number the document does not hold: nothing
    EXPECT_EQ(doc->GetImageCount(), 2);
}

// Each result the bars add is a new image with the next number of the new
// images, and so is a copy made after them: no two share a name.
TEST_F(ViewBarHooks, ResultsAreNamedWithTheNextNewImageNumber)
{
    const auto marker = oz::acqview::MarkerBarHooks(*view);
    const auto multiplex = oz::acqview::MultiplexBarHooks(*view);
    CBaseDib grey;
    grey.Copy(doc->GetImage(1)->GetDib()->GetImage());
    CBaseDib colour;
    colour.Create(24, 0, 64, 48);
    colour.Fill(0);
    ASSERT_GE(marker.addResult(grey, CDlgPP_MarkerAdd::SResultRecord{}), 1);
    ASSERT_GE(marker.addResult(grey, CDlgPP_MarkerAdd::SResultRecord{}), 1);
    ASSERT_GE(multiplex.addResult(colour, CDlgPP_Multiplex::SResultRecord{}), 0);
    ASSERT_TRUE(doc->AddImageCopy(*doc->GetImage(1), false, true, false, false));
    ASSERT_EQ(doc->GetImageCount(), 5);
    const QString first = doc->GetImage(2)->GetName();
    const int number = first.section(QLatin1Char(' '), -1).toInt();
    ASSERT_GT(number, 0) << first.toStdString();
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(doc->GetImage(i)->GetName(),
                  first.section(QLatin1Char(' '), 0, -2) + QLatin1Char(' ') + QString::number(number + i - 2));
}

TEST_F(ViewBarHooks, BackgroundBarLearnsTheCurrentImage)
{
    CDlgPP_BKRemoval bar;
    CImageDoc* image = doc->GetCurrentImage();
    // An image whose polarity is not known, its negative display off; then
    // known (a new image, or the negative display switched) and shown
    // negative.
    struct SCase
    {
        int level;
        bool reversed, known;
    };
    for (const SCase& c : {SCase{0, false, false}, SCase{2, false, true}, SCase{2, true, true}}) {
        image->SetDisplayStateLevel(c.level);
        image->SetPaletteReversed(c.reversed);
        oz::acqview::PrepareBackgroundBar(*view, bar);
        EXPECT_EQ(bar.m_imageNumber, 1);
        EXPECT_FALSE(bar.m_swapOptionTexts);
        EXPECT_EQ(bar.m_polarityKnown, c.known) << c.level;
        EXPECT_EQ(bar.m_shownNegative, c.reversed) << c.level;
    }
    // The positive/negative switch of an opened image makes its polarity known.
    image->SetDisplayStateLevel(0);
    image->SetPaletteReversed(false);
    doc->ToggleCurrentPaletteReversal(false);
    oz::acqview::PrepareBackgroundBar(*view, bar);
    EXPECT_TRUE(bar.m_polarityKnown);
    EXPECT_TRUE(bar.m_shownNegative);
}

TEST_F(ViewBarHooks, CompositeBarCopiesImagesAddsAndReplacesByIndex)
{
    const auto hooks = oz::acqview::MultiplexBarHooks(*view);
    CBaseDib copy;
    QString name;
    oz::processing::SlotPalette palette{};
    bool hasPalette = true;
    ASSERT_TRUE(hooks.copyImage(0, copy, name, palette, hasPalette));
    EXPECT_EQ(copy.GetWidth(), 64);
    EXPECT_EQ(name, doc->GetImage(1)->GetName());
    EXPECT_FALSE(hooks.copyImage(1, copy, name, palette, hasPalette)) << "indices are 0-based";

    CBaseDib result;
    result.Create(24, 0, 64, 48);
    result.Fill(0);
    CDlgPP_Multiplex::SResultRecord record;
    const int index = hooks.addResult(result, record);
    ASSERT_EQ(index, 1);
    ASSERT_EQ(doc->GetImageCount(), 2);
    EXPECT_EQ(doc->GetImage(2)->GetDib()->GetImage()->GetBitCount(), 24);

    // A paste's treatment goes into the replaced image's record.
    record.auditAction = 0;
    record.pastes << QStringLiteral("(s) m (1 2 3 4) 5");
    CImageRecord& history = doc->GetImage(2)->GetRecord();
    const int before = history.GetOtherTreatments().Count();
    hooks.replaceResult(index, result, record);
    EXPECT_EQ(doc->GetImageCount(), 2);
    ASSERT_EQ(history.GetOtherTreatments().Count(), before + 1);
    EXPECT_EQ(history.GetOtherTreatments().Entries().back().m_nType, 7);

    // The paste tool's area: the image gets a tracker when it has none.
    RECT area{0, 0, 0, 0};
    EXPECT_TRUE(hooks.sourceArea(0, area));
    EXPECT_NE(doc->GetImage(1)->GetAreaTracker(), nullptr);
    EXPECT_GT(area.right, area.left);
    EXPECT_FALSE(hooks.sourceArea(5, area));
}
