// The image-file library: image objects behind integer handles, readers of
// foreign files and writers of TIFF, BMP and JPEG files.
#include "acquisition/image/ImageFileLibrary.h"

#include "acquisition/image/DibAccess.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/SafeSave.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <map>
#include <memory>
#include <mutex>
#include <png.h>
#include <tiffio.h>
#include <vector>

namespace imagelib {
namespace {

// One image object: rows top first, tightly packed (8 bit: one byte, 16 bit:
// one native word, 24 bit: blue, green, red).
struct Image
{
    // Zero until Allocate or ImageFromPackedDib has filled the pixels; the readers refuse empty
    // images, so an image behind a handle has both sides above zero.
    int width = 0;
    int height = 0;
    int bits = 8;                                // 8, 16 or 24
    std::vector<uint8_t> pixels;
    // Four bytes per entry in the order blue, green, red, 0, so the entry of pixel value v starts
    // at palette + 4 * v. 16-bit and 24-bit images carry it without using it.
    uint8_t palette[1024] = {};                  // RGBQUAD entries of an 8-bit image
    // The part that SaveImageFile writes. Keep sets it to the whole image and SetImageArea narrows
    // it; ImageToPackedDib ignores it and delivers the full image.
    int areaLeft = 0, areaTop = 0, areaWidth = 0, areaHeight = 0;

    // No padding: a 24-bit row of 5 pixels takes 15 bytes here, while a DIB row of the same width
    // takes 16. That is why copies to and from DIB, BMP and QImage go row by row.
    size_t RowBytes() const { return size_t(width) * size_t(bits / 8); }
    // Row 0 is the top row. No range check: y must lie in 0..height - 1.
    uint8_t* Row(int y) { return pixels.data() + size_t(y) * RowBytes(); }
    const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * RowBytes(); }
};

// The state shared by all callers: the images by handle, the JPEG quality and the progress
// callback.
struct Library
{
    // Guards the members below. It is not recursive, so nothing that locks it again, such as Find
    // or Keep, may be called while it is held.
    std::mutex mutex;
    // Shared ownership lets a call that has looked up an image finish its work even when another
    // thread releases the handle meanwhile.
    std::map<int, std::shared_ptr<Image>> images;
    // Handles start at 1, which keeps them apart from the -1 that the readers return on failure.
    int nextHandle = 1;
    int jpegQuality = 75;
    ProgressRecord* progressRecord = nullptr;
    ProgressCallback progressCallback = nullptr;
};

// The one library object is built on the first call, which C++ makes thread-safe, so there is no
// dependence on the order of static initialisation.
Library& Lib()
{
    static Library library;
    return library;
}

// Null for an unknown or released handle. The lock covers just the lookup; the returned pointer
// keeps the image alive after it.
std::shared_ptr<Image> Find(int handle)
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    const auto it = Lib().images.find(handle);
    return it == Lib().images.end() ? nullptr : it->second;
}

// Last step of each successful read: resets the save area to the whole image and files the image
// under a new handle. The area is set before the lock because no other thread can reach the image
// until it is in the map.
int Keep(std::shared_ptr<Image> image)
{
    image->areaLeft = image->areaTop = 0;
    image->areaWidth = image->width;
    image->areaHeight = image->height;
    std::lock_guard<std::mutex> lock(Lib().mutex);
    const int handle = Lib().nextHandle++;
    if (Lib().nextHandle < 1)
        Lib().nextHandle = 1;
    Lib().images[handle] = std::move(image);
    return handle;
}

// Fills 256 grey entries, rising (entry 10 is 10, 10, 10) or, with whiteIsZero, falling (entry 10
// is 245, 245, 245). The falling form shows white-is-zero pixels correctly without changing the
// pixel bytes.
void GreyPalette(uint8_t* palette, bool whiteIsZero = false)
{
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = uint8_t(whiteIsZero ? 255 - i : i);
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = v;
        palette[4 * i + 3] = 0;
    }
}

// True just for the rising grey table; the fourth byte of an entry is not looked at. A falling
// grey table counts as coloured, so the writers keep it as a palette (TIFF) or resolve it to
// colour (JPEG) instead of losing the inversion.
bool IsGreyPalette(const uint8_t* palette)
{
    for (int i = 0; i < 256; ++i)
        if (palette[4 * i] != i || palette[4 * i + 1] != i || palette[4 * i + 2] != i)
            return false;
    return true;
}

// A damaged or hostile header must not make the reader allocate what no file
// of that size could fill: the pixels may be at most 1 GB and, since even the
// best compression keeps some bytes per row, at most 2000 times the input.
constexpr uint64_t kMaxPixelBytes = uint64_t(1) << 30;

