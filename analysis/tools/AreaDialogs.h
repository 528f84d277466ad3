#pragma once
// Two small dialogs of the analysis steps: the choice of the label font size
// of a molecular-weight analysis, and the instruction window shown while the
// user draws a free-form area on the image (optical density or colony
// counting), whose two buttons end the drawing. Also the placement helper of
// the result-pane dialogs and the function panel.
#include "analysis/app/SkinnedDialog.h"

#include <cstdint>
#include <optional>

namespace lanix {

// A label drawn on the skin that reports a click to its dialog as its own command.
class CFontSizeLabel : public CTransparentStatic
{
protected:
    void OnLButtonUp(UINT nFlags, CPoint point) override;
};

class CFontSizeSelectionDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CFontSizeSelectionDlg)

public:
    static constexpr UINT IDD = 267;
    static constexpr int IDC_SMALL = 1206, IDC_MEDIUM = 1207, IDC_BIG = 1208, IDC_SMALL_LABEL = 1521,
                         IDC_MEDIUM_LABEL = 1522, IDC_BIG_LABEL = 1523, IDC_HELP = 1191;

    // size: 0 small, 1 medium, 2 big.
    CFontSizeSelectionDlg(uint8_t size, CWnd* pParent);

    // The chosen size, read after the dialog ended.
    uint8_t m_nSize;

    BOOL OnInitDialog() override;
    // Escape cancels here: the standard dialog key handling.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::array<CFontSizeLabel, 3> m_labels;
};

// The label font heights of the three sizes: 12, 14, 18.
std::optional<uint8_t> FontSizeOfHeight(int height);
int HeightOfFontSize(uint8_t size);

// What the molecular-weight step handler does with the dialog: a height of
// 12, 14 or 18 opens it (placed at left, top when left is not negative) with
// that size checked; on OK the height becomes the chosen size's. Any other
// height opens nothing. True when the height changed.
bool RunFontSizeSelection(int& labelHeight, CWnd* pParent, int left = -1, int top = -1);

class CFreeFormLaneDefDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CFreeFormLaneDefDlg)

public:
    static constexpr UINT IDD = 403;
    static constexpr int IDC_ABORT = 1384, IDC_VALIDATE = 1385, IDC_TEXT = 1046;

    explicit CFreeFormLaneDefDlg(CWnd* pParent);
    // 1: a colony-counting analysis; 0: optical density.
    void SetColonyMode(uint8_t flag) { m_bColony = flag; }
    // Remembers the owner that gets the reports and creates the modeless window.
    BOOL Create(CWnd* pOwner, CWnd* pParent);

    CWnd* m_pOwnerWnd = nullptr;
    uint8_t m_bColony = 0;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CTransparentStatic m_text;
};

// Places the window at left, top with width right - left and height
// bottom - top (8 and 4 pixels more when enlarge is set) and shows or hides it;
// a top-level window is moved inside the work area.
void SetWindowRectShow(CWnd* wnd, int left, int top, int right, int bottom, bool show, bool enlarge);

} // namespace lanix
