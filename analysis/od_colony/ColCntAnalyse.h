#pragma once
// The colony-counting analysis of one image: the area of analysis, the green
// and red intensity windows, the detected colonies of both classes, the
// colonies counted by hand, the exclusion zones and the filter limits; its
// runs, the mouse editing, the result grid, the analysis file record and the
// template "cc_template.ar" that carries the settings from one use to the next.
#include "analysis/app/ZoomAnalyseParam.h"
#include "analysis/od_colony/Colony.h"
#include "analysis/od_colony/ColonyAreaTracker.h"
#include "analysis/od_colony/Exclusion.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CArchive;
class CDC;
class CDib;
class CRgn;
class CWnd;

namespace lanix {

class CAnalyseAuditTrace;
class CGridModel;

// What the result grid shows: ten flags, all on at construction.
class CColonyGridDisplayParam
{
public:
    enum Flag { Centre, Volume, Area, Perimeter, Maximum, Eccentricity, Compacity, Green, Red, Summary, Count };
    // int 1 (version, ignored on reading), then the ten flags as ints.
    void Serialize(CArchive& ar);
    std::array<int32_t, Count> flags{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    bool Shown(Flag f) const { return flags[size_t(f)] != 0; }
};

class CColCntAnalyse
{
public:
    static constexpr int32_t kVersion = 3;
    static constexpr int32_t kBlockVersion = 2;
    static constexpr int32_t kTemplateVersion = 3;
    // Panel modes and pages of the analysis window.
    enum : uint8_t { AutomaticCounting = 1, ManualCounting = 2 };
    enum : uint8_t { AreaPage = 1, FilterPage = 2, ExclusionPage = 3 };
    // Class tags of the lists.
    enum : uint8_t { GreenClass = 0, RedClass = 1, ManualClass = 100 };

    static QString TemplateName() { return QStringLiteral("cc_template.ar"); }

    CColCntAnalyse();
    // Saves the template first when the area is wider than 10 pixels.
    ~CColCntAnalyse();
    CColCntAnalyse(const CColCntAnalyse&) = delete;
    CColCntAnalyse& operator=(const CColCntAnalyse&) = delete;

    // The document's image (not owned; may be null) and its size: the full
    // scale is taken from it (255 without an image), the area's bounds
    // become the image size and the grey depth is set.
    void SetImage(CDib* image, int width, int height);
    // The image and its size for an analysis that keeps its area and
    // thresholds (one read from a file): the area stays inside the image.
    void AttachImage(CDib* image, int width, int height);
    CDib* Image() const { return m_image; }
    int ImageWidth() const { return m_width; }
    int ImageHeight() const { return m_height; }
    // The image's full scale now (255 without an image).
    int CurrentFullScale() const;

    // ---- detection
    // Default windows for the full scale, colony numbers off, the area reset
    // to an ellipse in (10, 10)-(400, 300), square off, offsets 0.
    void SetGreyDepth(int fullScale);
    // Empties both colour lists and takes the current windows into use.
    void SetThresholds();
    // The area of analysis as a region: in image pixels with zooms 1 and an
    // empty view rectangle, else mapped to the view. False (busy cleared)
    // for a polygon area without points.
    bool CreateAreaRegion(CRgn& region, double zoomX = 1.0, double zoomY = 1.0, const RECT& view = RECT{0, 0, 0, 0});
    void SubtractExclusions(CRgn& region) const;
    void DetectBothColours(int32_t greenLow, int32_t greenHigh, int32_t redLow, int32_t redHigh);
    // One class into the list; the window is truncated to integers.
    void DetectColonies(CListColonie& list, double low, double high, const CRgn& region);
    // Colonies read from a file carry no counted pixels: they are found
    // again on the image with the windows in use and each one read takes
    // the pixels of the colony found with its box and centre, so that it is
    // drawn as it was before saving. Lists, flags and summaries stay.
    void RestoreCountedPixels();
    // The run of the analysis: detection with the current windows, then the
    // filter with the limits the user set and, for the others, the detected
    // ranges (keep 1), or with the detected ranges alone (0: no limit is set
    // any more).
    void ApplyFilters(int keep);
    // The cut-line tool: the first click starts a line, the second writes it
    // into the image and runs the analysis with the detected ranges.
    void CutLineClick(int x, int y);
    // Turns the cut-line tool on or off; a line begun and not finished is
    // dropped either way, so that no later click finishes it.
    void SetCutLineMode(int32_t on);
    // Writes every cut line made so far into the image again, each pixel at
    // the level outside the windows in use: an image put back to the one
    // that came, or new windows, keep the colonies cut apart. True when a
    // pixel changed (the image's display is then out of date). Each run
    // does this before it detects.
    bool WriteCutLines();
    // Takes as cut-line pixels those where the image the analysis was saved
    // with differs from its image now, the same picture before any cut line,
    // and lies outside both windows in use (an analysis read from a file
    // keeps its cut lines only in its image).
    void TakeCutLines(CDib& cut);
    // Forgets the cut lines and the colonies rejected by hand (the filters
    // reset: the image is the one that came again).
    void ForgetCutsAndRejections();
    // The pixels of a 4-connected line from (x0, y0) to (x1, y1).
    static std::vector<POINT> CutLinePixels(int x0, int y0, int x1, int y1);
    // The level a cut line writes into a pixel of the given value: outside
    // both intensity windows and within the samples whenever such a level
    // exists.
    static int32_t CutLineValue(int32_t value, int32_t greenLow, int32_t greenHigh, int32_t redLow, int32_t redHigh,
                                int64_t fullScale);

