#include "analysis/tools/AreaDialogs.h"

#include "platform/services/Services.h"
#include "platform/ui/DocView.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CFontSizeSelectionDlg, CSingleDialog)
IMPLEMENT_DYNAMIC(CFreeFormLaneDefDlg, CSingleDialog)

namespace {
constexpr uint32_t kLabelTextColour = 545;
constexpr int kHeights[3] = {12, 14, 18};

void OpenHelp(UINT templateId)
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(HID_BASE_RESOURCE + templateId);
}
} // namespace

// ================================================================ CFontSizeSelectionDlg

void CFontSizeLabel::OnLButtonUp(UINT nFlags, CPoint point)
{
    CTransparentStatic::OnLButtonUp(nFlags, point);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), LPARAM(GetSafeHwnd()));
}

CFontSizeSelectionDlg::CFontSizeSelectionDlg(uint8_t size, CWnd* pParent) : CSingleDialog(IDD, pParent), m_nSize(size)
{
    SetTitle(LoadText(177));   // "Font size selection"
}

void CFontSizeSelectionDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDCANCEL, m_buttons[1]);
    DDX_Control(pDX, IDC_SMALL_LABEL, m_labels[0]);
    DDX_Control(pDX, IDC_MEDIUM_LABEL, m_labels[1]);
    DDX_Control(pDX, IDC_BIG_LABEL, m_labels[2]);
    CSingleDialog::DoDataExchange(pDX);
}

BOOL CFontSizeSelectionDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    SetupButtons(5);
    const int radios[3] = {IDC_SMALL, IDC_MEDIUM, IDC_BIG};
    for (int i = 0; i < 3; ++i) {
        CheckDlgButton(radios[i], m_nSize == i ? BST_CHECKED : BST_UNCHECKED);
        m_labels[size_t(i)].SetTextColor(ResourceColour(kLabelTextColour));
    }
    return TRUE;
}

BOOL CFontSizeSelectionDlg::PreTranslateMessage(MSG* pMsg)
{
    return CBDialog::PreTranslateMessage(pMsg);
}

BOOL CFontSizeSelectionDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    const auto choose = [this](uint8_t size) {
        m_nSize = size;
        EndDialog(IDOK);
        return TRUE;
    };
    if (code == BN_CLICKED) {   // a label's click comes with the same code
        switch (id) {
        case IDC_SMALL:
        case IDC_SMALL_LABEL: return choose(0);
        case IDC_MEDIUM:
        case IDC_MEDIUM_LABEL: return choose(1);
        case IDC_BIG:
        case IDC_BIG_LABEL: return choose(2);
        case IDC_HELP: OpenHelp(IDD); return TRUE;
        default: break;
        }
    }
    return CSingleDialog::OnCommand(wParam, lParam);
}

std::optional<uint8_t> FontSizeOfHeight(int height)
{
    for (uint8_t i = 0; i < 3; ++i)
        if (kHeights[i] == height)
            return i;
    return std::nullopt;
}

int HeightOfFontSize(uint8_t size) { return kHeights[size < 3 ? size : 0]; }

bool RunFontSizeSelection(int& labelHeight, CWnd* pParent, int left, int top)
{
    const std::optional<uint8_t> size = FontSizeOfHeight(labelHeight);
    if (!size)
        return false;
    CFontSizeSelectionDlg dlg(*size, pParent);
    if (left >= 0 && top >= 0)
        dlg.SetPlacement(left, top, left - 1, top - 1, true);
    if (dlg.DoModal() != IDOK)
        return false;
    const int height = HeightOfFontSize(dlg.m_nSize);
    const bool changed = height != labelHeight;
    labelHeight = height;
    return changed;
}

// ================================================================ CFreeFormLaneDefDlg

CFreeFormLaneDefDlg::CFreeFormLaneDefDlg(CWnd* pParent) : CSingleDialog(IDD, pParent)
{
    SetTitle(LoadText(302));   // "Information"
}

BOOL CFreeFormLaneDefDlg::Create(CWnd* pOwner, CWnd* pParent)
{
    m_pOwnerWnd = pOwner;
    return CDialog::Create(IDD, pParent);
}

void CFreeFormLaneDefDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_ABORT, m_buttons[1]);
    DDX_Control(pDX, IDC_VALIDATE, m_buttons[2]);
    DDX_Control(pDX, IDC_TEXT, m_text);
    CSingleDialog::DoDataExchange(pDX);
}

BOOL CFreeFormLaneDefDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    SetupButtons(3);
    // The steps stand on the dialog's dark skin: in the light text colour of
    // the function dialogs, so that they can be read.
    m_text.SetTextColor(ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON));
    m_text.SetWindowText(LoadText(359));
    return TRUE;
}

BOOL CFreeFormLaneDefDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if ((id == IDC_VALIDATE || id == IDC_ABORT) && HIWORD(wParam) == BN_CLICKED) {
        if (m_pOwnerWnd) {
            const bool validate = id == IDC_VALIDATE;
            const UINT message = m_bColony ? WM_USER + 40 : WM_USER + 30;
            const LPARAM action = m_bColony ? (validate ? 0x90000 : 0xA0000) : (validate ? 0x20000 : 0x30000);
            m_pOwnerWnd->SendMessage(message, 0x10000, action);
        }
        return TRUE;
    }
    return CSingleDialog::OnCommand(wParam, lParam);
}

// ================================================================ placement

void SetWindowRectShow(CWnd* wnd, int left, int top, int right, int bottom, bool show, bool enlarge)
{
    if (!wnd || !wnd->GetSafeHwnd())
        return;
    const int grow = enlarge ? 1 : 0;
    const int width = right - left + 8 * grow, height = bottom - top + 4 * grow;
    if (!(wnd->GetStyle() & WS_CHILD)) {
        // A window of its own stays inside the work area, as it does when it
        // opens: placed beside a page near the screen's edge it is moved in.
        RECT area{};
        oz::ScreenService().WorkArea(area);
        left = std::max(int(area.left), std::min(left, int(area.right) - width));
        top = std::max(int(area.top), std::min(top, int(area.bottom) - height));
    }
    wnd->MoveWindow(left, top, width, height);
    wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

} // namespace lanix
