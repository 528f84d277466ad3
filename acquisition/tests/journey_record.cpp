// The record of an image as the user reads it: an exposure of 80 ms set on
// the exposure panel's slider by the keys, Start, then the image's GLP
// window opened from the view's toolbar; its details, protocol and system
// tabs show what the acquisition used: the exposure time, the lighting and
// filter the cabinet had on, the lens aperture and the camera. A capture of
// each tab is saved in the folder the test prints.
#include "acquisition/Program.h"
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/LoginSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/hardware/ZoomCtrlDlg.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/protocols/editor/BarPage.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/records/GlpWindow.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/hardware/Carte.h"
#include "platform/testing/WindowDriver.h"
#include "platform/usbbridge/UsbBridge.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using namespace oz::test::session;

namespace {

void Capture(CWnd* wnd, const char* step)
{
    JourneyShot(wnd, "record", QLatin1String(step));
}

// The rows of a tab's grid as the user reads them: label -> value (a label
// without a value row continues the one above).
std::map<std::string, std::string> RowsOf(CKDGrid& grid)
{
    std::map<std::string, std::string> rows;
    for (int r = 0; r < grid.GetRowCount(); ++r)
        if (!grid.GetItemText(r, 0).trimmed().isEmpty())
            rows[grid.GetItemText(r, 0).trimmed().toStdString()] = grid.GetItemText(r, 1).trimmed().toStdString();
    return rows;
}

void Print(const char* tab, const std::map<std::string, std::string>& rows)
{
    for (const auto& [label, value] : rows)
        std::printf("%s | %s | %s\n", tab, label.c_str(), value.c_str());
}

struct CJourney : SImageWindow
{
    SSession& s;


    void Run()
    {
        JourneyShotsFolder("record");
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow(true));

