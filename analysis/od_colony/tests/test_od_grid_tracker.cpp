// The plate grid's drawing geometry (lines, wells, labels, gap handles), its
// row, column and gap-edge drags, the frame move against the resize, and the
// drawing itself on an offscreen picture.
#include "analysis/od_colony/OdRect.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace lanix;

namespace {

CKDAutoDoRectTracker Grid(RECT frame, bool autoOD, int rows, int columns, int first, int second)
{
    CKDAutoDoRectTracker g;
    g.SetBounds(800, 600);
    g.SetTrackRect(frame);
    g.autoOD = autoOD ? 1 : 0;
    g.rows = rows;
    g.columns = columns;
    g.firstSize = first;
    g.secondSize = second;
    g.RebuildGrid();
    return g;
}

using Pos = std::vector<uint16_t>;

bool Same(const CKDAutoDoRectTracker::Segment& s, POINT a, POINT b)
{
    return s.from.x == a.x && s.from.y == a.y && s.to.x == b.x && s.to.y == b.y;
}

} // namespace

TEST(OdGridTracker, LabelsLeftOrRightOfTheFrame)
{
    // The default plate: labels 3 characters of 7 pixels, 14 high. A frame
    // at 10 pixels from the image border has no room on the left or above.
    CKDAutoDoRectTracker plate = Grid(RECT{10, 10, 410, 310}, false, 1, 2, 1, 3);
    ASSERT_EQ(plate.columnPositions, (Pos{111, 311}));
    plate.LayoutLabels(7, 14);
    ASSERT_EQ(plate.rowLabelRects.size(), 1u);
    ASSERT_EQ(plate.columnLabelRects.size(), 2u);
    EXPECT_EQ(plate.rowLabelRects[0], CRect(410, 154, 431, 168));
    EXPECT_EQ(plate.columnLabelRects[0], CRect(101, 312, 122, 326));
    EXPECT_EQ(plate.columnLabelRects[1], CRect(301, 312, 322, 326));
    // With room the labels go left of and above the frame.
    plate.SetTrackRect(RECT{60, 60, 460, 360});
    plate.RebuildGrid();
    plate.LayoutLabels(7, 14);
    EXPECT_EQ(plate.rowLabelRects[0], CRect(39, 204, 60, 218));
    EXPECT_EQ(plate.columnLabelRects[0], CRect(151, 46, 172, 60));

    // Texts: rows numbered and columns lettered, or the other way round.
    EXPECT_EQ(plate.RowLabel(9), QStringLiteral("10 "));
    EXPECT_EQ(plate.ColumnLabel(0), QStringLiteral(" A "));
    EXPECT_EQ(plate.ColumnLabel(26), QStringLiteral("AA "));
    plate.lettersOnRows = 1;
    EXPECT_EQ(plate.RowLabel(1), QStringLiteral(" B "));
    EXPECT_EQ(plate.ColumnLabel(11), QStringLiteral("12 "));

    // Automatic OD grid, sheared: row labels follow their row's stagger and
    // the shear of their height.
    CKDAutoDoRectTracker od = Grid(RECT{30, 40, 130, 140}, true, 3, 2, 1, 2);
    od.SetOffsetX(10);
    od.LayoutLabels(7, 14);
    // Row 1: centre (75 + 104) / 2 = 89, shifted (89 - 40) * 10 / 100 = 4,
    // pushed down 1; column 1: centre 105 above the frame, pushed right 0.
    EXPECT_EQ(od.rowLabelRects[1], CRect(13, 83, 34, 97));
    EXPECT_EQ(od.columnLabelRects[1], CRect(95, 26, 116, 40));
}

