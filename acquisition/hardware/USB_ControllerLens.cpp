// Lens motors, positions, calibration, tray focus and the lens tables of the
// cabinet's USB controller.
#include "acquisition/hardware/USB_Controller.h"

#include "acquisition/hardware/ControllerHost.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Pairs the label of a stop with its position on a scale of 0 to 100. GetPresetText indexes these
// columns directly by stop number, so the order of the rows matters as much as their values.
struct SPreset {
    const char* text;
    int position;
};

// Aperture presets by column: kind 2 (and on firmware 4+ the motorised zoom
// lens of status code 0x87, kind 3 on 4.x and kind 7 on 5.x); kind 4 on
// firmware 4+; kind 4 before firmware 4; every other kind.
constexpr SPreset kApertureKind2[9] = {{"0.95", 0}, {"1.4", 14}, {"2", 43},  {"2.8", 54}, {"4", 69},
                                       {"5.6", 79}, {"8", 86},   {"11", 93}, {"16", 100}};
constexpr SPreset kApertureKind4New[9] = {{"0.84", 0}, {"1.2", 14}, {"2", 43},  {"2.8", 54}, {"4", 69},
                                          {"5.6", 79}, {"8", 86},   {"11", 93}, {"16", 100}};
constexpr SPreset kApertureKind4Old[9] = {{"0.84", 0}, {"1.2", 18}, {"2", 33},  {"2.8", 45}, {"4", 56},
                                          {"5.6", 67}, {"8", 80},   {"11", 91}, {"16", 100}};
// The last stop is repeated because GetPresetText accepts indexes 0 to 8 for every column; here 7
// and 8 both give "22" at 82.
constexpr SPreset kApertureOther[9] = {{"1.2", 0}, {"2.2", 13}, {"4", 23},  {"5.6", 31}, {"8", 46},
                                       {"11", 56}, {"16", 67},  {"22", 82}, {"22", 82}};
constexpr SPreset kZoom[6] = {{"69", 0}, {"50", 14}, {"30", 34}, {"20", 62}, {"15", 85}, {"11.5", 100}};

// Optics kind 4: motor offsets above the aperture's low end, by standard position.
struct SOffset {
    // The offset is in motor steps and is added to the low aperture limit, while position is the
    // key that is searched for. With a low limit of 150, position 43 becomes motor position 150 +
    // 640 = 790.
    int position, offset;
    const char* text;
};
constexpr SOffset kKind4Offsets[9] = {{0, 0, "0.84"},    {14, 360, "1.2"}, {43, 640, "2"},
                                      {54, 875, "2.8"},  {69, 1070, "4"},  {79, 1260, "5.6"},
                                      {86, 1505, "8"},   {93, 1715, "11"}, {100, 1890, "16"}};

// Optics kind 9: share of the travel by preset position (the iris closes as it falls).
struct SIris {
    // The factor is a percentage of the calibrated travel, counted from the low limit. With limits
    // 100 and 1100, preset 23 gives 100 + 1000 * 79 / 100 = 890.
    int preset, factor;
    const char* text;
};
// The presets up to 82 are the positions of kApertureOther, the column that kind 9 gets from
// GetPresetText. A change to a position there has to be made here too, or the lookup no longer
// finds it.
constexpr SIris kIris[9] = {{0, 100, "1.2"}, {13, 91, "2.2"}, {23, 79, "4"},  {31, 67, "5.6"}, {46, 57, "8"},
                            {56, 46, "11"},  {67, 33, "16"},  {82, 19, "22"}, {100, 5, "22"}};

// Both bounds are exclusive: from 50, targets 46 to 54 count as near, while 45 and 55 do not.
bool StrictlyNear(int current, int target)
{
    return current - 5 < target && target < current + 5;
}

} // namespace

// Not const, because a status above 128 is reduced by 128 and stored back: 130 becomes 2 and
// counts as ready from then on. Exactly 128 is left alone and is not ready.
bool CUSB_Controller::Ready()
{
    if (m_lensStatus > 128)
        m_lensStatus = static_cast<uint8_t>(m_lensStatus - 128);
    return m_lensStatus == 2;
}

// Chooses the command group for the lens commands in narrow frames. Kinds 1 and 2 use group 5 on
// firmware before 4, except on 2.x below 2.60; everything else uses group 2.
uint8_t CUSB_Controller::LensGroup() const
{
    if (m_major >= 4)
        return 2;
    const bool early2x = m_major == 2 && m_minor < 60;
    return (m_opticsKind == 1 || m_opticsKind == 2) && !early2x ? 5 : 2;
}

