#pragma once
// The normalisation assignment dialog: the band volumes of every lane in a
// grid (lanes in columns), in which the user marks, lane by lane, the band
// that carries the reference quantity. Each mark goes into the analysis at
// once as the lane's normalisation band; the caller restores the marks found
// at opening when the user cancels.
#include "acquisition/ui/KDGrid.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/mw/MwNormalisation.h"
#include "analysis/shell/StaticImgView.h"

#include <array>
#include <cstdint>

namespace lanix {

class CImageDoc;
class CMwAnalyse;

// The dialog's image: a press goes to the view and then picks the band
// under it for the dialog.
class CPickingImageView : public CStaticImgView
{
protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override;
};

class CDlgNormalisation : public CSingleDialog
{
    DECLARE_DYNAMIC(CDlgNormalisation)

public:
    static constexpr UINT IDD = 544;
    enum : UINT {
        IDC_TEXT = 1046,
        IDC_VOLUMES = 1476,
        IDC_IMAGE = 1479,
        IDC_AUTOFIT = 1481,
        IDC_ZOOM = 1091,
        IDC_ZOOM_UP = 1053,
        IDC_ZOOM_DOWN = 1055,
        IDC_GRID = 1474,
        IDC_VIEW = 1057,
        IDC_TABLE = 1032,
        IDC_RESET = 1470,
        IDC_PRINT = 1169,
        IDC_EXPORT = 1170,
        IDC_CLIPBOARD = 1171,
        IDC_HELP_BUTTON = 1191,
    };

    explicit CDlgNormalisation(CWnd* pParent = nullptr);

    // The analysis (its molecular-weight or optical-density part) is put in band-picking mode.
    void Setup(bool molecularWeight, CImageDoc* doc, int32_t quantity);
    void AddInitialPair(int lane, int band) { m_assignment.AddInitialPair(lane, band); }
    bool GetFirstPair(int& lane, int& band);
    bool GetNextPair(int& lane, int& band);
    bool GetFirstInitialPair(int& lane, int& band);
    bool GetNextInitialPair(int& lane, int& band);

    const CNormalisationAssignment& Assignment() const { return m_assignment; }
    CKDGrid& Grid() { return m_grid; }
    CKDGrid& Table() { return m_table; }
    // 1 volumes grid, 0 image.
    int GetViewMode() const { return m_nMode; }
    int GetZoom() const { return m_nZoom; }
    // The assignment table of print and export rebuilt in the hidden grid.
    void BuildAssignmentTable();
    // A click on a cell of the volumes grid (as its notices give it).
    void ClickCell(int row, int col);
    // A press on the image view (view client point): in image mode the band
    // under it is marked as a click on its cell.
    void PickAt(CPoint point);
    CStaticImgView& View() { return m_view; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void FillGrid();
    COLORREF ColumnColour(int col) const;
    void ShowMode(int mode);
    void StepZoom(int delta);
    void SizeView();
    CMwAnalyse* Analysis() const { return m_pAnalysis; }

    CImageDoc* m_pDoc = nullptr;
    CMwAnalyse* m_pAnalysis = nullptr;
    bool m_bMolecularWeight = true;
    int32_t m_nQuantity = 0;
    CNormalisationAssignment m_assignment;
    size_t m_nNext = 0;
    size_t m_nNextInitial = 0;
    int m_nMode = 1;
    int m_nZoom = 100;
    bool m_bFit = false;
    CRect m_viewArea;   // the image view's place in the template
    CKDGrid m_grid;
    CKDGrid m_table;
    CPickingImageView m_view;
    CTransparentButton m_text;
    std::array<CButtonST, 7> m_tools;   // modes, autofit, zoom up and down, and the four table buttons share the look
};

} // namespace lanix
