// A lab user works the post-processing bars of the acquisition program as it
// runs (simulated camera and cabinet, a fresh home folder): three exposures,
// then from the post-processing side the marker merge, the image
// subtraction and the multiplex composite, each closed with its own Close,
// the marker paste with undo, the spectral unmixing, the bioluminescence
// composite with its palette dialog, then the tools of one image.
// Every chooser is answered through its window; captures of each step are
// written where OZ_SCREENSHOTS points.
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/DlgPP_Unmixing.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgChanelSelection.h"
#include "acquisition/processing/DlgCropImage.h"
#include "acquisition/processing/DlgPPArtifacts.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/processing/tests/DesignBytes.h"
#include "acquisition/ui/KDGrid.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"


#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <functional>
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

void ChooseInList(CDialog& dlg, int id, int row)
{
    auto* list = dynamic_cast<CComboBox*>(dlg.GetDlgItem(id));
    ASSERT_NE(list, nullptr);
    list->SetCurSel(row);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(list->m_hWnd));
    CWindowDriver::ProcessEvents(300);
}

struct CPostProcessSession
{
    CTessaroApp& app;
    CRecordingBoxes& boxes;

    CPostProcessSession(CTessaroApp& program, CRecordingBoxes& shown, CModalAnswers& modals)
        : app(program), boxes(shown), answers(modals)
    {
    }
    CModalAnswers& answers;
    int nextRole = 0;
    std::vector<int> roles;   // the role given to each row clicked (empty: in order)

    CImageView* View() { return app.GetActiveImageView(); }
    CImagesDoc* Doc() { return View() ? View()->GetImagesDoc() : nullptr; }
    CImageFrame* Frame() { return View() ? DYNAMIC_DOWNCAST(CImageFrame, View()->GetParentFrame()) : nullptr; }
    CFrameWnd* Main() { return app.GetMainFrame(); }
    int Count() { return Doc() ? Doc()->GetImageCount() : 0; }

    // The image chooser: the rows clicked in order (each role asked, the
    // next one given), then OK when it is allowed, else Cancel.
    void ChooseRows(std::vector<int> rows, const char* shot)
    {
        answers.Expect<CDlgSelectImageMultiSplitter>([this, rows, shot](CDlgSelectImageMultiSplitter& dlg) {
            nextRole = 0;
            for (int row : rows) {
                RECT cell;
                if (dlg.GetGrid() && dlg.GetGrid()->GetCellRect(row, 0, &cell))
                    CWindowDriver::Click(dlg.GetGrid(), CRect(cell).CenterPoint());
                CWindowDriver::ProcessEvents(100);
            }
            Shot(&dlg, "pp_", shot);
            CModalAnswers::Press(dlg, dlg.IsOkAllowed() ? IDOK : IDCANCEL);
        });
    }

    CDlgPostProcess* Side()
    {
        CFunctionDialog* pane = Frame() ? Frame()->GetFunctionDialog() : nullptr;
        return pane ? dynamic_cast<CDlgPostProcess*>(pane->GetWorkPanel(CFunctionDialog::kPanelPostProcess)) : nullptr;
    }

    void ClickSide(UINT id)
    {
        CDlgPostProcess* side = Side();
        ASSERT_NE(side, nullptr);
        ClickButton(side->GetDlgItem(int(id)));
        CWindowDriver::ProcessEvents(300);
    }