// ---------------------------------------------------------------- motors

bool CUSB_Controller::RunMotorOnce(int axis, int mode, int hold)
{
    // Makes a single attempt and leaves retries to RunMotor. A controller that is still busy after
    // the wait counts as a failed attempt.
    if (WaitAsyncStatus())
        return false;
    bool ok;
    if (Wide()) {
        uint8_t f[16] = {};
        f[2] = static_cast<uint8_t>(axis);
        f[3] = static_cast<uint8_t>(mode);
        // Firmware 5 and later gets 0 in this byte whatever the caller passed for hold.
        f[4] = static_cast<uint8_t>(m_major >= 5 ? 0 : hold);
        ok = Exchange(2, 1, f, 16, 1000);
    } else {
        uint8_t f[8] = {};
        f[2] = static_cast<uint8_t>(axis);
        f[3] = static_cast<uint8_t>(mode);
        // The group for running a motor depends on m_group5Run and kind 2 here, not on the rule in
        // LensGroup.
        const uint8_t group = m_group5Run && m_opticsKind == 2 ? 5 : 2;
        ok = Exchange(group, 1, f, 8, 1000);
    }
    // Mode 0 is the stop. The flag is set whatever the exchange returned, and ReadLightingState
    // uses it on the old lighting form to leave the controller alone while a motor runs.
    m_motorStopped = mode == 0;
    return ok;
}

// Tries up to seven times. If none succeeds the lens is marked absent, after which this method,
// the step methods and SelectAperture and SelectZoom refuse at once without talking to the
// controller.
bool CUSB_Controller::RunMotor(int axis, int mode)
{
    if (!m_lensPresent)
        return false;
    for (int attempt = 0; attempt < 7; ++attempt)
        if (RunMotorOnce(axis, mode, 1))
            return true;
    m_lensPresent = 0;
    return false;
}

// Moves one axis by a single step command. Only the wide frame has room for speed and hold; on
// narrow controllers both arguments are dropped.
bool CUSB_Controller::StepMotor(int axis, int direction, int speed, int hold)
{
    if (PollAsyncStatus())
        return false;
    if (Wide()) {
        uint8_t f[16] = {};
        f[2] = static_cast<uint8_t>(axis);
        f[3] = static_cast<uint8_t>(direction);
        f[4] = static_cast<uint8_t>(speed);
        f[5] = static_cast<uint8_t>(hold);
        return Exchange(2, 2, f, 16, 1000);
    }
    uint8_t f[8] = {};
    f[2] = static_cast<uint8_t>(axis);
    f[3] = static_cast<uint8_t>(direction);
    return Exchange(2, 2, f, 8, 1000);
}

bool CUSB_Controller::StepAperture(bool dir)
{
    return m_lensPresent && StepMotor(0, dir ? 2 : 1, 50, 1);
}

// The zoom axis uses the direction codes the other way round: dir true sends 1 here, but 2 for
// aperture and focus.
bool CUSB_Controller::StepZoom(bool dir)
{
    return m_lensPresent && StepMotor(1, dir ? 1 : 2, 50, 1);
}

bool CUSB_Controller::StepFocus(bool dir)
{
    return m_lensPresent && StepMotor(2, dir ? 2 : 1, 50, 1);
}

// Needs m_oldFocusSpeed because group 2, command 17 is also what WriteLensLimits sends, there with
// a 16 byte frame holding the limit table. A busy controller uses up one of the seven attempts,
// and running out of them marks the lens as absent, as in RunMotor.
bool CUSB_Controller::RunFocusAtSpeed(bool dir, int speed)
{
    if (!m_lensPresent || !m_oldFocusSpeed)
        return false;
    for (int attempt = 0; attempt < 7; ++attempt) {
        if (PollAsyncStatus())
            continue;
        uint8_t f[8] = {};
        f[2] = 2;
        f[3] = static_cast<uint8_t>(dir ? 2 : 1);
        f[4] = static_cast<uint8_t>(speed);
        if (Exchange(2, 17, f, 8, 1000))
            return true;
    }
    m_lensPresent = 0;
    return false;
}

// ---------------------------------------------------------------- positions