        // 1. An exposure of 80 ms: the slider's start and two steps of 40 ms.
        ClickButton(Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_MANUAL)));
        ASSERT_TRUE(WaitUntil([&] { return Pane()->GetPhotoPanel() && Pane()->GetPhotoPanel()->IsWindowVisible(); },
                              5000))
            << "the exposure panel";
        CPhotoDlg* photo = Pane()->GetPhotoPanel();
        // The live view first, as a user frames the gel, and off again.
        Pause(1100);
        ClickButton(&photo->m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return View()->GetAcquisitionMode() == 0; })) << "live view" << s.boxes.Listed();
        Pause(1500);
        Pause(1100);
        ClickButton(&photo->m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning(); })) << "live view ends";
        CRect track;
        photo->m_slider.GetClientRect(&track);
        CWindowDriver::Click(&photo->m_slider, CPoint(track.left + 4, track.CenterPoint().y));
        CWindowDriver::ProcessEvents(100);
        for (const Qt::Key key : {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right})
            CWindowDriver::Key(&photo->m_slider, key);
        CWindowDriver::ProcessEvents(200);
        ASSERT_EQ(photo->m_stTime.GetWindowText(), QLatin1String("00 sec 080 msec"));
        Expose([&] { return View(); }, *photo, s.boxes);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Capture(Main(), "1_exposed");

        // What the cabinet had on: read from the program's hardware layer.
        CCarte& carte = s.app.Carte();
        const QString resolution = carte.GetResolutionText();
        QString lensA, lensB, lensC;
        const int lens = carte.GetLensTexts(lensA, lensB, lensC);
        std::printf("cabinet: lens %d '%s' '%s' '%s', filter %d, table %d, board %d\n", lens, qPrintable(lensA),
                    qPrintable(lensB), qPrintable(lensC), carte.GetFilterPosition(), carte.GetLightTableType(),
                    int(carte.HasLightBoard()));

        // 2. The GLP window, its tabs one after the other.
        std::map<int, std::map<std::string, std::string>> tabs;
        int step = 0;
        bool done = false;
        QTimer timer;
        timer.setInterval(50);
        const int order[] = {CDlgGLPCFR21::IDC_TAB_DETAILS, CDlgGLPCFR21::IDC_TAB_PROTOCOL, CDlgGLPCFR21::IDC_TAB_SYSTEM};
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* glp = VisibleTop<CDlgGLPCFR21>();
            if (!glp || !glp->IsWindowEnabled() || done)
                return;
            if (step > 0 && glp->VisibleTab() == order[step - 1] && !tabs.count(order[step - 1])) {
                CWindowDriver::ProcessEvents(200);
                CGlpGridTab* tab = step == 1 ? glp->DetailsTab() : step == 2 ? glp->ProtocolTab() : glp->SystemTab();
                if (tab)
                    tabs[order[step - 1]] = RowsOf(tab->Grid());
                Capture(glp, QStringLiteral("2_tab%1").arg(step).toLatin1().constData());
            }
            if (step > 0 && !tabs.count(order[step - 1]))
                return;
            if (step == 3) {
                done = true;
                ClickControlLater(*glp, IDCANCEL);
                return;
            }
            ClickControlLater(*glp, order[step]);
            ++step;
        });
        timer.start();
        ClickButton(View()->GetToolbarPanel()->GetDlgItem(CDlgToolbarView::IDC_GLP));
        ASSERT_TRUE(WaitUntil([&] { return done && !VisibleTop<CDlgGLPCFR21>(); }, 30000))
            << "GLP window step " << step << s.boxes.Listed();
        timer.stop();
        auto& details = tabs[CDlgGLPCFR21::IDC_TAB_DETAILS];
        auto& protocol = tabs[CDlgGLPCFR21::IDC_TAB_PROTOCOL];
        auto& system = tabs[CDlgGLPCFR21::IDC_TAB_SYSTEM];
        Print("details", details);
        Print("protocol", protocol);
        Print("system", system);

        // 3. Each field against what was used.
        // The exposure: the time set on the panel, not the live view's.
        EXPECT_EQ(details["Exposure time"], std::string("0 min 0 sec 80 msec"));
        EXPECT_EQ(details["Exposure mode"], std::string("Manual"));
        EXPECT_EQ(details["Sensor area used:"], std::string("(0, 0, 1360,1024)"));
        EXPECT_EQ(protocol["Pixel depth"], std::string("16 Bit per pixel"));
        EXPECT_EQ(protocol["Sensitivity"], std::string("Full resolution"));
        // The lighting: the cabinet's lighting board with its UV
        // transilluminator, the lamp of the default protocol.
        EXPECT_TRUE(carte.HasLightBoard());
        EXPECT_EQ(carte.GetLightTableType(), 1);
        EXPECT_EQ(protocol["Lighting"], std::string("UV transilluminator"));
        EXPECT_EQ(system["Transillumination"], std::string("Transilluminator"));
        // The filter: the wheel's position and the name installed there.
        const int position = carte.GetFilterPosition();
        EXPECT_EQ(position, 1);
        EXPECT_EQ(protocol["Filter position:"], system["Installed filters"]) << "the installed filter at the wheel's position";
        EXPECT_EQ(protocol["Filter position:"].rfind(std::to_string(position) + ": ", 0), 0u);
        // The aperture: the default application's 4, as its editor and the
        // lens panel list it; the simulated lens stands at that stop and the
        // record names it.
        auto* bridge = dynamic_cast<simcabinet::CSimUsbBridge*>(usbbridge::CurrentBridge().get());
        ASSERT_NE(bridge, nullptr) << "the simulated cabinet";
        const std::string stop = bridge->Cabinet(0)->ApertureStop();
        EXPECT_EQ(stop, std::string("4")) << "where the simulated lens stands";
        EXPECT_EQ(protocol["Aperture"], stop) << "the lens aperture";
        EXPECT_EQ(lensA.toStdString(), stop) << "the aperture the cabinet layer reports";
        // The camera: the simulated camera has no serial number of its own
        // (no camera information texts); the record names it by its sensor,
        // 1360 x 1024 pixels.
        EXPECT_EQ(system["Camera serial number"], resolution.toStdString());
        EXPECT_EQ(resolution, QLatin1String("1.4 megapixels"));
    }
};

} // namespace

