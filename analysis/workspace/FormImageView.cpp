#include "analysis/workspace/FormImageView.h"
#include "analysis/tools/EnhDialogs.h"
#include "analysis/tools/AreaDialogs.h"
#include "analysis/workspace/CalibrationCurveDlg.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "analysis/mw/MWLaneSelectionDlg.h"
#include "analysis/mw/MWMigCorrectDlg.h"
#include "analysis/mw/MWSmilingDlg.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/ui/RectTracker.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/shell/AnalysisViews.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/view3d/Dlg3DViewSimple.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/PrintPreview.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowDC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lanix {

IMPLEMENT_DYNCREATE(CFormImageView, CKDFormView)

// ---------------------------------------------------------------- pure rules

ImagePaneLayout ComputeImagePaneLayout(int W, int H, int A, int B, bool fitToWindow, int hScroll, int vScroll)
{
    ImagePaneLayout r;
    if (W <= A - 16 && H <= B - 8) {
        r.w = W;
        r.h = H;
        r.x = (A - W) / 2;
        r.y = (B - H) / 2;
        return r;
    }
    r.x = 8;
    r.y = 4;
    r.w = A;
    r.h = B;
    if (W <= 0 || H <= 0)
        return r;
    const double ratio = double(W) / double(H);
    if (fitToWindow) {
        if (B > 0 && A > 0 && double(H) / B < double(W) / A) {
            r.w = A - 16;
            r.h = int(r.w / ratio);
            r.y = (B - r.h) / 2;
        } else {
            r.h = B - 8;
            r.w = int(r.h * ratio);
            r.x = (A - r.w) / 2;
        }
        return r;
    }
    bool skipSecond = false;
    if (W <= A - 16) {
        r.w = W + hScroll;
        r.x = (A - r.w) / 2;
        r.h = B - 8;
        skipSecond = r.x > 5;
    }
    if (!skipSecond) {
        r.h -= 8;
        r.y = (B - r.h) / 2;
        r.w -= 2 * r.x;
        r.x = (A - r.w) / 2;
    }
    if (H <= B - 8) {
        r.h = H + vScroll;
        r.y = (B - r.h) / 2;
        r.w -= 2 * r.x;
    }
    return r;
}

CSize ComputePrintSize(int W, int H, int w, int h, int dpiX, int dpiY)
{
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return CSize(0, 0);
    const double pageW = W, pageH = H, imageW = w, imageH = h;
    if (H > W) {
        if (w >= h) {
            const double width = imageW * pageH / imageH;
            if (width <= pageW)
                return CSize(int(width), H);
            return CSize(W, int(pageH * pageW / width));
        }
        const double height = pageW * imageH / imageW;
        if (height <= pageH)
            return CSize(W, int(height));
        return CSize(int(pageW * pageH / height), H);
    }
    if (w >= h)
        return CSize(int(imageW * pageH / imageH), H);
    const double ratio = dpiY > 0 ? double(dpiX) / dpiY : 1.0;
    return CSize(int(imageW * pageH * ratio / imageH), H);
}

bool FindBandAt(const CMwAnalyse& analysis, int x, int y, int& lane, int& band)
{
    return CMwDetectParam::FindBand(analysis, x, y, lane, band);
}

bool IsMwStepAvailableFor(int group, int step)
{
    switch (group) {
    case 1: return step >= 0 && step <= 3;
    case 2: return step >= 0 && step <= 2;
    case 3: return step >= 0 && step <= 4;
    case 5:
    case 6: return true;
    default: return false;
    }
}

bool IsOdStepAvailableFor(int group, int step, bool defined)
{
    switch (group) {
    case 1: return step == 0 || ((step == 1 || step == 2) && defined);
    case 2: return step >= 0 && step <= 2 && defined;
    case 3: return defined;
    case 4: return true;
    default: return false;
    }
}

