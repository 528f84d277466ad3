#pragma once
// Device notifications: a window registers for the devices of one
// device-interface class and from then on receives WM_DEVICECHANGE with
// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE when such a device comes or
// goes. The system tells this layer nothing by itself: the device layers
// (the simulated devices among them) announce arrivals and removals with
// oz::AnnounceDeviceInterfaceChange, from any thread. The notice is posted
// to the window with lParam 0 (no broadcast record travels with it).
#include "platform/messages/Messages.h"

#include <cstdint>

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
    friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

// The filter of a registration: size 32, type DBT_DEVTYP_DEVICEINTERFACE and
// the interface class.
struct DEV_BROADCAST_DEVICEINTERFACE
{
    uint32_t dbcc_size;
    uint32_t dbcc_devicetype;
    uint32_t dbcc_reserved;
    GUID dbcc_classguid;
    char16_t dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE) == 32);

constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr uint32_t DEVICE_NOTIFY_WINDOW_HANDLE = 0;

struct HDEVNOTIFY__;
using HDEVNOTIFY = HDEVNOTIFY__*;

// Registers the window for the filter's interface class. Null when the
// window does not exist, the filter is missing, smaller than 32 bytes or not
// of the interface type, or the flags ask for anything but a window.
HDEVNOTIFY RegisterDeviceNotification(HWND recipient, const DEV_BROADCAST_DEVICEINTERFACE* filter, uint32_t flags);
// Ends a registration; false for a handle that is not (or no longer) one.
bool UnregisterDeviceNotification(HDEVNOTIFY handle);

namespace oz {

// A device of the class arrived (true) or was removed: every window
// registered for the class gets the notice. Answers how many were posted.
int AnnounceDeviceInterfaceChange(const GUID& interfaceClass, bool arrived);
// The live registrations of a window.
int DeviceNotificationCount(HWND window);

} // namespace oz
