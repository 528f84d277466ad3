// The analysis program's annotations: the stored record and list (hand-made
// bytes), hostile lists, the buffer size, positions for new annotations,
// hit-testing and dragging, and drawing with the arrow-head rules.
#include "analysis/tools/Commentaire.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WinMessages.h"

#include <gtest/gtest.h>

#include <cstring>

using lanix::CCommentaire;
using lanix::CListCommentaire;

namespace {

struct Bytes
{
    QByteArray b;
    template <class T> Bytes& operator()(T v)
    {
        b.append(reinterpret_cast<const char*>(&v), sizeof(v));
        return *this;
    }
};

// One record, field by field from the stored layout.
QByteArray Record(int version, const char* text, int32_t kind = 0, RECT frame = {0, 0, 0, 0}, int32_t direction = 0)
{
    Bytes r;
    r(uint8_t(version))(uint8_t(std::strlen(text)));
    r.b.append(text);
    r(uint32_t(0x0000FF))(uint8_t(kind == 0 ? 2 : 0))(int32_t(40))(int32_t(50));   // colour, orientation, position
    r(uint8_t(0))(uint8_t(0))(int32_t(kind == 0 ? 900 : 0));                       // charset, clip, escapement
    QByteArray face("Liberation Sans");
    face.resize(32, '\0');
    r.b.append(face);
    r(int32_t(-16))(uint8_t(1))(int32_t(kind == 0 ? -900 : 0))(uint8_t(7))(uint8_t(34))(uint8_t(3))(uint8_t(0))(
        uint8_t(0))(int32_t(700))(int32_t(0));
    r(uint8_t(1))(kind)(direction)(int32_t(1))(int32_t(2))(int32_t(3))(int32_t(4));   // font valid, kind, direction, box
    r(int32_t(640))(int32_t(480))(frame.left)(frame.top)(frame.right)(frame.bottom)(int16_t(0))(int16_t(0))(1.0)(1.0);
    if (version == 2)
        r(uint32_t(0x00FF00));
    return r.b;
}

QByteArray List(std::initializer_list<QByteArray> records)
{
    QByteArray b = Bytes{}(int32_t(1000))(int32_t(records.size())).b;
    for (const QByteArray& r : records)
        b += r;
    return b;
}

QByteArray Written(CListCommentaire& list)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    list.Serialize(ar, 0);
    ar.Close();
    return mem.Data();
}

void Read(CListCommentaire& list, const QByteArray& bytes)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    list.Serialize(ar, 0);
}

std::unique_ptr<CCommentaire> Framed(int kind, RECT frame, COLORREF colour = RGB(0, 0, 255))
{
    auto c = std::make_unique<CCommentaire>(QString(), &colour);
    c->SetKind(kind);
    c->GetFrame().SetBounds(300, 300);
    c->GetFrame().SetTrackRect(frame);
    c->PositionFromFrame();
    return c;
}

std::unique_ptr<CCommentaire> Text(const char* text, uint8_t orientation, POINT at)
{
    LOGFONT lf;
    lf.lfHeight = -20;
    lf.lfWeight = 400;
    lf.SetFaceName(QStringLiteral("Liberation Sans"));
    const COLORREF white = RGB(255, 255, 255);
    return std::make_unique<CCommentaire>(QString::fromUtf8(text), &white, &orientation, &lf, &at);
}

