// The image control's mouse handling: every press, release and move on the
// image is converted to image coordinates and offered, in a fixed order, to
// the document's trackers (an area tracker first: while one exists nothing
// else gets the mouse), the two region trackers, the rotation panel's angle
// tracker (while the panel is open annotations get nothing) and finally the
// annotation list of the current image.
#include "acquisition/document/StaticImgView.h"

#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/document/RectTracker.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/ListCommentaire.h"

#include <algorithm>

using oz::document::ImageControlEnv;

namespace {

// Sets a tracker's scale as it is, its edge shifts untouched.
void SetScaleKeepingShifts(CKDRectTracker& tracker, double scale)
{
    // The offsets are read before SetScale and written back after it, so whatever SetScale does to
    // them is undone. Any new scale change that must leave the edges alone has to keep this order.
    int top = 0, bottom = 0;
    tracker.GetOffsets(top, bottom);
    tracker.SetScale(scale);
    tracker.SetOffsets(top, bottom);
}

// The open rotation bar of the document's view, whose angle tracker takes
// the mouse where no other handling is installed.
CDlgRotAngle* OpenRotationPanel(CImagesDoc& doc)
{
    // Gives null both when the document has no view and when the panel is closed, so callers test
    // the result before using it.
    CImageView* view = doc.GetImageView();
    return view && view->IsRotationPanelOpen() ? view->GetRotationPanel() : nullptr;
}

} // namespace

namespace {

// The annotation list's own handling, where no other is installed.
CCommentaire* AnnotationDown(CListCommentaire& list, CWnd* owner, UINT flags, POINT p, double zx, double zy)
{
    // An installed hook replaces the list's own handling completely. Without one the list is given
    // its owner window first, then the press.
    if (const auto& hook = ImageControlEnv().annotationDown)
        return hook(list, owner, flags, p, zx, zy);
    list.SetOwner(owner);
    return list.OnLButtonDown(flags, CPoint(p.x, p.y), zx, zy);
}

// The built-in path reports false whatever the release did, so only an installed hook can end the
// release handling early in OnLButtonUp.
bool AnnotationUp(CListCommentaire& list, CWnd* owner, UINT flags, POINT p)
{
    if (const auto& hook = ImageControlEnv().annotationUp)
        return hook(list, owner, flags, p);
    list.SetOwner(owner);
    list.OnLButtonUp(CPoint(p.x, p.y));
    return false;
}

void AnnotationSelectInside(CListCommentaire& list, CWnd* owner, const RECT& band)
{
    if (const auto& hook = ImageControlEnv().annotationSelectInside)
        return hook(list, owner, band);
    list.SelectInRect(band);
}

bool AnnotationMove(CListCommentaire& list, CWnd* owner, UINT flags, POINT p, double ratio, double zx, double zy)
{
    if (const auto& hook = ImageControlEnv().annotationMove)
        return hook(list, owner, flags, p, ratio, zx, zy);
    // The list answers a move with a pointer; a non-null one counts as "changed" and makes the
    // caller repaint.
    list.SetOwner(owner);
    return list.OnMouseMove(flags, CPoint(p.x, p.y), ratio, zx, zy) != nullptr;
}

CCommentaire* AnnotationRightDown(CListCommentaire& list, CWnd* owner, UINT flags, POINT p, double zx, double zy)
{
    if (const auto& hook = ImageControlEnv().annotationRightDown)
        return hook(list, owner, flags, p, zx, zy);
    list.SetOwner(owner);
    return list.OnRButtonDown(CPoint(p.x, p.y));
}

// A newly selected annotation keeps its caret after its text.
void RecordTextLength(CCommentaire& annotation)
{
    if (const auto& hook = ImageControlEnv().recordTextLength)
        return hook(annotation);
    // Steps the caret right once for each character between its present place and the end of the
    // text: caret 3 in a text of 8 takes five steps. A caret already at the end is not moved.
    for (qsizetype i = annotation.GetCaret(); i < annotation.GetText().size(); ++i)
        annotation.CaretRight();
}

} // namespace

// The width test matters to the ratio calculations: a shown image has a width above 0, so a ratio
// taken from it cannot be zero.
bool CStaticImgView::ImageShown() const { return Picture() && !Picture()->IsEmpty() && Picture()->GetWidth() > 0; }

