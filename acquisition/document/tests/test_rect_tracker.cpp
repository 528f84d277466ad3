#include "acquisition/document/RectTracker.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::vector<uint8_t> Bytes(CMemFile& mem)
{
    std::vector<uint8_t> out(size_t(mem.GetLength()));
    mem.SeekToBegin();
    mem.Read(out.data(), UINT(out.size()));
    return out;
}

template <class T> void Put(std::vector<uint8_t>& b, T v)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
}

} // namespace

TEST(RectTracker, BoundsAndRectangleClamps)
{
    CKDRectTracker t;
    EXPECT_TRUE(Same(t.GetRect(), RECT{3, 3, 15, 15}));
    t.SetBounds(10, 500);
    EXPECT_EQ(t.GetBoundsWidth(), 18);
    EXPECT_EQ(t.GetBoundsHeight(), 500);

    struct Case { RECT in; RECT out; } cases[] = {
        {{0, 0, 5, 5}, {3, 3, 15, 15}},
        {{90, 90, 99, 99}, {90, 90, 97, 97}},   // cut below the minimum size
        {{20, 30, 60, 50}, {20, 30, 60, 50}},
        {{10, 10, 10, 40}, {0, 0, 0, 0}},       // empty
        {{10, 40, 30, 40}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CKDRectTracker tr;
        tr.SetBounds(100, 100);
        tr.SetRect(c.in);
        EXPECT_TRUE(Same(tr.GetRect(), c.out)) << c.in.left << "," << c.in.top << " -> " << tr.GetRect().left
                                               << "," << tr.GetRect().top << "," << tr.GetRect().right << ","
                                               << tr.GetRect().bottom;
    }
}

TEST(RectTracker, ScaleRescalesShiftsAndExtendedRect)
{
    CKDRectTracker t;
    t.SetBounds(200, 200);
    t.SetRect(RECT{50, 50, 100, 100});
    t.SetOffsets(10, -20);
    t.SetScale(2.0);
    int top, bottom;
    t.GetOffsets(top, bottom);
    EXPECT_EQ(top, 5);
    EXPECT_EQ(bottom, -10);
    RECT e;
    t.GetExtendedRect(e);
    EXPECT_TRUE(Same(e, RECT{40, 50, 105, 100}));
    POINT tl, tr, bl, br;
    t.GetCorners(tl, tr, bl, br);
    EXPECT_EQ(tl.x, 55);
    EXPECT_EQ(bl.x, 40);
    EXPECT_EQ(br.x, 90);
}

TEST(RectTracker, ArchiveFormIsByteExactAndReclampsOnReading)
{
    // Hand-made record: bounds 300 x 200, rectangle (10, 20, 110, 120),
    // bottom shift -4, right drop 0, scales 1.5 and 2.0.
    std::vector<uint8_t> fixture;
    Put<int32_t>(fixture, 300);
    Put<int32_t>(fixture, 200);
    for (int32_t v : {10, 20, 110, 120})
        Put<int32_t>(fixture, v);
    Put<int16_t>(fixture, -4);
    Put<int16_t>(fixture, 0);
    Put<double>(fixture, 1.5);
    Put<double>(fixture, 2.0);
    ASSERT_EQ(fixture.size(), 44u);

    CKDRectTracker t;
    t.SetBounds(300, 200);
    t.SetOffsets(0, -4);
    t.SetRect(RECT{10, 20, 110, 120});
    t.DrawTracker(nullptr, true, 1.5, 2.0, RECT{0, 0, 0, 0});
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        t.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(Bytes(mem), fixture);

    // Read into a smaller tracker: the rectangle comes back inside its bounds,
    // and the negative 16-bit shift is sign-extended.
    CMemFile in;
    in.Write(fixture.data(), UINT(fixture.size()));
    in.SeekToBegin();
    CKDAreaRectTracker small;
    small.SetBounds(60, 60);
    {
        CArchive ar(&in, CArchive::load);
        small.Serialize(ar);
    }
    EXPECT_TRUE(Same(small.GetRect(), RECT{10, 20, 57, 57}));
    int top, bottom;
    small.GetOffsets(top, bottom);
    EXPECT_EQ(bottom, -4);

    // Short records are refused.
    for (size_t cut : {size_t(0), size_t(7), size_t(20), size_t(43)}) {
        CMemFile shortFile;
        shortFile.Write(fixture.data(), UINT(cut));
        shortFile.SeekToBegin();
        CKDRectTracker r;
        CArchive ar(&shortFile, CArchive::load);
        EXPECT_THROW(r.Serialize(ar), CArchiveException) << cut;
    }
}

TEST(RectTracker, GeometryFormHasNoShiftsAndNoClamp)
{
    CKDRectTracker t;
    t.SetBounds(400, 400);
    t.SetRect(RECT{100, 100, 300, 300});
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        t.SerializeGeometry(ar);
        ar.Close();
    }
    EXPECT_EQ(mem.GetLength(), 40u);
    mem.SeekToBegin();
    CKDRectTracker r; // bounds 18 x 18: no clamp when reading the geometry
    CArchive ar(&mem, CArchive::load);
    r.SerializeGeometry(ar);
    EXPECT_TRUE(Same(r.GetRect(), RECT{100, 100, 300, 300}));
    EXPECT_EQ(r.GetBoundsWidth(), 400);
}

