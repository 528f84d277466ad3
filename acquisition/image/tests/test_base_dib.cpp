// The image buffer: layout, creation, copying, pixel access, level window,
// depth conversion and the archive forms (byte for byte).
#include "DibTestUtil.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>
#include <QRect>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes ints so that values above 127, such as 0xFF, can be listed without a narrowing error; the
// cast keeps the low 8 bits of each.
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(uint8_t(v)));
    return out;
}

// The 44-byte block of a 2 x 1 16-bit image with the words 0x1230 and 0xFFF0.
QByteArray Block2x1()
{
    // All numbers are stored low byte first: header size 40, width 2, height 1, 1 plane, 16 bits,
    // image size 4. The two words fill the 4-byte row exactly, so no padding follows.
    return Bytes({0x28, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x10, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x12, 0xF0, 0xFF});
}

// Gives the same block as Block2x1: 12-bit values are stored shifted left by 4, so 0x123 becomes
// 0x1230 and 0xFFF becomes 0xFFF0. The archive cases rely on the two agreeing.
void Make2x1(CBaseDib& dib)
{
    MakeImage(dib, Depth::Bits12, 2, 1, {0x123, 0xFFF});
}

// Runs f on a storing archive over a memory file and returns the bytes written. The inner scope
// ends the archive before the file is read, so nothing is left in its buffer.
QByteArray Store(const std::function<void(CArchive&)>& f)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        f(ar);
        ar.Close();
    }
    return file.Data();
}

// The counterpart of Store. An exception thrown by f passes through to the caller, which the
// EXPECT_THROW checks on broken data depend on.
void Load(const QByteArray& bytes, const std::function<void(CArchive&)>& f)
{
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    f(ar);
}

} // namespace

TEST(BaseDib, ConstructionAndEmptyAccessors)
{
    CBaseDib dib;
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.GetWidth(), 0);
    EXPECT_EQ(dib.GetHeight(), 0);
    // With no block, the image answers as an 8-bit one: 256 levels, and a palette that is not
    // null.
    EXPECT_EQ(dib.GetBitCount(), 8);
    EXPECT_EQ(dib.GetNumLevels(), 256);
    EXPECT_EQ(dib.GetPixel(0, 0), 0);
    EXPECT_EQ(dib.GetPolarityMode(), 0);
    EXPECT_FLOAT_EQ(dib.GetPolarityLevel(), 0.1f);
    EXPECT_EQ(dib.GetMappingMode(), 2);
    EXPECT_NE(dib.GetPalette(), nullptr);
    // Starts as a non-empty rectangle, so the check below proves that GetRect overwrites it even
    // without an image.
    QRect r(1, 1, 5, 5);
    dib.GetRect(r);
    EXPECT_TRUE(r.isEmpty());
}

TEST(BaseDib, CreateLayout)
{
    CBaseDib dib;
    ASSERT_NE(dib.Create(8, 0, 3, 2), nullptr);
    // Header 40, colour table 256 x 4 = 1024, then two rows of 3 bytes, each padded to a multiple
    // of 4: 2 x 4 = 8.
    EXPECT_EQ(dib.GetSize(), 40u + 1024u + 8u);
    EXPECT_EQ(dib.GetDIBSize(), 40u + 1024u + 8u);
    EXPECT_FALSE(dib.IsColour());
    auto b = BlockBytes(dib);
    EXPECT_EQ(b[0], 40);
    EXPECT_EQ(b[4], 3);
    EXPECT_EQ(b[8], 2);
    EXPECT_EQ(b[12], 1);   // planes
    EXPECT_EQ(b[14], 8);   // bit count
    EXPECT_EQ(b[20], 8);   // image size = stride 4 x 2
    for (int i : {0, 1, 200, 255}) {   // grey table
        EXPECT_EQ(b[40 + 4 * i], i);
        EXPECT_EQ(b[40 + 4 * i + 2], i);
        EXPECT_EQ(b[40 + 4 * i + 3], 0);
    }
    EXPECT_EQ(dib.GetNumLevels(), 256);

    ASSERT_NE(dib.Create(24, 0, 5, 1), nullptr);
    // No colour table at 24 bits; the row of 5 x 3 = 15 bytes is padded to 16.
    EXPECT_EQ(dib.GetSize(), 40u + 16u);
    EXPECT_TRUE(dib.IsColour());
    QRect r;
    dib.GetRect(r);
    EXPECT_EQ(r, QRect(0, 0, 5, 1));
    // The 24-bit answer is the highest value, 2^24 - 1, while the 8-bit and 16-bit answers (256,
    // 65536) are counts.
    EXPECT_EQ(dib.GetNumLevels(true), 16777215);

    // A refused Create also drops the 24-bit image held before, so callers cannot fall back on the
    // old picture.
    EXPECT_EQ(dib.Create(4, 0, 5, 1), nullptr);   // no table for 4 bits is made
    EXPECT_TRUE(dib.IsEmpty());
    EXPECT_EQ(dib.Create(8, 0, -1, 1), nullptr);
}

