/*
 * Carries the edits of the lane page and of the correction, name and marker dialogs into the
 * analysis. Count, gap and rotation share one path: the page's value is compared with the frame's,
 * the user is asked if modified lanes would be lost, then the frame is changed and its lanes are
 * built or laid out again. The caller owns laneModified, which is cleared once the modifications
 * may go. The smiling and migration calls come in pairs, the closing one settling what the opening
 * one kept.
 */
#include "analysis/mw/MwLaneActions.h"

#include "analysis/mw/MWLaneNameDlg.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwComparisonActions.h"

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
    // Once the user has agreed, later changes pass without a question until the flag is set again.
    laneModified = 0;
    return true;
}

// Which slant serves as the rotation depends on the orientation, so the reference must be taken
// after the orientation is set.
int16_t& RotationOffset(CMwAnalyse& mw) { return mw.frame.horizontal ? mw.frame.slantY : mw.frame.slantX; }

} // namespace

bool SLaneActions::BuildFitting(CMwAnalyse& mw)
{
    bool first = true;
    // With 5 lanes of which only 3 fit, the builds for 5 and 4 fail, the one for 3 succeeds and
    // the result is false. If even a single lane fails, the loop stops with the count at 1 and the
    // last build failed.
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
    // Both slants are reset because the new orientation makes RotationOffset pick the other one.
    mw.frame.slantX = 0;
    mw.frame.slantY = 0;
    page.SetLaneRotation(0);
    const bool fitted = BuildFitting(mw);
    page.SetLaneCount(uint32_t(std::max(mw.frame.laneCount, 0)));
    // If 12 lanes had to be lowered to 9, the page shows 9 and cannot go higher until a later
    // count or gap change sets the limit to 100 again.
    page.SetLaneCountRange(0, fitted ? 100 : mw.frame.laneCount);
    mw.detection.paneHorizontal = mw.frame.horizontal;
    // When the page returns the count just written to it, LaneCount sees no change and stops
    // without a question or another build.
    LaneCount(mw, page, laneModified);
}

void SLaneActions::LaneCount(CMwAnalyse& mw, ILaneDefinitionPage& page, int32_t& laneModified)
{
    const uint32_t typed = page.GetLaneCount();
    const int32_t old = mw.frame.laneCount;
    // A negative frame count compares as 0, the way the page shows it. Values above the int32_t
    // maximum are ignored, as the cast below could not hold them.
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
        // The gap is compared after the build, so a gap altered by it reaches the page too.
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
    // Unlike a new count, a new gap lays out the lanes again instead of building them. On failure
    // the old gap returns to both the frame and the page.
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
    // The frame holds 16 bits: a typed 40000 is stored as 32767, and the page is then rewritten
    // with the stored value.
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
    // Only an old gap below 2 is widened by the reset, for example from 0 to 2, so only then is
    // the lane count lowered to fit.
    if (searchCount && oldGap < 2) {
        BuildFitting(mw);
        page.SetLaneCount(uint32_t(std::max(mw.frame.laneCount, 0)));
    }
    page.SetLaneGap(2);
    page.SetLaneRotation(RotationOffset(mw));
    // "Reset" starts the lanes afresh (names too); action 12 keeps the names.
    if (searchCount)
        mw.DeleteAllLanes();
    // With searchCount the lanes have just been deleted, including those from BuildFitting, so
    // this build is what gives the frame lanes again.
    mw.frame.BuildLanes(mw, true, false);
}

// ---------------------------------------------------------------- side actions

void SMwSideActions::OpenSmiling(CMwAnalyse& mw)
{
    mw.smiling.dialogOpen = 1;
    mw.smiling.definingOrigin = 1;
    // The lines are drawn on the gel itself: the bands would hide them. They
    // come back when the panel closes without a correction of the image.
    mw.detection.ClearAllBandsSettingAside(mw);
}

void SMwSideActions::CloseSmiling(CMwAnalyse& mw)
{
    mw.smiling.dialogOpen = 0;
    if (!mw.smiling.correctionApplied) {
        mw.smiling.FreeBuffers();
        mw.detection.RestoreSetAside(mw);
    } else {
        // The corrected image is detected afresh.
        mw.detection.DropSetAside();
    }
}

void SMwSideActions::OpenMigration(CMwAnalyse& mw, const CDib* image)
{
    mw.migration.dialogOpen = 1;
    if (image)
        mw.migration.KeepImage(*image);
    mw.SaveBandPositions();
}

void SMwSideActions::CloseMigration(CMwAnalyse& mw)
{
    mw.migration.dialogOpen = 0;
    mw.migration.DeleteImage();
    // The kept image goes at every close, but the migration data is cleared only if the correction
    // was undone.
    if (mw.migration.correctionUndone)
        mw.migration.Clear();
}

QString SMwSideActions::MigrationLaneText(const CMwAnalyse& mw, int n, const QString& laneWord)
{
    // The name is padded on the left to three characters: "Lane" and "7" give "Lane", three spaces
    // and "7". Longer names are not cut.
    return QStringLiteral("%1 %2").arg(laneWord, mw.GetLaneName(n).rightJustified(3, QLatin1Char(' ')));
}

void SMwSideActions::SetMigrationLanes(CMwAnalyse& mw, const std::vector<bool>& selected)
{
    // Deselected entries are passed on as well, so a lane chosen earlier loses its mark.
    for (size_t i = 0; i < selected.size(); ++i)
        mw.migration.SetMarkerLane(int(i), selected[i]);
}

