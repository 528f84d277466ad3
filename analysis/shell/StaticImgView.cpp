#include "analysis/shell/StaticImgView.h"

#include "acquisition/image/BaseDib.h"
#include "analysis/app/KDRectTracker.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/tools/Commentaire.h"
#include "analysis/tools/EnhDialogs.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/Analyse.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/DibBlit.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <vector>

namespace lanix {

IMPLEMENT_DYNAMIC(CStaticImgView, CStatic)
IMPLEMENT_DYNAMIC(CLaneViewer, CStaticImgView)

namespace {
// Scroll-bar alignment styles (the bars keep the rectangle given here).
constexpr DWORD kTopAlign = 0x2, kRightAlign = 0x4;
// The program colour of lane separators.
constexpr uint32_t kSeparatorColour = 508;
} // namespace

CStaticImgView::CStaticImgView()
    : m_cxHScroll(GetSystemMetrics(SM_CXHSCROLL)), m_cyHScroll(GetSystemMetrics(SM_CYHSCROLL)),
      m_cxVScroll(GetSystemMetrics(SM_CXVSCROLL)), m_cyVScroll(GetSystemMetrics(SM_CYVSCROLL))
{
    CGelmoraApp* app = GetGelmoraApp();
    m_background = app ? app->GetDefaultColour(472) : RGB(18, 18, 18);
    m_hInfo.cbSize = m_vInfo.cbSize = sizeof(SCROLLINFO);
}

CStaticImgView::~CStaticImgView() = default;

void CStaticImgView::CreateScrollBars()
{
    if (!m_hBar.GetSafeHwnd())
        m_hBar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ | kTopAlign, CRect(5, 5, 100, 30), this, kHorizontalBarId);
    if (!m_vBar.GetSafeHwnd())
        m_vBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT | kRightAlign, CRect(5, 5, 30, 100), this, kVerticalBarId);
}

bool CStaticImgView::SetImage(CBaseDib* image)
{
    m_pImage = image;
    RebuildReducedCopy();
    return false;
}

void CStaticImgView::ShowDocumentImage(CImageDoc* doc)
{
    SetDocument(doc);
    CDib* image = doc ? doc->GetImage() : nullptr;
    SetImage(image ? image->GetDisplayImage() : nullptr);
}

void CStaticImgView::DeleteImage()
{
    if (m_pCanvasImage && m_pImage == m_pCanvasImage.get()) {
        m_pCanvasImage.reset();
        m_pCanvas = nullptr;
    }
    m_pImage = nullptr;
    m_pReduced.reset();
}

namespace {

// The image pixel each view pixel shows: the analyses' overlays place image
// pixel x (of first..first + count) on the view pixels from (x - first) *
// zoom to (x + 1 - first) * zoom, both truncated; view pixels past the last
// such place show the last pixel.
std::vector<int> PickedPixels(int first, int count, double zoom, int extent)
{
    std::vector<int> picked(size_t(std::max(1, extent)), first + std::max(0, count - 1));
    for (int k = 0; k < count; ++k)
        for (int v = std::max(0, int(k * zoom)); v < std::min(extent, int((k + 1) * zoom)); ++v)
            picked[size_t(v)] = first + k;
    return picked;
}

} // namespace

void CStaticImgView::RebuildReducedCopy()
{
    if (m_dZoom >= 1.0 || !m_pImage || !m_pImage->Lock()) {
        m_pReduced.reset();
        return;
    }
    const SIZE z = ZoomedSize();
    if (!m_pReduced) {
        m_pReduced = std::make_unique<CBaseDib>();
        m_pReduced->Create(8, 0, 10, 10);
    }
    // Each pixel of the reduced picture shows the image pixel that the
    // analyses' overlays place there, so that a mark lies on the pixels it
    // marks.
    int w = 0, h = 0;
    GetImageSize(w, h);
    m_pReduced->ResizePicking(m_pImage->GetHandle(), PickedPixels(0, w, m_dZoom, z.cx), PickedPixels(0, h, m_dZoom, z.cy));
}

void CStaticImgView::EnableHScroll(bool enable)
{
    if (IsHBarVisible())
        m_hBar.EnableWindow(enable ? TRUE : FALSE);
}

void CStaticImgView::GetImageSize(int& width, int& height) const
{
    width = height = 0;
    if (m_pImage && m_pImage->Lock()) {
        width = m_pImage->GetWidth();
        height = m_pImage->GetHeight();
    }
}

void CStaticImgView::SetZoomPercent(int percent)
{
    if (m_bFit)
        SetFitToWindow(false);
    m_dZoom = percent / 100.0;
    RebuildReducedCopy();
}

void CStaticImgView::SetFitToWindow(bool fit)
{
    if (fit == m_bFit)
        return;
    m_bFit = fit;
    UpdateOverlayRect();
    m_nScrollX = m_nScrollY = 0;
    if (m_hBar.GetSafeHwnd())
        m_hBar.ShowWindow(fit ? SW_HIDE : SW_SHOW);
    if (m_vBar.GetSafeHwnd())
        m_vBar.ShowWindow(fit ? SW_HIDE : SW_SHOW);
}

