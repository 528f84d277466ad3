/*
 * Checks the acquisition protocol: its defaults, the limits and rounding of its setters, copying
 * and comparing, and its stored form in versions 1 to 12. The shared state is the cabinet double,
 * whose camera type, slots and lighting a test sets before a call because the results depend on
 * them. Streams come from ProtocolStream, which turns a fixture struct into bytes; Fixture writes
 * them to a test folder and LoadFromFile reads them back, while Stored serializes into memory for
 * byte comparison. LoadFromFile returns false both for a bad file and for a good one that does not
 * fit the camera, so the tests look at the content as well.
 */
#include "ProtocolFixture.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/FilterList.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

// The scope is built from the cabinet, so the cabinet is declared first and outlives it.
class ProtocolTest : public ::testing::Test
{
protected:
    CAppTestFolders folders;
    CTestCabinet cabinet;
    CCabinetScope scope{cabinet};

    // With the default name, a later call replaces the earlier file, so one test can load many
    // streams in turn.
    QString Fixture(const QByteArray& bytes, const QString& name = QStringLiteral("p.prt"))
    {
        const QString path = folders.Path() + QLatin1Char('/') + name;
        WriteBytes(path, bytes);
        return path;
    }
    // The parameter is not const because storing can change the protocol: Serialize normalises the
    // exposure time in the object itself. The archive is closed before the bytes are taken, since
    // it may still hold buffered data.
    static QByteArray Stored(CAcqProtocol& p)
    {
        CMemFile mem;
        CArchive ar(&mem, CArchive::store);
        p.Serialize(ar);
        ar.Close();
        return mem.Data();
    }
};

TEST_F(ProtocolTest, DefaultsWithoutCamera)
{
    CAcqProtocol p;
    EXPECT_EQ(p.GetAcquisitionKind(), 0);
    EXPECT_EQ(p.GetAcquisitionMode(), 4);
    EXPECT_EQ(p.GetTestTime(), 120);
    EXPECT_EQ(p.GetExposureTime(), 80);
    EXPECT_EQ(p.GetExposureSettings()->aperture, 4);
    EXPECT_EQ(p.GetPreviewSettings()->aperture, 4);
    EXPECT_EQ(p.GetPreviewSettings()->lighting, 3);
    EXPECT_EQ(p.GetPreviewSettings()->filterPosition, 0);
    EXPECT_EQ(p.GetPreviewSettings()->filterId, 1);
    EXPECT_EQ(p.GetName(), QStringLiteral("Default configuration"));
    EXPECT_EQ(p.GetUserName(), QStringLiteral("Default"));
    EXPECT_EQ(p.GetTargetLevel(), 56000);
    EXPECT_DOUBLE_EQ(p.GetTargetFraction(), 56000.0 / 65536.0);
    EXPECT_EQ(*p.GetSerialExposureTimes(), (std::vector<int32_t>{500, 1000, 1500, 2000, 2500}));
    EXPECT_EQ((*p.GetPalette())[200], (SPaletteEntry{200, 200, 200, 0}));
    // This holds without a camera because the default acquisition mode is 4, the mode that fits
    // when no camera is ready.
    EXPECT_TRUE(p.FitsCameraState());
}

TEST_F(ProtocolTest, DefaultsType12Chemiluminescence)
{
    cabinet.cameraType = 12;
    cabinet.cameraReady = true;
    cabinet.lightingControl = true;
    cabinet.slotCount = 6;
    CAcqProtocol p;
    p.SetDefaults(1, false);
    EXPECT_EQ(p.GetSampleKind(), 1);
    EXPECT_EQ(p.GetExposureSettings()->filterPosition, 5);
    EXPECT_EQ(p.GetExposureSettings()->filterId, 11);
    EXPECT_EQ(p.GetExposureSettings()->sensitivity, 2);
    EXPECT_EQ(p.GetExposureTime(), 100);
    EXPECT_EQ(p.GetTestTime(), 2000);
    EXPECT_EQ(p.GetPreviewSettings()->filterPosition, 4);
    EXPECT_EQ(p.GetPreviewSettings()->lighting, 2);
    EXPECT_EQ(p.GetAcquisitionMode(), 2);
    cabinet.fixedLensMode = true;
    cabinet.lightingControl = false;
    // Calling SetDefaults again on the same object recomputes the values from the cabinet as it is
    // now: the test time goes from 2000 to 10000 and the exposure filter moves from position 5 to
    // 4.
    p.SetDefaults(1, false);
    EXPECT_EQ(p.GetTestTime(), 10000);
    EXPECT_EQ(p.GetExposureSettings()->filterPosition, 4); // copied from the preview
}

