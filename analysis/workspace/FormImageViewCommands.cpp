// The analysis image pane's commands: the image tool strip (WM_USER + 5), the
// display-range changes (WM_USER + 6), the result tool bar (WM_USER + 9), the
// palette editor's changes (WM_USER + 22), the result grid's selection
// (WM_USER + 26), and the image's audit commands.
#include "analysis/workspace/FormImageView.h"
#include "analysis/tools/SpreadsheetExport.h"
#include "analysis/tools/GridModel.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/ui/RectTracker.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/tools/Commentaire.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/CalibrationCurveDlg.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FormResViewDialog.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowDC.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

namespace lanix {

namespace {

// Without an application object this yields an empty string, so callers need no null check of
// their own.
QString Text(UINT id)
{
    CGelmoraApp* app = GetGelmoraApp();
    return app ? app->LoadText(id) : QString();
}

QString ProductName()
{
    CGelmoraApp* app = GetGelmoraApp();
    return app ? app->GetProductName() : QString();
}

// The request carries the string's id beside the loaded text, so the message box service receives
// both.
void ShowBox(UINT textId, const QString& caption, UINT type)
{
    oz::CMessageBoxRequest box;
    box.text = Text(textId);
    box.caption = caption;
    box.type = type;
    box.textId = textId;
    oz::MessageBoxService().Show(box);
}

// The folder of a chosen path (drive and folder, upper case).
QString RememberedFolder(const QString& path) { return QFileInfo(path).absolutePath().toUpper(); }

} // namespace

// Without an application or a main frame nobody can be asked, and the right counts as granted.
// Otherwise the frame's answer for this right number decides.
bool CFormImageView::CheckRight(int right) const
{
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return !frame || frame->CheckUserRight(right, true);
}

void CFormImageView::UpdateAllDocumentViews()
{
    // A null sender means that no view is skipped, so this pane is updated along with the
    // document's other views.
    if (CImageDoc* doc = GetDocument())
        doc->UpdateAllViews(nullptr);
}

// Falls back to palette code 1 when there is no application object. OnDisplayChange uses the
// result in place of an incoming code 1.
int CFormImageView::CommandLinePalette()
{
    CGelmoraApp* app = GetGelmoraApp();
    return app ? app->GetPaletteCode() : 1;
}

// ---------------------------------------------------------------- WM_USER + 5

LRESULT CFormImageView::OnToolbarCommand(WPARAM code, LPARAM lParam)
{
    switch (code) {
    case kOpFitToWindow: ToggleFitToWindow(); break;
    // A non-zero lParam prints, zero opens the preview.
    case kOpPrint: PrintPane(lParam != 0); break;
    case 3: {
        // A 3-D view's own preview: only that view prints.
        if (GetGelmoraApp() && oz::PrinterService().HasDefaultPrinter())
            OnFilePrintPreview();
        break;
    }
    case kOpOptimalDisplay: ToggleOptimalDisplay(); break;
    case kOpHelp:
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(198);
        break;
    case kOpNewWindow:
        if (CAnalyse* a = GetAnalyse()) {
            a->InitAnalysis(true);
            RedrawImagePane(true);
        }
        break;
    case kOpZoom: ApplyZoom(int(lParam)); break;
    case kOpClipboard: CopyPane(); break;
    case kOpSaveScreen: SaveScreen(); break;
    case kOpPolarity: EditPolarity(int(lParam)); break;
    case kOpToolsHidden:
        // The toggle would open the dialog if none were there. The test limits this code to the
        // case where a dialog is open and can be closed.
        if (m_pGreyLevelDlg)
            ToggleOptimalDisplay();
        break;
    default: break;
    }
    return 0;
}

// Flips the mode first, since the zoom edit, overlay rectangle and layout that follow are all
// worked out from the new mode. The zoom edit is enabled just while the image is not fitted to the
// window.
void CFormImageView::ToggleFitToWindow()
{
    m_image.SetFitToWindow(!m_image.IsFitToWindow());
    m_toolbar.EnableZoomEdit(!m_image.IsFitToWindow());
    m_image.UpdateOverlayRect();
    LayoutImagePane();
    ScrollToAnalysis();
    m_image.Invalidate(TRUE);
}

// An explicit zoom factor and fit-to-window exclude each other. Fitting is therefore switched off,
// and the zoom edit enabled, before the percentage is set. The percentage is passed on as
// received, without a range check here.
void CFormImageView::ApplyZoom(int percent)
{
    if (m_image.IsFitToWindow()) {
        m_image.SetFitToWindow(false);
        m_toolbar.EnableZoomEdit(true);
        m_image.UpdateOverlayRect();
    }
    m_image.SetZoomPercent(percent);
    LayoutImagePane();
    m_image.Invalidate(TRUE);
}

void CFormImageView::PrintPane(bool print)
{
    // Both printing and the preview need a default printer, so the test comes before the choice
    // between them and the user is told when there is none.
    if (!oz::PrinterService().HasDefaultPrinter()) {
        ShowBox(377, ProductName(), MB_OK);
        return;
    }
    if (print)
        SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    else
        OnFilePrintPreview();
}

void CFormImageView::CopyPane()
{
    // The background-subtraction profile and the calibration curve copy
    // themselves once their dialogs are built; the image as shown otherwise.
    CBaseDib shown;
    CClientDC dc(&m_image);
    // The clipboard is touched just when the rendering succeeded, so a failed copy leaves its
    // former content in place.
    if (m_image.CopyToBitmap(&dc, &shown))
        m_image.CopyToClipboard(this, &shown);
}

// Writes the image as the pane shows it, not the document's pixel data: the image control is
// rendered into a bitmap, copied into a CDib and saved from there. Cancelling the file dialog ends
// the method before anything is rendered.
void CFormImageView::SaveScreen()
{
    CGelmoraApp* app = GetGelmoraApp();
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = Text(296);
    request.filterIndex = 1;
    request.defaultExt = QStringLiteral("Bmp");
    request.initialFolder = app ? app->GetImageFolder() : QString();
    if (const CImageDoc* doc = GetDocument())
        request.fileName = doc->SuggestedFileName(request.defaultExt);
    request.flags = oz::OFN_OVERWRITEPROMPT;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return;
    QString path = answer.paths.front();
    // Tests the file name alone, so a dot in a folder name does not count. "gel" becomes
    // "gel.Bmp", while "gel.1" already has a dot and stays as typed.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".") + request.defaultExt;
    CBaseDib rendered;
    CClientDC dc(&m_image);
    if (!m_image.CopyToBitmap(&dc, &rendered) || !rendered.Lock())
        return;
    CDib shown;
    // Source and target have the same size, so nothing is scaled. The copy brings the rendered
    // pixels into a CDib, whose SaveImageFile writes the file below.
    shown.MakeScaledCopy(rendered, 0, 0, rendered.GetWidth(), rendered.GetHeight(), false);
    // Type 3 of the image types: the 8-bit bitmap file.
    if (shown.SaveImageFile(path, 3, false, nullptr, false, nullptr, nullptr, nullptr, nullptr, false, -1) !=
        CDib::kSaveWritten)
        ShowBox(231, Text(232), MB_OK | MB_ICONWARNING);
}

void CFormImageView::EditPolarity(int rightEdge) { EditBandPolarity(rightEdge); }

// ---------------------------------------------------------------- optimal display

LRESULT CDisplayRangeRelay::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Stands between the grey level dialog and the pane. Codes 0, 1 and 3 go on to the pane as
    // display changes and the pane's result is returned. Other codes end here, among them 2, which
    // in OnDisplayChange deletes the dialog.
    if (message == WM_USER + 4) {
        if ((wParam == 0 || wParam == 1 || wParam == 3) && m_pPane && m_pPane->GetSafeHwnd())
            return m_pPane->SendMessage(WM_DISPLAY_CHANGE, wParam, lParam);
        return 0;
    }
    // Swallowed, because the pane itself uses this message number for its tool strip commands.
    if (message == WM_USER + 5)
        return 0;
    return CWnd::WindowProc(message, wParam, lParam);
}

