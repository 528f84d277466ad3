#pragma once
// Band detection: for each lane a profile along the lane, a peak search with
// the user's detection values, a contrast filter, weaker peaks in wide gaps,
// and each band settled on the local maximum of the image.
#include "analysis/mw/MwLane.h"
#include "analysis/tools/AnalysisArchive.h"
#include "analysis/tools/DetectParamType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CArchive;
class CDC;
class CPen;
class CWnd;
struct TEXTMETRIC;
class CDib;
class CDibOpen;

namespace lanix {

class CMwAnalyse;

// The window that shows the lane profile pane and the image: the detection
// asks it to redraw the pane's strip under the mirrored cursor, the whole
// pane, or the image.
class CMwPaneRedraw
{
public:
    virtual ~CMwPaneRedraw() = default;
    virtual void RedrawLaneProfile(const MwRect& strip) = 0;
    virtual void RedrawProfilePane() = 0;
    virtual void RedrawImagePane() = 0;
};

class CMwDetectParam
{
public:
    // The search's window width and grey-level height. The stored set keeps
    // them in its third and fourth values (defaults 30 and 3).
    static int SearchWidth(const CDetectParamType& p) { return p.height; }
    static int SearchHeight(const CDetectParamType& p) { return p.width; }

    void Serialize(CArchive& ar);

    // Detection over all lanes (only lanes without bands unless forced) on a
    // copy of the image, inverted when the background is light.
    void DetectMwLanes(CDib& image, CMwAnalyse& analysis, bool force);
    void DetectMwLane(CMwAnalyse& analysis, const CDibOpen& pixels);
    // The lanes that the lane search finds across the frame: their count (0
    // when none stands out), where the first begins and the last ends (image
    // pixels across the lanes, the end excluded) and the mean gap between
    // them. opened: the image could be read.
    struct LaneSearch
    {
        bool opened = false;
        int count = 0;
        int first = 0;
        int last = 0;
        int gap = 0;
    };
    LaneSearch FindLanes(CDib& image, CMwAnalyse& analysis) const;
    // The count that the search proposes (1 when the image cannot be read or
    // the analysis has no lane).
    int EstimateLaneCount(CDib& image, CMwAnalyse& analysis);

    // Optical-density detection of the current lane inside its rectangle
    // (the optical-density lane rectangle, given by the caller); freeForm:
    // the lane gets one spot over its length without a search.
    void DetectOdLane(CMwAnalyse& analysis, const CDibOpen& pixels, const MwRect& rect, bool freeForm);
    // Every lane (or only the current one) with its rectangle; a sensitivity
    // of 100 becomes 96 for good.
    void DetectOdLanes(CDib& image, CMwAnalyse& analysis, const std::vector<MwRect>& rects, bool allLanes,
                       bool freeForm);
    void ComputeOdLaneProfile(CMwAnalyse& analysis, const CDibOpen& pixels, const MwRect& rect);

    static MwRect GetLaneRect(const CMwAnalyse& analysis);
    static MwRect GetLanesRect(const CMwAnalyse& analysis);
    static int BorderXAt(const CMwLaneParam& lane, int y, bool firstBorder);
    static int BorderYAt(const CMwLaneParam& lane, int x, bool firstBorder);
    void ClearAllBands(CMwAnalyse& analysis);
    // ClearAllBands that keeps the bands aside (positions, limits, values
    // and hand edits of every lane) until RestoreSetAside puts them back, or
    // DropSetAside forgets them. Restoring changes nothing once the lanes
    // were moved, added or removed, or were given bands meanwhile.
    void ClearAllBandsSettingAside(CMwAnalyse& analysis);
    bool RestoreSetAside(CMwAnalyse& analysis);
    void DropSetAside() { setAside.reset(); }
    static int GetMaxBandCount(CMwAnalyse& analysis);

    // The steps of one lane (current lane of the analysis).
    static void ExtractProfileV(CMwAnalyse& analysis, const CDibOpen& pixels, int left, int top, int right, int bottom);
    static void ExtractProfileH(CMwAnalyse& analysis, const CDibOpen& pixels, int left, int top, int right, int bottom);
    static void FindPeaks(CMwLaneParam& lane, int width, int slope, int height);
    static void FilterBandsByContrast(CMwAnalyse& analysis, const CDibOpen& pixels, const MwRect& profileRect,
                                      int sensitivity, int height);
    static void SortBands(CMwLaneParam& lane);
    static void ClipBandsToLane(CMwAnalyse& analysis, const MwRect& laneRect);
    static void RefineBands(CMwAnalyse& analysis, int width, int height);
    static void FindPeaksInGap(CMwLaneParam& lane, int a, int b, int origin, int width, int height);
    void SettleBands(CMwAnalyse& analysis, const CDibOpen& pixels, const MwRect& laneRect) const;
    // Value of the image at a position along the current lane (the band value of the contrast filter).
    static int BandValue(const CMwAnalyse& analysis, const CDibOpen& pixels, int position, bool presenceTest,
                         int height);

