/*
 * Answers the cabinet questions by forwarding them to the controller given at construction.
 * Without a controller each question has a fixed answer: false or 0, but 255 for the light board
 * type and -1 for the stored table type. The filter slot methods share one gate: a controller,
 * lighting control and a valid slot number.
 */
#include "acquisition/app/ControllerCabinet.h"

#include "acquisition/hardware/USB_Controller.h"

namespace {
// Slots 1 to 6 are the ones with definition pages in the controller's memory; slot 0 is refused.
bool IsWheelSlot(int slot)
{
    return slot >= 1 && slot <= 6;
}
} // namespace

bool CControllerCabinet::HasMotorizedZoom()
{
    return m_controller && m_controller->GetOpticsKind() != 0;
}

bool CControllerCabinet::HasFixedLens()
{
    return m_controller && m_controller->HasFixedLens();
}

// True only says that a controller is there; the kind may still be 0. It is set first so that the
// caller finds 0 on failure too.
bool CControllerCabinet::IsOpticsReady(uint8_t& opticsKind)
{
    opticsKind = 0;
    if (!m_controller)
        return false;
    opticsKind = m_controller->GetOpticsKind();
    return true;
}

bool CControllerCabinet::HasLightingControl()
{
    return m_controller && m_controller->IsLightingCapable();
}

bool CControllerCabinet::IsControllerFirmware28x()
{
    return m_controller && m_controller->IsFirmware28x();
}

bool CControllerCabinet::IsLateControllerFirmware()
{
    return m_controller && m_controller->IsLateFirmware();
}

int CControllerCabinet::GetControllerOptionFlag()
{
    return m_controller ? m_controller->GetOptionFlag() : 0;
}

// Turns the highest slot number into a count that includes slot 0, so a maximum of 6 gives 7. A
// maximum of 0 or less still gives 1, and only a missing controller gives 0.
int CControllerCabinet::GetFilterSlotCount()
{
    if (!m_controller)
        return 0;
    const int last = m_controller->GetFilterSlotMax();
    return last > 0 ? last + 1 : 1;
}

int CControllerCabinet::GetFilterPosition()
{
    return m_controller ? m_controller->GetFilterPosition() : 0;
}

bool CControllerCabinet::IsFilterTableDefined()
{
    return m_controller && m_controller->IsFilterTableDefined();
}

bool CControllerCabinet::IsFilterIndexDefined()
{
    return m_controller && m_controller->IsFilterIndexDefined();
}

bool CControllerCabinet::WriteFilterTableMarker()
{
    return m_controller && m_controller->WriteFilterTableMarker();
}

bool CControllerCabinet::WriteFilterIndexMarker(bool set)
{
    return m_controller && m_controller->WriteFilterIndexMarker(set);
}

// When the gate refuses, position and name keep the caller's values, so look at the result before
// using them.
bool CControllerCabinet::ReadFilterSlot(int slot, int& position, QString& name)
{
    if (!m_controller || !HasLightingControl() || !IsWheelSlot(slot))
        return false;
    return m_controller->ReadFilterSlot(slot, position, name);
}

bool CControllerCabinet::WriteFilterSlot(int slot, int position, const QString& name)
{
    if (!m_controller || !HasLightingControl() || !IsWheelSlot(slot))
        return false;
    return m_controller->WriteFilterSlot(slot, position, name);
}

bool CControllerCabinet::GetFilterSlotInfo(int slot, int& position, uint8_t& filterId)
{
    if (!m_controller || !HasLightingControl() || !IsWheelSlot(slot))
        return false;
    // The controller reports the id as an int; it is narrowed to a byte only after success, so
    // filterId is unchanged on failure.
    int id = 0;
    if (!m_controller->GetFilterSlotInfo(slot, position, id))
        return false;
    filterId = uint8_t(id);
    return true;
}

bool CControllerCabinet::SetFilterSlotInfo(int slot, int position, uint8_t filterId)
{
    if (!m_controller || !HasLightingControl() || !IsWheelSlot(slot))
        return false;
    return m_controller->SetFilterSlotInfo(slot, position, filterId);
}

bool CControllerCabinet::HasLightBoard()
{
    return m_controller && m_controller->HasLightingBoard();
}

int CControllerCabinet::GetLightBoardType()
{
    return m_controller ? m_controller->GetLightBoardType() : 255;
}

int CControllerCabinet::GetStoredTableType()
{
    return m_controller ? m_controller->GetStoredTableType() : -1;
}

bool CControllerCabinet::GetTransilluminatorState(bool& on, int& value1, int& value2)
{
    // The outputs are cleared first, so they are defined even without a controller.
    on = false, value1 = value2 = 0;
    if (!m_controller)
        return false;
    bool second = false;
    int third = 0;
    if (!m_controller->GetTransilluminatorState(on, second, third))
        return false;
    value1 = second ? 1 : 0;
    value2 = third;
    return true;
}

// The reverse of the mapping above: any non-zero value1 is sent as true, so 5 and 1 have the same
// effect, while value2 passes unchanged.
bool CControllerCabinet::SetTransilluminator(bool on, int value1, int value2)
{
    return m_controller && m_controller->SetTransilluminator(on, value1 != 0, value2);
}
