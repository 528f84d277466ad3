// The grid and the program's table: RTF copy read back with unrtf, decimal
// separators, hidden rows and columns, in-place edit notifications, virtual
// mode, printing to PDF read back with pdftotext, sizes restored after printing.
#include "acquisition/ui/KDGrid.h"
#include "platform/testing/PdfPrinter.h"
#include "acquisition/ui/RtfWriter.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/PrinterDC.h"
#include "platform/gdi/SystemTables.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Printing.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <QRegularExpression>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class CParent : public CWnd
{
public:
    std::vector<UINT> codes;
    bool refuseBegin = false, refuseEnd = false;
    QString endText;
    int cacheHints = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY) {
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            if (hdr->code != GVN_GETDISPINFO && hdr->code != GVN_SELCHANGED)
                codes.push_back(hdr->code);
            if (hdr->code == GVN_BEGINLABELEDIT)
                return refuseBegin ? -1 : 0;
            if (hdr->code == GVN_ENDLABELEDIT) {
                endText = reinterpret_cast<GV_DISPINFO*>(lParam)->text;
                return refuseEnd ? -1 : 0;
            }
            if (hdr->code == GVN_GETDISPINFO) {
                auto* info = reinterpret_cast<GV_DISPINFO*>(lParam);
                info->text = QStringLiteral("v%1.%2").arg(info->row).arg(info->col);
                return 0;
            }
            if (hdr->code == GVN_ODCACHEHINT)
                ++cacheHints;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct GridTest : ::testing::Test
{
    QTemporaryDir dir;
    CParent parent;
    void SetUp() override
    {
        oz::test::UseSourceResources();
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 640, 400, nullptr, 0));
        CWindowDriver::Prepare(&parent);
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        parent.DestroyWindow();
    }
    // A table of rows x cols with titles in row 0 and column 0 and values r.c elsewhere.
    static void Fill(CGridCtrl& grid, int rows, int cols)
    {
        grid.SetRowCount(rows);
        grid.SetColumnCount(cols);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
        for (int c = 1; c < cols; ++c)
            grid.SetItemText(0, c, QStringLiteral("C%1").arg(c));
        for (int r = 1; r < rows; ++r) {
            grid.SetItemText(r, 0, QStringLiteral("R%1").arg(r));
            for (int c = 1; c < cols; ++c)
                grid.SetItemText(r, c, QStringLiteral("%1.%2").arg(r).arg(c));
        }
    }
};

} // namespace

TEST_F(GridTest, RtfCopyInBlocksOfNineColumnsReadsBackToTheCellTexts)
{
    CKDGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 600, 300), &parent, 10));
    Fill(grid, 4, 21);   // columns 1 .. 20
    grid.SetSelectedRange(1, 1, 3, 20);
    auto clipboard = std::make_shared<oz::test::CMemoryClipboard>();
    oz::CScopedService<oz::IClipboardService> scope(clipboard);
    grid.OnEditCopy();
    const QByteArray rtf = clipboard->GetData(QStringLiteral("Rich Text Format"));
    ASSERT_FALSE(rtf.isEmpty());
    EXPECT_EQ(rtf.count("\\trowd") , 3 * 4);   // three tables of four rows
    // The text format keeps the point.
    EXPECT_TRUE(clipboard->GetData(QStringLiteral("text/plain")).startsWith("1.1\t1.2\t"));
    const QString path = dir.filePath(QStringLiteral("copy.rtf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rtf);
    f.close();
    QString text = RunTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), path});
    ASSERT_FALSE(text.isEmpty()) << "unrtf gave nothing";
    text = text.mid(text.indexOf(QStringLiteral("-----")));   // after unrtf's own header
    // Every cell text, and the titles once per block.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 20; ++c)
            EXPECT_TRUE(text.contains(QStringLiteral("%1.%2").arg(r).arg(c))) << r << "," << c;
    EXPECT_EQ(text.count(QStringLiteral("C19")), 1);
    EXPECT_EQ(text.count(QStringLiteral("R2")), 3);
    // Blocks: 1-9, 10-18, 19-20, in that order.
    EXPECT_LT(text.indexOf(QStringLiteral("3.9")), text.indexOf(QStringLiteral("1.10")));
    EXPECT_LT(text.indexOf(QStringLiteral("3.18")), text.indexOf(QStringLiteral("1.19")));
}

