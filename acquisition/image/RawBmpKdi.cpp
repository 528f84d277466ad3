// The simple image files the program reads itself: raw camera frames, 16-bit
// BMP files and KDI files; and the 100 x 100 KDI thumbnail written beside
// every saved image.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/image/ImageMessages.h"
#include "acquisition/image/ImportImage.h"
#include "acquisition/image/Kdi.h"
#include "platform/core/Archive.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kRawWidth = 1360;
constexpr int kRawHeight = 1024;
constexpr int kRawHeaderBytes = 512;
constexpr size_t kRawPixelBytes = size_t(kRawWidth) * kRawHeight * 2;   // 2 785 280

constexpr uint32_t kKdiHeadless = 262144;
constexpr int kThumbnailSize = 100;

// Texts of the string table.
constexpr int kTextNotEnoughMemory = 132;   // "Not enough memory to continue"
constexpr int kTextReadWriteBmp = 131;      // "Read/Write BMP file"

// A short file is read as far as it goes, but a header that declares more
// than twice the pixel bytes the file holds is a damaged header, not a cut
// file: refused, so that no damaged file makes us allocate what it cannot
// fill.
bool DeclaresFarMoreThanItHolds(uint64_t declaredPixelBytes, uint64_t fileLength)
{
    return declaredPixelBytes > 2 * fileLength + 65536;
}

