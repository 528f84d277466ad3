#pragma once
// The image view: the window in which every image of the program is shown,
// acquired and edited. It shows the current image of its document through
// its image control (form control 1000), holds the image button strip, the
// tool bar under the image and the tool panels that open along its bottom
// edge, and receives the messages by which panels, dialogs, the camera stack
// and the main frame drive display, acquisition, processing and files.
//
// Windows of the view are held through ViewOwned pointers (null until made),
// so that this header needs only forward declarations: make one with
// MakeViewOwned<T>(...) in a source file that sees T. The view's operations
// are spread over several source files by area; each area declares its
// operations in its own block below.
#include "acquisition/hardware/ImageViewAccess.h"
#include "acquisition/ui/KDFormView.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/ToolTipCtrl.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CAcqProtocol;
class CAnimationDlg;
class CAutoExpoAreaDefinition;
class CBaseDib;
class CDlg3DView;
class CDlgCropImage;
class CDlgEditPublish;
class CDlgModifProtocol;
class CDlgPP_BKRemoval;
class CDlgPP_MarkerAdd;
class CDlgPP_Multiplex;
class CDlgPPArtifacts;
class CDlgPseudoColor;
class CDlg_PseudoColor;
class CDlgRotAngle;
class CDlgSelGreyLevel;
class CDlgTextEditor;
class CDlgToolbarView;
class CDlgTovixConnection;
class CImageButtonStrip;
class CImageDoc;
class CImageFrame;
struct CImageOpRecord;
class CImagesDoc;
class CInfo;
class CKineticsAreaDef;
class CListImageView;
class CStaticImgView;
class CVideoCatalogue;
class CWaitAcqDlg;
class CWaitOptimalCooling;

// An owned window (or record) of the view; its deleter comes with it, so the
// class may stay incomplete where the pointer is only held.
template <class T>
using ViewOwned = std::unique_ptr<T, void (*)(T*)>;

template <class T, class... Args>
ViewOwned<T> MakeViewOwned(Args&&... args)
{
    return ViewOwned<T>(new T(std::forward<Args>(args)...), [](T* p) { delete p; });
}

template <class T>
ViewOwned<T> NoViewOwned()
{
    return ViewOwned<T>(nullptr, nullptr);
}

// Window messages of the view (operation code in wParam, argument in lParam).
constexpr UINT WM_VIEW_DISPLAY_RANGE = WM_USER + 4, WM_VIEW_PROCESSING = WM_USER + 5,
               WM_VIEW_DISPLAY_COMMAND = WM_USER + 6, WM_VIEW_PALETTE_DESIGN = WM_USER + 7,
               WM_VIEW_SELECT_IMAGE = WM_USER + 21, WM_VIEW_KINETICS_AREA = WM_USER + 22,
               WM_VIEW_COMMAND = WM_USER + 23, WM_VIEW_IMAGE_LIST_PICK = WM_USER + 28,
               WM_VIEW_ACQUISITION = WM_USER + 52, WM_VIEW_COOLING_END = WM_USER + 53,
               WM_VIEW_CAMERA_EVENT = WM_USER + 83, WM_VIEW_NO_RESPONSE_CHECK = WM_USER + 84;
// Posted by the module camera's grab thread when a frame read fails: wParam
// -1 when the read failed at the driver and the stream stopped, 0 when a frame
// came short twice and the stream goes on.
constexpr UINT WM_VIEW_CAMERA_GRAB_ERROR = WM_USER + 102;

class CImageView : public CKDFormView, public CImageViewAccess
{
    DECLARE_DYNCREATE(CImageView)

public:
    // The form's template and its image control.
    static constexpr UINT kTemplateId = 101, kImageControlId = 1000;
    // Command ids of the strip's buttons.
    enum : UINT {
        ID_IMAGE_BUTTON = 1039, ID_PREVIOUS_IMAGE = 1040, ID_NEXT_IMAGE = 1041, ID_FIRST_IMAGE = 1042,
        ID_LAST_IMAGE = 1043, ID_CLOSE_ALL_IMAGES = 1050, ID_IMAGE_LIST = 1051
    };
    // Timer ids of the view.
    enum : UINT_PTR {
        kTimer1017 = 1017, kTimerPhotoCountdown = 1049, kTimer1050 = 1050, kTimerLiveGuard = 1114,
        kTimerSeriesCountdown = 1121, kTimerMagnifierResume = 1375, kTimer1450 = 1450,
        kTimerAnnotationBlink = 1587, kTimerLightingPoll = 1588
    };

