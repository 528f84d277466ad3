#pragma once
// Shared line reader of the table files (internal to oz_texts).
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// Decodes the escapes \n, \r, \t and \\ of a text field into a QString.
// Throws CTableError on an unknown escape or a raw control character.
QString Unescape(std::string_view field, int lineNo);

// Reads the file and hands its bytes to parse; an error of parse is thrown
// again with the file's path in front of its message.
void ParseFile(const QString& path, const std::function<void(std::string_view)>& parse);

// Throws CTableError("message (line n)").
[[noreturn]] void Fail(const std::string& message, int lineNo);

} // namespace oz::tables
