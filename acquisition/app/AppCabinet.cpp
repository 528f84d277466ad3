// Cabinet description and application services of the application home.
#include "acquisition/app/AppHome.h"
#include "platform/ui/Controls.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/Util.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <initializer_list>

namespace {

// Maps a combo row to a catalogue id. Each id from 0 to 18 occurs exactly once, so the mapping
// also works backwards: row 3 holds id 6, and id 18 is found at row 11. The fallback id 17 is the
// last row.
constexpr int32_t kCatalogueOrder[19] = {0, 2, 3, 6, 1, 4, 7, 5, 8, 10, 9, 18, 11, 12, 13, 14, 15, 16, 17};

// Exact, case-sensitive comparison, which is why the lists below carry both "UV Fluorescence" and
// "UV fluorescence" spellings.
bool OneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// Prefix comparison, so a name with something appended, such as "_Nimbra 2", matches "_Nimbra"
// here but not in OneOf.
bool BeginsWithOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name.startsWith(QLatin1String(n)))
            return true;
    return false;
}

// The single and double underscore lists cannot match each other's names, even by prefix: the
// second character of "__Nimbra" is an underscore, that of "_Nimbra" a letter.
#define SINGLE_NAMES "_Nimbra", "_Chemiluminescence", "_Conversion screen", "_UV Fluorescence", "_UV fluorescence", "_Blot Marker"
#define DOUBLE_NAMES "__Nimbra", "__Chemiluminescence", "__Conversion screen", "__UV Fluorescence", "__UV fluorescence", "__Blot Marker"
#define FILTER_NAMES "Iriset Red", "Iriset Green", "Iriset Blue", "Iriset IR", "Iriset Near Infrared"
#define DASH_NAMES "-Iriset Red", "-Iriset Green", "-Iriset Blue", "-Iriset IR", "-Iriset Near Infrared"
#define BASIC_NAMES "Conversion screen", "Nimbra", "UV fluorescence", "Chemiluminescence", "Blot Marker"

// Appends in the given order without clearing, so the callers can build one list from several
// calls. The row order matters wherever a row index is turned back into a code.
void AddTexts(QComboBox& combo, const CAppHome& home, std::initializer_list<uint32_t> numbers)
{
    for (uint32_t n : numbers)
        combo.addItem(home.LoadText(n));
}

} // namespace

// ---- Cabinet and version

void CAppHome::GetCabinetModelName(QString& product, QString& suffix)
{
    CCabinetAccess& cab = AppCabinet();
    if (!cab.IsCameraReady()) {
        product = QStringLiteral("Ozmira");
        suffix.clear();
        if (cab.ConnectController())
            (void)cab.HasMotorizedZoom();
        return;
    }
    // A type without a case leaves product and suffix as they came in, and type 13 sets only the
    // product, so callers pass in empty strings.
    const int type = cab.GetCameraType();
    // The zoom can only be asked through the controller. Without a connection the motorised name
    // is assumed, so type 3 reads " QN4" until the controller answers.
    auto byZoom = [&](const char* zoom, const char* swiftel) {
        if (!cab.ConnectController())
            return QString::fromLatin1(zoom);
        return QString::fromLatin1(cab.HasMotorizedZoom() ? zoom : swiftel);
    };
    switch (type) {
    case 1: product = QStringLiteral("Tarvo"), suffix.clear(); break;
    case 2: product = QStringLiteral("SuperTarvo"), suffix = byZoom(" QN4", " QN4 Swiftel"); break;
    case 3: product = QStringLiteral("Pellix"), suffix = byZoom(" QN4", " QN4 Swiftel"); break;
    case 4: product = QStringLiteral("Pellix"), suffix = byZoom(" QN5", " QN5 Swiftel"); break;
    case 5:
        product = QStringLiteral("Corvane");
        suffix = (!cab.ConnectController() || cab.HasMotorizedZoom()) ? QStringLiteral(" KR2") : QStringLiteral(" KR2 Swiftel");
        break;
    case 6: product = QStringLiteral("Corvane"), suffix = byZoom(" QN5", " QN5 Swiftel"); break;
    case 12:
        product = QStringLiteral("Aurel");
        if (cab.ConnectController())
            suffix = cab.HasFixedLens() ? QStringLiteral("ML3 Swiftel") : QStringLiteral("QA5 XT");
        else {
            // With no controller the lens cannot be asked, so the number of filter slots picks the
            // name: 4, 6 or anything else.
            const int wheel = cab.GetFilterSlotCount();
            suffix = wheel == 4 ? QStringLiteral(" Vento 3 S ") : wheel == 6 ? QStringLiteral("ML3") : QStringLiteral("Vento 3");
        }
        break;
    case 13: product = QStringLiteral("Tarvo"); break;
    default: break;
    }
}

