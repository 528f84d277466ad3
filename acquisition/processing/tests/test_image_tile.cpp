// The static image tile: marked names, and what selecting changes.
#include "acquisition/processing/StaticImageCtrl1.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

// Checks how a tile splits a marked name and what it paints. Names go through a static function
// whose optional result is empty unless two markers enclose some text; the part after the second
// marker may be empty. Painting is checked by capturing one tile before and after selection and
// comparing the two pixel by pixel.
TEST(ImageTileNames, MarkedNamesSplitOnlyWithTwoMarkersAndSomethingBetween)
{
    struct Case
    {
        const char* name;
        bool marked;
        const char *a, *b, *c;
    } cases[] = {
        {"CO///2///", true, "CO", "2", ""},
        {"H///2///O", true, "H", "2", "O"},
        {"one///marker", false, "", "", ""},
        {"empty//////between", false, "", "", ""},
        {"plain", false, "", "", ""},
    };
    for (const Case& c : cases) {
        const auto parts = CStaticImageCtrl1::SplitMarkedName(QString::fromLatin1(c.name));
        ASSERT_EQ(parts.has_value(), c.marked) << c.name;
        if (parts) {
            EXPECT_EQ(parts->a, QLatin1String(c.a));
            EXPECT_EQ(parts->b, QLatin1String(c.b));
            EXPECT_EQ(parts->c, QLatin1String(c.c));
        }
    }
}

TEST(ImageTileLook, FrameBackgroundNameAndOnlyTheTextColourChangesWhenSelected)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 150),
                              nullptr, 0));
    CStaticImageCtrl1 tile;
    ASSERT_TRUE(tile.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(10, 10, 130, 110), &host, 1));
    // The first colour is the background and the last the frame. RGB(10, 20, 30) appears as
    // 0x0A141E in the capture.
    tile.SetColors(RGB(10, 20, 30), RGB(200, 200, 200), RGB(255, 0, 0), RGB(0, 255, 0));
    tile.SetFont(12, true);
    // Without a picture the background stays visible in the tile's middle, where it is sampled
    // below.
    tile.SetImage(QStringLiteral("CO///2///"), nullptr);
    tile.Invalidate();
    const QImage normal = oz::test::CWindowDriver::Capture(&tile);
    EXPECT_EQ(oz::test::PixelAt(normal, 0, 0), 0x00FF00u) << "the frame";
    EXPECT_EQ(oz::test::PixelAt(normal, 60, 30), 0x0A141Eu) << "no picture: the background";
    tile.SetSelected(true);
    EXPECT_TRUE(tile.IsSelected());
    tile.Invalidate();
    const QImage selected = oz::test::CWindowDriver::Capture(&tile);
    int changed = 0, outsideText = 0;
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x)
            if (oz::test::PixelAt(normal, x, y) != oz::test::PixelAt(selected, x, y)) {
                ++changed;
                // The name may use the lowest 40 rows: in this tile, 100 high, any difference
                // above row 60 counts as outside.
                outsideText += y < normal.height() - 40;
            }
    // Without this check a tile that ignored its selection would pass the next one.
    EXPECT_GT(changed, 0) << "the name's colour changes";
    EXPECT_EQ(outsideText, 0) << "nothing but the name changes";
    tile.DestroyWindow();
    host.DestroyWindow();
}
