// The background line and the separations of the lane profile plot: adding,
// deleting and dragging points, the level form, sorted and numbered
// separations with their drags, and their drawing.
#include "analysis/od_colony/ProfileSeparation.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace lanix;

namespace {

struct Picture
{
    Picture(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(0xFF000000u);
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bitmap);
    }
    ~Picture() { dc.SelectObject(old); }
    int Count(const CRect& area, COLORREF colour)
    {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += dc.GetPixel(x, y) == colour;
        return n;
    }
    CBitmap bitmap;
    CDC dc;
    CBitmap* old = nullptr;
};

std::unique_ptr<CDefinedPoint> End(int x, int value)
{
    auto p = std::make_unique<CDefinedPoint>(x, value);
    p->SetLimits(x, x);   // the viewer's end points move only vertically
    return p;
}

std::vector<int> Positions(const CBrokenLine& line)
{
    std::vector<int> x;
    for (const auto& p : line.points)
        x.push_back(p->x);
    return x;
}

class ProfileOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_view.CreateEx(0, QStringLiteral("ProfileHost"), QString(), WS_POPUP, 0, 0, 320, 240, nullptr, 0));
        // Screen x = 10 + position, screen y = 205 - value; values 0 .. 255.
        m_line.SetMode(true, 200);
        m_line.AddPoint(End(0, 50));
        m_line.AddPoint(End(100, 50));
        m_line.SetDisplay(10, 205, 0, 1.0f, 255, &m_view);
        Layout();
    }
    void TearDown() override
    {
        m_line.RemoveAll();
        m_view.DestroyWindow();
    }
    void Layout()
    {
        Picture p(320, 240);
        m_line.Draw(&p.dc, 0, 0, 0, 0, 320, 220);
    }
    CWnd m_view;
    CBrokenLine m_line;
};

} // namespace

TEST_F(ProfileOverlay, AddingAndDeletingPoints)
{
    // Not more than 5 positions right of a point, or not more than 5 left of
    // the next one: nothing is added.
    for (int position : {3, 5, 95, 99}) {
        EXPECT_FALSE(m_line.OnLButtonDown(MK_LBUTTON, 10 + position, 100, 0, 0, &m_view)) << position;
        EXPECT_EQ(m_line.GetCount(), 2u);
    }
    // Past the last point the line keeps its ends.
    EXPECT_FALSE(m_line.OnLButtonDown(MK_LBUTTON, 10 + 150, 100, 0, 0, &m_view));
    // 6 positions right of the first point, at the clicked value.
    EXPECT_TRUE(m_line.OnLButtonDown(MK_LBUTTON, 16, 105, 0, 0, &m_view));
    EXPECT_EQ(Positions(m_line), (std::vector<int>{0, 6, 100}));
    EXPECT_EQ(m_line.points[1]->value, 100);
    ASSERT_TRUE(m_line.points[1]->tooltip);
    // The nearest point far enough to the left wins; scrolling counts.
    EXPECT_TRUE(m_line.OnLButtonDown(MK_LBUTTON, 84, 150, 10, 0, &m_view));
    EXPECT_EQ(Positions(m_line), (std::vector<int>{0, 6, 84, 100}));
    EXPECT_EQ(m_line.points[2]->xMin, 8);
    EXPECT_EQ(m_line.points[2]->xMax, 98);
    EXPECT_EQ(m_line.points[1]->xMax, 82);

    // A right click deletes an inner point, never an end.
    Layout();
    EXPECT_FALSE(m_line.OnRButtonDown(0, 10, 155, &m_view));
    EXPECT_FALSE(m_line.OnRButtonDown(0, 110, 155, &m_view));
    EXPECT_TRUE(m_line.OnRButtonDown(0, 16, 105, &m_view));
    EXPECT_EQ(Positions(m_line), (std::vector<int>{0, 84, 100}));
    EXPECT_EQ(m_line.points[1]->xMin, 2);

    // Inserting by position takes a point between two others only.
    EXPECT_TRUE(m_line.InsertPoint(std::make_unique<CDefinedPoint>(50, 10), &m_view));
    EXPECT_FALSE(m_line.InsertPoint(std::make_unique<CDefinedPoint>(150, 10), &m_view));
    EXPECT_EQ(Positions(m_line), (std::vector<int>{0, 50, 84, 100}));
}