// Readers skip raw line ends and take other control bytes as they come: every
// control character of a cell goes out escaped.
TEST(RtfWriter, EscapesLineEndsAndEveryControlCharacter)
{
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("a\rb"), "a\\line b"},
        {QStringLiteral("a\r\nb"), "a\\line b"},
        {QStringLiteral("a\nb"), "a\\line b"},
        {QStringLiteral("a\r\rb"), "a\\line \\line b"},
        {QStringLiteral("a\tb"), "a\\tab b"},
        {QString::fromUtf16(u"\u0001\u001f\u007f\u0000x", 5), "\\'01\\'1f\\'7f\\'00x"},
        {QStringLiteral("{\\}"), "\\{\\\\\\}"},
        {QStringLiteral("\u00e9"), "\\u233?"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(CRtfWriter::Escape(text), escaped) << text.toStdString();
}

TEST_F(GridTest, RtfKeepsALoneCarriageReturnAsALineBreak)
{
    CKDGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 600, 300), &parent, 10));
    Fill(grid, 3, 3);
    grid.SetItemText(1, 1, QStringLiteral("upper\rlower"));
    grid.SetItemText(2, 2, QString::fromUtf16(u"bell\u0007", 5));
    grid.SetSelectedRange(1, 1, 2, 2);
    const QByteArray rtf = grid.SelectionRtf();
    EXPECT_FALSE(rtf.contains('\r'));
    EXPECT_FALSE(rtf.contains('\x07'));
    const QString path = dir.filePath(QStringLiteral("lines.rtf"));
    ASSERT_TRUE(grid.ExportRtf(path));
    const QString text = RunTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), path});
    EXPECT_TRUE(text.contains(QStringLiteral("upper\nlower"))) << text.toStdString();
}

TEST_F(GridTest, LocaleDecimalSeparatorAndHiddenRowsAndColumnsLeftOut)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CKDGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 600, 300), &parent, 10));
    Fill(grid, 5, 6);
    grid.SetRowHeight(2, 0);      // hidden row
    grid.SetColumnWidth(3, 0);    // hidden column
    grid.SetSelectedRange(1, 1, 4, 5);
    const QString path = dir.filePath(QStringLiteral("export.rtf"));
    ASSERT_TRUE(grid.ExportRtf(path));
    const QString text = RunTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), path});
    EXPECT_TRUE(text.contains(QStringLiteral("1,1")));
    EXPECT_TRUE(text.contains(QStringLiteral("4,5")));
    EXPECT_FALSE(text.contains(QStringLiteral("2,1")));   // the hidden row
    EXPECT_FALSE(text.contains(QStringLiteral("1,3")));   // the hidden column
    EXPECT_FALSE(text.contains(QStringLiteral("C3")));
    // Unselected cells stay empty; an invalid selection exports nothing.
    grid.ClearSelection();
    EXPECT_FALSE(grid.ExportRtf(path + QStringLiteral("2")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("2")));
    const QString all = dir.filePath(QStringLiteral("all.rtf"));
    grid.EnableSelection(false);
    ASSERT_TRUE(grid.ExportAllToRtf(all));
    EXPECT_FALSE(grid.IsSelectable());
    EXPECT_FALSE(grid.GetSelectedCellRange().IsValid());
    EXPECT_TRUE(RunTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), all}).contains(QStringLiteral("4,5")));
}

