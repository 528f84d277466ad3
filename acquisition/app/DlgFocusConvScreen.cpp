/*
 * Offers three screens in a list and keeps the chosen list index in m_nChoice. The order of the
 * text numbers therefore decides what 0, 1 and 2 mean.
 */
#include "acquisition/app/DlgFocusConvScreen.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/Controls.h"

IMPLEMENT_DYNAMIC(CDlgFocusConvScreen, CDialog)

CDlgFocusConvScreen::CDlgFocusConvScreen(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CDlgFocusConvScreen::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_SCREENS)))) {
        list->ResetContent();
        for (UINT text : {860u, 861u, 862u})
            list->AddString(oz::toolkit::LoadText(text));
        list->SetCurSel(0);
    }
    // Selecting an entry by code sends no change notification, so the choice is reset here along
    // with the list.
    m_nChoice = 0;
    return TRUE;
}

BOOL CDlgFocusConvScreen::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SCREENS && HIWORD(wParam) == CBN_SELCHANGE) {
        // With nothing selected the index is negative, and the previous choice stays.
        if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_SCREENS))); list && list->GetCurSel() >= 0)
            m_nChoice = list->GetCurSel();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