    CImageView();
    ~CImageView() override;

    CImagesDoc* GetImagesDoc() const;

    // ---- accessors and tests that other windows call
    bool IsAcquisitionRunning() const { return m_acquisitionMode != 5; }
    int GetAcquisitionMode() const { return m_acquisitionMode; }
    bool IsAcquisitionKind0() const { return m_acquisitionKind == 0; }
    bool IsAcquisitionKind2() const { return m_acquisitionKind == 2; }
    bool IsThreeDViewOpen() const { return m_p3DView != nullptr; }
    bool IsTextEditorOpen() const;
    bool IsRotationPanelOpen() const;
    CDlgRotAngle* GetRotationPanel() const { return m_rotationPanel.get(); }
    void KillThreeDViewTimer();
    BOOL IsToolWindowOpen(bool include3D) const;
    BOOL IsPostProcessingPanelOpen(bool include3D) const;
    bool IsImageUsedByPanel(int number) const;
    void Redraw(bool imageOnly);
    void LayoutImageControl(bool repaint);
    CRect GetThreeDViewRect(CRect* out, bool widen) const;
    virtual void FillImageButtons();
    void SetProtocolButtonState(bool open);
    void RefreshPanelsForImage(CImagesDoc* doc, bool quiet);
    // The frame's control form shows the current image (with its display
    // values, redrawn, markers placed), then RefreshPanelsForImage.
    void RefreshFramePanels(CImagesDoc* doc, bool withValues, bool redraw, bool placeMarkers);
    void CloseProcessingPanels();
    void RefreshAfterImageChange();
    void ShowTrackTip(int x, int y, const QString& text);
    void UpdateInfoGauge();
    void MoveMetaProtocolInfo();
    void LimitLiveDisplaySize(CSize& size);
    // Largest rectangle of the image's proportions at the page's top-left.
    static CRect PrintRect(int imageWidth, int imageHeight, int pageWidth, int pageHeight, bool landscape);
    // Signal-level gauge bitmap for a high level of the display image.
    static UINT GaugeBitmapFor(int highLevel);
    // Treatment records of the current image (record and audit action).
    void RecordBackgroundRemoval(CImagesDoc* doc, int value);
    void RecordArtefactCorrection(CImagesDoc* doc, int a, int b, bool bright);
    void RecordBandRemoval(CImagesDoc* doc, int a, bool white);
    // The image control (null before the view's window exists).
    CStaticImgView* GetImageControl() const { return m_imageControl.get(); }
    CDlgToolbarView* GetToolbarPanel() const { return m_toolbarPanel.get(); }
    CImageButtonStrip* GetButtonStrip() const { return m_buttonStrip.get(); }
    CToolTipCtrl* GetTrackTip() const { return m_trackTipWnd.get(); }

    // ---- camera board (frames are posted to the view; timer 1450 guards them)
    HWND GetViewWindow() override { return GetSafeHwnd(); }
    HWND GetDisplayWindow() override;
    void StartTimer1450(uint32_t periodMs) override;
    void KillTimer1450() override;

