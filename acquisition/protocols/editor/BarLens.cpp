// The lens and white-light rows of the exposure page in the protocol bar:
// the focus preset of the sample tray position, the zoom motor and the white
// epi light's intensity, each stored per position in the protocol and sent to
// the cabinet while the user watches the live image.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/protocols/editor/LensAccess.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/services/Services.h"

#include <algorithm>
#include <initializer_list>

using oz::protocols::LensAccess;
using oz::protocols::ProtocolCabinet;

namespace {
constexpr int kFocusMoveMs = 200, kWhiteLightMs = 500;
constexpr int kFocusButtons[] = {1452, 1127, 1128, 1453};
constexpr int kZoomButtons[] = {1454, 1129, 1130, 1455};

// The preset at tray position code `tray` (1-based, 1 to 7).
int PresetIndex(int tray)
{
    // An out-of-range code is pulled to the nearest end rather than refused: 0 gives index 0, and
    // 9 gives the last preset. Callers can therefore index with the result without a test of their
    // own.
    return std::clamp(tray, 1, CAcqProtocol::kPositions) - 1;
}
} // namespace

// ---------------------------------------------------------------- tray position

void CConfig_Exposure::ReadTrayPosition()
{
    // A missing hook and a failed read end the same way, with all limits 0, so no stale limits
    // from an earlier read stay in use.
    if (const auto& limits = LensAccess().lensLimits; !limits || !limits(m_limits))
        std::fill(std::begin(m_limits), std::end(m_limits), 0);
    bool refresh = true;
    int tray = ProtocolCabinet().GetTrayPosition(refresh);
    // Tray code 5 with lighting code 10 counts as position 6, so this combination keeps its own
    // focus and zoom presets apart from those of plain position 5.
    if (tray == 5 && m_pProtocol && m_pProtocol->GetExposureSettings()->lighting == 10)
        tray = 6;
    m_tray = std::clamp(tray, 1, CAcqProtocol::kPositions);
}

int CConfig_Exposure::AcquisitionMode()
{
    // Without the hook the answer is 5, which the callers below take as no acquisition running.
    const auto& mode = LensAccess().acquisitionMode;
    return mode ? mode(this) : 5;
}

// ---------------------------------------------------------------- focus

void CConfig_Exposure::RefreshFocusDisplay()
{
    if (!m_pProtocol)
        return;
    // While the focus timer is pending the tray is not read again, so the value shown stays with
    // the position whose preset was just changed.
    if (!m_focusTimer)
        ReadTrayPosition();
    const int index = PresetIndex(m_tray);
    // The number shown is the position's limit minus the preset: a limit of 1000 with a preset of
    // 80 shows 920. Raising the preset therefore lowers the number.
    SetText(IDC_FOCUS_VALUE, QString::asprintf("%s %d", qPrintable(T(623)), m_limits[index] - m_pProtocol->GetFocusPreset(index)));
    if (CWnd* label = GetDlgItem(IDC_FOCUS_VALUE))
        label->Invalidate();
}

// Tests the new preset before storing it. The target is the limit minus the value, so a limit of
// 1000 and a value of 80 give 920, which must lie from m_focusMin to m_focusMax inclusive. Outside
// that range it returns false, with the preset unchanged and no timer started.
bool CConfig_Exposure::ChangeFocusPreset(int value)
{
    if (!m_pProtocol)
        return false;
    if (!m_focusTimer)
        ReadTrayPosition();
    m_focusRef = m_limits[PresetIndex(m_tray)];
    const int position = m_focusRef - value;
    if (position < m_focusMin || position > m_focusMax)
        return false;
    // Setting a timer that is already running restarts it, so after several quick clicks the 200
    // ms count from the last accepted one.
    SetTimer(kFocusMoveTimer, kFocusMoveMs, nullptr);
    m_focusTimer = true;
    m_pProtocol->SetFocusPreset(PresetIndex(m_tray), value);
    RefreshFocusDisplay();
    return true;
}