QString CAppHome::GetCabinetTitle()
{
    QString product, suffix;
    GetCabinetModelName(product, suffix);
    return product + QLatin1Char(' ') + suffix;
}

QString CAppHome::GetCabinetName()
{
    QString product, suffix;
    GetCabinetModelName(product, suffix);
    return product;
}

QString CAppHome::GetVersionText()
{
    CCabinetAccess& cab = AppCabinet();
    if (cab.ConnectController()) {
        uint8_t kind = 0;
        (void)cab.IsOpticsReady(kind);
    }
    return QStringLiteral("v16.16d");
}

int CAppHome::GetOpticsLevel()
{
    // The levels build on each other: 0 without a controller, 1 when the optics are not ready, 2
    // when they are ready, 3 when the zoom is motorised as well.
    CCabinetAccess& cab = AppCabinet();
    if (!cab.ConnectController())
        return 0;
    uint8_t kind = 0;
    if (!cab.IsOpticsReady(kind))
        return 1;
    return cab.HasMotorizedZoom() ? 3 : 2;
}

QString CAppHome::GetSystemDescription()
{
    switch (AppCabinet().GetLightBoardType()) {
    case 1: return LoadText(532);
    case 2: case 3: return LoadText(531);
    case 4: return LoadText(622);
    case 5: return LoadText(533);
    case 6: case 7: return LoadText(849);
    default: return LoadText(212);
    }
}

bool CAppHome::GetCurrentFilterText(QString& text)
{
    // The result tells whether there is a light board, not whether a text was written. With an
    // empty filter list or an unnamed position the call returns true and leaves text as it was, so
    // callers should preset it.
    CCabinetAccess& cab = AppCabinet();
    if (!cab.HasLightBoard())
        return false;
    if (m_filters.GetCount() > 0) {
        const int position = cab.GetFilterPosition();
        const QString name = m_filters.GetFilterName(position);
        if (!name.isEmpty())
            text = QStringLiteral("%1: %2").arg(position).arg(name);
    }
    return true;
}

// ---- Light sources, filters and samples

void CAppHome::FillLightSourceCombo(QComboBox& combo)
{
    // The rows carry no codes of their own: GetSelectedLighting and SelectLightingItemByTable work
    // out from the same cabinet queries which row means what. A row added, dropped or moved here
    // has to be followed in both. The full order is off row, two white rows, light table, two UV
    // rows, three module rows, closing row.
    CCabinetAccess& cab = AppCabinet();
    const bool late = cab.IsLateControllerFirmware(), f28x = cab.IsControllerFirmware28x();
    combo.clear();
    AddTexts(combo, *this, {261});
    // The late firmware is tested first, so it wins if both queries hold. Firmware 28x alone gets
    // one row here instead of two, which moves all later rows up by one.
    if (late)
        AddTexts(combo, *this, {206, 207});
    else if (f28x)
        AddTexts(combo, *this, {596});
    else
        AddTexts(combo, *this, {206, 207});
    // Without a usable light table the list ends here, with neither table nor UV nor module rows.
    if (!IsLightTableUsable())
        return;
    const bool control = cab.HasLightingControl();
    bool suppress = false;
    if (control) {
        switch (cab.GetLightTableType()) {
        case 1: AddTexts(combo, *this, {uint32_t((f28x && !late) ? 508 : 209)}); break;
        case 2: AddTexts(combo, *this, {209}); break;
        case 3: AddTexts(combo, *this, {610}); break;
        case 4: combo.addItem(GetOtherTableText(true)); break;
        // Table types 6 and 7 also drop the closing row 507.
        case 6: AddTexts(combo, *this, {859}), suppress = true; break;
        case 7: AddTexts(combo, *this, {863}), suppress = true; break;
        default: break;
        }
    } else {
        AddTexts(combo, *this, {209});
    }
    if (cab.HasUvEpiLights())
        AddTexts(combo, *this, {210, uint32_t(control ? 593 : 211)});
    if (control) {
        if (cab.DetectEpiModule()) {
            switch (cab.GetEpiModuleKind()) {
            case 1: AddTexts(combo, *this, {681, 682, 680}); break;
            case 3: AddTexts(combo, *this, {334, 335, 336}); break;
            case 2:
                // The stored table type changes only the texts. Each case adds three rows, as the
                // other module kinds do, so the row after them keeps its place.
                switch (cab.GetStoredTableType()) {
                case 0: AddTexts(combo, *this, {733, 737, 737}); break;
                case 1: AddTexts(combo, *this, {734, 737, 737}); break;
                case 2: AddTexts(combo, *this, {735, 737, 737}); break;
                case 3: AddTexts(combo, *this, {736, 737, 737}); break;
                case 4: AddTexts(combo, *this, {734, 733, 736}); break;
                default: break;
                }
                break;
            default: break;
            }
        }
        if (!suppress)
            AddTexts(combo, *this, {507});
    } else {
        // Without lighting control these two rows end the list and stand for codes 9 and 11.
        AddTexts(combo, *this, {208});
        combo.addItem(LoadText(209) + QStringLiteral(" 70%"));
    }
}

