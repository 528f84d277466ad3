#pragma once
// The capture tool bar at the bottom of the function pane: home, Auto,
// Manual, Serial and the application store. Each button sends its function
// code to the pane (WM_PANEL_FUNCTION); the button of the pane's capture
// mode is highlighted. Without a ready camera only the bar's background shows.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"

#include <array>
#include <cstdint>

class CToolBarCaptureDlg : public CBDialog
{
    DECLARE_DYNAMIC(CToolBarCaptureDlg)

public:
    enum { IDD = 203 };
    enum : UINT { IDC_HOME = 1057, IDC_AUTO = 1058, IDC_MANUAL = 1059, IDC_SERIAL = 1060, IDC_STORE = 1061 };
    static constexpr int kButtonCount = 5;

    CToolBarCaptureDlg(uint8_t mode, CWnd* pParent);
    ~CToolBarCaptureDlg() override;

    // Creates the bar as a child of the parent, styles and lays out its buttons.
    BOOL Create(CWnd* pParent);
    // Highlights the button of the capture mode (0 to 4; any other none).
    void SetMode(uint8_t mode);
    uint8_t GetMode() const { return m_nMode; }
    // The function code a button sends (0 for an unknown id).
    static WPARAM CodeOf(UINT id);
    // The capture mode whose button is highlighted by that button (-1 none).
    static int ModeOf(UINT id);
    CButtonST& Button(int index) { return m_buttons[size_t(index)]; }

    void RefreshButtons();
    void LayoutButtons();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    void StyleButton(int index);

    uint8_t m_nMode;
    std::array<CButtonST, kButtonCount> m_buttons;
};
