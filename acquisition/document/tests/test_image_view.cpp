// The image view: the layout of its image control, the print rectangle, the
// signal gauge, palettes, zoom and display commands, image selection and
// closing, the tracking tooltip with the pixel value, and an image file
// opened into an image window and shown.
#include "acquisition/document/ImageView.h"
#include "acquisition/records/LoginState.h"

#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/ListImageView.h"
#include "acquisition/records/GlpWindow.h"
#include "acquisition/processing/Gradient.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "acquisition/document/tests/ViewTestSupport.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/Resources.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/FrameWnd.h"

#include <QFile>
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Stands in for the program's frame host in these tests. A test flips rightGranted to refuse a
// right and reads rightsAsked to see which rights the view asked for, and in what order.
class CViewHost : public CImageFrameHost
{
public:
    bool rightGranted = true;
    std::vector<int> rightsAsked;
    // The request is recorded before the answer is given, so a refused right shows up in
    // rightsAsked as well.
    bool CheckUserRight(int right, bool) override
    {
        rightsAsked.push_back(right);
        return rightGranted;
    }
    QString GetCabinetName() override { return QStringLiteral("Cabinet"); }
    // The ids with a fixed text are the ones whose wording or format matters to a test: 858 is the
    // pattern of the tracking tooltip, for instance. Any other id gives "text" and its number, so
    // a caller still gets a text that tells the ids apart.
    QString LoadText(UINT id) override
    {
        switch (id) {
        case 328: return QStringLiteral("New Image");
        case 627: return QStringLiteral("Do you want to close all images ?");
        case 858: return QStringLiteral("X: %d, Y: %d  Intensity: %d");
        default: return QStringLiteral("text %1").arg(id);
        }
    }
};

// Writes an 8-bit grey TIFF of the pixels the expression of x and y gives
// (row 0 at the top); by default 5 x + y.
bool WritePatternTiff(const QString& path, int width, int height, const char* expression = "5 * x + y")
{
    // The expression is pasted into the script's source, while the path and the size go in as
    // arguments and so need no quoting. The array shape is (h, w), row first, which is why the
    // lambda takes y before x. The result is cut to 8 bits, so an expression should stay within 0
    // to 255; the default on 40 x 20 pixels reaches 5 * 39 + 19 = 214.
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c",
              QStringLiteral("import sys, numpy, tifffile; w, h = int(sys.argv[2]), int(sys.argv[3]); "
                             "a = numpy.fromfunction(lambda y, x: %1, (h, w)); "
                             "tifffile.imwrite(sys.argv[1], a.astype(numpy.uint8))")
                  .arg(QLatin1String(expression)),
              path, QString::number(width), QString::number(height)});
    // The exit code means something only after the process has ended, so the wait comes first. A
    // Python that cannot start, or one without numpy or tifffile, gives false here, and the
    // callers then skip their test.
    return py.waitForFinished(60000) && py.exitCode() == 0 && QFile::exists(path);
}

// Gives each test a view on a document inside a bare popup window, without a frame or a template.
// MakeView builds the document and its images and then calls Show, which makes the windows; the
// helpers below read the layout back from those windows. doc and view are plain pointers that the
// fixture does not delete itself.
class ImageViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::test::StartViewTest();
        // The lambda holds the fixture and the host is handed over by address, so TearDown has to
        // take both out again before the fixture is gone.
        oz::document::Env().loadText = [this](uint32_t n) { return host.LoadText(n); };
        SetImageFrameHost(&host);
    }
    void TearDown() override
    {
        // The window goes first, while the host and the environment are still in place for
        // anything the view asks of them on its way out. The check covers tests that never made a
        // parent and those that have already destroyed its window.
        if (parent && parent->GetSafeHwnd())
            parent->DestroyWindow();
        parent.reset();
        SetImageFrameHost(nullptr);
        oz::document::ResetEnv();
        oz::document::ResetViewEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }

    // A view of w x h pixels on a document of `count` images of the given
    // size, shown at 100 % (or fitted).
    void MakeView(int w, int h, int imageW, int imageH, bool fit, int count = 1)
    {
        // The sizes are captured by value because the function stays in the environment after
        // MakeView has returned. It has to be set before the new document is made.
        oz::document::Env().frameSize = [imageW, imageH](int& fw, int& fh) { fw = imageW, fh = imageH; };
        doc = new CImagesDoc;
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->CreateCurrentBlank(imageW, imageH, 8));
        // Image 1 exists already, so the loop starts at 1 and adds count - 1 copies of it.
        for (int i = 1; i < count; ++i)
            ASSERT_TRUE(doc->AddImageCopy(*doc->GetImage(1), false, true, false, false));
        // Brings all images to the same known state: fit mode as asked, 100 %, complete and
        // unmodified. Only image 1 remains a "new image", which the closing tests rely on, since
        // that one may not be closed.
        for (int n = 1; n <= count; ++n) {
            doc->GetImage(n)->SetAutofit(fit);
            doc->GetImage(n)->SetZoomPercent(100);
            doc->GetImage(n)->SetFrameComplete(1);
            doc->GetImage(n)->SetModified(0);
            if (n > 1)
                doc->GetImage(n)->SetNewImage(false);
        }
        doc->SetCurrentImage(1);
        Show(w, h);
    }
    void Show(int w, int h)
    {
        // A second call replaces the parent object, so a test that calls MakeView in a loop
        // destroys the old window first.
        parent = std::make_unique<CWnd>();
        ASSERT_TRUE(parent->CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                                     nullptr, 0));
        view = new CImageView;
        CCreateContext context;
        // The creation context is how the view learns its document while its window is being
        // created.
        context.m_pCurrentDoc = doc;
        ASSERT_TRUE(view->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, w, h), parent.get(),
                                 AFX_IDW_PANE_FIRST, &context));
        // No frame is there to send the first update, so it is called by hand. The call goes
        // through CView, whose access rules then apply, while the virtual call still runs the
        // version of CImageView.
        static_cast<CView*>(view)->OnInitialUpdate();
    }
    CStaticImgView& Control() { return *view->GetImageControl(); }
    // The control's window in the view's client coordinates.
    CRect ControlRect()
    {
        // This is the outer rectangle with the border, so a test that wants the client size takes
        // off the edge on both sides.
        CRect r;
        Control().GetWindowRect(&r);
        view->ScreenToClient(&r);
        return r;
    }
    // The height the layout works in: down to 5 pixels above the tool bar.
    int LayoutHeight()
    {
        CRect bar, me;
        // Both rectangles are in screen coordinates, so their difference needs no conversion.
        // Reading the bar's real place keeps the expected values right when the tool bar changes
        // its height.
        view->GetToolbarPanel()->GetWindowRect(&bar);
        view->GetWindowRect(&me);
        return bar.top - 5 - me.top;
    }

    oz::test::CServiceDoubles doubles;
    CViewHost host;
    std::unique_ptr<CWnd> parent;
    CImagesDoc* doc = nullptr;
    CImageView* view = nullptr;
};

} // namespace

