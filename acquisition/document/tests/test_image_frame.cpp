// The image frame (panes, row heights, ignored close, navigation, language
// change) and its function control form (right-hand layout, log-in control,
// recently used files).
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/gdi/PrinterDC.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/PrintPreview.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Stands in for the program around the image window. Its answers come from public fields, so a
// test changes the situation by assigning cfr21, loggedIn or view before it sends the next
// message, without rebuilding any window.
class CHostDouble : public CImageFrameHost
{
public:
    bool cfr21 = false;
    bool loggedIn = false;
    std::vector<UINT> languageCommands;
    std::vector<QString> opened;
    CImagesDoc* doc = nullptr;

    bool IsCfr21Active() override { return cfr21; }
    bool IsUserLoggedIn() override { return loggedIn; }
    void OnLanguageCommand(UINT nID) override { languageCommands.push_back(nID); }
    QString GetCabinetName() override { return QStringLiteral("Cabinet"); }
    // Fixed texts let a test compare what a control or message box shows with a literal. An id
    // outside the list gives an empty string, so a test that checks a new text has to add its id
    // here first.
    QString LoadText(UINT id) override
    {
        switch (id) {
        case 545: return QStringLiteral("Log in");
        case 546: return QStringLiteral("Log out");
        case 581: return QStringLiteral("Most recently used files");
        case 600: return QStringLiteral("Cannot find the selected file!");
        case 372: return QStringLiteral("There is no printer installed on the computer. Cannot continue.");
        default: return QString();
        }
    }
    CImagesDoc* GetActiveImageDocument() override { return doc; }
    CImageView* GetActiveImageView() override { return view; }
    // Null until a test assigns it; the two preview tests do so before they press Print on the
    // control form.
    CImageView* view = nullptr;
};

// Opening a file only notes its path and reports success. Nothing is read, so a test can check
// which file was asked for without needing a real image behind it.
class CRecordingDoc : public CImagesDoc
{
    DECLARE_DYNCREATE(CRecordingDoc)

public:
    BOOL OpenImageFile(const QString& path, int) override
    {
        opened << path;
        return TRUE;
    }
    // Static because the document template creates the documents itself, and a test need not know
    // which instance received the call. The list therefore outlives a single test, and SetUp has
    // to clear it.
    static inline QStringList opened;
};
// Supplies the runtime class that the template in SetUp names through RUNTIME_CLASS; without it
// the template could not create this document.
IMPLEMENT_DYNCREATE(CRecordingDoc, CImagesDoc)

class CFrameApp : public CWinApp
{
public:
    // The caller gets a plain pointer while the app keeps ownership. It is null until SetUp has
    // opened the settings file.
    CSettingsStore* GetSettingsStore() override { return store.get(); }
    std::unique_ptr<CSettingsStore> store;
};

// Gives every test a real main frame holding one image window on a new document. The host and the
// resource settings are process-wide, so TearDown undoes them. A test begins by copying the main
// window's handle into mainHandle, which TearDown relies on.
class ImageFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program's menus: the main frame starts with a menu bar that
        // the image window takes away.
        const char* source = std::getenv("OZ_SOURCE_DIR");
        // Without OZ_SOURCE_DIR the folder becomes "./resources", so the tests then have to be
        // started from the source root. This and the program name are set before LoadFrame, which
        // needs the resources.
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        // The settings file lies in a temporary folder made for this test, so entries written by
        // one test never reach another or the user's own settings.
        app.store = std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini"));
        // Installed before any window is created, because the frame and its panes ask the host for
        // their state. The host is a member of the fixture, so TearDown clears the pointer before
        // the object goes away.
        SetImageFrameHost(&host);
        CRecordingDoc::opened.clear();
        // Ties the recording document to the real frame and view classes, so that opening a
        // document below builds the same window with its panes while file opening stays recorded.
        tmpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CRecordingDoc), RUNTIME_CLASS(CImageFrame),
                                     RUNTIME_CLASS(CImageView));
        app.AddDocTemplate(tmpl);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(128));
        main->MoveWindow(0, 0, 1200, 800);
        main->ShowWindow(SW_SHOW);   // sizes reach the panes as they do on the screen
        app.m_pMainWnd = main;
        // An empty path makes the template create a new document instead of opening a file, so the
        // recorded list stays empty at the start of a test.
        doc = DYNAMIC_DOWNCAST(CImagesDoc, tmpl->OpenDocumentFile(QString()));
        ASSERT_NE(doc, nullptr);
        host.doc = doc;
        // The template created the frame, so the test fetches it from the main window as the
        // active child.
        frame = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        // Works from the saved handle and not from the main pointer, since an MFC frame object
        // deletes itself along with its window and the pointer may no longer be valid.
        if (CWnd::FromHandle(mainHandle))
            main->DestroyWindow();
        SetImageFrameHost(nullptr);
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    CRect PaneRect(CWnd* pane) const
    {
        CRect rc;
        pane->GetWindowRect(&rc);
        frame->ScreenToClient(&rc);
        return rc;
    }

    // Declared before app and so destroyed after it: the settings store is gone before the folder
    // that holds its file is removed.
    QTemporaryDir m_dir;
    CFrameApp app;
    CHostDouble host;
    CMultiDocTemplate* tmpl = nullptr;
    CMDIFrameWnd* main = nullptr;
    // Stays null until the test body fills it in; with a null handle TearDown finds no window to
    // destroy.
    HWND mainHandle = nullptr;
    CImagesDoc* doc = nullptr;
    CImageFrame* frame = nullptr;
};

} // namespace

