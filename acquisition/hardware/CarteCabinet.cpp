// Camera and cabinet facade: the cabinet operations (controller, lens,
// filter wheel, lighting, door, memory pages). Without a controller every
// operation answers its default.
#include "acquisition/hardware/Carte.h"

#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/USB_Controller.h"
#include "platform/usbbridge/UsbBridge.h"

#include <QDebug>

#include <algorithm>

namespace {

// Lens-text zoom factors of the type-13 crop steps.
const char* const kCropZoomTexts[13] = {"1.00", "1.11", "1.23", "1.38", "1.56", "1.78", "2.04",
                                        "2.37", "2.78", "3.31", "4.00", "4.94", "6.25"};

// Carries cabinet requests to the board's USB controller and turns its answers into plain values
// and fixed defaults. An operation normally fetches the controller through Controller() on entry,
// and many lens operations go on only when the lens-present flag is set. For camera type 13 the
// lens texts and the aperture choice come from the board instead. Connection attempts are limited
// by a flag on the board, which DetectController clears. Moves that an open door can stop
// alternate between the controller and a retry prompt. GetOpticsKind has to run before
// HasMotorizedZoom, which answers from the value it stored.
bool IsWheelSlot(int slot)
{
    return slot >= 1 && slot <= 6;
}

} // namespace

// A non-null answer also proves that m_pBoard is set, and callers below rely on this when they use
// m_pBoard after testing only the controller. The board can drop and recreate its controller, so
// fetch the pointer anew in each operation and do not keep it.
CUSB_Controller* CCarte::Controller() const
{
    return m_pBoard ? m_pBoard->Controller() : nullptr;
}

bool CCarte::LensPresent() const
{
    const CUSB_Controller* c = Controller();
    return c && c->GetLensPresent() != 0;
}

// Reduces a status above 128 by 128 and writes the result back, so 130 becomes 2 both for the
// caller and in the controller object. Exactly 128 is left as it is. The method is const for the
// facade only, since it can change the controller's state. The lens operations go on at 2.
uint8_t CCarte::LensStatus() const
{
    CUSB_Controller* c = Controller();
    if (!c)
        return 0;
    uint8_t status = c->GetLensStatus();
    if (status > 128) {
        status = uint8_t(status - 128);
        c->SetLensStatus(status);
    }
    return status;
}

// Any answer other than Retry counts as a cancel, including a prompt that ends in some other way.
bool CCarte::AskDoorRetry(const QString& text)
{
    CControllerHost& host = ControllerHost();
    return host.MessageBox(text, host.GetCabinetTitle(0), CControllerHost::kRetryCancel) == CControllerHost::kIdRetry;
}

// ---- Controller connection and identity

bool CCarte::ConnectController()
{
    CUSB_Controller* c = Controller();
    if (!c)
        return false;
    if (c->GetLensPresent())
        return true;
    // One on-demand attempt is allowed until DetectController clears the flag. It is set before
    // Connect, so a failed attempt also uses it up, and later calls just report the lens-present
    // flag.
    if (!m_pBoard->m_bConnectTried) {
        m_pBoard->m_bConnectTried = 1;
        c->Connect(true);
    }
    return c->GetLensPresent() != 0;
}

bool CCarte::IsControllerConnected()
{
    return LensPresent();
}

bool CCarte::ReconnectController()
{
    CUSB_Controller* c = Controller();
    return c && c->Reconnect();
}

// True means the device was still there and the controller was kept. Otherwise the controller is
// dropped, the configuration identified again and a new controller made if a camera is present.
// That path answers false even when a new controller was created, so the caller has to ask again
// to learn the new state.
bool CCarte::DetectController()
{
    CUSB_Controller* c = Controller();
    if (!c)
        return false;
    // A re-detection allows one more on-demand connection.
    m_pBoard->m_bConnectTried = 0;
    if (c->IsDevicePresent())
        return true;
    // From here on c may point to a dropped controller and must not be used. The reduced-area flag
    // is cleared before the configuration is identified again, so the old value does not carry
    // over.
    m_pBoard->DropController();
    m_pBoard->m_bReducedArea = 0;
    m_pBoard->IdentifyConfiguration();
    if (m_pBoard->m_bCameraPresent)
        m_pBoard->CreateController();
    return false;
}

