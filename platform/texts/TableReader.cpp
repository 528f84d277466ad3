#include "platform/texts/TableReader.h"

#include "platform/texts/TableError.h"

#include <QFile>
#include <QStringDecoder>

#include <unordered_map>

namespace oz {

CTableError::CTableError(const std::string& message, int line)
    : std::runtime_error(message), m_line(line)
{
}

namespace tables {

void Fail(const std::string& message, int lineNo)
{
    if (lineNo > 0)
        throw CTableError(message + " (line " + std::to_string(lineNo) + ")", lineNo);
    throw CTableError(message, 0);
}

std::string ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail("cannot open table file " + path.toStdString() + ": " + file.errorString().toStdString(), 0);
    if (file.size() > static_cast<qint64>(kMaxFileBytes))
        Fail("table file too large: " + path.toStdString(), 0);
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxFileBytes) + 1);
    if (bytes.size() > static_cast<qsizetype>(kMaxFileBytes))
        Fail("table file too large: " + path.toStdString(), 0);
    if (file.error() != QFileDevice::NoError)
        Fail("cannot read table file " + path.toStdString() + ": " + file.errorString().toStdString(), 0);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void ForEachLine(std::string_view bytes, const std::function<void(int, std::string_view)>& entry)
{
    if (bytes.size() > kMaxFileBytes)
        Fail("table file too large", 0);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    {
        QStringDecoder check(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        (void)QString(check.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))));
        if (check.hasError())
            Fail("table file is not UTF-8 text", 0);
    }
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        ++lineNo;
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\0') != std::string_view::npos)
            Fail("NUL byte in table file", lineNo);
        if (line.empty() || line.front() == '#')
            continue;
        entry(lineNo, line);
    }
}

uint32_t SplitNumber(std::string_view line, int lineNo, std::string_view& rest)
{
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        Fail("missing tab after the entry number", lineNo);
    const std::string_view digits = line.substr(0, tab);
    if (digits.empty() || digits.size() > 10)
        Fail("bad entry number", lineNo);
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            Fail("bad entry number", lineNo);
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX)
        Fail("entry number out of range", lineNo);
    rest = line.substr(tab + 1);
    return static_cast<uint32_t>(value);
}

QString Unescape(std::string_view field, int lineNo)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            Fail("raw control character in text (write \\n, \\r or \\t)", lineNo);
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == field.size())
            Fail("text ends in a lone backslash", lineNo);
        switch (field[i]) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        default: Fail(std::string("unknown escape \\") + field[i], lineNo);
        }
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

void ParseFile(const QString& path, const std::function<void(std::string_view)>& parse)
{
    const std::string bytes = ReadFile(path);
    try {
        parse(bytes);
    } catch (const CTableError& e) {
        throw CTableError(path.toStdString() + ": " + e.what(), e.Line());
    }
}

void ForEachNumberedLine(std::string_view bytes, const char* what,
                         const std::function<void(int, uint32_t, std::string_view)>& entry)
{
    std::unordered_map<uint32_t, int> seen;
    ForEachLine(bytes, [&](int lineNo, std::string_view line) {
        std::string_view rest;
        const uint32_t number = SplitNumber(line, lineNo, rest);
        if (const auto [it, fresh] = seen.emplace(number, lineNo); !fresh)
            Fail(std::string(what) + " number " + std::to_string(number) + " already given on line " + std::to_string(it->second), lineNo);
        entry(lineNo, number, rest);
    });
}

} // namespace tables
} // namespace oz
