// The device boundary of the kernel-family USB cameras.
//
// The camera library reaches a camera through two handles, opened like files on
// the device path that enumeration gives: the control handle (the path itself)
// carries the device-descriptor request and vendor requests with or without a
// data stage; the bulk handle (the path followed by "\ez00") delivers frames by
// blocking reads. Behind this boundary sit device implementations installed in
// a registry (the simulated cameras; a real driver where one exists). No Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace oz::usb {

// A 16-byte device-interface class identifier, in the platform's layout.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

// The interface under which the cameras' driver registers its devices:
// {00873FDF-61A8-11D1-AA5E-00C04FB1728B}.
inline constexpr Guid kCameraInterface{
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

// The standard 18-byte USB device descriptor.
struct DeviceDescriptor {
  uint8_t length = 18;
  uint8_t descriptorType = 1;
  uint16_t bcdUSB = 0x0200;
  uint8_t deviceClass = 0;
  uint8_t deviceSubClass = 0;
  uint8_t deviceProtocol = 0;
  uint8_t maxPacketSize0 = 64;
  uint16_t idVendor = 0;
  uint16_t idProduct = 0;
  uint16_t bcdDevice = 0;
  uint8_t manufacturerIndex = 0;
  uint8_t productIndex = 0;
  uint8_t serialNumberIndex = 0;
  uint8_t numConfigurations = 1;

  static constexpr size_t kSize = 18;
  // Little-endian wire form and back.
  std::array<uint8_t, kSize> ToBytes() const;
  static DeviceDescriptor FromBytes(const uint8_t* bytes);
};

// The 10-byte request block of a vendor (or class) request, little-endian:
// direction, request type, recipient, reserved bits, request code, padding,
// value (u16), index (u16).
struct VendorRequest {
  uint8_t direction = 0;    // 0 host to device, 1 device to host
  uint8_t requestType = 2;  // 2 vendor
  uint8_t recipient = 0;    // 0 device
  uint8_t reservedBits = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;

  static constexpr size_t kSize = 10;
  std::array<uint8_t, kSize> ToBytes() const;
  static VendorRequest FromBytes(const uint8_t* bytes);
};

enum class IoStatus {
  Ok,
  InvalidHandle,  // the handle is not open, or is the wrong kind for the call
  Failed,         // the device refused or the transfer failed
  TimedOut,       // nothing arrived within the time-out
  Removed,        // the device left (unplugged) before or during the call
};

// One device as its implementation sees it. Calls may come from several
// threads at once (settings from one, frame reads from another).
class Device {
 public:
  virtual ~Device() = default;
  virtual DeviceDescriptor Descriptor() const = 0;
  // A vendor request; `data`/`length` is the data stage (none when length is
  // 0), read into for direction 1, sent from for direction 0. `transferred`
  // receives the data-stage bytes moved.
  virtual IoStatus Control(const VendorRequest& request, uint8_t* data, size_t length,
                           size_t& transferred) = 0;
  // One blocking read of the bulk pipe: up to `length` bytes, at most one
  // frame; waits at most `timeoutMs` milliseconds of the boundary's clock.
  virtual IoStatus ReadBulk(uint8_t* buffer, size_t length, size_t& got, uint32_t timeoutMs) = 0;
  // Makes any read blocked in ReadBulk return soon (a handle is closing).
  virtual void CancelReads() {}
};

// A source of devices installed in the registry (a simulator, a driver).
class Provider {
 public:
  virtual ~Provider() = default;
  // Device paths of the present devices registered under `interfaceClass`.
  virtual std::vector<std::string> Paths(const Guid& interfaceClass) = 0;
  // The device whose path equals `path` (compared without regard to case),
  // or null when this provider has none.
  virtual std::shared_ptr<Device> Find(const std::string& path) = 0;
};

// Registry of providers. Providers are asked in installation order.
void InstallProvider(std::shared_ptr<Provider> provider);
void RemoveProvider(const std::shared_ptr<Provider>& provider);

// The present device paths under an interface class, over every provider.
std::vector<std::string> EnumerateInterfaces(const Guid& interfaceClass);

// Plug and unplug notification. Providers call NotifyDeviceChange when a device
// arrives or leaves; listeners are called on that thread.
using DeviceChangeListener = std::function<void(const std::string& path, bool arrived)>;
int AddDeviceChangeListener(DeviceChangeListener listener);
void RemoveDeviceChangeListener(int id);
void NotifyDeviceChange(const std::string& path, bool arrived);

// The boundary's clock: milliseconds of a system tick and sleeping. Real time
// by default; tests and simulations install a scaled or manual clock so that
// long exposures and settling waits cost no real time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t TickMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};
void InstallClock(std::shared_ptr<Clock> clock);  // null restores real time
uint32_t TickMs();
void SleepMs(uint32_t ms);

// A handle on a device path, as the camera library holds it. A path ending in
// "\ez00" (any case) opens the device's bulk pipe, any other the control
// interface. A path that names no present device gives a closed handle, on
// which every call answers InvalidHandle.
class Handle {
 public:
  Handle() = default;
  ~Handle();
  Handle(Handle&&) noexcept;
  Handle& operator=(Handle&&) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  static Handle Open(const std::string& path);

  bool IsOpen() const { return device_ != nullptr; }
  bool IsPipe() const { return pipe_; }
  void Close();

  // Control handle only.
  IoStatus GetDescriptor(DeviceDescriptor& out);
  IoStatus Control(const VendorRequest& request, uint8_t* data, size_t length,
                   size_t* transferred = nullptr);
  // Bulk handle only.
  IoStatus ReadBulk(uint8_t* buffer, size_t length, size_t& got, uint32_t timeoutMs);

 private:
  std::shared_ptr<Device> device_;
  bool pipe_ = false;
};

// Lower-cases A to Z only, as device paths are compared.
std::string LowerPath(const std::string& path);

}  // namespace oz::usb
