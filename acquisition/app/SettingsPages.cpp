#include "acquisition/app/SettingsPages.h"

#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/app/TextFormat.h"
#include "acquisition/app/Util.h"
#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginUsers.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/DialogDefs.h"

#include <QDateTime>
#include <QFileInfo>

using namespace oz;

namespace {

QString T(UINT id)
{
    CTessaroApp* app = GetTessaroApp();
    return app ? app->LoadText(id) : QString();
}

// A press on a page's background drags the settings window.
void DragSettingsWindow(CWnd* page, CPoint point)
{
    if (CWnd* parent = page->GetParent())
        DragByCaption(*page, *parent, point);
}

// Replaces the template's stand-in control by a grid at the same place.
void ShowItem(CWnd& page, UINT id, bool show)
{
    if (CWnd* w = page.GetDlgItem(int(id)))
        ShowWindowIfChanged(w, show ? SW_SHOW : SW_HIDE);
}

CRect ItemRect(CWnd& page, UINT id)
{
    CRect rc;
    if (CWnd* w = page.GetDlgItem(int(id))) {
        w->GetWindowRect(&rc);
        page.ScreenToClient(&rc);
    }
    return rc;
}

} // namespace

SSettingsPrompts& SettingsPrompts()
{
    static SSettingsPrompts prompts;
    return prompts;
}

// ================================================================ general page

void CSettings_General::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_EPI_LIGHT), m_epiLight);
    DDX_Control(pDX, int(IDC_OTHER_TABLE), m_otherTable);
    DDX_Control(pDX, int(IDC_DPI), m_dpi);
}

BOOL CSettings_General::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_grid.CreateInPlaceOf(*this, IDC_GRID);
    m_grid.SetEditable(false);
    SetDlgItemText(int(IDC_LEGAL), T(582));
    SetDlgItemText(int(IDC_WEB), T(583) + QStringLiteral(": ") + T(584));
    SetDlgItemText(int(IDC_MAIL), T(585) + QStringLiteral(": ") + T(586));
    m_dpi.ResetContent();
    m_dpi.AddString(QStringLiteral("300"));
    m_dpi.AddString(QStringLiteral("600"));
    m_dpi.SetCurSel(m_nDpiChoice == 2 ? 1 : 0);
    ShowItem(*this, IDC_MANUAL, CAppHome::HasManual());
    BuildSystemDescription();
    return TRUE;
}

