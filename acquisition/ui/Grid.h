#pragma once
// CGridCtrl: the table control of the toolkit: cells with text, state flags,
// fonts and data; fixed rows and columns drawn as headers; row heights and
// column widths (0 hides one); a virtual mode in which the parent gives the
// texts (GVN_GETDISPINFO, after a cache hint GVN_ODCACHEHINT); a selected
// cell range chosen with the mouse or the keyboard; columns and rows sized
// by dragging their header edges; selected cells dragged to another place;
// copy of the selection (tab-separated text) to the clipboard service; in-place editing with its
// notifications (GVN_BEGINLABELEDIT, GVN_ENDLABELEDIT: a negative answer
// keeps the old text); printing through the printer service with a header
// and a footer on every page.
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Wnd.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CEdit;
class CScrollBar;
class CPrintInfo;

struct CCellID
{
    int row = -1, col = -1;
    bool IsValid() const { return row >= 0 && col >= 0; }
    bool operator==(const CCellID&) const = default;
};

struct CCellRange
{
    int minRow = -1, minCol = -1, maxRow = -1, maxCol = -1;
    bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= minRow && maxCol >= minCol; }
    bool InRange(int r, int c) const { return IsValid() && r >= minRow && r <= maxRow && c >= minCol && c <= maxCol; }
    bool operator==(const CCellRange&) const = default;
};

constexpr UINT GVIS_FOCUSED = 0x0001, GVIS_SELECTED = 0x0002, GVIS_DROPHILITED = 0x0004, GVIS_READONLY = 0x0008,
               GVIS_FIXED = 0x0010, GVIS_FIXEDROW = 0x0020, GVIS_FIXEDCOL = 0x0040, GVIS_MODIFIED = 0x0080;
// Notifications to the parent (WM_NOTIFY).
constexpr UINT GVN_SELCHANGING = 0u - 100u, GVN_SELCHANGED = 0u - 101u, GVN_BEGINLABELEDIT = 0u - 105u,
               GVN_ENDLABELEDIT = 0u - 106u, GVN_BEGINDRAG = 0u - 109u, GVN_ODCACHEHINT = 0u - 113u,
               GVN_GETDISPINFO = 0u - 150u;

struct NM_GRIDVIEW
{
    NMHDR hdr;
    int iRow = -1;
    int iColumn = -1;
};

struct GV_DISPINFO
{
    NMHDR hdr;
    int row = -1, col = -1;
    QString text;   // filled by the parent
};

struct GV_CACHEHINT
{
    NMHDR hdr;
    CCellRange range;
};

// The data of a copy: each format's name and bytes ("text/plain", "Rich Text Format").
using CGridDataSource = std::vector<std::pair<QString, QByteArray>>;