TEST(ImageViewRules, PrintRectangleKeepsTheImageProportionsOnThePage)
{
    struct Case
    {
        int w, h;
        bool landscape;
        CRect expected;
    };
    // The page is 4000 x 3000 in every row, and the smaller of the two scales decides. For 1000 x
    // 500 they are 4 and 6, so 4 gives 4000 x 2000; for 500 x 1000 they are 8 and 3, so 3 gives
    // 1500 x 3000. The landscape flag does not swap the page sides here, and an image without
    // width must give an empty rectangle.
    const Case cases[] = {
        {1000, 500, false, CRect(0, 0, 4000, 2000)},   // wide: the page width
        {500, 1000, false, CRect(0, 0, 1500, 3000)},   // tall: the page height
        {1000, 500, true, CRect(0, 0, 4000, 2000)},    // landscape: the height overflows, the width binds
        {500, 1000, true, CRect(0, 0, 1500, 3000)},    // landscape tall: the width overflows
        {0, 100, false, CRect()},                      // no image: nothing to print
    };
    for (const Case& c : cases)
        EXPECT_EQ(CImageView::PrintRect(c.w, c.h, 4000, 3000, c.landscape), c.expected)
            << c.w << " x " << c.h << (c.landscape ? " landscape" : "");
}

TEST(ImageViewRules, SignalGaugeBitmapsByHighLevel)
{
    // The levels sit on both sides of each step: 80 still gives 362 and 81 gives 363. The full
    // level 255 has a bitmap of its own, so 254 and 255 differ.
    const std::pair<int, UINT> cases[] = {{0, 362},   {80, 362},  {81, 363},  {150, 363}, {151, 364},
                                          {220, 364}, {221, 365}, {254, 365}, {255, 366}};
    for (const auto& [level, bitmap] : cases)
        EXPECT_EQ(CImageView::GaugeBitmapFor(level), bitmap) << level;
}

TEST(ImageViewRules, PalettePresetsRunFromTheEndColourToTheStartColour)
{
    uint8_t rgb[768];
    // The buffer holds 256 entries of three bytes in the order red, green, blue, so entry k starts
    // at byte 3 * k. The image's own colour table, read in later tests, uses four bytes and the
    // opposite order.
    const auto entry = [&](int k) { return std::array<int, 3>{rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]}; };
    CImageView::BuildPaletteTriples(1, rgb);
    EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(entry(255), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(entry(128), (std::array<int, 3>{128, 128, 128}));
    CImageView::BuildPaletteTriples(6, rgb);
    // The falling ramp starts at 254, not at 255, while the rising one of code 1 reaches a full
    // 255. A change in how the ramp is rounded shows up here.
    EXPECT_EQ(entry(0), (std::array<int, 3>{254, 254, 254}));
    EXPECT_EQ(entry(255), (std::array<int, 3>{0, 0, 0}));
    CImageView::BuildPaletteTriples(2, rgb);
    EXPECT_EQ(entry(255), (std::array<int, 3>{255, 63, 0}));
    EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
    // 255 and -1 are code 1.
    uint8_t one[768], other[768];
    CImageView::BuildPaletteTriples(1, one);
    for (int code : {255, -1}) {
        CImageView::BuildPaletteTriples(code, other);
        EXPECT_EQ(std::memcmp(one, other, sizeof one), 0) << code;
    }
    // The default design: black at the start, the pegs' colours at their places.
    CImageView::BuildPaletteTriples(0, rgb);
    EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
    // 0.2980392 * 256 is about 76.3, cut to 76, so the entry is 77. It lies slightly past the peg,
    // where the colour may already have begun to move on, hence the tolerance of 1.
    const int peg = int(0.2980392 * 256) + 1;   // the first entry at or past the second peg
    EXPECT_NEAR(rgb[3 * peg], 62, 1);
    EXPECT_NEAR(rgb[3 * peg + 1], 168, 1);
    EXPECT_NEAR(rgb[3 * 255], 255, 1);
    EXPECT_NEAR(rgb[3 * 255 + 1], 19, 1);
}

