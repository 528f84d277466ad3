// The analysis window's share of the molecular-weight mouse: the image
// control receives the analysis's events, band picking in the calibration and
// normalisation steps, and the panel's lane count after a frame drag.
#include "analysis/workspace/FormImageView.h"

#include "acquisition/image/Dib.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FunctionsFormView.h"

#include <algorithm>

namespace lanix {

void CFormImageView::AttachMwMouse()
{
    CAnalyse* a = GetAnalyse();
    CImageDoc* doc = GetDocument();
    if (!a || !doc)
        return;
    int w = 0, h = 0;
    doc->GetImageSize(w, h);
    if (a->mw) {
        a->mw->mouseWindow = &m_image;
        // The gel's polarity (light or dark background) is read on the
        // document's image.
        a->mw->SetDocumentImage([doc] { return doc->GetImage(); });
        // The analysis keeps the gel's size (the frame is dragged inside it);
        // an image handed to the analysis itself answers for its own size.
        int known = 0, knownHeight = 0;
        a->mw->GetImageSize(known, knownHeight);
        if (!a->mw->Image() && (w != known || h != knownHeight))
            a->mw->SetImage(nullptr, w, h);
    }
    // The optical-density and colony analyses read the gel itself: their
    // trackers are kept inside it and their detections read its pixels.
    CDib* image = doc->GetImage();
    if (!image || !image->GetImage())
        return;
    if (a->od) {
        a->od->mouseWindow = &m_image;
        if (!a->od->Image())
            a->od->SetImage(image, w, h);
    }
    if (a->colonies && !a->colonies->Image()) {
        // A new analysis starts on the gel's defaults; one read from a file
        // keeps its area and thresholds.
        if (a->loaded)
            a->colonies->AttachImage(image, w, h);
        else
            a->colonies->SetImage(image, w, h);
    }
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
