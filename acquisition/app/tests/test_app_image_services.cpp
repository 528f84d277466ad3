// The image library's hooks installed by the application home, headless.
#include "AppTestUtil.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/app/AppImageServices.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/DibServices.h"
#include "acquisition/image/ImageMessages.h"
#include "acquisition/image/TiffFile.h"
#include "platform/core/Archive.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/core/File.h"
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

class CLensCabinet : public CTestCabinet
{
public:
    bool lensKind4 = false;
    bool HasLensKind4() override { return lensKind4; }
};

uint32_t U32(const QByteArray& b, qsizetype at)
{
    uint32_t v = 0;
    if (at >= 0 && at + 4 <= b.size())
        std::memcpy(&v, b.constData() + at, 4);
    return v;
}

uint16_t U16(const QByteArray& b, qsizetype at)
{
    uint16_t v = 0;
    if (at >= 0 && at + 2 <= b.size())
        std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// The horizontal resolution (dots per inch) a little-endian TIFF states;
// -1 without one.
int TiffXResolution(const QByteArray& file)
{
    const qsizetype ifd = U32(file, 4);
    const int count = U16(file, ifd);
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = ifd + 2 + 12 * qsizetype(i);
        if (U16(file, entry) == 282) {
            const qsizetype at = U32(file, entry + 8);
            const uint32_t denominator = U32(file, at + 4);
            return denominator ? int(U32(file, at) / denominator) : -1;
        }
    }
    return -1;
}

// A 12-bit picture as the program's TIFF writer writes it.
QByteArray WriteSmallTiff()
{
    CBaseDib dib;
    dib.Create(16, 0, 3, 2);
    dib.Set12Bit();
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    DibRect rect;
    EXPECT_TRUE(dib.WriteTiff(ar, rect, nullptr, nullptr, nullptr, QString(), false));
    ar.Close();
    return mem.Data();
}

class AppImageServicesTest : public ::testing::Test
{
protected:
    CAppTestFolders folders;
    CLensCabinet cabinet;
    CCabinetScope scope{cabinet};
    QString ini;

    void SetUp() override { ini = folders.Path() + QStringLiteral("/settings.ini"); }
    void TearDown() override { RemoveImageServices(); }
    std::unique_ptr<CAppHome> StartedHome(int dpiInformation)
    {
        CSettingsStore::OpenFile(ini).WriteProfileInt(QStringLiteral("General"), QStringLiteral("DPI Information"),
                                                      dpiInformation);
        auto home = std::make_unique<CAppHome>(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(ini)));
        home->m_languages.SetSystemLanguages({0, 0, 0, 0});
        EXPECT_TRUE(home->StartUp());
        return home;
    }
};

// Texts by number come from the application's tables; the boxes of the image
// files are kept by the headless home with the cabinet title (or a text) as
// caption, and a question is answered No.
TEST_F(AppImageServicesTest, TextsAndBoxesGoThroughTheHome)
{
    auto home = StartedHome(1);
    InstallImageServices(*home);
    EXPECT_EQ(ImageText(168, QStringLiteral("fallback")), QStringLiteral("Not enough disk space to save file!"));
    EXPECT_EQ(ImageText(0, QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_EQ(ImageText(999999, QStringLiteral("fallback")), QStringLiteral("fallback"));

    home->m_shownMessages.clear();
    ShowImageMessage(168, 0);
    ShowImageMessage(167, 169);
    EXPECT_FALSE(AskImageQuestion(774, 0));
    ASSERT_EQ(home->m_shownMessages.size(), 3u);
    EXPECT_EQ(home->m_shownMessages[0],
              std::make_pair(QStringLiteral("Not enough disk space to save file!"), home->GetCabinetTitle()));
    EXPECT_EQ(home->m_shownMessages[1],
              std::make_pair(QStringLiteral("Cannot read 32 bit per pixel Bmp files"), QStringLiteral("General")));
    EXPECT_TRUE(home->m_shownMessages[2].first.startsWith(QStringLiteral("The image read is a 24 bit")));

    // The displayed image's own refusal reaches the home the same way.
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    ih.biWidth = 2;
    ih.biHeight = 2;
    ih.biBitCount = 32;
    QByteArray bmp(54 + 16, '\0');
    fh.Write(reinterpret_cast<uint8_t*>(bmp.data()));
    ih.Write(reinterpret_cast<uint8_t*>(bmp.data()) + 14);
    const QString path = folders.Path() + QStringLiteral("/colour.bmp");
    WriteBytes(path, bmp);
    CDib refused;
    EXPECT_FALSE(refused.LoadImageFile(QStringLiteral("bmp"), path, false));
    ASSERT_EQ(home->m_shownMessages.size(), 4u);
    EXPECT_EQ(home->m_shownMessages[3].first, QStringLiteral("Cannot read 32 bit per pixel Bmp files"));

    // Removed: the library's defaults (fallback texts, nothing shown).
    RemoveImageServices();
    EXPECT_EQ(ImageText(168, QStringLiteral("fallback")), QStringLiteral("fallback"));
    ShowImageMessage(168, 0);
    EXPECT_EQ(home->m_shownMessages.size(), 4u);
}

// The "DPI Information" setting reaches the TIFF writer: 2 writes 600 dots
// per inch, anything else 300; installing again follows a changed setting.
TEST_F(AppImageServicesTest, DpiSettingReachesTheTiffWriter)
{
    auto home = StartedHome(2);
    ASSERT_EQ(home->m_nDpiInformation, 2);
    InstallImageServices(*home);
    EXPECT_EQ(GetTiffDpiInformation(), 2);
    EXPECT_EQ(TiffXResolution(WriteSmallTiff()), 600);

    home->m_nDpiInformation = 1;
    InstallImageServices(*home);
    EXPECT_EQ(TiffXResolution(WriteSmallTiff()), 300);

    home->m_nDpiInformation = 2;
    InstallImageServices(*home);
    RemoveImageServices();
    EXPECT_EQ(TiffXResolution(WriteSmallTiff()), 300);
}

// The displayed image asks the cabinet for the camera type and the home or
// the cabinet for the lens group; the live-spot flag is never set.
TEST_F(AppImageServicesTest, CameraAndLensAnswers)
{
    auto home = StartedHome(1);
    InstallImageServices(*home);
    const CDibServices& services = DibServices();

    cabinet.cameraType = 12;
    EXPECT_TRUE(services.IsCameraType12());
    cabinet.cameraType = 5;
    EXPECT_FALSE(services.IsCameraType12());

    struct Case { bool lens38, kind4, groupA; };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        home->m_bLens38mm = c.lens38;
        cabinet.lensKind4 = c.kind4;
        EXPECT_EQ(services.IsLensGroupA(), c.groupA) << c.lens38 << c.kind4;
    }
    EXPECT_FALSE(services.GetSpotLiveFlag());

    RemoveImageServices();
    cabinet.cameraType = 12;
    EXPECT_FALSE(DibServices().IsCameraType12());
}

} // namespace
