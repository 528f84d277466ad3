// The camera board's way to the camera hub: the Cameras* operations it uses,
// behind an interface so that tests can record the calls in order. The
// program's hub (CameraHub()) calls CamHub; a test installs its own.
#pragma once

#include "camera/hub/CamHub.h"

#include <cstdint>

class CCameraHub {
public:
    virtual ~CCameraHub() = default;

    virtual int32_t GetID(int32_t* family) = 0;
    virtual int32_t ReadInf(uint8_t* buffer, int32_t length) = 0;
    virtual int32_t Init(ModuleFrameCallback callback, int32_t resolutionItem, HWND display, HWND notify,
                         int32_t flag) = 0;
    virtual int32_t UnInit() = 0;
    virtual int32_t Play() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t SetVideoMessage(uint32_t message) = 0;
    virtual int32_t SetRes(int32_t item) = 0;
    virtual int32_t SetFrameSpeed(int32_t item) = 0;
    // Copies the last frame into the caller's buffer of bufferSize bytes.
    virtual int32_t GetImageData(uint8_t* buffer, uint32_t bufferSize) = 0;
    virtual int32_t SetExposureTimeMS(float ms) = 0;
    virtual int32_t GetExposureTimeMS(float* ms) = 0;
    virtual int32_t CancelLongExposure(int32_t argument) = 0;
    virtual int32_t SetAeState(int32_t on) = 0;
    virtual int32_t SetAnalogGain(int32_t gain) = 0;
    virtual int32_t SetBlackLevel(int32_t level) = 0;
    virtual int32_t SetGamma(int32_t gamma) = 0;
    virtual int32_t SetContrast(int32_t contrast) = 0;
    virtual int32_t SetDataWide(int32_t on) = 0;
    virtual int32_t GetDataWide(int32_t* on) = 0;
    virtual int32_t SaveParameter(int32_t set) = 0;
    virtual int32_t SetCooled(int32_t on) = 0;
    virtual int32_t GetTemperature(float* celsius) = 0;
    // Tells the kernel camera library that a camera arrived or left (it
    // deletes the camera object of a path that left: stop the stream first).
    virtual void AnnounceDeviceChange(const char* path, bool arrived) = 0;
    // A settling wait of the camera set-up, on the cameras' clock.
    virtual void WaitMs(uint32_t ms) = 0;
};

// The hub in use: CamHub unless a test installed another.
CCameraHub& CameraHub();
// Installs a hub (null: back to CamHub). The caller keeps it alive.
void SetCameraHub(CCameraHub* hub);
