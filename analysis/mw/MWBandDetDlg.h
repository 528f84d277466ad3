#pragma once
// The band detection page of the molecular-weight panel: detection cursor type and size.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CMWBandDetDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWBandDetDlg)

public:
    static constexpr UINT IDD = 219;

    CMWBandDetDlg(uint8_t page, CWnd* pParent);

    uint8_t GetCursorType() const;
    void SetCursorType(uint8_t value);
    uint8_t GetCursorSize() const;
    void SetCursorSize(uint8_t value);
    void SetLaneCount(int32_t count);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
