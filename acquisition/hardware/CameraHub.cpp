/*
 * Connects callers of the hub interface to the free Cameras* functions, passing arguments and
 * result codes through without judging them. CameraHub() chooses the hub anew on each call: the
 * one set by SetCameraHub, or else the built-in link. Code that keeps the returned reference
 * therefore stays with the hub that was current when it asked.
 */
#include "acquisition/hardware/CameraHub.h"

#include "camera/kernel/Lumakern.h"
#include "platform/usbdevice/UsbDevice.h"

namespace {

class CCamHubLink final : public CCameraHub {
public:
    int32_t GetID(int32_t* family) override { return CamerasGetID(family); }
    int32_t ReadInf(uint8_t* buffer, int32_t length) override { return CamerasReadInf(buffer, length); }
    int32_t Init(ModuleFrameCallback callback, int32_t resolutionItem, HWND display, HWND notify,
                 int32_t flag) override
    {
        return CamerasInit(callback, resolutionItem, display, notify, flag);
    }
    int32_t UnInit() override { return CamerasUnInit(); }
    int32_t Play() override { return CamerasPlay(); }
    int32_t Stop() override { return CamerasStop(); }
    int32_t SetVideoMessage(uint32_t message) override { return CamerasSetVideoMessage(message); }
    int32_t SetRes(int32_t item) override { return CamerasSetRes(item); }
    int32_t SetFrameSpeed(int32_t item) override { return CamerasSetFrameSpeed(item); }
    int32_t GetImageData(uint8_t* buffer, uint32_t bufferSize) override
    {
        return CamerasGetImageData(buffer, bufferSize, nullptr);
    }
    int32_t SetExposureTimeMS(float ms) override { return CamerasSetExposureTimeMS(ms); }
    int32_t GetExposureTimeMS(float* ms) override { return CamerasGetExposureTimeMS(ms); }
    int32_t CancelLongExposure(int32_t argument) override { return CamerasCancelLongExposure(argument); }
    int32_t SetAeState(int32_t on) override { return CamerasSetAeState(on); }
    int32_t SetAnalogGain(int32_t gain) override { return CamerasSetAnalogGain(gain); }
    int32_t SetBlackLevel(int32_t level) override { return CamerasSetBlackLevel(level); }
    int32_t SetGamma(int32_t gamma) override { return CamerasSetGamma(gamma); }
    int32_t SetContrast(int32_t contrast) override { return CamerasSetContrast(contrast); }
    int32_t SetDataWide(int32_t on) override { return CamerasSetDataWide(on); }
    int32_t GetDataWide(int32_t* on) override { return CamerasGetDataWide(on); }
    int32_t SaveParameter(int32_t set) override { return CamerasSaveParameter(set); }
    int32_t SetCooled(int32_t on) override { return CamerasSetCooled(on); }
    int32_t GetTemperature(float* celsius) override { return CamerasGetTemperature(celsius); }
    void AnnounceDeviceChange(const char* path, bool arrived) override
    {
        DeviceChange(path, arrived ? 1 : 0);
    }
    // Callers should wait through the hub and not sleep by themselves, so that an installed hub
    // can answer the wait in its own way.
    void WaitMs(uint32_t ms) override { oz::usb::SleepMs(ms); }
};

// Not owned, and null selects the built-in link. Nothing locks it, so a hub must not be changed
// while another thread may be asking for one.
CCameraHub* g_hub = nullptr;

} // namespace

CCameraHub& CameraHub()
{
    // Built on the first call, even when another hub is installed; building it makes no camera
    // call.
    static CCamHubLink camHub;
    return g_hub ? *g_hub : camHub;
}

void SetCameraHub(CCameraHub* hub)
{
    // The previous hub is neither stopped nor deleted, so a stream it started has to be ended
    // before the change.
    g_hub = hub;
}
