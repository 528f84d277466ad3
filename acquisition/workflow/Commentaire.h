#pragma once
// One annotation drawn over an image (a text, an arrow or a filled
// rectangle) with its archived record form. This is the record part of the
// annotation: its members and SerializeEx; drawing, hit-testing and the
// annotation list come with the annotation tools.

#include "platform/gdi/GdiObjects.h"

#include <QString>

#include <array>
#include <cstdint>

class CArchive;

// The frame of an arrow or rectangle as the frame tracker records it.
struct SAnnotationFrame
{
    int32_t boundWidth = 0, boundHeight = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t offsetX = 0, offsetY = 0;
    double zoomX = 1.0, zoomY = 1.0;
    bool operator==(const SAnnotationFrame&) const = default;
};

class CCommentaire
{
public:
    static constexpr uint8_t kRecordVersion = 2;
    // The default annotation colour (skin colour 411, white).
    static constexpr uint32_t kDefaultColour = 0xFFFFFF;

    // A default annotation: no text, position (10, 10), kind 0, both colours
    // the given one, the face "Arial".
    explicit CCommentaire(uint32_t colour = kDefaultColour);
    virtual ~CCommentaire() = default;

    // Reads or writes one record (version 2 written, 1 and 2 read). Reading
    // returns false for another record version (after its version byte);
    // a short record throws CArchiveException. forceFont marks the font as set.
    bool SerializeEx(CArchive& ar, int forceFont);

    QString GetText() const { return m_text; }
    void SetText(const QString& text);
    int32_t GetType() const { return m_kind; }
    void SetType(int32_t kind) { m_kind = kind; }
    uint32_t GetTextColor() const { return m_textColour; }
    void SetTextColor(uint32_t c) { m_textColour = c; }
    uint32_t GetBackColor() const { return m_shapeColour; }
    void SetBackColor(uint32_t c) { m_shapeColour = c; }
    uint8_t GetOrientation() const { return m_orientation; }
    void SetOrientation(uint8_t orientation);
    const LOGFONT& GetLogFont() const { return m_logFont; }
    void SetFont(const LOGFONT& font);
    bool HasFont() const { return m_fontSet != 0; }
    int32_t GetPositionX() const { return m_x; }
    int32_t GetPositionY() const { return m_y; }
    void SetPosition(int32_t x, int32_t y) { m_x = x, m_y = y; }
    int32_t GetDirection() const { return m_direction; }
    void SetDirection(int32_t d) { m_direction = d; }
    int32_t GetCaret() const { return m_caret; }
    const SAnnotationFrame& GetFrame() const { return m_frame; }
    void SetFrame(const SAnnotationFrame& frame) { m_frame = frame; }
    void CopyFrom(const CCommentaire& other);

private:
    std::array<int32_t, 4> m_box{}; // drawn box: left, top, right, bottom
    int32_t m_caret = 0;
    QString m_text;
    uint32_t m_textColour;
    uint32_t m_shapeColour;
    uint8_t m_orientation = 0;
    LOGFONT m_logFont;
    int32_t m_x = 10, m_y = 10;
    int32_t m_kind = 0;
    int32_t m_direction = 0;
    uint8_t m_fontSet = 0;
    SAnnotationFrame m_frame;
    uint8_t m_selected = 0;
};
