// Camera board: configuration identification, set-up and frame geometry.
#include "acquisition/hardware/CarteQuillon.h"

#include "acquisition/hardware/CameraHub.h"
#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/ImageViewAccess.h"
#include "acquisition/hardware/USB_Controller.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// Window margins (left, top) of the type-13 crop steps 0 to 12.
constexpr int32_t kCropSteps[13][2] = {
    {328, 4},   {378, 54},  {426, 102}, {474, 150}, {522, 198}, {568, 244}, {618, 294},
    {668, 344}, {716, 392}, {764, 440}, {812, 488}, {860, 536}, {910, 586},
};

// The frame callback given to CamerasInit; nothing relies on it.
int32_t FrameCallback(uint8_t*)
{
    return 1;
}

size_t TextLength(const uint8_t* block)
{
    size_t n = 0;
    while (n < 32 && block[n] != 0)
        ++n;
    return n;
}

} // namespace

// The order is fixed: the type is identified while there is no controller, and the controller is
// built afterwards, because CreateController takes its board id from m_nCameraType. The result of
// the identification is ignored, as only the type it stores matters here.
CCarteQuillon::CCarteQuillon(CCameraHub* hub) : m_hub(hub ? hub : &CameraHub())
{
    // (1) Initial values.
    SetFullFrameSize();
    m_strResolution.clear();
    m_nGamma = 100;
    m_nContrast = 0;
    m_nAnalogGain = 500;
    m_nBlackLevel = 75;
    m_bCameraMissing = 1;
    m_bCameraPresent = 0;
    m_nCameraType = 0;
    // (2) Probe, (3) information block.
    int32_t probe = 2;
    m_hub->GetID(&probe);
    ReadInformationBlock();
    // (4) A camera answered.
    if (probe != 0) {
        m_bCameraPresent = 1;
        m_bCameraMissing = 0;
    }
    // (5) First identification, without a controller.
    m_nFamilyCode = 1;
    m_nWindowLeft = kCropSteps[0][0];
    m_nWindowTop = kCropSteps[0][1];
    m_nCropStep = 0;
    m_nFocusLevel = 1;
    m_bReducedArea = 0;
    m_pController.reset();
    (void)IdentifyConfiguration();
    // (6), (7) The controller of the type's board id.
    m_bConnectTried = 0;
    if (m_bCameraPresent)
        CreateController();
    // (8)
    m_nExposureValue = 1;
    m_nPreviousExposureValue = 1;
    m_nExposureMs = 80;
    m_nBinningCode = 1;
    m_pRawBuffer.reset();
    m_nRawBytes = 0;
    m_bFrameAvailable = 0;
    m_bDataWide = 1;
    m_nEpiModuleKind = 0;
}

// Stops the camera before closing the library, and closes the library only if this board opened
// it. The controller gets its exit setting while it still exists and is destroyed last.
CCarteQuillon::~CCarteQuillon()
{
    m_hub->Stop();
    if (m_pController)
        m_pController->SetExitWhiteEpi(ControllerHost().IsAnotherInstance() ? 1 : 0);
    if (m_bHubInitialised) {
        m_hub->UnInit();
        m_bHubInitialised = 0;
    }
    m_pRawBuffer.reset();
    m_nRawBytes = 0;
    m_bFrameAvailable = 0;
    m_pController.reset();
}

// The camera type must be settled first, as it selects the board id. The new controller is
// constructed before the assignment destroys a previous one.
void CCarteQuillon::CreateController()
{
    m_pController = std::make_unique<CUSB_Controller>(BoardIdOfType(),
                                                      ControllerHost().BuildWorkingPath(QStringLiteral("Hardware.Log")));
    m_bConnectTried = 0;
    m_pController->Connect(true);
    (void)m_pController->GetTableCode();
}

void CCarteQuillon::DropController()
{
    if (m_pController)
        m_pController->Abandon();
    m_pController.reset();
}

// These ids must agree with the ones IdentifyConfiguration passes to CheckBoardId, or the check
// could drop a controller built here.
uint8_t CCarteQuillon::BoardIdOfType() const
{
    return (m_nCameraType == 1 || m_nCameraType == 2) ? 50 : 40;
}

// ---- Identification

void CCarteQuillon::ReadInformationBlock()
{
    uint8_t local[32];
    std::memcpy(local, m_candidate, sizeof local);
    (void)m_hub->ReadInf(local, 32);
}

