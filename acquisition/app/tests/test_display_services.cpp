#include "AppTestUtil.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppDisplayServices.h"
#include "acquisition/app/AppHome.h"
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// The display mapping sees the current protocol's choices once the home's
// services are installed, and falls back to its defaults when they are not.
TEST(AppDisplayServices, FollowTheCurrentProtocol)
{
    CAppTestFolders folders;
    CAppHome home(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(folders.Path() + QStringLiteral("/s.ini"))));
    home.m_pProtocol = std::make_unique<CAcqProtocol>();
    home.m_pProtocol->SetShowSaturation(true);
    home.m_pProtocol->SetPaletteKindValue(3);
    (*home.m_pProtocol->GetPalette())[7] = SPaletteEntry{1, 2, 3, 0};

    CAppDisplayServices services(home);
    InstallDisplayServices(&services);
    EXPECT_TRUE(DisplayServices().ShowSaturation());
    EXPECT_EQ(DisplayServices().PaletteKind(), 3);
    EXPECT_EQ(DisplayServices().DisplayRangePercent(), home.m_pProtocol->GetAutoRangePercent());
    const uint8_t* palette = DisplayServices().Palette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette[7 * 4 + 0], 1);
    EXPECT_EQ(palette[7 * 4 + 1], 2);
    EXPECT_EQ(palette[7 * 4 + 2], 3);

    // Without a protocol the defaults answer.
    home.m_pProtocol.reset();
    EXPECT_FALSE(DisplayServices().ShowSaturation());
    EXPECT_EQ(DisplayServices().Palette(), nullptr);

    InstallDisplayServices(nullptr);
    EXPECT_EQ(DisplayServices().PaletteKind(), 0);
}

} // namespace