TEST(OzmiraJourney, RecordShowsWhatTheAcquisitionUsed)
{
    RunSession([](SSession& s) {
        CJourney journey{{s.app}, s};
        journey.Run();
    });
}


// The lens panel's aperture box as the user reads it: at every step it names
// the stop the simulated cabinet's lens stands at, from the start, through
// the live view, after an aperture chosen in the application's set-up bar
// (the lens moves at once) and after an exposure.
TEST(OzmiraJourney, TheLensPanelsApertureBoxShowsWhereTheLensStands)
{
    RunSession([](SSession& s) {
        SImageWindow w{s.app};
        ASSERT_NO_FATAL_FAILURE(w.WaitForImageWindow(true));
        auto* bridge = dynamic_cast<simcabinet::CSimUsbBridge*>(usbbridge::CurrentBridge().get());
        ASSERT_NE(bridge, nullptr) << "the simulated cabinet";
        simcabinet::CSimCabinet& cabinet = *bridge->Cabinet(0);
        // The box's text begins with the f-number ("0.95 Open", "4").
        const auto shown = [&] {
            CZoomCtrlDlg* lens = w.Pane()->GetZoomControl();
            return lens ? lens->m_cbAperture.GetWindowText().section(QLatin1Char(' '), 0, 0).toStdString()
                        : std::string("(no lens panel)");
        };
        const auto check = [&](const char* step) {
            EXPECT_TRUE(WaitUntil([&] { return !cabinet.MoveInProgress(); }, 20000)) << step << ": the lens stands";
            CWindowDriver::ProcessEvents(200);
            Capture(w.Main(), step);
            EXPECT_EQ(shown(), cabinet.ApertureStop()) << step;
        };

        ClickButton(w.Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_MANUAL)));
        ASSERT_TRUE(WaitUntil([&] { return w.Pane()->GetPhotoPanel() && w.Pane()->GetPhotoPanel()->IsWindowVisible(); },
                              5000));
        CPhotoDlg* photo = w.Pane()->GetPhotoPanel();
        check("aperture_1_start");

        Pause(1100);
        ClickButton(&photo->m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return w.View()->GetAcquisitionMode() == 0; })) << "live view" << s.boxes.Listed();
        Pause(500);
        check("aperture_2_live_view");

        // The set-up bar: another aperture chosen in its list by the keys.
        ClickButton(&photo->m_btnSetup);
        ASSERT_TRUE(WaitUntil([&] { return FindShown<CDlgModifProtocol>() != nullptr; }, 5000)) << "the set-up bar";
        CWindowDriver::ProcessEvents(500);
        CConfig_Exposure* page = oz::protocols::BarExposurePage(FindShown<CDlgModifProtocol>());
        ASSERT_NE(page, nullptr);
        auto* apertures = dynamic_cast<CComboBox*>(page->GetDlgItem(1150));
        ASSERT_TRUE(apertures && apertures->IsWindowVisible());
        const int before = apertures->GetCurSel();
        apertures->SetFocus();
        CWindowDriver::Key(apertures, before > 1 ? Qt::Key_Up : Qt::Key_Down);
        CWindowDriver::Key(apertures, before > 1 ? Qt::Key_Up : Qt::Key_Down);
        CWindowDriver::ProcessEvents(300);
        ASSERT_NE(apertures->GetCurSel(), before) << "another aperture chosen";
        Pause(1000);
        check("aperture_3_chosen_in_the_bar");
        EXPECT_NE(cabinet.ApertureStop(), std::string("4")) << "the lens moved to the chosen stop";

        ClickButton(&photo->m_btnSetup);
        CWindowDriver::ProcessEvents(300);
        check("aperture_4_bar_closed");
        ClickButton(&photo->m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return !w.View()->IsAcquisitionRunning(); })) << "live view ends";

        Expose([&] { return w.View(); }, *photo, s.boxes);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        check("aperture_5_exposed");
    });
}
