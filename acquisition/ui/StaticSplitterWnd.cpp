#include "acquisition/ui/StaticSplitterWnd.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/DocView.h"
#include "platform/ui/FrameWnd.h"

#include <algorithm>

namespace {

constexpr uint32_t kSplitterStartColour = 184, kSplitterEndColour = 185, kSplitterBorderColour = 186;

int Channel(COLORREF c, int shift)
{
    return int((c >> shift) & 0xFF);
}

// end + (start - end) * h / n per component, truncating toward zero.
COLORREF Blend(COLORREF start, COLORREF end, int h, int n)
{
    auto mix = [&](int shift) { return Channel(end, shift) + (Channel(start, shift) - Channel(end, shift)) * h / n; };
    return RGB(mix(0), mix(8), mix(16));
}

void PatRow(CDC* dc, int x, int y, int w, int h, COLORREF colour)
{
    CBrush brush(colour);
    CBrush* old = dc->SelectObject(&brush);
    dc->PatBlt(x, y, w, h, PATCOPY);
    dc->SelectObject(old);
}

} // namespace

// ================================================================ CStaticSplitterWnd

IMPLEMENT_DYNAMIC(CStaticSplitterWnd, CSplitterWnd)

CStaticSplitterWnd::CStaticSplitterWnd()
    : m_crStart(AfxGetResourceColour(kSplitterStartColour)), m_crEnd(AfxGetResourceColour(kSplitterEndColour))
{
}

void CStaticSplitterWnd::SetSplitterWidth(bool rows, int width)
{
    if (rows) {
        m_cySplitter = width;
        m_cySplitterGap = width;
    } else {
        m_cxSplitter = width;
        m_cxSplitterGap = width;
    }
}

int CStaticSplitterWnd::GetSplitterWidth(bool rows) const
{
    return rows ? m_cySplitter : m_cxSplitter;
}

int CStaticSplitterWnd::SetBitmaps(UINT tile, UINT centre, UINT foot)
{
    m_bmpTile.DeleteObject();
    m_bmpCentre.DeleteObject();
    m_bmpFoot.DeleteObject();
    if (!m_bmpTile.LoadBitmap(tile))
        return 1;
    if (!m_bmpCentre.LoadBitmap(centre))
        return 1;
    if (!m_bmpFoot.LoadBitmap(foot))
        return 1;
    return 0;
}

void CStaticSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect)
{
    CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
    if (nType == splitBorder) {
        if (!pDC)
            return;
        const COLORREF border = AfxGetResourceColour(kSplitterBorderColour);
        CRect r = rect;
        pDC->Draw3dRect(&r, border, border);
        r.DeflateRect(1, 1);
        pDC->Draw3dRect(&r, border, border);
        return;
    }
    if (nType != splitBar)
        return;
    if (m_bGradient) {
        CRect r = rect;
        r.NormalizeRect();
        if (!pDC) {
            InvalidateRect(&r);
            return;
        }
        if (m_bVertical) {
            // Two start-colour rows at the top; bands meeting at the middle row.
            PatRow(pDC, r.left, r.top, r.Width(), std::min(2, r.Height()), m_crStart);
            const int L = (r.Height() - 1) / 2;
            if (L >= 2)
                for (int h = 1; h <= L - 1; ++h) {
                    const COLORREF c = Blend(m_crStart, m_crEnd, h, L);
                    PatRow(pDC, r.left, r.top + L + 1 - h, r.Width(), 1, c);
                    PatRow(pDC, r.left, r.bottom - L - 1 + h, r.Width(), 1, c);
                }
        } else {
            const int L = r.Width() / 2;
            if (L >= 2)
                for (int h = 1; h <= L - 1; ++h) {
                    const COLORREF c = Blend(m_crStart, m_crEnd, h, L);
                    PatRow(pDC, r.left + L - h, r.top, 1, r.Height(), c);
                    PatRow(pDC, r.right - L - 1 + h, r.top, 1, r.Height(), c);
                }
        }
    }
    if (!pDC || m_bmpTile.IsNull() || m_bmpCentre.IsNull())
        return;
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    CBitmap* old = mem.SelectObject(&m_bmpTile);
    if (m_bVertical) {
        for (int y = 0; y < rect.Height(); y += std::max(1, m_bmpTile.Height()))
            pDC->StretchBlt(rect.left, rect.top + y, rect.Width(), m_bmpTile.Height(), &mem, 0, 0,
                            m_bmpTile.Width(), m_bmpTile.Height(), SRCCOPY);
    } else {
        for (int x = 0; x < rect.Width(); x += std::max(1, m_bmpTile.Width()))
            pDC->StretchBlt(rect.left + x, rect.top, m_bmpTile.Width(), rect.Height(), &mem, 0, 0,
                            m_bmpTile.Width(), m_bmpTile.Height(), SRCCOPY);
    }
    mem.SelectObject(&m_bmpCentre);
    pDC->BitBlt(rect.left + (rect.Width() - m_bmpCentre.Width()) / 2, rect.top + (rect.Height() - m_bmpCentre.Height()) / 2,
                m_bmpCentre.Width(), m_bmpCentre.Height(), &mem, 0, 0, SRCCOPY);
    if (!m_bmpFoot.IsNull()) {
        mem.SelectObject(&m_bmpFoot);
        pDC->BitBlt(rect.left + 1, rect.bottom - m_bmpFoot.Height(), m_bmpFoot.Width(), m_bmpFoot.Height(), &mem, 0,
                    0, SRCCOPY);
    }
    mem.SelectObject(old);
}

