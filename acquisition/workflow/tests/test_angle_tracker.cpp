// The rotation-angle tracker: the angle measured from either axis with its
// limit, the line and handles it lays out, dragging, its archive form and
// its drawing on an offscreen image.
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/KDAngleTracker.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/core/Exceptions.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr COLORREF kReference = RGB(255, 0, 0), kLine = RGB(0, 255, 0), kArc = RGB(0, 0, 255);

class AngleTracker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::toolkit::Env().skinColour = [](uint32_t n) {
            return n == CKDAngleTracker::DEF_COL_PEN_REFANGLE ? kReference
                : n == CKDAngleTracker::DEF_COL_PEN_ROTANGLE  ? kLine
                : n == CKDAngleTracker::DEF_COL_PEN_VISUANGLE ? kArc
                                                              : COLORREF(0);
        };
    }
    void TearDown() override { oz::toolkit::ResetEnv(); }
};

TEST_F(AngleTracker, AngleFromEitherAxisWithinTheLimit)
{
    struct Case { bool horizontal; CPoint point; double limit, angle; };
    const double d = 360.0 / 6.28318;   // the tracker's own degree factor
    const Case cases[] = {
        {true, {200, 90}, 90.0, std::atan2(10.0, 100.0) * d},
        {true, {0, 110}, 90.0, std::atan2(10.0, 100.0) * d},     // left and below: rising to the right too
        {true, {200, 110}, 90.0, -std::atan2(10.0, 100.0) * d},
        {true, {100, 40}, 90.0, 0.0},                            // straight above the centre: 0
        {true, {100, 170}, 90.0, 0.0},                           // and straight below
        {false, {110, 200}, 90.0, std::atan2(10.0, 100.0) * d},  // lower end right of the centre: positive
        {false, {90, 0}, 90.0, std::atan2(10.0, 100.0) * d},     // upper end left of it: positive
        {false, {110, 0}, 90.0, -std::atan2(10.0, 100.0) * d},
        {false, {50, 100}, 90.0, 0.0},                           // on the horizontal axis: 0
        {true, {200, 0}, 20.0, 20.0},                            // 45 degrees stops at the limit
        {true, {200, 200}, 20.0, -20.0},
    };
    for (const Case& c : cases) {
        CKDAngleTracker t;
        t.SetBounds(0, 0, 200, 200);
        t.Init(100, 100);
        t.SetLimit(c.limit);
        t.SetHorizontalReference(c.horizontal);
        t.ComputeAngle(c.point.x, c.point.y);
        EXPECT_NEAR(t.GetAngle(), c.angle, 1e-9) << c.point.x << "," << c.point.y << " h" << c.horizontal;
    }
}

TEST_F(AngleTracker, LineAndHandlesFollowTheAngle)
{
    CKDAngleTracker t;
    t.SetBounds(0, 0, 300, 400);   // diagonal 500, handles at trunc(hypot(37, 50)) = 62
    t.Init(150, 200);
    t.SetAngle(30.0);
    CPoint pts[2];
    int n = 0;
    t.GetLinePoints(pts, n);
    ASSERT_EQ(n, 2);
    const double r = 30.0 * 6.28318 / 360.0;
    EXPECT_EQ(pts[1], CPoint(150 + int(500 * std::cos(r)), 200 - int(500 * std::sin(r))));
    EXPECT_EQ(pts[0], CPoint(150 - int(500 * std::cos(r)), 200 + int(500 * std::sin(r))));
    EXPECT_EQ(t.GetHandleB(), CPoint(150 + int(62 * std::cos(r)), 200 - int(62 * std::sin(r))));
    EXPECT_EQ(t.GetHandleA(), CPoint(150 - int(62 * std::cos(r)), 200 + int(62 * std::sin(r))));

    // The vertical reference turns the same angle from the downward axis.
    t.SetHorizontalReference(false);
    t.SetAngle(10.0);
    t.GetLinePoints(pts, n);
    const double s = 10.0 * 6.28318 / 360.0;
    EXPECT_EQ(pts[1], CPoint(150 + int(500 * std::sin(s)), 200 + int(500 * std::cos(s))));

    // Setting the same angle again moves nothing.
    t.Init(10, 10);
    t.SetAngle(10.0);
    t.GetLinePoints(pts, n);
    EXPECT_EQ(pts[1], CPoint(0, 0));

    // Empty bounds: 100 pixels each side of the centre.
    CKDAngleTracker e;
    e.Init(50, 60);
    e.SetAngle(5.0);
    e.SetAngle(0.0);
    e.GetLinePoints(pts, n);
    EXPECT_EQ(pts[1], CPoint(150, 60));
    EXPECT_EQ(pts[0], CPoint(-50, 60));
    EXPECT_EQ(e.GetHandleA(), CPoint(-50, 60));
}

