#include "camera/module_sdk/qv318iisdk/QV318IISDK.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "camera/module_sdk/ModuleCamera.h"
#include "camera/module_sdk/ModuleCameraDevice.h"
#include "camera/module_sdk/UsbBulkDevice.h"
#include "camera/module_sdk/UsbPresenceProbe.h"

namespace {

// The one session of this library (callers use one thread).
std::unique_ptr<CModuleCamera> g_session;

CModuleCameraDevice* Dev() { return g_session ? g_session->Device() : nullptr; }

}  // namespace

#define SESSION_OR_2() \
    CModuleCameraDevice* dev = Dev(); \
    if (!dev) \
        return 2

QV318II_API int32_t QV318IICameraInit(ModuleFrameCallback callback, int32_t resolutionType, HWND display,
                                      HWND notify, int32_t flag)
{
    (void)flag;
    g_session.reset();
    auto session = std::make_unique<CModuleCamera>(true);
    const int result = session->Open(callback, resolutionType, display, notify, 0);
    if (result != 1)
        return result;
    g_session = std::move(session);
    CModuleCameraDevice* dev = Dev();
    dev->ApplyFrameSpeed(dev->FrameSpeed() == 2 ? 2 : 1);
    return 1;
}

QV318II_API int32_t QV318IICameraUnInit(void)
{
    if (!g_session)
        return 2;
    g_session.reset();   // stops the threads, saves the settings set, frees the buffers
    return 1;
}

QV318II_API int32_t QV318IICameraPlay(void) { return g_session ? g_session->Play() : 2; }
QV318II_API int32_t QV318IICameraPause(void) { return g_session ? g_session->Pause() : 2; }
QV318II_API int32_t QV318IICameraStop(void) { return g_session ? g_session->Stop() : 2; }

QV318II_API int32_t QV318IICameraCaptureFile(const char* baseName, int32_t formats)
{
    return g_session ? g_session->CaptureFile(baseName, formats) : 2;
}

QV318II_API int32_t QV318IICameraCaptureMemory(uint8_t* target, uint32_t targetSize, uint32_t message)
{
    return g_session ? g_session->CaptureMemory(target, targetSize, message) : 2;
}

QV318II_API int32_t QV318IICameraGetImageData(uint8_t* target, uint32_t targetSize)
{
    return g_session ? g_session->GetImageData(target, targetSize) : 2;
}

QV318II_API int32_t QV318IICameraGetImageSize(int32_t* width, int32_t* height)
{
    SESSION_OR_2();
    if (width)
        *width = dev->OutputWidth();
    if (height)
        *height = dev->OutputHeight();
    return 1;
}

QV318II_API int32_t QV318IICameraSetVideoMessage(uint32_t message)
{
    if (!g_session)
        return 2;
    g_session->SetVideoMessage(message);
    return 1;
}

QV318II_API int32_t QV318IICameraStopVideoMessage(void)
{
    if (!g_session)
        return 2;
    g_session->StopVideoMessage();
    return 1;
}

QV318II_API int32_t QV318IICameraDisplayEnable(int32_t on)
{
    if (!g_session)
        return 2;
    g_session->EnableDisplay(on);
    return 1;
}

QV318II_API int32_t QV318IICameraSetAeState(int32_t on)
{
    SESSION_OR_2();
    if (g_session->GetState() == CModuleCamera::Stopped)
        return 0;
    dev->m_autoExposure = on ? 1 : 0;
    return 1;
}

QV318II_API int32_t QV318IICameraGetAeState(int32_t* on)
{
    SESSION_OR_2();
    if (g_session->GetState() == CModuleCamera::Stopped)
        return 0;
    if (on)
        *on = dev->m_autoExposure;
    return 1;
}

QV318II_API int32_t QV318IICameraSetAeTarget(int32_t target)
{
    SESSION_OR_2();
    dev->m_aeTarget = target & 0xFF;
    return 1;
}

QV318II_API int32_t QV318IICameraGetAeTarget(uint8_t* target)
{
    SESSION_OR_2();
    if (target)
        *target = static_cast<uint8_t>(dev->m_aeTarget.load());
    return 1;
}