TEST_F(GridTest, RtfGivesOnlyPlainNumbersTheUserDecimalSeparator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CKDGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 600, 300), &parent, 10));
    Fill(grid, 2, 6);
    const QStringList texts{QStringLiteral("1.234,5"), QStringLiteral("17.12.2024"), QStringLiteral("0.5"),
                            QStringLiteral("1.234"), QStringLiteral("v1.2")};
    for (int c = 1; c <= 5; ++c)
        grid.SetItemText(1, c, texts[c - 1]);
    grid.SetSelectedRange(1, 1, 1, 5);
    const QByteArray rtf = grid.SelectionRtf();
    // Already in the user's notation, a date, a plain number, one of two
    // readings (1234 or 1.234: left as shown), a name.
    for (const char* want : {"\\qr 1.234,5\\cell", "\\qr 17.12.2024\\cell", "\\qr 0,5\\cell", "\\qr 1.234\\cell",
                             "\\qr v1.2\\cell"})
        EXPECT_TRUE(rtf.contains(want)) << want;
}

TEST_F(GridTest, InPlaceEditNotificationsAcceptRefuseAndCancel)
{
    CKDGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 600, 300), &parent, 10));
    Fill(grid, 4, 4);
    ASSERT_TRUE(grid.EditCell(1, 1));
    ASSERT_TRUE(grid.IsEditing());
    grid.GetInPlaceEdit()->SetWindowText(QStringLiteral("9.5"));
    CWindowDriver::Key(grid.GetInPlaceEdit(), Qt::Key_Return);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(parent.endText, QStringLiteral("9.5"));
    EXPECT_EQ(grid.GetItemText(1, 1), QStringLiteral("9.5"));
    EXPECT_EQ(parent.codes, (std::vector<UINT>{GVN_BEGINLABELEDIT, GVN_ENDLABELEDIT}));
    // The parent refuses the new text: the old one stays.
    parent.refuseEnd = true;
    grid.EditCell(1, 2);
    grid.GetInPlaceEdit()->SetWindowText(QStringLiteral("x"));
    grid.EndEditing(false);
    EXPECT_EQ(grid.GetItemText(1, 2), QStringLiteral("1.2"));
    // Escape cancels without GVN_ENDLABELEDIT; a refused start makes no edit; fixed cells are not edited.
    parent.codes.clear();
    grid.EditCell(2, 2);
    grid.GetInPlaceEdit()->SetWindowText(QStringLiteral("y"));
    CWindowDriver::Key(grid.GetInPlaceEdit(), Qt::Key_Escape);
    EXPECT_EQ(grid.GetItemText(2, 2), QStringLiteral("2.2"));
    EXPECT_EQ(parent.codes, (std::vector<UINT>{GVN_BEGINLABELEDIT}));
    parent.refuseBegin = true;
    EXPECT_FALSE(grid.EditCell(2, 2));
    EXPECT_FALSE(grid.EditCell(0, 1));
    // A double click starts an edit.
    parent.refuseBegin = false;
    CRect rc;
    grid.GetCellRect(3, 2, &rc);
    CWindowDriver::DoubleClick(&grid, rc.CenterPoint());
    EXPECT_TRUE(grid.IsEditing());
    grid.EndEditing(true);
}

TEST_F(GridTest, VirtualModeAsksTheParent)
{
    CGridCtrl grid(3, 3, 1, 1);
    ASSERT_TRUE(grid.Create(CRect(0, 0, 300, 100), &parent, 11));
    grid.SetVirtualMode(true);
    EXPECT_EQ(grid.GetItemText(2, 1), QStringLiteral("v2.1"));
    grid.SetSelectedRange(1, 1, 2, 2);
    const CGridDataSource data = grid.CopyTextFromGrid();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].second, QByteArray("v1.1\tv1.2\r\nv2.1\tv2.2\r\n"));
    EXPECT_GE(parent.cacheHints, 1);
    // Clicks select: a cell, a whole column from the fixed row.
    CWindowDriver::Click(&grid, CPoint(64 + 10, 2 * 17 + 5));
    EXPECT_EQ(grid.GetSelectedCellRange(), (CCellRange{2, 1, 2, 1}));
    CWindowDriver::Click(&grid, CPoint(2 * 64 + 10, 5));
    EXPECT_EQ(grid.GetSelectedCellRange(), (CCellRange{1, 2, 2, 2}));
    oz::test::SaveScreenshot(CWindowDriver::Capture(&grid), QStringLiteral("grid"));
}

