/*
 * Forwards one flat set of camera calls to one of two module libraries, chosen by a USB probe.
 * CameraInit and Camera run the probe and store the answer in g_second; the forwarding calls read
 * that value and hand back the chosen library's result unchanged. CameraPlay and
 * CameraSetFrameSpeed add steps of their own for the second generation, and a few calls answer 2
 * by themselves while the first generation is selected. CameraInit comes first in a session, since
 * it both selects the library and opens it. CameraCheckInfo probes without touching the selection.
 */
#include "camera/dispatch/QV318.h"

#include "camera/module_sdk/UsbPresenceProbe.h"
#include "camera/module_sdk/qv318iisdk/QV318IISDK.h"
#include "camera/module_sdk/qv318sdk/QV318SDK.h"

namespace {

// The selected generation: rewritten by every CameraInit and Camera call.
int g_second = 0;

// Product comes before vendor in the probe's arguments, as in CameraCheckInfo. The answer is used
// as a truth value: nonzero selects the second generation, and zero falls back to the first
// without checking that a first-generation camera is there.
int ProbeSecondGeneration()
{
    return CUsbPresenceProbe(0x30A3, 0x0547).Run();
}

}  // namespace

// Probes afresh on each call, so a camera exchanged between two sessions is picked up by the next
// CameraInit. With no second-generation camera the call still goes to the first library, whose own
// failure code then reaches the caller; the dispatch test gets -1 when nothing is attached.
QV318_DISPATCH_API int32_t CameraInit(ModuleFrameCallback callback, int32_t resolutionType, HWND display, HWND notify,
                                int32_t flag)
{
    g_second = ProbeSecondGeneration();
    return g_second ? QV318IICameraInit(callback, resolutionType, display, notify, flag)
                    : QV318CameraInit(callback, resolutionType, display, notify, flag);
}

// Not a plain query: it renews the selection just as CameraInit does, but opens nothing. If the
// attached camera changed while a session was open, later calls, CameraStop and CameraUnInit
// included, go to the newly selected library, so call it before opening.
QV318_DISPATCH_API int32_t Camera(void)
{
    g_second = ProbeSecondGeneration();
    return g_second ? 16 : 10;
}

// The result is not stored in g_second, so a caller may ask for any product and vendor pair during
// a session without redirecting the other calls.
QV318_DISPATCH_API int32_t CameraCheckInfo(uint16_t productId, uint16_t vendorId)
{
    return CUsbPresenceProbe(productId, vendorId).Run();
}

QV318_DISPATCH_API int32_t CameraPlay(void)
{
    if (!g_second)
        return QV318CameraPlay();
    // Sent before streaming starts, on each play. Its result is dropped and the caller sees only
    // what the play call returns. A setting made through CameraSetLongExpPower before CameraPlay
    // is therefore replaced by 1 here.
    QV318IICameraSetLongExpPower(1);
    return QV318IICameraPlay();
}

QV318_DISPATCH_API int32_t CameraStartLongExpTime(void)
{
    // The names differ here: the second generation starts through its restart call with 0, the
    // first through the export of the same name.
    return g_second ? QV318IICameraRestartLongExposure(0) : QV318CameraStartLongExpTime();
}

// The exposure is kept across the change of row time, and a running long
// exposure is cancelled.
QV318_DISPATCH_API int32_t CameraSetFrameSpeed(uint8_t item)
{
    // Answered here without calling the first library; the camera is left as it was.
    if (!g_second)
        return 2;
    uint32_t units = 0;
    // Read before the speed changes and written back after it: the caller's time is in units,
    // while the simulated camera counts rows, so a new row time needs a new row count. In the
    // dispatch test 5 units of 40000 microseconds at a row time of 596 give 200000 / 596 = 335
    // rows.
    QV318IICameraGetExposureTime(&units);
    QV318IICameraSetFrameSpeed(item);
    QV318IICameraSetExposureTime(units);
    QV318IICameraCancelLongExposure(1);
    // The results of the four calls are not passed on; 1 says that the second-generation sequence
    // was run.
    return 1;
}

