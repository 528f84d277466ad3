#pragma once
// The image control: the static control through which every image of the
// acquisition program is shown. It draws one image at a zoom factor, fitted
// to the window, enlarged for binned previews or at a fixed preview size;
// it owns its two scroll bars and does all scrolling arithmetic itself; it
// paints the visible part of the image and every overlay (trackers, rotation
// guide, annotations, rubber band) straight into its paint context, whose
// picture reaches the screen when the paint is over, so no bitmap of the
// zoomed image is ever made. Mouse input on the image goes to the trackers
// and annotations of the owning document (StaticImgViewMouse.cpp).
//
// Coordinates: image coordinates are pixels of the shown image; display
// coordinates are pixels of the rendered, zoomed image; client coordinates
// are pixels of the control. Only this control converts between them.
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Static.h"

#include <functional>
#include <memory>

class CBaseDib;
class CBitmap;
class CCommentaire;
class CDC;
class CImagesDoc;
class CListCommentaire;

namespace oz::document {

// What the image control asks of subsystems around it: the camera facade,
// the rotation panel of the document's image and the annotation tools. The
// acquisition program installs its answers; every default answers as with
// no camera, no rotation panel and annotation tools that hit nothing.
struct CImageControlEnv
{
    // The camera facade: camera type (0 none), whether the sensor frame is
    // already cut to 1200 x 904, and the sensor size of a binning index for
    // the cooled camera (false when it does not answer).
    std::function<int()> cameraType;
    std::function<bool()> reducedSensorArea;
    std::function<bool(int index, int& width, int& height)> sensorSizeForBinning;
    // The active image view, to which annotation requests are posted (null: none).
    std::function<CWnd*()> activeImageView;

    // The rotation panel of the document: open, and its angle tracker's
    // press, release (true: changed) and move (scale = image pixels per
    // window pixel; true: changed). Points are image coordinates.
    std::function<bool(CImagesDoc&)> rotationPanelOpen;
    std::function<void(CImagesDoc&, CWnd*, POINT)> angleTrackerDown;
    std::function<bool(CImagesDoc&, CWnd*, POINT)> angleTrackerUp;
    std::function<bool(CImagesDoc&, CWnd*, POINT, double scale)> angleTrackerMove;

    // The annotation list of the current image, its drawing window being the
    // control: press (the annotation hit, or null), release (true: changed),
    // selecting those inside a rectangle, move (true: changed) and right press.
    std::function<CCommentaire*(CListCommentaire&, CWnd*, UINT flags, POINT, double zx, double zy)> annotationDown;
    std::function<bool(CListCommentaire&, CWnd*, UINT flags, POINT)> annotationUp;
    std::function<void(CListCommentaire&, CWnd*, const RECT&)> annotationSelectInside;
    std::function<bool(CListCommentaire&, CWnd*, UINT flags, POINT, double ratio, double zx, double zy)>
        annotationMove;
    std::function<CCommentaire*(CListCommentaire&, CWnd*, UINT flags, POINT, double zx, double zy)>
        annotationRightDown;
    // Records the length of the annotation's text in it (a newly selected annotation).
    std::function<void(CCommentaire&)> recordTextLength;
    // Draws the current image's annotations at the zoom factors, and its caption.
    std::function<void(CImagesDoc&, CDC*, double zx, double zy)> drawAnnotations;
    std::function<void(CImagesDoc&, CDC*)> drawCaption;
};

// The installed answers, and putting the defaults back.
CImageControlEnv& ImageControlEnv();
void ResetImageControlEnv();

} // namespace oz::document

// Removes every waiting message of the calling thread and dispatches it,
// until none is left (long loops call it to keep the windows alive).
void PumpMessages();

class CStaticImgView : public CStatic
{
    DECLARE_DYNAMIC(CStaticImgView)

public:
    // Control ids of the scroll bars.
    static constexpr UINT kVScrollId = 100, kHScrollId = 101;
    // The zoom request posted to the parent by Ctrl and the wheel:
    // WM_USER+6 with wParam 7 and the percent (25..200).
    static constexpr UINT kZoomMessage = 0x0400 + 6;
    static constexpr WPARAM kZoomCode = 7;
    // The annotation requests posted to the active image view: WM_USER+5
    // with wParam 18 and lParam 26 (add at m_annotationPoint) or 28 (edit the selection).
    static constexpr UINT kProcessMessage = 0x0400 + 5;
    static constexpr WPARAM kAnnotationCode = 18;
    static constexpr LPARAM kAddAnnotation = 26, kEditAnnotation = 28;
    // "The image is too big, not enough memory to display it" (painting
    // draws the visible part only and makes no bitmap, so it is not needed there).
    static constexpr uint32_t kTooBigText = 130;

    // What the window holding the control answers (the image view sets them;
    // each unset answer is "no").
    struct SOwnerHooks
    {
        std::function<bool()> autoExpoAreaOpen;            // the auto-exposure area window is open
        std::function<bool()> kineticsAreaOpen;            // the kinetics area window is open
        std::function<bool(int& binningIndex)> binnedPreview;   // the binned preview is on
        // Draws the rotation panel's rectangle and reference line, in display coordinates.
        std::function<void(CDC*)> drawRotationGuide;
    };

    CStaticImgView();
    ~CStaticImgView() override;

