/*
 * Works out names and addresses as plain text; MakeUniqueTarget alone looks at the disk, to see
 * which names are taken. The address functions pass through four bytes, so a part outside 0 to 255
 * wraps. The name functions split at the last full stop or slash and create or rename nothing; the
 * caller acts on the result.
 */
#include "acquisition/hardware/UnitFiles.h"

#include <QFileInfo>

namespace oz::unit {

namespace {

// The C library's reading of a decimal number: blanks, a sign, digits.
int ReadDecimal(const QString& text)
{
    // "  -12x" gives -12, and a text without leading digits gives 0.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int64_t value = 0;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i].unicode() - '0');
        // Keeping 32 bits stops a long run of digits from overflowing, and leaves the low byte
        // that AddressFields needs unchanged.
        if (value > 0xFFFFFFFFLL)
            value &= 0xFFFFFFFFLL;
        ++i;
    }
    return int(negative ? -value : value);
}

// The middle of a text as the class library cuts it: an empty text for a
// negative count or a start past the end.
QString Mid(const QString& text, qsizetype first, qsizetype count)
{
    if (first < 0)
        first = 0;
    if (count <= 0 || first >= text.size())
        return QString();
    return text.mid(first, count);
}

} // namespace

std::array<uint8_t, 4> AddressFields(const QString& text)
{
    const qsizetype p1 = text.indexOf(QLatin1Char('.'));
    const qsizetype p2 = text.indexOf(QLatin1Char('.'), p1 + 1);
    const qsizetype p3 = text.indexOf(QLatin1Char('.'), p2 + 1);
    const QString parts[4] = {p1 < 0 ? QString() : text.left(p1), Mid(text, p1 + 1, p2 - p1 - 1),
                              Mid(text, p2 + 1, p3 - p2 - 1), text.mid(p3 + 1)};
    std::array<uint8_t, 4> fields{};
    // A part of 300 becomes 44, and -1 becomes 255.
    for (int i = 0; i < 4; ++i)
        fields[size_t(i)] = uint8_t(ReadDecimal(parts[i]) & 0xFF);
    return fields;
}

QString AddressText(const std::array<uint8_t, 4>& f)
{
    return QStringLiteral("%1.%2.%3.%4").arg(f[0]).arg(f[1]).arg(f[2]).arg(f[3]);
}

QString CompanionName(const QString& name)
{
    if (name.isEmpty())
        return name;
    QString companion = name;
    // "a.KDI" becomes "a.KDZ". An empty name has no last character to replace, hence the early
    // return.
    companion[companion.size() - 1] = QLatin1Char('Z');
    return companion;
}

QString SideFileName(const QString& name, const QString& extension)
{
    // "a.tif" with "STA" gives "a.STA": the stop is kept, so the extension is passed without one.
    return name.left(name.lastIndexOf(QLatin1Char('.')) + 1) + extension;
}

bool MatchesPattern(const QString& name, const QString& pattern)
{
    const QString extension = pattern.mid(pattern.lastIndexOf(QLatin1Char('.')));
    // The name must be longer than the extension, so a bare ".tif" does not match "*.TIF".
    return name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive);
}

UniqueTarget MakeUniqueTarget(const QString& wanted)
{
    UniqueTarget target;
    // Without a slash the index is -1, which leaves the folder empty and takes the whole text as
    // the file name.
    const qsizetype slash = wanted.lastIndexOf(QLatin1Char('/'));
    const QString folder = wanted.left(slash + 1);
    const QString file = wanted.mid(slash + 1);
    // Searched in the file name alone, so a full stop in a folder name is not taken for the
    // extension.
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString title = dot < 0 ? file : file.left(dot);
    const QString extension = dot < 0 ? QString() : file.mid(dot);
    target.displayName = title + extension;
    if (!QFileInfo::exists(wanted)) {
        target.path = wanted;
        return target;
    }
    // With "a.tif" and "a_1.tif" taken, the result is "a_2.tif".
    for (int i = 1; i <= 254; ++i) {
        const QString name = QStringLiteral("%1_%2%3").arg(title).arg(i).arg(extension);
        if (!QFileInfo::exists(folder + name)) {
            target.kind = UniqueTarget::Renamed;
            target.path = folder + name;
            target.newName = name;
            return target;
        }
    }
    // The path stays empty here, so callers must look at the kind before writing.
    target.kind = UniqueTarget::Exhausted;
    return target;
}

} // namespace oz::unit
