#include "acquisition/hardware/WaitOptimalCooling.h"

IMPLEMENT_DYNAMIC(CWaitOptimalCooling, CDialog)

CWaitOptimalCooling::CWaitOptimalCooling(CWnd* pParent) : CDialog(IDD, pParent) {}
CWaitOptimalCooling::~CWaitOptimalCooling() = default;
BOOL CWaitOptimalCooling::CreateModeless(CWnd* pOwner) { return CDialog::Create(IDD, pOwner); }
void CWaitOptimalCooling::OnTimer(UINT_PTR id) { CDialog::OnTimer(id); }
void CWaitOptimalCooling::OnDestroy() { CDialog::OnDestroy(); }
void CWaitOptimalCooling::Tick() {}
