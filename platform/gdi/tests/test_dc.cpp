// The device context: selection, lines and shapes with the platform's pixel
// rules, mix modes, frames and edges, saved states, clipping, mapping, text,
// device capabilities and the attachment of a surface by a derived context.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/Region.h"
#include "platform/gdi/SystemTables.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0),
                   kBlue = RGB(0, 0, 255);

struct Canvas
{
    CBitmap bitmap;
    CDC dc;
    Canvas(int w, int h, COLORREF fill = kWhite)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(ColorRefToRgb(fill));
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
    COLORREF At(int x, int y) const { return RgbToColorRef(bitmap.m_image.pixel(x, y)); }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                n += At(x, y) == c;
        return n;
    }
    // The rows as text, '#' for the colour c and '.' for anything else.
    std::vector<std::string> Picture(COLORREF c) const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < bitmap.Height(); ++y) {
            std::string row;
            for (int x = 0; x < bitmap.Width(); ++x)
                row += At(x, y) == c ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
};

TEST(DeviceContext, SelectionReturnsThePreviousObject)
{
    Canvas c(4, 4);
    CPen red(PS_SOLID, 1, kRed), blue(PS_SOLID, 1, kBlue);
    CPen* stockPen = c.dc.GetCurrentPen();
    EXPECT_EQ(stockPen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(c.dc.SelectObject(&red), stockPen);
    EXPECT_EQ(c.dc.SelectObject(&blue), &red);
    EXPECT_EQ(c.dc.SelectStockObject(NULL_PEN), &blue);
    CPen unmade;
    EXPECT_EQ(c.dc.SelectObject(&unmade), nullptr);   // refused, the current pen stays
    EXPECT_EQ(c.dc.GetCurrentPen(), GetStockObject(NULL_PEN));

    CBitmap other;
    other.CreateBitmap(2, 2, 1, 32, nullptr);
    EXPECT_EQ(c.dc.SelectObject(&other), &c.bitmap);
    CDC notMemory;
    EXPECT_EQ(notMemory.SelectObject(&other), nullptr);
    // Stock objects cannot be deleted.
    EXPECT_FALSE(GetStockObject(WHITE_BRUSH)->DeleteObject());
    EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(DeviceContext, ABitmapIsInOneContextAtATime)
{
    CDC a, b;
    a.CreateCompatibleDC(nullptr);
    b.CreateCompatibleDC(nullptr);
    CBitmap shared;
    shared.CreateBitmap(4, 4, 1, 32, nullptr);
    CBitmap* defaultBitmap = a.SelectObject(&shared);
    ASSERT_NE(defaultBitmap, nullptr);
    EXPECT_EQ(shared.GetSelectedInto(), &a);
    EXPECT_EQ(b.SelectObject(&shared), nullptr);   // refused: it is in a
    EXPECT_FALSE(shared.DeleteObject());            // refused while selected
    EXPECT_EQ(a.SelectObject(defaultBitmap), &shared);
    EXPECT_EQ(shared.GetSelectedInto(), nullptr);
    EXPECT_TRUE(shared.DeleteObject());
    {
        // Destroyed while selected (and while a painter was open on it): the
        // context goes back to its default bitmap.
        CBitmap gone;
        gone.CreateBitmap(8, 8, 1, 32, nullptr);
        b.SelectObject(&gone);
        ASSERT_NE(b.GetPainter(), nullptr);
    }
    EXPECT_NE(b.GetCurrentBitmap(), nullptr);
    EXPECT_EQ(b.GetCurrentBitmap()->Width(), 1);
    b.FillSolidRect(0, 0, 8, 8, kRed);   // draws on the 1 x 1 default, no harm
}

TEST(DeviceContext, LinesExcludeTheirEndPoint)
{
    Canvas c(8, 8);
    c.dc.MoveTo(1, 1);
    c.dc.LineTo(6, 1);   // x 1..5
    c.dc.MoveTo(1, 3);
    c.dc.LineTo(1, 7);   // y 3..6
    EXPECT_EQ(c.Picture(kBlack), (std::vector<std::string>{
                                     "........",
                                     ".#####..",
                                     "........",
                                     ".#......",
                                     ".#......",
                                     ".#......",
                                     ".#......",
                                     "........",
                                 }));
    EXPECT_EQ(c.dc.GetCurrentPosition(), CPoint(1, 7));
}

TEST(DeviceContext, XorLinesAndFocusRectanglesUndoThemselves)
{
    Canvas c(10, 10, RGB(10, 200, 30));
    const QImage before = c.bitmap.m_image.copy();
    c.dc.SetROP2(R2_XORPEN);
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    c.dc.SelectObject(&pen);
    for (int i = 0; i < 2; ++i) {
        c.dc.MoveTo(0, 0);
        c.dc.LineTo(9, 6);
    }
    EXPECT_EQ(c.bitmap.m_image, before);
    const RECT r{1, 1, 9, 7};
    c.dc.DrawFocusRect(&r);
    EXPECT_NE(c.bitmap.m_image, before);
    EXPECT_EQ(c.At(1, 1), RGB(245, 55, 225));   // inverted
    EXPECT_EQ(c.At(2, 1), RGB(10, 200, 30));    // every other pixel
    EXPECT_EQ(c.At(4, 4), RGB(10, 200, 30));    // the inside is untouched
    c.dc.DrawFocusRect(&r);
    EXPECT_EQ(c.bitmap.m_image, before);
}

TEST(DeviceContext, RectanglesAndEllipsesHaveThePlatformsPixels)
{
    Canvas c(8, 6);
    CBrush red(kRed);
    c.dc.SelectObject(&red);
    c.dc.Rectangle(1, 1, 6, 5);   // black frame on x 1..5, y 1..4, red inside
    EXPECT_EQ(c.Picture(kBlack), (std::vector<std::string>{
                                     "........",
                                     ".#####..",
                                     ".#...#..",
                                     ".#...#..",
                                     ".#####..",
                                     "........",
                                 }));
    EXPECT_EQ(c.Count(kRed), 6);
    // Without a pen the filled area loses its right column and bottom row.
    Canvas n(8, 6);
    n.dc.SelectObject(&red);
    n.dc.SelectStockObject(NULL_PEN);
    n.dc.Rectangle(1, 1, 6, 5);
    EXPECT_EQ(n.Count(kRed), 4 * 3);
    // An ellipse (pen and brush of one colour) covers its inscribed region.
    Canvas e(12, 12);
    CPen bluePen(PS_SOLID, 1, kBlue);
    CBrush blueBrush(kBlue);
    e.dc.SelectObject(&bluePen);
    e.dc.SelectObject(&blueBrush);
    e.dc.Ellipse(1, 1, 11, 11);
    CRgn region;
    region.CreateEllipticRgn(1, 1, 11, 11);
    EXPECT_EQ(e.Count(kBlue), region.PixelCount());
    // Polygons fill by the selected mode.
    Canvas p(8, 8);
    p.dc.SelectObject(&blueBrush);
    p.dc.SelectStockObject(NULL_PEN);
    const POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
    p.dc.Polygon(tri, 3);
    EXPECT_EQ(p.Count(kBlue), 10);
}

TEST(DeviceContext, RegionPaintingCalls)
{
    CRgn square;
    square.CreateRectRgn(1, 1, 7, 7);
    CBrush red(kRed);
    const struct
    {
        const char* name;
        int redPixels;
        int invertedPixels;   // white turned black
    } cases[] = {{"fill", 36, 0},
                 {"frame 1x1", 20, 0},
                 // Two columns each side over six rows, and the two middle pixels of the top and bottom rows.
                 {"frame 2x1", 2 * 2 * 6 + 2 * 2, 0},
                 {"invert", 0, 36},
                 {"paint with the mix mode", 0, 36}};
    for (const auto& c : cases) {
        Canvas canvas(8, 8);
        const std::string name = c.name;
        if (name == "fill")
            canvas.dc.FillRgn(&square, &red);
        else if (name == "frame 1x1")
            canvas.dc.FrameRgn(&square, &red, 1, 1);
        else if (name == "frame 2x1")
            canvas.dc.FrameRgn(&square, &red, 2, 1);
        else if (name == "invert")
            canvas.dc.InvertRgn(&square);
        else {
            canvas.dc.SelectObject(&red);
            canvas.dc.SetROP2(R2_NOT);   // the brush's colour does not count
            canvas.dc.PaintRgn(&square);
        }
        EXPECT_EQ(canvas.Count(kRed), c.redPixels) << c.name;
        EXPECT_EQ(canvas.Count(kBlack), c.invertedPixels) << c.name;
    }
    // Regions are in logical coordinates: the viewport origin moves them.
    Canvas moved(8, 8);
    moved.dc.SetViewportOrg(1, 0);
    moved.dc.FillRgn(&square, &red);
    EXPECT_EQ(moved.At(7, 1), kRed);
    EXPECT_EQ(moved.At(1, 1), kWhite);
}

TEST(DeviceContext, EveryMixModeOfASolidFillPixelByPixel)
{
    // Runs of every length from one to well past the eight pixels filled at
    // once, over pixels that all differ, with the clipping cutting each row.
    const uint32_t pen = 0x00C86432u;   // the brush's colour as a pixel
    for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode)
        for (int width : {1, 7, 8, 9, 23}) {
            Canvas c(width + 2, 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width + 2; ++x)
                    c.bitmap.m_image.setPixel(x, y, 0xFF000000u | uint32_t(x * 0x0B1D37 + y * 0x2F0561));
            const QImage before = c.bitmap.m_image.copy();
            CBrush brush(RgbToColorRef(pen));
            c.dc.SelectObject(&brush);
            c.dc.SelectStockObject(NULL_PEN);
            c.dc.SetROP2(mode);
            c.dc.IntersectClipRect(1, 0, width + 1, 2);
            c.dc.Rectangle(0, 0, width + 3, 4);   // without a pen: one column and row less
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width + 2; ++x) {
                    const uint32_t d = before.pixel(x, y);
                    uint32_t want = d;
                    if (x >= 1 && x < width + 1 && y < 2) {
                        // Bit b of (mode - 1) gives the result where the pen bit is b >> 1 and the destination bit b & 1.
                        const unsigned code = unsigned(mode - 1);
                        want = 0;
                        for (int bit = 0; bit < 24; ++bit) {
                            const unsigned index = (pen >> bit & 1) << 1 | (d >> bit & 1);
                            want |= uint32_t(code >> index & 1) << bit;
                        }
                        want |= 0xFF000000u;
                    }
                    ASSERT_EQ(uint32_t(c.bitmap.m_image.pixel(x, y)), want)
                        << "mode " << mode << " width " << width << " at " << x << "," << y;
                }
        }
}

