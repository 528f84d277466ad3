// A lab user enhances a gel and keeps its GLP record, in the analysis program
// as it runs: the image opened with File > Open (the command as the menu
// sends it, the file chosen in the scripted file dialog), then with the mouse
// and the keyboard: the enhancement chosen in the function selection, the
// panel's buttons clicked, the values typed, the undo list's lines picked, the
// record's texts typed and printed, the image saved and opened again.
// Captures of each window go where OZ_SCREENSHOTS points.
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/ui/UndoHistory.h"
#include "analysis/shell/DlgToolbarView.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageView.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/EnhFunctionFormView.h"
#include "analysis/tools/GlpViewer.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "analysis/workspace/FormImageView.h"
#include "platform/gdi/Dc.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/PdfPrinter.h"
#include "platform/ui/Printing.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using lanix::CGelmoraApp;
using lanix::CEnhFunctionFormView;
using lanixtest::CWhenModal;
using lanix::CSelectFunction;
using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::Shot;
using oz::test::session::WaitUntil;

namespace {

constexpr const char* kShots = "lanix_journey_";
constexpr int kWidth = 40, kHeight = 64;   // portrait

// A 16-bit gel without symmetry: each pixel its own value.
QString SavePortraitGel(const QString& folder)
{
    CDib dib;
    dib.CreateGreyWedge(kWidth, kHeight, 16, false, true, true);
    std::vector<double> values;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            values.push_back(double(1000 + x * 613 + y * 17));
    dib.SetPixelsFromArray(values);
    QString path = folder + QStringLiteral("/portrait");
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

std::vector<int> PixelsOf(const CDib& dib)
{
    const CBaseDib* image = dib.GetImage();
    std::vector<int> pixels{dib.GetWidth(), dib.GetHeight()};
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            pixels.push_back(image->GetPixel(x, y));
    return pixels;
}

// Closes the program through its main window.
void CloseProgram(CGelmoraApp& app, bool& closedHard)
{
    CWnd* main = app.GetMainFrame();
    if (!main)
        return;
    const HWND handle = main->m_hWnd;
    main->PostMessage(WM_CLOSE);
    QTimer::singleShot(oz::test::session::kPatienceMs, qApp, [handle, &closedHard] {
        if (CWnd* still = CWnd::FromHandle(handle)) {
            closedHard = true;
            still->DestroyWindow();
        }
    });
}

void ClickCentre(CWnd* wnd)
{
    ASSERT_NE(wnd, nullptr);
    CRect r;
    wnd->GetClientRect(&r);
    CWindowDriver::Click(wnd, r.CenterPoint());
    CWindowDriver::ProcessEvents(50);
}

// Replaces the text of an edit as a user does: a click in it, the old text
// taken away with the keys, the new text typed.
void TypeInto(CWnd* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    ClickCentre(edit);
    CWindowDriver::Key(edit, Qt::Key_End);
    for (int i = 0; i < 600 && !edit->GetWindowText().isEmpty(); ++i)
        CWindowDriver::Key(edit, Qt::Key_Backspace);
    CWindowDriver::Type(edit, text);
    CWindowDriver::ProcessEvents(20);
}

// A desktop without a printer: the job goes into a PDF file once its print
// dialog has asked for one, and cannot start before.
class CFilePrinter : public oz::test::CPdfPrinter
{
public:
    using oz::test::CPdfPrinter::CPdfPrinter;
    bool PrintDialog(CPrintInfo& info) override
    {
        asked = true;
        return oz::test::CPdfPrinter::PrintDialog(info);
    }
    CDC* StartDoc(const CPrintInfo& info) override
    {
        if (!asked)
            return nullptr;
        asked = false;
        return oz::test::CPdfPrinter::StartDoc(info);
    }
    bool asked = false;
};

class EnhancementJourney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oz::test::session::UseFreshHome(home.path());
        previousBoxes = oz::InstallMessageBoxService(boxes);
        previousDialogs = oz::InstallCommonDialogService(dialogs);
    }
    void TearDown() override
    {
        oz::InstallCommonDialogService(previousDialogs);
        oz::InstallMessageBoxService(previousBoxes);
        SetFoldersRoot(QString());
    }
    void Run(const std::function<void(CGelmoraApp&)>& session)
    {
        bool ran = false;
        const int exitCode = lanix::RunLanix(*qApp, {"-Lanix", "-", "-", "-0", "-0", "-0", "-65535", "-1"},
                                             [&](CGelmoraApp& app) {
                                                 main = app.GetMainFrame();
                                                 session(app);
                                                 ran = !::testing::Test::HasFatalFailure();
                                                 CloseProgram(app, closedHard);
                                             });
        EXPECT_TRUE(ran);
        EXPECT_FALSE(closedHard) << "the program closed";
        EXPECT_EQ(exitCode, 0);
    }