TEST(BaseDib, DepthFlagsAndPixelAccess)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits10, 2, 2);
    uint8_t* p = dib.Lock();
    dib.SetPixelValue(PixelAt(p, 1, 0), 2, 1023);
    dib.Unlock();
    // Values sit in the top bits of the word: 10 bits are shifted left by 6, and 1023 x 64 =
    // 0xFFC0.
    EXPECT_EQ(WordAt(dib, 1, 0), 0xFFC0);
    EXPECT_EQ(dib.GetPixel(1, 0), 1023);
    EXPECT_EQ(dib.GetNumLevels(), 1024);

    MakeImage(dib, Depth::Flagless16, 2, 2);
    SetWord(dib, 0, 1, 0xFFF0);
    // Without a depth flag a pixel is read as if it had 12 bits, 0xFFF0 >> 4 = 4095, although the
    // level count below is 0 or 65536 depending on the argument.
    EXPECT_EQ(dib.GetPixel(0, 1), 4095);
    EXPECT_EQ(dib.GetNumLevels(false), 0);
    EXPECT_EQ(dib.GetNumLevels(true), 65536);
    EXPECT_TRUE(dib.HasNoDepthFlag());

    // Rows are counted from the top of the picture: memory row height - 1 - y.
    MakeImage(dib, Depth::Bits8, 2, 2, {1, 2, 3, 4});
    auto b = BlockBytes(dib);
    // The bits start at 40 + 1024 = 1064 and each 2-byte row takes 4 bytes with padding, so the
    // next row is at 1068.
    EXPECT_EQ(b[1064], 3);   // first row in memory is the bottom row
    EXPECT_EQ(b[1068], 1);
    for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 2}})
        EXPECT_EQ(dib.GetPixel(x, y), 0);

    // 16 bit: the value is left-aligned by the flags and kept to 16 bits.
    struct Case { Depth d; int value; uint16_t word; };
    // Too large values wrap instead of being limited: 70000 keeps its low 16 bits (4464), and 4096
    // x 16 = 65536 leaves 0. In range, 100 x 4 = 400 at 14 bits, and 1 x 16 = 16 without a flag.
    for (const Case& c : {Case{Depth::Bits16, 70000, uint16_t(70000)}, Case{Depth::Bits14, 100, 400},
                          Case{Depth::Bits12, 4096, 0}, Case{Depth::Flagless16, 1, 16}}) {
        MakeImage(dib, c.d, 1, 1, {c.value});
        EXPECT_EQ(WordAt(dib, 0, 0), c.word);
    }
    // Unlike the 16-bit cases, 8-bit values are limited to 0..255 and do not wrap.
    MakeImage(dib, Depth::Bits8, 1, 1, {300});
    EXPECT_EQ(dib.GetPixel(0, 0), 255);
    MakeImage(dib, Depth::Bits8, 1, 1, {-4});
    EXPECT_EQ(dib.GetPixel(0, 0), 0);
    MakeImage(dib, Depth::Bits24, 1, 1, {0x123456});
    EXPECT_EQ(dib.GetPixel(0, 0), 0x123456);
    b = BlockBytes(dib);
    EXPECT_EQ(b[40], 0x56);   // blue first
    EXPECT_EQ(b[42], 0x12);
}

