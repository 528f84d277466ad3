#include "analysis/mw/MWMigCorrectDlg.h"

#include "analysis/shell/GelmoraApp.h"
#include "platform/ui/WindowDC.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWMigCorrectDlg, CSingleDialog)

namespace {

constexpr uint32_t kCaption = 155;   // "Multiple marker lanes"
constexpr uint32_t kBands = 139;
constexpr uint32_t kLabelColour = 545;   // IDR_TEXTSTATIC

} // namespace

CMWMigCorrectDlg::CMWMigCorrectDlg(CWnd* pParent) : CSingleDialog(IDD, pParent)
{
    SetTitle(LoadText(kCaption));
}

BOOL CMWMigCorrectDlg::Create(CWnd* pOwner, CWnd* pParent)
{
    m_pOwner = pOwner;
    return CDialog::Create(IDD, pParent);
}

void CMWMigCorrectDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, int(IDC_CLOSE), m_buttons[0]);
    DDX_Control(pDX, int(IDC_HELP_BUTTON), m_buttons[2]);
    DDX_Control(pDX, int(IDC_HINT), m_labels[0]);
    DDX_Control(pDX, int(IDC_SELECTED_LABEL), m_labels[1]);
    DDX_Control(pDX, int(IDC_CORRECTION), m_actions[0]);
    DDX_Control(pDX, int(IDC_UNDO), m_actions[1]);
    CSingleDialog::DoDataExchange(pDX);
}

BOOL CMWMigCorrectDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    SetupButtons(6);
    for (auto& b : m_actions)
        StyleButton(b);
    for (auto& label : m_labels)
        label.SetTextColor(ResourceColour(kLabelColour));
    return TRUE;
}

CListBox* CMWMigCorrectDlg::List(UINT id) const
{
    return GetSafeHwnd() ? dynamic_cast<CListBox*>(GetDlgItem(int(id))) : nullptr;
}

QString CMWMigCorrectDlg::Describe(const QString& name, int bandCount)
{
    CListBox* selected = List(IDC_SELECTED);
    int wanted = 0;
    std::unique_ptr<CClientDC> dc;
    if (selected) {
        CRect area;
        selected->GetClientRect(&area);
        wanted = area.Width();
        dc = std::make_unique<CClientDC>(selected);
        if (CFont* font = selected->GetFont())
            dc->SelectObject(font);
    }
    const QString tail = QStringLiteral("%1 %2").arg(bandCount).arg(LoadText(kBands));
    // At least one space; then as many as still let the band count end
    // inside the list's text area (its sunken edge and the text's inset
    // take 6 pixels).
    wanted -= 6;
    QString spaces(1, QLatin1Char(' '));
    QString text = name + spaces + tail;
    while (dc && spaces.size() < 400) {
        const QString longer = name + spaces + QLatin1Char(' ') + tail;
        if (dc->GetTextExtent(longer).cx > wanted)
            break;
        spaces += QLatin1Char(' ');
        text = longer;
    }
    return text;
}

void CMWMigCorrectDlg::AddLane(const QString& name, int bandCount)
{
    CListBox* list = List(IDC_LANES);
    if (!list)
        return;
    list->AddString(name);
    m_descriptions.push_back(Describe(name, bandCount));
}

void CMWMigCorrectDlg::UpdateLane(int index, const QString& name, int bandCount)
{
    if (index < 0 || size_t(index) >= m_descriptions.size())
        return;
    const QString old = m_descriptions[size_t(index)];
    m_descriptions[size_t(index)] = Describe(name, bandCount);
    if (!IsLaneSelected(index))
        return;
    if (CListBox* selected = List(IDC_SELECTED)) {
        const int at = selected->FindStringExact(-1, old);
        if (at >= 0)
            selected->DeleteString(UINT(at));
        selected->AddString(m_descriptions[size_t(index)]);
    }
}

void CMWMigCorrectDlg::SelectLane(int index, bool select)
{
    CListBox* list = List(IDC_LANES);
    if (!list || index < 0 || index >= list->GetCount())
        return;
    list->SetSel(index, select);
    RefreshSelected();
}

BOOL CMWMigCorrectDlg::IsLaneSelected(int index) const
{
    CListBox* list = List(IDC_LANES);
    return list && index >= 0 && index < list->GetCount() && list->GetSel(index) > 0;
}

int CMWMigCorrectDlg::GetLaneCount() const
{
    CListBox* list = List(IDC_LANES);
    return list ? list->GetCount() : 0;
}

QString CMWMigCorrectDlg::GetDescription(int index) const
{
    QString text;
    if (CListBox* selected = List(IDC_SELECTED); selected && index >= 0 && index < selected->GetCount())
        selected->GetText(index, text);
    return text;
}

void CMWMigCorrectDlg::RefreshSelected()
{
    CListBox* selected = List(IDC_SELECTED);
    if (!selected)
        return;
    const auto find = [selected](const QString& description) {
        QString text;
        for (int i = 0; i < selected->GetCount(); ++i)
            if (selected->GetText(i, text) >= 0 && text.startsWith(description))
                return i;
        return -1;
    };
    for (size_t i = 0; i < m_descriptions.size(); ++i) {
        const int at = find(m_descriptions[i]);
        if (IsLaneSelected(int(i))) {
            if (at < 0)
                selected->AddString(m_descriptions[i]);
        } else if (at >= 0) {
            selected->DeleteString(UINT(at));
        }
    }
}

void CMWMigCorrectDlg::Notify(int action)
{
    if (m_pOwner)
        m_pOwner->SendMessage(WM_USER + 20, 0x10000, LPARAM(uint32_t(action) << 16));
}

BOOL CMWMigCorrectDlg::OnEraseBkgnd(CDC* pDC)
{
    // The skin places the standard buttons on its first erase; the help
    // button then goes back beside "Close", off the action column.
    const BOOL erased = CSingleDialog::OnEraseBkgnd(pDC);
    if (m_bFirstErase && m_buttons[0].GetSafeHwnd()) {
        m_bFirstErase = 0;
        PlaceLeftOfClose(m_buttons[2]);
    }
    return erased;
}

BOOL CMWMigCorrectDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_LANES) {
        if (code == LBN_SELCHANGE) {
            Notify(29);
            RefreshSelected();
        }
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CSingleDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_CORRECTION: Notify(27); return TRUE;
    case IDC_UNDO: Notify(28); return TRUE;
    case IDC_CLOSE: Notify(14); return TRUE;
    case IDC_HELP_BUTTON:
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(int(IDD));
        return TRUE;
    default: return CSingleDialog::OnCommand(wParam, lParam);
    }
}

} // namespace lanix
