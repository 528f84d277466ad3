#include "platform/ui/Printing.h"

#include "platform/gdi/PrinterDC.h"
#include "platform/ui/DocView.h"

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

std::shared_ptr<oz::IPrinterService>& Current()
{
    static std::shared_ptr<oz::IPrinterService> s = std::make_shared<CNoPrinter>();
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
    Current() = s ? std::move(s) : std::make_shared<CNoPrinter>();
    return previous;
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
