// Fuzz target of what the kernel cameras read back over USB: frames as each
// model's firmware frames them (header first, trailers of one to four bytes,
// oversize transfers), the code memory read back after a firmware update and
// the configuration index file (the input's bytes after the first, as the
// model's file in a scratch folder).
// The first byte of the input picks the model, which is opened on a simulated
// camera for its requests; every bulk read then answers from the input: two bytes telling how many bytes fewer than asked
// come, a fill byte, a count (up to 8) and that many bytes that end the read.
// Reads of code memory take their bytes from the input, and once the input
// ends every read fails, as from a camera that went away. Each model's camera
// object (whose colour tables take most of the time of making one) is made
// and opened once, at its first input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "camera/kernel/CamBayer.h"
#include "camera/kernel/CamModels.h"
#include "simulator/kernel_camera/SimKernelCamera.h"

#include <unistd.h>

namespace {

struct SModel {
  uint16_t product, bcd;
};
constexpr SModel kModels[] = {{0xA004, 0},      {0xA007, 0},      {0xA007, 0xB002}, {0xA008, 0x0001},
                              {0xA008, 0xA001}, {0xA009, 0},      {0xAC11, 0},      {0xC005, 0},
                              {0xC008, 0},      {0xC009, 0},      {0xC00C, 0},      {0xD004, 0},
                              {0xD006, 0},      {0xE004, 0},      {0xE006, 0},      {0xE00A, 0xA001},
                              {0xE00C, 0x0001}, {0xE00C, 0xA001}, {0xF008, 0}};

class CStreamCamera final : public oz::usb::Device {
 public:
  std::shared_ptr<oz::sim::SimKernelCamera> sim;
  const uint8_t* at = nullptr;
  const uint8_t* end = nullptr;
  bool streaming = false;  // once open, bulk reads and memory reads answer from the input

  oz::usb::DeviceDescriptor Descriptor() const override { return sim->Descriptor(); }
  oz::usb::IoStatus Control(const oz::usb::VendorRequest& request, uint8_t* data, size_t length,
                            size_t& transferred) override {
    if (!streaming || request.request != 0xA9 || request.direction != 1)
      return sim->Control(request, data, length, transferred);
    transferred = 0;
    if (at == end) return oz::usb::IoStatus::Failed;
    transferred = std::min(length, size_t(end - at));
    std::copy_n(at, transferred, data);
    at += transferred;
    return oz::usb::IoStatus::Ok;
  }
  oz::usb::IoStatus ReadBulk(uint8_t* buffer, size_t length, size_t& got, uint32_t timeoutMs) override {
    if (!streaming) return sim->ReadBulk(buffer, length, got, timeoutMs);
    got = 0;
    if (end - at < 4) {
      at = end;
      return oz::usb::IoStatus::Failed;
    }
    const size_t fewer = size_t(at[0] | (at[1] << 8));
    const uint8_t fill = at[2];
    const size_t tail = std::min<size_t>(std::min<size_t>(at[3], 8), size_t(end - at) - 4);
    at += 4;
    got = length - std::min(fewer, length);
    std::fill_n(buffer, got, fill);
    const size_t n = std::min(tail, got);
    std::copy_n(at, n, buffer + got - n);
    at += tail;
    return oz::usb::IoStatus::Ok;
  }
};

class CStreamBus final : public oz::usb::Provider {
 public:
  std::shared_ptr<CStreamCamera> camera;  // the one being opened
  std::vector<std::string> Paths(const oz::usb::Guid&) override {
    return camera ? std::vector<std::string>{"\\\\?\\usb#fuzz#1"} : std::vector<std::string>{};
  }
  std::shared_ptr<oz::usb::Device> Find(const std::string&) override { return camera; }
};

struct SOpened {
  std::shared_ptr<CStreamCamera> device;
  std::unique_ptr<lumakern::CamBase> cam;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto bus = [] {
    oz::usb::InstallClock(std::make_shared<oz::sim::ManualClock>());
    auto b = std::make_shared<CStreamBus>();
    oz::usb::InstallProvider(b);
    return b;
  }();
  static SOpened opened[std::size(kModels)];
  static std::vector<uint8_t> buffer;
  if (size < 1) return 0;
  const size_t index = data[0] % std::size(kModels);
  SOpened& o = opened[index];
  if (!o.device) {
    const SModel model = kModels[index];
    o.device = std::make_shared<CStreamCamera>();
    o.device->sim = std::make_shared<oz::sim::SimKernelCamera>(oz::sim::ProfileFor(0x0547, model.product, model.bcd));
    bus->camera = o.device;
    o.cam.reset(lumakern::CreateUsbCamera(0x0547, model.product));
    if (o.cam) {
      o.cam->OpenDevice(oz::usb::LowerPath("\\\\?\\usb#fuzz#1").c_str());
      o.cam->Resume();
    }
    bus->camera.reset();
  }
  if (!o.cam) return 0;
  o.device->at = data + 1;
  o.device->end = data + size;
  o.device->streaming = true;
  buffer.resize(size_t(std::max(o.cam->RecvMemSize(), 0)) + 4096);
  for (int i = 0; i < 2; ++i) (void)o.cam->GetRawData(buffer.data(), static_cast<int>(buffer.size()));
  if (auto* bayer = dynamic_cast<lumakern::CamBayer*>(o.cam.get())) {
    uint8_t block[256];
    (void)bayer->ReadMemoryBlock(sizeof block, block);
    static const std::string folder = [] {
      std::error_code ec;
      const std::filesystem::path shm = "/dev/shm";
      const auto base = std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
      return (base / ("oz-fuzz-cam-" + std::to_string(::getpid()) + "-")).string();
    }();
    const std::string file = folder + bayer->NamePrefix();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(data + 1, 1, size - 1, f);
      std::fclose(f);
      (void)bayer->GetCurrentConfiguration(folder);
      std::remove(file.c_str());
    }
  }
  o.device->streaming = false;
  return 0;
}
