/*
 * Checks what the program's home object loads at its start, what it repairs or imports, and what
 * it stores at shutdown. The tests prepare a settings file, files in the working and Predefined
 * folders and a simulated cabinet, then start a home and look at its members and at the files left
 * behind. Many tests build several homes one after another on the same folders, which stands for
 * running the program again. Settings of the cabinet and files must therefore be in place before
 * StartUp is called.
 */
#include "AppTestUtil.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/Util.h"
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

class HomeTest : public ::testing::Test
{
protected:
    CAppTestFolders folders;
    CTestCabinet cabinet;
    // Declared after the cabinet, so it is destroyed first and never refers to a cabinet that is
    // already gone.
    CCabinetScope scope{cabinet};
    QString ini;

    void SetUp() override
    {
        ini = folders.Path() + QStringLiteral("/settings.ini");
        QDir().mkpath(GetFixedFolder(FixedFolder::Program) + QStringLiteral("/working"));
    }
    // Builds a home without starting it, so that a test can still change it or leave it unstarted.
    // Each call opens the same ini file again, which is how a later home sees what an earlier one
    // stored.
    std::unique_ptr<CAppHome> Home()
    {
        auto home = std::make_unique<CAppHome>(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(ini)));
        home->m_languages.SetSystemLanguages({0, 0, 0, 0});
        return home;
    }
    static QString Working(const char* name) { return CUtil::BuildWorkingPath(QLatin1String(name)); }
    static QString Predefined() { return GetFixedFolder(FixedFolder::Program) + QStringLiteral("/Predefined"); }
    // Puts a protocol file where the home looks for files to import. The user name and avatar 3
    // are stored inside the file, so finding them in the configuration list shows that the import
    // has read it.
    void AddPredefined(const char* name, const char* user)
    {
        QDir().mkpath(Predefined());
        CAcqProtocol p;
        p.SetUserName(QLatin1String(user));
        p.SetAvatar(3);
        ASSERT_TRUE(p.SaveToFile(Predefined() + QLatin1Char('/') + QLatin1String(name), true));
    }
    static int32_t Marker(const QString& path)
    {
        const QByteArray b = ReadBytes(path);
        // A missing file and one of the wrong size both give -1; the check also keeps the copy
        // below within the four bytes that were read.
        if (b.size() != 4)
            return -1;
        int32_t v;
        std::memcpy(&v, b.constData(), 4);
        return v;
    }
};

TEST_F(HomeTest, FirstAndSecondStart)
{
    AddPredefined("Gel.prt", "Alice");
    AddPredefined("Blot.prt", "Bob");
    {
        auto home = Home();
        ASSERT_TRUE(home->StartUp());
        EXPECT_EQ(home->m_strImageFolder, QStringLiteral("c:\\KDImages"));
        EXPECT_EQ(home->m_nArrayFontCoefficient, 100);
        EXPECT_EQ(home->m_nImageIndex, 1);
        EXPECT_TRUE(home->m_bLens38mm);
        EXPECT_FALSE(home->m_bScaleDialogFonts);
        ASSERT_EQ(home->m_userConfigs.GetCount(), 2); // the placeholder gave way to the imports
        // Gel was added first, yet Blot comes first: the imports are in order of file name. The
        // entry's name is the file name without its extension, while the user name and avatar come
        // from inside the protocol.
        EXPECT_EQ(home->m_userConfigs.GetAt(0)->m_name, QStringLiteral("Blot"));
        EXPECT_EQ(home->m_userConfigs.GetAt(1)->m_userName, QStringLiteral("Alice"));
        EXPECT_EQ(home->m_userConfigs.GetAt(1)->m_avatar, 3);
        EXPECT_TRUE(CUtil::FileExistsNotEmpty(Working("Gel.prt")));
        // The marker file records that the import was done. Its name must match the program's
        // letter for letter, odd spelling included.
        EXPECT_EQ(Marker(Working("DefautlConfigFileTransfered.def")), 3);
        EXPECT_FALSE(QFileInfo::exists(Working("DefaultMetaConfigFileTransfered.def"))); // no meta protocols yet
        EXPECT_EQ(home->m_metaConfigs.GetCount(), 1);
        EXPECT_TRUE(home->GetLoadProblems().isEmpty());
        home->m_nImageIndex = 42;
        // Index 1 is Gel, the protocol that is changed below and must be the current one again at
        // the second start.
        home->m_nCurrentConfig = 1;
        home->ShutDown();
    }
    // The user changes an imported protocol; the second start keeps it.
    CAcqProtocol changed;
    changed.SetUserName(QStringLiteral("Carol"));
    // Overwrites only the working copy; the file in Predefined still says Alice. A repeated import
    // at the second start would bring Alice back.
    ASSERT_TRUE(changed.SaveToFile(Working("Gel.prt"), false));
    auto home = Home();
    ASSERT_TRUE(home->StartUp());
    EXPECT_EQ(home->m_nImageIndex, 42);
    EXPECT_EQ(home->m_nCurrentConfig, 1);
    EXPECT_EQ(home->m_pProtocol->GetUserName(), QStringLiteral("Carol"));
    EXPECT_EQ(home->m_userConfigs.GetCount(), 2);
}

