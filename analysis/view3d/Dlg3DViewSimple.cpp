/*
 * Runs a window that fills itself with an OpenGL child view and lays a row of buttons and combo
 * boxes over its bottom edge. The mode, 0 to 2, decides where the window is placed, which controls
 * appear and what can be saved. Copying, printing and saving a bitmap first hide the controls,
 * then do their work from a timer tick. Copying and saving bring the controls back themselves,
 * while printing leaves that to EndPrinting. The view may be missing if its creation failed, so
 * its users test the pointer first.
 */
#include "analysis/view3d/Dlg3DViewSimple.h"

#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/view3d/KDOpenGlView.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/DialogDefs.h"

#include <QFileInfo>

namespace lanix {

IMPLEMENT_DYNAMIC(CDlg3DViewSimple, CDialog)

namespace {
// The combo box is filled in this order, and its index also picks the factor in OnZoomChosen, so
// the two tables must change together, along with the bounds written as 7 and 6.
constexpr int kZooms[] = {75, 100, 125, 150, 200, 300, 400};
constexpr UINT_PTR kCaptureTimer = 1;
// The push buttons' picture, its magenta key, and their text colour.
constexpr UINT kButtonBitmap = 320;
constexpr COLORREF kButtonKey = RGB(255, 0, 255);
constexpr uint32_t kDarkButtonFace = 472;   // the background of the image views
// Paired by index with m_buttons in DoDataExchange, so it needs an entry for each button there.
constexpr int kPushButtons[] = {CDlg3DViewSimple::IDC_SAVE, CDlg3DViewSimple::IDC_COPY, CDlg3DViewSimple::IDC_PRINT,
                                CDlg3DViewSimple::IDC_PALETTE};
} // namespace

// With nothing selected the tip is emptied, so an old text doesn't linger.
void CTipComboBox::RefreshTip()
{
    if (QWidget* widget = GetWidget())
        widget->setToolTip(GetCurSel() >= 0 ? GetLBText(GetCurSel()) : QString());
}

CDlg3DViewSimple::CDlg3DViewSimple(int analysisType, CWnd* owner)
    : CDialog(IDD, owner), m_analysisType(analysisType), m_pOwner(owner)
{
}

// The view pointer is cleared before anything is destroyed, so messages arriving meanwhile find no
// view. A view with a window must go through DestroyWindow, as deleting it too would free it
// twice; only one without a window is deleted directly.
CDlg3DViewSimple::~CDlg3DViewSimple()
{
    if (m_captureTimer && GetSafeHwnd())
        KillTimer(m_captureTimer);
    CKDOpenGlView* view = m_pView;
    m_pView = nullptr;
    if (view && view->GetSafeHwnd())
        view->DestroyWindow();   // the view deletes itself with its window
    else
        delete view;
    if (GetSafeHwnd())
        DestroyWindow();
}

// The window takes 45% of the frame's width and of its height below the caption, with 5% margins.
// For a frame of 1000 by 820 and a caption of 20 it is 450 by 360: mode 0 puts it at (275, 420),
// centred at the bottom, mode 1 at (500, 60), top right, and mode 2 at (50, 60), top left.
CRect CDlg3DViewSimple::Placement(int mode, const RECT& frame, int caption)
{
    const int l = frame.left, t = frame.top, r = frame.right, b = frame.bottom, c = caption;
    const int w = (r - l) * 90 / 200, h = (b - t - c) * 90 / 200;
    int left = 0, top = t + c + (b - t - c) * 5 / 100;
    if (mode == 0) {
        left = l + (r - l - w) / 2;
        top = b - (b - t - c) * 5 / 100 - h;
    } else if (mode == 1) {
        left = r - (r - l) * 5 / 100 - w;
    } else {
        left = l + (r - l) * 5 / 100;
    }
    return CRect(left, top, left + w, top + h);
}

// The -1 for a percentage outside the table doubles as "no selection" for the combo box.
int CDlg3DViewSimple::ZoomIndex(int percent)
{
    for (int i = 0; i < 7; ++i)
        if (kZooms[i] == percent)
            return i;
    return -1;
}

QString CDlg3DViewSimple::SaveFilter(int mode)
{
    return LoadText(mode == 2 ? 396 : 296);
}

// Replaces the owner given to the constructor; the close and print notices go to this window from
// then on.
BOOL CDlg3DViewSimple::Create(CWnd* ownerView)
{
    m_pOwner = ownerView;
    return CDialog::Create(IDD, ownerView);
}

void CDlg3DViewSimple::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TYPE, m_type);
    DDX_Control(pDX, IDC_ZOOM, m_zoom);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        DDX_Control(pDX, kPushButtons[i], m_buttons[i]);
    // The exchange can run many times, so the test keeps a view that already exists.
    if (!m_pView) {
        // The view is made with the first exchange; the window stays hidden until placed.
        m_pView = new CKDOpenGlView;
        if (!m_pView->CreateChild(this, CRect(0, 0, 10, 10))) {
            delete m_pView;
            m_pView = nullptr;
        } else {
            // Both callbacks capture this dialog, so the view must not outlive it.
            m_pView->SetLaneSelection([this](int lane) { return IsLaneSelected(lane); });
            m_pView->SetDisplayHigh([this] { return GetOwnerDisplayHigh(); });
        }
    }
}

