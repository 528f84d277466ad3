// The multiple-view frame: its panes, tool bar and filling in a window of
// the program's second template, and Overlay and Normalize on the images it shows.
#include "acquisition/document/ImageFrameMultiple.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/document/tests/ViewTestSupport.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "acquisition/ui/StaticSplitterWnd.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// An image of one grey value throughout (bits: 8 or 16).
void FillImage(CImageDoc& image, int width, int height, int bits, int value)
{
    // A fatal assertion here leaves only this helper, not the test that called it. Tests that
    // depend on the filling therefore check sizes and values again themselves.
    ASSERT_TRUE(image.GetDib()->CreateImage(0, bits, bits == 8 ? 255 : 4095, width, height));
    CBaseDib* source = image.GetDib()->GetImage();
    uint8_t* p = source->Lock();
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source->SetPixelValue(PixelAt(p, x, y), bits / 8, value);
    source->Unlock();
    // The pixels were written straight into the image's memory, so the picture made for display
    // has to be built anew from them.
    image.GetDib()->RebuildDisplay(false, true);
}

struct SCompareDoc
{
    // Images of the given sizes, bit depths and values, named A, B, C...
    explicit SCompareDoc(const std::vector<std::array<int, 4>>& images)
    {
        // The frame size is set before any document is made, so the whole set-up runs with 64 x
        // 64.
        oz::document::Env().frameSize = [](int& fw, int& fh) { fw = 64, fh = 64; };
        doc = std::make_unique<CImagesDoc>();
        EXPECT_TRUE(doc->OnNewDocument());
        for (size_t i = 0; i < images.size(); ++i) {
            // The source lives for one turn of the loop only, so the document has to hold images
            // of its own that outlast it.
            CImageDoc source(QString(), false);
            FillImage(source, images[i][0], images[i][1], images[i][2], images[i][3]);
            // The first image takes the place of the document's first one and the others are added
            // behind it. Entry i of the list thus becomes image i + 1, as GetImage counts from
            // one.
            if (i == 0)
                EXPECT_TRUE(doc->ReplaceFirstImage(source, false, false));
            else
                EXPECT_TRUE(doc->AddImageCopy(source, false, false, false, false));
            doc->GetImage(int(i) + 1)->SetName(QString(QChar('A' + int(i))));
        }
        // The frame gets a plain pointer; the document stays owned by this struct.
        frame.SetShownDocument(doc.get());
    }
    // Declared before the frame, so that it is destroyed after it and the frame's pointer stays
    // valid for the frame's whole life.
    std::unique_ptr<CImagesDoc> doc;
    CImageFrameMultiple frame;
};

// Width and height come first, then the values row by row. Comparing two results therefore
// compares the sizes too, and index 2 is the top left pixel.
std::vector<int> Pixels(const CImageDoc& image)
{
    const CBaseDib* b = image.GetDib()->GetImage();
    std::vector<int> out{b->GetWidth(), b->GetHeight()};
    for (int y = 0; y < b->GetHeight(); ++y)
        for (int x = 0; x < b->GetWidth(); ++x)
            out.push_back(b->GetPixel(x, y));
    return out;
}

} // namespace

