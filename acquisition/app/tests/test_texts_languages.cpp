#include "AppTestUtil.h"

#include "acquisition/app/LanguageList.h"
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace {

class LanguageTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString texts;
    std::unique_ptr<CSettingsStore> store;

    void SetUp() override
    {
        texts = dir.path() + QStringLiteral("/texts");
        QDir().mkpath(texts);
        const QString shipped = QString::fromLocal8Bit(qgetenv("OZ_SOURCE_DIR")) + QStringLiteral("/resources/texts/");
        QFile::copy(shipped + QStringLiteral("ozmira.ENU.texts"), texts + QStringLiteral("/ozmira.ENU.texts"));
        QFile::copy(shipped + QStringLiteral("ozmira.ENU.colours"), texts + QStringLiteral("/ozmira.ENU.colours"));
        oz::SetTextsFolder(texts);
        store = std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(dir.path() + QStringLiteral("/s.ini")));
    }
    void TearDown() override { oz::SetTextsFolder(QString()); }

    void AddPack(const char* abbreviation, bool withColours = true)
    {
        const QString base = texts + QStringLiteral("/ozmira.") + QLatin1String(abbreviation);
        WriteBytes(base + QStringLiteral(".texts"), "169\tG\xC3\xA9n\xC3\xA9ral\n");
        if (withColours)
            WriteBytes(base + QStringLiteral(".colours"), "130\tDEF_COL_LOW COLONY\t1 2 3\n");
    }
    CLanguageList& List(CLanguageList& list, uint16_t stored)
    {
        list.SetSettingsStore(store.get());
        list.SetSystemLanguages({0, 0, 0, 0});
        if (stored)
            store->WriteProfileInt(QString(), QStringLiteral("LanguageId"), stored);
        return list;
    }
};

TEST_F(LanguageTest, StoredLanguageWithItsPack)
{
    AddPack("FRA");
    CLanguageList list;
    ASSERT_TRUE(List(list, 0x040C).ChooseLanguage());
    EXPECT_EQ(list.GetChosenLanguage(), 0x040C);
    EXPECT_EQ(list.GetLoadedPack(), QStringLiteral("FRA"));
    EXPECT_EQ(list.LoadText(169), QString::fromUtf8("G\xC3\xA9n\xC3\xA9ral"));
    EXPECT_EQ(list.LoadText(254), QString()); // no fall-back to the own table
    EXPECT_EQ(list.GetResourceColour(130), 1u + 256u * 2 + 65536u * 3);
    EXPECT_EQ(list.GetResourceColour(447), 0u);
    list.SetChosenLanguage(CLanguageList::kOwnLanguage);
    ASSERT_TRUE(list.LoadLanguageLibrary());
    EXPECT_EQ(list.GetLoadedPack(), QString());
    EXPECT_EQ(list.LoadText(169), QStringLiteral("General"));
}

TEST_F(LanguageTest, FallBacksEndAtTheOwnLanguage)
{
    struct Case { uint16_t stored; uint16_t system; uint16_t chosen; };
    const Case cases[] = {
        {0x040C, 0, CLanguageList::kOwnLanguage}, // no French pack: 0x040C, 0x000C fail, then the own
        {0x0809, 0, CLanguageList::kOwnLanguage}, // 0x0809, 0x0009 fail, 0x0409 is the own language
    };
    for (const Case& c : cases) {
        CLanguageList list;
        ASSERT_TRUE(List(list, c.stored).ChooseLanguage());
        EXPECT_EQ(list.GetChosenLanguage(), c.chosen);
        EXPECT_EQ(list.GetLoadedPack(), QString());
        EXPECT_EQ(list.GetResourceColour(130), 0x00FF00u); // colour 130: 0, 255, 0
    }
    // The sub-language fall-back: French (Canada) asked, French (France) shipped.
    AddPack("FRA");
    CLanguageList list;
    List(list, 0x0C0C);
    list.SetChosenLanguage(0x0C0C);
    EXPECT_TRUE(list.TryLanguage());
    EXPECT_EQ(list.GetChosenLanguage(), 0x040C);
    // A system language source is used when the stored one fails.
    CLanguageList second;
    second.SetSettingsStore(store.get());
    store->WriteProfileInt(QString(), QStringLiteral("LanguageId"), 0x0407);
    second.SetSystemLanguages({0, 0x040C, 0, 0});
    ASSERT_TRUE(second.ChooseLanguage());
    EXPECT_EQ(second.GetLoadedPack(), QStringLiteral("FRA"));
}

TEST_F(LanguageTest, LanguageArrayMenuAndCommands)
{
    AddPack("FRA");
    AddPack("DEU", false); // a pack without its colour table is not offered
    WriteBytes(texts + QStringLiteral("/ozmira.XYZ.texts"), "1\tx\n");
    CLanguageList list;
    List(list, 0).ChooseLanguage();
    const auto menu = list.UpdateLanguageMenu();
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(list.GetLanguages(), (std::vector<uint16_t>{0x0409, 0x040C}));
    EXPECT_EQ(menu.checkedCommand, CLanguageList::kFirstMenuCommand);
    EXPECT_EQ(menu.items[1].text, GetLanguageName(0x040C));

    QComboBox combo;
    list.FillLanguageCombo(combo);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentIndex(), 0);

    // The chosen language again: only "LanguageId" is rewritten.
    list.OnLanguageCommand(CLanguageList::kFirstMenuCommand, true);
    EXPECT_EQ(store->GetProfileInt(QString(), QStringLiteral("LanguageId"), 0), 0x0409);
    EXPECT_EQ(list.GetLoadedPack(), QString());
    list.OnLanguageCommand(CLanguageList::kFirstMenuCommand + 1, true);
    EXPECT_EQ(store->GetProfileInt(QString(), QStringLiteral("LanguageId"), 0), 0x040C);
    EXPECT_EQ(list.GetLoadedPack(), QStringLiteral("FRA"));
    list.OnLanguageCommand(CLanguageList::kFirstMenuCommand + 5, true); // outside the array
    EXPECT_EQ(list.GetLoadedPack(), QStringLiteral("FRA"));
}

TEST_F(LanguageTest, DamagedPackKeepsThePreviousOne)
{
    AddPack("FRA");
    WriteBytes(texts + QStringLiteral("/ozmira.DEU.texts"), "no tab here\n");
    WriteBytes(texts + QStringLiteral("/ozmira.DEU.colours"), "");
    CLanguageList list;
    List(list, 0x040C).ChooseLanguage();
    list.SetChosenLanguage(0x0407);
    EXPECT_FALSE(list.LoadLanguageLibrary());
    EXPECT_EQ(list.GetLoadedPack(), QStringLiteral("FRA"));
    EXPECT_EQ(GetLanguageName(0x7777), QStringLiteral("30583 - ???"));
}

} // namespace