TEST(LanixAnnotations, ListRoundTripsByteForByte)
{
    const QByteArray stored = List({Record(2, "Lane 3"), Record(2, "", 0), Record(2, "", 1, RECT{50, 60, 90, 100}, 3),
                                    Record(2, "", 2, RECT{10, 10, 40, 40})});
    CListCommentaire list;
    Read(list, stored);
    ASSERT_EQ(list.GetCount(), 4);
    const CCommentaire* text = list.GetAt(0);
    EXPECT_EQ(text->GetText(), QStringLiteral("Lane 3"));
    EXPECT_EQ(text->GetOrientation(), CCommentaire::kUpward);
    EXPECT_EQ(text->GetLogFont().lfWeight, 700);
    EXPECT_EQ(text->GetLogFont().FaceName(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(text->GetSecondColor(), RGB(0, 255, 0));
    const CCommentaire* arrow = list.GetAt(2);
    EXPECT_EQ(arrow->GetKind(), CCommentaire::kArrow);
    EXPECT_EQ(arrow->GetDirection(), 3);
    EXPECT_EQ(arrow->GetFrame().GetRect(), CRect(50, 60, 90, 100));
    EXPECT_EQ(Written(list), stored);

    // A version-1 record has no second colour; versions 0 and 3 are refused.
    CCommentaire v1;
    const COLORREF before = v1.GetSecondColor();
    {
        CMemFile mem(Record(1, "old"));
        CArchive ar(&mem, CArchive::load);
        ASSERT_TRUE(v1.SerializeEx(ar, 0));
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
    EXPECT_EQ(v1.GetSecondColor(), before);
    for (uint8_t version : {0, 3}) {
        QByteArray bad = Record(2, "x");
        bad[0] = char(version);
        CMemFile mem(bad);
        CArchive ar(&mem, CArchive::load);
        CCommentaire c;
        EXPECT_FALSE(c.SerializeEx(ar, 0));
        EXPECT_EQ(ar.BytesLeft(), uint64_t(bad.size() - 1));
    }

    // Loading appends to what the list holds.
    Read(list, List({Record(2, "more")}));
    ASSERT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetLast()->GetText(), QStringLiteral("more"));
}

TEST(LanixAnnotations, DamagedListsAreRefusedAndChangeNothing)
{
    const QByteArray good = Record(2, "a");
    QByteArray unknown = Record(2, "b");
    unknown[0] = 3;
    const QByteArray two = List({good, good});
    struct Case { const char* what; QByteArray bytes; int cause; };
    const Case cases[] = {
        {"huge count", Bytes{}(int32_t(1000))(int32_t(0x7FFFFFFF)).b, CArchiveException::endOfFile},
        {"negative count", Bytes{}(int32_t(1000))(int32_t(-2)).b, CArchiveException::badIndex},
        {"unknown marker", Bytes{}(int32_t(1001))(int32_t(1)).b + good, CArchiveException::badSchema},
        {"unknown record version", List({good, unknown}), CArchiveException::badSchema},
        {"cut record", two.left(two.size() - 5), CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        CListCommentaire list;
        list.Add(std::make_unique<CCommentaire>(QStringLiteral("kept")));
        try {
            Read(list, c.bytes);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.what;
        }
        EXPECT_EQ(list.GetCount(), 1) << c.what;
    }
    // A marker below 1000 is read as a list all the same.
    CListCommentaire low;
    Read(low, Bytes{}(int32_t(7))(int32_t(1)).b + good);
    EXPECT_EQ(low.GetCount(), 1);
}

TEST(LanixAnnotations, ArchiveSizeHoldsTheList)
{
    CListCommentaire list;
    EXPECT_EQ(list.GetArchiveSize(), 2048u);
    for (int i = 0; i < 14; ++i)
        list.Add(Framed(1, RECT{10, 10, 40, 40}));
    list.Add(std::make_unique<CCommentaire>());   // stored too, though the rule of thumb leaves it out
    const QByteArray bytes = Written(list);
    EXPECT_EQ(bytes.size(), 8 + 14 * 148 + 148);
    EXPECT_GE(list.GetArchiveSize(), uint32_t(bytes.size()));
    EXPECT_EQ(list.GetArchiveSize() % 2048, 0u);
}

TEST(LanixAnnotations, NewPositionsHitTestingAndDragging)
{
    CListCommentaire list;
    EXPECT_EQ(list.NextFreePosition(), CPoint(20, 20));
    list.Add(Text("A", CCommentaire::kHorizontal, POINT{20, 20}));
    EXPECT_EQ(list.NextFreePosition(), CPoint(30, 30));
    list.Add(Framed(2, RECT{30, 30, 60, 60}));
    EXPECT_EQ(list.NextFreePosition(), CPoint(40, 40));

    // Hit-testing uses the boxes of the last drawing, divided by its zoom.
    CListCommentaire hits;
    hits.Add(Text("", CCommentaire::kHorizontal, POINT{150, 150}));   // an empty text
    hits.Add(Framed(1, RECT{200, 200, 240, 240}));                    // an arrow: no text either
    hits.Add(Text("Gel", CCommentaire::kHorizontal, POINT{40, 50}));
    hits.Add(Framed(2, RECT{100, 20, 140, 60}));
    CBitmap bitmap;
    bitmap.Attach(QImage(600, 600, QImage::Format_RGB32));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    hits.Draw(&dc, false, nullptr, 2.0, 2.0);
    EXPECT_EQ(hits.HitTest(CPoint(300, 300), 2.0, 2.0), nullptr);
    CCommentaire* rect = hits.GetAt(3);
    ASSERT_EQ(hits.HitTest(CPoint(110, 30), 2.0, 2.0), rect);
    EXPECT_EQ(hits.GetCount(), 3);   // the empty text went, the arrow stays
    EXPECT_EQ(hits.GetAt(0)->GetKind(), CCommentaire::kArrow);
    EXPECT_TRUE(hits.Drag(MK_LBUTTON, CPoint(120, 45)));
    EXPECT_EQ(rect->GetPosition(), CPoint(110, 35));
    EXPECT_EQ(rect->GetFrame().GetRect(), CRect(110, 35, 150, 75));
    hits.EndDrag();
    EXPECT_FALSE(hits.Drag(MK_LBUTTON, CPoint(0, 0)));

    CCommentaire* text = hits.GetAt(1);
    const RECT b = text->GetBoundingRect();
    ASSERT_EQ(hits.HitTest(CPoint(b.left / 2 + 3, b.top / 2 + 3), 2.0, 2.0), text);
    EXPECT_FALSE(hits.Drag(0, CPoint(90, 90)));   // the button is up
    EXPECT_TRUE(hits.Drag(MK_LBUTTON, CPoint(b.left / 2 + 13, b.top / 2 + 3)));
    EXPECT_EQ(text->GetPosition(), CPoint(50, 50));

    // Copies keep the frame and the extra value.
    rect->SetExtra(9);
    CListCommentaire copy(hits);
    EXPECT_EQ(copy.GetAt(2)->GetFrame().GetRect(), CRect(110, 35, 150, 75));
    EXPECT_EQ(copy.GetAt(2)->GetExtra(), 9);
}

TEST(LanixAnnotations, ArrowHeadsByShape)
{
    struct Case { RECT frame; int direction; POINT first, second; };
    const Case cases[] = {
        // Steep (10 wide, 100 high): strokes up from a downward tip, down from an upward one.
        {{10, 0, 20, 100}, 0, {25, 90}, {15, 90}},
        {{10, 0, 20, 100}, 2, {5, 10}, {15, 10}},
        // Steep otherwise (0.4): the base 4 across and 10 up the line from the tip.
        {{0, 0, 40, 100}, 0, {31, 90}, {41, 90}},
        {{0, 0, 40, 100}, 1, {-1, 80}, {14, 80}},
        {{0, 0, 40, 100}, 3, {31, 20}, {41, 20}},
        // Flat (slope 0.1): strokes back from the tip, half the head height either side.
        {{0, 0, 100, 10}, 0, {90, 5}, {90, 15}},
        {{0, 0, 100, 10}, 1, {10, 5}, {10, 15}},
        // Flat otherwise (2.5): the base 10 up and 25 across from the tip, 5 either side.
        {{0, 0, 100, 40}, 0, {75, 25}, {75, 35}},
    };
    for (const Case& c : cases) {
        POINT first, second;
        CCommentaire::ArrowHead(c.frame, c.direction, 10, 10, first, second);
        EXPECT_EQ(CPoint(first), CPoint(c.first)) << c.frame.right << " d" << c.direction;
        EXPECT_EQ(CPoint(second), CPoint(c.second)) << c.frame.right << " d" << c.direction;
    }
}

struct Surface
{
    CBitmap bitmap;
    CDC dc;
    Surface()
    {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(0xFF000000u);
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.SelectStockObject(NULL_PEN);
        dc.SelectStockObject(HOLLOW_BRUSH);
        dc.SetBkMode(TRANSPARENT);
    }
    int Lit(int l, int t, int r, int b) const
    {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += dc.GetPixel(x, y) != RGB(0, 0, 0) ? 1 : 0;
        return n;
    }
    void Keep(const char* name) const
    {
        if (const QByteArray folder = qgetenv("OZ_SAVE_DRAWINGS"); !folder.isEmpty())
            bitmap.m_image.save(QString::fromUtf8(folder) + QStringLiteral("/lanix_%1.png").arg(QLatin1String(name)));
    }
};

TEST(LanixAnnotations, DrawingTextsAndShapes)
{
    {
        Surface s;
        auto c = Text("Ab", CCommentaire::kHorizontal, POINT{100, 50});
        c->Draw(&s.dc, 1.0, 1.0);
        s.Keep("text");
        TEXTMETRIC tm;
        s.dc.SelectObject(c->GetFont());
        s.dc.GetTextMetrics(&tm);
        const RECT& b = c->GetBoundingRect();
        EXPECT_EQ(b.left, 100 - tm.tmAveCharWidth / 2);
        EXPECT_GE(b.bottom, 60);
        EXPECT_GT(s.Lit(b.left, b.top, b.right, b.bottom), 20);

        // At zoom 2 position and font height double for the drawing only.
        Surface z;
        c->Draw(&z.dc, 2.0, 2.0);
        EXPECT_EQ(c->GetBoundingRect().top, 100);
        EXPECT_GT(c->GetBoundingRect().bottom - 100, 30);
        EXPECT_EQ(c->GetPosition(), CPoint(100, 50));
        EXPECT_EQ(c->GetLogFont().lfHeight, -20);
    }
    {
        Surface s;
        auto c = Text("W", CCommentaire::kUpward, POINT{0, 150});
        c->Draw(&s.dc, 1.0, 1.0);
        s.Keep("upward");
        s.dc.SelectObject(c->GetFont());
        const CSize w = s.dc.GetTextExtent(QStringLiteral("W"));
        EXPECT_EQ(c->GetBoundingRect().right, w.cy + 2);   // pushed right to its height + 2
        EXPECT_EQ(c->GetBoundingRect().bottom, 150);
        EXPECT_GT(s.Lit(2, 150 - w.cx, w.cy + 3, 151), 20);
    }
    {
        Surface s;
        auto c = Text("ab", CCommentaire::kDownward, POINT{100, 40});
        c->Draw(&s.dc, 1.0, 1.0);
        s.Keep("downward");
        TEXTMETRIC tm;
        s.dc.SelectObject(c->GetFont());
        s.dc.GetTextMetrics(&tm);
        EXPECT_EQ(c->GetBoundingRect().top, 40 - tm.tmHeight / 4);
        EXPECT_EQ(c->GetBoundingRect().right, 100 + tm.tmAveCharWidth / 2);
        EXPECT_EQ(s.Lit(101, 0, 300, 300), 0);
    }
    {
        // A steep arrow and a filled rectangle in the second colour.
        Surface s;
        auto arrow = Framed(1, RECT{100, 20, 112, 140}, RGB(0, 255, 0));
        arrow->Draw(&s.dc, 1.0, 1.0);
        auto rect = Framed(2, RECT{20, 200, 60, 230}, RGB(0, 0, 255));
        rect->Draw(&s.dc, 1.0, 1.0);
        s.Keep("shapes");
        EXPECT_EQ(CRect(arrow->GetBoundingRect()), CRect(100, 20, 112, 140));
        EXPECT_EQ(s.dc.GetPixel(106, 80), RGB(0, 255, 0));    // on the shaft
        EXPECT_GT(s.Lit(114, 128, 119, 132), 0);              // the stroke to (117, 130)
        EXPECT_EQ(s.dc.GetPixel(40, 215), RGB(0, 0, 255));
        EXPECT_EQ(CRect(rect->GetBoundingRect()), CRect(20, 200, 60, 230));
    }
}

TEST(LanixAnnotations, AnUnreasonableFontFromAFileIsDrawnAtABoundedSize)
{
    for (int32_t height : {INT32_MIN, -2000000000, 2000000000}) {
        auto c = Text("Ab", CCommentaire::kHorizontal, POINT{10, 10});
        LOGFONT lf = c->GetLogFont();
        lf.lfHeight = height;
        c->SetFont(lf);
        Surface s;
        c->Draw(&s.dc, 1.0, 1.0);
        c->Draw(&s.dc, 3.0, 3.0);
        EXPECT_LT(c->GetBoundingRect().bottom, 100000) << height;
        EXPECT_EQ(c->GetLogFont().lfHeight, height);
    }
}

} // namespace
