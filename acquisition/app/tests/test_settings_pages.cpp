// The settings window's pages on a scripted cabinet: the system description,
// the filter page in both presentations with the reserved chemiluminescence
// position and the wheel moves, the audit-mode switch and its log entries,
// the lens calibration's choice of result and its fast mode, and the
// Ctrl+Alt+F hot key.
#include "acquisition/app/DlgSettings.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/app/Util.h"
#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/LoginUsers.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "AppTestUtil.h"

#include <sodium.h>

#include <gtest/gtest.h>

namespace {

class CSettingsCabinet : public CTestCabinet
{
public:
    int limits[7] = {100, 200, 300, 400, 500, 600, 700};
    std::vector<std::pair<int, int>> focusWrites;
    std::vector<int> wheelMoves;
    int wheelRests = 0;
    int storedWrites = 0;
    bool wheel = true;
    QString version = QStringLiteral("2.81f");

    QString GetResolutionText() override { return QStringLiteral("2736 x 2200"); }
    QString GetControllerVersionText() override { return version; }
    bool RefreshLightingState(int) override { return controller; }
    bool SetStoredTableType(int type) override
    {
        ++storedWrites;
        storedTableType = type;
        return true;
    }
    bool ReadTrayFocusTable(int values[7]) override
    {
        std::copy(limits, limits + 7, values);
        return controller;
    }
    void SetTrayFocus(uint8_t index, int value) override
    {
        focusWrites.emplace_back(index, value);
        limits[index] = value;
    }
    bool HasFilterWheel() override { return wheel; }
    int SetFilterPosition(int slot, bool, bool, int) override
    {
        wheelMoves.push_back(slot);
        return 0;
    }
    bool ResetFilterWheel() override
    {
        ++wheelRests;
        return true;
    }
};

class SettingsPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(qgetenv("OZ_SOURCE_DIR")) + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        app = std::make_unique<CTessaroApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(folders.Path() + "/settings.ini")));
        SetAppCabinet(&cabinet);
        cabinet.cameraReady = true;
        cabinet.controller = true;
        cabinet.slotCount = 6;
        app->m_filters.BuildDefaultList(6);
    }
    void TearDown() override
    {
        if (dlg) {
            if (dlg->GetSafeHwnd())
                dlg->DestroyWindow();
            dlg.reset();
        }
        app.reset();
        SetAppCabinet(nullptr);
        SettingsPrompts() = SSettingsPrompts();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    // Opens the settings window modeless, as the program shows it.
    CDlgSettings& Open(bool filterUpgrade = false)
    {
        dlg = std::make_unique<CDlgSettings>();
        dlg->m_bFilterUpgrade = filterUpgrade;
        EXPECT_TRUE(dlg->Create(CDlgSettings::IDD, nullptr));
        return *dlg;
    }
    static void Click(CWnd& wnd, UINT id) { wnd.SendMessage(WM_COMMAND, MAKEWPARAM(int(id), BN_CLICKED), 0); }
    static void Choose(CWnd& page, CComboBox& combo, int item)
    {
        combo.SetCurSel(item);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(combo.GetDlgCtrlID(), CBN_SELCHANGE), LPARAM(combo.m_hWnd));
    }

    CAppTestFolders folders;
    std::shared_ptr<oz::test::CScriptedMessageBoxes> boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    oz::CScopedService<oz::IMessageBoxService> boxScope{boxes};
    std::unique_ptr<CTessaroApp> app;
    CSettingsCabinet cabinet;
    std::unique_ptr<CDlgSettings> dlg;
};

// Saves what a window shows when OZ_SCREENSHOTS names a folder (for looking at it).
void SaveShot(CWnd& wnd, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(&wnd, QString::fromLocal8Bit(out) + QLatin1Char('/') +
                                                       QString::fromLatin1(name) + QStringLiteral(".png"));
}

QStringList Column(CGridCtrl& grid, int col)
{
    QStringList texts;
    for (int r = 0; r < grid.GetRowCount(); ++r)
        texts << grid.GetItemText(r, col);
    return texts;
}

