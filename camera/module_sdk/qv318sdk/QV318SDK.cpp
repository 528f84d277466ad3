/*
 * Plain C functions drive the one camera session held in this library. Init stores an opened
 * session in g_session, Play and Pause move g_libraryState away from stopped, and Stop must bring
 * it back before the session can be closed or replaced. That library state guards the life-cycle
 * calls, while the setting calls check the session's own state through DEVICE_RULE and then work
 * on the device object. Capture and frame calls go straight to the session and return its result.
 * Getters that reach the device skip a null target and still return 1.
 */
#include "camera/module_sdk/qv318sdk/QV318SDK.h"

#include <memory>

#include "camera/module_sdk/ModuleCamera.h"
#include "camera/module_sdk/ModuleCameraDevice.h"
#include "camera/module_sdk/UsbBulkDevice.h"
#include "camera/module_sdk/UsbPresenceProbe.h"

namespace {

// The session of this library and the library-level state the exports keep
// beside the session's thread state (callers use one thread).
std::unique_ptr<CModuleCamera> g_session;
// Play, Pause and Stop write it; Init and UnInit only test it. DEVICE_RULE reads the session's
// GetState() instead, so the two are not interchangeable.
int g_libraryState = CModuleCamera::Stopped;

// Null both without a session and with a session that has no device, so callers need a single
// check.
CModuleCameraDevice* Dev() { return g_session ? g_session->Device() : nullptr; }

}  // namespace

// -1 without a device, 0 while the thread state is stopped.
#define DEVICE_RULE() \
    CModuleCameraDevice* dev = Dev(); \
    if (!dev) \
        return -1; \
    if (g_session->GetState() == CModuleCamera::Stopped) \
        return 0

#define DEVICE_ONLY() \
    CModuleCameraDevice* dev = Dev(); \
    if (!dev) \
        return -1

// Result 2 means the library is still streaming or paused. A failed open leaves no session at all,
// even if one existed before the call, because the old one is dropped first.
QV318_API int32_t QV318CameraInit(ModuleFrameCallback callback, int32_t resolutionType, HWND display,
                                  HWND notify, int32_t flag)
{
    if (g_libraryState != CModuleCamera::Stopped)
        return 2;
    // The old session goes before the new one is built, so two sessions never exist at once.
    g_session.reset();
    // The argument false selects the first camera generation, which has its own settings key and
    // defaults.
    auto session = std::make_unique<CModuleCamera>(false);
    const int result = session->Open(callback, resolutionType, display, notify, flag);
    if (result != 1)
        return result;
    // The session is stored only after a successful open; on the early return above, the local
    // pointer destroys it.
    g_session = std::move(session);
    return 1;
}

// Refused while paused as well as while streaming, so QV318CameraStop has to come first. With no
// session it still returns 1, which makes a repeated call harmless.
QV318_API int32_t QV318CameraUnInit(void)
{
    if (g_libraryState != CModuleCamera::Stopped)
        return 2;
    g_session.reset();   // stops the threads, saves the settings set, frees the buffers
    return 1;
}

// Returns 2 only while streaming, so a paused camera gets through and is played again.
QV318_API int32_t QV318CameraPlay(void)
{
    if (g_libraryState == CModuleCamera::Streaming)
        return 2;
    if (!g_session)
        return -1;
    g_libraryState = CModuleCamera::Streaming;
    const int result = g_session->Play();
    // Without this step back, Init and UnInit would go on answering 2 although no stream runs.
    if (result < 0)
        g_libraryState = CModuleCamera::Stopped;   // nothing started
    return result;
}

QV318_API int32_t QV318CameraPause(void)
{
    g_libraryState = CModuleCamera::Paused;
    return g_session ? g_session->Pause() : -1;
}

// The library state becomes stopped whatever the session answers, so Init and UnInit are accepted
// afterwards even if this returns -1.
QV318_API int32_t QV318CameraStop(void)
{
    g_libraryState = CModuleCamera::Stopped;
    return g_session ? g_session->Stop() : -1;
}

QV318_API int32_t QV318CameraCaptureFile(const char* baseName, int32_t formats)
{
    return g_session ? g_session->CaptureFile(baseName, formats) : -1;
}

QV318_API int32_t QV318CameraCaptureMemory(uint8_t* target, uint32_t targetSize, uint32_t message)
{
    return g_session ? g_session->CaptureMemory(target, targetSize, message) : -1;
}

QV318_API int32_t QV318CameraGetImageData(uint8_t* target, uint32_t targetSize)
{
    return g_session ? g_session->GetImageData(target, targetSize) : -1;
}

