/* Lumakern, the camera kernel library: its C interface.
 *
 * Every per-camera export takes the device name as its last argument; a name
 * that is not open gives the export's fixed answer (-1 for most). Results:
 * 0 success, -1 not open, -2 argument out of range, -3 I/O failure or refused
 * frame, -4 not supported by the camera, 4 refused 16-bit combination. */
#ifndef LUMAKERN_LUMAKERN_H
#define LUMAKERN_LUMAKERN_H

#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageExports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Library and device list. */
LUMAKERN_API int InitDevice(const char* folder);
/* Saves the current configuration of every open camera and closes them all. Device names and any
   texts obtained from cameras should not be used after it. */
LUMAKERN_API void ExitDevice(void);
/* Call it with a nonzero `arrived` when a device path appears and with 0 when it goes. The name
   returned on arrival is the `device` argument for the other exports. The name returned on removal
   is already closed and serves to tell the user or tidy up. Null means that no camera was opened
   or found. */
LUMAKERN_API const char* DeviceChange(const char* path, unsigned char arrived);
/* Valid numbers for DeviceName run from 0 to this count minus 1. The count may change with each
   DeviceChange, so read it again after one. */
LUMAKERN_API int DeviceCount(void);
/* The numbers follow the sorted names and may shift when a camera comes or goes; keep the name,
   not the number, to refer to a camera. */
LUMAKERN_API const char* DeviceName(int n);
/* Points to the interface identifier used to enumerate cameras; the library keeps the memory. */
LUMAKERN_API const void* DeviceGUID(void);
/* Accepts 1, 2 or 3. The returned text is overwritten by the next call with another valid type. */
LUMAKERN_API const char* VersionInf(int type);

/* Exports with rules of their own. */
LUMAKERN_API int ResumeDevice(const char* device);
/* Does nothing and gives 0 unless DeviceState is 1, so it may be called on a camera that is
   already suspended. */
LUMAKERN_API int SuspendDevice(const char* device);
/* Being unsigned, it has no room for -1: a device that is not open gives 0. */
LUMAKERN_API unsigned int DeviceVersion(const char* device);
LUMAKERN_API int SetResolution(int index, const char* device);
LUMAKERN_API int DecodeRaw2Image(CamImage* raw, unsigned char* output, const char* device);
/* Gives -4 for the product ids 0xE00A and 0xE00C, whatever the value of `on`. */
LUMAKERN_API int SetEdgeInhibition(int on, const char* device);
/* `mode` must be 0, 1 or 2; otherwise the result is -2, even if the device is not open. */
LUMAKERN_API int FluorescenceGuide(int mode, int value, const char* device);
/* A null `fileName` is accepted and treated as an empty name. */
LUMAKERN_API int UpdateFirmware(const char* fileName, const char* device);
/* `channel` is 0, 1 or 2 in all the Ex calls for gamma and stretch. This one returns nothing, so a
   wrong channel has no visible effect. */
LUMAKERN_API void SetGammaEx(int gamma, int channel, const char* device);
LUMAKERN_API int GetGammaEx(int channel, const char* device);
/* The channel stands after the outputs and just before the device name. The outputs are written
   only if the channel is valid and the device is open. */
LUMAKERN_API int GetGammaRangeEx(int* minimum, int* maximum, int* step, int channel, const char* device);
LUMAKERN_API int SetStretchEx(int low, int high, int automatic, int channel, const char* device);
/* `automatic` points to one byte, although SetStretchEx takes the same flag as an int. */
LUMAKERN_API int GetStretchEx(int* low, int* high, unsigned char* automatic, int channel, const char* device);
LUMAKERN_API int GetStretchRangeEx(int* minimum, int* maximum, int* step, int channel, const char* device);
/* Switches automatic exposure off and sets an 8-bit raw depth, contrast 128, saturation 100, no
   flip, no monochrome and gamma 100 on up to three channels, then applies the camera's own
   defaults. Settings made before are lost unless they were saved with SaveConfiguration. */
