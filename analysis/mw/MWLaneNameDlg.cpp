#include "analysis/mw/MWLaneNameDlg.h"

#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageFolderFile.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWLaneNameDlg, CSingleDialog)

namespace {

constexpr uint32_t kCaption = 447;
constexpr uint32_t kFileFilter = 308;     // "Lane name definition file (*.LND)|*.Lnd||"
constexpr uint32_t kLabelColour = 545;    // IDR_TEXTSTATIC
constexpr UINT kModeRadios[3] = {CMWLaneNameDlg::IDC_MODE_HORIZONTAL, CMWLaneNameDlg::IDC_MODE_UP,
                                 CMWLaneNameDlg::IDC_MODE_DOWN};
constexpr UINT kFileIds[3] = {CMWLaneNameDlg::IDC_SAVE, CMWLaneNameDlg::IDC_LOAD, CMWLaneNameDlg::IDC_DEFAULT};

// The label drawing's orientation of a label mode.
int OrientationOf(int32_t mode)
{
    return mode == 2 ? kLabelUpward : mode == 3 ? kLabelDownward : kLabelHorizontal;
}

CLaneName* NameAt(const COwningObList& list, int index) { return dynamic_cast<CLaneName*>(list.GetAt(index)); }

} // namespace

CMWLaneNameDlg::CMWLaneNameDlg(CWnd* pParent) : CSingleDialog(IDD, pParent) { SetTitle(LoadText(kCaption)); }

QString CMWLaneNameDlg::DefaultName(int n)
{
    if (n < 1)
        return QString();
    if (n <= 26)
        return QString(QChar(u'A' + (n - 1)));
    const int first = (n - 1) / 26, second = (n - 1) % 26;
    return DefaultName(first) + QChar(u'A' + second);
}

void CMWLaneNameDlg::AddLaneName(const QString& text)
{
    lanix::AddLaneName(m_names, text, uint8_t(m_nLabelMode));
}

void CMWLaneNameDlg::SetLabelMode(int32_t mode)
{
    m_nLabelMode = mode;
    for (int i = 0; i < m_names.GetCount(); ++i)
        if (CLaneName* name = NameAt(m_names, i))
            name->SetOrientation(uint8_t(mode));
}

void CMWLaneNameDlg::SetFontSize(uint8_t size)
{
    m_nFontSize = size;
    if (auto* combo = GetSafeHwnd() ? dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_FONT_SIZE))) : nullptr)
        combo->SetCurSel(int(size) - 1);
}

bool CMWLaneNameDlg::GetLaneName(int n, QString& text) const
{
    const CLaneName* name = n >= 1 ? NameAt(m_names, n - 1) : nullptr;
    if (!name)
        return false;
    text = name->GetName();
    return true;
}

void CMWLaneNameDlg::DoDataExchange(CDataExchange* pDX)
{
    // The base's close place holds the help button; OK and Cancel are its
    // two text buttons.
    DDX_Control(pDX, int(IDC_HELP_BUTTON), m_buttons[0]);
    DDX_Control(pDX, IDOK, m_buttons[1]);
    DDX_Control(pDX, IDCANCEL, m_buttons[2]);
    for (size_t i = 0; i < 3; ++i)
        DDX_Control(pDX, int(kFileIds[i]), m_fileButtons[i]);
    CSingleDialog::DoDataExchange(pDX);
}

BOOL CMWLaneNameDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    SetupButtons(7);
    for (auto& b : m_fileButtons)
        StyleButton(b);
    CRect area(0, 0, 180, 200);
    if (CWnd* place = GetDlgItem(int(IDC_GRID))) {
        place->GetWindowRect(&area);
        ScreenToClient(&area);
        place->SetDlgCtrlID(0);
    }
    m_grid.Create(area, this, IDC_GRID);
    m_grid.SetEditable(true);
    // The window's background; the grid has no fixed cells to colour.
    m_grid.SetFixedRowCount(0);
    m_grid.SetColumnCount(1);
    m_grid.SetColumnWidth(0, 180);
    FillGrid();
    CheckModeRadio();
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_FONT_SIZE)))) {
        for (int n = 1; n <= 8; ++n)
            combo->AddString(QString::number(n));
        combo->SetCurSel(int(m_nFontSize) - 1);
    }
    return TRUE;
}

void CMWLaneNameDlg::FillGrid()
{
    if (!m_grid.GetSafeHwnd())
        return;
    m_grid.SetRowCount(m_names.GetCount());
    for (int i = 0; i < m_names.GetCount(); ++i)
        if (const CLaneName* name = NameAt(m_names, i))
            m_grid.SetItemText(i, 0, name->GetName());
    m_grid.Invalidate();
}

