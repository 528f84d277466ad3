#pragma once
// What the lane definition page's actions do to a molecular-weight analysis:
// gel orientation, lane count, gap and rotation, and the lane part of the
// resets. The window carries them out; the page side (its edits and the
// question before lane changes are dropped) comes through ILaneDefinitionPage.
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CDib;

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

// The analysis side of the other lane, band and marker actions: the
// correction dialogs opened and closed, the distance values, the lane names,
// the lanes of the band detection result dialog, the lane search and the
// files written from the value editor and the detection parameter dialog.
struct SMwSideActions
{
    // Actions 10 and 14: what the analysis keeps while a correction dialog is open.
    static void OpenSmiling(CMwAnalyse& mw);
    static void CloseSmiling(CMwAnalyse& mw);
    static void OpenMigration(CMwAnalyse& mw, const CDib* image);
    static void CloseMigration(CMwAnalyse& mw);
    // The migration dialog's text of lane n (1-based): "Lane" and the name as "%s %3s".
    static QString MigrationLaneText(const CMwAnalyse& mw, int n, const QString& laneWord);
    // Action 29: the standard lanes as the dialog's entries are selected.
    static void SetMigrationLanes(CMwAnalyse& mw, const std::vector<bool>& selected);

    // Actions 19 and 20 of the distance page: the typed origin (or front) is
    // stored when it keeps the front above the origin; returns the value the
    // edit is to show (the stored one when the typed value is refused).
    static double TakeOrigin(CMwAnalyse& mw, double typed);
    static double TakeFront(CMwAnalyse& mw, double typed);

    // Action 31: the names offered to the lane name dialog (an unnamed lane
    // gets its default name), and the dialog's answer stored in the lanes.
    static std::vector<QString> LaneNamesToOffer(const CMwAnalyse& mw);
    static void StoreLaneNames(CMwAnalyse& mw, const std::function<bool(int, QString&)>& nameOf, int32_t labelMode,
                               uint8_t fontSize);

    // Actions 33, 34 and 37: the lanes shown in the band detection result
    // dialog, from its entries' selection (1-based numbers in list order).
    static void SelectPaneLanes(CMwAnalyse& mw, const std::vector<bool>& selected);

    // Action 36: a lane count proposed from the image; true when it fitted
    // (the lanes are then detected), false when the old count was restored.
    static bool SearchLanes(CMwAnalyse& mw, CDib& image, ILaneDefinitionPage& page);

    // Actions 30 (and the value editors of the other blocks): the edited list
    // written to a file while the analysis keeps its own values.
    static bool SaveEditedMarkerList(CMwAnalyse& mw, const std::vector<double>& edited, const QString& path);
    // Action 26: ".DTP" appended to a chosen name without a dot.
    static QString DetectParamPath(const QString& chosen);
};

} // namespace lanix
