#include "analysis/mw/MwAnalyse.h"

#include "analysis/tools/AnalysisTexts.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "platform/core/Archive.h"

#include <algorithm>

namespace lanix {

void CZoomAnalyseParam::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << zoomX << zoomY;
    } else {
        int32_t version;
        ar >> version >> zoomX >> zoomY;
    }
}

CMwAnalyse::CMwAnalyse() = default;
CMwAnalyse::~CMwAnalyse() = default;

void CMwAnalyse::SetImage(CDib* image, int width, int height)
{
    m_image = image;
    m_width = width;
    m_height = height;
    lightComputed = 0;
}

void CMwAnalyse::GetImageSize(int& width, int& height) const
{
    if (m_image && m_image->GetImage()) {
        width = m_image->GetWidth();
        height = m_image->GetHeight();
        return;
    }
    width = m_width;
    height = m_height;
}

CMwLaneParam* CMwAnalyse::Lane(int n) const
{
    if (n < 1 || size_t(n) > lanes.size())
        return nullptr;
    return lanes[size_t(n - 1)].get();
}

bool CMwAnalyse::SelectLane(int n)
{
    CMwLaneParam* lane = Lane(n);
    if (!lane)
        return false;
    current = lane;
    return true;
}

QString CMwAnalyse::GetLaneName(int n) const
{
    if (n <= 0)
        return LoadText(169);
    const CMwLaneParam* lane = Lane(n);
    if (!lane || lane->name.isEmpty())
        return ColumnLetters(n);
    return lane->name;
}

void CMwAnalyse::DeleteAllLanes()
{
    lanes.clear();
    current = nullptr;
}

void CMwAnalyse::SaveBandPositions()
{
    for (auto& lane : lanes) {
        lane->savedBandPositions = lane->bandPositions;
        current = lane.get();
    }
}

void CMwAnalyse::RestoreBandPositions()
{
    for (auto& lane : lanes) {
        lane->bandPositions = lane->savedBandPositions;
        current = lane.get();
    }
}

bool CMwAnalyse::IsLaneStraight(int n) const
{
    const CMwLaneParam* lane = Lane(n);
    if (!lane)
        return true;
    const bool h = frame.horizontal != 0;
    for (const auto* border : {&lane->firstBorder, &lane->secondBorder})
        for (const MwPoint& p : *border)
            if ((h ? p.y : p.x) != (h ? border->front().y : border->front().x))
                return false;
    return true;
}

bool CMwAnalyse::IsPaneLane(int n)
{
    auto& list = detection.paneLanes;
    list.erase(std::remove_if(list.begin(), list.end(), [&](uint16_t v) { return v < 1 || v > lanes.size(); }),
               list.end());
    return std::find(list.begin(), list.end(), uint16_t(n)) != list.end();
}

void CMwAnalyse::ResetLaneFrame()
{
    int w = 0, h = 0;
    GetImageSize(w, h);
    frame.SetBounds(w, h);
    frame.SetRect({10, 10, 250, 200});
    frame.laneCount = 5;
    frame.laneGap = 2;
    frame.horizontal = 0;
    frame.slantX = frame.slantY = 0;
    frame.freeForm = 0;
    frame.BuildLanes(*this, true, false);
}

int CMwAnalyse::LaneLength() const { return frame.horizontal ? frame.rect.Width() : frame.rect.Height(); }

int CMwAnalyse::FrameOrigin() const { return frame.horizontal ? frame.rect.left : frame.rect.top; }

void CMwAnalyse::ComputeLaneValues()
{
    CMwLaneParam* lane = current;
    if (!lane)
        return;
    lane->bandValues.clear();
    if (!molecularWeightsOn) {
        for (uint16_t p : lane->bandPositions)
            lane->bandValues.push_back(rf.RfValueAt(double(p) + FrameOrigin()));
        return;
    }
    if (int(lanes.size()) < marker.markerLane || marker.values.empty())
        return;
    CalibrationPoints pts;
    marker.CollectCalibrationPoints(Lane(marker.markerLane), pts);
    if (pts.Count() < 4)
        return;
    const int length = LaneLength();
    for (uint16_t p : lane->bandPositions)
        lane->bandValues.push_back(CMwMarkerParam::CalibratedValueAt(p, length, pts));
    if (lane == Lane(marker.markerLane))
        marker.CorrectMarkerLaneValues(*lane);
}

void CMwAnalyse::UpdateLaneProfiles()
{
    if (lanes.empty())
        return;
    if (molecularWeightsOn) {
        CMwLaneParam* m = Lane(marker.markerLane);
        if (!m)
            return;
        if (!m->bandPositions.empty()) {
            current = m;
            ComputeLaneValues();
        }
    }
    for (auto& lane : lanes) {
        if (lane->bandPositions.empty())
            continue;
        current = lane.get();
        ComputeLaneValues();
    }
}

bool CMwAnalyse::IsLightBackground()
{
    if (!lightAutomatic)
        return lightBackground != 0;
    if (!lightComputed) {
        CBaseDib* dib = m_image ? m_image->GetImage() : nullptr;
        if (!dib || dib->IsEmpty() || dib->IsInverted())
            lightBackground = 0;
        else
            lightBackground = dib->DetectPolarity(nullptr) ? 1 : 0;
        lightComputed = 1;
    }
    return lightBackground != 0;
}

void CMwAnalyse::SetBackgroundPolarity(int value, int automatic)
{
    lightBackground = value;
    lightAutomatic = automatic;
    lightComputed = 0;
}

void CMwAnalyse::SetPickMode(uint8_t flag)
{
    pickMode = flag;
    if (!flag)
        detection.cursorShown = 0;
}

} // namespace lanix
