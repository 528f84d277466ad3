// The image enhancement of the analysis window: the commands of the
// enhancement panel and of its tool dialogs (WM_USER + 24), the document's
// enhancement list with its undo and replay, and the audit entries of each.
#include "analysis/workspace/FormImageView.h"

#include <QDir>
#include <QFileInfo>

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "analysis/app/KDRectTracker.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/Commentaire.h"
#include "analysis/tools/EnhDialogs.h"
#include "analysis/tools/EnhFunctionFormView.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "platform/services/CheckedMessageBox.h"
#include "platform/services/Services.h"
#include "platform/ui/FrameWnd.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace lanix {

namespace {

constexpr UINT WM_IMAGE_TOOL = WM_USER + 6;      // code 1: optimal display
constexpr UINT WM_STRIP_OPERATION = WM_USER + 5; // code 0: fit to window

QString Degrees(double value) { return QString::asprintf("%5.2f", value); }

bool HasRight(int right)
{
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return !frame || frame->CheckUserRight(right, true);
}

bool IsAuditMode()
{
    CGelmoraApp* app = GetGelmoraApp();
    return app && app->IsAuditMode();
}

QString ProductName()
{
    CGelmoraApp* app = GetGelmoraApp();
    return app ? app->GetProductName() : QString();
}

void Refuse24Bit()
{
    oz::CMessageBoxRequest box;
    box.caption = ProductName();
    box.type = MB_OK | MB_ICONEXCLAMATION;
    box.textId = 174;
    box.text = LoadText(174);
    oz::MessageBoxService().Show(box);
}

bool Is24Bit(const CDib* image) { return image && image->GetBitCount() == 24; }

// The lane part of an analysis: its molecular-weight part, else its
// optical-density part.
CMwAnalyse* LanePart(CAnalyse& analyse)
{
    return analyse.mw ? analyse.mw.get() : static_cast<CMwAnalyse*>(analyse.od.get());
}

// Whether the background subtraction of the running analysis is applied.
bool IsBackgroundSubtracted(const CAnalyse* analyse)
{
    if (!analyse)
        return false;
    if (analyse->type == CAnalyse::MolecularWeight)
        return analyse->mw && analyse->mw->background.subtracted;
    if (analyse->type == CAnalyse::OpticalDensity)
        return analyse->od && analyse->od->background.subtracted;
    return false;
}

// The accumulated rotation of the image's audit record, in degrees.
double AccumulatedRotation(CImageDoc& doc) { return doc.GetAuditRecord().GetCounter(7); }

// The pixels of an image buffer with its inverted flag and polarity choice.
void CopyBuffer(CBaseDib& to, const CBaseDib& from)
{
    to.Copy(&from);
    to.SetInverted(from.IsInverted());
    to.SetPolarityMode(from.GetPolarityMode());
    to.SetPolarityLevel(from.GetPolarityLevel());
}

// Rotation by 90 degrees, rows exchanged or each row reversed, with the
// image record's treatment and the audit's.
void ApplyGeometry(CImageDoc& doc, uint8_t kind, bool audit)
{
    CDib* image = doc.GetImage();
    int treatment = 0, auditType = 0, auditValue = 1;
    switch (kind) {
    case kOpRotate90:
        image->Rotate(90.0, true, true);
        treatment = 1, auditType = 4, auditValue = 90;
        break;
    case kOpMirrorHorizontal:
        image->FlipVertical(false);
        treatment = 2, auditType = 5;
        break;
    case kOpMirrorVertical:
        image->FlipHorizontal(false);
        treatment = 3, auditType = 6;
        break;
    default: return;
    }
    doc.GetImageRecord().AddTreatment(treatment);
    if (audit)
        doc.LogAuditTreatment(auditType, auditValue);
}

// Brightness or contrast of a percentage, with the image record's step and the audit's.
void ApplyLevel(CImageDoc& doc, bool contrast, int value, bool audit)
{
    CDib* image = doc.GetImage();
    if (contrast) {
        image->ApplyScalePercent(value, false);
        doc.GetImageRecord().AddContrastStep(value);
    } else {
        image->ApplyBrightness(value, false);
        doc.GetImageRecord().AddBrightnessStep(value);
    }
    if (audit)
        doc.LogAuditChange(QString::number(value), contrast ? 3 : 2);
}

} // namespace

CEnhFunctionFormView* CFormImageView::GetEnhancementPanel() const
{
    auto* frame = dynamic_cast<CImageEnhSplitter*>(GetParentFrame());
    if (!frame || !frame->m_splitter.GetSafeHwnd())
        return nullptr;
    return dynamic_cast<CEnhFunctionFormView*>(frame->m_splitter.GetPane(0, 0));
}

void CFormImageView::EnhRelayout()
{
    // The image may have changed size or been replaced: bind the image
    // control to the display again and lay the pane out, so that the control
    // takes the image's own width and height (a quarter turn swaps them).
    OnUpdate(nullptr, 0, nullptr);
    m_image.UpdateOverlayRect();
    LayoutImagePane();
    m_image.Invalidate(TRUE);
}

