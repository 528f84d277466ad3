// The spectral unmixing dialog: its zoom steps and enlarged panes, and an
// unmixing of two channel images with their reference areas.
#include "acquisition/document/DlgPP_Unmixing.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/tests/ViewTestSupport.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/ResourceScript.h"
#include "platform/texts/ColourTable.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Both helpers are plain functions of their arguments, so this test needs neither a window nor a
// document. The two tables pin the limits of the zoom steps, and the third pins which panes an
// enlarged one hides.
TEST(UnmixingDialog, ZoomStepsAndCoveredPanes)
{
    // A step in goes to the next multiple of 25 above the value, so 110 gives 125 and not 135.
    // From 175 it still reaches 200, but above 175 nothing moves: 180 stays 180 instead of being
    // rounded up to 200.
    const std::pair<int, int> in[] = {{100, 125}, {110, 125}, {175, 200}, {180, 180}, {200, 200}, {190, 190}, {25, 50}};
    for (auto [from, to] : in)
        EXPECT_EQ(oz::acqview::UnmixZoomIn(from), to) << from;
    // A step out goes to the next multiple of 25 below, so 110 gives 100 and 60 gives 50. 50 is
    // the last value that moves, to 25; 49 stays as it is because the step needs at least 50 to
    // start from.
    const std::pair<int, int> out[] = {{100, 75}, {110, 100}, {50, 25}, {49, 49}, {25, 25}, {60, 50}};
    for (auto [from, to] : out)
        EXPECT_EQ(oz::acqview::UnmixZoomOut(from), to) << from;

    // One enlarged pane and the panes it hides. In both masks bit n stands for pane n of that row,
    // counted from 0, so 0b0110 means panes 1 and 2.
    struct Row
    {
        bool resultRow;
        int pane;
        unsigned sources, results;
    };
    // An enlarged pane's own bit is clear in its own row's mask, or it would hide itself. The two
    // result rows mirror the source rows: source pane 0 covers sources 1 and 2 and results 0 to 2,
    // and result pane 0 covers the same sets with the rows exchanged.
    const Row rows[] = {{false, 0, 0b0110, 0b0111}, {false, 1, 0b1100, 0b1110}, {false, 2, 0b0011, 0b0111},
                        {false, 3, 0b0110, 0b1110}, {true, 0, 0b0111, 0b0110}, {true, 3, 0b1110, 0b0110}};
    for (const Row& r : rows) {
        const auto c = oz::acqview::UnmixCoveredPanes(r.resultRow, r.pane);
        EXPECT_EQ(c.sources, r.sources) << r.resultRow << " " << r.pane;
        EXPECT_EQ(c.results, r.results) << r.resultRow << " " << r.pane;
    }
}

namespace {

// Two fluorophores in bands of a 96 x 48 8-bit picture: the left band holds
// the first, the middle band the second, the right band neither.
std::unique_ptr<CImageDoc> Channel(const QString& name, double first, double second)
{
    // The parameters first and second say how strongly each fluorophore shows in this channel. Two
    // channels with different pairs give a mixture that can be solved.
    auto image = std::make_unique<CImageDoc>(name, false);
    image->GetDib()->CreateImage(0, 8, 255, 96, 48);
    CBaseDib* buffer = image->GetDib()->GetImage();
    uint8_t* block = buffer->Lock();
    // The pixel pointer leads into the locked block, so it may be used only until Unlock below.
    uint8_t* bits = FindDIBBits(block);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x) {
            const double a = x < 32 ? 200.0 : 0.0, b = x >= 32 && x < 64 ? 200.0 : 0.0;
            // The rows are stored bottom up, so y = 0 goes to row 47. A row is 96 bytes, a
            // multiple of 4, and needs no padding. With 0.9 and 0.2 the left band gets about 190,
            // the middle about 50 and the right about 10, well inside a byte; the last term adds 0
            // to 2 so that no band is flat.
            bits[size_t(47 - y) * 96 + size_t(x)] = uint8_t(10 + first * a + second * b + (x + y) % 3);
        }
    buffer->Unlock();
    image->GetDib()->SetLevels(0, 255);
    return image;
}

} // namespace

