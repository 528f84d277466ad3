#pragma once
// The splitters of the image windows.
//
// CStaticSplitterWnd: a static splitter whose bar widths are set per
// direction and whose bars and border are painted in the skin colours
// (184 bar start, 185 bar end, 186 border), optionally with a gradient and
// bar bitmaps (tile, centre, foot).
//
// ST_SplitterWnd: a two-pane static splitter (side by side or stacked) that
// nests further splitters of its kind, keeps the views made in each pane, and
// hides, shows and replaces panes.
#include "platform/gdi/Bitmap.h"
#include "platform/ui/SplitterWnd.h"

#include <vector>

class CDocument;

class CStaticSplitterWnd : public CSplitterWnd
{
    DECLARE_DYNAMIC(CStaticSplitterWnd)

public:
    CStaticSplitterWnd();

    // rows: the bars between rows (height and gap), else between columns.
    void SetSplitterWidth(bool rows, int width);
    int GetSplitterWidth(bool rows) const;
    // Loads the tile, centre and foot bitmaps: 0 when all three loaded, 1
    // as soon as one fails (the later ones are then not loaded).
    int SetBitmaps(UINT tile, UINT centre, UINT foot);
    void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override;

    COLORREF m_crStart;
    COLORREF m_crEnd;
    bool m_bVertical = true;
    bool m_bGradient = false;
    CBitmap m_bmpTile;
    CBitmap m_bmpCentre;
    CBitmap m_bmpFoot;
};

class ST_SplitterWnd : public CSplitterWnd
{
    DECLARE_DYNAMIC(ST_SplitterWnd)

public:
    explicit ST_SplitterWnd(int nLevel = 0);
    ~ST_SplitterWnd() override;

    // horizontal: one row of two columns (side by side), else two rows of one column.
    BOOL CreateSplit(CWnd* pParent, const CRuntimeClass* pView1, const CRuntimeClass* pView2,
                     CCreateContext* pContext, bool horizontal, UINT nID = 0xE900);
    // The new view's index in the pane's list, or -1.
    int AddView(int nPane, const CRuntimeClass* pViewClass, CCreateContext* pContext);
    ST_SplitterWnd* AddNestedSplitter(int nPane, const CRuntimeClass* pView1, const CRuntimeClass* pView2,
                                      CCreateContext* pContext, bool horizontal);
    void SetPaneSizeAll(int size);
    void TogglePane(int nPane);
    int ReplaceView(int row, int col, const CRuntimeClass* pViewClass, int width, int height, CDocument* pDoc);

    int GetHiddenColumn() const { return m_nHiddenCol; }
    int GetHiddenRow() const { return m_nHiddenRow; }
    int GetLevel() const { return m_nLevel; }
    ST_SplitterWnd* GetNested(int nPane) const { return nPane == 0 ? m_pSubSplitter0 : m_pSubSplitter1; }
    const std::vector<CWnd*>& GetViews(int nPane) const { return m_views[nPane == 0 ? 0 : 1]; }
    int GetCurrentView(int nPane) const { return m_nCurrentView[nPane == 0 ? 0 : 1]; }

    void ShowColumn();
    void HideColumn(int colHide);
    void ShowRow();
    void HideRow(int rowHide);

private:
    int PaneRow(int nPane) const { return m_bHorizontal ? 0 : nPane; }
    int PaneCol(int nPane) const { return m_bHorizontal ? nPane : 0; }

    ST_SplitterWnd* m_pSubSplitter0 = nullptr;
    ST_SplitterWnd* m_pSubSplitter1 = nullptr;
    int m_nHiddenCol = -1;
    int m_nHiddenRow = -1;
    bool m_bHorizontal = true;
    int m_nLevel = 0;
    std::vector<CWnd*> m_views[2];
    int m_nCurrentView[2] = {-1, -1};
};
