#include "analysis/mw/MwLaneActions.h"

#include "analysis/mw/MwAnalyse.h"

#include <algorithm>
#include <limits>

namespace lanix {

namespace {

// The question rule before a lane change: false when the user keeps his modifications.
bool MayDropChanges(ILaneDefinitionPage& page, int32_t& laneModified)
{
    if (!laneModified)
        return true;
    if (!page.AskDropLaneChanges())
        return false;
    laneModified = 0;
    return true;
}

int16_t& RotationOffset(CMwAnalyse& mw) { return mw.frame.horizontal ? mw.frame.slantY : mw.frame.slantX; }

} // namespace

bool SLaneActions::BuildFitting(CMwAnalyse& mw)
{
    bool first = true;
    while (!mw.frame.BuildLanes(mw, true, false)) {
        first = false;
        if (mw.frame.laneCount <= 1)
            break;
        --mw.frame.laneCount;
    }
    return first;
}

void SLaneActions::Orientation(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified)
{
    const uint8_t chosen = page.GetGelOrientation();
    if (chosen > 1)
        return;   // neither radio on: nothing to take
    mw.frame.horizontal = chosen == 0 ? 1 : 0;
    mw.frame.slantX = 0;
    mw.frame.slantY = 0;
    page.SetLaneRotation(0);
    const bool fitted = BuildFitting(mw);
    page.SetLaneCount(uint32_t(std::max(mw.frame.laneCount, 0)));
    page.SetLaneCountRange(0, fitted ? 100 : mw.frame.laneCount);
    mw.detection.paneHorizontal = mw.frame.horizontal;
    LaneCount(mw, page, laneModified);
}

void SLaneActions::LaneCount(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified)
{
    const uint32_t typed = page.GetLaneCount();
    const int32_t old = mw.frame.laneCount;
    if (typed == uint32_t(std::max(old, 0)) || typed > uint32_t(std::numeric_limits<int32_t>::max()))
        return;
    if (!MayDropChanges(page, laneModified)) {
        page.SetLaneCount(uint32_t(std::max(old, 0)));
        return;
    }
    page.SetLaneCountRange(0, 100);
    mw.frame.laneCount = int32_t(typed);
    if (mw.frame.BuildLanes(mw, true, false)) {
        page.SetLaneCount(typed);
        if (page.GetLaneGap() != uint32_t(std::max(mw.frame.laneGap, 0)))
            page.SetLaneGap(uint32_t(std::max(mw.frame.laneGap, 0)));
        return;
    }
    // The lanes were left as they were: the frame keeps the count they have.
    mw.frame.laneCount = old;
    page.SetLaneCount(uint32_t(std::max(old, 0)));
}

void SLaneActions::Gap(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified)
{
    const uint32_t typed = page.GetLaneGap();
    const int32_t old = mw.frame.laneGap;
    if (typed == uint32_t(std::max(old, 0)) || typed > uint32_t(std::numeric_limits<int32_t>::max()))
        return;
    if (!MayDropChanges(page, laneModified)) {
        page.SetLaneGap(uint32_t(std::max(old, 0)));
        return;
    }
    page.SetLaneCountRange(0, 100);
    mw.frame.laneGap = int32_t(typed);
    if (!mw.frame.RelayoutLanes(mw)) {
        mw.frame.laneGap = old;
        page.SetLaneGap(uint32_t(std::max(old, 0)));
    }
}

void SLaneActions::Rotation(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified)
{
    const int32_t typed = page.GetLaneRotation();
    int16_t& offset = RotationOffset(mw);
    if (typed == offset || (mw.frame.horizontal && typed == mw.frame.slantX))
        return;
    if (!MayDropChanges(page, laneModified)) {
        page.SetLaneRotation(offset);
        return;
    }
    offset = int16_t(std::clamp<int32_t>(typed, std::numeric_limits<int16_t>::min(),
                                         std::numeric_limits<int16_t>::max()));
    mw.frame.RelayoutLanes(mw);
    if (typed != offset)
        page.SetLaneRotation(offset);
}

void SLaneActions::ResetLanes(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified, bool searchCount)
{
    laneModified = 0;
    RotationOffset(mw) = 0;
    const int32_t oldGap = mw.frame.laneGap;
    mw.frame.laneGap = 2;
    if (searchCount && oldGap < 2) {
        BuildFitting(mw);
        page.SetLaneCount(uint32_t(std::max(mw.frame.laneCount, 0)));
    }
    page.SetLaneGap(2);
    page.SetLaneRotation(RotationOffset(mw));
    // "Reset" starts the lanes afresh (names too); action 12 keeps the names.
    if (searchCount)
        mw.DeleteAllLanes();
    mw.frame.BuildLanes(mw, true, false);
}

} // namespace lanix
