/*
 * Lets the user pick images of the active document and records the choice in two places: flags in
 * the application, which decide whether OK is allowed, and slots in the dialog, which keep the
 * role or order of a chosen row. OnInitDialog puts a grid in place of a template control and
 * FillList fills it. A click reaches OnRowClick, which toggles the flag, lets the mode's branch
 * settle slots and labels, then recolours the rows and tests OK again. The flags outlive the
 * dialog while the slots start empty with a new object, so the flags must be cleared before it is
 * shown.
 */
#include "acquisition/app/DlgSelectImageMultiSplitter.h"

#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/processing/DlgChanelSelection.h"
#include "acquisition/ui/KDGrid.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/SystemTables.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDlgSelectImageMultiSplitter, CBDialog)

namespace {

// The title of each mode (0: the template's own).
constexpr UINT kTitles[8] = {0, 612, 613, 615, 616, 633, 552, 845};
constexpr UINT kLabelIds[4] = {CDlgSelectImageMultiSplitter::IDC_LABEL1, CDlgSelectImageMultiSplitter::IDC_LABEL2,
                               CDlgSelectImageMultiSplitter::IDC_LABEL3, CDlgSelectImageMultiSplitter::IDC_LABEL4};

// Null without an application object: IsChosen then answers false, SetChosen does nothing and
// ChosenCount gives 0, which keeps OK disabled in all modes.
std::array<bool, 12>* Flags()
{
    CTessaroApp* app = GetTessaroApp();
    return app ? &app->m_abCompareSelected : nullptr;
}

bool IsChosen(int row)
{
    const auto* flags = Flags();
    return flags && row >= 0 && row < 12 && (*flags)[size_t(row)];
}

void SetChosen(int row, bool chosen)
{
    if (auto* flags = Flags(); flags && row >= 0 && row < 12)
        (*flags)[size_t(row)] = chosen;
}

// The image list: a click on a row is reported, nothing is selected or dragged.
class CImageRowsGrid : public CKDGrid
{
public:
    std::function<void(int)> onRowClick;

protected:
    void OnLButtonDown(UINT, CPoint point) override
    {
        const CCellID cell = GetCellFromPt(point);
        if (cell.IsValid() && onRowClick)
            onRowClick(cell.row);
    }
    // Windows reports the second press of a quick pair as a double-click, so without this two fast
    // clicks would toggle the row only once.
    void OnLButtonDblClk(UINT nFlags, CPoint point) override { OnLButtonDown(nFlags, point); }
};

} // namespace

void CDlgSelectImageMultiSplitter::ClearRememberedChoices()
{
    if (auto* flags = Flags())
        flags->fill(false);
}

CDlgSelectImageMultiSplitter::CDlgSelectImageMultiSplitter(uint8_t mode, CWnd* pParent)
    : CBDialog(IDD, pParent, 220), m_nMode(mode)
{
    SetAlphaTarget(250);
}

// OnCommand sets this flag in modes 3 and up; clearing it here keeps it from outlasting the
// dialog, however it was closed.
CDlgSelectImageMultiSplitter::~CDlgSelectImageMultiSplitter()
{
    if (CTessaroApp* app = GetTessaroApp())
        app->m_bCompareFromDisk = false;
}

BOOL CDlgSelectImageMultiSplitter::OnInitDialog()
{
    CBDialog::OnInitDialog();
    // The images the document holds before any is added from disk: leaving
    // the comparison closes only the images added after them. Only the
    // choice of the images to compare counts them: the reference list of
    // Normalize (mode 7) opens inside the comparison, on the compared images.
    if (CTessaroApp* app = GetTessaroApp(); app && m_nMode == 0)
        if (CImagesDoc* doc = app->GetActiveImageDocument())
            app->m_nImagesBeforeCompare = doc->GetImageCount();
    // This rectangle serves only when the template has no list control. Otherwise that control's
    // place is taken over, and it is destroyed first so that two children do not share the id
    // IDC_IMAGES.
    CRect place(10, 30, 10 + kColumnWidth, 330);
    if (CWnd* holder = GetDlgItem(int(IDC_IMAGES))) {
        holder->GetWindowRect(&place);
        ScreenToClient(&place);
        holder->DestroyWindow();
    }
    auto grid = std::make_unique<CImageRowsGrid>();
    grid->onRowClick = [this](int row) { OnRowClick(row); };
    // If creation fails m_grid stays empty, and FillList, PlaceLabel and UpdateRows return early
    // on that.
    if (grid->Create(place, this, IDC_IMAGES, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP))
        m_grid = std::move(grid);
    // In mode 7 the caller must have set m_referenceNames by now, because this first fill already
    // hides the images whose names are not among them.
    FillList();
    if (m_nMode < 8 && kTitles[m_nMode] != 0)
        SetWindowText(oz::toolkit::LoadText(kTitles[m_nMode]));
    for (UINT id : kLabelIds)
        if (CWnd* label = GetDlgItem(int(id)))
            label->ShowWindow(SW_HIDE);
    if (m_nMode == 7) {
        if (CWnd* item = GetDlgItem(int(IDC_FROM_DISK)))
            item->ShowWindow(SW_HIDE);
        // The list says what it is for: the dialog's caption is not shown
        // on a translucent dialog.
        SetDlgItemText(int(IDC_PROMPT), oz::toolkit::LoadText(kTitles[7]));
    }
    UpdateRows();
    UpdateOkButton();
    return TRUE;
}

