// QV318SDK: the library of the first-generation module camera. Plain C
// exports; every result is an int32_t (-1 without a session, 0 while stopped, see each).
// Buffers are the caller's: GetImageData and CaptureMemory take the size of the
// target and copy only when the frame fits (else -2).
#pragma once

#include <stdint.h>

// The same tag and typedef that the Windows headers use for HWND, so this header can stand beside
// them or do without them.
struct HWND__;
typedef struct HWND__* HWND;
// Init accepts a null callback; frames can then be fetched with QV318CameraGetImageData.
typedef int32_t (*ModuleFrameCallback)(uint8_t* image);

#if defined(_WIN32)
// The extern "C" inside the macro keeps the names unmangled, so a program can look them up by
// their plain names at run time.
#define QV318_API extern "C" __declspec(dllexport)
#else
#define QV318_API extern "C" __attribute__((visibility("default")))
#endif

// Resolution type 0 gives 1360 x 1024 pixels; type 1 gives 680 x 512, each pixel the sum of 2 x 2.
// The flag changes the sensor clock: the row time is 125 microseconds with 0 and 358 with 1. The
// notify window receives the frame and capture messages.
QV318_API int32_t QV318CameraInit(ModuleFrameCallback callback, int32_t resolutionType, HWND display,
                                      HWND notify, int32_t flag);
QV318_API int32_t QV318CameraUnInit(void);
QV318_API int32_t QV318CameraPlay(void);
QV318_API int32_t QV318CameraPause(void);
QV318_API int32_t QV318CameraStop(void);
// The base name carries no extension: formats 1 | 2 | 4 together write .RAW, .bmp and .jpg files.
QV318_API int32_t QV318CameraCaptureFile(const char* baseName, int32_t formats);
// A result of 1 means the capture was accepted. The target has to stay valid until the message
// arrives, and only then holds the picture.
QV318_API int32_t QV318CameraCaptureMemory(uint8_t* target, uint32_t targetSize, uint32_t message);
// A full-size frame needs 1360 * 1024 = 1392640 bytes, and twice that with 16-bit samples.
QV318_API int32_t QV318CameraGetImageData(uint8_t* target, uint32_t targetSize);
QV318_API int32_t QV318CameraGetImageSize(int32_t* width, int32_t* height);
QV318_API int32_t QV318CameraSetVideoMessage(uint32_t message);
QV318_API int32_t QV318CameraStopVideoMessage(void);
QV318_API int32_t QV318CameraSetAeState(int32_t on);
QV318_API int32_t QV318CameraGetAeState(int32_t* on);
QV318_API int32_t QV318CameraSetAeTarget(int32_t target);
QV318_API int32_t QV318CameraGetAeTarget(uint8_t* target);
// One unit is 40 ms. At a row time of 125 microseconds, 2 units become 80000 / 125 = 640 rows.
QV318_API int32_t QV318CameraSetExposureTime(uint32_t units);
QV318_API int32_t QV318CameraGetExposureTime(uint32_t* units);
QV318_API int32_t QV318CameraCancelLongExposure(int32_t flag);
QV318_API int32_t QV318CameraStartLongExpTime(void);
QV318_API int32_t QV318CameraSetAnalogGain(uint16_t gain);
QV318_API int32_t QV318CameraGetAnalogGain(uint16_t* gain);
QV318_API int32_t QV318CameraSetGamma(uint8_t gamma);
QV318_API int32_t QV318CameraGetGamma(uint8_t* gamma);
QV318_API int32_t QV318CameraSetContrast(uint8_t contrast);
QV318_API int32_t QV318CameraGetContrast(uint8_t* contrast);
QV318_API int32_t QV318CameraSetBlackLevel(uint8_t level);
QV318_API int32_t QV318CameraGetBlackLevel(uint8_t* level);
QV318_API int32_t QV318CameraSetMirror(int32_t axis, int32_t on);
QV318_API int32_t QV318CameraSetFrameSpeed(uint8_t item);
QV318_API int32_t QV318CameraSetDataDataWide(int32_t on);
QV318_API int32_t QV318CameraGetDataDataWide(int32_t* on);
QV318_API int32_t QV318CameraSetColorEnhancement(int32_t on);
QV318_API int32_t QV318CameraGetColorEnhancement(int32_t* on);
// Sets are numbered from 0: set 0 is stored in section setupa, set 1 in setupb and so on.
QV318_API int32_t QV318CameraSaveParameter(int32_t set);
QV318_API int32_t QV318CameraReadParameter(int32_t set);
QV318_API int32_t QV318CameraGetCurrentParameterTeam(uint8_t* set);
QV318_API int32_t QV318CameraGetRowTime(int32_t* microseconds);
QV318_API int32_t QV318CameraGetFrameTime(int32_t* microseconds);
QV318_API int32_t QV318CameraGetFps(float* fps);
QV318_API int32_t QV318CameraCheckInfo(uint16_t productId, uint16_t vendorId);
QV318_API int32_t QV318SaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length);
QV318_API int32_t QV318CameraSetSnapMode(int32_t mode);
QV318_API int32_t QV318CameraSetAWBState(int32_t on);
QV318_API int32_t QV318CameraGetAWBState(int32_t* on);
QV318_API int32_t QV318CameraSetGain(uint8_t red, uint8_t green, uint8_t blue);
QV318_API int32_t QV318CameraGetGain(uint8_t* red, uint8_t* green, uint8_t* blue);
QV318_API int32_t QV318CameraSetMonochrome(int32_t on);
QV318_API int32_t QV318CameraGetMonochrome(int32_t* on);
QV318_API int32_t QV318CameraSetSaturation(uint8_t saturation);
QV318_API int32_t QV318CameraGetSaturation(uint8_t* saturation);
QV318_API int32_t QV318CameraSetStrobePolarity(int32_t polarity);
QV318_API int32_t QV318CameraSetTriggerPolarity(int32_t polarity);