QV318II_API int32_t QV318IICameraSetExposureTime(uint32_t units)
{
    SESSION_OR_2();
    dev->SetExposureUnits(units);
    return 1;
}

QV318II_API int32_t QV318IICameraGetExposureTime(uint32_t* units)
{
    SESSION_OR_2();
    if (units)
        *units = dev->GetExposureUnits();
    return 1;
}

QV318II_API int32_t QV318IICameraCancelLongExposure(int32_t flag)
{
    if (!g_session)
        return 2;
    return g_session->Restart(flag);
}

QV318II_API int32_t QV318IICameraRestartLongExposure(int32_t flag) { return QV318IICameraCancelLongExposure(flag); }

QV318II_API int32_t QV318IICameraSetAnalogGain(uint16_t gain)
{
    SESSION_OR_2();
    dev->SetGain(std::min<int>(gain, 1023));
    return 1;
}

QV318II_API int32_t QV318IICameraGetAnalogGain(uint16_t* gain)
{
    SESSION_OR_2();
    if (gain)
        *gain = static_cast<uint16_t>(dev->Gain());
    return 1;
}

QV318II_API int32_t QV318IICameraSetGamma(uint8_t gamma)
{
    SESSION_OR_2();
    dev->m_gamma = gamma;
    dev->BuildDisplayTable();
    return 1;
}

QV318II_API int32_t QV318IICameraGetGamma(uint8_t* gamma)
{
    SESSION_OR_2();
    if (gamma)
        *gamma = static_cast<uint8_t>(dev->m_gamma.load());
    return 1;
}

QV318II_API int32_t QV318IICameraSetContrast(uint8_t contrast)
{
    SESSION_OR_2();
    dev->m_contrast = contrast;
    dev->BuildDisplayTable();
    return 1;
}

QV318II_API int32_t QV318IICameraGetContrast(uint8_t* contrast)
{
    SESSION_OR_2();
    if (contrast)
        *contrast = static_cast<uint8_t>(dev->m_contrast.load());
    return 1;
}

QV318II_API int32_t QV318IICameraSetBlackLevel(uint8_t level)
{
    SESSION_OR_2();
    dev->SetBlackLevel(level);
    return 1;
}

QV318II_API int32_t QV318IICameraGetBlackLevel(uint8_t* level)
{
    SESSION_OR_2();
    if (level)
        *level = static_cast<uint8_t>(dev->BlackLevel());
    return 1;
}

QV318II_API int32_t QV318IICameraSetMirror(int32_t, int32_t)
{
    return g_session ? -4 : 2;
}

QV318II_API int32_t QV318IICameraSetFrameSpeed(uint8_t item)
{
    SESSION_OR_2();
    if (item == 0 && dev->Sixteen())
        return -4;
    dev->ApplyFrameSpeed(item);
    return 1;
}

QV318II_API int32_t QV318IICameraGetFrameSpeed(uint8_t* item)
{
    SESSION_OR_2();
    if (item)
        *item = static_cast<uint8_t>(dev->FrameSpeed());
    return 1;
}

QV318II_API int32_t QV318IICameraSetDataDataWide(int32_t on)
{
    SESSION_OR_2();
    if (on && dev->FrameSpeed() == 0)
        return -4;
    dev->ApplyDataWidth(on);
    return 1;
}

QV318II_API int32_t QV318IICameraGetDataDataWide(int32_t* on)
{
    SESSION_OR_2();
    if (on)
        *on = dev->Sixteen() ? 1 : 0;
    return 1;
}

QV318II_API int32_t QV318IICameraSetColorEnhancement(int32_t on)
{
    SESSION_OR_2();
    dev->m_colourCorrect = on;
    return 1;
}

QV318II_API int32_t QV318IICameraGetColorEnhancement(int32_t* on)
{
    SESSION_OR_2();
    if (on)
        *on = dev->m_colourCorrect;
    return 1;
}

