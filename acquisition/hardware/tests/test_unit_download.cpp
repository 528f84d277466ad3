// The networked unit's download panel against a local FTP server: listing
// with previews and dates, downloads with side files and renaming, a transfer
// that breaks off, hostile names, deletion, logins, the document's image
// limit and the connection-parameters panel; and the address and name rules.
#include "acquisition/hardware/DlgTovixConnection.h"
#include "acquisition/hardware/UnitEnv.h"
#include "acquisition/hardware/UnitFiles.h"
#include "acquisition/ui/ProgressDlg.h"
#include "platform/resources/Resources.h"
#include "platform/testing/FtpTestServer.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

using oz::unit::UniqueTarget;

namespace {

// A failed ASSERT returns from this helper alone, so the calling test is marked as failed but runs
// on. An existing file of the same name is overwritten.
void PutUnitFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A small KDI preview: "KD", width and height (16 bits each), 8-bit pixels.
QByteArray UnitPreviewKdi(int width, int height)
{
    // Width and height go low byte first: 40 becomes 0x28, 0x00.
    QByteArray bytes("KD");
    for (int v : {width, height}) {
        bytes += char(v & 0xFF);
        bytes += char(v >> 8);
    }
    // Each row is the same ramp from black to white: with a width of 8, x = 3 gives 3 * 255 / 7 =
    // 109 and x = 7 gives 255. The max() keeps a one-pixel width from dividing by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes += char((x * 255) / std::max(1, width - 1));
    return bytes;
}

// Gives bytes that can be recomputed for comparison: seed 1 starts 1, 14, 27 and wraps at 256.
// Neighbouring bytes differ, so a lost or shifted byte shows up, and another seed gives other
// contents.
QByteArray UnitImageBytes(int size, char seed)
{
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 13);
    return bytes;
}

