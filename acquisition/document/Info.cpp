/*
 * Shows one or two pictures and a line of text in a small child window, blended over whatever the
 * parent displays there. Show stores the content and creates the window; the two setters swap
 * pictures while it stands, and all three load through the cache in LoadPicture. A paint first
 * rebuilds what lies beneath in an off-screen image, then DrawTo blends the pictures and writes
 * the text there, and the finished result is copied to the window. Destroying the window frees the
 * pictures, so the order of steps in Show matters.
 */
#include "acquisition/document/Info.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

#include <QPainter>

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CInfo, CWnd)

std::function<int()>& CInfo::AcquisitionKindQuery()
{
    // One function object serves all overlays. It is empty until the program assigns it, so it
    // must be tested before it is called.
    static std::function<int()> query;
    return query;
}

CInfo::CInfo()
{
    // Starting values only: Show sets the constant alpha and the alpha format anew on each call.
    m_blend.BlendOp = AC_SRC_OVER;
    m_blend.BlendFlags = 0;
    m_blend.SourceConstantAlpha = 254;
    m_blend.AlphaFormat = 0;
    m_displayFont.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, DEFAULT_QUALITY, 36,
                             QStringLiteral("Arial"));
    m_largeLcdFont.CreateFont(-16, 0, 0, 0, FW_MEDIUM, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, 36,
                              QStringLiteral("LCD"));
    m_smallLcdFont.CreateFont(-12, 0, 0, 0, FW_MEDIUM, 0, 0, 0, DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, 36,
                              QStringLiteral("LCD"));
}

CInfo::~CInfo()
{
    // DestroyWindow reaches OnDestroy while the object is still a CInfo; the call after it covers
    // pictures set without a window.
    if (GetSafeHwnd())
        DestroyWindow();
    FreeBitmaps();
}

void CInfo::FreeBitmaps()
{
    m_bitmap.DeleteObject();
    m_secondBitmap.DeleteObject();
    m_width = m_height = m_secondWidth = m_secondHeight = 0;
}

// Leaves the bitmap untouched on failure. Callers delete the old picture and zero its size first,
// so a missing picture ends as none, 0 by 0.
bool CInfo::LoadPicture(CBitmap& bitmap, UINT id)
{
    auto found = m_pictures.find(id);
    if (found == m_pictures.end())   // a missing picture is looked for once too
        found = m_pictures.emplace(id, oz::res::LoadBitmapResource(id)).first;
    if (found->second.isNull())
        return false;
    bitmap.Attach(found->second);   // shared until drawn into
    return true;
}

BOOL CInfo::Show(CWnd* pParent, CPoint point, UINT bitmapId, const QString& text, BYTE alpha, bool perPixelAlpha)
{
    // The old window must go before the new picture is loaded: its OnDestroy frees both bitmaps
    // and would take the new one along.
    if (GetSafeHwnd())
        DestroyWindow();
    FreeBitmaps();
    if (bitmapId != 0 && LoadPicture(m_bitmap, bitmapId)) {
        m_width = m_bitmap.Width();
        m_height = m_bitmap.Height();
    }
    m_blend.SourceConstantAlpha = alpha;
    m_blend.BlendOp = AC_SRC_OVER;
    m_blend.AlphaFormat = perPixelAlpha ? AC_SRC_ALPHA : 0;
    m_text = text;
    // Picture, blend and text are already stored, so a FALSE from here on leaves them changed with
    // no window to show them.
    if (!pParent || !pParent->GetSafeHwnd())
        return FALSE;
    // Sized by the main picture; without one the window is 0 by 0 and OnPaint draws nothing.
    if (!Create(QStringLiteral("STATIC"), QString(), WS_CHILD | WS_VISIBLE,
                CRect(point.x, point.y, point.x + m_width, point.y + m_height), pParent, kControlId))
        return FALSE;
    // Over the image and whatever else lies in that corner.
    SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_textX = kTextX;
    m_textY = kTextY;
    return TRUE;
}

