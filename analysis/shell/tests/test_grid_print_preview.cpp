// The result grid's print preview: the typed page count reaches the document
// after the pause and closes the preview for its new layout; the two-page
// button; the box when no preview can open.
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/GridPrintPreview.h"
#include "analysis/shell/ImageDoc.h"
#include "platform/resources/Resources.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/PdfPrinter.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/DocView.h"

#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

using lanix::CGridPrintPreview;
using oz::test::CWindowDriver;

namespace {

// Stands in for the result view: a grid of a given number of pages.
class CGridResultView : public CView
{
public:
    // Read when a preview is prepared, so a test sets it before Open. A value changed later counts
    // from the next preview.
    UINT pages = 3;
    void OnDraw(CDC* dc) override { dc->TextOut(10, 10, QStringLiteral("grid")); }
    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        // The last page goes into the print info before DoPreparePrinting works with it. With 3
        // pages the preview has room for a second sheet, with 1 it has none.
        info->SetMaxPage(pages);
        return DoPreparePrinting(info);
    }
};

class GridPrintPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* source = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(source ? source : ".");
        oz::res::SetResourcesFolder(root + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        oz::SetTextsFolder(root + "/resources/texts");
        // The settings live in the temporary folder, so a run neither reads nor changes the
        // settings of the user's own program.
        app = std::make_unique<lanix::CGelmoraApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        ASSERT_TRUE(frame.CreateEx(0, QString(), QStringLiteral("results"), WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                   nullptr, 0));
        view = new CGridResultView;
        CCreateContext context;
        context.m_pCurrentDoc = doc;
        ASSERT_TRUE(view->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &frame,
                                 AFX_IDW_PANE_FIRST, &context));
        // The service found here is kept for two uses: TearDown puts it back, and the test without
        // a printer installs it again to make the preview fail.
        previousPrinter = oz::InstallPrinterService(printer);
    }
    void TearDown() override
    {
        // A test may end with its preview still open, as the two-page test does. It is closed and
        // its pending events run while the view and the frame beneath it still exist.
        if (CPreviewView* open = CPreviewView::Active())
            open->ClosePreview();
        CWindowDriver::ProcessEvents();
        oz::InstallPrinterService(previousPrinter);
        frame.DestroyWindow();
        app.reset();
        oz::SetTextsFolder(QString());
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    CGridPrintPreview* Open()
    {
        // An EXPECT, because a fatal assertion cannot stand in a function that returns a value.
        // The result is null when no preview is active, so callers check the pointer before using
        // it.
        EXPECT_TRUE(CGridPrintPreview::Open(view));
        return dynamic_cast<CGridPrintPreview*>(CPreviewView::Active());
    }
    static void TypePages(CGridPrintPreview* preview, const char* text)
    {
        // Replaces the whole text of the edit, so one call stands for the state after a keystroke:
        // "1" and then "12" is the typing of twelve.
        preview->GetToolBar()->SetDlgItemText(int(CGridPrintPreview::kPageEdit), QString::fromLatin1(text));
    }

    // Declared before the printer, whose path is built from this folder when the members are
    // initialised.
    QTemporaryDir m_dir;
    oz::test::CServiceDoubles doubles;
    std::unique_ptr<lanix::CGelmoraApp> app;
    std::shared_ptr<oz::test::CPdfPrinter> printer = std::make_shared<oz::test::CPdfPrinter>(m_dir.path() + "/x.pdf");
    std::shared_ptr<oz::IPrinterService> previousPrinter;
    lanix::CImageDoc* doc = new lanix::CImageDoc; // goes with its view
    CWnd frame;
    CGridResultView* view = nullptr;
};

} // namespace