TEST_F(GridTest, PrintsPagesWithFooterAndRestoresTheScreenSizes)
{
    CKDGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 600, 300), &parent, 10));
    Fill(grid, 150, 6);
    const int height = grid.GetRowHeight(5), width = grid.GetColumnWidth(2);
    const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
    auto printer = std::make_shared<oz::test::CPdfPrinter>(pdf);
    auto previous = oz::InstallPrinterService(printer);
    CPrintInfo info;
    ASSERT_TRUE(grid.Print(&info));
    oz::InstallPrinterService(previous);
    const int pages = grid.GetPageCount();
    EXPECT_GT(pages, 1);
    EXPECT_EQ(printer->pages, pages);
    ASSERT_TRUE(printer->written);
    // The PDF has the pages (pdftotext ends each with a form feed), each with
    // its footer and its cells as text.
    const QString text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_EQ(text.count(QLatin1Char('\f')), pages);
    const QStringList pageTexts = text.split(QLatin1Char('\f'));
    ASSERT_GE(int(pageTexts.size()), pages);
    for (int page = 1; page <= pages; ++page) {
        const QString& t = pageTexts[page - 1];
        EXPECT_TRUE(t.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages))) << t.toStdString();
        EXPECT_TRUE(t.contains(QString::number(QDate::currentDate().year()))) << t.toStdString();
    }
    EXPECT_EQ(grid.FooterPageText(1), QStringLiteral("Page 1 of %1").arg(pages));
    // The first page starts with the first rows, the last ends with the last row.
    EXPECT_TRUE(pageTexts[0].contains(QStringLiteral("R1 ")));
    EXPECT_TRUE(pageTexts[0].contains(QStringLiteral("1.5")));
    EXPECT_TRUE(pageTexts[pages - 1].contains(QStringLiteral("R149")));
    EXPECT_TRUE(pageTexts[pages - 1].contains(QStringLiteral("149.3")));
    EXPECT_FALSE(pageTexts[0].contains(QStringLiteral("R149")));
    ASSERT_EQ(int(printer->images.size()), pages);
    // The grid lines are pixels of the page.
    for (const QImage& page : printer->images) {
        bool lineInk = false;
        for (int y = page.height() / 10; y < page.height() / 2 && !lineInk; ++y)
            for (int x = 0; x < page.width() / 2 && !lineInk; ++x)
                lineInk = (page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_TRUE(lineInk);
    }
    oz::test::SaveScreenshot(printer->images.front().scaled(620, 877), QStringLiteral("grid_page"));
    // The screen sizes and zoom are back.
    EXPECT_EQ(grid.GetRowHeight(5), height);
    EXPECT_EQ(grid.GetColumnWidth(2), width);
    EXPECT_EQ(grid.GetPrintZoomX(), 100);
    EXPECT_EQ(grid.GetPrintFontHeight(), -12);
}