    CMDIChildWnd* Active() { return main ? main->MDIGetActive() : nullptr; }
    lanix::CImageDoc* Doc() { return Active() ? dynamic_cast<lanix::CImageDoc*>(Active()->GetActiveDocument()) : nullptr; }
    lanix::CImageEnhSplitter* Enh() { return dynamic_cast<lanix::CImageEnhSplitter*>(Active()); }
    CEnhFunctionFormView* Panel() { return Enh() ? dynamic_cast<CEnhFunctionFormView*>(Enh()->m_splitter.GetPane(0, 0)) : nullptr; }

    // File > Open on the gel, then "Image enhancement" in the function selection.
    void OpenInEnhancement(const QString& gel)
    {
        dialogs->ChooseFile(gel);
        main->PostMessage(WM_COMMAND, ID_FILE_OPEN, 0);
        ASSERT_TRUE(WaitUntil([&] { return Active() && dynamic_cast<lanix::CImageView*>(Active()->GetActiveView()); }))
            << "the gel opens" << boxes->Listed();
        auto* plain = dynamic_cast<lanix::CImageView*>(Active()->GetActiveView());
        CSelectFunction* select = plain->GetSelectFunction();
        ASSERT_NE(select, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return select->IsWindowVisible() != FALSE; }));
        ASSERT_NO_FATAL_FAILURE(ClickButton(select->GetDlgItem(CSelectFunction::IDC_ENHANCEMENT)));
        ASSERT_TRUE(WaitUntil([&] { return Panel() != nullptr; })) << "the enhancement window opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(200);
    }
    void Click(UINT id)
    {
        ASSERT_NE(Panel(), nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Panel()->GetDlgItem(int(id))));
        CWindowDriver::ProcessEvents(100);
    }
    // "Undo", then the n-th line of its list.
    void UndoFromTheList(int line, const char* shot)
    {
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_UNDO));
        CUndoHistoryPopup* popup = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            popup = Panel()->GetUndoPopup();
            return popup && popup->IsWindowVisible();
        })) << "the undo list drops down";
        CWindowDriver::ProcessEvents(100);
        // The list drops down under the button, at least as wide as it, wide
        // enough for its longest line and high enough for its rows.
        CRect button, list;
        Panel()->GetDlgItem(CEnhFunctionFormView::IDC_UNDO)->GetWindowRect(&button);
        popup->GetWindowRect(&list);
        EXPECT_EQ(list.left, button.left);
        EXPECT_EQ(list.top, button.bottom);
        ASSERT_GE(list.Width(), button.Width());
        {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            dc.SelectObject(&popup->m_font);
            for (const QString& item : popup->m_items)
                EXPECT_LE(dc.GetTextExtent(item).cx + 4, popup->m_listWidth) << "the line is cut: " << item.toStdString();
        }
        EXPECT_GE(list.Height(), CUndoHistoryList::kRows * 12);
        Shot(popup, kShots, shot);
        // A line is picked with the mouse: moved over, then clicked.
        const int h = popup->m_list.m_itemHeight;
        const CPoint at(popup->m_listWidth / 2, h * (line - 1) + h / 2);
        CWindowDriver::Move(&popup->m_list, at);
        CWindowDriver::Click(&popup->m_list, at);
        ASSERT_TRUE(WaitUntil([&] { return Panel()->GetUndoPopup() == nullptr; })) << "the list closes";
        CWindowDriver::ProcessEvents(200);
    }

    QTemporaryDir home;
    std::shared_ptr<CRecordingBoxes> boxes = std::make_shared<CRecordingBoxes>(std::map<int, int>{{311, IDNO}});
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    std::shared_ptr<oz::IMessageBoxService> previousBoxes;
    std::shared_ptr<oz::ICommonDialogService> previousDialogs;
    lanix::CMainFrame* main = nullptr;
    bool closedHard = false;
};

} // namespace

