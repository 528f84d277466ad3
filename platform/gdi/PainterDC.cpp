// A device context on any Qt paint device.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"

#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

CPainterDC::CPainterDC() = default;

CPainterDC::CPainterDC(QPaintDevice* device)
{
    if (!device)
        return;
    if (device->devType() == QInternal::Image) {
        auto* image = static_cast<QImage*>(device);
        if (image->depth() == 32) {
            AttachSurface(image, {0, 0}, {image->width(), image->height()});
            return;
        }
    }
    // Any other device: shapes and text through a painter held open. The
    // context reports the device's own resolution and size (a paged device,
    // a PDF writer or a printer, is a printer).
    if (dynamic_cast<QPagedPaintDevice*>(device)) {
        DeviceInfo info;
        info.technology = DT_RASPRINTER;
        info.logPixelsX = std::max(1, device->logicalDpiX());
        info.logPixelsY = std::max(1, device->logicalDpiY());
        info.horzRes = info.paperWidth = device->width();
        info.vertRes = info.paperHeight = device->height();
        SetDeviceInfo(info);
        SetPrinting(true);
    }
    m_device = device;
    m_devicePainter = std::make_unique<QPainter>();
    if (!m_devicePainter->begin(device))
        m_devicePainter.reset();
}

CPainterDC::~CPainterDC()
{
    if (m_devicePainter && m_devicePainter->isActive())
        m_devicePainter->end();
    // The own bitmap goes before the base context: leave it first.
    DeleteDC();
}

QPainter* CPainterDC::GetPainter()
{
    if (m_devicePainter)
        return m_devicePainter->isActive() ? m_devicePainter.get() : nullptr;
    return CDC::GetPainter();
}

bool CPainterDC::SelectBitmap(const CBitmap& bitmap)
{
    if (!IsMemoryDC())
        return false;
    auto own = std::make_unique<CBitmap>(bitmap.m_image.copy());   // the context keeps its own bitmap
    own->m_monochrome = bitmap.m_monochrome;
    if (own->IsNull()) {
        // An empty bitmap: back to the default one.
        CreateCompatibleDC();
        m_ownBitmap.reset();
        return true;
    }
    if (!SelectObject(own.get()))
        return false;
    m_ownBitmap = std::move(own);
    return true;
}