TEST_F(ImageViewTest, ControlLayoutFollowsTheViewAndTheImage)
{
    struct Case
    {
        const char* what;
        int imageW, imageH;
        bool fit;
    };
    const Case cases[] = {
        {"fits: centred on the image size", 400, 300, false},
        {"too wide: the view width less 16 from x 8", 2000, 300, false},
        {"too high: a vertical bar beside the image", 400, 2000, false},
        {"fitted, width-bound", 2000, 500, true},
        {"fitted, height-bound", 500, 2000, true},
    };
    const int edge = GetSystemMetrics(SM_CXEDGE);
    // The same thickness is used for the vertical bar's width and the horizontal bar's height in
    // the expected sizes.
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeView(900, 700, c.imageW, c.imageH, c.fit);
        const int W = 900, H = LayoutHeight();
        ASSERT_GT(H, 100);
        const CRect r = ControlRect();
        CSize client(r.Width() - 2 * edge, r.Height() - 2 * edge);
        // c refers into the array, so the difference of the addresses is its index. The case
        // labels therefore depend on the order of the rows above, and a row put in between shifts
        // all that follow.
        switch (&c - cases) {
        case 0:
            EXPECT_EQ(client, CSize(400, 300));
            // The centring uses the image size without the border: (900 - 400) / 2 = 250, although
            // the window itself is wider by two edges. The picture is never placed above 34.
            EXPECT_EQ(r.left, (W - 400) / 2);
            EXPECT_EQ(r.top, std::max((H - 300) / 2, 34));
            break;
        case 1:
            EXPECT_EQ(r.left, 8);
            EXPECT_EQ(client.cx, W - 16);
            // The horizontal bar is added below the 300 rows, so it hides none of them. The client
            // width is 900 - 16 = 884.
            EXPECT_EQ(client.cy, 300 + bar);
            break;
        case 2:
            EXPECT_EQ(client.cx, 400 + bar);
            EXPECT_EQ(r.top, 34);
            // An image too high for the view takes all the height from 34 down to the layout's
            // lower end, and its vertical bar is added to the width of 400.
            EXPECT_EQ(client.cy, H - 34);
            break;
        case 3:
            EXPECT_EQ(r.left, 8);
            EXPECT_EQ(client.cx, W - 16);
            // 2000 x 500 is four times as wide as high, so a width of 884 gives a height of 221.
            EXPECT_EQ(client.cy, (W - 16) / 4);
            EXPECT_GE(r.top, 34);
            break;
        case 4:
            // With a layout height of 608, for example, the width is 600 / 4 = 150, the left side
            // is (900 - 150) / 2 = 375 and the height is 574.
            EXPECT_EQ(client.cx, (H - 8) / 4);
            EXPECT_EQ(r.left, (W - client.cx) / 2);
            EXPECT_EQ(r.top, 34);
            EXPECT_EQ(client.cy, H - 34);
            break;
        }
        // The next round puts a new parent in place of this one, so the old window has to go
        // first.
        parent->DestroyWindow();
    }
}

TEST_F(ImageViewTest, AfterPrintingTheNextPaintOnlyLaysTheControlOutAgain)
{
    MakeView(900, 700, 400, 300, false);
    const CRect laid = ControlRect();
    // FALSE asks for no repaint, so the control stays misplaced until the forced paint below.
    // RDW_UPDATENOW makes that paint happen before the call returns, and the flag and the
    // rectangle can be read at once. The flag works for one paint and is then back at 0.
    Control().MoveWindow(0, 0, 50, 50, FALSE);   // as a print preview may leave it
    view->m_relayoutOnDraw = 1;
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(view->m_relayoutOnDraw, 0);
    EXPECT_EQ(ControlRect(), laid);
}

TEST_F(ImageViewTest, ZoomOfNothingIsRefusedAndAZoomLeavesFitMode)
{
    MakeView(900, 700, 600, 400, true);
    ASSERT_TRUE(Control().IsFitToWindow());
    // Command 7 carries the zoom in percent. Zero and negative values must be turned down before
    // anything changes, so fit mode stays on and the magnifier timer is not started either.
    for (LPARAM refused : {LPARAM(0), LPARAM(-25)}) {
        view->SendMessage(WM_VIEW_DISPLAY_COMMAND, 7, refused);
        EXPECT_TRUE(Control().IsFitToWindow()) << refused;
        EXPECT_EQ(view->m_magnifierResumeTimer, 0u);
    }
    // Codes the view leaves to others change nothing.
    for (WPARAM code : {1, 5, 6, 9, 10})
        view->SendMessage(WM_VIEW_DISPLAY_COMMAND, code, 150);
    EXPECT_TRUE(Control().IsFitToWindow());

    view->SendMessage(WM_VIEW_DISPLAY_COMMAND, 7, 150);
    EXPECT_FALSE(Control().IsFitToWindow());
    EXPECT_DOUBLE_EQ(Control().GetZoom(), 1.5);
    EXPECT_EQ(view->GetToolbarPanel()->GetZoom(), 150);
    EXPECT_TRUE(view->GetToolbarPanel()->IsZoomEditEnabled());
    EXPECT_NE(view->m_magnifierResumeTimer, 0u) << "the one-second magnifier timer restarts";
    int percent = 0;
    // The return value tells whether the image is fitted, and the percentage comes back through
    // the reference. It is false here with 150, and true again after autofit.
    EXPECT_FALSE(doc->GetCurrentZoom(percent));
    EXPECT_EQ(percent, 150);

    // Autofit switches back; the tool bar's zoom field follows.
    view->SendMessage(WM_VIEW_DISPLAY_COMMAND, 0, 0);
    EXPECT_TRUE(Control().IsFitToWindow());
    EXPECT_FALSE(view->GetToolbarPanel()->IsZoomEditEnabled());
    EXPECT_TRUE(doc->GetCurrentZoom(percent));
}

