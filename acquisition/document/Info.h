#pragma once
// The information overlay: a small child window that the image view lays
// over the top-left corner of the image while an acquisition runs. It shows
// a picture (the live-preview symbol, or the exposure symbol with the
// exposure time written on it), blended over the image with the picture's
// own alpha, and optionally a second picture 19 pixels below its top edge
// (the signal-level gauge).
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Wnd.h"

#include <QString>

#include <functional>
#include <map>

class CInfo : public CWnd
{
    DECLARE_DYNAMIC(CInfo)

public:
    static constexpr UINT kControlId = 1122;
    static constexpr int kTextX = 110, kTextY = 45, kSecondPictureY = 19;
    // The text keeps kTextMargin pixels from the picture's right edge and
    // never starts left of kTextMinX (the picture's symbol).
    static constexpr int kTextMargin = 6, kTextMinX = 52;
    // The skin colour of the text (exposure time).
    static constexpr uint32_t kTextColour = 352;

    CInfo();
    ~CInfo() override;

    // (Re)creates the overlay at the point of the parent's client area with
    // the picture bitmapId and no second picture.
    BOOL Show(CWnd* pParent, CPoint point, UINT bitmapId, const QString& text, BYTE alpha, bool perPixelAlpha);
    // The text is shown with the next paint.
    void SetText(const QString& text) { m_text = text; }
    // Replace one picture (0 removes it) and repaint at once; the window keeps its size.
    void SetBitmap(UINT bitmapId);
    void SetSecondBitmap(UINT bitmapId);

    QString GetText() const { return m_text; }
    const BLENDFUNCTION& GetBlend() const { return m_blend; }
    bool HasBitmap() const { return !m_bitmap.IsNull(); }
    bool HasSecondBitmap() const { return !m_secondBitmap.IsNull(); }
    CSize GetBitmapSize() const { return {m_width, m_height}; }
    CSize GetSecondBitmapSize() const { return {m_secondWidth, m_secondHeight}; }
    CPoint GetTextPosition() const { return {m_textX, m_textY}; }

    // The protocol's acquisition kind (1: chemiluminescence, written in the
    // large display font); the program installs it, 0 by default.
    static std::function<int()>& AcquisitionKindQuery();

protected:
    void OnPaint() override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void FreeBitmaps();
    // Puts picture id into the bitmap; each picture is read from the
    // resources once and kept for the overlay's life (the live symbol's
    // pictures follow one another at every frame).
    bool LoadPicture(CBitmap& bitmap, UINT id);
    // Draws the overlay into a context (the window's paint).
    void DrawTo(CDC& dc);

    BLENDFUNCTION m_blend;
    CFont m_displayFont;
    CFont m_largeLcdFont;
    CFont m_smallLcdFont;
    CBitmap m_bitmap;
    int m_width = 0, m_height = 0;
    CBitmap m_secondBitmap;
    int m_secondWidth = 0, m_secondHeight = 0;
    QString m_text;
    int m_textX = 0, m_textY = 0;
    std::map<UINT, QImage> m_pictures;   // by number, as read
};
