// A lab user compares three saved images side by side with the acquisition
// program as it runs (simulated camera and cabinet, a fresh home folder), by
// mouse and keys only: three exposures, each saved as a 16-bit TIFF through
// the band's Save button; "Compare" on the image tool bar, the three picked
// in "Images to compare"; the multiple-view window; Close on its tool bar.
// Nothing is asked (the three are saved and unchanged), the window closes
// and the three images are still open, each with its name. Captures of each
// step go where OZ_JOURNEY_SHOTS points, else into the test's own folder
// (printed).
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameMultiple.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/ui/CloseImageConfirm.h"
#include "acquisition/ui/KDGrid.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/gdi/SystemTables.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::CFileDialogAnswerer;
using oz::test::session::ClickButton;
using oz::test::session::CModalAnswers;
using oz::test::session::CRecordingBoxes;
using oz::test::session::SImageWindow;
using oz::test::session::WaitUntil;

namespace {

// The grey save filter "16 Bit Tagged Image File Format (*.TIF)- Scientific".
constexpr int kSixteenBitTiffFilter = 2;

void Shot(CWnd* wnd, const char* name)
{
    oz::test::session::JourneyShot(wnd, "compare", QLatin1String(name));
}

struct CCompareJourney : SImageWindow
{
    CRecordingBoxes& boxes;
    CModalAnswers& modals;


    CImageFrameMultiple* CompareWindow()
    {
        for (CDocument* doc : app.m_pMultipleViewsTemplate->Documents())
            for (CView* v : doc->Views())
                if (auto* frame = DYNAMIC_DOWNCAST(CImageFrameMultiple, v->GetParentFrame()))
                    return frame;
        return nullptr;
    }

    void Run()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow());

