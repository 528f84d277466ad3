// The analysis image pane's step notices: the function panel tells which step
// became current (WM_USER + 10 molecular weight, + 13 optical density, + 14
// colonies; wParam the tab group, lParam the step counted from 0) and the
// pane prepares it: what fills the image pane, the result pane's page and
// display mode, the share of the image column, the step's computations and,
// in the audit mode, the record of the move.
#include "analysis/workspace/FormImageView.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/CalibrationCurveDlg.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "analysis/od_colony/OdBackground.h"
#include "analysis/od_colony/OdCalibration.h"
#include "analysis/od_colony/RollingBall.h"
#include "analysis/od_colony/SpotSeparation.h"
#include "analysis/workspace/SeparationActions.h"
#include "platform/services/Services.h"

#include <algorithm>
#include <vector>

namespace lanix {

namespace {

// Gives a per-lane flag list one entry per lane, new entries set, when it is short.
void FillLaneFlags(std::vector<uint8_t>& flags, size_t lanes)
{
    if (flags.size() < lanes)
        flags.resize(lanes, 1);
}

int LaneCount(const CMwAnalyse& a) { return int(a.lanes.size()); }

// A window that exists and has its visible style (whether or not its frame shows yet).
bool Shown(const CWnd* w) { return w && w->GetSafeHwnd() && (w->GetStyle() & WS_VISIBLE); }

} // namespace

bool CFormImageView::GateStep() const
{
    if (!CheckRight(0))
        return false;
    CImageDoc* doc = GetDocument();
    // An analysis read from a file enters its stored step at the end of the
    // initial update, not before.
    return !(doc && doc->m_bLoadedFromAnalysisFile && !IsViewReady());
}

void CFormImageView::SetSplit(int percent)
{
    if (CImageSplitter* frame = GetAnalysisFrame())
        frame->SetSplitPercent(percent);
}

void CFormImageView::RecordStep(int group, int step)
{
    CImageDoc* doc = GetDocument();
    if (doc && IsViewReady())
        doc->m_analysisTrace.RecordStep(group, step);
}

// ---------------------------------------------------------------- image pane

void CFormImageView::ArrangeImagePane()
{
    CAnalyse* a = GetAnalyse();
    if (!a)
        return;
    const bool mwAnalysis = a->type == CAnalyse::MolecularWeight && a->mw;
    CMwAnalyse* record = mwAnalysis ? a->mw.get() : (a->type == CAnalyse::OpticalDensity ? a->od.get() : nullptr);
    bool profile = false, curve = false;
    if (mwAnalysis) {
        profile = a->mw->group == 3 && a->mw->step == 2;
        curve = a->mw->group == 3 && a->mw->step == 4;
    } else if (record) {
        profile = record->group == 1 && record->step == 3;
        curve = record->group == 2 && record->step == 2;
    }
    const auto deleteCalibration = [this] {
        DeleteDialog(m_pCalibrationDlg);
        if (CFormResView* result = GetResultView())
            result->DestroyNoiseDialog();
    };
    // A calibration curve left hidden by another step goes; otherwise the
    // tool strip's "Display MW" follows the profile dialog.
    if (!curve && m_pCalibrationDlg && !Shown(m_pCalibrationDlg))
        deleteCalibration();
    else if (Shown(m_pNoiseDlg))
        m_toolbar.HideDisplayMwButton();
    if (!profile && !curve) {
        if (Shown(&m_image))
            return;
        m_image.ShowWindow(SW_SHOW);
        DeleteDialog(m_pNoiseDlg);
        if (Shown(m_pCalibrationDlg))
            deleteCalibration();
        m_toolbar.ShowTools(true, true);
        if (mwAnalysis)
            m_toolbar.ShowMwButton();
        return;
    }
    m_image.ShowWindow(SW_HIDE);
    CFunctionsFormView* panel = GetFunctionsView();
    if (profile) {
        // The dialog edits the lane's separations when the spot-separation
        // page is in its "Modify the spot separations" mode (the only one it
        // offers); its threshold modes show a threshold level instead.
        const bool threshold = panel && (panel->IsSpotThresholdMode() || panel->IsSpotExtendedThresholdMode());
        const int separation = panel && panel->IsSpotModifyMode() ? 1 : 0;
        if (!(m_pNoiseDlg && m_pNoiseDlg->GetMode() == separation && m_pNoiseDlg->IsThresholdMode() == threshold)) {
            DeleteDialog(m_pCalibrationDlg);
            DeleteDialog(m_pNoiseDlg);
            m_pNoiseDlg = new CNoiseSubtractDlg(a->type, separation, 0, 1, this);
            if (!m_pNoiseDlg->CreatePage(this)) {
                DeleteDialog(m_pNoiseDlg);
            } else {
                m_pNoiseDlg->ShowWindow(SW_HIDE);
                m_pNoiseDlg->SetThresholdMode(threshold);
                m_pNoiseDlg->SetBackgroundMethod(record->background.method);
                m_pNoiseDlg->SetLaneCount(int(record->lanes.size()));
                m_pNoiseDlg->SetLaneOrientation(record->frame.horizontal);
            }
            m_toolbar.ShowTools(true, true);
            m_toolbar.HideDisplayMwButton();
        }
        LayoutImagePane();
    } else {
        DeleteDialog(m_pNoiseDlg);
        if (!m_pCalibrationDlg) {
            m_pCalibrationDlg = new CCalibrationCurveDlg(a->type, this);
            if (!m_pCalibrationDlg->Create(CCalibrationCurveDlg::IDD, this)) {
                DeleteDialog(m_pCalibrationDlg);
            } else {
                m_pCalibrationDlg->SetDocument(GetDocument());
                m_pCalibrationDlg->SetCurveArea(600, 300);
                m_pCalibrationDlg->SetCurveType(1);
                m_pCalibrationDlg->SetAssignmentOrder(record->calibration.reversedOrder ? 0 : 1);
            }
        }
        if (m_pCalibrationDlg) {
            const CRect cover = GetImageCoverRect();
            m_pCalibrationDlg->MoveWindow(cover.left, cover.top, cover.Width(), cover.Height());
            m_pCalibrationDlg->ShowWindow(SW_SHOW);
        }
    }
    if (!(mwAnalysis && profile))
        SetSplit(50);
}

void CFormImageView::ShowBackgroundMethod(int method)
{
    CAnalyse* a = GetAnalyse();
    if (method == 1) {
        RefreshResultView(0, false);
        SetSplit(100);
        return;
    }
    RefreshResultView(2, method == 3);
    // The result pane's profile gets the lanes and shows the current one
    // (its lane request brings the lane's profile).
    CMwAnalyse* record = !a                                ? nullptr
                         : a->type == CAnalyse::OpticalDensity ? static_cast<CMwAnalyse*>(a->od.get())
                         : a->type == CAnalyse::MolecularWeight ? a->mw.get()
                                                                : nullptr;
    CFormResView* result = GetResultView();
    CNoiseSubtractDlg* profile = result ? result->NoiseDialog() : nullptr;
    if (record && profile && profile->GetSafeHwnd()) {
        // The profile is of the image the lane's line is taken off and
        // subtracted from: the unprocessed image once a background is off
        // the one shown, so that the line and its profile show one image.
        CImageDoc* doc = GetDocument();
        const bool opticalDensity = a->type == CAnalyse::OpticalDensity;
        profile->SetImageSource([doc, opticalDensity]() -> const CDib* {
            CAnalyse* now = doc ? doc->GetAnalyse() : nullptr;
            const CMwAnalyse* lanes = !now          ? nullptr
                                      : opticalDensity ? static_cast<const CMwAnalyse*>(now->od.get())
                                                       : now->mw.get();
            return lanes ? lanes->background.BaselineImage(doc->GetImage()) : nullptr;
        });
        const int lane = a->type == CAnalyse::OpticalDensity ? a->od->rects.currentLane : record->background.currentLane;
        profile->SetLaneCount(int(record->lanes.size()));
        result->SelectNoiseLane(std::max(1, lane));
    }
    SetSplit(50);
}

void CFormImageView::ShowBackgroundMethodOd(int method) { ShowBackgroundMethod(method); }

// ---------------------------------------------------------------- molecular weight

LRESULT CFormImageView::OnMwStep(WPARAM group, LPARAM step)
{
    CAnalyse* a = GetAnalyse();
    if (!a)
        return 0;
    if (a->type == CAnalyse::OpticalDensity)
        return OnOdStep(group, step);
    if (a->type == CAnalyse::Colonies)
        return OnColonyStep(group, step);
    if (a->type != CAnalyse::MolecularWeight || !a->mw || !GateStep())
        return 0;
    CMwAnalyse& mw = *a->mw;
    const int previous = mw.step;
    // The profile cursor belongs to the page it was shown on.
    if (mw.group != uint8_t(group) || mw.step != uint8_t(step + 1))
        mw.detection.cursorShown = 0;
    mw.group = uint8_t(group);
    mw.step = uint8_t(step + 1);
    m_image.UpdateOverlayRect();
    ArrangeImagePane();
    m_bSettingUpStep = 0;
    const bool outer = !m_bEnteringMwStep;
    m_bEnteringMwStep = true;
    RunMwStep(int(group), int(step), previous);
    if (outer)
        m_bEnteringMwStep = false;
    RecordStep(int(group), int(step));
    return 0;
}

void CFormImageView::RunReportStep()
{
    if (CImageDoc* doc = GetDocument())
        doc->m_bReport = 1;
    RefreshResultView(1, false);
    SetResultPage(4);
    SetSplit(100);
}

void CFormImageView::RunMwGroupOneEnding()
{
    SetSplit(0);
    SetSplit(50);
    Invalidate(FALSE);
    SetResultPage(0);
}

void CFormImageView::LoadDetectionPage(CMwAnalyse& mw)
{
    const int lanes = LaneCount(mw);
    std::vector<uint16_t>& selected = mw.detection.paneLanes;
    AttachPaneRedraw(mw);
    m_bSettingUpStep = 1;
    // An empty selection means every lane.
    if (selected.empty())
        for (int n = 1; n <= lanes; ++n)
            selected.push_back(uint16_t(n));
    if (CFormResView* result = GetResultView()) {
        result->ClearDetectionLanes();
        for (int n = 1; n <= lanes; ++n)
            result->AddDetectionLane(n, mw.GetLaneName(n));
        result->SetDetectionHorizontal(mw.detection.paneHorizontal != 0);
        result->SetDetectionProfile(mw.detection.showProfile != 0);
        result->SetDetectionStacked(mw.detection.overlayLanes != 0);
        result->SetDetectionImage(mw.detection.showLaneImage != 0);
        for (uint16_t n : selected)
            if (n >= 1 && n <= lanes)
                result->SelectDetectionLane(n - 1, true);
    }
    m_bSettingUpStep = 0;
}

void CFormImageView::LoadMatchingBlockToPanel(const CMwDendroParam& block, bool master)
{
    if (CFunctionsFormView* panel = GetFunctionsView()) {
        if (master) {
            panel->SetMatrixMethod(block.method);
            panel->SetMatrixTolerance(float(block.tolerance));
            panel->SetMatrixToleranceTarget(block.toleranceTarget);
            panel->SetMatrixCoefficient(block.coefficient);
        } else {
            panel->SetDendroMethod(block.method);
            panel->SetDendroTolerance(float(block.tolerance));
            panel->SetDendroToleranceTarget(block.toleranceTarget);
            panel->SetDendroCoefficient(block.coefficient);
        }
    }
    if (CFormResView* result = GetResultView()) {
        // As the pane's display choice writes the block: "Matrix" when no
        // dendrogram is drawn, else "Dendrogram && Lane" with the lanes beside it.
        result->SetDendroDisplay(uint8_t(block.view == 0 ? 2 : block.lanesBeside != 0 ? 1 : 0));
        result->SetDendroValueKind(block.distanceDisplay);
    }
}

void CFormImageView::RunMwStep(int group, int step, int previous)
{
    CMwAnalyse& mw = *GetAnalyse()->mw;
    CImageDoc* doc = GetDocument();
    CFunctionsFormView* panel = GetFunctionsView();
    const int lanes = LaneCount(mw);
    // Split 100 %, or, when the image column already has it, every view
    // brought up to date instead.
    const auto fullWidth = [this] {
        CImageSplitter* frame = GetAnalysisFrame();
        if (frame && frame->m_nImageColumnPercent == 100)
            UpdateAllDocumentViews();
        else
            SetSplit(100);
    };
    switch (group) {
    case 1:
        switch (step) {
        case 0:
            RefreshResultView(1, false);
            fullWidth();
            if (previous == 4)
                LayoutImagePane();
            mw.background.rollingBall.ballSize = 0;
            ShowLaneFrameOnPage();
            SetResultPage(0);
            return;
        case 1: {
            RefreshResultView(3, false);
            LoadDetectionPage(mw);
            oz::CWaitCursor wait;
            if (doc && doc->GetImage())
                mw.detection.DetectMwLanes(*doc->GetImage(), mw, false);
            if (mw.marker.assignmentMode == 0)
                mw.marker.CheckAssignments(mw, false);
            RunMwGroupOneEnding();
            // The profiles shown with the bands just found, at the page's size.
            if (CFormResView* result = GetResultView())
                result->RedrawDetection();
            return;
        }
        case 2:
            // The list of lanes to take the marker from shows the lanes the
            // analysis holds (also one read from a file), its marker lane chosen.
            if (panel && lanes > 0)
                panel->ShowMarkerLanes(lanes, std::clamp(mw.marker.markerLane, 1, lanes));
            if (previous == 2 && lanes > 0) {
                const int chosen = panel ? panel->GetMarkerLane() : mw.marker.markerLane;
                mw.marker.markerLane = std::clamp(chosen, 1, lanes);
                mw.marker.CheckAssignments(mw, false);
            }
            // The page shows how the marker's bands are assigned.
            if (panel)
                panel->SetAssignmentMode(mw.marker.assignmentMode == 1 ? 1 : 0);
            mw.molecularWeightsOn = 1;
            mw.UpdateLaneProfiles();
            RefreshResultView(1, false);
            RunMwGroupOneEnding();
            return;
        case 3:
            mw.molecularWeightsOn = 0;
            // The origin and front lines 2 pixels inside the frame's ends.
            mw.rf.originLine = mw.FrameOrigin() + 2;
            mw.rf.frontLine = mw.FrameOrigin() + mw.LaneLength() - 2;
            mw.UpdateLaneProfiles();
            RefreshResultView(1, false);
            fullWidth();
            LayoutImagePane();
            SetResultPage(0);
            return;
        default: SetResultPage(0); return;
        }
    case 2:
        switch (step) {
        case 0:
            m_resultSelection = CPoint(-1, -1);
            FillLaneFlags(mw.results.laneFlags, size_t(lanes));
            RefreshResultView(0, false);
            SetSplit(50);
            SetResultPage(0);
            Invalidate(FALSE);
            return;
        case 1:
            FillLaneFlags(mw.firstMatching.laneSelection, size_t(lanes));
            LoadMatchingBlockToPanel(mw.firstMatching, false);
            RefreshResultView(mw.firstMatching.view != 0 ? 1 : 0, false);
            SetSplit(50);
            SetResultPage(1);
            return;
        case 2:
            // One master flag per lane, all set, when the flags do not fit
            // the lanes. The list shows the compared lane the analysis holds
            // when the page has none chosen yet (a new or reopened analysis),
            // else keeps the page's choice.
            {
                const bool fits = mw.secondMatching.laneSelection.size() == size_t(lanes) &&
                                  mw.secondMatching.master.markerLane <= lanes;
                const bool rebuild = !fits || !(panel && panel->HasCompareLane());
                const int32_t kept = panel ? panel->GetCompareLane() : -1;
                if (!fits) {
                    mw.secondMatching.laneSelection.assign(size_t(lanes), 1);
                    if (mw.secondMatching.master.markerLane > lanes)
                        mw.secondMatching.master.markerLane = 1;
                }
                if (panel) {
                    // "Master Lane", then one entry per lane.
                    panel->ClearCompareLanes();
                    panel->AddCompareLane(QStringLiteral("Master Lane"));
                    const QString lane = LoadText(179);
                    for (int n = 1; n <= lanes; ++n)
                        panel->AddCompareLane(QStringLiteral("%1 %2").arg(lane, mw.GetLaneName(n)));
                    panel->SetCompareLane(rebuild ? mw.secondMatching.master.markerLane : kept);
                }
            }
            LoadMatchingBlockToPanel(mw.secondMatching, true);
            RefreshResultView(1, false);
            SetSplit(50);
            SetResultPage(1);
            return;
        default: SetResultPage(0); return;
        }
    case 3:
        switch (step) {
        case 0: {
            if (!mw.background.keptImage && doc && doc->GetImage())
                mw.background.KeepOriginalImage(*doc->GetImage());
            if (panel)
                panel->SetNoiseMethod(uint8_t(mw.background.method));
            const int shownBall = panel ? panel->GetBallSize() : 0;
            if (mw.background.method == 1 &&
                (shownBall == 0 || shownBall != mw.background.rollingBall.ballSize || mw.background.rollingBall.ballSize == 0)) {
                int widest = 0;
                for (int n = 1; n <= lanes; ++n) {
                    const CRect r = GetLaneRectMw(n);
                    widest = std::max(widest, mw.frame.horizontal ? r.Height() : r.Width());
                }
                mw.background.rollingBall.ballSize = int16_t(std::clamp(widest, 0, 32767));
                if (panel) {
                    panel->SetBallSize(mw.background.rollingBall.ballSize);
                    panel->SetBallSizeRange(std::max(1, widest));
                }
                RefreshResultView(2, false);
            }
            if (mw.background.valleys.size() != size_t(lanes))
                mw.background.CreateValleys(lanes);
            if (mw.background.linears.size() != size_t(lanes))
                mw.background.CreateValleys2(lanes);
            ShowBackgroundMethod(mw.background.method);
            return;
        }
        case 1:
            m_bSettingUpStep = 1;
            mw.separation.SetDefaults();
            mw.separation.lane = std::max(mw.separation.lane, 1);
            SeparateMwLanes(mw);
            m_bSettingUpStep = 0;
            InvalidateResultDialogs();
            // The profile over the image shows the current lane with the
            // stored gap (only shown: the window is setting up its step).
            if (m_pNoiseDlg && m_pNoiseDlg->GetSafeHwnd() && lanes > 0) {
                m_pNoiseDlg->SetSeparationGap(mw.separation.gap);
                m_pNoiseDlg->SelectLane(std::min(mw.separation.lane, lanes), false);
                ShowMwLaneProfile(mw, std::min(mw.separation.lane, lanes), m_pNoiseDlg->IsSeparationMode());
            }
            SetResultPage(0);
            RefreshResultView(0, false);
            SetSplit(50);
            return;
        case 2:
        case 3:
        case 4:
            if (step < 4) {
                m_bSettingUpStep = 1;
                if (lanes > 0)
                    mw.reference.referenceLane = int16_t(std::clamp<int>(mw.reference.referenceLane, 1, lanes));
                SeparateMwLanes(mw);
                if (step == 2) {
                    mw.reference.mode = uint8_t(panel && panel->GetAllLanesReference() ? 1 : 2);
                    mw.SelectLane(mw.reference.referenceLane);
                    FillReferencePage(mw, lanes);
                } else {
                    mw.reference.mode = 3;
                    if (m_pCalibrationDlg && m_pCalibrationDlg->GetSafeHwnd()) {
                        m_pCalibrationDlg->SetCurveType(mw.calibration.curveType);
                        m_pCalibrationDlg->SetReadOnly(mw.calibration.referenceLane == 0 ? 1 : 0);
                        m_pCalibrationDlg->SetAssignmentOrder(mw.calibration.reversedOrder ? 0 : 1);
                    }
                    if (mw.SelectLane(std::max<int>(1, mw.calibration.referenceLane)))
                        FitCalibration(mw);
                }
                m_bSettingUpStep = 0;
            } else {
                mw.reference.mode = 4;
                InvalidateResultDialogs();
            }
            SetResultPage(2);
            RefillResultLanes(mw);
            SetSplit(step == 3 ? 51 : 50);
            RefreshResultView(0, false);
            m_resultRequest.imageSwitch = step == 3;
            if (step == 4)
                m_image.Invalidate(TRUE);
            return;
        default: return;
        }
    case 6: RunReportStep(); return;
    default: return;
    }
}

// ---------------------------------------------------------------- optical density

LRESULT CFormImageView::OnOdStep(WPARAM group, LPARAM step)
{
    CAnalyse* a = GetAnalyse();
    if (!a || !a->od || !GateStep())
        return 0;
    a->od->group = uint8_t(group);
    a->od->step = uint8_t(step + 1);
    m_image.UpdateOverlayRect();
    ArrangeImagePane();
    m_bSettingUpStep = 0;
    RunOdStep(int(group), int(step));
    RecordStep(int(group), int(step));
    return 0;
}

void CFormImageView::DetectOdLanes(COdAnalyse& od, bool keepEdited)
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    if (!doc || !doc->GetImage())
        return;
    const bool grid = a->odMode == COdRectParam::Grid;
    // What the user set on a lane: the spots set on its profile (with their
    // peaks) and, for a grid whose lanes are built anew, its reference spots
    // and quantity.
    struct SKept
    {
        size_t lane;
        bool spots;
        std::vector<uint16_t> limits, flags, peaks, referenceSpots;
        double referenceQuantity;
    };
    std::vector<SKept> kept;
    for (size_t n = 0; keepEdited && n < od.lanes.size(); ++n) {
        const CMwLaneParam& lane = *od.lanes[n];
        if (lane.separationsEdited || grid)
            kept.push_back({n, lane.separationsEdited != false, lane.spotLimits, lane.spotFlags, lane.bandPositions,
                            lane.referenceSpots, lane.referenceQuantity});
    }
    const size_t lanesBefore = od.lanes.size();
    const int current = od.rects.currentLane;
    if (grid) {
        od.rects.BuildGridLanes(od, doc->GetImage(), true);
        // Other lanes than before: the grid was changed, nothing is kept.
        if (od.lanes.size() != lanesBefore)
            kept.clear();
    } else {
        std::vector<MwRect> rects;
        for (int n = 1; n <= int(od.lanes.size()); ++n)
            rects.push_back(od.rects.GetLaneRect(od, n));
        od.detection.DetectOdLanes(*doc->GetImage(), od, rects, false, a->odMode == COdRectParam::FreeForm);
    }
    for (const auto& lane : od.lanes)
        lane->separationsEdited = false;
    // The kept spots put back with their peaks (found again only when they
    // do not pair with the spots), so that the lane is as it was set or saved.
    bool spotsKept = false;
    for (const SKept& k : kept) {
        if (k.lane >= od.lanes.size())
            continue;
        CMwLaneParam& lane = *od.lanes[k.lane];
        if (grid) {
            lane.referenceSpots = k.referenceSpots;
            lane.referenceQuantity = k.referenceQuantity;
        }
        if (!k.spots || !od.SelectLane(int(k.lane) + 1))
            continue;
        lane.spotLimits = k.limits;
        lane.spotFlags = k.flags;
        lane.bandPositions = k.peaks;
        lane.separationsEdited = true;
        UpdateBandPositions(od, false);
        spotsKept = true;
    }
    od.rects.currentLane = current;
    if (spotsKept && current >= 1) {
        od.SelectLane(current);
        if (grid)
            od.rects.SelectRect(od, COdRectParam::Grid);
    }
}

