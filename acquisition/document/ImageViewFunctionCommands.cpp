// The image view's function commands (WM_VIEW_FUNCTION): an operation code
// from the control form, the function panel or the frame, and its argument;
// and the file commands Save and Save As of the view.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/AutoPosNEgDlg.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "acquisition/processing/DlgCropImage.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/workflow/DlgTextEditor.h"

LRESULT CImageView::OnViewCommand(WPARAM wParam, LPARAM lParam)
{
    const int code = int(wParam);
    const bool stopped = !IsAcquisitionRunning();
    CImagesDoc* doc = GetImagesDoc();
    const bool hasImage = doc && doc->GetCurrentImageNumber() >= 1 && doc->GetCurrentImageNumber() <= doc->GetImageCount();
    const auto complete = [&] { return hasImage && doc->IsCurrentFrameComplete(); };
    const auto modifyRight = [] { return ImageFrameHost().CheckUserRight(0, true); };
    const auto shown = [](const CWnd* panel) { return IsPanelVisible(panel); };
    switch (code) {
    case 1:
        SaveCurrentImage();
        break;
    case 2:
        // Print preview: stopped, a user logged in (the audit mode may ask
        // for a log-in first) and the current frame complete.
        if (!stopped || !ImageFrameHost().CheckUserRight(3, true) || !complete())
            break;
        PrintImage(false);
        break;
    case 6: {
        const CAcqProtocol* protocol = oz::acqview::Protocol();
        const bool modeAllows = stopped || m_acquisitionMode == 0 ||
                                (m_acquisitionMode == 1 && protocol && protocol->GetAcquisitionKind() == 0);
        if (modeAllows && modifyRight() && oz::acqview::Facade().IsCameraReady() && !shown(m_cataloguePanel.get()))
            ToggleProtocolPanel(0, false);
        break;
    }
    case 7:
        if (stopped && AreDisplayPanelsClosed(7) && complete() && modifyRight())
            ToggleTextEditorPanel();
        break;
    case 8:
        if (!complete() || shown(m_pseudoColorPanel.get()) || shown(m_textEditorPanel.get()) ||
            shown(m_rotationPanel.get()))
            break;
        if (doc->IsCurrentColorImage()) {
            oz::acqview::BoxText(232);
            break;
        }
        if (stopped && modifyRight()) {
            if (shown(m_cropPanel.get()))
                ApplyCropRectangle();
            else
                ToggleCropPanel(true);
        }
        break;
    case 9:
        if (stopped && !shown(m_cropPanel.get()) && !shown(m_textEditorPanel.get()) && !shown(m_rotationPanel.get()) &&
            complete() && modifyRight())
            TogglePseudoColorPanel(true);
        break;
    case 10:
        if (stopped && modifyRight() && complete())
            TogglePublishPanel();
        break;
    case 11:
        if (modifyRight() && !m_pKineticsAreaWnd) {
            if (shown(m_protocolPanel.get()))
                ToggleProtocolPanel(0, false);
            ToggleCataloguePanel(0);
        }
        break;
    case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 21: case 22: case 25: case 26:
        OnProcessingPanelCommand(code);
        break;
    case 19: {
        if (!hasImage)
            break;
        int width = 0, height = 0;
        doc->GetCurrentImageSize(width, height);
        if (width < 150 || height < 150) {
            oz::acqview::BoxText(656);
            break;
        }
        switch (lParam) {
        case 0: StartAnalysisProgram(0); break;
        case 1: StartAnalysisProgram(3); break;
        case 2: StartAnalysisProgram(2); break;
        case 3: StartAnalysisProgram(1); break;
        case 50: SendToAnalysisProgram(); break;
        default: break;
        }
        break;
    }
    case 20:
        if (stopped && !shown(m_cropPanel.get()) && !shown(m_pseudoColorPanel.get()) &&
            !shown(m_textEditorPanel.get()) && !shown(m_rotationPanel.get()) && complete() && modifyRight())
            EditImagePolarity();
        break;
    case 23:
        if (stopped && !shown(m_cropPanel.get()) && !shown(m_pseudoColorPanel.get()) &&
            !shown(m_textEditorPanel.get()) && complete() && modifyRight())
            ToggleRotationPanel();
        break;
    default:
        break;
    }
    return 0;
}

bool CImageView::AreDisplayPanelsClosed(int code) const
{
    if (code != 7)
        return true;
    return !IsPanelVisible(m_cropPanel.get()) && !IsPanelVisible(m_pseudoColorPanel.get()) &&
           !IsPanelVisible(m_rotationPanel.get());
}

void CImageView::EditImagePolarity()
{
    CImagesDoc* doc = GetImagesDoc();
    CBaseDib* source = doc->GetCurrentBaseDib();
    if (!source)
        return;
    uint8_t mode = 0;
    float level = 0;
    source->GetPolarity(mode, level);
    CAutoPosNEgDlg dialog(this);
    dialog.SetResult(mode, level);
    dialog.m_bSwapLabels = doc->GetCurrentDisplayKind() == 6;
    if (dialog.DoModal() != IDOK)
        return;
    if (dialog.GetKind() == mode && dialog.GetValue() == level)
        return;
    source->SetPolarity(dialog.GetKind(), dialog.GetValue());
    if (CBaseDib* palette = doc->GetCurrentPaletteDib())
        palette->SetPolarity(dialog.GetKind(), dialog.GetValue());
    doc->RebuildCurrentDisplay(true);
    oz::acqview::RebindImage(*this);
    Redraw(m_paneNumber == 0);
}

// ---------------------------------------------------------------- saving

// Save, Save As and the save code of the function panels do the same.
void CImageView::OnFileSave() { SaveCurrentImage(); }

// Ctrl+Z: the last recorded operation of the current image is undone, as
// the newest line of the Edit side's "Reset" list is.
void CImageView::OnEditUndo()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || IsAcquisitionRunning() || !oz::acqview::HasCurrentImage(doc) ||
        doc->GetCurrentOperations().GetCount() == 0)
        return;
    PostMessage(WM_VIEW_PROCESSING, 8, 1);
}
void CImageView::OnFileSaveAs() { SaveCurrentImage(); }

void CImageView::SaveCurrentImage()
{
    if (IsAcquisitionRunning() || !ImageFrameHost().CheckUserRight(0, true))
        return;
    // Every keystroke of the text bar is already on the image: the bar closes
    // as its Close does (ending the annotation mode), so that what is saved is
    // what the user sees, instead of a save that silently does nothing.
    CloseTextEditorPanel();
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