void CStaticImgView::UpdateClientSize()
{
    CRect r;
    GetClientRect(&r);
    m_nClientWidth = r.Width();
    m_nClientHeight = r.Height();
}

bool CStaticImgView::IsHBarVisible() const { return m_hBar.GetSafeHwnd() && (m_hBar.GetStyle() & WS_VISIBLE); }
bool CStaticImgView::IsVBarVisible() const { return m_vBar.GetSafeHwnd() && (m_vBar.GetStyle() & WS_VISIBLE); }

SIZE CStaticImgView::ZoomedSize() const
{
    int w = 0, h = 0;
    GetImageSize(w, h);
    return {int32_t(w * m_dZoom), int32_t(h * m_dZoom)};
}

SIZE CStaticImgView::AvailableSize() const
{
    return {m_nClientWidth - (IsVBarVisible() ? m_cxHScroll : 0), m_nClientHeight - (IsHBarVisible() ? m_cyVScroll : 0)};
}

POINT CStaticImgView::CentringOffset() const
{
    if (m_bFit)
        return {0, 0};
    const SIZE available = AvailableSize(), zoomed = ZoomedSize();
    return {zoomed.cx < available.cx ? (available.cx - zoomed.cx) / 2 : 0,
            zoomed.cy < available.cy ? (available.cy - zoomed.cy) / 2 : 0};
}

void CStaticImgView::UpdateScrollBars(int width, int height, bool resetOffsets)
{
    if (!m_hBar.GetSafeHwnd() || !m_vBar.GetSafeHwnd())
        return;
    if (m_bFit) {
        m_hBar.ShowWindow(SW_HIDE);
        m_vBar.ShowWindow(SW_HIDE);
        return;
    }
    const int cw = m_nClientWidth, ch = m_nClientHeight;
    const int zw = int(width * m_dZoom), zh = int(height * m_dZoom);
    m_vBar.MoveWindow(cw - m_cxHScroll, 0, m_cxHScroll, ch - m_cyVScroll);
    m_hBar.MoveWindow(0, ch - m_cyVScroll, cw - m_cxHScroll, m_cyVScroll);

    m_hInfo.fMask = SIF_ALL;
    m_hInfo.nMin = 0;
    m_hInfo.nMax = zw;
    m_hInfo.nPage = UINT(std::max(0, cw - m_cxVScroll));
    m_hInfo.nPos = 0;
    if (cw < zw) {
        m_hBar.ShowWindow(SW_SHOW);
    } else {
        m_vBar.MoveWindow(cw - m_cxVScroll, 0, m_cxVScroll, ch);
        m_hBar.ShowWindow(SW_HIDE);
    }
    m_hBar.SetScrollInfo(&m_hInfo);

    m_vInfo.fMask = SIF_ALL;
    m_vInfo.nMin = 0;
    m_vInfo.nMax = zh;
    m_vInfo.nPage = UINT(std::max(0, ch - m_cyHScroll));
    m_vInfo.nPos = 0;
    if (ch >= zh) {
        m_hBar.MoveWindow(0, ch - m_cyVScroll, cw, m_cyVScroll);
        m_hInfo.nMax = zw - m_cxVScroll - 1;
        m_hBar.SetScrollInfo(&m_hInfo);
        m_vBar.ShowWindow(SW_HIDE);
        m_vBar.SetScrollInfo(&m_vInfo);
    } else {
        m_vBar.ShowWindow(SW_SHOW);
        if (!IsHBarVisible())
            m_vInfo.nPage = UINT(std::max(0, ch));
        m_vBar.SetScrollInfo(&m_vInfo);
    }
    if (resetOffsets)
        m_nScrollX = m_nScrollY = 0;
}

void CStaticImgView::OnScroll(bool horizontal, UINT code, int thumb)
{
    CScrollBar& bar = horizontal ? m_hBar : m_vBar;
    int& offset = horizontal ? m_nScrollX : m_nScrollY;
    const SIZE zoomedSize = ZoomedSize();
    const int zoomed = horizontal ? zoomedSize.cx : zoomedSize.cy;
    const int available = horizontal ? m_nClientWidth : m_nClientHeight;
    const int other = horizontal ? (IsVBarVisible() ? m_cxVScroll : 0) : (IsHBarVisible() ? m_cyHScroll : 0);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    bar.GetScrollInfo(&info);
    const int page = int(info.nPage);
    switch (code) {
    case SB_LINEUP:
        if (offset != 0)
            offset -= 1;
        break;
    case SB_LINEDOWN:
        if (offset < other + zoomed - available)
            offset += 1;
        break;
    case SB_PAGEUP: offset = std::max(0, offset - page); break;
    case SB_PAGEDOWN:
        offset += page;
        if (offset + other >= zoomed - available)
            offset = other + zoomed - available + 1;
        break;
    case SB_THUMBTRACK: offset = thumb; break;
    case SB_TOP: offset = 0; break;
    case SB_BOTTOM: offset = bar.GetScrollLimit(); break;
    default: break;
    }
    offset = std::max(0, offset);
    bar.SetScrollPos(offset);
    Repaint();
    if (horizontal && code == SB_ENDSCROLL && m_bNotify && m_pNotify)
        m_pNotify->SendMessage(WM_USER + 23, m_nNotifyCode, 0);
}