// Stores the automatic levels in m_nDisplayMin and m_nDisplayMax for the caller to use. Without an
// image both keep their former values; ToggleOptimalDisplay reads -1 in both as "not computed
// yet".
void CFormImageView::ComputeDisplayRange()
{
    CImageDoc* doc = GetDocument();
    CDib* image = doc ? doc->GetImage() : nullptr;
    if (!image)
        return;
    int low = 0, high = 0;
    image->ComputeAutoLevels(&low, &high, 0, false, false, false, false);
    m_nDisplayMin = low;
    m_nDisplayMax = high;
}

// Opens the grey level dialog, or closes it when it is already open. The dialog is modeless: it
// stays in m_pGreyLevelDlg after this method returns, and its changes come back through
// m_displayRelay to OnDisplayChange.
void CFormImageView::ToggleOptimalDisplay()
{
    CImageDoc* doc = GetDocument();
    CDib* image = doc ? doc->GetImage() : nullptr;
    if (!image)
        return;
    // 24-bit images are refused with a message before any dialog or button state changes.
    if (image->GetBitCount() == 24) {
        ShowBox(174, ProductName(), MB_OK);
        return;
    }
    if (m_pGreyLevelDlg) {
        // Closing goes through the message rather than straight to CloseGreyLevelDialog, so the
        // common end of OnDisplayChange, which updates the other views in the enhancement window,
        // runs as well.
        SendMessage(WM_DISPLAY_CHANGE, 2, 0);
        return;
    }
    m_toolbar.SetOptimalDisplayState(true);
    auto* dialog = new CDlgSelGreyLevel(this);
    // The member is set before the window is created. From here the pane owns the dialog, and
    // either the failure branch below or CloseGreyLevelDialog deletes it.
    m_pGreyLevelDlg = dialog;
    if (CGelmoraApp* app = GetGelmoraApp())
        dialog->SetBackgroundColor(app->GetDefaultColour(448));
    // The relay is an invisible child window of zero size. It is created on the first opening and
    // kept, so later openings reuse it.
    if (!m_displayRelay.GetSafeHwnd())
        m_displayRelay.Create(QString(), QString(), WS_CHILD, CRect(0, 0, 0, 0), this, 0xFFFE);
    dialog->SetView(&m_displayRelay);
    dialog->SetToolbarWindow(&m_toolbar);
    dialog->SetDefaultPalette(doc->m_nPaletteCode);
    CAnalyse* a = GetAnalyse();
    // Mode 0 is chosen when the molecular-weight or optical-density analysis has its background
    // subtracted. Other analysis types, or no analysis at all, keep mode 1.
    uint8_t mode = 1;
    if (a && a->type == CAnalyse::MolecularWeight && a->mw)
        mode = a->mw->background.subtracted ? 0 : 1;
    else if (a && a->type == CAnalyse::OpticalDensity && a->od)
        mode = a->od->background.subtracted ? 0 : 1;
    dialog->SetOptionMode(mode);
    // The automatic range is computed once and then reused for later openings. Code 1 of
    // OnDisplayChange recomputes it.
    if (m_nDisplayMin == -1 && m_nDisplayMax == -1)
        ComputeDisplayRange();
    m_image.Invalidate(TRUE);
    dialog->SetFullScale(image->GetFullScale());
    // A failed creation must undo all three earlier steps: the object, the member and the pressed
    // button. A pointer left behind would make the next toggle try to close a dialog that does not
    // exist.
    if (!dialog->Create()) {
        delete dialog;
        m_pGreyLevelDlg = nullptr;
        m_toolbar.SetOptimalDisplayState(false);
        return;
    }
    // Hands over two pairs: the levels the image has now, and the automatic range held by the
    // pane.
    dialog->SetDisplayRange(image->GetLow(), image->GetHigh(), m_nDisplayMin, m_nDisplayMax, image->GetGamma(), false,
                            false, false);
    dialog->Layout(28);
    dialog->ShowWindow(SW_SHOW);
}