TEST_F(ProtocolTest, Rules)
{
    CAcqProtocol p;
    // Starting from true shows that the call really writes the flag. Times go in steps of 40: 120
    // is 3 x 40 and passes, while 130 is refused and the test time reads 120, the next step down.
    bool notRaised = true;
    EXPECT_TRUE(p.ClampTestTime(120, notRaised));
    EXPECT_FALSE(notRaised);
    EXPECT_EQ(p.GetTestTime(), 120);
    EXPECT_FALSE(p.ClampTestTime(130, notRaised));
    EXPECT_TRUE(notRaised);
    EXPECT_EQ(p.GetTestTime(), 120);
    cabinet.cameraType = 12;
    p.SetExposureMode(1);
    EXPECT_TRUE(p.ClampTestTime(130, notRaised)); // type 12 outside kind 0 / mode 0: no rounding
    EXPECT_EQ(p.GetTestTime(), 130);
    cabinet.cameraType = 0;

    // A count of 0 is refused but still takes effect as 1, and the list of exposure times shrinks
    // from its five defaults to match.
    EXPECT_FALSE(p.SetImageCount(0));
    EXPECT_EQ(p.GetSerialImageCount(), 1);
    EXPECT_EQ(p.GetSerialExposureTimes()->size(), 1u);
    p.SetImageCount(4);
    p.SetFirstExposureTime(1000);
    p.SetSerialIncrement(250);
    // Image i gets the first time plus i increments, so the fourth gets 1000 + 3 x 250 = 1750. The
    // wait times follow the count too and are 0.
    EXPECT_EQ(*p.GetSerialExposureTimes(), (std::vector<int32_t>{1000, 1250, 1500, 1750}));
    EXPECT_EQ(*p.GetSerialWaitTimes(), (std::vector<int32_t>{0, 0, 0, 0}));
    // 1990 / 40 is 49.75, so the time drops to 49 x 40 = 1960. A type-12 camera keeps 1990 as
    // given.
    p.SetSerialExposureTime(1990);
    EXPECT_EQ(p.GetSerialExposureTime(), 1960);
    cabinet.cameraType = 12;
    p.SetSerialExposureTime(1990);
    EXPECT_EQ(p.GetSerialExposureTime(), 1990);
    cabinet.cameraType = 1;
    p.SetBitDepthCode(0);
    EXPECT_EQ(p.GetBitDepthCode(), 2);
    p.SetBitDepthCode(4);
    EXPECT_EQ(p.GetBitDepthCode(), 4);
    cabinet.cameraType = 0;

    p.SetGamma(0.01);
    EXPECT_DOUBLE_EQ(p.GetGamma(), 0.05);
    p.SetGamma(9);
    EXPECT_DOUBLE_EQ(p.GetGamma(), 5);
    p.SetAutoExposureMode(2);
    EXPECT_EQ(p.GetAutoExposureCoef(), 80);
    EXPECT_EQ(CAcqProtocol::GetExportTypeOf(11), 5);
    EXPECT_EQ(CAcqProtocol::GetExportTypeOf(7), 1);
    // While the last folder is switched off, its stored value "x" is ignored and the image folder
    // decides. A stored path under C:\KDImages is mapped to this machine's images folder and its
    // remainder is kept with forward slashes.
    p.SetOpenLastFolder(false);
    p.SetLastFolder(QStringLiteral("x"));
    // The stored fixed folders are the user's folders on this machine.
    EXPECT_EQ(p.GetSaveFolder(), GetFixedFolder(FixedFolder::Images));
    p.SetImageFolder(QStringLiteral("C:\\KDImages\\gels"));
    EXPECT_EQ(p.GetSaveFolder(), GetFixedFolder(FixedFolder::Images) + QStringLiteral("/gels"));
    p.SetOpenLastFolder(true);
    p.SetLastFolder(QStringLiteral("x"));
    EXPECT_EQ(p.GetSaveFolder(), QStringLiteral("x"));
}

