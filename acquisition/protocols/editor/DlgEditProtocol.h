#pragma once
// The protocol editor: the modal window in which the user edits one
// application, either a single-image protocol (saved as a .prt file) or a
// multiple-image protocol (a .mrt file). A column of page buttons on the
// left, the pages on the right; a working copy that the pages edit in place
// and a reference copy that tells whether a save is needed. On "Save" the
// working copy goes to the application.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "acquisition/protocols/editor/MetaConfigPages.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"

#include <array>

class CDlgEditProtocol : public CBDialog
{
    DECLARE_DYNAMIC(CDlgEditProtocol)

public:
    static constexpr UINT IDD = 222;
    enum : int {
        IDC_LOAD = 1057, IDC_DEFAULTS = 1058, IDC_SAVE_AS = 1059, IDC_HELP_BUTTON = 1244, IDC_TITLE = 1234,
        IDC_PAGE_SIMPLIFIED = 1113, IDC_PAGE_EXPOSURE = 1112, IDC_PAGE_LIVE = 1248, IDC_PAGE_DISPLAY = 1245,
        IDC_PAGE_PRINT = 1246, IDC_PAGE_GENERAL = 1235, IDC_PAGE_PROCESS = 1236,
    };

    // Single-image mode on a copy of the source (null: defaults).
    explicit CDlgEditProtocol(const CAcqProtocol* source, CWnd* pParent = nullptr);
    // Multiple-image mode on a copy of the source.
    explicit CDlgEditProtocol(const CMetaProtocol* source, CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;

    // ---- What the pages and callers use
    void ShowAdvancedExposure(bool toggle);
    void ShowPage(int page);
    void RefreshPages(bool quiet);
    bool IsSingleImage() const { return m_bSingleImage; }
    CAcqProtocol& GetWorkingProtocol() { return m_working; }
    const CAcqProtocol& GetReferenceProtocol() const { return m_reference; }
    CMetaProtocol& GetWorkingMeta() { return m_workingMeta; }
    const CMetaProtocol& GetReferenceMeta() const { return m_referenceMeta; }
    int GetSavedListIndex() const { return m_nSavedIndex; }
    // The page shown (-1: none yet).
    int GetCurrentPage() const { return m_nPage; }
    CRect GetPageRect() const { return m_pageRect; }
    // The title as the title box draws it (cut to fit).
    QString FitTitle(CDC* pDC, int width) const;

    CConfig_Simplified& Simplified() { return m_simplified; }
    CConfig_Exposure& Exposure() { return m_exposure; }
    CConfigLive& Live() { return m_live; }
    CConfig_Display& Display() { return m_display; }
    CConfig_Print& Print() { return m_print; }
    CConfig_General& General() { return m_general; }
    CConfig_Process& Process() { return m_process; }
    CMetaConfig_Protocol& MetaImages() { return m_metaImages; }
    CMetaConfig_PostProcess& MetaPostProcess() { return m_metaPostProcess; }

    // ---- Commands (public for the function panel and tests)
    void OnLoad();
    void OnDefaults();
    void OnOK() override;
    void OnCancel() override;
    void OnSaveAsButton();
    bool SaveToCurrentFile();
    bool SaveAs();
    bool FilterDefinitionWarning();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    bool IsDenied() const;
    bool WriteWorking(const QString& path);
    void Register(const QString& path);
    QString FilterText() const;
    QString AskPath(bool open);
    CWnd* PageWindow(int page);
    int ButtonOfPage(int page) const;
    void RunSwitchOperations();

    int32_t m_nSavedIndex = 0;
    bool m_bSingleImage = true;
    CAcqProtocol m_working;
    CAcqProtocol m_reference;
    CMetaProtocol m_workingMeta;
    CMetaProtocol m_referenceMeta;
    CRect m_pageRect{0, 0, 0, 0};
    std::array<CButtonST, 7> m_pageButtons;
    COLORREF m_titleBack = 0;
    COLORREF m_titleText = 0;
    CConfig_Exposure m_exposure;
    CConfigLive m_live;
    CConfig_Display m_display;
    CConfig_Print m_print;
    CConfig_General m_general;
    CConfig_Process m_process;
    CConfig_Simplified m_simplified;
    CMetaConfig_Protocol m_metaImages;
    CMetaConfig_PostProcess m_metaPostProcess;
    int m_nPage = -1;
};
