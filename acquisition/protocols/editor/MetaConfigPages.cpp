/*
 * Runs two dialog pages that edit a CMetaProtocol in place: one chooses up to three applications
 * with their exposure modes, the other the post-process function and the role of each image.
 * CreatePage builds and fills a page, after which OnCommand and OnNotify turn control events into
 * changes of the record and redraw from it. User edits ask MayChange first. The combo boxes are
 * separate windows lying over grid rows, so the code places, shows and raises them itself. Later
 * events follow the stored record pointer, so the record has to stay alive while the page is in
 * use.
 */
#include "acquisition/protocols/editor/MetaConfigPages.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/FilterList.h"
#include "acquisition/app/UserConfigList.h"
#include "acquisition/app/Util.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/protocols/editor/ProtocolPage.h"
#include "platform/services/Services.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinMessages.h"

#include <QComboBox>

#include <algorithm>

IMPLEMENT_DYNAMIC(CMetaConfigPage, CBDialog)
IMPLEMENT_DYNAMIC(CMetaConfig_Protocol, CMetaConfigPage)
IMPLEMENT_DYNAMIC(CMetaConfig_PostProcess, CMetaConfigPage)

using oz::protocols::ProtocolHome;
using oz::protocols::ResourceColour;

namespace {

constexpr int kNameWidth = 162, kShortListNameWidth = 179, kNarrowestNameWidth = 100;
constexpr int kImageColumnWidth = 80;
// The exposure modes in the order of the combo box entries.
constexpr int32_t kEntryModes[] = {3, 0, 1, 2};

QString LoadText(uint32_t number)
{
    return oz::toolkit::LoadText(number);
}

// The notification of a grid click.
bool IsGridClick(LPARAM lParam, int id, int& row)
{
    // The common header is checked first, since only a notification with this id and code may be
    // read as the larger NM_GRIDVIEW. On false, row keeps the caller's value.
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || int(hdr->idFrom) != id || hdr->code != NM_CLICK)
        return false;
    row = reinterpret_cast<const NM_GRIDVIEW*>(lParam)->iRow;
    return true;
}

// Places a control over a grid row: x from the grid's left edge, its own height.
void PlaceOnRow(CWnd& page, CGridCtrl& grid, CWnd* control, int row, int x, int dy, int width)
{
    CRect cell, gridRect, own;
    if (!control || !grid.GetCellRect(row, 0, &cell))
        return;
    // MoveWindow needs the page's client coordinates, hence the conversion of the grid's
    // rectangle. The control's own rectangle stays in screen coordinates because only its height
    // is used.
    grid.GetWindowRect(&gridRect);
    page.ScreenToClient(&gridRect);
    control->GetWindowRect(&own);
    control->MoveWindow(gridRect.left + x, gridRect.top + cell.top + dy, width, own.Height());
}

} // namespace

// ---------------------------------------------------------------- common

CMetaConfigPage::CMetaConfigPage(UINT nIDTemplate, CWnd* pParent)
    : CBDialog(nIDTemplate, pParent, 220), m_headerBack(ResourceColour(453)), m_tableBack(ResourceColour(630)),
      m_cellText(ResourceColour(452))
{
}

BOOL CMetaConfigPage::CreateOn(int left, int top, int right, int bottom, CMetaProtocol* meta, CWnd* parent)
{
    // Set before Create, which already sends messages to the new window, so that handlers running
    // during creation find the record and the parent.
    m_pMeta = meta;
    m_pParentWnd = parent;
    if (!CDialog::Create(GetTemplateId(), parent))
        return FALSE;
    MoveWindow(left, top, right - left, bottom - top, TRUE);
    // The title is attached only if the template has one, because DDX_Control needs an existing
    // control.
    if (GetDlgItem(IDC_TITLE)) {
        CDataExchange dx(this, FALSE);
        DDX_Control(&dx, IDC_TITLE, m_title);
        m_title.SetTextColor(ResourceColour(153));
        m_title.SetFont(14, true);
    }
    return TRUE;
}

void CMetaConfigPage::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    if (CWnd* parent = GetParent())
        DragByCaption(*this, *parent, point);
}

