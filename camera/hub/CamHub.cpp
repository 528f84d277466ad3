/*
 * Implements a flat C camera interface that steers calls to one of two back ends: the Camera
 * functions of the module library, or Lumakern by way of a kernel session. CamerasInit and
 * CamerasGetID set g_family, and the routing helpers and macros branch on it. The session is
 * created on demand, supplies the device name that the Lumakern calls take, and also serves the
 * colour and display exports while the module family is chosen. CamerasUnInit clears the family
 * and destroys the session. Without a family most settings answer -1, while the resolution exports
 * can still work.
 */
#include "camera/hub/CamHub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "camera/dispatch/QV318.h"
#include "camera/hub/KernelSession.h"
#include "camera/kernel/Lumakern.h"
#include "camera/module_sdk/ModuleCameraTypes.h"
#include "camera/module_sdk/UsbPresenceProbe.h"

namespace {

// The values leave the program through CamerasGetID and are also what the USB probe's Run answers,
// so renumbering them changes the interface.
enum Family { NoFamily = 0, ModuleFamily = 1, KernelFamily = 2 };

// Process-wide state; the caller calls from one thread.
int g_family = NoFamily;
// Set only by a successful CamerasInit. The module family can be chosen without it, by the probe
// or by CamerasGetResCount, and CamerasReadInf uses the difference to decide whether it must open
// the camera itself.
int g_moduleOpen = 0;
// The last probe's answer, held outside the session so that a session created or recreated later
// still receives it.
int g_smoothingRequested = 0;
CHubKernelCamera* g_kernel = nullptr;   // the kernel session, created on first need

// Indexed by the module family's resolution item; the length must agree with the count in
// CamerasGetResCount and the bound in CamerasGetResItemName.
const char* const kResolutionNames[3] = {"1360 X 1024", "680 X 512(2*2bin)", "340 X 256(4*4bin)"};
// Indexed by frame speed item, each entry about half the one before; the length must agree with
// CamerasGetFrameCount and the bound in CamerasGetFrameItemName.
const char* const kFrameSpeedNames[5] = {"12.5fps", "6.25fps", "3.13fps", "1.56fps", "0.78fps"};

// Copies a text with its terminating zero, cut to the caller's size (still
// terminated); a missing text gives an empty one.
void CopyName(const char* name, char* text, uint32_t textSize)
{
    // A size of zero leaves no room even for the terminator, and textSize - 1 below would wrap
    // round to a huge number.
    if (!text || textSize == 0)
        return;
    // One byte is held back for the terminator: "12.5fps" into a 4-byte buffer copies 3 characters
    // and gives "12.".
    const size_t n = name ? std::min<size_t>(std::strlen(name), textSize - 1) : 0;
    if (n)
        std::memcpy(text, name, n);
    // Runs for an empty or missing name too, so the caller's buffer always ends up as a valid
    // string.
    text[n] = '\0';
}

// Hands out a fixed range for the module family. Each output may be null, and the constant answer
// 1 lets the call stand as the module expression in ROUTE.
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

// Tells which family is chosen, not whether a camera is open; g_moduleOpen records that.
bool Module() { return g_family == ModuleFamily; }

// The 32-byte block the module library compares or writes, from a caller's
// block of `length` bytes (a shorter block is padded with zeros).
void InformationBlock(const uint8_t* block, int32_t length, uint8_t (&out)[32])
{
    // Clearing first supplies the padding: a 5-byte block becomes those 5 bytes and 27 zeros.
    std::memset(out, 0, sizeof out);
    // A null block or a length of zero or less leaves 32 zeros; a 40-byte block is cut to its
    // first 32 bytes.
    if (block && length > 0)
        std::memcpy(out, block, size_t(std::min<int32_t>(length, 32)));
}

// The kernel session, created when it does not exist yet (which opens
// Lumakern); null when it cannot be created.
CHubKernelCamera* Session()
{
    if (!g_kernel) {
        // A standard exception from the constructor or the allocation becomes a null answer here,
        // since it must not travel through the C exports. The pointer stays null, so the next call
        // tries again.
        try {
            g_kernel = new CHubKernelCamera;
        } catch (const std::exception&) {
            g_kernel = nullptr;
            return nullptr;
        }
        // The probe may have run before this session existed, so its smoothing answer is applied
        // now.
        g_kernel->SetSmoothingRequested(g_smoothingRequested != 0);
    }
    return g_kernel;
}

// Leaves g_family alone, so while the kernel family stays chosen the next export simply creates a
// new session. Calling it without a session is harmless.
void DestroySession()
{
    delete g_kernel;
    g_kernel = nullptr;
}

// The session for an export of the kernel family: null when another family or
// none is chosen, or when the session cannot be created.
CHubKernelCamera* Kernel() { return g_family == KernelFamily ? Session() : nullptr; }

// The session for an export that goes through it in either family.
CHubKernelCamera* AnyFamily() { return g_family == NoFamily ? nullptr : Session(); }

// Lumakern answers 0 for success.
int32_t Ok(int result) { return result == 0 ? 1 : 0; }

// Keeps the low 8 bits instead of limiting the value: 256 becomes 0 and -1 becomes 255.
uint8_t Byte(int32_t value) { return static_cast<uint8_t>(value); }
// Keeps the low 16 bits, so the result lies in 0 to 65535: 65537 becomes 1 and -1 becomes 65535.
int Short(int32_t value) { return static_cast<uint16_t>(value); }

}  // namespace