TEST(BaseDib, CreateGreyRamps)
{
    CBaseDib dib;
    ASSERT_NE(dib.CreateGrey(8, 5, 2, 255), nullptr);
    // Column x holds 255 * x / 4, truncated: 63.75 gives 63, 127.5 gives 127, 191.25 gives 191.
    // Both rows are the same.
    EXPECT_EQ(Values(dib), (std::vector<int>{0, 63, 127, 191, 255, 0, 63, 127, 191, 255}));
    ASSERT_NE(dib.CreateGrey(16, 3, 1, 16383), nullptr);
    EXPECT_TRUE(dib.Is14Bit());
    EXPECT_EQ(WordAt(dib, 1, 0), 8191 * 4);
    EXPECT_EQ(WordAt(dib, 2, 0), 16383 * 4);
    ASSERT_NE(dib.CreateGrey(16, 3, 1, 4095), nullptr);
    // The same object is reused, so this shows that a maximum of 4095 clears the 14-bit flag set
    // by the call before.
    EXPECT_FALSE(dib.Is14Bit());
    EXPECT_EQ(WordAt(dib, 1, 0), 511 * 16);
    ASSERT_NE(dib.CreateGrey(24, 2, 1, 255), nullptr);
    EXPECT_EQ(dib.GetPixel(1, 0), 0xFFFFFF);
    ASSERT_NE(dib.CreateGrey(8, 1, 3, 255), nullptr);   // one column: all 0
    EXPECT_EQ(Values(dib), (std::vector<int>{0, 0, 0}));
    ASSERT_NE(dib.CreateGreyRamp8(3, 1), nullptr);
    EXPECT_EQ(Values(dib), (std::vector<int>{0, 127, 255}));

    dib.SetUnscaled(true);   // the built-in picture
    ASSERT_NE(dib.CreateGrey(8, 3, 1, 255), nullptr);
    // With the unscaled flag set, the requested 3 x 1 size is ignored; the flag itself survives
    // the creation.
    EXPECT_EQ(dib.GetWidth(), 1040);
    EXPECT_EQ(dib.GetHeight(), 780);
    EXPECT_EQ(dib.GetNumLevels(true), 255);
    EXPECT_TRUE(dib.IsUnscaled());
}

TEST(BaseDib, CopyTakesBitsTableAndFlagsOnly)
{
    // Source and target get different settings, so each check below tells whether a field came
    // from the source or stayed. The inverted flag travels with the bits; polarity mode and level,
    // mapping mode and the unscaled flag belong to the target.
    CBaseDib src;
    MakeImage(src, Depth::Bits24, 3, 2, {1, 2, 3, 0xFFFFFF, 5, 0x808080});
    src.SetInverted(true);
    src.SetPolarityMode(1);
    CBaseDib dst;
    dst.SetPolarityMode(2);
    dst.SetPolarityLevel(0.7f);
    dst.SetMappingMode(0);
    dst.SetUnscaled(true);
    dst.Copy(&src);
    EXPECT_EQ(Values(dst), Values(src));
    EXPECT_TRUE(dst.IsColour());
    EXPECT_TRUE(dst.IsInverted());
    EXPECT_EQ(dst.GetPolarityMode(), 2);
    EXPECT_FLOAT_EQ(dst.GetPolarityLevel(), 0.7f);
    EXPECT_EQ(dst.GetMappingMode(), 0);
    EXPECT_TRUE(dst.IsUnscaled());

    CBaseDib grey;
    MakeImage(grey, Depth::Bits14, 2, 1, {5, 16383});
    dst.Copy(&grey);
    // The target was a colour image until now, so the old colour flag has to be replaced along
    // with the bits.
    EXPECT_TRUE(dst.Is14Bit());
    EXPECT_FALSE(dst.IsColour());
    EXPECT_EQ(BlockBytes(dst), BlockBytes(grey));

    // A colour table that is not grey travels with the copy.
    CBaseDib eight;
    MakeImage(eight, Depth::Bits8, 1, 1, {7});
    uint8_t* p = eight.Lock();
    // Changes the blue byte of table entry 7, the entry that the only pixel uses.
    p[40 + 4 * 7] = 200;
    eight.Unlock();
    dst.Copy(&eight);
    EXPECT_EQ(BlockBytes(dst), BlockBytes(eight));

    CBaseDib empty;
    // Copying an empty image does not empty the target: it ends up with a block of width 0 and 8
    // bits. Code that tests only IsEmpty will not notice this.
    dst.Copy(&empty);
    EXPECT_FALSE(dst.IsEmpty());
    EXPECT_EQ(dst.GetWidth(), 0);
    EXPECT_EQ(dst.GetBitCount(), 8);
    dst.Copy(nullptr);   // nothing
    EXPECT_FALSE(dst.IsEmpty());
}