// The window is destroyed before its object is deleted, and the member is cleared so that a second
// call returns at once. The tool strip button is released last.
void CFormImageView::CloseGreyLevelDialog()
{
    if (!m_pGreyLevelDlg)
        return;
    if (m_pGreyLevelDlg->GetSafeHwnd())
        m_pGreyLevelDlg->DestroyWindow();
    delete m_pGreyLevelDlg;
    m_pGreyLevelDlg = nullptr;
    m_toolbar.SetOptimalDisplayState(false);
}

// ---------------------------------------------------------------- WM_USER + 6

LRESULT CFormImageView::OnDisplayChange(WPARAM code, LPARAM lParam)
{
    oz::CWaitCursor wait;
    CImageDoc* doc = GetDocument();
    CDib* image = doc ? doc->GetImage() : nullptr;
    // A case that lacks its image, document or dialog breaks out early but still reaches the view
    // update below the switch.
    switch (code) {
    case 0:
        if (!m_pGreyLevelDlg || !image)
            break;
        {
            int low = 0, high = 0;
            // Code 0 takes levels and gamma from the open dialog.
            m_pGreyLevelDlg->GetRange(low, high);
            const float gamma = m_pGreyLevelDlg->GetGamma();
            // The document's image and its source image get the same levels and gamma, so the two
            // do not drift apart in display. The source image may be missing, hence the null test
            // in the loop.
            for (CDib* dib : {image, doc->GetSourceImage()}) {
                if (!dib)
                    continue;
                dib->SetLevels(low, high);
                dib->SetGamma(gamma);
                dib->RebuildDisplay(false, false);
            }
            // Bound again after the rebuild, so that the pane paints from the new display data.
            BindImage();
            m_image.Invalidate(TRUE);
            UpdateResultPane(false);
        }
        break;
    case 1:
        if (!image)
            break;
        // Code 1 returns to freshly computed automatic levels. Gamma is not set here, unlike in
        // code 0.
        ComputeDisplayRange();
        image->SetLevels(m_nDisplayMin, m_nDisplayMax);
        image->RebuildDisplay(false, false);
        BindImage();
        m_image.Invalidate(TRUE);
        // With no analysis the result pane is left alone. UpdateResultPane by itself skips just
        // the enhancement type and would repaint in that case.
        if (CAnalyse* a = GetAnalyse(); a && a->type != CAnalyse::Enhancement)
            UpdateResultPane(false);
        break;
    case 2: CloseGreyLevelDialog(); break;
    case 3:
        // The palette itself is the enhancement tools' (SetPalette); here
        // the code reaches the document and the display is rebuilt.
        if (doc) {
            // An lParam of 1 stands for the application's own palette code and is replaced by it;
            // other values are stored as they come.
            doc->m_nPaletteCode = lParam == 1 ? CommandLinePalette() : int(lParam);
            BindImage();
            m_image.Invalidate(TRUE);
        }
        break;
    default: break;
    }
    // In the enhancement window several views show the same document, so the change has to reach
    // them too. In other windows the repaints done above are enough.
    if (dynamic_cast<CImageEnhSplitter*>(GetParentFrame()))
        UpdateAllDocumentViews();
    return 0;
}