BOOL CStaticImgView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if (m_bFit || !IsVBarVisible())
        return CStatic::OnMouseWheel(nFlags, zDelta, pt);
    const int zoomedHeight = ZoomedSize().cy;
    const int step = zoomedHeight / 40;
    if (zDelta <= 0) {
        const int limit = IsHBarVisible() ? zoomedHeight + m_cyHScroll - m_nClientHeight
                                          : zoomedHeight - m_nClientHeight + 1;
        m_nScrollY = std::max(0, std::min(m_nScrollY + step, limit));
    } else if (m_nScrollY != 0) {
        m_nScrollY = std::max(0, m_nScrollY - step);
    }
    m_vBar.SetScrollPos(m_nScrollY);
    Repaint();
    return TRUE;
}

void CStaticImgView::SetScrollPosition(POINT p)
{
    const SIZE z = ZoomedSize();
    m_nScrollX = std::max(0, std::min(int(p.x), (IsVBarVisible() ? m_cxVScroll : 0) + z.cx - m_nClientWidth));
    m_nScrollY = std::max(0, std::min(int(p.y), (IsHBarVisible() ? m_cyHScroll : 0) + z.cy - m_nClientHeight));
    if (m_hBar.GetSafeHwnd())
        m_hBar.SetScrollPos(m_nScrollX);
    if (m_vBar.GetSafeHwnd())
        m_vBar.SetScrollPos(m_nScrollY);
}

void CStaticImgView::SetViewOrigin(int x, int y, double zoom)
{
    m_nScrollY = m_vBar.GetSafeHwnd() ? std::min(int(y * zoom), m_vBar.GetScrollLimit()) : 0;
    m_nScrollX = m_hBar.GetSafeHwnd() ? std::min(int(x * zoom), m_hBar.GetScrollLimit()) : 0;
    m_nScrollX = std::max(0, m_nScrollX);
    m_nScrollY = std::max(0, m_nScrollY);
    if (m_hBar.GetSafeHwnd())
        m_hBar.SetScrollPos(m_nScrollX);
    if (m_vBar.GetSafeHwnd())
        m_vBar.SetScrollPos(m_nScrollY);
    Repaint();
}

POINT CStaticImgView::GetScrollBarPositions() const
{
    if (!m_hBar.GetSafeHwnd() || !m_vBar.GetSafeHwnd())
        return {0, 0};
    return {m_hBar.GetScrollPos(), m_vBar.GetScrollPos()};
}

