// The image view's display and tool commands: the display-range and palette
// messages, the tool bar's commands (fit, zoom, print, copy, GLP record,
// 3-D view), image selection and navigation through the button strip,
// closing images, and the mouse over the image (drag scrolling, the status
// text and the tracking tooltip with the pixel value).
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgCropImage.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/processing/Gradient.h"
#include "acquisition/records/GlpWindow.h"
#include "acquisition/ui/RectTracker.h"
#include "acquisition/workflow/Dlg3DView.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/settings/Folders.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/PrinterDC.h"
#include "platform/services/Services.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowDC.h"
#include "platform/resources/Resources.h"

#include <QCursor>
#include <QFileInfo>
#include <QPixmap>

#include <QtMath>

#include <array>
#include <cmath>
#include <optional>

using oz::document::ViewEnv;

namespace {

// Cursor 106 of the program: the hand that drags the image.
HCURSOR HandCursor()
{
    // The cursor is built on the first call and the same handle is returned from then on. If the
    // picture cannot be loaded, the standard hand takes its place.
    static const HCURSOR hand = [] {
        int hx = 0, hy = 0;
        const QImage picture = oz::res::LoadCursorResource(106, &hx, &hy);
        return picture.isNull() ? LoadStandardCursor(IDC_HAND)
                                : MakeCursor(QCursor(QPixmap::fromImage(picture), hx, hy));
    }();
    return hand;
}

// A missing tracker counts as inactive, so callers can pass the document's pointers unchecked.
bool TrackerActive(const CKDRectTracker* tracker)
{
    return tracker && tracker->GetHitCode() != CKDRectTracker::kHitNothing;
}

struct SColour
{
    // Signed integers, because the blends subtract a start channel from an end channel and the
    // difference is often negative.
    int r, g, b;
};

// Start colour (palette entry 255) and end colour (towards entry 0) of codes 1 to 7.
constexpr std::array<std::pair<SColour, SColour>, 8> kPresets = {{
    {{255, 255, 255}, {0, 0, 0}},   // 0: not a preset
    {{255, 255, 255}, {0, 0, 0}},
    {{255, 63, 0}, {0, 0, 0}},
    {{127, 255, 0}, {0, 0, 0}},
    {{65, 5, 250}, {255, 255, 255}},
    {{255, 255, 42}, {0, 0, 0}},
    {{0, 0, 0}, {255, 255, 255}},
    {{51, 51, 255}, {0, 0, 0}},
}};

} // namespace

// ---------------------------------------------------------------- palettes

void CImageView::BuildPaletteTriples(int code, uint8_t* triples)
{
    // Everything outside 0 to 7 becomes code 1, so the index into kPresets below is always valid;
    // 0 goes to the default design instead.
    if (code == 255 || code == -1 || code < 0 || code > 7)
        code = 1;
    if (code == 0) {
        BuildDefaultDesignTriples(triples);
        return;
    }
    const SColour start = kPresets[size_t(code)].first, end = kPresets[size_t(code)].second;
    // The linear blend at i / 256, taken in reverse order: entry 255 is the start colour.
    for (int i = 0; i < 256; ++i) {
        // For code 2 and i = 128, red is 255 - 127.5, cut to 127, and green is 63 - 31.5, cut to
        // 31; they land in entry 127. Since i / 256 never reaches 1, a rising channel stops just
        // short of its end: entry 0 of code 6 is 254, not 255.
        const auto blend = [i](int s, int e) { return uint8_t(int(s + (e - s) * i / 256.0)); };
        uint8_t* entry = triples + 3 * (255 - i);
        entry[0] = blend(start.r, end.r);
        entry[1] = blend(start.g, end.g);
        entry[2] = blend(start.b, end.b);
    }
}

// Fills the table by easing between four colour pegs. Unlike the presets it runs forwards: entry 0
// is the first peg's black, and the colours move towards the last peg as the index grows.
void CImageView::BuildDefaultDesignTriples(uint8_t* triples)
{
    struct SPeg
    {
        double position;
        SColour colour;
    };
    static constexpr SPeg pegs[] = {
        {0.0, {0, 0, 0}},
        {0.2980392, {62, 168, 247}},
        {0.6313725, {179, 250, 48}},
        {1.0, {255, 19, 13}},
    };
    for (int i = 0; i < 256; ++i) {
        const double t = i / 256.0;
        size_t k = 0;
        // Finds the segment that holds t. The k + 2 bound stops k at 2, so that pegs[k + 1] always
        // exists. For i = 128, t is 0.5, which is past the second peg but not the third, so k ends
        // at 1.
        while (k + 2 < std::size(pegs) && t >= pegs[k + 1].position)
            ++k;
        const SPeg& a = pegs[k];
        const SPeg& b = pegs[k + 1];
        // The cosine turns the position within the segment into a weight from 0 to 1 that is flat
        // at both pegs, so the colours change without a kink there. At t = 0.5 the position is
        // about 0.606 and the weight about 0.663, which makes red 62 + 117 * 0.663, cut to 139.
        const double w = (1.0 - std::cos(M_PI * (t - a.position) / (b.position - a.position))) / 2.0;
        const auto blend = [w](int s, int e) { return uint8_t(int(s + (e - s) * w)); };
        triples[3 * i] = blend(a.colour.r, b.colour.r);
        triples[3 * i + 1] = blend(a.colour.g, b.colour.g);
        triples[3 * i + 2] = blend(a.colour.b, b.colour.b);
    }
}

// Answers true only when a design was read and the table filled. ApplyPalette uses that table
// without swapping channels, so it has to be in blue, green, red order already.
bool CImageView::ReadPseudoColorDesign(CImagesDoc* doc, uint8_t* table)
{
    // The user's design of this image, else the last design, from the working folder.
    const QString folder = ViewEnv().workingFolder ? ViewEnv().workingFolder() : QString();
    if (folder.isEmpty())
        return false;
    const QString names[] = {
        CDlgPseudoColor::WorkingCopyName(doc->GetTitle(), doc->GetCurrentPseudoColorCount()),
        QStringLiteral("PseudoColor.tmp")};
    // The image's own design is tried first and the shared one only if that file does not exist. A
    // file that exists but cannot be read ends the search.
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path))
            continue;
        try {
            CFile file(path, CFile::modeRead | CFile::typeBinary);
            // Declared after the file, so the archive is destroyed first, while the file it reads
            // from is still open.
            CArchive ar(&file, CArchive::load, 4096);
            CGradient design;
            design.Serialize(ar);
            design.FillColourTable(table, 256);
            return true;
        } catch (const CException&) {
            return false;   // a damaged design: the default one
        }
    }
    return false;
}

