// Camera board: streaming, exposure and frame copies.
#include "acquisition/hardware/CarteQuillon.h"

#include "acquisition/hardware/CameraHub.h"
#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/ImageViewAccess.h"
#include "platform/messages/Messages.h"
#include "platform/services/Services.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// Raw samples to destination samples: Shift 8 keeps the high byte of a 16-bit
// sample, 4 the 12 significant bits, 0 copies bytes.
template <typename Src, typename Dst, int Shift>
void CopyRowForward(const Src* src, Dst* dst, int32_t width)
{
    for (int32_t j = 0; j < width; ++j)
        dst[j] = Dst(src[j] >> Shift);
}

template <typename Src, typename Dst, int Shift>
void CopyRowReversed(const Src* src, Dst* dst, int32_t width)
{
    Dst* out = dst + width - 1;
    for (int32_t j = 0; j < width; ++j)
        out[-j] = Dst(src[j] >> Shift);
}

// Copies height rows of width samples; source row r starts at
// first + r x stride. Upright: into destination row height - 1 - r; mirrored:
// into row r, samples reversed.
template <typename Src, typename Dst, int Shift>
void CopyRows(const Src* raw, size_t first, int32_t stride, Dst* dest, int32_t width, int32_t height, bool upright)
{
    for (int32_t r = 0; r < height; ++r) {
        const Src* src = raw + first + size_t(r) * size_t(stride);
        if (upright)
            CopyRowForward<Src, Dst, Shift>(src, dest + size_t(height - 1 - r) * size_t(width), width);
        else
            CopyRowReversed<Src, Dst, Shift>(src, dest + size_t(r) * size_t(width), width);
    }
}

const uint16_t* Samples16(const uint8_t* raw)
{
    return reinterpret_cast<const uint16_t*>(raw);
}

} // namespace

uint32_t CCarteQuillon::FrameMessage()
{
    static const uint32_t message = RegisterWindowMessage(QStringLiteral("UserDefMsg"));
    return message;
}

int64_t CCarteQuillon::NowSeconds() const
{
    if (m_secondsClock)
        return m_secondsClock();
    // The program's clock, which its timers (the countdown's among them) and
    // the frame time-out run on.
    return int64_t(oz::ClockService().NowMs() / 1000);
}

int64_t CCarteQuillon::DroppedFrameMs() const
{
    return m_nCameraType == 12 ? int64_t(m_nExposureValue) : 40 * int64_t(m_nExposureValue);
}

void CCarteQuillon::ArmViewTimeOut(bool afterDroppedFrame)
{
    if (!m_pView)
        return;
    const int64_t value = m_nExposureValue;
    // A start or a restart of the camera drops the frame under way, and the
    // camera's own thread reads that frame after this call returns: the
    // first frame comes one exposure later.
    const int64_t dropped = afterDroppedFrame ? DroppedFrameMs() : 0;
    // Allows two exposures plus 600 ms, and one more exposure when a frame is dropped, but never
    // less than 3 seconds. For 25 steps (1000 ms) that is 2600, raised to 3000; with a dropped
    // frame it is 3600.
    const int64_t period = m_nCameraType == 12 ? std::max<int64_t>(3000, 2 * value + 600 + dropped)
                                               : std::max<int64_t>(3000, 80 * value + 600 + dropped);
    // The sum is made in 64 bits and capped here, since the timer takes a 32-bit period.
    m_pView->StartTimer1450(uint32_t(std::min<int64_t>(period, UINT32_MAX)));
}

// The test looks at the previous exposure, the one in force until now. With family 2, a change
// from 30 steps exceeds the threshold of 25 and cancels the long exposure; from 20 steps it does
// so only with shortThreshold. Family 3 returns early and leaves the previous value as it was.
bool CCarteQuillon::ApplyLongExposureRule(bool shortThreshold)
{
    if (m_nFamilyCode >= 3)
        return false;
    const int32_t threshold = (m_nFamilyCode == 1 || shortThreshold) ? 3 : 25;
    const bool restart = m_nPreviousExposureValue > threshold;
    if (restart)
        m_hub->CancelLongExposure(1);
    m_nPreviousExposureValue = m_nExposureValue;
    return restart;
}