void CFormImageView::SeparateOdRects(COdAnalyse& od)
{
    const int current = od.rects.currentLane;
    // A grid's wells are its spots: they keep the squares the grid gave them.
    const CAnalyse* a = GetAnalyse();
    const bool grid = a && a->odMode == COdRectParam::Grid;
    for (int n = 1; !grid && n <= int(od.lanes.size()); ++n) {
        const MwRect r = od.rects.GetLaneRect(od, n);
        // Spots the user set on the profile stay as they were set.
        if (!od.SelectLane(n) || od.current->separationsEdited)
            continue;
        const bool across = r.right - r.left > r.bottom - r.top;
        UpdateSeparations(od.separation, od, true, across ? r.right - r.left : r.bottom - r.top,
                          across ? r.left : r.top);
    }
    od.rects.currentLane = current;
    if (current >= 1)
        od.SelectLane(current);
    // Then the spots of every rectangle are integrated.
    if (CImageDoc* doc = GetDocument(); doc && doc->GetImage())
        SeparateRects(od.separation, *doc->GetImage(), od, true);
    InvalidateResultDialogs();
}

void CFormImageView::KeepAnalysesOnImage()
{
    // The document's image is a new buffer now: an analysis that reads the
    // image follows it instead of keeping the old one's address.
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    CDib* image = doc ? doc->GetImage() : nullptr;
    if (!a || !image)
        return;
    const int w = image->GetWidth(), h = image->GetHeight();
    for (CMwAnalyse* record : {static_cast<CMwAnalyse*>(a->mw.get()), static_cast<CMwAnalyse*>(a->od.get())})
        if (record && record->Image())
            record->SetImage(image, w, h);
    // A colony record keeps its area and windows over a new buffer of the
    // same picture (the image as it came again, a replayed treatment); one of
    // another size or depth is set up afresh.
    if (CColCntAnalyse* c = a->colonies.get(); c && c->Image()) {
        if (c->ImageWidth() == w && c->ImageHeight() == h && image->GetImage() && image->GetFullScale() == c->fullScale)
            c->AttachImage(image, w, h);
        else
            c->SetImage(image, w, h);
    }
}

