#include "platform/ui/PrintPreview.h"

#include "platform/gdi/PrinterDC.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/DocView.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/WindowDC.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPreviewDpi = 96;
constexpr int kButtonRow = 34;   // the button row above the page
constexpr int kButtonWidth = 96, kButtonHeight = 24, kGap = 6;

CPreviewView* g_active = nullptr;

int Pixels(int mm) { return int(std::lround(mm * kPreviewDpi / 25.4)); }

} // namespace

// A printer context on the preview's page picture: it answers the paper's
// measures at the preview's resolution and draws into the printable area.
class CPreviewView::CPreviewDC : public CDC
{
public:
    explicit CPreviewDC(const PrinterPaper& paper)
    {
        DeviceInfo info;
        info.technology = DT_RASPRINTER;
        info.logPixelsX = info.logPixelsY = kPreviewDpi;
        info.paperWidth = Pixels(std::clamp(paper.widthMm, 10, 2000));
        info.paperHeight = Pixels(std::clamp(paper.heightMm, 10, 2000));
        info.offsetX = info.offsetY =
            Pixels(std::clamp(paper.marginMm, 0, std::min(paper.widthMm, paper.heightMm) / 4));
        info.horzRes = std::max(1, info.paperWidth - 2 * info.offsetX);
        info.vertRes = std::max(1, info.paperHeight - 2 * info.offsetY);
        SetDeviceInfo(info);
        SetPrinting(true);
        m_paper = QImage(info.paperWidth, info.paperHeight, QImage::Format_RGB32);
    }
    ~CPreviewDC() override { DetachSurface(); }

    // A blank sheet, drawn on inside its printable edge.
    void BeginPage()
    {
        DetachSurface();
        m_paper.fill(0xFFFFFFFFu);
        const DeviceInfo& d = GetDeviceInfo();
        AttachSurface(&m_paper, {d.offsetX, d.offsetY}, {d.horzRes, d.vertRes});
    }
    const QImage& FinishPage()
    {
        DetachSurface();
        return m_paper;
    }
    CRect PrintableArea() const
    {
        const DeviceInfo& d = GetDeviceInfo();
        return CRect(0, 0, d.horzRes, d.vertRes);
    }

private:
    QImage m_paper;
};

// The tool-bar dialog: its commands and notifications go to the preview;
// Enter and Escape do not end it.
class CPreviewView::CPreviewBar : public CDialog
{
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (CWnd* preview = GetParent())
            preview->SendMessage(WM_COMMAND, wParam, lParam);
        return TRUE;
    }

protected:
    void OnOK() override {}
    void OnCancel() override {}
};

CPreviewView::CPreviewView() = default;

CPreviewView::~CPreviewView()
{
    if (g_active == this)
        g_active = nullptr;
}

CPreviewView* CPreviewView::Active()
{
    return g_active;
}

CDC* CPreviewView::GetPreviewDC() const
{
    return m_pPreviewDC.get();
}

BOOL CPreviewView::Start(CView* printView, std::unique_ptr<CPrintInfo> info, const PrinterPaper& paper)
{
    return Start(printView, std::move(info), paper, 0);
}

