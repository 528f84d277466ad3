#include "acquisition/hardware/PhotoDlg.h"

IMPLEMENT_DYNAMIC(CPhotoDlg, CBDialog)

CPhotoDlg::CPhotoDlg(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}
CPhotoDlg::~CPhotoDlg() = default;
BOOL CPhotoDlg::CreateModeless(CWnd* pParent) { return Create(IDD, pParent); }
void CPhotoDlg::SetMode(int) {}
void CPhotoDlg::UpdateControls(BOOL) {}
void CPhotoDlg::LayoutControls(BOOL) {}
void CPhotoDlg::InitSlider() {}
void CPhotoDlg::SetExposureSlider(int32_t) {}
void CPhotoDlg::ShowExposureTime(int32_t) {}
void CPhotoDlg::SetProgressRange(int, int, bool) {}
void CPhotoDlg::ShowRemainingTime(int, int) {}
void CPhotoDlg::HideProgress() {}
void CPhotoDlg::ShowCountdown(int32_t) {}
void CPhotoDlg::OnCountdownTimer() {}
void CPhotoDlg::OnStartExposure() {}
void CPhotoDlg::ReleasePreviewButton() {}
void CPhotoDlg::SetSetupButtonState(bool) {}
void CPhotoDlg::ShowSliderTime(int) {}
void CPhotoDlg::ShowUvActivation(int) {}
bool CPhotoDlg::IsSliderMode() const { return true; }
void CPhotoDlg::DoDataExchange(CDataExchange* pDX) { CBDialog::DoDataExchange(pDX); }
BOOL CPhotoDlg::OnInitDialog() { return CBDialog::OnInitDialog(); }
BOOL CPhotoDlg::OnCommand(WPARAM w, LPARAM l) { return CBDialog::OnCommand(w, l); }
BOOL CPhotoDlg::PreTranslateMessage(MSG* pMsg) { return CBDialog::PreTranslateMessage(pMsg); }
const CMessageMap* CPhotoDlg::GetMessageMap() const { return CBDialog::GetMessageMap(); }
LRESULT CPhotoDlg::OnSliderMoving(WPARAM, LPARAM) { return 0; }
LRESULT CPhotoDlg::OnSliderMoved(WPARAM, LPARAM) { return 0; }
void CPhotoDlg::OnTimer(UINT_PTR id) { CBDialog::OnTimer(id); }
BOOL CPhotoDlg::OnEraseBkgnd(CDC* pDC) { return CBDialog::OnEraseBkgnd(pDC); }
void CPhotoDlg::OnDestroy() { CBDialog::OnDestroy(); }
void CPhotoDlg::OnEditChange() {}
void CPhotoDlg::OnPreview() {}
void CPhotoDlg::OnUvCheck() {}
void CPhotoDlg::PostToParent(UINT, WPARAM) {}
void CPhotoDlg::ShowTimeEdits(int) {}
void CPhotoDlg::EnableTimeEdits(BOOL) {}
