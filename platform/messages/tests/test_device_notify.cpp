// Device notifications: registration filters, the notice reaching the windows
// registered for the device's class (once each, from any thread), and a
// registration that ends or whose window is gone.
#include "platform/messages/DeviceNotify.h"
#include "platform/testing/MessageRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Two different interface classes, so a notice for one can be shown not to reach a window
// registered for the other.
constexpr GUID kBridge{0xA2A39220, 0x39F4, 0x4B88, {0xAE, 0xCB, 0x3D, 0x86, 0xA3, 0x5D, 0xC7, 0x48}};
constexpr GUID kOther{0x993F7832, 0x6E2D, 0x4A0F, {0xB2, 0x72, 0xE2, 0xC7, 0x8E, 0x74, 0xF9, 0x3E}};

DEV_BROADCAST_DEVICEINTERFACE Filter(const GUID& g)
{
    // Value-initialised, so whatever is not set below stays zero. The refusal test starts from
    // this valid filter and spoils one field at a time.
    DEV_BROADCAST_DEVICEINTERFACE f{};
    f.dbcc_size = sizeof(f);
    f.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    f.dbcc_classguid = g;
    return f;
}

} // namespace

TEST(DeviceNotify, RefusesFiltersItCannotServe)
{
    oz::test::MessageRecorder wnd;
    auto bad = Filter(kBridge);
    EXPECT_EQ(RegisterDeviceNotification(wnd.GetSafeHwnd(), nullptr, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    bad.dbcc_size = 28;
    EXPECT_EQ(RegisterDeviceNotification(wnd.GetSafeHwnd(), &bad, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    // Rebuilt so that the size is right again and the device type is the one wrong field.
    bad = Filter(kBridge);
    bad.dbcc_devicetype = 3;
    EXPECT_EQ(RegisterDeviceNotification(wnd.GetSafeHwnd(), &bad, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    const auto good = Filter(kBridge);
    EXPECT_EQ(RegisterDeviceNotification(wnd.GetSafeHwnd(), &good, 1), nullptr) << "only windows are served";
    EXPECT_EQ(RegisterDeviceNotification(nullptr, &good, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    // A refused call must leave no registration behind, not just return null.
    EXPECT_EQ(oz::DeviceNotificationCount(wnd.GetSafeHwnd()), 0);
    EXPECT_FALSE(UnregisterDeviceNotification(nullptr));
}

TEST(DeviceNotify, ArrivalAndRemovalReachTheWindowsOfTheClassOnce)
{
    oz::test::MessageRecorder first, second;
    const auto bridge = Filter(kBridge), other = Filter(kOther);
    HDEVNOTIFY a = RegisterDeviceNotification(first.GetSafeHwnd(), &bridge, DEVICE_NOTIFY_WINDOW_HANDLE);
    // The same window and class may be registered twice: the handles differ and both count, yet
    // one announcement posts one message, so the checks below expect 1 and not 2.
    HDEVNOTIFY b = RegisterDeviceNotification(first.GetSafeHwnd(), &bridge, DEVICE_NOTIFY_WINDOW_HANDLE);
    HDEVNOTIFY c = RegisterDeviceNotification(second.GetSafeHwnd(), &other, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_EQ(oz::DeviceNotificationCount(first.GetSafeHwnd()), 2);

    // From a device thread, as a device layer announces it.
    int posted = -1;
    // The join makes posted readable here and puts the arrival in the queue before the removal
    // announced next.
    std::thread([&] { posted = oz::AnnounceDeviceInterfaceChange(kBridge, true); }).join();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(oz::AnnounceDeviceInterfaceChange(kBridge, false), 1);
    ASSERT_TRUE(first.WaitFor(WM_DEVICECHANGE, 2));
    EXPECT_EQ(first.Positions(WM_DEVICECHANGE), (std::vector<int>{int(DBT_DEVICEARRIVAL), int(DBT_DEVICEREMOVECOMPLETE)}));
    EXPECT_EQ(second.Count(WM_DEVICECHANGE), 0);

    // Ended registrations hear nothing more; a handle ends once.
    EXPECT_TRUE(UnregisterDeviceNotification(a));
    EXPECT_FALSE(UnregisterDeviceNotification(a));
    EXPECT_TRUE(UnregisterDeviceNotification(b));
    EXPECT_EQ(oz::AnnounceDeviceInterfaceChange(kBridge, true), 0);
    // Ending the first window's registrations leaves the second window's in force, so this class
    // still reaches one window.
    EXPECT_EQ(oz::AnnounceDeviceInterfaceChange(kOther, false), 1);
    ASSERT_TRUE(second.WaitFor(WM_DEVICECHANGE));
    EXPECT_TRUE(UnregisterDeviceNotification(c));
}

TEST(DeviceNotify, AGoneWindowIsNotNotified)
{
    auto wnd = std::make_unique<oz::test::MessageRecorder>();
    const auto bridge = Filter(kBridge);
    HDEVNOTIFY h = RegisterDeviceNotification(wnd->GetSafeHwnd(), &bridge, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(h, nullptr);
    // The window goes without unregistering. The announcement then counts no recipient, but the
    // registration handle stays valid until it is ended, so unregistering it still succeeds.
    wnd.reset();
    EXPECT_EQ(oz::AnnounceDeviceInterfaceChange(kBridge, true), 0);
    EXPECT_TRUE(UnregisterDeviceNotification(h));
}