// Checks the size, then gives the image zeroed pixels and the rising grey palette. A reader with
// its own palette must therefore set it after this call. On false the dimensions of the image are
// unchanged.
bool Allocate(Image& image, int width, int height, int bits, size_t inputBytes)
{
    // The sides are limited before the product is formed, so the 64-bit multiplication below
    // cannot overflow.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFFFF)
        return false;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(bits / 8);
    // The extra 1 MB lets tiny files hold modest pictures. An input of 1000 bytes may give up to
    // 2,000,000 + 1,048,576 = 3,048,576 pixel bytes: 1000 x 1000 in 24 bit passes, 1100 x 1000
    // does not.
    if (bytes > kMaxPixelBytes || bytes > 2000 * uint64_t(inputBytes) + (uint64_t(1) << 20))
        return false;
    try {
        image.pixels.assign(size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    image.width = width;
    image.height = height;
    image.bits = bits;
    GreyPalette(image.palette);
    return true;
}

// Progress of a read: false when the callback asks to stop.
bool Progress(int total)
{
    ProgressRecord* record;
    // Record and callback are copied together under the lock, so a pair is never mixed from two
    // installations. The callback then runs without the lock and may itself call functions of the
    // library.
    ProgressCallback callback;
    {
        std::lock_guard<std::mutex> lock(Lib().mutex);
        record = Lib().progressRecord;
        callback = Lib().progressCallback;
    }
    // Without a callback the read goes on. The callback gets the total number of steps, not the
    // current one; it is called once per step and has to count for itself.
    return !callback || callback(record, total) != -1;
}

// ---- TIFF through libtiff, on bytes in memory

struct MemStream
{
    // Not owned: the byte array must outlive the TIFF handle, since libtiff still uses the stream
    // while closing.
    QByteArray* data;
    uint64_t pos = 0;
};

// Returns fewer bytes than asked near the end of the data and 0 at or beyond it, which libtiff
// takes as a short read.
tmsize_t MemRead(thandle_t h, void* buffer, tmsize_t size)
{
    auto* s = static_cast<MemStream*>(h);
    if (size <= 0 || s->pos >= uint64_t(s->data->size()))
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(size), uint64_t(s->data->size()) - s->pos);
    std::memcpy(buffer, s->data->constData() + s->pos, size_t(n));
    s->pos += n;
    return tmsize_t(n);
}

// Writes at the current position, over existing bytes or past the end. libtiff goes back to patch
// offsets it wrote earlier, so this cannot be a plain append.
tmsize_t MemWrite(thandle_t h, void* buffer, tmsize_t size)
{
    auto* s = static_cast<MemStream*>(h);
    if (size <= 0)
        return 0;
    const uint64_t end = s->pos + uint64_t(size);
    // Output is capped at 2 GB; -1 tells libtiff that the write failed, and the encoder then
    // reports failure.
    if (end > uint64_t(1) << 31)
        return -1;
    // Growing fills with zeros, so a gap left by a seek beyond the end holds defined bytes.
    if (end > uint64_t(s->data->size()))
        s->data->resize(qsizetype(end), '\0');
    std::memcpy(s->data->data() + s->pos, buffer, size_t(size));
    s->pos = end;
    return size;
}

// The offset type is unsigned, so a backward step arrives as a huge number; the cast to int64_t
// turns it back into a negative one. A position beyond the end is allowed: MemRead then yields
// nothing and MemWrite extends the data.
toff_t MemSeek(thandle_t h, toff_t offset, int whence)
{
    auto* s = static_cast<MemStream*>(h);
    int64_t base = whence == SEEK_CUR ? int64_t(s->pos) : whence == SEEK_END ? int64_t(s->data->size()) : 0;
    const int64_t to = base + int64_t(offset);
    if (to < 0)
        return toff_t(-1);
    s->pos = uint64_t(to);
    return toff_t(to);
}

// Nothing to close, as the caller owns the bytes.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return toff_t(static_cast<MemStream*>(h)->data->size()); }
// 0 says that mapping is not available, so libtiff goes through MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// A non-zero result marks the message as handled, which keeps libtiff from passing it on to its
// global handlers and so to stderr.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens a TIFF on the stream for reading or writing; null on failure. The handlers are set per
// handle through the options, so the process-wide libtiff handlers stay untouched. The options may
// be freed right after the open, whatever its result.
TIFF* OpenTiff(MemStream& stream, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
    // Limits a single allocation inside libtiff too, because a damaged directory can ask for huge
    // buffers before Allocate sees any dimensions.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxPixelBytes));
    TIFF* tif = TIFFClientOpenExt("memory", mode, &stream, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                  MemUnmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// Reads plain striped grey, palette and RGB images line by line, keeping 16-bit grey at full
// depth; all other kinds go through libtiff's own conversion to 24-bit colour. False on damage,
// excess size or a stop by the callback.
bool ReadTiffImage(QByteArray bytes, Image& image)
{
    MemStream stream{&bytes};
    TIFF* tif = OpenTiff(stream, "rm");
    if (!tif)
        return false;
    // Closes the TIFF on each return below. It is declared after the stream and so destroyed
    // before it, as TIFFClose needs the stream.
    std::unique_ptr<TIFF, void (*)(TIFF*)> guard(tif, TIFFClose);
    uint32_t w = 0, h = 0;
    uint16_t spp = 1, bps = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return false;
    // The defaulted getter supplies the TIFF defaults for absent tags, such as 1 sample and 1 bit.
    // Photometric is asked for without a default, because its absence has a meaning of its own
    // further down.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFFFF)
        return false;

    const bool grey = spp == 1 && (bps == 8 || bps == 16) &&
                      (!hasPhotometric || photometric == PHOTOMETRIC_MINISBLACK ||
                       photometric == PHOTOMETRIC_MINISWHITE || (photometric == PHOTOMETRIC_PALETTE && bps == 8));
    // Samples beyond the third, such as alpha, are allowed here and skipped when the pixels are
    // copied.
    const bool rgb = spp >= 3 && (bps == 8 || bps == 16) && hasPhotometric && photometric == PHOTOMETRIC_RGB;
    if (!TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG && (grey || rgb)) {
        const int bits = rgb ? 24 : bps;
        if (!Allocate(image, int(w), int(h), bits, size_t(bytes.size())))
            return false;
        // The copy loops read w * spp * (bps / 8) bytes from each line, so a shorter scanline
        // would make them run past the buffer.
        const tmsize_t lineSize = TIFFScanlineSize(tif);
        const uint64_t need = uint64_t(w) * spp * (bps / 8);
        if (lineSize <= 0 || uint64_t(lineSize) < need)
            return false;
        std::vector<uint8_t> line(static_cast<size_t>(lineSize));
        for (uint32_t y = 0; y < h; ++y) {
            if (!Progress(int(h)))
                return false;
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
                return false;
            uint8_t* out = image.Row(int(y));
            if (grey && bps == 8) {
                std::memcpy(out, line.data(), w);
            } else if (grey) {
                // A 16-bit image has no palette to carry the inversion, so white-is-zero is
                // applied to the samples themselves: 0 becomes 65535 and 1000 becomes 64535.
                // libtiff has already brought the words into native byte order.
                const bool invert = hasPhotometric && photometric == PHOTOMETRIC_MINISWHITE;
                for (uint32_t x = 0; x < w; ++x) {
                    uint16_t v;
                    std::memcpy(&v, line.data() + 2 * size_t(x), 2);
                    v = invert ? uint16_t(65535 - v) : v;
                    std::memcpy(out + 2 * size_t(x), &v, 2);
                }
            } else {
                for (uint32_t x = 0; x < w; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        uint8_t v;
                        if (bps == 8) {
                            // The step is spp, not 3, so extra samples are passed over: with 4
                            // samples, pixel 2 starts at byte 8.
                            v = line[size_t(x) * spp + size_t(c)];
                        } else {
                            uint16_t word;
                            std::memcpy(&word, line.data() + 2 * (size_t(x) * spp + size_t(c)), 2);
                            // 16-bit colour keeps its high byte only: 0xABCD becomes 0xAB.
                            v = uint8_t(word >> 8);
                        }
                        // Turns red, green, blue into blue, green, red: c = 0 (red) goes to offset
                        // 2, c = 2 (blue) to offset 0.
                        out[3 * size_t(x) + 2 - size_t(c)] = v;
                    }
                }
            }
        }
        if (grey && bps == 8) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (hasPhotometric && photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
                // 16-bit entries; some writers put 8-bit values in them.
                bool eightBit = true;
                // A single value above 255 proves 16-bit entries, and the high byte is taken:
                // 65535 gives 255. If none is above 255, the values are used as they stand, since
                // shifting would turn them all into 0.
                for (int i = 0; i < 256; ++i)
                    if (r[i] > 255 || g[i] > 255 || b[i] > 255)
                        eightBit = false;
                for (int i = 0; i < 256; ++i) {
                    image.palette[4 * i] = uint8_t(eightBit ? b[i] : b[i] >> 8);
                    image.palette[4 * i + 1] = uint8_t(eightBit ? g[i] : g[i] >> 8);
                    image.palette[4 * i + 2] = uint8_t(eightBit ? r[i] : r[i] >> 8);
                    image.palette[4 * i + 3] = 0;
                }
            } else {
                // White is zero as stated, and also when the file says nothing.
                GreyPalette(image.palette, !hasPhotometric || photometric == PHOTOMETRIC_MINISWHITE);
            }
        }
        return true;
    }

    // Everything else (tiles, planes, other photometrics, other bit counts)
    // as 24-bit colour through libtiff's RGBA reader.
    if (!Allocate(image, int(w), int(h), 24, size_t(bytes.size())))
        return false;
    if (!Progress(int(h)))
        return false;
    // Four bytes per pixel on top of the three in the image. Allocate has already bounded the
    // pixel count, so this buffer stays within 4/3 of its limit.
    std::vector<uint32_t> raster;
    try {
        raster.resize(size_t(w) * h);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The orientation argument puts the top row first, matching the image. The final 0 asks
    // libtiff to carry on after a decoding error where it can, so a partly damaged file may still
    // give a picture.
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return false;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* out = image.Row(int(y));
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = raster[size_t(y) * w + x];
            out[3 * size_t(x)] = uint8_t(TIFFGetB(p));
            out[3 * size_t(x) + 1] = uint8_t(TIFFGetG(p));
            out[3 * size_t(x) + 2] = uint8_t(TIFFGetR(p));
        }
    }
    return true;
}