// Having no controller counts as idle, so a caller that waits for idleness does not wait for a
// missing cabinet.
bool CCarte::IsControllerIdle()
{
    CUSB_Controller* c = Controller();
    return !c || !c->WaitAsyncStatus();
}

bool CCarte::IsControllerVariant1()
{
    const CUSB_Controller* c = Controller();
    return c && c->GetVariantByte() == 1;
}

int CCarte::GetControllerOptionFlag()
{
    const CUSB_Controller* c = Controller();
    if (!c)
        return 0;
    const int major = c->GetMajor(), minor = c->GetMinor();
    const char letter = c->GetLetter();
    // Version 2.81 passes with any letter, 2.71 only from letter 'e', and every version from major
    // 5 up. So 2.71d and 4.3 answer 0, whatever flag the controller holds.
    const bool known = (major == 2 && minor == 81) || (major == 2 && minor == 71 && letter >= 'e') || major >= 5;
    return known ? c->GetOptionFlag() : 0;
}

QString CCarte::GetControllerProductString()
{
    const CUSB_Controller* c = Controller();
    return c ? c->GetProductString() : QString();
}

QString CCarte::GetControllerVersionText()
{
    const CUSB_Controller* c = Controller();
    return c ? c->GetVersionText() : QString();
}

void CCarte::ReadExtensionState()
{
    if (CUSB_Controller* c = Controller())
        c->ReadExtension();
}

bool CCarte::HasLightingControl()
{
    const CUSB_Controller* c = Controller();
    return c && c->IsLightingCapable();
}

bool CCarte::IsControllerFirmware28x()
{
    const CUSB_Controller* c = Controller();
    return c && c->IsFirmware28x();
}

bool CCarte::IsLateControllerFirmware()
{
    const CUSB_Controller* c = Controller();
    return c && c->IsLateFirmware();
}

bool CCarte::IsControllerFirmware510()
{
    const CUSB_Controller* c = Controller();
    return c && c->IsFirmware510();
}

bool CCarte::IsControllerFirmware43()
{
    const CUSB_Controller* c = Controller();
    if (!c)
        return false;
    const int major = c->GetMajor(), minor = c->GetMinor();
    // Accepts 4.3 from letter 'c' and everything later: 4.3b fails, while 4.3c, 4.4 and 5.0 pass.
    return major >= 5 || (major == 4 && minor >= 4) || (major == 4 && minor == 3 && c->GetLetter() > 'b');
}

// ---- Optics and lens

bool CCarte::GetOpticsKind()
{
    const CUSB_Controller* c = Controller();
    if (!c)
        return false;
    // The kind is stored even if no lens is present; the return value reports the lens, not the
    // kind. Without a controller the earlier kind stays in place.
    m_nOpticsKind = c->GetOpticsKind();
    return c->GetLensPresent() != 0;
}

// Answers from the member and does not ask the controller, so the result is false until
// GetOpticsKind has stored a nonzero kind.
bool CCarte::HasMotorizedZoom()
{
    return m_nOpticsKind != 0;
}

// The kind is filled in whenever there is a controller, even if the answer is false, so a caller
// can tell which optics are not ready yet.
bool CCarte::IsOpticsReady(uint8_t& opticsKind)
{
    opticsKind = 0;
    const CUSB_Controller* c = Controller();
    if (!c)
        return false;
    opticsKind = c->GetOpticsKind();
    return c->GetLensPresent() && LensStatus() == 2;
}

// LensPresent is tested first because it also guarantees that the second Controller() call is not
// null.
bool CCarte::HasMotorizedLens()
{
    return LensPresent() && Controller()->GetOpticsKind() != 9;
}

bool CCarte::HasLensKind4()
{
    const CUSB_Controller* c = Controller();
    return c && c->GetOpticsKind() == 4;
}

bool CCarte::IsLensDriveKind1()
{
    const CUSB_Controller* c = Controller();
    return c && c->GetOpticsCode6() == 1;
}

bool CCarte::HasFixedLens()
{
    return Controller() && m_pBoard->HasFixedLens();
}

