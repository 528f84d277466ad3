#include "analysis/mw/MWSmilingDlg.h"

#include "analysis/shell/GelmoraApp.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWSmilingDlg, CSingleDialog)

namespace {

constexpr uint32_t kCaption = 150;        // "Smiling correction"
constexpr uint32_t kInstructions = 135;
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kStepText = RGB(0, 0, 0);
constexpr UINT kLineUp = 255, kLineDown = 256;   // line button not pressed, pressed or hovered
constexpr UINT kStepIds[4] = {CMWSmilingDlg::IDC_ORIGIN_LINE, CMWSmilingDlg::IDC_END_LINE, CMWSmilingDlg::IDC_CORRECT,
                              CMWSmilingDlg::IDC_UNDO};

} // namespace

CMWSmilingDlg::CMWSmilingDlg(CWnd* pParent) : CSingleDialog(IDD, pParent)
{
    SetTitle(LoadText(kCaption));
}

BOOL CMWSmilingDlg::Create(CWnd* pOwner, CWnd* pParent)
{
    m_pOwner = pOwner;
    return CDialog::Create(IDD, pParent);
}

void CMWSmilingDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, int(IDC_CLOSE), m_buttons[0]);
    DDX_Control(pDX, int(IDC_HELP_BUTTON), m_buttons[2]);
    DDX_Control(pDX, int(IDC_TEXT), m_text);
    for (size_t i = 0; i < m_steps.size(); ++i)
        DDX_Control(pDX, int(kStepIds[i]), m_steps[i]);
    CSingleDialog::DoDataExchange(pDX);
}

BOOL CMWSmilingDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    SetupButtons(6);
    m_text.SetWindowText(LoadText(kInstructions));
    m_text.SetTextColor(ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON));
    StyleButton(m_steps[3]);
    m_steps[2].SetBitmaps(kLineDown, kMagenta, kLineUp, kMagenta);
    // The numbered buttons have light faces: their captions are dark.
    const COLORREF text = kStepText;
    for (size_t i = 0; i < 3; ++i)
        for (int c : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            m_steps[i].SetColor(c, text, FALSE);
    RestyleLineButtons();
    return TRUE;
}

void CMWSmilingDlg::RestyleLineButtons()
{
    m_steps[0].SetBitmaps(kLineDown, kMagenta, m_bOriginPressed ? kLineDown : kLineUp, kMagenta);
    m_steps[1].SetBitmaps(kLineDown, kMagenta, m_bEndPressed ? kLineDown : kLineUp, kMagenta);
    if (m_steps[0].GetSafeHwnd()) {
        m_steps[0].Invalidate();
        m_steps[1].Invalidate();
    }
}

BOOL CMWSmilingDlg::OnEraseBkgnd(CDC* pDC)
{
    // The skin places the standard buttons on its first erase.
    const BOOL erased = CSingleDialog::OnEraseBkgnd(pDC);
    if (m_bFirstErase && m_buttons[0].GetSafeHwnd() && m_steps[3].GetSafeHwnd()) {
        // "Undo" lines up with "Close".
        m_bFirstErase = 0;
        CRect close, undo;
        m_buttons[0].GetWindowRect(&close);
        m_steps[3].GetWindowRect(&undo);
        ScreenToClient(&close);
        ScreenToClient(&undo);
        m_steps[3].MoveWindow(close.left, undo.top, undo.Width(), undo.Height());
        // The help button goes back beside "Close", off the action column.
        PlaceLeftOfClose(m_buttons[2]);
    }
    return erased;
}

void CMWSmilingDlg::ApplyDialogFont()
{
    CGelmoraApp* app = GetGelmoraApp();
    CFont* font = app ? app->GetDialogFont() : nullptr;
    if (!font || !GetSafeHwnd())
        return;
    for (CWnd* child : Children())
        child->SetFont(font, TRUE);
    m_text.ShowWindow(SW_HIDE);
    m_text.ShowWindow(SW_SHOW);
}

void CMWSmilingDlg::Notify(int action, int sender)
{
    if (m_pOwner)
        m_pOwner->SendMessage(WM_USER + 20, 0x10000, LPARAM((uint32_t(action) << 16) | uint32_t(sender)));
}

BOOL CMWSmilingDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == 1035) {
        ApplyDialogFont();
        return TRUE;
    }
    if (HIWORD(wParam) != BN_CLICKED)
        return CSingleDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_ORIGIN_LINE:
        m_bOriginPressed = m_bOriginPressed ? 0 : 1;
        m_bEndPressed = 0;
        RestyleLineButtons();
        Notify(21, 2);
        return TRUE;
    case IDC_END_LINE:
        m_bEndPressed = m_bEndPressed ? 0 : 1;
        m_bOriginPressed = 0;
        RestyleLineButtons();
        Notify(22, 2);
        return TRUE;
    case IDC_CORRECT:
    case IDC_UNDO:
        m_bOriginPressed = 0;
        m_bEndPressed = 0;
        RestyleLineButtons();
        Notify(id == IDC_CORRECT ? 23 : 24, 0);
        return TRUE;
    case IDC_CLOSE: Notify(10, 0); return TRUE;
    case IDC_HELP_BUTTON:
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(int(IDD));
        return TRUE;
    default: return CSingleDialog::OnCommand(wParam, lParam);
    }
}

} // namespace lanix
