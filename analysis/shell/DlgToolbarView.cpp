#include "analysis/shell/DlgToolbarView.h"

#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "platform/ui/WindowDC.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace lanix {

IMPLEMENT_DYNAMIC(CDlgToolbarView, CBDialog)

namespace {

constexpr COLORREF kMagenta = 0xFF00FF;

bool Granted(int right)
{
    if (right < 0)
        return true;
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame && frame->CheckUserRight(right, true);
}

} // namespace

CDlgToolbarView::CDlgToolbarView() : CBDialog(IDD, nullptr, 255) {}

CDlgToolbarView::~CDlgToolbarView()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

CButtonST& CDlgToolbarView::Button(UINT id)
{
    switch (id) {
    case IDC_OPTIMAL: return m_optimal;
    case IDC_SCALE: return m_scale;
    case IDC_PRINT: return m_print;
    case IDC_ZOOM_DOWN: return m_zoomDown;
    case IDC_ZOOM_UP: return m_zoomUp;
    case IDC_DISPLAY_MW: return m_displayMw;
    case IDC_CLIPBOARD: return m_clipboard;
    case IDC_SAVE_SCREEN: return m_saveScreen;
    default: return m_polarity;
    }
}

void CDlgToolbarView::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OPTIMAL, m_optimal);
    DDX_Control(pDX, IDC_SCALE, m_scale);
    DDX_Control(pDX, IDC_PRINT, m_print);
    DDX_Control(pDX, IDC_ZOOM_DOWN, m_zoomDown);
    DDX_Control(pDX, IDC_ZOOM_UP, m_zoomUp);
    DDX_Control(pDX, IDC_DISPLAY_MW, m_displayMw);
    DDX_Control(pDX, IDC_CLIPBOARD, m_clipboard);
    DDX_Control(pDX, IDC_ZOOM, m_zoomEdit);
    DDX_Control(pDX, IDC_SAVE_SCREEN, m_saveScreen);
    DDX_Control(pDX, IDC_POLARITY, m_polarity);
    if (!pDX->m_bSaveAndValidate) {
        m_nZoom = 100;
        ShowZoom();
    }
}

void CDlgToolbarView::ShowZoom()
{
    if (m_zoomEdit.GetSafeHwnd())
        m_zoomEdit.SetWindowText(QStringLiteral("%1 %").arg(m_nZoom));
}

void CDlgToolbarView::SetShownZoom(int percent)
{
    if (percent <= 0 || percent == m_nZoom)
        return;
    m_nZoom = percent;
    ShowZoom();
}