// The right limit for the text in DrawTo follows the new picture's width from this repaint on.
void CInfo::SetBitmap(UINT bitmapId)
{
    m_bitmap.DeleteObject();
    m_width = m_height = 0;
    if (bitmapId != 0 && LoadPicture(m_bitmap, bitmapId)) {
        m_width = m_bitmap.Width();
        m_height = m_bitmap.Height();
    }
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CInfo::SetSecondBitmap(UINT bitmapId)
{
    m_secondBitmap.DeleteObject();
    m_secondWidth = m_secondHeight = 0;
    if (bitmapId != 0 && LoadPicture(m_secondBitmap, bitmapId)) {
        m_secondWidth = m_secondBitmap.Width();
        m_secondHeight = m_secondBitmap.Height();
    }
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

BOOL CInfo::OnEraseBkgnd(CDC*)
{
    return TRUE;   // the paint puts back what lies under the overlay
}

void CInfo::OnPaint()
{
    // Made before the early return, so that an empty window is validated too and is not asked to
    // paint again and again.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;

    // What lies under the overlay: the parent's pixels, then its other
    // visible children in that place from the bottom of the stack up, so the
    // blend never builds on the overlay's own earlier picture.
    QImage under(client.Width(), client.Height(), QImage::Format_RGB32);
    under.fill(Qt::black);
    if (CWnd* parent = GetParent()) {
        CRect me;
        GetWindowRect(&me);
        // The painter ends with this block, so it has let go of the image before the canvas is
        // made from it.
        QPainter painter(&under);
        CRect inParent = me;
        parent->ScreenToClient(&inParent);
        painter.drawImage(QPoint(0, 0), parent->BackingStore(), QRect(inParent.left, inParent.top, me.Width(), me.Height()));
        std::vector<CWnd*> siblings;
        // GW_CHILD gives the topmost child and GW_HWNDNEXT goes downwards, hence the reverse walk
        // below.
        for (CWnd* w = parent->GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT))
            if (w != this && (w->GetStyle() & WS_VISIBLE))
                siblings.push_back(w);
        for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
            CRect r;
            (*it)->GetWindowRect(&r);
            CRect overlap;
            if (!overlap.IntersectRect(r, me))
                continue;
            // With the overlay at (100, 50) and a sibling at (120, 40), the overlap starts at
            // (120, 50): it is drawn at (20, 0) and read from (0, 10) of the sibling.
            painter.drawImage(QPoint(overlap.left - me.left, overlap.top - me.top), (*it)->BackingStore(),
                              QRect(overlap.left - r.left, overlap.top - r.top, overlap.Width(), overlap.Height()));
        }
    }
    CBitmap canvas(under);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* old = mem.SelectObject(&canvas);
    DrawTo(mem);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void CInfo::DrawTo(CDC& dc)
{
    auto blendIn = [&](CBitmap& picture, int y, int width, int height) {
        if (picture.IsNull())
            return;
        CDC source;
        source.CreateCompatibleDC(&dc);
        CBitmap* old = source.SelectObject(&picture);
        dc.AlphaBlend(0, y, width, height, &source, 0, 0, width, height, m_blend);
        source.SelectObject(old);
    };
    blendIn(m_bitmap, 0, m_width, m_height);
    blendIn(m_secondBitmap, kSecondPictureY, m_secondWidth, m_secondHeight);
    if (m_text.isEmpty())
        return;
    const int kind = AcquisitionKindQuery() ? AcquisitionKindQuery()() : 0;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(oz::toolkit::SkinColour(kTextColour));
    // TA_BOTTOM makes m_textY the lower edge of the text.
    dc.SetTextAlign(TA_BOTTOM | TA_LEFT);
    CFont* old = dc.SelectObject(kind == 1 ? &m_largeLcdFont : &m_smallLcdFont);
    // The text stays inside the picture's frame: too long from its place
    // ("00 sec 080 msec"), it is written in the small face, then moved left,
    // never over the picture's symbol.
    int x = m_textX;
    // With a width of 200 the limit is 194. A text of 90 pixels from 110 would end at 200, so it
    // starts at 104 instead; one of 150 would need 44 and is held at 52.
    if (m_width > 0) {
        const int right = m_width - kTextMargin;
        if (x + dc.GetTextExtent(m_text).cx > right && kind == 1)
            dc.SelectObject(&m_smallLcdFont);
        const int extent = dc.GetTextExtent(m_text).cx;
        if (x + extent > right)
            x = std::max(kTextMinX, right - extent);
    }
    dc.TextOut(x, m_textY, m_text);
    // The font from before the first selection, so this also undoes a switch to the small face.
    dc.SelectObject(old);
}

void CInfo::OnDestroy()
{
    FreeBitmaps();
    CWnd::OnDestroy();
}