void CSettings_General::BuildSystemDescription()
{
    CTessaroApp* app = GetTessaroApp();
    CCabinetAccess& cab = AppCabinet();
    CRect page, grid;
    GetClientRect(&page);
    m_grid.GetWindowRect(&grid);
    ScreenToClient(&grid);
    m_grid.MoveWindow(0, 0, grid.Width(), page.Height());

    const int edgeX = GetSystemMetrics(SM_CXEDGE), edgeY = GetSystemMetrics(SM_CYEDGE);
    const int width = grid.Width() - 2 * edgeX;
    m_grid.SetRowCount(0);
    m_grid.SetRowCount(7);
    m_grid.SetColumnCount(2);
    m_grid.SetColumnWidth(0, width * 40 / 100);
    m_grid.SetColumnWidth(1, width * 60 / 100);

    std::vector<std::pair<QString, QString>> rows;
    rows.emplace_back(T(519), app ? app->GetCabinetTitle() + QLatin1Char(' ') + app->GetVersionText() : QString());
    m_epiRow = m_transRow = -1;
    const bool ready = cab.IsCameraReady();
    if (ready) {
        QString first, second;
        cab.GetSpotCameraInfo(first, second);
        rows.emplace_back(T(521), second.isEmpty() ? cab.GetResolutionText() : second + QStringLiteral("  ") + first);
        const bool usb = cab.RefreshLightingState(1) || cab.ConnectController();
        rows.emplace_back(T(522), usb ? T(61216) + QLatin1Char(' ') + cab.GetControllerVersionText() : T(61217));
        rows.emplace_back(T(523), app ? app->GetSystemDescription() : QString());
        QString filterText;
        const bool hasBoard = app ? app->GetCurrentFilterText(filterText) : cab.HasLightBoard();
        if (!hasBoard || cab.IsControllerFirmware28x() || (cab.IsControllerFirmware510() && cab.HasFixedLens())) {
            rows.emplace_back(T(530), T(134));
        } else {
            for (int i = 0; i < 6; ++i) {
                const QString name = app && i < app->m_filters.GetCount() ? app->m_filters.GetAt(i)->m_name : QString();
                rows.emplace_back(i == 0 ? T(524) : QString(), QStringLiteral(" %1: %2").arg(i + 1).arg(name));
            }
        }
        QString epi;
        switch (cab.DetectEpiModule() ? cab.GetEpiModuleKind() : 0) {
        case 1: epi = T(693) + QLatin1Char(' ') + T(540); break;
        case 2: epi = (cab.GetStoredTableType() == 4 ? T(872) : T(732)) + QLatin1Char(' ') + T(540); break;
        case 3: epi = T(692) + QLatin1Char(' ') + T(540); break;
        default: epi = T(541); break;
        }
        m_epiRow = int(rows.size());
        rows.emplace_back(T(525), epi);
        QString trans;
        if (cab.HasLightBoard() && !cab.HasLightingControl()) {
            trans = T(535);
        } else {
            switch (cab.GetLightTableType()) {
            case 1: trans = cab.IsControllerFirmware28x() ? T(508) : T(535); break;
            case 2: trans = T(536); break;
            case 3: trans = T(537) + QStringLiteral(" (") + (cab.GetLightTableCode() != 0 ? T(540) : T(541)) + QLatin1Char(')'); break;
            case 4: trans = app ? app->GetOtherTableText(false) : QString(); break;
            case 6: trans = T(859); break;
            case 7: trans = T(863); break;
            default: trans = T(534); break;
            }
        }
        m_transRow = int(rows.size());
        rows.emplace_back(T(526), trans);
        QString tray = T(542);
        int limits[7] = {};
        if (cab.HasLightingControl() && cab.ReadTrayFocusTable(limits)) {
            tray.clear();
            for (int i = 0; i < 6; ++i)
                tray += QStringLiteral(" (%1)").arg(limits[i]);
        }
        rows.emplace_back(T(528), tray);
    }
    if (int(rows.size()) > m_grid.GetRowCount())
        m_grid.SetRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        m_grid.SetItemText(r, 0, rows[size_t(r)].first);
        m_grid.SetItemText(r, 1, rows[size_t(r)].second);
        m_grid.SetItemState(r, 0, m_grid.GetItemState(r, 0) | GVIS_READONLY);
        m_grid.SetItemState(r, 1, m_grid.GetItemState(r, 1) | GVIS_READONLY);
    }

    bool epiCombo = false, otherCombo = false;
    if (ready) {
        int height = 2 * edgeY;
        for (int r = 0; r < m_grid.GetRowCount(); ++r)
            height += m_grid.GetRowHeight(r);
        m_grid.MoveWindow(0, 0, grid.Width(), std::min(height, page.Height()));

        epiCombo = cab.DetectEpiModule() && cab.GetEpiModuleKind() == 2;
        if (epiCombo) {
            m_epiLight.ResetContent();
            for (UINT id : {733u, 734u, 735u, 736u, 872u})
                m_epiLight.AddString(T(id));
            int stored = cab.GetStoredTableType();
            if (stored < 0 || stored >= m_epiLight.GetCount()) {
                stored = 0;
                cab.SetStoredTableType(0);
            }
            m_epiLight.SetCurSel(stored);
            PlaceBesideRow(m_epiLight, m_epiRow);
        }
        otherCombo = cab.HasLightBoard() && !cab.IsLateControllerFirmware() && cab.GetLightTableType() == 4;
        if (otherCombo) {
            m_otherTable.ResetContent();
            m_otherTable.AddString(T(866));
            m_otherTable.AddString(T(863));
            m_otherTable.SetCurSel(app && app->m_nOtherTableKind == 1 ? 1 : 0);
            PlaceBesideRow(m_otherTable, m_transRow);
        }
    }
    ShowWindowIfChanged(&m_epiLight, epiCombo ? SW_SHOW : SW_HIDE);
    ShowWindowIfChanged(&m_otherTable, otherCombo ? SW_SHOW : SW_HIDE);
}

void CSettings_General::PlaceBesideRow(CComboBox& combo, int row)
{
    CRect cell;
    if (row < 0 || !m_grid.GetCellRect(row, 0, &cell))
        return;
    CRect rc;
    combo.GetWindowRect(&rc);
    ScreenToClient(&rc);
    CPoint top(cell.left, cell.top);
    m_grid.ClientToScreen(&top);
    ScreenToClient(&top);
    const int left = ItemRect(*this, IDC_MAIL).left;
    combo.MoveWindow(left, top.y, rc.Width(), rc.Height());
}

