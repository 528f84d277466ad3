// The analysis program's archive serialisers, ini file and zoom record.
#include "analysis/app/IniFile.h"
#include "analysis/app/Util.h"
#include "analysis/app/ZoomAnalyseParam.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/settings/Folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

using lanix::CIniFile;

using lanix::CZoomAnalyseParam;

namespace {

// Runs a storing callback on an empty memory file and returns the bytes. The archive is closed
// before Data() is taken, so that nothing it may still hold is missing from the result.
QByteArray Stored(const std::function<void(CArchive&)>& write)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    write(ar);
    ar.Close();
    return mem.Data();
}

// Runs a loading callback over the given bytes. Exceptions pass through to the caller, which the
// tests of cut archives rely on; bytes left unread are not reported.
void Loaded(const QByteArray& bytes, const std::function<void(CArchive&)>& read)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    read(ar);
}

// Storing is compared with fixed hex text and loading starts from that same text, not from the
// stored result, so a mistake made alike in both directions still shows.
TEST(ArchiveSerialisers, EachValueHasItsByteLayoutBothWays)
{
    struct Case
    {
        const char* what;
        // Lower case, because QByteArray::toHex() gives lower-case digits.
        const char* hex;
        std::function<void(CArchive&)> store;
        std::function<void(CArchive&)> loadAndCheck;
    };
    const Case cases[] = {
        {"int", "04030201",
         [](CArchive& ar) { int32_t v = 0x01020304; lanix::CUtil::SerializeInt(ar, v); },
         [](CArchive& ar) { int32_t v = 0; lanix::CUtil::SerializeInt(ar, v); EXPECT_EQ(v, 0x01020304); }},
        {"short", "feff",
         [](CArchive& ar) { int16_t v = -2; lanix::CUtil::SerializeShort(ar, v); },
         [](CArchive& ar) { int16_t v = 0; lanix::CUtil::SerializeShort(ar, v); EXPECT_EQ(v, -2); }},
        {"byte", "7f",
         [](CArchive& ar) { uint8_t v = 0x7F; lanix::CUtil::SerializeBool(ar, v); },
         [](CArchive& ar) { uint8_t v = 0; lanix::CUtil::SerializeBool(ar, v); EXPECT_EQ(v, 0x7F); }},
        {"double", "000000000000f83f",
         [](CArchive& ar) { double v = 1.5; lanix::CUtil::SerializeDouble(ar, v); },
         [](CArchive& ar) { double v = 0; lanix::CUtil::SerializeDouble(ar, v); EXPECT_EQ(v, 1.5); }},
        {"int64", "0807060504030201",
         [](CArchive& ar) { int64_t v = 0x0102030405060708; lanix::CUtil::SerializeInt64(ar, v); },
         [](CArchive& ar) { int64_t v = 0; lanix::CUtil::SerializeInt64(ar, v); EXPECT_EQ(v, 0x0102030405060708); }},
        {"rect", "01000000feffffff0300000004000000",
         [](CArchive& ar) { RECT r{1, -2, 3, 4}; lanix::CUtil::SerializeRect(ar, r); },
         [](CArchive& ar) {
             // The top edge is negative to show that the sign survives: -2 is stored as fe ff ff
             // ff.
             RECT r{};
             lanix::CUtil::SerializeRect(ar, r);
             EXPECT_EQ(r.left, 1); EXPECT_EQ(r.top, -2); EXPECT_EQ(r.right, 3); EXPECT_EQ(r.bottom, 4);
         }},
        {"dword array", "0200000001000000ddccbbaa",
         [](CArchive& ar) { std::vector<uint32_t> v{1, 0xAABBCCDD}; lanix::CUtil::SerializeDWordArray(ar, v); },
         [](CArchive& ar) {
             // Starts with three elements while the archive holds two, so the check fails if
             // loading appends or leaves old elements behind.
             std::vector<uint32_t> v{7, 7, 7};
             lanix::CUtil::SerializeDWordArray(ar, v);
             EXPECT_EQ(v, (std::vector<uint32_t>{1, 0xAABBCCDD}));
         }},
        {"empty word array", "00000000",
         [](CArchive& ar) { std::vector<uint16_t> v; lanix::CUtil::SerializeWordArray(ar, v); },
         [](CArchive& ar) { std::vector<uint16_t> v{5}; lanix::CUtil::SerializeWordArray(ar, v); EXPECT_TRUE(v.empty()); }},
        {"word array", "020000003412ffff",
         [](CArchive& ar) { std::vector<uint16_t> v{0x1234, 0xFFFF}; lanix::CUtil::SerializeWordArray(ar, v); },
         [](CArchive& ar) {
             std::vector<uint16_t> v;
             lanix::CUtil::SerializeWordArray(ar, v);
             EXPECT_EQ(v, (std::vector<uint16_t>{0x1234, 0xFFFF}));
         }},
        {"byte array", "03000000090807",
         [](CArchive& ar) { std::vector<uint8_t> v{9, 8, 7}; lanix::CUtil::SerializeByteArray(ar, v); },
         [](CArchive& ar) {
             // The element already present must be gone after loading, as in the dword case.
             std::vector<uint8_t> v{1};
             lanix::CUtil::SerializeByteArray(ar, v);
             EXPECT_EQ(v, (std::vector<uint8_t>{9, 8, 7}));
         }},
        {"no image", "00000000",
         [](CArchive& ar) { std::unique_ptr<CDib> none; lanix::CUtil::SerializeDibPointer(ar, none); },
         [](CArchive& ar) {
             // A real image is passed in, since a null pointer could not show the difference
             // between keeping and clearing it.
             auto given = std::make_unique<CDib>();
             CDib* kept = given.get();
             lanix::CUtil::SerializeDibPointer(ar, given);
             EXPECT_EQ(given.get(), kept); // flag 0 keeps the image passed in
         }},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = Stored(c.store);
        EXPECT_EQ(bytes.toHex(), QByteArray(c.hex)) << c.what;
        Loaded(QByteArray::fromHex(c.hex), c.loadAndCheck);
    }
}

