// Resources by number: the templates in resource-script notation, their
// faults, the program and language fall-back, and pictures with the key colour.
#include "platform/resources/ResourceScript.h"
#include "platform/resources/Resources.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace oz::res;

// Puts position and size into one value, so that a single EXPECT_EQ compares all four and a
// failure prints them together.
std::array<int, 4> CRectLike(const DialogControl& c) { return {c.x, c.y, c.cx, c.cy}; }

// The test data is found through the environment variable OZ_TEST_DATA. When it is unset the
// folder becomes "/resources", and the tests that load from it stop at their first ASSERT.
QString DataFolder() { return qEnvironmentVariable("OZ_TEST_DATA") + QStringLiteral("/resources"); }

class Resources : public ::testing::Test
{
protected:
    // Leaves the language to its default argument, so each test starts with ENU whatever the test
    // before it chose.
    void SetUp() override
    {
        SetResourcesFolder(DataFolder());
        SetResourceProgram(QStringLiteral("testprog"));
    }
    // Folder, program and language are global to the process, so they go back to their starting
    // values here, also after a test that set FRA or a temporary folder. The empty folder name
    // brings back the default one.
    void TearDown() override
    {
        SetResourcesFolder(QString());
        SetResourceProgram(QStringLiteral("ozmira"));
    }
};

TEST_F(Resources, DialogTemplateFromItsFile)
{
    DialogTemplate d;
    QString error;
    ASSERT_TRUE(LoadDialogTemplate(101, d, &error)) << error.toStdString();
    EXPECT_EQ(d.id, 101u);
    EXPECT_TRUE(d.extended);
    EXPECT_EQ(d.cx, 186);
    EXPECT_EQ(d.cy, 95);
    // The expected bits are written as numbers, so a wrong value behind a style name shows up
    // here. Equality also catches a bit too many.
    EXPECT_EQ(d.style, 0x40u | 0x80u | 0x80000000u | 0x00C00000u | 0x00080000u);
    EXPECT_EQ(d.caption, QStringLiteral("Lane \"settings\""));
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.faceName, QStringLiteral("MS Shell Dlg"));
    EXPECT_EQ(d.weight, 400);
    // Has to stop the test on a mismatch: the loop below runs over d.controls and indexes expected
    // with the same i, so a ninth control would read past the table.
    ASSERT_EQ(d.controls.size(), 8u);
    // The two bits each control carries without the template naming them, together 0x50000000. The
    // OK button's full style is therefore 0x50010001.
    const uint32_t childVisible = 0x40000000u | 0x10000000u;
    // Rows stand in template order, which is the tab order, so a parser that reordered controls
    // would fail. The id is signed because a label may have -1.
    const struct
    {
        const char* text;
        int id;
        const char* cls;
        uint32_t style;
        int x, y, cx, cy;
    } expected[] = {
        {"OK", 1, "Button", childVisible | 0x1 | 0x10000, 129, 7, 50, 14},
        {"Cancel", 2, "Button", childVisible | 0x10000, 129, 24, 50, 14},
        {"&Width:", -1, "Static", childVisible | 0x20000, 7, 9, 40, 8},
        {"", 1001, "Edit", childVisible | 0x00800000 | 0x10000 | 0x80 | 0x2000, 50, 7, 40, 14},
        {"Show &bands", 1002, "Button", childVisible | 0x3 | 0x10000, 7, 28, 80, 10},
        {"", 1003, "ComboBox", childVisible | 0x3 | 0x00200000 | 0x10000, 50, 44, 70, 60},
        {"", 1004, "msctls_trackbar32", childVisible | 0x8 | 0x10 | 0x10000, 7, 64, 110, 15},
        {"", 1005, "ListBox", childVisible | 0x1 | 0x2, 130, 44, 50, 40},   // NOT WS_BORDER took the border away
    };
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const DialogControl& c = d.controls[i];
        // Adds the row number to a failure message, since the checks in the loop look alike for
        // all the controls.
        SCOPED_TRACE(i);
        EXPECT_EQ(c.text, QString::fromUtf8(expected[i].text));
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_EQ(c.className, QString::fromLatin1(expected[i].cls));
        EXPECT_EQ(c.style, expected[i].style);
        EXPECT_EQ(CRectLike(c), (std::array<int, 4>{expected[i].x, expected[i].y, expected[i].cx, expected[i].cy}));
    }
}

