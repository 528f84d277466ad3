// Lane names: their stored form, the list routines and the label drawing in
// four orientations, checked glyph by glyph against the geometry of each
// orientation and on an offscreen image.
#include "analysis/app/LaneName.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/TextRun.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace lanix;

namespace {

// ---------------------------------------------------------------- stored form

QByteArray Name(uint8_t lead, const char* text, uint8_t orientation)
{
    QByteArray b;
    b.append(char(lead));
    b.append(char(std::strlen(text)));
    b.append(text);
    b.append(char(orientation));
    return b;
}

QByteArray Header(int32_t version, int32_t count)
{
    QByteArray b;
    b.append(reinterpret_cast<const char*>(&version), 4);
    b.append(reinterpret_cast<const char*>(&count), 4);
    return b;
}

QByteArray Store(COwningObList& list)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    SerializeLaneNames(list, ar);
    ar.Close();
    return mem.Data();
}

void Load(COwningObList& list, const QByteArray& bytes)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    SerializeLaneNames(list, ar);
}

CLaneName* At(const COwningObList& list, int n)
{
    CObject* item = nullptr;
    return GetObListItem(list, n, item) ? DYNAMIC_DOWNCAST(CLaneName, item) : nullptr;
}

TEST(LaneNames, StoredFormByteForByte)
{
    COwningObList list;
    ASSERT_TRUE(AddLaneName(list, QStringLiteral("Lane 1"), kLabelUpward));
    ASSERT_TRUE(AddLaneName(list, QStringLiteral("Marker"), kLabelVertical));
    const QByteArray expected = Header(1, 2) + Name(1, "Lane 1", 2) + Name(1, "Marker", 1);
    EXPECT_EQ(Store(list).toHex(), expected.toHex());

    COwningObList read;
    AddLaneName(read, QStringLiteral("old"), 0);
    Load(read, Header(1, 2) + Name(9, "Lane 1", 2) + Name(0, "Marker", 1)); // the leading byte is ignored
    ASSERT_EQ(GetObListCount(read), 2);
    EXPECT_EQ(At(read, 1)->GetName(), QStringLiteral("Lane 1"));
    EXPECT_EQ(At(read, 1)->GetOrientation(), 2);
    EXPECT_EQ(At(read, 2)->GetName(), QStringLiteral("Marker"));
    EXPECT_EQ(At(read, 2)->GetOrientation(), 1);
    EXPECT_EQ(Store(read).toHex(), expected.toHex());

    COwningObList empty;
    EXPECT_EQ(Store(empty).toHex(), Header(1, 0).toHex());
}

TEST(LaneNames, NewerVersionsAndBadCounts)
{
    COwningObList list;
    AddLaneName(list, QStringLiteral("A"), 0);
    Load(list, Header(2, 1) + Name(1, "B", 0));
    EXPECT_EQ(GetObListCount(list), 0); // a newer list is not read

    AddLaneName(list, QStringLiteral("kept"), 3);
    const QByteArray before = Store(list);
    for (const QByteArray& bad : {Header(1, 0x7FFFFFFF) + Name(1, "B", 0), Header(1, 2) + Name(1, "B", 0),
                                  Header(1, 1) + Name(1, "Long name", 0).left(5)}) {
        EXPECT_THROW(Load(list, bad), CArchiveException);
        EXPECT_EQ(Store(list), before);
    }
    Load(list, Header(1, -4));
    EXPECT_EQ(GetObListCount(list), 0);
}