bool CUSB_Controller::ReadLensPositions(int& aperture, int& zoom, int& focus)
{
    // The outputs are untouched if the lens is not ready or the controller is busy. A failed wide
    // exchange also leaves them alone, while the narrow path sets them to zero before it asks.
    if (!Ready() || PollAsyncStatus())
        return false;
    if (Wide()) {
        uint8_t r[16] = {};
        if (!Exchange(2, 12, nullptr, 16, 1000, true, r))
            return false;
        // Only major version 4 has this plausibility check; the reply is then dropped before any
        // output is written.
        if (m_major == 4 && r[2] > 100)
            return false;
        aperture = JoinWord(r[2], r[3]);
        zoom = JoinWord(r[4], r[5]);
        focus = JoinWord(r[6], r[7]);
        return true;
    }
    aperture = zoom = focus = 0;
    uint8_t r[8] = {};
    // Kind 2 is asked for its aperture alone with command 5, so zoom and focus stay 0. A value
    // above 100 is refused.
    if (m_opticsKind == 2) {
        if (!Exchange(LensGroup(), 5, nullptr, 8, 1000, true, r) || r[2] > 100)
            return false;
        aperture = r[2];
        return true;
    }
    if (!Exchange(LensGroup(), 12, nullptr, 8, 1000, true, r))
        return false;
    aperture = r[2];
    zoom = r[3];
    focus = r[4];
    return true;
}

// Differs from ReadLensPositions only on narrow controllers: command 12 is used for kind 2 as
// well, so all three axes are filled instead of just the aperture. The move methods compare
// against these values.
bool CUSB_Controller::ReadMotorPositions(int& aperture, int& zoom, int& focus)
{
    if (!Ready() || PollAsyncStatus())
        return false;
    aperture = zoom = focus = 0;
    if (Wide())
        return ReadLensPositions(aperture, zoom, focus);
    uint8_t r[8] = {};
    if (!Exchange(LensGroup(), 12, nullptr, 8, 1000, true, r))
        return false;
    aperture = r[2];
    zoom = r[3];
    focus = r[4];
    return true;
}

// Refreshes the cached presets in m_lens from the motor positions. On 2.80 and later 2.x firmware
// and from version 4 on, the controller is not asked: the values stored by the last selection
// stand and the call succeeds.
bool CUSB_Controller::RefreshLensPositions()
{
    if ((m_major == 2 && m_minor >= 80) || m_major >= 4)
        return true;
    int pos[3] = {};
    if (ReadLensPositions(pos[0], pos[1], pos[2])) {
        for (int axis = 0; axis < 3; ++axis)
            m_lens[axis].value = FindPresetForPosition(axis, pos[axis], m_lens[axis].text);
        return true;
    }
    // Without a ready lens the cache falls back to the presets for position 0. If the lens is
    // ready and only the read failed, the last known presets are kept.
    if (!Ready())
        for (int axis = 0; axis < 3; ++axis)
            m_lens[axis].value = FindPresetForPosition(axis, 0, m_lens[axis].text);
    return false;
}

// The outputs are filled from the cache even when the refresh fails; the return value tells
// whether they are current.
bool CUSB_Controller::GetApertureZoomPresets(int& aperture, int& zoom)
{
    const bool ok = RefreshLensPositions();
    aperture = m_lens[0].value;
    zoom = m_lens[1].value;
    return ok;
}

bool CUSB_Controller::GetApertureFocusPresets(int& aperture, int& focus)
{
    // The aperture is written only after a successful refresh, so the caller's value survives a
    // failure. The focus comes from the cache either way.
    if (RefreshLensPositions())
        aperture = m_lens[0].value;
    focus = m_lens[2].value;
    return true;
}

void CUSB_Controller::GetLensTexts(QString& aperture, QString& zoom, QString& focus) const
{
    aperture = m_lens[0].text;
    zoom = m_lens[1].text;
    focus = m_lens[2].text;
}

// ---------------------------------------------------------------- moves

bool CUSB_Controller::MoveAxis(int axis, int position, bool noWait, bool force)
{
    // Moves one axis to a motor position with command 13. Wide controllers go through
    // MoveMotorWide; the others get a narrow frame and wait for the reply even with noWait.
    if (!Ready())
        return false;
    if (!noWait && PollAsyncStatus())
        return false;
    // A motor less than 5 units from the target is left where it is and the call succeeds. Pass
    // force to send the command regardless.
    if (!force) {
        int pos[3] = {};
        ReadMotorPositions(pos[0], pos[1], pos[2]);
        if (axis >= 0 && axis <= 2 && StrictlyNear(pos[axis], position))
            return true;
    }
    if (Wide())
        return MoveMotorWide(axis, position, noWait);
    uint8_t f[8] = {};
    f[2] = static_cast<uint8_t>(axis);
    // The narrow frame has one byte for the position, so only 0 to 255 can be expressed.
    f[3] = static_cast<uint8_t>(position & 0xFF);
    return Exchange(LensGroup(), 13, f, 8, 15000);
}

