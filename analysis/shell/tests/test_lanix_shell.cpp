// The analysis program's application object and main frame: start-up from
// the switches, the image given at start, the mode switch that keeps the
// document, the rights test, the inactivity timer, services and screen check.
#include "acquisition/image/Dib.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Painting.h"
#include "acquisition/processing/Gradient.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/LoginUsers.h"
#include "acquisition/ui/ButtonST.h"
#include "analysis/shell/AnalysisViews.h"
#include "analysis/shell/DlgToolbarView.h"
#include "platform/ui/WindowDC.h"
#include "analysis/shell/ChildFrame.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageView.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/workspace/Analyse.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowRegistry.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <sodium.h>

#include <gtest/gtest.h>

using lanix::CGelmoraApp;
using lanix::CImageDoc;

namespace {

// Returns the OZ_SOURCE_DIR environment variable, or "." when it is not set. In that case the
// resource and text paths built from it in SetUp are relative, so the tests must then be started
// from the source root.
QString ShellSourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

// Saves a picture of the window only when OZ_SCREENSHOTS names a folder. The pictures are for
// looking at: the result of the capture is not tested, so a normal run needs no such folder.
void SaveShellShot(CWnd* wnd, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
}

// The frame finishes some work through posted messages, and handling one may post the next. Five
// rounds of the event loop let such a chain run out before a test looks at the windows; without
// them it would still see the state before the switch.
void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Runs the whole application inside a temporary folder, with the system services replaced by
// doubles. A test calls Start, or MakeApp when it needs no frame, and may call Stop and Start
// again within the same folder; what the first run saved there is then seen by the second.
class LanixShellTest : public ::testing::Test
{
protected:
    // The folders set here are global, not members of the application, so they must be in place
    // before MakeApp or Start. TearDown sets each one back to empty so that the next test does not
    // inherit a deleted temporary folder.
    void SetUp() override
    {
        SetFoldersRoot(m_dir.path());
        oz::CWindowRegistry::SetRegistryFolder(m_dir.path() + "/registry");
        oz::res::SetResourcesFolder(ShellSourceDir() + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        oz::SetTextsFolder(ShellSourceDir() + "/resources/texts");
    }
    // The program stops first, while its folders are still set. The login prompt and the audit
    // configuration are global too: a prompt left behind could hold references to locals of a
    // finished test, and a configuration left active would start the next test in the audit mode.
    void TearDown() override
    {
        Stop();
        lanix::CMainFrame::DefaultLoginPrompt() = nullptr;
        oz::CWindowRegistry::SetRegistryFolder(QString());
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        oz::SetTextsFolder(QString());
        SetFoldersRoot(QString());
        SetAuditConfig(SAuditConfig());
    }
    // Builds the application object without running InitInstance, so there is no frame. That is
    // enough for tests of its services or of a document on its own. The settings file lies in the
    // temporary folder and so outlives a Stop within the test.
    void MakeApp()
    {
        app = std::make_unique<CGelmoraApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        app->m_strWorkingFolder = m_dir.path();
    }
    // The arguments must be set before InitInstance, which reads them. The frame is fetched even
    // when the start returns FALSE, because a start can fail after the frame was made, as with an
    // unknown analysis kind; after too few switches it is null.
    BOOL Start(const QStringList& arguments)
    {
        MakeApp();
        app->m_arguments = arguments;
        const BOOL ok = app->InitInstance();
        frame = app->GetMainFrame();
        return ok;
    }
    void Stop()
    {
        // A test may already have stopped the program itself; the call from TearDown then finds no
        // application and returns.
        if (!app)
            return;
        // The window is destroyed only while its handle still maps back to this same object, so a
        // window that is already gone is not destroyed a second time. This comes before
        // ExitInstance and before the application object is released.
        if (frame && CWnd::FromHandle(frame->m_hWnd) == frame)
            frame->DestroyWindow();
        app->ExitInstance();
        app.reset();
        frame = nullptr;
    }
    // A 12-bit grey gel picture saved as the program's TIFF; returns its path.
    QString GelTiff(const char* name)
    {
        // The size of 64 x 32 is what the start test later reads back from the document. The
        // callers pass names without an extension, and the file is written under exactly that
        // name.
        CDib dib;
        dib.CreateGreyWedge(64, 32, 12, false, true, true);
        QString path = m_dir.path() + "/" + QLatin1String(name);
        EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
        return path;
    }
    // The users file of the audit folder: the administrator "Admin" and the
    // reviewer "Rita" (password "Ritapw").
    static void MakeUsers(const QString& folder)
    {
        // The smallest work and memory limits of libsodium keep the password hashing quick. They
        // must be set before the SetPassword calls below.
        passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        CCFR21_LoginUserList users;
        users.m_nHistoryDepth = 3;
        // The first user of the file is the administrator.
        auto admin = std::make_unique<CCFR21_LoginUser>();
        admin->m_strName = QStringLiteral("Admin");
        // The history gets as many empty entries as m_nHistoryDepth asks for, here 3, before the
        // password is set. The reviewer below is built in the same way.
        admin->m_history.assign(3, QByteArray());
        admin->SetPassword(QStringLiteral("Adminpw"));
        admin->m_nRenewalPeriod = 0;
        ASSERT_TRUE(users.AddUser(std::move(admin)));
        auto reviewer = std::make_unique<CCFR21_LoginUser>();
        reviewer->m_strName = QStringLiteral("Rita");
        // With role 2 the login test finds rights 0 and 2 granted to this user, and rights 1 and 5
        // refused.
        reviewer->m_nRole = 2;
        reviewer->m_history.assign(3, QByteArray());
        reviewer->SetPassword(QStringLiteral("Ritapw"));
        reviewer->m_nRenewalPeriod = 0;
        ASSERT_TRUE(users.AddUser(std::move(reviewer)));
        ASSERT_TRUE(users.Save(folder, true));
    }
    // Builds the twelve switches in the order the program reads them: title, audit folder, image,
    // analysis kind, then eight fixed values. Position alone gives a switch its meaning, so an
    // empty image or audit folder still takes its place as a lone "-".
    static QStringList Switches(const QString& image, int kind, const QString& audit = QString())
    {
        return {"-Gel Cabinet", "-" + audit, "-" + image, "-" + QString::number(kind), "-0", "-0", "-4095", "-1",
                "-PellixZorClass", "-1", "-0", "-0"};
    }
    // Returns null when there is no frame, no active child window, or when the active view is not
    // a CImageView. The tests therefore check the result before they use it.
    lanix::CImageView* ActiveView() const
    {
        CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
        return child ? dynamic_cast<lanix::CImageView*>(child->GetActiveView()) : nullptr;
    }

    // Members are destroyed in reverse order of declaration, so the folder goes last, after the
    // application and the service doubles.
    QTemporaryDir m_dir;
    // Message boxes are recorded in boxes->shown instead of waiting for a click, and time passes
    // for the program's timers when a test calls clock->Advance. The record lasts for the whole
    // test, over several starts, so a test that counts boxes per run must clear it between runs.
    oz::test::CServiceDoubles doubles;
    std::unique_ptr<CGelmoraApp> app;
    // Not owned here: the pointer is taken from the application in Start and set back to null in
    // Stop.
    lanix::CMainFrame* frame = nullptr;
};

} // namespace

// Six switches instead of twelve: the start returns FALSE before a frame is made, and no message
// box tells the user.
TEST_F(LanixShellTest, TooFewSwitchesEndTheStartSilently)
{
    EXPECT_FALSE(Start({"-a", "-b", "-c", "-0", "-0", "-0"}));
    EXPECT_EQ(frame, nullptr);
    EXPECT_TRUE(doubles.boxes->shown.empty());
}

// Carries one document through three windows: the plain image window, the optical-density window
// and the enhancement window. The document pointer must be the same after each switch, which shows
// that the image is handed on and not read again from its file.
TEST_F(LanixShellTest, StartsWithTheGelGivenAndSwitchesIntoItsAnalysisKeepingTheDocument)
{
    const QString gel = GelTiff("gel");
    ASSERT_TRUE(QFile::exists(gel)) << gel.toStdString();
    ASSERT_TRUE(Start(Switches(gel, 1)));
    ASSERT_NE(frame, nullptr);
    // The frame has a window class name of its own; it is not the class name that stands among the
    // switches.
    EXPECT_EQ(frame->GetClassName(), "ZorAnaModuleClass");
    EXPECT_EQ(frame->GetWindowText(), "Gel Cabinet");
    EXPECT_FALSE(app->IsAuditMode());
    auto* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CImageDoc* doc = view->GetDocument();
    ASSERT_NE(doc, nullptr);
    int w = 0, h = 0;
    doc->GetImageSize(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    ASSERT_NE(doc->GetSourceImage(), nullptr);
    EXPECT_TRUE(doc->GetSourceImage()->GetDisplayImage()->IsEmpty()) << "the unprocessed copy holds no display";
    SaveShellShot(frame, "lanix_main_frame.png");

    // Kind 1 asked for the optical-density window (mode 3): a new frame
    // of template 388 shows the same document, the first window closes.
    CMDIChildWnd* first = frame->MDIGetActive();
    // The start only posted the change of mode, so the window fetched just above is still the
    // plain one. The switch happens in this call and closes that window, so from here on its
    // pointer may be compared but not used.
    Pump();
    CMDIChildWnd* second = frame->MDIGetActive();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetActiveDocument(), doc);
    EXPECT_EQ(doc->GetAnalyse()->type, lanix::CAnalyse::OpticalDensity);
    EXPECT_EQ(doc->GetAnalyse()->odMode, 0);
    // Template 129 still lists a single document: the new window took over the existing one, and
    // closing the first window did not close it.
    EXPECT_EQ(app->GetTemplateOf(129)->Documents().size(), 1u);
    auto* splitter = dynamic_cast<lanix::CImageSplitter*>(second);
    ASSERT_NE(splitter, nullptr) << "the optical-density window is an analysis window";
    ASSERT_NE(splitter->GetFunctionsView(), nullptr);
    // The panel kind follows the analysis type and its mode: optical density with odMode 0 gives 1
    // here, odMode 1 gives 2 in the template test, and the colonies analysis gives 4.
    EXPECT_EQ(splitter->GetFunctionsView()->m_nPanelKind, 1);
    ASSERT_NE(splitter->GetImageView(), nullptr);
    ASSERT_NE(splitter->GetResultView(), nullptr);
    // The same pointer, not merely an equal picture: the pane shows the document's own display
    // image.
    EXPECT_EQ(splitter->GetImageView()->ImageControl().GetImage(), doc->GetImage()->GetDisplayImage());
    splitter->SetSplitPercent(70);
    SaveShellShot(frame, "lanix_analysis_frame.png");

    // Copy puts the image as the analysis pane shows it on the clipboard.
    QGuiApplication::clipboard()->clear();
    // The clipboard was emptied just before, so a packed bitmap found on it now must come from
    // this command.
    frame->SendMessage(WM_COMMAND, lanix::ID_EDIT_COPY_IMAGE, 0);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasFormat(QLatin1String(kPackedDibMimeType)));