void CStaticImgView::GetInnerRect(RECT& rect) const
{
    CRect r;
    GetWindowRect(&r);
    r.DeflateRect(GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
    rect = r;
}

SIZE CStaticImgView::GetClientSizeWithoutEdges() const
{
    RECT r;
    GetInnerRect(r);
    return {r.right - r.left, r.bottom - r.top};
}

void CStaticImgView::SetProfileMode(bool on, int left, int top, int right, int bottom)
{
    m_bProfile = on;
    m_profile = {left, top, right, bottom};
}

void CStaticImgView::SetScrollNotify(bool on, CWnd* target, uint8_t code)
{
    m_bNotify = on;
    if (on)
        m_pNotify = target;
    m_nNotifyCode = code;
}

bool CStaticImgView::GetPickedItem(int& lane, int& item) const
{
    lane = m_nPickedLane;
    item = m_nPickedItem;
    return lane > 0 && item > 0;
}

// ---------------------------------------------------------------- coordinates

void CStaticImgView::ClientToImage(POINT& p) const
{
    if (!m_bFit) {
        // An image smaller than the control is painted centred in it: a
        // click lands on the pixel painted under it.
        const POINT at = CentringOffset();
        p.x = int32_t((p.x - at.x + m_nScrollX) / m_dZoom);
        p.y = int32_t((p.y - at.y + m_nScrollY) / m_dZoom);
        return;
    }
    const bool overlay = m_overlay.right > m_overlay.left && m_overlay.bottom > m_overlay.top;
    int w = 0, h = 0;
    GetImageSize(w, h);
    const double sw = overlay ? m_overlay.right - m_overlay.left : w;
    const double sh = overlay ? m_overlay.bottom - m_overlay.top : h;
    const SIZE inner = GetClientSizeWithoutEdges();
    if (inner.cx <= 0 || inner.cy <= 0)
        return;
    p.x = int32_t(sw / inner.cx * p.x) + (overlay ? m_overlay.left : 0);
    p.y = int32_t(sh / inner.cy * p.y) + (overlay ? m_overlay.top : 0);
}

void CStaticImgView::GetZoomFactors(double& zx, double& zy) const
{
    zx = zy = m_dZoom;
    if (!m_bFit)
        return;
    const bool overlay = m_overlay.right > m_overlay.left && m_overlay.bottom > m_overlay.top;
    int w = 0, h = 0;
    GetImageSize(w, h);
    const double sw = overlay ? m_overlay.right - m_overlay.left : w;
    const double sh = overlay ? m_overlay.bottom - m_overlay.top : h;
    const SIZE inner = GetClientSizeWithoutEdges();
    zx = sw > 0 ? inner.cx / sw : 1.0;
    zy = sh > 0 ? inner.cy / sh : 1.0;
}

void CStaticImgView::ImageToCanvas(RECT& rect) const
{
    if (!m_bFit) {
        if (m_dZoom != 1.0) {
            rect.left = int32_t(rect.left * m_dZoom);
            rect.top = int32_t(rect.top * m_dZoom);
            rect.right = int32_t(rect.right * m_dZoom);
            rect.bottom = int32_t(rect.bottom * m_dZoom);
        }
        return;
    }
    double zx = 1, zy = 1;
    GetZoomFactors(zx, zy);
    const bool overlay = m_overlay.right > m_overlay.left && m_overlay.bottom > m_overlay.top;
    if (overlay) {
        rect.left -= m_overlay.left;
        rect.right -= m_overlay.left;
        rect.top -= m_overlay.top;
        rect.bottom -= m_overlay.top;
    }
    rect.left = int32_t(rect.left * zx);
    rect.right = int32_t(rect.right * zx);
    rect.top = int32_t(rect.top * zy);
    rect.bottom = int32_t(rect.bottom * zy);
}

void CStaticImgView::ImageToCanvasPoint(POINT& p) const
{
    if (!m_bFit) {
        p.x = int32_t(p.x * m_dZoom);
        p.y = int32_t(p.y * m_dZoom);
        return;
    }
    int w = 0, h = 0;
    GetImageSize(w, h);
    const SIZE inner = GetClientSizeWithoutEdges();
    if (w > 0 && h > 0 && inner.cx > 0 && inner.cy > 0) {
        p.x = int32_t(p.x / (double(w) / inner.cx));
        p.y = int32_t(p.y / (double(h) / inner.cy));
    }
}

bool CStaticImgView::HasAnalysisOverlay() const
{
    const CAnalyse* a = m_pDoc ? m_pDoc->GetAnalyse() : nullptr;
    if (!a)
        return false;
    const bool firstStep = [&] {
        if (a->type == CAnalyse::MolecularWeight && a->mw)
            return a->mw->group == 1 && a->mw->step == 1;
        if (a->type == CAnalyse::OpticalDensity && a->od)
            return a->od->group == 1 && a->od->step == 1;
        return false;
    }();
    switch (a->type) {
    case CAnalyse::MolecularWeight: return a->mw && a->mw->group != 6 && !(m_bFit && firstStep);
    case CAnalyse::OpticalDensity: return a->od && a->od->group != 4 && !(m_bFit && firstStep);
    case CAnalyse::Colonies:
        return a->colonies && a->colonies->page != 4 && !(m_bFit && a->colonies->page == 2);
    default: return false;
    }
}

void CStaticImgView::UpdateOverlayRect()
{
    m_overlay = {0, 0, 0, 0};
    if (m_bFit && HasAnalysisOverlay()) {
        const MwRect r = m_pDoc->GetAnalyse()->GetBoundingRect();
        m_overlay = {r.left, r.top, r.right, r.bottom};
    }
}

// ---------------------------------------------------------------- painting

void CStaticImgView::Repaint() { Invalidate(TRUE); }

bool CStaticImgView::RenderArea(CDC* dc, CDC& mem, CBitmap& bitmap, CBitmap*& previous, POINT origin, SIZE area)
{
    mem.CreateCompatibleDC(dc);
    if (area.cx <= 0 || area.cy <= 0 || !bitmap.CreateCompatibleBitmap(dc, area.cx, area.cy))
        return false;
    previous = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, area.cx, area.cy, m_background);
    const uint8_t* base = m_pImage->Lock();
    int w = 0, h = 0;
    GetImageSize(w, h);
    // The canvas is the zoomed image (the client area in fit-to-window
    // mode); the bitmap shows it from origin, so canvas coordinates move by it.
    mem.SetViewportOrg(-origin.x, -origin.y);
    mem.SetStretchBltMode(COLORONCOLOR);
    if (m_bFit) {
        const bool overlay = m_overlay.right > m_overlay.left && m_overlay.bottom > m_overlay.top;
        const RECT s = overlay ? m_overlay : RECT{0, 0, w, h};
        // Over the size the zoom factors, the mouse and the overlays use,
        // so that the picture lies under them pixel for pixel.
        const SIZE inner = GetClientSizeWithoutEdges();
        // A grey picture shows at each view pixel the image pixel the
        // overlays place there (the zoom factors' own rule); others are
        // stretched by the device.
        double zx = 1, zy = 1;
        GetZoomFactors(zx, zy);
        CBaseDib picked;
        if (inner.cx > 0 && inner.cy > 0 && m_pImage->GetBitCount() == 8)
            picked.ResizePicking(m_pImage->GetHandle(), PickedPixels(s.left, s.right - s.left, zx, inner.cx),
                                 PickedPixels(s.top, s.bottom - s.top, zy, inner.cy));
        const uint8_t* shown = picked.GetWidth() == inner.cx && picked.GetHeight() == inner.cy ? picked.Lock() : nullptr;
        if (shown)
            StretchDIBits(&mem, 0, 0, inner.cx, inner.cy, 0, 0, inner.cx, inner.cy, FindDIBBits(shown), shown,
                          DIB_RGB_COLORS, SRCCOPY);
        else
            StretchDIBits(&mem, 0, 0, inner.cx, inner.cy, s.left, h - s.bottom, s.right - s.left, s.bottom - s.top,
                          FindDIBBits(base), base, DIB_RGB_COLORS, SRCCOPY);
    } else {
        const SIZE zoomed = ZoomedSize();
        const uint8_t* reduced = m_pReduced ? m_pReduced->Lock() : nullptr;
        if (reduced && m_pReduced->GetWidth() == zoomed.cx && m_pReduced->GetHeight() == zoomed.cy)
            StretchDIBits(&mem, 0, 0, zoomed.cx, zoomed.cy, 0, 0, zoomed.cx, zoomed.cy, FindDIBBits(reduced), reduced,
                          DIB_RGB_COLORS, SRCCOPY);
        else if (zoomed.cx > 0 && zoomed.cy > 0)
            StretchDIBits(&mem, 0, 0, zoomed.cx, zoomed.cy, 0, 0, w, h, FindDIBBits(base), base, DIB_RGB_COLORS,
                          SRCCOPY);
    }
    if (CAnalyse* a = m_pDoc ? m_pDoc->GetAnalyse() : nullptr) {
        double zx = 1, zy = 1;
        GetZoomFactors(zx, zy);
        // The analysis draws over every step; whether the control shows only
        // the analysis' part of the image is the overlay rectangle's matter.
        {
            const MwRect b = a->GetBoundingRect();
            RECT r{b.left, b.top, b.right, b.bottom};
            ImageToCanvas(r);
            // Drawn for a page (dc a printer's or the preview's): without the
            // screen's aids.
            a->Draw(&mem, r, zx, zy, POINT{m_overlay.left, m_overlay.top}, dc && dc->IsPrinting());
        }
        // Annotations belong to the image enhancement.
        if (a->type == CAnalyse::Enhancement)
            m_pDoc->GetAnnotations().Draw(&mem, false, nullptr, zx, zy);
    }
    DrawTools(mem);
    mem.SetViewportOrg(0, 0);
    return true;
}

