#pragma once
// The analysis program's form view: a background of a two-colour gradient,
// a solid brush and a bitmap drawn once at the top-left or tiled down the
// left edge. The painting is the acquisition program's form view's; this
// class keeps the analysis program's own settings over it.
#include "acquisition/ui/KDFormView.h"

namespace lanix {

class CKDFormView : public ::CKDFormView
{
    DECLARE_DYNCREATE(CKDFormView)

public:
    static constexpr UINT kDefaultTemplate = 198;

    CKDFormView();
    explicit CKDFormView(UINT nIDTemplate);

    // flag 0: top to bottom; any other value: left to right.
    void SetGradient(COLORREF first, COLORREF second, int flag);
    // 0 to 2: one copy at the top-left, clipped; 3: copies down the left
    // edge. Other values leave the mode as it was.
    void SetBitmapMode(int mode);
    int GetBitmapMode() const { return m_nBitmapMode; }
    // Loads the bitmap resource (replacing the one before); false when there is none.
    bool SetBackgroundBitmap(UINT id);

private:
    int m_nBitmapMode = 0;
};

} // namespace lanix
