#pragma once
// The image tool bar: the strip of buttons under the image of an image view
// (3-D, compare, GLP, save screen, print, copy, autofit, the zoom field with
// its two step buttons, image display). Every button becomes an image tool
// command to the view; the view tells the bar its zoom and button states.
#include "acquisition/ui/BaseDialog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CButtonST;

class CDlgToolbarView : public CBDialog
{
    DECLARE_DYNAMIC(CDlgToolbarView)

public:
    static constexpr UINT IDD = 158;
    static constexpr int IDC_3D = 1245, IDC_COMPARE = 1244, IDC_GLP = 1057, IDC_SAVE_SCREEN = 1092,
                         IDC_PRINT = 1093, IDC_COPY = 1094, IDC_AUTOFIT = 1091, IDC_ZOOM = 1088,
                         IDC_ZOOM_UP = 1089, IDC_ZOOM_DOWN = 1090, IDC_IMAGE_DISPLAY = 1086, IDC_HELP_BUTTON = 1087;

    explicit CDlgToolbarView(CWnd* pParent = nullptr);
    ~CDlgToolbarView() override;
    // Whether the 21 CFR Part 11 mode is on (the GLP button then reads text 435).
    void SetAuditModeQuery(std::function<bool()> query) { m_auditMode = std::move(query); }

    // Creates the bar as a child of the view (the flag is not used).
    BOOL CreateBar(CWnd* pView, bool unused = false);
    // Spans the view's client width, its bottom on the top of the given
    // rectangle (the client bottom when none or empty); moves only when its
    // place changed.
    void PlaceInView(CWnd* pView, const CRect* pAbove = nullptr);
    void SetCompactMode();
    void LayoutButtons();
    void ArrangeButtons();
    // Enables the zoom field (the Autofit button then shows bitmap 165, else 164).
    void EnableZoomEdit(bool enable);
    // EnableZoomEdit, then shows the percent as "%d %".
    void SetZoom(bool enable, int percent);
    void SetImageDisplayState(bool pressed);
    void Set3DButtonState(bool on);

    int GetZoom() const { return m_zoom; }
    bool IsCompact() const { return m_compact != 0; }
    bool IsZoomEditEnabled() const { return m_zoomEditEnabled; }
    UINT GetAutofitBitmap() const { return m_autofitBitmap; }
    bool GetImageDisplayState() const { return m_imageDisplayPressed; }
    bool Get3DButtonState() const { return m_3dOn; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The zoom step buttons: multiples of 25 from 25 to 200.
    void StepZoom(bool up);

protected:
    void ShowZoomText();
    CButtonST* Button(int id) const;
    void StyleButtons();

    CWnd* m_pView = nullptr;
    uint8_t m_compact = 0;
    int m_zoom = 100;
    int m_hideSaveScreen = 0;
    bool m_zoomEditEnabled = true;
    UINT m_autofitBitmap = 165;
    bool m_imageDisplayPressed = false;
    bool m_3dOn = false;
    std::function<bool()> m_auditMode;
    std::array<std::unique_ptr<CButtonST>, 10> m_buttons;
};
