#include "acquisition/hardware/sheet/MiniExcel.h"

#include "platform/core/Codepage.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace miniexcel {

namespace {

constexpr uint16_t recordBOF = 0x0009;
constexpr uint16_t recordEOF = 0x000A;
constexpr uint16_t recordNUMBER = 0x0003;
constexpr uint16_t recordLABEL = 0x0004;
constexpr uint16_t recordFONT = 0x0031;
constexpr uint16_t recordXF = 0x0043;

void put16(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void writeHeader(CFile& file, uint16_t number, uint16_t length)
{
    uint8_t bytes[4];
    put16(bytes, number);
    put16(bytes + 2, length);
    file.Write(bytes, sizeof bytes);
}

// Sets the cell's place from where it stands in the sheet.
template <class Record>
void place(Record& record, const excelValue& cell, uint32_t row, uint32_t column)
{
    std::memcpy(record.attributes, cell.attributes, sizeof record.attributes);
    record.row = row;
    record.column = column;
}

// The font and the cell format that every cell refers to (font 0 and
// format 0 in the first two attribute bytes). Readers look both up: without
// them some take the file for corrupt and drop its text cells. Arial 10
// point; the format sets nothing itself, each cell carries its own alignment
// and borders.
void writeDefaultStyle(CFile& file)
{
    static constexpr uint8_t font[] = {0xC8, 0x00, // height 200 twips (10 point)
                                       0x00, 0x00, // neither bold, italic, underlined nor struck out
                                       0x05, 'A', 'r', 'i', 'a', 'l'};
    writeHeader(file, recordFONT, sizeof font);
    file.Write(font, sizeof font);
    static constexpr uint8_t format[] = {0x00,  // font 0
                                         0x00,  // reserved
                                         0x00,  // number format 0, neither locked nor hidden
                                         0x00}; // general alignment, no borders
    writeHeader(file, recordXF, sizeof format);
    file.Write(format, sizeof format);
}

} // namespace

void excelValueAttributes::SetAlignment(uint32_t value)
{
    attributes[2] = static_cast<uint8_t>((attributes[2] & ~0x07u) | (value & 0x07u));
}

void excelValueAttributes::SetBorder(uint32_t value)
{
    attributes[2] = static_cast<uint8_t>((attributes[2] & ~0x78u) | (value & 0x78u));
}

void excelValueAttributes::Write(CFile& file) const
{
    uint8_t bytes[7];
    put16(bytes, row);
    put16(bytes + 2, column);
    std::memcpy(bytes + 4, attributes, 3);
    file.Write(bytes, sizeof bytes);
}

void excelValue::SetNumber(double value)
{
    m_text.clear();
    m_text.shrink_to_fit();
    m_value = value;
    m_type = typeNumber;
}

void excelValue::SetText(std::string_view text)
{
    m_text.assign(text);
    m_type = typeText;
}

void excelValue::SetText(const QString& text)
{
    const QByteArray bytes = ToAnsi(text);
    SetText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void excelValue::Clear()
{
    m_text.clear();
    m_text.shrink_to_fit();
    m_value = 0.0;
    m_type = typeEmpty;
}

excelValue& excelSheet::Cell(uint32_t row, uint32_t column)
{
    if (row >= maxRows || column >= maxColumns)
        throw std::out_of_range("spreadsheet cell beyond the 16384 rows and 256 columns a sheet holds");
    if (m_rows.size() <= row)
        m_rows.resize(size_t(row) + 1);
    std::vector<excelValue>& cells = m_rows[row];
    if (cells.size() <= column)
        cells.resize(size_t(column) + 1);
    return cells[column];
}

void excelSheet::Write(CFile& file)
{
    excelBOF(0x0002, 0x0010).Write(file);
    writeDefaultStyle(file);
    for (uint32_t r = 0; r < m_rows.size(); ++r) {
        for (uint32_t c = 0; c < m_rows[r].size(); ++c) {
            excelValue& cell = m_rows[r][c];
            if (cell.Type() != typeNumber)
                continue;
            cell.row = r;
            cell.column = c;
            excelNUMBER record(cell.Number());
            place(record, cell, r, c);
            record.Write(file);
        }
    }
    for (uint32_t r = 0; r < m_rows.size(); ++r) {
        for (uint32_t c = 0; c < m_rows[r].size(); ++c) {
            excelValue& cell = m_rows[r][c];
            if (cell.Type() != typeText)
                continue;
            cell.row = r;
            cell.column = c;
            excelLABEL record(cell.Text());
            place(record, cell, r, c);
            record.Write(file);
        }
    }
    excelEOF().Write(file);
}

bool excelSheet::Save(const QString& path, CFileException* error)
{
    return SaveFileSafely(path, [this](CFile& file) { Write(file); }, error);
}

void excelBOF::Write(CFile& file)
{
    writeHeader(file, recordBOF, 4);
    uint8_t bytes[4];
    put16(bytes, m_version);
    put16(bytes + 2, m_type);
    file.Write(bytes, sizeof bytes);
}

void excelEOF::Write(CFile& file)
{
    writeHeader(file, recordEOF, 0);
}

void excelNUMBER::Write(CFile& file)
{
    static_assert(sizeof(double) == 8, "cell numbers are 8-byte doubles");
    writeHeader(file, recordNUMBER, 15);
    excelValueAttributes::Write(file);
    uint64_t bits = 0;
    std::memcpy(&bits, &m_value, sizeof bits);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    file.Write(bytes, sizeof bytes);
}

excelLABEL::excelLABEL(std::string_view text)
{
    const size_t n = std::min(text.size(), sizeof m_text - 1);
    std::memcpy(m_text, text.data(), n);
    m_text[n] = '\0';
}

void excelLABEL::Write(CFile& file)
{
    // The count and the characters written always agree: the text up to its
    // first zero byte, cut to what the count byte can say.
    const size_t n = std::min(std::strlen(m_text), maxLength);
    writeHeader(file, recordLABEL, static_cast<uint16_t>(8 + n));
    excelValueAttributes::Write(file);
    const uint8_t count = static_cast<uint8_t>(n);
    file.Write(&count, 1);
    if (n)
        file.Write(m_text, n);
}

} // namespace miniexcel
