// The annotation list: its archive form (hand-made lists of both record
// versions and of the older text objects, hostile counts), the size of the
// block that carries it in a TIFF file, selection, alignment, spacing and the
// mouse of annotation mode.
#include "AnnotationBytes.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/MemFileBuffer.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

using annotation_bytes::Bytes;
using annotation_bytes::Record;

namespace {

QByteArray Written(CListCommentaire& list)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    list.Serialize(ar, 0);
    ar.Close();
    return mem.Data();
}

void Read(CListCommentaire& list, const QByteArray& bytes, int forceFont = 0)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    list.Serialize(ar, forceFont);
}

// An arrow or rectangle on an image of 200 x 200 pixels.
std::unique_ptr<CCommentaire> Framed(int kind, RECT frame)
{
    auto c = std::make_unique<CCommentaire>();
    c->SetType(kind);
    c->GetFrameTracker().SetBounds(200, 200);
    c->GetFrameTracker().SetRect(frame);
    return c;
}

// Draws the list at a zoom on a scratch image, so that every drawn box is set.
void DrawBoxes(CListCommentaire& list, double zoomX = 1.0, double zoomY = 1.0)
{
    CBitmap bitmap;
    bitmap.Attach(QImage(400, 400, QImage::Format_RGB32));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    list.Draw(&dc, false, nullptr, zoomX, zoomY, false);
}

class AnnotationList : public ::testing::Test
{
protected:
    void SetUp() override { oz::toolkit::Env().skinColour = [](uint32_t) { return COLORREF(0); }; }
    void TearDown() override { oz::toolkit::ResetEnv(); }
};

TEST_F(AnnotationList, WritesOnlyStoredAnnotationsByteForByte)
{
    Record text;
    text.text = "Lane 1";
    Record rectangle;
    rectangle.kind = 2;
    rectangle.x = 50, rectangle.y = 60;
    rectangle.box[0] = 50, rectangle.box[1] = 60, rectangle.box[2] = 90, rectangle.box[3] = 100;
    rectangle.frame[0] = 50, rectangle.frame[1] = 60, rectangle.frame[2] = 90, rectangle.frame[3] = 100;
    Record old = text;
    old.version = 1;
    old.text = "v1";
    const QByteArray stored = Bytes{}(int32_t(1000))(int32_t(2)).b + text.Make() + rectangle.Make();

    CListCommentaire list;
    Read(list, stored);
    ASSERT_EQ(list.GetCount(), 2);
    // A third annotation, a text with no text, is not written.
    list.Add(std::make_unique<CCommentaire>());
    EXPECT_EQ(list.GetStoredCount(), 2);
    EXPECT_EQ(Written(list), stored);

    // A version-1 record keeps the default shape colour; forceFont sets the font.
    CListCommentaire v1;
    Read(v1, Bytes{}(int32_t(1000))(int32_t(1)).b + old.Make(), 1);
    ASSERT_EQ(v1.GetCount(), 1);
    EXPECT_EQ(v1.GetAt(0)->GetText(), QStringLiteral("v1"));
    EXPECT_EQ(v1.GetAt(0)->GetBackColor(), CCommentaire::kDefaultColour);
    EXPECT_TRUE(v1.GetAt(0)->HasFont());
}

TEST_F(AnnotationList, ReadingAppendsAndDropsEmptyTexts)
{
    Record a, empty, framedEmpty;
    a.text = "kept";
    framedEmpty.kind = 1;
    framedEmpty.frame[0] = 10, framedEmpty.frame[1] = 10, framedEmpty.frame[2] = 2, framedEmpty.frame[3] = 2;
    CListCommentaire list;
    list.Add(std::make_unique<CCommentaire>());
    list.GetAt(0)->SetText(QStringLiteral("old"));
    Read(list, Bytes{}(int32_t(1000))(int32_t(3)).b + a.Make() + empty.Make() + framedEmpty.Make());
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0)->GetText(), QStringLiteral("old"));
    EXPECT_EQ(list.GetAt(1)->GetText(), QStringLiteral("kept"));
    EXPECT_EQ(list.GetAt(1)->GetCaret(), 4);
    // An empty (inverted) frame rectangle leaves the arrow without a frame.
    EXPECT_EQ(list.GetAt(2)->GetType(), 1);

    CListCommentaire none;
    Read(none, Bytes{}(int32_t(1000))(int32_t(0)).b);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(AnnotationList, StoredFrameIsClampedIntoItsOwnBounds)
{
    Record r;
    r.kind = 2;
    r.bounds[0] = 100, r.bounds[1] = 80;
    r.frame[0] = 90, r.frame[1] = 1, r.frame[2] = 95, r.frame[3] = 5;
    CListCommentaire list;
    Read(list, Bytes{}(int32_t(1000))(int32_t(1)).b + r.Make());
    ASSERT_EQ(list.GetCount(), 1);
    const SAnnotationFrame f = list.GetAt(0)->GetFrame();
    EXPECT_EQ(f.boundWidth, 100);
    EXPECT_EQ(f.left, 90);
    EXPECT_EQ(f.top, 3);
    EXPECT_EQ(f.right, 97);    // at least 12 wide, then 3 inside the bounds
    EXPECT_EQ(f.bottom, 15);
    EXPECT_EQ(list.GetAt(0)->GetPositionX(), 90);
}

