/*
 * Opens devices through installed providers, runs control calls and asynchronous reads on them,
 * lists the USB tree and keeps the clock that waits are measured by. Handle::Open asks the
 * providers in turn. A read travels as a shared ReadRequest held by both the device and an
 * Overlapped record, and the first completion, failure or cancellation settles it. The provider
 * registry and the clock are process-wide, each under its own mutex. The clock can be scaled,
 * held, or kept from running too far ahead of one pacing thread, so waits loop until clock time,
 * not real time, has passed.
 */
#include "platform/moduledevice/ModuleDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace oz::mdev {

namespace {

// Where the system root is empty, the default outside Linux, enumeration skips the sysfs tree.
struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Provider>> providers;
#ifdef __linux__
  std::string systemRoot = "/sys/bus/usb/devices";
#else
  std::string systemRoot;
#endif
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: devices may outlive statics
  return *registry;
}

// Clock time is baseUs plus the real time since baseReal multiplied by scale. With baseUs 1000,
// scale 2 and 500 real microseconds gone, it is 2000. Whoever changes the rate or stops the clock
// must first move both base values to the present, or time would jump.
struct TimeBase {
  std::mutex mutex;
  std::chrono::steady_clock::time_point baseReal = std::chrono::steady_clock::now();
  double baseUs = 0;
  double scale = 1.0;
  // Pacing (off while leadUs is 0).
  double leadUs = 0;
  double beatUs = 0;            // the pacing thread's last beat
  std::chrono::steady_clock::time_point beatReal;
  std::thread::id pacer;
  long pacerTid = 0;
  std::chrono::steady_clock::time_point askedReal;   // when its state was last read
  bool pacerAsleep = false;
  int pacerWaiting = 0;         // the pacing thread waits on the clock
  int holds = 0;
  // The clock's ceiling while holds is above zero.
  double heldAtUs = 0;
  double lastUs = 0;            // the last time told while paced
};

constexpr auto kPacerPatience = std::chrono::seconds(5);

// Whether the pacing thread sleeps (blocked on something, or idle in its
// event loop) rather than runs or waits for a processor: then it is not
// behind, and time runs. Read at most once a millisecond.
bool PacerAsleep(TimeBase& t, std::chrono::steady_clock::time_point real) {
  if (real - t.askedReal < std::chrono::milliseconds(1)) return t.pacerAsleep;
  t.askedReal = real;
  // Stays false when the state cannot be read, so the thread then counts as running and the clock
  // may wait for it.
  t.pacerAsleep = false;
#ifdef __linux__
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", t.pacerTid);
  if (std::FILE* f = std::fopen(path, "r")) {
    char buffer[512];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // "tid (name) S ...": the state follows the name's closing parenthesis.
    const char* end = std::strrchr(buffer, ')');
    t.pacerAsleep = end && end[1] == ' ' && end[2] == 'S';
  }
#endif
  return t.pacerAsleep;
}

TimeBase& TheTime() {
  static TimeBase* t = new TimeBase;
  return *t;
}

double NowUsLocked(TimeBase& t, std::chrono::steady_clock::time_point real) {
  // The caller must hold the mutex, as reading the clock can also move its base. Example: the last
  // beat is at 10000, the lead is 5000 and free time is 18000. While the pacing thread is busy the
  // clock says 15000 and stands there until the next beat.
  const double realUs = std::chrono::duration<double, std::micro>(real - t.baseReal).count();
  const double free = t.baseUs + realUs * t.scale;
  if (t.leadUs <= 0) return free;
  double now = free;
  if (t.holds > 0) now = std::min(now, t.heldAtUs);
  // A pacing thread silent for long is blocked rather than busy: time runs on.
  if (t.pacerWaiting == 0 && now > t.beatUs + t.leadUs && real - t.beatReal < kPacerPatience &&
      !PacerAsleep(t, real))
    now = std::min(now, t.beatUs + t.leadUs);
  // A limit can fall below a time already told. If the clock ran to 20000 while the pacing thread
  // slept and that thread then wakes with a limit of 15000, the clock stays at 20000.
  now = std::max(now, t.lastUs);   // never back
  // Without moving the base, all the real time spent standing would be added at once when the
  // limit lifts.
  if (now < free) {
    // Time stands here; it runs on from here once nothing holds it.
    t.baseUs = now;
    t.baseReal = real;
  }
  t.lastUs = now;
  return now;
}