TEST_F(ImageFrameTest, PanesTakeTheirSizesAndTheCloseBoxDoesNothing)
{
    mainHandle = main->m_hWnd;
    ASSERT_NE(frame->GetControlForm(), nullptr);
    ASSERT_NE(frame->GetFunctionDialog(), nullptr);
    ASSERT_NE(frame->GetImageViewPane(), nullptr);
    EXPECT_EQ(doc->GetImageView(), frame->GetImageViewPane());
    EXPECT_EQ(frame->GetActiveView(), frame->GetImageViewPane());

    int height = 0, minimum = 0;
    frame->m_wndSplitter.GetRowInfo(0, height, minimum);
    EXPECT_EQ(height, 106);
    EXPECT_EQ(minimum, 50);
    // The inner splitter is asked for a column, so here the same two variables hold a width and a
    // minimum width.
    frame->m_wndInnerSplitter.GetColumnInfo(0, height, minimum);
    EXPECT_EQ(height, 226);
    EXPECT_EQ(minimum, 150);
    EXPECT_EQ(frame->m_wndSplitter.GetSplitterWidth(true), 1);
    EXPECT_EQ(frame->m_wndInnerSplitter.GetSplitterWidth(false), 0);
    CRect client;
    frame->GetClientRect(&client);
    CRect mdi;
    main->GetMDIClient()->GetClientRect(&mdi);
    // Equal sizes mean that the frame's client area fills the whole MDI client, leaving no room
    // for a border or caption of its own.
    EXPECT_EQ(client.Size(), mdi.Size()) << "image windows are maximised";
    // Either no menu template or one without items counts as having no menu bar.
    EXPECT_TRUE(main->GetMenuTemplate() == nullptr || main->GetMenuTemplate()->items.empty())
        << "the program shows no menu bar";

    // Row heights of the control form: 135 expanded, 106 back; unchanged when already so.
    frame->SetControlRowHeight(true);
    frame->m_wndSplitter.GetRowInfo(0, height, minimum);
    EXPECT_EQ(height, 135);
    frame->SetControlRowHeight(false);
    frame->m_wndSplitter.GetRowInfo(0, height, minimum);
    EXPECT_EQ(height, 106);

    // The handle is taken before the message is sent: had the close gone through, the frame object
    // might be gone and could not be asked.
    const HWND h = frame->m_hWnd;
    frame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(IsWindow(h)) << "WM_CLOSE is ignored";
}