TEST_F(AnnotationList, ReadsTheOlderTextObjects)
{
    const int32_t first[4] = {12, 34, 80, 50};
    const int32_t second[4] = {100, 110, 120, 200};
    const QByteArray stored = Bytes{}(int32_t(4)).b
        + annotation_bytes::TextObject(1, first, 1, 0, 5, "Gel", "Arial", 0)
        + annotation_bytes::TextObject(2, first, 1, 2, 1, "", "Arial", 0)
        + annotation_bytes::TextObject(2, second, 0, 3, 7, "Lane", "Courier New", 0)
        + annotation_bytes::TextObject(2, second, 1, 1, 9, "odd", "Terminal", 255);
    CListCommentaire list;
    CMemFile mem(stored);
    CArchive ar(&mem, CArchive::load);
    list.Serialize(ar, 1);
    EXPECT_EQ(ar.BytesLeft(), 0u);
    ASSERT_EQ(list.GetCount(), 3);

    CCommentaire* gel = list.GetAt(0);
    EXPECT_EQ(gel->GetText(), QStringLiteral("Gel"));
    EXPECT_EQ(gel->GetTextColor(), RGB(255, 255, 0));
    EXPECT_EQ(gel->GetOrientation(), CCommentaire::kHorizontal);
    EXPECT_EQ(gel->GetLogFont().lfHeight, -10);
    EXPECT_EQ(gel->GetLogFont().lfOutPrecision, 7);
    EXPECT_EQ(gel->GetLogFont().lfQuality, 3);
    EXPECT_EQ(gel->GetLogFont().lfPitchAndFamily, 36);
    EXPECT_EQ(gel->GetLogFont().FaceName(), QStringLiteral("Arial"));
    EXPECT_EQ(gel->GetPositionX(), 12);
    EXPECT_EQ(gel->GetPositionY(), 34);
    EXPECT_EQ(gel->GetDrawnBox().right, 80);

    CCommentaire* lane = list.GetAt(1);
    EXPECT_EQ(lane->GetOrientation(), CCommentaire::kStacked);
    EXPECT_EQ(lane->GetTextColor(), RGB(0, 255, 255));
    EXPECT_EQ(lane->GetLogFont().lfHeight, -30);
    EXPECT_EQ(lane->GetLogFont().FaceName(), QStringLiteral("Courier New"));

    CCommentaire* odd = list.GetAt(2);
    EXPECT_EQ(odd->GetLogFont().lfHeight, -5);
    EXPECT_EQ(odd->GetLogFont().lfCharSet, 255);
    EXPECT_EQ(odd->GetTextColor(), CCommentaire::kDefaultColour);   // an unknown colour code keeps colour 411
}

