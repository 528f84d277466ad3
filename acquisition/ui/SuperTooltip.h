#pragma once
// CXSuperTooltip: the rich tool tip of the side panels and tool bars. Each
// tool is a child window with a header, a body and an optional picture
// (bitmap resource). The owner relays its input messages (RelayEvent in its
// PreTranslateMessage): when the mouse rests on a tool for the delay, the
// tip shows beside the mouse; leaving the tool, a click or a key hides it. A
// click on the shown tip posts WM_TOOLTIP_CLICK (WM_USER+9, screen point) to
// the owner and hides the tip.
#include "platform/ui/Wnd.h"

#include <QString>

#include <vector>

class CXSuperTooltip : public CWnd
{
    DECLARE_DYNAMIC(CXSuperTooltip)

public:
    static constexpr UINT WM_TOOLTIP_CLICK = WM_USER + 9;
    static constexpr UINT_PTR kShowTimer = 1;
    static constexpr UINT kDelayMs = 500;

    struct SInfo
    {
        QString header;
        QString body;
        UINT picture = 0;   // bitmap resource (0: none); magenta is transparent
    };

    CXSuperTooltip() = default;
    ~CXSuperTooltip() override;

    // The tip window, owned by pOwner (which receives WM_TOOLTIP_CLICK).
    BOOL Create(CWnd* pOwner);
    void AddTool(CWnd* pTool, const SInfo& info);
    bool HasTool(const CWnd* pTool) const;
    // Sees an input message of the owner first; FALSE: not eaten.
    BOOL RelayEvent(const MSG* pMsg);
    // Shows the tip of a tool at a screen point at once (the delay elapsed).
    void ShowFor(CWnd* pTool, CPoint screen);
    void Hide();
    bool IsShown() const;
    const CWnd* GetShownTool() const { return m_pShown; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    struct STool
    {
        CWnd* wnd;
        SInfo info;
    };
    const STool* Find(HWND hwnd) const;
    CSize Measure(const SInfo& info);

    CWnd* m_pOwner = nullptr;
    std::vector<STool> m_tools;
    CWnd* m_pPending = nullptr;   // the tool the mouse rests on, waiting for the delay
    CWnd* m_pShown = nullptr;
    SInfo m_shown;
};