// ---------------------------------------------------------------- WM_USER + 9, + 22, + 26

LRESULT CFormImageView::OnResultToolbar(WPARAM code, LPARAM)
{
    // 253: the result grid to the spreadsheet program, when the pane shows
    // its grid; 254: the result export.
    if (code == 254) {
        ExportResults();
    } else if (code == 253) {
        if (CFormResView* result = GetResultView(); result && result->GetContent() == CFormResView::kGrid) {
            CGridModel model;
            result->ReadGrid(model);
            VisualExcel(model);
        }
    }
    return 0;
}

LRESULT CFormImageView::OnPaletteChanged(WPARAM, LPARAM)
{
    CImageDoc* doc = GetDocument();
    if (!doc || !m_pPseudoColorDlg)
        return 0;
    // The palette holds 256 entries of 4 bytes. One of any other size is replaced by zeros first,
    // so that the copy below stays within its bounds.
    if (doc->m_palette.size() != 1024)
        doc->m_palette.assign(1024, 0);
    uint8_t colours[768] = {};
    m_pPseudoColorDlg->GetColorTable(colours, false);
    // Spreads 3-byte colours over 4-byte entries. Colour 2 is read from bytes 6 to 8 and written
    // to bytes 8 to 10; byte 11, the entry's fourth, keeps its value.
    for (int i = 0; i < 256; ++i)
        std::copy_n(colours + 3 * i, 3, doc->m_palette.begin() + 4 * i);
    // The scroll position is read before the new layout and put back after it, so a palette change
    // does not move the visible part of the image.
    const POINT scroll = m_image.GetScrollPosition();
    LayoutImagePane();
    m_image.SetScrollPosition(scroll);
    return 0;
}

