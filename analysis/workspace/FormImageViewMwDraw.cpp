// The analysis window's share of the molecular-weight mouse: the image
// control receives the analysis's events, band picking in the calibration and
// normalisation steps, and the panel's lane count after a frame drag.
#include "analysis/workspace/FormImageView.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FunctionsFormView.h"

#include <algorithm>

namespace lanix {

void CFormImageView::AttachMwMouse()
{
    CAnalyse* a = GetAnalyse();
    if (!a || !a->mw)
        return;
    a->mw->mouseWindow = &m_image;
    // The analysis keeps the gel's size (the frame is dragged inside it);
    // an image handed to the analysis itself answers for its own size.
    CImageDoc* doc = GetDocument();
    if (!doc || a->mw->Image())
        return;
    int w = 0, h = 0, known = 0, knownHeight = 0;
    doc->GetImageSize(w, h);
    a->mw->GetImageSize(known, knownHeight);
    if (w != known || h != knownHeight)
        a->mw->SetImage(nullptr, w, h);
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
