// The session of a module library: its states, its grab and display threads,
// the shared frame slot, capture to memory and to files. One per process and
// library, created by ...CameraInit and deleted by ...CameraUnInit. Both
// generations; the first differs where its flag says.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/module_sdk/ModuleCameraTypes.h"

struct HWND__;
class CModuleCameraDevice;

class CModuleCamera
{
public:
    enum State { Streaming = 0, Paused = 1, Stopped = 2 };

    explicit CModuleCamera(bool secondGeneration);
    virtual ~CModuleCamera();
    CModuleCamera(const CModuleCamera&) = delete;
    CModuleCamera& operator=(const CModuleCamera&) = delete;

    bool SecondGeneration() const { return m_second; }
    CModuleCameraDevice* Device() const { return m_device.get(); }
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }

    // 1, -1 (no device or it cannot be opened) or -2 (no buffers).
    int Open(ModuleFrameCallback callback, int resolutionType, HWND__* display, HWND__* notify, int flag);
    int Play();
    int Pause();
    int Stop();
    int Restart(int flag);

    int CaptureFile(const char* baseName, int formats);
    int CaptureMemory(uint8_t* target, uint32_t targetSize, uint32_t message);
    // Copies the current frame (output size, 8 or 16 bits) when it fits in
    // targetSize; -2 when it does not.
    int GetImageData(uint8_t* target, uint32_t targetSize);
    int SaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length);

    void SetVideoMessage(uint32_t message);
    void StopVideoMessage();
    void EnableDisplay(int on) { m_displayEnabled = on; }
    float FrameRate() const { return m_frameRate; }

    // First generation: the library-level state the exports keep.
    std::atomic<int> m_libraryState{Stopped};

private:
    void ModuleGrabThread();
    void ModuleDisplayThread();
    bool Exchange(std::vector<uint8_t>& buffer, bool newFrame, uint32_t& generation);
    void JoinThreads();
    void NewGeneration();
    // Cancels the grab thread's read in flight and holds its reads off for
    // its lifetime.
    class CReadHold
    {
    public:
        explicit CReadHold(CModuleCamera& camera);
        ~CReadHold();
        CReadHold(const CReadHold&) = delete;
        CReadHold& operator=(const CReadHold&) = delete;

    private:
        CModuleCamera& m_camera;
        std::unique_lock<std::mutex> m_reading;
    };
    void FreeAll();
    int CopyFrame(uint8_t* target, uint32_t targetSize);
    int CopyFirstGeneration(uint8_t* target, uint32_t targetSize);
    void Post(uint32_t message, uintptr_t wParam);

    bool m_second;
    std::unique_ptr<CModuleCameraDevice> m_device;
    std::atomic<int> m_state{Stopped};
    std::atomic<int> m_displayEnabled{1};
    std::atomic<int> m_messagesEnabled{0};
    std::atomic<int> m_drawMode{0};            // first generation: 0 message mode, 1 draw mode
    std::atomic<uint32_t> m_videoMessage{kCameraFrameMessage};
    HWND__* m_notify = nullptr;
    HWND__* m_display = nullptr;
    size_t m_bufferBytes = 0;
    std::vector<uint8_t> m_grab, m_slot, m_displayBuffer, m_copy;
    std::vector<uint8_t> m_scratch;            // frames read by the caller's thread
    bool m_newFrame = false;
    uint32_t m_slotGeneration = 0;             // the settings generation of the frame in the slot
    std::mutex m_slotLock;
    // The settings generation: a restart begins a new one (at its start and
    // at its end), and a frame whose read began in an older one was exposed,
    // wholly or in part, with the old settings: it is dropped, never shown
    // nor handed out as the frame after the restart.
    std::atomic<uint32_t> m_generation{0};
    // Held by the grab thread while it reads a frame from the device, and by
    // a restart while it re-initialises the device.
    std::mutex m_readLock;
    // A restart holds the grab thread's reads off.
    std::atomic<bool> m_holdReads{false};
    // A start, or a restart of a long exposure, owes the one frame it reads
    // and drops (the first frame of the new settings). The grab thread reads
    // it as its next frame, so the caller never waits a whole exposure for
    // it; owed twice before it is read, it is still one frame, and a read
    // that a restart cancels still owes it.
    std::atomic<bool> m_discardOwed{false};
    // Second generation: the copy holds a frame of the current generation
    // (false from a restart until the first frame after it).
    bool m_copyCurrent = false;
    std::mutex m_copyLock;                     // the copy buffer (first generation: the cut frame)
    std::atomic<uint8_t*> m_captureTarget{nullptr};
    std::atomic<uint32_t> m_captureSize{0};
    std::atomic<uint32_t> m_captureMessage{kCameraFrameMessage};
    std::atomic<int> m_captureRequested{0};
    std::atomic<float> m_frameRate{0.0f};
    std::atomic<bool> m_resetRate{false};
    std::thread m_grabThread, m_displayThread;
};
