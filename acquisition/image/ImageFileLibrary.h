#pragma once
// The image-file library: reads foreign image files (TIFF, PNG, JPEG through
// libtiff, libpng and libjpeg; BMP, GIF and the other formats Qt's image
// readers know), converts between its image objects and packed DIBs, and
// writes TIFF, BMP and JPEG files. 8-bit images keep their palette, 16-bit
// grey and 24-bit colour images their exact samples.
//
// An image object is named by an integer handle; a negative handle means
// failure and the program uses -1 for "none". Files are written through a
// temporary file that is renamed over the target (SaveFileSafely), so a
// failed save never leaves a partial file or loses the old one.
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

class CGlobalMemory;
class QByteArray;
class QString;
struct HWND__;
using HWND = HWND__*;

namespace imagelib {

// Format codes of SaveImageFile.
enum FormatCode : int {
    // The format named by the file's extension (any case): ".tif" and
    // ".tiff" TIFF as kFormatTiff, ".bmp" BMP, ".jpg" and ".jpeg" JPEG; a
    // path with any other extension, or none, is not written (kSaveFailed).
    kFormatByExtension = -1,
    kFormatTiff = 0,          // TIFF of the image's own depth (an 8-bit one with its palette)
    kFormatBmp = 1,
    kFormatPaletteTiff = 9,   // 8-bit palette TIFF in one strip, with resolution entries
    kFormatJpeg = 13,
};

// Results of SaveImageFile.
constexpr int kSaveOk = 0;
constexpr int kSaveDiskFull = -9;
constexpr int kSaveFailed = -1;

// The progress record handed to the callback while a file is read: the
// progress window, a counter the callback keeps (starting at 0) and the
// address of a stop flag.
struct ProgressRecord
{
    HWND window = nullptr;
    int counter = 0;
    const int* stopFlag = nullptr;
};
// Called during reading with the record and a total (rows of the image);
// -1 stops the read (the read then fails), 0 goes on.
using ProgressCallback = int (*)(ProgressRecord* record, int total);

// Reads an image file (its kind found from its first bytes): a handle, or a
// negative value when it cannot be read.
int ReadImageFile(const QString& path);
// The same from bytes in memory.
int ReadImageBytes(const QByteArray& bytes);
// A library image holding a copy of the pixels of a packed DIB of at most
// size bytes (8, 16 or 24 bits, info header); negative when it is malformed.
int ImageFromPackedDib(const uint8_t* dib, size_t size);
void ReleaseImage(int handle);
// A new packed DIB of the image (40-byte header, a 256-entry colour table for
// 8 bits, bottom-up rows); width, height and bit count come out. A null
// block for an unknown handle or when memory runs out.
CGlobalMemory ImageToPackedDib(int handle, int& width, int& height, int& bitCount);
// Writes the image's palette (256 RGBQUAD entries) at colourTable; false for
// an unknown handle or an image without palette (16 and 24 bits).
bool GetImagePalette(int handle, uint8_t* colourTable);
// Installs (install true) or removes the progress callback.
void SetProgressCallback(ProgressRecord* record, ProgressCallback callback, bool install);
// The area that saving writes: 0 on success.
int GetImageArea(int handle, int& left, int& top, int& width, int& height);
int SetImageArea(int handle, int left, int top, int width, int height);
// JPEG quality of the next saves (1 to 100).
void SetJpegQuality(int quality);
// Replaces the palette of an 8-bit image by 256 RGBQUAD entries; 0 on success.
int SetImagePalette(int handle, const uint8_t* entries);
// Writes the image's area in the format of the code: kSaveOk, kSaveDiskFull
// or another negative value.
int SaveImageFile(int handle, const QString& path, int formatCode);
// For an image read from an 8-bit TIFF without a PhotometricInterpretation
// tag (read as white-is-zero): makes its palette the grey ramp, black is zero.
void TreatAsBlackIsZero(int handle);

// Number of images held (tests).
int ImageCount();

} // namespace imagelib
