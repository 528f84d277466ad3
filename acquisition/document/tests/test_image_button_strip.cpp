// The image button strip: its buttons, the names on the captions, the pairs
// shown in the width of the parent, scrolling, selection and the pointed
// button.
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/texts/TableFiles.h"

#include <QWidget>

#include <cstdlib>

#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

namespace {

class ImageButtonStrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::SetTextsFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources/texts"));
        // Every skin colour its own (magenta for the transparent key).
        oz::toolkit::Env().skinColour = [](uint32_t n) { return n == 147 ? RGB(255, 0, 255) : RGB(n & 0xFF, n >> 8, 7); };
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        ASSERT_TRUE(parent.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                    CRect(0, 0, 600, 200), nullptr, 0));
    }
    void TearDown() override
    {
        strip.RemoveAll();
        CImageButtonStrip::MultipleViewModeQuery() = nullptr;
        oz::toolkit::ResetEnv();
        parent.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }
    CRect Place(int index)
    {
        CRect r;
        strip.GetButton(index)->GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
    bool Shown(int index) { return (strip.GetButton(index)->GetStyle() & WS_VISIBLE) != 0; }
    void AddImages(int count)
    {
        for (int i = 1; i <= count; ++i)
            strip.AddImageButtons(QStringLiteral("Image %1").arg(i), false);
    }

    CWnd parent;
    CImageButtonStrip strip;
};

} // namespace

TEST_F(ImageButtonStrip, FixedButtonsAndOnePairPerImage)
{
    strip.Attach(&parent, 10, 170);
    ASSERT_EQ(strip.GetButtonCount(), 6);
    EXPECT_EQ(strip.GetFirstShown(), 6);
    const int commands[] = {1042, 1040, 1041, 1043, 1050, 1051};
    int x = 10;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(strip.GetButton(i)->GetDlgCtrlID(), commands[i]);
        EXPECT_EQ(Place(i).TopLeft(), CPoint(x, 170)) << i;
        EXPECT_EQ(Place(i).Size(), CSize(22, 22)) << "sized to its picture";
        x += 22;
    }
    EXPECT_EQ(strip.GetImageAreaPosition(), CPoint(x + 4, 170));

    AddImages(2);
    EXPECT_EQ(strip.GetImageCount(), 2);
    // Image n: caption at 2n + 4, companion at 2n + 5, both sending 1039.
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(strip.GetButton(i)->GetDlgCtrlID(), 1039);
    EXPECT_EQ(Place(6).left, x + 4);
    EXPECT_EQ(Place(7).left, Place(6).right - 1) << "the companion overlaps the caption by a pixel";
    EXPECT_EQ(Place(8).left, Place(7).right + 4);
    EXPECT_EQ(strip.GetPairWidth(6), 190 + 18 + 3);
    EXPECT_EQ(strip.GetPairWidth(8), 190 + 18 + 3);
    EXPECT_EQ(strip.GetPairWidth(9), 0);
}

TEST_F(ImageButtonStrip, CaptionsCutLongNamesAndShowAmpersands)
{
    struct Row { QString name, shown, tooltip; };
    const QString n24 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");
    const QString n25 = n24 + QStringLiteral("Y");
    const Row rows[] = {
        {n24, n24, QString()},
        {n25, QStringLiteral("ABCDEFGHIJKLMNOPQRSTU..."), n25},
        {QStringLiteral("Gel & blot"), QStringLiteral("Gel && blot"), QString()},
        {QStringLiteral("A&&B"), QStringLiteral("A&&&&B"), QString()},
        // Cut first, then doubled: an ampersand is never split.
        {QStringLiteral("12345678901234567890&ABCDE"), QStringLiteral("12345678901234567890&&...")
         , QStringLiteral("12345678901234567890&ABCDE")},
    };
    strip.Attach(&parent, 0, 170);
    int index = 6;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(CImageButtonStrip::ShownCaption(row.name), row.shown);
        strip.AddImageButtons(row.name, false);
        EXPECT_EQ(strip.GetButton(index)->GetWindowText(), row.shown);
        EXPECT_EQ(strip.GetButton(index)->GetTooltipText(), row.tooltip);
        index += 2;
    }

    // A renamed image shows its name as a new one does.
    strip.SelectImageButton(3, true);
    EXPECT_TRUE(strip.SetCaption(QStringLiteral("Saved & named"), -1));
    EXPECT_EQ(strip.GetButton(10)->GetWindowText(), QStringLiteral("Saved && named"));
    EXPECT_TRUE(strip.SetCaption(n25, 0));
    EXPECT_EQ(strip.GetButton(6)->GetWindowText(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTU..."));
    EXPECT_EQ(strip.GetButton(6)->GetTooltipText(), n25);
    // No such caption: nothing happens.
    EXPECT_FALSE(strip.SetCaption(QStringLiteral("x"), 5));
    CImageButtonStrip fresh;
    EXPECT_FALSE(fresh.SetCaption(QStringLiteral("x"), -1));

    if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
        parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        parent.GetWidget()->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/image_strip.png"));
    }
}