TEST_F(GridTest, ACellsFixedPitchFontIsPrintedAndEveryOwnFontComesBack)
{
    CKDGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 600, 300), &parent, 10));
    Fill(grid, 4, 2);
    LOGFONT fixed = grid.GetDefaultFont();
    fixed.lfWeight = FW_BOLD;
    fixed.lfPitchAndFamily = FIXED_PITCH;
    fixed.SetFaceName(QStringLiteral("Courier"));
    LOGFONT italic = grid.GetDefaultFont();
    italic.lfItalic = 1;
    // Two words of ten letters: as wide as each other in a fixed-pitch face only.
    grid.SetItemText(2, 0, QStringLiteral("iiiiiiiiii"));
    grid.SetItemText(3, 0, QStringLiteral("MMMMMMMMMM"));
    grid.SetItemFont(2, 0, &fixed);
    grid.SetItemFont(3, 0, &fixed);
    grid.SetItemFont(3, 1, &italic);
    const QString pdf = dir.filePath(QStringLiteral("fonts.pdf"));
    auto printer = std::make_shared<oz::test::CPdfPrinter>(pdf);
    auto previous = oz::InstallPrinterService(printer);
    CPrintInfo info;
    ASSERT_TRUE(grid.Print(&info));
    oz::InstallPrinterService(previous);
    const QString boxes = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    auto width = [&](const QString& word) {
        const QRegularExpression re(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>%1<").arg(word));
        const QRegularExpressionMatch m = re.match(boxes);
        return m.hasMatch() ? m.captured(2).toDouble() - m.captured(1).toDouble() : 0.0;
    };
    const double narrow = width(QStringLiteral("iiiiiiiiii")), wide = width(QStringLiteral("MMMMMMMMMM"));
    ASSERT_GT(wide, 0.0) << boxes.toStdString();
    EXPECT_GT(narrow / wide, 0.9) << narrow << " " << wide;
    ASSERT_NE(grid.GetItemFont(2, 0), nullptr);
    EXPECT_EQ(*grid.GetItemFont(2, 0), fixed);
    EXPECT_EQ(*grid.GetItemFont(3, 1), italic);
}

// The right edge of a column (bottom edge of a row) in client coordinates.
int ColumnRight(const CGridCtrl& grid, int col)
{
    RECT r{};
    grid.GetCellRect(0, col, &r);
    return r.right;
}

TEST_F(GridTest, DraggingAHeaderEdgeSizesTheColumnOrRow)
{
    CKDGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 600, 300), &parent, 10));
    Fill(grid, 8, 6);
    grid.SetSelectedRange(2, 2, 3, 3);
    const int w2 = grid.GetColumnWidth(2), w3 = grid.GetColumnWidth(3), h1 = grid.GetRowHeight(1);
    const int edge = ColumnRight(grid, 2);
    struct Case
    {
        const char* what;
        CPoint from, to;
        int col, width;   // the column expected sized (-1: none) and its width
    };
    const Case cases[] = {
        {"wider, grabbed 2 pixels off the edge", {edge - 2, 5}, {edge + 28, 5}, 2, w2 + 30},
        {"narrower past the left edge keeps a pixel", {edge + 30 + 3, 5}, {edge - w2 - 40, 5}, 2, 1},
        {"wider again", {edge - w2 + 1, 5}, {edge, 5}, 2, w2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWindowDriver::Drag(&grid, c.from, c.to);
        EXPECT_EQ(grid.GetColumnWidth(c.col), c.width);
    }
    EXPECT_EQ(grid.GetColumnWidth(3), w3);
    EXPECT_EQ(grid.GetRowHeight(1), h1);
    EXPECT_EQ(grid.GetSelectedCellRange(), (CCellRange{2, 2, 3, 3}));   // sizing selects nothing
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // The cursor shows where an edge can be taken: header edges only.
    CWindowDriver::Move(&grid, CPoint(ColumnRight(grid, 2) + 1, 5));
    EXPECT_EQ(StandardCursorId(CWnd::GetCursor()), IDC_SIZEWE);
    CWindowDriver::Move(&grid, CPoint(ColumnRight(grid, 2) + 1, 40));   // a cell's edge below the headers
    EXPECT_NE(StandardCursorId(CWnd::GetCursor()), IDC_SIZEWE);
    RECT row1{};
    grid.GetCellRect(1, 0, &row1);
    CWindowDriver::Move(&grid, CPoint(10, row1.bottom));
    EXPECT_EQ(StandardCursorId(CWnd::GetCursor()), IDC_SIZENS);

    // A row's bottom edge in the fixed column.
    CWindowDriver::Drag(&grid, CPoint(10, row1.bottom), CPoint(10, row1.bottom + 12));
    EXPECT_EQ(grid.GetRowHeight(1), h1 + 12);
    EXPECT_EQ(grid.GetRowHeight(2), h1);

    // A hidden column is passed over: its edge is its left neighbour's.
    grid.SetColumnWidth(3, 0);
    EXPECT_EQ(grid.GetColumnEdgeAt(CPoint(ColumnRight(grid, 2), 5)), 2);
    CWindowDriver::Drag(&grid, CPoint(ColumnRight(grid, 2), 5), CPoint(ColumnRight(grid, 2) + 10, 5));
    EXPECT_EQ(grid.GetColumnWidth(2), w2 + 10);
    EXPECT_EQ(grid.GetColumnWidth(3), 0);
    // Switched off: the header click selects the column again.
    grid.EnableColumnResize(false);
    CWindowDriver::Click(&grid, CPoint(ColumnRight(grid, 2), 5));
    EXPECT_EQ(grid.GetColumnWidth(2), w2 + 10);
    EXPECT_EQ(grid.GetColumnEdgeAt(CPoint(ColumnRight(grid, 2), 5)), -1);
}