LUMAKERN_API int SetDefaultConfiguration(const char* device);
/* 0 tells that the camera was found, not that an image was written. */
LUMAKERN_API int SaveImage(const char* baseName, int resolution, const char* device);
LUMAKERN_API int SaveImageEx(const char* baseName, int resolution, int extra, const char* device);
LUMAKERN_API int GetCurrentConfiguration(const char* device);
/* Writes to the folder given to InitDevice. Closing or unplugging a camera saves its current
   configuration too, so this call is for storing under an index of the caller's choice. */
LUMAKERN_API int SaveConfiguration(int index, const char* device);
/* 0 tells that the device is open; it does not report whether a configuration was found under the
   index. */
LUMAKERN_API int LoadConfiguration(int index, const char* device);

/* Exports that call the camera operation of the same name. */
LUMAKERN_API int DeviceState(const char* device);
/* From here to USBBcd a device that is not open gives 0, not -1. */
LUMAKERN_API int RecvMemSize(const char* device);
LUMAKERN_API int DataHeadLen(const char* device);
LUMAKERN_API int DeviceProduct(const char* device);
LUMAKERN_API int DeviceVendor(const char* device);
LUMAKERN_API int DeviceBcd(const char* device);
LUMAKERN_API int USBBcd(const char* device);
LUMAKERN_API int GetResolution(const char* device);
LUMAKERN_API int GetResolutionCount(const char* device);
/* May be null, as for a device that is not open; test it before printing. */
LUMAKERN_API const char* GetResItemName(int index, const char* device);
/* For a device that is not open this and GetResHeight give -2, the same value as an argument out
   of range. */
LUMAKERN_API int GetResWidth(int index, const char* device);
LUMAKERN_API int GetResHeight(int index, const char* device);
LUMAKERN_API int SetPixelclock(int index, const char* device);
LUMAKERN_API int GetPixelclock(const char* device);
LUMAKERN_API int GetPixelclockCount(const char* device);
/* Null for a device that is not open. */
LUMAKERN_API const char* GetPixclkItemName(int index, const char* device);
LUMAKERN_API int GetRawSize(int* width, int* height, const char* device);
LUMAKERN_API int GetRawDepth(const char* device);
LUMAKERN_API int SetRawDepth(int bits, const char* device);
LUMAKERN_API int GetRawDepthState(int clockItem, const char* device);
LUMAKERN_API int GetRawData(unsigned char* buffer, int size, const char* device);
LUMAKERN_API int GetRawDataEx(unsigned char* buffer, int value, int size, const char* device);
LUMAKERN_API int SetAnaloggain(int gain, const char* device);
LUMAKERN_API int GetAnaloggain(const char* device);
LUMAKERN_API int GetAnaloggainRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API int SetExposure(float milliseconds, const char* device);
/* A device that is not open gives -1.0. */
LUMAKERN_API float GetExposure(const char* device);
LUMAKERN_API int GetExposureRange(float* minimum, float* maximum, float* step, const char* device);
LUMAKERN_API int ResetSupport(const char* device);
LUMAKERN_API int ResetDevice(const char* device);
LUMAKERN_API int SetBlacklevel(int level, const char* device);
LUMAKERN_API int GetBlacklevel(const char* device);
LUMAKERN_API int GetBlacklevelRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API int SetRoi(int x, int y, int width, int height, const char* device);
LUMAKERN_API int GetRoi(int* x, int* y, int* width, int* height, const char* device);
LUMAKERN_API int SetRoiState(unsigned char on, const char* device);
LUMAKERN_API int GetRoiState(unsigned char* on, const char* device);
LUMAKERN_API int WriteInf(const unsigned char* buffer, int length, const char* device);
LUMAKERN_API int ReadInf(unsigned char* buffer, int length, const char* device);
LUMAKERN_API int GetEdgeInhibition(int* on, const char* device);
LUMAKERN_API int SetGpio(int line, unsigned char on, const char* device);
LUMAKERN_API int Gpio(int line, int* on, const char* device);
LUMAKERN_API int SetCooled(unsigned char on, const char* device);
LUMAKERN_API int GetCooled(unsigned char* on, const char* device);
LUMAKERN_API int GetTemperature(float* celsius, const char* device);
LUMAKERN_API int SetFilter(int value, const char* device);
LUMAKERN_API int GetFilter(int* value, const char* device);
/* The setters declared void, such as this one, drop the request when the device is not open; the
   matching getter then gives -1. */
