#pragma once
// The information tip of the store window: a bordered pop-up with a bold
// title and a wrapped body, shown below its tool (the "View information"
// button) while the mouse is over it, or when the button asks for it.
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/Wnd.h"

#include <QString>

class CInfoTooltip : public CWnd
{
public:
    static constexpr int kBodyWidth = 320;
    static constexpr int kMargin = 8;

    CInfoTooltip();
    ~CInfoTooltip() override;

    // A hidden pop-up owned by the owner; false when the window cannot be made.
    bool Create(CWnd* owner, CWnd* tool);
    void SetContent(const QString& title, const QString& body);
    const QString& GetTitle() const { return m_title; }
    const QString& GetBody() const { return m_body; }
    // Below the tool, sized to its texts.
    void ShowTip();
    void HideTip();
    bool IsTipShown() const;
    // Every message of the window passes here first: a mouse move over the
    // tool shows the tip, one elsewhere, a press or a key hides it. True
    // when the message is done (Escape closing a shown tip).
    bool RelayEvent(const MSG* msg);
    CSize ContentSize();

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    CWnd* m_tool = nullptr;
    QString m_title;
    QString m_body;
    CFont m_titleFont;
    CFont m_bodyFont;
};