// Sets the current image's palette from a code. With record set, the change also goes into the
// image's operation list; with redraw set, the control is repainted if it has a window. The
// palette itself is set in either case.
void CImageView::ApplyPalette(CImagesDoc* doc, int code, bool record, bool redraw)
{
    if (!oz::acqview::HasCurrentImage(doc))
        return;
    // Done before the kind is stored, so the document and the operation list both hold 1 rather
    // than the 255 or -1 that was passed.
    if (code == 255 || code == -1)
        code = 1;
    doc->SetCurrentDisplayKind(code);
    ShowPseudoColorKey(false);
    // The image's colour table keeps blue, green, red.
    std::array<uint8_t, 768> table{};
    // Only code 0 looks for a user design. If none can be read, BuildPaletteTriples is called with
    // 0 and supplies the built-in one.
    if (code != 0 || !ReadPseudoColorDesign(doc, table.data())) {
        std::array<uint8_t, 768> rgb{};
        BuildPaletteTriples(code, rgb.data());
        // Red and blue change places: entry 255 of code 2 is built as 255, 63, 0 and stored as 0,
        // 63, 255.
        for (int k = 0; k < 256; ++k) {
            table[size_t(3 * k)] = rgb[size_t(3 * k + 2)];
            table[size_t(3 * k + 1)] = rgb[size_t(3 * k + 1)];
            table[size_t(3 * k + 2)] = rgb[size_t(3 * k)];
        }
    }
    doc->SetCurrentPaletteFromTriples(table.data());
    if (record)
        doc->GetCurrentOperations().AddItem(0, code, nullptr);
    if (redraw && m_imageControl->GetSafeHwnd()) {
        m_imageControl->SetMagnifierMode(false);
        Redraw(true);
    }
}

// ---------------------------------------------------------------- display range

bool CImageView::EnsureDisplayRange(CImagesDoc* doc)
{
    // A range of -1 and -1 means that none has been set yet; one other value is enough to count as
    // set. The answer is true only if the range was worked out here, which SelectImage uses to
    // decide whether more has to follow.
    int low = 0, high = 0;
    doc->GetCurrentDisplayRange(low, high);
    if (low != -1 || high != -1)
        return false;
    doc->ApplyAutoLevelsToCurrent(low, high);
    doc->SetCurrentDisplayRange(low, high);
    return true;
}

void CImageView::ApplyAutoDisplayRange(CImagesDoc* doc, bool notify)
{
    if (!oz::acqview::HasCurrentImage(doc) || !doc->IsCurrentFrameComplete())
        return;
    int savedLow = 0, savedHigh = 0;
    float savedGamma = 1.0f;
    doc->GetCurrentImage()->GetSavedDisplayValues(savedLow, savedHigh, savedGamma);
    // Of the saved values only the gamma is taken up, and only if positive; low and high are
    // worked out anew below.
    if (savedGamma > 0.0f)
        doc->SetCurrentGamma(savedGamma);
    int low = 0, high = 0;
    doc->ApplyAutoLevelsToCurrent(low, high);
    doc->SetCurrentDisplayRange(low, high);
    if (notify)
        RefreshFramePanels(doc, true, false, true);
    doc->FreeCurrentHistogram();
}

void CImageView::RestartMagnifierTimer()
{
    // A pending timer is dropped first, so a quick run of commands leads to one tick, a second
    // after the last of them.
    if (m_magnifierResumeTimer)
        KillTimer(kTimerMagnifierResume);
    m_magnifierResumeTimer = SetTimer(kTimerMagnifierResume, 1000);
}

void CImageView::DropMagnifierCopy(CImagesDoc* doc)
{
    // The document takes -1 for its current image: pane 2 addresses image 2, while the main view,
    // whose pane number is 0, addresses the current one.
    const int n = m_paneNumber > 0 ? m_paneNumber : -1;
    if (doc && doc->GetImageAuxDib(n)) {
        m_imageControl->SetMagnifierMode(true);
        if (n > 0)
            doc->GetImage(n)->DeleteAuxDib();
        else
            doc->DeleteAuxDib(-1);
    }
}

