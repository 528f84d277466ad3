#include "acquisition/hardware/series/ImageCapture.h"
#include "acquisition/hardware/series/SeriesFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList names(const CListImageCapture& list)
{
    QStringList out;
    for (int i = 1; list.GetAt(i); ++i)
        out << list.GetAt(i)->GetFileName();
    return out;
}

} // namespace

TEST(SeriesNames, NaturalOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"blot_2.tif", "blot_10.tif", -1},
        {"blot_10", "blot_9", 1},
        {"D:\\Data\\Run\\blot_3.tif", "/other/blot_3.TIF", 0}, // folder and extension left out
        {"blot_3", "blot_3Sum", -1},                         // the shorter name first
        {"blot_3Sum.tif", "blot_4.tif", -1},
        {"a", "B", 1},                                        // characters by their code
        {"a_1", "a-1", 1},
        // Time stamps of 17 digits and runs far beyond any integer type.
        {"run_20261217045301123", "run_20261217045301124", -1},
        {"run_99999999999999999", "run_100000000000000000", -1},
        {"x_123456789012345678901234567890", "x_123456789012345678901234567891", -1},
        {"x_999999999999999999999999999999", "x_1000000000000000000000000000000", -1},
        {"img_007", "img_7", 1}, // equal numbers go on digit by digit: 0 < 7
        {"img_7", "img_07", -1},
        {"", "a", -1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(CompareNames(QString::fromLatin1(c.a), QString::fromLatin1(c.b))), c.order);
        EXPECT_EQ(sign(CompareNames(QString::fromLatin1(c.b), QString::fromLatin1(c.a))), -c.order);
    }
}

TEST(SeriesList, InsertsInNaturalOrderAndFetchesFromOne)
{
    CListImageCapture list;
    for (const char* name : {"blot_10.tif", "blot_2.tif", "blot_1.tif", "blot_3Sum.tif", "blot_2.tif"})
        list.InsertSorted(std::make_unique<CImageCapture>(QStringLiteral("/data/run/") + QLatin1String(name), 0, 10, 4095));
    EXPECT_EQ(names(list), QStringList({"blot_1.tif", "blot_2.tif", "blot_2.tif", "blot_3Sum.tif", "blot_10.tif"}));
    EXPECT_EQ(list.GetAt(1)->GetPath(), QStringLiteral("/data/run/blot_1.tif"));
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.GetAt(6), nullptr);
    EXPECT_EQ(CImageCapture("D:\\Data\\blot_1.tif", 0, 0, 0).GetFileName(), QStringLiteral("blot_1.tif"));
    EXPECT_EQ(CImageCapture("blot_1.tif", 0, 0, 0).GetFileName(), QStringLiteral("blot_1.tif"));
}

TEST(SeriesList, BestImage)
{
    CListImageCapture list;
    EXPECT_EQ(list.GetBest(), -1);
    // The higher high wins; a lower high with a wider span wins too.
    list.InsertSorted(std::make_unique<CImageCapture>("s_1.tif", 2500, 3000, 4095)); // span 500
    EXPECT_EQ(list.GetBest(), 0);
    list.InsertSorted(std::make_unique<CImageCapture>("s_2.tif", 500, 2500, 4095)); // span 2000
    EXPECT_EQ(list.GetBest(), 1);
    EXPECT_EQ(list.GetHighestHigh(), 3000);
    EXPECT_EQ(list.GetWidestSpan(), 2000);
    list.InsertSorted(std::make_unique<CImageCapture>("s_3.tif", 1000, 2900, 4095)); // neither
    EXPECT_EQ(list.GetBest(), 1);
    // The best image stays the same image when an earlier name is inserted.
    list.InsertSorted(std::make_unique<CImageCapture>("s_0.tif", 0, 10, 4095));
    EXPECT_EQ(list.GetBest(), 2);
    EXPECT_EQ(list.GetAt(list.GetBest() + 1)->GetFileName(), QStringLiteral("s_2.tif"));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetBest(), -1);
    EXPECT_EQ(list.GetHighestHigh(), 0);
    EXPECT_EQ(list.GetWidestSpan(), 0);
}