BOOL CPreviewView::Start(CView* printView, std::unique_ptr<CPrintInfo> info, const PrinterPaper& paper,
                         UINT toolBarTemplate)
{
    if (!printView || !info || g_active || GetSafeHwnd())
        return FALSE;
    m_nMaxPages = std::clamp(info->m_nNumPreviewPages, 1u, 2u);
    m_nPages = 1;
    m_pPrintView = printView;
    m_hPrintView = printView->GetSafeHwnd();
    m_pPreviewInfo = std::move(info);
    m_pPreviewDC = std::make_unique<CPreviewDC>(paper);
    m_nCurrentPage = m_pPreviewInfo->GetMinPage();

    // Over the view's frame, which waits disabled until the preview ends.
    CWnd* owner = printView->GetTopLevelParent();
    CRect rc(0, 0, 900, 1000);
    if (owner)
        owner->GetWindowRect(&rc);
    if (owner && owner->IsWindowEnabled()) {
        owner->EnableWindow(FALSE);
        m_hDisabledOwner = owner->GetSafeHwnd();
    }
    if (!CreateEx(0, QStringLiteral("PrintPreview"), m_pPreviewInfo->m_strTitle,
                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, rc.left, rc.top, std::max(400, rc.Width()),
                  std::max(300, rc.Height()), owner, 0)) {
        if (m_hDisabledOwner)
            owner->EnableWindow(TRUE);
        m_hDisabledOwner = nullptr;
        return FALSE;
    }
    g_active = this;
    if (toolBarTemplate) {
        auto bar = std::make_unique<CPreviewBar>();
        if (!bar->Create(toolBarTemplate, this)) {
            m_bKeepObject = true;   // the caller deletes this object
            DestroyWindow();
            return FALSE;
        }
        bar->ShowWindow(SW_SHOW);
        m_pToolBar = std::move(bar);
    } else {
        const CRect button(0, 0, kButtonWidth, kButtonHeight);
        m_print.Create(QStringLiteral("&Print..."), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, button, this,
                       AFX_ID_PREVIEW_PRINT);
        m_prev.Create(QStringLiteral("Pre&v Page"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, button, this,
                      AFX_ID_PREVIEW_PREV);
        m_next.Create(QStringLiteral("&Next Page"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, button, this,
                      AFX_ID_PREVIEW_NEXT);
        m_close.Create(QStringLiteral("&Close"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, button, this,
                       AFX_ID_PREVIEW_CLOSE);
    }
    LayoutButtons();

    m_pPreviewInfo->m_rectDraw = m_pPreviewDC->PrintableArea();
    printView->OnBeginPrinting(m_pPreviewDC.get(), m_pPreviewInfo.get());
    RenderPage();
    ShowWindow(SW_SHOW);
    OnActivateView(TRUE, printView, printView);
    return TRUE;
}

void CPreviewView::OnActivateView(BOOL, CView*, CView*)
{
    UpdateToolBar();
}

void CPreviewView::UpdateToolBar()
{
    if (m_pToolBar && m_pToolBar->GetSafeHwnd())
        m_pToolBar->UpdateDialogControls(this, FALSE);
}

void CPreviewView::SetPagesShown(UINT pages)
{
    pages = std::clamp(pages, 1u, m_nMaxPages);
    if (pages == m_nPages)
        return;
    m_nPages = pages;
    RenderPage();
}

void CPreviewView::SetZoom(int state)
{
    state = std::clamp(state, 0, 2);
    if (state == m_nZoomState)
        return;
    m_nZoomState = state;
    UpdateToolBar();
    Invalidate(TRUE);
}

void CPreviewView::RenderPage()
{
    CView* view = CWnd::FromHandle(m_hPrintView) == m_pPrintView ? m_pPrintView : nullptr;
    if (!view)
        return;
    m_pPreviewDC->BeginPage();
    m_pPreviewInfo->m_nCurPage = m_nCurrentPage;
    m_pPreviewInfo->m_bContinuePrinting = TRUE;
    m_pPreviewInfo->m_rectDraw = m_pPreviewDC->PrintableArea();
    view->OnPrepareDC(m_pPreviewDC.get(), m_pPreviewInfo.get());
    if (m_pPreviewInfo->m_bContinuePrinting)
        view->OnPrint(m_pPreviewDC.get(), m_pPreviewInfo.get());
    m_page = m_pPreviewDC->FinishPage().copy();
    m_second = QImage();
    const bool second = m_nPages == 2 && m_nCurrentPage < m_pPreviewInfo->GetMaxPage();
    if (second) {
        m_pPreviewDC->BeginPage();
        m_pPreviewInfo->m_nCurPage = m_nCurrentPage + 1;
        m_pPreviewInfo->m_bContinuePrinting = TRUE;
        m_pPreviewInfo->m_rectDraw = m_pPreviewDC->PrintableArea();
        view->OnPrepareDC(m_pPreviewDC.get(), m_pPreviewInfo.get());
        if (m_pPreviewInfo->m_bContinuePrinting)
            view->OnPrint(m_pPreviewDC.get(), m_pPreviewInfo.get());
        m_second = m_pPreviewDC->FinishPage().copy();
        m_pPreviewInfo->m_nCurPage = m_nCurrentPage;
    }
    const UINT last = m_nCurrentPage + (second ? 1 : 0);
    if (m_prev.GetSafeHwnd())
        m_prev.EnableWindow(m_nCurrentPage > m_pPreviewInfo->GetMinPage());
    if (m_next.GetSafeHwnd())
        m_next.EnableWindow(last < m_pPreviewInfo->GetMaxPage());
    if (m_pToolBar && m_pToolBar->GetSafeHwnd()) {
        if (CWnd* prev = m_pToolBar->GetDlgItem(AFX_ID_PREVIEW_PREV))
            prev->EnableWindow(m_nCurrentPage > m_pPreviewInfo->GetMinPage());
        if (CWnd* next = m_pToolBar->GetDlgItem(AFX_ID_PREVIEW_NEXT))
            next->EnableWindow(last < m_pPreviewInfo->GetMaxPage());
    }
    UpdateToolBar();
    Invalidate(TRUE);
}

void CPreviewView::ShowPage(UINT page)
{
    if (!m_pPreviewInfo || page < m_pPreviewInfo->GetMinPage() || page > m_pPreviewInfo->GetMaxPage() ||
        page == m_nCurrentPage)
        return;
    m_nCurrentPage = page;
    RenderPage();
}

void CPreviewView::LayoutButtons()
{
    if (m_pToolBar && m_pToolBar->GetSafeHwnd()) {
        CRect client, bar;
        GetClientRect(&client);
        m_pToolBar->GetWindowRect(&bar);
        m_pToolBar->MoveWindow(0, 0, std::max(client.Width(), bar.Width()), bar.Height());
        return;
    }
    int x = kGap;
    for (CButton* b : {&m_print, &m_prev, &m_next, &m_close}) {
        if (b->GetSafeHwnd())
            b->MoveWindow(x, (kButtonRow - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
        x += kButtonWidth + kGap;
    }
}

CRect CPreviewView::PageArea() const
{
    CRect client;
    GetClientRect(&client);
    client.top += BarHeight();
    client.DeflateRect(12, 12);
    if (m_page.isNull() || client.Width() <= 0 || client.Height() <= 0)
        return CRect();
    // The whole sheets, as large as fit, centred; zoomed in steps of 1.5.
    const int sheets = m_second.isNull() ? 1 : 2;
    const int across = sheets * m_page.width() + (sheets - 1) * 12;
    double scale = std::min(double(client.Width()) / across, double(client.Height()) / m_page.height());
    scale *= std::pow(1.5, m_nZoomState);
    const int w = std::max(1, int(m_page.width() * scale)), h = std::max(1, int(m_page.height() * scale));
    const int all = sheets * w + (sheets - 1) * 12;
    const int x = client.left + (client.Width() - all) / 2, y = client.top + (client.Height() - h) / 2;
    return CRect(x, y, x + w, y + h);
}

int CPreviewView::BarHeight() const
{
    if (m_pToolBar && m_pToolBar->GetSafeHwnd()) {
        CRect bar;
        m_pToolBar->GetWindowRect(&bar);
        return bar.Height();
    }
    return kButtonRow;
}

void CPreviewView::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(128, 128, 128));
    CRect bar = client;
    bar.bottom = BarHeight();
    dc.FillSolidRect(&bar, GetSysColor(COLOR_BTNFACE));
    const CRect page = PageArea();
    if (page.IsRectEmpty())
        return;
    for (const QImage* sheet : {&m_page, &m_second}) {
        if (sheet->isNull())
            continue;
        const int dx = sheet == &m_page ? 0 : page.Width() + 12;
        const CRect shadow(page.left + dx + 4, page.top + 4, page.right + dx + 4, page.bottom + 4);
        dc.FillSolidRect(&shadow, RGB(64, 64, 64));
        if (QPainter* painter = dc.GetPainter()) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(QRect(page.left + dx, page.top, page.Width(), page.Height()), *sheet);
        }
    }
}

void CPreviewView::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    LayoutButtons();
    Invalidate(TRUE);
}

BOOL CPreviewView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case AFX_ID_PREVIEW_CLOSE: ClosePreview(); return TRUE;
    case AFX_ID_PREVIEW_PRINT: PrintAndClose(); return TRUE;
    case AFX_ID_PREVIEW_NEXT: ShowPage(m_nCurrentPage + 1); return TRUE;
    case AFX_ID_PREVIEW_PREV: ShowPage(m_nCurrentPage - 1); return TRUE;
    case AFX_ID_PREVIEW_NUMPAGE: SetPagesShown(m_nPages == 1 ? 2 : 1); return TRUE;
    case AFX_ID_PREVIEW_ZOOMIN: SetZoom(m_nZoomState + 1); return TRUE;
    case AFX_ID_PREVIEW_ZOOMOUT: SetZoom(m_nZoomState - 1); return TRUE;
    default: {
        const HWND self = GetSafeHwnd();
        const BOOL done = CWnd::OnCommand(wParam, lParam);
        if (self && CWnd::FromHandle(self) == this)
            UpdateToolBar();
        return done;
    }
    }
}

