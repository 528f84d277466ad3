#include "analysis/shell/SelectFunction.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/shell/DeleteTemplate.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "platform/resources/Resources.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CSelectFunction, CBDialog)

namespace {

struct SFunctionButton
{
    UINT id;
    uint8_t code;  // the current function it belongs to
    WPARAM mode;   // the mode it asks for
    int right;
    UINT icon;
};

// In the order of the panel's members.
constexpr SFunctionButton kFunctions[6] = {
    {CSelectFunction::IDC_MOLECULAR_WEIGHT, CSelectFunction::MolecularWeight, 2, 0, 307},
    {CSelectFunction::IDC_COLONIES, CSelectFunction::Colonies, 7, 0, 310},
    {CSelectFunction::IDC_ENHANCEMENT, CSelectFunction::Enhancement, 1, 3, 309},
    {CSelectFunction::IDC_OD_LANES, CSelectFunction::OdLanes, 3, 0, 311},
    {CSelectFunction::IDC_OD_FREE_FORM, CSelectFunction::OdFreeForm, 4, 0, 306},
    {CSelectFunction::IDC_OD_GRID, CSelectFunction::OdGrid, 5, 0, 308},
};

constexpr COLORREF kMagenta = 0xFF00FF;
constexpr UINT kTextColour = 451;
constexpr int kIconBox = 22;

void PostToMainFrame(WPARAM mode, LPARAM lParam)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (CMainFrame* frame = app ? app->GetMainFrame() : nullptr)
        frame->PostMessage(WM_ANALYSIS_MODE, mode, lParam);
}

bool RightGranted(int right)
{
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame && frame->CheckUserRight(right, true);
}

} // namespace

CSelectFunction::CSelectFunction(CWnd* pParent) : CBDialog(IDD, pParent, 255)
{
    SetBackgroundColors(oz::toolkit::SkinColour(448), oz::toolkit::SkinColour(458), false);
}

CSelectFunction::~CSelectFunction()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CSelectFunction::Create(CWnd* pParent) { return CBDialog::Create(IDD, pParent); }

void CSelectFunction::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 2, m_close);
    DDX_Control(pDX, IDC_HELP_BUTTON, m_help);
    DDX_Control(pDX, IDC_LOAD_TEMPLATE, m_loadTemplate);
    DDX_Control(pDX, IDC_RESET_TEMPLATES, m_resetTemplates);
    for (size_t i = 0; i < m_functions.size(); ++i)
        DDX_Control(pDX, int(kFunctions[i].id), m_functions[i]);
}

BOOL CSelectFunction::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBandBitmaps(292, 293, 291, 290);
    StyleButtons();
    LayoutButtons();
    return TRUE;
}

void CSelectFunction::StyleButtons()
{
    const COLORREF text = oz::toolkit::SkinColour(kTextColour);
    auto colours = [text](CButtonST& button) {
        for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            button.SetColor(i, text, FALSE);
    };
    for (size_t i = 0; i < m_functions.size(); ++i) {
        CButtonST& button = m_functions[i];
        if (!button.GetSafeHwnd())
            continue;
        // The face bitmaps (the kit's first one is for the pointer over the
        // button: 305 hot, 304 otherwise), the caption over the face and the
        // function's picture at its left.
        button.SetBitmaps(305, kMagenta, 304, kMagenta);
        button.SetCaptionOverFace(true);
        button.SetOverlayIcon(oz::res::LoadIconResource(kFunctions[i].icon), kIconBox, kIconBox);
        colours(button);
    }
    for (CButtonST* button : {&m_close, &m_help, &m_loadTemplate, &m_resetTemplates})
        if (button->GetSafeHwnd())
            colours(*button);
}

void CSelectFunction::SetOwnerActive(bool active)
{
    if (m_bOwnerActive == active)
        return;
    m_bOwnerActive = active;
    LayoutButtons();
}

