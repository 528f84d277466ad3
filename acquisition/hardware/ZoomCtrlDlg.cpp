#include "acquisition/hardware/ZoomCtrlDlg.h"

IMPLEMENT_DYNAMIC(CZoomButton, CButtonST)
IMPLEMENT_DYNAMIC(CZoomCtrlDlg, CBDialog)

void CZoomButton::PreSubclassWindow() { CButtonST::PreSubclassWindow(); }
int CZoomButton::OnCreate(LPCREATESTRUCT cs) { return CButtonST::OnCreate(cs); }
void CZoomButton::OnLButtonDown(UINT f, CPoint p) { CButtonST::OnLButtonDown(f, p); }
void CZoomButton::OnLButtonUp(UINT f, CPoint p) { CButtonST::OnLButtonUp(f, p); }

CZoomCtrlDlg::CZoomCtrlDlg(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}
CZoomCtrlDlg::~CZoomCtrlDlg() = default;
BOOL CZoomCtrlDlg::CreateModeless(CWnd* pParent) { return Create(IDD, pParent); }
void CZoomCtrlDlg::RefreshPanels(int, bool) {}
void CZoomCtrlDlg::SelectComboItem(int) {}
void CZoomCtrlDlg::RefreshCropButton() {}
void CZoomCtrlDlg::DoDataExchange(CDataExchange* pDX) { CBDialog::DoDataExchange(pDX); }
BOOL CZoomCtrlDlg::OnCommand(WPARAM w, LPARAM l) { return CBDialog::OnCommand(w, l); }
const CMessageMap* CZoomCtrlDlg::GetMessageMap() const { return CBDialog::GetMessageMap(); }
LRESULT CZoomCtrlDlg::OnZoomButton(WPARAM, LPARAM) { return 0; }
LRESULT CZoomCtrlDlg::OnSliderMoving(WPARAM, LPARAM) { return 0; }
LRESULT CZoomCtrlDlg::OnSliderMoved(WPARAM, LPARAM) { return 0; }
void CZoomCtrlDlg::OnTimer(UINT_PTR id) { CBDialog::OnTimer(id); }
void CZoomCtrlDlg::OnPaint() { CBDialog::OnPaint(); }