TEST(BaseDib, HandlesAndPackedDib)
{
    CBaseDib a;
    Make2x1(a);
    CBaseDib b;
    ASSERT_NE(b.SetFromHandle(a.GetHandle()), nullptr);
    EXPECT_EQ(BlockBytes(b), BlockBytes(a));
    // An empty handle returns null and clears b, while a keeps its block, which is compared again
    // below.
    EXPECT_EQ(b.SetFromHandle(CGlobalMemory()), nullptr);
    EXPECT_TRUE(b.IsEmpty());

    const QByteArray block = Block2x1();
    const auto* raw = reinterpret_cast<const uint8_t*>(block.constData());
    // The length is passed so that the size claimed by the header can be checked against the bytes
    // present: this block needs 40 + 4 = 44, and 43 are refused below.
    EXPECT_TRUE(b.SetFromPackedDIB(raw, size_t(block.size())));
    EXPECT_EQ(BlockBytes(b), BlockBytes(a));
    EXPECT_FALSE(b.SetFromPackedDIB(raw, size_t(block.size()) - 1));   // claims more than it holds
    // Null data of length 0 counts as success, so a true result does not prove that an image was
    // set.
    EXPECT_TRUE(b.SetFromPackedDIB(nullptr, 0));
    CBaseDib colour;
    MakeImage(colour, Depth::Bits24, 1, 1);
    auto cb = BlockBytes(colour);
    // A complete 24-bit block is refused too; the refusal here is for its depth, not its size.
    EXPECT_FALSE(b.SetFromPackedDIB(cb.data(), cb.size()));

    // SetHandle takes the memory over as it is, without asking for a valid header: 8 bytes are too
    // few for one and are still accepted.
    CGlobalMemory m = CGlobalMemory::Alloc(8);
    b.SetHandle(std::move(m));
    EXPECT_EQ(b.GetSize(), 8u);
    b.Free();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_NE(b.Alloc(16), nullptr);
    EXPECT_EQ(b.GetPixel(0, 0), 0);   // a block without a sound header reads as nothing
}