BOOL CDlgToolbarView::CreateBar(CWnd* view, int16_t analysisType)
{
    m_pView = view;
    m_nType = analysisType;
    if (!CBDialog::Create(IDD, view))
        return FALSE;
    SetBackgroundMode(3);
    SetBackgroundBitmap(169);
    const struct
    {
        UINT id, normal, hot;
    } bitmaps[] = {{IDC_OPTIMAL, 179, 177},   {IDC_SCALE, 187, 185},     {IDC_PRINT, 191, 189},
                   {IDC_CLIPBOARD, 315, 314}, {IDC_ZOOM_UP, 197, 197},   {IDC_ZOOM_DOWN, 194, 194},
                   {IDC_POLARITY, 535, 534},  {IDC_SAVE_SCREEN, 316, 312}};
    // The kit's first bitmap is the one for the pointer over the button.
    for (const auto& b : bitmaps)
        Button(b.id).SetBitmaps(b.hot, kMagenta, b.normal, kMagenta);
    if (analysisType == 2)
        m_displayMw.SetBitmaps(359, kMagenta, 358, kMagenta);
    else if (analysisType == 7)
        m_displayMw.SetBitmaps(409, kMagenta, 410, kMagenta);
    m_saveScreen.ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgToolbarView::PlaceAtViewBottom(CWnd* view)
{
    if (!GetSafeHwnd() || !view)
        return;
    CRect client, bar;
    view->GetClientRect(&client);
    GetWindowRect(&bar);
    MoveWindow(0, client.Height() - bar.Height(), client.Width(), bar.Height());
    ShowWindow(SW_SHOW);
    LayoutButtons();
    Invalidate(TRUE);
}

void CDlgToolbarView::ShowTools(bool show, bool keepOptimalDisplay)
{
    const int cmd = show ? SW_SHOW : SW_HIDE;
    for (CWnd* w : {static_cast<CWnd*>(&m_zoomEdit), static_cast<CWnd*>(&m_zoomUp), static_cast<CWnd*>(&m_zoomDown),
                    static_cast<CWnd*>(&m_scale)})
        if (w->GetSafeHwnd())
            w->ShowWindow(cmd);
    if (!m_bMwHidden && m_displayMw.GetSafeHwnd())
        m_displayMw.ShowWindow(cmd);
    if (m_optimal.GetSafeHwnd())
        m_optimal.ShowWindow(show || keepOptimalDisplay ? SW_SHOW : SW_HIDE);
    if (m_nType == 1 && m_saveScreen.GetSafeHwnd())
        m_saveScreen.ShowWindow(SW_HIDE);
    if (!show && !keepOptimalDisplay && m_pView)
        m_pView->SendMessage(WM_TOOLBAR_OPERATION, kOpToolsHidden, 0);
    LayoutButtons();
}

void CDlgToolbarView::ShowMwButton()
{
    if (!m_displayMw.GetSafeHwnd())
        return;
    const bool shown = m_nType == 2 || m_nType == 7;
    m_displayMw.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    m_bMwHidden = !shown;
    LayoutButtons();
}

void CDlgToolbarView::HideDisplayMwButton()
{
    if (m_displayMw.GetSafeHwnd())
        m_displayMw.ShowWindow(SW_HIDE);
    m_bMwHidden = true;
    LayoutButtons();
}

void CDlgToolbarView::HidePrintButton()
{
    if (m_print.GetSafeHwnd())
        m_print.ShowWindow(SW_HIDE);
}

void CDlgToolbarView::EnableZoomEdit(bool enable)
{
    if (m_zoomEdit.GetSafeHwnd())
        m_zoomEdit.EnableWindow(enable);
}

void CDlgToolbarView::SetOptimalDisplayState(bool on)
{
    if (m_optimal.GetSafeHwnd()) {
        if (on)
            m_optimal.SetBitmaps(575, kMagenta, 575, kMagenta);
        else
            m_optimal.SetBitmaps(177, kMagenta, 179, kMagenta);
    }
}

void CDlgToolbarView::LayoutButtons()
{
    if (!GetSafeHwnd() || !m_zoomUp.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    auto rectOf = [this](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        ScreenToClient(&r);
        return r;
    };
    // The buttons' own widths, as the template made them (a narrow strip
    // narrows them below).
    if (m_templateWidths.empty())
        for (UINT id : {IDC_OPTIMAL, IDC_SCALE, IDC_PRINT, IDC_DISPLAY_MW, IDC_CLIPBOARD, IDC_SAVE_SCREEN, IDC_POLARITY})
            if (Button(id).GetSafeHwnd()) {
                m_templateWidths[id] = rectOf(Button(id)).Width();
                m_captions[id] = Button(id).GetWindowText();
            }
    // The two zoom buttons one above the other, 10 pixels from the right.
    const CRect up = rectOf(m_zoomUp), down = rectOf(m_zoomDown);
    int right = client.right - 10;
    m_zoomUp.MoveWindow(right - up.Width(), up.top, up.Width(), up.Height());
    m_zoomDown.MoveWindow(right - down.Width(), down.top, down.Width(), down.Height());
    right -= std::max(up.Width(), down.Width());
    const CRect edit = rectOf(m_zoomEdit);
    m_zoomEdit.MoveWindow(right - edit.Width(), edit.top, edit.Width(), edit.Height());
    right -= edit.Width() + 10;

    const std::pair<UINT, bool> row[] = {
        {IDC_SCALE, true},
        {IDC_OPTIMAL, m_optimal.GetSafeHwnd() != nullptr},
        {IDC_DISPLAY_MW, !m_bMwHidden},
        {IDC_CLIPBOARD, true},
        {IDC_POLARITY, true},
        // Their own visibility: the strip lays out before its window shows.
        {IDC_PRINT, m_print.GetSafeHwnd() && (m_print.GetStyle() & WS_VISIBLE)},
        {IDC_SAVE_SCREEN, m_nType == 1 || (m_saveScreen.GetSafeHwnd() && (m_saveScreen.GetStyle() & WS_VISIBLE))},
    };
    std::vector<UINT> placed;
    int widths = 0;
    for (const auto& [id, shown] : row)
        if (shown && Button(id).GetSafeHwnd()) {
            placed.push_back(id);
            widths += m_templateWidths[id];
        }
    const int count = int(placed.size());
    // Where the row is wider than the strip left of the zoom, the gaps close
    // to 2 pixels and the buttons narrow alike, so that every one stays inside.
    int gap = 10;
    int room = right;
    if (count > 0 && widths + count * gap > room)
        gap = 2;
    const int forButtons = room - count * gap;
    for (UINT id : placed) {
        int width = m_templateWidths[id];
        if (widths + count * gap > room && widths > 0)
            width = std::max(int(int64_t(width) * std::max(forButtons, 0) / widths), 8);
        CWnd& w = Button(id);
        const CRect r = rectOf(w);
        w.MoveWindow(right - width, r.top, width, r.Height());
        FitCaption(id, width);
        right -= width + gap;
    }
}

void CDlgToolbarView::FitCaption(UINT id, int width)
{
    const QString& caption = m_captions[id];
    CButtonST& button = Button(id);
    if (caption.isEmpty() || !button.GetSafeHwnd())
        return;
    CClientDC dc(&button);
    CFont* font = button.GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    // The strip is one text line high: a caption broken at its blanks
    // would lose its second line.
    const int text = dc.GetTextExtent(caption).cx;
    if (old)
        dc.SelectObject(old);
    const int picture = button.HasBitmap() ? button.GetBitmapIn().Width() + 3 : 0;
    const bool fits = width >= m_templateWidths[id] || picture + text + 6 <= width;
    if (button.GetWindowText() != (fits ? caption : QString())) {
        button.SetWindowText(fits ? caption : QString());
        button.Invalidate(TRUE);
    }
    if (QWidget* widget = button.GetWidget())
        widget->setToolTip(fits ? QString() : caption);
}

void CDlgToolbarView::Send(int right, WPARAM operation, LPARAM lParam)
{
    if (!Granted(right) || !m_pView)
        return;
    m_pView->SendMessage(WM_TOOLBAR_OPERATION, operation, lParam);
}

BOOL CDlgToolbarView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_SCALE: Send(3, kOpFitToWindow); return TRUE;
    case IDC_PRINT: Send(3, kOpPrint); return TRUE;
    case IDC_OPTIMAL: Send(3, kOpOptimalDisplay); return TRUE;
    case IDC_HELP_BAR: Send(-1, kOpHelp); return TRUE;
    case IDC_NEW_WINDOW: Send(3, kOpNewWindow); return TRUE;
    case IDC_ZOOM_UP:
        if (Granted(3) && m_nZoom + 25 <= 300) {
            m_nZoom += 25;
            ShowZoom();
            if (m_pView)
                m_pView->SendMessage(WM_TOOLBAR_OPERATION, kOpZoom, m_nZoom);
        }
        return TRUE;
    case IDC_ZOOM_DOWN:
        if (Granted(3) && m_nZoom - 25 > 24) {
            m_nZoom -= 25;
            ShowZoom();
            if (m_pView)
                m_pView->SendMessage(WM_TOOLBAR_OPERATION, kOpZoom, m_nZoom);
        }
        return TRUE;
    case IDC_CLIPBOARD: Send(3, kOpClipboard); return TRUE;
    case IDC_SAVE_SCREEN: Send(0, kOpSaveScreen); return TRUE;
    case IDC_POLARITY: {
        CRect r;
        GetWindowRect(&r);
        Send(3, kOpPolarity, r.right);
        return TRUE;
    }
    case IDC_DISPLAY_MW:
        if (!Granted(0) || !m_pView)
            return TRUE;
        if (m_nType == 2)
            m_pView->SendMessage(WM_USER + 20, 0x20000, 0x50000);
        else if (m_nType == 7)
            m_pView->SendMessage(WM_USER + 40, 0x10000, 0xD0000);
        return TRUE;
    case 57634: // copy: swallowed
        return TRUE;
    default: return CBDialog::OnCommand(wParam, lParam);
    }
}

} // namespace lanix
