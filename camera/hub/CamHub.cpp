#include "camera/hub/CamHub.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "camera/dispatch/QV318.h"
#include "camera/module_sdk/ModuleCameraTypes.h"
#include "camera/module_sdk/UsbPresenceProbe.h"

namespace {

enum Family { NoFamily = 0, ModuleFamily = 1, KernelFamily = 2 };

// Process-wide state; the caller calls from one thread.
int g_family = NoFamily;
int g_moduleOpen = 0;
int g_smoothingRequested = 0;

// The kernel-library session is not part of this hub yet: every export that
// routes to it answers as when the session cannot be created.
constexpr int32_t kNoKernelSession = -1;

const char* const kResolutionNames[3] = {"1360 X 1024", "680 X 512(2*2bin)", "340 X 256(4*4bin)"};
const char* const kFrameSpeedNames[5] = {"12.5fps", "6.25fps", "3.13fps", "1.56fps", "0.78fps"};

// Copies a text with its terminating zero, cut to the caller's size (still terminated).
void CopyName(const char* name, char* text, uint32_t textSize)
{
    if (!text || textSize == 0)
        return;
    const size_t n = std::min<size_t>(std::strlen(name), textSize - 1);
    std::memcpy(text, name, n);
    text[n] = '\0';
}

int32_t Range(int32_t* minimum, int32_t* maximum, int32_t* step, int32_t lo, int32_t hi, int32_t st)
{
    if (minimum)
        *minimum = lo;
    if (maximum)
        *maximum = hi;
    if (step)
        *step = st;
    return 1;
}

bool Module() { return g_family == ModuleFamily; }

// The 32-byte block the module library compares or writes, from a caller's
// block of `length` bytes (a shorter block is padded with zeros).
void InformationBlock(const uint8_t* block, int32_t length, uint8_t (&out)[32])
{
    std::memset(out, 0, sizeof out);
    if (block && length > 0)
        std::memcpy(out, block, size_t(std::min<int32_t>(length, 32)));
}

}  // namespace

// ---------------------------------------------------------------- session and streaming

CAMHUB_API int32_t CamerasInit(ModuleFrameCallback callback, int32_t resolutionItem, HWND display, HWND notify,
                               int32_t flag)
{
    if (CameraInit(callback, resolutionItem & 0xFF, display, notify, flag) == 1) {
        g_moduleOpen = 1;
        g_family = ModuleFamily;
        CameraSetVideoMessage(kCameraFrameMessage);
        return 1;
    }
    return kNoKernelSession;
}

CAMHUB_API int32_t CamerasUnInit(void)
{
    if (g_family == ModuleFamily) {
        g_moduleOpen = 0;
        g_family = NoFamily;
        return CameraUnInit();
    }
    g_moduleOpen = 0;
    if (g_family == KernelFamily) {
        g_family = NoFamily;
        return 1;
    }
    return -1;
}

CAMHUB_API int32_t CamerasGetID(int32_t* family)
{
    CUsbFamilyProbe probe;
    g_family = probe.Run();
    g_smoothingRequested = probe.Smoothing();
    if (family)
        *family = g_family;
    return 1;
}

CAMHUB_API int32_t CamerasPlay(void) { return Module() ? CameraPlay() : -1; }
CAMHUB_API int32_t CamerasPause(void) { return Module() ? CameraPause() : -1; }
CAMHUB_API int32_t CamerasStop(void) { return Module() ? CameraStop() : -1; }

CAMHUB_API int32_t CamerasSetVideoMessage(uint32_t message)
{
    if (Module())
        return CameraSetVideoMessage(message);
    if (g_family == NoFamily) {
        CamerasGetID(nullptr);
        if (g_family == NoFamily)
            return -1;
    }
    return kNoKernelSession;
}

CAMHUB_API int32_t CamerasDisplayEnable(int32_t) { return g_family == NoFamily ? -1 : kNoKernelSession; }
CAMHUB_API int32_t CamerasSetSmoothMode(int32_t) { return g_family == NoFamily ? -1 : kNoKernelSession; }

// ---------------------------------------------------------------- resolution, frame speed, size