void CFormImageView::ApplyBackgroundSubtractionMw() { ApplyBackgroundSubtraction(false); }

void CFormImageView::ApplyBackgroundSubtractionOd() { ApplyBackgroundSubtraction(true); }

void CFormImageView::ApplyBackgroundSubtraction(bool opticalDensity)
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    CMwAnalyse* record = !a ? nullptr : opticalDensity ? static_cast<CMwAnalyse*>(a->od.get()) : a->mw.get();
    if (!doc || !record || !record->background.keptImage)
        return;
    COdNoiseParam& noise = record->background;
    // The image as it was before any subtraction, shown with today's range.
    const CDib* shown = doc->GetImage();
    const int low = shown ? shown->GetLow() : 0, high = shown ? shown->GetHigh() : 0;
    doc->SetImage(*noise.keptImage);
    KeepAnalysesOnImage();
    CDib* image = doc->GetImage();
    if (!image)
        return;
    if (shown)
        image->SetLevels(low, high);
    noise.subtracted = 1;
    {
        oz::CWaitCursor wait;
        if (noise.method == 1) {
            const MwRect lanes = opticalDensity ? a->od->rects.GetAllLanesRect(*a->od, a->odMode)
                                                : CMwDetectParam::GetLanesRect(*record);
            const MwRect area = LanesFilterArea(lanes, image->GetWidth(), image->GetHeight());
            SubtractRollingBall(noise.rollingBall, image, record->IsLightBackground(), area);
        } else if (opticalDensity) {
            SubtractBackgroundRects(noise, image, *a->od);
        } else {
            SubtractBackground(noise, image, *record);
        }
        image->RebuildDisplay(false, false);
        UpdateAllDocumentViews();
        RefreshNoiseImage();
        if (opticalDensity)
            SeparateOdRects(*a->od);
        else
            SeparateMwLanes(*record);
        record->UpdateLaneProfiles();
    }
    InvalidateResultDialogs();
    ComputeDisplayRange();
}

