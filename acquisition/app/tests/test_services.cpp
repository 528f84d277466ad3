/*
 * Checks the application's helper services: cabinet names, combo box contents and their codes,
 * zoom and focus correction, text and number formatting, the display range markers, and a few
 * calls into the system. Most results depend on the cabinet double, which the tests change step by
 * step, so within a test the later checks build on the settings made before them. CAppHome reads
 * that state when it is called, and no refresh is needed between a change and the next check.
 */
#include "AppTestUtil.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/Position.h"
#include "acquisition/app/TextFormat.h"
#include "acquisition/app/Util.h"
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>

namespace {

// The home object is declared last, so it is destroyed before the cabinet, its scope and the
// folder that holds its settings file. SetUp gives it a protocol, since the exposure text depends
// on the protocol's acquisition kind.
class ServicesTest : public ::testing::Test
{
protected:
    CAppTestFolders folders;
    CTestCabinet cabinet;
    CCabinetScope scope{cabinet};
    std::unique_ptr<CAppHome> home;

    void SetUp() override
    {
        home = std::make_unique<CAppHome>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(folders.Path() + QStringLiteral("/s.ini"))));
        home->m_pProtocol = std::make_unique<CAcqProtocol>();
    }
    static QStringList Items(const QComboBox& combo)
    {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i)
            out << combo.itemText(i);
        return out;
    }
};

TEST_F(ServicesTest, CabinetNames)
{
    EXPECT_EQ(home->GetCabinetName(), QStringLiteral("Ozmira"));
    EXPECT_EQ(home->GetCabinetTitle(), QStringLiteral("Ozmira "));
    cabinet.cameraReady = true;
    // The titles are compared exactly, so their double and trailing spaces count. The loop assigns
    // all five fields for each case, so nothing carries over from the case before.
    struct Case { int type; bool controller, zoom, fixed; int wheel; const char* title; };
    const Case cases[] = {
        {12, false, false, false, 4, "Aurel  Vento 3 S "}, {12, false, false, false, 6, "Aurel ML3"},
        {12, true, false, true, 6, "Aurel ML3 Swiftel"},  {12, true, false, false, 6, "Aurel QA5 XT"},
        {3, false, false, false, 0, "Pellix  QN4"},       {3, true, false, false, 0, "Pellix  QN4 Swiftel"},
        {4, true, true, false, 0, "Pellix  QN5"},         {5, false, false, false, 0, "Corvane  KR2"},
        {5, true, false, false, 0, "Corvane  KR2 Swiftel"}, {1, false, false, false, 0, "Tarvo "},
    };
    for (const Case& c : cases) {
        cabinet.cameraType = c.type, cabinet.controller = c.controller, cabinet.motorizedZoom = c.zoom;
        cabinet.fixedLens = c.fixed, cabinet.slotCount = c.wheel;
        EXPECT_EQ(home->GetCabinetTitle(), QString::fromLatin1(c.title)) << c.type;
    }
    QString product = QStringLiteral("P"), suffix = QStringLiteral("S");
    cabinet.cameraType = 9;
    // For a camera type without a name of its own, the method leaves both strings as the caller
    // filled them, so they must hold usable text beforehand.
    home->GetCabinetModelName(product, suffix);
    EXPECT_EQ(product + suffix, QStringLiteral("PS"));
    EXPECT_EQ(home->GetVersionText(), QStringLiteral("v16.16d"));
    cabinet.lightBoardType = 5;
    EXPECT_EQ(home->GetSystemDescription(), QStringLiteral("Enhanced darkroom Epi WL+UV+Blue"));
    cabinet.lightBoardType = 255;
    EXPECT_EQ(home->GetSystemDescription(), QStringLiteral("No darkroom control"));
}

