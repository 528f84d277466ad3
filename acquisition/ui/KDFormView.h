#pragma once
// The form view of the image windows' panes: a painted background of an
// optional solid colour, an optional two-colour gradient and up to two
// bitmaps laid out by a background mode, painted at least as wide as a
// minimum width. Also gives the long date text of printed footers.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/DocView.h"

#include <memory>

class CKDFormView : public CFormView
{
    DECLARE_DYNCREATE(CKDFormView)

public:
    CKDFormView();
    explicit CKDFormView(UINT nIDTemplate);
    ~CKDFormView() override;

    // 0, 1, 2, 3, 6 or 7; any other value leaves the mode as it was.
    void SetBackgroundMode(int mode);
    int GetBackgroundMode() const { return m_nBackgroundMode; }
    // -1: no minimum.
    void SetMinWidth(int width) { m_nMinWidth = width; }
    int GetMinWidth() const { return m_nMinWidth; }
    void SetReferenceWidth(int width) { m_nReferenceWidth = width; }
    // Loads both bitmaps (a missing one stays empty); returns 0.
    int SetBackgroundBitmaps(UINT first, UINT second);
    // Reloads the first bitmap only: 0 when loaded, non-zero when not.
    int SetBackgroundBitmap(UINT id);
    void SetBackgroundColor(COLORREF colour);
    void SetGradient(COLORREF start, COLORREF end, bool horizontal);
    BOOL OnEraseBkgnd(CDC* pDC) override;
    // Today's date in the long form ("Thursday December 17, 2026").
    static QString GetDateText();

protected:
    int m_nReferenceWidth = 0;
    COLORREF m_crGradientStart = 0;
    COLORREF m_crGradientEnd = 0;
    bool m_bGradientVertical = true;
    CBitmap m_bmpFirst;
    CBitmap m_bmpSecond;
    int m_nBackgroundMode = 0;
    bool m_bGradient = false;
    std::unique_ptr<CBrush> m_pBrush;
    int m_nMinWidth = -1;
};
