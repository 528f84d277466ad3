#pragma once
// The strip of buttons along the bottom of an analysis or enhancement
// window's image pane: print, clipboard copy, screen save, polarity,
// molecular-weight display, optimal display, fit to window and the zoom with
// its two step buttons. It keeps no image state: every command becomes a
// message to the owner view (WM_USER+5 with an operation code), after the
// main frame's rights test.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "platform/ui/Controls.h"

#include <cstdint>
#include <map>

namespace lanix {

// The owner view's operations of the toolbar (wParam of WM_USER+5).
constexpr UINT WM_TOOLBAR_OPERATION = WM_USER + 5;
enum ToolbarOperation : WPARAM {
    kOpFitToWindow = 0,
    kOpPrint = 2,
    kOpOptimalDisplay = 4,
    kOpHelp = 5,
    kOpNewWindow = 6,
    kOpZoom = 7,
    kOpClipboard = 8,
    kOpSaveScreen = 9,
    kOpPolarity = 10,
    kOpToolsHidden = 11,
};

class CDlgToolbarView : public CBDialog
{
    DECLARE_DYNAMIC(CDlgToolbarView)

public:
    enum { IDD = 167 };
    enum : UINT {
        IDC_OPTIMAL = 1059,
        IDC_SCALE = 1044,
        IDC_PRINT = 1045,
        IDC_ZOOM_DOWN = 1055,
        IDC_ZOOM_UP = 1053,
        IDC_DISPLAY_MW = 1321,
        IDC_CLIPBOARD = 1331,
        IDC_ZOOM = 1091,
        IDC_SAVE_SCREEN = 1333,
        IDC_POLARITY = 1454,
        IDC_HELP_BAR = 1042,
        IDC_NEW_WINDOW = 2,
    };

    CDlgToolbarView();
    ~CDlgToolbarView() override;

    BOOL CreateBar(CWnd* view, int16_t analysisType);
    void PlaceAtViewBottom(CWnd* view);
    void ShowTools(bool show, bool keepOptimalDisplay);
    void ShowMwButton();
    void HideDisplayMwButton();
    void HidePrintButton();
    void EnableZoomEdit(bool enable);
    void SetOptimalDisplayState(bool on);
    void LayoutButtons();

    // The zoom field shows the scale the view draws its image at (in
    // fit-to-window mode the fitted one); the zoom steps go on from it.
    void SetShownZoom(int percent);
    int GetZoom() const { return m_nZoom; }
    bool IsDisplayMwHidden() const { return m_bMwHidden; }
    CButtonST& Button(UINT id);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowZoom();
    // Sends the operation to the owner when the right is granted (-1: none needed).
    void Send(int right, WPARAM operation, LPARAM lParam = 0);

    CWnd* m_pView = nullptr;
    int m_nZoom = 100;
    CButtonST m_optimal, m_scale, m_print, m_zoomDown, m_zoomUp, m_displayMw, m_clipboard;
    CEdit m_zoomEdit;
    CButtonST m_saveScreen, m_polarity;
    bool m_bMwHidden = false;
    int16_t m_nType = 0;
    // The row's buttons' template widths and captions by id, taken at the
    // first layout.
    std::map<UINT, int> m_templateWidths;
    std::map<UINT, QString> m_captions;
    // A button narrowed below its picture and one line of its caption shows
    // the picture alone, the caption as its tip.
    void FitCaption(UINT id, int width);
};

} // namespace lanix
