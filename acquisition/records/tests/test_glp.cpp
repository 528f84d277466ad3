#include "acquisition/records/ByteStream.h"
#include "acquisition/records/Glp.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/Treatments.h"

#include "RecordTestSupport.h"

#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using rectest::Bytes;

TEST(RecordDuration, TextsOfBothUnits)
{
    struct Case
    {
        int32_t value;
        bool longExposure;
        const char* text;
    } cases[] = {
        {1, false, "0 min 0 sec 1 msec"},
        {61001, false, "1 min 1 sec 1 msec"},
        {40, false, "0 min 0 sec 40 msec"},
        {123456, false, "2 min 3 sec 456 msec"},
        {123456, true, "3 h 25 min 45 sec 600 msec"},
        {36000, true, "1 h 0 min 0 sec 0 msec"},
        {36125, true, "1 h 0 min 12 sec 500 msec"},
        {35999, true, "0 h 59 min 59 sec 900 msec"},
        {-61001, false, "-1 min -1 sec -1 msec"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatRecordDuration(c.value, c.longExposure), QString::fromLatin1(c.text)) << c.value;
}

TEST(GlpRecord, MemoryFormOfANewRecordAndRoundTrip)
{
    CGLP glp;
    EXPECT_EQ(glp.GetMemorySize(), 100);
    EXPECT_TRUE(glp.HasNoAcquisitionData());
    const QByteArray form = glp.MemoryForm();
    Bytes expected;
    expected.i32(0).i32(0).i32(1).i32(0).i32(94).i32(125).i32(0);
    expected.text("").text("").text(glp.m_strDate.toLatin1().constData()).text(glp.m_strTime.toLatin1().constData());
    expected.text("").text("").text("").text("");
    for (int i = 0; i < 6; ++i)
        expected.i32(0);
    EXPECT_EQ(form, expected.b);

    CGLP full;
    full.m_nIntegrated = 1;
    EXPECT_FALSE(full.HasNoAcquisitionData());
    full.m_nLongExposure = 1;
    full.m_nExposureTime = 1234;
    full.m_strComments = QString::fromLatin1("line 1\r\nline\xff 2");
    full.m_strImageName = QStringLiteral("gel");
    full.m_loadedMovements.AddValue(2);
    full.m_currentContrast.AddValue(60);
    full.m_nSummed = 1;
    full.m_strSeries = QStringLiteral("1/3");
    const QByteArray block = full.MemoryForm();
    EXPECT_EQ(block.size(), 84 + full.m_strDate.size() + full.m_strTime.size() + 15 + 3 + 8);

    CGLP back;
    size_t used = 0;
    ASSERT_TRUE(back.ReadFromMemory(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()), &used));
    EXPECT_EQ(used, size_t(block.size()));
    EXPECT_EQ(back.m_strComments, full.m_strComments);
    EXPECT_EQ(back.m_nExposureTime, 1234);
    EXPECT_EQ(back.m_nLongExposure, 1);
    EXPECT_EQ(back.m_loadedMovements.Values(), std::vector<int32_t>{2});
    EXPECT_EQ(back.m_currentContrast.Values(), std::vector<int32_t>{60});
    EXPECT_EQ(back.m_nSummed, 0); // not part of the memory form
    EXPECT_TRUE(back.m_strSeries.isEmpty());

    // Cut short or with a count beyond the block: damaged, no read past the end.
    for (int cut : {1, 5, 40}) {
        CGLP partial;
        EXPECT_FALSE(partial.ReadFromMemory(reinterpret_cast<const uint8_t*>(block.constData()),
                                            size_t(block.size() - cut)));
    }
    Bytes huge;
    huge.i32(0).i32(0).i32(1).i32(0).i32(94).i32(125).i32(0).i32(0x7FFFFFFF);
    EXPECT_FALSE(CGLP().ReadFromMemory(huge.data(), huge.size()));
    Bytes negative;
    negative.i32(0).i32(0).i32(1).i32(0).i32(94).i32(125).i32(0);
    for (int i = 0; i < 8; ++i)
        negative.i32(0);
    negative.i32(-1);
    EXPECT_FALSE(CGLP().ReadFromMemory(negative.data(), negative.size()));
}