void CAppHome::GetSelectedLighting(int32_t& code, const QComboBox& combo)
{
    CCabinetAccess& cab = AppCabinet();
    const bool control = cab.HasLightingControl();
    const bool uv = cab.HasUvEpiLights();
    int index = combo.currentIndex();
    if (control) {
        // Moves the row up to its place in the full layout when the table row is absent. With late
        // firmware, UV lights and table type 0, row 3 is the first UV row; it becomes 4 and yields
        // code 4.
        if ((cab.GetLightTableType() == 0 || m_nOtherTableKind == 1) && index > 2)
            ++index;
        // Firmware 28x has one row where the full layout has two, so the light table at row 2
        // becomes index 3 and yields code 1, 12 or 13.
        if (!cab.IsLateControllerFirmware() && cab.IsControllerFirmware28x() && index > 1)
            ++index;
    }
    // From here index refers to the full layout. No selection (-1) or an index above 9 leaves code
    // unchanged, so the caller's value stays in force.
    switch (index) {
    case 0: code = 0; break;
    case 1: code = 2; break;
    case 2: code = 3; break;
    case 3: {
        // Table types 6 and 7 have lighting codes of their own; the other types share code 1.
        const int table = cab.GetLightTableType();
        code = table == 6 ? 12 : table == 7 ? 13 : 1;
        break;
    }
    case 4:
        // Without UV lights the rows that follow move up by two, so index 4 is then the first
        // module row (6), or the closing row (10) when no module is found.
        if (control)
            code = uv ? 4 : cab.DetectEpiModule() ? 6 : 10;
        else
            code = uv ? 4 : 9;
        break;
    case 5: code = control ? (uv ? 5 : 7) : (uv ? 5 : 11); break;
    // Index 6 follows the two UV rows, if present. With control and a module it is the first
    // module row (6) with UV lights, or the third (8) without them; with no module it is the
    // closing row.
    case 6:
        if (!cab.DetectEpiModule())
            code = control ? 10 : 9;
        else if (control)
            code = uv ? 6 : 8;
        else if (uv)
            code = 9;
        break;
    case 7: code = control ? (uv ? 7 : 10) : 11; break;
    case 8: code = uv ? 8 : 0; break;
    case 9: code = 10; break;
    default: break;
    }
}

void CAppHome::SelectLightingItemByTable(int32_t code, QComboBox& combo)
{
    CCabinetAccess& cab = AppCabinet();
    const bool uv = cab.HasUvEpiLights();
    const bool f28x = cab.IsControllerFirmware28x();
    const bool control = cab.HasLightingControl();
    // Base row for the module rows: code 6 lands on e + 1, which is row 6 with UV lights and row 4
    // without. The closing row, code 10, follows the three module rows at e + 4.
    const int e = uv ? 5 : 3;
    int item = -1;
    switch (code) {
    case 0: item = 0; break;
    case 1: item = f28x ? 2 : 3; break;
    case 2: item = 1; break;
    case 3: item = 2; break;
    case 4: if (uv) item = 4; break;
    case 5: if (uv) item = 5; break;
    case 6: case 7: case 8:
        if (control && cab.DetectEpiModule())
            item = e + (code - 5);
        break;
    case 9: item = uv ? 6 : 4; break;
    case 10:
        if (f28x)
            item = 3;
        else if (control)
            item = e + 4;
        break;
    case 12: item = f28x ? 2 : 3; break;
    case 13: item = f28x ? 2 : 3; break;
    default: break;
    }
    // A code this cabinet cannot offer, such as 4 without UV lights, leaves item at -1 and the
    // present selection untouched.
    if (item >= 0)
        combo.setCurrentIndex(item);
}

