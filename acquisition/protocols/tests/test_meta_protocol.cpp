/*
 * Checks the meta protocol record against hand-made ".mrt" streams, from its defaults through
 * loading, editing and saving to the checks before a run and the start-up of the application home.
 * SMrt lays out a stream, Fixture puts it on disk, LoadFromFile reads it, and Stored turns the
 * record back into bytes, so most results are compared byte for byte. Messages the record would
 * show are collected in a list by a handler set in SetUp. That handler and the filter list are
 * shared by the whole program, so TearDown clears both after each test.
 */
#include "acquisition/app/tests/AppTestUtil.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/FilterList.h"
#include "acquisition/app/Util.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>

#include <tuple>
#include <vector>

namespace {

// A text of any length in the archive's 8-bit form.
CBytes& Text(CBytes& b, const QByteArray& s)
{
    // Lengths up to 254 take one byte. From 255 on, the byte 0xFF announces a 16-bit length, so a
    // text of 300 starts with 0xFF followed by 300.
    if (s.size() < 255)
        b.u8(int(s.size()));
    else
        b.u8(0xFF).i16(int(s.size()));
    return b.bytes(s);
}

// The fields of a hand-made ".mrt" stream.
struct SMrt
{
    // The default values double as the expected output of several tests, so a change here changes
    // what those tests demand of the saved file.
    int version = 1;
    std::vector<std::pair<int, QByteArray>> images{{3, "C:\\Apps\\Gel.prt"}, {1, "/data/Blot.prt"}};
    int function = 2;
    // One role for each image, by position: the first image has none (-1), the second holds role
    // 2.
    std::vector<int> roles{-1, 2};
    QByteArray user = "Alice";
    int avatar = 4;
    QByteArray name = "Triple";
    QByteArray defaultFile = "C:\\KDConf\\Triple.mrt";
    int kind = 0;
    QByteArray settings = "c:\\KDConf";
    // The image folder; the underscore only keeps it apart from the list of images above.
    QByteArray images_ = "c:\\KDImages";

    // Writes the fields in file order. The test of bad files computes byte offsets from this order
    // and from the lengths of the default file names, so its sums must follow any change here.
    QByteArray Bytes() const
    {
        CBytes b;
        b.u8(version).i32(int(images.size()));
        for (const auto& [mode, file] : images)
            Text(b.i32(mode), file);
        b.i32(function).i16(int(roles.size()));
        for (int r : roles)
            b.i32(r);
        Text(b, user).i32(avatar);
        Text(b, name);
        Text(b, defaultFile).i32(kind);
        Text(b, settings);
        Text(b, images_);
        return b.data();
    }
};

// The record's own bytes (written from a copy, so the record is untouched).
QByteArray Stored(const CMetaProtocol& p)
{
    // The copy also drops a stored kind, so these bytes hold kind 0 whatever the record was loaded
    // with.
    CMetaProtocol copy(p);
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    copy.Serialize(ar);
    // Closing flushes the archive's buffer into mem; read earlier, the data could be incomplete.
    ar.Close();
    return mem.Data();
}

class MetaProtocolTest : public ::testing::Test
{
protected:
    CAppTestFolders folders;
    CTestCabinet cabinet;
    // Refers to cabinet, so it must be declared after it: members are built in this order and
    // destroyed in reverse.
    CCabinetScope scope{cabinet};
    std::vector<std::tuple<QString, QString, CMetaProtocol::MessagePlace>> messages;

