#pragma once
// The thumbnails on the catalogue's screen: an owning list of displayed
// images in the order of the slots (at most four are kept by the catalogue).
// An entry may be empty: the image of that slot has no thumbnail.
#include <deque>
#include <memory>

class CDib;

class CListDib
{
public:
    CListDib();
    ~CListDib();
    CListDib(const CListDib&) = delete;
    CListDib& operator=(const CListDib&) = delete;

    // The thumbnail at a position counted from 1, null past either end or for
    // an empty slot.
    CDib* GetAt(int position) const;
    // Removes and deletes the thumbnail at a position counted from 1 (nothing
    // past either end).
    void RemoveAt(int position);
    void RemoveAll();
    void AddTail(std::unique_ptr<CDib> dib);
    void AddHead(std::unique_ptr<CDib> dib);
    int GetCount() const { return static_cast<int>(m_dibs.size()); }

private:
    std::deque<std::unique_ptr<CDib>> m_dibs;
};
