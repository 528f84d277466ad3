#include "platform/texts/ColourTable.h"

#include "platform/texts/TableError.h"
#include "platform/texts/TableReader.h"

namespace oz {

namespace {

// One of the three colour components: 1 to 3 decimal digits, 0 to 255.
uint8_t Component(std::string_view digits, int lineNo)
{
    if (digits.empty() || digits.size() > 3)
        tables::Fail("colour needs red, green and blue from 0 to 255 separated by single blanks", lineNo);
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            tables::Fail("colour needs red, green and blue from 0 to 255 separated by single blanks", lineNo);
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255)
        tables::Fail("colour component above 255", lineNo);
    return static_cast<uint8_t>(value);
}

} // namespace

void CColourTable::Load(const QString& path)
{
    tables::ParseFile(path, [this](std::string_view bytes) { Parse(bytes); });
}

void CColourTable::Parse(std::string_view bytes)
{
    std::vector<Entry> entries;
    tables::ForEachNumberedLine(bytes, "colour", [&](int lineNo, uint32_t number, std::string_view rest) {
        const std::size_t tab = rest.find('\t');
        if (tab == std::string_view::npos)
            tables::Fail("missing tab between label and colour", lineNo);
        const QString label = tables::Unescape(rest.substr(0, tab), lineNo);
        std::string_view rgb = rest.substr(tab + 1);
        uint8_t parts[3] = {};
        for (int i = 0; i < 3; ++i) {
            const std::size_t blank = i < 2 ? rgb.find(' ') : rgb.size();
            if (blank == std::string_view::npos)
                tables::Fail("colour needs red, green and blue from 0 to 255 separated by single blanks", lineNo);
            parts[i] = Component(rgb.substr(0, blank), lineNo);
            rgb.remove_prefix(i < 2 ? blank + 1 : blank);
        }
        entries.push_back({number, label, parts[0], parts[1], parts[2]});
    });
    tables::SortByNumber(entries);
    m_entries = std::move(entries);
}

const CColourTable::Entry* CColourTable::Find(uint32_t number) const
{
    return tables::FindByNumber(m_entries, number);
}

uint32_t CColourTable::ColourRef(uint32_t number) const
{
    const Entry* e = Find(number);
    if (!e)
        return 0;
    return static_cast<uint32_t>(e->red) | static_cast<uint32_t>(e->green) << 8 | static_cast<uint32_t>(e->blue) << 16;
}

QRgb CColourTable::Colour(uint32_t number) const
{
    const Entry* e = Find(number);
    return e ? qRgb(e->red, e->green, e->blue) : qRgb(0, 0, 0);
}

QString CColourTable::Label(uint32_t number) const
{
    const Entry* e = Find(number);
    return e ? e->label : QString();
}

bool CColourTable::Contains(uint32_t number) const
{
    return Find(number) != nullptr;
}

} // namespace oz
