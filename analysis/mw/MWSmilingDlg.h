#pragma once
// The smiling correction dialog: a modeless window in which the user chooses
// which of the two lines his clicks on the gel draw (origin or end line),
// corrects the image and undoes the correction. It changes nothing itself:
// each button goes to the owner as WM_USER + 20 with wParam 0x10000.
#include "analysis/app/SkinnedDialog.h"

#include <array>
#include <cstdint>

namespace lanix {

class CMWSmilingDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CMWSmilingDlg)

public:
    static constexpr UINT IDD = 242;
    enum : UINT {
        IDC_TEXT = 1046,
        IDC_ORIGIN_LINE = 1175,
        IDC_END_LINE = 1176,
        IDC_CORRECT = 1178,
        IDC_UNDO = 1179,
        IDC_CLOSE = 1087,
        IDC_HELP_BUTTON = 1191,
    };

    explicit CMWSmilingDlg(CWnd* pParent = nullptr);
    BOOL Create(CWnd* pOwner, CWnd* pParent);
    // The application's dialog font to every control (also command 1035).
    void ApplyDialogFont();

    bool IsOriginLinePressed() const { return m_bOriginPressed != 0; }
    bool IsEndLinePressed() const { return m_bEndPressed != 0; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

private:
    void Notify(int action, int sender);
    void RestyleLineButtons();

    CWnd* m_pOwner = nullptr;
    uint8_t m_bOriginPressed = 0;
    uint8_t m_bEndPressed = 0;
    uint8_t m_bFirstErase = 1;
    CTransparentButton m_text;
    // origin line, end line, correct, undo
    std::array<CButtonST, 4> m_steps;
};

} // namespace lanix
