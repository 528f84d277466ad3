// Spectral unmixing from the image view: the channel images are chosen,
// unmixed in their own dialog, and the unmixed images join the document.
#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/document/DlgPP_Unmixing.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/Dib.h"

// The chooser hands over picks counted from 0, the document numbers its images from 1, and the
// results come back in the dialog's own document, from which they are copied one by one. The
// remembered choices are cleared before the chooser is built and again on both ways out after it,
// so no pick carries over to the next run.
void CImageView::RunSpectralUnmixing()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc)
        return;
    CDlgSelectImageMultiSplitter::ClearRememberedChoices();
    CDlgSelectImageMultiSplitter chooser(6, this);
    if (chooser.DoModal() != IDOK) {
        CDlgSelectImageMultiSplitter::ClearRememberedChoices();
        return;
    }
    CDlgPP_Unmixing dialog(this);
    CRect area;
    GetThreeDViewRect(&area, true);
    ClientToScreen(&area);
    dialog.SetImageRect(area.left, area.top, area.right, area.bottom);
    for (size_t i = 0; i < 4; ++i) {
        // A pick of 0 means image 1, hence the + 1. The count test is needed because GetImage
        // answers a number past the end with the first image, which would then be unmixed in place
        // of the missing one.
        const int choice = chooser.m_slots[i];
        if (choice != CDlgSelectImageMultiSplitter::kNoSlot && choice + 1 <= doc->GetImageCount())
            dialog.AddImage(*doc->GetImage(choice + 1));
    }
    if (dialog.DoModal() != IDCANCEL) {
        CImagesDoc& results = dialog.GetResultDocument();
        for (int n = 1; n <= results.GetImageCount(); ++n) {
            // A full document refuses the copy and says so.
            if (!doc->AddImageCopy(*results.GetImage(n), false, true, false, false))
                break;
            // AddImageCopy appends, so the copy just added is the last image.
            CImageDoc* newest = doc->GetImage(doc->GetImageCount());
            CDib* dib = newest->GetDib();
            dib->ComputeAutoLevels(nullptr, nullptr, 0, true, false, true, false);
            newest->SetDisplayRange(dib->GetLow(), dib->GetHigh());
            if (CImageDoc* current = doc->GetCurrentImage())
                current->GetRecord().AddOtherTreatment(10, {});
        }
        SelectImage(doc->GetImageCount());
    }
    CDlgSelectImageMultiSplitter::ClearRememberedChoices();
}
