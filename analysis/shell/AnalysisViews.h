#pragma once
// The panes of the analysis and enhancement windows: the analysis image pane,
// the function panel and the result pane (the analysis workspace), and the
// enhancement panel, an empty pane that keeps its place in the enhancement
// frame until its contents are built.
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/ui/DocView.h"

namespace lanix {

// The enhancement panel above the image.
class CEnhFunctionFormView : public CView
{
    DECLARE_DYNCREATE(CEnhFunctionFormView)

protected:
    void OnDraw(CDC* pDC) override;
};

} // namespace lanix
