#include "acquisition/records/GlpWindow.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/RecordServices.h"
#include "acquisition/records/Signing.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Printing.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/WindowDC.h"


IMPLEMENT_DYNAMIC(CGlpGridTab, CDialog)
IMPLEMENT_DYNAMIC(CDlgGLPCFR21_Notes, CDialog)
IMPLEMENT_DYNAMIC(CDlgGLPCFR21, CDialog)

namespace {

int Tell(uint32_t number, UINT type = MB_OK)
{
    oz::CMessageBoxRequest box;
    box.text = RecordText(number);
    box.type = type;
    box.textId = number;
    return oz::ShowMessageBox(box);
}

} // namespace

// ---------------------------------------------------------------- grid tabs

BOOL CGlpGridTab::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRect rc;
    GetClientRect(&rc);
    m_grid.Create(rc, this, 1215);
    m_grid.SetEditable(false);
    return TRUE;
}

void CGlpGridTab::SetRows(const std::vector<SGlpRow>& rows)
{
    CRect rc;
    GetClientRect(&rc);
    m_grid.SetFixedRowCount(0);
    m_grid.SetColumnCount(2);
    m_grid.SetRowCount(int(rows.size()));
    const int w = rc.Width() - 4;
    m_grid.SetColumnWidth(0, w * 40 / 100);
    m_grid.SetColumnWidth(1, w * 60 / 100);
    // Only the value cells a row leaves editable take an in-place edit.
    m_grid.SetEditable(true);
    for (int i = 0; i < int(rows.size()); ++i) {
        m_grid.SetItemText(i, 0, rows[size_t(i)].label);
        m_grid.SetItemText(i, 1, rows[size_t(i)].value);
        m_grid.SetItemState(i, 0, GVIS_READONLY);
        if (!rows[size_t(i)].editable)
            m_grid.SetItemState(i, 1, GVIS_READONLY);
    }
}

BOOL CGlpGridTab::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == 1215 && hdr->code == GVN_ENDLABELEDIT && GetTemplateId() == 418) {
        const auto* info = reinterpret_cast<const GV_DISPINFO*>(lParam);
        if (info->row > 0) {
            oz::CMessageBoxRequest box;
            box.text = info->text;
            box.type = MB_OK;
            oz::ShowMessageBox(box);
        }
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

// ---------------------------------------------------------------- notes tab

CDlgGLPCFR21_Notes::CDlgGLPCFR21_Notes(CImageRecord* record, bool editable, CWnd* pParent)
    : CDialog(IDD, pParent), m_pRecord(record), m_bEditable(editable)
{
}

BOOL CDlgGLPCFR21_Notes::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_TITLE, m_pRecord->GetTitle());
    SetDlgItemText(IDC_COMMENTS, m_pRecord->GetComments());
    static_cast<CEdit*>(GetDlgItem(IDC_TITLE))->SetReadOnly(!m_bEditable);
    static_cast<CEdit*>(GetDlgItem(IDC_COMMENTS))->SetReadOnly(!m_bEditable);
    return TRUE;
}

