/*
 * Pins down the byte format that CArchive writes and accepts, and the exceptions it raises on bad
 * input or wrong use. Many tests capture a writer's output in memory through stored, compare it
 * with literals built by bytes, and read it back through a loading archive; archiveCause turns an
 * expected exception into a number to compare. The later tests turn to buffering: truncated
 * streams, a file larger than the buffer, the destructor and a full device.
 */
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(static_cast<char>(b));
    return out;
}

// Close must come before Data is read, because the archive holds bytes in its buffer until then;
// mem is declared first so that it outlives the archive that writes to it.
QByteArray stored(const std::function<void(CArchive&)>& write)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    write(ar);
    ar.Close();
    return mem.Data();
}

// Gives the cause of the CArchiveException that f throws, or -1 when f returns normally. Another
// kind of exception passes through and fails the test.
template <class F> int archiveCause(F&& f)
{
    try {
        f();
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

QString text(qsizetype n, char c = 'a')
{
    return QString(n, QChar::fromLatin1(c));
}

} // namespace

// 0x1234 must come out as 34 12, and 1.5f, whose bit pattern is 0x3FC00000, as 00 00 C0 3F. The
// ten values take 1+1+2+2+4+4+8+8+4+8 = 42 bytes, after which even a one-byte read has to throw.
TEST(Archive, NumbersAreLittleEndian)
{
    const QByteArray expected = bytes({
        0xAB,                                           // u8
        0xFE,                                           // i8 -2
        0x34, 0x12,                                     // u16
        0xFF, 0x7F,                                     // i16 max
        0x78, 0x56, 0x34, 0x12,                         // u32
        0xFF, 0xFF, 0xFF, 0xFF,                         // i32 -1
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // u64
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, // i64 min
        0x00, 0x00, 0xC0, 0x3F,                         // float 1.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0, // double -2.5
    });
    const QByteArray out = stored([](CArchive& ar) {
        ar << uint8_t(0xAB) << int8_t(-2) << uint16_t(0x1234) << int16_t(0x7FFF) << uint32_t(0x12345678)
           << int32_t(-1) << uint64_t(0x0102030405060708ull) << std::numeric_limits<int64_t>::min() << 1.5f
           << -2.5;
    });
    EXPECT_EQ(out, expected);

    CMemFile mem(expected);
    CArchive ar(&mem, CArchive::load);
    EXPECT_TRUE(ar.IsLoading());
    uint8_t u8; int8_t i8; uint16_t u16; int16_t i16; uint32_t u32; int32_t i32;
    uint64_t u64; int64_t i64; float f; double d;
    ar >> u8 >> i8 >> u16 >> i16 >> u32 >> i32 >> u64 >> i64 >> f >> d;
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, 0x7FFF);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.5);
    EXPECT_EQ(ar.BytesLeft(), 0u);
    EXPECT_EQ(archiveCause([&] { ar >> u8; }), CArchiveException::endOfFile);
}

