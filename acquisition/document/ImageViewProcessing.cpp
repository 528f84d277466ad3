// The image view's processing commands (WM_VIEW_PROCESSING): rotations,
// mirrors, pseudo colours, palette reversal, brightness and contrast, crop,
// free rotation, saturation marking, background and artefact removal, the
// dynamic flat field and the area nudge. Each change is recorded in the
// image's operation list, its processing history and (in the audit mode) its
// audit record; undo goes back to the image as opened or acquired and
// replays the remaining operations.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgPPArtifacts.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/ui/RectTracker.h"
#include "acquisition/workflow/AnnotationStyleEnv.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/Dlg3DView.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/core/GlobalMemory.h"
#include "platform/services/CheckedMessageBox.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <memory>

namespace {

bool Shown(const CWnd* panel)
{
    return CImageView::IsPanelVisible(panel);
}

QString Angle(double value)
{
    return QString::asprintf("%5.2f", value);
}

using SWaitCursor = oz::CWaitCursor;

} // namespace

CImageFrame* CImageView::ProcessingFrame() const
{
    return DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame());
}

// ---------------------------------------------------------------- the handler

LRESULT CImageView::OnProcessingCommand(WPARAM wParam, LPARAM lParam)
{
    const int code = int(wParam);
    CImagesDoc* doc = GetImagesDoc();
    if (!oz::acqview::HasCurrentImage(doc))
        return 0;
    // Gate: a logged-in user, a grey image (crop takes colour too), a complete frame.
    if (!ImageFrameHost().CheckUserRight(3, true)) {
        if (CImageFrame* frame = ProcessingFrame())
            if (CFunctionDialog* panel = frame->GetFunctionDialog()) {
                int brightness = 50, contrast = 50;
                doc->GetCurrentBrightnessContrast(brightness, contrast);
                panel->InvalidateEditButtons(brightness, contrast);
            }
        return 0;
    }
    if (code != 13 && doc->IsCurrentColorImage()) {
        oz::acqview::HostBox(232, MB_OK);
        InvalidateEditButtons();
        if (code == 29)
            if (CImageFrame* frame = ProcessingFrame())
                if (CImageControlForm* form = frame->GetControlForm())
                    form->ResetDisplayBar();
        return 0;
    }
    if (!doc->IsCurrentFrameComplete()) {
        InvalidateEditButtons();
        return 0;
    }

    switch (code) {
    case 0: Rotate90(true); break;
    case 30: Rotate90(false); break;
    case 1:
    case 2: Mirror(code == 1); break;
    case 3: ApplyPseudoColorPanel(lParam != 2); break;
    case 5: TogglePaletteReversal(); break;
    case 8: UndoOperations(int(lParam)); break;
    case 9:
    case 10: SetBrightnessOrContrast(code == 9, int(lParam)); break;
    case 13:
        if (doc->CropCurrentImage()) {
            RefreshAfterRangeChange(doc);
            oz::acqview::RebindImage(*this);
            LayoutImageControl(true);
        }
        break;
    case 31:
        if (doc->UndoCurrentCrop()) {
            RefreshAfterRangeChange(doc);
            oz::acqview::RebindImage(*this);
            LayoutImageControl(true);
        }
        break;
    case 16: RotateByPanelAngle(); break;
    case 18: OnAnnotationCommand(int(lParam)); break;
    case 28: UndoLastRotation(); break;
    case 29: ToggleSaturationMark(); break;
    case 32: RemoveBackgroundNow(int(lParam)); break;
    case 33:
    case 35:
    case 37: UndoRegionProcessing(code == 33); break;
    case 34:
    case 36: CorrectArtefactsNow(code == 36); break;
    case 38: NudgeAreaRectangle(int(lParam)); return 0;
    default: break;
    }
    if (lParam == 1 && m_imageControl->GetSafeHwnd()) {
        m_imageControl->SetMagnifierMode(false);
        oz::acqview::RebindImage(*this);
        Redraw(false);
        m_imageControl->SetMagnifierMode(true);
    }
    return 0;
}

// ---------------------------------------------------------------- helpers

void CImageView::RefreshAfterRangeChange(CImagesDoc* doc)
{
    DropMagnifierCopy(doc);
    int low = 0, high = 0;
    doc->ApplyAutoLevelsToCurrent(low, high, 0, false, false, false);
    doc->SetCurrentDisplayRange(low, high);
    oz::acqview::RebindImage(*this);
    RefreshFramePanels(doc, true, false, true);
}

void CImageView::WarnAnnotationsStay()
{
    CImagesDoc* doc = GetImagesDoc();
    if (oz::acqview::HasCurrentImage(doc) && doc->GetCurrentAnnotations().GetCount() > 0)
        oz::acqview::HostBox(587, MB_OK);
}

void CImageView::DropMagnifierAfterTurn(CImagesDoc* doc)
{
    if (doc->GetImageAuxDib(-1)) {
        m_imageControl->SetMagnifierMode(true);
        doc->DeleteAuxDib(m_paneNumber - 1);
    }
}

