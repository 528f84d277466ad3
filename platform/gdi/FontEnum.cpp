/*
 * Lists the installed font families to a callback, one entry for each script of a family that has
 * a character set here. The bundled fonts are registered first, then Qt's font database gives the
 * families, and the filter drops those with another name or character set. Pitch and font type are
 * worked out once per family and shared by its entries. The callback steers the walk, since a zero
 * from it ends everything at once.
 */
#include "platform/gdi/FontEnum.h"

#include "platform/gdi/Fonts.h"

#include <QFontDatabase>

namespace {

// The default answer doubles as a marker: ScriptsOf drops a script other than Latin that gets
// ANSI_CHARSET, so a script needs its own case here to be listed.
BYTE CharSetOf(QFontDatabase::WritingSystem system)
{
    switch (system) {
    case QFontDatabase::Symbol: return SYMBOL_CHARSET;
    case QFontDatabase::Greek: return GREEK_CHARSET;
    case QFontDatabase::Cyrillic: return RUSSIAN_CHARSET;
    case QFontDatabase::Hebrew: return HEBREW_CHARSET;
    case QFontDatabase::Arabic: return ARABIC_CHARSET;
    case QFontDatabase::Thai: return THAI_CHARSET;
    case QFontDatabase::Vietnamese: return 163;
    default: return ANSI_CHARSET;
    }
}

// The scripts a family is listed under: Western for the Latin faces, then
// each other script the family covers that has a character set of its own.
std::vector<QFontDatabase::WritingSystem> ScriptsOf(const QString& family)
{
    std::vector<QFontDatabase::WritingSystem> out;
    const auto systems = QFontDatabase::writingSystems(family);
    for (const auto system : systems)
        if (system == QFontDatabase::Latin || CharSetOf(system) != ANSI_CHARSET)
            out.push_back(system);
    return out;
}

} // namespace

int EnumFontFamiliesEx(CDC*, const LOGFONT* pFilter, const std::function<int(const SFontFamilyEntry&)>& callback)
{
    // Must come before the families are read, or the bundled faces would be absent from the list.
    oz::gdi::RegisterBundledFonts();
    const QString wanted = pFilter ? pFilter->FaceName() : QString();
    const bool anySet = !pFilter || pFilter->lfCharSet == DEFAULT_CHARSET || pFilter->lfCharSet == ANSI_CHARSET;
    int answer = 1;
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (!wanted.isEmpty() && family.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const BYTE pitch = QFontDatabase::isFixedPitch(family) ? FIXED_PITCH : VARIABLE_PITCH;
        const DWORD type = QFontDatabase::isSmoothlyScalable(family) ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
        for (const auto system : ScriptsOf(family)) {
            SFontFamilyEntry entry;
            entry.faceName = family;
            entry.scriptName = system == QFontDatabase::Latin ? QStringLiteral("Western")
                                                              : QFontDatabase::writingSystemName(system);
            entry.charSet = CharSetOf(system);
            // A null filter sets anySet, so pFilter is not dereferenced here when null. With
            // GREEK_CHARSET, a family covering Latin and Greek yields its Greek entry alone.
            if (!anySet && entry.charSet != pFilter->lfCharSet)
                continue;
            entry.pitchAndFamily = BYTE(pitch | (system == QFontDatabase::Symbol ? FF_DECORATIVE : FF_DONTCARE));
            entry.fontType = type;
            answer = callback(entry);
            if (answer == 0)
                return 0;
        }
    }
    return answer;
}

bool HasDoubleByteSupport()
{
    return false;
}
