/*
 * Chooses the interface language, loads its text and colour tables and answers lookups by number.
 * ChooseLanguage runs through the candidate languages, TryLanguage widens each one to related
 * identifiers, and LoadLanguageLibrary either loads a pack or drops it in favour of the own
 * tables. The lookups use the pack while one is held and otherwise load the own tables on first
 * need. RefreshLanguageArray scans the installed packs for the combos and the menu, and
 * OnLanguageCommand turns a menu command back into a language through that same array. The free
 * functions at the end serve the rest of the program from one installed list.
 */
#include "acquisition/app/LanguageList.h"
#include "platform/ui/Controls.h"

#include "platform/settings/SettingsStore.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/texts/TableError.h"
#include "platform/texts/TableFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <array>

namespace {

// One row links the numeric identifier, the abbreviation used in pack file names and the locale
// name given to QLocale. Row order matters: LanguageFromLocaleName takes the first match, so the
// default form of a language must precede its variants.
struct SLanguage
{
    uint16_t id;
    const char* abbreviation;
    const char* locale;
};

// The languages whose packs the program can name (Windows identifiers and
// their abbreviated names).
constexpr std::array<SLanguage, 40> kLanguages = {{
    {0x0409, "ENU", "en_US"}, {0x0809, "ENG", "en_GB"}, {0x0C09, "ENA", "en_AU"}, {0x1009, "ENC", "en_CA"},
    {0x040C, "FRA", "fr_FR"}, {0x080C, "FRB", "fr_BE"}, {0x0C0C, "FRC", "fr_CA"}, {0x100C, "FRS", "fr_CH"},
    {0x0407, "DEU", "de_DE"}, {0x0807, "DES", "de_CH"}, {0x0C07, "DEA", "de_AT"}, {0x0410, "ITA", "it_IT"},
    {0x0C0A, "ESN", "es_ES"}, {0x080A, "ESM", "es_MX"}, {0x040A, "ESP", "es_ES"}, {0x0416, "PTB", "pt_BR"},
    {0x0816, "PTG", "pt_PT"}, {0x0413, "NLD", "nl_NL"}, {0x0813, "NLB", "nl_BE"}, {0x0411, "JPN", "ja_JP"},
    {0x0804, "CHS", "zh_CN"}, {0x0404, "CHT", "zh_TW"}, {0x0412, "KOR", "ko_KR"}, {0x0419, "RUS", "ru_RU"},
    {0x0415, "PLK", "pl_PL"}, {0x041D, "SVE", "sv_SE"}, {0x0406, "DAN", "da_DK"}, {0x0414, "NOR", "nb_NO"},
    {0x040B, "FIN", "fi_FI"}, {0x0405, "CSY", "cs_CZ"}, {0x040E, "HUN", "hu_HU"}, {0x041F, "TRK", "tr_TR"},
    {0x0408, "ELL", "el_GR"}, {0x0418, "ROM", "ro_RO"}, {0x041B, "SKY", "sk_SK"}, {0x0424, "SLV", "sl_SI"},
    {0x0422, "UKR", "uk_UA"}, {0x040D, "HEB", "he_IL"}, {0x0401, "ARA", "ar_SA"}, {0x041E, "THA", "th_TH"},
}};

const SLanguage* FindLanguage(uint16_t id)
{
    for (const auto& l : kLanguages)
        if (l.id == id)
            return &l;
    return nullptr;
}

// Not owned; the destructor of CLanguageList clears it if it still points to the dying object.
CLanguageList* g_appLanguages = nullptr;

} // namespace

QString LanguageAbbreviation(uint16_t language)
{
    const SLanguage* l = FindLanguage(language);
    return l ? QString::fromLatin1(l->abbreviation) : QString();
}

uint16_t LanguageFromAbbreviation(const QString& abbreviation)
{
    for (const auto& l : kLanguages)
        if (abbreviation.compare(QLatin1String(l.abbreviation), Qt::CaseInsensitive) == 0)
            return l.id;
    return 0;
}

// Tries the full name first, then the language part alone. "de-LU" becomes "de_LU", matches no row
// in full, and then "de" finds the first German row, 0x0407. "es_ES" stands in two rows and yields
// the earlier one, 0x0C0A.
uint16_t LanguageFromLocaleName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('-'), QLatin1Char('_'));
    for (const auto& l : kLanguages)
        if (n.compare(QLatin1String(l.locale), Qt::CaseInsensitive) == 0)
            return l.id;
    // A language without territory: its first (default) form.
    const QString primary = n.section(QLatin1Char('_'), 0, 0);
    for (const auto& l : kLanguages)
        if (primary.compare(QString::fromLatin1(l.locale).section(QLatin1Char('_'), 0, 0), Qt::CaseInsensitive) == 0)
            return l.id;
    return 0;
}

