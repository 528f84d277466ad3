// The information bar's values, depth line and gauge, and the display bar's
// range, display mode and "More >" folding.
#include "acquisition/processing/DlgImageDisplay.h"
#include "acquisition/processing/DlgImageInfo.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Controls.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using Cell = CDlgImageInfo::Cell;

// Checks the two bars above an image through their child controls' texts, their getters and their
// window sizes. The fixture supplies a hidden parent and a text loader with two fixed texts, so
// the expected strings do not depend on the shipped text tables. The information bar is given its
// values directly, while the display bar pulls them through a reader callback and asks for its row
// height through another. The gauge is tested as a pure function from percentages to cells.
class ImageBarsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* source = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        // 588 is the pattern the information bar fills with depth, minimum and maximum; 337 is the
        // gauge's title. Any other number yields an empty text.
        oz::toolkit::Env().loadText = [](uint32_t n) {
            return n == 588 ? QStringLiteral("%d bit image %d to %d grey levels")
                 : n == 337 ? QStringLiteral("Image\r dynamic")
                            : QString();
        };
        parent.CreateEx(0, QString(), QString(), WS_POPUP, CRect(0, 0, 1280, 140), nullptr, 0);
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        oz::toolkit::ResetEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    CWnd parent;
};

std::string Cells(const std::array<Cell, 20>& cells)
{
    std::string s;
    for (Cell c : cells)
        s += "uLFhS"[int(c)];
    return s;
}

} // namespace

TEST(ImageInfoGauge, CellsFollowTheImagesSpanOfTheFullScale)
{
    struct Case
    {
        // Both limits are percentages of the full scale, and each of the 20 cells stands for 5 %.
        // For 40 to 60 that means 40 / 5 = 8 dark cells, lit cells up to 60 / 5 = 12, then 8 dark
        // ones. For 0 to 27, five whole cells are lit and the remaining 2 % show as the half step.
        int minimum, maximum;
        const char* cells;
    } cases[] = {
        {0, 100, "FLLLLLLLLLLLLLLLLLLS"},   // the whole scale: lit up to cell 18, red end
        {0, 97, "FLLLLLLLLLLLLLLLLLLL"},    // 97 %: the last cell repeats a plain lit one
        {40, 60, "uuuuuuuuLLLLuuuuuuuu"},
        {0, 0, "uuuuuuuuuuuuuuuuuuuu"},     // nothing lit at all
        {0, 27, "FLLLLhuuuuuuuuuuuuuu"},    // a half step after the lit cells
        {50, 55, "uuuuuuuuuuLhuuuuuuuu"},
        {0, 7, "Fuuuuuuuuuuuuuuuuuuu"},    // a half step needs two cells before it
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cells(CDlgImageInfo::GaugeCells(c.minimum, c.maximum)), c.cells) << c.minimum << ".." << c.maximum;
}

TEST_F(ImageBarsTest, InformationBarShowsValuesAndDepthLine)
{
    CDlgImageInfo info(&parent);
    ASSERT_TRUE(info.CreateBar(&parent));
    info.SetValues(0, 4095, 4095);
    EXPECT_EQ(info.GetDlgItemText(CDlgImageInfo::IDC_MINIMUM), "0");
    EXPECT_EQ(info.GetDlgItemText(CDlgImageInfo::IDC_MAXIMUM), "4095");
    EXPECT_EQ(info.GetDlgItemText(CDlgImageInfo::IDC_DEPTH), "12 bit image 0 to 4095 grey levels");
    EXPECT_EQ(info.GetMaximumPercent(), 100);
    EXPECT_EQ(info.GetDlgItemText(CDlgImageInfo::IDC_GAUGE_TITLE), "Image\r dynamic");

    // A negative minimum stands for no value and is shown as an empty field, not as "-1".
    info.SetValues(-1, 500, 1023);
    EXPECT_EQ(info.GetDlgItemText(CDlgImageInfo::IDC_MINIMUM), "");
    EXPECT_EQ(info.GetDlgItemText(CDlgImageInfo::IDC_DEPTH), "") << "no depth for a full scale of 1023";
    info.SetValues(10, 20, 0);   // a full scale of 0 neither divides nor lights the gauge
    EXPECT_EQ(info.GetMaximumPercent(), 0);
    // Only exact full scales are recognised: 1023 would be 10 bits, yet gives 0, which leaves the
    // depth line empty.
    for (auto [scale, depth] : {std::pair{255, 8}, {4095, 12}, {16383, 14}, {65535, 16}, {1023, 0}})
        EXPECT_EQ(CDlgImageInfo::BitDepth(scale), depth);
}