TEST(RectTracker, HoverPressDragAndMove)
{
    CKDRectTracker t;
    t.SetBounds(100, 100);
    t.SetRect(RECT{20, 20, 60, 60});
    // A press without a hover is ignored.
    EXPECT_EQ(t.OnLButtonDown(nullptr, 30, 30), 0);
    // Hover over the bottom-right handle, then inside, then outside.
    EXPECT_EQ(t.OnMouseMove(nullptr, 60, 60), 0);
    EXPECT_EQ(t.GetHitCode(), 7);
    EXPECT_EQ(t.OnMouseMove(nullptr, 40, 40), 0);
    EXPECT_EQ(t.GetHitCode(), CKDRectTracker::kHitInside);
    EXPECT_EQ(t.OnMouseMove(nullptr, 80, 80), 0);
    EXPECT_EQ(t.OnLButtonUp(nullptr, 0, 0), 1);
    EXPECT_EQ(t.GetHitCode(), CKDRectTracker::kHitNothing);
    EXPECT_FALSE(t.IsDragging());
}

TEST(RectTracker, DragsAndMovesStayInsideTheirLimits)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, QStringLiteral("Tracker"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 200, 200,
                                nullptr, 0));
    CKDRectTracker t;
    t.SetBounds(100, 100);
    t.SetRect(RECT{20, 20, 60, 60});

    // Drag the right edge: handle 4 at (60, 40).
    EXPECT_EQ(t.OnMouseMove(&window, 60, 40), 0);
    ASSERT_EQ(t.GetHitCode(), 4);
    EXPECT_EQ(t.OnLButtonDown(&window, 60, 40), 1);
    EXPECT_EQ(CWnd::GetCapture(), &window);
    EXPECT_EQ(t.OnMouseMove(&window, 70, 40), 1);
    EXPECT_EQ(t.GetRect().right, 70);
    // A drag past the opposite edge stops at the minimum size.
    EXPECT_EQ(t.OnMouseMove(&window, 20, 40), 1);
    EXPECT_EQ(t.GetRect().right, 32);
    t.OnLButtonUp(&window, 20, 40);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // Move against the left and the right bound.
    t.SetRect(RECT{20, 20, 60, 60});
    EXPECT_EQ(t.OnMouseMove(&window, 40, 40), 0);
    ASSERT_EQ(t.GetHitCode(), CKDRectTracker::kHitInside);
    EXPECT_EQ(t.OnLButtonDown(&window, 40, 40), 1);
    EXPECT_EQ(t.OnMouseMove(&window, 0, 40), 1);
    EXPECT_EQ(t.GetRect().left, 3);
    EXPECT_EQ(t.GetRect().right, 43);
    EXPECT_EQ(t.OnMouseMove(&window, 200, 40), 1);
    EXPECT_EQ(t.GetRect().right, 97);
    EXPECT_EQ(t.GetRect().left, 57);
    t.OnLButtonUp(&window, 0, 0);

    // A press far outside releases the capture and starts nothing.
    EXPECT_EQ(t.OnMouseMove(&window, 70, 40), 0);
    EXPECT_EQ(t.OnLButtonDown(&window, 5, 5), 1);
    EXPECT_FALSE(t.IsDragging());
    window.DestroyWindow();
}
