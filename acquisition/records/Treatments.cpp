/*
 * Stores an image's processing steps and renders them as text for files, reports and grid rows.
 * Entries hold plain codes or values; their wording is looked up through RecordText only when a
 * text is built, so stored data does not depend on the language. The archive form carries a
 * version before each list and entry, while the memory form holds bare counts and values. The list
 * classes share the template CValueList, except the other treatments, whose entries also carry
 * text parameters.
 */
#include "acquisition/records/Treatments.h"

#include "acquisition/records/ByteStream.h"
#include "acquisition/records/Glp.h"
#include "acquisition/records/RecordServices.h"

#include "platform/core/Archive.h"
#include "platform/core/Codepage.h"
#include "platform/core/File.h"

namespace {

void WriteText(CFile& file, const QString& text)
{
    // The length is taken after the conversion because the file holds ANSI bytes, whose number can
    // differ from that of the characters.
    const QByteArray bytes = ToAnsi(text);
    file.Write(bytes.constData(), size_t(bytes.size()));
}

// An entry takes 8 bytes, the int32 version 1 and the value. The list's storing loop writes this
// same form by hand, so the two must change together.
void SerializeValue(CArchive& ar, int32_t& value)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << value;
    } else {
        int32_t version;
        ar >> version >> value;
    }
}

// Types whose label and parameters share one line.
bool IsInlineType(int32_t type) { return type == 6 || type == 8 || type == 9 || type == 10; }
// Together with IsInlineType this covers types 1 to 10. A type in neither group gets no file or
// text form, so a new type needs a place in one of them as well as in the table of Label.
bool IsBlockType(int32_t type) { return (type >= 1 && type <= 5) || type == 7; }

} // namespace

// ---- entries

void CTreatment::Serialize(CArchive& ar) { SerializeValue(ar, m_nCode); }
void CBritContInf::Serialize(CArchive& ar) { SerializeValue(ar, m_nValue); }

QString CTreatment::Text(int32_t code)
{
    switch (code) {
    case 1: return RecordText(170);
    case 2: return RecordText(171);
    case 3: return RecordText(172);
    case 4: return RecordText(173);
    case 5: return RecordText(434);
    default: return QString();
    }
}

void CTreatment::AppendText(QString& text) const { text += Text(m_nCode); }
// The leading :: is needed because the member of the same name hides the free function.
void CTreatment::WriteText(CFile& file) const { ::WriteText(file, Text(m_nCode)); }

void COtherTreatment::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << m_nType;
        ar.WriteStringArray(m_parameters);
    } else {
        int32_t version;
        ar >> version >> m_nType;
        m_parameters = ar.ReadStringArray();
    }
}

QString COtherTreatment::Label(int32_t type)
{
    // Indexed directly by type; the 0 only fills the place of type 0. The range test below must
    // match the table's length.
    static const uint32_t numbers[] = {0, 174, 175, 176, 177, 566, 573, 637, 641, 648, 773};
    return type >= 1 && type <= 10 ? RecordText(numbers[type]) : QString();
}

void COtherTreatment::AppendParameters(QString& text) const
{
    // Each parameter gets a line of its own and an empty line closes the block, so even an entry
    // without parameters ends in a line break.
    for (const QString& p : m_parameters)
        text += QStringLiteral("  %1 \r\n").arg(p);
    text += QStringLiteral("\r\n");
}

QString COtherTreatment::FileForm() const
{
    QString text;
    if (IsBlockType(m_nType)) {
        text = QStringLiteral("      %1\r\n").arg(Label(m_nType));
        AppendParameters(text);
    } else if (IsInlineType(m_nType)) {
        text = QStringLiteral("      %1 ").arg(Label(m_nType));
        AppendParameters(text);
        // Takes off the closing empty line that AppendParameters added, which the text form keeps.
        // With one parameter "5" the result is the label followed by "   5 " and one line break;
        // without parameters no line break is left.
        text.chop(2);
    }
    return text;
}

void COtherTreatment::WriteFileForm(CFile& file) const { ::WriteText(file, FileForm()); }

void COtherTreatment::AppendTextForm(QString& text) const
{
    if (IsBlockType(m_nType)) {
        text += QStringLiteral("  %1\r\n").arg(Label(m_nType));
        AppendParameters(text);
    } else if (IsInlineType(m_nType)) {
        text += QStringLiteral("  %1 ").arg(Label(m_nType));
        AppendParameters(text);
    }
}

void COtherTreatment::AddGridRows(CTextRowSink& grid) const
{
    if (IsBlockType(m_nType)) {
        grid.AppendTextRow(QStringLiteral("      %1").arg(Label(m_nType)));
        QString row = Label(m_nType);
        AppendParameters(row);
        grid.AppendTextRow(row);
    } else if (IsInlineType(m_nType)) {
        QString row = QStringLiteral("      %1").arg(Label(m_nType));
        AppendParameters(row);
        grid.AppendTextRow(row);
        grid.AppendTextRow(row);
    } else {
        // An unknown type still takes a row, whereas the file and text forms add nothing for it.
        grid.AppendTextRow(QString());
    }
}

// ---- value lists

template <class Entry> void CValueList<Entry>::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << int32_t(m_entries.size());
        for (int32_t v : m_entries)
            ar << int32_t(1) << v;
    } else {
        int32_t version, count;
        ar >> version >> count;
        if (count < 0)
            throw CArchiveException(CArchiveException::badIndex);
        // 8 is the stored size of one entry: its version and its value.
        ar.CheckCount(uint64_t(count), 8);
        for (int32_t i = 0; i < count; ++i) {
            int32_t v = 0;
            SerializeValue(ar, v);
            m_entries.push_back(v);
        }
    }
}