LRESULT CFormImageView::OnResultSelection(WPARAM wParam, LPARAM)
{
    CAnalyse* a = GetAnalyse();
    if (!a || !a->mw)
        return 0;
    // The low word is the row and the high word the column: 0x00020005 means row 5, column 2.
    int row = int(LOWORD(wParam));
    int column = int(HIWORD(wParam));
    // 0xFFFF in either word means no cell, and then both become -1, never just one. The last test
    // also catches values wider than 32 bits, such as a sign-extended -1, whose upper part the two
    // words would drop.
    if (row == 0xFFFF || column == 0xFFFF || wParam >= 0xFFFF0000u) {
        row = -1;
        column = -1;
    } else {
        // The cell's text comes from the result pane's grid; the result
        // block turns the cell into a lane and a band.
        a->mw->results.FindCellBand(*a->mw, column, row, m_resultCellText.trimmed());
    }
    // Stored with the column as x and the row as y; (-1, -1) stands for no selection. It is set
    // before the views are updated, so they can draw from the new value.
    m_resultSelection = CPoint(column, row);
    UpdateAllDocumentViews();
    return 0;
}

// ---------------------------------------------------------------- audit commands

void CFormImageView::SaveImage()
{
    if (!CheckRight(0))
        return;
    if (CImageDoc* doc = GetDocument())
        doc->SaveImage();
}

void CFormImageView::OnApproveImage()
{
    CImageDoc* doc = GetDocument();
    if (!doc)
        return;
    // The signature comes first: if it is refused or cancelled, nothing is saved. Saving then
    // needs right 0 as well, the same right that SaveImage asks for.
    if (!doc->SignApproval(this))
        return;
    if (CheckRight(0))
        doc->SaveImage();
}

bool CFormImageView::IsAuditTrailEnabled() const
{
    CGelmoraApp* app = GetGelmoraApp();
    // The right is asked for in audit mode alone, because the test stops at the first part that
    // fails.
    return app && app->IsAuditMode() && CheckRight(3);
}

// ---------------------------------------------------------------- services

void CFormImageView::UpdateResultPane(bool flag)
{
    // An enhancement analysis leaves both panes untouched. With no analysis the method goes on and
    // repaints them.
    CAnalyse* a = GetAnalyse();
    if (a && a->type == CAnalyse::Enhancement)
        return;
    // The calibration curve draws the analysis afresh; the pane's other
    // dialogs repaint from it.
    if (flag && m_pCalibrationDlg && m_pCalibrationDlg->GetSafeHwnd())
        m_pCalibrationDlg->DrawGraph();
    if (CFormResView* result = GetResultView())
        result->Invalidate(TRUE);
    // FALSE repaints without erasing the background first, which avoids flicker.
    Invalidate(FALSE);
}

