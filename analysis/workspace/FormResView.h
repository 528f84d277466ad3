#pragma once
// The result pane beside the analysis image.
#include "platform/ui/DocView.h"

namespace lanix {

class CFormResView : public CView
{
    DECLARE_DYNCREATE(CFormResView)

protected:
    void OnDraw(CDC* pDC) override;
};

} // namespace lanix
