#include "analysis/od_colony/OdAnalyse.h"

#include "analysis/od_colony/OdBackground.h"
#include "analysis/od_colony/OdCalibration.h"
#include "analysis/od_colony/RollingBall.h"
#include "analysis/od_colony/SpotSeparation.h"
#include "analysis/tools/AnalysisArchive.h"

#include "acquisition/image/Dib.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/ui/Wnd.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lanix {

COdAnalyse::COdAnalyse() { templateName = TemplateName(0); }

COdAnalyse::~COdAnalyse()
{
    if (templateName != QLatin1String("mw_template.ar") && (!lanes.empty() || odMode == 1 || odMode == 2))
        SaveTemplate(0);
    // The base saves only the molecular-weight template.
}

QString COdAnalyse::TemplateName(int mode)
{
    switch (mode) {
    case 1: return QStringLiteral("od_template_free.ar");
    case 2: return QStringLiteral("od_template_auto.ar");
    default: return QStringLiteral("od_template_rect.ar");
    }
}

void COdAnalyse::SetOdMode(int mode)
{
    odMode = int16_t(mode);
    if (mode >= 0 && mode <= 2)
        templateName = TemplateName(mode);
}

void COdAnalyse::Serialize(CArchive& ar)
{
    CMwAnalyse::Serialize(ar);
    ArchiveValue(ar, odMode);
    rects.Serialize(ar);
    if (ar.IsLoading() && (odMode == 0 || odMode == 1)) {
        frame.slantX = frame.slantY = 0;
        rects.SelectRect(*this, odMode);
    }
}

int COdAnalyse::SerializeTemplate(CArchive& ar, int lanesOnly)
{
    const bool st = ar.IsStoring();
    try {
        int32_t version = kTemplateVersion;
        ArchiveValue(ar, version);
        ArchiveValue(ar, odMode);
        frame.Serialize(ar);
        int w = 0, h = 0;
        GetImageSize(w, h);
        if (!st) {
            frame.SetBounds(w, h);
            if (frame.rect.right > w || frame.rect.bottom > h)
                return 0;
        }
        int32_t count = int32_t(lanes.size());
        ArchiveValue(ar, count);
        if (st) {
            for (auto& lane : lanes)
                lane->SerializeLane(ar, lanesOnly != 0);
        } else {
            if (count > 0)
                ar.CheckCount(uint64_t(count), 30);
            DeleteAllLanes();
            templateLanes.clear();
            const int fullScale = ImageFullScale();
            for (int32_t i = 0; i < count; ++i) {
                auto lane = std::make_unique<CMwLaneParam>();
                lane->SerializeLane(ar, lanesOnly != 0);
                auto copy = std::make_unique<CMwLaneParam>();
                copy->bandPositions = lane->bandPositions;
                copy->spotLimits = lane->spotLimits;
                copy->spotFlags = lane->spotFlags;
                copy->referenceSpots = lane->referenceSpots;
                templateLanes.push_back(std::move(copy));
                lane->ClearBandMarks();
                lane->bandValues.clear();
                lane->profile.clear();
                if (lane->backgroundLevel > fullScale)
                    lane->backgroundLevel = 0;
                current = lane.get();
                lanes.push_back(std::move(lane));
            }
            const MwRect all = CMwDetectParam::GetLanesRect(*this);
            if (!lanes.empty() && (all.right > w || all.bottom > h))
                return 0;
        }
        templateGroup = group;
        templateStep = step;
        parametersRead = 1;
        ArchiveValue(ar, templateGroup);
        ArchiveValue(ar, templateStep);
        ArchiveValue(ar, molecularWeightsOn);
        zoom.Serialize(ar);
        detection.Serialize(ar);
        marker.Serialize(ar);
        rf.Serialize(ar);
        smiling.Serialize(ar);
        migration.Serialize(ar);
        results.Serialize(ar);
        firstMatching.Serialize(ar);
        secondMatching.Serialize(ar);
        background.SerializeData(ar, lanesOnly == 0);
        if (!st) {
            background.rollingBall.ballSize = int16_t(GetMaxRectSize(*this));
            background.SetAppliedFlags(lanesOnly);
            if (background.method != 1 && background.HighestValleyLevel() > ImageFullScale()) {
                background.subtracted = 0;
                background.CreateValleys(int(lanes.size()));
                background.CreateValleys2(int(lanes.size()));
            }
        }
        separation.Serialize(ar);
        reference.Serialize(ar);
        calibration.Serialize(ar);
        rects.Serialize(ar);
        if (odMode == 2) {
            if (st || version >= 3) {
                if (!st)
                    rects.grid.SetBounds(w, h);
                SerializeWordArray(ar, rects.grid.columnPositions);
                SerializeWordArray(ar, rects.grid.rowPositions);
            } else {
                rects.grid.RebuildGrid();
                rects.BuildGridLanes(*this, Image(), true);
            }
        }
        if (version >= 2) {
            if (st)
                templateImageName = imageFileName.toLower();
            ArchiveValue(ar, templateImageName);
        }
        return 1;
    } catch (const CArchiveException&) {
        return 0;
    }
}