bool IsColonyStepAvailableFor(int group, int step)
{
    switch (group) {
    case 1: return step >= 0 && step <= 2;
    case 2:
    case 3:
    case 4: return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- creation

CFormImageView::CFormImageView() : CKDFormView(IDD) { m_lastProfileRect.SetRectEmpty(); }

namespace {

// Whether a view of another frame than this one is still open: a mode switch
// opens the document's new frame before the old one closes.
bool OtherFrameOpen(const CView* self, const CFrameWnd* own)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app)
        return false;
    for (int t = 0; t < 5; ++t) {
        CMultiDocTemplate* tpl = app->GetTemplate(t);
        POSITION dp = tpl ? tpl->GetFirstDocPosition() : 0;
        while (dp) {
            CDocument* doc = tpl->GetNextDoc(dp);
            POSITION vp = doc ? doc->GetFirstViewPosition() : 0;
            while (vp) {
                CView* view = doc->GetNextView(vp);
                if (view && view != self && view->GetSafeHwnd() && view->GetParentFrame() != own)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

CFormImageView::~CFormImageView()
{
    DeleteDialogs();
    if (CImageDoc* doc = GetDocument(); doc && doc->m_bClearPaletteFiles)
        ResetPseudoColor();
    // When the last image window goes, the main frame is told and decides
    // whether the program closes (its WM_CLOSE would close it at once). A
    // pane that never had its window tells nothing.
    if (CGelmoraApp* app = GetGelmoraApp())
        if (CMainFrame* frame = app->GetMainFrame(); frame && frame->GetSafeHwnd() && m_nCloseAction == 1)
            frame->PostMessage(WM_LAST_WINDOW_CLOSED, 0, 0);
}

void CFormImageView::OnDestroy()
{
    if (CAnalyse* a = GetAnalyse(); a && a->colonies) {
        a->colonies->updateColonyCounts = nullptr;
        a->colonies->updateViews = nullptr;
        a->colonies->refreshFilterPage = nullptr;
        a->colonies->imageChanged = nullptr;
    }
    if (CAnalyse* a = GetAnalyse(); a && a->mw && m_pPaneRedraw && a->mw->detection.paneRedraw == m_pPaneRedraw.get())
        a->mw->detection.paneRedraw = nullptr;
    m_nCloseAction = OtherFrameOpen(this, GetParentFrame()) ? 2 : 1;
    CKDFormView::OnDestroy();
}

void CFormImageView::DeleteDialogs()
{
    // The dialogs that their own pages bring are not built here yet; the
    // window only holds their pointers, which stay empty.
    DeleteDialog(m_pInfoDlg);
    DeleteDialog(m_pGreyLevelDlg);
    DeleteDialog(m_pNoiseDlg);
    DeleteDialog(m_pCalibrationDlg);
    DeleteDialog(m_pFreeFormDlg);
    DeleteDialog(m_pFontSizeDlg);
    DeleteDialog(m_pHistogramView);
    DeleteDialog(m_pProfileView);
    DeleteDialog(m_pOneDView);
    DeleteDialog(m_pPseudoColorDlg);
    DeleteDialog(m_pSmilingDlg);
    DeleteDialog(m_pMigrationDlg);
    DeleteDialog(m_pLaneSelectionDlg);
    DeleteCropTracker();
}

CImageDoc* CFormImageView::GetDocument() const { return dynamic_cast<CImageDoc*>(m_pDocument); }

CAnalyse* CFormImageView::GetAnalyse() const
{
    CImageDoc* doc = GetDocument();
    return doc ? doc->GetAnalyse() : nullptr;
}

CImageSplitter* CFormImageView::GetAnalysisFrame() const { return dynamic_cast<CImageSplitter*>(GetParentFrame()); }

CFunctionsFormView* CFormImageView::GetFunctionsView() const
{
    CImageSplitter* frame = GetAnalysisFrame();
    return frame ? frame->GetFunctionsView() : nullptr;
}

CFormResView* CFormImageView::GetResultView() const
{
    CImageSplitter* frame = GetAnalysisFrame();
    return frame ? frame->GetResultView() : nullptr;
}

int CFormImageView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CKDFormView::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (CGelmoraApp* app = GetGelmoraApp())
        SetGradient(app->GetDefaultColour(553), app->GetDefaultColour(554), 1);
    SetBitmapMode(3);
    SetBackgroundBitmap(199);
    m_image.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, IDC_IMAGE);
    return 0;
}

void CFormImageView::BindImage()
{
    m_image.SetDocument(GetDocument());
    AttachMwMouse();
    m_image.ShowDocumentImage(GetDocument());
}

void CFormImageView::OnInitialUpdate()
{
    CKDFormView::OnInitialUpdate();
    if (!m_toolbar.GetSafeHwnd()) {
        m_image.CreateScrollBars();
        CAnalyse* a = GetAnalyse();
        m_toolbar.CreateBar(this, a ? a->type : 0);
    }
    BindImage();
    LayoutImagePane();
    LoadPanelFromAnalysis();
}

void CFormImageView::LoadPanelFromAnalysis()
{
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    if (!doc || !a) {
        m_bViewReady = 1;
        return;
    }
    if (a->type == CAnalyse::Enhancement) {
        m_toolbar.HidePrintButton();
        m_toolbar.HideDisplayMwButton();
    } else {
        if (a->type != CAnalyse::MolecularWeight && a->type != CAnalyse::Colonies)
            m_toolbar.HideDisplayMwButton();
        else
            m_toolbar.ShowMwButton();
        a->InitAnalysis(false);
    }
    // The manual counting page follows the colonies counted by hand.
    // The colony record's own edits (the area, a cut line, a rejected
    // colony, a manual mark) redraw the image, the result table and the
    // filter page, and a cut line rebuilds the image's display.
    if (a->type == CAnalyse::Colonies && a->colonies) {
        CColCntAnalyse& c = *a->colonies;
        c.updateColonyCounts = [this](int32_t, int32_t) { UpdateColonyCounts(); };
        c.updateViews = [this] {
            UpdateAllDocumentViews();
            RefreshResultView(0, false);
        };
        c.refreshFilterPage = [this] { UpdateColonyFilterPage(); };
        // A rebuilt display is a new picture: the control takes it at once,
        // before anything paints the one it replaces.
        c.imageChanged = [this] {
            if (CImageDoc* d = GetDocument(); d && d->GetImage()) {
                d->GetImage()->RebuildDisplay(false, false);
                BindImage();
            }
        };
    }
    int group = 0, step = 0;
    if (a->type == CAnalyse::Colonies && a->colonies) {
        group = a->colonies->panelMode;
        step = std::max(0, int(a->colonies->page) - 1);
    } else if (a->type == CAnalyse::OpticalDensity && a->od) {
        group = a->od->group;
        step = std::max(0, int(a->od->step) - 1);
    } else if (a->type == CAnalyse::MolecularWeight && a->mw) {
        group = a->mw->group;
        step = std::max(0, int(a->mw->step) - 1);
    }
    // An analysis read from a file: the panel stands on its stored tab and
    // step before the step is entered again, so that the pages' notices
    // while the step is set up find the step they belong to (the window is
    // not ready yet: the panel's own step notices are not carried out).
    if (doc->m_bLoadedFromAnalysisFile && group > 0)
        if (CFunctionsFormView* panel = GetFunctionsView()) {
            panel->SelectTab(group);
            panel->SelectStep(uint8_t(step), true, true);
        }
    // The background page shows the ball size the file keeps: the
    // background step takes a page that differs from the stored size for a
    // size never set, and would put the suggested size in its place.
    if (doc->m_bLoadedFromAnalysisFile)
        if (CFunctionsFormView* panel = GetFunctionsView()) {
            const CMwAnalyse* record = a->type == CAnalyse::OpticalDensity ? static_cast<const CMwAnalyse*>(a->od.get())
                                       : a->type == CAnalyse::MolecularWeight ? a->mw.get()
                                                                             : nullptr;
            if (record && record->background.rollingBall.ballSize > 0)
                panel->SetBallSize(record->background.rollingBall.ballSize);
        }
    if (a->type == CAnalyse::OpticalDensity && a->od && a->odMode == COdRectParam::Grid)
        ShowGridOnPage(*a->od);
    // The lane page shows the frame drawn on the gel from the start.
    ShowLaneFrameOnPage();
    m_bViewReady = 1;
    // An analysis read from a file enters its stored step again once the
    // panel stands.
    if (doc->m_bLoadedFromAnalysisFile) {
        if (group > 0)
            PostMessage(WM_MW_STEP, WPARAM(group), LPARAM(step));
    } else {
        if (doc->m_analysisTrace.CurrentStep() < 0) {
            // A new analysis entered its first step while the window was set up:
            // the audit trace takes that step now, so that what the user changes
            // in it is compared when the step is left.
            RecordStep(group > 0 ? group : 1, group > 0 ? step : 0);
        }
        if (a->type == CAnalyse::Colonies && a->colonies) {
            // The panel showed its detection page before this window stood: the
            // page is entered now, so that it shows what the record counts with.
            PostMessage(WM_MW_STEP, WPARAM(1), LPARAM(0));
        }
    }
}

void CFormImageView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    CKDFormView::OnUpdate(pSender, lHint, pHint);
    if (!m_image.GetSafeHwnd())
        return;
    BindImage();
    int w = 0, h = 0;
    m_image.GetImageSize(w, h);
    m_image.UpdateClientSize();
    m_image.UpdateScrollBars(w, h, false);
    m_image.Invalidate(TRUE);
}

// ---------------------------------------------------------------- layout

CRect CFormImageView::GetImageAreaRect() const
{
    CRect area;
    GetClientRect(&area);
    if (m_toolbar.GetSafeHwnd()) {
        CRect bar;
        m_toolbar.GetWindowRect(&bar);
        ScreenToClient(&bar);
        area.bottom = std::max(area.top, bar.top - 5);
    }
    return area;
}

CRect CFormImageView::GetImageCoverRect() const
{
    CRect area = GetImageAreaRect();
    area.left += 3 * GetSystemMetrics(SM_CXEDGE) - 1;
    area.bottom += 3 * GetSystemMetrics(SM_CYEDGE) - 1;
    return area;
}

void CFormImageView::LayoutImagePane()
{
    if (!m_image.GetSafeHwnd())
        return;
    // 1. The image size, or the analysis area shown in fit-to-window mode.
    int W = 0, H = 0;
    if (CImageDoc* doc = GetDocument())
        doc->GetImageSize(W, H);
    const RECT& area = m_image.GetOverlayRect();
    if (area.right > area.left && area.bottom > area.top) {
        W = area.right - area.left;
        H = area.bottom - area.top;
    }
    const bool fit = m_image.IsFitToWindow();
    if (!fit) {
        W = int(W * m_image.GetZoom());
        H = int(H * m_image.GetZoom());
    }
    // 2. The tool strip, and the usable area above it.
    if (m_toolbar.GetSafeHwnd())
        m_toolbar.PlaceAtViewBottom(this);
    const CRect usable = GetImageAreaRect();
    // 3. and 4. The control.
    const ImagePaneLayout p = ComputeImagePaneLayout(W, H, usable.Width(), usable.Height(), fit,
                                                     GetSystemMetrics(SM_CXHSCROLL), GetSystemMetrics(SM_CYVSCROLL));
    m_image.MoveWindow(p.x, p.y, p.w + 2 * GetSystemMetrics(SM_CXEDGE), p.h + 2 * GetSystemMetrics(SM_CYEDGE));
    m_image.UpdateClientSize();
    int iw = 0, ih = 0;
    m_image.GetImageSize(iw, ih);
    m_image.UpdateScrollBars(iw, ih, false);
    // The zoom field reads the scale the image is drawn at, fitted or not.
    if (iw > 0 && ih > 0) {
        double zx = 1.0, zy = 1.0;
        m_image.GetZoomFactors(zx, zy);
        m_toolbar.SetShownZoom(int(std::lround(std::min(zx, zy) * 100.0)));
    }
    m_image.Invalidate(TRUE);
    // 5. The background-subtraction profile covers the image area; when it
    // already lies there nothing else changes.
    if (m_pNoiseDlg && m_pNoiseDlg->GetSafeHwnd()) {
        const CRect cover = GetImageCoverRect();
        CRect now;
        m_pNoiseDlg->GetWindowRect(&now);
        ScreenToClient(&now);
        if (now == cover)
            return;
        m_pNoiseDlg->MoveWindow(cover.left, cover.top, cover.Width(), cover.Height());
        m_pNoiseDlg->ShowWindow(SW_SHOW);
    }
    // 6. The calibration curve takes the same place; its step shows it.
    if (m_pCalibrationDlg && m_pCalibrationDlg->GetSafeHwnd()) {
        const CRect cover = GetImageCoverRect();
        m_pCalibrationDlg->MoveWindow(cover.left, cover.top, cover.Width(), cover.Height());
    }
    // 7.
    Invalidate(FALSE);
    ScrollToAnalysis();
}

void CFormImageView::ScrollToAnalysis()
{
    CAnalyse* a = GetAnalyse();
    if (m_image.IsFitToWindow() || !a || !m_image.GetImage() || !m_image.HasAnalysisOverlay())
        return;
    if (a->type == CAnalyse::OpticalDensity && a->od && a->odMode == COdRectParam::FreeForm && a->od->rects.currentLane == 0)
        return;
    const MwRect b = a->GetBoundingRect();
    RECT r{b.left, b.top, b.right, b.bottom};
    m_image.ImageToCanvas(r);
    m_image.SetScrollPosition(POINT{std::max<int32_t>(0, r.left - 20), std::max<int32_t>(0, r.top - 20)});
}

void CFormImageView::RedrawImagePane(bool invalidateOnly)
{
    if (invalidateOnly) {
        m_image.Invalidate(TRUE);
        return;
    }
    ValidateRect(nullptr);
    m_image.Invalidate(TRUE);
    UpdateWindow();
}

void CFormImageView::InvalidateResultDialogs()
{
    for (CDlg3DViewSimple* view : {m_pHistogramView, m_pProfileView, m_pOneDView})
        if (view && view->GetSafeHwnd())
            view->RedrawView();
}

CDlg3DViewSimple* CFormImageView::GetThreeDView(int mode) const
{
    return mode == 0 ? m_pHistogramView : mode == 1 ? m_pProfileView : mode == 2 ? m_pOneDView : nullptr;
}

void CFormImageView::ToggleThreeDView(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    CDlg3DViewSimple*& view = mode == 0 ? m_pHistogramView : mode == 1 ? m_pProfileView : m_pOneDView;
    if (view) {
        DeleteDialog(view);
        return;
    }
    CImageDoc* doc = GetDocument();
    CAnalyse* a = GetAnalyse();
    if (!doc || !a || !doc->GetImage())
        return;
    auto* opened = new CDlg3DViewSimple(a->type, this);
    // The lanes drawn are those chosen in the result table (all of them
    // while the pane has no table).
    opened->isLaneSelected = [this](int lane) {
        CFormResView* result = GetResultView();
        if (!result || result->GetResultLaneCount() == 0)
            return true;
        return result->IsResultLaneSelected(lane);
    };
    opened->ownerDisplayHigh = [this] {
        const CImageDoc* shown = GetDocument();
        return shown && shown->m_nDisplayHigh != shown->m_nDisplayLow ? int(shown->m_nDisplayHigh) : -1;
    };
    if (!opened->Create(this)) {
        delete opened;
        return;
    }
    view = opened;
    CRect frame;
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* main = app ? app->GetMainFrame() : nullptr;
    if (main && main->GetSafeHwnd())
        main->GetWindowRect(&frame);
    else
        GetWindowRect(&frame);
    static constexpr std::array<UINT, 3> kTitles{219, 216, 218}; // "3D Histogram", "3D profile view", "Profil 1D View"
    view->Setup(mode, app ? app->LoadText(kTitles[size_t(mode)]) : QString(), a, doc->GetImage(), &frame);
    if (mode == 0)
        view->SetDisplayType(0);
}

namespace {

void ShowIfOpen(CWnd* dialog, int how)
{
    if (dialog && dialog->GetSafeHwnd())
        dialog->ShowWindow(how);
}

// Stores the screen rectangle as the dialog's placement and applies it; a
// rectangle with a negative left or top leaves the dialog where it is.
void PlaceStepDialog(CSingleDialog* dialog, const CRect& r)
{
    if (!dialog || !dialog->GetSafeHwnd())
        return;
    dialog->SetPlacement(r.left, r.top, r.right, r.bottom, true);
    dialog->ApplyPlacement();
}

} // namespace

void CFormImageView::ShowAnalysisDialogs(bool show)
{
    // The step dialogs the window makes itself; the pages of the next
    // analysis steps bring the others.
    const int how = show ? SW_SHOW : SW_HIDE;
    ShowIfOpen(m_pInfoDlg, how);
    ShowIfOpen(m_pFreeFormDlg, how);
    ShowIfOpen(m_pGreyLevelDlg, how);
    ShowIfOpen(m_pEnhCropDlg.get(), how);
    ShowIfOpen(m_pEnhRotateDlg.get(), how);
    ShowIfOpen(m_pEnhCommentDlg.get(), how);
}

void CFormImageView::ShowMwPages(bool hide)
{
    ShowIfOpen(m_pInfoDlg, hide ? SW_HIDE : SW_SHOW);
}

void CFormImageView::LayoutAnalysisDialogs()
{
    // Only the analysis frame places step dialogs; the grey-level dialog
    // places itself on the tool strip.
    CFunctionsFormView* panel = GetFunctionsView();
    if (!GetAnalysisFrame() || !panel)
        return;
    // Information and free-form lanes beside the first page's first action.
    const CRect hint = panel->GetHintRect(1, 0, 0);
    PlaceStepDialog(m_pInfoDlg, hint);
    PlaceStepDialog(m_pFreeFormDlg, hint);
    if (m_pGreyLevelDlg && m_pGreyLevelDlg->GetSafeHwnd())
        m_pGreyLevelDlg->Layout(0);
}

void CFormImageView::OnSize(UINT nType, int cx, int cy)
{
    CKDFormView::OnSize(nType, cx, cy);
    LayoutImagePane();
    LayoutAnalysisDialogs();
    FocusPanel();
}

void CFormImageView::FocusPanel()
{
    CWnd* panel = nullptr;
    if (CImageSplitter* frame = GetAnalysisFrame())
        panel = frame->GetFunctionsView();
    else if (auto* enh = dynamic_cast<CImageEnhSplitter*>(GetParentFrame()))
        panel = enh->m_splitter.GetSafeHwnd() ? enh->m_splitter.GetPane(0, 0) : nullptr;
    if (panel && panel->GetSafeHwnd() && panel->IsWindowVisible())
        panel->SetFocus();
}

// ---------------------------------------------------------------- showing

void CFormImageView::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CKDFormView::OnShowWindow(bShow, nStatus);
    constexpr UINT kParentOpening = 3;
    if (bShow && nStatus == kParentOpening)
        ShowAnalysisDialogs(true);
}

void CFormImageView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CKDFormView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (!pActivateView || !pDeactiveView || pActivateView == pDeactiveView)
        return;
    if (pActivateView->GetParentFrame() == pDeactiveView->GetParentFrame())
        return;
    if (auto* losing = dynamic_cast<CFormImageView*>(pDeactiveView))
        losing->ShowAnalysisDialogs(false);
    if (auto* gaining = dynamic_cast<CFormImageView*>(pActivateView))
        gaining->ShowAnalysisDialogs(true);
}

