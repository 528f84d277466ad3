#pragma once
// The small "Acquisition process" window: what the program is doing during a
// long step (modes 0 to 5), or what to click next in the manual mode with
// user control (modes 6 and 7). The caller destroys it when the step ends.
#include "acquisition/ui/TransparentControls.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <memory>

class CWaitAcqDlg : public CDialog
{
    DECLARE_DYNAMIC(CWaitAcqDlg)

public:
    enum { IDD = 242 };
    enum : UINT { IDC_MESSAGE = 1221, IDC_UPPER = 1222, IDC_LOWER = 1223, IDC_PROGRESS = 1465 };

    explicit CWaitAcqDlg(CWnd* pParent = nullptr);
    ~CWaitAcqDlg() override;

    // Modeless pop-up from the template showing the mode's texts.
    BOOL Create(uint8_t mode, CWnd* pParent);
    uint8_t GetMode() const { return m_nMode; }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    CTransparentStatic m_stUpper, m_stLower;

protected:
    uint8_t m_nMode = 0;
    std::unique_ptr<CFont> m_pBoldFont;
};