int COdAnalyse::ReadWriteTemplateFile(const QString& path, bool load, int lanesOnly)
{
    if (load) {
        if (!QFileInfo(path).isFile())
            return 0;
        CFile file;
        if (!file.Open(path, CFile::modeRead))
            return 0;
        CArchive ar(&file, CArchive::load, 4096);
        return SerializeTemplate(ar, lanesOnly);
    }
    int result = 0;
    const bool saved = SaveFileSafely(path, [&](CFile& file) {
        CArchive ar(&file, CArchive::store, 4096);
        result = SerializeTemplate(ar, lanesOnly);
        if (!result)
            throw CArchiveException(CArchiveException::genericException);
        ar.Close();
    });
    return saved ? result : 0;
}

int COdAnalyse::SaveTemplate(int lanesOnly)
{
    if (workingFolder.isEmpty())
        return 0;
    return ReadWriteTemplateFile(QDir(workingFolder).filePath(templateName), false, lanesOnly);
}

void COdAnalyse::LoadTemplate(int32_t& loaded, bool force)
{
    if (loaded && !force)
        return;
    int w = 0, h = 0;
    GetImageSize(w, h);
    const int read =
        workingFolder.isEmpty() ? 0 : ReadWriteTemplateFile(QDir(workingFolder).filePath(templateName), true, 0);
    if (read && LanesInsideImage()) {
        frame.SetBounds(w, h);
        loaded = 1;
        if (odMode == 2) {
            rects.grid.SetBounds(w, h);
            rects.grid.RebuildGrid();
            rects.BuildGridLanes(*this, Image(), true);
        } else {
            RecomputeLanes();
        }
        if (templateImageName != imageFileName.toLower()) {
            separation.SetDefaults();
            separation.lane = 1;
            separation.tableLanes.clear();
            reference.referenceLanes.clear();
            reference.mode = 1;
            calibration.referenceLanes.clear();
            calibration.referenceLane = 1;
            calibration.knownValues.SetValues({});
            calibration.assignmentLanes.clear();
            calibration.assignmentSpots.clear();
            calibration.assignmentValues.clear();
            for (auto& lane : lanes)
                lane->selectedBands.clear();
        }
        return;
    }
    // Absent, unreadable or not fitting the image: an empty analysis.
    templateLanes.clear();
    frame.SetBounds(0, 0);
    frame.rect = {};
    DeleteAllLanes();
    frame.SetBounds(w, h);
    if (odMode == 2) {
        CKDAutoDoRectTracker& g = rects.grid;
        g.SetAutoOD(0);
        g.SetBounds(w, h);
        g.SetOffsetX(0);
        g.SetOffsetY(0);
        g.SetTrackRect(RECT{10, 10, w / 2, h / 2});
        g.lettersOnRows = rects.gridOrientation;
        g.SetOuterSize(3);
        g.SetInnerSize(1);
        g.SetRowCount(1);
        g.SetColumnCount(2);
        g.RebuildGrid();
    }
}

void COdAnalyse::RecomputeLanes()
{
    if (lanes.empty())
        return;
    UpdateLaneProfiles();
    if (CDib* image = Image(); image && image->GetImage()) {
        // The lane being edited stays the current one.
        const int32_t edited = rects.currentLane;
        SeparateRects(separation, *image, *this, true);
        if (rects.currentLane != edited) {
            rects.currentLane = edited;
            rects.SelectRect(*this, odMode);
        }
    }
}