TEST(SeriesPattern, FromStoredAndChosenFiles)
{
    QString pattern = "unchanged", folder = "unchanged";
    EXPECT_FALSE(SeriesPatternFromImage("D:\\Data\\Run\\blot_2.tif", pattern, folder));
    EXPECT_EQ(pattern, QStringLiteral("unchanged"));
    EXPECT_FALSE(SeriesPatternFromImage("/data/set_1.d/blot.tif", pattern, folder));
    EXPECT_TRUE(SeriesPatternFromImage("D:\\Data\\Run\\blot_1.tif", pattern, folder));
    EXPECT_EQ(pattern, QStringLiteral("D:\\Data\\Run\\blot_*.tif"));
    EXPECT_EQ(folder, QStringLiteral("D:\\Data\\Run"));
    EXPECT_TRUE(SeriesPatternFromImage("/data/set_1.d/blot_1.tif", pattern, folder));
    EXPECT_EQ(pattern, QStringLiteral("/data/set_1.d/blot_*.tif"));
    EXPECT_EQ(folder, QStringLiteral("/data/set_1.d"));

    struct Case
    {
        const char* chosen;
        const char* pattern;
        const char* folder;
    };
    const Case cases[] = {
        {"D:\\Data\\Run\\blot_12.tif", "D:\\Data\\Run\\blot_*.tif", "D:\\Data\\Run"},
        {"/home/lab/gel_a_7Sum.tif", "/home/lab/gel_a_*.tif", "/home/lab"},
        {"/home/lab/gel.tif", "/home/lab/gel.tif", "/home/lab"},  // one-image series
        {"/home/lab/_12.tif", "/home/lab/_12.tif", "/home/lab"},  // underscore first
        {"/home/lab/blot_", "/home/lab/blot_*", "/home/lab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        SeriesPatternFromChosenFile(QString::fromLatin1(c.chosen), pattern, folder);
        EXPECT_EQ(pattern, QString::fromLatin1(c.pattern));
        EXPECT_EQ(folder, QString::fromLatin1(c.folder));
    }
}

TEST(SeriesPattern, FindsTheImagesOfTheSeries)
{
    QTemporaryDir dir;
    for (const char* name : {"blot_1.tif", "blot_2.tif", "blot_3Sum.tif", "blot_x.tif", "blot_10.tif", "other_1.tif", "blot_1.png"})
        touch(dir.filePath(QLatin1String(name)));
    const QString pattern = dir.filePath("blot_*.tif");
    auto found = [&](bool summed) {
        QStringList names;
        for (const QString& path : FindSeriesFiles(pattern, dir.path(), summed)) {
            EXPECT_TRUE(path.startsWith(dir.path() + '/'));
            names << path.mid(dir.path().size() + 1);
        }
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
        return names;
    };
    EXPECT_EQ(found(true), QStringList({"blot_1.tif", "blot_3Sum.tif"}));
    EXPECT_EQ(found(false), QStringList({"blot_1.tif", "blot_2.tif", "blot_10.tif"}));
    // One-image series, missing folder or pattern, nothing matching.
    EXPECT_EQ(FindSeriesFiles(dir.filePath("other_1.tif"), dir.path(), false).size(), 1);
    EXPECT_TRUE(FindSeriesFiles(pattern, dir.filePath("missing"), false).isEmpty());
    EXPECT_TRUE(FindSeriesFiles(QString(), dir.path(), false).isEmpty());
    EXPECT_TRUE(FindSeriesFiles(dir.filePath("none_*.tif"), dir.path(), false).isEmpty());
}

TEST(ThumbnailCache, NamesAreDistinctPerSource)
{
    EXPECT_EQ(ThumbnailName("D:\\Data\\Run\\blot3.tif"), QStringLiteral("D_Data_Run_blot3.tif.xxx"));
    EXPECT_EQ(ThumbnailName("D:\\Data\\Run\\blot_3.tif"), QStringLiteral("D_Data_Run_blot~_3.tif.xxx"));
    EXPECT_EQ(ThumbnailName("/data/run/blot3.tif"), QStringLiteral("_data_run_blot3.tif.xxx"));
    EXPECT_EQ(GetThumbnailPath("/data/run/blot3.tif", "/work/w"), QStringLiteral("/work/w/_data_run_blot3.tif.xxx"));
    // A relative path names the file it means now.
    EXPECT_EQ(ThumbnailName("blot3.tif"), ThumbnailName(QDir::current().absoluteFilePath("blot3.tif")));

    // Paths that a plain separator-to-underscore name would mix up.
    const QStringList sources = {
        "/data/a_b/c.tif", "/data/a/b_c.tif", "/data/a_/b.tif", "/data/a/_b.tif", "/data/a__b.tif",
        "/data/a/b/c.tif", "/data/a~/b.tif",  "/data/a/~b.tif", "/data/a~_b.tif", "/data/a/b.TIF",
        "/data/a/b.tif",   "/data/a/b.cfr",   "/data/a/b",      "D:\\data\\a\\b.tif", "/D/data/a/b.tif",
        QString("/d/") + QString(300, 'x') + "_1.tif", QString("/d/") + QString(300, 'x') + "_2.tif",
    };
    QSet<QString> names;
    for (const QString& s : sources) {
        const QString name = ThumbnailName(s);
        EXPECT_LE(name.toUtf8().size(), 255) << s.toStdString();
        EXPECT_FALSE(name.contains('/') || name.contains('\\')) << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), sources.size());
}

