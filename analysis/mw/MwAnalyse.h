#pragma once
// The molecular-weight analysis of one image: the lane frame, the lanes and
// every parameter block that the steps of the analysis fill.
#include "analysis/mw/MwCorrections.h"
#include "analysis/mw/MwDetect.h"
#include "analysis/mw/MwLane.h"
#include "analysis/mw/MwMarker.h"
#include "analysis/mw/MwMatching.h"
#include "analysis/mw/MwRectTracker.h"
#include "analysis/mw/MwResults.h"
#include "analysis/app/ZoomAnalyseParam.h"
#include "analysis/od_colony/OdBlocks.h"
#include "platform/gdi/GdiObjects.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDC;
class CDib;
class CWnd;

namespace lanix {

class CGridModel;

class CMwAnalyse
{
public:
    CMwAnalyse();
    // The optical-density analysis derives from this one: its destructor and
    // its full stored form are reached through this class too.
    virtual ~CMwAnalyse();
    CMwAnalyse(const CMwAnalyse&) = delete;
    CMwAnalyse& operator=(const CMwAnalyse&) = delete;

    // The image analysed (not owned) and its file name; without an image the
    // size set here is used.
    void SetImage(CDib* image, int width, int height);
    void GetImageSize(int& width, int& height) const;
    CDib* Image() const { return m_image; }
    // Where the record reads the gel's polarity while it holds no image of
    // its own: the document's image of the moment (the document replaces its
    // image, so none is kept). Set once; the polarity is then found again.
    void SetDocumentImage(std::function<CDib*()> current);

    bool SelectLane(int n);
    CMwLaneParam* Lane(int n) const; // 1-based, null when none
    QString GetLaneName(int n) const;
    void DeleteAllLanes();
    void SaveBandPositions();
    void RestoreBandPositions();
    bool IsLaneStraight(int n) const;
    // The outline of lane n: its first border in order, then its second
    // border in reverse order (empty when there is no lane n).
    std::vector<MwPoint> GetLaneRegion(int n) const;
    bool IsPaneLane(int n);
    void ResetLaneFrame();
    // Length of the lane frame along the lanes.
    int LaneLength() const;
    // The longest lane that band positions (16 bits) can cover.
    static constexpr int kMaxLaneLength = 65535;
    // Image position of the frame's near edge along the lanes.
    int FrameOrigin() const;

    void ComputeLaneValues();
    void UpdateLaneProfiles();

    // ---- stored forms
    // Full form (analysis files); archive errors pass to the caller. A lane
    // frame (with the lanes that extend it) outside the image, when its size
    // is known, or longer along the lanes than kMaxLaneLength is refused.
    virtual void Serialize(CArchive& ar);
    // Parameter form (templates, ".Par" files): 1 on success, 0 on failure.
    int SerializeParameters(CArchive& ar);
    // The default template in the working folder; false when it cannot be read or written.
    bool ReadTemplate();
    bool WriteTemplate();
    // Start of an analysis window (force 0) or re-reading the defaults (force 1);
    // loaded is the container's loaded flag.
    void InitAnalysis(bool force, int32_t& loaded);
    // Replays a loaded parameter form on the untreated image: smiling
    // correction, detection and migration correction.
    void RunTemplate(CDib& untreatedImage);
    // Full scale of the image's samples (255 for 8 bits).
    int ImageFullScale() const;

    // Mouse events on the image and on a profile plot (image or plot
    // coordinates), handled by the block of the step shown; non-zero when
    // the window must redraw.
    int OnLButtonDown(int x, int y);
    int OnLButtonUp(int x, int y);
    int OnMouseMove(int x, int y);
    int OnRButtonDown(int x, int y);
    int OnLButtonDownProfile(int x, int y);
    int OnMouseMoveProfile(int x, int y);

    bool IsLightBackground();
    void SetBackgroundPolarity(int value, int automatic);
    void SetPickMode(uint8_t flag);

    CKDMwRectTracker frame;
    CMwLaneParam* current = nullptr;
    std::vector<std::unique_ptr<CMwLaneParam>> lanes;
    QString templateName = QStringLiteral("mw_template.ar");
    CZoomAnalyseParam zoom;
    CMwDetectParam detection;
    CMwMarkerParam marker;
    CMwRfParam rf;
    CMwSmilingCorrectionParam smiling;
    CMwMigrationCorrectionParam migration;
    CMwResultParam results;
    CMwDendroParam firstMatching;
    CMwDendroParam secondMatching;
    uint8_t group = 0;
    uint8_t step = 0;
    int32_t molecularWeightsOn = 0;
    int32_t lightComputed = 0;
    int32_t lightBackground = 0;
    int32_t lightAutomatic = 1;
    int32_t parametersRead = 0;
    uint8_t templateGroup = 0;
    uint8_t templateStep = 0;
    uint8_t pickMode = 0;
    QString templateImageName;
    COdNoiseParam background;
    COdSeperationParam separation;
    COdReferenceParam reference;
    COdCalibParam calibration;

    // Where the default template lives (no template file when empty) and the
    // lower-case file name of the analysed image.
    QString workingFolder;
    QString imageFileName;

    // (added for the overlay drawing and the mouse)
    // The overlay on the image: view is the overlay's rectangle in the
    // canvas, offset the image point shown at its top-left. A printed
    // overlay leaves out the screen's aids (the mouse-following cursor).
    void Draw(CDC* dc, const RECT& view, double zoomX, double zoomY, POINT offset, bool printed = false);
    void DrawLanes(CDC* dc);
    // The result pane's report of the step shown, drawn at origin; the size
    // of what was drawn (at least 1 x 1).
    SIZE DrawReport(CDC* dc, POINT origin);
    // The report of the step shown is a matching block's band matrix.
    bool ReportIsBandMatrix() const;
    // The result grid of the step shown; the size 1 x 1, which callers ignore.
    SIZE FillResultGrid(CDC* dc, CGridModel& grid);
    // Swaps x and y of the lane frame's rectangle and of every border point.
    void TransposeLanes();
    // The lane frame and the lane borders kept in the working folder's
    // profile scratch file while the report draws the lanes turned; 1 on
    // success, 0 on failure. Restoring puts only the border points back.
    int SaveLaneBorders();
    int RestoreLaneBorders();
    // Where the profile scratch file lives.
    QString ProfileScratchPath() const;
    // The image the report reads its lane strips and profiles from when the
    // analysis holds none, and the one it reads them from when the lanes are
    // drawn turned (x and y exchanged), asked for only when a drawing needs
    // it (the turned copy is as large as the image); either may be null.
    CDib* reportImage = nullptr;
    std::function<CDib*()> turnedImage;
    // Metrics of the font selected by the last drawing.
    TEXTMETRIC textMetrics{};
    // The window that receives the image's mouse events (it holds the capture
    // while the frame or a border point is dragged); may be null.
    CWnd* mouseWindow = nullptr;
    // The profile plot that receives the report's mouse events; may be null.
    CWnd* profileWindow = nullptr;

private:
    // Throws when the frame read is outside what Serialize allows.
    void CheckStoredFrame() const;

    CDib* m_image = nullptr;
    std::function<CDib*()> m_documentImage;
    int m_width = 0;
    int m_height = 0;
};

} // namespace lanix
