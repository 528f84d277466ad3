#pragma once
// One annotation drawn over an image: a text, an arrow or a filled rectangle,
// with its archived record form, its drawing at the view's zoom and its answers
// to the mouse. Positions and frames are held in image pixels; the drawn box
// is in view pixels, written by every drawing at the zoom then in force.
#include "acquisition/ui/RectTracker.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Object.h"

#include <QString>

#include <cstdint>

class CArchive;
class CDC;
class CWnd;

// The frame of an arrow or rectangle as its tracker records it.
struct SAnnotationFrame
{
    int32_t boundWidth = 0, boundHeight = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t offsetX = 0, offsetY = 0;
    double zoomX = 1.0, zoomY = 1.0;
    bool operator==(const SAnnotationFrame&) const = default;
};

class CCommentaire : public CObject
{
    DECLARE_DYNCREATE(CCommentaire)

public:
    static constexpr uint8_t kRecordVersion = 2;
    // The default annotation colour (colour 411, white).
    static constexpr uint32_t kDefaultColour = 0xFFFFFF;
    // Colour numbers of the program's colour table.
    static constexpr uint32_t IDR_DEFAULT_COMMENT_COL = 411;
    // Kinds and orientations.
    enum : int32_t { kText = 0, kArrow = 1, kRectangle = 2 };
    enum : uint8_t { kHorizontal = 0, kStacked = 1, kUpward = 2, kDownward = 3 };

    // Both colours from colour 411; the font of the main window when it has one.
    CCommentaire();
    // The same with both colours given.
    explicit CCommentaire(uint32_t colour);
    ~CCommentaire() override = default;
    CCommentaire(const CCommentaire&) = delete;
    CCommentaire& operator=(const CCommentaire&) = delete;

    // Reads or writes one record (version 2 written, 1 and 2 read). Reading
    // returns false for another record version (after its version byte);
    // a short record throws CArchiveException. forceFont 1 marks the font as set.
    bool SerializeEx(CArchive& ar, int forceFont);

    QString GetText() const { return m_text; }
    void SetText(const QString& text);
    int32_t GetType() const { return m_kind; }
    void SetType(int32_t kind) { m_kind = kind; }
    bool IsFramed() const { return m_kind == kArrow || m_kind == kRectangle; }
    uint32_t GetTextColor() const { return m_textColour; }
    void SetTextColor(uint32_t c) { m_textColour = c; }
    uint32_t GetBackColor() const { return m_shapeColour; }
    void SetBackColor(uint32_t c) { m_shapeColour = c; }
    uint8_t GetOrientation() const { return m_orientation; }
    void SetOrientation(uint8_t orientation);
    const LOGFONT& GetLogFont() const { return m_logFont; }
    void SetFont(const LOGFONT& font);
    CFont* GetFont() { return &m_font; }
    bool HasFont() const { return m_fontSet != 0; }

    // The position in image pixels (framed kinds: the frame's top-left corner).
    CPoint GetPosition();
    int32_t GetPositionX() { return GetPosition().x; }
    int32_t GetPositionY() { return GetPosition().y; }
    // Position = point. Framed kinds: size below 0 moves the frame to the
    // point keeping its size, size 0 or more makes it the square of that side.
    void SetPosition(const CPoint& point, int size);
    // Sets the position alone (the frame is left as it is).
    void SetPosition(int32_t x, int32_t y) { m_position = CPoint(x, y); }

    int32_t GetDirection() const { return m_direction; }
    void SetDirection(int32_t d) { m_direction = d; }
    int32_t GetCaret() const { return m_caret; }
    void CaretLeft();
    void CaretRight();
    const RECT& GetDrawnBox() const { return m_box; }
    bool IsSelected() const { return m_selected != 0; }
    void SetSelected(bool on) { m_selected = on ? 1 : 0; }

    CKDAreaRectTracker& GetFrameTracker() { return m_frame; }
    // The frame's values as stored; setting them takes the rectangle as it is.
    SAnnotationFrame GetFrame() const;
    void SetFrame(const SAnnotationFrame& frame);

    // Copies text, colours, orientation, font, position, selection, kind,
    // direction, drawn box and the frame's style and values.
    void CopyFrom(const CCommentaire& other);

    // Draws at the zoom (the caller has selected a pen, a hollow brush and the
    // transparent mode) and stores the drawn box.
    void Draw(CDC* dc, double zoomX, double zoomY, bool drawFrame, bool showCaret);
    // Framed kinds: the point (image pixels) lies on the frame or a handle and
    // the frame's tracker takes the button press there.
    bool HitFrame(CWnd* owner, const CPoint& point);
    // Framed kinds: the mouse move offered to the frame's tracker, with the
    // view's image-pixels-per-screen-pixel scale; true when it was its own.
    bool TrackFrame(CWnd* owner, const CPoint& point, double scale);
    // Arrows: a point inside the frame turns the arrow one step clockwise.
    bool RotateArrowAt(const CPoint& point);

    // The tail and tip of an arrow of a direction across a box.
    static void ArrowEnds(const RECT& box, int32_t direction, POINT& tail, POINT& tip);
    // The two points of an arrow head of length L = trunc(15 x zoomX).
    static void ArrowHead(const POINT& tail, const POINT& tip, double zoomX, POINT& left, POINT& right);
    // The direction a right click turns an arrow to.
    static int32_t NextDirection(int32_t direction);

private:
    friend class CTextObject;   // sets the drawn box of a converted text object
    void Init(uint32_t colour);
    void RecreateFont();
    void DrawText(CDC* dc, int x, int y, bool showCaret);

    CFont m_caretFont;
    RECT m_box{0, 0, 0, 0};   // drawn box: left, top, right, bottom (view pixels)
    int32_t m_caret = 0;
    QString m_text;
    uint32_t m_textColour = kDefaultColour;
    uint32_t m_shapeColour = kDefaultColour;
    uint8_t m_orientation = 0;
    LOGFONT m_logFont;
    CPoint m_position{10, 10};
    int32_t m_kind = 0;
    int32_t m_direction = 0;
    CFont m_font;
    uint8_t m_fontSet = 0;
    CKDAreaRectTracker m_frame;
    uint8_t m_selected = 0;
};