QV318II_API int32_t QV318IICameraSetLongExpPower(int32_t on)
{
    SESSION_OR_2();
    dev->m_longExposurePower = on;
    return 1;
}

QV318II_API int32_t QV318IICameraGetLongExpPower(int32_t* on)
{
    SESSION_OR_2();
    if (on)
        *on = dev->m_longExposurePower;
    return 1;
}

QV318II_API int32_t QV318IICameraSaveParameter(int32_t set)
{
    SESSION_OR_2();
    return dev->SaveSettingsSet(set);
}

QV318II_API int32_t QV318IICameraReadParameter(int32_t set)
{
    SESSION_OR_2();
    const int speed = dev->FrameSpeed();
    if (!dev->LoadSettingsSet(set))
        return 0;
    // Apply what was loaded: registers now, the exposure with the next frame.
    dev->SetGain(dev->Gain());
    dev->SetBlackLevel(dev->BlackLevel());
    const int loaded = dev->FrameSpeed();
    if (loaded != speed)
        dev->ApplyFrameSpeed(loaded);
    dev->ApplyDataWidth(dev->Sixteen() ? 1 : 0);
    dev->BuildDisplayTable();
    return 1;
}

QV318II_API int32_t QV318IICameraGetCurrentParameterTeam(uint8_t* set)
{
    SESSION_OR_2();
    if (set)
        *set = static_cast<uint8_t>(dev->CurrentSet());
    return 1;
}

QV318II_API int32_t QV318IICameraGetRowTime(int32_t* microseconds)
{
    SESSION_OR_2();
    if (microseconds)
        *microseconds = dev->RowTime();
    return 1;
}

QV318II_API int32_t QV318IICameraGetFrameTime(int32_t*)
{
    return 2;
}

QV318II_API int32_t QV318IICameraGetFps(float* fps)
{
    if (!g_session)
        return 2;
    if (fps)
        *fps = g_session->FrameRate();
    return 1;
}

QV318II_API int32_t QV318IICameraCheckInfo(uint16_t productId, uint16_t vendorId)
{
    return CUsbPresenceProbe(productId, vendorId).Run();
}

QV318II_API int32_t QV318IICameraWriteSN(const uint8_t* block32)
{
    SESSION_OR_2();
    if (block32)
        dev->Link().WriteInformationBlock(block32, CUsbBulkDevice::kInformationBytes);
    return 1;
}

QV318II_API int32_t QV318IICameraCheckSN(const uint8_t* block32)
{
    SESSION_OR_2();
    uint8_t stored[CUsbBulkDevice::kInformationBytes] = {};
    if (!block32 || !dev->Link().ReadInformationBlock(stored, CUsbBulkDevice::kInformationBytes))
        return 0;
    return std::memcmp(stored, block32, sizeof stored) == 0 ? 1 : 0;
}

QV318II_API int32_t QV318IISaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length)
{
    return g_session ? g_session->SaveRawFile(fileName, buffer, length) : 2;
}

QV318II_API int32_t QV318IICameraSetSnapMode(int32_t) { return g_session ? 1 : 2; }

// Operations this camera lacks.
QV318II_API int32_t QV318IICameraSetAWBState(int32_t) { return 2; }
QV318II_API int32_t QV318IICameraGetAWBState(int32_t*) { return 2; }
QV318II_API int32_t QV318IICameraSetGain(uint8_t, uint8_t, uint8_t) { return 2; }
QV318II_API int32_t QV318IICameraGetGain(uint8_t*, uint8_t*, uint8_t*) { return 2; }
QV318II_API int32_t QV318IICameraSetMonochrome(int32_t) { return 2; }
QV318II_API int32_t QV318IICameraGetMonochrome(int32_t*) { return 2; }
QV318II_API int32_t QV318IICameraSetSaturation(uint8_t) { return 2; }
QV318II_API int32_t QV318IICameraGetSaturation(uint8_t*) { return 2; }
QV318II_API int32_t QV318IICameraSetStrobePolarity(int32_t) { return 2; }
QV318II_API int32_t QV318IICameraSetTriggerPolarity(int32_t) { return 2; }
