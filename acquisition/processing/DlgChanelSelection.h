#pragma once
// The channel chooser: which role or colour channel an image takes (a colour
// channel, sample or signal, source or target, blot marker, optional image or
// blot signal, or one of four images), by mode. Choosing a row ends the
// dialog with OK at once; the choice is the row's index, -1 when none.
#include "platform/ui/Dialog.h"

#include <cstdint>

class CDlgChanelSelection : public CDialog
{
    DECLARE_DYNAMIC(CDlgChanelSelection)

public:
    static constexpr UINT IDD = 445;
    static constexpr int IDC_CHANNELS = 1429;

    explicit CDlgChanelSelection(uint8_t mode, CWnd* pParent = nullptr);

    int GetChoice() const { return m_nChoice; }
    uint8_t GetMode() const { return m_mode; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    int m_nChoice = -1;
    uint8_t m_mode;
};