TEST_F(AnnotationList, DamagedAndHostileListsAreRefusedWithoutChangingTheList)
{
    Record good;
    good.text = "a";
    Record unknown = good;
    unknown.version = 3;
    const QByteArray full = Bytes{}(int32_t(1000))(int32_t(2)).b + good.Make() + good.Make();
    struct Case { const char* what; QByteArray bytes; int cause; };
    const Case cases[] = {
        {"huge count", Bytes{}(int32_t(1000))(int32_t(0x7FFFFFFF)).b, CArchiveException::endOfFile},
        {"count beyond the data", Bytes{}(int32_t(1000))(int32_t(3)).b + good.Make(), CArchiveException::endOfFile},
        {"negative count", Bytes{}(int32_t(1000))(int32_t(-1)).b, CArchiveException::badIndex},
        {"huge older count", Bytes{}(int32_t(999)).b, CArchiveException::endOfFile},
        {"negative older count", Bytes{}(int32_t(-5)).b, CArchiveException::badIndex},
        {"unknown record version", Bytes{}(int32_t(1000))(int32_t(2)).b + good.Make() + unknown.Make(),
         CArchiveException::badSchema},
        {"cut record", full.left(full.size() - 3), CArchiveException::endOfFile},
        {"no count", Bytes{}(int32_t(1000)).b, CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        CListCommentaire list;
        list.Add(std::make_unique<CCommentaire>());
        list.GetAt(0)->SetText(QStringLiteral("before"));
        try {
            Read(list, c.bytes);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.what;
        }
        EXPECT_EQ(list.GetCount(), 1) << c.what;
    }
}

TEST_F(AnnotationList, StorageSizeHoldsWhatIsWritten)
{
    CListCommentaire list;
    EXPECT_EQ(list.GetStorageSize(), 2048u);
    list.Add(std::make_unique<CCommentaire>());
    list.GetAt(0)->SetText(QStringLiteral("abc"));
    EXPECT_EQ(list.GetStorageSize(), 2048u);

    // Fourteen arrows: 8 + 14 x 144 bytes by the rule of thumb, which gives
    // 2048, but 8 + 14 x 148 = 2080 bytes are written.
    CListCommentaire arrows;
    for (int i = 0; i < 14; ++i)
        arrows.Add(Framed(1, RECT{10, 10, 40, 40}));
    const QByteArray bytes = Written(arrows);
    EXPECT_EQ(bytes.size(), 2080);
    EXPECT_GE(arrows.GetStorageSize(), uint32_t(bytes.size()));
    EXPECT_EQ(arrows.GetStorageSize(), 4096u);

    // The TIFF block that carries the list is exactly as long as the list,
    // whatever the buffer's first size.
    CMemFileBuffer block;
    ASSERT_TRUE(block.Allocate(arrows.GetStorageSize()));
    {
        CArchive ar(block.GetFile(), CArchive::store, 4096);
        arrows.Serialize(ar, 0);
        ar.Close();
    }
    CBaseDib dib;
    dib.Create(16, 0, 8, 8);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        DibRect whole{};
        ASSERT_TRUE(dib.WriteTiff(ar, whole, &block, nullptr, nullptr, QString(), false));
        ar.Close();
    }
    CBaseDib back;
    CMemFileBuffer read;
    int maximum = 0;
    CMemFile in(file.Data());
    CArchive ar(&in, CArchive::load);
    ASSERT_TRUE(back.ReadTiff(ar, maximum, &read, nullptr, nullptr));
    ASSERT_TRUE(read.IsFilled());
    EXPECT_EQ(read.GetAllocatedLength(), uint32_t(bytes.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.GetBuffer()), bytes.size()), bytes);
}

