// A lab user annotates an image with the acquisition program as it runs
// (simulated camera and cabinet, a fresh home folder), by mouse and keys
// only: one exposure; the Edit side's Text bar; a text typed and placed by a
// click on the image; a second click on an empty place of the image; a
// symbol; the image closed from its strip, which asks to save it; the save
// as a 16-bit TIFF; the file opened again with its annotations, once; a
// second file opened, on which the first one's annotations are not drawn;
// the program closed, which asks about no image that nobody changed (the
// live buffer "Acquisition" among them). Captures of each step go where
// OZ_JOURNEY_SHOTS points, else into the test's own folder (printed).
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/Grid.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/DlgSymbolEditor.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::CFileDialogAnswerer;
using oz::test::session::ClickButton;
using oz::test::session::CountText;
using oz::test::session::CModalAnswers;
using oz::test::session::CRecordingBoxes;
using oz::test::session::FindShown;
using oz::test::session::SImageWindow;
using oz::test::session::WaitUntil;

namespace {

// "The image has been modified. Do you want to save the changes?"
constexpr int kModifiedBox = 221;
// "Do you want to save the annotations with the image?"
constexpr int kSaveAnnotationsBox = 374;
// The grey save filter "16 Bit Tagged Image File Format (*.TIF)- Scientific".
constexpr int kSixteenBitTiffFilter = 2;

void Shot(CWnd* wnd, const char* name)
{
    oz::test::session::JourneyShot(wnd, "annotate", QLatin1String(name));
}

// The first annotation of the list that reads `text`, or none.
CCommentaire* FindText(CListCommentaire& list, const QString& text)
{
    for (int i = 0; i < list.GetCount(); ++i)
        if (CCommentaire* c = list.GetAt(i); c && c->GetText() == text)
            return c;
    return nullptr;
}

// How many annotations show something (a text or a symbol that is not empty).
int CountShown(CListCommentaire& list)
{
    int n = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        if (CCommentaire* c = list.GetAt(i); c && (c->GetType() != CCommentaire::kText || !c->GetText().isEmpty()))
            ++n;
    return n;
}

struct CAnnotateJourney : SImageWindow
{
    CRecordingBoxes& boxes;
    CModalAnswers& modals;

    CDlgTextEditor* TextBar() { return FindShown<CDlgTextEditor>(); }

    // A click on the image control at an image point.
    void ClickImage(CPoint imagePoint)
    {
        CStaticImgView* control = View()->GetImageControl();
        const CRect at = control->ImageToClient(CRect(imagePoint, imagePoint));
        CWindowDriver::Click(control, at.TopLeft());
        CWindowDriver::ProcessEvents(300);
    }

    QImage Screen() { return CWindowDriver::Capture(View()->GetImageControl()); }

