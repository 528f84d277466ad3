// The displayed image taken from the clipboard hand-over (through a scripted
// paste), and its export through the image-file library by extension.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/HandOverPaste.h"
#include "acquisition/image/ImageFileLibrary.h"
#include "acquisition/image/ImportImage.h"
#include "acquisition/image/Kdi.h"
#include "acquisition/image/tests/DibTestUtil.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A paste that puts a given image into the target and answers the outputs
// the test chose; it records what it was handed.
class CScriptedPaste : public CHandOverPaste
{
public:
    bool found = true;
    int bitCount = 16;
    std::vector<uint16_t> words{100 << 4, 900 << 4, 2000 << 4, 3000 << 4, 1500 << 4, 700 << 4};   // 3 x 2
    uint8_t depth = 255;
    bool withWindow = false;
    DisplayWindow window;
    uint8_t flag = 1, paletteKind = 3, sharpen = 0, inverted = 1;

    int calls = 0;
    HWND seenOwner = nullptr;
    CImageRecord* seenRecord = nullptr;
    uint8_t seenSharpen = 0, seenKind = 0;

    bool Paste(HWND owner, uint8_t& handOverFlag, CImportImage& target, CImageRecord* record, uint8_t& depthOut,
               uint8_t& kindOut, uint8_t& sharpenOut, uint8_t& invertedOut, bool& hasWindow,
               DisplayWindow& windowOut) override
    {
        ++calls;
        seenOwner = owner;
        seenRecord = record;
        seenSharpen = sharpenOut;
        seenKind = kindOut;
        if (!found)
            return false;
        target.Create(bitCount, 0, 3, 2);
        for (int i = 0; i < 6; ++i) {
            if (bitCount == 16) {
                SetWord(target, i % 3, i / 3, words[size_t(i)]);
            } else {
                uint8_t* p = target.Lock();
                *PixelAt(p, i % 3, i / 3) = uint8_t(words[size_t(i)] >> 8);
                target.Unlock();
            }
        }
        handOverFlag = flag;
        depthOut = depth;
        kindOut = paletteKind;
        sharpenOut = sharpen;
        invertedOut = inverted;
        hasWindow = withWindow;
        if (withWindow)
            windowOut = window;
        return true;
    }
};

class CPasteScope
{
public:
    explicit CPasteScope(CHandOverPaste* paste) : m_previous(InstallHandOverPaste(paste)) {}
    ~CPasteScope() { InstallHandOverPaste(m_previous); }

private:
    CHandOverPaste* m_previous;
};

// The display image the 16-bit road must give: mapped from level 0 to high.
std::vector<int> ExpectedDisplay16(const CBaseDib& source, int high, float gamma)
{
    CBaseDib display;
    display.CreateDisplayFrom(&source, false, false, false);
    const_cast<CBaseDib&>(source).MapToDisplay(&display, 0, high, true, gamma, false, false);
    return Values(display);
}

std::vector<int> Wedge200()
{
    CBaseDib wedge;
    wedge.CreateGrey(8, 200, 200, 255);
    return Values(wedge);
}

// Without a hand-over block, or with no paste installed at all, the source
// becomes the 8-bit 200 x 200 wedge with its full window and gamma 1.0; the
// caller's outputs keep their values.
TEST(DibHandOver, WithoutBlockTheWedgeStandsIn)
{
    const std::vector<int> wedge = Wedge200();
    CScriptedPaste empty;
    empty.found = false;
    for (CHandOverPaste* installed : {static_cast<CHandOverPaste*>(nullptr), static_cast<CHandOverPaste*>(&empty)}) {
        CPasteScope scope(installed);
        CDib dib;
        dib.CreateGreyWedge(10, 10, 12, false, false, false);   // a previous source, replaced
        dib.SetLevels(40, 900);
        dib.SetGamma(2.5f);
        uint8_t flag = 9, kind = 2, inverted = 7;
        const CGlobalMemory* handle = dib.PasteHandOver(nullptr, &flag, nullptr, &kind, &inverted);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle, dib.GetDIBHandle());
        EXPECT_EQ(dib.GetSourceKind(), CDib::kImportSource);
        EXPECT_EQ(dib.GetBitCount(), 8);
        EXPECT_FALSE(dib.IsHighBitDepth());
        EXPECT_EQ(dib.GetWidth(), 200);
        EXPECT_EQ(dib.GetHeight(), 200);
        EXPECT_EQ(dib.GetFullScale(), 255);
        EXPECT_EQ(Values(*dib.GetImage()), wedge);
        EXPECT_EQ(dib.GetLow(), 0);
        EXPECT_EQ(dib.GetHigh(), 255);
        EXPECT_FLOAT_EQ(dib.GetGamma(), 1.0f);
        ASSERT_NE(dib.GetDisplayImage(), nullptr);
        EXPECT_EQ(dib.GetDisplayImage()->GetWidth(), 200);
        EXPECT_EQ(flag, 9);
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(inverted, 7);
    }
    EXPECT_EQ(empty.calls, 1);
}

