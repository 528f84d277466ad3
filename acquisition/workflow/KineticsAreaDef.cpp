/*
 * Posts one and the same message to the owner for OK and Cancel, leaving the window open.
 */
#include "acquisition/workflow/KineticsAreaDef.h"

namespace {
constexpr UINT kCaptureButton = WM_USER + 22;
}

IMPLEMENT_DYNAMIC(CKineticsAreaDef, CDialog)

CKineticsAreaDef::CKineticsAreaDef(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CKineticsAreaDef::Create(CWnd* pOwner)
{
    m_pOwner = pOwner;
    return CDialog::Create(IDD, pOwner);
}

void CKineticsAreaDef::NotifyOwner()
{
    // Posted, not sent: the button handler has returned before the owner can destroy the prompt.
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->PostMessage(kCaptureButton, 3, 0);
}

// The prompt never closes itself: its owner ends the area definition.
void CKineticsAreaDef::OnOK() { NotifyOwner(); }
void CKineticsAreaDef::OnCancel() { NotifyOwner(); }
