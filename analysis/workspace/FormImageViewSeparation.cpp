// The analysis window's share of the lane profile on the background and
// separation pages of both lane analyses: the background line shown and taken
// back, the lane's separators made from its spots and its spots from the
// separators the user edited, the separation gap and the threshold; and the
// molecular-weight record's quantification pages (background, separation,
// volume reference, calibration, result table).
#include "analysis/workspace/FormImageView.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "analysis/mw/ProfilViewer.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdBackground.h"
#include "analysis/od_colony/OdPageActions.h"
#include "analysis/od_colony/RollingBall.h"
#include "analysis/od_colony/SpotSeparation.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/tools/AnalyseAuditTrace.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "analysis/workspace/SeparationActions.h"
#include "platform/services/Services.h"

#include <algorithm>
#include <memory>

namespace lanix {

namespace {

bool Shown(CWnd* w) { return w && w->GetSafeHwnd(); }

// The image position of a lane rectangle's near edge along the lane.
int LaneOrigin(const MwRect& r) { return r.Width() > r.Height() ? r.left : r.top; }
int LaneLength(const MwRect& r) { return std::max(r.Width(), r.Height()); }

// A lane as the profile dialogs show it: its rectangle, orientation (1 along
// x) and outline.
struct LaneShape
{
    MwRect rect;
    RECT lane{};
    int orientation = 0;
    std::vector<POINT> outline;
};

// The profile dialogs take the rectangle they show with its right and bottom
// edges outside it, while a lane's box holds its last column and row: the
// profile, and the line offered on it, take every pixel the lane's
// subtraction and its spots take.
RECT ProfileRect(const MwRect& box)
{
    if (box == MwRect{})
        return RECT{};   // no lane
    return RECT{box.left, box.top, box.right + 1, box.bottom + 1};
}

LaneShape ShapeOf(COdAnalyse& od, int lane)
{
    LaneShape s;
    s.rect = od.rects.GetLaneRect(od, lane);
    s.lane = ProfileRect(s.rect);
    s.orientation = s.rect.Width() > s.rect.Height() ? 1 : 0;
    for (const MwPoint& p : od.GetLaneRegion(lane))
        s.outline.push_back(POINT{p.x, p.y});
    return s;
}

// A molecular-weight lane: the box around its outline; the frame says
// whether the lanes run along x.
LaneShape ShapeOf(CMwAnalyse& mw, int lane)
{
    LaneShape s;
    const std::vector<MwPoint> outline = mw.GetLaneRegion(lane);
    if (!outline.empty()) {
        s.rect = MwRect{outline.front().x, outline.front().y, outline.front().x, outline.front().y};
        for (const MwPoint& p : outline) {
            s.rect.left = std::min(s.rect.left, p.x);
            s.rect.top = std::min(s.rect.top, p.y);
            s.rect.right = std::max(s.rect.right, p.x);
            s.rect.bottom = std::max(s.rect.bottom, p.y);
            s.outline.push_back(POINT{p.x, p.y});
        }
    }
    s.lane = RECT{s.rect.left, s.rect.top, s.rect.right, s.rect.bottom};
    s.orientation = mw.frame.horizontal ? 1 : 0;
    return s;
}

int MwLaneOrigin(CMwAnalyse& mw, int lane)
{
    const LaneShape s = ShapeOf(mw, lane);
    return mw.frame.horizontal ? s.rect.left : s.rect.top;
}

// The line a lane is offered while it has none of its own, read off the image
// its line is taken off (the unprocessed one once a background is off the
// image shown): for valley to valley the line under its profile, through its
// valleys, from the lane's start to its end as the profile shows them; for
// the linear level the default level, else the lowest of those valleys, else
// half the full scale, as the two equal points the level is kept as.
std::vector<MwPoint> OfferedLine(CMwAnalyse& record, bool opticalDensity, int lane, const CDib* shown)
{
    const LaneShape shape = opticalDensity ? ShapeOf(static_cast<COdAnalyse&>(record), lane) : ShapeOf(record, lane);
    const bool alongY = shape.orientation == 0;
    // The profile shown runs from the lane's first position to one past its
    // last, where the line's last point stands.
    const int start = alongY ? shape.lane.top : shape.lane.left;
    const int end = alongY ? shape.lane.bottom : shape.lane.right;
    const COdNoiseParam& noise = record.background;
    std::vector<MwPoint> floor;
    if (const CDib* image = noise.BaselineImage(shown)) {
        CDibOpen reader(const_cast<CDib*>(image), false);
        if (reader.Open())
            floor = LaneProfileFloor(reader, MwRect{shape.lane.left, shape.lane.top, shape.lane.right, shape.lane.bottom},
                                     alongY);
    }
    if (noise.method == 2 && floor.size() >= 2) {
        // The floor's last point stays a point of its own, so that the line
        // is the floor at every position of the profile.
        floor.front().x = start;
        if (floor.back().x < end)
            floor.push_back(MwPoint{end, floor.back().y});
        return floor;
    }
    int level = noise.defaultLinearLevel;
    if (level <= 0 && !floor.empty())
        level = std::min_element(floor.begin(), floor.end(), [](const MwPoint& a, const MwPoint& b) {
                    return a.y < b.y;
                })->y;
    if (level <= 0)
        level = record.ImageFullScale() / 2;
    return {MwPoint{start, level}, MwPoint{start, level}};
}

} // namespace

void CFormImageView::ShowOdLaneProfile(COdAnalyse& od, int lane, bool withSeparators)
{
    CAnalyse* a = GetAnalyse();
    const int count = int(od.lanes.size());
    if (!a || count < 1)
        return;
    lane = std::clamp(lane, 1, count);
    od.rects.currentLane = lane;
    od.rects.SelectRect(od, a->odMode);
    const LaneShape shape = ShapeOf(od, lane);
    const MwRect& r = shape.rect;
    UpdateNoiseProfile(shape.lane, shape.orientation, shape.outline);
    if (!withSeparators || !Shown(m_pNoiseDlg) || !od.SelectLane(lane))
        return;
    // Spot ends beyond the rectangle are cut to it, for good.
    CMwLaneParam& record = *od.current;
    const int length = LaneLength(r);
    for (uint16_t& limit : record.spotLimits)
        limit = uint16_t(std::min<int>(limit, length));
    SeparatorsFromLane(m_pNoiseDlg->Viewer().GetSeparationList(), record, LaneOrigin(r));
    m_pNoiseDlg->Viewer().Invalidate(FALSE);
}

bool CFormImageView::BackgroundLineAction(CMwAnalyse& record, bool opticalDensity, int action)
{
    CFunctionsFormView* panel = GetFunctionsView();
    CFormResView* result = GetResultView();
    CNoiseSubtractDlg* background = result ? result->NoiseDialog() : nullptr;
    COdNoiseParam& noise = record.background;
    const auto shown = [this]() -> const CDib* { return GetDocument() ? GetDocument()->GetImage() : nullptr; };
    const auto lane = [&] { return std::clamp(int(noise.currentLane), 1, std::max(1, int(record.lanes.size()))); };
    switch (action) {
    case 16: {
        if (!Shown(background))
            return true;
        CNoiseValley* valley = noise.method == 2 ? noise.GetCurrentValley() : noise.GetCurrentValley2();
        // A lane without a baseline yet is offered the one under its profile.
        const std::vector<MwPoint> line =
            valley && !valley->points.empty() ? valley->points : OfferedLine(record, opticalDensity, lane(), shown());
        background->SetLine(true, line.front().y, line.back().y);
        if (noise.method == 2)
            for (size_t i = 1; i + 1 < line.size(); ++i)
                background->AddPoint(line[i].x, line[i].y);
        background->Invalidate(FALSE);
        return true;
    }
    case 17:
    case 18: {
        if (!Shown(background))
            return true;
        auto& list = noise.method == 2 ? noise.valleys : noise.linears;
        // Each lane (or row of a plate) the user has not given a line takes
        // the one it is offered, so that subtracting the lane shown leaves
        // the others' backgrounds off too.
        const auto offerToOthers = [&](bool everyLane) {
            for (size_t n = 0; n < list.size(); ++n)
                if (int(n + 1) != noise.currentLane && (everyLane || list[n].points.size() < 2))
                    list[n].points = OfferedLine(record, opticalDensity, int(n + 1), shown());
        };
        if (action == 17 || !background->Viewer().GetIgnoreMode()) {
            EditValleys(&background->Viewer(), &noise);
            offerToOthers(false);
            ApplyBackgroundSubtraction(opticalDensity);
        }
        if (action == 18) {
            // The line the lane shown is offered stands for the rule that
            // made it: every lane takes its own. A line the user drew or
            // moved is copied to every lane as it stands.
            const CNoiseValley* current = noise.method == 2 ? noise.GetCurrentValley() : noise.GetCurrentValley2();
            if (current && current->points == OfferedLine(record, opticalDensity, lane(), shown()))
                offerToOthers(true);
            else if (noise.method == 2)
                noise.CopyValleysToAllLanes();
            else
                noise.CopyValleysToAllLanes2();
            ApplyBackgroundSubtraction(opticalDensity);
        }
        background->Invalidate(FALSE);
        return true;
    }
    case 79:
        if (Shown(background)) {
            int x = 0, level = 0;
            if (background->GetFirstPoint(x, level))
                noise.defaultLinearLevel = level;
        }
        return true;
    case 72:
        if (Shown(m_pNoiseDlg) && panel)
            m_pNoiseDlg->SetThresholdValue(panel->GetSpotThreshold());
        return true;
    default: return false;
    }
}

void CFormImageView::TakeLaneThreshold(CMwAnalyse& record, CMwLaneParam& lane)
{
    if (CFunctionsFormView* panel = GetFunctionsView())
        lane.backgroundSubtraction = panel->IsSpotExtendedThresholdMode() ? 1 : 0;
    int start = 0, end = 0;
    if (Shown(m_pNoiseDlg) && m_pNoiseDlg->GetProfileSelection(start, end))
        lane.backgroundLevel = record.IsLightBackground() ? record.ImageFullScale() - end : end;
}

bool CFormImageView::TakeTypedGap(CMwAnalyse& record)
{
    const int typed = m_pNoiseDlg->GetSeparationGap();
    if (typed == record.separation.gap)
        return false;
    if (!ChangeSeparationGap(record, typed)) {
        m_pNoiseDlg->SetSeparationGap(record.separation.gap);
        return false;
    }
    return true;
}

void CFormImageView::ShowStoredThreshold(CMwAnalyse& record, int lane)
{
    if (!Shown(m_pNoiseDlg))
        return;
    const int stored = record.Lane(lane) ? record.Lane(lane)->backgroundLevel : 0;
    m_pNoiseDlg->SetThresholdValue(stored > 0 ? stored : DefaultSeparationThreshold(record.ImageFullScale()));
}

void CFormImageView::BallSizeAction(CMwAnalyse& record, COdAnalyse* rects, int action)
{
    CFunctionsFormView* panel = GetFunctionsView();
    COdNoiseParam& noise = record.background;
    const auto suggested = [&] { return rects ? GetMaxRectSize(*rects) : GetMaxLaneWidth(record); };
    const auto most = [&] { return rects ? GetDefaultBallSizeRects(*rects) : GetDefaultBallSize(record); };
    const auto suggest = [&] {
        noise.rollingBall.ballSize = int16_t(suggested());
        if (panel) {
            panel->SetBallSize(noise.rollingBall.ballSize);
            panel->SetBallSizeRange(most());
        }
    };
    switch (action) {
    case 11:
        // A ball size forgotten by a new inner circle while another method
        // was chosen is suggested again too: the box still shows the old one,
        // and a ball of 0 would take nothing away.
        if (panel && panel->GetNoiseMethod() == 1 && (panel->GetBallSize() == 0 || noise.rollingBall.ballSize == 0))
            suggest();
        if (panel)
            noise.method = int16_t(panel->GetNoiseMethod());
        ShowBackgroundMethod(noise.method);
        return;
    case 12:
        suggest();
        RefreshResultView(0, false);
        SetSplit(100);
        return;
    case 13: {
        const int typed = panel ? panel->GetBallSize() : noise.rollingBall.ballSize;
        if (typed == noise.rollingBall.ballSize)
            return;
        const int limit = most();
        noise.rollingBall.ballSize = int16_t(typed < limit ? typed : limit);
        if (typed >= limit && panel)
            panel->SetBallSize(limit);
        return;
    }
    default: return;
    }
}

void CFormImageView::OdSeparationAction(COdAnalyse& od, int action)
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    CAnalyseAuditTrace* trace = doc ? &doc->m_analysisTrace : nullptr;
    CFormResView* result = GetResultView();
    CNoiseSubtractDlg* background = result ? result->NoiseDialog() : nullptr;
    COdNoiseParam& noise = od.background;
    const int count = int(od.lanes.size());
    if (!a || count < 1)
        return;
    // The lane the separation dialog shows, as the current lane.
    const auto profileLane = [&]() -> CMwLaneParam* {
        const int n = std::clamp(Shown(m_pNoiseDlg) ? m_pNoiseDlg->GetSelectedLane() : od.rects.currentLane, 1, count);
        od.rects.currentLane = n;
        od.separation.lane = n;
        return od.SelectLane(n) ? od.current : nullptr;
    };
    const auto origin = [&] { return LaneOrigin(od.rects.GetLaneRect(od, od.rects.currentLane)); };
    switch (action) {
    case 15: {
        // The lane chosen on a profile outside separation editing becomes the
        // background's lane and is shown: on the profile over the image (the
        // separation step), else on the result pane's (the background step,
        // which then asks for the lane's line, action 16).
        if (Shown(m_pNoiseDlg)) {
            const int n = std::clamp(m_pNoiseDlg->GetSelectedLane(), 1, count);
            noise.currentLane = n;
            // The lane whose spots are separated and tabled, so that the
            // table and "Modify" take the lane shown.
            od.separation.lane = n;
            od.separation.tableLanes = {uint16_t(n)};
            ShowOdLaneProfile(od, n, m_pNoiseDlg->IsSeparationMode());
            RefreshResultView(0, false);
            return;
        }
        if (!Shown(background))
            return;
        const int n = std::clamp(background->GetSelectedLane(), 1, count);
        noise.currentLane = n;
        od.rects.currentLane = n;
        od.rects.SelectRect(od, a->odMode);
        const LaneShape shape = ShapeOf(od, n);
        background->SetOutline(shape.outline);
        background->SetLaneOrientation(shape.orientation);
        result->UpdateBackgroundProfile(doc, nullptr, shape.lane, shape.orientation, 255);
        return;
    }
    case 16:
    case 17:
    case 18:
    case 72:
    case 79: BackgroundLineAction(od, true, action); return;
    default: break;
    }

