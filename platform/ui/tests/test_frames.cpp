// Documents, views and frames: the MDI client (activation order, next,
// maximised children, destroy, menu switch), command routing through view,
// document, frame and application, recent files, static splitter layout,
// tool bar and status bar, and the print sequence with and without a printer.
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/DocView.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PrintPreview.h"
#include "platform/ui/Printing.h"
#include "platform/ui/SplitterWnd.h"

#include <QDir>
#include <QFile>
#include <QActionGroup>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QDialog>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

// Shared trace of the whole program: the document, view, frame and application doubles append a
// word when they are reached, and tests compare the complete list, so an extra entry or a changed
// order fails them. Opening a document already logs "initial update", which is why many tests
// clear the list again after opening one.
QStringList g_log;
const CView* g_printedBy = nullptr;   // the view whose ID_FILE_PRINT ran last

// A document with one command, 40002. Its destructor leaves a trace, so a test can count how many
// documents have gone without holding pointers to them.
class CTestDoc : public CDocument
{
    DECLARE_DYNCREATE(CTestDoc)

public:
    ~CTestDoc() override { g_log << QStringLiteral("doc deleted"); }
    void OnDocCommand() { g_log << QStringLiteral("doc"); }

protected:
    // The map is a function static, built at the first call and shared by every instance. Unlike
    // the other command maps here, it is given no base class map to continue in.
    const CCommandMap* GetCommandMap() const override
    {
        using M = CCommandMapOf<CTestDoc>;
        static const CCommandMap map({M::Command(40002, &CTestDoc::OnDocCommand)});
        return &map;
    }
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)

class CTestView : public CView
{
    DECLARE_DYNCREATE(CTestView)

public:
    void OnInitialUpdate() override { g_log << QStringLiteral("initial update"); }
    void OnViewCommand() { g_log << QStringLiteral("view"); }
    // Takes the place of real printing: it records which view received ID_FILE_PRINT and starts no
    // job. That is why pressing Print in a preview leaves the test printer's page count at 0.
    void OnFilePrint()
    {
        g_log << QStringLiteral("file print");
        g_printedBy = this;
    }
    // Command 40005 has both a command handler and this update handler. Routing has to ask the
    // update handler first; if it ran the command regardless, "disabled ran" would turn up in the
    // log.
    void OnUpdateDisabled(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnDisabledCommand() { g_log << QStringLiteral("disabled ran"); }
    void OnDraw(CDC* dc) override
    {
        dc->TextOut(10, 10, QStringLiteral("page"));
        g_log << QStringLiteral("draw");
    }
    // The page count is set before DoPreparePrinting, because a printer service may copy it as the
    // range to print: with a maximum of 2, CPdfPrinter's dialog sets m_nToPage to 2. The log entry
    // is also written first, so a print that is refused still leaves "preparing" behind.
    BOOL OnPreparePrinting(CPrintInfo* info) override
    {
        info->SetMaxPage(2);
        g_log << QStringLiteral("preparing");
        return DoPreparePrinting(info);
    }
    void OnBeginPrinting(CDC*, CPrintInfo*) override { g_log << QStringLiteral("begin"); }
    // The base class does the drawing by way of OnDraw, so each page leaves a pair in the log:
    // "print 1" and then "draw". Without the call to the base, the page would stay empty.
    void OnPrint(CDC* dc, CPrintInfo* info) override
    {
        g_log << QStringLiteral("print %1").arg(info->m_nCurPage);
        CView::OnPrint(dc, info);
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { g_log << QStringLiteral("end"); }

protected:
    const CCommandMap* GetCommandMap() const override
    {
        using M = CCommandMapOf<CTestView>;
        // The view's own entries, continued by the map of CView, so that commands not listed here
        // can still be found in the base class.
        static const CCommandMap map({
            M::Command(40001, &CTestView::OnViewCommand),
            M::Command(ID_FILE_PRINT, &CTestView::OnFilePrint),
            M::Command(40005, &CTestView::OnDisabledCommand),
            M::UpdateCommandUI(40005, &CTestView::OnUpdateDisabled),
        }, CView::GetCommandMap());
        return &map;
    }
};
IMPLEMENT_DYNCREATE(CTestView, CView)

class CTestChild : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CTestChild)
};
IMPLEMENT_DYNCREATE(CTestChild, CMDIChildWnd)

// A child that takes the main frame's menu bar away as it lays itself out.
class CMenuClearingChild : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CMenuClearingChild)

public:
    // The base lays the child out first, and then the menu goes, so the child has been placed for
    // a client area that is about to grow. The check for remaining items means that ClearMenu is
    // called while there is still something to clear, and later layouts leave the menu alone.
    void RecalcLayout(BOOL bNotify = TRUE) override
    {
        CMDIChildWnd::RecalcLayout(bNotify);
        if (CMDIFrameWnd* main = GetMDIFrame(); main && main->GetMenuTemplate() && !main->GetMenuTemplate()->items.empty())
            main->ClearMenu();
    }
};
IMPLEMENT_DYNCREATE(CMenuClearingChild, CMDIChildWnd)

class CTestMainFrame : public CMDIFrameWnd
{
    DECLARE_DYNCREATE(CTestMainFrame)

public:
    void OnFrameCommand() { g_log << QStringLiteral("frame"); }
    // The "Choices" item gets a pop-up of two radio items, the second checked.
    void OnUpdateChoices(CCmdUI* ui)
    {
        // A new pop-up is built at each call and handed over with std::move, so this handler keeps
        // no pointer to it and an earlier pop-up can be dropped when the next one arrives.
        auto popup = std::make_unique<CMenu>();
        popup->CreatePopupMenu();
        popup->AppendMenu(MF_STRING, 40020, QStringLiteral("First"));
        popup->AppendMenu(MF_STRING, 40021, QStringLiteral("Second"));
        // The arguments are the first and last id of the radio group and then the id to check:
        // within 40020 to 40021 the mark goes to 40021, "Second".
        popup->CheckMenuRadioItem(40020, 40021, 40021, MF_BYCOMMAND);
        ui->SetSubMenu(std::move(popup));
        // This map has no command handler for 40010, and an item without a handler would be shown
        // disabled, so the update handler enables it itself.
        ui->Enable(TRUE);
    }
    // One handler serves the whole range 40020 to 40021 and gets the id as its argument: choosing
    // "First" logs "choice 40020".
    void OnChoice(UINT id) { g_log << QStringLiteral("choice %1").arg(id); }

protected:
    const CCommandMap* GetCommandMap() const override
    {
        using M = CCommandMapOf<CTestMainFrame>;
        static const CCommandMap map({M::Command(40003, &CTestMainFrame::OnFrameCommand),
                                      M::UpdateCommandUI(40010, &CTestMainFrame::OnUpdateChoices),
                                      M::CommandRange(40020, 40021, &CTestMainFrame::OnChoice)},
                                     CMDIFrameWnd::GetCommandMap());
        return &map;
    }
};
IMPLEMENT_DYNCREATE(CTestMainFrame, CMDIFrameWnd)

