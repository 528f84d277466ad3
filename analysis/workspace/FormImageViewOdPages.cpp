// The analysis window's side of the optical-density pages (lanes or plate
// grid, background, spot separation, volume reference, calibration and the
// result table) and of the colony counting pages.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/mw/MWDetectParamDlg.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/mw/MwComparisonActions.h"
#include "analysis/mw/MwLaneActions.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdCalibration.h"
#include "analysis/od_colony/OdPageActions.h"
#include "analysis/od_colony/RollingBall.h"
#include "analysis/od_colony/SpotSeparation.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/tools/AutoODGridDefDlg.h"
#include "analysis/tools/DetectParamType.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/CalibrationCurveDlg.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FormResViewDialog.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/services/Services.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace lanix {

namespace {

// These ids name strings that Text() loads from the application. kCopyTooSmall does double duty:
// the message box receives both the loaded text and the id itself.
constexpr UINT kLaneText = 179;        // "Lane"
constexpr UINT kCopyTooSmall = 680;    // "The original rectangle is too small to create new copy"
constexpr UINT kDetectFilter = 297;    // "Detection parameters file (*.DTP)"
constexpr UINT kRangeFilter = 173;     // "Gamme files (*.GAM)"

QString Text(UINT id)
{
    // Without an application object the text comes back empty, so a label or caption built from it
    // loses its words but the action that asked for it still runs.
    CGelmoraApp* app = GetGelmoraApp();
    return app ? app->LoadText(id) : QString();
}

// The plate grid page as the panel's accessors give it; its up-downs are
// reached on the page itself.
class CPanelGridPage : public IGridDefinitionPage
{
public:
    // The adapter keeps a reference to the panel and nothing else, so it must not outlive the
    // panel. The callers build it on the stack for the length of one grid action.
    explicit CPanelGridPage(CFunctionsFormView& panel) : m_panel(panel) {}
    uint8_t GetGridKind() const override { return m_panel.GetGridKind(); }
    int32_t Get(Field f) const override
    {
        // No default label here: a field outside the eight listed falls out of the switch and
        // reads as 0. In Set such a field writes nothing.
        switch (f) {
        case Rows: return m_panel.GetGridRows();
        case Columns: return m_panel.GetGridColumns();
        case RowRotation: return m_panel.GetRowRotation();
        case ColumnRotation: return m_panel.GetColumnRotation();
        case RowGap: return m_panel.GetRowGap();
        case ColumnGap: return m_panel.GetColumnGap();
        case InnerCircle: return m_panel.GetInnerCircle();
        case OuterCircle: return m_panel.GetOuterCircle();
        }
        return 0;
    }
    void Set(Field f, int32_t v) override
    {
        switch (f) {
        case Rows: m_panel.SetGridRows(v); break;
        case Columns: m_panel.SetGridColumns(v); break;
        case RowRotation: m_panel.SetRowRotation(v); break;
        case ColumnRotation: m_panel.SetColumnRotation(v); break;
        case RowGap: m_panel.SetRowGap(v); break;
        case ColumnGap: m_panel.SetColumnGap(v); break;
        case InnerCircle: m_panel.SetInnerCircle(v); break;
        case OuterCircle: m_panel.SetOuterCircle(v); break;
        }
    }
    // The panel offers no accessor for the up-downs' limits, so the slots are searched for the one
    // holding a grid page, and the up-down is taken from that dialog. Slots holding another page,
    // or a grid page without a window yet, are passed over; with no grid page at all nothing
    // happens.
    void SetRange(Field f, int32_t lower, int32_t upper) override
    {
        // The table is indexed by the numeric value of Field, so its order has to follow the
        // enumeration: rows, columns, the two rotations, the two gaps, then the two circles. A
        // field added or moved in IGridDefinitionPage needs the same change here, or a range lands
        // on the wrong up-down.
        static constexpr std::array<UINT, 8> spins{
            CAutoODGridDefDlg::IDC_ROWS_SPIN,       CAutoODGridDefDlg::IDC_COLUMNS_SPIN,
            CAutoODGridDefDlg::IDC_ROW_ROTATION_SPIN, CAutoODGridDefDlg::IDC_COLUMN_ROTATION_SPIN,
            CAutoODGridDefDlg::IDC_ROW_GAP_SPIN,    CAutoODGridDefDlg::IDC_COLUMN_GAP_SPIN,
            CAutoODGridDefDlg::IDC_INNER_SPIN,      CAutoODGridDefDlg::IDC_OUTER_SPIN};
        for (int slot = 0; slot < CFunctionsFormView::kSlotCount; ++slot) {
            auto* page = dynamic_cast<CAutoODGridDefDlg*>(m_panel.GetPage(slot));
            if (!page || !page->GetSafeHwnd())
                continue;
            // An upper limit below the lower one is raised to it, since an up-down with reversed
            // limits counts the other way. A request for 5 to 3 therefore becomes 5 to 5, which
            // pins the control to a single value.
            if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(page->GetDlgItem(int(spins[size_t(f)]))))
                spin->SetRange32(lower, std::max(lower, upper));
        }
    }

private:
    CFunctionsFormView& m_panel;
};

// Set while a grid action writes the grid page: the page's notices of those
// writes (sent straight back through the panel) are not carried out again.
bool s_writingGridPage = false;

// Turns the entries selected in the panel's lane list into lane numbers. Entries count from 0 and
// lanes from 1, so selected entries 0 and 2 come back as lanes 1 and 3. No panel, an empty list or
// a negative count gives an empty result.
std::vector<int32_t> SelectedEntries(CFunctionsFormView* panel)
{
    std::vector<int32_t> lanes;
    if (!panel)
        return lanes;
    const int32_t count = panel->GetLaneEntryCount();
    std::vector<int32_t> indexes(size_t(std::max(count, 0)));
    const int32_t n = count > 0 ? panel->GetSelectedLaneEntries(count, indexes.data()) : 0;
    for (int32_t i = 0; i < n; ++i)
        lanes.push_back(indexes[size_t(i)] + 1);
    return lanes;
}

} // namespace

// ---------------------------------------------------------------- entry

void CFormImageView::ShowGridOnPage(COdAnalyse& od)
{
    CFunctionsFormView* panel = GetFunctionsView();
    if (!panel || !panel->HasGridPage())
        return;
    // The page's notices of these writes are not requests.
    const bool writing = s_writingGridPage;
    // The former state is put back at the end instead of plain false, because this may run while a
    // grid action already holds the flag. Clearing it here would let the rest of that action's own
    // writes come back as requests.
    s_writingGridPage = true;
    panel->SetGridKind(od.rects.grid.IsAutoOD() ? 0 : 1);
    CPanelGridPage page(*panel);
    SGridActions::ShowGrid(od.rects.grid, page);
    s_writingGridPage = writing;
}

// Common start of every page message. It returns false when the step gate refuses or there is no
// frame, and the caller must then drop the action. Otherwise it copies the panel's tab and step
// into whichever targets are not null: the optical-density handler passes its record, the colony
// handler two bytes of its own analysis.
bool CFormImageView::EnterPageAction(CMwAnalyse* record, uint8_t* colonyGroup, uint8_t* colonyPage)
{
    if (!GateStep() || !GetAnalysisFrame())
        return false;
    // While the panel shows no step, the group and step already stored stay as they are.
    if (CFunctionsFormView* panel = GetFunctionsView(); panel && panel->m_nStep != CFunctionsFormView::kNoStep) {
        if (record) {
            record->group = panel->m_nTab;
            // The distance page, shown in place of the marker page, counts as step 4.
            record->step = uint8_t(panel->m_nTab == 1 ? panel->GetMwStepNumber() : panel->m_nStep + 1);
        }
        if (colonyGroup)
            *colonyGroup = panel->m_nTab;
        // The panel counts steps from 0 and the analysis from 1, so panel step 0 is stored as page
        // 1.
        if (colonyPage)
            *colonyPage = uint8_t(panel->m_nStep + 1);
    }
    ArrangeImagePane();
    return true;
}