    // ---- display and tool commands, image selection
    LRESULT OnDisplayRange(WPARAM code, LPARAM value);
    LRESULT OnDisplayCommand(WPARAM code, LPARAM value);
    LRESULT OnPaletteDesignChanged(WPARAM, LPARAM);
    LRESULT OnSelectImage(WPARAM number, LPARAM option);
    LRESULT OnKineticsArea(WPARAM code, LPARAM);
    LRESULT OnImageListPick(WPARAM code, LPARAM index);
    void OnImageButton();
    void OnImageButtonNumber(int buttonNumber);
    void OnPreviousImage();
    void OnNextImage();
    void OnFirstImage();
    virtual void OnLastImage();
    void OnCloseAllImages();
    void OnImageList();
    // Image n (1-based) made current and shown; force: also while a panel holds the current image.
    void SelectImage(CImagesDoc* doc, int number, bool force);
    virtual void SelectImage(int number) { SelectImage(GetImagesDoc(), number, false); }
    virtual void CloseImage(int number);
    void ApplyPalette(CImagesDoc* doc, int colourCode, bool record, bool redraw);
    void ApplyAutoDisplayRange(CImagesDoc* doc, bool notify);
    bool EnsureDisplayRange(CImagesDoc* doc);
    bool RefreshGreyLevelDialog(CImagesDoc* doc);
    void ToggleGreyLevelDialog();
    void Toggle3DView();
    void CopyImageToClipboard();
    void ShowPseudoColorKey(bool quiet);
    void DeletePseudoColorCopies();
    void DropMagnifierCopy(CImagesDoc* doc);
    void SyncMultiplexAutofit(CImagesDoc* doc);
    void AskFilterSetupUpgrade();
    void RestartMagnifierTimer();
    void InvalidateEditButtons();
    // The 256 colours (red, green, blue) of a colour code's palette.
    static void BuildPaletteTriples(int colourCode, uint8_t* triples);
    // The 256 colours of the default pseudo-colour design.
    static void BuildDefaultDesignTriples(uint8_t* triples);
    // Image tool command 2: prints (print set) or previews the current image.
    void PrintImage(bool print);

    // ---- bottom-bar tool panels
    void ToggleProtocolPanel(int page, bool keepPage = false);
    void ToggleTextEditorPanel();
    // Gives the text bar the view's date, time and record texts and its close.
    void ConnectTextEditorPanel();
    void ToggleCropPanel(bool tracker);
    void TogglePseudoColorPanel(bool closeRotation);
    void TogglePublishPanel();
    void ToggleRotationPanel();
    void ToggleCataloguePanel(int page);
    void ToggleCatalogPanel(int page) { ToggleCataloguePanel(page); }
    // The networked unit's download panel: created when first needed, docked
    // along the bottom; closing it empties its download folder.
    void ToggleTovixPanel();
    void CloseTextEditorPanel();
    void ClosePseudoColorPanel();
    void ClosePublishPanel();
    void CloseRotationPanel();
    void CloseCataloguePanel(int page);
    void CloseProtocolPanel();
    void ApplyCropRectangle();
    void UpdateProtocolPanel(int page);
    void DrawRotationTracker(CDC* pDC, double zoomX, double zoomY, int offsetX, int offsetY);
    // Docks a panel along the bottom of the view and shows it.
    void DockPanel(CWnd* panel);
    static bool IsPanelVisible(const CWnd* panel);