void COdAnalyse::RestoreTemplateState()
{
    if (parametersRead != 1)
        return;
    group = templateGroup;
    step = templateStep;
    for (size_t n = 0; n < lanes.size() && n < templateLanes.size(); ++n) {
        CMwLaneParam& lane = *lanes[n];
        const CMwLaneParam& copy = *templateLanes[n];
        lane.ClearBandMarks();
        lane.bandValues.clear();
        lane.profile.clear();
        lane.bandPositions = copy.bandPositions;
        lane.spotLimits = copy.spotLimits;
        lane.spotFlags = copy.spotFlags;
        lane.referenceSpots = copy.referenceSpots;
    }
    RecomputeLanes();
    CDib* image = Image();
    if (!background.subtracted || !image || !image->GetImage())
        return;
    background.KeepOriginalImage(*image);
    if (background.method == 1) {
        const int ball = background.rollingBall.ballSize;
        int w = 0, h = 0;
        GetImageSize(w, h);
        MwRect area = rects.GetAllLanesRect(*this, odMode);
        area.left = std::max(area.left - ball, 0);
        area.top = std::max(area.top - ball, 0);
        area.right = std::min(area.right + ball, w - ball);
        area.bottom = std::min(area.bottom + ball, h - ball);
        SubtractRollingBall(background.rollingBall, image, IsLightBackground(), area);
    } else {
        SubtractBackgroundRects(background, image, *this);
    }
    image->RebuildDisplay(false, image->GetSharpenDisplay());
    if (updateViews)
        updateViews();
}

void COdAnalyse::ApplyThresholdToAllLanes()
{
    ApplyReferenceLane(separation, *this);
    if (CDib* image = Image(); image && image->GetImage())
        SeparateRects(separation, *image, *this, true);
}

void COdAnalyse::ApplySpotLayoutToAllLanes()
{
    EnforceGapOtherLanes(separation, *this);
    CopyLayoutToAllLanes(separation, *this);
    if (CDib* image = Image(); image && image->GetImage())
        SeparateRects(separation, *image, *this, true);
}

bool COdAnalyse::LanesInsideImage()
{
    int w = 0, h = 0;
    GetImageSize(w, h);
    for (const auto& lane : lanes)
        for (const auto* border : {&lane->firstBorder, &lane->secondBorder})
            for (const MwPoint& p : *border)
                if (p.x > w || p.y > h)
                    return false;
    return true;
}

bool COdAnalyse::HitTestSpot(int x, int y, int& laneOut, int& spotOut)
{
    // A spot looked for under the pointer leaves the lane frame as it was,
    // also where no lane is current.
    const int32_t saved = rects.currentLane;
    const MwRect savedRect = frame.rect;
    const auto savedHorizontal = frame.horizontal;
    const int n = rects.HitTest(*this, {x, y});
    bool hit = false;
    if (n) {
        rects.currentLane = n;
        rects.SelectRect(*this, odMode);
        const int along = frame.horizontal ? x - frame.rect.left : y - frame.rect.top;
        const CMwLaneParam& lane = *Lane(n);
        laneOut = n;
        spotOut = 0;
        for (size_t i = 0; i + 1 < lane.spotLimits.size(); i += 2)
            if (along >= lane.spotLimits[i] && along <= lane.spotLimits[i + 1]) {
                spotOut = int(i / 2 + 1);
                break;
            }
        hit = true;
    }
    rects.currentLane = saved;
    frame.rect = savedRect;
    frame.horizontal = savedHorizontal;
    return hit;
}

int COdAnalyse::OnLButtonDown(CWnd* window, int x, int y)
{
    if (group == 1 && step == 1) {
        dragFlag = 1;
        if (DrawingOutline()) {
            rects.freeFormPoints.push_back({x, y});
            return 0;
        }
        if (odMode == COdRectParam::Grid)
            return rects.grid.OnLButtonDown(window, x, y);
        // A press on a square drawn inside one of a lane's corners takes that
        // lane, even where the square lies on another lane's body (lanes
        // added one after the other overlap); elsewhere the lane under the
        // pointer is taken.
        MwPoint corner{};
        const int cornerLane = odMode == COdRectParam::Rectangles ? CornerLaneAt(x, y, corner) : 0;
        if (cornerLane) {
            rects.currentLane = cornerLane;
            rects.SelectRect(*this, odMode);
        } else {
            rects.SelectAt(*this, odMode, {x, y});
        }
        if (frame.freeForm)
            return frame.OnLButtonDownPoints(x, y, *this);
        if (lanes.empty() || !LoadLaneTracker() || !OnLaneTracker(x, y))
            return 0;
        m_trackedFrom = laneTracker.GetRect();
        m_trackedSlant = {laneTracker.GetOffsetX(), laneTracker.GetOffsetY()};
        // The pointer's place on the tracker (a handle or the body) decides
        // what the drag does. A press on a corner square takes that corner,
        // as a press on the tracker's own handle there does, and the corner
        // then follows the mouse from where it was pressed.
        if (cornerLane)
            laneTracker.Track(window, corner.x, corner.y, false);
        else
            laneTracker.Track(window, x, y, false);
        return laneTracker.BeginDrag(window, x, y);
    }
    if (group == 2 && (step == 2 || step == 3) && pickFlag) {
        int lane = 0, spot = 0;
        if (!HitTestSpot(x, y, lane, spot))
            lane = spot = 0;
        lastSpotHit = {lane, spot};
        if (window)
            window->SendMessage(kSpotHitMessage, WPARAM(lane), LPARAM(spot));
        return 0;
    }
    return 0;
}

