#pragma once
// The band-detection profile page of the result pane: the lane-profile report
// the analysis draws, the list of lanes to show and how the profiles are
// drawn. Every choice goes to the owner; the page changes no analysis data.
// This is the page's least form: the report is drawn by the analysis into
// the page's picture and the choices are kept.
#include "analysis/workspace/FormResViewDialog.h"
#include "analysis/shell/StaticImgView.h"

class CBaseDib;

namespace lanix {

class CImageDoc;

class CDlgBandDetection : public CFormResViewDialog
{
    DECLARE_DYNAMIC(CDlgBandDetection)

public:
    enum { IDD = 542 };
    enum : UINT {
        IDC_REPORT = 1216,
        IDC_LANES = 1428,
        IDC_PROFILE = 1493,
        IDC_IMAGE = 1494,
        IDC_STACKED = 1495,
        IDC_HORIZONTAL = 1496,
        IDC_VERTICAL = 1497,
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

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void Report(int action);
    bool IsChecked(UINT id) const;

    CImageDoc* m_pDoc;
    CListBox m_lanes;
    CStaticImgView m_report;
};

} // namespace lanix