void CFormImageView::SeparateMwLanes(CMwAnalyse& mw)
{
    const int current = std::max(1, mw.separation.lane);
    for (int n = 1; n <= LaneCount(mw); ++n)
        if (mw.SelectLane(n))
            UpdateSeparations(mw.separation, mw, true);
    mw.SelectLane(current);
    InvalidateResultDialogs();
}

void CFormImageView::FitCalibration(CMwAnalyse& analysis)
{
    CollectCalibrationPoints(analysis.calibration, analysis, true);
    ComputeInputRange(analysis.calibration);
    ComputeValueRange(analysis.calibration);
    FitCurve(analysis.calibration);
    ComputeLaneQuantities(analysis);
}

void CFormImageView::RunOdStep(int group, int step)
{
    CAnalyse* a = GetAnalyse();
    COdAnalyse& od = *a->od;
    CImageDoc* doc = GetDocument();
    CFunctionsFormView* panel = GetFunctionsView();
    const auto rects = [&] { return int(od.lanes.size()); };
    const auto validLane = [&] {
        if (od.rects.currentLane <= 0 || od.rects.currentLane > rects())
            od.rects.currentLane = 1;
    };
    if (group == 1 && step == 0) {
        // An analysis opened again (or lanes changed on another page): the
        // lane list names every lane the image shows, and it and the picture
        // show the same lane selected.
        ShowOdLanePageSelection(od);
        RefreshResultView(1, false);
        SetResultPage(4);
        SetSplit(100);
        LayoutImagePane();
        // The first definition step after the window opens keeps the image
        // control as it is painted.
        if (!m_bFirstOdStep)
            m_image.Invalidate(TRUE);
        m_bFirstOdStep = 0;
        return;
    }
    if (group == 1 && step == 1) {
        // The grid's lanes follow the grid as it now stands; what the user
        // set on them (spots, standards and their quantities) stays.
        if (a->odMode == COdRectParam::Grid)
            DetectOdLanes(od, true);
        if (!od.background.keptImage && doc && doc->GetImage())
            od.background.KeepOriginalImage(*doc->GetImage());
        if (panel)
            panel->SetNoiseMethod(uint8_t(od.background.method));
        od.rects.SelectRect(od, a->odMode);
        const int shownBall = panel ? panel->GetBallSize() : 0;
        if (od.background.method == 1 && (shownBall == 0 || shownBall != od.background.rollingBall.ballSize)) {
            // Half the largest of the rectangles' smaller sides.
            int largest = 0;
            for (int n = 1; n <= rects(); ++n) {
                const MwRect r = od.rects.GetLaneRect(od, n);
                largest = std::max(largest, std::min(r.right - r.left, r.bottom - r.top));
            }
            od.background.rollingBall.ballSize = int16_t(std::clamp(largest / 2, 3, 150));
            if (panel) {
                panel->SetBallSize(od.background.rollingBall.ballSize);
                panel->SetBallSizeRange(int(od.background.rollingBall.ballSize * 1.3));
            }
            RefreshResultView(2, false);
        }
        if (od.background.valleys.size() != size_t(rects()))
            od.background.CreateValleys(rects());
        if (od.background.linears.size() != size_t(rects()))
            od.background.CreateValleys2(rects());
        ShowBackgroundMethodOd(od.background.method);
        LayoutImagePane();
        if (!m_bFirstOdStep)
            m_image.Invalidate(TRUE);
        return;
    }
    if (group == 1 && step == 2) {
        DetectOdLanes(od, true);
        m_bSettingUpStep = 1;
        od.separation.SetDefaults();
        od.separation.showMwRf = 0;
        validLane();
        od.rects.SelectRect(od, a->odMode);
        od.separation.lane = od.rects.currentLane;
        // The result table shows the lane whose spots are separated.
        od.separation.tableLanes.clear();
        if (od.rects.currentLane >= 1 && od.rects.currentLane <= int(od.lanes.size()))
            od.separation.tableLanes.push_back(uint16_t(od.rects.currentLane));
        SeparateOdRects(od);
        m_bSettingUpStep = 0;
        // The lane is only shown: a request back would make this window
        // take the panel's step while it is setting up its own.
        if (m_pNoiseDlg && m_pNoiseDlg->GetSafeHwnd()) {
            m_pNoiseDlg->SelectLane(od.rects.currentLane, false);
            m_pNoiseDlg->SetLaneOrientation(od.frame.horizontal);
            ShowOdLaneProfile(od, od.rects.currentLane, m_pNoiseDlg->IsSeparationMode());
        }
        SetResultPage(0);
        RefreshResultView(0, false);
        SetSplit(50);
        return;
    }
    if (group == 2 && step >= 0 && step <= 2) {
        if (step < 2)
            DetectOdLanes(od, true);
        m_bSettingUpStep = 1;
        od.separation.showMwRf = 0;
        validLane();
        if (step < 2) {
            od.rects.SelectRect(od, a->odMode);
            SeparateOdRects(od);
        }
        if (step == 0) {
            od.reference.mode = uint8_t(panel && panel->GetAllLanesReference() ? 1 : 2);
            od.rects.currentLane = std::clamp<int>(od.reference.referenceLane, 1, std::max(1, rects()));
            FillReferencePage(od, rects());
        } else if (step == 1) {
            od.reference.mode = 3;
            od.rects.currentLane = std::clamp<int>(od.calibration.referenceLane, 1, std::max(1, rects()));
            if (m_pCalibrationDlg && m_pCalibrationDlg->GetSafeHwnd()) {
                m_pCalibrationDlg->SetCurveType(od.calibration.curveType);
                m_pCalibrationDlg->SetReadOnly(od.calibration.referenceLane == 0 ? 1 : 0);
                m_pCalibrationDlg->SetAssignmentOrder(od.calibration.reversedOrder ? 0 : 1);
            }
            if (od.SelectLane(od.rects.currentLane))
                FitCalibration(od);
        } else {
            od.reference.mode = 4;
            InvalidateResultDialogs();
        }
        m_bSettingUpStep = 0;
        SetResultPage(2);
        m_resultRequest.imageSwitch = step != 0;
        RefillOdResultLanes(od, step);
        SetSplit(step == 0 ? 50 : 51);
        RefreshResultView(0, false);
        return;
    }
    if (group == 4)
        RunReportStep();
}