    // --- acquisition ---
    // Operations of the acquisition support, state machine, timers, initial
    // update, settings, frame completion, lighting and the record of a new
    // image. The core files call the handlers declared here; until an area
    // defines one, ImageViewStandIns.cpp answers it (remove the stand-in there
    // when defining it).
    LRESULT OnAcquisitionCommand(WPARAM code, LPARAM value);
    LRESULT OnCameraEvent(WPARAM code, LPARAM value);
    LRESULT OnFrameReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnCoolingWaitEnd(WPARAM wParam, LPARAM lParam);
    // The acquisition steps of the initial update (camera, lights, cooling
    // wait, panels), after the display steps.
    void InitialUpdateAcquisition();
    // The view's timers other than the display's (1375).
    void OnAcquisitionTimer(UINT_PTR id);
    // State machine: starts, stop, finish and the end of an exposure.
    void StartLivePreview();
    void StartExposure(bool keepLive);
    void StopAcquisition(bool abort);
    void FinishAcquisition();
    // False when no frame reached image 1 (it keeps its samples).
    bool TakeFrame(bool abort);
    // Sets the mode (and the protocol panel's exposure controls with it).
    void SetAcquisitionMode(int mode);
    void NotifyAcquisitionMode(int mode);
    void ShowModeInfo(int mode);
    bool RefuseStartWhenFull();
    void CopyLiveFrame();
    void CopyExposurePreviewFrame();
    void ResetImageToCamera(CImagesDoc* doc);
    // Timers, progress and the darkroom checks.
    virtual void CheckCameraState();
    void CheckLightsAgainstDoor();
    void RestoreLightsAfterDoor();
    bool AreLightsOff();
    void StartProgress(UINT period, int range, bool style);
    void StartProgressTimer(UINT period);
    void RestartCountdownTimer();
    void ShowProgressTick();
    void ShowProgressOnPanels(int elapsed, int remaining);
    void HideProgress();
    void KillGuardTimer();
    void SwitchOffLightsAtStart();
    // Support: lights, white light for the tray, bit depth, long exposures,
    // the wait and cooling windows.
    void SwitchOffLights();
    void ApplyWhiteLightLevel();
    void ApplyProtocolBitDepth();
    // stepExposureMs: the exposure of a series step (null: the protocol's).
    void ClampLongExposure(int32_t* stepExposureMs);
    void RestoreLongExposure();
    void ShowWaitWindow(uint8_t mode);
    void DestroyWaitWindow();
    // The open wait window's mode, -1 without one.
    int WaitWindowMode() const;
    void OpenCoolingWindow();
    void CloseCoolingWindow();
    void UpdateProtocolPanelButtons();
    // Settings of the protocol before a start, and the lighting.
    void ApplyAcquisitionSettings(bool preview, bool autofocus, bool test);
    void ApplyAperture(bool preview, bool recordOnly, bool computeOnly, int* position);
    void ApplyAutofocusAperture();
    void ApplyZoomPreset(bool autofocus, bool preview, bool cached, uint8_t trayIndex, bool computeOnly,
                         int* position);
    void ApplyFilterPosition(bool preview, int position, bool noWait, bool computeOnly, uint8_t* slot);
    void ApplyAutofocusFilter();
    void ConfigureCamera(bool preview, bool autofocus, bool test);
    void CentreFixedLensRegion(RECT& rect);
    void RestartLightingPoll();
    void PrepareNewImage(bool preview, bool autofocus, bool test);
    float GetPixelAspectFactor();
    void ApplyLighting(bool preview, bool messages, bool evenWhenStopped);
    uint8_t GetWhiteLightLevel(bool high, bool preview, CAcqProtocol* protocol, int trayIndex, bool fifth);
    // Completion of a new frame and its acquisition record.
    void CompleteNewFrame(bool preview, bool autofocus, bool test);
    // binningIndex below 0: the exposure group's.
    void SubtractDarkReference(int binningIndex);
    void ResizeToBinnedSensor(CImagesDoc* doc, int binningIndex);
    void CorrectVignetting();
    void ApplyExtendedResolution(bool preview);
    bool SubtractBackgroundAfterAcquisition(CImagesDoc* doc);
    bool RemoveArtifactsAfterAcquisition(CImagesDoc* doc);
    bool FlatFieldAfterAcquisition(CImagesDoc* doc);
    void AdvanceMetaProtocol();
    // False when the audit trail refused the acquisition.
    bool FillAcquisitionRecord(bool preview);
    // In the audit mode: the current image's action list starts anew with
    // its acquisition, and its first snapshot is the record as acquired.
    // False when the audit trail refused the acquisition (the user has been
    // told why): the frame is then not kept as an image.
    bool RecordAcquisitionInAudit(CImagesDoc* doc);
    bool AddAuditAction(CImagesDoc* doc, const QString& text, int actionType);
private:
    bool OnExposureFrame();
    void FollowCropStep();
    void OnNoResponse();
    // The acquisition ends after a camera failure that `tell` shows the user:
    // the wait window gone, the acquisition stopped, the lights off.
    void EndFailedAcquisition(const std::function<void()>& tell);
    LRESULT OnNoResponseCheck(WPARAM, LPARAM);
    LRESULT OnCameraGrabError(WPARAM, LPARAM);
    void KeepWatchdogArmed();
    void KillProgressTimers();
    void CloseCoolingWindowOnly();
    // The 3-D view, when open, keeps the current image still while frames stream.
    // Pulls the frame that ends an exposure; false when the camera holds
    // none for it (see the frame handling).
    bool PullExposureFrame();
    void FreezeThreeDView();
    // Camera events: the still image taken (its refreshes), and the view that
    // no longer waits for the camera's events.
    void TakeEventFrame();
    void StopListening();
    // Set while a frame is taken and completed: frame messages that a
    // message box of the completion lets through are not taken again.
    bool m_takingFrame = false;
    // The running exposure ends with its first frame (not a stream at the
    // exposure time): also a fluorescence exposure asked with lParam 1.
    bool m_singleExposure = false;
public:
    // --- end of acquisition ---

