// Camera and cabinet facade: the camera operations.
#include "acquisition/hardware/Carte.h"

#include "acquisition/hardware/CameraHub.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/hardware/USB_Controller.h"

#include <algorithm>
#include <new>

// When memory for the board runs out, m_pBoard stays null and no exception is thrown for it. The
// methods that use the board therefore test the pointer and fall back to a fixed answer.
CCarte::CCarte(CCameraHub* hub) : m_pBoard(new (std::nothrow) CCarteQuillon(hub)) {}

CCarte::~CCarte()
{
    // The filter wheel is sent to rest while the board still exists; the board is released only
    // after that.
    if (m_pBoard)
        ResetFilterWheel();
    m_pBoard.reset();
}

// ---- Life cycle and start-up

bool CCarte::IsSimulated()
{
    return IsSimulatedHardware();
}

void CCarte::OpenCamera(int)
{
    // The argument is ignored and no camera is opened here. Set-up is tried from IsCameraAbsent.
    if (m_pBoard)
        m_pBoard->m_nResolutionIndex = 0;
}

void CCarte::AttachView(CImageViewAccess* view)
{
    if (m_pBoard)
        m_pBoard->AttachView(view);
}

void CCarte::DetachView(CImageViewAccess* view)
{
    if (m_pBoard)
        m_pBoard->DetachView(view);
}

// More than a query: while no camera is present, each call tries to set one up and then looks
// again. IsCameraReady only reads the same two flags, so it is the one to use where a set-up must
// not start. A camera that is present but flagged as missing counts as absent.
bool CCarte::IsCameraAbsent()
{
    if (!m_pBoard)
        return true;
    if (!m_pBoard->m_bCameraPresent) {
        m_pBoard->SetUpCamera();
        if (!m_pBoard->m_bCameraPresent)
            return true;
    }
    return m_pBoard->m_bCameraMissing != 0;
}

bool CCarte::IsCameraReady()
{
    return m_pBoard && !m_pBoard->m_bCameraMissing && m_pBoard->m_bCameraPresent;
}

int CCarte::InitSpotCamera()
{
    // The answer says only that a board object exists; no camera is contacted.
    return m_pBoard ? 1 : 0;
}

void CCarte::OnCameraDeviceChange(const char* path, bool arrived)
{
    // Without a board the change still reaches the kernel library through the current hub.
    CCameraHub& hub = m_pBoard ? m_pBoard->Hub() : CameraHub();
    // On a departure the board stops first, then the hub's stream, and only then is the loss
    // announced, because the announcement deletes the camera object that a running stream would
    // still use. An arrival stops nothing.
    if (!arrived) {
        if (m_pBoard)
            m_pBoard->Stop();
        hub.Stop();
    }
    hub.AnnounceDeviceChange(path, arrived);
}

// ---- Stream and exposure

void CCarte::StartLive(CImageViewAccess* view)
{
    if (m_pBoard)
        m_pBoard->StartLive(view);
}

void CCarte::StartPreview(CImageViewAccess* view)
{
    if (m_pBoard)
        m_pBoard->StartPreview(view);
}

void CCarte::StartExposure(int32_t ms, bool speed, CImageViewAccess* view, uint8_t restart)
{
    if (m_pBoard)
        m_pBoard->StartExposure(float(ms) * 0.001f, view, speed, restart);
}

void CCarte::StartExposureMs(CImageViewAccess* view, int32_t ms)
{
    if (m_pBoard)
        m_pBoard->StartExposureMs(view, ms);
}

void CCarte::SetExposureTime(int32_t ms)
{
    if (m_pBoard)
        m_pBoard->SetExposure(ms, false);
}

void CCarte::StopCapture(int)
{
    if (m_pBoard)
        m_pBoard->Stop();
}

int32_t CCarte::GetExposureSeconds()
{
    // Fractions are dropped: 1500 ms gives 1 and 900 ms gives 0. The fallback without a board is
    // 80, whereas GetExposureMs falls back to 0.
    return m_pBoard ? m_pBoard->m_nExposureMs / 1000 : 80;
}

int32_t CCarte::GetExposureMs()
{
    return m_pBoard ? m_pBoard->m_nExposureMs : 0;
}

int32_t CCarte::GetRemainingExposureSeconds()
{
    // A negative remainder from the board is reported as 0.
    return m_pBoard ? std::max<int32_t>(0, m_pBoard->GetRemainingSeconds()) : 0;
}

bool CCarte::IsMinimumExposure()
{
    return m_pBoard && m_pBoard->IsMinimumExposure();
}

bool CCarte::IsStreaming()
{
    return m_pBoard && m_pBoard->IsStreaming(false);
}

void CCarte::SetIsoBooster(bool on, bool variant)
{
    if (m_pBoard)
        m_pBoard->SetIsoBooster(on, variant);
}

bool CCarte::GetSensorTemperature(float& celsius)
{
    return m_pBoard && m_pBoard->GetTemperature(celsius);
}

// ---- Frames

bool CCarte::GetImageData()
{
    return m_pBoard && m_pBoard->PullFrame();
}

bool CCarte::HasFrame()
{
    // Both tests are needed: a buffer can exist before a frame has arrived.
    return m_pBoard && m_pBoard->RawBufferSize() > 0 && m_pBoard->m_bFrameAvailable != 0;
}

int CCarte::CopyFrame(uint8_t* dest, size_t destBytes)
{
    // The names cross over: this uses the board's CopyPreviewFrame, while CopyFrameToDib uses the
    // board's CopyFrame.
    return m_pBoard ? m_pBoard->CopyPreviewFrame(dest, destBytes) : 0;
}