void CFormImageView::EnhRestoreUnprocessed()
{
    CImageDoc* doc = GetDocument();
    if (!doc)
        return;
    CDib* image = doc->GetImage();
    if (doc->m_pEnhStartBuffer && image && image->GetImage()) {
        CopyBuffer(*image->GetImage(), *doc->m_pEnhStartBuffer);
        image->RebuildDisplay(false, true);
    } else {
        doc->RestoreSourceImage();
    }
    if (doc->m_pEnhStartRecord) {
        doc->GetImageRecord().Reset(false);
        doc->GetImageRecord() = *doc->m_pEnhStartRecord;
    }
}

LRESULT CFormImageView::OnEnhancement(WPARAM wParam, LPARAM lParam)
{
    CImageDoc* doc = GetDocument();
    if (!doc || !doc->GetImage())
        return 0;
    // The image as it was before any enhancement, kept once.
    if (!doc->m_pEnhStartBuffer && doc->GetImage()->GetImage()) {
        auto start = std::make_unique<CBaseDib>();
        CopyBuffer(*start, *doc->GetImage()->GetImage());
        doc->m_pEnhStartBuffer = std::move(start);
        doc->m_pEnhStartRecord = std::make_unique<CImageRecord>(doc->GetImageRecord());
    }
    // An operation appended here remembers the display range shown before it.
    struct DisplayStamp
    {
        CImageDoc* doc;
        int countBefore;
        int32_t low, high;
        float gamma;
        ~DisplayStamp()
        {
            CImageOpRecord* added = nullptr;
            if (doc->m_pImageOps->GetCount() == countBefore + 1 && doc->m_pImageOps->GetLast(added) && added) {
                added->m_hasDisplayBefore = true;
                added->m_displayLowBefore = low;
                added->m_displayHighBefore = high;
                added->m_displayGammaBefore = gamma;
            }
        }
    } stamp{doc, doc->m_pImageOps->GetCount(), doc->GetImage()->GetLow(), doc->GetImage()->GetHigh(),
            doc->GetImage()->GetGamma()};
    if (wParam >= 0x10000) {
        const int group = int(uint32_t(wParam) >> 16), action = int(uint32_t(lParam) >> 16);
        switch (group) {
        case kEnhGroupCrop: EnhCrop(action); break;
        case kEnhGroupRotation: EnhRotation(action); break;
        case kEnhGroupText: EnhAnnotation(action); break;
        default: break;
        }
        return 0;
    }
    switch (wParam) {
    case 0: EnhRotate90(true); break;
    case 1: EnhMirror(false, true); break;
    case 2: EnhMirror(true, true); break;
    case 3: EditPseudoColor(); break;
    case 4: EnhReset(); break;
    case 5: EnhInvert(lParam); break;
    case 6:
        doc->SaveImage();
        if (CEnhFunctionFormView* panel = GetEnhancementPanel())
            panel->HighlightFunctionButton(0, false);
        break;
    case 7:
        if (CFrameWnd* frame = GetParentFrame())
            frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
        break;
    case 8: EnhUndo(int(lParam)); break;
    case 9: EnhBrightnessContrast(false, int(lParam)); break;
    case 10: EnhBrightnessContrast(true, int(lParam)); break;
    case 26:
        if (doc->m_pImageOps->GetCount() > 0) {
            EnhRestoreUnprocessed();
            ReplayEnhancements(true, true);
        } else {
            doc->SetModifiedFlag(FALSE);
        }
        EnhRelayout();
        if (doc->GetAnalyse())
            doc->GetAnalyse()->type = CAnalyse::Enhancement;
        break;
    case 29: EnhSaturation(); break;
    default: break;
    }
    return 0;
}

// ---------------------------------------------------------------- geometry

void CFormImageView::EnhRotate90(bool audit)
{
    CImageDoc* doc = GetDocument();
    ApplyGeometry(*doc, kOpRotate90, audit);
    doc->m_pImageOps->AddItem(kOpRotate90, -1, nullptr);
    doc->SetModifiedFlag(TRUE);
    EnhRelayout();
}

// rows: the rows exchanged top to bottom; otherwise each row reversed.
void CFormImageView::EnhMirror(bool rows, bool audit)
{
    CImageDoc* doc = GetDocument();
    const uint8_t kind = rows ? kOpMirrorHorizontal : kOpMirrorVertical;
    ApplyGeometry(*doc, kind, audit);
    doc->m_pImageOps->AddItem(kind, -1, nullptr);
    doc->SetModifiedFlag(TRUE);
    EnhRelayout();
}