// How long a wait sleeps in real time: while time is paced it may stand,
// so a wait looks again soon.
std::chrono::steady_clock::time_point RealDeadlineLocked(TimeBase& t, uint64_t us) {
  // SetTimeScale keeps the scale at 0.001 or more, so this cannot divide by zero. At scale 0.5,
  // 1000 clock microseconds take 2000 real ones.
  double realUs = double(us) / t.scale;
  if (t.leadUs > 0) realUs = std::min(realUs, 2000.0);
  // Far-off deadlines are capped at a day of real time (no overflow).
  const double capped = std::min(realUs, 86400.0e6);
  return std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<int64_t>(capped));
}

// The pacing thread's wait on the clock lets time run; at its end the
// thread has caught up.
class PacerWait {
 public:
  PacerWait() {
    TimeBase& t = TheTime();
    std::lock_guard lock(t.mutex);
    mine_ = t.leadUs > 0 && t.pacer == std::this_thread::get_id();
    if (mine_) {
      // Read before the wait is counted: if the clock stands at its limit, this moves the base
      // there. Otherwise lifting the limit would release the whole standing time in one jump.
      NowUsLocked(t, std::chrono::steady_clock::now());
      ++t.pacerWaiting;
    }
  }
  ~PacerWait() {
    if (!mine_) return;
    TimeBase& t = TheTime();
    std::lock_guard lock(t.mutex);
    const auto real = std::chrono::steady_clock::now();
    // Read while the wait still counts, so the beat limit does not apply and the beat moves up to
    // the time reached during the wait. Lowering the count first could cut that time back.
    t.beatUs = std::max(t.beatUs, NowUsLocked(t, real));
    t.beatReal = real;
    // SetTimePacing may have reset the count during the wait, so it is kept from going below zero.
    t.pacerWaiting = std::max(0, t.pacerWaiting - 1);
  }
  PacerWait(const PacerWait&) = delete;
  PacerWait& operator=(const PacerWait&) = delete;

 private:
  bool mine_ = false;
};

}  // namespace

// ---------------------------------------------------------------- reads

bool ReadRequest::Complete(const uint8_t* data, size_t n) {
  {
    std::lock_guard lock(mutex_);
    // The first outcome stands; a later one returns false and changes nothing.
    if (finished_) return false;
    const size_t count = std::min(n, length_);
    // Copied under the lock, so once a cancel has returned no late completion writes to the buffer
    // and the caller may release it. Surplus data is dropped: 64 bytes for a 16-byte buffer store
    // 16 and still report Ok.
    if (count > 0) std::memcpy(buffer_, data, count);
    transferred_ = count;
    status_ = IoStatus::Ok;
    finished_ = true;
  }
  // Notified after unlocking, so a woken waiter does not run straight into a held mutex.
  done_.notify_all();
  return true;
}

bool ReadRequest::Fail(IoStatus status) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return false;
    transferred_ = 0;
    // A failure must not look like success, so Ok is turned into Failed.
    status_ = status == IoStatus::Ok ? IoStatus::Failed : status;
    finished_ = true;
  }
  done_.notify_all();
  return true;
}

bool ReadRequest::IsDone() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

void ReadRequest::Cancel() { Fail(IoStatus::Cancelled); }

IoStatus ReadRequest::WaitUntil(std::chrono::steady_clock::time_point deadline,
                                size_t& transferred) {
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping, so a read completed earlier returns at once. A
  // timeout leaves the request pending, and it can be waited for again.
  if (!done_.wait_until(lock, deadline, [this] { return finished_; })) {
    transferred = 0;
    return IoStatus::TimedOut;
  }
  transferred = transferred_;
  return status_;
}