// ================================================================ ST_SplitterWnd

IMPLEMENT_DYNAMIC(ST_SplitterWnd, CSplitterWnd)

ST_SplitterWnd::ST_SplitterWnd(int nLevel) : m_nLevel(nLevel) {}

ST_SplitterWnd::~ST_SplitterWnd() = default;

BOOL ST_SplitterWnd::CreateSplit(CWnd* pParent, const CRuntimeClass* pView1, const CRuntimeClass* pView2,
                                 CCreateContext* pContext, bool horizontal, UINT nID)
{
    m_bHorizontal = horizontal;
    if (!CreateStatic(pParent, horizontal ? 1 : 2, horizontal ? 2 : 1, WS_CHILD | WS_VISIBLE | WS_BORDER, nID))
        return FALSE;
    for (int pane = 0; pane < 2; ++pane) {
        const CRuntimeClass* cls = pane == 0 ? pView1 : pView2;
        if (cls)
            CreateView(PaneRow(pane), PaneCol(pane), cls, CSize(100, 100), pContext);
    }
    return TRUE;
}

int ST_SplitterWnd::AddView(int nPane, const CRuntimeClass* pViewClass, CCreateContext* pContext)
{
    const int row = PaneRow(nPane), col = PaneCol(nPane);
    const int id = IdFromRowCol(row, col);
    if (CWnd* current = GetDlgItem(id)) {
        current->ShowWindow(SW_HIDE);
        current->SetDlgCtrlID(0);
    }
    if (!CreateView(row, col, pViewClass, CSize(10, 10), pContext))
        return -1;
    CWnd* view = GetDlgItem(id);
    auto& list = m_views[nPane == 0 ? 0 : 1];
    list.push_back(view);
    m_nCurrentView[nPane == 0 ? 0 : 1] = int(list.size()) - 1;
    view->ShowWindow(SW_SHOW);
    RecalcLayout();
    return int(list.size()) - 1;
}

ST_SplitterWnd* ST_SplitterWnd::AddNestedSplitter(int nPane, const CRuntimeClass* pView1,
                                                  const CRuntimeClass* pView2, CCreateContext* pContext,
                                                  bool horizontal)
{
    auto* nested = new ST_SplitterWnd(m_nLevel + 1);
    (nPane == 0 ? m_pSubSplitter0 : m_pSubSplitter1) = nested;
    nested->CreateSplit(this, pView1, pView2, pContext, horizontal, UINT(IdFromRowCol(PaneRow(nPane), PaneCol(nPane))));
    return nested;
}

void ST_SplitterWnd::SetPaneSizeAll(int size)
{
    for (int pane = 0; pane < 2; ++pane) {
        if (m_bHorizontal)
            SetColumnInfo(pane, size, size);
        else
            SetRowInfo(pane, size, size);
    }
    if (m_pSubSplitter1)
        m_pSubSplitter1->SetPaneSizeAll(size);
    if (m_pSubSplitter0)
        m_pSubSplitter0->SetPaneSizeAll(size);
}

void ST_SplitterWnd::TogglePane(int nPane)
{
    if (m_bHorizontal) {
        if (m_nHiddenCol == -1)
            HideColumn(nPane);
        else if (m_nHiddenCol == nPane)
            ShowColumn();
    } else {
        if (m_nHiddenRow == -1)
            HideRow(nPane);
        else if (m_nHiddenRow == nPane)
            ShowRow();
    }
}

void ST_SplitterWnd::HideColumn(int colHide)
{
    if (m_nHiddenCol != -1 || m_nCols < 2 || colHide < 0 || colHide >= m_nCols)
        return;
    m_nHiddenCol = colHide;
    int activeRow = 0, activeCol = 0;
    if (GetActivePane(&activeRow, &activeCol) && activeCol == colHide) {
        const int next = activeCol + 1 >= m_nCols ? 0 : activeCol + 1;
        SetActivePane(activeRow, next);
    }
    for (int row = 0; row < m_nRows; ++row) {
        if (CWnd* hidden = GetPane(row, colHide)) {
            hidden->ShowWindow(SW_HIDE);
            hidden->SetDlgCtrlID(IdFromRowCol(row, m_nCols));
        }
        for (int col = colHide + 1; col < m_nCols; ++col)
            if (CWnd* pane = GetPane(row, col))
                pane->SetDlgCtrlID(IdFromRowCol(row, col - 1));
    }
    --m_nCols;
    m_pColInfo[size_t(m_nCols)].nCurSize = m_pColInfo[size_t(colHide)].nCurSize;
    RecalcLayout();
}