TEST_F(ServicesTest, ConfigurationsForThisCabinet)
{
    EXPECT_FALSE(home->IsConfigForThisCabinet(QStringLiteral("Iriset Red")));
    EXPECT_TRUE(home->IsConfigForThisCabinet(QStringLiteral("My gels")));
    EXPECT_TRUE(home->IsConfigForThisCabinet(QStringLiteral("Nimbra")));
    EXPECT_FALSE(home->IsConfigForThisCabinet(QStringLiteral("_Nimbra")));
    cabinet.cameraType = 12;
    // The underscores at the start of a name select the lens type. With the fixed lens, two
    // underscores are accepted and one is refused for the same configuration; with the motorised
    // lens further down it is the other way round.
    cabinet.fixedLens = true;
    EXPECT_TRUE(home->IsConfigForThisCabinet(QStringLiteral("__Chemiluminescence")));
    EXPECT_FALSE(home->IsConfigForThisCabinet(QStringLiteral("_Chemiluminescence")));
    EXPECT_FALSE(home->IsConfigForThisCabinet(QStringLiteral("Nimbra")));
    EXPECT_TRUE(home->IsConfigForThisCabinet(QStringLiteral("x_PlexaStd")));
    EXPECT_FALSE(home->IsConfigForThisCabinet(QStringLiteral("-Iriset Red")));
    cabinet.lightBoard = true;
    cabinet.epiModule = true;
    cabinet.epiKind = 3;
    // The same name was refused a few lines above. It becomes available once the lighting board
    // and an epi module of kind 3 are there.
    EXPECT_TRUE(home->IsConfigForThisCabinet(QStringLiteral("-Iriset Red")));
    cabinet.lightTableType = 3;
    EXPECT_TRUE(home->IsConfigForThisCabinet(QStringLiteral("__Nimbra")));
    EXPECT_FALSE(home->IsConfigForThisCabinet(QStringLiteral("__UV fluorescence")));
    cabinet.fixedLens = false; // motorised lens: the roles change sides
    EXPECT_TRUE(home->IsConfigForThisCabinet(QStringLiteral("_Nimbra")));
    EXPECT_FALSE(home->IsConfigForThisCabinet(QStringLiteral("__Nimbra")));
    EXPECT_TRUE(home->IsConfigForThisCabinet(QStringLiteral("Iriset Blue")));
}

