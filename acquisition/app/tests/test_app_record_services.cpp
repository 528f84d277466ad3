// The image records ask the program for texts, message boxes and cabinet
// answers: the program's services answer them from its own texts, through the
// message-box service, and from the cabinet it reaches.
#include "AppTestUtil.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/app/AppRecordServices.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/RecordServices.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

TEST(AppRecordServices, RecordsTalkThroughTheProgram)
{
    CAppTestFolders folders;
    CTestCabinet cabinet;
    cabinet.lightBoard = true;
    cabinet.lightingControl = true;
    cabinet.lateFirmware = true;
    cabinet.slotCount = 6;
    cabinet.storedTableType = 2;
    cabinet.lightTableType = 3;
    cabinet.motorizedZoom = true;
    CCabinetScope scope{cabinet};
    CAppHome home(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(folders.Path() + QStringLiteral("/settings.ini"))));
    home.m_languages.SetSystemLanguages({0, 0, 0, 0});
    ASSERT_TRUE(home.StartUp());
    home.m_bCfr21Active = true;

    oz::test::CServiceDoubles doubles;
    CAppRecordServices services(home);
    CRecordServices* previous = InstallRecordServices(&services);

    EXPECT_EQ(RecordText(137), home.LoadText(137));
    RecordServices().ShowMessage(137);
    ASSERT_EQ(doubles.boxes->shown.size(), 1u);
    EXPECT_EQ(doubles.boxes->shown[0].textId, 137u);
    EXPECT_EQ(doubles.boxes->shown[0].text, home.LoadText(137));
    EXPECT_FALSE(doubles.boxes->shown[0].caption.isEmpty());

    CRecordServices& r = RecordServices();
    EXPECT_TRUE(r.HasLightingBoard());
    EXPECT_TRUE(r.HasLightingControl());
    EXPECT_TRUE(r.IsLateControllerFirmware());
    EXPECT_EQ(r.GetFilterSlotCount(), 6);
    EXPECT_EQ(r.GetStoredTableType(), 2);
    EXPECT_EQ(r.GetLightTableType(), 3);
    EXPECT_TRUE(r.HasMotorizedZoom());
    EXPECT_TRUE(r.IsAuditModeOn());
    EXPECT_EQ(r.GetOtherTableText(), home.GetOtherTableText(false));
    EXPECT_TRUE(r.GetControllerProductString().isEmpty()) << "no facade, no controller text";

    // A new record is dated in the program's form: "d MMM yy" in the audit
    // mode, else a blank and the long date, the same text as a new record's.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(r.FormatNow(), QLocale::c().toString(today, QStringLiteral("d MMM yy")));
    EXPECT_EQ(CImageRecord().GetDateText(), r.FormatNow());
    home.m_bCfr21Active = false;
    EXPECT_EQ(r.FormatNow(), QLatin1Char(' ') + QLocale::system().toString(today, QLocale::LongFormat));
    EXPECT_EQ(CImageRecord().GetDateText(), r.FormatNow());

    InstallRecordServices(previous);
}
