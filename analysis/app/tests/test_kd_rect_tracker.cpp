// The analysis program's rectangle trackers: margins and minimum size,
// slant offsets, handles, dragging and square resizing, the two archive forms
// and the drawing at a zoom on an offscreen image.
#include "analysis/app/KDRectTracker.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <stdexcept>

using lanix::CKDAreaRectTracker;
using lanix::CKDRectTracker;

namespace {

CKDAreaRectTracker OnImage(int w, int h, RECT r)
{
    CKDAreaRectTracker t;
    t.SetBounds(w, h);
    t.SetTrackRect(r);
    return t;
}

TEST(LanixRectTracker, MarginsMinimumSizeAndOffsets)
{
    CKDRectTracker fresh;
    EXPECT_EQ(fresh.GetRect(), CRect(3, 3, 15, 15));
    EXPECT_EQ(fresh.GetHandle(7), CRect(12, 12, 18, 18));
    EXPECT_EQ(CKDRectTracker(true).GetHandle(7), CRect());   // the first form lays out no handles

    CKDRectTracker b;
    b.SetBounds(10, 500);
    EXPECT_EQ(b.GetBoundsWidth(), 18);
    EXPECT_EQ(b.GetBoundsHeight(), 500);

    struct Case { RECT in; CRect out; BOOL result; };
    const Case cases[] = {
        {{3, 3, 5, 5}, {3, 3, 15, 15}, TRUE},          // made 12 wide and high
        {{90, 90, 99, 99}, {90, 90, 97, 97}, TRUE},    // then kept 3 inside the bounds
        {{20, 30, 60, 70}, {20, 30, 60, 70}, TRUE},
        {{2, 30, 60, 70}, {10, 10, 40, 40}, FALSE},    // a left of 2 or less is refused
        {{30, 1, 60, 70}, {10, 10, 40, 40}, FALSE},
        {{50, 50, 50, 80}, {0, 0, 0, 0}, TRUE},         // an empty rectangle empties it
    };
    for (const Case& c : cases) {
        CKDRectTracker t;
        t.SetBounds(100, 100);
        t.SetTrackRect(RECT{10, 10, 40, 40});
        EXPECT_EQ(t.SetTrackRect(c.in), c.result) << c.in.left;
        EXPECT_EQ(t.GetRect(), c.out) << c.in.left;
    }

    // A slant of 10 on a 100-pixel image pulls a rectangle reaching 95 back to 87.
    CKDAreaRectTracker s = OnImage(100, 100, RECT{40, 10, 80, 50});
    s.SetOffsetX(10);
    ASSERT_EQ(s.GetOffsetX(), 10);
    s.SetTrackRect(RECT{60, 10, 95, 50});
    EXPECT_EQ(s.GetRect().right, 87);
    // Offsets are limited by the margins.
    s.SetOffsetX(-80);
    EXPECT_EQ(s.GetOffsetX(), 3 - 60);
    s.SetOffsetY(50);
    EXPECT_EQ(s.GetOffsetY(), 100 - 50 - 3);

    // Handles of the parallelogram (offset x 6, offset y 4) and its bounding box.
    CKDAreaRectTracker p = OnImage(200, 200, RECT{10, 20, 50, 60});
    p.SetOffsetX(6);
    p.SetOffsetY(4);
    const POINT centres[8] = {{10, 20}, {30, 22}, {50, 24}, {13, 40}, {53, 44}, {16, 60}, {36, 62}, {56, 64}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.GetHandle(i), CRect(centres[i].x - 3, centres[i].y - 3, centres[i].x + 3, centres[i].y + 3)) << i;
    EXPECT_THROW(p.GetHandle(8), std::out_of_range);
    RECT box;
    p.GetBoundingRect(box);
    EXPECT_EQ(CRect(box), CRect(10, 20, 56, 64));
    p.SetOffsetX(-6);
    p.GetBoundingRect(box);
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.right, 50);
}

class LanixRectTrackerMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_view.CreateEx(0, QStringLiteral("TrackerHost"), QString(), WS_POPUP, 0, 0, 100, 100, nullptr, 0));
    }
    void TearDown() override
    {
        if (CWnd::GetCapture())
            CWnd::ReleaseCapture();
        m_view.DestroyWindow();
    }
    CWnd m_view;
};

TEST_F(LanixRectTrackerMouse, HoverThenDragResizesOrMoves)
{
    CKDAreaRectTracker t = OnImage(100, 100, RECT{10, 10, 40, 30});
    // A press before the pointer passed over the shape does nothing.
    EXPECT_FALSE(t.BeginDrag(&m_view, 20, 20));

    // Square resizing by handle 7 with a move of (+5, +2): the larger move
    // goes to both sides, then the smaller extent less 1 makes the square.
    EXPECT_FALSE(t.Track(&m_view, 40, 30, true));
    EXPECT_EQ(t.GetHitPart(), 7);
    ASSERT_TRUE(t.BeginDrag(&m_view, 40, 30));
    EXPECT_EQ(CWnd::GetCapture(), &m_view);
    EXPECT_TRUE(t.Track(&m_view, 45, 32, true));
    EXPECT_EQ(t.GetRect(), CRect(10, 10, 34, 34));
    t.EndDrag(&m_view, 45, 32);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(t.GetHitPart(), CKDRectTracker::kHitNothing);

    // Free resizing by handle 2 (top right).
    CKDAreaRectTracker f = OnImage(100, 100, RECT{10, 10, 40, 30});
    f.OnMouseMove(&m_view, 40, 10);
    ASSERT_EQ(f.GetHitPart(), 2);
    f.OnMouseDown(&m_view, 40, 10);
    EXPECT_TRUE(f.OnMouseMove(&m_view, 50, 6));
    EXPECT_EQ(f.GetRect(), CRect(10, 6, 50, 30));
    f.OnMouseUp(&m_view, 50, 6);

    // The body moved by (-50, 0) from left 10 stops at the margin.
    CKDAreaRectTracker m = OnImage(100, 100, RECT{10, 10, 40, 30});
    m.OnMouseMove(&m_view, 25, 20);
    ASSERT_EQ(m.GetHitPart(), CKDRectTracker::kHitBody);
    m.OnMouseDown(&m_view, 25, 20);
    EXPECT_TRUE(m.OnMouseMove(&m_view, -25, 20));
    EXPECT_EQ(m.GetRect(), CRect(3, 10, 33, 30));
    EXPECT_TRUE(m.OnMouseMove(&m_view, 200, 90));   // and on the far sides too
    EXPECT_EQ(m.GetRect(), CRect(67, 77, 97, 97));
    m.OnMouseUp(&m_view, 200, 90);

    // Hovering outside leaves the hit part as it was.
    CKDAreaRectTracker h = OnImage(100, 100, RECT{10, 10, 40, 30});
    h.OnMouseMove(&m_view, 20, 20);
    h.OnMouseMove(&m_view, 80, 80);
    EXPECT_EQ(h.GetHitPart(), CKDRectTracker::kHitBody);
}