// ---------------------------------------------------------------- session and streaming

CAMHUB_API int32_t CamerasInit(ModuleFrameCallback callback, int32_t resolutionItem, HWND display, HWND notify,
                               int32_t flag)
{
    // The module family gets the first try and only the low byte of the item; any answer but 1
    // moves on to the kernel family, which gets the whole item.
    if (CameraInit(callback, resolutionItem & 0xFF, display, notify, flag) == 1) {
        g_moduleOpen = 1;
        g_family = ModuleFamily;
        // This replaces a message number set in the module library before, so a caller with its
        // own number sets it after CamerasInit.
        CameraSetVideoMessage(kCameraFrameMessage);
        return 1;
    }
    // The kernel family never draws into the caller's window: it posts frame messages.
    CHubKernelCamera* ks = Session();
    // g_family is not touched on either failure path, so a family found by an earlier probe
    // remains chosen.
    if (!ks)
        return -1;
    // Session() returns an existing session, so one that CamerasSetVideoMessage prepared
    // beforehand is the one opened here. The caller's display and flag serve the module family
    // only.
    if (ks->Open(callback, resolutionItem, nullptr, notify, 0) == 1) {
        g_family = KernelFamily;
        return 1;
    }
    // Also drops a session that another export had created before this call.
    DestroySession();
    return -1;
}

CAMHUB_API int32_t CamerasUnInit(void)
{
    // The family is saved because it is cleared before the closing calls, yet still decides which
    // of them run and what is answered.
    const int family = g_family;
    g_moduleOpen = 0;
    g_family = NoFamily;
    // Stays -1 when no family was chosen; the module family gives the library's own answer and the
    // kernel family gives 1.
    int32_t result = -1;
    if (family == ModuleFamily)
        result = CameraUnInit();
    // Not tied to the kernel family: colour, display and decoding exports create a session in the
    // module family too, and it has to go as well. Close comes before the delete.
    if (g_kernel) {
        g_kernel->Close();
        DestroySession();
    }
    if (family == KernelFamily)
        result = 1;
    return result;
}

CAMHUB_API int32_t CamerasGetID(int32_t* family)
{
    CUsbFamilyProbe probe;
    // The probe's answer replaces the family chosen before, even when it is NoFamily. No camera is
    // opened here.
    g_family = probe.Run();
    g_smoothingRequested = probe.Smoothing();
    // An existing session is updated at once; a later one picks the value up in Session().
    if (g_kernel)
        g_kernel->SetSmoothingRequested(g_smoothingRequested != 0);
    if (family)
        *family = g_family;
    // Answers 1 even when no camera was found, so the caller must look at the family to tell.
    return 1;
}

CAMHUB_API int32_t CamerasPlay(void)
{
    // Module answers are passed on unchanged. On the kernel side -1 can mean no family or no
    // session, besides whatever Play itself answers; CamerasPause and CamerasStop follow the same
    // pattern.
    if (Module())
        return CameraPlay();
    CHubKernelCamera* ks = Kernel();
    return ks ? ks->Play() : -1;
}

CAMHUB_API int32_t CamerasPause(void)
{
    if (Module())
        return CameraPause();
    CHubKernelCamera* ks = Kernel();
    return ks ? ks->Pause() : -1;
}

CAMHUB_API int32_t CamerasStop(void)
{
    if (Module())
        return CameraStop();
    CHubKernelCamera* ks = Kernel();
    return ks ? ks->Stop() : -1;
}

CAMHUB_API int32_t CamerasSetVideoMessage(uint32_t message)
{
    if (Module())
        return CameraSetVideoMessage(message);
    // Lets the caller set its message before CamerasInit: with no family yet, the probe runs
    // first, and only a probe without a result ends in -1.
    if (g_family == NoFamily) {
        CamerasGetID(nullptr);
        if (g_family == NoFamily)
            return -1;
    }
    // Whatever family the probe found, the message is the kernel session's.
    CHubKernelCamera* ks = Session();
    if (!ks)
        return -1;
    ks->SetVideoMessage(message);
    return 1;
}

CAMHUB_API int32_t CamerasDisplayEnable(int32_t on)
{
    // AnyFamily creates the session in the module family too. The setting goes to that session and
    // the module library is not told.
    CHubKernelCamera* ks = AnyFamily();
    if (!ks)
        return -1;
    ks->SetDisplayEnabled(on);
    return 1;
}