TEST_F(ImageViewTest, PaletteMessageColoursTheImageAndIsRecorded)
{
    MakeView(900, 700, 64, 48, false);
    const int before = doc->GetCurrentOperations().GetCount();
    // Display code 3 carries the palette code in the second parameter. What the document keeps is
    // the code after translation, so 255 is read back as 1, and each change adds one entry to the
    // image's operations.
    view->SendMessage(WM_VIEW_DISPLAY_RANGE, 3, 255);   // 255 is grey, code 1
    EXPECT_EQ(doc->GetCurrentDisplayKind(), 1);
    ASSERT_EQ(doc->GetCurrentOperations().GetCount(), before + 1);
    view->SendMessage(WM_VIEW_DISPLAY_RANGE, 3, 2);
    EXPECT_EQ(doc->GetCurrentDisplayKind(), 2);
    // The image's colour table keeps blue, green, red: entry 255 of code 2 is (255, 63, 0).
    const uint8_t* table = doc->GetCurrentPalette();
    ASSERT_NE(table, nullptr);
    // Entries are four bytes long, so entry 255 starts at byte 1020 and its red is byte 1022.
    EXPECT_EQ(table[4 * 255 + 2], 255);
    EXPECT_EQ(table[4 * 255 + 1], 63);
    EXPECT_EQ(table[4 * 255 + 0], 0);
    EXPECT_EQ(doc->GetCurrentOperations().GetCount(), before + 2);
    // Code 4 does nothing at all.
    view->SendMessage(WM_VIEW_DISPLAY_RANGE, 4, 5);
    EXPECT_EQ(doc->GetCurrentOperations().GetCount(), before + 2);
}

TEST_F(ImageViewTest, ColourCodeZeroTakesTheUsersDesignOrTheDefault)
{
    QTemporaryDir working;
    oz::document::ViewEnv().workingFolder = [&] { return working.path(); };
    MakeView(900, 700, 64, 48, false);
    // The palette is fetched anew at each call, so the lambda shows the colours after the latest
    // message and holds no pointer to an earlier table.
    const auto entry = [&](int k) {
        const uint8_t* t = doc->GetCurrentPalette();
        return std::array<int, 3>{t[4 * k + 2], t[4 * k + 1], t[4 * k]};   // red, green, blue
    };
    // No design saved: the default design, black at entry 0.
    view->SendMessage(WM_VIEW_DISPLAY_RANGE, 3, 0);
    EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(doc->GetCurrentDisplayKind(), 0);

    // The last design the user saved: a red-to-blue ramp.
    CGradient design;
    design.SetStartPegColour(RGB(200, 0, 0));
    design.SetEndPegColour(RGB(0, 0, 200));
    {
        // The archive is closed before its file, and the braces end the file's life before the
        // view is asked to read the design. Otherwise part of it could still be waiting in a
        // buffer.
        CFile file(working.filePath("PseudoColor.tmp"), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        design.Serialize(ar);
        ar.Close();
    }
    view->SendMessage(WM_VIEW_DISPLAY_RANGE, 3, 0);
    EXPECT_EQ(entry(0), (std::array<int, 3>{200, 0, 0}));

    // A damaged design gives the default again.
    QFile damaged(working.filePath("PseudoColor.tmp"));
    // Truncating drops the good design, and the two bytes left are too few for one. Entry 0 must
    // go from (200, 0, 0) back to black, which also shows that the view does not hold on to the
    // design it read before.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("\x01\x02");
    damaged.close();
    view->SendMessage(WM_VIEW_DISPLAY_RANGE, 3, 0);
    EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(ImageViewTest, SelectionNavigationAndClosingAll)
{
    MakeView(900, 700, 64, 48, false, 3);
    // Previous on image 1 does nothing; an option from 1 to 0xFFFE becomes the image's panel.
    view->SendMessage(WM_COMMAND, CImageView::ID_PREVIOUS_IMAGE, 0);
    EXPECT_EQ(doc->GetCurrentImageNumber(), 1);
    // The option counts from 1 and the panel from 0, so option 5 puts image 2 in panel 4.
    view->SendMessage(WM_VIEW_SELECT_IMAGE, 2, 5);
    EXPECT_EQ(doc->GetCurrentImageNumber(), 2);
    EXPECT_EQ(doc->GetImage(2)->GetPanel(), 4);
    view->SendMessage(WM_COMMAND, CImageView::ID_LAST_IMAGE, 0);
    EXPECT_EQ(doc->GetCurrentImageNumber(), 3);
    view->SendMessage(WM_COMMAND, CImageView::ID_NEXT_IMAGE, 0);
    EXPECT_EQ(doc->GetCurrentImageNumber(), 3) << "next on the last image does nothing";
    view->SendMessage(WM_COMMAND, CImageView::ID_FIRST_IMAGE, 0);
    EXPECT_EQ(doc->GetCurrentImageNumber(), 1);

    // The companion button of image 1 (the new image) closes nothing.
    view->OnImageButtonNumber(2 * 1 + 1);
    EXPECT_EQ(doc->GetImageCount(), 3);

    // Close all: refused, then accepted; image 1 stays.
    doubles.boxes->Answer(627, IDNO, 1);
    // The question opens inside SendMessage, so its answer has to be registered before the command
    // is sent.
    view->SendMessage(WM_COMMAND, CImageView::ID_CLOSE_ALL_IMAGES, 0);
    EXPECT_EQ(doc->GetImageCount(), 3);
    doubles.boxes->Answer(627, IDYES);
    view->SendMessage(WM_COMMAND, CImageView::ID_CLOSE_ALL_IMAGES, 0);
    EXPECT_EQ(doc->GetImageCount(), 1);
    EXPECT_EQ(doc->GetCurrentImageNumber(), 1);
}

TEST_F(ImageViewTest, TheImageListOffersEveryImageAndSelectsThePickedOne)
{
    MakeView(900, 700, 64, 48, false, 3);
    view->SendMessage(WM_COMMAND, CImageView::ID_IMAGE_LIST, 0);
    // The panel object has to outlive its window: the last check still calls it after the pick has
    // closed the list.
    CListImageView& list = *view->m_imageListPanel;
    ASSERT_TRUE(list.GetSafeHwnd());
    ASSERT_EQ(list.GetCount(), 3);
    // The list counts from 0 and the document from 1, so entry 2 is image 3. The pick below sends
    // the same entry number, 2, and must select image 3.
    EXPECT_EQ(list.GetName(2), doc->GetImage(3)->GetName());
    EXPECT_NE(list.GetImage(0), nullptr) << "the picture of a complete image";
    view->SendMessage(WM_VIEW_IMAGE_LIST_PICK, 1, 2);
    EXPECT_EQ(doc->GetCurrentImageNumber(), 3);
    EXPECT_FALSE(list.GetSafeHwnd()) << "the list goes once an image is picked";
}

TEST_F(ImageViewTest, ToolCommand12OpensTheGlpWindowForAUserWithTheRight)
{
    MakeView(900, 700, 64, 48, false);
    // Closes the GLP window once it is up; true when one was found.
    const auto closeGlpWindow = [] {
        // The GLP window runs its own event loop inside SendMessage, so whatever is to close it
        // has to be queued before the command is sent. The flag is shared because the queued
        // function runs after this lambda has returned.
        auto found = std::make_shared<bool>(false);
        QTimer::singleShot(0, [found] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* glp = dynamic_cast<CDlgGLPCFR21*>(CWnd::FromWidget(w)); glp && glp->GetSafeHwnd()) {
                    *found = true;
                    glp->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                }
        });
        return found;
    };
    host.rightGranted = false;
    auto refused = closeGlpWindow();
    view->SendMessage(WM_VIEW_DISPLAY_COMMAND, 12, 0);
    EXPECT_EQ(host.rightsAsked, std::vector<int>{3});
    // With the right refused no window loop runs, so the queued function is still waiting. It has
    // to run here, both to show that no window came up and to keep it from closing the window of
    // the second half.
    QApplication::processEvents();
    EXPECT_FALSE(*refused) << "no right 3, no window";

    host.rightGranted = true;
    // The window's signatures come from the program's log-in state.
    CCFR21_LoginState login;
    oz::document::ViewEnv().loginState = [&login]() -> const CCFR21_LoginState* { return &login; };
    auto signer = std::make_shared<const CCFR21_LoginState*>(nullptr);
    // Queued ahead of the closing function, so the log-in state is read while the window is still
    // up.
    QTimer::singleShot(0, [signer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* glp = dynamic_cast<CDlgGLPCFR21*>(CWnd::FromWidget(w)); glp && glp->GetSafeHwnd())
                *signer = glp->m_pLogin;
    });
    auto opened = closeGlpWindow();
    view->SendMessage(WM_VIEW_DISPLAY_COMMAND, 12, 0);
    // login is a local of this test, so the function that hands out its address is taken out
    // before the test ends.
    oz::document::ViewEnv().loginState = nullptr;
    EXPECT_TRUE(*opened);
    EXPECT_EQ(*signer, &login);
    EXPECT_FALSE(doc->GetCurrentImage()->IsModified()) << "closed without keeping edits";
}