// Carries out one display-range action, chosen by wParam. The meaning of lParam depends on it: a
// palette code for action 3, a switch for actions 0 and 5, and unused by the others. Action 4
// returns before the current image can change.
LRESULT CImageView::OnDisplayRange(WPARAM wParam, LPARAM lParam)
{
    const int code = int(wParam);
    if (code == 4)
        return 0;
    CImagesDoc* doc = GetImagesDoc();
    // A pane is tied to one image, and all that follows works on the document's current image, so
    // the pane's image has to become current first.
    if (m_paneNumber > 0 && doc && m_paneNumber <= doc->GetImageCount())
        doc->SetCurrentImage(m_paneNumber);
    if (!oz::acqview::HasCurrentImage(doc))
        return 0;
    // While the frame is still incomplete only action 2 gets through, which closes the grey-level
    // dialog and touches no pixels.
    if (!doc->IsCurrentFrameComplete() && code != 2)
        return 0;
    if (doc->IsCurrentColorImage() && !IsImageUsedByPanel(doc->GetCurrentImageNumber())) {
        oz::acqview::HostBox(571, MB_OK);
        return 0;
    }
    // The optional lets the wait cursor be skipped for action 5 and otherwise last until the
    // method returns, which an object declared inside the if could not do.
    std::optional<oz::CWaitCursor> wait;
    if (code != 5)
        wait.emplace();
    CStaticImgView& control = *m_imageControl;
    // The chosen range: the grey-level pop-up's, else the image's own.
    int low = doc->GetCurrentMin(), high = doc->GetCurrentMax();
    float gamma = doc->GetCurrentGamma();
    ChosenRange(low, high, gamma);
    switch (code) {
    case 0: {
        // The three values start out as the image's own, so exact comparison is enough even for
        // the float: unless ChosenRange changed something, the rebuild is skipped.
        if (low != doc->GetCurrentMin() || high != doc->GetCurrentMax() || gamma != doc->GetCurrentGamma()) {
            doc->SetCurrentMin(low);
            doc->SetCurrentMax(high);
            doc->SetCurrentGamma(gamma);
            // The order matters: the old display palette goes, the display is rebuilt with the new
            // range, and only then does the control get the picture and the magnifier copy of the
            // old display get dropped.
            doc->ClearCurrentDisplayPalette();
            doc->RebuildCurrentDisplay(doc->GetCurrentSharpenDisplay());
            control.SetImage(doc->GetCurrentPaletteDib(), true);
            DropMagnifierCopy(doc);
        }
        control.SetMagnifierMode(false);
        Redraw(true);
        if (m_paneNumber > 0) {
            // A pane applies its palette again and records it. In the main view the range may
            // instead be passed on from the first image to the last one.
            ApplyPalette(doc, doc->GetCurrentDisplayKind(), true, true);
        } else if (doc->GetCurrentImageNumber() == 1 && doc->GetImageCount() > 1) {
            const CAcqProtocol* protocol = ViewEnv().protocol ? ViewEnv().protocol() : nullptr;
            CImageDoc* first = doc->GetImage(1);
            CImageDoc* last = doc->GetImage(doc->GetImageCount());
            // The last image follows the first only outside single view, after an automatic
            // exposure, when both share a palette index and its name begins with text 328.
            if (protocol && !protocol->GetSingleView() && m_acquisitionMode != 4 && m_autoExposureApplied &&
                last->GetPaletteIndex() == first->GetPaletteIndex() &&
                last->GetName().startsWith(ImageFrameHost().LoadText(328)) && !m_testImageEvaluated) {
                // Only palette index 0 also takes over the levels, which needs a rebuild; with any
                // other index the palette alone is applied.
                if (first->GetPaletteIndex() == 0) {
                    last->GetDib()->SetLevels(first->GetDib()->GetLow(), first->GetDib()->GetHigh());
                    last->GetDib()->RebuildDisplay(last->GetImageKind() == 2, last->GetSharpenDisplay());
                }
                last->ApplyPalette(false);
            }
        }
        if (lParam == 1)
            LayoutImageControl(true);
        break;
    }
    case 1:
        // No notification here, because the panels are refreshed in the next step with a different
        // choice of parts.
        ApplyAutoDisplayRange(doc, false);
        RefreshFramePanels(doc, false, true, true);
        doc->ApplyCurrentPalette();
        control.SetMagnifierMode(false);
        Redraw(true);
        break;
    case 2:
        CloseGreyLevelDialog();
        if (m_toolbarPanel->GetSafeHwnd())
            m_toolbarPanel->SetImageDisplayState(false);
        break;
    case 3:
        ApplyPalette(doc, int(lParam), true, true);
        break;
    case 5:
        control.SetMagnifierMode(false);
        // With lParam 1 only the display palette is rebuilt, and the stored range stays as it is,
        // so this step does not touch the pixels.
        if (lParam == 1) {
            doc->BuildCurrentDisplayPalette(low, high, gamma);
            Redraw(true);
            control.SetImage(doc->GetCurrentPaletteDib(), true);
        } else if (lParam == 0) {
            // With lParam 0 the pixels are rebuilt over the full range and the chosen range is
            // laid on top through the palette, so further lParam 1 steps need only a new palette.
            // As the stored range is now the full one, a later action 0 sees any narrower choice
            // as a change and rebuilds for it.
            doc->SetCurrentMin(0);
            doc->SetCurrentMax(doc->GetCurrentMaxPixelValue());
            doc->SetCurrentGamma(gamma);
            doc->GetCurrentDib()->RebuildDisplay(doc->GetCurrentDisplayKind() == 2, doc->GetCurrentSharpenDisplay());
            doc->BuildCurrentDisplayPalette(low, high, gamma);
            Redraw(true);
        }
        break;
    case 6:
        // The state is flipped first and read back for the rebuild, so the display is built with
        // the new setting.
        doc->SetCurrentSharpenDisplay(!doc->GetCurrentSharpenDisplay());
        doc->RebuildCurrentDisplay(doc->GetCurrentSharpenDisplay());
        DropMagnifierCopy(doc);
        Redraw(true);
        break;
    default:
        break;
    }
    // The magnifier is brought back by the timer only when no 3-D view, area window or processing
    // panel is in use.
    if (!m_p3DView && !IsAnyAreaWindowOpen() && !IsAnyPostPanelVisible()) {
        RestartMagnifierTimer();
        control.SetUpdateFlag();
    }
    return 0;
}

LRESULT CImageView::OnPaletteDesignChanged(WPARAM, LPARAM)
{
    // No pseudo-colour design dialog is ever attached to the view.
    return 0;
}

// ---------------------------------------------------------------- tool commands

