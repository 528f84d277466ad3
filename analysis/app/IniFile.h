#pragma once
// CIniFile: the reader of the analysis program's ini file "Gelmora.ini" in its
// working folder (the spreadsheet export reads its separator there). Nothing
// in the program writes the file. It reads as the desktop's profile functions
// do: "[section]" lines, "key=value" lines, names matched without regard to
// case, blanks around names and values and one pair of enclosing quotes
// dropped, the first section and key of a name found, Windows-1252 text.
// A missing file reads as empty values.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lanix {

class CIniFile
{
public:
    // Values longer than this are cut to it.
    static constexpr int kMaxValue = 255;

    explicit CIniFile(const QString& path = QString());
    // The reader of "Gelmora.ini" in the working folder.
    static CIniFile OpenProgramIni();

    // The value of the key in the section; empty when missing.
    QString GetString(const QString& key, const QString& section);
    // True when the section holds at least one key.
    bool HasSection(const QString& section);

    // Characters of the last value read.
    int GetLastResult() const { return m_lastResult; }
    const QString& GetPath() const { return m_path; }

    // The same look-ups on the file's bytes.
    static QString FindValue(const QByteArray& text, const QString& key, const QString& section);
    static QStringList KeysOf(const QByteArray& text, const QString& section);

private:
    QByteArray ReadFile() const;

    QStringList m_keys;    // keys of the last section asked for
    QStringList m_values;  // their values
    int m_lastResult = 0;
    QString m_path;
    QString m_section;
};

} // namespace lanix
