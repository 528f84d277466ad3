#pragma once
// The standard controls, drawn by this layer in the classic look (system
// colours and metrics), so that they show the same pixels on every machine:
// buttons (push, default, check, radio, group box, owner-drawn), edits,
// combo and list boxes, scroll bars, progress bars, sliders and spin buttons.
// Each talks to its parent as on the platform: WM_COMMAND with the control's
// id and notification code (lParam its handle), WM_HSCROLL / WM_VSCROLL,
// WM_NOTIFY, WM_DRAWITEM; and answers its own messages (BM_, EM_, CB_, LB_,
// PBM_ ...), so code written against either form works.
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Wnd.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Called after a window object has been joined to a control made by a
// dialog template (DDX_Control), before it is used.
class CSubclassable
{
public:
    virtual ~CSubclassable() = default;
    virtual void PreSubclassWindow() {}
};

// The notification a control sends its parent: WM_COMMAND (code, id, handle).
void NotifyParent(CWnd* control, UINT code);

// ---------------------------------------------------------------- buttons

class CButton : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CButton)

public:
    CButton() = default;
    BOOL Create(const QString& caption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetCheck() const { return m_check; }
    void SetCheck(int nCheck);
    UINT GetState() const;
    void SetState(BOOL bHighlight);
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    // Presses the button as a click does (BN_CLICKED to the parent).
    void Click();

    // Owner-drawn buttons (BS_OWNERDRAW): the parent gets WM_DRAWITEM unless
    // a derived class draws the button here.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    UINT Kind() const { return GetStyle() & BS_TYPEMASK; }
    bool IsPushKind() const;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    UINT OnGetDlgCode() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnEnable(BOOL) override { Invalidate(); }
    // The click's effect on auto check boxes and radio buttons, then BN_CLICKED.
    void Clicked();
    // The classic faces.
    void PaintPush(CDC& dc, const CRect& rc);
    void PaintCheck(CDC& dc, const CRect& rc, bool radio);
    void PaintGroup(CDC& dc, const CRect& rc);
    void SelectTextFont(CDC& dc);

    int m_check = BST_UNCHECKED;
    bool m_pushed = false;
    bool m_tracking = false;
    bool m_focused = false;
};

// ---------------------------------------------------------------- edits

class CScrollBar;

class CEdit : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CEdit)

public:
    CEdit();
    ~CEdit() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The first pixel row of the text shown at the top (a multi-line edit
    // with a scroll bar), and the bar (nullptr before it is first shown).
    int GetTextScroll() const { return m_scrollY; }
    CScrollBar* GetVerticalBar() const { return m_vbar.get(); }

    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    void ReplaceSel(const QString& text, BOOL bCanUndo = FALSE);
    void SetLimitText(UINT nMax);
    UINT GetLimitText() const { return m_limit; }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    // Ends the user's typing: a text the program wrote while answering the
    // user's own change of this edit (held until now, see WM_SETTEXT) is
    // shown, with its notifications. Leaving the edit, Enter and a step of
    // its spin button end the typing.
    void FinishTyping();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnEnable(BOOL) override { Invalidate(); }
    // The character boundary nearest a client point of a one-line edit.
    int CharFromPoint(CPoint point);
    UINT OnGetDlgCode() override;
    // Replaces the selection, keeping the limit and the style's filters;
    // byUser: the change is the user's keys (see m_typing).
    bool Replace(const QString& text, bool notify, bool byUser = false);

    int m_selStart = 0, m_selEnd = 0;
    UINT m_limit = 30000;
    bool m_focused = false;
    bool m_selecting = false;   // the left button went down in the text and is still down
    // Above 0 while the parent hears of a change the user's keys made.
    int m_typing = 0;
    // What the program wrote (and the selection it set) while it answered
    // the user's change, shown when the typing ends.
    std::optional<QString> m_held;
    std::optional<std::pair<int, int>> m_heldSel;

    // A multi-line edit with WS_VSCROLL: a vertical scroll bar at its right
    // edge over the text's height, the wheel and the bar's arrows, page
    // areas and thumb move the text (m_scrollY pixels of it are above the
    // top).
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    bool HasVerticalBar() const;
    // The text area (inside the edge, left of the bar), the text's height in
    // it, one line's height; lays the bar out and clamps the position.
    CRect TextArea();
    int TextHeight(const CRect& area);
    int LineHeight();
    void LayOutBar();
    void ScrollTextTo(int y);
    std::unique_ptr<CScrollBar> m_vbar;
    int m_scrollY = 0;
};