TEST_F(ImageViewTest, ShiftOverTheImageShowsThePixelValueBesideTheCursor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pattern.tif");
    if (!WritePatternTiff(path, 40, 20))
        GTEST_SKIP() << "no python with tifffile";
    MakeView(900, 700, 64, 48, false);
    ASSERT_TRUE(doc->OpenImageFile(path, 0));
    doc->GetImage(2)->SetAutofit(false);
    doc->GetImage(2)->SetZoomPercent(100);
    // Going to image 1 and back makes the view take up the fit and zoom settings just changed on
    // image 2. The check of fit mode below would catch it if they had not reached the control.
    view->SelectImage(doc, 1, true);
    view->SelectImage(doc, 2, true);
    ASSERT_TRUE(doc->GetCurrentImage()->GetFileName().startsWith(QStringLiteral("pattern")));
    ASSERT_FALSE(Control().IsFitToWindow());

    RECT inner{};
    Control().GetInnerRect(inner);
    // At 100 % one screen pixel is one image pixel, so this is image pixel (10, 5) with the value
    // 5 * 10 + 5 = 55. The inner rectangle is in screen coordinates, while the mouse message to
    // the view needs the view's own.
    CPoint at(inner.left + 10, inner.top + 5);
    view->ScreenToClient(&at);
    view->SendMessage(WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(at.x, at.y));
    CToolTipCtrl* tip = view->GetTrackTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetToolText(), QStringLiteral("X: 10, Y: 5  Intensity: 55"));
    CRect tipRect;
    tip->GetWindowRect(&tipRect);
    // The cursor is at (10, 5) from the inner corner, and 10 more each way gives (20, 15).
    EXPECT_EQ(tipRect.TopLeft(), CPoint(inner.left + 20, inner.top + 15)) << "10 pixels right of and below the cursor";

    // Shift released: the next move takes the tooltip away.
    view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x + 1, at.y));
    EXPECT_EQ(view->GetTrackTip(), nullptr);
}