TEST(MultipleViewFrameTest, OverlayAddsHalfOfEachAtTheSmallerSizeAndTwiceRestores)
{
    oz::test::CServiceDoubles doubles;
    struct SCase
    {
        // Each image is given as width, height, bits and grey value, in the order SCompareDoc
        // takes them.
        std::array<int, 4> first, second;
        int width, height;
    };
    // Neither image larger in both directions: 0.5 x 20 + 0.5 x 200 - 20 (the
    // first level used in the first image) at the smaller width and height.
    // A first image larger in both is resampled to the second's size (the
    // resampling's own levels are its business): only the size is checked.
    const SCase cases[] = {{{40, 30, 8, 20}, {30, 40, 8, 200}, 30, 30},
                           {{40, 40, 8, 60}, {20, 20, 8, 200}, 20, 20}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.width);
        SCompareDoc compare({c.first, c.second});
        // Both images are recorded before the overlay, because it replaces their pixels and the
        // second call has to bring exactly these back.
        const std::vector<int> before1 = Pixels(*compare.doc->GetImage(1)),
                               before2 = Pixels(*compare.doc->GetImage(2));
        // These checks stop the test if the filling went wrong; the constructor's own checks do
        // not.
        ASSERT_EQ(before1[0], c.first[0]);
        ASSERT_EQ(before2[0], c.second[0]);
        ASSERT_EQ(before1[2], c.first[3]);
        ASSERT_EQ(before2[2], c.second[3]);
        // OnOverlay is a switch: the first call puts the overlay on, the next one takes it off.
        compare.frame.OnOverlay();
        ASSERT_TRUE(compare.frame.IsOverlayOn());
        for (int n : {1, 2}) {
            // Both images must have the overlay's size, not just the first one.
            const std::vector<int> overlaid = Pixels(*compare.doc->GetImage(n));
            ASSERT_EQ(overlaid[0], c.width);
            ASSERT_EQ(overlaid[1], c.height);
            // True unless the first image is larger in both directions. For 40 x 30 with 30 x 40
            // the height 30 <= 40 makes it true; for 40 x 40 with 20 x 20 both comparisons fail
            // and the values are not checked.
            if (c.first[0] <= c.second[0] || c.first[1] <= c.second[1]) {
                // The two leading entries are width and height and are skipped. In the first case
                // all 30 x 30 = 900 pixels must be 10 + 100 - 20 = 90.
                EXPECT_EQ(std::count(overlaid.begin() + 2, overlaid.end(), 90), c.width * c.height);
            }
        }
        // While the overlay is on, the name keeps its start and has something added after a blank;
        // the plain "A" returns when it ends.
        EXPECT_TRUE(compare.doc->GetImage(1)->GetName().startsWith(QStringLiteral("A ")));

        compare.frame.OnOverlay();
        EXPECT_FALSE(compare.frame.IsOverlayOn());
        EXPECT_EQ(compare.doc->GetImage(1)->GetName(), "A");
        EXPECT_EQ(compare.doc->GetImage(2)->GetName(), "B");
        EXPECT_EQ(Pixels(*compare.doc->GetImage(1)), before1);
        EXPECT_EQ(Pixels(*compare.doc->GetImage(2)), before2);
    }
}

// The overlaid images are shown with the window each was shown with, moved
// down by the level the combination took off (not the default window of a
// new image, which shows a deep image all white), and get it back when the
// overlay ends.
TEST(MultipleViewFrameTest, OverlaidImagesKeepTheirDisplayWindow)
{
    oz::test::CServiceDoubles doubles;
    // Overlaid: 0.5 x 200 + 0.5 x 4000 - 200 = 1900, inside both windows.
    SCompareDoc compare({{20, 20, 16, 200}, {20, 20, 16, 4000}});
    // One pair of low and high for each image. They differ, so that an image shown with the other
    // one's window would be noticed.
    const std::array<std::array<int, 2>, 2> windows{{{1000, 3000}, {1500, 2500}}};
    for (int n : {1, 2}) {
        CDib* dib = compare.doc->GetImage(n)->GetDib();
        dib->SetLevels(windows[size_t(n - 1)][0], windows[size_t(n - 1)][1]);
        // The display picture is built again after the levels change, so it matches the new window
        // before the overlay starts.
        dib->RebuildDisplay(false, true);
    }
    // The first turn switches the overlay on and the second switches it off, each through the same
    // call.
    for (const bool on : {true, false}) {
        compare.frame.OnOverlay();
        ASSERT_EQ(compare.frame.IsOverlayOn(), on);
        for (int n : {1, 2}) {
            SCOPED_TRACE(n);
            const CDib* dib = compare.doc->GetImage(n)->GetDib();
            // With the overlay on, 1000 to 3000 becomes 800 to 2800 and 1500 to 2500 becomes 1300
            // to 2300. With it off, nothing is taken off and the original windows must be back.
            const int moved = on ? 200 : 0;   // the first image's first level used
            EXPECT_EQ(dib->GetLow(), windows[size_t(n - 1)][0] - moved);
            EXPECT_EQ(dib->GetHigh(), windows[size_t(n - 1)][1] - moved);
            if (!on)
                continue;
            // 100 + 2000 - 200 = 1900. The source images are uniform, so one pixel in the middle
            // is enough.
            ASSERT_EQ(dib->GetImage()->GetPixel(10, 10), 1900);
            const int shown = dib->GetDisplayImage()->GetPixel(10, 10);
            EXPECT_GT(shown, 0);
            EXPECT_LT(shown, 255) << "inside the window, neither black nor white";
        }
    }
}

