#include "analysis/workspace/DlgToolBarRes.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CDlgToolBarRes, CBDialog)

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr UINT kBackgroundBitmap = 169;
constexpr int kGap = 10;

} // namespace

CDlgToolBarRes::CDlgToolBarRes() : CBDialog(IDD, nullptr, 255) {}

CDlgToolBarRes::~CDlgToolBarRes()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

CButtonST& CDlgToolBarRes::Button(UINT id)
{
    switch (id) {
    case IDC_PRINT: return m_print;
    case IDC_SAVE: return m_save;
    case IDC_COPY: return m_copy;
    default: return m_send;
    }
}

void CDlgToolBarRes::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PRINT, m_print);
    DDX_Control(pDX, IDC_SAVE, m_save);
    DDX_Control(pDX, IDC_COPY, m_copy);
    DDX_Control(pDX, IDC_SEND, m_send);
}

BOOL CDlgToolBarRes::Attach(CWnd* pane)
{
    m_pPane = pane;
    if (!CBDialog::Create(IDD, pane))
        return FALSE;
    SetBackgroundBitmap(kBackgroundBitmap);
    SetBackgroundMode(3);
    const struct
    {
        UINT id, hover, normal;
    } bitmaps[] = {{IDC_PRINT, 191, 189}, {IDC_SAVE, 316, 312}, {IDC_COPY, 315, 314}, {IDC_SEND, 318, 313}};
    for (const auto& b : bitmaps) {
        CButtonST& button = Button(b.id);
        if (button.SetBitmaps(b.hover, kMagenta, b.normal, kMagenta) == 0)
            button.SizeToContent();
    }
    m_save.ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgToolBarRes::Dock(CWnd* parent)
{
    if (!GetSafeHwnd() || !parent)
        return;
    CRect client, bar;
    parent->GetClientRect(&client);
    GetWindowRect(&bar);
    MoveWindow(0, client.Height() - bar.Height(), client.Width(), bar.Height());
    ShowWindow(SW_SHOW);
    Arrange();
    Invalidate(TRUE);
}

void CDlgToolBarRes::Arrange()
{
    CRect client;
    GetClientRect(&client);
    int right = client.right - kGap;
    for (CButtonST* b : {&m_send, &m_copy, &m_print}) {
        CRect r;
        b->GetWindowRect(&r);
        ScreenToClient(&r);
        b->MoveWindow(right - r.Width(), r.top, r.Width(), r.Height());
        right -= r.Width() + kGap;
    }
    m_save.ShowWindow(SW_HIDE);
}

void CDlgToolBarRes::ShowSpreadsheetButton(bool show)
{
    if (m_send.GetSafeHwnd())
        m_send.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CDlgToolBarRes::ShowPrintButtons(bool show)
{
    if (!m_print.GetSafeHwnd())
        return;
    m_print.ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_copy.ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_save.ShowWindow(SW_HIDE);
}

BOOL CDlgToolBarRes::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && m_pPane) {
        const UINT id = LOWORD(wParam);
        if (id >= IDC_PRINT && id <= IDC_SEND) {
            m_pPane->PostMessage(WM_RESULT_ACTION, WPARAM(id - IDC_PRINT + 1), 0);
            return TRUE;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
