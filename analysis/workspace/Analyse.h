#pragma once
// The analysis of one image document: the molecular-weight, optical-density
// and colony analyses, and the type code that says which one is active.
// Every call is a plain switch on that code.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"

#include <cstdint>
#include <functional>
#include <memory>

class CArchive;
class CDC;
class CDib;
class CWnd;

namespace lanix {

class CGridModel;

class CAnalyse
{
public:
    enum Type : int16_t { None = 0, Enhancement = 1, MolecularWeight = 2, OpticalDensity = 3, Colonies = 7 };

    CAnalyse();
    ~CAnalyse();
    CAnalyse(const CAnalyse&) = delete;
    CAnalyse& operator=(const CAnalyse&) = delete;

    // The analysis body: int version 1, short type, then the typed analysis
    // (types 2, 3, 7): its parameter form when the archive's file name holds
    // ".Par" or ".par", else its full form.
    void Serialize(CArchive& ar);
    // The same with the form chosen by the caller (a file written through a
    // temporary name decides by the name it will have).
    void Serialize(CArchive& ar, bool parameters);
    void InitAnalysis(bool force);
    void RecomputeMatching();
    void SetPickMode(uint8_t flag);
    // The optical-density kind (0 rectangles, 1 free form, 2 grid) chosen for
    // the document: kept here and given to the optical-density analysis.
    void SetOdMode(int mode);
    // The overlay of the active analysis on the image view (zoom factors
    // and the view's offsets in image pixels); printed for the page, which
    // shows the analysis without the screen's aids.
    void Draw(CDC* dc, const RECT& view, double zoomX, double zoomY, POINT offset, bool printed = false);
    // The result pane's report drawn into the context and its size; (0, 0)
    // for types without one. image is the document's image, from which the
    // report's lane strips and profiles are read when the analysis holds none.
    // The image and its quarter-turned copy are the caller's for this drawing
    // only (the molecular-weight report paints lane strips from them).
    void GetReportSize(CDC* dc, double zoom, int& width, int& height, CDib* image = nullptr,
                       const std::function<CDib*()>& turnedImage = {});
    // Whether the report is shown one to one, scrolled when larger than the
    // pane, rather than fitted into it: the band matrix, whose one-pixel band
    // lines a reduction would fade or drop.
    bool ReportKeepsScale() const;
    // The result grid of the active analysis.
    void GetResultTableSize(CDC* dc, CGridModel& grid, int& width, int& height);
    // Mouse events on the image by type; window is the image control, which
    // holds the mouse while a tracker is dragged; non-zero when the caller
    // must redraw.
    int OnLButtonDown(CWnd* window, int x, int y);
    int OnLButtonUp(CWnd* window, int x, int y);
    int OnMouseMove(CWnd* window, int x, int y);
    int OnRButtonDown(int x, int y);
    // The same in a profile display (a report); window is the display, which
    // holds the mouse while the analysis asks for it.
    int OnLButtonDownProfile(CWnd* window, int x, int y);
    int OnMouseMoveProfile(CWnd* window, int x, int y);
    int OnLButtonUpProfile(CWnd*, int, int) { return 0; }
    // The image rectangle that the overlay of the active analysis covers.
    MwRect GetBoundingRect();
    // True when the file name's extension (".Par", any case) selects the parameter form.
    static bool IsParameterFile(const QString& fileName);

    std::unique_ptr<CMwAnalyse> mw;
    std::unique_ptr<COdAnalyse> od;
    std::unique_ptr<CColCntAnalyse> colonies;
    int16_t type = None;
    int32_t loaded = 0;
    int32_t lastBodyResult = 0;
    // Optical-density lane mode (0 rectangles, 1 free form, 2 grid).
    int32_t odMode = 0;
};

} // namespace lanix
