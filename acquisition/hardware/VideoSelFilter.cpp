#include "acquisition/hardware/VideoSelFilter.h"

IMPLEMENT_DYNAMIC(CVideoSelFilter, CDialog)

CVideoSelFilter::CVideoSelFilter(CWnd* pParent) : CDialog(IDD, pParent) {}
void CVideoSelFilter::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }
BOOL CVideoSelFilter::OnInitDialog() { return CDialog::OnInitDialog(); }
void CVideoSelFilter::OnOK() { CDialog::OnOK(); }
