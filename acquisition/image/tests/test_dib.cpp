// The displayed image: its archive form, display rebuild, automatic levels,
// presets, pixel access through CDibOpen, the filters on it, and opening
// and saving files by type.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/DibServices.h"
#include "acquisition/image/ImageFilters.h"
#include "acquisition/image/ImageMessages.h"
#include "acquisition/image/ImportImage.h"
#include "acquisition/image/IntBuffer.h"
#include "acquisition/image/Kdi.h"
#include "acquisition/image/MemFileBuffer.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/core/Archive.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/core/File.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegion>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "platform/testing/FullDisk.h"
#endif
#include <stdexcept>
#include <vector>

namespace {

// A displayed image whose import source holds the given working values.
void MakeDib(CDib& dib, Depth d, int w, int h, const std::vector<int>& values = {})
{
    // Depths outside 10, 12, 14 and 16 bits fall through to 255, so Bits8 and Bits24 both create
    // with 255. This is only the value handed to CreateImage; GetFullScale may answer another, as
    // the 10-bit image below does with 65535.
    const int fullScale = d == Depth::Bits10 ? 1023 : d == Depth::Bits12 ? 4095 : d == Depth::Bits14 ? 16383
                        : d == Depth::Bits16 ? 65535 : 255;
    // A failed ASSERT returns from this helper only, so the calling test runs on with a dib that
    // may have no source.
    ASSERT_TRUE(dib.CreateImage(0, BitCountOf(d), fullScale, w, h));
    // Without values the pixels stay as CreateImage left them. With values the list is read row by
    // row at y * w + x, so it must hold at least w * h entries; nothing here checks that.
    if (!values.empty()) {
        CBaseDib* source = dib.GetImage();
        uint8_t* p = source->Lock();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                source->SetPixelValue(PixelAt(p, x, y), BitCountOf(d) / 8, values[size_t(y) * w + x]);
        source->Unlock();
    }
}

QByteArray Store(CDib& dib)
{
    // The archive writes into memory and is closed before the bytes are taken, so the result is
    // the finished stream.
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    dib.Serialize(ar, false);
    ar.Close();
    return mem.Data();
}

// Writes the source alone. The archive test puts its own header and trailing fields around these
// bytes to build the stream it expects from the whole object.
QByteArray StoreSource(CBaseDib& source)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    source.Serialize(ar);
    ar.Close();
    return mem.Data();
}

struct Services : CDibServices
{
    // Plain members, so a test can flip the answers between calls while the same object stays
    // installed.
    bool type12 = false, lensA = false;
    bool IsCameraType12() const override { return type12; }
    bool IsLensGroupA() const override { return lensA; }
};

