#pragma once
// The exclusion areas page of the colony panel.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CAutoCCExcluDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CAutoCCExcluDlg)

public:
    static constexpr UINT IDD = 412;

    CAutoCCExcluDlg(uint8_t page, CWnd* pParent);


protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
