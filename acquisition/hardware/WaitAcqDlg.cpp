#include "acquisition/hardware/WaitAcqDlg.h"

IMPLEMENT_DYNAMIC(CWaitAcqDlg, CDialog)

CWaitAcqDlg::CWaitAcqDlg(CWnd* pParent) : CDialog(IDD, pParent) {}
CWaitAcqDlg::~CWaitAcqDlg() = default;
BOOL CWaitAcqDlg::Create(uint8_t mode, CWnd* pParent) { m_nMode = mode; return CDialog::Create(IDD, pParent); }
void CWaitAcqDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }
BOOL CWaitAcqDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