QString GetLanguageName(uint16_t language)
{
    if (const SLanguage* l = FindLanguage(language)) {
        const QLocale locale(QString::fromLatin1(l->locale));
        QString name = locale.nativeLanguageName();
        // QLocale falls back to the C locale for a name it does not know, and that must not pass
        // as a language name.
        if (!name.isEmpty() && locale.language() != QLocale::C)
            return name;
        name = QLocale::languageToString(locale.language());
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("%1 - ???").arg(language);
}

CLanguageList::CLanguageList(const QString& program)
    : m_program(program)
{
}

CLanguageList::~CLanguageList()
{
    FreeLanguageLibrary();
    if (g_appLanguages == this)
        g_appLanguages = nullptr;
}

std::vector<uint16_t> CLanguageList::SystemLanguages() const
{
    if (m_systemLanguagesSet)
        return m_systemLanguages;
    const QLocale system = QLocale::system();
    const QStringList ui = system.uiLanguages();
    const uint16_t uiLanguage = ui.isEmpty() ? 0 : LanguageFromLocaleName(ui.first());
    const uint16_t language = LanguageFromLocaleName(system.name());
    // Qt supplies two sources for the four places, so each one appears twice. A repeat only costs
    // another attempt, since ChooseLanguage stops at the first success.
    return {uiLanguage, uiLanguage, language, language};
}

// Loads both tables into local objects and replaces the members only when both have succeeded. A
// failed attempt therefore leaves the previous pack in use, and texts and colours always belong to
// the same language.
bool CLanguageList::LoadPack(const QString& abbreviation)
{
    auto texts = std::make_unique<oz::CStringTable>();
    auto colours = std::make_unique<oz::CColourTable>();
    try {
        texts->Load(oz::TextTablePath(m_program, abbreviation));
        colours->Load(oz::ColourTablePath(m_program, abbreviation));
    } catch (const oz::CTableError&) {
        return false; // a pack that is missing or damaged is not loaded
    }
    m_packTexts = std::move(texts);
    m_packColours = std::move(colours);
    m_loadedPack = abbreviation;
    return true;
}

bool CLanguageList::LoadLanguageLibrary()
{
    // The own language needs no pack: dropping the current one sends lookups to the own tables.
    // This path cannot fail, even if those tables are missing.
    if (m_chosen == m_ownLanguage) {
        FreeLanguageLibrary();
        return true;
    }
    const QString abbreviation = LanguageAbbreviation(m_chosen);
    if (abbreviation.isEmpty())
        return false;
    return LoadPack(abbreviation);
}

void CLanguageList::FreeLanguageLibrary()
{
    m_packTexts.reset();
    m_packColours.reset();
    m_loadedPack.clear();
}

// Tries the chosen identifier, then its primary language alone, then that with the default
// sub-language. For 0x080C these are 0x080C, 0x000C and 0x040C, so a Belgian French request can
// end with the French pack. On success m_chosen holds the identifier that loaded, which may differ
// from the one asked for; on failure it holds the last one tried.
bool CLanguageList::TryLanguage()
{
    if (m_chosen == 0)
        return false;
    // Kept aside because the attempts below overwrite m_chosen.
    const uint16_t asked = m_chosen;
    if (LoadLanguageLibrary())
        return true;
    if (asked > 1023) {
        m_chosen = asked & 0x3FF;
        if (LoadLanguageLibrary())
            return true;
    }
    // Skipped when the sub-language is already 1, as the first attempt covered that identifier.
    if ((asked >> 10) != 1) {
        m_chosen = (asked & 0x3FF) | 0x400;
        if (LoadLanguageLibrary())
            return true;
    }
    return false;
}

bool CLanguageList::ChooseLanguage()
{
    std::vector<uint16_t> sources;
    // The stored choice comes before the system's languages. A missing store or value gives 0,
    // which TryLanguage rejects at once.
    sources.push_back(m_store ? uint16_t(m_store->GetProfileInt(QString(), QStringLiteral("LanguageId"), 0)) : 0);
    for (uint16_t l : SystemLanguages())
        sources.push_back(l);
    for (uint16_t l : sources) {
        m_chosen = l;
        if (TryLanguage())
            return true;
    }
    // Last resort, which always succeeds because the own language loads no pack.
    m_chosen = m_ownLanguage;
    return TryLanguage();
}

// Loads the own tables on first use, from const lookups, which is why the members are mutable.
// m_ownTexts doubles as the "already tried" mark: it is set before loading, so a failed load is
// not repeated at every lookup. The two loads are guarded separately, so a missing colour table
// does not cost the texts.
void CLanguageList::EnsureOwnTables() const
{
    if (m_ownTexts)
        return;
    m_ownTexts = std::make_unique<oz::CStringTable>();
    m_ownColours = std::make_unique<oz::CColourTable>();
    try {
        m_ownTexts->Load(oz::TextTablePath(m_program));
    } catch (const oz::CTableError&) {
        // No own table: every text loads empty.
    }
    try {
        m_ownColours->Load(oz::ColourTablePath(m_program));
    } catch (const oz::CTableError&) {
    }
}

QString CLanguageList::LoadText(uint32_t number) const
{
    if (m_packTexts)
        return m_packTexts->Text(number);
    EnsureOwnTables();
    return m_ownTexts->Text(number);
}

uint32_t CLanguageList::GetResourceColour(uint32_t number) const
{
    if (m_packColours)
        return m_packColours->ColourRef(number);
    EnsureOwnTables();
    return m_ownColours->ColourRef(number);
}

// Puts the own language first, without looking for its files, then the usable packs in order of
// file name. The combos and the menu rely on this order, since a row or command number is an index
// into m_languages.
void CLanguageList::RefreshLanguageArray()
{
    m_languages.clear();
    if (m_ownLanguage != 0)
        m_languages.push_back(m_ownLanguage);
    // Packs: "<program>.???.texts" with a colour table beside it.
    const QDir dir(oz::TextsFolder());
    const QStringList files =
        dir.entryList({m_program + QStringLiteral(".???.texts")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files) {
        // Skips the program name and the dot: in "ozmira.FRA.texts" the three characters from
        // index 7 are "FRA".
        const QString abbreviation = file.mid(m_program.size() + 1, 3);
        const uint16_t language = LanguageFromAbbreviation(abbreviation);
        // Unknown abbreviations have no identifier to choose, and the own language is already in
        // the list.
        if (language == 0 || language == m_ownLanguage)
            continue;
        // LoadPack needs both tables, so a pack without colours is not offered.
        if (!QFileInfo::exists(oz::ColourTablePath(m_program, abbreviation)))
            continue;
        m_languages.push_back(language);
    }
}

void CLanguageList::FillLanguageCombo(QComboBox& combo)
{
    RefreshLanguageArray();
    combo.clear();
    for (uint16_t language : m_languages) {
        combo.addItem(GetLanguageName(language));
        if (language == m_chosen) {
            combo.setCurrentIndex(combo.count() - 1);
            combo.setCurrentText(GetLanguageName(language));
        }
    }
}

void CLanguageList::FillLanguageCombo(CComboBox& combo)
{
    RefreshLanguageArray();
    combo.ResetContent();
    for (uint16_t language : m_languages) {
        combo.AddString(GetLanguageName(language));
        // Selects the row just added, which relies on the combo appending strings rather than
        // sorting them.
        if (language == m_chosen)
            combo.SetCurSel(combo.GetCount() - 1);
    }
}

CLanguageList::SMenu CLanguageList::UpdateLanguageMenu(unsigned firstCommand)
{
    RefreshLanguageArray();
    SMenu menu;
    for (size_t i = 0; i < m_languages.size(); ++i) {
        // With the default first command 0x6F00 the third language gets 0x6F02. OnLanguageCommand
        // subtracts the same base, so both calls must use the same firstCommand and the array must
        // not change between them.
        const unsigned command = firstCommand + unsigned(i);
        menu.items.push_back({command, GetLanguageName(m_languages[i])});
        if (m_languages[i] == m_chosen)
            menu.checkedCommand = command;
    }
    return menu;
}

void CLanguageList::OnLanguageCommand(unsigned command, bool loadNow, unsigned firstCommand)
{
    // The first test keeps the unsigned subtraction from wrapping; the second rejects commands
    // past the last language.
    if (command < firstCommand || command - firstCommand >= m_languages.size())
        return;
    const uint16_t language = m_languages[command - firstCommand];
    // Stored before loading because ChooseLanguage reads the choice back from the store. Without
    // loadNow the choice takes effect the next time ChooseLanguage runs.
    if (m_store)
        m_store->WriteProfileInt(QString(), QStringLiteral("LanguageId"), language);
    if (language == m_chosen)
        return;
    if (loadNow)
        ChooseLanguage();
}

QString AppLoadText(uint32_t number)
{
    if (g_appLanguages)
        return g_appLanguages->LoadText(number);
    // Created at the first call made without an installed list. No language is ever chosen on it,
    // so it holds no pack and answers from the own tables.
    static CLanguageList own; // the own English tables
    return own.LoadText(number);
}

uint32_t AppResourceColour(uint32_t number)
{
    if (g_appLanguages)
        return g_appLanguages->GetResourceColour(number);
    static CLanguageList own;
    return own.GetResourceColour(number);
}

void SetAppLanguages(CLanguageList* languages)
{
    g_appLanguages = languages;
}