// ReadInf gets the candidate id in a writable copy, which is then compared with the untouched
// original. A match needs the result 1 and equal text up to the first zero byte. An id longer than
// 32 characters is cut to the block size.
bool CCarteQuillon::TestConfigurationId(const char* id)
{
    std::memset(m_candidate, 0, sizeof m_candidate);
    const size_t n = std::min<size_t>(std::strlen(id), sizeof m_candidate);
    std::memcpy(m_candidate, id, n);
    uint8_t local[32];
    std::memcpy(local, m_candidate, sizeof local);
    if (m_hub->ReadInf(local, 32) != 1)
        return false;
    const size_t got = TextLength(local);
    return got == TextLength(m_candidate) && std::memcmp(local, m_candidate, got) == 0;
}

// Drops a controller that fails the check for this board id and does not build another. The result
// is true in both cases, so a caller returning it reports a successful identification.
bool CCarteQuillon::CheckBoardId(uint8_t boardId)
{
    if (m_pController && !m_pController->VerifyWithBoardId(boardId))
        m_pController.reset();
    return true;
}

// Refreshes the family code on each call, but works out the camera type only while it is 0. Types
// 12 and 13 give false on the call that first recognises them; later calls find the type set and
// return true.
bool CCarteQuillon::IdentifyConfiguration()
{
    // 1.
    m_nFamilyCode = 1;
    int32_t probe = 2;
    m_hub->GetID(&probe);
    ReadInformationBlock();
    // The size of these two types depends on m_bReducedArea or the crop margins, which may have
    // changed since the last call.
    if (m_nCameraType == 12 || m_nCameraType == 13)
        SetFullFrameSize();
    // 2.
    if (probe == 1 || probe == 16) {
        m_nFamilyCode = 2;
    } else if (probe == 2) {
        m_nFamilyCode = 3;
        m_nAnalogGain = 380;
    } else {
        m_nFamilyCode = 1;
        return true;
    }
    // 3.
    if (m_nCameraType == 12) {
        if (m_pController)
            m_bReducedArea = (m_pController->GetLensPresent() && HasFixedLens()) ? 1 : 0;
        return true;
    }
    if (m_nCameraType != 0)
        return true;
    // 4.
    if (TestConfigurationId("")) {
        m_nCameraType = 3;
        return CheckBoardId(40);
    }
    if (TestConfigurationId(kIdType1)) {
        m_nCameraType = 1;
        CheckBoardId(50);
        // CheckBoardId may just have dropped the controller, so the pointer is tested before the
        // lens is queried.
        if (m_pController)
            m_bReducedArea = (m_pController->GetLensPresent() && m_pController->GetLensStatus() == 1) ? 1 : 0;
        return true;
    }
    if (TestConfigurationId(kIdType5)) {
        m_nCameraType = 5;
        return CheckBoardId(40);
    }
    if (TestConfigurationId(kIdType2)) {
        m_nCameraType = 2;
        return CheckBoardId(50);
    }
    if (TestConfigurationId(kIdType4)) {
        m_nCameraType = 4;
        return CheckBoardId(40);
    }
    if (TestConfigurationId(kIdType6)) {
        m_nCameraType = 6;
        return CheckBoardId(40);
    }
    if (TestConfigurationId(kIdType12)) {
        m_nCameraType = 12;
        if (m_pController) {
            uint8_t status = m_pController->GetLensStatus();
            // A status above 128 is brought down by 128 and written back to the controller: 130
            // becomes 2, which counts as a reduced area when a lens is present.
            if (status > 128) {
                status = uint8_t(status - 128);
                m_pController->SetLensStatus(status);
            }
            m_bReducedArea = (m_pController->GetLensPresent() && status == 2) ? 1 : 0;
        }
        return false;
    }
    if (TestConfigurationId(kIdType13)) {
        m_nCameraType = 13;
        SetCropWindow(m_nCropStep);
        return false;
    }
    // No id matched. Type 3 is the fallback, and as it is not 0 the tests are not run again.
    m_nCameraType = 3;
    return CheckBoardId(40);
}

// ---- Initialisation and set-up

int CCarteQuillon::EnsureInitialised()
{
    if (!IdentifyConfiguration())
        return 0;
    return OpenHub() ? 1 : 0;
}

