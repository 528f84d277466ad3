#pragma once
// The settings window: a header, five tab buttons and one of five pages
// (general, language, filter installation, lens calibration, audit mode).
// "Save" hands what the pages collected to the application object; the
// lens-calibration tab asks for the access code every time.
#include "acquisition/app/FilterList.h"
#include "platform/ui/Dialog.h"

#include <functional>

class CTessaroApp;

class CSettings_General : public CDialog
{
public:
    CSettings_General() : CDialog(251) {}
    int m_nDpiChoice = 1;   // 1: 300 dots per inch, 2: 600
};

class CSettings_Language : public CDialog
{
public:
    CSettings_Language() : CDialog(252) {}
};

class CSettings_Filters : public CDialog
{
public:
    CSettings_Filters() : CDialog(253) {}
    // "Reset to factory settings": the factory list in the id form.
    void OnResetFactory();
    bool m_bFilterUpgrade = false;
    CListFilter m_workingList;
};

class CSettings_LensCalibration : public CDialog
{
public:
    CSettings_LensCalibration() : CDialog(254) {}
    // The end of an autofocus run of the image view.
    void OnAutofocusDone(bool completed, int endIndex)
    {
        m_bLastCompleted = completed;
        m_nLastEndIndex = endIndex;
    }
    bool m_bConversionScreen = false;
    bool m_bFast = false;
    bool m_bLastCompleted = false;
    int m_nLastEndIndex = -1;
};

class CSettings_CFR21 : public CDialog
{
public:
    static constexpr UINT IDC_ACTIVE = 1392;
    CSettings_CFR21() : CDialog(255) {}
    void SetState(bool active, const QString& folder);
    bool GetState(QString& folder) const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool m_bActive = false;
    QString m_strFolder;
};

class CDlgSettings : public CDialog
{
    DECLARE_DYNAMIC(CDlgSettings)

public:
    static constexpr UINT IDD = 440, IDC_HEADER = 1234, IDC_TAB_GENERAL = 1235, IDC_TAB_LANGUAGE = 1236,
                          IDC_TAB_FILTERS = 1237, IDC_TAB_LENS = 1240, IDC_TAB_CFR21 = 1238, IDC_HELP_BUTTON = 1241;

    explicit CDlgSettings(CWnd* pParent = nullptr);

    void UpdateLensCalibration(bool completed, int endIndex);
    bool IsFastCalibration() const { return m_lensPage.m_bFast; }
    bool IsConversionScreenCalibration() const { return m_lensPage.m_bConversionScreen; }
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
    void ShowTab(UINT tabId);
    void OnLensTab();

    UINT m_nCurrentTab = 0;
};
