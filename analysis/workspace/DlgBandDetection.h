#pragma once
// The band-detection profile page of the result pane: the lane-profile report
// the analysis draws into a scrolling image control, the list of lanes to
// show and how the profiles are drawn. Every choice of a molecular-weight
// analysis goes to the owner as WM_USER + 20 (wParam 0x10000 + page,
// lParam action << 16 | 3); the page changes no analysis data.
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/FormResViewDialog.h"

#include <array>
#include <vector>

class CBaseDib;

namespace lanix {

class CImageDoc;

class CDlgBandDetection : public CFormResViewDialog
{
    DECLARE_DYNAMIC(CDlgBandDetection)

public:
    enum { IDD = 542 };
    enum : UINT {
        IDC_REPORT = 1271,
        IDC_LOWER_GROUP = 1225,
        IDC_LANES_GROUP = 1490,
        IDC_SELECT_ALL = 1100,
        IDC_UNSELECT_ALL = 1298,
        IDC_LANES = 1428,
        IDC_DATA_GROUP = 1491,
        IDC_PROFILE = 1493,
        IDC_IMAGE = 1494,
        IDC_STACKED = 1495,
        IDC_HORIZONTAL = 1496,
        IDC_VERTICAL = 1497,
        IDC_LABEL_PROFILE = 1509,
        IDC_LABEL_IMAGE = 1510,
        IDC_LABEL_STACKED = 1511,
        IDC_LABEL_HORIZONTAL = 1488,
        IDC_LABEL_VERTICAL = 1489,
    };

    CDlgBandDetection(CImageDoc* doc, CWnd* pOwner);
    ~CDlgBandDetection() override;

    BOOL CreatePage(CWnd* pParent);
    void ClearLanes();
    void AddLaneEntry(int lane, const QString& name);
    void SelectLane(int index, bool on);
    void SelectAllLanes(bool on);
    bool IsLaneSelected(int index) const;
    int GetLaneCount() const;
    void SetLaneDirection(bool horizontal);
    void SetShowProfile(bool on);
    bool IsShowProfile() const;
    void SetStacked(bool on);
    bool IsStacked() const;
    void SetShowImage(bool on);
    bool IsShowImage() const;
    void RefreshReport();
    bool CopyReportImage(CBaseDib& image);
    void CopyReportToClipboard();
    void PrintReport(CDC* dc, const RECT& page);
    SIZE GetReportSize() const { return m_reportSize; }
    RECT GetReportRect() const { return m_reportRect; }
    CStaticImgView& ReportView() { return m_report; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void Report(int action);
    bool IsChecked(UINT id) const;
    void ToggleCheck(UINT id);
    void HideDataControls();
    void ComputeReportRect();
    void SetUpView();
    bool InReport(CPoint point) const;

    CImageDoc* m_pDoc;
    CListBox m_lanes;
    CStaticImgView m_report;
    CButtonST m_selectAll;
    CButtonST m_unselectAll;
    CResultGroupBox m_lanesGroup;
    CTransparentStatic m_labels[5];
    SIZE m_reportSize{0, 0};
    RECT m_reportRect{0, 0, 0, 0};
    std::vector<SControlPercent> m_places;
    bool m_bLayoutPending = true;
};

} // namespace lanix
