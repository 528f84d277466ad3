// QV318: the dispatch library of the module cameras. Its Camera* exports go to
// the second-generation library when a module camera with vendor 0x0547 and
// product 0x30A3 is attached (CameraInit and Camera probe for it and remember
// the answer), else to the first-generation library. Plain C, int32_t results.
#pragma once

#include <stdint.h>

// Declares the handle as a pointer to an incomplete struct, the same shape the Windows headers
// use, so callers need not include them for this one type.
struct HWND__;
typedef struct HWND__* HWND;
// The tests pass nullptr for this and learn of frames through the window message instead.
typedef int32_t (*ModuleFrameCallback)(uint8_t* image);

#if defined(_WIN32)
// Used on declarations and definitions alike. C linkage keeps the exported names unmangled, so
// they can be looked up by their plain names.
#define QV318_DISPATCH_API extern "C" __declspec(dllexport)
#else
// Default visibility keeps the exports reachable even when the library is built with hidden
// symbols.
#define QV318_DISPATCH_API extern "C" __attribute__((visibility("default")))
#endif

// Call this before the forwarding calls: until a probe has run, they go to the first generation.
// The tests get 1 for an opened camera and -1 when none is found.
QV318_DISPATCH_API int32_t CameraInit(ModuleFrameCallback callback, int32_t resolutionType, HWND display, HWND notify,
                                int32_t flag);
// 16 when the second generation is attached (and selected), else 10.
QV318_DISPATCH_API int32_t Camera(void);
// Nonzero when such a device is attached. Mind the order, product before vendor; swapped arguments
// compile without complaint.
QV318_DISPATCH_API int32_t CameraCheckInfo(uint16_t productId, uint16_t vendorId);
QV318_DISPATCH_API int32_t CameraPlay(void);
QV318_DISPATCH_API int32_t CameraStartLongExpTime(void);
// Gives 2 on the first generation and 1 after the change on the second, where the exposure time in
// units stays the same.
QV318_DISPATCH_API int32_t CameraSetFrameSpeed(uint8_t item);
// This and the four calls below give 2 on the first generation and then leave their pointers
// unread and unwritten.
QV318_DISPATCH_API int32_t CameraGetFrameSpeed(uint8_t* item);
QV318_DISPATCH_API int32_t CameraSetLongExpPower(int32_t on);
QV318_DISPATCH_API int32_t CameraGetLongExpPower(int32_t* on);
QV318_DISPATCH_API int32_t CameraWriteSN(const uint8_t* block32);
// Gives 1 when the block matches the one written and 0 when it differs; the test changes only the
// last byte to get 0.
QV318_DISPATCH_API int32_t CameraCheckSN(const uint8_t* block32);
QV318_DISPATCH_API int32_t SaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length);
// Closes the session but keeps the selection.
QV318_DISPATCH_API int32_t CameraUnInit(void);
QV318_DISPATCH_API int32_t CameraStop(void);
QV318_DISPATCH_API int32_t CameraPause(void);
QV318_DISPATCH_API int32_t CameraCaptureFile(const char* baseName, int32_t formats);
// targetSize is in bytes; ask CameraGetImageSize for the dimensions first.
QV318_DISPATCH_API int32_t CameraGetImageData(uint8_t* target, uint32_t targetSize);
QV318_DISPATCH_API int32_t CameraGetImageSize(int32_t* width, int32_t* height);
QV318_DISPATCH_API int32_t CameraSetDataDataWide(int32_t on);
QV318_DISPATCH_API int32_t CameraGetDataDataWide(int32_t* on);
QV318_DISPATCH_API int32_t CameraSetSnapMode(int32_t mode);
QV318_DISPATCH_API int32_t CameraSetAeState(int32_t on);
QV318_DISPATCH_API int32_t CameraGetAeState(int32_t* on);
QV318_DISPATCH_API int32_t CameraSetAWBState(int32_t on);
QV318_DISPATCH_API int32_t CameraGetAWBState(int32_t* on);
QV318_DISPATCH_API int32_t CameraSetAeTarget(int32_t target);
QV318_DISPATCH_API int32_t CameraGetAeTarget(uint8_t* target);
// The simulated camera in the tests turns one unit into 40000 microseconds.
QV318_DISPATCH_API int32_t CameraSetExposureTime(uint32_t units);
QV318_DISPATCH_API int32_t CameraGetExposureTime(uint32_t* units);
QV318_DISPATCH_API int32_t CameraGetRowTime(int32_t* microseconds);
QV318_DISPATCH_API int32_t CameraGetFrameTime(int32_t* microseconds);
QV318_DISPATCH_API int32_t CameraCancelLongExposure(int32_t flag);
QV318_DISPATCH_API int32_t CameraSetAnalogGain(uint16_t gain);
QV318_DISPATCH_API int32_t CameraGetAnalogGain(uint16_t* gain);
QV318_DISPATCH_API int32_t CameraSetGain(uint8_t red, uint8_t green, uint8_t blue);
QV318_DISPATCH_API int32_t CameraGetGain(uint8_t* red, uint8_t* green, uint8_t* blue);
QV318_DISPATCH_API int32_t CameraSetGamma(uint8_t gamma);
QV318_DISPATCH_API int32_t CameraGetGamma(uint8_t* gamma);
QV318_DISPATCH_API int32_t CameraSetSaturation(uint8_t saturation);
QV318_DISPATCH_API int32_t CameraGetSaturation(uint8_t* saturation);
QV318_DISPATCH_API int32_t CameraSetContrast(uint8_t contrast);
QV318_DISPATCH_API int32_t CameraGetContrast(uint8_t* contrast);
QV318_DISPATCH_API int32_t CameraSetMirror(int32_t axis, int32_t on);
QV318_DISPATCH_API int32_t CameraSetMonochrome(int32_t on);
QV318_DISPATCH_API int32_t CameraGetMonochrome(int32_t* on);
QV318_DISPATCH_API int32_t CameraSetTriggerPolarity(int32_t polarity);
QV318_DISPATCH_API int32_t CameraSetStrobePolarity(int32_t polarity);
QV318_DISPATCH_API int32_t CameraSetColorEnhancement(int32_t on);
QV318_DISPATCH_API int32_t CameraGetColorEnhancement(int32_t* on);
QV318_DISPATCH_API int32_t CameraSaveParameter(int32_t set);
QV318_DISPATCH_API int32_t CameraReadParameter(int32_t set);
QV318_DISPATCH_API int32_t CameraGetCurrentParameterTeam(uint8_t* set);
// The tests set this after CameraInit and before CameraPlay, so that the first frames are already
// announced.
QV318_DISPATCH_API int32_t CameraSetVideoMessage(uint32_t message);
QV318_DISPATCH_API int32_t CameraStopVideoMessage(void);
QV318_DISPATCH_API int32_t CameraSetBlackLevel(uint8_t level);
QV318_DISPATCH_API int32_t CameraGetBlackLevel(uint8_t* level);
QV318_DISPATCH_API int32_t CameraCaptureMemory(uint8_t* target, uint32_t targetSize, uint32_t message);
QV318_DISPATCH_API int32_t CameraGetFps(float* fps);
