// Fuzz entry over the colour camera's settings and index files: any content
// loads without touching memory it should not, and the camera stays usable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "camera/kernel/CamChrome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / "cam_colour_settings_fuzz";
    std::filesystem::create_directories(d);
    return d;
  }();
  const std::string folder = dir.string() + "/";
  for (const char* name : {"Prismetra.a.txt", "Prismetra."}) {
    std::FILE* f = std::fopen((folder + name).c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  lumakern::CamChrome cam;
  cam.GetCurrentConfiguration(folder);
  cam.LoadConfiguration(0, folder);
  int x, y, w, h;
  cam.GetRoi(&x, &y, &w, &h);
  if (cam.GetResolution() < 0 || cam.GetResolution() > 1) __builtin_trap();
  return 0;
}
