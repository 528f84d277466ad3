/*
 * Keeps the bar's window and its snapshot, and passes the page work on to functions installed in
 * two process-wide tables, Env() and Hooks(). Creating the bar takes the snapshot; IsModified
 * compares a freshly stored form with it, ApplyToProtocol puts it back, and a successful
 * SaveApplication replaces it. Each installed function is tested before its call, so an empty
 * table turns the call into nothing. Env() has to be filled before CreateBar, or the snapshot
 * stays empty.
 */
#include "acquisition/protocols/bar/DlgModifProtocol.h"

#include "acquisition/protocols/bar/BarHooks.h"

#include <algorithm>

namespace oz::protocolbar {

CProtocolBarEnv& Env()
{
    static CProtocolBarEnv env;
    return env;
}

void ResetEnv()
{
    // Assigning a fresh value empties the one shared object in place, so references taken earlier
    // from Env() stay valid.
    Env() = CProtocolBarEnv{};
}

CProtocolBarHooks& Hooks()
{
    static CProtocolBarHooks hooks;
    return hooks;
}

void ResetHooks()
{
    Hooks() = CProtocolBarHooks{};
}

} // namespace oz::protocolbar

using oz::protocolbar::Env;

IMPLEMENT_DYNAMIC(CDlgModifProtocol, CBDialog)

CDlgModifProtocol::CDlgModifProtocol(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CDlgModifProtocol::CreateBar(CWnd* pView)
{
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

BOOL CDlgModifProtocol::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_snapshot = Env().saveCurrentProtocol ? Env().saveCurrentProtocol() : QByteArray();
    int width = 1045;
    if (CWnd* parent = GetParent()) {
        CRect r;
        parent->GetWindowRect(&r);
        // 1045 is the smallest opening width: a parent 700 wide gives 1045, one 1200 wide gives
        // 1200.
        if (r.Width() > 1044)
            width = r.Width();
    }
    MoveWindow(0, 0, width, 128);
    // Read after the move, so it holds the opening size; PlaceInView does not update it.
    GetClientRect(&m_pageRect);
    return TRUE;
}

void CDlgModifProtocol::PlaceInView(CWnd* pView, int bottom)
{
    if (!pView || !GetSafeHwnd())
        return;
    CRect client, me;
    pView->GetClientRect(&client);
    GetWindowRect(&me);
    pView->ScreenToClient(&me);
    // A bottom beyond the client area is cut back to it. With a client of 1200 by 800 and a bar
    // 128 high, -1 gives base 800 and the rectangle 0, 672, 1200, 800.
    const int base = bottom < 0 ? int(client.bottom) : std::min(bottom, int(client.bottom));
    const CRect want(0, base - me.Height(), client.Width(), base);
    if (want == me)
        return;
    SetWindowPos(nullptr, want.left, want.top, want.Width(), want.Height(), SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
    Invalidate();
}

BOOL CDlgModifProtocol::IsModified() const
{
    if (!Env().saveCurrentProtocol)
        return FALSE;
    return Env().saveCurrentProtocol() != m_snapshot ? TRUE : FALSE;
}

void CDlgModifProtocol::ApplyToProtocol()
{
    if (Env().loadCurrentProtocol && !m_snapshot.isEmpty())
        Env().loadCurrentProtocol(m_snapshot);
}

void CDlgModifProtocol::FillExposurePage(int exposureMode)
{
    m_exposureMode = exposureMode;
    if (Env().fillExposurePage)
        Env().fillExposurePage(this, exposureMode);
    if (GetSafeHwnd()) {
        Invalidate();
        UpdateWindow();
    }
}

int CDlgModifProtocol::EnableExposureControls(bool enable, bool preview, bool lock)
{
    if (Env().enableExposureControls)
        Env().enableExposureControls(this, enable, preview, lock);
    return 0;
}

void CDlgModifProtocol::UpdateExposurePage()
{
    if (Env().refreshExposurePage && GetSafeHwnd())
        Env().refreshExposurePage(this);
}

int CDlgModifProtocol::RefreshExposurePage()
{
    if (Env().refreshExposurePage && GetSafeHwnd())
        Env().refreshExposurePage(this);
    return 0;
}

void CDlgModifProtocol::RefreshBoardControls()
{
    if (Env().refreshBoardControls && GetSafeHwnd())
        Env().refreshBoardControls(this);
}

void CDlgModifProtocol::SetProtocolModified(BOOL modified)
{
    m_bModified = modified != FALSE;
    auto& hooks = oz::protocolbar::Hooks();
    if (hooks.showModified && GetSafeHwnd())
        hooks.showModified(this, m_bModified);
    // Unlike the title, the panel is told even while the bar has no window.
    if (hooks.panelModified)
        hooks.panelModified(this, m_bModified);
}

BOOL CDlgModifProtocol::SaveApplication()
{
    auto& save = oz::protocolbar::Hooks().saveApplication;
    // A missing routine or a false answer leaves the snapshot and the mark as they were.
    if (!save || !save(this))
        return FALSE;
    // The saved state is the new reference: closing the bar now keeps it.
    if (Env().saveCurrentProtocol)
        m_snapshot = Env().saveCurrentProtocol();
    SetProtocolModified(FALSE);
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    return TRUE;
}