class CTestApp : public CWinApp
{
public:
    CTestApp() : CWinApp(QStringLiteral("Frames")) {}
    void OnAppCommand() { g_log << QStringLiteral("app"); }
    // Stands in for a string table. The status bar takes its idle message and the indicator texts
    // from here; an unknown id gives an empty string.
    QString LoadString(UINT id) const override
    {
        switch (id) {
        case AFX_IDS_IDLEMESSAGE: return QStringLiteral("Ready");
        case ID_INDICATOR_CAPS: return QStringLiteral("CAP");
        case ID_INDICATOR_NUM: return QStringLiteral("NUM");
        default: return QString();
        }
    }
    // Hands out a borrowed pointer. It is null until SetUp has opened the settings file, since the
    // application object is constructed before that.
    CSettingsStore* GetSettingsStore() override { return store.get(); }
    // Logs the call in place of opening help: the context value in hexadecimal, the command in
    // decimal. Expected strings have to be formatted the same way.
    void WinHelp(uintptr_t data, UINT cmd) override
    {
        g_log << QStringLiteral("help %1 %2").arg(data, 0, 16).arg(cmd);
    }
    std::unique_ptr<CSettingsStore> store;

protected:
    const CCommandMap* GetCommandMap() const override
    {
        using M = CCommandMapOf<CTestApp>;
        static const CCommandMap map({M::Command(40004, &CTestApp::OnAppCommand)}, CWinApp::GetCommandMap());
        return &map;
    }
};

// Creates the missing folders first, since QFile does not. The ASSERT leaves this helper but not
// the test that called it; the test is marked as failed and goes on. The file is closed, and so
// flushed, when f goes out of scope.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The resources of the test program "frames": menus 100 (main) and 200
// (documents), tool bar 300 with its picture of three 16 x 15 images.
class FramesTest : public ::testing::Test
{
protected:
    // The order matters: the resource files are written and their folder and program name set
    // before LoadFrame asks for menu 100, and the settings store is in place before the frame
    // exists. Each test starts with an empty log, no document and a main frame of 640 x 480.
    void SetUp() override
    {
        const QString root = m_dir.path();
        WriteFile(root + "/menus/frames/100.menu",
                  "100 MENU\nBEGIN\n POPUP \"&File\"\n BEGIN\n  MENUITEM \"Choices\", 40010\n"
                  "  MENUITEM \"E&xit\", 57665\n END\nEND\n");
        // The id 200 is the one given to the document template below, so this menu replaces the
        // frame's own while a child is active.
        WriteFile(root + "/menus/frames/200.menu",
                  "200 MENU\nBEGIN\n POPUP \"&Image\"\n BEGIN\n  MENUITEM \"&Close\", 57602\n END\n"
                  " POPUP \"&Window\"\n BEGIN\n  MENUITEM \"&Next\", 40001\n END\nEND\n");
        WriteFile(root + "/toolbars/frames/300.toolbar",
                  "300 TOOLBAR 16, 15\nBEGIN\n BUTTON 40001\n SEPARATOR\n BUTTON 40005\n BUTTON 40004\nEND\n");
        // Three images of 16 pixels side by side make the width of 48. Each gets a dark block on
        // light grey, inset by 4 pixels at the left, right and top: for the second image (i = 1)
        // it covers x from 20 to 27 and y from 4 to 10.
        QImage strip(48, 15, QImage::Format_RGB32);
        strip.fill(qRgb(192, 192, 192));
        for (int i = 0; i < 3; ++i)
            for (int y = 4; y < 11; ++y)
                for (int x = 4; x < 12; ++x)
                    strip.setPixel(i * 16 + x, y, qRgb(0, 0, 128));
        QDir().mkpath(root + "/bitmaps/frames");
        ASSERT_TRUE(strip.save(root + "/bitmaps/frames/300.png"));
        oz::res::SetResourcesFolder(root);
        oz::res::SetResourceProgram(QStringLiteral("frames"));
        g_log.clear();
        app.store = std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(root + "/settings.ini"));
        // The fixture keeps the plain pointer to open documents with and does not delete the
        // template itself.
        tmpl = new CMultiDocTemplate(200, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestChild), RUNTIME_CLASS(CTestView));
        app.AddDocTemplate(tmpl);
        // The frame has to be on the heap: it deletes itself when its window is destroyed, so
        // neither the fixture nor a test may delete it.
        frame = new CTestMainFrame;
        ASSERT_TRUE(frame->LoadFrame(100));
        frame->MoveWindow(0, 0, 640, 480);
        app.m_pMainWnd = frame;
    }
    // The frame is destroyed only if its handle still belongs to a window. frameHandle reads
    // through the pointer, so a test in which the frame has already deleted itself must set frame
    // to null before it ends. Pending events are then handled while the test's resources folder is
    // still set.
    void TearDown() override
    {
        if (CWnd::FromHandle(frameHandle()))
            frame->DestroyWindow();
        CWindowDriver::ProcessEvents();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    HWND frameHandle() const { return frame ? frame->m_hWnd : nullptr; }
    // The texts of the top level of the current menu, with their ampersands, or an empty list when
    // there is no menu. It shows whether the frame's menu or the template's menu is in force.
    QStringList MenuTitles() const
    {
        QStringList titles;
        if (auto menu = frame->GetMenuTemplate())
            for (const auto& item : menu->items)
                titles << item.text;
        return titles;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the
    // application and the settings store that keeps its file there.
    QTemporaryDir m_dir;
    CTestApp app;
    CMultiDocTemplate* tmpl = nullptr;
    CTestMainFrame* frame = nullptr;
};

} // namespace

TEST_F(FramesTest, DocumentsOpenMaximisedChildrenAndTheClientCyclesThem)
{
    EXPECT_EQ(MenuTitles(), QStringList{"&File"}) << "no child: the frame's own menu";
    // An empty name opens a new, untitled document instead of reading a file. The template numbers
    // them: "Untitled1", then "Untitled2".
    CDocument* first = tmpl->OpenDocumentFile(QString());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_log, QStringList{"initial update"});
    CDocument* second = tmpl->OpenDocumentFile(QString());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTitle(), "Untitled1");
    EXPECT_EQ(second->GetTitle(), "Untitled2");
    EXPECT_EQ(MenuTitles(), (QStringList{"&Image", "&Window"})) << "an active child shows the template's menu";

    CMDIClientWnd* client = frame->GetMDIClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(frame->GetActiveDocument(), second);
    BOOL maximised = FALSE;
    CMDIChildWnd* active = frame->MDIGetActive(&maximised);
    EXPECT_TRUE(maximised);
    CRect clientRect, childRect;
    client->GetClientRect(&clientRect);
    active->GetWindowRect(&childRect);
    // GetWindowRect answers in screen coordinates, GetClientRect in the client's own. Without the
    // conversion, the two rectangles could not be compared.
    client->ScreenToClient(&childRect);
    EXPECT_EQ(childRect, clientRect) << "maximised children fill the client";
    // With a child active, GetActiveFrame answers that child; once the last child has gone, it
    // answers the main frame itself, as checked further down.
    EXPECT_EQ(frame->GetActiveFrame(), active);

    // Next brings the other child forward; twice comes back.
    frame->MDINext();
    EXPECT_EQ(frame->GetActiveDocument(), first);
    frame->MDINext();
    EXPECT_EQ(frame->GetActiveDocument(), second);

    // Destroying the active child activates the other; the last one going
    // deletes its document and brings the frame's own menu back.
    frame->MDIGetActive()->MDIDestroy();
    EXPECT_EQ(frame->GetActiveDocument(), first);
    EXPECT_EQ(g_log.count("doc deleted"), 1);
    frame->MDIGetActive()->MDIDestroy();
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
    EXPECT_EQ(frame->GetActiveFrame(), frame);
    EXPECT_EQ(g_log.count("doc deleted"), 2);
    // The template must forget a document when it is deleted; an entry left in this list would be
    // a dangling pointer.
    EXPECT_TRUE(tmpl->Documents().empty());
    EXPECT_EQ(MenuTitles(), QStringList{"&File"});
}