void CPreviewView::OnClose()
{
    ClosePreview();
}

void CPreviewView::ClosePreview()
{
    End(false);
}

void CPreviewView::PrintAndClose()
{
    End(true);
}

void CPreviewView::End(bool thenPrint)
{
    if (m_bEnding)
        return;
    m_bEnding = true;
    const HWND viewHandle = m_hPrintView;
    CView* view = CWnd::FromHandle(viewHandle) == m_pPrintView ? m_pPrintView : nullptr;
    // The view ends the job and the preview goes (with this object).
    if (view)
        view->OnEndPrintPreview(m_pPreviewDC.get(), m_pPreviewInfo.get(), CPoint(0, 0), this);
    else
        DestroyWindow();
    // The print command goes the way a menu's does: through the main window
    // to the active view (whoever catches it first decides), the view just
    // previewed made the active one of its frame first, so that it is the
    // view printed and not another pane of the frame.
    if (thenPrint) {
        if (CView* still = dynamic_cast<CView*>(CWnd::FromHandle(viewHandle)))
            if (CFrameWnd* frame = still->GetParentFrame(); frame && frame->GetActiveView() != still)
                frame->SetActiveView(still);
        CWnd* target = AfxGetMainWnd();
        if (!target)
            if (CWnd* still = CWnd::FromHandle(viewHandle))
                target = still->GetTopLevelParent() ? still->GetTopLevelParent() : still;
        if (target)
            target->SendMessage(WM_COMMAND, MAKEWPARAM(int(ID_FILE_PRINT), 0), 0);
    }
}