void CSelectFunction::LayoutButtons()
{
    if (!GetSafeHwnd() || !m_close.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // The bands of the skinned background: without band bitmaps, a top band
    // of 8 pixels and a bottom band of the small buttons' height.
    CRect small;
    m_close.GetWindowRect(&small);
    const int left = GetLeftPieceWidth();
    const int topBand = 8;
    const int bottomTop = client.bottom - small.Height() - 3;
    auto size = [](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        return r;
    };
    int y = topBand + 10;
    for (int row = 0; row < 2; ++row) {
        int x = left + 5;
        int rowHeight = 0;
        for (int col = 0; col < 3; ++col) {
            CButtonST& button = m_functions[size_t(row * 3 + col)];
            const CRect r = size(button);
            button.MoveWindow(x, y, r.Width(), r.Height());
            x += r.Width() + 15;
            rowHeight = std::max(rowHeight, r.Height());
        }
        y += rowHeight + 15;
    }
    const int bandHeight = client.bottom - 1 - (bottomTop + 2);
    const CRect closeRect = size(m_close), helpRect = size(m_help);
    m_close.MoveWindow(client.right - 2 - closeRect.Width(), bottomTop + 2, closeRect.Width(), bandHeight);
    m_help.MoveWindow(client.right - 2 - closeRect.Width() - helpRect.Width(), bottomTop + 2, helpRect.Width(),
                      bandHeight);
    const CRect reset = size(m_resetTemplates), load = size(m_loadTemplate);
    m_resetTemplates.MoveWindow(10, bottomTop + 2, reset.Width(), bandHeight);
    m_loadTemplate.MoveWindow(10, bottomTop + 2 - bandHeight - 2, load.Width(), bandHeight);
    const int show = m_bOwnerActive || m_bHover ? SW_SHOW : SW_HIDE;
    for (CButtonST* button : {&m_close, &m_help, &m_loadTemplate, &m_resetTemplates})
        ShowWindowIfChanged(button, show);
}

BOOL CSelectFunction::OnEraseBkgnd(CDC* pDC)
{
    const BOOL painted = CBDialog::OnEraseBkgnd(pDC);
    return painted;
}

void CSelectFunction::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bHover) {
        m_bHover = true;
        LayoutButtons();
        Invalidate(TRUE);
    }
    CBDialog::OnMouseMove(nFlags, point);
}

void CSelectFunction::ShowDialog(int nCmdShow) { ShowWindowIfChanged(this, nCmdShow); }

bool CSelectFunction::ActionOf(UINT id, SAction& action) const
{
    for (const SFunctionButton& f : kFunctions)
        if (f.id == id) {
            action = m_nCurrent == f.code ? CloseAction() : SAction{f.mode, 0, f.right};
            action.right = f.right;
            return true;
        }
    if (id == IDC_LOAD_TEMPLATE) {
        action = SAction{6, 0, 0};
        return true;
    }
    if (id == 2) {
        action = CloseAction();
        action.right = -1;
        return true;
    }
    return false;
}

CSelectFunction::SAction CSelectFunction::CloseAction() const
{
    if (m_nCurrent == None)
        return {0, 0, -1};
    return {0, m_nCurrent == Enhancement ? 1 : 2, -1};
}

void CSelectFunction::Close()
{
    const SAction close = CloseAction();
    PostToMainFrame(close.mode, close.lParam);
    ShowDialog(SW_HIDE);
}

BOOL CSelectFunction::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == ID_REFRESH_FONT) {
        Invalidate(TRUE);
        UpdateWindow();
        return TRUE;
    }
    if (id == IDC_HELP_BUTTON) {
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(103);
        return TRUE;
    }
    if (id == IDC_RESET_TEMPLATES) {
        if (RightGranted(0)) {
            CDeleteTemplate dialog(this);
            dialog.DoModal();
        }
        return TRUE;
    }
    SAction action;
    if (!ActionOf(id, action))
        return CBDialog::OnCommand(wParam, lParam);
    // The right is asked at the click: the panel may be older than the session.
    if (action.right >= 0 && !RightGranted(action.right))
        return TRUE;
    const bool closes = id == 2 || (action.mode == 0 && id != IDC_LOAD_TEMPLATE);
    if (closes)
        Close();
    else
        PostToMainFrame(action.mode, action.lParam);
    return TRUE;
}

} // namespace lanix