    // The image column at half the width, then again at the last share.
    CRect client;
    splitter->GetClientRect(&client);
    splitter->SetSplitPercent(50);
    int width = 0, minimum = 0;
    splitter->m_inner.GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, client.Width() / 2);
    // A share of -1 means the last one given. That was 50, so the column comes out at half the
    // client width again.
    splitter->SetSplitPercent(-1);
    splitter->m_inner.GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, client.Width() / 2);
    // The document sets both shares in turn; an activation takes the last again.
    doc->SetSplitPercents(30, 40);
    splitter->m_inner.GetColumnInfo(0, width, minimum);
    // Of the shares 30 and 40 the second is the one that stays. In a client area 800 pixels wide
    // the column would be 40 * 800 / 100 = 320 pixels.
    EXPECT_EQ(width, 40 * client.Width() / 100);
    // Sets the column directly, as a dragged splitter bar would, past SetSplitPercent. The
    // remembered share is still 40, and the activation message below, whose lParam names this
    // window as the one being activated, puts the column back to it.
    splitter->m_inner.SetColumnInfo(0, 200, 100);
    splitter->SendMessage(WM_MDIACTIVATE, 0, LPARAM(splitter->GetSafeHwnd()));
    splitter->m_inner.GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, client.Width() * 40 / 100);
    EXPECT_EQ(splitter->SendMessage(lanix::CImageSplitter::WM_PANEL_HEIGHT, 0, 0), 0);

    // The enhancement window takes the same document.
    frame->SendMessage(lanix::WM_ANALYSIS_MODE, 1, 0);
    Pump();
    auto* enhancement = dynamic_cast<lanix::CImageEnhSplitter*>(frame->MDIGetActive());
    ASSERT_NE(enhancement, nullptr);
    EXPECT_EQ(enhancement->GetActiveDocument(), doc);
    ASSERT_NE(enhancement->GetImageView(), nullptr);
    SaveShellShot(frame, "lanix_enhancement_frame.png");

    // Mode 0 with lParam 0 closes the active window (and with it the document).
    frame->SendMessage(lanix::WM_ANALYSIS_MODE, 0, 0);
    Pump();
    EXPECT_TRUE(frame->HasNoActiveChild());
}

TEST_F(LanixShellTest, AnUnknownAnalysisKindOpensTheImageThenEndsTheStart)
{
    const QString gel = GelTiff("kind4");
    EXPECT_FALSE(Start(Switches(gel, 4)));
    // The frame exists although the start returned FALSE: the image is opened first and the kind
    // is judged afterwards. TearDown then has to close a frame with a document in it.
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(app->GetTemplateOf(129)->Documents().size(), 1u) << "the image opened before the refusal";
}