TEST_F(SettingsPagesTest, SystemDescriptionRows)
{
    struct Case
    {
        const char* what;
        bool ready, board, firmware28x;
        int filters;
        QStringList labels;
    };
    const Case cases[] = {
        {"no ready camera: only the imaging system", false, true, false, 6, {"Imaging system"}},
        {"firmware 2.8x with a board: the lens row instead of the filters", true, true, true, 6,
         {"Imaging system", "Camera serial number", "USB status", "USB codage", "Lens configuration",
          "Epi-Light module", "Transillumination", "Tray calibration"}},
        {"a short filter list: the missing positions stay empty", true, true, false, 4,
         {"Imaging system", "Camera serial number", "USB status", "USB codage", "Installed filters", "", "", "", "",
          "", "Epi-Light module", "Transillumination", "Tray calibration"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cabinet.cameraReady = c.ready;
        cabinet.lightBoard = c.board;
        cabinet.firmware28x = c.firmware28x;
        cabinet.lightingControl = true;
        app->m_filters.RemoveAll();
        app->m_filters.BuildDefaultList(c.filters);
        CDlgSettings& settings = Open();
        CGridCtrl& grid = settings.m_generalPage.Grid();
        QStringList labels = Column(grid, 0);
        while (labels.size() > c.labels.size() && labels.back().isEmpty())
            labels.removeLast();
        EXPECT_EQ(labels, c.labels);
        if (c.ready && !c.firmware28x) {
            EXPECT_EQ(grid.GetItemText(8, 1), QStringLiteral(" 5: "));
            EXPECT_EQ(grid.GetItemText(12, 1), QStringLiteral(" (100) (200) (300) (400) (500) (600)"));
        }
        if (!c.ready) {
            EXPECT_FALSE(settings.m_generalPage.EpiLightCombo().IsWindowVisible());
        }
        if (c.filters == 4) {
            settings.ShowWindow(SW_SHOW);
            SaveShot(settings, "settings-general");
            settings.SendMessage(WM_COMMAND, MAKEWPARAM(int(CDlgSettings::IDC_TAB_FILTERS), BN_CLICKED), 0);
            SaveShot(settings, "settings-filters");
        }
        settings.DestroyWindow();
        dlg.reset();
    }
}

TEST_F(SettingsPagesTest, EpiLightChoiceRepairsAnUnknownStoredType)
{
    cabinet.epiModule = true;
    cabinet.epiKind = 2;
    cabinet.storedTableType = 255;
    CDlgSettings& settings = Open();
    CComboBox& combo = settings.m_generalPage.EpiLightCombo();
    EXPECT_TRUE(combo.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(combo.GetLBText(0), QStringLiteral("Iriset Infrared"));
    EXPECT_EQ(cabinet.storedTableType, 0);
    Choose(settings.m_generalPage, combo, 3);
    EXPECT_EQ(cabinet.storedTableType, 3);
}

TEST_F(SettingsPagesTest, ReservedChemiluminescencePosition)
{
    struct Case
    {
        int positions, combo;
        bool refused;
        const char* number;
    };
    const Case cases[] = {{6, 1, true, "6"}, {6, 5, false, ""}, {4, 0, false, ""}, {4, 2, true, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.positions << " positions, combo " << c.combo);
        cabinet.slotCount = c.positions;
        cabinet.indexMarker = true; // combo presentation
        app->m_filters.RemoveAll();
        app->m_filters.SetIdForm(true);
        app->m_filters.BuildDefaultList(c.positions);
        boxes->shown.clear();
        CDlgSettings& settings = Open();
        CSettings_Filters& page = settings.m_filterPage;
        ASSERT_TRUE(page.IsComboMode());
        const int32_t before = page.m_workingList.GetAt(c.combo)->m_filterId;
        // Chemiluminescence is filter 11 of the catalogue.
        CComboBox& combo = page.Combo(c.combo);
        int item = -1;
        for (int i = 0; i < combo.GetCount(); ++i)
            if (combo.GetLBText(i) == app->GetFilterNameById(11))
                item = i;
        ASSERT_GE(item, 0);
        Choose(page, combo, item);
        if (c.refused) {
            ASSERT_EQ(boxes->Count(813), 1);
            EXPECT_TRUE(boxes->shown.back().text.contains(QStringLiteral("position %1 ").arg(c.number)));
            EXPECT_EQ(page.m_workingList.GetAt(c.combo)->m_filterId, before);
            EXPECT_EQ(CAppHome::GetFilterCatalogueId(combo), before);
        } else {
            EXPECT_EQ(boxes->Count(813), 0);
            EXPECT_EQ(page.m_workingList.GetAt(c.combo)->m_filterId, 11);
        }
        settings.DestroyWindow();
        dlg.reset();
    }
}

TEST_F(SettingsPagesTest, WheelMovesAreGuardedAndUndoneOnLeaving)
{
    auto clock = std::make_shared<oz::test::CManualClock>();
    oz::CScopedService<oz::IClockService> clockScope(clock);
    cabinet.filterPosition = 2;
    {
        CDlgSettings& settings = Open();
        settings.DestroyWindow();
        EXPECT_TRUE(cabinet.wheelMoves.empty()); // no row chosen: only the rest position
        EXPECT_EQ(cabinet.wheelRests, 1);
        dlg.reset();
    }
    CDlgSettings& settings = Open();
    CSettings_Filters& page = settings.m_filterPage;
    page.OnRowChosen(4);
    EXPECT_EQ(page.m_nChosenPosition, 3);
    Click(page, CSettings_Filters::IDC_POSITION);
    clock->Advance(1500);
    Click(page, CSettings_Filters::IDC_POSITION);
    EXPECT_EQ(cabinet.wheelMoves, std::vector<int>({3}));
    clock->Advance(600);
    Click(page, CSettings_Filters::IDC_POSITION);
    EXPECT_EQ(cabinet.wheelMoves, std::vector<int>({3, 3}));
    settings.DestroyWindow();
    // Back to where it was at opening, then to rest.
    EXPECT_EQ(cabinet.wheelMoves, std::vector<int>({3, 3, 2}));
    EXPECT_EQ(cabinet.wheelRests, 2);
}

TEST_F(SettingsPagesTest, NameModeEditsAndFactoryReset)
{
    CDlgSettings& settings = Open();
    CSettings_Filters& page = settings.m_filterPage;
    ASSERT_FALSE(page.IsComboMode());
    CGridCtrl& grid = page.Grid();
    EXPECT_EQ(grid.GetItemText(0, 0), QStringLiteral("Filter position"));
    EXPECT_EQ(grid.GetItemText(2, 0), QStringLiteral("Position 2"));
    grid.SetItemText(1, 1, QStringLiteral("Not defined"));
    grid.SetItemText(2, 1, QStringLiteral("Green 520"));
    page.OnNameEditEnd();
    EXPECT_EQ(page.m_workingList.GetAt(0)->m_name, QString());
    EXPECT_EQ(page.m_workingList.GetAt(1)->m_name, QStringLiteral("Green 520"));
    Click(settings, IDOK);
    EXPECT_EQ(app->m_filters.GetAt(1)->m_name, QStringLiteral("Green 520"));
}

TEST_F(SettingsPagesTest, FailedSaveKeepsTheProgramsSettings)
{
    // A folder where the list file should be: the list cannot be stored.
    const QString listPath = CUtil::BuildWorkingPath(QStringLiteral("FilterList.lst"));
    QDir().mkpath(listPath);
    const QString before = app->m_filters.GetAt(1)->m_name;
    app->m_nDpiInformation = 1;
    CDlgSettings& settings = Open();
    settings.m_filterPage.Grid().SetItemText(2, 1, QStringLiteral("Green 520"));
    settings.m_filterPage.OnNameEditEnd();
    settings.m_generalPage.m_nDpiChoice = 2;
    Click(settings, IDOK);
    EXPECT_EQ(app->m_filters.GetAt(1)->m_name, before);
    EXPECT_EQ(app->m_nDpiInformation, 1);
    ASSERT_FALSE(boxes->shown.empty());
    EXPECT_FALSE(boxes->shown.back().text.isEmpty());
    // Once the file can be written, Save goes through.
    QDir(listPath).removeRecursively();
    Click(settings, IDOK);
    EXPECT_EQ(app->m_filters.GetAt(1)->m_name, QStringLiteral("Green 520"));
    EXPECT_EQ(app->m_nDpiInformation, 2);
}

TEST_F(SettingsPagesTest, FilterUpgradeOffersOnlyTheFactoryListInIdForm)
{
    CDlgSettings& settings = Open(true);
    EXPECT_EQ(settings.GetCurrentTab(), UINT(CDlgSettings::IDC_TAB_FILTERS));
    for (UINT tab : {CDlgSettings::IDC_TAB_GENERAL, CDlgSettings::IDC_TAB_LANGUAGE, CDlgSettings::IDC_TAB_LENS,
                     CDlgSettings::IDC_TAB_CFR21})
        EXPECT_FALSE(settings.GetDlgItem(int(tab))->GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(settings.m_filterPage.m_workingList.IsIdForm());
    EXPECT_EQ(settings.m_filterPage.m_workingList.GetCount(), 6);
    EXPECT_TRUE(settings.m_filterPage.FormerGrid().GetStyle() & WS_VISIBLE);
}

TEST_F(SettingsPagesTest, EverySixthFilterPositionShowsWithoutScrolling)
{
    using oz::test::CWindowDriver;
    cabinet.controller = false;
    app->m_filters.BuildDefaultList(6);
    CDlgSettings& settings = Open();
    settings.ShowWindow(SW_SHOW);
    ASSERT_TRUE(CWindowDriver::Prepare(&settings));
    CWnd* tab = settings.GetDlgItem(int(CDlgSettings::IDC_TAB_FILTERS));
    CRect r;
    tab->GetClientRect(&r);
    CWindowDriver::Click(tab, r.CenterPoint());
    ASSERT_EQ(settings.GetCurrentTab(), UINT(CDlgSettings::IDC_TAB_FILTERS));
    CSettings_Filters& page = settings.m_filterPage;
    ASSERT_FALSE(page.IsComboMode());
    CGridCtrl& grid = page.Grid();
    ASSERT_EQ(grid.GetRowCount(), 7);
    CRect client, last;
    grid.GetClientRect(&client);
    ASSERT_TRUE(grid.GetCellRect(6, 1, &last)) << "position 6 is in sight";
    EXPECT_LE(last.bottom, client.bottom) << "whole";
    EXPECT_FALSE(grid.GetVerticalScrollBar() && grid.GetVerticalScrollBar()->IsWindowVisible());
    // The reset button lies below the grid, not over it.
    CRect place, button;
    grid.GetWindowRect(&place);
    page.GetDlgItem(int(CSettings_Filters::IDC_RESET))->GetWindowRect(&button);
    EXPECT_GE(button.top, place.bottom);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(&settings, QString::fromLocal8Bit(out) + QStringLiteral("/filter_positions.png"));
}

class AuditSwitchTest : public SettingsPagesTest
{
protected:
    void SetUp() override
    {
        SettingsPagesTest::SetUp();
        ASSERT_GE(sodium_init(), 0);
        passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        before = folders.Path() + "/before";
        chosen = folders.Path() + "/chosen";
        QDir().mkpath(before);
        QDir().mkpath(chosen);
        for (const QString& f : {before, chosen}) {
            CCFR21_LoginUserList list;
            auto u = std::make_unique<CCFR21_LoginUser>();
            u->m_strName = f == before ? QStringLiteral("boss") : QStringLiteral("chief");
            u->m_history.assign(3, QByteArray());
            u->SetPassword(QStringLiteral("pw"));
            ASSERT_TRUE(list.AddUser(std::move(u)));
            ASSERT_TRUE(list.Save(f, true));
        }
        app->m_strCfr21Path = before;
        WriteConfig();
    }
    // The computer's audit configuration, with the mode off.
    void WriteConfig()
    {
        QDir().mkpath(QFileInfo(SAuditConfig::ConfigPath()).absolutePath());
        QFile ini(SAuditConfig::ConfigPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Audit]\nActive=0\nFolder=" + before.toUtf8() + "\n");
    }
    void TearDown() override
    {
        SetAuditConfig(SAuditConfig());
        SettingsPagesTest::TearDown();
    }
    std::vector<int> Codes(const QString& folder)
    {
        CCFR21_ActivityLogList log;
        log.Load(folder);
        std::vector<int> codes;
        for (const CCFR21_ActivityLog& e : log.Entries())
            codes.push_back(e.m_nCode);
        return codes;
    }
    void Toggle(CSettings_CFR21& page, bool tick)
    {
        page.CheckDlgButton(int(CSettings_CFR21::IDC_ACTIVE), tick ? BST_CHECKED : BST_UNCHECKED);
        page.OnActiveClicked();
    }
    QString before, chosen;
    int asked = 0;
};

TEST_F(AuditSwitchTest, SwitchingOnAndOffIsLoggedInTheFolderInForce)
{
    bool fileChosen = false, password = false;
    SettingsPrompts().chooseUserDefinitionFile = [&](const QString&, QString& path) {
        path = chosen + "/UserDefinition.C21";
        return fileChosen;
    };
    SettingsPrompts().askAdministratorPassword = [&](const QString&, const QString& name) {
        ++asked;
        EXPECT_EQ(name, QStringLiteral("chief"));
        return password;
    };
    app->m_bCfr21Active = false;
    CDlgSettings& settings = Open();
    CSettings_CFR21& page = settings.m_cfr21Page;
    QString folder;

    // No file chosen: cleared again, action 10, no password asked.
    Toggle(page, true);
    EXPECT_FALSE(page.GetState(folder));
    EXPECT_EQ(asked, 0);
    // File chosen, password refused: action 10; the folder stays chosen.
    fileChosen = true;
    Toggle(page, true);
    EXPECT_FALSE(page.GetState(folder));
    EXPECT_EQ(folder, chosen);
    // Password given: on, action 8.
    password = true;
    Toggle(page, true);
    EXPECT_TRUE(page.GetState(folder));
    // Switching off without the password: ticked again, action 11; with it: 9.
    password = false;
    Toggle(page, false);
    EXPECT_TRUE(page.GetState(folder));
    password = true;
    Toggle(page, false);
    EXPECT_FALSE(page.GetState(folder));
    // Every entry went to the folder in force before the window, under its administrator.
    EXPECT_EQ(Codes(before), std::vector<int>({10, 10, 8, 11, 9}));
    EXPECT_TRUE(Codes(chosen).empty());
    CCFR21_ActivityLogList log;
    log.Load(before);
    EXPECT_EQ(log.Entries().front().m_strUser, QStringLiteral("boss"));
}

TEST_F(AuditSwitchTest, UnreadableUserFileRefusesBothWays)
{
    SettingsPrompts().askAdministratorPassword = [&](const QString&, const QString&) { return ++asked > 0; };
    app->m_bCfr21Active = true;
    app->m_strCfr21Path = before;
    CDlgSettings& settings = Open();
    CSettings_CFR21& page = settings.m_cfr21Page;
    page.SetState(true, folders.Path() + "/nowhere");
    Toggle(page, false);
    QString folder;
    EXPECT_TRUE(page.GetState(folder));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Codes(before), std::vector<int>({11}));
}

// Clicks a control of a window at its middle, as the user does.
void ClickControl(CWnd& parent, UINT id)
{
    CWnd* control = parent.GetDlgItem(int(id));
    ASSERT_TRUE(control);
    CRect r;
    control->GetClientRect(&r);
    oz::test::CWindowDriver::Click(control, r.CenterPoint());
}

TEST_F(AuditSwitchTest, TheModeGoesOnOnlyWithTheAuditConfigurationAndThenRefusesRights)
{
    SettingsPrompts().chooseUserDefinitionFile = [&](const QString&, QString& path) {
        path = chosen + "/UserDefinition.C21";
        return true;
    };
    SettingsPrompts().askAdministratorPassword = [&](const QString&, const QString&) { return ++asked > 0; };
    struct Prompts : CAuditPrompts
    {
        bool AskCredentials(QString&, QString&) override { return false; }
        void Tell(uint32_t, const QString&) override {}
    } prompts;
    app->m_bCfr21Active = false;

    // A computer without the audit configuration: refused with the reason, before any password.
    ASSERT_TRUE(QFile::remove(SAuditConfig::ConfigPath()));
    {
        CDlgSettings& settings = Open();
        ASSERT_TRUE(oz::test::CWindowDriver::Prepare(&settings));
        ClickControl(settings, CDlgSettings::IDC_TAB_CFR21);
        ClickControl(settings.m_cfr21Page, CSettings_CFR21::IDC_ACTIVE);
        EXPECT_EQ(settings.m_cfr21Page.IsDlgButtonChecked(int(CSettings_CFR21::IDC_ACTIVE)), UINT(BST_UNCHECKED));
        EXPECT_EQ(asked, 0);
        ASSERT_EQ(boxes->shown.size(), 1u);
        EXPECT_TRUE(boxes->shown[0].text.contains(SAuditConfig::ConfigPath())) << boxes->shown[0].text.toStdString();
        EXPECT_EQ(Codes(before), std::vector<int>({10}));
        ClickControl(settings, IDOK);
        EXPECT_FALSE(app->m_bCfr21Active);
        EXPECT_TRUE(CAuditSession(prompts).CheckUserRight(0, false));
    }

    // With the configuration (its mode off), the switch turns the mode on for
    // this run, and the rights test refuses every right with nobody logged in.
    WriteConfig();
    boxes->shown.clear();
    if (dlg->GetSafeHwnd())
        dlg->DestroyWindow();
    {
        CDlgSettings& settings = Open();
        ASSERT_TRUE(oz::test::CWindowDriver::Prepare(&settings));
        ClickControl(settings, CDlgSettings::IDC_TAB_CFR21);
        ClickControl(settings.m_cfr21Page, CSettings_CFR21::IDC_ACTIVE);
        EXPECT_EQ(settings.m_cfr21Page.IsDlgButtonChecked(int(CSettings_CFR21::IDC_ACTIVE)), UINT(BST_CHECKED));
        EXPECT_TRUE(boxes->shown.empty());
        ClickControl(settings, IDOK);
        EXPECT_TRUE(app->m_bCfr21Active);
        EXPECT_EQ(app->m_strCfr21Path, chosen);
        CAuditSession session(prompts);
        EXPECT_TRUE(session.IsModeOn());
        for (int right = 0; right <= 4; ++right)
            EXPECT_FALSE(session.CheckUserRight(right, false)) << right;
    }
}

TEST(LensCalibrationChoice, LargestTrialDroppedWhenFarFromBoth)
{
    struct Case
    {
        int t[3];
        int expected;
    };
    const Case cases[] = {{{1000, 1020, 1300}, 1020}, {{1000, 1200, 1400}, 1200}, {{1000, 1100, 1120}, 1120},
                          {{1400, 1000, 1010}, 1010}, {{1000, 1400, 1010}, 1010}};
    for (const Case& c : cases) {
        const int best = std::max({c.t[0], c.t[1], c.t[2]});
        EXPECT_EQ(CSettings_LensCalibration::ChooseBestPosition(best, c.t, 3), c.expected)
            << c.t[0] << " " << c.t[1] << " " << c.t[2];
    }
}

class LensCalibrationTest : public SettingsPagesTest
{
protected:
    void SetUp() override
    {
        SettingsPagesTest::SetUp();
        cabinet.lightingControl = true;
        boxes->Otherwise(IDOK);
    }
};

TEST_F(LensCalibrationTest, FastModeOnTrayOneDerivesTheOtherLimits)
{
    cabinet.trayPosition = 1;
    SettingsPrompts().chooseConversionScreen = [](int& kind) {
        kind = 2;
        return true;
    };
    CDlgSettings& settings = Open();
    CSettings_LensCalibration& page = settings.m_lensPage;
    settings.m_askAccessCode = [] { return true; };
    Click(settings, CDlgSettings::IDC_TAB_LENS);
    EXPECT_EQ(settings.GetCurrentTab(), UINT(CDlgSettings::IDC_TAB_LENS));
    settings.ShowWindow(SW_SHOW);
    SaveShot(settings, "settings-lens");
    ASSERT_EQ(page.IsDlgButtonChecked(int(CSettings_LensCalibration::IDC_FAST)), BST_CHECKED);
    Click(page, CSettings_LensCalibration::IDC_AUTOFOCUS);
    EXPECT_TRUE(page.m_bFast);
    EXPECT_TRUE(page.StatusText().contains(QStringLiteral("tray 1 (1/3)")));
    // Three runs leave 2000, 1990 and 1995 at tray 1.
    for (int value : {2000, 1990, 1995}) {
        cabinet.limits[0] = value;
        settings.UpdateLensCalibration(true, -1);
    }
    EXPECT_EQ(cabinet.limits[0], 2000);
    EXPECT_EQ(std::vector<int>(cabinet.limits + 1, cabinet.limits + 6), std::vector<int>({2429, 2740, 2967, 3448, 3380}));
    EXPECT_EQ(page.IsDlgButtonChecked(int(CSettings_LensCalibration::kPositionBoxes[0])), BST_CHECKED);
    EXPECT_EQ(boxes->Count(339), 0); // built from the text, not shown by number
    EXPECT_TRUE(boxes->shown.back().text.contains(QStringLiteral(" Essai 3 ==>1995 ")));
}

TEST_F(LensCalibrationTest, StoppedRunStoresNothingAndTrayInTheWayStartsNothing)
{
    cabinet.trayPosition = 3;
    CDlgSettings& settings = Open();
    CSettings_LensCalibration& page = settings.m_lensPage;
    Click(page, CSettings_LensCalibration::IDC_SCREEN_AUTOFOCUS);
    EXPECT_EQ(boxes->Count(580), 1);
    EXPECT_TRUE(page.StatusText().isEmpty());

    Click(page, CSettings_LensCalibration::IDC_AUTOFOCUS);
    settings.UpdateLensCalibration(false, 3);
    EXPECT_TRUE(cabinet.focusWrites.empty());
    EXPECT_TRUE(boxes->shown.back().text.contains(QStringLiteral(" Essai 1 ==>-1 ")));
    // The tray boxes change only through a calibration; the others do.
    const UINT tray2 = CSettings_LensCalibration::kPositionBoxes[1], trans = CSettings_LensCalibration::kPositionBoxes[4];
    page.SendMessage(WM_LBUTTONDOWN, 0, 0);
    page.GetDlgItem(int(tray2))->SendMessage(BM_CLICK, 0, 0);
    page.GetDlgItem(int(trans))->SendMessage(BM_CLICK, 0, 0);
    EXPECT_EQ(page.IsDlgButtonChecked(int(tray2)), BST_UNCHECKED);
    EXPECT_EQ(page.IsDlgButtonChecked(int(trans)), BST_CHECKED);
}

TEST_F(LensCalibrationTest, FixedLensOnTheCooledCameraStoresOneTrial)
{
    cabinet.cameraType = 12;
    cabinet.fixedLens = true;
    cabinet.trayPosition = 2;
    CDlgSettings& settings = Open();
    Click(settings.m_lensPage, CSettings_LensCalibration::IDC_AUTOFOCUS);
    cabinet.limits[1] = 1234;
    settings.UpdateLensCalibration(true, -1);
    EXPECT_EQ(cabinet.focusWrites, (std::vector<std::pair<int, int>>{{1, 1234}}));
}

TEST_F(SettingsPagesTest, HotKeyActsOnlyOnTheFilterPageWithTheMarker)
{
    auto keys = std::make_shared<oz::test::CScriptedKeyState>();
    oz::CScopedService<oz::IKeyStateService> keyScope(keys);
    keys->SetDown(VK_CONTROL);
    keys->SetDown(VK_MENU);
    cabinet.indexMarker = true;
    boxes->Answer(791, IDYES).Answer(790, IDNO);
    CDlgSettings& settings = Open();
    MSG msg{};
    msg.hwnd = settings.m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = 'F';
    static_cast<CWnd&>(settings).PreTranslateMessage(&msg);
    EXPECT_EQ(boxes->Count(791), 0); // the general page is shown
    Click(settings, CDlgSettings::IDC_TAB_FILTERS);
    static_cast<CWnd&>(settings).PreTranslateMessage(&msg);
    EXPECT_EQ(boxes->Count(791), 1);
    EXPECT_FALSE(cabinet.indexMarker);
    EXPECT_EQ(boxes->Count(790), 1);
    EXPECT_TRUE(settings.GetSafeHwnd()); // "No": the window stays open
}

} // namespace