    // The separation page's actions end with the separation refresh.
    switch (action) {
    case 23:
    case 26:
    case 27: {
        if (!Shown(m_pNoiseDlg))
            break;
        CProfilViewer& viewer = m_pNoiseDlg->Viewer();
        CListSeparation& list = viewer.GetSeparationList();
        if (action == 26) {
            // The separator just added; one without room is taken away again.
            CSeparation* added = nullptr;
            if (list.GetAt(viewer.GetPlaceIndex(), added) && added && added->start >= added->end) {
                int s = 0, e = 0;
                uint8_t h = 0;
                list.RemoveAt(viewer.GetPlaceIndex(), s, e, h);
                return;
            }
        }
        if (action == 27) {
            int s = 0, e = 0;
            uint8_t h = 0;
            viewer.RemoveSeparationAt(viewer.GetPlaceIndex(), s, e, h);
        }
        CMwLaneParam* lane = profileLane();
        if (!lane)
            break;
        const QString name = od.GetLaneName(od.rects.currentLane);
        if (action == 23 && viewer.GetIgnoreMode()) {
            // Each separator pressed away in turn, one record each.
            while (list.GetCount() > 0) {
                int s = 0, e = 0;
                uint8_t h = 0;
                list.RemoveAt(1, s, e, h);
                SpotLimitsFromSeparators(list, *lane, origin(), true, od.separation.gap);
                lane->separationsEdited = true;
                UpdateBandPositions(od, true);
                if (trace)
                    trace->LogSeparationDeleted(name);
            }
            break;
        }
        if (list.GetCount() == 0 && action == 23)
            break;
        SpotLimitsFromSeparators(list, *lane, origin(), true, od.separation.gap);
        lane->separationsEdited = true;
        UpdateBandPositions(od, true);
        if (trace && action == 26)
            trace->LogSeparationAdded(name);
        if (trace && action == 27)
            trace->LogSeparationDeleted(name);
        break;
    }
    case 24:
    case 29: {
        const int n = std::clamp(Shown(m_pNoiseDlg) ? m_pNoiseDlg->GetSelectedLane() : 1, 1, count);
        od.separation.lane = n;
        od.separation.tableLanes = {uint16_t(n)};
        if (!od.SelectLane(n))
            break;
        const int narrowest = GetMinSpotWidth(od);
        if (narrowest >= 0 && narrowest < od.separation.gap) {
            od.separation.gap = narrowest;
            if (Shown(m_pNoiseDlg))
                m_pNoiseDlg->SetSeparationGap(narrowest);
        }
        // The lane chosen for the table has its peaks found again.
        UpdateBandPositions(od, true);
        ShowOdLaneProfile(od, n, action == 24);
        if (action == 29)
            ShowStoredThreshold(od, n);
        break;
    }
    case 31:
        if (CMwLaneParam* lane = profileLane())
            TakeLaneThreshold(od, *lane);
        break;
    case 68: {
        if (!Shown(m_pNoiseDlg))
            break;
        profileLane();
        if (!TakeTypedGap(od))
            return;
        UpdateBandPositions(od, true);
        ShowOdLaneProfile(od, od.rects.currentLane, true);
        break;
    }
    default: return;
    }
    RefreshOdSeparation(od);
}