// The axis sits in byte 2 and the position in bytes 4 and 5; byte 3 stays 0. Callers do the
// readiness and nearness checks, as none are made here.
bool CUSB_Controller::MoveMotorWide(int axis, int position, bool noWait)
{
    uint8_t f[16] = {};
    f[2] = static_cast<uint8_t>(axis);
    SplitWord(position, f[4], f[5]);
    // Without waiting, the command goes to group 130, which is group 2 plus 128, and the
    // connection is closed without reading a reply. m_pendingNoReply records that such a move is
    // under way, and only if the frame was really sent.
    if (noWait) {
        const bool sent = SendCommand(130, 13, 16, f);
        Close();
        if (sent)
            m_pendingNoReply = 1;
        return sent;
    }
    const bool ok = Exchange(2, 13, f, 16, 15000);
    m_pendingNoReply = 0;
    return ok;
}

// Moves all three axes with one command 14. The values are motor positions: words on wide
// controllers, single bytes on narrow ones.
bool CUSB_Controller::SetLensPositions(int aperture, int zoom, int focus, bool noWait)
{
    if (!Ready())
        return false;
    if (!noWait && PollAsyncStatus())
        return false;
    if (Wide()) {
        uint8_t f[16] = {};
        SplitWord(aperture, f[2], f[3]);
        SplitWord(zoom, f[4], f[5]);
        SplitWord(focus, f[6], f[7]);
        return Exchange(noWait ? 130 : 2, 14, f, 16, 45000);
    }
    uint8_t f[8] = {};
    f[2] = static_cast<uint8_t>(aperture);
    f[3] = static_cast<uint8_t>(zoom);
    f[4] = static_cast<uint8_t>(focus);
    return Exchange(LensGroup(), 14, f, 8, 45000);
}

bool CUSB_Controller::SetLensPresets(int aperture, int zoom, int focus, bool noWait)
{
    if (!SetLensPositions(aperture, zoom, focus, noWait))
        return false; // the lens did not move: not a success
    const int values[3] = {aperture, zoom, focus};
    for (int axis = 0; axis < 3; ++axis) {
        m_lens[axis].value = values[axis];
        // GetPresetText writes no label for the focus axis or for an aperture index outside 0 to
        // 8, so the previous text stays in those cases.
        GetPresetText(axis, values[axis], m_lens[axis].text);
    }
    return true;
}

bool CUSB_Controller::SelectAperture(int index, bool storeOnly, bool queryOnly, int* position)
{
    if (!m_lensPresent || !Ready())
        return false;
    QString text = m_lens[0].text;
    const int target = GetPresetText(0, index, text);
    m_lens[0].text = text;
    // Kind 9 is not moved again to the stop it already has. A query has to go on, because the
    // caller still needs the position filled in.
    if (!queryOnly && m_opticsKind == 9 && m_lens[0].value == index)
        return true;
    if (IsFirmware28x()) {
        const int low = m_calibration[0], high = m_calibration[1];
        // Linear scaling in whole numbers: with limits 20 and 220, target 43 becomes 20 + 43 * 200
        // / 100 = 106. Multiplying before dividing keeps the precision.
        const int scaled = low + target * (high - low) / 100;
        if (queryOnly) {
            if (position)
                *position = scaled;
            m_lens[0].value = index;
            return false;
        }
        if (!Ready() || PollAsyncStatus())
            return false;
        bool ok;
        if (Wide()) {
            uint8_t f[16] = {};
            // Command 14 carries all three axes, so the zoom and focus fields must hold something
            // as well; both get 255.
            SplitWord(scaled, f[2], f[3]);
            SplitWord(255, f[4], f[5]);
            SplitWord(255, f[6], f[7]);
            ok = Exchange(2, 14, f, 16, 45000);
        } else {
            uint8_t f[8] = {};
            f[2] = static_cast<uint8_t>(scaled);
            f[3] = 255;
            f[4] = 255;
            ok = Exchange(LensGroup(), 14, f, 8, 45000);
        }
        if (ok)
            m_lens[0].value = index;
        return ok;
    }
    // Records the index without moving anything. The false returned here means that no move took
    // place, not that the controller failed.
    if (storeOnly) {
        m_lens[0].value = index;
        return false;
    }
    if (!MoveApertureToPreset(target, queryOnly, position))
        return false;
    m_lens[0].value = index;
    // For kinds 4 and 9 the move writes a label of its own from its offset or iris table. Storing
    // the column's label again keeps text and index from the same source.
    m_lens[0].text = text;
    return true;
}

