// The analysis window's side of the molecular-weight result, dendrogram and
// matrix pages (group 2 actions), of the lane selection dialog they open, of
// the result pane's dendrogram display choices and of the value editor on
// the master list.
#include "analysis/mw/MWLaneSelectionDlg.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwComparisonActions.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/FunctionDialog.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DeferredClose.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/services/Services.h"
#include "platform/services/CommonDialogs.h"

namespace lanix {

namespace {

constexpr UINT kLaneWord = 179;       // "Lane"
constexpr UINT kMasterFilter = 171;   // "Master files (*.MAS)"

} // namespace

// Records the step, saves and then releases button 4 on the pages. The result of SaveAnalysisAs is
// not looked at, so the buttons are released in the same way whether or not a file was written.
void SaveAnalysisFromPage(CFormImageView& view, WPARAM wParam)
{
    CImageDoc* doc = view.GetDocument();
    if (!doc)
        return;
    doc->m_analysisTrace.RecordStep(int(wParam), 255);
    doc->SaveAnalysisAs();
    // The save buttons of every page show closed again.
    if (CFunctionsFormView* panel = view.GetFunctionsView())
        for (int slot = 0; slot < CFunctionsFormView::kSlotCount; ++slot)
            if (CFunctionDialog* page = panel->GetPage(slot))
                page->SetActionActive(4, false);
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// One call both opens and closes the dialog. When one is open, the call only closes it, even if
// another purpose was asked for; a further call is needed to open the dialog for that purpose.
void CFormImageView::ToggleLaneSelection(int purpose, CMwAnalyse& mw)
{
    CFunctionsFormView* panel = GetFunctionsView();
    // The page whose action button 0 opened the dialog, by purpose.
    const auto closePage = [panel](int which) {
        if (!panel)
            return;
        if (which == CMWLaneSelectionDlg::kResultTable)
            panel->SetSelectLanesActionActive(false);
        else if (which == CMWLaneSelectionDlg::kMatrix)
            panel->SetMatrixLanesActionActive(false);
        else
            panel->SetDendroLanesActionActive(false);
    };
    if (m_pLaneSelectionDlg) {
        // The button to release belongs to the open dialog, so its own purpose is asked rather
        // than the argument, and asked before the dialog is given up for closing.
        closePage(m_pLaneSelectionDlg->GetPurpose());
        CloseDialogLater(m_pLaneSelectionDlg);
        return;
    }
    // A reference into the analysis, only read here. The selection goes back into it through the
    // list actions 25 to 33.
    const std::vector<uint8_t>& flags = LaneSelectionOf(purpose, mw);
    m_pLaneSelectionDlg = new CMWLaneSelectionDlg(this);
    m_pLaneSelectionDlg->Create(uint16_t(purpose), this, this);
    CGelmoraApp* app = GetGelmoraApp();
    const std::vector<QString> lines =
        SMwComparisonActions::LaneListTexts(mw, app ? app->LoadText(kLaneWord) : QStringLiteral("Lane"));
    for (size_t i = 0; i < lines.size(); ++i) {
        m_pLaneSelectionDlg->AddLane(lines[i]);
        // The line has to be added before it can be selected. The flags may be shorter than the
        // lane list: with 5 lanes and 3 flags, lanes 4 and 5 start unselected.
        if (i < flags.size() && flags[i])
            m_pLaneSelectionDlg->SelectLane(int(i), true);
    }
    // The pages of group 2 count from 0 here, whereas mw.step has 2 for the dendrogram page. The
    // number is used only to find the button beside which the dialog is placed.
    const uint8_t step = purpose == CMWLaneSelectionDlg::kResultTable ? 0
                         : purpose == CMWLaneSelectionDlg::kDendrogram ? 1
                                                                      : 2;
    if (panel && panel->GetSafeHwnd()) {
        const CRect r = panel->GetHintRect(2, step, 0);
        m_pLaneSelectionDlg->SetPlacement(r.left, r.top, r.right, r.bottom, true);
        m_pLaneSelectionDlg->ApplyPlacement();
    }
    m_pLaneSelectionDlg->ShowWindow(SW_SHOW);
}

// Returns the stored vector itself, not a copy, because the list actions change it in place. A
// purpose that is neither the result table nor the matrix gets the dendrogram's selection.
std::vector<uint8_t>& CFormImageView::LaneSelectionOf(int purpose, CMwAnalyse& mw)
{
    if (purpose == CMWLaneSelectionDlg::kResultTable)
        return mw.results.laneFlags;
    return purpose == CMWLaneSelectionDlg::kMatrix ? mw.secondMatching.laneSelection : mw.firstMatching.laneSelection;
}

// Each case takes its setting from the panel or the result pane, stores it in the analysis and
// refreshes the results. Cases that break share the image repaint at the end; those that return 1
// repaint the image themselves. 0 means that the view or the analysis was not ready and nothing
// was done. Without a panel the stored settings stay and most refreshes still run.
LRESULT CFormImageView::OnMwComparisonAction(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    CAnalyse* a = GetAnalyse();
    if (!a || !a->mw || !m_bViewReady || !GetAnalysisFrame())
        return 0;
    CMwAnalyse& mw = *a->mw;
    CFunctionsFormView* panel = GetFunctionsView();
    CFormResView* pane = GetResultView();
    CMwDendroParam& dendro = mw.firstMatching;
    CMwDendroParam& matrix = mw.secondMatching;
    // The action code is the upper half of lParam: 0x00150000 gives 21. The cast to unsigned comes
    // before the shift so that a set top bit cannot make the code negative.
    const int action = int(uint32_t(lParam) >> 16);
    // The matching refresh of a block's display (the dendrogram's flag, or 1).
    const auto matching = [this](int mode) {
        RefreshResultView(mode, false);
        UpdateResultPane(false);
    };
    const size_t lanes = mw.lanes.size();
    // The dialog lists one line per lane.
    const auto laneList = [this, lanes] {
        // Without an open dialog the list stays empty instead of holding one false per lane.
        // TakeSelection gets the lane count separately.
        std::vector<bool> on;
        if (m_pLaneSelectionDlg)
            for (size_t i = 0; i < lanes; ++i)
                on.push_back(m_pLaneSelectionDlg->IsLaneSelected(int(i)));
        return on;
    };

    switch (action) {
    case 0:
        if (panel)
            mw.results.displayOrder = panel->GetDisplayOrder() != 0 ? 1 : 0;
        RefreshResultView(0, false);
        break;
    case 1:
        if (panel)
            mw.results.tolerance = double(panel->GetResultTolerance());
        RefreshResultView(0, false);
        break;
    case 4: ToggleLaneSelection(CMWLaneSelectionDlg::kResultTable, mw); break;
    case 5: mw.detection.showMolecularWeights = mw.detection.showMolecularWeights ? 0 : 1; break;
    case 6: {
        // The dialog works on an int copy, and the 16-bit field is written only when the question
        // was answered. The button is released in both cases.
        int height = mw.detection.labelFontHeight;
        if (AskLabelFontSize(height))
            mw.detection.labelFontHeight = int16_t(height);
        if (panel)
            panel->SetFontSizeActionActive(false);
        break;
    }
    case 7:
        if (panel)
            dendro.method = panel->GetDendroMethod();
        matching(dendro.view);
        m_image.Invalidate(FALSE);
        return 1;
    case 8:
        if (panel)
            dendro.tolerance = panel->GetDendroTolerance();
        matching(dendro.view);
        break;
    case 9:
        if (panel)
            dendro.toleranceTarget = panel->GetDendroToleranceTarget();
        matching(dendro.view);
        break;
    case 10:
        if (panel)
            dendro.coefficient = panel->GetDendroCoefficient();
        matching(dendro.view);
        break;
    case 11:
    case 17: {
        // Action 11 is the dendrogram's alone, while 17 serves both pages and goes by the current
        // step. So 17 at step 2 changes the dendrogram block, and 17 at step 3 the matrix block.
        const bool dendroPage = action == 11 || mw.step == 2;
        const uint8_t choice = pane ? pane->GetDendroDisplay() : 255;
        // ApplyDisplayChoice returns the refresh mode, so the choice must be stored before the
        // refresh and the matching helper is not used with a mode read earlier.
        RefreshResultView(SMwComparisonActions::ApplyDisplayChoice(dendroPage ? dendro : matrix, choice, !dendroPage),
                          false);
        UpdateResultPane(false);
        m_image.Invalidate(FALSE);
        return 1;
    }
    case 12:
    case 18: {
        const bool dendroPage = action == 12 || mw.step == 2;
        CMwDendroParam& block = dendroPage ? dendro : matrix;
        block.distanceDisplay = pane ? pane->GetDendroValueKind() : 255;
        matching(dendroPage ? dendro.view : 1);
        break;
    }
    case 13:
        if (panel)
            matrix.method = panel->GetMatrixMethod();
        matching(1);
        m_image.Invalidate(FALSE);
        return 1;
    case 14:
        if (panel)
            matrix.tolerance = panel->GetMatrixTolerance();
        matching(1);
        break;
    case 15:
        if (panel)
            matrix.toleranceTarget = panel->GetMatrixToleranceTarget();
        matching(1);
        break;
    case 16:
        if (panel)
            matrix.coefficient = panel->GetMatrixCoefficient();
        matching(1);
        break;
    case 19: {
        QString path;
        CGelmoraApp* app = GetGelmoraApp();
        oz::CFileDialogRequest request;
        request.open = true;
        request.filter = app ? app->LoadText(kMasterFilter) : QString();
        request.initialFolder = app ? app->GetImageFolder() : QString();
        request.flags = oz::OFN_HIDEREADONLY | oz::OFN_FILEMUSTEXIST;
        oz::CFileDialogAnswer answer;
        // The list of paths is tested as well as the answer, because front() below must not be
        // called on an empty list.
        const bool chosen = oz::CommonDialogService().File(request, answer) && !answer.paths.isEmpty();
        // The next list is looked for where this one was chosen.
        if (chosen && app)
            app->RememberFolderOf(answer.paths.front());
        // When loading fails, the assignments and the results are left alone. After a successful
        // load the assignments are checked first, so that the refresh works with the new values.
        if (chosen && matrix.master.LoadValuesOrTell(answer.paths.front())) {
            matrix.master.CheckAssignments(mw, false);
            matching(1);
        }
        break;
    }
    case 20:
    case 22: {
        // The modal editor runs its own message loop, so actions can arrive here while it is open.
        // This test keeps a second editor from being opened over the first.
        if (!m_pValueEditorDlg) {
            CValuEditorDlg editor(2, matrix.master.values, CValuEditorDlg::kMaster, this, mw.molecularWeightsOn ? 0 : 1,
                                  this);
            // The editor lives on the stack. Its address is published only for the length of
            // DoModal, where action 34 uses it, and has to be cleared before the object goes out
            // of scope.
            m_pValueEditorDlg = &editor;
            const INT_PTR answer = editor.DoModal();
            m_pValueEditorDlg = nullptr;
            if (answer == IDOK) {
                matrix.master.SetValues(editor.GetValues());
                matrix.master.CheckAssignments(mw, false);
                matrix.master.typedValues = 1;
                matching(1);
            }
            if (action == 22 && panel)
                panel->SetEditMasterActionActive(false);
        }
        break;
    }
    case 21:
    case 23: {
        // Must be read before the toggle, which changes the pointer. The results are refreshed on
        // opening only.
        const bool opening = m_pLaneSelectionDlg == nullptr;
        // The action code itself serves as the purpose here, so 21 and 23 have to agree with the
        // purpose constants of the dialog.
        ToggleLaneSelection(action, mw);
        if (opening)
            RefreshResultView(action == 21 ? 1 : dendro.view, false);
        if (a->type != 1) {
            if (pane)
                pane->ShowDendroDialog();
            Invalidate(TRUE);
        }
        break;
    }
    case 24:
        if (panel)
            matrix.master.markerLane = panel->GetCompareLane();
        matching(1);
        m_image.Invalidate(FALSE);
        return 1;
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33: {
        // Nine codes form three purposes of three kinds each. For 29, (29 - 25) % 3 is 1, so all
        // lanes, and 29 is not above 30, so the dendrogram. For 33 the remainder is 2, so no
        // lanes, and the purpose is the matrix.
        const int kind = (action - 25) % 3;   // 0 the list, 1 all, 2 none
        const int purpose = action <= 27   ? CMWLaneSelectionDlg::kResultTable
                            : action <= 30 ? CMWLaneSelectionDlg::kDendrogram
                                           : CMWLaneSelectionDlg::kMatrix;
        std::vector<uint8_t>& flags = LaneSelectionOf(purpose, mw);
        if (kind == 0)
            SMwComparisonActions::TakeSelection(flags, lanes, laneList());
        else
            SMwComparisonActions::SetAll(flags, lanes, kind == 1);
        if (purpose == CMWLaneSelectionDlg::kResultTable)
            RefreshResultView(0, false);
        else
            matching(purpose == CMWLaneSelectionDlg::kMatrix ? 1 : dendro.view);
        break;
    }
    case 34:
        // Reached while the modal editor of actions 20 and 22 is running. The values are taken
        // from the editor as they stand, before it is closed with OK.
        if (m_pValueEditorDlg) {
            SMwComparisonActions::SaveEditedList(mw, matrix.master, m_pValueEditorDlg->GetValues(),
                                                 m_pValueEditorDlg->GetSavedPath());
            UpdateResultPane(false);
        }
        break;
    case 37:
        if (panel) {
            mw.results.unitKind = panel->GetUnitIndex();
            // The stored value is written back so that the panel shows what the analysis holds.
            panel->SetUnitIndex(mw.results.unitKind);
        }
        RefreshResultView(0, false);
        break;
    default: break;   // 2, 3, 35, 36, above 37 and 255 only repaint
    }
    m_image.Invalidate(FALSE);
    return 1;
}

} // namespace lanix