CAMHUB_API int32_t CamerasSetSmoothMode(int32_t mode)
{
    CHubKernelCamera* ks = AnyFamily();
    if (!ks)
        return -1;
    // Like the display switch, this reaches only the kernel session, whichever family is chosen.
    ks->SetSmoothMode(mode);
    return 1;
}

// ---------------------------------------------------------------- resolution, frame speed, size

// With no family chosen the resolution exports answer for the kernel family.
namespace {
// Unlike Kernel(), this also gives a session when no family is chosen, and it leaves g_family as
// NoFamily.
CHubKernelCamera* KernelOrNone() { return Module() ? nullptr : Session(); }
}  // namespace

CAMHUB_API int32_t CamerasGetResCount(int32_t* count)
{
    if (Module()) {
        if (count)
            *count = 3;
        return 1;
    }
    // With no family chosen, the module camera is opened briefly, without callback or windows,
    // just to see whether it answers. If it does, the family stays chosen but the camera is closed
    // again and g_moduleOpen remains 0.
    if (g_family == NoFamily) {
        if (count)
            *count = 0;
        if (CameraInit(nullptr, 0, nullptr, nullptr, 0) == 1) {
            if (count)
                *count = 3;
            g_family = ModuleFamily;
            // The answer is that of the closing call, although the count has already been written.
            return CameraUnInit();
        }
    }
    CHubKernelCamera* ks = KernelOrNone();
    if (!ks)
        return -1;
    // A session without a camera counts as success with 0 resolutions, and Lumakern is not asked.
    if (count)
        *count = ks->HasCamera() ? GetResolutionCount(ks->Name()) : 0;
    return 1;
}

CAMHUB_API int32_t CamerasGetResItemName(int32_t item, char* text, uint32_t textSize)
{
    if (Module()) {
        // An item outside 0 to 2 gets the name of item 0: item 7 gives "1360 X 1024".
        CopyName(kResolutionNames[(item >= 0 && item < 3) ? item : 0], text, textSize);
        return 1;
    }
    CHubKernelCamera* ks = KernelOrNone();
    if (!ks)
        return -1;
    CopyName(GetResItemName(item, ks->Name()), text, textSize);
    return 1;
}

CAMHUB_API int32_t CamerasSetRes(int32_t item)
{
    // The module family takes its resolution from CamerasInit, so a later change is refused with
    // 0.
    if (Module())
        return 0;
    CHubKernelCamera* ks = KernelOrNone();
    // Only the low byte of the item reaches Lumakern, so 256 selects item 0. Ok turns its 0 for
    // success into the hub's 1.
    return ks ? Ok(SetResolution(Byte(item), ks->Name())) : -1;
}

CAMHUB_API int32_t CamerasGetRes(uint8_t* item)
{
    // Answers 0 and leaves the caller's item unwritten, matching CamerasSetRes.
    if (Module())
        return 0;
    CHubKernelCamera* ks = KernelOrNone();
    if (!ks)
        return -1;
    const int r = GetResolution(ks->Name());
    if (item)
        *item = Byte(r);
    return 1;
}

CAMHUB_API int32_t CamerasGetFrameCount(int32_t* count)
{
    if (Module()) {
        if (count)
            *count = 5;
        return 1;
    }
    CHubKernelCamera* ks = Kernel();
    if (!ks)
        return -1;
    // In the kernel family a frame speed is a pixel clock, here and in the three exports that
    // follow.
    const int n = GetPixelclockCount(ks->Name());
    if (count)
        *count = n;
    return 1;
}

CAMHUB_API int32_t CamerasGetFrameItemName(int32_t item, char* text, uint32_t textSize)
{
    if (Module()) {
        // The fallback for an item outside 0 to 4 is item 1, "6.25fps", not item 0 as with the
        // resolutions.
        CopyName(kFrameSpeedNames[(item >= 0 && item < 5) ? item : 1], text, textSize);
        return 1;
    }
    CHubKernelCamera* ks = Kernel();
    if (!ks)
        return -1;
    CopyName(GetPixclkItemName(item, ks->Name()), text, textSize);
    return 1;
}

CAMHUB_API int32_t CamerasSetFrameSpeed(int32_t item)
{
    if (Module())
        return CameraSetFrameSpeed(Byte(item));
    CHubKernelCamera* ks = Kernel();
    return ks ? Ok(SetPixelclock(Byte(item), ks->Name())) : -1;
}

CAMHUB_API int32_t CamerasGetFrameSpeed(uint8_t* item)
{
    if (Module())
        return CameraGetFrameSpeed(item);
    CHubKernelCamera* ks = Kernel();
    if (!ks)
        return -1;
    const int clock = GetPixelclock(ks->Name());
    if (item)
        *item = Byte(clock);
    return 1;
}