TEST_F(ImageViewTest, AnImageFileOpenedInAnImageWindowIsShown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gel.tif");
    // The two parts reach at most 149 and 99, together 248, so the brightness does not wrap round
    // within a byte.
    if (!WritePatternTiff(path, 1600, 800, "x * 150 // w + y * 100 // h"))
        GTEST_SKIP() << "no python with tifffile";
    // The image window as the program makes it: template, frame, panes, view.
    struct CApp : CWinApp
    {
        // The settings go to a file in the temporary folder, so the test neither reads nor changes
        // those of the user.
        CSettingsStore* GetSettingsStore() override { return store.get(); }
        std::unique_ptr<CSettingsStore> store;
    } app;
    app.store = std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(dir.filePath("settings.ini")));
    oz::document::Env().frameSize = [](int& w, int& h) { w = 64, h = 48; };
    auto* tmpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CImagesDoc), RUNTIME_CLASS(CImageFrame),
                                       RUNTIME_CLASS(CImageView));
    app.AddDocTemplate(tmpl);
    auto* main = new CMDIFrameWnd;
    ASSERT_TRUE(main->LoadFrame(128));
    main->MoveWindow(0, 0, 1200, 800);
    main->ShowWindow(SW_SHOW);
    // The template makes its image frame inside the application's main window, so this has to be
    // set before a document is opened.
    app.m_pMainWnd = main;
    auto* images = DYNAMIC_DOWNCAST(CImagesDoc, tmpl->OpenDocumentFile(QString()));
    ASSERT_NE(images, nullptr);
    auto* frame = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    CImageView* shown = frame->GetImageViewPane();
    ASSERT_NE(shown, nullptr);

    ASSERT_TRUE(images->OpenImageFile(path, 0));
    // The new document already holds its blank image, so the opened file becomes number 2.
    EXPECT_EQ(images->GetImageCount(), 2);
    EXPECT_EQ(images->GetCurrentImageNumber(), 2) << "the opened image is shown";
    // Fitted: the 1600 x 800 picture fills the control with its proportions.
    CStaticImgView* control = shown->GetImageControl();
    if (!control->IsFitToWindow())
        shown->SendMessage(WM_VIEW_DISPLAY_COMMAND, 0, 0);
    ASSERT_TRUE(control->IsFitToWindow());
    RECT inner{};
    control->GetInnerRect(inner);
    const CRect innerRect(inner);
    EXPECT_NEAR(double(innerRect.Width()) / innerRect.Height(), 2.0, 0.02);
    const QImage picture = oz::test::CWindowDriver::Capture(control);
    ASSERT_FALSE(picture.isNull());
    // The pattern brightens to the right and downwards.
    const int w = picture.width(), h = picture.height();
    // Each pair varies one direction and holds the other in the middle, so the two slopes do not
    // mix. In the file the values are about 68 and 181 from left to right, and 87 and 162 from top
    // to bottom; only their order is checked, as the display may map the levels.
    const int left = qGray(picture.pixel(w / 8, h / 2)), right = qGray(picture.pixel(7 * w / 8, h / 2));
    const int top = qGray(picture.pixel(w / 2, h / 8)), bottom = qGray(picture.pixel(w / 2, 7 * h / 8));
    EXPECT_LT(left, right);
    EXPECT_LT(top, bottom);
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        oz::test::CWindowDriver::SaveCapture(main, QString::fromLocal8Bit(out) + "/image_view.png");
    main->DestroyWindow();
}