// The steps build on one another: images in, dialog created, reference areas set, unmixing run,
// then panes enlarged. The later visibility checks need the two results of the earlier run.
TEST(UnmixingDialog, UnmixesTheChannelsIntoTheResultRowAndEnlargesPanes)
{
    oz::test::StartViewTest();
    oz::test::CServiceDoubles doubles;
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, 0));
    CDlgPP_Unmixing dialog(&host);
    dialog.SetImageRect(0, 0, 1000, 700);
    // Each channel is dominated by one fluorophore and polluted by the other: red is 0.9 to 0.2,
    // green 0.15 to 0.8.
    const auto red = Channel(QStringLiteral("red"), 0.9, 0.2), green = Channel(QStringLiteral("green"), 0.15, 0.8);
    // The images are added before Create, and the window must come up with a source pane shown for
    // each of them.
    dialog.AddImage(*red);
    dialog.AddImage(*green);
    oz::res::DialogTemplate layout;
    QString error;
    // Loading the template by itself puts the loader's own error text into the failure, which the
    // bare result of Create could not give.
    ASSERT_TRUE(oz::res::LoadDialogTemplate(CDlgPP_Unmixing::IDD, layout, &error)) << error.toStdString();
    ASSERT_TRUE(dialog.Create(CDlgPP_Unmixing::IDD, &host));
    dialog.ShowWindow(SW_SHOW);
    ASSERT_EQ(dialog.GetSourceDocument().GetImageCount(), 2);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(dialog.SourcePane(1).IsWindowVisible());
    EXPECT_FALSE(dialog.SourcePane(2).IsWindowVisible()) << "no third image";
    EXPECT_FALSE(dialog.ResultPane(0).IsWindowVisible()) << "nothing unmixed yet";

    // Each area lies wholly inside one band: x 4 to 28 in the left band (0 to 31), x 36 to 60 in
    // the middle one (32 to 63). So each reference holds a single fluorophore, in the order of the
    // source panes.
    dialog.SourcePane(0).SetArea(RECT{4, 4, 28, 44});
    dialog.SourcePane(1).SetArea(RECT{36, 4, 60, 44});
    // SendMessage returns after the command was handled, so the results can be read on the next
    // line.
    dialog.SendMessage(WM_COMMAND, CDlgPP_Unmixing::IDC_UNMIX);
    CImagesDoc& results = dialog.GetResultDocument();
    ASSERT_EQ(results.GetImageCount(), 2);
    EXPECT_TRUE(dialog.ResultPane(1).IsWindowVisible());
    // Each result keeps its own fluorophore and loses the other's.
    const CBaseDib* first = results.GetImage(1)->GetDib()->GetImage();
    // GetImage counts the images from 1, while ResultPane and SourcePane count from 0.
    const CBaseDib* second = results.GetImage(2)->GetDib()->GetImage();
    // x = 10 lies in the left band and x = 48 in the middle one. The red source itself would fail
    // here, with 190 against about 50, less than four times; the result passes only if the second
    // fluorophore was taken out.
    EXPECT_GT(first->GetPixel(10, 20), 4 * first->GetPixel(48, 20));
    EXPECT_GT(second->GetPixel(48, 20), 4 * second->GetPixel(10, 20));
    // The count is read through the reference taken before this run, so the dialog has to refill
    // the same document and not append to it, which would give 4.
    dialog.SendMessage(WM_COMMAND, CDlgPP_Unmixing::IDC_UNMIX);
    EXPECT_EQ(results.GetImageCount(), 2) << "a second run replaces the results";
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(&dialog, QString::fromLocal8Bit(out) + "/unmixing_dialog.png");

    // Enlarging source pane 1 hides the panes it covers and lets its zoom act.
    CWnd* zoomBox = dialog.GetDlgItem(CDlgPP_Unmixing::kSourceZoomBox[0]);
    // The zoom controls act on an enlarged pane only, so the box starts disabled.
    EXPECT_FALSE(zoomBox->IsWindowEnabled());
    dialog.SendMessage(WM_COMMAND, CDlgPP_Unmixing::kSourceEnlarge[0]);
    EXPECT_EQ(dialog.GetEnlargedSource(), 0);
    EXPECT_FALSE(dialog.SourcePane(1).IsWindowVisible());
    EXPECT_FALSE(dialog.ResultPane(0).IsWindowVisible());
    EXPECT_TRUE(zoomBox->IsWindowEnabled());
    // The pane starts at 100, so one step gives 125, as in the table of the first test.
    dialog.SendMessage(WM_COMMAND, CDlgPP_Unmixing::kSourceZoomIn[0]);
    EXPECT_EQ(dialog.SourcePane(0).GetZoom(), 125);
    EXPECT_EQ(zoomBox->GetWindowText(), QStringLiteral("125 %"));
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(&dialog, QString::fromLocal8Bit(out) + "/unmixing_enlarged.png");
    // Enlarging a result pane first collapses the source pane.
    dialog.SendMessage(WM_COMMAND, CDlgPP_Unmixing::kResultEnlarge[1]);
    // -1 means that no pane of the row is enlarged. At most one pane of the two rows may be
    // enlarged, so the source pane gives way.
    EXPECT_EQ(dialog.GetEnlargedSource(), -1);
    EXPECT_EQ(dialog.GetEnlargedResult(), 1);
    EXPECT_FALSE(dialog.SourcePane(1).IsWindowVisible()) << "under the enlarged result pane";
    // The same command toggles: sent again, it collapses the pane and brings back what it covered.
    dialog.SendMessage(WM_COMMAND, CDlgPP_Unmixing::kResultEnlarge[1]);
    EXPECT_TRUE(dialog.SourcePane(1).IsWindowVisible());
    EXPECT_TRUE(dialog.ResultPane(0).IsWindowVisible());
    dialog.DestroyWindow();
    host.DestroyWindow();
}