void CAppHome::GetLightingFilterCode(int32_t lighting, int32_t& record)
{
    // Without a light board every lighting is recorded as 12, a value MapLightingCode refuses to
    // turn back into a code.
    CCabinetAccess& cab = AppCabinet();
    if (!cab.HasLightBoard()) {
        record = 12;
        return;
    }
    switch (lighting) {
    case 0: record = 0; break;
    // Codes 1 and 10 share record 5, except that code 1 becomes 11 on table type 3. Both 5 and 11
    // map back to 1, so a recorded 10 is read back as 1.
    case 1: record = (cab.HasLightingControl() && cab.GetLightTableType() == 3) ? 11 : 5; break;
    case 2: record = 1; break;
    case 3: record = 2; break;
    case 4: record = 6; break;
    case 5: record = 7; break;
    case 6: record = 8; break;
    case 7: record = 9; break;
    case 8: record = 10; break;
    case 9: record = 3; break;
    case 10: record = 5; break;
    case 11: record = 4; break;
    case 12: record = 13; break;
    case 13: record = 14; break;
    default: break;
    }
}

void CAppHome::MapLightingCode(int32_t record, int32_t& lighting)
{
    // Reverse of GetLightingFilterCode, indexed by record code: code 9 is recorded as 3, and
    // kMap[3] is 9. Entry 12 is only a placeholder that the test below keeps from being handed
    // out. A refused record leaves lighting as it was. Change both tables together, or stored
    // records will be read as another light.
    static constexpr int32_t kMap[15] = {0, 2, 3, 9, 11, 1, 4, 5, 6, 7, 8, 1, -1, 12, 13};
    if (record >= 0 && record < 15 && record != 12)
        lighting = kMap[record];
}

bool CAppHome::IsLightTableUsable()
{
    CCabinetAccess& cab = AppCabinet();
    // Only camera type 12 is restricted; the other cameras pass without a look at the light board.
    if (!cab.IsCameraType12())
        return true;
    if (!cab.HasLightBoard())
        return false;
    // Late firmware refuses board type 7 unless the table is type 6. Board 7 with table 1 is
    // refused, board 7 with table 6 is accepted, and so is table 1 on any other board.
    if (cab.IsLateControllerFirmware())
        return !(cab.GetLightTableType() != 6 && cab.GetLightBoardType() == 7);
    if (cab.IsControllerFirmware28x())
        return cab.GetLightBoardType() != 7;
    return true;
}

QString CAppHome::GetOtherTableText(bool asOtherTable)
{
    // Passing true skips the check of the table kind, which is how the light source list names
    // table type 4.
    if (!asOtherTable && m_nOtherTableKind == 1)
        return LoadText(863);
    return LoadText(AppCabinet().IsLateControllerFirmware() ? 870 : 611);
}

void CAppHome::SyncOtherTable(bool leaveOff)
{
    CCabinetAccess& cab = AppCabinet();
    bool on = false;
    // a and b are read with the state and handed back unchanged, so switching alters only on or
    // off. If the state cannot be read nothing is switched, as there would be no values to hand
    // back.
    int a = 0, b = 0;
    if (!cab.GetTransilluminatorState(on, a, b))
        return;
    // Kind 1 needs the transilluminator on, and is written only when it is off. Kind 0 wants it
    // off unless the caller asks to leave it; other kinds are not touched.
    if (m_nOtherTableKind == 1) {
        if (!on)
            cab.SetTransilluminator(true, a, b);
    } else if (m_nOtherTableKind == 0 && !leaveOff) {
        cab.SetTransilluminator(false, a, b);
    }
}

void CAppHome::FillSampleSizeCombo(QComboBox& combo, bool withTransilluminator)
{
    combo.clear();
    AddTexts(combo, *this, {uint32_t(withTransilluminator ? 298 : 258), 259});
}

