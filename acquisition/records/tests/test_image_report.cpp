// The image information texts: the text file and the grid rows of a fixed
// record as golden files, the audit export's extra row, the lighting names,
// the record left as it was, and a file that cannot be written.
#include "acquisition/records/ImageRecord.h"

#include "ReportTestSupport.h"

#include "platform/core/File.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rectest;

namespace {

struct Rows : CTextRowSink
{
    QStringList rows;
    void AppendTextRow(const QString& row) override { rows << row; }
};

} // namespace

TEST(ImageReport, TextFileOfAFixedRecordIsTheGoldenText)
{
    CReportServices services;
    QTemporaryDir dir;
    const CImageRecord r = FixedRecord();
    const QString path = dir.filePath(QStringLiteral("info.TXT"));
    ASSERT_TRUE(r.BuildReportText(path));
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(MatchesGolden(bytes, "image_report.txt"));
    // The exposure fraction keeps its leading zero; CR LF line ends, no terminator.
    EXPECT_TRUE(bytes.contains("Integration time acquisition: : 1 min 1 sec 40 msec\r\n"));
    EXPECT_FALSE(bytes.contains("\n\n"));
    EXPECT_FALSE(bytes.contains('\0'));
}

TEST(ImageReport, GridRowsOfAFixedRecordAreTheGoldenRows)
{
    CReportServices services;
    services.auditMode = true;
    Rows grid;
    FixedRecord().FillReportGrid(grid);
    EXPECT_TRUE(MatchesGolden(grid.rows.join(QStringLiteral("\n")).toUtf8() + '\n', "image_report_grid.txt"));
    EXPECT_TRUE(grid.rows.contains(QStringLiteral("   Image acquisition date: 03 Feb 26")));
    services.auditMode = false;
    grid.rows.clear();
    FixedRecord().FillReportGrid(grid);
    EXPECT_TRUE(grid.rows.contains(QStringLiteral("   Date: 03 Feb 26")));
}

TEST(ImageReport, ReportBuildersLeaveTheRecordAsItWas)
{
    CReportServices services;
    services.motorizedZoom = true;
    QTemporaryDir dir;
    const CImageRecord before = FixedRecord();
    CImageRecord r = FixedRecord();
    const QString other = QStringLiteral("renamed.tif");
    ASSERT_TRUE(r.BuildReportText(dir.filePath(QStringLiteral("a.TXT")), &other));
    Rows grid;
    r.FillReportGrid(grid, &other);
    const QString text = r.ReportText(true, &other);
    EXPECT_TRUE(text.contains(QStringLiteral("   Image name: renamed.tif\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("   Focal length:  Non applicable\r\n")));
    EXPECT_TRUE(r.IsEqual(before));
    EXPECT_EQ(r.GetImageName(), before.GetImageName());
    EXPECT_EQ(r.GetFocalLength(), QStringLiteral("12.5 mm"));
}

TEST(ImageReport, AuditExportAddsTheNimbraRowAfterTheEpiLightRow)
{
    CReportServices services;
    const CImageRecord r = FixedRecord();
    const QString file = r.ReportText(false);
    QString audit = r.ReportText(true);
    const QString nimbra = QStringLiteral("   Nimbra: ") + r.GetNimbraText() + QStringLiteral("\r\n");
    ASSERT_TRUE(audit.contains(QStringLiteral("Epi-Light module: ") + r.GetEpiLightText() + QStringLiteral("\r\n") + nimbra));
    audit.remove(nimbra);
    EXPECT_EQ(audit, file);
    services.lateFirmware = true;
    services.filterSlots = 5;
    EXPECT_TRUE(r.ReportText(true).contains(QStringLiteral("\r\n   Nimbra\r\n")));

    QTemporaryDir dir;
    {
        CFile f(dir.filePath(QStringLiteral("x")), CFile::modeCreate | CFile::modeWrite);
        f.Write("HEAD", 4);
        r.WriteReportText(f);
    }
    const QByteArray bytes = ReadBytes(dir.filePath(QStringLiteral("x")));
    EXPECT_TRUE(bytes.startsWith("HEADGood Laboratory Practice:GLP\r\n\r\n"));
}

TEST(ImageReport, RecordWithoutAcquisitionDataAndCommentLines)
{
    CReportServices services;
    CImageRecord r;
    r.SetComments(QStringLiteral("one\r\n\r\nthree"));
    r.SetLighting(1, 12, QString());
    const QString text = r.ReportText(false);
    EXPECT_TRUE(text.contains(QStringLiteral("   Comments:\r\n       one \r\n        \r\n       three \r\n   Date:")));
    EXPECT_TRUE(text.contains(QStringLiteral("ACQUISITION PARAMETERS: \r\n\r\n   Information not available \r\n"
                                             "   Lighting\r\n   No Light\r\n\r\nImage manipulation \r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Lens information")));
    Rows grid;
    r.FillReportGrid(grid);
    EXPECT_TRUE(grid.rows.contains(QStringLiteral("   No darkroom control")));
    r.SetComments(QString());
    EXPECT_TRUE(r.ReportText(false).contains(QStringLiteral("   Comments:\r\n   Date:")));
}

TEST(ImageReport, LightingNamesByCodeAndCabinet)
{
    CReportServices services;
    struct Case
    {
        int code;
        uint8_t epiKind;
        int tray;
        int cabinetTable;
        int lightTable;
        bool firmware28x;
        const char* name;
    } cases[] = {
        {1, 0, 0, -1, 0, false, "White light epi low"},
        {4, 0, 5, -1, 2, false, "UV Table (Conversion screen)"},
        {5, 0, 5, -1, 0, true, "Transilluminator (Conversion screen)"},
        {4, 0, 1, -1, 0, false, "UV transilluminator"},
        {8, 1, 0, -1, 0, false, "Epi Near Infrared"},
        {8, 2, 0, -1, 0, false, "Iriset Red"},
        {8, 2, 0, 4, 0, false, "Epi Red"},
        {9, 2, 0, 4, 0, false, "Epi Infrared"},
        {10, 0, 0, -1, 0, false, "Epi Blue"},
        {12, 0, 0, -1, 0, false, "Not defined"},
        {0, 0, 0, -1, 0, false, "No Light"},
        {99, 0, 0, -1, 0, false, "No Light"},
    };
    for (const Case& c : cases) {
        services.cabinetTable = c.cabinetTable;
        services.lightTableType = c.lightTable;
        services.firmware28x = c.firmware28x;
        CImageRecord r = FixedRecord();
        r.SetLighting(1, c.code, QString());
        r.m_nEpiKind = c.epiKind;
        r.SetTrayPositionFromList(c.tray == 5 ? 6 : c.tray);
        EXPECT_EQ(r.GetLightingText(), QString::fromUtf8(c.name)) << c.code;
    }
    // Code 12 in the texts reads "No Light".
    CImageRecord r = FixedRecord();
    r.SetLighting(1, 12, QString());
    EXPECT_TRUE(r.ReportText(false).contains(QStringLiteral("   Lighting\r\n   No Light\r\n")));
}

TEST(ImageReport, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft)
{
    CReportServices services;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/folder/info.TXT"));
    EXPECT_FALSE(FixedRecord().BuildReportText(path));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], 138u);
    EXPECT_FALSE(QFile::exists(path));
}
