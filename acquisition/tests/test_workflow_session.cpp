// A lab user walks the workflow panels of the acquisition program as it runs
// (simulated camera and cabinet, a fresh home folder): the capture modes and
// the darkroom status, an automatic exposure and its information, one
// exposure and the exposure-time modification on its histogram, the Edit
// side (rotation menu with its pictures, brightness slider, Reset list), the
// text bar and its symbol chooser, and a rich tool tip of the
// post-processing side. Every dialog is answered through its window;
// captures of each step are written where OZ_SCREENSHOTS points.
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/SessionScript.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/DarkRoomStatus.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/AutoExpoDlg.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/ui/BitmapSlider.h"
#include "acquisition/ui/SuperTooltip.h"
#include "acquisition/ui/UndoHistory.h"
#include "acquisition/document/DlgAutoExpoInfo.h"
#include "acquisition/workflow/DlgAutoExpoTimeModification.h"
#include "acquisition/workflow/DlgSymbolEditor.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Menu.h"

#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CModalAnswers;
using oz::test::session::CRecordingBoxes;
using oz::test::session::FindShown;
using oz::test::session::Pause;
using oz::test::session::Shot;
using oz::test::session::WaitUntil;

namespace {

struct CWorkflowSession
{
    CTessaroApp& app;
    CRecordingBoxes& boxes;

    CWorkflowSession(CTessaroApp& program, CRecordingBoxes& shown) : app(program), boxes(shown) {}
    CModalAnswers answers;

    CImageView* View() { return app.GetActiveImageView(); }
    CImagesDoc* Doc() { return View() ? View()->GetImagesDoc() : nullptr; }
    CImageFrame* Frame() { return View() ? DYNAMIC_DOWNCAST(CImageFrame, View()->GetParentFrame()) : nullptr; }
    CFunctionDialog* Pane() { return Frame() ? Frame()->GetFunctionDialog() : nullptr; }
    CFrameWnd* Main() { return app.GetMainFrame(); }

    void Navigate(int panel)
    {
        Frame()->SendMessage(WM_NAVIGATE, WPARAM(panel), 0);
        CWindowDriver::ProcessEvents(500);
    }

    // 1. The capture modes from the capture side's buttons, and the darkroom
    // status beside them.
    void CaptureModes()
    {
        CDlgCapture* capture = Pane()->GetCapturePanel();
        ASSERT_NE(capture, nullptr);
        ClickButton(&capture->m_btnManual);
        EXPECT_TRUE(WaitUntil([&] { return Pane()->GetPhotoPanel() && Pane()->GetPhotoPanel()->IsWindowVisible(); },
                              5000));
        Shot(Main(), "wf_", "1_manual");
        ClickButton(&capture->m_btnSerial);
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "wf_", "2_serial");
        ClickButton(&capture->m_btnAuto);
        EXPECT_TRUE(WaitUntil(
            [&] { return Pane()->GetAutoExpoPanel() && Pane()->GetAutoExpoPanel()->IsWindowVisible(); }, 5000));
        Shot(Main(), "wf_", "3_auto");
        CDarkRoomStatus& status = Pane()->GetStatusPanel();
        EXPECT_TRUE(status.IsWindowVisible()) << "the darkroom status";
        Shot(&status, "wf_", "4_darkroom_status");
    }

