// The molecular-weight overlay and its mouse: the lane frame dragged with
// the tracker's handles (lanes laid out again, refused when they no longer
// fit), free-form border points, the reference lines, and the overlay drawn
// on an offscreen picture (frame, outlines, band marks, handles, labels).
#include "analysis/mw/MwAnalyse.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Wnd.h"

#include <QImage>

#include <gtest/gtest.h>

namespace mw_overlay_test {

using lanix::CMwAnalyse;
using lanix::MwPoint;
using lanix::MwRect;

// 300 x 200 image, frame (20, 20, 220, 180) with four vertical lanes, gap 2:
// lanes 20..69, 71..119, 121..169, 171..220.
void LayFrame(CMwAnalyse& a, bool horizontal = false)
{
    a.SetImage(nullptr, 300, 200);
    a.frame.SetBounds(300, 200);
    a.frame.rect = MwRect{20, 20, 220, 180};
    a.frame.laneCount = 4;
    a.frame.laneGap = 2;
    a.frame.horizontal = horizontal ? 1 : 0;
    ASSERT_EQ(a.frame.BuildLanes(a, true, true), 1);
    a.group = 1;
    a.step = 1;
}

std::vector<int> FirstXs(const CMwAnalyse& a)
{
    std::vector<int> xs;
    for (const auto& lane : a.lanes)
        xs.push_back(lane->firstBorder[0].x);
    return xs;
}

class MwOverlayMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_view.CreateEx(0, QStringLiteral("OverlayHost"), QString(), WS_POPUP, 0, 0, 300, 200, nullptr, 0));
        LayFrame(a);
        a.mouseWindow = &m_view;
    }
    void TearDown() override
    {
        if (CWnd::GetCapture())
            CWnd::ReleaseCapture();
        m_view.DestroyWindow();
    }
    // Hover, press, move and release as the image control passes them on.
    void Drag(MwPoint from, MwPoint to)
    {
        a.OnMouseMove(from.x, from.y);
        a.OnLButtonDown(from.x, from.y);
        a.OnMouseMove(to.x, to.y);
        a.OnLButtonUp(to.x, to.y);
    }
    CWnd m_view;
    CMwAnalyse a;
};

struct FrameGesture
{
    const char* what;
    MwPoint from, to;
    MwRect rect;
    std::vector<int> firstXs;
};

TEST_F(MwOverlayMouse, FrameDragsMoveResizeAndRefuseTooNarrowLanes)
{
    const FrameGesture cases[] = {
        {"body moved", {100, 100}, {110, 105}, {30, 25, 230, 185}, {30, 81, 131, 181}},
        {"right handle inwards", {220, 100}, {180, 100}, {20, 20, 180, 180}, {20, 61, 101, 141}},
        {"lanes of 16 pixels refused", {220, 100}, {100, 100}, {20, 20, 220, 180}, {20, 71, 121, 171}},
        {"body stops 3 pixels inside", {100, 100}, {40, 100}, {3, 20, 203, 180}, {3, 54, 104, 154}},
        {"top handle", {120, 20}, {120, 40}, {20, 40, 220, 180}, {20, 71, 121, 171}},
    };
    for (const FrameGesture& c : cases) {
        LayFrame(a);
        a.lanes[0]->bandPositions = {30};
        Drag(c.from, c.to);
        EXPECT_EQ(a.frame.rect, c.rect) << c.what;
        EXPECT_EQ(FirstXs(a), c.firstXs) << c.what;
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.what;
        // A frame that moved lays its lanes out anew, without bands.
        const bool moved = !(c.rect == MwRect{20, 20, 220, 180});
        EXPECT_EQ(a.lanes[0]->bandPositions.empty(), moved) << c.what;
        EXPECT_EQ(a.lanes[3]->secondBorder[1], (MwPoint{c.rect.right, c.rect.bottom})) << c.what;
    }
    // Hovering alone moves nothing.
    LayFrame(a);
    EXPECT_EQ(a.OnMouseMove(100, 100), 0);
    EXPECT_EQ(a.OnMouseMove(130, 120), 0);
    EXPECT_EQ(a.frame.rect, (MwRect{20, 20, 220, 180}));
    // A frame that carries no bounds of its own is dragged inside the image.
    a.frame.SetBounds(0, 0);
    Drag({100, 100}, {200, 100});
    EXPECT_EQ(a.frame.rect, (MwRect{97, 20, 297, 180}));
}

