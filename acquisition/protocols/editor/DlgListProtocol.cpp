/*
 * Fills a pop-up grid from one of the application's two configuration lists and lets the user
 * pick, edit, create or delete an entry. One mode flag decides which list, selection index and
 * preview the handlers work on. Grid row, visible index and selection are tied together: visible
 * index n sits in row n + 1, below the header. A click moves the selection and loads that entry's
 * file into the preview, which is what the editor receives. Edit, New and Delete set the index in
 * the shared CAppHome object, reload the list and call FillList, which takes the selections from
 * that object again.
 */
#include "acquisition/protocols/editor/DlgListProtocol.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/app/Util.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/ProtocolEditing.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/services/Services.h"

#include <QFile>

#include <algorithm>

using oz::protocols::ApplicationPanelEnv;
using oz::protocols::MayChangeApplications;
using oz::protocols::ProtocolCabinet;
using oz::protocols::ProtocolHome;

IMPLEMENT_DYNAMIC(CDlgListProtocol, CBDialog)

namespace {

constexpr UINT kBitmapActiveMode = 651, kBitmapOtherMode = 650;
constexpr int kNameColumnWidth = 162, kShortListNameWidth = 179, kNarrowestNameWidth = 100;

// True for modes 2, 3 and 4, both ends included. OnEdit and OnNew use it to decide whether a
// single-image protocol opens in the editor.
bool IsAutoAcquisitionMode(const CAcqProtocol& protocol)
{
    const int32_t mode = protocol.GetAcquisitionMode();
    return mode >= 2 && mode <= 4;
}

// An empty path passes, because an entry may have no file behind it. A path that is given must
// lead to a file that exists and has content.
bool IsUsableFile(const QString& file)
{
    return file.isEmpty() || CUtil::FileExistsNotEmpty(file);
}

} // namespace

CDlgListProtocol::CDlgListProtocol(CWnd* pParent)
    : CBDialog(IDD, pParent, 220), m_cellBack(oz::protocols::ResourceColour(453)), m_gridBack(oz::protocols::ResourceColour(630)),
      m_cellText(oz::protocols::ResourceColour(452))
{
    SetBackgroundBitmap(818);
    CAppHome* home = ProtocolHome();
    m_bSingleMode = !(home && home->m_bMetaConfigUsed);
    // The selections start on the entries in use, so that the first filling
    // checks the application's own entry.
    if (home) {
        // OnNew sets the index in use to -1 while an entry is being created; the clamp turns such
        // a value into 0, the first entry.
        m_nSelection = std::max(0, home->m_nCurrentConfig);
        m_nMetaSelection = std::max(0, home->m_nCurrentMetaConfig);
    }
}

BOOL CDlgListProtocol::CreatePopup(CWnd* pPanel, int x, int y)
{
    m_pParentWnd = pPanel;
    const BOOL created = Create(IDD, pPanel);
    if (created) {
        CCabinetAccess& cab = ProtocolCabinet();
        // Multiple-image mode needs both the type 12 camera and lighting control. Without them the
        // mode is forced to single before FillList runs, since FillList picks its list by that
        // flag.
        const bool multipleOffered = cab.IsCameraType12() && cab.HasLightingControl();
        if (!multipleOffered)
            m_bSingleMode = true;
        FillList();
        CRect r;
        GetWindowRect(&r);
        MoveWindow(x, y, r.Width(), r.Height());
        m_pNotify = pPanel;
        // The mode buttons are placed from the grid's top left corner, so its screen rectangle is
        // first converted to the dialog's client coordinates, which MoveWindow expects for child
        // windows.
        CRect grid;
        m_grid.GetWindowRect(&grid);
        ScreenToClient(&grid);
        PlaceModeButtons(grid.left, grid.top);
        if (!multipleOffered && m_multiple.GetSafeHwnd())
            m_multiple.ShowWindow(SW_HIDE);
    }
    ShowWindowIfChanged(this, SW_SHOW);
    return created;
}

BOOL CDlgListProtocol::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_grid.CreateInPlaceOf(*this, IDC_GRID);
    // The buttons are bound here by hand. StyleModeButton and PlaceModeButtons skip a button that
    // has no window, so this must happen before CreatePopup places them.
    CDataExchange dx(this, FALSE);
    DDX_Control(&dx, IDC_OK, m_ok);
    DDX_Control(&dx, IDC_SINGLE, m_single);
    DDX_Control(&dx, IDC_MULTIPLE, m_multiple);
    return TRUE;
}