class CGridCtrl : public CWnd
{
    DECLARE_DYNAMIC(CGridCtrl)

public:
    CGridCtrl(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0);
    ~CGridCtrl() override;
    BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP);
    // Made in the place of the dialog's control nID (a "GridCtrl" of the
    // dialog's template), which it replaces, with its rectangle and visibility.
    BOOL CreateInPlaceOf(CWnd& parent, UINT nID);

    // ------------------------------------------------------------ shape
    BOOL SetRowCount(int n);
    BOOL SetColumnCount(int n);
    BOOL SetFixedRowCount(int n);
    BOOL SetFixedColumnCount(int n);
    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_cols; }
    int GetFixedRowCount() const { return m_fixedRows; }
    int GetFixedColumnCount() const { return m_fixedCols; }
    BOOL SetRowHeight(int row, int height);
    BOOL SetColumnWidth(int col, int width);
    int GetRowHeight(int row) const;
    int GetColumnWidth(int col) const;
    int GetVirtualWidth() const;    // all columns
    int GetVirtualHeight() const;   // all rows
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    // Sizing by mouse: dragging a column's right edge in the fixed rows, or a
    // row's bottom edge in the fixed columns (within a few pixels of it).
    void EnableColumnResize(bool on) { m_columnResize = on; }
    void EnableRowResize(bool on) { m_rowResize = on; }
    // The column whose right edge (the row whose bottom edge) a client point
    // lies on, -1 for none.
    int GetColumnEdgeAt(CPoint point) const;
    int GetRowEdgeAt(CPoint point) const;
    static constexpr int kResizeCaptureRange = 3;

    // ------------------------------------------------------------ cells
    BOOL SetItemText(int row, int col, const QString& text);
    QString GetItemText(int row, int col) const;
    BOOL SetItemState(int row, int col, UINT state);
    UINT GetItemState(int row, int col) const;
    BOOL SetItemFont(int row, int col, const LOGFONT* font);
    // A picture drawn into the cell (on screen and on paper) after the cells
    // around it, given the cell's rectangle; it may reach over the next
    // columns. An empty function removes it.
    using CellPicture = std::function<void(CDC& dc, const CRect& cell)>;
    BOOL SetItemPicture(int row, int col, CellPicture picture);
    const LOGFONT* GetItemFont(int row, int col) const;
    // A cell's own background and text colours (kDefaultColour: the window's).
    // The selected look and the fixed cells' look still win over them.
    static constexpr COLORREF kDefaultColour = 0xFFFFFFFFu;
    BOOL SetItemBkColour(int row, int col, COLORREF colour = kDefaultColour);
    BOOL SetItemFgColour(int row, int col, COLORREF colour = kDefaultColour);
    COLORREF GetItemBkColour(int row, int col) const;
    COLORREF GetItemFgColour(int row, int col) const;
    // A cell's horizontal alignment: DT_LEFT (the default), DT_CENTER or DT_RIGHT.
    BOOL SetItemFormat(int row, int col, UINT format);
    UINT GetItemFormat(int row, int col) const;
    // The background of selected cells (kDefaultColour: the system's highlight).
    void SetHighlightColour(COLORREF colour) { m_highlightColour = colour; }
    COLORREF GetHighlightColour() const { return m_highlightColour; }
    void SetFont(const LOGFONT& font);   // every cell's and the default
    const LOGFONT& GetDefaultFont() const { return m_defaultFont; }
    BOOL IsCellFixed(int row, int col) const { return row < m_fixedRows || col < m_fixedCols; }
    BOOL IsValid(int row, int col) const { return row >= 0 && row < m_rows && col >= 0 && col < m_cols; }

    void SetVirtualMode(bool on) { m_virtual = on; }
    bool GetVirtualMode() const { return m_virtual; }
    void SetEditable(bool on) { m_editable = on; }
    bool IsEditable() const { return m_editable; }
    void EnableSelection(bool on);
    bool IsSelectable() const { return m_selectable; }

    // ------------------------------------------------------------ selection
    void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol);
    void SetSelectedRange(const CCellRange& range) { SetSelectedRange(range.minRow, range.minCol, range.maxRow, range.maxCol); }
    CCellRange GetSelectedCellRange() const { return m_selection; }
    void ClearSelection() { SetSelectedRange(-1, -1, -1, -1); }
    bool IsCellSelected(int row, int col) const { return m_selection.InRange(row, col); }
    void SetFocusCell(int row, int col);
    CCellID GetFocusCell() const { return m_focus; }
    // The cell at a client point (invalid outside the cells).
    CCellID GetCellFromPt(CPoint point) const;
    // A cell's rectangle in client coordinates (false when scrolled out of sight).
    bool GetCellRect(int row, int col, RECT* rect) const;
    // Scrolling: the first row and column shown after the fixed ones.
    void ScrollTo(int topRow, int leftCol);
    void EnsureVisible(int row, int col);
    int GetTopRow() const { return std::max(m_topRow, m_fixedRows); }
    int GetLeftColumn() const { return std::max(m_leftCol, m_fixedCols); }
    CScrollBar* GetVerticalScrollBar() const { return m_vScroll.get(); }

    // ------------------------------------------------------------ copy and editing
    // The data of a copy of the selection: tab-separated rows of the selected cells.
    virtual CGridDataSource CopyTextFromGrid();
    void OnEditCopy();
    void OnEditCut();
    // Dragging cells: pressing on the selection and moving the mouse a few
    // pixels drags the selected cells (GVN_BEGINDRAG to the parent; the drag
    // carries the data of a copy); dropped on another cell of the grid they
    // move there, or are copied with Ctrl held. A press that does not move
    // selects the cell as a click does.
    void EnableDragAndDrop(bool on) { m_dragAndDrop = on; }
    bool IsDragging() const { return m_dragging; }
    const CGridDataSource& GetDragData() const { return m_dragData; }
    // Pastes tab-separated rows of text from a cell on (fixed and read-only
    // cells and cells outside the grid are passed over); false when nothing
    // could be pasted.
    virtual bool PasteTextToGrid(CCellID at, const QString& text);
    // Starts editing a cell (the parent may refuse in GVN_BEGINLABELEDIT).
    bool EditCell(int row, int col);
    // Ends the edit; bCancel keeps the old text.
    void EndEditing(bool bCancel = false);
    bool IsEditing() const { return m_pEdit != nullptr; }
    CEdit* GetInPlaceEdit() const { return m_pEdit.get(); }

    // ------------------------------------------------------------ printing
    void SetWYSIWYGPrinting(bool on) { m_wysiwyg = on; }
    bool GetWYSIWYGPrinting() const { return m_wysiwyg; }
    void SetPrintMarginInfo(int header, int footer, int left, int right, int top, int bottom, int gap);
    // The whole print job through the printer service; false without a printer.
    bool Print(CPrintInfo* pInfo = nullptr);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void PrintHeader(CDC* pDC, CPrintInfo* pInfo);
    virtual void PrintFooter(CDC* pDC, CPrintInfo* pInfo);
    int GetPageCount() const { return m_pagesDown * m_pagesAcross; }
    int GetPagesAcross() const { return m_pagesAcross; }
    CFont* GetPrinterFont() { return m_printerFont.get(); }