// Maximised, the active child covers the others whole: a covered child's
// view is not painted, however it is invalidated, until the child comes
// forward again; then it is painted and shows its picture.
TEST_F(FramesTest, AChildCoveredByTheMaximisedActiveOneIsPaintedWhenItComesForward)
{
    CDocument* first = tmpl->OpenDocumentFile(QString());
    ASSERT_NE(first, nullptr);
    CView* firstView = first->Views().front();
    // Lets the first view finish its initial painting while it is still uncovered. Together with
    // the second round of events and the clearing of the log, this makes sure that a "draw" found
    // later was caused by the steps that follow.
    CWindowDriver::ProcessEvents();
    ASSERT_EQ(tmpl->OpenDocumentFile(QString()) != nullptr, true);
    CWindowDriver::ProcessEvents();
    g_log.clear();

    // Three ways to ask for painting: marking the view invalid, demanding an immediate update, and
    // an update sent by the document. None of them may reach OnDraw while the view is covered.
    firstView->Invalidate();
    firstView->UpdateWindow();
    first->UpdateAllViews(nullptr);
    CWindowDriver::ProcessEvents();
    EXPECT_FALSE(g_log.contains("draw")) << "covered";

    frame->MDIGetActive()->MDIDestroy();
    ASSERT_EQ(frame->GetActiveDocument(), first);
    CWindowDriver::ProcessEvents();
    // Exactly one: the requests made while the view was covered and the uncovering itself are
    // merged into a single painting.
    EXPECT_EQ(g_log.count("draw"), 1) << "forward again";
    const QImage shot = CWindowDriver::Capture(firstView);
    int text = 0;
    // OnDraw writes "page" at (10, 10), so the search covers x from 8 to 49 and y from 8 to 29.
    // Each pixel is compared with the one at (2, 2), which lies outside the text and serves as the
    // background sample. Asking for more than 10 differing pixels, not an exact picture, keeps the
    // test independent of the font.
    for (int y = 8; y < 30; ++y)
        for (int x = 8; x < 50; ++x)
            text += oz::test::PixelAt(shot, x, y) != oz::test::PixelAt(shot, 2, 2);
    EXPECT_GT(text, 10) << "the view's text shows";

    // The last child gone, the client shows its own background again.
    frame->MDIGetActive()->MDIDestroy();
    CWindowDriver::ProcessEvents();
    CMDIClientWnd* client = frame->GetMDIClient();
    CRect area;
    client->GetClientRect(&area);
    const QImage empty = CWindowDriver::Capture(client);
    // GetSysColor gives a COLORREF, whose bytes are in another order than those of an image pixel,
    // hence the conversion; the mask keeps the 24 colour bits. The centre is a place that the
    // maximised child had covered.
    EXPECT_EQ(oz::test::PixelAt(empty, area.Width() / 2, area.Height() / 2),
              ColorRefToRgb(GetSysColor(COLOR_APPWORKSPACE)) & 0xFFFFFFu);
}

TEST_F(FramesTest, CommandsRouteThroughViewDocumentFrameAndApplication)
{
    ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    g_log.clear();
    // One id for each station: 40001 is handled by the view, 40002 by the document, 40003 by the
    // frame and 40004 by the application. 40005 is disabled by its update handler and 40099 has no
    // handler, so six commands leave four entries. They are sent to the main frame, which has to
    // pass them down to the active child's view first.
    for (UINT id : {40001u, 40002u, 40003u, 40004u, 40005u, 40099u})
        frame->SendMenuCommand(id);
    EXPECT_EQ(g_log, (QStringList{"view", "doc", "frame", "app"}))
        << "a command its update handler disables does not run; an unknown one goes nowhere";

    std::vector<CCmdUI> states;
    // The states come back in the order of the ids asked for: index 0 is 40001, 1 is 40005 and 2
    // is 40099.
    frame->UpdateMenuItems({40001, 40005, 40099}, states);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_TRUE(states[0].m_bEnabled);
    EXPECT_FALSE(states[1].m_bEnabled);
    EXPECT_FALSE(states[2].m_bEnabled) << "no handler: disabled";
}

TEST_F(FramesTest, AnUpdateHandlerHangsAPopUpUnderItsItem)
{
    QMenuBar* bar = frame->GetMenuBarWidget();
    ASSERT_NE(bar, nullptr);
    // value(0) gives null for an empty list, where the index operator would not be allowed, so a
    // missing menu fails the assertion below and does not crash the test.
    QMenu* file = bar->actions().value(0) ? bar->actions()[0]->menu() : nullptr;
    ASSERT_NE(file, nullptr);
    // Finds the item by the command id kept in the action's data. It is looked up again at each
    // opening, so the test does not rely on the action surviving an update of the menu.
    auto choicesItem = [&] {
        for (QAction* a : file->actions())
            if (a->data().toUInt() == 40010)
                return a;
        // A lambda without a declared return type needs the same type in every return; the cast
        // makes this one a QAction* like the one above.
        return static_cast<QAction*>(nullptr);
    };
    // Each opening of the menu asks the handler again and replaces the pop-up.
    for (int opening = 0; opening < 2; ++opening) {
        // The signal is what Qt sends just before a menu appears. Emitting it runs the update
        // handlers without a menu on the screen that would have to be closed again.
        Q_EMIT file->aboutToShow();
        QAction* choices = choicesItem();
        ASSERT_NE(choices, nullptr);
        EXPECT_TRUE(choices->isEnabled());
        QMenu* popup = choices->menu();
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->actions().size(), 2);
        EXPECT_FALSE(popup->actions()[0]->isChecked());
        EXPECT_TRUE(popup->actions()[1]->isChecked());
        // The radio behaviour comes from an exclusive action group; a check mark alone would let
        // both items be checked together.
        ASSERT_NE(popup->actions()[1]->actionGroup(), nullptr);
        EXPECT_TRUE(popup->actions()[1]->actionGroup()->isExclusive());
        g_log.clear();
        popup->actions()[0]->trigger();
        CWindowDriver::ProcessEvents();
        EXPECT_EQ(g_log, QStringList{"choice 40020"});
    }
    // Gives deletions that were put off until the event loop a chance to run before the pop-ups
    // are counted.
    CWindowDriver::ProcessEvents();
    int popups = 0;
    // Direct child menus with two entries are counted, since that is the size of the pop-up that
    // OnUpdateChoices builds. Two openings must leave one of them; a count of 2 would mean that
    // each opening adds a menu.
    for (QMenu* m : file->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        popups += m->actions().size() == 2 ? 1 : 0;
    EXPECT_EQ(popups, 1) << "the pop-up of the earlier opening is gone";
}

