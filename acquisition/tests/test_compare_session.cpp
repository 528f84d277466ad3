// A user compares images with the acquisition program as it runs (simulated
// camera and cabinet, a fresh home folder): three exposures, the "Compare"
// button of the image tool bar, the three images picked in "Images to
// compare", the multiple-view window with its panes, Close, a second
// comparison of two images laid over each other and back, then the display
// bar's row folded out. Captures of each step are written
// where OZ_SCREENSHOTS points.
#include "acquisition/Program.h"
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameMultiple.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgImageDisplay.h"
#include "acquisition/ui/KDGrid.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QTimer>

#include <cmath>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::Pause;
using oz::test::session::TypeOver;
using oz::test::session::SImageWindow;
using oz::test::session::WaitUntil;

namespace {

struct CCompareSession : SImageWindow
{
    CRecordingBoxes& boxes;


    // Picks the rows in "Images to compare" when it comes up, then OK.
    void AnswerCompare(std::vector<int> rows, bool& answered)
    {
        auto* timer = new QTimer(qApp);
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, [timer, rows, &answered] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dlg = dynamic_cast<CDlgSelectImageMultiSplitter*>(CWnd::FromWidget(top));
                if (!dlg || !top->isVisible() || !dlg->GetGrid())
                    continue;
                timer->stop();
                timer->deleteLater();
                for (int row : rows) {
                    const int before = dlg->ChosenCount();
                    RECT cell;
                    if (dlg->GetGrid()->GetCellRect(row, 0, &cell))
                        CWindowDriver::Click(dlg->GetGrid(), CRect(cell).CenterPoint());
                    CWindowDriver::ProcessEvents(50);
                    EXPECT_EQ(dlg->ChosenCount(), before + 1) << "a click on row " << row << " chooses it";
                }
                CWindowDriver::ProcessEvents(100);
                oz::test::session::Shot(dlg, "compare_", rows.size() == 3 ? "2_images_to_compare" : "2b_two_images");
                answered = true;
                CRect ok;
                const int answer = dlg->IsOkAllowed() ? IDOK : IDCANCEL;   // never left open
                if (CWnd* button = dlg->GetDlgItem(answer)) {
                    button->GetClientRect(&ok);
                    CWindowDriver::Click(button, ok.CenterPoint());
                }
                return;
            }
        });
        timer->start();
    }

    // The multiple-view window once it is open (null when it does not open).
    CImageFrameMultiple* WaitForCompare()
    {
        CImageFrameMultiple* compare = nullptr;
        WaitUntil([&] {
            for (CDocument* doc : app.m_pMultipleViewsTemplate->Documents())
                for (CView* v : doc->Views())
                    compare = DYNAMIC_DOWNCAST(CImageFrameMultiple, v->GetParentFrame());
            return compare != nullptr;
        }, 20000);
        return compare;
    }

    // Close, on the multiple-view window's tool bar.
    void CloseCompare(CImageFrameMultiple& compare)
    {
        CRect close;
        compare.GetToolBar().GetItemRect(0, &close);
        CWindowDriver::Click(&compare.GetToolBar(), close.CenterPoint());
        ASSERT_TRUE(WaitUntil([&] { return !app.m_bMultipleViewsOpen; }, 10000)) << "Close closes the window";
        CWindowDriver::ProcessEvents(500);
    }

    static bool SamePixels(const CBaseDib& a, const CBaseDib& b)
    {
        if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
            return false;
        for (int y = 0; y < int(a.GetHeight()); ++y)
            for (int x = 0; x < int(a.GetWidth()); ++x)
                if (a.GetPixel(x, y) != b.GetPixel(x, y))
                    return false;
        return true;
    }

    void Run()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow());

        // 1. Three exposures from the manual exposure panel.
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        for (int i = 0; i < 3; ++i)
            oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        oz::test::session::Shot(Main(), "compare_", "1_exposed");
        const int count = Doc()->GetImageCount();
        ASSERT_GE(count, 3);

        // 2. "Compare" on the image tool bar; the last three images picked.
        bool answered = false;
        AnswerCompare({count - 3, count - 2, count - 1}, answered);
        CDlgToolbarView* bar = View()->GetToolbarPanel();
        ASSERT_NE(bar, nullptr);
        ClickButton(bar->GetDlgItem(1244));
        ASSERT_TRUE(WaitUntil([&] { return answered && app.m_bMultipleViewsOpen; }, 20000)) << boxes.Listed();
        CImageFrameMultiple* compare = WaitForCompare();
        ASSERT_NE(compare, nullptr) << "the multiple-view window opens";
        CWindowDriver::ProcessEvents(800);
        EXPECT_EQ(compare->GetPaneCount(), 3);
        EXPECT_EQ(compare->GetToolBar().GetCount(), 2) << "no Overlay with three images";
        oz::test::session::Shot(Main(), "compare_", "3_multiple_view");

        // 3. Close, from the frame's tool bar.
        CloseCompare(*compare);
        if (::testing::Test::HasFatalFailure())
            return;

        // 4. Two comparisons of the last two images: the first closed with
        // the images laid over each other, the second laid over and back by
        // a second Overlay (names and pixels as they were).
        for (int round = 1; round <= 2; ++round) {
            answered = false;
            AnswerCompare({count - 2, count - 1}, answered);
            ClickButton(View()->GetToolbarPanel()->GetDlgItem(1244));
            ASSERT_TRUE(WaitUntil([&] { return answered && app.m_bMultipleViewsOpen; }, 20000)) << boxes.Listed();
            compare = WaitForCompare();
            ASSERT_NE(compare, nullptr) << "the multiple-view window opens again";
            CWindowDriver::ProcessEvents(800);
            EXPECT_EQ(compare->GetPaneCount(), 2);
            ASSERT_EQ(compare->GetToolBar().GetCount(), 3) << "Overlay with two images";
            CImagesDoc* shown = compare->GetShownDocument();
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(shown->GetImageCount(), 2);
            const QString names[2] = {shown->GetImage(1)->GetName(), shown->GetImage(2)->GetName()};
            CBaseDib before[2];
            for (int n = 0; n < 2; ++n)
                before[n].Copy(shown->GetImage(n + 1)->GetDib()->GetImage());
            for (int press = 1; press <= round; ++press) {
                CRect overlay;
                compare->GetToolBar().GetItemRect(2, &overlay);
                CWindowDriver::Click(&compare->GetToolBar(), overlay.CenterPoint());
                CWindowDriver::ProcessEvents(800);
                EXPECT_EQ(compare->IsOverlayOn(), press == 1);
                if (press == 1 && round == 2)
                    oz::test::session::Shot(Main(), "compare_", "3b_overlay");
            }
            for (int n = 0; round == 2 && n < 2; ++n) {
                EXPECT_EQ(shown->GetImage(n + 1)->GetName(), names[n]) << "the second Overlay gives back the name";
                EXPECT_TRUE(SamePixels(*shown->GetImage(n + 1)->GetDib()->GetImage(), before[n]))
                    << "the second Overlay gives back the pixels of image " << n + 1;
            }
            CloseCompare(*compare);
            if (::testing::Test::HasFatalFailure())
                return;
        }

        // 5. The display bar: "More >" folds out its row.
        CDlgImageDisplay* display = Frame()->GetControlForm()->GetDisplayBar();
        ASSERT_NE(display, nullptr);
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_MORE));
        CWindowDriver::ProcessEvents(300);
        // Black point, white point and gamma typed (the two points far enough
        // apart for the markers' smallest gap): the image takes them once the
        // bar's pauses end.
        TypeOver(display->GetDlgItem(CDlgImageDisplay::IDC_MIN), QStringLiteral("200"));
        TypeOver(display->GetDlgItem(CDlgImageDisplay::IDC_MAX), QStringLiteral("30000"));
        TypeOver(display->GetDlgItem(CDlgImageDisplay::IDC_GAMMA), QStringLiteral("1.5"));
        EXPECT_TRUE(WaitUntil(
            [&] {
                return Doc()->GetCurrentMin() == 200 && Doc()->GetCurrentMax() == 30000 &&
                       std::abs(Doc()->GetCurrentGamma() - 1.5f) < 0.001f;
            },
            15000))
            << Doc()->GetCurrentMin() << " " << Doc()->GetCurrentMax() << " " << Doc()->GetCurrentGamma();
        oz::test::session::Shot(Main(), "compare_", "4_display_bar");
        oz::test::session::Shot(display, "compare_", "5_display_bar_only");
    }
};

} // namespace

TEST(OzmiraCompareSession, ThreeExposuresComparedThenTheDisplayBarFoldedOut)
{
    oz::test::session::RunSession([](oz::test::session::SSession& s) {
        CCompareSession session{{s.app}, s.boxes};
        session.Run();
    });
}