TEST(ArchiveSerialisers, ShortArchivesAndHugeCountsAreRefused)
{
    // True only for an archive exception whose cause is the end of the file. Another cause, or no
    // exception at all, gives false, and an exception of another type fails the test by escaping.
    const auto endOfFile = [](const QByteArray& bytes, const std::function<void(CArchive&)>& read) {
        try {
            Loaded(bytes, read);
            return false;
        } catch (const CArchiveException& e) {
            return e.m_cause == CArchiveException::endOfFile;
        }
    };
    int64_t big = 5;
    // Seven bytes are one short of an int64. They are all 1, so a value changed by a partial read
    // would no longer be 5.
    EXPECT_TRUE(endOfFile(QByteArray(7, '\1'), [&](CArchive& ar) { lanix::CUtil::SerializeInt64(ar, big); }));
    EXPECT_EQ(big, 5);
    RECT r{9, 9, 9, 9};
    // Fifteen bytes hold three whole fields and three bytes of the fourth. Setting the fields one
    // by one would already have changed left from 9 to 0x01010101.
    EXPECT_TRUE(endOfFile(QByteArray(15, '\1'), [&](CArchive& ar) { lanix::CUtil::SerializeRect(ar, r); }));
    EXPECT_EQ(r.left, 9);
    std::vector<uint32_t> dwords;
    // The count is 0x7FFFFFFF, but only four bytes follow it, enough for one element.
    EXPECT_TRUE(endOfFile(QByteArray::fromHex("ffffff7f01000000"), [&](CArchive& ar) {
        lanix::CUtil::SerializeDWordArray(ar, dwords);
    }));
    EXPECT_TRUE(dwords.empty());
    std::unique_ptr<CDib> image;
    // The flag announces an image and the archive ends there, so the load fails inside the image's
    // own reading and the null pointer stays null.
    EXPECT_TRUE(endOfFile(QByteArray::fromHex("01000000"), [&](CArchive& ar) { lanix::CUtil::SerializeDibPointer(ar, image); }));
    EXPECT_EQ(image, nullptr);
}

