#pragma once
// The manual counting page of the colony panel: the counts of the green
// (left click) and red (right click) colonies placed by hand, and "Reset
// counting", which asks the window (action 11 of the page's group) to delete
// them.
#include "acquisition/ui/ButtonST.h"
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CManualCCDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CManualCCDlg)

public:
    static constexpr UINT IDD = 413;
    enum : UINT { IDC_GREEN_COUNT = 1046, IDC_RED_COUNT = 1047, IDC_RESET = 1421, IDC_MOUSE = 1438 };
    static constexpr unsigned kMouseIcon = 441;

    CManualCCDlg(uint8_t page, CWnd* pParent);

    // The green count, as a signed number (the panel writes the red one).
    void SetCount(int32_t green);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The flat picture of the mouse: which button counts which colour.
    CButtonST m_mouse;
};

} // namespace lanix