TEST_F(AnnotationList, ArrowGeometryAndTurning)
{
    const RECT box{10, 20, 110, 221};
    struct Case { int direction; POINT tail, tip; };
    const Case cases[] = {{0, {10, 20}, {110, 221}}, {1, {110, 20}, {10, 221}}, {2, {110, 221}, {10, 20}},
                          {3, {10, 221}, {110, 20}}, {4, {60, 221}, {60, 20}},  {5, {10, 120}, {110, 120}},
                          {6, {60, 20}, {60, 221}},  {7, {110, 120}, {10, 120}}};
    for (const Case& c : cases) {
        POINT tail, tip;
        CCommentaire::ArrowEnds(box, c.direction, tail, tip);
        EXPECT_EQ(tail.x, c.tail.x) << c.direction;
        EXPECT_EQ(tail.y, c.tail.y) << c.direction;
        EXPECT_EQ(tip.x, c.tip.x) << c.direction;
        EXPECT_EQ(tip.y, c.tip.y) << c.direction;
    }
    // Head points 35 degrees either side of the shaft, 15 pixels (x zoomX) back.
    POINT left, right;
    CCommentaire::ArrowHead(POINT{0, 0}, POINT{100, 100}, 1.0, left, right);
    EXPECT_EQ(left.x, 85);    // 100 - 15 cos 10
    EXPECT_EQ(left.y, 97);    // 100 - 15 sin 10
    EXPECT_EQ(right.x, 97);
    EXPECT_EQ(right.y, 85);
    CCommentaire::ArrowHead(POINT{0, 50}, POINT{100, 50}, 2.0, left, right);
    EXPECT_EQ(left.x, 75);    // 100 - trunc(30 cos 35) = 100 - 24.57
    EXPECT_EQ(left.y, 67);    // 50 + 30 sin 35 = 67.2
    EXPECT_EQ(right.y, 32);

    // A right click turns an arrow clockwise; eight clicks bring it back.
    CListCommentaire list;
    list.Add(std::make_unique<CCommentaire>());
    list.GetAt(0)->SetText(QStringLiteral("text"));
    list.Add(Framed(1, RECT{20, 20, 60, 60}));
    CCommentaire* arrow = list.GetAt(1);
    const int cycle[8] = {6, 1, 7, 2, 4, 3, 5, 0};
    for (int expected : cycle) {
        EXPECT_EQ(list.OnRButtonDown(CPoint(30, 30)), arrow);
        EXPECT_EQ(arrow->GetDirection(), expected);
    }
    EXPECT_EQ(list.OnRButtonDown(CPoint(100, 100)), nullptr);   // outside the frame
    EXPECT_EQ(arrow->GetDirection(), 0);
    list.GetAt(0)->GetFrameTracker().SetBounds(200, 200);
    list.GetAt(0)->GetFrameTracker().SetRect(RECT{0, 0, 190, 190});
    EXPECT_FALSE(list.GetAt(0)->RotateArrowAt(CPoint(100, 100)));   // a text does not turn
}

TEST_F(AnnotationList, AlignmentOnTheReference)
{
    CListCommentaire list;
    list.Add(Framed(2, RECT{10, 10, 40, 40}));     // 30 wide: the reference
    list.Add(Framed(2, RECT{20, 50, 50, 80}));     // 30 wide
    list.Add(Framed(2, RECT{100, 90, 120, 112}));  // 20 wide, 22 high
    DrawBoxes(list);

    // No selection: nothing moves.
    list.AlignSelection();
    EXPECT_EQ(list.GetAt(1)->GetPositionX(), 20);

    list.SelectAll();
    EXPECT_EQ(list.GetReference(), list.GetAt(0));
    list.AlignSelection();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.GetAt(i)->GetPositionX(), 10) << i;
    EXPECT_EQ(list.GetAt(2)->GetFrame().right, 30);   // frames keep their size

    list.AlignSelectionRight(1.0, 1.0);
    EXPECT_EQ(list.GetAt(0)->GetPositionX(), 10);
    EXPECT_EQ(list.GetAt(2)->GetPositionX(), 20);     // right edges at 40

    list.AlignSelection2();
    EXPECT_EQ(list.GetAt(1)->GetPositionY(), 10);
    list.AlignSelectionBottom(1.0, 1.0);
    EXPECT_EQ(list.GetAt(2)->GetPositionY(), 18);     // bottom edges at 40

    // Boxes drawn at zoom 2 are halved back into image pixels.
    DrawBoxes(list, 2.0, 2.0);
    list.GetAt(0)->SetPosition(CPoint(10, 100), -1);
    list.AlignSelectionRight(2.0, 2.0);
    EXPECT_EQ(list.GetAt(2)->GetPositionX(), 20);

    // A single annotation is never aligned.
    CListCommentaire one;
    one.Add(Framed(2, RECT{50, 50, 80, 80}));
    DrawBoxes(one);
    one.SelectAll();
    one.AlignSelectionRight(1.0, 1.0);
    EXPECT_EQ(one.GetAt(0)->GetPositionX(), 50);
}

