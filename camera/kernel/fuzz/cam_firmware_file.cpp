// Fuzz entry over the firmware file reader: any file content deciphers into
// the image buffer without reaching past it, or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "camera/kernel/CamFirmware.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char name[] = "/tmp/cam_firmware_fuzzXXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(fd);
  // A small buffer too, so that the length check is exercised.
  for (size_t capacity : {static_cast<size_t>(64), lumakern::kFirmwareBuffer}) {
    std::vector<uint8_t> image(capacity, 0);
    const int64_t r = lumakern::DecipherFirmwareFile(name, lumakern::CurrentFirmwareKey(), image.data(), capacity);
    if (r > static_cast<int64_t>(capacity)) __builtin_trap();
  }
  std::remove(name);
  return 0;
}
