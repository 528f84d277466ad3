#pragma once
// Filter definitions and the filter list: which optical filter sits in which
// position of the cabinet's filter wheel. Former form: a free name per
// position; id form: a catalogue filter id per position. The list lives in the
// cabinet controller's memory when the controller manages the lighting, else
// in the list file "FilterList.lst".

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class QComboBox;

// The catalogue name of a filter id (a translated text).
QString GetFilterNameById(int32_t id);

class CFilterDef
{
public:
    static constexpr int32_t kRecordVersion = 2;

    CFilterDef() = default;
    CFilterDef(int32_t position, const QString& name) : m_position(position), m_name(name) {}
    CFilterDef(int32_t position, int32_t filterId)
        : m_position(position), m_name(GetFilterNameById(filterId)), m_filterId(filterId)
    {
    }
    virtual ~CFilterDef() = default;

    virtual void Serialize(CArchive& ar);

    int32_t m_position = 0;
    QString m_name;
    int32_t m_filterId = -1;
    int32_t m_version = kRecordVersion;
};

class CListFilter
{
public:
    static constexpr int32_t kFileVersion = 1;

    CListFilter() = default;
    CListFilter(const CListFilter&) = delete;
    CListFilter& operator=(const CListFilter&) = delete;

    int GetCount() const { return int(m_entries.size()); }
    void AddTail(std::unique_ptr<CFilterDef> entry);
    bool GetFirst(CFilterDef*& entry);
    bool GetNext(CFilterDef*& entry);
    void RemoveAll();
    const CFilterDef* GetAt(int index) const { return m_entries[size_t(index)].get(); }

    bool IsIdForm() const { return m_idForm; }
    void SetIdForm(bool idForm) { m_idForm = idForm; }

    QString GetFilterName(int slot) const;
    bool ContainsFilterId(int32_t id) const;
    bool FindFilterIndex(int32_t id, int& index) const;
    bool GetFilterIdAt(int index, int32_t& id) const;
    int MapWheelPosition(int position, bool useList) const;
    int MapListIndex(int index, bool useList) const;
    // The texts that FillCombo puts in the combo.
    QStringList ComboTexts(bool useList) const;
    void FillCombo(QComboBox& combo, bool useList) const;
    void CopyFrom(const CListFilter& other);
    void BuildDefaultList(int positions);

    // Through the cabinet facade (AppCabinet).
    void ReadFromController(bool& ok, bool forceFormerForm);
    void WriteToController(bool& ok);
    // Controller first (when it manages the lighting), the archive second.
    // Loading appends the entries read; a short or damaged archive throws
    // CArchiveException and leaves the list as it was.
    void SerializeList(CArchive& ar, bool& ok);

private:
    bool m_idForm = false;
    std::vector<std::unique_ptr<CFilterDef>> m_entries;
    size_t m_cursor = 0;
    int32_t m_fileVersion = kFileVersion;
};

// The filter list of the application (null when none was installed); read by
// the protocol record's filter test.
const CListFilter* AppFilterList();
void SetAppFilterList(const CListFilter* list);