TEST_F(ImageFrameTest, NavigationHighlightsTheButtonUnlessRefused)
{
    mainHandle = main->m_hWnd;
    CImageControlForm* form = frame->GetControlForm();
    // The first parameter is the panel number: 3 highlights the analysis button here, and 0 the
    // exposure button below.
    frame->SendMessage(WM_NAVIGATE, 3, 0);
    EXPECT_EQ(form->GetHighlightedButton(), UINT(CImageControlForm::IDC_ANALYSIS));
    EXPECT_EQ(frame->GetFunctionDialog()->m_nCurrentPanel, 3);
    host.cfr21 = true;
    // Moves the highlight away from analysis first. Otherwise the refused request for panel 3
    // would leave the same button lit as an accepted one, and the check below would prove nothing.
    frame->SendMessage(WM_NAVIGATE, 0, 1);
    EXPECT_EQ(form->GetHighlightedButton(), UINT(CImageControlForm::IDC_EXPOSURE));
    frame->SendMessage(WM_NAVIGATE, 3, 0);
    EXPECT_EQ(form->GetHighlightedButton(), UINT(CImageControlForm::IDC_EXPOSURE)) << "analysis refused in the audit mode";
    // The form's button sends the navigation.
    form->SendMessage(WM_COMMAND, MAKEWPARAM(int(CImageControlForm::IDC_PROCESSING), 0), 0);
    EXPECT_EQ(form->GetHighlightedButton(), UINT(CImageControlForm::IDC_PROCESSING));
}

TEST_F(ImageFrameTest, NavigationWithTheProtocolFlagOpensTheFirstStepsPanelOfAMultipleImagingRun)
{
    mainHandle = main->m_hWnd;
    // A multiple-imaging protocol whose first step is a manual exposure.
    auto& modes = oz::document::ModesEnv();
    std::vector<int> shown;
    modes.metaProtocolInUse = [] { return true; };
    modes.metaStepCount = [] { return 2; };
    // Answers for any step number: step 0 gets mode 1 and later steps mode 0, so the panel code
    // shows which step was used.
    modes.metaStep = [](int step, QString& file, int& mode) {
        file = QStringLiteral("a.app");
        mode = step == 0 ? 1 : 0;
        return true;
    };
    // Holds a reference to the local vector, so it must not stay installed after the test returns.
    modes.showCapturePanel = [&](int code) { shown.push_back(code); };
    // The second parameter is the protocol flag. With 0 the panel changes but no capture panel is
    // requested; the same request with 1 adds one entry.
    frame->SendMessage(WM_NAVIGATE, 1, 0);
    EXPECT_TRUE(shown.empty());
    frame->SendMessage(WM_NAVIGATE, 1, 1);
    EXPECT_EQ(shown, std::vector<int>{3}) << "the manual exposure panel of the first step";
    EXPECT_EQ(frame->GetFunctionDialog()->m_nCurrentPanel, 1);
    frame->SendMessage(WM_NAVIGATE, 0, 1);
    // The flag works for panel 0 as it did for panel 1: the second flagged navigation adds another
    // 3, which makes two entries.
    EXPECT_EQ(shown, (std::vector<int>{3, 3}));
    EXPECT_EQ(frame->GetFunctionDialog()->m_nCurrentPanel, 0);
    // Only EXPECT checks stand above, which do not leave the test when they fail, so this line is
    // reached even after a failed check.
    oz::document::ResetModesEnv();
}

TEST_F(ImageFrameTest, LanguageChangeRebuildsTheWindowOnTheSameDocument)
{
    mainHandle = main->m_hWnd;
    // Kept to prove that the old window is really gone. After the command the frame member must
    // not be used, because it pointed to that window's object.
    const HWND old = frame->m_hWnd;
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(int(CImageFrame::kFirstLanguageCommand + 1), 0), 0);
    EXPECT_EQ(host.languageCommands, std::vector<UINT>{CImageFrame::kFirstLanguageCommand + 1});
    EXPECT_FALSE(IsWindow(old));
    // The rebuilt window is a new object and has to be fetched from the main frame again.
    auto* rebuilt = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetActiveDocument(), doc) << "the document survives";
    // A count of one shows that the rebuild neither closed the document nor opened a second one
    // beside it.
    EXPECT_EQ(tmpl->Documents().size(), 1u);
}

