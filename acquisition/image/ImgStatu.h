#pragma once
// IMGStatu: the small modeless window that shows the progress of reading an
// image file: a bar of control 1001 painted blue up to the percentage, light
// grey beyond, with the percentage written in white across it.
#include "platform/messages/Messages.h"

#include <QWidget>

class IMGStatu : public QWidget, public CMsgWnd
{
public:
    static constexpr UINT kSetPercent = WM_USER + 3;

    IMGStatu();
    int GetPercent() const { return m_nPercent; }
    // Sets 100 % and repaints at once.
    void Finish();
    // The text drawn on the bar: "45 %" for 45.
    static QString PercentText(int percent);

protected:
    const CMessageMap* GetMessageMap() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    LRESULT OnSetPercent(WPARAM percent, LPARAM);

    int m_nPercent = 0;
};