TEST_F(HomeTest, RegistryValues)
{
    {
        // The store is closed at the end of this block, before the home opens the same file.
        CSettingsStore s = CSettingsStore::OpenFile(ini);
        s.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Last config index"), 7);
        s.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Need Password"), 1);
        s.WriteProfileInt(QStringLiteral("General"), QStringLiteral("DPI Information"), -3);
        s.WriteProfileInt(QStringLiteral("General"), QStringLiteral("38 mm Lens"), 0);
        s.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Meta config used"), 1);
    }
    auto home = Home();
    ASSERT_TRUE(home->StartUp());
    // Index 7 lies outside the list, which has no imported protocols here, so the first entry is
    // taken.
    EXPECT_EQ(home->m_nCurrentConfig, 0);
    EXPECT_TRUE(home->m_bUnitNeedPassword);
    // The stored -3 is not taken over; the value becomes 1.
    EXPECT_EQ(home->m_nDpiInformation, 1);
    EXPECT_FALSE(home->m_bLens38mm);
    EXPECT_FALSE(home->m_bMetaConfigUsed);
    home->m_bLens38mm = true;
    cabinet.controller = true; // with a controller the stored lens value is left alone
    home->ShutDown();
    CSettingsStore s = CSettingsStore::OpenFile(ini);
    EXPECT_EQ(s.GetProfileInt(QStringLiteral("General"), QStringLiteral("Need password"), 0), 1);
    // The fallback of 5 tells a stored 0 from a missing key. The member was set to true before the
    // shutdown, so a 0 here means that the home did not write it.
    EXPECT_EQ(s.GetProfileInt(QStringLiteral("General"), QStringLiteral("38 mm Lens"), 5), 0);
    EXPECT_EQ(s.GetProfileInt(QStringLiteral("General"), QStringLiteral("96 dpi dialog"), 5), 0);
    // The time of last use is absent because this run never set m_bCoolingDone; the last test in
    // the file covers the other case.
    EXPECT_EQ(s.GetProfileInt(QStringLiteral("General"), QStringLiteral("LastUse_Low"), -1), -1);

    // With a controller the lens flag reads false whatever is stored.
    s.WriteProfileInt(QStringLiteral("General"), QStringLiteral("38 mm Lens"), 1);
    auto second = Home();
    second->StartUp();
    EXPECT_FALSE(second->m_bLens38mm);
}

TEST_F(HomeTest, ShutDownAfterAnEarlyStopWritesNothing)
{
    auto home = Home();
    // StartUp was never called, so the members hold nothing loaded. Writing them out would replace
    // a user's stored settings with initial values.
    home->ShutDown();
    EXPECT_FALSE(QFileInfo::exists(ini));
}

TEST_F(HomeTest, AccessCodeIsKeptHashed)
{
    auto home = Home();
    // The built-in code is valid even before StartUp, when the store has no entry for it yet.
    EXPECT_TRUE(home->CheckLensCalibrationCode(QStringLiteral("7362"))); // before anything is stored
    ASSERT_TRUE(home->StartUp());
    const QString stored = home->Store().GetProfileString(QStringLiteral("General"),
                                                          QStringLiteral("Lens calibration access code"));
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("7362")));
    // The whole file is searched, so the plain code may not appear under another key either.
    EXPECT_FALSE(ReadBytes(ini).contains("7362"));
    EXPECT_TRUE(home->CheckLensCalibrationCode(QStringLiteral("7362")));
    EXPECT_FALSE(home->CheckLensCalibrationCode(QStringLiteral("7362 ")));
    EXPECT_FALSE(home->CheckLensCalibrationCode(QString()));
    ASSERT_TRUE(home->SetLensCalibrationCode(QStringLiteral("1234")));
    EXPECT_TRUE(home->CheckLensCalibrationCode(QStringLiteral("1234")));
    // Setting a new code replaces the built-in one; the two are not valid side by side.
    EXPECT_FALSE(home->CheckLensCalibrationCode(QStringLiteral("7362")));
}