protected:
    struct Cell
    {
        QString text;
        UINT state = 0;
        std::unique_ptr<LOGFONT> font;
        uintptr_t data = 0;
        CellPicture picture;
        COLORREF bkColour = kDefaultColour;
        COLORREF fgColour = kDefaultColour;
        UINT format = DT_LEFT;
    };
    Cell* CellAt(int row, int col);
    const Cell* CellAt(int row, int col) const;
    NMHDR Header(UINT code) const;
    LRESULT Notify(NMHDR& hdr) const;
    // The text shown: the cell's, or in virtual mode the parent's.
    QString DisplayText(int row, int col) const;

    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnCaptureChanged(CWnd* pWnd) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DrawCells(CDC& dc, int firstRow, int lastRow, int firstCol, int lastCol, int x0, int y0, bool printing);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::vector<int> ShownRows() const;
    std::vector<int> ShownCols() const;
    void UpdateScrollBars();
    int m_topRow = 0, m_leftCol = 0;
    std::unique_ptr<CScrollBar> m_vScroll, m_hScroll;

    int m_rows = 0, m_cols = 0, m_fixedRows = 0, m_fixedCols = 0;
    std::vector<int> m_rowHeights, m_colWidths;
    std::vector<Cell> m_cells;   // row-major
    LOGFONT m_defaultFont;
    bool m_virtual = false;
    bool m_editable = true;
    bool m_selectable = true;
    COLORREF m_highlightColour = kDefaultColour;
    CCellRange m_selection;
    CCellID m_focus, m_anchor;
    bool m_selecting = false;
    bool m_dragAndDrop = true, m_dragPending = false, m_dragging = false;
    CPoint m_dragStart;
    CCellID m_dragCell, m_dropCell;
    CCellRange m_dragRange;
    CGridDataSource m_dragData;
    void SetDropCell(CCellID cell);
    void EndDrag();
    bool m_columnResize = true, m_rowResize = true;
    int m_sizingCol = -1, m_sizingRow = -1;   // the column or row being sized by mouse
    int m_sizingEdge = 0;                     // its left (top) edge in client coordinates
    std::unique_ptr<CEdit> m_pEdit;
    CCellID m_editCell;
    bool m_ending = false;
    // printing
    bool m_wysiwyg = false;
    std::unique_ptr<CFont> m_printerFont;
    int m_headerHeight = 1, m_footerHeight = 1, m_leftMargin = 1, m_rightMargin = 1, m_topMargin = 1,
        m_bottomMargin = 1, m_gap = 1;   // in character heights or widths
    CSize m_charSize{8, 16};
    CSize m_logicalPage{0, 0};
    CSize m_paper{0, 0};
    int m_pageHeight = 0, m_pageWidth = 0;
    int m_pagesDown = 1, m_pagesAcross = 1;
    std::vector<int> m_pageFirstRows, m_pageFirstCols;
};
