#include "acquisition/hardware/kinetics/KineticsData.h"
#include "acquisition/hardware/kinetics/KineticsPicture.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SystemTables.h"
#include "platform/texts/ColourTable.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The chart window's parts (template 819) at the base units of its 8-point
// Tahoma, 6 x 13 pixels: the picture is 469 x 267 pixels.
const KineticsPictureLayout kWindowLayout{CRect(11, 11, 131, 26), CRect(360, 263, 480, 278), CRect(66, 36, 480, 234)};

const QString kValueHeading = QStringLiteral("Intensity Max.");
const QString kTimeHeading = QStringLiteral("Time (sec.)");

KineticsData series(std::vector<int32_t> values, std::vector<int32_t> times = {})
{
    KineticsData data;
    data.values = values;
    for (size_t i = 0; i < values.size(); ++i) {
        data.times.push_back(i < times.size() ? times[i] : int32_t(i * 10));
        data.names << QStringLiteral("/d/s_%1.tif").arg(i + 1);
    }
    return data;
}

QRgb colourOf(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

class KineticsPicture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bars' colours come from the program's shipped colour table.
        auto table = std::make_shared<oz::CColourTable>();
        table->Load(oz::test::SourceDir() + QStringLiteral("/resources/texts/ozmira.ENU.colours"));
        oz::toolkit::Env().skinColour = [table](uint32_t number) { return COLORREF(table->ColourRef(number)); };
        font.CreatePointFont(80, QStringLiteral("Tahoma"));
    }
    void TearDown() override { oz::toolkit::ResetEnv(); }

    QImage Render(const KineticsData& data, const KineticsPictureLayout& layout = kWindowLayout)
    {
        return RenderKineticsPicture(layout, data, kValueHeading, kTimeHeading, &font);
    }

    CFont font;
};

} // namespace

// The file layout, byte for byte, for a 3 x 2 image (rows padded to 12 bytes).
TEST(KineticsBmp, FileLayout)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(1, 2, 3));
    image.setPixel(1, 0, qRgb(4, 5, 6));
    image.setPixel(2, 0, qRgb(7, 8, 9));
    image.setPixel(0, 1, qRgb(10, 11, 12));
    image.setPixel(1, 1, qRgb(13, 14, 15));
    image.setPixel(2, 1, qRgb(16, 17, 18));
    const QByteArray expected = QByteArray::fromHex(
        "424d 00000000 00000000 36000000"                                   // file header: size 0, pixels at 54
        "28000000 03000000 02000000 0100 1800 00000000 18000000"           // 40-byte header, 3 x 2, 24 bits, 24 bytes
        "00000000 00000000 00000000 00000000"
        "0c0b0a 0f0e0d 121110 000000"                                      // bottom row first, blue green red
        "030201 060504 090807 000000");
    EXPECT_EQ(EncodeBmp24(image).toHex(' '), expected.toHex(' '));
}