void CFormImageView::ShowSeparationLane(CMwAnalyse& record, UINT message, WPARAM wParam, int action)
{
    // The lane list of the profile, its lane (selecting it asks for its
    // profile), then the window's own follow-up request.
    if (Shown(m_pNoiseDlg)) {
        const int count = int(record.lanes.size());
        m_pNoiseDlg->SetLaneCount(count);
        record.separation.lane = count > 0 ? std::clamp(record.separation.lane, 1, count) : 0;
        if (count > 0)
            m_pNoiseDlg->SelectLane(record.separation.lane);
    }
    SendMessage(message, wParam, LPARAM((action == 19 ? 22 : 28) << 16));
}

// ---------------------------------------------------------------- molecular weight, group 3

LRESULT CFormImageView::OnMwQuantificationAction(WPARAM wParam, LPARAM lParam)
{
    CAnalyse* a = GetAnalyse();
    if (!a || !a->mw || !m_bViewReady || !GetAnalysisFrame())
        return 0;
    CMwAnalyse& mw = *a->mw;
    const int action = int(uint32_t(lParam) >> 16);
    switch (action) {
    case 9:
    case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
    case 48: case 49: case 50: case 51: case 52: case 53: case 54: case 55:
    case 74: case 75: case 77: case 78:
        RunReferenceAction(mw, nullptr, action);
        return 1;
    case 10: case 11: case 12: case 13: case 14:
        MwBackgroundAction(mw, action);
        break;
    case 16: case 17: case 18: case 72: case 79:
        BackgroundLineAction(mw, false, action);
        break;
    case 19: case 20: case 21:
        ShowSeparationLane(mw, WM_MW_PAGE_ACTION, wParam, action);
        if (action == 19)
            RefreshResultView(0, false);
        else
            RefreshMwSeparation(mw);
        return 1;
    case 22:
    case 28: RefreshResultView(0, false); return 1;
    case 15:
    case 23:
    case 24:
    case 29:
    case 30:
    case 31:
    case 68: MwSeparationAction(mw, action); return 1;
    default: break;
    }
    LayoutImagePane();
    return 1;
}