TEST(RecentFileList, KeepsTenNewestFirstAndShortensNames)
{
    // The list keeps 10 entries and shortens displayed names to 30 characters; "File%d" is the
    // pattern for the keys in the settings.
    CRecentFileList list(0, QStringLiteral("Recent File List"), QStringLiteral("File%d"), 10, 30);
    // Twelve names go into ten places, newest first: image12 ends up at index 0 and image3 at
    // index 9, while image1 and image2 have dropped out.
    for (int i = 1; i <= 12; ++i)
        list.Add(QStringLiteral("c:\\gels\\image%1.tif").arg(i));
    ASSERT_EQ(list.Entries().size(), 10);
    EXPECT_EQ(list[0], "c:\\gels\\image12.tif");
    EXPECT_EQ(list[9], "c:\\gels\\image3.tif");
    // image5 is still in the list, so this is a move and not an addition: the count stays at 10
    // and the new spelling replaces the old one.
    list.Add(QStringLiteral("C:\\GELS\\IMAGE5.TIF"));
    EXPECT_EQ(list[0], "C:\\GELS\\IMAGE5.TIF") << "the same file (case ignored) moves to the front";
    EXPECT_EQ(list.Entries().size(), 10);

    // Worked cases for a limit of 30. The second path has 39 characters; dropping "KDImages" and
    // "gels" leaves 29, while keeping "gels" would make 34. In the fourth, keeping "three" would
    // make 35, so the name starts again at "four". In the third, even the file name alone is too
    // long, so it loses its folder and is cut after 30 characters.
    const struct
    {
        const char* path;
        const char* shown;
    } cases[] = {
        {"c:\\short.tif", "c:\\short.tif"},
        {"c:\\KDImages\\gels\\2026\\december\\blot.tif", "c:\\...\\2026\\december\\blot.tif"},
        {"c:\\a\\very_long_file_name_of_more_than_thirty.tif", "very_long_file_name_of_more_th"},
        {"c:\\one\\two\\three\\four\\five\\six\\name.tif", "c:\\...\\four\\five\\six\\name.tif"},
    };
    for (const auto& c : cases) {
        const QString shown = CRecentFileList::AbbreviateName(QString::fromLatin1(c.path), 30);
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.path;
        EXPECT_LE(shown.size(), 30);
    }
}

TEST_F(FramesTest, RecentFilesTravelThroughTheSettingsStore)
{
    // The list has to be loaded before names can be added, and saving writes it newest first:
    // b.tif, added last, becomes File1 and a.tif File2.
    app.LoadStdProfileSettings(10);
    app.AddToRecentFileList(QStringLiteral("/data/a.tif"));
    app.AddToRecentFileList(QStringLiteral("/data/b.tif"));
    app.SaveStdProfileSettings();
    EXPECT_EQ(app.store->GetProfileString("Recent File List", "File1", QString()), "/data/b.tif");
    EXPECT_EQ(app.store->GetProfileString("Recent File List", "File2", QString()), "/data/a.tif");
    // A second list with the same section and key pattern reads the store back, which shows that
    // the order survives the round trip.
    CRecentFileList again(0, QStringLiteral("Recent File List"), QStringLiteral("File%d"), 10);
    again.ReadList(*app.store);
    EXPECT_EQ(again.Entries(), (QStringList{"/data/b.tif", "/data/a.tif"}));
}

TEST_F(FramesTest, StaticSplitterLaysPanesOutWithBarsAndMinima)
{
    CSplitterWnd splitter;
    ASSERT_TRUE(splitter.CreateStatic(frame, 2, 3, WS_CHILD | WS_VISIBLE, 0x1234));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(splitter.CreateView(r, c, RUNTIME_CLASS(CTestView), CSize(50, 40), nullptr));
    // A pane's id is the first pane id plus 16 for each row plus the column: row 1, column 2 gives
    // 16 + 2 = 18 above the first.
    EXPECT_EQ(splitter.GetPane(1, 2)->GetDlgCtrlID(), int(AFX_IDW_PANE_FIRST) + 16 + 2);
    // The border and gap are fixed by hand, so that the positions expected below follow from plain
    // sums.
    splitter.m_cxBorder = splitter.m_cyBorder = 2;
    splitter.m_cxSplitterGap = splitter.m_cySplitterGap = 7;
    splitter.SetColumnInfo(0, 100, 20);
    splitter.SetColumnInfo(1, 10, 20);   // below its minimum: no room at all
    splitter.SetRowInfo(0, 60, 0);
    splitter.MoveWindow(0, 0, 400, 300);
    // Across 400 pixels: column 0 runs from 2 to 102, and a gap of 7 leads to 109. Column 1 wants
    // 10 but needs 20, so it gets 0, and another gap leads to 116. Column 2 takes the rest up to
    // the border at 398. Down 300 pixels: row 0 runs from 2 to 62 and row 1 from 69 to 298.
    splitter.RecalcLayout();

    auto rectOf = [&](int r, int c) {
        CRect rc;
        splitter.GetPane(r, c)->GetWindowRect(&rc);
        splitter.ScreenToClient(&rc);
        return rc;
    };
    EXPECT_EQ(rectOf(0, 0), CRect(2, 2, 102, 62));
    EXPECT_EQ(rectOf(0, 1).Width(), 0);
    EXPECT_EQ(rectOf(0, 2), CRect(102 + 7 + 0 + 7, 2, 398, 62)) << "the last column takes the rest";
    EXPECT_EQ(rectOf(1, 0), CRect(2, 62 + 7, 102, 298));
    int cur = 0, min = 0;
    splitter.GetColumnInfo(2, cur, min);
    // The reported width is the one laid out, 398 - 116 = 282, and not the 50 that the pane was
    // created with.
    EXPECT_EQ(cur, 398 - 116);
    // The splitter is a local object, so its window is destroyed here, while the object and its
    // parent frame both still exist.
    splitter.DestroyWindow();
}

// A pane that paints its background when it is erased and nothing else, as
// a form view with a coloured background does.
class CErasedPane : public CView
{
    DECLARE_DYNCREATE(CErasedPane)

public:
    // Draws nothing, so whatever the pane shows comes from OnEraseBkgnd alone.
    void OnDraw(CDC*) override {}
    BOOL OnEraseBkgnd(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        // The colour reads as 0x111112 in a pixel: red and green 0x11, blue 0x12. The differing
        // blue byte would also reveal swapped colour bytes. Answering TRUE says that the
        // background is done.
        dc->FillSolidRect(&r, RGB(17, 17, 18));
        return TRUE;
    }
};
IMPLEMENT_DYNCREATE(CErasedPane, CView)

// The splitter paints its bars, not its panes' places: a pane repainted
// without erasing still shows its own background, whatever the splitter
// painted meanwhile.
TEST_F(FramesTest, APaneRepaintedWithoutErasingKeepsItsBackgroundOverTheSplitter)
{
    CSplitterWnd splitter;
    ASSERT_TRUE(splitter.CreateStatic(frame, 1, 2, WS_CHILD | WS_VISIBLE, 0x1235));
    for (int c = 0; c < 2; ++c)
        ASSERT_TRUE(splitter.CreateView(0, c, RUNTIME_CLASS(CErasedPane), CSize(150, 100), nullptr));
    splitter.MoveWindow(0, 0, 400, 300);
    splitter.RecalcLayout();
    CWnd* pane = splitter.GetPane(0, 0);
    oz::test::CWindowDriver::ProcessEvents(50);
    // Captures the pane anew at each call and reads the pixel at (20, 20), masked to its 24 colour
    // bits.
    const auto shown = [&] { return oz::test::PixelAt(oz::test::CWindowDriver::Capture(pane), 20, 20) & 0xFFFFFF; };
    ASSERT_EQ(shown(), 0x111112u) << "the pane's own background";
    // The column grows from 150 to 200 and the splitter is repainted with erasing before the pane
    // is touched. The events are handled in between, so that the pane's own repainting comes
    // afterwards and separately, and without an erase.
    splitter.SetColumnInfo(0, 200, 20);
    splitter.RecalcLayout();
    splitter.Invalidate(TRUE);
    oz::test::CWindowDriver::ProcessEvents(50);
    pane->Invalidate(FALSE);
    oz::test::CWindowDriver::ProcessEvents(50);
    EXPECT_EQ(shown(), 0x111112u) << "the splitter's face shows through the pane";
    splitter.DestroyWindow();
}