// ---------------------------------------------------------------- mouse

bool CFormImageView::PointInImage(CPoint point, CPoint& local) const
{
    if (!m_image.GetSafeHwnd() || !m_image.IsWindowVisible())
        return false;
    CRect inner;   // screen coordinates
    m_image.GetInnerRect(inner);
    ScreenToClient(&inner);
    if (!inner.PtInRect(point))
        return false;
    // The control's own client coordinates, as it gets its mouse messages.
    CRect control;
    m_image.GetWindowRect(&control);
    ScreenToClient(&control);
    local = CPoint(point.x - control.left, point.y - control.top);
    return true;
}

bool CFormImageView::ForwardMouse(UINT message, UINT nFlags, CPoint point)
{
    CPoint local;
    if (!PointInImage(point, local))
        return false;
    m_image.SendMessage(message, nFlags, MAKELPARAM(local.x, local.y));
    return true;
}

void CFormImageView::OnMouseMove(UINT nFlags, CPoint point)
{
    ForwardMouse(WM_MOUSEMOVE, nFlags, point);
    CKDFormView::OnMouseMove(nFlags, point);
}

void CFormImageView::OnLButtonDown(UINT nFlags, CPoint point)
{
    CPoint local;
    const bool onImage = PointInImage(point, local);
    ForwardMouse(WM_LBUTTONDOWN, nFlags, point);
    CKDFormView::OnLButtonDown(nFlags, point);
    if (onImage)
        MwMouseDown(local);
    CAnalyse* a = GetAnalyse();
    if (!onImage || !a || a->type != CAnalyse::MolecularWeight || !a->mw || a->mw->group != 1)
        return;
    // A click on a band of the band or marker step selects it on its page.
    POINT p{local.x, local.y};
    m_image.ClientToImage(p);
    int lane = 0, band = 0;
    if (!FindBandAt(*a->mw, p.x, p.y, lane, band))
        return;
    if (a->mw->step == 2)
        SendMessage(WM_MW_PAGE_ACTION, 0x10002, 0x50001);
    else if (a->mw->step == 3)
        SendMessage(WM_MW_PAGE_ACTION, 0x10003, 0x80001);
}

