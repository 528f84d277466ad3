// The analysis window and the lane profile dialog: the edited line taken
// into the background valleys, and the lane handed to the dialog.
#include "analysis/mw/ProfilViewer.h"
#include "analysis/od_colony/OdBlocks.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/NoiseSubtractDlg.h"

namespace lanix {

// Moves lane profile data both ways between dialogs and the background record. The line drawn in a
// viewer replaces the current lane's stored points, and a lane's rectangle, orientation and
// outline go to the profile over the image. The result pane's own dialog is only repainted.
void CFormImageView::EditValleys(CProfilViewer* viewer, COdNoiseParam* background)
{
    if (!viewer || !background)
        return;
    int x = 0, v = 0;
    // Tested before anything is cleared, so a viewer without a line leaves the stored points as
    // they were.
    if (!viewer->GetFirstLinePoint(x, v))
        return;
    if (background->method == 2) {
        CNoiseValley* valley = background->GetCurrentValley();
        if (!valley)
            return;
        valley->points.clear();
        // x and v already hold the first point, so each pass stores before it fetches.
        for (BOOL more = TRUE; more; more = viewer->GetNextLinePoint(x, v))
            valley->points.push_back(MwPoint{x, v});
        return;
    }
    CNoiseValley* linear = background->GetCurrentValley2();
    if (!linear)
        return;
    // A level is kept as two equal points: a first point of (40, 900) is stored twice, and later
    // points are ignored.
    linear->points.assign(2, MwPoint{x, v});
}

void CFormImageView::RefreshNoiseImage()
{
    CFormResView* result = GetResultView();
    CNoiseSubtractDlg* profile = result ? result->NoiseDialog() : nullptr;
    if (!profile || !profile->GetSafeHwnd())
        return;
    profile->RefreshImage();
    profile->Invalidate(FALSE);
}

void CFormImageView::UpdateNoiseProfile(const RECT& lane, int orientation, const std::vector<POINT>& outline)
{
    if (!m_pNoiseDlg || !m_pNoiseDlg->GetSafeHwnd())
        return;
    m_pNoiseDlg->SetOutline(outline);
    m_pNoiseDlg->ShowLane(GetDocument(), nullptr, lane, orientation, 1);
    if (!m_pNoiseDlg->IsSeparationMode()) {
        m_pNoiseDlg->UpdateProfile();
        LayoutImagePane();
        return;
    }
    // A separation dialog covers the image area.
    const CRect cover = GetImageCoverRect();
    CRect now;
    m_pNoiseDlg->GetWindowRect(&now);
    // GetWindowRect answers in screen coordinates; the comparison with cover needs this window's
    // client coordinates.
    ScreenToClient(&now);
    if (now != cover) {
        m_pNoiseDlg->MoveWindow(cover.left, cover.top, cover.Width(), cover.Height());
        m_pNoiseDlg->ShowWindow(SW_SHOW);
    }
    m_pNoiseDlg->UpdateProfile();
}

} // namespace lanix