BOOL CSettings_General::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    CTessaroApp* app = GetTessaroApp();
    if (code == CBN_SELCHANGE) {
        if (id == IDC_EPI_LIGHT) {
            AppCabinet().SetStoredTableType(m_epiLight.GetCurSel());
            return TRUE;
        }
        if (id == IDC_OTHER_TABLE) {
            if (app) {
                app->m_nOtherTableKind = m_otherTable.GetCurSel() == 1 ? 1 : 0;
                app->Store().WriteProfileInt(QStringLiteral("General"), QStringLiteral("Kind of Othertable"),
                                             app->m_nOtherTableKind);
                app->SyncOtherTable(false);
            }
            BuildSystemDescription();
            return TRUE;
        }
        if (id == IDC_DPI) {
            if (m_dpi.GetCurSel() >= 0)
                m_nDpiChoice = m_dpi.GetCurSel() + 1;
            return TRUE;
        }
    }
    if (code == BN_CLICKED && id == IDC_MANUAL) {
        if (CAppHome::HasManual()) {
            CProgramStart start;
            start.program = QStringLiteral("xdg-open");
            start.arguments = {CUtil::GetProgramFolder() + QStringLiteral("/Documentation/Manual.PDF")};
            StartProgram(start);
        }
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CSettings_General::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    DragSettingsWindow(this, point);
}

// ================================================================ language page

void CSettings_Language::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_LANGUAGE), m_language);
}

BOOL CSettings_Language::OnInitDialog()
{
    CBDialog::OnInitDialog();
    if (CTessaroApp* app = GetTessaroApp())
        app->m_languages.FillLanguageCombo(m_language);
    return TRUE;
}

BOOL CSettings_Language::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_LANGUAGE && HIWORD(wParam) == CBN_SELCHANGE) {
        CTessaroApp* app = GetTessaroApp();
        const int index = m_language.GetCurSel();
        if (app && index >= 0 && app->CheckUserRight(3, true)) {
            app->m_languages.OnLanguageCommand(CLanguageList::kFirstMenuCommand + unsigned(index), true);
            AfxMessageBox(T(340));
        }
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CSettings_Language::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    DragSettingsWindow(this, point);
}

// ================================================================ filter page

void CSettings_Filters::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    for (int i = 0; i < 6; ++i)
        DDX_Control(pDX, int(IDC_FIRST_COMBO) + i, m_combos[size_t(i)]);
}

BOOL CSettings_Filters::OnInitDialog()
{
    CBDialog::OnInitDialog();
    CTessaroApp* app = GetTessaroApp();
    CCabinetAccess& cab = AppCabinet();
    m_bIdForm = cab.IsFilterIndexDefined();
    if (app)
        m_workingList.CopyFrom(app->m_filters);
    bool formerRead = false;
    if (m_bFilterUpgrade)
        m_formerList.ReadFromController(formerRead, true);
    if (!formerRead)
        m_formerList.RemoveAll();
    m_grid.CreateInPlaceOf(*this, IDC_GRID);
    m_formerGrid.CreateInPlaceOf(*this, IDC_FORMER_GRID);
    m_formerGrid.SetEditable(false);
    if (IsComboMode() && app)
        for (CComboBox& combo : m_combos)
            app->FillFilterCatalogueCombo(combo);
    LayoutGrid();
    if (m_bFilterUpgrade) {
        FillFormerGrid();
        ShowWindowIfChanged(&m_formerGrid, SW_SHOW);
        ShowItem(*this, IDC_NEW_LABEL, true);
        ShowItem(*this, IDC_FORMER_LABEL, true);
        SetDlgItemText(int(IDC_POSITION), T(778));
    } else {
        ShowWindowIfChanged(&m_formerGrid, SW_HIDE);
    }
    m_nChosenPosition = 255;
    m_nWheelAtOpening = uint8_t(cab.GetFilterPosition());
    ShowItem(*this, IDC_RESET, cab.HasFilterWheel());
    return TRUE;
}

