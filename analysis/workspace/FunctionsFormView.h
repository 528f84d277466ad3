#pragma once
// The function panel above the analysis image: the tabs of the analysis
// phases, the column of step buttons of the current phase and, below the
// tabs, the step page of the current step. It owns the step pages, relays
// their action notices to the analysis window (WM_USER + 20 for molecular
// weight, + 30 for the three optical-density kinds, + 40 for colonies), tells
// the window which step became current (WM_USER + 10, + 13 or + 14, wParam the
// tab number, lParam the step) and reads and writes the pages' controls for
// it. Panel kinds: 0 molecular weight, 1 optical density with rectangle
// lanes, 2 with free-form lanes, 3 on a plate grid, 4 colony counting.
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/DialogFontScaler.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/workspace/EnTabCtrl.h"
#include "platform/gdi/Bitmap.h"
#include "platform/ui/DocView.h"
#include "platform/ui/ListCtrl.h"

#include <array>
#include <cstdint>
#include <memory>

namespace lanix {

class CFunctionDialog;
struct SColonyFilterValues;

class CFunctionsFormView : public CFormView
{
    DECLARE_DYNCREATE(CFunctionsFormView)

public:
    static constexpr UINT IDD = 204;
    static constexpr UINT kTabControl = 1060;
    static constexpr std::array<UINT, 5> kStepButtons{1061, 1062, 1063, 1064, 1066};
    // The audit mode's login button, above the step buttons.
    static constexpr UINT kLoginButton = 1067;
    static constexpr int kSlotCount = 19;
    static constexpr uint8_t kNoStep = 255;
    // Messages.
    static constexpr UINT kPageAction = WM_USER + 20;
    static constexpr UINT kNavigate = WM_USER + 10;
    static constexpr UINT kMwStep = WM_USER + 10, kOdStep = WM_USER + 13, kColonyStep = WM_USER + 14;

    CFunctionsFormView();
    ~CFunctionsFormView() override;

    // ---- members, in order
    uint8_t m_bSuppressRecord = 0;   // set by Next on the results step; the analysis window clears it
    CBitmap m_background;            // 209
    CBitmap m_leftStrip;             // 210
    CImageList m_tabImages;
    CEnTabCtrl m_tab;
    uint8_t m_nPanelKind = 0;
    std::array<std::unique_ptr<CFunctionDialog>, kSlotCount> m_pages;
    CSelectFunction m_selectFunction;
    CDialogFontScaler m_fontScaler;
    std::array<CButtonST, 5> m_stepButtons;
    std::array<int32_t, 5> m_stepFlags{};
    CButton m_loginButton;
    int32_t m_bFocus = 0;
    uint8_t m_nTab = 1;
    uint8_t m_nStep = kNoStep;
    uint8_t m_nStepCount = 0;

    // ---- panel
    int GetPanelHeight() const;
    int GetWantedHeight() const { return GetPanelHeight(); }
    int GetMwStepNumber() const;
    void FocusTabs();
    void ApplyFontToPages();
    CRect GetPageActionRect(uint8_t tab, uint8_t step, int action) const;
    CRect GetHintRect(uint8_t tab, uint8_t step, int action) const;
    bool HasGridPage() const { return m_pages[13] != nullptr; }
    CFunctionDialog* GetPage(int slot) const;
    // The slot of the page at (tab number, step), -1 for none.
    int PageSlotOf(uint8_t tab, uint8_t step) const;
    // The application's distance mode (a molecular-weight panel only).
    virtual bool IsDistanceMode() const;

    // ---- navigation
    void SelectMwTab(uint8_t tab);
    void SelectOdTab(uint8_t tab);
    void SelectColonyTab(uint8_t tab);
    bool SelectStep(uint8_t step, bool forced, bool show);
    bool SelectStepNumber(uint8_t number);
    void SelectTab(int tab);
    void ShowCurrentPage();
    // The tab control's empty page under a step whose slot holds no page.
    void MarkEmptyStep(int slot);
    bool CanEnterStep(uint8_t tab, uint8_t step) const;
    bool CanEnterTab(uint8_t tab) const;
    bool IsCurrentPageBusy() const;
    void UpdateTabImages(uint8_t previousTab);
    // The tab number shown at a tab index, and the index showing a tab number.
    uint8_t TabNumberAt(int index) const;
    int TabIndexOf(uint8_t tab) const;
    uint8_t HomeTab() const { return m_nPanelKind == 0 ? 6 : 4; }