bool CCarteQuillon::OpenHub()
{
    if (m_bHubInitialised)
        return true;
    HWND notify = m_pView ? m_pView->GetViewWindow() : nullptr;
    if (m_hub->Init(&FrameCallback, m_nResolutionIndex, m_hDisplay, notify, 0) == -1)
        return false;
    m_bHubInitialised = 1;
    m_nOpenedResolution = m_nResolutionIndex;
    return true;
}

void CCarteQuillon::ApplyResolution()
{
    // Only the types of the module camera's own 1360 x 1024 geometry: their
    // resolution indexes are the library's resolution types.
    const bool moduleGeometry = m_nFamilyCode == 2 && m_nCameraType >= 1 && m_nCameraType <= 6;
    if (m_hub->SetRes(m_nResolutionIndex) != 0 || !moduleGeometry || !m_bHubInitialised ||
        m_nOpenedResolution == m_nResolutionIndex)
        return;
    // The flag must be cleared along with UnInit, or OpenHub would return without a new Init.
    // After binning code 2 the index is 1 while the hub may have been opened with 0; the reopening
    // records 1, and the next call returns early.
    m_hub->UnInit();
    m_bHubInitialised = 0;
    SetUpCamera();
}

// Sends the type's settings between Play and Stop, so the camera is left stopped and a start
// method has to call Play afterwards. m_bCameraPresent follows the result of the initialisation.
void CCarteQuillon::SetUpCamera()
{
    if (!EnsureInitialised()) {
        m_bCameraPresent = 0;
        return;
    }
    CCameraHub& hub = *m_hub;
    if (m_nCameraType == 12) {
        hub.SetExposureTimeMS(40);
        hub.CancelLongExposure(1);
        hub.WaitMs(40);
        hub.Play();
        hub.SetFrameSpeed(2);
        hub.SetDataWide(m_bDataWide);
        m_nAnalogGain = 171;
        hub.SetAnalogGain(171);
        hub.SetContrast(128);
        hub.SetBlackLevel(0);
        hub.Stop();
        hub.SetCooled(1);
    } else if (m_nCameraType == 13) {
        hub.Play();
        m_nAnalogGain = 64;
        m_nFastMode = 0;
        hub.SetAnalogGain(64);
        hub.SetContrast(128);
        hub.SetFrameSpeed(2);
        hub.SetDataWide(m_bDataWide);
        hub.SetExposureTimeMS(40);
        hub.CancelLongExposure(1);
        hub.WaitMs(40);
        hub.Stop();
    } else {
        hub.Play();
        hub.SetAeState(0);
        hub.SetAnalogGain(m_nAnalogGain);
        hub.SetContrast(m_nContrast);
        hub.SetGamma(m_nGamma);
        hub.SetFrameSpeed(1);
        hub.SetDataWide(m_bDataWide);
        hub.SetBlackLevel(m_nBlackLevel);
        hub.SetExposureTimeMS(40);
        if (m_nFamilyCode < 3)
            hub.CancelLongExposure(1);
        hub.SaveParameter(0);
        hub.Stop();
    }
    m_bCameraPresent = 1;
}

void CCarteQuillon::AttachView(CImageViewAccess* view)
{
    // The hub posts its frame message to the window it was initialised for: a
    // hub initialised before any view was attached (the first image of a
    // document asks the camera's bit depth) is initialised again for the view.
    if (view && !m_pView && m_bHubInitialised && !m_bPlaying) {
        m_hub->UnInit();
        m_bHubInitialised = 0;
    }
    // Both must be stored before SetUpCamera, because OpenHub passes the display and the view's
    // window to Init.
    m_pView = view;
    m_hDisplay = view ? view->GetDisplayWindow() : nullptr;
    SetUpCamera();
    if (m_pController && m_pController->IsLightingCapable() && m_pController->ReadLensCalibration()) {
        int values[6];
        m_pController->GetLensCalibration(values);
    }
}

void CCarteQuillon::DetachView(CImageViewAccess* view)
{
    if (!view || m_pView != view)
        return;
    m_pView = nullptr;
    m_hDisplay = nullptr;
}

bool CCarteQuillon::GetBitDepth(int& bits)
{
    if (!OpenHub())
        return false;
    int32_t wide = m_bDataWide;
    m_hub->GetDataWide(&wide);
    bits = wide ? 12 : 8;
    return true;
}

// ---- Geometry