TEST_F(ImageFrameTest, ControlFormLaysOutItsRightButtonsAndTheLogInControl)
{
    mainHandle = main->m_hWnd;
    CImageControlForm* form = frame->GetControlForm();
    // GetWindowRect gives screen coordinates; converting them to the form's client area makes
    // positions comparable with its client width.
    auto left = [&](UINT id) {
        CRect rc;
        form->GetDlgItem(int(id))->GetWindowRect(&rc);
        form->ScreenToClient(&rc);
        return rc.left;
    };
    // Reads the control's own style bit. IsWindowVisible would also depend on whether its parent
    // windows are visible.
    auto visible = [&](UINT id) { return (form->GetDlgItem(int(id))->GetStyle() & WS_VISIBLE) != 0; };
    CRect client;
    form->GetClientRect(&client);
    // Gives 348 / 4 = 87 pixels. The multiplication has to come first: 6 / 4 in integers is 1 and
    // would leave 58. In a client area 1000 wide the help button would start at 1000 - 30 - 87 =
    // 883.
    const int helpWidth = 58 * 6 / 4;
    EXPECT_EQ(left(CImageControlForm::IDC_HELP_BUTTON), client.Width() - 30 - helpWidth);

    // Narrower than 800: nothing is laid out again.
    const int before = left(CImageControlForm::IDC_HELP_BUTTON);
    form->MoveWindow(0, 0, 700, 106);
    EXPECT_EQ(left(CImageControlForm::IDC_HELP_BUTTON), before);

    // A button that would reach the workflow buttons is hidden; the ones
    // further left keep their last places.
    const int openBefore = left(CImageControlForm::IDC_OPEN);
    // With a help width of 87 this is 30 + 2 * 97 + 5 = 229 pixels past the end of the workflow
    // buttons: the right margin, room for two buttons with gaps of 10, and 5 to spare. Help and
    // settings fit, while print would run into the workflow buttons.
    form->LayoutRightButtons(form->GetWorkflowEnd() + 30 + 2 * (helpWidth + 10) + 5, true);
    EXPECT_TRUE(visible(CImageControlForm::IDC_HELP_BUTTON));
    EXPECT_TRUE(visible(CImageControlForm::IDC_SETTINGS));
    EXPECT_FALSE(visible(CImageControlForm::IDC_PRINT));
    EXPECT_FALSE(visible(CImageControlForm::IDC_OPEN));
    EXPECT_EQ(left(CImageControlForm::IDC_OPEN), openBefore);

    // The log-in control shows only in the audit mode, with the state's text.
    form->UpdateLoginButton();
    // The host starts with cfr21 off, so the control must be hidden although nobody is logged in.
    EXPECT_FALSE(visible(CImageControlForm::IDC_LOGIN));
    host.cfr21 = true;
    form->UpdateLoginButton();
    EXPECT_TRUE(visible(CImageControlForm::IDC_LOGIN));
    EXPECT_EQ(form->GetDlgItem(int(CImageControlForm::IDC_LOGIN))->GetWindowText(), "Log in");
    // The form learns of the new state at the next UpdateLoginButton call; setting the field alone
    // changes nothing on the screen.
    host.loggedIn = true;
    form->UpdateLoginButton();
    EXPECT_EQ(form->GetDlgItem(int(CImageControlForm::IDC_LOGIN))->GetWindowText(), "Log out");
    form->ShowRecentCombo(true);
    EXPECT_FALSE(visible(CImageControlForm::IDC_LOGIN)) << "hidden while the recent-file list is shown";
}