TEST(BaseDib, HeaderFunctions)
{
    // Room for the header and the colour table only. The function must write no pixels, and
    // FindDIBBits merely computes the address just past the table.
    uint8_t buffer[40 + 1024];
    CBaseDib::InitGreyHeader(buffer, 5, 3);
    EXPECT_EQ(DIBHeaderSize(buffer), 40u);
    EXPECT_EQ(DIBWidth(buffer), 5);
    EXPECT_EQ(DIBHeight(buffer), 3);
    EXPECT_EQ(DIBBitCount(buffer), 8);
    EXPECT_EQ(DIBNumColors(buffer), 256);
    EXPECT_EQ(DIBPaletteSize(buffer), 1024u);
    EXPECT_EQ(FindDIBBits(buffer), buffer + 1064);
    EXPECT_EQ(buffer[20], 24);   // image size 8 x 3
    EXPECT_EQ(buffer[40 + 4 * 9 + 1], 9);
    EXPECT_EQ(DIBBitCount(nullptr), 8);

    // The inverted grey header: the same fields, the table from white to black.
    uint8_t inverted[40 + 1024];
    // Filled with a pattern first, so that a byte the function fails to set, such as the fourth of
    // a table entry, would show up as 0xAB and not pass as 0 by chance.
    std::memset(inverted, 0xAB, sizeof inverted);
    CBaseDib::InitInvertedGreyHeader(inverted, 5, -3);
    EXPECT_EQ(DIBHeaderSize(inverted), 40u);
    EXPECT_EQ(DIBWidth(inverted), 5);
    // The negative height stays in the header, but the image size is worked out from its absolute
    // value: 8 x 3 = 24.
    EXPECT_EQ(DIBHeight(inverted), -3);
    EXPECT_EQ(DIBBitCount(inverted), 8);
    EXPECT_EQ(inverted[20], 24);   // image size 8 x 3
    for (int i : {0, 9, 255}) {
        EXPECT_EQ(inverted[40 + 4 * i], 255 - i);
        EXPECT_EQ(inverted[40 + 4 * i + 1], 255 - i);
        EXPECT_EQ(inverted[40 + 4 * i + 2], 255 - i);
        EXPECT_EQ(inverted[40 + 4 * i + 3], 0);
    }

    // A core header: 16-bit sizes, 3-byte colour entries.
    uint8_t core[12 + 3 * 256] = {12, 0, 0, 0, 7, 0, 4, 0, 1, 0, 8, 0};
    EXPECT_EQ(DIBWidth(core), 7);
    EXPECT_EQ(DIBHeight(core), 4);
    // 256 entries of 3 bytes; a 40-byte header would have 4 bytes for each.
    EXPECT_EQ(DIBPaletteSize(core), 768u);
    EXPECT_EQ(FindDIBBits(core), core + 12 + 768);

    uint8_t wide[40] = {40, 0, 0, 0};
    // Byte 14 is the low byte of the bit count. Above 8 bits there is no table, so the colour
    // count is 0 unless the second argument asks for the number of levels; 32 bits gives -1.
    wide[14] = 16;
    EXPECT_EQ(DIBNumColors(wide), 0);
    EXPECT_EQ(DIBNumColors(wide, true), 65536);
    EXPECT_EQ(DIBPaletteSize(wide), 0u);
    wide[14] = 32;
    EXPECT_EQ(DIBNumColors(wide, true), -1);

    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 2, 3);
    EXPECT_FALSE(dib.IsTopDown());
    // A negative stored height marks a top-down image; GetHeight still returns the positive value.
    dib.FlipHeightSign();
    EXPECT_TRUE(dib.IsTopDown());
    EXPECT_EQ(dib.GetHeight(), 3);
    dib.MakeBottomUp();
    EXPECT_FALSE(dib.IsTopDown());
}

TEST(BaseDib, LevelWindow)
{
    // Inside the window the value is returned unscaled; below it the result is 0, above it 255.
    EXPECT_EQ(ClampToWindow(5, 10, 20), 0);
    EXPECT_EQ(ClampToWindow(25, 10, 20), 255);
    EXPECT_EQ(ClampToWindow(15, 10, 20), 15);
    EXPECT_EQ(CBaseDib::MapWindowLinear(150, 100, 200), 127);   // 382.5 - 255, truncated
    EXPECT_EQ(CBaseDib::MapWindowLinear(200, 100, 200), 255);
    EXPECT_EQ(CBaseDib::MapWindowLinear(99, 100, 200), 0);
    EXPECT_EQ(CBaseDib::MapWindowLinear(100, 100, 100), 255);   // no division by a zero width
    CBaseDib dib;
    // MapLevel chooses by depth: an empty image counts as 8 bits and uses the clamp (the linear
    // form would give 127), 16 bits uses the linear form, and 24 bits gives 0.
    EXPECT_EQ(dib.MapLevel(15, 10, 20), 15);
    MakeImage(dib, Depth::Bits16, 1, 1);
    EXPECT_EQ(dib.MapLevel(150, 100, 200), 127);
    MakeImage(dib, Depth::Bits24, 1, 1);
    EXPECT_EQ(dib.MapLevel(150, 100, 200), 0);
}

TEST(BaseDib, From24Blue)
{
    CBaseDib colour;
    MakeImage(colour, Depth::Bits24, 3, 1, {0x0000FF, 0xFFFF01, 0x000000});
    CBaseDib dib;
    // Set beforehand to show that the conversion replaces an old depth flag.
    dib.Set12Bit(true);
    ASSERT_TRUE(dib.From24Blue(colour, 300));
    EXPECT_TRUE(dib.Is16Bit());
    EXPECT_FALSE(dib.Is12Bit());
    EXPECT_FALSE(dib.IsColour());
    EXPECT_EQ(dib.GetBitCount(), 16);
    // Only the blue bytes 0xFF, 0x01 and 0x00 count: the first becomes 65535, and the other two
    // both come out as 300, the second argument, whatever the red and green of the second pixel.
    EXPECT_EQ(Values(dib), (std::vector<int>{65535, 300, 300}));
    EXPECT_FALSE(dib.From24Blue(dib, 0));
}

