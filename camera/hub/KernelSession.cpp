#include "camera/hub/KernelSession.h"

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

#include "camera/kernel/Lumakern.h"
#include "platform/messages/Messages.h"
#include "platform/settings/Folders.h"
#include "platform/usbdevice/UsbDevice.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace {

constexpr uint32_t kFrameWParam = WM_USER + 101;   // 1125, the camera libraries' frame message
constexpr size_t kNameSize = 48;                   // device names keep at most 47 characters
constexpr uint32_t kOpenSettleMs = 550;            // after the resolution is set at open
constexpr uint32_t kReadMarginMs = 25000;          // beyond the exposure, for a frame read to end
constexpr int kCaptureTries = 300;

void DebugText(const char* text)
{
    static const bool enabled = std::getenv("CAMHUB_DEBUG") != nullptr;
    if (enabled)
        std::fputs(text, stderr);
}

int32_t DefaultFrameCallback(uint8_t*) { return 1; }

void CopyName(char (&to)[kNameSize], const char* from)
{
    const size_t n = from ? std::min(std::strlen(from), kNameSize - 1) : 0;
    if (n)
        std::memcpy(to, from, n);
    to[n] = '\0';
}

// The folder where the cameras keep their settings files: the program's
// configuration folder (made when missing), with a trailing separator.
std::string CameraSettingsFolder()
{
    const QString folder = GetFixedFolder(FixedFolder::Configuration);
    QDir().mkpath(folder);
    return QFile::encodeName(folder + QLatin1Char('/')).toStdString();
}

// Lumakern is opened by the first user and closed by the last. A thread left
// running past its time-out is a user too, so the library outlives it.
std::mutex g_libraryLock;
int g_libraryUsers = 0;

std::shared_ptr<void> UseLumakern()
{
    {
        std::lock_guard lock(g_libraryLock);
        if (g_libraryUsers++ == 0)
            InitDevice(CameraSettingsFolder().c_str());
    }
    return std::shared_ptr<void>(nullptr, [](void*) {
        std::lock_guard lock(g_libraryLock);
        if (--g_libraryUsers == 0) {
            if (DeviceCount() >= 1)
                SuspendDevice(DeviceName(0));
            ExitDevice();
        }
    });
}

// The pixel bytes a record at the head of `frame` describes, when they lie
// inside the frame's `size` bytes; 0 when they do not.
uint64_t PixelBytes(const uint8_t* frame, uint64_t size)
{
    if (!frame || size < sizeof(CamImage))
        return 0;
    CamImage r;
    std::memcpy(&r, frame, sizeof r);
    if (std::memcmp(r.tag, "QVEZ", 4) != 0 || (r.bits != 8 && r.bits != 16) || (r.channels != 1 && r.channels != 3))
        return 0;
    const uint64_t bytes = uint64_t(r.width) * r.height * r.channels * (r.bits / 8);
    if (r.headerLength < sizeof(CamImage) || r.headerLength > size || bytes > size - r.headerLength)
        return 0;
    return bytes;
}

CamImage* Record(uint8_t* frame) { return reinterpret_cast<CamImage*>(frame); }

// A record copied from one buffer to another still names the first one's
// pixels: point it at its own.
void RepointPixels(uint8_t* frame)
{
    lumakern::SetImagePixels(Record(frame), frame + Record(frame)->headerLength);
}

std::unique_ptr<uint8_t[]> Allocate(uint64_t bytes)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}

}  // namespace

// ---------------------------------------------------------------- shared state

struct CHubKernelCamera::Shared {
    std::shared_ptr<void> library;
    std::atomic<HWND> notify{nullptr};
    std::atomic<uint32_t> videoMessage{kFrameWParam};
    std::atomic<int> smoothMode{1};
    std::atomic<int> smoothingRequested{0};
    std::atomic<int> displayEnabled{1};