// Returns null when there is no application object; callers must check. The pointer refers to a
// list owned by that object and changes with the mode.
CListUserConfig* CDlgListProtocol::CurrentList() const
{
    CAppHome* home = ProtocolHome();
    if (!home)
        return nullptr;
    return m_bSingleMode ? &home->m_userConfigs : &home->m_metaConfigs;
}

// Row 0 is the header, so a selection of -1, which callers turn into row 0, leaves the highlight
// alone, as does a row past the end. The range covers columns 0 to 2; the hidden index column
// stays out.
void CDlgListProtocol::SelectRow(int row)
{
    if (row < 1 || row >= m_grid.GetRowCount())
        return;
    m_grid.SetSelectedRange(row, 0, row, 2);
    m_grid.SetFocusCell(-1, -1);
}

// Must follow each change of selection, because EditPreview hands the preview to the editor and
// does not read the entry's file again.
void CDlgListProtocol::LoadPreview(int visible)
{
    CListUserConfig* list = CurrentList();
    if (!list)
        return;
    const QString file = list->GetConfigFile(visible);
    if (m_bSingleMode)
        m_preview.LoadFromFile(file);
    else
        m_previewMeta.LoadFromFile(file);
}

void CDlgListProtocol::FillList()
{
    CAppHome* home = ProtocolHome();
    CListUserConfig* list = CurrentList();
    if (!home || !list || !m_grid.GetSafeHwnd())
        return;
    // 1-2. Shape and header.
    const int rowCount = list->CountVisible(false) + 1;
    m_grid.SetRowCount(rowCount);
    m_grid.SetFixedRowCount(1);
    m_grid.SetColumnCount(4);
    m_grid.SetEditable(false);
    m_grid.SetItemText(0, 0, QString());
    m_grid.SetItemText(0, 1, oz::toolkit::LoadText(271));
    m_grid.SetItemText(0, 2, oz::toolkit::LoadText(272));
    m_grid.SetColumnWidth(3, 0);
    m_grid.SetColumnWidth(1, kNameColumnWidth);

    // 3. One row per entry that suits this cabinet; the others get no visible index.
    int r = 1;
    // r advances only for entries that are shown, so the hidden column counts without gaps. With
    // entries A, B and C, where B belongs to another cabinet, A gets row 1 and index 0, and C gets
    // row 2 and index 1.
    for (int i = 0; i < list->GetCount(); ++i) {
        CUserConfigDef* entry = list->GetAt(i);
        if (entry->m_removed)
            continue;
        if (!home->IsConfigForThisCabinet(entry->m_name)) {
            entry->m_shown = false;
            continue;
        }
        if (r >= m_grid.GetRowCount())
            m_grid.SetRowCount(r + 1);
        oz::protocols::SetAvatarCell(m_grid, r, 0, entry->m_avatar, m_cellBack);
        m_grid.SetItemText(r, 1, entry->m_name);
        m_grid.SetItemText(r, 2, entry->m_userName);
        m_grid.SetItemText(r, 3, QString::number(r - 1));
        ++r;
    }
    // 4. The rows of hidden entries go; the entry in use must still load.
    if (r != m_grid.GetRowCount())
        m_grid.SetRowCount(r);
    // This concerns the single-image entry in either mode. It has to come before the selections
    // are copied below, because an unusable file sets the index in use back to 0.
    const QString currentFile = home->m_userConfigs.GetConfigFile(home->m_nCurrentConfig);
    if (IsUsableFile(currentFile)) {
        if (home->m_pProtocol && !home->m_pProtocol->LoadFromFile(currentFile))
            home->RemoveCurrentUserConfig();
    } else {
        home->m_nCurrentConfig = 0;
    }
    // 5. The selections follow the application; the preview holds the selected entry.
    m_nSelection = home->m_nCurrentConfig;
    m_nMetaSelection = home->m_nCurrentMetaConfig;
    SelectRow(Selection() + 1);
    LoadPreview(Selection());
    // 6. A short list gets a wider name column; no horizontal scrolling while it can be helped.
    if (m_grid.GetRowCount() < 7)
        m_grid.SetColumnWidth(1, kShortListNameWidth);
    CRect client;
    m_grid.GetClientRect(&client);
    // Narrows the name column one pixel at a time. If the content is 12 pixels too wide at 179,
    // the loop ends at 167; the limit of 100 ends it even when the grid still doesn't fit.
    while (m_grid.GetVirtualWidth() > client.Width() && m_grid.GetColumnWidth(1) > kNarrowestNameWidth)
        m_grid.SetColumnWidth(1, m_grid.GetColumnWidth(1) - 1);
    m_grid.Invalidate();
}