void CFormImageView::EnhInvert(LPARAM lParam)
{
    CImageDoc* doc = GetDocument();
    CAnalyse* analyse = doc->GetAnalyse();
    if (IsBackgroundSubtracted(analyse))
        return;
    doc->m_bInvertedPalette = doc->m_bInvertedPalette ? 0 : 1;
    SetPalette(doc->m_nPaletteCode);
    const bool enhancement = !analyse || analyse->type == CAnalyse::Enhancement;
    CDib* image = doc->GetImage();
    if (!enhancement) {
        // The lane analysis takes the image's polarity as it now stands and
        // keeps the image again for its background subtraction (and, for
        // molecular weights, for the migration correction).
        CMwAnalyse* part = LanePart(*analyse);
        const CBaseDib* buffer = image->GetImage();
        part->SetBackgroundPolarity(buffer && buffer->IsInverted() ? 1 : 0, 0);
        part->background.KeepOriginalImage(*image);
        if (analyse->type == CAnalyse::MolecularWeight)
            part->migration.KeepImage(*image);
        // The background dialog takes its lane again from the image as it now is.
        if (m_pNoiseDlg && m_pNoiseDlg->GetSafeHwnd()) {
            m_pNoiseDlg->SelectLane(m_pNoiseDlg->GetSelectedLane(), false);
            m_pNoiseDlg->RefreshImage();
            m_pNoiseDlg->Invalidate(TRUE);
        }
    }
    CImageRecord& record = doc->GetImageRecord();
    record.SetInversionFlag(!record.IsInverted());
    doc->m_pImageOps->AddItem(kOpInversion, -1, nullptr);
    if (CBaseDib* display = image->GetDisplayImage())
        display->SetInverted(!display->IsInverted());
    doc->SetModifiedFlag(TRUE);
    EnhRelayout();
    SendMessage(WM_IMAGE_TOOL, 1, 0);
    if (lParam == 1) {
        if (m_pGreyLevelDlg && m_pGreyLevelDlg->GetSafeHwnd())
            m_pGreyLevelDlg->Invalidate(TRUE);
    } else {
        CloseGreyLevelDialog();
    }
    // Profile and strip again, now that the display shows the inversion.
    if (m_pNoiseDlg && m_pNoiseDlg->GetSafeHwnd()) {
        WritePaletteIntoDisplay();
        m_pNoiseDlg->RefreshImage();
        m_pNoiseDlg->Invalidate(TRUE);
    }
    if (!enhancement) {
        RedrawImagePane(true);
        InvalidateResultDialogs();
    }
    UpdateResultPane(false);
}

void CFormImageView::EnhSaturation()
{
    CImageDoc* doc = GetDocument();
    CDib* image = doc->GetImage();
    CAnalyse* analyse = doc->GetAnalyse();
    oz::CWaitCursor wait;
    // The saturated samples are marked on the background side of the image.
    const bool light = analyse && LanePart(*analyse)->IsLightBackground();
    CDib* received = doc->GetSourceImage();
    for (CDib* dib : {image, received})
        if (dib && dib->GetImage())
            dib->GetImage()->SetInverted(light);
    const bool show = !image->GetShowSaturation();
    image->SetShowSaturation(show, false);
    image->RebuildDisplay(false, true);
    if (received) {
        received->SetShowSaturation(show, false);
        received->RebuildDisplay(false, true);
    }
    EnhRelayout();
    RedrawImagePane(false);
    if (m_pNoiseDlg && m_pNoiseDlg->GetSafeHwnd()) {
        WritePaletteIntoDisplay();
        m_pNoiseDlg->RefreshImage();
    }
    if (analyse && analyse->type == CAnalyse::Enhancement)
        InvalidateResultDialogs();
    UpdateResultPane(false);
}

// ---------------------------------------------------------------- brightness and contrast

void CFormImageView::EnhBrightnessContrast(bool contrast, int value)
{
    CImageDoc* doc = GetDocument();
    CDib* image = doc->GetImage();
    CEnhFunctionFormView* panel = GetEnhancementPanel();
    if (Is24Bit(image)) {
        Refuse24Bit();
        if (panel) {
            if (contrast)
                panel->SetContrast(50);
            else
                panel->SetBrightness(50);
        }
        return;
    }
    oz::CWaitCursor wait;
    ApplyLevel(*doc, contrast, value, true);
    doc->m_pImageOps->AddItem(contrast ? kOpContrast : kOpBrightness, value & 0xFF, nullptr);
    doc->m_nDisplayLow = image->GetLow();
    doc->m_nDisplayHigh = image->GetHigh();
    doc->SetModifiedFlag(TRUE);
    EnhRelayout();
    AskOptimalDisplay();
}

void CFormImageView::AskOptimalDisplay()
{
    if (m_nOptimalAnswer == 1) {
        SendMessage(WM_IMAGE_TOOL, 1, 0);
        return;
    }
    if (m_nOptimalAnswer == 2)
        return;
    oz::CMessageBoxRequest box;
    box.caption = ProductName();
    box.textId = 311;
    box.text = LoadText(311);
    box.type = MB_YESNO | MB_ICONQUESTION | (m_bOptimalLastNo ? MB_DEFBUTTON2 : 0);
    bool dontAsk = false;
    const int answer = oz::ShowCheckedMessageBox(box, QStringLiteral("Don't ask me again"), dontAsk);
    if (answer == IDYES) {
        SendMessage(WM_IMAGE_TOOL, 1, 0);
        m_image.Invalidate(TRUE);
        m_bOptimalLastNo = false;
    } else {
        m_bOptimalLastNo = true;
    }
    if (dontAsk)
        m_nOptimalAnswer = answer == IDYES ? 1 : 2;
}