void CAppHome::FillTrayPositionCombo(QComboBox& combo)
{
    combo.clear();
    // The row order is what GetSamplePositionIndex returns, so text 508 has to stay at row 5.
    AddTexts(combo, *this, {502, 503, 504, 505, 506, 508, 507});
}

int CAppHome::GetSamplePositionIndex(const CAcqProtocol& protocol)
{
    bool refresh = true;
    const int tray = AppCabinet().GetTrayPosition(refresh);
    // Tray position 5 covers two rows: with lighting code 10 it is row 5, otherwise row 4.
    if (tray == 5 && protocol.GetExposureSettings()->lighting == 10)
        return 5;
    // Tray positions count from 1 and rows from 0. The cast turns position 0 into 255, not -1, so
    // a caller has to test for a row beyond the list.
    return uint8_t(tray - 1);
}

void CAppHome::FillFilterCatalogueCombo(QComboBox& combo)
{
    combo.clear();
    for (int32_t id : kCatalogueOrder)
        combo.addItem(::GetFilterNameById(id));
}

int32_t CAppHome::GetFilterCatalogueId(const QComboBox& combo)
{
    const int item = combo.currentIndex();
    // No selection counts as id 17, the same id that SelectFilterCatalogueItem falls back to.
    return (item >= 0 && item < 19) ? kCatalogueOrder[item] : 17;
}

void CAppHome::SelectFilterCatalogueItem(int32_t id, QComboBox& combo)
{
    // An id outside the catalogue selects the row of id 17 rather than leaving the old selection
    // standing.
    if (id < 0 || id > 18)
        id = 17;
    for (int i = 0; i < 19; ++i)
        if (kCatalogueOrder[i] == id)
            combo.setCurrentIndex(i);
}

void CAppHome::FillFilterCatalogueCombo(CComboBox& combo)
{
    // The CComboBox overloads use the same order table as the QComboBox ones, so a row means the
    // same filter in both kinds of control.
    combo.ResetContent();
    for (int32_t id : kCatalogueOrder)
        combo.AddString(::GetFilterNameById(id));
}

int32_t CAppHome::GetFilterCatalogueId(const CComboBox& combo)
{
    const int item = combo.GetCurSel();
    return (item >= 0 && item < 19) ? kCatalogueOrder[item] : 17;
}

void CAppHome::SelectFilterCatalogueItem(int32_t id, CComboBox& combo)
{
    if (id < 0 || id > 18)
        id = 17;
    for (int i = 0; i < 19; ++i)
        if (kCatalogueOrder[i] == id)
            combo.SetCurSel(i);
}

void CAppHome::FillUvActivationCombo(QComboBox& combo)
{
    combo.clear();
    // Rows 1 to 4 stand for the times in GetUvActivationTime: 30 s, 1 min, 2.5 min and 5 min. Row
    // 0 stands for no fixed time and gives -1.
    AddTexts(combo, *this, {838, 846, 847, 839, 840});
}

int32_t CAppHome::GetUvActivationTime(int item)
{
    switch (item) {
    case 1: return 30000;
    case 2: return 60000;
    case 3: return 150000;
    case 4: return 300000;
    default: return -1;
    }
}

void CAppHome::SelectUvActivationItem(int32_t ms, QComboBox& combo)
{
    // A time that is not in the list selects row 0, so 45000 shown here and read back becomes -1.
    const int item = ms == 30000 ? 1 : ms == 60000 ? 2 : ms == 150000 ? 3 : ms == 300000 ? 4 : 0;
    combo.setCurrentIndex(item);
}

// ---- Lens, camera and protocol services

QString CAppHome::GetApertureText(int index)
{
    static const char* const kTexts[13] = {"1.0", "1.1", "1.2", "1.4", "1.6", "1.8", "2.0",
                                           "2.4", "2.8", "3.3", "4.0", "5.0", "6.3"};
    // An index outside 0 to 12 reads as "1.0", the same text as index 0.
    return QString::fromLatin1((index >= 0 && index < 13) ? kTexts[index] : "1.0");
}