struct PointGesture
{
    const char* what;
    MwPoint from, to;
    int lane;          // 0-based lane looked at
    int firstX, secondX;  // its point 0 afterwards
    bool bandsKept;
};

TEST_F(MwOverlayMouse, FreeFormPointsMoveAcrossTheLaneWithinTheirNeighbours)
{
    const PointGesture cases[] = {
        {"first border inwards", {22, 22}, {30, 60}, 0, 30, 69, false},
        {"first border stops 16 before the second", {22, 22}, {65, 22}, 0, 53, 69, false},
        {"second border of lane 2 up to lane 3", {118, 22}, {120, 22}, 1, 71, 120, false},
        {"second border of lane 2 over lane 3: put back", {118, 22}, {125, 22}, 1, 71, 119, true},
        {"both points moved right", {90, 22}, {91, 22}, 1, 72, 120, false},
        {"both points moved over lane 3: put back", {90, 22}, {100, 22}, 1, 71, 119, true},
        {"first border over the previous lane: put back", {73, 22}, {50, 22}, 1, 71, 119, true},
    };
    for (const PointGesture& c : cases) {
        LayFrame(a);
        a.frame.freeForm = 1;
        for (auto& lane : a.lanes)
            lane->bandPositions = {30};
        a.OnLButtonDown(c.from.x, c.from.y);
        EXPECT_EQ(CWnd::GetCapture(), &m_view) << c.what;
        EXPECT_EQ(a.OnMouseMove(c.to.x, c.to.y), 1) << c.what;
        EXPECT_EQ(a.OnLButtonUp(c.to.x, c.to.y), 1) << c.what;
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.what;
        const auto& lane = *a.lanes[size_t(c.lane)];
        EXPECT_EQ(lane.firstBorder[0].x, c.firstX) << c.what;
        EXPECT_EQ(lane.secondBorder[0].x, c.secondX) << c.what;
        EXPECT_EQ(lane.bandPositions.empty(), !c.bandsKept) << c.what;
        EXPECT_EQ(lane.firstBorder[0].y, 20) << c.what;
    }
}

TEST_F(MwOverlayMouse, FreeFormClickInsertsAPointAndRightClickRemovesIt)
{
    a.frame.freeForm = 1;
    EXPECT_EQ(a.OnLButtonDown(40, 100), 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);   // an insertion does not drag
    ASSERT_EQ(a.lanes[0]->firstBorder.size(), 3u);
    EXPECT_EQ(a.lanes[0]->firstBorder[1], (MwPoint{20, 100}));
    EXPECT_EQ(a.lanes[0]->secondBorder[1], (MwPoint{69, 100}));
    // The right button on an end point does nothing; on the inner point's handle it goes.
    EXPECT_EQ(a.OnRButtonDown(22, 22), 0);
    EXPECT_EQ(a.OnRButtonDown(22, 102), 1);
    EXPECT_EQ(a.lanes[0]->firstBorder.size(), 2u);
    // With free-form lanes off the right button does nothing.
    a.frame.freeForm = 0;
    a.OnLButtonDown(40, 100);
    a.OnLButtonUp(40, 100);
    a.frame.freeForm = 1;
    a.OnLButtonDown(40, 100);
    a.frame.freeForm = 0;
    EXPECT_EQ(a.OnRButtonDown(22, 102), 0);
    EXPECT_EQ(a.lanes[0]->firstBorder.size(), 3u);
}