BOOL CDlgGLPCFR21_Notes::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == EN_CHANGE && m_bEditable) {
        if (LOWORD(wParam) == IDC_TITLE) {
            m_pRecord->SetTitle(GetDlgItemText(IDC_TITLE));
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_COMMENTS) {
            m_pRecord->SetComments(GetDlgItemText(IDC_COMMENTS));
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- the window

CDlgGLPCFR21::CDlgGLPCFR21(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    SetAlphaTarget(240);
}

void CDlgGLPCFR21::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    for (int i = 0; i < 5; ++i)
        DDX_Control(pDX, IDC_TAB_AUDIT + i, m_tabButtons[size_t(i)]);
}
CDlgGLPCFR21::~CDlgGLPCFR21() = default;

BOOL CDlgGLPCFR21::OnInitDialog()
{
    CBDialog::OnInitDialog();
    GetDlgItem(IDC_TAB_AUDIT)->ShowWindow(m_bAuditMode ? SW_SHOW : SW_HIDE);
    for (CButtonST& tab : m_tabButtons)
        tab.SetLeftAlignedCaption(true);
    CRect window;
    GetWindowRect(&window);
    if (m_bAuditMode)
        SetWindowPos(nullptr, 0, 0, window.Width() + 272, window.Height() + 50, SWP_NOMOVE | SWP_NOZORDER);
    CRect client, header;
    GetClientRect(&client);
    GetDlgItem(IDC_HEADER)->GetWindowRect(&header);
    ScreenToClient(&header);
    m_tabArea = CRect(header.right + 10, 10, client.right - 10, client.bottom - (m_bAuditMode ? 100 : 50));

    auto place = [this](CDialog& tab) {
        tab.Create(tab.GetTemplateId(), this);
        tab.SetWindowPos(nullptr, m_tabArea.left, m_tabArea.top, m_tabArea.Width(), m_tabArea.Height(), SWP_NOZORDER);
    };
    m_pAuditTab = std::make_unique<CDlgGLPCFR21_Audit>(this);
    m_pAuditTab->m_pAudit = m_pAudit;
    m_pAuditTab->m_strOperator = QStringLiteral(" ") + (m_pLogin ? m_pLogin->GetUserName() : QString());
    m_pAuditTab->m_strDocument = m_strImageName;
    m_pAuditTab->m_pImage = m_pImage;
    place(*m_pAuditTab);
    m_pAuditTab->SetUpGrids();
    m_pAuditTab->FillGrids();
    m_pDetailsTab = std::make_unique<CGlpGridTab>(418, this);
    place(*m_pDetailsTab);
    m_pDetailsTab->Grid().MoveWindow(0, 0, m_tabArea.Width(), m_tabArea.Height());
    m_pDetailsTab->SetRows(glpwindow::DetailsRows(m_edited));
    m_pNotesTab = std::make_unique<CDlgGLPCFR21_Notes>(&m_edited, glpwindow::MayEditNotes(m_bAuditMode, m_pLogin), this);
    place(*m_pNotesTab);
    m_pProtocolTab = std::make_unique<CGlpGridTab>(419, this);
    place(*m_pProtocolTab);
    m_pProtocolTab->Grid().MoveWindow(0, 0, m_tabArea.Width(), m_tabArea.Height());
    m_pProtocolTab->SetRows(glpwindow::ProtocolRows(m_edited));
    m_pSystemTab = std::make_unique<CGlpGridTab>(420, this);
    place(*m_pSystemTab);
    m_pSystemTab->Grid().MoveWindow(0, 0, m_tabArea.Width(), m_tabArea.Height());
    m_pSystemTab->SetRows(glpwindow::SystemRows(m_edited));

    m_printGrid.Create(CRect(0, 0, 10, 10), this, 1391, WS_CHILD);
    if (m_bAuditMode) {
        SetDlgItemText(IDC_PRINT_IMAGE, RecordText(547));
        GetDlgItem(IDC_PRINT_GLP)->ShowWindow(SW_HIDE);
        for (int id : {IDC_EXPORT, IDC_PRINT_GLP, IDC_PRINT_IMAGE, IDCANCEL, IDC_REVIEW, IDC_APPROVE}) {
            CRect rc;
            GetDlgItem(id)->GetWindowRect(&rc);
            ScreenToClient(&rc);
            rc.OffsetRect(136, 50);
            GetDlgItem(id)->MoveWindow(rc.left, rc.top, rc.Width(), rc.Height());
        }
        GetDlgItem(IDC_REVIEW)->ShowWindow(SW_SHOW);
        GetDlgItem(IDC_APPROVE)->ShowWindow(SW_SHOW);
        GetDlgItem(IDC_APPROVE)->EnableWindow(m_pLogin && MaySign(*m_pLogin, kActionApproved));
        GetDlgItem(IDC_REVIEW)->EnableWindow(m_pLogin && MaySign(*m_pLogin, kActionReviewed));
        ShowTab(IDC_TAB_AUDIT);
    } else {
        ShowTab(IDC_TAB_DETAILS);
    }
    return TRUE;
}

bool CDlgGLPCFR21::OpenForImage(const SGlpOpening& opening, CWnd* pParent)
{
    if (!opening.image)
        return false;
    CDlgGLPCFR21 dlg(pParent);
    dlg.m_pAudit = opening.audit;
    dlg.m_strImageName = opening.imageName;
    dlg.m_edited = *opening.image;
    dlg.m_reference = *opening.image;
    dlg.m_pSource = opening.image;
    dlg.m_pImage = opening.buffer;
    dlg.m_bAuditMode = opening.auditMode;
    dlg.m_pLogin = opening.login;
    dlg.m_strSettingsFolder = opening.settingsFolder;
    dlg.m_afterSignature = opening.afterSignature;
    if (dlg.DoModal() != IDOK)
        return false;
    *opening.image = dlg.m_edited;
    return true;
}

QString CDlgGLPCFR21::HeaderText() const
{
    QString text = RecordText(m_bAuditMode ? 375 : 423);
    if (m_bShowTemperature) {
        const QString t = m_edited.GetTemperatureText();
        text += QLatin1Char('\n') + (t.isEmpty() ? QStringLiteral("--.-") : t + QStringLiteral(" \u00B0C"));
    }
    return text;
}

BOOL CDlgGLPCFR21::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        if (pMsg->wParam == VK_CONTROL) {
            m_bCtrlSeen = true;
        } else if (pMsg->wParam == 'T' && m_bCtrlSeen) {
            m_bCtrlSeen = false;
            m_bShowTemperature = true;
            Invalidate();
            UpdateWindow();
            return TRUE;
        }
    }
    return CBDialog::PreTranslateMessage(pMsg);
}

