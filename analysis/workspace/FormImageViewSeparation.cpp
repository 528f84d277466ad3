// The analysis window's share of the lane profile on the optical-density
// background and separation pages: the background line shown and taken back,
// the lane's separators made from its spots and its spots from the separators
// the user edited, the separation gap and the threshold.
#include "analysis/workspace/FormImageView.h"

#include "acquisition/image/Dib.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdPageActions.h"
#include "analysis/od_colony/SpotSeparation.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "analysis/workspace/SeparationActions.h"

#include <algorithm>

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

LaneShape ShapeOf(COdAnalyse& od, int lane)
{
    LaneShape s;
    s.rect = od.rects.GetLaneRect(od, lane);
    s.lane = RECT{s.rect.left, s.rect.top, s.rect.right, s.rect.bottom};
    s.orientation = s.rect.Width() > s.rect.Height() ? 1 : 0;
    for (const MwPoint& p : od.GetLaneRegion(lane))
        s.outline.push_back(POINT{p.x, p.y});
    return s;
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

void CFormImageView::OdSeparationAction(COdAnalyse& od, int action)
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    CFunctionsFormView* panel = GetFunctionsView();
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
            ShowOdLaneProfile(od, n, m_pNoiseDlg->IsSeparationMode());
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
    case 16: {
        if (!Shown(background))
            return;
        CNoiseValley* valley = noise.method == 2 ? noise.GetCurrentValley() : noise.GetCurrentValley2();
        const bool points = valley && !valley->points.empty();
        if (!points) {
            const int level = noise.defaultLinearLevel > 0 ? noise.defaultLinearLevel : od.ImageFullScale() / 2;
            background->SetLine(true, level, level);
            return;
        }
        background->SetLine(true, valley->points.front().y, valley->points.back().y);
        if (noise.method == 2)
            for (size_t i = 1; i + 1 < valley->points.size(); ++i)
                background->AddPoint(valley->points[i].x, valley->points[i].y);
        background->Invalidate(FALSE);
        return;
    }
    case 17:
    case 18:
        if (!Shown(background))
            return;
        if (action == 17 || !background->Viewer().GetIgnoreMode()) {
            EditValleys(&background->Viewer(), &noise);
            ApplyBackgroundSubtractionOd();
        }
        if (action == 18) {
            if (noise.method == 2)
                noise.CopyValleysToAllLanes();
            else
                noise.CopyValleysToAllLanes2();
            ApplyBackgroundSubtractionOd();
        }
        background->Invalidate(FALSE);
        return;
    case 79:
        if (Shown(background)) {
            int x = 0, level = 0;
            if (background->GetFirstPoint(x, level))
                noise.defaultLinearLevel = level;
        }
        return;
    case 72:
        if (Shown(m_pNoiseDlg) && panel)
            m_pNoiseDlg->SetThresholdValue(panel->GetSpotThreshold());
        return;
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
                UpdateBandPositions(od, true);
                if (trace)
                    trace->LogSeparationDeleted(name);
            }
            break;
        }
        if (list.GetCount() == 0 && action == 23)
            break;
        SpotLimitsFromSeparators(list, *lane, origin(), true, od.separation.gap);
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
        UpdateBandPositions(od, false);
        ShowOdLaneProfile(od, n, action == 24);
        if (action == 29 && Shown(m_pNoiseDlg)) {
            const int depth = od.ImageFullScale() > 255 ? 16 : 8;
            const int stored = od.Lane(n) ? od.Lane(n)->backgroundLevel : 0;
            m_pNoiseDlg->SetThresholdValue(stored > 0 ? stored : 152 << (depth - 8));
        }
        break;
    }
    case 31: {
        CMwLaneParam* lane = profileLane();
        if (!lane)
            break;
        if (panel)
            lane->backgroundSubtraction = panel->IsSpotExtendedThresholdMode() ? 1 : 0;
        int start = 0, end = 0;
        if (Shown(m_pNoiseDlg) && m_pNoiseDlg->GetProfileSelection(start, end))
            lane->backgroundLevel = od.IsLightBackground() ? od.ImageFullScale() - end : end;
        break;
    }
    case 68: {
        if (!Shown(m_pNoiseDlg))
            break;
        profileLane();
        const int typed = m_pNoiseDlg->GetSeparationGap();
        if (typed == od.separation.gap)
            return;
        if (!ChangeSeparationGap(od, typed)) {
            m_pNoiseDlg->SetSeparationGap(od.separation.gap);
            return;
        }
        UpdateBandPositions(od, true);
        ShowOdLaneProfile(od, od.rects.currentLane, true);
        break;
    }
    default: return;
    }
    RefreshOdSeparation(od);
}

} // namespace lanix