// ---------------------------------------------------------------- the image enhancement's tools

bool CStaticImgView::ToolsButtonDown(POINT p)
{
    CFormImageView* pane = m_pDoc->GetImagePane();
    if (!pane)
        return false;
    if (CKDAreaRectTracker* crop = pane->GetEnhCropTracker()) {
        crop->OnMouseDown(this, p.x, p.y);
        Repaint();
        return true;
    }
    if (CEnhRotateDlg* rotation = pane->GetRotateDialog()) {
        rotation->Tracker().OnLButtonDown(this, p.x, p.y);
        return true;
    }
    if (pane->GetCommentDialog()) {
        double zx = 1, zy = 1;
        GetZoomFactors(zx, zy);
        if (CCommentaire* annotation = m_pDoc->GetAnnotations().HitTest(CPoint(p), zx, zy))
            pane->SetCurrentAnnotation(annotation);
        Repaint();
        return true;
    }
    return false;
}

bool CStaticImgView::ToolsMouseMove(UINT flags, POINT p)
{
    CFormImageView* pane = m_pDoc->GetImagePane();
    if (!pane)
        return false;
    if (CKDAreaRectTracker* crop = pane->GetEnhCropTracker()) {
        crop->OnMouseMove(this, p.x, p.y);
        Repaint();
        return true;
    }
    if (CEnhRotateDlg* rotation = pane->GetRotateDialog()) {
        if (rotation->Tracker().OnMouseMove(this, p.x, p.y))
            Repaint();
        return true;
    }
    if (pane->GetCommentDialog() && m_pDoc->GetAnnotations().Drag(flags, CPoint(p))) {
        Repaint();
        return true;
    }
    return false;
}

bool CStaticImgView::ToolsButtonUp(POINT p)
{
    CFormImageView* pane = m_pDoc->GetImagePane();
    if (!pane)
        return false;
    if (CKDAreaRectTracker* crop = pane->GetEnhCropTracker()) {
        crop->OnMouseUp(this, p.x, p.y);
        Repaint();
        return true;
    }
    bool taken = false;
    if (CEnhRotateDlg* rotation = pane->GetRotateDialog())
        taken = rotation->Tracker().OnLButtonUp(this, p.x, p.y) != 0;
    CListCommentaire& annotations = m_pDoc->GetAnnotations();
    if (!taken && pane->GetCommentDialog() && annotations.GetDragged()) {
        annotations.EndDrag();
        taken = true;
    }
    if (taken)
        Repaint();
    return taken;
}

