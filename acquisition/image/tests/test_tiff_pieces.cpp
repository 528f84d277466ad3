// Reading plain 16-bit TIFF files whose strips are longer than the reader's
// buffer, written by an independent writer: every pixel in its row and the
// largest level, whatever the strip and row sizes.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TiffPieces, LongStripsOfWideRowsAreReadRowByRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // width, height, rows per strip: strips of several buffer pieces, a last
    // short strip, an odd width (padded rows), one strip for the whole image.
    struct Case { int w, h, rowsPerStrip; };
    const Case cases[] = {{4096, 100, 45}, {4095, 77, 77}, {3001, 130, 31}, {7, 5, 2}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("pieces_%1.tif").arg(c.w));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("/usr/bin/python3",
                {"-c",
                 "import sys, numpy, tifffile\n"
                 "w, h, rps = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
                 "y, x = numpy.mgrid[0:h, 0:w]\n"
                 "a = ((x * 7919 + y * 104729) % 65521).astype(numpy.uint16)\n"
                 "a[h // 2, w // 3] = 65535 if w > 100 else a[h // 2, w // 3]\n"
                 "tifffile.imwrite(sys.argv[1], a, rowsperstrip=rps, photometric='minisblack')\n",
                 path, QString::number(c.w), QString::number(c.h), QString::number(c.rowsPerStrip)});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        CFile f(path, CFile::modeRead);
        CArchive ar(&f, CArchive::load);
        CBaseDib dib;
        int maximum = 0;
        ASSERT_TRUE(dib.ReadTiff(ar, maximum));
        ASSERT_EQ(dib.GetWidth(), c.w);
        ASSERT_EQ(dib.GetHeight(), c.h);
        const std::vector<int> got = Values(dib);
        int largest = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                int want = int((int64_t(x) * 7919 + int64_t(y) * 104729) % 65521);
                if (c.w > 100 && y == c.h / 2 && x == c.w / 3)
                    want = 65535;
                largest = std::max(largest, want);
                ASSERT_EQ(got[size_t(y) * c.w + x], want) << c.w << " x " << c.h << " at " << x << "," << y;
            }
        EXPECT_EQ(maximum, largest) << c.w;
        // The padding after each row's pixels is zero (the new block is not
        // zero-filled before the read).
        const size_t stride = Stride(16, c.w), pixels = size_t(c.w) * 2;
        uint8_t* p0 = dib.Lock();
        const uint8_t* bits = FindDIBBits(p0);
        for (int r = 0; r < c.h; ++r)
            for (size_t i = pixels; i < stride; ++i)
                ASSERT_EQ(bits[size_t(r) * stride + i], 0) << c.w << " row " << r;
        dib.Unlock();
    }
}

// A file on disk is read through a view of it: one cut short is refused
// before anything is replaced.
TEST(TiffPieces, AFileOnDiskCutShortIsRefusedAndTheImageKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cut.tif"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("/usr/bin/python3", {"-c",
                                 "import sys, numpy, tifffile\n"
                                 "a = (numpy.arange(600 * 90) % 65000).astype(numpy.uint16).reshape(90, 600)\n"
                                 "tifffile.imwrite(sys.argv[1], a, rowsperstrip=30, photometric='minisblack')\n",
                                 path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    // The writer puts the directory before the pixels: the cut takes pixels only.
    const uint32_t ifd = uint8_t(bytes[4]) | uint32_t(uint8_t(bytes[5])) << 8;
    ASSERT_TRUE(bytes.startsWith("II*") && ifd < 1000) << ifd;
    for (const qsizetype cut : {bytes.size() - 1, bytes.size() - 5000}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.left(cut));
        f.close();
        CBaseDib dib;
        MakeImage(dib, Depth::Bits16, 3, 2, {1, 2, 3, 4, 5, 6});
        CFile in(path, CFile::modeRead);
        CArchive ar(&in, CArchive::load);
        int maximum = -7;
        EXPECT_THROW(dib.ReadTiff(ar, maximum), CArchiveException) << cut;   // a file error
        EXPECT_EQ(maximum, -7);
        EXPECT_EQ(dib.GetWidth(), 3);
        EXPECT_EQ(Values(dib), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    }
}