void CFormImageView::RefreshResultView(int mode, bool flag)
{
    // The request is noted before the pane is tested, so it is kept even when the result pane is
    // not built yet and the method returns early.
    m_resultRequest.mode = mode;
    m_resultRequest.flag = flag;
    CFormResView* result = GetResultView();
    if (!result || !result->GetSafeHwnd() || !result->IsInitialised())
        return;
    result->SetContent(uint8_t(mode), flag ? 1 : 0);
    CAnalyse* a = GetAnalyse();
    // Done before the pane is drawn or filled, so that the output uses the current matching.
    if (a)
        a->RecomputeMatching();
    // The branch follows the content the pane reports after SetContent, not the requested mode. A
    // picture is painted at once through UpdateWindow, a grid is refilled from the analysis, and
    // anything else waits for the next paint.
    if (result->GetContent() == CFormResView::kPicture) {
        result->Invalidate(TRUE);
        result->UpdateWindow();
    } else if (result->GetContent() == CFormResView::kGrid && a) {
        FillResultGrid();
    } else {
        result->Invalidate(TRUE);
    }
}

void CFormImageView::FillResultGrid()
{
    CFormResView* result = GetResultView();
    CAnalyse* a = GetAnalyse();
    if (!result || !a)
        return;
    CGridModel grid;
    int width = 0, height = 0;
    CWindowDC dc(this);
    // The analysis fills the grid model in the same call that measures it against this pane's
    // device context. The model alone is used here; the width and height are not.
    a->GetResultTableSize(&dc, grid, width, height);
    result->LoadGrid(grid);
    result->Invalidate(TRUE);
}

void CFormImageView::SetResultPage(int page)
{
    // Kept even if the pane is not ready yet, as RefreshResultView does with its mode.
    m_resultRequest.page = page;
    CFormResView* result = GetResultView();
    if (!result || !result->GetSafeHwnd() || !result->IsInitialised())
        return;
    switch (page) {
    case 0: result->ShowEmptySlot(); break;
    case 1: result->ShowDendroDialog(); break;
    case 2: result->ShowResultListDialog(); break;
    case 3: result->ShowColonyResultDialog(); break;
    default: result->ShowNoDialog(); break;
    }
}

// Rebuilds the lane list of the result dialog from the record, then restores the selection from
// the record's table lanes. Does nothing while the dialog has no window.
void CFormImageView::RefillResultLanes(const CMwAnalyse& record)
{
    CFormResView* result = GetResultView();
    CFormResViewDialogResults* table = result ? result->ResultListDialog() : nullptr;
    if (!table || !table->GetSafeHwnd())
        return;
    table->LaneList().ResetContent();
    const int count = int(record.lanes.size());
    for (int n = 1; n <= count; ++n)
        table->AddLaneToList(record.GetLaneName(n));
    // Lanes count from 1 and list rows from 0, so lane 3 selects row 2. Lane numbers outside the
    // present count are skipped; with 4 lanes, a stored lane 6 selects nothing.
    for (uint16_t lane : record.separation.tableLanes)
        if (lane >= 1 && lane <= count)
            table->LaneList().SetSel(lane - 1, TRUE);
}

int CFormImageView::GetNoiseDialogLane() const
{
    // 0 means that no noise dialog is open; lanes themselves are numbered from 1.
    return m_pNoiseDlg && m_pNoiseDlg->GetSafeHwnd() ? m_pNoiseDlg->GetSelectedLane() : 0;
}

bool CFormImageView::IsOdStepAvailable(int group, int step) const
{
    CAnalyse* a = GetAnalyse();
    // A grid counts as defined even with an empty lane list; the other modes need at least one
    // lane.
    const bool defined = a && a->od && (a->odMode == COdRectParam::Grid || !a->od->lanes.empty());
    return IsOdStepAvailableFor(group, step, defined);
}