TEST_F(Resources, LanguageFolderComesFirstThenTheProgramsOwn)
{
    DialogTemplate d;
    // Program and language are set in one call; leaving the language out, as further down, puts it
    // back to ENU.
    SetResourceProgram(QStringLiteral("testprog"), QStringLiteral("FRA"));
    ASSERT_TRUE(LoadDialogTemplate(101, d));
    // This caption differs from the one in the program's own 101, which proves which file was
    // read. Its accented letter also checks that UTF-8 text is decoded.
    EXPECT_EQ(d.caption, QStringLiteral("Réglages des pistes"));
    MenuTemplate m;
    EXPECT_TRUE(LoadMenuTemplate(200, m));   // no French menu: the program's own
    // The fall-back goes from language to program and no further: testprog's dialog 101 is not
    // found for otherprog.
    SetResourceProgram(QStringLiteral("otherprog"));
    QString error;
    EXPECT_FALSE(LoadDialogTemplate(101, d, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(FindResourceFile(QStringLiteral("../dialogs"), 101, QStringLiteral("dlg")).isEmpty());
}

TEST_F(Resources, MenusAcceleratorsAndToolbars)
{
    MenuTemplate m;
    QString error;
    ASSERT_TRUE(LoadMenuTemplate(200, m, &error)) << error.toStdString();
    // The sizes are asserted before indexing, here and below, because reading past the end of a
    // vector is undefined rather than a clean failure.
    ASSERT_EQ(m.items.size(), 2u);
    const MenuItem& file = m.items[0];
    EXPECT_TRUE(file.popup);
    EXPECT_EQ(file.text, QStringLiteral("&File"));
    ASSERT_EQ(file.children.size(), 3u);
    // The tab and the shortcut label after it stay part of the item's text; the parser does not
    // split them off.
    EXPECT_EQ(file.children[0].text, QStringLiteral("&Open...\tCtrl+O"));
    EXPECT_EQ(file.children[0].id, 57601u);
    EXPECT_TRUE(file.children[1].separator);
    // Flags are compared whole, so an item that is grayed and also checked would fail.
    EXPECT_EQ(file.children[2].flags, kMenuGrayed);
    ASSERT_EQ(m.items[1].children.size(), 1u);
    // Follows a popup inside a popup: the checked item sits two levels below the menu bar.
    ASSERT_EQ(m.items[1].children[0].children.size(), 1u);
    EXPECT_EQ(m.items[1].children[0].children[0].flags, kMenuChecked);

    AcceleratorTable a;
    ASSERT_TRUE(LoadAcceleratorTable(300, a, &error)) << error.toStdString();
    ASSERT_EQ(a.entries.size(), 5u);
    // With kAccelVirtKey the key is a virtual-key code, without it a character. The first row's
    // flags add up to 1 + 8 + 2 = 11. For "^C" the key is 'C' less 64, 67 - 64 = 3, with no
    // control flag set; the last row shows that a plain letter keeps its lower case.
    const struct
    {
        uint8_t flags;
        uint16_t key;
        uint32_t command;
    } accels[] = {{kAccelVirtKey | kAccelControl | kAccelNoInvert, 'O', 57601},
                  {kAccelVirtKey, 0x70, 57670},
                  {kAccelVirtKey | kAccelShift, 0x2E, 57632},
                  {0, 3, 57634},   // "^C": the control character
                  {0, 'a', 32801}};
    for (size_t i = 0; i < a.entries.size(); ++i) {
        EXPECT_EQ(a.entries[i].flags, accels[i].flags) << i;
        EXPECT_EQ(a.entries[i].key, accels[i].key) << i;
        EXPECT_EQ(a.entries[i].command, accels[i].command) << i;
    }

    ToolbarTemplate t;
    ASSERT_TRUE(LoadToolbarTemplate(400, t, &error)) << error.toStdString();
    EXPECT_EQ(t.width, 16);
    EXPECT_EQ(t.height, 15);
    // The 0 in the middle is a separator and keeps its place between the two commands.
    EXPECT_EQ(t.commands, (std::vector<uint32_t>{57601, 0, 32800}));
}

// Needs no fixture, since the parsers take text and touch neither folder nor program.
TEST(ResourceScript, FaultsAreReportedWithTheirLine)
{
    const struct
    {
        const char* text;
        int line;
    } cases[] = {
        {"101 DIALOGEX 0, 0, 10, 10\nBEGIN\n  PUSHBUTTON \"OK\", IDOK, 1, 2, 3\nEND\n", 4},   // size missing
        {"101 DIALOGEX 0, 0, 10, 10\nSTYLE WS_NONSENSE\nBEGIN\nEND\n", 2},
        {"101 DIALOGEX 0, 0, 10, 10\nCAPTION \"open\nBEGIN\nEND\n", 2},
        {"101 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 5, 0, 0, 99999, 8\nEND\n", 3},
        {"101 DIALOGEX 0, 0, 10, 10\nBEGIN\n", 3},
        {"101 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\nEND\n", 4},
        {"0 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n", 1},
        {"101 DIALOGEX 0, 0, 10, 10\nBEGIN\n  CONTROL \"a\", 5, \"\", 0, 0, 0, 1, 1\nEND\n", 3},
        {"101 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\\q\", 5, 0, 0, 1, 1\nEND\n", 3},
        {"101 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 99999999999, 0, 0, 1, 1\nEND\n", 3},
    };
    for (const auto& c : cases) {
        DialogTemplate d;
        // A marker put in before the call: a parser that wrote to its output before finding the
        // fault would lose it.
        d.caption = QStringLiteral("kept");
        QString error;
        EXPECT_FALSE(ParseDialogTemplate(QByteArrayView(c.text), d, &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QStringLiteral("line %1:").arg(c.line))) << c.text << " -> " << error.toStdString();
        EXPECT_EQ(d.caption, QStringLiteral("kept"));   // nothing half-made
    }
    MenuTemplate m;
    QString error;
    EXPECT_FALSE(ParseMenuTemplate("200 MENU\nBEGIN\n POPUP \"a\"\n BEGIN\n MENUITEM \"b\", 1, BOLD\n END\nEND\n", m, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 5:")));
    AcceleratorTable a;
    // An accelerator's text names one key, so two plain letters are refused.
    EXPECT_FALSE(ParseAcceleratorTable("300 ACCELERATORS\nBEGIN\n \"ab\", 1\nEND\n", a, &error));
    ToolbarTemplate t;
    // A button width of 0 is refused even though the block itself is well formed.
    EXPECT_FALSE(ParseToolbarTemplate("400 TOOLBAR 0, 15\nBEGIN\nEND\n", t, &error));
    // Not UTF-8.
    DialogTemplate d;
    // The byte 0xFF occurs nowhere in valid UTF-8, so the text is refused rather than read with a
    // replacement character.
    EXPECT_FALSE(ParseDialogTemplate(QByteArrayView("101 DIALOGEX 0,0,1,1 CAPTION \"\xff\" BEGIN END"), d, &error));
}

TEST_F(Resources, PicturesByNumberWithTheKeyColour)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Takes the place of the folder from SetUp. The pictures are written straight into testprog,
    // with no ENU folder, so each load also goes through the fall-back.
    SetResourcesFolder(dir.path());
    for (const char* kind : {"bitmaps", "icons", "cursors"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("%1/testprog").arg(QLatin1String(kind))));
    // One key pixel and one ordinary pixel. The format has no alpha, so the key pixel is opaque,
    // as the key test requires.
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 255));
    picture.setPixel(1, 0, qRgb(10, 20, 30));
    ASSERT_TRUE(picture.save(dir.path() + QStringLiteral("/bitmaps/testprog/130.png")));
    ASSERT_TRUE(picture.save(dir.path() + QStringLiteral("/icons/testprog/128.png")));
    QImage cursor = picture;
    // QImage copies share their data until one is changed; setting the text detaches this one, and
    // picture stays without a hot spot.
    cursor.setText(QStringLiteral("HotSpot"), QStringLiteral("1,0"));
    ASSERT_TRUE(cursor.save(dir.path() + QStringLiteral("/cursors/testprog/140.png")));

    // A bitmap keeps its pixels (the magenta key is the drawer's business).
    const QImage bitmap = LoadBitmapResource(130);
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 0, 255));
    // Icons and cursors: the key colour is transparent.
    const QImage icon = LoadIconResource(128);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    // qRgb gives an opaque colour, so this checks that the neighbour of the key pixel kept both
    // its colour and its full alpha.
    EXPECT_EQ(icon.pixel(1, 0), qRgb(10, 20, 30));
    // Starts at -1, a value the clamped hot spot can't have, so outputs left unwritten would be
    // noticed.
    int hx = -1, hy = -1;
    const QImage c = LoadCursorResource(140, &hx, &hy);
    EXPECT_FALSE(c.isNull());
    // On a picture 2 wide, x = 1 is the last column, so the clamp has to let the border value
    // through.
    EXPECT_EQ(hx, 1);
    EXPECT_EQ(hy, 0);
    // A number without a file gives a null image, not an error or an empty picture of some size.
    EXPECT_TRUE(LoadBitmapResource(999).isNull());
}

} // namespace