TEST(ArchiveSerialisers, ImagePointerReplacesTheGivenImage)
{
    auto source = std::make_unique<CDib>();
    source->CreateImage(0, 8, 255, 4, 3);
    // Twelve values for an image 4 wide and 3 high. They run along the rows, so pixel (1, 0) is
    // the second value, 2; filling by columns would put 4 there.
    const double values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    source->GetImage()->SetFromDoubles(values, 12);
    const QByteArray bytes = Stored([&](CArchive& ar) { lanix::CUtil::SerializeDibPointer(ar, source); });
    EXPECT_EQ(bytes.left(4).toHex(), QByteArray("01000000"));

    auto given = std::make_unique<CDib>();
    // Remembers the address for the comparison below. The loader creates the new image while the
    // given one still exists, so the two addresses cannot be equal.
    const CDib* old = given.get();
    Loaded(bytes, [&](CArchive& ar) { lanix::CUtil::SerializeDibPointer(ar, given); });
    ASSERT_NE(given, nullptr);
    EXPECT_NE(given.get(), old);
    ASSERT_NE(given->GetImage(), nullptr);
    EXPECT_EQ(given->GetImage()->GetWidth(), 4);
    EXPECT_EQ(given->GetImage()->GetHeight(), 3);
    EXPECT_EQ(given->GetImage()->GetPixel(1, 0), 2);
}

