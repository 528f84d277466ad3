// The camera board: the one object that drives the camera through the camera
// hub and owns the cabinet's USB controller. It identifies the cabinet
// configuration from the camera's information block, sets the camera up for
// its type, starts the live stream, the preview and timed exposures, converts
// exposure times into the camera's units, arms the image view's frame
// time-out and copies finished frames from its raw buffer into the caller's
// image bits. User-interface thread only; the facade CCarte is its only user.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class CCameraHub;
class CImageViewAccess;
class CUSB_Controller;
struct HWND__;

struct SSensorRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

class CCarteQuillon {
public:
    // Information-block ids of the cabinet configurations.
    static constexpr const char* kIdType1 = "GM_NOVIX_0";
    static constexpr const char* kIdType2 = "NOVIX_KD_1";
    static constexpr const char* kIdType4 = "PELLIX_KD_1";
    static constexpr const char* kIdType5 = "CORVANE_0";
    static constexpr const char* kIdType6 = "CORVANE_KD_1";
    static constexpr const char* kIdType12 = "AUREL_6MEGA";
    static constexpr const char* kIdType13 = "CMOS_CAMERA5MEGA";
    static constexpr int kMaxCropStep = 12;

    // hub: the camera hub (the program's unless a test passes one).
    explicit CCarteQuillon(CCameraHub* hub = nullptr);
    ~CCarteQuillon();
    CCarteQuillon(const CCarteQuillon&) = delete;
    CCarteQuillon& operator=(const CCarteQuillon&) = delete;

    // ---- Configuration, set-up and geometry
    bool IdentifyConfiguration();
    bool TestConfigurationId(const char* id);
    int EnsureInitialised();
    // CamerasInit at the resolution index, when the camera library is not
    // open yet; false when it fails.
    bool OpenHub();
    void SetUpCamera();
    // CamerasSetRes with the resolution index; a module camera (types 1 to 6)
    // takes its resolution type only when it is opened, so it is opened again
    // when the index differs from the one it was opened with.
    void ApplyResolution();
    void AttachView(CImageViewAccess* view);
    // Forgets the view (and its display window) when it is the one attached.
    void DetachView(CImageViewAccess* view);
    bool GetBitDepth(int& bits);
    int PrepareFrameBuffer(bool reallocate);
    void SetFullFrameSize();
    int SetBinning(uint8_t code);
    int SetBitDepth(int bits);
    void SetCropWindow(int32_t step);
    void GetFixedLensWindow(int32_t& xMargin, int32_t& yMargin, int32_t& xAdjust, int32_t& yAdjust) const;
    int GetSensorRect(SSensorRect& rect, bool window) const;
    int32_t GetRowStride() const;
    int32_t GetBinningFactor() const;
    void ReadInformationBlock();
    bool GetTemperature(float& celsius);
    QString GetResolutionText();
    bool HasFixedLens();
    void SetIsoBooster(bool on, bool variant);
    // The type's bit-depth and binning labels.
    QStringList GetBitDepthLabels() const;
    QStringList GetBinningLabels() const;

    // ---- Streaming, exposure and frame copies
    void StartLive(CImageViewAccess* view);
    int StartPreview(CImageViewAccess* view);
    void StartExposure(float seconds, CImageViewAccess* view, bool speed, uint8_t restart);
    int StartExposureMs(CImageViewAccess* view, int32_t ms);
    void SetExposure(int32_t ms, bool shortThreshold);
    void Stop();
    int32_t GetRemainingSeconds() const;
    bool IsStreaming(bool minimumCheck) const;
    bool IsMinimumExposure() const;
    bool PullFrame();
    // The destination holds frame width x frame height samples, rows packed,
    // of destBytes bytes at most (1 byte a sample for the preview copy; for
    // the final copy 2 bytes when the data is wide).
    int CopyPreviewFrame(uint8_t* dest, size_t destBytes);
    int CopyFrame(uint8_t* dest, size_t destBytes);
    int SetSpeedMode(int32_t index);

    // ---- Controller ownership (the facade's cabinet operations)
    CUSB_Controller* Controller() const { return m_pController.get(); }
    CCameraHub& Hub() const { return *m_hub; }
    // Builds the controller of the type's board id and connects it.
    void CreateController();
    // Drops the controller without its exit sequence.
    void DropController();

    // The clock of the exposure's remaining time, in whole seconds (tests).
    void SetSecondsClock(std::function<int64_t()> clock) { m_secondsClock = std::move(clock); }

    // ---- Fields, in the board's order
    uint8_t m_bFixedLens = 0;
    int32_t m_nWindowLeft = 0;
    int32_t m_nWindowTop = 0;
    int32_t m_nCropStep = 0;
    int32_t m_nFocusLevel = 1;
    int32_t m_nFastMode = 0;
    QString m_strResolution;
    uint8_t m_bConnectTried = 0;
    int64_t m_nExposureStart = 0;
    int32_t m_nCameraType = 0;
    uint8_t m_bReducedArea = 0;
    std::unique_ptr<uint8_t[]> m_pRawBuffer;
    CImageViewAccess* m_pView = nullptr;
    int32_t m_nFrameWidth = 0, m_nFrameHeight = 0;
    uint8_t m_bCameraMissing = 1;
    uint8_t m_nBinningCode = 1;
    uint8_t m_bCameraPresent = 0;
    uint8_t m_nFamilyCode = 1;
    int32_t m_nExposureMs = 80;
    int32_t m_bPlaying = 0;
    int32_t m_bFrameAvailable = 0;
    HWND__* m_hDisplay = nullptr;
    int32_t m_nExposureValue = 1;
    int32_t m_nPreviousExposureValue = 1;
    int32_t m_nAnalogGain = 500;
    uint8_t m_nBlackLevel = 75;
    int32_t m_nGamma = 100;
    int32_t m_nContrast = 0;
    uint8_t m_nResolutionIndex = 0;
    int32_t m_bDataWide = 1;
    uint8_t m_bHubInitialised = 0;
    uint8_t m_nOpenedResolution = 0;   // the resolution index of the last CamerasInit
    uint8_t m_nEpiModuleKind = 0;
    std::unique_ptr<CUSB_Controller> m_pController;

    // Size of the raw buffer in bytes (0: none).
    size_t RawBufferSize() const { return m_pRawBuffer ? m_nRawBytes : 0; }
    static uint32_t FrameMessage();

private:
    uint8_t BoardIdOfType() const;
    bool CheckBoardId(uint8_t boardId);
    size_t RawBytesOfType() const;
    void ArmViewTimeOut(bool afterDroppedFrame = false);
    // The length of the frame a start or a restart drops: one exposure.
    int64_t DroppedFrameMs() const;
    // True when it restarted the camera (which then drops the frame under way).
    bool ApplyLongExposureRule(bool shortThreshold);
    int64_t NowSeconds() const;
    void FrameOrigin(int32_t& x0, int32_t& y0) const;
    bool CopyWindow(uint8_t* dest, size_t destBytes, bool preview);

    CCameraHub* m_hub;
    size_t m_nRawBytes = 0;
    // The candidate block shared by all identification tests.
    uint8_t m_candidate[32] = {};
    std::function<int64_t()> m_secondsClock;
    // Seconds of the frame the last start dropped before the image's own
    // exposure (the countdown holds its full time meanwhile).
    int64_t m_nDroppedSeconds = 0;
};