TEST_F(AnnotationList, EqualSpacingAlsoWithOverlaps)
{
    struct Case { RECT a, b, c; int bx, cx; };
    const Case cases[] = {
        // Gap (130 - 70) / 2 = 30 between boxes of 30, 20 and 20.
        {{10, 10, 40, 40}, {100, 10, 120, 30}, {120, 10, 140, 30}, 70, 120},
        // Overlapping boxes: union 50, widths 90, gap -20.
        {{10, 10, 40, 40}, {15, 50, 45, 80}, {30, 90, 60, 120}, 20, 30},
    };
    for (const Case& k : cases) {
        CListCommentaire list;
        // Out of order in the list: spacing sorts them by x.
        list.Add(Framed(2, k.c));
        list.Add(Framed(2, k.a));
        list.Add(Framed(2, k.b));
        DrawBoxes(list);
        list.SelectAll();
        list.DistributeHorizontally(1.0, 1.0);
        EXPECT_EQ(list.GetAt(1)->GetPositionX(), k.a.left);
        EXPECT_EQ(list.GetAt(2)->GetPositionX(), k.bx);
        EXPECT_EQ(list.GetAt(0)->GetPositionX(), k.cx);
    }
    // Vertically, with one annotation left out of the selection: gap
    // (170 - 90) / 2 = 40 between the three selected ones.
    CListCommentaire list;
    list.Add(Framed(2, RECT{10, 10, 40, 40}));
    list.Add(Framed(2, RECT{10, 150, 40, 180}));
    list.Add(Framed(2, RECT{10, 60, 40, 90}));
    list.Add(Framed(2, RECT{50, 100, 80, 130}));
    DrawBoxes(list);
    list.SelectAll();
    list.GetAt(2)->SetSelected(false);
    list.DistributeVertically(1.0, 1.0);
    EXPECT_EQ(list.GetAt(0)->GetPositionY(), 10);
    EXPECT_EQ(list.GetAt(3)->GetPositionY(), 80);
    EXPECT_EQ(list.GetAt(1)->GetPositionY(), 150);
    EXPECT_EQ(list.GetAt(2)->GetPositionY(), 60);
}

TEST_F(AnnotationList, SelectionReferenceAndIteration)
{
    CListCommentaire list;
    list.Add(Framed(2, RECT{10, 10, 40, 40}));
    list.Add(Framed(1, RECT{100, 100, 130, 130}));
    list.Add(std::make_unique<CCommentaire>());   // an empty text at (10, 10)
    list.GetAt(2)->SetPosition(CPoint(60, 20), -1);

    list.SelectInRect(RECT{0, 0, 70, 50});
    EXPECT_TRUE(list.GetAt(0)->IsSelected());
    EXPECT_FALSE(list.GetAt(1)->IsSelected());
    EXPECT_TRUE(list.GetAt(2)->IsSelected());
    EXPECT_EQ(list.GetReference(), nullptr);
    list.UpdateReference();
    EXPECT_EQ(list.GetReference(), list.GetAt(0));
    list.Remove(list.GetAt(0));   // removing the reference clears it
    EXPECT_EQ(list.GetReference(), nullptr);
    list.DeselectAll();
    EXPECT_FALSE(list.GetAt(1)->IsSelected());

    // The empty text goes only for another annotation and only from two on.
    list.RemoveOtherEmptyText(list.GetAt(1));   // the empty text itself: kept
    ASSERT_EQ(list.GetCount(), 2);
    list.RemoveOtherEmptyText(list.GetAt(0));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->GetType(), CCommentaire::kArrow);
    list.RemoveOtherEmptyText(nullptr);
    EXPECT_EQ(list.GetCount(), 1);

    list.Add(Framed(2, RECT{50, 50, 80, 80}));
    int n = 0;
    for (CCommentaire* c = list.GetFirst(); c; c = list.GetNext())
        ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(list.GetLast(), list.GetAt(1));
    list.RemoveAll();
    EXPECT_EQ(list.GetLast(), nullptr);
    EXPECT_EQ(list.GetFirst(), nullptr);
}

class AnnotationMouse : public AnnotationList
{
protected:
    void SetUp() override
    {
        AnnotationList::SetUp();
        ASSERT_TRUE(m_owner.CreateEx(0, QStringLiteral("AnnotationHost"), QString(), WS_POPUP, 0, 0, 200, 200, nullptr,
                                     0));
        m_list.SetOwner(&m_owner);
    }
    void TearDown() override
    {
        if (CWnd::GetCapture())
            CWnd::ReleaseCapture();
        m_owner.DestroyWindow();
        AnnotationList::TearDown();
    }
    CWnd m_owner;
    CListCommentaire m_list;
};