TEST_F(ServicesTest, CombosAndCodes)
{
    QComboBox combo;
    home->FillFilterCatalogueCombo(combo);
    EXPECT_EQ(combo.count(), 19);
    // Ids are not list positions: id 18 sits at index 11. An id that is not in the catalogue, such
    // as 40, selects the entry with id 17 instead of leaving the choice as it was.
    home->SelectFilterCatalogueItem(18, combo);
    EXPECT_EQ(combo.currentIndex(), 11);
    EXPECT_EQ(CAppHome::GetFilterCatalogueId(combo), 18);
    home->SelectFilterCatalogueItem(40, combo);
    EXPECT_EQ(CAppHome::GetFilterCatalogueId(combo), 17);

    // Without controller: no light, two epi levels, the UV table, auxiliary power, 70 %.
    home->FillLightSourceCombo(combo);
    EXPECT_EQ(Items(combo), (QStringList{"No Light", "White light epi low", "White light epi high",
                                         "UV transilluminator", home->LoadText(208), "UV transilluminator 70%"}));
    // The position in the list is not the lighting code: item 3 has code 1 and item 5 has code 11.
    // The start value -7 shows that the code is written for each item tried.
    struct Pick { int item; int code; };
    for (const Pick& p : {Pick{0, 0}, Pick{1, 2}, Pick{3, 1}, Pick{4, 9}, Pick{5, 11}}) {
        combo.setCurrentIndex(p.item);
        int32_t code = -7;
        home->GetSelectedLighting(code, combo);
        EXPECT_EQ(code, p.code) << p.item;
    }
    // With lighting control, a white-light table and UV epi lights.
    cabinet.lightingControl = true;
    cabinet.lightTableType = 3;
    cabinet.uvEpi = true;
    cabinet.lateFirmware = true;
    home->FillLightSourceCombo(combo);
    EXPECT_EQ(combo.count(), 7);
    EXPECT_EQ(combo.itemText(6), home->LoadText(507));
    home->SelectLightingItemByTable(5, combo);
    EXPECT_EQ(combo.currentIndex(), 5);
    int32_t code = -1;
    home->GetSelectedLighting(code, combo);
    EXPECT_EQ(code, 5);

    int32_t record = -1;
    home->GetLightingFilterCode(1, record);
    EXPECT_EQ(record, 12); // no lighting board
    cabinet.lightBoard = true;
    home->GetLightingFilterCode(1, record);
    EXPECT_EQ(record, 11);
    // Each lighting code is turned into a record code and back. All of them return unchanged
    // except 10, whose record 5 reads back as 1. Lighting control was switched on above, so it has
    // to be off for this round trip.
    for (int lighting = 0; lighting <= 13; ++lighting) {
        cabinet.lightingControl = false;
        home->GetLightingFilterCode(lighting, record);
        int32_t back = -1;
        CAppHome::MapLightingCode(record, back);
        const int expected = lighting == 10 ? 1 : lighting; // record 5 is the light table
        EXPECT_EQ(back, expected) << lighting;
    }

    home->FillUvActivationCombo(combo);
    CAppHome::SelectUvActivationItem(150000, combo);
    EXPECT_EQ(CAppHome::GetUvActivationTime(combo.currentIndex()), 150000);
    // Index 7 lies outside the list and gives -1 instead of a time.
    EXPECT_EQ(CAppHome::GetUvActivationTime(7), -1);
    EXPECT_EQ(CAppHome::GetApertureText(12), QStringLiteral("6.3"));
    EXPECT_EQ(CAppHome::GetApertureText(13), QStringLiteral("1.0"));

    cabinet.cameraType = 12;
    // Filling the list also sets this flag for a type-12 camera, so it is cleared first to make
    // that side effect visible.
    home->m_bLens38mm = false;
    home->FillApertureCombo(combo);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("0.84 - Open"));
    EXPECT_TRUE(home->m_bLens38mm);
    cabinet.cameraType = 0;
    home->FillApertureCombo(combo);
    EXPECT_EQ(combo.itemText(7), QStringLiteral("22 ") + home->LoadText(250));
    combo.clear();
    home->FillZoomScaleCombo(combo);
    EXPECT_EQ(combo.count(), 6);
    int w = 0, h = 0;
    EXPECT_FALSE(home->GetSensorSizeForBinning(0, w, h));
    cabinet.cameraType = 12;
    EXPECT_TRUE(home->GetSensorSizeForBinning(5, w, h));
    // Width and height are packed into one number, 512 x 1000 + 382, so a single check covers
    // both.
    EXPECT_EQ(w * 1000 + h, 512382);
}

TEST_F(ServicesTest, FocusCorrection)
{
    cabinet.cameraType = 12;
    cabinet.zoomCalibration = true;
    cabinet.zoomLow = 100, cabinet.zoomHigh = 300;
    // Position 50 lies below the low end and counts as 0 percent, while 200 gives (200 - 100) /
    // (300 - 100) = 50 percent. When both ends are equal the result is 100, without a division by
    // zero, and a controller that is not idle gives 0 before that rule applies.
    EXPECT_EQ(home->GetZoomPercent(50), 0);
    EXPECT_EQ(home->GetZoomPercent(200), 50);
    cabinet.zoomHigh = 100;
    EXPECT_EQ(home->GetZoomPercent(50), 100);
    cabinet.controllerIdle = false;
    EXPECT_EQ(home->GetZoomPercent(50), 0);
    cabinet.controllerIdle = true;

    cabinet.epiModule = true;
    cabinet.uvStateReadable = true;
    cabinet.sourcesAvailable = true;
    cabinet.fixedLens = true;
    cabinet.epiKind = 2;
    cabinet.bit2 = true;
    EXPECT_EQ(home->GetFocusOffset(false), 160);
    EXPECT_EQ(home->GetFocusOffset(true), 0);
    cabinet.fixedLens = false;
    cabinet.epiKind = 1;
    cabinet.bit2 = false, cabinet.bit0 = true;
    cabinet.trayPosition = 1; // tray index 0
    EXPECT_EQ(home->GetFocusOffset(false), -80);
    cabinet.epiKind = 3;
    cabinet.bit0 = false, cabinet.bit1 = true;
    EXPECT_EQ(home->GetFocusOffset(false), 0);
    // The fixed-lens curves by zoom percent.
    cabinet.fixedLens = true;
    cabinet.epiKind = 1;
    cabinet.zoomLow = 0, cabinet.zoomHigh = 100;
    cabinet.zoomPosition = 60; // p = 60
    // At 60 percent this is 2160 - 576 = 1584. Position -1 gives 1760 below, not the 2160 that
    // this formula would yield at 0.
    EXPECT_EQ(home->GetFocusOffset(false), 2160 - int(60 * 9.6)); // F3
    cabinet.zoomPosition = -1;
    EXPECT_EQ(home->GetFocusOffset(false), 1760);
}