QV318_DISPATCH_API int32_t SaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length)
{
    return g_second ? QV318IISaveRawFile(fileName, buffer, length) : QV318SaveRawFile(fileName, buffer, length);
}

// Operations only the second generation has.
QV318_DISPATCH_API int32_t CameraGetFrameSpeed(uint8_t* item) { return g_second ? QV318IICameraGetFrameSpeed(item) : 2; }
QV318_DISPATCH_API int32_t CameraSetLongExpPower(int32_t on) { return g_second ? QV318IICameraSetLongExpPower(on) : 2; }
// When the result is 2, *on has not been written, so look at the result before the value.
QV318_DISPATCH_API int32_t CameraGetLongExpPower(int32_t* on) { return g_second ? QV318IICameraGetLongExpPower(on) : 2; }
// No length is passed along, so the caller must supply the full block; the tests use 32 bytes.
QV318_DISPATCH_API int32_t CameraWriteSN(const uint8_t* block32) { return g_second ? QV318IICameraWriteSN(block32) : 2; }
QV318_DISPATCH_API int32_t CameraCheckSN(const uint8_t* block32) { return g_second ? QV318IICameraCheckSN(block32) : 2; }

// Every other export goes to the selected library's export of the same name.
QV318_DISPATCH_API int32_t CameraUnInit(void)
{
    // g_second keeps its value after closing, so a late call still reaches the library that was
    // just closed and not the other one.
    return g_second ? QV318IICameraUnInit() : QV318CameraUnInit();
}
QV318_DISPATCH_API int32_t CameraStop(void)
{
    return g_second ? QV318IICameraStop() : QV318CameraStop();
}
QV318_DISPATCH_API int32_t CameraPause(void)
{
    return g_second ? QV318IICameraPause() : QV318CameraPause();
}
QV318_DISPATCH_API int32_t CameraCaptureFile(const char* baseName, int32_t formats)
{
    return g_second ? QV318IICameraCaptureFile(baseName, formats) : QV318CameraCaptureFile(baseName, formats);
}
QV318_DISPATCH_API int32_t CameraGetImageData(uint8_t* target, uint32_t targetSize)
{
    // The caller owns the buffer. For the 8-bit frames of the dispatch test it holds one byte a
    // pixel, 1360 * 1024 = 1392640.
    return g_second ? QV318IICameraGetImageData(target, targetSize) : QV318CameraGetImageData(target, targetSize);
}
QV318_DISPATCH_API int32_t CameraGetImageSize(int32_t* width, int32_t* height)
{
    return g_second ? QV318IICameraGetImageSize(width, height) : QV318CameraGetImageSize(width, height);
}
QV318_DISPATCH_API int32_t CameraSetDataDataWide(int32_t on)
{
    return g_second ? QV318IICameraSetDataDataWide(on) : QV318CameraSetDataDataWide(on);
}
QV318_DISPATCH_API int32_t CameraGetDataDataWide(int32_t* on)
{
    return g_second ? QV318IICameraGetDataDataWide(on) : QV318CameraGetDataDataWide(on);
}
QV318_DISPATCH_API int32_t CameraSetSnapMode(int32_t mode)
{
    return g_second ? QV318IICameraSetSnapMode(mode) : QV318CameraSetSnapMode(mode);
}
QV318_DISPATCH_API int32_t CameraSetAeState(int32_t on)
{
    return g_second ? QV318IICameraSetAeState(on) : QV318CameraSetAeState(on);
}
QV318_DISPATCH_API int32_t CameraGetAeState(int32_t* on)
{
    return g_second ? QV318IICameraGetAeState(on) : QV318CameraGetAeState(on);
}
QV318_DISPATCH_API int32_t CameraSetAWBState(int32_t on)
{
    return g_second ? QV318IICameraSetAWBState(on) : QV318CameraSetAWBState(on);
}
QV318_DISPATCH_API int32_t CameraGetAWBState(int32_t* on)
{
    return g_second ? QV318IICameraGetAWBState(on) : QV318CameraGetAWBState(on);
}
QV318_DISPATCH_API int32_t CameraSetAeTarget(int32_t target)
{
    return g_second ? QV318IICameraSetAeTarget(target) : QV318CameraSetAeTarget(target);
}
QV318_DISPATCH_API int32_t CameraGetAeTarget(uint8_t* target)
{
    return g_second ? QV318IICameraGetAeTarget(target) : QV318CameraGetAeTarget(target);
}
QV318_DISPATCH_API int32_t CameraSetExposureTime(uint32_t units)
{
    // Takes the same units that CameraGetExposureTime hands out; CameraSetFrameSpeed relies on
    // that when it writes a value back.
    return g_second ? QV318IICameraSetExposureTime(units) : QV318CameraSetExposureTime(units);
}
QV318_DISPATCH_API int32_t CameraGetExposureTime(uint32_t* units)
{
    return g_second ? QV318IICameraGetExposureTime(units) : QV318CameraGetExposureTime(units);
}
QV318_DISPATCH_API int32_t CameraGetRowTime(int32_t* microseconds)
{
    return g_second ? QV318IICameraGetRowTime(microseconds) : QV318CameraGetRowTime(microseconds);
}
QV318_DISPATCH_API int32_t CameraGetFrameTime(int32_t* microseconds)
{
    return g_second ? QV318IICameraGetFrameTime(microseconds) : QV318CameraGetFrameTime(microseconds);
}
QV318_DISPATCH_API int32_t CameraCancelLongExposure(int32_t flag)
{
    // CameraSetFrameSpeed issues the second generation's version of this itself, with 1.
    return g_second ? QV318IICameraCancelLongExposure(flag) : QV318CameraCancelLongExposure(flag);
}
QV318_DISPATCH_API int32_t CameraSetAnalogGain(uint16_t gain)
{
    return g_second ? QV318IICameraSetAnalogGain(gain) : QV318CameraSetAnalogGain(gain);
}
QV318_DISPATCH_API int32_t CameraGetAnalogGain(uint16_t* gain)
{
    return g_second ? QV318IICameraGetAnalogGain(gain) : QV318CameraGetAnalogGain(gain);
}
QV318_DISPATCH_API int32_t CameraSetGain(uint8_t red, uint8_t green, uint8_t blue)
{
    return g_second ? QV318IICameraSetGain(red, green, blue) : QV318CameraSetGain(red, green, blue);
}
QV318_DISPATCH_API int32_t CameraGetGain(uint8_t* red, uint8_t* green, uint8_t* blue)
{
    return g_second ? QV318IICameraGetGain(red, green, blue) : QV318CameraGetGain(red, green, blue);
}
QV318_DISPATCH_API int32_t CameraSetGamma(uint8_t gamma)
{
    return g_second ? QV318IICameraSetGamma(gamma) : QV318CameraSetGamma(gamma);
}
QV318_DISPATCH_API int32_t CameraGetGamma(uint8_t* gamma)
{
    return g_second ? QV318IICameraGetGamma(gamma) : QV318CameraGetGamma(gamma);
}
QV318_DISPATCH_API int32_t CameraSetSaturation(uint8_t saturation)
{
    return g_second ? QV318IICameraSetSaturation(saturation) : QV318CameraSetSaturation(saturation);
}
QV318_DISPATCH_API int32_t CameraGetSaturation(uint8_t* saturation)
{
    return g_second ? QV318IICameraGetSaturation(saturation) : QV318CameraGetSaturation(saturation);
}
QV318_DISPATCH_API int32_t CameraSetContrast(uint8_t contrast)
{
    return g_second ? QV318IICameraSetContrast(contrast) : QV318CameraSetContrast(contrast);
}
QV318_DISPATCH_API int32_t CameraGetContrast(uint8_t* contrast)
{
    return g_second ? QV318IICameraGetContrast(contrast) : QV318CameraGetContrast(contrast);
}
QV318_DISPATCH_API int32_t CameraSetMirror(int32_t axis, int32_t on)
{
    return g_second ? QV318IICameraSetMirror(axis, on) : QV318CameraSetMirror(axis, on);
}
QV318_DISPATCH_API int32_t CameraSetMonochrome(int32_t on)
{
    return g_second ? QV318IICameraSetMonochrome(on) : QV318CameraSetMonochrome(on);
}
QV318_DISPATCH_API int32_t CameraGetMonochrome(int32_t* on)
{
    return g_second ? QV318IICameraGetMonochrome(on) : QV318CameraGetMonochrome(on);
}
QV318_DISPATCH_API int32_t CameraSetTriggerPolarity(int32_t polarity)
{
    return g_second ? QV318IICameraSetTriggerPolarity(polarity) : QV318CameraSetTriggerPolarity(polarity);
}
QV318_DISPATCH_API int32_t CameraSetStrobePolarity(int32_t polarity)
{
    return g_second ? QV318IICameraSetStrobePolarity(polarity) : QV318CameraSetStrobePolarity(polarity);
}
QV318_DISPATCH_API int32_t CameraSetColorEnhancement(int32_t on)
{
    return g_second ? QV318IICameraSetColorEnhancement(on) : QV318CameraSetColorEnhancement(on);
}
QV318_DISPATCH_API int32_t CameraGetColorEnhancement(int32_t* on)
{
    return g_second ? QV318IICameraGetColorEnhancement(on) : QV318CameraGetColorEnhancement(on);
}
QV318_DISPATCH_API int32_t CameraSaveParameter(int32_t set)
{
    return g_second ? QV318IICameraSaveParameter(set) : QV318CameraSaveParameter(set);
}
QV318_DISPATCH_API int32_t CameraReadParameter(int32_t set)
{
    return g_second ? QV318IICameraReadParameter(set) : QV318CameraReadParameter(set);
}
QV318_DISPATCH_API int32_t CameraGetCurrentParameterTeam(uint8_t* set)
{
    return g_second ? QV318IICameraGetCurrentParameterTeam(set) : QV318CameraGetCurrentParameterTeam(set);
}
QV318_DISPATCH_API int32_t CameraSetVideoMessage(uint32_t message)
{
    // The message number is given separately from the window, which CameraInit has already
    // received as notify.
    return g_second ? QV318IICameraSetVideoMessage(message) : QV318CameraSetVideoMessage(message);
}
QV318_DISPATCH_API int32_t CameraStopVideoMessage(void)
{
    return g_second ? QV318IICameraStopVideoMessage() : QV318CameraStopVideoMessage();
}
QV318_DISPATCH_API int32_t CameraSetBlackLevel(uint8_t level)
{
    return g_second ? QV318IICameraSetBlackLevel(level) : QV318CameraSetBlackLevel(level);
}
QV318_DISPATCH_API int32_t CameraGetBlackLevel(uint8_t* level)
{
    return g_second ? QV318IICameraGetBlackLevel(level) : QV318CameraGetBlackLevel(level);
}
QV318_DISPATCH_API int32_t CameraCaptureMemory(uint8_t* target, uint32_t targetSize, uint32_t message)
{
    return g_second ? QV318IICameraCaptureMemory(target, targetSize, message) : QV318CameraCaptureMemory(target, targetSize, message);
}
QV318_DISPATCH_API int32_t CameraGetFps(float* fps)
{
    return g_second ? QV318IICameraGetFps(fps) : QV318CameraGetFps(fps);
}
