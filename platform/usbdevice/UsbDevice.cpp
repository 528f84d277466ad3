#include "platform/usbdevice/UsbDevice.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace oz::usb {

namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Provider>> providers;
  std::map<int, DeviceChangeListener> listeners;
  int nextListener = 1;
  std::shared_ptr<Clock> clock;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

class RealClock final : public Clock {
 public:
  uint32_t TickMs() override {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

std::shared_ptr<Clock> CurrentClock() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (!r.clock) r.clock = std::make_shared<RealClock>();
  return r.clock;
}

constexpr const char* kPipeSuffix = "\\ez00";

}  // namespace

std::array<uint8_t, DeviceDescriptor::kSize> DeviceDescriptor::ToBytes() const {
  std::array<uint8_t, kSize> b{};
  b[0] = length;
  b[1] = descriptorType;
  Put16(&b[2], bcdUSB);
  b[4] = deviceClass;
  b[5] = deviceSubClass;
  b[6] = deviceProtocol;
  b[7] = maxPacketSize0;
  Put16(&b[8], idVendor);
  Put16(&b[10], idProduct);
  Put16(&b[12], bcdDevice);
  b[14] = manufacturerIndex;
  b[15] = productIndex;
  b[16] = serialNumberIndex;
  b[17] = numConfigurations;
  return b;
}

DeviceDescriptor DeviceDescriptor::FromBytes(const uint8_t* b) {
  DeviceDescriptor d;
  d.length = b[0];
  d.descriptorType = b[1];
  d.bcdUSB = Get16(&b[2]);
  d.deviceClass = b[4];
  d.deviceSubClass = b[5];
  d.deviceProtocol = b[6];
  d.maxPacketSize0 = b[7];
  d.idVendor = Get16(&b[8]);
  d.idProduct = Get16(&b[10]);
  d.bcdDevice = Get16(&b[12]);
  d.manufacturerIndex = b[14];
  d.productIndex = b[15];
  d.serialNumberIndex = b[16];
  d.numConfigurations = b[17];
  return d;
}

std::array<uint8_t, VendorRequest::kSize> VendorRequest::ToBytes() const {
  std::array<uint8_t, kSize> b{};
  b[0] = direction;
  b[1] = requestType;
  b[2] = recipient;
  b[3] = reservedBits;
  b[4] = request;
  b[5] = 0;
  Put16(&b[6], value);
  Put16(&b[8], index);
  return b;
}

VendorRequest VendorRequest::FromBytes(const uint8_t* b) {
  VendorRequest r;
  r.direction = b[0];
  r.requestType = b[1];
  r.recipient = b[2];
  r.reservedBits = b[3];
  r.request = b[4];
  r.value = Get16(&b[6]);
  r.index = Get16(&b[8]);
  return r;
}

void InstallProvider(std::shared_ptr<Provider> provider) {
  if (!provider) return;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (std::find(r.providers.begin(), r.providers.end(), provider) == r.providers.end())
    r.providers.push_back(std::move(provider));
}

void RemoveProvider(const std::shared_ptr<Provider>& provider) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::erase(r.providers, provider);
}

static std::vector<std::shared_ptr<Provider>> ProvidersCopy() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.providers;
}

std::vector<std::string> EnumerateInterfaces(const Guid& interfaceClass) {
  std::vector<std::string> paths;
  for (const auto& p : ProvidersCopy()) {
    auto more = p->Paths(interfaceClass);
    paths.insert(paths.end(), more.begin(), more.end());
  }
  return paths;
}

int AddDeviceChangeListener(DeviceChangeListener listener) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  int id = r.nextListener++;
  r.listeners.emplace(id, std::move(listener));
  return id;
}

void RemoveDeviceChangeListener(int id) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.listeners.erase(id);
}

void NotifyDeviceChange(const std::string& path, bool arrived) {
  std::vector<DeviceChangeListener> copy;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const auto& [id, l] : r.listeners) copy.push_back(l);
  }
  for (const auto& l : copy) l(path, arrived);
}

void InstallClock(std::shared_ptr<Clock> clock) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.clock = std::move(clock);
}

uint32_t TickMs() { return CurrentClock()->TickMs(); }
void SleepMs(uint32_t ms) { CurrentClock()->SleepMs(ms); }

std::string LowerPath(const std::string& path) {
  std::string s = path;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

Handle::~Handle() { Close(); }

Handle::Handle(Handle&& other) noexcept
    : device_(std::move(other.device_)), pipe_(other.pipe_) {
  other.pipe_ = false;
}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    Close();
    device_ = std::move(other.device_);
    pipe_ = other.pipe_;
    other.pipe_ = false;
  }
  return *this;
}

Handle Handle::Open(const std::string& path) {
  Handle h;
  std::string lowered = LowerPath(path);
  std::string devicePath = lowered;
  const std::string suffix = kPipeSuffix;
  if (lowered.size() > suffix.size() &&
      lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0) {
    devicePath = lowered.substr(0, lowered.size() - suffix.size());
    h.pipe_ = true;
  }
  for (const auto& p : ProvidersCopy()) {
    if (auto d = p->Find(devicePath)) {
      h.device_ = std::move(d);
      return h;
    }
  }
  h.pipe_ = false;
  return h;
}

void Handle::Close() {
  if (device_ && pipe_) device_->CancelReads();
  device_.reset();
  pipe_ = false;
}

IoStatus Handle::GetDescriptor(DeviceDescriptor& out) {
  if (!device_ || pipe_) return IoStatus::InvalidHandle;
  out = device_->Descriptor();
  return IoStatus::Ok;
}

IoStatus Handle::Control(const VendorRequest& request, uint8_t* data, size_t length,
                         size_t* transferred) {
  size_t moved = 0;
  if (transferred) *transferred = 0;
  if (!device_ || pipe_) return IoStatus::InvalidHandle;
  if (length > 0 && data == nullptr) return IoStatus::Failed;
  IoStatus s = device_->Control(request, data, length, moved);
  if (transferred) *transferred = moved;
  return s;
}

IoStatus Handle::ReadBulk(uint8_t* buffer, size_t length, size_t& got, uint32_t timeoutMs) {
  got = 0;
  if (!device_ || !pipe_) return IoStatus::InvalidHandle;
  if (buffer == nullptr && length > 0) return IoStatus::Failed;
  return device_->ReadBulk(buffer, length, got, timeoutMs);
}

}  // namespace oz::usb