// Fixture with three folders: "unit" is what the server offers, "ftp" receives the previews and
// "images" the downloads. The environment's callbacks read the members below at the time of the
// call, so a test can change settings, heldImages or cameraReady between two panel commands
// without building the panel again.
class UnitDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 1200, 700), nullptr, 0));
        for (const QString& name : {QStringLiteral("unit"), QStringLiteral("ftp"), QStringLiteral("images")})
            ASSERT_TRUE(QDir(work.path()).mkpath(name));
        unit = work.filePath(QStringLiteral("unit"));
        images = work.filePath(QStringLiteral("images"));
        PutUnitFile(unit + QStringLiteral("/A.TIF"), UnitImageBytes(9000, 1));
        PutUnitFile(unit + QStringLiteral("/A.TIZ"), UnitPreviewKdi(40, 30));
        PutUnitFile(unit + QStringLiteral("/A.STA"), "glp");
        PutUnitFile(unit + QStringLiteral("/A.STB"), "record");
        // The space and the accented letters make this name a test of quoting and character
        // encoding on the way to the server and back. It has no STB file on purpose, so one image
        // lacks a side file.
        PutUnitFile(unit + QStringLiteral("/Gel \u00e9t\u00e9 2.JPG"), UnitImageBytes(5000, 2));
        PutUnitFile(unit + QStringLiteral("/Gel \u00e9t\u00e9 2.JPZ"), UnitPreviewKdi(8, 8));
        PutUnitFile(unit + QStringLiteral("/Gel \u00e9t\u00e9 2.STA"), "side");
        PutUnitFile(unit + QStringLiteral("/notes.txt"), "not an image");

        // The environment is shared by the whole program, so it is cleared before the callbacks
        // are set; they go in through a reference, as a copy would leave the shared one untouched.
        oz::unit::ResetEnv();
        auto& env = oz::unit::Env();
        env.settings = [this] { return settings; };
        // Stores what the parameters panel hands over and counts the calls, so a test can tell one
        // save from none or several.
        env.saveSettings = [this](const QString& address, bool dns, bool login) {
            settings.address = address, settings.useDns = dns, settings.needLogin = login;
            ++saved;
        };
        env.cameraReady = [this] { return cameraReady; };
        env.imageCount = [this](CWnd*) { return heldImages; };
        // The path is recorded before onOpen runs, and onOpen runs inside the download. A test can
        // thus look at the panel, or send it further commands, while a transfer is still under
        // way.
        env.openImage = [this](CWnd*, const QString& path) {
            opened << path;
            if (onOpen)
                onOpen();
            return true;
        };
        env.imageFolder = [this] { return images; };
        settings.address = QStringLiteral("127.0.0.1");
        settings.useDns = false;
    }
    void TearDown() override
    {
        // The callbacks hold a pointer to this fixture, so they are removed before it goes away.
        oz::unit::ResetEnv();
        view.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }

    // Starts the server and opens the panel on it.
    bool Start(const oz::test::CFtpTestServer::Options& options = {})
    {
        // The server is created before anything can fail, so a test may read server->Errors() in
        // its message even when this returns false. Port 0 means that the server did not start.
        server = std::make_unique<oz::test::CFtpTestServer>(unit, options);
        if (server->Port() == 0)
            return false;
        // The port is known only once the server runs, and the panel has to find it in the
        // environment before it connects.
        oz::unit::Env().port = server->Port();
        panel = std::make_unique<CDlgTovixConnection>();
        panel->SetDownloadFolder(work.filePath(QStringLiteral("ftp")) + QLatin1Char('/'));
        if (!panel->CreateModeless(&view))
            return false;
        panel->ShowWindow(SW_SHOW);
        return true;
    }

    // The first column in the order shown, which is also the order in which selected rows are
    // downloaded.
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < panel->GetList().GetItemCount(); ++i)
            rows << panel->GetList().GetItemText(i, 0);
        return rows;
    }

    // Sets or clears the selection of every row, so an earlier selection does not linger. Names
    // that are not in the list are ignored without an error, and the mask leaves the other item
    // states alone.
    void Select(const QStringList& names)
    {
        CListCtrl& list = panel->GetList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            list.SetItemState(i, names.contains(list.GetItemText(i, 0)) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }

    // Hidden files are included so that leftovers under a dotted name are seen too. The list is
    // sorted by name, which lets tests compare it as a whole; a folder that does not exist gives
    // an empty list.
    QStringList Files(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder view;
    QTemporaryDir work;
    QString unit, images;
    oz::unit::UnitSettings settings;
    int saved = 0;
    bool cameraReady = false;
    int heldImages = 0;
    QStringList opened;
    std::function<void()> onOpen;
    std::unique_ptr<oz::test::CFtpTestServer> server;
    // Members are destroyed in reverse order, so the panel goes before the server it talks to, and
    // both before the temporary folder. Keep these two last.
    std::unique_ptr<CDlgTovixConnection> panel;
};

} // namespace