LRESULT CImageView::OnDisplayCommand(WPARAM wParam, LPARAM lParam)
{
    // As in OnDisplayRange, a pane makes its own image current before any command runs. Commands
    // that cannot run in the present state leave the switch quietly, and the answer is 0 in every
    // case.
    CImagesDoc* doc = GetImagesDoc();
    if (m_paneNumber > 0 && doc && m_paneNumber <= doc->GetImageCount())
        doc->SetCurrentImage(m_paneNumber);
    CStaticImgView& control = *m_imageControl;
    const bool toolbar = m_toolbarPanel->GetSafeHwnd() != nullptr;
    switch (int(wParam)) {
    case 0: {
        if (m_p3DView || !oz::acqview::HasCurrentImage(doc) || !control.GetSafeHwnd())
            break;
        if (m_magnifierResumeTimer && !control.IsFitToWindow()) {
            control.SetMagnifierMode(true);
            Redraw(true);
        }
        const CAcqProtocol* protocol = ViewEnv().protocol ? ViewEnv().protocol() : nullptr;
        const bool exposureKind0 = m_acquisitionMode == 1 && protocol && protocol->GetAcquisitionKind() == 0;
        const bool multiplex3 = IsPanelVisible(m_multiplexPanel3.get());
        if (multiplex3 && m_multiplexPanel3->GetMode() == 2)
            break;
        // An incomplete frame can be switched between fit and zoom only in acquisition mode 0, or
        // in mode 1 with a protocol of kind 0.
        if (!(doc->IsCurrentFrameComplete() || m_acquisitionMode == 0 || exposureKind0))
            break;
        const bool fit = !control.IsFitToWindow();
        control.SetFitToWindow(fit);
        if (toolbar)
            m_toolbarPanel->EnableZoomEdit(!fit);
        doc->SetCurrentAutofit(fit);
        int percent = 100;
        // GetCurrentZoom answers true for a fitted image, so the percentage goes to the control
        // only when fit has just been turned off. The new autofit state must therefore be stored
        // before this call.
        if (!doc->GetCurrentZoom(percent))
            control.SetZoomPercent(percent);
        LayoutImageControl(true);
        int w = 0, h = 0;
        doc->GetCurrentImageSize(w, h);
        CSize size(w, h);
        int sw = 0, sh = 0;
        // A binned display is laid out with the sensor's size instead of the image's. If the size
        // cannot be supplied, the image size stays.
        if (m_binnedDisplay && ViewEnv().sensorSizeForBinning &&
            ViewEnv().sensorSizeForBinning(m_binningIndex, sw, sh))
            size = CSize(sw, sh);
        LimitLiveDisplaySize(size);
        control.RecalcClientSize();
        // The scroll bars depend on the client area and on the limited size, so both have to be
        // settled before this step.
        control.LayoutScrollBars(size.cx, size.cy, false);
        UpdateInfoGauge();
        if (multiplex3) {
            m_multiplexPanel3->RefreshIfChanged(true);
            SyncMultiplexAutofit(doc);
        }
        break;
    }
    case 2:
        PrintImage(lParam != 0);
        break;
    case 3:
        // The 3-D picture's preview; its pages come from the 3-D view.
        if (m_p3DView) {
            if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
                if (CImageControlForm* form = frame->GetControlForm())
                    form->CloseDisplayBar();
            OnFilePrintPreview();
        }
        break;
    case 4:
        if (m_p3DView || IsAnyAreaWindowOpen() || !oz::acqview::HasCurrentImage(doc))
            break;
        if (doc->IsCurrentColorImage())
            oz::acqview::HostBox(232, MB_OK);
        else
            ToggleGreyLevelDialog();
        break;
    case 7: {
        const int percent = int(lParam);
        // A zoom of nothing is no zoom: refused, the display stays as it is.
        if (m_p3DView || percent <= 0 || !oz::acqview::HasCurrentImage(doc) || !control.GetSafeHwnd())
            break;
        if (!doc->IsCurrentFrameComplete()) {
            // The zoom cannot change yet, so the tool bar's field goes back to 100 instead of
            // keeping the refused number.
            if (toolbar)
                m_toolbarPanel->SetZoom(true, 100);
            break;
        }
        // A fixed zoom and fit exclude each other: fit is turned off in the control and the tool
        // bar here, and in the document below.
        if (control.IsFitToWindow()) {
            control.SetFitToWindow(false);
            if (toolbar)
                m_toolbarPanel->EnableZoomEdit(true);
        }
        if (toolbar)
            m_toolbarPanel->SetZoom(true, percent);
        control.SetZoomPercent(percent);
        control.SetMagnifierMode(false);
        // Kept with the image, so that SelectImage can restore the same zoom when the user comes
        // back to it.
        doc->SetCurrentAutofit(false);
        doc->SetCurrentImagePercent(percent);
        LayoutImageControl(false);
        control.InvalidateCorner();
        // Centring needs the scroll ranges of the new zoom, so it follows the layout.
        control.CentreScrollPositions();
        RestartMagnifierTimer();
        break;
    }
    case 8:
        if (m_p3DView)
            Copy3DView();
        else if (!IsAnyAreaWindowOpen())
            CopyImageToClipboard();
        break;
    case 11:
        // Works only as a close: the toggle is reached just when the dialog exists, so this
        // command never opens one.
        if (lParam == 0 && !m_p3DView && !IsAnyAreaWindowOpen() && m_pGreyLevelDlg)
            ToggleGreyLevelDialog();
        break;
    case 12: {
        if (IsAnyAreaWindowOpen() || !oz::acqview::HasCurrentImage(doc) || (m_p3DView && m_p3DView->IsRotating()))
            break;
        if (!ImageFrameHost().CheckUserRight(3, true) || !doc->IsCurrentFrameComplete())
            break;
        SGlpOpening opening;
        opening.image = &doc->GetCurrentImageRecord();
        opening.audit = &doc->GetCurrentAuditRecord();
        // A new image has no file yet: it is named as the image strip names it.
        const auto imageName = [doc] {
            // Worked out anew on each call, because the save in afterSignature can give a new
            // image its first file path.
            return doc->GetCurrentFilePath().isEmpty() ? doc->GetCurrentImage()->GetName() : doc->GetCurrentFilePath();
        };
        opening.imageName = imageName();
        opening.buffer = doc->GetCurrentPaletteDib();
        opening.auditMode = ImageFrameHost().IsCfr21Active();
        // Reviews and approvals are signed by the logged-in user and saved
        // with the image at once.
        if (ViewEnv().loginState)
            opening.login = ViewEnv().loginState();
        if (const CAcqProtocol* protocol = ViewEnv().protocol ? ViewEnv().protocol() : nullptr)
            opening.settingsFolder = MapFixedPath(protocol->GetSettingsFolder());
        // The view's Save: the strip's caption follows the saved name. The
        // signature is on the image until a save writes it (this one may be
        // refused or cancelled): the image has changes to save meanwhile.
        opening.afterSignature = [this, doc, imageName] {
            doc->SetCurrentModified(true);
            SaveCurrentImage();
            return imageName();
        };
        if (CDlgGLPCFR21::OpenForImage(opening, this))
            doc->SetCurrentModified(true);
        break;
    }
    case 13:
        Toggle3DView();
        break;
    default:   // 1, 5, 6, 9, 10 and unknown codes: nothing
        break;
    }
    return 0;
}

void CImageView::PrintImage(bool print)
{
    PrinterPaper paper;
    // Both printing and the preview need a default paper, so without one the user gets a message
    // and neither starts.
    if (!oz::PrinterService().GetDefaultPaper(paper)) {
        oz::acqview::HostBox(372, MB_OK);
        return;
    }
    // The orientation follows the default paper: 297 by 210 mm gives 1, 210 by 297 mm gives 0. It
    // is set before the branch because the preview takes this path too.
    m_printLandscape = paper.widthMm > paper.heightMm ? 1 : 0;
    if (!print) {
        OnFilePrintPreview();
        return;
    }
    CPrintInfo info;
    info.m_strTitle = GetDocument() ? GetDocument()->GetTitle() : QString();
    oz::PrintView(*this, info);
}

