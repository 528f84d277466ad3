// The store's definition files, their sorted list, folders, protocol file
// names and the hardware requirements.
#include "StoreTestEnv.h"

#include "acquisition/protocols/store/PlexaStudioDef.h"
#include "platform/core/Codepage.h"

#include <QDir>
#include <QFile>
#include <QRect>

#include <gtest/gtest.h>

using oz::store::FirstUnmetRequirement;

namespace {

// Feeds the names to the list in argument order, so that order is the arrival order which decides
// ties, and returns them in list order. Each name passes through the bytes of a definition file
// first, so the reader's text conversion is covered too.
QStringList SortedNames(const std::vector<QByteArray>& names)
{
    CListPlexaStudioDef list;
    for (const QByteArray& n : names) {
        SDefinitionFixture f;
        // The bytes belong to names, which outlives the fixture, so this pointer is still valid
        // when ReadDefinition uses it.
        f.name = n.constData();
        auto def = std::make_unique<CPlexaStudioDef>();
        ReadDefinition(f, *def);
        list.AddSorted(std::move(def));
    }
    QStringList out;
    for (int i = 0; i < list.GetCount(); ++i) {
        CPlexaStudioDef* d = nullptr;
        EXPECT_TRUE(list.GetAt(i, d));
        // Works on the 8-bit form of the name: fromLatin1 turns each byte into the character of
        // the same value, so 0x99 comes out as U+0099, exactly as Latin1() builds it for the
        // expected list.
        out << QString::fromLatin1(ToAnsi(d->GetName()));
    }
    return out;
}

// Builds expected lists that hold bytes above 0x7F. A plain literal in a QStringList would be
// decoded as UTF-8, where a lone 0x99 or 0xC9 is not a valid character.
QStringList Latin1(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

} // namespace

TEST(StoreDefinition, VersionsOneAndTwoReadAlikeButOnlyTwoHasInformation)
{
    CAppTestFolders folders;
    const QString dir = folders.Path();
    for (int version : {1, 2}) {
        SDefinitionFixture f;
        f.version = version;
        f.light = 4, f.filter = 2, f.optics = 3;
        const QString path = dir + QStringLiteral("/v%1.PXD").arg(version);
        WriteBytes(path, DefinitionBytes(f));
        CPlexaStudioDef def;
        ASSERT_EQ(def.Load(path), CPlexaStudioDef::LoadResult::ok);
        EXPECT_EQ(def.GetName(), "Gel red");
        EXPECT_EQ(def.GetProtocol().GetName(), "Stored");
        // The fixture's single number comes back as an array of one element; the same holds for
        // filter and optics.
        EXPECT_EQ(def.GetLightRequirement(), std::vector<int32_t>{4});
        EXPECT_EQ(def.GetFilterRequirement(), std::vector<int32_t>{2});
        EXPECT_EQ(def.GetOpticsRequirement(), std::vector<int32_t>{3});
        EXPECT_EQ(def.GetTexts(), (QStringList{"Headline", "First paragraph", "Second"}));
        QRect thumb, preview;
        def.GetThumbnail().GetRect(thumb);
        def.GetPreview().GetRect(preview);
        EXPECT_EQ(thumb.size(), QSize(4, 2));
        EXPECT_EQ(preview.size(), QSize(6, 3));
        EXPECT_FALSE(def.GetPreview().Is12Bit()); // 8-bit pictures are not marked
        // Version 1 has no information, which reads as an empty text and not as a failed load.
        EXPECT_EQ(def.HasInformation(), version == 2);
        EXPECT_EQ(def.GetInformation(), version == 2 ? "About it" : "");
    }
}

TEST(StoreDefinition, ConstructionAndFailedReads)
{
    // The constructor leaves one light requirement of 0 and seven texts. A failed open below ends
    // differently: the light array has no element at all, while the seven texts stay.
    CPlexaStudioDef fresh;
    EXPECT_TRUE(fresh.GetName().isEmpty());
    EXPECT_TRUE(fresh.GetThumbnail().IsEmpty());
    EXPECT_EQ(fresh.GetThumbnail().GetLibraryImage(), -1);
    EXPECT_EQ(fresh.GetLightRequirement(), std::vector<int32_t>{0});
    EXPECT_EQ(fresh.GetTexts().size(), 7);

    CAppTestFolders folders;
    // A missing file: the arrays are emptied, the rest stays.
    CPlexaStudioDef missing;
    QString note;
    EXPECT_EQ(missing.Load(folders.Path() + "/none.PXD", &note), CPlexaStudioDef::LoadResult::notOpened);
    EXPECT_FALSE(missing.LoadFromFile(folders.Path() + "/none.PXD"));
    EXPECT_TRUE(missing.GetLightRequirement().empty());
    EXPECT_EQ(missing.GetTexts().size(), 7);

    // A damaged file (each cut of a whole one): refused with a note, nothing half read.
    const QByteArray whole = DefinitionBytes({});
    // The last cut lacks only three bytes, so nearly the whole file is there when the read fails.
    // The name and thumbnail must still be empty, which shows that a partly read definition is not
    // kept.
    for (qsizetype cut : {qsizetype(3), qsizetype(100), qsizetype(1500), whole.size() - 3}) {
        const QString path = folders.Path() + "/cut.PXD";
        WriteBytes(path, whole.left(cut));
        CPlexaStudioDef def;
        // The note is shared by all the cuts; without clearing it, the text from an earlier cut
        // would satisfy the check below.
        note.clear();
        EXPECT_EQ(def.Load(path, &note), CPlexaStudioDef::LoadResult::damaged) << cut;
        EXPECT_FALSE(note.isEmpty());
        EXPECT_TRUE(def.GetName().isEmpty());
        EXPECT_TRUE(def.GetThumbnail().IsEmpty());
    }
}

TEST(StoreDefinition, ListKeepsNameOrder)
{
    // Upper-case key, 0x99 read as a blank, bytes above 0x7F before ASCII,
    // equal keys in their order of arrival.
    EXPECT_EQ(SortedNames({"abd", "ABC DEF", "Abc"}), (QStringList{"Abc", "ABC DEF", "abd"}));
    // With 0x99 taken as a blank the keys are "ABC ABC", "ABC DEF" and "ABC!". The fifth letter
    // puts A before D, and the blank (0x20) sorts before the exclamation mark (0x21).
    EXPECT_EQ(SortedNames({"ABC!", "ABC DEF", "ABC\x99" "ABC"}), Latin1({"ABC\x99" "ABC", "ABC DEF", "ABC!"}));
    // Taken as a signed char, 0xC9 is -55 and comes before 'A' at 65; as an unsigned 201 it would
    // come last.
    EXPECT_EQ(SortedNames({"Apple", "\xC9" "cran", "Zed"}), Latin1({"\xC9" "cran", "Apple", "Zed"}));
    // "c" arrives last and has to go between "b" and "d", so this covers an insertion in the
    // middle as well as at the end.
    EXPECT_EQ(SortedNames({"a", "b", "d", "c"}), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SortedNames({"same", "SAME", "Same"}), (QStringList{"same", "SAME", "Same"}));

    CListPlexaStudioDef list;
    CPlexaStudioDef* d = nullptr;
    // Valid indexes run from 0 to count - 1. An empty list refuses 0, and a list of one refuses
    // both 1 and -1.
    EXPECT_FALSE(list.GetAt(0, d));
    list.AddSorted(std::make_unique<CPlexaStudioDef>());
    EXPECT_TRUE(list.GetAt(0, d));
    EXPECT_FALSE(list.GetAt(1, d));
    EXPECT_FALSE(list.GetAt(-1, d));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(StoreFolders, CategoriesAndDefinitionFiles)
{
    CAppTestFolders folders;
    const QString store = folders.Path() + "/PlexaStudio";
    QDir(store).mkpath("01Gels");
    QDir(store).mkpath("02Blots");
    QDir(store).mkpath(".hidden");
    QDir(store).mkpath("03Locked");
    // The folder can still be read and entered but not written to, and that alone keeps it out of
    // the categories.
    QFile::setPermissions(store + "/03Locked", QFile::ReadOwner | QFile::ExeOwner);
    WriteBytes(store + "/04File", "x");
    const auto categories = oz::store::ListCategories(store);
    // Two of the five entries remain: the dot folder, the folder without write permission and the
    // plain file drop out.
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].folder, "01Gels");
    // The leading digits set the order and are cut from the shown name, while folder keeps the
    // name on disk for building paths.
    EXPECT_EQ(categories[0].shown, "Gels");
    EXPECT_EQ(categories[1].shown, "Blots");
    EXPECT_TRUE(oz::store::ListCategories(folders.Path() + "/nowhere").empty());