void ST_SplitterWnd::ShowColumn()
{
    if (m_nHiddenCol == -1)
        return;
    const int colNew = m_nHiddenCol;
    m_nHiddenCol = -1;
    const int cxNew = m_pColInfo[size_t(m_nCols)].nCurSize;
    ++m_nCols;
    for (int row = 0; row < m_nRows; ++row) {
        CWnd* parked = GetDlgItem(IdFromRowCol(row, m_nCols));
        for (int col = m_nCols - 2; col >= colNew; --col)
            if (CWnd* pane = GetPane(row, col))
                pane->SetDlgCtrlID(IdFromRowCol(row, col + 1));
        if (parked) {
            parked->SetDlgCtrlID(IdFromRowCol(row, colNew));
            parked->ShowWindow(SW_SHOW);
        }
    }
    (void)cxNew;
    RecalcLayout();
}

void ST_SplitterWnd::HideRow(int rowHide)
{
    if (m_nHiddenRow != -1 || m_nRows < 2 || rowHide < 0 || rowHide >= m_nRows)
        return;
    m_nHiddenRow = rowHide;
    int activeRow = 0, activeCol = 0;
    if (GetActivePane(&activeRow, &activeCol) && activeRow == rowHide) {
        const int next = activeRow + 1 >= m_nRows ? 0 : activeRow + 1;
        SetActivePane(next, activeCol);
    }
    for (int col = 0; col < m_nCols; ++col) {
        if (CWnd* hidden = GetPane(rowHide, col)) {
            hidden->ShowWindow(SW_HIDE);
            hidden->SetDlgCtrlID(IdFromRowCol(m_nRows, col));
        }
        for (int row = rowHide + 1; row < m_nRows; ++row)
            if (CWnd* pane = GetPane(row, col))
                pane->SetDlgCtrlID(IdFromRowCol(row - 1, col));
    }
    --m_nRows;
    m_pRowInfo[size_t(m_nRows)].nCurSize = m_pRowInfo[size_t(rowHide)].nCurSize;
    RecalcLayout();
}

void ST_SplitterWnd::ShowRow()
{
    if (m_nHiddenRow == -1)
        return;
    const int rowNew = m_nHiddenRow;
    m_nHiddenRow = -1;
    ++m_nRows;
    for (int col = 0; col < m_nCols; ++col) {
        CWnd* parked = GetDlgItem(IdFromRowCol(m_nRows, col));
        for (int row = m_nRows - 2; row >= rowNew; --row)
            if (CWnd* pane = GetPane(row, col))
                pane->SetDlgCtrlID(IdFromRowCol(row + 1, col));
        if (parked) {
            parked->SetDlgCtrlID(IdFromRowCol(rowNew, col));
            parked->ShowWindow(SW_SHOW);
        }
    }
    RecalcLayout();
}

int ST_SplitterWnd::ReplaceView(int row, int col, const CRuntimeClass* pViewClass, int width, int height,
                                CDocument* pDoc)
{
    CFrameWnd* frame = nullptr;
    for (CWnd* w = GetParent(); w && !frame; w = w->GetParent())
        frame = DYNAMIC_DOWNCAST(CFrameWnd, w);
    CWnd* old = GetPane(row, col);
    const bool wasActive = !frame || !frame->GetActiveView() || frame->GetActiveView() == old;
    CDocument* doc = pDoc;
    if (auto* oldView = DYNAMIC_DOWNCAST(CView, old)) {
        if (!doc)
            doc = oldView->GetDocument();
        CDocument* owner = oldView->GetDocument();
        const BOOL autoDelete = owner ? owner->m_bAutoDelete : TRUE;
        if (owner)
            owner->m_bAutoDelete = FALSE;   // the document survives losing its view
        oldView->DestroyWindow();
        if (owner)
            owner->m_bAutoDelete = autoDelete;
    } else if (old) {
        old->DestroyWindow();
    }
    for (auto& list : m_views)
        list.erase(std::remove(list.begin(), list.end(), old), list.end());
    CCreateContext context;
    context.m_pNewViewClass = pViewClass;
    context.m_pCurrentDoc = doc;
    context.m_pCurrentFrame = frame;
    CreateView(row, col, pViewClass, CSize(width, height), &context);
    CWnd* created = GetPane(row, col);
    if (wasActive && frame)
        if (auto* view = DYNAMIC_DOWNCAST(CView, created))
            frame->SetActiveView(view);
    RecalcLayout();
    if (created)
        created->SendMessage(WM_PAINT);
    return 1;
}