// ---------------------------------------------------------------- reset, undo and replay

void CFormImageView::EnhReset()
{
    CImageDoc* doc = GetDocument();
    doc->m_pImageOps->RemoveAll();
    ResetPseudoColor();
    if (CEnhFunctionFormView* panel = GetEnhancementPanel()) {
        panel->SetContrast(50);
        panel->SetBrightness(50);
    }
    doc->m_palette.clear();
    EnhRestoreUnprocessed();
    SendMessage(WM_IMAGE_TOOL, 1, 0);
    doc->SetModifiedFlag(FALSE);
    doc->LogAuditChange(QString(), 9);
    // A polarity chosen on the unprocessed image goes back to the automatic
    // detection with its tolerance.
    if (const CBaseDib* start = doc->m_pEnhStartBuffer.get()) {
        uint8_t mode = 0;
        float tolerance = 0.0f;
        start->GetPolarity(mode, tolerance);
        if (mode == 1 || mode == 2)
            doc->SetPolarity(0, tolerance);
    }
    EnhRelayout();
}

void CFormImageView::EnhUndo(int count)
{
    CImageDoc* doc = GetDocument();
    CImageOpList& ops = *doc->m_pImageOps;
    if (ops.GetCount() == 0) {
        doc->SetModifiedFlag(FALSE);
        return;
    }
    EnhRestoreUnprocessed();
    const bool audit = IsAuditMode();
    CCFR21_ImageRecord& auditRecord = doc->GetAuditRecord();
    // The display shown before the oldest operation undone.
    bool shownBefore = false;
    int32_t lowBefore = 0, highBefore = 0;
    float gammaBefore = 1.0f;
    for (int i = 0; i < count && ops.GetCount() > 0; ++i) {
        CImageOpRecord* last = nullptr;
        ops.GetLast(last);
        const uint8_t kind = last->m_kind;
        const int32_t value = last->m_value;
        shownBefore = last->m_hasDisplayBefore;
        lowBefore = last->m_displayLowBefore;
        highBefore = last->m_displayHighBefore;
        gammaBefore = last->m_displayGammaBefore;
        if (kind == kOpPseudoColor)
            UndoPseudoColorStep();
        if (audit) {
            switch (kind) {
            case kOpInversion: doc->LogAuditTreatment(36, 1); break;
            case kOpRotation: {
                const double acc = AccumulatedRotation(*doc), angle = value / 100.0;
                doc->LogAuditAction(Degrees(acc - angle), Degrees(acc), 33);
                auditRecord.SubtractFromTotal(int32_t(angle));
                break;
            }
            case kOpRotate90: {
                const double acc = AccumulatedRotation(*doc);
                doc->LogAuditAction(Degrees(acc - 90), Degrees(acc), 37);
                auditRecord.SubtractFromTotal(90);
                break;
            }
            case kOpMirrorHorizontal: doc->LogAuditTreatment(38, 1); break;
            case kOpMirrorVertical: doc->LogAuditTreatment(39, 1); break;
            case kOpBrightness: doc->LogAuditChange(QString(), 40); break;
            case kOpContrast: doc->LogAuditChange(QString(), 41); break;
            default: break;
            }
        }
        ops.RemoveLast();
    }
    ReplayEnhancements(true, false);
    // The picture goes back to what the window showed before the undone
    // operations, in the display range of then (the user may have refused
    // the optimal display since). Operations that came with a template
    // carry no such range and get the optimal display.
    if (shownBefore) {
        CDib* image = doc->GetImage();
        image->SetLevels(lowBefore, highBefore);
        image->SetGamma(gammaBefore);
        image->RebuildDisplay(false, false);
        BindImage();
        m_image.Invalidate(TRUE);
        UpdateAllDocumentViews();
    } else {
        SendMessage(WM_IMAGE_TOOL, 1, 0);
    }
    // Fit-to-window is turned over here and back by the strip's operation,
    // which lays the pane out again.
    m_image.SetFitToWindow(!m_image.IsFitToWindow());
    PostMessage(WM_STRIP_OPERATION, 0, 0);
    EnhRelayout();
}

