/*
 * Shows a small modeless window whose text depends on a mode number. Create stores the mode and
 * then builds the window, and OnInitDialog reads it back to choose between one message line, two
 * bold lines in a doubled window, or the template's own text. The bold font belongs to the dialog
 * and must last as long as the two controls use it.
 */
#include "acquisition/hardware/WaitAcqDlg.h"

#include "acquisition/ui/ToolkitEnv.h"

IMPLEMENT_DYNAMIC(CWaitAcqDlg, CDialog)

CWaitAcqDlg::CWaitAcqDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

CWaitAcqDlg::~CWaitAcqDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CWaitAcqDlg::Create(uint8_t mode, CWnd* pParent)
{
    // Stored before the window is built, because OnInitDialog reads it during creation.
    m_nMode = mode;
    return CDialog::Create(IDD, pParent);
}

void CWaitAcqDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_UPPER, m_stUpper);
    DDX_Control(pDX, IDC_LOWER, m_stLower);
}

BOOL CWaitAcqDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    static const uint32_t kMessageTexts[] = {276, 277, 278, 279, 299, 550};
    if (m_nMode < 6) {
        SetDlgItemText(IDC_MESSAGE, oz::toolkit::LoadText(kMessageTexts[m_nMode]));
        return TRUE;
    }
    if (m_nMode > 7)
        return TRUE;   // the template's text
    m_stUpper.SetWindowText(oz::toolkit::LoadText(m_nMode == 6 ? 674 : 670));
    m_stLower.SetWindowText(m_nMode == 6 ? oz::toolkit::LoadText(671) : QString());
    // The two texts share the message's place, one half each, in bold red,
    // then the window and both texts are made twice as wide.
    CWnd* message = GetDlgItem(IDC_MESSAGE);
    CRect area;
    message->GetWindowRect(&area);
    ScreenToClient(&area);
    message->ShowWindow(SW_HIDE);
    // The lower text takes the rest, so an odd height loses no pixel: 25 splits into 12 and 13.
    const int half = area.Height() / 2;
    m_stUpper.MoveWindow(area.left, area.top, area.Width() * 2, half);
    m_stLower.MoveWindow(area.left, area.top + half, area.Width() * 2, area.Height() - half);
    m_pBoldFont = std::make_unique<CFont>();
    LOGFONT lf = GetDialogFont()->GetLogFont();
    // A negative height asks for the character height rather than the cell height.
    lf.lfHeight = -14;
    lf.lfWeight = FW_BOLD;
    if (m_pBoldFont->CreateFontIndirect(&lf)) {
        m_stUpper.CWnd::SetFont(m_pBoldFont.get(), FALSE);
        m_stLower.CWnd::SetFont(m_pBoldFont.get(), FALSE);
    }
    const COLORREF red = oz::toolkit::SkinColour(446);
    for (CTransparentStatic* text : {&m_stUpper, &m_stLower}) {
        text->ModifyStyle(SS_TYPEMASK, SS_CENTER);
        text->SetTextColor(red);
        text->ShowWindow(SW_SHOW);
    }
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, window.Width() * 2, window.Height());
    return TRUE;
}
