// The device boundary of the module cameras and the USB view of the presence
// probe.
//
// The module-camera libraries reach their camera through one handle on the
// driver's device link ("\\.\PR735-0" for the second generation, "\\.\kxusb-0"
// for the first): driver control codes with an input and an output buffer (the
// vendor requests travel as control code 0x222059 with a 10-byte request
// block), and overlapped reads of the bulk pipe, each with its own completion
// record that is waited for with a time-out. Behind the boundary sit device
// implementations installed in a registry (the simulated cameras; a real
// driver where one exists).
//
// The presence probe sees the machine's USB devices as host controllers with
// a root hub each, hubs with ports, and on each connected port a device's
// vendor and product ids: the devices of the system (on Linux read from
// /sys/bus/usb/devices) followed by one simulated host controller carrying the
// installed providers' devices.
//
// Every wait of the boundary is measured on its clock, real time unless a test
// or a simulation sets a time scale.
#pragma once

#include "platform/usbdevice/UsbDevice.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

namespace oz::mdev {

// The driver's control codes.
inline constexpr uint32_t kIoctlVendorRequest = 0x222059;  // input: VendorRequest block; output: reply
inline constexpr uint32_t kIoctlStartup = 0x22208A;        // input: 2 bytes, once at start-up

// The device links of the two generations.
inline constexpr const char* kSecondGenerationLink = "\\\\.\\PR735-0";
inline constexpr const char* kFirstGenerationLink = "\\\\.\\kxusb-0";

// The 10-byte vendor request block is the same as the camera drivers' of the
// kernel family: one definition serves both boundaries.
using VendorRequest = oz::usb::VendorRequest;

enum class IoStatus {
  Ok,
  InvalidHandle,  // the handle is not open
  Failed,         // the device refused the request or the transfer failed
  TimedOut,       // the wait ended before the read completed
  Removed,        // the device left (unplugged)
  Cancelled,      // the read was cancelled before it completed
};

// One overlapped read as the device sees it: a target of a fixed length that
// is completed once, with data or a failure. A read cancelled by its issuer is
// never written to afterwards (completion and cancellation share a lock).
class ReadRequest {
 public:
  explicit ReadRequest(uint8_t* buffer, size_t length) : buffer_(buffer), length_(length) {}
  ReadRequest(const ReadRequest&) = delete;
  ReadRequest& operator=(const ReadRequest&) = delete;

  size_t Length() const { return length_; }
  // Device side: copies min(n, Length()) bytes and completes the read with Ok;
  // false (nothing written) when it was already completed or cancelled.
  bool Complete(const uint8_t* data, size_t n);
  // Device side: completes the read without data.
  bool Fail(IoStatus status);
  bool IsDone() const;

  // Issuer side.
  void Cancel();
  // Waits until the read completes or the real-time deadline passes.
  IoStatus WaitUntil(std::chrono::steady_clock::time_point deadline, size_t& transferred);

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  uint8_t* buffer_;
  size_t length_;
  bool finished_ = false;
  IoStatus status_ = IoStatus::Ok;
  size_t transferred_ = 0;
};

// One device as its implementation sees it. Calls come from several threads
// (settings from the caller, frame reads from the grab thread).
class Device {
 public:
  virtual ~Device() = default;
  // A driver control code with its input and output buffers; `returned`
  // receives the output bytes written.
  virtual IoStatus IoControl(uint32_t code, const uint8_t* in, size_t inLength, uint8_t* out,
                             size_t outLength, size_t& returned) = 0;
  // Queues an overlapped read of the bulk pipe; reads complete in the order
  // they were queued. A refused read is not queued.
  virtual IoStatus SubmitRead(std::shared_ptr<ReadRequest> request) = 0;
  // Completes every queued read with Cancelled.
  virtual void CancelReads() = 0;
};

// A USB device on a port as the presence probe sees it.
struct UsbHub;
struct UsbPort {
  bool connected = false;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::shared_ptr<UsbHub> hub;  // the hub this device is, or null
};
struct UsbHub {
  std::string name;
  std::vector<UsbPort> ports;  // port 1 is ports[0]
};
struct UsbHostController {
  std::string name;
  UsbHub rootHub;
};

// A source of devices installed in the registry (a simulator, a driver).
class Provider {
 public:
  virtual ~Provider() = default;
  // The device behind a link name (compared without regard to case), or null.
  virtual std::shared_ptr<Device> Find(const std::string& linkName) = 0;
  // The provider's connected USB devices (ports, possibly hubs with devices).
  virtual std::vector<UsbPort> UsbDevices() = 0;
};

void InstallProvider(std::shared_ptr<Provider> provider);
void RemoveProvider(const std::shared_ptr<Provider>& provider);

// The machine's USB tree: the system's host controllers, then one simulated
// controller whose root hub has the providers' devices on its ports (absent
// when no provider has a device).
std::vector<UsbHostController> EnumerateUsbControllers();
// Where the system's USB devices are read (Linux sysfs layout); an empty path
// leaves the system's devices out (tests). Default "/sys/bus/usb/devices" on
// Linux, empty elsewhere.
void SetSystemUsbRoot(const std::string& path);
std::string SystemUsbRoot();
// Reads a sysfs-style device folder: "usbN" root hubs, "N-P[.Q...]" devices
// with "idVendor", "idProduct" (hex), "bDeviceClass" (09 = hub) and, for
// hubs, "maxchild". Interfaces ("N-P:C.I") are ignored.
std::vector<UsbHostController> ReadSysfsUsbTree(const std::string& root);

// A handle on a device link, as the camera libraries hold it. A name with no
// installed device gives a closed handle on which every call answers
// InvalidHandle.
class Handle {
 public:
  Handle() = default;
  ~Handle();
  Handle(Handle&&) noexcept;
  Handle& operator=(Handle&&) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  static Handle Open(const std::string& linkName);
  bool IsOpen() const { return device_ != nullptr; }
  void Close();