// A point put in by position is drawn at its value on the line's scales, as
// the ends are: the segments to it stay at the level of the line.
TEST_F(ProfileOverlay, APointInsertedByPositionIsDrawnAtItsValue)
{
    ASSERT_TRUE(m_line.InsertPoint(std::make_unique<CDefinedPoint>(40, 60), &m_view));
    const CDefinedPoint& added = *m_line.points[1];
    EXPECT_EQ(added.ScreenPoint(0, 0).x, 50);
    EXPECT_EQ(added.ScreenPoint(0, 0).y, 145);
    EXPECT_EQ(added.xMin, 2);
    EXPECT_EQ(added.xMax, 98);
    Picture p(320, 240);
    m_line.Draw(&p.dc, 0, 0, 0, 0, 320, 220);
    const COLORREF line = RGB(200, 0, 0);
    EXPECT_EQ(p.Count(CRect(0, 0, 320, 130), line), 0) << "nothing drawn above the line's values";
    EXPECT_GT(p.Count(CRect(0, 140, 320, 160), line), 50);
}

TEST_F(ProfileOverlay, DraggingKeepsValuesAndNeighbours)
{
    ASSERT_TRUE(m_line.OnLButtonDown(MK_LBUTTON, 60, 100, 0, 0, &m_view));   // a point (50, 105)
    Layout();
    CDefinedPoint& p = *m_line.points[1];
    ASSERT_EQ(p.handle, CRect(55, 95, 65, 105));
    EXPECT_FALSE(m_line.OnLButtonDown(MK_LBUTTON, 60, 100, 0, 0, &m_view));   // grabbed, not added
    EXPECT_EQ(m_line.GetCount(), 3u);
    EXPECT_EQ(m_line.OnMouseMove(MK_LBUTTON, 300, -500, &m_view), &p);
    EXPECT_EQ(p.value, 255);   // never above the highest value
    EXPECT_EQ(p.x, 98);        // nor within 2 positions of the next point
    EXPECT_EQ(m_line.OnMouseMove(MK_LBUTTON, -100, 1000, &m_view), &p);
    EXPECT_EQ(p.value, 0);
    EXPECT_EQ(p.x, 2);
    ASSERT_TRUE(p.tooltip);
    EXPECT_EQ(p.tooltip->GetText(), QStringLiteral(" 0 "));
    EXPECT_TRUE(p.tooltip->IsWindowVisible());
    EXPECT_EQ(p.tooltip->GetPlace().x, -90);
    EXPECT_TRUE(m_line.OnLButtonUp(&m_view));
    EXPECT_FALSE(p.tooltip->IsWindowVisible());
    EXPECT_FALSE(m_line.OnLButtonUp(&m_view));

    // An end point only moves up and down.
    Layout();
    CDefinedPoint& end = *m_line.points[2];
    ASSERT_FALSE(m_line.OnLButtonDown(MK_LBUTTON, 110, 155, 0, 0, &m_view));
    ASSERT_EQ(end.dragging, 1);
    m_line.OnMouseMove(MK_LBUTTON, 200, 100, &m_view);
    EXPECT_EQ(end.x, 100);
    EXPECT_EQ(end.value, 105);
    // Moving without the button ends the drag.
    EXPECT_EQ(m_line.OnMouseMove(0, 250, 120, &m_view), nullptr);
    EXPECT_EQ(end.value, 105);
}

