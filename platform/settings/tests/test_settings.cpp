#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include <sys/stat.h>

namespace {

class SettingsStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path() const { return dir.filePath(QStringLiteral("store.ini")); }
    QByteArray FileText() const
    {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(SettingsStoreTest, IntegersRoundTrip)
{
    auto store = CSettingsStore::OpenFile(Path());
    const int values[] = {0, 1, -1, 100, INT_MAX, INT_MIN};
    int i = 0;
    for (int v : values) {
        const QString entry = QStringLiteral("Value %1").arg(i++);
        ASSERT_TRUE(store.WriteProfileInt(QStringLiteral("General"), entry, v));
        EXPECT_EQ(store.GetProfileInt(QStringLiteral("General"), entry, 12345), v);
    }
    auto again = CSettingsStore::OpenFile(Path());
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("General"), QStringLiteral("Value 5"), 0), INT_MIN);
}

TEST_F(SettingsStoreTest, TextsRoundTrip)
{
    auto store = CSettingsStore::OpenFile(Path());
    const QString texts[] = {
        QString(),
        QStringLiteral("c:\\KDImages"),
        QStringLiteral("a, b; c = d"),
        QStringLiteral("@ByteArray(not binary)"),
        QStringLiteral("  spaces kept  "),
        QStringLiteral("line one\nline two\t\"quoted\""),
        QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"),
        QStringLiteral("[Section] ; comment # hash"),
    };
    int i = 0;
    for (const QString& t : texts) {
        const QString entry = QStringLiteral("Text %1").arg(i++);
        ASSERT_TRUE(store.WriteProfileString(QStringLiteral("Texts"), entry, t));
        EXPECT_EQ(store.GetProfileString(QStringLiteral("Texts"), entry, QStringLiteral("default")), t);
    }
    auto again = CSettingsStore::OpenFile(Path());
    i = 0;
    for (const QString& t : texts) {
        EXPECT_EQ(again.GetProfileString(QStringLiteral("Texts"), QStringLiteral("Text %1").arg(i++)), t);
    }
}

TEST_F(SettingsStoreTest, BinaryRoundTrip)
{
    auto store = CSettingsStore::OpenFile(Path());
    const QByteArray bytes("\x00\x01\xff\x7f\n\r=[]", 10);
    ASSERT_TRUE(store.WriteProfileBinary(QStringLiteral("Bin"), QStringLiteral("Blob"), bytes));
    ASSERT_TRUE(store.WriteProfileBinary(QStringLiteral("Bin"), QStringLiteral("Empty"), QByteArray()));
    auto again = CSettingsStore::OpenFile(Path());
    QByteArray got("stale");
    EXPECT_TRUE(again.GetProfileBinary(QStringLiteral("bin"), QStringLiteral("blob"), got));
    EXPECT_EQ(got, bytes);
    EXPECT_TRUE(again.GetProfileBinary(QStringLiteral("Bin"), QStringLiteral("Empty"), got));
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(again.GetProfileBinary(QStringLiteral("Bin"), QStringLiteral("Missing"), got));
}

TEST_F(SettingsStoreTest, MissingValuesAndOtherKindsGiveTheDefault)
{
    auto store = CSettingsStore::OpenFile(Path());
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("General"), QStringLiteral("Ext"), 1), 1);
    EXPECT_EQ(store.GetProfileString(QStringLiteral("General"), QStringLiteral("Image Dir"), QStringLiteral("c:\\KDImages")),
              QStringLiteral("c:\\KDImages"));
    EXPECT_EQ(store.GetProfileString(QStringLiteral("Nowhere"), QStringLiteral("x")), QString());

    store.WriteProfileString(QStringLiteral("General"), QStringLiteral("Word"), QStringLiteral("abc"));
    store.WriteProfileString(QStringLiteral("General"), QStringLiteral("Big"), QStringLiteral("4294967295"));
    store.WriteProfileString(QStringLiteral("General"), QStringLiteral("Huge"), QStringLiteral("4294967296"));
    store.WriteProfileBinary(QStringLiteral("General"), QStringLiteral("Blob"), QByteArray("12"));
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("General"), QStringLiteral("Word"), 7), 7);
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("General"), QStringLiteral("Big"), 7), -1) << "unsigned spelling";
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("General"), QStringLiteral("Huge"), 7), 7);
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("General"), QStringLiteral("Blob"), 7), 7);
    EXPECT_EQ(store.GetProfileString(QStringLiteral("General"), QStringLiteral("Blob"), QStringLiteral("d")), QStringLiteral("d"));
    QByteArray data;
    EXPECT_FALSE(store.GetProfileBinary(QStringLiteral("General"), QStringLiteral("Word"), data));
    EXPECT_FALSE(store.WriteProfileInt(QStringLiteral("General"), QString(), 1)) << "a value needs a name";
}