// Shared by the optical-density and colony pages for action 255. The step is entered in the trace
// before the save starts, and the panel's save action is switched off after it.
void CFormImageView::SaveFromPage(WPARAM wParam)
{
    CImageDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->m_analysisTrace.RecordStep(int(wParam), 255);
    doc->SaveAnalysisAs();
    if (CFunctionsFormView* panel = GetFunctionsView())
        panel->SetSaveActionActive(false);
    Invalidate(TRUE);
    UpdateWindow();
}

// The two high words route the message: that of wParam picks the group of actions, that of lParam
// the action itself. For example wParam 0x20000 with lParam 0x310003 is group 2, action 0x31, that
// is action 49 of the reference group.
LRESULT CFormImageView::OnOdPageAction(WPARAM wParam, LPARAM lParam)
{
    CAnalyse* a = GetAnalyse();
    if (!a || a->type != CAnalyse::OpticalDensity || !a->od || !EnterPageAction(a->od.get(), nullptr, nullptr))
        return 0;
    // A save does not end the message. Action 255 goes on to its group, where no case matches it
    // and the default branch only refreshes the picture or its layout.
    if (HIWORD(lParam) == 255)
        SaveFromPage(wParam);
    switch (HIWORD(wParam)) {
    case 1: OnOdDefinitionAction(wParam, lParam); break;
    case 2: OnOdReferenceAction(wParam, lParam); break;
    default: break;
    }
    return 0;
}

// Works like OnOdPageAction, but the tab and step go to the colony analysis' panelMode and page,
// and group 2 has no actions of its own: it only refreshes the counts.
LRESULT CFormImageView::OnColonyPageAction(WPARAM wParam, LPARAM lParam)
{
    CAnalyse* a = GetAnalyse();
    if (!a || a->type != CAnalyse::Colonies || !a->colonies ||
        !EnterPageAction(nullptr, &a->colonies->panelMode, &a->colonies->page))
        return 0;
    // The record has to follow the document's present image before any action, a save included,
    // because the actions below count on and draw into the image the record holds.
    BindColonyImage();
    if (HIWORD(lParam) == 255)
        SaveFromPage(wParam);
    switch (HIWORD(wParam)) {
    case 1: OnColonyDetectionAction(wParam, lParam); break;
    case 2: RefreshColonyCounts(lParam); break;
    default: break;
    }
    return 0;
}

// ---------------------------------------------------------------- optical density: lanes, grid, background

void CFormImageView::AddOdLaneEntry(COdAnalyse& od, int lane)
{
    // The name is right-aligned in three columns so that short names line up in the list: "7" is
    // preceded by two extra blanks, "12" by one. Longer names are shown in full.
    if (CFunctionsFormView* panel = GetFunctionsView())
        panel->AddLaneEntry(QString::asprintf("%s %3s", qPrintable(Text(kLaneText)), qPrintable(od.GetLaneName(lane))));
}

// Rebuilds the list from the lanes so that entry n - 1 stands for lane n, the rule SelectedEntries
// and the selection calls rely on. Chosen numbers that no longer match a lane are skipped but stay
// in selectedLanes.
void CFormImageView::RefillOdLaneEntries(COdAnalyse& od)
{
    CFunctionsFormView* panel = GetFunctionsView();
    if (!panel)
        return;
    panel->ClearLaneEntries();
    for (int n = 1; n <= int(od.lanes.size()); ++n)
        AddOdLaneEntry(od, n);
    // The list shows selected the lanes "Delete " and "Copy" act on; with
    // none chosen, the lane the picture shows selected.
    if (od.rects.selectedLanes.empty()) {
        ShowOdCurrentLaneSelected(od);
        return;
    }
    for (int32_t n : od.rects.selectedLanes)
        if (n >= 1 && n <= int(od.lanes.size()))
            panel->SelectLaneEntry(n - 1, true);
}

// laneBefore is the current lane as it was before the press. Comparing it with the present one
// means that pressing the lane already current leaves a choice of several lanes in the list
// untouched. In grid mode, and on pages other than the first of group 1, the list is left alone.
void CFormImageView::OnImagePressed(int32_t laneBefore)
{
    // A lane taken on the picture of the lane page is the one its list shows.
    CAnalyse* a = GetAnalyse();
    COdAnalyse* od = a && a->type == CAnalyse::OpticalDensity ? a->od.get() : nullptr;
    if (od && od->group == 1 && od->step == 1 && a->odMode != COdRectParam::Grid && od->rects.currentLane != laneBefore)
        ShowOdCurrentLaneSelected(*od);
}

// Makes the current lane the one and only selected lane, in the record and in the list. All
// entries are visited, not just entry n - 1, so that earlier selections go away. A current lane
// outside 1 to the lane count changes nothing, and selectedLanes then keeps its content.
void CFormImageView::ShowOdCurrentLaneSelected(COdAnalyse& od)
{
    const int32_t n = od.rects.currentLane;
    if (n < 1 || n > int(od.lanes.size()))
        return;
    od.rects.selectedLanes = {n};
    if (CFunctionsFormView* panel = GetFunctionsView())
        for (int32_t i = 0; i < panel->GetLaneEntryCount(); ++i)
            panel->SelectLaneEntry(i, i == n - 1);
}

void CFormImageView::ShowOdLanePageSelection(COdAnalyse& od)
{
    // Other pages move the current lane (the lane the background page and a
    // profile show, the reference and calibration lanes) and leave the lane
    // frame on another lane (the separation of every rectangle ends on the
    // last one); the lane page shows again one lane selected on the picture
    // and in the list, the current one, so that "Delete " and "Copy" act on
    // the lane both show. Lanes chosen together in the list stay chosen.
    CAnalyse* a = GetAnalyse();
    if (!a || a->odMode == COdRectParam::Grid)
        return;
    const int count = int(od.lanes.size());
    // Read before the list is refilled, because the refill can itself reduce an empty choice to
    // the current lane. More than one chosen lane is what protects the choice from the last step
    // of this method.
    const bool together = od.rects.selectedLanes.size() > 1;
    if (count > 0) {
        // A lane number left over from a longer list, or 0, falls back to lane 1. With current
        // lane 6 and four lanes left, lane 1 is framed.
        if (od.rects.currentLane < 1 || od.rects.currentLane > count)
            od.rects.currentLane = 1;
        od.rects.SelectRect(od, a->odMode);
    }
    CFunctionsFormView* panel = GetFunctionsView();
    // Differing counts mean that lanes came or went while another page was shown. With equal
    // counts the entries are kept and only their selection changes.
    if (panel && panel->GetLaneEntryCount() != count)
        RefillOdLaneEntries(od);
    if (count > 0 && !together)
        ShowOdCurrentLaneSelected(od);
}

// Runs the detection for the current lane alone and then updates the separation from its
// rectangle. It does nothing without an image or with a current lane out of range, so callers may
// use it right after adding or copying lanes without checking first.
void CFormImageView::DetectCurrentOdLane(COdAnalyse& od)
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    const int n = od.rects.currentLane;
    if (!doc || !doc->GetImage() || n < 1 || n > int(od.lanes.size()))
        return;
    // The detection of the current lane alone reads the lane list's
    // rectangles and picks the current one out of them.
    if (!od.SelectLane(n))
        return;
    // All rectangles are passed although one lane is detected, in lane order, so that element n -
    // 1 belongs to lane n.
    std::vector<MwRect> rects;
    for (int k = 1; k <= int(od.lanes.size()); ++k)
        rects.push_back(od.rects.GetLaneRect(od, k));
    const MwRect r = rects[size_t(n - 1)];
    od.detection.DetectOdLanes(*doc->GetImage(), od, rects, true, a->odMode == COdRectParam::FreeForm);
    // The detection is handed the whole record, so the current lane is set once more after it; the
    // steps that follow on the page go by this number.
    od.rects.currentLane = n;
    // The longer side of the rectangle is taken as the lane's running direction. A rectangle from
    // 10 to 210 across and 5 to 45 down is 200 by 40, so the length passed is 200 and the start
    // 10. A square counts as running downwards.
    const bool across = r.right - r.left > r.bottom - r.top;
    UpdateSeparations(od.separation, od, true, across ? r.right - r.left : r.bottom - r.top,
                      across ? r.left : r.top);
}

