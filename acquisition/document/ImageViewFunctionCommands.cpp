// The image view's function commands (WM_VIEW_FUNCTION): an operation code
// from the control form, the function panel or the frame, and its argument.
// Codes whose panels are not part of this program yet are taken and do nothing.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImagesDoc.h"

LRESULT CImageView::OnViewCommand(WPARAM code, LPARAM)
{
    switch (code) {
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
    default:
        break;
    }
    return 0;
}
