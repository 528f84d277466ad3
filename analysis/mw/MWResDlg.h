#pragma once
// The result page of the molecular-weight panel: display order, tolerance and unit.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CMWResDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWResDlg)

public:
    static constexpr UINT IDD = 221;

    CMWResDlg(uint8_t page, CWnd* pParent);

    uint8_t GetDisplayOrder() const;
    void SetDisplayOrder(uint8_t value);
    float GetTolerance() const;
    void SetTolerance(float value);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