TEST_F(ImageButtonStrip, PairsShowOnlyWhenWhollyInsideAndScrollByPairs)
{
    // 600 pixels: the fixed buttons take 136, each pair 211 (a caption of
    // 190 overlapping its companion of 18 by one pixel, then 4 of space).
    strip.Attach(&parent, 0, 170);
    AddImages(5);
    const bool expected[] = {true, true, false, false, false};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(Shown(2 * n + 4), expected[n - 1]) << n;
        EXPECT_EQ(Shown(2 * n + 5), expected[n - 1]) << "the pair shares its visibility " << n;
    }
    const CRect image3 = Place(10);

    // Forward: one pair at a time.
    EXPECT_TRUE(strip.ScrollAndHighlight(false));
    EXPECT_EQ(strip.GetFirstShown(), 8);
    EXPECT_EQ(Place(10).left, image3.left - 211);
    EXPECT_FALSE(Shown(6));
    EXPECT_TRUE(Shown(8));
    EXPECT_TRUE(Shown(10));
    EXPECT_FALSE(Shown(12));
    EXPECT_TRUE(Shown(0)) << "the fixed buttons stay";

    // With the repeat flag: until the last pair shows.
    EXPECT_TRUE(strip.ScrollAndHighlight(true));
    EXPECT_EQ(strip.GetFirstShown(), 12);
    EXPECT_TRUE(Shown(14));
    EXPECT_FALSE(strip.ScrollAndHighlight(true)) << "nothing left to show";

    // Back from 12 to the start: three steps of one pair width.
    EXPECT_TRUE(strip.ScrollBack(true));
    EXPECT_EQ(strip.GetFirstShown(), 6);
    EXPECT_EQ(Place(10), image3);
    EXPECT_TRUE(Shown(6));
    EXPECT_FALSE(Shown(10));

    // Back from 8 reaches 6 in one step.
    strip.ScrollAndHighlight(false);
    strip.ScrollBack(false);
    EXPECT_EQ(strip.GetFirstShown(), 6);

    // To an image: forward as far as it goes, then back until it is the first.
    strip.SelectImageButton(1, true);
    EXPECT_TRUE(strip.ScrollToImage(4));
    EXPECT_EQ(strip.GetFirstShown(), 12);
    EXPECT_TRUE(Shown(12));
    EXPECT_TRUE(strip.ScrollToImageVisible(2));
    EXPECT_EQ(strip.GetFirstShown(), 6);
}

TEST_F(ImageButtonStrip, OneImageNeverScrolls)
{
    strip.Attach(&parent, 0, 170);
    AddImages(1);
    const CRect before = Place(6);
    EXPECT_FALSE(strip.ScrollAndHighlight(true));
    EXPECT_TRUE(strip.ScrollBack(true));
    EXPECT_EQ(strip.GetFirstShown(), 6);
    EXPECT_EQ(Place(6), before);
}