TEST(ArchiveSerialisers, FileNameLower)
{
    // Covers both separators, a bare name, and a path ending in a separator: in "folder/" the cut
    // is at 6 and nothing follows it, so the name is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\KDImages\\Gel Blot.TIF", "gel blot.tif"},
        {"/home/lab/Scan.Par", "scan.par"},
        {"Plain", "plain"},
        {"folder/", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(lanix::CUtil::GetFileNameLower(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
    // A null QString throws, whereas the empty text in the table above, which is not null, gives
    // an empty name.
    EXPECT_THROW(lanix::CUtil::GetFileNameLower(QString()), std::invalid_argument);
}

TEST(ZoomAnalyseParam, StoresVersionAndZoomsOnly)
{
    CZoomAnalyseParam zoom;
    zoom.m_zoomX = 2.0;
    zoom.m_zoomY = 0.5;
    zoom.m_cropRect = RECT{10, 20, 30, 40};
    const QByteArray bytes = Stored([&](CArchive& ar) { zoom.Serialize(ar); });
    // Twenty bytes: the int32 1, then 2.0 and 0.5 as little-endian doubles. The crop rectangle set
    // above leaves no trace in them.
    EXPECT_EQ(bytes.toHex(), QByteArray("01000000" "0000000000000040" "000000000000e03f"));

    CZoomAnalyseParam read;
    // Confirms the default first, so that the 2.0 expected after loading can only come from the
    // record.
    EXPECT_EQ(read.m_zoomX, 1.0);
    // Any version is read and ignored.
    Loaded(QByteArray::fromHex("07000000" "0000000000000040" "000000000000e03f"),
           [&](CArchive& ar) { read.Serialize(ar); });
    EXPECT_EQ(read.m_zoomX, 2.0);
    EXPECT_EQ(read.m_zoomY, 0.5);
    EXPECT_EQ(CRect(read.m_cropRect), CRect());
    EXPECT_TRUE(read.IsKindOf(RUNTIME_CLASS(CZoomAnalyseParam)));

    // A cut record changes nothing.
    CZoomAnalyseParam cut;
    // Twelve bytes hold the int32 and the whole first zoom but none of the second. m_zoomX must
    // still be 1.0, although its new value had already been read.
    EXPECT_THROW(Loaded(bytes.left(12), [&](CArchive& ar) { cut.Serialize(ar); }), CArchiveException);
    EXPECT_EQ(cut.m_zoomX, 1.0);
}

TEST(ZoomAnalyseParam, ImageToViewGoesThroughCropAndZoom)
{
    CZoomAnalyseParam zoom;
    zoom.m_zoomX = 2.0;
    zoom.m_zoomY = 0.5;
    // With the crop at its default of zeros only the zoom acts: 10 * 2 = 20 and 40 * 0.5 = 20.
    EXPECT_EQ(zoom.ImageToView(10, 40), CPoint(20, 20));
    zoom.m_cropRect = RECT{5, 10, 105, 110};
    // The crop origin is subtracted before scaling: (10 - 5) * 2 = 10 and (40 - 10) * 0.5 = 15.
    EXPECT_EQ(zoom.ImageToView(10, 40), CPoint(10, 15));
    EXPECT_EQ(zoom.ImageToView(2, 2), CPoint(0, 0)); // left of and above the crop: clamped at 0
    // Both corners go the same way: left (15 - 5) * 2 = 20, top (30 - 10) * 0.5 = 10, right (25 -
    // 5) * 2 = 40, bottom (50 - 10) * 0.5 = 20.
    const CRect r = zoom.ImageRectToView(RECT{15, 30, 25, 50});
    EXPECT_EQ(r, CRect(20, 10, 40, 20));
}

// Gives each test its own temporary folder as the folders root. TearDown clears the root again
// before the folder is deleted with the fixture, so no later test is left with a path that is
// gone.
struct IniTest : ::testing::Test
{
    QTemporaryDir dir;
    void SetUp() override { SetFoldersRoot(dir.path()); }
    void TearDown() override { SetFoldersRoot(QString()); }
    // Creates a file in the temporary folder and returns its path. The QFile is closed by its
    // destructor on return, so the text is on disk before the caller reads it.
    QString Write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
};

TEST_F(IniTest, ReadsKeysOfSectionsAsTheProfileFunctionsDo)
{
    // The text mixes the cases looked up below: spaces around names and values, a quoted value
    // ending in a space, a value of 300 characters, a byte outside ASCII, a section holding only a
    // comment, and a second section whose name differs from an earlier one in case alone.
    const QString path = Write(QStringLiteral("Gelmora.ini"),
                               "; analysis settings\r\n"
                               "[General]\r\n"
                               "Unit = kDa\r\n"
                               "[File Excel]\r\n"
                               "  SEPERATOR = ;\r\n"
                               "Quoted=\"a b \"\r\n"
                               "Long=" + QByteArray(300, 'x') + "\r\n"
                               "Caf\xe9=ok\r\n"
                               "[Empty]\r\n"
                               "; nothing here\r\n"
                               "[file excel]\r\n"
                               "SEPERATOR=,\r\n");
    CIniFile ini(path);
    struct Case
    {
        const char* key;
        const char* section;
        QString value;
    };
    // The expected values show that quotes are removed but the space inside them stays, that 300
    // characters are cut to 255, and that a key is not looked for in other sections.
    const Case cases[] = {
        {"SEPERATOR", "File Excel", QStringLiteral(";")},
        {"seperator", "FILE EXCEL", QStringLiteral(";")},   // names without regard to case; first section wins
        {"Unit", "General", QStringLiteral("kDa")},
        {"Quoted", "File Excel", QStringLiteral("a b ")},
        {"Long", "File Excel", QString(255, u'x')},
        {"Caf\xc3\xa9", "File Excel", QStringLiteral("ok")},   // Windows-1252 text
        {"Unit", "File Excel", QString()},
        {"SEPERATOR", "Missing", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.GetString(QString::fromUtf8(c.key), QString::fromUtf8(c.section)), c.value) << c.key;
        // The last result is the length of the text returned: 255 for the cut value, 0 where
        // nothing was found.
        EXPECT_EQ(ini.GetLastResult(), c.value.size());
    }
    EXPECT_TRUE(ini.HasSection(QStringLiteral("File Excel")));
    EXPECT_TRUE(ini.HasSection(QStringLiteral("general")));
    // The section's heading is in the file, but it has no keys, and that counts as not having the
    // section.
    EXPECT_FALSE(ini.HasSection(QStringLiteral("Empty")));
    EXPECT_FALSE(ini.HasSection(QStringLiteral("Missing")));

    // A file that does not exist acts as an empty one: lookups give an empty text and no
    // exception.
    CIniFile missing(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_EQ(missing.GetString(QStringLiteral("SEPERATOR"), QStringLiteral("File Excel")), QString());
    EXPECT_FALSE(missing.HasSection(QStringLiteral("File Excel")));
}

TEST_F(IniTest, ProgramIniIsInTheWorkingFolder)
{
    CIniFile ini = CIniFile::OpenProgramIni();
    EXPECT_EQ(ini.GetPath(), lanix::CUtil::BuildWorkingPath(QStringLiteral("Gelmora.ini")));
    EXPECT_TRUE(ini.GetPath().startsWith(dir.path()));
    // The file has not been written yet, so the lookup finds nothing.
    EXPECT_EQ(ini.GetString(QStringLiteral("SEPERATOR"), QStringLiteral("File Excel")), QString());
    QFile f(ini.GetPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[File Excel]\nSEPERATOR=|\n");
    // Closed before the next lookup, so that the text has left the QFile's buffer.
    f.close();
    // The same object now finds the value, so the earlier miss was not remembered and the file is
    // read after construction. Plain \n line ends are accepted as well as \r\n.
    EXPECT_EQ(ini.GetString(QStringLiteral("SEPERATOR"), QStringLiteral("File Excel")), QStringLiteral("|"));
    EXPECT_TRUE(ini.HasSection(QStringLiteral("File Excel")));
}

} // namespace