void CPreviewView::PostNcDestroy()
{
    if (CWnd* owner = CWnd::FromHandle(m_hDisabledOwner))
        owner->EnableWindow(TRUE);
    if (g_active == this)
        g_active = nullptr;
    if (!m_bKeepObject)
        delete this;
}

// ---------------------------------------------------------------- CView's side

void CView::OnFilePrintPreview()
{
    (void)oz::DoPrintPreview(this, 0, {});
}

BOOL oz::DoPrintPreview(CView* view, UINT toolBarTemplate, const std::function<CPreviewView*()>& makeView)
{
    if (!view || CPreviewView::Active())
        return FALSE;
    auto info = std::make_unique<CPrintInfo>();
    info->m_bPreview = TRUE;
    // Up to two pages side by side where the preview has the switch; the
    // view's OnPreparePrinting may keep it to one.
    if (toolBarTemplate)
        info->m_nNumPreviewPages = 2;
    if (CDocument* doc = view->GetDocument())
        info->m_strTitle = doc->GetTitle();
    if (!view->OnPreparePrinting(info.get()))
        return FALSE;
    PrinterPaper paper;
    if (!oz::PrinterService().GetDefaultPaper(paper))
        return FALSE;
    CPreviewView* preview = makeView ? makeView() : new CPreviewView;
    if (!preview)
        return FALSE;
    if (!preview->Start(view, std::move(info), paper, toolBarTemplate)) {
        delete preview;   // no window is left: nothing began
        return FALSE;
    }
    return TRUE;
}

void CView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT, CPreviewView* pView)
{
    OnEndPrinting(pDC, pInfo);
    if (pView && pView->GetSafeHwnd())
        pView->DestroyWindow();
}
