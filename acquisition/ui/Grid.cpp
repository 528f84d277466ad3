/*
 * Implements a grid control whose cells lie row by row in one vector, with fixed heading rows and
 * columns that stay in place while the others scroll by whole rows and columns. Painting, hit
 * testing and printing rest on the same heights, widths and fixed counts, and DrawCells serves
 * both screen and paper. Text is read through DisplayText, from the cell or, in virtual mode, from
 * the parent by WM_NOTIFY. The mouse handlers share a set of states (sizing, drag pending,
 * dragging, selecting) held under mouse capture. For printing, OnBeginPrinting must build the page
 * tables before OnPrint uses them.
 */
#include "acquisition/ui/Grid.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowDC.h"

#include <QStringList>

#include <algorithm>

IMPLEMENT_DYNAMIC(CGridCtrl, CWnd)

namespace {
constexpr int kDefaultWidth = 64;
}

CGridCtrl::CGridCtrl(int nRows, int nCols, int nFixedRows, int nFixedCols)
{
    // The font comes first, because SetRowCount measures it for the height of new rows. The fixed
    // counts come last, as they would enlarge a table that is still too small for them.
    m_defaultFont.lfHeight = -11;
    m_defaultFont.lfWeight = FW_NORMAL;
    m_defaultFont.lfCharSet = DEFAULT_CHARSET;
    m_defaultFont.SetFaceName(QStringLiteral("Tahoma"));
    SetRowCount(nRows);
    SetColumnCount(nCols);
    SetFixedRowCount(nFixedRows);
    SetFixedColumnCount(nFixedCols);
}

CGridCtrl::~CGridCtrl()
{
    m_pEdit.reset();
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwStyle)
{
    return CWnd::Create(QStringLiteral("MFCGridCtrl"), QString(), dwStyle, rect, pParentWnd, nID);
}

// Puts the grid where a placeholder control of a dialog stands, taking over its id, place and
// visibility. Without such a control it gets a default rectangle.
BOOL CGridCtrl::CreateInPlaceOf(CWnd& parent, UINT nID)
{
    CRect rc(0, 0, 200, 100);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
    if (CWnd* holder = parent.GetDlgItem(int(nID))) {
        // Place and visibility must be read before DestroyWindow below; the rectangle comes in
        // screen coordinates and Create needs the parent's.
        holder->GetWindowRect(&rc);
        parent.ScreenToClient(&rc);
        if (!(holder->GetStyle() & WS_VISIBLE))
            style &= ~DWORD(WS_VISIBLE);
        // Removed before the grid is created, so that the id does not belong to two children at
        // once.
        holder->DestroyWindow();
    }
    return Create(rc, &parent, nID, style);
}

BOOL CGridCtrl::SetRowCount(int n)
{
    if (n < 0)
        return FALSE;
    // Rows are added or dropped at the end, keeping the cells above.
    std::vector<Cell> cells(size_t(n) * size_t(m_cols));
    // The row length is unchanged here, so a kept cell has the same index in both vectors.
    for (int r = 0; r < std::min(n, m_rows); ++r)
        for (int c = 0; c < m_cols; ++c)
            cells[size_t(r) * m_cols + c] = std::move(m_cells[size_t(r) * m_cols + c]);
    // Replaces the storage, so pointers got from CellAt do not outlive a change of the row or
    // column count.
    m_cells.swap(cells);
    m_rows = n;
    // Added rows get the text height plus four pixels; rows that stay keep their own height.
    m_rowHeights.resize(size_t(n), oz::gdi::MetricsOf(m_defaultFont).tmHeight + 4);
    m_fixedRows = std::min(m_fixedRows, n);
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

BOOL CGridCtrl::SetColumnCount(int n)
{
    if (n < 0)
        return FALSE;
    std::vector<Cell> cells(size_t(m_rows) * size_t(n));
    // The row length changes, so cells move to new indexes: going from 3 to 5 columns, cell (2, 1)
    // moves from index 7 to 11. m_cols must keep the old count until this loop is done.
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < std::min(n, m_cols); ++c)
            cells[size_t(r) * n + c] = std::move(m_cells[size_t(r) * m_cols + c]);
    m_cells.swap(cells);
    m_cols = n;
    m_colWidths.resize(size_t(n), kDefaultWidth);
    // The fixed part can never be larger than the table, or the loops over m_fixedCols would run
    // past m_colWidths.
    m_fixedCols = std::min(m_fixedCols, n);
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

BOOL CGridCtrl::SetFixedRowCount(int n)
{
    if (n < 0)
        return FALSE;
    // Enlarges the table when there are fewer rows than are to be fixed; a smaller count just
    // turns rows back into scrolling ones.
    if (n > m_rows)
        SetRowCount(n);
    m_fixedRows = n;
    return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int n)
{
    if (n < 0)
        return FALSE;
    if (n > m_cols)
        SetColumnCount(n);
    m_fixedCols = n;
    return TRUE;
}

// Height 0 is allowed and hides the row: DrawCells skips it and GetRowEdgeAt does not offer its
// edge. Nothing is repainted here, so the caller must invalidate, as OnMouseMove does after
// sizing.
BOOL CGridCtrl::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= m_rows || height < 0)
        return FALSE;
    m_rowHeights[size_t(row)] = height;
    return TRUE;
}

BOOL CGridCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= m_cols || width < 0)
        return FALSE;
    m_colWidths[size_t(col)] = width;
    return TRUE;
}

int CGridCtrl::GetRowHeight(int row) const
{
    // -1 tells a row outside the table from a hidden one, whose height is 0.
    return row >= 0 && row < m_rows ? m_rowHeights[size_t(row)] : -1;
}

int CGridCtrl::GetColumnWidth(int col) const
{
    return col >= 0 && col < m_cols ? m_colWidths[size_t(col)] : -1;
}

// The width of the whole table, fixed columns included, whatever the scrolled position.
// UpdateScrollBars compares it with the client width and printing scales by it.
int CGridCtrl::GetVirtualWidth() const
{
    int w = 0;
    for (int x : m_colWidths)
        w += x;
    return w;
}

int CGridCtrl::GetVirtualHeight() const
{
    int h = 0;
    for (int y : m_rowHeights)
        h += y;
    return h;
}

int CGridCtrl::GetFixedRowHeight() const
{
    int h = 0;
    for (int r = 0; r < m_fixedRows; ++r)
        h += m_rowHeights[size_t(r)];
    return h;
}

int CGridCtrl::GetFixedColumnWidth() const
{
    int w = 0;
    for (int c = 0; c < m_fixedCols; ++c)
        w += m_colWidths[size_t(c)];
    return w;
}

// The bounds check the item methods rely on: they ask here and give up on null. The pointer holds
// until the table is resized.
CGridCtrl::Cell* CGridCtrl::CellAt(int row, int col)
{
    return IsValid(row, col) ? &m_cells[size_t(row) * m_cols + col] : nullptr;
}

const CGridCtrl::Cell* CGridCtrl::CellAt(int row, int col) const
{
    return IsValid(row, col) ? &m_cells[size_t(row) * m_cols + col] : nullptr;
}

