#include "camera/module_sdk/ModuleWriters.h"

#include <QDebug>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

bool WriteAll(const std::string& path, const uint8_t* head, size_t headLength, const uint8_t* data,
              size_t length)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = (headLength == 0 || std::fwrite(head, 1, headLength, f) == headLength) &&
              (length == 0 || std::fwrite(data, 1, length, f) == length);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        std::remove(path.c_str());
    return ok;
}

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Compresses rows of RGB into an open file; false on any libjpeg error. No
// object with a destructor lives in this frame (the error path jumps out).
bool Compress(std::FILE* file, const uint8_t* rgb, int width, int height)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool WriteModuleRawFile(const std::string& path, const uint8_t* data, size_t length)
{
    return WriteAll(path, nullptr, 0, data, length);
}

bool WriteModuleBmpFile(const std::string& path, uint8_t* image, int width, int height, bool reverseInPlace)
{
    if (!image || width <= 0 || height <= 0)
        return false;
    const size_t rowBytes = size_t(width) * 3;
    if (reverseInPlace) {
        std::vector<uint8_t> row(rowBytes);
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(row.data(), image + size_t(top) * rowBytes, rowBytes);
            std::memcpy(image + size_t(top) * rowBytes, image + size_t(bottom) * rowBytes, rowBytes);
            std::memcpy(image + size_t(bottom) * rowBytes, row.data(), rowBytes);
        }
    }
    const uint32_t pixels = static_cast<uint32_t>(rowBytes * size_t(height));
    uint8_t head[54] = {};
    head[0] = 'B';
    head[1] = 'M';
    Put32(head + 2, pixels + 54);
    Put32(head + 10, 54);
    Put32(head + 14, 40);
    Put32(head + 18, uint32_t(width));
    Put32(head + 22, uint32_t(height));
    head[26] = 1;
    head[28] = 24;
    return WriteAll(path, head, sizeof head, image, pixels);
}

bool WriteModuleJpegFile(const std::string& path, const uint8_t* image, int width, int height, bool bottomUp)
{
    if (!image) {
        qWarning("No Image!");
        return false;
    }
    if (width <= 0 || height <= 0)
        return false;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(size_t(width) * size_t(height) * 3);
    } catch (const std::bad_alloc&) {
        qWarning("memory is over!");
        return false;
    }
    const size_t rowBytes = size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = image + size_t(bottomUp ? height - 1 - y : y) * rowBytes;
        uint8_t* dst = rgb.data() + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        qWarning("JpegFile :\nCan't open %s\n", path.c_str());
        return false;
    }
    bool ok = Compress(f, rgb.data(), width, height);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        qWarning("Write Error");
        std::remove(path.c_str());
    }
    return ok;
}
