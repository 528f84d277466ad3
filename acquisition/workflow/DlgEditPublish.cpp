#include "acquisition/workflow/DlgEditPublish.h"

namespace {
constexpr UINT kViewFunction = WM_USER + 23;
}

IMPLEMENT_DYNAMIC(CDlgEditPublish, CBDialog)

CDlgEditPublish::CDlgEditPublish(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CDlgEditPublish::CreateBar(CWnd* pView)
{
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

BOOL CDlgEditPublish::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBackgroundMode(5);
    SetBackgroundBitmap(452);
    return TRUE;
}

void CDlgEditPublish::PlaceInView(CWnd* pView)
{
    DockToBottom(pView);
}

BOOL CDlgEditPublish::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    if (id == IDC_CLOSE) {
        if (IsWindowVisible() && GetParent())
            GetParent()->SendMessage(kViewFunction, kToggleCode, 0);
        return TRUE;
    }
    if (id == IDC_EXPORT_PUBLICATION || id == IDC_EXPORT_PDF || id == IDC_EXPORT_SHEET || id == IDC_PRINT_REPORT)
        return TRUE;
    return CBDialog::OnCommand(wParam, lParam);
}