// Stores the text in the cell. In virtual mode the stored text is not shown, as DisplayText asks
// the parent instead.
BOOL CGridCtrl::SetItemText(int row, int col, const QString& text)
{
    Cell* cell = CellAt(row, col);
    if (!cell)
        return FALSE;
    cell->text = text;
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

QString CGridCtrl::GetItemText(int row, int col) const
{
    return DisplayText(row, col);
}

NMHDR CGridCtrl::Header(UINT code) const
{
    NMHDR hdr;
    hdr.hwndFrom = GetSafeHwnd();
    hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    hdr.code = code;
    return hdr;
}

// Callers pass the header inside a larger structure, and the parent reads or fills the other
// fields through its address; SendMessage waits for the answer, so a local structure will do.
// Without a parent the result is 0, which EditCell and EndEditing take as consent.
LRESULT CGridCtrl::Notify(NMHDR& hdr) const
{
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, WPARAM(hdr.idFrom), LPARAM(&hdr)) : 0;
}

QString CGridCtrl::DisplayText(int row, int col) const
{
    if (!IsValid(row, col))
        return QString();
    if (!m_virtual)
        return CellAt(row, col)->text;
    // One round trip to the parent for each text asked for; OnPaint and CopyTextFromGrid therefore
    // announce the range beforehand with GVN_ODCACHEHINT.
    GV_DISPINFO info;
    info.hdr = Header(GVN_GETDISPINFO);
    info.row = row;
    info.col = col;
    Notify(info.hdr);
    return info.text;
}

BOOL CGridCtrl::SetItemState(int row, int col, UINT state)
{
    Cell* cell = CellAt(row, col);
    if (!cell)
        return FALSE;
    // Replaces the whole state word, so a caller that wants to add one flag must pass the others
    // too. Does not repaint.
    cell->state = state;
    return TRUE;
}

// Joins the stored flags with those that follow from the selection, the fixed counts and the focus
// cell. The latter are computed on each call; writing this result back with SetItemState would
// store them in the cell for good.
UINT CGridCtrl::GetItemState(int row, int col) const
{
    const Cell* cell = CellAt(row, col);
    if (!cell)
        return 0;
    UINT state = cell->state;
    if (IsCellSelected(row, col))
        state |= GVIS_SELECTED;
    if (row < m_fixedRows)
        state |= GVIS_FIXED | GVIS_FIXEDROW;
    if (col < m_fixedCols)
        state |= GVIS_FIXED | GVIS_FIXEDCOL;
    if (m_focus == CCellID{row, col})
        state |= GVIS_FOCUSED;
    return state;
}

BOOL CGridCtrl::SetItemFont(int row, int col, const LOGFONT* font)
{
    Cell* cell = CellAt(row, col);
    if (!cell)
        return FALSE;
    // The cell keeps its own copy, so the caller's LOGFONT may go away. Null returns the cell to
    // the default font.
    if (font)
        cell->font = std::make_unique<LOGFONT>(*font);
    else
        cell->font.reset();
    return TRUE;
}