TEST(ProfileLine, LevelFormAndDrawing)
{
    CBrokenLine level;
    level.SetMode(false, 150);
    EXPECT_TRUE(level.AddPoint(std::make_unique<CDefinedPoint>(0, 40)));
    EXPECT_FALSE(level.AddPoint(std::make_unique<CDefinedPoint>(10, 40)));
    EXPECT_EQ(level.GetCount(), 1u);
    level.SetDisplay(10, 205, 0, 2.0f, 100, nullptr);   // screen y = 205 - 2 value
    Picture p(320, 240);
    level.Draw(&p.dc, 0, 0, 0, 0, 320, 220);
    const COLORREF point = RGB(255, 128, 0), line = RGB(200, 0, 0);
    // Both handles (at positions 0 and 150) and the line between them.
    EXPECT_EQ(p.dc.GetPixel(6, 125), point);     // the first handle's left tick
    EXPECT_EQ(p.dc.GetPixel(160, 121), point);   // the end handle's top tick
    EXPECT_EQ(p.dc.GetPixel(80, 125), line);
    // A press at the level's height anywhere along it grabs it.
    CDefinedPoint& only = *level.points.front();
    EXPECT_FALSE(level.OnLButtonDown(MK_LBUTTON, 30, 100, 0, 0, nullptr));
    EXPECT_EQ(level.armed, 0);
    EXPECT_FALSE(level.OnLButtonDown(MK_LBUTTON, 120, 127, 0, 0, nullptr));
    EXPECT_EQ(level.armed, 1);
    EXPECT_EQ(level.OnMouseMove(MK_LBUTTON, 120, 105, nullptr), &only);
    EXPECT_EQ(only.value, 50);
    EXPECT_TRUE(level.OnLButtonUp(nullptr));
    EXPECT_EQ(level.armed, 0);
    // Out of the strip and not grabbed: nothing.
    EXPECT_EQ(level.OnMouseMove(0, 250, 10, nullptr), nullptr);

    // Segments of the editable line stop at the plot.
    CBrokenLine editable;
    editable.SetMode(true, 300);
    editable.AddPoint(End(0, 0));
    editable.AddPoint(End(200, 100));
    editable.SetDisplay(10, 205, 0, 1.0f, 255, nullptr);
    Picture q(320, 240);
    editable.Draw(&q.dc, 0, 0, 0, 120, 320, 220);
    EXPECT_EQ(q.Count(CRect(0, 0, 320, 120), line), 0);
    EXPECT_GT(q.Count(CRect(0, 120, 320, 220), line), 50);
}

