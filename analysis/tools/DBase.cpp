#include "analysis/tools/DBase.h"

#include "analysis/tools/GridModel.h"
#include "analysis/tools/SpreadsheetExport.h"

#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDate>

#include <algorithm>
#include <cstring>
#include <optional>

namespace lanix {

namespace {

void PutLe16(QByteArray& b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void PutLe32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

// ---------------------------------------------------------------- header

CEntete_DBF::CEntete_DBF() : CEntete_DBF(QDate::currentDate()) {}

CEntete_DBF::CEntete_DBF(const QDate& date)
{
    if (date.isValid()) {
        year = uint8_t((date.year() - 1900) & 0xFF);
        month = uint8_t(date.month());
        day = uint8_t(date.day());
    }
}

QByteArray CEntete_DBF::Bytes() const
{
    QByteArray b(kSize, '\0');
    b[0] = char(version);
    b[1] = char(year);
    b[2] = char(month);
    b[3] = char(day);
    PutLe32(b, 4, recordCount);
    PutLe16(b, 8, headerLength);
    PutLe16(b, 10, recordLength);
    return b;
}

QByteArray CDescDBF::Bytes() const
{
    QByteArray b(kSize, '\0');
    std::memcpy(b.data(), name, 10);  // byte 10 stays zero
    b[11] = type;
    b[16] = char(length);
    b[17] = char(type == 'N' ? decimals : 0);
    return b;
}

// ---------------------------------------------------------------- writer

CDBase::CDBase(const QString& path, unsigned flags) : m_ownFile(std::make_unique<CFile>())
{
    CFileException error;
    m_open = m_ownFile->Open(path, flags, &error);
    if (m_open)
        m_file = m_ownFile.get();
}

CDBase::CDBase(CFile& file) : m_open(true), m_file(&file) {}

CDBase::~CDBase()
{
    m_fields.RemoveAll();
    if (m_ownFile && m_open)
        m_ownFile->Abort();
}

bool CDBase::AddField(const QString& name, char type, int length, int decimals)
{
    if (type != 'C' && type != 'N')
        return false;
    const int longest = type == 'C' ? kMaxTextLength : kMaxNumberLength;
    if (length < 1 || length > longest)
        return false;
    if (type == 'N' && (decimals < 0 || decimals >= length))
        return false;
    if (int(m_header.headerLength) + CDescDBF::kSize > 0xFFFF || int(m_header.recordLength) + length > 0xFFFF)
        return false;

    auto d = std::make_unique<CDescDBF>();
    const QByteArray bytes = ToAnsi(name).left(10);
    std::memcpy(d->name, bytes.constData(), size_t(bytes.size()));
    d->type = type;
    d->length = uint8_t(length);
    d->decimals = type == 'N' ? uint8_t(decimals) : 0;
    m_fields.AddTail(std::move(d));
    m_header.headerLength = uint16_t(m_header.headerLength + CDescDBF::kSize);
    m_header.recordLength = uint16_t(m_header.recordLength + length);
    return true;
}

bool CDBase::Write(const QByteArray& bytes)
{
    if (!m_open || !m_file)
        return false;
    try {
        m_file->Write(bytes.constData(), size_t(bytes.size()));
    } catch (const CFileException& e) {
        return e.m_cause == CFileException::none;
    }
    return true;
}

bool CDBase::WriteHeader(uint32_t recordCount)
{
    m_header.recordCount = recordCount;
    QByteArray all = m_header.Bytes();
    for (int i = 0; i < m_fields.GetCount(); ++i)
        all += m_fields.GetAt(i)->Bytes();
    all += char(13);
    return Write(all);
}

bool CDBase::BeginRecord()
{
    return Write(QByteArray(1, ' '));
}

bool CDBase::WriteField(int number, const QString& text)
{
    return WriteField(number, ToAnsi(text));
}

bool CDBase::WriteField(int number, const QByteArray& bytes)
{
    if (number < 1 || number > m_fields.GetCount())
        return false;
    const int length = m_fields.GetAt(number - 1)->length;
    QByteArray field = bytes.left(length);
    field.append(QByteArray(length - field.size(), '\0'));
    return Write(field);
}

// ---------------------------------------------------------------- grid export

namespace {

// The leading integer of a text (0 when it starts with none), as a C reading would take it.
int LeadingInteger(const QString& text)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > 0x7FFFFFFF)
            break;
    }
    value = std::min<int64_t>(value, 0x7FFFFFFF);
    return int(negative ? -value : value);
}

QString CellText(const CGridModel& grid, int row, int column)
{
    if (row < 0 || column < 0 || row >= grid.Rows() || column >= grid.Columns())
        return QString();
    return grid.At(row, column).text;
}

struct FieldPlan
{
    QString name;
    char type = 'C';
    int length = 10;
    int decimals = 0;
};

} // namespace