// Undoes the background subtraction. The kept image goes back first, since the detection, the
// profiles and the display range computed further down all have to see the restored pixels. The
// subtracted flag and each lane's background level are zeroed before the views are updated, so
// none of them shows levels of a subtraction that is gone.
void CFormImageView::RestoreOdImage(COdAnalyse& od)
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    oz::CWaitCursor wait;
    PutBackKeptImage(od.background);
    od.background.subtracted = 0;
    // Methods other than 1 get their valleys built anew for the present number of lanes, and the
    // lane's frame is selected again afterwards. Method 1 skips this.
    if (od.background.method != 1) {
        od.background.CreateValleys(int(od.lanes.size()));
        od.background.CreateValleys2(int(od.lanes.size()));
        od.rects.SelectRect(od, a->odMode);
    }
    for (const auto& lane : od.lanes)
        lane->backgroundLevel = 0;
    UpdateAllDocumentViews();
    RefreshNoiseImage();
    // Detection comes before the profiles here, as it does after the parameter dialog in action
    // 69; keep both places in the same order.
    DetectOdLanes(od);
    od.UpdateLaneProfiles();
    InvalidateResultDialogs();
    ComputeDisplayRange();
    if (doc)
        doc->m_analysisTrace.LogSubtractionCanceled();
}

// Separates again with the settings in force and refreshes what shows the result. Without an image
// the separation is skipped, but the dialogs and the result view are still refreshed.
void CFormImageView::RefreshOdSeparation(COdAnalyse& od)
{
    CImageDoc* doc = GetDocument();
    if (doc && doc->GetImage())
        SeparateRects(od.separation, *doc->GetImage(), od, false);
    InvalidateResultDialogs();
    RefreshResultView(0, false);
}

// Handles actions 10 to 13. Action 10 takes the method chosen on the page, or keeps the stored one
// without a panel, applies it and then shows that method's state; the other three concern the ball
// size and go to BallSizeAction.
void CFormImageView::OdBackgroundAction(COdAnalyse& od, int action)
{
    CFunctionsFormView* panel = GetFunctionsView();
    COdNoiseParam& noise = od.background;
    if (action == 10) {
        if (panel)
            noise.method = int16_t(panel->GetNoiseMethod());
        ApplyBackgroundSubtractionOd();
        ShowBackgroundMethodOd(noise.method);
        return;
    }
    BallSizeAction(od, &od, action);
}