TEST(LaneNames, ListRoutines)
{
    COwningObList list;
    CObject* item = reinterpret_cast<CObject*>(1);
    EXPECT_FALSE(GetFirstListItem(list, item));
    EXPECT_EQ(item, nullptr);
    AddLaneName(list, QStringLiteral("first"), 1);
    AddLaneName(list, QStringLiteral("second"), 2);
    EXPECT_TRUE(GetObListItem(list, 0, item));
    EXPECT_EQ(item, nullptr);
    ASSERT_TRUE(GetObListItem(list, 2, item));
    EXPECT_EQ(DYNAMIC_DOWNCAST(CLaneName, item)->GetName(), QStringLiteral("second"));
    EXPECT_FALSE(GetObListItem(list, 3, item));
    EXPECT_FALSE(GetObListItem(list, -1, item));
    list.GetNext();
    ASSERT_TRUE(GetFirstListItem(list, item)); // back to the head
    EXPECT_EQ(DYNAMIC_DOWNCAST(CLaneName, item)->GetName(), QStringLiteral("first"));
    EXPECT_EQ(DYNAMIC_DOWNCAST(CLaneName, list.GetNext())->GetName(), QStringLiteral("second"));
    EXPECT_EQ(list.GetNext(), nullptr);

    auto owned = std::make_unique<COwningObList>();
    AddLaneName(*owned, QStringLiteral("x"), 0);
    DestroyOwningObList(owned);
    EXPECT_EQ(owned, nullptr);
}

// ---------------------------------------------------------------- drawing

// A memory context that also notes every run of text it draws: the
// reference point and the direction the text runs in, device pixels.
class RecordingDC : public CDC
{
public:
    struct Glyph
    {
        QString text;
        QPoint at;
        QPoint direction;
        QFont font;
        QColor colour;
    };
    RecordingDC(int width, int height)
    {
        CreateCompatibleDC(nullptr);
        m_bitmap.CreateBitmap(width, height, 1, 32, nullptr);
        m_old = SelectObject(&m_bitmap);
        FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    }
    ~RecordingDC() override { SelectObject(m_old); }
    const QImage& Image() const { return m_bitmap.m_image; }
    std::vector<Glyph> glyphs;

protected:
    bool TakeTextRun(const TextRun& run) override
    {
        const QPointF origin = run.transform.map(QPointF(0, 0));
        const QPointF along = run.transform.map(QPointF(10, 0)) - origin;
        glyphs.push_back({run.text, origin.toPoint(), QPoint(qRound(along.x() / 10), qRound(along.y() / 10)), run.font,
                          run.colour});
        return false; // drawn as well
    }

private:
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
};

// Character measures of the label font as the drawing makes it.
struct Measures
{
    CDC dc;
    CBitmap bitmap;
    CFont font;
    CBitmap* oldBitmap = nullptr;
    CFont* oldFont = nullptr;
    TEXTMETRIC tm{};
    explicit Measures(const LOGFONT& lf)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(8, 8, 1, 32, nullptr);
        oldBitmap = dc.SelectObject(&bitmap);
        font.CreateFontIndirect(&lf);
        oldFont = dc.SelectObject(&font);
        dc.GetTextMetrics(&tm);
    }
    ~Measures()
    {
        dc.SelectObject(oldFont);
        dc.SelectObject(oldBitmap);
    }
    int W(const QString& s) { return dc.GetTextExtent(s).cx; }
    int H(const QString& s) { return dc.GetTextExtent(s).cy; }
};

LOGFONT LabelFont(int height)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = 400;
    lf.SetFaceName(QStringLiteral("Arial"));
    return lf;
}

struct Expected
{
    const char* ch;
    QPoint at;
};

void ExpectGlyphs(const RecordingDC& dc, const std::vector<Expected>& expected, QPoint direction, const char* what)
{
    ASSERT_EQ(dc.glyphs.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dc.glyphs[i].text, QString::fromLatin1(expected[i].ch)) << what << " #" << i;
        EXPECT_EQ(dc.glyphs[i].at, expected[i].at) << what << " '" << expected[i].ch << "'";
        EXPECT_EQ(dc.glyphs[i].direction, direction) << what;
    }
}