    void SetUp() override
    {
        // Several tests write application files to Working() paths, so the folder has to exist
        // first.
        QDir().mkpath(GetFixedFolder(FixedFolder::Program) + QStringLiteral("/working"));
        // The handler captures this fixture and outlives it unless TearDown takes it away.
        CMetaProtocol::SetMessageHandler([this](const QString& text, const QString& caption,
                                                CMetaProtocol::MessagePlace place) {
            messages.emplace_back(text, caption, place);
        });
    }
    void TearDown() override
    {
        // Left in place, the handler would write into the message list of a destroyed fixture.
        CMetaProtocol::SetMessageHandler(nullptr);
        // One test installs a list that is a local variable. If an assertion ends that test early,
        // this call still removes the pointer to it.
        SetAppFilterList(nullptr);
    }
    // With the default name each call overwrites the file of the one before, so a fixture must be
    // loaded before the next is made.
    QString Fixture(const QByteArray& bytes, const char* name = "fixture.mrt")
    {
        const QString path = folders.Path() + QLatin1Char('/') + QLatin1String(name);
        WriteBytes(path, bytes);
        return path;
    }
    static QString Working(const char* name) { return CUtil::BuildWorkingPath(QLatin1String(name)); }
    // An application file that loads (kind 1 needs no filter definition).
    static void WriteApplication(const QString& path, int32_t kind, const QString& name)
    {
        CAcqProtocol p;
        p.SetAcquisitionKind(kind);
        p.SetName(name);
        // A fatal assertion needs a void function and leaves only this helper; the calling test
        // runs on with the failure recorded.
        ASSERT_TRUE(p.SaveToFile(path, true));
    }
};

TEST_F(MetaProtocolTest, DefaultsCopyAndEquality)
{
    CMetaProtocol p;
    EXPECT_EQ(p.GetVersion(), 1);
    EXPECT_EQ(p.GetImageCount(), 0);
    EXPECT_EQ(p.GetPostProcess(), 0);
    EXPECT_TRUE(p.GetPostProcessRecord().roles.empty());
    EXPECT_EQ(p.GetName(), QStringLiteral("Default configuration"));
    EXPECT_EQ(p.GetUserName(), QString());
    EXPECT_EQ(p.GetAvatar(), 0);
    EXPECT_EQ(p.GetDefaultFileName(), QString());
    EXPECT_EQ(p.GetSettingsFolder(), QStringLiteral("c:\\KDConf"));
    EXPECT_EQ(p.GetImageFolder(), QStringLiteral("c:\\KDImages"));
    EXPECT_TRUE(p.IsEqual(CMetaProtocol()));

    // A stored kind 5 makes the record unequal to anything; a copy drops it.
    SMrt f;
    f.kind = 5;
    CMetaProtocol five;
    ASSERT_TRUE(five.LoadFromFile(Fixture(f.Bytes())));
    // The stored 5 is not visible through the getter, though it still affects the comparison
    // below.
    EXPECT_EQ(five.GetKind(), 0);
    CMetaProtocol same(five);
    // The comparison is not symmetric: a record loaded with kind 5 is unequal even to its own
    // copy, yet further down copy.IsEqual(five) is true. What counts is the kind of the object
    // that is asked.
    EXPECT_FALSE(five.IsEqual(same));
    CMetaProtocol copy;
    copy.CopyFrom(five);
    EXPECT_TRUE(copy.IsEqual(five));
    // Apart from the kind the fixture was the default one, so the bytes match a stream with kind
    // 0.
    EXPECT_EQ(Stored(copy), SMrt().Bytes());

    // File names compare case-sensitively; every field counts.
    CMetaProtocol other;
    // Each check starts from a new copy, so exactly one field differs at a time.
    other.CopyFrom(copy);
    other.GetImageList()[0].file = other.GetImageList()[0].file.toLower();
    EXPECT_FALSE(copy.IsEqual(other));
    other.CopyFrom(copy);
    other.SetImageFolder(QStringLiteral("x"));
    EXPECT_FALSE(copy.IsEqual(other));
    other.CopyFrom(copy);
    // Turns the roles {-1, 2} into {0, 2}; nothing else changes.
    other.SetPostProcessParam(0, 0);
    EXPECT_FALSE(copy.IsEqual(other));

    copy.SetDefaults();
    EXPECT_TRUE(copy.IsEqual(CMetaProtocol()));
}

TEST_F(MetaProtocolTest, WritesTheFileByteForByte)
{
    CMetaProtocol p;
    ASSERT_TRUE(p.AddImage(QStringLiteral("C:\\Apps\\Gel.prt")));
    ASSERT_TRUE(p.AddImage(QStringLiteral("/data/Blot.prt")));
    // A newly added image has mode 0, so the modes of the expected stream are set through the
    // list.
    p.GetImageList()[0].mode = 3;
    p.GetImageList()[1].mode = 1;
    // Must come before the role is set, because choosing a function resets all roles. Here it
    // gives {-1, -1}, and the next call makes that {-1, 2} as in the fixture.
    p.SetPostProcess(2);
    p.SetPostProcessParam(1, 2);
    p.SetUserName(QStringLiteral("Alice"));
    p.SetAvatar(4);
    p.SetName(QStringLiteral("Triple"));
    SMrt expected;
    expected.defaultFile.clear(); // only a loaded file sets it
    const QString path = folders.Path() + QStringLiteral("/out.mrt");
    ASSERT_TRUE(p.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), expected.Bytes());