// Chooses between two ways of addressing the aperture. Firmware 5 and later, and kinds 3, 4, 7 and
// 9 on 4.x, need a motor position worked out from the calibration; the others take the preset
// number itself with command 3.
bool CUSB_Controller::MoveApertureToPreset(int target, bool queryOnly, int* position)
{
    if (!Ready() || PollAsyncStatus())
        return false;
    const uint8_t k = m_opticsKind;
    if (m_major >= 5 || (m_major == 4 && (k == 3 || k == 4 || k == 7 || k == 9)))
        return MoveApertureToPercent(target, false, queryOnly, position);
    if (queryOnly) {
        // A question only: the preset is its own motor target here.
        if (position)
            *position = target;
        return true;
    }
    uint8_t f[8] = {};
    f[2] = 0;
    f[3] = static_cast<uint8_t>(target);
    return Exchange(LensGroup(), 3, f, 8, 15000);
}

// Converts a preset to a motor position by optics kind, then moves only if the aperture is not
// there already. Needs firmware 4 or later.
bool CUSB_Controller::MoveApertureToPercent(int target, bool noWait, bool queryOnly, int* position)
{
    if (m_major < 4)
        return false;
    // A caller that does not wait gets the limits already cached, since reading them takes a full
    // exchange. A failed read also leaves the cached limits in use.
    if (!noWait)
        ReadLensCalibration();
    const int low = m_calibration[0], high = m_calibration[1];
    int motor;
    if (m_opticsKind == 4) {
        // A target that is not in the offset table is taken as a motor position as it stands.
        motor = target;
        for (const auto& o : kKind4Offsets) {
            if (o.position == target) {
                motor = low + o.offset;
                m_lens[0].text = QString::fromLatin1(o.text);
                break;
            }
        }
    } else if (m_opticsKind == 9) {
        motor = IrisPositionForPreset(target);
    } else {
        // Percent of the travel above the low limit: with limits 100 and 1300, target 54 gives 100
        // + 1200 * 54 / 100 = 748.
        motor = low + (high - low) * target / 100;
    }
    if (queryOnly) {
        if (position)
            *position = motor;
        return true;
    }
    // The copy of the register block is checked first because it costs no exchange. A difference
    // of exactly 5 counts as arrived here, but not in the StrictlyNear test on the measured
    // position below.
    const int cached = JoinWord(m_registers[24], m_registers[25]);
    if (std::abs(cached - motor) <= 5)
        return true;
    int pos[3] = {};
    if (ReadLensPositions(pos[0], pos[1], pos[2]) && StrictlyNear(pos[0], motor))
        return true;
    return MoveMotorWide(0, motor, noWait);
}

bool CUSB_Controller::SelectZoom(int index)
{
    if (!m_lensPresent || !Ready() || WaitAsyncStatus())
        return false;
    // The label goes into a local variable first, so a failed exchange leaves both the cached
    // index and its text at the old stop.
    QString text = m_lens[1].text;
    const int target = GetPresetText(1, index, text);
    uint8_t f[8] = {};
    f[2] = 1;
    f[3] = static_cast<uint8_t>(target);
    if (!Exchange(LensGroup(), 3, f, 8, 15000))
        return false;
    m_lens[1].value = index;
    m_lens[1].text = text;
    return true;
}