void CMetaConfigPage::ShowItem(int id, bool show)
{
    if (CWnd* w = GetDlgItem(id))
        ShowWindowIfChanged(w, show ? SW_SHOW : SW_HIDE);
}

// The gate for user edits on both pages. A combo box or radio button has already changed on screen
// when the edit is refused, so its handler has to set it back from the record.
bool CMetaConfigPage::MayChange()
{
    return oz::protocols::MayChangeApplications();
}

void CMetaConfigPage::Message(uint32_t text)
{
    CAppHome* home = ProtocolHome();
    oz::MessageBoxService().Show({LoadText(text), home ? home->GetCabinetName() : QString(), MB_OK, UINT(text)});
}

// ---------------------------------------------------------------- applications and images

CMetaConfig_Protocol::CMetaConfig_Protocol(CWnd* pParent) : CMetaConfigPage(IDD, pParent) {}

// The result is the position in kEntryModes, so mode 3 is entry 0 and mode 0 is entry 1. A mode
// outside the table gives -1, on which FillImageRow hides the combo box.
int CMetaConfig_Protocol::ModeToEntry(int32_t mode)
{
    for (int e = 0; e < 4; ++e)
        if (kEntryModes[e] == mode)
            return e;
    return -1;
}

int32_t CMetaConfig_Protocol::EntryToMode(int entry)
{
    return entry >= 0 && entry < 4 ? kEntryModes[entry] : -1;
}

// Images count from 1 here, and the three ids have to be consecutive for the sum to reach the
// right control.
CComboBox* CMetaConfig_Protocol::ModeCombo(int image)
{
    return image >= 1 && image <= 3 ? dynamic_cast<CComboBox*>(GetDlgItem(IDC_MODE1 + image - 1)) : nullptr;
}