    // ---- accessors: lane definition page
    uint8_t GetGelOrientation() const;
    void SetGelOrientation(uint8_t orientation);
    uint32_t GetLaneCount() const;
    uint32_t GetLaneGap() const;
    void SetLaneGap(uint32_t gap);
    int32_t GetLaneRotation() const;
    void SetLaneRotation(int32_t rotation);
    void SetLaneCountRange(int32_t lower, int32_t upper);
    void SetLaneGapRange(int32_t lower, int32_t upper);
    void SetLaneRotationRange(int32_t lower, int32_t upper);
    void SetSmilingActionActive(bool open);
    void SetLaneFrameActionActive(bool open);
    // band detection page
    uint8_t GetCursorType() const;
    void SetCursorType(uint8_t type);
    uint8_t GetCursorSize() const;
    void SetCursorSize(uint8_t size);
    void SetMarkerLanesActionActive(bool open);
    // marker values page
    int32_t GetMarkerLane() const;
    void SetMarkerLane(int32_t lane);
    uint8_t GetAssignmentMode() const;
    void SetAssignmentMode(uint8_t mode);
    void RefillMarkerLanes();
    // The marker page's "Marker's lane" list: the analysis's lanes by name,
    // the 1-based lane chosen.
    void ShowMarkerLanes(int32_t count, int32_t lane);
    void SetMarkerValuesActionActive(bool open);
    // results page
    uint8_t GetDisplayOrder() const;
    void SetDisplayOrder(uint8_t order);
    float GetResultTolerance() const;
    void SetResultTolerance(float tolerance);
    uint8_t GetUnitIndex() const;
    void SetUnitIndex(uint8_t index);
    void SetSelectLanesActionActive(bool open);
    void SetFontSizeActionActive(bool open);
    // dendrogram page
    uint8_t GetDendroMethod() const;
    void SetDendroMethod(uint8_t method);
    void FillDendroMethods();
    double GetDendroTolerance() const;
    void SetDendroTolerance(double tolerance);
    uint8_t GetDendroToleranceTarget() const;
    void SetDendroToleranceTarget(uint8_t target);
    uint8_t GetDendroCoefficient() const;
    void SetDendroCoefficient(uint8_t coefficient);
    void SetDendroLanesActionActive(bool open);
    // similarity matrix page
    uint8_t GetMatrixMethod() const;
    void SetMatrixMethod(uint8_t method);
    void FillMatrixMethods();
    double GetMatrixTolerance() const;
    void SetMatrixTolerance(double tolerance);
    uint8_t GetMatrixToleranceTarget() const;
    void SetMatrixToleranceTarget(uint8_t target);
    uint8_t GetMatrixCoefficient() const;
    void SetMatrixCoefficient(uint8_t coefficient);
    void SetMatrixLanesActionActive(bool open);
    void SetEditMasterActionActive(bool open);
    void AddCompareLane(const QString& text);
    void ClearCompareLanes();
    void SetCompareLane(int32_t index);
    // A lane (or "Master Lane") is chosen in the list.
    bool HasCompareLane() const;
    int32_t GetCompareLane() const;
    // distance page
    float GetReferenceValue() const;
    void SetReferenceValue(float value);
    float GetFrontValue() const;
    void SetFrontValue(float value);
    // background subtraction page
    void SetBallSizeRange(int32_t upper);
    uint8_t GetNoiseMethod() const;
    void SetNoiseMethod(uint8_t method);
    int32_t GetBallSize() const;
    void SetBallSize(int32_t size);
    bool IsFirstOrientation() const;
    void SetOrientation(bool first);
    // spot separation page
    void SetSpotThreshold(int32_t threshold);
    int32_t GetSpotThreshold() const;
    void ResetSpotMode();
    bool IsSpotModifyMode() const;
    bool IsSpotThresholdMode() const;
    bool IsSpotExtendedThresholdMode() const;
    // quantity of reference page
    // " All lanes ", then the lanes by their names.
    void FillReferenceLanes(const std::vector<QString>& names);
    int32_t GetReferenceLane() const;
    void SetReferenceLane(int32_t lane);
    void FillReferenceSpots(int32_t count);
    int32_t GetSelectedReferenceSpots(int32_t capacity, int32_t* indexes) const;
    int32_t GetReferenceSpotCount() const;
    void SetReferenceSpotSelection(int32_t index, bool selected);
    void SelectAllReferenceSpots(bool selected);
    uint32_t GetReferenceQuantity() const;
    void SetReferenceQuantity(uint32_t quantity);
    QString GetReferenceUnit() const;
    void SetReferenceUnit(const QString& unit);
    uint8_t GetAllLanesReference() const;
    void SetAllLanesReference(uint8_t flag);
    // the two steps after the quantity of reference (never created)
    void SetCalibrationValue(double value);
    void SetCalibrationEntry(int32_t index);
    int32_t GetCalibrationEntry() const;
    void SetCalibrationLanesActionActive(bool open);
    void SetCalibrationValuesActionActive(bool open);
    void SetCalibrationUnit(const QString& unit);
    QString GetCalibrationUnit() const;
    void SetResultUnit(const QString& unit);
    QString GetResultUnit() const;
    void SetResultQuantity(uint32_t quantity);
    uint32_t GetResultQuantity() const;
    // optical-density lane definition page
    void AddLaneEntry(const QString& text);
    int32_t GetSelectedLaneEntries(int32_t capacity, int32_t* indexes) const;
    int32_t GetLaneEntryCount() const;
    void SelectLaneEntry(int32_t index, bool selected);
    void ClearLaneEntries();
    // plate grid page
    uint8_t GetGridKind() const;
    void SetGridKind(uint8_t kind);
    int32_t GetGridRows() const;
    void SetGridRows(int32_t rows);
    int32_t GetGridColumns() const;
    void SetGridColumns(int32_t columns);
    int32_t GetRowRotation() const;
    void SetRowRotation(int32_t value);
    int32_t GetColumnRotation() const;
    void SetColumnRotation(int32_t value);
    int32_t GetRowGap() const;
    void SetRowGap(int32_t value);
    int32_t GetColumnGap() const;
    void SetColumnGap(int32_t value);
    int32_t GetInnerCircle() const;
    void SetInnerCircle(int32_t value);
    int32_t GetOuterCircle() const;
    void SetOuterCircle(int32_t value);
    // colony pages
    void SetAreaShape(uint8_t shape, bool square);
    uint8_t GetAreaShape(bool& square) const;
    void SetThresholds(int32_t greenLow, int32_t greenHigh, int32_t redLow, int32_t redHigh);
    void GetThresholds(int32_t& greenLow, int32_t& greenHigh, int32_t& redLow, int32_t& redHigh) const;
    void SetIntensityRange(bool on, int32_t lower, int32_t upper);
    void SetFilterRanges(const SColonyFilterValues& ranges);
    void SetFilterValues(const SColonyFilterValues& values);
    void GetFilters(SColonyFilterValues& values) const;
    // Whether the filter page's action button n (any of them for -1) is open.
    bool IsFilterActionOpen(int n) const;
    void SetGreenCount(int32_t count);
    void SetRedCount(int32_t count);
    // several pages
    void SetSaveActionActive(bool open);
    void SetParameterActionsActive(bool open);
    void ShowRunTemplateButtons(bool show);
    void SetLaneCount(uint32_t count);
    // The login button as the audit mode and the login stand: "Log in" while
    // nobody is logged in, "Log out" while a user is, hidden outside the mode.
    // The main frame calls it after every login and logout.
    void UpdateLoginButton();

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    // Where the step notices and the page actions go: the frame's analysis window.
    virtual CWnd* GetAnalysisWindow() const;
    // Whether the analysis window lets the user enter step (tab, step).
    virtual bool IsStepAvailable(uint8_t tab, uint8_t step) const;
    // The user's right of kind 0 (which may ask for a login).
    virtual bool CheckStepRight() const;
    // The window that the Home tab closes.
    virtual CWnd* GetMainWindow() const;

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnDraw(CDC*) override {}
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    LRESULT OnTabChange(WPARAM index);
    LRESULT OnNavigate(WPARAM direction);
    void Layout(int minWidth);
    void CreatePages();

private:
    void SelectKindTab(uint8_t tab);
    void SetStepButtons(uint8_t tab);
    void ResetStepButtonLook(int button);
    void SetStepButtonTextColour(int button, uint32_t colourEntry);
    template <class Page>
    Page* PageAt(int slot) const
    {
        return dynamic_cast<Page*>(GetPage(slot));
    }
    void SetActionOf(int slot, int action, bool open);
    int m_nMinWidth = 0;
    bool m_bInitialised = false;
};

} // namespace lanix