// ---- PNG through libpng

struct PngSource
{
    const QByteArray* data;
    // Never exceeds the size of the data, so the subtraction in PngRead cannot wrap around.
    size_t pos = 0;
};

// Gives libpng exactly the bytes it asks for. png_error does not return, so the copy below is not
// reached when the data is too short.
void PngRead(png_structp png, png_bytep out, png_size_t size)
{
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (size > size_t(s->data->size()) - s->pos)
        png_error(png, "short file");
    std::memcpy(out, s->data->constData() + s->pos, size);
    s->pos += size;
}

// Drops warnings; reading goes on after them.
void PngQuiet(png_structp, png_const_charp) {}

// Drops the message and jumps back to the setjmp in PngDecode. libpng requires that an error
// handler does not return.
void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Header facts passed from PngDecode to ReadPngImage. The palette is kept apart as red, green,
// blue and goes into the image after a successful decode.
struct PngInfo
{
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    int palette[256][3] = {};
    int paletteCount = 0;
};

// Kept free of objects with destructors: the error path jumps out of it.
bool PngDecode(png_structp png, png_infop info, PngSource* source, PngInfo* out, Image* image, size_t inputBytes)
{
    // setjmp gives 0 on the first pass; a libpng error comes back here with 1. Cleaning up is left
    // to ReadPngImage, which owns the structs in both cases.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, PngRead);
    // The same limits as in Allocate, so libpng itself refuses an oversized header and the casts
    // to int further down stay in range.
    png_set_user_limits(png, 0xFFFF, 0xFFFFFF);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &out->width, &out->height, &out->bitDepth, &out->colourType, &interlace, nullptr, nullptr);
    int bits;
    if (out->colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count)) {
            out->paletteCount = count > 256 ? 256 : count;
            for (int i = 0; i < out->paletteCount; ++i) {
                out->palette[i][0] = colours[i].red;
                out->palette[i][1] = colours[i].green;
                out->palette[i][2] = colours[i].blue;
            }
        }
        // Spreads packed indices of 1, 2 or 4 bits to one byte each without scaling, because they
        // must still point into the palette: index 3 stays 3.
        png_set_packing(png);
        bits = 8;
    } else if (out->colourType == PNG_COLOR_TYPE_GRAY || out->colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Unlike palette indices, small grey samples are scaled to the full range: a 1-bit 1
        // becomes 255, a 4-bit 7 becomes 119.
        if (out->bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (out->colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_strip_alpha(png);
        bits = out->bitDepth == 16 ? 16 : 8;
        if (bits == 16)
            png_set_swap(png);   // little-endian words as the image keeps them
    } else {
        if (out->bitDepth == 16)
            png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_bgr(png);
        bits = 24;
    }
    // Has to come before png_read_update_info, which fixes the row format from the transformations
    // requested so far.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // png_read_row writes this many bytes into each image row, so any other row size would spill
    // into the next row or past the pixels.
    if (png_get_rowbytes(png, info) != size_t(out->width) * size_t(bits / 8))
        return false;
    if (!Allocate(*image, int(out->width), int(out->height), bits, inputBytes))
        return false;
    // An interlaced file is read over all rows seven times. Each pass adds its pixels to the same
    // rows, so the rows must not be cleared or moved in between.
    const int passes = interlace ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < out->height; ++y) {
            // The total counts each row of each pass: 100 interlaced rows announce 700 steps.
            if (!Progress(int(out->height) * passes))
                return false;
            png_read_row(png, image->Row(int(y)), nullptr);
        }
    }
    return true;
}