void CFormImageView::OnLButtonUp(UINT nFlags, CPoint point)
{
    const bool upOnImage = ForwardMouse(WM_LBUTTONUP, nFlags, point);
    CKDFormView::OnLButtonUp(nFlags, point);
    if (upOnImage)
        MwMouseUp();
    FocusPanel();
}

void CFormImageView::OnRButtonDown(UINT nFlags, CPoint point)
{
    ForwardMouse(WM_RBUTTONDOWN, nFlags, point);
    CKDFormView::OnRButtonDown(nFlags, point);
}

// ---------------------------------------------------------------- drawing

void CFormImageView::OnDraw(CDC* pDC)
{
    if (pDC && pDC->IsPrinting()) {
        const CRect page = GetPrintRect(pDC);
        m_image.PrintToDC(pDC, page.left, page.top, page.right, page.bottom);
        return;
    }
    if (m_bFirstPaint) {
        m_bFirstPaint = 0;
        PostMessage(WM_IMAGE_TOOLBAR, kOpFitToWindow, 0);
    }
    if (CBaseDib* display = WritePaletteIntoDisplay())
        m_image.SetImage(display);
}

// ---------------------------------------------------------------- messages

LRESULT CFormImageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_IMAGE_TOOLBAR: return OnToolbarCommand(wParam, lParam);
    case WM_DISPLAY_CHANGE: return OnDisplayChange(wParam, lParam);
    case WM_RESULT_TOOLBAR: return OnResultToolbar(wParam, lParam);
    case WM_MW_STEP: return OnMwStep(wParam, lParam);
    case WM_OD_STEP: return OnOdStep(wParam, lParam);
    case CStaticImgView::kImagePressed: OnImagePressed(int32_t(wParam)); return 0;
    case WM_COLONY_STEP: return OnColonyStep(wParam, lParam);
    case WM_MW_PAGE_ACTION: return OnMwPageAction(wParam, lParam);
    case WM_OD_PAGE_ACTION: return OnOdPageAction(wParam, lParam);
    case WM_COLONY_PAGE_ACTION: return OnColonyPageAction(wParam, lParam);
    case WM_PALETTE_CHANGED: return OnPaletteChanged(wParam, lParam);
    case WM_ENHANCEMENT: return OnEnhancement(wParam, lParam);
    case WM_RESULT_SELECTION: return OnResultSelection(wParam, lParam);
    default: break;
    }
    return CKDFormView::WindowProc(message, wParam, lParam);
}