void CDlgSelectImageMultiSplitter::FillList()
{
    if (!m_grid)
        return;
    CKDGrid& grid = *m_grid;
    CTessaroApp* app = GetTessaroApp();
    CImagesDoc* doc = app ? app->GetActiveImageDocument() : nullptr;
    // With 15 images only the first 12 are listed; with 3, rows 3 to 11 stay in the grid without a
    // name and OnRowClick treats them as having no image.
    m_nImageRows = doc ? std::min(doc->GetImageCount(), kMaxRows) : 0;
    grid.SetEditable(false);
    grid.EnableDragAndDrop(false);
    grid.SetRowCount(kMaxRows);
    grid.SetColumnCount(1);
    grid.SetColumnWidth(0, kColumnWidth);
    for (int row = 0; row < kMaxRows; ++row) {
        // Rows count from 0 and the document's images from 1, so row 0 shows image 1.
        const CImageDoc* image = row < m_nImageRows ? doc->GetImage(row + 1) : nullptr;
        const QString name = image ? image->GetName() : QString();
        grid.SetItemText(row, 0, name);
        grid.SetItemState(row, 0, GVIS_READONLY);
        bool shown = true;
        if (image && m_nMode == 7 && !m_referenceNames.contains(name))
            shown = false;
        if (row == 0 && image && image->IsNewImage() && !image->IsFrameComplete())
            shown = false;   // the document's first image holds no picture yet
        // A hidden row loses its height but keeps its index, so flags and slots still match the
        // document's image order.
        grid.SetRowHeight(row, shown ? kRowHeight : 0);
    }
    CRect place;
    grid.GetWindowRect(&place);
    ScreenToClient(&place);
    // Twelve shown rows need 12 x 25 = 300 pixels plus the top and bottom edges; a hidden row
    // makes the window 25 pixels shorter.
    const int height = grid.GetVirtualHeight() + 2 * GetSystemMetrics(SM_CYEDGE);
    grid.MoveWindow(place.left, place.top, place.Width(), height);
    UpdateRows();
}

int CDlgSelectImageMultiSplitter::ImageRows() const
{
    return m_nImageRows;
}

QString CDlgSelectImageMultiSplitter::RoleText(int slot) const
{
    static constexpr UINT kRoles[8][3] = {{0, 0, 0},       {568, 569, 570}, {511, 578, 0}, {650, 0, 0},
                                          {578, 0, 0},     {823, 653, 824}, {0, 0, 0},     {0, 0, 0}};
    // Mode 6 is answered before the table lookup because it uses four slots and the table has
    // three columns. Its labels are numbered from 1: slot 0 gives text 228 followed by "1".
    if (m_nMode == 6)
        return QStringLiteral("%1 %2").arg(oz::toolkit::LoadText(228)).arg(slot + 1);
    if (m_nMode > 7 || slot < 0 || slot > 2 || kRoles[m_nMode][slot] == 0)
        return QString();
    return oz::toolkit::LoadText(kRoles[m_nMode][slot]);
}

// In mode 1 slot 2 gets colour 446 + 2 = 448. The default colour returned at the end means "no
// colour of its own", and UpdateRows tests for exactly that value.
COLORREF CDlgSelectImageMultiSplitter::SlotColour(int slot) const
{
    if (m_nMode == 1 && slot >= 0 && slot <= 2)
        return oz::toolkit::SkinColour(uint32_t(446 + slot));   // DEF_RED, DEF_GREEN, DEF_BLUE
    if (m_nMode == 2 && (slot == 0 || slot == 1))
        return oz::toolkit::SkinColour(slot == 0 ? 454 : 446);   // DEF_GREY, DEF_RED
    return CGridCtrl::kDefaultColour;
}

