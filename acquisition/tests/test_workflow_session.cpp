// A user goes through the workflow panels of the acquisition program as it
// runs (simulated camera and cabinet, a fresh home folder): one exposure, the
// exposure-time dialog, the Edit side with its rotation menu and brightness
// slider, the text bar writing an annotation and a symbol, a tool tip, the
// annotation saved in a 16-bit TIFF (the text bar still open) and read back,
// the post-processing side, the capture modes, the darkroom status and the
// automatic exposure (a saturated test image, then on a fainter scene the
// information dialog answered Cancel and Continue; the scene holds still,
// so the estimates are the same in every run). Every modal
// window is answered through its own controls; captures of each step are
// written where OZ_SCREENSHOTS points.
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/DarkRoomStatus.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/image/Dib.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/document/DlgAutoExpoInfo.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/hardware/AutoExpoDlg.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/ui/Grid.h"
#include "acquisition/ui/SuperTooltip.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/DlgAutoExpoTimeModification.h"
#include "acquisition/workflow/DlgSymbolEditor.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "platform/settings/Folders.h"
#include "platform/testing/ModalCheck.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CModalAnswers;
using oz::test::session::CRecordingBoxes;
using oz::test::session::FindShown;
using oz::test::session::Pause;
using oz::test::session::Shot;
using oz::test::session::TypeOver;
using oz::test::session::WaitUntil;

namespace {

// "Do you want to save the annotations with the image?"
constexpr int kSaveAnnotationsBox = 374;
// "Do you want the optimal display?" after a brightness change (a box with
// a "do not ask again" check, answered by the session's boxes as any other).
constexpr int kOptimalDisplayBox = 342;
// "The image is already saturated. Please try a shorter test exposure time."
constexpr int kSaturatedTestBox = 293;
// The save filter "16 Bit Tagged Image File Format (*.TIF)- Scientific".
constexpr int kSixteenBitTiffFilter = 2;

// Runs `act` once, as soon as `ready` answers a window (a pop-up menu or a
// file dialog runs its own loop inside the click that opens it).
void WhenUp(std::function<QWidget*()> ready, std::function<void(QWidget&)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(30);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), act = std::move(act)] {
        QWidget* up = ready();
        if (!up || !up->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(*up);
    });
    timer->start();
}


struct CWorkflowSession
{
    CTessaroApp& app;
    CRecordingBoxes& boxes;
    CModalAnswers& answers;

    explicit CWorkflowSession(oz::test::session::SSession& s) : app(s.app), boxes(s.boxes), answers(s.modals) {}

    CImageView* View() { return app.GetActiveImageView(); }
    CImagesDoc* Doc() { return View() ? View()->GetImagesDoc() : nullptr; }
    CImageFrame* Frame() { return View() ? DYNAMIC_DOWNCAST(CImageFrame, View()->GetParentFrame()) : nullptr; }
    CFunctionDialog* Pane() { return Frame() ? Frame()->GetFunctionDialog() : nullptr; }
    CFrameWnd* Main() { return app.GetMainFrame(); }
    CImageControlForm* Band() { return Frame() ? Frame()->GetControlForm() : nullptr; }

    // The exposure-time dialog (no command opens it: the view's operation
    // is called as the automatic exposure would): 3 seconds typed.
    void ExposureTimeDialog()
    {
        answers.Expect<CDlgAutoExpoTimeModification>([](CDlgAutoExpoTimeModification& dlg) {
            Shot(&dlg, "workflow_", "2_exposure_time");
            TypeOver(dlg.GetDlgItem(CDlgAutoExpoTimeModification::IDC_MINUTES), QStringLiteral("0"));
            TypeOver(dlg.GetDlgItem(CDlgAutoExpoTimeModification::IDC_SECONDS), QStringLiteral("3"));
            TypeOver(dlg.GetDlgItem(CDlgAutoExpoTimeModification::IDC_HUNDREDTHS), QStringLiteral("0"));
            CModalAnswers::Press(dlg, IDOK);
        });
        int32_t ms = 65432;
        EXPECT_TRUE(View()->ModifyExposureTime(ms));
        EXPECT_EQ(ms, 3000) << "3 s typed";
        EXPECT_TRUE(answers.AllAnswered());
    }