// Cancels a read still in flight, so its request no longer writes to the buffer once the record is
// gone.
Overlapped::~Overlapped() { Cancel(); }

IoStatus Overlapped::Wait(uint32_t timeoutMs, size_t& transferred) {
  transferred = 0;
  if (!request_) return IoStatus::InvalidHandle;
  // Made before the clock is first read, so the pacing thread does not wait on a clock that is
  // waiting for it.
  PacerWait pacing;
  const uint64_t end = NowUs() + uint64_t(timeoutMs) * 1000;
  IoStatus status = IoStatus::TimedOut;
  for (uint64_t now = NowUs();; now = NowUs()) {
    // The subtraction is guarded because the clock may have passed the end, and an unsigned
    // difference would become huge. With a timeout of 0 this is a single poll.
    status = request_->WaitUntil(RealDeadline(end > now ? end - now : 0), transferred);
    // The real deadline can pass early, as time may stand or change speed meanwhile. It is a
    // timeout only when the clock itself has reached the end.
    if (status != IoStatus::TimedOut || NowUs() >= end) break;
  }
  // After a timeout the request is kept for another Wait or a Cancel. Any other result frees the
  // record for a new read.
  if (status != IoStatus::TimedOut) request_.reset();
  return status;
}

void Overlapped::Cancel() {
  if (request_) request_->Cancel();
  request_.reset();
}

// ---------------------------------------------------------------- registry

void InstallProvider(std::shared_ptr<Provider> provider) {
  if (!provider) return;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.providers.push_back(std::move(provider));
}

void RemoveProvider(const std::shared_ptr<Provider>& provider) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::erase(r.providers, provider);
}

// Returns a copy so that providers are called without the registry lock held. The shared pointers
// also keep a provider alive if it is removed during such a call.
static std::vector<std::shared_ptr<Provider>> Providers() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.providers;
}

void SetSystemUsbRoot(const std::string& path) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.systemRoot = path;
}

std::string SystemUsbRoot() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.systemRoot;
}

std::vector<UsbHostController> EnumerateUsbControllers() {
  std::vector<UsbHostController> controllers;
  const std::string root = SystemUsbRoot();
  if (!root.empty()) controllers = ReadSysfsUsbTree(root);
  UsbHostController simulated;
  simulated.name = "simulated";
  simulated.rootHub.name = "simulated root hub";
  for (const auto& provider : Providers())
    for (auto& port : provider->UsbDevices()) simulated.rootHub.ports.push_back(std::move(port));
  // The kernel-family cameras of the other device boundary sit on the same
  // USB tree, as they do on a real machine.
  for (const auto& path : oz::usb::EnumerateInterfaces(oz::usb::kCameraInterface)) {
    oz::usb::DeviceDescriptor d;
    // A device whose descriptor cannot be read is left out and does not end the listing.
    if (oz::usb::Handle::Open(path).GetDescriptor(d) != oz::usb::IoStatus::Ok) continue;
    UsbPort port;
    port.connected = true;
    port.vendorId = d.idVendor;
    port.productId = d.idProduct;
    simulated.rootHub.ports.push_back(port);
  }
  // The simulated controller appears only when something is attached to it.
  if (!simulated.rootHub.ports.empty()) controllers.push_back(std::move(simulated));
  return controllers;
}

// ---------------------------------------------------------------- sysfs

namespace {

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string. The parsers refuse that, so the field being
// read keeps its default.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

bool ParseHex16(const std::string& text, uint16_t& out) {
  // At most four digits, so the value fits 16 bits: "04b4" gives 0x04B4. The output is written
  // only when the whole text is valid.
  if (text.empty() || text.size() > 4) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + uint32_t(d);
  }
  out = static_cast<uint16_t>(v);
  return true;
}