TEST_F(GridTest, DraggingSelectedCellsMovesOrCopiesThem)
{
    CKDGrid grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 600, 300), &parent, 10));
    Fill(grid, 8, 6);
    const auto centre = [&](int row, int col) {
        RECT r{};
        grid.GetCellRect(row, col, &r);
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // Select 1.1 .. 2.2 and drag it so that its corner lands on 4.3.
    CWindowDriver::Drag(&grid, centre(1, 1), centre(2, 2));
    ASSERT_EQ(grid.GetSelectedCellRange(), (CCellRange{1, 1, 2, 2}));
    parent.codes.clear();
    CWindowDriver::Press(&grid, centre(1, 1));
    CWindowDriver::Move(&grid, centre(1, 1) + CPoint(2, 2));   // within the drag distance: nothing yet
    EXPECT_FALSE(grid.IsDragging());
    CWindowDriver::Move(&grid, centre(4, 3));
    ASSERT_TRUE(grid.IsDragging());
    EXPECT_EQ(parent.codes, (std::vector<UINT>{GVN_BEGINDRAG}));
    EXPECT_TRUE(grid.GetItemState(4, 3) & GVIS_DROPHILITED);
    // The drag carries the data of a copy, the rich text with it.
    const CGridDataSource data = grid.GetDragData();
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.front().second, QByteArray("1.1\t1.2\r\n2.1\t2.2\r\n"));
    EXPECT_TRUE(std::any_of(data.begin(), data.end(), [](const auto& f) { return f.first == QStringLiteral("Rich Text Format"); }));
    CWindowDriver::Release(&grid, centre(4, 3));
    EXPECT_FALSE(grid.IsDragging());
    EXPECT_FALSE(grid.GetItemState(4, 3) & GVIS_DROPHILITED);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // Moved: the block is at 4.3 .. 5.4, the cells left behind are empty, the block selected.
    EXPECT_EQ(grid.GetItemText(4, 3), QStringLiteral("1.1"));
    EXPECT_EQ(grid.GetItemText(5, 4), QStringLiteral("2.2"));
    EXPECT_EQ(grid.GetItemText(1, 1), QString());
    EXPECT_EQ(grid.GetItemText(2, 2), QString());
    EXPECT_EQ(grid.GetItemText(3, 3), QStringLiteral("3.3"));
    EXPECT_EQ(grid.GetSelectedCellRange(), (CCellRange{4, 3, 5, 4}));

    // With Ctrl held the cells are copied; a block overlapping its old place moves whole.
    CWindowDriver::Press(&grid, centre(4, 3));
    CWindowDriver::Move(&grid, centre(5, 3));
    CWindowDriver::Release(&grid, centre(5, 3), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(grid.GetItemText(4, 3), QStringLiteral("1.1"));
    EXPECT_EQ(grid.GetItemText(5, 3), QStringLiteral("1.1"));
    EXPECT_EQ(grid.GetItemText(6, 4), QStringLiteral("2.2"));
    CWindowDriver::Press(&grid, centre(5, 3));
    CWindowDriver::Move(&grid, centre(6, 3));
    CWindowDriver::Release(&grid, centre(6, 3));
    EXPECT_EQ(grid.GetItemText(5, 3), QString());
    EXPECT_EQ(grid.GetItemText(6, 3), QStringLiteral("1.1"));
    EXPECT_EQ(grid.GetItemText(7, 4), QStringLiteral("2.2"));

    // Dropped on a header, or pressed and released without moving: nothing moves;
    // the press then selects its cell as a click does.
    const QString before = grid.GetItemText(6, 3);
    CWindowDriver::Drag(&grid, centre(6, 3), CPoint(centre(6, 3).x, 5));
    EXPECT_EQ(grid.GetItemText(6, 3), before);
    grid.SetSelectedRange(6, 3, 7, 4);
    CWindowDriver::Click(&grid, centre(7, 4));
    EXPECT_EQ(grid.GetSelectedCellRange(), (CCellRange{7, 4, 7, 4}));
    EXPECT_EQ(grid.GetItemText(7, 4), QStringLiteral("2.2"));
}