// While playing, the converted value is sent and the time-out armed again; when idle it is only
// stored for the next start. Idle conversion rounds down, so 100 ms gives 2 steps, where the
// playing branch rounds up to 3.
void CCarteQuillon::SetExposure(int32_t ms, bool shortThreshold)
{
    const int32_t unit = (m_nCameraType == 13 && m_nFastMode != 0) ? 10 : 40;
    if (!m_hDisplay) {
        // Only the length callers see.
    } else if (!m_bPlaying) {
        m_nExposureValue = m_nCameraType == 12 ? ms : std::max<int32_t>(1, ms / 40);
    } else if (m_nCameraType == 12) {
        m_nExposureValue = ms < 9 ? 8 : ms;
        m_hub->SetExposureTimeMS(float(m_nExposureValue));
        float reported = 0;
        m_hub->GetExposureTimeMS(&reported);
        if (reported > 1400.0f)
            m_hub->CancelLongExposure(1);
        ArmViewTimeOut(reported > 1400.0f);
    } else {
        int32_t steps = int32_t(std::ceil(float(ms) * 0.025f));
        steps = std::max<int32_t>(steps, 1);
        if (m_nFamilyCode == 2) {
            // Family 2 avoids 20 to 23 steps: 840 ms gives 21 steps and becomes 19, or 760 ms, and
            // 880 ms gives 22 and becomes 24, or 960 ms.
            if (steps == 20 || steps == 21)
                steps = 19;
            else if (steps == 22 || steps == 23)
                steps = 24;
        }
        m_nExposureValue = steps;
        m_hub->SetExposureTimeMS(float(steps * unit));
        ArmViewTimeOut(ApplyLongExposureRule(shortThreshold));
    }
    m_nExposureMs = m_nCameraType == 12 ? m_nExposureValue : m_nExposureValue * 40;
}

void CCarteQuillon::StartLive(CImageViewAccess*)
{
    PrepareFrameBuffer(true);
    m_bFrameAvailable = 1;
    if (!OpenHub())
        return;
    const bool large = m_nCameraType == 12 || m_nCameraType == 13;
    // Types 12 and 13 get their exposure before Play. ApplyResolution does not reopen the library
    // for them, so no new set-up overwrites the value.
    if (m_nCameraType == 12) {
        m_hub->SetExposureTimeMS(float(m_nExposureValue));
        m_hub->CancelLongExposure(1);
    } else if (m_nCameraType == 13) {
        m_hub->SetExposureTimeMS(float(m_nExposureValue * (m_nFastMode ? 10 : 40)));
        m_hub->CancelLongExposure(1);
    }
    ApplyResolution();
    m_hub->Play();
    m_bPlaying = 1;
    m_hub->SetVideoMessage(FrameMessage());
    // The other types are set after ApplyResolution, because a reopening runs SetUpCamera, which
    // puts the exposure back to 40 ms.
    if (!large) {
        m_hub->SetExposureTimeMS(float(m_nExposureValue * 40));
        m_hub->CancelLongExposure(1);
        ApplyLongExposureRule(false);
        // For family 3 the rule returns before storing the previous value, so it is stored here.
        m_nPreviousExposureValue = m_nExposureValue;
    }
}