void CStaticImgView::DrawTools(CDC& mem)
{
    CFormImageView* pane = m_pDoc ? m_pDoc->GetImagePane() : nullptr;
    if (!pane)
        return;
    // The crop rectangle with its handles at its place on the canvas.
    if (CKDAreaRectTracker* crop = pane->GetEnhCropTracker()) {
        RECT r = crop->GetRect();
        ImageToCanvas(r);
        crop->Draw(&mem, &r, true, 1.0, 1.0, RECT{0, 0, 0, 0});
    }
    // The rotation tracker at its place on the canvas.
    if (CEnhRotateDlg* rotation = pane->GetRotateDialog()) {
        const CKDAngleTracker& tracker = rotation->Tracker();
        CPoint centre;
        RECT bounds = tracker.GetRect(&centre);
        ImageToCanvas(bounds);
        POINT c = centre;
        ImageToCanvasPoint(c);
        tracker.Draw(&mem, CRect(bounds), CPoint(c));
    }
}

void CStaticImgView::DrawView(CDC* dc)
{
    if (!m_pImage)
        return;
    if (m_pCanvas) {
        // Canvas mode: the owner's drawing shown from the scroll offsets or,
        // fitted to the window, over the whole inner area (where the mouse
        // conversions place it).
        CRect client;
        GetClientRect(&client);
        CGdiObject* oldPen = dc->SelectStockObject(WHITE_PEN);
        dc->FillSolidRect(&client, m_background);
        int w = 0, h = 0;
        GetImageSize(w, h);
        const SIZE inner = GetClientSizeWithoutEdges();
        if (m_bFit && w > 0 && h > 0 && inner.cx > 0 && inner.cy > 0) {
            const int oldMode = dc->SetStretchBltMode(HALFTONE);
            dc->StretchBlt(0, 0, inner.cx, inner.cy, m_pCanvas, 0, 0, w, h, SRCCOPY);
            dc->SetStretchBltMode(oldMode);
        } else {
            const SIZE available = AvailableSize();
            dc->BitBlt(0, 0, available.cx, available.cy, m_pCanvas, m_nScrollX, m_nScrollY, SRCCOPY);
        }
        dc->SelectObject(oldPen);
        return;
    }
    if (!m_pImage->Lock())
        return;
    const SIZE available = m_bFit ? SIZE{m_nClientWidth, m_nClientHeight} : AvailableSize();
    if (available.cx <= 0 || available.cy <= 0)
        return;
    // The off-screen picture holds only what shows: the available area.
    CDC mem;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    if (!RenderArea(dc, mem, bitmap, old, POINT{m_nScrollX, m_nScrollY}, available)) {
        CGelmoraApp* app = GetGelmoraApp();
        const QString text = app ? app->LoadText(136) : QString();
        const SIZE inner = GetClientSizeWithoutEdges();
        const CSize extent = dc->GetTextExtent(text);
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(extent.cx < inner.cx ? (inner.cx - extent.cx) / 2 : 0, inner.cy / 2, text);
        return;
    }
    const POINT at = CentringOffset();
    dc->BitBlt(at.x, at.y, available.cx, available.cy, &mem, 0, 0, SRCCOPY);
    if (IsHBarVisible() && IsVBarVisible()) {
        // The square between the bars.
        dc->FillSolidRect(available.cx, available.cy, m_nClientWidth - available.cx + 1,
                          m_nClientHeight - available.cy + 1, GetSysColor(COLOR_BTNFACE));
    }
    mem.SelectObject(old);
}

bool CStaticImgView::CopyToBitmap(CDC* dc, CBaseDib* target)
{
    if (!m_pImage || !m_pImage->Lock())
        return false;
    const double zoom = m_dZoom;
    m_dZoom = 1.0;
    int w = 0, h = 0;
    GetImageSize(w, h);
    const SIZE area = m_bFit ? SIZE{m_nClientWidth, m_nClientHeight} : SIZE{w, h};
    CPainterDC mem; // a context the image can be read back from
    CBitmap bitmap;
    CBitmap* old = nullptr;
    const bool drawn = RenderArea(dc, mem, bitmap, old, POINT{0, 0}, area);
    if (drawn && target)
        target->CreateFromDC(&mem);
    if (drawn)
        mem.SelectObject(old);
    m_dZoom = zoom;
    return drawn;
}