struct LabelTest : ::testing::Test
{
    LOGFONT lf = LabelFont(-16);
    CFont font;
    RECT noClip{};
    void SetUp() override { font.CreateFontIndirect(&lf); }
    LOGFONT Turned(int escapement) const
    {
        LOGFONT t = lf;
        t.lfEscapement = escapement;
        t.lfOrientation = escapement == 0 ? 0 : -900;
        return t;
    }
    void Draw(RecordingDC& dc, bool align, const char* text, int orientation, int x, int y)
    {
        DrawLaneLabels(&dc, align, QString::fromLatin1(text), orientation, x, y, RGB(0, 0, 0), &font, 1.0, 1.0, noClip,
                       1, true);
    }
};

TEST_F(LabelTest, HorizontalEndsAtXOrStartsThereWhenAligned)
{
    Measures m(lf);
    {
        RecordingDC dc(400, 200);
        Draw(dc, false, "Lane 1", kLabelHorizontal, 300, 40);
        int x = 300 - m.W(QStringLiteral("Lane 1"));
        std::vector<Expected> expected;
        for (const char* c : {"L", "a", "n", "e", " ", "1"}) {
            expected.push_back({c, QPoint(x, 40)});
            x += m.W(QString::fromLatin1(c));
        }
        ExpectGlyphs(dc, expected, QPoint(1, 0), "unaligned");
        EXPECT_NEAR(x, 300, 1); // the line ends at the given x
    }
    {
        RecordingDC dc(400, 200);
        Draw(dc, true, "AB\r\nC", kLabelHorizontal, 20, 40);
        const int tallest = std::max(m.H(QStringLiteral("A")), m.H(QStringLiteral("B")));
        ExpectGlyphs(dc, {{"A", {20, 40}}, {"B", {20 + m.W(QStringLiteral("A")), 40}}, {"C", {20, 40 + tallest}}},
                     QPoint(1, 0), "two lines");
    }
}

TEST_F(LabelTest, VerticalColumnOfUprightCharacters)
{
    Measures m(lf);
    const int x0 = 100 - m.tm.tmAveCharWidth / 2;
    {
        RecordingDC dc(400, 300);
        Draw(dc, true, "jA", kLabelVertical, 100, 30);
        ExpectGlyphs(dc, {{"j", {x0, 30}}, {"A", {x0, 30 + m.H(QStringLiteral("j")) - 3 + m.tm.tmDescent}}},
                     QPoint(1, 0), "aligned");
    }
    {
        RecordingDC dc(400, 300);
        Draw(dc, false, "Ag", kLabelVertical, 100, 200);
        const int top = 200 - (m.H(QStringLiteral("A")) + m.H(QStringLiteral("g")) + m.tm.tmDescent);
        ExpectGlyphs(dc, {{"A", {x0, top}}, {"g", {x0, top + m.H(QStringLiteral("A"))}}}, QPoint(1, 0),
                     "ending at y");
    }
}

TEST_F(LabelTest, UpwardTextAdvancesByAdjustedWidths)
{
    Measures m(Turned(900));
    const int x0 = 50 - m.tm.tmAveCharWidth / 2;
    {
        RecordingDC dc(400, 300);
        Draw(dc, true, "AV", kLabelUpward, 50, 100);
        const int a = m.W(QStringLiteral("A")) + 2, v = m.W(QStringLiteral("V")) + 2;
        ExpectGlyphs(dc, {{"A", {x0, 100 + a + v}}, {"V", {x0, 100 + v}}}, QPoint(0, -1), "AV aligned");
    }
    {
        RecordingDC dc(400, 300);
        Draw(dc, true, "W", kLabelUpward, 3, 100);
        ExpectGlyphs(dc, {{"W", {m.H(QStringLiteral("W")) + 2, 100 + m.W(QStringLiteral("W")) + 2}}}, QPoint(0, -1),
                     "single character near the edge");
    }
    {
        RecordingDC dc(400, 300);
        Draw(dc, false, "bx\r\nc", kLabelUpward, 60, 150);
        const int x1 = 60 - m.tm.tmAveCharWidth / 2;
        ExpectGlyphs(dc,
                     {{"b", {x1, 150}},
                      {"x", {x1, 150 - (m.W(QStringLiteral("b")) + 1)}},
                      {"c", {x1 + m.tm.tmAscent, 150}}},
                     QPoint(0, -1), "two lines");
    }
}