// Starts the stream at the type's preview exposure, and IsMinimumExposure tests for the same
// values: 40 ms for type 12, 6 steps of 40 ms for type 13 outside fast mode, 1 step otherwise.
int CCarteQuillon::StartPreview(CImageViewAccess*)
{
    if (!EnsureInitialised())
        return 0;
    PrepareFrameBuffer(true);
    if (m_nCameraType == 13) {
        if (m_nFastMode == 0) {
            m_nExposureValue = 6;
            m_hub->SetExposureTimeMS(240);
        } else {
            m_nExposureValue = 1;
            m_hub->SetExposureTimeMS(10);
        }
        m_hub->CancelLongExposure(1);
    } else if (m_nCameraType == 12) {
        m_nExposureValue = 40;
        m_hub->SetExposureTimeMS(40);
        float reported = 0;
        m_hub->GetExposureTimeMS(&reported);
        if (reported > 1400.0f)
            m_hub->CancelLongExposure(1);
        m_hub->SetFrameSpeed(2);
    }
    ApplyResolution();
    m_hub->Play();
    m_hub->SetVideoMessage(FrameMessage());
    m_bPlaying = 1;
    if (m_nCameraType != 12 && m_nCameraType != 13) {
        m_nExposureValue = 1;
        m_hub->SetExposureTimeMS(40);
        ApplyLongExposureRule(false);
    }
    ArmViewTimeOut(true);
    return 1;
}

// Converts the time first, then initialises, renews the raw buffer, sends the exposure and starts
// the stream. A stream already running gets only a new exposure, and that only with restart.
void CCarteQuillon::StartExposure(float seconds, CImageViewAccess*, bool speed, uint8_t restart)
{
    const int32_t ms = int32_t(seconds * 1000.0f);
    // 1. Already playing: a restart applies the new exposure to the running stream.
    if (m_bPlaying) {
        if (restart)
            SetExposure(ms, false);
        return;
    }
    // 2. Conversion (types other than 12 take the playing branch).
    if (m_nCameraType != 12)
        m_bPlaying = 1;
    // For types other than 12 the playing flag was raised first so that, with a display window,
    // this call rounds up to whole steps and sends them.
    SetExposure(ms, false);
    // 3.
    m_nExposureStart = NowSeconds();
    // 4.
    if (m_nCameraType == 12) {
        m_hub->SetFrameSpeed((speed && m_nExposureValue < 4000) ? 2 : 3);
        m_bPlaying = 1;
    }
    // 5. The start is abandoned without a camera: nothing streams.
    if (!EnsureInitialised()) {
        // Clears the flag raised before the initialisation; otherwise Stop and IsStreaming would
        // take the camera to be running.
        m_bPlaying = 0;
        return;
    }
    // 6.
    PrepareFrameBuffer(true);
    // 7.
    if (m_nCameraType == 12) {
        m_nExposureValue = std::max<int32_t>(m_nExposureValue, 9);
        if (m_nExposureValue > 20) {
            m_hub->SetExposureTimeMS(float(m_nExposureValue));
            float reported = 0;
            m_hub->GetExposureTimeMS(&reported);
            if (!speed || reported > 1400.0f)
                m_hub->CancelLongExposure(1);
        } else {
            float reported = 0;
            m_hub->GetExposureTimeMS(&reported);
            if (reported > 20.0f) {
                m_hub->SetExposureTimeMS(float(m_nExposureValue));
                m_hub->CancelLongExposure(1);
            }
        }
    } else if (m_nCameraType == 13) {
        m_hub->SetExposureTimeMS(float(m_nExposureValue * (m_nFastMode ? 10 : 40)));
        m_hub->CancelLongExposure(1);
        if (restart)
            m_hub->WaitMs(1000);
    }
    // 8.
    ApplyResolution();
    // Play has to follow ApplyResolution, whose reopening ends with the camera stopped.
    m_hub->Play();
    m_hub->SetVideoMessage(FrameMessage());
    // 9.
    if (m_nCameraType != 12 && m_nCameraType != 13)
        m_hub->SetExposureTimeMS(float(m_nExposureValue * 40));
    // 10.
    if (m_nFamilyCode < 3) {
        // A restart cancels in any case. Otherwise the rule decides, and where SetExposure has
        // already recorded the new value, it is that value which is compared with the threshold.
        if (restart)
            m_hub->CancelLongExposure(1);
        else
            ApplyLongExposureRule(false);
    }
    m_nPreviousExposureValue = m_nExposureValue;
    // 11.
    ArmViewTimeOut(true);
    // Type 12 counts from here, so that the time spent on set-up is not taken from the countdown.
    if (m_nCameraType == 12)
        m_nExposureStart = NowSeconds();
    // The image is the frame after the one the start drops: its exposure,
    // which the countdown shows, begins when that frame is done.
    m_nDroppedSeconds = DroppedFrameMs() / 1000;
}