TEST_F(ImageBarsTest, DisplayBarReadsTheImageFoldsItsRowAndKeepsItsMode)
{
    CDlgImageDisplay bar(&parent);
    std::vector<bool> rows;
    bar.SetRowHeightRequest([&](bool expanded) { rows.push_back(expanded); });
    SDisplayBarImage image;
    image.valid = image.adjustable = true;
    image.low = 100;
    image.high = 3000;
    image.fullScale = 4095;
    image.gamma = 1.5f;
    image.palette = 6;
    // The reader captures the image by reference and returns a copy, so later changes to it reach
    // the bar only when the bar reads again.
    bar.SetImageReader([&](CImagesDoc*) { return image; });
    ASSERT_TRUE(bar.CreateBar(&parent));
    CRect rc;
    bar.GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), CDlgImageDisplay::kFoldedHeight);

    auto* doc = reinterpret_cast<CImagesDoc*>(&image);   // only handed to the reader
    bar.SetImage(doc, true, true, true);
    int minimum = 0, maximum = 0;
    float gamma = 0;
    bar.GetRange(minimum, maximum, gamma);
    // 100 lies between the grid points 96 and 104 and is shown as 12 * 8 = 96. 3000 is 375 * 8, so
    // the maximum stays as it is.
    EXPECT_EQ(minimum, 96) << "shown on the markers' grid of 8 levels";
    EXPECT_EQ(maximum, 3000);
    EXPECT_FLOAT_EQ(gamma, 1.5f);
    EXPECT_EQ(bar.GetPalette(), 1) << "palette 6 is kept as 1";
    EXPECT_EQ(bar.GetDlgItemText(CDlgImageDisplay::IDC_GAMMA), "1.50");
    EXPECT_EQ(bar.GetDlgItemText(CDlgImageDisplay::IDC_MAX), "3000");

    // "More >" unfolds the lower row and asks for the larger row; again folds it.
    auto* more = dynamic_cast<CButton*>(bar.GetDlgItem(int(CDlgImageDisplay::IDC_MORE)));
    ASSERT_NE(more, nullptr);
    for (bool expanded : {true, false}) {
        // The message sent below does not toggle the button as a real click would, so its check
        // state has to be set first.
        more->SetCheck(expanded ? BST_CHECKED : BST_UNCHECKED);
        bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgImageDisplay::IDC_MORE, BN_CLICKED), 0);
        bar.GetWindowRect(&rc);
        EXPECT_EQ(rc.Height(), expanded ? CDlgImageDisplay::kExpandedHeight : CDlgImageDisplay::kFoldedHeight);
        // The style bit is tested because the parent is never shown, and a visibility query that
        // includes the parents would fail for every child.
        EXPECT_EQ((bar.GetDlgItem(int(CDlgImageDisplay::IDC_GAMMA))->GetStyle() & WS_VISIBLE) != 0, expanded);
    }
    // Exactly one request per click: neither creating the bar nor setting the image may ask for a
    // new height.
    EXPECT_EQ(rows, (std::vector<bool>{true, false}));

    bar.SetDisplayMode(3, true, true, true);
    EXPECT_EQ(bar.GetPalette(), 3);
    EXPECT_TRUE(bar.GetClarity() && bar.GetSaturation() && bar.GetInverse());
    image.palette = 4;
    // Reading the image again replaces the palette chosen by hand and also switches off the three
    // options.
    bar.ResetFromImage();
    EXPECT_EQ(bar.GetPalette(), 4);
    EXPECT_FALSE(bar.GetClarity() || bar.GetSaturation() || bar.GetInverse());

    // A colour image hides the buttons that adjust the display.
    image.adjustable = false;
    // The change to adjustable has no effect on the bar until this call makes it read the image
    // again.
    bar.SetImage(doc, false, false, false);
    EXPECT_EQ(bar.GetDlgItem(int(CDlgImageDisplay::IDC_DEFAULT))->GetStyle() & WS_VISIBLE, 0u);
    bar.Close();
    EXPECT_EQ(bar.GetSafeHwnd(), nullptr);
}