    // Long texts take the 16-bit length form; 8-bit texts keep their bytes.
    SMrt longer;
    longer.defaultFile = QByteArray(300, 'd');
    // The single byte 0xE9 is read as the letter U+00E9, which is C3 A9 in the UTF-8 text compared
    // below, and must go back to the file as one byte.
    longer.name = "Caf\xE9";
    // Without images and roles both counts are 0, so empty lists are covered in the same round
    // trip.
    longer.images.clear();
    longer.roles.clear();
    longer.function = 0;
    CMetaProtocol q;
    ASSERT_TRUE(q.LoadFromFile(Fixture(longer.Bytes())));
    EXPECT_EQ(q.GetName(), QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(q.GetDefaultFileName().size(), 300);
    ASSERT_TRUE(q.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), longer.Bytes());
}

TEST_F(MetaProtocolTest, EveryVersionReadsAlikeAndIsWrittenAsVersionOne)
{
    // The version does not decide how the rest is read. 255 shows that it is an unsigned byte,
    // since it must not come back as -1.
    for (int version : {1, 7, 0, 255}) {
        SCOPED_TRACE(version);
        SMrt f;
        f.version = version;
        CMetaProtocol p;
        ASSERT_TRUE(p.LoadFromFile(Fixture(f.Bytes())));
        EXPECT_EQ(p.GetVersion(), version);
        ASSERT_EQ(p.GetImageCount(), 2);
        QString file;
        int32_t mode = -1;
        ASSERT_TRUE(p.GetItem(1, file, mode));
        EXPECT_EQ(file, QStringLiteral("/data/Blot.prt"));
        EXPECT_EQ(mode, 1);
        EXPECT_FALSE(p.GetItem(2, file, mode));
        EXPECT_EQ(p.GetPostProcess(), 2);
        EXPECT_EQ(p.GetPostProcessRecord().roles, (std::vector<int32_t>{-1, 2}));
        EXPECT_EQ(p.GetUserName(), QStringLiteral("Alice"));
        EXPECT_EQ(p.GetAvatar(), 4);
        EXPECT_EQ(p.GetName(), QStringLiteral("Triple"));
        EXPECT_EQ(p.GetDefaultFileName(), QStringLiteral("C:\\KDConf\\Triple.mrt"));
        const QString out = folders.Path() + QStringLiteral("/back.mrt");
        ASSERT_TRUE(p.SaveToFile(out));
        // Saving changes the record in memory too: its version is 1 afterwards, whatever was
        // loaded.
        EXPECT_EQ(p.GetVersion(), 1);
        EXPECT_EQ(ReadBytes(out), SMrt().Bytes());
    }
    // Bytes after the record are left alone.
    CMetaProtocol p;
    // Four extra bytes do not make the load fail, and the second check shows that they leave no
    // trace in the record.
    EXPECT_TRUE(p.LoadFromFile(Fixture(SMrt().Bytes() + QByteArray("tail"))));
    EXPECT_EQ(Stored(p), SMrt().Bytes());
}