// ---------------------------------------------------------------- colonies

LRESULT CFormImageView::OnColonyStep(WPARAM group, LPARAM step)
{
    CAnalyse* a = GetAnalyse();
    if (!a || !a->colonies || !GateStep())
        return 0;
    // A stored step of the other tab (an analysis opened again): the panel
    // shows that tab and its page, whose showing enters the step.
    CFunctionsFormView* panel = GetFunctionsView();
    if (panel && (group == 1 || group == 2) && panel->m_nTab != group) {
        panel->SelectTab(int(group));
        if (panel->m_nTab == group) {
            if (step > 0)
                panel->SelectStep(uint8_t(step), true, true);
            return 0;
        }
    }
    BindColonyImage();
    a->colonies->panelMode = uint8_t(group);
    a->colonies->page = uint8_t(step + 1);
    m_image.UpdateOverlayRect();
    m_bSettingUpStep = 0;
    RunColonyStep(int(group), int(step));
    RecordStep(int(group), int(step));
    return 0;
}

void CFormImageView::RunColonyStep(int group, int step)
{
    CImageDoc* doc = GetDocument();
    CDib* image = doc ? doc->GetImage() : nullptr;
    CBaseDib* buffer = image ? image->GetImage() : nullptr;
    switch (group) {
    case 1: {
        // The pages show the windows, the area and the limits the record
        // counts with; the overlay marks the counted colonies themselves, so
        // the display marks no intensity window.
        CColCntAnalyse& c = *GetAnalyse()->colonies;
        // The manual counting shows the image as it came: the cut lines
        // are drawn into it again.
        c.WriteCutLines();
        if (buffer) {
            buffer->ClearMarked();
            image->RebuildDisplay(false, false);
        }
        if (CFunctionsFormView* panel = GetFunctionsView()) {
            panel->SetIntensityRange(!c.IsInvertedImage(), 0, c.CurrentFullScale());
            panel->SetThresholds(c.greenLow, c.greenHigh, c.redLow, c.redHigh);
            panel->SetAreaShape(c.area.shape, c.area.square != 0);
        }
        c.selectionMode = 0;
        c.SetCutLineMode(0);
        // A record that has counted nothing yet counts with what the pages
        // now show, so that the table, the overlay and the pages agree. Its
        // own filter limits stay: the ranges of this first area would drop
        // the colonies outside them once the area is moved.
        if (c.Image() && c.greenList.GetCount() == 0 && c.redList.GetCount() == 0)
            c.ApplyFilters(1);
        UpdateColonyFilterPage();
        // Colonies read from a file are drawn over their pixels as before saving.
        c.RestoreCountedPixels();
        UpdateAllDocumentViews();
        if (step >= 0 && step <= 2) {
            SetSplit(49);
            SetSplit(50);
            RefreshResultView(0, false);
            SetResultPage(3);
            m_toolbar.ShowMwButton();
        }
        return;
    }
    case 2:
        // Colony counting works on the image as it came.
        if (doc && doc->GetSourceImage())
            doc->SetImage(*doc->GetSourceImage());
        KeepAnalysesOnImage();
        image = doc ? doc->GetImage() : nullptr;
        if (CBaseDib* kept = image ? image->GetImage() : nullptr) {
            kept->ClearMarked();
            image->RebuildDisplay(false, false);
        }
        UpdateAllDocumentViews();
        SetSplit(100);
        RefreshResultView(0, false);
        SetResultPage(3);
        m_toolbar.HideDisplayMwButton();
        // The page shows the colonies counted by hand so far from the start.
        UpdateColonyCounts();
        return;
    case 4: RunReportStep(); return;
    default: return;
    }
}

// ---------------------------------------------------------------- page actions

// The step pages' actions are handled by the page handlers of each analysis;
// until they exist the words are taken and answered with 0.
// Action 255 of any page: the analysis saved (FormImageViewMwCompare.cpp).
void SaveAnalysisFromPage(CFormImageView& view, WPARAM wParam);

LRESULT CFormImageView::OnMwPageAction(WPARAM wParam, LPARAM lParam)
{
    // Every request first needs the user's right to work and, for an
    // analysis read from a file, the end of the initial update; then the
    // record takes the panel's tab and step and the panes follow (the
    // profile over the image follows the separation page's mode).
    CAnalyse* a = GetAnalyse();
    CMwAnalyse* record = a && !m_bEnteringMwStep ? a->mw.get() : nullptr;
    if (!EnterPageAction(record, nullptr, nullptr))
        return 0;
    if ((uint32_t(lParam) >> 16) == 255)
        SaveAnalysisFromPage(*this, wParam);
    switch (HIWORD(wParam)) {
    case 1: return OnMwDefinitionAction(wParam, lParam);
    case 2: return OnMwComparisonAction(wParam, lParam);
    case 3: return OnMwQuantificationAction(wParam, lParam);
    default: return 0;
    }
}

} // namespace lanix