    // ---- records and filters
    // A colony rejected by hand is remembered by its centre, and every later
    // run rejects the colony found there again; accepted again, it is
    // forgotten.
    void ToggleColony(CListColonie& list, CColonie& colony);
    // Limits that accept every detected colony of both lists.
    ColonySummary GetFilterLimits() const;
    // Filters both lists alike with the limits (keep 1) or with the
    // detected ranges (0, which leaves no limit set), then rejects again the
    // colonies rejected by hand.
    void FilterColonies(const ColonySummary& limits, int keep);
    // The limits a run filters with: those the user set as stored, the
    // others the ranges of the detected colonies.
    ColonySummary RunLimits() const;
    // The limits as typed on the filter page: each one that differs from
    // what the page showed (the limit within the detected range) is set.
    void TakeTypedLimits(const ColonySummary& typed);
    // Marks as set the stored limits that reject detected colonies (an
    // analysis or a template read back).
    void MarkRejectingLimitsSet();
    bool IsInvertedImage();

    // ---- exclusion zones
    void AddExclusion();
    bool DeleteExclusionAt(int x, int y);
    void DeleteExclusionZones();
    // The free-form window's end of a zone: a valid polygon becomes a zone
    // and the analysis runs; the tracker is deleted and editing ends.
    void ValidateExclusion();
    void AbortExclusion();
    // Every zone and the pending tracker deleted, both switches off.
    void ResetExclusions();

    // ---- manual counting
    // Toggles the first manual colony of the class within 4 pixels, else adds
    // one; returns its kept flag.
    int32_t AddManualColony(int x, int y, int colourClass);
    void ClearManualColonies();
    void CountColoniesByColour(int32_t& green, int32_t& red) const;

    // ---- mouse (image pixels); true when the event was used
    bool OnLButtonDown(CWnd* window, int x, int y);
    bool OnLButtonUp(CWnd* window, int x, int y);
    bool OnMouseMove(CWnd* window, int x, int y);
    bool OnRButtonDown(CWnd* window, int x, int y);
    int OnRButtonDown(int x, int y) { return OnRButtonDown(nullptr, x, y); }
    bool OnExclusionMouseDown(CWnd* window, int x, int y);

    // ---- drawing over the image view (ColCntDraw.cpp)
    // The area, the kept colonies of both classes, the tools' marks and the
    // exclusion zones (automatic counting), or the manual marks; view: the
    // image control's rectangle, offset: the image pixel at its top-left.
    void DrawOverlay(CDC* dc, const RECT& view, double zoomX, double zoomY, POINT offset);
    void DrawExclusions(CDC* dc);
    struct OverlaySegment
    {
        POINT from;
        POINT to;
    };
    // The kept colonies' contour segments in view coordinates (the zoom of
    // the last drawing).
    std::vector<OverlaySegment> ContourSegments(const CListColonie& list) const;
    // Toggles the first green, else red, colony within 4 pixels of a point
    // inside the area; true when one was.
    bool ToggleColonyAt(int x, int y);

    // ---- results
    // The grid of the result pane by panel mode; the size is 1 x 1.
    SIZE FillResultGrid(CGridModel& grid);
    void FillColonyGrid(CGridModel& grid) const;
    void FillSummaryGrid(CGridModel& grid) const;
    void FillManualGrid(CGridModel& grid) const;