// Carries out the first group's actions. A case that ends in break reaches the repaint of the
// picture at the bottom; a case that returns has done all the refreshing it wants. When adding an
// action, choose between the two on purpose.
void CFormImageView::OnOdDefinitionAction(WPARAM wParam, LPARAM lParam)
{
    CAnalyse* a = GetAnalyse();
    if (!a || !a->od || !m_bViewReady || !GetAnalysisFrame())
        return;
    COdAnalyse& od = *a->od;
    const int mode = a->odMode;
    const int action = HIWORD(lParam);
    CImageDoc* doc = GetDocument();
    CFunctionsFormView* panel = GetFunctionsView();
    CAnalyseAuditTrace* trace = doc ? &doc->m_analysisTrace : nullptr;
    // Rebuilds the lanes from the grid definition. Changing od.rects.grid alone does not alter the
    // lanes, so every grid action has to call this after its change.
    const auto rebuildGrid = [&] {
        if (doc)
            od.rects.BuildGridLanes(od, doc->GetImage(), true);
    };
    // Actions 56 to 65 read and write the grid page, and each write makes the page send one of
    // these same actions back. Such an echo finds the flag set and leaves before it can read a
    // page that is only half written.
    if (action >= 56 && action <= 65) {
        if (s_writingGridPage)
            return;
        s_writingGridPage = true;
    }
    // Clears the flag however the function is left. An echo returns above, before this object
    // exists, so it cannot clear the flag of the outer call. A nested action outside 56 to 65 does
    // build the object, but with active false, and leaves the flag alone too.
    struct GridWriteEnd
    {
        bool& flag;
        bool active;
        ~GridWriteEnd()
        {
            if (active)
                flag = false;
        }
    } gridWriteEnd{s_writingGridPage, action >= 56 && action <= 65};
    switch (action) {
    case 0: {
        od.rects.AddDefaultLane(od, mode);
        // The new lane is the last one, so the lane count after the addition is also its number.
        const int n = int(od.lanes.size());
        AddOdLaneEntry(od, n);
        if (trace)
            trace->LogLaneAdded(od.GetLaneName(n));
        DetectCurrentOdLane(od);
        ShowOdCurrentLaneSelected(od);
        break;
    }
    // An outline dialog that is already open is left as it is. A new one is placed at the right
    // edge of the page's hint rectangle, which has to be turned into screen coordinates first;
    // without a panel it opens at 0, 0.
    case 1:
        if (!GetFreeFormDialog()) {
            CRect hint = panel ? panel->GetHintRect(1, 0, 0) : CRect();
            if (panel)
                panel->ClientToScreen(&hint);
            OpenFreeFormDialog(false, CPoint(hint.right, hint.top));
        }
        break;
    case 2: {
        // The outline is closed while its points are still there. They are dropped afterwards
        // whether or not a lane came of it, so the next outline starts with none.
        const bool added = od.rects.CloseFreeForm(od, mode);
        od.rects.freeFormPoints.clear();
        CloseFreeFormDialog();
        if (added) {
            AddOdLaneEntry(od, int(od.lanes.size()));
            DetectCurrentOdLane(od);
            ShowOdCurrentLaneSelected(od);
        }
        break;
    }
    case 3:
        od.rects.freeFormPoints.clear();
        CloseFreeFormDialog();
        break;
    // With several lanes chosen, only the list of chosen lanes changes; the current lane and its
    // frame on the picture stay where they were.
    case 4:
        od.rects.selectedLanes = SelectedEntries(panel);
        // A lane chosen alone is the one the picture shows selected.
        if (od.rects.selectedLanes.size() == 1 && od.Lane(od.rects.selectedLanes[0])) {
            od.rects.currentLane = od.rects.selectedLanes[0];
            od.rects.SelectRect(od, mode);
        }
        break;
    case 5:
    case 14: RestoreOdImage(od); break;
    case 6:
        SOdLaneList::DeleteLanes(od, mode, od.rects.selectedLanes, trace);
        // The chosen numbers are positions in the list as it was before the deletion. Kept, they
        // would select other lanes in the refilled list; emptied, they make the refill fall back
        // to the current lane.
        od.rects.selectedLanes.clear();
        RefillOdLaneEntries(od);
        break;
    case 7: {
        std::vector<int32_t> added;
        const bool fitted = SOdLaneList::CopyLanes(od, mode, od.rects.selectedLanes, trace, added);
        // Lanes that were copied get their entries even when not all of them fitted. The message
        // about the small rectangle comes on top of that and takes nothing back.
        for (int32_t n : added)
            AddOdLaneEntry(od, n);
        if (!fitted) {
            CGelmoraApp* app = GetGelmoraApp();
            oz::CMessageBoxRequest box;
            box.text = Text(kCopyTooSmall);
            box.caption = app ? app->GetProductName() : QString();
            box.type = MB_OK;
            box.textId = kCopyTooSmall;
            oz::MessageBoxService().Show(box);
        }
        DetectCurrentOdLane(od);
        break;
    }
    case 8:
    case 66: {
        int32_t loaded = 0;
        od.LoadTemplate(loaded, true);
        od.RestoreTemplateState();
        if (panel) {
            panel->SelectOdTab(od.templateGroup ? od.templateGroup : 1);
            // The template counts steps from 1 and the panel from 0: template step 3 selects panel
            // step 2, and a stored 0 selects the first step. A stored group of 0 likewise falls
            // back to tab 1.
            panel->SelectStep(od.templateStep > 0 ? uint8_t(od.templateStep - 1) : 0, true, true);
            // Posted, not sent, so that the step change is handled only after this action has
            // finished with the record.
            PostMessage(WM_MW_STEP, WPARAM(panel->m_nTab), LPARAM(panel->m_nStep));
        }
        if (action == 8)
            UpdateAllDocumentViews();
        break;
    }
    case 10:
    case 11:
    case 12:
    case 13: OdBackgroundAction(od, action); break;
    case 19:
        ShowSeparationLane(od, WM_OD_PAGE_ACTION, wParam, action);
        RefreshResultView(0, false);
        return;
    case 22:
    case 28: RefreshResultView(0, false); return;
    // Like action 19, these show the separation's lane, but they also separate the rectangles
    // again.
    case 20:
    case 21:
        ShowSeparationLane(od, WM_OD_PAGE_ACTION, wParam, action);
        RefreshResultView(0, false);
        RefreshOdSeparation(od);
        return;
    case 25:
        // The layout is copied before the separation runs, so that the lanes are separated with
        // the copied layout and not with their old ones.
        CopyLayoutToAllLanes(od.separation, od);
        if (doc && doc->GetImage())
            SeparateRects(od.separation, *doc->GetImage(), od, true);
        m_image.Invalidate(FALSE);
        RefreshResultView(0, false);
        if (trace)
            trace->LogSeparationsAppliedToAll(od.GetLaneName(od.separation.lane));
        return;
    case 30:
        ApplyReferenceLane(od.separation, od);
        if (doc && doc->GetImage())
            SeparateRects(od.separation, *doc->GetImage(), od, true);
        InvalidateResultDialogs();
        RefreshResultView(0, false);
        return;
    case 15:
    case 16:
    case 17:
    case 18:
    case 72:
    case 79: OdSeparationAction(od, action); break;
    // These leave without the repaint at the bottom, unlike 15 to 18, 72 and 79, which are carried
    // out by the same method.
    case 23:
    case 24:
    case 26:
    case 27:
    case 29:
    case 31:
    case 68: OdSeparationAction(od, action); return;
    // A dialog pointer that is set means the parameter dialog is already open, and a second one is
    // not started. Cancelling skips the new detection, but the action flags are cleared and the
    // separation is refreshed in either case.
    case 69: {
        if (!m_pDetectParamDlg && RunDetectParamDialog(od.detection.odParams, false)) {
            oz::CWaitCursor wait;
            DetectOdLanes(od);
            od.UpdateLaneProfiles();
            UpdateAllDocumentViews();
        }
        ClearParameterActionFlags();
        RefreshOdSeparation(od);
        return;
    }
    case 70: {
        QString path;
        if (AskFile(false, kDetectFilter, QDir::currentPath(), path))
            od.detection.odParams.SaveFile(SMwSideActions::DetectParamPath(path));
        return;
    }
    case 71: {
        QString path;
        CDetectParamType& p = od.detection.odParams;
        // The chain stops at the first failure: no file chosen or no file read means the open
        // dialog keeps its values. Once read, the parameters are already in the record, as p
        // refers to it; the dialog is only told about them, and no detection is run here.
        if (AskFile(true, kDetectFilter, QDir::currentPath(), path) && p.LoadFile(path) && m_pDetectParamDlg)
            m_pDetectParamDlg->SetValues(p.sensitivity, p.slope, p.width, p.height, uint8_t(p.filter ? 1 : 0));
        return;
    }
    case 73:
        // The names typed become the lanes' names, as on the molecular-weight lanes.
        if (!m_pLaneNameDlg && RunLaneNameDialog(od))
            RefillOdLaneEntries(od);
        ClearParameterActionFlags();
        break;
    case 56:
        if (panel) {
            CPanelGridPage page(*panel);
            SGridActions::TakePage(od.rects.grid, page);
            rebuildGrid();
        }
        break;
    case 57:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 64:
        if (panel) {
            // The order follows the action numbers, not the order used in SetRange: action 59
            // gives index 2, the row gap, and action 61 gives index 4, the row rotation. Each of
            // the eight actions needs its entry here.
            static constexpr IGridDefinitionPage::Field fields[] = {
                IGridDefinitionPage::Rows,          IGridDefinitionPage::Columns,   IGridDefinitionPage::RowGap,
                IGridDefinitionPage::ColumnGap,     IGridDefinitionPage::RowRotation,
                IGridDefinitionPage::ColumnRotation, IGridDefinitionPage::InnerCircle, IGridDefinitionPage::OuterCircle};
            CPanelGridPage page(*panel);
            if (SGridActions::TakeField(od.rects.grid, page, fields[action - 57]))
                rebuildGrid();
            // A notice from the inner circle also zeroes the rolling ball's size, even when
            // TakeField reports nothing to rebuild.
            if (action == 63)
                od.background.rollingBall.ballSize = 0;
        }
        break;
    case 65:
        if (panel) {
            CPanelGridPage page(*panel);
            SGridActions::Reset(od.rects.grid, page);
            rebuildGrid();
            if (trace)
                trace->LogGridReset();
        }
        break;
    case 67:
        if (panel) {
            // The orientation is held twice, in the rectangles and in the grid itself. Both take
            // the same value, 1 for the first orientation, and both must be set before the lanes
            // are rebuilt.
            od.rects.gridOrientation = panel->IsFirstOrientation() ? 1 : 0;
            od.rects.grid.lettersOnRows = od.rects.gridOrientation;
            rebuildGrid();
            UpdateAllDocumentViews();
            if (panel->m_nStep != CFunctionsFormView::kNoStep)
                OnOdStep(panel->m_nTab, panel->m_nStep);
        }
        break;
    default:
        if (action == 23 || action == 24 || action == 26 || action == 27 || action == 29 || action == 31 ||
            action == 68)
            return;
        break;
    }
    m_image.Invalidate(FALSE);
}

// ---------------------------------------------------------------- optical density: reference, calibration, table

void CFormImageView::RefreshOdCalibration(CMwAnalyse& od)
{
    // The order matters: the two ranges are computed first, then the curve, then the quantities,
    // and the views are refreshed only when all four are up to date. Callers that change the
    // calibration points must collect them before coming here.
    ComputeInputRange(od.calibration);
    ComputeValueRange(od.calibration);
    FitCurve(od.calibration);
    ComputeLaneQuantities(od);
    RefreshResultView(0, false);
    UpdateResultPane(true);
    InvalidateResultDialogs();
}

// The counterpart of RefreshOdCalibration for the reference: the reference is applied to the lanes
// first and the quantities are computed from that state, before anything is redrawn. The
// calibration curve is not fitted again.
void CFormImageView::RefreshOdReference(CMwAnalyse& od)
{
    ApplyReferenceLane2(od.separation, od);
    ComputeLaneQuantities(od);
    InvalidateResultDialogs();
    RefreshResultView(0, false);
}