    // Merge (add) or subtraction: marker and signal chosen with the bar's
    // two buttons; the result is added at once and stays when the bar closes.
    void MarkerBar(UINT tool, const char* name)
    {
        const int before = Count();
        ClickSide(tool);
        CDlgPP_MarkerAdd* bar = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (bar = FindShown<CDlgPP_MarkerAdd>()) != nullptr; }, 10000))
            << name << boxes.Listed();
        ChooseRows({before - 3}, name == std::string("2_merge") ? "2a_marker_chooser" : "3a_marker_chooser");
        ClickButton(bar->GetDlgItem(CDlgPP_MarkerAdd::IDC_MARKER_OPEN));
        ASSERT_TRUE(WaitUntil([&] { return answers.AllAnswered(); }, 10000));
        ChooseRows({before - 2}, name == std::string("2_merge") ? "2b_signal_chooser" : "3b_signal_chooser");
        ClickButton(bar->GetDlgItem(CDlgPP_MarkerAdd::IDC_SIGNAL_OPEN));
        ASSERT_TRUE(WaitUntil([&] { return answers.AllAnswered() && bar->GetResultNumber() >= 0; }, 10000))
            << name << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        EXPECT_EQ(Count(), before + 1) << name << ": the result is added once";
        Shot(Main(), "pp_", name);
        Shot(bar, "pp_bar_", name);
        ClickButton(bar->GetDlgItem(CDlgPP_MarkerAdd::IDC_CLOSE));
        EXPECT_TRUE(WaitUntil([&] { return !bar->IsWindowVisible(); }, 5000)) << name << ": the bar closes";
        EXPECT_EQ(Count(), before + 1) << name << ": the result stays";
    }

    void Paste()
    {
        const int n = Count();
        roles = {0, 2};
        ChooseRows({1, 2}, "5a_paste_chooser");
        ClickSide(CDlgPostProcess::IDC_PASTE_MARKER);
        CDlgPP_Multiplex* bar = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            bar = FindShown<CDlgPP_Multiplex>();
            return bar && bar->GetMode() == 2 && bar->GetResultIndex() >= 0;
        }, 10000)) << boxes.Listed();
        roles.clear();
        CWindowDriver::ProcessEvents(500);
        EXPECT_EQ(Count(), n + 1) << "the blot signal's copy";
        ClickButton(bar->GetDlgItem(CDlgPP_Multiplex::IDC_PASTE));
        EXPECT_TRUE(WaitUntil([&] { return bar->IsPasted(); }, 5000)) << "pasted";
        Shot(Main(), "pp_", "5_paste");
        Shot(bar, "pp_bar_", "5_paste");
        ClickButton(bar->GetDlgItem(CDlgPP_Multiplex::IDC_UNDO));
        EXPECT_TRUE(WaitUntil([&] { return !bar->IsPasted(); }, 5000)) << "undone";
        ClickButton(bar->GetDlgItem(CDlgPP_Multiplex::IDC_PASTE));
        EXPECT_TRUE(WaitUntil([&] { return bar->IsPasted(); }, 5000)) << "pasted again";
        ClickButton(bar->GetDlgItem(CDlgPP_Multiplex::IDC_CLOSE));
        EXPECT_TRUE(WaitUntil([&] { return !bar->IsWindowVisible(); }, 5000)) << "OK closes the bar";
        EXPECT_EQ(Count(), n + 1) << "the pasted image stays";
    }

    void Unmix()
    {
        const int n = Count();
        ChooseRows({1, 2, 3}, "6a_unmixing_chooser");
        int made = -1;
        answers.Expect<CDlgPP_Unmixing>([this, &made](CDlgPP_Unmixing& dlg) {
            CModalAnswers::Press(dlg, CDlgPP_Unmixing::IDC_UNMIX);
            CWindowDriver::ProcessEvents(500);
            made = dlg.GetResultDocument().GetImageCount();
            Shot(&dlg, "pp_", "6_unmixing");
            CModalAnswers::Press(dlg, made > 0 ? CDlgPP_Unmixing::IDC_CLOSE : CDlgPP_Unmixing::IDC_CANCEL_BUTTON);
        });
        // The side keeps its unmixing button hidden: the function code it
        // would send reaches the view through the frame.
        Frame()->PostMessage(WM_VIEW_FUNCTION, 17, 0);
        ASSERT_TRUE(WaitUntil([&] { return answers.AllAnswered() && !FindShown<CDlgPP_Unmixing>(); }, 20000))
            << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        // The simulated exposures show one scene: their spectra cannot be
        // told apart, the user is told so (text 828) and cancels; nothing
        // joins the document.
        const auto shown = boxes.Shown();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& box) { return box.textId == 828u; }))
            << "the refusal is said" << boxes.Listed();
        EXPECT_EQ(made, 0);
        EXPECT_EQ(Count(), n) << "a cancelled unmixing adds nothing";
        Shot(Main(), "pp_", "6_after_unmixing");
    }

    // Bioluminescence of the first two exposures (sample, then signal); the
    // signal's palette chosen in the palette dialog: a predefined palette,
    // then back to the user's own design, which comes back byte for byte and
    // leaves no backup of itself behind.
    void Bioluminescence()
    {
        const int n = Count();
        ChooseRows({1, 2}, "15a_bioluminescence_chooser");
        ClickSide(CDlgPostProcess::IDC_BIOLUMINESCENCE);
        CDlgPP_Multiplex* bar = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            bar = FindShown<CDlgPP_Multiplex>();
            return bar && bar->GetMode() == 1 && bar->GetResultIndex() >= 0;
        }, 10000)) << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        EXPECT_EQ(Count(), n + 1) << "the composite";
        CWindowDriver::Click(bar, bar->GetPreviewRect(1).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        CWnd* pseudo = bar->GetDlgItem(CDlgPP_Multiplex::IDC_PSEUDO);
        ASSERT_NE(pseudo, nullptr);
        ASSERT_TRUE(pseudo->IsWindowVisible()) << "the signal's palette button";
        Shot(bar, "pp_bar_", "15_bioluminescence");

        bool walked = false;
        answers.Expect<CDlg_PseudoColor>([this, &walked](CDlg_PseudoColor& dlg) {
            CWindowDriver::ProcessEvents(300);
            Shot(&dlg, "pp_", "15b_palette_opened");
            const QByteArray own = DesignBytes(dlg.GetDesign());
            ChooseInList(dlg, CDlg_PseudoColor::IDC_PRESETS, 2);   // "Red palette"
            EXPECT_EQ(dlg.GetDesign().GetPresetKind(), 2);
            EXPECT_TRUE(QFile::exists(dlg.BackupPath())) << "the user's design is kept aside";
            Shot(&dlg, "pp_", "15c_palette_red");
            Shot(Main(), "pp_", "15c_red_signal");
            ChooseInList(dlg, CDlg_PseudoColor::IDC_PRESETS, 0);   // "Self made"
            EXPECT_EQ(DesignBytes(dlg.GetDesign()), own) << "the user's design comes back as it was";
            EXPECT_FALSE(QFile::exists(dlg.BackupPath())) << "no backup is left behind";
            Shot(&dlg, "pp_", "15d_palette_self_made");
            walked = true;
            CModalAnswers::Press(dlg, IDOK);
        });
        ClickButton(pseudo);
        ASSERT_TRUE(WaitUntil([&] { return answers.AllAnswered() && !FindShown<CDlg_PseudoColor>(); }, 10000))
            << boxes.Listed();
        EXPECT_TRUE(walked);
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "pp_", "15_bioluminescence");
        ClickButton(bar->GetDlgItem(CDlgPP_Multiplex::IDC_CLOSE));
        EXPECT_TRUE(WaitUntil([&] { return !bar->IsWindowVisible(); }, 5000)) << "the bar closes";
        EXPECT_EQ(Count(), n + 1) << "the composite stays";
    }

    // One tool bar of the current image: opened, one change applied, the
    // capture taken, closed with OK or Cancel.
    template <class Bar>
    void ToolBar(CWnd* side, UINT open, const char* name, int apply, int close, const std::function<void(Bar&)>& change = {})
    {
        ASSERT_NE(side, nullptr) << name;
        if (open != 0)
            ClickButton(side->GetDlgItem(int(open)));
        else
            side->SendMessage(WM_COMMAND, CDlgEdit::ID_ROTATE_ANGLE, 0);
        Bar* bar = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (bar = FindShown<Bar>()) != nullptr; }, 10000)) << name << boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        if (change)
            change(*bar);
        if (apply != 0)
            ClickButton(bar->GetDlgItem(apply));
        CWindowDriver::ProcessEvents(800);
        Shot(Main(), "pp_", name);
        Shot(bar, "pp_bar_", name);
        ClickButton(bar->GetDlgItem(close));
        EXPECT_TRUE(WaitUntil([&] { return !FindShown<Bar>(); }, 5000)) << name << ": the bar closes";
        CWindowDriver::ProcessEvents(300);
    }

    void Tools()
    {
        // The tools work on grey images: the user picks the first exposure.
        int grey = 0;
        for (int i = 1; i <= Count() && grey == 0; ++i)
            if (Doc()->GetImage(i)->GetDib() && !Doc()->GetImage(i)->GetDib()->IsColor())
                grey = i;
        ASSERT_NE(grey, 0) << "a grey exposure";
        View()->SelectImage(grey);
        CWindowDriver::ProcessEvents(500);
        Frame()->SendMessage(WM_NAVIGATE, CFunctionDialog::kPanelPostProcess, 0);
        CWindowDriver::ProcessEvents(500);
        const int n = Count();
        ToolBar<CDlgPP_BKRemoval>(Side(), CDlgPostProcess::IDC_SUBTRACT_BACKGROUND, "7_background",
                                  CDlgPP_BKRemoval::IDC_APPLY, CDlgPP_BKRemoval::IDC_OK_BUTTON);
        ToolBar<CDlgPPArtifacts>(Side(), CDlgPostProcess::IDC_ARTIFACTS, "8_artefacts", CDlgPPArtifacts::IDC_APPLY,
                                 CDlgPPArtifacts::IDC_CANCEL_BUTTON);
        ToolBar<CDlgPPArtifacts>(Side(), CDlgPostProcess::IDC_FLAT_FIELD, "9_flat_field", CDlgPPArtifacts::IDC_APPLY,
                                 CDlgPPArtifacts::IDC_OK_BUTTON);

        Frame()->SendMessage(WM_NAVIGATE, CFunctionDialog::kPanelEdit, 0);
        CWindowDriver::ProcessEvents(500);
        CFunctionDialog* pane = Frame()->GetFunctionDialog();
        CWnd* edit = pane ? pane->GetWorkPanel(CFunctionDialog::kPanelEdit) : nullptr;
        ASSERT_NE(edit, nullptr);
        Shot(Main(), "pp_", "10_edit_side");
        ToolBar<CDlgPseudoColor>(edit, CDlgEdit::IDC_PSEUDO_COLOR, "11_pseudo_colour", 0, CDlgPseudoColor::IDC_CLOSE,
                                 [](CDlgPseudoColor& bar) {
                                     auto* list = dynamic_cast<CComboBox*>(bar.GetDlgItem(CDlgPseudoColor::IDC_WAVELENGTH));
                                     ASSERT_NE(list, nullptr);
                                     list->SetCurSel(2);
                                     bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPseudoColor::IDC_WAVELENGTH, CBN_SELCHANGE),
                                                     LPARAM(list->m_hWnd));
                                 });
        ToolBar<CDlgRotAngle>(edit, 0, "12_rotation", CDlgRotAngle::IDC_APPLY, CDlgRotAngle::IDC_CANCEL_BUTTON,
                              [](CDlgRotAngle& bar) {
                                  CWnd* angle = bar.GetDlgItem(CDlgRotAngle::IDC_ANGLE);
                                  ASSERT_NE(angle, nullptr);
                                  angle->SetWindowText(QStringLiteral("15"));
                                  bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgRotAngle::IDC_ANGLE, EN_CHANGE),
                                                  LPARAM(angle->m_hWnd));
                              });
        ToolBar<CDlgCropImage>(edit, CDlgEdit::IDC_CROP, "13_crop", CDlgCropImage::IDC_APPLY,
                               CDlgCropImage::IDC_OK_BUTTON);
        EXPECT_EQ(Count(), n) << "the tools change the current image, they add none";
        Shot(Main(), "pp_", "14_after_tools");
    }

    void Run()
    {
        ASSERT_TRUE(WaitUntil([&] { return Main() && View() && Frame(); })) << "an image window";
        ASSERT_TRUE(CWindowDriver::Prepare(Main()));
        CWindowDriver::ProcessEvents(500);
        // Roles in the order the rows are clicked.
        answers.Always<CDlgChanelSelection>([this](CDlgChanelSelection& dlg) {
            auto* list = dynamic_cast<CComboBox*>(dlg.GetDlgItem(CDlgChanelSelection::IDC_CHANNELS));
            ASSERT_NE(list, nullptr);
            const int role = size_t(nextRole) < roles.size() ? roles[size_t(nextRole)] : nextRole;
            ++nextRole;
            list->SetCurSel(std::min(role, list->GetCount() - 1));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgChanelSelection::IDC_CHANNELS, CBN_SELCHANGE),
                            LPARAM(list->m_hWnd));
        });

        // 1. Three exposures.
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        for (int i = 0; i < 3; ++i)
            oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_GE(Count(), 3);

        // 2. The post-processing side.
        Frame()->SendMessage(WM_NAVIGATE, CFunctionDialog::kPanelPostProcess, 0);
        CWindowDriver::ProcessEvents(500);
        ASSERT_NE(Side(), nullptr);
        ASSERT_TRUE(Side()->IsWindowVisible()) << "the post-processing side";
        Shot(Main(), "pp_", "1_side");

        // 3. Marker merge, then subtraction.
        MarkerBar(CDlgPostProcess::IDC_MERGE_MARKER, "2_merge");
        if (::testing::Test::HasFatalFailure())
            return;
        MarkerBar(CDlgPostProcess::IDC_SUBTRACT_IMAGE, "3_subtraction");
        if (::testing::Test::HasFatalFailure())
            return;

        // 4. Multiplex of the first two exposures (rows 1 and 2: row 0 is the
        // live image), red and green.
        int n = Count();
        ChooseRows({1, 2}, "4a_multiplex_chooser");
        ClickSide(CDlgPostProcess::IDC_MULTIPLEX);
        CDlgPP_Multiplex* multiplex = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (multiplex = FindShown<CDlgPP_Multiplex>()) != nullptr; }, 10000))
            << boxes.Listed();
        EXPECT_TRUE(WaitUntil([&] { return multiplex->GetResultIndex() >= 0; }, 10000)) << "the composite";
        CWindowDriver::ProcessEvents(500);
        EXPECT_EQ(Count(), n + 1);
        Shot(Main(), "pp_", "4_multiplex");
        Shot(multiplex, "pp_bar_", "4_multiplex");
        ClickButton(multiplex->GetDlgItem(CDlgPP_Multiplex::IDC_CLOSE));
        EXPECT_TRUE(WaitUntil([&] { return !multiplex->IsWindowVisible(); }, 5000));

        // 5. Paste of the first exposure (blot marker) into the second (blot
        // signal): the signal's copy joins the document at once; pasted,
        // undone, pasted again and kept with OK.
        Paste();
        if (::testing::Test::HasFatalFailure())
            return;

        // 6. Spectral unmixing of the three exposures.
        Unmix();
        if (::testing::Test::HasFatalFailure())
            return;

        // 7. Bioluminescence with the palette dialog.
        Bioluminescence();
        if (::testing::Test::HasFatalFailure())
            return;

        // 8. The tools of one image: background removal, artefact correction,
        // dynamic flat field, then from the Edit side pseudo colour, rotation
        // and crop.
        Tools();

        // Every image the session made has a name of its own.
        std::vector<QString> names;
        for (int i = 1; i <= Count(); ++i)
            names.push_back(Doc()->GetImage(i)->GetName());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "two images share a name";

        EXPECT_EQ(answers.Unexpected(), 0);
    }
};

} // namespace

TEST(OzmiraPostProcessSession, CompositionsAndToolsOfThreeExposures)
{
    oz::test::session::SSessionOptions options;
    options.answers = {{828, IDOK}};
    oz::test::session::RunSession(
        [](oz::test::session::SSession& s) {
            CPostProcessSession session{s.app, s.boxes, s.modals};
            session.Run();
        },
        options);
}