void CFormImageView::ResetPanelSpins()
{
    CFunctionsFormView* panel = GetFunctionsView();
    if (!panel)
        return;
    panel->SetLaneCountRange(0, 100);
    panel->SetLaneGapRange(0, 100);
    // A negative gap is shown as 0. Cast without the limit, -4 would turn into 4294967292.
    if (CAnalyse* a = GetAnalyse(); a && a->mw)
        panel->SetLaneGap(uint32_t(std::max<int32_t>(0, a->mw->frame.laneGap)));
}

void CFormImageView::ShowLaneFrameOnPage()
{
    CFunctionsFormView* panel = GetFunctionsView();
    CAnalyse* a = GetAnalyse();
    if (!panel || !a || a->type != CAnalyse::MolecularWeight || !a->mw)
        return;
    const CKDMwRectTracker& frame = a->mw->frame;
    // The page's edits echo what they are given: the lane count and gap are
    // those of the frame, so the echo changes nothing.
    panel->SetGelOrientation(frame.horizontal ? 0 : 1);
    panel->SetLaneCount(uint32_t(std::max<int32_t>(0, frame.laneCount)));
    panel->SetLaneGap(uint32_t(std::max<int32_t>(0, frame.laneGap)));
    // The slant shown depends on the orientation: slantY for a horizontal frame, slantX for a
    // vertical one.
    panel->SetLaneRotation(frame.horizontal ? frame.slantY : frame.slantX);
}

// Recounts from the colony data and writes both numbers to the function panel. It does not repaint
// the image; RefreshColonyCounts does that.
void CFormImageView::UpdateColonyCounts()
{
    CAnalyse* a = GetAnalyse();
    if (!GetAnalysisFrame() || !a || !a->colonies)
        return;
    int32_t green = 0, red = 0;
    a->colonies->CountColoniesByColour(green, red);
    if (CFunctionsFormView* panel = GetFunctionsView()) {
        panel->SetGreenCount(green);
        panel->SetRedCount(red);
    }
}

void CFormImageView::RefreshColonyCounts(LPARAM action)
{
    CAnalyse* a = GetAnalyse();
    if (!GetAnalysisFrame() || !IsViewReady() || !a || !a->colonies)
        return;
    // The action is in the high word: 0x000B0000 carries 11, which clears the manual colonies,
    // logs the reset and recounts. Any other action just repaints the image.
    if (HIWORD(action) == 11) {
        a->colonies->ClearManualColonies();
        if (CImageDoc* doc = GetDocument())
            doc->m_analysisTrace.LogManualCountReset();
        UpdateColonyCounts();
    }
    m_image.Invalidate(TRUE);
}

// The pane keeps a plain pointer and frees nothing. Annotations made by CreateAnnotation belong to
// the document's list, so the pointer must be changed or cleared when its annotation is removed
// there.
void CFormImageView::SetCurrentAnnotation(CCommentaire* annotation) { m_pEnhAnnotation = annotation; }

void CFormImageView::CreateAnnotation()
{
    CImageDoc* doc = GetDocument();
    CGelmoraApp* app = GetGelmoraApp();
    // While the current annotation has no text yet, no further one is created, so empty
    // annotations do not pile up in the document.
    if (!doc || (m_pEnhAnnotation && m_pEnhAnnotation->GetText().isEmpty()))
        return;
    const CCommentaire* model = app ? app->GetDefaultAnnotation() : nullptr;
    auto annotation = std::make_unique<CCommentaire>();
    // Colour, orientation and font come from the application's default annotation. Without one the
    // new annotation keeps the values it was constructed with.
    if (model) {
        annotation->SetColor(model->GetColor());
        annotation->SetOrientation(model->GetOrientation());
        annotation->SetFont(model->GetLogFont());
    }
    // The pointer is taken before the move, because the unique_ptr is empty once the document's
    // list has taken over the object.
    m_pEnhAnnotation = annotation.get();
    doc->GetAnnotations().Add(std::move(annotation));
}

void CFormImageView::DeleteCropTracker()
{
    m_pEnhCropTracker.reset();
}