TEST(Dib, NewObjectAndFullScales)
{
    CDib dib;
    // The window and the full scale are independent at the start: high is 4095 while the full
    // scale of an object without a source is 255.
    EXPECT_EQ(dib.GetImage(), nullptr);
    EXPECT_EQ(dib.GetLow(), 0);
    EXPECT_EQ(dib.GetHigh(), 4095);
    EXPECT_EQ(dib.GetGamma(), 1.0f);
    EXPECT_EQ(dib.GetFullScale(), 255);

    CDib ten;
    MakeDib(ten, Depth::Bits10, 4, 4);
    // Created with 1023, yet the full scale reported is the 16-bit one; the real depth shows in
    // the extra bits, 10 - 8 = 2.
    EXPECT_EQ(ten.GetFullScale(), 65535);
    EXPECT_EQ(ten.GetExtraBits(), 2);
    CDib colour;
    MakeDib(colour, Depth::Bits24, 4, 4);
    // Three below 2 to the power 24: 16777216 - 3 = 16777213.
    EXPECT_EQ(colour.GetFullScale(), 16777213);
    EXPECT_TRUE(colour.IsColor());
    CDib kdi;
    kdi.SetLoadedFromFile(true);
    QTemporaryDir dir;
    // The file on disk ends in kdZ while the load below asks for kdi. The load must find the
    // companion and write its name back into the path, which is passed by reference.
    QFile f(dir.filePath("a.kdZ"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length 10 is given explicitly because the data holds zero bytes, and a plain C string
    // would end at the first of them.
    f.write(QByteArray("KD\x02\0\x02\0\x01\x02\x03\x04", 10));
    f.close();
    QString path = dir.filePath("a.kdi");
    ASSERT_EQ(kdi.LoadCompanionKdi(path), 1);
    EXPECT_EQ(path, dir.filePath("a.kdZ"));
    EXPECT_EQ(kdi.GetSourceKind(), CDib::kKdiSource);
    EXPECT_EQ(kdi.GetFullScale(), 255);
    EXPECT_FALSE(kdi.Is12Bit());
}

TEST(Dib, ArchiveFormByteForByte)
{
    CDib dib;
    MakeDib(dib, Depth::Bits12, 3, 2, {1, 2, 3, 4, 5, 4095});
    dib.SetLevels(12, 3456);
    dib.SetGamma(0.75f);
    dib.SetRangeMode(2);
    const QByteArray bytes = Store(dib);
    // The stream opens with the version as a 4-byte little-endian integer, here 3, followed by one
    // byte that is 4 in this form and in the version 1 form below.
    QByteArray expected("\x03\0\0\0\x04", 5);
    expected += StoreSource(*dib.GetImage());
    const int32_t low = 12, high = 3456, mode = 2;
    const float gamma = 0.75f;
    // After the source come four fields of 4 bytes each, in the order low, high, gamma, range
    // mode. Swapping or widening one changes the stored form, and the comparison of bytes fails.
    expected.append(reinterpret_cast<const char*>(&low), 4).append(reinterpret_cast<const char*>(&high), 4);
    expected.append(reinterpret_cast<const char*>(&gamma), 4).append(reinterpret_cast<const char*>(&mode), 4);
    EXPECT_EQ(bytes, expected);

    CDib back;
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    // Loading must restore the settings and also leave a display image of the right width, since
    // nothing here asks for a rebuild. Storing the loaded object again has to give the same bytes.
    back.Serialize(ar, false);
    EXPECT_EQ(back.GetSourceKind(), CDib::kImportSource);
    EXPECT_EQ(back.GetLow(), 12);
    EXPECT_EQ(back.GetHigh(), 3456);
    EXPECT_EQ(back.GetGamma(), 0.75f);
    EXPECT_EQ(back.GetRangeMode(), 2);
    EXPECT_TRUE(back.Is12Bit());
    EXPECT_EQ(Values(*back.GetImage()), Values(*dib.GetImage()));
    ASSERT_TRUE(back.GetDisplayImage());
    EXPECT_EQ(back.GetDisplayImage()->GetWidth(), 3);
    EXPECT_EQ(Store(back), bytes);

    // Version 1: no gamma and no range mode.
    QByteArray v1("\x01\0\0\0\x04", 5);
    v1 += StoreSource(*dib.GetImage());
    v1.append(reinterpret_cast<const char*>(&low), 4).append(reinterpret_cast<const char*>(&high), 4);
    CDib old;
    // A range mode other than 0 is set first, so the 0 expected afterwards shows that loading a
    // version 1 stream resets the field instead of leaving the old value standing.
    old.SetRangeMode(3);
    CMemFile oldMem(v1);
    CArchive oldAr(&oldMem, CArchive::load);
    old.Serialize(oldAr, false);
    EXPECT_EQ(old.GetGamma(), 1.0f);
    EXPECT_EQ(old.GetRangeMode(), 0);
    EXPECT_EQ(old.GetHigh(), 3456);
}

TEST(Dib, DisplayRebuildFrozenAndAssign)
{
    CDib dib;
    MakeDib(dib, Depth::Bits8, 4, 4, std::vector<int>(16, 100));
    dib.SetLevels(0, 255);
    dib.RebuildDisplay(false, true);
    ASSERT_TRUE(dib.GetDisplayImage());
    // The address of the display is kept, not its pixels: a rebuild asked for while frozen must
    // leave this very object in place.
    const CBaseDib* display = dib.GetDisplayImage();
    dib.FreezeDisplay(true);
    dib.RebuildDisplay(false, true);
    EXPECT_EQ(dib.GetDisplayImage(), display);
    dib.FreezeDisplay(false);

    CDib other;
    MakeDib(other, Depth::Bits12, 2, 2, {1, 2, 3, 4});
    other.SetGamma(2.0f);
    other.SetRangeMode(1);
    other.SetSharpenDisplay(true);
    // Levels unlike those of the other image are set before Assign. With false as second argument
    // they survive as 7 and 77, while gamma, range mode, sharpening and the pixels come over.
    dib.SetLevels(7, 77);
    dib.Assign(other, false);
    EXPECT_EQ(dib.GetLow(), 7);
    EXPECT_EQ(dib.GetHigh(), 77);
    EXPECT_EQ(dib.GetGamma(), 2.0f);
    EXPECT_EQ(dib.GetRangeMode(), 1);
    EXPECT_TRUE(dib.GetSharpenDisplay());
    EXPECT_EQ(Values(*dib.GetImage()), (std::vector<int>{1, 2, 3, 4}));
    // The pixels are equal but the source objects differ, so a later change to one image does not
    // go through to the other.
    EXPECT_NE(dib.GetImage(), other.GetImage());

    CDib copy;
    copy.CopyFrom(other);
    EXPECT_EQ(Values(*copy.GetImage()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(copy.GetGamma(), 2.0f);
    EXPECT_EQ(copy.FlipHorizontal(false), 1);
    CDib empty;
    // Flipping an image without a source still answers 1, unlike the smoothing filter further
    // down, which answers 0 for an empty image.
    EXPECT_EQ(empty.FlipHorizontal(false), 1);
}

TEST(Dib, ACopyKeptWithoutItsDisplayGivesBackTheDisplayItWouldHaveHad)
{
    // The unprocessed copy a document goes back to holds its pixels and
    // display settings, not a display; a copy made of it shows what a copy
    // of the original shows, also after the settings changed on both.
    CDib original;
    {
        std::vector<int> values;
        // The step of 977 wraps at 65536, which spreads the values over the 16-bit range: i = 68
        // gives 66436, stored as 900.
        for (int i = 0; i < 64 * 48; ++i)
            values.push_back((i * 977) % 65536);
        MakeDib(original, Depth::Bits16, 64, 48, values);
    }
    original.SetLevels(1000, 50000);
    original.RebuildDisplay(false, true);
    ASSERT_FALSE(original.GetDisplayImage()->IsEmpty());

    CDib kept;
    kept.CopyPixelsOnlyFrom(original);
    EXPECT_TRUE(kept.IsPixelsOnly());
    // The display object exists but is empty, so code that wants to know whether there is a
    // picture has to ask IsEmpty and not just compare the pointer with null.
    ASSERT_TRUE(kept.GetDisplayImage());
    EXPECT_TRUE(kept.GetDisplayImage()->IsEmpty()) << "no display is held";
    // Both images go through the same changes, so any difference between the copies made later can
    // come only from how the display was kept.
    for (CDib* dib : {&original, &kept}) {
        dib->SetLevels(2000, 30000);
        dib->SetGamma(1.5f);
        dib->RebuildDisplay(false, true);
    }
    EXPECT_TRUE(kept.GetDisplayImage()->IsEmpty()) << "nor built when the settings change";

    CDib fromKept, fromOriginal;
    // CopyFrom on the pixels-only image must build the display that image never had, and the copy
    // is an ordinary one again, no longer marked pixels-only.
    fromKept.CopyFrom(kept);
    fromOriginal.CopyFrom(original);
    EXPECT_FALSE(fromKept.IsPixelsOnly());
    EXPECT_EQ(Values(*fromKept.GetImage()), Values(*original.GetImage()));
    ASSERT_FALSE(fromKept.GetDisplayImage()->IsEmpty());
    EXPECT_EQ(Values(*fromKept.GetDisplayImage()), Values(*fromOriginal.GetDisplayImage()));
    EXPECT_EQ(fromKept.GetLow(), 2000);
    EXPECT_EQ(fromKept.GetGamma(), 1.5f);
}

TEST(Dib, AutomaticLevels)
{
    CDib dib;
    // All 50 pixels are equal, so the data alone would give a window of no width. The result is
    // 1000 to 1255, that is low + 255.
    MakeDib(dib, Depth::Bits12, 10, 5, std::vector<int>(50, 1000));
    int clipLow = 0, clipHigh = 0;
    dib.ComputeAutoLevels(&clipLow, &clipHigh, 0, false, false, false, false);
    EXPECT_EQ(dib.GetLow(), 1000);
    EXPECT_EQ(dib.GetHigh(), 1255);

    // In range mode 3, with the fourth and sixth arguments true, the same flat data yields the
    // whole 12-bit range instead of a window around 1000.
    dib.SetRangeMode(3);
    dib.ComputeAutoLevels(&clipLow, &clipHigh, 0, true, false, true, false);
    EXPECT_EQ(dib.GetLow(), 0);
    EXPECT_EQ(dib.GetHigh(), 4095);
    EXPECT_TRUE(dib.GetDisplayImage());
}

TEST(Dib, FixedWindowKeepsTheAdjustmentOfAnUprightImage)
{
    // An image marked inverted, range mode 1, 12 bits (gap 40000 >> 4).
    struct Case { bool fixed, loaded; int low, high; };
    // Traced with low 1000, high 3000 and gap 2500. Inverted: low = min(3000 - 2500, 1800) = 500
    // and high stays. Otherwise: high = max(3000 / 5, 1000 + 2500) = 3500 and low stays.
    const Case cases[] = {{false, false, 500, 3000},    // inverted: low = min(high - gap, low x 1.8)
                          {true, false, 1000, 3500},    // fixed window: high = max(high / 5, low + gap)
                          {false, true, 1000, 3500}};   // read from a file: the same
    for (const Case& c : cases) {
        CDib dib;
        MakeDib(dib, Depth::Bits12, 4, 4, std::vector<int>(16, 100));
        // The polarity is the same in all three cases; only the fixed window or the
        // loaded-from-file mark switches the image to the upright rule.
        dib.SetPolarity(2, 0.1f);
        dib.SetRangeMode(1);
        dib.SetFixedWindow(c.fixed);
        dib.SetLoadedFromFile(c.loaded);
        EXPECT_EQ(dib.GetFixedWindow(), c.fixed);
        dib.SetLevels(1000, 3000);
        dib.AdjustLevelsForMode(4095);
        EXPECT_EQ(dib.GetLow(), c.low) << c.fixed << c.loaded;
        EXPECT_EQ(dib.GetHigh(), c.high) << c.fixed << c.loaded;
    }
}

TEST(Dib, PresetsThroughTheRadialShading)
{
    Services services;
    // The pointer to this local object is held globally, so it has to be taken out again before
    // the function ends.
    InstallDibServices(&services);
    // Each row runs from 1000 at the left to 1000 + 39 * 50 = 2950 at the right, so a radial
    // correction changes values that differ from column to column.
    std::vector<int> ramp(40 * 30);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 1000 + int(i % 40) * 50;
    struct Case { int type, scale; bool type12, lensA; bool applies; double c2, c4, c16; };
    // Rows with the same type show what decides: type 255 is corrected until the lens group is A,
    // and type 201 is corrected at scale 2 but not at scale 4. Where applies is false the
    // coefficients are unused and the pixels must stay as they were.
    const Case cases[] = {{255, 0, true, false, true, 0.0874, 0.206, 0},
                          {255, 0, true, true, false, 0, 0, 0},
                          {252, 1, false, false, true, 0.0058, 0.0024, 0.8},
                          {201, 4, false, true, false, 0, 0, 0},
                          {201, 2, false, true, true, 0.08625, 0.05, 0}};
    for (const Case& c : cases) {
        services.type12 = c.type12;
        services.lensA = c.lensA;
        CDib dib;
        MakeDib(dib, Depth::Bits12, 40, 30, ramp);
        CBaseDib expected;
        // Copied before ApplyPreset runs; afterwards the source may already be changed, and the
        // expected image would be corrected twice.
        expected.Copy(dib.GetImage());
        if (c.applies)
            expected.CorrectRadialShading(c.c2, c.c4, c.c16);
        dib.ApplyPreset(c.type, c.scale);
        EXPECT_EQ(Values(*dib.GetImage()), Values(expected)) << c.type << " " << c.scale;
    }
    // The loop above uses EXPECT and not ASSERT, so a wrong pixel does not leave the function
    // early and this removal is still reached.
    InstallDibServices(nullptr);
}

// Runs along rows and columns read the samples as stored, at every depth
// (the 12-bit one shifted), from every start and length.
TEST(DibOpen, RunsReadAsSingleSamples)
{
    for (Depth d : {Depth::Bits8, Depth::Bits12, Depth::Bits16}) {
        std::vector<int> values;
        // The product is unsigned and wraps at 32 bits, which is well defined; the remainder then
        // brings it into the range of the depth. For i = 1 at 8 bits, 2654435761 >> 7 is 20737779,
        // and the remainder by 256 is 243.
        for (int i = 0; i < 37 * 5; ++i)
            values.push_back((i * 2654435761u >> 7) % (d == Depth::Bits8 ? 256 : d == Depth::Bits12 ? 4096 : 65536));
        CDib dib;
        MakeDib(dib, d, 37, 5, values);
        CDibOpen open(&dib, false);
        ASSERT_TRUE(open.Open());
        // Sized for the longest run, a whole row of 37. GetRow and GetColumn get only a pointer
        // and a count, so the caller must provide the room.
        int32_t run[37];
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x) {
                // Every run goes from its start to the edge of the image, with lengths from 37
                // down to 1, so starts at any alignment are covered along with runs of a single
                // sample.
                open.GetRow(x, y, 37 - x, run);
                for (int i = 0; i < 37 - x; ++i)
                    ASSERT_EQ(run[i], values[size_t(y * 37 + x + i)]) << int(d) << " row " << y << " from " << x;
                open.GetColumn(x, y, 5 - y, run);
                for (int i = 0; i < 5 - y; ++i)
                    ASSERT_EQ(run[i], values[size_t((y + i) * 37 + x)]) << int(d) << " column " << x << " from " << y;
            }
        open.Close();
    }
}

TEST(DibOpen, SampleRuleMeansAndLanes)
{
    CDib twelve;
    MakeDib(twelve, Depth::Bits12, 4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    CDibOpen open(&twelve, false);
    ASSERT_TRUE(open.Open());
    int32_t row[4];
    open.GetRow(0, 1, 4, row);
    EXPECT_EQ(row[3], 7);   // word >> 4
    const int32_t full = 4095;
    // Writing applies the shift the other way: 4095 << 4 = 65520, which is 0xFFF0.
    open.PutRow(0, 0, 1, &full);
    EXPECT_EQ(WordAt(*twelve.GetImage(), 0, 0), 0xFFF0);
    int32_t means[1];
    // The bounds include both corners: column 2 alone, rows 0 to 3, so one mean of 32 / 4 = 8.
    open.ColumnMeans(2, 0, 2, 3, means);
    EXPECT_EQ(means[0], (2 + 6 + 10 + 14) / 4);
    int32_t rows[2];
    // The region covers columns 0 and 1 of row 1 only. Row 0 has no pixel inside and answers 0,
    // although 4095 now stands at its left end; row 1 gives 9 / 2 = 4 in whole numbers.
    open.RegionRowMeans(0, 0, 3, 1, rows, QRegion(0, 1, 2, 1));
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[1], (4 + 5) / 2);
    int32_t lane[2];
    const std::vector<uint16_t> column{1, 1}, ys{0, 3};
    // Both borders of the lane are the same column 1, from y 0 to y 3, so the lane is one pixel
    // wide. Row 1 then reads 1 * 4 + 1 = 5.
    open.LaneProfile(0, 0, 3, 1, column, ys, column, ys, lane);
    EXPECT_EQ(lane[1], 5);   // n = 1 at column 1
    // Where the line changes rows it paints both pixels of column 1, in row 3 and in row 2, so no
    // gap is left. The value 99 is stored shifted, as 1584.
    open.DrawLine(0, 3, 2, 2, 99);
    EXPECT_EQ(WordAt(*twelve.GetImage(), 1, 3), 99 << 4);
    EXPECT_EQ(WordAt(*twelve.GetImage(), 1, 2), 99 << 4);
    open.Close();

    CDib eight;
    MakeDib(eight, Depth::Bits8, 4, 4);
    CDibOpen open8(&eight, false);
    ASSERT_TRUE(open8.Open());
    // At 8 bits a value too large wraps and is not held at 255: 300 - 256 = 44.
    const int32_t big = 300;
    open8.PutRow(1, 1, 1, &big);
    EXPECT_EQ(eight.GetImage()->GetPixel(1, 1), 44);

    // Half way between 10 and 20 gives 100 + 100 * 5 / 10 = 150. Positions outside the points take
    // the nearest end value, and empty lists throw.
    EXPECT_EQ(CDibOpen::InterpolateAt({100, 200}, {10, 20}, 15), 150);
    EXPECT_EQ(CDibOpen::InterpolateAt({100, 200}, {10, 20}, 5), 100);
    EXPECT_EQ(CDibOpen::InterpolateAt({100, 200}, {10, 20}, 25), 200);
    EXPECT_THROW(CDibOpen::InterpolateAt({}, {}, 1), std::invalid_argument);

    // Bits through a file: a length one byte off is refused.
    QTemporaryDir dir;
    {
        // The inner block closes the file before it is opened for reading below.
        CFile out(dir.filePath("bits"), CFile::modeCreate | CFile::modeWrite);
        open8.WriteBits(out);
        const uint8_t extra = 1;
        out.Write(&extra, 1);
    }
    CFile in(dir.filePath("bits"), CFile::modeRead);
    EXPECT_FALSE(open8.ReadBits(in));

    // Copies through an integer buffer.
    CIntBuffer buffer(2, 2);
    // Corners are inclusive, so 1, 1, 2, 2 fills the 2 x 2 buffer, whose first entry is image
    // pixel (1, 1), the 44 written above.
    ASSERT_TRUE(open8.CopyToIntBuffer(buffer, 1, 1, 2, 2));
    ASSERT_TRUE(buffer.Lock());
    EXPECT_EQ(buffer.GetData()[0], 44);
    // Entry 3 is the buffer's position (1, 1). Copied back to the corners 0, 0, 1, 1 it lands on
    // image pixel (1, 1).
    buffer.GetData()[3] = 9;
    ASSERT_TRUE(open8.CopyFromIntBuffer(buffer, 0, 0, 1, 1));
    EXPECT_EQ(eight.GetImage()->GetPixel(1, 1), 9);
}

TEST(DibFilters, SmoothingErosionAndTopHat)
{
    CDib dib;
    std::vector<int> spot(25, 0);
    // Index 12 is 2 * 5 + 2, the centre pixel of the 5 x 5 image.
    spot[12] = 62;
    MakeDib(dib, Depth::Bits8, 5, 5, spot);
    EXPECT_EQ(CFilter::SmoothWeighted(&dib, 0, 0, 5, 5, true), 1);
    EXPECT_EQ(dib.GetImage()->GetPixel(2, 2), 50);

    CDib deep;
    std::vector<int> saturated(25, 0);
    saturated[12] = 65535;
    MakeDib(deep, Depth::Bits16, 5, 5, saturated);
    EXPECT_EQ(CFilter::SmoothWeighted(&deep, 0, 0, 5, 5, false), 1);
    // The saturated 16-bit peak keeps its value although all its neighbours are zero, whereas the
    // 8-bit spot above drops from 62 to 50.
    EXPECT_EQ(WordAt(*deep.GetImage(), 2, 2), 65535);

    CDib bright;
    MakeDib(bright, Depth::Bits8, 5, 5, spot);
    CDibOpen open(&bright, false);
    ASSERT_TRUE(open.Open());
    // Erosion takes the darkest pixel around each place. A single bright pixel always has a zero
    // neighbour, so the whole image becomes 0.
    CFilter::Erode3x3(open, 0, 0, 5, 5);
    open.Close();
    EXPECT_EQ(Values(*bright.GetImage()), std::vector<int>(25, 0));

    CDib flat;
    MakeDib(flat, Depth::Bits8, 6, 6, std::vector<int>(36, 40));
    // With 0 as last argument nothing is done and 0 is returned. With 1, below, the background of
    // a flat image is the image itself, and 40 - 40 leaves 0.
    EXPECT_EQ(CFilter::RemoveBackgroundTopHat(&flat, 0, 0, 0, 0, 0, 0, 5, 5, 0), 0);
    EXPECT_EQ(Values(*flat.GetImage()), std::vector<int>(36, 40));
    EXPECT_EQ(CFilter::RemoveBackgroundTopHat(&flat, 0, 0, 0, 0, 0, 0, 5, 5, 1), 1);
    EXPECT_EQ(flat.GetImage()->GetPixel(2, 2), 0);

    CDib empty;
    EXPECT_EQ(CFilter::SmoothEqual(&empty, 0, 0, 5, 5), 0);
}

// Gives each test an empty folder of its own and collects the message numbers the image code
// raises, so tests can check which were raised and how often.
class DibFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The handler is global and captures this object, so TearDown has to remove it before the
        // fixture is destroyed.
        SetImageMessageHandler([this](int text, int) { messages.push_back(text); });
    }
    void TearDown() override { SetImageMessageHandler(nullptr); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QByteArray Bytes(const QString& name) const
    {
        QFile f(Path(name));
        // A file that cannot be opened reads as empty, so a missing file and an empty one look the
        // same to the caller.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    std::vector<int> messages;
};

TEST_F(DibFiles, DeepImagesByTypeAndBackByExtension)
{
    CDib dib;
    std::vector<int> values(64 * 48);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int(i * 37 % 4096);
    MakeDib(dib, Depth::Bits12, 64, 48, values);
    // Builds the 8-bit rendering that types 3 and 4 write and that the BMP read back at the end is
    // compared with.
    dib.RebuildDisplay(false, true);
    // Five bytes that travel inside the saved file and must come back through the buffer passed to
    // the load.
    CMemFileBuffer record;
    record.Allocate(5);
    record.GetFile()->Write("rec08", 5);

    struct Case { int type; const char* name; const char* expectedName; };
    // A name without an extension gets the one of its type, written back into the path; a name
    // that has one keeps it. That is why the load below takes the suffix from the changed path.
    const Case cases[] = {{2, "sci", "sci.Tif"}, {5, "apx", "apx.Apx"}, {1, "compat.tif", "compat.tif"}};
    for (const Case& c : cases) {
        QString path = Path(c.name);
        ASSERT_EQ(dib.SaveImageFile(path, c.type, false, nullptr, true, nullptr, nullptr, nullptr, &record, false, 0), 1)
            << c.name;
        EXPECT_EQ(path, Path(c.expectedName));
        const QByteArray file = Bytes(c.expectedName);
        EXPECT_EQ(file.left(2), QByteArray(c.type == 5 ? "DK" : "II"));

        CDib back;
        CMemFileBuffer r8;
        ASSERT_TRUE(back.LoadImageFile(QFileInfo(path).suffix(), path, false, nullptr, nullptr, &r8)) << c.name;
        EXPECT_TRUE(back.Is12Bit());
        EXPECT_EQ(back.GetHigh(), 4095);
        EXPECT_EQ(Values(*back.GetImage()), values);
        ASSERT_TRUE(r8.IsFilled());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r8.GetBuffer()), 5), QByteArray("rec08"));
        ASSERT_TRUE(back.GetDisplayImage());
        // Null is accepted for both clip outputs when the caller does not want them.
        back.ComputeAutoLevels(nullptr, nullptr, 0, true, false, false, false);
        EXPECT_LT(back.GetLow(), back.GetHigh());
        EXPECT_EQ(back.GetDisplayImage()->GetWidth(), 64);
    }

    // Types 3 and 4 write the 8-bit rendering; a path without extension gets one.
    QString jpg = Path("gel");
    ASSERT_EQ(dib.SaveImageFile(jpg, 4, true, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    EXPECT_EQ(jpg, Path("gel.JpZ"));   // the thumbnail's name is left in the path
    EXPECT_EQ(Bytes("gel.JpZ").size(), 10006);
    QString bmp = Path("gel.bmp");
    ASSERT_EQ(dib.SaveImageFile(bmp, 3, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    CDib rendering;
    ASSERT_TRUE(rendering.LoadImageFile("bmp", bmp, false));
    EXPECT_EQ(rendering.GetBitCount(), 8);
    EXPECT_EQ(Values(*rendering.GetImage()), Values(*dib.GetDisplayImage()));
}

TEST_F(DibFiles, FailedSavesKeepTheOldFile)
{
    CDib dib;
    MakeDib(dib, Depth::Bits12, 8, 8);
    QString path = Path("kept.tif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    DibRect outside{0, 0, 100, 100};   // beyond the image: the writer refuses
    // A refusal by the writer answers 0, leaves the old content in place and raises no message.
    // The missing folder below is treated the same way, unlike the full disk, which has its own
    // result and message.
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, &outside, true, nullptr, nullptr, nullptr, nullptr, false, 0), 0);
    EXPECT_EQ(Bytes("kept.tif"), QByteArray("old"));
    QString nowhere = Path("no/folder/x.tif");
    EXPECT_EQ(dib.SaveImageFile(nowhere, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 0);
    EXPECT_TRUE(messages.empty());
}

#ifndef _WIN32
TEST_F(DibFiles, AFullDiskIsReportedOnceAndIsNoSave)
{
    CDib deep, grey;
    MakeDib(deep, Depth::Bits12, 40, 30);
    deep.RebuildDisplay(false, true);
    MakeDib(grey, Depth::Bits8, 40, 30, std::vector<int>(1200, 90));
    grey.RebuildDisplay(false, true);
    struct Case { const char* what; CDib* dib; int type; };
    const Case cases[] = {{"own TIFF writer", &deep, 2},
                          {"compatibility TIFF", &deep, 1},
                          {"8-bit rendering as BMP", &deep, 3},
                          {"8-bit source as TIFF", &grey, 2}};
    // Grows by one name per case, so the folder must hold exactly the files of the cases so far.
    // With one-digit numbers the order of insertion is also the order by name in which the listing
    // returns them.
    QStringList files;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("kept%1.file").arg(files.size());
        files << name;
        QFile old(Path(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        messages.clear();
        QString path = Path(name);
        int result = -1;
        {
            // The full disk lasts only for this inner block; the old content and the folder are
            // examined after it has ended.
            oz::test::CFullDisk full;
            result = c.dib->SaveImageFile(path, c.type, false, nullptr, true, nullptr, nullptr, nullptr, nullptr,
                                          false, 0);
        }
        EXPECT_EQ(result, CDib::kSaveDiskFullReported) << c.what;
        // One entry exactly: the message must be raised, and not raised again by a second layer.
        // The list is cleared for each case.
        EXPECT_EQ(messages, std::vector<int>{168}) << c.what;
        EXPECT_EQ(Bytes(name), QByteArray("old")) << c.what;
        // Nothing half-written is left behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files) << c.what;
    }
}
#endif

TEST_F(DibFiles, EightBitRawBmpAndRefusedFiles)
{
    // An 8-bit image saved as APX goes through the library as a TIFF.
    CDib grey;
    MakeDib(grey, Depth::Bits8, 5, 4, std::vector<int>(20, 77));
    grey.RebuildDisplay(false, true);
    QString apx = Path("grey.apx");
    ASSERT_EQ(grey.SaveImageFile(apx, 5, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    EXPECT_EQ(Bytes("grey.apx").left(2), QByteArray("II"));
    QString tif = Path("grey.tif");
    ASSERT_EQ(grey.SaveImageFile(tif, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    EXPECT_FALSE(CDib::IsTiff16File(tif));
    CDib back;
    ASSERT_TRUE(back.LoadImageFile("TIF", tif, false));
    EXPECT_EQ(back.GetBitCount(), 8);
    EXPECT_EQ(back.GetImage()->GetPixel(4, 3), 77);

    // Raw: always the 12-bit camera frame.
    QFile raw(Path("frame.raw"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    // Only 600 bytes are written, yet the frame opens as 1360 x 1024: the size is fixed by the
    // format and not worked out from the file length.
    raw.write(QByteArray(600, '\x10'));
    raw.close();
    CDib frame;
    ASSERT_TRUE(frame.LoadImageFile("raw", Path("frame.raw"), false));
    EXPECT_EQ(frame.GetWidth(), 1360);
    EXPECT_EQ(frame.GetHeight(), 1024);
    EXPECT_EQ(frame.GetHigh(), 4095);

    // A 16-bit BMP without depth flags opens with high 65535.
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    ih.biWidth = 2;
    ih.biHeight = 2;
    ih.biBitCount = 16;
    // 14 bytes of file header and 40 of info header make 54; two rows of two 16-bit pixels add 8,
    // with no padding because each row is already 4 bytes long.
    QByteArray bmp(54 + 8, '\0');
    fh.Write(reinterpret_cast<uint8_t*>(bmp.data()));
    ih.Write(reinterpret_cast<uint8_t*>(bmp.data()) + 14);
    QFile b16(Path("deep.bmp"));
    ASSERT_TRUE(b16.open(QIODevice::WriteOnly));
    b16.write(bmp);
    b16.close();
    CDib deep;
    ASSERT_TRUE(deep.LoadImageFile("BMP", Path("deep.bmp"), false));
    EXPECT_EQ(deep.GetHigh(), 65535);

    // A 32-bit BMP is refused with its message, whatever the extension.
    ih.biBitCount = 32;
    // Only the info header is written again at offset 14; the rest of the buffer is reused.
    ih.Write(reinterpret_cast<uint8_t*>(bmp.data()) + 14);
    QFile b32(Path("colour.img"));
    ASSERT_TRUE(b32.open(QIODevice::WriteOnly));
    b32.write(bmp);
    b32.close();
    CDib refused;
    EXPECT_FALSE(refused.LoadImageFile("img", Path("colour.img"), false));
    EXPECT_EQ(messages, std::vector<int>{167});

    // Unreadable files give null.
    CDib none;
    EXPECT_FALSE(none.LoadImageFile("png", Path("missing.png"), false));
    EXPECT_FALSE(none.LoadImageFile("tif", Path("missing.tif"), false));
}

} // namespace

namespace {

TEST(Dib, WedgesCopiesAndProcessing)
{
    CDib dib;
    ASSERT_TRUE(dib.CreateGreyWedge(64, 32, 12, false, true, true));
    EXPECT_TRUE(dib.Is12Bit());
    // 12-bit data is held in 16-bit words, so the bit count says 16 while the depth flag says 12.
    EXPECT_EQ(dib.GetBitCount(), 16);
    ASSERT_TRUE(dib.GetDisplayImage());
    EXPECT_EQ(dib.GetDisplayImage()->GetWidth(), 64);

    // A scaled copy into (0, 0, 100, 100) is 101 x 101.
    CDib scaled;
    MakeDib(scaled, Depth::Bits8, 4, 4);
    CBaseDib picture;
    // A picture of one value keeps that value at any scale, so the middle pixel can be checked
    // without knowing how the scaling interpolates.
    MakeImage(picture, Depth::Bits8, 20, 10, std::vector<int>(200, 90));
    scaled.MakeScaledCopy(picture, 0, 0, 100, 100, false);
    EXPECT_EQ(scaled.GetWidth(), 101);
    EXPECT_EQ(scaled.GetHeight(), 101);
    EXPECT_EQ(scaled.GetImage()->GetPixel(50, 50), 90);

    // Inversion toggles the inverted flag; a quarter turn swaps the sides.
    CDib image;
    MakeDib(image, Depth::Bits8, 6, 3, std::vector<int>(18, 10));
    const bool inverted = image.GetImage()->IsInverted();
    EXPECT_EQ(image.Invert(false), 1);
    EXPECT_NE(image.GetImage()->IsInverted(), inverted);
    // The pixels change together with the flag: 255 - 10 = 245.
    EXPECT_EQ(image.GetImage()->GetPixel(0, 0), 245);
    ASSERT_TRUE(image.Rotate(90.0, true, true));
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 6);

    // The stretched 8-bit copy and the 16-bit conversion.
    CDib deep;
    std::vector<int> ramp(32 * 32);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int(i * 4);
    MakeDib(deep, Depth::Bits12, 32, 32, ramp);
    // The copy belongs to the caller, and deep keeps its own source, which is converted next.
    const std::unique_ptr<CDib> copy = deep.MakeStretchedCopy8(false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetBitCount(), 8);
    EXPECT_EQ(copy->GetWidth(), 32);
    // The answer is the new depth. The source's 16-bit flag and the full scale have to follow it,
    // or levels would still be judged by the old depth.
    EXPECT_EQ(deep.ConvertType(16), 16);
    EXPECT_TRUE(deep.GetImportImage()->Is16Bit());
    EXPECT_EQ(deep.GetFullScale(), 65535);
}

} // namespace

#include "acquisition/image/Painting.h"

#include <QImage>
#include <QPainter>

namespace {

TEST(DibOpen, OwnDisplayPaintingAndGraphs)
{
    CDib dib;
    std::vector<int> ramp(16 * 8);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int(i * 30);
    MakeDib(dib, Depth::Bits12, 16, 8, ramp);
    dib.SetLevels(0, 4095);
    dib.RebuildDisplay(false, false);
    CDibOpen open(&dib, false);
    ASSERT_TRUE(open.Open());
    // This display belongs to the open object and is fetched from it, apart from the one the image
    // itself holds.
    open.CreateDisplay(false);
    EXPECT_TRUE(open.IsOpen());   // locked again
    ASSERT_TRUE(open.GetDisplay());
    EXPECT_EQ(open.GetDisplay()->GetWidth(), 16);
    EXPECT_EQ(open.GetDisplay()->GetBitCount(), 8);

    QImage canvas(200, 160, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painting before the canvas pixels are read below.
        CPainterDC dc(&canvas);
        EXPECT_TRUE(open.Paint(&dc, QRect(0, 0, 16, 8), QRect(0, 0, 16, 8), true, false));
        open.CreateDisplayMarked(2000, false);
        EXPECT_TRUE(open.PaintThreshold(&dc, QRect(0, 0, 16, 8), QRect(0, 0, 16, 8), true));

        // A vertical gradient: its two top rows take colour B.
        open.FillGradient(&dc, QRect(20, 20, 10, 10), 0x000000, 0x0000FF, true);
        open.FillSolid(&dc, 40, 20, 5, 5, 0x00FF00);
        const int32_t values[4] = {0, 1000, 2000, 4095};
        open.DrawProfileGraph(&dc, 4, values, 60, 40, CDibOpen::TextMetrics{}, true, 0, 4095, 100, false, true, false);
        open.DrawHistogramGraph(&dc, 4, values, 60, 150, 0, 4095, false, true, false);
    }
    // Colours have red in the lowest byte, so 0x0000FF comes out as pure red and not as blue.
    EXPECT_EQ(canvas.pixelColor(25, 20), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(25, 21), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(42, 22), QColor(0, 255, 0));
    // The point lies 5 pixels left of the graph's origin at x 60, on the last of its 100 rows: 40
    // + 100 - 1 = 139.
    EXPECT_NE(canvas.pixelColor(55, 40 + 100 - 1), QColor(Qt::white));   // the tick at offset 0

    // The number moves left as the offset grows: four leading spaces at 0, three at 25 and 75, two
    // at 100, always with one space after it.
    EXPECT_EQ(CDibOpen::AxisLabel(0, 7), QStringLiteral("    7 "));
    EXPECT_EQ(CDibOpen::AxisLabel(25, 7), QStringLiteral("   7 "));
    EXPECT_EQ(CDibOpen::AxisLabel(75, 7), QStringLiteral("   7 "));
    EXPECT_EQ(CDibOpen::AxisLabel(100, 7), QStringLiteral("  7 "));
}

} // namespace