bool ParseDecimal(const std::string& text, int& out) {
  // Four digits at most, so the sum cannot overflow. Signs and spaces are refused.
  if (text.empty() || text.size() > 4) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// A device folder "B-P.Q.R": bus B, port path P, Q, R. False for anything else.
bool ParseDeviceName(const std::string& name, int& bus, std::vector<int>& path) {
  const auto dash = name.find('-');
  // Names with a colon, such as "1-1:1.0", are interfaces of a device, not devices.
  if (dash == std::string::npos || name.find(':') != std::string::npos) return false;
  if (!ParseDecimal(name.substr(0, dash), bus)) return false;
  path.clear();
  size_t start = dash + 1;
  while (true) {
    const auto dot = name.find('.', start);
    int port = 0;
    // "2-1.4" gives bus 2 and path 1, 4. An empty part, as in "2-" or "2-1..4", fails to parse and
    // refuses the whole name.
    if (!ParseDecimal(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start),
                      port) ||
        port < 1 || port > 255)
      return false;
    path.push_back(port);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return path.size() <= 7;  // USB allows at most seven tiers
}

struct SysNode {
  uint16_t vendor = 0, product = 0;
  bool hub = false;
  int maxChild = 0;
  // Sorted by port, so the last entry gives the highest port in use.
  std::map<int, SysNode> children;  // by port
};

void ReadNodeFiles(const fs::path& dir, SysNode& node) {
  ParseHex16(ReadLine(dir / "idVendor"), node.vendor);
  ParseHex16(ReadLine(dir / "idProduct"), node.product);
  uint16_t cls = 0;
  // Device class 9 marks a USB hub. A positive maxchild does so too, which covers a folder where
  // just one of the two files is readable.
  if (ParseHex16(ReadLine(dir / "bDeviceClass"), cls) && cls == 9) node.hub = true;
  int maxChild = 0;
  if (ParseDecimal(ReadLine(dir / "maxchild"), maxChild) && maxChild > 0) {
    node.maxChild = maxChild;
    node.hub = true;
  }
}

void BuildHub(const SysNode& node, const std::string& name, UsbHub& hub) {
  hub.name = name;
  int ports = node.maxChild;
  // A child may sit on a port above the stated count, or the count may be missing. With maxChild 2
  // and a child on port 4, four ports are made, so the index below stays in range.
  if (!node.children.empty()) ports = std::max(ports, node.children.rbegin()->first);
  hub.ports.assign(size_t(ports), UsbPort{});
  for (const auto& [port, child] : node.children) {
    // Ports count from 1 and the vector from 0. ParseDeviceName has refused ports below 1.
    UsbPort& p = hub.ports[size_t(port - 1)];
    p.connected = true;
    p.vendorId = child.vendor;
    p.productId = child.product;
    if (child.hub) {
      p.hub = std::make_shared<UsbHub>();
      // Names grow with the path: a hub on port 4 of bus 1 is "1.4", and one on its port 2 is
      // "1.4.2".
      BuildHub(child, name + "." + std::to_string(port), *p.hub);
    }
  }
}

}  // namespace

