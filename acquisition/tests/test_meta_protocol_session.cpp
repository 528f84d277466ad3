// A lab user runs a multiple-image application with the acquisition program
// as it runs (simulated camera and cabinet, a fresh home folder). First the
// protocol bar during the live preview: an aperture chosen there moves the
// cabinet's lens, and closing the bar gives the protocol back. Then three
// single-image applications of their own, each with its own exposure time,
// chained in the protocol editor's multiple-image pages into one protocol
// with the multiplex composite as its post-processing, saved, taken into use
// from the application list and launched from the multiple-imaging panel.
// The run must take three images, each with its application's exposure
// time, the panel counting the steps, and end on the composite. Captures of
// each step are written where OZ_SCREENSHOTS points.
#include "acquisition/Program.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/DlgMetaProtocolInfo.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/protocols/editor/BarPage.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/DlgListProtocol.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "acquisition/protocols/editor/MetaConfigPages.h"
#include "acquisition/protocols/editor/ProtocolEditing.h"
#include "acquisition/records/ImageRecord.h"
#include "camera/hub/CamHub.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/usbbridge/UsbBridge.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::FindShown;
using oz::test::session::Shot;
using oz::test::session::WaitUntil;

namespace {

constexpr std::array<int32_t, 3> kExposureMs = {2500, 3000, 3500};

struct CMetaSession
{
    CTessaroApp& app;
    CRecordingBoxes& boxes;
    oz::test::CScriptedCommonDialogs& dialogs;
    QString home;

    CImageView* View() { return app.GetActiveImageView(); }
    CImagesDoc* Doc() { return View() ? View()->GetImagesDoc() : nullptr; }
    CImageFrame* Frame() { return View() ? DYNAMIC_DOWNCAST(CImageFrame, View()->GetParentFrame()) : nullptr; }
    CMainFrame* Main() { return app.GetMainFrame(); }
    int Count() { return Doc() ? Doc()->GetImageCount() : 0; }
    CDlgMetaProtocolInfo* Panel() { return Main() ? Main()->m_pMetaProtocolPanel : nullptr; }

    // The three single-image applications, as the user made them earlier:
    // manual exposures of their own times, listed among the applications.
    void MakeApplications()
    {
        for (size_t i = 0; i < kExposureMs.size(); ++i) {
            CAcqProtocol step;
            step.SetDefaults(1, false);
            const QString name = QStringLiteral("Step %1").arg(i + 1);
            step.SetName(name);
            step.SetExposureTime(kExposureMs[i]);
            const QString file = home + QStringLiteral("/") + name + QStringLiteral(".prt");
            QString error;
            ASSERT_TRUE(step.SaveToFile(file, false, &error)) << error.toStdString();
            app.m_userConfigs.Add(std::make_unique<CUserConfigDef>(name, file, QString(), 0));
        }
        ASSERT_TRUE(app.SaveUserConfigList());
    }

