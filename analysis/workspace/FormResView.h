#pragma once
// The result pane beside the analysis image: the result grid, a result
// picture drawn by the analysis, the background-subtraction dialog or the
// band-detection dialog, with at most one result dialog docked along its
// bottom (dendrogram display, result lanes or colony results) and its tool
// bar under them. The analysis window decides what is shown; the pane relays
// its dialogs' notices to the analysis window and prints its content.
#include "acquisition/ui/KDGrid.h"
#include "analysis/shell/KDFormView.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/DlgToolBarRes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class CBaseDib;

namespace lanix {

class CDlgBandDetection;
class CFormImageView;
class CFormResViewCCResult;
class CFormResViewDialog;
class CFormResViewDialogDendro;
class CFormResViewDialogResults;
class CGridModel;
class CImageDoc;
class CNoiseSubtractDlg;

// WM_USER+26: a cell of the result grid was selected (wParam column << 16 | row).
constexpr UINT WM_RESULT_SELECTION = WM_USER + 26;
// WM_USER+21: a notice of the background-subtraction dialog or its profile.
constexpr UINT WM_PROFILE_NOTICE = WM_USER + 21;

class CFormResView : public CKDFormView
{
    DECLARE_DYNCREATE(CFormResView)

public:
    enum { IDD = 105 };
    enum : UINT { IDC_GRID = 1031, IDC_PICTURE = 1034 };
    // What the pane shows.
    enum Content : uint8_t { kGrid = 0, kPicture = 1, kNoise = 2, kDetection = 3 };
    // The docked dialog.
    enum Docked : uint8_t { kEmptySlot = 0, kDendro = 1, kResultList = 2, kColonies = 3, kNoDialog = 4 };

    CFormResView();
    ~CFormResView() override;

    CImageDoc* GetDocument() const;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    // ---- display control (the analysis window)
    void SetContent(uint8_t content, uint8_t flag);
    uint8_t GetContent() const { return m_nContent; }
    bool IsInitialised() const { return m_bInitialised; }
    void ShowEmptySlot() { ShowDocked(kEmptySlot); }
    void ShowDendroDialog() { ShowDocked(kDendro); }
    void ShowResultListDialog() { ShowDocked(kResultList); }
    void ShowColonyResultDialog() { ShowDocked(kColonies); }
    void ShowNoDialog() { ShowDocked(kNoDialog); }
    uint8_t GetDockedDialog() const { return m_nDocked; }
    void UpdateToolbarButtons();
    void SetPictureFitting(uint8_t flag, int width, int height);
    CDC* GetPictureCanvas();
    void RelayoutPicture();
    bool IsResultListVisible() const;
    // The picture shown (by content) as a bitmap file; false when there is
    // none or it cannot be written (the old file is kept).
    bool SavePicture(const QString& path);
    void ApplyFontToDialogs();
    void UpdateBackgroundProfile(CImageDoc* doc, const CBaseDib* image, const RECT& lane, int orientation,
                                 uint8_t last);
    // Fills the result grid from a table; reads the grid back as a table.
    void LoadGrid(const CGridModel& model);
    void ReadGrid(CGridModel& model) const;

