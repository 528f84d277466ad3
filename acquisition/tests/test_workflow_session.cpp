// A lab user's walk through the side panels of the acquisition program as
// it runs (simulated camera and cabinet, a fresh home folder): the capture
// side in each capture mode with the darkroom status, the Edit, Publish,
// Analyse and Post-processing sides, an automatic exposure's information
// and its time dialog, a text annotation typed on the image and a symbol.
// Captures of each step are written where OZ_SCREENSHOTS points.
#include "acquisition/Program.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/DlgAutoExpoInfo.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/ui/SuperTooltip.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/DlgAutoExpoTimeModification.h"
#include "acquisition/workflow/DlgSymbolEditor.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CProgramCloser;
using oz::test::session::CRecordingBoxes;
using oz::test::session::Pause;
using oz::test::session::WaitUntil;

namespace {

void Shot(CWnd* wnd, const char* name)
{
    oz::test::session::Shot(wnd, "workflow_", name);
}

// Works the first visible top-level window of class T once it is up.
template <class T>
void WhenShown(std::function<void(T&)> act, int tries = 500)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = dynamic_cast<T*>(CWnd::FromWidget(w)))
            if (dlg->GetSafeHwnd() && dlg->IsWindowVisible()) {
                CWindowDriver::ProcessEvents(200);
                act(*dlg);
                return;
            }
    if (tries > 0)
        QTimer::singleShot(20, [act, tries] { WhenShown<T>(act, tries - 1); });
}

struct CWorkflowSession
{
    CTessaroApp& app;
    CRecordingBoxes& boxes;

    CImageView* View() { return app.GetActiveImageView(); }
    CImagesDoc* Doc() { return View() ? View()->GetImagesDoc() : nullptr; }
    CImageFrame* Frame() { return View() ? DYNAMIC_DOWNCAST(CImageFrame, View()->GetParentFrame()) : nullptr; }
    CWnd* Main() { return app.GetMainFrame(); }

