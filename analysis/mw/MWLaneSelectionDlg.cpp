#include "analysis/mw/MWLaneSelectionDlg.h"

#include "analysis/shell/GelmoraApp.h"
#include "platform/ui/WindowDC.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWLaneSelectionDlg, CSingleDialog)

namespace {

constexpr uint32_t kLabelColour = 545;   // IDR_TEXTSTATIC

// By purpose: explanatory text, actions of a list change, "Select all",
// "Unselect all", and the help topic.
struct SPurpose
{
    uint16_t purpose;
    uint32_t text;
    int changed, all, none, help;
};
constexpr SPurpose kPurposes[] = {
    {CMWLaneSelectionDlg::kResultTable, 304, 25, 26, 27, 260},
    {CMWLaneSelectionDlg::kMatrix, 375, 31, 32, 33, 262},
    {CMWLaneSelectionDlg::kDendrogram, 374, 28, 29, 30, 261},
};

// The text broken into lines (joined by carriage returns) that fit the
// label's width in its font.
QString Wrapped(CWnd& label, const QString& text)
{
    CRect area;
    label.GetClientRect(&area);
    CClientDC dc(&label);
    if (CFont* font = label.GetFont())
        dc.SelectObject(font);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && dc.GetTextExtent(longer).cx > area.Width()) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\r'));
}

const SPurpose* PurposeOf(uint16_t purpose)
{
    for (const SPurpose& p : kPurposes)
        if (p.purpose == purpose)
            return &p;
    return nullptr;
}

} // namespace

CMWLaneSelectionDlg::CMWLaneSelectionDlg(CWnd* pParent) : CSingleDialog(IDD, pParent)
{
    SetTitle(LoadText(161));
}

BOOL CMWLaneSelectionDlg::Create(uint16_t purpose, CWnd* pOwner, CWnd* pParent)
{
    m_nPurpose = purpose;
    m_pOwner = pOwner;
    return CDialog::Create(IDD, pParent);
}

void CMWLaneSelectionDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, int(IDC_CLOSE), m_buttons[0]);
    DDX_Control(pDX, int(IDC_HELP_BUTTON), m_buttons[2]);
    DDX_Control(pDX, int(IDC_SELECT_ALL), m_selectAll);
    DDX_Control(pDX, int(IDC_UNSELECT_ALL), m_unselectAll);
    DDX_Control(pDX, int(IDC_TEXT), m_text);
    CSingleDialog::DoDataExchange(pDX);
}

BOOL CMWLaneSelectionDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    SetupButtons(6);
    StyleButton(m_selectAll);
    StyleButton(m_unselectAll);
    m_text.SetTextColor(ResourceColour(kLabelColour));
    m_text.m_bLineBreak = true;
    const SPurpose* p = PurposeOf(m_nPurpose);
    m_text.SetWindowText(p ? Wrapped(m_text, LoadText(p->text)) : QString());
    return TRUE;
}

CListBox* CMWLaneSelectionDlg::List() const
{
    return GetSafeHwnd() ? dynamic_cast<CListBox*>(GetDlgItem(int(IDC_LANES))) : nullptr;
}

void CMWLaneSelectionDlg::AddLane(const QString& text)
{
    if (CListBox* list = List())
        list->AddString(text);
}

bool CMWLaneSelectionDlg::IsLaneSelected(int index) const
{
    CListBox* list = List();
    return list && index >= 0 && index < list->GetCount() && list->GetSel(index) > 0;
}

void CMWLaneSelectionDlg::SelectLane(int index, bool select)
{
    CListBox* list = List();
    if (list && index >= 0 && index < list->GetCount())
        list->SetSel(index, select);
}

void CMWLaneSelectionDlg::ApplyDialogFont()
{
    CGelmoraApp* app = GetGelmoraApp();
    CFont* font = app ? app->GetDialogFont() : nullptr;
    if (!font || !GetSafeHwnd())
        return;
    for (CWnd* child : Children())
        child->SetFont(font, TRUE);
    // Hidden and shown again so that the transparent text repaints.
    m_text.ShowWindow(SW_HIDE);
    m_text.ShowWindow(SW_SHOW);
}

void CMWLaneSelectionDlg::Notify(int action)
{
    if (m_pOwner)
        m_pOwner->SendMessage(WM_USER + 20, 0x20001, LPARAM(uint32_t(action) << 16));
}

BOOL CMWLaneSelectionDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const SPurpose* p = PurposeOf(m_nPurpose);
    if (id == IDC_LANES) {
        if (code == LBN_SELCHANGE && p)
            Notify(p->changed);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CSingleDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_CLOSE: Notify(m_nPurpose); return TRUE;
    case IDC_SELECT_ALL:
    case IDC_UNSELECT_ALL:
        if (p) {
            if (CListBox* list = List())
                list->SetSel(-1, id == IDC_SELECT_ALL);
            Notify(id == IDC_SELECT_ALL ? p->all : p->none);
        }
        return TRUE;
    case IDC_HELP_BUTTON:
        if (CGelmoraApp* app = GetGelmoraApp(); app && p)
            app->ShowHelpTopic(p->help);
        return TRUE;
    default: return CSingleDialog::OnCommand(wParam, lParam);
    }
}

} // namespace lanix
