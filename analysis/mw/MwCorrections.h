#pragma once
// Smiling correction (two traced lines made straight) and migration
// correction (marker lanes lined up), both rewriting the image in place.
#include "analysis/tools/AnalysisArchive.h"

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CDib;

namespace lanix {

class CMwAnalyse;

class CMwSmilingCorrectionParam
{
public:
    // Stored with the lines, so that a reloaded analysis can replay or undo
    // its correction.
    void Serialize(CArchive& ar);
    int PositionAt(int x, bool originLine) const;
    int PositionAtY(int y, bool originLine) const;
    void FindSegment(const CMwAnalyse& analysis, int x, int y, MwPoint& before, MwPoint& after) const;
    // Neighbours given (removal): only the segment between them is tested.
    bool IsValidPoint(int x, int y, const CMwAnalyse& analysis, const MwPoint* before, const MwPoint* after) const;
    bool ClickPoint(const CMwAnalyse& analysis, int x, int y);
    // True when the window must redraw.
    bool OnLButtonDown(int x, int y, const CMwAnalyse& analysis);
    void FreeBuffers();
    void DropIfOutside(const MwRect& rect);
    void Apply(const CMwAnalyse& analysis, CDib& image) const;

    int32_t dialogOpen = 0;
    int32_t definingOrigin = 0;
    int32_t correctionApplied = 0;
    std::vector<MwPoint> originLine;
    std::vector<MwPoint> endLine;

private:
    const std::vector<MwPoint>& Current() const { return definingOrigin ? originLine : endLine; }
    std::vector<MwPoint>& Current() { return definingOrigin ? originLine : endLine; }
};

class CMwMigrationCorrectionParam
{
public:
    CMwMigrationCorrectionParam();
    ~CMwMigrationCorrectionParam();

    void SetMarkerLane(int lane, bool selected);
    bool IsMarkerLane(int lane) const;
    // 0 when the marker lanes can be used, else the number of the text that
    // says why (181, 183, 185).
    int CheckMarkerLanes(const CMwAnalyse& analysis) const;
    void KeepImage(const CDib& image);
    void DeleteImage();
    const CDib* KeptImage() const { return keptImage.get(); }
    void Clear();
    bool Apply(CMwAnalyse& analysis, CDib& image);
    void Serialize(CArchive& ar);

    std::vector<uint16_t> markerLanes;
    int32_t dialogOpen = 0;
    std::unique_ptr<CDib> keptImage;
    int32_t correctionUndone = 1;
};

} // namespace lanix