TEST_F(ProtocolTest, CopyAndCompare)
{
    CAcqProtocol a, b;
    b.SetLastFolder(QStringLiteral("elsewhere"));
    // The last folder does not count in the comparison, so the two are still equal here, while a
    // single changed palette entry below is enough to make them differ.
    EXPECT_TRUE(a.IsEqual(b));
    (*b.GetPalette())[200].red = 7;
    EXPECT_FALSE(a.IsEqual(b));
    b.CopyFrom(a);
    EXPECT_TRUE(a.IsEqual(b));
    CAcqProtocol c;
    // The exposure time exists twice, in the exposure settings and as a separate copy read by
    // GetExposureTime. CopyFrom takes over the settings but leaves the copy alone, so the two can
    // differ afterwards; storing brings them together again.
    c.SetExposureTime(999);
    CAcqProtocol d;
    d.GetExposureSettings()->exposureTime = 1234;
    c.CopyFrom(d);
    EXPECT_EQ(c.GetExposureTime(), 999); // the copy keeps its exposure time copy
    EXPECT_EQ(c.GetExposureSettings()->exposureTime, 1234);
}

TEST_F(ProtocolTest, NeedsFilterDefinition)
{
    CAcqProtocol p;
    CListFilter list;
    list.SetIdForm(true);
    list.BuildDefaultList(6);
    EXPECT_FALSE(p.NeedsFilterDefinition(list)); // version 12, id 1 in the list
    p.GetExposureSettings()->filterId = 5;
    EXPECT_TRUE(p.NeedsFilterDefinition(list));
}

TEST_F(ProtocolTest, Version12IsWrittenByteForByte)
{
    // Load a hand-made version-12 stream on a type-12 camera (no load
    // adjustments for kind 1) and store it again: the same bytes.
    cabinet.cameraType = 12;
    cabinet.lightingControl = true;
    SProtocolFixture f;
    f.kind = 1;
    f.exposureTime = 800;
    const QByteArray bytes = ProtocolStream(f);
    CAcqProtocol p;
    ASSERT_FALSE(p.LoadFromFile(Fixture(bytes))); // acquisition mode 2 without a ready camera
    // The false result above speaks only of the camera; the stream was read in full, as the name
    // and the identical bytes show.
    EXPECT_EQ(p.GetUserName(), QStringLiteral("Alice"));
    EXPECT_EQ(Stored(p), bytes);

    const QString out = folders.Path() + QStringLiteral("/saved.prt");
    ASSERT_TRUE(p.SaveToFile(out, false));
    EXPECT_EQ(ReadBytes(out), bytes);
    EXPECT_EQ(p.GetFileName(), QStringLiteral("saved"));
}

TEST_F(ProtocolTest, StoringNormalisesTheExposureTime)
{
    // For kind 0 the result depends on the exposure mode: 4100 becomes 4001 in mode 0 but 102 x 40
    // = 4080 in mode 1. Kind 1 has a floor of 100 and a ceiling of 7200000, two hours in
    // milliseconds.
    struct Case { int kind, mode, time, stored; };
    const Case cases[] = {{0, 0, 4100, 4001}, {0, 1, 4100, 4080}, {0, 0, 39, 1},
                          {1, 0, 150, 100},   {1, 0, 0, 100},     {1, 0, 9000000, 7200000}};
    for (const Case& c : cases) {
        CAcqProtocol p;
        p.SetAcquisitionKind(c.kind);
        p.SetExposureMode(c.mode);
        p.GetExposureSettings()->exposureTime = c.time;
        // The bytes are not needed; the call is made for its effect on p, where both the settings
        // and the separate copy take the normalised time.
        Stored(p);
        EXPECT_EQ(p.GetExposureSettings()->exposureTime, c.stored) << c.kind << " " << c.time;
        EXPECT_EQ(p.GetExposureTime(), c.stored);
    }
}

TEST_F(ProtocolTest, SavingRenamesTheDefaultUser)
{
    // The default user name is replaced whatever its case and even when keep is true. "Plexa
    // Studio" is also matched without regard to case, but survives when keep is true. The new name
    // is set in the saved object as well as in the file.
    struct Case { const char* user; bool keep; const char* stored; };
    const Case cases[] = {{"dEfAuLt", true, "User defined"}, {"Plexa Studio", true, "Plexa Studio"},
                          {"plexa studio", false, "User defined"}, {"Bob", false, "Bob"}};
    for (const Case& c : cases) {
        CAcqProtocol p;
        p.SetUserName(QString::fromLatin1(c.user));
        const QString path = folders.Path() + QStringLiteral("/u.prt");
        ASSERT_TRUE(p.SaveToFile(path, c.keep));
        EXPECT_EQ(p.GetUserName(), QString::fromLatin1(c.stored));
        CAcqProtocol q;
        q.LoadFromFile(path);
        EXPECT_EQ(q.GetUserName(), QString::fromLatin1(c.stored));
    }
}