BOOL CGridCtrl::SetItemPicture(int row, int col, CellPicture picture)
{
    Cell* cell = CellAt(row, col);
    if (!cell)
        return FALSE;
    // A callback rather than an image: DrawCells calls it with the device context and the cell's
    // rectangle after the cells are drawn.
    cell->picture = std::move(picture);
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

BOOL CGridCtrl::SetItemBkColour(int row, int col, COLORREF colour)
{
    Cell* cell = CellAt(row, col);
    if (!cell)
        return FALSE;
    cell->bkColour = colour;
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

BOOL CGridCtrl::SetItemFgColour(int row, int col, COLORREF colour)
{
    Cell* cell = CellAt(row, col);
    if (!cell)
        return FALSE;
    cell->fgColour = colour;
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

// kDefaultColour is the answer both for a cell without a colour of its own and for one outside the
// table.
COLORREF CGridCtrl::GetItemBkColour(int row, int col) const
{
    const Cell* cell = CellAt(row, col);
    return cell ? cell->bkColour : kDefaultColour;
}

COLORREF CGridCtrl::GetItemFgColour(int row, int col) const
{
    const Cell* cell = CellAt(row, col);
    return cell ? cell->fgColour : kDefaultColour;
}

BOOL CGridCtrl::SetItemFormat(int row, int col, UINT format)
{
    Cell* cell = CellAt(row, col);
    if (!cell)
        return FALSE;
    // Other flags are dropped, because DrawCells joins this value with its own DrawText flags.
    // DT_LEFT is 0, so left alignment is simply neither bit.
    cell->format = format & (DT_CENTER | DT_RIGHT);
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

UINT CGridCtrl::GetItemFormat(int row, int col) const
{
    const Cell* cell = CellAt(row, col);
    return cell ? cell->format : UINT(DT_LEFT);
}

// For a cell in the table this gives a font in any case, its own or the default one; null means
// the cell does not exist.
const LOGFONT* CGridCtrl::GetItemFont(int row, int col) const
{
    const Cell* cell = CellAt(row, col);
    if (!cell)
        return nullptr;
    return cell->font ? cell->font.get() : &m_defaultFont;
}

void CGridCtrl::SetFont(const LOGFONT& font)
{
    m_defaultFont = font;
    // A new default font also takes away the fonts set for single cells. Row heights stay as they
    // are.
    for (Cell& c : m_cells)
        c.font.reset();
    if (GetSafeHwnd())
        Invalidate();
}

void CGridCtrl::EnableSelection(bool on)
{
    // While this is off, OnLButtonDown stops before selecting and SetSelectedRange turns any range
    // into an empty one.
    m_selectable = on;
    if (!on)
        ClearSelection();
}

// Sets the selection without telling the parent; handlers that want GVN_SELCHANGED send it
// themselves.
void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol)
{
    CCellRange r{minRow, minCol, maxRow, maxCol};
    if (!m_selectable || !r.IsValid())
        r = CCellRange{};
    else {
        // Cuts the range to the table: a maxRow of 100 with 20 rows becomes 19.
        r.maxRow = std::min(r.maxRow, m_rows - 1);
        r.maxCol = std::min(r.maxCol, m_cols - 1);
    }
    m_selection = r;
    if (GetSafeHwnd())
        Invalidate();
}

void CGridCtrl::SetFocusCell(int row, int col)
{
    // A cell outside the table clears the focus cell.
    m_focus = IsValid(row, col) ? CCellID{row, col} : CCellID{};
    if (GetSafeHwnd())
        Invalidate();
}

// The rows in the order they stand on the screen: with 2 fixed rows, 8 rows and m_topRow 5 that is
// 0, 1, 5, 6, 7. The list runs to the end of the table, not to the bottom of the window.
// GetCellFromPt, GetCellRect and GetRowEdgeAt add up heights over it, which keeps them in step.
std::vector<int> CGridCtrl::ShownRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < m_fixedRows; ++r)
        rows.push_back(r);
    // The larger of the two, so that no fixed row is listed twice when m_topRow is still below the
    // fixed count.
    for (int r = std::max(m_topRow, m_fixedRows); r < m_rows; ++r)
        rows.push_back(r);
    return rows;
}

std::vector<int> CGridCtrl::ShownCols() const
{
    std::vector<int> cols;
    for (int c = 0; c < m_fixedCols; ++c)
        cols.push_back(c);
    for (int c = std::max(m_leftCol, m_fixedCols); c < m_cols; ++c)
        cols.push_back(c);
    return cols;
}

// Adds up the shown heights and widths until the point falls within one. A hidden row or column
// spans an empty interval and cannot be hit; a point beyond the table in either direction gives an
// empty id.
CCellID CGridCtrl::GetCellFromPt(CPoint point) const
{
    CCellID id;
    int y = 0;
    for (int r : ShownRows()) {
        const int h = m_rowHeights[size_t(r)];
        if (point.y >= y && point.y < y + h) {
            id.row = r;
            break;
        }
        y += h;
    }
    int x = 0;
    for (int c : ShownCols()) {
        const int w = m_colWidths[size_t(c)];
        if (point.x >= x && point.x < x + w) {
            id.col = c;
            break;
        }
        x += w;
    }
    return id.IsValid() ? id : CCellID{};
}

// The rectangle follows from the scrolled position and is not cut to the window, so a cell below
// or right of the visible part still returns true.
bool CGridCtrl::GetCellRect(int row, int col, RECT* rect) const
{
    if (!IsValid(row, col) || !rect)
        return false;
    if ((row >= m_fixedRows && row < m_topRow) || (col >= m_fixedCols && col < m_leftCol))
        return false;   // scrolled out of sight
    int x = 0, y = 0;
    for (int r : ShownRows()) {
        if (r == row)
            break;
        y += m_rowHeights[size_t(r)];
    }
    for (int c : ShownCols()) {
        if (c == col)
            break;
        x += m_colWidths[size_t(c)];
    }
    *rect = CRect(x, y, x + m_colWidths[size_t(col)], y + m_rowHeights[size_t(row)]);
    return true;
}

// Creates, places or removes the two scroll bars to suit the table and the window. OnPaint and
// WM_SIZE call it, so code that changes sizes or counts is caught up with at the next paint.
void CGridCtrl::UpdateScrollBars()
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // The vertical bar is decided first because it narrows the room for the columns: in a client
    // 200 wide with a bar of 17, columns of 190 need a horizontal bar beside a vertical one, as
    // 183 is left.
    const bool vertical = GetVirtualHeight() > rc.Height();
    const bool horizontal = GetVirtualWidth() > rc.Width() - (vertical ? bar : 0);
    // The scrolled position of a table filled anew stays within its rows and
    // columns, and a table that fits its window shows from its start: no
    // scroll bar would bring back what lies before.
    m_topRow = vertical ? std::clamp(m_topRow, m_fixedRows, std::max(m_fixedRows, m_rows - 1)) : m_fixedRows;
    m_leftCol = horizontal ? std::clamp(m_leftCol, m_fixedCols, std::max(m_fixedCols, m_cols - 1)) : m_fixedCols;
    // Counts the whole rows that fit below the fixed ones from the current top row. At least 1, so
    // that the page size stays usable when even one row is too tall.
    const auto rowsFitting = [&](int height) {
        int n = 0, used = GetFixedRowHeight();
        for (int r = std::max(m_topRow, m_fixedRows); r < m_rows && used + m_rowHeights[size_t(r)] <= height; ++r, ++n)
            used += m_rowHeights[size_t(r)];
        return std::max(1, n);
    };
    const auto colsFitting = [&](int width) {
        int n = 0, used = GetFixedColumnWidth();
        for (int c = std::max(m_leftCol, m_fixedCols); c < m_cols && used + m_colWidths[size_t(c)] <= width; ++c, ++n)
            used += m_colWidths[size_t(c)];
        return std::max(1, n);
    };
    // Brings one bar to the wanted state: destroys it when not needed, creates it on first need,
    // otherwise moves it, then sets its range.
    const auto setup = [&](std::unique_ptr<CScrollBar>& sb, bool show, bool vert, int count, int page, int pos, CRect where) {
        if (!show) {
            if (sb) {
                sb->DestroyWindow();
                sb.reset();
            }
            return;
        }
        if (!sb) {
            sb = std::make_unique<CScrollBar>();
            sb->Create((vert ? SBS_VERT : SBS_HORZ) | WS_CHILD | WS_VISIBLE, where, this, vert ? 0xFFFD : 0xFFFC);
        } else {
            sb->MoveWindow(&where);
        }
        // Positions count scrolling rows or columns from 0. With 20 rows, 2 of them fixed, and 5
        // fitting, nMax is 17; a Windows scroll bar then stops at 17 - 5 + 1 = 13, which is top
        // row 15, and rows 15 to 19 fill the page.
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMin = 0;
        si.nMax = std::max(0, count - 1);
        si.nPage = UINT(page);
        si.nPos = pos;
        sb->SetScrollInfo(&si);
    };
    // Each bar is shortened by the other one, and the page is counted in the height or width left
    // beside it.
    setup(m_vScroll, vertical, true, m_rows - m_fixedRows, rowsFitting(rc.Height() - (horizontal ? bar : 0)),
          std::max(0, m_topRow - m_fixedRows), CRect(rc.right - bar, 0, rc.right, rc.bottom - (horizontal ? bar : 0)));
    setup(m_hScroll, horizontal, false, m_cols - m_fixedCols, colsFitting(rc.Width() - (vertical ? bar : 0)),
          std::max(0, m_leftCol - m_fixedCols), CRect(0, rc.bottom - bar, rc.right - (vertical ? bar : 0), rc.bottom));
}

void CGridCtrl::ScrollTo(int topRow, int leftCol)
{
    // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
    // allow: with 3 rows all fixed it is 3, not 2.
    m_topRow = std::clamp(topRow, m_fixedRows, std::max(m_fixedRows, m_rows - 1));
    m_leftCol = std::clamp(leftCol, m_fixedCols, std::max(m_fixedCols, m_cols - 1));
    if (m_vScroll)
        m_vScroll->SetScrollPos(m_topRow - m_fixedRows);
    if (m_hScroll)
        m_hScroll->SetScrollPos(m_leftCol - m_fixedCols);
    if (GetSafeHwnd())
        Invalidate();
}

// Scrolls just far enough to bring the cell into view. Fixed rows and columns are in view anyway
// and cause no scrolling in their direction.
void CGridCtrl::EnsureVisible(int row, int col)
{
    if (!GetSafeHwnd() || !IsValid(row, col))
        return;
    CRect client;
    GetClientRect(&client);
    // The bars are child windows lying over the client area, so their thickness must be taken off.
    if (m_vScroll)
        client.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (m_hScroll)
        client.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    int top = m_topRow, left = m_leftCol;
    if (row >= m_fixedRows) {
        // A row above the view becomes the top row. For one below, the top moves down until the
        // fixed rows and the rows from top to the target fit: fixed height 20, rows of 20 and a
        // client height of 100 hold four rows, so row 7 gives top 4. A row taller than the window
        // ends up as the top row itself.
        if (row < top)
            top = row;
        else
            while (top < row) {
                int bottom = GetFixedRowHeight();
                for (int r = top; r <= row; ++r)
                    bottom += m_rowHeights[size_t(r)];
                if (bottom <= client.Height())
                    break;
                ++top;
            }
    }
    if (col >= m_fixedCols) {
        if (col < left)
            left = col;
        else
            while (left < col) {
                int right = GetFixedColumnWidth();
                for (int c = left; c <= col; ++c)
                    right += m_colWidths[size_t(c)];
                if (right <= client.Width())
                    break;
                ++left;
            }
    }
    // Without a change nothing is scrolled or repainted.
    if (top != m_topRow || left != m_leftCol)
        ScrollTo(top, left);
}