BOOL CMetaConfig_Protocol::CreatePage(int left, int top, int right, int bottom, CMetaProtocol* meta, CWnd* parent)
{
    if (!CreateOn(left, top, right, bottom, meta, parent))
        return FALSE;
    CDataExchange dx(this, FALSE);
    DDX_Control(&dx, IDC_ADD, m_add);
    DDX_Control(&dx, IDC_REMOVE, m_remove);
    const COLORREF key = ResourceColour(147);
    for (CButtonST* button : {&m_add, &m_remove}) {
        StyleBitmapButton(*button, 685, ResourceColour(456), key);
        button->SetOwnFont(20, true);
    }
    m_applications.CreateInPlaceOf(*this, IDC_APPLICATIONS);
    m_images.CreateInPlaceOf(*this, IDC_IMAGES);
    // The entries have to exist before RefreshImages, which selects one of them in each used row.
    for (int image = 1; image <= 3; ++image)
        if (CComboBox* combo = ModeCombo(image)) {
            combo->ResetContent();
            for (int32_t mode : kEntryModes)
                combo->AddString(CMetaProtocol::GetExposureModeText(mode));
        }
    FillApplications();
    RefreshImages();
    CheckAfterChange();
    // The combo boxes overlap the image grid and have to lie above it. The flags limit the call to
    // the stacking order.
    for (int image = 1; image <= 3; ++image)
        if (CComboBox* combo = ModeCombo(image))
            combo->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

void CMetaConfig_Protocol::FillApplications()
{
    CAppHome* home = ProtocolHome();
    CGridCtrl& grid = m_applications;
    grid.SetEditable(false);
    grid.SetColumnCount(4);
    // Cutting the grid down to its header drops the rows of an earlier fill, since RemoveFrom
    // calls this again.
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetItemText(0, 1, LoadText(271));
    grid.SetItemText(0, 2, LoadText(272));
    for (int c = 0; c < 4; ++c)
        grid.SetItemBkColour(0, c, m_headerBack);
    int visible = 0;
    if (home)
        for (int i = 0; i < home->m_userConfigs.GetCount(); ++i) {
            const CUserConfigDef* entry = home->m_userConfigs.GetAt(i);
            // Skipped entries get no number, so the zero-width column 3 counts the shown
            // applications from 0. With the second of three entries removed, rows 1 and 2 hold 0
            // and 1. OnApplicationClick passes this number to GetConfigFile and relies on the row
            // being the number plus 1 when it restores a selection.
            if (entry->m_removed || !entry->m_shown)
                continue;
            const int row = grid.GetRowCount();
            grid.SetRowCount(row + 1);
            oz::protocols::SetAvatarCell(grid, row, 0, entry->m_avatar, m_tableBack);
            grid.SetItemText(row, 1, entry->m_name);
            grid.SetItemText(row, 2, entry->m_userName);
            grid.SetItemText(row, 3, QString::asprintf("%d", visible++));
            for (int c = 1; c < 4; ++c)
                grid.SetItemBkColour(row, c, m_tableBack);
        }
    grid.SetColumnWidth(3, 0);
    // Up to eight applications plus the header get the wider column. The loop below then narrows
    // it pixel by pixel until the grid fits its client width, or stops at 100 even if it still
    // does not fit.
    grid.SetColumnWidth(1, grid.GetRowCount() < 10 ? kShortListNameWidth : kNameWidth);
    CRect client;
    grid.GetClientRect(&client);
    while (grid.GetVirtualWidth() > client.Width() && grid.GetColumnWidth(1) > kNarrowestNameWidth)
        grid.SetColumnWidth(1, grid.GetColumnWidth(1) - 1);
    grid.Invalidate();
}

void CMetaConfig_Protocol::FillImageRow(int row)
{
    CGridCtrl& grid = m_images;
    CComboBox* combo = ModeCombo(row);
    QString file;
    int32_t mode = -1;
    // Grid rows count from 1 below the header, while GetItem counts from 0. A row without an image
    // is emptied and loses its combo box, so the same call serves for filling and for clearing.
    if (!m_pMeta || !m_pMeta->GetItem(row - 1, file, mode)) {
        grid.SetItemText(row, 0, QString());
        grid.SetItemText(row, 1, QString());
        if (combo)
            ShowWindowIfChanged(combo, SW_HIDE);
        return;
    }
    // GetItem yields the file and the mode only, so the application is loaded at each refill to
    // show its name.
    CAcqProtocol application;
    application.LoadFromFile(file);
    grid.SetItemText(row, 0, QStringLiteral("%1 %2").arg(LoadText(665)).arg(row));
    grid.SetItemText(row, 1, application.GetName());
    if (!combo)
        return;
    const int entry = ModeToEntry(mode);
    if (entry < 0) {
        ShowWindowIfChanged(combo, SW_HIDE);
        return;
    }
    combo->SetCurSel(entry);
    PlaceOnRow(*this, grid, combo, row, grid.GetColumnWidth(0) + grid.GetColumnWidth(1) + 4, 0, kModeComboWidth);
    ShowWindowIfChanged(combo, SW_SHOW);
}

void CMetaConfig_Protocol::RefreshImages()
{
    CGridCtrl& grid = m_images;
    if (!grid.GetSafeHwnd())
        return;
    grid.SetEditable(false);
    grid.SetColumnCount(2);
    grid.SetRowCount(4);
    grid.SetFixedRowCount(1);
    grid.SetColumnWidth(0, kImageColumnWidth);
    grid.SetColumnWidth(1, kNameWidth);
    grid.SetItemText(0, 0, LoadText(662));
    grid.SetItemText(0, 1, LoadText(271));
    for (int c = 0; c < 2; ++c) {
        grid.SetItemBkColour(0, c, m_headerBack);
        for (int r = 1; r < 4; ++r)
            grid.SetItemBkColour(r, c, m_tableBack), grid.SetItemFgColour(r, c, m_cellText);
    }
    for (int row = 1; row <= 3; ++row)
        FillImageRow(row);
    // The selection comes last, once the rows are set up again; a stored -1 clears it.
    SelectImageRow(m_nSelectedImage);
    grid.Invalidate();
}

void CMetaConfig_Protocol::SelectImageRow(int row)
{
    // Counts images from 1, with -1 for none, unlike m_nSelectedApplication, which counts
    // applications from 0.
    m_nSelectedImage = row >= 1 && row <= 3 ? row : -1;
    if (m_nSelectedImage < 0)
        m_images.ClearSelection();
    else
        m_images.SetSelectedRange(row, 0, row, 1);
    m_images.Invalidate();
}

void CMetaConfig_Protocol::OnApplicationClick(int row)
{
    if (!MayChange())
        return;
    // A click on the header puts the old selection back; the + 1 steps over the header row.
    if (row <= 0) {
        if (m_nSelectedApplication >= 0)
            m_applications.SetSelectedRange(m_nSelectedApplication + 1, 0, m_nSelectedApplication + 1, 3);
        return;
    }
    CAppHome* home = ProtocolHome();
    if (!home || row >= m_applications.GetRowCount())
        return;
    const int position = m_applications.GetItemText(row, 3).toInt();
    const QString file = home->m_userConfigs.GetConfigFile(position);
    // A refused file leaves m_nSelectedApplication and m_selectedFile as they were, so OnAdd goes
    // on using the former choice.
    if (!file.isEmpty() && !CUtil::FileExistsNotEmpty(file)) {
        Message(273);
        if (m_nSelectedApplication >= 0)
            m_applications.SetSelectedRange(m_nSelectedApplication + 1, 0, m_nSelectedApplication + 1, 3);
        else
            m_applications.ClearSelection();
        return;
    }
    m_nSelectedApplication = position;
    m_selectedFile = file;
    m_applications.SetSelectedRange(row, 0, row, 3);
}

void CMetaConfig_Protocol::OnImageClick(int row)
{
    if (!MayChange() || !m_pMeta)
        return;
    if (row <= 0) {
        SelectImageRow(m_nSelectedImage);
        return;
    }
    const int count = m_pMeta->GetImageCount();
    // A click below the last image goes to the first free row: with one image, a click on row 3
    // selects row 2.
    SelectImageRow(row <= count ? row : std::min(count + 1, 3));
}

void CMetaConfig_Protocol::OnAdd()
{
    if (!m_pMeta || !MayChange())
        return;
    if (m_nSelectedApplication < 0) {
        Message(664);
        return;
    }
    // In a full list the application takes the place of the selected image's file, whose mode and
    // role stay as they are. Otherwise it is appended, whichever row is selected.
    if (m_pMeta->GetImageCount() >= CMetaProtocol::kMaxImages) {
        if (m_nSelectedImage < 1) {
            Message(825);
            return;
        }
        m_pMeta->GetImageList()[size_t(m_nSelectedImage - 1)].file = m_selectedFile;
        FillImageRow(m_nSelectedImage);
    } else {
        // Counted before AddImage, so that it names the row of the image about to be appended.
        const int row = m_pMeta->GetImageCount() + 1;
        m_pMeta->AddImage(m_selectedFile);
        FillImageRow(row);
        SelectImageRow(row);
    }
    m_images.Invalidate();
    // This can take the image just added out again when the check reports it.
    CheckAfterChange();
}

void CMetaConfig_Protocol::RemoveFrom(int row)
{
    if (!m_pMeta || row < 1 || row > 3)
        return;
    auto& images = m_pMeta->GetImageList();
    auto& roles = m_pMeta->GetPostProcessRecord().roles;
    // Removes the image and all later ones from the end backwards: with three images and row 2,
    // images 3 and 2 go and image 1 stays. Each takes along the role at its index, if there is
    // one, so the remaining roles still match their images.
    while (int(images.size()) >= row) {
        const size_t last = images.size() - 1;
        images.pop_back();
        if (last < roles.size())
            roles.erase(roles.begin() + std::ptrdiff_t(last));
        if (CComboBox* combo = ModeCombo(int(last) + 1))
            ShowWindowIfChanged(combo, SW_HIDE);
    }
    FillApplications();
    RefreshImages();
}

void CMetaConfig_Protocol::OnRemove()
{
    if (m_nSelectedImage < 1 || !MayChange())
        return;
    RemoveFrom(m_nSelectedImage);
}

void CMetaConfig_Protocol::RemoveInvalidImage(int row)
{
    const CListFilter* filters = AppFilterList();
    // CheckAfterChange starts from row 0, which fails this range test, so nothing is removed
    // unless an image was reported. Outside the id form of the filter list a reported image stays
    // in the record.
    if (!filters || !filters->IsIdForm() || row < 1 || row > 3)
        return;
    SelectImageRow(row);
    RemoveFrom(row);
}

void CMetaConfig_Protocol::CheckAfterChange()
{
    if (!m_pMeta)
        return;
    int image = 0;
    m_pMeta->ReportInvalidImages(image);
    RemoveInvalidImage(image);
}

void CMetaConfig_Protocol::OnModeChosen(int image)
{
    CComboBox* combo = ModeCombo(image);
    if (!combo || !m_pMeta || image > m_pMeta->GetImageCount())
        return;
    const int32_t mode = EntryToMode(combo->GetCurSel());
    if (mode < 0)
        return;
    // The combo box already shows the new entry, so a refusal sets it back to the stored mode.
    if (!MayChange()) {
        combo->SetCurSel(ModeToEntry(m_pMeta->GetImageList()[size_t(image - 1)].mode));
        return;
    }
    m_pMeta->GetImageList()[size_t(image - 1)].mode = mode;
}

BOOL CMetaConfig_Protocol::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    const int code = int(HIWORD(wParam));
    if (id == IDC_ADD && code == BN_CLICKED) {
        OnAdd();
        return TRUE;
    }
    if (id == IDC_REMOVE && code == BN_CLICKED) {
        OnRemove();
        return TRUE;
    }
    if (id >= IDC_MODE1 && id <= IDC_MODE3 && code == CBN_SELCHANGE) {
        OnModeChosen(id - IDC_MODE1 + 1);
        return TRUE;
    }
    return CMetaConfigPage::OnCommand(wParam, lParam);
}