void CFormImageView::ReplayEnhancements(bool withPanel, bool audit)
{
    CImageDoc* doc = GetDocument();
    if (!doc || !doc->GetImage())
        return;
    CDib* image = doc->GetImage();
    const int savedLow = image->GetLow(), savedHigh = image->GetHigh();
    CImageRecord& record = doc->GetImageRecord();
    if (CBaseDib* buffer = image->GetImage())
        record.SetInversionFlag(buffer->IsInverted());
    CImageOpList& ops = *doc->m_pImageOps;
    CEnhFunctionFormView* panel = withPanel ? GetEnhancementPanel() : nullptr;
    if (panel)
        panel->ShowProgress(ops.GetCount());
    bool brightness = false, contrast = false;
    if (ops.GetCount() == 0) {
        doc->SetModifiedFlag(FALSE);
    } else {
        oz::CWaitCursor wait;
        CImageOpRecord* op = nullptr;
        for (bool more = ops.GetFirst(op); more && op; more = ops.GetNext(op)) {
            switch (op->m_kind) {
            case kOpInversion: {
                image->Invert(false);
                record.SetInversionFlag(!record.IsInverted());
                if (CBaseDib* buffer = image->GetImage()) {
                    const uint8_t mode = buffer->GetPolarityMode();
                    if (mode == 1 || mode == 2)
                        buffer->SetPolarityMode(uint8_t(3 - mode));
                }
                if (audit)
                    doc->LogAuditTreatment(1, 1);
                break;
            }
            case kOpRotation: {
                const double angle = op->m_value / 100.0;
                const double acc = AccumulatedRotation(*doc);
                RotateImage(angle, op);
                record.AddTreatment(4);
                if (audit)
                    doc->LogAuditAction(Degrees(acc),
                                        QStringLiteral("%1 (%2)").arg(Degrees(acc + angle), Degrees(angle)), 7);
                break;
            }
            case kOpRotate90:
            case kOpMirrorHorizontal:
            case kOpMirrorVertical: ApplyGeometry(*doc, op->m_kind, audit); break;
            case kOpBrightness:
            case kOpContrast: {
                const bool isContrast = op->m_kind == kOpContrast;
                (isContrast ? contrast : brightness) = true;
                ApplyLevel(*doc, isContrast, op->m_value, audit);
                if (panel && isContrast)
                    panel->SetContrast(op->m_value);
                else if (panel)
                    panel->SetBrightness(op->m_value);
                break;
            }
            default: break;
            }
            if (panel)
                panel->StepProgress();
        }
    }
    if (panel) {
        if (!contrast)
            panel->SetContrast(50);
        if (!brightness)
            panel->SetBrightness(50);
    }
    if (CBaseDib* buffer = image->GetImage()) {
        const uint8_t mode = buffer->GetPolarityMode();
        if (mode == 1)
            doc->LogAuditAction(LoadText(554), LoadText(553), 44);
        else if (mode == 2)
            doc->LogAuditAction(LoadText(553), LoadText(554), 44);
    }
    image->SetLevels(savedLow, savedHigh);
    image->RebuildDisplay(false, true);
    if (ops.GetCount() == 0 && doc->m_nDisplayLow == doc->m_nDisplayHigh)
        SendMessage(WM_IMAGE_TOOL, 1, 0);
    if (panel)
        panel->HideProgress();
}

// ---------------------------------------------------------------- free rotation

void CFormImageView::InnerRotatedSize(int w, int h, double angle, int& innerW, int& innerH)
{
    innerW = innerH = 0;
    if (w <= 0 || h <= 0 || !std::isfinite(angle))
        return;
    const double theta = angle * 3.14159265358979323846 / 180.0;
    const double s = std::abs(std::sin(theta)), c = std::abs(std::cos(theta));
    const bool wide = w >= h;
    const double longSide = wide ? w : h, shortSide = wide ? h : w;
    double iw = w, ih = h;
    if (s < 1e-12 || c < 1e-12) {
        // A quarter turn keeps the whole picture with its sides exchanged.
        if (c < 1e-12)
            std::swap(iw, ih);
    } else if (shortSide <= 2.0 * s * c * longSide || std::abs(s - c) < 1e-10) {
        // Two corners of the inner rectangle touch the longer sides.
        const double x = 0.5 * shortSide;
        iw = wide ? x / s : x / c;
        ih = wide ? x / c : x / s;
    } else {
        const double c2 = c * c - s * s;
        iw = (w * c - h * s) / c2;
        ih = (h * c - w * s) / c2;
    }
    innerW = std::max(0, int(std::floor(iw + 1e-9)));
    innerH = std::max(0, int(std::floor(ih + 1e-9)));
}