TEST_F(GridPrintPreviewTest, ATypedCountClosesThePreviewOnceAfterThePause)
{
    CGridPrintPreview* preview = Open();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetToolBar()->GetDlgItemInt(int(CGridPrintPreview::kPageEdit)), 10u)
        << "the edit shows the document's count";
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(preview, QString::fromLocal8Bit(out) + QStringLiteral("/grid_print_preview.png"));
    // Showing the count is no request: the first pause only clears the keep flag.
    doubles.clock->Advance(CGridPrintPreview::kPageDelay);
    EXPECT_FALSE(doc->m_bGridKeepPageCount);
    EXPECT_EQ(CPreviewView::Active(), preview);

    // Two keystrokes within the pause: one closing, with the last number.
    TypePages(preview, "1");
    doubles.clock->Advance(400);
    // The second text arrives 400 ms after the first. After another 400 ms, 800 ms have passed
    // since "1" but only 400 since "12", and nothing has closed. The last step of 350 makes 750
    // after "12", which must cover the pause.
    TypePages(preview, "12");
    doubles.clock->Advance(400);
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(CPreviewView::Active(), preview) << "the pause starts again at each keystroke";
    EXPECT_EQ(doc->m_nGridPageCount, 10);
    doubles.clock->Advance(350);
    // The number and the reopen flag are on the document as soon as the pause ends. The closing is
    // looked for after the pending events have run.
    EXPECT_EQ(doc->m_nGridPageCount, 12);
    EXPECT_TRUE(doc->m_bGridPreviewReopen);
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(CPreviewView::Active(), nullptr) << "closed for the new layout";
    EXPECT_TRUE(doc->m_bGridKeepPageCount) << "ended without printing";

    // Reopened as the result view does: the shown count does not close it again.
    doc->m_bGridPreviewReopen = false;
    preview = Open();
    ASSERT_NE(preview, nullptr);
    // The new preview takes 12 from the document. Filling the edit must not count as typing, or
    // the preview would close and reopen without end.
    EXPECT_EQ(preview->GetToolBar()->GetDlgItemInt(int(CGridPrintPreview::kPageEdit)), 12u);
    doubles.clock->Advance(2000);
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(CPreviewView::Active(), preview);
    EXPECT_FALSE(doc->m_bGridPreviewReopen);
    // The reopened preview still takes a request: the number 3 closes it after one full pause.
    TypePages(preview, "3");
    doubles.clock->Advance(CGridPrintPreview::kPageDelay);
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(doc->m_nGridPageCount, 3);
    EXPECT_EQ(CPreviewView::Active(), nullptr);
}

TEST_F(GridPrintPreviewTest, TheTwoPageButtonNamesTheOtherLayout)
{
    view->pages = 1;
    CGridPrintPreview* preview = Open();
    ASSERT_NE(preview, nullptr);
    CWnd* button = preview->GetToolBar()->GetDlgItem(int(AFX_ID_PREVIEW_NUMPAGE));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->IsWindowEnabled()) << "a one-page result";
    preview->ClosePreview();

    view->pages = 3;
    preview = Open();
    ASSERT_NE(preview, nullptr);
    // Fetched again, because the earlier pointer belongs to the toolbar of the closed preview.
    button = preview->GetToolBar()->GetDlgItem(int(AFX_ID_PREVIEW_NUMPAGE));
    EXPECT_TRUE(button->IsWindowEnabled());
    CWindowDriver::Click(button, CPoint(5, 5));
    EXPECT_EQ(preview->GetPagesShown(), 2u);
    // The caption names the layout the next click brings, not the one shown: with two pages on
    // view it reads "One page".
    EXPECT_EQ(button->GetWindowText(), QStringLiteral("One page"));
    CWindowDriver::Click(button, CPoint(5, 5));
    EXPECT_EQ(button->GetWindowText(), QStringLiteral("Two pages"));
    // Zoomed: no switching.
    preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_ZOOMIN, 0);
    EXPECT_FALSE(button->IsWindowEnabled());
}

TEST_F(GridPrintPreviewTest, NoPrinterShowsTheFailedCommandBox)
{
    oz::InstallPrinterService(previousPrinter);
    EXPECT_FALSE(CGridPrintPreview::Open(view));
    EXPECT_EQ(CPreviewView::Active(), nullptr);
    ASSERT_EQ(doubles.boxes->shown.size(), 1u);
    // The failed opening must leave the frame usable; a frame still disabled would lock the user
    // out of the program.
    EXPECT_TRUE(frame.IsWindowEnabled());
    oz::InstallPrinterService(printer);
}
