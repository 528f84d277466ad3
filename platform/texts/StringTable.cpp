#include "platform/texts/StringTable.h"

#include "platform/texts/TableError.h"
#include "platform/texts/TableReader.h"

namespace oz {

void CStringTable::Load(const QString& path)
{
    tables::ParseFile(path, [this](std::string_view bytes) { Parse(bytes); });
}

void CStringTable::Parse(std::string_view bytes)
{
    std::vector<Entry> entries;
    tables::ForEachNumberedLine(bytes, "text", [&](int lineNo, uint32_t number, std::string_view rest) {
        entries.push_back({number, tables::Unescape(rest, lineNo)});
    });
    tables::SortByNumber(entries);
    m_entries = std::move(entries);
}

const CStringTable::Entry* CStringTable::Find(uint32_t number) const
{
    return tables::FindByNumber(m_entries, number);
}

QString CStringTable::Text(uint32_t number) const
{
    const Entry* e = Find(number);
    return e ? e->text : QString();
}

bool CStringTable::Contains(uint32_t number) const
{
    return Find(number) != nullptr;
}

std::vector<uint32_t> CStringTable::Numbers() const
{
    std::vector<uint32_t> numbers;
    numbers.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        numbers.push_back(e.number);
    return numbers;
}

} // namespace oz