// Fills the reference page from the record, but also writes to the record: the reference lane may
// be given spots and a quantity on the way. The lanes argument is the number of names to list,
// counted from lane 1.
void CFormImageView::FillReferencePage(CMwAnalyse& record, int lanes)
{
    CFunctionsFormView* panel = GetFunctionsView();
    if (!panel)
        return;
    std::vector<QString> names;
    for (int n = 1; n <= lanes; ++n)
        names.push_back(record.GetLaneName(n));
    panel->FillReferenceLanes(names);
    panel->SetReferenceLane(record.reference.referenceLane);
    CMwLaneParam* lane = record.Lane(record.reference.referenceLane);
    const size_t spots = lane ? lane->bandPositions.size() : 0;
    // An empty choice of spots is taken as all of them and stored in the lane, so a lane with
    // three bands gets spots 0, 1 and 2.
    if (lane && lane->referenceSpots.empty())
        for (size_t s = 0; s < spots; ++s)
            lane->referenceSpots.push_back(uint16_t(s));
    panel->FillReferenceSpots(int32_t(spots));
    if (lane)
        for (uint16_t s : lane->referenceSpots)
            if (s < spots)
                panel->SetReferenceSpotSelection(int32_t(s), true);
    // The quantity the reference spots hold: the reference lane's own, else
    // the one typed last, which a lane without a quantity of its own takes,
    // so that the quantities shown are those the box gives.
    double quantity = record.reference.quantities[1];
    if (lane && lane->referenceQuantity > 0.0)
        quantity = lane->referenceQuantity;
    else if (lane)
        lane->referenceQuantity = quantity;
    // The box holds whole numbers without sign, so 12.6 is shown as 13 and a negative quantity as
    // 0. The lane itself keeps the unrounded value.
    panel->SetReferenceQuantity(uint32_t(std::lround(std::max(0.0, quantity))));
    panel->SetReferenceUnit(record.reference.units[0]);
    ComputeLaneQuantities(record);
}

// Decides which lanes the result table shows for a step, fills its list and stores the choice back
// in tableLanes. Without a table window nothing is touched, the stored choice included.
void CFormImageView::RefillOdResultLanes(COdAnalyse& od, int step)
{
    CFormResView* result = GetResultView();
    CFormResViewDialogResults* table = result ? result->ResultListDialog() : nullptr;
    if (!table || !table->GetSafeHwnd())
        return;
    const int lanes = int(od.lanes.size());
    // The stored choice is filtered first. With five lanes, a stored 3, 3, 9 becomes just 3: the
    // repeat and the number past the end are dropped.
    std::vector<uint16_t> chosen;
    for (uint16_t n : od.separation.tableLanes)
        if (n >= 1 && n <= lanes && std::find(chosen.begin(), chosen.end(), n) == chosen.end())
            chosen.push_back(n);
    // Lane 0, which stands for no single lane, is ignored here, so callers can pass a reference
    // lane without testing it.
    const auto add = [&](int n) {
        if (n >= 1 && n <= lanes && std::find(chosen.begin(), chosen.end(), uint16_t(n)) == chosen.end())
            chosen.push_back(uint16_t(n));
    };
    // The page at step 2 needs at least two lanes to show; a choice of none or one is replaced by
    // all lanes. In the example above, 3 alone becomes 1 to 5. At step 0, with reference lane 2
    // and stored lane 4, it becomes 2, 3, 4.
    if (step == 2 && chosen.size() < 2) {
        chosen.clear();
        for (int n = 1; n <= lanes; ++n)
            add(n);
    } else if (step == 0) {
        // The reference lane and the stored reference lanes are shown beside
        // the lanes the table showed before.
        add(od.reference.referenceLane);
        for (uint16_t n : od.reference.referenceLanes)
            add(n);
    } else if (chosen.empty()) {
        const int own = step == 0 ? od.reference.referenceLane : od.calibration.referenceLane;
        add(own);
        for (uint16_t n : step == 0 ? od.reference.referenceLanes : od.calibration.referenceLanes)
            add(n);
    }
    // The table shows its lanes in their order, whichever came in first.
    std::sort(chosen.begin(), chosen.end());
    table->LaneList().ResetContent();
    for (int n = 1; n <= lanes; ++n)
        table->AddLaneToList(od.GetLaneName(n));
    for (uint16_t n : chosen)
        table->LaneList().SetSel(int(n) - 1, TRUE);
    od.separation.tableLanes = chosen;
    table->SetShowImage(m_resultRequest.imageSwitch);
}

// Hands the analysis over twice: as the common record, and as the optical-density one, whose
// presence tells RunReferenceAction which kind of analysis it serves.
void CFormImageView::OnOdReferenceAction(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    CAnalyse* a = GetAnalyse();
    if (!a || !a->od || !m_bViewReady || !GetAnalysisFrame())
        return;
    RunReferenceAction(*a->od, a->od.get(), HIWORD(lParam));
}

