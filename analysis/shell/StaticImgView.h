#pragma once
// The analysis program's image control: one image at a zoom with two scroll
// bars of its own, or stretched to the window. Every mouse event is turned
// into image coordinates and handed to the current analysis; the analysis
// overlay is drawn over the image. Painting computes only the pixels that
// show: an image of any size at any zoom costs the window's size.
#include "analysis/tools/AnalysisArchive.h"

class CBaseDib;
class CBitmap;
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Static.h"

#include <functional>
#include <memory>

namespace lanix {

class CImageDoc;

// WM_USER+41: the lane and position mark an analysis found under a click.
constexpr UINT WM_PICKED_ITEM = WM_USER + 41;

class CStaticImgView : public CStatic
{
    DECLARE_DYNAMIC(CStaticImgView)

public:
    static constexpr UINT kVerticalBarId = 100, kHorizontalBarId = 101;
    // Sent to the parent after the analysis has taken a press on the image;
    // wParam: the optical-density lane that was current before it.
    static constexpr UINT kImagePressed = WM_USER + 27;

    CStaticImgView();
    ~CStaticImgView() override;

    void CreateScrollBars();
    // The image shown (not owned).
    bool SetImage(CBaseDib* image);
    CBaseDib* GetImage() const { return m_pImage; }
    // Lets go of the image; an image the control made for its canvas is freed.
    void DeleteImage();
    // The 8-bit copy at the zoom, kept while the zoom is below 1.
    const CBaseDib* GetReducedCopy() const { return m_pReduced.get(); }
    void GetImageSize(int& width, int& height) const;
    void SetDocument(CImageDoc* doc) { m_pDoc = doc; }
    // The document and its image as the document's views show it: the
    // image's display picture (its samples through the image's grey window),
    // never the samples themselves; nothing when the document has no image.
    void ShowDocumentImage(CImageDoc* doc);
    // The colour a canvas starts in and the control's empty area shows.
    uint32_t GetBackgroundColour() const { return m_background; }
    void SetZoomPercent(int percent);
    double GetZoom() const { return m_dZoom; }
    void SetFitToWindow(bool fit);
    bool IsFitToWindow() const { return m_bFit; }
    void UpdateClientSize();
    void UpdateScrollBars(int width, int height, bool resetOffsets);
    void SetScrollPosition(POINT p);
    void SetViewOrigin(int x, int y, double zoom);
    POINT GetScrollPosition() const { return {m_nScrollX, m_nScrollY}; }
    POINT GetScrollBarPositions() const;
    // The vertical bar's width and the horizontal bar's height.
    SIZE GetScrollBarSize() const { return {m_cxHScroll, m_cyVScroll}; }
    void EnableHScroll(bool enable);
    void GetInnerRect(RECT& rect) const;
    SIZE GetClientSizeWithoutEdges() const;
    void SetProfileMode(bool on, int left, int top, int right, int bottom);
    void SetScrollNotify(bool on, CWnd* target, uint8_t code);
    bool GetPickedItem(int& lane, int& item) const;

    // Canvas mode: without an image, an off-screen picture of its own of the
    // rectangle's size less 16 by 8 on which the owner draws curves.
    void CreateCanvas(int left, int top, int right, int bottom, bool place);
    // A canvas of exactly the rectangle's size.
    void CreateCanvasForRect(int left, int top, int right, int bottom, bool place);
    CDC* GetCanvas() const { return m_pCanvas; }
    // Places the control in the rectangle of its parent: the image's size
    // when it fits, else reduced with its aspect kept.
    void PlaceInRect(int left, int top, int right, int bottom, const POINT* origin);

    // Coordinates.
    void ClientToImage(POINT& p) const;
    void ImageToCanvas(RECT& rect) const;
    void ImageToCanvasPoint(POINT& p) const;
    void GetZoomFactors(double& zx, double& zy) const;
    bool HasAnalysisOverlay() const;
    void UpdateOverlayRect();
    const RECT& GetOverlayRect() const { return m_overlay; }

