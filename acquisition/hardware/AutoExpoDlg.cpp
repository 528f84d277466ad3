#include "acquisition/hardware/AutoExpoDlg.h"

IMPLEMENT_DYNAMIC(CAutoExpoDlg, CBDialog)

CAutoExpoDlg::CAutoExpoDlg(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}
CAutoExpoDlg::~CAutoExpoDlg() = default;
BOOL CAutoExpoDlg::CreateModeless(CWnd* pParent) { return Create(IDD, pParent); }
void CAutoExpoDlg::SetMode(int) {}
void CAutoExpoDlg::ShowMetaControls() {}
void CAutoExpoDlg::ShowExposureTime(int32_t) {}
void CAutoExpoDlg::SetExposureClamped(int32_t) {}
void CAutoExpoDlg::SetExposureTime(int32_t) {}
void CAutoExpoDlg::SetProgressRange(int, int, bool) {}
void CAutoExpoDlg::ShowRemainingTime(int, int) {}
void CAutoExpoDlg::ReleasePreviewButton() {}
void CAutoExpoDlg::SetSetupButtonState(bool) {}
void CAutoExpoDlg::DoDataExchange(CDataExchange* pDX) { CBDialog::DoDataExchange(pDX); }
BOOL CAutoExpoDlg::OnInitDialog() { return CBDialog::OnInitDialog(); }
BOOL CAutoExpoDlg::OnCommand(WPARAM w, LPARAM l) { return CBDialog::OnCommand(w, l); }
BOOL CAutoExpoDlg::OnEraseBkgnd(CDC* pDC) { return CBDialog::OnEraseBkgnd(pDC); }
void CAutoExpoDlg::OnDestroy() { CBDialog::OnDestroy(); }
void CAutoExpoDlg::PostGuarded(WPARAM) {}
