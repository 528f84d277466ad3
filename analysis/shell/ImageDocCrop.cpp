// A new document made from the crop area of an enhancement window: the
// pixels inside the area with the source's display values, palette and
// image record.
#include "analysis/shell/ImageDoc.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/app/KDRectTracker.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/workspace/FormImageView.h"

#include <QFileInfo>

#include <algorithm>

namespace lanix {

namespace {

// Null at any missing link: no application, no main frame, or an active child window that is not a
// CImageEnhSplitter, since the cast then yields null.
CFormImageView* ActiveEnhancementView()
{
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    auto* child = frame ? dynamic_cast<CImageEnhSplitter*>(frame->MDIGetActive()) : nullptr;
    return child ? child->GetImageView() : nullptr;
}

} // namespace

bool CImageDoc::IsNewDocumentFromCrop()
{
    CGelmoraApp* app = GetGelmoraApp();
    // A pending hand-over takes precedence over the crop. The crop area itself is not tested here;
    // NewDocumentFromCrop does that and returns FALSE without one.
    return app && !app->IsNewDocumentFromHandOver() && ActiveEnhancementView();
}

bool CImageDoc::CropImage(const CDib& source, CRect rect, CDib& target)
{
    const CBaseDib* buffer = source.GetImage();
    if (!buffer)
        return false;
    // Normalized first, so that a rectangle dragged up or leftwards passes the emptiness test
    // below. Clipping then keeps the part inside: in an image 40 wide and 100 high, (-5, 10, 50,
    // 40) becomes (0, 10, 40, 40).
    rect.NormalizeRect();
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, int(source.GetWidth()));
    rect.bottom = std::min(rect.bottom, int(source.GetHeight()));
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return false;
    target.CopyFrom(source);
    CBaseDib* pixels = target.GetImage();
    // CropFrom is given the last column and row inside the area, hence the -1: left 10 and right
    // 20 pass 10 and 19, ten columns.
    if (!pixels->CropFrom(const_cast<CGlobalMemory&>(pixels->GetHandle()), rect.left, rect.top, rect.right - 1,
                          rect.bottom - 1, true))
        return false;
    target.SetLevels(source.GetLow(), source.GetHigh());
    target.SetGamma(source.GetGamma());
    return true;
}

BOOL CImageDoc::NewDocumentFromCrop()
{
    CFormImageView* view = ActiveEnhancementView();
    CImageDoc* source = view ? view->GetDocument() : nullptr;
    CKDAreaRectTracker* tracker = view ? view->GetEnhCropTracker() : nullptr;
    if (!source || !source->GetImage() || !tracker)
        return FALSE;
    // A copy, still usable after DeleteCropTracker below. CropImage clips its own copy too, so the
    // audit entry and the image record get the tracker's coordinates unclipped.
    const CRect rect = tracker->GetRect();
    auto image = std::make_unique<CDib>();
    const bool cropped = CropImage(*source->GetImage(), rect, *image);
    // Done before the result is tested, so the crop area goes even when nothing of it lay inside
    // the image.
    view->DeleteCropTracker();
    if (!cropped)
        return FALSE;
    if (GetGelmoraApp()->IsAuditMode()) {
        m_auditRecord.CopyFrom(source->m_auditRecord);
        LogAuditChange(QString::asprintf("(%d %d %d %d)", rect.left, rect.top, rect.right, rect.bottom), 0);
    }
    m_palette = source->m_palette;
    m_bInvertedPalette = source->m_bInvertedPalette;
    m_nPaletteCode = source->m_nPaletteCode;
    image->RebuildDisplay(false, true);
    m_pImage = std::move(image);
    // Needs m_pImage in place, as the reader is rebuilt from it.
    BuildDisplayImages();
    m_imageRecord = source->GetImageRecord();
    m_imageRecord.SetCropRect(SRecordRect{rect.left, rect.top, rect.right, rect.bottom});
    m_bCropDocument = 1;
    // The source is the cropped image, not the whole one, so RestoreSourceImage returns to the
    // crop.
    m_pSource = std::make_unique<CDib>();
    m_pSource->CopyPixelsOnlyFrom(*m_pImage);
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The source's folder and extension with this document's own title.
    const QFileInfo from(source->GetPathName());
    // QFileInfo gives "." for a path without a folder, which is left out. With "D:/gels/a.tif" and
    // the title "Crop1" the path becomes "D:/gels/Crop1.tif".
    const QString folder = from.path() == QStringLiteral(".") ? QString() : from.path() + u'/';
    const QString extension = from.suffix().isEmpty() ? QString() : u'.' + from.suffix();
    SetPathName(folder + GetTitle() + extension, FALSE);
    return TRUE;
}

} // namespace lanix