template <class Entry> void CValueList<Entry>::WriteToMemory(CByteWriter& out) const
{
    out.I32(int32_t(m_entries.size()));
    for (int32_t v : m_entries)
        out.I32(v);
}

template <class Entry> void CValueList<Entry>::ReadFromMemory(CByteReader& in)
{
    m_entries.clear();
    // 4 is the size of one value here, as the memory form has no version per entry.
    const int32_t n = in.Count(4);
    m_entries.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        m_entries.push_back(in.I32());
}

// The template bodies are in this source file, so each entry type used elsewhere must be
// instantiated here or the program will not link.
template class CValueList<CTreatment>;
template class CValueList<CBritContInf>;

// ---- movements

QString CListTreatments::FileForm() const
{
    QStringList texts;
    for (int32_t code : m_entries)
        texts << CTreatment::Text(code);
    // Codes 1 and 3 give the two texts parted by ", ", a line break and an empty line; an empty
    // list gives just two blanks and a line break. An unknown code adds an empty text but keeps
    // its separator.
    QString text = QStringLiteral("  ") + texts.join(QStringLiteral(", ")) + QStringLiteral("\r\n");
    if (!m_entries.empty())
        text += QStringLiteral("\r\n");
    return text;
}

void CListTreatments::WriteFileForm(CFile& file) const { ::WriteText(file, FileForm()); }
void CListTreatments::AppendTextForm(QString& text) const { text += FileForm(); }

void CListTreatments::AddGridRows(CTextRowSink& grid) const
{
    QStringList texts;
    for (int32_t code : m_entries)
        texts << CTreatment::Text(code);
    grid.AppendTextRow(QStringLiteral("     ") + texts.join(QStringLiteral(", ")));
    if (!m_entries.empty())
        grid.AppendTextRow(QString());
}

void CListTreatments::ExportToGLP(ClistVal& list) const
{
    // The target is emptied first. As unknown codes are skipped, it can end up shorter than this
    // list, and positions in the two need not agree.
    list.RemoveAll();
    for (int32_t code : m_entries) {
        switch (code) {
        case 1:
        case 4:
        case 5: list.AddValue(0); break;
        case 2: list.AddValue(1); break;
        case 3: list.AddValue(2); break;
        default: break;
        }
    }
}

// ---- brightness and contrast

QString CListBritContInf::FileForm() const
{
    QString text = QStringLiteral("  ");
    for (int32_t v : m_entries)
        text += QStringLiteral("(%1%)").arg(v);
    text += QStringLiteral("\r\n");
    if (!m_entries.empty())
        text += QStringLiteral("\r\n");
    return text;
}

void CListBritContInf::WriteFileForm(CFile& file) const { ::WriteText(file, FileForm()); }

void CListBritContInf::AppendTextForm(QString& text) const
{
    QStringList parts;
    for (int32_t v : m_entries)
        parts << QStringLiteral("(%1%) ").arg(v);
    // Each part ends in a blank before the comma is joined on, so 10 and -5 give "  (10%) , (-5%)
    // ".
    text += QStringLiteral("  ") + parts.join(QStringLiteral(", ")) + QStringLiteral("\r\n");
    if (!m_entries.empty())
        text += QStringLiteral("\r\n");
}

void CListBritContInf::AddGridRows(CTextRowSink& grid) const
{
    QString row = QStringLiteral("  ");
    for (int32_t v : m_entries)
        row += QStringLiteral("(%1%) ").arg(v);
    grid.AppendTextRow(row);
    grid.AppendTextRow(QString());
    // A list with steps takes three rows, an empty one two.
    if (!m_entries.empty())
        grid.AppendTextRow(QString());
}

// ---- other treatments

void CListOtherTreatments::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << int32_t(m_entries.size());
        for (COtherTreatment& e : m_entries)
            e.Serialize(ar);
    } else {
        int32_t version, count;
        ar >> version >> count;
        if (count < 0)
            throw CArchiveException(CArchiveException::badIndex);
        // An entry takes at least 9 bytes: 8 for its version and type, and at least one for the
        // parameter array.
        ar.CheckCount(uint64_t(count), 9);
        for (int32_t i = 0; i < count; ++i) {
            COtherTreatment e;
            e.Serialize(ar);
            m_entries.push_back(std::move(e));
        }
    }
}

void CListOtherTreatments::WriteToMemory(CByteWriter& out) const
{
    out.I32(int32_t(m_entries.size()));
    for (const COtherTreatment& e : m_entries) {
        out.I32(e.m_nType);
        out.I32(int32_t(e.m_parameters.size()));
        for (const QString& p : e.m_parameters)
            out.Text(p);
    }
}

void CListOtherTreatments::ReadFromMemory(CByteReader& in)
{
    m_entries.clear();
    // 8 covers the type and the parameter count, which even an entry without parameters has.
    const int32_t n = in.Count(8);
    for (int32_t i = 0; i < n; ++i) {
        COtherTreatment e;
        e.m_nType = in.I32();
        const int32_t k = in.Count(4);
        for (int32_t j = 0; j < k; ++j)
            e.m_parameters << in.Text();
        m_entries.push_back(std::move(e));
    }
}

// Adds 4 for the list count, 8 for each entry and 8 plus the ANSI length for each parameter. One
// entry with the single parameter "abc" gives 4 + 8 + 8 + 3 = 23.
int32_t CListOtherTreatments::GetMemorySize() const
{
    int64_t size = 4;
    for (const COtherTreatment& e : m_entries) {
        size += 8;
        for (const QString& p : e.m_parameters)
            size += 8 + ToAnsi(p).size();
    }
    return int32_t(size);
}

void CListOtherTreatments::AppendTextForm(QString& text) const
{
    for (const COtherTreatment& e : m_entries)
        e.AppendTextForm(text);
}
