#pragma once
// The analysis image pane: the image control with the analysis drawn over it,
// the image tool strip along its bottom, the step dialogs shown beside or
// over the image. It is the image pane of the analysis frame and of the
// enhancement frame, and the receiver of every analysis command: the function
// panel, the step pages, the tool strip and the side dialogs talk to it with
// window messages and it runs the work.
#include "analysis/shell/DlgToolbarView.h"
#include "analysis/shell/KDFormView.h"
#include "analysis/shell/StaticImgView.h"

#include <QString>

#include <cstdint>

class CDlgSelGreyLevel;
class CDlg_PseudoColor;
struct CImageOpRecord;

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace lanix {

class CAnalyse;
class CMwAnalyse;
class CMwPaneRedraw;
class CDetectParamType;
class CMwDendroParam;
class CMwLaneParam;
class COdAnalyse;
class CCommentaire;
class CDlg3DViewSimple;
class CFormResView;
class CFunctionsFormView;
class CImageDoc;
class CImageSplitter;
class CInfoDialog;
// The step dialogs that their own pages bring; the window only holds them.
class CFontSizeSelectionDlg;
class CMWSmilingDlg;
class CMWDetectParamDlg;
class CMWLaneNameDlg;
class CMWMigCorrectDlg;
class CMWLaneSelectionDlg;
class CValuEditorDlg;
class CEnhCroppingDlg;
class CProfilViewer;
class COdNoiseParam;
class CEnhRotateDlg;
class CEnhCommentDlg;
class CFreeFormLaneDefDlg;
class CNoiseSubtractDlg;
class CCalibrationCurveDlg;
class CCommentaire;
class CKDAreaRectTracker;
class CEnhFunctionFormView;
class CSingleDialog;

// The window messages the pane handles (wParam and lParam as each handler says).
enum : UINT {
    WM_IMAGE_TOOLBAR = WM_USER + 5,
    WM_DISPLAY_CHANGE = WM_USER + 6,
    WM_RESULT_TOOLBAR = WM_USER + 9,
    WM_MW_STEP = WM_USER + 10,
    WM_OD_STEP = WM_USER + 13,
    WM_COLONY_STEP = WM_USER + 14,
    WM_MW_PAGE_ACTION = WM_USER + 20,
    WM_PALETTE_CHANGED = WM_USER + 22,
    // WM_USER + 24: WM_ENHANCEMENT (analysis/tools/EnhDialogs.h); WM_USER + 26:
    // WM_RESULT_SELECTION (analysis/workspace/FormResView.h)
    WM_OD_PAGE_ACTION = WM_USER + 30,
    WM_COLONY_PAGE_ACTION = WM_USER + 40,
};

// Where the image control goes in the pane: its position and its inner size
// (the control is two edges wider and taller).
struct ImagePaneLayout
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The placement of the image control for an image of W x H pixels (already
// zoomed outside fit-to-window mode) in a usable area of A x B pixels;
// hScroll and vScroll are the scroll bars' arrow sizes.
// An open or save file dialog on a filter of the string table, opening in
// the folder; false when cancelled.
bool AskFile(bool open, UINT filter, const QString& folder, QString& path, const QString& suggestedName = QString());

ImagePaneLayout ComputeImagePaneLayout(int W, int H, int A, int B, bool fitToWindow, int hScroll, int vScroll);

// The page rectangle (width, height from the page's top-left) of an image of
// w x h pixels on a printer page of W x H pixels with its resolutions.
CSize ComputePrintSize(int W, int H, int w, int h, int dpiX, int dpiY);

// The lane (1-based) and band (0-based) at an image point: a lane whose
// outline holds the point and one of its bands within 3 pixels along the
// lanes. False when none.
bool FindBandAt(const CMwAnalyse& analysis, int x, int y, int& lane, int& band);

// Which steps the function panel may open (group: the tab, 1-based; step: 0-based).
bool IsMwStepAvailableFor(int group, int step);
bool IsOdStepAvailableFor(int group, int step, bool defined);
bool IsColonyStepAvailableFor(int group, int step);

// The display-range dialog's owner side: the dialog speaks its own words
// (WM_USER + 4: 0 range changed, 1 optimal range, 3 palette code; WM_USER + 5
// its image processing requests); the relay hands the display words to the
// pane as WM_USER + 6 so that they never meet the pane's tool strip words.
class CDisplayRangeRelay : public CWnd
{
public:
    explicit CDisplayRangeRelay(CWnd* pane) : m_pPane(pane) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CWnd* m_pPane;
};

// Destroys a dialog the pane owns and clears its pointer.
template <class T>
void DeleteDialog(T*& dialog)
{
    if (!dialog)
        return;
    if constexpr (std::is_base_of_v<CWnd, T>) {
        if (dialog->GetSafeHwnd())
            dialog->DestroyWindow();
    }
    delete dialog;
    dialog = nullptr;
}

class CFormImageView : public CKDFormView
{
    DECLARE_DYNCREATE(CFormImageView)

public:
    enum { IDD = 104, IDC_IMAGE = 1057 };

    CFormImageView();
    ~CFormImageView() override;

    CImageDoc* GetDocument() const;
    CStaticImgView& ImageControl() { return m_image; }
    CDlgToolbarView& Toolbar() { return m_toolbar; }
    // The display-range dialog while "Optimal display" has it open, else null.
    CDlgSelGreyLevel* GetGreyLevelDialog() const { return m_pGreyLevelDlg; }
    // The background-subtraction profile and the calibration curve while
    // their steps show them over the image, else null.
    CNoiseSubtractDlg* GetNoiseDialog() const { return m_pNoiseDlg; }
    CCalibrationCurveDlg* GetCalibrationDialog() const { return m_pCalibrationDlg; }
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // ---- services of the pane
    void LayoutImagePane();
    // The zoom and fit kept at the start of a print or preview, put back.
    void RestorePaneZoom();
    void ScrollToAnalysis();
    void RedrawImagePane(bool invalidateOnly);
    // The band page's profile pane redrawn where the mirrored cursor moved.
    void RedrawLaneProfile(const CRect& rect);
    void InvalidateResultDialogs();
    void ShowAnalysisDialogs(bool show);
    void ShowMwPages(bool hide);
    void LayoutAnalysisDialogs();
    void RefreshResultView(int mode, bool flag);
    void ArrangeImagePane();
    void ShowBackgroundMethod(int method);
    void ShowBackgroundMethodOd(int method);
    void UpdateResultPane(bool flag);
    void ComputeDisplayRange();
    int GetNoiseDialogLane() const;
    bool IsMwStepAvailable(int group, int step) const { return IsMwStepAvailableFor(group, step); }
    bool IsOdStepAvailable(int group, int step) const;
    bool IsColonyStepAvailable(int group, int step) const { return IsColonyStepAvailableFor(group, step); }
    void ResetPanelSpins();
    // The lane page shows the lane frame's orientation, lane count, gap and rotation.
    void ShowLaneFrameOnPage();
    void UpdateColonyCounts();
    void RefreshColonyCounts(LPARAM action);
    void SetCurrentAnnotation(CCommentaire* annotation);
    void CreateAnnotation();
    void DeleteCropTracker();
    CRect GetLaneRectMw(int n);
    CRect GetLaneRectOd(int n);
    // The kept image back, its background subtracted by the analysis'
    // method, the spots separated and the profiles computed again.
    void ApplyBackgroundSubtractionMw();
    void ApplyBackgroundSubtractionOd();
    // The usable area of the pane (client coordinates), above the tool strip.
    CRect GetImageAreaRect() const;
    // The rectangle a dialog covering the image takes (the usable area less the edges).
    CRect GetImageCoverRect() const;
    // The page rectangle of the image on a printer context.
    CRect GetPrintRect(CDC* pDC) const;
    // The export file dialog: false when no file was chosen.
    bool AskExportFileName(const QString& filter, const QString& extension, QString& path);
    void ApplyDialogFont();
    bool IsViewReady() const { return m_bViewReady != 0; }
    bool IsSettingUpStep() const { return m_bSettingUpStep != 0; }
    CImageSplitter* GetAnalysisFrame() const;
    CFunctionsFormView* GetFunctionsView() const;
    CFormResView* GetResultView() const;
    CAnalyse* GetAnalyse() const;

    // What the pane last asked of the result pane on a step change: its page,
    // its display mode and flag. The result pane reads them when it repaints.
    struct ResultPaneRequest
    {
        int page = -1;
        int mode = -1;
        bool flag = false;
        bool imageSwitch = false;
    };
    const ResultPaneRequest& GetResultPaneRequest() const { return m_resultRequest; }
    // The result grid's selection as the last WM_USER + 26 left it (column,
    // row; -1, -1 none), and the text of the cell the result pane hands over
    // with it.
    CPoint GetResultSelection() const { return m_resultSelection; }
    void SetResultCellText(const QString& text) { m_resultCellText = text; }
    // The folder of the last export file chosen (upper case).
    const QString& GetExportFolder() const { return m_strExportFolder; }

    // ---- message handlers
    LRESULT OnToolbarCommand(WPARAM code, LPARAM lParam);
    LRESULT OnDisplayChange(WPARAM code, LPARAM lParam);
    LRESULT OnResultToolbar(WPARAM code, LPARAM lParam);
    LRESULT OnMwStep(WPARAM group, LPARAM step);
    LRESULT OnOdStep(WPARAM group, LPARAM step);
    LRESULT OnColonyStep(WPARAM group, LPARAM step);
    LRESULT OnPaletteChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnResultSelection(WPARAM wParam, LPARAM lParam);
    // The step pages' actions (WM_USER + 20, + 30 and + 40).
    LRESULT OnMwPageAction(WPARAM wParam, LPARAM lParam);
    LRESULT OnOdPageAction(WPARAM wParam, LPARAM lParam);
    LRESULT OnColonyPageAction(WPARAM wParam, LPARAM lParam);
    // WM_USER + 24: the image enhancement commands (FormImageViewEnhance.cpp).
    LRESULT OnEnhancement(WPARAM wParam, LPARAM lParam);
    // Save and Save As of the image; Approve image.
    void SaveImage();
    void OnApproveImage();
    bool IsAuditTrailEnabled() const;

    // The palette code given on the command line (display code 3 with lParam 1).
    static int CommandLinePalette();

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;
    void OnDraw(CDC* pDC) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void LoadPanelFromAnalysis();
    void BindImage();
    // The point relative to the image control's inner rectangle; false outside it.
    bool PointInImage(CPoint point, CPoint& local) const;
    // Passes a mouse message to the image control when the point lies in it.
    bool ForwardMouse(UINT message, UINT nFlags, CPoint point);
    void FocusPanel();
    bool CheckRight(int right) const;
    bool GateStep() const;
    void SetSplit(int percent);
    // The result pane's docked dialog (0 none, 1 dendrogram, 2 result
    // lanes, 3 colonies, 4 hidden).
    void SetResultPage(int page);
    // The result table's "Lanes to display" list filled with the record's
    // lanes, the lanes the table shows selected.
    void RefillResultLanes(const CMwAnalyse& record);
    // The result grid filled by the analysis.
    void FillResultGrid();
    void RecordStep(int group, int step);
    void UpdateAllDocumentViews();
    void ToggleFitToWindow();
    void ApplyZoom(int percent);
    void ToggleOptimalDisplay();
    void CloseGreyLevelDialog();
    void PrintPane(bool print);
    void CopyPane();
    void SaveScreen();
    void EditPolarity(int rightEdge);
    void RunMwStep(int group, int step, int previous);
    void RunMwGroupOneEnding();
    // The band-detection page of the result pane refilled from the analysis.
    void LoadDetectionPage(CMwAnalyse& mw);
    void AttachPaneRedraw(CMwAnalyse& mw);
    // A matching block's settings to its page (dendrogram, or with master the
    // matching page) and to the result pane's choices.
    void LoadMatchingBlockToPanel(const CMwDendroParam& block, bool master);
    // The report step of every analysis: the report in the result pane, which takes the frame.
    void RunReportStep();
    void RunOdStep(int group, int step);
    // Detection of the optical-density lanes (in grid mode the lanes are
    // rebuilt from the grid), the spot separation of every rectangle and the
    // calibration curve of an analysis' current lane. keepEdited: the lanes
    // whose spots the user set on the profile keep them (entering a step);
    // otherwise every lane is detected afresh and forgets its edits.
    void DetectOdLanes(COdAnalyse& od, bool keepEdited = false);
    void SeparateOdRects(COdAnalyse& od);
    void SeparateMwLanes(CMwAnalyse& mw);
    void ApplyBackgroundSubtraction(bool opticalDensity);
    void KeepAnalysesOnImage();
    void FitCalibration(CMwAnalyse& analysis);
    void RunColonyStep(int group, int step);
    void DeleteDialogs();
    void ResetPseudoColor();

    // Members in their order.
    CStaticImgView m_image;
    CRect m_lastProfileRect;
    int m_nLastProfileOffset = -1;
    std::unique_ptr<CMwPaneRedraw> m_pPaneRedraw;
    CDlgToolbarView m_toolbar;
    CDlgSelGreyLevel* m_pGreyLevelDlg = nullptr;
    CFontSizeSelectionDlg* m_pFontSizeDlg = nullptr;
    CInfoDialog* m_pInfoDlg = nullptr;
    CMWSmilingDlg* m_pSmilingDlg = nullptr;
    CMWDetectParamDlg* m_pDetectParamDlg = nullptr;
    // The value set the open detection parameter dialog edits (the
    // molecular-weight or the optical-density set); its Load and Save act on it.
    CDetectParamType* m_pDetectParamValues = nullptr;
    CMWLaneNameDlg* m_pLaneNameDlg = nullptr;
    CMWMigCorrectDlg* m_pMigrationDlg = nullptr;
    CMWLaneSelectionDlg* m_pLaneSelectionDlg = nullptr;
    CValuEditorDlg* m_pValueEditorDlg = nullptr;
    CDlg_PseudoColor* m_pPseudoColorDlg = nullptr;
    CFreeFormLaneDefDlg* m_pFreeFormDlg = nullptr;
    uint8_t m_bFirstPaint = 1;
    int m_nDisplayMin = -1;
    int m_nDisplayMax = -1;
    uint8_t m_bSavedFit = 0;
    double m_dSavedZoom = 1.0;
    CNoiseSubtractDlg* m_pNoiseDlg = nullptr;
    CCalibrationCurveDlg* m_pCalibrationDlg = nullptr;
    CDlg3DViewSimple* m_pHistogramView = nullptr;
    CDlg3DViewSimple* m_pProfileView = nullptr;
    CDlg3DViewSimple* m_pOneDView = nullptr;
    int m_bViewReady = 0;
    int m_bSettingUpStep = 0;
    // Set while a molecular-weight step is entered: the notices its pages
    // send while they are loaded belong to that step and leave the record's
    // step alone.
    bool m_bEnteringMwStep = false;
    int m_bLaneModified = 0;
    uint8_t m_bFirstOdStep = 1;
    int m_nPendingTolerance = -1;

    ResultPaneRequest m_resultRequest;
    CDisplayRangeRelay m_displayRelay{this};
    CPoint m_resultSelection{-1, -1};
    QString m_resultCellText;
    QString m_strExportFolder;
    // 0 the window never existed, 1 it was the last image window, 2 another frame stays.
    uint8_t m_nCloseAction = 0;


    // (added for the image enhancement)
public:
    // The pseudo-colour palette of a code (0: the user's design) into the document.
    void SetPalette(int32_t code);
    // The document's palette into the display's colour table (the display, or
    // null without a display or a palette).
    CBaseDib* WritePaletteIntoDisplay();
    // The document's enhancement list applied again to its image, oldest first.
    void ReplayEnhancements(bool withPanel, bool audit);
    void EditPseudoColor();
    void UndoPseudoColorStep();
    void AskOptimalDisplay();
    // The enhancement panel above the image (the frame's pane (0, 0)); null
    // in other frames.
    CEnhFunctionFormView* GetEnhancementPanel() const;
    CEnhCroppingDlg* GetCropDialog() const { return m_pEnhCropDlg.get(); }
    CEnhRotateDlg* GetRotateDialog() const { return m_pEnhRotateDlg.get(); }
    CEnhCommentDlg* GetCommentDialog() const { return m_pEnhCommentDlg.get(); }
    CKDAreaRectTracker* GetEnhCropTracker() const { return m_pEnhCropTracker.get(); }
    CCommentaire* GetEnhCurrentAnnotation() const { return m_pEnhAnnotation; }
    // The optimal display question's remembered answer (0 ask, 1 yes, 2 no).
    int m_nOptimalAnswer = 0;
    bool m_bOptimalLastNo = false;

private:
    void EnhRotate90(bool audit);
    void EnhMirror(bool rows, bool audit);
    void EnhInvert(LPARAM lParam);
    void EnhBrightnessContrast(bool contrast, int value);
    void EnhReset();
    void EnhUndo(int count);
    void EnhCrop(int action);
    void EnhRotation(int action);
    void EnhAnnotation(int action);
    void EnhRestoreUnprocessed();
    void EnhRelayout();
    void EnhPlaceToolDialog(CSingleDialog& dlg, int extendUp, int extendDown);
    void EnhSetAnnotation(CCommentaire* annotation);
    std::shared_ptr<CEnhCroppingDlg> m_pEnhCropDlg;
    std::shared_ptr<CEnhRotateDlg> m_pEnhRotateDlg;
    std::shared_ptr<CEnhCommentDlg> m_pEnhCommentDlg;
    std::shared_ptr<CKDAreaRectTracker> m_pEnhCropTracker;
    CCommentaire* m_pEnhAnnotation = nullptr;

    // (added for the free rotation and the saturation display)
public:
    // The image turned by the angle (degrees) from a copy of its buffer and
    // cut to the centred part that the unprocessed image still fills when
    // turned by every rotation of the enhancement list before the record
    // plus the angle.
    void RotateImage(double angle, const CImageOpRecord* record);
    // The largest upright rectangle inside a w x h rectangle turned by the
    // angle (degrees).
    static void InnerRotatedSize(int w, int h, double angle, int& innerW, int& innerH);

private:
    void EnhSaturation();

    // (added for the font size and free-form area dialogs)
public:
    // Step action 6 of the molecular-weight results: the label font height
    // (12, 14 or 18) chosen in the modal font size dialog placed beside the
    // function panel; false when nothing changed or a dialog is already open.
    bool AskLabelFontSize(int& labelHeight);
    // The drawing window of a free-form area (colony: the colony analysis),
    // made once and placed with its top-left at a screen point; its reports
    // come to this window.
    CFreeFormLaneDefDlg* OpenFreeFormDialog(bool colony, CPoint topLeft);
    CFreeFormLaneDefDlg* GetFreeFormDialog() const { return m_pFreeFormDlg; }
    void CloseFreeFormDialog();

    // (added for the result pane)
public:
    // Saves what the result pane shows to a file chosen by the user (ResultExport.cpp).
    void ExportResults();

    // (added for the molecular-weight lane page and the band polarity dialog)
public:
    // Group 1 actions of the lane definition page (codes 0 to 4 and 12) after
    // the common entry of the page actions; 1 when handled (FormImageViewMwPages.cpp).
    LRESULT OnMwDefinitionAction(WPARAM wParam, LPARAM lParam);
    // The band polarity dialog of the tool strip's "Pos/neg" (code 10): anchored
    // 300 pixels right of the strip's right edge; OK stores the polarity in
    // the image and the lane analyses' background polarity.
    void EditBandPolarity(int rightEdge);

    // (added for the calibration value assignment)
public:
    // Every lane of the result table selected, then the modal calibration
    // band assignment on the molecular-weight calibration block (flag set)
    // or the optical-density one, its pairs written back on OK (the pairs as
    // they were on Cancel), then the result table's lane list told
    // (FormImageViewCalibAssign.cpp).
    void RunCalibrationAssignment(bool molecularWeight, CImageDoc* doc);

    // (added for the optical-density and colony page actions)
public:
    // Group 1 (lane or grid, background and separation pages) and group 2
    // (volume reference, calibration, result table) of the optical-density
    // panels; the colony counting pages (FormImageViewOdPages.cpp).
    void OnOdDefinitionAction(WPARAM wParam, LPARAM lParam);
    void OnOdReferenceAction(WPARAM wParam, LPARAM lParam);
    void OnColonyDetectionAction(WPARAM wParam, LPARAM lParam);
    // The filter page shows the colony analysis' filter limits as its values
    // and the limits of the colonies found as its ranges.
    void UpdateColonyFilterPage();

private:
    // The start shared by the page actions of an analysis record: the
    // user's right, a loaded analysis not yet restored, the analysis frame;
    // the record takes the panel's tab and step and the panes follow.
    bool EnterPageAction(CMwAnalyse* record, uint8_t* colonyGroup, uint8_t* colonyPage);
    void SaveFromPage(WPARAM wParam);
    void AddOdLaneEntry(COdAnalyse& od, int lane);
    void RefillOdLaneEntries(COdAnalyse& od);
    // The lane page's list shows selected, alone, the lane the picture shows
    // selected (the current one), and "Delete " and "Copy" act on it.
    void ShowOdCurrentLaneSelected(COdAnalyse& od);
    // On entering the lane page: the picture and the list show the current
    // lane selected, unless lanes were chosen together in the list.
    void ShowOdLanePageSelection(COdAnalyse& od);
    // After a press on the image; laneBefore: the lane current before it.
    void OnImagePressed(int32_t laneBefore);
    void DetectCurrentOdLane(COdAnalyse& od);
    void RestoreOdImage(COdAnalyse& od);
    void RefreshOdSeparation(COdAnalyse& od);
    void RefreshOdCalibration(CMwAnalyse& od);
    void RefreshOdReference(CMwAnalyse& od);
    // The quantity of reference page on entering its step: " All lanes " and
    // the lanes' names, the reference lane, and that lane's spots with its
    // reference spots selected (every spot when it has none yet).
    void FillReferencePage(CMwAnalyse& record, int lanes);
    // The plate grid page shows the analysis's grid.
    void ShowGridOnPage(COdAnalyse& od);
    // The volume reference, calibration and result table actions (codes 9,
    // 32 to 51, 74, 75, 77 and 78) on a record's blocks; rects is the
    // optical-density record whose rectangles follow the lane, null for the
    // molecular-weight record.
    void RunReferenceAction(CMwAnalyse& record, COdAnalyse* rects, int action);
    // The profile actions both records share (16 to 18, 72 and 79): the
    // background line shown and taken back, the threshold, the stored level;
    // false for any other code.
    bool BackgroundLineAction(CMwAnalyse& record, bool opticalDensity, int action);
    void OdBackgroundAction(COdAnalyse& od, int action);
    // The profile and separation actions of the optical-density pages (codes
    // 16 to 18, 23, 24, 26, 27, 29, 31, 68, 72 and 79).
    void OdSeparationAction(COdAnalyse& od, int action);
    // The separation page's mode choices (19 to 21): the profile over the
    // image lists the record's lanes and shows its separation lane.
    void ShowSeparationLane(CMwAnalyse& record, UINT message, WPARAM wParam, int action);
    // The result table of the quantification steps (0 reference, 1
    // calibration, 2 normalisation): every lane listed, the table's lanes
    // chosen (a step's own choice when none is stored) and the image switch.
    void RefillOdResultLanes(COdAnalyse& od, int step);
    void ShowOdLaneProfile(COdAnalyse& od, int lane, bool withSeparators);
    void RecountColonies(bool thresholdsChanged);
    void FollowColonyImage(bool keepSettings);
    void BindColonyImage();
    // The image as it came again with its treatments, its display range
    // kept; the colony record follows it.
    void ResetColonyImage();
    // A colony analysis read from a file keeps its cut lines only in its
    // image: the record takes them once, as the pixels where that image
    // differs from the image as it came with its treatments.
    void TakeSavedColonyCutLines();

    // (added for the molecular-weight side dialogs)
public:
    CMWSmilingDlg* GetSmilingDialog() const { return m_pSmilingDlg; }
    CMWMigCorrectDlg* GetMigrationDialog() const { return m_pMigrationDlg; }
    CInfoDialog* GetInfoDialog() const { return m_pInfoDlg; }
    CMWDetectParamDlg* GetDetectParamDialog() const { return m_pDetectParamDlg; }
    // The 3-D views of a lane analysis: mode 0 the bar charts ("3D Histogram"),
    // 1 the lane relief, 2 the lane profiles. A view of the mode that is open
    // is deleted, else one is opened on the document and placed on the main
    // frame; it draws the lanes chosen in the result table.
    void ToggleThreeDView(int mode);
    CDlg3DViewSimple* GetThreeDView(int mode) const;
    CValuEditorDlg* GetValueEditorDialog() const { return m_pValueEditorDlg; }
    CMWLaneNameDlg* GetLaneNameDialog() const { return m_pLaneNameDlg; }
    bool IsLaneModified() const { return m_bLaneModified != 0; }
    // While the step navigation locks the lists, the band detection result
    // dialog's lane list changes nothing.
    void SetListLocked(bool locked) { m_bListLocked = locked ? 1 : 0; }

private:
    // How a side action ends: not one of them, the image repainted, the
    // whole window redrawn, nothing repainted.
    enum class SideActionEnd { None, Image, Window, Quiet };
    // Group 1 actions 10, 11, 14 to 31 and 33 to 42 (FormImageViewMwPages.cpp).
    SideActionEnd RunMwSideAction(int action, CMwAnalyse& mw);
    void ClearParameterActionFlags();
    // The detection parameter dialog on a value set; true when OK stored its values.
    bool RunDetectParamDialog(CDetectParamType& values, bool molecularWeight);
    // The lane name dialog on the record's lanes; true when its names were stored.
    bool RunLaneNameDialog(CMwAnalyse& record);
    // The migration dialog's list of lanes, with the standard lanes selected.
    void FillMigrationLanes(CMwAnalyse& mw);
    // After a correction of the image: display rebuilt, views updated, the
    // new image kept as the background subtraction's unprocessed copy.
    void RebuildAfterCorrection(CMwAnalyse& mw);
    uint8_t m_bListLocked = 0;

    // (added for the molecular-weight result, dendrogram and matrix pages)
public:
    // Group 2 actions (FormImageViewMwCompare.cpp).
    LRESULT OnMwComparisonAction(WPARAM wParam, LPARAM lParam);
    // Group 3 actions: background, spot separation, volume reference,
    // calibration and the result table (FormImageViewMwQuant.cpp).
    LRESULT OnMwQuantificationAction(WPARAM wParam, LPARAM lParam);
    CMWLaneSelectionDlg* GetLaneSelectionDialog() const { return m_pLaneSelectionDlg; }

private:
    // Opens the lane selection dialog for a purpose (4 results, 21 matrix,
    // 23 dendrogram) or closes the one open, whatever its purpose.
    void ToggleLaneSelection(int purpose, CMwAnalyse& mw);
    std::vector<uint8_t>& LaneSelectionOf(int purpose, CMwAnalyse& mw);
    void MwBackgroundAction(CMwAnalyse& mw, int action);
    void MwSeparationAction(CMwAnalyse& mw, int action);
    void RestoreMwImage(CMwAnalyse& mw);
    void RefreshMwSeparation(CMwAnalyse& mw);
    // The lane shown on the profile over the image (with its separators
    // when asked) and made the separation's lane.
    void ShowMwLaneProfile(CMwAnalyse& mw, int lane, bool withSeparators);
    // The kept unprocessed image back in the document with today's display
    // range; false when none is kept.
    bool PutBackKeptImage(COdNoiseParam& background);
    // What both lane analyses do alike on the background and separation
    // pages: the ball size suggested, bounded or taken (codes 11 to 13), the
    // lane's threshold taken from the profile (31), the typed gap taken
    // (false when it equals the stored gap or is refused and put back, 68),
    // and the lane's stored threshold shown (29).
    // (rects: the optical-density record, whose rectangles give the sizes;
    // null for the molecular-weight record, whose lanes give them).
    void BallSizeAction(CMwAnalyse& record, COdAnalyse* rects, int action);
    void TakeLaneThreshold(CMwAnalyse& record, CMwLaneParam& lane);
    bool TakeTypedGap(CMwAnalyse& record);
    void ShowStoredThreshold(CMwAnalyse& record, int lane);

    // (added for the normalisation)
public:
    // Every lane of the result table selected, then the modal normalisation
    // dialog on the molecular-weight part (option set) or the optical-density
    // part of the analysis; OK keeps the marks, Cancel restores those found
    // at opening (FormImageViewNormalisation.cpp).
    void RunNormalisation(int32_t value, CImageDoc* doc, int option);

    // (added for the lane profile dialog)
public:
    // The viewer's line into the current lane's background valleys: every
    // point for the valley method (2), else the first point twice into the
    // linear list; nothing when the viewer has no point (FormImageViewProfile.cpp).
    static void EditValleys(CProfilViewer* viewer, COdNoiseParam* background);
    // Hands the background-subtraction dialog the lane to show (lane
    // rectangle, orientation, outline points); lays the pane out again, or
    // for a separation dialog places it over the image area.
    void UpdateNoiseProfile(const RECT& lane, int orientation, const std::vector<POINT>& outline);
    // The result pane's lane profile and strip read the document's image again
    // (after a subtraction or a restore).
    void RefreshNoiseImage();

    // (added for the molecular-weight overlay and mouse)
public:
    // The image control receives the analysis's mouse events, and every
    // analysis knows the gel it works on (FormImageViewMwDraw.cpp).
    void AttachMwMouse();
    // After a left click on the image: band picking in the calibration and
    // normalisation steps (the picked lane and band go to the image control).
    void MwMouseDown(CPoint local);
    // After the left button is released on the image: in the lane step the
    // panel's spin ranges and lane count follow the frame.
    void MwMouseUp();
};

} // namespace lanix
