/*
 * Runs a modeless prompt whose OK and Cancel post the same message to the parent and leave the
 * window open, so the receiver cannot tell which of the two was used.
 */
#include "acquisition/hardware/AutoExpoAreaDefinition.h"

IMPLEMENT_DYNAMIC(CAutoExpoAreaDefinition, CDialog)

namespace {
constexpr UINT kAcquisitionCommand = WM_USER + 52;
constexpr WPARAM kAreaDefined = 8;
} // namespace

CAutoExpoAreaDefinition::CAutoExpoAreaDefinition(CWnd* pParent) : CDialog(IDD, pParent), m_pNotify(pParent) {}

BOOL CAutoExpoAreaDefinition::Create(CWnd* pParent)
{
    m_pNotify = pParent;
    return CDialog::Create(IDD, pParent);
}

void CAutoExpoAreaDefinition::NotifyParent()
{
    // m_pNotify is the fallback for a prompt window without a parent.
    CWnd* target = GetParent() ? GetParent() : m_pNotify;
    if (target && target->GetSafeHwnd())
        target->PostMessage(kAcquisitionCommand, kAreaDefined, 0);
}

// The prompt never closes itself: the image view destroys it.
void CAutoExpoAreaDefinition::OnOK() { NotifyParent(); }
void CAutoExpoAreaDefinition::OnCancel() { NotifyParent(); }