// ---------------------------------------------------------------- combo boxes and list boxes

// The items of a combo or list box: texts and item data, sorted when asked.
struct CListItems
{
    struct Item
    {
        QString text;
        uintptr_t data = 0;
        bool selected = false;   // lists of several selected items
    };
    std::vector<Item> items;
    int Add(const QString& text, bool sorted);
    int Insert(int index, const QString& text);
    int Find(const QString& text, int after, bool exact) const;
};

class CComboBox : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CComboBox)

public:
    CComboBox();
    ~CComboBox() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int AddString(const QString& text);
    int InsertString(int nIndex, const QString& text);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const { return int(m_items.items.size()); }
    int GetCurSel() const { return m_cur; }
    int SetCurSel(int nSelect);
    void GetLBText(int nIndex, QString& text) const;
    QString GetLBText(int nIndex) const;
    int FindStringExact(int nIndexStart, const QString& text) const;
    int SelectString(int nStartAfter, const QString& text);
    uintptr_t GetItemData(int nIndex) const;
    int SetItemData(int nIndex, uintptr_t data);
    void ShowDropDown(BOOL bShowIt = TRUE);
    BOOL GetDroppedState() const { return m_dropped; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The id of the edit part of a CBS_DROPDOWN combo box (its only child).
    static constexpr int kEditId = 1001;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnEnable(BOOL bEnable) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    UINT OnGetDlgCode() override;
    // A drop-down combo box is one line high; the height asked for is its list's.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // A selection made by the user: the item's text into the edit part (all
    // of it selected), then CBN_SELCHANGE. With always false nothing happens
    // when the item is already the selection and its text is shown.
    void UserSelect(int index, bool always = true);
    // The edit part's rectangle in the client area.
    CRect EditRect() const;
    // The text into the edit part, without CBN_EDITUPDATE / CBN_EDITCHANGE.
    void SetEditText(const QString& text);
    // The focus went from the combo box (or its edit part) to pNewWnd.
    void FocusLeft(CWnd* pNewWnd);
    // CBS_SIMPLE: the edit line with the list always shown under it.
    void PaintSimple();
    int SimpleRowHeight() const;
    int m_dropHeight = 0;

    CListItems m_items;
    int m_cur = CB_ERR;
    bool m_dropped = false;
    bool m_focused = false;
    bool m_settingText = false;   // the edit part's text set by the combo box itself
    class CDropList* m_pDrop = nullptr;
    std::unique_ptr<class CComboEdit> m_pEdit;   // CBS_DROPDOWN only
    friend class CDropList;
    friend class CComboEdit;
};

class CListBox : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CListBox)

public:
    CListBox();
    ~CListBox() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int AddString(const QString& text);
    int InsertString(int nIndex, const QString& text);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const { return int(m_items.items.size()); }
    int GetCurSel() const { return m_cur; }
    int SetCurSel(int nSelect);
    int GetText(int nIndex, QString& text) const;
    int GetTopIndex() const { return m_top; }
    int SetTopIndex(int nIndex);
    int GetItemHeight(int = 0) const;
    uintptr_t GetItemData(int nIndex) const;
    int SetItemData(int nIndex, uintptr_t data);
    int FindStringExact(int nIndexStart, const QString& text) const;
    // The item at a client point (-1 below the last item).
    int ItemFromPoint(CPoint pt) const;
    // Lists of several selected items (LBS_MULTIPLESEL or LBS_EXTENDEDSEL):
    // a click toggles the item under it. SetSel selects or clears one item
    // (-1: every item); LB_ERR outside the list or for a one-selection list.
    bool IsMultipleSelection() const { return (GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSel(int nIndex) const;
    int GetSelCount() const;
    // The vertical scroll bar (WS_VSCROLL): shown while the rows do not all
    // fit, nullptr before it is first needed.
    CScrollBar* GetVerticalBar() const { return m_vbar.get(); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    UINT OnGetDlgCode() override;
    void UserSelect(int index);
    int VisibleRows() const;
    // The rows' area: inside the edge, left of the bar while it is shown.
    CRect RowArea() const;
    bool NeedsVerticalBar() const;
    // Shows, places or hides the bar and sets its range to the rows.
    void LayOutBar();
    // The first row shown, kept within 0 .. count - visible rows.
    void ScrollRowsTo(int top);

    CListItems m_items;
    int m_cur = LB_ERR;
    int m_top = 0;
    bool m_focused = false;
    std::unique_ptr<CScrollBar> m_vbar;
};

// ---------------------------------------------------------------- scroll bars

namespace oz::ui {
// The platform's scroll-info arithmetic: the largest position is
// max - page + 1 (max with no page), never below min.
int ScrollLimit(const SCROLLINFO& info);
// Applies the parts of `change` its mask names to `info`, then keeps the
// page within 0 .. max - min + 1 and the position within min .. ScrollLimit.
void ApplyScrollInfo(SCROLLINFO& info, const SCROLLINFO& change);
}

class CScrollBar : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CScrollBar)

public:
    CScrollBar() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetScrollPos() const { return m_info.nPos; }
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);   // answers the previous position
    void GetScrollRange(int* lpMinPos, int* lpMaxPos) const;
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) const;
    int GetScrollLimit() const { return oz::ui::ScrollLimit(m_info); }

