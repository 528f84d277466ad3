#pragma once
// The distance page of the molecular-weight panel (distance mode): the reference (origin) and front values.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CMWDistanceDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWDistanceDlg)

public:
    static constexpr UINT IDD = 224;

    CMWDistanceDlg(uint8_t page, CWnd* pParent);


protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
