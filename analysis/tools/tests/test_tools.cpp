/*
 * Checks the byte and text forms that the analysis tools read and write, by comparing them with
 * data built by hand. Two small helpers run a caller's lambda against an in-memory archive, one
 * returning the bytes stored and the other feeding given bytes to a load. The archive tests and
 * the parameter tests share these helpers, while the tests of parameter files and template
 * deletion work in a temporary folder. The last test checks column letters and number formats
 * directly.
 */
#include "analysis/tools/AnalysisArchive.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/tools/DetectParamType.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lanix;

namespace {

// The cast to unsigned makes a negative number come out as its two's complement bytes, low byte
// first: -3 gives FD FF FF FF.
QByteArray Le32(int32_t v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(uint32_t(v) >> (8 * i));
    return b;
}

// The archive is closed before the bytes are taken, so that nothing it still buffers is missing
// from the result.
QByteArray Stored(const std::function<void(CArchive&)>& write)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    write(ar);
    ar.Close();
    return mem.Data();
}

// Exceptions thrown by the read pass straight through to the caller, which the tests of bad counts
// depend on.
template <class F> void Loaded(const QByteArray& bytes, F read)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    read(ar);
}

// A failed ASSERT leaves only this helper, not the calling test. The file closes as the helper
// returns, so the caller can read it at once.
void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(AnalysisArchive, FormsMatchHandMadeBytes)
{
    std::vector<MwPoint> pts{{1, 2}, {-3, 70000}};
    std::vector<int32_t> ints{5, -1};
    std::vector<uint16_t> words{1, 0xBEEF};
    QStringList texts{"ab", ""};
    const QByteArray bytes = Stored([&](CArchive& ar) {
        SerializePointArray(ar, pts);
        SerializeIntArray(ar, ints);
        SerializeWordArray(ar, words);
        SerializeStringArray(ar, texts);
    });
    // Each array is a 32-bit count followed by its items. The word 0xBEEF is stored as EF BE, and
    // a string as a length byte and its characters, so the empty one is a lone 00. The literal is
    // split after \x02 because "ab" would otherwise be read as more hex digits.
    QByteArray expected = Le32(2) + Le32(1) + Le32(2) + Le32(-3) + Le32(70000) + Le32(2) + Le32(5) + Le32(-1)
        + Le32(2) + QByteArray("\x01\x00\xEF\xBE", 4) + Le32(2) + QByteArray("\x02" "ab" "\x00", 4);
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    std::vector<MwPoint> p2{{9, 9}};
    std::vector<int32_t> i2{7, 7, 7};
    std::vector<uint16_t> w2;
    QStringList t2{"old"};
    Loaded(bytes, [&](CArchive& ar) {
        SerializePointArray(ar, p2);
        SerializeIntArray(ar, i2);
        SerializeWordArray(ar, w2);
        SerializeStringArray(ar, t2);
    });
    EXPECT_EQ(p2, pts); // replaced, not appended
    EXPECT_EQ(i2, ints);
    EXPECT_EQ(w2, words);
    EXPECT_EQ(t2, texts);
}