TEST_F(AnnotationMouse, TextsAreDraggedAndAnEmptyTextElsewhereIsDropped)
{
    m_list.Add(std::make_unique<CCommentaire>());   // an empty text, left behind by an earlier click
    m_list.Add(std::make_unique<CCommentaire>());
    CCommentaire* text = m_list.GetAt(1);
    text->SetText(QStringLiteral("Marker"));
    text->SetPosition(CPoint(40, 50), -1);
    DrawBoxes(m_list);
    const RECT box = text->GetDrawnBox();

    const CPoint press(box.left + 6, box.top + 4);
    EXPECT_EQ(m_list.OnLButtonDown(MK_LBUTTON, press, 1.0, 1.0), text);
    EXPECT_EQ(m_list.GetCount(), 1);   // the empty text went
    EXPECT_EQ(m_list.OnMouseMove(MK_LBUTTON, press + CPoint(15, -5), 1.0, 1.0, 1.0), text);
    EXPECT_EQ(text->GetPosition(), CPoint(55, 45));
    m_list.OnLButtonUp(press + CPoint(15, -5));
    EXPECT_EQ(m_list.GetDragged(), nullptr);
    // A press on nothing takes nothing.
    EXPECT_EQ(m_list.OnLButtonDown(MK_LBUTTON, CPoint(190, 190), 1.0, 1.0), nullptr);
}

TEST_F(AnnotationMouse, FramesAreMovedByTheirTrackerAndSelectionsTogether)
{
    m_list.Add(Framed(2, RECT{20, 20, 60, 60}));
    m_list.Add(Framed(1, RECT{100, 100, 140, 130}));
    CCommentaire* rect = m_list.GetAt(0);
    CCommentaire* arrow = m_list.GetAt(1);
    DrawBoxes(m_list);

    // Hovering lets the frame's tracker see the point; the press then is its own.
    EXPECT_EQ(m_list.OnMouseMove(0, CPoint(40, 40), 1.0, 1.0, 1.0), nullptr);
    EXPECT_EQ(m_list.OnLButtonDown(MK_LBUTTON, CPoint(40, 40), 1.0, 1.0), rect);
    EXPECT_EQ(CWnd::GetCapture(), &m_owner);
    EXPECT_EQ(m_list.OnMouseMove(MK_LBUTTON, CPoint(50, 45), 1.0, 1.0, 1.0), rect);
    EXPECT_EQ(rect->GetFrame().left, 30);
    EXPECT_EQ(rect->GetFrame().bottom, 65);
    EXPECT_EQ(rect->GetPosition(), CPoint(30, 25));
    m_list.OnLButtonUp(CPoint(50, 45));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // Ctrl-clicks select; the first selected is the reference, and
    // unselecting the reference passes it on.
    DrawBoxes(m_list);
    EXPECT_EQ(m_list.OnLButtonDown(MK_LBUTTON | MK_CONTROL, CPoint(35, 30), 1.0, 1.0), rect);
    m_list.OnLButtonUp(CPoint(35, 30));
    EXPECT_EQ(m_list.OnLButtonDown(MK_LBUTTON | MK_CONTROL, CPoint(110, 110), 1.0, 1.0), arrow);
    m_list.OnLButtonUp(CPoint(110, 110));
    EXPECT_TRUE(rect->IsSelected());
    EXPECT_TRUE(arrow->IsSelected());
    EXPECT_EQ(m_list.GetReference(), rect);

    // Dragging one selected annotation moves the whole selection.
    EXPECT_EQ(m_list.OnLButtonDown(MK_LBUTTON, CPoint(110, 110), 1.0, 1.0), arrow);
    m_list.OnMouseMove(MK_LBUTTON, CPoint(105, 118), 1.0, 1.0, 1.0);
    EXPECT_EQ(arrow->GetPosition(), CPoint(95, 108));
    EXPECT_EQ(rect->GetPosition(), CPoint(25, 33));
    EXPECT_EQ(arrow->GetFrame().right, 135);   // frames keep their size
    m_list.OnLButtonUp(CPoint(105, 118));

    EXPECT_EQ(m_list.OnLButtonDown(MK_LBUTTON | MK_CONTROL, CPoint(30, 40), 1.0, 1.0), rect);
    EXPECT_FALSE(rect->IsSelected());
    EXPECT_EQ(m_list.GetReference(), arrow);
    m_list.OnLButtonUp(CPoint(30, 40));

    EXPECT_TRUE(m_list.RemoveSelected());
    EXPECT_EQ(m_list.GetCount(), 1);
    EXPECT_EQ(m_list.GetReference(), nullptr);
    EXPECT_FALSE(m_list.RemoveSelected());
}

} // namespace
