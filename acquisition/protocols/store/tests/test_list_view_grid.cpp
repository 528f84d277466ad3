// The grid of acquired images: each image kept to its aspect inside its
// cell, the first of two images naming one cell drawn, and the row under
// the mouse lit in its first two columns.
#include "acquisition/protocols/store/ListViewGrid.h"

#include "acquisition/image/BaseDib.h"
#include "platform/testing/WindowDriver.h"

#include <QImage>

#include <memory>

#include <gtest/gtest.h>

namespace {

using oz::test::PixelAt;
using oz::test::CWindowDriver;

constexpr COLORREF kGridWhite = RGB(255, 255, 255);
// As a COLORREF this is 0xFF0000; PixelAt gives the same blue as 0x0000FF.
constexpr COLORREF kGridHot = RGB(0, 0, 255);

// A grid of one header row and three rows of 100 x 100 cells in three columns.
class ListViewGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<CWnd>();
        ASSERT_TRUE(host->CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, 400, 400,
                                   nullptr, 0));
        ASSERT_TRUE(grid.Create(CRect(0, 0, 340, 340), host.get(), 100));
        grid.SetColumnCount(3);
        grid.SetRowCount(4);
        grid.SetFixedRowCount(1);
        grid.SetEditable(false);
        grid.SetRowHeight(0, 20);
        // Rows take 20 + 3 * 100 = 320 pixels and columns 300, which fits the 340 x 340 grid.
        for (int r = 1; r < 4; ++r) {
            grid.SetRowHeight(r, 100);
            for (int c = 0; c < 3; ++c)
                grid.SetItemBkColour(r, c, kGridWhite);
        }
        for (int c = 0; c < 3; ++c)
            grid.SetColumnWidth(c, 100);
    }
    void TearDown() override
    {
        if (host && host->GetSafeHwnd())
            host->DestroyWindow();
    }
    static std::unique_ptr<CBaseDib> Image(int w, int h, int value)
    {
        auto image = std::make_unique<CBaseDib>();
        // EXPECT, because ASSERT returns without a value and cannot stand in a function that
        // returns one.
        EXPECT_NE(image->CreateGrey(8, w, h, 255), nullptr);
        image->Fill(value);
        return image;
    }

    std::unique_ptr<CWnd> host;
    // Declared after host, so it is destroyed first, while its parent object still exists.
    CListViewGrid grid;
};

} // namespace

// The cell is 100 x 100 at (10, 20). Wide: 99 * 2 = 198 exceeds 100, so the height is 50 and the
// top 20 + 25 = 45. Tall: int(99 * 0.5) = 49, left 10 + 51 / 2 = 35. Square: 99 wide, and the
// spare pixel is lost in 1 / 2 = 0, so left stays 10.
TEST(ListViewGridGeometry, ImagesKeepTheirAspectCentredInTheCell)
{
    struct SCase {
        const char* name;
        int w, h;
        QRect expected;
    } const cases[] = {
        {"wide: the cell's width, centred vertically", 200, 100, QRect(10, 45, 100, 50)},
        {"tall: the cell's height less one pixel of width, centred horizontally", 50, 100, QRect(35, 20, 49, 100)},
        {"square", 10, 10, QRect(10, 20, 99, 100)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CListViewGrid::ImageRect(CRect(10, 20, 110, 120), c.w, c.h), c.expected);
    }
    // A zero side gives an empty rectangle before any aspect is computed.
    EXPECT_TRUE(CListViewGrid::ImageRect(CRect(0, 0, 10, 10), 0, 5).isEmpty());
}