// The chart window's picture of a 10-image series, as the export writes it,
// against the golden file. Text is drawn by the system's fonts, whose glyphs
// may differ by a pixel from one installation to another, so the places only
// text can take are left out of the comparison: the heading controls, the
// strip left of the value ticks and the rows below the time ticks' start
// (but for the ticks of the second row, which cross them). Every other pixel
// (axes, ticks, bars and background) and the headers must match exactly.
TEST_F(KineticsPicture, GoldenPicture)
{
    const KineticsData data = series({1200, 2450, 3100, 3980, 4321, 3900, 3000, 2100, 0, 800},
                                     {5, 15, 30, 50, 75, 105, 140, 180, 225, 275});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kinetics.bmp"));
    const QImage picture = Render(data);
    ASSERT_TRUE(SaveKineticsPicture(path, picture));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    if (const char* out = std::getenv("OZ_KINETICS_GOLDEN_OUT")) {
        QFile copy(QString::fromLocal8Bit(out));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
    }

    QFile file(qEnvironmentVariable("OZ_SOURCE_DIR") + QStringLiteral("/acquisition/hardware/kinetics/tests/golden/kinetics.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray golden = file.readAll();

    const int width = 469, height = 267, stride = 1408;
    ASSERT_EQ(picture.size(), QSize(width, height));
    ASSERT_EQ(bytes.size(), 54 + stride * height);
    ASSERT_EQ(golden.size(), bytes.size());
    EXPECT_EQ(bytes.left(54).toHex(' '), golden.left(54).toHex(' '));

    // In picture coordinates: the chart from (55, 25) to (469, 223), slots of 41 pixels.
    const CRect area(55, 25, 469, 223);
    const CRect valueText(0, 0, 120, 15), timeText(349, 252, 469, 267);
    std::vector<int> secondRowTicks;
    for (int i = 1; i < 10; i += 2)
        secondRowTicks.push_back(area.left + i * 41 + 41 / 3 + (41 - 41 / 3) / 2);
    auto textOnly = [&](int x, int y) {
        if (valueText.PtInRect(CPoint(x, y)) || timeText.PtInRect(CPoint(x, y)) || x < area.left - 10)
            return true;
        if (y < area.bottom + 4)
            return false;
        return y >= area.bottom + 16 || std::find(secondRowTicks.begin(), secondRowTicks.end(), x) == secondRowTicks.end();
    };
    int differences = 0, compared = 0;
    for (int y = 0; y < height; ++y) {
        const qsizetype row = 54 + qsizetype(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            if (textOnly(x, y))
                continue;
            ++compared;
            if (bytes.mid(row + 3 * x, 3) != golden.mid(row + 3 * x, 3) && ++differences <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << " differs from the golden picture";
        }
        EXPECT_EQ(bytes.mid(row + 3 * width, stride - 3 * width), QByteArray(stride - 3 * width, '\0'));
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(compared, width * height * 2 / 3);

    // The left-out places do hold the texts: black pixels in each of them.
    auto inked = [&](const CRect& r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (qGray(picture.pixel(x, y)) < 64)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(valueText));
    EXPECT_TRUE(inked(timeText));
    EXPECT_TRUE(inked(CRect(0, area.top - 8, area.left - 10, area.bottom)));        // value labels
    EXPECT_TRUE(inked(CRect(area.left, area.bottom + 4, area.right, timeText.top))); // time labels

    // The tallest bar runs from colour 103 on its top row to colour 735 at its foot.
    const int middle = area.left + 4 * 41 + 41 / 3 + 10;
    EXPECT_EQ(picture.pixel(middle, area.top), qRgb(0, 255, 104));
    EXPECT_EQ(picture.pixel(middle, area.bottom - 1), qRgb(29, 70, 192));
}

TEST_F(KineticsPicture, BarColoursComeFromTheColourTable)
{
    const COLORREF start = RGB(250, 10, 20), end = RGB(5, 6, 7);
    oz::toolkit::Env().skinColour = [&](uint32_t number) {
        return number == kKineticStartColour ? start : number == kKineticEndColour ? end : RGB(128, 128, 128);
    };
    const QImage picture = Render(series({500, 1000}));
    // Two slots of 207 pixels from x 55; the second bar reaches the top (y 25) and ends above the axis (y 223).
    const int x = 55 + 207 + 69 + 50;
    EXPECT_EQ(picture.pixel(x, 25), colourOf(start));
    EXPECT_EQ(picture.pixel(x, 222), colourOf(end));
    const QRgb halfway = picture.pixel(x, 124);
    EXPECT_NEAR(qRed(halfway), 127, 2);
    EXPECT_NEAR(qBlue(halfway), 13, 2);
}

TEST_F(KineticsPicture, BarsAxesAndZeroMaximum)
{
    const QRgb face = colourOf(GetSysColor(COLOR_BTNFACE));
    // Chart area in the picture: 55..469 x 25..223, three slots of 138.
    const QImage picture = Render(series({65535, 0, 32768}));
    EXPECT_EQ(qGray(picture.pixel(55, 100)), 0);  // value axis
    EXPECT_EQ(qGray(picture.pixel(300, 223)), 0); // time axis
    EXPECT_EQ(picture.pixel(55 + 46 + 40, 25), qRgb(0, 255, 104));
    EXPECT_EQ(picture.pixel(55 + 30, 100), face);   // left third of the slot stays empty
    EXPECT_EQ(picture.pixel(55 + 138 + 90, 220), face); // bar 1 has no height
    EXPECT_EQ(picture.pixel(55 + 276 + 90, 115), face); // bar 2 reaches half way
    EXPECT_NE(picture.pixel(55 + 276 + 90, 135), face);

    // Every value zero: axes, no bars, no failure.
    const QImage zero = Render(series({0, 0, 0, 0}));
    EXPECT_EQ(qGray(zero.pixel(55, 100)), 0);
    for (int x = 60; x < 469; x += 5)
        EXPECT_EQ(zero.pixel(x, 218), face) << x;
    // No images at all: the axes alone.
    const QImage empty = Render(KineticsData{});
    EXPECT_EQ(qGray(empty.pixel(55, 100)), 0);
    EXPECT_EQ(empty.pixel(200, 100), face);
    // No capture rectangle: no picture.
    KineticsPictureLayout flat = kWindowLayout;
    flat.timeHeading.bottom = flat.valueHeading.top;
    EXPECT_TRUE(Render(series({1}), flat).isNull());
}

TEST_F(KineticsPicture, SavedFileAndWriteFailure)
{
    QTemporaryDir dir;
    const QImage picture = Render(series({100, 200, 300, 400}));
    ASSERT_TRUE(SaveKineticsPicture(dir.filePath("k.bmp"), picture));
    QFile f(dir.filePath("k.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, EncodeBmp24(picture));
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes, "BMP"));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);

    // A file that cannot be written: the cause, and no file.
    CFileException error;
    EXPECT_FALSE(SaveKineticsPicture(dir.filePath("none/k.bmp"), picture, &error));
    EXPECT_EQ(error.m_strFileName, dir.filePath("none/k.bmp"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none/k.bmp")));
}
