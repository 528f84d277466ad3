// Drawing of annotations on an offscreen image: the shapes at the view's
// zoom, the text boxes of the four orientations, the caret, and the list's
// selection outlines.
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

// A black image with a device context that draws on it. The null pen, hollow brush and transparent
// background leave nothing of the context's defaults to show up among the tested pixels.
struct Surface
{
    CBitmap bitmap;
    CDC dc;
    Surface(int w = 300, int h = 220)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(0xFF000000u);
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.SelectStockObject(NULL_PEN);
        dc.SelectStockObject(HOLLOW_BRUSH);
        dc.SetBkMode(TRANSPARENT);
    }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
    QImage Image() const { return bitmap.m_image.copy(); }
    // Looking at a drawing: OZ_SAVE_DRAWINGS names a folder to keep it in.
    void Keep(const char* name) const
    {
        const QByteArray folder = qgetenv("OZ_SAVE_DRAWINGS");
        if (!folder.isEmpty())
            bitmap.m_image.save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name) + ".png");
    }
};

// The metrics of an annotation's font as the drawing sees them.
struct Metrics
{
    TEXTMETRIC tm;
    CDC dc;
    CBitmap bitmap;
    // Measures with the annotation's unzoomed font on a small bitmap of its own, so the expected
    // boxes hold for drawings at zoom 1.
    explicit Metrics(CCommentaire& c)
    {
        bitmap.Attach(QImage(4, 4, QImage::Format_RGB32));
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.SelectObject(c.GetFont());
        dc.GetTextMetrics(&tm);
    }
    CSize Extent(const char* text) { return dc.GetTextExtent(QString::fromUtf8(text)); }
};

// The channels are summed, so a single full channel (255) is lit, while a faint antialiased pixel
// such as (60, 60, 60), with 180, is not.
bool IsLit(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) > 200; }

// The lit pixels of a region.
int LitIn(const Surface& s, int left, int top, int right, int bottom)
{
    // The right and bottom edges are exclusive, as in a RECT.
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += IsLit(s.At(x, y)) ? 1 : 0;
    return n;
}

class AnnotationDrawing : public ::testing::Test
{
protected:
    // Answers black for each skin colour, so the drawings don't depend on a loaded skin; TearDown
    // resets the environment for the next test.
    void SetUp() override { oz::toolkit::Env().skinColour = [](uint32_t) { return COLORREF(0); }; }
    void TearDown() override { oz::toolkit::ResetEnv(); }

    static std::unique_ptr<CCommentaire> Text(const char* text, uint8_t orientation, CPoint at)
    {
        auto c = std::make_unique<CCommentaire>(RGB(255, 255, 255));
        LOGFONT lf;
        // A negative height asks for the character height rather than the cell height, so the
        // measured line is usually taller than 20.
        lf.lfHeight = -20;
        lf.lfWeight = 400;
        lf.SetFaceName(QStringLiteral("Liberation Sans"));
        c->SetFont(lf);
        c->SetOrientation(orientation);
        c->SetText(QString::fromUtf8(text));
        c->SetPosition(at, -1);
        return c;
    }
    static std::unique_ptr<CCommentaire> Framed(int kind, RECT frame, COLORREF colour)
    {
        auto c = std::make_unique<CCommentaire>(colour);
        c->SetType(kind);
        // The bounds are set before the rectangle. They are in image pixels like the frame, and
        // each frame used below fits inside 200 x 200.
        c->GetFrameTracker().SetBounds(200, 200);
        c->GetFrameTracker().SetRect(frame);
        return c;
    }
};