// ---------------------------------------------------------------- painting

void CGridCtrl::DrawCells(CDC& dc, int firstRow, int lastRow, int firstCol, int lastCol, int x0, int y0, bool printing)
{
    const COLORREF gridLine = GetSysColor(COLOR_BTNSHADOW);
    // Pictures are gathered and drawn after the cells, so that one reaching past its cell is not
    // covered by a neighbour. The pointers lead into m_cells, so a picture callback must not
    // resize the table.
    std::vector<std::pair<const CellPicture*, CRect>> pictures;
    // Draws a block of cells, both ends inclusive, with its top left corner at x, y. Hidden rows
    // and columns take no space.
    const auto drawRange = [&](int r0, int r1, int c0, int c1, int x, int y) {
        int cy = y;
        for (int r = r0; r <= r1; ++r) {
            const int h = m_rowHeights[size_t(r)];
            if (h == 0)
                continue;
            int cx = x;
            for (int c = c0; c <= c1; ++c) {
                const int w = m_colWidths[size_t(c)];
                if (w == 0)
                    continue;
                CRect rc(cx, cy, cx + w, cy + h);
                const bool fixed = IsCellFixed(r, c);
                const bool selected = !printing && !fixed && IsCellSelected(r, c);
                // On the screen headings are raised like buttons; on paper they take the other
                // branch and look like ordinary cells.
                if (fixed && !printing) {
                    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
                    CRect e = rc;
                    dc.DrawEdge(&e, BDR_RAISEDINNER, BF_RECT);
                } else {
                    const COLORREF own = CellAt(r, c)->bkColour;
                    const COLORREF highlight =
                        m_highlightColour != kDefaultColour ? m_highlightColour : GetSysColor(COLOR_HIGHLIGHT);
                    // The selection colour comes before the cell's own, and that before the window
                    // colour.
                    dc.FillSolidRect(&rc, selected ? highlight : own != kDefaultColour ? own : GetSysColor(COLOR_WINDOW));
                    // Each cell draws its right and bottom line inside its own rectangle, so
                    // neighbours do not double them.
                    dc.FillSolidRect(rc.right - 1, rc.top, 1, h, gridLine);
                    dc.FillSolidRect(rc.left, rc.bottom - 1, w, 1, gridLine);
                    // The frame stops one pixel short at the right and bottom to leave the grid
                    // lines visible.
                    if (!printing && (CellAt(r, c)->state & GVIS_DROPHILITED)) {   // where a drag would drop
                        CBrush frame;
                        frame.CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
                        const CRect f(rc.left, rc.top, rc.right - 1, rc.bottom - 1);
                        dc.FrameRect(&f, &frame);
                    }
                }
                CFont font;
                const Cell* own = CellAt(r, c);
                // The low two bits of lfPitchAndFamily hold the pitch; the rest is the font family
                // and must be masked off.
                if (printing && m_printerFont && own && own->font && (own->font->lfPitchAndFamily & 3) == FIXED_PITCH) {
                    // Lines laid out in columns of characters keep their
                    // fixed-pitch face on paper, at the printer font's height.
                    LOGFONT lf = *own->font;
                    lf.lfHeight = m_printerFont->GetLogFont().lfHeight;
                    lf.lfWidth = 0;
                    font.CreateFontIndirect(&lf);
                    dc.SelectObject(&font);
                } else if (printing && m_printerFont) {
                    // Other cells are printed in the printer font, whatever font they have of
                    // their own.
                    dc.SelectObject(m_printerFont.get());
                } else {
                    font.CreateFontIndirect(GetItemFont(r, c));
                    dc.SelectObject(&font);
                }
                dc.SetBkMode(TRANSPARENT);
                // A text colour set on a fixed cell is ignored; in other cells the selection's
                // text colour overrides it.
                const COLORREF ownText = fixed ? kDefaultColour : CellAt(r, c)->fgColour;
                dc.SetTextColor(selected                   ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                : ownText != kDefaultColour ? ownText
                                                            : GetSysColor(COLOR_WINDOWTEXT));
                CRect text = rc;
                text.DeflateRect(2, 0);
                // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
                dc.DrawText(DisplayText(r, c), &text, DT_SINGLELINE | DT_VCENTER | CellAt(r, c)->format | DT_NOPREFIX);
                if (const Cell* cell = CellAt(r, c); cell && cell->picture)
                    pictures.emplace_back(&cell->picture, rc);
                if (!printing && m_focus == CCellID{r, c} && !fixed) {
                    CRect f = rc;
                    f.DeflateRect(1, 1);
                    dc.DrawFocusRect(&f);
                }
                cx += w;
            }
            cy += h;
        }
        return cy;
    };
    // Fixed rows across the top, fixed columns down the left, then the cells of the range.
    int fixedWidth = 0;
    for (int c = 0; c < m_fixedCols; ++c)
        fixedWidth += m_colWidths[size_t(c)];
    int fixedHeight = 0;
    for (int r = 0; r < m_fixedRows; ++r)
        fixedHeight += m_rowHeights[size_t(r)];
    // Four blocks: the corner, the heading rows, the heading columns and the cells. The fixed
    // parts are drawn whatever range is asked for, which is what repeats the headings on each
    // printed page. Empty ranges are skipped.
    if (m_fixedRows > 0 && m_fixedCols > 0)
        drawRange(0, m_fixedRows - 1, 0, m_fixedCols - 1, x0, y0);
    if (m_fixedRows > 0 && firstCol <= lastCol)
        drawRange(0, m_fixedRows - 1, firstCol, lastCol, x0 + fixedWidth, y0);
    if (m_fixedCols > 0 && firstRow <= lastRow)
        drawRange(firstRow, lastRow, 0, m_fixedCols - 1, x0, y0 + fixedHeight);
    if (firstRow <= lastRow && firstCol <= lastCol)
        drawRange(firstRow, lastRow, firstCol, lastCol, x0 + fixedWidth, y0 + fixedHeight);
    for (const auto& [picture, rc] : pictures)
        (*picture)(dc, rc);
}

void CGridCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // Fills the whole client area, so what lies beyond the last row and column shows the workspace
    // colour.
    dc.FillSolidRect(&rc, GetSysColor(COLOR_APPWORKSPACE));
    // Tells the parent of a virtual grid which rows and columns may be asked for before the first
    // text request. The range covers the whole scrolling part, not just what is visible.
    if (m_virtual && m_rows > m_fixedRows && m_cols > m_fixedCols) {
        GV_CACHEHINT hint;
        hint.hdr = Header(GVN_ODCACHEHINT);
        hint.range = CCellRange{m_fixedRows, m_fixedCols, m_rows - 1, m_cols - 1};
        Notify(hint.hdr);
    }
    // Must come before DrawCells, as it may correct m_topRow and m_leftCol, from which the first
    // row and column are taken.
    UpdateScrollBars();
    DrawCells(dc, std::max(m_topRow, m_fixedRows), m_rows - 1, std::max(m_leftCol, m_fixedCols), m_cols - 1, 0, 0, false);
}

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
        const bool vert = message == WM_VSCROLL;
        // The bars are children of the grid, so their messages arrive here. Positions count from
        // the first scrolling row or column, hence the fixed counts added below.
        CScrollBar* sb = vert ? m_vScroll.get() : m_hScroll.get();
        if (!sb)
            return 0;
        const int pos = sb->GetScrollPos();
        int next = pos;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: next = pos - 1; break;
        case SB_LINEDOWN: next = pos + 1; break;
        case SB_PAGEUP: next = pos - 5; break;
        case SB_PAGEDOWN: next = pos + 5; break;
        case SB_TOP: next = 0; break;
        case SB_BOTTOM: next = sb->GetScrollLimit(); break;
        // The message carries the thumb position in 16 bits, read as a signed number.
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: next = int(int16_t(HIWORD(wParam))); break;
        default: return 0;
        }
        // Line and page steps may overshoot: page up from 3 gives -2 and becomes 0.
        next = std::clamp(next, 0, sb->GetScrollLimit());
        if (vert)
            ScrollTo(m_fixedRows + next, m_leftCol);
        else
            ScrollTo(m_topRow, m_fixedCols + next);
        return 0;
    }
    if (message == WM_MOUSEWHEEL) {
        // Positive when the wheel turns away from the user, so three rows are subtracted for each
        // notch: from top row 10, a delta of -120 leads to 13. The minimum stops at the last full
        // page, and ScrollTo handles the upper end.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        if (m_vScroll)
            ScrollTo(std::min(m_topRow - 3 * notches, m_fixedRows + m_vScroll->GetScrollLimit()), m_leftCol);
        return 0;
    }
    if (message == WM_SIZE)
        UpdateScrollBars();
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- mouse and keys

int CGridCtrl::GetColumnEdgeAt(CPoint point) const
{
    // Edges can be taken in the heading rows alone; elsewhere a press near a line selects cells.
    if (!m_columnResize || point.y < 0 || point.y >= GetFixedRowHeight())
        return -1;
    // Looks for the nearest right edge of a shown column. Starting one above the capture range
    // lets a distance equal to the range still count. On a tie the column further left wins, as
    // the comparison is strict.
    int x = 0, found = -1, best = kResizeCaptureRange + 1;
    for (int c : ShownCols()) {
        const int w = m_colWidths[size_t(c)];
        x += w;
        if (w > 0 && std::abs(point.x - x) < best) {   // hidden columns stay hidden
            best = std::abs(point.x - x);
            found = c;
        }
    }
    return found;
}

int CGridCtrl::GetRowEdgeAt(CPoint point) const
{
    if (!m_rowResize || point.x < 0 || point.x >= GetFixedColumnWidth())
        return -1;
    // The same search over the lower edges of rows, within the heading columns.
    int y = 0, found = -1, best = kResizeCaptureRange + 1;
    for (int r : ShownRows()) {
        const int h = m_rowHeights[size_t(r)];
        y += h;
        if (h > 0 && std::abs(point.y - y) < best) {
            best = std::abs(point.y - y);
            found = r;
        }
    }
    return found;
}