TEST(ProfileSeparations, NumberingSortingAndLimits)
{
    CListSeparation list;
    list.SetGap(3);
    EXPECT_FALSE(list.AddSeparation(50, 52, 1, false));   // shorter than 3 positions
    EXPECT_TRUE(list.AddSeparation(100, 150, 1, false));
    EXPECT_TRUE(list.AddSeparation(200, 250, 2, false));
    // One before all others becomes number 1; the others move up.
    EXPECT_TRUE(list.AddSeparation(10, 40, 1, true));
    ASSERT_EQ(list.GetCount(), 3);
    std::vector<int> numbers, starts;
    CSeparation* s = nullptr;
    for (BOOL more = list.GetFirst(s); more; more = list.GetNext(s)) {
        numbers.push_back(s->number);
        starts.push_back(s->start);
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(starts, (std::vector<int>{10, 100, 200}));
    // An overlapping one is not taken by the sorted insertion of one member.
    CListSeparation single;
    single.AddSorted(std::make_unique<CSeparation>(10, 40, 1, false));
    EXPECT_FALSE(single.AddSorted(std::make_unique<CSeparation>(30, 60, 2, false)));
    EXPECT_TRUE(single.AddSorted(std::make_unique<CSeparation>(41, 60, 2, false)));
    // Added by the user and not taken: the others keep their numbers.
    CListSeparation two;
    two.AddSeparation(10, 40, 1, false);
    EXPECT_FALSE(two.AddSeparation(30, 60, 0, false));
    ASSERT_TRUE(two.GetAt(1, s));
    EXPECT_EQ(s->number, 1);
    EXPECT_EQ(two.GetCount(), 1);

    list.SetDisplay(10, 0, 300);
    list.UpdateLimits();
    ASSERT_TRUE(list.GetAt(2, s));
    EXPECT_EQ(s->lowerLimit, 40);
    EXPECT_EQ(s->upperLimit, 200);
    ASSERT_TRUE(list.GetAt(3, s));
    EXPECT_EQ(s->upperLimit, 300);

    // Removing renumbers the later ones.
    int a, b;
    uint8_t h;
    EXPECT_FALSE(list.RemoveAt(4, a, b, h));
    EXPECT_TRUE(list.RemoveAt(1, a, b, h));
    EXPECT_EQ(a, 10);
    EXPECT_EQ(h, 1);
    ASSERT_TRUE(list.GetAt(1, s));
    EXPECT_EQ(s->number, 1);
    EXPECT_EQ(s->start, 100);
}

TEST(ProfileSeparations, DraggingAndDrawing)
{
    CListSeparation list;
    list.SetGap(3);
    list.AddSeparation(10, 40, 1, false);
    list.AddSeparation(100, 150, 2, false);
    list.AddSeparation(200, 251, 3, false);
    list.SetDisplay(10, 0, 300);
    list.UpdateLimits();
    Picture p(400, 120);
    list.Draw(&p.dc, 0, 0, 0, 0, 400, 100, 0);
    CSeparation* s = nullptr;
    ASSERT_TRUE(list.GetAt(2, s));
    EXPECT_EQ(s->bar, CRect(110, 88, 161, 100));
    EXPECT_EQ(s->startHandle, CRect(107, 1, 118, 88));
    EXPECT_EQ(s->endHandle, CRect(157, 11, 168, 88));
    // The bar's colour, its label and the boundaries.
    EXPECT_EQ(p.dc.GetPixel(115, 95), RGB(100, 100, 200));
    EXPECT_GT(p.Count(s->bar, RGB(220, 220, 220)), 0);
    EXPECT_EQ(p.dc.GetPixel(110, 50), RGB(254, 127, 0));
    EXPECT_EQ(p.dc.GetPixel(160, 5), RGB(0, 0, 0));   // the end boundary starts lower

    // The start edge stops gap positions after the previous end and before
    // its own end.
    ASSERT_TRUE(list.OnLButtonDown(MK_LBUTTON, 112, 50, 0, 0, nullptr, false));
    EXPECT_EQ(s->dragMode, 2);
    EXPECT_EQ(list.OnMouseMove(MK_LBUTTON, -100, 50, nullptr, false), s);
    EXPECT_EQ(s->start, 43);
    list.OnMouseMove(MK_LBUTTON, 500, 50, nullptr, false);
    EXPECT_EQ(s->start, 147);
    EXPECT_TRUE(list.OnLButtonUp(nullptr));
    EXPECT_EQ(s->dragging, 0);
    // A bar of odd width moved against the end loses one position.
    CSeparation* last = nullptr;
    ASSERT_TRUE(list.GetAt(3, last));
    list.Draw(&p.dc, 0, 0, 0, 0, 400, 100, 0);
    ASSERT_TRUE(list.OnLButtonDown(MK_LBUTTON, 230, 95, 0, 0, nullptr, false));
    EXPECT_EQ(last->dragMode, 1);
    list.OnMouseMove(MK_LBUTTON, 400, 95, nullptr, false);
    EXPECT_EQ(last->end, 297);
    EXPECT_EQ(last->start, 247);
    list.OnLButtonUp(nullptr);

    // The hatching toggle works on the whole column.
    ASSERT_TRUE(list.GetAt(1, s));
    EXPECT_TRUE(list.OnLButtonDown(MK_LBUTTON, 30, 20, 0, 0, nullptr, true));
    EXPECT_EQ(s->hatched, 1);
    int index = 0;
    EXPECT_TRUE(list.FindAt(30, 20, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.FindAt(80, 20, index));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(list.FindInsertIndex(80, index));
    EXPECT_EQ(index, 2);

    // A label wider than its bar is left out.
    CListSeparation narrow;
    narrow.AddSeparation(100, 103, 1, false);
    narrow.SetDisplay(10, 0, 300);
    Picture q(400, 120);
    narrow.Draw(&q.dc, 0, 0, 0, 0, 400, 100, 0);
    ASSERT_TRUE(narrow.GetAt(1, s));
    EXPECT_EQ(q.Count(s->bar, RGB(220, 220, 220)), 0);

    // The lane viewer's boundary lines and hit rectangles.
    CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
    CPen* old = q.dc.SelectObject(&pen);
    list.DrawBoundaries(&q.dc, 0, 0, 0, 10, 400, 100, 0);
    q.dc.SelectObject(old);
    ASSERT_TRUE(list.GetAt(2, s));
    CRect sb, eb;
    s->GetBoundaryRects(sb, eb);
    EXPECT_EQ(sb, CRect(146, 9, 152, 99));
    EXPECT_EQ(eb, CRect(148, 9, 155, 99));
    EXPECT_EQ(q.dc.GetPixel(147, 50), RGB(0, 255, 0));
}