void CDlgSelectImageMultiSplitter::PlaceLabel(int slot, int row, const QString& text)
{
    CWnd* label = slot >= 0 && slot < 4 ? GetDlgItem(int(kLabelIds[slot])) : nullptr;
    if (!label || !m_grid)
        return;
    CRect grid, rc;
    m_grid->GetWindowRect(&grid);
    ScreenToClient(&grid);
    label->GetWindowRect(&rc);
    ScreenToClient(&rc);
    // Beside the row: the rows above it as they are shown (a hidden row takes no room).
    int y = grid.top + 5;
    // For row 3 with row 0 hidden the loop adds 0 + 25 + 25, which puts the label at grid.top +
    // 55.
    for (int r = 0; r < row && r < kMaxRows; ++r)
        y += m_grid->GetRowHeight(r);
    label->MoveWindow(rc.left, y, rc.Width(), rc.Height());
    label->SetWindowText(text);
    label->ShowWindow(SW_SHOW);
}

// Only the text goes; the label window stays shown. ChooseInOrder hides the unused ones itself.
void CDlgSelectImageMultiSplitter::ClearLabel(int slot)
{
    if (CWnd* label = slot >= 0 && slot < 4 ? GetDlgItem(int(kLabelIds[slot])) : nullptr)
        label->SetWindowText(QString());
}

// OnRowClick has already written the row's flag, so a cancelled chooser or a role out of range
// must take it back here. Deselecting frees the row's slot and leaves the other roles untouched.
void CDlgSelectImageMultiSplitter::ChooseWithRole(int row, bool chosen)
{
    if (!chosen) {
        for (int slot = 0; slot < 3; ++slot)
            if (m_slots[size_t(slot)] == row) {
                m_slots[size_t(slot)] = kNoSlot;
                ClearLabel(slot);
            }
        return;
    }
    // OnRowClick comes here only in modes 1, 2 and 5, which keeps the index inside the table and
    // opens the chooser with 0, 1 and 3.
    static constexpr uint8_t kChannelModes[8] = {0, 0, 1, 0, 0, 3, 0, 0};
    CDlgChanelSelection chooser(kChannelModes[m_nMode], this);
    const intptr_t answer = m_channelRunner ? m_channelRunner(chooser) : chooser.DoModal();
    const int role = chooser.GetChoice();
    // Mode 2 has two roles, so an answer of 2 is refused there although modes 1 and 5 accept it.
    const int roles = m_nMode == 2 ? 2 : 3;
    if (answer != IDOK || role < 0 || role >= roles) {
        SetChosen(row, false);
        return;
    }
    // A row that held this role before keeps its flag but loses the label.
    m_slots[size_t(role)] = uint8_t(row);
    PlaceLabel(role, row, RoleText(role));
}

// The first m_nCount slots hold the rows in click order without gaps. With rows 2, 5 and 7 chosen,
// removing 5 leaves 2 and 7, and the label of row 7 changes from number 3 to number 2.
void CDlgSelectImageMultiSplitter::ChooseInOrder(int row, bool chosen)
{
    if (chosen) {
        // OnRowClick has set the flag of this fifth row already; without the reset it would count
        // as chosen while having no slot.
        if (m_nCount >= m_slots.size()) {   // four images at most
            SetChosen(row, false);
            return;
        }
        m_slots[m_nCount] = uint8_t(row);
        PlaceLabel(m_nCount, row, RoleText(m_nCount));
        ++m_nCount;
        return;
    }
    const auto end = m_slots.begin() + m_nCount;
    const auto it = std::find(m_slots.begin(), end, uint8_t(row));
    // A flag that was set before the dialog opened has no slot, so deselecting such a row leaves
    // the order as it is.
    if (it == end)
        return;
    // The ranges overlap, which std::copy allows here because the destination begins before the
    // source.
    std::copy(it + 1, end, it);
    --m_nCount;
    m_slots[m_nCount] = kNoSlot;
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        if (slot < m_nCount) {
            PlaceLabel(int(slot), m_slots[slot], RoleText(int(slot)));
        } else {
            ClearLabel(int(slot));
            if (CWnd* label = GetDlgItem(int(kLabelIds[slot])))
                label->ShowWindow(SW_HIDE);
        }
    }
}

