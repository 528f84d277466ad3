#pragma once
// Translated texts, skin colours and the interface language.
//
// Every visible text is loaded by number and every skin colour by number from
// the current language: the language pack of the chosen interface language
// when one is loaded, else the program's own English tables. A language pack
// is the pair of table files "<program>.<ABBR>.texts" and
// "<program>.<ABBR>.colours" in the texts folder beside the program, ABBR being
// the three-letter abbreviated name of its language (FRA, DEU, ...); the
// program's own tables are those of ENU (English, United States, 0x0409).
// Language identifiers are 16-bit: bits 0 to 9 the primary language, bits 10
// to 15 the sub-language (1 the default one).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CSettingsStore;
class QComboBox;
class CComboBox;

namespace oz {
class CStringTable;
class CColourTable;
}

// The three-letter abbreviation of a language identifier; empty when unknown.
QString LanguageAbbreviation(uint16_t language);
// The identifier of a three-letter abbreviation (any case); 0 when unknown.
uint16_t LanguageFromAbbreviation(const QString& abbreviation);
// The identifier of a locale name ("fr-FR", "fr_FR", "en"); 0 when unknown.
uint16_t LanguageFromLocaleName(const QString& name);
// The display name of a language: its native name, else "%u - ???".
QString GetLanguageName(uint16_t language);

class CLanguageList
{
public:
    static constexpr uint16_t kOwnLanguage = 0x0409;
    static constexpr unsigned kFirstMenuCommand = 0x6F00;

    // program: the base name of the table files ("ozmira").
    explicit CLanguageList(const QString& program = QStringLiteral("ozmira"));
    ~CLanguageList();
    CLanguageList(const CLanguageList&) = delete;
    CLanguageList& operator=(const CLanguageList&) = delete;

    // The store of "LanguageId" (directly under the application key); the
    // caller keeps it alive. Null: the value reads as 0 and is not written.
    void SetSettingsStore(CSettingsStore* store) { m_store = store; }
    // The system's language sources in the order of the start-up choice: the
    // user's interface language, the system's interface language, the user's
    // default language, the system's default language (0 where none). By
    // default taken from the system locale.
    void SetSystemLanguages(const std::vector<uint16_t>& languages)
    {
        m_systemLanguages = languages;
        m_systemLanguagesSet = true;
    }

    // ---- Start-up choice and loading
    bool ChooseLanguage();
    bool TryLanguage();
    bool LoadLanguageLibrary();
    void FreeLanguageLibrary();

    uint16_t GetOwnLanguage() const { return m_ownLanguage; }
    uint16_t GetChosenLanguage() const { return m_chosen; }
    void SetChosenLanguage(uint16_t language) { m_chosen = language; }
    // The abbreviation of the loaded pack; empty while the own tables are used.
    QString GetLoadedPack() const { return m_loadedPack; }

    // ---- Texts and colours of the current language
    // The text of that number; empty when the current language lacks it (no
    // fall-back to the own tables while a pack is loaded).
    QString LoadText(uint32_t number) const;
    // red + 256 green + 65536 blue; 0 (black) when the current language lacks it.
    uint32_t GetResourceColour(uint32_t number) const;

    // ---- Installed languages and the language menu
    void RefreshLanguageArray();
    const std::vector<uint16_t>& GetLanguages() const { return m_languages; }
    void FillLanguageCombo(QComboBox& combo);
    void FillLanguageCombo(CComboBox& combo);

    struct SMenuItem
    {
        unsigned command;
        QString text;
    };
    struct SMenu
    {
        std::vector<SMenuItem> items;
        unsigned checkedCommand = 0; // 0: none checked
    };
    // The "Language" sub-menu: one item per installed language, commands from
    // firstCommand; the item of the chosen language is checked.
    SMenu UpdateLanguageMenu(unsigned firstCommand = kFirstMenuCommand);
    // The user picked a language (menu command or settings page).
    void OnLanguageCommand(unsigned command, bool loadNow, unsigned firstCommand = kFirstMenuCommand);

private:
    bool LoadPack(const QString& abbreviation);
    void EnsureOwnTables() const;
    std::vector<uint16_t> SystemLanguages() const;

    QString m_program;
    CSettingsStore* m_store = nullptr;
    std::vector<uint16_t> m_languages;
    std::vector<uint16_t> m_systemLanguages;
    bool m_systemLanguagesSet = false;
    uint16_t m_ownLanguage = kOwnLanguage;
    uint16_t m_chosen = 0;
    QString m_loadedPack;
    std::unique_ptr<oz::CStringTable> m_packTexts;
    std::unique_ptr<oz::CColourTable> m_packColours;
    mutable std::unique_ptr<oz::CStringTable> m_ownTexts;
    mutable std::unique_ptr<oz::CColourTable> m_ownColours;
};

// The texts and colours of the application: those of the installed language
// list, else the own English tables.
QString AppLoadText(uint32_t number);
uint32_t AppResourceColour(uint32_t number);
// Installs the language list that AppLoadText answers from (null: the own
// tables). The caller keeps it alive.
void SetAppLanguages(CLanguageList* languages);