TEST_F(LanixShellTest, AnUnreadableStartImageIsReportedAndTheProgramStillStarts)
{
    QFile bad(m_dir.path() + "/bad.tif");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length is given because the text contains a zero byte and would otherwise end after
    // three characters. The first four bytes are the signature of a little-endian TIFF, so the
    // file looks like an image until its contents are read.
    bad.write("II*\0garbage", 11);
    bad.close();
    ASSERT_TRUE(Start(Switches(bad.fileName(), 0)));
    EXPECT_TRUE(frame->HasNoActiveChild());
    ASSERT_EQ(doubles.boxes->shown.size(), 1u);
    // Text 172 is the message for an image that could not be loaded. The caption of the box is the
    // title from the first switch.
    EXPECT_EQ(doubles.boxes->shown[0].textId, 172u);
    EXPECT_EQ(doubles.boxes->shown[0].caption, "Gel Cabinet");
    Pump(); // the posted mode finds no window: nothing happens
    EXPECT_TRUE(frame->HasNoActiveChild());
}

// A file that does not open says which file it is and why: it cannot be
// read, it is of a kind the program does not read, it is damaged, or it is
// too large (a file that large is not read at all); for images and analysis
// files alike.
TEST_F(LanixShellTest, AFileThatDoesNotOpenIsNamedWithTheReason)
{
    // Creates one of the files for the table below and returns its path. With the default size of
    // -1 the file holds just the bytes given; a positive size stretches it to that length. The
    // file is closed when the lambda returns, so its contents are on disk before the program opens
    // it.
    const auto write = [&](const char* name, const QByteArray& bytes, qint64 size = -1) {
        QFile f(m_dir.path() + "/" + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        if (size > 0) {
            EXPECT_TRUE(f.resize(size)); // sparse: nothing of it is written
        }
        return f.fileName();
    };
    // 2^31 + 2^29 bytes are 2048 + 512 = 2560 MB, above the limit of 2048 MB for images. The
    // analysis file gets 2^28 bytes more, 2816 MB, because its limit is higher, at 2304 MB.
    const qint64 huge = (qint64(1) << 31) + (qint64(1) << 29);
    const struct
    {
        QString path;
        // The message depends on the kind of file asked for: 172 for an image and 281 for an
        // analysis file.
        UINT text;
        const char* reason;
    } cases[] = {
        {m_dir.path() + "/missing.tif", 172, "cannot be read"},
        {write("notes.txt", "a note"), 172, "of a kind this program does not read (\"txt\")"},
        {write("bad.tif", QByteArray("II*\0garbage", 11)), 172, "not a readable image of its kind, or it is damaged"},
        {write("huge.tif", QByteArray("II*\0", 4), huge), 172, "too large (2560 MB; the largest read is 2048 MB)"},
        {m_dir.path() + "/missing.Ana", 281, "cannot be read"},
        {write("bad.Ana", "not an analysis"), 281, "not an analysis file, or it is damaged"},
        {write("huge.Ana", "x", huge + (qint64(1) << 28)), 281, "too large (2816 MB; the largest read is 2304 MB)"},
    };
    for (const auto& c : cases) {
        // Each file gets a run of its own, and the start must succeed every time: a file that does
        // not open leaves the program running without a document.
        ASSERT_TRUE(Start(Switches(c.path, 0)));
        EXPECT_TRUE(frame->HasNoActiveChild()) << c.path.toStdString();
        ASSERT_EQ(doubles.boxes->shown.size(), 1u) << c.path.toStdString();
        const oz::CMessageBoxRequest& box = doubles.boxes->shown[0];
        EXPECT_EQ(box.textId, c.text) << c.path.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("File: ") + QDir::toNativeSeparators(c.path))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.reason))) << box.text.toStdString();
        if (c.text == 172) {   // a file that could not be read: the possible reasons too
            EXPECT_TRUE(box.text.contains(QStringLiteral("The file may have been corrupted"))) << box.text.toStdString();
        }
        // The doubles outlive the run. Without this the next case would find two boxes where it
        // expects one.
        doubles.boxes->shown.clear();
        Stop();
    }
}

TEST_F(LanixShellTest, RightsOutsideAndInsideTheAuditMode)
{
    ASSERT_TRUE(Start(Switches(QString(), 0)));
    // Outside the audit mode the rights are not tied to a user: each number tried here is granted,
    // even -1, with nobody logged in.
    for (int right : {0, 1, 2, 3, 4, 5, -1})
        EXPECT_TRUE(frame->CheckUserRight(right, false)) << right;
    Stop();

    // A folder in switch 1 turns the audit mode on (the computer's configuration is off).
    const QString folder = m_dir.path() + "/audit";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(Start(Switches(QString(), 0, folder)));
    EXPECT_TRUE(app->IsAuditMode());
    EXPECT_EQ(app->GetAuditFolder(), folder);
    // In the audit mode the same rights are refused as long as nobody is logged in. The false
    // keeps the call from asking for a login, so the test needs no prompt.
    for (int right : {0, 1, 2, 3, 4, 5})
        EXPECT_FALSE(frame->CheckUserRight(right, false)) << right;
}

// In the audit mode only audit archives open: a TIFF does not, and the box
// names it and says why; the gel saved as an audit archive opens there.
// Outside the audit mode the archive does not open, and the box says so. (In
// the audit mode the start image waits for the login, which Rita gives.)
TEST_F(LanixShellTest, InTheAuditModeOnlyAuditArchivesOpen)
{
    const QString gel = GelTiff("audited");
    const QString folder = m_dir.path() + "/audit";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_NO_FATAL_FAILURE(MakeUsers(folder));
    // The prompt is a static of the frame class and must be set before Start, because the start
    // image is opened only after this login.
    lanix::CMainFrame::DefaultLoginPrompt() = [](QString& name, QString& password) {
        name = QStringLiteral("Rita");
        password = QStringLiteral("Ritapw");
        return true;
    };
    // Expects exactly one load message since the record was last cleared and returns the text of
    // the latest box, or an empty string when there is none, so that the checks that follow fail
    // instead of reading past the end.
    const auto saidFor = [&](const QString& path) {
        EXPECT_EQ(doubles.boxes->Count(172), 1) << path.toStdString();
        return doubles.boxes->shown.empty() ? QString() : doubles.boxes->shown.back().text;
    };
    ASSERT_TRUE(Start(Switches(gel, 0, folder)));
    Pump();
    EXPECT_TRUE(frame->HasNoActiveChild()) << "a TIFF file does not open in the audit mode";
    QString said = saidFor(gel);
    EXPECT_TRUE(said.contains(QStringLiteral("File: ") + QDir::toNativeSeparators(gel))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("In the audit mode only audit archives (.CFR) open."))) << said.toStdString();
    // The file was refused, not read: none of the reasons of an unreadable file.
    EXPECT_TRUE(said.startsWith(QStringLiteral("Cannot load the image !\n\nFile: "))) << said.toStdString();
    for (const char* generic : {"corrupted", "not supported", "too long"})
        EXPECT_FALSE(said.contains(QLatin1String(generic))) << said.toStdString();
    Stop();
    SetAuditConfig(SAuditConfig()); // the mode the switch gave ends with its run
    // The next run expects no load message at all, so the one from the refused TIFF must not stay
    // in the record.
    doubles.boxes->shown.clear();

    const QString archive = m_dir.path() + "/audited.CFR";
    {
        CDib dib;
        dib.CreateGreyWedge(64, 32, 8, false, true, true);
        CCFR21_ImageRecord record;
        CImageRecord acquired;
        // The title is the mark by which the test knows the archive again: it is stored with the
        // acquisition snapshot here and read from the opened document's audit record below.
        acquired.SetTitle(QStringLiteral("Agarose gel"));
        record.SetAcquisitionSnapshot(acquired, QStringLiteral("ana"));
        record.SetCurrentSnapshot(acquired, QStringLiteral("ana"));
        ASSERT_TRUE(record.SaveArchive(archive, dib.GetImage(), folder, QStringLiteral("ana")));
    }
    ASSERT_TRUE(Start(Switches(archive, 0, folder)));
    Pump();
    lanix::CMainFrame::DefaultLoginPrompt() = nullptr;
    CMDIChildWnd* child = frame->MDIGetActive();
    auto* opened = child ? dynamic_cast<CImageDoc*>(child->GetActiveDocument()) : nullptr;
    ASSERT_NE(opened, nullptr) << "the audit archive opens in the audit mode";
    EXPECT_EQ(doubles.boxes->Count(172), 0);
    EXPECT_EQ(opened->GetAuditRecord().m_acquisition.record.GetTitle(), QStringLiteral("Agarose gel"));
    Stop();
    // The configuration is shared and outlives the application object. Without this reset the next
    // start, which gives no audit folder, would still run in the audit mode and open the archive.
    SetAuditConfig(SAuditConfig());

    ASSERT_TRUE(Start(Switches(archive, 0)));
    EXPECT_TRUE(frame->HasNoActiveChild()) << "an audit archive does not open outside the audit mode";
    said = saidFor(archive);
    EXPECT_TRUE(said.contains(QStringLiteral("File: ") + QDir::toNativeSeparators(archive))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("opens only in the audit mode"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("corrupted"))) << said.toStdString();
}