void CFormImageView::RotateImage(double angle, const CImageOpRecord* record)
{
    CImageDoc* doc = GetDocument();
    CDib* image = doc ? doc->GetImage() : nullptr;
    if (!image || !image->GetImage())
        return;
    // The turn of the whole list up to the record, this one included.
    double total = angle;
    CImageOpRecord* op = nullptr;
    for (bool more = doc->m_pImageOps->GetFirst(op); more && op && op != record; more = doc->m_pImageOps->GetNext(op)) {
        if (op->m_kind == kOpRotation)
            total += op->m_value / 100.0;
        else if (op->m_kind == kOpRotate90)
            total += 90.0;
    }
    CDib turned;
    turned.CopyFrom(*image);
    if (!turned.Rotate(angle, false, true))
        return;
    int w = image->GetWidth(), h = image->GetHeight();
    if (doc->m_pEnhStartBuffer && !doc->m_pEnhStartBuffer->IsEmpty())
        w = doc->m_pEnhStartBuffer->GetWidth(), h = doc->m_pEnhStartBuffer->GetHeight();
    int innerW = 0, innerH = 0;
    InnerRotatedSize(w, h, total, innerW, innerH);
    const int tw = turned.GetWidth(), th = turned.GetHeight();
    innerW = std::clamp(innerW, 1, tw);
    innerH = std::clamp(innerH, 1, th);
    const int left = (tw - innerW) / 2, top = (th - innerH) / 2;
    CBaseDib* pixels = turned.GetImage();
    if (!pixels->CropFrom(const_cast<CGlobalMemory&>(pixels->GetHandle()), left, top, left + innerW - 1,
                          top + innerH - 1, true))
        return;
    // The pixels only: the buffer keeps its own polarity and inversion.
    image->GetImage()->Copy(pixels);
    image->RebuildDisplay(false, true);
}

// ---------------------------------------------------------------- palette

CBaseDib* CFormImageView::WritePaletteIntoDisplay()
{
    CImageDoc* doc = GetDocument();
    CDib* image = doc ? doc->GetImage() : nullptr;
    CBaseDib* display = image ? image->GetDisplayImage() : nullptr;
    if (!display || doc->m_palette.size() != 1024)
        return nullptr;
    if (uint8_t* header = display->Lock()) {
        const int colours = CBaseDib::GetColorCount(header);
        if (colours > 0)
            display->FillColorTableFromPalette(header, colours, doc->m_palette.data(), 1);
        display->Unlock();
    }
    return display;
}

void CFormImageView::SetPalette(int32_t code)
{
    CImageDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->LoadPseudoColors(code);
    // The document's palette holds the design reversed; an inverted display
    // takes it in the design's own order.
    if (doc->m_bInvertedPalette && doc->m_palette.size() == 1024) {
        std::vector<uint8_t> turned(1024);
        for (int i = 0; i < 256; ++i)
            std::copy_n(doc->m_palette.begin() + (255 - i) * 4, 4, turned.begin() + i * 4);
        doc->m_palette = std::move(turned);
    }
    m_image.Invalidate(TRUE);
    // The background dialog's strip shows the image in the new palette.
    if (m_pNoiseDlg && m_pNoiseDlg->GetSafeHwnd()) {
        WritePaletteIntoDisplay();
        m_pNoiseDlg->RefreshImage();
    }
}

namespace {

// The editor announces each change of its design with its own word; the
// pane takes it as its palette change.
class CPaletteRelay : public CWnd
{
public:
    explicit CPaletteRelay(CWnd* pane) : m_pPane(pane) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CDlg_PseudoColor::kDesignChanged)
            return m_pPane->SendMessage(WM_PALETTE_CHANGED, wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    CWnd* m_pPane;
};

// Palette file n of the document and the user's design beside it.
void RemovePaletteFiles(const CImageDoc& doc, int32_t n)
{
    const QFileInfo file(doc.PseudoColorFile(n));
    QFile::remove(file.filePath());
    QFile::remove(file.dir().filePath(QStringLiteral("userdef_") + file.fileName()));
}

} // namespace

void CFormImageView::EditPseudoColor()
{
    CImageDoc* doc = GetDocument();
    CEnhFunctionFormView* panel = GetEnhancementPanel();
    CPaletteRelay relay(this);
    relay.Create(QString(), QString(), WS_CHILD, CRect(0, 0, 0, 0), this, 0xFFFD);
    CDlg_PseudoColor editor(0, 255, true, this);
    editor.SetNotifyWindow(&relay);
    editor.SetWorkingFolder(QFileInfo(doc->PseudoColorFile(0)).path());
    editor.SetImageKey(doc->GetTitle(), doc->GetPseudoColorCount());
    if (doc->m_nDisplayLow != doc->m_nDisplayHigh)
        editor.SetPresetIndex(doc->m_nPaletteCode);
    if (panel) {
        CRect r;
        panel->GetWindowRect(&r);
        editor.SetWindowPosition((r.left + r.right) / 2, r.top);
    }
    const std::vector<uint8_t> kept = doc->m_palette;
    m_pPseudoColorDlg = &editor;
    const INT_PTR answer = editor.DoModal();
    m_pPseudoColorDlg = nullptr;
    if (answer == IDOK) {
        doc->SetPseudoColorCount(editor.GetImageIndex());
        doc->m_pImageOps->AddItem(kOpPseudoColor, editor.GetImageIndex(), nullptr);
        doc->m_nPaletteCode = editor.GetPresetIndex();
        doc->SetModifiedFlag(TRUE);
    } else {
        doc->m_palette = kept;
        doc->GetImage()->RebuildDisplay(false, true);
    }
    relay.DestroyWindow();
    if (panel)
        panel->HighlightFunctionButton(0, false);
    const POINT scroll = m_image.GetScrollPosition();
    EnhRelayout();
    m_image.SetScrollPosition(scroll);
}

