#pragma once
// The plot control of the lane profile dialog: the pixel values of an image
// rectangle drawn as curves (one per row or column, or one curve of the
// means) over a value axis, with a background line or a list of separations
// edited over the curves. Every edit is reported to the parent window with
// WM_USER + 21. The drawing can also go into an image or onto a printer page.
#include "analysis/od_colony/ProfileSeparation.h"
#include "analysis/shell/StaticImgView.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class CBaseDib;
class CDibOpen;
class QRegion;

namespace lanix {

class CImageDoc;

class CProfilViewer : public CStaticImgView
{
    DECLARE_DYNAMIC(CProfilViewer)

public:
    // The viewer's notices to its parent: lParam = code << 16 | 6.
    static constexpr UINT kNoticeMessage = WM_USER + 21;
    enum Notice : int { kLineChanged = 17, kSeparationReleased = 23, kSeparationAdded = 26, kSeparationPicked = 27 };
    enum Mode : uint8_t { kRows = 0, kColumns = 1, kColumnMeans = 2, kRowMeans = 3 };

    // separationMode: the viewer edits separations instead of the line;
    // type 2 and 3 viewers tag their separation notices with 3 and 1.
    CProfilViewer(int separationMode, int type);
    ~CProfilViewer() override;

    // A null document or reader keeps the current one; rangeMode -1 keeps
    // the current range mode. right and bottom are exclusive. The reader
    // must stay open while the viewer draws.
    // The reader of the profile's image, kept when the image is read afresh.
    void SetReader(CDibOpen* reader) { m_pReader = reader; }
    void SetData(CImageDoc* doc, CDibOpen* reader, int left, int top, int right, int bottom, bool vertical,
                 bool average, int rangeMode, bool lineEditable, bool plainCurves, const QRegion* region,
                 bool lightBackground);
    void SetRangeMode(int m) { m_nRangeMode = uint8_t(m); }
    int GetRangeMode() const { return m_nRangeMode; }
    using CStaticImgView::SetProfileMode;
    void SetProfileMode(bool average, bool vertical);
    int GetMode() const { return m_nMode; }
    // Recomputes the value range from the data (done before every drawing).
    void ComputeRange();
    int GetValueMin() const { return m_nValueMin; }
    int GetValueMax() const { return m_nValueMax; }
    int GetFullScale() const;

    // ---- layout
    void UpdateLayout(int x, int y, int width, bool resize, bool redraw);
    void PlaceWindow(int left, int top, int right, int bottom, bool redraw);
    void GetTotalHeight(int& height) const;
    RECT GetDataRect() const { return m_dataRect; }
    RECT GetPlotExtent() const { return m_plotExtent; }
    int GetAxisWidth() const { return m_nAxisWidth; }
    int GetPlotLeft() const { return m_nAxisWidth - GetScrollPosition().x; }

    // ---- zoom: steps 1, 2, 3 are plot heights 128, 256, 512
    static int ZoomStepToScale(int n);
    int ScaleToZoomStep() const;
    int MaxZoomStep() const;
    bool SetScale(int s, bool& changed);
    int GetScale() const { return m_nScale; }
    double GetScaleFactor() const { return GetZoom(); }
    void SetScrollPosition(int x, int y, double zoom) { SetViewOrigin(x, y, zoom); }

    // ---- background line (all false in separation mode or without the point)
    BOOL SetFirstLinePoint(int x, int value);
    BOOL GetFirstLinePoint(int& x, int& value);
    BOOL GetNextLinePoint(int& x, int& value);
    void SetLevelLine(bool editable, int first, int last);
    bool IsLineEditable() const { return m_line.editable != 0; }
    CBrokenLine& GetLine() { return m_line; }

    // Told the first point's level while a point of the line is dragged.
    std::function<void(int level)> onLevelDragged;