TEST_F(FramesTest, ToolBarLaysButtonsOutFromItsResourceAndRunsCommands)
{
    ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
    ASSERT_TRUE(bar.LoadToolBar(300));
    // A failed load answers FALSE. After loading 300 again, the count must be 4, which shows that
    // a load replaces the buttons and does not append to them.
    EXPECT_FALSE(bar.LoadToolBar(301)) << "a missing resource";
    ASSERT_TRUE(bar.LoadToolBar(300));
    ASSERT_EQ(bar.GetCount(), 4);
    EXPECT_EQ(bar.GetButtonStyle(1), TBBS_SEPARATOR);
    // The 16 x 15 images give buttons of 23 x 22, that is 7 more each way, and the separator is 8
    // wide. So the edges fall at 0, 23, 31, 54 and 77. The row starts 2 pixels down and ends at
    // 24; with 2 more below, the bar measures 77 x 26.
    const struct
    {
        int index;
        CRect rect;
    } layout[] = {{0, CRect(0, 2, 23, 24)}, {1, CRect(23, 2, 31, 24)}, {2, CRect(31, 2, 54, 24)}, {3, CRect(54, 2, 77, 24)}};
    for (const auto& l : layout) {
        CRect rc;
        bar.GetItemRect(l.index, &rc);
        EXPECT_EQ(rc, l.rect) << l.index;
    }
    EXPECT_EQ(bar.CalcFixedLayout(TRUE, TRUE), CSize(77, 26));

    // The frame places its bars during its layout and leaves the remaining area in m_rectPane, so
    // the pane must start exactly where the bar ends.
    frame->RecalcLayout();
    CRect barRect;
    bar.GetWindowRect(&barRect);
    frame->ScreenToClient(&barRect);
    EXPECT_EQ(barRect.top, frame->GetMenuBarHeight()) << "docked under the menu bar";
    EXPECT_EQ(frame->m_rectPane.top, barRect.bottom);

    // Asks the update handlers for every button's state. Index 0 is 40001, which the view handles;
    // index 2 is 40005, since the separator takes index 1.
    bar.OnUpdateCmdUI(frame, TRUE);
    EXPECT_FALSE(bar.GetButtonStyle(0) & TBBS_DISABLED);
    EXPECT_TRUE(bar.GetButtonStyle(2) & TBBS_DISABLED) << "its update handler disables 40005";

    ASSERT_TRUE(CWindowDriver::Prepare(frame));
    g_log.clear();
    // x = 10 lies in the first button (0 to 23) and x = 40 in the third (31 to 54). Had the
    // disabled one reacted, "disabled ran" would follow "view" in the log.
    CWindowDriver::Click(&bar, CPoint(10, 10));
    CWindowDriver::Click(&bar, CPoint(40, 10));   // disabled: nothing
    CWindowDriver::ProcessEvents(50);
    EXPECT_EQ(g_log, QStringList{"view"});
    bar.DestroyWindow();
}

TEST_F(FramesTest, StatusBarShowsTheMessagePaneAndToggledIndicators)
{
    // The real keyboard's lock keys would make the result depend on the machine, so a scripted
    // state replaces them until the end of the test.
    auto keys = std::make_shared<oz::test::CScriptedKeyState>();
    oz::CScopedService<oz::IKeyStateService> scoped(keys);
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(frame));
    // The separator id makes pane 0 the message pane; the indicators follow as panes 1 and 2, with
    // their texts from CTestApp::LoadString.
    const UINT ids[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
    ASSERT_TRUE(bar.SetIndicators(ids, 3));
    frame->RecalcLayout();
    EXPECT_EQ(bar.GetPaneText(0), "Ready");
    EXPECT_EQ(bar.GetPaneText(1), "CAP");
    // Changing the key state does not alter the bar by itself; it reads the state in the update
    // that follows. CAPS is switched on and NUM stays off, so one pane changes and the other does
    // not.
    keys->SetToggled(VK_CAPITAL, true);
    bar.OnUpdateCmdUI(frame, TRUE);
    EXPECT_TRUE(bar.IsPaneOn(1));
    EXPECT_FALSE(bar.IsPaneOn(2));
    // The message is given to the frame, which has to pass it on to pane 0 of its status bar.
    frame->SetMessageText(QStringLiteral("Saving"));
    EXPECT_EQ(bar.GetPaneText(0), "Saving");

    CRect r0, r1, r2, client;
    bar.GetClientRect(&client);
    bar.GetItemRect(0, &r0);
    bar.GetItemRect(1, &r1);
    bar.GetItemRect(2, &r2);
    EXPECT_EQ(r0.left, 0);
    EXPECT_LT(r0.right, r1.left) << "the message pane stretches up to the indicators";
    EXPECT_LT(r1.right, r2.left);
    EXPECT_LE(r2.right, client.right);
    CRect barRect;
    bar.GetWindowRect(&barRect);
    frame->ScreenToClient(&barRect);
    CRect frameClient;
    frame->GetClientRect(&frameClient);
    EXPECT_EQ(barRect.bottom, frameClient.bottom) << "docked at the bottom";
    bar.DestroyWindow();
}

namespace {

// A printer that writes the pages into a PDF file.
class CPdfPrinter : public oz::IPrinterService
{
public:
    explicit CPdfPrinter(QString path) : m_path(std::move(path)) {}
    bool HasDefaultPrinter() override { return true; }
    // Answers at once, without a window, and chooses the whole range the view has set. The counter
    // lets a test show that a preview does not come this way.
    bool PrintDialog(CPrintInfo& info) override
    {
        ++dialogs;
        info.m_nFromPage = info.GetMinPage();
        info.m_nToPage = info.GetMaxPage();
        return true;
    }
    // The printer owns both the writer and the device context; the caller gets a borrowed pointer
    // that is valid until EndDoc.
    CDC* StartDoc(const CPrintInfo& info) override
    {
        m_writer = std::make_unique<QPdfWriter>(m_path);
        m_writer->setTitle(info.m_strTitle);
        m_dc = std::make_unique<CPainterDC>(m_writer.get());
        return m_dc.get();
    }
    void StartPage(CPrintInfo&) override
    {
        // QPdfWriter already has its first page open when painting starts, so newPage is called
        // from the second page on. With two pages, that is one call; calling it for the first as
        // well would put a blank page in front.
        if (pages++ > 0)
            m_writer->newPage();
    }
    void EndPage() override {}
    void EndDoc(bool) override
    {
        // The device context paints on the writer, so it has to go first. Releasing the writer
        // then completes the file. The members are declared in the order that gives the same
        // sequence on destruction.
        m_dc.reset();
        m_writer.reset();
    }
    int dialogs = 0;
    int pages = 0;

private:
    QString m_path;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<CPainterDC> m_dc;
};

} // namespace

