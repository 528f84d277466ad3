#include "platform/ui/Printing.h"

#include "platform/gdi/PrinterDC.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/ui/DocView.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// No printer is installed.
class CNoPrinter final : public oz::IPrinterService
{
public:
    bool HasDefaultPrinter() override { return false; }
    bool PrintDialog(CPrintInfo&) override { return false; }
    CDC* StartDoc(const CPrintInfo&) override { return nullptr; }
    void StartPage(CPrintInfo&) override {}
    void EndPage() override {}
    void EndDoc(bool) override {}
};

std::shared_ptr<oz::IPrinterService> DefaultPrinter()
{
    if (oz::HasScreen())
        return std::make_shared<oz::CPdfFilePrinter>();
    return std::make_shared<CNoPrinter>();
}

std::shared_ptr<oz::IPrinterService>& Current()
{
    static std::shared_ptr<oz::IPrinterService> s = DefaultPrinter();
    return s;
}

} // namespace

namespace oz {

bool IPrinterService::GetDefaultPaper(PrinterPaper& paper)
{
    if (!HasDefaultPrinter())
        return false;
    paper = PrinterPaper{};
    return true;
}

IPrinterService& PrinterService()
{
    return *Current();
}

std::shared_ptr<IPrinterService> InstallPrinterService(std::shared_ptr<IPrinterService> s)
{
    auto previous = Current();
    Current() = s ? std::move(s) : DefaultPrinter();
    return previous;
}

// ---------------------------------------------------------------- PDF file

CPdfFilePrinter::CPdfFilePrinter() = default;
CPdfFilePrinter::~CPdfFilePrinter() = default;

bool CPdfFilePrinter::PrintDialog(CPrintInfo& info)
{
    QString name = info.m_strTitle.trimmed();
    for (const QChar bad : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        name.replace(bad, QLatin1Char('_'));
    // A document titled by its file ("gel.tif") suggests "gel.pdf".
    if (const int dot = name.lastIndexOf(QLatin1Char('.')); dot > 0 && name.size() - dot - 1 >= 2
        && name.size() - dot - 1 <= 4) {
        bool letters = true;
        for (qsizetype i = dot + 1; i < name.size(); ++i)
            letters = letters && name[i].isLetter();
        if (letters)
            name.truncate(dot);
    }
    if (name.isEmpty())
        name = QStringLiteral("Print");
    CFileDialogRequest request;
    request.open = false;
    request.title = QStringLiteral("Print to a PDF file");
    request.filter = QStringLiteral("PDF file (*.pdf)|*.pdf||");
    request.defaultExt = QStringLiteral("pdf");
    request.filterIndex = 1;
    request.flags = OFN_OVERWRITEPROMPT;
    request.initialFolder = m_folder.isEmpty() ? GetFixedFolder(FixedFolder::Documents) : m_folder;
    request.fileName = name + QStringLiteral(".pdf");
    CFileDialogAnswer answer;
    if (!CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    m_path = answer.paths.front();
    if (!m_path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        m_path += QStringLiteral(".pdf");
    m_folder = QFileInfo(m_path).absolutePath();
    info.m_nFromPage = std::max<UINT>(1, info.m_nMinPage);
    info.m_nToPage = info.m_nMaxPage;
    return true;
}

CDC* CPdfFilePrinter::StartDoc(const CPrintInfo& info)
{
    if (m_path.isEmpty())
        return nullptr;   // no file was chosen for this job
    m_dc = std::make_unique<CPrinterDC>(m_path, PrinterPaper{});
    if (m_dc->StartDoc(info.m_strTitle) <= 0) {
        m_dc.reset();
        return nullptr;
    }
    return m_dc.get();
}

void CPdfFilePrinter::StartPage(CPrintInfo&)
{
    if (m_dc)
        m_dc->StartPage();
}

void CPdfFilePrinter::EndPage()
{
    if (m_dc)
        m_dc->EndPage();
}

void CPdfFilePrinter::EndDoc(bool aborted)
{
    if (!m_dc)
        return;
    if (aborted)
        m_dc->AbortDoc();
    else
        m_written = m_dc->EndDoc() > 0;
    m_dc.reset();
    m_path.clear();
}

bool PrintView(CView& view, CPrintInfo& info)
{
    if (!view.OnPreparePrinting(&info))
        return false;
    IPrinterService& printer = PrinterService();
    CDC* dc = printer.StartDoc(info);
    if (!dc)
        return false;
    view.OnBeginPrinting(dc, &info);
    const UINT from = std::max(info.m_nFromPage, info.GetMinPage());
    const UINT to = std::min(info.m_nToPage, info.GetMaxPage());
    bool aborted = false;
    for (info.m_nCurPage = from; info.m_nCurPage <= to; ++info.m_nCurPage) {
        view.OnPrepareDC(dc, &info);
        if (!info.m_bContinuePrinting)
            break;
        printer.StartPage(info);
        view.OnPrint(dc, &info);
        printer.EndPage();
        if (info.m_nCurPage == 0xFFFF)
            break;
    }
    view.OnEndPrinting(dc, &info);
    printer.EndDoc(aborted);
    return true;
}

} // namespace oz
