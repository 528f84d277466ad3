#include "camera/module_sdk/ModuleCamera.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

#include "camera/module_sdk/ModuleCameraDevice.h"
#include "camera/module_sdk/ModuleWriters.h"
#include "camera/module_sdk/UsbBulkDevice.h"
#include "platform/messages/Messages.h"
#include "platform/moduledevice/ModuleDevice.h"

namespace {

constexpr size_t kSecondBufferBytes = 2 * 1360 * 1048 + 512;
constexpr size_t kFirstBufferBytes = 7680000;

void SleepReal(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

CModuleCamera::CModuleCamera(bool secondGeneration) : m_second(secondGeneration)
{
    if (!m_second) {
        m_videoMessage = 0;
        m_captureMessage = 0;
    }
}

CModuleCamera::~CModuleCamera()
{
    FreeAll();
}

void CModuleCamera::JoinThreads()
{
    if (m_grabThread.joinable())
        m_grabThread.join();
    if (m_displayThread.joinable())
        m_displayThread.join();
}

// Threads are stopped and joined before the device and the buffers go.
void CModuleCamera::FreeAll()
{
    m_state = Stopped;
    if (m_device)
        m_device->Link().Abort(true);
    JoinThreads();
    m_device.reset();
    m_grab = {};
    m_slot = {};
    m_displayBuffer = {};
    m_copy = {};
    m_scratch = {};
}

void CModuleCamera::Post(uint32_t message, uintptr_t wParam)
{
    PostMessage(reinterpret_cast<HWND>(m_notify), message, wParam, 0);
}

int CModuleCamera::Open(ModuleFrameCallback callback, int resolutionType, HWND__* display, HWND__* notify,
                        int flag)
{
    m_notify = notify;
    FreeAll();
    m_device = std::make_unique<CModuleCameraDevice>(m_second);
    if (!m_device->Open(callback, resolutionType, flag != 0)) {
        m_device.reset();
        return -1;
    }
    m_bufferBytes = m_second ? kSecondBufferBytes : kFirstBufferBytes;
    try {
        m_grab.assign(m_bufferBytes, 0);
        m_slot.assign(m_bufferBytes, 0);
        m_displayBuffer.assign(m_bufferBytes, 0);
        m_copy.assign(m_bufferBytes, 0);
        m_scratch.assign(m_bufferBytes, 0);
    } catch (const std::bad_alloc&) {
        if (m_second)
            qWarning("Failed to create buffers to display the image");
        FreeAll();
        return -2;
    }
    m_display = display;   // frames are converted for it; drawing is left to the window's owner
    if (!m_second)
        oz::mdev::SleepMs(200);
    m_device->Link().Control(3);
    m_newFrame = false;
    m_displayEnabled = 1;
    m_messagesEnabled = 0;
    m_drawMode = 0;
    m_state = Stopped;
    return 1;
}

int CModuleCamera::Play()
{
    if (!m_device)
        return -1;
    if (m_state == Streaming)
        return 0;
    if (m_state == Stopped) {
        JoinThreads();   // the grab thread may have stopped the session itself
        m_device->Link().Abort(false);
        if (!m_device->WaitForStatusChange())
            return -1;   // the camera does not answer (unplugged): nothing started
        // The frame under way is read and dropped by the grab thread, as its
        // first read: a long exposure's start does not hold the caller.
        m_discardOwed = true;
        {
            std::lock_guard lock(m_slotLock);
            m_newFrame = false;
        }
        m_state = Streaming;
        m_grabThread = std::thread([this] { ModuleGrabThread(); });
        m_displayThread = std::thread([this] { ModuleDisplayThread(); });
    }
    m_state = Streaming;
    return 1;
}

int CModuleCamera::Pause()
{
    if (m_state == Stopped)
        return 0;
    m_state = Paused;
    return 1;
}

int CModuleCamera::Stop()
{
    if (m_state == Stopped) {
        JoinThreads();
        return 0;
    }
    m_state = Stopped;
    if (m_device)
        m_device->Link().Abort(true);   // a read in progress ends at once
    JoinThreads();
    if (m_device)
        m_device->Link().Abort(false);
    return 1;
}

bool CModuleCamera::Exchange(std::vector<uint8_t>& buffer, bool newFrame, uint32_t& generation)
{
    std::lock_guard lock(m_slotLock);
    bool swapped = false;
    if (newFrame || m_newFrame) {
        buffer.swap(m_slot);
        std::swap(generation, m_slotGeneration);
        swapped = true;
    }
    m_newFrame = newFrame;
    return swapped;
}

void CModuleCamera::ModuleGrabThread()
{
    uint32_t sum = 0;
    int count = 0;
    while (m_state != Stopped) {
        if (m_state == Paused) {
            SleepReal(m_second ? 10 : 100);
            continue;
        }
        if (m_holdReads) {
            SleepReal(1);   // a restart is cancelling reads and re-initialising the device
            continue;
        }
        if (m_resetRate.exchange(false)) {
            sum = 0;
            count = 0;
        }
        const uint32_t start = oz::mdev::TickMs();
        uint32_t generation = 0;
        bool discard = false;
        int result = 0;
        bool cancelled = false;
        {
            // A restart cancels this read and holds the lock until it is
            // done: a read never runs across a re-initialisation, and one
            // begun after it has the restart's generation and owes its drop.
            // The cancel is lifted only once the read has returned and been
            // told from a failure.
            std::lock_guard reading(m_readLock);
            generation = m_generation;
            discard = m_discardOwed.exchange(false);
            result = m_device->ReadFrame(m_grab.data(), m_grab.size());
            cancelled = m_device->Link().Aborted();
        }
        if (m_state == Stopped)
            break;   // stopping cancelled the read
        if (result == 1 && generation != m_generation)
            continue;   // read before a restart: the old settings' frame, never the one the restart drops
        if (cancelled && result != 1) {
            // A restart cancelled the read: no frame was dropped, so what
            // this read owed is still owed.
            if (discard)
                m_discardOwed = true;
            continue;
        }
        if (discard)
            continue;   // the frame a start or a restart drops; its result does not count
        if (result == 1) {
            sum += oz::mdev::TickMs() - start;
            Exchange(m_grab, true, generation);
            if (++count % 2 == 0) {
                if (sum > 0)
                    m_frameRate = 2000.0f / float(sum);
                sum = 0;
            }
        } else if ((result & 0xFF) != 0) {
            // Stopped before the window hears of it, so it finds the session stopped.
            m_state = Stopped;
            Post(kCameraGrabErrorMessage, m_second ? uintptr_t(-1) : 0);
        } else {
            Post(kCameraGrabErrorMessage, 0);
        }
    }
}

void CModuleCamera::ModuleDisplayThread()
{
    while (m_state != Stopped) {
        if (m_state == Paused) {
            SleepReal(100);
            continue;
        }
        uint32_t generation = 0;
        if (!Exchange(m_displayBuffer, false, generation)) {
            SleepReal(1);
            continue;
        }
        CModuleCameraDevice& dev = *m_device;
        if (m_second) {
            {
                std::lock_guard lock(m_copyLock);
                if (generation != m_generation)
                    continue;   // taken before a restart
                std::memcpy(m_copy.data(), m_displayBuffer.data(), (dev.Sixteen() ? 2 : 1) * size_t(1360) * 1048);
                m_copyCurrent = true;
            }
            if (m_captureRequested.exchange(0)) {
                CopyFrame(m_captureTarget, m_captureSize);
                Post(m_captureMessage, 0);
            } else if (m_displayEnabled) {
                dev.Draw(m_displayBuffer.data());
            } else if (m_messagesEnabled) {
                Post(m_videoMessage, 0);
            }
            continue;
        }
        // The cut frame is kept in both modes, so a capture to memory always
        // gets the frame just received.
        {
            std::lock_guard lock(m_copyLock);
            if (generation != m_generation)
                continue;   // taken before a restart
            std::memcpy(m_copy.data(), m_displayBuffer.data(), dev.RawFrameBytes());
            dev.CutWindow(m_copy.data());
        }
        if (m_drawMode == 1)
            dev.Draw(m_displayBuffer.data());
        else
            Post(m_videoMessage, 0);
        if (m_captureRequested.exchange(0)) {
            CopyFirstGeneration(m_captureTarget, m_captureSize);
            Post(m_captureMessage, 0);
        }
    }
}

int CModuleCamera::CopyFrame(uint8_t* target, uint32_t targetSize)
{
    if (m_state != Streaming || !m_device)
        return 0;
    CModuleCameraDevice& dev = *m_device;
    const size_t bytes = dev.OutputBytes();
    if (!target || targetSize < bytes)
        return -2;
    std::vector<uint8_t> work;
    try {
        work.resize(3 * size_t(1360) * 1048);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    {
        std::lock_guard lock(m_copyLock);
        if (!m_copyCurrent)
            return 0;   // no frame since the last restart yet
        std::memcpy(work.data(), m_copy.data(), 2 * size_t(1360) * 1048);
    }
    dev.CutWindow(work.data());
    dev.Bin(work.data(), dev.ResolutionType());
    std::memcpy(target, work.data(), bytes);
    return 1;
}

// First generation: the cut frame of the last message, binned for the resolution type.
int CModuleCamera::CopyFirstGeneration(uint8_t* target, uint32_t targetSize)
{
    CModuleCameraDevice& dev = *m_device;
    const size_t bytes = dev.OutputBytes();
    if (!target || targetSize < bytes)
        return -2;
    std::vector<uint8_t> work;
    try {
        work.resize(size_t(dev.WindowWidth()) * size_t(dev.WindowHeight()) * 2);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    {
        std::lock_guard lock(m_copyLock);
        std::memcpy(work.data(), m_copy.data(), work.size());
    }
    dev.Bin(work.data(), dev.ResolutionType());
    std::memcpy(target, work.data(), bytes);
    return 1;
}

int CModuleCamera::GetImageData(uint8_t* target, uint32_t targetSize)
{
    if (!m_device)
        return m_second ? 2 : -1;
    if (m_second)
        return CopyFrame(target, targetSize);
    if (m_state != Streaming)
        return 0;
    return CopyFirstGeneration(target, targetSize);
}

int CModuleCamera::CaptureMemory(uint8_t* target, uint32_t targetSize, uint32_t message)
{
    if (!m_device)
        return m_second ? 2 : -1;
    if (!m_second && m_state == Stopped)
        return 0;
    if (m_second && m_captureRequested)
        return 2;
    if (!target || targetSize < m_device->OutputBytes())
        return -2;
    m_captureTarget = target;
    m_captureSize = targetSize;
    m_captureMessage = message;
    m_captureRequested = 1;
    return 1;
}

void CModuleCamera::SetVideoMessage(uint32_t message)
{
    if (m_second) {
        m_displayEnabled = 0;
        m_messagesEnabled = 1;
    } else {
        m_drawMode = 0;
    }
    m_videoMessage = message;
}

void CModuleCamera::StopVideoMessage()
{
    if (m_second) {
        m_displayEnabled = 1;
        m_messagesEnabled = 0;
    } else {
        m_drawMode = 1;
    }
}

void CModuleCamera::NewGeneration()
{
    std::lock_guard copy(m_copyLock);
    ++m_generation;
    m_copyCurrent = false;
    std::lock_guard slot(m_slotLock);
    m_newFrame = false;
}

// Ends the grab thread's read in flight, if any, waits until it has returned
// and keeps the grab thread from reading until the hold is released; the grab
// thread takes the cancelled read for a restart's, not for a failure of the
// camera.
CModuleCamera::CReadHold::CReadHold(CModuleCamera& camera) : m_camera(camera)
{
    CUsbBulkDevice& link = m_camera.m_device->Link();
    m_camera.m_holdReads = true;   // no new read while the one in flight is cancelled
    link.Abort(true);
    m_reading = std::unique_lock(m_camera.m_readLock);
    link.Abort(false);
}

CModuleCamera::CReadHold::~CReadHold()
{
    m_reading.unlock();
    m_camera.m_holdReads = false;
}

int CModuleCamera::Restart(int flag)
{
    if (!m_device)
        return -1;
    CModuleCameraDevice& dev = *m_device;
    const int entry = m_state;
    if (m_second) {
        // A read in flight took rows from before the sensor restarts its
        // frame: went on across the re-initialisation, it would lose its
        // place in the frames after it, or end with rows the camera sent
        // while the settings changed. It is cancelled first, and no read
        // begins until the restart is done.
        const CReadHold hold(*this);
        // A long exposure drops the frame after the new settings. The grab
        // thread reads it (a stopped session: when it plays), never the
        // caller, whose window would stand still for the whole exposure: it
        // is the first frame the grab thread reads after the restart.
        if (dev.ExposureRows() >= 2u * CModuleCameraDevice::kRowsPerFrame)
            m_discardOwed = true;
        NewGeneration();
        if (flag && entry != Stopped)
            m_state = Paused;
        dev.Reinitialise();
        NewGeneration();
        // Resume only a session that was running: a stopped one has no threads.
        if (flag && entry != Stopped)
            m_state = Streaming;
        return 1;
    }
    NewGeneration();
    if (entry == Stopped)
        return 0;
    if (flag)
        m_state = Paused;
    dev.Link().Control(0);
    dev.Reinitialise();
    dev.Link().Control(3);
    dev.WaitForStatusChange();
    for (int i = 0; i < 5; ++i)
        if (dev.ReadFrame(m_scratch.data(), m_scratch.size()) == 1)
            break;
    NewGeneration();
    m_frameRate = 0.0f;
    m_resetRate = true;
    if (flag)
        m_state = Streaming;
    return 1;
}

int CModuleCamera::CaptureFile(const char* baseName, int formats)
{
    if (!m_device || m_state == Stopped)
        return 0;
    if (!baseName)
        return 0;
    CModuleCameraDevice& dev = *m_device;
    const std::string base(baseName, strnlen(baseName, 4096));
    const int w = dev.OutputWidth(), h = dev.OutputHeight();
    int result = 1;
    if (m_second) {
        std::vector<uint8_t> work;
        try {
            work.resize(3 * size_t(1360) * 1048);
        } catch (const std::bad_alloc&) {
            return -2;
        }
        if (formats & 4) {
            {
                std::lock_guard lock(m_copyLock);
                std::memcpy(work.data(), m_copy.data(), 2 * size_t(1360) * 1048);
            }
            dev.CutWindow(work.data());
            dev.Bin(work.data(), dev.ResolutionType());
            result = WriteModuleRawFile(base + ".RAW", work.data(), dev.OutputBytes()) ? 1 : 0;
        }
        if (formats & 3) {
            std::vector<uint8_t> raw;
            {
                std::lock_guard lock(m_copyLock);
                raw = m_copy;
            }
            dev.ConvertForDisplay(raw.data(), work.data(), false);
            if (formats & 1)
                result = WriteModuleJpegFile(base + ".jpg", work.data(), w, h, false) ? 1 : 0;
            if (formats & 2)
                result = WriteModuleBmpFile(base + ".bmp", work.data(), w, h, true) ? 1 : 0;
        }
        return result;
    }
    // First generation: a frame of its own, read here.
    std::vector<uint8_t> frame;
    std::vector<uint8_t> image;
    try {
        frame.resize(m_bufferBytes);
        image.resize(size_t(1360) * 1024 * 3);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    int read = 0;
    for (int i = 0; i < 100 && read == 0; ++i) {
        read = dev.ReadFrame(frame.data(), frame.size());
        if (read < 0 && dev.Link().Aborted())
            break;
    }
    if (read == 0 || read < 0)
        return 0;
    if (formats & 4) {
        std::vector<uint8_t> cut(frame);
        dev.CutWindow(cut.data());
        dev.Bin(cut.data(), dev.ResolutionType());
        WriteModuleRawFile(base + ".RAW", cut.data(), dev.OutputBytes());
    }
    if (formats & 3) {
        dev.ConvertForDisplay(frame.data(), image.data(), false);   // bottom-up
        if (formats & 2)
            WriteModuleBmpFile(base + ".bmp", image.data(), w, h, false);
        if (formats & 1)
            result = WriteModuleJpegFile(base + ".jpg", image.data(), w, h, true) ? 1 : 0;
    }
    m_state = Streaming;
    return result;
}

int CModuleCamera::SaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length)
{
    if (!fileName || (!buffer && length > 0))
        return 0;
    const std::string name(fileName, strnlen(fileName, 4096));
    if (m_second) {
        if (m_state == Stopped)
            return 0;
        return WriteModuleRawFile(name, buffer, length) ? 1 : 0;
    }
    if (m_state != Stopped)
        WriteModuleRawFile(name, buffer, length);
    return 1;
}