void CConfig_Exposure::OnFocusButton(int id)
{
    if (!m_pProtocol)
        return;
    int tray = m_tray;
    // GetSamplePositionIndex counts from 0 and PresetIndex expects codes from 1, hence the added
    // 1. With the timer pending, m_tray is kept as it is.
    if (!m_focusTimer)
        if (CAppHome* home = Home())
            tray = home->GetSamplePositionIndex(*m_pProtocol) + 1;
    const int current = m_pProtocol->GetFocusPreset(PresetIndex(tray));
    // The reset button matches no case and leaves this 0, which puts the target position at the
    // limit itself.
    int value = 0;
    switch (id) {
    case IDC_FOCUS_UP80: value = current + 80; break;
    case IDC_FOCUS_UP10: value = current + 10; break;
    case IDC_FOCUS_DOWN10: value = current - 10; break;
    case IDC_FOCUS_DOWN80: value = current - 80; break;
    default: break;   // "Reset"
    }
    ChangeFocusPreset(value);
    RefreshFocusDisplay();
    MarkModified();
}

void CConfig_Exposure::MoveLensToFocusPreset()
{
    if (!m_pProtocol)
        return;
    const oz::protocols::CLensAccess& lens = LensAccess();
    const int mode = AcquisitionMode();
    // The offset counts only while an acquisition runs (mode other than 5) and the hook is there;
    // otherwise the lens goes to the plain preset. The hook is told whether the mode is 0.
    const int offset = mode != 5 && lens.focusOffset ? lens.focusOffset(mode == 0) : 0;
    if (lens.moveLensToPreset)
        lens.moveLensToPreset(m_pProtocol->GetExposureSettings()->lighting == 10,
                              m_pProtocol->GetFocusPreset(PresetIndex(m_tray)), offset);
}

// ---------------------------------------------------------------- zoom

void CConfig_Exposure::ShowZoomValue(int value)
{
    // The clamp affects the label only: a stored preset of 104 would read 100 % and stay 104 in
    // the protocol.
    SetText(IDC_ZOOM_VALUE, QString::asprintf("%d %% ", std::clamp(value, 0, 100)));
    if (CWnd* label = GetDlgItem(IDC_ZOOM_VALUE))
        label->Invalidate();
}

void CConfig_Exposure::RefreshZoomDisplay()
{
    if (!m_pProtocol || !ProtocolCabinet().IsControllerIdle())
        return;
    ReadTrayPosition();
    ShowZoomValue(m_pProtocol->GetZoomPreset(PresetIndex(m_tray)));
}

namespace {
// The zoom of the lens's present position becomes the tray position's preset
// (an unreadable lens position keeps the stored preset).
void StoreZoomValue(CAcqProtocol& protocol, int tray)
{
    const auto& percent = LensAccess().zoomPercent;
    // A missing hook gives -1, the same as an unreadable position, so it also leaves the preset
    // alone.
    const int value = percent ? percent() : -1;
    if (value >= 0)
        protocol.SetZoomPreset(PresetIndex(tray), value);
}
} // namespace

// Directions 1 and 2 start the motor one way or the other, 0 ends the run, and other values are
// ignored. Nothing is stored while the motor runs; the preset is taken from the lens at the stop.
void CConfig_Exposure::OnZoomArrow(WPARAM direction)
{
    if (!m_pProtocol || !ProtocolCabinet().IsControllerIdle())
        return;
    const oz::protocols::CLensAccess& lens = LensAccess();
    if (direction == 1 || direction == 2) {
        if (lens.runZoomMotor)
            lens.runZoomMotor(direction == 1);
        return;
    }
    if (direction != 0)
        return;
    // The order matters from here on: the motor is stopped before the zoom is read, and the tray
    // is read before the store because m_tray chooses which preset is written.
    if (lens.stopZoomMotor)
        lens.stopZoomMotor();
    ReadTrayPosition();
    StoreZoomValue(*m_pProtocol, m_tray);
    ShowZoomValue(m_pProtocol->GetZoomPreset(PresetIndex(m_tray)));
    // The focus preset is sent again after each zoom change, using the m_tray just read.
    MoveLensToFocusPreset();
    MarkModified();
}

