// The view's "Exposure time modification": the proposed time edited against
// the histogram of the measurement area (the automatic exposure's area when
// one is drawn, else the whole current image). No command opens it.
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/ui/RectTracker.h"
#include "acquisition/workflow/DlgAutoExpoTimeModification.h"

#include <algorithm>
#include <vector>

using oz::acqview::Protocol;

bool CImageView::ModifyExposureTime(int32_t& timeMs)
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || doc->GetImageCount() == 0)
        return false;
    int width = 0, height = 0;
    if (const CKDAreaRectTracker* area = doc->GetAutoExpoAreaTracker()) {
        const RECT& r = area->GetRect();
        doc->ComputeCurrentHistogram(r.left, r.top, r.right, r.bottom);
        width = std::max(int(r.right - r.left), 0);
        height = std::max(int(r.bottom - r.top), 0);
    } else {
        doc->ComputeCurrentHistogram(0, 0, 0, 0);
        doc->GetCurrentImageSize(width, height);
    }
    const int last = doc->GetCurrentHistogramMax();
    std::vector<int> histogram(size_t(std::max(last + 1, 0)));
    for (int i = 0; i <= last; ++i)
        histogram[size_t(i)] = int(std::min<uint32_t>(doc->GetCurrentHistogramValue(i), 0x7FFFFFFF));
    doc->FreeCurrentHistogram();

    CDlgAutoExpoTimeModification dlg(this);
    if (CAcqProtocol* p = Protocol())
        dlg.m_nAcquisitionKind = p->GetAcquisitionKind();
    dlg.SetTimes(histogram.data(), int(histogram.size()), width, height, timeMs);
    if (dlg.DoModal() != IDOK)
        return false;
    timeMs = dlg.GetTime();
    return true;
}
