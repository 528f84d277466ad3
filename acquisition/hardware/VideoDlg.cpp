#include "acquisition/hardware/VideoDlg.h"

IMPLEMENT_DYNAMIC(CVideoDlg, CBDialog)

CVideoDlg::CVideoDlg(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}
CVideoDlg::~CVideoDlg() = default;
BOOL CVideoDlg::CreateModeless(CWnd* pParent) { return Create(IDD, pParent); }
void CVideoDlg::SetMode(int) {}
void CVideoDlg::ShowSeriesImage(int) {}
void CVideoDlg::SetProgressRange(int, int, bool) {}
void CVideoDlg::ShowRemainingTime(int, int) {}
void CVideoDlg::SetSetupButtonState(bool) {}
void CVideoDlg::SetCatalogueButtonState(bool) {}
void CVideoDlg::ReleasePreviewButton() {}
void CVideoDlg::DoDataExchange(CDataExchange* pDX) { CBDialog::DoDataExchange(pDX); }
BOOL CVideoDlg::OnInitDialog() { return CBDialog::OnInitDialog(); }
BOOL CVideoDlg::OnCommand(WPARAM w, LPARAM l) { return CBDialog::OnCommand(w, l); }
BOOL CVideoDlg::OnEraseBkgnd(CDC* pDC) { return CBDialog::OnEraseBkgnd(pDC); }
void CVideoDlg::OnDestroy() { CBDialog::OnDestroy(); }
void CVideoDlg::PostGuarded(WPARAM) {}