void CCarteQuillon::GetFixedLensWindow(int32_t& xMargin, int32_t& yMargin, int32_t& xAdjust, int32_t& yAdjust) const
{
    xMargin = yMargin = xAdjust = yAdjust = 0;
    if (!m_bFixedLens)
        return;
    // Margins are in full-resolution pixels, and callers scale them down for binned frames. The
    // adjustments are in pixels of the binned frame: PrepareFrameBuffer adds them as they are,
    // while GetSensorRect multiplies them by the binning factor.
    switch (m_nBinningCode) {
    case 1: xMargin = 304, yMargin = 245, xAdjust = 0, yAdjust = -110; break;
    case 2: xMargin = 304, yMargin = 245, xAdjust = 0, yAdjust = -32; break;
    case 4: xMargin = 312, yMargin = 244, xAdjust = 8, yAdjust = 20; break;
    case 5: xMargin = 304, yMargin = 240, xAdjust = 0, yAdjust = 0; break;
    default: break;
    }
}

// Gives the unbinned size. For type 12 with a reduced area, a fixed border is taken off first and
// then the lens margins on both sides: with a fixed lens and binning code 1, 2736 - 448 - 608 =
// 1680 by 2200 - 368 - 490 = 1342.
void CCarteQuillon::SetFullFrameSize()
{
    if (m_nCameraType == 12) {
        m_nFrameWidth = 2736;
        m_nFrameHeight = 2200;
        if (m_bReducedArea) {
            int32_t xm, ym, xa, ya;
            GetFixedLensWindow(xm, ym, xa, ya);
            m_nFrameWidth = 2736 - 448 - 2 * xm;
            m_nFrameHeight = 2200 - 368 - 2 * ym;
        }
    } else if (m_nCameraType == 13) {
        // The margins apply on both sides: step 0 gives 2592 - 656 = 1936 by 1944 - 8 = 1936, and
        // the other steps give squares too.
        m_nFrameWidth = 2592 - 2 * m_nWindowLeft;
        m_nFrameHeight = 1944 - 2 * m_nWindowTop;
    } else if (m_bReducedArea) {
        m_nFrameWidth = 1200;
        m_nFrameHeight = 892;
    } else {
        m_nFrameWidth = 1360;
        m_nFrameHeight = 1024;
    }
}

size_t CCarteQuillon::RawBytesOfType() const
{
    // These are the unbinned sample counts: 1360 x 1024, 2592 x 1944 and 2736 x 2200. Binning does
    // not reduce them, so one size serves each resolution index; wide data takes two bytes a
    // sample.
    size_t bytes = 1392640;
    if (m_nCameraType == 13)
        bytes = 5038848;
    else if (m_nCameraType == 12)
        bytes = 6019200;
    return m_bDataWide ? 2 * bytes : bytes;
}

int CCarteQuillon::PrepareFrameBuffer(bool reallocate)
{
    if (!m_hDisplay)
        return 0;
    if (reallocate) {
        // The old buffer is freed before the new one is allocated, so the two never exist
        // together, and the flag is cleared because its frame is gone.
        m_pRawBuffer.reset();
        m_nRawBytes = 0;
        m_bFrameAvailable = 0;
    }
    if (m_nCameraType == 13) {
        m_nFrameWidth = 2592 - 2 * m_nWindowLeft;
        m_nFrameHeight = 1944 - 2 * m_nWindowTop;
    } else if (m_nCameraType == 12) {
        static constexpr int32_t kSizes[4][2] = {{2728, 2192}, {1360, 1072}, {676, 502}, {332, 244}};
        const int index = std::min<int>(m_nResolutionIndex, 3);
        m_nFrameWidth = kSizes[index][0];
        m_nFrameHeight = kSizes[index][1];
        // Borders and margins shrink with binning. At index 1 with binning code 2 and a fixed
        // lens, dx = 304 + 224 = 528 and dy = 245 + 184 = 429, so the frame becomes 1360 - 528 =
        // 832 by 1072 - 429 - 32 = 611.
        if (m_bReducedArea) {
            int32_t xm, ym, xa, ya;
            GetFixedLensWindow(xm, ym, xa, ya);
            int32_t dx = 0, dy = 0;
            switch (index) {
            case 0: dx = 2 * xm + 448, dy = 2 * ym + 368; break;
            case 1: dx = xm + 224, dy = ym + 184; break;
            case 2: dx = (xm + 224) / 2, dy = (ym + 184) / 2; break;
            default: dx = (xm + 224) / 4, dy = (ym + 184) / 4; break;
            }
            m_nFrameWidth = m_nFrameWidth - dx + xa;
            m_nFrameHeight = m_nFrameHeight - dy + ya;
        }
    } else {
        switch (m_nResolutionIndex) {
        case 0: SetFullFrameSize(); break;
        case 1: m_nFrameWidth = 680, m_nFrameHeight = 512; break;
        case 2: m_nFrameWidth = 340, m_nFrameHeight = 256; break;
        default: m_nFrameWidth = 1360, m_nFrameHeight = 1024; break;
        }
    }
    // The hub's depth replaces the stored one before RawBytesOfType runs; sizing first could give
    // a buffer of half the length needed.
    int32_t wide = m_bDataWide;
    m_hub->GetDataWide(&wide);
    m_bDataWide = wide;
    if (reallocate) {
        const size_t bytes = RawBytesOfType();
        // A failed allocation gives null instead of an exception. The size is then 0, and the copy
        // methods test the pointer before use.
        m_pRawBuffer.reset(new (std::nothrow) uint8_t[bytes]);
        m_nRawBytes = m_pRawBuffer ? bytes : 0;
    }
    return 1;
}

