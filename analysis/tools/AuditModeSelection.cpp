#include "analysis/tools/AuditModeSelection.h"

#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginUsers.h"

#include "platform/services/CommonDialogs.h"

#include <QFileInfo>

namespace lanix {

IMPLEMENT_DYNAMIC(CCFR21_ModeSelectionDlg, CDialog)

namespace {
// The first user of the folder's users file: the administrator.
QString FirstUser(const QString& folder)
{
    CCFR21_LoginUserList users;
    if (!users.Load(folder, false) || users.GetCount() == 0)
        return QString();
    return users.GetAt(0)->m_strName;
}
} // namespace

CCFR21_ModeSelectionDlg::CCFR21_ModeSelectionDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

void CCFR21_ModeSelectionDlg::SetMode(uint8_t flag, const QString& folder)
{
    m_bMode = flag ? 1 : 0;
    m_strFolder = folder;
    m_strFolderBefore = folder;
}

uint8_t CCFR21_ModeSelectionDlg::GetMode(QString& folder) const
{
    folder = m_strFolder;
    return m_bMode;
}

BOOL CCFR21_ModeSelectionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ShowFlag();
    return TRUE;
}

void CCFR21_ModeSelectionDlg::ShowFlag()
{
    if (!GetSafeHwnd())
        return;
    CheckDlgButton(IDC_AUDIT, m_bMode ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_STANDARD, m_bMode ? BST_UNCHECKED : BST_CHECKED);
}

BOOL CCFR21_ModeSelectionDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDC_AUDIT) {
            OnActivateAudit();
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_STANDARD) {
            OnActivateStandard();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CCFR21_ModeSelectionDlg::OnActivateAudit()
{
    if (m_bMode)
        return;
    m_bMode = 1;
    ShowFlag();
    if (ChooseUserFile() && ConfirmAdministrator()) {
        RecordActivity(kActModeOn);
        return;
    }
    m_bMode = 0;
    ShowFlag();
    RecordActivity(kActModeOnRefused);
}

void CCFR21_ModeSelectionDlg::OnActivateStandard()
{
    if (m_bMode) {
        if (!ConfirmAdministrator()) {
            RecordActivity(kActModeOffRefused);
            ShowFlag();
            return;
        }
        RecordActivity(kActModeOff);
        m_bMode = 0;
    }
    ShowFlag();
}

bool CCFR21_ModeSelectionDlg::ChooseUserFile()
{
    const QString extension = QStringLiteral(".C21");
    oz::CFileDialogRequest request;
    request.open = true;
    request.initialFolder = m_strFolder;
    request.fileName = QStringLiteral("UserDefinition") + extension;
    request.defaultExt = QStringLiteral("C21");
    request.filter = QStringLiteral("CFR21 User definition file (*%1)|*%1||").arg(extension);
    request.flags = oz::OFN_HIDEREADONLY | oz::OFN_FILEMUSTEXIST;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    const QFileInfo chosen(answer.paths.front());
    if (!chosen.exists())
        return false;
    m_strFolder = chosen.absolutePath();
    return true;
}

bool CCFR21_ModeSelectionDlg::ConfirmAdministrator()
{
    const QString administrator = FirstUser(m_strFolder);
    if (administrator.isEmpty())
        return false;
    CCFR21_GetPasswordDlg prompt(CountedPasswordCheck(m_strFolder, administrator, PasswordPurpose::AdministratorPrompt),
                                 this);
    return prompt.DoModal() == IDOK;
}

void CCFR21_ModeSelectionDlg::RecordActivity(int32_t code) const
{
    // An entry that cannot be written is not reported (the log's own rule).
    QString user = FirstUser(m_strFolderBefore);
    if (user.isEmpty())
        user = QStringLiteral("Admin");
    CCFR21_ActivityLogList::Record(m_strFolderBefore, user, code);
}

} // namespace lanix
