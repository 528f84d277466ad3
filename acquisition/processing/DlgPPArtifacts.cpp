#include "acquisition/processing/DlgPPArtifacts.h"

namespace {
constexpr UINT kImageProcessCommand = WM_USER + 5;
// The operations of Apply: artefact correction and flat field.
constexpr WPARAM kOpArtifacts = 34, kOpFlatField = 36;
} // namespace

IMPLEMENT_DYNAMIC(CDlgPPArtifacts, CBDialog)

CDlgPPArtifacts::CDlgPPArtifacts(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CDlgPPArtifacts::CreateBar(CWnd* pView)
{
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

BOOL CDlgPPArtifacts::OnInitDialog()
{
    CBDialog::OnInitDialog();
    if (m_mode == 1)
        m_radius = 160;
    if (CWnd* value = GetDlgItem(IDC_VALUE))
        value->SetWindowText(QString::number(m_radius));
    if (CWnd* progress = GetDlgItem(IDC_PROGRESS))
        progress->ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgPPArtifacts::PlaceInView(CWnd* pView)
{
    DockToBottom(pView);
}

void CDlgPPArtifacts::GetParameters(int& radius, int& threshold, bool& polarity) const
{
    radius = m_radius;
    threshold = m_threshold;
    polarity = m_choice == 0;
}

void CDlgPPArtifacts::GetParameters2(int& value, bool& polarity) const
{
    value = m_radius;
    polarity = m_choice == 0;
}

BOOL CDlgPPArtifacts::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd* view = GetParent();
    const WPARAM undo = m_mode == 0 ? kOpUndoArtifacts : kOpUndoFlatField;
    switch (int(LOWORD(wParam))) {
    case IDC_APPLY:
        m_applied = true;
        if (CWnd* progress = GetDlgItem(IDC_PROGRESS))
            progress->ShowWindow(SW_SHOW);
        if (view)
            view->SendMessage(kImageProcessCommand, m_mode == 0 ? kOpArtifacts : kOpFlatField, 0);
        return TRUE;
    case IDC_UNDO:
        if (view)
            view->SendMessage(kImageProcessCommand, undo, 0);
        m_applied = false;
        return TRUE;
    case IDC_CANCEL_BUTTON:
        if (view)
            view->SendMessage(kImageProcessCommand, undo, 0);
        m_applied = false;
        RequestClose();
        return TRUE;
    case IDC_OK_BUTTON: RequestClose(); return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