    std::mutex captureLock;
    uint8_t* captureTarget = nullptr;
    uint32_t captureSize = 0;
    uint32_t captureMessage = 0;
    bool captureArmed = false;
};

struct CHubKernelCamera::Frames {
    uint64_t size = 0;   // S, Lumakern's receive size
    char name[kNameSize] = {};

    // Raw frames: the grab thread owns `grab`, the show thread `show`; `spare`
    // and `frameReady` change hands under the swap lock.
    std::unique_ptr<uint8_t[]> grab, show, spare;
    std::mutex swapLock;
    std::condition_variable frameChanged;
    bool frameReady = false;

    // Under the decode lock (callers take the read lock first).
    std::mutex readLock;
    std::mutex decodeLock;
    std::unique_ptr<uint8_t[]> decode;    // 3S, DecodeRaw2Image's output
    std::unique_ptr<uint8_t[]> lastRaw;   // S, the raw frame most recently decoded
    std::unique_ptr<uint8_t[]> decoded;   // 3S, the last successful decode (swapped with `decode`)
    std::unique_ptr<uint8_t[]> work;      // 3S, 24-bit conversions
    bool lastRawValid = false;
    bool decodedValid = false;

    std::atomic<int> state{Stopped};
    std::mutex endLock;
    std::condition_variable ended;
    int running = 0;
};

