// Image file writers of the kernel library: a buffered output stream, the
// abstract writer and its raw, BMP, JPEG, TIFF and PNG writers, the writer
// list chosen from by file-name extension, and the image-format bit set.
#pragma once

#include "camera/kernel/CamImage.h"

#include <cstdio>
#include <string>

namespace lumakern {

// Image-format bit set of the save operations.
enum ImageFormatBits : int {
    kFormatRaw = 1,
    kFormatTiff = 2,
    kFormatPng = 4,
    kFormatJpeg = 8,
    kFormatBmp = 16,
};

// Buffered binary output to one file.
class WBaseStream {
public:
    static constexpr int kBufferSize = 32768;

    WBaseStream() = default;
    WBaseStream(const WBaseStream&) = delete;
    WBaseStream& operator=(const WBaseStream&) = delete;
    virtual ~WBaseStream();
    virtual bool Open(const char* fileName);
    virtual void Close();
    virtual void Flush();
    virtual void FreeBuffer();
    virtual bool AllocateBuffer();

    void PutByte(int value);
    void PutBytes(const void* data, int count);
    void PutWord(int value);
    void PutDWord(uint32_t value);
    long GetPos() const { return m_flushed + m_pos; }
    bool IsOpened() const { return m_opened; }
    // False once a write, flush or close of this file has failed.
    bool Good() const { return !m_failed; }

protected:
    std::FILE* m_file = nullptr;
    bool m_opened = false;
    bool m_failed = false;
    uint8_t* m_buffer = nullptr;
    int m_pos = 0;
    long m_flushed = 0;
};

// Abstract writer: a description naming its extensions and a destination.
class BaseImageEncoder {
public:
    explicit BaseImageEncoder(const char* description) : m_description(description) {}
    virtual ~BaseImageEncoder() = default;
    virtual bool IsFormatSupported(int depth) const { return depth == 8; }
    virtual bool SetDestination(const char* fileName);
    // Writes the record to the destination. The file appears only when it was
    // written completely: the writer fills a temporary file beside it and
    // renames it at the end, and removes it on failure.
    virtual bool WriteImage(const CamImage* record);
    virtual const char* GetDescription() const { return m_description.c_str(); }

protected:
    virtual bool Encode(const char* path, const CamImage& record) = 0;

    std::string m_description;
    std::string m_fileName;
};

class RawEncoder : public BaseImageEncoder {
public:
    RawEncoder() : BaseImageEncoder("(*.raw)") {}
protected:
    bool Encode(const char* path, const CamImage& record) override;
};

class BmpEncoder : public BaseImageEncoder {
public:
    BmpEncoder() : BaseImageEncoder("Windows bitmap (*.bmp;*.dib)") {}
protected:
    bool Encode(const char* path, const CamImage& record) override;
};

class JpegEncoder : public BaseImageEncoder {
public:
    JpegEncoder() : BaseImageEncoder("JPEG files (*.jpeg;*.jpg;*.jpe)") {}
protected:
    bool Encode(const char* path, const CamImage& record) override;
};

class TiffEncoder : public BaseImageEncoder {
public:
    TiffEncoder() : BaseImageEncoder("TIFF Files (*.tiff;*.tif)") {}
    bool IsFormatSupported(int depth) const override { return depth == 8 || depth == 16; }
protected:
    bool Encode(const char* path, const CamImage& record) override;
};

class PngEncoder : public BaseImageEncoder {
public:
    PngEncoder() : BaseImageEncoder("Portable Network Graphics files (*.png)") {}
    bool IsFormatSupported(int depth) const override { return depth == 8 || depth == 16; }
protected:
    bool Encode(const char* path, const CamImage& record) override;
};

// The library's writer list: filled when the library opens, freed when it closes.
void InitImageEncoders();
void FreeImageEncoders();

// Whether the extension of fileName is one of those in a writer's description.
bool DescriptionMatchesExtension(const char* description, const char* fileName);
BaseImageEncoder* FindImageEncoder(const char* fileName);
bool WriteImageFile(const char* fileName, const CamImage* record);
// One file per bit of the format set, named base name + extension, in the order
// raw, JPEG, BMP, PNG, TIFF (withRaw false skips the raw step). True when every
// requested file was written.
bool WriteImageFormats(const CamImage* record, const std::string& baseName, int formats,
                       bool withRaw = true);

} // namespace lumakern