void CConfig_Exposure::OnZoomStep(bool direction)
{
    CCabinetAccess& cab = ProtocolCabinet();
    // The step needs a fixed lens, the same condition under which PlaceLensRows shows the zoom
    // row.
    if (m_pProtocol && cab.IsControllerIdle() && cab.HasFixedLens()) {
        if (const auto& step = LensAccess().stepZoom)
            step(direction);
        ReadTrayPosition();
        StoreZoomValue(*m_pProtocol, m_tray);
        ShowZoomValue(m_pProtocol->GetZoomPreset(PresetIndex(m_tray)));
        MoveLensToFocusPreset();
    }
    MarkModified();
}

// ---------------------------------------------------------------- white light

int CConfig_Exposure::WhiteLightIndex()
{
    // A negative m_whitePos means not yet known. The index is then looked up once and kept, so
    // repeated slider events write to the same position until something sets it back to -1.
    // Without a home or protocol it is 0.
    if (m_whitePos < 0) {
        CAppHome* home = Home();
        m_whitePos = home && m_pProtocol ? home->GetSamplePositionIndex(*m_pProtocol) : 0;
        m_whitePos = std::clamp(m_whitePos, 0, CAcqProtocol::kPositions - 1);
    }
    return m_whitePos;
}

bool CConfig_Exposure::WhiteLightLighting()
{
    // A missing list or an empty selection gives -1 and so counts as not white light.
    const auto* lighting = Item<CComboBox>(1146);
    const int sel = lighting ? lighting->GetCurSel() : -1;
    return sel == 1 || sel == 2;
}

void CConfig_Exposure::InitWhiteLightSlider()
{
    if (!m_whiteSlider.GetSafeHwnd())
        return;
    m_whiteSlider.ShowWindow(SW_HIDE);
    const COLORREF key = oz::toolkit::SkinColour(147);
    m_whiteSlider.SetBitmapChannel(438, 439, TRUE, key);
    m_whiteSlider.SetBitmapThumb(440, 441, TRUE);
    m_whiteSlider.DrawFocusRect(FALSE);
    m_whiteSlider.SetRange(0, 200);
    // The slider is enabled just for SetPos and then gets its former state back.
    const BOOL enabled = m_whiteSlider.IsEnabled();
    m_whiteSlider.Enable(TRUE);
    // 100 is the middle of the range and stays only if there is no protocol; otherwise
    // ShowWhiteLightValue moves the thumb to the stored intensity.
    m_whiteSlider.SetPos(100);
    m_whiteSlider.Enable(enabled);
    ShowWhiteLightValue(true);
    m_whitePos = -1;
    m_whiteSlider.SetMargin(0, 0, 0, 0);
    m_whiteSlider.ShowWindow(SW_SHOW);
}

void CConfig_Exposure::ShowWhiteLightValue(bool moveThumb)
{
    if (!m_pProtocol)
        return;
    // Slider and stored value run in opposite directions: an intensity of 150 puts the thumb at 50
    // and shows 50 %. ApplyWhiteLight reverses this with the same subtraction, so the two must
    // change together.
    const int intensity = m_pProtocol->GetWhiteLightIntensity(WhiteLightIndex());
    if (moveThumb && m_whiteSlider.GetSafeHwnd())
        m_whiteSlider.SetPos(200 - intensity);
    SetText(IDC_WHITE_VALUE, QString::asprintf("%d %%", 200 - intensity));
    if (CWnd* label = GetDlgItem(IDC_WHITE_VALUE))
        label->Invalidate();
}