TEST_F(MetaProtocolTest, DeliveredProtocolsFindTheirApplicationsInTheWorkingFolder)
{
    SMrt f;
    // This exact user name makes loading replace each image's folder by the working folder. Only
    // the file name is kept, and both backslash and slash count as separators: "C:\Apps\Gel.prt"
    // and "/data/Blot.prt" become Gel.prt and Blot.prt there.
    f.user = "Default";
    CMetaProtocol p;
    ASSERT_TRUE(p.LoadFromFile(Fixture(f.Bytes())));
    EXPECT_EQ(p.GetImageList()[0].file, Working("Gel.prt"));
    EXPECT_EQ(p.GetImageList()[1].file, Working("Blot.prt"));

    // The comparison is case-sensitive, so a user called "default" keeps the stored paths.
    f.user = "default";
    ASSERT_TRUE(p.LoadFromFile(Fixture(f.Bytes())));
    EXPECT_EQ(p.GetImageList()[0].file, QStringLiteral("C:\\Apps\\Gel.prt"));
}

TEST_F(MetaProtocolTest, BadFilesAreRefusedAndChangeNothing)
{
    CMetaProtocol p;
    SMrt good;
    good.name = "Kept";
    ASSERT_TRUE(p.LoadFromFile(Fixture(good.Bytes())));
    // Every refused load below is measured against these bytes, so a single field taken over from
    // a bad file would show.
    const QByteArray before = Stored(p);

    // Cut short at every length.
    const QByteArray full = SMrt().Bytes();
    // Starts with an empty file and ends one byte short of the whole, so no shorter beginning of a
    // valid stream may be accepted.
    for (qsizetype n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(p.LoadFromFile(Fixture(full.left(n))));
        EXPECT_EQ(Stored(p), before);
        // The same bytes go straight through Serialize, which throws where LoadFromFile returns
        // false. The record has to stay unchanged on this path as well.
        CMemFile mem(full.left(n));
        CArchive ar(&mem, CArchive::load);
        EXPECT_THROW(p.Serialize(ar), CArchiveException);
        EXPECT_EQ(Stored(p), before);
    }

    // Counts beyond the three image positions or beyond what the file holds.
    const auto withImageCount = [](int32_t n) {
        QByteArray b = SMrt().Bytes();
        // The image count follows the version byte, so its four bytes start at offset 1.
        std::memcpy(b.data() + 1, &n, 4);
        return b;
    };
    // Offset of the role count: 5 bytes of version and image count, 20 for the first image (mode,
    // length byte, 15 characters), 19 for the second and 4 for the function make 48.
    const qsizetype rolesAt = 1 + 4 + (4 + 1 + 15) + (4 + 1 + 14) + 4;
    QByteArray fourRoles = SMrt().Bytes();
    // Raises the count from 2 to 4, and the next line inserts two more roles to match. The stream
    // is complete, so it can only be refused for having more than three roles.
    fourRoles[rolesAt] = 4;
    fourRoles.insert(rolesAt + 2, CBytes().i32(-1).i32(-1).data());
    QByteArray hugeRoles = SMrt().Bytes();
    // A 16-bit count of 0xFFFF announces a 32-bit one, inserted next. 0x7FFFFFFF roles of four
    // bytes would take about 8 GB, far more than the file holds.
    hugeRoles[rolesAt] = char(0xFF), hugeRoles[rolesAt + 1] = char(0xFF);
    hugeRoles.insert(rolesAt + 2, CBytes().i32(0x7FFFFFFF).data());
    SMrt fourImages;
    // Unlike withImageCount(4), which changes only the number, this stream really holds four
    // images, so running out of data cannot be the reason for the refusal.
    fourImages.images.push_back({0, "c.prt"});
    fourImages.images.push_back({0, "d.prt"});
    QByteArray hugeText = SMrt().Bytes();
    hugeText[1 + 4 + 4] = char(0xFF); // first file: 0xFF, 0xFFFF, then a 32-bit length
    hugeText.insert(1 + 4 + 4 + 1, CBytes().i16(-1).i32(0x7FFFFFF0).data());
    for (const QByteArray& bad : {withImageCount(4), withImageCount(-1), withImageCount(0x7FFFFFFF), fourImages.Bytes(),
                                  fourRoles, hugeRoles, hugeText}) {
        EXPECT_FALSE(p.LoadFromFile(Fixture(bad)));
        EXPECT_EQ(Stored(p), before);
    }
    EXPECT_FALSE(p.LoadFromFile(folders.Path() + QStringLiteral("/missing.mrt")));
    // A folder given in place of a file is refused like a missing one.
    EXPECT_FALSE(p.LoadFromFile(folders.Path()));
    EXPECT_EQ(Stored(p), before);
    EXPECT_EQ(p.GetName(), QStringLiteral("Kept"));

    // An empty path gives the defaults.
    EXPECT_TRUE(p.LoadFromFile(QString()));
    EXPECT_TRUE(p.IsEqual(CMetaProtocol()));
}

