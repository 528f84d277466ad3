/*
 * Shows a row of picture buttons, highlights the one belonging to the current capture mode and
 * turns clicks into function codes for the parent window. One constant table ties each button's
 * id, bitmaps, mode and code together, and its row number is also the button's index in m_buttons.
 * Create makes the window, then styles the buttons and sets them side by side; SetMode later only
 * styles them again. Clicks are sent to the parent at once, while tracker keys are posted to the
 * active image view.
 */
#include "acquisition/document/ToolBarCaptureDlg.h"

#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TrackerKeys.h"

IMPLEMENT_DYNAMIC(CToolBarCaptureDlg, CBDialog)

namespace {

// One button's fixed data. Mode and code are separate numberings and neither follows the row: the
// Auto button is row 1 but has mode 3 and sends code 4.
struct SButtonRow
{
    UINT id;
    UINT plainBitmap;
    UINT highlightBitmap;
    int mode;       // the capture mode that highlights it
    WPARAM code;    // the function code it sends
};

// The order matters: home must stay first, since RefreshButtons and LayoutButtons treat index 0
// apart and start their loops at 1.
constexpr SButtonRow kRows[CToolBarCaptureDlg::kButtonCount] = {
    {CToolBarCaptureDlg::IDC_HOME, 204, 209, 0, 2},
    {CToolBarCaptureDlg::IDC_AUTO, 205, 208, 3, 4},
    {CToolBarCaptureDlg::IDC_MANUAL, 206, 210, 1, 3},
    {CToolBarCaptureDlg::IDC_SERIAL, 207, 211, 2, 5},
    {CToolBarCaptureDlg::IDC_STORE, 722, 720, 4, 26},
};

constexpr UINT kTransparentColour = 147, kTextColour = 456;

} // namespace

// Only stores the mode; it becomes visible when Create styles the buttons.
CToolBarCaptureDlg::CToolBarCaptureDlg(uint8_t mode, CWnd* pParent) : CBDialog(IDD, pParent, 220), m_nMode(mode) {}

CToolBarCaptureDlg::~CToolBarCaptureDlg()
{
    // Done in the destructor body because the button members still exist here; they are destroyed
    // after it.
    if (GetSafeHwnd())
        DestroyWindow();
}

WPARAM CToolBarCaptureDlg::CodeOf(UINT id)
{
    for (const SButtonRow& row : kRows)
        if (row.id == id)
            return row.code;
    // OnCommand takes 0 as "not one of these buttons", so no row may use 0 as its code.
    return 0;
}

int CToolBarCaptureDlg::ModeOf(UINT id)
{
    for (const SButtonRow& row : kRows)
        if (row.id == id)
            return row.mode;
    // Unlike the codes, mode 0 is a real one (home), so an unknown id needs a negative answer.
    return -1;
}

BOOL CToolBarCaptureDlg::Create(CWnd* pParent)
{
    if (!CBDialog::Create(IDD, pParent))
        return FALSE;
    SetBackgroundMode(0);
    SetBackgroundBitmap(585);
    // Styling comes before the layout because it sizes each button to its content, and the layout
    // adds up those widths.
    RefreshButtons();
    LayoutButtons();
    return TRUE;
}

void CToolBarCaptureDlg::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    for (int i = 0; i < kButtonCount; ++i)
        DDX_Control(pDX, int(kRows[i].id), m_buttons[size_t(i)]);
}

void CToolBarCaptureDlg::SetMode(uint8_t mode)
{
    m_nMode = mode;
    // Harmless before Create: without a window RefreshButtons returns at once and the stored mode
    // is used later.
    RefreshButtons();
}

void CToolBarCaptureDlg::StyleButton(int index)
{
    CButtonST& button = m_buttons[size_t(index)];
    if (!button.GetSafeHwnd())
        return;
    const SButtonRow& row = kRows[index];
    const bool highlighted = row.mode == int(m_nMode);
    const UINT bitmap = highlighted ? row.highlightBitmap : row.plainBitmap;
    const COLORREF key = oz::toolkit::SkinColour(kTransparentColour);
    // The same bitmap serves with the mouse over the button and away from it, so only the mode
    // changes the picture.
    button.SetBitmaps(bitmap, key, bitmap, key);
    // Must precede the move below, which reads the button's new height.
    button.SizeToContent();
    button.SetCaptionOverFace(true);
    button.SetCaptionOffset(-7);   // 7 pixels below the centre
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(i, oz::toolkit::SkinColour(kTextColour), FALSE);
    // The current mode's caption is one pixel larger than the others, bold.
    button.SetOwnFont(highlighted ? 12 : 11, true, false, QStringLiteral("Arial"));
    button.SetNoBorder(true);
    button.SetTransparentBackground(true);
    // Keeps its x; its bottom on the bar's bottom edge.
    CRect rc, client;
    button.GetWindowRect(&rc);
    ScreenToClient(&rc);
    GetClientRect(&client);
    // With a client bottom of 60 and a button 45 high the top becomes 15. Keeping the x preserves
    // the places given by LayoutButtons when the mode changes.
    button.MoveWindow(rc.left, client.bottom - rc.Height(), rc.Width(), rc.Height());
    button.Invalidate(TRUE);
}

void CToolBarCaptureDlg::RefreshButtons()
{
    if (!GetSafeHwnd())
        return;
    for (int i = 0; i < kButtonCount; ++i)
        StyleButton(i);
    if (!oz::acqview::Facade().IsCameraReady())
        for (int i = 1; i < kButtonCount; ++i)
            ShowWindowIfChanged(&m_buttons[size_t(i)], SW_HIDE);
}

void CToolBarCaptureDlg::LayoutButtons()
{
    CButtonST& home = m_buttons[0];
    if (!home.GetSafeHwnd())
        return;
    CRect homeRect;
    home.GetWindowRect(&homeRect);
    // Home is hidden but still measured, since its bottom edge is the line on which the other
    // buttons stand.
    ScreenToClient(&homeRect);
    home.ShowWindow(SW_HIDE);
    int x = 1;
    for (int i = 1; i < kButtonCount; ++i) {
        CButtonST& button = m_buttons[size_t(i)];
        if (!button.GetSafeHwnd())
            continue;
        CRect rc;
        button.GetWindowRect(&rc);
        button.MoveWindow(x, homeRect.bottom - rc.Height(), rc.Width(), rc.Height());
        // Buttons touch without a gap: widths of 50 and 60 put the first three at 1, 51 and 111. A
        // hidden button still takes its width; one without a window takes none.
        x += rc.Width();
    }
}

BOOL CToolBarCaptureDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED)
        if (const WPARAM code = CodeOf(id)) {
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_PANEL_FUNCTION, code, 0);
            // A known button's click counts as handled even when there is no parent to receive the
            // code.
            return TRUE;
        }
    return CBDialog::OnCommand(wParam, lParam);
}

BOOL CToolBarCaptureDlg::PreTranslateMessage(MSG* pMsg)
{
    // A negative direction means the key moves no tracker. A key that does is still passed on to
    // the base class after the post.
    if (oz::toolkit::TrackerDirectionOfKey(*pMsg) >= 0)
        oz::toolkit::PostTrackerMoveForKey(*pMsg, ImageFrameHost().GetActiveImageView(), WM_IMAGE_PROCESS_COMMAND);
    return CBDialog::PreTranslateMessage(pMsg);
}
