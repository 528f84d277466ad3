// The kernel library's 48-byte image record, shared with every caller of its
// C interface. Plain C layout: the record sits at the head of raw frame buffers
// and is written as it stands into raw files.
#ifndef LUMAKERN_CAMIMAGE_H
#define LUMAKERN_CAMIMAGE_H

#include <stdint.h>

#ifndef LUMAKERN_API
#define LUMAKERN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Byte offsets are fixed (see the static_asserts in CamImage.cpp). The two
// address fields are 32 bits wide: on builds with 32-bit pointers they hold the
// address itself; on wider builds they hold a 32-bit reference into the
// library's table of pixel addresses (CamImage.cpp). Read them only through
// ImagePixels / ImageEnd.
typedef struct CamImage {
    char tag[4];            //  0 "QVEZ"
    uint16_t width;         //  4
    uint16_t height;        //  6
    uint8_t bits;           //  8 8 or 16
    uint8_t channels;       //  9 1 or 3
    uint8_t bayerPattern;   // 10 pattern code 0..4
    uint8_t resolution;     // 11 resolution item index
    uint16_t headerLength;  // 12 bytes from the record to the first pixel
    uint16_t rowBytes;      // 14
    uint32_t pixelRef;      // 16 first pixel
    uint32_t endRef;        // 20 end of the pixels
    uint8_t decoded;        // 24
    uint8_t pixelClock;     // 25
    uint16_t gain;          // 26
    uint16_t blackLevel;    // 28
    uint16_t product;       // 30
    uint16_t vendor;        // 32
    uint16_t bcdDevice;     // 34
    float exposure;         // 36
    uint16_t unused;        // 40
    uint16_t mean[3];       // 42, 44, 46
} CamImage;

#ifdef __cplusplus
}

#include <cstddef>

namespace lumakern {

constexpr int kRecordSize = 48;

// Address fields.
LUMAKERN_API uint8_t* ImagePixels(const CamImage* record);
LUMAKERN_API uint8_t* ImageEnd(const CamImage* record);
LUMAKERN_API void SetImagePixels(CamImage* record, uint8_t* pixels);
// width x channels x bits / 8, and that times the height, without 16-bit truncation.
LUMAKERN_API size_t ImageRowBytes(const CamImage* record);
LUMAKERN_API size_t ImageBytes(const CamImage* record);
LUMAKERN_API bool HasImageTag(const CamImage* record);

LUMAKERN_API void FillImageRecord(CamImage* record, int width, int height, int channels, int bits,
                                  int headerLength, uint8_t* pixels, int resolution, int decoded);
LUMAKERN_API CamImage* CreateImageRecord(int width, int height, int bits, int channels, int headerLength,
                                         int resolution);
LUMAKERN_API void FreeImageRecord(CamImage*& record);
LUMAKERN_API void CopyImageRecord(CamImage* destination, const CamImage* source);

// Address <-> 32-bit reference of the address fields (identity on 32-bit builds).
LUMAKERN_API uint32_t AddressToRef(uint8_t* address);
LUMAKERN_API uint8_t* RefToAddress(uint32_t ref);
LUMAKERN_API void ReleaseAddressRef(uint8_t* address);

} // namespace lumakern
#endif

#endif