void CDlgSelectImageMultiSplitter::OnRowClick(int row)
{
    if (row < 0 || row >= kMaxRows)
        return;
    const bool hasImage = row < ImageRows();
    // A click on a row without an image gives false, so a flag left on that row is cleared, not
    // toggled.
    const bool chosen = hasImage && !IsChosen(row);
    SetChosen(row, chosen);
    switch (m_nMode) {
    case 1:
    case 2:
    case 5:
        if (hasImage)
            ChooseWithRole(row, chosen);
        break;
    case 6:
        if (hasImage)
            ChooseInOrder(row, chosen);
        break;
    case 7:
        // Works like a radio button: clicking the chosen row again keeps it chosen, while clicking
        // a row without an image leaves no flag set and OK disabled.
        if (auto* flags = Flags())
            flags->fill(false);
        if (hasImage) {
            SetChosen(row, true);
            m_slots[0] = uint8_t(row);
            m_strChosenName = m_grid ? m_grid->GetItemText(row, 0) : QString();
        }
        break;
    case 3:
    case 4:
        // Only the other rows are cleared and the clicked one keeps its toggled value, so a second
        // click, unlike in mode 7, leaves nothing chosen.
        if (auto* flags = Flags())
            for (int r = 0; r < kMaxRows; ++r)
                if (r != row)
                    (*flags)[size_t(r)] = false;
        if (chosen)
            m_slots[0] = uint8_t(row);
        PlaceLabel(0, row, oz::toolkit::LoadText(m_nMode == 3 ? 650 : 578));
        break;
    default: break;
    }
    UpdateRows();
    UpdateOkButton();
}

bool CDlgSelectImageMultiSplitter::HasSelectedLook(int row) const
{
    return m_nMode >= 3 && IsChosen(row);
}

void CDlgSelectImageMultiSplitter::UpdateRows()
{
    if (!m_grid)
        return;
    CKDGrid& grid = *m_grid;
    // The grid's own focus and selection are removed so that the colours set below alone show what
    // is chosen.
    grid.SetFocusCell(-1, -1);
    grid.ClearSelection();
    for (int row = 0; row < kMaxRows; ++row) {
        COLORREF background = CGridCtrl::kDefaultColour, text = CGridCtrl::kDefaultColour;
        if (m_nMode == 0 && IsChosen(row))
            background = kChosenColour;
        // In modes 1 and 2 the colour follows the slots and not the flags: a row whose role went
        // to another row turns white again although its flag is still set.
        for (int slot = 0; slot < 3 && (m_nMode == 1 || m_nMode == 2); ++slot)
            if (m_slots[size_t(slot)] == row)
                background = SlotColour(slot);
        // Rows still without a colour become white up to mode 6; in mode 7 they keep the grid's
        // default.
        if (m_nMode <= 6 && background == CGridCtrl::kDefaultColour)
            background = RGB(255, 255, 255);
        if (HasSelectedLook(row)) {
            background = GetSysColor(COLOR_HIGHLIGHT);
            text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        grid.SetItemBkColour(row, 0, background);
        grid.SetItemFgColour(row, 0, text);
    }
}

// Counts all twelve flags, whether or not the row has a name, a height or a slot, so flags left
// from an earlier choice would count towards OK.
int CDlgSelectImageMultiSplitter::ChosenCount() const
{
    const auto* flags = Flags();
    if (!flags)
        return 0;
    return int(std::count(flags->begin(), flags->end(), true));
}

bool CDlgSelectImageMultiSplitter::IsOkAllowed() const
{
    const int n = ChosenCount();
    switch (m_nMode) {
    case 3:
    case 4:
    case 7: return n == 1;
    // Mode 5 needs the third role filled: two rows in roles 0 and 1 are refused, two rows in roles
    // 0 and 2 are accepted.
    case 5: return n >= 2 && m_slots[2] != kNoSlot;
    default: return n > 1;
    }
}

void CDlgSelectImageMultiSplitter::UpdateOkButton()
{
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(IsOkAllowed() ? TRUE : FALSE);
}

void CDlgSelectImageMultiSplitter::OnOK()
{
    // The rule is tested again here, so closing with OK does not depend on the button's enabled
    // state alone.
    if (!IsOkAllowed())
        return;
    CBDialog::OnOK();
}

BOOL CDlgSelectImageMultiSplitter::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_FROM_DISK && HIWORD(wParam) == BN_CLICKED) {
        if (CTessaroApp* app = GetTessaroApp()) {
            // Both flags are set before OnFileOpen so that they are in place while the files are
            // being opened.
            app->m_bOpenFromCompareDialog = true;
            if (m_nMode >= 3)
                app->m_bCompareFromDisk = true;
            app->OnFileOpen();
        }
        // The list is filled again even if nothing was opened. Flags and slots are kept by row
        // number across the refill.
        FillList();
        UpdateOkButton();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