CAMHUB_API int32_t CamerasGetImageSize(int32_t* width, int32_t* height)
{
    if (Module())
        return CameraGetImageSize(width, height);
    CHubKernelCamera* ks = Kernel();
    if (!ks)
        return -1;
    // Lumakern gives sizes per resolution item, so the current item is read first and then used to
    // look up both dimensions.
    const int r = GetResolution(ks->Name());
    const int w = GetResWidth(r, ks->Name());
    const int h = GetResHeight(r, ks->Name());
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 1;
}

// ---------------------------------------------------------------- frames and files

CAMHUB_API int32_t CamerasGetImageData(uint8_t* buffer, uint32_t bufferSize, int32_t* sixteenBit)
{
    if (Module()) {
        const int32_t result = CameraGetImageData(buffer, bufferSize);
        // The sample width comes from a separate query after the copy and is handed over whatever
        // the copy answered; it starts at 0, meaning 8-bit.
        int32_t wide = 0;
        CameraGetDataDataWide(&wide);
        if (sixteenBit)
            *sixteenBit = wide;
        return result;
    }
    CHubKernelCamera* ks = Kernel();
    return ks ? ks->CopyLastFrame(buffer, bufferSize) : -1;
}

CAMHUB_API int32_t CamerasGetImageDataRGB24(uint8_t* buffer, uint32_t bufferSize)
{
    // The kernel session converts frames itself; true asks for 24-bit output, while
    // CamerasGetImageDataRGB48 passes false.
    if (!Module()) {
        CHubKernelCamera* ks = Kernel();
        return ks ? ks->CopyConverted(buffer, bufferSize, true) : -1;
    }
    int32_t width = 0, height = 0, wide = 0;
    CameraGetImageSize(&width, &height);
    CameraGetDataDataWide(&wide);
    // Without a valid size there is nothing to convert; the test also keeps negative numbers out
    // of the size_t products below.
    if (width <= 0 || height <= 0)
        return 0;
    const size_t pixels = size_t(width) * size_t(height);
    // A 1360 by 1024 frame has 1,392,640 pixels and needs 4,177,920 bytes. A null or smaller
    // buffer gives -2 before anything is written.
    if (!buffer || bufferSize < 3 * pixels)
        return -2;
    const size_t bytesPerSample = wide ? 2 : 1;
    std::vector<uint8_t> frame;
    // Running out of memory also becomes -2, so the exception does not leave the C export.
    try {
        frame.resize(bytesPerSample * pixels);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    // resize filled the frame with zeros, so if the library writes nothing the loop below produces
    // black. The library's answer is returned only after the conversion.
    const int32_t result = CameraGetImageData(frame.data(), uint32_t(frame.size()));
    // The last row of the frame first; grey as three equal bytes (the high
    // byte of a 16-bit sample).
    for (int32_t y = 0; y < height; ++y) {
        // Output row 0 comes from the last frame row: with a height of 1024, y = 0 reads row 1023
        // and y = 1023 reads row 0.
        const uint8_t* src = frame.data() + size_t(height - 1 - y) * size_t(width) * bytesPerSample;
        uint8_t* dst = buffer + size_t(y) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x) {
            // Samples are stored low byte first, so 0x1234 lies as 34 12 and offset 2x + 1 picks
            // 0x12.
            const uint8_t v = wide ? src[2 * size_t(x) + 1] : src[x];
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
        }
    }
    return result;
}

CAMHUB_API int32_t CamerasGetImageDataRGB48(uint8_t* buffer, uint32_t bufferSize)
{
    // Kernel() is null in the module family, so this export answers -1 there.
    CHubKernelCamera* ks = Kernel();
    return ks ? ks->CopyConverted(buffer, bufferSize, false) : -1;
}

CAMHUB_API int32_t CamerasDecode(const uint8_t* raw, uint8_t* output, int32_t width, int32_t height,
                                 int32_t sixteenBit)
{
    // Decoding works on the caller's own raw data and goes through the session in either family; 1
    // means only that a session was there to do it.
    CHubKernelCamera* ks = AnyFamily();
    if (!ks)
        return -1;
    ks->Decode(raw, output, width, height, sixteenBit);
    return 1;
}

CAMHUB_API int32_t CamerasCaptureFile(const char* baseName, int32_t formats, int32_t resolutionItem)
{
    // The module library takes no resolution item for a capture; only the kernel session receives
    // it.
    if (Module())
        return CameraCaptureFile(baseName, formats);
    CHubKernelCamera* ks = Kernel();
    return ks ? ks->CaptureFile(baseName, formats, resolutionItem) : -1;
}

CAMHUB_API int32_t CamerasCaptureMemory(uint8_t* buffer, uint32_t bufferSize, uint32_t message)
{
    if (Module())
        return CameraCaptureMemory(buffer, bufferSize, message);
    CHubKernelCamera* ks = Kernel();
    return ks ? ks->ArmCapture(buffer, bufferSize, message) : -1;
}