// ---------------------------------------------------------------- rotations and mirrors

void CImageView::Rotate90(bool clockwise)
{
    CImagesDoc* doc = GetImagesDoc();
    WarnAnnotationsStay();
    CImageDoc* image = doc->GetCurrentImage();
    image->GetDib()->Rotate(90.0, true, clockwise);
    image->GetRecord().AddTreatment(clockwise ? 1 : 5);
    image->AddOperationRecord(clockwise ? kOpRotate90 : kOpRotate90Back, -1);
    doc->LogCurrentAuditValue(90, clockwise ? 4 : 130);
    image->SetModified(1);
    DropMagnifierAfterTurn(doc);
    doc->ApplyCurrentPalette();
    oz::acqview::RebindImage(*this);
    LayoutImageControl(true);
}

void CImageView::Mirror(bool horizontal)
{
    CImagesDoc* doc = GetImagesDoc();
    WarnAnnotationsStay();
    CImageDoc* image = doc->GetCurrentImage();
    const bool orange = image->GetDisplayKind() == 2;
    if (horizontal)
        image->GetDib()->FlipHorizontal(orange);
    else
        image->GetDib()->FlipVertical(orange);
    doc->ApplyCurrentPalette();
    image->GetRecord().AddTreatment(horizontal ? 3 : 2);
    doc->LogCurrentAuditValue(1, horizontal ? 6 : 5);
    image->AddOperationRecord(horizontal ? kOpMirrorVertical : kOpMirrorHorizontal, -1);
    DropMagnifierCopy(doc);
    oz::acqview::RebindImage(*this);
    LayoutImageControl(true);
    image->SetModified(1);
}

void CImageView::RotateByPanelAngle()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!m_rotationPanel || !m_rotationPanel->GetSafeHwnd())
        return;
    SWaitCursor wait;
    bool horizontal = false;
    const double panelAngle = m_rotationPanel->GetAngle(horizontal);
    const double angle = m_rotationPanel->GetAppliedAngle() + panelAngle;
    doc->SetCurrentRotationSettings(horizontal ? 1 : 0, angle);
    CImageDoc* image = doc->GetCurrentImage();
    const CImageOpRecord* record = image->GetOperations().AddItem(kOpRotation, int32_t(angle * 100), nullptr);
    RotateImageByAngle(image, angle, record);
    image->GetRecord().AddTreatment(4);
    const double total = image->GetAuditRecord().GetCounter(7);
    doc->AddCurrentAuditAction(Angle(total), QString::asprintf("%5.2f (%5.2f)", total + angle, angle), 7);
    DropMagnifierAfterTurn(doc);
    RefreshRotationPanel();
    m_rotationPanel->SetAppliedAngle(angle);
    image->SetModified(1);
}

void CImageView::RotateImageByAngle(CImageDoc* image, double angle, const CImageOpRecord* record)
{
    CDib* dib = image->GetDib();
    CBaseDib* source = dib->GetImage();
    if (!source)
        return;
    // The rotated copy, then the centred part of the size the image takes
    // when turned by the whole angle about its centre.
    CBaseDib copy;
    copy.Copy(source);
    if (angle == 90.0)
        copy.Rotate90();
    else
        copy.RotateBy(angle);
    const double total = image->GetOperations().SumValues(record) + angle;
    int width = 0, height = 0;
    source->GetRotatedSize(total, width, height);
    const int w = copy.GetWidth(), h = copy.GetHeight();
    source->CropFrom(const_cast<CGlobalMemory&>(copy.GetHandle()), w / 2 - width / 2, h / 2 - height / 2,
                     width / 2 + w / 2 - 1, height / 2 + h / 2 - 1, true);
    dib->RebuildDisplay(image->GetDisplayKind() == 2, true);
    image->ApplyPalette(false);
    oz::acqview::RebindImage(*this);
    LayoutImageControl(true);
}

void CImageView::RefreshRotationPanel()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!Shown(m_rotationPanel.get()) || !oz::acqview::HasCurrentImage(doc))
        return;
    int width = 0, height = 0;
    doc->GetCurrentImageSize(width, height);
    m_rotationPanel->SetImageRect(0, 0, width, height);
    m_rotationPanel->InitTracker(width / 2, height / 2);
    CImageOpRecord* last = nullptr;
    if (doc->GetCurrentOperations().GetLast(last) && last->m_kind == kOpRotation) {
        uint8_t option = 0;
        double angle = 0;
        doc->GetCurrentRotationSettings(option, angle);
        m_rotationPanel->SetAngle(option != 0, angle);
    }
}

// ---------------------------------------------------------------- palettes and display

