/*
 * Replaces the current bridge with the simulated cabinet unless an installed bridge reports at
 * least one device; a failed count query is treated as no device.
 */
#include "acquisition/hardware/CabinetBridge.h"

#include "platform/usbbridge/UsbBridge.h"
#include "simulator/cabinet/SimUsbBridge.h"

bool InstallSimulatedCabinetIfNoController()
{
    uint32_t count = 0;
    const auto current = usbbridge::CurrentBridge();
    if (usbbridge::IsBridgeInstalled() && current->GetNumDevices(&count) == usbbridge::kOk && count > 0)
        return false;
    usbbridge::InstallBridge(simcabinet::MakeDemoCabinetBridge());
    return true;
}