void CImageView::CopyImageToClipboard()
{
    if (!ImageFrameHost().CheckUserRight(0, true) || !m_imageControl->GetSafeHwnd())
        return;
    // The clipboard gets the picture as the control draws it at the present zoom, not the image's
    // own buffer.
    CBaseDib shown;
    CClientDC dc(m_imageControl.get());
    m_imageControl->RenderZoomed(&dc, &shown);
    m_imageControl->CopyToClipboard(this, &shown);
}

void CImageView::InvalidateEditButtons()
{
}

void CImageView::AskFilterSetupUpgrade()
{
    if (!DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        return;
    // Without the environment's callback no setup is taken to be needed, and the question is not
    // asked.
    if (!ViewEnv().needsFilterIndexSetup || !ViewEnv().needsFilterIndexSetup())
        return;
    // The settings window opens only after a Yes, and the configuration is reset only if that
    // window answers true.
    if (oz::acqview::HostBox(777, MB_ICONINFORMATION | MB_YESNO) != IDYES || !ImageFrameHost().OpenSettingsWindow(true))
        return;
    ViewEnv().resetUserConfigFiles();
    ViewEnv().updateCurrentApplication();
    // A Yes here only sets the flag; nothing is closed from within this method.
    if (oz::acqview::HostBox(790, MB_ICONWARNING | MB_YESNO) == IDYES)
        m_quitAfterSetupUpgrade = 1;
}

// ---------------------------------------------------------------- selection

void CImageView::SelectImage(CImagesDoc* doc, int number, bool force)
{
    if (!doc || doc->GetImageCount() == 0)
        return;
    // A pane never leaves its own image, whatever number was asked for.
    if (m_paneNumber > 0)
        number = m_paneNumber;
    if (number == doc->GetCurrentImageNumber())
        return;
    const bool hasCurrent = oz::acqview::HasCurrentImage(doc);
    if (!force && hasCurrent && IsImageUsedByPanel(doc->GetCurrentImageNumber()))
        return;
    CStaticImgView& control = *m_imageControl;
    // The position is stored for whichever image is current, so this has to come before the
    // switch. It is read back below when the image is selected again.
    if (hasCurrent && control.GetSafeHwnd()) {
        const CPoint pos = control.GetScrollPos();
        doc->SetCurrentImagePosition(pos.x, pos.y);
    }
    // Callers may ask for a number outside the range: closing image 1 leads to a request for 0,
    // which becomes 1.
    number = std::clamp(number, 1, doc->GetImageCount());
    doc->SetCurrentImage(number);
    m_buttonStrip->SelectImageButton(number, true);
    if (number == 1)
        m_buttonStrip->ScrollBack(true);
    doc->SetCurrentAnnotationMode(IsTextEditorOpen() ? 1 : 0);
    // The grey-level dialog has first say. Otherwise an image that is not new gets its palette
    // applied if it has a range, and an automatic range if it has none.
    if (!RefreshGreyLevelDialog(doc) && !doc->IsCurrentImageNew()) {
        int low = 0, high = 0;
        doc->GetCurrentDisplayRange(low, high);
        if (low != -1 || high != -1)
            doc->ApplyCurrentPalette();
        else if (EnsureDisplayRange(doc))
            ApplyAutoDisplayRange(doc, true);
    }
    // Acquisition mode 2 leaves out the panel refresh, the layout and the update of the other
    // views throughout this method.
    if (m_acquisitionMode != 2)
        RefreshFramePanels(doc, true, false, true);
    int percent = 100;
    // True means fitted to the window, which is why the tool bar's zoom field gets the opposite.
    const bool autofit = doc->GetCurrentZoom(percent);
    if (m_toolbarPanel->GetSafeHwnd())
        m_toolbarPanel->SetZoom(!autofit, percent);
    if (!control.GetSafeHwnd())
        return;
    control.SetFitToWindow(autofit);
    control.SetZoomPercent(percent);
    // Image 1 also tells the frame which panel it belongs to. The message is posted, so the frame
    // handles it after the selection is complete.
    if (number == 1)
        if (CFrameWnd* frame = GetParentFrame())
            frame->PostMessage(WM_USER + 20, WPARAM(doc->GetCurrentPanel()), 0);
    if (m_acquisitionMode != 2)
        LayoutImageControl(true);
    control.SetImage(doc->GetCurrentPaletteDib(), false);
    int sx = 0, sy = 0;
    // Restored after the layout and the new picture, so that the positions apply to this image's
    // scroll ranges.
    doc->GetCurrentScrollPos(sx, sy);
    control.SetScrollPositions(sx, sy);
    if (m_acquisitionMode != 2)
        doc->UpdateAllViews(nullptr);
    if (DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        InvalidateEditButtons();
    // The crop panel follows the image: it is toggled only when its visibility disagrees with
    // whether the image has an area or crop.
    if (!force && doc->HasCurrentAreaOrCrop() != IsPanelVisible(m_cropPanel.get()))
        ToggleCropPanel(false);
    ShowPseudoColorKey(false);
    Show3DViewImage(doc);
}

// Selects an image on behalf of another window. An lParam of 0xFFFF forces the change, values from
// 1 to 0xFFFE also assign a panel to the image, and 0 does neither.
LRESULT CImageView::OnSelectImage(WPARAM wParam, LPARAM lParam)
{
    const int number = int(wParam);
    if (m_paneNumber == 0 && !m_filterSetupAsked) {
        // Set before the question is asked, so that a message arriving while the box is open does
        // not ask it again.
        m_filterSetupAsked = 1;
        AskFilterSetupUpgrade();
    }
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || !oz::acqview::HasCurrentImage(doc))
        return 0;
    // Taken before the selection and used again at the end, so it speaks of the image that was
    // current on entry.
    const bool heldByPanel = IsImageUsedByPanel(doc->GetCurrentImageNumber());
    if (lParam < 0xFFFF && heldByPanel)
        return 0;
    if (number != doc->GetCurrentImageNumber() && number >= 1 && number <= doc->GetImageCount()) {
        // During a series the strip does not scroll and the current image stays, but a panel
        // number is still stored.
        const bool seriesBusy = m_acquisitionMode == 3 || m_seriesCountdownTimer != 0;
        if (!seriesBusy) {
            if (number < doc->GetCurrentImageNumber())
                m_buttonStrip->ScrollBack(true);
            else
                m_buttonStrip->ScrollAndHighlight(true);
        }
        // The panel number is sent one higher so that 0 can mean none: an lParam of 3 stores panel
        // 2.
        if (lParam >= 1 && lParam <= 0xFFFE)
            doc->GetImage(number)->SetPanel(int(lParam) - 1);
        if (!seriesBusy)
            SelectImage(doc, number, lParam == 0xFFFF);
    }
    if (lParam == 0xFFFF && heldByPanel) {
        int percent = 0;
        // True means fitted, where the scale comes from the window and may have changed, so the
        // trackers are scaled again.
        if (doc->GetCurrentZoom(percent) && m_imageControl->GetSafeHwnd())
            m_imageControl->UpdateTrackerScale();
    }
    return 0;
}

void CImageView::OnImageButton()
{
    // The strip answers 2n for the caption of image n and 2n + 1 for its
    // companion (their places in the strip less 4); with no button under the
    // mouse an index past every image, which selects nothing.
    OnImageButtonNumber(m_buttonStrip->GetPointedButton());
}

void CImageView::OnImageButtonNumber(int buttonNumber)
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc)
        return;
    // Halving drops the companion bit: button 6 is the caption of image 3 and button 7 its
    // companion. Buttons 0 and 1 give 0 and are refused.
    const int number = buttonNumber / 2;
    if (number < 1 || number > doc->GetImageCount())
        return;
    const bool companion = (buttonNumber & 1) != 0;
    const bool seriesBusy = m_acquisitionMode == 3 || m_seriesCountdownTimer != 0;
    const auto rememberForSeries = [&] {
        if (seriesBusy) {
            // Called after SelectImage and reads the number back from the document, because a
            // panel can make the selection fail.
            m_userSelectedImage = doc->GetCurrentImageNumber();
            m_userSelectedDuringSeries = 1;
        }
    };
    if (!companion) {
        SelectImage(doc, number, false);
        rememberForSeries();
        m_buttonStrip->RelayoutFixedButtons();
        return;
    }
    // The companion closes its image while the document has room for more. In a full document it
    // selects the image and goes on to saving the modified ones instead.
    if (doc->GetImageCount() < CImagesDoc::kMaxImages) {
        if (doc->GetImage(number)->IsNewImage() || seriesBusy)
            return;
        CloseImage(number);
        m_buttonStrip->ShiftButtons(0, 0);
        return;
    }
    SelectImage(doc, number, false);
    rememberForSeries();
    doc->SaveModifiedImages(true, nullptr);
}