BOOL CGridCtrl::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (nHitTest == HTCLIENT) {
        // The cursor position comes in screen coordinates, while the edge tests need client ones.
        CPoint point;
        GetCursorPos(&point);
        ScreenToClient(&point);
        if (GetColumnEdgeAt(point) >= 0) {
            SetCursor(LoadStandardCursor(IDC_SIZEWE));
            // TRUE ends the handling here, so that the base class does not put its own cursor
            // back.
            return TRUE;
        }
        if (GetRowEdgeAt(point) >= 0) {
            SetCursor(LoadStandardCursor(IDC_SIZENS));
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CGridCtrl::OnCaptureChanged(CWnd* pWnd)
{
    // Capture taken away: sizing and selecting end where they are, a drag drops nothing.
    m_sizingCol = m_sizingRow = -1;
    // ReleaseCapture can lead here as well. The handlers reset their states before releasing, so
    // an ending they have completed themselves finds nothing left to undo.
    m_selecting = false;
    if (m_dragPending || m_dragging) {
        SetDropCell(CCellID{});
        m_dragPending = m_dragging = false;
        m_dragData.clear();
    }
    CWnd::OnCaptureChanged(pWnd);
}

void CGridCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Taking the focus from an open editor can already commit its text through EN_KILLFOCUS; the
    // check after it covers an editor that is still open.
    SetFocus();
    if (IsEditing())
        EndEditing(false);
    // On a column's or a row's edge in the headers: size it.
    if (const int col = GetColumnEdgeAt(point); col >= 0) {
        // With a column 64 wide pressed at x = 162, m_sizingEdge is 98. The width is later x - 98,
        // so it starts at 64 without a jump and is 84 at x = 182.
        m_sizingCol = col;
        m_sizingEdge = point.x - m_colWidths[size_t(col)];   // the edge keeps its distance to the mouse
        SetCapture();
        return;
    }
    if (const int row = GetRowEdgeAt(point); row >= 0) {
        m_sizingRow = row;
        m_sizingEdge = point.y - m_rowHeights[size_t(row)];
        SetCapture();
        return;
    }
    const CCellID cell = GetCellFromPt(point);
    if (!cell.IsValid() || !m_selectable)
        return;
    // A press inside the selection may begin a drag, so the selection must not change yet. Shift
    // and Ctrl rule that out and lead to selecting.
    if (m_dragAndDrop && !IsCellFixed(cell.row, cell.col) && m_selection.InRange(cell.row, cell.col) &&
        !(nFlags & (MK_SHIFT | MK_CONTROL))) {
        // Perhaps the start of a drag: decided when the mouse moves or is released.
        m_dragPending = true;
        m_dragStart = point;
        m_dragCell = cell;
        SetCapture();
        return;
    }
    if (cell.row < m_fixedRows && cell.col >= m_fixedCols) {
        SetSelectedRange(m_fixedRows, cell.col, m_rows - 1, cell.col);   // a whole column
    } else if (cell.col < m_fixedCols && cell.row >= m_fixedRows) {
        SetSelectedRange(cell.row, m_fixedCols, cell.row, m_cols - 1);   // a whole row
    } else if (!IsCellFixed(cell.row, cell.col)) {
        // A plain press sets a new anchor; Shift keeps the old one and stretches from it: anchor
        // (2, 1) and a press on (5, 3) select rows 2 to 5, columns 1 to 3. Taking minimum and
        // maximum lets the range grow in any direction.
        if (!(nFlags & MK_SHIFT) || !m_anchor.IsValid())
            m_anchor = cell;
        SetSelectedRange(std::min(m_anchor.row, cell.row), std::min(m_anchor.col, cell.col), std::max(m_anchor.row, cell.row),
                         std::max(m_anchor.col, cell.col));
        SetFocusCell(cell.row, cell.col);
        m_selecting = true;
        // Keeps the moves and the release coming when the pointer leaves the window.
        SetCapture();
    }
    NMHDR hdr = Header(GVN_SELCHANGED);
    Notify(hdr);
}

void CGridCtrl::OnMouseMove(UINT, CPoint point)
{
    // Sizing follows the mouse; a column or row keeps at least one pixel (a
    // width of 0 would hide it, and a hidden one cannot be taken again).
    if (m_sizingCol >= 0 || m_sizingRow >= 0) {
        // Width and height follow from the distance kept in m_sizingEdge at the press.
        if (m_sizingCol >= 0)
            SetColumnWidth(m_sizingCol, std::max(1, point.x - m_sizingEdge));
        else
            SetRowHeight(m_sizingRow, std::max(1, point.y - m_sizingEdge));
        UpdateScrollBars();
        Invalidate();
        return;
    }
    // Small movements within the system's drag tolerance still count as a click.
    if (m_dragPending && (std::abs(point.x - m_dragStart.x) > GetSystemMetrics(SM_CXDRAG) ||
                          std::abs(point.y - m_dragStart.y) > GetSystemMetrics(SM_CYDRAG))) {
        m_dragPending = false;
        m_dragging = true;
        // The source range and its text are kept from the start of the drag, so the drop does not
        // depend on what the selection is later.
        m_dragRange = m_selection;
        NM_GRIDVIEW nm;
        nm.hdr = Header(GVN_BEGINDRAG);
        nm.iRow = m_dragCell.row;
        nm.iColumn = m_dragCell.col;
        Notify(nm.hdr);
        m_dragData = CopyTextFromGrid();
    }
    if (m_dragPending)
        return;
    if (m_dragging) {
        const CCellID cell = GetCellFromPt(point);
        // Headings and places outside the table are no drop targets; the empty id takes the frame
        // away.
        SetDropCell(cell.IsValid() && !IsCellFixed(cell.row, cell.col) ? cell : CCellID{});
        return;
    }
    if (!m_selecting) {
        // Over an edge that can be taken the sizing cursor shows (the cursor
        // set before this move may have been placed from an older position).
        if (GetColumnEdgeAt(point) >= 0)
            SetCursor(LoadStandardCursor(IDC_SIZEWE));
        else if (GetRowEdgeAt(point) >= 0)
            SetCursor(LoadStandardCursor(IDC_SIZENS));
        return;
    }
    const CCellID cell = GetCellFromPt(point);
    // Over a heading or outside the table the selection stays as it last was.
    if (!cell.IsValid() || IsCellFixed(cell.row, cell.col))
        return;
    SetSelectedRange(std::min(m_anchor.row, cell.row), std::min(m_anchor.col, cell.col), std::max(m_anchor.row, cell.row),
                     std::max(m_anchor.col, cell.col));
}

void CGridCtrl::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_sizingCol >= 0 || m_sizingRow >= 0) {
        // Applies the final position, as the release may come at a point no move reported.
        OnMouseMove(nFlags, point);
        // Reset before ReleaseCapture, which can call OnCaptureChanged.
        m_sizingCol = m_sizingRow = -1;
        ReleaseCapture();
        return;
    }
    if (m_dragPending) {
        // No drag after all: the press selects its cell as a click does.
        const CCellID cell = m_dragCell;
        // The pressed cell was copied first, and the capture must be given up before the parent
        // hears of the new selection.
        EndDrag();
        m_anchor = cell;
        SetSelectedRange(cell.row, cell.col, cell.row, cell.col);
        SetFocusCell(cell.row, cell.col);
        NMHDR hdr = Header(GVN_SELCHANGED);
        Notify(hdr);
        return;
    }
    if (m_dragging) {
        // Target, range and text are copied out, because EndDrag clears the drop cell and the drag
        // data.
        const CCellID target = m_dropCell;
        const CCellRange from = m_dragRange;
        const QString text = [&] {
            for (const auto& [format, bytes] : m_dragData)
                if (format == QStringLiteral("text/plain"))
                    return QString::fromUtf8(bytes);
            return QString();
        }();
        EndDrag();
        // Dropping a block back on its own corner changes nothing, and a virtual grid has no cell
        // texts to change.
        if (!target.IsValid() || (target.row == from.minRow && target.col == from.minCol) || !m_editable || m_virtual)
            return;
        // Emptying must come before pasting, as the two areas may overlap: moving rows 1 to 3 down
        // by one writes rows 2 to 4, and clearing afterwards would wipe rows 2 and 3. With Ctrl
        // held the source stays, which makes it a copy.
        if (!(nFlags & MK_CONTROL)) {   // a move: the cells left behind are emptied first
            for (int r = from.minRow; r <= from.maxRow; ++r)
                for (int c = from.minCol; c <= from.maxCol; ++c)
                    if (!IsCellFixed(r, c) && !(CellAt(r, c)->state & GVIS_READONLY))
                        CellAt(r, c)->text.clear();
        }
        PasteTextToGrid(target, text);
        // The selection takes the shape of the source range at the target, cut to the table: rows
        // 2 to 4 dropped on row 6 select rows 6 to 8.
        const int lastRow = std::min(m_rows - 1, target.row + from.maxRow - from.minRow);
        const int lastCol = std::min(m_cols - 1, target.col + from.maxCol - from.minCol);
        m_anchor = target;
        SetSelectedRange(target.row, target.col, lastRow, lastCol);
        SetFocusCell(target.row, target.col);
        Invalidate();
        NMHDR hdr = Header(GVN_SELCHANGED);
        Notify(hdr);
        return;
    }
    if (m_selecting) {
        m_selecting = false;
        ReleaseCapture();
    }
}

void CGridCtrl::SetDropCell(CCellID cell)
{
    // Called on every move of a drag; this spares a repaint while the pointer stays in one cell.
    if (cell == m_dropCell)
        return;
    // The mark is a flag in the cell's state, so it must be taken from the old cell before the new
    // one is noted. The other flags are left alone.
    if (IsValid(m_dropCell.row, m_dropCell.col))
        CellAt(m_dropCell.row, m_dropCell.col)->state &= ~GVIS_DROPHILITED;
    m_dropCell = cell;
    if (IsValid(cell.row, cell.col))
        CellAt(cell.row, cell.col)->state |= GVIS_DROPHILITED;
    Invalidate();
}

void CGridCtrl::EndDrag()
{
    // Noted before the flags are cleared. They must be cleared before ReleaseCapture, so that
    // OnCaptureChanged does not end the drag again.
    const bool captured = m_dragPending || m_dragging;
    SetDropCell(CCellID{});
    m_dragPending = m_dragging = false;
    m_dragData.clear();
    if (captured && GetCapture() == this)
        ReleaseCapture();
}

// Spreads text over the cells from a starting cell: tabs move right, line ends move down.
// "a\tb\nc" at (2, 1) fills (2, 1), (2, 2) and (3, 1). Returns true if at least one cell was
// written; the parent is not notified.
bool CGridCtrl::PasteTextToGrid(CCellID at, const QString& text)
{
    if (!IsValid(at.row, at.col) || m_virtual)
        return false;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CopyTextFromGrid ends its last row with a line break too. Left in, it would make an extra
    // line with one empty field and blank the cell below the block.
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    bool pasted = false;
    const QStringList lines = t.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        for (int j = 0; j < fields.size(); ++j) {
            const int r = at.row + i, c = at.col + j;
            // A field that falls outside the table, on a heading or on a read-only cell is
            // dropped; the fields after it keep their places.
            if (!IsValid(r, c) || IsCellFixed(r, c) || (CellAt(r, c)->state & GVIS_READONLY))
                continue;
            CellAt(r, c)->text = fields[j];
            pasted = true;
        }
    }
    if (pasted)
        Invalidate();
    return pasted;
}

