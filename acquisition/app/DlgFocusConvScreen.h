#pragma once
// "Select conversion screen": which conversion screen is installed in the
// cabinet, asked before a lens calibration on it. After OK the choice is
// 0 (no screen), 1 (the thin screen) or 2 (the thick screen).
#include "platform/ui/Dialog.h"

class CDlgFocusConvScreen : public CDialog
{
    DECLARE_DYNAMIC(CDlgFocusConvScreen)

public:
    static constexpr UINT IDD = 857, IDC_SCREENS = 1609;

    explicit CDlgFocusConvScreen(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int m_nChoice = 0;
};