void CDlgListProtocol::StyleModeButton(CButtonST& button, UINT nBitmap)
{
    if (!button.GetSafeHwnd())
        return;
    const COLORREF key = oz::protocols::ResourceColour(147);
    // Both button states get the same bitmap, so the face shows the mode and does not change under
    // the mouse. The colours are set without repainting; the Invalidate at the end draws
    // everything once.
    button.SetBitmaps(nBitmap, key, nBitmap, key);
    button.DrawBorder(FALSE, FALSE);
    const COLORREF text = oz::protocols::ResourceColour(449);
    for (int state : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(state, text, FALSE);
    button.SetOwnFont(11, true);
    button.SetCaptionOverFace(true);
    button.Invalidate();
}

// Takes the grid's top left corner and stands the buttons on its upper edge, side by side. With
// the corner at (10, 60) and buttons of 80 by 24, they land at (10, 36) and (90, 36).
void CDlgListProtocol::PlaceModeButtons(int x, int y)
{
    StyleModeButton(m_single, m_bSingleMode ? kBitmapActiveMode : kBitmapOtherMode);
    StyleModeButton(m_multiple, m_bSingleMode ? kBitmapOtherMode : kBitmapActiveMode);
    if (!m_single.GetSafeHwnd() || !m_multiple.GetSafeHwnd())
        return;
    CRect single, multiple;
    m_single.GetWindowRect(&single);
    m_multiple.GetWindowRect(&multiple);
    m_single.MoveWindow(x, y - single.Height(), single.Width(), single.Height());
    m_multiple.MoveWindow(x + single.Width(), y - multiple.Height(), multiple.Width(), multiple.Height());
}

// The list's OK and Cancel buttons carry their own IDs instead of IDOK and IDCANCEL, so the
// standard dialog handling would not lead them to these handlers.
BOOL CDlgListProtocol::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_OK: OnOK(); return TRUE;
        case IDC_EDIT: OnEdit(); return TRUE;
        case IDC_CANCEL_LIST: OnCancelList(); return TRUE;
        case IDC_DELETE: OnDelete(); return TRUE;
        case IDC_SINGLE: OnSingleImage(); return TRUE;
        case IDC_MULTIPLE: OnMultipleImages(); return TRUE;
        case IDC_NEW: OnNew(); return TRUE;
        default: break;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

BOOL CDlgListProtocol::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The sender and code are checked before the cast to NM_GRIDVIEW, since other notifications
    // need not carry that larger structure.
    if (hdr && hdr->idFrom == IDC_GRID && hdr->code == NM_CLICK) {
        OnGridClick(reinterpret_cast<const NM_GRIDVIEW*>(lParam)->iRow);
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CBDialog::OnNotify(wParam, lParam, pResult);
}

void CDlgListProtocol::OnGridClick(int row)
{
    // A click on the header or outside the rows only restores the highlight of the selected entry.
    if (row < 1) {
        SelectRow(Selection() + 1);
        return;
    }
    if (!MayChangeApplications())
        return;
    CListUserConfig* list = CurrentList();
    if (!list)
        return;
    const int n = m_grid.GetItemText(row, 3).toInt();
    // Clicking the entry that is already selected counts as OK, so a first click selects and a
    // second one confirms.
    if (n == Selection()) {
        OnOK();
        return;
    }
    if (IsUsableFile(list->GetConfigFile(n))) {
        Selection() = n;
        SelectRow(row);
        LoadPreview(n);
    } else {
        oz::MessageBoxService().Show({oz::toolkit::LoadText(273), QStringLiteral("Acquisition software"), MB_OK, 273});
        SelectRow(Selection() + 1);
    }
}

// Does not store the chosen index in the application object; the selection stays readable through
// GetSelection and GetMetaSelection. Only the mode is recorded before the message is posted.
void CDlgListProtocol::OnOK()
{
    CAppHome* home = ProtocolHome();
    CListUserConfig* list = CurrentList();
    if (!home || !list || !MayChangeApplications())
        return;
    const QString file = list->GetConfigFile(Selection());
    // Entry 0 may be confirmed without a file; any other entry needs one.
    if (Selection() != 0 && file.isEmpty())
        return;
    if (m_bSingleMode) {
        if (home->m_filters.IsIdForm()) {
            // The check loads the file into a temporary object, so the preview stays as it is. If
            // the protocol still needs a filter definition, the editor opens and nothing is
            // posted; the user has to confirm again afterwards.
            CAcqProtocol temp;
            temp.LoadFromFile(file);
            if (temp.NeedsFilterDefinition()) {
                OnEdit();
                return;
            }
        }
    } else {
        CMetaProtocol temp;
        temp.LoadFromFile(file);
        if (temp.NeedsEditing()) {
            OnEdit();
            return;
        }
    }
    home->m_bMetaConfigUsed = !m_bSingleMode;
    if (m_pNotify)
        m_pNotify->PostMessage(WM_SELECT_APPLICATION, 0, 0);
}

// Posts the same message as OnOK, but first returns the selection to the entry in use and leaves
// the recorded mode unchanged.
void CDlgListProtocol::OnCancelList()
{
    CAppHome* home = ProtocolHome();
    CListUserConfig* list = CurrentList();
    if (!home || !list)
        return;
    const int current = m_bSingleMode ? home->m_nCurrentConfig : home->m_nCurrentMetaConfig;
    Selection() = current;
    if (current != 0 && list->GetConfigFile(current).isEmpty())
        return;
    if (m_pNotify)
        m_pNotify->PostMessage(WM_SELECT_APPLICATION, 0, 0);
}

// The editor works on its own copy, so the preview changes only after IDOK. OnNew depends on this
// copying back, because it looks up the new entry by the preview's name.
intptr_t CDlgListProtocol::EditPreview()
{
    if (m_bSingleMode) {
        CDlgEditProtocol editor(&m_preview, this);
        const intptr_t result = oz::protocols::RunEditor(editor);
        if (result == IDOK) {
            m_preview.CopyFrom(editor.GetWorkingProtocol());
            m_preview.SetExposureTime(editor.GetWorkingProtocol().GetExposureTime());
        }
        return result;
    }
    CDlgEditProtocol editor(&m_previewMeta, this);
    const intptr_t result = oz::protocols::RunEditor(editor);
    if (result == IDOK)
        m_previewMeta.CopyFrom(editor.GetWorkingMeta());
    return result;
}

void CDlgListProtocol::OnEdit()
{
    CAppHome* home = ProtocolHome();
    if (!home || !MayChangeApplications())
        return;
    if (auto& kill = ApplicationPanelEnv().killThreeDViewTimer)
        kill();
    if (m_bSingleMode) {
        // RemoveCurrentUserConfig takes no argument and works on the entry in use, so the index
        // must point to the selected entry first.
        home->m_nCurrentConfig = m_nSelection;
        if (IsAutoAcquisitionMode(m_preview) || m_nSelection == 0)
            EditPreview();
        else
            home->RemoveCurrentUserConfig();
        // FillList overwrites m_nSelection and may reset the index in use to 0, so the value is
        // kept in a local and written back both before and after the refill.
        const int selection = m_nSelection;
        home->LoadUserConfigList();
        home->m_nCurrentConfig = selection;
        FillList();
        home->m_nCurrentConfig = selection;
        return;
    }
    const int remembered = home->m_nCurrentMetaConfig;
    // The selected entry becomes the current one only for the edit and the refill, so that
    // FillList selects it; the remembered index is put back at the end.
    home->m_nCurrentMetaConfig = m_nMetaSelection;
    if (ProtocolCabinet().IsCameraType12() || m_nMetaSelection == 0)
        EditPreview();
    else
        home->RemoveCurrentMetaConfig();
    home->LoadMetaConfigList();
    FillList();
    home->m_nCurrentMetaConfig = remembered;
}

void CDlgListProtocol::OnNew()
{
    CAppHome* home = ProtocolHome();
    if (!home || !MayChangeApplications())
        return;
    if (m_bSingleMode) {
        const int s = m_nSelection;
        // -1 marks an entry that is not in the list yet. It also tells, after the editor closes,
        // whether the index still has to be found.
        home->m_nCurrentConfig = -1;
        m_preview.SetDefaults(1, false);
        intptr_t result = IDCANCEL;
        if (IsAutoAcquisitionMode(m_preview) || m_nSelection == 0)
            result = EditPreview();
        if (result != IDOK)
            home->m_nCurrentConfig = s;
        const int afterEdit = home->m_nCurrentConfig;
        home->LoadUserConfigList();
        // If the editor was confirmed and the index is still -1, the entry is looked up by name in
        // the reloaded list. After a cancel with selection 2, afterEdit is 2 and is used directly.
        home->m_nCurrentConfig = afterEdit == -1 ? home->m_userConfigs.FindByName(m_preview.GetName()) : afterEdit;
        FillList();
        home->m_nCurrentConfig = s;
        return;
    }
    const int m = home->m_nCurrentMetaConfig;
    home->m_nCurrentMetaConfig = -1;
    m_previewMeta.SetDefaults();
    intptr_t result = IDCANCEL;
    if (ProtocolCabinet().IsCameraType12() || m_nMetaSelection == 0)
        result = EditPreview();
    if (result != IDOK)
        home->m_nCurrentMetaConfig = m;
    // Same lookup as in single-image mode, but here the index found stays the one in use after the
    // refill.
    const int afterEdit = home->m_nCurrentMetaConfig;
    home->LoadMetaConfigList();
    home->m_nCurrentMetaConfig =
        afterEdit == -1 ? home->m_metaConfigs.FindByName(m_previewMeta.GetName()) : afterEdit;
    FillList();
}

void CDlgListProtocol::OnDelete()
{
    CAppHome* home = ProtocolHome();
    CListUserConfig* list = CurrentList();
    if (!home || !list || !MayChangeApplications())
        return;
    const int answer = oz::MessageBoxService().Show(
        {oz::toolkit::LoadText(592), home->GetCabinetName(), MB_ICONQUESTION | MB_YESNO, 592});
    if (answer != IDYES)
        return;
    int& selection = Selection();
    // The path must be read before RemoveAt, while the index still refers to the entry being
    // deleted.
    const QString file = list->GetConfigFile(selection);
    if (!file.isEmpty()) {
        if (m_bSingleMode)
            CAppHome::ClearReadOnlyIfExists(file);
        QFile::remove(file);
    }
    list->RemoveAt(selection);
    int32_t& current = m_bSingleMode ? home->m_nCurrentConfig : home->m_nCurrentMetaConfig;
    // The entry in use keeps its place in the list: deleting it or one in
    // front of it moves the index one back.
    if (current >= selection)
        current = std::max(0, current - 1);
    // A temporary value: FillList replaces it with the index in use once the list is reloaded.
    selection = 0;
    if (m_bSingleMode) {
        // Saving comes before reloading, otherwise the reload would bring the deleted entry back.
        home->SaveUserConfigList();
        home->LoadUserConfigList();
    } else {
        home->SaveMetaConfigList();
        home->LoadMetaConfigList();
    }
    FillList();
}

// The flag must change before FillList, which reads it to choose the list. The refill sets both
// selections to the entries in use, so a row picked but not confirmed is forgotten when the mode
// changes.
void CDlgListProtocol::SwitchMode(bool single)
{
    if (single == m_bSingleMode)
        return;
    m_bSingleMode = single;
    StyleModeButton(m_single, single ? kBitmapActiveMode : kBitmapOtherMode);
    StyleModeButton(m_multiple, single ? kBitmapOtherMode : kBitmapActiveMode);
    m_grid.SetRowCount(0);
    m_grid.UpdateWindow();
    m_grid.Invalidate();
    FillList();
}

void CDlgListProtocol::OnSingleImage()
{
    SwitchMode(true);
}

void CDlgListProtocol::OnMultipleImages()
{
    SwitchMode(false);
}