int CCarteQuillon::StartExposureMs(CImageViewAccess* view, int32_t ms)
{
    StartExposure(float(ms) * 0.001f, view, true, 0);
    return 1;
}

void CCarteQuillon::Stop()
{
    if (!m_bPlaying)
        return;
    if (m_nCameraType != 12 && m_nCameraType != 13) {
        // The short exposure is sent before Stop, so a long one is not left set in the camera.
        m_hub->SetExposureTimeMS(40);
        m_hub->CancelLongExposure(1);
    }
    m_hub->Stop();
    m_bPlaying = 0;
}

int32_t CCarteQuillon::GetRemainingSeconds() const
{
    // Waiting for the dropped frame does not count as elapsed time. With 10000 ms and 10 dropped
    // seconds, 10 seconds are still left after 5 and 6 are left after 14; type 12 shows one more.
    const int64_t elapsed = std::max<int64_t>(0, (NowSeconds() - m_nExposureStart) % 86400 - m_nDroppedSeconds);
    int64_t left = m_nExposureMs / 1000 - elapsed;
    if (m_nCameraType == 12)
        ++left;
    return int32_t(left);
}

bool CCarteQuillon::IsStreaming(bool minimumCheck) const
{
    if (m_nCameraType == 12 && minimumCheck && (m_nExposureValue < 40 || m_nExposureValue == 1))
        return false;
    return m_bPlaying != 0;
}

bool CCarteQuillon::IsMinimumExposure() const
{
    if (m_nCameraType == 12)
        return m_nExposureValue == 40;
    if (m_nCameraType == 13 && m_nFastMode == 0)
        return m_nExposureValue == 6;
    return m_nExposureValue == 1;
}

bool CCarteQuillon::PullFrame()
{
    if (!m_pRawBuffer)
        return false;
    if (m_hub->GetImageData(m_pRawBuffer.get(), uint32_t(m_nRawBytes)) != 1)
        return false;
    m_bFrameAvailable = 1;
    return true;
}

int CCarteQuillon::SetSpeedMode(int32_t index)
{
    if (m_nCameraType != 13)
        return 1;
    if (index > 2)
        index = 0;
    if (index != m_nFastMode) {
        m_nFastMode = index;
        if (m_bPlaying) {
            // The step count stays and only its unit changes: 6 steps go from 240 ms to 60 ms.
            m_hub->SetExposureTimeMS(float(m_nExposureValue * (index != 0 ? 10 : 40)));
            m_hub->CancelLongExposure(1);
        }
    }
    return 1;
}

// ---- Frame copies

void CCarteQuillon::FrameOrigin(int32_t& x0, int32_t& y0) const
{
    if (m_nCameraType == 12) {
        int32_t xm, ym, xa, ya;
        GetFixedLensWindow(xm, ym, xa, ya);
        // The origin is in samples of the binned frame. At index 1 with binning code 2 and a fixed
        // lens it is (304 + 224) / 2 = 264 and (245 + 184) / 2 = 214, rounded down.
        const int32_t divisor = 1 << std::min<int>(m_nResolutionIndex, 3);
        x0 = (xm + 224) / divisor;
        y0 = (ym + 184) / divisor;
    } else if (m_nCameraType == 13) {
        x0 = m_nWindowLeft;
        y0 = m_nWindowTop;
    } else {
        // Centres the reduced 1200 x 892 area in the 1360 x 1024 frame: (1360 - 1200) / 2 = 80 and
        // (1024 - 892) / 2 = 66.
        x0 = 80;
        y0 = 66;
    }
}