    // ---- separations (places are 1-based)
    BOOL GetFirstSeparation(CSeparation*& separation) { return m_separations.GetFirst(separation); }
    BOOL GetNextSeparation(CSeparation*& separation) { return m_separations.GetNext(separation); }
    BOOL GetSeparationAt(int place, int& start, int& end, uint8_t& hatched) const;
    BOOL RemoveSeparationAt(int place, int& start, int& end, uint8_t& hatched);
    void SetSeparationAction(int a) { m_nSeparationAction = uint8_t(a); }
    int GetSeparationAction() const { return m_nSeparationAction; }
    void SetSeparationGap(int g);
    int GetSeparationGap() const { return m_nSeparationGapPlusOne - 1; }
    bool IsSeparationMode() const { return m_nSeparationMode != 0; }
    CListSeparation& GetSeparationList() { return m_separations; }
    void SetIgnoreMode(bool flag);
    bool GetIgnoreMode() const { return m_bIgnoreMode != 0; }
    int GetPlaceIndex() const { return m_nPlaceIndex; }
    // A separation at a client point, as a click with action 1 adds it:
    // the free interval around the point shortened by the gap at both ends.
    // Text 385 is shown when it does not fit.
    bool AddSeparationAt(int clientX);

    // ---- rendering
    // The frame, curves, axis and editor with a margin, into the image.
    bool RenderToImage(CBaseDib& image);
    // The same picture stretched onto a printer page; size is the extent
    // the profile has on the page's report.
    void RenderToPrinter(CDC* printerDc, SIZE size);
    CRect GetPrintRect(CDC* dc, int width, int height) const;

protected:
    void OnPaint() override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;

private:
    // One curve: its values as shown and whether each value counts.
    struct Curve
    {
        std::vector<int32_t> values;
        std::vector<uint8_t> inside;
    };
    std::vector<Curve> Curves() const;
    bool UsesRegion() const { return m_pRegion && !m_nPlainCurves; }
    int ProfileStart() const { return m_nVertical ? m_dataRect.top : m_dataRect.left; }
    int ProfileEnd() const { return m_nVertical ? m_dataRect.bottom : m_dataRect.right; }
    int ProfileLength() const { return std::max(0, ProfileEnd() - ProfileStart()); }
    int Mirror(int value) const { return m_nLightBackground ? GetFullScale() - value : value; }
    void DefaultLine();
    void LineWithEnds(bool editable, int first, int last);
    void MeasureAxis();
    void UpdateMapping();
    void RedrawCanvas();
    // Frame, curves and axis with the canvas origin at (ox, oy).
    void DrawPlot(CDC* dc, int ox, int oy);
    void DrawFrame(CDC* dc, int ox, int oy, int w, int h);
    void DrawCurves(CDC* dc, int ox, int oy, int h);
    void DrawAxis(CDC* dc, int ox, int oy, int h);
    // On a light background: the document's polarity becomes white bands on
    // black when the profile's least value lies above five label steps.
    void SwitchToDarkBackground(int step);
    // The line or the separations, the canvas seen from the scroll offsets.
    void DrawEditor(CDC* dc, int sx, int sy, int clientBottom);
    int SeparationBand() const;
    void Notify(int code, WPARAM wParam);
    bool InPlot(CPoint point) const;
    SIZE PictureSize() const;

public:
    // ---- members, in their order
    uint8_t m_bShowLine = 1;
    uint8_t m_bIgnoreMode = 0;
    uint8_t m_nLightBackground = 0;
    CDibOpen* m_pReader = nullptr;
    CImageDoc* m_pDocument = nullptr;
    RECT m_plotExtent{0, 0, 0, 0};
    RECT m_dataRect{0, 0, 0, 0};
    CBrush m_backgroundBrush;
    CPen m_framePen;
    CPen m_axisPen;
    int m_nValueMin = 0;
    int m_nValueMax = 255;
    uint8_t m_nMode = kRows;
    uint8_t m_nRangeMode = 0;
    int m_nScale = 256;
    int m_nAxisWidth = 0;
    uint8_t m_nVertical = 0;
    const QRegion* m_pRegion = nullptr;
    CBrokenLine m_line;
    int m_nSeparationGapPlusOne = 4;
    CListSeparation m_separations;
    int m_nSeparationMode = 0;
    uint8_t m_nSeparationAction = 0;
    int m_nPlaceIndex = 0;
    uint8_t m_nPlainCurves = 1;
    int m_nNotifyType = 0;
    CFont m_labelFont;
};

} // namespace lanix
