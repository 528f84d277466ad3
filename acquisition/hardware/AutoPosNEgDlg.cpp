#include "acquisition/hardware/AutoPosNEgDlg.h"

IMPLEMENT_DYNAMIC(CAutoPosNEgDlg, CDialog)

CAutoPosNEgDlg::CAutoPosNEgDlg(CWnd* pParent) : CDialog(IDD, pParent) {}
void CAutoPosNEgDlg::SetResult(uint8_t kind, float tolerance) { m_nKind = kind, m_fTolerance = tolerance; }
void CAutoPosNEgDlg::ApplyTolerance(int) {}
BOOL CAutoPosNEgDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
BOOL CAutoPosNEgDlg::OnCommand(WPARAM w, LPARAM l) { return CDialog::OnCommand(w, l); }
LRESULT CAutoPosNEgDlg::WindowProc(UINT m, WPARAM w, LPARAM l) { return CDialog::WindowProc(m, w, l); }
void CAutoPosNEgDlg::ShowKind() {}