TEST(MultipleViewFrameTest, OverlayRefusesImagesOfAnotherDepthOrColour)
{
    oz::test::CServiceDoubles doubles;
    // Same size but 8 against 16 bits, so only the depth can be the reason for the refusal.
    SCompareDoc mixed({{20, 20, 8, 20}, {20, 20, 16, 300}});
    mixed.frame.OnOverlay();
    EXPECT_FALSE(mixed.frame.IsOverlayOn());
    // The refusal shows message 565 once and leaves the images as they were, names included.
    EXPECT_EQ(doubles.boxes->Count(565), 1);
    EXPECT_EQ(mixed.doc->GetImage(1)->GetName(), "A");

    SCompareDoc colour({{20, 20, 8, 20}, {20, 20, 8, 200}});
    // The helper fills grey images only, so the second one is made a 24-bit image afterwards. The
    // first stays at 8 bits.
    ASSERT_TRUE(colour.doc->GetImage(2)->GetDib()->CreateImage(0, 24, 255, 20, 20));
    colour.frame.OnOverlay();
    EXPECT_FALSE(colour.frame.IsOverlayOn());
    // Colour has a message of its own, 571, and not the one for different depths.
    EXPECT_EQ(doubles.boxes->Count(571), 1);
}

TEST(MultipleViewFrameTest, NormalizeChangesOnlyImagesOfTheReferencesDepth)
{
    oz::test::CServiceDoubles doubles;
    SCompareDoc compare({{20, 20, 8, 20}, {20, 20, 8, 200}, {20, 20, 16, 300}});
    CImageDoc& reference = *compare.doc->GetImage(1);
    // Levels, gamma and display kind are set on the reference only, so finding them on another
    // image proves that NormalizeTo carried them over.
    reference.GetDib()->SetLevels(10, 200);
    reference.GetDib()->SetGamma(1.5f);
    reference.SetDisplayKind(3);
    // The third image's low level is noted before the call, to show afterwards that the 16-bit
    // image was passed over.
    const int low3 = compare.doc->GetImage(3)->GetDib()->GetLow();
    // The reference is named by its number counted from one, as in GetImage.
    compare.frame.NormalizeTo(1);
    const CImageDoc& same = *compare.doc->GetImage(2);
    EXPECT_EQ(same.GetDib()->GetLow(), 10);
    EXPECT_EQ(same.GetDib()->GetHigh(), 200);
    EXPECT_FLOAT_EQ(same.GetDib()->GetGamma(), 1.5f);
    EXPECT_EQ(same.GetDisplayKind(), 3);
    const CImageDoc& other = *compare.doc->GetImage(3);
    EXPECT_EQ(other.GetDib()->GetLow(), low3);
    EXPECT_NE(other.GetDisplayKind(), 3);
}