namespace {

// The image window as the program makes it (template, main frame, frame,
// panes, view), to follow what the image control shows through sequences
// of everyday actions.
class ImageWindowDisplayTest : public ImageViewTest
{
protected:
    void SetUp() override
    {
        // The base sets up the environment and the host first, and the frame size is set on top of
        // that. These tests do not call MakeView: doc, view and parent stay empty, and images,
        // shown and control take their place.
        ImageViewTest::SetUp();
        app.store = std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(dir.filePath("settings.ini")));
        oz::document::Env().frameSize = [](int& w, int& h) { w = 64, h = 48; };
        auto* tmpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CImagesDoc), RUNTIME_CLASS(CImageFrame),
                                           RUNTIME_CLASS(CImageView));
        app.AddDocTemplate(tmpl);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(128));
        main->MoveWindow(0, 0, 1200, 800);
        main->ShowWindow(SW_SHOW);
        app.m_pMainWnd = main;
        images = DYNAMIC_DOWNCAST(CImagesDoc, tmpl->OpenDocumentFile(QString()));
        ASSERT_NE(images, nullptr);
        auto* frame = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
        ASSERT_NE(frame, nullptr);
        shown = frame->GetImageViewPane();
        ASSERT_NE(shown, nullptr);
        control = shown->GetImageControl();
    }
    void TearDown() override
    {
        // The main frame and its views go before the base takes the host and the environment away.
        // The check also covers a SetUp that stopped before the frame was made.
        if (main && main->GetSafeHwnd())
            main->DestroyWindow();
        ImageViewTest::TearDown();
    }
    // An 8-bit TIFF of eight vertical lanes of rising grey (falling when
    // `reversed`), the lower half a little brighter.
    QString Lanes(const char* name, int width, int height, bool reversed)
    {
        const QString path = dir.filePath(QLatin1String(name));
        // x * 8 // w is the lane, 0 to 7, so the upper half runs from 20 to 195 in steps of 25 and
        // the lower half lies 10 higher, with 205 as the brightest value. An empty path returned
        // from here means that no file could be written.
        const char* rising = "20 + 25 * (x * 8 // w) + 10 * (y * 2 // h)";
        const char* falling = "195 - 25 * (x * 8 // w) + 10 * (y * 2 // h)";
        return WritePatternTiff(path, width, height, reversed ? falling : rising) ? path : QString();
    }
    void Save(CWnd* wnd, const QString& name)
    {
        if (const char* out = std::getenv("OZ_SCREENSHOTS"))
            oz::test::CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + "/" + name + ".png");
    }
    // The pixels of the window as it was left, against the same window
    // painted afresh with its children: a difference is a stale picture.
    int StalePixels(CWnd* wnd, const QString& name)
    {
        // The first capture has to come before the repaint, which wipes out any stale part. For
        // the same reason a test checks the picture "as left" before it calls this function, and
        // processes pending events first so that an ordinary paint still due is not counted.
        const QImage left = oz::test::CWindowDriver::Capture(wnd);
        Save(wnd, name + "_left");
        wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const QImage fresh = oz::test::CWindowDriver::Capture(wnd);
        Save(wnd, name + "_fresh");
        // Pictures of different sizes cannot be compared pixel by pixel, so all of them count as
        // stale.
        if (left.size() != fresh.size())
            return left.width() * left.height();
        int differing = 0;
        for (int y = 0; y < left.height(); ++y)
            for (int x = 0; x < left.width(); ++x)
                differing += left.pixel(x, y) != fresh.pixel(x, y);
        return differing;
    }
    // Where the picture should stand in the control: centred when smaller
    // than the visible area, else moved by the scroll position; fitted, the
    // whole client area.
    CRect ExpectedPicture()
    {
        const CSize visible = control->GetVisibleSize();
        if (control->IsFitToWindow())
            return CRect(0, 0, visible.cx, visible.cy);
        const CSize display = control->GetDisplaySize();
        const CPoint scroll = control->GetScrollPos();
        // A display 600 wide in a visible width of 800 starts at 100; one 1200 wide and scrolled
        // by 150 starts at -150. Each direction is decided by itself, so a picture can be centred
        // across and scrolled down.
        const int x = display.cx < visible.cx ? (visible.cx - display.cx) / 2 : -scroll.x;
        const int y = display.cy < visible.cy ? (visible.cy - display.cy) / 2 : -scroll.y;
        return CRect(CPoint(x, y), display);
    }
    // The control shows all eight lanes where the picture should stand, in
    // order, and the background around it.
    void ExpectLanes(bool reversed, const char* what)
    {
        SCOPED_TRACE(what);
        const QImage picture = oz::test::CWindowDriver::Capture(control);
        const CRect at = ExpectedPicture();
        const CSize visible = control->GetVisibleSize();
        ASSERT_GT(at.Width(), 16);
        // The start value lies outside the grey range, so the first visible lane passes and each
        // later one is compared strictly with the lane before it.
        int last = reversed ? 256 : -1;
        for (int lane = 0; lane < 8; ++lane) {
            // The middle of each lane, away from its borders: in a picture 800 wide, lane 0 is
            // read at 50 and lane 7 at 750. A quarter of the height keeps all samples in the upper
            // half, where the extra 10 does not apply.
            const int x = at.left + int((lane + 0.5) * at.Width() / 8.0);
            const int y = at.top + at.Height() / 4;
            // Lanes scrolled out of sight are passed over, and the order is still checked among
            // those that remain.
            if (x < 0 || x >= visible.cx || y < 0 || y >= visible.cy)
                continue;
            const int grey = qGray(picture.pixel(x, y));
            if (reversed) {
                EXPECT_LT(grey, last) << "lane " << lane << " at " << x;
            } else
                EXPECT_GT(grey, last) << "lane " << lane << " at " << x;
            last = grey;
        }
        // Beside a picture narrower than the visible area: the background.
        if (at.left > 2) {
            // Reads the middle of each margin. The picture's own first lane, two pixels inside,
            // must differ from it in grey, or the margin could be hidden by a stretched picture.
            const QRgb left = picture.pixel(at.left / 2, visible.cy / 2);
            const QRgb right = picture.pixel((at.right + visible.cx) / 2, visible.cy / 2);
            EXPECT_EQ(left, right) << "the same background on both sides";
            EXPECT_NE(qGray(left), qGray(picture.pixel(at.left + 2, at.top + at.Height() / 4)));
        }
    }

    // Members are destroyed in reverse order, so the store in app, whose file lies in this folder,
    // goes before the folder does.
    QTemporaryDir dir;
    struct CApp : CWinApp
    {
        CSettingsStore* GetSettingsStore() override { return store.get(); }
        std::unique_ptr<CSettingsStore> store;
    } app;
    CMDIFrameWnd* main = nullptr;
    CImagesDoc* images = nullptr;
    CImageView* shown = nullptr;
    CStaticImgView* control = nullptr;
};

} // namespace

TEST_F(ImageWindowDisplayTest, AnOpenedImageReplacesThePreviousPicture)
{
    // The second file falls where the first one rises and has another size, so anything left of
    // the first picture breaks the order of the lanes or shows as a stale pixel.
    const QString first = Lanes("first.tif", 1200, 900, false), second = Lanes("second.tif", 800, 600, true);
    if (first.isEmpty() || second.isEmpty())
        GTEST_SKIP() << "no python with tifffile";
    ASSERT_TRUE(images->OpenImageFile(first, 0));
    oz::test::CWindowDriver::ProcessEvents();
    ExpectLanes(false, "first");
    ASSERT_TRUE(images->OpenImageFile(second, 0));
    oz::test::CWindowDriver::ProcessEvents();
    ExpectLanes(true, "second, as left");
    EXPECT_EQ(StalePixels(control, "open_second"), 0);
    ExpectLanes(true, "second, painted afresh");
}

