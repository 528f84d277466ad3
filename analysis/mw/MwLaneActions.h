#pragma once
// What the lane definition page's actions do to a molecular-weight analysis:
// gel orientation, lane count, gap and rotation, and the lane part of the
// resets. The window carries them out; the page side (its edits and the
// question before lane changes are dropped) comes through ILaneDefinitionPage.
#include <cstdint>

namespace lanix {

class CMwAnalyse;

class ILaneDefinitionPage
{
public:
    virtual ~ILaneDefinitionPage() = default;
    // 0 horizontal gel, 1 vertical gel, 255 neither (the page's answer).
    virtual uint8_t GetGelOrientation() const = 0;
    virtual uint32_t GetLaneCount() const = 0;
    virtual void SetLaneCount(uint32_t count) = 0;
    virtual uint32_t GetLaneGap() const = 0;
    virtual void SetLaneGap(uint32_t gap) = 0;
    virtual int32_t GetLaneRotation() const = 0;
    virtual void SetLaneRotation(int32_t rotation) = 0;
    virtual void SetLaneCountRange(int32_t lower, int32_t upper) = 0;
    // The question before the user's lane modifications are dropped; true to go on.
    virtual bool AskDropLaneChanges() = 0;
};

struct SLaneActions
{
    // Builds the lanes of the frame, lowering the lane count by one while
    // they do not fit (never below 1). True when the first build fitted.
    static bool BuildFitting(CMwAnalyse& mw);

    // Action 0: the page's gel orientation, rotation 0, lanes rebuilt; then action 1.
    static void Orientation(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified);
    // Actions 1, 2 and 3: the page's lane count, gap or rotation; a value
    // that does not fit the image is rolled back in the frame and the page.
    static void LaneCount(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified);
    static void Gap(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified);
    static void Rotation(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified);
    // The lane part of "Reset" (action 4, searchCount) and of action 12:
    // rotation 0, gap 2, lanes rebuilt. With searchCount ("Reset") the
    // lanes start afresh, and with an old gap below 2 the lane count is
    // first lowered until the lanes fit.
    static void ResetLanes(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified, bool searchCount);
};

} // namespace lanix
