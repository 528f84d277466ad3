#pragma once
// The grey-level pop-up that the image view opens over its image: the
// display range, gamma and palette options of the shown image. It keeps the
// values the view gives it until its selector exists, and passes every
// request of the selector on to the view (WM_USER+4 and WM_USER+5).
#include "acquisition/ui/BaseDialog.h"

#include <cstdint>
#include <functional>
#include <memory>

class CSelectGreyLevelDlg;

class CDlgSelGreyLevel : public CBDialog
{
    DECLARE_DYNAMIC(CDlgSelGreyLevel)

public:
    static constexpr UINT IDD = 156;
    static constexpr int IDC_FRAME = 1077;

    explicit CDlgSelGreyLevel(CWnd* pParent = nullptr);
    ~CDlgSelGreyLevel() override;

    // Creates the pop-up without an explicit parent window.
    BOOL Create();
    void SetView(CWnd* pView) { m_pView = pView; }
    // The view's image tool bar, on whose top edge the pop-up stands.
    void SetToolbarWindow(CWnd* pToolbar) { m_pToolbar = pToolbar; }
    void SetBackgroundColor(COLORREF colour);
    void ShowInverseButton(bool show);
    void SetOptionMode(uint8_t mode);
    // The image's own colour table number, given to the control at its creation.
    void SetDefaultPalette(int palette) { m_defaultPalette = palette; }
    // Whether the image's display differs from its stored values ("Default *").
    void SetDisplayChangedQuery(std::function<bool()> query);
    CSelectGreyLevelDlg* GetControl() const { return m_pControl.get(); }
    void SetPaletteState(int palette, bool saturation, bool inverse, bool clarity);
    void SetFullScale(int fullScale);
    void SetDisplayRange(int minimum, int maximum, int imageMinimum, int imageMaximum, float gamma,
                         bool saturation, bool inverse, bool clarity);
    void GetRange(int& minimum, int& maximum) const;
    float GetGamma() const;
    // Right-aligned on the tool bar, 640 pixels wide, its bottom on the tool
    // bar's top edge moved down by the extra pixels (28 at creation).
    void Layout(int extraPixels);
    void FadeForMouse(int alpha);

    // The depth in bits of a full scale: 8, 10, 12, 16, else 14.
    static int DepthOfFullScale(int fullScale);
    int GetFullScale() const { return m_fullScale; }
    int GetDepth() const { return DepthOfFullScale(m_fullScale); }
    int GetPalette() const { return m_palette; }
    bool IsInverseButtonShown() const { return m_showInverse != 0; }
    COLORREF GetBackgroundColour() const { return m_backgroundColour; }

    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    static constexpr int kWidth = 640;

    CWnd* m_pView = nullptr;
    CWnd* m_pToolbar = nullptr;
    int m_defaultPalette = 1;
    COLORREF m_backgroundColour = RGB(4, 4, 4);
    COLORREF m_textColour = RGB(15, 89, 180);
    std::unique_ptr<CSelectGreyLevelDlg> m_pControl;
    std::function<bool()> m_displayChanged;
    int m_fullScale = 255;
    int m_minimum = 0, m_maximum = 255;
    int m_imageMinimum = -1, m_imageMaximum = -1;
    float m_gamma = 1.0f;
    int m_palette = 1;
    uint8_t m_optionMode = 0;
    uint8_t m_showInverse = 1;
    bool m_saturation = false, m_inverse = false, m_clarity = false;
};