void CImageView::ApplyPseudoColorPanel(bool record)
{
    CImagesDoc* doc = GetImagesDoc();
    if (!Shown(m_pseudoColorPanel.get()))
        return;
    uint8_t table[256 * 3] = {};
    m_pseudoColorPanel->GetColorTable(table);
    doc->SetCurrentPaletteFromTriples(table);
    const int colourCode = m_pseudoColorPanel->GetColourCode();
    if (!m_replayingOperations && record) {
        if (colourCode == 0 || colourCode >= 400) {
            const QString name = m_pseudoColorPanel->GetImageName();
            doc->GetCurrentImage()->AddOperationRecord(kOpPseudoColor, colourCode, &name);
        } else {
            doc->GetCurrentImage()->AddOperationRecord(kOpPseudoColor, colourCode);
        }
    }
    if (m_p3DView) {
        m_p3DView->RedrawView();
    } else if (m_imageControl->GetSafeHwnd()) {
        oz::acqview::RebindImage(*this);
        m_imageControl->RebuildZoomedImage();
        m_imageControl->RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
    }
    doc->SetCurrentDisplayKind(colourCode);
    doc->SetCurrentPseudoColorCount(m_pseudoColorPanel->GetImageIndex());
    if (CImageFrame* frame = ProcessingFrame())
        if (CImageControlForm* form = frame->GetControlForm(); form && Shown(m_pseudoColorPanel.get()))
            form->SetDisplayMode(colourCode, doc->GetCurrentSharpenDisplay(), doc->GetCurrentSaturationMark(),
                                 doc->GetCurrentImage()->IsPaletteReversed());
}

void CImageView::MakePaneImageCurrent(CImagesDoc* doc)
{
    if (m_paneNumber > 0 && m_paneNumber <= doc->GetImageCount())
        doc->SetCurrentImage(m_paneNumber);
}

void CImageView::TogglePaletteReversal()
{
    CImagesDoc* doc = GetImagesDoc();
    if (m_imageControl->GetSafeHwnd())
        m_imageControl->SetMagnifierMode(false);
    MakePaneImageCurrent(doc);
    doc->ToggleCurrentPaletteReversal(false);
    DropMagnifierCopy(doc);
    RefreshGreyLevelDialog(doc);
    doc->RebuildCurrentDisplay(true);
    if (m_imageControl->GetSafeHwnd())
        m_imageControl->SetMagnifierMode(false);
    oz::acqview::RebindImage(*this);
    Redraw(m_paneNumber == 0);
    oz::acqview::RebindImage(*this);
    RefreshFramePanels(doc, true, true, true);
}

void CImageView::ToggleSaturationMark()
{
    CImagesDoc* doc = GetImagesDoc();
    SWaitCursor wait;
    if (m_imageControl->GetSafeHwnd())
        m_imageControl->SetMagnifierMode(false);
    MakePaneImageCurrent(doc);
    doc->SetCurrentSaturationMark(!doc->GetCurrentSaturationMark());
    doc->RebuildCurrentDisplay(true);
    if (m_imageControl->GetSafeHwnd())
        m_imageControl->SetMagnifierMode(false);
    oz::acqview::RebindImage(*this);
    Redraw(m_paneNumber == 0);
    oz::acqview::RebindImage(*this);
    RefreshFramePanels(doc, true, true, true);
}

void CImageView::SetBrightnessOrContrast(bool brightness, int value)
{
    CImagesDoc* doc = GetImagesDoc();
    {
        SWaitCursor wait;
        if (brightness)
            doc->SetCurrentBrightness(value, false);
        else
            doc->SetCurrentContrast(value, false);
    }
    oz::acqview::RebindImage(*this);
    if (CImageFrame* frame = ProcessingFrame()) {
        if (CImageControlForm* form = frame->GetControlForm())
            form->SetDisplayImage(doc, true, true, false);
        oz::acqview::RebindImage(*this);
        RefreshPanelsForImage(doc, false);
    }
    AskOptimalDisplay();
}

void CImageView::AskOptimalDisplay()
{
    if (m_optimalDisplayAnswer[0] == 2)
        return;
    if (m_optimalDisplayAnswer[0] == 1) {
        oz::acqview::RebindImage(*this);
        Redraw(m_paneNumber == 0);
        return;
    }
    oz::CMessageBoxRequest box;
    box.text = ImageFrameHost().LoadText(342);
    box.caption = ImageFrameHost().GetCabinetName();
    box.type = MB_YESNO | MB_ICONQUESTION | (m_optimalDisplayAnswer[1] ? MB_DEFBUTTON2 : 0);
    box.textId = 342;
    bool checked = false;
    const int answer = oz::ShowCheckedMessageBox(box, ImageFrameHost().LoadText(343), checked);
    if (answer == IDYES) {
        OnDisplayRange(1, 0);
        if (checked)
            m_optimalDisplayAnswer[0] = 1;
        m_optimalDisplayAnswer[1] = 0;
    } else {
        if (checked)
            m_optimalDisplayAnswer[0] = 2;
        m_optimalDisplayAnswer[1] = 1;
    }
    if (m_imageControl->GetSafeHwnd())
        m_imageControl->Invalidate(TRUE);
}