TEST_F(AngleTracker, HandleDragsNotifyAndStopAtTheLimit)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, QStringLiteral("AngleHost"), QString(), WS_POPUP, 0, 0, 100, 100, nullptr, 0));
    oz::test::WindowRecorder notify;
    ASSERT_TRUE(notify.CreateEx(0, QStringLiteral("AngleNotify"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    CKDAngleTracker t;
    t.SetBounds(0, 0, 800, 800);   // handles 141 pixels from the centre
    t.Init(400, 400);
    t.SetAngle(5.0);
    t.SetAngle(0.0);
    t.SetScale(2.0);               // handle squares of +-10 image pixels
    t.SetNotifyWindow(&notify);

    EXPECT_EQ(t.HitTest(405, 395), CKDAngleTracker::kHitCentre);
    EXPECT_EQ(t.HitTest(541 + 9, 400 - 9), CKDAngleTracker::kHitHandleB);   // s = trunc(2 x 5)
    EXPECT_EQ(t.HitTest(259, 400), CKDAngleTracker::kHitHandleA);
    EXPECT_EQ(t.HitTest(405, 700), CKDAngleTracker::kHitCentreX);
    EXPECT_EQ(t.HitTest(700, 392), CKDAngleTracker::kHitCentreY);
    EXPECT_EQ(t.HitTest(700, 700), CKDAngleTracker::kHitNothing);
    EXPECT_EQ(t.OnLButtonDown(&host, 700, 700), 0);

    // Handle B dragged to 35 degrees: the angle stops at 20 and so does the line.
    ASSERT_EQ(t.OnLButtonDown(&host, 541, 400), 1);
    EXPECT_EQ(CWnd::GetCapture(), &host);
    const int before = notify.Count(WM_SHOWWINDOW);
    const double r35 = 35.0 * 6.28318 / 360.0;
    EXPECT_EQ(t.OnMouseMove(&host, 400 + int(100 * std::cos(r35)), 400 - int(100 * std::sin(r35))), 1);
    EXPECT_DOUBLE_EQ(t.GetAngle(), 20.0);
    EXPECT_EQ(notify.Count(WM_SHOWWINDOW), before + 1);
    CPoint pts[2];
    int n;
    t.GetLinePoints(pts, n);
    const double r20 = 20.0 * 6.28318 / 360.0;
    EXPECT_EQ(pts[1], CPoint(400 + int(1131 * std::cos(r20)), 400 - int(1131 * std::sin(r20))));
    t.OnLButtonUp(&host, 0, 0);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_FALSE(t.IsDragging());

    // The centre band moves only the centre's x.
    ASSERT_EQ(t.OnLButtonDown(&host, 405, 50), 1);
    t.OnMouseMove(&host, 300, 80);
    EXPECT_EQ(t.GetCentre(), CPoint(300, 400));
    t.OnLButtonUp(&host, 300, 80);
    EXPECT_EQ(t.OnMouseMove(&host, 250, 90), 0);   // not dragging
    host.DestroyWindow();
    notify.DestroyWindow();
}

TEST_F(AngleTracker, ArchiveFormAndLoadingMeasuresTheAngle)
{
    // Two values, centre (100, 80), end point (200, 70), vertical reference.
    QByteArray fixture;
    auto put = [&fixture](auto v) { fixture.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(int32_t(7)), put(int32_t(-3)), put(int32_t(100)), put(int32_t(80)), put(int32_t(200)), put(int32_t(70));
    put(int16_t(0));
    ASSERT_EQ(fixture.size(), 26);

    CKDAngleTracker t;
    t.SetLimit(90.0);
    CMemFile in(fixture);
    {
        CArchive ar(&in, CArchive::load);
        t.Serialize(ar);
    }
    EXPECT_FALSE(t.IsHorizontalReference());
    EXPECT_EQ(t.GetCentre(), CPoint(100, 80));
    EXPECT_NEAR(t.GetAngle(), -std::atan2(100.0, 10.0) * 360.0 / 6.28318, 1e-9);   // upper end right: negative
    CMemFile out;
    {
        CArchive ar(&out, CArchive::store);
        t.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(out.Data(), fixture);

    // With the default limit the loaded angle is clamped.
    fixture[24] = 1;   // horizontal reference
    CKDAngleTracker limited;
    CMemFile again(fixture);
    CArchive ar(&again, CArchive::load);
    limited.Serialize(ar);
    EXPECT_TRUE(limited.IsHorizontalReference());
    EXPECT_NEAR(limited.GetAngle(), std::atan2(10.0, 100.0) * 360.0 / 6.28318, 1e-9);

    CMemFile cut(fixture.left(20));
    CArchive shortAr(&cut, CArchive::load);
    CKDAngleTracker s;
    EXPECT_THROW(s.Serialize(shortAr), CArchiveException);
}

// Draws a tracker on a black image: bounds (0, 0, 200, 100), centre (100, 50).
QImage Drawn(double angle)
{
    CKDAngleTracker t;
    t.SetBounds(0, 0, 400, 200);   // stored in image pixels: the drawing takes view ones
    t.Init(10, 10);
    t.SetLimit(45.0);
    t.SetAngle(angle);
    CBitmap bitmap;
    QImage image(220, 120, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    bitmap.Attach(image);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    t.Draw(&dc, CRect(0, 0, 200, 100), CPoint(100, 50));
    EXPECT_EQ(t.GetCentre(), CPoint(10, 10));   // the stored values stay in image pixels
    if (const QByteArray folder = qgetenv("OZ_SAVE_DRAWINGS"); !folder.isEmpty())
        bitmap.m_image.save(QString::fromUtf8(folder) + QStringLiteral("/angle%1.png").arg(angle));
    return bitmap.m_image.copy();
}

uint32_t Rgb(COLORREF c) { return ColorRefToRgb(c) & 0xFFFFFF; }

bool Near(const QImage& image, int x, int y, COLORREF colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((image.pixel(x + dx, y + dy) & 0xFFFFFF) == Rgb(colour))
                return true;
    return false;
}

int Count(const QImage& image, COLORREF colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == Rgb(colour) ? 1 : 0;
    return n;
}

TEST_F(AngleTracker, DrawingFollowsTheGeometry)
{
    const QImage tilted = Drawn(10.0);
    // The reference cross through the centre, over the whole bounds.
    EXPECT_TRUE(Near(tilted, 5, 50, kReference));
    EXPECT_TRUE(Near(tilted, 100, 95, kReference));
    EXPECT_TRUE(Near(tilted, 90, 45, kReference));    // the centre's square
    // The line at 10 degrees and handle B's square: r = trunc(hypot(25, 12)) = 27.
    const double r = 10.0 * 6.28318 / 360.0;
    EXPECT_TRUE(Near(tilted, 100 + int(80 * std::cos(r)), 50 - int(80 * std::sin(r)), kLine));
    EXPECT_TRUE(Near(tilted, 100 + int(27 * std::cos(r)) - 5, 50 - int(27 * std::sin(r)), kLine));
    // The arc on the ellipse of half-axes 50 and 25, between the axis and the line.
    const double on = 5.0 * 6.28318 / 360.0, off = 30.0 * 6.28318 / 360.0;
    EXPECT_TRUE(Near(tilted, 100 + int(50 * std::cos(on)), 50 - int(25 * std::sin(on)), kArc));
    EXPECT_TRUE(Near(tilted, 100 - int(50 * std::cos(on)), 50 + int(25 * std::sin(on)), kArc));
    EXPECT_FALSE(Near(tilted, 100 + int(50 * std::cos(off)), 50 - int(25 * std::sin(off)), kArc));
    EXPECT_FALSE(Near(tilted, 100 - int(50 * std::cos(off)), 50 - int(25 * std::sin(off)), kArc));

    // An angle of 0: the cross, the line and the handles, no arc.
    const QImage flat = Drawn(0.0);
    EXPECT_TRUE(Near(flat, 150, 50, kLine) || Near(flat, 150, 50, kReference));
    EXPECT_TRUE(Near(flat, 127, 45, kLine));
    EXPECT_EQ(Count(flat, kArc), 0);
}

} // namespace