BOOL CDlg3DViewSimple::OnInitDialog()
{
    // The base call runs the first data exchange, which attaches the controls and makes the view;
    // everything below needs both.
    CDialog::OnInitDialog();
    if (oz::toolkit::DialogScaling())
        m_scaler.Scale(nullptr, this, IDD, 96.0);
    const COLORREF text = ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON);
    for (CButtonST& button : m_buttons) {
        button.SetBitmaps(kButtonBitmap, kButtonKey);
        button.SetFlat(TRUE, FALSE);
        for (int state : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            button.SetColor(state, text, FALSE);
        // The buttons stand on the view's dark ground: the white text reads on
        // the dark face of the image backgrounds rather than the light system face.
        for (int state : {CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_FOCUS})
            button.SetColor(state, ResourceColour(kDarkButtonFace), FALSE);
    }
    m_type.ResetContent();
    // The position in this list is the chart quantity given to the view, so the order matters:
    // entry 228 is quantity 1 and 227 is quantity 2.
    for (uint32_t entry : {225u, 228u, 227u})
        m_type.AddString(LoadText(entry));
    m_type.RefreshTip();
    m_zoom.ResetContent();
    for (int z : kZooms)
        m_zoom.AddString(QStringLiteral("%1%").arg(z));
    m_zoom.SetCurSel(m_pView ? ZoomIndex(m_pView->GetZoomPercent()) : -1);
    return TRUE;
}

void CDlg3DViewSimple::Setup(int mode, const QString& title, CAnalyse* analyse, CDib* image, const RECT* mainFrame)
{
    m_mode = std::clamp(mode, 0, 2);
    SetWindowText(title);
    if (m_pView) {
        // Mode 1 draws with the working palette, which is loaded into the view's own table before
        // the document is set.
        if (m_mode == 1) {
            CDlg_PseudoColor palette(0, 255, false, nullptr);
            palette.LoadWorkingDesign(false, -1);
            palette.GetColorTable(m_pView->ColourTable().data(), false);
        }
        m_pView->SetFamily(uint8_t(m_mode));
        m_pView->SetDocument(analyse, image);
    }
    if (mainFrame) {
        const CRect place = Placement(m_mode, *mainFrame, GetSystemMetrics(SM_CYCAPTION));
        MoveWindow(place.left, place.top, place.Width(), place.Height());
        // Moving to an unchanged size need not send WM_SIZE, yet a new mode shows other controls,
        // so the layout is asked for here as well.
        Layout();
        ShowWindow(SW_SHOW);
    } else {
        RedrawView();
    }
}