TEST(ThumbnailCache, StaleEntries)
{
    QTemporaryDir dir;
    const QString image = dir.filePath("blot_1.tif");
    const QString thumb = dir.filePath("thumb.xxx");
    touch(image);
    EXPECT_TRUE(IsThumbnailStale(thumb, image)); // missing
    touch(thumb);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto setTime = [](const QString& path, const QDateTime& t) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    };
    setTime(image, now.addSecs(-60));
    setTime(thumb, now.addSecs(-30));
    EXPECT_FALSE(IsThumbnailStale(thumb, image));
    setTime(image, now); // a new image stored under the same name
    EXPECT_TRUE(IsThumbnailStale(thumb, image));
}

TEST(ThumbnailLevels, MinimumSpansAndFullScale)
{
    struct Case
    {
        int bits;
        int32_t low, high, expected;
    };
    const Case cases[] = {
        {12, 500, 600, 1108}, {12, 3900, 4000, 4095}, {12, 0, 4095, 4095}, {10, 0, 100, 152},
        {14, 100, 200, 2532}, {16, 60000, 60001, 65535}, {16, 0, 9728, 9728}, {8, 10, 11, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(ThumbnailHigh(c.bits, c.low, c.high), c.expected);
    }
    EXPECT_EQ(DisplayMinimumSpan(16), 5000);
    EXPECT_EQ(DisplayMinimumSpan(14), 1250);
    EXPECT_EQ(DisplayMinimumSpan(12), 312);
    EXPECT_EQ(DisplayMinimumSpan(10), 78);
    EXPECT_EQ(DisplayMinimumSpan(8), 19);
    EXPECT_EQ(FullScaleOfDepth(12), 4095);
    EXPECT_EQ(FullScaleOfDepth(24), 0);
}

TEST(ThumbnailLevels, GreyRangeFromHistogram)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> histogram;
        int32_t low, high;
    };
    const Case cases[] = {
        {"two counts at each end", {0, 2, 5, 5, 1, 1, 0, 0}, 1, 4},
        {"single outliers are passed", {1, 1, 9, 9, 9, 1, 0, 1}, 1, 5},
        {"empty image", std::vector<uint32_t>(8, 0), 0, 0},
        {"all at the top", {0, 0, 0, 0, 0, 0, 0, 10}, 0, 7},
        {"all at one level", {0, 0, 0, 10, 0, 0, 0, 0}, 0, 3},
        {"one level", {5}, 0, 0},
        {"no levels", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t low = -1, high = -1;
        ComputeGreyRange(c.histogram, low, high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}