// Carries out the reference, calibration and table actions for both kinds of analysis. A null
// rects means molecular weight; otherwise rects is the same object as od, seen with its
// rectangles. Each case updates the record, then refreshes, then returns.
void CFormImageView::RunReferenceAction(CMwAnalyse& od, COdAnalyse* rects, int action)
{
    CAnalyse* a = GetAnalyse();
    CFunctionsFormView* panel = GetFunctionsView();
    const bool molecularWeight = rects == nullptr;
    const int lanes = int(od.lanes.size());
    // Makes a lane current in the record and, for optical density, in the rectangles as well, so
    // the two do not drift apart. The frame on the picture is moved in rectangle mode only.
    const auto select = [&](int n) {
        if (rects)
            rects->rects.currentLane = n;
        od.SelectLane(n);
        if (rects && a && a->odMode == COdRectParam::Rectangles)
            rects->rects.SelectRect(*rects, a->odMode);
    };
    const auto showSpots = [&](int n) {
        const CMwLaneParam* lane = od.Lane(n);
        if (!panel || !lane)
            return;
        panel->FillReferenceSpots(int32_t(lane->bandPositions.size()));
        for (uint16_t s : lane->referenceSpots)
            panel->SetReferenceSpotSelection(int32_t(s), true);
    };
    // Spots are counted from 0 both on the page and in the record, so the indexes are taken over
    // unchanged, unlike lane entries.
    const auto pageSpots = [&] {
        std::vector<uint16_t> spots;
        if (!panel)
            return spots;
        const int32_t count = panel->GetReferenceSpotCount();
        std::vector<int32_t> indexes(size_t(std::max(count, 0)));
        const int32_t n = count > 0 ? panel->GetSelectedReferenceSpots(count, indexes.data()) : 0;
        for (int32_t i = 0; i < n; ++i)
            spots.push_back(uint16_t(indexes[size_t(i)]));
        return spots;
    };
    // The table's choice is also kept with the page it was made on: the
    // reference page's lanes and the calibration's. A lane analysis numbers
    // those pages 3 and 4 (the third group's), an optical-density analysis 1
    // and 2 (the pages of its quantification tab).
    const int referenceStep = rects ? 1 : 3, calibrationStep = referenceStep + 1;
    // On any step other than these two, only the table's own list changes.
    const auto tableLists = [&](const std::vector<uint16_t>& list) {
        od.separation.tableLanes = list;
        if (od.step == referenceStep)
            od.reference.referenceLanes = list;
        else if (od.step == calibrationStep)
            od.calibration.referenceLanes = list;
    };
    CFormResView* result = GetResultView();
    CFormResViewDialogResults* table = result ? result->ResultListDialog() : nullptr;
    if (table && !table->GetSafeHwnd())
        table = nullptr;
    // The spots' quantities follow every change of the reference.
    const auto finish = [&] {
        ComputeLaneQuantities(od);
        InvalidateResultDialogs();
        RefreshResultView(0, false);
    };
    switch (action) {
    case 32: {
        // Filling the page raises the same notice as a user's choice. Taking it then would
        // overwrite the stored reference with whatever the half-filled page shows.
        if (IsSettingUpStep() || !panel)
            return;
        int lane = panel->GetReferenceLane();
        // A number past the last lane is pulled back and shown so on the page: entry 7 with five
        // lanes becomes 5. Entry 0 names no lane and leaves the reference unchanged.
        if (lane > lanes) {
            lane = lanes;
            panel->SetReferenceLane(lane);
        }
        if (lane < 1)
            return;
        od.reference.referenceLane = int16_t(lane);
        od.separation.lane = lane;
        od.reference.referenceLanes = {uint16_t(lane)};
        select(lane);
        showSpots(lane);
        const double quantity = panel->GetReferenceQuantity();
        if (CMwLaneParam* l = od.Lane(lane))
            l->referenceQuantity = quantity;
        // Slot 1 is the quantity typed last, which FillReferencePage gives to a lane without one
        // of its own; slot 0 is kept equal to it.
        od.reference.quantities[0] = od.reference.quantities[1] = quantity;
        finish();
        return;
    }
    case 33: {
        const int lane = od.reference.referenceLane;
        select(lane);
        // The lane keeps its own list of spots, so the choice is still there when another lane is
        // made the reference and this one is chosen again later.
        if (CMwLaneParam* l = od.Lane(lane))
            l->referenceSpots = pageSpots();
        if (panel && panel->GetReferenceLane() == 0)
            ApplyReferenceLane2(od.separation, od);
        finish();
        return;
    }
    case 34: {
        const int lane = od.reference.referenceLane;
        select(lane);
        const double quantity = panel ? panel->GetReferenceQuantity() : 0.0;
        if (CMwLaneParam* l = od.Lane(lane))
            l->referenceQuantity = quantity;
        od.reference.quantities[0] = od.reference.quantities[1] = quantity;
        finish();
        return;
    }
    case 35:
        // Slot 0 holds the unit set last, whichever page it came from, and each page has a slot of
        // its own beside it: 1 for the reference, 2 for the calibration, 3 for the results.
        if (panel)
            od.reference.units[0] = od.reference.units[1] = panel->GetReferenceUnit();
        RefreshResultView(0, false);
        return;
    case 36: RefreshOdReference(od); return;
    case 37:
        if (panel)
            panel->SelectAllReferenceSpots(false);
        if (od.reference.mode == 2) {
            for (int n = 1; n <= lanes; ++n)
                select(n);
        } else if (od.reference.mode != 4) {
            if (CMwLaneParam* l = od.Lane(od.reference.referenceLane))
                l->referenceSpots.clear();
        } else {
            for (int n = 1; n <= lanes; ++n) {
                select(n);
                od.Lane(n)->referenceSpots.clear();
            }
        }
        finish();
        return;
    case 38: {
        if (panel)
            panel->SelectAllReferenceSpots(true);
        // Emptied first, so that spots already chosen do not appear twice. A lane with four bands
        // ends with 0, 1, 2, 3, and one without bands with an empty list.
        const auto all = [&](int n) {
            CMwLaneParam* l = od.Lane(n);
            if (!l)
                return;
            l->referenceSpots.clear();
            for (size_t s = 0; s < l->bandPositions.size(); ++s)
                l->referenceSpots.push_back(uint16_t(s));
        };
        // Modes 2 and 4 work with references in every lane, so all lanes get their spots; in the
        // other modes the reference lane alone does.
        if (od.reference.mode == 2 || od.reference.mode == 4)
            for (int n = 1; n <= lanes; ++n)
                all(n);
        else
            all(od.reference.referenceLane);
        finish();
        return;
    }
    // With entry 0 on the page, only the mode changes, to 1. With a lane chosen, the mode becomes
    // 2 and the reference moves to the lane GetLaneWithMostReferences returns, which need not be
    // the one chosen on the page.
    case 39:
        if (panel && panel->GetReferenceLane() == 0) {
            od.reference.mode = 1;
        } else {
            od.reference.mode = 2;
            const int lane = od.reference.GetLaneWithMostReferences(od);
            od.reference.referenceLane = int16_t(lane);
            od.separation.lane = lane;
            select(lane);
            showSpots(lane);
            CMwLaneParam* l = od.Lane(lane);
            // A quantity the lane already has is kept; the one typed on the page only fills a
            // zero.
            if (l && l->referenceQuantity == 0.0 && panel)
                l->referenceQuantity = panel->GetReferenceQuantity();
        }
        RefreshOdReference(od);
        return;
    case 45:
    case 46:
    case 47:
        if (CCalibrationCurveDlg* curve = GetCalibrationDialog()) {
            // Action 45 changes the curve type alone; 46 and 47 take the order of the values too.
            // The record stores the opposite of what the dialog reports, so the same order is
            // stored as 0. Without the dialog the curve is fitted again with the stored settings.
            if (action != 45)
                od.calibration.reversedOrder = curve->IsSameOrder() ? 0 : 1;
            od.calibration.curveType = uint8_t(curve->GetCurveType());
        }
        FitCurve(od.calibration);
        RefreshResultView(0, false);
        UpdateResultPane(true);
        m_image.Invalidate(FALSE);
        return;
    case 48:
        if (table) {
            bool quantity = false, volume = false, height = false, area = false, mw = false;
            table->GetValueChecks(quantity, volume, height, area, mw);
            od.separation.showQuantity = quantity;
            od.separation.showVolume = volume;
            od.separation.showHeight = height;
            od.separation.showArea = area;
            od.separation.showMwRf = mw;
        }
        RefreshResultView(0, false);
        m_image.Invalidate(FALSE);
        return;
    case 49: {
        if (IsSettingUpStep())
            return;
        // The list is built from the record's lanes and not read back from the table, so the
        // choice is stored even when no table window exists.
        std::vector<uint16_t> all;
        for (int n = 1; n <= lanes; ++n)
            all.push_back(uint16_t(n));
        if (table)
            for (int i = 0; i < table->LaneList().GetCount(); ++i)
                table->LaneList().SetSel(i, TRUE);
        tableLists(all);
        m_image.Invalidate(FALSE);
        RefreshResultView(0, false);
        return;
    }
    case 50:
        if (IsSettingUpStep())
            return;
        if (table)
            for (int i = 0; i < table->LaneList().GetCount(); ++i)
                table->LaneList().SetSel(i, FALSE);
        tableLists({});
        InvalidateResultDialogs();
        // The table follows the choice at once.
        RefreshResultView(0, false);
        return;
    case 51: {
        // While a step is being set up, the notice is let through only if the calibration uses no
        // single lane; otherwise it would replace the lane list just prepared for that lane.
        if (IsSettingUpStep() && od.calibration.referenceLane != 0)
            return;
        std::vector<uint16_t> chosen;
        if (table)
            for (int i = 0; i < table->LaneList().GetCount(); ++i)
                if (table->LaneList().GetSel(i) > 0)
                    chosen.push_back(uint16_t(i + 1));
        tableLists(chosen);
        InvalidateResultDialogs();
        RefreshResultView(0, false);
        return;
    }
    case 52:
        // "Show Image" shows the result pane's picture while it is checked.
        if (result) {
            CWnd& picture = result->Picture();
            const bool shown = picture.GetSafeHwnd() && (picture.GetStyle() & WS_VISIBLE);
            // With a table its check box decides; without one, the picture's present state is
            // simply reversed.
            const bool show = table ? table->ShowImageButton().GetCheck() == BST_CHECKED : !shown;
            if (picture.GetSafeHwnd())
                picture.ShowWindow(show ? SW_SHOW : SW_HIDE);
        }
        ArrangeImagePane();
        m_toolbar.ShowTools(true, true);
        return;
    case 53:
    case 54:
    case 55: ToggleThreeDView(action - 53); return;
    case 9:
        // "Save" in the range editor writes the edited list; the calibration keeps its values.
        if (!m_pValueEditorDlg)
            return;
        SMwComparisonActions::SaveEditedList(od, od.calibration.knownValues, m_pValueEditorDlg->GetValues(),
                                             m_pValueEditorDlg->GetSavedPath());
        UpdateResultPane(false);
        return;
    case 40:
    case 41:
        if (!m_pValueEditorDlg) {
            CValuEditorDlg editor(int16_t(a ? a->type : 0), od.calibration.knownValues.values, CValuEditorDlg::kRange, this,
                                  0, this);
            // The editor lives on the stack. The pointer lets action 9 and a repeated 40 or 41
            // find it while DoModal runs its own message loop, and it has to be null again before
            // the editor goes out of scope.
            m_pValueEditorDlg = &editor;
            const INT_PTR answer = editor.DoModal();
            m_pValueEditorDlg = nullptr;
            if (answer == IDOK) {
                od.calibration.knownValues.SetValues(editor.GetValues());
                RefreshOdCalibration(od);
            }
        }
        if (action == 41 && panel)
            panel->SetCalibrationValuesActionActive(false);
        return;
    case 42: {
        QString path;
        // Nothing is recomputed unless a file was chosen and its values could be read.
        if (AskExportFileName(Text(kRangeFilter), QStringLiteral(".Gam"), path) &&
            od.calibration.knownValues.LoadValuesOrTell(path))
            RefreshOdCalibration(od);
        return;
    }
    case 43: {
        if (IsSettingUpStep() || !panel)
            return;
        // Entry 0 stands for calibrating with the whole analysis, any other for a single lane. The
        // curve dialog is made read-only in the first case, before the number is limited to the
        // lanes there are.
        int lane = panel->GetCalibrationEntry();
        if (CCalibrationCurveDlg* curve = GetCalibrationDialog())
            curve->SetReadOnly(lane == 0 ? 1 : 0);
        if (lane > lanes)
            lane = lanes;
        if (lane <= 0) {
            lane = 0;
            panel->SetCalibrationEntry(0);
            RunCalibrationAssignment(molecularWeight, GetDocument());
        }
        od.separation.lane = lane;
        od.calibration.referenceLane = int16_t(lane);
        // One calibration lane: the table shows that lane. The whole
        // analysis: every lane, as the assignment selected them.
        if (lane > 0) {
            tableLists({uint16_t(lane)});
            if (table)
                for (int i = 0; i < table->LaneList().GetCount(); ++i)
                    table->LaneList().SetSel(i, i + 1 == lane ? TRUE : FALSE);
        }
        // tableLists stores this list only when the calibration step is the current one, so it is
        // set here for every step. For the whole analysis it is left empty.
        od.calibration.referenceLanes = lane > 0 ? std::vector<uint16_t>{uint16_t(lane)} : std::vector<uint16_t>{};
        select(lane);
        // The points have to be collected for the new lane before the refresh, which computes the
        // ranges and the curve from them.
        CollectCalibrationPoints(od.calibration, od, true);
        RefreshOdCalibration(od);
        return;
    }
    case 44:
        if (panel)
            od.reference.units[0] = od.reference.units[2] = panel->GetCalibrationUnit();
        RefreshResultView(0, false);
        UpdateResultPane(true);
        return;
    case 75:
        if (panel)
            od.reference.units[0] = od.reference.units[3] = panel->GetResultUnit();
        RefreshOdReference(od);
        return;
    case 77: {
        // Mode 4 must be in place before the refresh, and the quantity is given to every lane, not
        // just to the reference lane. It also becomes the quantity typed last.
        od.reference.mode = 4;
        const double quantity = panel ? double(panel->GetResultQuantity()) : 0.0;
        od.reference.SetQuantityForAllLanes(od, quantity);
        od.reference.quantities[0] = od.reference.quantities[1] = quantity;
        RefreshOdReference(od);
        return;
    }
    case 78:
        // The dialog writes lane and band pairs whether it is confirmed or cancelled, the initial
        // ones in the second case, so the reference is refreshed after either.
        RunNormalisation(panel ? int32_t(panel->GetResultQuantity()) : 0, GetDocument(), molecularWeight ? 1 : 0);
        RefreshOdReference(od);
        return;
    case 74:
        // The assignment belongs to calibration with the whole analysis; with a single calibration
        // lane the action does nothing.
        if (od.calibration.referenceLane != 0)
            return;
        RunCalibrationAssignment(molecularWeight, GetDocument());
        od.separation.lane = 0;
        od.calibration.referenceLanes.clear();
        od.separation.tableLanes.clear();
        CollectCalibrationPoints(od.calibration, od, true);
        RefreshOdCalibration(od);
        return;
    default: LayoutImagePane(); return;
    }
    (void)showSpots;
}

