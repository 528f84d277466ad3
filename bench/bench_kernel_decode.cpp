// Frame bytes to finished image for two cameras of the kernel library: the
// 2736 x 2200 cooled monochrome camera (16-bit samples, big-endian on the
// wire) and the 2592 x 1944 colour camera (8-bit Bayer mosaic), each against a
// plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "camera/kernel/CamModels.h"
#include "platform/usbdevice/UsbDevice.h"

namespace {

// A device that answers every request and delivers the same frame at once.
class FixedFrameDevice final : public oz::usb::Device {
 public:
  FixedFrameDevice(uint16_t product, uint16_t bcd, std::vector<uint8_t> frame)
      : product_(product), bcd_(bcd), frame_(std::move(frame)) {}
  oz::usb::DeviceDescriptor Descriptor() const override {
    oz::usb::DeviceDescriptor d;
    d.idVendor = 0x0547;
    d.idProduct = product_;
    d.bcdDevice = bcd_;
    return d;
  }
  // Answers each reply with zeros and reports it as moved in full, so no request fails and
  // whatever the camera class reads back is zero.
  oz::usb::IoStatus Control(const oz::usb::VendorRequest&, uint8_t* data, size_t length, size_t& moved) override {
    if (data && length) std::memset(data, 0, length);
    moved = length;
    return oz::usb::IoStatus::Ok;
  }
  // Keeps no position: each call copies from the start of the frame, at most the frame's size, so
  // a transfer split over several calls would get the first bytes again.
  oz::usb::IoStatus ReadBulk(uint8_t* buffer, size_t length, size_t& got, uint32_t) override {
    got = std::min(length, frame_.size());
    std::memcpy(buffer, frame_.data(), got);
    return oz::usb::IoStatus::Ok;
  }
  const std::vector<uint8_t>& Frame() const { return frame_; }

 private:
  uint16_t product_, bcd_;
  std::vector<uint8_t> frame_;
};

class OneDevice final : public oz::usb::Provider {
 public:
  explicit OneDevice(std::shared_ptr<FixedFrameDevice> d) : device_(std::move(d)) {}
  std::vector<std::string> Paths(const oz::usb::Guid&) override { return {"bench"}; }
  std::shared_ptr<oz::usb::Device> Find(const std::string&) override { return device_; }

 private:
  std::shared_ptr<FixedFrameDevice> device_;
};

// Gives the pixel bytes and three more: 0x88 and two zeros. The generator is seeded with 1, so
// equal sizes give equal bytes and Decode and Copy read the same data. The top byte of the state
// is taken because the low bits of such a generator repeat after short periods; the first byte is
// 1015568748 >> 24 = 60.
std::vector<uint8_t> Frame(size_t pixelBytes) {
  std::vector<uint8_t> f(pixelBytes + 3);
  uint32_t s = 1;
  for (size_t i = 0; i < pixelBytes; ++i) {
    s = s * 1664525u + 1013904223u;
    f[i] = static_cast<uint8_t>(s >> 24);
  }
  f[pixelBytes] = 0x88;
  return f;
}

// The destructor first removes the provider, then the members go in reverse order, so the camera
// is destroyed while the provider and the device still exist.
struct Setup {
  std::shared_ptr<FixedFrameDevice> device;
  std::shared_ptr<OneDevice> provider;
  std::unique_ptr<lumakern::CamBase> cam;
  std::vector<uint8_t> raw, out;
  Setup(uint16_t product, uint16_t bcd, size_t pixelBytes, int depth, size_t outBytes) {
    device = std::make_shared<FixedFrameDevice>(product, bcd, Frame(pixelBytes));
    provider = std::make_shared<OneDevice>(device);
    // Must come before OpenDevice, which is given the one path that the provider lists.
    oz::usb::InstallProvider(provider);
    cam.reset(lumakern::CreateUsbCamera(0x0547, product));
    cam->OpenDevice("bench");
    if (depth == 16) {
      cam->SetPixelclock(2);
      cam->SetRawDepth(16);
    }
    // Asked only after the depth is set, so that the size belongs to the mode being timed.
    raw.resize(static_cast<size_t>(cam->RecvMemSize()));
    out.resize(outBytes);
  }
  ~Setup() { oz::usb::RemoveProvider(provider); }
};

void Decode(benchmark::State& state, uint16_t product, uint16_t bcd, size_t pixelBytes, int depth, size_t outBytes) {
  Setup s(product, bcd, pixelBytes, depth, outBytes);
  for (auto _ : state) {
    // Fetch and decode are timed together, and a nonzero result from either one marks the run as
    // failed.
    int r = s.cam->GetRawData(s.raw.data(), static_cast<int>(s.raw.size()));
    r |= s.cam->DecodeRaw2Image(reinterpret_cast<CamImage*>(s.raw.data()), s.out.data(), 1);
    if (r != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(s.out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixelBytes));
}

// Writes 512 bytes into the target, the same lead that the output sizes given to Decode allow for.
void Copy(benchmark::State& state, size_t pixelBytes) {
  std::vector<uint8_t> from = Frame(pixelBytes), to(pixelBytes + 512);
  for (auto _ : state) {
    std::memcpy(to.data() + 512, from.data(), pixelBytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixelBytes));
}

// Larger than the finished image: 2736 x 2200 is 6019200 samples, and the 21888 beyond that are
// eight more rows of 2736.
constexpr size_t kCooledBytes = 6041088 * 2;  // 2736 x 2200 item, 16-bit
constexpr size_t kColourBytes = 5121536;      // 2592 x 1944 item, 8-bit mosaic

void BM_DecodeCooled2736x2200(benchmark::State& state) {
  Decode(state, 0xE00C, 0xA001, kCooledBytes, 16, 512 + 2736 * 2200 * 2 + 4128);
}
void BM_CopyCooled2736x2200(benchmark::State& state) { Copy(state, kCooledBytes); }
void BM_DecodeColour2592x1944(benchmark::State& state) {
  // Three bytes for each pixel of the finished image, where the mosaic has one.
  Decode(state, 0xA004, 0x0000, kColourBytes, 8, 512 + 2592 * 1944 * 3 + 4128);
}
void BM_CopyColour2592x1944(benchmark::State& state) { Copy(state, kColourBytes); }

}  // namespace

BENCHMARK(BM_DecodeCooled2736x2200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyCooled2736x2200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeColour2592x1944)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyColour2592x1944)->Unit(benchmark::kMillisecond);