    // --- files, printing and processing ---
    LRESULT OnProcessingCommand(WPARAM code, LPARAM value);
    LRESULT OnViewCommand(WPARAM code, LPARAM value);
    void OnFileSave();
    void OnEditUndo();
    void OnFileSaveAs();
    // Saves the current image through its Save As dialog (stopped, with the
    // modify right); its strip caption takes the saved name.
    void SaveCurrentImage();
    // A saved new image also renames the last "New Image" entry that holds
    // no operations: it becomes a copy of the saved image under its name.
    void RenameSavedNewImage();
    // Processing of the current image: each change is recorded (operation,
    // treatment, audit entry); undo reverts and replays the rest.
    void Rotate90(bool clockwise);
    void Mirror(bool horizontal);
    void ApplyPseudoColorPanel(bool record);
    void TogglePaletteReversal();
    void ToggleSaturationMark();
    void SetBrightnessOrContrast(bool brightness, int value);
    void AskOptimalDisplay();
    void RotateByPanelAngle();
    void RotateImageByAngle(CImageDoc* image, double angle, const CImageOpRecord* record);
    void RefreshRotationPanel();
    void RemoveBackgroundNow(int strength);
    void CorrectArtefactsNow(bool flatField);
    void UndoRegionProcessing(bool background);
    void NudgeAreaRectangle(int direction);
    void UndoOperations(int count);
    void UndoLastRotation();
    void UndoPseudoColor();
    // With newRange, the display range (the intensity figures) is taken from
    // the image as the replay leaves it.
    void ReplayOperations(bool finalRefresh, bool newRange = false);
    void OnAnnotationCommand(int subCode);
    void AddAnnotation(bool withEditor, int type);
    void RestartBlinkTimer();
    void RefreshAnnotationEditor();
    // The text templates (".CTT"): the file asked for, the list written or read into.
    bool AskAnnotationTemplate(bool open, QString& path);
    void SaveAnnotationTemplate();
    void LoadAnnotationTemplate();
    void WarnAnnotationsStay();
    // For code 7 true when the crop, pseudo-colour and rotation panels are hidden.
    bool AreDisplayPanelsClosed(int code) const;
    // The polarity ("kind of image") dialog of the current image.
    void EditImagePolarity();
    // Post-processing panel codes (12 to 18, 21, 22, 25, 26) of the command message.
    void OnProcessingPanelCommand(int code);
    // Switching post-processing panels: the pending result of the shown one
    // is recorded, the panel of the code toggles and every other shown one
    // closes (-1 closes them all).
    void SwitchProcessingPanel(int code);
    // The store of ready-made applications (modal), then the application it chose.
    void OpenPlexaStudio();
    // Processing code 17: the images to unmix, the unmixing dialog, its results added.
    void RunSpectralUnmixing();
    bool AreOtherProcessingPanelsClosed(int code) const;
    void ToggleProcessingPanel(int code);
    CWnd* ProcessingPanel(int code) const;
    // The images of the last multiple-imaging run by post-process role 0, 1
    // and 2 (null: no image of that role), the last image of a role winning.
    void GetMetaProtocolImages(CImageDoc* images[3]) const;
    // Their document numbers (-1 none) and name texts (two blanks for an
    // image of the run, empty for none).
    void GetMetaProtocolImageNumbers(int numbers[3], QString names[3]) const;
    // Hand-over to the analysis program: on the command line with the image
    // in a temporary file (analysis type 0 to 3), or through the clipboard.
    void StartAnalysisProgram(int analysisType);
    void SendToAnalysisProgram();
    // The command line of a hand-over (program name, blank, twelve switches).
    static QString BuildAnalysisCommandLine(const QString& cabinet, const QString& imagePath, int analysisType,
                                            int languageId, int low, int high, float gamma, int displayKind,
                                            bool sharpen, bool reversed);
    // Signatures of the audit mode: review (17) and approval (16).
    void ReviewDocument();
    void ApproveDocument();
private:
    void SignDocument(int code);
    void ReplayOperation(CImagesDoc* doc, CImageOpRecord& record);
    void RefreshAfterRangeChange(CImagesDoc* doc);
    void DropMagnifierAfterTurn(CImagesDoc* doc);
    void MakePaneImageCurrent(CImagesDoc* doc);
    CImageFrame* ProcessingFrame() const;
public:
    // --- end of files, printing and processing ---

