// Editing of an image entry: the undo copies, crop, corrections and
// background removal, the trackers and the composition of regions.
#include "acquisition/document/ImageDoc.h"

#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/RectTracker.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/workflow/Commentaire.h"
#include "platform/core/GlobalMemory.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>

namespace {

// Never returns null: without an image the result is an empty CBaseDib, so an undo pointer that
// receives it still counts as set in the restore methods.
std::unique_ptr<CBaseDib> CopyOf(const CBaseDib* image)
{
    auto copy = std::make_unique<CBaseDib>();
    if (image)
        copy->Copy(image);
    return copy;
}

// Hides the progress window of a correction, when one was given.
void HideWindow(HWND__* window)
{
    if (CWnd* wnd = window ? CWnd::FromHandle(window) : nullptr)
        wnd->ShowWindow(SW_HIDE);
}

// Moves every annotation by (dx, dy), keeping the size of its frame.
void MoveAnnotations(CListCommentaire& list, int dx, int dy)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        CCommentaire* a = list.GetAt(i);
        a->SetPosition(a->GetPositionX() + dx, a->GetPositionY() + dy);
        SAnnotationFrame f = a->GetFrame();
        // A frame with neither width nor height stays where it is; only the position of its
        // annotation moves.
        if (f.right > f.left || f.bottom > f.top) {
            f.left += dx, f.right += dx;
            f.top += dy, f.bottom += dy;
            a->SetFrame(f);
        }
    }
}

} // namespace

void CImageDoc::RebuildDisplay(bool withPalette)
{
    m_pDib->RebuildDisplay(IsOrange(), true);
    if (withPalette)
        ApplyPalette(false);
}

// ---------------------------------------------------------------- one-level undo

void CImageDoc::SaveUndoState()
{
    // Image, record and levels are taken together. Each call overwrites the earlier set, so there
    // is a single step back.
    m_pUndoDib = CopyOf(m_pDib->GetImage());
    if (!m_pUndoRecord)
        m_pUndoRecord = std::make_unique<CImageRecord>(m_record);
    else
        *m_pUndoRecord = m_record;
    m_undoLow = m_pDib->GetLow();
    m_undoHigh = m_pDib->GetHigh();
}

// Returns false and changes nothing without a saved state. The copy is kept, so the same state can
// be restored again until the next save or DeleteUndoState.
bool CImageDoc::RestoreUndoState()
{
    if (!m_pUndoDib)
        return false;
    if (CBaseDib* source = m_pDib->GetImage())
        source->Copy(m_pUndoDib.get());
    m_pDib->RebuildDisplay(IsOrange(), true);
    if (m_pUndoRecord)
        m_record = *m_pUndoRecord;
    // Set after the rebuild, so the saved levels are the ones this call leaves behind.
    m_pDib->SetLevels(m_undoLow, m_undoHigh);
    return true;
}

void CImageDoc::DeleteUndoState()
{
    if (!m_pUndoDib)
        return;
    m_pUndoDib.reset();
    m_pUndoRecord.reset();
}

// ---------------------------------------------------------------- corrections

void CImageDoc::SaveProcessUndo()
{
    // One copy serves both AutoCorrect and RemoveArtefacts: while it exists they go back to it
    // instead of saving a new one.
    m_pProcessUndoDib = CopyOf(m_pDib->GetImage());
    m_pProcessUndoRecord = std::make_unique<CImageRecord>(m_record);
}

// Restores image and record but keeps the copy, which then remains the starting point of the next
// correction.
bool CImageDoc::UndoProcessing()
{
    if (!m_pProcessUndoDib)
        return false;
    if (CBaseDib* source = m_pDib->GetImage())
        source->Copy(m_pProcessUndoDib.get());
    RebuildDisplay(true);
    if (m_pProcessUndoRecord)
        m_record = *m_pProcessUndoRecord;
    return true;
}

// Needed once the image has changed in some other way that should last; with the old copy still
// held, the next correction would first bring back the earlier image.
void CImageDoc::DeleteProcessUndo()
{
    m_pProcessUndoDib.reset();
    m_pProcessUndoRecord.reset();
}