    // ---- forwarding to the dialogs (defaults when a dialog is absent)
    uint8_t GetDendroDisplay() const;
    void SetDendroDisplay(uint8_t choice);
    uint8_t GetDendroValueKind() const;
    void SetDendroValueKind(uint8_t kind);
    void SetResultColumns(bool concentration, bool volume, bool height, bool area, bool mw);
    void GetResultColumns(bool& concentration, bool& volume, bool& height, bool& area, bool& mw) const;
    void ClearResultLanes();
    void AddResultLane(int index, const QString& text);
    void SelectResultLane(int index, bool selected);
    bool IsResultLaneSelected(int index) const;
    int GetResultLaneCount() const;
    void SetShowImageState(bool on);
    void ShowImageButton(bool show);
    void GetColonyOptions(bool (&flags)[7]) const;
    void GetColonyColourOptions(bool (&flags)[3]) const;
    void SetColonyOptions(const bool (&flags)[7]);
    void SetColonyColourOptions(const bool (&flags)[3]);
    void SetNoiseOrientation(int orientation);
    int GetNoiseLane() const;
    void SelectNoiseLane(int n);
    bool GetNoiseProfileSelection(int& start, int& end) const;
    bool GetNoiseProfileRange(int& start, int& end) const;
    void SetNoiseProfileRange(int start, int end);
    void AddNoisePoint(int position, int value);
    int GetNoiseComboSelection() const;
    int IsNoiseAverageProfile() const;
    int GetNoiseFlag() const;
    void InvalidateNoiseDialog(bool flag);
    void RefreshNoiseImage();
    void ClearDetectionLanes();
    void AddDetectionLane(int lane, const QString& name);
    void SelectDetectionLane(int index, bool on);
    void SelectAllDetectionLanes(bool on);
    bool IsDetectionLaneSelected(int index) const;
    int GetDetectionLaneCount() const;
    void SetDetectionHorizontal(bool on);
    void SetDetectionProfile(bool on);
    bool IsDetectionProfile() const;
    void SetDetectionStacked(bool on);
    bool IsDetectionStacked() const;
    void SetDetectionImage(bool on);
    bool IsDetectionImage() const;
    void RedrawDetection();
    void DestroyNoiseDialog();
    void DestroyDetectionDialog();

    // ---- parts
    CKDGrid& Grid() { return m_grid; }
    CStaticImgView& Picture() { return m_picture; }
    CDlgToolBarRes& Toolbar() { return m_toolbar; }
    CFormResViewDialogDendro* DendroDialog() const;
    CFormResViewDialogResults* ResultListDialog() const;
    CFormResViewCCResult* ColonyDialog() const;
    CNoiseSubtractDlg* NoiseDialog() const { return m_pNoise.get(); }
    CDlgBandDetection* DetectionDialog() const { return m_pDetection.get(); }
    const QString& GetPrintTitle() const { return m_strPrintTitle; }
    const RECT& GetPageRect() const { return m_pageRect; }

    // The window that receives the pane's notices: the analysis window of
    // the frame, unless one is set here.
    void SetAnalysisWindow(CWnd* wnd) { m_pAnalysisWnd = wnd; }
    CWnd* GetAnalysisWindow() const;
    int16_t AnalysisType() const;

    // Lays the pane out (moving its windows or not); the rectangle left for
    // the content.
    CRect Layout(bool move);

    // Printing.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    // The header kind of the printed report (0: none).
    int ReportHeaderKind() const;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnDraw(CDC* pDC) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowDocked(uint8_t number);
    void OnResultAction(WPARAM action);
    void CopyToClipboard();
    void FilePrint();
    CFormImageView* GetImageView() const;
    void FilePreview();
    void DrawPicture();
    bool GridHasFirstCell() const;
    void LayoutPicture(const CRect& rect);
    // Passes a mouse message to the picture when the point lies on it.
    bool ForwardMouse(UINT message, UINT nFlags, CPoint point);
    CFormResViewDialog* Docked(size_t n) const { return m_docked[n].get(); }

    CDlgToolBarRes m_toolbar;
    CKDGrid m_grid;
    CStaticImgView m_picture;
    QString m_strPrintTitle;
    std::array<std::unique_ptr<CFormResViewDialog>, 4> m_docked;
    std::unique_ptr<CNoiseSubtractDlg> m_pNoise;
    std::unique_ptr<CDlgBandDetection> m_pDetection;
    uint8_t m_nContent = kGrid;
    uint8_t m_nDocked = kEmptySlot;
    uint8_t m_bFitting = 0;
    int m_nFitWidth = 0, m_nFitHeight = 0;
    // The size of a report larger than the pane (0 when it fits).
    int m_nLargeWidth = 0, m_nLargeHeight = 0;
    int m_nPictureWidth = 0, m_nPictureHeight = 0;
    RECT m_pageRect{0, 0, 0, 0};
    int m_nPrintWidth = 0, m_nPrintHeight = 0;
    int m_nPrintPages = 0, m_nPrintPage = 0;
    CRect m_layoutRect;
    CWnd* m_pAnalysisWnd = nullptr;
    bool m_bInitialised = false;
};

} // namespace lanix
