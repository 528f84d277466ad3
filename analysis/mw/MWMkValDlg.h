#pragma once
// The marker values page of the molecular-weight panel: the marker lane,
// the assignment mode (automatic or manual) and the marker values (load,
// create, edit). Each user action goes to the owner as WM_USER + 20.
#include "acquisition/ui/ButtonST.h"
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>

namespace lanix {

class CMWMkValDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWMkValDlg)

public:
    static constexpr UINT IDD = 220;
    enum : UINT {
        IDC_LOAD = 1114,
        IDC_CREATE = 1118,
        IDC_LANE_LABEL = 1083,
        IDC_LANE = 1043,
        IDC_AUTOMATIC = 1125,
        IDC_MANUAL = 1126,
        IDC_AUTOMATIC_LABEL = 1076,
        IDC_MANUAL_LABEL = 1153,
        IDC_EDIT_VALUES = 1130,
    };

    CMWMkValDlg(uint8_t page, CWnd* pParent);

    // The combo selection + 1; 1 when the combo is empty or not created.
    int32_t GetMarkerLane() const;
    void SetMarkerLane(int32_t lane);
    // 0 automatic, 1 manual, 255 neither.
    uint8_t GetAssignmentMode() const;
    void SetAssignmentMode(uint8_t value);
    // Refills the combo with the names of lanes 1 to count of the analysis
    // the owner shows (the lane number when there is none).
    void SetLaneCount(int32_t count);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Notify(LPARAM lParam);
    CComboBox* Combo() const;
    QString LaneName(int n) const;

    std::array<CClickLabel, 3> m_labels;
    std::array<CButtonST, 2> m_buttons;
    int32_t m_nLaneCount = 0;
    int32_t m_nSelected = 0;
};

} // namespace lanix
