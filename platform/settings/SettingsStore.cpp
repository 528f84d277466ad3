#include "platform/settings/SettingsStore.h"

#include "platform/settings/Folders.h"

#include <QByteArray>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <mutex>

namespace {

// QSettings takes '/' and '\' as group separators; a registry name may hold
// either, so they (and the escape character itself) are escaped in names.
QString encodeName(QStringView name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == u'%')
            out += QLatin1StringView("%25");
        else if (c == u'/')
            out += QLatin1StringView("%2F");
        else if (c == u'\\')
            out += QLatin1StringView("%5C");
        else
            out += c;
    }
    return out;
}

QString fileNamePart(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    out.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return out;
}

QString matchIgnoringCase(const QStringList& names, const QString& wanted)
{
    for (const QString& n : names) {
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    }
    return QString();
}

} // namespace

struct CSettingsStore::Impl
{
    explicit Impl(const QString& path) : settings(path, QSettings::IniFormat) {}

    mutable std::mutex mutex;
    mutable QSettings settings;

    QStringList groupsAt(const QString& path) const
    {
        if (path.isEmpty())
            return settings.childGroups();
        settings.beginGroup(path);
        QStringList list = settings.childGroups();
        settings.endGroup();
        return list;
    }

    QStringList keysAt(const QString& path) const
    {
        if (path.isEmpty())
            return settings.childKeys();
        settings.beginGroup(path);
        QStringList list = settings.childKeys();
        settings.endGroup();
        return list;
    }

    // The stored group path of a section: each level takes the spelling
    // already in the file when one matches without case, else the given one.
    // exists tells whether every level is already there.
    QString groupPath(const QString& section, bool* exists = nullptr) const
    {
        QString path;
        bool all = true;
        const QStringList parts = section.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            const QString wanted = encodeName(part);
            QString stored = all ? matchIgnoringCase(groupsAt(path), wanted) : QString();
            if (stored.isEmpty()) {
                all = false;
                stored = wanted;
            }
            path += path.isEmpty() ? stored : QLatin1Char('/') + stored;
        }
        if (exists)
            *exists = all;
        return path;
    }

    // The full key of a value; empty for an empty entry name.
    QString valueKey(const QString& section, const QString& entry, bool* exists = nullptr) const
    {
        if (exists)
            *exists = false;
        if (entry.isEmpty())
            return QString();
        bool groupExists = false;
        const QString group = groupPath(section, &groupExists);
        const QString wanted = encodeName(entry);
        QString stored = groupExists ? matchIgnoringCase(keysAt(group), wanted) : QString();
        if (exists)
            *exists = !stored.isEmpty();
        if (stored.isEmpty())
            stored = wanted;
        return group.isEmpty() ? stored : group + QLatin1Char('/') + stored;
    }

    bool read(const QString& section, const QString& entry, QVariant& value) const
    {
        bool exists = false;
        const QString key = valueKey(section, entry, &exists);
        if (!exists)
            return false;
        value = settings.value(key);
        return value.isValid();
    }

    bool write(const QString& section, const QString& entry, const QVariant& value)
    {
        // What others wrote to the file meanwhile is read first; a value
        // that is stored already as it would be written leaves the file
        // alone (every save rewrites the whole file and flushes it to disk).
        settings.sync();
        bool exists = false;
        const QString key = valueKey(section, entry, &exists);
        if (key.isEmpty())
            return false;
        if (exists && settings.status() == QSettings::NoError && sameStored(settings.value(key), value))
            return true;
        settings.setValue(key, value);
        return save();
    }

    // Whether a stored value reads as the value to write would be stored:
    // bytes as the same bytes, anything else as the same text.
    static bool sameStored(const QVariant& stored, const QVariant& value)
    {
        const bool storedBytes = stored.typeId() == QMetaType::QByteArray;
        const bool valueBytes = value.typeId() == QMetaType::QByteArray;
        if (storedBytes || valueBytes)
            return storedBytes && valueBytes && stored.toByteArray() == value.toByteArray();
        if (stored.typeId() == QMetaType::QStringList || !stored.canConvert<QString>())
            return false;
        return stored.toString() == value.toString();
    }

    bool save()
    {
        settings.sync();
        return settings.status() != QSettings::AccessError;
    }
};

CSettingsStore::CSettingsStore(const QString& companyKey, const QString& applicationKey)
    : m_impl(std::make_unique<Impl>(GetFixedFolder(FixedFolder::Settings) + QLatin1Char('/')
                                    + fileNamePart(companyKey) + QLatin1Char('/')
                                    + fileNamePart(applicationKey) + QStringLiteral(".ini")))
{
}

CSettingsStore::CSettingsStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CSettingsStore CSettingsStore::OpenFile(const QString& iniPath)
{
    return CSettingsStore(std::make_unique<Impl>(iniPath));
}

CSettingsStore::~CSettingsStore() = default;
CSettingsStore::CSettingsStore(CSettingsStore&&) noexcept = default;
CSettingsStore& CSettingsStore::operator=(CSettingsStore&&) noexcept = default;

QString CSettingsStore::FilePath() const
{
    return m_impl->settings.fileName();
}

int CSettingsStore::GetProfileInt(const QString& section, const QString& entry, int defaultValue) const
{
    std::lock_guard lock(m_impl->mutex);
    QVariant v;
    if (!m_impl->read(section, entry, v) || v.typeId() == QMetaType::QByteArray)
        return defaultValue;
    const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(','))
                                                               : v.toString();
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    // A 32-bit value: both its signed and its unsigned spelling are accepted.
    if (!ok || n < INT32_MIN || n > static_cast<qlonglong>(UINT32_MAX))
        return defaultValue;
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

bool CSettingsStore::WriteProfileInt(const QString& section, const QString& entry, int value)
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->write(section, entry, QVariant(value));
}

QString CSettingsStore::GetProfileString(const QString& section, const QString& entry,
                                         const QString& defaultValue) const
{
    std::lock_guard lock(m_impl->mutex);
    QVariant v;
    if (!m_impl->read(section, entry, v) || v.typeId() == QMetaType::QByteArray)
        return defaultValue;
    if (v.typeId() == QMetaType::QStringList)   // an unquoted list in a hand-edited file
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

bool CSettingsStore::WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->write(section, entry, QVariant(value));
}

bool CSettingsStore::GetProfileBinary(const QString& section, const QString& entry, QByteArray& data) const
{
    std::lock_guard lock(m_impl->mutex);
    data.clear();
    QVariant v;
    if (!m_impl->read(section, entry, v) || v.typeId() != QMetaType::QByteArray)
        return false;
    data = v.toByteArray();
    return true;
}

bool CSettingsStore::WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& data)
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->write(section, entry, QVariant(data));
}

bool CSettingsStore::DeleteProfileValue(const QString& section, const QString& entry)
{
    std::lock_guard lock(m_impl->mutex);
    bool exists = false;
    const QString key = m_impl->valueKey(section, entry, &exists);
    if (!exists)
        return false;
    m_impl->settings.remove(key);
    return m_impl->save();
}

bool CSettingsStore::DeleteProfileSection(const QString& section)
{
    std::lock_guard lock(m_impl->mutex);
    bool exists = false;
    const QString group = m_impl->groupPath(section, &exists);
    if (group.isEmpty() || !exists)
        return false;
    m_impl->settings.remove(group);
    return m_impl->save();
}