bool CCarteQuillon::CopyWindow(uint8_t* dest, size_t destBytes, bool preview)
{
    const int32_t width = m_nFrameWidth, height = m_nFrameHeight, stride = GetRowStride();
    if (!dest || !m_pRawBuffer || width <= 0 || height <= 0 || width > stride)
        return false;
    const bool wide = m_bDataWide != 0;
    const bool out16 = wide && !preview;
    // Dividing instead of multiplying width by height keeps the test free of overflow. A 1360 x
    // 1024 copy in 16 bits needs 2785280 bytes.
    if (destBytes / (out16 ? 2 : 1) / size_t(width) < size_t(height))
        return false;
    int32_t x0 = 0, y0 = 0;
    FrameOrigin(x0, y0);
    const bool windowed = m_bReducedArea || m_nCameraType == 13;
    size_t first = 0;
    if (windowed) {
        int32_t row = y0;
        if (preview && wide && m_nCameraType == 13)
            ++row; // the 16-bit preview of this sensor starts one row lower
        if (x0 < 0 || row < 0)
            return false;
        first = size_t(row) * size_t(stride) + size_t(x0);
    }
    // Never read beyond the frame the hub delivered into the raw buffer.
    const size_t samples = m_nRawBytes / (wide ? 2 : 1);
    // One past the last sample read; the last row counts only its width. For type 13 at step 0,
    // first is 4 x 2592 + 328 = 10696 and end is 10696 + 1935 x 2592 + 1936 = 5028152, within the
    // buffer's 5038848 samples.
    const size_t end = first + size_t(height - 1) * size_t(stride) + size_t(width);
    if (end > samples)
        return false;
    // Type 12 rows are written bottom up; the other types keep their row order and are mirrored
    // left to right.
    const bool upright = m_nCameraType == 12;
    const uint8_t* raw = m_pRawBuffer.get();
    if (!wide)
        CopyRows<uint8_t, uint8_t, 0>(raw, first, stride, dest, width, height, upright);
    else if (preview)
        CopyRows<uint16_t, uint8_t, 8>(Samples16(raw), first, stride, dest, width, height, upright);
    else
        CopyRows<uint16_t, uint16_t, 4>(Samples16(raw), first, stride, reinterpret_cast<uint16_t*>(dest), width,
                                        height, upright);
    return true;
}

int CCarteQuillon::CopyPreviewFrame(uint8_t* dest, size_t destBytes)
{
    // The time-out is stopped while the frame is handled, and armed again at the end for the next
    // one.
    if (m_pView)
        m_pView->KillTimer1450();
    if (!m_pRawBuffer)
        return 0;
    if (m_hub->GetImageData(m_pRawBuffer.get(), uint32_t(m_nRawBytes)) != 1)
        return 0;
    m_bFrameAvailable = 1;
    if (!CopyWindow(dest, destBytes, true))
        return 0;
    const int32_t minimum = m_nCameraType == 12 ? 40 : 1;
    if (m_nExposureValue == minimum && ControllerHost().IsDisplayGridOn()) {
        const int32_t code = std::max<int32_t>(m_nBinningCode, 1);
        const int32_t t = 6 / code, p = 100 / code;
        const int32_t width = m_nFrameWidth, height = m_nFrameHeight;
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = dest + size_t(y) * size_t(width);
            if (y > 0 && y % p < t) {
                std::memset(row, 0, size_t(width));
                continue;
            }
            for (int32_t x = 0; x < width; ++x) {
                // Image samples of 0 are raised to 1, which keeps 0 for the grid lines alone.
                if (x > 0 && x % p < t)
                    row[x] = 0;
                else if (row[x] == 0)
                    row[x] = 1;
            }
        }
    }
    ArmViewTimeOut();
    return 1;
}

int CCarteQuillon::CopyFrame(uint8_t* dest, size_t destBytes)
{
    if (m_pView)
        m_pView->KillTimer1450();
    // Works on the frame already in the raw buffer, as PullFrame or a preview copy left it, and
    // does not ask the hub for a new one.
    if (!m_pRawBuffer || !m_bFrameAvailable)
        return 1;
    CopyWindow(dest, destBytes, false);
    return 1;
}