TEST_F(ImageButtonStrip, ClosingAnImageClosesTheGap)
{
    strip.Attach(&parent, 0, 170);
    AddImages(3);
    const CRect second = Place(8);
    const QString third = strip.GetButton(10)->GetWindowText();
    strip.RemoveImageButtons(2 * 2);
    EXPECT_EQ(strip.GetImageCount(), 2);
    EXPECT_EQ(strip.GetButton(8)->GetWindowText(), third);
    EXPECT_EQ(Place(8), second);
    EXPECT_TRUE(Shown(8)) << "the third image moved into the place it had wholly inside";
    strip.RemoveImageButtons(2 * 7);   // no such image
    EXPECT_EQ(strip.GetImageCount(), 2);
}

TEST_F(ImageButtonStrip, SelectionColoursAndThePointedButton)
{
    strip.Attach(&parent, 0, 170);
    AddImages(2);
    const COLORREF selected = oz::toolkit::SkinColour(149), pointed = oz::toolkit::SkinColour(148),
                   normal = oz::toolkit::SkinColour(150);
    strip.SelectImageButton(1, true);
    EXPECT_EQ(strip.GetSelected(), 6);
    EXPECT_EQ(strip.GetButton(6)->GetColor(CButtonST::BTNST_COLOR_FG_OUT), selected);
    EXPECT_EQ(strip.GetButton(6)->GetColor(CButtonST::BTNST_COLOR_FG_IN), selected);
    strip.SelectImageButton(2, true);
    EXPECT_EQ(strip.GetButton(8)->GetColor(CButtonST::BTNST_COLOR_FG_FOCUS), selected);
    EXPECT_EQ(strip.GetButton(6)->GetColor(CButtonST::BTNST_COLOR_FG_IN), pointed);
    EXPECT_EQ(strip.GetButton(6)->GetColor(CButtonST::BTNST_COLOR_FG_OUT), normal);
    EXPECT_EQ(strip.GetButton(6)->GetColor(CButtonST::BTNST_COLOR_FG_FOCUS), normal);

    // Nothing pointed: where the search ended; the companion of image 2: 9 - 4.
    EXPECT_EQ(strip.GetPointedButton(), 10);
    strip.GetButton(9)->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(strip.GetPointedButton(), 5);
}

// The mouse passing over one name onto another leaves only the second one
// pointed: a click then picks the name under the mouse.
TEST_F(ImageButtonStrip, TheMouseLeavingANameUnpointsIt)
{
    strip.Attach(&parent, 0, 170);
    AddImages(3);
    oz::test::CWindowDriver::Prepare(&parent);
    CRect first, second;
    strip.GetButton(6)->GetWindowRect(&first);
    strip.GetButton(8)->GetWindowRect(&second);
    parent.ScreenToClient(&first);
    parent.ScreenToClient(&second);
    oz::test::CWindowDriver::Move(&parent, first.CenterPoint());
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_TRUE(strip.GetButton(6)->IsPointed());
    oz::test::CWindowDriver::Move(&parent, second.CenterPoint());
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_FALSE(strip.GetButton(6)->IsPointed()) << "left behind";
    EXPECT_TRUE(strip.GetButton(8)->IsPointed());
    EXPECT_EQ(strip.GetPointedButton(), 4) << "image 2's name";
}

TEST_F(ImageButtonStrip, MultipleViewModeLeavesTheStripAlone)
{
    strip.Attach(&parent, 0, 170);
    AddImages(4);
    CImageButtonStrip::MultipleViewModeQuery() = [] { return true; };
    strip.AddImageButtons(QStringLiteral("more"), false);
    EXPECT_EQ(strip.GetImageCount(), 4);
    EXPECT_FALSE(strip.ScrollAndHighlight(true));
    EXPECT_FALSE(strip.ScrollBack(true));
    EXPECT_EQ(strip.GetFirstShown(), 6);
    EXPECT_EQ(strip.GetPointedButton(), 0);
    strip.ShowAll(false);
    EXPECT_TRUE(strip.IsHidden());
    EXPECT_FALSE(Shown(0));
    EXPECT_EQ(strip.ShiftButtons(6, 50), 0) << "a hidden strip does not move";
}