// Corrections replace each other instead of adding up. The first call saves the image, a later one
// restores it before working, so AutoCorrect followed by RemoveArtefacts leaves only the effect of
// the second.
bool CImageDoc::AutoCorrect(int a, int b, HWND__* progress)
{
    if (m_pProcessUndoDib)
        UndoProcessing();
    else
        SaveProcessUndo();
    if (CBaseDib* source = m_pDib->GetImage())
        source->AutoCorrect(a, b != 0, progress);
    m_pDib->RebuildDisplay(IsOrange(), true);
    m_modified = 1;
    HideWindow(progress);
    return true;
}

bool CImageDoc::RemoveArtefacts(int radius, int threshold, bool flag, HWND__* progress)
{
    if (m_pProcessUndoDib)
        UndoProcessing();
    else
        SaveProcessUndo();
    // The clamp comes before the conversion to unsigned: a radius of -1 would otherwise become a
    // huge number. It is used as 0.
    if (CBaseDib* source = m_pDib->GetImage())
        source->RemoveOutliers(unsigned(std::max(radius, 0)), !flag, threshold, progress, false, -1);
    m_pDib->RebuildDisplay(IsOrange(), true);
    m_modified = 1;
    HideWindow(progress);
    return true;
}

// Works from its own copy, apart from that of the other corrections. A second call starts again
// from the image before the first, so strength 3 and then 5 gives the result of 5 alone.
bool CImageDoc::RemoveBackground(int strength, bool keepPolarity, HWND__* progress)
{
    CBaseDib* source = m_pDib->GetImage();
    if (m_pBackgroundUndoDib) {
        if (source)
            source->Copy(m_pBackgroundUndoDib.get());
    } else {
        m_pBackgroundUndoDib = CopyOf(source);
    }
    if (source) {
        // Strength 3 gives a radius of 15; zero and negative strengths count as 1 and give 5.
        const int radius = 5 * std::max(strength, 1);
        // The subtraction runs on the inverted image here, and the second Invert turns the result
        // back, so the two calls must stay paired.
        if (!keepPolarity) {
            source->Invert();
            source->SubtractRollingBall(radius, true, progress);
            source->Invert();
        } else {
            source->SubtractRollingBall(radius, true, progress);
        }
    }
    m_pDib->RebuildDisplay(IsOrange(), true);
    m_modified = 1;
    HideWindow(progress);
    return true;
}

// Only the image comes back, as no record is saved with this copy. The copy stays for the next
// RemoveBackground.
bool CImageDoc::UndoBackground()
{
    if (!m_pBackgroundUndoDib)
        return false;
    if (CBaseDib* source = m_pDib->GetImage())
        source->Copy(m_pBackgroundUndoDib.get());
    RebuildDisplay(true);
    return true;
}

void CImageDoc::DeleteBackgroundUndo()
{
    m_pBackgroundUndoDib.reset();
}

// ---------------------------------------------------------------- crop

bool CImageDoc::Crop()
{
    if (!m_pAreaTracker)
        return false;
    CBaseDib* source = m_pDib->GetImage();
    if (!source)
        return false;
    // Kept beyond this call: UndoCrop needs the rectangle to move the annotations back and to
    // place the tracker again.
    m_cropRect = m_pAreaTracker->GetRect();
    m_pCropUndoDib = CopyOf(source);
    // The undo copy is also the input of the crop, because source is overwritten with the cut-out
    // part.
    source->CropFrom(const_cast<CGlobalMemory&>(m_pCropUndoDib->GetHandle()), m_cropRect.left, m_cropRect.top,
                     m_cropRect.right, m_cropRect.bottom, true);
    source->CopyDepthFlags(*m_pCropUndoDib);
    RebuildDisplay(true);
    m_modified = 1;
    m_pAreaTracker.reset();
    m_record.SetCropRect(SRecordRect{m_cropRect.left, m_cropRect.top, m_cropRect.right, m_cropRect.bottom});
    LogAuditEvent(QStringLiteral("(%1 %2 %3 %4)")
                      .arg(m_cropRect.left)
                      .arg(m_cropRect.top)
                      .arg(m_cropRect.right)
                      .arg(m_cropRect.bottom),
                  0);
    // Annotations follow the new origin: after a crop at left 40, top 30, one at (100, 80) moves
    // to (60, 50).
    MoveAnnotations(m_annotations, -m_cropRect.left, -m_cropRect.top);
    return true;
}

