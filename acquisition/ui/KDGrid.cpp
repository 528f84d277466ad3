#include "acquisition/ui/KDGrid.h"

#include "acquisition/ui/RtfWriter.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/texts/NumberText.h"
#include "platform/ui/Printing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>

IMPLEMENT_DYNAMIC(CKDGrid, CGridCtrl)

namespace {

constexpr int kBlock = 9;   // columns per RTF table

LOGFONT ArialLogFont(int height, int weight)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = 2;    // OUT_CHARACTER_PRECIS
    lf.lfClipPrecision = 1;   // CLIP_CHARACTER_PRECIS
    lf.lfQuality = DEFAULT_QUALITY;
    lf.SetFaceName(QStringLiteral("Arial"));
    return lf;
}

} // namespace

CKDGrid::CKDGrid(int nRows, int nCols, int nFixedRows, int nFixedCols) : CGridCtrl(nRows, nCols, nFixedRows, nFixedCols)
{
    const LOGFONT header = ArialLogFont(-12, FW_BOLD);
    m_headerFont.CreateFontIndirect(&header);
    m_screenFont = m_defaultFont;
    SetWYSIWYGPrinting(true);
}

// ---------------------------------------------------------------- RTF

QByteArray CKDGrid::SelectionRtf()
{
    const CCellRange range = m_selection;
    if (!range.IsValid())
        return QByteArray();
    if (m_virtual) {
        GV_CACHEHINT hint;
        hint.hdr = Header(GVN_ODCACHEHINT);
        hint.range = range;
        Notify(hint.hdr);
    }
    const QLocale locale;
    const QString decimal = locale.decimalPoint();
    CRtfWriter rtf(QStringLiteral("Arial;Times New Roman;"), QStringLiteral("0;0;0;255;0;0;192;192;192;255;255;255"));
    const auto shown = [&](int r, int c) {
        return range.InRange(r, c) || r < m_fixedRows || c < m_fixedCols;
    };
    int lastRow = range.maxRow;
    while (lastRow > 0 && GetRowHeight(lastRow) == 0)
        --lastRow;   // the last row written gets the wide bottom border
    for (int first = 1; first <= range.maxCol; first += kBlock) {
        const int last = std::min(range.maxCol, first + kBlock - 1);
        int lastShownCol = -1;
        for (int c = first; c <= last; ++c)
            if (GetColumnWidth(c) != 0)
                lastShownCol = c;
        for (int r = 0; r <= range.maxRow; ++r) {
            if (GetRowHeight(r) == 0)
                continue;
            std::vector<CRtfWriter::Cell> cells;
            CRtfWriter::Cell title;
            const QString t = DisplayText(r, 0);
            title.text = t.isEmpty() ? QStringLiteral("        ") : t.rightJustified(8, QLatin1Char(' '));
            title.rightTwips = 1000;
            title.wideLeft = true;
            title.align = 0;
            cells.push_back(title);
            for (int c = first; c <= last; ++c) {
                if (GetColumnWidth(c) == 0)
                    continue;
                CRtfWriter::Cell cell;
                cell.rightTwips = 1000 * (c - first + 2);
                if (shown(r, c)) {
                    cell.text = DisplayText(r, c);
                    // A plain number takes the user's decimal separator; a
                    // number already in the user's notation and any other
                    // text stay as they are.
                    if (const auto number = oz::ReadNumberText(cell.text, locale); number && !number->userNotation)
                        cell.text.replace(QLatin1Char('.'), decimal);
                }
                cell.align = r == 0 ? 1 : 2;
                cell.wideRight = c == lastShownCol;
                cells.push_back(cell);
            }
            for (auto& cell : cells) {
                if (r == 0) {
                    cell.wideTop = cell.wideBottom = true;
                    cell.bold = true;
                }
                if (r == lastRow)
                    cell.wideBottom = true;
            }
            rtf.Row(cells);
        }
        rtf.Paragraph();
        rtf.Paragraph();
    }
    return rtf.Finish();
}

bool CKDGrid::ExportRtf(const QString& fileName)
{
    const QByteArray bytes = SelectionRtf();
    if (bytes.isEmpty())
        return false;
    return SaveFileSafely(fileName, [&](CFile& file) { file.Write(bytes.constData(), UINT(bytes.size())); });
}

bool CKDGrid::ExportAllToRtf(const QString& fileName)
{
    const bool switched = !m_selectable;
    if (switched) {
        ClearSelection();
        EnableSelection(true);
    }
    SetSelectedRange(1, 1, m_rows - 1, m_cols - 1);
    const bool ok = ExportRtf(fileName);
    ClearSelection();
    SetFocusCell(-1, -1);
    if (switched)
        EnableSelection(false);
    return ok;
}