TEST(OdGridTracker, GridLinesWellsAndGapHandles)
{
    // 3 rows of 33 pixels on a 100-pixel-high frame: the last row is 1 pixel
    // taller than the first, so the lines of rows 2 and 3 drop by 1.
    CKDAutoDoRectTracker od = Grid(RECT{10, 20, 110, 120}, true, 3, 2, 1, 2);
    ASSERT_EQ(od.rowPositions, (Pos{20, 51, 55, 84, 88, 120}));
    EXPECT_EQ(od.RowStagger(), 1);
    EXPECT_EQ(od.ColumnStagger(), 0);
    std::vector<CKDAutoDoRectTracker::Segment> lines = od.GridLines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_TRUE(Same(lines[0], {10, 20}, {110, 20}));
    EXPECT_TRUE(Same(lines[1], {10, 51}, {110, 51}));
    EXPECT_TRUE(Same(lines[2], {10, 56}, {110, 56}));
    EXPECT_TRUE(Same(lines[4], {10, 89}, {110, 89}));
    EXPECT_TRUE(Same(lines[5], {10, 120}, {110, 120}));   // never below the frame
    // Sheared by 10 to the right: each row line moves with its height.
    od.SetOffsetX(10);
    lines = od.GridLines();
    EXPECT_TRUE(Same(lines[2], {13, 56}, {113, 56}));
    EXPECT_TRUE(Same(lines[8], {61, 20}, {71, 120}));      // column edge 61, bottom end shifted
    EXPECT_TRUE(Same(lines[9], {110, 20}, {120, 120}));

    // Wells: one pixel wider than high, centred with the shear.
    CKDAutoDoRectTracker plate = Grid(RECT{10, 10, 410, 310}, false, 1, 2, 1, 3);
    plate.SetOffsetY(20);
    const std::vector<CRect> wells = plate.WellBoxes(3);
    ASSERT_EQ(wells.size(), 2u);
    EXPECT_EQ(wells[0], CRect(108, 163, 115, 169));   // (111, 161 + 101 * 20 / 400)
    EXPECT_EQ(wells[1], CRect(308, 173, 315, 179));   // (311, 161 + 301 * 20 / 400)
    plate.LayoutGapHandles(nullptr);
    EXPECT_TRUE(plate.rowGapRects.empty());

    // Gap handles left of and above a frame with room, two per row and
    // column, the outer ones placed but not joined.
    CKDAutoDoRectTracker g = Grid(RECT{30, 40, 130, 140}, true, 3, 2, 1, 2);
    ASSERT_EQ(g.rowPositions, (Pos{40, 71, 75, 104, 108, 140}));
    ASSERT_EQ(g.columnPositions, (Pos{30, 79, 81, 130}));
    std::vector<CKDAutoDoRectTracker::Segment> joins;
    g.LayoutGapHandles(&joins);
    ASSERT_EQ(g.rowGapRects.size(), 6u);
    ASSERT_EQ(g.columnGapRects.size(), 4u);
    EXPECT_EQ(g.rowGapRects[1], CRect(12, 68, 18, 74));
    EXPECT_EQ(g.columnGapRects[1], CRect(76, 22, 82, 28));
    ASSERT_EQ(joins.size(), 6u);
    EXPECT_TRUE(Same(joins[0], {18, 71}, {30, 71}));
    EXPECT_TRUE(Same(joins[4], {79, 28}, {79, 40}));
    // Against the image border they go right of and below the frame.
    CKDAutoDoRectTracker e = Grid(RECT{10, 10, 110, 110}, true, 2, 2, 1, 2);
    e.SetOffsetY(4);
    e.LayoutGapHandles(nullptr);
    EXPECT_EQ(e.rowGapRects[1], CRect(128, 59, 134, 65));   // edge 58, dropped 4 on the right side
    EXPECT_EQ(e.columnGapRects[1], CRect(56, 129, 62, 135)); // edge 59, dropped 49 * 4 / 100 = 1
}

