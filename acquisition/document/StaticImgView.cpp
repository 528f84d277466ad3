// The image control: state, zoom and scrolling arithmetic, coordinate
// conversions, painting and output. Mouse handling is in StaticImgViewMouse.cpp.
#include "acquisition/document/StaticImgView.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/RectTracker.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/DibBlit.h"
#include "platform/gdi/MetaFileDC.h"
#include "platform/gdi/Region.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QRect>

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CStaticImgView, CStatic)

namespace oz::document {

// One set of hooks shared by all image controls, built at the first call. Hooks may be unset, so
// their users test them before calling.
CImageControlEnv& ImageControlEnv()
{
    static CImageControlEnv env;
    return env;
}

// Puts a default-built set in place, which drops all hooks installed so far.
void ResetImageControlEnv() { ImageControlEnv() = CImageControlEnv{}; }

} // namespace oz::document

using oz::document::ImageControlEnv;

// Handlers run inside this call and may change or close what the caller works on, so its state
// must be looked at again afterwards.
void PumpMessages()
{
    // Posted messages, timers and painting are events of the thread's loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {

// Gives 0 when no hook tells the type, so the branches for particular cameras are then not taken.
int CameraType()
{
    const auto& env = ImageControlEnv();
    return env.cameraType ? env.cameraType() : 0;
}

// Draws a whole image one to one at (x, y) of the context.
void DrawOneToOne(CDC* dc, const CBaseDib& image, int x, int y)
{
    // The lock gives access to the pixels and their header for the time of the drawing; without it
    // nothing is drawn.
    oz::dib::Locked lock(image);
    if (!lock.ok())
        return;
    SetDIBitsToDevice(dc, x, y, DWORD(lock.width()), DWORD(lock.height()), 0, 0, 0, UINT(lock.height()),
                      lock.bits(), lock.base(), DIB_RGB_COLORS);
}

// Stretches a whole image into (0, 0, width, height) of the context.
void DrawStretched(CDC* dc, const CBaseDib& image, int width, int height)
{
    oz::dib::Locked lock(image);
    // An empty target is left out, which also covers a control that has not been given a size yet.
    if (!lock.ok() || width <= 0 || height <= 0)
        return;
    StretchDIBits(dc, 0, 0, width, height, 0, 0, lock.width(), lock.height(), lock.bits(), lock.base(),
                  DIB_RGB_COLORS, SRCCOPY);
}

// Scroll-bar alignment styles (the bars are placed by LayoutScrollBars anyway).
constexpr DWORD kTopAlign = 0x0002, kRightAlign = 0x0004;

// Accepts null, so callers can pass the result of Picture() directly.
bool HasPixels(const CBaseDib* image) { return image && !image->IsEmpty() && image->GetWidth() > 0; }

} // namespace

// ---------------------------------------------------------------- construction

CStaticImgView::CStaticImgView() : m_reducedDib(std::make_unique<CBaseDib>())
{
    if (CameraType() == 1)
        m_reducedDib->Create(8, 0, 10, 10);
    m_selectionPen.CreatePen(PS_SOLID, 1, oz::toolkit::SkinColour(158));
    m_hScrollInfo.cbSize = m_vScrollInfo.cbSize = sizeof(SCROLLINFO);
    // The bars are placed with m_cxHScroll and m_cyVScroll, while pages and scroll limits are
    // computed with m_cxVScroll and m_cyHScroll.
    m_cxHScroll = GetSystemMetrics(SM_CXHSCROLL);
    m_cyHScroll = GetSystemMetrics(SM_CYHSCROLL);
    m_cxVScroll = GetSystemMetrics(SM_CXVSCROLL);
    m_cyVScroll = GetSystemMetrics(SM_CYVSCROLL);
    m_backgroundBrush.CreateSolidBrush(oz::toolkit::SkinColour(129));
}

CStaticImgView::~CStaticImgView()
{
    if (m_hScrollBar.GetSafeHwnd())
        m_hScrollBar.DestroyWindow();
    if (m_vScrollBar.GetSafeHwnd())
        m_vScrollBar.DestroyWindow();
}

// ---------------------------------------------------------------- set-up and state

void CStaticImgView::CreateScrollBars()
{
    // The bars are children of this window, so it must exist first. Bars that exist are kept, so a
    // repeated call just lays them out again.
    if (!GetSafeHwnd())
        return;
    if (!m_hScrollBar.GetSafeHwnd())
        m_hScrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ | kTopAlign, CRect(5, 5, 100, 30), this, kHScrollId);
    if (!m_vScrollBar.GetSafeHwnd())
        m_vScrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT | kRightAlign, CRect(5, 5, 30, 100), this, kVScrollId);
    // The layout reads the client size, so it has to be measured first.
    RecalcClientSize();
    if (HasPixels(Picture()))
        LayoutScrollBars(Picture()->GetWidth(), Picture()->GetHeight(), false);
    else
        LayoutScrollBars(0, 0, false);
}

// The arguments say what to hide, not what to show: false brings a bar up.
void CStaticImgView::ShowScrollBars(bool hideHorizontal, bool hideVertical)
{
    if (m_hScrollBar.GetSafeHwnd())
        m_hScrollBar.ShowWindow(hideHorizontal ? SW_HIDE : SW_SHOW);
    if (m_vScrollBar.GetSafeHwnd())
        m_vScrollBar.ShowWindow(hideVertical ? SW_HIDE : SW_SHOW);
}

bool CStaticImgView::IsHScrollVisible() const
{
    // Tests the bar's own style bit, not whether it can be seen on the screen. The layout thus
    // gives the same result while a parent window is still hidden.
    return m_hScrollBar.GetSafeHwnd() && (m_hScrollBar.GetStyle() & WS_VISIBLE);
}

bool CStaticImgView::IsVScrollVisible() const
{
    return m_vScrollBar.GetSafeHwnd() && (m_vScrollBar.GetStyle() & WS_VISIBLE);
}

void CStaticImgView::RecalcClientSize()
{
    if (GetSafeHwnd()) {
        CRect rc;
        GetClientRect(&rc);
        rc.NormalizeRect();
        // The picture kept from the last paint was laid out for the old size.
        if (rc.Width() != m_clientWidth || rc.Height() != m_clientHeight)
            Invalidate(FALSE);
        m_clientWidth = rc.Width();
        m_clientHeight = rc.Height();
    }
    // Runs without a window too, as the trackers' scale does not depend on the client size alone.
    UpdateTrackerScale();
}

