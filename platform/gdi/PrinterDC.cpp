// The printer context writing a PDF file.
#include "platform/gdi/PrinterDC.h"
#include "platform/gdi/TextRun.h"

#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

// Each member works on the one above it: the buffer fills bytes, the writer writes to the buffer,
// the painter draws on the writer. Destruction runs in reverse, so keep this order.
struct CPrinterDC::Pdf
{
    QByteArray bytes;
    QBuffer buffer{&bytes};
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
    std::vector<CDC::TextRun> runs;   // the text of the page being drawn
};

namespace {

// 25.4 mm to the inch: 210 mm at 300 dpi is 2480.3, rounded to 2480.
int Pixels(int mm, int dpi) { return int(std::lround(mm * dpi / 25.4)); }

} // namespace

CPrinterDC::CPrinterDC(const QString& pdfPath, const Paper& paper) : m_path(pdfPath), m_paper(paper)
{
    m_paper.dpi = std::clamp(m_paper.dpi, 72, 1200);
    m_paper.widthMm = std::clamp(m_paper.widthMm, 10, 2000);
    m_paper.heightMm = std::clamp(m_paper.heightMm, 10, 2000);
    // Needs the clamped sizes from above. A quarter of the shorter side at most (52 mm for A4)
    // keeps at least about half the sheet printable.
    m_paper.marginMm = std::clamp(m_paper.marginMm, 0, std::min(m_paper.widthMm, m_paper.heightMm) / 4);
    DeviceInfo info;
    info.technology = DT_RASPRINTER;
    info.logPixelsX = info.logPixelsY = m_paper.dpi;
    info.paperWidth = Pixels(m_paper.widthMm, m_paper.dpi);
    info.paperHeight = Pixels(m_paper.heightMm, m_paper.dpi);
    info.offsetX = info.offsetY = Pixels(m_paper.marginMm, m_paper.dpi);
    // The default A4 paper has 5 mm margins of 59 pixels, so 2480 - 118 = 2362 pixels remain
    // across.
    info.horzRes = info.paperWidth - 2 * info.offsetX;
    info.vertRes = info.paperHeight - 2 * info.offsetY;
    SetDeviceInfo(info);
    SetPrinting(true);
}

// The surface may still be m_page, so it is detached here, before the members are destroyed ahead
// of the base context.
CPrinterDC::~CPrinterDC()
{
    if (m_inDoc)
        AbortDoc();
}

int CPrinterDC::StartDoc(const QString& documentName)
{
    if (m_inDoc || m_path.isEmpty())
        return -1;
    m_pdf = std::make_unique<Pdf>();
    m_pdf->buffer.open(QIODevice::WriteOnly);
    m_pdf->writer = std::make_unique<QPdfWriter>(&m_pdf->buffer);
    m_pdf->writer->setResolution(m_paper.dpi);
    m_pdf->writer->setPageSize(QPageSize(QSizeF(m_paper.widthMm, m_paper.heightMm), QPageSize::Millimeter));
    // EndPage shifts everything by the offsets itself; margins in the writer would be added a
    // second time.
    m_pdf->writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    m_pdf->writer->setTitle(documentName);
    m_document = documentName;
    m_pages = 0;
    m_inDoc = true;
    return 1;
}

int CPrinterDC::StartPage()
{
    if (!m_inDoc || m_inPage)
        return -1;
    const DeviceInfo& d = GetDeviceInfo();
    m_page = std::make_unique<QImage>(d.horzRes, d.vertRes, QImage::Format_RGB32);
    if (m_page->isNull())
        return -1;
    m_page->fill(0xFFFFFFFFu);
    m_pdf->runs.clear();
    AttachSurface(m_page.get(), {0, 0}, {d.horzRes, d.vertRes});
    m_inPage = true;
    return 1;
}

int CPrinterDC::EndPage()
{
    if (!m_inPage)
        return -1;
    DetachSurface();
    // The writer begins with a page of its own, so only the second and later pages ask for one.
    if (m_pages > 0)
        m_pdf->writer->newPage();
    if (!m_pdf->painter) {
        m_pdf->painter = std::make_unique<QPainter>();
        if (!m_pdf->painter->begin(m_pdf->writer.get()))
            return -1;
    }
    const DeviceInfo& d = GetDeviceInfo();
    m_pdf->painter->drawImage(QPoint(d.offsetX, d.offsetY), *m_page);
    // The text goes on top of the pixels as text, so that it stays sharp and readable.
    for (const TextRun& run : m_pdf->runs) {
        // Without save and restore the shift would add up from run to run.
        m_pdf->painter->save();
        m_pdf->painter->translate(d.offsetX, d.offsetY);
        run.Draw(*m_pdf->painter);
        m_pdf->painter->restore();
    }
    m_pdf->runs.clear();
    m_page.reset();
    m_inPage = false;
    ++m_pages;
    return 1;
}

bool CPrinterDC::TakeTextRun(const TextRun& run)
{
    if (!m_inPage || !m_pdf)
        return false;
    // Runs wait here until EndPage, so text ends up above pixels drawn after it on the same page.
    m_pdf->runs.push_back(run);
    return true;
}

int CPrinterDC::EndDoc()
{
    if (!m_inDoc)
        return -1;
    if (m_inPage && EndPage() <= 0) {
        AbortDoc();
        return -1;
    }
    if (!m_pdf->painter) {   // a document without pages still makes a valid file
        m_pdf->painter = std::make_unique<QPainter>();
        m_pdf->painter->begin(m_pdf->writer.get());
    }
    // Ending the painter finishes the PDF, so the bytes are complete only after this; they are
    // copied before m_pdf goes, since the buffer's array lives inside it.
    m_pdf->painter->end();
    m_pdf->writer.reset();
    m_pdf->buffer.close();
    const QByteArray bytes = m_pdf->bytes;
    m_pdf.reset();
    m_inDoc = false;
    // The target path is first written here, so an aborted document leaves an existing file alone.
    const bool saved = SaveFileSafely(m_path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); });
    return saved ? 1 : -1;
}

int CPrinterDC::AbortDoc()
{
    if (!m_inDoc)
        return -1;
    DetachSurface();
    m_page.reset();
    if (m_pdf && m_pdf->painter && m_pdf->painter->isActive())
        m_pdf->painter->end();
    // The painter has ended by now, before its writer is destroyed. The page count and document
    // name stay readable until the next StartDoc.
    m_pdf.reset();
    m_inDoc = m_inPage = false;
    return 1;
}