void CSettings_Filters::LayoutGrid()
{
    const int edgeX = GetSystemMetrics(SM_CXEDGE), edgeY = GetSystemMetrics(SM_CYEDGE);
    if (!m_bLaidOut) {
        m_grid.GetWindowRect(&m_rcGrid);
        ScreenToClient(&m_rcGrid);
    }
    const int width = m_rcGrid.Width() - 2 * edgeX;
    const int entries = m_workingList.GetCount();
    m_grid.SetRowCount(0);
    m_grid.SetRowCount(entries + 1);
    m_grid.SetFixedRowCount(1);
    for (int r = 0; r <= entries; ++r)
        m_grid.SetRowHeight(r, kRowHeight);
    const bool combos = IsComboMode();
    if (combos) {
        m_grid.SetColumnCount(1);
        m_grid.SetFixedColumnCount(0);
        m_grid.SetColumnWidth(0, width * 30 / 100);
        if (!m_bLaidOut)
            m_grid.MoveWindow(m_rcGrid.left, m_rcGrid.top, width * 30 / 100 + 2 * edgeX,
                              kRowHeight * entries + kRowHeight + 2 * edgeY);
        m_grid.SetEditable(false);
    } else {
        m_grid.SetColumnCount(2);
        m_grid.SetFixedColumnCount(1);
        m_grid.SetColumnWidth(0, width * 30 / 100);
        m_grid.SetColumnWidth(1, width * 70 / 100);
        m_grid.SetEditable(true);
        // Every position shows at once, the last one too: the grid takes
        // the height of its rows, and the reset button moves below it.
        if (!m_bLaidOut) {
            const int height = kRowHeight * (entries + 1) + 2 * edgeY;
            m_grid.MoveWindow(m_rcGrid.left, m_rcGrid.top, m_rcGrid.Width(), std::max<int>(height, m_rcGrid.Height()));
            if (CWnd* reset = GetDlgItem(int(IDC_RESET))) {
                CRect place;
                reset->GetWindowRect(&place);
                ScreenToClient(&place);
                const int below = m_rcGrid.top + std::max<int>(height, m_rcGrid.Height()) + 4;
                if (place.top < below)
                    reset->MoveWindow(place.left, below, place.Width(), place.Height());
            }
        }
    }
    m_bLaidOut = true;
    m_grid.SetItemText(0, 0, T(302));
    if (!combos)
        m_grid.SetItemText(0, 1, T(304));
    for (int k = 1; k <= entries; ++k) {
        const CFilterDef* entry = m_workingList.GetAt(k - 1);
        m_grid.SetItemText(k, 0, QStringLiteral("%1 %2").arg(T(303)).arg(entry->m_position + 1));
        if (!combos)
            m_grid.SetItemText(k, 1, entry->m_name.isEmpty() ? T(301) : entry->m_name);
    }
    CTessaroApp* app = GetTessaroApp();
    for (int i = 0; i < 6; ++i) {
        CComboBox& combo = m_combos[size_t(i)];
        if (!combos || i >= entries) {
            ShowWindowIfChanged(&combo, SW_HIDE);
            continue;
        }
        CRect grid;
        m_grid.GetWindowRect(&grid);
        ScreenToClient(&grid);
        CRect own;
        combo.GetWindowRect(&own);
        combo.MoveWindow(grid.left + m_grid.GetColumnWidth(0) + 2 * edgeX, grid.top + kRowHeight * (i + 1),
                         width * 70 / 100, own.Height());
        ShowWindowIfChanged(&combo, SW_SHOW);
        combo.BringWindowToTop();
        if (app)
            app->SelectFilterCatalogueItem(m_workingList.GetAt(i)->m_filterId, combo);
    }
}

void CSettings_Filters::FillFormerGrid()
{
    const int edgeX = GetSystemMetrics(SM_CXEDGE);
    CRect rc;
    m_formerGrid.GetWindowRect(&rc);
    const int positions = AppCabinet().GetFilterSlotCount();
    const int rows = std::min(m_formerList.GetCount(), std::max(positions, 0));
    m_formerGrid.SetRowCount(0);
    m_formerGrid.SetRowCount(rows + 1);
    m_formerGrid.SetFixedRowCount(1);
    m_formerGrid.SetColumnCount(1);
    m_formerGrid.SetColumnWidth(0, rc.Width() - 2 * edgeX);
    m_formerGrid.SetItemText(0, 0, T(304));
    for (int r = 0; r <= rows; ++r)
        m_formerGrid.SetRowHeight(r, kRowHeight);
    for (int k = 1; k <= rows; ++k) {
        const QString& name = m_formerList.GetAt(k - 1)->m_name;
        m_formerGrid.SetItemText(k, 0, name.isEmpty() ? T(301) : name);
    }
}