    // --- print and print preview (the framework's printing sequence) ---
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    // Puts the image control's saved fit-to-window state and zoom back.
    // The display's zoom and Autofit state (and the tool bar's showing of
    // them) kept while a print or preview runs, and put back after it.
    void SavePrintedZoom();
    void RestorePrintedZoom();
    // --- end of print and print preview ---

    // --- acquisition modes ---
    // Autofocus, automatic exposure, image series and the multiple-imaging
    // run. The state machine hands each its command and its frames.
    void OnAutofocusCommand();
    void StartAutofocus();
    void OnAutofocusFrame();
    double MeasureFocus();
    void ComputeAutofocusStart(int opticsKind, int tray, int& step);
    int FocusPercent(int position);
    void FineFocusStep(int direction);
    void StartFocusCheckExposure(int32_t exposureMs);
    void OnAutoExposureCommand();
    void StartAutoExposureTest();
    void OnAutoExposureTestFrame();
    void EvaluateAutoExposureTest();
    bool MeasureTestImage(int& bottomLevel, int& topLevel, int& firstBottom, int& firstTop);
    bool ComputeAutoExposureTime(int bottomLevel, int topLevel, int32_t& result);
    bool ConfirmAutoExposure(int32_t result, int maxLevel);
    void ShowExposureOnPanels(int32_t ms);
    QString FormatExposureDuration(int32_t ms) const;
    void OnAutoExposureAreaClosed();
    // Opens "Exposure time modification" on the measurement area's histogram
    // with timeMs proposed; true with the edited time in timeMs on OK.
    bool ModifyExposureTime(int32_t& timeMs);
    void StartSeriesStep();
    void OnSeriesFrame();
    void StartSeriesWait();
    void OnSeriesWaitTick();
    void StopSeries();
    bool AskSeriesFileName();
    bool ConfirmSeriesOverwrite(const QString& drive, const QString& folder, const QString& name, QString ext);
    void DeleteSeriesFiles(const QString& drive, const QString& folder, const QString& name, const QString& ext);
    QString SaveSeriesImage(bool sum);
    void SaveSeriesSum(CImagesDoc* doc);
    void FindSumLevel(CImagesDoc* doc, int count);
    void AddToCatalogue(const QString& name);
    void OnMetaProtocolCommand();
    bool RunMetaProtocolStep();
    void StopMetaProtocolStep();
    void CancelMetaProtocol();
    bool CheckMetaProtocolRoom();
    void PostProtocolStart();
    void ShowMessageWindow(uint8_t mode);
    void DestroyMessageWindow();
    // --- end of acquisition modes ---