namespace {

// A side file written from the layout table; the length field is patched in.
QByteArray SideFile(const char* tag, bool vignetting, bool series, const char* seriesText = "2/5")
{
    Bytes b;
    b.raw(tag, 7).i32(0);
    b.text("Title").text("Line\r\n2").text("12/17/26").text("10:11:12").text("od").text("f2").text("50mm");
    for (int32_t v : {1, 250, 1, 90, 110, 1})
        b.i32(4).i32(v);
    b.i32(16).i32(1).i32(2).i32(30).i32(40);
    b.text("gel.tif");
    b.i32(8).i32(60).i32(70);
    b.i32(0);
    b.i32(12).i32(0).i32(1).i32(3);
    if (std::strcmp(tag, "BP1.00") != 0)
        b.i32(77);
    if (vignetting)
        b.text("vig");
    if (series)
        b.text(seriesText);
    const int32_t n = int32_t(b.b.size());
    std::memcpy(b.b.data() + 7, &n, 4);
    return b.b;
}

struct StaFixture : ::testing::Test
{
    QTemporaryDir dir;
    rectest::CTestServices services;
    QString base() const { return dir.path() + QStringLiteral("/gel"); }
    void Write(const QByteArray& bytes)
    {
        QFile f(base() + QStringLiteral(".STA"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

} // namespace

TEST_F(StaFixture, EveryVersionOfTheSideFile)
{
    struct Case
    {
        const char* tag;
        bool vig, series;
        int32_t longExposure, sideValue;
        const char* vignetting;
        const char* seriesText;
        const char* versionTag;
    } cases[] = {
        {"BP1.00", false, false, 0, 0, "", "", "BP1.19"},
        {"BP1.16", false, false, 1, 77, "", "", "BP1.19"},
        {"BP1.17", true, false, 1, 77, "vig", "", "BP1.19"},
        {"BP1.18", true, true, 1, 77, "vig", "2/5", "BP1.19"},
        {"BP1.19", true, true, 1, 77, "vig", "2/5", "BP1.19"},
        {"BP1.20", true, true, 0, 77, "vig", "2/5", "BP1.20"},
    };
    for (const Case& c : cases) {
        Write(SideFile(c.tag, c.vig, c.series));
        CGLP glp;
        glp.ReadSideFile(base());
        SCOPED_TRACE(c.tag);
        EXPECT_TRUE(services.messages.empty());
        EXPECT_EQ(glp.m_nLongExposure, c.longExposure);
        EXPECT_EQ(glp.m_nSideFileValue, c.sideValue);
        EXPECT_EQ(glp.m_strVignetting, QString::fromLatin1(c.vignetting));
        EXPECT_EQ(glp.m_nVignetting, c.vig ? 1 : 0);
        EXPECT_EQ(glp.m_strSeries, QString::fromLatin1(c.seriesText));
        EXPECT_EQ(glp.m_nSummed, c.series ? 1 : 0);
        EXPECT_EQ(glp.m_strVersionTag, QString::fromLatin1(c.versionTag));
        EXPECT_EQ(glp.m_strComments, QStringLiteral("Line\r\n2"));
        EXPECT_EQ(glp.m_strImageName, QStringLiteral("gel.tif"));
        EXPECT_EQ(glp.m_nExposureTime, 250);
        EXPECT_EQ(glp.m_nGain, 90);
        EXPECT_EQ(glp.m_crop, (SRecordRect{1, 2, 30, 40}));
        EXPECT_EQ(glp.m_loadedContrast.Values(), (std::vector<int32_t>{60, 70}));
        EXPECT_EQ(glp.m_loadedBrightness.Count(), 0);
        EXPECT_EQ(glp.m_loadedMovements.Values(), (std::vector<int32_t>{0, 1, 3}));
        EXPECT_EQ(glp.m_currentMovements.Count(), 0);
    }
    Write(SideFile("BP1.20", true, true, ""));
    CGLP empty;
    empty.ReadSideFile(base());
    EXPECT_EQ(empty.m_nSummed, 0);
}

TEST_F(StaFixture, MissingOrDamagedFiles)
{
    CGLP none;
    none.ReadSideFile(base());
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(none.m_strImageName, base());
    EXPECT_EQ(none.m_nGain, 94);

    const QByteArray good = SideFile("BP1.18", true, true);
    QByteArray longer = good + 'x';
    QByteArray shorter = good.left(good.size() - 1);
    QByteArray wrongTag = SideFile("BP1.15", true, true);
    // Right total length, but a text length running past the end.
    QByteArray badLength = good;
    const int32_t huge = 1 << 20;
    std::memcpy(badLength.data() + 11, &huge, 4);
    QByteArray badSize = good; // the first sized value claims 5 bytes
    const qsizetype sizedAt = 11 + (4 + 5) + (4 + 7) + (4 + 8) + (4 + 8) + (4 + 2) + (4 + 2) + (4 + 4);
    const int32_t five = 5;
    std::memcpy(badSize.data() + sizedAt, &five, 4);
    QByteArray tiny("BP1");
    for (const QByteArray& bytes : {longer, shorter, wrongTag, badLength, badSize, tiny}) {
        services.messages.clear();
        Write(bytes);
        CGLP glp;
        glp.ReadSideFile(base());
        EXPECT_EQ(services.messages, std::vector<uint32_t>{137});
        EXPECT_EQ(glp.m_strTitle, QString()); // nothing of the file is taken
        EXPECT_EQ(glp.m_nGain, 94);
    }
}

// ---- processing history

namespace {
struct Rows : CTextRowSink
{
    QStringList rows;
    void AppendTextRow(const QString& row) override { rows << row; }
};
} // namespace

TEST(ProcessingHistory, Renderings)
{
    rectest::CTestServices services;
    CListTreatments moves;
    EXPECT_EQ(moves.FileForm(), QStringLiteral("  \r\n"));
    Rows grid;
    moves.AddGridRows(grid);
    EXPECT_EQ(grid.rows, QStringList{QStringLiteral("     ")});
    moves.Add(1);
    moves.Add(2);
    EXPECT_EQ(moves.FileForm(), QStringLiteral("  Rotation 90° to right, Horizontal mirror\r\n\r\n"));

    CListBritContInf steps;
    QString text;
    steps.AppendTextForm(text);
    EXPECT_EQ(text, QStringLiteral("  \r\n"));
    Rows g2;
    steps.AddGridRows(g2);
    EXPECT_EQ(g2.rows, (QStringList{QStringLiteral("  "), QString()}));
    steps.Add(10);
    steps.Add(20);
    EXPECT_EQ(steps.FileForm(), QStringLiteral("  (10%)(20%)\r\n\r\n"));
    text.clear();
    steps.AppendTextForm(text);
    EXPECT_EQ(text, QStringLiteral("  (10%) , (20%) \r\n\r\n"));

    const COtherTreatment background(6, {QStringLiteral("12")});
    EXPECT_EQ(background.FileForm(), QStringLiteral("      Subtract background   12 \r\n"));
    text.clear();
    background.AppendTextForm(text);
    EXPECT_EQ(text, QStringLiteral("  Subtract background   12 \r\n\r\n"));
    const COtherTreatment merge(1, {QStringLiteral("a (50%)"), QStringLiteral("b (50%)")});
    EXPECT_EQ(merge.FileForm(), QStringLiteral("      Merge marker\r\n  a (50%) \r\n  b (50%) \r\n\r\n"));
    Rows g3;
    merge.AddGridRows(g3);
    EXPECT_EQ(g3.rows, (QStringList{QStringLiteral("      Merge marker"),
                                    QStringLiteral("Merge marker  a (50%) \r\n  b (50%) \r\n\r\n")}));
    EXPECT_EQ(COtherTreatment(11, {}).FileForm(), QString());
}

TEST(ProcessingHistory, MemoryArchiveAndGlpForms)
{
    CListOtherTreatments others;
    others.Add(10, {});
    EXPECT_EQ(others.GetMemorySize(), 4 + 8);
    CByteWriter w;
    others.WriteToMemory(w);
    EXPECT_EQ(w.bytes, Bytes().i32(1).i32(10).i32(0).b);
    others.Add(7, {QStringLiteral("(a) b (1 2 3 4)")});
    CByteWriter w2;
    others.WriteToMemory(w2);
    EXPECT_LE(w2.bytes.size(), others.GetMemorySize());
    CListOtherTreatments back;
    CByteReader in(reinterpret_cast<const uint8_t*>(w2.bytes.constData()), size_t(w2.bytes.size()));
    back.ReadFromMemory(in);
    EXPECT_EQ(back, others);

    CListTreatments moves;
    for (int32_t c : {1, 4, 5, 2, 0, 6})
        moves.Add(c);
    ClistVal glp;
    moves.ExportToGLP(glp);
    EXPECT_EQ(glp.Values(), (std::vector<int32_t>{0, 0, 0, 1}));

    // Archive: a list whose count is 0 leaves the list as it was.
    CMemFile mem(Bytes().i32(1).i32(0).b);
    CArchive ar(&mem, CArchive::load);
    moves.Serialize(ar);
    EXPECT_EQ(moves.Count(), 6);
    // An other treatment: version, type, string array (16-bit count), texts.
    CMemFile mem2(Bytes().i32(1).i32(1).i32(1).i32(6).u8(1).u8(0).cstr("12").b);
    CArchive ar2(&mem2, CArchive::load);
    CListOtherTreatments read;
    read.Serialize(ar2);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.Entries()[0], COtherTreatment(6, {QStringLiteral("12")}));
}