CGridDataSource CKDGrid::CopyTextFromGrid()
{
    CGridDataSource source = CGridCtrl::CopyTextFromGrid();
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("TempRTF.RTF"));
    if (!ExportRtf(path))
        return source;   // the kit's text alone
    QFile file(path);
    QByteArray rtf;
    if (file.open(QIODevice::ReadOnly))
        rtf = file.readAll();
    file.close();
    QFile::remove(path);
    if (!rtf.isEmpty())
        source.emplace_back(QStringLiteral("Rich Text Format"), rtf);
    return source;
}

// ---------------------------------------------------------------- size

void CKDGrid::SizeToContent(int left, int top, int right, int bottom, bool centre)
{
    if (!GetSafeHwnd())
        return;
    const int e = left + GetVirtualWidth();
    int f = top + GetVirtualHeight();
    if (right < e)
        f += GetSystemMetrics(SM_CYHSCROLL) + GetSystemMetrics(SM_CYBORDER);
    CRect rc(left, top, std::min(e, right), std::min(f, bottom));
    rc.right += 2 * GetSystemMetrics(SM_CXEDGE);
    rc.bottom += 2 * GetSystemMetrics(SM_CYEDGE);
    if (centre) {
        const int t = right - rc.right;
        if (t > 0)
            rc.OffsetRect(t / 2, 0);
        const int s = bottom - rc.bottom;
        if (s > 0)
            rc.OffsetRect(0, s / 2);
    }
    SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOOWNERZORDER | SWP_NOZORDER | SWP_SHOWWINDOW);
}

// ---------------------------------------------------------------- printing

void CKDGrid::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    const LOGFONT printer = ArialLogFont(m_printFontHeight, FW_NORMAL);
    m_printerFont = std::make_unique<CFont>();
    m_printerFont->CreateFontIndirect(&printer);
    if (pInfo && pInfo->m_strPageDesc.isEmpty()) {
        const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ123456789").left(61);
        CFont screen;
        screen.CreateFontIndirect(&m_screenFont);
        CFont* old = pDC->SelectObject(&screen);
        const CSize onScreen = pDC->GetTextExtent(sample);
        pDC->SelectObject(m_printerFont.get());
        const CSize onPrinter = pDC->GetTextExtent(sample);
        pDC->SelectObject(old);
        if (onScreen.cx > 0 && onScreen.cy > 0) {
            m_zoomY = onPrinter.cy * 100 / onScreen.cy;
            m_zoomX = onPrinter.cx * 100 / onScreen.cx;
        }
        m_savedSizes.clear();
        for (int r = 0; r < m_rows; ++r) {
            m_savedSizes.push_back(m_rowHeights[size_t(r)]);
            m_rowHeights[size_t(r)] = m_rowHeights[size_t(r)] * m_zoomY / 100;
        }
        for (int c = 0; c < m_cols; ++c) {
            m_savedSizes.push_back(m_colWidths[size_t(c)]);
            m_colWidths[size_t(c)] = m_colWidths[size_t(c)] * m_zoomX / 100;
        }
        // Every cell prints in the printer's font; a cell given a fixed-pitch
        // font of its own (lines laid out in columns of characters) keeps
        // its face, weight and pitch at the printer's height. Each cell's
        // own font comes back after the print.
        m_savedFonts.assign(size_t(m_rows) * size_t(m_cols), std::nullopt);
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < m_cols; ++c) {
                const LOGFONT* own = GetItemFont(r, c);
                LOGFONT font = printer;
                if (own && own != &m_defaultFont) {
                    m_savedFonts[size_t(r) * size_t(m_cols) + size_t(c)] = *own;
                    if ((own->lfPitchAndFamily & 3) == FIXED_PITCH) {
                        font = *own;
                        font.lfHeight = printer.lfHeight;
                        font.lfWidth = 0;
                    }
                }
                SetItemFont(r, c, &font);
            }
    }
    CGridCtrl::OnBeginPrinting(pDC, pInfo);
}