void CConfig_Exposure::SendWhiteLight(int group, bool live)
{
    CAppHome* home = Home();
    // The application's current protocol goes before the page's own, which is used only when there
    // is no other.
    CAcqProtocol* current = home && home->m_pProtocol ? home->m_pProtocol.get() : m_pProtocol;
    if (!current)
        return;
    const CExposureSettings& settings = group == 0 ? *current->GetPreviewSettings() : *current->GetExposureSettings();
    const int code = settings.lighting;
    // Only lighting codes 2 and 3 reach the lamp; for the others nothing is sent, not even a zero.
    if (code != 2 && code != 3)
        return;
    const oz::protocols::CLensAccess& lens = LensAccess();
    const int level = lens.whiteLightLevel ? lens.whiteLightLevel(this, code == 3, live, *current, WhiteLightIndex()) : 0;
    if (lens.setEpiLight)
        lens.setEpiLight(level);
}

void CConfig_Exposure::ApplyWhiteLight(int position, bool send)
{
    if (!m_pProtocol)
        return;
    m_pProtocol->SetWhiteLightIntensity(WhiteLightIndex(), 200 - position);
    if (send) {
        // Only mode 1 uses the exposure settings here. Mode 5 goes with the preview, unlike in
        // OnWhiteLightReset.
        const bool exposure = AcquisitionMode() == 1;
        SendWhiteLight(exposure ? 1 : 0, !exposure);
    }
    // The thumb is left alone because the position came from it.
    ShowWhiteLightValue(false);
}

void CConfig_Exposure::OnWhiteLightSlider(int position, bool moved)
{
    if (!m_pProtocol || !WhiteLightLighting())
        return;
    // With `moved` set, the light is sent at once and the cached position dropped. Otherwise the
    // value is only stored and shown, and the timer is restarted, so its 500 ms count from the
    // latest change.
    if (moved) {
        ApplyWhiteLight(position, true);
        m_whitePos = -1;
    } else {
        ApplyWhiteLight(position, false);
        SetTimer(kWhiteLightTimer, kWhiteLightMs, nullptr);
        m_whiteTimer = true;
        m_whiteSlider.Invalidate();
    }
    MarkModified();
}

void CConfig_Exposure::OnWhiteLightReset()
{
    if (!m_pProtocol)
        return;
    m_pProtocol->SetWhiteLightIntensity(WhiteLightIndex(), 100);
    const int mode = AcquisitionMode();
    // Live preview and any other running mode: the preview; exposure or no
    // acquisition: the exposure settings.
    const bool exposureGroup = mode == 1 || mode == 5;
    SendWhiteLight(exposureGroup ? 1 : 0, !exposureGroup);
    ShowWhiteLightValue(true);
    Invalidate();
    if (m_whiteSlider.GetSafeHwnd()) {
        m_whiteSlider.ShowWindow(SW_HIDE);
        m_whiteSlider.ShowWindow(SW_SHOW);
    }
    MarkModified();
}

// ---------------------------------------------------------------- the rows in the bar