// qint64 is long long, which on some platforms is a distinct type from int64_t, so these calls
// also prove that such types find an overload of their own size. The width of unsigned long
// differs by platform, hence the sizeof below.
TEST(Archive, OtherIntegerTypesTravelAsTheirWidth)
{
    const QByteArray out = stored([](CArchive& ar) {
        ar << qint64(-2) << quint64(3) << 7 << static_cast<long long>(1) << static_cast<unsigned long>(5);
    });
    ASSERT_EQ(out.size(), 8 + 8 + 4 + 8 + qsizetype(sizeof(unsigned long)));
    EXPECT_EQ(out.left(8), bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(out.mid(16, 4), bytes({7, 0, 0, 0}));
    CMemFile mem(out);
    CArchive ar(&mem, CArchive::load);
    qint64 a; quint64 b; int c; long long d; unsigned long e;
    ar >> a >> b >> c >> d >> e;
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(e, 5u);
}

// A flag or a character must be given a width by the caller.
template <class T> concept Storable = requires(CArchive& ar, T v) { ar << v; };
template <class T> concept Loadable = requires(CArchive& ar, T& v) { ar >> v; };
// Breaks the build if bool or char ever becomes storable, for instance by silent conversion to an
// integer overload whose width the caller did not choose.
static_assert(!Storable<bool> && !Loadable<bool> && !Storable<char> && !Loadable<char>);
static_assert(Storable<uint8_t> && Storable<const char*> && Storable<QString> && Loadable<qint64>);

TEST(Archive, SpecialDoublesKeepTheirBits)
{
    const double values[] = {std::numeric_limits<double>::infinity(), -0.0,
                             std::numeric_limits<double>::denorm_min(), std::nan("")};
    const QByteArray out = stored([&](CArchive& ar) {
        for (double v : values)
            ar << v;
    });
    CMemFile mem(out);
    CArchive ar(&mem, CArchive::load);
    for (double v : values) {
        double r;
        ar >> r;
        // Compared as bits, since a NaN is unequal to itself and -0.0 equals 0.0: with == the
        // first would fail and a lost sign on the second would go unseen.
        EXPECT_EQ(std::memcmp(&r, &v, sizeof r), 0);
    }
}

// The length prefix grows in three steps: one byte up to 254, FF plus 16 bits up to 0xFFFD, and FF
// FF FF plus 32 bits from 0xFFFE. The length 0xFFFE cannot use the 16-bit form, because FF FE FF
// is the marker for wide text. The cases sit on both sides of each step.
TEST(Archive, TextPrefixes)
{
    struct Case { qsizetype length; QByteArray prefix; };
    const Case cases[] = {
        {0, bytes({0x00})},
        {1, bytes({0x01})},
        {254, bytes({0xFE})},
        {255, bytes({0xFF, 0xFF, 0x00})},
        {0xFFFD, bytes({0xFF, 0xFD, 0xFF})},
        {0xFFFE, bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {0x10005, bytes({0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        const QString t = text(c.length, 'q');
        const QByteArray out = stored([&](CArchive& ar) { ar << t; });
        ASSERT_EQ(out.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(out.left(c.prefix.size()), c.prefix) << c.length;
        EXPECT_EQ(out.mid(c.prefix.size()), t.toLatin1()) << c.length;

        CMemFile mem(out);
        CArchive ar(&mem, CArchive::load);
        QString back;
        ar >> back;
        EXPECT_EQ(back, t) << c.length;
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
}

// The prefix 05 counts five characters of one byte each: the euro sign becomes 80, the low
// quotation mark 84, and the Greek omega, which the code page lacks, a question mark. In the other
// direction the undefined byte 81 is kept as U+0081 and raises no error.
TEST(Archive, TextIsWindows1252)
{
    const QString t = QString::fromUtf8("\u20AC \u201E\u00E9\u03A9");
    EXPECT_EQ(stored([&](CArchive& ar) { ar.WriteString(t); }), bytes({0x05, 0x80, 0x20, 0x84, 0xE9, '?'}));
    CMemFile mem(bytes({0x03, 0x80, 0x81, 0x9F}));
    CArchive ar(&mem, CArchive::load);
    EXPECT_EQ(ar.ReadString(), QString::fromUtf16(u"\u20AC\u0081\u0178"));
}

// Wide text is the marker FF FE FF, then a length in the same three steps, then two bytes per
// character. The length counts characters and not bytes, so 02 announces four bytes, and FF 00 01
// announces 0x0100 = 256 characters.
TEST(Archive, ReadsTheWideAndLongForms)
{
    struct Case { QByteArray in; QString expected; };
    QByteArray wide16 = bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x01});
    for (int i = 0; i < 256; ++i)
        wide16 += bytes({'w', 0x00});
    const Case cases[] = {
        // wide, one-byte length: "A€" in UTF-16LE
        {bytes({0xFF, 0xFE, 0xFF, 0x02, 'A', 0x00, 0xAC, 0x20}), QString::fromUtf16(u"A\u20AC")},
        // wide, 16-bit length
        {wide16, text(256, 'w')},
        // wide, 32-bit length
        {bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 'z', 0}), QString("z")},
        // wide, empty
        {bytes({0xFF, 0xFE, 0xFF, 0x00}), QString()},
        // the long forms for short lengths are accepted too
        {bytes({0xFF, 0x02, 0x00, 'h', 'i'}), QString("hi")},
        {bytes({0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0, 'a', 'b', 'c'}), QString("abc")},
    };
    for (const Case& c : cases) {
        // The extra 5A must be the next byte after the text; a reader that took too much or too
        // little would return something else or throw.
        CMemFile mem(c.in + bytes({0x5A}));
        CArchive ar(&mem, CArchive::load);
        EXPECT_EQ(ar.ReadString(), c.expected);
        uint8_t after = 0;
        ar >> after;
        EXPECT_EQ(after, 0x5A);
    }
    // the wide marker twice is malformed
    CMemFile mem(bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}));
    // The second FF FE FF stands where a length belongs. The cause is genericException and not
    // endOfFile, since no further bytes could make this text valid.
    CArchive ar(&mem, CArchive::load);
    EXPECT_EQ(archiveCause([&] { ar.ReadString(); }), CArchiveException::genericException);
}

// A count takes 16 bits up to 0xFFFE. FF FF is the escape that announces a 32-bit count, so 0xFFFF
// itself needs the long form, and 0x12345 becomes FF FF 45 23 01 00.
TEST(Archive, Counts)
{
    struct Case { uint32_t count; QByteArray form; };
    const Case cases[] = {
        {0, bytes({0x00, 0x00})},
        {0xFFFE, bytes({0xFE, 0xFF})},
        {0xFFFF, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {0x00012345, bytes({0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stored([&](CArchive& ar) { ar.WriteCount(c.count); }), c.form) << c.count;
        // the reader checks the count against what follows: give it room
        CMemFile mem(c.form + QByteArray(static_cast<qsizetype>(c.count), '\0'));
        CArchive ar(&mem, CArchive::load);
        EXPECT_EQ(ar.ReadCount(), c.count);
    }
    // the 32-bit form for a small count is accepted
    CMemFile mem(bytes({0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x01, 0x02}));
    CArchive ar(&mem, CArchive::load);
    EXPECT_EQ(ar.ReadCount(), 2u);
}

// An array is a count followed by its elements in their usual form: the empty text is the single
// byte 00, the text of 300 characters starts with FF 2C 01 (0x012C = 300), and -2 is FE FF FF FF.
TEST(Archive, Arrays)
{
    const QStringList texts = {"one", QString(), text(300)};
    const std::vector<int32_t> values = {1, -2, 0x7FFFFFFF};
    const QByteArray out = stored([&](CArchive& ar) {
        ar.WriteStringArray(texts);
        ar.WriteIntArray(values);
    });
    QByteArray expected = bytes({0x03, 0x00, 0x03, 'o', 'n', 'e', 0x00, 0xFF, 0x2C, 0x01}) + text(300).toLatin1();
    expected += bytes({0x03, 0x00, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(out, expected);
    CMemFile mem(out);
    CArchive ar(&mem, CArchive::load);
    EXPECT_EQ(ar.ReadStringArray(), texts);
    EXPECT_EQ(ar.ReadIntArray(), values);
}

TEST(Archive, LengthsAndCountsBeyondTheFileAreRejected)
{
    const QByteArray cases[] = {
        bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),             // text of 4 G characters
        bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), // wide text of 4 G characters
        bytes({0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 'b', 0, 'c'}),               // wide, half a character short
        bytes({0x05, 'a', 'b', 'c', 'd'}),                                  // one byte short
    };
    for (const QByteArray& in : cases) {
        CMemFile mem(in);
        CArchive ar(&mem, CArchive::load);
        EXPECT_EQ(archiveCause([&] { ar.ReadString(); }), CArchiveException::endOfFile) << in.toHex().constData();
    }
    {
        CMemFile mem(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}));
        CArchive ar(&mem, CArchive::load);
        EXPECT_EQ(archiveCause([&] { ar.ReadCount(); }), CArchiveException::endOfFile);
    }
    {
        CMemFile mem(bytes({0x03, 0x00, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0})); // 3 ints, 11 bytes
        CArchive ar(&mem, CArchive::load);
        EXPECT_EQ(archiveCause([&] { ar.ReadIntArray(); }), CArchiveException::endOfFile);
    }
    {
        // Even an empty text takes one byte for its length, so the count alone is enough to reject
        // this stream.
        CMemFile mem(bytes({0xE8, 0x03, 0x00, 0x00})); // 1000 texts in 2 bytes
        CArchive ar(&mem, CArchive::load);
        EXPECT_EQ(archiveCause([&] { ar.ReadStringArray(); }), CArchiveException::endOfFile);
    }
    {
        CMemFile mem(bytes({1, 2, 3, 4}));
        CArchive ar(&mem, CArchive::load);
        // Two elements of 2 bytes fit the 4 bytes left exactly; one element of 5 bytes does not.
        EXPECT_NO_THROW(ar.CheckCount(2, 2));
        EXPECT_EQ(archiveCause([&] { ar.CheckCount(1, 5); }), CArchiveException::endOfFile);
        // The product 0x8000000000000000 * 2 wraps to 0 in 64 bits, so a check by plain
        // multiplication would let this count through.
        EXPECT_EQ(archiveCause([&] { ar.CheckCount(0x8000000000000000ull, 2); }), CArchiveException::endOfFile);
    }
}

// Every form in one stream, cut at every byte: the reader throws endOfFile
// (the sanitizers watch that nothing is read beyond the bytes given).
TEST(Archive, TruncatedAtEveryCut)
{
    const QByteArray wide = bytes({0xFF, 0xFE, 0xFF, 0x02, 'o', 0, 'k', 0});
    const QByteArray full = stored([&](CArchive& ar) {
        ar << uint8_t(1) << int16_t(2) << uint32_t(3) << int64_t(4) << 5.0f << 6.0;
        ar << "short" << text(300);
        ar.Write(wide.constData(), size_t(wide.size()));
        ar.WriteCount(0);
        ar.WriteCount(0x10000);
        const QByteArray elements(0x10000, 'f'); // what the big count counts
        ar.Write(elements.constData(), size_t(elements.size()));
        ar.WriteStringArray({"x", "yz"});
        ar.WriteIntArray(std::vector<int32_t>{7, 8});
        ar.Write("end", 3);
    });
    // Mirrors the order of the writes above. A form added to full needs its read here at the same
    // place, or the values after it are read from the wrong offset.
    auto readAll = [&](CArchive& ar) {
        uint8_t a; int16_t b; uint32_t c; int64_t d; float e; double f;
        ar >> a >> b >> c >> d >> e >> f;
        EXPECT_EQ(ar.ReadString(), QString("short"));
        EXPECT_EQ(ar.ReadString().size(), 300);
        EXPECT_EQ(ar.ReadString(), QString("ok"));
        EXPECT_EQ(ar.ReadCount(), 0u);
        EXPECT_EQ(ar.ReadCount(), 0x10000u);
        std::vector<char> elements(0x10000);
        ar.ReadExact(elements.data(), elements.size());
        EXPECT_EQ(ar.ReadStringArray(), QStringList({"x", "yz"}));
        EXPECT_EQ(ar.ReadIntArray(), std::vector<int32_t>({7, 8}));
        char raw[3];
        ar.ReadExact(raw, 3);
        EXPECT_EQ(QByteArray(raw, 3), QByteArray("end"));
    };
    {
        CMemFile mem(full);
        // A buffer of 64 bytes is smaller than the text of 300 characters and the run of elements,
        // so these reads have to cross refills.
        CArchive ar(&mem, CArchive::load, 64);
        readAll(ar);
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
    // every cut in the small forms; in the long run of elements every 997th
    const qsizetype runStart = full.indexOf(QByteArray(16, 'f'));
    const qsizetype runEnd = runStart + 0x10000;
    for (qsizetype cut = 0; cut < full.size(); cut += (cut > runStart + 8 && cut < runEnd - 8) ? 997 : 1) {
        CMemFile mem(full.left(cut));
        CArchive ar(&mem, CArchive::load, 64);
        // Stays -1 if the whole sequence is read without an exception, which no shortened stream
        // may allow.
        int cause = -1;
        try {
            readAll(ar);
        } catch (const CArchiveException& e) {
            cause = e.m_cause;
        }
        ASSERT_EQ(cause, CArchiveException::endOfFile) << "cut at " << cut;
    }
}

// The cause names what the archive can do, not what was tried: reading from a storing archive
// gives writeOnly, writing to a loading one gives readOnly. Once closed, the archive refuses even
// its own direction, with genericException.
TEST(Archive, WrongDirection)
{
    CMemFile mem;
    CArchive st(&mem, CArchive::store);
    uint8_t b;
    EXPECT_TRUE(st.IsStoring());
    EXPECT_EQ(archiveCause([&] { st >> b; }), CArchiveException::writeOnly);
    EXPECT_EQ(archiveCause([&] { st.ReadString(); }), CArchiveException::writeOnly);
    st.Close();
    EXPECT_EQ(archiveCause([&] { st << uint8_t(1); }), CArchiveException::genericException);

    CMemFile in(bytes({1, 2}));
    CArchive ld(&in, CArchive::load);
    EXPECT_EQ(archiveCause([&] { ld << uint8_t(1); }), CArchiveException::readOnly);
    EXPECT_EQ(archiveCause([&] { ld.WriteString("x"); }), CArchiveException::readOnly);
}

// The records take 43890 bytes: 5000 * 5 for the numbers and length prefixes, plus 18890 digits.
// With the block and the last number the file has 53894 bytes, so the buffer is emptied and
// refilled several times.
TEST(Archive, BufferingOverARealFile)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("big.bin");
    {
        CFile f;
        ASSERT_TRUE(f.Open(p, CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&f, CArchive::store);
        for (int32_t i = 0; i < 5000; ++i)
            ar << i << QString::number(i);
        std::vector<uint8_t> block(10000, 0x5A); // larger than the buffer
        ar.Write(block.data(), block.size());
        ar << int32_t(-7);
        // The archive closes first, since it still has buffered bytes to pass to the open file.
        ar.Close();
        f.Close();
    }
    CFile f;
    ASSERT_TRUE(f.Open(p, CFile::modeRead));
    CArchive ar(&f, CArchive::load);
    for (int32_t i = 0; i < 5000; ++i) {
        int32_t v;
        QString s;
        ar >> v >> s;
        ASSERT_EQ(v, i);
        ASSERT_EQ(s, QString::number(i));
    }
    std::vector<uint8_t> block(10000);
    ar.ReadExact(block.data(), block.size());
    EXPECT_EQ(block.front(), 0x5A);
    EXPECT_EQ(block.back(), 0x5A);
    EXPECT_EQ(ar.BytesLeft(), 4u);
    // the file handed out stands where the archive stands
    const uint64_t at = ar.GetFile()->GetPosition();
    // The archive may have read ahead to the end of the file, so GetFile has to bring the position
    // back to 53890, four bytes before the end.
    EXPECT_EQ(at, f.GetLength() - 4);
    int32_t last;
    ar >> last;
    EXPECT_EQ(last, -7);
    // moving the file under the archive: reading goes on from there
    ar.GetFile()->SeekToBegin();
    // Bytes buffered before the seek must not be used again: the next ones have to be record 0,
    // four zeros and then the text "0".
    int32_t first;
    QString firstText;
    ar >> first >> firstText;
    EXPECT_EQ(first, 0);
    EXPECT_EQ(firstText, QString("0"));
}

TEST(Archive, DestructorWritesTheBuffer)
{
    CMemFile mem;
    {
        // No Close here: leaving the scope has to be enough to bring EF BE into mem.
        CArchive ar(&mem, CArchive::store);
        ar << uint16_t(0xBEEF);
    }
    EXPECT_EQ(mem.Data(), bytes({0xEF, 0xBE}));
}

TEST(Archive, FullDiskReachesTheCaller)
{
    CFile f;
    if (!f.Open("/dev/full", CFile::modeWrite))
        GTEST_SKIP() << "no full-disk device";
    CArchive ar(&f, CArchive::store);
    // On Linux /dev/full can be opened but fails writes with a full-disk error. These four bytes
    // only reach the buffer, so the failure appears in Close, and as a CFileException rather than
    // a CArchiveException.
    ar << uint32_t(1);
    try {
        ar.Close();
        FAIL() << "a failed write was reported as success";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
    }
}
