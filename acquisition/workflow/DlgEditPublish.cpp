#include "acquisition/workflow/DlgEditPublish.h"

#include "acquisition/ui/ButtonST.h"

namespace {
constexpr UINT kViewFunction = WM_USER + 23;
}

IMPLEMENT_DYNAMIC(CDlgEditPublish, CBDialog)

CDlgEditPublish::CDlgEditPublish(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgEditPublish::~CDlgEditPublish()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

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
    const int ids[5] = {IDC_EXPORT_PUBLICATION, IDC_EXPORT_PDF, IDC_EXPORT_SHEET, IDC_PRINT_REPORT, IDC_CLOSE};
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        auto button = std::make_unique<CButtonST>();
        if (!SubclassDlgItem(UINT(ids[i]), button.get()))
            continue;
        StyleToggleButton(*button, true, true);
        // The export and report buttons do nothing yet: they are shown unavailable.
        if (ids[i] != IDC_CLOSE)
            button->EnableWindow(FALSE);
        m_buttons[i] = std::move(button);
    }
    return TRUE;
}

void CDlgEditPublish::PlaceInView(CWnd* pView, int bottom)
{
    DockToBottom(pView, bottom);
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