TEST_F(LanixShellTest, TheComputersAuditConfigurationCannotBeSwitchedOffByTheCaller)
{
    // The site's configuration is set before the start, and the audit switch is then left empty.
    // The empty switch must neither turn the mode off nor replace the folder.
    SAuditConfig c;
    c.active = true;
    c.folder = m_dir.path() + "/site-audit";
    SetAuditConfig(c);
    ASSERT_TRUE(Start(Switches(QString(), 0, QString())));
    EXPECT_TRUE(app->IsAuditMode());
    EXPECT_EQ(app->GetAuditFolder(), c.folder);
}

TEST_F(LanixShellTest, ServicesOfTheApplicationObject)
{
    MakeApp();
    // The colour is packed as a COLORREF, with red in the lowest byte: red 93, green 110, blue
    // 178. A number without a default colour, such as 9999 below, gives 0, which is black.
    EXPECT_EQ(app->GetDefaultColour(474), 93u + 110u * 256u + 178u * 65536u);
    EXPECT_EQ(app->GetDefaultColour(9999), 0u);
    EXPECT_EQ(CGelmoraApp::GetVersionText(), "15.07");
    const char* titles[] = {"Base pairs (bp)", "Kilo base pairs (kbp)", "Molecular weight (KDa)",
                            "Isoelectric point (pI)", "Distance (Rf)"};
    // Kinds 0 to 4 have a title; 5 is the first number past the end and must return false.
    for (int kind = 0; kind < 5; ++kind) {
        QString title, unit;
        ASSERT_TRUE(app->GetMwResultTitles(kind, title, unit));
        EXPECT_EQ(title, titles[kind]);
    }
    QString title, unit;
    EXPECT_FALSE(app->GetMwResultTitles(5, title, unit));

    // The last column is the number of the warning text, 0 for none. At 1024 x 768 the result
    // depends on the resolution: 120 dpi gives text 132, 96 dpi gives none. In 1280 x 700 the
    // width is enough and the height alone brings text 131.
    const struct
    {
        int w, h, dpi, text;
    } screens[] = {{1280, 1024, 120, 0}, {1024, 768, 120, 132}, {1024, 768, 96, 0}, {800, 600, 96, 131},
                   {1280, 700, 96, 131}};
    for (const auto& s : screens)
        EXPECT_EQ(CGelmoraApp::ScreenWarningText(s.w, s.h, s.dpi, s.dpi), s.text) << s.w << "x" << s.h;
}

TEST_F(LanixShellTest, TheDialogFontOutlivesTheProgram)
{
    ASSERT_TRUE(Start(Switches(QString(), 0)));
    EXPECT_EQ(app->GetDialogFont(), nullptr);
    LOGFONT font;
    font.lfHeight = -15;
    font.SetFaceName(QStringLiteral("Tahoma"));
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    dialogs->fonts.emplace_back(font);
    // Installing a service returns the one it replaces. It is put back straight after the call, so
    // the scripted answers serve this one dialog only.
    const auto previous = oz::InstallCommonDialogService(dialogs);
    app->OnDialogFont();
    oz::InstallCommonDialogService(previous);
    ASSERT_NE(app->GetDialogFont(), nullptr);
    // The first run ends here and its font object with it. The second start has nothing but the
    // DialogFnt file to take the font from, and the comparison at the end covers the whole
    // LOGFONT, not just the face name.
    Stop();
    ASSERT_TRUE(QFile::exists(m_dir.path() + "/DialogFnt"));
    ASSERT_TRUE(Start(Switches(QString(), 0)));
    ASSERT_NE(app->GetDialogFont(), nullptr);
    EXPECT_EQ(app->GetDialogFont()->GetLogFont(), font);
}

TEST_F(LanixShellTest, TheClipboardPollOpensAHandedOverImage)
{
    ASSERT_TRUE(Start(Switches(QString(), 0)));
    EXPECT_TRUE(frame->HasNoActiveChild());
    // Advancing the clock double by 2000 ms gives the frame's clipboard poll its turn without
    // waiting.
    doubles.clock->Advance(2000);
    EXPECT_TRUE(frame->HasNoActiveChild()) << "nothing on the clipboard";

    CBaseDib image;
    image.Create(8, 0, 48, 24);
    CImageRecord record;
    record.SetImageName(QStringLiteral("C:\\gels\\handed"));
    CKDDataExchange exchange(0);
    // Puts an 8-bit image of 48 x 24 with the display window 0 to 255 on the clipboard, as another
    // program would hand it over. The next poll has to find it, open it as a document and remove
    // it.
    exchange.CopyToClipboard(nullptr, 0, image, record, 0, 255, 1.0f, 1, 0, 0);
    doubles.clock->Advance(2000);
    Pump();
    ASSERT_FALSE(frame->HasNoActiveChild());
    auto* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CImageDoc* doc = view->GetDocument();
    int w = 0, h = 0;
    doc->GetImageSize(w, h);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 24);
    EXPECT_EQ(doc->m_bHandOver, 1);
    EXPECT_FALSE(exchange.IsAvailable()) << "the block is taken off the clipboard";
    // One more poll: since the block was taken off the clipboard, it must not open a second
    // document from the same hand-over.
    doubles.clock->Advance(2000);
    EXPECT_EQ(app->GetTemplateOf(129)->Documents().size(), 1u) << "one hand-over, one document";

    // A colour image refuses the analyses but not the enhancement.
    CDib colour;
    colour.CreateImage(0, 24, 255, 16, 16);
    doc->SetImage(colour);
    frame->SendMessage(lanix::WM_ANALYSIS_MODE, 2, 0);
    // The refusal is already told while the message is being handled, so the box is counted before
    // the event loop runs. The checks after Pump then show that no switch was posted either.
    ASSERT_EQ(doubles.boxes->Count(174), 1);
    Pump();
    EXPECT_EQ(frame->MDIGetActive()->GetActiveDocument(), doc);
    EXPECT_EQ(doc->GetAnalyse()->type, 0);
    frame->SendMessage(lanix::WM_ANALYSIS_MODE, 1, 0);
    Pump();
    EXPECT_EQ(doc->GetAnalyse()->type, lanix::CAnalyse::Enhancement);
}