TEST_F(ProtocolTest, EveryVersionLoadsWithItsFixUps)
{
    for (int v = 1; v <= 12; ++v) {
        SCOPED_TRACE(v);
        SProtocolFixture f;
        f.version = v;
        f.kind = 1;
        f.autoMode = 1;
        CAcqProtocol p;
        // The mode and both filter ids get unusual values before the load, so a field that an old
        // version does not store can be told from one that was read. For version 1 the mode stays
        // 3, and the ids stay 33 and 44 up to version 8.
        p.SetAcquisitionMode(3); // what a version-1 file leaves
        p.GetPreviewSettings()->filterId = 33;
        p.GetExposureSettings()->filterId = 44;
        const bool fits = p.LoadFromFile(Fixture(ProtocolStream(f)));
        EXPECT_EQ(p.GetVersion(), v);
        EXPECT_EQ(p.GetUserName(), QStringLiteral("Alice"));
        EXPECT_EQ(p.GetExposureTime(), 800);
        EXPECT_EQ(p.GetAcquisitionMode(), v == 1 ? 3 : v == 2 ? 1 : 2);
        EXPECT_FALSE(fits); // no ready camera: only mode 4 fits
        EXPECT_EQ(p.GetFocusPreset(3), v >= 4 ? 13 : 0);
        EXPECT_EQ(p.GetWhiteLightIntensity(3), v >= 4 ? 87 : 100);
        EXPECT_EQ(p.GetBackgroundLevel(), v >= 5 ? 20 : 10);
        EXPECT_EQ(p.GetAutoExposureCoef(), v >= 6 ? 110 : v == 5 ? 120 : 100);
        EXPECT_EQ(p.GetVignettingAperture(), v >= 7 ? 5 : -1);
        EXPECT_EQ(p.GetZoomPreset(6), v >= 8 ? 306 : 0);
        EXPECT_EQ(p.GetClarity(), v >= 9 ? false : true);
        // Version 9 does not carry the ids but has them derived on loading, here 11 for both; from
        // version 10 they come from the stream as 4 and 6.
        const int previewId = v >= 10 ? 4 : v == 9 ? 11 : 33;
        const int exposureId = v >= 10 ? 6 : v == 9 ? 11 : 44;
        EXPECT_EQ(p.GetPreviewSettings()->filterId, previewId);
        EXPECT_EQ(p.GetExposureSettings()->filterId, exposureId);
        EXPECT_EQ(p.GetUvActivation(), v >= 11 ? 2 : -1);
        EXPECT_EQ(p.GetType13Aperture(), v >= 12 ? 3 : 0);
        EXPECT_EQ(p.GetZoomChoice(), v >= 12 ? 1 : 0);
    }
}

TEST_F(ProtocolTest, LoadAdjustmentsByCabinet)
{
    SProtocolFixture f;
    f.version = 9; // fluorescence, version 9: the exposure filter id becomes -1
    // Sensitivities in this older file are converted on loading: 2 becomes 5 and 1 becomes 3.
    f.previewSensitivity = 2;
    f.exposureSensitivity = 1;
    cabinet.slotCount = 6;
    cabinet.lightBoard = true;
    CAcqProtocol p;
    p.LoadFromFile(Fixture(ProtocolStream(f)));
    EXPECT_EQ(p.GetPreviewSettings()->sensitivity, 5);
    EXPECT_EQ(p.GetExposureSettings()->sensitivity, 3);
    EXPECT_EQ(p.GetPreviewSettings()->aperture, 1); // lighting board, not type 12
    EXPECT_EQ(p.GetPreviewSettings()->filterPosition, 5);
    EXPECT_EQ(p.GetPreviewSettings()->filterId, 11);
    EXPECT_EQ(p.GetPreviewSettings()->lighting, 2);
    EXPECT_EQ(p.GetExposureSettings()->filterId, -1);
    CListFilter list;
    list.SetIdForm(true);
    list.BuildDefaultList(6);
    // The id -1 set by the load is not in the list, which is what makes the protocol ask for a
    // filter definition.
    EXPECT_TRUE(p.NeedsFilterDefinition(list));

    // The same version-12 file on a type-13 camera: both apertures follow.
    SProtocolFixture g;
    cabinet.cameraType = 13;
    p.LoadFromFile(Fixture(ProtocolStream(g)));
    EXPECT_EQ(p.GetPreviewSettings()->aperture, 3);
    EXPECT_EQ(p.GetExposureSettings()->aperture, 3);

    // Type 12, fluorescence, exposure mode 1: the exposure time is limited.
    cabinet.cameraType = 12;
    SProtocolFixture h;
    h.exposureMode = 1;
    h.exposureTime = 300000;
    h.exposureSensitivity = 2;
    p.LoadFromFile(Fixture(ProtocolStream(h)));
    // Only the settings are limited to 60000. The separate copy still holds the 300000 from the
    // file, so the two getters disagree after such a load.
    EXPECT_EQ(p.GetExposureSettings()->exposureTime, 60000);
    EXPECT_EQ(p.GetExposureTime(), 300000);

    // Lighting board without lighting control, chemiluminescence: the sample
    // kind presets (small sample) reach the exposure filter.
    cabinet.cameraType = 0;
    SProtocolFixture k;
    k.kind = 1;
    p.LoadFromFile(Fixture(ProtocolStream(k)));
    EXPECT_EQ(p.GetPreviewSettings()->filterPosition, 5); // sample kind 2, kind 1
    EXPECT_EQ(p.GetExposureSettings()->filterPosition, 5);
    EXPECT_EQ(p.GetExposureSettings()->filterId, 11);
}