TEST_F(SettingsStoreTest, NamesAreMatchedWithoutCase)
{
    auto store = CSettingsStore::OpenFile(Path());
    ASSERT_TRUE(store.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Need Password"), 1));
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("general"), QStringLiteral("need password"), 0), 1);
    ASSERT_TRUE(store.WriteProfileInt(QStringLiteral("GENERAL"), QStringLiteral("Need password"), 0));
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("General"), QStringLiteral("Need Password"), 5), 0);

    auto again = CSettingsStore::OpenFile(Path());   // also after reading the file back
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("gEnErAl"), QStringLiteral("NEED PASSWORD"), 5), 0);
    const QByteArray text = FileText();
    EXPECT_EQ(text.count("assword"), 1) << "one value, its first spelling kept:\n" << text.constData();
    EXPECT_TRUE(text.contains("Need%20Password") || text.contains("Need Password")) << text.constData();
}

TEST_F(SettingsStoreTest, SectionsRootValuesAndSpecialNames)
{
    auto store = CSettingsStore::OpenFile(Path());
    ASSERT_TRUE(store.WriteProfileInt(QString(), QStringLiteral("LanguageId"), 3));
    ASSERT_TRUE(store.WriteProfileInt(QStringLiteral("General"), QStringLiteral("LanguageId"), 4));
    ASSERT_TRUE(store.WriteProfileString(QStringLiteral("Recent File List"), QStringLiteral("File1"), QStringLiteral("/a/b.tif")));
    ASSERT_TRUE(store.WriteProfileInt(QStringLiteral("Outer\\Inner"), QStringLiteral("a/b\\c%d"), 9));

    auto again = CSettingsStore::OpenFile(Path());
    EXPECT_EQ(again.GetProfileInt(QString(), QStringLiteral("languageid"), 0), 3) << "directly under the application key";
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("General"), QStringLiteral("LanguageId"), 0), 4) << "not mixed with the root";
    EXPECT_EQ(again.GetProfileString(QStringLiteral("recent file list"), QStringLiteral("file1")), QStringLiteral("/a/b.tif"));
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("outer\\INNER"), QStringLiteral("A/B\\C%D"), 0), 9);
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("Outer"), QStringLiteral("a"), 0), 0) << "separators in names are not levels";
}

TEST_F(SettingsStoreTest, TwoStoresOnOneFileSeeEachOther)
{
    auto first = CSettingsStore::OpenFile(Path());
    auto second = CSettingsStore::OpenFile(Path());
    ASSERT_TRUE(first.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Image index"), 42));
    EXPECT_EQ(second.GetProfileInt(QStringLiteral("General"), QStringLiteral("Image index"), 1), 42);
    ASSERT_TRUE(second.WriteProfileString(QStringLiteral("General"), QStringLiteral("IP Adress"), QStringLiteral("10.0.0.5")));
    EXPECT_EQ(first.GetProfileString(QStringLiteral("general"), QStringLiteral("ip adress")), QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(FileText().contains("10.0.0.5")) << "written to the file at once";
}

TEST_F(SettingsStoreTest, DeletingValuesAndSections)
{
    auto store = CSettingsStore::OpenFile(Path());
    store.WriteProfileInt(QStringLiteral("General"), QStringLiteral("A"), 1);
    store.WriteProfileInt(QStringLiteral("General"), QStringLiteral("B"), 2);
    store.WriteProfileInt(QStringLiteral("Other"), QStringLiteral("C"), 3);
    store.WriteProfileInt(QString(), QStringLiteral("Root"), 4);

    EXPECT_TRUE(store.DeleteProfileValue(QStringLiteral("general"), QStringLiteral("a")));
    EXPECT_FALSE(store.DeleteProfileValue(QStringLiteral("General"), QStringLiteral("A")));
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("General"), QStringLiteral("A"), -5), -5);
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("General"), QStringLiteral("B"), -5), 2);

    EXPECT_TRUE(store.DeleteProfileSection(QStringLiteral("GENERAL")));
    EXPECT_FALSE(store.DeleteProfileSection(QStringLiteral("General")));
    EXPECT_FALSE(store.DeleteProfileSection(QString())) << "the application key stays";
    auto again = CSettingsStore::OpenFile(Path());
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("General"), QStringLiteral("B"), -5), -5);
    EXPECT_EQ(again.GetProfileInt(QStringLiteral("Other"), QStringLiteral("C"), -5), 3);
    EXPECT_EQ(again.GetProfileInt(QString(), QStringLiteral("Root"), -5), 4);
}