void CKDGrid::ResetPrintZoom()
{
    if (m_zoomX == 100 && m_zoomY == 100)
        return;
    if (m_savedSizes.size() == size_t(m_rows + m_cols)) {
        for (int r = 0; r < m_rows; ++r)
            m_rowHeights[size_t(r)] = m_savedSizes[size_t(r)];
        for (int c = 0; c < m_cols; ++c)
            m_colWidths[size_t(c)] = m_savedSizes[size_t(m_rows + c)];
    }
    const bool kept = m_savedFonts.size() == size_t(m_rows) * size_t(m_cols);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c) {
            const auto& own = kept ? m_savedFonts[size_t(r) * size_t(m_cols) + size_t(c)] : std::optional<LOGFONT>();
            SetItemFont(r, c, own ? &*own : &m_screenFont);
        }
    m_savedFonts.clear();
    m_zoomX = m_zoomY = 100;
    if (GetSafeHwnd())
        Invalidate();
}

void CKDGrid::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    CGridCtrl::OnEndPrinting(pDC, pInfo);
    ResetPrintZoom();
    m_printFontHeight = -12;
}

void CKDGrid::PrintHeader(CDC* pDC, CPrintInfo*)
{
    CFont* old = pDC->SelectObject(&m_headerFont);
    const CSize ext = pDC->GetTextExtent(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ"));
    const CSize ch(std::max(1, ext.cx / 52), std::max(1, ext.cy));
    const int left = m_leftMargin * m_charSize.cx, right = m_logicalPage.cx - m_rightMargin * m_charSize.cx;
    const int bottom = (m_topMargin + m_headerHeight) * ch.cy;
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = pDC->SelectObject(&pen);
    pDC->MoveTo(left, bottom);
    pDC->LineTo(right, bottom);
    pDC->SelectObject(oldPen);
    pDC->SelectObject(old);
}

QString CKDGrid::FooterDateTime(const QDateTime& when)
{
    const QLocale locale;
    QString date = locale.toString(when.date(), QLocale::LongFormat);
    if (date.isEmpty())
        date = when.date().toString(QStringLiteral("dddd MMMM dd, yyyy"));
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    QString time = locale.toString(when.time(), timeFormat);
    if (time.isEmpty())
        time = QStringLiteral("%1:%2 ").arg(when.time().hour()).arg(when.time().minute());
    return date + QLatin1Char(' ') + time;
}

QString CKDGrid::FooterPageText(UINT page) const
{
    QString text = oz::toolkit::LoadText(269);
    if (text.isEmpty())
        text = QStringLiteral("Page %d of %d");
    if (const qsizetype at = text.indexOf(QStringLiteral("%d")); at >= 0)
        text.replace(at, 2, QString::number(page));
    if (const qsizetype at = text.indexOf(QStringLiteral("%d")); at >= 0)
        text.replace(at, 2, QString::number(GetPageCount()));
    return text;
}

void CKDGrid::PrintFooter(CDC* pDC, CPrintInfo* pInfo)
{
    CFont* old = pDC->SelectObject(&m_headerFont);
    const int left = m_leftMargin * m_charSize.cx, right = m_logicalPage.cx - m_rightMargin * m_charSize.cx;
    const int bottom = m_logicalPage.cy - m_bottomMargin * m_charSize.cy;
    const int top = bottom - m_footerHeight * m_charSize.cy;
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = pDC->SelectObject(&pen);
    pDC->MoveTo(left, top);
    pDC->LineTo(right, top);
    pDC->SelectObject(oldPen);
    pDC->SetTextColor(RGB(0, 0, 0));
    pDC->SetBkMode(TRANSPARENT);
    const QString page = FooterPageText(pInfo ? pInfo->m_nCurPage : 1);
    CRect area(left, top, right, bottom);
    pDC->DrawText(page, &area, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    pDC->DrawText(FooterDateTime(QDateTime::currentDateTime()), &area, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    pDC->SelectObject(old);
}

void CKDGrid::PrintPageRange(CDC* pDC, CPrintInfo* pInfo, bool& bContinue)
{
    if (pInfo->m_bPreview) {
        OnPrint(pDC, pInfo);
        bContinue = pDC->EndPage() > 0;
        return;
    }
    for (UINT p = pInfo->GetFromPage(); p <= pInfo->GetToPage() && bContinue; ++p) {
        pDC->StartPage();
        pInfo->m_nCurPage = p;
        OnPrint(pDC, pInfo);
        bContinue = pDC->EndPage() > 0;
    }
}

void CKDGrid::FitPrintToPagesAcross(CDC* pDC, CPrintInfo* pInfo, int pagesAcross)
{
    if (m_fitting || !pInfo || !pInfo->m_strPageDesc.isEmpty())
        return;
    m_fitting = true;
    for (int height = 50; height >= 0; --height) {
        m_printFontHeight = height;
        OnBeginPrinting(pDC, pInfo);
        const int across = GetPagesAcross();
        ResetPrintZoom();
        if (across <= pagesAcross)
            break;
    }
    m_fitting = false;
}