    static void Choose(CWnd& page, int id, int item)
    {
        auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(id));
        ASSERT_NE(combo, nullptr) << id;
        ASSERT_GT(combo->GetCount(), item) << id;
        combo->SetCurSel(item);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(combo->m_hWnd));
    }

    static void ClickCell(CClickGrid& grid, int row)
    {
        RECT cell;
        ASSERT_TRUE(grid.GetCellRect(row, 1, &cell)) << row;
        CWindowDriver::Click(&grid, CRect(cell).CenterPoint());
        CWindowDriver::ProcessEvents(100);
    }

    // The editor's multiple-image pages: each application chosen and added
    // with ">", each image exposed as in its application, then the
    // multiplex composite with red, green and blue for images 1 to 3.
    void EditAndSave(CDlgEditProtocol& editor)
    {
        CWindowDriver::ProcessEvents(300);
        ASSERT_FALSE(editor.IsSingleImage());
        CMetaConfig_Protocol& images = editor.MetaImages();
        ASSERT_TRUE(images.IsWindowVisible()) << "the images page comes first";
        Shot(&editor, "meta_", "1_images_page");
        const std::set<QString> wanted = {QStringLiteral("Step 1"), QStringLiteral("Step 2"), QStringLiteral("Step 3")};
        int added = 0;
        for (int row = 1; row < images.Applications().GetRowCount(); ++row) {
            if (!wanted.count(images.Applications().GetItemText(row, 1)))
                continue;
            ClickCell(images.Applications(), row);
            ASSERT_FALSE(images.GetSelectedFile().isEmpty()) << row;
            ClickButton(images.GetDlgItem(CMetaConfig_Protocol::IDC_ADD));
            ++added;
        }
        ASSERT_EQ(added, 3) << "the three applications are listed";
        CMetaProtocol& working = editor.GetWorkingMeta();
        ASSERT_EQ(working.GetImageList().size(), 3u);
        for (int image = 0; image < 3; ++image)
            Choose(images, CMetaConfig_Protocol::IDC_MODE1 + image,
                   CMetaConfig_Protocol::ModeToEntry(1));   // manual as in the application
        for (const auto& step : working.GetImageList())
            EXPECT_EQ(step.mode, 1);
        Shot(&editor, "meta_", "2_images_chosen");

        // The post-processing page: the multiplex composite, one colour per image.
        CWnd* tab = nullptr;
        for (int id : {CDlgEditProtocol::IDC_PAGE_LIVE, CDlgEditProtocol::IDC_PAGE_DISPLAY,
                       CDlgEditProtocol::IDC_PAGE_EXPOSURE, CDlgEditProtocol::IDC_PAGE_PRINT}) {
            CWnd* button = editor.GetDlgItem(id);
            if (button && button->IsWindowVisible()) {
                ClickButton(button);
                if (editor.MetaPostProcess().IsWindowVisible()) {
                    tab = button;
                    break;
                }
            }
        }
        ASSERT_NE(tab, nullptr) << "a page button shows the post-processing page";
        CMetaConfig_PostProcess& post = editor.MetaPostProcess();
        ClickButton(post.GetDlgItem(CMetaConfig_PostProcess::kRadios[3]));
        ASSERT_EQ(working.GetPostProcessRecord().function, 3);
        for (int image = 0; image < 3; ++image)
            Choose(post, CMetaConfig_PostProcess::IDC_ROLE1 + image, image);
        EXPECT_EQ(working.GetPostProcessRecord().roles, (std::vector<int32_t>{0, 1, 2}));
        Shot(&editor, "meta_", "3_post_process");
        dialogs.ChooseFile(home + QStringLiteral("/Three colours.mrt"));
        ClickButton(editor.GetDlgItem(IDOK));
    }

    simcabinet::CSimCabinet* Cabinet()
    {
        auto* bridge = dynamic_cast<simcabinet::CSimUsbBridge*>(usbbridge::CurrentBridge().get());
        return bridge ? bridge->Cabinet(0).get() : nullptr;
    }

    // The protocol bar during the live preview: an aperture chosen there
    // moves the cabinet's lens to that aperture's motor position, and
    // closing the bar puts the protocol back as it was.
    void BarOnTheCabinet()
    {
        simcabinet::CSimCabinet* cabinet = Cabinet();
        ASSERT_NE(cabinet, nullptr) << "the simulated cabinet";
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        oz::test::session::Pause(1100);   // the panel's guard against double clicks
        ClickButton(&photo->m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return View()->GetAcquisitionMode() == 0; }, 10000)) << "the live preview";
        // The preview sets the lens first; a lens still moving refuses another aperture.
        oz::test::session::Pause(500);
        ASSERT_TRUE(WaitUntil([&] { return !cabinet->MoveInProgress(); }, 20000)) << "the lens stands";
        CAcqProtocol before;
        before.CopyFrom(*app.m_pProtocol);
        View()->SendMessage(WM_VIEW_COMMAND, 6, 0);
        CDlgModifProtocol* bar = FindShown<CDlgModifProtocol>();
        ASSERT_NE(bar, nullptr) << "the protocol bar";
        CWindowDriver::ProcessEvents(500);
        CConfig_Exposure* page = oz::protocols::BarExposurePage(bar);
        ASSERT_NE(page, nullptr);
        Shot(Main(), "meta_", "b0_bar");

        auto* apertures = dynamic_cast<CComboBox*>(page->GetDlgItem(1150));
        ASSERT_NE(apertures, nullptr);
        ASSERT_TRUE(apertures->IsWindowVisible());
        ASSERT_GE(apertures->GetCount(), 3);
        const int item = apertures->GetCurSel() == 2 ? 1 : 2;
        Choose(*page, 1150, item);
        const int index = app.m_pProtocol->GetExposureSettings()->aperture;
        EXPECT_NE(index, before.GetExposureSettings()->aperture);
        int motor = -1;
        app.Carte().SelectAperture(index, false, true, &motor);
        EXPECT_TRUE(WaitUntil([&] { return std::abs(cabinet->positions[0] - motor) <= 5 && !cabinet->MoveInProgress(); },
                              20000))
            << "the lens at " << cabinet->positions[0] << " for " << motor;
        EXPECT_TRUE(bar->IsModified());
        // A sensitivity chosen there: the capture panel's exposure is set up
        // again for it and still shows the stored time.
        auto* sensitivities = dynamic_cast<CComboBox*>(page->GetDlgItem(1149));
        ASSERT_NE(sensitivities, nullptr);
        ASSERT_GE(sensitivities->GetCount(), 2);
        Choose(*page, 1149, sensitivities->GetCurSel() == 1 ? 0 : 1);
        EXPECT_NE(app.m_pProtocol->GetExposureSettings()->sensitivity, before.GetExposureSettings()->sensitivity);
        EXPECT_TRUE(photo->IsWindowVisible());
        Shot(Main(), "meta_", "b1_bar_changed");

        // Closing the bar: the protocol is the one it found.
        View()->SendMessage(WM_VIEW_COMMAND, 6, 0);
        CWindowDriver::ProcessEvents(300);
        EXPECT_FALSE(bar->IsWindowVisible());
        EXPECT_TRUE(app.m_pProtocol->IsEqual(before)) << "the bar's changes are undone";
        // The live preview ends.
        ClickButton(&photo->m_btnPreview);
        EXPECT_TRUE(WaitUntil([&] { return View()->GetAcquisitionMode() == 5; }, 10000)) << "the preview stopped";
    }

    void Run()
    {
        ASSERT_TRUE(WaitUntil([&] { return Main() && View() && Frame(); })) << "an image window";
        ASSERT_TRUE(CWindowDriver::Prepare(Main()));
        CWindowDriver::ProcessEvents(500);
        MakeApplications();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil([&] { return !View()->m_pCoolingDlg; }, 3 * oz::test::session::kPatienceMs))
            << "the camera cooled";
        BarOnTheCabinet();
        if (::testing::Test::HasFatalFailure())
            return;
        CFunctionDialog* pane = Frame()->GetFunctionDialog();
        ASSERT_NE(pane, nullptr);
        CDlgProtocol* selection = pane->GetProtocolPanel();
        ASSERT_NE(selection, nullptr);

        // 1. The application list, multiple images, New: the editor comes up.
        ClickButton(selection->GetDlgItem(CDlgProtocol::IDC_LIST_BUTTON));
        ASSERT_TRUE(WaitUntil([&] { return selection->GetListPopup() && selection->GetListPopup()->IsWindowVisible(); },
                              5000));
        CDlgListProtocol* list = selection->GetListPopup();
        ClickButton(list->GetDlgItem(CDlgListProtocol::IDC_MULTIPLE));
        Shot(list, "meta_", "0_list");
        bool edited = false;
        oz::protocols::SetEditorRunner([&](CDlgEditProtocol& editor) {
            QTimer::singleShot(300, [&] {
                EditAndSave(editor);
                edited = true;
            });
            return editor.DoModal();
        });
        ClickButton(list->GetDlgItem(CDlgListProtocol::IDC_NEW));
        oz::protocols::SetEditorRunner(nullptr);
        ASSERT_TRUE(edited);
        ASSERT_TRUE(QFile::exists(home + QStringLiteral("/Three colours.mrt"))) << boxes.Listed();

        // 2. Taken into use: the multiple-imaging panel comes up with a line per image.
        ClickButton(list->GetDlgItem(CDlgListProtocol::IDC_OK));
        ASSERT_TRUE(WaitUntil([&] { return app.m_bMetaConfigUsed && Panel() && Panel()->IsWindowVisible(); }, 10000))
            << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        CDlgMetaProtocolInfo* panel = Panel();
        for (int image = 0; image < 3; ++image)
            EXPECT_TRUE(panel->IsLineShown(image)) << image;
        Shot(Main(), "meta_", "4_in_use");
        Shot(panel, "meta_", "4b_panel");

        // 3. The camera cools first (its waiting window goes by itself).
        ASSERT_TRUE(WaitUntil([&] { return !View()->m_pCoolingDlg; }, 3 * oz::test::session::kPatienceMs))
            << "the camera cooled";
        // Launch: three steps, the panel counting them, then the composite.
        const int before = Count();
        ClickButton(panel->GetDlgItem(CDlgMetaProtocolInfo::IDC_LAUNCH));
        const auto states = [&] {
            std::vector<UINT> now;
            for (int image = 0; image < 3; ++image)
                now.push_back(Panel() ? Panel()->GetStateBitmap(image) : 0);
            return now;
        };
        std::vector<std::vector<UINT>> progress;   // the pictures of images 1 to 3 as the run moves on
        const auto record = [&] {
            const auto now = states();
            if (progress.empty() || progress.back() != now)
                progress.push_back(now);
        };
        // Each step's text moves the strip on: the pictures are recorded as
        // each step is shown, since on a busy machine two steps can follow
        // each other between two looks.
        auto& modes = oz::document::ModesEnv();
        const auto showStep = modes.metaText;
        modes.metaText = [&](int step, const QString& text, bool append) {
            if (showStep)
                showStep(step, text, append);
            record();
        };
        CDlgPP_Multiplex* multiplex = nullptr;
        const bool ended = WaitUntil([&] {
            record();
            multiplex = FindShown<CDlgPP_Multiplex>();
            return multiplex && multiplex->GetResultIndex() >= 0;
        });
        modes.metaText = showStep;
        Shot(Main(), "meta_", "5_run_ended");
        ASSERT_TRUE(ended) << "the run ends on the composite; images " << Count() - before << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        // Three images and the composite.
        EXPECT_EQ(Count(), before + 4);
        for (int i = 0; i < 3; ++i) {
            CImageDoc* image = Doc()->GetImage(before + 1 + i);
            ASSERT_NE(image, nullptr) << i;
            EXPECT_EQ(image->GetRecord().GetExposureTime(), kExposureMs[size_t(i)]) << i;
        }
        // The strip counted: each image in progress in turn, all done at the end.
        const std::vector<UINT> done = {675, 679, 680};
        EXPECT_EQ(progress.back(), done);
        for (const auto& [image, active] : std::vector<std::pair<int, UINT>>{{0, 677}, {1, 683}, {2, 684}}) {
            bool wasActive = false;
            for (const auto& step : progress)
                wasActive = wasActive || step[size_t(image)] == active;
            EXPECT_TRUE(wasActive) << "image " << image + 1 << " was shown in progress";
        }
        for (int image = 0; image < 3; ++image)
            EXPECT_TRUE(panel->GetLineText(image).contains(QStringLiteral("Step %1").arg(image + 1)))
                << panel->GetLineText(image).toStdString();
        EXPECT_FALSE(panel->IsBusy());
        Shot(multiplex, "meta_", "6_composite");
        ClickButton(multiplex->GetDlgItem(CDlgPP_Multiplex::IDC_CLOSE));
        EXPECT_TRUE(WaitUntil([&] { return !multiplex->IsWindowVisible(); }, 5000));
    }
};