double SMwSideActions::TakeOrigin(CMwAnalyse& mw, double typed)
{
    // The comparison is strict: with a front of 100 and an origin of 10, typing 100 or 120 is
    // refused and 10 comes back. The profiles are updated in either case.
    if (mw.rf.frontValue > typed)
        mw.rf.originValue = typed;
    mw.UpdateLaneProfiles();
    return mw.rf.originValue;
}

double SMwSideActions::TakeFront(CMwAnalyse& mw, double typed)
{
    if (mw.rf.originValue < typed)
        mw.rf.frontValue = typed;
    mw.UpdateLaneProfiles();
    return mw.rf.frontValue;
}

std::vector<QString> SMwSideActions::LaneNamesToOffer(const CMwAnalyse& mw)
{
    std::vector<QString> names;
    names.reserve(mw.lanes.size());
    for (size_t i = 0; i < mw.lanes.size(); ++i) {
        // A default name is only offered here; the lane itself stays unnamed until StoreLaneNames.
        const QString& name = mw.lanes[i]->name;
        names.push_back(name.isEmpty() ? CMWLaneNameDlg::DefaultName(int(i) + 1) : name);
    }
    return names;
}

void SMwSideActions::StoreLaneNames(CMwAnalyse& mw, const std::function<bool(int, QString&)>& nameOf,
                                    int32_t labelMode, uint8_t fontSize)
{
    for (size_t i = 0; i < mw.lanes.size(); ++i) {
        QString name;
        if (!nameOf(int(i) + 1, name))
            break;   // the dialog returned fewer names: the other lanes keep theirs
        CMwLaneParam& lane = *mw.lanes[i];
        lane.name = name;
        lane.labelOrientation = labelMode;
        lane.labelFont = fontSize;
    }
}

void SMwSideActions::SelectPaneLanes(CMwAnalyse& mw, const std::vector<bool>& selected)
{
    mw.detection.paneLanes.clear();
    // The bound keeps i + 1 within 16 bits, 65535 at most.
    for (size_t i = 0; i < selected.size() && i < 0xFFFF; ++i)
        if (selected[i])
            mw.detection.paneLanes.push_back(uint16_t(i + 1));
}

bool SMwSideActions::SearchLanes(CMwAnalyse& mw, CDib& image, ILaneDefinitionPage& page)
{
    CKDMwRectTracker& frame = mw.frame;
    const int32_t oldCount = frame.laneCount;
    const MwRect oldRect = frame.rect;
    // Without lanes the default result has count 0, which leads to the rollback below.
    const CMwDetectParam::LaneSearch found =
        mw.lanes.empty() ? CMwDetectParam::LaneSearch{} : mw.detection.FindLanes(image, mw);
    bool fitted = false;
    if (found.count >= 1) {
        // The frame's sides across the lanes go half a gap outside the
        // lanes found: the lanes that it spreads evenly are then centred on
        // them, whatever gap the user keeps between the frame's lanes.
        const bool h = frame.horizontal != 0;
        const int bound = h ? frame.boundsHeight : frame.boundsWidth;
        // The two halves add up to the whole gap: first 40, last 200 and gap 9 give sides at 36
        // and 205. The low side stops at 0 and the high side at the image bound, if that is known.
        const int high = found.last + (found.gap + 1) / 2;
        (h ? frame.rect.top : frame.rect.left) = std::max(0, found.first - found.gap / 2);
        (h ? frame.rect.bottom : frame.rect.right) = bound > 0 ? std::min(bound, high) : high;
        frame.laneCount = found.count;
        // The count found is taken whole or not at all; it is not lowered as in BuildFitting.
        fitted = frame.BuildLanes(mw, true, false) != 0;
    }
    if (!fitted) {
        // Rectangle and count go back together before the build, so that the lanes again match the
        // old frame.
        frame.rect = oldRect;
        frame.laneCount = oldCount;
        frame.BuildLanes(mw, true, false);
        page.SetLaneCount(uint32_t(std::max(oldCount, 0)));
        return false;
    }
    page.SetLaneCount(uint32_t(frame.laneCount));
    mw.detection.DetectMwLanes(image, mw, true);
    // Marker assignments that already exist are left alone; the check runs only when no value has
    // a positive band number.
    const bool assigned = std::any_of(mw.marker.bandOfValue.begin(), mw.marker.bandOfValue.end(),
                                      [](int32_t band) { return band > 0; });
    if (!assigned)
        mw.marker.CheckAssignments(mw, false);
    return true;
}

bool SMwSideActions::SaveEditedMarkerList(CMwAnalyse& mw, const std::vector<double>& edited, const QString& path)
{
    return SMwComparisonActions::SaveEditedList(mw, mw.marker, edited, path);
}

QString SMwSideActions::DetectParamPath(const QString& chosen)
{
    // Only a dot after the last separator counts: "runs.v2/gel" becomes "runs.v2/gel.DTP", while
    // "gel.par" stays as it is. Without a separator slash is -1 and the search starts at 0.
    const int slash = std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    return chosen.indexOf(QLatin1Char('.'), slash + 1) >= 0 ? chosen : chosen + QStringLiteral(".DTP");
}

} // namespace lanix
