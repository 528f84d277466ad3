#pragma once
// CImportImage: the image buffer of every image that is not a KDI file. It
// reads and writes foreign files through the image-file library
// (ImageFileLibrary.h) and keeps the library's image object of its pixels;
// it also holds the program's own 16-bit BMP reader.
#include "acquisition/image/BaseDib.h"

#include <cstdint>

class CArchive;
class CFile;
class QString;
struct DibRect;
namespace imagelib {
struct ProgressRecord;
}

class CImportImage : public CBaseDib
{
public:
    CImportImage() = default;
    ~CImportImage();

    // Reads a file through the library: the new image block, or null when
    // the library could not read it (the image keeps its old block).
    CGlobalMemory* ReadFile(const QString& path, bool progress);
    // Writes the image (or the area, when not empty) through the library in
    // the format of the code (0 TIFF, 1 BMP, 13 JPEG, 9 the 8-bit palette
    // TIFF of the compatibility TIFF) with the palette of 256 four-byte
    // entries when given. On failure the file is gone and *diskFull says
    // whether the disk was full.
    bool SaveAs(const QString& path, int formatCode, bool* diskFull, const DibRect& area,
                const uint8_t* palette = nullptr);

    // The 16-bit BMP files of the program (BITMAPINFOHEADER, no colour table).
    static bool IsBmp16(CFile& file);
    static bool IsBmp24(CFile& file);
    static bool IsBmp32(CFile& file);
    bool ReadBmp16(CArchive& ar);

    // The image operations of the same name, then (on success; for
    // PasteScaled always) a new library image of the changed pixels.
    bool Rotate90();
    void PasteScaled(const CGlobalMemory& source, int x0, int y0, int x1, int y1, bool unscaled, bool extendEdges);
    CGlobalMemory* RotateBy(double angle);
    bool Invert();

    // Handle of the library image of these pixels; -1 when there is none.
    int32_t GetLibraryImage() const { return m_nLibraryImage; }
    // Releases the library image and makes a new one of the current pixels.
    bool RebuildLibraryImage();
    // Releases the library image: for a working copy that is never written
    // to a file, which then holds its pixels once.
    void ReleaseLibraryImage();

    // The TIFF probe of ReadFile: true for an uncompressed, contiguous 8-bit
    // TIFF without a PhotometricInterpretation tag. File exceptions reach
    // the caller.
    bool ProbeTiff8WithoutPhotometric(const QString& path);

    // The progress callback of ReadFile (given to the library while it reads).
    static int ReadProgress(imagelib::ProgressRecord* record, int total);

private:
    int32_t m_nLibraryImage = -1;
    uint16_t m_nBitsPerSample = 1;
    uint16_t m_nPlanarConfig = 1;
    int32_t m_bPhotometricSeen = 0;
    int32_t m_bFillOrderSeen = 0;
};
