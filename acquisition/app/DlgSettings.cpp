/*
 * Holds five settings pages as child dialogs in one rectangle and shows one of them at a time.
 * OnInitDialog hands the application's values to the pages and creates them hidden; ShowTab then
 * switches the visible page and the highlighted tab. OnOK carries the filter list, the audit state
 * and the resolution back to the application. While m_bCalibrationBusy is set, tab changes, OK and
 * Cancel are ignored, until UpdateLensCalibration clears it.
 */
#include "acquisition/app/DlgSettings.h"

#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/DlgPassword.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/image/TiffFile.h"
#include "acquisition/records/AuditConfig.h"
#include "platform/gdi/Dc.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

IMPLEMENT_DYNAMIC(CDlgSettings, CBDialog)

namespace {

// The order matters: entry i belongs to m_tabButtons[i], both when the controls are bound and when
// ShowTab sets the highlight, so the table and the array must stay equally long.
constexpr UINT kTabs[] = {CDlgSettings::IDC_TAB_GENERAL, CDlgSettings::IDC_TAB_LANGUAGE, CDlgSettings::IDC_TAB_FILTERS,
                          CDlgSettings::IDC_TAB_LENS, CDlgSettings::IDC_TAB_CFR21};

} // namespace

// ---------------------------------------------------------------- window

CDlgSettings::CDlgSettings(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    m_bFading = false;
    SetAlphaTarget(255);
}

void CDlgSettings::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    for (size_t i = 0; i < m_tabButtons.size(); ++i)
        DDX_Control(pDX, int(kTabs[i]), m_tabButtons[i]);
}

// The pages are members of this dialog, so the pointer must not be deleted. Callers that loop over
// kTabs use it untested, which requires a case here for each id in that table.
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
    CBDialog::OnInitDialog();
    for (CButtonST& tab : m_tabButtons)
        tab.SetLeftAlignedCaption(true);
    CTessaroApp* app = GetTessaroApp();
    // The page area: right of the header, 10 pixels in, 50 above the bottom.
    CRect header, client;
    if (CWnd* h = GetDlgItem(int(IDC_HEADER))) {
        h->GetWindowRect(&header);
        ScreenToClient(&header);
    }
    GetClientRect(&client);
    // With the header's right edge at 200 and a client area of 800 x 600 the pages get (210, 10)
    // to (790, 550).
    m_rcPages = CRect(header.right + 10, 10, client.right - 10, client.bottom - 50);

    // The pages receive their values before Create, so that these are already there when a page
    // initialises its controls.
    m_filterPage.m_bFilterUpgrade = m_bFilterUpgrade;
    if (app) {
        m_generalPage.m_nDpiChoice = app->m_nDpiInformation;
        m_cfr21Page.SetState(app->m_bCfr21Active, app->m_strCfr21Path);
    }
    for (UINT tab : kTabs) {
        CDialog* page = GetPage(tab);
        page->Create(page->GetTemplateId(), this);
        page->MoveWindow(&m_rcPages);
        page->ShowWindow(SW_HIDE);
        // The reset waits until the page has been created, so its window exists by then.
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
    if (!AppCabinet().IsCameraReady()) {
        // This runs after the first ShowTab and only hides tab buttons; the pages behind them are
        // still created.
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

// Makes no access or busy test of its own; OnCommand and OnLensTab do that before calling. The tab
// stored at the end is what the Ctrl+Alt+F handler checks.
void CDlgSettings::ShowTab(UINT tabId)
{
    for (UINT tab : kTabs) {
        CDialog* page = GetPage(tab);
        const bool show = tab == tabId;
        if (page->GetSafeHwnd())
            ShowWindowIfChanged(page, show ? SW_SHOW : SW_HIDE);
    }
    for (size_t i = 0; i < m_tabButtons.size(); ++i)
        if (m_tabButtons[i].GetSafeHwnd())
            SetButtonHighlight(m_tabButtons[i], kTabs[i] == tabId);
    m_nCurrentTab = tabId;
}

void CDlgSettings::OnLensTab()
{
    bool granted;
    // An installed m_askAccessCode replaces the prompt entirely. Otherwise the check is bound to
    // the application, and without an application object no code is accepted.
    if (m_askAccessCode) {
        granted = m_askAccessCode();
    } else {
        CDlgPassword prompt(this);
        CTessaroApp* app = GetTessaroApp();
        prompt.m_checkCode = [app](const QString& typed) { return app && app->CheckLensCalibrationCode(typed); };
        granted = prompt.DoModal() == IDOK;
    }
    // The right code alone is not enough: a running calibration still keeps the current tab.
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
            // The click counts as handled even when the tab change is refused, so it does not go
            // on to the base class.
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
    return CBDialog::OnCommand(wParam, lParam);
}

// A negative GetKeyState means the key is down. With Ctrl held along with Alt, Windows sends
// WM_KEYDOWN and not WM_SYSKEYDOWN, so testing this one message is enough.
BOOL CDlgSettings::PreTranslateMessage(MSG* pMsg)
{
    // Ctrl+Alt+F while the window is open.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'F' && GetKeyState(VK_CONTROL) < 0 &&
        GetKeyState(VK_MENU) < 0) {
        OnFilterManagementHotKey();
        return TRUE;
    }
    return CBDialog::PreTranslateMessage(pMsg);
}

// Acts only on the filter tab and while a filter index is defined. Two questions follow: the first
// guards the marker write, the second the closing of the program.
void CDlgSettings::OnFilterManagementHotKey()
{
    CCabinetAccess& cab = AppCabinet();
    if (m_nCurrentTab != IDC_TAB_FILTERS || !cab.IsFilterIndexDefined())
        return;
    CTessaroApp* app = GetTessaroApp();
    const QString caption = app ? app->GetCabinetName() : QString();
    const QString text791 = app ? app->LoadText(791) : QString();
    if (oz::MessageBoxService().Show({text791, caption, MB_YESNO | MB_ICONINFORMATION, 791}) != IDYES)
        return;
    // The marker is written before the second question, so answering No there keeps the program
    // open with the marker already changed.
    cab.WriteFilterIndexMarker(false);
    const QString text790 = app ? app->LoadText(790) : QString();
    if (oz::MessageBoxService().Show({text790, caption, MB_YESNO | MB_ICONWARNING, 790}) != IDYES)
        return;
    if (!m_bCalibrationBusy)
        EndDialog(IDCANCEL);
    // Posted and not sent, so the main window handles the close only after this handler has
    // returned.
    if (CMainFrame* frame = app ? app->GetMainFrame() : nullptr)
        frame->PostMessage(WM_CLOSE, 0, 0);
}

void CDlgSettings::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    DragByCaption(*this, *this, point);
}