// A 12-bit gel travels in a 16-bit buffer: the block's depth and window make
// its display, not the buffer's 16 bits (which showed it all white).
TEST_F(LanixShellTest, AHandedOverTwelveBitGelShowsThroughItsWindow)
{
    ASSERT_TRUE(Start(Switches(QString(), 0)));
    CDib gel;
    gel.CreateGreyWedge(40, 20, 12, false, true, true);
    // Every pixel starts at 300; then the right half of row 10 is raised to 3500. An index is y *
    // 40 + x, so the band runs from 10 * 40 + 20 = 420 to 439.
    std::vector<double> values(40 * 20, 300.0);
    for (int x = 20; x < 40; ++x)
        values[size_t(10 * 40 + x)] = 3500.0;
    gel.SetPixelsFromArray(values);
    CKDDataExchange(0).CopyToClipboard(nullptr, 0, *gel.GetImage(), CImageRecord(), 0, 4095, 1.0f, 1, 0, 0);
    doubles.clock->Advance(2000);
    Pump();
    auto* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CDib* image = view->GetDocument()->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFullScale(), 4095);
    const CBaseDib* display = image->GetDisplayImage();
    ASSERT_NE(display, nullptr);
    const int background = display->GetPixel(0, 0);
    const int band = display->GetPixel(30, 10);
    // The display maps 0 to 4095 onto 0 to 255: 300 * 255 / 4095 is 18 and, for the band, 3500 *
    // 255 / 4095 is 217 in whole numbers. The tolerance of 2 allows for a different rounding.
    EXPECT_NEAR(background, 300 * 255 / 4095, 2);
    EXPECT_NEAR(band, 3500 * 255 / 4095, 2);
}

TEST_F(LanixShellTest, LoginThroughTheSharedAuditSessionAndTheInactivityTimer)
{
    const QString folder = m_dir.path() + "/audit";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_NO_FATAL_FAILURE(MakeUsers(folder));

    int prompts = 0;
    QStringList passwords{QStringLiteral("wrong"), QStringLiteral("Ritapw")};
    // Gives the wrong password first, then the right one, and cancels once the list is empty. It
    // holds references to locals of this test, so it must be taken out before the test returns.
    lanix::CMainFrame::DefaultLoginPrompt() = [&](QString& name, QString& password) {
        ++prompts;
        if (passwords.isEmpty())
            return false;
        name = QStringLiteral("Rita");
        password = passwords.takeFirst();
        return true;
    };
    ASSERT_TRUE(Start(Switches(QString(), 0, folder)));
    EXPECT_FALSE(frame->CheckUserRight(2, false)) << "nobody logged in";
    // With true the call asks for a login when nobody is logged in. The wrong password brings the
    // message and a second prompt within the same call, hence two prompts for one test of a right.
    EXPECT_TRUE(frame->CheckUserRight(2, true)) << "the login is asked for, then the right is tested";
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(doubles.boxes->Count(474), 1) << "the wrong password is told with this program's text";
    EXPECT_EQ(frame->LoginState().GetUserName(), "Rita");
    EXPECT_TRUE(frame->CheckUserRight(0, false)) << "a reviewer may change data";
    EXPECT_FALSE(frame->CheckUserRight(1, false)) << "but not approve";
    EXPECT_FALSE(frame->CheckUserRight(5, false));
    EXPECT_TRUE(frame->IsInactivityTimerRunning());
    EXPECT_EQ(frame->InactivityPeriod(), 60000u);

    // Idle with a modal dialog open: once the countdown runs out the timer
    // ticks every second; when the frame is free again the user is logged out
    // and asked to log in.
    frame->EnableWindow(FALSE);
    // Sends the timer message by hand until the period changes. The limit of 200 ends the loop if
    // the period never does, and the check after it then fails.
    for (int i = 0; i < 200 && frame->InactivityPeriod() == 60000u; ++i)
        frame->SendMessage(WM_TIMER, lanix::CMainFrame::kInactivityTimer, 0);
    EXPECT_EQ(frame->InactivityPeriod(), 1000u);
    EXPECT_EQ(frame->LoginState().GetUserName(), "Rita");
    frame->EnableWindow(TRUE);
    // The first tick with the frame enabled logs the user out and asks for a login. The password
    // list is empty by now, so the prompt is cancelled, nobody is logged in and the timer stops.
    frame->SendMessage(WM_TIMER, lanix::CMainFrame::kInactivityTimer, 0);
    EXPECT_FALSE(frame->LoginState().HasUser());
    EXPECT_EQ(prompts, 3) << "the login is asked again (and cancelled here)";
    EXPECT_FALSE(frame->IsInactivityTimerRunning());
    lanix::CMainFrame::DefaultLoginPrompt() = nullptr;
}

