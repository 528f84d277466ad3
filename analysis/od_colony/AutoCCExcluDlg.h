#pragma once
// The exclusion areas page of the colony panel: adding and deleting the
// areas left out of the count, and clearing them all. Each button is a step
// action of group 1 sent to the function panel (WM_USER + 20).
#include "acquisition/ui/ButtonST.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>

namespace lanix {

class CAutoCCExcluDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CAutoCCExcluDlg)

public:
    static constexpr UINT IDD = 412;
    enum : UINT { IDC_ADD = 1415, IDC_DELETE = 1416, IDC_RESET = 1417, IDC_SAVE = 1113 };

    CAutoCCExcluDlg(uint8_t page, CWnd* pParent);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Send(uint32_t lParam);

    std::array<CButtonST, 3> m_buttons;
    CWnd* m_pOwner = nullptr;
};

} // namespace lanix