bool CCarte::IsFixedLensMode()
{
    return HasFixedLens();
}

// Keeps the board's previous flag when there is no controller.
void CCarte::UpdateFixedLensFlag()
{
    if (Controller())
        m_pBoard->m_bFixedLens = m_pBoard->HasFixedLens() ? 1 : 0;
}

// Answers 0 and leaves the texts untouched when there is no lens to describe. A lens that is
// present but not at status 2 answers 1 with three empty texts, so 1 does not promise anything to
// display.
int CCarte::GetLensTexts(QString& aperture, QString& zoom, QString& focus)
{
    if (!m_pBoard)
        return 0;
    // Type 13 builds its texts from board state and needs no controller. A fast mode other than 0
    // or 1 leaves the caller's aperture text unchanged. A focus level of 3 gives "30".
    if (m_pBoard->m_nCameraType == 13) {
        if (m_pBoard->m_nFastMode == 0)
            aperture = QStringLiteral("4");
        else if (m_pBoard->m_nFastMode == 1)
            aperture = QStringLiteral("8");
        const int step = m_pBoard->m_nCropStep;
        // The table has 13 entries, so kMaxCropStep must not go above 12 unless the table grows
        // with it. Step 10 gives "4.00", and a step out of range gives an empty text.
        zoom = (step >= 0 && step <= CCarteQuillon::kMaxCropStep) ? QString::fromLatin1(kCropZoomTexts[step]) : QString();
        focus = QString::number(m_pBoard->m_nFocusLevel * 10);
        return 1;
    }
    CUSB_Controller* c = Controller();
    if (!c || !c->GetLensPresent())
        return 0;
    if (LensStatus() == 2) {
        c->GetLensTexts(aperture, zoom, focus);
        return 1;
    }
    aperture.clear(), zoom.clear(), focus.clear();
    return 1;
}

QString CCarte::GetLensDescription()
{
    const CUSB_Controller* c = Controller();
    if (!c)
        return QString();
    QString aperture, zoom, focus;
    c->GetLensTexts(aperture, zoom, focus);
    return aperture;
}

QString CCarte::GetApertureLabel(int index)
{
    const CUSB_Controller* c = Controller();
    QString text;
    if (c)
        c->GetPresetText(0, index, text);
    return text;
}

int CCarte::GetApertureZoomPresets(int& aperture, int& zoom)
{
    CUSB_Controller* c = Controller();
    if (!c || !c->GetLensPresent())
        return 0;
    return c->GetApertureZoomPresets(aperture, zoom) ? 1 : 0;
}

// For type 13 the index is taken as a speed mode and the board's own result is returned. The other
// three arguments then play no part, and *position is not written.
int CCarte::SelectAperture(int index, bool storeOnly, bool queryOnly, int* position)
{
    if (!m_pBoard)
        return 0;
    if (m_pBoard->m_nCameraType == 13)
        return m_pBoard->SetSpeedMode(index);
    CUSB_Controller* c = Controller();
    if (!c || !c->GetLensPresent())
        return 0;
    return c->SelectAperture(index, storeOnly, queryOnly, position) ? 1 : 0;
}

void CCarte::ResetLens()
{
    CUSB_Controller* c = Controller();
    if (c && c->GetLensPresent() && LensStatus() == 2)
        c->ResetLens(true);
}

bool CCarte::RefreshLensPositions()
{
    CUSB_Controller* c = Controller();
    return c && c->GetLensPresent() && c->RefreshLensPositions();
}

// Reads all three axes to get one of them. A failed read answers -1, which keeps it apart from a
// real position 0.
int CCarte::GetFocusPosition()
{
    CUSB_Controller* c = Controller();
    int aperture = 0, zoom = 0, focus = 0;
    if (!c || !c->ReadLensPositions(aperture, zoom, focus))
        return -1;
    return focus;
}

int CCarte::GetZoomPosition()
{
    CUSB_Controller* c = Controller();
    int aperture = 0, zoom = 0, focus = 0;
    if (!c || !c->ReadLensPositions(aperture, zoom, focus))
        return -1;
    return zoom;
}