namespace {

// The chosen images and their document, as the application gives them.
class CCompareHost : public CImageFrameHost
{
public:
    // One flag for each row of the choice, counted from zero, all false until Open sets some.
    std::array<bool, 12> flags{};
    CImagesDoc* source = nullptr;
    // Returns the address of the host's own array, so the host must outlive whoever reads it.
    const std::array<bool, 12>* GetCompareSelection() override { return &flags; }
    // Null until the fixture has built its source document; the document is lent, not handed over.
    CImagesDoc* GetCompareSourceDocument() override { return source; }
    QString LoadText(UINT id) override
    {
        // These texts make up the tool bar's labels, which the tests compare word for word. Other
        // ids give an empty text.
        switch (id) {
        case 333: return QStringLiteral("Close");
        case 770: return QStringLiteral("Normalize");
        case 831: return QStringLiteral("Overlay");
        case 832: return QStringLiteral("on");
        default: return QString();
        }
    }
};

class CCompareApp : public CWinApp
{
public:
    // Gives null until SetUp has opened the store; the application keeps the ownership.
    CSettingsStore* GetSettingsStore() override { return store.get(); }
    std::unique_ptr<CSettingsStore> store;
};

// The main frame, the image document (four images of their own sizes and
// levels) and the multiple-view template.
class CompareFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::test::StartViewTest();
        oz::document::Env().frameSize = [](int& fw, int& fh) { fw = 64, fh = 64; };
        app.store = std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini"));
        // The host is installed before windows or documents are made, but its source document is
        // filled in only further down, before any test opens a frame.
        SetImageFrameHost(&host);
        // Made with new and not deleted in this fixture: its end comes through DestroyWindow in
        // TearDown.
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(128));
        main->MoveWindow(0, 0, 1200, 700);
        main->ShowWindow(SW_SHOW);
        app.m_pMainWnd = main;
        source = std::make_unique<CImagesDoc>();
        ASSERT_TRUE(source->OnNewDocument());
        // Width, height and grey value of each image. No two are alike, so a pane that shows the
        // wrong image is found by its pixels alone.
        const int sizes[4][3] = {{80, 60, 40}, {60, 80, 120}, {70, 70, 200}, {50, 50, 250}};
        for (int i = 0; i < 4; ++i) {
            CImageDoc image(QString(), false);
            FillImage(image, sizes[i][0], sizes[i][1], 8, sizes[i][2]);
            // The zooms differ as well: 50, 60, 70 and 80 percent.
            image.SetZoomPercent(50 + 10 * i);
            if (i == 0)
                ASSERT_TRUE(source->ReplaceFirstImage(image, false, false));
            else
                ASSERT_TRUE(source->AddImageCopy(image, false, false, false, false));
            source->GetImage(i + 1)->SetName(QStringLiteral("Gel %1").arg(i + 1));
        }
        host.source = source.get();
        // The template joins the document class, the frame under test and the view, so opening a
        // document through it builds the whole window as the program does.
        tmpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CImagesDoc), RUNTIME_CLASS(CImageFrameMultiple),
                                     RUNTIME_CLASS(CImageView));
        app.AddDocTemplate(tmpl);
    }
    void TearDown() override
    {
        if (main && CWnd::FromHandle(main->m_hWnd) == main)
            main->DestroyWindow();
        // The host is a member of the fixture and dies with it, so the global pointer is cleared
        // first.
        SetImageFrameHost(nullptr);
        // Resource folder and program name are global too and would otherwise reach the next test.
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    CImageFrameMultiple* Open(std::initializer_list<int> rows)
    {
        // Cleared at each call, so a test can open one choice after another without the earlier
        // rows staying chosen.
        host.flags.fill(false);
        for (int row : rows)
            host.flags[size_t(row)] = true;
        // Opening fails when too few images are chosen, which the caller sees as a null frame.
        CDocument* doc = tmpl->OpenDocumentFile(QString());
        if (!doc)
            return nullptr;
        shown = dynamic_cast<CImagesDoc*>(doc);
        // The new frame is expected to be the active child. The cast gives null if that window is
        // of another class.
        return DYNAMIC_DOWNCAST(CImageFrameMultiple, main->MDIGetActive());
    }

    // Declared first and so destroyed last: the folder with the settings file is still there when
    // the application's store goes.
    QTemporaryDir m_dir;
    CCompareApp app;
    CCompareHost host;
    std::unique_ptr<CImagesDoc> source;
    CMultiDocTemplate* tmpl = nullptr;
    CMDIFrameWnd* main = nullptr;
    // Only borrowed: it points to the document of the last successful Open.
    CImagesDoc* shown = nullptr;
};

} // namespace

