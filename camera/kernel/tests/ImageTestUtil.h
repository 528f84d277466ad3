// Small helpers of the kernel library's image tests: records over owned buffers.
#pragma once

#include "camera/kernel/CamImage.h"

#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace lktest {

// A record at the head of its own buffer, pixels at the header length, with
// spare room behind the pixels (histogram blocks, over-reads at the end).
struct Frame {
    std::vector<uint8_t> buffer;
    CamImage* record = nullptr;

    Frame(int width, int height, int channels, int bits, int headerLength = 48, int spare = 4128)
        : buffer(size_t(headerLength) + size_t(width) * height * channels * bits / 8 + size_t(spare), 0)
    {
        record = reinterpret_cast<CamImage*>(buffer.data());
        lumakern::FillImageRecord(record, width, height, channels, bits, headerLength,
                                  buffer.data() + headerLength, 0, 0);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    uint8_t* pixels() const { return lumakern::ImagePixels(record); }
    uint16_t* pixels16() const { return reinterpret_cast<uint16_t*>(pixels()); }
    uint8_t& at8(int x, int y, int c = 0) const
    {
        return pixels()[(size_t(y) * record->width + x) * record->channels + c];
    }
    uint16_t& at16(int x, int y, int c = 0) const
    {
        return pixels16()[(size_t(y) * record->width + x) * record->channels + c];
    }
    int at(int x, int y, int c = 0) const { return record->bits == 16 ? at16(x, y, c) : at8(x, y, c); }
    void set(int x, int y, int c, int v) const
    {
        if (record->bits == 16)
            at16(x, y, c) = uint16_t(v);
        else
            at8(x, y, c) = uint8_t(v);
    }
};

// A fresh empty folder under the system's temporary folder.
inline std::filesystem::path TempFolder(const std::string& name)
{
    auto dir = std::filesystem::temp_directory_path() / ("lumakern_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace lktest
