#pragma once
// Numbered texts of a program, loaded from a table file by number.
//
// File form (UTF-8, one entry a line):  number<TAB>text
// with the escapes \n (line feed), \r (carriage return), \t (tab) and
// \\ (backslash) in the text.
// Empty lines and lines starting with '#' are ignored. See docs/platform.md.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace oz {

class CStringTable {
public:
    // Replace the table by the contents of the file. Throws CTableError when
    // the file cannot be read or holds a malformed line; the table is then
    // left as it was.
    void Load(const QString& path);
    // Same as Load, from the bytes of a table file.
    void Parse(std::string_view bytes);

    // The text of that number; empty when the table lacks it.
    QString Text(uint32_t number) const;
    bool Contains(uint32_t number) const;
    std::size_t Count() const noexcept { return m_entries.size(); }
    // The numbers held, ascending.
    std::vector<uint32_t> Numbers() const;

private:
    struct Entry {
        uint32_t number;
        QString text;
    };
    const Entry* Find(uint32_t number) const;
    std::vector<Entry> m_entries; // ascending by number
};

} // namespace oz