namespace {

using Frames = CHubKernelCamera::Frames;
using Shared = CHubKernelCamera::Shared;

void ThreadEnded(Frames& f)
{
    std::lock_guard lock(f.endLock);
    --f.running;
    f.ended.notify_all();
}

void GrabThread(std::shared_ptr<Frames> f, std::shared_ptr<Shared> s)
{
    (void)s;
    DebugText("Enter GrabThread!\n");
    const int size = int(std::min<uint64_t>(f->size, uint64_t(INT32_MAX)));
    while (f->state.load() != CHubKernelCamera::Stopped) {
        if (f->state.load() == CHubKernelCamera::Paused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (GetRawData(f->grab.get(), size, f->name) == 0) {
            std::lock_guard lock(f->swapLock);
            std::swap(f->grab, f->spare);
            f->frameReady = true;
            f->frameChanged.notify_all();
        } else {
            // Retried; a camera gone from the bus fails at once, so do not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ThreadEnded(*f);
    DebugText("Leave GrabThread!\n");
}

// Smoothing, dark-frame adjustment, decoding and the frame message for the
// raw frame in `f.show`.
void ShowFrame(Frames& f, Shared& s)
{
    uint8_t* raw = f.show.get();
    const uint64_t rawBytes = PixelBytes(raw, f.size);
    if (!rawBytes)
        return;
    if (s.smoothingRequested.load()) {
        const int mode = s.smoothMode.load();
        if (mode != 0)
            SmoothRawFrame(raw, f.size, mode);
        if (Record(raw)->bits == 16)
            AdjustDarkFrame(raw, f.size);
    }
    int resolution = -1;
    {
        std::lock_guard lock(f.decodeLock);
        // The record and its pixels (what lies behind them is not part of the frame).
        std::memcpy(f.lastRaw.get(), raw, Record(raw)->headerLength + rawBytes);
        RepointPixels(f.lastRaw.get());
        f.lastRawValid = true;

        // A capture to memory gets the decoded pixels of the preceding frame
        // (the last one decoded).
        uint8_t* target = nullptr;
        uint32_t targetSize = 0, message = 0;
        {
            std::lock_guard capture(s.captureLock);
            if (s.captureArmed) {
                s.captureArmed = false;
                target = s.captureTarget;
                targetSize = s.captureSize;
                message = s.captureMessage;
            }
        }
        if (target) {
            const CamImage* r = Record(raw);
            const uint64_t bytes = uint64_t(r->bits == 16 ? 2 : 1) * r->height * r->width;
            const bool fits = bytes <= targetSize && r->headerLength + bytes <= 3 * f.size;
            if (fits)
                std::memcpy(target, f.decoded.get() + r->headerLength, bytes);
            const HWND notify = s.notify.load();
            if (IsWindow(notify))
                PostMessage(notify, message, kFrameWParam, fits ? 1 : 0);
        }

        if (DecodeRaw2Image(Record(raw), f.decode.get(), f.name) != 0)
            return;   // the frame is dropped
        // The decode buffer becomes the decoded copy; the older copy is the
        // next decode's output.
        std::swap(f.decode, f.decoded);
        f.decodedValid = true;
        resolution = Record(f.decoded.get())->resolution;
    }
    // The hub opens the session without a display window: nothing is drawn.
    // Frames taken at another resolution (while it changes) are not announced.
    const HWND notify = s.notify.load();
    if (IsWindow(notify) && resolution == GetResolution(f.name))
        PostMessage(notify, s.videoMessage.load(), kFrameWParam, 1);
}

void ShowThread(std::shared_ptr<Frames> f, std::shared_ptr<Shared> s)
{
    DebugText("Enter ShowThread!\n");
    while (f->state.load() != CHubKernelCamera::Stopped) {
        {
            std::unique_lock lock(f->swapLock);
            f->frameChanged.wait_for(lock, std::chrono::milliseconds(100), [&] {
                const int state = f->state.load();
                return state == CHubKernelCamera::Stopped || (state == CHubKernelCamera::Streaming && f->frameReady);
            });
            if (f->state.load() != CHubKernelCamera::Streaming || !f->frameReady)
                continue;
            std::swap(f->show, f->spare);
            f->frameReady = false;
        }
        ShowFrame(*f, *s);
    }
    ThreadEnded(*f);
    DebugText("Leave ShowThread!\n");
}

}  // namespace

// ---------------------------------------------------------------- smoothing

bool SmoothRawFrame(uint8_t* frame, uint64_t size, int mode)
{
    if (!PixelBytes(frame, size))
        return false;
    if (mode != 1 && mode != 2)
        return true;
    const CamImage* r = Record(frame);
    if (r->width < 1 || r->height < 1)
        return true;
    IplImage* image = nullptr;
    try {
        image = cvCreateImageHeader(cvSize(r->width, r->height), r->bits == 16 ? IPL_DEPTH_16U : IPL_DEPTH_8U,
                                    r->channels);
        cvSetData(image, frame + r->headerLength, r->width * r->channels * (r->bits / 8));
        if (mode == 1)
            cvSmooth(image, image, CV_GAUSSIAN, 3, 3);
        else
            cvSmooth(image, image, CV_MEDIAN, 3);
    } catch (...) {
        if (image)
            cvReleaseImageHeader(&image);
        return false;
    }
    cvReleaseImageHeader(&image);
    return true;
}

void AdjustDarkFrame(uint8_t* frame, uint64_t size)
{
    if (!PixelBytes(frame, size) || Record(frame)->bits != 16)
        return;
    const CamImage* r = Record(frame);
    const uint64_t n = uint64_t(r->width) * r->height;
    if (n == 0)
        return;
    uint8_t* p = frame + r->headerLength;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < n; ++i)
        sum += p[2 * i + 1];
    if (sum / n > 10)
        return;
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t& high = p[2 * i + 1];
        high = high < 2 ? 0 : uint8_t(high - 2);
    }
}

// ---------------------------------------------------------------- session

CHubKernelCamera::CHubKernelCamera() : m_shared(std::make_shared<Shared>())
{
    m_shared->library = UseLumakern();
    CopyDeviceName();
}

CHubKernelCamera::~CHubKernelCamera()
{
    Close();
}

void CHubKernelCamera::CopyDeviceName()
{
    CopyName(m_deviceName, DeviceName(0));
}

int CHubKernelCamera::State() const
{
    return m_frames ? m_frames->state.load() : Stopped;
}

int32_t CHubKernelCamera::Open(ModuleFrameCallback callback, int32_t resolutionItem, HWND display, HWND notify,
                               int32_t)
{
    m_display = display;
    m_shared->notify = notify;
    m_resolutionAtOpen = resolutionItem;
    if (!HasCamera())
        return -1;
    if (m_frames)
        FreeFrames();
    CopyDeviceName();
    if (!HasCamera())
        return -1;
    m_callback = callback ? callback : DefaultFrameCallback;

    const int size = RecvMemSize(m_deviceName);
    if (size <= 0)
        return -1;
    auto frames = std::make_shared<Frames>();
    frames->size = uint64_t(size);
    std::memcpy(frames->name, m_deviceName, kNameSize);
    frames->grab = Allocate(frames->size);
    frames->show = Allocate(frames->size);
    frames->spare = Allocate(frames->size);
    frames->decode = Allocate(3 * frames->size);
    frames->lastRaw = Allocate(frames->size);
    frames->decoded = Allocate(3 * frames->size);
    frames->work = Allocate(3 * frames->size);
    if (!frames->grab || !frames->show || !frames->spare || !frames->decode || !frames->lastRaw ||
        !frames->decoded || !frames->work)
        return -2;

    if (SetResolution(resolutionItem, m_deviceName) != 0) {
        SuspendDevice(m_deviceName);
        return -1;
    }
    oz::usb::SleepMs(kOpenSettleMs);
    if (GetRawSize(&m_rawWidth, &m_rawHeight, m_deviceName) != 0)
        return -1;
    m_frames = std::move(frames);
    ResumeDevice(m_deviceName);
    return 1;
}

void CHubKernelCamera::FreeFrames()
{
    Stop();
    m_frames.reset();
}

int32_t CHubKernelCamera::Close()
{
    if (m_frames) {
        FreeFrames();
        SuspendDevice(m_deviceName);
    }
    // The caller's capture target is not kept beyond the opening.
    std::lock_guard lock(m_shared->captureLock);
    m_shared->captureArmed = false;
    m_shared->captureTarget = nullptr;
    return 1;
}

int32_t CHubKernelCamera::Play()
{
    Frames* f = m_frames.get();
    if (!f)
        return 0;
    const int state = f->state.load();
    if (state == Streaming)
        return 0;
    if (state == Stopped) {
        {
            std::lock_guard lock(f->swapLock);
            f->frameReady = false;
        }
        f->state = Streaming;
        {
            std::lock_guard lock(f->endLock);
            f->running = 2;
        }
        try {
            m_grabThread = std::thread(GrabThread, m_frames, m_shared);
        } catch (const std::system_error&) {
            f->state = Stopped;
            return 0;
        }
        try {
            m_showThread = std::thread(ShowThread, m_frames, m_shared);
        } catch (const std::system_error&) {
            {
                std::lock_guard lock(f->endLock);
                --f->running;
            }
            Stop();
            return 0;
        }
    }
    f->state = Streaming;
    f->frameChanged.notify_all();
    return 1;
}

int32_t CHubKernelCamera::Pause()
{
    if (!m_frames || m_frames->state.load() == Stopped)
        return 0;
    m_frames->state = Paused;
    return 1;
}

int32_t CHubKernelCamera::Stop()
{
    Frames* f = m_frames.get();
    if (!f || f->state.load() == Stopped)
        return 0;
    f->state = Stopped;
    {
        std::lock_guard lock(f->swapLock);
        f->frameReady = false;
    }
    f->frameChanged.notify_all();
    // A frame read ends within the exposure and Lumakern's read margin.
    const float exposure = GetExposure(m_deviceName);
    const double waitMs = std::clamp(double(exposure), 0.0, 4.0e9) + kReadMarginMs;
    bool ended;
    {
        std::unique_lock lock(f->endLock);
        ended = f->ended.wait_for(lock, std::chrono::duration<double, std::milli>(waitMs),
                                  [&] { return f->running == 0; });
    }
    if (ended) {
        if (m_grabThread.joinable())
            m_grabThread.join();
        if (m_showThread.joinable())
            m_showThread.join();
        return 1;
    }
    // The camera stopped answering: the threads keep their own references to
    // the buffers and the library and let go of them when they end; this
    // opening is over.
    DebugText("Stop: the camera threads did not end in time\n");
    if (m_grabThread.joinable())
        m_grabThread.detach();
    if (m_showThread.joinable())
        m_showThread.detach();
    m_frames.reset();
    return 0;
}

int32_t CHubKernelCamera::CopyLastFrame(uint8_t* buffer, uint32_t bufferSize)
{
    if (!buffer)
        return -2;
    Frames* f = m_frames.get();
    if (!f)
        return -5;
    std::lock_guard read(f->readLock);
    std::lock_guard decode(f->decodeLock);
    if (!f->lastRawValid)
        return -5;
    const CamImage* r = Record(f->lastRaw.get());
    if (r->resolution != GetResolution(m_deviceName))
        return -5;
    const uint64_t bytes = uint64_t(r->bits == 16 ? 2 : 1) * r->height * r->width;
    if (bytes > bufferSize || r->headerLength + bytes > f->size)
        return -2;
    std::memcpy(buffer, f->lastRaw.get() + r->headerLength, bytes);
    return 1;
}

namespace {

// The decoded pixels as 24 bits: a grey pixel as three equal bytes, colour one
// byte per sample (the high byte of 16-bit samples). `samples` pixels of
// `channels` samples each are read; 3 x pixels bytes written.
void To24Bit(const uint8_t* pixels, uint64_t count, int channels, int bits, uint8_t* out)
{
    const int step = bits == 16 ? 2 : 1;
    const int high = bits == 16 ? 1 : 0;
    if (channels == 1) {
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t v = pixels[i * step + high];
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
        }
    } else {
        for (uint64_t i = 0; i < 3 * count; ++i)
            out[i] = pixels[i * step + high];
    }
}

}  // namespace