// Setting the selection from code sends no CBN_SELCHANGE, so the view and the tip are updated here
// directly.
void CDlg3DViewSimple::SetDisplayType(int type)
{
    if (m_pView)
        m_pView->SetChartQuantity(uint8_t(std::clamp(type, 0, 2)));
    m_type.SetCurSel(type);
    m_type.RefreshTip();
}

void CDlg3DViewSimple::RedrawView()
{
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView->Invalidate(FALSE);
}

// The view renders while the window is still on screen; only then is the window hidden and the
// page drawn. EndPrinting must follow to undo this.
void CDlg3DViewSimple::PrintView(CDC* pDC, void*)
{
    m_hideButtons = true;
    Layout();
    if (m_pView)
        m_pView->RenderNow();
    ShowWindow(SW_HIDE);
    DrawView(pDC);
}

void CDlg3DViewSimple::DrawView(CDC* pDC)
{
    if (m_pView && pDC)
        m_pView->PrintToPage(pDC);
}

// Also ends the hiding begun by StartCapture for a print. A window the user closed meanwhile stays
// hidden.
void CDlg3DViewSimple::EndPrinting()
{
    m_hideButtons = false;
    Layout();
    if (!m_closed)
        ShowWindow(SW_SHOW);
}

// Places the controls from right to left along the bottom edge. With an edge of 2 and a frame of 4
// the gap is 7, so in a client 400 wide a control of width 30 starts at 363 and the next one ends
// at 356.
void CDlg3DViewSimple::Layout()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView->MoveWindow(0, 0, client.Width(), client.Height());
    const int edgeX = GetSystemMetrics(SM_CXEDGE), edgeY = GetSystemMetrics(SM_CYEDGE);
    const int frameX = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
    const int gap = edgeX + frameX + 1;
    struct Item { int id; bool shown; };
    const Item items[] = {{IDC_PALETTE, m_mode == 1}, {IDC_TYPE, m_mode == 0}, {IDC_PRINT, true},
                          {IDC_COPY, true}, {IDC_SAVE, true}, {IDC_ZOOM, m_mode == 1}};
    int right = client.right - gap;
    for (const Item& item : items) {
        CWnd* w = GetDlgItem(item.id);
        if (!w)
            continue;
        const bool visible = item.shown && !m_hideButtons;
        // A control foreign to the mode is skipped and takes no room. One hidden only for a
        // capture is still placed, so it returns to its right position.
        if (!item.shown || m_hideButtons) {
            w->ShowWindow(SW_HIDE);
            if (!item.shown)
                continue;
        }
        CRect r;
        w->GetWindowRect(&r);
        const int bottom = client.bottom - edgeY - frameY;
        w->MoveWindow(right - r.Width(), bottom - r.Height(), r.Width(), r.Height());
        // Raised above the view, a sibling window that covers the whole client area.
        w->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (visible)
            w->ShowWindow(SW_SHOW);
        right -= r.Width() + gap;
    }
}

void CDlg3DViewSimple::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    Layout();
}

// The view's window goes down with this one and deletes the view, so the pointer would dangle.
void CDlg3DViewSimple::OnDestroy()
{
    m_pView = nullptr;
    CDialog::OnDestroy();
}

// Only hides the window and posts a notice; destroying it is left to the owner.
void CDlg3DViewSimple::OnClose()
{
    m_closed = true;
    ShowWindow(SW_HIDE);
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->PostMessage(NotifyMessage(), CloseWParam(), CloseLParam());
}

// The work waits for a timer tick so that the message loop can run after the controls are hidden.
// The action is 0 to print, 1 to copy and 2 to save a bitmap.
void CDlg3DViewSimple::StartCapture(int action)
{
    m_hideButtons = true;
    Layout();
    m_pendingAction = action;
    m_captureTimer = SetTimer(kCaptureTimer, 0);
}

