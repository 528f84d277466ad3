#pragma once
// The undo history drop-down: a borderless popup listing the operations
// applied to the current image, most recent first. Moving the mouse over the
// list chooses every item from the top down to the one under the pointer,
// the status line reads "Undo %d action(s)" (text 355), and a click there,
// on a line or Enter posts the undo command with that count (WM_USER+5, wParam 8, lParam the
// count) to the active image view. Any loss of the list's focus closes the
// popup, which then clears the owner's pointer and deletes itself.
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Wnd.h"

#include <QStringList>

#include <array>
#include <memory>

class CUndoHistoryPopup;
class CScrollBar;

class CUndoHistoryList : public CWnd
{
public:
    static constexpr int kRows = 6;
    QStringList m_items;
    int m_firstVisible = 0;
    SCROLLINFO m_scrollInfo{};
    int m_itemHeight = 16;
    int m_lastSelected = -1;
    const std::array<COLORREF, 11>* m_pColours = nullptr;
    CFont* m_pFont = nullptr;
    CUndoHistoryPopup* m_pPopup = nullptr;

    BOOL Create(const RECT& rect, CUndoHistoryPopup* pPopup);
    void SetSelection(int index);
    void Accept();
    // The change of the first visible item a scroll code asks for (pos: the
    // current position, last: count - 6, thumb: the thumb's position).
    static int ScrollChange(UINT code, int pos, int last, int thumb);
    CScrollBar* GetScrollBar() const { return m_pScrollBar.get(); }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    UINT OnGetDlgCode() override { return DLGC_WANTALLKEYS; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnVScroll(UINT code, int thumb);

    std::unique_ptr<CScrollBar> m_pScrollBar;
};

class CUndoHistoryPopup : public CWnd
{
public:
    static constexpr UINT kUndoMessage = WM_USER + 5;   // to the image view
    static constexpr WPARAM kUndoCode = 8;
    static constexpr UINT kStatusText = 355;
    static constexpr UINT kCloseMessage = WM_USER + 300;   // posted to itself when the list loses the focus

    CUndoHistoryPopup();
    ~CUndoHistoryPopup() override;

    int m_width = 0;
    QStringList m_items;
    int m_listWidth = 0, m_listHeight = 0;
    int m_statusWidth = 0, m_statusHeight = 0;
    CRect m_listRect;
    CFont m_font;
    CUndoHistoryList m_list;
    std::array<COLORREF, 11> m_colours{};

    void SetItems(const QStringList& items);
    void SetOwnerPointer(CUndoHistoryPopup** ppOwnerSlot) { m_ppOwnerSlot = ppOwnerSlot; }
    // Non-zero when the popup window was made.
    BOOL Show(CPoint point, CPoint alternativePoint, CWnd* pParent, UINT commandId, BOOL flag, CFont* pFont);
    // Redraws the status line at once.
    void DrawStatus();

    static COLORREF BlendColour(COLORREF a, COLORREF b, int percent);

protected:
    void InitColours();
    void CalcSize(CWnd* pParent);
    void DrawFrame(CDC& dc);
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void PostNcDestroy() override;
    // The status line, in client coordinates.
    CRect StatusRect() const;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CUndoHistoryPopup** m_ppOwnerSlot = nullptr;
    CWnd* m_pParentWnd = nullptr;
    UINT m_commandId = 0;
    BOOL m_flag = FALSE;
};
