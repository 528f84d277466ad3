#include "acquisition/workflow/Commentaire.h"

#include "platform/core/Archive.h"
#include "platform/core/Codepage.h"

#include <cstring>

CCommentaire::CCommentaire(uint32_t colour)
    : m_textColour(colour), m_shapeColour(colour)
{
    // The face "Arial", as the caret font: height -20, normal weight, ANSI
    // character set, TrueType-only precision, non-antialiased, pitch and family 36.
    m_logFont.lfHeight = -20;
    m_logFont.lfWeight = 400;
    m_logFont.lfOutPrecision = 7;
    m_logFont.lfQuality = 3;
    m_logFont.lfPitchAndFamily = 36;
    m_logFont.SetFaceName(QStringLiteral("Arial"));
    m_fontSet = 1;
}

void CCommentaire::SetText(const QString& text)
{
    m_caret = m_caret < m_text.size() ? m_caret + 1 : int32_t(text.size());
    if (m_caret > text.size())
        m_caret = int32_t(text.size());
    m_text = text;
}

void CCommentaire::SetOrientation(uint8_t orientation)
{
    m_orientation = orientation;
    if (orientation == 2)
        m_logFont.lfEscapement = 900, m_logFont.lfOrientation = -900;
    else if (orientation == 3)
        m_logFont.lfEscapement = -900, m_logFont.lfOrientation = 900;
    else
        m_logFont.lfEscapement = 0, m_logFont.lfOrientation = 0;
}

void CCommentaire::SetFont(const LOGFONT& font)
{
    m_logFont = font;
    if (m_orientation == 2 || m_orientation == 3)
        SetOrientation(m_orientation);
    m_fontSet = 1;
}

void CCommentaire::CopyFrom(const CCommentaire& other)
{
    if (&other != this)
        *this = other;
}

bool CCommentaire::SerializeEx(CArchive& ar, int forceFont)
{
    LOGFONT& f = m_logFont;
    if (ar.IsStoring()) {
        ar << kRecordVersion << m_text << m_textColour << m_orientation << m_x << m_y;
        ar << f.lfCharSet << f.lfClipPrecision << f.lfEscapement;
        ar.Write(f.lfFaceName.data(), f.lfFaceName.size());
        ar << f.lfHeight << f.lfItalic << f.lfOrientation << f.lfOutPrecision << f.lfPitchAndFamily << f.lfQuality
           << f.lfStrikeOut << f.lfUnderline << f.lfWeight << f.lfWidth;
        ar << m_fontSet << m_kind << m_direction << m_box[0] << m_box[1] << m_box[2] << m_box[3];
        ar << m_frame.boundWidth << m_frame.boundHeight << m_frame.left << m_frame.top << m_frame.right
           << m_frame.bottom << m_frame.offsetX << m_frame.offsetY << m_frame.zoomX << m_frame.zoomY;
        ar << m_shapeColour;
        return true;
    }
    uint8_t version = 0;
    ar >> version;
    if (version != 1 && version != 2)
        return false;
    ar >> m_text >> m_textColour >> m_orientation >> m_x >> m_y;
    ar >> f.lfCharSet >> f.lfClipPrecision >> f.lfEscapement;
    ar.ReadExact(f.lfFaceName.data(), f.lfFaceName.size());
    ar >> f.lfHeight >> f.lfItalic >> f.lfOrientation >> f.lfOutPrecision >> f.lfPitchAndFamily >> f.lfQuality >>
        f.lfStrikeOut >> f.lfUnderline >> f.lfWeight >> f.lfWidth;
    ar >> m_fontSet >> m_kind >> m_direction >> m_box[0] >> m_box[1] >> m_box[2] >> m_box[3];
    ar >> m_frame.boundWidth >> m_frame.boundHeight >> m_frame.left >> m_frame.top >> m_frame.right >>
        m_frame.bottom >> m_frame.offsetX >> m_frame.offsetY >> m_frame.zoomX >> m_frame.zoomY;
    if (version == 2)
        ar >> m_shapeColour;
    if (forceFont == 1)
        m_fontSet = 1;
    m_caret = int32_t(m_text.size());
    return true;
}