// ---------------------------------------------------------------- region processing

void CImageView::RemoveBackgroundNow(int strength)
{
    CImagesDoc* doc = GetImagesDoc();
    SWaitCursor wait;
    // The polarity the bar applied: its option corrected for a negative display.
    const bool white = m_backgroundPanel && m_backgroundPanel->GetSafeHwnd() ? m_backgroundPanel->m_appliedPolarity : true;
    HWND progress = nullptr;
    if (m_backgroundPanel && m_backgroundPanel->GetSafeHwnd())
        if (CWnd* bar = m_backgroundPanel->GetProgressBar())
            progress = bar->GetSafeHwnd();
    if (!doc->RemoveCurrentBackground(strength, white, progress))
        return;
    DropMagnifierCopy(doc);
    int low = 0, high = 0;
    doc->ApplyAutoLevelsToCurrent(low, high, 0, true, false, false);
    doc->SetCurrentDisplayRange(low, high);
    oz::acqview::RebindImage(*this);
    RefreshFramePanels(doc, true, false, true);
    doc->RebuildCurrentDisplay(true);
}

void CImageView::CorrectArtefactsNow(bool flatField)
{
    CImagesDoc* doc = GetImagesDoc();
    CDlgPPArtifacts* panel = flatField ? m_artifactsPanel2.get() : m_artifactsPanel1.get();
    if (!panel || !panel->GetSafeHwnd())
        return;
    SWaitCursor wait;
    HWND progress = nullptr;
    bool ok;
    if (flatField) {
        int a = 0;
        bool b = false;
        panel->GetParameters2(a, b);
        if (doc->HasCurrentDisplayState())
            b = true;
        ok = doc->AutoCorrectCurrent(a, b ? 1 : 0, progress);
    } else {
        int a = 0, b = 0;
        bool c = false;
        panel->GetParameters(a, b, c);
        ok = doc->RemoveCurrentArtefacts(a, b, c, progress);
    }
    if (!ok)
        return;
    RefreshAfterRangeChange(doc);
    doc->RebuildCurrentDisplay(true);
}

void CImageView::UndoRegionProcessing(bool background)
{
    CImagesDoc* doc = GetImagesDoc();
    SWaitCursor wait;
    if (!(background ? doc->UndoCurrentBackground() : doc->UndoCurrentProcessing()))
        return;
    RefreshAfterRangeChange(doc);
    doc->GetCurrentDib()->RebuildDisplay(false, true);
    doc->RebuildCurrentDisplay(true);
}

void CImageView::NudgeAreaRectangle(int direction)
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc->HasCurrentAreaOrCrop())
        return;
    CKDAreaRectTracker* tracker = doc->GetCurrentAreaTracker();
    if (!tracker)
        return;
    constexpr int d = 2;
    CRect rect = tracker->GetRect();
    switch (direction) {
    case 0: rect.OffsetRect(-d, 0); break;
    case 1: rect.OffsetRect(d, 0); break;
    case 2: rect.OffsetRect(0, -d); break;
    case 3: rect.OffsetRect(0, d); break;
    default: return;
    }
    tracker->SetRect(rect);
    if (m_imageControl->GetSafeHwnd())
        m_imageControl->Invalidate(TRUE);
}

// ---------------------------------------------------------------- undo by replay

namespace {

// Whether the list holds a step that changes the image's intensity range
// (its display range is then the one the step's result gives).
bool ChangesRange(CImageOpList& operations)
{
    CImageOpRecord* record = nullptr;
    for (bool more = operations.GetFirst(record); more; more = operations.GetNext(record))
        switch (record->m_kind) {
        case kOpRotation:
        case kOpCrop:
        case kOpBackground:
        case kOpArtefacts:
        case kOpFlatField: return true;
        default: break;
        }
    return false;
}

} // namespace

