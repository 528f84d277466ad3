/*
 * Counts down a cooling wait in a modeless window and tells its owner when it is over.
 * CreateModeless reads the wait and starts the timer, Tick does the work once per timer message,
 * and the timer id doubles as the running flag: zero means stopped.
 */
#include "acquisition/hardware/WaitOptimalCooling.h"

#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PanelMessages.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CWaitOptimalCooling, CDialog)

CWaitOptimalCooling::CWaitOptimalCooling(CWnd* pParent)
    : CDialog(IDD, pParent), m_fTarget(PanelHost().IsCameraType12() ? -20.0f : 0.0f)
{
}

CWaitOptimalCooling::~CWaitOptimalCooling()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CWaitOptimalCooling::CreateModeless(CWnd* pOwner)
{
    if (!CDialog::Create(IDD, pOwner))
        return FALSE;
    m_hOwner = pOwner ? pOwner->GetSafeHwnd() : nullptr;
    m_nWait = PanelHost().GetCoolingWaitSeconds();
    m_nSecondsLeft = m_nWait;
    if (auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS))) {
        bar->SetRange32(0, m_nWait);
        bar->SetStep(1);
        bar->SetPos(0);
    }
    m_nTimer = SetTimer(kTickTimer, kTickMs);
    m_bEarlyFinish = true;
    return TRUE;
}

void CWaitOptimalCooling::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTickTimer && m_nTimer) {
        Tick();
        return;
    }
    CDialog::OnTimer(nIDEvent);
}

void CWaitOptimalCooling::Tick()
{
    auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS));
    if (bar)
        bar->StepIt();
    --m_nSecondsLeft;
    float celsius = 0.0f;
    // Taken once at most, since the flag is cleared below. With a wait of 60 and 40 left, the
    // count drops to 5 and the bar jumps to 55.
    if (m_bEarlyFinish && PanelHost().GetSensorTemperature(celsius) && celsius < m_fTarget) {
        m_nSecondsLeft = std::min(m_nSecondsLeft, 5);
        if (bar)
            bar->SetPos(m_nWait - m_nSecondsLeft);
        m_bEarlyFinish = false;
    }
    // The count runs past zero, so a wait of 60 ends on tick 61; killing the timer keeps the
    // message single.
    if (m_nSecondsLeft == -1) {
        PanelHost().SetCoolingDone();
        KillTimer(m_nTimer);
        m_nTimer = 0;
        if (m_hOwner)
            ::PostMessage(m_hOwner, oz::panel::WM_COOLING_DONE, 0, 0);
    }
}

void CWaitOptimalCooling::OnDestroy()
{
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    CDialog::OnDestroy();
}