void CDlg3DViewSimple::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kCaptureTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    // The print button stands for the whole row because it is shown in every mode. Returning here
    // leaves the timer running, so the next tick tries again.
    CWnd* print = GetDlgItem(IDC_PRINT);
    if (print && (print->GetStyle() & WS_VISIBLE))
        return;   // the buttons are not hidden yet
    // The timer and the pending action are cleared before the work starts, so one request is
    // carried out once even if messages are handled during it.
    KillTimer(kCaptureTimer);
    m_captureTimer = 0;
    const int action = m_pendingAction;
    m_pendingAction = -1;
    if (!m_pView)
        return;
    switch (action) {
    case 0:
        if (m_pOwner)
            m_pOwner->PostMessage(WM_USER + 5, 3, m_mode);
        return;   // the buttons come back at the end of printing
    case 1: m_pView->RenderAndRaise(); break;
    case 2: m_pView->RenderAfterDelay(m_bmpPath); break;
    default: break;
    }
    m_hideButtons = false;
    Layout();
}

void CDlg3DViewSimple::OnSave()
{
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = SaveFilter(m_mode);
    request.filterIndex = 1;
    request.defaultExt = QStringLiteral("Bmp");
    request.flags = oz::OFN_OVERWRITEPROMPT;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return;
    const QString path = answer.paths.front();
    const QString suffix = QFileInfo(path).suffix();
    // The suffix of the chosen name decides, not the filter picked. Values are exported at once,
    // as they need no picture; a bitmap keeps its path in m_bmpPath until the tick.
    if (suffix.compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0 && m_mode == 2) {
        if (m_pView)
            m_pView->ExportValues(path);
    } else if (suffix.compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0) {
        m_bmpPath = path;
        StartCapture(2);
    }
}

void CDlg3DViewSimple::OnCopy()
{
    StartCapture(1);
}

void CDlg3DViewSimple::OnPrint()
{
    StartCapture(0);
}

void CDlg3DViewSimple::OnPalette()
{
    if (!m_pView || m_mode != 1)
        return;
    int low = 0, high = 255;
    m_pView->GetGreyRange(low, high);
    // A copy taken before the dialog opens lets a cancel put the colours back, whatever changed in
    // the table meanwhile.
    const oz::view3d::ColourTable kept = m_pView->ColourTable();
    CDlg_PseudoColor palette(low, high, false, this);
    palette.SetNotifyWindow(this);
    if (palette.DoModal() == IDOK) {
        palette.GetColorTable(m_pView->ColourTable().data(), false);
    } else {
        m_pView->ColourTable() = kept;
    }
    m_pView->SceneChanged();
}

void CDlg3DViewSimple::OnZoomChosen(int index)
{
    // Same order as kZooms: index 3 is listed as 150% and gives 1.5. An index of -1, for no
    // selection, is refused below.
    static constexpr float kFactors[] = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 4.0f};
    if (!m_pView || index < 0 || index > 6)
        return;
    m_pView->SetZoom(kFactors[index]);
    m_pView->SceneChanged();
}

void CDlg3DViewSimple::OnTypeChosen(int index)
{
    if (m_pView && index >= 0 && index <= 2)
        m_pView->SetChartQuantity(uint8_t(index));
    m_type.RefreshTip();
}

// Other combo box notices, such as opening the list, are taken as handled without any effect; only
// a changed selection acts.
BOOL CDlg3DViewSimple::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDC_SAVE: OnSave(); return TRUE;
    case IDC_COPY: OnCopy(); return TRUE;
    case IDC_PRINT: OnPrint(); return TRUE;
    case IDC_PALETTE: OnPalette(); return TRUE;
    case IDC_ZOOM:
        if (code == int(CBN_SELCHANGE))
            OnZoomChosen(m_zoom.GetCurSel());
        return TRUE;
    case IDC_TYPE:
        if (code == int(CBN_SELCHANGE))
            OnTypeChosen(m_type.GetCurSel());
        return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

} // namespace lanix