// The cabinet's camera as the multiple-image mode needs it (camera type 12):
// the simulated cameras are put in place before the program looks for one,
// with that type's information block written into the camera.
void UseTypeTwelveCamera()
{
    ASSERT_TRUE(UseSimulatedCamerasIfNone());
    int32_t family = 0;
    CamerasGetID(&family);
    ASSERT_NE(family, 0);
    ASSERT_EQ(CamerasInit(nullptr, 0, nullptr, nullptr, 0), 1);
    uint8_t block[32] = {};
    const char* id = "AUREL_6MEGA";
    std::memcpy(block, id, std::strlen(id));
    EXPECT_EQ(CamerasWriteInf(block, 32), 1);
    CamerasUnInit();
}

} // namespace

TEST(OzmiraMetaProtocolSession, AThreeImageProtocolRunsToTheEndAndEndsOnItsComposite)
{
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    auto previousDialogs = oz::InstallCommonDialogService(dialogs);
    oz::test::session::SSessionOptions options;
    options.beforeStart = [](const QString&) { UseTypeTwelveCamera(); };
    // This camera's cabinet offers the newer filter set-up at the first
    // image window; the user keeps the one the cabinet has.
    options.expectedBoxes = {777};
    options.answers = {{777, IDNO}};
    oz::test::session::RunSession([&](oz::test::session::SSession& s) {
        CMetaSession session{s.app, s.boxes, *dialogs, s.home};
        session.Run();
    }, options);
    oz::InstallCommonDialogService(previousDialogs);
}
