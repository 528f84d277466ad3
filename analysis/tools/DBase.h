#pragma once
// dBASE III tables: a small writer (header, field descriptors, records of
// fixed-width fields) and the export of a result grid into such a table, one
// record per data row.
//
//   CMemFile mem;
//   CDBase table(mem);
//   table.AddField(QStringLiteral("Lane"), 'C', 10, 0);
//   table.AddField(QStringLiteral("Vol"), 'N', 10, 3);
//   table.WriteHeader(1);
//   table.BeginRecord();
//   table.WriteField(1, QStringLiteral("A         "));
//   table.WriteField(2, QStringLiteral("    12.500"));
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CFile;
class QDate;

namespace lanix {

class CGridModel;

// The 32-byte table header.
class CEntete_DBF
{
public:
    static constexpr int kSize = 32;
    // Dated today (local date).
    CEntete_DBF();
    // Dated as given; an invalid date gives year byte 148, month 0 and day 0.
    explicit CEntete_DBF(const QDate& date);

    QByteArray Bytes() const;

    uint8_t version = 3;
    uint8_t year = 148;  // year - 1900, modulo 256
    uint8_t month = 0;
    uint8_t day = 0;
    uint32_t recordCount = 0;
    uint16_t headerLength = 33;  // 32 + 32 per field + 1
    uint16_t recordLength = 1;   // deletion mark + the field lengths
};

// One 32-byte field descriptor.
class CDescDBF
{
public:
    static constexpr int kSize = 32;
    QByteArray Bytes() const;

    uint8_t name[11] = {};  // at most 10 characters, zero-filled
    char type = 'C';        // 'C' text or 'N' number
    uint8_t length = 0;
    uint8_t decimals = 0;   // 'N' only
};

// The descriptors in the order the fields were added (owned).
class CListeDescDBF
{
public:
    int GetCount() const { return int(m_items.size()); }
    CDescDBF* GetAt(int i) const { return m_items[size_t(i)].get(); }
    void AddTail(std::unique_ptr<CDescDBF> d) { m_items.push_back(std::move(d)); }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<CDescDBF>> m_items;
};

class CDBase
{
public:
    // Longest field of each type that the table format holds.
    static constexpr int kMaxTextLength = 254;
    static constexpr int kMaxNumberLength = 19;

    // Opens the file at path with the file's open flags (CFile::modeCreate |
    // CFile::modeWrite for a new table); IsOpen tells whether that worked.
    CDBase(const QString& path, unsigned flags);
    // Writes into a file the caller keeps open (a memory file, say).
    explicit CDBase(CFile& file);
    ~CDBase();
    CDBase(const CDBase&) = delete;
    CDBase& operator=(const CDBase&) = delete;

    bool IsOpen() const { return m_open; }

    // Appends a field: name cut to 10 characters, type 'C' or 'N', length
    // 1 to 254 ('C') or 1 to 19 ('N'); decimals kept for 'N' only (below the
    // length). False (nothing added) for a field the format cannot hold, or
    // when the header would pass its 16-bit lengths.
    bool AddField(const QString& name, char type, int length, int decimals);
    // Header with the record count, every descriptor, then the byte 13.
    bool WriteHeader(uint32_t recordCount);
    // The blank that starts a record (not deleted).
    bool BeginRecord();
    // Field number from 1: the text (8-bit code page) cut or filled with zero
    // bytes to the field's length. False for a number outside the fields or a
    // failed write.
    bool WriteField(int number, const QString& text);
    bool WriteField(int number, const QByteArray& bytes);

    const CEntete_DBF& Header() const { return m_header; }
    const CListeDescDBF& Fields() const { return m_fields; }

private:
    bool Write(const QByteArray& bytes);

    bool m_open = false;
    std::unique_ptr<CFile> m_ownFile;
    CFile* m_file = nullptr;
    CEntete_DBF m_header;
    CListeDescDBF m_fields;
};

// Writes the grid as a dBASE III table: one field per column (named from the
// last fixed row, numbered by header group when there are two fixed rows or
// more), one record per row below the fixed rows. The first column is text;
// a further column is a number field (3 decimals when its first value has a
// decimal point, else 0, and more when a value has more) when every value in
// it is a number as the exports take it (ExportValue: given to the table as a
// number, or a number text of the user's notation), else text.
// Numbers are written with a point whatever the user's decimal separator,
// right-aligned; texts left-aligned.
// Fields are 10 characters wide, wider where a value needs more, so no value
// is ever cut. The file is replaced only when complete; false (with a reason
// in *error, the old file untouched) for a grid without rows, a value longer
// than its field type holds or a failed write.
bool WriteGridAsDbf(const CGridModel& grid, const QString& path, QString* error = nullptr);

} // namespace lanix