TEST_F(MetaProtocolTest, FailedSaveKeepsThePreviousFile)
{
    // A name so long that the temporary file beside it cannot be created.
    const QString path = folders.Path() + QLatin1Char('/') + QString(240, QLatin1Char('m'));
    // 240 characters stay below the usual limit of 255 for a file name, so this direct write works
    // while a longer name beside it fails.
    WriteBytes(path, "previous");
    CMetaProtocol p;
    EXPECT_FALSE(p.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), QByteArray("previous"));
    // Saving does not create missing folders.
    EXPECT_FALSE(p.SaveToFile(folders.Path() + QStringLiteral("/no/such/folder/x.mrt")));
}

TEST_F(MetaProtocolTest, ImagesAndRoles)
{
    CMetaProtocol p;
    // Function 0 and no roles: each image brings an unassigned role.
    ASSERT_TRUE(p.AddImage(QStringLiteral("a.prt")));
    EXPECT_EQ(p.GetPostProcessRecord().roles, (std::vector<int32_t>{-1}));
    ASSERT_TRUE(p.AddImage(QStringLiteral("b.prt")));
    // Function 2 has three roles but there are only two images, so two roles result. The third
    // image added below brings the third one.
    p.SetPostProcess(2);
    EXPECT_EQ(p.GetPostProcessRecord().roles, (std::vector<int32_t>{-1, -1}));
    ASSERT_TRUE(p.AddImage(QStringLiteral("c.prt")));
    EXPECT_EQ(p.GetPostProcessRecord().roles, (std::vector<int32_t>{-1, -1, -1}));
    const QByteArray three = Stored(p);
    // Three images are the limit; the fourth is refused and the record's bytes stay the same.
    EXPECT_FALSE(p.AddImage(QStringLiteral("d.prt")));
    EXPECT_EQ(Stored(p), three);

    // min(image count, the function's roles), all unassigned; unknown codes change nothing.
    for (auto [function, count] : std::vector<std::pair<int, size_t>>{{2, 3}, {3, 3}, {1, 2}, {4, 2}, {5, 2}, {0, 0}}) {
        // There are three images here, so function 1 with two roles gives min(3, 2) = 2 entries,
        // and function 0 with none gives an empty list.
        p.SetPostProcess(function);
        EXPECT_EQ(p.GetPostProcess(), function);
        EXPECT_EQ(p.GetPostProcessRecord().roles, std::vector<int32_t>(count, -1)) << function;
    }
    p.SetPostProcess(1);
    // Codes outside 0 to 5 are ignored, so function 1 and its two roles stay in force for the next
    // checks.
    p.SetPostProcess(6);
    p.SetPostProcess(-1);
    EXPECT_EQ(p.GetPostProcess(), 1);

    // A role is held by one image at most; positions past the roles change nothing.
    p.GetPostProcessRecord().roles = {0, 1};
    // Image 1 takes role 0 from image 0, which falls back to -1, and gives up its own role 1: {0,
    // 1} becomes {-1, 0}.
    p.SetPostProcessParam(1, 0);
    EXPECT_EQ(p.GetPostProcessRecord().roles, (std::vector<int32_t>{-1, 0}));
    // Position 2 is a valid image but function 1 has only two roles, so the limit is the length of
    // the role list and not the image count.
    p.SetPostProcessParam(2, 1);
    p.SetPostProcessParam(-1, 1);
    EXPECT_EQ(p.GetPostProcessRecord().roles, (std::vector<int32_t>{-1, 0}));

    QString file;
    int32_t mode = -1;
    ASSERT_TRUE(p.GetItem(2, file, mode));
    EXPECT_EQ(file, QStringLiteral("c.prt"));
    EXPECT_EQ(mode, 0);
    // A refused index leaves both outputs alone, so file still holds the text of the call before.
    EXPECT_FALSE(p.GetItem(3, file, mode));
    EXPECT_EQ(file, QStringLiteral("c.prt"));
}