// ---------------------------------------------------------------- colonies

void CFormImageView::UpdateColonyFilterPage()
{
    CAnalyse* a = GetAnalyse();
    CFunctionsFormView* panel = GetFunctionsView();
    if (!a || !a->colonies || !panel)
        return;
    // The ranges go in before the values, so that the values are set against the new limits and
    // not those of the previous count.
    panel->SetFilterRanges(FilterValuesOf(a->colonies->GetFilterLimits()));
    panel->SetFilterValues(FilterValuesOf(a->colonies->filterLimits));
}

// The colony record counts on the document's displayed image. Following a
// new buffer sets the record up afresh (default windows, area reset); with
// keepSettings the user's area, windows and numbers stay.
void CFormImageView::FollowColonyImage(bool keepSettings)
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    CDib* image = doc ? doc->GetImage() : nullptr;
    if (!a || !a->colonies || !image)
        return;
    CColCntAnalyse& c = *a->colonies;
    // Copied before the image is taken over, because that step sets the record up afresh and these
    // values would be gone afterwards.
    const RECT areaRect = c.area.GetRect();
    const uint8_t shape = c.area.shape;
    const int32_t square = c.area.square;
    const std::array<int32_t, 4> windows{c.greenLow, c.greenHigh, c.redLow, c.redHigh};
    const int32_t numbers = c.showNumbers;
    const std::vector<POINT> polygon = c.area.polygon;
    const RECT polygonBounds = c.area.polygonBounds;
    // A record that already has an image is moved through KeepAnalysesOnImage; one without any
    // takes the image directly.
    if (c.Image())
        KeepAnalysesOnImage();
    else
        c.SetImage(image, image->GetWidth(), image->GetHeight());
    if (!keepSettings)
        return;
    // Reset is given shape, square and rectangle only, so the polygon and its bounds are put back
    // after it, not before.
    c.area.Reset(shape, square != 0, areaRect);
    c.area.polygon = polygon;
    c.area.polygonBounds = polygonBounds;
    c.greenLow = windows[0];
    c.greenHigh = windows[1];
    c.redLow = windows[2];
    c.redHigh = windows[3];
    c.showNumbers = numbers;
}

// The record takes the document's image when it reads none or another one:
// a new analysis is set up for the image's depth, a stored one (or one that
// followed another buffer) keeps its own area and windows.
void CFormImageView::BindColonyImage()
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    if (!doc || !doc->GetImage() || !a || !a->colonies)
        return;
    if (a->colonies->Image() != doc->GetImage())
        FollowColonyImage(a->colonies->Image() || doc->m_bLoadedFromAnalysisFile || a->loaded);
    // Done once per analysis, and only after the record follows the present image, since the cut
    // lines are read from and written into that image.
    if (doc->m_bLoadedFromAnalysisFile && !a->colonies->cutLinesTaken)
        TakeSavedColonyCutLines();
}

void CFormImageView::ResetColonyImage()
{
    CImageDoc* doc = GetDocument();
    if (!doc || !doc->GetSourceImage())
        return;
    // The levels are read out now because SetImage may change the image behind this pointer.
    // Afterwards the pointer is only compared with null and never followed.
    const CDib* shown = doc->GetImage();
    const int low = shown ? shown->GetLow() : 0, high = shown ? shown->GetHigh() : 0;
    doc->SetImage(*doc->GetSourceImage());
    // The user's area, windows and numbers are kept: only the pixels start again from the source
    // image, after which the display levels and the enhancements are applied to them once more.
    FollowColonyImage(true);
    if (shown && doc->GetImage())
        doc->GetImage()->SetLevels(low, high);
    ReplayEnhancements(false, false);
}