TEST_F(ImageFrameTest, RecentFilesOfferTenShortenedEntriesAndReportAMissingFile)
{
    mainHandle = main->m_hWnd;
    const QString existing = m_dir.path() + "/gel.tif";
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is passed because the last byte is a zero, which would end a C string early.
        // These bytes open a little-endian TIFF, but the file only has to exist, since the
        // recording document never reads it.
        f.write("II*\0", 4);
    }
    app.store->WriteProfileString("Recent File List", "File1", existing);
    // An empty entry in the middle shifts the later ones: File1 becomes item 0 and File3 item 1.
    app.store->WriteProfileString("Recent File List", "File2", QString());
    app.store->WriteProfileString("Recent File List", "File3", "/missing/folder/with/a/long/path/gone.tif");
    // Writes two entries beyond the ten that are offered. Entries 1 to 10 without the empty File2
    // leave nine items, and File11 and File12 must not appear.
    for (int i = 4; i <= 12; ++i)
        app.store->WriteProfileString("Recent File List", QStringLiteral("File%1").arg(i), QStringLiteral("/x/%1.tif").arg(i));

    CImageControlForm* form = frame->GetControlForm();
    form->OnRecentDropDown();
    const QStringList items = form->RecentComboItems();
    EXPECT_EQ(items.size(), 9) << "entries 1 to 10, the empty one left out";
    for (const QString& item : items)
        EXPECT_LE(item.size(), 30);
    // The path has 41 characters. Replacing its first two folders with "..." gives exactly 30, the
    // longest item allowed above.
    EXPECT_EQ(items[1], "/.../with/a/long/path/gone.tif");
    // A second drop-down does not read again.
    app.store->WriteProfileString("Recent File List", "File1", "/changed.tif");
    form->OnRecentDropDown();
    EXPECT_EQ(form->RecentComboItems(), items);

    auto boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    // Message boxes are now recorded in boxes, and the test can read their text id, caption and
    // type.
    oz::CScopedService<oz::IMessageBoxService> scoped(boxes);
    // Item 1 is File3, whose path does not exist: the form shows text 600 under the cabinet name
    // and passes nothing to a document.
    form->OnRecentSelChange(1);
    EXPECT_EQ(boxes->Count(600), 1);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].caption, "Cabinet");
    EXPECT_TRUE(CRecordingDoc::opened.isEmpty());

    // The list read at the drop-down gives the entry chosen.
    form->OnRecentSelChange(0);
    EXPECT_EQ(CRecordingDoc::opened, QStringList{existing});
}

TEST_F(ImageFrameTest, PrintingWithoutAPrinterSaysSoAndPrintsNothing)
{
    mainHandle = main->m_hWnd;
    auto boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    oz::CScopedService<oz::IMessageBoxService> scoped(boxes);
    host.doc = doc;
    CImageView* view = frame->GetImageViewPane();
    ASSERT_NE(view, nullptr);
    // Command 2 with a second parameter of 1 prints, and with 0 it opens the preview. This test
    // installs no printer service of its own, unlike the tests below.
    view->SendMessage(WM_IMAGE_TOOL_COMMAND, 2, 1);
    EXPECT_EQ(boxes->Count(372), 1);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].caption, "Cabinet");
    EXPECT_EQ(boxes->shown[0].type, UINT(MB_OK));
    // The preview says the same and opens nothing.
    view->SendMessage(WM_IMAGE_TOOL_COMMAND, 2, 0);
    // The count runs on from the print above, so 2 means one more message.
    EXPECT_EQ(boxes->Count(372), 2);
    EXPECT_EQ(CPreviewView::Active(), nullptr);
}

namespace {

// A printer with landscape paper that prints into a PDF file; its dialog
// answers as told.
class CLandscapePrinter : public oz::IPrinterService
{
public:
    // Width 297 and height 210 make the sheet lie sideways. GetDefaultPaper reports the same
    // values, so the paper the view asks about and the one it prints on agree.
    explicit CLandscapePrinter(QString path) : m_dc(path, PrinterPaper{297, 210, 150, 5}) {}
    bool HasDefaultPrinter() override { return true; }
    bool PrintDialog(CPrintInfo&) override
    {
        // Counts refused dialogs too, which lets a test tell a cancelled print from one that never
        // asked.
        ++dialogs;
        return acceptDialog;
    }
    // Null tells the caller that the PDF could not be started; otherwise the device context stays
    // owned by this printer.
    CDC* StartDoc(const CPrintInfo& info) override { return m_dc.StartDoc(info.m_strTitle) > 0 ? &m_dc : nullptr; }
    void StartPage(CPrintInfo&) override { m_dc.StartPage(); }
    void EndPage() override
    {
        m_dc.EndPage();
        // Counted at the end of a page, so only finished pages appear in the total.
        ++pages;
    }
    // The flag is ignored: the PDF is ended in the same way for either value.
    void EndDoc(bool) override { m_dc.EndDoc(); }
    bool GetDefaultPaper(PrinterPaper& paper) override
    {
        paper = PrinterPaper{297, 210, 150, 5};
        return true;
    }
    bool acceptDialog = true;
    int dialogs = 0;
    int pages = 0;

private:
    CPrinterDC m_dc;
};

} // namespace