TEST_F(GridTest, SizeToContentFitsAndCentres)
{
    CKDGrid grid(3, 3, 1, 1);
    ASSERT_TRUE(grid.Create(CRect(0, 0, 50, 50), &parent, 12));
    const int w = grid.GetVirtualWidth(), h = grid.GetVirtualHeight();
    grid.SizeToContent(10, 10, 400, 300, false);
    CRect rc;
    grid.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(10, 10, 10 + w + 4, 10 + h + 4));   // twice the 2-pixel edges
    grid.SizeToContent(10, 10, 400, 300, true);
    grid.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    EXPECT_EQ(rc.left, 10 + (400 - (10 + w + 4)) / 2);
    EXPECT_EQ(rc.top, 10 + (300 - (10 + h + 4)) / 2);
}

TEST_F(GridTest, ScrollsRowsUnderTheFixedOnes)
{
    CGridCtrl grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 300, 200), &parent, 13));
    Fill(grid, 100, 3);
    CWindowDriver::Capture(&grid);   // painted once: the scroll bars are made
    ASSERT_TRUE(grid.GetVerticalScrollBar());
    EXPECT_EQ(grid.GetTopRow(), 1);
    const int h = grid.GetRowHeight(1);
    grid.SendMessage(WM_VSCROLL, MAKEWPARAM(int(SB_LINEDOWN), 0), 0);
    EXPECT_EQ(grid.GetTopRow(), 2);
    // The row under the fixed one is now row 2; the fixed row stays on top.
    EXPECT_EQ(grid.GetCellFromPt(CPoint(70, h + 2)), (CCellID{2, 1}));
    EXPECT_EQ(grid.GetCellFromPt(CPoint(70, 2)), (CCellID{0, 1}));
    RECT rc;
    EXPECT_FALSE(grid.GetCellRect(1, 1, &rc));   // scrolled out of sight
    grid.SendMessage(WM_VSCROLL, MAKEWPARAM(int(SB_BOTTOM), 0), 0);
    EXPECT_EQ(grid.GetTopRow(), 1 + grid.GetVerticalScrollBar()->GetScrollLimit());
    // The keyboard brings the focus cell into view.
    grid.ScrollTo(1, 1);
    grid.SetFocusCell(1, 1);
    grid.SetFocus();
    for (int i = 0; i < 20; ++i)
        CWindowDriver::Key(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetFocusCell(), (CCellID{21, 1}));
    ASSERT_TRUE(grid.GetCellRect(21, 1, &rc));
    EXPECT_LE(rc.bottom, 200);   // no horizontal bar: three columns fit
    EXPECT_GT(grid.GetTopRow(), 1);
}