TEST_F(LabelTest, DownwardTextIsDrawnFromTheLastCharacter)
{
    Measures m(Turned(-900));
    const int cx = 200 - m.tm.tmAveCharWidth;
    const int drawX = cx + 2 * m.H(QStringLiteral("AB"));
    for (bool align : {false, true}) {
        RecordingDC dc(400, 300);
        Draw(dc, align, "AB", kLabelDownward, 200, 100);
        const int y0 = align ? 100 + 2 + m.W(QStringLiteral("AB")) : 100;
        const int yB = y0 - (m.W(QStringLiteral("B")) + 1);
        const int yA = yB - (m.W(QStringLiteral("A")) + 1);
        ExpectGlyphs(dc, {{"B", {drawX - m.H(QStringLiteral("B")), yB}}, {"A", {drawX - m.H(QStringLiteral("A")), yA}}},
                     QPoint(0, 1), align ? "aligned" : "unaligned");
    }
}

TEST_F(LabelTest, ScaleZoomClipColourAndRestoredState)
{
    // The font of a run drawn with a plain font of that height, for comparison.
    const auto fontOfHeight = [](int height) {
        RecordingDC probe(100, 100);
        LOGFONT big = LabelFont(height);
        CFont f;
        f.CreateFontIndirect(&big);
        CFont* old = probe.SelectObject(&f);
        probe.TextOut(10, 10, QStringLiteral("A"));
        probe.SelectObject(old);
        return probe.glyphs.at(0).font;
    };
    {
        // A scale count of 3 draws at twice the height (3 x 0.6667, truncated).
        RecordingDC dc(400, 300);
        DrawLaneLabels(&dc, true, QStringLiteral("A"), kLabelHorizontal, 10, 20, RGB(0, 0, 0), &font, 1.0, 1.0, noClip,
                       3, true);
        ASSERT_EQ(dc.glyphs.size(), 1u);
        EXPECT_EQ(dc.glyphs[0].font, fontOfHeight(-32));
        EXPECT_EQ(dc.glyphs[0].at, QPoint(10, 20));
    }
    {
        // Zoom 2: twice the height, the position scaled.
        RecordingDC dc(400, 300);
        DrawLaneLabels(&dc, true, QStringLiteral("A"), kLabelHorizontal, 10, 20, RGB(0, 0, 0), &font, 2.0, 2.0, noClip,
                       1, true);
        ASSERT_EQ(dc.glyphs.size(), 1u);
        EXPECT_EQ(dc.glyphs[0].font, fontOfHeight(-32));
        EXPECT_EQ(dc.glyphs[0].at, QPoint(20, 40));
    }
    {
        // Clip rectangle: relative to its corner, at least the font height; past its right edge, 2 heights back.
        struct Case
        {
            int x, y;
            QPoint at;
        };
        const RECT clip{50, 60, 400, 300};
        for (const Case& c : {Case{100, 70, {50, 10}}, Case{500, 100, {400 + 32, 40}}, Case{20, 20, {-16, -16}}}) {
            RecordingDC dc(600, 400);
            dc.SetViewportOrg(40, 40); // keeps runs placed left of 0 on the image
            DrawLaneLabels(&dc, true, QStringLiteral("A"), kLabelHorizontal, c.x, c.y, RGB(0, 0, 0), &font, 1.0, 1.0,
                           clip, 1, true);
            ASSERT_EQ(dc.glyphs.size(), 1u);
            EXPECT_EQ(dc.glyphs[0].at, c.at + QPoint(40, 40)) << c.x << "," << c.y;
        }
    }
    {
        RecordingDC dc(400, 300);
        dc.SetTextColor(RGB(9, 9, 9));
        dc.SetBkMode(OPAQUE);
        CFont* before = dc.GetCurrentFont();
        DrawLaneLabels(&dc, true, QStringLiteral("Hi"), kLabelUpward, 100, 100, RGB(200, 10, 20), &font, 1.0, 1.0,
                       noClip, 1, true);
        ASSERT_EQ(dc.glyphs.size(), 2u);
        EXPECT_EQ(dc.glyphs[0].colour, QColor(200, 10, 20));
        EXPECT_EQ(dc.GetTextColor(), RGB(9, 9, 9));
        EXPECT_EQ(dc.GetBkMode(), OPAQUE);
        EXPECT_EQ(dc.GetCurrentFont(), before);
    }
}