    // (added for the band marks and manual band editing)
    // Whether an image point lies inside lane laneIndex (0-based): the
    // polygon of its borders, the second moved by the lane gap towards the
    // first, shrunk by the margin; the lane becomes current.
    static bool HitLane(int x, int y, CMwAnalyse& analysis, int laneIndex, int margin);
    // Adds a band at position c of the ascending band list or removes a
    // band near it (within the tolerance, or closer than it when strict),
    // logging (0, index) or (1, index); the band values follow their bands.
    // False when nothing changed.
    static bool ToggleBand(CMwLaneParam& lane, int c, int tolerance, bool strict);
    // A click on the image: the first lane under it gets or loses a band
    // (3 pixels of tolerance). 1 when a lane changed, else 0.
    int OnImageLButtonDown(int x, int y, CMwAnalyse& analysis);
    // A click in the lane profile pane on one of its lane graphs: the band
    // within half the tolerance window is removed, else one is added (with
    // the square cursor at the profile's extreme in the window). 1 when a
    // lane changed.
    int OnPaneLButtonDown(int x, int y, CMwAnalyse& analysis);
    // The profile cursor on the image: shown over the lanes, hidden outside.
    // True when the cursor moved or was hidden.
    bool OnImageMouseMove(int x, int y, CMwAnalyse& analysis);
    void HideCursor() { cursorShown = 0; }
    // The two red lines of the cursor across the lanes.
    void DrawCursor(CDC* dc, const CMwAnalyse& analysis) const;
    // The band marks of lane laneIndex (0-based) on the image, with their
    // molecular weights when asked and shown.
    void DrawLaneBands(CDC* dc, CMwAnalyse& analysis, int laneIndex, bool withLabels) const;
    // The cursor type whose clicks snap to the profile's extreme.
    static constexpr int16_t kSquareCursor = 1;

    // The profile sheet of lane laneNumber (1-based; in marker mode the
    // marker lane; a number above the lane count becomes 1) with its top-left
    // corner at origin: the titles, the lane's image strip from the reader's
    // display image, the profile graph and the band marks. The lane's profile
    // is read again over its rectangle. Returns the sheet's right and bottom
    // edges plus 10. bandPen marks the bands on the strip (a default pen when
    // null).
    MwPoint DrawLaneProfileSheet(CDC* dc, CMwAnalyse& analysis, CDibOpen* reader, int laneNumber,
                                 bool markerMode, MwPoint origin, const TEXTMETRIC& metrics, CPen* bandPen);
    // The cursor mirrored into every shown profile graph of the pane.
    void DrawPaneCursor(CDC* dc, const CMwAnalyse& analysis, int width, int height);
    // The mouse over the pane: the image cursor hides, the mouse cursor takes
    // the edit cursor's shape and, with the arrow type, the image cursor
    // follows the mouse. Non-zero when the pane must redraw.
    int OnPaneMouseMove(CWnd* window, int x, int y, CMwAnalyse& analysis);
    // The band lines of optical-density lane laneNumber (1-based) inside its
    // rectangle: the bands, or the spot separations.
    void DrawOdBands(CDC* dc, CMwAnalyse& analysis, int laneNumber, bool withBandList,
                     const MwRect& laneRect, const std::vector<MwPoint>& region, CPen* bandPen) const;
    // The strip of the pane that shows the cursor mirrored from the image
    // point cursorPoint (empty when the cursor is not shown).
    MwRect PaneMirrorStrip() const;
    // The band under an image point: the first lane whose outline holds it
    // and its first band within 3 pixels along the lane (lane 1-based, band
    // 0-based); false when none.
    static bool FindBand(const CMwAnalyse& analysis, int x, int y, int& lane, int& band);
    // Whether the current match (the calibration's pairs) gives band `band`
    // (1-based) to lane `lane` (1-based).
    static bool IsMatchedBand(const CMwAnalyse& analysis, int lane, int band);
    // Told of redraws the cursor needs; not owned, may be null.
    CMwPaneRedraw* paneRedraw = nullptr;

    uint8_t bandsDetected = 0;
    CDetectParamType mwParams;
    CDetectParamType odParams;
    CMwModifyLaneParam editCursor;
    int32_t cursorShown = 0;
    MwPoint cursorPoint;
    MwPoint previousCursorPoint;
    MwRect lanesRect;
    MwPoint paneOrigin;
    MwRect currentPaneRect;
    MwRect paneArea;
    int32_t profileMin = 0;
    int32_t profileMax = 0;
    int32_t mouseInPane = 0;
    int32_t showMolecularWeights = 0;
    int16_t labelFontHeight = 12;
    int32_t highlightedLane = -1;
    int32_t highlightedBand = -1;
    int32_t showProfile = 1;
    int32_t showLaneImage = 1;
    int32_t paneHorizontal = 0;
    int32_t overlayLanes = 0;
    std::vector<uint16_t> paneLanes;
    std::vector<MwRect> paneRects;     // one per shown lane profile; not saved
    MwPoint cursorMarkSize{128, 6};    // not saved
    MwPoint paneSize;                  // not saved

private:
    struct SetAsideBands
    {
        struct Lane
        {
            std::vector<MwPoint> firstBorder;
            std::vector<MwPoint> secondBorder;
            std::vector<uint16_t> positions;
            std::vector<uint16_t> limits;
            std::vector<double> values;
            std::vector<MwPoint> editLog;
        };
        std::vector<Lane> lanes;
        uint8_t bandsDetected = 0;
    };
    std::optional<SetAsideBands> setAside;   // not saved
};

// The copy that detection reads: 8 bits, the image's levels spread linearly
// from its least to its largest sample over 0 .. 255 (8-bit images as they
// are, colour as the mean of the channels), inverted when asked; null when
// the image cannot be read or the copy made.
std::unique_ptr<CDib> DetectionCopy(CDib& image, bool invert);

} // namespace lanix