TEST_F(HomeTest, FilterListFile)
{
    cabinet.slotCount = 6;
    // A list of 5 entries on a 6-position wheel: the default list for 6, saved.
    const QByteArray five = [] {
        CBytes b;
        // The file starts with the number 1 and the count of entries, 5 here. The list saved later
        // must start with 1 and 6.
        b.i32(1).i32(5);
        for (int i = 0; i < 5; ++i)
            b.i32(2).i32(i).str("F").i32(-1);
        return b.data();
    }();
    WriteBytes(Working("FilterList.lst"), five);
    auto home = Home();
    home->StartUp();
    EXPECT_EQ(home->m_filters.GetCount(), 6);
    EXPECT_EQ(home->m_filters.GetAt(4)->m_name, QStringLiteral("Small sample (tray 1, 2, 3)"));
    const QByteArray saved = ReadBytes(Working("FilterList.lst"));
    EXPECT_EQ(saved.left(8), CBytes().i32(1).i32(6).data());
    // The old file is kept byte for byte under this name, so the user's five entries are not lost
    // when the default list takes their place.
    EXPECT_EQ(ReadBytes(Working("tempLis.lst")), five); // the copy taken before the rewrite

    // A list of 6 loads as it is.
    auto again = Home();
    again->StartUp();
    EXPECT_EQ(ReadBytes(Working("FilterList.lst")), saved);

    // A damaged list file: default list in memory, the file kept, the problem told.
    const QByteArray damaged = saved.left(saved.size() - 3);
    WriteBytes(Working("FilterList.lst"), damaged);
    auto third = Home();
    third->StartUp();
    EXPECT_EQ(third->m_filters.GetCount(), 6);
    // A file that cannot be read is left as it was, unlike the readable list with the wrong count
    // above, which is replaced.
    EXPECT_EQ(ReadBytes(Working("FilterList.lst")), damaged);
    EXPECT_EQ(third->GetLoadProblems().size(), 1);
}

TEST_F(HomeTest, FilterListInTheController)
{
    cabinet.slotCount = 6;
    cabinet.lightingControl = true;
    auto home = Home();
    home->StartUp(); // nothing in the controller: the default list, written there
    EXPECT_TRUE(cabinet.tableMarker);
    EXPECT_EQ(cabinet.formerSlots.size(), 6u);
    EXPECT_FALSE(QFileInfo::exists(Working("FilterList.lst")));
    // In the id form the current protocol is checked once on the panel.
    cabinet.indexMarker = true;
    for (int s = 1; s <= 6; ++s)
        cabinet.idSlots[s] = {s - 1, uint8_t(s == 6 ? 11 : 17)};
    auto second = Home();
    second->StartUp();
    EXPECT_TRUE(second->m_filters.IsIdForm());
    EXPECT_TRUE(second->m_bCheckProtocolOnPanel); // filter id 1 of the defaults is not in the list
}

TEST_F(HomeTest, CurrentProtocolThatNoLongerLoads)
{
    // Three bytes are too few for even one 32-bit number, so loading must fail at the first value.
    WriteBytes(Working("Broken.prt"), QByteArray("\x0C\x00\x00", 3));
    const QString good = Working("Good.prt");
    CAcqProtocol p;
    p.SetAcquisitionMode(4);
    ASSERT_TRUE(p.SaveToFile(good, false));
    {
        auto home = Home();
        home->StartUp();
        home->AddUserConfigFile(good, QStringLiteral("U"), 1);
        home->AddUserConfigFile(Working("Broken.prt"), QStringLiteral("V"), -1);
        // Adding a file also makes it the current one: Good takes index 0 in place of the
        // placeholder, and Broken, added last, is at 1.
        EXPECT_EQ(home->m_nCurrentConfig, 1);
        // The avatar of -1 given above is stored as 0.
        EXPECT_EQ(home->m_userConfigs.GetAt(1)->m_avatar, 0);
        home->ShutDown();
    }
    auto home = Home();
    home->StartUp();
    EXPECT_EQ(home->m_nCurrentConfig, 0);
    ASSERT_EQ(home->m_shownMessages.size(), 1u);
    EXPECT_TRUE(home->m_shownMessages[0].first.startsWith(QStringLiteral("Cannot load this application file (Broken).")));
    EXPECT_EQ(home->m_shownMessages[0].second, QStringLiteral("Ozmira"));
    EXPECT_EQ(home->m_pProtocol->GetUserName(), QStringLiteral("Default"));
    EXPECT_EQ(home->GetLoadProblems().size(), 1);
    // The list file no longer holds the entry.
    auto third = Home();
    // The second home was not shut down, so the list without the entry must have been saved during
    // its StartUp.
    third->StartUp();
    EXPECT_EQ(third->m_userConfigs.GetCount(), 1);
    EXPECT_EQ(third->m_userConfigs.GetAt(0)->m_name, QStringLiteral("Good"));
}

