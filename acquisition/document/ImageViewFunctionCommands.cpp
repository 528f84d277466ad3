// The image view's function commands (WM_VIEW_FUNCTION): an operation code
// from the control form, the function panel or the frame, and its argument;
// and the file commands Save and Save As of the view.
// Codes whose panels are not part of this program yet are taken and do nothing.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"

LRESULT CImageView::OnViewCommand(WPARAM code, LPARAM)
{
    switch (code) {
    case 1:
        SaveCurrentImage();
        break;
    case 2: {
        // Print preview: stopped, a user logged in (the audit mode may ask
        // for a log-in first) and the current frame complete.
        if (IsAcquisitionRunning() || !ImageFrameHost().CheckUserRight(3, true))
            break;
        const CImagesDoc* doc = GetImagesDoc();
        if (!doc || !doc->IsCurrentFrameComplete())
            break;
        PrintImage(false);
        break;
    }
    case 25:
        ToggleTovixPanel();
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- saving

// Save, Save As and the save code of the function panels do the same.
void CImageView::OnFileSave() { SaveCurrentImage(); }
void CImageView::OnFileSaveAs() { SaveCurrentImage(); }

void CImageView::SaveCurrentImage()
{
    if (IsAcquisitionRunning() || !ImageFrameHost().CheckUserRight(0, true))
        return;
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || !doc->SaveCurrentImage())
        return;
    m_buttonStrip->SetCaption(doc->GetCurrentImage()->GetName(), -1);
    RenameSavedNewImage();
}

void CImageView::RenameSavedNewImage()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || !doc->IsCurrentImageNew())
        return;
    const CAcqProtocol* protocol = oz::acqview::Protocol();
    if (protocol && protocol->GetSingleView())
        return;
    const int last = doc->FindLastNewImage();
    if (last < 1)
        return;
    CImageDoc* target = doc->GetImage(last);
    if (target->GetOperations().GetCount() != 0)
        return;
    if (target != doc->GetCurrentImage())
        target->CopyFrom(*doc->GetCurrentImage(), false);
    target->SetName(doc->GetLastSavedName());
    m_buttonStrip->SetCaption(doc->GetLastSavedName(), last - 1);
    target->SetModified(0);
}