CAMHUB_API int32_t CamerasGetResCount(int32_t* count)
{
    if (Module()) {
        if (count)
            *count = 3;
        return 1;
    }
    if (g_family == NoFamily) {
        if (count)
            *count = 0;
        if (CameraInit(nullptr, 0, nullptr, nullptr, 0) == 1) {
            if (count)
                *count = 3;
            g_family = ModuleFamily;
            return CameraUnInit();
        }
    }
    return kNoKernelSession;
}

CAMHUB_API int32_t CamerasGetResItemName(int32_t item, char* text, uint32_t textSize)
{
    if (!Module())
        return kNoKernelSession;
    CopyName(kResolutionNames[(item >= 0 && item < 3) ? item : 0], text, textSize);
    return 1;
}

CAMHUB_API int32_t CamerasSetRes(int32_t) { return Module() ? 0 : kNoKernelSession; }
CAMHUB_API int32_t CamerasGetRes(uint8_t*) { return Module() ? 0 : kNoKernelSession; }

CAMHUB_API int32_t CamerasGetFrameCount(int32_t* count)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    if (count)
        *count = 5;
    return 1;
}

CAMHUB_API int32_t CamerasGetFrameItemName(int32_t item, char* text, uint32_t textSize)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    CopyName(kFrameSpeedNames[(item >= 0 && item < 5) ? item : 1], text, textSize);
    return 1;
}

CAMHUB_API int32_t CamerasSetFrameSpeed(int32_t item)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    return CameraSetFrameSpeed(static_cast<uint8_t>(item));
}

CAMHUB_API int32_t CamerasGetFrameSpeed(uint8_t* item)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    return CameraGetFrameSpeed(item);
}

CAMHUB_API int32_t CamerasGetImageSize(int32_t* width, int32_t* height)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    return CameraGetImageSize(width, height);
}

// ---------------------------------------------------------------- frames and files

CAMHUB_API int32_t CamerasGetImageData(uint8_t* buffer, uint32_t bufferSize, int32_t* sixteenBit)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    const int32_t result = CameraGetImageData(buffer, bufferSize);
    int32_t wide = 0;
    CameraGetDataDataWide(&wide);
    if (sixteenBit)
        *sixteenBit = wide;
    return result;
}

CAMHUB_API int32_t CamerasGetImageDataRGB24(uint8_t* buffer, uint32_t bufferSize)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    int32_t width = 0, height = 0, wide = 0;
    CameraGetImageSize(&width, &height);
    CameraGetDataDataWide(&wide);
    if (width <= 0 || height <= 0)
        return 0;
    const size_t pixels = size_t(width) * size_t(height);
    if (!buffer || bufferSize < 3 * pixels)
        return -2;
    const size_t bytesPerSample = wide ? 2 : 1;
    std::vector<uint8_t> frame;
    try {
        frame.resize(bytesPerSample * pixels);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    const int32_t result = CameraGetImageData(frame.data(), uint32_t(frame.size()));
    // The last row of the frame first; grey as three equal bytes (the high
    // byte of a 16-bit sample).
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = frame.data() + size_t(height - 1 - y) * size_t(width) * bytesPerSample;
        uint8_t* dst = buffer + size_t(y) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = wide ? src[2 * size_t(x) + 1] : src[x];
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
        }
    }
    return result;
}

CAMHUB_API int32_t CamerasGetImageDataRGB48(uint8_t*, uint32_t)
{
    return Module() || g_family == NoFamily ? -1 : kNoKernelSession;
}

CAMHUB_API int32_t CamerasDecode(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t)
{
    return g_family == NoFamily ? -1 : kNoKernelSession;
}

CAMHUB_API int32_t CamerasCaptureFile(const char* baseName, int32_t formats, int32_t)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    return CameraCaptureFile(baseName, formats);
}

CAMHUB_API int32_t CamerasCaptureMemory(uint8_t* buffer, uint32_t bufferSize, uint32_t message)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    return CameraCaptureMemory(buffer, bufferSize, message);
}

