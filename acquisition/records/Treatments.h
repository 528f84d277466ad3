#pragma once
// The processing history of an image: movements (quarter turns, free
// rotations, mirrors), brightness and contrast steps, and other treatments
// with text parameters; their archive and memory forms and their three text
// renderings (file, text, grid).
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CArchive;
class CFile;
class CByteReader;
class CByteWriter;
class ClistVal;

// The report grid's text-row append, as the renderings use it.
class CTextRowSink
{
public:
    virtual ~CTextRowSink() = default;
    virtual void AppendTextRow(const QString& row) = 0;
};

class CTreatment
{
public:
    explicit CTreatment(int32_t code = 0) : m_nCode(code) {}
    virtual ~CTreatment() = default;
    void Serialize(CArchive& ar);
    void AppendText(QString& text) const;
    void WriteText(CFile& file) const;
    static QString Text(int32_t code);
    int32_t m_nCode;
};

class CBritContInf
{
public:
    explicit CBritContInf(int32_t value = 0) : m_nValue(value) {}
    virtual ~CBritContInf() = default;
    void Serialize(CArchive& ar);
    int32_t m_nValue;
};

class COtherTreatment
{
public:
    COtherTreatment() = default;
    COtherTreatment(int32_t type, const QStringList& parameters) : m_nType(type), m_parameters(parameters) {}
    virtual ~COtherTreatment() = default;
    void Serialize(CArchive& ar);
    void AppendParameters(QString& text) const;
    QString FileForm() const;
    void WriteFileForm(CFile& file) const;
    void AppendTextForm(QString& text) const;
    void AddGridRows(CTextRowSink& grid) const;
    static QString Label(int32_t type);
    bool operator==(const COtherTreatment& o) const { return m_nType == o.m_nType && m_parameters == o.m_parameters; }
    int32_t m_nType = 0;
    QStringList m_parameters;
};

// A list of int32 entries (movements or steps).
template <class Entry> class CValueList
{
public:
    void RemoveAll() { m_entries.clear(); }
    void CopyFrom(const CValueList& other)
    {
        if (this != &other)
            m_entries = other.m_entries;
    }
    void Add(int32_t v) { m_entries.push_back(v); }
    int Count() const { return int(m_entries.size()); }
    const std::vector<int32_t>& Values() const { return m_entries; }
    bool operator==(const CValueList& o) const { return m_entries == o.m_entries; }

    // Archive: int32 list version 1, int32 count, then per entry int32 1 and the value.
    // Loading appends (the caller empties the list first).
    void Serialize(CArchive& ar);
    // Memory: int32 count, then the values. Reading empties the list first.
    void WriteToMemory(CByteWriter& out) const;
    void ReadFromMemory(CByteReader& in);

protected:
    std::vector<int32_t> m_entries;
};

class CListTreatments : public CValueList<CTreatment>
{
public:
    QString FileForm() const;
    void WriteFileForm(CFile& file) const;
    void AppendTextForm(QString& text) const;
    void AddGridRows(CTextRowSink& grid) const;
    // Movement codes as GLP codes: 1 -> 0, 2 -> 1, 3 -> 2, 4 -> 0, 5 -> 0; others skipped.
    void ExportToGLP(ClistVal& list) const;
};

class CListBritContInf : public CValueList<CBritContInf>
{
public:
    QString FileForm() const;
    void WriteFileForm(CFile& file) const;
    void AppendTextForm(QString& text) const;
    void AddGridRows(CTextRowSink& grid) const;
};

class CListOtherTreatments
{
public:
    void RemoveAll() { m_entries.clear(); }
    void CopyFrom(const CListOtherTreatments& other)
    {
        if (this != &other)
            m_entries = other.m_entries;
    }
    void Add(int32_t type, const QStringList& parameters) { m_entries.emplace_back(type, parameters); }
    int Count() const { return int(m_entries.size()); }
    const std::vector<COtherTreatment>& Entries() const { return m_entries; }
    bool operator==(const CListOtherTreatments& o) const { return m_entries == o.m_entries; }

    void Serialize(CArchive& ar);
    void WriteToMemory(CByteWriter& out) const;
    void ReadFromMemory(CByteReader& in);
    int32_t GetMemorySize() const;
    void AppendTextForm(QString& text) const;

private:
    std::vector<COtherTreatment> m_entries;
};