// A table scrolled with its scroll bars' arrows, then filled anew with a
// table that fits the window: it shows from its first row and column, as a
// table that was never scrolled does.
TEST_F(GridTest, ATableFilledAnewThatFitsShowsFromItsStart)
{
    CGridCtrl fresh, grid;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 300, 200), &parent, 15));
    ASSERT_TRUE(fresh.Create(CRect(320, 0, 620, 200), &parent, 16));
    Fill(fresh, 3, 3);
    Fill(grid, 40, 12);
    CWindowDriver::Capture(&grid);   // painted once: the scroll bars are made
    for (const UINT id : {0xFFFCu, 0xFFFDu}) {
        CWnd* bar = grid.GetDlgItem(int(id));
        ASSERT_NE(bar, nullptr) << id;
        CRect r;
        bar->GetClientRect(&r);
        for (int i = 0; i < 6; ++i)
            CWindowDriver::Click(bar, CPoint(r.right - 4, r.bottom - 4));   // the right or the down arrow
    }
    ASSERT_GT(grid.GetLeftColumn(), 1);
    ASSERT_GT(grid.GetTopRow(), 1);
    Fill(grid, 3, 3);
    const QImage shown = CWindowDriver::Capture(&grid);
    EXPECT_EQ(grid.GetDlgItem(0xFFFC), nullptr) << "no horizontal scroll bar";
    EXPECT_EQ(grid.GetDlgItem(0xFFFD), nullptr) << "no vertical scroll bar";
    EXPECT_EQ(grid.GetCellFromPt(CPoint(grid.GetColumnWidth(0) + 5, grid.GetRowHeight(0) + 5)), (CCellID{1, 1}));
    EXPECT_TRUE(shown == CWindowDriver::Capture(&fresh)) << "the table shows as one never scrolled";
}

TEST_F(GridTest, CellColoursGiveWayToTheSelectedLook)
{
    CGridCtrl grid(2, 2);
    ASSERT_TRUE(grid.Create(CRect(0, 0, 200, 100), &parent, 14));
    for (int r = 0; r < 2; ++r)
        grid.SetRowHeight(r, 30);
    grid.SetColumnWidth(0, 80);
    grid.SetColumnWidth(1, 80);
    EXPECT_FALSE(grid.SetItemBkColour(5, 0, RGB(1, 2, 3)));
    ASSERT_TRUE(grid.SetItemBkColour(0, 0, RGB(50, 150, 250)));
    grid.SetItemBkColour(1, 1, RGB(250, 0, 0));
    grid.SetItemFgColour(1, 1, RGB(255, 255, 255));
    grid.SetHighlightColour(RGB(160, 161, 161));
    grid.SetSelectedRange(1, 1, 1, 1);
    const auto rgb = [](uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); };
    QImage shot = CWindowDriver::Capture(&grid);
    EXPECT_EQ(rgb(oz::test::PixelAt(shot, 10, 10)), RGB(50, 150, 250));
    EXPECT_EQ(rgb(oz::test::PixelAt(shot, 90, 10)), GetSysColor(COLOR_WINDOW));      // no colour of its own
    EXPECT_EQ(rgb(oz::test::PixelAt(shot, 150, 45)), RGB(160, 161, 161));           // selected: the highlight
    grid.ClearSelection();
    grid.SetItemBkColour(0, 0);   // back to the window's colour
    shot = CWindowDriver::Capture(&grid);
    EXPECT_EQ(rgb(oz::test::PixelAt(shot, 10, 10)), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(rgb(oz::test::PixelAt(shot, 150, 45)), RGB(250, 0, 0));
    EXPECT_EQ(grid.GetItemFgColour(1, 1), RGB(255, 255, 255));
}
