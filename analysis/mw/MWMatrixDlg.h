#pragma once
// The similarity matrix page of the molecular-weight panel: the master list
// (loaded, created, edited), the lane compared with it, and the clustering
// method, tolerance, tolerance target and coefficient of the comparison.
// Changes go to the owner as WM_USER + 20 (group 2, page 3); the analysis
// window carries them out.
#include "analysis/mw/MwMatchingPage.h"

#include <array>

namespace lanix {

class CMWMatrixDlg : public CMwMatchingPage
{
    DECLARE_DYNAMIC(CMWMatrixDlg)

public:
    static constexpr UINT IDD = 223;
    enum : UINT {
        IDC_LOAD_MASTER = 1158,
        IDC_CREATE_MASTER = 1118,
        IDC_COMPARE_LANE = 1168,
        IDC_MASTER_LABEL = 1079,
        IDC_MASTER_LANE_LABEL = 1497,
        IDC_DICE_LABEL = 1082,
        IDC_JACCARD_LABEL = 1085,
        IDC_EDIT_MASTER = 1167,
    };

    CMWMatrixDlg(uint8_t page, CWnd* pParent);

    void AddCompareLane(const QString& text);
    void ClearCompareLanes();
    void SetCompareLane(int32_t index);
    // A lane (or "Master Lane") is chosen in the list.
    bool HasCompareLane() const;
    int32_t GetCompareLane() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSelectLanes() override;

private:
    CComboBox* CompareLanes() const;
    std::array<CButtonST, 2> m_masterButtons;   // "Load a master", "Create a master"
};

} // namespace lanix