namespace {

using lanix::CAnalyse;

TEST_F(LanixShellTest, SavingTheImageWritesItsBlocksAndTheRecordTextBesideBmpAndJpegOnly)
{
    MakeApp();
    CImageDoc doc;
    ASSERT_TRUE(doc.OpenImageFile(GelTiff("saved")));
    doc.m_palette.assign(1024, 0);
    // The palette has 256 entries of four bytes in the order blue, green, red and a fourth byte.
    // Only the red byte is filled, falling from 255 in entry 0 to 0 in entry 255, so a palette
    // that was lost or shifted would not compare equal after the TIFF is read back.
    for (int k = 0; k < 256; ++k)
        doc.m_palette[size_t(4 * k + 2)] = uint8_t(255 - k);
    doc.m_nPaletteCode = 3;
    doc.m_imageRecord.SetImageName(QStringLiteral("before"));
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    const QString bmp = m_dir.path() + "/copy.Bmp", tif = m_dir.path() + "/deep.Tif";
    // Three answers for three calls of SaveImage, each with the number of the file type chosen in
    // the dialog. The folder of the last path does not exist, so that write must fail.
    dialogs->ChooseFile(bmp, 3).ChooseFile(tif, 2).ChooseFile(m_dir.path() + "/missing/x.Tif", 2);
    const auto previous = oz::InstallCommonDialogService(dialogs);
    EXPECT_TRUE(doc.SaveImage());
    EXPECT_TRUE(doc.SaveImage());
    EXPECT_FALSE(doc.SaveImage());
    oz::InstallCommonDialogService(previous);

    // A 12-bit image offers the full list: 16-bit TIFF, BMP, JPEG, APX.
    ASSERT_EQ(dialogs->fileRequests.size(), 3u);
    EXPECT_EQ(dialogs->fileRequests[0].filter, app->LoadText(230));
    EXPECT_TRUE(QFile::exists(bmp));
    // A BMP cannot carry the record, so the text file is written beside it. The TIFF holds the
    // record and the palette itself and gets no such file.
    EXPECT_TRUE(QFile::exists(m_dir.path() + "/copy.GLP"));
    EXPECT_TRUE(QFile::exists(tif));
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/deep.GLP"));
    EXPECT_EQ(doubles.boxes->Count(231), 1) << "the failed write is reported";

    // The TIFF carries the palette block and the record named after the file.
    CImageDoc reread;
    ASSERT_TRUE(reread.OpenImageFile(tif));
    EXPECT_EQ(reread.m_nPaletteCode, 3);
    EXPECT_EQ(reread.m_palette, doc.m_palette);
    // Saving renames the record: the name set as "before" has become the path of the written file
    // without its extension.
    EXPECT_EQ(reread.m_imageRecord.GetImageName(), m_dir.path() + "/deep");
}

TEST_F(LanixShellTest, ATemplateOpensTheWindowOfItsType)
{
    const QString gel = GelTiff("templated");
    ASSERT_TRUE(Start(Switches(gel, 0)));
    Pump();
    auto* first = dynamic_cast<lanix::CImageSplitter*>(frame->MDIGetActive());
    ASSERT_NE(first, nullptr);
    auto* doc = dynamic_cast<CImageDoc*>(first->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    // Kind 0 in the switches leads to the molecular-weight window, so the template has a different
    // analysis to replace.
    EXPECT_EQ(doc->GetAnalyse()->type, CAnalyse::MolecularWeight);

    CImageDoc source;
    // This document only serves to write the template and is never shown. Its type and mode differ
    // from those of the open window, so both can be recognised after the template is loaded.
    source.GetAnalyse()->type = CAnalyse::OpticalDensity;
    source.GetAnalyse()->SetOdMode(1);
    const QString par = m_dir.path() + "/free.Par";
    ASSERT_TRUE(source.SaveTemplateArchive(par));

    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    dialogs->files.emplace_back(std::nullopt); // the first request is cancelled
    dialogs->ChooseFile(par);
    const auto previous = oz::InstallCommonDialogService(dialogs);
    // Mode 6 asks for a template file. The first answer in the script is a cancel, so this message
    // must leave the window, its document and its analysis as they are; the same message again
    // then gets the real file.
    frame->SendMessage(lanix::WM_ANALYSIS_MODE, 6, 0);
    Pump();
    EXPECT_EQ(frame->MDIGetActive(), first) << "a cancelled template keeps the window";
    frame->SendMessage(lanix::WM_ANALYSIS_MODE, 6, 0);
    Pump();
    oz::InstallCommonDialogService(previous);

    auto* second = dynamic_cast<lanix::CImageSplitter*>(frame->MDIGetActive());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The template changes the analysis and opens the window that belongs to it, but the document
    // with its image stays the same object.
    EXPECT_EQ(second->GetActiveDocument(), doc);
    EXPECT_TRUE(doc->m_bTemplateLoaded);
    EXPECT_EQ(doc->GetAnalyse()->type, CAnalyse::OpticalDensity);
    EXPECT_EQ(doc->GetAnalyse()->odMode, 1);
    ASSERT_NE(second->GetFunctionsView(), nullptr);
    EXPECT_EQ(second->GetFunctionsView()->m_nPanelKind, 2);
    EXPECT_EQ(doc->m_strTemplatePath, par);
}

} // namespace

namespace {

using lanix::CSelectFunction;

// Tests the decision alone, without a window. In the table lParam is not 0 only where the mode is
// 0: it is then 1 when the enhancement is left and 2 when an analysis is left. With nothing open,
// closing gives mode 0 and lParam 0, which closes the window together with its document.
TEST(FunctionSelection, AButtonOfTheCurrentFunctionClosesThePanelInstead)
{
    struct Case
    {
        uint8_t current;
        UINT id;
        WPARAM mode;
        LPARAM lParam;
        // The user right that goes with the button: 0 for the analyses and the template, 3 for the
        // enhancement. The close button, id 2, has -1.
        int right;
    } cases[] = {
        {CSelectFunction::None, CSelectFunction::IDC_MOLECULAR_WEIGHT, 2, 0, 0},
        {CSelectFunction::MolecularWeight, CSelectFunction::IDC_MOLECULAR_WEIGHT, 0, 2, 0},
        {CSelectFunction::Enhancement, CSelectFunction::IDC_ENHANCEMENT, 0, 1, 3},
        {CSelectFunction::None, CSelectFunction::IDC_ENHANCEMENT, 1, 0, 3},
        {CSelectFunction::MolecularWeight, CSelectFunction::IDC_OD_FREE_FORM, 4, 0, 0},
        {CSelectFunction::OdGrid, CSelectFunction::IDC_OD_GRID, 0, 2, 0},
        {CSelectFunction::None, CSelectFunction::IDC_COLONIES, 7, 0, 0},
        {CSelectFunction::Colonies, CSelectFunction::IDC_LOAD_TEMPLATE, 6, 0, 0},
        {CSelectFunction::None, 2, 0, 0, -1},
        {CSelectFunction::OdLanes, 2, 0, 2, -1},
    };
    for (const Case& c : cases) {
        CSelectFunction panel;
        panel.SetCurrentFunction(c.current);
        CSelectFunction::SAction action;
        ASSERT_TRUE(panel.ActionOf(c.id, action)) << c.id;
        EXPECT_EQ(action.mode, c.mode) << c.id << " with " << int(c.current);
        EXPECT_EQ(action.lParam, c.lParam) << c.id << " with " << int(c.current);
        EXPECT_EQ(action.right, c.right) << c.id;
    }
    CSelectFunction panel;
    CSelectFunction::SAction action;
    // The help button changes no mode, so ActionOf returns false for it and there is no action to
    // carry out.
    EXPECT_FALSE(panel.ActionOf(CSelectFunction::IDC_HELP_BUTTON, action));
}

TEST_F(LanixShellTest, ThePlainWindowsPanelSwitchesIntoAnAnalysisAfterTheRightsTest)
{
    const QString gel = GelTiff("panel");
    ASSERT_TRUE(Start(Switches(QString(), 0)));
    // Opened through the template and not by a switch, because a start image would be followed by
    // a change of mode and the plain window with its panel would be gone.
    app->GetTemplateOf(129)->OpenDocumentFile(gel);
    Pump();
    auto* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CSelectFunction* panel = view->GetSelectFunction();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsWindowVisible());
    // Each function shows its picture over a face of the button's size.
    for (UINT id : {CSelectFunction::IDC_MOLECULAR_WEIGHT, CSelectFunction::IDC_COLONIES, CSelectFunction::IDC_ENHANCEMENT,
                    CSelectFunction::IDC_OD_LANES, CSelectFunction::IDC_OD_FREE_FORM, CSelectFunction::IDC_OD_GRID}) {
        auto* button = dynamic_cast<CButtonST*>(panel->GetDlgItem(int(id)));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->HasOverlayIcon()) << id;
        CRect face;
        button->GetClientRect(&face);
        ASSERT_TRUE(button->HasBitmap()) << id;
        // The face must have exactly the size of the button's client area; a face of another size
        // would leave a margin or be cut.
        EXPECT_EQ(CSize(button->GetBitmapIn().Width(), button->GetBitmapIn().Height()), face.Size()) << id;
    }
    SaveShellShot(frame, "lanix_plain_window.png");
    SaveShellShot(panel, "lanix_function_selection.png");

