#pragma once
// The calibration curve page shown in the result pane during the calibration
// step: the graph the analysis draws, in a scrolling image control, the curve
// type and the order in which the known values are paired with the spots.
// The page changes no analysis data: each choice goes to the owner (the
// analysis window; WM_USER+20 with group 3 for molecular weight, WM_USER+30
// with group 2 for optical density; lParam action << 16 | sub-code), which
// sets the calibration and fits the curve again.
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/FormResViewDialog.h"

#include <array>
#include <cstdint>
#include <vector>

class CBaseDib;

namespace lanix {

class CImageDoc;

class CCalibrationCurveDlg : public CFormResViewDialog
{
    DECLARE_DYNAMIC(CCalibrationCurveDlg)

public:
    enum { IDD = 285 };
    enum : UINT {
        IDC_GROUP = 1067,
        IDC_LABEL_TYPE = 1076,
        IDC_LABEL_ORDER = 1077,
        IDC_GRAPH = 1216,
        IDC_CURVE_TYPE = 1255,
        IDC_SAME = 1253,
        IDC_REVERSED = 1254,
        IDC_LABEL_SAME = 1514,
        IDC_LABEL_REVERSED = 1515,
        IDC_ASSIGN = 1256,
    };

    CCalibrationCurveDlg(int16_t analysisType, CWnd* pOwner);
    ~CCalibrationCurveDlg() override;

    void SetDocument(CImageDoc* doc);
    CImageDoc* GetDocument() const { return m_pDoc; }
    // Stores the size of the graph, repaints, and gives the image control an
    // image of that size (origin 0, 0; scroll sizes from it).
    void SetCurveArea(int width, int height);
    SIZE GetCurveArea() const { return {m_nWidth, m_nHeight}; }
    // The selected curve type; 255 when the combo box is missing.
    uint8_t GetCurveType() const;
    void SetCurveType(int n);
    BOOL IsSameOrder() const;
    // Selects "Same order" when same is non-zero, else "Reversed order",
    // without a notice.
    void SetAssignmentOrder(int same);
    // Non-zero: "Same order" is put in force (with its notice) and the order
    // can no longer be changed; 0: it can again.
    void SetReadOnly(int flag);
    bool IsReadOnly() const { return m_bReadOnly; }

    // The tool bar and printing.
    void CopyToClipboard(CWnd* pOwnerView);
    bool RenderToImage(CBaseDib& image);
    void PrintTo(CDC* pDC);

    // Draws the analysis's report (the calibration graph) into the image
    // control's canvas at the control's current size.
    void DrawGraph();
    CStaticImgView& GraphControl() { return m_graph; }
    bool IsLayoutPending() const { return m_bLayoutPending != 0; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void Send(int action, int subCode);
    void ChooseOrder(bool same);
    void LayoutGraph();
    CRect ItemRect(UINT id);

    CImageDoc* m_pDoc = nullptr;
    UINT m_nMessage;
    uint32_t m_nNoticeGroup;
    int m_nWidth = 0, m_nHeight = 0;
    uint8_t m_bLayoutPending = 1;
    int m_nInitWidth = 0;
    std::vector<SControlPercent> m_places;
    // The band's group box and each bottom control as the template places
    // them, the controls' tops from the box's top.
    CRect m_groupTemplate;
    std::vector<CRect> m_bandRects;   // in the order of m_places
    CStaticImgView m_graph;
    CComboBox m_curveType;
    std::array<::CTransparentButton, 2> m_radios;
    std::array<::CTransparentStatic, 4> m_labels;
    bool m_bReadOnly = false;
};

} // namespace lanix
