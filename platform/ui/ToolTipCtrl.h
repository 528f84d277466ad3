#pragma once
// CToolTipCtrl: the tool-tip window ("tooltips_class32"), as far as tracking
// tips go: a top-most window that shows the text of its tool where it is
// told (TTM_TRACKPOSITION) while activated (TTM_TRACKACTIVATE).
#include "platform/ui/Wnd.h"

constexpr DWORD TTS_ALWAYSTIP = 0x01, TTS_NOPREFIX = 0x02;
constexpr UINT TTF_IDISHWND = 0x0001, TTF_CENTERTIP = 0x0002, TTF_SUBCLASS = 0x0010, TTF_TRACK = 0x0020,
               TTF_ABSOLUTE = 0x0080;
constexpr UINT TTM_ACTIVATE = WM_USER + 1, TTM_TRACKACTIVATE = WM_USER + 17, TTM_TRACKPOSITION = WM_USER + 18,
               TTM_ADDTOOL = WM_USER + 50, TTM_DELTOOL = WM_USER + 51, TTM_UPDATETIPTEXT = WM_USER + 57;

// One tool of a tip (TTM_ADDTOOL, TTM_UPDATETIPTEXT, TTM_TRACKACTIVATE take a pointer to it).
struct TOOLINFO
{
    UINT cbSize = sizeof(TOOLINFO);
    UINT uFlags = 0;
    HWND hwnd = nullptr;
    UINT_PTR uId = 0;
    RECT rect;
    QString lpszText;
};

class CToolTipCtrl : public CWnd
{
    DECLARE_DYNAMIC(CToolTipCtrl)

public:
    CToolTipCtrl() = default;
    // A top-most tip window owned by pParentWnd.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    // The text of the tool shown (empty when none).
    QString GetToolText() const { return m_text; }
    BOOL IsTracking() const { return m_tracking; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    void Layout();
    bool m_hasTool = false;
    UINT_PTR m_toolId = 0;
    QString m_text;
    bool m_tracking = false;
    CPoint m_position;
};