void CGridCtrl::OnLButtonDblClk(UINT, CPoint point)
{
    const CCellID cell = GetCellFromPt(point);
    if (cell.IsValid())
        EditCell(cell.row, cell.col);
}

void CGridCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    // The high bit of the key state means the key is down now.
    if (nChar == 'C' && (oz::KeyStateService().GetKeyState(VK_CONTROL) & 0x8000)) {
        OnEditCopy();
        return;
    }
    if (nChar == VK_F2 && m_focus.IsValid()) {
        EditCell(m_focus.row, m_focus.col);
        return;
    }
    // Without a focus cell the arrows count from the first scrolling cell. The limits below keep
    // Up and Left from entering the headings.
    CCellID next = m_focus.IsValid() ? m_focus : CCellID{m_fixedRows, m_fixedCols};
    switch (nChar) {
    case VK_UP: next.row = std::max(m_fixedRows, next.row - 1); break;
    case VK_DOWN: next.row = std::min(m_rows - 1, next.row + 1); break;
    case VK_LEFT: next.col = std::max(m_fixedCols, next.col - 1); break;
    case VK_RIGHT: next.col = std::min(m_cols - 1, next.col + 1); break;
    default: return;
    }
    if (!IsValid(next.row, next.col))
        return;
    SetFocusCell(next.row, next.col);
    EnsureVisible(next.row, next.col);
    // A later press with Shift then extends from the cell reached by the keyboard.
    m_anchor = next;
    SetSelectedRange(next.row, next.col, next.row, next.col);
    NMHDR hdr = Header(GVN_SELCHANGED);
    Notify(hdr);
}

// ---------------------------------------------------------------- copy

CGridDataSource CGridCtrl::CopyTextFromGrid()
{
    CGridDataSource source;
    // An empty source makes OnEditCopy leave the clipboard as it is.
    if (!m_selection.IsValid())
        return source;
    if (m_virtual) {
        GV_CACHEHINT hint;
        hint.hdr = Header(GVN_ODCACHEHINT);
        hint.range = m_selection;
        Notify(hint.hdr);
    }
    QString text;
    // Tabs between the columns and a line break after each row, the last included: two rows of two
    // give "a\tb\r\nc\td\r\n". PasteTextToGrid reads the same layout, so both must change
    // together.
    for (int r = m_selection.minRow; r <= m_selection.maxRow; ++r) {
        for (int c = m_selection.minCol; c <= m_selection.maxCol; ++c) {
            text += DisplayText(r, c);
            if (c < m_selection.maxCol)
                text += QLatin1Char('\t');
        }
        text += QStringLiteral("\r\n");
    }
    source.emplace_back(QStringLiteral("text/plain"), text.toUtf8());
    return source;
}

void CGridCtrl::OnEditCopy()
{
    const CGridDataSource source = CopyTextFromGrid();
    if (!source.empty())
        oz::ClipboardService().SetData(source);
}

void CGridCtrl::OnEditCut()
{
    // Copying happens even in a grid that cannot be edited; just the clearing depends on the
    // checks below. Headings and read-only cells keep their text.
    OnEditCopy();
    if (!m_editable || !m_selection.IsValid() || m_virtual)
        return;
    for (int r = m_selection.minRow; r <= m_selection.maxRow; ++r)
        for (int c = m_selection.minCol; c <= m_selection.maxCol; ++c)
            if (!IsCellFixed(r, c) && !(CellAt(r, c)->state & GVIS_READONLY))
                CellAt(r, c)->text.clear();
    Invalidate();
}

// ---------------------------------------------------------------- in-place editing

bool CGridCtrl::EditCell(int row, int col)
{
    // The checks that decide whether a cell can be edited, for double click and F2 alike. A
    // virtual grid passes too, with the result going to the parent alone.
    if (!m_editable || !IsValid(row, col) || IsCellFixed(row, col) || (CellAt(row, col)->state & GVIS_READONLY))
        return false;
    // An editor open on another cell is committed first, as m_pEdit and m_editCell hold a single
    // one.
    if (IsEditing())
        EndEditing(false);
    NM_GRIDVIEW nm;
    nm.hdr = Header(GVN_BEGINLABELEDIT);
    nm.iRow = row;
    nm.iColumn = col;
    if (Notify(nm.hdr) < 0)
        return false;   // the parent refused
    CRect rc;
    GetCellRect(row, col, &rc);
    m_pEdit = std::make_unique<CEdit>();
    // OnCommand recognises the editor by this id.
    if (!m_pEdit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rc, this, 0xFFFE)) {
        m_pEdit.reset();
        return false;
    }
    m_editCell = {row, col};
    // Through DisplayText, so that a virtual grid starts with the parent's text.
    m_pEdit->SetWindowText(DisplayText(row, col));
    m_pEdit->SetFocus();
    m_pEdit->SetSel(0, -1);
    return true;
}

// Closes the editor and, unless cancelled, offers the text to the parent with GVN_ENDLABELEDIT. A
// negative answer discards it; otherwise it goes into the cell, which is marked as modified.
// Cancelling sends no notification.
void CGridCtrl::EndEditing(bool bCancel)
{
    if (!m_pEdit || m_ending)
        return;
    // Destroying the editor can send EN_KILLFOCUS, which would lead back here; the flag stops
    // that.
    m_ending = true;
    // Must be read while the edit window still exists.
    const QString text = m_pEdit->GetWindowText();
    const CCellID cell = m_editCell;
    // Moved out first, so that m_pEdit is already null when messages arrive during the
    // destruction.
    std::unique_ptr<CEdit> edit = std::move(m_pEdit);
    edit->DestroyWindow();
    if (!bCancel) {
        GV_DISPINFO info;
        info.hdr = Header(GVN_ENDLABELEDIT);
        info.row = cell.row;
        info.col = cell.col;
        info.text = text;
        if (Notify(info.hdr) >= 0 && !m_virtual) {
            CellAt(cell.row, cell.col)->text = text;
            CellAt(cell.row, cell.col)->state |= GVIS_MODIFIED;
        }
    }
    m_ending = false;
    Invalidate();
}

