/*
 * Checks that an image record keeps its values in each form it travels in: assignment, the GLP
 * structure, the archive, a memory block, a side file and the hand-over block on the clipboard.
 * Byte fixtures and hand-made blocks go through the readers, and what the writers produce is read
 * back or compared byte for byte. The forms build on each other: newer hand-over blocks embed the
 * record's memory form, while older ones have the record rebuilt by the GLP import. Each test
 * creates its services object before the records that it uses.
 */
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/ImageRecord.h"

#include "RecordTestSupport.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/ImportImage.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using rectest::ArchiveFixture;
using rectest::Bytes;

namespace {

// Reads one record from raw bytes. A refused form is reported through ok, which may be null, while
// an exception from Serialize passes through to the caller. Initialise a new record from the
// result: assigning it to an existing one would leave the loaded exposure time behind.
CImageRecord Load(const QByteArray& bytes, bool* ok = nullptr)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    CImageRecord r;
    const bool read = r.Serialize(ar);
    if (ok)
        *ok = read;
    return r;
}

} // namespace

TEST(ImageRecord, NewRecordAssignmentAndSetters)
{
    rectest::CTestServices services;
    CImageRecord r;
    EXPECT_EQ(r.m_nExposureTime, 40);
    EXPECT_EQ(r.m_nPixelDepth, 4);
    EXPECT_EQ(r.m_nExposureMode, 2);
    EXPECT_EQ(r.m_nAutoCoef, 100);
    EXPECT_EQ(r.m_nStoredTableType, -1);
    EXPECT_TRUE(r.m_bLive && r.m_bPositive && r.m_bLensOption);
    EXPECT_EQ(r.m_strDate, QStringLiteral("17 Dec 26"));

    CImageRecord source;
    source.SetExposureTime(5000);
    source.AddBrightnessStep(60);
    source.m_savedContrast.Add(1);
    CImageRecord copy;
    // Plain assignment copies the exposure text and the brightness steps, but the target keeps its
    // own exposure time, 40, and its saved lists. IsEqual still answers true, so it does not look
    // at these fields, and they need checks of their own.
    copy = source;
    EXPECT_EQ(copy.m_nExposureTime, 40);
    EXPECT_EQ(copy.m_strExposure, QStringLiteral("0 min 5 sec 0 msec"));
    EXPECT_EQ(copy.m_brightness.Values(), std::vector<int32_t>{60});
    EXPECT_EQ(copy.m_savedContrast.Count(), 0);
    EXPECT_TRUE(copy.IsEqual(source));
    // Self-assignment must leave the lists intact; emptying the target before copying would lose
    // the brightness step.
    source = source;
    EXPECT_EQ(source.m_nExposureTime, 5000);
    EXPECT_EQ(source.m_brightness.Count(), 1);
    EXPECT_EQ(source.m_savedContrast.Count(), 1);
    // A record that takes another image's place keeps its exposure; a copy
    // made whole keeps everything.
    CImageRecord taken;
    taken.AssignWithExposure(source);
    EXPECT_EQ(taken.m_nExposureTime, 5000);
    // The saved lists are left out here too; of the three ways of copying, the copy constructor is
    // the one that carries them.
    EXPECT_EQ(taken.m_savedContrast.Count(), 0);
    EXPECT_TRUE(taken.IsEqual(source));
    const CImageRecord whole(source);
    EXPECT_EQ(whole.m_nExposureTime, 5000);
    EXPECT_EQ(whole.m_savedContrast.Count(), 1);

    // In these rows the flag matters for code 5, which is stored as 5 with it and as 6 without.
    // Code 9 is not kept but becomes 0. The list variant below treats 5 as if the flag were false.
    struct Tray
    {
        int32_t code;
        bool flag;
        int32_t stored;
    } trays[] = {{5, true, 5}, {5, false, 6}, {9, false, 0}, {3, false, 3}};
    for (const Tray& t : trays) {
        r.SetTrayPosition(t.code, t.flag);
        EXPECT_EQ(r.m_nTrayPosition, t.stored);
    }
    r.SetTrayPositionFromList(5);
    EXPECT_EQ(r.m_nTrayPosition, 6);

    r.m_nPixelDepth = 4;
    EXPECT_EQ(r.GetPixelDepthText(), QStringLiteral("Not defined"));
    r.m_nPixelDepth = 5;
    EXPECT_EQ(r.GetPixelDepthText(), QStringLiteral("10 Bit per pixel "));
    r.m_nResolution = 3;
    EXPECT_EQ(r.GetResolutionText(), QStringLiteral("Binning 3x3"));
    r.m_nAutoMode = 4;
    r.m_nAutoCoef = 85;
    EXPECT_EQ(r.GetAutoModeText(), QStringLiteral("User defined autoexposure coef 85%"));

    // The product text is read as hexadecimal. Text that is no such number must set 0, not leave
    // the id of the previous read standing.
    services.product = QStringLiteral("EA61");
    r.ReadControllerProductId();
    EXPECT_EQ(r.m_nControllerProductId, 0xEA61);
    services.product = QStringLiteral("xyz");
    r.ReadControllerProductId();
    EXPECT_EQ(r.m_nControllerProductId, 0);
}

