#pragma once
// The manual counting page of the colony panel: the green and red counts.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CManualCCDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CManualCCDlg)

public:
    static constexpr UINT IDD = 413;

    CManualCCDlg(uint8_t page, CWnd* pParent);

    void SetCount(int32_t green);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
