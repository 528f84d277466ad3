#include "analysis/mw/MWMatrixDlg.h"

#include "analysis/mw/MwPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWMatrixDlg, CMwMatchingPage)

namespace {

const CMwMatchingPage::SLayout kLayout{
    {{1156, CMWMatrixDlg::IDC_EDIT_MASTER, 1123, 1157, 1143}, {1, 1, 0, 1, 1}, true, true},
    {1153, 1083, 1080, CMWMatrixDlg::IDC_MASTER_LABEL, CMWMatrixDlg::IDC_MASTER_LANE_LABEL,
     CMWMatrixDlg::IDC_DICE_LABEL, CMWMatrixDlg::IDC_JACCARD_LABEL},
    CMWMatrixDlg::IDC_MASTER_LABEL,
    CMWMatrixDlg::IDC_MASTER_LANE_LABEL,
    CMWMatrixDlg::IDC_DICE_LABEL,
    CMWMatrixDlg::IDC_JACCARD_LABEL,
    13,
    14,
    15,
    16,
    21,
};

} // namespace

CMWMatrixDlg::CMWMatrixDlg(uint8_t page, CWnd* pParent) : CMwMatchingPage(IDD, page, pParent, kLayout) {}

void CMWMatrixDlg::DoDataExchange(CDataExchange* pDX)
{
    CMwMatchingPage::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_LOAD_MASTER), m_masterButtons[0]);
    DDX_Control(pDX, int(IDC_CREATE_MASTER), m_masterButtons[1]);
}

BOOL CMWMatrixDlg::OnInitDialog()
{
    CMwMatchingPage::OnInitDialog();
    // Drawn like the navigation buttons: the extra-button face is too small
    // for "Load a master" and "Create a master".
    for (auto& button : m_masterButtons)
        StyleAsNavigationButton(button);
    // "<<  Back" and "Next  >>" on the dendrogram page's row, beside the
    // coefficient choice: on their own row below it they would stand on the
    // panel's bottom edge.
    CRect row(0, 64, 0, 78);
    MapDialogRect(&row);
    for (int id : {1099, 1098})
        if (CWnd* button = GetDlgItem(id)) {
            CRect r;
            button->GetWindowRect(&r);
            ScreenToClient(&r);
            button->MoveWindow(r.left, row.top, r.Width(), r.Height());
        }
    return TRUE;
}

void CMWMatrixDlg::OnSelectLanes()
{
    if (IsActionActive(0)) {
        SetActionActive(0, false);
        Notify(21, 0);
        return;
    }
    if (IsActionActive(1))
        return;   // the master is being edited
    SetActionActive(0, true);
    Notify(21, 0);
}

BOOL CMWMatrixDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_COMPARE_LANE) {
        if (code == CBN_SELCHANGE)
            Notify(24, 5);
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_LOAD_MASTER: Notify(19, 0); return TRUE;
        case IDC_CREATE_MASTER: Notify(20, 0); return TRUE;
        case IDC_EDIT_MASTER:
            if (IsActionActive(1)) {
                SetActionActive(1, false);
            } else if (!IsActionActive(0)) {
                SetActionActive(1, true);
                Notify(22, 0);
            }
            return TRUE;
        default: break;
        }
    }
    return CMwMatchingPage::OnCommand(wParam, lParam);
}

CComboBox* CMWMatrixDlg::CompareLanes() const
{
    return GetSafeHwnd() ? dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_COMPARE_LANE))) : nullptr;
}

void CMWMatrixDlg::AddCompareLane(const QString& text)
{
    if (CComboBox* combo = CompareLanes())
        combo->AddString(text);
}

void CMWMatrixDlg::ClearCompareLanes()
{
    if (CComboBox* combo = CompareLanes())
        combo->ResetContent();
}

void CMWMatrixDlg::SetCompareLane(int32_t index)
{
    if (CComboBox* combo = CompareLanes())
        combo->SetCurSel(index);
}

bool CMWMatrixDlg::HasCompareLane() const
{
    CComboBox* combo = CompareLanes();
    return combo && combo->GetCurSel() >= 0;
}

int32_t CMWMatrixDlg::GetCompareLane() const
{
    CComboBox* combo = CompareLanes();
    return combo && combo->GetCurSel() >= 0 ? combo->GetCurSel() : 0;
}

} // namespace lanix