TEST(OdGridTracker, RowColumnAndEdgeDrags)
{
    // Gap edge: inner edges only, at least 1 after the previous edge and 2
    // before the next.
    CKDAutoDoRectTracker g = Grid(RECT{30, 40, 130, 140}, true, 3, 2, 1, 2);
    g.LayoutLabels(7, 14);
    g.LayoutGapHandles(nullptr);
    EXPECT_TRUE(g.OnLButtonDown(nullptr, 15, 70));
    EXPECT_EQ(g.dragKind, 3);
    EXPECT_EQ(g.dragIndex, 1);
    EXPECT_TRUE(g.OnMouseMove(nullptr, 15, 200));
    EXPECT_EQ(g.rowPositions[1], 73);
    EXPECT_TRUE(g.OnMouseMove(nullptr, 15, -100));
    EXPECT_EQ(g.rowPositions[1], 41);
    EXPECT_TRUE(g.OnLButtonUp(nullptr, 15, -100));
    EXPECT_EQ(g.dragKind, 0);
    // The outer edge's handle does not start a drag.
    g.OnLButtonDown(nullptr, 15, 40);
    EXPECT_EQ(g.dragKind, 0);
    // Column edge 2 (left edge of the second column) moved right: stops 2
    // before the next edge, the frame's.
    EXPECT_TRUE(g.OnLButtonDown(nullptr, 83, 25));
    EXPECT_EQ(g.dragKind, 4);
    g.OnMouseMove(nullptr, 300, 25);
    EXPECT_EQ(g.columnPositions, (Pos{30, 79, 128, 130}));
    g.OnLButtonUp(nullptr, 300, 25);

    // A middle row dragged by its label: both edges move, kept inside the
    // neighbours (top at most 2 before the next row, bottom at most 1).
    CKDAutoDoRectTracker r = Grid(RECT{30, 40, 130, 140}, true, 3, 2, 1, 2);
    r.LayoutLabels(7, 14);
    ASSERT_EQ(r.rowLabelRects[1], CRect(9, 83, 30, 97));
    EXPECT_TRUE(r.OnLButtonDown(nullptr, 10, 90));
    EXPECT_EQ(r.dragKind, 1);
    r.OnMouseMove(nullptr, 10, 95);
    EXPECT_EQ(r.rowPositions, (Pos{40, 71, 80, 107, 108, 140}));
    r.OnMouseMove(nullptr, 10, 200);
    EXPECT_EQ(r.rowPositions, (Pos{40, 71, 106, 107, 108, 140}));
    r.OnLButtonUp(nullptr, 10, 200);
    // The first row keeps its top edge; its bottom stays above the next row.
    EXPECT_TRUE(r.OnLButtonDown(nullptr, 10, 50));
    r.OnMouseMove(nullptr, 10, -50);
    EXPECT_EQ(r.rowPositions[0], 40);
    EXPECT_EQ(r.rowPositions[1], 41);
    r.OnMouseMove(nullptr, 10, 500);
    EXPECT_EQ(r.rowPositions[1], 105);
    r.OnLButtonUp(nullptr, 10, 500);
    // One row: nothing moves.
    CKDAutoDoRectTracker one = Grid(RECT{30, 40, 130, 140}, true, 1, 2, 1, 2);
    one.LayoutLabels(7, 14);
    ASSERT_TRUE(one.OnLButtonDown(nullptr, 10, 90));
    one.OnMouseMove(nullptr, 10, 100);
    EXPECT_EQ(one.rowPositions, (Pos{40, 140}));

    // Plate: a well column stays inside the frame and 2 radii from its
    // neighbour.
    CKDAutoDoRectTracker plate = Grid(RECT{10, 10, 410, 310}, false, 1, 2, 1, 3);
    plate.LayoutLabels(7, 14);
    EXPECT_TRUE(plate.OnLButtonDown(nullptr, 105, 315));
    EXPECT_EQ(plate.dragKind, 2);
    plate.OnMouseMove(nullptr, -200, 315);
    EXPECT_EQ(plate.columnPositions, (Pos{13, 311}));
    plate.OnMouseMove(nullptr, 1000, 315);
    EXPECT_EQ(plate.columnPositions, (Pos{305, 311}));
    plate.OnLButtonUp(nullptr, 1000, 315);
    EXPECT_TRUE(plate.OnLButtonDown(nullptr, 305, 315));
    plate.OnMouseMove(nullptr, 2000, 315);
    EXPECT_EQ(plate.columnPositions, (Pos{305, 407}));
    plate.OnLButtonUp(nullptr, 2000, 315);
    // The row dragged by its label right of the frame.
    EXPECT_TRUE(plate.OnLButtonDown(nullptr, 415, 160));
    plate.OnMouseMove(nullptr, 415, -1000);
    EXPECT_EQ(plate.rowPositions, (Pos{13}));
}

class OdGridTrackerFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_view.CreateEx(0, QStringLiteral("GridHost"), QString(), WS_POPUP, 0, 0, 100, 100, nullptr, 0));
    }
    void TearDown() override
    {
        if (CWnd::GetCapture())
            CWnd::ReleaseCapture();
        m_view.DestroyWindow();
    }
    CWnd m_view;
};

TEST_F(OdGridTrackerFrame, MovingKeepsDraggedRowsResizingRebuilds)
{
    CKDAutoDoRectTracker g = Grid(RECT{30, 40, 130, 140}, true, 3, 2, 1, 2);
    g.rowPositions[1] = 60;   // a dragged edge
    g.UpdateHandles();
    // Move the body by (5, 7).
    g.OnMouseMove(&m_view, 80, 90);
    ASSERT_TRUE(g.OnLButtonDown(&m_view, 80, 90));
    EXPECT_TRUE(g.OnMouseMove(&m_view, 85, 97));
    g.OnLButtonUp(&m_view, 85, 97);
    EXPECT_EQ(g.GetRect(), CRect(35, 47, 135, 147));
    EXPECT_EQ(g.rowPositions, (Pos{47, 67, 82, 111, 115, 147}));
    EXPECT_EQ(g.columnPositions, (Pos{35, 84, 86, 135}));
    // Resize by the bottom-right handle: a regular grid again.
    g.UpdateHandles();
    g.OnMouseMove(&m_view, 135, 147);
    ASSERT_EQ(g.GetHitPart(), 7);
    ASSERT_TRUE(g.OnLButtonDown(&m_view, 135, 147));
    EXPECT_TRUE(g.OnMouseMove(&m_view, 140, 147));
    g.OnLButtonUp(&m_view, 140, 147);
    EXPECT_EQ(g.GetRect(), CRect(35, 47, 140, 147));
    EXPECT_EQ(g.rowPositions, (Pos{47, 78, 82, 111, 115, 147}));
    EXPECT_EQ(g.columnPositions, (Pos{35, 86, 88, 140}));
}