TEST_F(ImageFrameTest, PrintPreviewAndPrintKeepTheDisplayAndPutItBack)
{
    mainHandle = main->m_hWnd;
    CImageView* view = frame->GetImageViewPane();
    ASSERT_NE(view, nullptr);
    host.view = view;
    CStaticImgView* control = view->GetImageControl();
    ASSERT_TRUE(control && control->GetSafeHwnd());
    // Sets both halves of the display state, zoom and fit, so that a case does not depend on what
    // the one before it left behind.
    auto display = [&](bool fit, int percent) {
        control->SetZoomPercent(percent);
        control->SetFitToWindow(fit);
    };
    auto printer = std::make_shared<CLandscapePrinter>(m_dir.path() + "/print.pdf");
    // Puts the former printer service back from its destructor, which also runs when a failed
    // ASSERT leaves the test early.
    struct Restore
    {
        std::shared_ptr<oz::IPrinterService> previous;
        ~Restore() { oz::InstallPrinterService(previous); }
    } restore{oz::InstallPrinterService(printer)};

    // The preview shows the image at 100 percent, asks no dialog, prints nothing.
    display(true, 50);
    view->SendMessage(WM_IMAGE_TOOL_COMMAND, 2, 0);
    CPreviewView* preview = CPreviewView::Active();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(view->m_printLandscape, 1) << "the printer's paper lies sideways";
    EXPECT_EQ(preview->GetPrintInfo()->GetMaxPage(), 1u) << "one page";
    EXPECT_FALSE(control->IsFitToWindow());
    EXPECT_DOUBLE_EQ(control->GetZoom(), 1.0);
    // 297 mm / 25.4 * 96 = 1122.5, which rounds to 1123 pixels.
    EXPECT_EQ(preview->GetPagePicture().width(), 1123) << "A4 across at 96 dots an inch";
    // Cleared while the preview is open, so that the 1 found afterwards can only come from closing
    // it.
    view->m_relayoutOnDraw = 0;
    preview->ClosePreview();
    EXPECT_EQ(CPreviewView::Active(), nullptr);
    EXPECT_TRUE(control->IsFitToWindow());
    EXPECT_DOUBLE_EQ(control->GetZoom(), 0.5);
    EXPECT_EQ(view->m_relayoutOnDraw, 1) << "the next paint lays the control out again";
    EXPECT_EQ(printer->dialogs, 0);
    EXPECT_EQ(printer->pages, 0);

    // The control form's Print asks the view for the same preview, but not
    // while an acquisition runs.
    auto pressPrint = [&] {
        frame->GetControlForm()->SendMessage(WM_COMMAND, MAKEWPARAM(int(CImageControlForm::IDC_PRINT), 0), 0);
        oz::test::CWindowDriver::ProcessEvents();
    };
    ASSERT_TRUE(doc->GetCurrentImage()->IsNewImage());
    doc->SetCurrentFrameComplete(true);
    // The three presses change one condition at a time: mode 0 with a complete frame is refused,
    // mode 5 with an incomplete frame is refused, and mode 5 with a complete frame opens the
    // preview.
    view->m_acquisitionMode = 0;
    pressPrint();
    EXPECT_EQ(CPreviewView::Active(), nullptr);
    view->m_acquisitionMode = 5;
    doc->SetCurrentFrameComplete(false);
    pressPrint();
    EXPECT_EQ(CPreviewView::Active(), nullptr) << "the new image's frame is not complete yet";
    doc->SetCurrentFrameComplete(true);
    pressPrint();
    ASSERT_NE(CPreviewView::Active(), nullptr);
    CPreviewView::Active()->ClosePreview();

    // A print cancelled in its dialog, and one printed, give the display back as it was.
    for (const bool accept : {false, true}) {
        display(false, 200);
        printer->acceptDialog = accept;
        view->SendMessage(WM_IMAGE_TOOL_COMMAND, 2, 1);
        EXPECT_FALSE(control->IsFitToWindow()) << accept;
        EXPECT_DOUBLE_EQ(control->GetZoom(), 2.0) << accept;
    }
    EXPECT_EQ(printer->dialogs, 2);
    EXPECT_EQ(printer->pages, 1);

    // Print from the preview: the preview ends, then the image prints.
    display(true, 50);
    view->SendMessage(WM_IMAGE_TOOL_COMMAND, 2, 0);
    ASSERT_NE(CPreviewView::Active(), nullptr);
    // The dialog is accepted here because the loop's last pass left acceptDialog at true.
    CPreviewView::Active()->PrintAndClose();
    EXPECT_EQ(CPreviewView::Active(), nullptr);
    // Printing follows the end of the preview through the event queue, so the counters are right
    // only after this call.
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_EQ(printer->dialogs, 3);
    EXPECT_EQ(printer->pages, 2);
    EXPECT_TRUE(control->IsFitToWindow());
    EXPECT_DOUBLE_EQ(control->GetZoom(), 0.5);
}