bool CFormImageView::PutBackKeptImage(COdNoiseParam& background)
{
    CImageDoc* doc = GetDocument();
    if (!doc || !background.keptImage)
        return false;
    const CDib* shown = doc->GetImage();
    const int low = shown ? shown->GetLow() : 0, high = shown ? shown->GetHigh() : 0;
    const bool hadImage = shown != nullptr;
    doc->SetImage(*background.keptImage);
    KeepAnalysesOnImage();
    if (CDib* image = doc->GetImage()) {
        if (hadImage)
            image->SetLevels(low, high);
        image->RebuildDisplay(false, false);
    }
    // The views let go of the display they showed.
    UpdateAllDocumentViews();
    return true;
}

void CFormImageView::RestoreMwImage(CMwAnalyse& mw)
{
    CImageDoc* doc = GetDocument();
    oz::CWaitCursor wait;
    const CDib* before = doc ? doc->GetImage() : nullptr;
    const int low = before ? before->GetLow() : 0, high = before ? before->GetHigh() : 0;
    const bool hadImage = before != nullptr;
    PutBackKeptImage(mw.background);
    mw.background.subtracted = 0;
    if (mw.background.method != 1) {
        mw.background.CreateValleys(int(mw.lanes.size()));
        mw.background.CreateValleys2(int(mw.lanes.size()));
        ShowBackgroundMethod(mw.background.method);
    }
    if (m_pGreyLevelDlg && m_pGreyLevelDlg->GetSafeHwnd())
        m_pGreyLevelDlg->ShowWindow(SW_SHOW);
    UpdateAllDocumentViews();
    RefreshNoiseImage();
    if (doc && doc->GetImage())
        SeparateLanes(mw.separation, *doc->GetImage(), mw, true);
    mw.UpdateLaneProfiles();
    InvalidateResultDialogs();
    if (CDib* image = doc ? doc->GetImage() : nullptr; image && hadImage)
        image->SetLevels(low, high);
    ComputeDisplayRange();
    if (doc)
        doc->m_analysisTrace.LogSubtractionCanceled();
}

