// Journey: the GLP record of an enhanced gel: its contents read to the end,
// a title and comments typed, printed to a PDF file, kept by OK and saved with
// the image; opened again, the texts are back.
#include "analysis/tests/EnhancementJourney.h"

#include "platform/gdi/SystemTables.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"

TEST_F(EnhancementJourney, TheGlpRecordShowsTheRotationKeepsWhatIsTypedPrintsAndComesBackWithTheSavedImage)
{
    const QString gel = SavePortraitGel(home.path());
    const QString pdf = home.filePath(QStringLiteral("glp.pdf"));
    auto printer = std::make_shared<CFilePrinter>(pdf);
    const std::shared_ptr<oz::IPrinterService> previousPrinter = oz::InstallPrinterService(printer);
    const QString title = QStringLiteral("Gel of the week");
    const QString comments = QStringLiteral("Lanes 2 and 3 from the new batch");
    const QString saved = home.filePath(QStringLiteral("recorded.tif"));
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInEnhancement(gel));
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_ROTATE90));

        // "GLP file": the record lists the rotation; the title and comments
        // are typed, printed, and kept by OK.
        QString contents;
        bool printEnabled = false, contentsScrolled = false, lastLineShown = false;
        CWhenModal<lanix::CVisuGlp> glp([&](lanix::CVisuGlp& d) {
            CWindowDriver::ProcessEvents(200);
            contents = d.GetDlgItemText(lanix::CVisuGlp::IDC_CONTENTS);
            // The contents are taller than their box: the wheel brings the
            // rest of them into view, down to the last line.
            CWnd* box = d.GetDlgItem(lanix::CVisuGlp::IDC_CONTENTS);
            const QImage first = CWindowDriver::Capture(box);
            CRect r;
            box->GetClientRect(&r);
            for (int notch = 0; notch < 40; ++notch)
                CWindowDriver::Wheel(box, r.CenterPoint(), -120);
            CWindowDriver::ProcessEvents(50);
            const QImage end = CWindowDriver::Capture(box);
            contentsScrolled = end != first;
            Shot(&d, kShots, "glp_contents_end");
            {
                // The last line of the contents now shows, inside the box.
                auto* edit = dynamic_cast<CEdit*>(box);
                CClientDC dc(box);
                dc.SelectObject(box->GetFont());
                CRect text(0, 0, r.Width() - 4 - GetSystemMetrics(SM_CXVSCROLL) - 2, 0);
                dc.DrawText(contents, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
                lastLineShown = edit && text.Height() > r.Height() &&
                                edit->GetTextScroll() == text.Height() - (r.Height() - 4 - 2);
            }
            ASSERT_NO_FATAL_FAILURE(TypeInto(d.GetDlgItem(lanix::CVisuGlp::IDC_TITLE), title));
            ASSERT_NO_FATAL_FAILURE(TypeInto(d.GetDlgItem(lanix::CVisuGlp::IDC_COMMENTS), comments));
            Shot(&d, kShots, "glp_typed");
            printEnabled = d.GetDlgItem(lanix::CVisuGlp::IDC_PRINT)->IsWindowEnabled() != FALSE;
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(lanix::CVisuGlp::IDC_PRINT)));
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_GLP));
        ASSERT_TRUE(WaitUntil([&] { return glp.done && !lanixtest::TopModalDialog<lanix::CVisuGlp>(); }));
        EXPECT_TRUE(contents.contains(QStringLiteral("Rotation"))) << contents.toStdString();
        EXPECT_TRUE(printEnabled);
        EXPECT_TRUE(contentsScrolled) << "the wheel moves the contents";
        EXPECT_TRUE(lastLineShown) << "the contents' last line is reached";
        lanix::CImageDoc* doc = Doc();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetImageRecord().GetTitle(), title);
        EXPECT_EQ(doc->GetImageRecord().GetComments(), comments);

        // Saved with the image.
        dialogs->ChooseFile(saved, 1);
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_SAVE));
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(saved); })) << boxes->Listed();
    });
    oz::InstallPrinterService(previousPrinter);

    // The printed record, read back from the PDF.
    ASSERT_TRUE(QFile::exists(pdf)) << "the record is printed";
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(title)) << printed.toStdString();
    EXPECT_TRUE(printed.contains(comments)) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Rotation"))) << printed.toStdString();

    // Opened again in a new run, the record's dialog shows the texts typed.
    QString reopenedTitle, reopenedComments, reopenedContents;
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInEnhancement(saved));
        CWhenModal<lanix::CVisuGlp> glp([&](lanix::CVisuGlp& d) {
            CWindowDriver::ProcessEvents(200);
            Shot(&d, kShots, "glp_reopened");
            reopenedTitle = d.GetDlgItemText(lanix::CVisuGlp::IDC_TITLE);
            reopenedComments = d.GetDlgItemText(lanix::CVisuGlp::IDC_COMMENTS);
            reopenedContents = d.GetDlgItemText(lanix::CVisuGlp::IDC_CONTENTS);
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDCANCEL)));
        });
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_GLP));
        ASSERT_TRUE(WaitUntil([&] { return glp.done && !lanixtest::TopModalDialog<lanix::CVisuGlp>(); }));
    });
    EXPECT_EQ(reopenedTitle, title);
    EXPECT_EQ(reopenedComments, comments);
    EXPECT_TRUE(reopenedContents.contains(QStringLiteral("Rotation"))) << reopenedContents.toStdString();
}