// Moves the three lens motors and the filter wheel with one command 42. The references carry the
// targets in and, after a successful waiting move, the values from the reply out.
bool CUSB_Controller::MultiMotorMove(int& aperture, int& zoom, int& focus, int& slot, int& trayFlag, bool noWait,
                                     const QString* doorPrompt, bool& doorOpened)
{
    if (!Ready())
        aperture = zoom = focus = 0;
    int* targets[3] = {&aperture, &zoom, &focus};
    // Keeps each target 50 steps inside its travel: with limits 200 and 1000, 0 becomes 250 and
    // 990 becomes 950. The upper bound is applied last and wins if the travel is shorter than 100.
    // The caller sees the adjusted values even if the move is refused further down.
    for (int a = 0; a < 3; ++a) {
        int& v = *targets[a];
        v = std::max(v, m_calibration[2 * a] + 50);
        v = std::min(v, m_calibration[2 * a + 1] - 50);
    }
    doorOpened = false;
    if (WaitAsyncStatus())
        return false;
    if (m_major < 4 || m_minor <= 1)
        return false;
    if (!DoorPrompt(doorPrompt))
        return false;
    // Callers count slots from 0 and the controller from 1, so slots 0 to 6 are sent as 1 to 7.
    const int wireSlot = slot + 1;
    if (wireSlot > 7 || wireSlot < 1)
        return false;
    uint8_t f[16] = {};
    SplitWord(aperture, f[2], f[3]);
    SplitWord(zoom, f[4], f[5]);
    SplitWord(focus, f[6], f[7]);
    f[8] = static_cast<uint8_t>(wireSlot);
    f[9] = trayFlag != 0;
    // Remembered before sending, because FilterWheelRelease acts only while this is set.
    m_wheelHold = trayFlag != 0;
    if (noWait) {
        const bool sent = SendCommand(130, 42, 16, f);
        Close();
        if (sent) {
            // Two flags are needed: one for the missing reply, as with other moves that do not
            // wait, and one to mark that it was a combined move.
            m_multiMovePending = 1;
            m_pendingNoReply = 1;
        }
        return sent;
    }
    uint8_t r[16] = {};
    const bool ok = Exchange(2, 42, f, 16, 15000, true, r);
    m_pendingNoReply = 0;
    if (ok) {
        // On controllers that report it, 255 in place of a slot number means that the door was
        // opened during the move.
        if (m_doorReports && r[8] == 255)
            doorOpened = true;
        aperture = JoinWord(r[2], r[3]);
        zoom = JoinWord(r[4], r[5]);
        focus = JoinWord(r[6], r[7]);
        slot = r[8];
        trayFlag = r[9] == 1;
    }
    // The same bit is cleared after a filter wheel move. The result of this write is ignored, so
    // the return value speaks for the move alone.
    SetRegBit(5, 1, false);
    WriteRegisterBlock();
    return ok;
}

// ---------------------------------------------------------------- calibration and tray focus

bool CUSB_Controller::ResetLens(bool useZeros)
{
    // Has the controller find the ends of travel again and stores the six limits it returns. The
    // cached calibration stays as it was on every failure.
    if (!Ready() || PollAsyncStatus())
        return false;
    if (Wide()) {
        uint8_t f[16] = {};
        // Normally the present limits are sent along; with useZeros the frame keeps its zeros.
        if (!useZeros)
            for (int i = 0; i < 6; ++i)
                SplitWord(m_calibration[i], f[2 + 2 * i], f[3 + 2 * i]);
        uint8_t r[16] = {};
        bool ok = SendCommand(2, 10, 16, f);
        // Firmware with minor version 0 gets a pause before the reply is read, which is why this
        // is split into send and read instead of one Exchange.
        if (ok && m_minor == 0)
            Sleep(15000);
        ok = ok && ReadReply(r, 16, 45000);
        Close();
        if (!ok)
            return false;
        // The limits are low and high pairs: 0 and 1 for the aperture, 2 and 3 for zoom, 4 and 5
        // for focus. The move methods index the array on that basis.
        for (int i = 0; i < 6; ++i)
            m_calibration[i] = JoinWord(r[2 + 2 * i], r[3 + 2 * i]);
        return true;
    }
    uint8_t r[8] = {};
    if (!Exchange(LensGroup(), 10, nullptr, 8, 45000, false, r))
        return false;
    // A pair of 0 and 255 marks an axis without measured travel. All three pairs are checked
    // before anything is stored, so one bad axis rejects the whole result.
    for (int i = 2; i <= 6; i += 2)
        if (r[i] == 0 && r[i + 1] == 255) {
            LogFailure(QStringLiteral("lens reset found no travel"));
            return false;
        }
    for (int i = 0; i < 6; ++i)
        m_calibration[i] = r[2 + i];
    return true;
}

// Fetches the limits with command 11, without the motor run that ResetLens causes. On failure the
// previous limits remain usable.
bool CUSB_Controller::ReadLensCalibration()
{
    if (!Ready() || PollAsyncStatus())
        return false;
    if (Wide()) {
        uint8_t r[16] = {};
        if (!Exchange(2, 11, nullptr, 16, 1000, false, r))
            return false;
        for (int i = 0; i < 6; ++i)
            m_calibration[i] = JoinWord(r[2 + 2 * i], r[3 + 2 * i]);
        return true;
    }
    uint8_t r[8] = {};
    if (!Exchange(LensGroup(), 11, nullptr, 8, 1000, false, r))
        return false;
    for (int i = 0; i < 6; ++i)
        m_calibration[i] = r[2 + i];
    return true;
}

void CUSB_Controller::GetLensCalibration(int values[6]) const
{
    for (int i = 0; i < 6; ++i)
        values[i] = m_calibration[i];
}

