// A lab user makes an application of their own with the acquisition program
// as it runs (simulated camera and cabinet, a fresh home folder): opens the
// application list from the function pane, New, goes through the editor's
// pages, sets sensitivity, filter and the exposure time on the exposure page,
// saves it under a name, takes it into use and exposes with it. The exposure
// must carry the saved settings, and the simulated cabinet's filter wheel
// must stand at the saved slot. Captures of each step are written where
// OZ_SCREENSHOTS points.
#include "acquisition/Program.h"
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/DlgProgrammedMode.h"
#include "acquisition/protocols/editor/DlgListProtocol.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "acquisition/protocols/editor/ProtocolEditing.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/records/ImageRecord.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/usbbridge/UsbBridge.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::SImageWindow;
using oz::test::session::WaitUntil;

namespace {

struct CProtocolSession : SImageWindow
{
    CRecordingBoxes& boxes;
    oz::test::CScriptedCommonDialogs& dialogs;
    QString savedPath;


    // A choice in a combo of a page, as the user's pick notifies the page.
    static void Choose(CWnd& page, int id, int item)
    {
        auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(id));
        ASSERT_NE(combo, nullptr) << id;
        ASSERT_GT(combo->GetCount(), item) << id;
        combo->SetCurSel(item);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    }

    // What the user does in the editor: every page once, the exposure page's
    // settings, then "Save" (the name is typed in the file dialog).
    void EditAndSave(CDlgEditProtocol& editor)
    {
        CWindowDriver::ProcessEvents(300);
        oz::test::session::Shot(&editor, "protocol_", "1_simplified");
        // "Advanced options" opens the full set of pages.
        ClickButton(editor.Simplified().GetDlgItem(1244));
        for (int button : {CDlgEditProtocol::IDC_PAGE_SIMPLIFIED, CDlgEditProtocol::IDC_PAGE_LIVE,
                           CDlgEditProtocol::IDC_PAGE_DISPLAY, CDlgEditProtocol::IDC_PAGE_PRINT,
                           CDlgEditProtocol::IDC_PAGE_GENERAL, CDlgEditProtocol::IDC_PAGE_PROCESS,
                           CDlgEditProtocol::IDC_PAGE_EXPOSURE}) {
            CWnd* tab = editor.GetDlgItem(button);
            if (!tab || !tab->IsWindowVisible())
                continue;
            ClickButton(tab);
            oz::test::session::Shot(&editor, "protocol_", ("1_page_" + std::to_string(button)).c_str());
        }
        CConfig_Exposure& page = editor.Exposure();
        ASSERT_TRUE(page.IsWindowVisible()) << "the exposure page is shown last";
        Choose(page, 1149, 1);   // sensitivity
        Choose(page, 1148, 1);   // filter
        // The aperture, where the cabinet's lens has a choice of them.
        if (CWnd* aperture = page.GetDlgItem(1150); aperture && aperture->IsWindowVisible())
            Choose(page, 1150, 1);
        // The manual exposure on its slider: 2 s (steps of 40 ms), let go there.
        auto* slider = dynamic_cast<CSliderCtrl*>(page.GetDlgItem(1126));
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(slider->IsWindowVisible());
        slider->SetPos(50);
        page.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50), LPARAM(slider->GetSafeHwnd()));
        CWindowDriver::ProcessEvents(200);
        EXPECT_EQ(editor.GetWorkingProtocol().GetExposureSettings()->exposureTime, 2000);
        EXPECT_EQ(slider->GetPos(), 50);
        oz::test::session::Shot(&editor, "protocol_", "2_exposure_edited");

        // The programmed series: three images, the first exposed 3 s.
        Choose(page, 1248, 3);
        CWindowDriver::ProcessEvents(200);
        bool programmed = false;
        oz::protocols::SetProgrammedModeRunner([&](CConfigVideo_ProgrammedMode& dialog) {
            QTimer::singleShot(300, [&] {
                dialog.GetDlgItem(CConfigVideo_ProgrammedMode::IDC_COUNT)->SetWindowText(QStringLiteral("3"));
                dialog.SelectRow(0);
                dialog.GetDlgItem(CConfigVideo_ProgrammedMode::IDC_EXP_SEC)->SetWindowText(QStringLiteral("3"));
                dialog.GetDlgItem(CConfigVideo_ProgrammedMode::IDC_EXP_THIRD)->SetWindowText(QStringLiteral("0"));
                // The typed time is taken after a short pause.
                WaitUntil([&] { return dialog.RowText(0).contains(QStringLiteral("3.000")); }, 5000);
                oz::test::session::Shot(&dialog, "protocol_", "2_programmed_series");
                programmed = true;
                ClickButton(dialog.GetDlgItem(IDOK));
            });
            return dialog.DoModal();
        });
        ClickButton(page.GetDlgItem(1057));
        oz::protocols::SetProgrammedModeRunner(nullptr);
        EXPECT_TRUE(programmed);
        CAcqProtocol& working = editor.GetWorkingProtocol();
        EXPECT_EQ(working.GetSerialImageCount(), 3);
        ASSERT_GE(working.GetSerialExposureTimes()->size(), 1u);
        EXPECT_EQ(working.GetSerialExposureTimes()->at(0), 3000);
        dialogs.ChooseFile(savedPath);
        ClickButton(editor.GetDlgItem(IDOK));
    }

    void Run()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow());
        CFunctionDialog* pane = Frame()->GetFunctionDialog();
        ASSERT_NE(pane, nullptr);
        CDlgProtocol* panel = pane->GetProtocolPanel();
        ASSERT_NE(panel, nullptr);

        // 1. The application list, New: the editor comes up.
        ClickButton(panel->GetDlgItem(CDlgProtocol::IDC_LIST_BUTTON));
        ASSERT_TRUE(WaitUntil([&] { return panel->GetListPopup() && panel->GetListPopup()->IsWindowVisible(); }, 5000));
        CDlgListProtocol* list = panel->GetListPopup();
        oz::test::session::Shot(list, "protocol_", "0_list");
        bool edited = false;
        CAcqProtocol saved;
        oz::protocols::SetEditorRunner([&](CDlgEditProtocol& editor) {
            QTimer::singleShot(300, [&] {
                EditAndSave(editor);
                edited = true;
            });
            const intptr_t result = editor.DoModal();
            saved.CopyFrom(editor.GetWorkingProtocol());
            return result;
        });
        ClickButton(list->GetDlgItem(CDlgListProtocol::IDC_NEW));
        oz::protocols::SetEditorRunner(nullptr);
        ASSERT_TRUE(edited);
        ASSERT_TRUE(QFile::exists(savedPath)) << boxes.Listed();
        EXPECT_EQ(saved.GetName(), QStringLiteral("Blot Cy5"));
        oz::test::session::Shot(list, "protocol_", "3_list_after_new");

        // 2. The new application is taken into use from the list.
        ClickButton(list->GetDlgItem(CDlgListProtocol::IDC_OK));
        ASSERT_TRUE(WaitUntil([&] { return app.m_pProtocol && app.m_pProtocol->GetName() == saved.GetName(); }, 10000))
            << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        oz::test::session::Shot(Main(), "protocol_", "4_in_use");

        // 3. One exposure with it, the exposure time as stored, of a faint
        // sample held still: every binned pixel stays below full scale and is
        // known from the picture.
        oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
        ASSERT_NE(camera, nullptr) << "the simulated module camera";
        camera->SetLivingPicture(false);
        camera->SetSceneBrightness(0.004);
        ClickButton(&pane->GetCapturePanel()->m_btnManual);
        ASSERT_TRUE(WaitUntil([&] { return pane->GetPhotoPanel() && pane->GetPhotoPanel()->IsWindowVisible(); }, 5000));
        oz::test::session::Expose([this] { return View(); }, *pane->GetPhotoPanel(), boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        oz::test::session::Shot(Main(), "protocol_", "5_exposed");
        CImageDoc* image = View()->GetImagesDoc()->GetCurrentImage();
        ASSERT_NE(image, nullptr);
        const CImageRecord& record = image->GetRecord();
        EXPECT_EQ(record.GetExposureTime(), saved.GetExposureSettings()->exposureTime);
        // The record names the lighting by its record code.
        int32_t lighting = -1;
        app.GetLightingFilterCode(saved.GetExposureSettings()->lighting, lighting);
        EXPECT_EQ(record.GetLightingCode(), lighting);
        // And the binning by the saved sensitivity (its second choice, not the default).
        EXPECT_NE(saved.GetExposureSettings()->sensitivity, 0);
        EXPECT_EQ(record.GetResolutionCode(), oz::acq::RecordBinningCode(saved.GetExposureSettings()->sensitivity));

        // The binning where it happens: the image is the camera's full frame
        // divided by the saved binning's factor.
        {
            SSensorRect full{};
            app.Carte().GetSensorRect(full, false);
            const int factor = app.Carte().GetBinningFactor();
            EXPECT_EQ(factor, 2) << "the saved sensitivity bins 2x2";
            ASSERT_NE(image->GetDib(), nullptr);
            EXPECT_EQ(int(image->GetDib()->GetWidth()), full.Width() / factor);
            EXPECT_EQ(image->GetDib()->GetHeight(), full.Height() / factor);
            EXPECT_EQ(int(camera->ResolutionOption()), 1) << "the camera itself bins 2x2";
            // Each pixel is the sum of its 2x2 block of 12-bit samples at the
            // saved exposure (as the library sets it: 40 ms units of rows),
            // mirrored as the full frame is, 16 times over in the image; the
            // default filter of binned frames and the lens's vignetting
            // correction move it by a few per cent. (A full frame cut to the
            // binned size shows single samples of other places: a quarter.)
            const uint32_t rows =
                uint32_t(saved.GetExposureSettings()->exposureTime / 40) * 40000u / camera->RowTimeUs();
            CBaseDib* source = image->GetDib()->GetImage();
            ASSERT_NE(source, nullptr);
            ASSERT_EQ(source->GetBitCount(), 16);
            const int width = image->GetDib()->GetWidth();
            const uint8_t* bits = image->GetDib()->LockSourceBits();
            ASSERT_NE(bits, nullptr);
            const size_t stride = (size_t(width) * 16 + 31) / 32 * 4;
            for (const auto& [x, y] : {std::pair{100, 60}, std::pair{340, 256}, std::pair{500, 400}, std::pair{20, 500},
                                       std::pair{95, 30}}) {
                unsigned sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += camera->PictureValue(2 * x + dx, 2 * y + dy, rows);
                EXPECT_LT(sum, 4095u) << "a faint sample";
                const uint8_t* at = bits + size_t(y) * stride + 2 * size_t(width - 1 - x);
                const double expected = double(std::min(sum, 4095u) << 4);
                EXPECT_NEAR(double(at[0] | (at[1] << 8)), expected, expected * 0.06) << x << "," << y;
            }
            source->Unlock();
        }
        auto* bridge = dynamic_cast<simcabinet::CSimUsbBridge*>(usbbridge::CurrentBridge().get());
        ASSERT_NE(bridge, nullptr) << "the simulated cabinet";
        simcabinet::CSimCabinet& cabinet = *bridge->Cabinet(0);
        EXPECT_EQ(int(cabinet.filterSlot), int(saved.GetExposureSettings()->filterPosition) + 1);
        // The lens stands at the saved aperture's motor position.
        int aperture = -1;
        app.Carte().SelectAperture(saved.GetExposureSettings()->aperture, false, true, &aperture);
        EXPECT_EQ(int(saved.GetExposureSettings()->aperture), 1);
        EXPECT_NEAR(cabinet.positions[0], aperture, 5) << "aperture " << int(saved.GetExposureSettings()->aperture);
    }
};

} // namespace

TEST(OzmiraProtocolSession, AnApplicationMadeInTheEditorIsSavedTakenIntoUseAndExposedWith)
{
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    auto previousDialogs = oz::InstallCommonDialogService(dialogs);
    oz::test::session::RunSession([&](oz::test::session::SSession& s) {
        CProtocolSession session{{s.app}, s.boxes, *dialogs, QDir(s.home).filePath(QStringLiteral("Blot Cy5.prt"))};
        session.Run();
    });
    oz::InstallCommonDialogService(previousDialogs);
}
