#pragma once
// The analysis program's skinned dialog base and small controls: the skinned
// dialog CSingleDialog (a frame of five bitmaps with a bold caption, up to
// three standard buttons, a stored placement, dragged by any point), the
// information window CInfoDialog built on it, and the program's own group box
// and coloured button. The base dialog of the toolkit is the same family: the
// analysis program's variant hooks into it, it is not a copy.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/gdi/Bitmap.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace lanix {

// The analysis program's numbered texts and colours.
QString LoadText(uint32_t number);
COLORREF ResourceColour(uint32_t number);
constexpr uint32_t DEF_COLOR_NAVIG_BUTTON = 475, DEF_TEXT_COLOR_DLG_FUNC_BUTTON = 477;

class CSingleDialog : public CBDialog
{
    DECLARE_DYNAMIC(CSingleDialog)

public:
    CSingleDialog(UINT nIDTemplate, CWnd* pParent);

    void SetTitle(const QString& text) { m_caption = text; }
    QString GetTitle() const { return m_caption; }
    void StyleButton(CButtonST& button);
    // Bit 1: style button 2; bit 2: style button 3; bit 4: button 1 is the close button.
    void SetupButtons(int flags);
    void SetPlacement(int left, int top, int right, int bottom, bool anchor);
    void DisableSkin() { m_drawSkin = false; }
    void SetRightEdgeBitmap(UINT id);
    void ReleaseBitmaps();
    bool IsLayoutDone() const { return !m_layoutPending; }
    void ApplyPlacement();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    std::array<CButtonST, 3> m_buttons;   // close, button 2, button 3

    // The help button every skinned dialog may carry.
    static constexpr int IDC_HELP = 1191;
    // Whether the program has help to show; the application tells it at its
    // start (without it, help is taken to be there). A dialog's help button
    // reads "?" and is hidden while there is no help.
    static void SetHelpAvailable(std::function<bool()> available);

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PlaceButtonsBySkin(const CRect& client);
    // Puts a button on the close button's row just left of it (where the
    // skin's own place for the button would cover the dialog's controls).
    void PlaceLeftOfClose(CWnd& button);
    // The size the dialog's own controls take, with their margin.
    CSize ContentSize() const;
    // The visible controls of the template but the skin's buttons, each with its client rectangle.
    std::vector<std::pair<CWnd*, CRect>> TemplateControls() const;
    // Fits the controls into a dialog of the height by shortening its list
    // boxes (they scroll) and lifting what stands below their new end; false
    // (nothing changed) when the dialog has no list to shorten or they
    // cannot be.
    bool FitControlsToHeight(int height);

    // centre, left edge, right edge, top band, bottom band
    std::array<CBitmap, 5> m_skin;
    bool m_layoutPending = true;
    bool m_skinned = true;
    bool m_drawSkin = true;
    QString m_caption;
    int m_placeWidth = 0, m_placeHeight = 0;
    bool m_anchor = false;
    int m_placeX = -1, m_placeY = -1;
};

class CInfoDialog : public CSingleDialog
{
    DECLARE_DYNAMIC(CInfoDialog)

public:
    static constexpr UINT IDD = 331;
    static constexpr int IDC_CLOSE = 1087, IDC_CANCEL = 1436, IDC_TEXT = 1046;

    CInfoDialog(int analysisType, CWnd* pParent);
    BOOL Create(CWnd* pOwner, CWnd* pParent);
    void RefreshText();

    uint8_t m_mode = 0;
    CWnd* m_pOwnerWnd = nullptr;
    UINT m_targetMessage = 0;
    int m_group = 0;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CTransparentButton m_text;
};

class CTransparentGroupBox : public CButton
{
    DECLARE_DYNAMIC(CTransparentGroupBox)

public:
    CTransparentGroupBox();
    void SetTextColour(COLORREF colour) { m_captionColour = colour; }
    void PreSubclassWindow() override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

    COLORREF m_captionColour, m_frameColour, m_highlightColour;
    CFont m_font;
    LOGFONT m_logFont;
    QString m_text;
};

class CKDButton : public CButtonST
{
    DECLARE_DYNAMIC(CKDButton)

public:
    void SetBackColor(COLORREF colour);
};

// The step key of an analysis step dialog: the step number in the high 16
// bits, the template id in the low 16 bits.
constexpr uint32_t GetStepKey(uint16_t step, uint16_t templateId) { return (uint32_t(step) << 16) | templateId; }
// The three extra buttons of a step dialog: hidden, given the background
// bitmaps 429 and 428 and the icons 417, 416, 415, coloured and shown again.
void ResetExtraButtons(std::array<CButtonST*, 3> buttons);
// The login button of the function panel: shown with "Log in" or "Log out"
// while the audit mode is on, hidden otherwise; the panel is redrawn at once.
void UpdateLoginButton(CWnd& panel, CButton& button, bool auditMode, bool loggedIn);

} // namespace lanix