int COdAnalyse::OnLButtonUp(CWnd* window, int x, int y)
{
    if (group != 1 || step != 1)
        return 0;
    dragFlag = 0;
    if (odMode == COdRectParam::Grid) {
        rects.BuildGridLanes(*this, Image(), true);
        return rects.grid.OnLButtonUp(window, x, y);
    }
    if (DrawingOutline())
        return 0;
    bool changed = false;
    if (frame.freeForm) {
        changed = frame.OnLButtonUpPoints(x, y, *this);
    } else if (laneTracker.IsDragging()) {
        laneTracker.EndDrag(window, x, y);
        changed = laneTracker.GetRect() != m_trackedFrom || laneTracker.GetOffsetX() != m_trackedSlant.x ||
                  laneTracker.GetOffsetY() != m_trackedSlant.y;
        if (changed)
            FrameFromLaneTracker();
    }
    if (changed) {
        rects.UpdateLaneFromTracker(*this, odMode);
        background.rollingBall.ballSize = 0;
        RecomputeLanes();
        if (updateViews)
            updateViews();
    }
    return changed;
}

int COdAnalyse::OnMouseMove(CWnd* window, int x, int y)
{
    if (group != 1 || step != 1)
        return 0;
    if (DrawingOutline()) {
        lastMouse = {x, y};
        return 1;
    }
    if (odMode == COdRectParam::Grid)
        return rects.grid.OnMouseMove(window, x, y);
    if (frame.freeForm)
        return frame.OnMouseMovePoints(x, y, *this);
    if (laneTracker.IsDragging()) {
        if (!laneTracker.Track(window, x, y, false))
            return 0;
        // The frame follows the drag, so that the view shows it.
        FrameFromLaneTracker();
        return 1;
    }
    // Hovering: the tracker shows the cursor of the handle or body under
    // the pointer.
    if (lanes.empty() || !LoadLaneTracker())
        return 0;
    return laneTracker.Track(window, x, y, false);
}

bool COdAnalyse::LoadLaneTracker()
{
    const MwRect& r = frame.rect;
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    int w = 0, h = 0;
    GetImageSize(w, h);
    // The tracker keeps its rectangle 3 pixels inside the image.
    const int margin = CKDRectTracker::kMargin;
    const CRect wanted(std::max(r.left, margin), std::max(r.top, margin), r.right, r.bottom);
    const bool slanted = odMode == COdRectParam::Rectangles;
    const int slantX = slanted ? frame.slantX : 0, slantY = slanted ? frame.slantY : 0;
    // Unchanged: the handles keep the size the last drawing gave them.
    if (laneTracker.GetRect() == wanted && laneTracker.GetOffsetX() == slantX &&
        laneTracker.GetOffsetY() == slantY && laneTracker.GetBoundsWidth() == std::max(w, CKDRectTracker::kMinBounds) &&
        laneTracker.GetBoundsHeight() == std::max(h, CKDRectTracker::kMinBounds))
        return true;
    laneTracker.SetBounds(w, h);
    laneTracker.SetOffsetX(0);
    laneTracker.SetOffsetY(0);
    if (!laneTracker.SetTrackRect(wanted))
        return false;
    laneTracker.SetOffsetX(slantX);
    laneTracker.SetOffsetY(slantY);
    return true;
}

bool COdAnalyse::OnLaneTracker(int x, int y) const
{
    const POINT p{x, y};
    if (laneTracker.GetRect().PtInRect(p))
        return true;
    for (int i = 0; i < 8; ++i)
        if (laneTracker.GetHandle(i).PtInRect(p))
            return true;
    return false;
}

void COdAnalyse::FrameFromLaneTracker()
{
    const CRect& r = laneTracker.GetRect();
    frame.SetRect({r.left, r.top, r.right, r.bottom});
    if (odMode == COdRectParam::Rectangles) {
        frame.slantX = int16_t(laneTracker.GetOffsetX());
        frame.slantY = int16_t(laneTracker.GetOffsetY());
    }
}

int COdAnalyse::OnLButtonDownProfile(CWnd*, int x, int y)
{
    if (group != 2 || step != 2)
        return 0;
    if (TogglePointUse(calibration, x, y)) {
        ComputeValueRange(calibration);
        FitCurve(calibration);
        if (updateViews)
            updateViews();
    }
    return 1;
}

} // namespace lanix