TEST(UnitFileNames, AddressTextAndFields)
{
    struct Case { const char* text; std::array<uint8_t, 4> fields; };
    // Each part keeps its low byte: 1234 becomes 210, 300 becomes 44, 256 becomes 0 and -1 becomes
    // 255. A part that is no number reads as 0, and the space after the last 4 does no harm.
    const Case cases[] = {
        {"192.168.10.20", {192, 168, 10, 20}},
        {"1234", {0, 0, 0, 1234 & 0xFF}},          // no full stop: all in the last field
        {"300.256.-1.7", {300 & 0xFF, 0, 255, 7}},  // low bytes of what each part reads as
        {"10.x.3.4 ", {10, 0, 3, 4}},
        {"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oz::unit::AddressFields(QString::fromLatin1(c.text)), c.fields) << c.text;
    EXPECT_EQ(oz::unit::AddressText({10, 0, 0, 255}), QStringLiteral("10.0.0.255"));

    // The companion's name swaps the last letter of the extension for Z. A side file replaces just
    // what follows the last full stop, so "gel.v2" stays whole.
    EXPECT_EQ(oz::unit::CompanionName(QStringLiteral("A.TIF")), QStringLiteral("A.TIZ"));
    EXPECT_EQ(oz::unit::SideFileName(QStringLiteral("gel.v2.TIF"), QStringLiteral("STA")), QStringLiteral("gel.v2.STA"));
    // Patterns ignore case, and the star needs at least one character: a bare ".TIF" is no image
    // name.
    EXPECT_TRUE(oz::unit::MatchesPattern(QStringLiteral("a.tif"), QStringLiteral("*.TIF")));
    EXPECT_FALSE(oz::unit::MatchesPattern(QStringLiteral("A.TIZ"), QStringLiteral("*.TIF")));
    EXPECT_FALSE(oz::unit::MatchesPattern(QStringLiteral(".TIF"), QStringLiteral("*.TIF")));
}

TEST(UnitFileNames, TakenTargetsGetTheNextFreeNumber)
{
    QTemporaryDir dir;
    const QString wanted = dir.filePath(QStringLiteral("A.TIF"));
    UniqueTarget t = oz::unit::MakeUniqueTarget(wanted);
    EXPECT_EQ(t.kind, UniqueTarget::Free);
    EXPECT_EQ(t.path, wanted);
    // With the plain name and number 1 taken, the next free one is 2. displayName keeps the name
    // first asked for, while newName and path carry the number.
    PutUnitFile(wanted, "x");
    PutUnitFile(dir.filePath(QStringLiteral("A_1.TIF")), "x");
    t = oz::unit::MakeUniqueTarget(wanted);
    EXPECT_EQ(t.kind, UniqueTarget::Renamed);
    EXPECT_EQ(t.newName, QStringLiteral("A_2.TIF"));
    EXPECT_EQ(t.displayName, QStringLiteral("A.TIF"));
    EXPECT_EQ(t.path, dir.filePath(QStringLiteral("A_2.TIF")));
    // A_2.TIF was proposed but not created, so the loop starts at 2. With 1 to 254 taken the
    // search gives up instead of going on to 255.
    for (int i = 2; i <= 254; ++i)
        PutUnitFile(dir.filePath(QStringLiteral("A_%1.TIF").arg(i)), "x");
    EXPECT_EQ(oz::unit::MakeUniqueTarget(wanted).kind, UniqueTarget::Exhausted);
}

TEST_F(UnitDownload, ConnectListsImagesWithDatesAndPreviews)
{
    ASSERT_TRUE(Start()) << server->Errors().toStdString();
    EXPECT_FALSE(panel->GetList().IsWindowVisible());
    panel->OnConnect();
    EXPECT_TRUE(panel->GetList().IsWindowVisible());
    EXPECT_TRUE(panel->GetDlgItem(CDlgTovixConnection::IDC_DOWNLOAD)->IsWindowVisible());
    EXPECT_EQ(panel->GetServer(), QStringLiteral("127.0.0.1"));
    // The patterns in order (BMP, JPG, TIF); no companion, side file or other file.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Gel \u00e9t\u00e9 2.JPG"), QStringLiteral("A.TIF")}));
    // The date column must be filled and agree with the date the panel keeps for the same row.
    EXPECT_FALSE(panel->GetList().GetItemText(1, 1).isEmpty());
    EXPECT_EQ(panel->GetList().GetItemText(1, 1), panel->GetCreationDate(1));
    // The previews were fetched into the download folder.
    EXPECT_EQ(Files(work.filePath(QStringLiteral("ftp"))),
              (QStringList{QStringLiteral("A.TIZ"), QStringLiteral("Gel \u00e9t\u00e9 2.JPZ")}));
    EXPECT_TRUE(doubles.boxes->shown.empty());

    // Selecting a row shows its preview.
    Select({QStringLiteral("A.TIF")});
    ASSERT_NE(panel->GetPreview(), nullptr);
    EXPECT_EQ(panel->GetPreviewName(), QStringLiteral("A.TIF"));
    const QImage shot = oz::test::CWindowDriver::Capture(panel.get());
    EXPECT_FALSE(shot.isNull());
    // The picture is written to disk only on request through the environment variable; the capture
    // itself is checked in every run.
    if (std::getenv("OZ_SAVE_CAPTURES"))
        oz::test::CWindowDriver::SaveCapture(panel.get(), QDir(QString::fromLocal8Bit(std::getenv("OZ_SAVE_CAPTURES")))
                                               .filePath(QStringLiteral("unit_download_panel.png")));
}

TEST_F(UnitDownload, DownloadFetchesImageCompanionAndSideFilesThenOpensIt)
{
    ASSERT_TRUE(Start()) << server->Errors().toStdString();
    panel->OnConnect();
    Select({QStringLiteral("A.TIF"), QStringLiteral("Gel \u00e9t\u00e9 2.JPG")});
    // While the files arrive: busy, the progress window up with the file's
    // caption, and a second download or deletion only brings it forward.
    QStringList captions;
    // Called from inside OnDownload, once for each opened image. The nested commands must return
    // without opening a file, which the unchanged count shows.
    onOpen = [&] {
        EXPECT_TRUE(panel->IsBusy());
        ASSERT_NE(panel->GetProgressWindow(), nullptr);
        captions << panel->GetProgressWindow()->GetCaption();
        const int before = int(opened.size());
        panel->OnDownload();
        panel->OnDelete();
        EXPECT_EQ(opened.size(), before);
    };
    panel->OnDownload();
    // Later downloads in this test would otherwise run these checks again and add to the captions.
    onOpen = nullptr;
    // The files arrive in list order, JPG before TIF, although the test named A.TIF first when
    // selecting.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("ReceivingGel \u00e9t\u00e9 2.JPG"), QStringLiteral("ReceivingA.TIF")}));
    EXPECT_FALSE(panel->IsBusy());
    EXPECT_EQ(panel->GetProgressWindow(), nullptr);
    // The second image has no STB side file: that is no error.
    EXPECT_EQ(Files(images), (QStringList{QStringLiteral("A.STA"), QStringLiteral("A.STB"), QStringLiteral("A.TIF"),
                                          QStringLiteral("A.TIZ"), QStringLiteral("Gel \u00e9t\u00e9 2.JPG"),
                                          QStringLiteral("Gel \u00e9t\u00e9 2.JPZ"),
                                          QStringLiteral("Gel \u00e9t\u00e9 2.STA")}));
    QFile got(images + QStringLiteral("/A.TIF"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // The full 9000 bytes are compared, so a cut or text-converted transfer fails here.
    EXPECT_EQ(got.readAll(), UnitImageBytes(9000, 1));
    EXPECT_EQ(opened, (QStringList{QDir(images).filePath(QStringLiteral("Gel \u00e9t\u00e9 2.JPG")),
                                   QDir(images).filePath(QStringLiteral("A.TIF"))}));
    EXPECT_TRUE(doubles.boxes->shown.empty());

    // Again: the name is taken, OK takes A_1.TIF; a second time Cancel skips it.
    Select({QStringLiteral("A.TIF")});
    doubles.boxes->Answer(764, IDOK, 1);
    panel->OnDownload();
    EXPECT_TRUE(QFile::exists(images + QStringLiteral("/A_1.TIF")));
    // The companion and side files take the image's new number. Under their old names they would
    // overwrite those of the first A.TIF and leave A_1.TIF without any.
    EXPECT_TRUE(QFile::exists(images + QStringLiteral("/A_1.TIZ")));
    EXPECT_TRUE(QFile::exists(images + QStringLiteral("/A_1.STB")));
    ASSERT_EQ(doubles.boxes->shown.size(), 1u);
    EXPECT_TRUE(doubles.boxes->shown[0].text.contains(QStringLiteral("A_1.TIF name")));
    doubles.boxes->Answer(764, IDCANCEL);
    // The list still holds the paths of the downloads before; cleared, it shows that Cancel opens
    // nothing.
    opened.clear();
    panel->OnDownload();
    EXPECT_FALSE(QFile::exists(images + QStringLiteral("/A_2.TIF")));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UnitDownload, BrokenTransferLeavesNoFileAndReportsTheError)
{
    PutUnitFile(unit + QStringLiteral("/DROP.TIF"), UnitImageBytes(40000, 3));
    ASSERT_TRUE(Start()) << server->Errors().toStdString();
    panel->OnConnect();
    // The empty folder checked below proves that the download stopped only because DROP.TIF comes
    // before A.TIF in the list. The other way round, A.TIF would have been fetched and opened
    // before the break.
    Select({QStringLiteral("DROP.TIF"), QStringLiteral("A.TIF")});
    panel->OnDownload();
    ASSERT_EQ(doubles.boxes->shown.size(), 1u);
    EXPECT_EQ(doubles.boxes->shown[0].textId, 756u);
    EXPECT_TRUE(doubles.boxes->shown[0].text.startsWith(QStringLiteral("Error: ")));
    // Nothing of the broken file, and the download ended there.
    EXPECT_TRUE(Files(images).isEmpty()) << Files(images).join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(panel->IsBusy());
}

TEST_F(UnitDownload, HostileNamesAreNeitherListedNorWritten)
{
    oz::test::CFtpTestServer::Options options;
    options.hostileNames = true;
    ASSERT_TRUE(Start(options)) << server->Errors().toStdString();
    panel->OnConnect();
    // The same two rows as with an ordinary listing: the additional names are dropped and the good
    // ones stay.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Gel \u00e9t\u00e9 2.JPG"), QStringLiteral("A.TIF")}));
    // The previews go to the "ftp" folder, so a name that climbed one level up would leave its
    // file here; the next check covers a name given as an absolute path.
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("x.TIZ"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/abs.TIZ")));
    // SetUp makes only folders at this level, so any file found here was written outside its
    // proper place.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).size(), 0);
}

TEST_F(UnitDownload, DeleteRemovesTheImageAndItsFilesThenListsAgain)
{
    ASSERT_TRUE(Start()) << server->Errors().toStdString();
    panel->OnConnect();
    Select({QStringLiteral("A.TIF")});
    // Answering No must leave the unit untouched, even though the row is selected.
    doubles.boxes->Answer(848, IDNO, 1);
    panel->OnDelete();
    EXPECT_TRUE(QFile::exists(unit + QStringLiteral("/A.TIF")));
    doubles.boxes->Answer(848, IDYES);
    panel->OnDelete();
    // Yes removes four files for the one image: TIF, TIZ, STA and STB. Files of the other image
    // and the text file stay.
    EXPECT_EQ(Files(unit), (QStringList{QStringLiteral("Gel \u00e9t\u00e9 2.JPG"),
                                        QStringLiteral("Gel \u00e9t\u00e9 2.JPZ"),
                                        QStringLiteral("Gel \u00e9t\u00e9 2.STA"), QStringLiteral("notes.txt")}));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Gel \u00e9t\u00e9 2.JPG")});

    // The image gone from the unit behind the list's back: nothing else goes.
    Select({QStringLiteral("Gel \u00e9t\u00e9 2.JPG")});
    // Removed directly from the served folder, so the list still shows a row whose image is gone.
    // The image's failed deletion must keep its companion from being deleted.
    QFile::remove(unit + QStringLiteral("/Gel \u00e9t\u00e9 2.JPG"));
    panel->OnDelete();
    EXPECT_TRUE(QFile::exists(unit + QStringLiteral("/Gel \u00e9t\u00e9 2.JPZ")));
    // One question for each OnDelete: the No, the Yes and this last one.
    EXPECT_EQ(doubles.boxes->Count(848), 3);
}

TEST_F(UnitDownload, LoginIsSentOnlyWhenAsked)
{
    oz::test::CFtpTestServer::Options options;
    options.user = QStringLiteral("lab");
    options.password = QStringLiteral("pa55");
    ASSERT_TRUE(Start(options)) << server->Errors().toStdString();
    // User and password are stored but needLogin is still off, which shows that the option decides
    // and not the mere presence of a name.
    settings.user = QStringLiteral("lab");
    settings.password = QStringLiteral("pa55");
    panel->OnConnect();   // the login option is off: anonymous is refused
    ASSERT_EQ(doubles.boxes->shown.size(), 1u);
    EXPECT_EQ(doubles.boxes->shown[0].textId, 756u);
    // The error text is shown to the user, so the password must not appear in it.
    EXPECT_FALSE(doubles.boxes->shown[0].text.contains(QStringLiteral("pa55")));
    EXPECT_TRUE(Rows().isEmpty());
    settings.needLogin = true;
    panel->OnConnect();
    EXPECT_EQ(Rows().size(), 2);
    // Still the one box from the refused attempt: the second connection raised no message.
    EXPECT_EQ(doubles.boxes->shown.size(), 1u);
}

TEST_F(UnitDownload, CameraReadyAndFullDocumentLimitTransfers)
{
    ASSERT_TRUE(Start()) << server->Errors().toStdString();
    for (int i = 0; i < 4; ++i)
        PutUnitFile(unit + QStringLiteral("/B%1.BMP").arg(i), "bmp");
    panel->OnConnect();
    // Four BMP files and the two images from SetUp. BMP is the first pattern, so rows 0 to 3 are
    // the B files, all of them selected below.
    ASSERT_EQ(Rows().size(), 6);
    // A document holding 9 images takes the first 3 selected rows.
    heldImages = 9;
    Select({QStringLiteral("B0.BMP"), QStringLiteral("B1.BMP"), QStringLiteral("B2.BMP"), QStringLiteral("B3.BMP"),
            QStringLiteral("A.TIF")});
    panel->OnDownload();
    // The first three selected rows in list order (the unit's order within a pattern).
    ASSERT_EQ(opened.size(), 3);
    QStringList firstThree;
    for (int row = 0; row < 3; ++row)
        firstThree << QDir(images).filePath(panel->GetList().GetItemText(row, 0));
    EXPECT_EQ(opened, firstThree);
    // Row 3 is selected as well but lies past the limit, so it must not even be transferred.
    EXPECT_FALSE(QFile::exists(QDir(images).filePath(panel->GetList().GetItemText(3, 0))));
    // A full document: nothing is fetched and the user is told.
    heldImages = 12;
    opened.clear();
    panel->OnDownload();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(doubles.boxes->Count(329), 1);
    // With the camera ready, Connect does nothing and a download transfers nothing.
    heldImages = 0;
    cameraReady = true;
    // Emptied and made again, so that files from the earlier download cannot be mistaken for new
    // ones. The rows are still selected, which leaves the ready camera as the reason that nothing
    // arrives.
    QDir(images).removeRecursively();
    QDir().mkpath(images);
    panel->OnDownload();
    EXPECT_TRUE(Files(images).isEmpty());
    // With the list empty beforehand, a Connect that did go through would show up as new rows.
    panel->GetList().DeleteAllItems();
    panel->OnConnect();
    EXPECT_EQ(panel->GetList().GetItemCount(), 0);
}

TEST_F(UnitDownload, RowsBeyondTheDateTableKeepNoDate)
{
    // 258 files and the two images from SetUp make 260 rows. Dates are kept for rows 0 to 254, so
    // row 255 is the first without one; such rows are still listed.
    for (int i = 0; i < 258; ++i)
        PutUnitFile(unit + QStringLiteral("/C%1.BMP").arg(i, 3, 10, QLatin1Char('0')), "b");
    ASSERT_TRUE(Start()) << server->Errors().toStdString();
    panel->OnConnect();
    ASSERT_EQ(panel->GetList().GetItemCount(), 260);
    EXPECT_FALSE(panel->GetList().GetItemText(254, 1).isEmpty());
    EXPECT_TRUE(panel->GetList().GetItemText(255, 1).isEmpty());
    EXPECT_TRUE(panel->GetList().GetItemText(259, 1).isEmpty());
}

TEST_F(UnitDownload, ParametersPanelEditsAndSavesTheAddress)
{
    ASSERT_TRUE(Start()) << server->Errors().toStdString();
    // Changed after the panel was created: the parameters panel takes its values from the settings
    // when it is opened.
    settings.address = QStringLiteral("10.1.2.3");
    settings.useDns = true;
    panel->OnDefineParameters();
    CBoxConnectionParameters& box = panel->GetParametersPanel();
    ASSERT_TRUE(box.GetSafeHwnd());
    EXPECT_TRUE(box.IsWindowVisible());
    EXPECT_FALSE(panel->GetList().IsWindowVisible());
    EXPECT_FALSE(panel->GetDlgItem(CDlgTovixConnection::IDC_CONNECT)->IsWindowVisible());
    EXPECT_EQ(box.GetAddressCtrl().GetWindowText(), QStringLiteral("10.1.2.3"));
    EXPECT_FALSE(box.GetAddressCtrl().IsWindowEnabled()) << "the address is unused while the name is";
    // Left edge 2 pixels right of the button, bottom one pixel above the client bottom.
    CRect button, placed, client;
    panel->GetDlgItem(CDlgTovixConnection::IDC_DEFINE)->GetWindowRect(&button);
    box.GetWindowRect(&placed);
    panel->ScreenToClient(&button);
    panel->ScreenToClient(&placed);
    panel->GetClientRect(&client);
    EXPECT_EQ(placed.left, button.right + 2);
    EXPECT_EQ(placed.bottom, client.bottom - 1);
    if (std::getenv("OZ_SAVE_CAPTURES"))
        oz::test::CWindowDriver::SaveCapture(panel.get(), QDir(QString::fromLocal8Bit(std::getenv("OZ_SAVE_CAPTURES")))
                                               .filePath(QStringLiteral("unit_parameters_panel.png")));

    // CheckDlgButton changes the mark without notifying the dialog, so the click is sent by hand
    // below. Without that message the address field would stay disabled.
    box.CheckDlgButton(CBoxConnectionParameters::IDC_USE_DNS, BST_UNCHECKED);
    box.CheckDlgButton(CBoxConnectionParameters::IDC_NEED_LOGIN, BST_CHECKED);
    box.SendMessage(WM_COMMAND, MAKEWPARAM(CBoxConnectionParameters::IDC_USE_DNS, BN_CLICKED));
    EXPECT_TRUE(box.GetAddressCtrl().IsWindowEnabled());
    box.GetAddressCtrl().SetAddress(127, 0, 0, 1);
    // OK goes through the same command message as a real click. It saves once, hides the
    // parameters and brings the image list back.
    box.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(settings.address, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(settings.useDns);
    EXPECT_TRUE(settings.needLogin);
    EXPECT_FALSE(box.IsWindowVisible());
    EXPECT_FALSE(panel->IsParametersSettled());
    EXPECT_TRUE(panel->GetList().IsWindowVisible());

    // The next click opens the panel afresh; a further one closes it.
    panel->OnDefineParameters();
    // This flag was false after OK and is true again once the panel has been reopened. With it
    // set, the next click closes the panel.
    EXPECT_TRUE(panel->IsParametersSettled());
    EXPECT_TRUE(box.IsWindowVisible());
    panel->OnDefineParameters();
    // A null handle shows that the window itself is gone and not merely hidden.
    EXPECT_FALSE(box.GetSafeHwnd());
    EXPECT_TRUE(panel->GetList().IsWindowVisible());
}