TEST_F(HomeTest, DamagedConfigListKeepsTheOtherSettings)
{
    {
        CSettingsStore s = CSettingsStore::OpenFile(ini);
        s.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Image index"), 9);
    }
    // The list claims 500 entries and then ends. The start must survive this and still read the
    // image index from the settings file.
    WriteBytes(Working("UserConfigList_V2.lst"), CBytes().i32(2).i32(500).data());
    auto home = Home();
    ASSERT_TRUE(home->StartUp());
    EXPECT_EQ(home->m_nImageIndex, 9);
    EXPECT_EQ(home->m_userConfigs.GetCount(), 1);
    EXPECT_EQ(home->m_userConfigs.GetAt(0)->m_name, QStringLiteral("Default configuration"));
    EXPECT_FALSE(home->GetLoadProblems().isEmpty());
}

// A minimal multiple-image protocol for the list and import paths.
class CTestMeta : public CMetaProtocolAccess
{
public:
    QString name = QStringLiteral("defaults");
    bool LoadFromFile(const QString& path) override
    {
        // An empty path asks for the default protocol and succeeds; it is not treated as a missing
        // file.
        if (path.isEmpty()) {
            name = QStringLiteral("defaults");
            return true;
        }
        const QByteArray b = ReadBytes(path);
        // A file is valid if it starts with "META", and the rest is its name: "METATriple run"
        // gives "Triple run", while "nonsense" is refused and must not show up in the list.
        if (!b.startsWith("META"))
            return false;
        name = QString::fromLatin1(b.mid(4));
        return true;
    }
    bool Validate() override { return true; }
    QString GetName() const override { return name; }
    int32_t GetPostProcess() const override { return 2; }
};

TEST_F(HomeTest, PredefinedMetaProtocolsAndResets)
{
    QDir().mkpath(Predefined());
    WriteBytes(Predefined() + QStringLiteral("/Triple.mrt"), "METATriple run");
    WriteBytes(Predefined() + QStringLiteral("/Bad.mrt"), "nonsense");
    auto home = Home();
    // The factory has to be set before StartUp, because the predefined meta protocols are imported
    // during the start.
    home->SetMetaProtocolFactory([] { return std::make_unique<CTestMeta>(); });
    ASSERT_TRUE(home->StartUp());
    ASSERT_EQ(home->m_metaConfigs.GetCount(), 1);
    EXPECT_EQ(home->m_metaConfigs.GetAt(0)->m_name, QStringLiteral("Triple"));
    EXPECT_EQ(home->m_metaConfigs.GetAt(0)->m_userName, QStringLiteral("Triple run"));
    // The 2 comes from GetPostProcess of the test protocol: for a meta configuration this value is
    // kept in the avatar field.
    EXPECT_EQ(home->m_metaConfigs.GetAt(0)->m_avatar, 2);
    EXPECT_EQ(Marker(Working("DefaultMetaConfigFileTransfered.def")), 3);
    EXPECT_EQ(home->m_pMetaProtocol->GetName(), QStringLiteral("Triple run"));
    // The meta-configuration list file, byte for byte.
    const QByteArray path = Working("Triple.mrt").toLatin1();
    EXPECT_EQ(ReadBytes(Working("UserMetaConfigList_V2.lst")),
              CBytes().i32(2).i32(1).i32(2).str(path.constData()).str("Triple").str("Triple run").i32(2).data());

    // This file appears only after the start, so just the reset below can bring it into the list.
    AddPredefined("Gel.prt", "Alice");
    home->ResetUserConfigFiles();
    EXPECT_EQ(home->m_userConfigs.GetCount(), 1);
    EXPECT_EQ(home->m_userConfigs.GetAt(0)->m_name, QStringLiteral("Gel"));
    EXPECT_FALSE(QFileInfo::exists(Working("UserMetaConfigList_V2.lst")));
    EXPECT_EQ(home->m_nCurrentConfig, 0);
}