// A block with the display window: the window and gamma come from it, the
// depth byte sets just its own flag, and a 16-bit source is mapped for display
// from level 0 to the window's high level.
TEST(DibHandOver, BlockWithWindowByDepthByte)
{
    struct Case { uint8_t depth; int bits; bool f10, f12, f14, f16; };
    const Case cases[] = {{8, 8, false, false, false, false},    {10, 16, true, false, false, false},
                          {12, 16, false, true, false, false},   {14, 16, false, false, true, false},
                          {16, 16, false, false, false, true},   {255, 16, false, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.depth));
        CScriptedPaste paste;
        paste.bitCount = c.bits;
        paste.depth = c.depth;
        paste.withWindow = true;
        paste.window = {c.bits == 8 ? 10 : 500, c.bits == 8 ? 200 : 3000, 1.6f};
        CPasteScope scope(&paste);
        CDib dib;
        dib.SetSharpenDisplay(true);
        uint8_t flag = 0, kind = 0, inverted = 0;
        const HWND owner = reinterpret_cast<HWND>(uintptr_t(0x40));
        ASSERT_NE(dib.PasteHandOver(owner, &flag, nullptr, &kind, &inverted), nullptr);
        EXPECT_EQ(paste.seenOwner, owner);
        EXPECT_EQ(paste.seenSharpen, 1);   // this object's sharpen byte goes to the paste ...
        EXPECT_FALSE(dib.GetSharpenDisplay());   // ... and comes back as the block says
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(kind, 3);
        EXPECT_EQ(inverted, 1);

        const CImportImage* image = dib.GetImportImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(dib.GetBitCount(), c.bits);
        EXPECT_EQ(image->Is10Bit(), c.f10);
        EXPECT_EQ(image->Is12Bit(), c.f12);
        EXPECT_EQ(image->Is14Bit(), c.f14);
        EXPECT_EQ(image->Is16Bit(), c.f16);
        EXPECT_EQ(dib.GetLow(), paste.window.low);
        EXPECT_EQ(dib.GetHigh(), paste.window.high);
        EXPECT_FLOAT_EQ(dib.GetGamma(), 1.6f);
        ASSERT_NE(dib.GetDisplayImage(), nullptr);
        EXPECT_EQ(dib.GetDisplayImage()->GetBitCount(), 8);
        EXPECT_EQ(dib.GetDisplayImage()->GetWidth(), 3);
        if (c.bits == 16) {
            EXPECT_EQ(Values(*dib.GetDisplayImage()), ExpectedDisplay16(*image, 3000, 1.6f));
        } else {
            CDib rebuilt;
            rebuilt.CopyFrom(dib);
            rebuilt.RebuildDisplay(false, true);   // the window's own low level
            EXPECT_EQ(Values(*dib.GetDisplayImage()), Values(*rebuilt.GetDisplayImage()));
        }
    }
}