void CSettings_Filters::OnResetFactory()
{
    if (m_bFilterUpgrade)
        m_workingList.SetIdForm(true);
    const bool idForm = m_workingList.IsIdForm();
    m_workingList.RemoveAll();
    m_workingList.BuildDefaultList(AppCabinet().GetFilterSlotCount());
    m_workingList.SetIdForm(idForm);
    if (GetSafeHwnd())
        LayoutGrid();
}

void CSettings_Filters::OnRowChosen(int row)
{
    CWnd* button = GetDlgItem(int(IDC_POSITION));
    CRect cell;
    if (!button || row <= 0 || row >= m_grid.GetRowCount() || !m_grid.GetCellRect(row, 0, &cell)) {
        if (button)
            ShowWindowIfChanged(button, SW_HIDE);
        return;
    }
    CRect own = ItemRect(*this, IDC_POSITION);
    CPoint top(cell.left, cell.top);
    m_grid.ClientToScreen(&top);
    ScreenToClient(&top);
    int left = own.left, width = own.Width();
    if (IsComboMode()) {
        CRect combo;
        m_combos[0].GetWindowRect(&combo);
        ScreenToClient(&combo);
        left = combo.right + (m_bFilterUpgrade ? 5 : 0);
        if (m_bFilterUpgrade)
            width = 120;
    }
    button->MoveWindow(left, top.y, width, own.Height());
    ShowWindowIfChanged(button, SW_SHOW);
    m_nChosenPosition = uint8_t(row - 1);
}

void CSettings_Filters::OnNameEditEnd()
{
    if (IsComboMode())
        return;
    // Entry k of the list is grid row k.
    CFilterDef* entry = nullptr;
    bool more = m_workingList.GetFirst(entry);
    for (int k = 1; more && entry && k < m_grid.GetRowCount(); ++k) {
        const QString text = m_grid.GetItemText(k, 1);
        entry->m_name = text == T(301) ? QString() : text;
        more = m_workingList.GetNext(entry);
    }
}

void CSettings_Filters::OnComboChanged()
{
    CTessaroApp* app = GetTessaroApp();
    if (!app)
        return;
    const int positions = AppCabinet().GetFilterSlotCount();
    const int reserved = positions == 4 ? 0 : 5;
    CFilterDef* entry = nullptr;
    bool more = m_workingList.GetFirst(entry);
    for (int i = 0; i < 6 && more && entry; ++i) {
        CComboBox& combo = m_combos[size_t(i)];
        const int32_t id = CAppHome::GetFilterCatalogueId(combo);
        if (id == 11 && i != reserved) {
            oz::MessageBoxService().Show(
                {FormatIntegers(T(813), {positions == 4 ? 1 : 6}), app->GetCabinetName(), MB_OK, 813});
            app->SelectFilterCatalogueItem(entry->m_filterId, combo);
        } else {
            entry->m_filterId = id;
            entry->m_name = app->GetFilterNameById(id);
        }
        more = m_workingList.GetNext(entry);
    }
}

void CSettings_Filters::OnPositionButton()
{
    if (m_nChosenPosition == 255 || m_wheelGuard)
        return;
    AppCabinet().SetFilterPosition(m_nChosenPosition, false, false, 1);
    m_wheelGuard = SetTimer(kWheelGuardTimer, kWheelGuardMs, nullptr);
}

void CSettings_Filters::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kWheelGuardTimer) {
        KillTimer(kWheelGuardTimer);
        m_wheelGuard = 0;
        return;
    }
    CBDialog::OnTimer(nIDEvent);
}

BOOL CSettings_Filters::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED && id == IDC_RESET) {
        OnResetFactory();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_POSITION) {
        OnPositionButton();
        return TRUE;
    }
    if (id == IDC_GRID && code == EN_KILLFOCUS) {
        OnNameEditEnd();
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id >= IDC_FIRST_COMBO && id < IDC_FIRST_COMBO + 6) {
        OnComboChanged();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

BOOL CSettings_Filters::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == IDC_GRID) {
        if (hdr->code == GVN_SELCHANGED) {
            OnRowChosen(m_grid.GetFocusCell().row);
            return TRUE;
        }
        if (hdr->code == GVN_ENDLABELEDIT) {
            // The grid takes the typed text after this notification.
            PostMessage(WM_COMMAND, MAKEWPARAM(IDC_GRID, EN_KILLFOCUS), 0);
            return TRUE;
        }
    }
    return CBDialog::OnNotify(wParam, lParam, pResult);
}