    // The image is drawn right of the panel.
    CRect panelRect, client;
    panel->GetWindowRect(&panelRect);
    view->GetClientRect(&client);
    EXPECT_LT(panelRect.Width(), client.Width() / 2);

    // The command message stands for a click on the button. Outside the audit mode the test of the
    // right passes without a login, so the switch follows at once.
    panel->SendMessage(WM_COMMAND, CSelectFunction::IDC_COLONIES, 0);
    Pump();
    auto* splitter = dynamic_cast<lanix::CImageSplitter*>(frame->MDIGetActive());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(dynamic_cast<CImageDoc*>(splitter->GetActiveDocument())->GetAnalyse()->type, CAnalyse::Colonies);
    EXPECT_EQ(splitter->GetFunctionsView()->m_nPanelKind, 4);
}

TEST_F(LanixShellTest, InTheAuditModeThePanelAsksTheRightAtTheClick)
{
    const QString folder = m_dir.path() + "/audit";
    ASSERT_TRUE(QDir().mkpath(folder));
    int prompts = 0;
    lanix::CMainFrame::DefaultLoginPrompt() = [&](QString&, QString&) {
        ++prompts;
        return false; // cancelled
    };
    // An audit archive of a gel (read outside the audit mode), opened into a plain window.
    CImageDoc source;
    // The TIFF is read before the start, because the audit mode set by the switch would refuse it.
    ASSERT_TRUE(source.OpenImageFile(GelTiff("audit-source")));
    ASSERT_TRUE(Start(Switches(QString(), 0, folder)));
    lanix::CImageDoc* opened = nullptr;
    {
        CBaseDib* buffer = source.GetImage()->GetImage();
        const QString cfr = m_dir.path() + "/gel.CFR";
        CFile file(cfr, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store, 4096);
        source.m_auditRecord.Serialize(ar, buffer);
        // The archive buffers up to 4096 bytes and writes the rest when it is closed, so it must
        // be closed before its file, and the file before the template opens it.
        ar.Close();
        file.Close();
        // The template opens the archive directly, with nobody logged in. The count of prompts
        // below therefore comes from the clicks alone.
        opened = dynamic_cast<CImageDoc*>(app->GetTemplateOf(129)->OpenDocumentFile(cfr));
    }
    ASSERT_NE(opened, nullptr);
    Pump();
    auto* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CSelectFunction* panel = view->GetSelectFunction();
    ASSERT_NE(panel, nullptr);
    CMDIChildWnd* plain = frame->MDIGetActive();
    for (UINT id : {CSelectFunction::IDC_MOLECULAR_WEIGHT, CSelectFunction::IDC_ENHANCEMENT,
                    CSelectFunction::IDC_LOAD_TEMPLATE})
        panel->SendMessage(WM_COMMAND, id, 0);
    Pump();
    EXPECT_EQ(prompts, 3) << "each click asks for the login";
    // With each login cancelled the right is not granted, so no change of mode may be sent and the
    // plain window is still the active one.
    EXPECT_EQ(frame->MDIGetActive(), plain) << "nothing was switched";
    lanix::CMainFrame::DefaultLoginPrompt() = nullptr;
}

} // namespace

