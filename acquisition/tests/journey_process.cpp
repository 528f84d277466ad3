// A lab user processes an exposed image with the acquisition program as it
// runs (simulated camera and cabinet, a fresh home folder), by mouse and keys
// only: one exposure; Saturation on and off; "More >" folding the display
// bar's row out and in; the Edit side's Rotation menu, "Rotate by angle"; an
// angle typed into the rotation bar and Apply pressed at once; the image
// turns by that angle (its size grows by exactly the turn's bounding box);
// the bar closed; Ctrl+Z takes the turn back and the image is the exposure
// again, pixel for pixel. Captures of each step go where OZ_JOURNEY_SHOTS
// points, else into the test's own folder (printed).
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/ZoomCtrlDlg.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgImageDisplay.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Menu.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::TypeOver;
using oz::test::session::SImageWindow;
using oz::test::session::WaitUntil;

namespace {

void Shot(CWnd* wnd, const char* name)
{
    oz::test::session::JourneyShot(wnd, "process", QLatin1String(name));
}

struct CProcessJourney : SImageWindow
{
    CRecordingBoxes& boxes;


    std::vector<int> Pixels()
    {
        const CBaseDib* image = Doc()->GetCurrentImage()->GetDib()->GetImage();
        std::vector<int> out{image->GetWidth(), image->GetHeight()};
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                out.push_back(image->GetPixel(x, y));
        return out;
    }

    void Run()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow());

        // 1. One exposure.
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        const std::vector<int> exposed = Pixels();
        const int width = exposed[0], height = exposed[1];
        Shot(Main(), "1_exposed");

        // 1b. Saturation on: only saturated pixels (at full scale) turn red,
        // and off again.
        CDlgImageDisplay* display = Band()->GetDisplayBar();
        ASSERT_NE(display, nullptr);
        const double saturated =
            double(std::count(exposed.begin() + 2, exposed.end(), 65535)) / double(exposed.size() - 2);
        const auto redShare = [this] {
            const QImage screen = CWindowDriver::Capture(View()->GetImageControl());
            int red = 0;
            for (int y = 0; y < screen.height(); y += 4)
                for (int x = 0; x < screen.width(); x += 4) {
                    const QColor c = screen.pixelColor(x, y);
                    red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
                }
            return double(red) / double((screen.width() / 4 + 1) * (screen.height() / 4 + 1));
        };
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_SATURATION));
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "1b_saturation_on");
        const double red = redShare();
        EXPECT_LT(red, saturated + 0.02) << "red beyond the saturated pixels (" << saturated << " of the image)";
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_SATURATION));
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "1c_saturation_off");

        // 1d. "More >" unfolds the row of edits and colour buttons; again folds
        // it. (The main window as large as a lab's screen: the display bar
        // ends beyond the test screen's 800 pixels.)
        Main()->MoveWindow(0, 0, 1280, 1024);
        CWindowDriver::ProcessEvents(300);
        CWnd* gammaEdit = display->GetDlgItem(CDlgImageDisplay::IDC_GAMMA);
        ASSERT_NE(gammaEdit, nullptr);
        EXPECT_FALSE(gammaEdit->IsWindowVisible());
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_MORE));
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "1d_more");
        CRect barRect;
        display->GetWindowRect(&barRect);
        EXPECT_TRUE(gammaEdit->IsWindowVisible()) << "More > shows the gamma edit";
        EXPECT_EQ(barRect.Height(), CDlgImageDisplay::kExpandedHeight);
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_MORE));
        CWindowDriver::ProcessEvents(300);
        display->GetWindowRect(&barRect);
        EXPECT_FALSE(gammaEdit->IsWindowVisible()) << "a second click folds the row";
        EXPECT_EQ(barRect.Height(), CDlgImageDisplay::kFoldedHeight);

        // 2. Edit, Rotation, "Rotate by angle" (the menu's fifth item, by keys).
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_EDIT_PANEL)));
        CDlgEdit* edit = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            edit = Frame()->GetFunctionDialog()->GetEditPanel();
            return edit && edit->IsWindowVisible();
        }, 5000)) << "the Edit side";
        CWindowDriver::ProcessEvents(300);
        auto* picker = new QTimer(qApp);
        picker->setInterval(30);
        QObject::connect(picker, &QTimer::timeout, [picker] {
            CWnd* popup = CMenu::ActivePopup();
            if (!popup)
                return;
            picker->stop();
            picker->deleteLater();
            CWindowDriver::ProcessEvents(100);
            Shot(popup, "2_rotation_menu");
            for (int i = 0; i < 5; ++i)
                CWindowDriver::Key(popup, Qt::Key_Down);
            CWindowDriver::Key(popup, Qt::Key_Return);
        });
        picker->start();
        ClickButton(edit->GetDlgItem(int(CDlgEdit::IDC_ROTATION)));
        CDlgRotAngle* bar = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            bar = View()->GetRotationPanel();
            return bar && bar->GetSafeHwnd() && bar->IsWindowVisible();
        }, 10000)) << "the rotation bar";
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "3_rotation_bar");

        // 3. An angle typed, Apply at once: the image turns by that angle.
        constexpr double kAngle = 6.0;
        TypeOver(bar->GetDlgItem(CDlgRotAngle::IDC_ANGLE), QStringLiteral("6"));
        ClickButton(bar->GetDlgItem(CDlgRotAngle::IDC_APPLY));
        ASSERT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetOperations().GetCount() == 1; }, 10000))
            << "Apply turns the image";
        CWindowDriver::ProcessEvents(300);
        const std::vector<int> turned = Pixels();
        const double a = kAngle * std::acos(-1.0) / 180.0;
        const int expectedWidth = int(std::lround(width * std::cos(a) + height * std::sin(a)));
        EXPECT_NEAR(turned[0], expectedWidth, 2) << "the image turned by the typed angle (width " << width << ")";
        Shot(Main(), "4_turned");
        ClickButton(bar->GetDlgItem(CDlgRotAngle::IDC_OK_BUTTON));
        ASSERT_TRUE(WaitUntil([&] { return !View()->GetRotationPanel() || !View()->GetRotationPanel()->GetSafeHwnd() ||
                                           !View()->GetRotationPanel()->IsWindowVisible(); }, 5000))
            << "OK closes the bar";
        CWindowDriver::ProcessEvents(300);

        // 4. Ctrl+Z on the image window: the turn is taken back.
        CWindowDriver::Key(View()->GetImageControl(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetOperations().GetCount() == 0; }, 10000))
            << "Ctrl+Z undoes the last operation";
        CWindowDriver::ProcessEvents(300);
        EXPECT_TRUE(Pixels() == exposed) << "the image is the exposure again";
        Shot(Main(), "5_undone");
    }
};

} // namespace

TEST(OzmiraProcessJourney, TurnByATypedAngleThenCtrlZTakesItBack)
{
    oz::test::session::RunSession([](oz::test::session::SSession& s) {
        CProcessJourney journey{{s.app}, s.boxes};
        journey.Run();
    });
}