bool WriteGridAsDbf(const CGridModel& grid, const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const int rows = grid.Rows();
    const int columns = grid.Columns();
    const int fixed = std::max(0, grid.FixedRows());
    if (rows <= 0)
        return fail(QStringLiteral("the table has no rows"));
    if (columns <= 0)
        return fail(QStringLiteral("the table has no columns"));
    const int firstData = std::min(fixed, rows);

    // Header groups: the number ending each label of the first row.
    std::vector<int> groups;
    if (fixed > 1) {
        for (int j = 1; j < columns; ++j) {
            const QString t = CellText(grid, 0, j).trimmed();
            if (t.isEmpty())
                continue;
            const qsizetype blank = t.lastIndexOf(QLatin1Char(' '));
            groups.push_back(LeadingInteger(blank < 0 ? t : t.mid(blank + 1)));
        }
    }

    // The values, as they will be written: the cells' texts, trimmed, and
    // what each is as an export takes it (a number, with a point, or a text).
    std::vector<std::vector<QString>> values(size_t(rows - firstData), std::vector<QString>(size_t(columns)));
    std::vector<std::vector<SExportValue>> exported(size_t(rows - firstData), std::vector<SExportValue>(size_t(columns)));
    for (int i = firstData; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const CGridModel::Cell& cell = grid.At(i, j);
            values[size_t(i - firstData)][size_t(j)] = cell.text.trimmed();
            exported[size_t(i - firstData)][size_t(j)] = ExportValue(cell);
        }

    std::vector<FieldPlan> plan(static_cast<size_t>(columns));
    QString firstHeader;
    bool firstHeaderSeen = false;
    size_t group = 0;
    for (int j = 0; j < columns; ++j) {
        FieldPlan& f = plan[size_t(j)];
        const QString header = CellText(grid, fixed - 1, j).trimmed();
        f.name = header;
        if (j > 0) {
            if (fixed > 1) {
                if (!header.isEmpty()) {
                    if (!firstHeaderSeen) {
                        firstHeader = header;
                        firstHeaderSeen = true;
                    } else if (header == firstHeader) {
                        ++group;
                    }
                }
                // A first row with fewer labels than groups: the groups go on counting.
                const int number = group < groups.size() ? groups[group] : int(group) + 1;
                f.name = header + QStringLiteral("(%1)").arg(number);
            }
            // A number field only when every value is a number; the values then
            // take the point as their decimal separator.
            bool allNumbers = true;
            bool decimalsFound = false;
            bool firstValueSeen = false;
            int mostDecimals = 0;
            for (const auto& row : exported) {
                const SExportValue& v = row[size_t(j)];
                if (v.text.isEmpty() && !v.number)
                    continue;
                if (!v.number) {
                    allNumbers = false;
                    break;
                }
                const QString& n = v.text;
                if (!firstValueSeen) {
                    firstValueSeen = true;
                    decimalsFound = n.contains(QLatin1Char('.'));
                }
                const qsizetype point = n.indexOf(QLatin1Char('.'));
                if (point >= 0)
                    mostDecimals = std::max(mostDecimals, int(n.size() - point - 1));
            }
            if (allNumbers) {
                f.type = 'N';
                // 3 decimals when the first value has a point, more when a
                // value has more: readers that round to the field's decimals
                // then keep every digit.
                f.decimals = std::max(decimalsFound ? 3 : 0, mostDecimals);
                for (size_t r = 0; r < values.size(); ++r)
                    values[r][size_t(j)] = exported[r][size_t(j)].text;
            }
        }
        // Widen the field to its longest value rather than cut a value.
        for (const auto& row : values)
            f.length = std::max<int>(f.length, int(ToAnsi(row[size_t(j)]).size()));
        const int longest = f.type == 'N' ? CDBase::kMaxNumberLength : CDBase::kMaxTextLength;
        if (f.length > longest)
            return fail(QStringLiteral("a value of column %1 is longer than a field holds (%2 characters)")
                            .arg(j + 1)
                            .arg(longest));
        if (f.type == 'N' && f.decimals > f.length - 2)
            f.length = std::min(f.decimals + 2, int(CDBase::kMaxNumberLength));
        if (f.type == 'N' && f.decimals >= f.length)
            f.decimals = f.length - 1;
    }

    // The table is made in memory, then saved in one piece.
    CMemFile table;
    CDBase writer(table);
    for (const FieldPlan& f : plan)
        if (!writer.AddField(f.name, f.type, f.length, f.decimals))
            return fail(QStringLiteral("the table has more fields than its header holds"));
    writer.WriteHeader(uint32_t(rows - firstData));
    for (const auto& row : values) {
        writer.BeginRecord();
        for (int j = 0; j < columns; ++j) {
            const int width = plan[size_t(j)].length;
            const QByteArray text = ToAnsi(row[size_t(j)]);
            // Numbers stand right-aligned, texts left-aligned, both filled with blanks.
            const QByteArray fill(std::max<qsizetype>(0, width - text.size()), ' ');
            writer.WriteField(j + 1, plan[size_t(j)].type == 'N' ? fill + text : text + fill);
        }
    }
    const QByteArray bytes = table.Data();
    CFileException fileError;
    if (!SaveFileSafely(path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); }, &fileError))
        return fail(QStringLiteral("the table could not be written (file error %1)").arg(fileError.m_cause));
    return true;
}

} // namespace lanix