namespace {

using lanix::CDlgToolbarView;

TEST_F(LanixShellTest, TheImagePanesStripStepsTheZoomAndHidesWhatTheWindowHasNot)
{
    const QString gel = GelTiff("strip");
    ASSERT_TRUE(Start(Switches(gel, 1))); // optical density
    Pump();
    auto* splitter = dynamic_cast<lanix::CImageSplitter*>(frame->MDIGetActive());
    ASSERT_NE(splitter, nullptr);
    lanix::CFormImageView* pane = splitter->GetImageView();
    ASSERT_NE(pane, nullptr);
    CDlgToolbarView& strip = pane->Toolbar();
    ASSERT_NE(strip.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(strip.IsDisplayMwHidden()) << "no molecular weights in an optical-density window";
    EXPECT_FALSE(strip.Button(CDlgToolbarView::IDC_DISPLAY_MW).IsWindowVisible());
    for (UINT id : {CDlgToolbarView::IDC_OPTIMAL, CDlgToolbarView::IDC_SCALE, CDlgToolbarView::IDC_PRINT,
                    CDlgToolbarView::IDC_CLIPBOARD, CDlgToolbarView::IDC_ZOOM_UP, CDlgToolbarView::IDC_ZOOM_DOWN,
                    CDlgToolbarView::IDC_POLARITY, CDlgToolbarView::IDC_SAVE_SCREEN})
        EXPECT_TRUE(strip.Button(id).HasBitmap()) << "the picture of button " << id;
    // The kit's first picture is the one under the pointer: Print's hot 189, not its normal 191.
    CBitmap hot;
    ASSERT_TRUE(hot.LoadBitmap(189));
    EXPECT_EQ(strip.Button(CDlgToolbarView::IDC_PRINT).GetBitmapIn().m_image, hot.m_image);
    SaveShellShot(splitter, "lanix_analysis_window_strip.png");
    SaveShellShot(&strip, "lanix_image_strip.png");

    // Eight steps up reach 300 %, a ninth does nothing; down stops at 25 %.
    for (int i = 0; i < 9; ++i)
        strip.SendMessage(WM_COMMAND, CDlgToolbarView::IDC_ZOOM_UP, 0);
    EXPECT_EQ(strip.GetZoom(), 300);
    // The strip keeps the zoom in percent and the image control keeps it as a factor: 300 there is
    // 3.0 here, and 25 is 0.25.
    EXPECT_DOUBLE_EQ(pane->ImageControl().GetZoom(), 3.0);
    for (int i = 0; i < 12; ++i)
        strip.SendMessage(WM_COMMAND, CDlgToolbarView::IDC_ZOOM_DOWN, 0);
    EXPECT_EQ(strip.GetZoom(), 25);
    EXPECT_DOUBLE_EQ(pane->ImageControl().GetZoom(), 0.25);

    strip.SendMessage(WM_COMMAND, CDlgToolbarView::IDC_SCALE, 0);
    EXPECT_TRUE(pane->ImageControl().IsFitToWindow());

    // Right to left from the zoom: the buttons close up where one is hidden.
    CRect scale, optimal, clipboard;
    strip.Button(CDlgToolbarView::IDC_SCALE).GetWindowRect(&scale);
    strip.Button(CDlgToolbarView::IDC_OPTIMAL).GetWindowRect(&optimal);
    strip.Button(CDlgToolbarView::IDC_CLIPBOARD).GetWindowRect(&clipboard);
    EXPECT_EQ(optimal.right + 10, scale.left);
    // The button for the molecular weights has its place between these two. It is hidden in this
    // window, so the clipboard button moves up and keeps the usual gap of 10 pixels to its new
    // neighbour.
    EXPECT_EQ(clipboard.right + 10, optimal.left);
}

TEST_F(LanixShellTest, ANarrowImagePaneKeepsEveryButtonOfItsStripInside)
{
    ASSERT_TRUE(Start(Switches(GelTiff("narrow"), 0))); // molecular weight
    Pump();
    auto* splitter = dynamic_cast<lanix::CImageSplitter*>(frame->MDIGetActive());
    ASSERT_NE(splitter, nullptr);
    CDlgToolbarView& strip = splitter->GetImageView()->Toolbar();
    ASSERT_NE(strip.GetSafeHwnd(), nullptr);
    CRect bar;
    strip.GetWindowRect(&bar);
    // The captions as the wide strip shows them.
    std::map<UINT, QString> captions;
    // A wide strip keeps the 10-pixel gaps; a strip of half a small screen
    // narrows its buttons instead of pushing "Print" and "Clipboard" out.
    // A caption that would be cut or broken over two lines (the strip is one
    // line high) gives way to the picture alone and becomes the button's
    // tip; it comes back when the strip widens again.
    for (int width : {1200, 420, 1200}) {
        SCOPED_TRACE(width);
        // Laid out while the strip is hidden, as when its window is made.
        strip.ShowWindow(SW_HIDE);
        strip.MoveWindow(0, 0, width, bar.Height());
        strip.LayoutButtons();
        strip.ShowWindow(SW_SHOW);
        CRect client, zoom;
        strip.GetClientRect(&client);
        // The zoom box stands at the right end of the strip. Its left edge is the limit for the
        // buttons, which are laid out leftwards from it.
        strip.GetDlgItem(CDlgToolbarView::IDC_ZOOM)->GetWindowRect(&zoom);
        strip.ScreenToClient(&zoom);
        std::vector<CRect> shown;
        // The order is from right to left, as the strip lays the buttons out. The last entry of
        // the list of shown buttons is therefore the right-hand neighbour of the one being tested.
        for (UINT id : {CDlgToolbarView::IDC_SCALE, CDlgToolbarView::IDC_OPTIMAL, CDlgToolbarView::IDC_DISPLAY_MW,
                        CDlgToolbarView::IDC_CLIPBOARD, CDlgToolbarView::IDC_POLARITY, CDlgToolbarView::IDC_PRINT}) {
            CButtonST& button = strip.Button(id);
            // A button may be hidden because the window has no use for it, but Print and Clipboard
            // must be there at each width.
            if (!button.IsWindowVisible()) {
                EXPECT_NE(id, UINT(CDlgToolbarView::IDC_PRINT));
                EXPECT_NE(id, UINT(CDlgToolbarView::IDC_CLIPBOARD));
                continue;
            }
            CRect r;
            button.GetWindowRect(&r);
            strip.ScreenToClient(&r);
            EXPECT_GE(r.left, client.left) << id;
            EXPECT_LE(r.right, zoom.left) << id;
            for (const CRect& other : shown)
                EXPECT_TRUE(r.right <= other.left || other.right <= r.left) << id << " overlaps";
            if (width == 1200 && !shown.empty()) {
                EXPECT_EQ(r.right + 10, shown.back().left) << id;
            }
            const QString caption = button.GetWindowText();
            if (width == 1200) {
                // The first pass at 1200 finds no entry and stores the caption. The last pass,
                // after the narrow one, compares with it, so the wide width has to come first in
                // the list of widths.
                if (captions.count(id)) {
                    EXPECT_EQ(caption, captions[id]) << id << " takes its caption back";
                }
                captions[id] = caption;
            } else if (caption.isEmpty()) {
                // A button without a text must have had one in the wide strip, and that text must
                // now be its tip.
                EXPECT_FALSE(captions[id].isEmpty()) << id;
                ASSERT_NE(button.GetWidget(), nullptr);
                EXPECT_EQ(button.GetWidget()->toolTip(), captions[id]) << id;
            } else {
                // The text is measured with the button's own font, as another font would give
                // another width. The old font is selected back before the device context goes.
                CClientDC dc(&button);
                CFont* old = dc.SelectObject(button.GetFont());
                const int text = dc.GetTextExtent(caption).cx;
                dc.SelectObject(old);
                // The caption stands beside the picture with 3 pixels between them, so both
                // together have to fit the width of the button.
                const int picture = button.HasBitmap() ? button.GetBitmapIn().Width() + 3 : 0;
                EXPECT_LE(picture + text, r.Width()) << id << " shows its caption on one line";
            }
            shown.push_back(r);
        }
    }
    SaveShellShot(&strip, "lanix_strip_narrow.png");
}

} // namespace

TEST_F(LanixShellTest, PseudoColoursComeFromTheLastDesignOrTheDefaultAndKindFourCrosswise)
{
    MakeApp();
    CImageDoc doc;
    // The palette is the design's table reversed: its last entry (blue,
    // green, red) is the design's start colour.
    const auto last = [&doc] { return std::vector<uint8_t>(doc.m_palette.end() - 4, doc.m_palette.end() - 1); };
    doc.LoadPseudoColors(0);
    ASSERT_EQ(doc.m_palette.size(), 1024u);
    EXPECT_EQ(last(), (std::vector<uint8_t>{13, 19, 255})) << "the default design starts in red";
    EXPECT_EQ(doc.m_nPaletteCode, 0);

    CGradient saved;
    // A start colour unlike the default's shows which design was loaded: red 10, green 20 and blue
    // 250 come back as 250, 20, 10 in the palette's byte order.
    saved.SetStartPegColour(RGB(10, 20, 250));
    {
        // The inner block ends the archive and then the file, in reverse order of declaration, so
        // that the design is completely written before LoadPseudoColors reads it.
        CFile file(app->WorkingPath(QStringLiteral("PseudoColor.tmp")), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        saved.Serialize(ar);
    }
    doc.LoadPseudoColors(0);
    EXPECT_EQ(last(), (std::vector<uint8_t>{250, 20, 10})) << "the user's last design";

    CGradient preset;
    COLORREF start = 0, end = 0;
    ASSERT_TRUE(preset.ApplyPresetKind(4, start, end));
    doc.LoadPseudoColors(4);
    // For kind 4 the last palette entry is the preset's end colour, where the designs above have
    // their start colour. Its table thus runs the other way round.
    EXPECT_EQ(last(), (std::vector<uint8_t>{GetBValue(end), GetGValue(end), GetRValue(end)}));
    EXPECT_EQ(doc.m_nPaletteCode, 4);
}