bool CCarte::MoveZoomTo(int position)
{
    CUSB_Controller* c = Controller();
    // Axis 1 is the zoom and axis 2 the focus in the MoveAxis calls of this facade.
    return c && c->GetLensPresent() && c->MoveAxis(1, position, false, false);
}

void CCarte::MoveFocusToPosition(int position)
{
    if (CUSB_Controller* c = Controller())
        c->MoveAxis(2, position, false, false);
}

// The direction is inverted on its way to the controller, unlike in RunZoomMotor, RunApertureMotor
// and StepFocus. The answer 1 means only that a controller exists, since it is also given when no
// lens is present and no motor was started.
int CCarte::RunFocusMotor(bool direction)
{
    CUSB_Controller* c = Controller();
    if (!c)
        return 0;
    if (c->GetLensPresent())
        c->RunFocusMotor(!direction);
    return 1;
}

void CCarte::RunZoomMotor(bool direction)
{
    CUSB_Controller* c = Controller();
    if (c && c->GetLensPresent())
        c->RunZoomMotor(direction);
}

void CCarte::RunApertureMotor(bool direction)
{
    CUSB_Controller* c = Controller();
    if (c && c->GetLensPresent())
        c->RunApertureMotor(direction);
}

// Answers 1 even without a controller, as do the two other stop methods, so the result does not
// show that a stop was sent.
int CCarte::StopFocusMotor()
{
    CUSB_Controller* c = Controller();
    if (c && c->GetLensPresent())
        c->StopFocusMotor();
    return 1;
}

int CCarte::StopZoomMotor()
{
    CUSB_Controller* c = Controller();
    if (c && c->GetLensPresent())
        c->StopZoomMotor();
    return 1;
}

int CCarte::StopApertureMotor()
{
    CUSB_Controller* c = Controller();
    if (c && c->GetLensPresent())
        c->StopApertureMotor();
    return 1;
}

int CCarte::StepFocus(bool direction)
{
    CUSB_Controller* c = Controller();
    if (!c)
        return 0;
    if (c->GetLensPresent())
        c->StepFocus(direction);
    return 1;
}

void CCarte::StepAperture(bool direction)
{
    CUSB_Controller* c = Controller();
    if (c && c->GetLensPresent())
        c->StepAperture(direction);
}

void CCarte::StepZoom(bool direction)
{
    CUSB_Controller* c = Controller();
    if (c && c->GetLensPresent())
        c->StepZoom(direction);
}