    // ---- data model (declaration order of the design)
    UINT_PTR m_lightingPollTimer = 0;
    int32_t m_savedLongExposureMs = -1;
    UINT_PTR m_magnifierResumeTimer = 0;
    UINT_PTR m_annotationBlinkTimer = 0;
    int32_t m_frameCounter = 0;
    uint8_t m_filterSetupAsked = 0;
    uint8_t m_testImageEvaluated = 0;
    int32_t m_savedBitDepthCode = 0;
    HWND m_hTrackTip = nullptr;
    TOOLINFO m_trackTipInfo;
    CToolTipCtrl m_toolTip;
    CRect m_trackTipRect;
    uint8_t m_doorOpen = 0;
    uint8_t m_quitAfterSetupUpgrade = 0;
    int32_t m_paneNumber = 0;
    ViewOwned<CInfo> m_info = NoViewOwned<CInfo>();
    int32_t m_infoBitmaps[7] = {0, 0, 0, 0, 0, 0, 0};
    int32_t m_infoBitmapIndex = 0;
    UINT_PTR m_timer1050 = 0;
    UINT_PTR m_seriesCountdownTimer = 0;
    uint8_t m_acquisitionCancelled = 0;
    UINT_PTR m_liveGuardTimer = 0;
    uint8_t m_metaProtocolRunning = 0;
    ViewOwned<CAutoExpoAreaDefinition> m_pAutoExpoAreaWnd = NoViewOwned<CAutoExpoAreaDefinition>();
    ViewOwned<CKineticsAreaDef> m_pKineticsAreaWnd = NoViewOwned<CKineticsAreaDef>();
    ViewOwned<CDlg3DView> m_p3DView = NoViewOwned<CDlg3DView>();
    int32_t m_metaProtocolStep = -1;
    std::vector<int> m_imageIndexList;
    // The view's own protocol copy during a multiple-imaging run (made by the
    // environment's protocol factory; null when the program installed none).
    std::shared_ptr<CAcqProtocol> m_metaStepProtocol;
    uint8_t m_metaImagesTaken = 1;
    int32_t m_metaStepStart[2] = {0, 0};   // low, high
    ViewOwned<CWnd> m_pMessageWnd = NoViewOwned<CWnd>();
    std::vector<double> m_focusValues;
    uint8_t m_autofocusState[4] = {0, 0, 0, 0};
    uint8_t m_exposureAfterAutofocus = 0;
    uint8_t m_autoExposureApplied = 0;
    ViewOwned<CWaitOptimalCooling> m_pCoolingDlg = NoViewOwned<CWaitOptimalCooling>();
    uint8_t m_optimalDisplayAnswer[2] = {0, 0};   // remembered answer, default button
    ViewOwned<CStaticImgView> m_imageControl = NoViewOwned<CStaticImgView>();
    ViewOwned<CImageButtonStrip> m_buttonStrip = NoViewOwned<CImageButtonStrip>();
    ViewOwned<CDlgToolbarView> m_toolbarPanel = NoViewOwned<CDlgToolbarView>();
    ViewOwned<CDlgModifProtocol> m_protocolPanel = NoViewOwned<CDlgModifProtocol>();
    ViewOwned<CDlgTextEditor> m_textEditorPanel = NoViewOwned<CDlgTextEditor>();
    ViewOwned<CDlgCropImage> m_cropPanel = NoViewOwned<CDlgCropImage>();
    ViewOwned<CDlgPseudoColor> m_pseudoColorPanel = NoViewOwned<CDlgPseudoColor>();
    ViewOwned<CDlgEditPublish> m_publishPanel = NoViewOwned<CDlgEditPublish>();
    ViewOwned<CVideoCatalogue> m_cataloguePanel = NoViewOwned<CVideoCatalogue>();
    ViewOwned<CDlgRotAngle> m_rotationPanel = NoViewOwned<CDlgRotAngle>();
    ViewOwned<CDlgPP_MarkerAdd> m_markerPanel = NoViewOwned<CDlgPP_MarkerAdd>();
    ViewOwned<CDlgPP_Multiplex> m_multiplexPanel1 = NoViewOwned<CDlgPP_Multiplex>();
    ViewOwned<CDlgPP_Multiplex> m_multiplexPanel2 = NoViewOwned<CDlgPP_Multiplex>();
    ViewOwned<CDlgPP_BKRemoval> m_backgroundPanel = NoViewOwned<CDlgPP_BKRemoval>();
    ViewOwned<CDlgPP_MarkerAdd> m_markerPanel2 = NoViewOwned<CDlgPP_MarkerAdd>();
    ViewOwned<CDlgPP_Multiplex> m_multiplexPanel3 = NoViewOwned<CDlgPP_Multiplex>();
    ViewOwned<CDlgPPArtifacts> m_artifactsPanel1 = NoViewOwned<CDlgPPArtifacts>();
    ViewOwned<CDlgPPArtifacts> m_artifactsPanel2 = NoViewOwned<CDlgPPArtifacts>();
    ViewOwned<CListImageView> m_imageListPanel = NoViewOwned<CListImageView>();
    ViewOwned<CDlgTovixConnection> m_tovixPanel = NoViewOwned<CDlgTovixConnection>();
    uint8_t m_liveLayoutDone = 0;
    uint8_t m_smallFrame = 0;
    ViewOwned<CDlgSelGreyLevel> m_pGreyLevelDlg = NoViewOwned<CDlgSelGreyLevel>();
    // No code of the program attaches a pseudo-colour design dialog: stays null.
    CDlg_PseudoColor* m_pPseudoColorDesignDlg = nullptr;
    int32_t m_lastMouseX = 0;
    int32_t m_lastMouseY = 0;
    uint8_t m_relayoutOnDraw = 0;
    uint8_t m_hScrollWasVisible = 0;
    uint8_t m_vScrollWasVisible = 0;
    uint8_t m_reopen3DViewAfterFrame = 0;
    uint8_t m_enlargedDisplay = 0;
    int32_t m_acquisitionKind = 5;
    uint8_t m_testImageNeedsAutoRange = 0;
    uint8_t m_autoDisplayRange = 0;
    uint8_t m_printSavedFit = 0;
    double m_printSavedZoom = 1.0;
    int m_printSavedZoomFigure = 100;   // the tool bar's zoom figure
    int32_t m_savedExposureMs = -1;
    ViewOwned<CAnimationDlg> m_animationDlg = NoViewOwned<CAnimationDlg>();
    ViewOwned<CWaitAcqDlg> m_pWaitAcqDlg = NoViewOwned<CWaitAcqDlg>();
    int32_t m_acquisitionMode = 5;
    int32_t m_pendingCommand = 5;
    int32_t m_autofocusResult = 0;
    uint8_t m_firstFrameRefresh = 0;
    uint8_t m_seriesIndex = 0;
    uint8_t m_seriesCount = 0;
    int32_t m_remainingMs = 0;
    // When the series' last frame came and when its wait ends (the program's clock).
    uint64_t m_seriesFrameAtMs = 0, m_seriesWaitEndMs = 0;
    QString m_seriesBaseName;
    uint8_t m_seriesFileType = 0;
    int32_t m_sumLevel = 0;
    QString m_multiplexImagePaths[3];
    uint8_t m_replayingOperations = 0;
    uint8_t m_protocolPanelPending = 0;
    int32_t m_lightingCode = 0;
    uint8_t m_autofocusStopRequest = 0;
    uint8_t m_cameraEventPending = 0;
    CRect m_imageArea;
    int64_t m_startTime = 0;
    int64_t m_nowTime = 0;
    UINT_PTR m_timer1450 = 0;
    // The no-response message is open: the frame watchdog is not armed again
    // until the user has closed it.
    bool m_noResponseShown = false;
    uint8_t m_autoExposureTestRunning = 0;
    // The test image of the running automatic exposure has been taken: the
    // frames the camera streams on while it is evaluated are dropped.
    uint8_t m_testFrameTaken = 0;
    uint8_t m_seriesRunning = 0;
    uint8_t m_binnedDisplay = 0;
    int32_t m_binningIndex = 0;
    uint8_t m_transilluminatorOn = 0;
    int32_t m_userSelectedImage = -1;
    uint8_t m_userSelectedDuringSeries = 0;
    UINT_PTR m_timer1049 = 0;
    uint8_t m_printLandscape = 0;
    uint8_t m_lightingBusy = 0;
    uint8_t m_liveGuardDefault = 0;

protected:
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const CCommandMap* GetCommandMap() const override;
    void CreateImageControl();
    // The control's inner rectangle in this view's client coordinates.
    CRect ControlInnerRect() const;
    void DestroyTrackTip();
    // The point of a message (client coordinates) inside the control's inner rectangle.
    bool InsideControl(CPoint point) const;
    void PassToControl(UINT message, UINT flags, CPoint point);
    bool IsAnyAreaWindowOpen() const { return m_pAutoExpoAreaWnd || m_pKineticsAreaWnd; }
    bool IsAnyPostPanelVisible() const;
    void CreatePanels();
    // Re-docks the open panels along the bottom; the rectangle of the one
    // the tool bar sits on (client coordinates; empty when none is open).
    CRect DockBottomPanels();
    void RefreshEditPanel();
    void ScrollToStoredPosition();
    void AfterPanelChange();
    int CurrentSidePanel() const;
    // The range chosen in the grey-level pop-up; false when it is not open.
    bool ChosenRange(int& low, int& high, float& gamma) const;
    void CloseGreyLevelDialog();
    void Show3DViewImage(CImagesDoc* doc);
    void Place3DView();
    bool Copy3DView();
    void Redraw3DView();
    void CloseImageList();
    // The user's pseudo-colour design for the current image (256 blue-green-red
    // triplets); false when none can be read.
    bool ReadPseudoColorDesign(CImagesDoc* doc, uint8_t* table);
    // Images listed by the strip (the document's when the strip has no window).
    int StripImageCount() const;
    bool m_trackTipShownNow = false;
    std::unique_ptr<CToolTipCtrl> m_trackTipWnd;
};