TEST_F(FramesTest, PrintingRunsTheSequenceOnAPrinterAndStopsWithoutOne)
{
    ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    CView* view = frame->MDIGetActive()->GetActiveView();
    ASSERT_NE(view, nullptr);

    g_log.clear();
    // The view is asked to prepare before the lack of a printer shows, so "preparing" is logged,
    // but "begin" and "end" must not be.
    CPrintInfo none;
    EXPECT_FALSE(oz::PrintView(*view, none)) << "no printer installed";
    EXPECT_EQ(g_log, QStringList{"preparing"});

    const QString pdf = m_dir.path() + "/out.pdf";
    auto printer = std::make_shared<CPdfPrinter>(pdf);
    // The service is global to the program. Installing one returns the one before it, which is put
    // back right after the print so that later tests do not meet this printer.
    auto previous = oz::InstallPrinterService(printer);
    g_log.clear();
    CPrintInfo info;
    EXPECT_TRUE(oz::PrintView(*view, info));
    oz::InstallPrinterService(previous);
    // Begin and end frame the whole job once, while each of the two pages is printed and drawn in
    // between.
    EXPECT_EQ(g_log, (QStringList{"preparing", "begin", "print 1", "draw", "print 2", "draw", "end"}));
    EXPECT_EQ(printer->pages, 2);
    QFile f(pdf);
    // The file can be read here because EndDoc has released the writer. A PDF starts with "%PDF",
    // so five bytes are enough to recognise one.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

// A desktop without a printer of its own prints into a PDF file: the print
// dialog asks for its name (in the documents folder first, the document's
// name suggested without its file's extension, with ".pdf" added), and
// Cancel prints nothing.
TEST_F(FramesTest, WithoutAPrinterPrintingWritesTheChosenPdfFile)
{
    ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    CView* view = frame->MDIGetActive()->GetActiveView();
    ASSERT_NE(view, nullptr);
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    auto previousDialogs = oz::InstallCommonDialogService(dialogs);
    auto printer = std::make_shared<oz::CPdfFilePrinter>();
    auto previous = oz::InstallPrinterService(printer);

    // The scripted dialogs have been given no answer yet, so the file dialog counts as cancelled,
    // but the request itself is recorded and can be examined.
    CPrintInfo cancelled;
    cancelled.m_strTitle = QStringLiteral("gel 2.5 kb.tif");
    EXPECT_FALSE(oz::PrintView(*view, cancelled)) << "the file dialog cancelled";
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs->fileRequests[0].open);
    EXPECT_TRUE(dialogs->fileRequests[0].filter.contains(QStringLiteral("*.pdf")));
    EXPECT_EQ(dialogs->fileRequests[0].initialFolder, GetFixedFolder(FixedFolder::Documents));
    // Only the last extension is replaced: "gel 2.5 kb.tif" becomes "gel 2.5 kb.pdf", and the dot
    // in "2.5" does not cut the name short.
    EXPECT_EQ(dialogs->fileRequests[0].fileName.toStdString(), "gel 2.5 kb.pdf");

    // Scripts the answer to the next file dialog, with a name that has no extension; the file is
    // then looked for as "gel page.pdf".
    dialogs->ChooseFile(m_dir.path() + "/gel page");
    g_log.clear();
    CPrintInfo info;
    EXPECT_TRUE(oz::PrintView(*view, info));
    EXPECT_EQ(g_log, (QStringList{"preparing", "begin", "print 1", "draw", "print 2", "draw", "end"}));
    EXPECT_TRUE(printer->Written());
    QFile f(m_dir.path() + "/gel page.pdf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the name takes .pdf";
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    // No further name has been scripted, so this print is cancelled. It is made for the sake of
    // its request, whose starting folder must be that of the file just written.
    CPrintInfo again;
    EXPECT_FALSE(oz::PrintView(*view, again));
    EXPECT_EQ(dialogs->fileRequests.back().initialFolder, m_dir.path()) << "the next print starts where this one went";
    oz::InstallPrinterService(previous);
    oz::InstallCommonDialogService(previousDialogs);
}

TEST_F(FramesTest, PrintPreviewShowsThePagesAndEndsThroughTheView)
{
    ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    CView* view = frame->MDIGetActive()->GetActiveView();
    ASSERT_NE(view, nullptr);

    // No printer: the preview does not open.
    g_log.clear();
    view->OnFilePrintPreview();
    EXPECT_EQ(CPreviewView::Active(), nullptr);
    EXPECT_EQ(g_log, QStringList{"preparing"});

    auto printer = std::make_shared<CPdfPrinter>(m_dir.path() + "/unused.pdf");
    auto previous = oz::InstallPrinterService(printer);
    // Two passes over the same steps: the first ends the preview with its Close command, the
    // second with Print.
    for (const bool print : {false, true}) {
        g_log.clear();
        view->OnFilePrintPreview();
        CPreviewView* preview = CPreviewView::Active();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(printer->dialogs, 0) << "a preview asks no print dialog";
        // Opening the preview prepares and begins the job and draws page 1 alone; page 2 is drawn
        // when it is shown.
        EXPECT_EQ(g_log, (QStringList{"preparing", "begin", "print 1", "draw"}));
        EXPECT_FALSE(frame->IsWindowEnabled()) << "the frame waits while the preview is open";
        EXPECT_TRUE(preview->GetPrintInfo()->m_bPreview);
        // A picture is written only if the environment variable names a folder, and only in the
        // first pass; the test's result does not depend on it.
        if (const char* out = std::getenv("OZ_SCREENSHOTS"); out && !print)
            CWindowDriver::SaveCapture(preview, QString::fromLocal8Bit(out) + QStringLiteral("/print_preview.png"));

        // The page is the A4 sheet at 96 dots an inch; the view's text lies inside the 5 mm edge.
        const QImage& page = preview->GetPagePicture();
        // A4 is 210 x 297 mm: 210 / 25.4 x 96 is 793.7 and 297 / 25.4 x 96 is 1122.5, rounded to
        // 794 and 1123.
        EXPECT_EQ(page.size(), QSize(794, 1123));
        // True if any pixel of the area is darker than mid-grey. QRect's bottom and right are the
        // last row and column inside it, hence the inclusive limits.
        auto inked = [&](QRect area) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qGray(page.pixel(x, y)) < 128)
                        return true;
            return false;
        };
        // The 5 mm edge is 18.9 pixels, rounded to 19. The view draws at (10, 10) within the
        // printable area, so its text starts at 29 on the sheet, while the 19 columns at the left
        // must stay blank.
        EXPECT_TRUE(inked(QRect(19 + 10, 19 + 10, 40, 16)));
        EXPECT_FALSE(inked(QRect(0, 0, 19, 1123))) << "nothing on the unprintable edge";

        // Pages within the job's range only.
        preview->SendMessage(WM_COMMAND, MAKEWPARAM(int(AFX_ID_PREVIEW_NEXT), 0), 0);
        EXPECT_EQ(preview->GetCurrentPage(), 2u);
        // The view has set two pages, so page 3 is refused and page 2 stays. The log confirms it:
        // after the first four entries there is a single pair for page 2, and nothing was drawn
        // again.
        preview->ShowPage(3);
        EXPECT_EQ(preview->GetCurrentPage(), 2u);
        EXPECT_EQ(g_log.mid(4), (QStringList{"print 2", "draw"}));

        // The command below destroys the preview, so its handle is saved first; the preview
        // pointer must not be used after that.
        const HWND h = preview->GetSafeHwnd();
        g_log.clear();
        preview->SendMessage(WM_COMMAND, MAKEWPARAM(int(print ? AFX_ID_PREVIEW_PRINT : AFX_ID_PREVIEW_CLOSE), 0), 0);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(CPreviewView::Active(), nullptr);
        EXPECT_TRUE(frame->IsWindowEnabled());
        // With Print, the preview's own job ends before the view receives ID_FILE_PRINT, so "end"
        // comes first. With Close, the view gets no print command.
        EXPECT_EQ(g_log, (print ? QStringList{"end", "file print"} : QStringList{"end"}));
    }
    oz::InstallPrinterService(previous);
    EXPECT_EQ(printer->pages, 0) << "a preview prints nothing";
}