int32_t CHubKernelCamera::CopyConverted(uint8_t* buffer, uint32_t bufferSize, bool rgb24)
{
    Frames* f = m_frames.get();
    if (!f || f->state.load() != Streaming)
        return 0;
    if (!buffer)
        return -2;
    const int depth = GetRawDepth(m_deviceName);
    if (!rgb24 && depth != 16)
        return -7;
    std::lock_guard read(f->readLock);
    std::lock_guard decode(f->decodeLock);
    if (!f->decodedValid)
        return -5;
    uint8_t* image = f->decoded.get();
    const CamImage* r = Record(image);
    const uint64_t pixelBytes = PixelBytes(image, 3 * f->size);
    if (!pixelBytes)
        return -5;
    const uint8_t* pixels = image + r->headerLength;
    if (!rgb24) {
        if (pixelBytes > bufferSize)
            return -2;
        std::memcpy(buffer, pixels, pixelBytes);
        return 1;
    }
    const uint64_t count = uint64_t(r->width) * r->height;
    if (3 * count > 3 * f->size)
        return -5;
    std::memset(f->work.get(), 0, 3 * count);
    To24Bit(pixels, count, r->channels, r->bits, f->work.get());
    if (r->resolution != GetResolution(m_deviceName))
        return -5;
    if (3 * count > bufferSize)
        return -2;
    std::memcpy(buffer, f->work.get(), 3 * count);
    return 1;
}

