// The file writers of the module libraries' captures: raw frames, 24-bit BMP
// files and JPEG files (quality 75). Each answers true on success; a failed
// writer leaves no half-written file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

bool WriteModuleRawFile(const std::string& path, const uint8_t* data, size_t length);
// A 24-bit image of `width` x `height` pixels (rows of 3 x width bytes, top
// row first), written bottom-up with a 54-byte header and no row padding; the
// image's rows are reversed in place first when `reverseInPlace` is set.
bool WriteModuleBmpFile(const std::string& path, uint8_t* image, int width, int height, bool reverseInPlace);
// A 24-bit image (blue, green, red per pixel) as a JPEG file; `bottomUp`
// images are turned over first. The caller's image is not changed.
bool WriteModuleJpegFile(const std::string& path, const uint8_t* image, int width, int height, bool bottomUp);