void CFormImageView::MwBackgroundAction(CMwAnalyse& mw, int action)
{
    CImageDoc* doc = GetDocument();
    CFunctionsFormView* panel = GetFunctionsView();
    COdNoiseParam& noise = mw.background;
    switch (action) {
    case 10: {
        // The subtraction keeps the range the user set.
        const CDib* shown = doc ? doc->GetImage() : nullptr;
        const int low = shown ? shown->GetLow() : 0, high = shown ? shown->GetHigh() : 0;
        const bool hadImage = shown != nullptr;
        if (panel)
            noise.method = int16_t(panel->GetNoiseMethod());
        ApplyBackgroundSubtractionMw();
        if (doc)
            doc->m_analysisTrace.ResetSubtractionMark();
        if (CDib* image = doc ? doc->GetImage() : nullptr; image && hadImage) {
            image->SetLevels(low, high);
            image->RebuildDisplay(false, false);
            UpdateAllDocumentViews();
        }
        if (CFormResView* result = GetResultView(); result && Shown(result->NoiseDialog()))
            result->NoiseDialog()->Invalidate(FALSE);
        if (m_pGreyLevelDlg && m_pGreyLevelDlg->GetSafeHwnd())
            m_pGreyLevelDlg->ShowWindow(noise.subtracted ? SW_HIDE : SW_SHOW);
        ShowBackgroundMethod(noise.method);
        return;
    }
    case 11:
    case 12:
    case 13:
        BallSizeAction(mw, nullptr, action);
        return;
    case 14: RestoreMwImage(mw); return;
    default: return;
    }
}