TEST_F(LabelTest, UpwardLabelInkStaysInItsTurnedBox)
{
    Measures m(Turned(900));
    RecordingDC dc(200, 200);
    DrawLaneLabels(&dc, true, QStringLiteral("Lane"), kLabelUpward, 80, 40, RGB(0, 0, 0), &font, 1.0, 1.0, noClip, 1,
                   true);
    ASSERT_EQ(dc.glyphs.size(), 4u);
    const QPoint first = dc.glyphs.front().at;
    const QPoint last = dc.glyphs.back().at;
    const int endY = last.y() - m.W(QStringLiteral("e")) - 1;
    // Turned upwards, a glyph's cell lies right of its reference point and above it.
    QRect box(first.x(), endY, m.tm.tmHeight + 1, first.y() - endY + 1);
    int inked = 0, outside = 0;
    const QImage& image = dc.Image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                ++inked;
                if (!box.contains(x, y))
                    ++outside;
            }
    EXPECT_GT(inked, 40);
    EXPECT_EQ(outside, 0);
    // The text runs upwards from the aligned start: "L" lowest.
    EXPECT_GT(first.y(), last.y());
    EXPECT_EQ(first.y(), 40 + (m.W(QStringLiteral("L")) + 0) + (m.W(QStringLiteral("a")) + 0) +
                             (m.W(QStringLiteral("n")) + 0) + (m.W(QStringLiteral("e")) + 1));
}

} // namespace

// On an opaque background every letter keeps paper round its strokes, in
// each orientation and at the overlay's sizes: a narrow "I" or "J" whose
// stroke met the edge of its cell read as "[" or "]" over a dark gel.
TEST_F(LabelTest, OpaqueLabelsKeepPaperRoundNarrowLetters)
{
    const COLORREF gel = RGB(0, 0, 160);
    for (int height : {12, 14, 16, 20})
        for (int orientation : {kLabelHorizontal, kLabelVertical, kLabelUpward, kLabelDownward}) {
            LOGFONT cell = LabelFont(height);
            CFont labelFont;
            labelFont.CreateFontIndirect(&cell);
            RecordingDC dc(300, 300);
            dc.FillSolidRect(0, 0, 300, 300, gel);
            dc.SetBkMode(OPAQUE);
            dc.SetBkColor(RGB(255, 255, 255));
            DrawLaneLabels(&dc, true, QStringLiteral("IJIl"), orientation, 120, 150, RGB(0, 0, 0), &labelFont, 1.0, 1.0,
                           noClip, 1, false);
            const QImage& image = dc.Image();
            const auto isGel = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
                       (image.pixel(x, y) & 0xFFFFFF) == 0x0000A0;
            };
            int ink = 0, touching = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    if (qRed(image.pixel(x, y)) >= 128 || isGel(x, y))
                        continue;
                    ++ink;
                    bool nextToGel = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            nextToGel = nextToGel || isGel(x + dx, y + dy);
                    touching += nextToGel ? 1 : 0;
                }
            EXPECT_GT(ink, 10) << "height " << height << ", orientation " << orientation;
            EXPECT_EQ(touching, 0) << "ink next to the gel: height " << height << ", orientation " << orientation;
        }
}