TEST_F(ServicesTest, TimesNamesAndNumbers)
{
    int m = -1, s = -1, t = -1;
    // A time of 0 is shown as one tenth of a second, never as nothing. 61234 splits into 1 minute,
    // 1 second and 2 tenths, with the remaining 34 ms cut off, and the millisecond variant raises
    // 20 to its minimum of 40.
    CAppHome::SplitExposureTime(0, m, s, t);
    EXPECT_EQ(m * 100 + s * 10 + t, 1);
    CAppHome::SplitExposureTime(61234, m, s, t);
    EXPECT_EQ((std::array<int, 3>{m, s, t}), (std::array<int, 3>{1, 1, 2}));
    CAppHome::SplitExposureTimeMs(20, m, s, t);
    EXPECT_EQ((std::array<int, 3>{m, s, t}), (std::array<int, 3>{0, 0, 40}));
    EXPECT_EQ(home->FormatExposureText(1500), QStringLiteral("01 sec 500 msec"));
    EXPECT_EQ(home->FormatExposureText(125000), QStringLiteral("02 min 05 sec"));
    home->m_pProtocol->SetAcquisitionKind(1);
    EXPECT_EQ(home->FormatExposureText(1500), QString()); // no image frame
    EXPECT_EQ(home->NextNewImageName(true), QStringLiteral("New Image 1"));
    // Asking for a name does not use its number up, so the second call returns the same one.
    EXPECT_EQ(home->NextNewImageName(false), QStringLiteral("New Image 1"));
    EXPECT_EQ(CAppHome::GetStrengthPercent(12), 100);
    EXPECT_EQ(CAppHome::GetStrengthPercent(6), 85);
    EXPECT_EQ(CAppHome::GetArtifactThresholdForLevels(65536), 1000);
    // The threshold scales with the number of levels, 1000 for 65536, and is cut to a whole
    // number: 4096 gives 62.5 and so 62, and 256 gives 3.9 and so 3.
    EXPECT_EQ(CAppHome::GetArtifactThresholdForLevels(4096), 62);
    // The depth variant accepts any type with a GetNumLevels method, so this small struct can
    // stand in for an image.
    struct SImage { int levels; int GetNumLevels() const { return levels; } };
    EXPECT_EQ(CAppHome::GetArtifactThresholdForDepth(SImage{256}), 3);
    EXPECT_EQ(CAppHome::GetArtifactThresholdForDepth(SImage{65536}), 1000);
    home->m_bCfr21Active = true;
    EXPECT_EQ(home->FormatDateText(), QLocale::c().toString(QDate::currentDate(), QStringLiteral("d MMM yy")));
    EXPECT_FALSE(CAppHome::FormatDateTimeForFileName().contains(QLatin1Char(':')));
    EXPECT_FALSE(CAppHome::FormatTimeText().isEmpty());

    // Values fill the %d fields from left to right and %% becomes a single percent sign. Fields of
    // another kind and fields without a value stay in the text as they are.
    EXPECT_EQ(FormatIntegers(QStringLiteral("%02d min %d.%d sec %%"), {1, 2, 3}), QStringLiteral("01 min 2.3 sec %"));
    EXPECT_EQ(FormatIntegers(QStringLiteral("%s and %d %d"), {5}), QStringLiteral("%s and 5 %d"));
    EXPECT_EQ(FormatTexts(QStringLiteral("(%s) %d"), {QStringLiteral("x")}), QStringLiteral("(x) %d"));
    QString amp = QStringLiteral("A&B&");
    EscapeAmpersands(amp);
    EXPECT_EQ(amp, QStringLiteral("A&&B&&"));
    // 10 x 3.5 = 35 is held at the limit of 30, and 25.5 is cut to 25. The division likewise cuts
    // toward zero, so -3.5 becomes -3, and a divisor of 0 gives 0.
    EXPECT_EQ(ScaleAndClamp(10, 3.5, 30), 30);
    EXPECT_EQ(ScaleAndClamp(10, 2.55, 30), 25);
    EXPECT_EQ(DivideToInt(-7, 2), -3);
    EXPECT_EQ(DivideToInt(1, 0), 0);
}

