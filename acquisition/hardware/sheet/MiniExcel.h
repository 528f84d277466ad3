#pragma once
// A small writer of one-sheet spreadsheet files in the second-generation
// binary worksheet format: number and text cells, each with its alignment and
// borders. The caller fills an excelSheet cell by cell and writes it in one
// call. There is no reader.
//
//   miniexcel::excelSheet sheet;
//   sheet.Cell(0, 0).SetText("Time");
//   sheet.Cell(1, 0).SetNumber(12.5);
//   sheet.Cell(1, 0).SetAlignment(2);
//   sheet.Cell(1, 0).SetBorder(0x78);
//   if (!sheet.Save(path, &err)) ... nothing was written
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CFile;
class CFileException;
class QString;

namespace miniexcel {

// Cell type of an excelValue.
enum : uint32_t { typeEmpty = 0, typeNumber = 1, typeText = 2 };

// A cell's place and look: row and column (written as 16 bits each) and the
// three attribute bytes of a cell record. Only the third byte is used: bits 0-2
// the horizontal alignment (0 general, 1 left, 2 centred, 3 right, 4 fill),
// bits 3-6 the borders (0x08 left, 0x10 right, 0x20 top, 0x40 bottom).
struct excelValueAttributes
{
    uint32_t row = 0;
    uint32_t column = 0;
    uint8_t attributes[3] = {0, 0, 0};

    // Replaces the alignment with bits 0-2 of value.
    void SetAlignment(uint32_t value);
    // Replaces the borders with bits 3-6 of value (0x78: all four).
    void SetBorder(uint32_t value);
    // Row, column and the attribute bytes: the 7 bytes that number and text
    // records share.
    void Write(CFile& file) const;
};

// One cell: its place and look, its text (a copy of its own, in the 8-bit
// code page of our files), its number and its type. A new cell is empty.
class excelValue : public excelValueAttributes
{
public:
    void SetNumber(double value);
    // Stores a copy of the bytes and makes this a text cell.
    void SetText(std::string_view text);
    // The same for a text in the program's own form, converted to the code page.
    void SetText(const QString& text);
    void SetText(const char* text) { SetText(std::string_view(text ? text : "")); }
    // Back to an empty cell (the look stays).
    void Clear();

    uint32_t Type() const { return m_type; }
    double Number() const { return m_value; }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    double m_value = 0.0;
    uint32_t m_type = typeEmpty;
};

// The sheet: rows of cells, each row as long as its highest addressed column.
class excelSheet
{
public:
    // The rows and columns a sheet of this format holds: readers refuse a
    // whole file that has a cell beyond them. Check a table against them
    // before filling a sheet (Fits).
    static constexpr uint32_t maxRows = 16384;
    static constexpr uint32_t maxColumns = 256;
    static constexpr bool Fits(uint64_t rows, uint64_t columns) { return rows <= maxRows && columns <= maxColumns; }

    // The cell at (row, column), adding empty rows and cells as needed;
    // addressing a cell leaves it empty. Throws std::out_of_range for a row
    // from maxRows or a column from maxColumns on.
    excelValue& Cell(uint32_t row, uint32_t column);

    // Writes the whole sheet: the start record, the one font and cell format
    // (XF) that every cell refers to, every number cell, every text cell
    // (each in row order, then column order), the end record. The file's
    // owner closes the file. Write errors come as the file's exceptions.
    void Write(CFile& file);

    // Writes the sheet to path through a temporary file that replaces the
    // target only when complete; false (with the cause in *error) leaves any
    // old file as it was and no partial file behind.
    bool Save(const QString& path, CFileException* error = nullptr);

    const std::vector<std::vector<excelValue>>& Rows() const { return m_rows; }

private:
    std::vector<std::vector<excelValue>> m_rows;
};

// The records, each able to write itself.
class BIFFRecord
{
public:
    virtual ~BIFFRecord() = default;
    virtual void Write(CFile& file) = 0;
};

class excelBOF : public BIFFRecord
{
public:
    excelBOF(uint16_t version, uint16_t type) : m_version(version), m_type(type) {}
    void Write(CFile& file) override;

private:
    uint16_t m_version;
    uint16_t m_type;
};

class excelEOF : public BIFFRecord
{
public:
    void Write(CFile& file) override;
};

class excelNUMBER : public BIFFRecord, public excelValueAttributes
{
public:
    explicit excelNUMBER(double value) : m_value(value) {}
    void Write(CFile& file) override;

private:
    double m_value;
};

class excelLABEL : public BIFFRecord, public excelValueAttributes
{
public:
    // A text record carries at most 255 characters (its count is one byte):
    // a longer text is cut there. The text ends at its first zero byte.
    static constexpr size_t maxLength = 255;

    explicit excelLABEL(std::string_view text);
    void Write(CFile& file) override;

private:
    char m_text[257] = {};
};

} // namespace miniexcel