QV318_API int32_t QV318CameraGetImageSize(int32_t* width, int32_t* height)
{
    DEVICE_RULE();
    if (width)
        *width = dev->OutputWidth();
    if (height)
        *height = dev->OutputHeight();
    return 1;
}

// Asks only for a session, not for a running one, so the message can be chosen before Play.
QV318_API int32_t QV318CameraSetVideoMessage(uint32_t message)
{
    if (!g_session)
        return -1;
    g_session->SetVideoMessage(message);
    return 1;
}

QV318_API int32_t QV318CameraStopVideoMessage(void)
{
    if (!g_session)
        return -1;
    g_session->StopVideoMessage();
    return 1;
}

QV318_API int32_t QV318CameraSetAeState(int32_t on)
{
    DEVICE_RULE();
    dev->m_autoExposure = on ? 1 : 0;
    return 1;
}

QV318_API int32_t QV318CameraGetAeState(int32_t* on)
{
    DEVICE_RULE();
    if (on)
        *on = dev->m_autoExposure;
    return 1;
}

// Only the low eight bits are kept: 300 is stored as 44.
QV318_API int32_t QV318CameraSetAeTarget(int32_t target)
{
    DEVICE_RULE();
    dev->m_aeTarget = target & 0xFF;
    return 1;
}

QV318_API int32_t QV318CameraGetAeTarget(uint8_t* target)
{
    DEVICE_RULE();
    if (target)
        *target = static_cast<uint8_t>(dev->m_aeTarget.load());
    return 1;
}

QV318_API int32_t QV318CameraSetExposureTime(uint32_t units)
{
    DEVICE_RULE();
    dev->SetExposureUnits(units);   // applied at once
    return 1;
}

// The device keeps rows, not units, and converts back. At a row time of 298 microseconds, 3 units
// of 40 ms become 120000 / 298 = 402 rows and still read back as 3.
QV318_API int32_t QV318CameraGetExposureTime(uint32_t* units)
{
    DEVICE_RULE();
    if (units)
        *units = dev->GetExposureUnits();
    return 1;
}

// Cancelling is a restart of the session. There is no stopped check here; the session's result is
// passed on.
QV318_API int32_t QV318CameraCancelLongExposure(int32_t flag)
{
    if (!g_session)
        return -1;
    return g_session->Restart(flag);
}

// Acts only when the exposure covers at least kRowsPerFrame rows; with a shorter one it returns 1
// and sends nothing.
QV318_API int32_t QV318CameraStartLongExpTime(void)
{
    DEVICE_RULE();
    if (dev->ExposureRows() >= uint32_t(CModuleCameraDevice::kRowsPerFrame)) {
        dev->WaitForStatusChange();
        dev->Link().WriteRegister(96, 31);
    }
    return 1;
}

QV318_API int32_t QV318CameraSetAnalogGain(uint16_t gain)
{
    DEVICE_RULE();
    dev->SetGain(gain);
    return 1;
}

QV318_API int32_t QV318CameraGetAnalogGain(uint16_t* gain)
{
    DEVICE_RULE();
    if (gain)
        *gain = static_cast<uint16_t>(dev->Gain());
    return 1;
}

QV318_API int32_t QV318CameraSetGamma(uint8_t gamma)
{
    DEVICE_RULE();
    dev->m_gamma = gamma;
    // The display table is computed from gamma and contrast, so storing gamma without a rebuild
    // would leave the old curve in use.
    dev->BuildDisplayTable();
    return 1;
}

QV318_API int32_t QV318CameraGetGamma(uint8_t* gamma)
{
    DEVICE_RULE();
    if (gamma)
        *gamma = static_cast<uint8_t>(dev->m_gamma.load());
    return 1;
}

QV318_API int32_t QV318CameraSetContrast(uint8_t contrast)
{
    DEVICE_RULE();
    dev->m_contrast = contrast;
    // At gamma 100, contrast 0 gives a straight table, while contrast 128 takes level 64 to 0 and
    // level 200 to 255.
    dev->BuildDisplayTable();
    return 1;
}

QV318_API int32_t QV318CameraGetContrast(uint8_t* contrast)
{
    DEVICE_RULE();
    if (contrast)
        *contrast = static_cast<uint8_t>(dev->m_contrast.load());
    return 1;
}

QV318_API int32_t QV318CameraSetBlackLevel(uint8_t level)
{
    DEVICE_RULE();
    dev->SetBlackLevel(level);
    return 1;
}

QV318_API int32_t QV318CameraGetBlackLevel(uint8_t* level)
{
    DEVICE_RULE();
    if (level)
        *level = static_cast<uint8_t>(dev->BlackLevel());
    return 1;
}