void CImageView::OnPreviousImage()
{
    // The strip scrolls even when image 1 is current and the selection cannot move any further.
    m_buttonStrip->ScrollBack(false);
    CImagesDoc* doc = GetImagesDoc();
    if (doc && doc->GetCurrentImageNumber() >= 2)
        SelectImage(doc, doc->GetCurrentImageNumber() - 1, false);
}

void CImageView::OnNextImage()
{
    m_buttonStrip->ScrollAndHighlight(false);
    CImagesDoc* doc = GetImagesDoc();
    // Bounded by the strip's count, which can differ from the document's, so the selection does
    // not pass the last button.
    if (doc && doc->GetCurrentImageNumber() < StripImageCount())
        SelectImage(doc, doc->GetCurrentImageNumber() + 1, false);
}

void CImageView::OnFirstImage()
{
    m_buttonStrip->ScrollBack(true);
    CImagesDoc* doc = GetImagesDoc();
    if (doc && doc->GetCurrentImageNumber() != 1)
        SelectImage(doc, 1, false);
}

void CImageView::OnLastImage()
{
    m_buttonStrip->ScrollAndHighlight(true);
    if (CImagesDoc* doc = GetImagesDoc())
        SelectImage(doc, StripImageCount(), false);
}

int CImageView::StripImageCount() const
{
    // The strip lists the document's images; without its window it has none.
    const CImagesDoc* doc = GetImagesDoc();
    const int strip = m_buttonStrip->GetImageCount();
    return strip > 0 ? strip : doc ? doc->GetImageCount() : 0;
}

void CImageView::OnCloseAllImages()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || !oz::acqview::HasCurrentImage(doc))
        return;
    // All obstacles are checked before the question, so the user is not asked about something that
    // would then be refused. With a single image there is nothing to close.
    if (IsImageUsedByPanel(doc->GetCurrentImageNumber()) || m_p3DView || IsAnyAreaWindowOpen() ||
        IsToolWindowOpen(false) || IsAcquisitionRunning() || doc->GetImageCount() < 2)
        return;
    if (oz::acqview::HostBox(627, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    m_buttonStrip->ScrollBack(true);
    SelectImage(doc, 1, false);
    // The last image goes while more than one remains; a new image, or one
    // that stays (its save refused), ends the loop.
    while (doc->GetImageCount() > 1) {
        // Going from the end keeps the numbers of the remaining images valid: of four images, 4, 3
        // and 2 are closed and image 1 stays.
        const int last = doc->GetImageCount();
        if (doc->GetImage(last)->IsNewImage())
            break;
        CloseImage(last);
        if (doc->GetImageCount() == last)
            break;
    }
    m_buttonStrip->ShiftButtons(0, 0);
}

LRESULT CImageView::OnImageListPick(WPARAM wParam, LPARAM lParam)
{
    CImagesDoc* doc = GetImagesDoc();
    if (wParam == 1 && doc) {
        // The list counts its rows from 0, so row 2 selects image 3. An answer other than 1 only
        // closes the list.
        m_buttonStrip->ScrollToImage(int(lParam) + 1);
        SelectImage(doc, int(lParam) + 1, false);
    }
    CloseImageList();
    return 0;
}

// Removes one image, with a chance to save it first, and moves the selection to its left
// neighbour. The image may stay if RemoveImage refuses, so callers that loop have to check the
// count.
void CImageView::CloseImage(int number)
{
    // Remembered now because the toggle closes the 3-D view. It is opened again at the end only if
    // the image really went.
    const bool reopen3D = m_p3DView != nullptr;
    if (reopen3D)
        Toggle3DView();
    if (IsPostProcessingPanelOpen(false) || IsToolWindowOpen(false) || IsAcquisitionRunning())
        return;
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || number < 1 || number > doc->GetImageCount())
        return;
    // The image becomes current before the removal, so the user sees the one the question is
    // about.
    SelectImage(doc, number, false);
    DeletePseudoColorCopies();
    // The picture stays on screen while the user is asked about saving; the
    // control lets go of it only when the image goes.
    const bool removed = doc->RemoveImage(number, [this] {
        if (m_imageControl->GetSafeHwnd())
            m_imageControl->SetImage(nullptr, false);
    });
    // Counted as in the strip's answers: the caption of image 3 is button 6.
    if (removed)
        m_buttonStrip->RemoveImageButtons(2 * number);
    m_buttonStrip->ScrollBack(false);
    // Done whether or not the image went. For image 1 this asks for 0, which SelectImage raises to
    // 1, and with no images left it does nothing.
    SelectImage(doc, number - 1, false);
    if (m_p3DView) {
        Redraw3DView();
    } else if (m_imageControl->GetSafeHwnd()) {
        // When no image is left the control gets no new picture, but it is still redrawn so that
        // the old one disappears.
        if (oz::acqview::HasCurrentImage(doc))
            m_imageControl->SetImage(doc->GetCurrentPaletteDib(), false);
        Redraw(true);
    }
    doc->UpdateAllViews(nullptr);
    if (removed && reopen3D)
        Toggle3DView();
}

