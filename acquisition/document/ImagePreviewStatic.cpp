// The image preview control.
#include "acquisition/document/ImagePreviewStatic.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/core/Codepage.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

#include <QRect>

#include <cstring>

IMPLEMENT_DYNAMIC(CImagePreviewStatic, CStatic)

CImagePreviewStatic::CImagePreviewStatic() = default;
CImagePreviewStatic::~CImagePreviewStatic() = default;

void CImagePreviewStatic::SetPreviewImage(std::unique_ptr<CDib> image) { m_pPreview = std::move(image); }

void CImagePreviewStatic::SetCaption(const char* text)
{
    m_caption.clear();
    if (text)
        m_caption = FromAnsi(QByteArrayView(text, qsizetype(std::strlen(text)))).left(kMaxCaption);
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CImagePreviewStatic::ComputeScale()
{
    if (!m_pPreview)
        return;
    const double w = m_pPreview->GetWidth(), h = m_pPreview->GetHeight();
    if (w <= 0 || h <= 0)
        return;
    if (w > h) {
        m_horizontalScale = 1.0;
        m_verticalScale = h / w;
    } else {
        m_verticalScale = 1.0;
        m_horizontalScale = w / h;
    }
}

void CImagePreviewStatic::FindLevelForCount(uint32_t count)
{
    if (!m_pPreview || !m_pPreview->GetImage())
        return;
    m_pPreview->ComputeHistogram(DibRect{});
    const uint32_t* histogram = m_pPreview->GetHistogram();
    const int levels = m_pPreview->GetNumLevels();
    int high = 0, low = 0;
    if (histogram && levels > 0) {
        uint64_t sum = 0;
        for (int i = levels - 1; i >= 1; --i) {
            sum += histogram[i];
            if (sum >= count) {
                high = i;
                break;
            }
        }
        sum = 0;
        for (int i = 0; i <= levels - 2; ++i) {
            sum += histogram[i];
            if (sum >= count) {
                low = i;
                break;
            }
        }
    }
    m_pPreview->SetLevels(low < high ? low : 0, high);
    m_pPreview->FreeHistogram();
    m_pPreview->RebuildDisplay(false, false);
}

void CImagePreviewStatic::DrawItem(LPDRAWITEMSTRUCT)
{
    if (!GetSafeHwnd())
        return;
    CRect rect;
    GetClientRect(&rect);
    rect.right = rect.left + int(rect.Width() * m_horizontalScale);
    rect.bottom = rect.top + int(rect.Height() * m_verticalScale);
    // Drawn on the control's own context, not the one of the request.
    CClientDC dc(this);
    if (m_cannotPreview) {
        const int oldMode = dc.SetBkMode(TRANSPARENT);
        dc.TextOut(rect.left + 2, rect.top + rect.Height() / 2, oz::toolkit::LoadText(kCannotPreviewText));
        dc.SetBkMode(oldMode);
    }
    if (m_pPreview && rect.Width() > 0 && rect.Height() > 0)
        m_pPreview->Paint(&dc, QRect(rect.left, rect.top, rect.Width(), rect.Height()), false);
}

void CImagePreviewStatic::OnPaint()
{
    CPaintDC paint(this);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_STATIC;
    item.CtlID = GetDlgCtrlID();
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = GetSafeHwnd();
    item.hDC = &paint;
    GetClientRect(&item.rcItem);
    DrawItem(&item);
}
