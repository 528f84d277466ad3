#pragma once
// The annotations of an analysis document's image: texts in four
// orientations, arrows and filled rectangles, with their stored form, their
// drawing at the view's zoom, and the list that hit-tests and drags them.
// Positions and frames are in image pixels; the bounding rectangle is the
// area the annotation covered when last drawn, in that drawing's zoomed
// coordinates.
#include "analysis/app/KDRectTracker.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Object.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CDC;

namespace lanix {

class CCommentaire : public CObject
{
    DECLARE_DYNCREATE(CCommentaire)

public:
    static constexpr uint8_t kRecordVersion = 2;
    // The program's default annotation colour (white).
    static constexpr uint32_t IDR_DEFAULT_COMMENT_COL = 632;
    enum : int32_t { kText = 0, kArrow = 1, kRectangle = 2 };
    enum : uint8_t { kHorizontal = 0, kStacked = 1, kUpward = 2, kDownward = 3 };

    // Each argument given replaces its default: no text, colour 632 for both
    // colours, horizontal, the main frame's font, position (10, 10).
    CCommentaire();
    explicit CCommentaire(const QString& text, const COLORREF* colour = nullptr, const uint8_t* orientation = nullptr,
                          const LOGFONT* font = nullptr, const POINT* position = nullptr);
    ~CCommentaire() override = default;
    CCommentaire(const CCommentaire&) = delete;
    CCommentaire& operator=(const CCommentaire&) = delete;

    // One record (version 2 written; 1 and 2 read). Reading returns false for
    // another version, after its version byte; a short record throws
    // CArchiveException(endOfFile). forceFont marks the font as valid.
    bool SerializeEx(CArchive& ar, int forceFont);

    QString GetText() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }
    COLORREF GetColor() const { return m_colour; }
    void SetColor(COLORREF colour) { m_colour = colour; }
    COLORREF GetSecondColor() const { return m_secondColour; }
    void SetSecondColor(COLORREF colour) { m_secondColour = colour; }
    uint8_t GetOrientation() const { return m_orientation; }
    void SetOrientation(uint8_t orientation);
    const LOGFONT& GetLogFont() const { return m_logFont; }
    void SetFont(const LOGFONT& font);
    CFont* GetFont() { return &m_font; }
    bool HasFont() const { return m_fontValid != 0; }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    bool IsFramed() const { return m_kind == kArrow || m_kind == kRectangle; }
    int32_t GetDirection() const { return m_direction; }
    void SetDirection(int32_t direction) { m_direction = direction; }
    uint8_t GetExtra() const { return m_extra; }
    void SetExtra(uint8_t value) { m_extra = value; }
    CPoint GetPosition() const { return m_position; }
    // Position = point. Arrows and rectangles: the frame becomes a 30 x 30
    // square there, or keeps its size when size is negative.
    void SetPosition(const CPoint& point, int size);
    // Arrows and rectangles: the position taken from the frame's corner.
    void PositionFromFrame();
    const RECT& GetBoundingRect() const { return m_bounds; }
    CKDAreaRectTracker& GetFrame() { return m_frame; }
    const CKDAreaRectTracker& GetFrame() const { return m_frame; }

    // Copies text, colours, orientation, font, position (an arrow's or
    // rectangle's from its frame), kind, direction, extra value and frame.
    void CopyFrom(const CCommentaire& other);

    // Draws at the zoom with the caller's pen and brush and stores the
    // bounding rectangle.
    void Draw(CDC* dc, double zoomX, double zoomY);

    // The two head strokes' ends of an arrow across a frame (L, T, R, B), from
    // its direction and head size.
    static void ArrowLine(const RECT& frame, int32_t direction, POINT& tail, POINT& tip);
    static void ArrowHead(const RECT& frame, int32_t direction, int hx, int hy, POINT& first, POINT& second);

private:
    void RecreateFont();
    void DrawText(CDC* dc, int x, int y);

    RECT m_bounds{0, 0, 0, 0};
    QString m_text;
    COLORREF m_colour = RGB(255, 255, 255);
    COLORREF m_secondColour = RGB(255, 255, 255);
    uint8_t m_orientation = 0;
    LOGFONT m_logFont;
    CPoint m_position{10, 10};
    int32_t m_kind = 0;
    int32_t m_direction = 0;
    CFont m_font;
    uint8_t m_fontValid = 0;
    CKDAreaRectTracker m_frame;
    uint8_t m_extra = 0;
};

class CListCommentaire
{
public:
    static constexpr uint32_t DEF_TEXT_SURRND_COLOR_HIGH = 501, DEF_TEXT_SURRND_COLOR_NORMAL = 502;
    // Every record takes at least this many bytes (a version-1 record with no text).
    static constexpr size_t kMinRecordBytes = 144;

    CListCommentaire();
    ~CListCommentaire();
    CListCommentaire(const CListCommentaire& other);
    CListCommentaire& operator=(const CListCommentaire& other);

    void Add(std::unique_ptr<CCommentaire> annotation);
    // Unlinks and deletes an annotation.
    void Remove(CCommentaire* annotation);
    void RemoveAll();
    int GetCount() const { return int(m_items.size()); }
    CCommentaire* GetAt(int index) const { return m_items[size_t(index)].get(); }
    // The last annotation (the start of a backward walk), null when none.
    CCommentaire* GetLast() const;
    // Empties the list and appends a copy of each annotation of the other.
    void Copy(const CListCommentaire& other);

    // Draws every annotation, then the selected one again with the selection
    // pen when frames are shown.
    void Draw(CDC* dc, bool showFrames, CCommentaire* selected, double zoomX, double zoomY);
    // The last drawn annotation whose bounding rectangle (divided by the
    // zoom) holds the point, taken for dragging; an empty text elsewhere in
    // the list is then dropped. Null when none.
    CCommentaire* HitTest(const CPoint& point, double zoomX, double zoomY);
    // While the left button is held: the dragged annotation follows the point.
    bool Drag(UINT flags, const CPoint& point);
    void EndDrag() { m_pDragged = nullptr; }
    CCommentaire* GetDragged() const { return m_pDragged; }
    // Where a new annotation goes: (20, 20), stepped by (10, 10) past
    // annotations that sit there.
    CPoint NextFreePosition();

    // The size of the buffer for the stored list: never below what Serialize writes.
    uint32_t GetArchiveSize() const;
    // int32 1000, int32 count, then every record. Reading appends; a marker
    // above 1000, a negative or impossible count or a record of an unknown
    // version throws CArchiveException and leaves the list as it was.
    void Serialize(CArchive& ar, int forceFont);

private:
    std::vector<std::unique_ptr<CCommentaire>> m_items;
    CPen m_framePen;
    CPen m_selectionPen;
    CCommentaire* m_pDragged = nullptr;
    CPoint m_dragOffset;
};

} // namespace lanix
