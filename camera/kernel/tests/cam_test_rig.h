// A simulated camera bus, a manual clock and helpers to open a model class on
// a simulated camera, for the camera-class tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/kernel/CamBayer.h"
#include "camera/kernel/CamImage.h"
#include "camera/kernel/CamModels.h"
#include "simulator/kernel_camera/SimKernelCamera.h"

namespace camtest {

struct Rig {
  std::shared_ptr<oz::sim::ManualClock> clock = std::make_shared<oz::sim::ManualClock>();
  std::shared_ptr<oz::sim::SimKernelCameraBus> bus = std::make_shared<oz::sim::SimKernelCameraBus>();
  Rig() {
    oz::usb::InstallClock(clock);
    oz::usb::InstallProvider(bus);
  }
  ~Rig() {
    oz::usb::RemoveProvider(bus);
    oz::usb::InstallClock(nullptr);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
};

// A model object opened on a freshly plugged simulated camera.
struct Opened {
  std::shared_ptr<oz::sim::SimKernelCamera> sim;
  std::unique_ptr<lumakern::CamBase> cam;
  std::string path;
  lumakern::CamBayer* bayer() { return static_cast<lumakern::CamBayer*>(cam.get()); }
};

inline Opened Open(Rig& rig, oz::sim::SimProfile profile) {
  Opened o;
  o.sim = std::make_shared<oz::sim::SimKernelCamera>(profile);
  o.path = oz::usb::LowerPath(rig.bus->Plug(o.sim));
  o.cam.reset(lumakern::CreateUsbCamera(profile.vendor, profile.product));
  if (o.cam) o.cam->OpenDevice(o.path.c_str());
  return o;
}

inline Opened Open(Rig& rig, uint16_t vendor, uint16_t product, uint16_t bcd = 0, uint32_t firmware = 0) {
  auto p = oz::sim::ProfileFor(vendor, product, bcd);
  p.firmwareVersion = firmware;
  return Open(rig, p);
}

// Requests of one code the camera received.
inline std::vector<oz::sim::SimKernelCamera::Logged> Requests(const oz::sim::SimKernelCamera& sim, uint8_t code) {
  std::vector<oz::sim::SimKernelCamera::Logged> out;
  for (const auto& l : sim.Log())
    if (l.request == code) out.push_back(l);
  return out;
}

// Register writes (request 0xB7) as (index, value) pairs in order.
inline std::vector<std::pair<uint16_t, uint16_t>> RegisterWrites(const oz::sim::SimKernelCamera& sim) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (const auto& l : sim.Log())
    if (l.request == 0xB7) out.emplace_back(l.index, l.value);
  return out;
}

inline std::vector<uint8_t> FrameBuffer(lumakern::CamBase& cam) {
  return std::vector<uint8_t>(static_cast<size_t>(cam.RecvMemSize()) + 4096, 0);
}

inline const CamImage* Record(const std::vector<uint8_t>& buffer) {
  return reinterpret_cast<const CamImage*>(buffer.data());
}

// A 16-bit sample of a record (little-endian after the read).
inline int Sample16(const CamImage* r, int x, int y) {
  const uint8_t* p = lumakern::ImagePixels(r) + (static_cast<size_t>(y) * r->width + x) * 2;
  return p[0] | (p[1] << 8);
}

}  // namespace camtest