// ---------------------------------------------------------------- mouse

bool CImageView::InsideControl(CPoint point) const
{
    return ControlInnerRect().PtInRect(point) != FALSE;
}

// Calls the control's handlers directly with the point moved into its own coordinates: with the
// inner rectangle starting at 100, 40, the view's point 110, 60 becomes 10, 20. Other messages are
// ignored.
void CImageView::PassToControl(UINT message, UINT flags, CPoint point)
{
    const CRect inner = ControlInnerRect();
    const CPoint local(point.x - inner.left, point.y - inner.top);
    switch (message) {
    case WM_LBUTTONDOWN: m_imageControl->OnLButtonDown(flags, local); break;
    case WM_LBUTTONUP: m_imageControl->OnLButtonUp(flags, local); break;
    case WM_MOUSEMOVE: m_imageControl->OnMouseMove(flags, local); break;
    case WM_RBUTTONDOWN: m_imageControl->OnRButtonDown(flags, local); break;
    default: break;
    }
}

void CImageView::OnLButtonDown(UINT flags, CPoint point)
{
    CImagesDoc* doc = GetImagesDoc();
    if (oz::acqview::HasCurrentImage(doc) && m_imageControl->GetSafeHwnd()) {
        const bool inside = InsideControl(point);
        if (doc->GetCurrentAnnotationMode()) {
            if (inside) {
                // In the editor's select mode a plain click counts as one with Ctrl held. The
                // document remembers this until the button is released.
                if (IsTextEditorOpen() && m_textEditorPanel->IsSelectMode()) {
                    doc->m_ctrlClickMode = 1;
                    flags |= MK_CONTROL;
                }
                PassToControl(WM_LBUTTONDOWN, flags, point);
            }
        } else {
            if (inside)
                PassToControl(WM_LBUTTONDOWN, flags, point);
            CKDRectTracker* area = doc->GetCurrentAreaTracker();
            // An area tracker decides alone if there is one; otherwise either of the two other
            // trackers counts. They are asked after the control has had the click, so that their
            // hit codes can reflect it.
            const bool trackerActive = area ? TrackerActive(area)
                                            : TrackerActive(doc->GetCurrentTracker(0)) ||
                                                  TrackerActive(doc->GetCurrentTracker(1));
            const bool barVisible = m_imageControl->IsHScrollVisible() || m_imageControl->IsVScrollVisible();
            // Dragging starts only when no tracker has taken the click and there is something to
            // scroll. The capture keeps the moves coming outside the window and also tells
            // OnMouseMove that a drag is running.
            if (!trackerActive && !m_imageControl->IsFitToWindow() && barVisible &&
                !IsRotationPanelOpen()) {
                SetCapture();
                CWnd::SetCursor(HandCursor());
                m_lastMouseX = point.x;
                m_lastMouseY = point.y;
            }
        }
    }
    CKDFormView::OnLButtonDown(flags, point);
}

void CImageView::OnMouseMove(UINT flags, CPoint point)
{
    // Cleared on each move and set again only if a tip is shown, so the end of the method can
    // remove a tip that no longer applies.
    m_trackTipShownNow = false;
    CImagesDoc* doc = GetImagesDoc();
    if (!oz::acqview::HasCurrentImage(doc) || !m_imageControl->GetSafeHwnd()) {
        CKDFormView::OnMouseMove(flags, point);
        return;
    }
    const bool inside = InsideControl(point);
    const bool selecting = IsTextEditorOpen() && m_textEditorPanel->IsSelectMode();
    // Annotating needs nothing but the forwarded move; the drag and the pixel value below are left
    // out.
    if (doc->GetCurrentAnnotationMode() && !selecting) {
        if (inside)
            PassToControl(WM_MOUSEMOVE, flags, point);
        CKDFormView::OnMouseMove(flags, point);
        return;
    }
    if (m_pGreyLevelDlg && m_pGreyLevelDlg->GetSafeHwnd())
        m_pGreyLevelDlg->FadeForMouse(100);
    // Scrolls by the step since the last move, not since the click: from 100, 80 to 104, 77 is 4
    // and -3. Storing the position each time keeps earlier steps from being counted again.
    if (GetCapture() == this && !TrackerActive(doc->GetCurrentAreaTracker())) {
        m_imageControl->ScrollBy(point.x - m_lastMouseX, point.y - m_lastMouseY);
        m_lastMouseX = point.x;
        m_lastMouseY = point.y;
        return;
    }
    CFrameWnd* top = DYNAMIC_DOWNCAST(CFrameWnd, GetTopLevelParent());
    if (doc->IsCurrentFrameComplete()) {
        if (inside) {
            PassToControl(WM_MOUSEMOVE, flags, point);
            const CRect inner = ControlInnerRect();
            const CPoint at = m_imageControl->ClientToImage(POINT{point.x - inner.left, point.y - inner.top});
            const CBaseDib* source = doc->GetCurrentDib()->GetImage();
            QString text;
            int w = 0, h = 0;
            doc->GetCurrentImageSize(w, h);
            // The control can be larger than the picture, so the point is checked against the
            // image size before GetPixel reads there.
            if (source && at.x >= 0 && at.y >= 0 && at.x < w && at.y < h) {
                text = ImageFrameHost().LoadText(858);
                // Text 858 is the format string itself: its placeholders have to match the column,
                // the row and the pixel value, in this order.
                text = QString::asprintf(text.toLatin1().constData(), int(at.x), int(at.y), source->GetPixel(at.x, at.y));
            }
            // The status line is left alone while an automatic exposure area is being chosen.
            if (top && !doc->GetAutoExpoAreaTracker() && !m_pAutoExpoAreaWnd)
                top->SetMessageText(text);
            if (IsPanelVisible(m_multiplexPanel3.get()))
                m_multiplexPanel3->RefreshIfChanged(true);
            // An exact comparison: Shift must be the only key or button held, so the tip does not
            // appear during a click.
            if (flags == MK_SHIFT && !text.isEmpty()) {
                CWnd::SetCursor(LoadStandardCursor(IDC_CROSS));
                CPoint screen = point;
                ClientToScreen(&screen);
                ShowTrackTip(screen.x + 10, screen.y + 10, text);
                m_trackTipShownNow = true;
            }
        } else if (top) {
            top->SetMessageText(QString());
        }
    }
    if (!m_trackTipShownNow)
        DestroyTrackTip();
    CKDFormView::OnMouseMove(flags, point);
}