TEST_F(EnhancementJourney, RotationMirrorAndBrightnessThenTwoUndosFromTheListLeaveTheRotatedGelWhichIsSaved)
{
    const QString gel = SavePortraitGel(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInEnhancement(gel));
        lanix::CImageDoc* doc = Doc();
        ASSERT_NE(doc, nullptr);
        CDib rotated;
        rotated.CopyFrom(*doc->GetImage());
        rotated.Rotate(90.0, true, true);
        ASSERT_EQ(rotated.GetWidth(), kHeight);
        Shot(main, kShots, "enhancement");

        // 90° rotation: the window shows the turned gel with its own width and height.
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_ROTATE90));
        EXPECT_EQ(doc->GetImage()->GetWidth(), kHeight);
        EXPECT_EQ(doc->GetImage()->GetHeight(), kWidth);
        lanix::CStaticImgView& control = Enh()->GetImageView()->ImageControl();
        int boundW = 0, boundH = 0;
        control.GetImageSize(boundW, boundH);
        EXPECT_EQ(boundW, kHeight);
        EXPECT_EQ(boundH, kWidth);
        double zx = 0, zy = 0;
        control.GetZoomFactors(zx, zy);
        EXPECT_NEAR(zx, zy, 0.02) << "not squeezed: the same zoom across and down";
        const SIZE shown = control.ZoomedSize();
        ASSERT_GT(shown.cy, 0);
        EXPECT_NEAR(double(shown.cx) / shown.cy, double(kHeight) / kWidth, 0.1)
            << "shown " << shown.cx << " x " << shown.cy;
        CRect client;
        control.GetClientRect(&client);
        EXPECT_GE(client.Width() + 1, shown.cx);
        EXPECT_GE(client.Height() + 1, shown.cy);
        Shot(main, kShots, "rotated");

        // "Optimal display" opens the display range: its labels stay beside
        // the histogram, none runs into it.
        ASSERT_NO_FATAL_FAILURE(
            ClickButton(Enh()->GetImageView()->Toolbar().GetDlgItem(lanix::CDlgToolbarView::IDC_OPTIMAL)));
        CWnd* range = Enh()->GetImageView()->GetGreyLevelDialog();
        ASSERT_TRUE(WaitUntil([&] {
            range = Enh()->GetImageView()->GetGreyLevelDialog();
            return range && range->IsWindowVisible();
        })) << "the display range opens";
        CWindowDriver::ProcessEvents(200);
        Shot(range, kShots, "display_range");
        const QImage picture = CWindowDriver::Capture(range);
        int lettered = 0;   // label-blue pixels over the histogram's white box
        for (int y = 45; y < 130; ++y)
            for (int x = 360; x < 490 && x < picture.width(); ++x) {
                const uint32_t c = oz::test::PixelAt(picture, x, y);
                const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
                lettered += b > 120 && r < 120 && b > g + 30;
            }
        EXPECT_EQ(lettered, 0) << "a label runs over the histogram";

        // "Horizontal mirror" turns the gel about its horizontal axis: the rows change places.
        CDib turned;
        turned.CopyFrom(*doc->GetImage());
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_MIRROR_H));
        for (int y : {0, kWidth - 1})
            for (int x : {0, 5, kHeight - 1})
                EXPECT_EQ(doc->GetImage()->GetImage()->GetPixel(x, y), turned.GetImage()->GetPixel(x, kWidth - 1 - y));
        CDib mirrored;
        mirrored.CopyFrom(*doc->GetImage());
        Shot(main, kShots, "mirrored");

        // Brightness typed into its field: it reaches the image half a second later.
        ASSERT_NO_FATAL_FAILURE(TypeInto(Panel()->BrightnessEdit(), QStringLiteral("70")));
        ASSERT_TRUE(WaitUntil([&] { return doc->m_pImageOps->GetCount() == 3; })) << "the brightness is applied";
        EXPECT_NE(PixelsOf(*doc->GetImage()), PixelsOf(mirrored));
        Shot(main, kShots, "brightness");

        EXPECT_EQ(CEnhFunctionFormView::UndoHistoryLines(*doc->m_pImageOps),
                  (QStringList{"Brightness (70%)", "Horizontal mirror", QStringLiteral("Image Rotation (90\u00b0)")}));

        // Undo, the newest line: the brightness goes (its field back to 50);
        // again: the mirror goes, and the rotated original is left.
        ASSERT_NO_FATAL_FAILURE(UndoFromTheList(1, "undo_list"));
        EXPECT_EQ(doc->m_pImageOps->GetCount(), 2);
        EXPECT_EQ(PixelsOf(*doc->GetImage()), PixelsOf(mirrored)) << "the brightness undone";
        EXPECT_EQ(Panel()->BrightnessEdit()->GetWindowText(), QStringLiteral("50"));
        ASSERT_NO_FATAL_FAILURE(UndoFromTheList(1, "undo_list_again"));
        ASSERT_EQ(doc->m_pImageOps->GetCount(), 1);
        EXPECT_EQ(PixelsOf(*doc->GetImage()), PixelsOf(rotated)) << "the rotated original, pixel for pixel";
        Shot(main, kShots, "undone");

        // Mirror and brightness again, both undone at once by the list's second line.
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_MIRROR_H));
        ASSERT_NO_FATAL_FAILURE(TypeInto(Panel()->BrightnessEdit(), QStringLiteral("35")));
        ASSERT_TRUE(WaitUntil([&] { return doc->m_pImageOps->GetCount() == 3; })) << "the brightness is applied";
        ASSERT_NO_FATAL_FAILURE(UndoFromTheList(2, "undo_list_two"));
        ASSERT_EQ(doc->m_pImageOps->GetCount(), 1);
        EXPECT_EQ(PixelsOf(*doc->GetImage()), PixelsOf(rotated));

        // Saved: the file holds the rotated gel and its record the one rotation.
        const QString saved = home.filePath(QStringLiteral("enhanced.tif"));
        dialogs->ChooseFile(saved, 1);
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_SAVE));
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(saved); })) << boxes->Listed();
        lanix::CImageDoc reopened;
        ASSERT_TRUE(reopened.OpenImageFile(saved));
        EXPECT_EQ(PixelsOf(*reopened.GetImage()), PixelsOf(rotated));
        CListTreatments& treatments = reopened.GetImageRecord().GetTreatments();
        ASSERT_EQ(treatments.Count(), 1);
        EXPECT_EQ(reopened.GetImageRecord().GetBrightnessSteps().Count(), 0);
        EXPECT_TRUE(reopened.GetImageRecord().ReportText(false).contains(QStringLiteral("Rotation")))
            << reopened.GetImageRecord().ReportText(false).toStdString();
    });
}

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
        bool printEnabled = false;
        CWhenModal<lanix::CVisuGlp> glp([&](lanix::CVisuGlp& d) {
            CWindowDriver::ProcessEvents(200);
            contents = d.GetDlgItemText(lanix::CVisuGlp::IDC_CONTENTS);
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