TEST_F(MetaProtocolTest, TextsAndCombos)
{
    EXPECT_EQ(CMetaProtocol::GetExposureModeText(0), QStringLiteral("Auto & confirmation"));
    EXPECT_EQ(CMetaProtocol::GetExposureModeText(1), QStringLiteral("Manual as in the application"));
    EXPECT_EQ(CMetaProtocol::GetExposureModeText(2), QStringLiteral("Manual user controlled"));
    EXPECT_EQ(CMetaProtocol::GetStepModeName(3), QStringLiteral("Auto"));
    // Codes without an entry give an empty text, and an unknown tool below gives command 0.
    EXPECT_EQ(CMetaProtocol::GetExposureModeText(4), QString());
    EXPECT_EQ(CMetaProtocol::GetExposureModeText(-1), QString());
    EXPECT_EQ(CMetaProtocol::GetToolCommand(2), 18);
    EXPECT_EQ(CMetaProtocol::GetToolCommand(7), 0);

    CMetaProtocol p;
    for (int i = 0; i < 3; ++i)
        p.AddImage(QStringLiteral("x.prt"));
    QComboBox combo;
    combo.addItem(QStringLiteral("old"));
    // Function 0 has no roles, yet the old entry must go: the combo is emptied before it is
    // filled.
    p.FillParamCombo(combo);
    EXPECT_EQ(combo.count(), 0);

    p.SetPostProcess(2);
    p.FillParamCombo(combo);
    ASSERT_EQ(combo.count(), 3);
    // An entry's position is its role number, so role 2 is "Signal" and can be selected by index.
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Marker"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Optional image"));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("Signal"));
    p.SetPostProcessParam(1, 2);
    // Qt selects the first entry when an empty combo is filled. Clearing that here lets the next
    // check show that an unassigned role selects nothing.
    combo.setCurrentIndex(-1);
    p.ShowParamInCombo(0, combo); // unassigned: no selection
    EXPECT_EQ(combo.currentIndex(), -1);
    p.ShowParamInCombo(1, combo);
    EXPECT_EQ(combo.currentIndex(), 2);

    p.SetPostProcess(3);
    p.FillParamCombo(combo);
    EXPECT_EQ(combo.itemText(2), QStringLiteral("Blue"));

    p.SetPostProcess(4);
    p.FillParamCombo(combo);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Sample"));
    p.SetPostProcessParam(0, 1);
    p.ShowParamInCombo(0, combo);
    EXPECT_EQ(combo.currentIndex(), 1);
    // The record has only two roles, so position 5 does nothing and the selection from the call
    // before stays.
    p.ShowParamInCombo(5, combo);
    EXPECT_EQ(combo.currentIndex(), 1);
}