void CImageView::OnLButtonUp(UINT flags, CPoint point)
{
    CImagesDoc* doc = GetImagesDoc();
    if (oz::acqview::HasCurrentImage(doc) && m_imageControl->GetSafeHwnd()) {
        // The conditions match those under which OnLButtonDown took the capture, so only a drag of
        // this view is ended.
        if (!m_imageControl->IsFitToWindow() &&
            (m_imageControl->IsHScrollVisible() || m_imageControl->IsVScrollVisible()) && GetCapture() == this)
            ReleaseCapture();
        if (InsideControl(point))
            PassToControl(WM_LBUTTONUP, flags, point);
        // Undoes the Ctrl mode set by OnLButtonDown, so the editor's select mode lasts for one
        // click.
        if (doc->GetCurrentAnnotationMode() && doc->m_ctrlClickMode) {
            doc->m_ctrlClickMode = 0;
            if (m_textEditorPanel->GetSafeHwnd())
                m_textEditorPanel->ClearSelectMode();
        }
    }
    CKDFormView::OnLButtonUp(flags, point);
}

void CImageView::OnRButtonDown(UINT flags, CPoint point)
{
    CImagesDoc* doc = GetImagesDoc();
    // The right button reaches the control only while annotating; the base class gets it in any
    // case.
    if (oz::acqview::HasCurrentImage(doc) && m_imageControl->GetSafeHwnd() && doc->GetCurrentAnnotationMode() &&
        InsideControl(point))
        PassToControl(WM_RBUTTONDOWN, flags, point);
    CKDFormView::OnRButtonDown(flags, point);
}

BOOL CImageView::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    if (m_imageControl->GetSafeHwnd()) {
        RECT inner{};
        // Unlike the other mouse handlers, this one compares with the control's own rectangle and
        // passes the point on unconverted.
        m_imageControl->GetInnerRect(inner);
        if (CRect(inner).PtInRect(point))
            return m_imageControl->OnMouseWheel(flags, delta, point);
    }
    return CKDFormView::OnMouseWheel(flags, delta, point);
}

// ---------------------------------------------------------------- messages

LRESULT CImageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The number of a registered message is assigned at run time, so it cannot be a case label and
    // is compared in the default branch. Registering the same text elsewhere gives the same
    // number.
    static const UINT frameMessage = RegisterWindowMessage(QStringLiteral("UserDefMsg"));
    switch (message) {
    case WM_VIEW_DISPLAY_RANGE: return OnDisplayRange(wParam, lParam);
    case WM_VIEW_PROCESSING: return OnProcessingCommand(wParam, lParam);
    case WM_VIEW_DISPLAY_COMMAND: return OnDisplayCommand(wParam, lParam);
    case WM_VIEW_PALETTE_DESIGN: return OnPaletteDesignChanged(wParam, lParam);
    case WM_VIEW_SELECT_IMAGE: return OnSelectImage(wParam, lParam);
    case WM_VIEW_KINETICS_AREA: return OnKineticsArea(wParam, lParam);
    case WM_VIEW_COMMAND: return OnViewCommand(wParam, lParam);
    case WM_VIEW_IMAGE_LIST_PICK: return OnImageListPick(wParam, lParam);
    case WM_VIEW_ACQUISITION: return OnAcquisitionCommand(wParam, lParam);
    case WM_VIEW_COOLING_END: return OnCoolingWaitEnd(wParam, lParam);
    case WM_VIEW_CAMERA_EVENT: return OnCameraEvent(wParam, lParam);
    case WM_VIEW_NO_RESPONSE_CHECK: return OnNoResponseCheck(wParam, lParam);
    case WM_VIEW_CAMERA_GRAB_ERROR: return OnCameraGrabError(wParam, lParam);
    default:
        if (message == frameMessage)
            return OnFrameReady(wParam, lParam);
        break;
    }
    return CKDFormView::WindowProc(message, wParam, lParam);
}

const CCommandMap* CImageView::GetCommandMap() const
{
    using M = CCommandMapOf<CImageView>;
    // Built once and shared by all views of this class. Commands not listed here are looked up in
    // the base class's map.
    static const CCommandMap map({
        M::Command(ID_IMAGE_BUTTON, &CImageView::OnImageButton),
        M::Command(ID_PREVIOUS_IMAGE, &CImageView::OnPreviousImage),
        M::Command(ID_NEXT_IMAGE, &CImageView::OnNextImage),
        M::Command(ID_FIRST_IMAGE, &CImageView::OnFirstImage),
        M::Command(ID_LAST_IMAGE, &CImageView::OnLastImage),
        M::Command(ID_CLOSE_ALL_IMAGES, &CImageView::OnCloseAllImages),
        M::Command(ID_IMAGE_LIST, &CImageView::OnImageList),
        M::Command(ID_FILE_SAVE_AS, &CImageView::OnFileSaveAs),
        M::Command(ID_FILE_SAVE, &CImageView::OnFileSave),
        M::Command(ID_EDIT_UNDO, &CImageView::OnEditUndo),
    }, CKDFormView::GetCommandMap());
    return &map;
}
