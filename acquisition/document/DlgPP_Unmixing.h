#pragma once
// The spectral unmixing dialog: the chosen channel images in a row of four
// panes, each with the reference area of its channel, and the unmixed
// images in a second row. Close hands the unmixed images to the image
// window; Cancel drops them.
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "platform/ui/Static.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CImageDoc;
class CTransparentStatic;

namespace oz::acqview {

// Zoom buttons of the panes: steps of 25 between 25 and 200; a value that
// would leave that range stays as it is.
int UnmixZoomIn(int percent);
int UnmixZoomOut(int percent);

// What an enlarged pane covers, as bit masks of the source row and of the
// result row (bit s for pane s).
struct SCoveredPanes
{
    unsigned sources = 0, results = 0;
};
SCoveredPanes UnmixCoveredPanes(bool resultRow, int pane);

} // namespace oz::acqview

// One pane of the dialog: an image fitted into it, or shown at its zoom and
// scrolled while enlarged, with the reference area that the user moves
// (inside it), resizes (at its lower right corner) or pans past (outside it).
class CUnmixPane : public CStatic
{
public:
    void SetImage(CImageDoc* image, bool withArea);
    CImageDoc* GetImage() const { return m_image; }
    void SetZoom(int percent, bool enlarged);
    int GetZoom() const { return m_percent; }
    bool IsEnlarged() const { return m_enlarged; }
    // The reference area in image pixels (right and bottom excluded).
    RECT GetArea() const { return m_area; }
    void SetArea(const RECT& area) { m_area = area; }
    CPoint ImageToPane(CPoint p) const;
    CPoint PaneToImage(CPoint p) const;
    CPoint GetScroll() const { return m_scroll; }
    void RebuildDisplay();
    // Told when the wheel turns over the enlarged pane, before it acts:
    // the pane takes the zoom focus of its dialog.
    std::function<void()> m_onWheelFocus;

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    // Only an enlarged pane: with Ctrl the zoom request of the next step
    // goes to the dialog, otherwise the image scrolls.
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

private:
    double Scale() const;
    void LimitScroll();
    CImageDoc* m_image = nullptr;   // not owned
    CBaseDib m_display;
    bool m_withArea = false;
    RECT m_area{15, 15, 190, 190};
    int m_percent = 100;
    bool m_enlarged = false;
    CPoint m_scroll{0, 0};
    enum class Drag { None, Move, Resize, Pan };
    Drag m_drag = Drag::None;
    CPoint m_anchor{0, 0};
};

class CDlgPP_Unmixing : public CBDialog
{
    DECLARE_DYNAMIC(CDlgPP_Unmixing)

public:
    static constexpr UINT IDD = 721;
    static constexpr int IDC_UNMIX = 1561, IDC_CANCEL_BUTTON = 1110, IDC_CLOSE = 1109, IDC_TITLE = 1270,
                         IDC_HELP_TEXT = 1562, IDC_ICON = 1545;
    static constexpr std::array<int, 4> kSourcePanes{1563, 1564, 1565, 1566}, kResultPanes{1575, 1576, 1577, 1578},
        kSourceLabels{1567, 1568, 1569, 1570}, kResultLabels{1583, 1584, 1585, 1586},
        kSourceEnlarge{1571, 1572, 1573, 1574}, kResultEnlarge{1579, 1580, 1581, 1582},
        kSourceZoomBox{1088, 1091, 1094, 1097}, kResultZoomBox{1100, 1103, 1106, 1111},
        kSourceZoomIn{1089, 1092, 1095, 1098}, kSourceZoomOut{1090, 1093, 1096, 1099},
        kResultZoomIn{1101, 1104, 1107, 1112}, kResultZoomOut{1102, 1105, 1108, 1113};
    static constexpr UINT_PTR kZoomTimer = 1375;
    static constexpr UINT kZoomTimerMs = 1000;

    explicit CDlgPP_Unmixing(CWnd* pParent = nullptr);
    ~CDlgPP_Unmixing() override;

    void SetImageRect(int left, int top, int right, int bottom);
    // A copy of an image of the view's document joins the source document.
    void AddImage(const CImageDoc& image);
    CImagesDoc& GetSourceDocument() { return m_sources; }
    CImagesDoc& GetResultDocument() { return m_results; }
    CUnmixPane& SourcePane(int s) { return m_sourcePanes[size_t(s)]; }
    CUnmixPane& ResultPane(int s) { return m_resultPanes[size_t(s)]; }
    int GetEnlargedSource() const { return m_enlargedSource; }
    int GetEnlargedResult() const { return m_enlargedResult; }
    // Runs the computation on the source images and their reference areas;
    // false (the user told) when it is refused.
    bool Unmix();

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void OnTimer(UINT_PTR nIDEvent) override;

    void Layout();
    void ShowRow(bool resultRow);
    void ToggleEnlarged(bool resultRow, int pane);
    void Collapse(bool resultRow);
    void ApplyZoom(bool resultRow, int pane, int percent);
    void ShowZoom(bool resultRow, int pane);
    void EnableZoom();
    void StyleControls();

    int m_imageRect[4] = {0, 0, 0, 0};
    std::array<CUnmixPane, 4> m_sourcePanes, m_resultPanes;
    std::array<CPoint, 8> m_corners{};
    int m_zoomSource = -1, m_zoomResult = -1;
    int m_enlargedSource = -1, m_enlargedResult = -1;
    CImagesDoc m_sources{-1};
    int m_side = 0;
    CImagesDoc m_results{-1};
    // The look: title, instructions and pane labels, the action and zoom
    // buttons on their pictures, and the dialog's icon.
    std::array<std::unique_ptr<CTransparentStatic>, 10> m_texts;
    std::array<std::unique_ptr<CButtonST>, 19> m_buttons;
    std::unique_ptr<CStatic> m_icon;
};