CAMHUB_API int32_t CamerasSaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length)
{
    if (!fileName || (!buffer && length > 0))
        return 0;
    std::FILE* f = std::fopen(fileName, "wb");
    if (!f)
        return 0;
    bool ok = length == 0 || std::fwrite(buffer, 1, length, f) == length;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::remove(fileName);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- exposure and gains

#define MODULE_OR_KERNEL(call) \
    do { \
        if (Module()) \
            return (call); \
        return g_family == NoFamily ? -1 : kNoKernelSession; \
    } while (0)

#define MODULE_RANGE(lo, hi, st) \
    do { \
        if (Module()) \
            return Range(minimum, maximum, step, lo, hi, st); \
        return g_family == NoFamily ? -1 : kNoKernelSession; \
    } while (0)

#define KERNEL_ONLY() \
    do { \
        if (Module() || g_family == NoFamily) \
            return -1; \
        return kNoKernelSession; \
    } while (0)

#define THROUGH_KERNEL_SESSION() \
    do { \
        return g_family == NoFamily ? -1 : kNoKernelSession; \
    } while (0)

CAMHUB_API int32_t CamerasSetExposureTimeMS(float ms)
{
    // Units of 40 ms, truncated; a negative or huge time stays in range.
    const double units = std::clamp(double(ms) * 0.025, 0.0, 4294967295.0);
    MODULE_OR_KERNEL(CameraSetExposureTime(static_cast<uint32_t>(units)));
}

CAMHUB_API int32_t CamerasGetExposureTimeMS(float* ms)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    uint32_t units = 0;
    const int32_t result = CameraGetExposureTime(&units);
    if (ms)
        *ms = float(units) * 40.0f;
    return result;
}

CAMHUB_API int32_t CamerasGetExposureTimeRange(float* minimum, float* maximum, float* step)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    int32_t rowTime = 0;
    CameraGetRowTime(&rowTime);
    const uint32_t perUnit = rowTime > 0 ? 40000u / uint32_t(rowTime) : 0;
    if (minimum)
        *minimum = 1.0f;
    if (maximum)
        *maximum = perUnit ? float(4373460u / perUnit) : 0.0f;
    if (step)
        *step = 1.0f;
    return 1;
}

CAMHUB_API int32_t CamerasCancelLongExposure(int32_t argument) { MODULE_OR_KERNEL(CameraCancelLongExposure(argument)); }
CAMHUB_API int32_t CamerasSetAeState(int32_t on) { MODULE_OR_KERNEL(CameraSetAeState(on)); }
CAMHUB_API int32_t CamerasGetAeState(int32_t* on) { MODULE_OR_KERNEL(CameraGetAeState(on)); }
CAMHUB_API int32_t CamerasGetAeTargetRange(int32_t* minimum, int32_t* maximum, int32_t* step) { MODULE_RANGE(40, 180, 1); }
CAMHUB_API int32_t CamerasSetAeTarget(int32_t target) { MODULE_OR_KERNEL(CameraSetAeTarget(target)); }
CAMHUB_API int32_t CamerasGetAeTarget(uint8_t* target) { MODULE_OR_KERNEL(CameraGetAeTarget(target)); }
CAMHUB_API int32_t CamerasGetAnalogGainRange(int32_t* minimum, int32_t* maximum, int32_t* step) { MODULE_RANGE(1, 1023, 1); }
CAMHUB_API int32_t CamerasSetAnalogGain(int32_t gain) { MODULE_OR_KERNEL(CameraSetAnalogGain(static_cast<uint16_t>(std::clamp(gain, 0, 0xFFFF)))); }
CAMHUB_API int32_t CamerasGetAnalogGain(uint16_t* gain) { MODULE_OR_KERNEL(CameraGetAnalogGain(gain)); }
CAMHUB_API int32_t CamerasGetBlackLevelRange(int32_t* minimum, int32_t* maximum, int32_t* step) { MODULE_RANGE(0, 255, 1); }
CAMHUB_API int32_t CamerasSetBlackLevel(int32_t level) { MODULE_OR_KERNEL(CameraSetBlackLevel(static_cast<uint8_t>(level))); }

CAMHUB_API int32_t CamerasGetBlackLevel(int32_t* level)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    uint8_t byte = 0;
    const int32_t result = CameraGetBlackLevel(&byte);
    if (level && result == 1)
        *level = byte;
    return result;
}

