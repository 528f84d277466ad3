#include "acquisition/hardware/kinetics/KineticsData.h"

#include "acquisition/hardware/series/ImageCapture.h"
#include "acquisition/hardware/sheet/MiniExcel.h"

#include "platform/core/File.h"
#include "platform/testing/OtherSpreadsheets.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString timeHeading = QStringLiteral("Time (sec.)");
const QString valueHeading = QStringLiteral("Intensity Max.");

QByteArray golden(const char* name)
{
    QFile f(qEnvironmentVariable("OZ_SOURCE_DIR") + QStringLiteral("/acquisition/hardware/kinetics/tests/golden/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

KineticsData threeImages()
{
    KineticsData data;
    data.values = {3500, 0, 65535};
    data.times = {12, 0, 1234};
    data.names = QStringList{"/d/s_1.tif", "/d/s_2.tif", "/d/s_3.tif"};
    return data;
}

} // namespace

TEST(Kinetics, DataFollowsTheSeriesOrder)
{
    CListImageCapture list;
    list.InsertSorted(std::make_unique<CImageCapture>("/d/s_10.tif", 10, 900, 4095));
    list.InsertSorted(std::make_unique<CImageCapture>("/d/s_2.tif", 10, 700, 4095));
    list.InsertSorted(std::make_unique<CImageCapture>("/d/s_1.tif", 10, 500, 4095));
    // Exposures of 1250 each: 12.5 -> 12, 25 -> 25, 37.5 -> 37 (the sum is divided, not each image).
    const KineticsData data = ComputeKineticsData(list, [](const QString&) { return int64_t(1250); });
    EXPECT_EQ(data.names, QStringList({"/d/s_1.tif", "/d/s_2.tif", "/d/s_10.tif"}));
    EXPECT_EQ(data.values, std::vector<int32_t>({500, 700, 900}));
    EXPECT_EQ(data.times, std::vector<int32_t>({12, 25, 37}));
    EXPECT_EQ(data.Maximum(), 900);
    EXPECT_EQ(KineticsData{}.Maximum(), 0);
}

TEST(Kinetics, ValueAxisLabels)
{
    struct Case
    {
        int32_t maximum, step;
    };
    for (const Case c : {Case{999, 249}, Case{4321, 1000}, Case{1000, 250}, Case{1999, 250}, Case{0, 0}, Case{3, 0}}) {
        SCOPED_TRACE(c.maximum);
        EXPECT_EQ(ValueLabelStep(c.maximum), c.step);
    }
}

TEST(Kinetics, TimeLabelRows)
{
    auto layout = [](int count, int slot, int width) {
        std::vector<int> centres, widths;
        for (int i = 0; i < count; ++i) {
            centres.push_back(50 + i * slot + slot / 3 + (slot - slot / 3) / 2); // the chart area starts at x = 50
            widths.push_back(width);
        }
        return LayoutTimeLabels(centres, widths);
    };
    // 4 bars: one row, every label.
    for (const TimeLabel& l : layout(4, 100, 30)) {
        EXPECT_TRUE(l.drawn);
        EXPECT_EQ(l.top, 4);
    }
    // 10 bars: two rows, none suppressed even when they overlap.
    const auto ten = layout(10, 20, 30);
    for (size_t i = 0; i < ten.size(); ++i) {
        EXPECT_TRUE(ten[i].drawn) << i;
        EXPECT_EQ(ten[i].top, i % 2 ? 16 : 4) << i;
    }
    // 30 bars: one row again, a label touching the previous one is left out.
    const auto thirty = layout(30, 20, 30);
    int drawn = 0;
    int lastRight = 0;
    for (const TimeLabel& l : thirty) {
        if (!l.drawn)
            continue;
        ++drawn;
        EXPECT_EQ(l.top, 4);
        EXPECT_GT(l.left, lastRight);
        lastRight = l.left + 30;
    }
    EXPECT_EQ(drawn, 15);
    EXPECT_FALSE(thirty[1].drawn);
}

TEST(Kinetics, TimeFormat)
{
    EXPECT_EQ(FormatKineticsTime(12), QByteArray("  1.2"));
    EXPECT_EQ(FormatKineticsTime(0), QByteArray("  0.0"));
    EXPECT_EQ(FormatKineticsTime(123456), QByteArray("12345.6"));
}

// Both exports against files written by hand from the layouts, a value of
// zero included.
TEST(Kinetics, ExportsMatchTheGoldenFiles)
{
    const KineticsData data = threeImages();
    EXPECT_EQ(KineticsTextTable(data, timeHeading, valueHeading), golden("kinetics.txt"));

    QTemporaryDir dir;
    ASSERT_TRUE(SaveKineticsText(dir.filePath("k.txt"), data, timeHeading, valueHeading));
    EXPECT_EQ(readAll(dir.filePath("k.txt")), golden("kinetics.txt"));
    ASSERT_TRUE(SaveKineticsSheet(dir.filePath("k.xls"), data, timeHeading, valueHeading));
    EXPECT_EQ(readAll(dir.filePath("k.xls")).toHex(' '), golden("kinetics.xls").toHex(' '));

    // No images: the headings alone; all values zero change nothing else.
    EXPECT_EQ(KineticsTextTable(KineticsData{}, timeHeading, valueHeading), golden("kinetics.txt").left(71));
    KineticsData zeros = data;
    zeros.values = {0, 0, 0};
    EXPECT_EQ(zeros.Maximum(), 0);
    EXPECT_EQ(KineticsTextTable(zeros, timeHeading, valueHeading).size(), golden("kinetics.txt").size()); // every line as long as the header
    // A time of 1 carries the single-precision tenth.
    miniexcel::excelSheet sheet;
    KineticsData one;
    one.values = {1};
    one.times = {1};
    FillKineticsSheet(sheet, one, timeHeading, valueHeading);
    EXPECT_EQ(sheet.Cell(1, 0).Number(), 0.10000000149011612);
}

// The spreadsheet opens cleanly in Gnumeric and LibreOffice with every cell.
TEST(Kinetics, OtherSpreadsheetProgramsReadTheSheet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("k.xls");
    ASSERT_TRUE(SaveKineticsSheet(path, threeImages(), timeHeading, valueHeading));
    QString missing;
    const auto readings = oz::testing::ReadWithOtherSpreadsheetPrograms({path}, &missing);
    if (readings.empty())
        GTEST_SKIP() << missing.toStdString();
    const double tenth = double(0.1f);
    using oz::testing::Number;
    const oz::testing::SExpectedSheet expected = {
        {oz::testing::Text(timeHeading), oz::testing::Text(valueHeading)},
        {Number(12 * tenth), Number(3500)},
        {Number(0), Number(0)},
        {Number(1234 * tenth), Number(65535)},
    };
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.program.toStdString());
        EXPECT_EQ(oz::testing::CompareSheetCells(reading, 0, expected).toStdString(), "");
        if (reading.program == QLatin1String("ssconvert")) {
            EXPECT_EQ(reading.messages.trimmed().toStdString(), "") << "opened with complaints";
        }
    }
}

TEST(Kinetics, FailedExportsLeaveNoFile)
{
    QTemporaryDir dir;
    EXPECT_FALSE(SaveKineticsText(dir.filePath("none/k.txt"), threeImages(), timeHeading, valueHeading));
    EXPECT_FALSE(SaveKineticsSheet(dir.filePath("none/k.xls"), threeImages(), timeHeading, valueHeading));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none")));
}

// A spreadsheet file holds 16384 rows: the headings and 16383 images. A
// longer series is refused, as readers would refuse the whole file.
TEST(Kinetics, ASeriesLongerThanASpreadsheetHoldsIsRefused)
{
    QTemporaryDir dir;
    KineticsData data;
    data.values.assign(16383, 5);
    data.times.assign(16383, 10);
    EXPECT_TRUE(KineticsSheetFits(data));
    ASSERT_TRUE(SaveKineticsSheet(dir.filePath("full.xls"), data, timeHeading, valueHeading));
    data.values.push_back(5);
    data.times.push_back(10);
    EXPECT_FALSE(KineticsSheetFits(data));
    EXPECT_FALSE(SaveKineticsSheet(dir.filePath("long.xls"), data, timeHeading, valueHeading));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("long.xls")));
}