// Of two views of a frame, Print in the preview of the one that is not the
// active view prints that one.
TEST_F(FramesTest, PrintFromAPreviewPrintsTheViewPreviewed)
{
    CDocument* doc = tmpl->OpenDocumentFile(QString());
    ASSERT_NE(doc, nullptr);
    CMDIChildWnd* child = frame->MDIGetActive();
    CView* first = child->GetActiveView();
    // The context tells CreateView which class to make and which document to attach. The second
    // view gets the next pane id, and the first must remain the active one, or the test would not
    // tell the two apart.
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CTestView);
    context.m_pCurrentDoc = doc;
    auto* second = dynamic_cast<CView*>(child->CreateView(&context, AFX_IDW_PANE_FIRST + 1));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(child->GetActiveView(), first);
    auto printer = std::make_shared<CPdfPrinter>(m_dir.path() + "/unused.pdf");
    auto previous = oz::InstallPrinterService(printer);
    // Reset so that a value left by an earlier test cannot satisfy the check at the end.
    g_printedBy = nullptr;
    second->OnFilePrintPreview();
    ASSERT_NE(CPreviewView::Active(), nullptr);
    // This test clicks the real button in the preview, so the path from the control to the
    // previewed view is covered and not just the command.
    CWnd* print = CPreviewView::Active()->GetDlgItem(int(AFX_ID_PREVIEW_PRINT));
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(CWindowDriver::Prepare(print));
    CWindowDriver::Click(print, CPoint(10, 8));
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(CPreviewView::Active(), nullptr);
    EXPECT_EQ(g_printedBy, second) << "the view previewed is printed, not the active one";
    oz::InstallPrinterService(previous);
}

// A program's own preview: it answers a command of its bar and disables
// a control through an update handler of its command map.
class CFramesBarPreview : public CPreviewView
{
public:
    // Counts of activations and of runs of the program's own command, read directly by the test.
    int activations = 0;
    int own = 0;
    void OnActivateView(BOOL a, CView* v1, CView* v2) override
    {
        ++activations;
        CPreviewView::OnActivateView(a, v1, v2);
    }

protected:
    void OnOwn() { ++own; }
    // Depends on the number of pages shown, so the control changes state when the preview switches
    // to two pages, which shows that update handlers are asked again while it is open.
    void OnUpdateOwn(CCmdUI* ui) { ui->Enable(GetPagesShown() == 1); }
    // Continued by the map of CPreviewView; without it, the standard preview commands on the bar,
    // such as Close, would not be found.
    const CCommandMap* GetCommandMap() const override
    {
        using M = CCommandMapOf<CFramesBarPreview>;
        static const CCommandMap map({M::Command(501, &CFramesBarPreview::OnOwn),
                                      M::UpdateCommandUI(501, &CFramesBarPreview::OnUpdateOwn)},
                                     CPreviewView::GetCommandMap());
        return &map;
    }
};

TEST_F(FramesTest, APreviewOfTheProgramsClassWithItsOwnToolBar)
{
    // Written before the preview is opened, since the bar is built from this template. Beside the
    // standard preview commands it has a button 501, which CFramesBarPreview handles.
    WriteFile(m_dir.path() + "/dialogs/frames/500.dlg",
              "500 DIALOGEX 0, 0, 300, 20\nSTYLE DS_SETFONT | WS_CHILD\nFONT 8, \"Tahoma\", 400, 0, 0x1\nBEGIN\n"
              " PUSHBUTTON \"Two\",58113,2,3,40,14\n PUSHBUTTON \"Next\",58114,44,3,40,14\n"
              " PUSHBUTTON \"In\",58117,86,3,40,14\n PUSHBUTTON \"Own\",501,128,3,40,14\n"
              " PUSHBUTTON \"Close\",58112,170,3,40,14\nEND\n");
    ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    CView* view = frame->MDIGetActive()->GetActiveView();
    auto printer = std::make_shared<CPdfPrinter>(m_dir.path() + "/unused.pdf");
    auto previous = oz::InstallPrinterService(printer);

    // A missing bar template: nothing opens, nothing began, the frame is usable.
    g_log.clear();
    // Template 999 does not exist. The view has been asked to prepare by then, but "begin" must
    // not follow, and the frame must not be left disabled.
    EXPECT_FALSE(oz::DoPrintPreview(view, 999, [] { return new CFramesBarPreview; }));
    EXPECT_EQ(CPreviewView::Active(), nullptr);
    EXPECT_EQ(g_log, QStringList{"preparing"});
    EXPECT_TRUE(frame->IsWindowEnabled());

    ASSERT_TRUE(oz::DoPrintPreview(view, 500, [] { return new CFramesBarPreview; }));
    auto* preview = dynamic_cast<CFramesBarPreview*>(CPreviewView::Active());
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->GetToolBar(), nullptr);
    EXPECT_EQ(preview->activations, 1);
    CWnd* two = preview->GetToolBar()->GetDlgItem(58113);
    CWnd* own = preview->GetToolBar()->GetDlgItem(501);
    ASSERT_TRUE(two && own);
    EXPECT_EQ(preview->GetMaxPagesShown(), 2u);
    EXPECT_TRUE(own->IsWindowEnabled());
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(preview, QString::fromLocal8Bit(out) + QStringLiteral("/print_preview_bar.png"));

    // The bar's buttons reach the preview: two pages side by side, then the
    // program's own command; the update handler followed the page count.
    g_log.clear();
    // Showing two pages draws the second one too, and makes GetPagesShown() == 1 false in
    // OnUpdateOwn, so the program's own button becomes disabled.
    CWindowDriver::Click(two, CPoint(5, 5));
    EXPECT_EQ(preview->GetPagesShown(), 2u);
    EXPECT_FALSE(preview->GetSecondPagePicture().isNull());
    EXPECT_TRUE(g_log.contains("print 2"));
    EXPECT_FALSE(own->IsWindowEnabled());
    // The message is sent to the bar as the button would send it. It must be passed on to the
    // preview; the button's disabled state stops clicks, not a message sent directly.
    preview->GetToolBar()->SendMessage(WM_COMMAND, MAKEWPARAM(501, BN_CLICKED), LPARAM(own->GetSafeHwnd()));
    EXPECT_EQ(preview->own, 1);
    // One step in takes the zoom state to 1. There is no control handle here, as the command id
    // alone decides.
    preview->GetToolBar()->SendMessage(WM_COMMAND, MAKEWPARAM(int(AFX_ID_PREVIEW_ZOOMIN), BN_CLICKED), 0);
    EXPECT_EQ(preview->GetZoomState(), 1);

    CWindowDriver::Click(preview->GetToolBar()->GetDlgItem(58112), CPoint(5, 5));
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(CPreviewView::Active(), nullptr);
    EXPECT_TRUE(frame->IsWindowEnabled());
    oz::InstallPrinterService(previous);
}

TEST_F(FramesTest, AChildThatRemovesTheMenuBarStillFillsTheClient)
{
    // A second template with the same menu id 200, but with the child class that clears the menu
    // when it lays itself out.
    CMultiDocTemplate* clearing =
        new CMultiDocTemplate(200, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CMenuClearingChild), RUNTIME_CLASS(CTestView));
    app.AddDocTemplate(clearing);
    EXPECT_GT(frame->GetMenuBarHeight(), 0);
    ASSERT_NE(clearing->OpenDocumentFile(QString()), nullptr);
    CMDIChildWnd* child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    // One more layout after the menu has gone; the child must settle in the enlarged client and
    // not keep the size it had under the menu bar.
    child->RecalcLayout();
    EXPECT_EQ(frame->GetMenuBarHeight(), 0);
    CRect clientRect, childRect, frameClient;
    frame->GetMDIClient()->GetClientRect(&clientRect);
    frame->GetClientRect(&frameClient);
    child->GetClientRect(&childRect);
    EXPECT_EQ(clientRect.Height(), frameClient.Height()) << "the client took the menu bar's room";
    EXPECT_EQ(childRect.Size(), clientRect.Size()) << "and the maximised child followed";
}

