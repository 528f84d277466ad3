// The analysis image pane's step notices: the function panel tells which step
// became current (WM_USER + 10 molecular weight, + 13 optical density, + 14
// colonies; wParam the tab group, lParam the step counted from 0) and the
// pane prepares it: what fills the image pane, the result pane's page and
// display mode, the share of the image column, the step's computations and,
// in the audit mode, the record of the move.
#include "analysis/workspace/FormImageView.h"

#include "acquisition/image/Dib.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/workspace/Analyse.h"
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
    int group = 0, s = 0;
    bool profile = false, curve = false;
    if (a->type == CAnalyse::MolecularWeight && a->mw) {
        group = a->mw->group;
        s = a->mw->step;
        profile = group == 3 && s == 2;
        curve = group == 3 && s == 4;
    } else if (a->type == CAnalyse::OpticalDensity && a->od) {
        group = a->od->group;
        s = a->od->step;
        profile = group == 1 && s == 3;
        curve = group == 2 && s == 2;
    }
    if (!profile && !curve) {
        if (!m_image.IsWindowVisible()) {
            m_image.ShowWindow(SW_SHOW);
            m_toolbar.ShowTools(true, true);
        }
        return;
    }
    // The profile of the background subtraction and the calibration curve
    // take the image pane; their dialogs come with their steps' pages, so
    // the image stays until they exist.
    if (!m_pNoiseDlg && !m_pCalibrationDlg)
        return;
    m_image.ShowWindow(SW_HIDE);
    if (!(a->type == CAnalyse::MolecularWeight && profile))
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
    (void)a;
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
    mw.group = uint8_t(group);
    mw.step = uint8_t(step + 1);
    m_image.UpdateOverlayRect();
    ArrangeImagePane();
    m_bSettingUpStep = 0;
    RunMwStep(int(group), int(step), previous);
    RecordStep(int(group), int(step));
    return 0;
}

void CFormImageView::RunReportStep()
{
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

void CFormImageView::RunMwStep(int group, int step, int previous)
{
    CMwAnalyse& mw = *GetAnalyse()->mw;
    CImageDoc* doc = GetDocument();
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
            SetResultPage(0);
            return;
        case 1: {
            RefreshResultView(3, false);
            oz::CWaitCursor wait;
            if (doc && doc->GetImage())
                mw.detection.DetectMwLanes(*doc->GetImage(), mw, false);
            if (mw.marker.assignmentMode == 0)
                mw.marker.CheckAssignments(mw, false);
            RunMwGroupOneEnding();
            return;
        }
        case 2:
            if (previous == 2 && lanes > 0) {
                mw.marker.markerLane = std::clamp(mw.marker.markerLane, 1, lanes);
                mw.marker.CheckAssignments(mw, false);
            }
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
            RefreshResultView(mw.firstMatching.lanesBeside != 0 ? 1 : 0, false);
            SetSplit(50);
            SetResultPage(1);
            return;
        case 2:
            // One master flag per lane, all set, when the list does not fit.
            if (mw.secondMatching.laneSelection.size() != size_t(lanes))
                mw.secondMatching.laneSelection.assign(size_t(lanes), 1);
            if (mw.secondMatching.master.markerLane > lanes)
                mw.secondMatching.master.markerLane = 1;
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
            if (mw.background.method == 1 && mw.background.rollingBall.ballSize == 0) {
                int widest = 0;
                for (int n = 1; n <= lanes; ++n) {
                    const CRect r = GetLaneRectMw(n);
                    widest = std::max(widest, mw.frame.horizontal ? r.Height() : r.Width());
                }
                mw.background.rollingBall.ballSize = int16_t(std::clamp(widest, 0, 32767));
                RefreshResultView(2, false);
            }
            if (mw.background.valleys.size() != size_t(lanes))
                mw.background.CreateValleys(lanes);
            ShowBackgroundMethod(mw.background.method);
            return;
        }
        case 1:
            m_bSettingUpStep = 1;
            mw.separation.SetDefaults();
            mw.separation.lane = std::max(mw.separation.lane, 1);
            m_bSettingUpStep = 0;
            InvalidateResultDialogs();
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
                m_bSettingUpStep = 0;
            } else {
                InvalidateResultDialogs();
            }
            SetResultPage(2);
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

void CFormImageView::RunOdStep(int group, int step)
{
    CAnalyse* a = GetAnalyse();
    COdAnalyse& od = *a->od;
    CImageDoc* doc = GetDocument();
    const int rects = int(od.lanes.size());
    const auto validLane = [&] {
        if (od.rects.currentLane <= 0 || od.rects.currentLane > rects)
            od.rects.currentLane = 1;
    };
    if (group == 1 && step == 0) {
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
        if (!od.background.keptImage && doc && doc->GetImage())
            od.background.KeepOriginalImage(*doc->GetImage());
        if (od.background.valleys.size() != size_t(rects))
            od.background.CreateValleys(rects);
        ShowBackgroundMethodOd(od.background.method);
        LayoutImagePane();
        if (!m_bFirstOdStep)
            m_image.Invalidate(TRUE);
        return;
    }
    if (group == 1 && step == 2) {
        m_bSettingUpStep = 1;
        od.separation.SetDefaults();
        od.separation.showMwRf = 0;
        validLane();
        m_bSettingUpStep = 0;
        InvalidateResultDialogs();
        SetResultPage(0);
        RefreshResultView(0, false);
        SetSplit(50);
        return;
    }
    if (group == 2 && step >= 0 && step <= 2) {
        m_bSettingUpStep = 1;
        od.separation.showMwRf = 0;
        validLane();
        m_bSettingUpStep = 0;
        if (step == 0 && od.reference.referenceLanes.empty())
            for (int n = 0; n < rects; ++n)
                od.reference.referenceLanes.push_back(uint16_t(n));
        if (step == 2)
            InvalidateResultDialogs();
        SetResultPage(2);
        SetSplit(step == 0 ? 50 : 51);
        RefreshResultView(0, false);
        m_resultRequest.imageSwitch = step != 0;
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
    switch (group) {
    case 1:
        UpdateAllDocumentViews();
        if (step >= 0 && step <= 2) {
            SetSplit(49);
            SetSplit(50);
            RefreshResultView(0, false);
            SetResultPage(3);
            m_toolbar.ShowMwButton();
        }
        return;
    case 2:
        // Colony counting works on the image as it came.
        if (doc && doc->GetSourceImage())
            doc->SetImage(*doc->GetSourceImage());
        UpdateAllDocumentViews();
        SetSplit(100);
        RefreshResultView(0, false);
        SetResultPage(3);
        m_toolbar.HideDisplayMwButton();
        return;
    case 4: RunReportStep(); return;
    default: return;
    }
}

// ---------------------------------------------------------------- page actions

// The step pages' actions are handled by the page handlers of each analysis;
// until they exist the words are taken and answered with 0.
LRESULT CFormImageView::OnMwPageAction(WPARAM, LPARAM) { return 0; }
LRESULT CFormImageView::OnOdPageAction(WPARAM, LPARAM) { return 0; }
LRESULT CFormImageView::OnColonyPageAction(WPARAM, LPARAM) { return 0; }

} // namespace lanix