std::vector<UsbHostController> ReadSysfsUsbTree(const std::string& root) {
  std::map<int, SysNode> buses;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return {};
  std::vector<std::pair<std::string, fs::path>> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.emplace_back(it->path().filename().string(), it->path());
  }
  // Root hubs first, then devices by depth, so every parent exists before its child.
  for (const auto& [name, path] : entries) {
    int bus = 0;
    // Tests for the prefix "usb", so "usb1" creates bus 1. A root hub is entered even if its files
    // cannot be read.
    if (name.rfind("usb", 0) == 0 && ParseDecimal(name.substr(3), bus)) ReadNodeFiles(path, buses[bus]);
  }
  std::vector<std::tuple<size_t, int, std::vector<int>, fs::path>> devices;
  for (const auto& [name, path] : entries) {
    int bus = 0;
    std::vector<int> ports;
    // Looked up with count because indexing would create the bus. Devices on a bus without a
    // listed root hub are dropped.
    if (ParseDeviceName(name, bus, ports) && buses.count(bus))
      devices.emplace_back(ports.size(), bus, ports, path);
  }
  std::sort(devices.begin(), devices.end(),
            [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  for (const auto& [depth, bus, ports, path] : devices) {
    SysNode* parent = &buses[bus];
    bool found = true;
    // Walks all but the last port: for path 1, 4, 2 it goes to child 1, then to its child 4, and
    // the device becomes child 2 of that. It uses find so that a missing hub is not invented.
    for (size_t i = 0; i + 1 < ports.size() && found; ++i) {
      auto child = parent->children.find(ports[i]);
      if (child == parent->children.end()) found = false;
      else parent = &child->second;
    }
    if (!found) continue;  // a device under a hub that is not listed
    SysNode& node = parent->children[ports.back()];
    ReadNodeFiles(path, node);
  }
  std::vector<UsbHostController> controllers;
  for (const auto& [bus, node] : buses) {
    UsbHostController c;
    c.name = "usb" + std::to_string(bus);
    BuildHub(node, std::to_string(bus), c.rootHub);
    controllers.push_back(std::move(c));
  }
  return controllers;
}

// ---------------------------------------------------------------- handle

std::string LowerName(const std::string& name) {
  std::string s = name;
  // Changes ASCII letters only, whatever the locale; other bytes stay as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

Handle::~Handle() = default;
Handle::Handle(Handle&&) noexcept = default;
Handle& Handle::operator=(Handle&&) noexcept = default;

Handle Handle::Open(const std::string& linkName) {
  Handle h;
  for (const auto& provider : Providers()) {
    // The first provider that knows the name wins, in order of installation. If none does, the
    // handle stays empty and its calls return InvalidHandle.
    if (auto device = provider->Find(linkName)) {
      h.device_ = std::move(device);
      break;
    }
  }
  return h;
}

void Handle::Close() { device_.reset(); }

IoStatus Handle::DeviceIoControl(uint32_t code, const void* in, size_t inLength, void* out,
                                 size_t outLength, size_t* returned) {
  size_t moved = 0;
  // Cleared first, so the early returns below report 0 bytes.
  if (returned) *returned = 0;
  if (!device_) return IoStatus::InvalidHandle;
  if ((inLength > 0 && !in) || (outLength > 0 && !out)) return IoStatus::Failed;
  const IoStatus status = device_->IoControl(code, static_cast<const uint8_t*>(in), inLength,
                                             static_cast<uint8_t*>(out), outLength, moved);
  // Limited to the caller's buffer size, even if the device reports having moved more.
  if (returned) *returned = std::min(moved, outLength);
  return status;
}

IoStatus Handle::Vendor(const VendorRequest& request, uint8_t* reply, size_t replyLength,
                        size_t* returned) {
  const auto block = request.ToBytes();
  return DeviceIoControl(kIoctlVendorRequest, block.data(), block.size(), reply, replyLength, returned);
}

IoStatus Handle::ReadFile(uint8_t* buffer, size_t length, Overlapped& record) {
  if (!device_) return IoStatus::InvalidHandle;
  // One record carries one read at a time. The buffer must stay valid until that read is
  // completed, failed or cancelled.
  if (record.InFlight() || (!buffer && length > 0)) return IoStatus::Failed;
  auto request = std::make_shared<ReadRequest>(buffer, length);
  const IoStatus status = device_->SubmitRead(request);
  // Stored only when the device accepts the read, so a refused one leaves the record free.
  if (status == IoStatus::Ok) record.request_ = std::move(request);
  return status;
}

void Handle::CancelIo() {
  if (device_) device_->CancelReads();
}

// ---------------------------------------------------------------- clock

uint64_t NowUs() {
  TimeBase& t = TheTime();
  std::lock_guard lock(t.mutex);
  return static_cast<uint64_t>(NowUsLocked(t, std::chrono::steady_clock::now()));
}

// Wraps to 0 after 4294967296 ms, about 49.7 days, so compare ticks by unsigned difference.
uint32_t TickMs() { return static_cast<uint32_t>(NowUs() / 1000); }

std::chrono::steady_clock::time_point RealDeadline(uint64_t us) {
  TimeBase& t = TheTime();
  std::lock_guard lock(t.mutex);
  return RealDeadlineLocked(t, us);
}

void SleepUs(uint64_t us) {
  PacerWait pacing;
  const uint64_t end = NowUs() + us;
  // One real sleep may not be enough: while time is paced each lasts at most 2 ms, so a 10 ms
  // sleep at scale 1 takes several rounds.
  for (uint64_t now = NowUs(); now < end; now = NowUs())
    std::this_thread::sleep_until(RealDeadline(end - now));
}

// Widened before multiplying, as 5000000 ms in microseconds no longer fits 32 bits.
void SleepMs(uint32_t ms) { SleepUs(uint64_t(ms) * 1000); }

void SetTimePacing(uint64_t leadUs) {
  TimeBase& t = TheTime();
  std::lock_guard lock(t.mutex);
  const auto real = std::chrono::steady_clock::now();
  // Read under the old settings before any are replaced, so time goes on without a jump. The
  // calling thread becomes the pacing thread, and a lead of 0 turns pacing off.
  t.baseUs = NowUsLocked(t, real);
  t.baseReal = real;
  t.leadUs = double(leadUs);
  t.beatUs = t.baseUs;
  t.lastUs = t.baseUs;
  t.beatReal = real;
  t.pacer = std::this_thread::get_id();
#ifdef __linux__
  // The kernel's thread number, which the /proc path needs; a std::thread::id does not provide it.
  t.pacerTid = long(syscall(SYS_gettid));
#endif
  // Makes the cached sleep state stale, so the new pacing thread's state is read afresh.
  t.askedReal = {};
  t.pacerWaiting = 0;
  // Holds still in force are kept, and now stop time at this point.
  t.heldAtUs = t.baseUs;
}

void TimeHeartbeat() {
  TimeBase& t = TheTime();
  std::lock_guard lock(t.mutex);
  // Beats from other threads are ignored, as they say nothing about how far the pacing thread has
  // come.
  if (t.leadUs > 0 && t.pacer == std::this_thread::get_id()) {
    const auto real = std::chrono::steady_clock::now();
    t.beatUs = std::max(t.beatUs, NowUsLocked(t, real));
    t.beatReal = real;
  }
}

TimeHold::TimeHold() {
  TimeBase& t = TheTime();
  std::lock_guard lock(t.mutex);
  // Remembered so that the destructor releases just what was counted here, even if pacing is
  // switched on or off in between.
  held_ = t.leadUs > 0;
  if (!held_) return;
  const double now = NowUsLocked(t, std::chrono::steady_clock::now());
  // The first hold sets the level. Overlapping holds share it, and time runs on when the last one
  // ends.
  if (t.holds++ == 0) t.heldAtUs = now;
}

TimeHold::~TimeHold() {
  if (!held_) return;
  TimeBase& t = TheTime();
  std::lock_guard lock(t.mutex);
  // Read while the hold still counts, which moves the base to the held time. Released first, the
  // clock would leap over the whole hold.
  NowUsLocked(t, std::chrono::steady_clock::now());
  if (t.holds > 0) --t.holds;
}

void SetTimeScale(double scale) {
  // Written as a negated comparison so that NaN is caught along with zero, negative and tiny
  // values.
  if (!(scale >= 0.001)) scale = 0.001;
  TimeBase& t = TheTime();
  std::lock_guard lock(t.mutex);
  const auto real = std::chrono::steady_clock::now();
  // Settles the time so far at the old scale. Going from 1 to 4 at time 1000, the clock reads 2000
  // after 250 more real microseconds if nothing limits it.
  t.baseUs = NowUsLocked(t, real);
  t.baseReal = real;
  t.scale = scale;
}

double TimeScale() {
  TimeBase& t = TheTime();
  std::lock_guard lock(t.mutex);
  return t.scale;
}

}  // namespace oz::mdev
