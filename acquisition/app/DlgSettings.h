#pragma once
// The settings window: a header, five tab buttons and one of five pages
// (general, language, filter installation, lens calibration, audit mode).
// "Save" hands what the pages collected to the application object; the
// lens-calibration tab asks for the access code every time.
#include "acquisition/app/SettingsPages.h"
#include "acquisition/ui/ButtonST.h"

#include <array>
#include <functional>

class CTessaroApp;

class CDlgSettings : public CBDialog
{
    DECLARE_DYNAMIC(CDlgSettings)

public:
    static constexpr UINT IDD = 440, IDC_HEADER = 1234, IDC_TAB_GENERAL = 1235, IDC_TAB_LANGUAGE = 1236,
                          IDC_TAB_FILTERS = 1237, IDC_TAB_LENS = 1240, IDC_TAB_CFR21 = 1238, IDC_HELP_BUTTON = 1241;

    explicit CDlgSettings(CWnd* pParent = nullptr);

    void UpdateLensCalibration(bool completed, int endIndex);
    bool IsFastCalibration() const { return m_lensPage.m_bFast; }
    bool IsConversionScreenCalibration() const { return m_lensPage.m_bConversionScreen; }
    // Ctrl+Alt+F on the filter page: back to the former filter management.
    void OnFilterManagementHotKey();
    // The page shown (its tab button's id; 0 before the window opens).
    UINT GetCurrentTab() const { return m_nCurrentTab; }
    CDialog* GetPage(UINT tabId);

    bool m_bCalibrationBusy = false;
    bool m_bFilterUpgrade = false;
    CRect m_rcPages;
    CSettings_General m_generalPage;
    CSettings_Language m_languagePage;
    CSettings_Filters m_filterPage;
    CSettings_LensCalibration m_lensPage;
    CSettings_CFR21 m_cfr21Page;
    // The access-code prompt (tests answer it); the default runs CDlgPassword.
    std::function<bool()> m_askAccessCode;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void ShowTab(UINT tabId);
    void OnLensTab();

    UINT m_nCurrentTab = 0;
    std::array<CButtonST, 5> m_tabButtons;
};
