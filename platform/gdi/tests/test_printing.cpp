// The printer context (a PDF file, written whole or not at all) and the
// recording context played back into another context.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/MetaFileDC.h"
#include "platform/gdi/PrinterDC.h"

#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives print jobs through StartDoc, StartPage, EndPage and EndDoc, then checks the results from
// outside with the pdfinfo and pdftotext command-line tools, which must be installed for the page
// and text checks to pass. Pixels are read back while a page is open, but the file is examined
// only after the job has ended. Other tests cover device metrics on a QPdfWriter, jobs that are
// abandoned or cannot be saved, and a recording scaled onto a bitmap. Each test works on its own
// objects, and those that need files use their own temporary folder.
int PdfPages(const QString& path)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    // A tool that is missing, fails or takes over 20 seconds gives -1, which matches no expected
    // page count.
    if (!info.waitForFinished(20000) || info.exitCode() != 0)
        return -1;
    for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

TEST(Printing, PagesBecomeAPdfFile)
{
    // Declared before the printer context so that it is destroyed after it; its destructor deletes
    // the folder.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    CPrinterDC dc(path, CPrinterDC::Paper{210, 297, 150, 5});
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 150);
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALWIDTH), 1240);   // 210 mm at 150 dpi
    // The 5 mm margin is 5 / 25.4 * 150 = 29.5 dots, rounded to 30. It is taken off both sides, so
    // 1240 - 60 = 1180 dots remain printable.
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETX), 30);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 1240 - 60);

    EXPECT_LE(dc.StartPage(), 0);   // out of order
    ASSERT_GT(dc.StartDoc(QStringLiteral("Gel report")), 0);
    // A second start is refused while a document is open, and the first one must survive it: the
    // pages below still print.
    EXPECT_LE(dc.StartDoc(QStringLiteral("again")), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(dc.StartPage(), 0);
        dc.FillSolidRect(0, 0, 100, 100, RGB(255, 0, 0));
        EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 0, 0));
        ASSERT_GT(dc.EndPage(), 0);
    }
    EXPECT_FALSE(QFile::exists(path));   // nothing until the document ends
    ASSERT_GT(dc.EndDoc(), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    EXPECT_EQ(PdfPages(path), 2);
    EXPECT_EQ(dc.GetPageCount(), 2);
}

QString PdfText(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Failure gives an empty text. The caller must check for pages first, because a test that some
    // word is absent would pass on it.
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST(Printing, TextIsWrittenAsTextOverThePixels)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.pdf"));
    CPrinterDC dc(path, CPrinterDC::Paper{210, 297, 150, 5});
    CFont font;
    // The size is in tenths of a point, so 100 means 10 point.
    font.CreatePointFont(100, QStringLiteral("Arial"));
    dc.SelectObject(&font);
    ASSERT_GT(dc.StartDoc(QStringLiteral("Lanes")), 0);
    for (int page = 1; page <= 2; ++page) {
        ASSERT_GT(dc.StartPage(), 0);
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(RGB(255, 255, 0));
        dc.TextOut(100, 100, QStringLiteral("Lane %1 volume").arg(page));
        // The opaque background is still painted, the glyphs are not pixels.
        EXPECT_EQ(dc.GetPixel(101, 101), RGB(255, 255, 0));
        CRect box(100, 300, 600, 400);
        dc.DrawText(QStringLiteral("Page %1 of 2").arg(page), &box, DT_SINGLELINE | DT_RIGHT);
        // Text clipped away stays out of the document.
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(0, 0, 50, 50);
        dc.TextOut(100, 500, QStringLiteral("Hidden"));
        // Intersecting can only shrink the clip region, so restoring the saved state is what lifts
        // the 50 x 50 limit.
        dc.RestoreDC(saved);
        ASSERT_GT(dc.EndPage(), 0);
    }
    ASSERT_GT(dc.EndDoc(), 0);
    const QString text = PdfText(path);
    // pdftotext ends each page with a form feed, so two pages give two of them and the split
    // yields three pieces, the last one empty.
    EXPECT_EQ(text.count(QLatin1Char('\f')), 2) << text.toStdString();
    const QStringList pages = text.split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 2);
    for (int page = 1; page <= 2; ++page) {
        EXPECT_TRUE(pages[page - 1].contains(QStringLiteral("Lane %1 volume").arg(page))) << text.toStdString();
        EXPECT_TRUE(pages[page - 1].contains(QStringLiteral("Page %1 of 2").arg(page)));
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Hidden")));
}

TEST(Printing, APainterContextOnAPdfWriterReportsTheWritersResolution)
{
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath(QStringLiteral("w.pdf")));
    // Set before the context is built, as the context is expected to report this value.
    writer.setResolution(200);
    CPainterDC dc(&writer);
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 200);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), writer.width());
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), writer.height());
}

TEST(Printing, AnAbortedDocumentLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    {
        CPrinterDC dc(path);
        ASSERT_GT(dc.StartDoc(QStringLiteral("x")), 0);
        ASSERT_GT(dc.StartPage(), 0);
        dc.AbortDoc();
    }
    {
        CPrinterDC dc(path);   // destroyed in the middle of a document
        dc.StartDoc(QStringLiteral("y"));
        dc.StartPage();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old contents"));
    // A folder that does not exist: the document fails, reported.
    CPrinterDC bad(dir.filePath(QStringLiteral("missing/out.pdf")));
    // Starting succeeds even though the folder is missing; the error only shows when the document
    // ends, so callers must check EndDoc.
    ASSERT_GT(bad.StartDoc(QStringLiteral("z")), 0);
    EXPECT_LE(bad.EndDoc(), 0);
}

TEST(Printing, RecordingsPlayBackScaled)
{
    CMetaFileDC rec;
    const RECT bounds{0, 0, 40, 30};
    ASSERT_TRUE(rec.CreateEnhanced(nullptr, nullptr, &bounds, nullptr));
    EXPECT_FALSE(rec.CreateEnhanced(nullptr, nullptr, &bounds, nullptr));
    rec.FillSolidRect(10, 5, 4, 2, RGB(0, 0, 255));
    std::unique_ptr<CEnhMetaFile> meta = rec.CloseEnhanced();
    ASSERT_TRUE(meta);
    // The frame is the extent of what was drawn, not the 40 x 30 bounds passed in: 10 + 4 = 14 and
    // 5 + 2 = 7.
    EXPECT_EQ(meta->Frame(), CRect(10, 5, 14, 7));

    QImage canvas(10, 6, QImage::Format_RGB32);
    canvas.fill(0xFFFFFFFFu);
    CBitmap bitmap(canvas);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    // The 4 x 2 frame fills this 8 x 4 target, which lies wholly inside the 10 x 6 canvas, so no
    // blue pixel is lost at an edge.
    const RECT target{1, 1, 9, 5};   // twice the size
    ASSERT_TRUE(PlayEnhMetaFile(&dc, meta.get(), &target));
    int blue = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            blue += dc.GetPixel(x, y) == RGB(0, 0, 255);
    EXPECT_EQ(blue, 8 * 4);
    // Nothing drawn: no recording.
    CMetaFileDC empty;
    ASSERT_TRUE(empty.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(empty.CloseEnhanced(), nullptr);
}

} // namespace