TEST_F(MwOverlayMouse, OtherStepsTakeOnlyTheirOwnMarks)
{
    // Marker values are assigned in the profile plot: a click on the image does nothing.
    a.step = 3;
    EXPECT_EQ(a.OnLButtonDown(100, 100), 0);
    EXPECT_EQ(a.OnMouseMove(110, 110), 0);
    EXPECT_EQ(a.OnLButtonUp(110, 110), 0);
    EXPECT_EQ(a.frame.rect, (MwRect{20, 20, 220, 180}));

    // Distance step: the reference line under the press follows the mouse
    // and stays 8 pixels from the other.
    a.step = 4;
    a.rf.originLine = 30;
    a.rf.frontLine = 170;
    EXPECT_EQ(a.OnLButtonDown(100, 33), 1);
    EXPECT_EQ(a.OnMouseMove(100, 50), 1);
    EXPECT_EQ(a.rf.originLine, 50);
    EXPECT_EQ(a.OnLButtonUp(100, 50), 1);
    EXPECT_EQ(a.OnLButtonUp(100, 50), 0);   // no drag ended
    EXPECT_EQ(a.OnMouseMove(100, 60), 0);
    a.OnLButtonDown(100, 168);
    a.OnMouseMove(100, 20);
    a.OnLButtonUp(100, 20);
    EXPECT_EQ(a.rf.frontLine, 58);
    EXPECT_EQ(a.rf.originLine, 50);

    // Nothing in the result steps.
    a.group = 2;
    a.step = 1;
    EXPECT_EQ(a.OnLButtonDown(100, 100) + a.OnRButtonDown(100, 100) + a.OnLButtonDownProfile(10, 10), 0);
}

// ---------------------------------------------------------------- drawing

// A black picture with a memory context drawing into it.
struct Picture
{
    explicit Picture(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(0xFF000000u);
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bitmap);
    }
    ~Picture() { dc.SelectObject(old); }
    void Save(const char* name)
    {
        if (const QByteArray folder = qgetenv("OZ_SCREENSHOTS"); !folder.isEmpty())
            bitmap.m_image.save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
    }
    // Pixels of the box that are not black.
    int Lit(int l, int t, int r, int b)
    {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += dc.GetPixel(x, y) != RGB(0, 0, 0) ? 1 : 0;
        return n;
    }
    CBitmap bitmap;
    CDC dc;
    CBitmap* old = nullptr;
};