void CConfig_Exposure::PlaceLensRows(int captureMode)
{
    CCabinetAccess& cab = ProtocolCabinet();
    // Each control is attached only while its member has no window, so this function can run again
    // whenever the capture mode changes.
    if (!m_whiteSlider.GetSafeHwnd() && GetDlgItem(IDC_WHITE_SLIDER)) {
        CDataExchange dx(this, FALSE);
        DDX_Control(&dx, IDC_WHITE_SLIDER, m_whiteSlider);
    }
    for (int i = 0; i < 2; ++i)
        if (!m_zoomArrows[i].GetSafeHwnd() && GetDlgItem(i ? IDC_ZOOM_RUN1 : IDC_ZOOM_RUN0)) {
            CDataExchange dx(this, FALSE);
            DDX_Control(&dx, i ? IDC_ZOOM_RUN1 : IDC_ZOOM_RUN0, m_zoomArrows[i]);
            m_zoomArrows[i].SetZoomMessage(true, WM_ZOOM_ARROW, i == 1);
        }
    // Everything is hidden first, so a row that is not placed below cannot remain from an earlier
    // layout.
    for (int id : {IDC_FOCUS_LABEL, IDC_FOCUS_UP80, IDC_FOCUS_UP10, IDC_FOCUS_DOWN10, IDC_FOCUS_DOWN80, IDC_FOCUS_VALUE,
                   IDC_FOCUS_RESET, IDC_ZOOMROW_LABEL, IDC_ZOOM_RUN0, IDC_ZOOM_STEP0, IDC_ZOOM_STEP1, IDC_ZOOM_RUN1,
                   IDC_ZOOM_VALUE, IDC_WHITE_LABEL, IDC_WHITE_SLIDER, IDC_WHITE_VALUE, IDC_WHITE_RESET})
        Show(id, false);
    if (captureMode == 2 || !cab.HasLightingControl())
        return;
    {
        int low = 0, high = 0;
        const auto& calibration = LensAccess().focusCalibration;
        // If the calibration is missing or fails, the earlier focus range stays in force for
        // ChangeFocusPreset.
        if (calibration && calibration(low, high))
            m_focusMin = low, m_focusMax = high;
    }
    // A label, then its controls side by side, 2 pixels apart (width 0: the
    // control's own, as the slider takes its channel's).
    auto row = [this](int label, int labelWidth, std::initializer_list<std::pair<int, int>> controls, int x, int y) {
        PlaceRow(label, 0, x, y, labelWidth, 0);
        // For the focus row at x 270 with a label of 95, the first button starts at 369 and the
        // second at 393. A control that does not exist takes up no room.
        int left = x + labelWidth + 4;
        for (auto [id, own] : controls)
            if (CWnd* w = GetDlgItem(id)) {
                CRect r;
                w->GetWindowRect(&r);
                const int width = own > 0 ? own : r.Width();
                w->MoveWindow(left, y - 3, width, std::max(r.Height(), 20), TRUE);
                ShowWindowIfChanged(w, SW_SHOW);
                left += width + 2;
            }
    };
    uint8_t opticsKind = 0;
    const bool fixed = cab.HasFixedLens();
    // IsOpticsReady has to be called before opticsKind is compared, since the variable is 0 until
    // then. An excluded cabinet gets none of the three rows.
    const bool excluded = cab.IsControllerFirmware510() && (fixed || (cab.IsOpticsReady(opticsKind) && opticsKind == 7));
    const bool early = cab.IsControllerFirmware28x();
    if ((fixed || cab.HasMotorizedZoom()) && !excluded) {
        if (fixed) {
            // In capture mode 1 the zoom row goes below the focus row. Otherwise it shares the
            // focus row's line, starting at 623, to the right of that row's buttons.
            const int x = captureMode == 1 ? 270 : 623, y = captureMode == 1 ? 100 : 70;
            row(IDC_ZOOMROW_LABEL, 40, {{IDC_ZOOM_RUN0, 22}, {IDC_ZOOM_STEP0, 22}, {IDC_ZOOM_STEP1, 22}, {IDC_ZOOM_RUN1, 22}, {IDC_ZOOM_VALUE, 48}},
                x, y);
            RefreshZoomDisplay();
        }
        if (!early) {
            row(IDC_FOCUS_LABEL, 95,
                {{IDC_FOCUS_UP80, 22}, {IDC_FOCUS_UP10, 22}, {IDC_FOCUS_DOWN10, 22}, {IDC_FOCUS_DOWN80, 22},
                 {IDC_FOCUS_VALUE, 70}, {IDC_FOCUS_RESET, 46}},
                270, 70);
            RefreshFocusDisplay();
        }
    }
    if (!early && !excluded) {
        // The slider must be set up before its row is placed, because a width of 0 makes the row
        // use the slider's current width.
        InitWhiteLightSlider();
        row(IDC_WHITE_LABEL, 112, {{IDC_WHITE_SLIDER, 0}, {IDC_WHITE_VALUE, 44}, {IDC_WHITE_RESET, 46}}, 270, 40);
        m_whiteSlider.Enable(WhiteLightLighting() ? TRUE : FALSE);
    }
}