CKDAreaRectTracker* CStaticImgView::DocumentTracker() const
{
    // The order is a priority, and the first tracker found takes the press or release alone.
    // m_document is used without a null test, so callers check HasCurrentImage first.
    if (CKDAreaRectTracker* area = m_document->GetCurrentAreaTracker())
        return area;
    if (CKDAreaRectTracker* autoExpo = m_document->GetAutoExpoAreaTracker())
        return autoExpo;
    return m_document->GetKineticsAreaTracker();
}

void CStaticImgView::PostToActiveView(LPARAM code)
{
    const auto& env = ImageControlEnv();
    // An installed hook decides alone: if it returns null nothing is posted, and the toolkit's
    // active view is not tried instead.
    CWnd* view = env.activeImageView ? env.activeImageView() : oz::toolkit::ActiveImageView();
    // The request is posted, not sent, so it is handled after the current mouse handler has moved
    // on. Anything the view needs for it must already be stored in a member such as
    // m_annotationPoint.
    if (view && view->GetSafeHwnd())
        view->PostMessage(kProcessMessage, kAnnotationCode, code);
}

void CStaticImgView::StartToolTrackerDrag(POINT p)
{
    CKDAreaRectTracker* first = m_document->GetCurrentTracker(0);
    CKDAreaRectTracker* second = m_document->GetCurrentTracker(1);
    // At most one of the two trackers may drag. The first is offered the press unless the second
    // is already dragging, so where both overlap the first wins.
    if (first && (!second || !second->IsDragging())) {
        first->OnLButtonDown(this, p.x, p.y);
        Invalidate(TRUE);
        // Once the first has started a drag the second must not see the press; a press that missed
        // the first falls through to the second.
        if (first->IsDragging())
            return;
    }
    if (second && (!first || !first->IsDragging())) {
        second->OnLButtonDown(this, p.x, p.y);
        Invalidate(TRUE);
    }
}

void CStaticImgView::EndToolTrackerDrag(POINT p)
{
    for (int n = 0; n < 2; ++n) {
        CKDAreaRectTracker* tracker = m_document->GetCurrentTracker(n);
        // Only the tracker being dragged gets the release. Its flag is cleared after its own
        // release handling, which therefore still runs with the drag marked as on.
        if (tracker && tracker->IsDragging()) {
            tracker->OnLButtonUp(this, p.x, p.y);
            tracker->SetDragging(false);
            Invalidate(TRUE);
            return;
        }
    }
}

void CStaticImgView::MoveToolTrackers(POINT p)
{
    CKDAreaRectTracker* first = m_document->GetCurrentTracker(0);
    CKDAreaRectTracker* second = m_document->GetCurrentTracker(1);
    // While one tracker drags, the other gets no moves. With neither dragging both conditions hold
    // and both get the move.
    if (first && (!second || !second->IsDragging())) {
        first->OnMouseMove(this, p.x, p.y);
        Invalidate(TRUE);
    }
    if (second && (!first || !first->IsDragging())) {
        second->OnMouseMove(this, p.x, p.y);
        Invalidate(TRUE);
    }
    UpdateTrackerScale();
}

void CStaticImgView::UpdateTrackerScale()
{
    if (!HasCurrentImage() || !ImageShown())
        return;
    RECT inner;
    GetInnerRect(inner);
    const int innerWidth = inner.right - inner.left;
    // Image pixels per window pixel across the inner area: a picture 2400 wide in an inner width
    // of 800 gives 3.0. A control with no inner width uses 1.0 and so avoids a division by zero.
    const double ratio = innerWidth > 0 ? double(Picture()->GetWidth()) / innerWidth : 1.0;
    // When the image is fitted the window decides the scale, otherwise the zoom does: at 50
    // percent m_zoom is 0.5 and one screen pixel covers 2.0 image pixels. The division relies on
    // m_zoom staying above 0, which SetZoomPercent keeps by refusing 0 and below.
    const double s = m_fitToWindow ? ratio : 1.0 / m_zoom;
    if (CKDAreaRectTracker* area = m_document->GetCurrentAreaTracker()) {
        // In skew mode the tracker takes the fit or zoom scale and its offsets are not restored;
        // otherwise it takes the window ratio and keeps them.
        if (area->IsSkewMode())
            area->SetScale(s);
        else
            SetScaleKeepingShifts(*area, ratio);
        // While an area tracker exists the two region trackers keep the scale they had.
        return;
    }
    for (int n = 0; n < 2; ++n)
        if (CKDAreaRectTracker* region = m_document->GetCurrentTracker(n); region && region->IsSkewMode())
            region->SetScale(s);
}

