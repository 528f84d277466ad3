#include "AppTestUtil.h"

#include "acquisition/app/Util.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

TEST(UtilTest, WorkingFolder)
{
    CAppTestFolders folders;
    CUtil::SetCabinetNameSource([] { return QStringLiteral("Pellix"); });
    // Without "working" beside the program: the documents-based folder, created.
    const QString documents = GetFixedFolder(FixedFolder::Documents);
    EXPECT_EQ(CUtil::BuildWorkingPath(QStringLiteral("FilterList.lst")),
              documents + QStringLiteral("/Kestrane Dornak/Pellix/Working/FilterList.lst"));
    EXPECT_TRUE(QFileInfo(documents + QStringLiteral("/Kestrane Dornak/Pellix/Working")).isDir());
    // With it: that folder.
    const QString working = GetFixedFolder(FixedFolder::Program) + QStringLiteral("/working");
    QDir().mkpath(working);
    EXPECT_EQ(CUtil::BuildWorkingPath(QStringLiteral("FilterList.lst")), working + QStringLiteral("/FilterList.lst"));
    CUtil::SetCabinetNameSource(nullptr);

    const QString root = folders.Path();
    EXPECT_TRUE(CUtil::CreateFolderPath(root + QStringLiteral("\\a\\b\\c.txt")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/a/b")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a/b/c.txt")));
}