void CDlgGLPCFR21::OnPaint()
{
    CPaintDC dc(this);
    CWnd* header = GetDlgItem(IDC_HEADER);
    if (!header)
        return;
    CRect rc;
    header->GetWindowRect(&rc);
    ScreenToClient(&rc);
    dc.FillSolidRect(&rc, oz::toolkit::SkinColour(223));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(oz::toolkit::SkinColour(459));
    CRect text = rc;
    text.left += 10;
    dc.DrawText(RecordText(m_bAuditMode ? 375 : 423), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (m_bShowTemperature) {
        const QString t = m_edited.GetTemperatureText();
        dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
        dc.TextOut(10, rc.bottom, t.isEmpty() ? QStringLiteral("--.-") : t + QStringLiteral(" \u00B0C"));
    }
}

void CDlgGLPCFR21::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    // A press anywhere on the window drags it.
    DragByCaption(*this, *this, point);
}

CWnd* CDlgGLPCFR21::TabOf(int buttonId)
{
    switch (buttonId) {
    case IDC_TAB_AUDIT: return m_pAuditTab.get();
    case IDC_TAB_DETAILS: return m_pDetailsTab.get();
    case IDC_TAB_PROTOCOL: return m_pProtocolTab.get();
    case IDC_TAB_SYSTEM: return m_pSystemTab.get();
    case IDC_TAB_NOTES: return m_pNotesTab.get();
    default: return nullptr;
    }
}

void CDlgGLPCFR21::ShowTab(int buttonId)
{
    if (buttonId == IDC_TAB_AUDIT && !m_bAuditMode)
        return;
    for (int id = IDC_TAB_AUDIT; id <= IDC_TAB_NOTES; ++id)
        if (CWnd* tab = TabOf(id))
            ShowWindowIfChanged(tab, id == buttonId ? SW_SHOW : SW_HIDE);
    for (int i = 0; i < 5; ++i)
        if (m_tabButtons[size_t(i)].GetSafeHwnd())
            SetButtonHighlight(m_tabButtons[size_t(i)], IDC_TAB_AUDIT + i == buttonId);
    m_nVisibleTab = buttonId;
}

