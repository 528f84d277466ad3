// The analysis window's share of the band page's profile pane: the pane is
// redrawn where the cursor mirrored from the image moves, the image where the
// cursor mirrored from the pane moves.
#include "analysis/workspace/FormImageView.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/workspace/DlgBandDetection.h"
#include "analysis/workspace/FormResView.h"

namespace lanix {

namespace {

class CViewPaneRedraw : public CMwPaneRedraw
{
public:
    explicit CViewPaneRedraw(CFormImageView& view) : m_view(view) {}
    void RedrawLaneProfile(const MwRect& strip) override
    {
        m_view.RedrawLaneProfile(CRect(strip.left, strip.top, strip.right, strip.bottom));
    }
    void RedrawProfilePane() override
    {
        if (CDlgBandDetection* page = VisiblePage(m_view))
            page->RefreshReport();
    }
    void RedrawImagePane() override { m_view.RedrawImagePane(false); }

    static CDlgBandDetection* VisiblePage(CFormImageView& view)
    {
        CFormResView* result = view.GetResultView();
        CDlgBandDetection* page = result ? result->DetectionDialog() : nullptr;
        return page && page->GetSafeHwnd() && page->IsWindowVisible() ? page : nullptr;
    }

private:
    CFormImageView& m_view;
};

} // namespace

void CFormImageView::AttachPaneRedraw(CMwAnalyse& mw)
{
    if (!m_pPaneRedraw)
        m_pPaneRedraw = std::make_unique<CViewPaneRedraw>(*this);
    mw.detection.paneRedraw = m_pPaneRedraw.get();
}

void CFormImageView::RedrawLaneProfile(const CRect& rect)
{
    CDlgBandDetection* page = CViewPaneRedraw::VisiblePage(*this);
    if (!page || rect == m_lastProfileRect)
        return;
    // The report is drawn whole: the strip left by the cursor and the strip
    // it moved to come out of the same drawing.
    m_lastProfileRect = rect;
    page->RefreshReport();
}

} // namespace lanix