// Converts the press once to image coordinates and passes it down the chain. A document tracker or
// an open rotation panel ends the handling, while a region tracker that starts a drag does not:
// the later steps still run.
void CStaticImgView::OnLButtonDown(UINT flags, CPoint point)
{
    if (!HasCurrentImage()) {
        CStatic::OnLButtonDown(flags, point);
        return;
    }
    const CPoint p = ClientToImage(point);
    if (CKDAreaRectTracker* tracker = DocumentTracker()) {
        tracker->OnLButtonDown(this, p.x, p.y);
        Invalidate(TRUE);
        return;
    }
    StartToolTrackerDrag(p);
    const auto& env = ImageControlEnv();
    if (RotationPanelOpen()) {
        // The hook returns nothing, so any repaint is left to it; the built-in panel reports
        // whether it took the press, and the repaint is done here.
        if (env.angleTrackerDown)
            env.angleTrackerDown(*m_document, this, p);
        else if (CDlgRotAngle* panel = OpenRotationPanel(*m_document); panel && panel->TrackerDown(this, p))
            Invalidate(TRUE);
        return;
    }
    if (m_document->GetCurrentAnnotationMode() == 0) {
        CStatic::OnLButtonDown(flags, point);
        return;
    }
    double zx = 1.0, zy = 1.0;
    GetZoomFactors(zx, zy);
    // Read before the selection is replaced below, so that the hit can be compared with the
    // annotation selected until now.
    CCommentaire* remembered = m_document->GetCurrentAnnotationSelection();
    CListCommentaire& list = m_document->GetCurrentAnnotations();
    CCommentaire* hit = AnnotationDown(list, this, flags, p, zx, zy);
    if (hit) {
        m_document->SetCurrentAnnotationSelection(hit);
        // Pressing the annotation that is already selected skips this, so its caret is not moved
        // to the end again.
        if (hit != remembered)
            RecordTextLength(*hit);
        // Type 0 asks for editing at the press; the other types do so at the release, in
        // OnLButtonUp.
        if (hit->GetType() == 0)
            PostToActiveView(kEditAnnotation);
        // Ends the rubber band mode, so the moves and the release that follow a hit neither
        // stretch a band nor select by one.
        m_document->m_ctrlClickMode = 0;
        Invalidate(TRUE);
        return;
    }
    if (m_document->m_ctrlClickMode) {
        // The band starts with no size at the pressed point; OnMouseMove then sets its far corner.
        m_rubberBand = RECT{p.x, p.y, p.x, p.y};
        Invalidate(TRUE);
    } else {
        // Must be stored before the request goes out, because the add request carries only its
        // code and the point is read from this member.
        m_annotationPoint = p;
        PostToActiveView(kAddAnnotation);
    }
    CStatic::OnLButtonDown(flags, point);
}

void CStaticImgView::OnLButtonUp(UINT flags, CPoint point)
{
    if (!HasCurrentImage()) {
        CStatic::OnLButtonUp(flags, point);
        return;
    }
    const CPoint p = ClientToImage(point);
    if (CKDAreaRectTracker* tracker = DocumentTracker()) {
        tracker->OnLButtonUp(this, p.x, p.y);
        // Cleared here whatever the tracker's own release handling did, so no drag can outlast the
        // button.
        tracker->SetDragging(false);
        Invalidate(TRUE);
        return;
    }
    EndToolTrackerDrag(p);
    const auto& env = ImageControlEnv();
    if (RotationPanelOpen()) {
        // The panel is looked up only when no hook is installed; with a hook it stays null and the
        // condition below does not use it.
        CDlgRotAngle* panel = env.angleTrackerUp ? nullptr : OpenRotationPanel(*m_document);
        if (env.angleTrackerUp ? env.angleTrackerUp(*m_document, this, p) : panel && panel->TrackerUp(this, p)) {
            Invalidate(TRUE);
            return;
        }
    }
    if (m_document->GetCurrentAnnotationMode() == 0) {
        CStatic::OnLButtonUp(flags, point);
        return;
    }
    CListCommentaire& list = m_document->GetCurrentAnnotations();
    if (m_document->m_ctrlClickMode) {
        // The selection uses the band, so it has to come before the band is emptied. The empty
        // rectangle then means that there is none.
        AnnotationSelectInside(list, this, m_rubberBand);
        m_rubberBand = RECT{0, 0, 0, 0};
        Invalidate(TRUE);
    }
    if (AnnotationUp(list, this, flags, p)) {
        Invalidate(TRUE);
        return;
    }
    if (CCommentaire* selected = m_document->GetCurrentAnnotationSelection(); selected && selected->GetType() != 0)
        PostToActiveView(kEditAnnotation);
    CStatic::OnLButtonUp(flags, point);
}

