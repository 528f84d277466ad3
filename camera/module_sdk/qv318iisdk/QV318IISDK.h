// QV318IISDK: the library of the second-generation module camera. Plain C
// exports; every result is an int32_t (2 when there is no session, see each).
// Buffers are the caller's: GetImageData and CaptureMemory take the size of the
// target and copy only when the frame fits (else -2).
#pragma once

#include <stdint.h>

struct HWND__;
typedef struct HWND__* HWND;
typedef int32_t (*ModuleFrameCallback)(uint8_t* image);

#if defined(_WIN32)
#define QV318II_API extern "C" __declspec(dllexport)
#else
#define QV318II_API extern "C" __attribute__((visibility("default")))
#endif

QV318II_API int32_t QV318IICameraInit(ModuleFrameCallback callback, int32_t resolutionType, HWND display,
                                      HWND notify, int32_t flag);
QV318II_API int32_t QV318IICameraUnInit(void);
QV318II_API int32_t QV318IICameraPlay(void);
QV318II_API int32_t QV318IICameraPause(void);
QV318II_API int32_t QV318IICameraStop(void);
QV318II_API int32_t QV318IICameraCaptureFile(const char* baseName, int32_t formats);
QV318II_API int32_t QV318IICameraCaptureMemory(uint8_t* target, uint32_t targetSize, uint32_t message);
QV318II_API int32_t QV318IICameraGetImageData(uint8_t* target, uint32_t targetSize);
QV318II_API int32_t QV318IICameraGetImageSize(int32_t* width, int32_t* height);
QV318II_API int32_t QV318IICameraSetVideoMessage(uint32_t message);
QV318II_API int32_t QV318IICameraStopVideoMessage(void);
QV318II_API int32_t QV318IICameraDisplayEnable(int32_t on);
QV318II_API int32_t QV318IICameraSetAeState(int32_t on);
QV318II_API int32_t QV318IICameraGetAeState(int32_t* on);
QV318II_API int32_t QV318IICameraSetAeTarget(int32_t target);
QV318II_API int32_t QV318IICameraGetAeTarget(uint8_t* target);
QV318II_API int32_t QV318IICameraSetExposureTime(uint32_t units);
QV318II_API int32_t QV318IICameraGetExposureTime(uint32_t* units);
QV318II_API int32_t QV318IICameraCancelLongExposure(int32_t flag);
QV318II_API int32_t QV318IICameraRestartLongExposure(int32_t flag);
QV318II_API int32_t QV318IICameraSetAnalogGain(uint16_t gain);
QV318II_API int32_t QV318IICameraGetAnalogGain(uint16_t* gain);
QV318II_API int32_t QV318IICameraSetGamma(uint8_t gamma);
QV318II_API int32_t QV318IICameraGetGamma(uint8_t* gamma);
QV318II_API int32_t QV318IICameraSetContrast(uint8_t contrast);
QV318II_API int32_t QV318IICameraGetContrast(uint8_t* contrast);
QV318II_API int32_t QV318IICameraSetBlackLevel(uint8_t level);
QV318II_API int32_t QV318IICameraGetBlackLevel(uint8_t* level);
QV318II_API int32_t QV318IICameraSetMirror(int32_t axis, int32_t on);
QV318II_API int32_t QV318IICameraSetFrameSpeed(uint8_t item);
QV318II_API int32_t QV318IICameraGetFrameSpeed(uint8_t* item);
QV318II_API int32_t QV318IICameraSetDataDataWide(int32_t on);
QV318II_API int32_t QV318IICameraGetDataDataWide(int32_t* on);
QV318II_API int32_t QV318IICameraSetColorEnhancement(int32_t on);
QV318II_API int32_t QV318IICameraGetColorEnhancement(int32_t* on);
QV318II_API int32_t QV318IICameraSetLongExpPower(int32_t on);
QV318II_API int32_t QV318IICameraGetLongExpPower(int32_t* on);
QV318II_API int32_t QV318IICameraSaveParameter(int32_t set);
QV318II_API int32_t QV318IICameraReadParameter(int32_t set);
QV318II_API int32_t QV318IICameraGetCurrentParameterTeam(uint8_t* set);
QV318II_API int32_t QV318IICameraGetRowTime(int32_t* microseconds);
QV318II_API int32_t QV318IICameraGetFrameTime(int32_t* microseconds);
QV318II_API int32_t QV318IICameraGetFps(float* fps);
QV318II_API int32_t QV318IICameraCheckInfo(uint16_t productId, uint16_t vendorId);
QV318II_API int32_t QV318IICameraWriteSN(const uint8_t* block32);
QV318II_API int32_t QV318IICameraCheckSN(const uint8_t* block32);
QV318II_API int32_t QV318IISaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length);
QV318II_API int32_t QV318IICameraSetSnapMode(int32_t mode);
QV318II_API int32_t QV318IICameraSetAWBState(int32_t on);
QV318II_API int32_t QV318IICameraGetAWBState(int32_t* on);
QV318II_API int32_t QV318IICameraSetGain(uint8_t red, uint8_t green, uint8_t blue);
QV318II_API int32_t QV318IICameraGetGain(uint8_t* red, uint8_t* green, uint8_t* blue);
QV318II_API int32_t QV318IICameraSetMonochrome(int32_t on);
QV318II_API int32_t QV318IICameraGetMonochrome(int32_t* on);
QV318II_API int32_t QV318IICameraSetSaturation(uint8_t saturation);
QV318II_API int32_t QV318IICameraGetSaturation(uint8_t* saturation);
QV318II_API int32_t QV318IICameraSetStrobePolarity(int32_t polarity);
QV318II_API int32_t QV318IICameraSetTriggerPolarity(int32_t polarity);