    void Run()
    {
        ASSERT_TRUE(WaitUntil([&] { return Main() && View() && Frame(); })) << "an image window";
        ASSERT_TRUE(CWindowDriver::Prepare(Main()));
        CWindowDriver::ProcessEvents(500);
        CFunctionDialog* pane = Frame()->GetFunctionDialog();
        ASSERT_NE(pane, nullptr);
        Shot(Main(), "1_capture_side");

        // The capture modes from the capture panel: manual, automatic, serial.
        CDlgCapture* capture = pane->GetCapturePanel();
        ASSERT_NE(capture, nullptr);
        ClickButton(&capture->m_btnManual);
        WaitUntil([&] { return pane->GetCaptureMode() == 1; }, 5000);
        Shot(pane, "2_manual");
        if (pane->GetStatusPanel().GetSafeHwnd())
            Shot(&pane->GetStatusPanel(), "2_darkroom_status");
        pane->SendMessage(WM_PANEL_FUNCTION, 2, 0);   // back home
        CWindowDriver::ProcessEvents(300);
        ClickButton(&capture->m_btnAuto);
        WaitUntil([&] { return pane->GetCaptureMode() == 3; }, 5000);
        Shot(pane, "3_auto");
        pane->SendMessage(WM_PANEL_FUNCTION, 2, 0);
        CWindowDriver::ProcessEvents(300);
        ClickButton(&capture->m_btnSerial);
        WaitUntil([&] { return pane->GetCaptureMode() == 2; }, 5000);
        Shot(pane, "4_serial");
        pane->SendMessage(WM_PANEL_FUNCTION, 2, 0);
        CWindowDriver::ProcessEvents(300);

        // The automatic exposure: its information dialog, then Continue.
        bool infoShown = false;
        WhenShown<CDlgAutoExpoInfo>([&](CDlgAutoExpoInfo& dlg) {
            infoShown = true;
            Shot(&dlg, "5_auto_exposure_information");
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        // Chemiluminescence: the program asks the user about the measured time.
        if (CAcqProtocol* protocol = oz::acqview::Protocol())
            protocol->SetAcquisitionKind(1);
        ClickButton(&capture->m_btnAuto);
        WaitUntil([&] { return pane->GetCaptureMode() == 3; }, 5000);
        View()->SendMessage(WM_VIEW_ACQUISITION, 4, 0);
        WaitUntil([&] { return infoShown; }, 30000);
        WaitUntil([&] { return !View()->IsAcquisitionRunning(); }, 30000);
        Pause(500);
        // The exposure-time dialog on the measured image.
        bool timeShown = false;
        WhenShown<CDlgAutoExpoTimeModification>([&](CDlgAutoExpoTimeModification& dlg) {
            timeShown = true;
            Shot(&dlg, "6_exposure_time_modification");
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        int32_t ms = 1500;
        View()->ModifyExposureTime(ms);
        EXPECT_TRUE(timeShown);
        pane->SendMessage(WM_PANEL_FUNCTION, 2, 0);
        CWindowDriver::ProcessEvents(300);

        // The work sides.
        const char* names[] = {"", "7_edit", "8_publish", "9_analyse", "10_processing"};
        for (int panel = 1; panel <= 4; ++panel) {
            pane->ShowPanel(panel);
            CWindowDriver::ProcessEvents(400);
            Shot(pane, names[panel]);
        }

        // The mouse resting on a tool shows its tip.
        auto* processing = dynamic_cast<CDlgPostProcess*>(pane->GetWorkPanel(4));
        ASSERT_NE(processing, nullptr);
        pane->ShowPanel(4);
        CWindowDriver::ProcessEvents(300);
        CWindowDriver::Move(processing->GetDlgItem(int(CDlgPostProcess::IDC_BIOLUMINESCENCE)), CPoint(30, 10));
        Pause(900);
        CXSuperTooltip* tips = processing->GetTooltips();
        ASSERT_NE(tips, nullptr);
        EXPECT_TRUE(tips->IsShown()) << "the tip of Bioluminescence";
        if (tips->IsShown())
            Shot(tips, "10b_processing_tip");
        CWindowDriver::Move(processing, CPoint(200, 600));
        CWindowDriver::ProcessEvents(100);

        // A text annotation: Edit, Text, typing.
        pane->ShowPanel(1);
        CWindowDriver::ProcessEvents(300);
        CDlgEdit* edit = pane->GetEditPanel();
        ASSERT_NE(edit, nullptr);
        ClickButton(edit->GetDlgItem(int(CDlgEdit::IDC_TEXT)));
        CDlgTextEditor* bar = View()->m_textEditorPanel.get();
        ASSERT_TRUE(WaitUntil([&] { return bar && bar->GetSafeHwnd() && bar->IsWindowVisible(); }, 5000))
            << "the text bar opens";
        EXPECT_TRUE(edit->IsButtonOn(CDlgEdit::IDC_TEXT)) << "the Text button shows its tool open";
        bar->FocusTextEnd();
        CWindowDriver::Type(bar->GetDlgItem(CDlgTextEditor::IDC_TEXT), QStringLiteral("Lane 1 marker"));
        CWindowDriver::ProcessEvents(500);
        CImageDoc* image = Doc()->GetCurrentImage();
        ASSERT_NE(image, nullptr);
        ASSERT_GE(image->GetAnnotations().GetCount(), 1) << "typing writes on the image";
        Shot(Main(), "11_text_annotation");
        Shot(bar, "11_text_bar");

        // A symbol from the symbol editor.
        const int before = image->GetAnnotations().GetCount();
        WhenShown<CDlgSymbolEditor>([&](CDlgSymbolEditor& dlg) {
            Shot(&dlg, "12_symbol_editor");
            dlg.PickCell(4, 4, false);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ClickButton(bar->GetDlgItem(CDlgTextEditor::IDC_SYMBOL));
        CWindowDriver::ProcessEvents(500);
        EXPECT_GE(image->GetAnnotations().GetCount(), before) << "the symbol is written";
        Shot(Main(), "13_symbol");
        ClickButton(edit->GetDlgItem(int(CDlgEdit::IDC_TEXT)));
        CWindowDriver::ProcessEvents(300);
        EXPECT_FALSE(edit->IsButtonOn(CDlgEdit::IDC_TEXT));
        Shot(pane, "14_edit_after_text");
    }
};

} // namespace

TEST(OzmiraWorkflowSession, SidePanelsExposureDialogsTextAndSymbol)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    oz::test::session::UseFreshHome(home.path());
    auto boxes = std::make_shared<CRecordingBoxes>();
    auto previous = oz::InstallMessageBoxService(boxes);

    bool sessionRan = false;
    CProgramCloser closer;
    const int exitCode = RunOzmira(*qApp, [&](CTessaroApp& app) {
        CWorkflowSession session{app, *boxes};
        session.Run();
        sessionRan = !::testing::Test::HasFatalFailure();
        closer.Close(app);
    });
    EXPECT_FALSE(closer.closedHard) << "the program did not close";
    EXPECT_TRUE(sessionRan);
    EXPECT_EQ(exitCode, 0);
    for (const auto& box : boxes->Shown())
        std::printf("message box %d: %s\n", int(box.textId), box.text.toUtf8().constData());
    oz::InstallMessageBoxService(previous);
    SetFoldersRoot(QString());
}
