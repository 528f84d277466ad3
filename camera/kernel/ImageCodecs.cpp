// JPEG and PNG writers, through libjpeg and libpng. Both libraries report
// errors by long jump, so the bodies below keep only trivially destructible
// locals between setjmp and the end of the write.
#include "camera/kernel/ImageEncoders.h"

#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace lumakern {

namespace {

// libjpeg hands its callbacks only a pointer to the manager. As manager is the first member, that
// is also the address of the whole JpegError, which lets JpegErrorExit cast it and reach jump.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's default handler, which would end the process. libjpeg requires that
// this callback does not return, hence the jump back into Encode.
void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegQuietMessage(j_common_ptr) {}

void PngErrorExit(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngQuietWarning(png_structp, png_const_charp) {}

} // namespace

// Stores one channel as gray and the rest as RGB, dropping a fourth channel and the low byte of
// 16-bit samples.
bool JpegEncoder::Encode(const char* path, const CamImage& r)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const int width = r.width, height = r.height, channels = r.channels;
    const int components = channels < 2 ? 1 : 3;
    const bool wide = r.bits == 16;
    const uint8_t* pixels = ImagePixels(&r);
    const size_t rowBytes = ImageRowBytes(&r);
    // Allocated before setjmp and not reassigned after it, so the pointer still has a defined
    // value when the error branch frees it.
    auto* row = static_cast<JSAMPLE*>(std::malloc(size_t(width) * components));
    if (!row) {
        std::fclose(file);
        return false;
    }

    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegQuietMessage;
    // Has to be armed before jpeg_create_compress, since that call can already report an error
    // through jump.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(row);
        std::fclose(file);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after, as
    // this call would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The record holds its bottom row first, while JPEG takes the top row first: with height 480,
    // row 479 is written first.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* src = pixels + size_t(y) * rowBytes;
        if (components == 1) {
            for (int x = 0; x < width; ++x)
                row[x] = wide ? src[2 * x + 1] : src[x];
        } else {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = src + size_t(x) * channels * (wide ? 2 : 1);
                JSAMPLE* q = row + 3 * x;
                // 16-bit samples lie low byte first, so the high bytes of B, G and R are at
                // offsets 1, 3 and 5; reading them backwards gives RGB.
                if (wide) {
                    q[0] = p[5];
                    q[1] = p[3];
                    q[2] = p[1];
                } else {
                    q[0] = p[2];
                    q[1] = p[1];
                    q[2] = p[0];
                }
            }
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::free(row);
    bool ok = std::ferror(file) == 0;
    // fclose writes out what stdio still buffers and can fail itself, as on a full disk. It stands
    // left of && so that it runs even after an earlier error.
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

bool PngEncoder::Encode(const char* path, const CamImage& r)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorExit, PngQuietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    const int width = r.width, height = r.height, channels = r.channels;
    const uint8_t* pixels = ImagePixels(&r);
    const size_t rowBytes = ImageRowBytes(&r);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    const int colourType = channels == 1 ? PNG_COLOR_TYPE_GRAY
                           : channels == 3 ? PNG_COLOR_TYPE_RGB
                                           : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), r.bits, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The Sub filter, level 1 and Huffman-only coding trade file size for speed; the pixels stay
    // lossless.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_HUFFMAN_ONLY);
    png_write_info(png, info);
    // Requested after the header and before the first row: libpng then turns BGR into RGB, and
    // 16-bit samples into PNG's high-byte-first order, while writing. The record itself is not
    // changed.
    png_set_bgr(png);
    if (r.bits == 16)
        png_set_swap(png);
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, pixels + size_t(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    bool ok = std::ferror(file) == 0;
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

} // namespace lumakern
