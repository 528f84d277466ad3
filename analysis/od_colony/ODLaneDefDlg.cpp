#include "analysis/od_colony/ODLaneDefDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CODLaneDefDlg, CFunctionDialog)

namespace {

// The panel's five step buttons (" Help" is the fourth), and Next.
const SStepPageControls kControls{{1139, 1327, 1111, 1330, 1113}, {0, 0, 0, 1, 1}, false, true};
constexpr UINT kRectanglesPicture = 430, kFreeFormPicture = 431;

} // namespace

CODLaneDefDlg::CODLaneDefDlg(uint8_t page, bool freeForm, CWnd* pParent)
    : CFunctionDialog(IDD, page, pParent), m_nKind(freeForm ? 1 : 0)
{
}

void CODLaneDefDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    DDX_Control(pDX, int(IDC_RUN_TEMPLATE), m_runTemplate);
    DDX_Control(pDX, int(IDC_NEW_LANE), m_newLane);
    DDX_Control(pDX, int(IDC_DELETE), m_delete);
    DDX_Control(pDX, int(IDC_COPY), m_copy);
    DDX_Control(pDX, int(IDC_RESET), m_reset);
    DDX_Control(pDX, int(IDC_SELECT_ALL), m_selectAll);
    DDX_Control(pDX, int(IDC_PICTURE), m_picture);
}

BOOL CODLaneDefDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    SetPageControlText(this, IDC_SAVE, QString());
    HideUncaptionedActions(*this, kControls);
    // "Run  Template" and the lane buttons wear the look of "Next  >>".
    for (CButtonST* b : {&m_runTemplate, &m_newLane, &m_delete, &m_copy, &m_reset, &m_selectAll})
        StyleNavigationLook(*b);
    m_runTemplate.ShowWindow(SW_HIDE);
    if (m_nKind == 1)
        SetPageControlText(this, IDC_NEW_LANE, QStringLiteral("Draw form"));
    m_picture.SetPicture(m_nKind == 1 ? kFreeFormPicture : kRectanglesPicture);
    return TRUE;
}

void CODLaneDefDlg::Send(uint32_t lParam)
{
    if (CWnd* owner = GetParent())
        owner->SendMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage), LPARAM(lParam));
}

CListBox* CODLaneDefDlg::Lanes() const
{
    return GetSafeHwnd() ? dynamic_cast<CListBox*>(GetDlgItem(int(IDC_LANES))) : nullptr;
}

BOOL CODLaneDefDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_LANES) {
        if (code == LBN_SELCHANGE)
            Send(0x40004);
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_NEW_LANE: Send(m_nKind == 1 ? 0x10000 : 0); return TRUE;
        case IDC_RESET: Send(0x50000); return TRUE;
        case IDC_DELETE: Send(0x60000); return TRUE;
        case IDC_COPY: Send(0x70000); return TRUE;
        case IDC_RUN_TEMPLATE: Send(0x80000); return TRUE;
        case IDC_SELECT_ALL:
            // Every entry takes the toggle's new state, and the panel hears of
            // it as of a selection made by hand: "Delete " and "Copy" act on
            // the lanes the list shows selected.
            m_bSelectAll = m_bSelectAll ? 0 : 1;
            if (CListBox* list = Lanes()) {
                list->SetSel(-1, m_bSelectAll);
                Send(0x40004);
            }
            return TRUE;
        default: break;
        }
        if (HandleStepCommand(*this, id, kControls))
            return TRUE;
    }
    return CFunctionDialog::OnCommand(wParam, lParam);
}

void CODLaneDefDlg::AddLaneEntry(const QString& text)
{
    if (CListBox* list = Lanes())
        list->AddString(text);
}

int32_t CODLaneDefDlg::GetSelectedEntries(int32_t capacity, int32_t* indexes) const
{
    CListBox* list = Lanes();
    if (!list || !indexes)
        return 0;
    int32_t n = 0;
    for (int i = 0; i < list->GetCount() && n < capacity; ++i)
        if (list->GetSel(i) > 0)
            indexes[n++] = i;
    return n;
}

int32_t CODLaneDefDlg::GetEntryCount() const
{
    CListBox* list = Lanes();
    return list ? list->GetCount() : 0;
}

void CODLaneDefDlg::SelectEntry(int32_t index, bool selected)
{
    if (CListBox* list = Lanes())
        list->SetSel(index, selected ? TRUE : FALSE);
}

void CODLaneDefDlg::ClearEntries()
{
    if (CListBox* list = Lanes())
        list->ResetContent();
}

void CODLaneDefDlg::ShowRunTemplate(bool show)
{
    if (CWnd* b = GetSafeHwnd() ? GetDlgItem(int(IDC_RUN_TEMPLATE)) : nullptr)
        b->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

} // namespace lanix