    // ------------------------------------------------------------ set-up and state
    void CreateScrollBars();
    void ShowScrollBars(bool hideHorizontal, bool hideVertical);
    void RecalcClientSize();
    void SetImage(CBaseDib* image, bool rebuild);
    // The picture shown: for a control showing a document (m_document set),
    // the current palette picture of its image as the document holds it now,
    // never a pointer kept from SetImage; otherwise the image set.
    CBaseDib* GetImage() const { return Picture(); }
    CBaseDib* Picture() const;
    void SetReducedDisplay(bool on);
    void SetEnlargedDisplay(bool on, float factor);
    bool IsEnlargedDisplay() const { return m_enlarged; }
    float GetEnlargeFactor() const { return m_enlargeFactor; }
    void SetPreviewSize(bool on, int width, int height);
    void SetFitToWindow(bool on);
    bool IsFitToWindow() const { return m_fitToWindow; }
    void SetUpdateFlag();
    void SetMagnifierMode(bool on);
    CSize GetScrollBarSizes() const;
    void GetInnerRect(RECT& rect) const;
    CSize GetVisibleSize() const;
    bool IsHScrollVisible() const;
    bool IsVScrollVisible() const;
    CScrollBar& GetHScrollBar() { return m_hScrollBar; }
    CScrollBar& GetVScrollBar() { return m_vScrollBar; }

    // ------------------------------------------------------------ zoom and scrolling
    // A percent of 0 or below is refused (the zoom stays as it is); false then.
    bool SetZoomPercent(int percent);
    double GetZoom() const { return m_zoom; }
    void RebuildZoomedImage();
    void LayoutScrollBars(int width, int height, bool resetPositions);
    CPoint GetScrollPos() const { return CPoint(m_scrollX, m_scrollY); }
    void SetScrollPositions(int x, int y);
    void SetScrollPosClamped(POINT point);
    CPoint GetScrollCentre() const;
    void CentreScrollPositions();
    bool ScrollBy(int dx, int dy);
    void ScrollToPoint(POINT point);
    CPoint GetCenterPoint() const;
    void KeepCentreOnResize(POINT point);
    void InvalidateCorner();
    // Display size of the shown image (1 x 1 without one).
    CSize GetDisplaySize() const;
    // The scroll limits (display size + other bar - client size).
    int HorizontalLimit() const;
    int VerticalLimit() const;

    // ------------------------------------------------------------ coordinates
    void GetZoomFactors(double& zx, double& zy) const;
    CPoint ClientToImage(POINT point) const;
    CRect ImageToClient(const RECT& rect) const;
    CPoint ImageToScrollPos(POINT point) const;

    // ------------------------------------------------------------ painting and output
    void PaintControl(CDC* dc, CPen* pen, CBrush* brush);
    void RenderImage(CDC* target, bool fit, int width, int height);
    int DrawToDC(CDC* dc, int left, int top, int right, int bottom);
    void RenderZoomed(CDC* dc, CBaseDib* out);
    void CopyToClipboard(CWnd* owner, CBaseDib* image);

    // ------------------------------------------------------------ messages
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    // Mouse handling (StaticImgViewMouse.cpp); the image view also calls
    // them with points of its own.
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void UpdateTrackerScale();

    SOwnerHooks m_hooks;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Mouse steps.
    void StartToolTrackerDrag(POINT p);
    void EndToolTrackerDrag(POINT p);
    void MoveToolTrackers(POINT p);
    // The first of: the current image's area tracker, the auto-exposure area
    // tracker, the kinetics area tracker (null when none).
    class CKDAreaRectTracker* DocumentTracker() const;
    bool HasCurrentImage() const;
    // The number the document's magnifier operations take for the image shown.
    int AuxImageNumber() const;
    // The document holds the image shown (its pane's image, or a current one).
    bool HasShownImage() const;
    bool ImageShown() const;
    void InvalidateImageArea(bool erase);
    void ScrollHandler(bool horizontal, UINT code, UINT pos);
    void DrawOverlays(CDC* target);
    void DrawImagePixels(CDC* target, bool fit, int width, int height);
    bool RotationPanelOpen() const;
    // The current image's annotations at the zoom factors.
    void DrawAnnotations(CDC* target, double zx, double zy);
    void PostToActiveView(LPARAM code);

    // ------------------------------------------------------------ data
    // The members in their order; the image view and the multiple-view frame
    // set m_document and m_imageIndex and read m_annotationPoint.
    std::unique_ptr<CBaseDib> m_reducedDib;   // scratch 8-bit copy (reduced live display, binned preview)
    bool m_reducedDisplay = false;
    CPen m_selectionPen;                      // the rubber band's pen
    bool m_enlarged = false;
    bool m_previewSizeSet = false;
    int m_previewWidth = 0;
    int m_previewHeight = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    CScrollBar m_vScrollBar;
    CScrollBar m_hScrollBar;
    SCROLLINFO m_hScrollInfo{};
    SCROLLINFO m_vScrollInfo{};
    int m_scrollX = 0;                        // scroll position, display pixels
    int m_scrollY = 0;
    int m_cxHScroll = 0;
    int m_cyHScroll = 0;
    int m_cxVScroll = 0;
    int m_cyVScroll = 0;
    CBrush m_backgroundBrush;
    double m_zoom = 1.0;                      // percent / 100

public:
    int m_imageIndex = -1;                    // 0-based index of the document image shown; -1: the current one

private:
    bool m_fitToWindow = false;
    CBaseDib* m_image = nullptr;              // not owned; only without a document
    bool m_skipNextRebuild = false;
    bool m_displayChanged = false;

public:
    CImagesDoc* m_document = nullptr;         // not owned

private:
    CDC* m_memDC = nullptr;                   // the context a render draws into, only while it does
    CBitmap* m_memBitmap = nullptr;           // its bitmap (print and displayed-image renders)

public:
    POINT m_annotationPoint{0, 0};            // image point of the last press on an empty place (annotation mode)
    RECT m_rubberBand{0, 0, 0, 0};            // image coordinates; empty when none
    POINT m_cursorPoint{0, 0};                // last cursor position, client coordinates

private:
    float m_enlargeFactor = 1.0f;
    bool m_noPicture = true;                  // SetImage was last given none
};