LUMAKERN_API void SetGamma(int gamma, const char* device);
LUMAKERN_API int GetGamma(const char* device);
LUMAKERN_API int GetGammaRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API void SetContrast(int contrast, const char* device);
LUMAKERN_API int GetContrast(const char* device);
LUMAKERN_API int GetContrastRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API void SetSaturation(int saturation, const char* device);
LUMAKERN_API int GetSaturation(const char* device);
LUMAKERN_API int GetSaturationRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API void SetChannelGain(int gain0, int gain1, int gain2, const char* device);
LUMAKERN_API int GetChannelGain(int* gain0, int* gain1, int* gain2, const char* device);
LUMAKERN_API int GetChannelGainRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API void SetFlip(int code, const char* device);
LUMAKERN_API int GetFlip(const char* device);
LUMAKERN_API void SetRotate(int code, const char* device);
LUMAKERN_API int GetRotate(const char* device);
LUMAKERN_API void SetMonochrome(unsigned char on, const char* device);
/* Getters with an `on` pointer return a result code and leave the byte unchanged when the device
   is not open. */
LUMAKERN_API int GetMonochrome(unsigned char* on, const char* device);
LUMAKERN_API void SetColorEnhancement(unsigned char on, const char* device);
LUMAKERN_API int GetColorEnhancement(unsigned char* on, const char* device);
LUMAKERN_API void SetAutoExposure(unsigned char on, const char* device);
LUMAKERN_API int GetAutoExposure(unsigned char* on, const char* device);
LUMAKERN_API void SetAETarget(int target, const char* device);
LUMAKERN_API int GetAETarget(const char* device);
LUMAKERN_API int GetAETargetRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API void SetHistogramState(unsigned char on, const char* device);
LUMAKERN_API int GetHistogramState(unsigned char* on, const char* device);
LUMAKERN_API int SetStretch(int low, int high, int automatic, const char* device);
LUMAKERN_API int GetStretch(int* low, int* high, unsigned char* automatic, const char* device);
LUMAKERN_API int GetStretchRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API int SetSharpness(int value, const char* device);
LUMAKERN_API int GetSharpness(const char* device);
LUMAKERN_API int GetSharpnessRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API int SetDenoise(int value, const char* device);
LUMAKERN_API int GetDenoise(const char* device);
LUMAKERN_API int GetDenoiseRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API int SetHDR(int on, const char* device);
LUMAKERN_API int GetHDR(int* on, const char* device);
LUMAKERN_API int SetShiftOperator(int value, const char* device);
LUMAKERN_API int GetShiftOperator(const char* device);
LUMAKERN_API int GetShiftOperatorRange(int* minimum, int* maximum, int* step, const char* device);
LUMAKERN_API void SetFlatfieldState(unsigned char on, const char* device);
LUMAKERN_API int GetFlatfieldState(unsigned char* on, const char* device);
LUMAKERN_API int CalcFlatfield(CamImage* raw, unsigned char mode, const char* device);
/* Gives no sign of failure; use GetDefectCorrectionState to check that the device is open. */
LUMAKERN_API void CalcDefectCorrection(const char* device);
LUMAKERN_API int SetDefectCorrectionState(unsigned char on, const char* device);
LUMAKERN_API int GetDefectCorrectionState(unsigned char* on, const char* device);
LUMAKERN_API void CalcBlackField(const char* device);
LUMAKERN_API int SetBlackFieldState(unsigned char on, const char* device);
LUMAKERN_API int GetBlackFieldState(unsigned char* on, const char* device);
LUMAKERN_API int CalcWhiteBalance(CamImage* raw, const int* rectangle, const char* device);
LUMAKERN_API int GetWhiteBalanceState(unsigned char* on, const char* device);
LUMAKERN_API void SetImageFormat(int bits, const char* device);
LUMAKERN_API int GetImageFormat(int* bits, const char* device);
/* Returns the camera's result for the save, unlike SaveImage and SaveImageEx. A null `baseName` is
   treated as an empty name. */
LUMAKERN_API int SaveFile(CamImage* record, const char* baseName, int bits, const char* device);

#ifdef __cplusplus
}
#endif

#endif