    for (const char* name : {"b.PXD", "a.pxd", "c.txt", "d.PXD.bak"})
        WriteBytes(store + "/01Gels/" + name, "x");
    const QStringList files = oz::store::ListDefinitionFiles(store + "/01Gels");
    // The extension matches in either case but has to be the last one, so "d.PXD.bak" is left out.
    // The result holds full paths in name order, although b.PXD was written first.
    EXPECT_EQ(files, (QStringList{store + "/01Gels/a.pxd", store + "/01Gels/b.PXD"}));
    EXPECT_TRUE(oz::store::ListDefinitionFiles(store + "/02Blots").isEmpty());
    QFile::setPermissions(store + "/03Locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(StoreFolders, ProtocolFileNameStaysInTheWorkingFolder)
{
    // Separators and colons become underscores and leading dots go: "../../x" turns into ".._.._x"
    // and then "_.._x". A name with nothing left, such as "..", falls back to "Application".
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"Gel red", "Gel red_PlexaStd.prt"},
        {"../../x", "_.._x_PlexaStd.prt"},
        {"..\\..\\x", "_.._x_PlexaStd.prt"},
        {"c:\\windows\\x", "c__windows_x_PlexaStd.prt"},
        {"", "Application_PlexaStd.prt"},
        {"..", "Application_PlexaStd.prt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oz::store::ProtocolFileName(QString::fromLatin1(c.name)), QString::fromLatin1(c.file)) << c.name;
    CAppTestFolders folders;
    const QString path = oz::store::ProtocolFilePath("../../x");
    // absolutePath drops the file name, so this compares folders only: a name with parent steps
    // must land in the same one as the plain "y".
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(oz::store::ProtocolFilePath("y")).absolutePath());
}

TEST(StoreRequirements, AgainstCabinetProfiles)
{
    // The defaults describe a cabinet with no light table, no epi lights, no stored table type and
    // no filters. The rows below use aggregate initialisation, so the order of these fields
    // matters.
    struct Profile
    {
        int table = 0, epi = 0, stored = -1;
        bool uvEpi = false, fixedLens = false, lensKind4 = false;
        std::vector<int> filters;
    };
    const Profile bare{};
    const Profile uvTable{1, 0, -1, false, false, false, {}};
    const Profile epiKind2Table1{0, 2, 1, false, false, false, {}};
    const Profile epiKind2Table4{3, 2, 4, true, true, false, {1, 18}};
    const Profile fullEpi{0, 1, -1, false, false, true, {2}};
    // The expected array is -1 when all is met, or 0, 1 or 2 for light, filter or optics. A reason
    // of 0 does not mean success: light 10, filter 12 and optics 3 with a fixed lens are refused
    // without a text, so callers must look at array.
    const struct
    {
        const Profile* profile;
        int light, filter, optics;
        int array, reason;
    } cases[] = {
        {&bare, 0, 0, 0, -1, 0},
        {&bare, 1, 0, 0, 0, 794},
        {&uvTable, 1, 0, 0, -1, 0},
        {&uvTable, 2, 0, 0, 0, 795},
        {&epiKind2Table1, 3, 0, 0, -1, 0},
        {&epiKind2Table1, 4, 0, 0, 0, 797},
        {&epiKind2Table1, 5, 0, 0, 0, 798},
        {&epiKind2Table4, 5, 0, 0, -1, 0},
        {&epiKind2Table4, 6, 0, 0, -1, 0},
        {&epiKind2Table4, 7, 0, 0, 0, 800},
        {&epiKind2Table4, 2, 0, 0, -1, 0},
        {&fullEpi, 7, 0, 0, -1, 0},
        {&fullEpi, 8, 0, 0, 0, 814},
        {&epiKind2Table4, 9, 0, 0, -1, 0},
        {&bare, 10, 0, 0, 0, 0},
        {&epiKind2Table4, 0, 1, 0, -1, 0},
        {&epiKind2Table4, 0, 2, 0, 1, 802},
        {&epiKind2Table4, 0, 11, 0, -1, 0},
        {&fullEpi, 0, 11, 0, 1, 826},
        {&fullEpi, 0, 2, 0, -1, 0},
        {&fullEpi, 0, 12, 0, 1, 0},
        {&fullEpi, 0, 0, 1, -1, 0},
        {&bare, 0, 0, 1, 2, 811},
        {&epiKind2Table4, 0, 0, 2, -1, 0},
        {&bare, 0, 0, 2, 2, 812},
        {&bare, 0, 0, 3, -1, 0},
        {&epiKind2Table4, 0, 0, 3, 2, 0},
        {&bare, 1, 2, 2, 0, 794}, // light is tested first
    };
    for (const auto& c : cases) {
        // A new cabinet for each row keeps filters and lights of the row before from leaking in.
        CStoreCabinet cabinet;
        cabinet.lightTableType = c.profile->table;
        cabinet.epiKind = c.profile->epi;
        cabinet.storedTableType = c.profile->stored;
        cabinet.uvEpi = c.profile->uvEpi;
        cabinet.fixedLens = c.profile->fixedLens;
        cabinet.lensKind4 = c.profile->lensKind4;
        // Filters fill the slots from 1 upwards: {1, 18} puts id 1 in slot 1 and id 18 in slot 2.
        int slot = 1;
        for (int id : c.profile->filters) {
            cabinet.idSlots[slot] = {slot, uint8_t(id)};
            ++slot;
        }
        SDefinitionFixture f;
        f.light = c.light, f.filter = c.filter, f.optics = c.optics;
        CPlexaStudioDef def;
        ReadDefinition(f, def);
        const auto unmet = FirstUnmetRequirement(def, cabinet);
        EXPECT_EQ(unmet.array, c.array) << c.light << " " << c.filter << " " << c.optics;
        EXPECT_EQ(unmet.reasonText, c.reason) << c.light << " " << c.filter << " " << c.optics;
    }
    // A definition whose file did not open meets nothing (and reads no missing element).
    CPlexaStudioDef empty;
    empty.Load("/nonexistent/none.PXD");
    CStoreCabinet cabinet;
    // An empty light array counts as an unmet light requirement, unlike a stored requirement of 0,
    // which even the bare cabinet meets with -1.
    EXPECT_EQ(FirstUnmetRequirement(empty, cabinet).array, 0);
}