// Maps the code to a resolution index; a code without a case keeps the previous one. The camera is
// not told here: ApplyResolution sends the index at the next start. With a display window the raw
// buffer is renewed, so its frame is lost.
int CCarteQuillon::SetBinning(uint8_t code)
{
    m_nBinningCode = code;
    if (m_nCameraType == 1 || m_nCameraType == 2 || m_nCameraType == 13)
        m_nBinningCode = 1;
    switch (m_nBinningCode) {
    case 1: m_nResolutionIndex = 0; break;
    case 2: m_nResolutionIndex = 1; break;
    case 4: m_nResolutionIndex = 2; break;
    case 5: m_nResolutionIndex = 3; break;
    default: break;
    }
    PrepareFrameBuffer(true);
    return 1;
}

int CCarteQuillon::SetBitDepth(int bits)
{
    const int32_t wide = bits > 8 ? 1 : 0;
    if (wide == m_bDataWide)
        return 1;
    m_bDataWide = wide;
    if (m_hDisplay) {
        if (m_bHubInitialised) {
            m_hub->UnInit();
            m_bHubInitialised = 0;
        }
        SetUpCamera();
    }
    return 1;
}

void CCarteQuillon::SetCropWindow(int32_t step)
{
    m_nCropStep = step;
    // A step outside the table keeps the previous margins. The frame size does not follow until
    // SetFullFrameSize or PrepareFrameBuffer runs.
    if (step < 0 || step > kMaxCropStep)
        return;
    m_nWindowLeft = kCropSteps[step][0];
    m_nWindowTop = kCropSteps[step][1];
}

int CCarteQuillon::GetSensorRect(SSensorRect& rect, bool window) const
{
    rect = SSensorRect{};
    if (m_nCameraType == 12) {
        // For type 12 the rectangle is in full-resolution pixels, and k brings the lens adjustment
        // to that scale. With code 2, a reduced area and a fixed lens: 2720 - 448 - 608 = 1664 by
        // 2144 - 368 - 490 - 64 = 1222, twice the 832 x 611 frame.
        int k = 0;
        switch (m_nBinningCode) {
        case 1: rect.right = 2728, rect.bottom = 2192, k = 1; break;
        case 2: rect.right = 2720, rect.bottom = 2144, k = 2; break;
        case 5: rect.right = 2656, rect.bottom = 1952, k = 8; break;
        case 4: rect.right = 2704, rect.bottom = 2008, k = 4; break;
        default: rect.right = 2704, rect.bottom = 2008, k = 0; break;
        }
        if (m_bReducedArea) {
            int32_t xm, ym, xa, ya;
            GetFixedLensWindow(xm, ym, xa, ya);
            rect.right = rect.right - 448 - 2 * xm + k * xa;
            rect.bottom = rect.bottom - 368 - 2 * ym + k * ya;
        }
    } else if (m_nCameraType == 13) {
        if (window) {
            rect.right = 2592 - 2 * m_nWindowLeft;
            rect.bottom = 1944 - 2 * m_nWindowTop;
        } else {
            rect.right = rect.bottom = 1150;
        }
    } else if (m_nCameraType == 1 && m_bReducedArea) {
        rect.right = 1200, rect.bottom = 904;
    } else {
        rect.right = 1360, rect.bottom = 1024;
    }
    return 1;
}

