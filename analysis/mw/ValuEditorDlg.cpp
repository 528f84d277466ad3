#include "analysis/mw/ValuEditorDlg.h"

#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "platform/services/CommonDialogs.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CValuEditorDlg, CSingleDialog)

namespace {

constexpr uint32_t kCountBackground = 451;   // DEF_SOFT_SN_COLOR, the text of "Total bands"
constexpr UINT kListButtons[3] = {CValuEditorDlg::IDC_ADD, CValuEditorDlg::IDC_DELETE, CValuEditorDlg::IDC_SAVE};

// By list kind: caption part, file filter, extension, saved notice, help topic,
// notice group for a molecular-weight and an optical-density analysis.
struct SKind
{
    uint32_t caption, filter;
    const char* extension;
    LPARAM notice;
    int help, mwGroup, odGroup;
};
constexpr SKind kKinds[4] = {
    {167, 175, "Mk", 0x1E0000, 264, 1, 1},
    {169, 171, "Mas", 0x220000, 265, 2, 2},
    {386, 173, "Gam", 0x90000, 266, 3, 2},
    {0, 0, "", 0, 263, 3, 1},
};

QString Shown(double v) { return QString::asprintf("%7.3f", v); }

double ValueAt(const CListBox& list, int i)
{
    QString text;
    list.GetText(i, text);
    return text.trimmed().toDouble();
}

} // namespace

CValuEditorDlg::CValuEditorDlg(int16_t analysisType, const std::vector<double>& values, uint8_t listKind,
                               CWnd* pOwner, int32_t ascending, CWnd* pParent)
    : CSingleDialog(IDD, pParent), m_nKind(std::min<uint8_t>(listKind, kOther)), m_bAscending(ascending),
      m_pOwner(pOwner), m_values(values), m_nMessage(analysisType == 3 ? WM_USER + 30 : WM_USER + 20)
{
    const SKind& k = kKinds[m_nKind];
    m_nGroup = analysisType == 3 ? k.odGroup : k.mwGroup;
    SetTitle(k.caption ? QStringLiteral("%1 - %2").arg(LoadText(165), LoadText(k.caption)) : LoadText(165));
}

std::vector<double> CValuEditorDlg::SortedForShow(const std::vector<double>& values, bool ascending)
{
    std::vector<double> order;
    const auto before = [ascending](double a, double b) { return ascending ? a < b : a > b; };
    for (double v : values) {
        if (order.empty() || before(order.back(), v)) {
            order.push_back(v);
            continue;
        }
        auto it = std::find_if(order.begin(), order.end(), [&](double placed) { return before(v, placed); });
        if (it != order.end())
            order.insert(it, v);
    }
    return order;
}

void CValuEditorDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDOK, m_buttons[1]);
    DDX_Control(pDX, IDCANCEL, m_buttons[2]);
    DDX_Control(pDX, int(IDC_HELP_BUTTON), m_buttons[0]);
    for (size_t i = 0; i < 3; ++i)
        DDX_Control(pDX, int(kListButtons[i]), m_listButtons[i]);
    DDX_Control(pDX, int(IDC_COUNT_LABEL), m_label);
    CSingleDialog::DoDataExchange(pDX);
    if (pDX->m_bSaveAndValidate && m_bReady)
        ReadList();
}

BOOL CValuEditorDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    // "Add value" is the default button: Enter in the value field adds the
    // value typed, as the button does.
    SetIgnoreEnter(false);
    // The first of the skin's buttons is the help button here: the set-up
    // gives it a standard face with its "?", not the close picture.
    SetupButtons(1 | 2 | 4);
    for (auto& b : m_listButtons)
        StyleButton(b);
    m_label.SetTextColor(ResourceColour(kCountBackground));
    if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(int(IDC_LIST))))
        for (double v : SortedForShow(m_values, m_bAscending != 0))
            list->AddString(Shown(v));
    ShowCount();
    m_bReady = 1;
    return TRUE;
}