CAMHUB_API int32_t CamerasSaveRawFile(const char* fileName, const uint8_t* buffer, uint32_t length)
{
    // A null buffer is accepted with length 0, which creates an empty file. No camera family is
    // needed for this export.
    if (!fileName || (!buffer && length > 0))
        return 0;
    std::FILE* f = std::fopen(fileName, "wb");
    if (!f)
        return 0;
    bool ok = length == 0 || std::fwrite(buffer, 1, length, f) == length;
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // Its answer counts because buffered data may reach the disk only at this point.
    ok = std::fclose(f) == 0 && ok;
    // Leaves no truncated file behind. Opening with "wb" has already emptied any older file of
    // that name, so its contents are lost as well.
    if (!ok)
        std::remove(fileName);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- exposure and gains

// One export: the module family's call, else the kernel family's body with
// `name` the camera's device name, else -1.
#define ROUTE(moduleCall, ...) \
    do { \
        if (Module()) \
            return (moduleCall); \
        CHubKernelCamera* ks_ = Kernel(); \
        if (!ks_) \
            return -1; \
        const char* name = ks_->Name(); \
        (void)name; \
        __VA_ARGS__ \
    } while (0)

// A kernel-family export that the module family lacks (-1 there).
#define KERNEL_ONLY(...) ROUTE(-1, __VA_ARGS__)

// An export that goes through the kernel session in either family.
#define ANY_FAMILY(...) \
    do { \
        CHubKernelCamera* ks_ = AnyFamily(); \
        if (!ks_) \
            return -1; \
        const char* name = ks_->Name(); \
        __VA_ARGS__ \
    } while (0)

// Writes an output the caller may have left null. T is deduced from both arguments, so their types
// must match exactly, hence the int32_t casts at the calls.
template <typename T>
void Put(T* out, T value)
{
    if (out)
        *out = value;
}

CAMHUB_API int32_t CamerasSetExposureTimeMS(float ms)
{
    // Units of 40 ms, truncated; a negative or huge time stays in range.
    const double units = std::clamp(double(ms) * 0.025, 0.0, 4294967295.0);
    // 100 ms gives 2.5 and so 2 units, which is 80 ms; anything under 40 ms gives 0 units.
    // Lumakern receives the milliseconds unrounded.
    ROUTE(CameraSetExposureTime(static_cast<uint32_t>(units)), { return Ok(SetExposure(ms, name)); });
}

CAMHUB_API int32_t CamerasGetExposureTimeMS(float* ms)
{
    if (Module()) {
        uint32_t units = 0;
        const int32_t result = CameraGetExposureTime(&units);
        // The reverse of the setter: 2 units read back as 80 ms, so a time set as 100 ms does not
        // return as 100.
        Put(ms, float(units) * 40.0f);
        return result;
    }
    KERNEL_ONLY({
        Put(ms, GetExposure(name));
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetExposureTimeRange(float* minimum, float* maximum, float* step)
{
    if (Module()) {
        int32_t rowTime = 0;
        CameraGetRowTime(&rowTime);
        // Integer division: a row time of 100 gives 400, and the maximum becomes 4373460 / 400 =
        // 10933. A row time above 40000, or not positive, gives 0, and the maximum is then
        // reported as 0 instead of dividing by zero.
        const uint32_t perUnit = rowTime > 0 ? 40000u / uint32_t(rowTime) : 0;
        Put(minimum, 1.0f);
        Put(maximum, perUnit ? float(4373460u / perUnit) : 0.0f);
        Put(step, 1.0f);
        return 1;
    }
    // Lumakern's limits are passed on, but its own step is replaced by a fixed 40. If the query
    // fails, the outputs stay unwritten and the answer is 0.
    KERNEL_ONLY({
        float lo = 0, hi = 0, st = 0;
        if (GetExposureRange(&lo, &hi, &st, name) != 0)
            return 0;
        Put(minimum, lo);
        Put(maximum, hi);
        Put(step, 40.0f);
        return 1;
    });
}

CAMHUB_API int32_t CamerasCancelLongExposure(int32_t argument)
{
    // The kernel family ends the exposure by resetting the device; the argument matters to the
    // module library only.
    ROUTE(CameraCancelLongExposure(argument), {
        ResetDevice(name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasSetAeState(int32_t on)
{
    // The braces form the kernel body of ROUTE, and a return inside it leaves the export. Here
    // Lumakern's answer is not passed on, so 1 means only that a session existed.
    ROUTE(CameraSetAeState(on), {
        SetAutoExposure(on != 0, name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetAeState(int32_t* on)
{
    // Lumakern writes a single byte, so it is read into a local and widened; on failure the
    // caller's value is untouched.
    ROUTE(CameraGetAeState(on), {
        unsigned char byte = 0;
        if (GetAutoExposure(&byte, name) != 0)
            return 0;
        Put(on, int32_t(byte));
        return 1;
    });
}

// Lumakern's range of a setting into the caller's three outputs (written only on success).
static int32_t KernelRange(int (*query)(int*, int*, int*, const char*), const char* name, int32_t* minimum,
                           int32_t* maximum, int32_t* step, int* result = nullptr)
{
    int lo = 0, hi = 0, st = 0;
    const int r = query(&lo, &hi, &st, name);
    // The function itself answers 1 even when the query fails; a caller that must report failure
    // takes Lumakern's code through this pointer.
    if (result)
        *result = r;
    if (r == 0) {
        Put(minimum, lo);
        Put(maximum, hi);
        Put(step, st);
    }
    return 1;
}

CAMHUB_API int32_t CamerasGetAeTargetRange(int32_t* minimum, int32_t* maximum, int32_t* step)
{
    ROUTE(Range(minimum, maximum, step, 40, 180, 1),
          { return KernelRange(GetAETargetRange, name, minimum, maximum, step); });
}

CAMHUB_API int32_t CamerasSetAeTarget(int32_t target)
{
    // The module library gets the whole number, Lumakern only the low byte: 300 arrives there as
    // 44.
    ROUTE(CameraSetAeTarget(target), {
        SetAETarget(Byte(target), name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetAeTarget(uint8_t* target)
{
    ROUTE(CameraGetAeTarget(target), {
        Put(target, Byte(GetAETarget(name)));
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetAnalogGainRange(int32_t* minimum, int32_t* maximum, int32_t* step)
{
    // Unlike the other integer ranges, a failed Lumakern query is reported as 0 here.
    ROUTE(Range(minimum, maximum, step, 1, 1023, 1), {
        int r = 0;
        KernelRange(GetAnaloggainRange, name, minimum, maximum, step, &r);
        return Ok(r);
    });
}

CAMHUB_API int32_t CamerasSetAnalogGain(int32_t gain)
{
    // The families treat excess differently: 70000 is limited to 65535 for the module library but
    // wraps to 4464 for Lumakern. The range query serves only as a test; if it fails, the gain is
    // not set and 0 is returned.
    ROUTE(CameraSetAnalogGain(static_cast<uint16_t>(std::clamp(gain, 0, 0xFFFF))), {
        int lo = 0, hi = 0, st = 0;
        if (GetAnaloggainRange(&lo, &hi, &st, name) != 0 || SetAnaloggain(Short(gain), name) != 0)
            return 0;
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetAnalogGain(uint16_t* gain)
{
    // If the range query fails, the gain is left unwritten though the answer is still 1, so
    // callers should initialise their variable.
    ROUTE(CameraGetAnalogGain(gain), {
        int lo = 0, hi = 0, st = 0;
        if (GetAnaloggainRange(&lo, &hi, &st, name) == 0)
            Put(gain, static_cast<uint16_t>(GetAnaloggain(name)));
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetBlackLevelRange(int32_t* minimum, int32_t* maximum, int32_t* step)
{
    ROUTE(Range(minimum, maximum, step, 0, 255, 1),
          { return KernelRange(GetBlacklevelRange, name, minimum, maximum, step); });
}

CAMHUB_API int32_t CamerasSetBlackLevel(int32_t level)
{
    // The module library takes one byte, so 256 becomes 0 there, while Lumakern receives the full
    // number.
    ROUTE(CameraSetBlackLevel(Byte(level)), {
        SetBlacklevel(level, name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetBlackLevel(int32_t* level)
{
    if (Module()) {
        uint8_t byte = 0;
        const int32_t result = CameraGetBlackLevel(&byte);
        // The module library writes one byte but the caller's output is an int32_t, so it goes
        // through a local and is stored only on success.
        if (level && result == 1)
            *level = byte;
        return result;
    }
    KERNEL_ONLY({
        Put(level, int32_t(GetBlacklevel(name)));
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetGammaRange(int32_t* minimum, int32_t* maximum, int32_t* step)
{
    ROUTE(Range(minimum, maximum, step, 20, 150, 1),
          { return KernelRange(GetGammaRange, name, minimum, maximum, step); });
}

CAMHUB_API int32_t CamerasSetGamma(int32_t gamma)
{
    // Both families get just the low byte, with no check against the range: 300 is set as 44.
    ROUTE(CameraSetGamma(Byte(gamma)), {
        SetGamma(Byte(gamma), name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetGamma(uint8_t* gamma)
{
    ROUTE(CameraGetGamma(gamma), {
        Put(gamma, Byte(GetGamma(name)));
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetContrastRange(int32_t* minimum, int32_t* maximum, int32_t* step)
{
    ROUTE(Range(minimum, maximum, step, 0, 100, 1),
          { return KernelRange(GetContrastRange, name, minimum, maximum, step); });
}

CAMHUB_API int32_t CamerasSetContrast(int32_t contrast)
{
    ROUTE(CameraSetContrast(Byte(contrast)), {
        SetContrast(Byte(contrast), name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetContrast(uint8_t* contrast)
{
    ROUTE(CameraGetContrast(contrast), {
        Put(contrast, Byte(GetContrast(name)));
        return 1;
    });
}

// Colour operations go through the kernel session in both families.
CAMHUB_API int32_t CamerasGetGainRange(int32_t* minimum, int32_t* maximum, int32_t* step)
{
    // In the module family this may create the kernel session, whose device name is then used for
    // the call.
    ANY_FAMILY({ return KernelRange(GetChannelGainRange, name, minimum, maximum, step); });
}

CAMHUB_API int32_t CamerasSetGain(int32_t gain1, int32_t gain2, int32_t gain3)
{
    // Lumakern takes the three gains in the opposite order, so gain3 goes first. CamerasGetGain
    // reverses them again, and the two must change together.
    KERNEL_ONLY({
        SetChannelGain(Short(gain3), Short(gain2), Short(gain1), name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetGain(int32_t* gain1, int32_t* gain2, int32_t* gain3)
{
    KERNEL_ONLY({
        int g0 = 0, g1 = 0, g2 = 0;
        const int r = GetChannelGain(&g0, &g1, &g2, name);
        if (r == 0) {
            // Lumakern's first gain belongs to gain3, so a triple set as 1, 2, 3 reads back as 1,
            // 2, 3.
            Put(gain3, int32_t(g0));
            Put(gain2, int32_t(g1));
            Put(gain1, int32_t(g2));
        }
        return Ok(r);
    });
}

CAMHUB_API int32_t CamerasWhiteBalance(void) { KERNEL_ONLY({ return ks_->WhiteBalance(); }); }

CAMHUB_API int32_t CamerasGetAWBState(int32_t* on)
{
    // No state is queried: the kernel family reports 0 for any camera.
    KERNEL_ONLY({
        Put(on, 0);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetSaturationRange(int32_t* minimum, int32_t* maximum, int32_t* step)
{
    ANY_FAMILY({ return KernelRange(GetSaturationRange, name, minimum, maximum, step); });
}

CAMHUB_API int32_t CamerasSetSaturation(int32_t saturation)
{
    ANY_FAMILY({
        SetSaturation(Byte(saturation), name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetSaturation(uint8_t* saturation)
{
    ANY_FAMILY({
        Put(saturation, Byte(GetSaturation(name)));
        return 1;
    });
}

CAMHUB_API int32_t CamerasSetColorEnhancement(int32_t on)
{
    ANY_FAMILY({
        SetColorEnhancement(on != 0, name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetColorEnhancement(int32_t* on)
{
    // A failed query leaves the output untouched but still answers 1.
    ANY_FAMILY({
        unsigned char byte = 0;
        if (GetColorEnhancement(&byte, name) == 0)
            Put(on, int32_t(byte));
        return 1;
    });
}

// ---------------------------------------------------------------- options, settings, cooling, information block

CAMHUB_API int32_t CamerasSetMirror(int32_t axis, int32_t on)
{
    // Both axes share one flip value, bit 1 for axis 0 and bit 2 for axis 1, so it is read,
    // changed and written back to preserve the other axis. Switching axis 1 on turns 1 into 3;
    // switching axis 0 off then gives 2.
    ROUTE(CameraSetMirror(axis, on), {
        if (axis != 0 && axis != 1)
            return -5;
        const int bit = axis == 0 ? 1 : 2;
        int flip = GetFlip(name);
        flip = on ? (flip | bit) : (flip & ~bit);
        SetFlip(flip, name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetMirror(int32_t axis, int32_t* on)
{
    // The masked bit itself is returned, so an active axis 1 reads as 2; test for nonzero, not for
    // 1.
    KERNEL_ONLY({
        if (axis != 0 && axis != 1)
            return -5;
        Put(on, int32_t(GetFlip(name) & (axis == 0 ? 1 : 2)));
        return 1;
    });
}

CAMHUB_API int32_t CamerasSetMonochrome(int32_t on)
{
    KERNEL_ONLY({
        SetMonochrome(on != 0, name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetMonochrome(int32_t* on)
{
    KERNEL_ONLY({
        unsigned char byte = 0;
        if (GetMonochrome(&byte, name) != 0)
            return 0;
        Put(on, int32_t(byte));
        return 1;
    });
}

CAMHUB_API int32_t CamerasSetDataWide(int32_t on)
{
    // When GetRawDepth answers -4 the depth is not set, yet the export answers 1;
    // CamerasGetDataWide answers -5 in that case.
    ROUTE(CameraSetDataDataWide(on), {
        if (GetRawDepth(name) != -4)
            SetRawDepth(on ? 16 : 8, name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetDataWide(int32_t* on)
{
    ROUTE(CameraGetDataDataWide(on), {
        const int depth = GetRawDepth(name);
        if (depth == -4)
            return -5;
        Put(on, int32_t(depth == 16 ? 1 : 0));
        return 1;
    });
}

CAMHUB_API int32_t CamerasSaveParameter(int32_t set)
{
    // Lumakern gets the low byte of the set number and its code is turned into 1 or 0; the module
    // library gets the number unchanged.
    ROUTE(CameraSaveParameter(set), { return Ok(SaveConfiguration(Byte(set), name)); });
}

CAMHUB_API int32_t CamerasReadParameter(int32_t set)
{
    ROUTE(CameraReadParameter(set), { return Ok(LoadConfiguration(Byte(set), name)); });
}

CAMHUB_API int32_t CamerasGetCurrentParameterTeam(uint8_t* set)
{
    ROUTE(CameraGetCurrentParameterTeam(set), {
        Put(set, Byte(GetCurrentConfiguration(name)));
        return 1;
    });
}

CAMHUB_API int32_t CamerasSetDefault(void)
{
    KERNEL_ONLY({
        SetDefaultConfiguration(name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasCorrectionDead(void)
{
    // The correction is calculated first and switched on afterwards.
    KERNEL_ONLY({
        CalcDefectCorrection(name);
        SetDefectCorrectionState(1, name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasSetEdgeInhibition(int32_t on)
{
    // In the module family this setting is the library's long exposure power switch. That path
    // uses the low byte, so 256 means 0 there, while Lumakern treats any nonzero number as on.
    ROUTE(CameraSetLongExpPower(on & 0xFF), {
        SetEdgeInhibition(on != 0, name);
        return 1;
    });
}

CAMHUB_API int32_t CamerasGetEdgeInhibition(int32_t* on)
{
    // Only the low byte of Lumakern's value is judged, and the caller gets exactly 0 or 1.
    ROUTE(CameraGetLongExpPower(on), {
        int value = 0;
        GetEdgeInhibition(&value, name);
        Put(on, int32_t(Byte(value) != 0 ? 1 : 0));
        return 1;
    });
}

CAMHUB_API int32_t CamerasSetCooled(int32_t on) { KERNEL_ONLY({ return Ok(SetCooled(on != 0, name)); }); }

CAMHUB_API int32_t CamerasGetCooled(int32_t* on)
{
    KERNEL_ONLY({
        unsigned char byte = 0;
        const int r = GetCooled(&byte, name);
        if (r == 0)
            Put(on, int32_t(byte));
        return Ok(r);
    });
}

CAMHUB_API int32_t CamerasGetTemperature(float* celsius)
{
    KERNEL_ONLY({
        float t = 0;
        const int r = GetTemperature(&t, name);
        if (r == 0)
            Put(celsius, t);
        return Ok(r);
    });
}

CAMHUB_API int32_t CamerasWriteInf(const uint8_t* block, int32_t length)
{
    // The module library is given exactly 32 bytes, padded or cut; Lumakern receives the caller's
    // block and length as they are.
    if (Module()) {
        uint8_t full[32];
        InformationBlock(block, length, full);
        return CameraWriteSN(full);
    }
    KERNEL_ONLY({
        WriteInf(block, length, name);
        return 1;
    });
}

// The module family compares the camera's block with the caller's; the caller
// then sees its own block unchanged and the answer 1 when they are equal. The
// kernel family reads the block into the caller's buffer and the caller
// compares (1 whatever Lumakern answered).
CAMHUB_API int32_t CamerasReadInf(uint8_t* buffer, int32_t length)
{
    if (Module()) {
        bool openedHere = false;
        // The module family may be chosen while the camera is closed, so it is opened just for
        // this comparison.
        if (!g_moduleOpen)
            openedHere = CameraInit(nullptr, 0, nullptr, nullptr, 1) == 1;
        uint8_t full[32];
        InformationBlock(buffer, length, full);
        const int32_t result = CameraCheckSN(full);
        // Closes only what this call opened, so a camera opened by CamerasInit keeps running.
        if (openedHere)
            CameraUnInit();
        return result;
    }
    // A length of 32 copies 32 bytes, 1000 copies 512, -10 copies 10 and -100 copies 63. The
    // 513-byte block holds the largest read plus the added zero, and negating in 64 bits keeps the
    // smallest int32_t from overflowing.
    KERNEL_ONLY({
        if (!buffer) {
            ReadInf(buffer, length, name);
            return 1;
        }
        // Lumakern writes a zero after the data it reads (at most 512 bytes,
        // or 63 at address 0 for a negative length): it reads into a buffer of
        // its own and the caller gets no more than the bytes asked for.
        const size_t n = length >= 0 ? size_t(std::min(length, 512))
                                     : size_t(std::min<int64_t>(-int64_t(length), 63));
        uint8_t block[513] = {};
        ReadInf(block, length >= 0 ? int(n) : length, name);
        std::memcpy(buffer, block, n);
        return 1;
    });
}