    // 2. An automatic exposure measures a test image; its information comes
    // up and is cancelled.
    void AutoExposure()
    {
        bool shown = false;
        answers.Expect<CDlgAutoExpoInfo>([&shown](CDlgAutoExpoInfo& dlg) {
            CWindowDriver::ProcessEvents(300);
            shown = true;
            Shot(&dlg, "wf_", "5_auto_exposure_information");
            CModalAnswers::Press(dlg, IDCANCEL);
        });
        CAutoExpoDlg* panel = Pane()->GetAutoExpoPanel();
        ASSERT_NE(panel, nullptr);
        Pause(1100);
        ClickButton(panel->GetDlgItem(CAutoExpoDlg::IDC_START));
        EXPECT_TRUE(WaitUntil([&] { return shown; })) << boxes.Listed();
        EXPECT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning(); }, 20000));
        CWindowDriver::ProcessEvents(500);
    }

    // 3. One exposure, then the exposure-time modification on its
    // histogram: 3 s typed, OK gives 3000 ms.
    void ExposureTime()
    {
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        answers.Expect<CDlgAutoExpoTimeModification>([](CDlgAutoExpoTimeModification& dlg) {
            CWindowDriver::ProcessEvents(300);
            Shot(&dlg, "wf_", "6_exposure_time");
            dlg.SetDlgItemText(CDlgAutoExpoTimeModification::IDC_MINUTES, QStringLiteral("0"));
            dlg.SetDlgItemText(CDlgAutoExpoTimeModification::IDC_SECONDS, QStringLiteral("3"));
            dlg.SetDlgItemText(CDlgAutoExpoTimeModification::IDC_HUNDREDTHS, QStringLiteral("0"));
            CModalAnswers::Press(dlg, IDOK);
        });
        int32_t time = 1000;
        EXPECT_TRUE(View()->ModifyExposureTime(time));
        EXPECT_EQ(time, 3000);
        EXPECT_TRUE(answers.AllAnswered());
    }

    // 4. The Edit side: the rotation menu (captured, then dismissed), the
    // brightness slider applied, the Reset list with that step.
    void EditSide()
    {
        Navigate(CFunctionDialog::kPanelEdit);
        CDlgEdit* edit = Pane()->GetEditPanel();
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->IsWindowVisible()) << "the Edit side";
        Shot(Main(), "wf_", "7_edit_side");

        QImage menu;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&watch, &menu] {
            if (CWnd* popup = CMenu::ActivePopup()) {
                watch.stop();
                menu = CWindowDriver::Capture(popup);
                CWindowDriver::Key(popup, Qt::Key_Escape);
            }
        });
        watch.start();
        ClickButton(edit->GetDlgItem(CDlgEdit::IDC_ROTATION));
        EXPECT_TRUE(WaitUntil([&] { return !menu.isNull(); }, 5000)) << "the rotation menu";
        if (const char* out = std::getenv("OZ_SCREENSHOTS"); out && !menu.isNull())
            menu.save(QString::fromLocal8Bit(out) + QStringLiteral("/wf_8_rotation_menu.png"));

        CImageDoc* image = Doc()->GetCurrentImage();
        ASSERT_NE(image, nullptr);
        const int steps = image->GetOperations().GetCount();
        CBitmapSlider* brightness = edit->GetSlider(CDlgEdit::IDC_BRIGHTNESS);
        ASSERT_NE(brightness, nullptr);
        CRect rc;
        brightness->GetClientRect(&rc);
        const int y = rc.CenterPoint().y;
        CWindowDriver::Press(brightness, CPoint(brightness->Pos2Pixel(50), y));
        CWindowDriver::Move(brightness, CPoint(brightness->Pos2Pixel(75), y));
        CWindowDriver::Release(brightness, CPoint(brightness->Pos2Pixel(75), y));
        EXPECT_TRUE(WaitUntil([&] { return image->GetOperations().GetCount() == steps + 1; }, 10000))
            << "the brightness step";
        Shot(Main(), "wf_", "9_brighter");

        ClickButton(edit->GetDlgItem(CDlgEdit::IDC_RESET));
        EXPECT_TRUE(WaitUntil([&] { return edit->GetHistoryPopup() != nullptr; }, 5000)) << "the Reset list";
        if (CUndoHistoryPopup* history = edit->GetHistoryPopup()) {
            CWindowDriver::ProcessEvents(300);
            EXPECT_EQ(history->m_items.size(), steps + 1);
            Shot(history, "wf_", "10_reset_list");
            history->PostMessage(CUndoHistoryPopup::kCloseMessage, 0, 0);
            EXPECT_TRUE(WaitUntil([&] { return edit->GetHistoryPopup() == nullptr; }, 5000));
        }
    }

    // 5. The text bar from the Edit side, and its symbol chooser.
    void TextAndSymbol()
    {
        CDlgEdit* edit = Pane()->GetEditPanel();
        ClickButton(edit->GetDlgItem(CDlgEdit::IDC_TEXT));
        CDlgTextEditor* text = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (text = FindShown<CDlgTextEditor>()) != nullptr; }, 10000))
            << "the text bar" << boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "wf_", "11_text_bar");
        Shot(text, "wf_", "12_text_bar_only");
        bool chooser = false;
        answers.Expect<CDlgSymbolEditor>([&chooser](CDlgSymbolEditor& dlg) {
            CWindowDriver::ProcessEvents(300);
            chooser = dlg.Fonts().GetStyle() & CBS_OWNERDRAWFIXED;
            Shot(&dlg, "wf_", "13_symbol_chooser");
            CModalAnswers::Press(dlg, IDCANCEL);
        });
        ClickButton(text->GetDlgItem(CDlgTextEditor::IDC_SYMBOL));
        EXPECT_TRUE(WaitUntil([&] { return answers.AllAnswered(); }, 10000)) << "the symbol chooser";
        EXPECT_TRUE(chooser) << "its font list draws its own items";
        ClickButton(edit->GetDlgItem(CDlgEdit::IDC_TEXT));   // closes the text bar
        CWindowDriver::ProcessEvents(300);
    }

    // 6. A rich tool tip: the mouse rests on the merge button of the
    // post-processing side.
    void ToolTip()
    {
        Navigate(CFunctionDialog::kPanelPostProcess);
        auto* side = dynamic_cast<CDlgPostProcess*>(Pane()->GetWorkPanel(CFunctionDialog::kPanelPostProcess));
        ASSERT_NE(side, nullptr);
        ASSERT_NE(side->GetTooltips(), nullptr);
        CWnd* merge = side->GetDlgItem(CDlgPostProcess::IDC_MERGE_MARKER);
        ASSERT_NE(merge, nullptr);
        CRect r;
        merge->GetClientRect(&r);
        CWindowDriver::Move(merge, r.CenterPoint());
        CWindowDriver::Move(merge, r.CenterPoint() + CPoint(1, 1));
        EXPECT_TRUE(WaitUntil([&] { return side->GetTooltips()->IsShown(); }, 5000)) << "the tip after its rest";
        CWindowDriver::ProcessEvents(200);
        Shot(side->GetTooltips(), "wf_", "14_tool_tip");
        Shot(Main(), "wf_", "15_post_side_with_tip");
    }

    void Run()
    {
        ASSERT_TRUE(WaitUntil([&] { return Main() && View() && Frame() && Pane(); })) << "an image window";
        ASSERT_TRUE(CWindowDriver::Prepare(Main()));
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "wf_", "0_start");
        for (void (CWorkflowSession::*step)() : {&CWorkflowSession::CaptureModes, &CWorkflowSession::AutoExposure,
                                                 &CWorkflowSession::ExposureTime, &CWorkflowSession::EditSide,
                                                 &CWorkflowSession::TextAndSymbol, &CWorkflowSession::ToolTip}) {
            (this->*step)();
            if (::testing::Test::HasFatalFailure())
                return;
        }
        EXPECT_EQ(answers.Unexpected(), 0);
    }
};

} // namespace

TEST(OzmiraWorkflowSession, CaptureModesExposureDialogsEditSideTextAndTips)
{
    oz::test::session::RunScript([](CTessaroApp& app, CRecordingBoxes& boxes) {
        CWorkflowSession session{app, boxes};
        session.Run();
    });
}