void CMWLaneNameDlg::CheckModeRadio()
{
    const int on = m_nLabelMode == 2 ? 1 : m_nLabelMode == 3 ? 2 : 0;
    for (int i = 0; i < 3; ++i)
        if (auto* radio = dynamic_cast<CButton*>(GetDlgItem(int(kModeRadios[i]))))
            radio->SetCheck(i == on ? BST_CHECKED : BST_UNCHECKED);
}

void CMWLaneNameDlg::DefaultNames()
{
    for (int i = 0; i < m_names.GetCount(); ++i)
        if (CLaneName* name = NameAt(m_names, i)) {
            name->SetName(DefaultName(i + 1));
            name->SetOrientation(uint8_t(m_nLabelMode));
        }
    FillGrid();
    Invalidate();
}

bool CMWLaneNameDlg::SaveNames(const QString& path)
{
    return SaveFileSafely(path, [this](CFile& file) {
        CArchive ar(&file, CArchive::store);
        SerializeLaneNames(m_names, ar);
        ar.Close();
    });
}

bool CMWLaneNameDlg::LoadNames(const QString& path)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary))
        return false;
    // Read into a copy first: a damaged file leaves the names as they were.
    COwningObList loaded;
    try {
        CArchive ar(&file, CArchive::load);
        SerializeLaneNames(loaded, ar);
        ar.Close();
    } catch (...) {
        return false;
    }
    m_names.RemoveAll();
    for (int i = 0; i < loaded.GetCount(); ++i)
        if (const CLaneName* name = NameAt(loaded, i))
            lanix::AddLaneName(m_names, name->GetName(), name->GetOrientation());
    FillGrid();
    Invalidate();
    CheckModeRadio();
    return true;
}

void CMWLaneNameDlg::AskFile(bool save)
{
    const QString suggested = m_strSuggestedFileTitle.isEmpty() ? QString() : m_strSuggestedFileTitle + QStringLiteral(".Lnd");
    const QString path = AskImageFolderFile(LoadText(kFileFilter), QStringLiteral("Lnd"), save, suggested);
    if (path.isEmpty())
        return;
    if (save)
        SaveNames(path);
    else
        LoadNames(path);
}

BOOL CMWLaneNameDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_FONT_SIZE && code == CBN_SELCHANGE) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(int(IDC_FONT_SIZE))); combo && combo->GetCurSel() >= 0)
            m_nFontSize = uint8_t(combo->GetCurSel() + 1);
        return TRUE;
    }
    if (code == BN_CLICKED)
        switch (id) {
        case IDC_SAVE: AskFile(true); return TRUE;
        case IDC_LOAD: AskFile(false); return TRUE;
        case IDC_DEFAULT: DefaultNames(); return TRUE;
        case IDC_HELP_BUTTON:
            if (CGelmoraApp* app = GetGelmoraApp())
                app->ShowHelpTopic(int(IDD));
            return TRUE;
        default: break;
        }
    return CSingleDialog::OnCommand(wParam, lParam);
}

BOOL CMWLaneNameDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == IDC_GRID && hdr->code == GVN_ENDLABELEDIT) {
        // The grid takes the typed text into its cell after this answer: the
        // name is the text the notice carries.
        const auto* info = reinterpret_cast<const GV_DISPINFO*>(lParam);
        if (CLaneName* name = NameAt(m_names, info->row))
            name->SetName(info->text);
        Invalidate();
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CSingleDialog::OnNotify(wParam, lParam, pResult);
}

void CMWLaneNameDlg::OnPaint()
{
    CSingleDialog::OnPaint();
    // "ABC" above each mode radio, written as that mode writes lane labels.
    CClientDC dc(this);
    CFont* font = GetFont();
    for (int i = 0; i < 3; ++i) {
        CWnd* radio = GetDlgItem(int(kModeRadios[i]));
        if (!radio)
            continue;
        CRect r;
        radio->GetWindowRect(&r);
        ScreenToClient(&r);
        DrawLaneLabels(&dc, false, QStringLiteral("ABC"), OrientationOf(i + 1), r.left, r.top - (i == 0 ? 40 : 35),
                       ResourceColour(kLabelColour), font, 1.0, 1.0, CRect(), 1, true);
    }
}

void CMWLaneNameDlg::OnOK()
{
    for (int i = 0; i < 3; ++i)
        if (auto* radio = dynamic_cast<CButton*>(GetDlgItem(int(kModeRadios[i]))); radio && radio->GetCheck())
            m_nLabelMode = i + 1;
    EndDialog(IDOK);
}

} // namespace lanix