void CStaticImgView::OnMouseMove(UINT flags, CPoint point)
{
    // Kept before any test, so the cursor position is up to date even without a current image.
    m_cursorPoint = point;
    if (!HasCurrentImage()) {
        CStatic::OnMouseMove(flags, point);
        return;
    }
    const CPoint p = ClientToImage(point);
    RECT inner;
    GetInnerRect(inner);
    const int innerWidth = inner.right - inner.left;
    const double ratio = ImageShown() && innerWidth > 0 ? double(Picture()->GetWidth()) / innerWidth : 1.0;
    if (CKDAreaRectTracker* area = m_document->GetCurrentAreaTracker()) {
        // The scale is set before the move, so the tracker handles this move with the scale of the
        // present window size and zoom.
        UpdateTrackerScale();
        area->OnMouseMove(this, p.x, p.y);
        Invalidate(TRUE);
        return;
    }
    // Same priority as in DocumentTracker, but the area tracker is treated apart above because its
    // scale depends on skew mode. These two take the window ratio and keep their offsets.
    CKDAreaRectTracker* other = m_document->GetAutoExpoAreaTracker();
    if (!other)
        other = m_document->GetKineticsAreaTracker();
    if (other) {
        SetScaleKeepingShifts(*other, ratio);
        other->OnMouseMove(this, p.x, p.y);
        Invalidate(TRUE);
        return;
    }
    MoveToolTrackers(p);
    const auto& env = ImageControlEnv();
    if (RotationPanelOpen()) {
        // While the rotation panel is open the annotations get no moves.
        CDlgRotAngle* panel = env.angleTrackerMove ? nullptr : OpenRotationPanel(*m_document);
        if (env.angleTrackerMove ? env.angleTrackerMove(*m_document, this, p, ratio)
                                 : panel && panel->TrackerMove(this, p, ratio))
            Invalidate(TRUE);
        // Returns even when the angle tracker changed nothing, so neither the annotations nor the
        // base class see the move.
        return;
    }
    if (m_document->GetCurrentAnnotationMode() == 0) {
        CStatic::OnMouseMove(flags, point);
        return;
    }
    double zx = 1.0, zy = 1.0;
    GetZoomFactors(zx, zy);
    if (m_document->m_ctrlClickMode) {
        m_rubberBand.right = p.x;
        m_rubberBand.bottom = p.y;
        CRect band(m_rubberBand);
        band.NormalizeRect();
        m_rubberBand = band;
        Invalidate(FALSE);
    }
    CListCommentaire& list = m_document->GetCurrentAnnotations();
    if (AnnotationMove(list, this, flags, p, ratio, zx, zy)) {
        Invalidate(TRUE);
        return;
    }
    CStatic::OnMouseMove(flags, point);
}

void CStaticImgView::OnRButtonDown(UINT flags, CPoint point)
{
    // A right press is offered to the annotations only, not to a tracker, and goes on to the base
    // class whether or not one was hit.
    if (HasCurrentImage() && m_document->GetCurrentAnnotationMode() != 0) {
        double zx = 1.0, zy = 1.0;
        GetZoomFactors(zx, zy);
        const CPoint p = ClientToImage(point);
        if (AnnotationRightDown(m_document->GetCurrentAnnotations(), this, flags, p, zx, zy))
            Invalidate(TRUE);
    }
    CStatic::OnRButtonDown(flags, point);
}
