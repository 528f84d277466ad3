#pragma once
// The settings store: the per-user registry values of one program (or of one
// camera-module library), kept in an INI file through QSettings.
//
// A value is named by a section (a sub-key of the application key; "A\B" for a
// nested one; empty for values directly under the application key) and an
// entry. Section and entry names are matched without regard to case, as the
// registry does: a value written as "Need password" replaces "Need Password",
// which keeps its stored spelling. Integers are 32-bit, texts are QString,
// binary values are bytes. A missing value (or one of another kind) gives the
// default. Every write is saved to the file at once. Any thread.
//
//   CSettingsStore store("Kestrane Dornak", "Acquisition software");
//   int ext = store.GetProfileInt("General", "Ext", 1);
//   store.WriteProfileString("General", "Image Dir", folder);
//   int lang = store.GetProfileInt(QString(), "LanguageId", 0);

#include <QString>

#include <memory>

class QByteArray;

class CSettingsStore
{
public:
    // The store of a company key and an application key:
    // GetFixedFolder(FixedFolder::Settings)/<companyKey>/<applicationKey>.ini
    CSettingsStore(const QString& companyKey, const QString& applicationKey);
    // A store kept in the given INI file (tests, tools).
    static CSettingsStore OpenFile(const QString& iniPath);

    ~CSettingsStore();
    CSettingsStore(CSettingsStore&&) noexcept;
    CSettingsStore& operator=(CSettingsStore&&) noexcept;
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    QString FilePath() const;

    int GetProfileInt(const QString& section, const QString& entry, int defaultValue) const;
    bool WriteProfileInt(const QString& section, const QString& entry, int value);

    QString GetProfileString(const QString& section, const QString& entry,
                             const QString& defaultValue = QString()) const;
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

    // False (data emptied) when the value is missing or not binary.
    bool GetProfileBinary(const QString& section, const QString& entry, QByteArray& data) const;
    bool WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& data);

    // True when the value existed and is gone.
    bool DeleteProfileValue(const QString& section, const QString& entry);
    // Deletes a section with its values and nested sections; true when it existed.
    // The application key itself (an empty section) cannot be deleted.
    bool DeleteProfileSection(const QString& section);

    // Write functions return false when the file cannot be written.

private:
    struct Impl;
    explicit CSettingsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