TEST_F(ProtocolTest, BadFilesChangeNothing)
{
    CAcqProtocol original;
    original.SetUserName(QStringLiteral("Keep"));
    const QByteArray full = ProtocolStream(SProtocolFixture{});
    QString error;
    // The stream is cut at each of its first 64 lengths, including the empty file, and then at
    // every 37th byte. The full length is left out, since that would load. A failed load must
    // leave p as it was, so partly read values may not reach it.
    for (qsizetype n = 0; n < full.size(); n += (n < 64 ? 1 : 37)) {
        CAcqProtocol p(original);
        EXPECT_FALSE(p.LoadFromFile(Fixture(full.left(n)), &error)) << n;
        EXPECT_TRUE(p.IsEqual(original)) << n;
        EXPECT_FALSE(error.isEmpty());
    }
    SProtocolFixture over;
    over.presetCount = 8;
    CAcqProtocol p(original);
    EXPECT_FALSE(p.LoadFromFile(Fixture(ProtocolStream(over)), &error));
    EXPECT_TRUE(p.IsEqual(original));
    SProtocolFixture negative;
    negative.presetCount = -1;
    EXPECT_FALSE(p.LoadFromFile(Fixture(ProtocolStream(negative)), &error));
    EXPECT_TRUE(p.IsEqual(original));
    // A serial array count far beyond the file.
    QByteArray huge = full;
    // The sum gives offset 68, where the 16-bit array count stands. The value 0xFFFF announces a
    // 32-bit count in the next four bytes, here 0x7FFFFFFF in little-endian order, so the reader
    // must fail without trying to allocate that many elements. The offset has to follow any change
    // in the stream's layout.
    const qsizetype at = 1 + 4 + 15 + 1 + 15 + 4 * 5 + 8 + 4;
    huge[at] = char(0xFF), huge[at + 1] = char(0xFF);
    huge.insert(at + 2, QByteArray("\xFF\xFF\xFF\x7F", 4));
    EXPECT_FALSE(p.LoadFromFile(Fixture(huge), &error));
    EXPECT_TRUE(p.IsEqual(original));
    EXPECT_FALSE(p.LoadFromFile(folders.Path() + QStringLiteral("/missing.prt"), &error));
    EXPECT_TRUE(p.IsEqual(original));
}

TEST_F(ProtocolTest, FailedSaveKeepsThePreviousFile)
{
    // A name so long that the temporary file beside it cannot be created.
    const QString path = folders.Path() + QLatin1Char('/') + QString(240, QLatin1Char('p'));
    WriteBytes(path, "previous");
    CAcqProtocol p;
    QString error;
    EXPECT_FALSE(p.SaveToFile(path, false, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadBytes(path), QByteArray("previous"));
}

TEST_F(ProtocolTest, EmptyPathGivesTheDefaults)
{
    CAcqProtocol p;
    p.SetUserName(QStringLiteral("x"));
    (*p.GetPalette())[3].red = 99;
    // An empty path is no error: the object is reset as a whole, the palette included, and the
    // result is true because the defaults fit a cabinet without a camera.
    EXPECT_TRUE(p.LoadFromFile(QString()));
    EXPECT_EQ(p.GetUserName(), QStringLiteral("Default"));
    EXPECT_EQ((*p.GetPalette())[3].red, 3);
}

} // namespace