BOOL CMetaConfig_Protocol::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // IsGridClick writes the row only on a match, so the second test starts from an unchanged
    // value.
    int row = -1;
    if (IsGridClick(lParam, IDC_APPLICATIONS, row)) {
        OnApplicationClick(row);
    } else if (IsGridClick(lParam, IDC_IMAGES, row)) {
        OnImageClick(row);
    } else {
        return CMetaConfigPage::OnNotify(wParam, lParam, pResult);
    }
    if (pResult)
        *pResult = 0;
    return TRUE;
}

// ---------------------------------------------------------------- post-process

CMetaConfig_PostProcess::CMetaConfig_PostProcess(CWnd* pParent) : CMetaConfigPage(IDD, pParent) {}

// Rows count from 0 here, unlike the images of ModeCombo, and match the indexes of the roles.
CComboBox* CMetaConfig_PostProcess::RoleCombo(int row)
{
    return row >= 0 && row < 3 ? dynamic_cast<CComboBox*>(GetDlgItem(IDC_ROLE1 + row)) : nullptr;
}

BOOL CMetaConfig_PostProcess::CreatePage(int left, int top, int right, int bottom, CMetaProtocol* meta,
                                         CWnd* parent)
{
    if (!CreateOn(left, top, right, bottom, meta, parent))
        return FALSE;
    m_parameters.CreateInPlaceOf(*this, IDC_PARAMETERS);
    m_parameters.SetEditable(false);
    m_parameters.SetColumnCount(2);
    m_parameters.SetRowCount(4);
    m_parameters.SetFixedRowCount(1);
    m_parameters.SetColumnWidth(0, kImageColumnWidth);
    m_parameters.SetColumnWidth(1, kRoleComboWidth + 8);
    m_parameters.SetItemText(0, 0, LoadText(662));
    m_parameters.SetItemText(0, 1, LoadText(660));
    for (int c = 0; c < 2; ++c) {
        m_parameters.SetItemBkColour(0, c, m_headerBack);
        for (int r = 1; r < 4; ++r)
            m_parameters.SetItemBkColour(r, c, m_tableBack), m_parameters.SetItemFgColour(r, c, m_cellText);
    }
    Refresh();
    // Has to follow Refresh, because BuildRows ends by hiding the grid and would undo it.
    const bool hasRoles = m_pMeta && !m_pMeta->GetPostProcessRecord().roles.empty();
    ShowWindowIfChanged(&m_parameters, hasRoles ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void CMetaConfig_PostProcess::Refresh()
{
    // The function code is the index into kRadios. Without a record, the button for 0 is checked.
    const int32_t function = m_pMeta ? m_pMeta->GetPostProcess() : 0;
    for (size_t f = 0; f < kRadios.size(); ++f)
        if (auto* radio = dynamic_cast<CButton*>(GetDlgItem(kRadios[f])))
            radio->SetCheck(int32_t(f) == function ? BST_CHECKED : BST_UNCHECKED);
    BuildRows();
}

void CMetaConfig_PostProcess::BuildRows()
{
    // There is a row for each role, three at most, but function 0 hides them all even if roles
    // exist.
    const int rows = m_pMeta ? std::min<int>(int(m_pMeta->GetPostProcessRecord().roles.size()), 3) : 0;
    const bool shown = m_pMeta && m_pMeta->GetPostProcess() != 0;
    for (int k = 0; k < 3; ++k) {
        CComboBox* combo = RoleCombo(k);
        CWnd* label = GetDlgItem(IDC_LABEL1 + k);
        const bool show = shown && k < rows;
        if (show && combo) {
            FillComboFrom(*combo, [this](QComboBox& q) { m_pMeta->FillParamCombo(q); });
            // ShowParamInCombo works on a QComboBox, so an unseen one is filled with the same
            // entries and its index is copied. A QComboBox selects its first entry by itself when
            // filled, hence the reset to -1; without it, a role that selects nothing would appear
            // as the first entry.
            QComboBox mirror;
            m_pMeta->FillParamCombo(mirror);
            mirror.setCurrentIndex(-1);
            m_pMeta->ShowParamInCombo(k, mirror);
            combo->SetCurSel(mirror.currentIndex());
            // Row k of the roles lies in grid row k + 1, below the header.
            PlaceOnRow(*this, m_parameters, combo, k + 1, m_parameters.GetColumnWidth(0) + 4, 0, kRoleComboWidth);
        }
        if (show && label) {
            PlaceOnRow(*this, m_parameters, label, k + 1, 0, 3, m_parameters.GetColumnWidth(0));
        }
        if (combo)
            ShowWindowIfChanged(combo, show ? SW_SHOW : SW_HIDE);
        if (label)
            ShowWindowIfChanged(label, show ? SW_SHOW : SW_HIDE);
    }
    for (int k = 0; k < 3; ++k) {
        if (CComboBox* combo = RoleCombo(k))
            combo->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (CWnd* label = GetDlgItem(IDC_LABEL1 + k))
            label->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (m_parameters.GetSafeHwnd())
        ShowWindowIfChanged(&m_parameters, SW_HIDE);
}

void CMetaConfig_PostProcess::OnFunctionChosen(int32_t function)
{
    // The click may already have moved the radio mark, so a refusal also runs Refresh, which sets
    // the buttons by the record.
    if (!m_pMeta || function == m_pMeta->GetPostProcess() || !MayChange()) {
        Refresh();
        return;
    }
    m_pMeta->SetPostProcess(function);
    Refresh();
}

void CMetaConfig_PostProcess::OnRoleChosen(int row)
{
    CComboBox* combo = RoleCombo(row);
    if (!combo || !m_pMeta)
        return;
    // BuildRows runs in either case and reads the record again, so a refused choice returns to the
    // stored one.
    if (MayChange() && combo->GetCurSel() >= 0)
        m_pMeta->SetPostProcessParam(row, combo->GetCurSel());
    BuildRows();
}

BOOL CMetaConfig_PostProcess::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    const int code = int(HIWORD(wParam));
    // kRadios and kLabels run in parallel, and their common index is passed on as the function
    // code, so both have to keep the same order and length.
    for (size_t f = 0; f < kRadios.size(); ++f)
        if ((id == kRadios[f] && code == BN_CLICKED) || (id == kLabels[f] && code == 0 /* a click on the label */)) {
            OnFunctionChosen(int32_t(f));
            return TRUE;
        }
    if (id >= IDC_ROLE1 && id <= IDC_ROLE3 && code == CBN_SELCHANGE) {
        OnRoleChosen(id - IDC_ROLE1);
        return TRUE;
    }
    return CMetaConfigPage::OnCommand(wParam, lParam);
}

BOOL CMetaConfig_PostProcess::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    int row = -1;
    if (!IsGridClick(lParam, IDC_PARAMETERS, row))
        return CMetaConfigPage::OnNotify(wParam, lParam, pResult);
    // The row is stored from 0, with -1 for the header. The click counts as handled even when
    // MayChange refuses.
    if (MayChange())
        m_nSelectedRow = row >= 1 ? row - 1 : -1;
    if (pResult)
        *pResult = 0;
    return TRUE;
}