TEST_F(HomeTest, ConfigurationsOfferedByCabinet)
{
    // Camera type and lens are set before the start because they decide which configurations are
    // offered.
    cabinet.cameraType = 12;
    cabinet.fixedLens = true;
    auto home = Home();
    home->StartUp();
    const QString chemi = Working("__Chemiluminescence.prt"), other = Working("_Chemiluminescence.prt");
    CAcqProtocol p;
    p.SaveToFile(chemi, false);
    p.SaveToFile(other, false);
    home->AddUserConfigFile(chemi, QString(), 0);
    home->AddUserConfigFile(other, QString(), 0);
    home->ShutDown();
    auto second = Home();
    second->StartUp();
    // The two files differ only in one or two leading underscores. Both are in the list, but this
    // cabinet is offered only the one with two.
    EXPECT_EQ(second->m_userConfigs.CountVisible(true), 1);
    EXPECT_EQ(second->m_userConfigs.GetConfigFile(0), chemi);
}

} // namespace

namespace {

TEST_F(HomeTest, DefaultAnnotationStyle)
{
    {
        auto home = Home();
        ASSERT_TRUE(home->StartUp());
        ASSERT_TRUE(home->m_pDefaultComment);
        home->ShutDown();
    }
    const QByteArray saved = ReadBytes(Working("CommentFnt"));
    ASSERT_EQ(saved.size(), 148); // one record with an empty text
    EXPECT_EQ(saved[0], char(2));
    {
        auto home = Home();
        ASSERT_TRUE(home->StartUp()); // read back without complaint
        EXPECT_TRUE(QFileInfo::exists(Working("CommentFnt")));
    }
    // A record of an unknown version, or a cut one: the file is deleted.
    for (const QByteArray& bad : {QByteArray(1, char(7)) + saved.mid(1), saved.left(40)}) {
        WriteBytes(Working("CommentFnt"), bad);
        auto home = Home();
        ASSERT_TRUE(home->StartUp());
        // Checked before any shutdown, since shutting down writes the file again, as the first
        // block shows.
        EXPECT_FALSE(QFileInfo::exists(Working("CommentFnt")));
    }
}

} // namespace

namespace {

TEST_F(HomeTest, OtherLightTableAndLastUse)
{
    {
        CSettingsStore s = CSettingsStore::OpenFile(ini);
        s.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Kind of Othertable"), 1);
    }
    cabinet.lightTableType = 4;
    cabinet.transReadable = true;
    auto home = Home();
    ASSERT_TRUE(home->StartUp());
    EXPECT_EQ(home->m_nOtherTableKind, 1);
    EXPECT_EQ(cabinet.transSetCalls, 1); // the mouse pad is switched on
    EXPECT_TRUE(cabinet.lastTransOn);
    EXPECT_EQ(home->GetOtherTableText(false), QStringLiteral("Mouse Pad"));
    home->m_nOtherTableKind = 0;
    // The argument true means that a table of kind 0 is left as it is, so the count of calls stays
    // at 1; with false the same kind is actively switched off.
    home->SyncOtherTable(true); // kind 0, leave off: nothing
    EXPECT_EQ(cabinet.transSetCalls, 1);
    home->SyncOtherTable(false);
    EXPECT_FALSE(cabinet.lastTransOn);
    // The time of last use is stored only when this flag is set.
    home->m_bCoolingDone = true;
    home->ShutDown();
    CSettingsStore s = CSettingsStore::OpenFile(ini);
    EXPECT_EQ(s.GetProfileInt(QStringLiteral("General"), QStringLiteral("Kind of Othertable"), -1), 0);
    const int low = s.GetProfileInt(QStringLiteral("General"), QStringLiteral("LastUse_Low"), -1);
    const int high = s.GetProfileInt(QStringLiteral("General"), QStringLiteral("LastUse_High"), -1);
    EXPECT_GE(low, 0);
    EXPECT_LE(low, 0xFFFF);
    // The time in seconds is stored as two 16-bit halves: 1700000000 is 0x6553F100, kept as high
    // 25939 and low 61696. The values are compared as doubles, so that a difference in either
    // direction cannot wrap around, with a minute allowed for the run.
    EXPECT_NEAR(double(uint32_t(high) << 16 | uint32_t(low)), double(uint32_t(std::time(nullptr))), 60.0);
}

} // namespace