// Two panes show the same large image, so the second can be enlarged and wheeled while the first
// shows that nothing leaks into its neighbours.
TEST(UnmixingDialog, WheelZoomsOrScrollsOnlyAnEnlargedPane)
{
    oz::test::StartViewTest();
    // The program's own colours, for the picture of the dialog.
    const char* source = std::getenv("OZ_SOURCE_DIR");
    auto colours = std::make_shared<oz::CColourTable>();
    colours->Load(QString::fromLocal8Bit(source ? source : ".") + "/resources/texts/ozmira.ENU.colours");
    // The lambda holds the shared pointer by value, so the colour table lives as long as the hook
    // does, until ResetEnv at the end.
    oz::toolkit::Env().skinColour = [colours](uint32_t n) { return COLORREF(colours->ColourRef(n)); };
    oz::test::CServiceDoubles doubles;
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, 0));
    CDlgPP_Unmixing dialog(&host);
    dialog.SetImageRect(0, 0, 1000, 700);
    CImageDoc large(QStringLiteral("large"), false);
    // At 900 pixels the image is higher than the 700-pixel area given to the whole dialog, so an
    // enlarged pane at 100 % still has something to scroll.
    large.GetDib()->CreateImage(0, 8, 255, 900, 900);
    large.GetDib()->SetLevels(0, 255);
    dialog.AddImage(large);
    dialog.AddImage(large);
    ASSERT_TRUE(dialog.Create(CDlgPP_Unmixing::IDD, &host));
    dialog.ShowWindow(SW_SHOW);
    CUnmixPane& first = dialog.SourcePane(0);
    CUnmixPane& second = dialog.SourcePane(1);
    CWnd* zoomBox = dialog.GetDlgItem(CDlgPP_Unmixing::kSourceZoomBox[1]);
    const CPoint middle(20, 20);

    // A pane in its normal size ignores the wheel, with or without Ctrl.
    oz::test::CWindowDriver::Wheel(&second, middle, 120, Qt::ControlModifier);
    // The same notch moves the enlarged pane further down, so a scroll still at 0 here shows that
    // the size of the pane decides.
    oz::test::CWindowDriver::Wheel(&second, middle, -120);
    EXPECT_EQ(second.GetZoom(), 100);
    EXPECT_EQ(second.GetScroll(), CPoint(0, 0));

    // Enlarged: Ctrl zooms in steps of 25 and the zoom box follows; the
    // plain wheel scrolls, never before the image's top.
    dialog.SendMessage(WM_COMMAND, CDlgPP_Unmixing::kSourceEnlarge[1]);
    // 120 is one notch of the wheel; positive turns zoom in or scroll up, negative ones zoom out
    // or scroll down.
    oz::test::CWindowDriver::Wheel(&second, middle, 120, Qt::ControlModifier);
    EXPECT_EQ(second.GetZoom(), 125);
    EXPECT_EQ(zoomBox->GetWindowText(), QStringLiteral("125 %"));
    oz::test::CWindowDriver::Wheel(&second, middle, -120, Qt::ControlModifier);
    EXPECT_EQ(second.GetZoom(), 100);
    oz::test::CWindowDriver::Wheel(&second, middle, -120);
    EXPECT_GT(second.GetScroll().y, 0);
    // Twenty notches up after a single one down would overshoot by far; the scroll has to stop at
    // 0 and not go negative.
    oz::test::CWindowDriver::Wheel(&second, middle, 120 * 20);
    EXPECT_EQ(second.GetScroll().y, 0);
    EXPECT_EQ(first.GetZoom(), 100) << "the other panes keep their zoom";

    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(&dialog, QString::fromLocal8Bit(out) + "/unmixing_wheel.png");
    dialog.DestroyWindow();
    host.DestroyWindow();
    // The colour hook is global and would otherwise stay in force for the tests that follow.
    oz::toolkit::ResetEnv();
}
