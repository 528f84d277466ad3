#pragma once
// Printing: the print job's description (CPrintInfo), the printers behind an
// installable service, and the sequence a view is printed by:
// OnPreparePrinting (the print dialog; FALSE stops), OnBeginPrinting,
// then for each page OnPrepareDC and OnPrint, then OnEndPrinting.
//
// The running program prints into PDF files unless a printer is installed
// as a service; tests install a printer that writes PDF pages.
#include "platform/ui/WinMessages.h"

#include <QString>

#include <memory>

class CDC;
class CPrinterDC;
class CView;
struct PrinterPaper;

class CPrintInfo
{
public:
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    void SetMinPage(UINT n) { m_nMinPage = n; }
    void SetMaxPage(UINT n) { m_nMaxPage = n; }
    UINT GetFromPage() const { return m_nFromPage; }
    UINT GetToPage() const { return m_nToPage; }

    BOOL m_bPreview = FALSE;     // a print preview rather than a print
    BOOL m_bDirect = FALSE;      // no print dialog
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;
    UINT m_nFromPage = 1;
    UINT m_nToPage = 0xFFFF;
    UINT m_nNumPreviewPages = 1;
    RECT m_rectDraw{};           // the printable area of the current page, device units
    QString m_strPageDesc;
    QString m_strTitle;          // the document name of the job
};

namespace oz {

// The printers. A printer draws pages through a device context.
class IPrinterService
{
public:
    virtual ~IPrinterService() = default;
    // Whether a default printer exists.
    virtual bool HasDefaultPrinter() = 0;
    // The print dialog: fills the page range; false when cancelled or no printer.
    virtual bool PrintDialog(CPrintInfo& info) = 0;
    // A job: a context for the pages (null when the job cannot start).
    virtual CDC* StartDoc(const CPrintInfo& info) = 0;
    virtual void StartPage(CPrintInfo& info) = 0;
    virtual void EndPage() = 0;
    virtual void EndDoc(bool aborted) = 0;
    // The default printer's paper and printable edge (its orientation: wider
    // than high is landscape); false when there is no printer. A printer that
    // does not say has A4 portrait paper.
    virtual bool GetDefaultPaper(PrinterPaper& paper);
};

// The printer of a desktop that has none of its own: printing writes a PDF
// file, whose name the print dialog asks (through the common dialogs, in the
// user's documents folder first, then where the last one went).
class CPdfFilePrinter : public IPrinterService
{
public:
    CPdfFilePrinter();
    ~CPdfFilePrinter() override;
    bool HasDefaultPrinter() override { return true; }
    bool PrintDialog(CPrintInfo& info) override;
    CDC* StartDoc(const CPrintInfo& info) override;
    void StartPage(CPrintInfo& info) override;
    void EndPage() override;
    void EndDoc(bool aborted) override;
    bool Written() const { return m_written; }   // the last job's file was written

private:
    QString m_path;     // the current job's file
    QString m_folder;   // where the last file went
    std::unique_ptr<CPrinterDC> m_dc;
    bool m_written = false;
};

// The service in use. The default on a screen is the PDF file printer;
// without a screen (offscreen, minimal) no printer is installed.
IPrinterService& PrinterService();
std::shared_ptr<IPrinterService> InstallPrinterService(std::shared_ptr<IPrinterService> s);

// Prints (or, with info.m_bPreview, renders the preview pages of) a view
// through the sequence above. False when preparing refused or no job started.
bool PrintView(CView& view, CPrintInfo& info);

} // namespace oz
