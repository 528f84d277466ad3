#include "platform/usbdevice/CaptureSource.h"

#include <algorithm>
#include <mutex>

#include "platform/usbdevice/UsbDevice.h"

namespace oz::usb {

namespace {

struct Providers {
  std::mutex lock;
  std::vector<std::shared_ptr<CaptureProvider>> list;
};

Providers& All() {
  static Providers* p = new Providers;
  return *p;
}

std::vector<std::shared_ptr<CaptureProvider>> Copy() {
  std::lock_guard guard(All().lock);
  return All().list;
}

}  // namespace

void InstallCaptureProvider(std::shared_ptr<CaptureProvider> provider) {
  if (!provider) return;
  std::lock_guard guard(All().lock);
  auto& l = All().list;
  if (std::find(l.begin(), l.end(), provider) == l.end()) l.push_back(std::move(provider));
}

void RemoveCaptureProvider(const std::shared_ptr<CaptureProvider>& provider) {
  std::lock_guard guard(All().lock);
  std::erase(All().list, provider);
}

std::vector<std::string> EnumerateCaptureDevices() {
  std::vector<std::string> names;
  for (const auto& p : Copy()) {
    auto more = p->DisplayNames();
    names.insert(names.end(), more.begin(), more.end());
  }
  return names;
}

std::unique_ptr<CaptureSource> OpenCaptureSource(const std::string& displayName) {
  const std::string wanted = LowerPath(displayName);
  for (const auto& p : Copy())
    for (const auto& name : p->DisplayNames())
      if (LowerPath(name) == wanted)
        if (auto s = p->Open(name)) return s;
  return nullptr;
}

}  // namespace oz::usb