// The order matters: the full image is restored before the tracker takes its bounds from it, and
// m_cropRect is cleared last because the annotations and the tracker still use it.
bool CImageDoc::UndoCrop()
{
    if (!m_pCropUndoDib)
        return false;
    if (CBaseDib* source = m_pDib->GetImage())
        source->Copy(m_pCropUndoDib.get());
    RebuildDisplay(true);
    MoveAnnotations(m_annotations, m_cropRect.left, m_cropRect.top);
    m_modified = 1;
    CreateAreaTracker(true);
    m_record.ClearCropRect();
    LogAuditEvent(QString(), 131);
    m_cropRect = RECT{0, 0, 0, 0};
    return true;
}

// Leaves m_cropRect as it is, so CreateAreaTracker(true) can still offer the last crop.
void CImageDoc::DeleteCropUndo()
{
    m_pCropUndoDib.reset();
}

// ---------------------------------------------------------------- trackers

void CImageDoc::CreateAreaTracker(bool useCropRect)
{
    m_pAreaTracker = std::make_unique<CKDAreaRectTracker>();
    m_pAreaTracker->SetBounds(m_pDib->GetWidth(), m_pDib->GetHeight());
    // A rectangle without area means that no crop is remembered; the fixed starting rectangle is
    // used then, even if useCropRect is set.
    const bool cropSet = m_cropRect.right > m_cropRect.left && m_cropRect.bottom > m_cropRect.top;
    m_pAreaTracker->SetRect(useCropRect && cropSet ? m_cropRect : RECT{15, 15, 190, 190});
}

void CImageDoc::DeleteAreaTracker()
{
    m_pAreaTracker.reset();
}

// The given trackers must not be this image's own region trackers, since those are freed before
// the rectangles are read. A null argument leaves its slot empty, without shifting the other one.
void CImageDoc::CreateRegionTrackers(const CKDAreaRectTracker* first, const CKDAreaRectTracker* second)
{
    DeleteRegionTrackers();
    const CKDAreaRectTracker* given[2] = {first, second};
    for (size_t i = 0; i < 2; ++i) {
        if (!given[i])
            continue;
        auto t = std::make_unique<CKDAreaRectTracker>();
        t->SetBounds(m_pDib->GetWidth(), m_pDib->GetHeight());
        t->SetRect(given[i]->GetRect());
        t->SetSkewMode(true);
        m_pRegionTracker[i] = std::move(t);
    }
}

void CImageDoc::DeleteRegionTrackers()
{
    m_pRegionTracker[0].reset();
    m_pRegionTracker[1].reset();
}

// ---------------------------------------------------------------- composition

