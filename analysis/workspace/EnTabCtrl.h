#pragma once
// The function panel's tab control: flat tabs with a picture before each
// label, the selected tab in its own colours, and labels drawn only up to the
// marker "AAA" while the tab's width is measured on the whole label. A
// selection by the user is told to the notify window with WM_USER + 3, the
// new index in wParam.
#include "platform/ui/ListCtrl.h"
#include "platform/ui/PropertySheet.h"

#include <vector>

namespace lanix {

class CEnTabCtrl : public CTabCtrl
{
    DECLARE_DYNAMIC(CEnTabCtrl)

public:
    static constexpr UINT kSelected = WM_USER + 3;
    static constexpr DWORD ETC_FLAT = 1, ETC_COLOR = 4, ETC_SELECTION = 8, ETC_GRADIENT = 16;

    int InsertItem(int nItem, const QString& text, int nImage);
    void SetItemImage(int nItem, int nImage);
    int GetItemImage(int nItem) const;
    void SetImageList(CImageList* images) { m_images = images; }
    CImageList* GetImageList() const { return m_images; }
    void SetNotifyWindow(CWnd* pWnd) { m_notify = pWnd; }
    void SetStyleFlags(DWORD flags) { m_flags = flags; }
    DWORD GetStyleFlags() const { return m_flags; }
    void SetColours(COLORREF background, COLORREF active, COLORREF inactive, COLORREF activeText,
                    COLORREF inactiveText);
    // The panel's font made anew for the tabs (from the given font when set).
    void RebuildFont(CFont* from = nullptr);
    // A step without a page of its own shows the pages' background picture
    // under the tabs instead of the bare control (0: none).
    void SetEmptyPagePicture(UINT bitmap);

    // The label as drawn: the text before the marker "AAA".
    static QString VisibleLabel(const QString& label);
    // A selection by the user (click or arrow key): the new tab, then the notice.
    void Choose(int nItem);
    // Tab rectangles and the height of the tab row, pictures included.
    CRect ItemRect(int nItem) const;
    int ItemHeight() const;

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

private:
    std::vector<int> m_itemImages;
    CImageList* m_images = nullptr;
    CWnd* m_notify = nullptr;
    DWORD m_flags = 0;
    COLORREF m_background = 0, m_active = 0, m_inactive = 0, m_activeText = 0, m_inactiveText = 0;
    CFont m_font;
    CBitmap m_emptyPage;
    UINT m_nEmptyPage = 0;
};

} // namespace lanix