void CValuEditorDlg::ReadList()
{
    m_values.clear();
    if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(int(IDC_LIST))))
        for (int i = 0; i < list->GetCount(); ++i)
            m_values.push_back(ValueAt(*list, i));
}

void CValuEditorDlg::Refuse()
{
    ++m_nRefusals;
    QApplication::beep();
}

void CValuEditorDlg::AddValue()
{
    CWnd* edit = GetDlgItem(int(IDC_VALUE));
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(int(IDC_LIST)));
    if (!edit || !list)
        return;
    const QString text = edit->GetWindowText();
    bool plain = !text.isEmpty();
    for (QChar c : text)
        plain = plain && (c.isDigit() || c == QLatin1Char('.'));
    const double v = text.toDouble();
    if (!plain || v == 0.0) {
        Refuse();
    } else {
        const QString shown = Shown(v);
        const double value = shown.trimmed().toDouble();
        int at = list->GetCount();
        bool present = false;
        for (int i = 0; i < list->GetCount(); ++i) {
            const double e = ValueAt(*list, i);
            if (e == value) {
                present = true;
                break;
            }
            if (m_bAscending ? e >= value : e <= value) {
                at = i;
                break;
            }
        }
        if (!present)
            list->InsertString(at, shown);
    }
    edit->SetWindowText(QString());
    edit->SetFocus();
    m_bModified = 1;
    ShowCount();
}

void CValuEditorDlg::DeleteValues()
{
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(int(IDC_LIST)));
    if (!list)
        return;
    for (int i = list->GetCount() - 1; i >= 0; --i)
        if (list->GetSel(i) > 0)
            list->DeleteString(i);
    m_bModified = list->GetCount() > 0 ? 1 : 0;
    ShowCount();
}

void CValuEditorDlg::ShowCount()
{
    const auto* list = dynamic_cast<const CListBox*>(GetDlgItem(int(IDC_LIST)));
    const int count = list ? list->GetCount() : 0;
    if (CWnd* field = GetDlgItem(int(IDC_COUNT)))
        field->SetWindowText(QString::asprintf("%d", count));
    if (m_listButtons[2].GetSafeHwnd())
        m_listButtons[2].ShowWindow(m_nKind <= kRange && count > 0 ? SW_SHOW : SW_HIDE);
}

void CValuEditorDlg::Save()
{
    ReadList();
    if (m_nKind > kRange)
        return;
    const SKind& k = kKinds[m_nKind];
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = LoadText(k.filter);
    request.defaultExt = QString::fromLatin1(k.extension);
    CGelmoraApp* app = GetGelmoraApp();
    if (app)
        request.initialFolder = app->GetImageFolder();
    // The name of the analysis (or image) the list is edited for.
    if (const auto* view = dynamic_cast<const CView*>(m_pOwner))
        if (const auto* doc = dynamic_cast<const CImageDoc*>(view->GetDocument()))
            request.fileName = doc->SuggestedFileName(request.defaultExt);
    request.flags = oz::OFN_HIDEREADONLY | oz::OFN_OVERWRITEPROMPT;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return;
    QString path = answer.paths.front();
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + request.defaultExt;
    m_savedPath = path;
    // Lists are loaded again from where they were saved.
    if (app)
        app->RememberFolderOf(path);
    if (m_pOwner)
        m_pOwner->PostMessage(m_nMessage, WPARAM(uint32_t(m_nGroup) << 16), k.notice);
    m_bModified = 0;
}

BOOL CValuEditorDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return CSingleDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_ADD: AddValue(); return TRUE;
    case IDC_DELETE: DeleteValues(); return TRUE;
    case IDC_SAVE: Save(); return TRUE;
    case IDC_HELP_BUTTON:
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(kKinds[m_nKind].help);
        return TRUE;
    default: return CSingleDialog::OnCommand(wParam, lParam);
    }
}

void CValuEditorDlg::OnOK()
{
    CGelmoraApp* app = GetGelmoraApp();
    if (app && app->IsAuditMode() && m_bModified && IsWindowVisible()) {
        Save();
        return;
    }
    ReadList();
    EndDialog(IDOK);
}

} // namespace lanix