void CAppHome::FillApertureCombo(QComboBox& combo)
{
    CCabinetAccess& cab = AppCabinet();
    const QString open = LoadText(249), close = LoadText(250);
    const QStringList a = {QStringLiteral("0.84 ") + open, "1.2", "2", "2.8", "4", "5.6", "8", "11", "16"};
    const QStringList b = {QStringLiteral("0.95 ") + open, "1.4", "2", "2.8", "4", "5.6", "8", "11", "16"};
    const QStringList c = {QStringLiteral("1.2 ") + open, "2.2", "4", "5.6", "8", "11", "16", QStringLiteral("22 ") + close};
    combo.clear();
    if (cab.HasLightingControl())
        cab.GetOpticsKind();
    if (cab.HasMotorizedZoom()) {
        // Starts at 0 so that a query that reports no kind falls through to the lens tests. Kind 4
        // takes precedence over the fixed lens and over m_bLens38mm.
        uint8_t kind = 0;
        cab.IsOpticsReady(kind);
        combo.addItems(kind == 4 ? a : cab.HasFixedLens() ? c : m_bLens38mm ? a : b);
        return;
    }
    if (cab.HasFixedLens()) {
        combo.addItems(c);
    } else if (cab.IsCameraType12()) {
        combo.addItems(a);
        // Filling the list also changes state here: the lens flag is switched on and the
        // acquisition side sees it through its lens38mm hook.
        m_bLens38mm = true;
    } else if (cab.IsCameraType13()) {
        AddTexts(combo, *this, {869, 868});
    } else {
        QStringList last = c;
        // Same steps as the fixed lens list, but the first entry gets a text in place of the
        // number 1.2.
        last[0] = LoadText(625) + QLatin1Char(' ') + open;
        combo.addItems(last);
    }
}

void CAppHome::FillZoomScaleCombo(QComboBox& combo)
{
    const QString nearText = LoadText(251), farText = LoadText(252);
    // The same row means different scales on different cameras: row 2 is 4.00 on type 13 and 30
    // elsewhere, so a row index is only meaningful together with the camera type.
    if (AppCabinet().IsCameraType13())
        combo.addItems({QStringLiteral("6.25 ") + nearText, "4.94", "4.00", "3.31", "2.78", "2.37", "2.04", "1.78",
                        "1.56", "1.38", "1.23", "1.11", QStringLiteral("1.00 ") + farText});
    else
        combo.addItems({QStringLiteral("69 ") + nearText, "50", "30", "20", "15", QStringLiteral("11.5 ") + farText});
}

void CAppHome::FillBitDepthCombo(QComboBox& combo)
{
    combo.clear();
    QStringList labels;
    // At most the first 20 labels are shown; if the query fails the combo stays empty.
    if (AppCabinet().GetBitDepthLabels(labels))
        combo.addItems(labels.mid(0, 20));
}

void CAppHome::FillSensitivityCombo(QComboBox& combo)
{
    combo.clear();
    QStringList labels;
    if (AppCabinet().GetBinningLabels(labels))
        combo.addItems(labels.mid(0, 20));
}

bool CAppHome::GetSensorSizeForBinning(int index, int& width, int& height)
{
    // False means another camera type, with width and height untouched. An index without a case,
    // such as 4, still returns true and leaves them untouched too, so callers should preset both.
    if (!AppCabinet().IsCameraType12())
        return false;
    switch (index) {
    case 0: case 1: width = 2048, height = 1528; break;
    case 2: case 3: width = 1024, height = 764; break;
    case 5: width = 512, height = 382; break;
    case 6: width = 260, height = 176; break;
    default: break;
    }
    return true;
}

bool CAppHome::IsDefaultOpticsCamera()
{
    CCabinetAccess& cab = AppCabinet();
    // With no camera or controller to ask, the default optics are assumed. Once both answer, the
    // option flag rules them out for every type, and types 2 and 7 never have them.
    if (!cab.IsCameraReady() || !cab.ConnectController())
        return true;
    if (cab.GetControllerOptionFlag())
        return false;
    const int type = cab.GetCameraType();
    return type != 2 && type != 7;
}

bool CAppHome::NeedsFilterIndexSetup()
{
    CCabinetAccess& cab = AppCabinet();
    return cab.IsCameraType12() && cab.HasLightingControl() && cab.IsFilterTableDefined() &&
           !cab.IsFilterIndexDefined();
}

