/*
 * Fills a list with the leading apertures of the lens and keeps the index the user picks. The data
 * exchange fills the list when the dialog opens, and OnOK stores the pick and closes.
 */
#include "acquisition/hardware/VideoSelFilter.h"

#include "acquisition/hardware/PanelHost.h"

IMPLEMENT_DYNAMIC(CVideoSelFilter, CDialog)

CVideoSelFilter::CVideoSelFilter(CWnd* pParent) : CDialog(IDD, pParent) {}

void CVideoSelFilter::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_APERTURES));
    if (!list)
        return;
    if (!pDX->m_bSaveAndValidate) {
        // The first three apertures of the lens: the list less its last three.
        PanelHost().FillApertureCombo(*list);
        // Deleting from the end keeps the remaining indices unchanged: of six entries, 5, 4 and 3
        // go and 0 to 2 stay.
        for (int i = 0; i < 3 && list->GetCount() > 0; ++i)
            list->DeleteString(UINT(list->GetCount() - 1));
        list->SetCurSel(0);
    } else {
        m_nSelection = list->GetCurSel();
    }
}

BOOL CVideoSelFilter::OnInitDialog()
{
    return CDialog::OnInitDialog();
}

void CVideoSelFilter::OnOK()
{
    auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_APERTURES));
    if (!list || list->GetCurSel() < 0)
        return;   // nothing chosen: the dialog stays open
    m_nSelection = list->GetCurSel();
    EndDialog(IDOK);
}