void CImageView::UndoOperations(int count)
{
    CImagesDoc* doc = GetImagesDoc();
    CImageDoc* image = doc->GetCurrentImage();
    CDib* dib = image->GetDib();
    uint8_t mode = 0;
    float level = 0;
    if (CBaseDib* source = dib->GetImage())
        source->GetPolarity(mode, level);
    CImageOpList& operations = image->GetOperations();
    if (operations.GetCount() == 0)
        return;
    if (!doc->RevertCurrentImage()) {
        image->SetModified(0);
        return;
    }
    oz::acqview::RebindImage(*this);
    if (CBaseDib* source = dib->GetImage())
        source->SetPolarity(mode, level);
    // The reverted image keeps the range of the processed one: the figures
    // come again from the image the replay leaves.
    const bool newRange = ChangesRange(operations);
    CCFR21_ImageRecord& audit = image->GetAuditRecord();
    for (int i = 0; i < count; ++i) {
        CImageOpRecord* last = nullptr;
        if (!operations.GetLast(last))
            break;
        if (last->m_kind == kOpPseudoColor)
            UndoPseudoColor();
        const double total = audit.GetCounter(7);
        switch (last->m_kind) {
        case kOpInversion: doc->LogCurrentAuditValue(1, 36); break;
        case kOpRotation: {
            const double a = last->m_value / 100.0;
            doc->AddCurrentAuditAction(Angle(total), Angle(total - a), 33);
            break;
        }
        case kOpRotate90: doc->AddCurrentAuditAction(Angle(total), Angle(total - 90), 37); break;
        case kOpMirrorHorizontal: doc->LogCurrentAuditValue(1, 38); break;
        case kOpMirrorVertical: doc->LogCurrentAuditValue(1, 39); break;
        case kOpBrightness: doc->AddCurrentAuditAction(QString(), QString(), 40); break;
        case kOpContrast: doc->AddCurrentAuditAction(QString(), QString(), 41); break;
        case kOpRotate90Back: doc->AddCurrentAuditAction(Angle(total), Angle(total + 90), 37); break;
        case kOpCrop: doc->AddCurrentAuditAction(QString(), QString(), 131); break;
        case kOpBackground: doc->AddCurrentAuditAction(QString(), QString(), 82); break;
        default: break;
        }
        operations.RemoveLast();
    }
    ReplayOperations(true, newRange);
    ApplyPalette(doc, doc->GetCurrentDisplayKind(), false, false);
    DropMagnifierAfterTurn(doc);
    oz::acqview::RebindImage(*this);
    LayoutImageControl(true);
}

void CImageView::UndoLastRotation()
{
    CImagesDoc* doc = GetImagesDoc();
    CImageDoc* image = doc->GetCurrentImage();
    CImageOpRecord* last = nullptr;
    if (image->GetOperations().GetLast(last) && last->m_kind == kOpRotation && doc->RevertCurrentImage()) {
        oz::acqview::RebindImage(*this);
        const double total = image->GetAuditRecord().GetCounter(7);
        doc->AddCurrentAuditAction(Angle(total), Angle(total - last->m_value / 100.0), 33);
        const bool newRange = ChangesRange(image->GetOperations());
        image->GetOperations().RemoveLast();
        ReplayOperations(false, newRange);
        if (newRange)
            RefreshFramePanels(doc, true, false, true);
        oz::acqview::RebindImage(*this);
        LayoutImageControl(true);
    }
    DropMagnifierAfterTurn(doc);
}

void CImageView::UndoPseudoColor()
{
    CImagesDoc* doc = GetImagesDoc();
    const int count = doc->GetCurrentPseudoColorCount();
    if (m_pseudoColorPanel && count > 0)
        m_pseudoColorPanel->DeleteWorkingCopies(doc->GetCurrentFileName(), count, count);
    doc->SetCurrentPseudoColorCount(count > 0 ? count - 1 : 0);
    if (count <= 1)
        doc->DeleteCurrentPalette();
    else {
        // The image's previous design comes back as its palette.
        CDlg_PseudoColor previous(0, 255, true, nullptr);
        if (oz::document::ViewEnv().workingFolder)
            previous.SetWorkingFolder(oz::document::ViewEnv().workingFolder());
        previous.SetImageKey(doc->GetCurrentFileName(), count - 1);
        previous.LoadWorkingDesign(false, -1);
        std::array<uint8_t, 768> table{};
        previous.GetColorTable(table.data(), false);
        doc->SetCurrentPaletteFromTriples(table.data());
    }
}

void CImageView::ReplayOperations(bool finalRefresh, bool newRange)
{
    CImagesDoc* doc = GetImagesDoc();
    CImageDoc* image = doc->GetCurrentImage();
    CDib* dib = image->GetDib();
    m_replayingOperations = 1;
    if (image->IsNewImage())
        ApplyAutoDisplayRange(doc, false);
    if (CBaseDib* source = dib->GetImage())
        image->GetRecord().SetInversionFlag(source->IsInverted());
    if (Shown(m_pseudoColorPanel.get()))
        doc->SetCurrentPseudoColorCount(1);

    CImageOpList& operations = image->GetOperations();
    {
        SWaitCursor wait;
        CImageOpRecord* record = nullptr;
        for (bool more = operations.GetFirst(record); more; more = operations.GetNext(record))
            ReplayOperation(doc, *record);
    }
    if (newRange) {
        DropMagnifierCopy(doc);
        int low = 0, high = 0;
        doc->ApplyAutoLevelsToCurrent(low, high, 0, false, false, false);
        doc->SetCurrentDisplayRange(low, high);
    }
    oz::acqview::RebindImage(*this);
    if (operations.GetCount() == 0)
        image->SetModified(0);
    RefreshRotationPanel();

    if (ImageFrameHost().IsCfr21Active()) {
        uint8_t mode = 0;
        float level = 0;
        if (CBaseDib* source = dib->GetImage())
            source->GetPolarity(mode, level);
        if (mode == 1)
            doc->AddCurrentAuditAction(ImageFrameHost().LoadText(357), ImageFrameHost().LoadText(356), 44);
        else if (mode == 2)
            doc->AddCurrentAuditAction(ImageFrameHost().LoadText(356), ImageFrameHost().LoadText(357), 44);
    }
    if (finalRefresh) {
        // A new display range puts the display bar's markers, and so its
        // minimum and maximum, at the range the replay left.
        if (CImageFrame* frame = ProcessingFrame())
            if (CImageControlForm* form = frame->GetControlForm())
                form->SetDisplayImage(doc, true, true, newRange);
        oz::acqview::RebindImage(*this);
        RefreshPanelsForImage(doc, false);
        if (m_imageControl->GetSafeHwnd())
            m_imageControl->SetMagnifierMode(false);
        oz::acqview::RebindImage(*this);
        Redraw(m_paneNumber == 0);
    }
    m_replayingOperations = 0;
}