TEST_F(ImageWindowDisplayTest, ZoomStepsDrawThePictureWhereItBelongs)
{
    const QString path = Lanes("gel.tif", 1200, 900, false);
    if (path.isEmpty())
        GTEST_SKIP() << "no python with tifffile";
    ASSERT_TRUE(images->OpenImageFile(path, 0));
    oz::test::CWindowDriver::ProcessEvents();
    // The steps go up and down in turn, from 1800 x 1350 to 600 x 450 and so on to 480 x 360. Each
    // shrinking step has to give up the old scroll position and clear the area that the larger
    // picture covered.
    for (const int percent : {150, 50, 100, 30, 200, 40}) {
        SCOPED_TRACE(percent);
        shown->SendMessage(WM_VIEW_DISPLAY_COMMAND, 7, percent);
        oz::test::CWindowDriver::ProcessEvents();
        EXPECT_GE(control->GetScrollPos().x, 0);
        EXPECT_GE(control->GetScrollPos().y, 0);
        ExpectLanes(false, "as left");
        EXPECT_EQ(StalePixels(shown, QStringLiteral("zoom_%1").arg(percent)), 0);
    }
}

TEST_F(ImageWindowDisplayTest, AutofitAfterAWheelZoomLeavesNoCopyBehind)
{
    const QString path = Lanes("gel.tif", 1200, 900, false);
    if (path.isEmpty())
        GTEST_SKIP() << "no python with tifffile";
    ASSERT_TRUE(images->OpenImageFile(path, 0));
    oz::test::CWindowDriver::ProcessEvents();
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(main));
    // Fitted at first; the wheel with Ctrl zooms out step by step.
    ASSERT_TRUE(control->IsFitToWindow());
    CRect rc;
    control->GetClientRect(&rc);
    for (int i = 0; i < 10; ++i) {
        // One notch of the wheel towards the user. Ten of them must leave fit mode and end below
        // 100 %.
        oz::test::CWindowDriver::Wheel(control, rc.CenterPoint(), -120, Qt::ControlModifier);
        oz::test::CWindowDriver::ProcessEvents();
    }
    ASSERT_FALSE(control->IsFitToWindow());
    EXPECT_LT(control->GetZoom(), 1.0);
    // The view is compared, not just the control, because a leftover would lie in the view beside
    // a control that has become smaller or moved.
    EXPECT_EQ(StalePixels(shown, "wheel"), 0);
    shown->SendMessage(WM_VIEW_DISPLAY_COMMAND, 0, 0);
    oz::test::CWindowDriver::ProcessEvents();
    ASSERT_TRUE(control->IsFitToWindow());
    ExpectLanes(false, "fitted");
    EXPECT_EQ(StalePixels(shown, "autofit"), 0) << "the view shows no copy of the picture at the old zoom";
}

TEST_F(ImageViewTest, EachNameInTheStripSelectsItsImageAndEachArrowClosesItsOwn)
{
    MakeView(1600, 700, 64, 48, false, 5);
    for (int n = 1; n <= 5; ++n)
        doc->GetImage(n)->SetName(QStringLiteral("Image %1").arg(n));
    // The names were changed directly in the document, so the strip has to be filled again to show
    // them.
    view->FillImageButtons();
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(view));
    CImageButtonStrip& strip = *view->GetButtonStrip();
    ASSERT_EQ(strip.GetImageCount(), 5);
    // Clicks a button of the strip in its middle, as a user does.
    const auto click = [&](int index) {
        // A button that is not shown could not be clicked by a user, so the click asserts
        // visibility first. Events are processed afterwards so that the effect is in place before
        // the test looks at the document.
        CWnd* button = strip.GetButton(index);
        ASSERT_TRUE(button->GetStyle() & WS_VISIBLE) << "button " << index << " is shown";
        CRect r;
        button->GetClientRect(&r);
        oz::test::CWindowDriver::Click(button, r.CenterPoint());
        oz::test::CWindowDriver::ProcessEvents();
    };
    const auto names = [&] {
        QStringList out;
        for (int n = 1; n <= doc->GetImageCount(); ++n)
            out << doc->GetImage(n)->GetName();
        return out.join(QLatin1Char(','));
    };
    // Image n's name is button 2n + 4, its close arrow 2n + 5.
    for (const int n : {3, 1, 5, 2, 4, 1}) {
        // No number follows itself in the list, and the first differs from the current image 1, so
        // each click has to change the selection to pass.
        click(2 * n + 4);
        EXPECT_EQ(doc->GetCurrentImageNumber(), n) << "the name of image " << n;
    }
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(parent.get(), QString::fromLocal8Bit(out) + "/image_strip_five.png");
    // The arrow of image 1 (the new image) closes nothing; the others close their own image.
    click(2 * 1 + 5);
    EXPECT_EQ(names(), QStringLiteral("Image 1,Image 2,Image 3,Image 4,Image 5"));
    // Closing renumbers the images behind, and the buttons go by the new number. After image 4 is
    // closed "Image 5" is number 4, and once "Image 2" is gone too it is number 3, which is why
    // index 2 * 3 + 5 closes it further down.
    click(2 * 4 + 5);
    EXPECT_EQ(names(), QStringLiteral("Image 1,Image 2,Image 3,Image 5"));
    click(2 * 2 + 5);
    EXPECT_EQ(names(), QStringLiteral("Image 1,Image 3,Image 5"));
    click(2 * 3 + 5);
    EXPECT_EQ(names(), QStringLiteral("Image 1,Image 3"));
    click(2 * 2 + 5);
    EXPECT_EQ(names(), QStringLiteral("Image 1"));
}
