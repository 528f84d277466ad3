// The series catalogue's hooks as the application serves them.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppViewServices.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/hardware/CatalogueEnv.h"
#include "platform/settings/SettingsStore.h"
#include "AppTestUtil.h"

#include <gtest/gtest.h>

TEST(AppCatalogueServices, ProtocolApplicationAndRecordAnswers)
{
    CAppTestFolders folders;
    CTessaroApp app(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(folders.Path() + "/settings.ini")));
    app.m_pProtocol = std::make_unique<CAcqProtocol>();
    InstallViewServices(app);
    CAcqProtocol& protocol = *app.m_pProtocol;

    protocol.SetSerialMode(2);
    protocol.SetShowSaturation(true);
    protocol.SetPaletteKindValue(2);
    (*protocol.GetPalette())[7] = SPaletteEntry{1, 2, 3, 0};
    EXPECT_EQ(oz::catalogue::SerialMode(), 2);
    EXPECT_TRUE(oz::catalogue::ShowSaturation());
    EXPECT_EQ(oz::catalogue::PaletteKind(), 2);
    const ThumbnailPalette palette = oz::catalogue::Palette();
    EXPECT_EQ(palette[28], 1);
    EXPECT_EQ(palette[29], 2);
    EXPECT_EQ(palette[30], 3);

    // The folder of an opened series is remembered only when the protocol asks for it.
    protocol.SetOpenLastFolder(false);
    oz::catalogue::Env().rememberLastFolder(QStringLiteral("/data/run"));
    EXPECT_NE(oz::catalogue::SaveFolder(), QStringLiteral("/data/run"));
    protocol.SetOpenLastFolder(true);
    oz::catalogue::Env().rememberLastFolder(QStringLiteral("/data/run"));
    EXPECT_EQ(oz::catalogue::SaveFolder(), QStringLiteral("/data/run"));

    app.m_bCfr21Active = true;
    EXPECT_TRUE(oz::catalogue::AuditMode());
    app.m_bImageJustAdded = false;
    oz::catalogue::Env().markCatalogueOpen();
    EXPECT_TRUE(app.m_bImageJustAdded);

    // An image that cannot be read: no kind, no exposure; no view: nothing opens.
    EXPECT_EQ(oz::catalogue::Env().imageKindCode(folders.Path() + "/missing_1.tif"), -1);
    EXPECT_EQ(oz::catalogue::Env().exposureValue(folders.Path() + "/missing_1.tif"), 0);
    EXPECT_FALSE(oz::catalogue::Env().openImage(nullptr, folders.Path() + "/missing_1.tif"));
    EXPECT_FALSE(oz::catalogue::Env().acquisitionRunning(nullptr));

    RemoveViewServices();
    EXPECT_FALSE(bool(oz::catalogue::Env().openImage));
    EXPECT_EQ(oz::catalogue::SerialMode(), 0);
}
