/*
 * Looks up keys and sections in an INI file by scanning its text, with no parsed copy kept between
 * calls. GetString and HasSection read the whole file anew each time and pass the text to one
 * shared line scanner, which hands every key and value to a callback. Names are compared without
 * regard to case, and the first match wins. A file that cannot be opened behaves like an empty
 * one.
 */
#include "analysis/app/IniFile.h"

#include "analysis/app/Util.h"
#include "platform/core/Codepage.h"

#include <QFile>

#include <functional>

namespace lanix {

namespace {

QString Unquoted(QString value)
{
    value = value.trimmed();
    // Removes one pair of matching quotes, so blanks inside them survive. The size check keeps a
    // lone quote from counting as both its own start and end.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// Calls entry(key, value) for every key of the first section of that name,
// in file order; stops when it answers false.
void ForEachKey(const QByteArray& text, const QString& section,
                const std::function<bool(const QString&, const QString&)>& entry)
{
    const QString wanted = section.trimmed();
    bool inSection = false, seen = false;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        // Trimming also removes the carriage return of a Windows line end.
        const QString line = FromAnsi(QByteArrayView(text).sliced(start, end - start)).trimmed();
        start = end + 1;
        if (line.startsWith(u'[')) {
            if (inSection)
                return;   // the first section of the name only
            const qsizetype close = line.indexOf(u']');
            const QString name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            inSection = !seen && name.compare(wanted, Qt::CaseInsensitive) == 0;
            seen = seen || inSection;
            continue;
        }
        if (!inSection || line.isEmpty() || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without an equals sign or with nothing before it. The first sign splits the
        // line, so a=b=c gives key a and value b=c.
        if (equals <= 0)
            continue;
        if (!entry(line.left(equals).trimmed(), Unquoted(line.mid(equals + 1))))
            return;
    }
}

} // namespace

CIniFile::CIniFile(const QString& path) : m_path(path) {}

CIniFile CIniFile::OpenProgramIni()
{
    return CIniFile(CUtil::BuildWorkingPath(QStringLiteral("Gelmora.ini")));
}

QByteArray CIniFile::ReadFile() const
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString CIniFile::FindValue(const QByteArray& text, const QString& key, const QString& section)
{
    QString value;
    const QString wanted = key.trimmed();
    ForEachKey(text, section, [&](const QString& k, const QString& v) {
        if (k.compare(wanted, Qt::CaseInsensitive) != 0)
            return true;
        value = v.left(kMaxValue);
        // Answering false ends the scan, so the first of several equal keys counts.
        return false;
    });
    return value;
}

QStringList CIniFile::KeysOf(const QByteArray& text, const QString& section)
{
    QStringList keys;
    ForEachKey(text, section, [&](const QString& k, const QString&) {
        keys << k;
        return true;
    });
    return keys;
}

QString CIniFile::GetString(const QString& key, const QString& section)
{
    m_section = section;
    const QString value = FindValue(ReadFile(), key, section);
    // The length is 0 for a missing key as well as for an empty value.
    m_lastResult = int(value.size());
    return value;
}

bool CIniFile::HasSection(const QString& section)
{
    m_section = section;
    m_keys.clear();
    m_values.clear();
    ForEachKey(ReadFile(), section, [&](const QString& k, const QString& v) {
        m_keys << k;
        m_values << v.left(kMaxValue);
        return true;
    });
    // A section that has a header but no keys gives false.
    return !m_keys.isEmpty();
}

} // namespace lanix
