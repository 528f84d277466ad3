#pragma once
// A printer context: pages drawn like any other context, written as a PDF
// file (the machines have no printer of their own; the print service hands
// out this context). Each page is a white picture of the printable area at
// the paper's resolution with the page's text written over it as text;
// EndDoc writes the file safely (all pages or none).
#include "platform/gdi/Dc.h"

#include <QString>

#include <memory>

class QImage;

// The paper of a printer context.
struct PrinterPaper
{
    int widthMm = 210;    // A4
    int heightMm = 297;
    int dpi = 300;
    int marginMm = 5;     // the unprintable edge on every side
};

class CPrinterDC : public CDC
{
public:
    using Paper = PrinterPaper;

    explicit CPrinterDC(const QString& pdfPath, const Paper& paper = Paper{});
    ~CPrinterDC() override;   // an unfinished document is abandoned

    // > 0 on success; <= 0 when called out of order or when the file cannot be written.
    int StartDoc(const QString& documentName) override;
    int StartPage() override;
    int EndPage() override;
    int EndDoc() override;
    int AbortDoc() override;
    BOOL IsPrinting() const override { return 1; }

    int GetPageCount() const { return m_pages; }
    const QString& GetDocumentName() const { return m_document; }

protected:
    bool TakeTextRun(const TextRun& run) override;

private:
    QString m_path;
    Paper m_paper;
    QString m_document;
    std::unique_ptr<QImage> m_page;
    struct Pdf;
    std::unique_ptr<Pdf> m_pdf;
    int m_pages = 0;
    bool m_inDoc = false;
    bool m_inPage = false;
};