void CFormImageView::ShowMwLaneProfile(CMwAnalyse& mw, int lane, bool withSeparators)
{
    const int count = int(mw.lanes.size());
    if (count < 1)
        return;
    lane = std::clamp(lane, 1, count);
    const LaneShape shape = ShapeOf(mw, lane);
    if (Shown(m_pNoiseDlg))
        m_pNoiseDlg->SetLaneOrientation(shape.orientation);
    UpdateNoiseProfile(shape.lane, shape.orientation, shape.outline);
    if (!withSeparators || !Shown(m_pNoiseDlg) || !mw.SelectLane(lane))
        return;
    SeparatorsFromLane(m_pNoiseDlg->Viewer().GetSeparationList(), *mw.current, MwLaneOrigin(mw, lane));
    m_pNoiseDlg->Viewer().Invalidate(FALSE);
}

void CFormImageView::RefreshMwSeparation(CMwAnalyse& mw)
{
    CImageDoc* doc = GetDocument();
    if (doc && doc->GetImage())
        SeparateLanes(mw.separation, *doc->GetImage(), mw, false);
    InvalidateResultDialogs();
    RefreshResultView(0, false);
}

void CFormImageView::MwSeparationAction(CMwAnalyse& mw, int action)
{
    CImageDoc* doc = GetDocument();
    CFormResView* result = GetResultView();
    CNoiseSubtractDlg* background = result ? result->NoiseDialog() : nullptr;
    const int count = int(mw.lanes.size());
    if (count < 1)
        return;
    // The lane the profile over the image shows, as the current lane.
    const auto profileLane = [&]() -> CMwLaneParam* {
        const int n = std::clamp(Shown(m_pNoiseDlg) ? m_pNoiseDlg->GetSelectedLane() : mw.separation.lane, 1, count);
        mw.separation.lane = n;
        return mw.SelectLane(n) ? mw.current : nullptr;
    };
    switch (action) {
    case 15: {
        // The lane chosen becomes the background's lane and is shown: on the
        // profile over the image, else on the result pane's (which then asks
        // for the lane's line, action 16).
        if (Shown(m_pNoiseDlg)) {
            const int n = std::clamp(m_pNoiseDlg->GetSelectedLane(), 1, count);
            mw.background.currentLane = n;
            ShowMwLaneProfile(mw, n, m_pNoiseDlg->IsSeparationMode());
            return;
        }
        if (!Shown(background))
            return;
        const int n = std::clamp(background->GetSelectedLane(), 1, count);
        mw.background.currentLane = n;
        mw.SelectLane(n);
        const LaneShape shape = ShapeOf(mw, n);
        background->SetOutline(shape.outline);
        background->SetLaneOrientation(shape.orientation);
        result->UpdateBackgroundProfile(doc, nullptr, shape.lane, shape.orientation, 255);
        return;
    }
    case 23: {
        if (!Shown(m_pNoiseDlg))
            break;
        CListSeparation& list = m_pNoiseDlg->Viewer().GetSeparationList();
        if (list.GetCount() == 0)
            break;
        if (CMwLaneParam* lane = profileLane())
            SpotLimitsFromSeparators(list, *lane, MwLaneOrigin(mw, mw.separation.lane), false, mw.separation.gap);
        break;
    }
    case 24:
    case 29: {
        const int n = std::clamp(Shown(m_pNoiseDlg) ? m_pNoiseDlg->GetSelectedLane() : 1, 1, count);
        mw.separation.lane = n;
        mw.separation.tableLanes = {uint16_t(n)};
        if (!mw.SelectLane(n))
            break;
        const int narrowest = GetMinSpotWidth(mw);
        if (narrowest >= 0 && narrowest < mw.separation.gap) {
            mw.separation.gap = narrowest;
            if (Shown(m_pNoiseDlg))
                m_pNoiseDlg->SetSeparationGap(narrowest);
        }
        ShowMwLaneProfile(mw, n, action == 24);
        if (action == 29)
            ShowStoredThreshold(mw, n);
        break;
    }
    case 30:
        ApplyReferenceLane(mw.separation, mw);
        if (doc && doc->GetImage())
            SeparateLanes(mw.separation, *doc->GetImage(), mw, true);
        InvalidateResultDialogs();
        RefreshResultView(0, false);
        return;
    case 31:
        if (CMwLaneParam* lane = profileLane())
            TakeLaneThreshold(mw, *lane);
        break;
    case 68: {
        if (!Shown(m_pNoiseDlg))
            break;
        profileLane();
        if (!TakeTypedGap(mw))
            return;
        ShowMwLaneProfile(mw, mw.separation.lane, true);
        break;
    }
    default: return;
    }
    RefreshMwSeparation(mw);
}

} // namespace lanix