TEST_F(ServicesTest, DisplayRangeMarkers)
{
    CPosition p;
    // The flag decides what happens to a value outside the range: with true the marker goes to the
    // nearest end, 512, and with false it stays where it was. The result is false in both cases.
    EXPECT_FALSE(p.SetPosition(600, true));
    EXPECT_EQ(p.GetPosition(), 512);
    p.SetPosition(100, false);
    EXPECT_FALSE(p.SetPosition(600, false));
    EXPECT_EQ(p.GetPosition(), 100);

    CPosition low, high;
    // The positions are divided by the scale of 2.0, so 100 and 400 become 50 and 200. The gap of
    // 20 then keeps the markers apart: the low one may go up to 200 - 20 = 180, the high one down
    // to 50 + 20 = 70.
    CPosition::InitRanges(low, high, 100, 400, 20, 255, 2.0);
    EXPECT_EQ(low.GetPosition(), 50);
    EXPECT_EQ(high.GetPosition(), 200);
    EXPECT_EQ(low.GetMaximum(), 180);
    EXPECT_EQ(high.GetMinimum(), 70);
    CPosition a, b;
    // Here the markers start closer than the gap. The low one's maximum would be 10 - 20 and is
    // held at 0, and the high one is moved from 10 to 21.
    CPosition::InitRanges(a, b, 0, 10, 20, 255, 1.0);
    EXPECT_EQ(a.GetMaximum(), 0);
    EXPECT_EQ(b.GetPosition(), 21);
}

TEST_F(ServicesTest, SystemServices)
{
    int count = 0;
    // The test program looks for itself, so at least one match is certain; more are allowed, as
    // other runs may be active at the same time.
    EXPECT_TRUE(CAppHome::IsProgramRunning(QStringLiteral("acq_app_tests"), count));
    EXPECT_GE(count, 1);
    EXPECT_FALSE(CAppHome::IsProgramRunning(QStringLiteral("no-such-program-here"), count));
    QString path;
    EXPECT_TRUE(CAppHome::FindProgramPath(QStringLiteral("sh"), path));
    EXPECT_FALSE(CAppHome::FindProgramPath(QStringLiteral("no-such-program-here"), path));
    EXPECT_FALSE(CAppHome::HasManual());
    EXPECT_FALSE(home->ShowHelpTopic(3));
    EXPECT_FALSE(home->SwitchControllerPid(QStringLiteral("EA60"))); // no tool installed
    EXPECT_FALSE(home->IsActionDenied(0));
    EXPECT_FALSE(CAppHome::GetComputerNameText().isEmpty());

    // The name "x" serves only to learn the working folder. The files that must survive show the
    // limits of the cleanup: keep.txt matches no pattern, and fresh.XXX has the right ending but
    // was only just written.
    const QString working = QFileInfo(CUtil::BuildWorkingPath(QStringLiteral("x"))).absolutePath();
    WriteBytes(working + QStringLiteral("/AnaModule_TempFile.tif"), "x");
    WriteBytes(working + QStringLiteral("/PseudoColor3.tmp"), "x");
    WriteBytes(working + QStringLiteral("/keep.txt"), "x");
    WriteBytes(working + QStringLiteral("/fresh.XXX"), "x");
    home->DeleteAnalysisTempFiles();
    home->DeletePseudoColorTempFiles();
    home->DeleteOldXxxFiles();
    EXPECT_FALSE(QFileInfo::exists(working + QStringLiteral("/AnaModule_TempFile.tif")));
    EXPECT_FALSE(QFileInfo::exists(working + QStringLiteral("/PseudoColor3.tmp")));
    EXPECT_TRUE(QFileInfo::exists(working + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(working + QStringLiteral("/fresh.XXX")));
}

} // namespace