void CHubKernelCamera::Decode(const uint8_t* pixels, uint8_t* output, int32_t width, int32_t height,
                              int32_t sixteenBit)
{
    Frames* f = m_frames.get();
    if (!f || !pixels || !output || width <= 0 || height <= 0)
        return;
    std::lock_guard read(f->readLock);
    std::lock_guard decode(f->decodeLock);
    if (!f->lastRawValid)
        return;   // no frame yet: no header to decode the pixels with
    uint8_t* raw = f->lastRaw.get();
    const uint64_t count = uint64_t(width) * uint64_t(height);
    const uint64_t inBytes = count * (sixteenBit ? 2 : 1);
    const uint16_t headerLength = Record(raw)->headerLength;
    if (headerLength + inBytes > f->size)
        return;
    std::memcpy(raw + headerLength, pixels, inBytes);
    RepointPixels(raw);
    uint8_t* image = f->decoded.get();
    if (DecodeRaw2Image(Record(raw), image, m_deviceName) != 0)
        return;
    f->decodedValid = true;
    const CamImage* r = Record(image);
    const int channels = r->channels == 3 ? 3 : 1;
    const uint64_t room = 3 * f->size - std::min<uint64_t>(r->headerLength, 3 * f->size);
    const uint8_t* decoded = image + r->headerLength;
    if (sixteenBit) {
        const uint64_t bytes = count * 2 * channels;
        if (bytes <= room)
            std::memcpy(output, decoded, bytes);
        return;
    }
    const int bits = r->bits == 16 ? 16 : 8;
    if (count * channels * (bits / 8) <= room)
        To24Bit(decoded, count, channels, bits, output);
}