const COLORREF kLane = RGB(73, 207, 80), kBand = RGB(58, 247, 32), kMarkerBand = RGB(200, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kHandle = RGB(50, 50, 255);

void DrawOn(Picture& p, CMwAnalyse& a, double zoom = 1.0)
{
    a.Draw(&p.dc, RECT{0, 0, 300, 200}, zoom, zoom, POINT{0, 0});
}

struct PixelCase
{
    const char* what;
    int group, step, freeForm;
    bool edited;   // lane 1's first border moved off the frame
    POINT at;
    COLORREF colour;
};

TEST(MwOverlayDraw, FrameOutlinesBandsAndHandlesByStep)
{
    const PixelCase cases[] = {
        {"frame handle while the lanes follow the frame", 1, 1, 0, false, {21, 100}, kWhite},
        {"no frame once a lane was edited", 1, 1, 0, true, {21, 100}, kBlack},
        {"lane outline", 1, 1, 0, false, {71, 100}, kLane},
        {"lane cross line at the far end", 1, 2, 0, false, {95, 180}, kLane},
        {"band mark of the marker lane", 1, 2, 0, false, {45, 60}, kMarkerBand},
        {"band mark of another lane", 1, 2, 0, false, {95, 70}, kBand},
        {"no frame outside the lane step", 1, 2, 0, false, {21, 100}, kBlack},
        {"no border handles with frame lanes", 1, 1, 0, true, {74, 24}, kBlack},
        {"border handle with free-form lanes", 1, 1, 1, true, {74, 24}, kWhite},
        {"border handle's edge", 1, 1, 1, true, {71 + 8, 24}, kHandle},
        {"no border handles outside the lane step", 1, 2, 1, false, {74, 24}, kBlack},
    };
    for (const PixelCase& c : cases) {
        CMwAnalyse a;
        LayFrame(a);
        a.group = uint8_t(c.group);
        a.step = uint8_t(c.step);
        a.frame.freeForm = c.freeForm;
        a.lanes[0]->bandPositions = {40};
        a.lanes[1]->bandPositions = {50};
        if (c.edited)
            a.lanes[0]->firstBorder[0].x = a.lanes[0]->firstBorder[1].x = 25;
        Picture p(300, 200);
        DrawOn(p, a);
        EXPECT_EQ(p.dc.GetPixel(c.at.x, c.at.y), c.colour) << c.what;
    }
}

TEST(MwOverlayDraw, LabelsNameTheLanesAboveOrBelowAndFollowTheZoom)
{
    CMwAnalyse a;
    LayFrame(a);
    a.step = 2;
    a.lanes[2]->name = QStringLiteral("M");
    Picture p(300, 200);
    DrawOn(p, a);
    p.Save("mw_overlay_labels.png");
    // Unnamed lanes get their column letters written into their records.
    EXPECT_EQ(a.lanes[0]->name, QStringLiteral("A"));
    EXPECT_EQ(a.lanes[1]->name, QStringLiteral("B"));
    EXPECT_EQ(a.lanes[2]->name, QStringLiteral("M"));
    EXPECT_EQ(a.lanes[3]->name, QStringLiteral("D"));
    EXPECT_GT(a.textMetrics.tmHeight, 0);
    // One character fits above a frame 20 pixels from the top: labels above.
    EXPECT_GT(p.Lit(30, 0, 60, 20), 0);
    EXPECT_EQ(p.Lit(30, 182, 60, 200), 0);
    // The overlay's rectangle in the view need not start at the view's
    // origin: the last label stays above its own lane.
    Picture v(300, 200);
    a.Draw(&v.dc, RECT{60, 20, 220, 180}, 1.0, 1.0, POINT{0, 0});
    EXPECT_GT(v.Lit(190, 0, 202, 20), 0);

    // A frame 10 pixels from the top: every label below the lanes.
    CMwAnalyse low;
    LayFrame(low);
    low.frame.rect = MwRect{20, 10, 220, 170};
    low.frame.BuildLanes(low, true, true);
    low.step = 2;
    Picture q(300, 200);
    DrawOn(q, low);
    EXPECT_EQ(q.Lit(30, 0, 60, 9), 0);
    EXPECT_GT(q.Lit(30, 172, 60, 200), 0);

    // Horizontal lanes: the name does not fit left of a frame at x 5, so all
    // names go after the lanes.
    CMwAnalyse h;
    LayFrame(h, true);
    h.frame.rect = MwRect{5, 20, 200, 180};
    h.frame.BuildLanes(h, true, true);
    h.step = 2;
    Picture r(300, 200);
    DrawOn(r, h);
    r.Save("mw_overlay_horizontal.png");
    EXPECT_EQ(r.Lit(0, 22, 4, 178), 0);
    EXPECT_GT(r.Lit(202, 22, 240, 60), 0);

    // At zoom 0.5 the outlines land at half their image positions.
    CMwAnalyse z;
    LayFrame(z);
    z.step = 2;
    Picture s(300, 200);
    DrawOn(s, z, 0.5);
    EXPECT_EQ(s.dc.GetPixel(35, 50), kLane);   // lane 2's first border at x 71
    EXPECT_EQ(s.dc.GetPixel(71, 60), kBlack);
    // The frame 20 image pixels from the top is 10 on the screen: too little
    // for a label, which goes below the lanes.
    EXPECT_EQ(s.Lit(15, 0, 60, 9), 0);
    EXPECT_GT(s.Lit(15, 91, 60, 110), 0);
}

} // namespace mw_overlay_test
