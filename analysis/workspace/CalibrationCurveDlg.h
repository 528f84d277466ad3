#pragma once
// The calibration curve page shown during the calibration step: the graph
// the analysis draws, the curve type and the order in which the known values
// are paired with the spots. Each choice goes to the owner (WM_USER+20 with
// group 3 for molecular weight, WM_USER+30 with group 2 for optical density;
// lParam action << 16 | sub-code). This is the page's least form: the graph
// is left to the calibration step.
#include "analysis/workspace/FormResViewDialog.h"

#include <cstdint>

namespace lanix {

class CImageDoc;

class CCalibrationCurveDlg : public CFormResViewDialog
{
    DECLARE_DYNAMIC(CCalibrationCurveDlg)

public:
    enum { IDD = 285 };
    enum : UINT {
        IDC_GRAPH = 1216,
        IDC_CURVE_TYPE = 1255,
        IDC_SAME = 1253,
        IDC_REVERSED = 1254,
        IDC_LABEL_SAME = 1514,
        IDC_LABEL_REVERSED = 1515,
    };

    CCalibrationCurveDlg(int16_t analysisType, CWnd* pOwner);

    void SetDocument(CImageDoc* doc) { m_pDoc = doc; }
    CImageDoc* GetDocument() const { return m_pDoc; }
    void SetCurveArea(int width, int height);
    SIZE GetCurveArea() const { return {m_nWidth, m_nHeight}; }
    uint8_t GetCurveType() const;
    void SetCurveType(int n);
    BOOL IsSameOrder() const;
    void SetAssignmentOrder(int same);
    void SetReadOnly(int flag);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Send(int action, int subCode);

    CImageDoc* m_pDoc = nullptr;
    UINT m_nMessage;
    uint32_t m_nNoticeGroup;
    int m_nWidth = 0, m_nHeight = 0;
    CComboBox m_curveType;
};

} // namespace lanix
