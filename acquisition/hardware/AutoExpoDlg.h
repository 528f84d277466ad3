#pragma once
// The side panel of the automatic exposure: Preview, Start (the automatic
// exposure) and Set-up, the exposure time the automatic exposure computed,
// and the progress with the time left. Like the exposure panel it only sends
// commands to its parent and shows what the image view tells it.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ProgressCtrlST.h"
#include "acquisition/ui/TransparentControls.h"

#include <cstdint>
#include <memory>

class CAutoExpoDlg : public CBDialog
{
    DECLARE_DYNAMIC(CAutoExpoDlg)

public:
    enum { IDD = 201 };
    enum : UINT {
        IDC_TIME = 1113, IDC_EMPTY_LINE = 1111, IDC_PREVIEW = 1057, IDC_START = 1112, IDC_SETUP = 1058,
        IDC_PROGRESS = 1223, IDC_TITLE = 1270, IDC_ICON = 1446
    };

    explicit CAutoExpoDlg(CWnd* pParent = nullptr);
    ~CAutoExpoDlg() override;

    BOOL CreateModeless(CWnd* pParent);
    void SetMode(int mode);
    // Shows Preview, Start and Set-up unless a multiple-image protocol runs.
    void ShowMetaControls();
    // Writes an exposure time (ms) into the time text.
    void ShowExposureTime(int32_t ms);
    // Shows ms limited to 0 .. 240 000 ms (exposure mode 1) or 4000 ms.
    void SetExposureClamped(int32_t ms);
    // Shows ms without a limit.
    void SetExposureTime(int32_t ms);
    void SetProgressRange(int nMin, int nMax, bool bStepMode);
    void ShowRemainingTime(int ignored, int seconds);
    void ReleasePreviewButton();
    void SetSetupButtonState(bool bOn);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // ---- Controls
    CTransparentStatic m_stTime;
    CTransparentButton m_stEmptyLine;
    CButtonST m_btnPreview, m_btnStart, m_btnSetup;
    CProgressCtrlST m_progress;
    CButtonST m_btnTitle, m_btnIcon;

    // ---- State
    int m_nProgressSpan = 0;
    std::unique_ptr<CFont> m_pTimeFont;
    bool m_bStepMode = false;

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnDestroy() override;
    void PostGuarded(WPARAM command);
};
