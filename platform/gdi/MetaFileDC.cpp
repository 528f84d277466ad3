// The recording context.
#include "platform/gdi/MetaFileDC.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/SystemTables.h"

BOOL CMetaFileDC::CreateEnhanced(CDC* reference, const QString*, const RECT* bounds, const QString*)
{
    // An open recording is left untouched; CloseEnhanced has to come first.
    if (m_canvas)
        return 0;
    CRect area = bounds ? CRect(*bounds) : CRect(0, 0, reference ? reference->GetDeviceCaps(HORZRES) : GetSystemMetrics(SM_CXSCREEN),
                                                  reference ? reference->GetDeviceCaps(VERTRES) : GetSystemMetrics(SM_CYSCREEN));
    area.NormalizeRect();
    // The product is taken in 64 bits. The limit is 2^26 pixels, 256 MiB at four bytes each: 8192
    // x 8192 still passes.
    if (area.IsRectEmpty() || int64_t(area.Width()) * area.Height() > (int64_t(1) << 26))
        return 0;
    auto canvas = std::make_unique<QImage>(area.Width(), area.Height(), QImage::Format_ARGB32_Premultiplied);
    if (canvas->isNull())
        return 0;
    // Fully transparent; CloseEnhanced finds the drawn pixels by their non-zero alpha, so black
    // that was drawn opaquely counts too.
    canvas->fill(0);
    m_canvas = std::move(canvas);
    m_bounds = area;
    // The canvas's pixel 0, 0 is the bounds' top-left corner.
    AttachSurface(m_canvas.get(), {-area.left, -area.top}, {area.right, area.bottom});
    return 1;
}

std::unique_ptr<CEnhMetaFile> CMetaFileDC::CloseEnhanced()
{
    if (!m_canvas)
        return nullptr;
    // The context must let go of the image before the local pointer takes it over and frees it on
    // return.
    DetachSurface();
    std::unique_ptr<QImage> canvas = std::move(m_canvas);
    // The frame: the rows and columns where something was drawn.
    int left = canvas->width(), right = -1, top = canvas->height(), bottom = -1;
    for (int y = 0; y < canvas->height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(canvas->constScanLine(y));
        for (int x = 0; x < canvas->width(); ++x)
            if (row[x] >> 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return nullptr;
    auto result = std::make_unique<CEnhMetaFile>();
    // left and right are both drawn columns, hence the + 1: 3 to 7 is 5 columns.
    result->m_picture = canvas->copy(left, top, right - left + 1, bottom - top + 1);
    // Back in recording coordinates, right edge exclusive: with bounds starting at 100, columns 3
    // to 7 give 103 to 108.
    result->m_frame = CRect(m_bounds.left + left, m_bounds.top + top, m_bounds.left + right + 1, m_bounds.top + bottom + 1);
    return result;
}

BOOL PlayEnhMetaFile(CDC* dc, const CEnhMetaFile* metafile, const RECT* rect)
{
    if (!dc || !metafile || metafile->IsNull() || !rect)
        return 0;
    CBitmap bitmap(metafile->Picture());
    CDC source;
    source.CreateCompatibleDC(dc);
    source.SelectObject(&bitmap);
    const CRect r(*rect);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The cropped picture fills the whole rectangle; its Frame is not consulted. Per-pixel alpha
    // leaves the target visible where nothing was recorded.
    const BOOL ok = dc->AlphaBlend(r.left, r.top, r.Width(), r.Height(), &source, 0, 0, bitmap.Width(), bitmap.Height(), blend);
    source.DeleteDC();
    return ok;
}