// The first image is black and the second mid-grey, so the pixel in the centre tells which was
// drawn. A 200 x 100 image covers rows 25 to 75 of the cell's 100; the points 10 pixels from its
// top and bottom must stay white.
TEST_F(ListViewGridTest, TheFirstImageOfACellIsDrawnInsideItsRectangle)
{
    const auto wide = Image(200, 100, 0);
    const auto other = Image(200, 100, 128);
    grid.m_images[3] = wide.get();
    grid.m_imageCells[3] = {1, 2};   // column 1, row 2
    grid.m_images[7] = other.get();
    grid.m_imageCells[7] = {1, 2};   // the same cell: not drawn
    // Names a cell while its image pointer is null, which the drawing has to skip.
    grid.m_imageCells[0] = {0, 1};   // a cell without image: nothing
    const QImage shot = CWindowDriver::Capture(&grid);
    CRect cell;
    ASSERT_TRUE(grid.GetCellRect(2, 1, &cell));
    // Drawn at the cell's width and half its height, centred vertically.
    EXPECT_EQ(PixelAt(shot, cell.left + 50, cell.top + 50), 0x000000u);
    EXPECT_EQ(PixelAt(shot, cell.left + 50, cell.top + 10), 0xffffffu);
    EXPECT_EQ(PixelAt(shot, cell.left + 50, cell.bottom - 10), 0xffffffu);
    ASSERT_TRUE(grid.GetCellRect(1, 0, &cell));
    EXPECT_EQ(PixelAt(shot, cell.left + 50, cell.top + 50), 0xffffffu);
}

// The plain grid repeats the fixture's sizes and colours step by step; a change in SetUp that
// affects the picture must be made here too.
TEST_F(ListViewGridTest, WithoutImagesTheGridDrawsAsThePlainGrid)
{
    CGridCtrl plain;
    ASSERT_TRUE(plain.Create(CRect(0, 0, 340, 340), host.get(), 101));
    plain.SetColumnCount(3);
    plain.SetRowCount(4);
    plain.SetFixedRowCount(1);
    plain.SetRowHeight(0, 20);
    for (int r = 1; r < 4; ++r) {
        plain.SetRowHeight(r, 100);
        for (int c = 0; c < 3; ++c)
            plain.SetItemBkColour(r, c, kGridWhite);
    }
    for (int c = 0; c < 3; ++c)
        plain.SetColumnWidth(c, 100);
    grid.SetItemText(2, 1, QStringLiteral("Image 2"));
    plain.SetItemText(2, 1, QStringLiteral("Image 2"));
    EXPECT_EQ(CWindowDriver::Capture(&grid), CWindowDriver::Capture(&plain));
}

TEST_F(ListViewGridTest, TheRowUnderTheMouseIsLitInItsFirstTwoColumns)
{
    // A colour outside the two tracked columns, to show that neither lighting nor clearing the row
    // touches it.
    const COLORREF own = RGB(10, 200, 10);
    grid.SetItemBkColour(1, 2, own);
    grid.SetHotTracking(true, kGridWhite, kGridHot);
    CRect cell;
    ASSERT_TRUE(grid.GetCellRect(1, 2, &cell));
    // The pointer is in the third column, yet the first two light up: the row decides.
    CWindowDriver::Move(&grid, CPoint(cell.left + 5, cell.top + 5));
    EXPECT_EQ(grid.GetItemBkColour(1, 0), kGridHot);
    EXPECT_EQ(grid.GetItemBkColour(1, 1), kGridHot);
    EXPECT_EQ(grid.GetItemBkColour(1, 2), own);
    ASSERT_TRUE(grid.GetCellRect(3, 0, &cell));
    CWindowDriver::Move(&grid, CPoint(cell.left + 5, cell.top + 5));
    EXPECT_EQ(grid.GetItemBkColour(1, 0), kGridWhite);
    EXPECT_EQ(grid.GetItemBkColour(1, 1), kGridWhite);
    EXPECT_EQ(grid.GetItemBkColour(3, 0), kGridHot);
    EXPECT_EQ(grid.GetItemBkColour(3, 1), kGridHot);
    EXPECT_EQ(grid.GetItemBkColour(1, 2), own);
    // Drawn at once, without a repaint of the grid.
    const QImage shot = CWindowDriver::Capture(&grid);
    EXPECT_EQ(PixelAt(shot, cell.left + 50, cell.top + 50), 0x0000ffu);

    // With tracking off the move returns before any colour is set, so row 2 stays white.
    grid.SetHotTracking(false, kGridWhite, kGridHot);
    ASSERT_TRUE(grid.GetCellRect(2, 0, &cell));
    CWindowDriver::Move(&grid, CPoint(cell.left + 5, cell.top + 5));
    EXPECT_EQ(grid.GetItemBkColour(2, 0), kGridWhite);
}
