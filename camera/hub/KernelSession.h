// The hub's session around the first camera the kernel library Lumakern
// reports. It owns the frame buffers and two threads: the grab thread reads
// raw frames, the show thread smooths, decodes and announces them by posting
// the video message to the notification window. Callers pull frames with the
// copy operations; nothing crosses a library boundary by callback.
//
// Every copy into a caller's buffer is bounded by the size the caller gives;
// every wait has a time-out. Threads are stopped and joined before the
// buffers they use are freed (a thread stuck in the camera past its time-out
// is left to finish on its own and frees what it still holds).
#pragma once

#include <stdint.h>

#include <memory>
#include <thread>

struct HWND__;
typedef struct HWND__* HWND;
typedef int32_t (*ModuleFrameCallback)(uint8_t* image);

class CHubKernelCamera
{
public:
    enum State : int { Streaming = 0, Paused = 1, Stopped = 2 };

    // The first session opens Lumakern on the program's configuration folder
    // (FixedFolder::Configuration, where the cameras keep their settings
    // files); the last one to go suspends the camera and closes Lumakern.
    CHubKernelCamera();
    virtual ~CHubKernelCamera();
    CHubKernelCamera(const CHubKernelCamera&) = delete;
    CHubKernelCamera& operator=(const CHubKernelCamera&) = delete;

    // The camera's key in every Lumakern call ("" when Lumakern reported none).
    const char* Name() const { return m_deviceName; }
    bool HasCamera() const { return m_deviceName[0] != '\0'; }

    // 1, -1 (no camera, resolution or raw size refused) or -2 (buffers).
    int32_t Open(ModuleFrameCallback callback, int32_t resolutionItem, HWND display, HWND notify, int32_t unused);
    int32_t Close();
    int32_t Play();
    int32_t Pause();
    int32_t Stop();
    int State() const;

    // CamerasGetImageData: the last raw frame's pixels; 1, -2 (no buffer, too
    // small, nothing open) or -5 (the frame is of another resolution).
    int32_t CopyLastFrame(uint8_t* buffer, uint32_t bufferSize);
    // CamerasGetImageDataRGB24 (rgb24) and CamerasGetImageDataRGB48: 1, 0
    // (paused or stopped), -2, -5 or -7 (16 bits asked for in 8-bit mode).
    int32_t CopyConverted(uint8_t* buffer, uint32_t bufferSize, bool rgb24);
    // CamerasDecode: decodes the caller's raw pixels and writes the decoded
    // picture (16 bits) or its 24-bit form to the output.
    void Decode(const uint8_t* pixels, uint8_t* output, int32_t width, int32_t height, int32_t sixteenBit);
    // CamerasCaptureFile: 1, 0 or -1.
    int32_t CaptureFile(const char* baseName, int32_t formats, int32_t resolutionItem);
    // CamerasCaptureMemory: the next frame the show thread handles is copied to
    // the target (at most targetSize bytes) and the message posted. 1, or -2
    // without a target.
    int32_t ArmCapture(uint8_t* target, uint32_t targetSize, uint32_t message);
    // CamerasWhiteBalance: 1 when Lumakern computed it on the last raw frame, else -1.
    int32_t WhiteBalance();

    void SetVideoMessage(uint32_t message);
    void SetDisplayEnabled(int32_t on);
    void SetSmoothMode(int32_t mode);
    // The hub's flag: the camera is the model whose frames are smoothed.
    void SetSmoothingRequested(bool on);

    struct Shared;   // settings the threads read
    struct Frames;   // the buffers of one opening

private:
    void CopyDeviceName();
    void FreeFrames();

    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Frames> m_frames;   // null when not open
    std::thread m_grabThread;
    std::thread m_showThread;
    char m_deviceName[48] = {};
    int32_t m_resolutionAtOpen = 0;
    int32_t m_rawWidth = 0;
    int32_t m_rawHeight = 0;
    ModuleFrameCallback m_callback = nullptr;
    HWND m_display = nullptr;
};

// Smoothing of one frame's pixels in place (behind the record's header): mode
// 1 Gaussian 3x3, mode 2 median 3x3, anything else nothing. False when the
// record does not describe pixels inside `size` bytes.
bool SmoothRawFrame(uint8_t* frame, uint64_t size, int mode);
// The dark-frame adjustment of 16-bit frames: when the mean high byte is at
// most 10, every high byte is lowered by 2 (not below 0).
void AdjustDarkFrame(uint8_t* frame, uint64_t size);