    // The visible part of the client area (less the visible bars) and the
    // offset at which a zoomed image smaller than it is centred.
    SIZE AvailableSize() const;
    POINT CentringOffset() const;
    SIZE ZoomedSize() const;
    bool IsHBarVisible() const;
    bool IsVBarVisible() const;
    CScrollBar& HorizontalBar() { return m_hBar; }
    CScrollBar& VerticalBar() { return m_vBar; }

    // Draws the view (image and overlay) into the context as the paint does.
    void DrawView(CDC* dc);
    // The whole image at zoom 1 with its overlays (the client size in
    // fit-to-window mode), copied into target when given.
    bool CopyToBitmap(CDC* dc, CBaseDib* target);
    // The image at zoom 1 with its overlays stretched into the rectangle.
    void PrintToDC(CDC* dc, int left, int top, int right, int bottom);
    void CopyToClipboard(CWnd* wnd, CBaseDib* image);
    void CopyCanvasToClipboard(CWnd* wnd);

protected:
    void OnPaint() override;
    void PaintBackgroundAndView(CDC* dc);
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnScroll(bool horizontal, UINT code, int thumb);
    void AutoScroll(CPoint point);
    bool InAvailableArea(CPoint point) const;
    // The image enhancement's tools take the mouse before the analysis: the
    // crop rectangle, then the rotation tracker, then the annotations being
    // edited. True when one of them took the event (the image point p).
    bool ToolsButtonDown(POINT p);
    bool ToolsMouseMove(UINT flags, POINT p);
    bool ToolsButtonUp(POINT p);
    // Draws the crop rectangle and the rotation tracker over the image.
    void DrawTools(CDC& mem);
    void Repaint();
    void RebuildReducedCopy();
    // Draws the part of the canvas at origin of the given size (the image and
    // what goes over it) into mem, a context compatible with dc holding
    // bitmap; false when the bitmap cannot be made.
    bool RenderArea(CDC* dc, CDC& mem, CBitmap& bitmap, CBitmap*& previous, POINT origin, SIZE area);

    int m_nPickedLane = 0, m_nPickedItem = 0;
    int m_nClientWidth = 0, m_nClientHeight = 0;
    CScrollBar m_vBar;
    CScrollBar m_hBar;
    SCROLLINFO m_hInfo{}, m_vInfo{};
    int m_nScrollX = 0, m_nScrollY = 0;
    int m_cxHScroll, m_cyHScroll, m_cxVScroll, m_cyVScroll;
    uint32_t m_background = 0;
    bool m_bNotify = false;
    CWnd* m_pNotify = nullptr;
    uint8_t m_nNotifyCode = 0;
    double m_dZoom = 1.0;
    bool m_bFit = false;
    CBaseDib* m_pImage = nullptr;
    std::unique_ptr<CBaseDib> m_pReduced;
    CImageDoc* m_pDoc = nullptr;
    bool m_bProfile = false;
    RECT m_profile{0, 0, 0, 0};
    CDC* m_pCanvas = nullptr;
    std::unique_ptr<CBaseDib> m_pCanvasImage; // the image of canvas mode
    RECT m_overlay{0, 0, 0, 0};
    CPoint m_lastMouse;
};

// An image strip with the lane separators drawn over it.
class CLaneViewer : public CStaticImgView
{
    DECLARE_DYNAMIC(CLaneViewer)

public:
    // Draws the document's separation list: the horizontal scroll position
    // (strip offset included), the vertical one, the inner rectangle in
    // client coordinates, the visible vertical bar's width and horizontal
    // bar's height.
    using SeparatorDrawer =
        std::function<void(CDC* dc, int scrollX, int scrollY, const RECT& inner, int barWidth, int barHeight)>;
    // The drawing of the separations and the strip's left edge in the image.
    void SetLane(SeparatorDrawer separations, int offset)
    {
        m_separations = std::move(separations);
        m_nOffset = offset;
    }
    void SetShowBands(bool show) { m_bShowBands = show; }
    bool IsShowingBands() const { return m_bShowBands; }

protected:
    void OnPaint() override;

private:
    SeparatorDrawer m_separations;
    int m_nOffset = 0;
    bool m_bShowBands = false;
};

} // namespace lanix