bool CImageDoc::ComposeRegion(CImageDoc& source, int n, int mode, int amount)
{
    CBaseDib* S = source.m_pDib->GetImage();
    CBaseDib* D = m_pDib->GetImage();
    CKDAreaRectTracker* T = source.m_pAreaTracker.get();
    CKDAreaRectTracker* R = GetTracker(n);
    // With nothing to compose the images stay untouched and the result is still true, so it does
    // not tell whether pixels were blended. The width test also protects the division below.
    if (!S || !D || !T || !R || S->IsEmpty() || D->IsEmpty() || D->GetWidth() == 0)
        return TRUE;
    const bool invert = mode != 0;
    const int bits = S->HasDepthFlag() ? 16 : 8;
    // Source width over destination width: 1000 to 2000 gives 0.5 and the region is enlarged, 2000
    // to 1000 gives 2 and it is reduced. Equal widths give exactly 1.
    const float ratio = float(S->GetWidth()) / float(D->GetWidth());
    // Work images take depth and flags from the source and are at least 1 by 1, even for an empty
    // rectangle.
    auto temporary = [&](int w, int h) {
        auto image = std::make_unique<CBaseDib>();
        image->Create(bits, 0, std::max(w, 1), std::max(h, 1));
        image->CopyDepthFlags(*S);
        return image;
    };

    // Plain rectangles go in three steps: A is the cut-out at source size, B the same at the size
    // of the destination rectangle, and only the last blend applies invert and amount.
    if (!T->IsSkewMode()) {
        const RECT t = T->GetRect();
        RECT r = R->GetRect();
        if (r.bottom > D->GetHeight())
            r.bottom = D->GetHeight();
        auto A = temporary(t.right - t.left, t.bottom - t.top);
        A->BlendFrom(*S, t.left, t.top, t.right, t.bottom, 0, 0, A->GetWidth(), A->GetHeight(), false, 0);
        auto B = temporary(r.right - r.left, r.bottom - r.top);
        if (ratio <= 1.0f)
            B->StretchFrom(A->GetHandle(), 0, nullptr, 1.0);
        else
            B->InsertFrom(A->GetHandle(), 0, 0, B->GetWidth(), B->GetHeight());
        D->BlendFrom(*B, 0, 0, B->GetWidth(), B->GetHeight(), r.left, r.top, r.right, r.bottom, invert, amount);
        return TRUE;
    }

    // A quadrilateral.
    POINT tl, tr, bl, br;
    T->GetCorners(tl, tr, bl, br);
    RECT E;
    T->GetExtendedRect(E);
    const double keptScale = R->GetScale();
    // The tracker's scale is changed only for the calculation; the end of the method puts
    // keptScale back, so no return may come in between.
    if (ratio == 1.0f)
        R->SetScale(1.0);
    RECT G;
    R->GetExtendedRect(G);
    const bool leansRight = tl.x < bl.x;
    int topShift, bottomShift;
    R->GetOffsets(topShift, bottomShift);
    // Offsets are brought to destination size: 12 at ratio 2 becomes 6. The lean then decides
    // which side of G takes which offset.
    if (ratio != 1.0f) {
        topShift = int(topShift / ratio);
        bottomShift = int(bottomShift / ratio);
    }
    if (leansRight)
        G.right += bottomShift, G.left += topShift;
    else
        G.left += bottomShift, G.right += topShift;
    const int ew = E.right - E.left, eh = E.bottom - E.top;
    auto A = temporary(ew + 10, eh);
    // The region is cut 5 pixels wider at the left and right, which is why A is 10 wider than E.
    const int widened[8] = {tl.x - 5, tl.y, tr.x + 5, tr.y, bl.x - 5, bl.y, br.x + 5, br.y};
    A->BlendRegion(*S, widened, 0, 0, ew + 9, eh - 1, false, 0);
    // The same margin at destination size: 10 at ratio 0.5, 2 at ratio 2.
    const int m = int(5 / ratio);
    const int gw = G.right - G.left, gh = G.bottom - G.top;
    auto B = temporary(gw + 2 * m, gh);
    if (ratio > 1.0f)
        B->InsertFrom(A->GetHandle(), 0, 0, gw, gh);
    else if (ratio == 1.0f)
        B->Copy(A.get());
    else
        B->StretchFrom(A->GetHandle(), 0, nullptr, 1.0);
    // Corners in B's coordinates.
    const int leftmost = std::min(tl.x, bl.x);
    const int topLen = tr.x - tl.x, bottomLen = br.x - bl.x;
    // With ratio 2, top-left x 100, bottom-left x 140 and both edges 200 long, the left corners
    // land at 2 and 22 and the right ones at 102 and 122.
    auto dx = [&](int x) { return int((x - leftmost) / ratio) + 2; };
    auto dy = [&](int y) { return int((y - tl.y) / ratio); };
    int quad[8] = {dx(tl.x), dy(tl.y), 0, dy(tr.y), dx(bl.x), dy(bl.y), 0, dy(br.y)};
    // The right corners, left at 0 above, follow from the scaled edge lengths.
    quad[2] = quad[0] + int(topLen / ratio);
    quad[6] = quad[4] + int(bottomLen / ratio);
    if (!leansRight) {
        for (int i = 0; i < 8; i += 2)
            quad[i] += 2;
        G.left -= 2, G.right -= 2;
    }
    // At equal widths G is replaced: it becomes the source's extended rectangle, moved by the
    // distance between the two trackers.
    if (ratio == 1.0f) {
        const RECT rr = R->GetRect(), tt = T->GetRect();
        G = RECT{E.left + rr.left - tt.left, E.top + rr.top - tt.top, E.right + rr.left - tt.left,
                 E.bottom + rr.top - tt.top};
    }
    D->BlendRegion(*B, quad, G.left, G.top, G.right, G.bottom, invert, amount);
    R->SetScale(keptScale);
    return TRUE;
}