void CStaticImgView::PrintToDC(CDC* dc, int left, int top, int right, int bottom)
{
    if (m_pCanvas || !m_pImage || !m_pImage->Lock())
        return;
    // Drawn one to one (fit-to-window and zoom set aside), then stretched; a
    // page smaller than the image (the preview's) gets the image drawn at its
    // scale as the screen draws a reduced image, so that the overlay's
    // one-pixel marks are drawn on it rather than dropped by the reduction.
    const double zoom = m_dZoom;
    const bool fit = m_bFit;
    const RECT overlay = m_overlay;
    int w = 0, h = 0;
    GetImageSize(w, h);
    const int pw = right - left, ph = bottom - top;
    const bool reduced = w > 0 && h > 0 && pw > 0 && ph > 0 && (pw < w || ph < h);
    m_dZoom = reduced ? std::min(double(pw) / w, double(ph) / h) : 1.0;
    m_bFit = false;
    m_overlay = {0, 0, 0, 0};
    const SIZE area = reduced ? ZoomedSize() : SIZE{w, h};
    CDC mem;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    if (RenderArea(dc, mem, bitmap, old, POINT{0, 0}, area)) {
        const int mode = dc->SetStretchBltMode(COLORONCOLOR);
        dc->StretchBlt(left, top, pw, ph, &mem, 0, 0, area.cx, area.cy, SRCCOPY);
        dc->SetStretchBltMode(mode);
        mem.SelectObject(old);
    }
    m_dZoom = zoom;
    m_bFit = fit;
    m_overlay = overlay;
}

void CStaticImgView::CopyToClipboard(CWnd* wnd, CBaseDib* image)
{
    if (image && image->Lock())
        image->CopyToClipboard(wnd ? wnd->GetSafeHwnd() : nullptr, nullptr, false);
}

void CStaticImgView::CopyCanvasToClipboard(CWnd* wnd)
{
    if (!m_pCanvas)
        return;
    CBaseDib copy;
    if (copy.CreateFromDC(m_pCanvas))
        CopyToClipboard(wnd, &copy);
}

void CStaticImgView::CreateCanvas(int left, int top, int right, int bottom, bool place)
{
    if (m_pImage)
        return;
    const int w = std::max(0, right - left - 16), h = std::max(0, bottom - top - 8);
    m_pCanvasImage = std::make_unique<CBaseDib>();
    m_pCanvasImage->Create(8, 0, std::max(1, w), std::max(1, h));
    m_pCanvas = m_pCanvasImage->CreateMemDC(w, h);
    m_pImage = m_pCanvasImage.get();
    if (m_pCanvas)
        m_pCanvas->FillSolidRect(0, 0, w, h, m_background);
    if (place)
        PlaceInRect(left, top, right + 16, bottom + 8, nullptr);
}

void CStaticImgView::CreateCanvasForRect(int left, int top, int right, int bottom, bool place)
{
    CreateCanvas(left, top, right + 16, bottom + 8, place);
}

void CStaticImgView::PlaceInRect(int left, int top, int right, int bottom, const POINT* origin)
{
    int sw = 100, sh = 100;
    const bool overlay = m_overlay.right > m_overlay.left && m_overlay.bottom > m_overlay.top;
    if (overlay) {
        sw = m_overlay.right - m_overlay.left;
        sh = m_overlay.bottom - m_overlay.top;
    } else if (m_pImage && m_pImage->Lock()) {
        GetImageSize(sw, sh);
    }
    const int w = right - left, h = bottom - top;
    int x = 0, y = 0, cx = 0, cy = 0;
    if (m_bProfile) {
        cx = m_profile.right - m_profile.left;
        cy = m_profile.bottom - m_profile.top;
        if (origin) {
            x = origin->x;
            y = origin->y;
        } else {
            x = 8;
            y = 4;
            cx -= 16;
            cy -= 8;
        }
    } else if (sw <= w - 16 && sh <= h - 8) {
        cx = sw;
        cy = sh;
        x = left + (w - cx - 8) / 2;
        y = top + (h - cy - 4) / 2;
    } else if (sw > 0 && sh > 0 && w > 0 && h > 0) {
        const double aspect = double(sw) / sh;
        if (double(sh) / h < double(sw) / w) {
            cx = w - 16;
            cy = int(cx / aspect);
            x = left + 8;
        } else {
            cy = h - 8;
            cx = int(cy * aspect);
            x = left + (w - cx - 8) / 2;
        }
        y = top + (h - cy - 4) / 2;
    }
    MoveWindow(x, y, std::max(0, cx) + 2 * GetSystemMetrics(SM_CXEDGE), std::max(0, cy) + 2 * GetSystemMetrics(SM_CYEDGE));
    UpdateClientSize();
    UpdateScrollBars(sw, sh, true);
}

void CStaticImgView::PaintBackgroundAndView(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, m_background);
    DrawView(dc);
}

void CStaticImgView::OnPaint()
{
    CPaintDC dc(this);
    PaintBackgroundAndView(&dc);
}

// ---------------------------------------------------------------- mouse

bool CStaticImgView::InAvailableArea(CPoint point) const
{
    const SIZE a = AvailableSize();
    return point.x >= 0 && point.y >= 0 && point.x < a.cx && point.y < a.cy;
}

