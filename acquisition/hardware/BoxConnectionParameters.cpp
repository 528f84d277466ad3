/*
 * Carries the connection settings into the panel's controls and back. The order is SetValues,
 * Create, then OK or Cancel: Create copies the members into the controls, OnOK copies the controls
 * back and saves them, and OnCancel leaves the members as they were. Both ways out pass through
 * Ended, which hides the panel and tells the owning download panel, so after OK the getters
 * already give the new values when the owner hears of it.
 */
#include "acquisition/hardware/BoxConnectionParameters.h"

#include "acquisition/hardware/DlgTovixConnection.h"
#include "acquisition/hardware/UnitEnv.h"
#include "acquisition/hardware/UnitFiles.h"
#include "acquisition/hardware/WifiDialog.h"

IMPLEMENT_DYNAMIC(CBoxConnectionParameters, CBDialog)

CBoxConnectionParameters::CBoxConnectionParameters() : CBDialog(IDD, nullptr, 220) {}

void CBoxConnectionParameters::SetValues(const QString& address, bool useDns, bool needLogin)
{
    m_address = address;
    m_useDns = useDns;
    m_needLogin = needLogin;
}

BOOL CBoxConnectionParameters::Create(CWnd* pParent)
{
    m_pParentWnd = pParent;
    if (!CDialog::Create(IDD, pParent))
        return FALSE;
    // The address can be written only now, since DoDataExchange attaches the control while the
    // window is being created.
    const std::array<uint8_t, 4> f = oz::unit::AddressFields(m_address);
    m_ipAddress.SetAddress(f[0], f[1], f[2], f[3]);
    CheckDlgButton(IDC_USE_DNS, m_useDns ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_NEED_LOGIN, m_needLogin ? BST_CHECKED : BST_UNCHECKED);
    m_ipAddress.EnableWindow(!m_useDns);
    return TRUE;
}

void CBoxConnectionParameters::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ADDRESS, m_ipAddress);
}

BOOL CBoxConnectionParameters::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (int(LOWORD(wParam))) {
    case IDC_USE_DNS:
        if (HIWORD(wParam) == BN_CLICKED) {
            m_ipAddress.EnableWindow(IsDlgButtonChecked(IDC_USE_DNS) != BST_CHECKED);
            return TRUE;
        }
        break;
    case IDC_WIFI:
        OnWifi();
        return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CBoxConnectionParameters::OnOK()
{
    std::array<uint8_t, 4> f{};
    // The address is read even while its control is disabled, so it is kept when connecting by
    // name is chosen.
    m_ipAddress.GetAddress(f[0], f[1], f[2], f[3]);
    m_address = oz::unit::AddressText(f);
    m_useDns = IsDlgButtonChecked(IDC_USE_DNS) == BST_CHECKED;
    m_needLogin = IsDlgButtonChecked(IDC_NEED_LOGIN) == BST_CHECKED;
    oz::unit::SaveSettings(m_address, m_useDns, m_needLogin);
    Ended();
    EndDialog(IDOK);
}

void CBoxConnectionParameters::OnCancel()
{
    Ended();
    EndDialog(IDCANCEL);
}

void CBoxConnectionParameters::Ended()
{
    ShowWindow(SW_HIDE);
    // A parent of another type gets no notice; the panel is merely hidden.
    if (auto* owner = dynamic_cast<CDlgTovixConnection*>(GetParent()))
        owner->OnParametersPanelEnded();
}

void CBoxConnectionParameters::OnWifi()
{
    CWifiDialog dialog(this);
    if (CWnd* button = GetDlgItem(IDC_WIFI)) {
        CRect r;
        button->GetWindowRect(&r);
        // The middle of the button's lower edge in screen coordinates: a button from x 100 to 180
        // gives x 140.
        dialog.m_openingPoint = CPoint((r.left + r.right) / 2, r.bottom);
    }
    dialog.DoModal();
}
