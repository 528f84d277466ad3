// Fuzz target of the Video4Linux2 source's listing of video nodes: the input
// lists the class folder's files, one "path=value" a line (at most 64 lines;
// a path of up to four names of letters, digits, '-', '.', ':' and '_'), which
// are made in a scratch folder; the nodes and their USB ids (idVendor and
// idProduct in a folder at or above "<node>/device") are then read from it.
#include "platform/usbdevice/CaptureSource.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool IsName(std::string_view name) {
  if (name.empty() || name.size() > 24 || name == "." || name == "..") return false;
  for (char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
          c == ':' || c == '_'))
      return false;
  return true;
}

// A relative path of one to four names, or empty.
fs::path RelativePath(std::string_view text) {
  fs::path path;
  int names = 0;
  while (!text.empty()) {
    const size_t slash = text.find('/');
    const std::string_view name = text.substr(0, slash);
    if (!IsName(name) || ++names > 4) return {};
    path /= std::string(name);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  }
  return path;
}

// The scratch tree, removed when the program ends.
struct SScratch {
  fs::path root;
  SScratch() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    root = base / ("oz-fuzz-v4l2-" + std::to_string(::getpid()));
  }
  ~SScratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SScratch scratch;
  const fs::path& root = scratch.root;
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int line = 0; line < 64 && !text.empty(); ++line) {
    const size_t end = text.find('\n');
    const std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const fs::path file = RelativePath(entry.substr(0, equals));
    if (file.empty() || !file.has_parent_path()) continue;
    fs::create_directories(root / file.parent_path(), ec);
    std::ofstream(root / file, std::ios::binary) << entry.substr(equals + 1) << '\n';
  }
  const auto provider = oz::usb::MakeV4l2CaptureProvider(root.string());
  for (const std::string& name : provider->DisplayNames())
    if (name.find("#/dev/") == std::string::npos) __builtin_trap();
  return 0;
}