void CStaticImgView::AutoScroll(CPoint point)
{
    if (m_bFit)
        return;
    const SIZE available = AvailableSize(), zoomed = ZoomedSize();
    if (IsVBarVisible()) {
        if (point.y > available.cy)
            m_nScrollY = std::min(m_nScrollY + (point.y - available.cy), zoomed.cy - available.cy);
        else if (point.y < 0)
            m_nScrollY = std::max(0, m_nScrollY + point.y);
        m_vBar.SetScrollPos(m_nScrollY);
    }
    if (IsHBarVisible()) {
        if (point.x > available.cx)
            m_nScrollX = std::min(m_nScrollX + (point.x - available.cx), zoomed.cx - available.cx);
        else if (point.x < 0)
            m_nScrollX = std::max(0, m_nScrollX + point.x);
        m_hBar.SetScrollPos(m_nScrollX);
    }
}

void CStaticImgView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_pDoc) {
        POINT p = point;
        ClientToImage(p);
        if (ToolsButtonDown(p)) {
            CStatic::OnLButtonDown(nFlags, point);
            return;
        }
    }
    CAnalyse* a = m_pDoc ? m_pDoc->GetAnalyse() : nullptr;
    if (a) {
        POINT p = point;
        ClientToImage(p);
        if (m_bProfile) {
            if (a->OnLButtonDownProfile(this, p.x, p.y))
                Repaint();
        } else if (InAvailableArea(point)) {
            const int32_t lane = a->type == CAnalyse::OpticalDensity && a->od ? a->od->rects.currentLane : 0;
            if (a->OnLButtonDown(this, p.x, p.y))
                Repaint();
            if (CWnd* parent = GetParent())
                parent->SendMessage(kImagePressed, WPARAM(lane), 0);
        }
    }
    CStatic::OnLButtonDown(nFlags, point);
}

void CStaticImgView::OnMouseMove(UINT nFlags, CPoint point)
{
    m_lastMouse = point;
    if (m_pDoc) {
        POINT p = point;
        ClientToImage(p);
        if (ToolsMouseMove(nFlags, p)) {
            CStatic::OnMouseMove(nFlags, point);
            return;
        }
    }
    CAnalyse* a = m_pDoc ? m_pDoc->GetAnalyse() : nullptr;
    if (a) {
        if (m_bProfile) {
            POINT p = point;
            ClientToImage(p);
            if (a->OnMouseMoveProfile(this, p.x, p.y))
                Repaint();
        } else {
            if (nFlags & MK_LBUTTON)
                AutoScroll(point);
            POINT p = point;
            ClientToImage(p);
            if (a->OnMouseMove(this, std::max(0, int(p.x)), std::max(0, int(p.y))))
                Repaint();
        }
    }
    CStatic::OnMouseMove(nFlags, point);
}

void CStaticImgView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_pDoc) {
        POINT p = point;
        ClientToImage(p);
        if (ToolsButtonUp(p)) {
            CStatic::OnLButtonUp(nFlags, point);
            return;
        }
    }
    CAnalyse* a = m_pDoc ? m_pDoc->GetAnalyse() : nullptr;
    if (a) {
        POINT p = point;
        ClientToImage(p);
        const int redraw = m_bProfile ? a->OnLButtonUpProfile(this, p.x, p.y) : (m_pImage ? a->OnLButtonUp(this, p.x, p.y) : 0);
        if (redraw)
            Repaint();
    }
    CStatic::OnLButtonUp(nFlags, point);
}

void CStaticImgView::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (CAnalyse* a = m_pDoc ? m_pDoc->GetAnalyse() : nullptr) {
        POINT p = point;
        ClientToImage(p);
        if (m_bProfile)
            a->OnLButtonUpProfile(this, p.x, p.y);
        else if (a->OnRButtonDown(p.x, p.y))
            Repaint();
    }
    CStatic::OnRButtonDown(nFlags, point);
}

LRESULT CStaticImgView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PICKED_ITEM:
        m_nPickedLane = int(wParam);
        m_nPickedItem = int(lParam);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        OnScroll(message == WM_HSCROLL, LOWORD(wParam), int(int16_t(HIWORD(wParam))));
        return CStatic::WindowProc(message, wParam, lParam);
    }
    default: break;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

void CLaneViewer::OnPaint()
{
    CPaintDC dc(this);
    PaintBackgroundAndView(&dc);
    if (!m_separations)
        return;
    CGelmoraApp* app = GetGelmoraApp();
    CPen pen(PS_SOLID, 1, app ? app->GetDefaultColour(kSeparatorColour) : RGB(255, 255, 0));
    CPen* old = dc.SelectObject(&pen);
    RECT inner;
    GetInnerRect(inner);
    ScreenToClient(&inner);
    const POINT bars = GetScrollBarPositions();
    const int barWidth = IsVBarVisible() ? GetScrollBarSize().cx : 0;
    const int barHeight = IsHBarVisible() ? GetScrollBarSize().cy : 0;
    m_separations(&dc, bars.x + m_nOffset, bars.y, inner, barWidth, barHeight);
    dc.SelectObject(old);
}

} // namespace lanix
