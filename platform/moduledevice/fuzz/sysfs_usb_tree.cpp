// Fuzz target of the system's USB device tree as the presence probe reads it:
// the input lists the tree's files, one "folder/file=value" a line (at most 64
// lines; names of letters, digits, '-', '.', ':' and '_'), which are made in a
// scratch folder before the tree is read from it.
#include "platform/moduledevice/ModuleDevice.h"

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

bool IsName(std::string_view name)
{
    if (name.empty() || name.size() > 24 || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.'
              || c == ':' || c == '_'))
            return false;
    return true;
}

// The scratch folder of the tree, removed when the program ends.
struct SScratch {
    fs::path root;
    SScratch()
    {
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
        root = base / ("oz-fuzz-sysfs-" + std::to_string(::getpid()));
    }
    ~SScratch()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

size_t CountNodes(const oz::mdev::UsbHub& hub)
{
    size_t n = hub.ports.size();
    for (const auto& port : hub.ports)
        if (port.hub)
            n += CountNodes(*port.hub);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
        const size_t slash = entry.find('/');
        const size_t equals = entry.find('=');
        if (slash == std::string_view::npos || equals == std::string_view::npos || equals < slash)
            continue;
        const std::string_view folder = entry.substr(0, slash);
        const std::string_view file = entry.substr(slash + 1, equals - slash - 1);
        if (!IsName(folder) || !IsName(file))
            continue;
        fs::create_directories(root / folder, ec);
        std::ofstream(root / folder / file, std::ios::binary) << entry.substr(equals + 1) << '\n';
    }
    for (const auto& controller : oz::mdev::ReadSysfsUsbTree(root.string()))
        (void)CountNodes(controller.rootHub);
    return 0;
}
