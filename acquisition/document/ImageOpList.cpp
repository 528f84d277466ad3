#include "acquisition/document/ImageOpList.h"

#include "platform/core/Archive.h"

void CImageOpRecord::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kRecordVersion << m_kind << m_value;
        ar << int32_t(m_rect.left) << int32_t(m_rect.top) << int32_t(m_rect.right) << int32_t(m_rect.bottom);
        ar << m_text;
        return;
    }
    int32_t version;
    ar >> version >> m_kind >> m_value;
    if (version >= 2) {
        int32_t l, t, r, b;
        ar >> l >> t >> r >> b;
        m_rect = RECT{l, t, r, b};
        ar >> m_text;
    }
}

CImageOpList::Position CImageOpList::AddItem(uint8_t kind, int32_t value, const QString* text)
{
    auto record = std::make_unique<CImageOpRecord>();
    record->m_kind = kind;
    record->m_value = value;
    if (text)
        record->m_text = *text;
    return Add(std::move(record));
}

CImageOpList::Position CImageOpList::AddItemRect(uint8_t kind, int left, int top, int right, int bottom)
{
    auto record = std::make_unique<CImageOpRecord>();
    record->m_kind = kind;
    record->m_value = -1;
    record->m_rect = RECT{left, top, right, bottom};
    return Add(std::move(record));
}

CImageOpList::Position CImageOpList::Add(std::unique_ptr<CImageOpRecord> record)
{
    if (!record)
        return nullptr;
    m_records.push_back(std::move(record));
    return m_records.back().get();
}

bool CImageOpList::GetFirst(CImageOpRecord*& record)
{
    if (m_records.empty())
        return false;
    m_cursor = m_records.begin();
    record = m_cursor->get();
    ++m_cursor;
    return true;
}

bool CImageOpList::GetNext(CImageOpRecord*& record)
{
    if (m_cursor == m_records.end())
        return false;
    record = m_cursor->get();
    ++m_cursor;
    return true;
}

bool CImageOpList::GetLast(CImageOpRecord*& record) const
{
    if (m_records.empty())
        return false;
    record = m_records.back().get();
    return true;
}

void CImageOpList::RemoveLast()
{
    if (m_records.empty())
        return;
    auto last = std::prev(m_records.end());
    if (m_cursor == last)
        m_cursor = m_records.end();
    m_records.erase(last);
}

void CImageOpList::RemoveAll()
{
    m_records.clear();
    m_cursor = m_records.end();
}

double CImageOpList::SumValues(const CImageOpRecord* upTo) const
{
    double sum = 0.0;
    for (const auto& r : m_records) {
        if (r.get() == upTo)
            break;
        if (r->m_kind == kOpRotation)
            sum += r->m_value * 0.01;
        else if (r->m_kind == kOpRotate90)
            sum += 90;
    }
    return sum;
}

int CImageOpList::CountPseudoColor() const
{
    int n = 0;
    for (const auto& r : m_records)
        n += r->m_kind == kOpPseudoColor ? 1 : 0;
    return n;
}

void CImageOpList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kListVersion << int32_t(m_records.size());
        for (const auto& r : m_records)
            r->Serialize(ar);
        return;
    }
    int32_t version, count;
    ar >> version >> count;
    // Every record takes at least 9 bytes: refuse counts the stream cannot hold.
    if (count < 0)
        count = 0;
    ar.CheckCount(uint64_t(count), 9);
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<CImageOpRecord>();
        record->Serialize(ar);
        Add(std::move(record));
    }
}
