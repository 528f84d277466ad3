// The analysis window's share of the molecular-weight mouse: the image
// control receives the analysis's events, band picking in the calibration and
// normalisation steps, and the panel's lane count after a frame drag.
#include "analysis/workspace/FormImageView.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FunctionsFormView.h"

#include <algorithm>

namespace lanix {

void CFormImageView::AttachMwMouse()
{
    if (CAnalyse* a = GetAnalyse(); a && a->mw)
        a->mw->mouseWindow = &m_image;
}

void CFormImageView::MwMouseDown(CPoint local)
{
    CAnalyse* a = GetAnalyse();
    if (!a || a->type != CAnalyse::MolecularWeight || !a->mw)
        return;
    const CMwAnalyse& mw = *a->mw;
    if (mw.group != 3 || (mw.step != 4 && mw.step != 5))
        return;
    POINT p{local.x, local.y};
    m_image.ClientToImage(p);
    int lane = 0, band = 0;
    if (FindBandAt(mw, p.x, p.y, lane, band))
        ++band;   // picked bands count from 1
    else
        lane = band = 0;
    m_image.SendMessage(WM_PICKED_ITEM, WPARAM(lane), LPARAM(band));
}

void CFormImageView::MwMouseUp()
{
    CAnalyse* a = GetAnalyse();
    if (!a || a->type != CAnalyse::MolecularWeight || !a->mw || a->mw->group != 1 || a->mw->step != 1)
        return;
    ResetPanelSpins();
    if (CFunctionsFormView* panel = GetFunctionsView())
        panel->SetLaneCount(uint32_t(std::max<int32_t>(0, a->mw->frame.laneCount)));
}

} // namespace lanix
