/*
 * Keeps a process-wide list of which window wants to hear of which device-interface class and
 * posts WM_DEVICECHANGE to the matching windows. Registering appends an entry and hands its id out
 * as the handle, by which unregistering finds it again. One mutex guards the list and the id
 * counter, so these functions can be called from different threads.
 */
#include "platform/messages/DeviceNotify.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Registration
{
    uintptr_t id;
    HWND window;
    GUID interfaceClass;
};

struct Registry
{
    std::mutex lock;
    std::vector<Registration> registrations;
    // Starts at 1 because id 0 would turn into a null handle, which means failure.
    uintptr_t nextId = 1;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

HDEVNOTIFY RegisterDeviceNotification(HWND recipient, const DEV_BROADCAST_DEVICEINTERFACE* filter, uint32_t flags)
{
    // A larger dbcc_size is accepted. The window is checked only here, at registration.
    if (!filter || filter->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE) ||
        filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE || flags != DEVICE_NOTIFY_WINDOW_HANDLE ||
        !IsWindow(recipient))
        return nullptr;
    Registry& r = TheRegistry();
    const std::lock_guard guard(r.lock);
    const uintptr_t id = r.nextId++;
    r.registrations.push_back({id, recipient, filter->dbcc_classguid});
    return reinterpret_cast<HDEVNOTIFY>(id);
}

bool UnregisterDeviceNotification(HDEVNOTIFY handle)
{
    Registry& r = TheRegistry();
    const std::lock_guard guard(r.lock);
    const auto id = reinterpret_cast<uintptr_t>(handle);
    const auto it = std::find_if(r.registrations.begin(), r.registrations.end(),
                                 [id](const Registration& reg) { return reg.id == id; });
    if (id == 0 || it == r.registrations.end())
        return false;
    r.registrations.erase(it);
    return true;
}

namespace oz {

int AnnounceDeviceInterfaceChange(const GUID& interfaceClass, bool arrived)
{
    // The matching windows are copied under the lock and posted to after its release, so the
    // registry is not held during PostMessage.
    std::vector<HWND> windows;
    {
        Registry& r = TheRegistry();
        const std::lock_guard guard(r.lock);
        for (const Registration& reg : r.registrations)
            if (reg.interfaceClass == interfaceClass &&
                std::find(windows.begin(), windows.end(), reg.window) == windows.end())
                windows.push_back(reg.window);
    }
    // A window registered for the class more than once hears of a device once.
    int posted = 0;
    // A window destroyed since it registered makes PostMessage return false and is not counted.
    for (HWND window : windows)
        if (PostMessage(window, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0))
            ++posted;
    return posted;
}

int DeviceNotificationCount(HWND window)
{
    Registry& r = TheRegistry();
    const std::lock_guard guard(r.lock);
    return int(std::count_if(r.registrations.begin(), r.registrations.end(),
                             [window](const Registration& reg) { return reg.window == window; }));
}

} // namespace oz