  IoStatus DeviceIoControl(uint32_t code, const void* in, size_t inLength, void* out,
                           size_t outLength, size_t* returned = nullptr);
  // A vendor request through kIoctlVendorRequest with `reply` as the output.
  IoStatus Vendor(const VendorRequest& request, uint8_t* reply, size_t replyLength,
                  size_t* returned = nullptr);
  // Issues an overlapped read of `length` bytes into `buffer` on `record`
  // (which must not have a read in flight). Ok when the read is in flight.
  IoStatus ReadFile(uint8_t* buffer, size_t length, class Overlapped& record);
  // Cancels every read in flight on the device.
  void CancelIo();

 private:
  std::shared_ptr<Device> device_;
};

// The completion record of one overlapped read. Destroying a record with a
// read in flight cancels the read first, so the buffer is never written after.
class Overlapped {
 public:
  Overlapped() = default;
  ~Overlapped();
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;

  bool InFlight() const { return request_ != nullptr; }
  // Waits at most timeoutMs (boundary clock) for the read; on any answer but
  // TimedOut the record is free again. `transferred` gets the bytes read.
  IoStatus Wait(uint32_t timeoutMs, size_t& transferred);
  // Cancels the read in flight (if any) and frees the record.
  void Cancel();

 private:
  friend class Handle;
  std::shared_ptr<ReadRequest> request_;
};

// The boundary's clock, in microseconds. Time runs `scale` times faster than
// real time (1 by default); simulations and the libraries' waits use it.
uint64_t NowUs();
uint32_t TickMs();
void SleepUs(uint64_t us);
void SleepMs(uint32_t ms);
void SetTimeScale(double scale);  // at least 0.001
double TimeScale();
// The real time at which `us` microseconds of boundary time from now have passed.
std::chrono::steady_clock::time_point RealDeadline(uint64_t us);

// Paced time, for tests that run a program on a fast clock: the boundary
// clock never runs more than `leadUs` ahead of the last beat of the pacing
// thread (the thread that calls SetTimePacing, a program's user-interface
// thread) while that thread runs or waits for a processor, so a thread that
// falls behind on a busy machine does not see time run away from it. While
// the pacing thread waits on the clock (SleepUs, Overlapped::Wait) or sleeps
// otherwise (idle, or blocked on another thread) time runs freely. A TimeHold stops the clock
// for its scope (a simulated device busy making what the time says is due).
// Waits may then wake early; SleepUs and Overlapped::Wait wait on until
// their boundary time has passed. leadUs 0 (the default) turns pacing off
// and makes holds do nothing.
void SetTimePacing(uint64_t leadUs);
void TimeHeartbeat();   // the pacing thread has caught up with the clock
class TimeHold {
 public:
  TimeHold();
  ~TimeHold();
  TimeHold(const TimeHold&) = delete;
  TimeHold& operator=(const TimeHold&) = delete;

 private:
  bool held_;
};

// Lower-cases A to Z only, as link names are compared.
std::string LowerName(const std::string& name);

}  // namespace oz::mdev