// Reads up to size bytes at the file's position; the rest stays as it is.
size_t ReadAsFarAsItGoes(CFile& file, uint8_t* into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const size_t n = file.Read(into + done, size - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

size_t ReadAsFarAsItGoes(CArchive& ar, uint8_t* into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const size_t n = ar.Read(into + done, size - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// The file header and info header of a BMP file at offset 0; false when the
// file is too short for them or is no "BM" file.
bool ReadBmpHeaders(CFile& file, BITMAPFILEHEADER& fileHeader, BITMAPINFOHEADER& info)
{
    uint8_t bytes[BITMAPFILEHEADER::kSize + BITMAPINFOHEADER::kSize];
    file.Seek(0, CFile::begin);
    if (ReadAsFarAsItGoes(file, bytes, sizeof bytes) != sizeof bytes)
        return false;
    fileHeader = BITMAPFILEHEADER::Read(bytes);
    info = BITMAPINFOHEADER::Read(bytes + BITMAPFILEHEADER::kSize);
    return fileHeader.bfType == kBitmapFileType;
}

bool IsBmpOfBits(CFile& file, int bits)
{
    BITMAPFILEHEADER fileHeader;
    BITMAPINFOHEADER info;
    return ReadBmpHeaders(file, fileHeader, info) && info.biBitCount == bits;
}

uint64_t FileLengthOf(CArchive& ar)
{
    CFile* file = ar.GetFile();
    return file ? file->GetLength() : 0;
}

} // namespace

// ---- raw camera frames

bool CBaseDib::ReadRaw(CFile& file)
{
    m_b12Bit = 1;
    if (!Create(16, 0, kRawWidth, kRawHeight))
        return false;
    oz::dib::Locked lock(*this);
    if (!lock.ok()) {
        ReleaseBlock();
        return false;
    }
    // The frame's rows in memory order: the file's first row is the bottom
    // row of the picture. A short file leaves the rest 0.
    if (file.GetLength() > kRawHeaderBytes) {
        file.Seek(kRawHeaderBytes, CFile::begin);
        ReadAsFarAsItGoes(file, lock.bits(), kRawPixelBytes);
    }
    return true;
}

// ---- 16-bit BMP files

bool CImportImage::IsBmp16(CFile& file) { return IsBmpOfBits(file, 16); }
bool CImportImage::IsBmp24(CFile& file) { return IsBmpOfBits(file, 24); }
bool CImportImage::IsBmp32(CFile& file) { return IsBmpOfBits(file, 32); }

bool CImportImage::ReadBmp16(CArchive& ar)
{
    uint8_t bytes[BITMAPFILEHEADER::kSize + BITMAPINFOHEADER::kSize];
    if (ReadAsFarAsItGoes(ar, bytes, BITMAPFILEHEADER::kSize) != BITMAPFILEHEADER::kSize)
        return false;
    if (BITMAPFILEHEADER::Read(bytes).bfType != kBitmapFileType)
        return false;
    if (ReadAsFarAsItGoes(ar, bytes + BITMAPFILEHEADER::kSize, BITMAPINFOHEADER::kSize) != BITMAPINFOHEADER::kSize)
        return false;
    const BITMAPINFOHEADER info = BITMAPINFOHEADER::Read(bytes + BITMAPFILEHEADER::kSize);
    if (info.biBitCount != 16 || info.biCompression != BI_RGB)
        return false;
    // The rows follow the 40-byte header directly and the header becomes the
    // image's: a longer header, a colour table or a top-down picture would
    // not match the block, so they are refused.
    if (info.biSize != BITMAPINFOHEADER::kSize || info.biClrUsed != 0 || info.biWidth <= 0 || info.biHeight <= 0 ||
        info.biWidth > 0xFFFF)
        return false;
    const uint64_t stride = oz::dib::StrideFor(16, info.biWidth);
    const uint64_t rowBytes = stride * uint64_t(info.biHeight);
    if (rowBytes > (uint64_t(1) << 31) || DeclaresFarMoreThanItHolds(rowBytes, FileLengthOf(ar)))
        return false;
    if (!Create(16, 0, info.biWidth, info.biHeight))
        return false;
    {
        oz::dib::Locked lock(*this);
        if (!lock.ok()) {
            Free();
            return false;
        }
        std::memcpy(lock.base(), bytes + BITMAPFILEHEADER::kSize, BITMAPINFOHEADER::kSize);
        ReadAsFarAsItGoes(ar, lock.bits(), size_t(rowBytes));
    }
    Set16Bit(true);
    return true;
}

bool CBaseDib::ReadBmp16Into(CArchive& ar)
{
    uint8_t bytes[BITMAPFILEHEADER::kSize + BITMAPINFOHEADER::kSize];
    if (ReadAsFarAsItGoes(ar, bytes, BITMAPFILEHEADER::kSize) != BITMAPFILEHEADER::kSize ||
        BITMAPFILEHEADER::Read(bytes).bfType != kBitmapFileType)
        return false;
    if (ReadAsFarAsItGoes(ar, bytes + BITMAPFILEHEADER::kSize, BITMAPINFOHEADER::kSize) != BITMAPINFOHEADER::kSize)
        return false;
    const BITMAPINFOHEADER info = BITMAPINFOHEADER::Read(bytes + BITMAPFILEHEADER::kSize);
    if (info.biWidth <= 0 || info.biHeight <= 0 || info.biWidth > 0xFFFF)
        return false;
    const uint64_t stride = oz::dib::StrideFor(16, info.biWidth);
    const uint64_t rowBytes = stride * uint64_t(info.biHeight);
    if (DeclaresFarMoreThanItHolds(rowBytes, FileLengthOf(ar)))
        return false;
    if (!Create(16, 0, info.biWidth, info.biHeight))
        return false;
    // Skip the colour entries the header declares.
    if (info.biClrUsed != 0 && info.biSize >= 36) {
        uint64_t skip = uint64_t(info.biClrUsed) * 4;
        uint8_t scratch[4096];
        while (skip > 0) {
            const size_t n = ar.Read(scratch, size_t(std::min<uint64_t>(skip, sizeof scratch)));
            if (n == 0)
                break;
            skip -= n;
        }
    }
    oz::dib::Locked lock(*this);
    if (!lock.ok()) {
        ReleaseBlock();
        return false;
    }
    ReadAsFarAsItGoes(ar, lock.bits(), size_t(rowBytes));
    m_b16Bit = 1;
    return true;
}

// ---- KDI files

CGlobalMemory* CKdi::Load(const QString& path)
{
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    CGlobalMemory* block = nullptr;
    {
        CImageWaitCursor wait;
        CArchive ar(&file, CArchive::load);
        block = ReadKdi(ar);
    }
    if (block)
        CreateDisplayPalette(false, false);
    return block;
}

CGlobalMemory* CKdi::ReadKdi(CArchive& ar)
{
    CFile* file = ar.GetFile();
    if (!file)
        return nullptr;
    const uint64_t length = file->GetLength();
    file->Seek(0, CFile::begin);
    uint8_t head[6] = {0, 0, 0, 0, 0, 0};
    const size_t got = ReadAsFarAsItGoes(*file, head, sizeof head);
    int width = 0, height = 0;
    uint64_t pixelsAt = 0;
    if (got >= 2 && head[0] == 'K' && head[1] == 'D') {
        if (got < 6)
            return nullptr;
        width = oz::dib::Rd16(head + 2);
        height = oz::dib::Rd16(head + 4);
        pixelsAt = 6;
    } else if (length == kKdiHeadless) {
        width = 512;
        height = 512;
    } else {
        return nullptr;
    }
    if (width == 0 || height == 0)
        return nullptr;
    const size_t stride = oz::dib::StrideFor(8, width);
    const uint64_t pixelBytes = uint64_t(width) * uint64_t(height);
    if (DeclaresFarMoreThanItHolds(pixelBytes, length))
        return nullptr;
    const size_t size = 1064 + stride * size_t(height);
    if (!Create(8, 0, width, height)) {
        ShowImageMessage(kTextNotEnoughMemory, kTextReadWriteBmp);
        return nullptr;
    }
    {
        oz::dib::Locked lock(*this);
        uint8_t* base = lock.base();
        if (!lock.ok() || GetSize() != size) {
            Free();
            return nullptr;
        }
        BITMAPINFOHEADER header;
        header.biWidth = width;
        header.biHeight = height;
        header.biBitCount = 8;
        header.biSizeImage = uint32_t(size - 1064);
        header.biClrUsed = 256;
        header.biClrImportant = 256;
        header.Write(base);
        FillGreyEntries(base + BITMAPINFOHEADER::kSize, 256);
        // Rows top first; a short file leaves the remaining rows 0.
        file->Seek(int64_t(pixelsAt), CFile::begin);
        for (int y = 0; y < height; ++y) {
            if (ReadAsFarAsItGoes(*file, lock.row(y), size_t(width)) < size_t(width))
                break;
        }
    }
    return const_cast<CGlobalMemory*>(&GetHandle());
}

// ---- the KDI thumbnail

bool CBaseDib::WriteThumbnail(CFile& file, int left, int top, int right, int bottom) const
{
    oz::dib::Locked lock(*this);
    if (!lock.ok())
        return false;
    const int w = lock.width();
    const int h = lock.height();
    if (w <= 0 || h <= 0)
        return false;
    int W = right - left;
    int H = bottom - top;
    if (W <= 0) {
        left = 0;
        W = w;
    }
    if (H <= 0) {
        top = 0;
        H = h;
    }
    int rows = kThumbnailSize, columns = kThumbnailSize;
    float rowStep = 0, columnStep = 0;
    if (h / H > w / W) {
        columnStep = float(W * 0.01);
        rows = std::min(kThumbnailSize, int(double(H) * 100 / W));
        rowStep = rows > 0 ? float(H) / float(rows) : 0.f;
    } else {
        rowStep = float(H * 0.01);
        columns = std::min(kThumbnailSize, int(double(W) * 100 / H));
        columnStep = columns > 0 ? float(W) / float(columns) : 0.f;
    }

    std::vector<uint8_t> out;
    out.reserve(6 + kThumbnailSize * kThumbnailSize);
    out.insert(out.end(), {'K', 'D', kThumbnailSize, 0, kThumbnailSize, 0});
    uint8_t row[kThumbnailSize];
    std::memset(row, 255, sizeof row);
    const int bpp = lock.bpp();
    int written = 0;
    for (int i = 0; i < rows - 1; ++i, ++written) {
        const int y = top + int(float(i) * rowStep);
        for (int j = 0; j < columns - 1; ++j) {
            const int x = left + int(float(j) * columnStep);
            if (x < 0 || x >= w || y < 0 || y >= h)
                continue;   // a region beyond the picture: the byte keeps its value
            const uint8_t* p = lock.row(y) + size_t(x) * size_t(bpp);
            row[j] = bpp == 2 ? p[1] : p[0];   // 16 bit: the high byte; 24 bit: blue
        }
        out.insert(out.end(), row, row + kThumbnailSize);
    }
    std::memset(row, 255, sizeof row);
    for (; written < kThumbnailSize; ++written)
        out.insert(out.end(), row, row + kThumbnailSize);
    try {
        file.Write(out.data(), out.size());
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::none)
            return false;
    }
    return true;
}

bool CBaseDib::SaveThumbnail(const QString& path, int left, int top, int right, int bottom)
{
    if (path.isEmpty() || IsEmpty())
        return false;
    QString name = path;
    name[name.size() - 1] = QChar('Z');
    // Written beside the image through a temporary file: a failed write
    // leaves any earlier thumbnail as it was.
    return SaveFileSafely(name, [&](CFile& file) {
        if (!WriteThumbnail(file, left, top, right, bottom))
            throw CFileException(CFileException::genericException, name);
    });
}