// Moves the focus by a percentage, by position where the controller has a usable calibration and
// otherwise by running the motor for a computed time. Direction 0 goes towards higher positions in
// the first case and passes true to the motor in the second. A calibration that cannot be read
// ends the call without falling back to the timed run.
void CCarte::DriveFocus(uint8_t amount, uint8_t direction, uint8_t half)
{
    if (!m_pBoard)
        return;
    CUSB_Controller* c = Controller();
    const int type = m_pBoard->m_nCameraType;
    // 1. Calibrated move.
    if (c && c->IsLightingCapable() && (c->GetOpticsKind() == 4 || c->GetOpticsKind() == 9)) {
        if (!c->ReadLensCalibration())
            return;
        int values[6];
        c->GetLensCalibration(values);
        const int nearValue = values[4], farValue = values[5];
        // Amounts 100 and 0 are absolute: they go to the far and near ends, whatever direction and
        // half say.
        if (amount == 100) {
            c->MoveAxis(2, farValue, false, false);
            return;
        }
        if (amount == 0) {
            c->MoveAxis(2, nearValue, false, false);
            return;
        }
        // The amount is a percentage of the calibrated travel. With near 1000 and far 3000, amount
        // 20 gives a step of 400, or 200 with half set.
        int step = (farValue - nearValue) * int(amount) / 100;
        if (half)
            step /= 2;
        int aperture = 0, zoom = 0, focus = 0;
        c->ReadLensPositions(aperture, zoom, focus);
        // Small amounts get a fixed step in place of the percentage, and it is not halved. Type 12
        // with optics kind 9 uses the amount itself as the step, so 20 moves by 20, or by 10 with
        // half. Type 12 with kind 4 uses 5 for amounts below 5. Other cameras use 10 for amounts
        // below 10, except with firmware 5.10, which keeps the computed step.
        if (type == 12) {
            if (c->GetOpticsKind() == 9)
                step = half ? amount / 2 : amount;
            else if (amount < 5)
                step = 5;
        } else if (amount < 10 && !c->IsFirmware510()) {
            step = 10;
        }
        // Positions are unsigned words: a step back past zero would reach the
        // controller as a position near the far end of the travel.
        const int target = std::clamp(direction == 0 ? focus + step : focus - step, 0, 0xFFFF);
        c->MoveAxis(2, target, false, false);
        return;
    }
    // Type 12 has the calibrated move only and never reaches the timed run.
    if (type == 12)
        return;
    // 2. Timed run of the focus motor.
    int duration = int(amount) * 5000 / 100 * 65 / 100;
    // The time is in milliseconds: amount 100 gives 3250 and amount 2 gives 65. Half divides it by
    // four here, whereas it halves the calibrated step.
    if (half)
        duration /= 4;
    if (!c)
        return;
    if (!c->GetLensPresent()) {
        // The connection attempt may change the board's controller, so the pointer is fetched
        // again before the lens is tested.
        ConnectController();
        c = Controller();
        if (!c || !c->GetLensPresent())
            return;
    }
    // Only amount 2 with half set gives 16: 2 * 5000 / 100 * 65 / 100 is 65, and a quarter of that
    // is 16 in whole numbers. Changing the duration formula would silently disable this case.
    if (c->HasOldFocusSpeed() && duration == 16) {
        c->RunFocusAtSpeed(direction == 0, 50);
        return;
    }
    c->RunFocusMotor(direction == 0);
    // The calling thread waits here for the whole run, and the stop must follow on the same path,
    // because nothing else in this method ends the motion.
    usbbridge::CurrentBridge()->Clock().SleepMs(uint32_t(duration));
    c->StopFocusMotor();
}

// With cached set, no new reading is made and the values the controller object already holds are
// returned, so a reading must have succeeded earlier. The outputs are unchanged when the answer is
// false.
bool CCarte::GetFocusCalibration(int& nearValue, int& farValue, bool cached)
{
    CUSB_Controller* c = Controller();
    if (!c || !c->IsLightingCapable())
        return false;
    if (!cached && !c->ReadLensCalibration())
        return false;
    int values[6];
    c->GetLensCalibration(values);
    nearValue = values[4];
    farValue = values[5];
    return true;
}

bool CCarte::GetZoomCalibration(int& low, int& high, bool cached)
{
    CUSB_Controller* c = Controller();
    if (!c || !c->IsLightingCapable())
        return false;
    if (!cached && !c->ReadLensCalibration())
        return false;
    int values[6];
    // The six calibration values hold the zoom pair at 2 and 3 and the focus pair at 4 and 5.
    c->GetLensCalibration(values);
    low = values[2];
    high = values[3];
    return true;
}

// Checks the door before each move and starts the round again when the door opened during it.
// Cancelling the prompt, losing the cabinet or a move that fails with the door shut all answer
// false; doorOpened separates the last case from an interrupted move.
bool CCarte::PositionOptics(int& aperture, int& zoom, int& focus, int& slot, int& trayFlag, bool noWait,
                            bool& doorOpened)
{
    doorOpened = false;
    CUSB_Controller* c = Controller();
    if (!c)
        return false;
    const QString text = ControllerHost().LoadText(CControllerHost::kTextDoorPrompt);
    for (;;) {
        // Starts as false so that a door query that sets nothing lets the move go ahead.
        bool open = false;
        c->IsDoorOpen(open);
        while (open) {
            if (!AskDoorRetry(text))
                return false;
            // A cabinet that no longer answers ends the move.
            if (!c->ReadLightingState(0))
                return false;
            c->IsDoorOpen(open);
        }
        if (c->MultiMotorMove(aperture, zoom, focus, slot, trayFlag, noWait, &text, doorOpened))
            return true;
        // The round is repeated only when the door opened during the move.
        if (!doorOpened)
            return false;
    }
}

// ---- Tray focus

int CCarte::GetTrayPosition(bool& refresh, int readFlag)
{
    CUSB_Controller* c = Controller();
    return c ? c->GetTrayPosition(refresh, readFlag) : 255;
}