TEST(BaseDibArchive, CurrentFormByteForByte)
{
    CBaseDib dib;
    Make2x1(dib);
    dib.SetPolarityMode(2);
    dib.SetPolarityLevel(0.5f);
    dib.SetInverted(true);
    // Version 3, the byte count 44 and the block, then four 4-byte flags of which the second is
    // 12-bit, the third 14-bit and the fourth 16-bit. After them come polarity mode in one byte,
    // the level as a float (0.5 is 00 00 00 3F) and the inverted flag in one byte.
    const QByteArray expected = Bytes({3, 0, 0, 0, 44, 0, 0, 0}) + Block2x1() +
                                Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x3F, 1});
    EXPECT_EQ(Store([&](CArchive& ar) { dib.Serialize(ar); }), expected);

    CBaseDib back;
    Load(expected, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(BlockBytes(back), BlockBytes(dib));
    EXPECT_TRUE(back.Is12Bit());
    EXPECT_FALSE(back.Is16Bit());
    EXPECT_EQ(back.GetPolarityMode(), 2);
    EXPECT_FLOAT_EQ(back.GetPolarityLevel(), 0.5f);
    EXPECT_TRUE(back.IsInverted());
}

TEST(BaseDibArchive, OlderVersions)
{
    // Version 1 of a 16-bit image with its three flags 0: the 16-bit flag is set.
    CBaseDib dib;
    // Set to a value other than the default, because version 1 holds no polarity: loading it must
    // put back mode 0 and level 0.1.
    dib.SetPolarityMode(1);
    Load(Bytes({1, 0, 0, 0, 44, 0, 0, 0}) + Block2x1() + Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         [&](CArchive& ar) { dib.Serialize(ar); });
    EXPECT_TRUE(dib.Is16Bit());
    EXPECT_FALSE(dib.Is12Bit());
    EXPECT_EQ(dib.GetPolarityMode(), 0);
    EXPECT_FLOAT_EQ(dib.GetPolarityLevel(), 0.1f);
    // Version 1 with the 14-bit flag: no 16-bit flag.
    Load(Bytes({1, 0, 0, 0, 44, 0, 0, 0}) + Block2x1() + Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}),
         [&](CArchive& ar) { dib.Serialize(ar); });
    EXPECT_TRUE(dib.Is14Bit());
    EXPECT_FALSE(dib.Is16Bit());
    // Version 2 takes the stored 16-bit flag, and ends after it.
    dib.SetInverted(true);
    Load(Bytes({2, 0, 0, 0, 44, 0, 0, 0}) + Block2x1() +
             Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         [&](CArchive& ar) { dib.Serialize(ar); });
    // The same zero flags that version 1 turns into 16-bit leave a version 2 image without any
    // depth flag.
    EXPECT_TRUE(dib.HasNoDepthFlag());
    // Version 2 has no inverted byte, so loading clears the flag that was set before.
    EXPECT_FALSE(dib.IsInverted());
    // Any nonzero inverted byte reads as set.
    Load(Bytes({3, 0, 0, 0, 44, 0, 0, 0}) + Block2x1() +
             Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 7}),
         [&](CArchive& ar) { dib.Serialize(ar); });
    EXPECT_TRUE(dib.IsInverted());
    EXPECT_TRUE(dib.Is16Bit());
}