BOOL CFormImageView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Save, Save As, Copy and the image's approval and review reach the
    // document and the main frame; the audit trail's state is the pane's.
    if (nCode == CN_UPDATE_COMMAND_UI && nID == ID_AUDIT_TRAIL && pExtra && !pHandlerInfo) {
        static_cast<CCmdUI*>(pExtra)->Enable(IsAuditTrailEnabled());
        return TRUE;
    }
    // Print (the image strip's icon, its preview's "Print"): the page printed.
    if (nCode == CN_COMMAND && nID == ID_FILE_PRINT) {
        if (pHandlerInfo)
            pHandlerInfo->pTarget = this;   // the pane takes it: the menu item is enabled
        else
            OnFilePrint();
        return TRUE;
    }
    return CKDFormView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---------------------------------------------------------------- printing

CRect CFormImageView::GetPrintRect(CDC* pDC) const
{
    int w = 0, h = 0;
    if (CImageDoc* doc = GetDocument())
        doc->GetImageSize(w, h);
    const CSize size = ComputePrintSize(pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES), w, h,
                                        pDC->GetDeviceCaps(LOGPIXELSX), pDC->GetDeviceCaps(LOGPIXELSY));
    return CRect(0, 0, size.cx, size.cy);
}

BOOL CFormImageView::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (pInfo && pInfo->m_bPreview)
        ShowMwPages(true);
    if (pInfo)
        pInfo->SetMaxPage(1);
    // Every print and preview starts here: the pane's zoom and fit are kept
    // before the printing's begin sets them for the page, and come back at
    // its end (a print from the preview starts here again, after the
    // preview's end has brought them back).
    m_bSavedFit = m_image.IsFitToWindow() ? 1 : 0;
    m_dSavedZoom = m_image.GetZoom();
    const BOOL ok = DoPreparePrinting(pInfo);
    RestorePaneZoom();
    return ok;
}

void CFormImageView::RestorePaneZoom()
{
    // As the fit switch and the zoom steps set them: the drawing, the
    // overlay and the zoom field all follow.
    m_image.SetFitToWindow(m_bSavedFit != 0);
    m_toolbar.EnableZoomEdit(!m_image.IsFitToWindow());
    if (!m_bSavedFit)
        m_image.SetZoomPercent(int(m_dSavedZoom * 100 + 0.5));
    m_image.UpdateOverlayRect();
    LayoutImagePane();
    m_image.Invalidate(TRUE);
}

void CFormImageView::OnBeginPrinting(CDC*, CPrintInfo*)
{
    m_image.SetFitToWindow(false);
    m_toolbar.EnableZoomEdit(true);
    m_image.SetZoomPercent(100);
    LayoutImagePane();
}

void CFormImageView::OnEndPrinting(CDC*, CPrintInfo*)
{
    ShowMwPages(false);
    RestorePaneZoom();
    for (CDlg3DViewSimple* view : {m_pHistogramView, m_pProfileView, m_pOneDView})
        if (view && view->GetSafeHwnd())
            view->EndPrinting();
}

} // namespace lanix