    CDlgEdit* EditSide() { return Pane() ? Pane()->GetEditPanel() : nullptr; }

    void EditSideAndRotationMenu()
    {
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_EDIT_PANEL)));
        ASSERT_TRUE(WaitUntil([&] { return EditSide() && EditSide()->IsWindowVisible(); }, 5000)) << "the Edit side";
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "workflow_", "3_edit_side");
        Shot(EditSide(), "workflow_side_", "edit");

        // The rotation menu, with its pictures, then Escape.
        bool menuShown = false;
        WhenUp([] { return CMenu::ActivePopup() ? CMenu::ActivePopup()->GetWidget() : nullptr; },
               [this, &menuShown](QWidget&) {
                   CWindowDriver::ProcessEvents(200);
                   menuShown = true;
                   Shot(CMenu::ActivePopup(), "workflow_", "4_rotation_menu");
                   CMenu::ActivePopup()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
               });
        ClickButton(EditSide()->GetDlgItem(int(CDlgEdit::IDC_ROTATION)));
        EXPECT_TRUE(WaitUntil([&] { return menuShown && !CMenu::ActivePopup(); }, 5000)) << "the rotation menu";

        // The brightness slider moved: the image takes the new brightness
        // (the optimal display then asked about and taken).
        auto brightness = [this] {
            int b = 0, c = 0;
            Doc()->GetCurrentBrightnessContrast(b, c);
            return b;
        };
        const int before = brightness();
        EditSide()->SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CDlgEdit::IDC_BRIGHTNESS, before + 20);
        EXPECT_TRUE(WaitUntil([&] { return brightness() == before + 20; }, 5000)) << "brightness " << brightness();
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "workflow_", "5_brighter");
    }

    CDlgTextEditor* TextBar() { return FindShown<CDlgTextEditor>(); }

    CCommentaire* FirstText(CListCommentaire& list)
    {
        for (int i = 0; i < list.GetCount(); ++i)
            if (CCommentaire* c = list.GetAt(i); c && c->GetType() == CCommentaire::kText)
                return c;
        return nullptr;
    }

    void TextBarAndSymbol()
    {
        ClickButton(EditSide()->GetDlgItem(int(CDlgEdit::IDC_TEXT)));
        ASSERT_TRUE(WaitUntil([&] { return TextBar() != nullptr; }, 5000)) << "the text bar";
        CWindowDriver::ProcessEvents(300);
        CDlgTextEditor* bar = TextBar();
        Shot(bar, "workflow_", "6_text_bar");

        // The user types: the text reaches the image at once.
        CImageDoc* image = Doc()->GetCurrentImage();
        ASSERT_NE(image, nullptr);
        CWindowDriver::Type(bar->GetDlgItem(CDlgTextEditor::IDC_TEXT), QStringLiteral("lane 1"));
        CWindowDriver::ProcessEvents(300);
        CCommentaire* text = FirstText(image->GetAnnotations());
        ASSERT_NE(text, nullptr) << "typing makes a text annotation";
        EXPECT_EQ(text->GetText(), QStringLiteral("lane 1"));
        Shot(Main(), "workflow_", "7_text_written");

        // A tool tip of a kit button.
        CWnd* align = bar->GetDlgItem(CDlgTextEditor::IDC_ALIGN_LEFT);
        ASSERT_NE(align, nullptr);
        CRect r;
        align->GetClientRect(&r);
        CWindowDriver::Move(align, r.CenterPoint());
        EXPECT_TRUE(WaitUntil([&] { return bar->GetTooltips() && bar->GetTooltips()->IsShown(); }, 5000))
            << "the tool tip of the alignment button";
        CWindowDriver::ProcessEvents(200);
        if (bar->GetTooltips() && bar->GetTooltips()->IsShown())
            Shot(bar->GetTooltips(), "workflow_", "8_tool_tip");

        // The symbol chooser: the cell of code 0x41 picked, OK.
        const int annotationsBefore = image->GetAnnotations().GetCount();
        answers.Expect<CDlgSymbolEditor>([](CDlgSymbolEditor& dlg) {
            CWindowDriver::ProcessEvents(200);
            Shot(&dlg, "workflow_", "9_symbol_chooser");
            RECT cell;
            if (dlg.Grid() && dlg.Grid()->GetCellRect(CDlgSymbolEditor::RowOf(0x41), CDlgSymbolEditor::ColumnOf(0x41), &cell))
                CWindowDriver::Click(dlg.Grid(), CRect(cell).CenterPoint());
            CWindowDriver::ProcessEvents(100);
            EXPECT_EQ(dlg.m_chosenText, QStringLiteral("A"));
            CModalAnswers::Press(dlg, IDOK);
        });
        ClickButton(bar->GetDlgItem(CDlgTextEditor::IDC_SYMBOL));
        EXPECT_TRUE(WaitUntil([&] { return answers.AllAnswered() && !QApplication::activeModalWidget(); }, 10000))
            << "the symbol chooser opens from Symbol";
        CWindowDriver::ProcessEvents(300);
        EXPECT_EQ(image->GetAnnotations().GetCount(), annotationsBefore + 1) << "the symbol is a new annotation";
        Shot(Main(), "workflow_", "10_symbol_placed");
    }

    // Saved through the band's Save button, the text bar still open, as a
    // 16-bit TIFF with its annotations, then read back by the program's own
    // reader. The save closes the bar first; the annotations stay.
    void SaveAndReadBack()
    {
        CImageDoc* image = Doc()->GetCurrentImage();
        ASSERT_NE(image, nullptr);
        EXPECT_NE(TextBar(), nullptr) << "the text bar is open";
        const int count = image->GetAnnotations().GetCount();
        bool answered = false;
        WhenUp([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
               [&answered](QWidget& up) {
                   auto& dialog = static_cast<QFileDialog&>(up);
                   auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                   auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                   if (!edit) {
                       dialog.reject();
                       return;
                   }
                   if (types)
                       types->setCurrentIndex(kSixteenBitTiffFilter - 1);
                   edit->setText(QStringLiteral("workflow"));
                   answered = true;
                   QTest::keyClick(edit, Qt::Key_Return);
               });
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_SAVE)));
        ASSERT_TRUE(WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }, 20000))
            << "the save dialog came and went" << boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        EXPECT_EQ(TextBar(), nullptr) << "the save closed the text bar";
        EXPECT_EQ(image->GetAnnotations().GetCount(), count);
        const QString saved = GetFixedFolder(FixedFolder::Images) + QStringLiteral("/workflow.Tif");
        ASSERT_TRUE(QFileInfo::exists(saved)) << boxes.Listed();

        CImageDoc fromFile(QString(), false);
        bool paletteLoaded = false;
        ASSERT_TRUE(fromFile.OpenFile(saved, paletteLoaded));
        ASSERT_EQ(fromFile.GetAnnotations().GetCount(), count) << "the annotations come back";
        CCommentaire* text = FirstText(fromFile.GetAnnotations());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText(), QStringLiteral("lane 1"));
    }

    // The analyse side from the band.
    void AnalyseSide()
    {
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_ANALYSIS)));
        CWnd* analyse = Pane()->GetWorkPanel(CFunctionDialog::kPanelAnalyse);
        EXPECT_TRUE(WaitUntil([&] { return analyse && analyse->IsWindowVisible(); }, 5000)) << "the analyse side";
        CWindowDriver::ProcessEvents(300);
        Shot(Pane(), "workflow_side_", "analyse");
    }

    // The post-processing side from the band.
    void ProcessingSide()
    {
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_PROCESSING)));
        CWnd* processing = Pane()->GetWorkPanel(CFunctionDialog::kPanelPostProcess);
        EXPECT_TRUE(WaitUntil([&] { return processing && processing->IsWindowVisible(); }, 5000))
            << "the post-processing side";
        CWindowDriver::ProcessEvents(300);
        Shot(Pane(), "workflow_side_", "processing");
    }

    // The publish side. No control of the band carries its command (the
    // Edit side's Publish button is hidden too): the command goes to the
    // band as a script would send it, and the side shows its plate.
    void PublishSide()
    {
        Band()->SendMessage(WM_COMMAND, WPARAM(CImageControlForm::IDC_PANEL_2), 0);
        CWnd* publish = Pane()->GetWorkPanel(CFunctionDialog::kPanelPublish);
        EXPECT_TRUE(WaitUntil([&] { return publish && publish->IsWindowVisible(); }, 5000)) << "the publish side";
        CWindowDriver::ProcessEvents(300);
        Shot(Pane(), "workflow_side_", "publish");
    }

    // The capture side in each of its modes (the tool bar under the pane),
    // and the darkroom status.
    void CaptureModesAndDarkroom()
    {
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_EXPOSURE)));
        CWindowDriver::ProcessEvents(300);
        CToolBarCaptureDlg* modesBar = Pane()->GetToolBar();
        ASSERT_NE(modesBar, nullptr);
        const struct
        {
            UINT button;
            uint8_t mode;
            const char* name;
        } modes[] = {{CToolBarCaptureDlg::IDC_SERIAL, CFunctionDialog::kModeSerial, "serial"},
                     {CToolBarCaptureDlg::IDC_MANUAL, CFunctionDialog::kModeManual, "manual"},
                     {CToolBarCaptureDlg::IDC_AUTO, CFunctionDialog::kModeAuto, "automatic"}};
        for (const auto& m : modes) {
            Pause(1100);   // the panels' guard against double clicks
            ClickButton(modesBar->GetDlgItem(int(m.button)));
            EXPECT_TRUE(WaitUntil([&] { return Pane()->GetCaptureMode() == m.mode; }, 5000)) << m.name;
            CWindowDriver::ProcessEvents(300);
            Shot(Pane(), "workflow_side_capture_", m.name);
            if (Pane()->GetStatusPanel().IsWindowVisible())
                Shot(&Pane()->GetStatusPanel(), "workflow_darkroom_", m.name);
        }
        CDarkRoomStatus& status = Pane()->GetStatusPanel();
        if (status.IsWindowVisible())
            Shot(&status, "workflow_", "11_darkroom_status");
        EXPECT_FALSE(status.GetSummaryText().isEmpty()) << "the darkroom summary";
    }

    // The automatic exposure of a bright gel, one that reaches the camera's
    // full scale in less than the shortest test exposure (120 ms), so the
    // test image is saturated: the user is told so (box 293, the real box on the
    // screen: modal to the main window, on top of it, the main window deaf
    // to clicks, left with Escape) and the test image stays with one image
    // more, the view stopped. (In fluorescence the estimate is taken without
    // the information dialog on this camera.)
    void AutoExposure()
    {
        oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
        ASSERT_NE(camera, nullptr);
        const double faint = camera->SceneBrightness();
        camera->SetSceneBrightness(1.0);
        boxes.PutOnScreen(kSaturatedTestBox);
        oz::test::CModalWatch watch(*Main());
        ASSERT_EQ(Pane()->GetCaptureMode(), CFunctionDialog::kModeAuto);
        CAutoExpoDlg* autoPanel = Pane()->GetAutoExpoPanel();
        ASSERT_NE(autoPanel, nullptr);
        ASSERT_TRUE(autoPanel->IsWindowVisible());
        auto saturatedShown = [this] {
            for (const auto& box : boxes.Shown())
                if (box.textId == kSaturatedTestBox)
                    return true;
            return false;
        };
        Pause(1100);
        ClickButton(&autoPanel->m_btnStart);
        EXPECT_TRUE(WaitUntil(saturatedShown, 30000)) << "the saturated test image" << boxes.Listed();
        EXPECT_TRUE(WaitUntil([&] { return watch.Seen() > 0 && !oz::test::CModalWatch::ModalUp(); }, 20000))
            << "the box is left";
        EXPECT_EQ(watch.Failures(), "") << "the saturated test image box";
        boxes.PutOnScreen(kSaturatedTestBox, false);
        EXPECT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning(); }, 20000)) << "the view stops";
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "workflow_", "12_auto_exposure_saturated");
        camera->SetSceneBrightness(faint);
    }

    // The automatic exposure of a chemiluminescence protocol on a faint
    // scene: the 4x4 binned test image is measured and the information
    // dialog shows the estimate, once. Cancel stops the view with no
    // exposure; Continue takes the exposure at the estimate. The camera
    // streams on while the dialog is up; the dialog comes once all the same.
    void AutoExposureInformation()
    {
        oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
        ASSERT_NE(camera, nullptr);
        CAcqProtocol* protocol = oz::acqview::Protocol();
        ASSERT_NE(protocol, nullptr);
        const int32_t kind = protocol->GetAcquisitionKind();
        // A faint sample, as chemiluminescence is: its test image is binned
        // 4x4 by the camera, and the sums of the black level and of the
        // brightest band stay inside the 12-bit scale.
        camera->SetSceneBrightness(0.015);
        protocol->SetAcquisitionKind(1);
        // Exposed at the test image's binning, as a new chemiluminescence
        // application is: the estimate is a fraction of a second.
        const int32_t sensitivity = protocol->GetExposureSettings()->sensitivity;
        protocol->GetExposureSettings()->sensitivity = 2;
        const auto saturatedBoxes = [this] {
            const auto shown = boxes.Shown();
            return std::count_if(shown.begin(), shown.end(),
                                 [](const auto& box) { return box.textId == kSaturatedTestBox; });
        };
        const auto saturatedBefore = saturatedBoxes();
        std::vector<int32_t> estimates;
        CAutoExpoDlg* autoPanel = Pane()->GetAutoExpoPanel();
        ASSERT_NE(autoPanel, nullptr);
        const struct
        {
            int button;
            const char* name;
        } steps[] = {{IDCANCEL, "13_auto_exposure_information_cancel"},
                     {IDOK, "14_auto_exposure_information_continue"}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const int imagesBefore = Doc()->GetImageCount();
            const int32_t exposureBefore = protocol->GetExposureSettings()->exposureTime;
            bool answered = false;
            answers.Expect<CDlgAutoExpoInfo>([&, this](CDlgAutoExpoInfo& dlg) {
                CWindowDriver::ProcessEvents(300);
                Shot(&dlg, "workflow_", step.name);
                EXPECT_GT(dlg.m_nExposureMs, 0) << "an estimate";
                estimates.push_back(dlg.m_nExposureMs);
                // The test image is the camera's own 4x4 binning.
                EXPECT_EQ(camera->ResolutionOption(), 2);
                if (CImageDoc* test = Doc()->GetCurrentImage(); test && test->GetDib()) {
                    EXPECT_EQ(test->GetDib()->GetWidth(), 340);
                    EXPECT_EQ(test->GetDib()->GetHeight(), 256);
                }
                answered = true;
                CModalAnswers::Press(dlg, step.button);
            });
            Pause(1100);
            ClickButton(&autoPanel->m_btnStart);
            ASSERT_TRUE(WaitUntil([&] { return answered; }, 30000)) << "the information dialog" << boxes.Listed();
            // The darkroom summary while the calculated exposure runs (a short
            // estimate can end before the first look).
            if (step.button == IDOK && WaitUntil([&] { return View()->IsAcquisitionRunning(); }, 5000)) {
                // The view's lighting poll (every 5 s) refreshes the summary.
                CDarkRoomStatus& status = Pane()->GetStatusPanel();
                const QString stopped = status.GetSummaryText();
                WaitUntil([&] { return status.GetSummaryText() != stopped || !View()->IsAcquisitionRunning(); }, 7000);
                CWindowDriver::ProcessEvents(200);
                EXPECT_NE(status.GetSummaryText().indexOf(QStringLiteral("Chemiluminescence")), -1)
                    << status.GetSummaryText().toStdString();
                if (status.IsWindowVisible())
                    Shot(&status, "workflow_darkroom_", "exposing");
            }
            EXPECT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning() && !QApplication::activeModalWidget(); },
                                  30000))
                << "the view stops";
            // Frames go on arriving for a while: the dialog does not come back.
            EXPECT_FALSE(WaitUntil([] { return FindShown<CDlgAutoExpoInfo>() != nullptr; }, 4000))
                << "a second information dialog";
            EXPECT_FALSE(View()->IsAcquisitionRunning());
            if (step.button == IDCANCEL) {
                EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, exposureBefore) << "no time taken";
            } else {
                EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, exposureBefore)
                    << "the protocol's own time comes back after the calculated exposure";
            }
            EXPECT_GE(Doc()->GetImageCount(), imagesBefore);
            CWindowDriver::ProcessEvents(300);
            Shot(Main(), "workflow_", step.button == IDCANCEL ? "15_after_cancel" : "16_after_continue");
        }
        EXPECT_EQ(saturatedBoxes(), saturatedBefore) << "a binned test image is measured, not saturated";
        // The still scene gives the same short estimate every time: its
        // brightest band at 4x4 over the 120 ms test brings 200 ms.
        ASSERT_EQ(estimates.size(), 2u);
        EXPECT_EQ(estimates[0], 200);
        EXPECT_EQ(estimates[1], 200);
        protocol->GetExposureSettings()->sensitivity = sensitivity;
        protocol->SetAcquisitionKind(kind);
        camera->SetSceneBrightness(1.0);
    }

    void Run()
    {
        // The scene holds still (no frame-to-frame noise or sway): the test
        // images, and so the calculated exposures, are the same in every run.
        oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
        ASSERT_NE(camera, nullptr) << "the simulated module camera";
        camera->SetLivingPicture(false);
        ASSERT_TRUE(WaitUntil([&] { return Main() && View() && Frame(); })) << "an image window";
        ASSERT_TRUE(CWindowDriver::Prepare(Main()));
        CWindowDriver::ProcessEvents(500);
        Shot(Pane(), "workflow_side_", "capture");

        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        Shot(Main(), "workflow_", "1_exposed");

        ExposureTimeDialog();
        EditSideAndRotationMenu();
        if (::testing::Test::HasFatalFailure())
            return;
        TextBarAndSymbol();
        if (::testing::Test::HasFatalFailure())
            return;
        SaveAndReadBack();
        if (::testing::Test::HasFatalFailure())
            return;
        AnalyseSide();
        ProcessingSide();
        PublishSide();
        CaptureModesAndDarkroom();
        if (::testing::Test::HasFatalFailure())
            return;
        AutoExposure();
        if (::testing::Test::HasFatalFailure())
            return;
        AutoExposureInformation();
        EXPECT_EQ(answers.Unexpected(), 0);
    }
};

} // namespace

TEST(OzmiraWorkflowSession, EditTextSymbolSaveCaptureModesAndAutoExposure)
{
    oz::test::session::SSessionOptions options;
    options.expectedBoxes = {kSaveAnnotationsBox, kOptimalDisplayBox, kSaturatedTestBox};
    options.answers = {{kSaveAnnotationsBox, IDYES}, {kOptimalDisplayBox, IDYES}};
    oz::test::session::RunSession(
        [](oz::test::session::SSession& s) {
            CWorkflowSession session{s};
            session.Run();
        },
        options);
}