void CCarte::StoreFocusForTray(int position)
{
    if (CUSB_Controller* c = Controller())
        c->StoreFocusForTray(position);
}

// Uses the same controller call as StoreFocusForTray, so a change to that call affects both
// methods.
void CCarte::ApplyTrayPosition(int alternate)
{
    if (CUSB_Controller* c = Controller())
        c->StoreFocusForTray(alternate);
}

int CCarte::MoveFocusForTray(int alternate, int offsetFrom, int offsetTo, bool noWait, bool queryOnly, int* position)
{
    CUSB_Controller* c = Controller();
    return c && c->MoveFocusForTray(alternate, offsetFrom, offsetTo, noWait, queryOnly, position) ? 1 : 0;
}

bool CCarte::ReadTrayFocusTable(int values[7])
{
    CUSB_Controller* c = Controller();
    return c && c->ReadLensLimits(values);
}

// Changes one entry by reading the whole table of seven, replacing the value and writing
// everything back. Valid indexes are 0 to 6, and others are ignored.
void CCarte::SetTrayFocus(uint8_t index, int value)
{
    CUSB_Controller* c = Controller();
    if (!c || index > 6)
        return;
    int values[7] = {};
    // Never write back a table that could not be read.
    if (!c->ReadLensLimits(values))
        return;
    values[index] = value;
    c->WriteLensLimits(values);
}

// ---- Filter wheel

bool CCarte::HasFilterWheel()
{
    const CUSB_Controller* c = Controller();
    return c && c->GetFilterSlotMax() != 0;
}

// The controller gives the highest slot number, so a maximum of 6 makes 7. A controller with no
// wheel still answers 1, which is why HasFilterWheel tests the maximum and not this count.
int CCarte::GetFilterSlotCount()
{
    const CUSB_Controller* c = Controller();
    return c ? c->GetFilterSlotMax() + 1 : 0;
}

int CCarte::GetFilterPosition()
{
    CUSB_Controller* c = Controller();
    return c ? c->GetFilterPosition() : 0;
}

// Answers 0 on every path, so the result does not tell a finished move from a cancelled one.
// Unlike PositionOptics it sends the move first and looks at the door afterwards. Once the door is
// shut the outer loop sends the same move again.
int CCarte::SetFilterPosition(int slot, bool noWait, bool hold, int refresh)
{
    CUSB_Controller* c = Controller();
    if (!c)
        return 0;
    const QString text = ControllerHost().LoadText(CControllerHost::kTextDoorPrompt);
    for (;;) {
        bool open = false;
        c->MoveFilterWheel(slot, noWait, hold, &text, open);
        if (!open)
            return 0;
        while (open) {
            if (!AskDoorRetry(text))
                return 0;
            // A cabinet that no longer answers ends the move.
            if (!c->ReadLightingState(refresh))
                return 0;
            c->IsDoorOpen(open);
        }
    }
}

bool CCarte::ResetFilterWheel()
{
    CUSB_Controller* c = Controller();
    // A maximum of 0 means no wheel, so no release is sent.
    if (!c || c->GetFilterSlotMax() == 0)
        return false;
    const QString text = ControllerHost().LoadText(CControllerHost::kTextDoorPrompt);
    return c->FilterWheelRelease(&text);
}

bool CCarte::WriteFilterTableMarker()
{
    CUSB_Controller* c = Controller();
    return c && c->WriteFilterTableMarker();
}

bool CCarte::IsFilterTableDefined()
{
    CUSB_Controller* c = Controller();
    return c && c->IsFilterTableDefined();
}

bool CCarte::WriteFilterIndexMarker(bool set)
{
    CUSB_Controller* c = Controller();
    return c && c->WriteFilterIndexMarker(set);
}

bool CCarte::IsFilterIndexDefined()
{
    CUSB_Controller* c = Controller();
    return c && c->IsFilterIndexDefined();
}