void CSettings_Filters::OnDestroy()
{
    if (m_wheelGuard) {
        KillTimer(kWheelGuardTimer);
        m_wheelGuard = 0;
    }
    CCabinetAccess& cab = AppCabinet();
    if (m_nChosenPosition != 255) {
        CWaitCursor wait;
        cab.SetFilterPosition(m_nWheelAtOpening, false, false, 1);
    }
    cab.ResetFilterWheel();
    CBDialog::OnDestroy();
}

void CSettings_Filters::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    DragSettingsWindow(this, point);
}

// ================================================================ audit-mode page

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
    CBDialog::OnInitDialog();
    CheckDlgButton(int(IDC_ACTIVE), m_bActive ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL CSettings_CFR21::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_ACTIVE && HIWORD(wParam) == BN_CLICKED) {
        OnActiveClicked();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

bool CSettings_CFR21::CheckAdministrator(const QString& folder)
{
    CCFR21_LoginUserList users;
    if (!users.Load(folder, false) || users.GetCount() == 0)
        return false;
    const QString administrator = users.GetAt(0)->m_strName;
    if (SettingsPrompts().askAdministratorPassword)
        return SettingsPrompts().askAdministratorPassword(folder, administrator);
    CCFR21_GetPasswordDlg prompt(CountedPasswordCheck(folder, administrator, PasswordPurpose::AdministratorPrompt),
                                 this);
    return prompt.DoModal() == IDOK;
}

void CSettings_CFR21::LogAction(int32_t code)
{
    // The activity log of the folder in force before this window.
    CTessaroApp* app = GetTessaroApp();
    const QString folder = app ? app->m_strCfr21Path : QString();
    QString user = QStringLiteral("Admin");
    CCFR21_LoginUserList users;
    if (users.Load(folder, false) && users.GetCount() > 0)
        user = users.GetAt(0)->m_strName;
    const CCFR21_ActivityLog entry(user, QDateTime::currentSecsSinceEpoch(), code,
                                   app ? app->GetCabinetTitle() : QString(), app ? app->GetVersionText() : QString(),
                                   QString());
    CCFR21_ActivityLogList::AppendEntry(folder, entry);
}

void CSettings_CFR21::OnActiveClicked()
{
    const bool ticked = IsDlgButtonChecked(int(IDC_ACTIVE)) == BST_CHECKED;
    if (ticked) {
        // The mode holds only with the computer's audit configuration (its site
        // key and policy): without it the switch is refused, with the reason.
        if (const QString problem = AuditConfigProblem(); !problem.isEmpty()) {
            CheckDlgButton(int(IDC_ACTIVE), BST_UNCHECKED);
            LogAction(10);
            m_bActive = false;
            AfxMessageBox(QStringLiteral("The audit mode cannot be turned on: %1.").arg(problem), MB_ICONSTOP);
            return;
        }
        QString chosen;
        bool ok;
        if (SettingsPrompts().chooseUserDefinitionFile) {
            ok = SettingsPrompts().chooseUserDefinitionFile(m_strFolder, chosen);
        } else {
            CFileDialogRequest request;
            request.open = true;
            request.initialFolder = m_strFolder;
            request.fileName = QStringLiteral("UserDefinition");
            request.defaultExt = QStringLiteral(".C21");
            request.filter = QStringLiteral("CFR21 User definition file (*%1)|*%1||").arg(QStringLiteral(".C21"));
            request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST;
            CFileDialogAnswer answer;
            ok = CommonDialogService().File(request, answer) && !answer.paths.isEmpty();
            if (ok)
                chosen = answer.paths.front();
        }
        if (ok) {
            QString folder = QFileInfo(chosen).absolutePath();
            while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
                folder.chop(1);
            m_strFolder = folder;
        }
        if (!ok || !CheckAdministrator(m_strFolder)) {
            CheckDlgButton(int(IDC_ACTIVE), BST_UNCHECKED);
            LogAction(10);
        } else {
            LogAction(8);
        }
    } else {
        if (!CheckAdministrator(m_strFolder)) {
            LogAction(11);
            CheckDlgButton(int(IDC_ACTIVE), BST_CHECKED);
        } else {
            LogAction(9);
        }
    }
    m_bActive = IsDlgButtonChecked(int(IDC_ACTIVE)) == BST_CHECKED;
}

void CSettings_CFR21::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    DragSettingsWindow(this, point);
}
