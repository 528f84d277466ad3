/*
 * Passes the bar's button clicks to the image view as WM_USER+6 messages with the tool's code in
 * wParam, and shows the zoom the view reports. LayoutButtons decides which buttons are visible and
 * then calls ArrangeButtons, which places them from the right edge inwards. SetZoom and
 * EnableZoomEdit keep the zoom state that StepZoom starts from, and the view is expected to call
 * them when its zoom or fitting changes.
 */
#include "acquisition/workflow/DlgToolbarView.h"

#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TrackerKeys.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/ui/WinMessages.h"

namespace {
constexpr UINT kImageToolCommand = WM_USER + 6;
constexpr UINT kImageProcessCommand = WM_USER + 5;
constexpr UINT kCompareCommand = 32773;
constexpr int kZoomStep = 25, kLargestStep = 200;

// The buttons with their pictures (normal, pressed; 0 for none) and text heights.
struct ButtonLook
{
    int id;
    UINT normal, pressed;
    int fontHeight;
};
// Entry i describes m_buttons[i], so that array must not be longer than this table. A text height
// of 0 leaves the button the font it has.
constexpr ButtonLook kLooks[10] = {
    {CDlgToolbarView::IDC_3D, 701, 702, 13},          {CDlgToolbarView::IDC_COMPARE, 454, 453, 13},
    {CDlgToolbarView::IDC_GLP, 418, 417, 13},         {CDlgToolbarView::IDC_SAVE_SCREEN, 172, 173, 13},
    {CDlgToolbarView::IDC_PRINT, 166, 167, 13},       {CDlgToolbarView::IDC_COPY, 169, 168, 13},
    {CDlgToolbarView::IDC_AUTOFIT, 620, 164, 13},     {CDlgToolbarView::IDC_ZOOM_UP, 170, 0, 0},
    {CDlgToolbarView::IDC_ZOOM_DOWN, 171, 0, 0},      {CDlgToolbarView::IDC_IMAGE_DISPLAY, 175, 176, 12},
};

// Gives a button its pictures when the program has them. A picture is the
// button's whole face, so the caption is drawn over it rather than beside it
// (beside a face as wide as the button it would have no room at all).
void SetPictures(CButtonST& button, UINT normal, UINT pressed)
{
    if (normal == 0 || oz::res::LoadBitmapResource(normal).isNull())
        return;
    const COLORREF key = oz::toolkit::SkinColour(147);
    // A missing pressed picture is passed on as 0, so the button keeps its normal one instead of
    // losing both.
    const bool second = pressed != 0 && !oz::res::LoadBitmapResource(pressed).isNull();
    button.SetBitmaps(normal, key, second ? pressed : 0, key);
    button.SetCaptionOverFace(true);
}
} // namespace

IMPLEMENT_DYNAMIC(CDlgToolbarView, CBDialog)

CDlgToolbarView::CDlgToolbarView(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgToolbarView::~CDlgToolbarView()
{
    // Destroyed here, while the subclassed button members still exist.
    if (GetSafeHwnd())
        DestroyWindow();
}

// Null for an unknown id, and also before StyleButtons has attached the button, so callers test
// the answer.
CButtonST* CDlgToolbarView::Button(int id) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (kLooks[i].id == id)
            return m_buttons[i].get();
    return nullptr;
}

void CDlgToolbarView::StyleButtons()
{
    // Background mode 3 steps in when picture 163 could not be set.
    if (SetBackgroundBitmap(163) == 0)
        SetBackgroundMode(3);
    const COLORREF text = oz::toolkit::SkinColour(456);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        auto button = std::make_unique<CButtonST>();
        if (!SubclassDlgItem(UINT(kLooks[i].id), button.get()))
            continue;
        SetPictures(*button, kLooks[i].normal, kLooks[i].pressed);
        button->SetFlat(TRUE, FALSE);
        if (kLooks[i].fontHeight > 0)
            button->SetOwnFont(kLooks[i].fontHeight, true, false, QStringLiteral("Arial"));
        SetButtonTextColor(*button, text);
        // A control that could not be attached leaves its slot null.
        m_buttons[i] = std::move(button);
    }
}

