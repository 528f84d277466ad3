/*
 * Shows the text and progress bar of one processing step; the bar is bound in DoDataExchange, and
 * SetStep does nothing until Create has made the window.
 */
#include "acquisition/app/PostProcessInformation.h"

IMPLEMENT_DYNAMIC(CPostProcessInformation, CDialog)

CPostProcessInformation::CPostProcessInformation(CWnd* pParent) : CDialog(IDD, pParent) {}

CPostProcessInformation::~CPostProcessInformation()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CPostProcessInformation::Create(CWnd* pParent)
{
    return CDialog::Create(IDD, pParent);
}

void CPostProcessInformation::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_PROGRESS), m_progress);
}

void CPostProcessInformation::SetStep(const QString& text, int16_t low, int16_t high)
{
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(int(IDC_TEXT), text);
    m_progress.SetRange(low, high);
    m_progress.SetPos(0);
    // Paints the new text at once instead of waiting for the message loop.
    if (CWnd* line = GetDlgItem(int(IDC_TEXT)))
        line->UpdateWindow();
}
