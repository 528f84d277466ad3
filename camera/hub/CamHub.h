// CamHub: the one camera interface of the acquisition program. CamerasGetID
// probes the USB tree for a known camera; CamerasInit opens the module family
// through the dispatch library first, else the kernel family; every later
// call goes to the family chosen. Plain C, int32_t results (-1 when no family
// is chosen). Buffers and texts are the caller's and come with their sizes:
// nothing is copied beyond them.
#pragma once

#include <stdint.h>

// Declares the window handle the way the Windows headers do under strict typing, so this header
// needs no windows.h and also compiles on other platforms.
struct HWND__;
typedef struct HWND__* HWND;
// Receives only a pointer to the image, with no size or sample width; those come from
// CamerasGetImageSize and CamerasGetDataWide.
typedef int32_t (*ModuleFrameCallback)(uint8_t* image);

#if defined(_WIN32)
// C linkage keeps the exported names unmangled, so programs in other languages can load them by
// name; it also rules out overloading these functions.
#define CAMHUB_API extern "C" __declspec(dllexport)
#else
#define CAMHUB_API extern "C" __attribute__((visibility("default")))
#endif

// Answers 1 once a camera is open in either family and -1 otherwise. The display window and flag
// take effect in the module family only.
CAMHUB_API int32_t CamerasInit(ModuleFrameCallback callback, int32_t resolutionItem, HWND display, HWND notify, int32_t flag);
CAMHUB_API int32_t CamerasUnInit(void);
// The family written is 0 for none, 1 for module and 2 for kernel; a null pointer is allowed.
CAMHUB_API int32_t CamerasGetID(int32_t* family);
CAMHUB_API int32_t CamerasPlay(void);
CAMHUB_API int32_t CamerasPause(void);
CAMHUB_API int32_t CamerasStop(void);
// May be called before CamerasInit, in which case it probes for a camera itself.
CAMHUB_API int32_t CamerasSetVideoMessage(uint32_t message);
CAMHUB_API int32_t CamerasDisplayEnable(int32_t on);
CAMHUB_API int32_t CamerasSetSmoothMode(int32_t mode);
// Called with no family chosen, it may briefly open a module camera and leave the module family
// selected.
CAMHUB_API int32_t CamerasGetResCount(int32_t* count);
CAMHUB_API int32_t CamerasGetResItemName(int32_t item, char* text, uint32_t textSize);
// Kernel family only in effect: with a module camera it answers 0, and the resolution is the one
// given to CamerasInit.
CAMHUB_API int32_t CamerasSetRes(int32_t item);
CAMHUB_API int32_t CamerasGetRes(uint8_t* item);
CAMHUB_API int32_t CamerasGetFrameCount(int32_t* count);
CAMHUB_API int32_t CamerasGetFrameItemName(int32_t item, char* text, uint32_t textSize);
CAMHUB_API int32_t CamerasSetFrameSpeed(int32_t item);
CAMHUB_API int32_t CamerasGetFrameSpeed(uint8_t* item);
CAMHUB_API int32_t CamerasGetImageSize(int32_t* width, int32_t* height);
// sixteenBit is written in the module family only, so give it a value beforehand.
CAMHUB_API int32_t CamerasGetImageData(uint8_t* buffer, uint32_t bufferSize, int32_t* sixteenBit);
// The buffer needs three bytes per pixel. In the module family, 0 means no valid image size and -2
// a missing or too small buffer, or no memory for the working copy.
CAMHUB_API int32_t CamerasGetImageDataRGB24(uint8_t* buffer, uint32_t bufferSize);
// Has no module counterpart and answers -1 in that family.
CAMHUB_API int32_t CamerasGetImageDataRGB48(uint8_t* buffer, uint32_t bufferSize);
CAMHUB_API int32_t CamerasDecode(const uint8_t* raw, uint8_t* output, int32_t width, int32_t height, int32_t sixteenBit);
CAMHUB_API int32_t CamerasCaptureFile(const char* baseName, int32_t formats, int32_t resolutionItem);
CAMHUB_API int32_t CamerasCaptureMemory(uint8_t* buffer, uint32_t bufferSize, uint32_t message);
// Answers 1 or 0 and works without any camera.
CAMHUB_API int32_t CamerasSaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length);
CAMHUB_API int32_t CamerasSetExposureTimeMS(float ms);
CAMHUB_API int32_t CamerasGetExposureTimeMS(float* ms);
// Units follow the family's own query; the step is 1 for a module camera and 40 for a kernel one.
CAMHUB_API int32_t CamerasGetExposureTimeRange(float* minimum, float* maximum, float* step);
CAMHUB_API int32_t CamerasCancelLongExposure(int32_t argument);
CAMHUB_API int32_t CamerasSetAeState(int32_t on);
CAMHUB_API int32_t CamerasGetAeState(int32_t* on);
CAMHUB_API int32_t CamerasGetAeTargetRange(int32_t* minimum, int32_t* maximum, int32_t* step);
CAMHUB_API int32_t CamerasSetAeTarget(int32_t target);
CAMHUB_API int32_t CamerasGetAeTarget(uint8_t* target);
CAMHUB_API int32_t CamerasGetAnalogGainRange(int32_t* minimum, int32_t* maximum, int32_t* step);
CAMHUB_API int32_t CamerasSetAnalogGain(int32_t gain);
CAMHUB_API int32_t CamerasGetAnalogGain(uint16_t* gain);
CAMHUB_API int32_t CamerasGetBlackLevelRange(int32_t* minimum, int32_t* maximum, int32_t* step);
CAMHUB_API int32_t CamerasSetBlackLevel(int32_t level);
CAMHUB_API int32_t CamerasGetBlackLevel(int32_t* level);
CAMHUB_API int32_t CamerasGetGammaRange(int32_t* minimum, int32_t* maximum, int32_t* step);
CAMHUB_API int32_t CamerasSetGamma(int32_t gamma);
CAMHUB_API int32_t CamerasGetGamma(uint8_t* gamma);
CAMHUB_API int32_t CamerasGetContrastRange(int32_t* minimum, int32_t* maximum, int32_t* step);
CAMHUB_API int32_t CamerasSetContrast(int32_t contrast);
CAMHUB_API int32_t CamerasGetContrast(uint8_t* contrast);
CAMHUB_API int32_t CamerasGetGainRange(int32_t* minimum, int32_t* maximum, int32_t* step);
// Answers -1 in the module family, although CamerasGetGainRange works there through the kernel
// session.
CAMHUB_API int32_t CamerasSetGain(int32_t gain1, int32_t gain2, int32_t gain3);
CAMHUB_API int32_t CamerasGetGain(int32_t* gain1, int32_t* gain2, int32_t* gain3);
CAMHUB_API int32_t CamerasWhiteBalance(void);
CAMHUB_API int32_t CamerasGetAWBState(int32_t* on);
CAMHUB_API int32_t CamerasGetSaturationRange(int32_t* minimum, int32_t* maximum, int32_t* step);
CAMHUB_API int32_t CamerasSetSaturation(int32_t saturation);
CAMHUB_API int32_t CamerasGetSaturation(uint8_t* saturation);
CAMHUB_API int32_t CamerasSetColorEnhancement(int32_t on);
CAMHUB_API int32_t CamerasGetColorEnhancement(int32_t* on);
CAMHUB_API int32_t CamerasSetMirror(int32_t axis, int32_t on);
// on receives 0 or the axis's flag bit, 1 for axis 0 and 2 for axis 1; other axes give -5.
CAMHUB_API int32_t CamerasGetMirror(int32_t axis, int32_t* on);
CAMHUB_API int32_t CamerasSetMonochrome(int32_t on);
CAMHUB_API int32_t CamerasGetMonochrome(int32_t* on);
CAMHUB_API int32_t CamerasSetDataWide(int32_t on);
CAMHUB_API int32_t CamerasGetDataWide(int32_t* on);
CAMHUB_API int32_t CamerasSaveParameter(int32_t set);
CAMHUB_API int32_t CamerasReadParameter(int32_t set);
CAMHUB_API int32_t CamerasGetCurrentParameterTeam(uint8_t* set);
CAMHUB_API int32_t CamerasSetDefault(void);
CAMHUB_API int32_t CamerasCorrectionDead(void);
CAMHUB_API int32_t CamerasSetEdgeInhibition(int32_t on);
CAMHUB_API int32_t CamerasGetEdgeInhibition(int32_t* on);
CAMHUB_API int32_t CamerasSetCooled(int32_t on);
CAMHUB_API int32_t CamerasGetCooled(int32_t* on);
CAMHUB_API int32_t CamerasGetTemperature(float* celsius);
CAMHUB_API int32_t CamerasWriteInf(const uint8_t* block, int32_t length);
// For a module camera the buffer is input, holding the block to compare; for a kernel camera it is
// output and must hold the length asked for, up to 512 bytes.
CAMHUB_API int32_t CamerasReadInf(uint8_t* buffer, int32_t length);
