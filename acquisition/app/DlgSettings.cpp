#include "acquisition/app/DlgSettings.h"

#include "acquisition/app/DlgPassword.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/hardware/Carte.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

IMPLEMENT_DYNAMIC(CDlgSettings, CDialog)

namespace {

constexpr UINT kTabs[] = {CDlgSettings::IDC_TAB_GENERAL, CDlgSettings::IDC_TAB_LANGUAGE, CDlgSettings::IDC_TAB_FILTERS,
                          CDlgSettings::IDC_TAB_LENS, CDlgSettings::IDC_TAB_CFR21};

} // namespace

// ---------------------------------------------------------------- pages

void CSettings_Filters::OnResetFactory()
{
    m_workingList.RemoveAll();
    m_workingList.BuildDefaultList(6);
    m_workingList.SetIdForm(true);
}

void CSettings_CFR21::SetState(bool active, const QString& folder)
{
    m_bActive = active;
    m_strFolder = folder;
    if (GetSafeHwnd())
        CheckDlgButton(int(IDC_ACTIVE), active ? BST_CHECKED : BST_UNCHECKED);
}

bool CSettings_CFR21::GetState(QString& folder) const
{
    folder = m_strFolder;
    return m_bActive;
}

BOOL CSettings_CFR21::OnInitDialog()
{
    CDialog::OnInitDialog();
    CheckDlgButton(int(IDC_ACTIVE), m_bActive ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL CSettings_CFR21::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_ACTIVE && HIWORD(wParam) == BN_CLICKED)
        m_bActive = IsDlgButtonChecked(int(IDC_ACTIVE)) == BST_CHECKED;
    return CDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- window

CDlgSettings::CDlgSettings(CWnd* pParent) : CDialog(IDD, pParent) {}

CDialog* CDlgSettings::GetPage(UINT tabId)
{
    switch (tabId) {
    case IDC_TAB_GENERAL: return &m_generalPage;
    case IDC_TAB_LANGUAGE: return &m_languagePage;
    case IDC_TAB_FILTERS: return &m_filterPage;
    case IDC_TAB_LENS: return &m_lensPage;
    case IDC_TAB_CFR21: return &m_cfr21Page;
    default: return nullptr;
    }
}

BOOL CDlgSettings::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTessaroApp* app = GetTessaroApp();
    // The page area: right of the header, 10 pixels in, 50 above the bottom.
    CRect header, client;
    if (CWnd* h = GetDlgItem(int(IDC_HEADER))) {
        h->GetWindowRect(&header);
        ScreenToClient(&header);
    }
    GetClientRect(&client);
    m_rcPages = CRect(header.right + 10, 10, client.right - 10, client.bottom - 50);

    m_filterPage.m_bFilterUpgrade = m_bFilterUpgrade;
    if (app) {
        m_generalPage.m_nDpiChoice = app->m_nDpiInformation;
        m_filterPage.m_workingList.CopyFrom(app->m_filters);
        m_cfr21Page.SetState(app->m_bCfr21Active, app->m_strCfr21Path);
    }
    for (UINT tab : kTabs) {
        CDialog* page = GetPage(tab);
        page->Create(page->GetTemplateId(), this);
        page->MoveWindow(&m_rcPages);
        page->ShowWindow(SW_HIDE);
        if (tab == IDC_TAB_FILTERS && m_bFilterUpgrade)
            m_filterPage.OnResetFactory();
    }
    if (m_bFilterUpgrade) {
        for (UINT tab : {IDC_TAB_GENERAL, IDC_TAB_LANGUAGE, IDC_TAB_LENS, IDC_TAB_CFR21})
            GetDlgItem(int(tab))->ShowWindow(SW_HIDE);
        ShowTab(IDC_TAB_FILTERS);
    } else {
        ShowTab(IDC_TAB_GENERAL);
    }
    // Without a ready camera: no filter and lens tabs; the audit tab takes the filter tab's place.
    if (app && !app->Carte().IsCameraReady()) {
        CWnd* filters = GetDlgItem(int(IDC_TAB_FILTERS));
        CRect place;
        filters->GetWindowRect(&place);
        ScreenToClient(&place);
        filters->ShowWindow(SW_HIDE);
        GetDlgItem(int(IDC_TAB_LENS))->ShowWindow(SW_HIDE);
        GetDlgItem(int(IDC_TAB_CFR21))->MoveWindow(&place);
    }
    return TRUE;
}

void CDlgSettings::ShowTab(UINT tabId)
{
    for (UINT tab : kTabs) {
        CDialog* page = GetPage(tab);
        const bool show = tab == tabId;
        if (page->GetSafeHwnd() && bool(page->GetStyle() & WS_VISIBLE) != show)
            page->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    m_nCurrentTab = tabId;
}

void CDlgSettings::OnLensTab()
{
    bool granted;
    if (m_askAccessCode) {
        granted = m_askAccessCode();
    } else {
        CDlgPassword prompt(this);
        CTessaroApp* app = GetTessaroApp();
        prompt.m_checkCode = [app](const QString& typed) { return app && app->CheckLensCalibrationCode(typed); };
        granted = prompt.DoModal() == IDOK;
    }
    if (!granted || m_bCalibrationBusy)
        return;
    ShowTab(IDC_TAB_LENS);
}

BOOL CDlgSettings::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDC_TAB_GENERAL:
        case IDC_TAB_LANGUAGE:
        case IDC_TAB_FILTERS:
        case IDC_TAB_CFR21:
            if (!m_bCalibrationBusy)
                ShowTab(id);
            return TRUE;
        case IDC_TAB_LENS:
            OnLensTab();
            return TRUE;
        case IDC_HELP_BUTTON:
            if (CTessaroApp* app = GetTessaroApp())
                app->ShowHelpTopic(440);
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgSettings::OnOK()
{
    if (m_bCalibrationBusy)
        return;
    if (CTessaroApp* app = GetTessaroApp()) {
        app->m_filters.CopyFrom(m_filterPage.m_workingList);
        app->SaveFilterList();
        QString folder;
        app->m_bCfr21Active = m_cfr21Page.GetState(folder);
        app->m_strCfr21Path = folder;
        app->m_nDpiInformation = m_generalPage.m_nDpiChoice;
    }
    EndDialog(IDOK);
}

void CDlgSettings::OnCancel()
{
    if (m_bCalibrationBusy)
        return;
    EndDialog(IDCANCEL);
}

void CDlgSettings::UpdateLensCalibration(bool completed, int endIndex)
{
    m_bCalibrationBusy = false;
    m_lensPage.OnAutofocusDone(completed, endIndex);
}

void CDlgSettings::OnPaint()
{
    CPaintDC dc(this);
    CWnd* header = GetDlgItem(int(IDC_HEADER));
    if (!header)
        return;
    CRect rc;
    header->GetWindowRect(&rc);
    ScreenToClient(&rc);
    dc.FillSolidRect(&rc, AfxGetResourceColour(223));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(AfxGetResourceColour(459));
    CRect text = rc;
    text.left += 10;
    dc.DrawText(AfxLoadString(305), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}
