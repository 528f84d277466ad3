// The bundled fonts, the substitution map and text metrics from font tables.
#include "platform/gdi/Fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace oz::gdi {

namespace {

enum class Family { Tahoma, Sans, Serif, Mono };

Family FamilyOf(const QString& face, BYTE pitchAndFamily)
{
    const QString f = face.trimmed().toLower();
    if (f == u"tahoma" || f == u"ms shell dlg" || f == u"ms shell dlg 2" || f == u"ms sans serif" || f.isEmpty())
        return f.isEmpty() && (pitchAndFamily & 0x03) == FIXED_PITCH ? Family::Mono : Family::Tahoma;
    if (f == u"arial" || f == u"helvetica" || f == u"liberation sans")
        return Family::Sans;
    if (f == u"times new roman" || f == u"times" || f == u"liberation serif")
        return Family::Serif;
    if (f == u"courier new" || f == u"courier" || f == u"lcd" || f == u"liberation mono")
        return Family::Mono;
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
        return Family::Mono;
    if ((pitchAndFamily & 0xF0) == FF_ROMAN)
        return Family::Serif;
    return Family::Sans;
}

QString FirstExisting(std::initializer_list<const char*> paths)
{
    for (const char* p : paths)
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return {};
}

QString FindFileOf(Family family, bool bold, bool italic)
{
    const char* style = bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
    auto liberation = [&](const char* name) {
        const QString file = QStringLiteral("Liberation%1-%2.ttf").arg(QString::fromLatin1(name), QString::fromLatin1(style));
        for (const char* dir : {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/"}) {
            const QString path = QString::fromLatin1(dir) + file;
            if (QFile::exists(path))
                return path;
        }
        return QString();
    };
    switch (family) {
    case Family::Tahoma:   // Tahoma has no italic: the platform slants it
        return bold ? FirstExisting({"/usr/share/wine/fonts/tahomabd.ttf", "/usr/share/wine/fonts/tahoma.ttf"})
                    : FirstExisting({"/usr/share/wine/fonts/tahoma.ttf"});
    case Family::Sans: return liberation("Sans");
    case Family::Serif: return liberation("Serif");
    case Family::Mono: return liberation("Mono");
    }
    return {};
}

// The font files are looked for once: every text drawn and measured asks
// for its file, and the installed fonts do not change while the program runs.
QString FileOf(Family family, bool bold, bool italic)
{
    static const auto files = [] {
        std::array<QString, 16> found;
        for (Family f : {Family::Tahoma, Family::Sans, Family::Serif, Family::Mono})
            for (bool b : {false, true})
                for (bool i : {false, true})
                    found[size_t(f) * 4 + size_t(b) * 2 + size_t(i)] = FindFileOf(f, b, i);
        return found;
    }();
    return files[size_t(family) * 4 + size_t(bold) * 2 + size_t(italic)];
}

const char* FamilyName(Family family)
{
    switch (family) {
    case Family::Tahoma: return "Tahoma";
    case Family::Sans: return "Liberation Sans";
    case Family::Serif: return "Liberation Serif";
    case Family::Mono: return "Liberation Mono";
    }
    return "Liberation Sans";
}

int16_t S16(const QByteArray& t, int at) { return int16_t((uint8_t(t[at]) << 8) | uint8_t(t[at + 1])); }
uint16_t U16(const QByteArray& t, int at) { return uint16_t((uint8_t(t[at]) << 8) | uint8_t(t[at + 1])); }

// The tables a font's metrics are scaled from (font units).
struct FontUnits
{
    bool valid = false;
    int unitsPerEm = 2048;
    int winAscent = 0, winDescent = 0;
    int avgCharWidth = 0;
    int maxWidth = 0;   // head: xMax - xMin
    int lineGap = 0;    // hhea
};

FontUnits UnitsOf(const QString& file)
{
    static QMutex mutex;
    static QHash<QString, FontUnits> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.find(file);
    if (it != cache.end())
        return *it;
    FontUnits u;
    QRawFont raw(file, 12);
    if (raw.isValid()) {
        const QByteArray os2 = raw.fontTable("OS/2"), head = raw.fontTable("head"), hhea = raw.fontTable("hhea");
        if (os2.size() >= 78 && head.size() >= 54 && hhea.size() >= 10) {
            u.valid = true;
            u.avgCharWidth = S16(os2, 2);
            u.winAscent = U16(os2, 74);
            u.winDescent = U16(os2, 76);
            u.unitsPerEm = std::max<int>(16, U16(head, 18));
            u.maxWidth = S16(head, 40) - S16(head, 36);
            u.lineGap = S16(hhea, 8);
        }
    }
    cache.insert(file, u);
    return u;
}

int Scale(int units, int em, int unitsPerEm) { return int(std::lround(double(units) * em / unitsPerEm)); }

bool IsBold(const LOGFONT& f) { return f.lfWeight >= FW_SEMIBOLD; }

} // namespace

QString SubstituteFace(const QString& face, BYTE pitchAndFamily)
{
    return QString::fromLatin1(FamilyName(FamilyOf(face, pitchAndFamily)));
}

QString FontFileFor(const QString& face, BYTE pitchAndFamily, bool bold, bool italic)
{
    return FileOf(FamilyOf(face, pitchAndFamily), bold, italic);
}

bool RegisterBundledFonts()
{
    static const bool registered = [] {
        bool any = false;
        for (Family f : {Family::Tahoma, Family::Sans, Family::Serif, Family::Mono})
            for (bool bold : {false, true})
                for (bool italic : {false, true}) {
                    const QString file = FileOf(f, bold, italic);
                    if (!file.isEmpty() && QFontDatabase::addApplicationFont(file) >= 0)
                        any = true;
                }
        return any;
    }();
    return registered;
}

int EmPixels(const LOGFONT& font)
{
    const FontUnits u = UnitsOf(FontFileFor(font.FaceName(), font.lfPitchAndFamily, IsBold(font), font.lfItalic));
    if (font.lfHeight < 0)   // INT32_MIN (a damaged file) has no positive counterpart
        return int(std::min<int64_t>(-int64_t(font.lfHeight), INT32_MAX));
    // A cell height (or the default cell of 16 pixels): the em is the cell
    // less the internal leading.
    const int cell = font.lfHeight > 0 ? font.lfHeight : 16;
    if (!u.valid || u.winAscent + u.winDescent <= 0)
        return cell;
    return std::max(1, int(std::lround(double(cell) * u.unitsPerEm / (u.winAscent + u.winDescent))));
}

namespace {

TEXTMETRIC ComputeMetrics(const LOGFONT& font);

} // namespace

namespace {

// A value made once per font description (up to 1024 descriptions kept);
// keep says whether the value made may be kept.
template <class T, class Make> T ByFont(const LOGFONT& font, Make make, bool keep)
{
    static QMutex mutex;
    static QHash<QByteArray, T> cache;
    const QByteArray key(reinterpret_cast<const char*>(&font), sizeof(LOGFONT));
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    const T value = make(font);
    if (keep) {
        QMutexLocker lock(&mutex);
        if (cache.size() > 1024)
            cache.clear();
        cache.insert(key, value);
    }
    return value;
}

} // namespace

TEXTMETRIC MetricsOf(const LOGFONT& font)
{
    // Without an application the letters are not measured: such metrics are not kept.
    return ByFont<TEXTMETRIC>(font, ComputeMetrics, QGuiApplication::instance() != nullptr);
}

namespace {

TEXTMETRIC ComputeMetrics(const LOGFONT& font)
{
    TEXTMETRIC tm;
    const bool bold = IsBold(font);
    const FontUnits u = UnitsOf(FontFileFor(font.FaceName(), font.lfPitchAndFamily, bold, font.lfItalic));
    const int em = EmPixels(font);
    if (u.valid) {
        tm.tmAscent = Scale(u.winAscent, em, u.unitsPerEm);
        tm.tmDescent = Scale(u.winDescent, em, u.unitsPerEm);
        tm.tmAveCharWidth = std::max(1, Scale(u.avgCharWidth, em, u.unitsPerEm));
        tm.tmMaxCharWidth = std::max(1, Scale(u.maxWidth, em, u.unitsPerEm));
        tm.tmExternalLeading = std::max(0, Scale(u.lineGap, em, u.unitsPerEm));
    } else {
        tm.tmAscent = em * 4 / 5 + 1;
        tm.tmDescent = em - tm.tmAscent + em / 5;
        tm.tmAveCharWidth = std::max(1, em / 2);
        tm.tmMaxCharWidth = em;
    }
    // The average width is that of the 52 letters, rounded, as the dialog
    // manager measures a dialog font: the bundled faces' own average-width
    // fields differ from those of the fonts they stand in for.
    if (QGuiApplication::instance()) {
        const int letters = QFontMetrics(QFontOf(font)).horizontalAdvance(
            QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        tm.tmAveCharWidth = std::max(1, (letters + 26) / 52);
    }
    if (font.lfWidth > 0)
        tm.tmAveCharWidth = font.lfWidth;
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max(0, tm.tmHeight - em);
    tm.tmWeight = font.lfWeight == 0 ? FW_NORMAL : font.lfWeight;
    tm.tmItalic = font.lfItalic ? 1 : 0;
    tm.tmUnderlined = font.lfUnderline ? 1 : 0;
    tm.tmStruckOut = font.lfStrikeOut ? 1 : 0;
    const bool fixed = FamilyOf(font.FaceName(), font.lfPitchAndFamily) == Family::Mono;
    // The platform's pitch bit is set for a variable-pitch font; outline fonts add 4.
    tm.tmPitchAndFamily = BYTE((fixed ? 0 : 1) | 4 | (fixed ? FF_MODERN : FF_SWISS));
    tm.tmCharSet = font.lfCharSet;
    return tm;
}

} // namespace

namespace {

QFont MakeQFont(const LOGFONT& font)
{
    QFont f(SubstituteFace(font.FaceName(), font.lfPitchAndFamily));
    f.setPixelSize(EmPixels(font));
    f.setWeight(font.lfWeight == 0 ? QFont::Normal : QFont::Weight(std::clamp<int>(font.lfWeight, 1, 1000)));
    f.setItalic(font.lfItalic != 0);
    f.setUnderline(font.lfUnderline != 0);
    f.setStrikeOut(font.lfStrikeOut != 0);
    f.setKerning(false);
    const bool smooth = font.lfQuality == ANTIALIASED_QUALITY || font.lfQuality == 5;
    f.setStyleStrategy(QFont::StyleStrategy((smooth ? QFont::PreferAntialias : QFont::NoAntialias) |
                                            QFont::NoFontMerging));
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

} // namespace

QFont QFontOf(const LOGFONT& font)
{
    RegisterBundledFonts();
    // Made once per font description: a font made afresh for every text
    // looks its face up again each time it is drawn or measured.
    return ByFont<QFont>(font, MakeQFont, true);
}

} // namespace oz::gdi