void CStaticImgView::SetImage(CBaseDib* image, bool rebuild)
{
    // The picture kept from the last paint is not the one given: a
    // document's control cannot tell (Picture() already answers with the
    // document's new image, of the same size or not), so it is always drawn again.
    InvalidateImageArea(false);
    // A document's picture is not kept (Picture() asks the document for it):
    // only whether one is shown at all.
    m_image = m_document ? nullptr : image;
    m_noPicture = image == nullptr;
    if (rebuild)
        RebuildZoomedImage();
}

// The document's image display is rebuilt into a new picture whenever its
// levels, palette or pixels change, and an image may be closed or replaced
// while a control shows it: a control that kept the picture it was given
// would read a freed one (a pane of the multiple-view window after Overlay).
// So the picture of a document's image is the one the document holds now.
CBaseDib* CStaticImgView::Picture() const
{
    // Without a document the control keeps the pointer given to SetImage, so the caller must keep
    // that image alive while it is shown.
    if (!m_document)
        return m_image;
    if (m_noPicture || !HasShownImage())
        return nullptr;
    // A negative index follows the document's current image; any other names a fixed one. The
    // index counts from 0 and the document's numbers from 1, hence the + 1 below.
    if (m_imageIndex < 0)
        return m_document->GetCurrentPaletteDib();
    CDib* dib = m_document->GetImage(m_imageIndex + 1)->GetDib();
    // A colour image is shown from its own pixels, any other from the display image made for it.
    return dib->IsColor() ? dib->GetImage() : dib->GetDisplayImage();
}

void CStaticImgView::SetReducedDisplay(bool on)
{
    const auto& env = ImageControlEnv();
    // The request is dropped while the environment reports a reduced sensor area.
    m_reducedDisplay = on && !(env.reducedSensorArea && env.reducedSensorArea());
}

void CStaticImgView::SetEnlargedDisplay(bool on, float factor)
{
    m_enlarged = on;
    m_enlargeFactor = factor;
}

void CStaticImgView::SetPreviewSize(bool on, int width, int height)
{
    m_previewSizeSet = on;
    m_previewWidth = width;
    m_previewHeight = height;
}