BOOL CGridCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_pEdit && LOWORD(wParam) == 0xFFFE) {
        // Leaving the editor, for instance by a click elsewhere, keeps what was typed.
        if (HIWORD(wParam) == EN_KILLFOCUS)
            EndEditing(false);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CGridCtrl::PreTranslateMessage(MSG* pMsg)
{
    // Caught before the keys are dispatched, so a dialog cannot take Return, Tab or Escape for
    // itself. Keys for other windows pass through.
    if (m_pEdit && pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_pEdit->GetSafeHwnd()) {
        if (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_TAB) {
            EndEditing(false);
            SetFocus();
            return TRUE;
        }
        if (pMsg->wParam == VK_ESCAPE) {
            EndEditing(true);
            SetFocus();
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------- printing

void CGridCtrl::SetPrintMarginInfo(int header, int footer, int left, int right, int top, int bottom, int gap)
{
    // Measured in characters, not pixels: left and right count character widths, the others line
    // heights. OnBeginPrinting and OnPrint multiply them by m_charSize.
    m_headerHeight = header;
    m_footerHeight = footer;
    m_leftMargin = left;
    m_rightMargin = right;
    m_topMargin = top;
    m_bottomMargin = bottom;
    m_gap = gap;
}

// Measures the printer, fixes the logical page size and divides the table into pages. OnPrint and
// the page count depend on its results, so it must run first and again when the table or the
// device changes.
void CGridCtrl::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    if (!m_printerFont) {
        m_printerFont = std::make_unique<CFont>();
        m_printerFont->CreateFontIndirect(&m_defaultFont);
    }
    CFont* old = pDC->SelectObject(m_printerFont.get());
    const CSize letters = pDC->GetTextExtent(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ"));
    // Held at 1 or more, since the margins and header lines are multiples of this size.
    m_charSize = CSize(std::max(1, letters.cx / 52), std::max(1, letters.cy));
    pDC->SelectObject(old);
    m_paper = CSize(pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES));
    const int dpiX = std::max(1, pDC->GetDeviceCaps(LOGPIXELSX)), dpiY = std::max(1, pDC->GetDeviceCaps(LOGPIXELSY));
    if (m_wysiwyg) {
        // The paper's size at 96 dots an inch, times one and a half: 4800 dots at 600 dpi are 768,
        // then 1152 units. The table so prints at two thirds of its size at 96 dpi and may need
        // several pages across.
        m_logicalPage = CSize(m_paper.cx * 96 / dpiX * 6 / 4, m_paper.cy * 96 / dpiY * 6 / 4);
    } else {
        // Otherwise the page is as wide as the table with its margins, so all columns fit on one
        // sheet. The height follows the paper's proportions: width 800 on 4800 by 6600 gives 1100.
        // The product is formed in 64 bits to avoid overflow.
        const int width = GetVirtualWidth() + (m_leftMargin + m_rightMargin) * m_charSize.cx;
        m_logicalPage = CSize(width, m_paper.cx > 0 ? int(int64_t(width) * m_paper.cy / m_paper.cx) : width);
    }
    // What is left for scrolling rows once margins, header, footer, both gaps and the repeated
    // heading rows are taken off.
    m_pageHeight = m_logicalPage.cy - (m_headerHeight + m_footerHeight + 2 * m_gap + m_topMargin + m_bottomMargin) *
                   m_charSize.cy - GetFixedRowHeight();
    m_pageFirstRows.clear();
    int used = 0;
    for (int r = m_fixedRows; r < m_rows; ++r) {
        const int h = m_rowHeights[size_t(r)];
        // A row that does not fit starts a new page: height 100 and rows of 30 with one fixed row
        // give first rows 1, 4 and 7. Testing used > 0 gives a row taller than the page its own
        // page, without an empty one before it.
        if (m_pageFirstRows.empty() || (used + h > m_pageHeight && used > 0)) {
            m_pageFirstRows.push_back(r);
            used = 0;
        }
        used += h;
    }
    // A table with headings alone still prints one page.
    if (m_pageFirstRows.empty())
        m_pageFirstRows.push_back(m_fixedRows);
    m_pageFirstCols.clear();
    m_pageWidth = m_logicalPage.cx - GetFixedColumnWidth() - (m_leftMargin + m_rightMargin) * m_charSize.cx;
    // Columns are split in this mode alone; in the other they fit by construction, and the
    // fallback below makes one page across.
    if (m_wysiwyg) {
        used = 0;
        for (int c = m_fixedCols; c < m_cols; ++c) {
            const int w = m_colWidths[size_t(c)];
            if (m_pageFirstCols.empty() || (used + w > m_pageWidth && used > 0)) {
                m_pageFirstCols.push_back(c);
                used = 0;
            }
            used += w;
        }
    }
    if (m_pageFirstCols.empty())
        m_pageFirstCols.push_back(m_fixedCols);
    m_pagesDown = int(m_pageFirstRows.size());
    m_pagesAcross = int(m_pageFirstCols.size());
    if (pInfo) {
        pInfo->SetMaxPage(UINT(GetPageCount()));
        pInfo->m_nCurPage = 1;
    }
}

// Draws the page numbered m_nCurPage, or the first without a print info. Relies on the sizes and
// tables left by OnBeginPrinting.
void CGridCtrl::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    const int page = pInfo ? int(pInfo->m_nCurPage) : 1;
    if (page < 1 || page > GetPageCount())
        return;
    const int saved = pDC->SaveDC();
    // This mode lets the logical page be stretched onto the paper. It must be set before the
    // extents, which Windows ignores in the fixed-scale modes.
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowExt(m_logicalPage.cx, m_logicalPage.cy);
    pDC->SetViewportExt(m_paper.cx, m_paper.cy);
    PrintHeader(pDC, pInfo);
    PrintFooter(pDC, pInfo);
    // Pages run across first, then down: with 3 across, page 5 has down 1 and across 1.
    const int down = (page - 1) / m_pagesAcross, across = (page - 1) % m_pagesAcross;
    const int firstRow = m_pageFirstRows[size_t(down)];
    // A page ends one row before the next page's first row, the last page at the end of the table;
    // the columns work the same way.
    const int lastRow = down + 1 < m_pagesDown ? m_pageFirstRows[size_t(down) + 1] - 1 : m_rows - 1;
    const int firstCol = m_pageFirstCols[size_t(across)];
    const int lastCol = across + 1 < m_pagesAcross ? m_pageFirstCols[size_t(across) + 1] - 1 : m_cols - 1;
    const int x0 = m_leftMargin * m_charSize.cx;
    const int y0 = (m_topMargin + m_headerHeight + m_gap) * m_charSize.cy;
    DrawCells(*pDC, firstRow, lastRow, firstCol, lastCol, x0, y0, true);
    // Takes back the mapping, so the next page starts from the device's own settings.
    pDC->RestoreDC(saved);
}

void CGridCtrl::OnEndPrinting(CDC*, CPrintInfo*) {}

// Draws nothing here. OnPrint calls it with the logical page mapping in force, and the space for
// it is set aside through m_headerHeight.
void CGridCtrl::PrintHeader(CDC*, CPrintInfo*) {}

void CGridCtrl::PrintFooter(CDC*, CPrintInfo*) {}

// Runs a whole print job: dialog, document, then the pages one by one. Returns false when the
// dialog is cancelled or the document cannot be started.
bool CGridCtrl::Print(CPrintInfo* pInfo)
{
    CPrintInfo local;
    CPrintInfo& info = pInfo ? *pInfo : local;
    oz::IPrinterService& printer = oz::PrinterService();
    // A direct job skips the dialog and uses the info as given.
    if (!info.m_bDirect && !printer.PrintDialog(info))
        return false;
    CDC* dc = printer.StartDoc(info);
    if (!dc)
        return false;
    // Must precede the page range below, as the page count is known after it.
    OnBeginPrinting(dc, &info);
    const UINT from = std::max<UINT>(1, info.GetFromPage());
    const UINT to = std::min<UINT>(info.GetToPage(), UINT(GetPageCount()));
    bool ok = true;
    // Clearing m_bContinuePrinting, for instance while a page is drawn, stops the job before the
    // next page; the document is still closed.
    for (UINT p = from; p <= to && info.m_bContinuePrinting; ++p) {
        info.m_nCurPage = p;
        printer.StartPage(info);
        OnPrint(dc, &info);
        printer.EndPage();
    }
    OnEndPrinting(dc, &info);
    printer.EndDoc(!ok);
    return ok;
}
