#include "acquisition/ui/ProgressDlg.h"

#include <QCoreApplication>

IMPLEMENT_DYNAMIC(CProgressDlg, CDialog)

CProgressDlg::CProgressDlg(UINT captionId) : CDialog(IDD, nullptr)
{
    (void)captionId;
}

BOOL CProgressDlg::Create(CWnd* pParent, void* pUser)
{
    m_pUser = pUser;
    m_pParentWnd = pParent;
    if (!CDialog::Create(IDD, pParent))
        return FALSE;
    m_bar.SetRange32(0, m_upper);
    UpdateTitle();
    return TRUE;
}

void CProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BAR, m_bar);
}

void CProgressDlg::SetStatus(const QString& text)
{
    m_status = text;
    if (GetSafeHwnd())
        SetDlgItemText(IDC_STATUS, text);
}

void CProgressDlg::SetStatus2(const QString& text)
{
    m_status2 = text;
    if (GetSafeHwnd())
        SetDlgItemText(IDC_STATUS2, text);
}

void CProgressDlg::SetCaption(const QString& text)
{
    m_caption = text;
    UpdateTitle();
}

void CProgressDlg::SetRange(int upper)
{
    m_upper = upper > 0 ? upper : 1;
    if (m_bar.GetSafeHwnd())
        m_bar.SetRange32(0, m_upper);
    UpdateTitle();
}

void CProgressDlg::SetPos(int position)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_pos = position;
    if (m_bar.GetSafeHwnd())
        m_bar.SetPos(position);
    UpdateTitle();
}

void CProgressDlg::UpdateTitle()
{
    if (!GetSafeHwnd())
        return;
    const int percent = int(int64_t(m_pos) * 100 / m_upper);
    SetWindowText(QStringLiteral("%1% %2").arg(percent).arg(m_caption));
}