void CFormImageView::TakeSavedColonyCutLines()
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    if (!doc || !doc->GetImage() || !a || !a->colonies)
        return;
    CColCntAnalyse& c = *a->colonies;
    // Marked as taken before anything can fail, so an analysis without a source image is not tried
    // again on each page action.
    c.cutLinesTaken = true;
    if (!doc->GetSourceImage() || !doc->GetImage()->GetImage())
        return;
    // The image from the file still has the cut lines drawn in its pixels, and ResetColonyImage
    // replaces those pixels. This copy is what TakeCutLines reads afterwards; WriteCutLines then
    // draws the lines into the fresh image.
    CDib saved;
    saved.CopyFrom(*doc->GetImage());
    ResetColonyImage();
    c.TakeCutLines(saved);
    c.WriteCutLines();
    if (CDib* image = doc->GetImage()) {
        image->RebuildDisplay(false, false);
        BindImage();
    }
}

void CFormImageView::RecountColonies(bool thresholdsChanged)
{
    // No checks here: the caller must have made certain that there is a colony analysis. Only the
    // filters are applied again; the colonies themselves are not detected anew.
    CColCntAnalyse& c = *GetAnalyse()->colonies;
    c.ApplyFilters(1);
    UpdateColonyFilterPage();
    UpdateAllDocumentViews();
    (void)thresholdsChanged;
    RefreshResultView(0, false);
    UpdateColonyCounts();
}

void CFormImageView::OnColonyDetectionAction(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    CAnalyse* a = GetAnalyse();
    if (!a || !a->colonies || !m_bViewReady || !GetAnalysisFrame())
        return;
    CColCntAnalyse& c = *a->colonies;
    CFunctionsFormView* panel = GetFunctionsView();
    CImageDoc* doc = GetDocument();
    const int action = HIWORD(lParam);
    const auto resetImage = [&] { ResetColonyImage(); };
    // Removes the marks from the buffer and rebuilds the display from it. Action 1 runs it before
    // the detection and action 8 before the filters are applied.
    const auto markWindows = [&] {
        CDib* image = doc ? doc->GetImage() : nullptr;
        // The overlay marks the counted colonies (ColCntDraw.cpp), not
        // every pixel of the two windows.
        if (CBaseDib* buffer = image ? image->GetImage() : nullptr) {
            buffer->ClearMarked();
            image->RebuildDisplay(false, false);
        }
    };
    switch (action) {
    case 0: {
        if (panel) {
            bool square = false;
            const uint8_t shape = panel->GetAreaShape(square);
            c.area.shape = shape;
            c.area.square = square ? 1 : 0;
            // Needs the shape and the square flag just stored, so it comes after both and before
            // the recount.
            c.area.ApplySquare();
            if (shape == CKDColonyRectTracker::Polygon && !GetFreeFormDialog()) {
                c.area.StartPolygon();
                // Beside the page's " Help" button, the first one it always shows.
                CRect hint = panel->GetHintRect(1, 0, 3);
                panel->ClientToScreen(&hint);
                OpenFreeFormDialog(true, CPoint(hint.right, hint.top));
            }
        }
        RecountColonies(false);
        break;
    }
    case 1: {
        // The detection has to start from the restored image, not from pixels an earlier action
        // drew into.
        resetImage();
        // Filled with the present windows first, so that without a panel the detection runs again
        // with the same values.
        int32_t gl = c.greenLow, gh = c.greenHigh, rl = c.redLow, rh = c.redHigh;
        if (panel)
            panel->GetThresholds(gl, gh, rl, rh);
        const bool changed = gl != c.greenLow || gh != c.greenHigh || rl != c.redLow || rh != c.redHigh;
        c.greenLow = gl;
        c.greenHigh = gh;
        c.redLow = rl;
        c.redHigh = rh;
        markWindows();
        c.DetectBothColours(gl, gh, rl, rh);
        // The detection yields a new set of colonies, so the limits in force are applied to it
        // before the filter page, the views and the counts are refreshed.
        c.FilterColonies(c.filterLimits, 0);
        UpdateColonyFilterPage();
        UpdateAllDocumentViews();
        (void)changed;
        RefreshResultView(0, false);
        UpdateColonyCounts();
        break;
    }
    case 2:
        if (panel) {
            SColonyFilterValues values;
            panel->GetFilters(values);
            // Starts as a copy of the present limits, so anything TakeFilterValues does not set
            // keeps its value. The filter page is not refilled in this action, which leaves the
            // user's typing as it stands.
            ColonySummary typed = c.filterLimits;
            TakeFilterValues(typed, values);
            c.TakeTypedLimits(typed);
        }
        c.ApplyFilters(1);
        UpdateAllDocumentViews();
        RefreshResultView(0, false);
        UpdateColonyCounts();
        break;
    case 3: c.selectionMode = c.selectionMode ? 0 : 1; break;
    case 4:
        if (!panel || !panel->IsFilterActionOpen(0))
            c.SetCutLineMode(c.cutLineMode ? 0 : 1);
        break;
    case 5:
        c.exclusionEditing = 1;
        if (!GetFreeFormDialog() && panel) {
            CRect hint = panel->GetHintRect(1, 2, 3);
            panel->ClientToScreen(&hint);
            OpenFreeFormDialog(true, CPoint(hint.right, hint.top));
        }
        break;
    case 6: c.exclusionDeleting = 1; break;
    case 7:
        c.ResetExclusions();
        RecountColonies(false);
        c.exclusionEditing = c.exclusionDeleting = 0;
        break;
    case 8:
        if (panel && panel->IsFilterActionOpen(-1))
            break;
        // The filters reset: the image as it came, without the cut lines,
        // and no colony rejected by hand.
        c.ForgetCutsAndRejections();
        resetImage();
        markWindows();
        c.ApplyFilters(0);
        UpdateColonyFilterPage();
        UpdateAllDocumentViews();
        RefreshResultView(0, false);
        UpdateColonyCounts();
        break;
    case 9:
        CloseFreeFormDialog();
        // The same outline dialog serves two purposes, and exclusionEditing tells which: an
        // exclusion zone or the counting area. It must therefore be cleared only after this test.
        if (c.exclusionEditing)
            c.ValidateExclusion();
        else
            c.area.ClosePolygon(true);
        RecountColonies(false);
        c.exclusionEditing = 0;
        break;
    case 10:
        CloseFreeFormDialog();
        // Cancelling ends both kinds of outline without asking which was being drawn. Nothing is
        // recounted, unlike in action 9.
        c.area.ClosePolygon(false);
        c.AbortExclusion();
        c.exclusionEditing = 0;
        break;
    case 12:
        if (CFormResView* result = GetResultView()) {
            bool values[7] = {};
            bool colours[3] = {};
            // The ten display flags lie in one row, the seven values at 0 to 6 and the three
            // colours at 7 to 9. They are loaded first so that an option the result view does not
            // fill in keeps its setting.
            for (int i = 0; i < 7; ++i)
                values[i] = c.display.flags[size_t(i)] != 0;
            for (int i = 0; i < 3; ++i)
                colours[i] = c.display.flags[size_t(7 + i)] != 0;
            result->GetColonyOptions(values);
            result->GetColonyColourOptions(colours);
            for (int i = 0; i < 7; ++i)
                c.display.flags[size_t(i)] = values[i] ? 1 : 0;
            for (int i = 0; i < 3; ++i)
                c.display.flags[size_t(7 + i)] = colours[i] ? 1 : 0;
        }
        RefreshResultView(0, false);
        break;
    case 13:
        // "Display MW" in colony counting shows or hides the colonies' numbers.
        c.showNumbers = c.showNumbers ? 0 : 1;
        UpdateAllDocumentViews();
        break;
    default: break;
    }
    m_image.Invalidate(FALSE);
}

} // namespace lanix
