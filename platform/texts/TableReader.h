#pragma once
// Shared line reader of the table files (internal to oz_texts).
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oz::tables {

// Largest table file accepted.
constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;

// The whole file; throws CTableError when it cannot be read or is too large.
std::string ReadFile(const QString& path);

// Calls entry(line number, content) for every line that is not empty and not
// a comment. Skips a leading UTF-8 byte-order mark, accepts "\r\n" line ends,
// rejects bytes that are not UTF-8 and NUL bytes.
void ForEachLine(std::string_view bytes, const std::function<void(int, std::string_view)>& entry);

// Reads the leading entry number of a line up to its first tab and returns
// the rest after that tab. Throws CTableError (line) when malformed.
uint32_t SplitNumber(std::string_view line, int lineNo, std::string_view& rest);

// ForEachLine over numbered lines: calls entry(line number, entry number, rest
// after the tab). A number given twice throws CTableError("<what> number n
// already given on line m (line k)").
void ForEachNumberedLine(std::string_view bytes, const char* what,
                         const std::function<void(int, uint32_t, std::string_view)>& entry);

// Decodes the escapes \n, \r, \t and \\ of a text field into a QString.
// Throws CTableError on an unknown escape or a raw control character.
QString Unescape(std::string_view field, int lineNo);

// Reads the file and hands its bytes to parse; an error of parse is thrown
// again with the file's path in front of its message.
void ParseFile(const QString& path, const std::function<void(std::string_view)>& parse);

// Throws CTableError("message (line n)").
[[noreturn]] void Fail(const std::string& message, int lineNo);

// Puts entries (each with a member `number`) in the order of their numbers,
// those of one number in the order they came.
template <class Entry>
void SortByNumber(std::vector<Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.number < b.number; });
}

// The first entry of that number in entries sorted by SortByNumber, or null.
template <class Entry>
const Entry* FindByNumber(const std::vector<Entry>& entries, uint32_t number)
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), number,
                                     [](const Entry& e, uint32_t n) { return e.number < n; });
    return it != entries.end() && it->number == number ? &*it : nullptr;
}

} // namespace oz::tables
