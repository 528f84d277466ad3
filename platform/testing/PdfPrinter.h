#pragma once
// For tests: a printer service that hands out the real printer context (A4 at
// 150 pixels an inch) and writes the document as a PDF file when it ends.
// Every page's pixels are kept as well (the text is not among them: it goes
// into the file as text).
//
//   auto printer = std::make_shared<oz::test::CPdfPrinter>(path);
//   oz::SetPrinterService(printer); ... printer->pages, printer->written
#include "platform/gdi/PrinterDC.h"
#include "platform/ui/Printing.h"

#include <QImage>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace oz::test {

class CPdfPrinter : public oz::IPrinterService
{
public:
    explicit CPdfPrinter(QString path) : m_path(std::move(path)) {}
    bool HasDefaultPrinter() override { return true; }
    bool PrintDialog(CPrintInfo& info) override
    {
        info.m_nFromPage = 1;
        info.m_nToPage = 0xFFFF;
        return true;
    }
    CDC* StartDoc(const CPrintInfo& info) override
    {
        title = info.m_strTitle;
        m_dc = std::make_unique<CPrinterDC>(m_path, CPrinterDC::Paper{210, 297, 150, 5});
        return m_dc->StartDoc(info.m_strTitle) > 0 ? m_dc.get() : nullptr;
    }
    void StartPage(CPrintInfo&) override
    {
        m_dc->StartPage();
        ++pages;
    }
    void EndPage() override
    {
        images.push_back(m_dc->GetSurface()->copy());
        m_dc->EndPage();
    }
    void EndDoc(bool aborted) override
    {
        if (aborted)
            m_dc->AbortDoc();
        else
            written = m_dc->EndDoc() > 0;
        m_dc.reset();
    }

    int pages = 0;
    bool written = false;
    QString title;                 // the document's title as printing began
    std::vector<QImage> images;    // each page's pixels

private:
    QString m_path;
    std::unique_ptr<CPrinterDC> m_dc;
};

} // namespace oz::test