void CFormImageView::UndoPseudoColorStep()
{
    CImageDoc* doc = GetDocument();
    const int32_t count = doc->GetPseudoColorCount();
    RemovePaletteFiles(*doc, count);
    doc->SetPseudoColorCount(count - 1);
    if (count - 1 < 1)
        doc->m_palette.clear();
    else
        SetPalette(0);
}

void CFormImageView::ResetPseudoColor()
{
    CImageDoc* doc = GetDocument();
    if (!doc)
        return;
    for (int32_t n = 0; n <= doc->GetPseudoColorCount(); ++n)
        RemovePaletteFiles(*doc, n);
    doc->SetPseudoColorCount(0);
}

// ---------------------------------------------------------------- tool dialogs

void CFormImageView::EnhPlaceToolDialog(CSingleDialog& dlg, int extendUp, int extendDown)
{
    CEnhFunctionFormView* panel = GetEnhancementPanel();
    if (!panel)
        return;
    CRect r;
    panel->GetWindowRect(&r);
    const int middle = (r.left + r.right) / 2;
    dlg.SetPlacement(middle, r.top - extendUp, r.right, r.bottom + extendDown, false);
}

void CFormImageView::EnhCrop(int action)
{
    CEnhFunctionFormView* panel = GetEnhancementPanel();
    if (!HasRight(0)) {
        if (panel)
            panel->HighlightFunctionButton(0, false);
        return;
    }
    if (action == kEnhCropToggle) {
        if (m_pEnhCropDlg) {
            if (panel)
                panel->HighlightFunctionButton(0, false);
            m_pEnhCropDlg->DestroyWindow();
            m_pEnhCropDlg.reset();
            m_pEnhCropTracker.reset();
        } else {
            m_pEnhCropDlg = std::make_shared<CEnhCroppingDlg>();
            EnhPlaceToolDialog(*m_pEnhCropDlg, 0, 0);
            m_pEnhCropDlg->Create(this);
            m_pEnhCropDlg->ShowWindow(SW_SHOW);
            int w = 0, h = 0;
            GetDocument()->GetImageSize(w, h);
            m_pEnhCropTracker = std::make_shared<CKDAreaRectTracker>();
            m_pEnhCropTracker->SetBounds(w, h);
            m_pEnhCropTracker->SetSquareRect(10, 10, 200, 200, true);
            m_pEnhCropTracker->SetTrackRect(CRect(15, 15, 190, 190));
        }
        EnhRelayout();
    } else if (action == kEnhCropDo) {
        if (m_pEnhCropDlg) {
            m_pEnhCropDlg->DestroyWindow();
            m_pEnhCropDlg.reset();
        }
        if (CGelmoraApp* app = GetGelmoraApp())
            if (CMainFrame* frame = app->GetMainFrame())
                frame->PostMessage(WM_COMMAND, ID_FILE_NEW, 0);
    }
}

void CFormImageView::EnhRotation(int action)
{
    CImageDoc* doc = GetDocument();
    CEnhFunctionFormView* panel = GetEnhancementPanel();
    if (!HasRight(3)) {
        if (panel)
            panel->HighlightFunctionButton(0, false);
        return;
    }
    int w = 0, h = 0;
    doc->GetImageSize(w, h);
    switch (action) {
    case kEnhRotateToggle:
        if (m_pEnhRotateDlg) {
            if (panel)
                panel->HighlightFunctionButton(0, false);
            m_pEnhRotateDlg->DestroyWindow();
            m_pEnhRotateDlg.reset();
        } else if (Is24Bit(doc->GetImage())) {
            Refuse24Bit();
        } else {
            m_pEnhRotateDlg = std::make_shared<CEnhRotateDlg>();
            EnhPlaceToolDialog(*m_pEnhRotateDlg, 0, 0);
            m_pEnhRotateDlg->Create(this);
            m_pEnhRotateDlg->ShowWindow(SW_SHOW);
            m_pEnhRotateDlg->Setup(1, 30.0, CRect(0, 0, w, h), 15.0);
            m_pEnhRotateDlg->SetTrackerCentre(w / 2, h / 2);
        }
        m_image.Invalidate(TRUE);
        break;
    case kEnhRotateDo: {
        if (!m_pEnhRotateDlg)
            break;
        if (Is24Bit(doc->GetImage())) {
            Refuse24Bit();
            break;
        }
        const double angle = m_pEnhRotateDlg->GetAngle();
        const double acc = AccumulatedRotation(*doc);
        const CImageOpRecord* op = doc->m_pImageOps->AddItem(kOpRotation, int32_t(std::trunc(angle * 100.0)), nullptr);
        RotateImage(angle, op);
        doc->GetImageRecord().AddTreatment(4);
        doc->LogAuditAction(Degrees(acc), QStringLiteral("%1 (%2)").arg(Degrees(acc + angle), Degrees(angle)), 7);
        doc->SetModifiedFlag(TRUE);
        EnhRelayout();
        doc->GetImageSize(w, h);
        m_pEnhRotateDlg->Setup(1, m_pEnhRotateDlg->GetMaxAngle(), CRect(0, 0, w, h), angle);
        m_pEnhRotateDlg->SetTrackerCentre(w / 2, h / 2);
        break;
    }
    case kEnhRotateRepaint: m_image.Invalidate(TRUE); break;
    case kEnhRotateUndo: {
        CImageOpRecord* last = nullptr;
        if (!doc->m_pImageOps->GetLast(last) || !last || last->m_kind != kOpRotation)
            break;
        const double angle = last->m_value / 100.0, acc = AccumulatedRotation(*doc);
        EnhRestoreUnprocessed();
        doc->LogAuditAction(Degrees(acc), Degrees(acc - angle), 33);
        doc->GetAuditRecord().SubtractFromTotal(int32_t(angle));
        doc->m_pImageOps->RemoveLast();
        ReplayEnhancements(true, false);
        EnhRelayout();
        break;
    }
    default: break;
    }
}