TEST_F(AnnotationDrawing, ShapesSpanTheirFrameAtTheZoom)
{
    Surface s;
    auto rect = Framed(2, RECT{10, 10, 40, 30}, RGB(255, 0, 0));
    rect->Draw(&s.dc, 2.0, 2.0, false, false);
    // At zoom 2 the frame (10, 10, 40, 30) doubles to (20, 20, 80, 60). The probes at x 18 and 85
    // lie just outside it.
    EXPECT_TRUE(CRect(rect->GetDrawnBox()) == CRect(20, 20, 80, 60));
    EXPECT_EQ(s.At(50, 40), RGB(255, 0, 0));
    EXPECT_EQ(s.At(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(s.At(85, 40), kBlack);
    EXPECT_EQ(s.At(18, 40), kBlack);
    EXPECT_EQ(rect->GetPosition(), CPoint(10, 10));   // the position stays in image pixels

    // Arrows: the shaft from tail to tip, the head 15 pixels back from the tip.
    struct Case { int direction; CPoint onShaft, offShaft, onHead; };
    const Case cases[] = {
        {0, {50, 50}, {70, 30}, {72, 78}},   // down-right: head points (65, 77) and (77, 65)
        {4, {50, 50}, {30, 50}, {45, 26}},   // up: tip (50, 20), head points (41, 32) and (58, 32)
        {5, {50, 50}, {50, 30}, {72, 55}},   // right: tip (80, 50), head points (67, 58) and (67, 41)
    };
    for (const Case& c : cases) {
        // A fresh surface for each direction, since the off-shaft probe must still be black and an
        // earlier arrow could have crossed it.
        Surface a;
        auto arrow = Framed(1, RECT{20, 20, 80, 80}, RGB(0, 255, 0));
        arrow->SetDirection(c.direction);
        arrow->Draw(&a.dc, 1.0, 1.0, false, false);
        a.Keep("arrow");
        EXPECT_TRUE(CRect(arrow->GetDrawnBox()) == CRect(20, 20, 80, 80));
        // Only a minimum green level is asked for, because a slanted shaft may be blended with the
        // background.
        EXPECT_GT(GetGValue(a.At(c.onShaft.x, c.onShaft.y)), 100) << c.direction;
        EXPECT_EQ(a.At(c.offShaft.x, c.offShaft.y), kBlack) << c.direction;
        // Looks at 3 x 3 pixels to allow for rounding. In the first case the head line runs from
        // (80, 80) to (65, 77) and passes x 72 at y 78.4, close to the probe (72, 78).
        EXPECT_GT(LitIn(a, c.onHead.x - 1, c.onHead.y - 1, c.onHead.x + 2, c.onHead.y + 2), 0) << c.direction;
    }
}

TEST_F(AnnotationDrawing, TextBoxesOfTheFourOrientations)
{
    // Horizontal: a two-letter text at (100, 50).
    {
        Surface s;
        auto c = Text("Ab", CCommentaire::kHorizontal, CPoint(100, 50));
        Metrics m(*c);
        // Half the average character width, in whole pixels, is the unit of the side margins in
        // these boxes.
        const int a = m.tm.tmAveCharWidth / 2;
        c->Draw(&s.dc, 1.0, 1.0, false, false);
        s.Keep("horizontal");
        const RECT& b = c->GetDrawnBox();
        EXPECT_EQ(b.left, 100 - a);
        EXPECT_EQ(b.top, 50);
        // The letters are measured one by one and added up, which can differ from the extent of
        // "Ab" as a whole when the font kerns the pair.
        EXPECT_EQ(b.right, 100 + m.Extent("A").cx + m.Extent("b").cx + a);
        // The box is at least 10 pixels high, however small the font.
        EXPECT_EQ(b.bottom, std::max(60, 50 + int(m.Extent("A").cy)));
        EXPECT_GT(LitIn(s, b.left, b.top, b.right, b.bottom), 20);
        EXPECT_EQ(LitIn(s, 0, 0, 300, b.top), 0);
    }
    // Two lines: the second starts back at x, one line height lower.
    {
        Surface s;
        auto c = Text("ab\r\nc", CCommentaire::kHorizontal, CPoint(20, 20));
        Metrics m(*c);
        c->Draw(&s.dc, 1.0, 1.0, false, false);
        // The carriage return and line feed count as one break, so the box is two lines high, not
        // three.
        EXPECT_EQ(c->GetDrawnBox().bottom, 20 + 2 * m.Extent("a").cy);
    }
    // Stacked: one character under the other, 0.7 of its height apart.
    {
        Surface s;
        auto c = Text("ab", CCommentaire::kStacked, CPoint(50, 30));
        Metrics m(*c);
        const int a = m.tm.tmAveCharWidth / 2;
        c->Draw(&s.dc, 1.0, 1.0, false, false);
        s.Keep("stacked");
        const RECT& b = c->GetDrawnBox();
        // Each step is truncated on its own: with a height of 24 both are int(16.8) = 16, which
        // gives 62, whereas truncating the sum 33.6 would give 63.
        const int lowest = 30 + int(0.7 * m.Extent("a").cy) + int(0.7 * m.Extent("b").cy);
        EXPECT_EQ(b.left, 50 - a / 2);
        EXPECT_EQ(b.right, a + 50 + std::max(m.Extent("a").cx, m.Extent("b").cx));
        EXPECT_EQ(b.bottom, lowest + m.tm.tmHeight / 2);
        EXPECT_GT(LitIn(s, 50, 30 + int(0.7 * m.Extent("a").cy), b.right, b.bottom), 5);   // the b, lower down
    }
    // Upward, one character at x 0: pushed right to its height + 2.
    {
        Surface s;
        auto c = Text("W", CCommentaire::kUpward, CPoint(0, 150));
        Metrics m(*c);
        const CSize w = m.Extent("W");
        c->Draw(&s.dc, 1.0, 1.0, false, false);
        s.Keep("upward");
        const RECT& b = c->GetDrawnBox();
        EXPECT_EQ(b.right, w.cy + 2);
        EXPECT_EQ(b.left, w.cy + 2 - m.tm.tmAscent - 4);
        EXPECT_EQ(b.bottom, 150);
        // The smaller y wins, so the box has a minimum length of four half-widths. With a
        // half-width of 5, a glyph 19 wide gives min(127, 130) = 127, and one 6 wide gives
        // min(140, 130) = 130.
        EXPECT_EQ(b.top, std::min(150 - int(w.cx) - 4, 150 - 4 * (m.tm.tmAveCharWidth / 2)));
        EXPECT_GT(LitIn(s, 2, 150 - w.cx, w.cy + 3, 151), 20);   // the glyph, turned, left of the column
        EXPECT_EQ(LitIn(s, w.cy + 4, 0, 300, 220), 0);
    }
    // Downward: the glyphs hang left of x and run down.
    {
        Surface s;
        auto c = Text("ab", CCommentaire::kDownward, CPoint(100, 20));
        Metrics m(*c);
        const int a = m.tm.tmAveCharWidth / 2;
        c->Draw(&s.dc, 1.0, 1.0, false, false);
        s.Keep("downward");
        const RECT& b = c->GetDrawnBox();
        const int widest = std::max(m.Extent("a").cx, m.Extent("b").cx);
        // The widest character sets the left edge, while the bottom edge below adds the widths of
        // both, because the text runs down the image.
        EXPECT_EQ(b.left, 100 - 2 * a - widest);
        EXPECT_EQ(b.right, 100 + a);
        EXPECT_EQ(b.top, 20);
        EXPECT_EQ(b.bottom, 20 + m.Extent("a").cx + m.Extent("b").cx + m.tm.tmHeight / 4);
        EXPECT_GT(LitIn(s, 100 - m.tm.tmHeight, 20, 100, 20 + m.Extent("ab").cx), 20);
        // Column 100 itself is left out; nothing may be lit to the right of it.
        EXPECT_EQ(LitIn(s, 101, 0, 300, 220), 0);
    }
}

TEST_F(AnnotationDrawing, ZoomScalesTheDrawingNotTheAnnotation)
{
    Surface s;
    auto c = Text("Gel", CCommentaire::kHorizontal, CPoint(30, 20));
    c->Draw(&s.dc, 2.0, 2.0, false, false);
    EXPECT_EQ(c->GetDrawnBox().top, 40);
    EXPECT_GT(c->GetDrawnBox().bottom - 40, 30);   // a font of about 40 pixels
    EXPECT_EQ(c->GetPosition(), CPoint(30, 20));
    // The zoomed font must not be written back to the annotation, or each further draw would
    // enlarge it again.
    EXPECT_EQ(c->GetLogFont().lfHeight, -20);
}

TEST_F(AnnotationDrawing, CaretAfterTheLastCharacterOrAtTheStart)
{
    auto c = Text("ab", CCommentaire::kHorizontal, CPoint(100, 50));
    Metrics m(*c);
    Surface plain;
    c->Draw(&plain.dc, 1.0, 1.0, false, false);
    // Finds the caret by comparing a drawing with it to the plain one: the columns where the two
    // differ belong to the caret. This works only if everything else is drawn identically each
    // time.
    auto caretColumns = [&](int& first, int& last) {
        Surface with;
        c->Draw(&with.dc, 1.0, 1.0, false, true);
        const QImage a = plain.Image(), b = with.Image();
        // The start values lie beyond both ends of the 300 columns, so the first differing pixel
        // replaces both.
        first = 1000, last = -1;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    first = std::min(first, x), last = std::max(last, x);
    };
    int first, last;
    ASSERT_EQ(c->GetCaret(), 2);
    caretColumns(first, last);
    EXPECT_GE(first, 100 + m.Extent("ab").cx - 1);
    c->CaretLeft();
    c->CaretLeft();
    // One step more than there are characters: the caret must stop at 0.
    c->CaretLeft();
    ASSERT_EQ(c->GetCaret(), 0);
    caretColumns(first, last);
    EXPECT_GE(first, 100);
    // At the start the caret may be no wider than an underscore, give or take a pixel.
    EXPECT_LT(last, 100 + m.Extent("_").cx + 1);
}

TEST_F(AnnotationDrawing, ListOutlinesTheSelectionWhileEditing)
{
    CListCommentaire list;
    list.Add(Framed(2, RECT{20, 20, 50, 50}, RGB(0, 0, 255)));
    list.Add(Framed(2, RECT{100, 20, 130, 50}, RGB(0, 0, 255)));
    list.Add(Framed(2, RECT{20, 100, 50, 130}, RGB(0, 0, 255)));
    list.SelectAll();
    // Leaves the first two selected. The first serves as the reference and gets the wider outline.
    list.GetAt(2)->SetSelected(false);
    {
        Surface s;
        list.Draw(&s.dc, false, nullptr, 1.0, 1.0, false);
        EXPECT_EQ(s.At(18, 35), kBlack);   // not editing: no outlines
    }
    Surface s;
    list.Draw(&s.dc, true, nullptr, 1.0, 1.0, false);
    s.Keep("selection");
    const COLORREF orange = RGB(255, 128, 0);
    EXPECT_EQ(s.At(18, 35), orange);     // the reference, 4 pixels wide
    EXPECT_EQ(s.At(98, 35), orange);     // a selected one, 2 pixels wide
    EXPECT_EQ(s.At(18, 115), kBlack);    // unselected
    // Row 35 is halfway down the frames, so the scan crosses just the left side of each outline.
    // Only exact orange counts, which keeps the blue of the shape out of the width.
    int referenceWidth = 0, selectedWidth = 0;
    for (int x = 10; x < 22; ++x)
        referenceWidth += s.At(x, 35) == orange ? 1 : 0;
    for (int x = 90; x < 102; ++x)
        selectedWidth += s.At(x, 35) == orange ? 1 : 0;
    EXPECT_EQ(referenceWidth, 4);
    EXPECT_EQ(selectedWidth, 2);
}

} // namespace

namespace {

TEST_F(AnnotationDrawing, AnUnreasonableFontFromAFileIsDrawnAtABoundedSize)
{
    // The extremes of a 32-bit height: INT32_MIN has no positive counterpart in 32 bits, and
    // 2000000000 at zoom 3 would be 6000000000, beyond the range of an int.
    for (int32_t height : {INT32_MIN, -2000000000, 2000000000}) {
        auto c = Text("Ab", CCommentaire::kHorizontal, CPoint(10, 10));
        LOGFONT lf = c->GetLogFont();
        lf.lfHeight = height;
        c->SetFont(lf);
        Surface s;
        c->Draw(&s.dc, 1.0, 1.0, false, false);
        // The box checked below is the one from this second, zoomed draw.
        c->Draw(&s.dc, 3.0, 3.0, false, false);
        EXPECT_LT(c->GetDrawnBox().bottom, 100000) << height;
    }
}

} // namespace
