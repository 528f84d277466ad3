#include "acquisition/hardware/kinetics/KineticsData.h"
#include "acquisition/hardware/kinetics/KineticsPicture.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool near(QRgb pixel, uint32_t rgb, int tolerance = 8)
{
    return std::abs(qRed(pixel) - int((rgb >> 16) & 0xFF)) <= tolerance
        && std::abs(qGreen(pixel) - int((rgb >> 8) & 0xFF)) <= tolerance
        && std::abs(qBlue(pixel) - int(rgb & 0xFF)) <= tolerance;
}

KineticsData series(std::vector<int32_t> values)
{
    KineticsData data;
    data.values = values;
    for (size_t i = 0; i < values.size(); ++i) {
        data.times.push_back(int32_t(i * 10));
        data.names << QStringLiteral("/d/s_%1.tif").arg(i + 1);
    }
    return data;
}

} // namespace

// The file layout, byte for byte, for a 3 x 2 image (rows padded to 12 bytes).
TEST(KineticsPicture, BmpFileLayout)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(1, 2, 3));
    image.setPixel(1, 0, qRgb(4, 5, 6));
    image.setPixel(2, 0, qRgb(7, 8, 9));
    image.setPixel(0, 1, qRgb(10, 11, 12));
    image.setPixel(1, 1, qRgb(13, 14, 15));
    image.setPixel(2, 1, qRgb(16, 17, 18));
    const QByteArray expected = QByteArray::fromHex(
        "424d 4e000000 00000000 36000000"                                   // file header: 78 bytes, pixels at 54
        "28000000 03000000 02000000 0100 1800 00000000 18000000"           // 40-byte header, 3 x 2, 24 bits, 24 bytes
        "00000000 00000000 00000000 00000000"
        "0c0b0a 0f0e0d 121110 000000"                                      // bottom row first, blue green red
        "030201 060504 090807 000000");
    EXPECT_EQ(EncodeBmp24(image).toHex(' '), expected.toHex(' '));
}

TEST(KineticsPicture, BarsAxesAndZeroMaximum)
{
    // Chart area of the 560 x 360 picture: 70..540 x 30..310, three slots of 156.
    const QImage picture = RenderKineticsPicture(series({65535, 0, 32768}), "Time (sec.)", "Intensity Max.");
    ASSERT_EQ(picture.size(), QSize(560, 360));
    EXPECT_EQ(qGray(picture.pixel(70, 200)), 0);  // value axis
    EXPECT_EQ(qGray(picture.pixel(300, 310)), 0); // time axis
    // Bar 0 fills its slot's right two thirds up to the top: start colour on top, end colour at the foot.
    EXPECT_TRUE(near(picture.pixel(70 + 52 + 50, 31), kKineticStartRgb));
    EXPECT_TRUE(near(picture.pixel(70 + 52 + 50, 309), kKineticEndRgb));
    EXPECT_EQ(picture.pixel(70 + 30, 200), qRgb(255, 255, 255)); // left third of the slot stays empty
    // Bar 1 has no height; bar 2 reaches half way.
    EXPECT_EQ(picture.pixel(70 + 156 + 100, 300), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(70 + 312 + 100, 160), qRgb(255, 255, 255));
    EXPECT_FALSE(near(picture.pixel(70 + 312 + 100, 180), 0xFFFFFF));

    // Every value zero: axes, no bars, no failure.
    const QImage zero = RenderKineticsPicture(series({0, 0, 0, 0}), "Time (sec.)", "Intensity Max.");
    EXPECT_EQ(qGray(zero.pixel(70, 200)), 0);
    for (int x = 75; x < 540; x += 5)
        EXPECT_EQ(zero.pixel(x, 305), qRgb(255, 255, 255)) << x;
    // No images at all: the axes alone.
    const QImage empty = RenderKineticsPicture(KineticsData{}, "Time (sec.)", "Intensity Max.");
    EXPECT_EQ(qGray(empty.pixel(70, 200)), 0);
}

TEST(KineticsPicture, SavedFileIsTheEncodedPicture)
{
    QTemporaryDir dir;
    const KineticsData data = series({100, 200, 300, 400});
    ASSERT_TRUE(SaveKineticsPicture(dir.filePath("k.bmp"), data, "Time (sec.)", "Intensity Max."));
    QFile f(dir.filePath("k.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, EncodeBmp24(RenderKineticsPicture(data, "Time (sec.)", "Intensity Max.")));
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes, "BMP"));
    EXPECT_EQ(back.size(), QSize(560, 360));
    EXPECT_FALSE(SaveKineticsPicture(dir.filePath("none/k.bmp"), data, "Time (sec.)", "Intensity Max."));
}