// Reads seven words, which fill the 16 byte frame after its two leading bytes. The tray focus
// methods use them as a table of focus positions by tray.
bool CUSB_Controller::ReadLensLimits(int values[7])
{
    if (!Wide())
        return false;
    uint8_t r[16] = {};
    if (!Exchange(2, 16, nullptr, 16, 1000, true, r))
        return false;
    for (int i = 0; i < 7; ++i)
        values[i] = JoinWord(r[2 + 2 * i], r[3 + 2 * i]);
    return true;
}

// Replaces all seven words at once. To change a single entry, read the table first, as
// StoreFocusForTray does.
bool CUSB_Controller::WriteLensLimits(const int values[7])
{
    if (!Wide())
        return false;
    uint8_t f[16] = {};
    for (int i = 0; i < 7; ++i)
        SplitWord(values[i], f[2 + 2 * i], f[3 + 2 * i]);
    return Exchange(2, 17, f, 16, 1000);
}

// Saves the present focus position as the one for the current tray by reading the table, changing
// one entry and writing it back.
bool CUSB_Controller::StoreFocusForTray(int alternate)
{
    if (!IsLightingCapable() || (m_opticsKind != 4 && m_opticsKind != 9))
        return false;
    int table[7] = {};
    int pos[3] = {};
    if (!ReadLensLimits(table) || !ReadLensPositions(pos[0], pos[1], pos[2]))
        return false;
    bool refresh = true;
    const int tray = GetTrayPosition(refresh, 0);
    // Trays count from 1 and table entries from 0. Tray 5 has two entries: index 4 normally and
    // index 5 for the alternate case.
    int slot = tray - 1;
    if (alternate && tray == 5)
        slot = 5;
    int value = pos[2];
    // std::clamp needs an upper bound that is not below the lower one. Taking the larger limit
    // ensures this even if the calibration is reversed or empty.
    if (m_opticsKind == 9)
        value = std::clamp(value, m_calibration[4], std::max(m_calibration[4], m_calibration[5]));
    if (slot < 0 || slot > 6)
        return false;
    table[slot] = value;
    return WriteLensLimits(table);
}

bool CUSB_Controller::MoveFocusForTray(int alternate, int offsetFrom, int offsetTo, bool noWait, bool queryOnly,
                                       int* position)
{
    int table[7] = {};
    bool refresh = true;
    if (IsExactly(2, 81, 'h')) {
        int tray = GetTrayPosition(refresh, 0);
        if (alternate == 0 && tray == 5 && m_tableKind == 0)
            tray = 7;
        // The tray focus table is only kept by controllers that read it back.
        if (!ReadLensLimits(table))
            return false;
        // Trays count from 1, so tray 3 reads entry 2. On this firmware the stored value is used
        // as it is, without offsets or clamping.
        const int target = table[tray - 1];
        if (queryOnly) {
            if (position)
                *position = target;
            return true;
        }
        if (!Ready() || (!noWait && PollAsyncStatus()))
            return false;
        int pos[3] = {};
        if (ReadMotorPositions(pos[0], pos[1], pos[2]) && StrictlyNear(pos[2], target))
            return true;
        uint8_t f[8] = {};
        f[2] = 2;
        f[3] = static_cast<uint8_t>(target);
        return Exchange(LensGroup(), 13, f, 8, 15000);
    }
    if (!IsLightingCapable() || (m_opticsKind != 4 && m_opticsKind != 9))
        return false;
    int tray = GetTrayPosition(refresh, 0);
    if (!ReadLensLimits(table))
        return false;
    ReadLensCalibration();
    // In the alternate case tray 5 uses its second entry only if that is lower than the first.
    // Otherwise the first entry is lowered by the amount in alternate: with entries 900 and 950
    // and alternate 30, the target before the other offsets is 870.
    if (alternate != 0 && tray == 5) {
        if (table[5] < table[4])
            tray = 6;
        else
            offsetFrom += alternate;
    }
    const int low = m_calibration[4], high = std::max(m_calibration[4], m_calibration[5]);
    // The old offset is taken out, the new one added, and the result kept within the focus travel:
    // 900 - 20 + 50 = 930 becomes 920 if the high limit is 920.
    const int target = std::clamp(table[tray - 1] - offsetFrom + offsetTo, low, high);
    if (queryOnly) {
        if (position)
            *position = target;
        return true;
    }
    if (!Ready() || (!noWait && PollAsyncStatus()))
        return false;
    int pos[3] = {};
    if (ReadMotorPositions(pos[0], pos[1], pos[2]) && StrictlyNear(pos[2], target))
        return true;
    if (Wide()) {
        uint8_t f[16] = {};
        f[2] = 2;
        SplitWord(target, f[4], f[5]);
        bool ok;
        if (noWait) {
            ok = SendCommand(130, 13, 16, f);
            Close();
        } else {
            ok = Exchange(2, 13, f, 16, 15000);
        }
        // Set only if a move was sent without waiting; a waiting move or a failed send clears it.
        m_pendingNoReply = noWait && ok;
        return ok;
    }
    uint8_t f[8] = {};
    f[2] = 2;
    f[3] = static_cast<uint8_t>(target);
    return Exchange(LensGroup(), 13, f, 8, 15000);
}

