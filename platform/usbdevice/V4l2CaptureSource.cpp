// The Video4Linux2 capture source: USB video-class cameras on Linux. Display
// names are "usb#vid_xxxx&pid_xxxx#/dev/videoN", the ids read from sysfs.
#include "platform/usbdevice/CaptureSource.h"

#ifdef __linux__

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

namespace oz::usb {

namespace {

int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

std::string ReadLine(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::string s;
  std::getline(f, s);
  return s;
}

// The USB ids of a video node from sysfs (the interface's parent device).
bool UsbIds(const std::string& classFolder, const std::string& node, std::string& vid, std::string& pid) {
  std::error_code ec;
  auto dev = std::filesystem::canonical(classFolder + "/" + node + "/device", ec);
  if (ec) return false;
  for (auto p = dev; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (std::filesystem::exists(p / "idVendor", ec) && std::filesystem::exists(p / "idProduct", ec)) {
      vid = ReadLine(p / "idVendor");
      pid = ReadLine(p / "idProduct");
      return vid.size() == 4 && pid.size() == 4;
    }
  }
  return false;
}

class V4l2Source final : public CaptureSource {
 public:
  explicit V4l2Source(int fd) : fd_(fd) {}
  ~V4l2Source() override {
    V4l2Source::Stop();
    close(fd_);
  }

  bool Start(int width, int height, CaptureFormat format, FrameCallback onFrame) override {
    Stop();
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = static_cast<uint32_t>(width);
    f.fmt.pix.height = static_cast<uint32_t>(height);
    f.fmt.pix.pixelformat = format == CaptureFormat::Yuy2 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_BGR24;
    f.fmt.pix.field = V4L2_FIELD_NONE;
    if (Ioctl(fd_, VIDIOC_S_FMT, &f) < 0) return false;
    if (f.fmt.pix.width != static_cast<uint32_t>(width) || f.fmt.pix.height != static_cast<uint32_t>(height))
      return false;
    const uint32_t got = f.fmt.pix.pixelformat;
    const bool rgb = got == V4L2_PIX_FMT_RGB24;
    if (format == CaptureFormat::Yuy2 ? got != V4L2_PIX_FMT_YUYV : (got != V4L2_PIX_FMT_BGR24 && !rgb)) return false;
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return false;
    for (uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (Ioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return Release(false);
      void* p = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
      if (p == MAP_FAILED) return Release(false);
      maps_.push_back({p, b.length});
      if (Ioctl(fd_, VIDIOC_QBUF, &b) < 0) return Release(false);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_STREAMON, &type) < 0) return Release(false);
    const size_t frameBytes = static_cast<size_t>(width) * height * (format == CaptureFormat::Yuy2 ? 2 : 3);
    const bool bgrBottomUp = format == CaptureFormat::Bgr24BottomUp;
    running_ = true;
    thread_ = std::thread([this, onFrame = std::move(onFrame), frameBytes, bgrBottomUp, rgb, width, height] {
      std::vector<uint8_t> out(frameBytes);
      while (running_) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd_, &set);
        timeval tv{0, 200000};  // wake every 200 ms to notice a stop
        if (select(fd_ + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(fd_, VIDIOC_DQBUF, &b) < 0) continue;
        const auto* src = static_cast<const uint8_t*>(maps_[b.index].first);
        if (b.bytesused >= frameBytes) {
          if (bgrBottomUp) {
            const size_t row = static_cast<size_t>(width) * 3;
            for (int y = 0; y < height; ++y) {
              const uint8_t* s = src + static_cast<size_t>(height - 1 - y) * row;
              uint8_t* d = out.data() + static_cast<size_t>(y) * row;
              if (rgb) {
                for (int x = 0; x < width; ++x) {
                  d[3 * x] = s[3 * x + 2];
                  d[3 * x + 1] = s[3 * x + 1];
                  d[3 * x + 2] = s[3 * x];
                }
              } else {
                std::memcpy(d, s, row);
              }
            }
          } else {
            std::memcpy(out.data(), src, frameBytes);
          }
          onFrame(out.data(), frameBytes);
        }
        Ioctl(fd_, VIDIOC_QBUF, &b);
      }
    });
    return true;
  }

  void Stop() override {
    if (thread_.joinable()) {
      running_ = false;
      thread_.join();
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    Release(true);
  }

  bool HasControls() const override { return true; }
  bool SetHue(int32_t value) override { return SetControl(V4L2_CID_HUE, value); }
  bool SetGamma(int32_t value) override { return SetControl(V4L2_CID_GAMMA, value); }
  bool GetGamma(int32_t& value) override {
    v4l2_control c{};
    c.id = V4L2_CID_GAMMA;
    if (Ioctl(fd_, VIDIOC_G_CTRL, &c) < 0) return false;
    value = c.value;
    return true;
  }

 private:
  bool SetControl(uint32_t id, int32_t value) {
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return Ioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
  }
  bool Release(bool result) {
    for (auto& [p, n] : maps_) munmap(p, n);
    maps_.clear();
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    Ioctl(fd_, VIDIOC_REQBUFS, &req);
    return result;
  }

  int fd_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::vector<std::pair<void*, size_t>> maps_;
};

class V4l2Provider final : public CaptureProvider {
 public:
  explicit V4l2Provider(std::string classFolder) : classFolder_(std::move(classFolder)) {}
  std::vector<std::string> DisplayNames() override {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(classFolder_, ec)) {
      const std::string node = e.path().filename().string();
      std::string vid, pid;
      if (node.rfind("video", 0) != 0 || !UsbIds(classFolder_, node, vid, pid)) continue;
      names.push_back("usb#vid_" + vid + "&pid_" + pid + "#/dev/" + node);
    }
    return names;
  }
  std::unique_ptr<CaptureSource> Open(const std::string& displayName) override {
    const size_t at = displayName.rfind("#/dev/");
    if (at == std::string::npos) return nullptr;
    const std::string dev = displayName.substr(at + 1);
    const int fd = open(dev.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return nullptr;
    v4l2_capability cap{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0 || !(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE) ||
        !(cap.capabilities & V4L2_CAP_STREAMING)) {
      close(fd);
      return nullptr;
    }
    return std::make_unique<V4l2Source>(fd);
  }

 private:
  std::string classFolder_;
};

}  // namespace

std::shared_ptr<CaptureProvider> MakeV4l2CaptureProvider(const std::string& classFolder) {
  return std::make_shared<V4l2Provider>(classFolder);
}

}  // namespace oz::usb

#else

namespace oz::usb {
namespace {
class NoCapture final : public CaptureProvider {
 public:
  std::vector<std::string> DisplayNames() override { return {}; }
  std::unique_ptr<CaptureSource> Open(const std::string&) override { return nullptr; }
};
}  // namespace
std::shared_ptr<CaptureProvider> MakeV4l2CaptureProvider(const std::string&) { return std::make_shared<NoCapture>(); }
}  // namespace oz::usb

#endif