    // ---- stored forms
    // The analysis file record; archive errors pass to the caller.
    void Serialize(CArchive& ar);
    // The template: 1 on success, 0 when the archive fails on reading or
    // the template does not fit the image (then the area is reset).
    int SerializeTemplate(CArchive& ar);
    int SerializeParameters(CArchive& ar) { return SerializeTemplate(ar); }
    // 0 when the file is missing or cannot be read or written.
    int ReadWriteTemplateFile(const QString& path, bool load);
    // Entry into the analysis; loaded is the container's template flag.
    void LoadDefaultTemplate(int mode, int32_t& loaded);
    void InitAnalysis(bool force, int32_t& loaded) { LoadDefaultTemplate(force ? 1 : 0, loaded); }

    // ---- the program around
    // Where the template lives (none when empty), the document's file name,
    // the document's audit trace (may be null).
    QString workingFolder;
    QString imageFileName;
    CAnalyseAuditTrace* auditTrace = nullptr;
    // Redraw of every view, refresh of the filter page, rebuild of the
    // image's display after a cut line, the two manual counts on their page.
    std::function<void()> updateViews;
    std::function<void()> refreshFilterPage;
    std::function<void()> imageChanged;
    std::function<void(int32_t green, int32_t red)> updateColonyCounts;

    // ---- detection members
    CKDColonyRectTracker area;
    // The current windows and the windows of the last detection.
    int32_t greenLow = 100, greenHigh = 120;
    int32_t redLow = 150, redHigh = 175;
    int32_t useGreenLow = 0, useGreenHigh = 0, useRedLow = 0, useRedHigh = 0;
    CListColonie greenList{GreenClass};
    CListColonie redList{RedClass};
    CListColonie manualList{ManualClass};
    CListExclude exclusions;
    ColonySummary filterLimits = DefaultFilterLimits();
    // Which filter limits the user set, in the filter page's order (volume,
    // area, perimeter, compacity, eccentricity; minimum then maximum): a run
    // keeps these, the others follow the detected colonies. Not stored: an
    // analysis read back marks the limits that reject colonies.
    std::array<uint8_t, 10> limitsSet{};
    int32_t busy = 0;

    // ---- stored members
    CZoomAnalyseParam zoom;
    uint8_t panelMode = AutomaticCounting;
    uint8_t page = AreaPage;
    int32_t showNumbers = 0;
    int32_t selectionMode = 0;
    int32_t cutLineMode = 0;
    uint8_t drawingMode = 1;
    int32_t exclusionDeleting = 0;
    int32_t exclusionEditing = 0;
    // Stored and restored without other use.
    int32_t storedInt1 = 0;
    std::array<uint8_t, 16> storedBytes{};
    int32_t storedInt2 = 0;
    std::vector<MwPoint> storedPoints;
    int32_t storedInt3 = 0;
    // The image polarity cache.
    int32_t polarityComputed = 0;
    int32_t polarityValue = 0;
    int32_t polarityCacheEnabled = 1;
    int32_t fullScale = 255;
    uint8_t templatePanelMode = 0;
    uint8_t templatePage = 0;
    QString templateImageName;
    CColonyGridDisplayParam display;

    // ---- editing state
    // The image pixels the cut lines wrote, and the centres of the green and
    // the red colonies rejected by hand. Not stored: an analysis read back
    // takes its cut lines from its image (TakeCutLines) and its rejections
    // from the colonies stored as rejected that its limits keep.
    std::vector<POINT> cutPixels;
    std::array<std::vector<POINT>, 2> rejections;
    // The cut lines of an analysis read back have been taken from its image.
    bool cutLinesTaken = false;
    std::unique_ptr<CKDColonyRectTracker> exclusionTracker;
    bool cutLineActive = false;
    // The button that began the line is still down: released away from
    // where it was pressed, it ends the line there (a drag cuts).
    bool cutLinePressed = false;
    POINT cutLineStart{0, 0};
    POINT cutLineEnd{0, 0};

private:
    void SerializeBlock(CArchive& ar);
    void RecordManualCounts();
    void RejectRemembered();
    void TakeStoredRejections();
    bool ManualClick(int x, int y, int colourClass);
    void Redraw();

    CDib* m_image = nullptr;
    int m_width = 0;
    int m_height = 0;
};

} // namespace lanix