int32_t CHubKernelCamera::CaptureFile(const char* baseName, int32_t formats, int32_t resolutionItem)
{
    if (!baseName || !m_frames)
        return 0;
    const int bits = ((formats & 1) ? 8 : 0) | ((formats & 2) ? 16 : 0) | ((formats & 4) ? 1 : 0);
    if (m_frames->state.load() == Streaming) {
        SetImageFormat(bits, m_deviceName);
        SaveImage(baseName, resolutionItem, m_deviceName);
        return 1;
    }
    const bool switched = resolutionItem != m_resolutionAtOpen;
    if (switched && SetResolution(resolutionItem, m_deviceName) != 0)
        return -1;
    // A buffer of its own: a paused grab thread may still finish a read into its buffer.
    const uint64_t size = m_frames->size;
    std::unique_ptr<uint8_t[]> frame = Allocate(size);
    bool got = false;
    for (int tries = 0; frame && tries < kCaptureTries && !got; ++tries)
        got = GetRawData(frame.get(), int(size), m_deviceName) == 0 && PixelBytes(frame.get(), size) &&
              Record(frame.get())->resolution == resolutionItem;
    const bool saved = got && SaveFile(Record(frame.get()), baseName, bits, m_deviceName) == 0;
    if (switched && SetResolution(m_resolutionAtOpen, m_deviceName) != 0)
        return 0;
    return saved ? 1 : 0;
}

int32_t CHubKernelCamera::ArmCapture(uint8_t* target, uint32_t targetSize, uint32_t message)
{
    if (!target)
        return -2;
    std::lock_guard lock(m_shared->captureLock);
    m_shared->captureTarget = target;
    m_shared->captureSize = targetSize;
    m_shared->captureMessage = message;
    m_shared->captureArmed = true;
    return 1;
}

int32_t CHubKernelCamera::WhiteBalance()
{
    Frames* f = m_frames.get();
    if (!f)
        return -1;
    std::lock_guard read(f->readLock);
    std::lock_guard decode(f->decodeLock);
    if (!f->lastRawValid)
        return -1;
    return CalcWhiteBalance(Record(f->lastRaw.get()), nullptr, m_deviceName) == 0 ? 1 : -1;
}

void CHubKernelCamera::SetVideoMessage(uint32_t message) { m_shared->videoMessage = message; }
void CHubKernelCamera::SetDisplayEnabled(int32_t on) { m_shared->displayEnabled = on; }
void CHubKernelCamera::SetSmoothMode(int32_t mode) { m_shared->smoothMode = mode; }
void CHubKernelCamera::SetSmoothingRequested(bool on) { m_shared->smoothingRequested = on ? 1 : 0; }