TEST_F(CompareFrameTest, EachPaneShowsItsOwnCopyOfAChosenImage)
{
    // Row 1 is left out on purpose, so that pane numbers and row numbers part ways from the second
    // pane on.
    CImageFrameMultiple* frame = Open({0, 2, 3});
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetPaneCount(), 3);
    ASSERT_EQ(shown->GetImageCount(), 3);
    EXPECT_EQ(frame->GetToolBar().GetCount(), 2) << "no Overlay with three images";
    const int rows[3] = {0, 2, 3};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const CImageDoc& copy = *shown->GetImage(n);
        // From pane to row to image number: pane 2 shows row 2, which is image 3 of the source
        // document.
        const CImageDoc& original = *source->GetImage(rows[n - 1] + 1);
        EXPECT_EQ(copy.GetName(), original.GetName());
        // Equal in name and pixels but a separate object, so work in this frame leaves the source
        // image alone.
        EXPECT_NE(&copy, &original);
        EXPECT_EQ(Pixels(copy), Pixels(original));
        CImageView* view = frame->GetPaneView(n);
        ASSERT_NE(view, nullptr);
        // The pane number counts from one, while the index in the image control below counts from
        // zero.
        EXPECT_EQ(view->m_paneNumber, n);
        ASSERT_NE(view->GetImageControl(), nullptr);
        EXPECT_EQ(view->GetImageControl()->m_imageIndex, n - 1);
        EXPECT_TRUE(view->IsWindowVisible());
        // Each pane's column: the main frame's width shared out.
        int width = 0, minimum = 0;
        // The call fills both variables; the minimum is not checked and is simply overwritten by
        // the next call.
        frame->GetPaneSplitter(n - 1)->GetColumnInfo(0, width, minimum);
        int firstWidth = 0;
        frame->GetPaneSplitter(0)->GetColumnInfo(0, firstWidth, minimum);
        EXPECT_NEAR(width, firstWidth, 4) << "the columns share the width (less the borders)";
    }
    // The spare view of the last splitter stays hidden; the panes sit side by side.
    CImageView* spare = frame->GetPaneView(4);
    ASSERT_NE(spare, nullptr);
    EXPECT_FALSE(spare->IsWindowVisible());
    CRect first, second;
    frame->GetPaneView(1)->GetWindowRect(&first);
    frame->GetPaneView(2)->GetWindowRect(&second);
    EXPECT_LE(first.right, second.left);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(frame, QString::fromLocal8Bit(out) + "/multiple_view_three.png");
}

TEST_F(CompareFrameTest, TwoImagesGetTheOverlayButtonAndFewerOpenNothing)
{
    // The same fixture then opens a valid choice, so a refused opening must not spoil the next
    // one.
    EXPECT_EQ(Open({1}), nullptr) << "one image chosen";
    CImageFrameMultiple* frame = Open({1, 3});
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetToolBar().GetCount(), 3);
    EXPECT_EQ(frame->GetToolBar().GetItemID(2), CImageFrameMultiple::ID_OVERLAY);
    EXPECT_EQ(frame->GetToolBar().m_labels.value(2), "    Overlay");
    EXPECT_EQ(frame->GetToolBar().m_crFirstLabel, RGB(250, 0, 0)) << "Close stands out";
    // The command is sent to the frame as a message, so its command routing is tested along with
    // the overlay itself.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(int(CImageFrameMultiple::ID_OVERLAY), 0), 0);
    ASSERT_TRUE(frame->IsOverlayOn());
    // The label follows the state. Both forms are 11 characters long: four blanks with "Overlay",
    // or one blank with "Overlay on".
    EXPECT_EQ(frame->GetToolBar().m_labels.value(2), " Overlay on");
    // Both panes show the overlay at the smaller size (60 x 50).
    for (int n : {1, 2}) {
        // Rows 1 and 3 are 60 x 80 and 50 x 50. The first is larger in both directions, so both
        // copies end at the second's size, 50 x 50.
        const CBaseDib* dib = shown->GetImage(n)->GetDib()->GetImage();
        EXPECT_EQ(dib->GetWidth(), 50);
        EXPECT_EQ(dib->GetHeight(), 50);
    }
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(int(CImageFrameMultiple::ID_OVERLAY), 0), 0);
    EXPECT_FALSE(frame->IsOverlayOn());
    // Image 2 of the frame came from row 3, image 4 of the source. Equal pixels show that the copy
    // was restored in full.
    EXPECT_EQ(Pixels(*shown->GetImage(2)), Pixels(*source->GetImage(4)));
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(frame, QString::fromLocal8Bit(out) + "/multiple_view_two.png");
}