// The 16-bit road ignores the window's low level: a window starting above
// zero gives another picture than the plain rebuild would.
TEST(DibHandOver, SixteenBitDisplayStartsAtZero)
{
    CScriptedPaste paste;
    paste.depth = 12;
    paste.withWindow = true;
    paste.window = {1000, 3000, 1.0f};
    CPasteScope scope(&paste);
    CDib dib;
    ASSERT_NE(dib.PasteHandOver(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    CDib rebuilt;
    rebuilt.CopyFrom(dib);
    rebuilt.RebuildDisplay(false, false);
    EXPECT_NE(Values(*dib.GetDisplayImage()), Values(*rebuilt.GetDisplayImage()));
    EXPECT_EQ(Values(*dib.GetDisplayImage()), ExpectedDisplay16(*dib.GetImage(), 3000, 1.0f));
}

// Without the window the depth and the window come from the data (or from
// the depth byte), and the gamma goes back to 1.0.
TEST(DibHandOver, BlockWithoutWindowTakesTheDataDepth)
{
    struct Case { uint8_t depth; bool f12, f14; int low, high; };
    const Case cases[] = {{255, true, false, 100, 3000}, {14, false, true, 100, 16383}, {12, true, false, 100, 4095}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.depth));
        CScriptedPaste paste;
        paste.depth = c.depth;
        CPasteScope scope(&paste);
        CDib dib;
        dib.SetGamma(0.5f);
        ASSERT_NE(dib.PasteHandOver(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(dib.Is12Bit(), c.f12);
        EXPECT_EQ(dib.Is14Bit(), c.f14);
        EXPECT_FALSE(dib.Is10Bit());
        EXPECT_EQ(dib.GetLow(), c.low);
        EXPECT_EQ(dib.GetHigh(), c.high);
        EXPECT_FLOAT_EQ(dib.GetGamma(), 1.0f);
        EXPECT_EQ(Values(*dib.GetDisplayImage()), ExpectedDisplay16(*dib.GetImage(), c.high, 1.0f));
    }

    // An 8-bit block: no depth flag, the full 8-bit window.
    CScriptedPaste grey;
    grey.bitCount = 8;
    grey.depth = 8;
    CPasteScope scope(&grey);
    CDib dib;
    dib.SetLevels(5, 4095);
    ASSERT_NE(dib.PasteHandOver(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(dib.IsHighBitDepth());
    EXPECT_EQ(dib.GetLow(), 0);
    EXPECT_EQ(dib.GetHigh(), 255);
}

// Window levels are kept within 16 bits: a negative low (an 8-bit window
// ending below 255) is held at 0 instead of wrapping above high, and a high
// above 65535 at 65535.
TEST(DibHandOver, WindowLevelsKeptWithinSixteenBits)
{
    CScriptedPaste paste;
    paste.bitCount = 8;
    paste.depth = 8;
    paste.withWindow = true;
    paste.window = {-55, 200, 1.0f};
    CPasteScope scope(&paste);
    CDib dib;
    ASSERT_NE(dib.PasteHandOver(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(dib.GetLow(), 0);
    EXPECT_EQ(dib.GetHigh(), 200);

    paste.window = {10, 70000, 1.0f};
    ASSERT_NE(dib.PasteHandOver(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(dib.GetLow(), 10);
    EXPECT_EQ(dib.GetHigh(), 65535);
}

// ---- export by extension

class DibExport : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QByteArray Bytes(const char* name) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

TEST_F(DibExport, FormatChosenByTheExtension)
{
    CDib dib;
    ASSERT_TRUE(dib.CreateImage(0, 8, 255, 6, 5));
    std::vector<int> values(30);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int(i * 8);
    uint8_t* p = dib.GetImage()->Lock();
    for (int i = 0; i < 30; ++i)
        *PixelAt(p, i % 6, i / 6) = uint8_t(values[size_t(i)]);
    dib.GetImage()->Unlock();

    struct Case { const char* name; const char* magic; bool exact; };
    const Case cases[] = {{"a.tif", "II", true},  {"b.TIFF", "II", true}, {"c.Bmp", "BM", true},
                          {"d.jpg", "\xFF\xD8", false}, {"e.JPEG", "\xFF\xD8", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dib.ExportTo(Path(c.name)));
        EXPECT_TRUE(Bytes(c.name).startsWith(QByteArray(c.magic)));
        CImportImage back;
        ASSERT_TRUE(back.ReadFile(Path(c.name), false));
        EXPECT_EQ(back.GetWidth(), 6);
        EXPECT_EQ(back.GetHeight(), 5);
        if (c.exact) {
            EXPECT_EQ(Values(back), values);
        }
    }

    // The library itself answers 0 for a save by extension, -1 for an
    // extension it has no writer for.
    const int handle = dib.GetImportImage()->GetLibraryImage();
    ASSERT_GE(handle, 0);
    EXPECT_EQ(imagelib::SaveImageFile(handle, Path("f.tif"), imagelib::kFormatByExtension), imagelib::kSaveOk);
    EXPECT_EQ(imagelib::SaveImageFile(handle, Path("g.png"), imagelib::kFormatByExtension), imagelib::kSaveFailed);
}

TEST_F(DibExport, FailedExportsAnswerFalseAndKeepTheOldFile)
{
    CDib dib;
    ASSERT_TRUE(dib.CreateImage(0, 16, 4095, 4, 4));
    QFile old(Path("kept.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_FALSE(dib.ExportTo(Path("kept.png")));   // no writer for the extension
    EXPECT_EQ(Bytes("kept.png"), QByteArray("old"));
    EXPECT_FALSE(dib.ExportTo(Path("noextension")));
    EXPECT_FALSE(QFile::exists(Path("noextension")));
    EXPECT_FALSE(dib.ExportTo(Path("no/folder/x.tif")));   // cannot be written

    CDib empty;
    EXPECT_FALSE(empty.ExportTo(Path("empty.tif")));
    EXPECT_FALSE(QFile::exists(Path("empty.tif")));
}

} // namespace