// ---------------------------------------------------------------- lens tables

int CUSB_Controller::GetPresetText(int axis, int index, QString& text) const
{
    // A zoom index outside the table is pulled to the nearest end, so 9 gives "11.5" at position
    // 100.
    if (axis == 1) {
        const int i = std::clamp(index, 0, 5);
        text = QString::fromLatin1(kZoom[i].text);
        return kZoom[i].position;
    }
    // The focus axis has no stops, and an aperture index outside 0 to 8 has no row. Both are
    // returned unchanged as the position, and text is not touched.
    if (axis != 0 || index < 0 || index > 8)
        return index;
    const SPreset* column = kApertureOther;
    if (m_major >= 4) {
        // Kind 7 is the lens of kind 3 on later firmware: the application
        // lists its stops from 0.95, and the record must name the stop the
        // lens was moved to, so both read the same column.
        if (m_opticsKind == 2 || m_opticsKind == 3 || m_opticsKind == 7)
            column = kApertureKind2;
        else if (m_opticsKind == 4)
            column = kApertureKind4New;
    } else {
        if (m_opticsKind == 2)
            column = kApertureKind2;
        else if (m_opticsKind == 4)
            column = kApertureKind4Old;
    }
    text = QString::fromLatin1(column[index].text);
    return column[index].position;
}

// Works from a measured position back to a stop. The meaning of the result depends on the branch:
// the position itself for focus, the stop's table position for kind 2 and for kind 4 on firmware 4
// and later, and the stop index otherwise.
int CUSB_Controller::FindPresetForPosition(int axis, int position, QString& text) const
{
    position = std::min(position, 100);
    if (axis == 2) {
        text = QString::number(position);
        return position;
    }
    // Counts the limits that are not above the position, which gives the row number. For zoom,
    // position 30 passes 7 and 24 but not 48, so it yields row 2, the "30" stop.
    auto bucket = [position](std::initializer_list<int> limits) {
        int i = 0;
        for (int limit : limits) {
            if (position < limit)
                return i;
            ++i;
        }
        return i;
    };
    if (axis == 1) {
        const int i = bucket({7, 24, 48, 74, 92});
        text = QString::fromLatin1(kZoom[i].text);
        return i;
    }
    // Seven limits give rows 0 to 7 and eight give rows 0 to 8, so both stay within the nine rows.
    // Adding a limit to the longer list would read past the tables.
    const int i = m_major >= 4 ? bucket({9, 18, 27, 38, 51, 61, 74}) : bucket({9, 20, 48, 59, 74, 82, 91, 95});
    if (m_major >= 4 && m_opticsKind == 4) {
        text = QString::fromLatin1(kApertureKind4New[i].text);
        return kApertureKind4New[i].position;
    }
    if (m_opticsKind == 2) {
        text = QString::fromLatin1(kApertureKind2[i].text);
        return kApertureKind2[i].position;
    }
    text = QString::fromLatin1(kApertureOther[i].text);
    return i;
}

// Also sets the cached aperture label as a side effect. A preset that is not in the table gives
// the high limit, the same place as preset 0 with its factor of 100.
int CUSB_Controller::IrisPositionForPreset(int preset)
{
    const int low = m_calibration[0], high = m_calibration[1];
    for (const auto& p : kIris) {
        if (p.preset == preset) {
            m_lens[0].text = QString::fromLatin1(p.text);
            return low + (high - low) * p.factor / 100;
        }
    }
    return high;
}

int CUSB_Controller::ApertureIndexForPosition(int value) const
{
    if (m_opticsKind != 2)
        return value;
    // Lists the positions of kApertureKind2 without its first row. Position 54 is found at i = 2
    // and returns index 3; position 0 and unlisted values both end up as index 0.
    constexpr int kPositions[8] = {14, 43, 54, 69, 79, 86, 93, 100};
    for (int i = 0; i < 8; ++i)
        if (kPositions[i] == value)
            return i + 1;
    return 0;
}