TEST(DeviceContext, EdgesAndThreeDimensionalFrames)
{
    Canvas c(5, 4);
    c.dc.Draw3dRect(0, 0, 5, 4, kRed, kBlue);
    EXPECT_EQ(c.Picture(kRed), (std::vector<std::string>{"####.", "#....", "#....", "....."}));
    EXPECT_EQ(c.Picture(kBlue), (std::vector<std::string>{"....#", "....#", "....#", "#####"}));

    Canvas e(6, 6);
    RECT r{0, 0, 6, 6};
    e.dc.DrawEdge(&r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(CRect(r), CRect(2, 2, 4, 4));
    EXPECT_EQ(e.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(e.At(1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(e.At(5, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(e.At(4, 4), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(e.At(2, 2), kWhite);
}

TEST(DeviceContext, SavedStatesComeBack)
{
    Canvas c(4, 4);
    CPen red(PS_SOLID, 1, kRed);
    c.dc.SetTextColor(kRed);
    const int first = c.dc.SaveDC();
    EXPECT_EQ(first, 1);
    c.dc.SelectObject(&red);
    c.dc.SetTextColor(kBlue);
    c.dc.SetViewportOrg(3, 3);
    c.dc.IntersectClipRect(0, 0, 1, 1);
    EXPECT_EQ(c.dc.SaveDC(), 2);
    c.dc.SetBkMode(TRANSPARENT);
    EXPECT_TRUE(c.dc.RestoreDC(-1));   // back to level 2's state
    EXPECT_EQ(c.dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(c.dc.GetTextColor(), kBlue);
    EXPECT_TRUE(c.dc.RestoreDC(first));
    EXPECT_EQ(c.dc.GetTextColor(), kRed);
    EXPECT_EQ(c.dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(c.dc.GetViewportOrg(), CPoint(0, 0));
    CRect box;
    c.dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 4, 4));
    EXPECT_FALSE(c.dc.RestoreDC(1));   // nothing saved any more
    EXPECT_FALSE(c.dc.RestoreDC(-1));
}

TEST(DeviceContext, ClippingLimitsDrawing)
{
    Canvas c(6, 4);
    EXPECT_EQ(c.dc.IntersectClipRect(1, 1, 5, 3), SIMPLEREGION);
    EXPECT_EQ(c.dc.ExcludeClipRect(2, 1, 3, 3), COMPLEXREGION);
    c.dc.FillSolidRect(0, 0, 6, 4, kRed);
    EXPECT_EQ(c.Picture(kRed), (std::vector<std::string>{"......", ".#.##.", ".#.##.", "......"}));
    EXPECT_EQ(c.dc.GetBkColor(), kRed);   // a solid fill leaves its colour as the background
    CRect box;
    EXPECT_EQ(c.dc.GetClipBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(1, 1, 5, 3));
    EXPECT_TRUE(c.dc.PtVisible(1, 1));
    EXPECT_FALSE(c.dc.PtVisible(2, 1));
    EXPECT_EQ(c.dc.GetPixel(0, 0), CLR_INVALID);   // outside the clipping
    c.dc.SelectClipRgn(nullptr);
    c.dc.GetClipBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 6, 4));
    // A clipping region given by a region object, in device pixels.
    CRgn r;
    r.CreateRectRgn(5, 3, 9, 9);
    c.dc.SelectClipRgn(&r);
    c.dc.FillSolidRect(0, 0, 6, 4, kBlue);
    EXPECT_EQ(c.Count(kBlue), 1);
}

TEST(DeviceContext, MappingModes)
{
    Canvas c(10, 10);
    c.dc.SetViewportOrg(2, 3);
    c.dc.FillSolidRect(0, 0, 1, 1, kRed);
    EXPECT_EQ(c.At(2, 3), kRed);
    c.dc.SetViewportOrg(0, 0);
    c.dc.SetMapMode(MM_ANISOTROPIC);
    c.dc.SetWindowExt(1, 1);
    c.dc.SetViewportExt(2, 3);   // one logical unit is 2 x 3 pixels
    c.dc.FillSolidRect(1, 1, 1, 1, kBlue);
    EXPECT_EQ(c.Count(kBlue), 6);
    EXPECT_EQ(c.At(2, 3), kBlue);
    EXPECT_EQ(c.At(3, 5), kBlue);
    POINT p{4, 2};
    c.dc.LPtoDP(&p);
    EXPECT_EQ(CPoint(p), CPoint(8, 6));
    c.dc.DPtoLP(&p);
    EXPECT_EQ(CPoint(p), CPoint(4, 2));
    // Metric modes: y grows upwards, 0.1 mm units at 96 pixels an inch.
    c.dc.SetMapMode(MM_LOMETRIC);
    POINT inch{254, -254};
    c.dc.LPtoDP(&inch);
    EXPECT_EQ(CPoint(inch), CPoint(96, 96));
    // Isotropic: the viewport shrinks so both axes scale alike.
    c.dc.SetMapMode(MM_ISOTROPIC);
    c.dc.SetWindowExt(100, 100);
    c.dc.SetViewportExt(200, 50);
    EXPECT_EQ(c.dc.GetViewportExt(), CSize(50, 50));
}

TEST(DeviceContext, CharacterHeightsAtTheLimits)
{
    // A damaged file may carry any height: the em stays positive and defined.
    LOGFONT lf;
    lf.SetFaceName(QStringLiteral("Arial"));
    const struct
    {
        int32_t height;
        int em;
    } cases[] = {{-11, 11}, {-1, 1}, {INT32_MIN, INT32_MAX}, {-INT32_MAX, INT32_MAX}};
    for (const auto& c : cases) {
        lf.lfHeight = c.height;
        EXPECT_EQ(oz::gdi::EmPixels(lf), c.em) << c.height;
    }
}

TEST(DeviceContext, FontsAndTextMetrics)
{
    // The substitution map.
    const struct
    {
        const char* face;
        const char* family;
    } faces[] = {{"Tahoma", "Tahoma"}, {"MS Shell Dlg", "Tahoma"}, {"MS Shell Dlg 2", "Tahoma"},
                 {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"},
                 {"LCD", "Liberation Mono"}, {"Courier New", "Liberation Mono"}, {"Unknown Face", "Liberation Sans"}};
    for (const auto& f : faces)
        EXPECT_EQ(oz::gdi::SubstituteFace(QString::fromLatin1(f.face)), QString::fromLatin1(f.family)) << f.face;
    ASSERT_FALSE(oz::gdi::FontFileFor(QStringLiteral("MS Shell Dlg"), 0, false, false).isEmpty())
        << "the bundled fonts are installed by scripts/setup";

    // 8 points at 96 pixels an inch: an 11-pixel character height.
    CFont shell;
    ASSERT_TRUE(shell.CreatePointFont(80, QStringLiteral("MS Shell Dlg")));
    EXPECT_EQ(shell.GetLogFont().lfHeight, -11);
    Canvas c(80, 20);
    c.dc.SelectObject(&shell);
    TEXTMETRIC tm;
    ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
    // The metrics of the bundled Tahoma at 11 pixels an em.
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAscent, 11);
    EXPECT_EQ(tm.tmDescent, 2);
    EXPECT_EQ(tm.tmInternalLeading, 2);
    EXPECT_EQ(tm.tmAveCharWidth, 6);   // the dialog base units are 6 x 13
    EXPECT_EQ(tm.tmAveCharWidth, (c.dc.GetTextExtent(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")).cx + 26) / 52);
    // The same face by its own name measures the same; a cell height gives that height.
    CFont tahoma, cell;
    LOGFONT lf = shell.GetLogFont();
    lf.SetFaceName(QStringLiteral("Tahoma"));
    tahoma.CreateFontIndirect(&lf);
    lf.lfHeight = 13;
    cell.CreateFontIndirect(&lf);
    TEXTMETRIC tm2, tm3;
    c.dc.SelectObject(&tahoma);
    c.dc.GetTextMetrics(&tm2);
    EXPECT_EQ(tm2.tmHeight, tm.tmHeight);
    EXPECT_EQ(tm2.tmAveCharWidth, tm.tmAveCharWidth);
    c.dc.SelectObject(&cell);
    c.dc.GetTextMetrics(&tm3);
    EXPECT_EQ(tm3.tmHeight, 13);

    c.dc.SelectObject(&shell);
    const CSize extent = c.dc.GetTextExtent(QStringLiteral("Gel lanes"));
    EXPECT_EQ(extent.cy, 13);
    EXPECT_GT(extent.cx, 5 * 6);
    EXPECT_LT(extent.cx, 5 * 14);
    EXPECT_EQ(c.dc.GetTextExtent(QString()).cx, 0);
}

TEST(DeviceContext, TextIsDrawnInsideItsBox)
{
    CFont font;
    font.CreatePointFont(80, QStringLiteral("MS Shell Dlg"));
    Canvas c(80, 20, kWhite);
    c.dc.SelectObject(&font);
    c.dc.SetTextColor(kBlack);
    c.dc.SetBkColor(kRed);
    c.dc.TextOut(3, 2, QStringLiteral("Lane"));
    const CSize extent = c.dc.GetTextExtent(QStringLiteral("Lane"));
    int ink = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool inside = x >= 3 && x < 3 + extent.cx && y >= 2 && y < 2 + extent.cy;
            const COLORREF v = c.At(x, y);
            if (!inside) {
                EXPECT_EQ(v, kWhite) << x << "," << y;
            } else
                EXPECT_NE(v, kWhite) << x << "," << y;   // opaque: the background colour behind the text
            ink += v == kBlack;
        }
    EXPECT_GT(ink, 10);

    // Measuring only, then centred single-line text.
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(c.dc.DrawText(QStringLiteral("Lane"), &r, DT_CALCRECT | DT_SINGLELINE), 13);
    EXPECT_EQ(CRect(r), CRect(0, 0, extent.cx, 13));
    RECT two{0, 0, 100, 100};
    EXPECT_EQ(c.dc.DrawText(QStringLiteral("a\nb"), &two, DT_CALCRECT), 26);
    // A prefix character is not drawn: "&Lane" measures as "Lane".
    RECT prefixed{0, 0, 1, 1};
    c.dc.DrawText(QStringLiteral("&Lane"), &prefixed, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(prefixed.right, extent.cx);

    Canvas d(80, 20, kWhite);
    d.dc.SelectObject(&font);
    d.dc.SetBkMode(TRANSPARENT);
    RECT box{0, 0, 80, 20};
    d.dc.DrawText(QStringLiteral("Lane"), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int left = 80, right = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            if (d.At(x, y) != kWhite) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(left, (80 - extent.cx) / 2);
    EXPECT_LT(right, (80 + extent.cx) / 2 + 1);
}

TEST(DeviceContext, TextAlignmentAndLineBreaks)
{
    CFont font;
    font.CreatePointFont(80, QStringLiteral("MS Shell Dlg"));
    Canvas probe(10, 10);
    probe.dc.SelectObject(&font);
    const CSize e = probe.dc.GetTextExtent(QStringLiteral("Band"));
    TEXTMETRIC tm;
    probe.dc.GetTextMetrics(&tm);
    // The opaque box of TextOut at (40, 20) for each alignment.
    const struct
    {
        UINT align;
        CRect box;
    } cases[] = {
        {TA_LEFT | TA_TOP, {40, 20, 40 + e.cx, 20 + e.cy}},
        {TA_RIGHT | TA_TOP, {40 - e.cx, 20, 40, 20 + e.cy}},
        {TA_CENTER | TA_TOP, {40 - e.cx / 2, 20, 40 - e.cx / 2 + e.cx, 20 + e.cy}},
        {TA_LEFT | TA_BOTTOM, {40, 20 - e.cy, 40 + e.cx, 20}},
        {TA_LEFT | TA_BASELINE, {40, 20 - tm.tmAscent, 40 + e.cx, 20 - tm.tmAscent + e.cy}},
    };
    for (const auto& c : cases) {
        Canvas canvas(80, 40, kWhite);
        canvas.dc.SelectObject(&font);
        canvas.dc.SetBkColor(kRed);
        canvas.dc.SetTextColor(kRed);   // ink and box alike: the box is what was drawn
        canvas.dc.SetTextAlign(c.align);
        canvas.dc.TextOut(40, 20, QStringLiteral("Band"));
        CRect drawn(80, 40, -1, -1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                if (canvas.At(x, y) != kWhite)
                    drawn.SetRect(std::min<int>(drawn.left, x), std::min<int>(drawn.top, y),
                                  std::max<int>(drawn.right, x + 1), std::max<int>(drawn.bottom, y + 1));
        EXPECT_EQ(drawn, c.box) << "alignment " << c.align;
        EXPECT_EQ(canvas.Count(kRed), e.cx * e.cy) << "alignment " << c.align;
    }
    // Word breaks: each word on its own line when the box is narrow.
    RECT narrow{0, 0, e.cx + 2, 0};
    EXPECT_EQ(probe.dc.DrawText(QStringLiteral("Band Band Band"), &narrow, DT_CALCRECT | DT_WORDBREAK), 3 * tm.tmHeight);
    RECT wide{0, 0, 500, 0};
    EXPECT_EQ(probe.dc.DrawText(QStringLiteral("Band Band Band"), &wide, DT_CALCRECT | DT_WORDBREAK), tm.tmHeight);
    // An ellipsis shortens a text to its box.
    Canvas clip(e.cx + 60, 20, kWhite);
    clip.dc.SelectObject(&font);
    RECT box{0, 0, e.cx, 20};
    clip.dc.DrawText(QStringLiteral("Band lanes and more"), &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    int rightmost = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < e.cx + 60; ++x)
            if (clip.At(x, y) != kWhite)
                rightmost = std::max(rightmost, x);
    EXPECT_GE(rightmost, e.cx / 2);
    EXPECT_LT(rightmost, e.cx);
}

TEST(DeviceContext, EscapementTurnsTheText)
{
    // Escapement 900: the text runs upwards from the reference point, its top
    // to the left (a vertical annotation).
    CFont upright, turned;
    LOGFONT lf;
    lf.lfHeight = -11;
    lf.SetFaceName(QStringLiteral("Arial"));
    upright.CreateFontIndirect(&lf);
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    turned.CreateFontIndirect(&lf);
    Canvas c(40, 60, kWhite);
    c.dc.SelectObject(&upright);
    const CSize extent = c.dc.GetTextExtent(QStringLiteral("Lane"));
    c.dc.SelectObject(&turned);
    c.dc.SetBkMode(TRANSPARENT);
    c.dc.TextOut(10, 50, QStringLiteral("Lane"));
    int ink = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            if (c.At(x, y) != kWhite) {
                ++ink;
                EXPECT_GE(x, 10) << x << "," << y;
                EXPECT_LT(x, 10 + extent.cy) << x << "," << y;
                EXPECT_GT(y, 50 - extent.cx - 1) << x << "," << y;
                EXPECT_LE(y, 50) << x << "," << y;
            }
    EXPECT_GT(ink, 10);
}

TEST(DeviceContext, SystemTablesAndDeviceCaps)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(12345), 0);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_APPWORKSPACE), RGB(128, 128, 128));
    EXPECT_EQ(GetSysColor(-1), 0u);
    Canvas c(2, 2);
    EXPECT_EQ(c.dc.GetDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(c.dc.GetDeviceCaps(LOGPIXELSY), 96);
    EXPECT_EQ(c.dc.GetDeviceCaps(BITSPIXEL), 32);
    EXPECT_EQ(c.dc.GetDeviceCaps(HORZRES), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_TRUE(c.dc.GetDeviceCaps(RASTERCAPS) & RC_STRETCHBLT);
}

// A context the way a window context uses the attachment: a part of a
// larger image, an update region, and a note of what changed.
class CTestWindowDC : public CDC
{
public:
    CTestWindowDC(QImage* image, CPoint origin, CSize size, const CRgn* update)
    {
        AttachSurface(image, origin, size);
        SetSystemClip(update);
    }
    std::vector<CRect> changed;

protected:
    void OnSurfaceChanged(const CRect& area) override { changed.push_back(area); }
};

TEST(DeviceContext, DerivedContextsDrawIntoTheirPartOfASurface)
{
    QImage window(10, 8, QImage::Format_RGB32);
    window.fill(0xFFFFFFFFu);
    CRgn update;
    update.CreateRectRgn(0, 0, 3, 10);   // in the context's own pixels
    {
        CTestWindowDC dc(&window, CPoint(2, 1), CSize(5, 4), &update);
        dc.FillSolidRect(-5, -5, 50, 50, kRed);
        ASSERT_EQ(dc.changed.size(), 1u);
        EXPECT_EQ(dc.changed[0], CRect(0, 0, 3, 4));
        CRect box;
        dc.GetClipBox(&box);
        EXPECT_EQ(box, CRect(0, 0, 3, 4));
        // Code drawing with Qt directly gets a painter in the same coordinates.
        QPainter* p = dc.GetPainter();
        ASSERT_NE(p, nullptr);
        p->fillRect(0, 3, 1, 1, QColor(0, 0, 255));
    }
    int red = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool in = x >= 2 && x < 5 && y >= 1 && y < 5;
            const QRgb v = window.pixel(x, y) & 0xFFFFFF;
            if (!in) {
                EXPECT_EQ(v, 0xFFFFFFu) << x << "," << y;
            }
            red += v == 0xFF0000u;
        }
    EXPECT_EQ(red, 3 * 4 - 1);
    EXPECT_EQ(window.pixel(2, 4) & 0xFFFFFF, 0x0000FFu);
}

TEST(DeviceContext, PainterContextOnAnImage)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    {
        CPainterDC dc(&image);
        dc.FillSolidRect(1, 1, 2, 2, kBlue);
        ASSERT_NE(dc.GetPainter(), nullptr);
    }
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    // A memory painter context keeps its own copy of the bitmap it is given.
    CPainterDC memory;
    memory.CreateCompatibleDC();
    CBitmap bitmap(image);
    ASSERT_TRUE(memory.SelectBitmap(bitmap));
    memory.FillSolidRect(0, 0, 4, 4, kRed);
    EXPECT_EQ(bitmap.m_image.pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(memory.GetCurrentBitmap()->m_image.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
}

} // namespace
