// The camera and cabinet facade: the single way of the acquisition program to
// the camera and the cabinet. It owns the camera board (CCarteQuillon) and
// forwards each operation to it and to the board's USB controller, answering
// a fixed default when there is no board or no controller. It implements
// CCabinetAccess for the application shell. User-interface thread only.
#pragma once

#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/hardware/CarteQuillon.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class CCameraHub;
class CImageViewAccess;
class CUSB_Controller;

class CCarte : public CCabinetAccess {
public:
    // hub: the camera hub for the board (the program's unless a test passes one).
    explicit CCarte(CCameraHub* hub = nullptr);
    // A facade whose board could not be created (every operation answers its default).
    struct SNoBoard {};
    explicit CCarte(SNoBoard) {}
    ~CCarte() override;
    CCarte(const CCarte&) = delete;
    CCarte& operator=(const CCarte&) = delete;

    // The simulated cameras or cabinet answer (for the status bar).
    static bool IsSimulated();
    // The board (null when it could not be created).
    CCarteQuillon* Board() const { return m_pBoard.get(); }

    // ---- Life cycle and start-up
    void OpenCamera(int mode);
    void AttachView(CImageViewAccess* view);
    // A view that goes away lets go of the board (nothing when another view is attached).
    void DetachView(CImageViewAccess* view);
    bool IsCameraAbsent();
    bool IsCameraReady() override;
    int InitSpotCamera();
    // A camera left or arrived (device path of the kernel camera library):
    // a removal stops the stream before the library is told, because the
    // library deletes the camera object that the hub's threads read.
    void OnCameraDeviceChange(const char* path, bool arrived);

    // ---- Stream and exposure
    void StartLive(CImageViewAccess* view);
    void StartPreview(CImageViewAccess* view);
    void StartExposure(int32_t ms, bool speed, CImageViewAccess* view, uint8_t restart);
    void StartExposureMs(CImageViewAccess* view, int32_t ms);
    void SetExposureTime(int32_t ms);
    void StopCapture(int unused = 0);
    int32_t GetExposureSeconds();
    // The exposure the camera was given, in ms: the time asked for in the
    // camera's own steps (0 without a board).
    int32_t GetExposureMs();
    int32_t GetRemainingExposureSeconds();
    bool IsMinimumExposure();
    bool IsStreaming();
    void SetIsoBooster(bool on, bool variant);
    bool GetSensorTemperature(float& celsius);

    // ---- Frames (destination of destBytes bytes, rows packed)
    bool GetImageData();
    // Whether the board holds a frame for the final copy (one pulled since
    // its frame buffer was last made); the final copy answers 1 either way.
    bool HasFrame();
    int CopyFrame(uint8_t* dest, size_t destBytes);
    int CopyPreviewFrame(uint8_t* dest, size_t destBytes, int unused1 = 0, int unused2 = 0);
    int CopyFrameToDib(uint8_t* dest, size_t destBytes, bool eightBit = false);

    // ---- Geometry, depth and labels
    int GetCameraType() override;
    bool IsCameraType12() override;
    bool IsCameraType13() override;
    void GetFrameSize(int32_t& width, int32_t& height);
    void GetImageSize(int32_t& width, int32_t& height);
    int GetSensorRect(SSensorRect& rect, bool window);
    int GetFullSensorRect(SSensorRect& rect, bool window);
    bool SetRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t GetBinningFactor();
    int GetCameraBitDepth();
    int GetFrameFormat(int32_t& width, int32_t& height, int16_t& bitDepth, int16_t& binningFactor);
    int SetBinning(uint8_t code);
    int SetBitDepth(int bits);
    bool GetBitDepthLabels(QStringList& labels) override;
    bool GetBinningLabels(QStringList& labels) override;
    QString GetResolutionText() override;
    bool IsReducedSensorArea();
    void ZoomIn();
    void ZoomOut();
    void SetCropStep(int32_t step);
    int32_t GetCropStep();
    void ApplyCropStep();
    void IncreaseFocusLevel();
    void DecreaseFocusLevel();

    // ---- Operations with a fixed answer
    bool IsSpotDriverReady() { return true; }
    void PollSpotCamera() {}
    void SetSpotMode(int) {}
    void ReopenSpotCamera() {}
    void ResumeSpotCamera() {}
    void SetSpotBusy(bool) {}
    void MoveSpotApertureMotor(int) {}
    int GetSpotApertureStep() { return 0; }
    int GetSpotLiveFlag() { return 0; }
    int IsSpotLensReady() { return 0; }
    void GetSpotCameraInfo(QString& first, QString& second) override { first.clear(), second.clear(); }

    // ---- Controller connection and identity
    bool ConnectController() override;
    bool IsControllerConnected();
    bool ReconnectController();
    bool DetectController();
    bool IsControllerIdle() override;
    bool IsControllerVariant1();
    int GetControllerOptionFlag() override;
    QString GetControllerProductString() override;
    QString GetControllerVersionText() override;
    void ReadExtensionState();
    bool HasLightingControl() override;
    bool IsControllerFirmware28x() override;
    bool IsLateControllerFirmware() override;
    bool IsControllerFirmware510() override;
    bool IsControllerFirmware43();