    // Saves the current image through the band's Save button as a 16-bit TIFF.
    QString SaveThroughBand(const QString& name)
    {
        CFileDialogAnswerer save;
        save.Answer(name, kSixteenBitTiffFilter);
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_SAVE)));
        EXPECT_TRUE(WaitUntil([&] { return save.answered && !QApplication::activeModalWidget(); }, 20000))
            << "the save dialog came and went" << boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        return GetFixedFolder(FixedFolder::Images) + QLatin1Char('/') + name + QStringLiteral(".Tif");
    }

    void OpenThroughBand(const QString& path)
    {
        CFileDialogAnswerer open;
        open.Answer(path, 0);
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_OPEN)));
        ASSERT_TRUE(WaitUntil([&] { return open.answered && !QApplication::activeModalWidget(); }, 20000))
            << "the open dialog came and went";
        const QString name = QFileInfo(path).completeBaseName();
        ASSERT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetName() == name; }, 20000))
            << "the file's image is current: " << Doc()->GetCurrentImage()->GetName().toStdString();
        CWindowDriver::ProcessEvents(500);
    }

    void Run()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow());

        // 1. Two exposures; the second one is annotated, the first one is
        // saved plain for the later "another file".
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        Shot(Main(), "0_first_exposure");
        const QString plain = SaveThroughBand(QStringLiteral("plain"));
        ASSERT_TRUE(QFileInfo::exists(plain)) << boxes.Listed();
        oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        const int annotated = Doc()->GetCurrentImageNumber();
        ASSERT_GE(annotated, 3);
        CImageDoc* image = Doc()->GetCurrentImage();
        Shot(Main(), "1_exposed");

        // 2. Edit, Text, a text typed, then placed by a click on the image.
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_EDIT_PANEL)));
        CDlgEdit* edit = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            edit = Frame()->GetFunctionDialog()->GetEditPanel();
            return edit && edit->IsWindowVisible();
        }, 5000)) << "the Edit side";
        CWindowDriver::ProcessEvents(300);
        ClickButton(edit->GetDlgItem(int(CDlgEdit::IDC_TEXT)));
        ASSERT_TRUE(WaitUntil([&] { return TextBar() != nullptr; }, 5000)) << "the text bar";
        CWindowDriver::ProcessEvents(300);
        const int width = int(image->GetDib()->GetWidth()), height = int(image->GetDib()->GetHeight());
        ClickImage(CPoint(width / 4, height / 4));
        CWindowDriver::Type(TextBar()->GetDlgItem(CDlgTextEditor::IDC_TEXT), QStringLiteral("lane 1"));
        CWindowDriver::ProcessEvents(300);
        EXPECT_EQ(CountText(image->GetAnnotations(), QStringLiteral("lane 1")), 1);
        Shot(Main(), "2_text_placed");

        // 3. The next click on an empty place drops no second copy of it.
        ClickImage(CPoint(width * 3 / 4, height * 3 / 4));
        EXPECT_EQ(CountText(image->GetAnnotations(), QStringLiteral("lane 1")), 1)
            << "a click on the image after a text drops no duplicate";
        EXPECT_EQ(CountShown(image->GetAnnotations()), 1);
        Shot(Main(), "3_second_click");

        // 4. A symbol from the bar's chooser.
        modals.Expect<CDlgSymbolEditor>([](CDlgSymbolEditor& dlg) {
            CWindowDriver::ProcessEvents(200);
            RECT cell;
            if (dlg.Grid() &&
                dlg.Grid()->GetCellRect(CDlgSymbolEditor::RowOf(0x41), CDlgSymbolEditor::ColumnOf(0x41), &cell))
                CWindowDriver::Click(dlg.Grid(), CRect(cell).CenterPoint());
            CWindowDriver::ProcessEvents(100);
            CModalAnswers::Press(dlg, IDOK);
        });
        ClickButton(TextBar()->GetDlgItem(CDlgTextEditor::IDC_SYMBOL));
        ASSERT_TRUE(WaitUntil([&] { return modals.AllAnswered() && !QApplication::activeModalWidget(); }, 10000));
        CWindowDriver::ProcessEvents(300);
        const int shown = CountShown(image->GetAnnotations());
        EXPECT_EQ(shown, 2) << "the text and the symbol";
        // The symbol stands where the user clicked before choosing it, and
        // the click left no empty text behind.
        CCommentaire* symbol = FindText(image->GetAnnotations(), QStringLiteral("A"));
        ASSERT_NE(symbol, nullptr) << "the chosen character is on the image";
        EXPECT_LE(std::abs(symbol->GetPositionX() - width * 3 / 4), 3) << symbol->GetPositionX();
        EXPECT_LE(std::abs(symbol->GetPositionY() - height * 3 / 4), 3) << symbol->GetPositionY();
        EXPECT_EQ(image->GetAnnotations().GetCount(), shown) << "no empty text is left on the image";
        Shot(Main(), "4_symbol");
        ClickButton(edit->GetDlgItem(int(CDlgEdit::IDC_TEXT)));
        ASSERT_TRUE(WaitUntil([&] { return TextBar() == nullptr; }, 5000)) << "the text bar closes";

        // 5. The image closed from its strip: the program asks to save it;
        // Yes, and the save as a 16-bit TIFF.
        const auto asked = [&] {
            int n = 0;
            for (const auto& box : boxes.Shown())
                n += box.textId == kModifiedBox ? 1 : 0;
            return n;
        };
        CFileDialogAnswerer save;
        save.Answer(QStringLiteral("annotated"), kSixteenBitTiffFilter);
        const int count = Doc()->GetImageCount();
        ClickButton(View()->GetButtonStrip()->GetButton(2 * annotated + 5));
        ASSERT_TRUE(WaitUntil([&] { return Doc()->GetImageCount() < count; }, 20000))
            << "the image closes" << boxes.Listed();
        EXPECT_EQ(asked(), 1) << "closing an image with an unsaved annotation asks to save it" << boxes.Listed();
        const QString saved = GetFixedFolder(FixedFolder::Images) + QStringLiteral("/annotated.Tif");
        ASSERT_TRUE(save.answered && QFileInfo::exists(saved)) << "saved as asked" << boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "5_closed");

        // 6. Opened again: the annotations are back, once.
        OpenThroughBand(saved);
        if (::testing::Test::HasFatalFailure())
            return;
        CListCommentaire& back = Doc()->GetCurrentImage()->GetAnnotations();
        EXPECT_EQ(CountShown(back), shown) << "the annotations come back, once";
        EXPECT_EQ(CountText(back, QStringLiteral("lane 1")), 1);
        const QImage withAnnotations = Screen();
        Shot(Main(), "6_reopened");

        // 7. Another file of the same size: what the view shows is that
        // image alone, as it shows when it is selected afresh.
        OpenThroughBand(plain);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(Doc()->GetCurrentImage()->GetAnnotations().GetCount(), 0);
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "7_other_file");
        const QImage screen = Screen();
        EXPECT_NE(screen, withAnnotations);
        const int plainNumber = Doc()->GetCurrentImageNumber();
        ClickButton(View()->GetButtonStrip()->GetButton(2 * 1 + 4));
        ClickButton(View()->GetButtonStrip()->GetButton(2 * plainNumber + 4));
        CWindowDriver::ProcessEvents(500);
        EXPECT_TRUE(Screen() == screen)
            << "the screen after the open is the screen of the image selected afresh";
        Shot(Main(), "8_other_file_selected_again");
    }
};

} // namespace

TEST(OzmiraAnnotateJourney, TextAndSymbolClosedSavedReopenedOnceAndNothingAskedAtTheEnd)
{
    oz::test::session::SSessionOptions options;
    options.expectedBoxes = {kModifiedBox};
    options.answers = {{kModifiedBox, IDYES}, {kSaveAnnotationsBox, IDYES}};
    const auto end = oz::test::session::RunSession(
        [](oz::test::session::SSession& s) {
            CAnnotateJourney journey{{s.app}, s.boxes, s.modals};
            journey.Run();
        },
        options);
    // The program closed afterwards: nobody changed an image since, so
    // nothing is asked (the live buffer "Acquisition" among them).
    EXPECT_FALSE(end.askedToSave) << "closing the program asked about an image nobody changed: " << end.question.toStdString();
}