void CStaticImgView::SetFitToWindow(bool on)
{
    // Setting the same state again must not lose the scroll position, which is reset below.
    if (on == m_fitToWindow)
        return;
    m_fitToWindow = on;
    m_scrollX = m_scrollY = 0;
    ShowScrollBars(on, on);
    // The enlarged copy is unaffected by fitting. If nothing changed the display meanwhile,
    // RebuildZoomedImage may keep a copy of the right size once; after SetUpdateFlag it may not.
    m_skipNextRebuild = !m_displayChanged;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// Read by the next SetFitToWindow, and cleared when RebuildZoomedImage runs at a zoom above 1.
void CStaticImgView::SetUpdateFlag() { m_displayChanged = true; }

void CStaticImgView::SetMagnifierMode(bool on)
{
    // The enlarged copy is shown only above 100 %; at or below it the request turns the copy off.
    if (m_document)
        m_document->SetAuxDibShown(on && m_zoom > 1.0, AuxImageNumber());
}

CSize CStaticImgView::GetScrollBarSizes() const { return CSize(m_cxHScroll, m_cyVScroll); }

void CStaticImgView::GetInnerRect(RECT& rect) const
{
    // The client area in screen coordinates: the window rectangle less the
    // sunken edge on a platform that draws one; windows here draw no frame,
    // so the edge takes no room and the client area is the inner rectangle.
    rect = RECT{0, 0, 0, 0};
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    rc.OffsetRect(origin.x, origin.y);
    rect = rc;
}

// The room left for the picture: each visible bar takes its thickness from the other direction's
// extent.
CSize CStaticImgView::GetVisibleSize() const
{
    return CSize(m_clientWidth - (IsVScrollVisible() ? m_cxHScroll : 0),
                 m_clientHeight - (IsHScrollVisible() ? m_cyVScroll : 0));
}

CSize CStaticImgView::GetDisplaySize() const
{
    // Without a picture the size is 1 by 1, so callers get no zero extent.
    if (!HasPixels(Picture()))
        return CSize(1, 1);
    int width = int(Picture()->GetWidth() * m_zoom);
    int height = int(Picture()->GetHeight() * m_zoom);
    // The enlarged display doubles the zoomed size and applies its factor: 1000 pixels at zoom 0.5
    // and factor 1.5 give 500, then 1500.
    if (m_enlarged) {
        width = int(2.0 * width * m_enlargeFactor);
        height = int(2.0 * height * m_enlargeFactor);
    }
    return CSize(width, height);
}

int CStaticImgView::HorizontalLimit() const
{
    // The last scroll position that still brings the picture's right edge into view beside the
    // vertical bar. With a display of 1000, a bar of 17 and a client of 800 it is 217. It is
    // negative when the picture is narrower than the client.
    return GetDisplaySize().cx + (IsVScrollVisible() ? m_cxVScroll : 0) - m_clientWidth;
}

int CStaticImgView::VerticalLimit() const
{
    return GetDisplaySize().cy + (IsHScrollVisible() ? m_cyHScroll : 0) - m_clientHeight;
}

bool CStaticImgView::HasShownImage() const
{
    if (!m_document)
        return false;
    // A fixed index may lie past the end after images were closed, so it is checked against the
    // count; a negative one depends on the current image.
    return m_imageIndex >= 0 ? m_imageIndex < m_document->GetImageCount() : HasCurrentImage();
}

int CStaticImgView::AuxImageNumber() const
{
    // The document names its images by number (1-based); -1: the current image.
    return m_imageIndex >= 0 ? m_imageIndex + 1 : -1;
}

bool CStaticImgView::HasCurrentImage() const
{
    // Image numbers count from 1, so 0 or less means that there is no current image.
    return m_document && m_document->GetCurrentImageNumber() >= 1 &&
           m_document->GetCurrentImageNumber() <= m_document->GetImageCount();
}

void CStaticImgView::InvalidateImageArea(bool erase)
{
    if (!GetSafeHwnd())
        return;
    // The bars are left out, since they paint themselves.
    const CSize visible = GetVisibleSize();
    InvalidateRect(CRect(0, 0, visible.cx, visible.cy), erase ? TRUE : FALSE);
}

void CStaticImgView::InvalidateCorner()
{
    if (!GetSafeHwnd())
        return;
    // The rectangle where the two bars would meet. With a bar hidden it has no extent in one
    // direction.
    const CSize visible = GetVisibleSize();
    InvalidateRect(CRect(visible.cx, visible.cy, m_clientWidth, m_clientHeight), TRUE);
}

// ---------------------------------------------------------------- zoom and the magnifier copy

bool CStaticImgView::SetZoomPercent(int percent)
{
    // A zoom of 0 (or below) would divide every conversion by zero: refused.
    if (percent <= 0)
        return false;
    // Compared with the same product that is stored below, so setting the present percentage again
    // causes no repaint here.
    if (percent * 0.01 != m_zoom)
        InvalidateImageArea(false);
    // Set before the copy is made, because GetDisplaySize computes the copy's size from it.
    m_zoom = percent * 0.01;
    if (m_zoom < 1.0) {
        // Below 100 % the reduced copy is made at once and DrawImagePixels draws it one to one:
        // 1000 by 800 pixels at 25 % give a copy of 250 by 200. Above 100 % the copy is left to
        // RebuildZoomedImage.
        if (HasShownImage() && HasPixels(Picture())) {
            if (!m_document->GetImageAuxDib(AuxImageNumber()))
                m_document->CreateAuxDib(-1, -1, AuxImageNumber());
            if (CBaseDib* copy = m_document->GetImageAuxDib(AuxImageNumber())) {
                const CSize display = GetDisplaySize();
                // A very small picture could round to 0 pixels, so each side is at least 1.
                copy->ResizeNearest(Picture()->GetHandle(), std::max<int>(1, display.cx), std::max<int>(1, display.cy),
                                    true);
            }
            CentreScrollPositions();
        }
    } else if (m_zoom == 1.0) {
        // At 100 % the picture itself is drawn, so the copy is given up.
        if (HasShownImage())
            m_document->DeleteAuxDib(AuxImageNumber());
    }
    return true;
}

void CStaticImgView::RebuildZoomedImage()
{
    // At zoom 1 the picture is drawn directly, and without a document there is nowhere to keep a
    // copy.
    if (m_zoom == 1.0 || !m_document || !HasPixels(Picture()) || !HasShownImage())
        return;
    const CSize display = GetDisplaySize();
    const int idx = AuxImageNumber();
    if (m_zoom < 1.0) {
        // Below 100 % the copy is resampled on each call, so changed pixels or levels reach it.
        if (!m_document->GetImageAuxDib(idx))
            m_document->CreateAuxDib(-1, -1, idx);
        if (CBaseDib* copy = m_document->GetImageAuxDib(idx))
            copy->ResizeNearest(Picture()->GetHandle(), std::max<int>(1, display.cx), std::max<int>(1, display.cy),
                                true);
        return;
    }
    m_displayChanged = false;
    // Above 100 % a copy is kept up only if the document reports one; otherwise DrawImagePixels
    // stretches the picture while painting.
    if (!m_document->HasAuxDib(idx))
        return;
    CBaseDib* copy = m_document->GetImageAuxDib(idx);
    const bool sameSize = copy && copy->GetWidth() == display.cx && copy->GetHeight() == display.cy;
    // The permission from SetFitToWindow holds for one call and needs a copy of the right size. It
    // is cleared on both ways out, so the next rebuild is not skipped by mistake.
    if (sameSize && m_skipNextRebuild) {
        m_skipNextRebuild = false;
        return;
    }
    m_skipNextRebuild = false;
    // A copy of another size cannot be reused: it is deleted and made again for the present
    // display size.
    if (!sameSize) {
        m_document->DeleteAuxDib(idx);
        m_document->CreateAuxDib(display.cx, display.cy, idx);
    }
    // Stretching is slow, so it is done once for a copy marked as new. In the fitted view the mark
    // stays, and the work is done at a later rebuild outside it.
    if (!m_fitToWindow && m_document->IsAuxDibNew(idx)) {
        oz::CWaitCursor wait;
        m_document->ClearAuxDibNew(idx);
        copy = m_document->GetImageAuxDib(idx);
        if (copy) {
            copy->StretchFrom(Picture()->GetHandle(), Picture()->GetMinLevel(), nullptr, 1.0);
            CentreScrollPositions();
            copy->CopyColorTable(Picture());
        }
    }
}

// ---------------------------------------------------------------- scroll bars

void CStaticImgView::LayoutScrollBars(int width, int height, bool resetPositions)
{
    // A fitted picture shows whole, so both bars go and nothing else needs computing.
    if (m_fitToWindow) {
        ShowScrollBars(true, true);
        return;
    }
    if (m_enlarged) {
        width *= 2;
        height *= 2;
        if (CameraType() != 12) {
            width = int(width * double(m_enlargeFactor));
            height = int(height * double(m_enlargeFactor));
        }
    }
    const bool bars = m_hScrollBar.GetSafeHwnd() && m_vScrollBar.GetSafeHwnd();
    const int cw = m_clientWidth, ch = m_clientHeight;
    if (bars) {
        // Both bars are first placed as if both were shown, leaving the corner free between them.
        // The branches below lengthen a bar whose partner is hidden.
        m_vScrollBar.MoveWindow(cw - m_cxHScroll, 0, m_cxHScroll, std::max(0, ch - m_cyVScroll));
        m_hScrollBar.MoveWindow(0, ch - m_cyVScroll, std::max(0, cw - m_cxHScroll), m_cyVScroll);
    }
    const int hMax = int(width * m_zoom);
    m_hScrollInfo = SCROLLINFO{};
    m_hScrollInfo.cbSize = sizeof(SCROLLINFO);
    m_hScrollInfo.fMask = SIF_ALL;
    m_hScrollInfo.nMin = 0;
    m_hScrollInfo.nMax = hMax;
    m_hScrollInfo.nPage = UINT(std::max(0, cw - m_cxVScroll));
    m_hScrollInfo.nPos = 0;
    // The horizontal bar is needed when the picture is wider than the whole client area. Otherwise
    // it is hidden and the vertical one takes the full height.
    if (cw < hMax) {
        if (bars)
            m_hScrollBar.ShowWindow(SW_SHOW);
    } else if (bars) {
        m_vScrollBar.MoveWindow(cw - m_cxHScroll, 0, m_cxHScroll, ch);
        m_hScrollBar.ShowWindow(SW_HIDE);
    }
    if (bars)
        m_hScrollBar.SetScrollInfo(&m_hScrollInfo, TRUE);

    const int vMax = int(m_zoom * height);
    m_vScrollInfo = SCROLLINFO{};
    m_vScrollInfo.cbSize = sizeof(SCROLLINFO);
    m_vScrollInfo.fMask = SIF_ALL;
    m_vScrollInfo.nMin = 0;
    m_vScrollInfo.nMax = vMax;
    m_vScrollInfo.nPage = UINT(std::max(0, ch - m_cyHScroll));
    m_vScrollInfo.nPos = 0;
    if (ch < vMax) {
        if (bars) {
            m_vScrollBar.ShowWindow(SW_SHOW);
            // The vertical bar now takes width from the picture, so the horizontal one may become
            // necessary after all. With a client of 800, a bar of 17 and a picture of 790, 800 is
            // enough at first, but the remaining 783 is not.
            if (!IsHScrollVisible()) {
                m_vScrollInfo.nPage = UINT(std::max(0, ch));
                if (cw - m_cxVScroll < hMax) {
                    m_hScrollBar.ShowWindow(SW_SHOW);
                    m_vScrollBar.MoveWindow(cw - m_cxHScroll, 0, m_cxHScroll, std::max(0, ch - m_cyVScroll));
                }
            }
        }
    } else {
        if (bars)
            m_hScrollBar.MoveWindow(0, ch - m_cyVScroll, cw, m_cyVScroll);
        // Without a vertical bar the full width shows, but the page set above was reduced by that
        // bar. Lowering the maximum makes up for it: a picture of 1000, a client of 800 and a bar
        // of 17 give a maximum of 982 and a page of 783. The last position is then 982 - 783 + 1 =
        // 200, which is 1000 - 800.
        m_hScrollInfo.nMax = hMax - m_cxVScroll - 1;
        if (bars) {
            m_hScrollBar.SetScrollInfo(&m_hScrollInfo, TRUE);
            m_vScrollBar.ShowWindow(SW_HIDE);
        }
    }
    if (bars)
        m_vScrollBar.SetScrollInfo(&m_vScrollInfo, TRUE);
    // Without its bar a direction does not scroll: a position kept from a
    // larger zoom would draw the picture shifted.
    const int oldX = m_scrollX, oldY = m_scrollY;
    if (resetPositions || !IsHScrollVisible())
        m_scrollX = 0;
    if (resetPositions || !IsVScrollVisible())
        m_scrollY = 0;
    if (m_scrollX != oldX || m_scrollY != oldY)
        InvalidateImageArea(false);
}

void CStaticImgView::ScrollHandler(bool horizontal, UINT code, UINT pos)
{
    CScrollBar& bar = horizontal ? m_hScrollBar : m_vScrollBar;
    int& position = horizontal ? m_scrollX : m_scrollY;
    const CSize display = GetDisplaySize();
    // D is the extent of the whole rendering, C that of the client area and E the thickness of the
    // other bar if it shows. D - C + E is thus the last position, the same value as
    // HorizontalLimit or VerticalLimit.
    const int D = horizontal ? display.cx : display.cy;
    const int C = horizontal ? m_clientWidth : m_clientHeight;
    const int E = horizontal ? (IsVScrollVisible() ? m_cxVScroll : 0) : (IsHScrollVisible() ? m_cyHScroll : 0);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    if (bar.GetSafeHwnd())
        bar.GetScrollInfo(&info, SIF_ALL);
    const int page = int(info.nPage);
    int p = position;
    switch (code) {
    case SB_LINEUP: // SB_LINELEFT
        if (p != 0)
            p -= 1;
        break;
    case SB_LINEDOWN: // SB_LINERIGHT
        // A line down moves by 2 and a line up by 1. With a last position of 217, 100 becomes 102,
        // while 216 goes to 217 and no further.
        p = p + 1 < D - C + E ? p + 2 : D - C + E;
        break;
    case SB_PAGEUP:
        p = std::max(0, p - page);
        break;
    case SB_PAGEDOWN:
        // A full page is taken while it stays short of the end; otherwise the position goes to one
        // past the last, which is where the bar's range ends.
        p = p + page + E < D - C ? p + page : D - C + E + 1;
        break;
    // The position was already followed through SB_THUMBTRACK during the drag, so the release
    // changes nothing.
    case SB_THUMBPOSITION: break;
    case SB_THUMBTRACK: p = int(pos); break;
    case SB_TOP: p = 0; break;
    case SB_BOTTOM: {
        int lo = 0, hi = 0;
        if (bar.GetSafeHwnd())
            bar.GetScrollRange(&lo, &hi);
        p = hi;
        break;
    }
    default: break;
    }
    position = p;
    if (bar.GetSafeHwnd())
        bar.SetScrollPos(p, TRUE);
    // The position is set before the repaint is asked for, as PaintControl reads it.
    InvalidateImageArea(true);
}

void CStaticImgView::OnHScroll(UINT code, UINT pos, CScrollBar*) { ScrollHandler(true, code, pos); }
void CStaticImgView::OnVScroll(UINT code, UINT pos, CScrollBar*) { ScrollHandler(false, code, pos); }

void CStaticImgView::SetScrollPositions(int x, int y)
{
    if (IsHScrollVisible()) {
        m_scrollX = x;
        m_hScrollBar.SetScrollPos(x, TRUE);
        // The ordinary line step follows, which also updates the bar and asks for a repaint. It
        // moves on from x by up to 2, so 100 ends at 102 if the range allows.
        OnHScroll(SB_LINERIGHT, 0, &m_hScrollBar);
    }
    if (IsVScrollVisible()) {
        m_scrollY = y;
        m_vScrollBar.SetScrollPos(y, TRUE);
        OnVScroll(SB_LINEDOWN, 0, &m_vScrollBar);
    }
}

void CStaticImgView::SetScrollPosClamped(POINT point)
{
    // Cuts at the far end only and asks for no repaint; both are up to the caller, including a
    // position below 0.
    m_scrollX = std::min<int>(point.x, HorizontalLimit());
    m_scrollY = std::min<int>(point.y, VerticalLimit());
    if (m_hScrollBar.GetSafeHwnd())
        m_hScrollBar.SetScrollPos(m_scrollX, TRUE);
    if (m_vScrollBar.GetSafeHwnd())
        m_vScrollBar.SetScrollPos(m_scrollY, TRUE);
}

CPoint CStaticImgView::GetScrollCentre() const
{
    // Half the range of each bar; a bar that was not created counts as 0.
    const int h = m_hScrollBar.GetSafeHwnd() ? m_hScrollBar.GetScrollLimit() : 0;
    const int v = m_vScrollBar.GetSafeHwnd() ? m_vScrollBar.GetScrollLimit() : 0;
    return CPoint(h / 2, v / 2);
}

void CStaticImgView::CentreScrollPositions()
{
    const CSize display = GetDisplaySize();
    const CBaseDib* copy = HasShownImage()
                               ? m_document->GetImageAuxDib(AuxImageNumber())
                               : nullptr;
    // The extent that is really drawn: the picture itself at zoom 1, else the document's zoomed
    // copy, else the computed display size if there is no copy.
    auto extent = [&](bool horizontal) {
        const int shown = horizontal ? display.cx : display.cy;
        if (m_zoom == 1.0 && HasPixels(Picture()))
            return horizontal ? int(Picture()->GetWidth()) : Picture()->GetHeight();
        if (copy)
            return horizontal ? int(copy->GetWidth()) : copy->GetHeight();
        return shown;
    };
    // Puts the middle of the drawn extent in the middle of the client: an extent of 1000 in a
    // client of 800 gives position 100. A hidden bar is passed over by the calls below, so its
    // direction keeps its position.
    auto centre = [&](CScrollBar& bar, int& position, bool horizontal) {
        // A picture narrower than the control has nothing to scroll: 0, never below.
        const int centred = std::max(0, (extent(horizontal) - (horizontal ? m_clientWidth : m_clientHeight)) / 2);
        if (centred != position)
            InvalidateImageArea(false);
        position = centred;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS | SIF_TRACKPOS;
        info.nPos = info.nTrackPos = position;
        bar.SetScrollInfo(&info, TRUE);
    };
    if (IsHScrollVisible())
        centre(m_hScrollBar, m_scrollX, true);
    if (IsVScrollVisible())
        centre(m_vScrollBar, m_scrollY, false);
    // The document keeps the position with its current image, so it has to be told of the change.
    if (HasCurrentImage())
        m_document->SetCurrentImagePosition(m_scrollX, m_scrollY);
}

bool CStaticImgView::ScrollBy(int dx, int dy)
{
    // Returns false when nothing can move, so the caller can tell that no scrolling took place.
    if (m_fitToWindow)
        return false;
    if (!IsHScrollVisible())
        dx = 0;
    if (!IsVScrollVisible())
        dy = 0;
    if (dx == 0 && dy == 0)
        return false;
    // A positive distance moves towards the start, as if the picture were pulled along with the
    // pointer: from position 50, a delta of 10 gives 40 and a delta of -10 gives 60. Both ends are
    // clamped.
    auto step = [](int& position, int delta, int limit) {
        const int m = std::abs(delta);
        if (delta > 0) {
            if (position != 0)
                position = std::max(0, position - m);
        } else if (delta < 0) {
            position = std::min(position + m, limit);
        }
    };
    if (dy != 0) {
        // One more pixel is allowed when the other bar is hidden.
        step(m_scrollY, dy, VerticalLimit() + (IsHScrollVisible() ? 0 : 1));
        m_vScrollBar.SetScrollPos(m_scrollY, TRUE);
    }
    if (dx != 0) {
        step(m_scrollX, dx, HorizontalLimit() + (IsVScrollVisible() ? 0 : 1));
        m_hScrollBar.SetScrollPos(m_scrollX, TRUE);
    }
    InvalidateImageArea(true);
    return true;
}

void CStaticImgView::ScrollToPoint(POINT point)
{
    // The point is converted to the zoomed rendering, since positions count its pixels and not
    // those of the image.
    const CPoint p = ImageToScrollPos(point);
    auto place = [&](CScrollBar& bar, int& position, int coordinate, int otherThickness, int client) {
        int lo = 0, hi = 0;
        bar.GetScrollRange(&lo, &hi);
        // The point is placed 10 pixels inside the edge so that it does not touch it. At zoom 2
        // image x 300 lies at 600 and the position becomes 590, unless the end of the range comes
        // first.
        int pos = std::max(coordinate - 10, lo);
        pos = std::min(pos, hi + otherThickness - client);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS | SIF_TRACKPOS;
        info.nPos = info.nTrackPos = pos;
        bar.SetScrollInfo(&info, TRUE);
        position = pos;
    };
    if (IsHScrollVisible())
        place(m_hScrollBar, m_scrollX, p.x, IsVScrollVisible() ? m_cxVScroll : 0, m_clientWidth);
    if (IsVScrollVisible())
        place(m_vScrollBar, m_scrollY, p.y, IsHScrollVisible() ? m_cyHScroll : 0, m_clientHeight);
    if (HasCurrentImage())
        m_document->SetCurrentImagePosition(m_scrollX, m_scrollY);
}

// Half the client area, counted with the bars, converted at the present scroll position.
CPoint CStaticImgView::GetCenterPoint() const { return ClientToImage(CPoint(m_clientWidth / 2, m_clientHeight / 2)); }

void CStaticImgView::KeepCentreOnResize(POINT point)
{
    if (!m_hScrollBar.GetSafeHwnd() || !m_vScrollBar.GetSafeHwnd())
        return;
    // The search starts from 0 and moves a pixel at a time. GetCenterPoint reads m_scrollX, so
    // each step is checked with the same rounding as later conversions. At zoom 2 with a client of
    // 800, a wanted centre of 300 is reached at 200, as (400 + 200) / 2 = 300. The limit ends the
    // loop for points near the edge.
    m_scrollX = 0;
    if (IsHScrollVisible()) {
        const int limit = HorizontalLimit();
        while (GetCenterPoint().x < point.x && m_scrollX < limit)
            ++m_scrollX;
    }
    m_hScrollBar.SetScrollPos(m_scrollX, TRUE);
    m_scrollY = 0;
    if (IsVScrollVisible()) {
        const int limit = VerticalLimit();
        while (GetCenterPoint().y < point.y && m_scrollY < limit)
            ++m_scrollY;
    }
    m_vScrollBar.SetScrollPos(m_scrollY, TRUE);
    InvalidateImageArea(false);
}

BOOL CStaticImgView::OnMouseWheel(UINT flags, short delta, CPoint)
{
    // Control must be the sole flag; with a mouse button or Shift held as well, the wheel scrolls.
    if (flags == MK_CONTROL) {
        // Zoom goes in steps of 2 on even percentages, between 25 and 200. From 100 it goes to 102
        // or 98; from 25 upwards it is first made even, 26, and then becomes 28.
        int p = int(m_zoom * 100.0);
        if (p % 2 != 0)
            p += 1;
        p += delta > 0 ? 2 : -2;
        p = p / 2 * 2;
        if (p >= 200)
            p = 200;
        else if (p <= 25)
            p = 25;
        // The zoom is not changed here: the parent receives the wanted percentage and decides.
        if (CWnd* parent = GetParent())
            parent->PostMessage(kZoomMessage, kZoomCode, LPARAM(p));
        return TRUE;
    }
    // FALSE tells that the wheel was not used.
    if (m_fitToWindow || !IsVScrollVisible())
        return FALSE;
    // One turn moves a fortieth of the display height, 50 pixels for 2000, whatever the size of
    // delta; only its sign counts.
    const int step = GetDisplaySize().cy / 40;
    if (delta > 0) {
        if (m_scrollY != 0)
            m_scrollY = std::max(0, m_scrollY - step);
    } else {
        m_scrollY = std::min(m_scrollY + step, VerticalLimit() + (IsHScrollVisible() ? 0 : 1));
    }
    m_vScrollBar.SetScrollPos(m_scrollY, TRUE);
    InvalidateImageArea(true);
    return TRUE;
}

// ---------------------------------------------------------------- coordinates

void CStaticImgView::GetZoomFactors(double& zx, double& zy) const
{
    zx = zy = m_zoom;
    // A fitted picture fills the client area in both directions, so the two factors can differ: a
    // client of 800 by 600 over a picture of 1600 by 1000 gives 0.5 and 0.6.
    if (m_fitToWindow && HasPixels(Picture())) {
        RECT inner;
        GetInnerRect(inner);
        zx = double(inner.right - inner.left) / Picture()->GetWidth();
        zy = double(inner.bottom - inner.top) / Picture()->GetHeight();
    }
}

CPoint CStaticImgView::ClientToImage(POINT point) const
{
    // The scroll position counts zoomed pixels, so it is added before dividing: client x 100 at
    // position 50 and zoom 0.5 is image x 300.
    if (!m_fitToWindow)
        return CPoint(int((point.x + m_scrollX) / m_zoom), int((point.y + m_scrollY) / m_zoom));
    RECT inner;
    GetInnerRect(inner);
    const int iw = inner.right - inner.left, ih = inner.bottom - inner.top;
    // Before there is a picture or a size the point is returned unchanged, which avoids dividing
    // by zero.
    if (!HasPixels(Picture()) || iw <= 0 || ih <= 0)
        return CPoint(point.x, point.y);
    return CPoint(int(double(point.x) * Picture()->GetWidth() / iw), int(double(point.y) * Picture()->GetHeight() / ih));
}

// The scroll position is not subtracted: the result lies in the rendering, counted from the
// picture's top left corner. That suits DrawOverlays, since PaintControl has already moved the
// context's origin by the scroll position.
CRect CStaticImgView::ImageToClient(const RECT& rect) const
{
    if (!m_fitToWindow) {
        if (m_zoom == 1.0)
            return CRect(rect);
        return CRect(int(rect.left * m_zoom), int(rect.top * m_zoom), int(rect.right * m_zoom),
                     int(rect.bottom * m_zoom));
    }
    RECT inner;
    GetInnerRect(inner);
    const int iw = inner.right - inner.left, ih = inner.bottom - inner.top;
    if (!HasPixels(Picture()) || iw <= 0 || ih <= 0)
        return CRect(rect);
    // Picture pixels for each client pixel, the inverse of the factors in GetZoomFactors, hence
    // the divisions.
    const double rx = double(Picture()->GetWidth()) / iw, ry = double(Picture()->GetHeight()) / ih;
    return CRect(int(rect.left / rx), int(rect.top / ry), int(rect.right / rx), int(rect.bottom / ry));
}

CPoint CStaticImgView::ImageToScrollPos(POINT point) const
{
    if (!m_fitToWindow) {
        if (m_zoom == 1.0)
            return CPoint(point.x, point.y);
        return CPoint(int(point.x * m_zoom), int(point.y * m_zoom));
    }
    // Converted as a rectangle without extent, so that the fitted arithmetic exists in one place.
    const CRect r = ImageToClient(RECT{point.x, point.y, point.x, point.y});
    return CPoint(r.left, r.top);
}

// ---------------------------------------------------------------- painting

BOOL CStaticImgView::OnEraseBkgnd(CDC*) { return TRUE; }

void CStaticImgView::OnPaint()
{
    CPaintDC dc(this);
    PaintControl(&dc, nullptr, nullptr);
}

void CStaticImgView::PaintControl(CDC* dc, CPen* pen, CBrush* brush)
{
    // Without a picture nothing is painted at all, not even the background.
    if (!dc || !HasPixels(Picture()))
        return;
    const CSize visible = GetVisibleSize();
    // m_memDC also marks a render under way. With m_memBitmap set, DrawToDC or RenderZoomed is
    // drawing into a bitmap; without it, PaintControl itself is.
    if (m_memDC) {
        // A paint of this control is under way (a nested paint): it draws all.
        if (!m_memBitmap)
            return;
        // Another render holds the memory context: show what it has.
        CGdiObject* oldPen = pen ? static_cast<CGdiObject*>(dc->SelectObject(pen)) : dc->SelectStockObject(WHITE_PEN);
        CBrush* oldBrush = brush ? dc->SelectObject(brush) : nullptr;
        dc->Rectangle(0, 0, m_clientWidth, m_clientHeight);
        const CRect client(0, 0, m_clientWidth, m_clientHeight);
        dc->FillRect(&client, &m_backgroundBrush);
        dc->BitBlt(0, 0, visible.cx, visible.cy, m_memDC, m_scrollX, m_scrollY, SRCCOPY);
        if (oldPen)
            dc->SelectObject(oldPen);
        if (oldBrush)
            dc->SelectObject(oldBrush);
        return;
    }
    CSize size = GetDisplaySize();
    // A preview size set by the caller comes before the fitted size, and the fitted size gives way
    // to the enlarged display.
    if (m_previewSizeSet)
        size = CSize(m_previewWidth, m_previewHeight);
    else if (m_fitToWindow && !m_enlarged)
        size = CSize(m_clientWidth, m_clientHeight);

    // Only the part of the rendering that shows is drawn: the visible
    // rectangle at the scroll position, cut to the rendering's size, drawn
    // straight into the paint context (whose picture reaches the screen only
    // when the paint is over), so no bitmap of the rendering's size is made.
    // (Fitted, the whole picture shows: no scrolling.)
    const int scrollX = m_fitToWindow ? 0 : m_scrollX, scrollY = m_fitToWindow ? 0 : m_scrollY;
    const CRect shown(scrollX, scrollY, scrollX + visible.cx, scrollY + visible.cy);
    CRect part;
    part.IntersectRect(shown, CRect(0, 0, size.cx, size.cy));
    // A picture smaller than the visible area is centred: 500 in 800 leaves 150 on the left.
    // Fitted, there is nothing to centre.
    const int offsetX = !m_fitToWindow && size.cx < visible.cx ? (visible.cx - size.cx) / 2 : 0;
    const int offsetY = !m_fitToWindow && size.cy < visible.cy ? (visible.cy - size.cy) / 2 : 0;
    // The visible part in client coordinates. It is used both for clipping and for finding the
    // background around the picture.
    const CRect target(offsetX + part.left - scrollX, offsetY + part.top - scrollY,
                       offsetX + part.right - scrollX, offsetY + part.bottom - scrollY);
    if (!part.IsRectEmpty()) {
        // The saved state covers the clip region and the origin, which are both changed below and
        // must not reach the background drawing.
        const int saved = dc->SaveDC();
        // The clip goes in before the origin is moved, because target is given in client
        // coordinates.
        dc->IntersectClipRect(&target);
        const CPoint origin = dc->GetViewportOrg();
        // From here (0, 0) is the picture's top left corner, so pixels and overlays are drawn in
        // rendering coordinates. At position 100 without centring, it lies 100 to the left of the
        // client area.
        dc->SetViewportOrg(origin.x + offsetX - scrollX, origin.y + offsetY - scrollY);
        // Marks the paint as under way without a bitmap, so that a nested paint returns at once.
        // It must be cleared right after, or each later paint would return as well.
        m_memDC = dc;
        RenderImage(dc, m_fitToWindow, size.cx, size.cy);
        m_memDC = nullptr;
        dc->RestoreDC(saved);
    }
    // Around a picture smaller than the visible area: the background colour.
    CRgn around;
    around.CreateRectRgn(0, 0, visible.cx, visible.cy);
    if (!target.IsRectEmpty()) {
        CRgn picture;
        picture.CreateRectRgn(target.left, target.top, target.right, target.bottom);
        // Background and picture do not overlap: the picture's rectangle is taken out of the
        // region instead of being painted over, which avoids flicker.
        around.CombineRgn(&around, &picture, RGN_DIFF);
    }
    if (around.GetKind() != NULLREGION)
        dc->FillRgn(&around, &m_backgroundBrush);

    if (IsHScrollVisible() && IsVScrollVisible()) {
        CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
        // A rectangle drawn with the null pen comes out one pixel smaller to the right and below,
        // hence the + 1.
        dc->Rectangle(visible.cx, visible.cy, m_clientWidth + 1, m_clientHeight + 1);
        if (oldPen)
            dc->SelectObject(oldPen);
    }
}

void CStaticImgView::RenderImage(CDC* target, bool fit, int width, int height)
{
    if (!target || !HasPixels(Picture()))
        return;
    DrawImagePixels(target, fit, width, height);
    // The trackers, annotations and captions belong to the document, so a bare image is drawn
    // without overlays.
    if (m_document)
        DrawOverlays(target);
}

void CStaticImgView::DrawImagePixels(CDC* target, bool fit, int width, int height)
{
    // The fitted drawing uses the client size, not the width and height passed. COLORONCOLOR drops
    // lines when shrinking instead of combining their bits, and the previous mode is put back.
    if (fit) {
        const int oldMode = target->SetStretchBltMode(COLORONCOLOR);
        DrawStretched(target, *Picture(), m_clientWidth, m_clientHeight);
        target->SetStretchBltMode(oldMode);
        return;
    }
    if (m_zoom != 1.0 || m_enlarged) {
        const bool hasDoc = HasShownImage();
        const CBaseDib* copy = hasDoc ? m_document->GetImageAuxDib(AuxImageNumber()) : nullptr;
        // A copy in the document is already at display size and is drawn one to one. Below 100 %
        // any filled copy will do; above it the document must also report it through HasAuxDib.
        if (copy && !copy->IsEmpty() && (m_zoom < 1.0 || m_document->HasAuxDib(AuxImageNumber()))) {
            DrawOneToOne(target, *copy, 0, 0);
            return;
        }
        // No usable copy: the picture is stretched during the paint, to the preview size if one is
        // set.
        if (m_previewSizeSet)
            DrawStretched(target, *Picture(), m_previewWidth, m_previewHeight);
        else
            DrawStretched(target, *Picture(), width, height);
        return;
    }
    if (CameraType() == 1) {
        if (m_reducedDisplay) {
            // Resized on each drawing, so the reduced picture follows the image shown now;
            // m_reducedDib is just working space.
            m_reducedDib->ResizeNearest(Picture()->GetHandle(), 1200, 904, true);
            DrawOneToOne(target, *m_reducedDib, 0, 0);
        } else {
            DrawOneToOne(target, *Picture(), 0, 0);
        }
        return;
    }
    int binning = 0;
    int w = 480, h = 364;
    const auto& env = ImageControlEnv();
    // The reduction needs both the control's hook, which gives the binning, and the environment's,
    // which gives the size for it. If one is unset or returns false, the picture is drawn as it
    // is.
    if (m_hooks.binnedPreview && m_hooks.binnedPreview(binning) && env.sensorSizeForBinning &&
        env.sensorSizeForBinning(binning, w, h)) {
        // Binning 1 and 2 are shown at half the size given, so 1000 by 800 becomes 500 by 400;
        // other values use the size unchanged.
        if (binning == 1 || binning == 2) {
            w /= 2;
            h /= 2;
        }
        m_reducedDib->ResizeNearest(Picture()->GetHandle(), std::max(1, w), std::max(1, h), false);
        DrawOneToOne(target, *m_reducedDib, 0, 0);
        return;
    }
    DrawOneToOne(target, *Picture(), 0, 0);
}

void CStaticImgView::DrawOverlays(CDC* target)
{
    // The overlays are read from the document's current image, so without one there is nothing to
    // draw.
    if (!HasCurrentImage())
        return;
    const RECT noClip{0, 0, 0, 0};
    auto draw = [&](CKDAreaRectTracker* tracker, bool editable) {
        if (!tracker)
            return;
        const CRect display = ImageToClient(tracker->GetRect());
        const int bw = tracker->GetBoundsWidth(), bh = tracker->GetBoundsHeight();
        // Draw puts the display rectangle through SetRect, which clamps it into the tracker's
        // bounds. At zoom 2 a right edge of 900 in bounds of 1000 is drawn at 1800 and would be
        // cut, so the bounds are enlarged for the drawing and put back after it.
        const bool widen = m_zoom > 1.0 && !m_fitToWindow;
        if (widen)
            tracker->SetBounds(int(bw * m_zoom), int(bh * m_zoom));
        tracker->Draw(target, &display, editable, 1.0, 1.0, noClip);
        if (widen)
            tracker->SetBounds(bw, bh);
    };
    draw(m_document->GetCurrentAreaTracker(), true);
    if (m_hooks.autoExpoAreaOpen && m_hooks.autoExpoAreaOpen())
        draw(m_document->GetAutoExpoAreaTracker(), true);
    if (m_hooks.kineticsAreaOpen && m_hooks.kineticsAreaOpen())
        draw(m_document->GetKineticsAreaTracker(), true);
    // These two trackers are drawn as plain outlines, without handles.
    draw(m_document->GetCurrentTracker(0), false);
    draw(m_document->GetCurrentTracker(1), false);
    if (RotationPanelOpen() && m_hooks.drawRotationGuide)
        m_hooks.drawRotationGuide(target);
    double zx = 1.0, zy = 1.0;
    GetZoomFactors(zx, zy);
    DrawAnnotations(target, zx, zy);
    // The rubber band is kept in image coordinates and converted at the present zoom; an empty one
    // means that no selection is being drawn.
    if (!CRect(m_rubberBand).IsRectEmpty()) {
        CPen* oldPen = target->SelectObject(&m_selectionPen);
        // The null brush leaves the picture visible inside the frame.
        CGdiObject* oldBrush = target->SelectStockObject(NULL_BRUSH);
        const CRect band = ImageToClient(m_rubberBand);
        target->Rectangle(&band);
        if (oldBrush)
            target->SelectObject(oldBrush);
        if (oldPen)
            target->SelectObject(oldPen);
    }
}

void CStaticImgView::DrawAnnotations(CDC* target, double zx, double zy)
{
    // A hook in the environment replaces the document's own drawing altogether.
    if (const auto& hook = ImageControlEnv().drawAnnotations)
        return hook(*m_document, target, zx, zy);
    // With the image's annotation mode, its selected annotation and the blink phase.
    m_document->GetCurrentAnnotations().Draw(target, m_document->GetCurrentAnnotationMode() != 0,
                                             m_document->GetCurrentAnnotationSelection(), zx, zy,
                                             m_document->m_blinkPhase != 0);
}

bool CStaticImgView::RotationPanelOpen() const
{
    const auto& env = ImageControlEnv();
    if (!m_document)
        return false;
    // The hook has the last word if set; otherwise the document's view is asked, and no view means
    // no open panel.
    if (env.rotationPanelOpen)
        return env.rotationPanelOpen(*m_document);
    const CImageView* view = m_document->GetImageView();
    return view && view->IsRotationPanelOpen();
}

int CStaticImgView::DrawToDC(CDC* dc, int left, int top, int right, int bottom)
{
    // Refused while another render is under way, since m_memDC and m_memBitmap can serve one at a
    // time. 0 tells the caller that nothing was drawn.
    if (m_memDC || !dc || !HasPixels(Picture()))
        return 0;
    CBitmap bitmap;
    if (!bitmap.CreateBitmap(Picture()->GetWidth(), Picture()->GetHeight(), 1, 32, nullptr))
        return 0;
    CPainterDC mem;
    mem.CreateCompatibleDC();
    CBitmap* old = mem.SelectObject(&bitmap);
    // With both members set, a paint arriving meanwhile copies from this bitmap instead of
    // rendering.
    m_memDC = &mem;
    m_memBitmap = &bitmap;
    DrawOneToOne(&mem, *Picture(), 0, 0);
    if (HasCurrentImage()) {
        const auto& env = ImageControlEnv();
        double zx = 1.0, zy = 1.0;
        GetZoomFactors(zx, zy);
        const uint8_t mode = m_document->GetCurrentAnnotationMode();
        // Mode 0 keeps the annotations from being drawn as in editing; the previous mode is put
        // back straight after, as it belongs to the document.
        m_document->SetCurrentAnnotationMode(0);
        DrawAnnotations(&mem, zx, zy);
        m_document->SetCurrentAnnotationMode(mode);
        // The protocol's print-out lines (image name, date and time, free
        // text) along the bottom of the printed picture.
        if (env.drawCaption)
            env.drawCaption(*m_document, &mem);
        else
            m_document->DrawCurrentCaption(&mem, bitmap.Height());
    }
    const int oldMode = dc->SetStretchBltMode(COLORONCOLOR);
    // The finished bitmap is stretched as a whole into the caller's rectangle, so image,
    // annotations and caption scale together.
    dc->StretchBlt(left, top, right - left, bottom - top, &mem, 0, 0, bitmap.Width(), bitmap.Height(), SRCCOPY);
    dc->SetStretchBltMode(oldMode);
    // The bitmap is taken out of the context before either is destroyed, and the two members are
    // cleared so that they do not point to locals that are gone.
    mem.SelectObject(old);
    m_memDC = nullptr;
    m_memBitmap = nullptr;
    return 1;
}

void CStaticImgView::RenderZoomed(CDC*, CBaseDib* out)
{
    if (!HasPixels(Picture()) || m_memDC)
        return;
    // The whole rendering at the present zoom or fitted size, not just the part scrolled into
    // view, so the bitmap grows with the square of the zoom.
    const CSize size = m_fitToWindow ? CSize(m_clientWidth, m_clientHeight) : GetDisplaySize();
    CBitmap bitmap;
    if (size.cx <= 0 || size.cy <= 0 || !bitmap.CreateBitmap(size.cx, size.cy, 1, 32, nullptr) || bitmap.IsNull())
        return;
    CPainterDC mem;
    mem.CreateCompatibleDC();
    CBitmap* old = mem.SelectObject(&bitmap);
    m_memDC = &mem;
    m_memBitmap = &bitmap;
    RenderImage(&mem, m_fitToWindow, size.cx, size.cy);
    // The result is read from the context while the bitmap is still selected in it. With a null
    // out the drawing is made and dropped.
    if (out)
        out->CreateFromDC(&mem);
    mem.SelectObject(old);
    m_memDC = nullptr;
    m_memBitmap = nullptr;
}

void CStaticImgView::CopyToClipboard(CWnd* owner, CBaseDib* image)
{
    // An empty or missing image leaves the clipboard as it is; without an owner window a null
    // handle is passed on.
    if (image && !image->IsEmpty())
        image->CopyToClipboardWithRecording(owner ? owner->GetSafeHwnd() : nullptr);
}

// ---------------------------------------------------------------- messages

LRESULT CStaticImgView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Scroll bars send their messages to their parent window, which is this control, so they are
    // handled here and do not reach the base class.
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        // The position arrives in 16 bits, so a dragged thumb can report at most 65535.
        const UINT code = LOWORD(wParam), pos = HIWORD(wParam);
        if (message == WM_HSCROLL)
            OnHScroll(code, pos, &m_hScrollBar);
        else
            OnVScroll(code, pos, &m_vScrollBar);
        return 0;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}