BOOL CDlgToolbarView::CreateBar(CWnd* pView, bool)
{
    // Both are stored before Create, which already runs OnInitDialog.
    m_pView = pView;
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

BOOL CDlgToolbarView::OnInitDialog()
{
    CBDialog::OnInitDialog();
    StyleButtons();
    // Shown until the view reports its real zoom through SetZoom.
    m_zoom = 100;
    ShowZoomText();
    LayoutButtons();
    return TRUE;
}

// Lays the bar over the full width of the view, its bottom on the top edge of pAbove or, without
// one, on the view's bottom. In a view of 800 x 600 with a bar 40 high and pAbove starting at 560,
// it covers 520 to 560.
void CDlgToolbarView::PlaceInView(CWnd* pView, const CRect* pAbove)
{
    if (!pView || !GetSafeHwnd())
        return;
    CRect client, me;
    pView->GetClientRect(&client);
    GetWindowRect(&me);
    // Brought into the view's coordinates so that it can be compared with the wanted place below.
    pView->ScreenToClient(&me);
    const int bottom = (pAbove && !pAbove->IsRectEmpty()) ? pAbove->top : client.bottom;
    const CRect want(0, bottom - me.Height(), client.Width(), bottom);
    // Already in place and visible: leaving here saves a needless move and repaint.
    if (want == me && IsWindowVisible())
        return;
    SetWindowPos(nullptr, want.left, want.top, want.Width(), want.Height(),
                 SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
    // The buttons hang on the right edge, so a new width moves them all.
    ArrangeButtons();
    Invalidate();
}

void CDlgToolbarView::SetCompactMode()
{
    m_compact = 1;
    LayoutButtons();
}

// Sets the visibility for the normal or the compact form: compact shows the image display button
// and hides Compare and Copy. Safe to repeat, and does nothing before the window exists.
void CDlgToolbarView::LayoutButtons()
{
    if (!GetSafeHwnd())
        return;
    auto show = [this](int id, bool visible) {
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    };
    show(IDC_IMAGE_DISPLAY, m_compact != 0);
    show(IDC_PRINT, false);
    show(IDC_SAVE_SCREEN, false);
    show(IDC_GLP, true);
    show(IDC_COMPARE, m_compact == 0);
    show(IDC_COPY, m_compact == 0);
    if (CWnd* glp = GetDlgItem(IDC_GLP)) {
        // The caption follows m_auditMode, asked anew at each layout; with no such function set it
        // counts as off. An empty text keeps the old caption.
        const bool audit = m_auditMode && m_auditMode();
        const QString caption = oz::toolkit::LoadText(audit ? 435 : 436);
        if (!caption.isEmpty())
            glp->SetWindowText(caption);
    }
    // Comes last, since hidden buttons take no room in the row.
    ArrangeButtons();
}

void CDlgToolbarView::ArrangeButtons()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // Gives each control's present size, or zero for a missing one; arranging moves controls and
    // never resizes them.
    auto sizeOf = [this](int id) {
        CRect r;
        if (CWnd* w = GetDlgItem(id))
            w->GetWindowRect(&r);
        return r.Size();
    };
    // The two zoom steps at the right edge, one above the other.
    int right = client.right - 10;
    const CSize step = sizeOf(IDC_ZOOM_UP);
    if (CWnd* w = GetDlgItem(IDC_ZOOM_UP))
        w->MoveWindow(right - step.cx, 0, step.cx, step.cy);
    if (CWnd* w = GetDlgItem(IDC_ZOOM_DOWN))
        w->MoveWindow(right - step.cx, step.cy, step.cx, step.cy);
    right -= step.cx;
    // Listed from right to left. With a client width of 800 and zoom steps 20 wide, the row starts
    // at 770; a field 50 wide takes 720 to 770, and after a gap of 10 a button 40 wide takes 670
    // to 710.
    const int order[] = {IDC_ZOOM, IDC_AUTOFIT, IDC_IMAGE_DISPLAY, IDC_COPY, IDC_PRINT, IDC_SAVE_SCREEN, IDC_GLP, IDC_COMPARE};
    bool first = true;
    for (int id : order) {
        CWnd* w = GetDlgItem(id);
        // Tests the control's own style bit, as IsWindowVisible would also answer no while the bar
        // itself is still hidden.
        if (!w || !(w->GetStyle() & WS_VISIBLE))
            continue;
        const CSize s = sizeOf(id);
        right -= first ? 0 : 10;
        first = false;
        w->MoveWindow(right - s.cx, (client.Height() - s.cy) / 2, s.cx, s.cy);
        right -= s.cx;
    }
    if (CWnd* w = GetDlgItem(IDC_3D)) {
        const CSize s = sizeOf(IDC_3D);
        CRect copy;
        if (m_compact) {
            // In compact form Copy is hidden and was skipped by the loop, so it still lies where
            // it last stood, and the 3D button takes that place.
            if (CWnd* c = GetDlgItem(IDC_COPY)) {
                c->GetWindowRect(&copy);
                ScreenToClient(&copy);
                w->MoveWindow(copy.left, copy.top, s.cx, s.cy);
            }
        } else {
            w->MoveWindow(right - 20 - s.cx, (client.Height() - s.cy) / 2, s.cx, s.cy);
        }
    }
}

// Enabled means a free zoom, disabled a fitted image. The flag is kept even without a window, and
// the Autofit button shows the state by its picture.
void CDlgToolbarView::EnableZoomEdit(bool enable)
{
    m_zoomEditEnabled = enable;
    m_autofitBitmap = enable ? 165 : 164;
    if (CButtonST* autofit = Button(IDC_AUTOFIT))
        SetPictures(*autofit, m_autofitBitmap, 0);
    if (CWnd* w = GetSafeHwnd() ? GetDlgItem(IDC_ZOOM) : nullptr)
        w->EnableWindow(enable ? TRUE : FALSE);
}

// Takes the percentage as it comes, without rounding or limits, and sends nothing back to the
// view. A fitted image may thus show 37 %.
void CDlgToolbarView::SetZoom(bool enable, int percent)
{
    EnableZoomEdit(enable);
    m_zoom = percent;
    ShowZoomText();
}

void CDlgToolbarView::ShowZoomText()
{
    if (CWnd* w = GetSafeHwnd() ? GetDlgItem(IDC_ZOOM) : nullptr)
        w->SetWindowText(QStringLiteral("%1 %").arg(m_zoom));
}

// While on, picture 174 serves as both the normal and the pressed face, so a click does not change
// the look; off uses 175 and 176.
void CDlgToolbarView::SetImageDisplayState(bool pressed)
{
    m_imageDisplayPressed = pressed;
    if (CButtonST* button = Button(IDC_IMAGE_DISPLAY)) {
        SetPictures(*button, pressed ? 174 : 175, pressed ? 174 : 176);
        button->SetFlat(TRUE, FALSE);
        button->SetOwnFont(12, true, false, QStringLiteral("Arial"));
        SetButtonTextColor(*button, oz::toolkit::SkinColour(456));
    }
    if (CWnd* w = GetSafeHwnd() ? GetDlgItem(IDC_IMAGE_DISPLAY) : nullptr)
        w->Invalidate();
}

void CDlgToolbarView::Set3DButtonState(bool on)
{
    m_3dOn = on;
    if (CButtonST* button = Button(IDC_3D))
        SetButtonTextColor(*button, oz::toolkit::SkinColour(on ? 154 : 456));
}

BOOL CDlgToolbarView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    const int code = int(HIWORD(wParam));
    CWnd* view = m_pView ? m_pView : GetParent();
    // Answers TRUE even without a view, so each case can return it directly as handled.
    auto tool = [&](WPARAM command, LPARAM param = 0) {
        if (view)
            view->SendMessage(kImageToolCommand, command, param);
        return TRUE;
    };
    if (id == 57634)
        return TRUE;   // the edit menu's Copy does nothing while the bar has the focus
    if (code == 0 || code == BN_CLICKED) {
        switch (id) {
        case IDC_3D: return tool(13);
        case IDC_COMPARE:
            if (CWnd* top = GetTopLevelParent())
                top->PostMessage(WM_COMMAND, kCompareCommand, 0);
            return TRUE;
        case IDC_GLP: return tool(12);
        case IDC_SAVE_SCREEN: return tool(9);
        case IDC_PRINT: return tool(2);
        case IDC_COPY: return tool(8);
        case IDC_AUTOFIT: return tool(0);
        case IDC_ZOOM_UP: StepZoom(true); return TRUE;
        case IDC_ZOOM_DOWN: StepZoom(false); return TRUE;
        case IDC_IMAGE_DISPLAY: return tool(4);
        case IDC_HELP_BUTTON: return tool(5);
        // Handled here, so that Escape does not reach the base dialog's own cancel handling.
        case IDCANCEL: return tool(6);
        default: break;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

// The zoom steps through the multiples of 25 from 25 to 200; a fitted image
// first leaves its fitting (Autofit) and steps from the zoom the view shows.
void CDlgToolbarView::StepZoom(bool up)
{
    CWnd* view = m_pView ? m_pView : GetParent();
    if (!m_zoomEditEnabled) {
        // Command 0 is what the Autofit button sends. The view must free the zoom through SetZoom
        // or EnableZoomEdit before this call returns, otherwise the step is given up.
        if (view)
            view->SendMessage(kImageToolCommand, 0, 0);
        if (!m_zoomEditEnabled)
            return;
    }
    // Read only now, because the view may have just set a new value.
    int z = m_zoom;
    if (up) {
        const int next = z + kZoomStep;
        if (next > kLargestStep)
            return;
        // Rounds down to a multiple of 25 after adding the step: 100 becomes 125, and 110 becomes
        // 135 and then 125. At 200 the check above ends the climb.
        z = next / kZoomStep * kZoomStep;
    } else {
        if (z - kZoomStep <= 24)
            return;
        // An uneven zoom drops to the multiple below it, 110 to 100; an even one goes a full step,
        // 100 to 75. The check above lets 50 go to 25 and stops at 25.
        z = z % kZoomStep != 0 ? z / kZoomStep * kZoomStep : z - kZoomStep;
    }
    m_zoom = z;
    ShowZoomText();
    // Command 7 carries the new percentage, which the bar already shows by then.
    if (view)
        view->SendMessage(kImageToolCommand, 7, LPARAM(z));
}

// The space bar presses nothing; the arrows move the image's area tracker.
BOOL CDlgToolbarView::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        if (pMsg->wParam == VK_SPACE)
            return TRUE;
    }
    // Gets every message except the swallowed space key, and the message goes on to the base class
    // afterwards.
    oz::toolkit::PostTrackerMoveForKey(*pMsg, GetParent(), kImageProcessCommand);
    return CBDialog::PreTranslateMessage(pMsg);
}
