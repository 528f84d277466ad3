#include "acquisition/workflow/ListCommentaire.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"

namespace {
bool IsStored(const CCommentaire& c) { return !c.GetText().isEmpty() || c.GetType() != 0; }
} // namespace

void CListCommentaire::Copy(const CListCommentaire& other)
{
    std::vector<std::unique_ptr<CCommentaire>> copies;
    for (const auto& c : other.m_items) {
        auto copy = std::make_unique<CCommentaire>();
        copy->CopyFrom(*c);
        copies.push_back(std::move(copy));
    }
    m_items = std::move(copies);
}

int CListCommentaire::GetStoredCount() const
{
    int n = 0;
    for (const auto& c : m_items)
        n += IsStored(*c) ? 1 : 0;
    return n;
}

void CListCommentaire::Serialize(CArchive& ar, int forceFont)
{
    if (ar.IsStoring()) {
        ar << int32_t(1000) << int32_t(GetStoredCount());
        for (const auto& c : m_items)
            if (IsStored(*c))
                c->SerializeEx(ar, 0);
        return;
    }
    int32_t marker;
    ar >> marker;
    if (marker < 1000)
        throw CArchiveException(CArchiveException::badSchema);
    int32_t count;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), 1);
    for (int32_t i = 0; i < count; ++i) {
        auto c = std::make_unique<CCommentaire>();
        if (!c->SerializeEx(ar, forceFont))
            throw CArchiveException(CArchiveException::badSchema);
        if (IsStored(*c))
            m_items.push_back(std::move(c));
    }
}
