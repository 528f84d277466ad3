/*
 * Owns the displayed thumbnails in a deque, so that slots can be added at either end, and checks
 * positions counted from 1 before using them.
 */
#include "acquisition/hardware/series/ListDib.h"

#include "acquisition/image/Dib.h"

// Defined here, where CDib is a complete type, as destroying the owned pointers requires.
CListDib::CListDib() = default;
CListDib::~CListDib() = default;

CDib* CListDib::GetAt(int position) const
{
    if (position < 1 || position > GetCount())
        return nullptr;
    return m_dibs[size_t(position - 1)].get();
}

void CListDib::RemoveAt(int position)
{
    if (position < 1 || position > GetCount())
        return;
    m_dibs.erase(m_dibs.begin() + (position - 1));
}

void CListDib::RemoveAll()
{
    m_dibs.clear();
}

void CListDib::AddTail(std::unique_ptr<CDib> dib)
{
    m_dibs.push_back(std::move(dib));
}

void CListDib::AddHead(std::unique_ptr<CDib> dib)
{
    m_dibs.push_front(std::move(dib));
}