// Counts samples, not bytes. For type 12 the stride is 8 samples longer than the unreduced frame
// width, such as 2736 against 2728, so rows cannot be stepped by the frame width.
int32_t CCarteQuillon::GetRowStride() const
{
    if (m_nCameraType == 12) {
        switch (m_nBinningCode) {
        case 2: return 1368;
        case 4: return 684;
        case 5: return 340;
        default: return 2736;
        }
    }
    if (m_nCameraType == 13)
        return 2592;
    switch (m_nBinningCode) {
    case 2: return 680;
    case 4: return 340;
    case 5: return 170;
    default: return 1360;
    }
}

int32_t CCarteQuillon::GetBinningFactor() const
{
    // The binning code is not the factor itself: code 5 means 8, and codes 3 and 4 both mean 4.
    switch (m_nBinningCode) {
    case 2: return 2;
    case 3:
    case 4: return 4;
    case 5: return 8;
    default: return 1;
    }
}

bool CCarteQuillon::GetTemperature(float& celsius)
{
    if (m_nCameraType != 12)
        return false;
    m_hub->GetTemperature(&celsius);
    return true;
}

QString CCarteQuillon::GetResolutionText()
{
    if (m_strResolution.isEmpty()) {
        switch (m_nCameraType) {
        case 1: m_strResolution = QStringLiteral("1 megapixel"); break;
        case 2:
        case 3:
        case 13: m_strResolution = QStringLiteral("1.4 megapixels"); break;
        case 4:
        case 5:
        case 6: m_strResolution = QStringLiteral("2 megapixels"); break;
        case 12: m_strResolution = QStringLiteral("3 megapixels"); break;
        default: break;
        }
    }
    return m_strResolution;
}

bool CCarteQuillon::HasFixedLens()
{
    if (!m_pController)
        return false;
    // The controller's answer counts for firmware 510, for type 12 and for firmware that is not
    // late; otherwise the result is false without asking it.
    if (m_pController->IsFirmware510() || m_nCameraType == 12 || !m_pController->IsLateFirmware())
        return m_pController->HasFixedLens();
    return false;
}

void CCarteQuillon::SetIsoBooster(bool on, bool variant)
{
    if (m_nCameraType != 12)
        return;
    const bool variant1 = m_pController && m_pController->GetVariantByte() == 1;
    int32_t gain;
    if (!variant)
        gain = !on ? 171 : (variant1 ? 300 : 513);
    else
        gain = variant1 ? 83 : 171;
    // The gain goes out between Play and Stop, as in SetUpCamera. m_nAnalogGain is not changed, so
    // the next set-up of a type 12 camera sends 171 again.
    m_hub->Play();
    m_hub->SetAnalogGain(gain);
    m_hub->Stop();
}

QStringList CCarteQuillon::GetBitDepthLabels() const
{
    CControllerHost& host = ControllerHost();
    const QString bits = host.LoadText(CControllerHost::kTextBitPerPixel);
    QStringList labels;
    if (m_nCameraType != 1)
        labels << QStringLiteral("16-%1").arg(bits);
    labels << QStringLiteral("12-%1").arg(bits) << QStringLiteral("8-%1").arg(bits);
    return labels;
}

QStringList CCarteQuillon::GetBinningLabels() const
{
    CControllerHost& host = ControllerHost();
    const QString full = host.LoadText(CControllerHost::kTextFullResolution);
    const QString binning = host.LoadText(CControllerHost::kTextBinning);
    QStringList labels{full};
    // Types 1 and 2 offer full resolution only, in line with SetBinning, which forces code 1 for
    // them.
    if (m_nCameraType == 1 || m_nCameraType == 2)
        return labels;
    if (m_nCameraType == 12)
        labels << host.LoadText(CControllerHost::kTextHighSensitivity)
               << host.LoadText(CControllerHost::kTextSuperSensitivity);
    labels << QStringLiteral("%1 2X2").arg(binning) << QStringLiteral("%1 4X4").arg(binning);
    if (m_nCameraType == 12)
        labels << QStringLiteral("%1 8X8").arg(binning);
    return labels;
}