void CImageView::ReplayOperation(CImagesDoc* doc, CImageOpRecord& record)
{
    oz::acqview::RebindImage(*this);
    CImageDoc* image = doc->GetCurrentImage();
    CDib* dib = image->GetDib();
    const bool orange = image->GetDisplayKind() == 2;
    switch (record.m_kind) {
    case kOpPseudoColor: {
        const bool opened = !Shown(m_pseudoColorPanel.get());
        if (opened)
            TogglePseudoColorPanel(!Shown(m_rotationPanel.get()));
        if (Shown(m_pseudoColorPanel.get())) {
            m_pseudoColorPanel->SetImageAndCode(record.m_value, record.m_text);
            SendMessage(WM_VIEW_PROCESSING, 3, 0);
            if (opened)
                TogglePseudoColorPanel(false);
        }
        break;
    }
    case kOpInversion: {
        dib->Invert(orange);
        image->GetRecord().SetInversionFlag(image->IsPaletteReversed());
        image->SetModified(1);
        if (CBaseDib* source = dib->GetImage()) {
            uint8_t mode = 0;
            float level = 0;
            source->GetPolarity(mode, level);
            if (mode == 1 || mode == 2)
                source->SetPolarity(uint8_t(3 - mode), level);
        }
        break;
    }
    case kOpRotation:
        RotateImageByAngle(image, record.m_value / 100.0, &record);
        image->GetRecord().AddTreatment(4);
        image->SetModified(1);
        break;
    case kOpRotate90:
    case kOpRotate90Back:
        dib->Rotate(90.0, true, record.m_kind == kOpRotate90);
        image->GetRecord().AddTreatment(record.m_kind == kOpRotate90 ? 1 : 5);
        image->SetModified(1);
        break;
    case kOpMirrorHorizontal:
        dib->FlipVertical(orange);
        image->GetRecord().AddTreatment(2);
        image->SetModified(1);
        break;
    case kOpMirrorVertical:
        dib->FlipHorizontal(orange);
        image->GetRecord().AddTreatment(3);
        image->SetModified(1);
        break;
    case kOpBrightness:
        doc->SetCurrentBrightness(record.m_value, true);
        image->SetModified(1);
        break;
    case kOpContrast:
        doc->SetCurrentContrast(record.m_value, true);
        image->SetModified(1);
        break;
    case kOpCrop:
        doc->CreateCurrentAreaTracker(false);
        if (CKDAreaRectTracker* tracker = doc->GetCurrentAreaTracker())
            tracker->SetRect(CRect(record.m_rect));
        doc->CropCurrentImage();
        doc->DeleteCurrentAreaTracker();
        doc->DeleteCurrentCropUndo();
        break;
    case kOpBackground: {
        image->GetRecord().AddOtherTreatment(6, QStringList{QString::asprintf("%d", record.m_value)});
        // The record holds the bar's strength; the removal is run with the
        // parameter the bar's Apply sent for it, so that a replay (after an
        // undo of a later step) gives the image the user kept.
        const bool second = record.m_value >= 200;
        const int strength = second ? record.m_value - 200 : record.m_value;
        const bool polarityKnown = image->GetDisplayStateLevel() > 1;
        doc->RemoveCurrentBackground(CDlgPP_BKRemoval::ApplyParameter(strength, !second, polarityKnown), !second,
                                     nullptr);
        doc->DeleteCurrentBackgroundUndo();
        break;
    }
    case kOpArtefacts: {
        const QStringList parts = record.m_text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int a = parts.value(0).toInt(), b = parts.value(1).toInt();
        const bool flag = parts.value(2) != QStringLiteral("0");
        doc->RemoveCurrentArtefacts(a, b, flag, nullptr);
        doc->DeleteCurrentProcessUndo();
        RecordArtefactCorrection(doc, a, b, flag);
        break;
    }
    case kOpFlatField: {
        const QStringList parts = record.m_text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int a = parts.value(0).toInt();
        const bool flag = parts.value(1) != QStringLiteral("0");
        doc->AutoCorrectCurrent(a, flag ? 1 : 0, nullptr);
        doc->DeleteCurrentProcessUndo();
        RecordBandRemoval(doc, a, flag);
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------- annotations

void CImageView::RestartBlinkTimer()
{
    if (m_annotationBlinkTimer) {
        KillTimer(m_annotationBlinkTimer);
        m_annotationBlinkTimer = 0;
    }
    CImagesDoc* doc = GetImagesDoc();
    if (oz::acqview::HasCurrentImage(doc) && doc->GetCurrentAnnotationMode())
        m_annotationBlinkTimer = SetTimer(kTimerAnnotationBlink, 500, nullptr);
}

void CImageView::RefreshAnnotationEditor()
{
    CImagesDoc* doc = GetImagesDoc();
    if (m_textEditorPanel && m_textEditorPanel->GetSafeHwnd())
        m_textEditorPanel->ShowAnnotation(doc->GetCurrentAnnotationSelection());
    if (m_imageControl->GetSafeHwnd())
        m_imageControl->Invalidate(FALSE);
}

void CImageView::OnAnnotationCommand(int subCode)
{
    CImagesDoc* doc = GetImagesDoc();
    CListCommentaire& list = doc->GetCurrentAnnotations();
    CCommentaire* selection = doc->GetCurrentAnnotationSelection();
    const bool editorOpen = m_textEditorPanel && m_textEditorPanel->GetSafeHwnd();
    double zx = 1, zy = 1;
    if (m_imageControl->GetSafeHwnd())
        m_imageControl->GetZoomFactors(zx, zy);
    const CCommentaire& style = oz::annotation::DefaultStyle();
    switch (subCode) {
    case 0:
    case 2:
    case 9:
    case 10:
    case 11:
    case 12:
    case 25:
        if (selection) {
            if (subCode == 0)
                selection->SetFont(style.GetLogFont());
            else if (subCode == 2 || subCode == 25) {
                if (subCode == 2)
                    selection->SetTextColor(style.GetTextColor());
                selection->SetBackColor(style.GetBackColor());
            } else {
                selection->SetOrientation(style.GetOrientation());
            }
        }
        RefreshAnnotationEditor();
        break;
    case 7:
    case 8:
        if (editorOpen) {
            if (selection)
                selection->SetText(m_textEditorPanel->GetText());
            QString name;
            if (subCode == 7) {
                name = doc->GetCurrentFilePath();
            } else {
                name = doc->GetCurrentFileName();
                if (name.isEmpty()) {
                    name = QFileInfo(doc->GetCurrentFilePath()).fileName();
                    doc->SetCurrentFileName(name);
                }
            }
            m_textEditorPanel->SetText(m_textEditorPanel->GetText() + name);
            PostMessage(WM_VIEW_PROCESSING, 18, 27);
        }
        break;
    case 19:
        SaveAnnotationTemplate();
        break;
    case 20:
        LoadAnnotationTemplate();
        break;
    case 23:
    case 24:
        if (m_imageControl->GetSafeHwnd())
            m_imageControl->m_annotationPoint = POINT{50, 50};
        AddAnnotation(false, subCode - 22);
        Invalidate(TRUE);
        break;
    case 5:
        list.SelectAll();
        RefreshAnnotationEditor();
        break;
    case 13:
        list.AlignSelection();
        RefreshAnnotationEditor();
        break;
    case 14:
        list.AlignSelectionRight(zx, zy);
        RefreshAnnotationEditor();
        break;
    case 15:
        list.AlignSelection2();
        RefreshAnnotationEditor();
        break;
    case 16:
        list.AlignSelectionBottom(zx, zy);
        RefreshAnnotationEditor();
        break;
    case 17:
    case 18: {
        const double fit = m_imageControl->IsFitToWindow() ? 0.9970089730807579 : 1.0;
        if (subCode == 17)
            list.DistributeHorizontally(zx * fit, zy * fit);
        else
            list.DistributeVertically(zx * fit, zy * fit);
        RefreshAnnotationEditor();
        break;
    }
    case 21:
        if (selection) {
            if (oz::acqview::HostBox(373, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                doc->AddCurrentAuditAction(selection->GetText(), QString(), 35);
                list.Remove(selection);
                doc->SetCurrentAnnotationSelection(list.GetCount() > 0 ? list.GetAt(0) : nullptr);
                if (editorOpen && doc->GetCurrentAnnotationSelection())
                    m_textEditorPanel->ShowAnnotation(doc->GetCurrentAnnotationSelection());
            }
            Invalidate(TRUE);
        }
        break;
    case 26:
        AddAnnotation(true, 0);
        RestartBlinkTimer();
        oz::acqview::RebindImage(*this);
        Redraw(m_paneNumber == 0);
        if (CCommentaire* added = doc->GetCurrentAnnotationSelection())
            doc->AddCurrentAuditAction(QString(), added->GetText(), 8);
        break;
    case 27:
    case 22: {
        // A symbol is a text of its own, unless the current text is still empty.
        if (!selection || (subCode == 22 && !selection->GetText().isEmpty())) {
            if (m_imageControl->GetSafeHwnd())
                m_imageControl->m_annotationPoint = POINT{50, 50};
            AddAnnotation(false, 0);
            selection = doc->GetCurrentAnnotationSelection();
        }
        if (selection) {
            const QString old = selection->GetText();
            if (subCode == 22)
                selection->SetFont(style.GetLogFont());
            if (editorOpen)
                selection->SetText(m_textEditorPanel->GetText());
            doc->AddCurrentAuditAction(old, selection->GetText(), 34);
            doc->SetCurrentAnnotationSelection(selection);
        }
        Invalidate(subCode == 27);
        if (subCode == 27)
            RestartBlinkTimer();
        break;
    }
    case 28:
        RefreshAnnotationEditor();
        RestartBlinkTimer();
        break;
    case 29:
    case 32:
        // The bar's Left and Right keys; Up (30) and Down (31) leave the caret.
        if (selection) {
            if (subCode == 29)
                selection->CaretLeft();
            else
                selection->CaretRight();
        }
        break;
    case 30:
    case 31:
        break;
    case 33:
        list.DeselectAll();
        doc->SetCurrentAnnotationSelection(nullptr);
        RefreshAnnotationEditor();
        break;
    default: break;
    }
}

void CImageView::AddAnnotation(bool withEditor, int type)
{
    CImagesDoc* doc = GetImagesDoc();
    CListCommentaire& list = doc->GetCurrentAnnotations();
    // A text nobody has written yet is placed anew rather than left behind.
    CCommentaire* annotation = nullptr;
    for (int i = 0; type == 0 && !annotation && i < list.GetCount(); ++i)
        if (CCommentaire* c = list.GetAt(i); c && c->GetType() == 0 && c->GetText().isEmpty())
            annotation = c;
    if (!annotation) {
        auto made = std::make_unique<CCommentaire>(0u);
        made->CopyFrom(oz::annotation::DefaultStyle());
        made->SetSelected(false);
        made->SetText(QString());
        made->SetType(type);
        if (made->IsFramed()) {
            int w = 0, h = 0;
            doc->GetCurrentImageSize(w, h);
            made->GetFrameTracker().SetBounds(w, h);
        }
        annotation = made.get();
        list.Add(std::move(made));
    }
    int width = 0, height = 0;
    doc->GetCurrentImageSize(width, height);
    const CPoint point = m_imageControl->GetSafeHwnd() ? CPoint(m_imageControl->m_annotationPoint) : CPoint(50, 50);
    annotation->SetPosition(point, width > 2000 || height > 2000 ? 90 : 30);
    doc->SetCurrentAnnotationSelection(annotation);
    // The editor shows the new text, empty: what the user typed for the
    // text placed before stays with that one (it is not copied into this one).
    if (withEditor && m_textEditorPanel && m_textEditorPanel->GetSafeHwnd())
        m_textEditorPanel->ShowAnnotation(annotation);
}

// ---------------------------------------------------------------- text templates

bool CImageView::AskAnnotationTemplate(bool open, QString& path)
{
    oz::CFileDialogRequest request;
    request.open = open;
    request.filter = oz::acqview::Text(371);
    request.filterIndex = 1;
    request.defaultExt = QStringLiteral("CTT");
    if (CAcqProtocol* p = oz::acqview::Protocol())
        request.initialFolder = p->GetSettingsFolder();
    request.flags = oz::OFN_OVERWRITEPROMPT | oz::OFN_HIDEREADONLY;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty() || answer.paths.front().isEmpty())
        return false;
    path = answer.paths.front();
    if (!path.contains(QStringLiteral(".CTT"), Qt::CaseInsensitive))
        path += QStringLiteral(".CTT");
    return true;
}

void CImageView::SaveAnnotationTemplate()
{
    QString path;
    if (!AskAnnotationTemplate(false, path))
        return;
    // Written in memory first: a failed write leaves no half-written file.
    CMemFile memory;
    {
        CArchive ar(&memory, CArchive::store, 4096);
        GetImagesDoc()->GetCurrentAnnotations().Serialize(ar, 0);
        ar.Close();
    }
    try {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        const QByteArray bytes = memory.Data();
        file.Write(bytes.constData(), size_t(bytes.size()));
        file.Close();
    } catch (const CException&) {
        QFile::remove(path);
        oz::acqview::HostBox(224, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CImageView::LoadAnnotationTemplate()
{
    QString path;
    if (!AskAnnotationTemplate(true, path))
        return;
    CImagesDoc* doc = GetImagesDoc();
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load, 4096);
        doc->AddCurrentAuditAction(QString(), path, 8);
        // The list reads every record before it takes any: a bad file adds nothing.
        doc->GetCurrentAnnotations().Serialize(ar, 0);
    } catch (const CException& e) {
        oz::acqview::Box(path + QStringLiteral("\n") + QString::fromLocal8Bit(e.what()), MB_OK | MB_ICONEXCLAMATION);
    }
    Invalidate(TRUE);
}
