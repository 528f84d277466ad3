#pragma once
// Lane names: the name the user gives a lane with the orientation in which it
// is drawn, the stored form of a list of them, the routine that draws a label
// character by character in one of four orientations, and the small list
// routines that other parts of the analysis program share.
//
// Stored forms: a name is a byte 1, the name as an archive text and the
// orientation byte; a list is int32 version 1, int32 count and the names.
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Object.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CDC;
class CFont;

namespace lanix {

// Orientations of a label.
enum LabelOrientation : uint8_t {
    kLabelHorizontal = 0,
    kLabelVertical = 1,       // a column of upright characters
    kLabelUpward = 2,         // turned 90 degrees counter-clockwise
    kLabelDownward = 3,       // turned 90 degrees clockwise
};

class CLaneName : public CObject
{
    DECLARE_DYNCREATE(CLaneName)

public:
    CLaneName() = default;
    ~CLaneName() override;

    void SetName(const QString& name) { m_name = name; }
    QString GetName() const { return m_name; }
    uint8_t GetOrientation() const { return m_orientation; }
    void SetOrientation(uint8_t orientation) { m_orientation = orientation; }

    // Loading reads the leading byte and ignores it.
    void Serialize(CArchive& ar) override;

private:
    QString m_name;
    uint8_t m_orientation = 0;
};

// A list that owns its objects, with a read cursor.
class COwningObList
{
public:
    explicit COwningObList(int blockSize = 10) { (void)blockSize; }

    void AddTail(std::unique_ptr<CObject> object) { m_items.push_back(std::move(object)); }
    int GetCount() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Deletes every element.
    void RemoveAll();
    // Element index counted from 0; null outside the list.
    CObject* GetAt(int index) const;
    // The cursor: the element it stands on and moving it on (null at the end).
    CObject* GetHead();
    CObject* GetNext();

private:
    std::vector<std::unique_ptr<CObject>> m_items;
    size_t m_cursor = 0;
};

// Appends a new name; false only when it cannot be allocated.
bool AddLaneName(COwningObList& list, const QString& name, uint8_t orientation);
// Storing writes version 1, the count and every name. Loading replaces the
// list: a version above 1 leaves it empty; a count beyond what the archive
// holds is refused (CArchiveException) and leaves the list as it was.
void SerializeLaneNames(COwningObList& list, CArchive& ar);

// Element n counted from 1 (n = 0 gives a null element); false past the end.
bool GetObListItem(const COwningObList& list, int n, CObject*& item);
// Moves the cursor to the head and gives the first element; false when empty.
bool GetFirstListItem(COwningObList& list, CObject*& item);
int GetObListCount(const COwningObList& list);
// Deletes every element, then the list.
void DestroyOwningObList(std::unique_ptr<COwningObList>& list);

// Draws text (lines separated by carriage return and line feed) character by
// character at (x, y) in an orientation, in the colour and font (none: the
// default font), scaled by the zoom factors and a scale count, inside the clip
// rectangle (empty for none); with transparent, without a background.
void DrawLaneLabels(CDC* dc, bool align, const QString& text, int orientation, int x, int y, COLORREF colour,
                    CFont* font, double zx, double zy, const RECT& clip, int scaleCount, bool transparent);

} // namespace lanix