namespace {

// One pixel inside the lane rectangle on the side the lanes are cut.
CRect InsetLaneRect(CRect r, bool horizontal)
{
    // A horizontal lane loses its top row, a vertical one its left column: (10, 20, 110, 40)
    // becomes (10, 21, 110, 40) when horizontal and (11, 20, 110, 40) when vertical.
    if (horizontal)
        r.top += 1;
    else
        r.left += 1;
    return r;
}

} // namespace

// Gives the upright box around lane n, counted from 1, or an empty rectangle when there is no such
// lane or outline. It also calls SelectLane on the analysis, so it is more than a query.
CRect CFormImageView::GetLaneRectMw(int n)
{
    CAnalyse* a = GetAnalyse();
    if (n <= 0 || !a || !a->mw || !a->mw->SelectLane(n))
        return CRect();
    const std::vector<MwPoint> outline = a->mw->GetLaneRegion(n);
    if (outline.empty())
        return CRect();
    // Starts from the first point, not from zeros, which would stretch the box to the origin. A
    // slanted vertical lane through (30, 10), (50, 12), (48, 92) and (28, 90) gives (28, 10, 50,
    // 92), and the inset then moves left to 29.
    CRect r(outline.front().x, outline.front().y, outline.front().x, outline.front().y);
    for (const MwPoint& p : outline) {
        r.left = std::min<int32_t>(r.left, p.x);
        r.top = std::min<int32_t>(r.top, p.y);
        r.right = std::max<int32_t>(r.right, p.x);
        r.bottom = std::max<int32_t>(r.bottom, p.y);
    }
    return InsetLaneRect(r, a->mw->frame.horizontal != 0);
}

CRect CFormImageView::GetLaneRectOd(int n)
{
    CAnalyse* a = GetAnalyse();
    if (n <= 0 || !a || !a->od)
        return CRect();
    const MwRect r = a->od->rects.GetLaneRect(*a->od, n);
    if (r.right <= r.left || r.bottom <= r.top)
        return CRect();
    // Asking for a rectangle also makes the lane current, but just after the rectangle has proved
    // non-empty. A failed request leaves the current lane as it was.
    a->od->rects.currentLane = n;
    // The direction is judged from the shape here, not from a frame setting. A lane 100 wide and
    // 20 high counts as horizontal and loses its top row; a square one is treated as vertical.
    return InsetLaneRect(CRect(r.left, r.top, r.right, r.bottom), r.right - r.left > r.bottom - r.top);
}

// Returns false and leaves path untouched when the user cancels. On success path holds the
// complete file name, and the chosen folder is remembered both in the pane and in the application.
bool CFormImageView::AskExportFileName(const QString& filter, const QString& extension, QString& path)
{
    CGelmoraApp* app = GetGelmoraApp();
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = filter;
    request.initialFolder = app ? app->GetImageFolder() : QString();
    request.flags = oz::OFN_OVERWRITEPROMPT;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    path = answer.paths.front();
    // The extension must bring its own dot, as it is appended unchanged: "lanes" with ".csv" gives
    // "lanes.csv". A name that already has a suffix is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += extension;
    m_strExportFolder = RememberedFolder(path);
    // The program's next file dialogs open where this file was chosen.
    if (app)
        app->RememberFolderOf(path);
    return true;
}

void CFormImageView::ApplyDialogFont()
{
    CGelmoraApp* app = GetGelmoraApp();
    CFont* font = app ? app->GetDialogFont() : nullptr;
    // Without an application font the controls keep the font they have.
    if (!font)
        return;
    if (m_toolbar.GetSafeHwnd())
        m_toolbar.SetFont(font);
    // The dialog exists just while optimal display is on, so both the object and its window are
    // tested. It is repainted to show the new font at once.
    if (m_pGreyLevelDlg && m_pGreyLevelDlg->GetSafeHwnd()) {
        m_pGreyLevelDlg->SetFont(font);
        m_pGreyLevelDlg->Invalidate(TRUE);
    }
}

} // namespace lanix
