#include "AppTestUtil.h"

#include "acquisition/app/FilterList.h"
#include "acquisition/app/UserConfigList.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace {

class ListTest : public ::testing::Test
{
protected:
    CAppTestFolders folders;
    CTestCabinet cabinet;
    CCabinetScope scope{cabinet};

    static std::vector<std::pair<int, int>> Ids(CListFilter& list)
    {
        std::vector<std::pair<int, int>> out;
        CFilterDef* e = nullptr;
        for (bool ok = list.GetFirst(e); ok; ok = list.GetNext(e))
            out.emplace_back(e->m_position, e->m_filterId);
        return out;
    }
    static QStringList Names(CListFilter& list)
    {
        QStringList out;
        CFilterDef* e = nullptr;
        for (bool ok = list.GetFirst(e); ok; ok = list.GetNext(e))
            out << e->m_name;
        return out;
    }
    template <class L, class... A> static QByteArray Store(L& list, A&... a)
    {
        CMemFile mem;
        CArchive ar(&mem, CArchive::store);
        list.SerializeList(ar, a...);
        ar.Close();
        return mem.Data();
    }
    template <class L, class... A> static void Load(L& list, const QByteArray& bytes, A&... a)
    {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        list.SerializeList(ar, a...);
    }
};

TEST_F(ListTest, DefaultFilterLists)
{
    CListFilter list;
    list.SetIdForm(true);
    list.BuildDefaultList(6);
    EXPECT_EQ(Ids(list), (std::vector<std::pair<int, int>>{{0, 1}, {1, 17}, {2, 17}, {3, 17}, {4, 17}, {5, 11}}));
    list.BuildDefaultList(4);
    EXPECT_EQ(Ids(list), (std::vector<std::pair<int, int>>{{0, 11}, {1, 1}, {2, 17}, {3, 17}}));
    EXPECT_EQ(Names(list).first(), QStringLiteral("Chemiluminescence"));

    list.SetIdForm(false);
    cabinet.lightingControl = true;
    list.BuildDefaultList(6);
    EXPECT_EQ(Names(list), (QStringList{"Ethidium Bromide (F590)", "", "", "", "", "Chemiluminescence"}));
    cabinet.lightingControl = false;
    list.BuildDefaultList(6);
    EXPECT_EQ(Names(list), (QStringList{"Ethidium Bromide (F590)", "", "", "", "Small sample (tray 1, 2, 3)",
                                        "Large sample"}));
    EXPECT_EQ(list.MapWheelPosition(4, true), 1);
    EXPECT_EQ(list.MapWheelPosition(0, true), 0);
    EXPECT_EQ(list.MapWheelPosition(4, false), 0);
    EXPECT_EQ(list.MapListIndex(1, true), 4);
    EXPECT_EQ(list.MapListIndex(9, true), 0);
    EXPECT_EQ(list.GetFilterName(5), QStringLiteral("Small sample (tray 1, 2, 3)"));
    QComboBox combo;
    list.FillCombo(combo, true);
    EXPECT_EQ(combo.count(), 3);
    list.FillCombo(combo, false);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Large sample"));
    int32_t id = 99;
    EXPECT_FALSE(list.GetFilterIdAt(0, id)); // former form

    CListFilter copy;
    copy.CopyFrom(list);
    EXPECT_EQ(Names(copy), Names(list));
    EXPECT_EQ(GetFilterNameById(14), QStringLiteral("Other 3"));
    EXPECT_EQ(GetFilterNameById(-5), QStringLiteral("No filter"));
}

TEST_F(ListTest, FilterListFileByteForByte)
{
    CListFilter list;
    list.AddTail(std::make_unique<CFilterDef>(0, QStringLiteral("EtBr")));
    list.AddTail(std::make_unique<CFilterDef>(1, int32_t(11)));
    bool ok = false;
    const QByteArray expected = CBytes()
                                    .i32(1).i32(2)
                                    .i32(2).i32(0).str("EtBr").i32(-1)
                                    .i32(2).i32(1).str("Chemiluminescence").i32(11)
                                    .data();
    EXPECT_EQ(Store(list, ok), expected);
    EXPECT_TRUE(ok);

    // A version-1 entry reads with id -1; loading appends.
    const QByteArray old = CBytes().i32(1).i32(1).i32(1).i32(3).str("Old").data();
    Load(list, old, ok);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(2)->m_filterId, -1);
    EXPECT_EQ(list.GetAt(2)->m_name, QStringLiteral("Old"));

    // Counts beyond the file, negative counts, cut files: refused, list unchanged.
    const QByteArray bad[] = {CBytes().i32(1).i32(1000).data(), CBytes().i32(1).i32(-2).data(),
                              expected.left(expected.size() - 1), expected.left(3)};
    for (const QByteArray& b : bad) {
        EXPECT_THROW(Load(list, b, ok), CArchiveException);
        EXPECT_EQ(list.GetCount(), 3);
    }
}