// Only the axis is looked at: 0 and 1 give 1, any other value -4. Nothing is passed to the device.
QV318_API int32_t QV318CameraSetMirror(int32_t axis, int32_t)
{
    DEVICE_RULE();
    return (axis == 0 || axis == 1) ? 1 : -4;
}

QV318_API int32_t QV318CameraSetFrameSpeed(uint8_t item)
{
    DEVICE_RULE();
    dev->m_frameSpeedFlag = item;   // stored without effect on the camera
    return 1;
}

// A result of 1 does not prove that the width changed: the device stays at 8 bits at frame-speed
// item 0. QV318CameraGetDataDataWide tells the width in force.
QV318_API int32_t QV318CameraSetDataDataWide(int32_t on)
{
    DEVICE_RULE();
    dev->ApplyDataWidth(on);
    return 1;
}

QV318_API int32_t QV318CameraGetDataDataWide(int32_t* on)
{
    DEVICE_RULE();
    if (on)
        *on = dev->Sixteen() ? 1 : 0;
    return 1;
}

// The -4 comes before any session check, so it is returned even when nothing has been opened.
QV318_API int32_t QV318CameraSetColorEnhancement(int32_t) { return -4; }
QV318_API int32_t QV318CameraGetColorEnhancement(int32_t*) { return -4; }

// The set written also becomes the current one.
QV318_API int32_t QV318CameraSaveParameter(int32_t set)
{
    DEVICE_RULE();
    return dev->SaveSettingsSet(set);
}

// A result of 0 has two causes: the session is stopped, or the set could not be loaded.
QV318_API int32_t QV318CameraReadParameter(int32_t set)
{
    DEVICE_RULE();
    // Taken before the load, because the loaded set may replace the width.
    const bool sixteen = dev->Sixteen();
    if (!dev->LoadSettingsSet(set))
        return 0;
    // Frame and block sizes depend on the width, so a change has to be applied: a frame read is
    // 1425280 bytes at 8 bits and 2850560 at 16.
    if (dev->Sixteen() != sixteen)
        dev->ApplyDataWidth(dev->Sixteen() ? 1 : 0);
    // The set brings its own gamma and contrast, from which the table is made.
    dev->BuildDisplayTable();
    return 1;
}

QV318_API int32_t QV318CameraGetCurrentParameterTeam(uint8_t* set)
{
    DEVICE_RULE();
    if (set)
        *set = static_cast<uint8_t>(dev->CurrentSet());
    return 1;
}

QV318_API int32_t QV318CameraGetRowTime(int32_t* microseconds)
{
    DEVICE_RULE();
    if (microseconds)
        *microseconds = dev->RowTime();
    return 1;
}

QV318_API int32_t QV318CameraGetFrameTime(int32_t* microseconds)
{
    DEVICE_RULE();
    if (microseconds)
        *microseconds = dev->FrameTime();
    return 1;
}

// Without a session this returns 0, not -1, and a stopped session is not turned away.
QV318_API int32_t QV318CameraGetFps(float* fps)
{
    if (!g_session)
        return 0;
    if (fps)
        *fps = g_session->FrameRate();
    return 1;
}

// Needs no session: a probe is built for this one call. The product id comes before the vendor id,
// and the result is 1 when such a device is found, else 0.
QV318_API int32_t QV318CameraCheckInfo(uint16_t productId, uint16_t vendorId)
{
    return CUsbPresenceProbe(productId, vendorId).Run();
}

QV318_API int32_t QV318SaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length)
{
    return g_session ? g_session->SaveRawFile(fileName, buffer, length) : 1;
}

QV318_API int32_t QV318CameraSetSnapMode(int32_t) { return -4; }

// Operations this camera lacks (monochrome is what it is).
QV318_API int32_t QV318CameraSetAWBState(int32_t) { return -4; }
QV318_API int32_t QV318CameraGetAWBState(int32_t*) { return -4; }
QV318_API int32_t QV318CameraSetGain(uint8_t, uint8_t, uint8_t) { return -4; }
QV318_API int32_t QV318CameraGetGain(uint8_t*, uint8_t*, uint8_t*) { return -4; }
QV318_API int32_t QV318CameraSetMonochrome(int32_t) { return 1; }
QV318_API int32_t QV318CameraGetMonochrome(int32_t*) { return 1; }
QV318_API int32_t QV318CameraSetSaturation(uint8_t) { return -4; }
QV318_API int32_t QV318CameraGetSaturation(uint8_t*) { return -4; }
QV318_API int32_t QV318CameraSetStrobePolarity(int32_t) { return -4; }
QV318_API int32_t QV318CameraSetTriggerPolarity(int32_t) { return -4; }