TEST(ImageRecord, GlpConversions)
{
    rectest::CTestServices services;
    CGLP none;
    CImageRecord r;
    r.ImportFromGLP(none);
    EXPECT_FALSE(r.m_bInformation || r.m_bLens || r.m_bAcquisition || r.m_bManipulated);
    EXPECT_EQ(r.m_nFocusValue, -1);

    CGLP glp;
    glp.m_nIntegrated = 1;
    glp.m_nLongExposure = 1;
    // With the long exposure flag set, the time counts tenths of a second: 36125 is 3612.5
    // seconds, hence 1 h 0 min 12 sec 500 msec. The record's own long exposure flag is false after
    // the import.
    glp.m_nExposureTime = 36125;
    glp.m_loadedMovements.AddValue(0);
    glp.m_loadedMovements.AddValue(3);
    glp.m_loadedMovements.AddValue(9);
    glp.m_loadedContrast.AddValue(40);
    r.ImportFromGLP(glp);
    EXPECT_TRUE(r.m_bInformation && r.m_bManipulated);
    EXPECT_FALSE(r.m_bLive);
    EXPECT_FALSE(r.m_bLongExposure);
    EXPECT_EQ(r.m_strExposure, QStringLiteral("1 h 0 min 12 sec 500 msec"));
    // Loaded movement codes move up by one, 0 to 1 and 3 to 4, and 9 becomes 0. The import fills
    // the current and the saved lists alike.
    EXPECT_EQ(r.m_movements.Values(), (std::vector<int32_t>{1, 4, 0}));
    EXPECT_EQ(r.m_savedMovements, r.m_movements);
    EXPECT_EQ(r.m_savedContrast, r.m_contrast);

    r.m_bInversion = true;
    r.m_bSummed = true;
    r.m_strSeriesPosition = QStringLiteral("2/4");
    CGLP out;
    r.ExportToGLP(out);
    EXPECT_EQ(out.m_nInversion, 1);
    EXPECT_EQ(out.m_nSummed, 1);
    EXPECT_EQ(out.m_strSeries, QStringLiteral("2/4"));
    // Export is not the reverse of import for movements: the three loaded codes 0, 3 and 9 come
    // out as two entries, both 0.
    EXPECT_EQ(out.m_currentMovements.Values(), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(out.m_nIntegrated, 1);
}

TEST(ImageRecord, ArchiveFormOfEveryVersion)
{
    rectest::CTestServices services;
    bool ok = false;
    const CImageRecord v1 = Load(ArchiveFixture(1), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(v1.m_strImagingSystem, QStringLiteral("Soft 1.0"));
    // Values that an old form does not supply must still come out defined. The coefficient is 100
    // in versions 1 and 2, as in a new record, and 85 is first seen in version 3. The focus
    // differs by version: 0 here, -1 in versions 3 and 5, and 7 in version 6.
    EXPECT_EQ(v1.m_nAutoCoef, 100);
    EXPECT_EQ(v1.m_nEpiKind, 0);
    EXPECT_EQ(v1.m_nStoredTableType, -1);
    EXPECT_EQ(v1.m_nFocusValue, 0);
    EXPECT_EQ(v1.m_nExposureTime, 1000);
    EXPECT_EQ(v1.m_movements.Values(), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(v1.m_savedMovements, v1.m_movements);
    ASSERT_EQ(v1.m_others.Count(), 1);

    const CImageRecord v2 = Load(ArchiveFixture(2));
    EXPECT_EQ(v2.m_strImagingSystem, QStringLiteral("sys"));
    EXPECT_EQ(v2.m_nAutoCoef, 100);
    EXPECT_EQ(v2.m_nEpiKind, 3);
    EXPECT_EQ(v2.m_strTrayCalibration, QStringLiteral(" (1)"));
    const CImageRecord v3 = Load(ArchiveFixture(3));
    EXPECT_EQ(v3.m_nEpiKind, 3);
    EXPECT_EQ(v3.m_nAutoCoef, 85);
    EXPECT_EQ(v3.m_nFocusValue, -1);
    // The same version built with false as second argument gives 0 instead of 3, so the version
    // number alone does not settle this field.
    EXPECT_EQ(Load(ArchiveFixture(3, false)).m_nEpiKind, 0);
    const CImageRecord v4 = Load(ArchiveFixture(4));
    EXPECT_EQ(v4.m_nEpiKind, 2);
    EXPECT_EQ(v4.m_nStoredTableType, 3);
    const CImageRecord v5 = Load(ArchiveFixture(5));
    EXPECT_EQ(v5.m_nControllerProductId, 0xEA61);
    EXPECT_EQ(v5.m_nFocusValue, -1);
    const CImageRecord v6 = Load(ArchiveFixture(6));
    EXPECT_EQ(v6.m_nFocusValue, 7);
    EXPECT_EQ(v6.m_filterNames[5], QStringLiteral("f6"));
    EXPECT_EQ(v6.m_nLightTableType, 2);

    // Written again, the current version is byte-identical with the fixture.
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    // Serialize both loads and stores, so it cannot run on the const v6; a copy is written
    // instead. The archive is closed before the bytes are compared, so that the form is complete.
    CImageRecord copy = v6;
    copy.m_nExposureTime = v6.m_nExposureTime;
    ASSERT_TRUE(copy.Serialize(ar));
    ar.Close();
    EXPECT_EQ(mem.Data(), ArchiveFixture(6));

    // Another marker: false and a reset record; a cut form throws.
    CImageRecord other = Load(Bytes().cstr("_GLP_BPX_").i32(6).b, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(other.m_nExposureTime, 40);
    const QByteArray cut = ArchiveFixture(6).left(200);
    EXPECT_THROW(Load(cut), CArchiveException);
}

TEST(ImageRecord, MemoryForm)
{
    rectest::CTestServices services;
    CImageRecord fresh;
    const QByteArray form = fresh.MemoryForm();
    // A new record takes 256 bytes plus one for each character of its date and time. GetMemorySize
    // gives an upper bound, not this exact length, so a buffer of that size has unused bytes at
    // its end.
    EXPECT_EQ(form.size(), 256 + fresh.m_strDate.size() + fresh.m_strTime.size());
    EXPECT_GT(fresh.GetMemorySize(), form.size());
    CImageRecord back;
    EXPECT_EQ(back.ReadFromMemory(reinterpret_cast<const uint8_t*>(form.constData()), size_t(form.size())),
              form.size());

    CImageRecord full = Load(ArchiveFixture(6));
    // Exposure time and saved lists are set and compared one by one because IsEqual passes even
    // when they differ. ReadFromMemory returns the number of bytes it used, or -1 when the block
    // is a single byte short.
    full.m_nExposureTime = 777;
    full.m_savedOthers.Add(10, {});
    const QByteArray block = full.MemoryForm();
    EXPECT_LE(block.size(), full.GetMemorySize());
    CImageRecord read;
    ASSERT_EQ(read.ReadFromMemory(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size())),
              block.size());
    EXPECT_TRUE(read.IsEqual(full));
    EXPECT_EQ(read.m_nExposureTime, 777);
    EXPECT_EQ(read.m_savedOthers, full.m_savedOthers);
    EXPECT_EQ(read.m_savedMovements, full.m_savedMovements);
    EXPECT_EQ(read.m_nFocusValue, 7);
    CImageRecord shortRead;
    EXPECT_EQ(shortRead.ReadFromMemory(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size() - 1)),
              -1);
}

TEST(ImageRecord, SideFiles)
{
    rectest::CTestServices services;
    QTemporaryDir dir;
    // The dot in the folder name checks that an ending is looked for in the file name alone:
    // "run.2/gel" must become "run.2/gel.STB", not "run.STB".
    const QString dotted = dir.path() + QStringLiteral("/run.2");
    ASSERT_TRUE(QDir().mkpath(dotted));
    EXPECT_EQ(CImageRecord::SideFilePath(dir.path() + QStringLiteral("/gel.tif")),
              dir.path() + QStringLiteral("/gel.STB"));
    EXPECT_EQ(CImageRecord::SideFilePath(dotted + QStringLiteral("/gel")), dotted + QStringLiteral("/gel.STB"));

    // Missing ".STB": the legacy reader is asked for the folder and the name before its first dot.
    CImageRecord legacy;
    legacy.LoadSideFile(dotted + QStringLiteral("/gel.001"));
    EXPECT_EQ(legacy.m_strImageName, dotted + QStringLiteral("/gel"));
    EXPECT_EQ(legacy.GetDateText(), CImageRecord().GetDateText())
        << "a file without any side file is dated in the form of a new record";

    CImageRecord r = Load(ArchiveFixture(6));
    ASSERT_TRUE(r.SaveSideFile(dotted + QStringLiteral("/gel")));
    CImageRecord back;
    back.LoadSideFile(dotted + QStringLiteral("/gel"));
    EXPECT_TRUE(back.IsEqual(r));
    EXPECT_TRUE(services.messages.empty());
}

namespace {

// An 8-bit grey packed bitmap of 4 x 2 pixels.
QByteArray PackedGrey()
{
    // A 40-byte header, 256 palette entries of four bytes and the pixels, 1072 bytes in all. The
    // 16-bit header fields are written as two bytes, low byte first. Rows of a bitmap are padded
    // to four bytes, so a width of 4 needs no filler.
    Bytes b;
    b.i32(40).i32(4).i32(2).u8(1).u8(0).u8(8).u8(0).i32(0).i32(8).i32(0).i32(0).i32(256).i32(0);
    for (int i = 0; i < 256; ++i)
        b.u8(uint8_t(i)).u8(uint8_t(i)).u8(uint8_t(i)).u8(0);
    for (int i = 0; i < 8; ++i)
        b.u8(uint8_t(i * 30));
    return b.b;
}

} // namespace

TEST(HandOver, BlockOfEveryVersion)
{
    rectest::CTestServices services;
    CBaseDib image;
    const QByteArray dib = PackedGrey();
    ASSERT_TRUE(image.SetFromPackedDIB(reinterpret_cast<const uint8_t*>(dib.constData()), size_t(dib.size())));
    CImageRecord record;
    record.SetExposureTime(2000);
    record.AddContrastStep(70);

    const QByteArray block = CKDDataExchange::BuildBlock(0, image, record, 10, 200, 0.8f, 2, 1, 1);
    CGLP glp;
    record.ExportToGLP(glp);
    const int32_t g = glp.GetMemorySize(), d = int32_t(image.GetHandle().Size()), r = record.GetMemorySize();
    // The 28 fixed bytes are 12 of header, one for the depth, eight for the window limits, four
    // for gamma and three trailing flags. The record part takes GetMemorySize bytes, which may
    // exceed its actual form, so what follows it has to be found from the end of the block.
    EXPECT_EQ(block.size(), 28 + g + d + r);
    EXPECT_EQ(uint8_t(block[0]), 7);
    EXPECT_EQ(uint8_t(block[12 + g + d]), 8);

    CKDDataExchange x(0);
    CBaseDib out;
    CImageRecord rec;
    // The presets differ from the expected results, so an output that is left unwritten shows up.
    // Sharpen comes back as 0 although the block was built with 1 in that place.
    uint8_t flag = 9, depth = 0, kind = 0, sharpen = 5, inverted = 0;
    ASSERT_TRUE(x.ReadBlock(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()), flag, out, rec,
                            depth, kind, sharpen, inverted));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(sharpen, 0);
    EXPECT_EQ(inverted, 1);
    EXPECT_EQ(rec.m_nExposureTime, 2000);
    EXPECT_EQ(rec.m_contrast.Values(), std::vector<int32_t>{70});
    int32_t low = 0, high = 0;
    float gamma = 0;
    // The optional values belong to the last block read by x, so they must be fetched before the
    // next ReadBlock. A version 2 block makes this call return false, even after earlier reads
    // that had values.
    ASSERT_TRUE(x.GetOptionalFields(low, high, gamma));
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 200);
    EXPECT_FLOAT_EQ(gamma, 0.8f);
    EXPECT_EQ(out.GetWidth(), 4);

    // Older versions made by hand from the table.
    const QByteArray glpForm = glp.MemoryForm();
    const QByteArray recForm = record.MemoryForm();
    // Builds the 12-byte head shared by versions 1 to 6: version, flag, two zero bytes and the
    // lengths of the GLP and image parts, followed by those parts. The tests append what each
    // version adds.
    auto head = [&](uint8_t version) {
        Bytes b;
        b.u8(version).u8(3).u8(0).u8(0).i32(int32_t(glpForm.size())).i32(int32_t(dib.size()));
        b.raw(glpForm).raw(dib);
        return b;
    };
    // Version 6: gamma in the last four bytes, trailer outputs as preset, then repaired.
    Bytes v6 = head(6);
    v6.u8(12).i32(1).i32(4000).raw(recForm).raw(QByteArray(5, '\0')).f32(0.0f);
    // Kind, sharpen and inverted go in as well as out, since this version stores none of them.
    // Out-of-range presets are replaced, 255 by 1 and 7 by 0, and a gamma of 0 becomes 1. Version
    // 5 below shows valid presets, 4 and 1, being kept.
    flag = 0, depth = 0, kind = 255, sharpen = 1, inverted = 7;
    ASSERT_TRUE(x.ReadBlock(v6.data(), v6.size(), flag, out, rec, depth, kind, sharpen, inverted));
    EXPECT_EQ(flag, 3);
    EXPECT_EQ(depth, 12);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(sharpen, 0);
    EXPECT_EQ(inverted, 0);
    ASSERT_TRUE(x.GetOptionalFields(low, high, gamma));
    EXPECT_EQ(high, 4000);
    EXPECT_FLOAT_EQ(gamma, 1.0f);
    Bytes v6b = head(6);
    v6b.u8(12).i32(1).i32(4000).raw(recForm).raw(QByteArray(5, '\0')).f32(2.5f);
    ASSERT_TRUE(x.ReadBlock(v6b.data(), v6b.size(), flag, out, rec, depth, kind, sharpen, inverted));
    x.GetOptionalFields(low, high, gamma);
    EXPECT_FLOAT_EQ(gamma, 2.5f); // read from its own place, not three bytes early

    // Version 5: the record's memory form to the end, no gamma; version 3: window values, record from the GLP part.
    Bytes v5 = head(5);
    // The nine zero bytes behind the record form are filler: the record is read by its own length
    // and the rest is ignored.
    v5.u8(14).i32(2).i32(300).raw(recForm).raw(QByteArray(9, '\0'));
    kind = 4, sharpen = 1, inverted = 1;
    ASSERT_TRUE(x.ReadBlock(v5.data(), v5.size(), flag, out, rec, depth, kind, sharpen, inverted));
    EXPECT_EQ(rec.m_contrast.Values(), std::vector<int32_t>{70});
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(inverted, 1);
    EXPECT_EQ(sharpen, 0);
    ASSERT_TRUE(x.GetOptionalFields(low, high, gamma));
    EXPECT_EQ(high, 300);
    EXPECT_FLOAT_EQ(gamma, 1.0f);
    Bytes v3 = head(3);
    v3.u8(8).i32(5).i32(6);
    ASSERT_TRUE(x.ReadBlock(v3.data(), v3.size(), flag, out, rec, depth, kind, sharpen, inverted));
    // -1 is the focus that the GLP import sets, as in the conversion test above.
    EXPECT_EQ(rec.m_nFocusValue, -1);
    ASSERT_TRUE(x.GetOptionalFields(low, high, gamma));
    EXPECT_EQ(low, 5);

    // Version 4: the record from the GLP part.
    Bytes v4 = head(4);
    v4.u8(16).i32(0).i32(65535);
    ASSERT_TRUE(x.ReadBlock(v4.data(), v4.size(), flag, out, rec, depth, kind, sharpen, inverted));
    EXPECT_EQ(rec.m_nFocusValue, -1);
    EXPECT_EQ(rec.m_savedContrast, rec.m_contrast);
    EXPECT_EQ(rec.m_contrast.Count(), 0); // the GLP part's loaded lists are empty
    // Version 2: depth only, no optional values; version 1: depth 255.
    Bytes v2 = head(2);
    v2.u8(10);
    ASSERT_TRUE(x.ReadBlock(v2.data(), v2.size(), flag, out, rec, depth, kind, sharpen, inverted));
    EXPECT_EQ(depth, 10);
    EXPECT_FALSE(x.GetOptionalFields(low, high, gamma));
    Bytes v1 = head(1);
    ASSERT_TRUE(x.ReadBlock(v1.data(), v1.size(), flag, out, rec, depth, kind, sharpen, inverted));
    EXPECT_EQ(depth, 255);

    // Lengths pointing past the end: nothing read, nothing changed.
    const int32_t recordBytes = int32_t(record.MemoryForm().size());
    // Each size cuts a different part: the head, the GLP part, the image and the record form. The
    // last one keeps room for the seven trailing bytes, which leaves the record one byte too few,
    // so its own reader has to refuse it.
    for (int32_t size : {3, 12 + g - 1, 12 + g + d - 1, 21 + g + d + recordBytes - 1 + 7}) {
        uint8_t f = 42;
        EXPECT_FALSE(x.ReadBlock(reinterpret_cast<const uint8_t*>(block.constData()), size_t(size), f, out, rec, depth,
                                 kind, sharpen, inverted))
            << size;
        EXPECT_EQ(f, 42);
    }
}