protected:
    bool Vertical() const { return (GetStyle() & SBS_VERT) != 0; }
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    // The second click of two quick ones acts as a click of its own.
    void OnLButtonDblClk(UINT nFlags, CPoint point) override { OnLButtonDown(nFlags, point); }
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    // The arrow size, the thumb's place and length along the bar, in pixels.
    int ArrowSize() const;
    void ThumbSpan(int& start, int& length) const;
    void Scroll(UINT code, int pos = 0);

    SCROLLINFO m_info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
    bool m_dragging = false;
    int m_dragOffset = 0;
};

// ---------------------------------------------------------------- common controls

class CProgressCtrl : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CProgressCtrl)

public:
    CProgressCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const { nLower = m_min; nUpper = m_max; }
    int SetPos(int nPos);        // answers the previous position
    int GetPos() const { return m_pos; }
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    int StepIt();                // wraps to the lower end past the upper one
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    int m_min = 0, m_max = 100, m_pos = 0, m_step = 10;
};

class CSliderCtrl : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CSliderCtrl)

public:
    CSliderCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void GetRange(int& nMin, int& nMax) const { nMin = m_min; nMax = m_max; }
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    void SetPos(int nPos);
    int GetPos() const { return m_pos; }
    int SetPageSize(int nSize);
    int SetLineSize(int nSize);
    int GetPageSize() const { return m_page; }
    int GetLineSize() const { return m_line; }

protected:
    bool Vertical() const { return (GetStyle() & TBS_VERT) != 0; }
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS; }
    // The channel's ends along the slider and the position at a pixel.
    void Channel(int& start, int& end) const;
    int PosFromPixel(int pixel) const;
    int PixelFromPos(int pos) const;
    // Moves to a position and tells the parent (WM_HSCROLL / WM_VSCROLL).
    void Move(int pos, UINT code);

    int m_min = 0, m_max = 100, m_pos = 0, m_page = 20, m_line = 1;
    bool m_dragging = false;
};

class CSpinButtonCtrl : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CSpinButtonCtrl)

public:
    CSpinButtonCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange32(int nLower, int nUpper);
    void SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }
    void GetRange32(int& nLower, int& nUpper) const { nLower = m_lower; nUpper = m_upper; }
    int SetPos32(int nPos);
    int SetPos(int nPos) { return SetPos32(nPos); }
    // With UDS_SETBUDDYINT the position is the number the buddy shows (when
    // it shows one within the range), as the user may have typed it.
    int GetPos32() const;
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const { return m_pBuddy; }
    // One step up (+1) or down (-1) as a click on an arrow gives it.
    void Step(int delta);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    // A quick second click on an arrow is a second step, not a double click.
    void OnLButtonDblClk(UINT nFlags, CPoint point) override { OnLButtonDown(nFlags, point); }
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnEnable(BOOL) override { Invalidate(); }
    // UDS_AUTOBUDDY: the buddy is the sibling made just before, however the
    // spin is made (Create or a dialog template).
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    // Writes the position into the buddy (UDS_SETBUDDYINT).
    void UpdateBuddy();
    // The buddy's number (UDS_SETBUDDYINT) when it shows one, else nullopt.
    std::optional<int> BuddyNumber() const;
    // The arrow halves: 0 the up (or right) arrow, 1 the down (or left) one.
    CRect ArrowRect(int arrow) const;

    int m_lower = 100, m_upper = 0, m_pos = 0;
    CWnd* m_pBuddy = nullptr;
    int m_pressed = -1;   // the arrow held down, -1 none
};
