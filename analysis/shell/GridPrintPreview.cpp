/*
 * Lets a page count typed into the preview's tool bar change how the result grid is laid out. An
 * edit change starts or restarts one timer; when it fires, the count goes into the document, the
 * reopen flag is set and a close command is posted. Closing sets the document's keep flag, so that
 * the next preview's own filling of the edit is not taken for typing. The document carries the
 * count and both flags from one preview object to the next.
 */
#include "analysis/shell/GridPrintPreview.h"

#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "platform/services/Services.h"
#include "platform/ui/DocView.h"

namespace lanix {

namespace {

constexpr UINT kOnePageText = 321, kTwoPagesText = 323;

QString Text(UINT id)
{
    CGelmoraApp* app = GetGelmoraApp();
    return app ? app->LoadText(id) : QString();
}

} // namespace

CGridPrintPreview::~CGridPrintPreview()
{
    if (m_nTimer && GetSafeHwnd())
        KillTimer(m_nTimer);
}

BOOL CGridPrintPreview::Open(CView* resultView)
{
    if (oz::DoPrintPreview(resultView, kToolBar, [] { return new CGridPrintPreview; }))
        return TRUE;
    AfxMessageBox(QStringLiteral("Command failed."), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

CImageDoc* CGridPrintPreview::GetImageDoc() const
{
    CView* view = GetPrintView();
    return view ? dynamic_cast<CImageDoc*>(view->GetDocument()) : nullptr;
}

int CGridPrintPreview::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CPreviewView::OnCreate(lpCreateStruct) == -1)
        return -1;
    return 0;
}

// The edit shows the document's count (set only when it shows another number).
void CGridPrintPreview::SyncPageCount()
{
    CImageDoc* doc = GetImageDoc();
    CDialog* bar = GetToolBar();
    if (!doc || !bar || !bar->GetDlgItem(int(kPageEdit)))
        return;
    BOOL ok = FALSE;
    // An empty or non-numeric edit leaves ok FALSE and is filled in as well.
    const int shown = int(bar->GetDlgItemInt(int(kPageEdit), &ok, TRUE));
    // The change this makes runs the timer once; the keep flag swallows it.
    if (!ok || shown != doc->m_nGridPageCount)
        bar->SetDlgItemInt(int(kPageEdit), UINT(doc->m_nGridPageCount), TRUE);
}

void CGridPrintPreview::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    if (bActivate)
        SyncPageCount();
    CPreviewView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// The close posted by OnTimer passes through here too. The flag is set before the base class
// handles the command, while the print view still leads to the document.
BOOL CGridPrintPreview::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A preview that ends without printing keeps the count the next layout computes.
    if (LOWORD(wParam) == AFX_ID_PREVIEW_CLOSE)
        if (CImageDoc* doc = GetImageDoc())
            doc->m_bGridKeepPageCount = true;
    return CPreviewView::OnCommand(wParam, lParam);
}

void CGridPrintPreview::OnChangePageCount()
{
    // Each change starts the wait again: typing 1 and then 2 within 750 ms stores 12 once, not 1
    // first.
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = SetTimer(kPageTimer, kPageDelay);
}

void CGridPrintPreview::OnTimer(UINT_PTR nIDEvent)
{
    if (m_nTimer) {
        KillTimer(m_nTimer);
        CImageDoc* doc = GetImageDoc();
        if (doc && doc->m_bGridKeepPageCount) {
            doc->m_bGridKeepPageCount = false;
        } else if (doc) {
            CDialog* bar = GetToolBar();
            doc->m_nGridPageCount = bar ? int(bar->GetDlgItemInt(int(kPageEdit), nullptr, TRUE)) : doc->m_nGridPageCount;
            doc->m_bGridPreviewReopen = true;
            // Posted, not sent, so this handler finishes before the close is processed.
            PostMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
        }
    }
    m_nTimer = 0;
    CPreviewView::OnTimer(nIDEvent);
}

void CGridPrintPreview::OnUpdateNumPageChange(CCmdUI* pCmdUI)
{
    // The button names the other layout.
    const bool two = GetPagesShown() == 2;
    // The caption is set only when the layout has changed since the last update.
    if (two != m_bOnePageCaption) {
        m_bOnePageCaption = two;
        pCmdUI->SetText(Text(two ? kOnePageText : kTwoPagesText));
    }
    const CPrintInfo* info = GetPrintInfo();
    // With a single page the button is disabled while one page is shown, but with two shown it can
    // still switch back.
    const bool fewPages = (!info || info->GetMaxPage() < 2) && GetPagesShown() < 2;
    pCmdUI->Enable(GetZoomState() == 0 && GetMaxPagesShown() > 1 && !fewPages);
}

const CCommandMap* CGridPrintPreview::GetCommandMap() const
{
    using M = CCommandMapOf<CGridPrintPreview>;
    static const CCommandMap map(
        {
            M::Control(EN_CHANGE, kPageEdit, &CGridPrintPreview::OnChangePageCount),
            M::UpdateCommandUI(AFX_ID_PREVIEW_NUMPAGE, &CGridPrintPreview::OnUpdateNumPageChange),
        },
        CPreviewView::GetCommandMap());
    return &map;
}

} // namespace lanix