TEST_F(MetaProtocolTest, ChecksBeforeARun)
{
    CMetaProtocol p;
    EXPECT_TRUE(p.NeedsEditing());
    EXPECT_FALSE(p.Validate());
    int image = 0;
    p.ReportInvalidImages(image); // the default configuration: nothing said
    // The image number counts from 1 and is set even though no message appears: an empty list
    // points to the first image.
    EXPECT_EQ(image, 1);
    EXPECT_TRUE(messages.empty());
    p.SetName(QStringLiteral("Mine"));
    p.ReportInvalidImages(image);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<0>(messages[0]), QStringLiteral("The list of applications is empty!"));
    EXPECT_EQ(std::get<1>(messages[0]), QStringLiteral("Acquisition software"));
    EXPECT_EQ(std::get<2>(messages[0]), CMetaProtocol::MessagePlace::MainWindow);
    messages.clear();

    // Two of three application files missing: both listed, the later named.
    const QString present = folders.Path() + QStringLiteral("/Present.prt");
    WriteApplication(present, 0, QStringLiteral("Present"));
    p.AddImage(QStringLiteral("C:\\gone\\One.prt"));
    p.AddImage(present);
    p.AddImage(QStringLiteral("/gone/Two.prt"));
    EXPECT_TRUE(p.NeedsEditing());
    // Reset so that the 3 checked below must come from this call.
    image = 0;
    p.ReportInvalidImages(image);
    EXPECT_EQ(image, 3);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<0>(messages[0]),
              QStringLiteral("The following application files no longer exist on this computer:\n"
                             "   1 C:\\gone\\One.prt \n   3 /gone/Two.prt \n"));
    EXPECT_EQ(std::get<2>(messages[0]), CMetaProtocol::MessagePlace::MainWindowIfAny);
    messages.clear();

    // Files found in the working folder take its path.
    WriteApplication(Working("One.prt"), 0, QStringLiteral("One"));
    // This application has kind 1, which needs no filter; the checks with a filter list below
    // depend on that.
    WriteApplication(Working("Two.prt"), 1, QStringLiteral("Two"));
    image = 7;
    // The check also repairs the record: a missing file that exists under the same name in the
    // working folder has its path replaced, so "C:\gone\One.prt" becomes the working path of
    // One.prt.
    p.ReportInvalidImages(image);
    EXPECT_EQ(image, 7); // no filter list: left as it was
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(p.GetImageList()[0].file, Working("One.prt"));
    EXPECT_EQ(p.GetImageList()[2].file, Working("Two.prt"));
    EXPECT_FALSE(p.NeedsEditing());
    EXPECT_TRUE(p.Validate());

    // With a defined filter list, applications without a listed filter need editing.
    CListFilter filters;
    filters.SetIdForm(true);
    // The list is a local variable of this test, so it must be taken out again before the test
    // ends.
    SetAppFilterList(&filters);
    EXPECT_TRUE(p.NeedsEditing());
    EXPECT_FALSE(p.Validate());
    p.ReportInvalidImages(image);
    // Here the first listed image is returned, whereas with missing files it was the last. The
    // third image is not listed because its kind needs no filter.
    EXPECT_EQ(image, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<0>(messages[0]),
              QStringLiteral("The following applications need to be update their filter definition to be  updated:\n"
                             "   1 One\n   2 Present\n"));
    EXPECT_EQ(std::get<2>(messages[0]), CMetaProtocol::MessagePlace::Plain);
    messages.clear();

    // Only chemiluminescence applications (no filter) left: nothing to report.
    p.GetImageList().erase(p.GetImageList().begin(), p.GetImageList().begin() + 2);
    EXPECT_FALSE(p.NeedsEditing());
    p.ReportInvalidImages(image);
    // With a filter list and nothing to report the number becomes -1; without a list it was left
    // untouched at 7.
    EXPECT_EQ(image, -1);
    EXPECT_TRUE(messages.empty());

    // A damaged application file does not validate.
    SetAppFilterList(nullptr);
    EXPECT_TRUE(p.Validate());
    // The size is given because the second byte is zero, and a plain C string would end before it.
    WriteBytes(Working("Two.prt"), QByteArray("\x0C\x00", 2));
    EXPECT_FALSE(p.Validate());
}

