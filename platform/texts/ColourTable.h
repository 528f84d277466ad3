#pragma once
// Skin colours of a program, loaded from a table file by number.
//
// File form (UTF-8, one entry a line):  number<TAB>label<TAB>red green blue
// red, green and blue are decimal numbers 0 to 255 separated by single blanks;
// the label only documents the colour. Empty lines and lines starting with '#'
// are ignored. See docs/platform.md.
#include <QRgb>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace oz {

class CColourTable {
public:
    // Replace the table by the contents of the file. Throws CTableError when
    // the file cannot be read or holds a malformed line; the table is then
    // left as it was.
    void Load(const QString& path);
    // Same as Load, from the bytes of a table file.
    void Parse(std::string_view bytes);

    // The colour as red + 256 * green + 65536 * blue (the Windows COLORREF
    // form); 0 (black) when the table lacks the number.
    uint32_t ColourRef(uint32_t number) const;
    // The same colour as an opaque QRgb; opaque black when missing.
    QRgb Colour(uint32_t number) const;
    // The label of the colour; empty when missing.
    QString Label(uint32_t number) const;
    bool Contains(uint32_t number) const;
    std::size_t Count() const noexcept { return m_entries.size(); }

private:
    struct Entry {
        uint32_t number;
        QString label;
        uint8_t red, green, blue;
    };
    const Entry* Find(uint32_t number) const;
    std::vector<Entry> m_entries; // ascending by number
};

} // namespace oz
