#include "platform/ui/SplitterWnd.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/DocView.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

CSplitterWnd::CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID)
{
    if (nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16)
        return FALSE;
    m_nRows = m_nMaxRows = nRows;
    m_nCols = m_nMaxCols = nCols;
    m_pRowInfo.assign(size_t(nRows) + 1, CRowColInfo());
    m_pColInfo.assign(size_t(nCols) + 1, CRowColInfo());
    return CreateEx(0, QStringLiteral("AfxSplitter"), QString(), (dwStyle & ~WS_BORDER) | WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0,
                    pParentWnd, nID);
}

BOOL CSplitterWnd::CreateView(int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit,
                              CCreateContext* pContext)
{
    if (row < 0 || col < 0 || row >= m_nRows || col >= m_nCols || GetPane(row, col) || !pViewClass)
        return FALSE;
    m_pColInfo[size_t(col)].nIdealSize = int(sizeInit.cx);
    m_pRowInfo[size_t(row)].nIdealSize = int(sizeInit.cy);
    auto* wnd = dynamic_cast<CWnd*>(pViewClass->CreateObject());
    if (!wnd)
        return FALSE;
    if (!wnd->CreateEx(0, QStringLiteral("AfxFrameOrView"), QString(), WS_CHILD | WS_VISIBLE, 0, 0,
                       int(sizeInit.cx), int(sizeInit.cy), this, UINT(IdFromRowCol(row, col)), pContext))
        return FALSE;   // a view deletes itself when its window goes
    return TRUE;
}

int CSplitterWnd::IdFromRowCol(int row, int col) const
{
    return int(AFX_IDW_PANE_FIRST) + row * 16 + col;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    return GetDlgItem(IdFromRowCol(row, col));
}

BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol) const
{
    if (!pWnd || pWnd->GetParent() != this)
        return FALSE;
    const int id = pWnd->GetDlgCtrlID() - int(AFX_IDW_PANE_FIRST);
    if (id < 0 || id >= 16 * 16 || id / 16 >= m_nRows || id % 16 >= m_nCols)
        return FALSE;
    if (pRow)
        *pRow = id / 16;
    if (pCol)
        *pCol = id % 16;
    return TRUE;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const
{
    if (row < 0 || size_t(row) >= m_pRowInfo.size()) {
        cyCur = cyMin = 0;
        return;
    }
    cyCur = m_pRowInfo[size_t(row)].nCurSize;
    cyMin = m_pRowInfo[size_t(row)].nMinSize;
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin)
{
    if (row < 0 || size_t(row) >= m_pRowInfo.size())
        return;
    m_pRowInfo[size_t(row)].nIdealSize = cyIdeal;
    m_pRowInfo[size_t(row)].nMinSize = cyMin;
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const
{
    if (col < 0 || size_t(col) >= m_pColInfo.size()) {
        cxCur = cxMin = 0;
        return;
    }
    cxCur = m_pColInfo[size_t(col)].nCurSize;
    cxMin = m_pColInfo[size_t(col)].nMinSize;
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin)
{
    if (col < 0 || size_t(col) >= m_pColInfo.size())
        return;
    m_pColInfo[size_t(col)].nIdealSize = cxIdeal;
    m_pColInfo[size_t(col)].nMinSize = cxMin;
}

CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol) const
{
    CFrameWnd* frame = nullptr;
    for (CWnd* w = GetParent(); w && !frame; w = w->GetParent())
        frame = DYNAMIC_DOWNCAST(CFrameWnd, w);
    CWnd* view = frame ? frame->GetActiveView() : nullptr;
    if (!view || !IsChildPane(view, pRow, pCol))
        return nullptr;
    return view;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd)
{
    CWnd* pane = pWnd ? pWnd : GetPane(row, col);
    CFrameWnd* frame = nullptr;
    for (CWnd* w = GetParent(); w && !frame; w = w->GetParent())
        frame = DYNAMIC_DOWNCAST(CFrameWnd, w);
    if (auto* view = DYNAMIC_DOWNCAST(CView, pane); view && frame)
        frame->SetActiveView(view);
    else if (pane)
        pane->SetFocus();
}

namespace {

// Sizes along one direction: each but the last its ideal size (0 below its
// minimum), the last what is left; gap between panes.
void Lay(std::vector<CSplitterWnd::CRowColInfo>& info, int count, int length, int border, int gap,
         std::vector<std::pair<int, int>>& spans)
{
    spans.clear();
    int pos = border;
    const int end = std::max(border, length - border);
    for (int i = 0; i < count; ++i) {
        int size;
        if (i == count - 1) {
            size = std::max(0, end - pos);
        } else {
            size = info[size_t(i)].nIdealSize;
            if (size < info[size_t(i)].nMinSize)
                size = 0;
            size = std::max(0, std::min(size, end - pos));
        }
        info[size_t(i)].nCurSize = size;
        spans.emplace_back(pos, size);
        pos += size + gap;
    }
}

} // namespace

void CSplitterWnd::RecalcLayout()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    std::vector<std::pair<int, int>> cols, rows;
    Lay(m_pColInfo, m_nCols, client.Width(), m_cxBorder, m_cxSplitterGap, cols);
    Lay(m_pRowInfo, m_nRows, client.Height(), m_cyBorder, m_cySplitterGap, rows);
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            if (CWnd* pane = GetPane(r, c))
                pane->MoveWindow(cols[size_t(c)].first, rows[size_t(r)].first, cols[size_t(c)].second,
                                 rows[size_t(r)].second);
    // The bars lie in the gaps, centred, m_cxSplitter (m_cySplitter) wide.
    m_colBars.clear();
    m_rowBars.clear();
    for (int c = 0; c + 1 < m_nCols; ++c) {
        const int gapStart = cols[size_t(c)].first + cols[size_t(c)].second;
        const int x = gapStart + (m_cxSplitterGap - m_cxSplitter) / 2;
        m_colBars.emplace_back(x, client.top, x + m_cxSplitter, client.bottom);
    }
    for (int r = 0; r + 1 < m_nRows; ++r) {
        const int gapStart = rows[size_t(r)].first + rows[size_t(r)].second;
        const int y = gapStart + (m_cySplitterGap - m_cySplitter) / 2;
        m_rowBars.emplace_back(client.left, y, client.right, y + m_cySplitter);
    }
    Invalidate(TRUE);
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

BOOL CSplitterWnd::OnEraseBkgnd(CDC*)
{
    return TRUE;   // painted whole in OnPaint
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    for (const CRect& bar : m_colBars)
        OnDrawSplitter(&dc, splitBar, bar);
    for (const CRect& bar : m_rowBars)
        OnDrawSplitter(&dc, splitBar, bar);
    if (m_cxBorder > 0 || m_cyBorder > 0)
        OnDrawSplitter(&dc, splitBorder, client);
}

void CSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect)
{
    if (!pDC) {
        InvalidateRect(&rect);
        return;
    }
    switch (nType) {
    case splitBorder: {
        CRect r = rect;
        pDC->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        r.DeflateRect(1, 1);
        pDC->Draw3dRect(&r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_3DLIGHT));
        break;
    }
    case splitBar:
    case splitBox:
    case splitIntersection: {
        CRect r = rect;
        pDC->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
        if (r.Width() > 2 && r.Height() > 2)
            pDC->Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        break;
    }
    }
}