void CAppHome::ApplyPlexaStudioSampleKind(int32_t& sampleKind)
{
    // The protocol is tested before its user name is read, since there may be none. Only sample
    // kind 4 is changed, to 2; other kinds pass through.
    if (AppCabinet().HasFixedLens() && m_pProtocol && m_pProtocol->GetUserName() == QStringLiteral("Plexa Studio") &&
        sampleKind == 4)
        sampleKind = 2;
}

bool CAppHome::IsConfigForThisCabinet(const QString& name)
{
    CCabinetAccess& cab = AppCabinet();
    // Tested before anything else, so these names are offered on every cabinet.
    if (name.contains(QStringLiteral("_PlexaStd")))
        return true;
    // These three plain names belong to cameras other than type 12. The remaining two of
    // BASIC_NAMES are refused there by the exact tests below, while names in none of the lists
    // count as the user's own and are accepted.
    const bool basicOffered = OneOf(name, {"Conversion screen", "Nimbra", "UV fluorescence"});
    if (!cab.IsCameraType12()) {
        if (basicOffered)
            return true;
        if (OneOf(name, {SINGLE_NAMES}) || OneOf(name, {DOUBLE_NAMES}) || OneOf(name, {FILTER_NAMES}) ||
            OneOf(name, {DASH_NAMES}) || OneOf(name, {BASIC_NAMES}))
            return false;
        return true;
    }
    if (basicOffered)
        return false;
    const bool fixed = cab.HasFixedLens();
    // With the fixed lens the double-underscore and dash names are this
    // cabinet's; with the motorised lens the single-underscore and plain ones.
    if (fixed ? (BeginsWithOneOf(name, {SINGLE_NAMES}) || BeginsWithOneOf(name, {FILTER_NAMES}))
              : (BeginsWithOneOf(name, {DOUBLE_NAMES}) || BeginsWithOneOf(name, {DASH_NAMES})))
        return false;
    // Exact match this time: a name that only begins like one of this lens's names, such as
    // "__Nimbra 2" with the fixed lens, is not a supplied one and is accepted just below.
    const bool own = fixed ? (OneOf(name, {DOUBLE_NAMES}) || OneOf(name, {DASH_NAMES}))
                           : (OneOf(name, {SINGLE_NAMES}) || OneOf(name, {FILTER_NAMES}));
    if (!own)
        return true;
    // These two are offered whatever light sources are fitted; the names that get past this point
    // depend on the module or the table.
    if (fixed ? OneOf(name, {"__Chemiluminescence", "__Blot Marker"}) : OneOf(name, {"_Chemiluminescence", "_Blot Marker"}))
        return true;
    if (cab.HasLightBoard()) {
        if (cab.DetectEpiModule()) {
            const int kind = cab.GetEpiModuleKind();
            // Module kind 1 brings the two infrared settings and green, kind 3 brings green, red
            // and blue. "Iriset Red" with a kind 1 module therefore falls through to false.
            if (kind == 1 && (fixed ? OneOf(name, {"-Iriset Near Infrared", "-Iriset IR", "-Iriset Green"})
                                    : OneOf(name, {"Iriset Near Infrared", "Iriset IR", "Iriset Green"})))
                return true;
            if (kind == 3 && (fixed ? OneOf(name, {"-Iriset Green", "-Iriset Red", "-Iriset Blue"})
                                    : OneOf(name, {"Iriset Green", "Iriset Red", "Iriset Blue"})))
                return true;
        }
        // The conversion screen is offered with table types 1 to 4, but Nimbra needs type 3 and UV
        // fluorescence needs type 1, 2 or 4.
        const int table = cab.GetLightTableType();
        if (table == 3 && (fixed ? OneOf(name, {"__Conversion screen", "__Nimbra"})
                                 : OneOf(name, {"_Conversion screen", "_Nimbra"})))
            return true;
        if ((table == 1 || table == 2 || table == 4) &&
            (fixed ? OneOf(name, {"__UV Fluorescence", "__Conversion screen", "__UV fluorescence"})
                   : OneOf(name, {"_UV Fluorescence", "_Conversion screen", "_UV fluorescence"})))
            return true;
    }
    return false;
}

// ---- System services

bool CAppHome::IsWindowsVistaOrLater()
{
    return true; // every system this program runs on has the newer services
}

bool CAppHome::IsWindows7OrLater()
{
    return true;
}

bool CAppHome::IsWow64()
{
    return false; // the program runs natively
}