void CFormImageView::EnhSetAnnotation(CCommentaire* annotation)
{
    m_pEnhAnnotation = annotation;
    if (m_pEnhCommentDlg)
        m_pEnhCommentDlg->ShowAnnotation(annotation ? *annotation : AnnotationStyle());
}

void CFormImageView::EnhAnnotation(int action)
{
    CImageDoc* doc = GetDocument();
    CEnhFunctionFormView* panel = GetEnhancementPanel();
    if (!HasRight(3)) {
        if (panel)
            panel->HighlightFunctionButton(0, false);
        return;
    }
    CListCommentaire& list = doc->GetAnnotations();
    CCommentaire& style = AnnotationStyle();
    switch (action) {
    case kEnhTextToggle:
        if (m_pEnhCommentDlg) {
            if (panel)
                panel->HighlightFunctionButton(0, false);
            m_pEnhCommentDlg->DestroyWindow();
            m_pEnhCommentDlg.reset();
            m_pEnhAnnotation = nullptr;
            m_image.Invalidate(TRUE);
        } else {
            m_pEnhCommentDlg = std::make_shared<CEnhCommentDlg>();
            EnhPlaceToolDialog(*m_pEnhCommentDlg, 40, 10);
            m_pEnhCommentDlg->SetFileName(doc->GetPathText());
            m_pEnhCommentDlg->Create(this);
            m_pEnhCommentDlg->ShowWindow(SW_SHOW);
            if (CCommentaire* last = list.GetLast())
                EnhSetAnnotation(last);
            else
                OnEnhancement(EnhGroupParam(kEnhGroupText), EnhActionParam(kEnhTextNew));
        }
        return;
    case kEnhTextNew: {
        CCommentaire* last = list.GetLast();
        if (!last || !last->GetText().isEmpty()) {
            auto annotation = std::make_unique<CCommentaire>();
            annotation->CopyFrom(style);
            annotation->SetText(QString());
            annotation->SetPosition(list.NextFreePosition(), 0);
            last = annotation.get();
            list.Add(std::move(annotation));
        }
        EnhSetAnnotation(last);
        doc->LogAuditAction(QString(), last->GetText(), 8);
        break;
    }
    case kEnhTextChanged:
        if (m_pEnhAnnotation && m_pEnhCommentDlg) {
            const QString text = m_pEnhCommentDlg->GetCommentText();
            doc->LogAuditAction(m_pEnhAnnotation->GetText(), text, 34);
            m_pEnhAnnotation->SetText(text);
        }
        break;
    case kEnhTextColour:
        if (m_pEnhAnnotation)
            m_pEnhAnnotation->SetColor(style.GetColor());
        break;
    case kEnhTextFont:
        if (m_pEnhAnnotation) {
            m_pEnhAnnotation->SetFont(style.GetLogFont());
            m_pEnhAnnotation->SetOrientation(m_pEnhAnnotation->GetOrientation());
        }
        break;
    case kEnhTextOrientation:
        if (m_pEnhAnnotation)
            m_pEnhAnnotation->SetOrientation(style.GetOrientation());
        break;
    case kEnhTextDelete:
        if (!m_pEnhAnnotation)
            return;
        doc->LogAuditAction(m_pEnhAnnotation->GetText(), QString(), 35);
        list.Remove(m_pEnhAnnotation);
        m_pEnhAnnotation = nullptr;
        if (CCommentaire* last = list.GetLast())
            EnhSetAnnotation(last);
        else
            OnEnhancement(EnhGroupParam(kEnhGroupText), EnhActionParam(kEnhTextNew));
        break;
    default: return;
    }
    doc->SetModifiedFlag(TRUE);
    m_image.Invalidate(TRUE);
}

} // namespace lanix