bool CCarte::ReadFilterSlot(int slot, int& position, QString& name)
{
    CUSB_Controller* c = Controller();
    // The slot tables are addressed with slots 1 to 6 and need a lighting-capable controller. Slot
    // 0 is refused here, although GetFilterSlotCount includes it.
    if (!c || !c->IsLightingCapable() || !IsWheelSlot(slot))
        return false;
    return c->ReadFilterSlot(slot, position, name);
}

bool CCarte::WriteFilterSlot(int slot, int position, const QString& name)
{
    CUSB_Controller* c = Controller();
    if (!c || !c->IsLightingCapable() || !IsWheelSlot(slot))
        return false;
    return c->WriteFilterSlot(slot, position, name);
}

bool CCarte::GetFilterSlotInfo(int slot, int& position, uint8_t& filterId)
{
    CUSB_Controller* c = Controller();
    if (!c || !c->IsLightingCapable() || !IsWheelSlot(slot))
        return false;
    // The controller returns the id as an int, so it goes through a local and is narrowed to eight
    // bits only after success. A failed read leaves filterId unchanged.
    int id = 0;
    if (!c->GetFilterSlotInfo(slot, position, id))
        return false;
    filterId = uint8_t(id);
    return true;
}

bool CCarte::SetFilterSlotInfo(int slot, int position, uint8_t filterId)
{
    CUSB_Controller* c = Controller();
    if (!c || !c->IsLightingCapable() || !IsWheelSlot(slot))
        return false;
    return c->SetFilterSlotInfo(slot, position, filterId);
}

bool CCarte::FindFilterSlot(int filterId, int& position)
{
    CUSB_Controller* c = Controller();
    return c && c->FindFilterSlot(filterId, position);
}

// ---- Lighting and door

int CCarte::GetLightBoardType()
{
    const CUSB_Controller* c = Controller();
    return c ? c->GetLightBoardType() : 255;
}

// Both 0 and 255 mean no light board, 255 being what GetLightBoardType answers without a
// controller.
bool CCarte::HasLightBoard()
{
    const int type = GetLightBoardType();
    return type != 0 && type != 255;
}

bool CCarte::HasUvEpiLights()
{
    const CUSB_Controller* c = Controller();
    if (!c)
        return false;
    // The board type that stands for UV epi lights depends on the controller: 5 on a
    // lighting-capable one, 1 on the others.
    return c->GetLightBoardType() == (c->IsLightingCapable() ? 5 : 1);
}

bool CCarte::RefreshLightingState(int refresh)
{
    CUSB_Controller* c = Controller();
    return c && c->ReadLightingState(refresh);
}

// True is also the answer when there is no controller or the requested refresh fails, so it does
// not prove that the door was seen shut. GetDoorOpen reports a missing controller through its
// return value instead.
bool CCarte::IsDoorClosed(bool refresh, int refreshArgument)
{
    CUSB_Controller* c = Controller();
    if (!c)
        return true;
    if (refresh && !c->ReadLightingState(refreshArgument))
        return true;
    bool open = false;
    c->IsDoorOpen(open);
    return !open;
}

bool CCarte::GetDoorOpen(bool& open)
{
    const CUSB_Controller* c = Controller();
    return c && c->IsDoorOpen(open);
}

bool CCarte::GetTransilluminatorState(bool& on, int& value1, int& value2)
{
    // The outputs are cleared first so that a failure cannot leave the caller with old values.
    on = false, value1 = value2 = 0;
    CUSB_Controller* c = Controller();
    if (!c)
        return false;
    bool second = false;
    int third = 0;
    if (!c->GetTransilluminatorState(on, second, third))
        return false;
    // The second state is a flag, so value1 reads back as 0 or 1 even if SetTransilluminator was
    // given a larger number.
    value1 = second ? 1 : 0;
    value2 = third;
    return true;
}

bool CCarte::GetUvEpiState(bool& on)
{
    on = false;
    CUSB_Controller* c = Controller();
    return c && c->GetUvEpiState(on);
}

bool CCarte::GetLightingBit3(bool& on)
{
    const CUSB_Controller* c = Controller();
    return c && c->GetLightingBit3(on);
}

bool CCarte::QueryLightingFlag(bool& on)
{
    const CUSB_Controller* c = Controller();
    return c && c->GetLightingFlag(on);
}

