#pragma once
// The annotation list of one image: its annotations (owned, in drawing order)
// and their archive form. Drawing and mouse handling come with the image view.
#include "acquisition/workflow/Commentaire.h"

#include <memory>
#include <vector>

class CArchive;

class CListCommentaire
{
public:
    CListCommentaire() = default;
    CListCommentaire(const CListCommentaire& other) { Copy(other); }
    CListCommentaire& operator=(const CListCommentaire& other)
    {
        if (this != &other)
            Copy(other);
        return *this;
    }

    void Add(std::unique_ptr<CCommentaire> annotation) { m_items.push_back(std::move(annotation)); }
    void RemoveAll() { m_items.clear(); }
    int GetCount() const { return int(m_items.size()); }
    CCommentaire* GetAt(int index) const { return m_items[size_t(index)].get(); }
    // Replaces the list by deep copies of the other list's annotations.
    void Copy(const CListCommentaire& other);
    // Annotations written by Serialize: those with a text or a shape.
    int GetStoredCount() const;
    // int32 1000, int32 count, then the records (written with forceFont 0).
    // Reading appends; an annotation read with no text and kind 0 is dropped.
    // The older form (first int32 below 1000) is refused with CArchiveException(badSchema).
    void Serialize(CArchive& ar, int forceFont);

private:
    std::vector<std::unique_ptr<CCommentaire>> m_items;
};