TEST(HandOver, ThroughTheClipboardAndTheDisplayedImagesPaste)
{
    rectest::CTestServices services;
    CBaseDib image;
    const QByteArray dib = PackedGrey();
    ASSERT_TRUE(image.SetFromPackedDIB(reinterpret_cast<const uint8_t*>(dib.constData()), size_t(dib.size())));
    // The pixels stay 8-bit, yet the block must report a depth of 12, so the depth comes from this
    // mark and not from the bitmap header.
    image.Set12Bit();
    CImageRecord record;
    record.SetTitle(QStringLiteral("handed over"));
    CKDDataExchange writer(0);
    EXPECT_NE(writer.GetFormat(), 0u);
    EXPECT_EQ(CKDDataExchange(5).GetFormat(), 0u);
    writer.CopyToClipboard(nullptr, 0, image, record, 1, 2, 1.5f, 1, 0, 0);
    ASSERT_TRUE(writer.IsAvailable());

    // The installed handler outlives this test, so the last line replaces it with null. The pastes
    // below call their own object directly.
    InstallRecordHandOverPaste();
    CRecordHandOverPaste paste;
    CImportImage target;
    CImageRecord got;
    uint8_t flag = 0, depth = 0, kind = 0, sharpen = 0, inverted = 0;
    bool hasWindow = false;
    CHandOverPaste::DisplayWindow window;
    ASSERT_TRUE(paste.Paste(nullptr, flag, target, &got, depth, kind, sharpen, inverted, hasWindow, window));
    EXPECT_EQ(depth, 12);
    // The written block carries window limits, so they arrive together with the image; high is the
    // 2 given to CopyToClipboard.
    EXPECT_TRUE(hasWindow);
    EXPECT_EQ(window.high, 2);
    EXPECT_EQ(got.m_strTitle, QStringLiteral("handed over"));
    EXPECT_FALSE(writer.IsAvailable()); // the reader empties the clipboard
    EXPECT_FALSE(paste.Paste(nullptr, flag, target, &got, depth, kind, sharpen, inverted, hasWindow, window));
    InstallHandOverPaste(nullptr);
}