BOOL CDlgGLPCFR21::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        switch (id) {
        case IDC_TAB_AUDIT:
        case IDC_TAB_DETAILS:
        case IDC_TAB_PROTOCOL:
        case IDC_TAB_SYSTEM:
        case IDC_TAB_NOTES: ShowTab(id); return TRUE;
        case IDCANCEL: CloseWindow(); return TRUE;
        case IDC_EXPORT: Export(); return TRUE;
        case IDC_PRINT_GLP: Print(false); return TRUE;
        case IDC_PRINT_IMAGE: Print(true); return TRUE;
        case IDC_REVIEW: Sign(kActionReviewed); return TRUE;
        case IDC_APPROVE: Sign(kActionApproved); return TRUE;
        case IDC_HELP: return TRUE;
        default: break;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CDlgGLPCFR21::CloseWindow()
{
    if (m_edited.IsEqual(m_reference)) {
        EndDialog(IDCANCEL);
        return;
    }
    if (Tell(543, MB_YESNO) != IDYES) {
        EndDialog(IDCANCEL);
        return;
    }
    if (m_bAuditMode && m_pAudit) {
        // The edit is journalled before it counts.
        if (!m_pLogin || !glpwindow::MayEditNotes(true, m_pLogin) ||
            !glpwindow::RecordNotesEdits(*m_pAudit, m_reference, m_edited, m_pLogin->GetUserName(), m_strImageName,
                                         m_pLogin->GetFolder())) {
            Tell(885);
            return;
        }
    }
    EndDialog(IDOK);
}

void CDlgGLPCFR21::Export()
{
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = RecordText(544);
    request.defaultExt = QStringLiteral("TXT");
    request.initialFolder = m_strSettingsFolder;
    request.flags = oz::OFN_OVERWRITEPROMPT | oz::OFN_HIDEREADONLY;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return;
    const QString path = glpwindow::ExportPath(answer.paths.front());
    if (m_bAuditMode && m_pAudit) {
        m_pAuditTab->ExportToFile(path, m_edited);
    } else {
        m_edited.BuildReportText(path, &m_strImageName);
    }
}

void CDlgGLPCFR21::Sign(int32_t action)
{
    if (!m_bAuditMode || !m_pAudit || !m_pLogin)
        return;
    if (!MaySign(*m_pLogin, action)) {
        SignImage(*m_pLogin, *m_pAudit, action, QString(), &m_reference, m_strImageName); // records the refusal
        Tell(884);
        return;
    }
    SignResult result = SignResult::WrongPassword;
    CCFR21_GetPasswordDlg prompt(
        [&](const QString& password) {
            result = SignImage(*m_pLogin, *m_pAudit, action, password, &m_reference, m_strImageName);
            return result == SignResult::Signed || result == SignResult::NotRecorded;
        },
        this);
    prompt.m_strCaption = RecordText(883).replace(QStringLiteral("%s"), m_pLogin->GetUserName());
    if (prompt.DoModal() != IDOK)
        return;
    if (result == SignResult::NotRecorded) {
        Tell(885);
        return;
    }
    // Saved at once: from then on the window and its prints name the image
    // by the file it was saved to.
    if (m_afterSignature) {
        const QString name = m_afterSignature();
        if (!name.isEmpty())
            m_strImageName = m_pAuditTab->m_strDocument = name;
        // The saved record names its file: so do the window's copies, its
        // details and its prints (and the record the window gives back).
        if (m_pSource && m_pSource->GetImageName() != m_reference.GetImageName()) {
            m_edited.SetImageName(m_pSource->GetImageName());
            m_reference.SetImageName(m_pSource->GetImageName());
            m_pDetailsTab->SetRows(glpwindow::DetailsRows(m_edited));
        }
    }
    m_pAuditTab->Refill();
}

void CDlgGLPCFR21::FillPrintGrid(bool withImage)
{
    m_printGrid.SetFixedRowCount(0);
    const auto rows = glpwindow::PrintRows(m_edited);
    const int first = withImage && m_pImage ? 3 : 0;
    m_printGrid.SetRowCount(0);
    m_printGrid.SetColumnCount(3);
    m_printGrid.SetRowCount(first + int(rows.size()));
    if (first) {
        // The picture above the record: 500 units high, its aspect ratio kept.
        m_printGrid.SetRowHeight(1, 500);
        CBaseDib* image = m_pImage;
        m_printGrid.SetItemPicture(1, 0, [image](CDC& dc, const CRect& cell) {
            const int w = image->GetWidth(), h = image->GetHeight();
            if (w <= 0 || h <= 0)
                return;
            const int height = cell.Height() - 2;
            const int width = int(int64_t(height) * w / h);
            image->Paint(&dc, QRect(cell.left + 1, cell.top + 1, width, height), false);
        });
    }
    m_printGrid.SetColumnWidth(0, 240);
    m_printGrid.SetColumnWidth(1, 360);
    m_printGrid.SetColumnWidth(2, 600);
    for (int i = 0; i < int(rows.size()); ++i)
        for (int c = 0; c < 3; ++c)
            m_printGrid.SetItemText(first + i, c, rows[size_t(i)][size_t(c)]);
}

bool CDlgGLPCFR21::Print(bool withImage)
{
    if (withImage && m_bAuditMode && m_pAudit)
        return m_pAuditTab->PrintAuditTrail(m_edited);
    FillPrintGrid(withImage);
    CPrintInfo info;
    return m_printGrid.Print(&info);
}
