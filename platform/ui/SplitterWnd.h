#pragma once
// The static splitter: a window divided into rows and columns of panes,
// each pane a child window whose id is AFX_IDW_PANE_FIRST + 16 * row + col.
//
// Layout (RecalcLayout), per direction: the border (m_cxBorder) on each
// side, then the panes in order separated by bars of m_cxSplitterGap; each
// pane but the last takes its ideal size, or 0 when that is below its
// minimum; the last takes what is left (at least 0). The bars and the
// border are painted through OnDrawSplitter.
#include "platform/ui/Wnd.h"

#include <vector>

struct CCreateContext;
struct CRuntimeClass;

class CSplitterWnd : public CWnd
{
    DECLARE_DYNAMIC(CSplitterWnd)

public:
    enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

    struct CRowColInfo
    {
        int nMinSize = 0;
        int nIdealSize = 0;
        int nCurSize = 0;
    };

    CSplitterWnd();

    BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                      UINT nID = 0xE900);
    // Makes a view of the class in the pane (size: its first ideal size).
    virtual BOOL CreateView(int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit,
                            CCreateContext* pContext);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const;
    BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol) const;

    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);

    // The frame's active view if it is one of our panes (row, col set), else null.
    CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr) const;
    void SetActivePane(int row, int col, CWnd* pWnd = nullptr);

    virtual void RecalcLayout();
    // Paints one item: with a null pDC only invalidates its rectangle.
    virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);

    // The layout's measures (set by derived classes and their owners).
    int m_cxSplitter = 7, m_cySplitter = 7;         // bar sizes
    int m_cxSplitterGap = 7, m_cySplitterGap = 7;   // distance between panes
    int m_cxBorder = 2, m_cyBorder = 2;             // border around the panes
    int m_nRows = 0, m_nCols = 0;
    int m_nMaxRows = 0, m_nMaxCols = 0;
    // One slot more than the panes, so a hidden row or column can park its size.
    std::vector<CRowColInfo> m_pColInfo;
    std::vector<CRowColInfo> m_pRowInfo;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    // The rectangles the last layout gave the bars (columns, then rows).
    std::vector<CRect> m_colBars, m_rowBars;
};