QByteArray Record(int32_t w, int32_t h, RECT r, int16_t ox, int16_t oy, double zx, double zy)
{
    QByteArray b;
    auto put = [&b](auto v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(w), put(h), put(r.left), put(r.top), put(r.right), put(r.bottom), put(ox), put(oy), put(zx), put(zy);
    return b;
}

TEST(LanixRectTracker, ArchiveForms)
{
    const QByteArray fixture = Record(300, 200, RECT{10, 20, 110, 120}, -4, 7, 1.5, 2.0);
    ASSERT_EQ(fixture.size(), 44);
    CKDAreaRectTracker t;
    {
        CMemFile in(fixture);
        CArchive ar(&in, CArchive::load);
        t.Serialize(ar);
    }
    EXPECT_EQ(t.GetRect(), CRect(10, 20, 110, 120));
    EXPECT_EQ(t.GetOffsetX(), -4);
    EXPECT_EQ(t.GetOffsetY(), 7);
    EXPECT_EQ(t.GetZoomY(), 2.0);
    CMemFile out;
    {
        CArchive ar(&out, CArchive::store);
        t.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(out.Data(), fixture);

    // Loading applies the margin and minimum rules again.
    CKDRectTracker clamped;
    {
        CMemFile in(Record(100, 100, RECT{90, 90, 99, 99}, 0, 0, 1.0, 1.0));
        CArchive ar(&in, CArchive::load);
        clamped.Serialize(ar);
    }
    EXPECT_EQ(clamped.GetRect(), CRect(90, 90, 97, 97));

    for (int cut : {0, 6, 20}) {
        CMemFile in(fixture.left(cut));
        CArchive ar(&in, CArchive::load);
        CKDRectTracker r;
        EXPECT_THROW(r.Serialize(ar), CArchiveException) << cut;
    }

    // The short form: 40 bytes without the offsets, the rectangle as stored.
    QByteArray shortForm = fixture.left(24) + fixture.mid(28);
    CKDRectTracker s;
    {
        CMemFile in(Record(100, 100, RECT{1, 2, 5, 6}, 0, 0, 1.0, 3.0).left(24) +
                    Record(0, 0, RECT{}, 0, 0, 1.0, 3.0).mid(28));
        CArchive ar(&in, CArchive::load);
        s.SerializeRect(ar);
    }
    EXPECT_EQ(s.GetRect(), CRect(1, 2, 5, 6));
    EXPECT_EQ(s.GetZoomY(), 3.0);
    CMemFile shortOut;
    {
        CArchive ar(&shortOut, CArchive::store);
        t.SerializeRect(ar);
        ar.Close();
    }
    EXPECT_EQ(shortOut.Data(), shortForm);
}

TEST(LanixRectTracker, DrawingAtAZoomWithAClip)
{
    CKDAreaRectTracker t = OnImage(200, 200, RECT{20, 20, 60, 50});
    t.SetOffsetX(10);
    CBitmap bitmap;
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    bitmap.Attach(image);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    // Zoom 2 with the view showing the image from (10, 10).
    t.Draw(&dc, nullptr, true, 2.0, 2.0, RECT{10, 10, 110, 110});
    if (const QByteArray folder = qgetenv("OZ_SAVE_DRAWINGS"); !folder.isEmpty())
        bitmap.m_image.save(QString::fromUtf8(folder) + QStringLiteral("/lanix_tracker.png"));
    const COLORREF lane = RGB(73, 207, 80);
    EXPECT_EQ(dc.GetPixel(40, 20), lane);    // top edge: (30, 10) image -> (20, 10) clipped -> x2
    EXPECT_EQ(dc.GetPixel(55, 80), lane);    // bottom edge, slanted by 10: from (30, 50) to (70, 50)
    EXPECT_EQ(dc.GetPixel(25, 80), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(21, 21), RGB(255, 255, 255));   // inside handle 0's white square
    EXPECT_EQ(t.GetHandle(0), CRect(17, 17, 23, 23));     // 3 image pixels at zoom 2

    // At half size the handles keep 3 view pixels: 6 image pixels each side,
    // and hit-testing follows the drawn size.
    t.Draw(&dc, nullptr, true, 0.5, 0.5, RECT{0, 0, 0, 0});
    EXPECT_EQ(t.GetHandle(0), CRect(14, 14, 26, 26));
    EXPECT_EQ(t.ImageToViewX(30), 15);

    // At zoom 1 a given rectangle is drawn in place of the tracker's own.
    CBitmap second;
    second.Attach(image);
    CDC plain;
    plain.CreateCompatibleDC(nullptr);
    plain.SelectObject(&second);
    const CRect given(100, 100, 150, 150);
    t.Draw(&plain, &given, false, 1.0, 1.0, RECT{0, 0, 0, 0});
    EXPECT_EQ(plain.GetPixel(120, 100), lane);
    EXPECT_EQ(plain.GetPixel(40, 20), RGB(0, 0, 0));
    EXPECT_EQ(t.GetRect(), CRect(20, 20, 60, 50));
}

} // namespace
