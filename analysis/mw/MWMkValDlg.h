#pragma once
// The marker values page of the molecular-weight panel: the marker lane and the assignment mode.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CMWMkValDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWMkValDlg)

public:
    static constexpr UINT IDD = 220;

    CMWMkValDlg(uint8_t page, CWnd* pParent);

    uint8_t GetAssignmentMode() const;
    void SetAssignmentMode(uint8_t value);
    void SetLaneCount(int32_t count);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