QString CAppHome::GetComputerNameText()
{
    return QSysInfo::machineHostName();
}

bool CAppHome::IsProgramRunning(const QString& programName, int& count)
{
    const QString wanted = programName.toUpper();
    count = 0;
    // Each numeric folder in /proc is a process; the others are skipped below.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number)
            continue;
        // The link target is empty when it cannot be read, for instance for another user's
        // process, so such a process is not counted. Both sides are in upper case, which makes the
        // comparison ignore case.
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().toUpper();
        if (exe.isEmpty())
            continue;
        // Windows program files end in ".EXE"; here the program file has no extension.
        if (exe.contains(wanted + QStringLiteral(".EXE")) || QFileInfo(exe).fileName().contains(wanted))
            ++count;
    }
    return count > 0;
}

bool CAppHome::FindProgramPath(const QString& programName, QString& path)
{
    // The registered application paths of the desktop platform: here the
    // program folder, then the search path.
    const QString beside = CUtil::GetProgramFolder() + QLatin1Char('/') + programName;
    // A folder can carry the executable permission too, hence the second test. A match here wins
    // over the search path.
    if (QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile()) {
        path = beside;
        return true;
    }
    // Overwrites path even on failure, leaving it empty.
    path = QStandardPaths::findExecutable(programName);
    return !path.isEmpty();
}

QString CAppHome::HelpTopicUrl(int topic) const
{
    // The page number is written in decimal: 0x20000 is 131072, so topic 5 opens help/131077.html.
    return CUtil::GetProgramFolder() + QStringLiteral("/help/%1.html").arg(0x20000 + topic);
}

bool CAppHome::ShowHelpTopic(int topic)
{
    const QString page = HelpTopicUrl(topic);
    if (!QFileInfo::exists(page))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

bool CAppHome::HasManual()
{
    return QFileInfo::exists(CUtil::GetProgramFolder() + QStringLiteral("/Documentation/Manual.PDF"));
}

bool CAppHome::SwitchControllerPid(const QString& productId)
{
    const QString tool = CUtil::GetProgramFolder() + QStringLiteral("/PID/Travex.exe");
    // False means nothing was started, either because the controller already has this id or
    // because the tool is not installed.
    if (productId == QStringLiteral("EA61") || !QFileInfo::exists(tool))
        return false;
    CUtil::RunProgram(tool, QStringLiteral("/500"), false);
    // Blocks the calling thread for 5.5 seconds. The true that follows says the tool was launched
    // and this time has passed; the outcome of the switch is not checked.
    QThread::msleep(5500);
    return true;
}

bool CAppHome::IsActionDenied(int right)
{
    (void)right;
    // The main frame tests the right (asking for a login); without it, in the
    // audit mode nobody is logged in and every right is refused.
    return m_bCfr21Active;
}

namespace {
// An empty select deletes every match. The wildcard ignores case, as QDir does by default, and
// subfolders are not searched.
void DeleteWorkingFiles(const QString& pattern, const std::function<bool(const QFileInfo&)>& select)
{
    // The "x" is a dummy file name, used only to learn which folder working files go to.
    const QString folder = QFileInfo(CUtil::BuildWorkingPath(QStringLiteral("x"))).absolutePath();
    const QFileInfoList files = QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : files)
        if (!select || select(f))
            QFile::remove(f.filePath()); // a file that cannot be deleted is skipped
}
} // namespace

void CAppHome::DeleteAnalysisTempFiles()
{
    DeleteWorkingFiles(QStringLiteral("AnaModule_TempFile.*"), nullptr);
}

void CAppHome::DeletePseudoColorTempFiles()
{
    DeleteWorkingFiles(QStringLiteral("PseudoColor*.tmp"), nullptr);
}

void CAppHome::DeleteOldXxxFiles()
{
    const QDateTime now = QDateTime::currentDateTime();
    DeleteWorkingFiles(QStringLiteral("*.XXX"), [&](const QFileInfo& f) {
        const QDateTime accessed = f.lastRead();
        // Counts from the last read, not the last change: 31 days are 2678400 seconds. A file
        // whose read time is unknown is kept.
        return accessed.isValid() && accessed.secsTo(now) >= 31LL * 86400;
    });
}

void CAppHome::ClearReadOnlyIfExists(const QString& path)
{
    CUtil::ClearReadOnly(path);
}