TEST(OdGridTracker, DrawsOnAnOffscreenPicture)
{
    QImage image(460, 360, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    CBitmap bitmap;
    bitmap.Attach(image);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    const COLORREF lane = RGB(73, 207, 80), yellow = RGB(255, 255, 0);
    CPen pen(PS_SOLID, 1, lane);
    CPen* oldPen = dc.SelectObject(&pen);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);

    CKDAutoDoRectTracker g = Grid(RECT{30, 40, 130, 140}, true, 3, 2, 1, 2);
    g.Draw(&dc, false, 1.0, 1.0, RECT{0, 0, 0, 0});
    EXPECT_EQ(dc.GetPixel(80, 76), lane);      // second row's top line, dropped by 1
    EXPECT_EQ(dc.GetPixel(80, 75), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(12, 70), yellow);    // gap handle of the first inner row edge
    EXPECT_EQ(dc.GetPixel(24, 71), yellow);    // and its join to the frame
    EXPECT_EQ(dc.GetPixel(12, 40), RGB(0, 0, 0));   // the outer edge's handle is not drawn
    ASSERT_EQ(g.rowLabelRects.size(), 3u);
    const CRect row = g.rowLabelRects[0], column = g.columnLabelRects[0];
    EXPECT_EQ(dc.GetPixel(row.left, row.top), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(column.left, column.top), RGB(0, 0, 255));
    if (const QByteArray folder = qgetenv("OZ_SCREENSHOTS"); !folder.isEmpty())
        bitmap.m_image.save(QString::fromUtf8(folder) + QStringLiteral("/od_grid_auto.png"));

    // A plate at zoom 2: outer circles in the caller's pen, inner ones yellow.
    bitmap.m_image.fill(0xFF000000u);
    CKDAutoDoRectTracker plate = Grid(RECT{10, 10, 210, 160}, false, 1, 2, 10, 20);
    plate.Draw(&dc, true, 2.0, 2.0, RECT{0, 0, 0, 0});
    // Wells at (61, 86) and (161, 86): the inner circle's top at y 76, the
    // outer one's at 66, in the view twice as far.
    EXPECT_EQ(dc.GetPixel(122, 152), yellow);
    EXPECT_EQ(dc.GetPixel(122, 132), lane);
    EXPECT_EQ(dc.GetPixel(322, 152), yellow);
    if (const QByteArray folder = qgetenv("OZ_SCREENSHOTS"); !folder.isEmpty())
        bitmap.m_image.save(QString::fromUtf8(folder) + QStringLiteral("/od_grid_plate.png"));
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

TEST_F(OdGridTrackerFrame, APressOnACornerUnderTheLabelsResizesTheFrame)
{
    // Labels of 8-pixel characters 16 high: the last row's stands right of
    // the frame, over its bottom-right corner.
    CKDAutoDoRectTracker plate = Grid(RECT{24, 24, 168, 120}, false, 8, 12, 1, 3);
    plate.LayoutLabels(8, 16);
    plate.UpdateHandles();
    ASSERT_TRUE(plate.rowLabelRects.back().PtInRect(POINT{168, 120}));
    const Pos rowsBefore = plate.rowPositions;
    // Pressed without a hover first, as after a click elsewhere.
    ASSERT_TRUE(plate.OnLButtonDown(&m_view, 168, 120));
    EXPECT_TRUE(plate.OnMouseMove(&m_view, 312, 216));
    plate.OnLButtonUp(&m_view, 312, 216);
    EXPECT_EQ(plate.GetRect(), CRect(24, 24, 312, 216)) << "the corner, not the last row, follows the mouse";
    EXPECT_EQ(plate.rowPositions.size(), rowsBefore.size());
    EXPECT_EQ(plate.rowPositions.back(), 24 + 12 + 1 + 24 * 7) << "a regular grid again";
}