    // ---- Optics and lens
    bool GetOpticsKind() override;
    bool HasMotorizedZoom() override;
    bool IsOpticsReady(uint8_t& opticsKind) override;
    bool HasMotorizedLens();
    bool HasLensKind4() override;
    bool IsLensDriveKind1();
    bool HasFixedLens() override;
    bool IsFixedLensMode() override;
    void UpdateFixedLensFlag();
    int GetLensTexts(QString& aperture, QString& zoom, QString& focus);
    QString GetLensDescription();
    QString GetApertureLabel(int index);
    int GetApertureZoomPresets(int& aperture, int& zoom);
    int SelectAperture(int index, bool storeOnly, bool queryOnly, int* position);
    void ResetLens();
    bool RefreshLensPositions();
    int GetFocusPosition();
    int GetZoomPosition() override;
    bool MoveZoomTo(int position);
    void MoveFocusToPosition(int position);
    int RunFocusMotor(bool direction);
    void RunZoomMotor(bool direction);
    void RunApertureMotor(bool direction);
    int StopFocusMotor();
    int StopZoomMotor();
    int StopApertureMotor();
    int StepFocus(bool direction);
    void StepAperture(bool direction);
    void StepZoom(bool direction);
    void DriveFocus(uint8_t amount, uint8_t direction, uint8_t half);
    bool GetFocusCalibration(int& nearValue, int& farValue, bool cached = false);
    bool GetZoomCalibration(int& low, int& high) override { return GetZoomCalibration(low, high, false); }
    bool GetZoomCalibration(int& low, int& high, bool cached);
    int QueryLensState() { return 0; }
    // Answers whether the move was sent; doorOpened tells the caller the door
    // opened during the move.
    bool PositionOptics(int& aperture, int& zoom, int& focus, int& slot, int& trayFlag, bool noWait,
                        bool& doorOpened);

    // ---- Tray focus
    int GetTrayPosition(bool& refresh) override { return GetTrayPosition(refresh, 0); }
    int GetTrayPosition(bool& refresh, int readFlag);
    void StoreFocusForTray(int position);
    // The sample-tray request at the end of an autofocus, passed on to the
    // controller: the focus the lens now stands at becomes the entry of the
    // tray position in the controller's tray focus table (with `alternate`
    // set, the transilluminator's focus goes to the conversion screen's
    // entry). No answer; nothing happens without a controller.
    void ApplyTrayPosition(int alternate);
    int MoveFocusForTray(int alternate, int offsetFrom, int offsetTo, bool noWait, bool queryOnly, int* position);
    bool ReadTrayFocusTable(int values[7]) override;
    void SetTrayFocus(uint8_t index, int value) override;

    // ---- Filter wheel
    bool HasFilterWheel() override;
    int GetFilterSlotCount() override;
    int GetFilterPosition() override;
    int SetFilterPosition(int slot, bool noWait, bool hold, int refresh) override;
    bool ResetFilterWheel() override;
    bool WriteFilterTableMarker() override;
    bool IsFilterTableDefined() override;
    bool WriteFilterIndexMarker(bool set) override;
    bool IsFilterIndexDefined() override;
    bool ReadFilterSlot(int slot, int& position, QString& name) override;
    bool WriteFilterSlot(int slot, int position, const QString& name) override;
    bool GetFilterSlotInfo(int slot, int& position, uint8_t& filterId) override;
    bool SetFilterSlotInfo(int slot, int position, uint8_t filterId) override;
    bool FindFilterSlot(int filterId, int& position);

    // ---- Lighting and door
    int GetLightBoardType() override;
    bool HasLightBoard() override;
    bool HasUvEpiLights() override;
    bool RefreshLightingState(int refresh) override;
    bool IsDoorClosed(bool refresh, int refreshArgument);
    bool GetDoorOpen(bool& open);
    bool GetTransilluminatorState(bool& on, int& value1, int& value2) override;
    bool GetUvEpiState(bool& on) override;
    bool GetLightingBit3(bool& on);
    bool QueryLightingFlag(bool& on);
    bool GetEpiLightState(bool& on, bool& a, bool& b, bool& high);
    bool GetUvEpiSources(bool& available, bool& bit0, bool& bit2, bool& bit1) override;
    bool SetTransilluminator(bool on, int value1, int value2) override;
    bool SetEpiLight(bool on, bool a, bool b, bool high, int level);
    bool SetEpiUv(bool on, bool first, bool third, bool second);
    void SwitchAuxiliary(bool on);
    void SwitchLighting(bool on, int value);
    int GetLightTableType() override;
    int GetLightTableCode() override;
    bool DetectEpiModule() override;
    int GetEpiModuleKind() override;
    int GetStoredTableType() override;
    bool SetStoredTableType(int type) override;
    bool HasPage21Option();

    // The optics kind as last fetched by GetOpticsKind.
    uint8_t m_nOpticsKind = 0;

private:
    CUSB_Controller* Controller() const;
    bool LensPresent() const;
    uint8_t LensStatus() const;
    // The door prompt (text 215) with Retry and Cancel; true for Retry.
    bool AskDoorRetry(const QString& text);

    std::unique_ptr<CCarteQuillon> m_pBoard;
};