// Owns the libpng structs around PngDecode and destroys them whether it succeeds, fails or jumps
// out. The results live in objects created here, outside the function that is jumped out of.
bool ReadPngImage(const QByteArray& bytes, Image& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngQuiet);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{&bytes};
    auto out = std::make_unique<PngInfo>();
    const bool ok = PngDecode(png, info, &source, out.get(), &image, size_t(bytes.size()));
    png_destroy_read_struct(&png, &info, nullptr);
    // Replaces the grey palette set by Allocate. Entries the file does not define stay black.
    if (ok && out->colourType == PNG_COLOR_TYPE_PALETTE) {
        std::memset(image.palette, 0, sizeof image.palette);
        for (int i = 0; i < out->paletteCount; ++i) {
            image.palette[4 * i] = uint8_t(out->palette[i][2]);
            image.palette[4 * i + 1] = uint8_t(out->palette[i][1]);
            image.palette[4 * i + 2] = uint8_t(out->palette[i][0]);
        }
    }
    return ok;
}

// ---- JPEG through libjpeg

struct JpegError
{
    // Must stay the first member: libjpeg holds a pointer to the manager, and JpegErrorExit casts
    // that pointer back to the whole JpegError to find the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's default handler, which ends the process. libjpeg expects it not to
// return.
void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Swallows warnings and trace messages, so data with minor damage is still decoded.
void JpegQuiet(j_common_ptr, int) {}

// Kept free of objects with destructors: the error path jumps out of it.
bool JpegDecode(jpeg_decompress_struct* cinfo, const QByteArray* bytes, Image* image, JpegError* error)
{
    if (setjmp(error->jump))
        return false;
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes->constData()), (unsigned long)(bytes->size()));
    jpeg_read_header(cinfo, TRUE);
    const bool grey = cinfo->num_components == 1;
    // Takes effect only between jpeg_read_header, which sets a default, and jpeg_start_decompress,
    // which fixes the conversion.
    cinfo->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != (grey ? 1 : 3))
        return false;
    if (!Allocate(*image, int(cinfo->output_width), int(cinfo->output_height), grey ? 8 : 24, size_t(bytes->size())))
        return false;
    while (cinfo->output_scanline < cinfo->output_height) {
        if (!Progress(int(cinfo->output_height)))
            return false;
        // The row address is taken before the read, since jpeg_read_scanlines advances
        // output_scanline.
        uint8_t* row = image->Row(int(cinfo->output_scanline));
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(cinfo, rows, 1);
        // libjpeg delivers red first; swapping the outer bytes in place gives the blue-first order
        // of the image.
        if (!grey)
            for (size_t x = 0; x < size_t(image->width); ++x)
                std::swap(row[3 * x], row[3 * x + 2]);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// The error manager has to be in place before jpeg_create_decompress, which may already report
// through it.
bool ReadJpegImage(const QByteArray& bytes, Image& image)
{
    auto cinfo = std::make_unique<jpeg_decompress_struct>();
    auto error = std::make_unique<JpegError>();
    cinfo->err = jpeg_std_error(&error->manager);
    error->manager.error_exit = JpegErrorExit;
    error->manager.emit_message = JpegQuiet;
    jpeg_create_decompress(cinfo.get());
    const bool ok = JpegDecode(cinfo.get(), &bytes, &image, error.get());
    jpeg_destroy_decompress(cinfo.get());
    return ok;
}

// ---- everything else through Qt's image readers

bool ReadQtImage(const QByteArray& bytes, Image& image)
{
    // QBuffer wants a non-const array; the copy shares its bytes with the original until one of
    // them is changed.
    QByteArray copy(bytes);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Checked from the header before decoding, at 4 bytes per pixel as Qt may use that many.
    // Formats that cannot tell their size in advance pass here and are checked by Allocate
    // afterwards.
    if (size.isValid() && (uint64_t(size.width()) * uint64_t(size.height()) * 4 > kMaxPixelBytes ||
                           uint64_t(size.width()) * uint64_t(size.height()) >
                               2000 * uint64_t(bytes.size()) + (uint64_t(1) << 20)))
        return false;
    QImage q = reader.read();
    if (q.isNull() || !Progress(1))
        return false;
    if (q.format() == QImage::Format_Grayscale16) {
        if (!Allocate(image, q.width(), q.height(), 16, size_t(bytes.size())))
            return false;
        for (int y = 0; y < q.height(); ++y)
            std::memcpy(image.Row(y), q.constScanLine(y), image.RowBytes());
        return true;
    }
    if (q.format() == QImage::Format_Indexed8 || q.format() == QImage::Format_Grayscale8) {
        if (!Allocate(image, q.width(), q.height(), 8, size_t(bytes.size())))
            return false;
        for (int y = 0; y < q.height(); ++y)
            std::memcpy(image.Row(y), q.constScanLine(y), image.RowBytes());
        // A Grayscale8 image keeps the grey palette from Allocate. For an indexed one, entries
        // beyond a short colour table stay black.
        if (q.format() == QImage::Format_Indexed8) {
            std::memset(image.palette, 0, sizeof image.palette);
            const QList<QRgb> table = q.colorTable();
            for (int i = 0; i < table.size() && i < 256; ++i) {
                image.palette[4 * i] = uint8_t(qBlue(table[i]));
                image.palette[4 * i + 1] = uint8_t(qGreen(table[i]));
                image.palette[4 * i + 2] = uint8_t(qRed(table[i]));
            }
        }
        return true;
    }
    q = q.convertToFormat(QImage::Format_RGB888);
    if (q.isNull() || !Allocate(image, q.width(), q.height(), 24, size_t(bytes.size())))
        return false;
    for (int y = 0; y < q.height(); ++y) {
        const uint8_t* in = q.constScanLine(y);
        uint8_t* out = image.Row(y);
        for (int x = 0; x < q.width(); ++x) {
            // Format_RGB888 stores red first, the image blue first.
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return true;
}

// ---- writers (into memory; the file is written by SaveFileSafely)

// The area of the image that is saved, as its own image.
std::shared_ptr<Image> AreaOf(const Image& image)
{
    auto out = std::make_shared<Image>();
    // Left and top are clamped first, so that width and height can be limited to what remains to
    // the right and below. An area that ends up empty gives null.
    const int left = std::clamp(image.areaLeft, 0, image.width);
    const int top = std::clamp(image.areaTop, 0, image.height);
    const int width = std::clamp(image.areaWidth, 0, image.width - left);
    const int height = std::clamp(image.areaHeight, 0, image.height - top);
    if (width <= 0 || height <= 0)
        return nullptr;
    out->width = width;
    out->height = height;
    out->bits = image.bits;
    std::memcpy(out->palette, image.palette, sizeof out->palette);
    out->pixels.resize(out->RowBytes() * size_t(height));
    // Each row starts left pixels in: with left = 10, a 24-bit row skips 30 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(out->Row(y), image.Row(top + y) + size_t(left) * size_t(image.bits / 8), out->RowBytes());
    return out;
}

// Writes an uncompressed TIFF into out, which should come in empty as writing starts at its
// beginning. paletteForm demands an 8-bit image and forces a colour map and a single strip, even
// for a grey palette.
bool EncodeTiff(const Image& image, bool paletteForm, QByteArray& out)
{
    if (paletteForm && image.bits != 8)
        return false;
    MemStream stream{&out};
    TIFF* tif = OpenTiff(stream, "w");
    if (!tif)
        return false;
    // Without paletteForm, an 8-bit image gets a colour map only when its palette is not plain
    // grey; otherwise it is written as black-is-zero.
    const bool palette = image.bits == 8 && (paletteForm || !IsGreyPalette(image.palette));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(image.bits == 16 ? 16 : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(image.bits == 24 ? 3 : 1));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 image.bits == 24 ? PHOTOMETRIC_RGB : palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK);
    // Strips of about 64 KB: a 24-bit row of 1000 pixels has 3000 bytes, so 65536 / 3000 gives 21
    // rows. A row longer than 64 KB forms a strip by itself.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(paletteForm ? image.height : std::max(1, 65536 / std::max<int>(1, int(image.RowBytes())))));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (palette) {
        std::vector<uint16_t> r(256), g(256), b(256);
        for (int i = 0; i < 256; ++i) {
            // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535 and 0xAB becomes
            // 0xABAB. ReadTiffImage takes the high byte and so gets the same value back.
            b[size_t(i)] = uint16_t(image.palette[4 * i] * 257);
            g[size_t(i)] = uint16_t(image.palette[4 * i + 1] * 257);
            r[size_t(i)] = uint16_t(image.palette[4 * i + 2] * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    // Rows go through a buffer because TIFF wants red first, and because libtiff takes a non-const
    // pointer while the image is const.
    std::vector<uint8_t> line(image.RowBytes());
    bool ok = true;
    for (int y = 0; y < image.height && ok; ++y) {
        const uint8_t* in = image.Row(y);
        if (image.bits == 24) {
            for (int x = 0; x < image.width; ++x) {
                line[3 * size_t(x)] = in[3 * size_t(x) + 2];
                line[3 * size_t(x) + 1] = in[3 * size_t(x) + 1];
                line[3 * size_t(x) + 2] = in[3 * size_t(x)];
            }
        } else {
            std::memcpy(line.data(), in, line.size());
        }
        ok = TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) >= 0;
    }
    // The call stands left of && so that the directory is written even after a failed row; ok
    // still stays false then.
    ok = TIFFWriteDirectory(tif) && ok;
    // Closing may still write through the stream, so out is complete only after this line.
    TIFFClose(tif);
    return ok;
}

// Builds the whole file in memory: file header, info header, 256 palette entries for 8 bit, then
// the rows bottom first.
bool EncodeBmp(const Image& image, QByteArray& out)
{
    const int bits = image.bits;
    const size_t stride = oz::dib::StrideFor(bits, image.width);
    const size_t table = bits == 8 ? 1024 : 0;
    const size_t offBits = BITMAPFILEHEADER::kSize + BITMAPINFOHEADER::kSize + table;
    const uint64_t total = offBits + uint64_t(stride) * uint64_t(image.height);
    // The size field of the file header has 32 bits, so a larger file cannot be described.
    if (total > UINT32_MAX)
        return false;
    // Zero filling also defines the padding bytes at the row ends, which the copy loop does not
    // touch.
    out = QByteArray(qsizetype(total), '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    BITMAPFILEHEADER fh;
    fh.bfSize = uint32_t(total);
    fh.bfOffBits = uint32_t(offBits);
    fh.Write(p);
    BITMAPINFOHEADER ih;
    ih.biWidth = image.width;
    ih.biHeight = image.height;
    ih.biBitCount = uint16_t(bits);
    ih.biSizeImage = uint32_t(stride * size_t(image.height));
    if (bits == 8)
        ih.biClrUsed = 256;
    ih.Write(p + BITMAPFILEHEADER::kSize);
    if (table)
        std::memcpy(p + BITMAPFILEHEADER::kSize + BITMAPINFOHEADER::kSize, image.palette, table);
    // A positive biHeight means bottom-up storage: with 3 rows, image row 0 goes to stored row 2
    // and row 2 to stored row 0.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(p + offBits + size_t(image.height - 1 - y) * stride, image.Row(y), image.RowBytes());
    return true;
}

struct JpegDestination
{
    // Allocated by libjpeg's memory destination with malloc and left to the caller, hence the
    // std::free in EncodeJpeg.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Kept free of objects with destructors: the error path jumps out of it.
bool JpegEncode(jpeg_compress_struct* cinfo, const Image* image, const uint8_t* rgbRows, bool grey,
                JpegDestination* dest, JpegError* error, int quality)
{
    if (setjmp(error->jump))
        return false;
    jpeg_mem_dest(cinfo, &dest->buffer, &dest->size);
    cinfo->image_width = JDIMENSION(image->width);
    cinfo->image_height = JDIMENSION(image->height);
    // Component count and colour space have to be set before jpeg_set_defaults, which derives the
    // other settings from them. The quality comes after it, as the defaults would overwrite the
    // tables.
    cinfo->input_components = grey ? 1 : 3;
    cinfo->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const size_t rowBytes = size_t(image->width) * (grey ? 1 : 3);
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg only reads the row, but its interface takes a non-const pointer.
        // jpeg_write_scanlines advances next_scanline and so ends the loop.
        JSAMPROW row[1] = {const_cast<uint8_t*>(rgbRows + size_t(cinfo->next_scanline) * rowBytes)};
        jpeg_write_scanlines(cinfo, row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

bool EncodeJpeg(const Image& image, int quality, QByteArray& out)
{
    // Grey for a grey 8-bit or a 16-bit image (its high byte), else colour.
    const bool grey = image.bits == 16 || (image.bits == 8 && IsGreyPalette(image.palette));
    const size_t rowBytes = size_t(image.width) * (grey ? 1 : 3);
    // All rows are converted before compression starts, so that JpegEncode needs no buffer with a
    // destructor of its own.
    std::vector<uint8_t> rows(rowBytes * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* in = image.Row(y);
        uint8_t* o = rows.data() + size_t(y) * rowBytes;
        for (int x = 0; x < image.width; ++x) {
            if (image.bits == 16) {
                // Words are stored little-endian, so the high byte is the second: 0x1234 lies as
                // 34 12 and gives 0x12.
                o[x] = in[2 * size_t(x) + 1];
            } else if (grey) {
                o[x] = in[x];
            } else {
                // Palette entries and 24-bit pixels share the order blue, green, red, so one
                // pointer serves both; an 8-bit pixel of value 7 points at palette byte 28.
                const uint8_t* bgr = image.bits == 24 ? in + 3 * size_t(x) : image.palette + 4 * size_t(in[x]);
                o[3 * size_t(x)] = bgr[2];
                o[3 * size_t(x) + 1] = bgr[1];
                o[3 * size_t(x) + 2] = bgr[0];
            }
        }
    }
    auto cinfo = std::make_unique<jpeg_compress_struct>();
    auto error = std::make_unique<JpegError>();
    cinfo->err = jpeg_std_error(&error->manager);
    error->manager.error_exit = JpegErrorExit;
    error->manager.emit_message = JpegQuiet;
    jpeg_create_compress(cinfo.get());
    JpegDestination dest;
    const bool ok = JpegEncode(cinfo.get(), &image, rows.data(), grey, &dest, error.get(), quality);
    jpeg_destroy_compress(cinfo.get());
    if (ok)
        out = QByteArray(reinterpret_cast<const char*>(dest.buffer), qsizetype(dest.size));
    // Runs after success and failure alike; freeing null does nothing.
    std::free(dest.buffer);
    return ok;
}

} // namespace

// Chooses the reader by the leading bytes, never by a file name. Returns a new handle, which the
// caller gives back through ReleaseImage, or -1.
int ReadImageBytes(const QByteArray& bytes)
{
    auto image = std::make_shared<Image>();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t n = size_t(bytes.size());
    bool ok;
    // Both byte orders of classic TIFF: "II" with 42 little-endian or "MM" with 42 big-endian. The
    // length tests come first in each condition, so short or empty input is not read beyond its
    // end and reaches the Qt reader.
    if (n >= 4 && ((p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
                   (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42)))
        ok = ReadTiffImage(bytes, *image);
    else if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0)
        ok = ReadPngImage(bytes, *image);
    else if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        ok = ReadJpegImage(bytes, *image);
    else
        ok = ReadQtImage(bytes, *image);
    return ok ? Keep(std::move(image)) : -1;
}

// -1 when the file cannot be opened, exceeds the 1 GB limit or is not recognised. The size is
// checked before the file is loaded into memory.
int ReadImageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(kMaxPixelBytes))
        return -1;
    return ReadImageBytes(file.readAll());
}

// Copies a packed DIB of 8, 16 or 24 bits into a new image and returns its handle, or -1 for other
// depths, a core layout or a block that GetLayout refuses. The block itself stays with the caller.
int ImageFromPackedDib(const uint8_t* dib, size_t size)
{
    oz::dib::Layout l;
    if (!dib || !oz::dib::GetLayout(dib, size, l) || l.core)
        return -1;
    if (l.bitCount != 8 && l.bitCount != 16 && l.bitCount != 24)
        return -1;
    auto image = std::make_shared<Image>();
    try {
        image->pixels.resize(size_t(l.width) * size_t(l.bpp) * size_t(l.height));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    image->width = l.width;
    image->height = l.height;
    image->bits = l.bitCount;
    GreyPalette(image->palette);
    if (l.bitCount == 8) {
        // A table shorter than 256 entries leaves the rest black; a longer one is cut at 1024
        // bytes.
        std::memset(image->palette, 0, sizeof image->palette);
        std::memcpy(image->palette, dib + l.tableOffset, std::min<size_t>(l.tableBytes, 1024));
    }
    // Bytes 8 to 11 of the header hold the signed height; its sign bit marks rows stored top
    // first.
    const bool topDown = oz::dib::Rd32(dib + 8) & 0x80000000u;
    for (int y = 0; y < l.height; ++y) {
        // m is the stored row for image row y: in a bottom-up block of 4 rows, y = 0 reads stored
        // row 3.
        const int m = topDown ? y : l.height - 1 - y;
        std::memcpy(image->Row(y), dib + l.bitsOffset + size_t(m) * l.stride, image->RowBytes());
    }
    return Keep(std::move(image));
}

// An unknown handle is ignored. The pixels are freed once no running call holds the image any
// more.
void ReleaseImage(int handle)
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    Lib().images.erase(handle);
}

// Builds a bottom-up DIB of the whole image: info header, 256 palette entries for 8 bit, then the
// padded rows. On failure the returned block is empty and width, height and bitCount keep their
// old values.
CGlobalMemory ImageToPackedDib(int handle, int& width, int& height, int& bitCount)
{
    const auto image = Find(handle);
    if (!image)
        return CGlobalMemory();
    const size_t stride = oz::dib::StrideFor(image->bits, image->width);
    const size_t table = image->bits == 8 ? 1024 : 0;
    CGlobalMemory block = CGlobalMemory::Alloc(BITMAPINFOHEADER::kSize + table + stride * size_t(image->height));
    if (!block)
        return block;
    {
        // The inner scope ends the lock before the block is handed to the caller.
        CGlobalLock lock(block);
        uint8_t* p = lock.data();
        if (!p)
            return CGlobalMemory();
        BITMAPINFOHEADER h;
        h.biWidth = image->width;
        h.biHeight = image->height;
        h.biBitCount = uint16_t(image->bits);
        h.biSizeImage = uint32_t(stride * size_t(image->height));
        h.Write(p);
        if (table)
            std::memcpy(p + BITMAPINFOHEADER::kSize, image->palette, table);
        uint8_t* bits = p + BITMAPINFOHEADER::kSize + table;
        for (int y = 0; y < image->height; ++y)
            std::memcpy(bits + size_t(image->height - 1 - y) * stride, image->Row(y), image->RowBytes());
    }
    width = image->width;
    height = image->height;
    bitCount = image->bits;
    return block;
}

// The buffer must hold 1024 bytes. False, with the buffer untouched, for an unknown handle, a null
// buffer or an image that is not 8 bit.
bool GetImagePalette(int handle, uint8_t* colourTable)
{
    const auto image = Find(handle);
    if (!image || !colourTable || image->bits != 8)
        return false;
    std::memcpy(colourTable, image->palette, sizeof image->palette);
    return true;
}

// With install false both entries are cleared, whatever is passed. The record is not copied, so it
// must stay valid while reads may use it.
void SetProgressCallback(ProgressRecord* record, ProgressCallback callback, bool install)
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    Lib().progressRecord = install ? record : nullptr;
    Lib().progressCallback = install ? callback : nullptr;
}

// Returns 0, or -1 with the outputs untouched for an unknown handle.
int GetImageArea(int handle, int& left, int& top, int& width, int& height)
{
    const auto image = Find(handle);
    if (!image)
        return -1;
    left = image->areaLeft;
    top = image->areaTop;
    width = image->areaWidth;
    height = image->areaHeight;
    return 0;
}

int SetImageArea(int handle, int left, int top, int width, int height)
{
    // The sums are formed in 64 bits, since a large left plus width could overflow an int and slip
    // through the comparison. A refused area leaves the previous one in force.
    const auto image = Find(handle);
    if (!image || left < 0 || top < 0 || width <= 0 || height <= 0 || left + int64_t(width) > image->width ||
        top + int64_t(height) > image->height)
        return -1;
    image->areaLeft = left;
    image->areaTop = top;
    image->areaWidth = width;
    image->areaHeight = height;
    return 0;
}

// Applies to later JPEG saves of every image. Values outside 1..100 are pulled in: 0 becomes 1 and
// 150 becomes 100.
void SetJpegQuality(int quality)
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    Lib().jpegQuality = std::clamp(quality, 1, 100);
}

// Reads 1024 bytes from entries. The pixels stay as they are, but the new palette also decides
// whether a save comes out grey or coloured.
int SetImagePalette(int handle, const uint8_t* entries)
{
    const auto image = Find(handle);
    if (!image || !entries || image->bits != 8)
        return -1;
    std::memcpy(image->palette, entries, sizeof image->palette);
    return 0;
}

namespace {
// The format code of a path's extension; kFormatByExtension when no writer
// has it.
int FormatOfExtension(const QString& path)
{
    // The suffix is the part after the last dot, so "scan.1.TIF" gives "tif".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return kFormatTiff;
    if (suffix == QLatin1String("bmp"))
        return kFormatBmp;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return kFormatJpeg;
    return kFormatByExtension;
}
} // namespace

// Cuts out the save area, encodes it in memory and only then touches the file, so a failed
// encoding leaves an existing file alone.
int SaveImageFile(int handle, const QString& path, int formatCode)
{
    const auto image = Find(handle);
    if (!image || path.isEmpty())
        return kSaveFailed;
    const auto area = AreaOf(*image);
    if (!area)
        return kSaveFailed;
    int quality;
    {
        // The quality is copied under the lock, and the slow encoding runs without it.
        std::lock_guard<std::mutex> lock(Lib().mutex);
        quality = Lib().jpegQuality;
    }
    // An explicit format code wins over the extension; the extension is consulted only on request,
    // and an unknown one fails instead of falling back to some format.
    if (formatCode == kFormatByExtension) {
        formatCode = FormatOfExtension(path);
        if (formatCode == kFormatByExtension)
            return kSaveFailed;
    }
    QByteArray bytes;
    bool encoded = false;
    try {
        switch (formatCode) {
        case kFormatTiff: encoded = EncodeTiff(*area, false, bytes); break;
        case kFormatPaletteTiff: encoded = EncodeTiff(*area, true, bytes); break;
        case kFormatBmp: encoded = EncodeBmp(*area, bytes); break;
        case kFormatJpeg: encoded = EncodeJpeg(*area, quality, bytes); break;
        default: encoded = false; break;
        }
    } catch (const std::bad_alloc&) {
        encoded = false;
    }
    if (!encoded)
        return kSaveFailed;
    CFileException error;
    const bool saved = SaveFileSafely(path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); },
                                      &error);
    if (saved)
        return kSaveOk;
    // A full disk has its own result so that the caller can tell it from other failures.
    return error.m_cause == CFileException::diskFull ? kSaveDiskFull : kSaveFailed;
}

// Puts the rising grey table in place of whatever palette the image has, colours included, and
// leaves the pixels alone. This undoes the falling table that ReadTiffImage gives to 8-bit files
// without a photometric tag. Other depths and unknown handles are ignored.
void TreatAsBlackIsZero(int handle)
{
    const auto image = Find(handle);
    if (image && image->bits == 8)
        GreyPalette(image->palette);
}

// Counts the handles not yet released, which makes a forgotten ReleaseImage visible.
int ImageCount()
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    return int(Lib().images.size());
}

} // namespace imagelib
