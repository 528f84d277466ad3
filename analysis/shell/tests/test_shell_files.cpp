// The files of the shell: the dialog font file and the palette-and-display block.
#include "analysis/shell/DialogFont.h"
#include "analysis/shell/PaletteBlock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

LOGFONT SampleFont()
{
    LOGFONT f;
    f.lfHeight = -13;
    f.lfWidth = 2;
    f.lfEscapement = 3;
    f.lfOrientation = 4;
    f.lfWeight = 700;
    f.lfItalic = 1;
    f.lfUnderline = 0;
    f.lfStrikeOut = 1;
    f.lfCharSet = 0xA1;
    f.lfOutPrecision = 5;
    f.lfClipPrecision = 6;
    f.lfQuality = 7;
    f.lfPitchAndFamily = 36;
    f.SetFaceName(QStringLiteral("Tahoma"));
    return f;
}

} // namespace

TEST(DialogFontFile, FieldsInTheFileOrder)
{
    const QByteArray bytes = lanix::DialogFontBytes(SampleFont());
    ASSERT_EQ(bytes.size(), 60);
    QByteArray expected;
    expected += char(0xA1);                           // character set
    expected += char(6);                              // clip precision
    expected += QByteArray("\x03\x00\x00\x00", 4);    // escapement
    QByteArray face(32, '\0');
    face.replace(0, 6, "Tahoma");
    expected += face;
    expected += QByteArray("\xF3\xFF\xFF\xFF", 4);    // height -13
    expected += char(1);                              // italic
    expected += QByteArray("\x04\x00\x00\x00", 4);    // orientation
    expected += char(5);                              // out precision
    expected += char(36);                             // pitch and family
    expected += char(7);                              // quality
    expected += char(1);                              // strike-out
    expected += char(0);                              // underline
    expected += QByteArray("\xBC\x02\x00\x00", 4);    // weight 700
    expected += QByteArray("\x02\x00\x00\x00", 4);    // width
    EXPECT_EQ(bytes.toHex(), expected.toHex());
}

TEST(DialogFontFile, WrittenAtExitReadAtNextStartAndShortFilesRefused)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/DialogFnt";
    ASSERT_TRUE(lanix::SaveDialogFontFile(path, SampleFont()));
    LOGFONT read;
    ASSERT_TRUE(lanix::LoadDialogFontFile(path, read));
    EXPECT_EQ(read, SampleFont());

    // A damaged (short) file changes nothing.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lanix::DialogFontBytes(SampleFont()).left(59));
    file.close();
    LOGFONT untouched;
    untouched.lfHeight = 99;
    EXPECT_FALSE(lanix::LoadDialogFontFile(path, untouched));
    EXPECT_EQ(untouched.lfHeight, 99);
    EXPECT_FALSE(lanix::LoadDialogFontFile(dir.path() + "/missing", untouched));
}

TEST(PaletteBlock, FullBlockRoundTripsAndInvertedPaletteIsStoredReversed)
{
    lanix::SPaletteBlock b;
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c)
            b.palette[size_t(4 * k + c)] = uint8_t(k);
    b.paletteCode = 7;
    b.docLow = 1, b.docHigh = 2, b.imageLow = 3, b.imageHigh = 400;
    b.gamma = 1.5f;
    b.paletteIndex = 9;
    b.frozen = 1;
    b.inverted = 1;
    const QByteArray bytes = lanix::WritePaletteBlock(b);
    ASSERT_EQ(bytes.size(), lanix::kPaletteBlockBytes);
    EXPECT_EQ(uint8_t(bytes[0]), 255) << "an inverted palette starts with entry 255";
    const auto r = lanix::ReadPaletteBlock(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    EXPECT_TRUE(r.hasInverted);
    EXPECT_EQ(r.palette, b.palette);
    EXPECT_EQ(r.paletteCode, 6) << "a code above 5 is decreased by 1";
    EXPECT_EQ(r.imageHigh, 400);
    EXPECT_FLOAT_EQ(r.gamma, 1.5f);
    EXPECT_EQ(r.paletteIndex, 9);
    EXPECT_EQ(r.frozen, 1);
}

TEST(PaletteBlock, ShortBlocksStopAtTheirFirstMissingField)
{
    lanix::SPaletteBlock b;
    b.imageLow = 500;
    b.imageHigh = 100;
    const QByteArray full = lanix::WritePaletteBlock(b);
    const auto* p = reinterpret_cast<const uint8_t*>(full.constData());
    // 1044 bytes: palette, code and both ranges; no gamma, index or flags.
    const auto r = lanix::ReadPaletteBlock(p, 1044);
    EXPECT_TRUE(r.hasImageRange);
    EXPECT_EQ(r.imageLow, 0) << "a low above the high becomes 0";
    EXPECT_FALSE(r.hasGamma || r.hasPaletteIndex || r.hasFrozen || r.hasInverted);
    // 1048 bytes do not count as holding a gamma: the four bytes are the index.
    EXPECT_FALSE(lanix::ReadPaletteBlock(p, 1048).hasGamma);
    EXPECT_TRUE(lanix::ReadPaletteBlock(p, 1048).hasPaletteIndex);
    EXPECT_FALSE(lanix::ReadPaletteBlock(p, 1000).hasPalette);
    EXPECT_FALSE(lanix::ReadPaletteBlock(nullptr, 0).hasPalette);
}
