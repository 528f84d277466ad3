#pragma once
// The side panel of the serial exposure (a series of images, each with its
// own exposure time from the protocol): live preview, start and stop of the
// series, the current image number and its exposure time, progress and time
// left, and the series catalogue button.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ProgressCtrlST.h"
#include "acquisition/ui/TransparentControls.h"

#include <memory>

class CVideoDlg : public CBDialog
{
    DECLARE_DYNAMIC(CVideoDlg)

public:
    enum { IDD = 200 };
    enum : UINT {
        IDC_IMAGE_NUMBER = 1111, IDC_IMAGE_TIME = 1114, IDC_PREVIEW = 1057, IDC_START = 1112, IDC_SETUP = 1058,
        IDC_CATALOGUE = 1051, IDC_PROGRESS = 1223, IDC_TITLE = 1270, IDC_ICON = 1446
    };

    explicit CVideoDlg(CWnd* pParent = nullptr);
    ~CVideoDlg() override;

    BOOL CreateModeless(CWnd* pParent);
    void SetMode(int mode);
    // Shows image `index` of the series: "Image n/count" and its exposure
    // time. An index outside the protocol's exposure list throws
    // std::out_of_range (the class library's invalid-argument exception).
    void ShowSeriesImage(int index);
    void SetProgressRange(int nMin, int nMax, bool bStepMode);
    void ShowRemainingTime(int ignored, int seconds);
    void SetSetupButtonState(bool bOn);
    void SetCatalogueButtonState(bool bOn);
    void ReleasePreviewButton();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // ---- Controls
    CTransparentStatic m_stImageNumber, m_stImageTime;
    CButtonST m_btnPreview, m_btnStart, m_btnSetup, m_btnCatalogue;
    CProgressCtrlST m_progress;
    CButtonST m_btnTitle, m_btnIcon;

    // ---- State
    int m_nProgressSpan = 0;
    bool m_bStepMode = false;
    std::unique_ptr<CFont> m_pFont;

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnDestroy() override;
    void PostGuarded(WPARAM command);
    // Paints the background under the two texts again and the texts over it.
    void PaintStatics();
};