CAMHUB_API int32_t CamerasGetGammaRange(int32_t* minimum, int32_t* maximum, int32_t* step) { MODULE_RANGE(20, 150, 1); }
CAMHUB_API int32_t CamerasSetGamma(int32_t gamma) { MODULE_OR_KERNEL(CameraSetGamma(static_cast<uint8_t>(gamma))); }
CAMHUB_API int32_t CamerasGetGamma(uint8_t* gamma) { MODULE_OR_KERNEL(CameraGetGamma(gamma)); }
CAMHUB_API int32_t CamerasGetContrastRange(int32_t* minimum, int32_t* maximum, int32_t* step) { MODULE_RANGE(0, 100, 1); }
CAMHUB_API int32_t CamerasSetContrast(int32_t contrast) { MODULE_OR_KERNEL(CameraSetContrast(static_cast<uint8_t>(contrast))); }
CAMHUB_API int32_t CamerasGetContrast(uint8_t* contrast) { MODULE_OR_KERNEL(CameraGetContrast(contrast)); }

// Colour operations go through the kernel session in both families.
CAMHUB_API int32_t CamerasGetGainRange(int32_t*, int32_t*, int32_t*) { THROUGH_KERNEL_SESSION(); }
CAMHUB_API int32_t CamerasSetGain(int32_t, int32_t, int32_t) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasGetGain(int32_t*, int32_t*, int32_t*) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasWhiteBalance(void) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasGetAWBState(int32_t*) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasGetSaturationRange(int32_t*, int32_t*, int32_t*) { THROUGH_KERNEL_SESSION(); }
CAMHUB_API int32_t CamerasSetSaturation(int32_t) { THROUGH_KERNEL_SESSION(); }
CAMHUB_API int32_t CamerasGetSaturation(uint8_t*) { THROUGH_KERNEL_SESSION(); }
CAMHUB_API int32_t CamerasSetColorEnhancement(int32_t) { THROUGH_KERNEL_SESSION(); }
CAMHUB_API int32_t CamerasGetColorEnhancement(int32_t*) { THROUGH_KERNEL_SESSION(); }

// ---------------------------------------------------------------- options, settings, cooling, information block

CAMHUB_API int32_t CamerasSetMirror(int32_t axis, int32_t on) { MODULE_OR_KERNEL(CameraSetMirror(axis, on)); }
CAMHUB_API int32_t CamerasGetMirror(int32_t, int32_t*) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasSetMonochrome(int32_t) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasGetMonochrome(int32_t*) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasSetDataWide(int32_t on) { MODULE_OR_KERNEL(CameraSetDataDataWide(on)); }
CAMHUB_API int32_t CamerasGetDataWide(int32_t* on) { MODULE_OR_KERNEL(CameraGetDataDataWide(on)); }
CAMHUB_API int32_t CamerasSaveParameter(int32_t set) { MODULE_OR_KERNEL(CameraSaveParameter(set)); }
CAMHUB_API int32_t CamerasReadParameter(int32_t set) { MODULE_OR_KERNEL(CameraReadParameter(set)); }
CAMHUB_API int32_t CamerasGetCurrentParameterTeam(uint8_t* set) { MODULE_OR_KERNEL(CameraGetCurrentParameterTeam(set)); }
CAMHUB_API int32_t CamerasSetDefault(void) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasCorrectionDead(void) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasSetEdgeInhibition(int32_t on) { MODULE_OR_KERNEL(CameraSetLongExpPower(on & 0xFF)); }
CAMHUB_API int32_t CamerasGetEdgeInhibition(int32_t* on) { MODULE_OR_KERNEL(CameraGetLongExpPower(on)); }
CAMHUB_API int32_t CamerasSetCooled(int32_t) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasGetCooled(int32_t*) { KERNEL_ONLY(); }
CAMHUB_API int32_t CamerasGetTemperature(float*) { KERNEL_ONLY(); }

CAMHUB_API int32_t CamerasWriteInf(const uint8_t* block, int32_t length)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    uint8_t full[32];
    InformationBlock(block, length, full);
    return CameraWriteSN(full);
}

// The module family compares the camera's block with the caller's; the caller
// then sees its own block unchanged and the answer 1 when they are equal.
CAMHUB_API int32_t CamerasReadInf(uint8_t* buffer, int32_t length)
{
    if (!Module())
        return g_family == NoFamily ? -1 : kNoKernelSession;
    bool openedHere = false;
    if (!g_moduleOpen)
        openedHere = CameraInit(nullptr, 0, nullptr, nullptr, 1) == 1;
    uint8_t full[32];
    InformationBlock(buffer, length, full);
    const int32_t result = CameraCheckSN(full);
    if (openedHere)
        CameraUnInit();
    return result;
}