        // 1. Three exposures, each saved.
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        QStringList names;
        for (int i = 1; i <= 3; ++i) {
            oz::test::session::Expose([this] { return View(); }, *photo, boxes);
            if (::testing::Test::HasFatalFailure())
                return;
            const QString name = QStringLiteral("gel%1").arg(i);
            CFileDialogAnswerer save;
            save.Answer(name, kSixteenBitTiffFilter);
            ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_SAVE)));
            ASSERT_TRUE(WaitUntil([&] { return save.answered && !QApplication::activeModalWidget(); }, 20000))
                << "the save dialog came and went" << boxes.Listed();
            CWindowDriver::ProcessEvents(300);
            ASSERT_TRUE(QFileInfo::exists(GetFixedFolder(FixedFolder::Images) + QLatin1Char('/') + name +
                                          QStringLiteral(".Tif")));
            names << Doc()->GetCurrentImage()->GetName();
        }
        // Closed from the strip (saved: nothing asked), then opened again
        // from their files through the band's Open button.
        for (int i = 0; i < 3; ++i) {
            const int last = Doc()->GetImageCount();
            ClickButton(View()->GetButtonStrip()->GetButton(2 * last + 5));
            ASSERT_TRUE(WaitUntil([&] { return Doc()->GetImageCount() == last - 1; }, 10000)) << boxes.Listed();
        }
        for (int i = 1; i <= 3; ++i) {
            CFileDialogAnswerer open;
            open.Answer(GetFixedFolder(FixedFolder::Images) + QStringLiteral("/gel%1.Tif").arg(i), 0);
            ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_OPEN)));
            ASSERT_TRUE(WaitUntil([&] { return open.answered && !QApplication::activeModalWidget(); }, 20000));
            ASSERT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetName() == names[i - 1]; }, 20000))
                << Doc()->GetCurrentImage()->GetName().toStdString();
            CWindowDriver::ProcessEvents(300);
        }
        const int count = Doc()->GetImageCount();
        for (int n = count - 2; n <= count; ++n)
            EXPECT_FALSE(Doc()->GetImage(n)->IsModified()) << "saved: " << n;
        Shot(Main(), "1_saved");

        // 2. Compare, the three picked, OK.
        modals.Expect<CDlgSelectImageMultiSplitter>([count](CDlgSelectImageMultiSplitter& dlg) {
            for (int row = count - 3; row < count; ++row) {
                RECT cell;
                if (dlg.GetGrid() && dlg.GetGrid()->GetCellRect(row, 0, &cell))
                    CWindowDriver::Click(dlg.GetGrid(), CRect(cell).CenterPoint());
                CWindowDriver::ProcessEvents(50);
            }
            CWindowDriver::ProcessEvents(100);
            Shot(&dlg, "2_images_to_compare");
            CModalAnswers::Press(dlg, dlg.IsOkAllowed() ? IDOK : IDCANCEL);
        });
        ClickButton(View()->GetToolbarPanel()->GetDlgItem(1244));
        ASSERT_TRUE(WaitUntil([&] { return CompareWindow() != nullptr; }, 20000)) << "the side-by-side window";
        CWindowDriver::ProcessEvents(800);
        CImageFrameMultiple* compare = CompareWindow();
        EXPECT_EQ(compare->GetPaneCount(), 3);
        Shot(Main(), "3_side_by_side");

        // 3. Normalize: its list is labelled and a name picked allows OK.
        bool normalized = false;
        modals.Expect<CDlgSelectImageMultiSplitter>([&normalized](CDlgSelectImageMultiSplitter& dlg) {
            CWindowDriver::ProcessEvents(200);
            Shot(&dlg, "3b_normalize");
            CWnd* prompt = dlg.GetDlgItem(int(CDlgSelectImageMultiSplitter::IDC_PROMPT));
            EXPECT_TRUE(prompt && prompt->IsWindowVisible() && !prompt->GetWindowText().isEmpty())
                << "the list of Normalize is labelled";
            // Nothing is chosen yet: the choices of Compare are not carried over.
            EXPECT_EQ(dlg.ChosenCount(), 0) << "no row chosen before a click";
            for (int row = 0; row < CDlgSelectImageMultiSplitter::kMaxRows; ++row)
                EXPECT_FALSE(dlg.HasSelectedLook(row)) << "row " << row << " shows as chosen";
            EXPECT_FALSE(dlg.IsOkAllowed());
            RECT cell;
            if (dlg.GetGrid() && dlg.GetGrid()->GetCellRect(1, 0, &cell))
                CWindowDriver::Click(dlg.GetGrid(), CRect(cell).CenterPoint());
            CWindowDriver::ProcessEvents(100);
            Shot(&dlg, "3c_normalize_picked");
            normalized = dlg.IsOkAllowed();
            EXPECT_TRUE(normalized) << "a name picked allows OK";
            for (int row = 0; row < CDlgSelectImageMultiSplitter::kMaxRows; ++row)
                EXPECT_EQ(dlg.HasSelectedLook(row), row == 1) << "row " << row << ": the picked name alone is marked";
            CModalAnswers::Press(dlg, normalized ? IDOK : IDCANCEL);
        });
        CRect normalize;
        compare->GetToolBar().GetItemRect(1, &normalize);
        CWindowDriver::Click(&compare->GetToolBar(), normalize.CenterPoint());
        EXPECT_TRUE(WaitUntil([&] { return modals.AllAnswered() && !QApplication::activeModalWidget(); }, 10000))
            << "Normalize opens its list";
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "3d_normalized");

        // 4. Close: no question, the window goes, the three stay.
        bool confirmShown = false;
        QTimer watch;
        watch.setInterval(30);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* confirm = dynamic_cast<CCloseImageConfirm*>(CWnd::FromWidget(top));
                    confirm && top->isVisible() && !confirmShown) {
                    confirmShown = true;
                    Shot(confirm, "4_unexpected_question");
                    CModalAnswers::Press(*confirm, IDCANCEL);   // "Close without saving", as the user did
                }
        });
        watch.start();
        const size_t boxesBefore = boxes.Shown().size();
        CRect close;
        compare->GetToolBar().GetItemRect(0, &close);
        CWindowDriver::Click(&compare->GetToolBar(), close.CenterPoint());
        EXPECT_TRUE(WaitUntil([&] { return CompareWindow() == nullptr && !app.m_bMultipleViewsOpen; }, 10000))
            << "Close closes the window";
        CWindowDriver::ProcessEvents(500);
        watch.stop();
        EXPECT_FALSE(confirmShown) << "closing the window asked about saved, unchanged images";
        EXPECT_EQ(boxes.Shown().size(), boxesBefore) << boxes.Listed();
        ASSERT_EQ(Doc()->GetImageCount(), count) << "the three images are still open";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Doc()->GetImage(count - 2 + i)->GetName(), names[i]);
        Shot(Main(), "5_closed");
    }
};

} // namespace

TEST(OzmiraCompareJourney, ThreeSavedImagesSideBySideClosedWithoutAQuestionAndStillOpen)
{
    oz::test::session::RunSession([](oz::test::session::SSession& s) {
        CCompareJourney journey{{s.app}, s.boxes, s.modals};
        journey.Run();
    });
}