// A frame whose creation fails (a missing resource, say) is destroyed and
// deletes itself: loading it answers FALSE and touches nothing of it.
class CFailingFrame : public CFrameWnd
{
public:
    // Static, because the count has to be read after the object itself has gone.
    static inline int s_deleted = 0;
    ~CFailingFrame() override { ++s_deleted; }

protected:
    // Lets the base class do its full creation and then answers -1 in either case, which makes the
    // creation of the window fail at a point where the frame is already set up.
    int OnCreate(LPCREATESTRUCT cs) override
    {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        return -1;
    }
};

TEST_F(FramesTest, AFrameWhoseCreationFailsIsGoneAndReportsIt)
{
    CFailingFrame::s_deleted = 0;
    // The test must not delete this pointer or use it after LoadFrame: the failed creation ends in
    // the frame deleting itself, which a count of exactly 1 confirms.
    auto* failing = new CFailingFrame;
    EXPECT_FALSE(failing->LoadFrame(100));
    EXPECT_EQ(CFailingFrame::s_deleted, 1) << "the frame deleted itself with its window";
}

TEST_F(FramesTest, ContextHelpModeOpensTheHelpOfTheClickedWindowUntilEscape)
{
    ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    CWindowDriver::Prepare(frame);
    CView* view = frame->MDIGetActive()->GetActiveView();
    ASSERT_NE(view, nullptr);
    // In help mode the frame holds the mouse capture, so the click is sent to the frame, at the
    // view's centre converted into the frame's coordinates.
    CRect rc;
    view->GetWindowRect(&rc);
    frame->ScreenToClient(&rc);
    g_log.clear();

    // The mode takes the mouse; a click over the view names the help of its
    // frame's resource and ends the mode.
    frame->OnContextHelp();
    EXPECT_TRUE(frame->IsInHelpMode());
    EXPECT_EQ(CWnd::GetCapture(), frame);
    CWindowDriver::Click(frame, rc.CenterPoint());
    CWindowDriver::ProcessEvents();
    // The context value is the resource base plus 200, the id of the template the child was made
    // from, written in hexadecimal as CTestApp::WinHelp logs it. The 1 is the command
    // HELP_CONTEXT.
    EXPECT_EQ(g_log, QStringList{QStringLiteral("help %1 1").arg(HID_BASE_RESOURCE + 200, 0, 16)});
    EXPECT_FALSE(frame->IsInHelpMode());
    EXPECT_NE(CWnd::GetCapture(), frame);

    // Escape and a right click end it without help; the view gets no click meanwhile.
    g_log.clear();
    frame->OnContextHelp();
    // A key message made by hand and offered to PreTranslateMessage directly. TRUE means that the
    // frame has used up the key, so it is not passed on to any window.
    MSG escape{};
    escape.hwnd = frame->m_hWnd;
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    EXPECT_TRUE(frame->PreTranslateMessage(&escape));
    EXPECT_FALSE(frame->IsInHelpMode());
    frame->OnContextHelp();
    CWindowDriver::Click(frame, rc.CenterPoint(), Qt::RightButton);
    CWindowDriver::ProcessEvents();
    EXPECT_FALSE(frame->IsInHelpMode());
    EXPECT_TRUE(g_log.isEmpty()) << g_log.join(", ").toStdString();
    EXPECT_EQ(CFrameWnd::HelpContextOf(nullptr), 0u);
}

#if defined(Q_OS_UNIX)
// The end of the desktop session (SIGTERM at logout) closes the program as
// its Exit command does: the main window closes, then the program's exit
// (which keeps the recent files) runs.
TEST_F(FramesTest, ATerminatingSignalClosesTheProgramAsExitDoes)
{
    app.LoadStdProfileSettings(4);
    app.AddToRecentFileList(m_dir.path() + "/gel.tif");
    frame->ShowWindow(SW_SHOW);
    // The frame deletes itself during Run, so its handle is saved to ask afterwards whether the
    // window still exists.
    const HWND main = frameHandle();
    // The signal has to arrive while Run is handling events, so a timer raises it from inside the
    // loop and not before it starts.
    QTimer::singleShot(100, [] { ::raise(SIGTERM); });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(CWnd::FromHandle(main), nullptr) << "the main window closed";
    // Without this, TearDown would read the handle through a pointer to a deleted frame.
    frame = nullptr;   // it deleted itself
    EXPECT_EQ(app.store->GetProfileString(QStringLiteral("Recent File List"), QStringLiteral("File1")),
              m_dir.path() + "/gel.tif");
    // std::signal returns the handler that was set until now. SIG_DFL as the answer means that Run
    // has removed its own handler.
    EXPECT_EQ(std::signal(SIGTERM, SIG_DFL), SIG_DFL) << "the signal's handling is given back";
}

// A signal that comes while a dialog of the main window runs closes nothing
// under it: the program closes once the dialog has ended (closing the main
// window inside the dialog's loop destroyed the dialog its caller still ran).
TEST_F(FramesTest, ATerminatingSignalDuringADialogClosesTheProgramAfterTheDialog)
{
    app.LoadStdProfileSettings(4);
    app.AddToRecentFileList(m_dir.path() + "/gel.tif");
    frame->ShowWindow(SW_SHOW);
    const HWND main = frameHandle();
    bool frameLivedThroughTheDialog = false, dialogLivedThroughTheSignal = false;
    // Runs once the loop of Run has started. The dialog is a child of the main window's widget, so
    // it would be deleted along with it; the QPointer turns null in that case and shows the loss
    // without touching a dead object.
    QTimer::singleShot(0, [&] {
        QPointer<QDialog> dialog = new QDialog(frame->GetWidget());
        // This second timer fires inside the dialog's own loop, started by exec below. The
        // references it captures stay valid because exec does not return before the dialog has
        // ended.
        QTimer::singleShot(0, [&] {
            ::raise(SIGTERM);
            for (int i = 0; i < 20; ++i)   // the signal is read and whatever it posts handled
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            // processEvents does not deliver deferred deletions requested from an outer loop, so
            // they are forced here. Otherwise a frame or dialog already marked for deletion would
            // still look alive in the two checks that follow.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            frameLivedThroughTheDialog = CWnd::FromHandle(main) != nullptr;
            dialogLivedThroughTheSignal = !dialog.isNull();
            // Ends exec, so control returns to the outer timer and then to the loop of Run, where
            // the program can close.
            if (dialog)
                dialog->reject();
        });
        if (dialog)
            dialog->exec();
        // If the dialog has already gone, the QPointer gives null, and deleting null does nothing.
        delete dialog.data();
    });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(frameLivedThroughTheDialog);
    EXPECT_TRUE(dialogLivedThroughTheSignal);
    EXPECT_EQ(CWnd::FromHandle(main), nullptr) << "the main window closed after the dialog";
    frame = nullptr;
    EXPECT_EQ(app.store->GetProfileString(QStringLiteral("Recent File List"), QStringLiteral("File1")),
              m_dir.path() + "/gel.tif");
}
#endif