int CCarte::CopyPreviewFrame(uint8_t* dest, size_t destBytes, int, int)
{
    if (!m_pBoard)
        return 0;
    m_pBoard->CopyPreviewFrame(dest, destBytes);
    // 1 means that a board exists, not that the copy succeeded; CopyFrame passes on the board's
    // own result.
    return 1;
}

int CCarte::CopyFrameToDib(uint8_t* dest, size_t destBytes, bool)
{
    return m_pBoard ? m_pBoard->CopyFrame(dest, destBytes) : 0;
}

// ---- Geometry, depth and labels

int CCarte::GetCameraType()
{
    return m_pBoard ? m_pBoard->m_nCameraType : 0;
}

bool CCarte::IsCameraType12()
{
    return m_pBoard && m_pBoard->m_nCameraType == 12;
}

bool CCarte::IsCameraType13()
{
    return m_pBoard && m_pBoard->m_nCameraType == 13;
}

void CCarte::GetFrameSize(int32_t& width, int32_t& height)
{
    // These defaults hold only without a board. A board's size replaces them even when it is 0 by
    // 0, which GetImageSize then catches.
    width = 1280, height = 1024;
    if (m_pBoard)
        width = m_pBoard->m_nFrameWidth, height = m_pBoard->m_nFrameHeight;
}

void CCarte::GetImageSize(int32_t& width, int32_t& height)
{
    GetFrameSize(width, height);
    // Both sides must be below 10 for the default to apply: 0 by 0 becomes 1280 by 1024, but 5 by
    // 600 is left alone.
    if (width < 10 && height < 10)
        width = 1280, height = 1024;
}

int CCarte::GetSensorRect(SSensorRect& rect, bool window)
{
    if (!m_pBoard)
        return 0;
    return m_pBoard->GetSensorRect(rect, window);
}

int CCarte::GetFullSensorRect(SSensorRect& rect, bool window)
{
    return GetSensorRect(rect, window);
}

bool CCarte::SetRegion(int32_t, int32_t, int32_t, int32_t)
{
    return true;
}

int32_t CCarte::GetBinningFactor()
{
    return m_pBoard ? m_pBoard->GetBinningFactor() : 1;
}

int CCarte::GetCameraBitDepth()
{
    int bits = 12;
    if (m_pBoard && m_pBoard->GetBitDepth(bits))
        return bits;
    // The constant is returned, not bits, so a value written by a failed query cannot get out.
    return 12;
}

int CCarte::GetFrameFormat(int32_t& width, int32_t& height, int16_t& bitDepth, int16_t& binningFactor)
{
    // On 0 the four outputs are left untouched, so the caller must check the result before using
    // them.
    if (!m_pBoard || !IsCameraReady())
        return 0;
    SSensorRect rect;
    m_pBoard->GetSensorRect(rect, true);
    width = rect.Width();
    height = rect.Height();
    bitDepth = int16_t(GetCameraBitDepth());
    binningFactor = int16_t(m_pBoard->GetBinningFactor());
    return 1;
}

int CCarte::SetBinning(uint8_t code)
{
    return m_pBoard ? m_pBoard->SetBinning(code) : 1;
}

int CCarte::SetBitDepth(int bits)
{
    return m_pBoard ? m_pBoard->SetBitDepth(bits) : 1;
}

bool CCarte::GetBitDepthLabels(QStringList& labels)
{
    // Cleared before the test, so that a false answer never leaves old labels in the caller's
    // list.
    labels.clear();
    if (!m_pBoard)
        return false;
    labels = m_pBoard->GetBitDepthLabels();
    return true;
}

bool CCarte::GetBinningLabels(QStringList& labels)
{
    labels.clear();
    if (!m_pBoard)
        return false;
    labels = m_pBoard->GetBinningLabels();
    return true;
}

QString CCarte::GetResolutionText()
{
    return m_pBoard ? m_pBoard->GetResolutionText() : QString();
}

bool CCarte::IsReducedSensorArea()
{
    return m_pBoard && m_pBoard->m_nCameraType == 1 && m_pBoard->m_bReducedArea;
}

void CCarte::ZoomIn()
{
    // Only the stored step changes, and at the limit nothing happens. The board's crop window
    // follows when ApplyCropStep is called.
    if (m_pBoard && m_pBoard->m_nCropStep < CCarteQuillon::kMaxCropStep)
        ++m_pBoard->m_nCropStep;
}

void CCarte::ZoomOut()
{
    if (m_pBoard && m_pBoard->m_nCropStep > 0)
        --m_pBoard->m_nCropStep;
}

void CCarte::SetCropStep(int32_t step)
{
    // Keeps the same range as ZoomIn and ZoomOut: a step of -3 is stored as 0.
    if (m_pBoard)
        m_pBoard->m_nCropStep = std::clamp<int32_t>(step, 0, CCarteQuillon::kMaxCropStep);
}

int32_t CCarte::GetCropStep()
{
    return m_pBoard ? m_pBoard->m_nCropStep : 0;
}

void CCarte::ApplyCropStep()
{
    if (!m_pBoard)
        return;
    // The window is set first, so that the frame buffer is prepared with the new crop in force.
    m_pBoard->SetCropWindow(m_pBoard->m_nCropStep);
    m_pBoard->PrepareFrameBuffer(false);
}

void CCarte::IncreaseFocusLevel()
{
    // Together with DecreaseFocusLevel this steps the level between 1 and 10; a call at either end
    // is ignored.
    if (m_pBoard && m_pBoard->m_nFocusLevel < 10)
        ++m_pBoard->m_nFocusLevel;
}

void CCarte::DecreaseFocusLevel()
{
    if (m_pBoard && m_pBoard->m_nFocusLevel > 1)
        --m_pBoard->m_nFocusLevel;
}