// The controller also delivers a level, which is dropped here because the signature has no place
// for it.
bool CCarte::GetEpiLightState(bool& on, bool& a, bool& b, bool& high)
{
    const CUSB_Controller* c = Controller();
    int level = 0;
    return c && c->GetEpiLightState(on, a, b, high, level);
}

// The return value says whether the state could be read, and available says whether the UV epi
// light is on. The three source bits are fetched only when it is on and otherwise stay false. Mind
// the argument order: bit 2 comes before bit 1.
bool CCarte::GetUvEpiSources(bool& available, bool& bit0, bool& bit2, bool& bit1)
{
    available = bit0 = bit2 = bit1 = false;
    CUSB_Controller* c = Controller();
    if (!c)
        return false;
    bool on = false;
    if (!c->GetUvEpiState(on))
        return false;
    available = on;
    if (on)
        c->GetUvEpiSources(bit0, bit2, bit1);
    return true;
}

bool CCarte::SetTransilluminator(bool on, int value1, int value2)
{
    CUSB_Controller* c = Controller();
    if (!c)
        return false;
    // With a mouse pad table the transilluminator is always commanded on, so a request to switch
    // it off is sent as on with the given values.
    if (ControllerHost().IsMousePadTable())
        on = true;
    return c->ApplyTransilluminator(on, value1 != 0, value2);
}

bool CCarte::SetEpiLight(bool on, bool a, bool b, bool high, int level)
{
    CUSB_Controller* c = Controller();
    return c && c->ApplyEpiLight(on, a, b, high, level);
}

bool CCarte::SetEpiUv(bool on, bool first, bool third, bool second)
{
    CUSB_Controller* c = Controller();
    return c && c->ApplyEpiUv(on, first, third, second);
}

void CCarte::SwitchAuxiliary(bool on)
{
    if (CUSB_Controller* c = Controller())
        c->SetAuxiliary(on);
}

void CCarte::SwitchLighting(bool on, int)
{
    CUSB_Controller* c = Controller();
    if (!c)
        return;
    qDebug() << (on ? "Allumage" : "Extinction");
    c->SetLightingFlag(on);
    // The epi filter flags are cleared when switching on as well as when switching off.
    c->SetEpiFilterFlags(false, false, false);
}

int CCarte::GetLightTableType()
{
    CUSB_Controller* c = Controller();
    if (!c)
        return 0;
    // Only camera type 12 asks the controller for the table kind. Other types answer 1, and 0 is
    // left to mean that there is no controller.
    if (m_pBoard->m_nCameraType != 12)
        return 1;
    // Firmware 2.8x that is not a late one has its kind set to 1 before it is read, so this getter
    // can change the controller object.
    if (c->IsFirmware28x() && !c->IsLateFirmware())
        c->SetTableKind(1);
    return c->GetTableKind();
}

int CCarte::GetLightTableCode()
{
    const CUSB_Controller* c = Controller();
    return c ? c->GetLightTableCode() : 0;
}

bool CCarte::DetectEpiModule()
{
    const CUSB_Controller* c = Controller();
    if (!c)
        return false;
    // The kind is kept on the board, where GetEpiModuleKind finds it without asking the controller
    // again. Run this detection first to refresh it; without a controller the stored kind is left
    // alone.
    m_pBoard->m_nEpiModuleKind = uint8_t(c->GetEpiModuleKind());
    return m_pBoard->m_nEpiModuleKind != 0;
}

int CCarte::GetEpiModuleKind()
{
    return m_pBoard ? m_pBoard->m_nEpiModuleKind : 0;
}

int CCarte::GetStoredTableType()
{
    CUSB_Controller* c = Controller();
    // -1 means there is no controller, which keeps it apart from a stored type of 0.
    return c ? c->GetStoredTableType() : -1;
}

bool CCarte::SetStoredTableType(int type)
{
    CUSB_Controller* c = Controller();
    return c && c->SetStoredTableType(type);
}

bool CCarte::HasPage21Option()
{
    CUSB_Controller* c = Controller();
    if (!c)
        return false;
    const int type = m_pBoard->m_nCameraType;
    // The controller's option counts only with camera types 6 and 9.
    return c->HasPage21Option() && (type == 6 || type == 9);
}