// Zero and negative counts load as an empty array. A count that the remaining bytes can't fill
// must throw endOfFile: a point takes 8 bytes, so 7 are too few.
TEST(AnalysisArchive, EmptyNegativeAndHostileCounts)
{
    struct Case
    {
        QByteArray bytes;
        bool throws;
    } cases[] = {
        {Le32(0), false},
        {Le32(-1), false},
        {Le32(INT32_MIN), false},
        {Le32(1000000) + Le32(1), true}, // far more than is left
        {Le32(1) + QByteArray(7, 0), true}, // a point cut short
    };
    for (const Case& c : cases) {
        std::vector<MwPoint> pts{{1, 1}};
        bool threw = false;
        try {
            Loaded(c.bytes, [&](CArchive& ar) { SerializePointArray(ar, pts); });
        } catch (const CArchiveException& e) {
            threw = true;
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
        EXPECT_EQ(threw, c.throws) << c.bytes.toHex().constData();
        if (!c.throws) {
            EXPECT_TRUE(pts.empty());
        }
    }
    // The class library's count form is not this form: 0xFFFF is not a 16-bit count here.
    std::vector<double> d;
    // Read as a 32-bit count, FF FF 01 00 is 131071, and only two bytes follow it.
    EXPECT_THROW(Loaded(QByteArray("\xFF\xFF\x01\x00\x00\x00", 6), [&](CArchive& ar) { SerializeDoubleArray(ar, d); }),
                 CArchiveException);
    EXPECT_EQ(Stored([&](CArchive& ar) { std::vector<double> e; SerializeDoubleArray(ar, e); }), Le32(0));
}

// The defaults all differ, so a swapped pair of fields would show in the stored bytes.
TEST(DetectParamType, FiveIntsAndDefaults)
{
    CDetectParamType p;
    EXPECT_EQ(Stored([&](CArchive& ar) { p.Serialize(ar); }), Le32(100) + Le32(4) + Le32(30) + Le32(3) + Le32(0));
    Loaded(Le32(80) + Le32(6) + Le32(40) + Le32(5) + Le32(1), [&](CArchive& ar) { p.Serialize(ar); });
    EXPECT_EQ(p.sensitivity, 80);
    EXPECT_EQ(p.filter, 1);
}

TEST(DetectParamType, ParameterFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.DTP");
    struct Case
    {
        QByteArray text;
        int expected[5];
    } cases[] = {
        {"80\r\n6\r\n40\r\n5\r\n1\r\n", {80, 6, 40, 5, 1}},
        {"80\r\n\r\n40\r\n5\r\n1\r\n", {80, 9, 40, 5, 1}},   // empty line keeps the value held
        {"80\n6\n40\n5\n", {100, 4, 30, 3, 0}},               // four lines: defaults
        {"", {100, 4, 30, 3, 0}},
        {" 12abc\n-5\nx\n5\n1\n7\n", {12, 9, 9, 5, 1}},       // blanks, sign, letters, sixth line
    };
    for (const Case& c : cases) {
        WriteText(path, c.text);
        CDetectParamType p;
        // Slope and height start away from their defaults, so the results tell a kept value (9)
        // from a default (4 and 30). In the last case "-5" and "x" keep the 9, while " 12abc"
        // reads as 12.
        p.slope = p.height = 9;
        ASSERT_TRUE(p.LoadFile(path));
        EXPECT_EQ(p.fileLoaded, path);
        const int got[5] = {p.sensitivity, p.slope, p.height, p.width, p.filter};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << c.text.constData() << " line " << i;
    }
    // A file that can't be opened leaves the fields as they were, unlike one with too few lines,
    // which resets them.
    CDetectParamType p;
    p.slope = 77;
    EXPECT_FALSE(p.LoadFile(dir.filePath("missing.DTP")));
    EXPECT_EQ(p.slope, 77);

    CDetectParamType defaults;
    ASSERT_TRUE(defaults.SaveFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("100\r\n4\r\n30\r\n3\r\n0\r\n"));
    EXPECT_FALSE(defaults.SaveFile(dir.filePath("no/such/folder/x.DTP")));
}

TEST(DetectParamType, TemplateReset)
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        WriteText(QDir(dir.path()).filePath(TemplateFileName(TemplateKind(i))), "x");
    // The flags are indexed by TemplateKind, so only the fifth file goes in the first call.
    const bool onlyColonies[5] = {false, false, false, false, true};
    DeleteTemplates(dir.path(), onlyColonies);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("cc_template.ar")));
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("mw_template.ar")));
    const bool all[5] = {true, true, true, true, true};
    DeleteTemplates(dir.path(), all); // the missing one is no error
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("od_template_auto.ar")));
}

// Letters count without a zero digit: 703 is 676 + 26 + 1, hence AAA. The plain format pads to
// seven characters; the trimmed one drops the padding but keeps the trailing zeros.
TEST(AnalysisTexts, ColumnLettersAndFormats)
{
    EXPECT_EQ(ColumnLetters(1), "A");
    EXPECT_EQ(ColumnLetters(26), "Z");
    EXPECT_EQ(ColumnLetters(27), "AA");
    EXPECT_EQ(ColumnLetters(28), "AB");
    EXPECT_EQ(ColumnLetters(703), "AAA");
    EXPECT_EQ(Format73Trimmed(250), "250.000");
    EXPECT_EQ(Format73Trimmed(1.5), "1.500");
    EXPECT_EQ(Format73(1.5), "  1.500");
}
