/*
 * Adds two things to the base grid: images painted over cells and a highlight that follows the
 * mouse. A full paint lets the base class draw, then goes through the image slots; a mouse move
 * recolours cells and paints them at once through RedrawCell. Both paths end in DrawImage, which
 * uses ImageRect to fit the picture. Slots store column before row, whereas the methods take row
 * before column.
 */
#include "acquisition/protocols/store/ListViewGrid.h"

#include "acquisition/image/BaseDib.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

#include <cmath>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CListViewGrid, CGridCtrl)

CListViewGrid::CListViewGrid(int nRows, int nCols, int nFixedRows, int nFixedCols)
    : CGridCtrl(nRows, nCols, nFixedRows, nFixedCols)
{
    // A default pair would be (0, 0), a real cell; -1 marks a slot as naming none.
    m_imageCells.fill({-1, -1});
}

CListViewGrid::~CListViewGrid()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CListViewGrid::SetHotTracking(bool enable, COLORREF normal, COLORREF hot)
{
    m_hotTracking = enable ? 1 : 0;
    m_normalColour = normal;
    m_hotColour = hot;
}

QRect CListViewGrid::ImageRect(const CRect& cell, int w, int h)
{
    if (w <= 0 || h <= 0)
        return {};
    const double aspect = double(w) / double(h);
    const int cellW = cell.right - cell.left;
    const int cellH = cell.bottom - cell.top;
    // One pixel of the height is left out here: in a 100 x 100 cell a 50 x 100 image gets int(99 *
    // 0.5) = 49 pixels of width, with 51 / 2 = 25 to its left.
    const int atFullHeight = int((cellH - 1) * aspect);
    if (cellW < atFullHeight) {
        const int height = int(cellW / aspect);
        const int top = cell.top + std::abs(cellH - height) / 2;
        return QRect(cell.left, top, cellW, height);
    }
    const int left = cell.left + std::abs(cellW - atFullHeight) / 2;
    return QRect(left, cell.top, atFullHeight, cellH);
}

void CListViewGrid::DrawImage(CDC& dc, int row, int col)
{
    if (IsCellFixed(row, col))
        return;
    for (size_t i = 0; i < m_images.size(); ++i) {
        if (m_imageCells[i] != std::pair<int32_t, int32_t>{col, row} || !m_images[i])
            continue;
        CRect cell;
        if (!GetCellRect(row, col, &cell))
            return;
        QRect size;
        m_images[i]->GetRect(size);
        const QRect target = ImageRect(cell, size.width(), size.height());
        if (!target.isEmpty())
            m_images[i]->Paint(&dc, target, false);
        return;
    }
}

void CListViewGrid::OnPaint()
{
    CGridCtrl::OnPaint();
    CClientDC dc(this);
    for (size_t i = 0; i < m_images.size(); ++i) {
        const auto [col, row] = m_imageCells[i];
        if (m_images[i] && IsValid(row, col))
            DrawImage(dc, row, col);   // the first slot of the cell wins
    }
}

void CListViewGrid::RedrawCell(int row, int col)
{
    CRect cell;
    if (!IsValid(row, col) || !GetCellRect(row, col, &cell))
        return;
    if (!GetSafeHwnd())
        return;
    CClientDC dc(this);
    // The kit's drawing, clipped to the cell, puts the cell at its place: a
    // fixed row (column) is drawn from the grid's top (left) edge, the others
    // below (beside) the fixed ones.
    int above = 0, before = 0;
    // For row 2 under one 20-pixel header row, above is 20; for that header row itself it is 0.
    for (int r = 0; r < (row < GetFixedRowCount() ? row : GetFixedRowCount()); ++r)
        above += GetRowHeight(r);
    for (int c = 0; c < (col < GetFixedColumnCount() ? col : GetFixedColumnCount()); ++c)
        before += GetColumnWidth(c);
    dc.IntersectClipRect(&cell);
    DrawCells(dc, row, row, col, col, cell.left - before, cell.top - above, false);
    DrawImage(dc, row, col);
}

void CListViewGrid::OnMouseMove(UINT nFlags, CPoint point)
{
    CGridCtrl::OnMouseMove(nFlags, point);
    if (!m_hotTracking)
        return;
    const CCellID hit = GetCellFromPt(point);
    // -1 equals no row, so a point outside the cells turns the highlight off everywhere.
    const int hotRow = hit.IsValid() ? hit.row : -1;
    if (hotRow >= 0)
        for (int col = 0; col < 2 && col < GetColumnCount(); ++col) {
            // The colour is stored before the redraw, which draws from it.
            SetItemBkColour(hotRow, col, m_hotColour);
            RedrawCell(hotRow, col);
        }
    for (int row = 0; row < GetRowCount(); ++row) {
        if (row == hotRow)
            continue;
        // Comparing first spares a redraw of cells that are already normal. Any other colour the
        // owner gave these two columns is overwritten, header rows included.
        for (int col = 0; col < 2 && col < GetColumnCount(); ++col)
            if (GetItemBkColour(row, col) != m_normalColour) {
                SetItemBkColour(row, col, m_normalColour);
                RedrawCell(row, col);
            }
    }
}