TEST(UtilTest, FilesAndFolders)
{
    CAppTestFolders folders;
    const QString src = folders.Path() + QStringLiteral("/src"), dst = folders.Path() + QStringLiteral("/dst");
    QDir().mkpath(src + QStringLiteral("/sub"));
    WriteBytes(src + QStringLiteral("/a.txt"), "new");
    WriteBytes(src + QStringLiteral("/.hidden"), "h");
    WriteBytes(src + QStringLiteral("/b.txt"), "newer");
    QDir().mkpath(dst);
    WriteBytes(dst + QStringLiteral("/a.txt"), "old");
    WriteBytes(dst + QStringLiteral("/b.txt"), ""); // an empty target stays as it was
    CUtil::SetReadOnly(dst + QStringLiteral("/a.txt"), true);
    EXPECT_TRUE(CUtil::CopyFolderFiles(src, dst));
    EXPECT_EQ(ReadBytes(dst + QStringLiteral("/a.txt")), QByteArray("new"));
    EXPECT_EQ(ReadBytes(dst + QStringLiteral("/b.txt")), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/sub")));
    EXPECT_TRUE(CUtil::FileExistsNotEmpty(dst + QStringLiteral("/a.txt")));
    EXPECT_FALSE(CUtil::FileExistsNotEmpty(dst + QStringLiteral("/b.txt")));
    CUtil::DeleteFolder(dst);
    EXPECT_FALSE(QFileInfo::exists(dst));
    EXPECT_EQ(CUtil::DeleteFileIfNotShown(dst + QStringLiteral("/none")), 1);

    QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget() + QStringLiteral("   ");
    EXPECT_TRUE(CUtil::IsProgramRunning(self));
    EXPECT_FALSE(self.endsWith(QLatin1Char(' ')));
    QString none = QStringLiteral("/no/such/program");
    EXPECT_FALSE(CUtil::IsProgramRunning(none));
}

// Number texts are read in the user's notation alone: separators are never
// dropped from a text that is not a number of that notation (a date, a list,
// a number written with the other separators).
TEST(UtilTest, ParseLocaleNumberReadsTheUsersNotationOnly)
{
    struct Case
    {
        const char* thousands;
        const char* decimal;
        const char* text;
        const char* parsed;  // null: not a number, the text comes back as it stands
    };
    const Case cases[] = {
        {".", ",", "1.234,5", "1234.5"},   {".", ",", "-1.000", "-1000"},     {".", ",", "12.345.678", "12345678"},
        {".", ",", " 0,25 ", "0.25"},      {".", ",", "1.234", "1234"},       {".", ",", "12.34", nullptr},
        {".", ",", "0.5", nullptr},        {".", ",", "17.12.2024", nullptr}, {".", ",", "1.2345", nullptr},
        {".", ",", "1,2,3", nullptr},      {",", ".", "1,234.5", "1234.5"},   {",", ".", "12.34", "12.34"},
        {",", ".", "1,2,3", nullptr},      {",", ".", "0,5", nullptr},        {",", ".", "n/a", nullptr},
    };
    for (const Case& c : cases) {
        CUtil::SNumberFormat f;
        f.thousands = QString::fromLatin1(c.thousands);
        f.decimal = QString::fromLatin1(c.decimal);
        CUtil::SetUserNumberFormat(&f);
        const QString text = QString::fromLatin1(c.text);
        const std::optional<QString> number = CUtil::ReadLocaleNumber(text);
        const QString parsed = CUtil::ParseLocaleNumber(text);
        CUtil::SetUserNumberFormat(nullptr);
        EXPECT_EQ(number.has_value(), c.parsed != nullptr) << c.text << " with " << c.thousands << c.decimal;
        EXPECT_EQ(parsed.toStdString(), c.parsed ? std::string(c.parsed) : text.toStdString())
            << c.text << " with " << c.thousands << c.decimal;
    }
}

TEST(UtilTest, NumbersAndTexts)
{
    CAppTestFolders folders;
    CUtil::SNumberFormat us;
    us.thousands = QStringLiteral(",");
    us.decimal = QStringLiteral(".");
    CUtil::SetUserNumberFormat(&us);
    EXPECT_EQ(CUtil::FormatIntegerLocale(-1234567), QStringLiteral("-1,234,567"));
    EXPECT_EQ(CUtil::FormatIntegerLocale(123), QStringLiteral("123"));
    EXPECT_EQ(CUtil::FormatIntegerLocale(INT64_MIN), QStringLiteral("-9223372036,854,775,808"));
    EXPECT_EQ(CUtil::FormatDoubleLocale(-12345.678, "%.2f"), QStringLiteral("-12,345.68"));
    uint8_t table[4];
    CUtil::GetDigitGrouping(table, 4);
    EXPECT_EQ(std::vector<int>(table, table + 4), (std::vector<int>{0, 3, 6, 9}));

    CUtil::SNumberFormat de;
    de.thousands = QStringLiteral(".");
    de.decimal = QStringLiteral(",");
    de.negativeMode = 0;
    CUtil::SetUserNumberFormat(&de);
    EXPECT_EQ(CUtil::FormatDecimalLocale(QStringLiteral("1234.5")), QStringLiteral("1.234,5"));
    EXPECT_EQ(CUtil::FormatDecimalLocale(QStringLiteral("-1234.5")), QStringLiteral("(1.234,5)"));
    EXPECT_EQ(CUtil::ParseLocaleNumber(QStringLiteral("1.234,5")), QStringLiteral("1234.5"));
    CUtil::SetUserNumberFormat(nullptr);

    const std::pair<int, const char*> columns[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"},
                                                   {702, "ZZ"}, {0, "Master"}, {-3, "Master"}};
    for (const auto& [n, text] : columns)
        EXPECT_EQ(CUtil::ColumnLetters(n), QString::fromLatin1(text)) << n;

    QString t = QStringLiteral("  a b  ");
    CUtil::TrimInPlace(t);
    EXPECT_EQ(t, QStringLiteral("a b"));
    EXPECT_EQ(CUtil::RemoveBlanks(QStringLiteral(" a b ")), QStringLiteral("ab"));
    EXPECT_EQ(CUtil::PadLeft(QStringLiteral("7"), QLatin1Char('0'), 3), QStringLiteral("007"));
    EXPECT_EQ(CUtil::PadRight(QStringLiteral("long"), QLatin1Char('.'), 2), QStringLiteral("long"));
    EXPECT_TRUE(CUtil::IsNumber(QStringLiteral(" 1,5 ")));
    EXPECT_FALSE(CUtil::IsNumber(QStringLiteral("  ")));
    EXPECT_FALSE(CUtil::IsNumber(QStringLiteral("-1")));
    EXPECT_TRUE(CUtil::IsInteger(3.0));
    EXPECT_FALSE(CUtil::IsInteger(3.5));
    EXPECT_EQ(CUtil::FormatDouble("%.1f", 2.25).size(), 15);
    EXPECT_EQ(CUtil::Interpolate(3, 5, 8, 5, 100), 5);
    EXPECT_EQ(CUtil::Interpolate(0, 0, 10, 10, 5), 5);
    EXPECT_EQ(CUtil::Interpolate(-3, 5, -8, 5, 0), -5);
    EXPECT_DOUBLE_EQ(CUtil::LogBase(1000, 10), 3.0);
}

TEST(UtilTest, ImageOperationsAndReports)
{
    const int rows[3][3] = {{1, 2, 3}, {4, 0, 1}, {2, 2, 2}};
    EXPECT_EQ(CUtil::Mean3x3(rows), 1); // 17 / 9
    EXPECT_EQ(CUtil::Max3x3(rows), 4);
    EXPECT_EQ(CUtil::Min3x3(rows), 0);
    EXPECT_EQ(CUtil::ImageToViewX(5, 2.0, QRect(10, 0, 50, 50)), 0);
    EXPECT_EQ(CUtil::ImageToViewX(15, 1.5, QRect(10, 0, 50, 50)), 7);
    EXPECT_EQ(CUtil::ImageToViewY(15, 1.0, QRect()), 15);

    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        CUtil::DrawGradientRect(painter, QRect(0, 0, 10, 10), 0x0000FF, 0x000000, true);
    }
    EXPECT_EQ(qRed(image.pixel(0, 0)), 255);  // the two top rows: colour A
    EXPECT_EQ(qRed(image.pixel(0, 1)), 255);
    EXPECT_EQ(qRed(image.pixel(0, 9)), 255 / 9); // step 1 of 9 from colour B

    CUtil::SGrid grid;
    grid.columnCount = 4;
    grid.rows = {{"Lane", "Band", "MW", "Volume"}, {"1", "2", "1500", "123456789012345"}};
    const QString report = CUtil::GridToText(grid);
    const QString rule = QString(120, QLatin1Char('-')) + QStringLiteral("\r\n");
    EXPECT_TRUE(report.startsWith(rule + QStringLiteral(" Lane           ") + QStringLiteral(" Band")));
    EXPECT_TRUE(report.contains(QStringLiteral("...6789012345\r\n")));
    EXPECT_TRUE(report.endsWith(rule + QStringLiteral("\r\n")));
    EXPECT_EQ(report.count(rule), 3);
    grid.columnCount = 1;
    EXPECT_TRUE(CUtil::GridToText(grid).isEmpty());
}

} // namespace