TEST_F(MetaProtocolTest, ApplicationHomeLoadsAndImportsMetaProtocols)
{
    const QString ini = folders.Path() + QStringLiteral("/settings.ini");
    const QString predefined = GetFixedFolder(FixedFolder::Program) + QStringLiteral("/Predefined");
    QDir().mkpath(predefined);
    SMrt delivered;
    delivered.user = "Default";
    delivered.name = "Triple run";
    WriteBytes(predefined + QStringLiteral("/Triple.mrt"), delivered.Bytes());
    // The first 20 bytes of a valid stream: the import has to pass over this file without a
    // message and still take the good one.
    WriteBytes(predefined + QStringLiteral("/Bad.mrt"), SMrt().Bytes().left(20));
    // Each home opens the same settings file, so the second one starts with the current protocol
    // that the first left there.
    const auto makeHome = [&] {
        auto home = std::make_unique<CAppHome>(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(ini)));
        home->m_languages.SetSystemLanguages({0, 0, 0, 0});
        // Has to come before StartUp, so that the home creates and imports meta protocols of this
        // class.
        InstallMetaProtocol(*home);
        return home;
    };
    {
        auto home = makeHome();
        ASSERT_TRUE(home->StartUp());
        ASSERT_EQ(home->m_metaConfigs.GetCount(), 1);
        // The list entry names the file without its extension, while m_userName holds the name
        // stored in the record and not its user.
        EXPECT_EQ(home->m_metaConfigs.GetAt(0)->m_name, QStringLiteral("Triple"));
        EXPECT_EQ(home->m_metaConfigs.GetAt(0)->m_userName, QStringLiteral("Triple run"));
        // The file's own avatar is 4, so the 2 can only be the post-process function.
        EXPECT_EQ(home->m_metaConfigs.GetAt(0)->m_avatar, 2); // the post-process function
        auto* meta = dynamic_cast<CMetaProtocol*>(home->m_pMetaProtocol.get());
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(meta->GetName(), QStringLiteral("Triple run"));
        EXPECT_EQ(meta->GetImageList()[0].file, Working("Gel.prt"));
        // The import copies the file unchanged. The path checked above was replaced only in
        // memory, on loading, and the file still holds the delivered one.
        EXPECT_EQ(ReadBytes(Working("Triple.mrt")), delivered.Bytes());
        EXPECT_TRUE(home->m_shownMessages.empty());
        // Ends the first run in order before its home is destroyed and the second one opens the
        // same settings.
        home->ShutDown();
    }
    // The current protocol's file is damaged: the home falls back to the defaults.
    WriteBytes(Working("Triple.mrt"), delivered.Bytes().left(30));
    auto home = makeHome();
    // A damaged current protocol does not stop the start-up; it costs one message and leaves the
    // default record in place.
    ASSERT_TRUE(home->StartUp());
    ASSERT_EQ(home->m_shownMessages.size(), 1u);
    EXPECT_TRUE(home->m_shownMessages[0].first.startsWith(QStringLiteral("Cannot load this application file (Triple).")));
    EXPECT_EQ(home->m_pMetaProtocol->GetName(), QStringLiteral("Default configuration"));
}

} // namespace
