#pragma once
// CProgressCtrlST: the button kit's progress bar: the platform's bar with an
// optional picture for the filled part, a background colour and a text drawn
// centred over the bar (the acquisition panels show the time left there).
#include "platform/gdi/Bitmap.h"
#include "platform/ui/Controls.h"

#include <optional>

class CProgressCtrlST : public CProgressCtrl
{
    DECLARE_DYNAMIC(CProgressCtrlST)

public:
    // The picture of the filled part by resource number (0: none, the
    // classic blocks). FALSE when the bitmap cannot be loaded.
    BOOL SetBitmap(UINT nBitmap, BOOL bRepaint = TRUE);
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour) { m_textColour = colour; }
    // The text over the bar (empty: none).
    void SetText(const QString& text);
    QString GetText() const { return m_text; }
    std::optional<COLORREF> GetBkColor() const { return m_bkColour; }

protected:
    void OnPaint() override;

    CBitmap m_bitmap;
    std::optional<COLORREF> m_bkColour;
    COLORREF m_textColour = 0;
    QString m_text;
};