void CDlgSettings::OnOK()
{
    if (m_bCalibrationBusy)
        return;
    if (CTessaroApp* app = GetTessaroApp()) {
        // A list that cannot be stored leaves the program's settings as they
        // were: the window stays open with the reason.
        CListFilter previous;
        // The list is saved first because it is the one step here that reports failure. Returning
        // at that point leaves the audit state and the resolution untouched, and this copy brings
        // the old list back.
        previous.CopyFrom(app->m_filters);
        app->m_filters.CopyFrom(m_filterPage.m_workingList);
        QString error;
        if (!app->SaveFilterList(&error)) {
            app->m_filters.CopyFrom(previous);
            AfxMessageBox(error);
            return;
        }
        QString folder;
        const bool active = m_cfr21Page.GetState(folder);
        // The rights tests and the journals follow the mode the window leaves.
        if (active != app->m_bCfr21Active || folder != app->m_strCfr21Path)
            SwitchAuditMode(active, folder);
        // Assigned only after the comparison above, which needs the old values; a new folder
        // alone, with the mode unchanged, also calls SwitchAuditMode.
        app->m_bCfr21Active = active;
        app->m_strCfr21Path = folder;
        app->m_nDpiInformation = m_generalPage.m_nDpiChoice;
        // The image files written from now on carry the resolution chosen.
        SetTiffDpiInformation(app->m_nDpiInformation);
    }
    EndDialog(IDOK);
}

// Escape ends up here too, so it cannot close the window during a calibration.
void CDlgSettings::OnCancel()
{
    if (m_bCalibrationBusy)
        return;
    EndDialog(IDCANCEL);
}

void CDlgSettings::UpdateLensCalibration(bool completed, int endIndex)
{
    // Cleared for a run that did not complete as well; otherwise the tabs, OK and Cancel would
    // stay blocked.
    m_bCalibrationBusy = false;
    m_lensPage.OnAutofocusDone(completed, endIndex);
}

void CDlgSettings::OnPaint()
{
    // Constructed before the early return because CPaintDC validates the update region; without it
    // Windows would keep sending WM_PAINT.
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