TEST_F(ListTest, FilterListInTheController)
{
    cabinet.lightingControl = true;
    cabinet.slotCount = 6;
    CListFilter list;
    list.SetIdForm(true);
    list.BuildDefaultList(6);
    bool ok = false;
    EXPECT_TRUE(Store(list, ok).isEmpty()); // the controller took it; the archive is not touched
    EXPECT_TRUE(ok);
    EXPECT_TRUE(cabinet.indexMarker);
    EXPECT_EQ(cabinet.idSlots[6], (std::pair<int, uint8_t>{5, 11}));

    CListFilter back;
    cabinet.tableMarker = true;
    back.ReadFromController(ok, false);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(back.IsIdForm());
    EXPECT_EQ(Ids(back), Ids(list));
    back.ReadFromController(ok, false); // the id form replaces
    EXPECT_EQ(back.GetCount(), 6);

    // Former form: read twice, the entries double.
    for (int s = 1; s <= 6; ++s)
        cabinet.formerSlots[s] = {s - 1, QStringLiteral("F%1").arg(s)};
    CListFilter former;
    former.ReadFromController(ok, true);
    former.ReadFromController(ok, true);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(former.IsIdForm());
    EXPECT_EQ(former.GetCount(), 12);
    // A failed slot empties the list.
    cabinet.failSlot = 3;
    former.ReadFromController(ok, true);
    EXPECT_FALSE(ok);
    EXPECT_EQ(former.GetCount(), 0);

    // Writing fails as a whole when the marker cannot be written, in either form.
    cabinet.failSlot = 0;
    cabinet.failMarkerWrite = true;
    cabinet.idSlots.clear();
    list.WriteToController(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(cabinet.idSlots.empty());
    back.SetIdForm(false);
    back.WriteToController(ok);
    EXPECT_FALSE(ok);
    // The failed controller write falls back to the archive.
    const QByteArray stored = Store(list, ok);
    EXPECT_FALSE(ok);
    // version and count, then six entries of version, position, name and id.
    EXPECT_EQ(stored.size(), 8 + 6 * 13 + GetFilterNameById(1).size() + 4 * GetFilterNameById(17).size() +
                                 GetFilterNameById(11).size());
    // A later slot that fails: the others are still written.
    cabinet.failMarkerWrite = false;
    cabinet.failSlot = 2;
    list.WriteToController(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(cabinet.idSlots.count(6), 1u);
    EXPECT_EQ(cabinet.idSlots.count(2), 0u);
}

TEST_F(ListTest, ConfigurationListFileByteForByte)
{
    const QString protocol = folders.Path() + QStringLiteral("/gel.prt");
    WriteBytes(protocol, "x");
    CListUserConfig list;
    list.BuildDefaultList();
    EXPECT_EQ(list.GetCount(), 1);
    list.Add(std::make_unique<CUserConfigDef>(QStringLiteral("gel"), protocol, QStringLiteral("Alice"), -1));
    EXPECT_EQ(list.GetCount(), 1); // the placeholder was replaced
    list.Add(std::make_unique<CUserConfigDef>(QStringLiteral("blot"), QString(), QStringLiteral("Bob"), 4));
    list.Add(std::make_unique<CUserConfigDef>(QStringLiteral("gone"), QString(), QString(), 0));
    list.RemoveAt(2);
    bool changed = true;
    const QByteArray p = protocol.toLatin1();
    const QByteArray expected = CBytes()
                                    .i32(2).i32(2)
                                    .i32(2).str(p.constData()).str("gel").str("Alice").i32(0)
                                    .i32(2).str("").str("blot").str("Bob").i32(4)
                                    .data();
    EXPECT_EQ(Store(list, changed), expected);
    EXPECT_FALSE(changed);
    EXPECT_EQ(list.FindByName(QStringLiteral("blot")), 1);
    EXPECT_EQ(list.FindByName(QStringLiteral("nothing")), 0);
    EXPECT_EQ(list.GetConfigFile(0), protocol);
    QString name, file, user;
    int32_t avatar = -9;
    EXPECT_TRUE(list.GetConfig(1, name, file, user, avatar));
    EXPECT_EQ(name, QStringLiteral("blot"));
    EXPECT_EQ(avatar, 4);

    // Loading drops an entry whose file has gone; an empty file survives; a
    // version-1 entry has no user name.
    CListUserConfig read;
    const QByteArray withMissing = CBytes()
                                       .i32(2).i32(3)
                                       .i32(2).str("/no/such.prt").str("lost").str("X").i32(1)
                                       .i32(1).str("").str("old")
                                       .i32(2).str(p.constData()).str("gel").str("Alice").i32(2)
                                       .data();
    Load(read, withMissing, changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetAt(0)->m_name, QStringLiteral("old"));
    EXPECT_EQ(read.GetAt(0)->m_userName, QString());
    EXPECT_EQ(read.GetAt(0)->m_avatar, 0);

    // Only a missing file: the placeholder.
    Load(read, CBytes().i32(2).i32(1).i32(2).str("/no/such.prt").str("lost").str("").i32(0).data(), changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(read.GetAt(0)->m_name, QStringLiteral("Default configuration"));

    // Refused files leave the list as it was.
    const QByteArray bad[] = {CBytes().i32(2).i32(70000).data(), CBytes().i32(2).i32(-1).data(),
                              expected.left(expected.size() - 2)};
    for (const QByteArray& b : bad) {
        EXPECT_THROW(Load(list, b, changed), CArchiveException);
        EXPECT_EQ(list.GetCount(), 3);
    }
    EXPECT_EQ(list.CountVisible(true), 2);
    list.GetAt(0)->m_shown = false;
    EXPECT_EQ(list.CountVisible(true), 1);
    EXPECT_EQ(list.GetConfigFile(0), QString()); // quirk of the kept index: the hidden entry's slot
    EXPECT_EQ(list.CountVisible(false), 2);
}

} // namespace
