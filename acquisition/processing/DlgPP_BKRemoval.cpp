#include "acquisition/processing/DlgPP_BKRemoval.h"

#include "platform/ui/Controls.h"

#include <algorithm>

namespace {
constexpr UINT kImageProcessCommand = WM_USER + 5;
}

IMPLEMENT_DYNAMIC(CDlgPP_BKRemoval, CBDialog)

CDlgPP_BKRemoval::CDlgPP_BKRemoval(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CDlgPP_BKRemoval::CreateBar(CWnd* pView)
{
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

BOOL CDlgPP_BKRemoval::OnInitDialog()
{
    CBDialog::OnInitDialog();
    if (CWnd* value = GetDlgItem(IDC_VALUE))
        value->SetWindowText(QString::number(m_initialStrength));
    SetWhiteSpots(m_whiteSpots);
    if (CWnd* progress = GetDlgItem(IDC_PROGRESS))
        progress->ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgPP_BKRemoval::PlaceInView(CWnd* pView)
{
    DockToBottom(pView);
}

CWnd* CDlgPP_BKRemoval::GetProgressBar() const
{
    return GetSafeHwnd() ? GetDlgItem(IDC_PROGRESS) : nullptr;
}

void CDlgPP_BKRemoval::SetWhiteSpots(bool white)
{
    m_whiteSpots = white;
    if (!GetSafeHwnd())
        return;
    CheckDlgButton(IDC_WHITE_SPOTS, white ? 1 : 0);
    CheckDlgButton(IDC_BLACK_SPOTS, white ? 0 : 1);
}

// A negative display swaps the kind of spots the user sees, when the
// image's polarity is known.
void CDlgPP_BKRemoval::Apply()
{
    if (CWnd* progress = GetDlgItem(IDC_PROGRESS))
        progress->ShowWindow(SW_SHOW);
    if (CWnd* value = GetDlgItem(IDC_VALUE))
        m_strength = std::clamp(value->GetWindowText().toInt(), 0, 100);
    m_appliedPolarity = m_whiteSpots;
    if (m_polarityKnown && m_shownNegative)
        m_appliedPolarity = !m_whiteSpots;
    m_applyParameter = (m_polarityKnown && !m_appliedPolarity) ? m_strength : 100 - m_strength;
    if (GetParent())
        GetParent()->SendMessage(kImageProcessCommand, kOpRemove, m_applyParameter);
    m_applied = true;
}

// The slider's moving and moved notices show its position.
LRESULT CDlgPP_BKRemoval::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == WM_USER + 9425 || message == WM_USER + 9426) && int(wParam) == IDC_SLIDER) {
        if (CWnd* value = GetDlgItem(IDC_VALUE)) {
            value->SetWindowText(QString::number(int(lParam)));
            value->Invalidate();
        }
        return 0;
    }
    return CBDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgPP_BKRemoval::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd* view = GetParent();
    switch (int(LOWORD(wParam))) {
    case IDC_WHITE_SPOTS:
    case 1448: SetWhiteSpots(true); return TRUE;
    case IDC_BLACK_SPOTS:
    case 1449: SetWhiteSpots(false); return TRUE;
    case IDC_APPLY: Apply(); return TRUE;
    case IDC_UNDO:
        if (view)
            view->SendMessage(kImageProcessCommand, kOpRestore, 0);
        m_applied = false;
        return TRUE;
    case IDC_CANCEL_BUTTON:
        if (view)
            view->SendMessage(kImageProcessCommand, kOpRestore, 0);
        m_applied = false;
        RequestClose();
        return TRUE;
    case IDC_OK_BUTTON: RequestClose(); return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