TEST_F(SettingsStoreTest, ReadsAFileWrittenByHand)
{
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nLanguageId=2\n\n[%General]\nNeed%20Password=1\nImage%20Dir=/data/images\n"
            "Blob=@ByteArray(AB)\n\n[Recent%20File%20List]\nFile1=/x/y.tif\n");
    f.close();
    auto store = CSettingsStore::OpenFile(Path());
    EXPECT_EQ(store.GetProfileInt(QString(), QStringLiteral("LANGUAGEID"), 0), 2);
    EXPECT_EQ(store.GetProfileInt(QStringLiteral("general"), QStringLiteral("Need password"), 0), 1);
    EXPECT_EQ(store.GetProfileString(QStringLiteral("General"), QStringLiteral("image dir")), QStringLiteral("/data/images"));
    EXPECT_EQ(store.GetProfileString(QStringLiteral("Recent File List"), QStringLiteral("File1")), QStringLiteral("/x/y.tif"));
    QByteArray blob;
    EXPECT_TRUE(store.GetProfileBinary(QStringLiteral("General"), QStringLiteral("Blob"), blob));
    EXPECT_EQ(blob, QByteArray("AB"));
}

TEST_F(SettingsStoreTest, UnwritableAndDamagedFiles)
{
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto store = CSettingsStore::OpenFile(dir.filePath(QStringLiteral("not-a-folder/store.ini")));
    EXPECT_FALSE(store.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Ext"), 2));

    QFile damaged(Path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("[General\n\x00\xff\xfe=\n=====\n[\nExt=@ByteArray(\nLanguageId=@Variant(\x01\x02", 60));
    damaged.close();
    auto read = CSettingsStore::OpenFile(Path());
    (void)read.GetProfileInt(QStringLiteral("General"), QStringLiteral("Ext"), 1);
    (void)read.GetProfileInt(QString(), QStringLiteral("LanguageId"), 0);
    EXPECT_TRUE(read.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Ext"), 5));
    EXPECT_EQ(read.GetProfileInt(QStringLiteral("General"), QStringLiteral("Ext"), 1), 5);
}

TEST(Folders, OverrideRootMovesEveryFolder)
{
    QTemporaryDir dir;
    const QString root = QDir::cleanPath(dir.path());
    SetFoldersRoot(root);
    const std::pair<FixedFolder, const char*> expected[] = {
        {FixedFolder::Images, "/KDImages"},     {FixedFolder::Configuration, "/KDConf"},
        {FixedFolder::Documents, "/Documents"}, {FixedFolder::Program, "/Program"},
        {FixedFolder::Temporary, "/Temp"},      {FixedFolder::AppData, "/AppData"},
        {FixedFolder::Settings, "/Settings"},
    };
    for (const auto& [folder, sub] : expected)
        EXPECT_EQ(GetFixedFolder(folder), root + QLatin1String(sub));

    // The named store lands in the settings folder.
    {
        CSettingsStore store(QStringLiteral("Kestrane Dornak"), QStringLiteral("Acquisition software"));
        EXPECT_EQ(store.FilePath(), root + QStringLiteral("/Settings/Kestrane Dornak/Acquisition software.ini"));
        ASSERT_TRUE(store.WriteProfileInt(QString(), QStringLiteral("LanguageId"), 2));
        EXPECT_TRUE(QFile::exists(store.FilePath()));
    }

    const std::pair<const char*, QString> mapped[] = {
        {"c:\\KDImages", root + QStringLiteral("/KDImages")},
        {"C:\\kdimages\\gels\\a.tif", root + QStringLiteral("/KDImages/gels/a.tif")},
        {"c:/KDConf/", root + QStringLiteral("/KDConf")},
        {"c:\\KDConfig\\x", QStringLiteral("c:\\KDConfig\\x")},
        {"d:\\KDImages", QStringLiteral("d:\\KDImages")},
        {"/home/user/pictures", QStringLiteral("/home/user/pictures")},
    };
    for (const auto& [in, out] : mapped)
        EXPECT_EQ(MapFixedPath(QString::fromLatin1(in)), out) << in;

    SetFoldersRoot(QString());
    EXPECT_NE(GetFixedFolder(FixedFolder::Images), root + QStringLiteral("/KDImages"));
}

TEST(Folders, EnvironmentRootAndNormalPlaces)
{
    const QByteArray saved = qgetenv("OZ_FOLDERS_ROOT");
    QTemporaryDir dir;
    qputenv("OZ_FOLDERS_ROOT", dir.path().toLocal8Bit());
    EXPECT_EQ(GetFixedFolder(FixedFolder::Temporary), QDir::cleanPath(dir.path()) + QStringLiteral("/Temp"));
    qunsetenv("OZ_FOLDERS_ROOT");

    EXPECT_EQ(GetFixedFolder(FixedFolder::Images), QDir::homePath() + QStringLiteral("/KDImages"));
    EXPECT_EQ(GetFixedFolder(FixedFolder::Program), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    for (auto f : {FixedFolder::Documents, FixedFolder::Temporary, FixedFolder::AppData, FixedFolder::Settings}) {
        const QString p = GetFixedFolder(f);
        EXPECT_TRUE(QDir::isAbsolutePath(p)) << p.toStdString();
        EXPECT_FALSE(p.endsWith(QLatin1Char('/'))) << p.toStdString();
    }
    if (!saved.isEmpty())
        qputenv("OZ_FOLDERS_ROOT", saved);
}

TEST_F(SettingsStoreTest, AValueStoredAlreadyLeavesTheFileAlone)
{
    auto store = CSettingsStore::OpenFile(Path());
    const QString section = QStringLiteral("General");
    ASSERT_TRUE(store.WriteProfileInt(section, QStringLiteral("Ext"), 1));
    ASSERT_TRUE(store.WriteProfileString(section, QStringLiteral("Image Dir"), QStringLiteral("/data/images")));
    ASSERT_TRUE(store.WriteProfileBinary(section, QStringLiteral("Placement"), QByteArray("\x01\x02\x03", 3)));
    // Each save writes a new file in place of the old one: its identity tells.
    auto identity = [this] {
        struct stat st{};
        return ::stat(QFile::encodeName(Path()).constData(), &st) == 0 ? uint64_t(st.st_ino) : uint64_t(0);
    };
    const uint64_t written = identity();
    ASSERT_NE(written, 0u);
    const QByteArray text = FileText();
    EXPECT_TRUE(store.WriteProfileInt(section, QStringLiteral("ext"), 1));
    EXPECT_TRUE(store.WriteProfileString(section, QStringLiteral("Image Dir"), QStringLiteral("/data/images")));
    EXPECT_TRUE(store.WriteProfileBinary(section, QStringLiteral("Placement"), QByteArray("\x01\x02\x03", 3)));
    EXPECT_EQ(identity(), written) << "nothing changed: the file is not written again";
    EXPECT_EQ(FileText(), text);

    // A changed value, or one another store changed meanwhile, is written.
    ASSERT_TRUE(store.WriteProfileString(section, QStringLiteral("Ext"), QStringLiteral("2")));
    EXPECT_EQ(store.GetProfileInt(section, QStringLiteral("Ext"), 0), 2);
    auto other = CSettingsStore::OpenFile(Path());
    ASSERT_TRUE(other.WriteProfileInt(section, QStringLiteral("Ext"), 3));
    ASSERT_TRUE(store.WriteProfileInt(section, QStringLiteral("Ext"), 2));
    EXPECT_EQ(CSettingsStore::OpenFile(Path()).GetProfileInt(section, QStringLiteral("Ext"), 0), 2);
    EXPECT_TRUE(FileText().contains("Ext=2"));
}