TEST(BaseDibArchive, BitsAndV1Forms)
{
    CBaseDib dib;
    Make2x1(dib);
    // The flags are changed to 14-bit to show that this form, a count and the block alone, loses
    // them: the reader can only choose a flag from the bit count.
    dib.Set12Bit(false);
    dib.Set14Bit(true);
    const QByteArray bits = Bytes({44, 0, 0, 0}) + Block2x1();
    EXPECT_EQ(Store([&](CArchive& ar) { dib.SerializeBits(ar); }), bits);
    CBaseDib back;
    back.Set16Bit(true);
    Load(bits, [&](CArchive& ar) { back.SerializeBits(ar); });
    EXPECT_TRUE(back.Is12Bit());   // not 8 bits: the 12-bit flag
    EXPECT_FALSE(back.Is16Bit());
    EXPECT_FALSE(back.Is14Bit());

    // Here the flags come before the count and the block, not after them: version 1, four 4-byte
    // flags with the third (14-bit) set, then 44.
    const QByteArray v1 = Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 44, 0, 0, 0}) +
                          Block2x1();
    EXPECT_EQ(Store([&](CArchive& ar) { dib.SerializeV1(ar); }), v1);
    Load(v1, [&](CArchive& ar) { back.SerializeV1(ar); });
    EXPECT_TRUE(back.Is14Bit());
    EXPECT_FALSE(back.Is12Bit());
    EXPECT_EQ(BlockBytes(back), BlockBytes(dib));

    // An empty image stores a count of 0 and reads back empty.
    CBaseDib empty;
    EXPECT_EQ(Store([&](CArchive& ar) { empty.SerializeBits(ar); }), Bytes({0, 0, 0, 0}));
    Load(Bytes({0, 0, 0, 0}), [&](CArchive& ar) { back.SerializeBits(ar); });
    EXPECT_TRUE(back.IsEmpty());
}

TEST(BaseDibArchive, BrokenFormsThrowAndKeepTheImage)
{
    CBaseDib dib;
    Make2x1(dib);
    const auto before = BlockBytes(dib);
    const QByteArray good = Bytes({3, 0, 0, 0, 44, 0, 0, 0}) + Block2x1() +
                            Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x3F, 1});
    // The full form has 8 + 44 + 22 = 74 bytes. The cuts fall inside the version, before the
    // block, inside the block, inside the flags, and before the last byte. Even the last must
    // leave the old pixels, so the block may be replaced only once everything has been read.
    for (int cut : {3, 8, 30, 60, int(good.size()) - 1}) {
        EXPECT_THROW(Load(good.left(cut), [&](CArchive& ar) { dib.Serialize(ar); }), CArchiveException) << cut;
        EXPECT_EQ(BlockBytes(dib), before);
    }
    // A count far beyond the data.
    EXPECT_THROW(Load(Bytes({3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}), [&](CArchive& ar) { dib.Serialize(ar); }),
                 CArchiveException);
    // A block whose header claims more rows than it holds.
    QByteArray bad = Bytes({44, 0, 0, 0}) + Block2x1();
    // Offset 8 of the block, after the 4-byte count, is the height. Nine rows of 4 bytes would
    // need 40 + 36 = 76 bytes, but the block has 44.
    bad[4 + 8] = 9;
    EXPECT_THROW(Load(bad, [&](CArchive& ar) { dib.SerializeBits(ar); }), CArchiveException);
    // A newer version.
    EXPECT_THROW(Load(Bytes({4, 0, 0, 0}) + good.mid(4), [&](CArchive& ar) { dib.Serialize(ar); }),
                 CArchiveException);
    EXPECT_EQ(BlockBytes(dib), before);
}

TEST(BaseDibFile, WriteAndReadDib)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 3, 2, {1, 2, 3, 4, 5, 6});
    CMemFile file;
    dib.WriteDIB(file);
    // The block is written alone, without a count or file header in front: header, table and two
    // padded rows.
    EXPECT_EQ(file.GetLength(), 40u + 1024u + 8u);
    // Writing leaves the position at the end, and ReadDIB reads from the current position.
    file.SeekToBegin();
    CBaseDib back;
    ASSERT_TRUE(back.ReadDIB(file));
    EXPECT_EQ(BlockBytes(back), BlockBytes(dib));
    EXPECT_EQ(file.GetPosition(), file.GetLength());

    // A short file leaves the image as it was.
    QByteArray data = file.Data();
    CMemFile shortFile(data.left(data.size() - 1));
    // Unlike the archive forms, ReadDIB reports short data by returning false, not by throwing.
    EXPECT_FALSE(back.ReadDIB(shortFile));
    EXPECT_EQ(BlockBytes(back), BlockBytes(dib));
    CMemFile tiny(Bytes({40, 0, 0}));
    // Three bytes do not even fill the header's 4-byte size field.
    EXPECT_FALSE(back.ReadDIB(tiny));
}