// What the user sees of the zoom after a preview: Autofit pressed on the tool
// bar, Print on the top band, the preview's Close: the Autofit button still shows Autofit
// on, the zoom figure is the one it showed before and cannot be typed over.
TEST_F(ImageFrameTest, AfterAPreviewTheToolBarShowsAutofitAndTheZoomAsBefore)
{
    mainHandle = main->m_hWnd;
    CImageView* view = frame->GetImageViewPane();
    ASSERT_NE(view, nullptr);
    host.view = view;
    // The form's Print opens a preview of a new image only with a complete frame and an
    // acquisition mode other than 0, as the test above shows.
    doc->SetCurrentFrameComplete(true);
    view->m_acquisitionMode = 5;
    auto printer = std::make_shared<CLandscapePrinter>(m_dir.path() + "/print.pdf");
    struct Restore
    {
        std::shared_ptr<oz::IPrinterService> previous;
        ~Restore() { oz::InstallPrinterService(previous); }
    } restore{oz::InstallPrinterService(printer)};
    CDlgToolbarView* bar = view->GetToolbarPanel();
    ASSERT_TRUE(bar && bar->GetSafeHwnd());
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(main));
    // A failed ASSERT in here ends only the lambda and not the test, so the callers check the
    // effect of the click themselves.
    auto click = [](CWnd* button) {
        ASSERT_NE(button, nullptr);
        CRect r;
        button->GetClientRect(&r);
        oz::test::CWindowDriver::Click(button, r.CenterPoint());
        oz::test::CWindowDriver::ProcessEvents();
    };
    if (view->GetImageControl()->IsFitToWindow())
        click(bar->GetDlgItem(CDlgToolbarView::IDC_AUTOFIT));   // off first, so that the next press turns it on
    click(bar->GetDlgItem(CDlgToolbarView::IDC_AUTOFIT));
    ASSERT_TRUE(view->GetImageControl()->IsFitToWindow());
    ASSERT_FALSE(bar->IsZoomEditEnabled());
    // Both are recorded with Autofit on and before the preview, as the reference for the
    // comparison at the end.
    const UINT autofitPicture = bar->GetAutofitBitmap();
    const QString figure = bar->GetDlgItem(CDlgToolbarView::IDC_ZOOM)->GetWindowText();

    CWnd* print = frame->GetControlForm()->GetDlgItem(int(CImageControlForm::IDC_PRINT));
    // Checked before the click, so that a preview that fails to appear is not merely the result of
    // a hidden or disabled button.
    ASSERT_TRUE(print && print->IsWindowVisible() && print->IsWindowEnabled());
    click(print);
    CPreviewView* preview = CPreviewView::Active();
    ASSERT_NE(preview, nullptr);
    // Closes through the preview's own button, as a user would, instead of calling ClosePreview.
    click(preview->GetDlgItem(int(AFX_ID_PREVIEW_CLOSE)));
    ASSERT_EQ(CPreviewView::Active(), nullptr);

    EXPECT_TRUE(view->GetImageControl()->IsFitToWindow());
    EXPECT_EQ(bar->GetAutofitBitmap(), autofitPicture) << "the Autofit button shows Autofit on";
    EXPECT_FALSE(bar->IsZoomEditEnabled()) << "the zoom cannot be typed while Autofit is on";
    EXPECT_EQ(bar->GetDlgItem(CDlgToolbarView::IDC_ZOOM)->GetWindowText(), figure);
    EXPECT_EQ(printer->pages, 0);
}
