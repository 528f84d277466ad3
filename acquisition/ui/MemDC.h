#pragma once
// CMemDC_KD: flicker-free drawing. The context draws into an off-screen
// bitmap of an area of the target context (with the target's mapping), and
// copies it back to the target when it goes. A printer target is drawn on
// directly.
//
//   void CMyCtrl::OnPaint()
//   {
//       CPaintDC paint(this);
//       CMemDC_KD dc(&paint);      // the clip box, filled with the background
//       dc.FillSolidRect(...);     // ... drawn off-screen, shown at the end
//   }
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"

class CMemDC_KD : public CDC
{
public:
    // rect: the area in the target's logical units (null: the target's clip
    // box). copyFirst: start from what the target shows there, else from its
    // background colour.
    explicit CMemDC_KD(CDC* pDC, const CRect* pRect = nullptr, bool bCopyFirst = false);
    ~CMemDC_KD() override;

    CMemDC_KD* operator->() { return this; }
    operator CMemDC_KD*() { return this; }

    // The area drawn, in logical units.
    const CRect& GetArea() const { return m_rect; }
    bool IsOffScreen() const { return m_bMemDC; }

private:
    CDC* m_pDC;                   // the target (not owned)
    CBitmap* m_oldBitmap = nullptr;
    CBitmap m_bitmap;             // the off-screen picture
    CRect m_rect;
    bool m_bMemDC;
};
