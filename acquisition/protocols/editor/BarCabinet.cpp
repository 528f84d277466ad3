// What the exposure page in the protocol bar sends the cabinet when the user
// changes the lighting, the filter or the aperture: the lights at once, the
// filter wheel during an acquisition (with the combos locked until the
// controller is idle again) and the aperture on the lens.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/protocols/editor/LensAccess.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "platform/services/Services.h"

#include <cstdlib>

using oz::protocols::LensAccess;
using oz::protocols::ProtocolCabinet;

namespace {
constexpr UINT kFilterWaitMs = 1000, kLensRefreshMs = 5500;
constexpr int kLockedCombos[] = {1150, 1146, 1148};
} // namespace

void CConfig_Exposure::OnBarLightingChanged()
{
    if (const auto& apply = LensAccess().applyLighting)
        apply(this);
    m_whiteSlider.Enable(WhiteLightLighting() ? TRUE : FALSE);
    Invalidate();
    RefreshFocusDisplay();
}

void CConfig_Exposure::OnBarFilterChanged()
{
    if (!m_pProtocol || AcquisitionMode() == 5)
        return;
    const oz::protocols::CLensAccess& lens = LensAccess();
    if (lens.applyFilterPosition)
        lens.applyFilterPosition(this, m_pProtocol->GetExposureSettings()->filterPosition);
    if (lens.setHardwareBusy)
        lens.setHardwareBusy(true);
    for (int id : kLockedCombos)
        if (CWnd* combo = GetDlgItem(id))
            combo->EnableWindow(FALSE);
    KillTimer(kFilterWaitTimer);
    SetTimer(kFilterWaitTimer, kFilterWaitMs, nullptr);
    m_filterTimer = true;
}

void CConfig_Exposure::OnFilterWait()
{
    if (!ProtocolCabinet().IsControllerIdle())
        return;   // the wheel still turns: look again at the next tick
    KillTimer(kFilterWaitTimer);
    m_filterTimer = false;
    if (const auto& busy = LensAccess().setHardwareBusy)
        busy(false);
    for (int id : kLockedCombos)
        if (CWnd* combo = GetDlgItem(id))
            combo->EnableWindow(TRUE);
    RefreshZoomDisplay();
}

void CConfig_Exposure::OnBarApertureChanged(int previous)
{
    if (!m_pProtocol)
        return;
    CCabinetAccess& cab = ProtocolCabinet();
    const oz::protocols::CLensAccess& lens = LensAccess();
    CExposureSettings& group = *m_pProtocol->GetExposureSettings();
    auto select = [&lens](int index) { return lens.selectAperture && lens.selectAperture(index); };
    // A lens that refused the new aperture keeps the old one, on screen and in the protocol.
    auto restore = [this, &group, previous] {
        group.aperture = uint8_t(previous);
        if (auto* combo = Item<CComboBox>(1150))
            combo->SetCurSel(previous);
    };
    if (AcquisitionMode() == 5) {
        if (cab.IsCameraType13())
            select(group.aperture);
        return;
    }
    oz::CWaitCursor wait;
    const bool connected = cab.ConnectController();
    if (connected) {
        if (select(group.aperture)) {
            KillTimer(kLensRefreshTimer);
            SetTimer(kLensRefreshTimer, kLensRefreshMs, nullptr);
            m_lensTimer = true;
        } else {
            restore();
        }
    } else if (cab.IsCameraType13() && !select(group.aperture)) {
        restore();
    }
    CAppHome* home = Home();
    const int applied = home ? home->m_nLastApertureIndex : group.aperture;
    if (home)
        home->m_nLastApertureIndex = group.aperture;
    if (!connected)
        Sleep(uint32_t(std::abs(int(group.aperture) - applied) * 140));
}

void CConfig_Exposure::OnLensRefresh()
{
    KillTimer(kLensRefreshTimer);
    m_lensTimer = false;
    if (ProtocolCabinet().ConnectController()) {
        if (const auto& refresh = LensAccess().refreshLensPositions)
            refresh();
    } else {
        Sleep(50);
    }
}
