#include "analysis/tools/GlpViewer.h"

#include "acquisition/records/ImageRecord.h"
#include "analysis/app/SkinnedDialog.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Printing.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CVisuGlp, CBDialog)

namespace {

// The five texts the viewer edits or shows, in and out of a record.
void CopyTextsOut(const CImageRecord& r, QString& title, QString& comments, QString& distance, QString& iris,
                  QString& focal)
{
    title = r.GetTitle();
    comments = r.GetComments();
    distance = r.GetObjectDistance();
    iris = r.GetIrisAperture();
    focal = r.GetFocalLength();
}

void CopyTextsIn(CImageRecord& r, const QString& title, const QString& comments, const QString& distance,
                 const QString& iris, const QString& focal)
{
    r.SetTitle(title);
    r.SetComments(comments);
    r.SetObjectDistance(distance);
    r.SetIrisAperture(iris);
    r.m_strFocalLength = focal;
}

// Breaks a line at blanks so that each piece is at most width wide.
QStringList BreakLine(CDC& dc, const QString& line, int width)
{
    QStringList out;
    QString rest = line;
    while (dc.GetTextExtent(rest).cx > width && rest.size() > 1) {
        // The longest start that fits, then back to its last blank when there is one.
        qsizetype fit = 1;
        while (fit < rest.size() && dc.GetTextExtent(rest.left(fit + 1)).cx <= width)
            ++fit;
        const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), fit);
        const qsizetype cut = blank > 0 ? blank : fit;
        out << rest.left(cut);
        rest = rest.mid(blank > 0 ? cut + 1 : cut);
    }
    out << rest;
    return out;
}

} // namespace

CVisuGlp::CVisuGlp(CWnd* pParent) : CBDialog(IDD, pParent) {}

void CVisuGlp::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TITLE, m_strTitle);
    DDV_MaxChars(pDX, m_strTitle, kTitleLimit);
    DDX_Text(pDX, IDC_COMMENTS, m_strComments);
    DDV_MaxChars(pDX, m_strComments, kCommentsLimit);
    DDX_Text(pDX, IDC_DISTANCE, m_strObjectDistance);
    DDX_Text(pDX, IDC_IRIS, m_strIrisAperture);
    DDX_Text(pDX, IDC_FOCAL, m_strFocalLength);
    DDX_Text(pDX, IDC_CONTENTS, m_strContents);
}

BOOL CVisuGlp::OnInitDialog()
{
    CBDialog::OnInitDialog();
    for (int id : {IDC_DISTANCE, IDC_IRIS, IDC_FOCAL})
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(id)))
            edit->SetReadOnly(TRUE);
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_TITLE)))
        edit->SetLimitText(kTitleLimit);
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_COMMENTS)))
        edit->SetLimitText(kCommentsLimit);
    if (m_nLeft >= 0 && m_nTop >= 0) {
        CRect rc;
        GetWindowRect(&rc);
        MoveWindow(m_nLeft, m_nTop, rc.Width(), rc.Height());
    }
    // Without a printer there is nothing to print on.
    if (CWnd* print = GetDlgItem(IDC_PRINT))
        print->EnableWindow(oz::PrinterService().HasDefaultPrinter());
    return TRUE;
}

BOOL CVisuGlp::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_PRINT: Print(); return TRUE;
        case IDC_HELP:
            if (CWinApp* app = AfxGetApp())
                app->WinHelp(HID_BASE_RESOURCE + IDD);
            return TRUE;
        default: break;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

QStringList CVisuGlp::PrintLines() const
{
    if (!m_pRecord)
        return {};
    // The report of the texts as the window holds them; the record itself is not touched.
    CImageRecord shown;
    shown = *m_pRecord;
    const auto text = [this](int id, const QString& kept) {
        return GetSafeHwnd() && GetDlgItem(id) ? GetDlgItemText(id) : kept;
    };
    CopyTextsIn(shown, text(IDC_TITLE, m_strTitle), text(IDC_COMMENTS, m_strComments),
                text(IDC_DISTANCE, m_strObjectDistance), text(IDC_IRIS, m_strIrisAperture),
                text(IDC_FOCAL, m_strFocalLength));
    QString report = shown.ReportText(false);
    report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = report.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool CVisuGlp::Print()
{
    return PrintTextLines(PrintLines(), m_strTitle.isEmpty() ? QStringLiteral("GLP") : m_strTitle);
}

INT_PTR ShowGLPViewer(CImageRecord& record, const CRect& rect, CWnd* pParent)
{
    CVisuGlp dlg(pParent);
    if (!rect.IsRectEmpty()) {
        dlg.m_nLeft = rect.left;
        dlg.m_nTop = rect.top;
    }
    dlg.m_pRecord = &record;
    CopyTextsOut(record, dlg.m_strTitle, dlg.m_strComments, dlg.m_strObjectDistance, dlg.m_strIrisAperture,
                 dlg.m_strFocalLength);
    dlg.m_strContents = record.ReportText(false);
    const INT_PTR result = dlg.DoModal();
    if (result == IDOK)
        CopyTextsIn(record, dlg.m_strTitle, dlg.m_strComments, dlg.m_strObjectDistance, dlg.m_strIrisAperture,
                    dlg.m_strFocalLength);
    return result;
}

bool PrintTextLines(const QStringList& lines, const QString& title)
{
    oz::IPrinterService& printer = oz::PrinterService();
    if (!printer.HasDefaultPrinter())
        return false;
    CPrintInfo info;
    info.m_bDirect = TRUE;
    info.m_strTitle = title;
    // A printer starts the job at once; a desktop that prints into files
    // first asks where the job goes, through its print dialog.
    CDC* dc = printer.StartDoc(info);
    if (!dc && printer.PrintDialog(info))
        dc = printer.StartDoc(info);
    if (!dc)
        return false;
    const int dpi = std::max(1, dc->GetDeviceCaps(LOGPIXELSY));
    CFont font;
    font.CreateFont(-10 * dpi / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH,
                    QStringLiteral("Courier New"));
    CFont* old = dc->SelectObject(&font);
    const int margin = dpi / 2;
    const int width = std::max(dpi, dc->GetDeviceCaps(HORZRES) - 2 * margin);
    const int bottom = dc->GetDeviceCaps(VERTRES) - margin;
    const int step = std::max(1, dc->GetTextExtent(QStringLiteral("Xg")).cy);
    QStringList printed;
    for (const QString& line : lines)
        printed << BreakLine(*dc, line, width);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    int y = bottom;   // a page starts with the first line
    bool pageOpen = false;
    info.m_nCurPage = 0;
    for (const QString& line : printed) {
        if (y + step > bottom) {
            if (pageOpen)
                printer.EndPage();
            ++info.m_nCurPage;
            printer.StartPage(info);
            pageOpen = true;
            y = margin;
        }
        if (!line.isEmpty())
            dc->TextOut(margin, y, line);
        y += step;
    }
    if (!pageOpen) {   // an empty report still gives its page
        info.m_nCurPage = 1;
        printer.StartPage(info);
        pageOpen = true;
    }
    printer.EndPage();
    dc->SelectObject(old);
    printer.EndDoc(false);
    return true;
}

} // namespace lanix
