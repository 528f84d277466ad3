// The image view's bottom-bar panels (one editing panel at a time, docking
// under the tool bar, the protocol panel coming back after the catalogue)
// and the darkroom kept dark when a view closes with the door open.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/ImageButtonStrip.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "acquisition/hardware/tests/CabinetRig.h"
#include "acquisition/hardware/tests/RecordingHub.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/workflow/DlgEditPublish.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "acquisition/document/tests/ViewTestSupport.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A view on a one-image document inside a plain window.
struct SViewRig
{
    explicit SViewRig(int w, int h, int depth = 8)
    {
        oz::document::Env().frameSize = [](int& fw, int& fh) { fw = 320, fh = 240; };
        doc = new CImagesDoc;
        EXPECT_TRUE(doc->OnNewDocument());
        EXPECT_TRUE(doc->CreateCurrentBlank(320, 240, depth));
        doc->GetImage(1)->SetFrameComplete(1);
        parent = std::make_unique<CWnd>();
        EXPECT_TRUE(parent->CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                                     nullptr, 0));
        view = new CImageView;
        CCreateContext context;
        context.m_pCurrentDoc = doc;
        EXPECT_TRUE(view->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, w, h), parent.get(),
                                 AFX_IDW_PANE_FIRST, &context));
        static_cast<CView*>(view)->OnInitialUpdate();
    }
    ~SViewRig()
    {
        if (parent->GetSafeHwnd())
            parent->DestroyWindow();
    }
    CRect InView(CWnd* wnd) const
    {
        CRect r;
        wnd->GetWindowRect(&r);
        view->ScreenToClient(&r);
        return r;
    }
    std::unique_ptr<CWnd> parent;
    CImagesDoc* doc = nullptr;
    CImageView* view = nullptr;
};

class ImageViewPanelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::test::StartViewTest();
        // An empty catalogue asks for a series to open: cancelled here.
        oz::InstallCommonDialogService(dialogs);
    }
    void TearDown() override
    {
        oz::InstallCommonDialogService(nullptr);
        oz::document::ResetEnv();
        oz::document::ResetViewEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    oz::test::CServiceDoubles doubles;
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
};

bool Visible(const CWnd* wnd)
{
    return CImageView::IsPanelVisible(wnd);
}

} // namespace

TEST_F(ImageViewPanelsTest, EditingPanelsCloseOneAnother)
{
    SViewRig rig(1000, 700);
    CImageView& view = *rig.view;
    view.ToggleTextEditorPanel();
    ASSERT_TRUE(Visible(view.m_textEditorPanel.get()));
    EXPECT_EQ(rig.doc->GetCurrentAnnotationMode(), 1) << "the text editor puts the image in annotation mode";
    EXPECT_TRUE(view.IsToolWindowOpen(false));

    // The publication panel closes the text editor, which ends the annotation mode.
    view.TogglePublishPanel();
    EXPECT_TRUE(Visible(view.m_publishPanel.get()));
    EXPECT_FALSE(view.m_textEditorPanel->GetSafeHwnd()) << "a closed panel has no window";
    EXPECT_EQ(rig.doc->GetCurrentAnnotationMode(), 0);

    // The pseudo-colour panel leaves an open rotation panel open unless told to close it.
    view.ToggleRotationPanel();
    EXPECT_TRUE(Visible(view.m_rotationPanel.get()));
    EXPECT_FALSE(view.m_publishPanel->GetSafeHwnd());
    view.TogglePseudoColorPanel(false);
    EXPECT_TRUE(Visible(view.m_pseudoColorPanel.get()));
    EXPECT_TRUE(Visible(view.m_rotationPanel.get()));
    view.TogglePseudoColorPanel(false);   // closes it
    EXPECT_FALSE(view.m_pseudoColorPanel->GetSafeHwnd());
    view.TogglePseudoColorPanel(true);
    EXPECT_FALSE(view.m_rotationPanel->GetSafeHwnd());

    // The text editor closes the pseudo-colour panel.
    view.ToggleTextEditorPanel();
    EXPECT_FALSE(view.m_pseudoColorPanel->GetSafeHwnd());
    view.CloseTextEditorPanel();
    EXPECT_FALSE(view.IsToolWindowOpen(false));
}

// Save while the text bar is open: the bar closes as its Close does (the
// typed text is already on the image) and the image is saved with it.
TEST_F(ImageViewPanelsTest, SaveWithTheTextBarOpenClosesItAndSavesTheText)
{
    SViewRig rig(1000, 700, 16);
    CImageView& view = *rig.view;
    view.ToggleTextEditorPanel();
    ASSERT_TRUE(Visible(view.m_textEditorPanel.get()));
    view.m_textEditorPanel->SetText(QStringLiteral("lane 1"));
    view.SendMessage(WM_VIEW_PROCESSING, 18, 27);
    ASSERT_EQ(rig.doc->GetCurrentImage()->GetAnnotations().GetCount(), 1);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("annotated.tif"));
    dialogs->ChooseFile(path, 2);
    doubles.boxes->Answer(374, IDYES);
    view.SendMessage(WM_VIEW_COMMAND, 1, 0);
    EXPECT_EQ(dialogs->fileRequests.size(), 1u) << "the save asked for its file";
    EXPECT_FALSE(Visible(view.m_textEditorPanel.get())) << "the bar closed";
    EXPECT_EQ(rig.doc->GetCurrentAnnotationMode(), 0);
    ASSERT_TRUE(QFileInfo::exists(path));
    CImageDoc fromFile(QString(), false);
    bool paletteLoaded = false;
    ASSERT_TRUE(fromFile.OpenFile(path, paletteLoaded));
    ASSERT_EQ(fromFile.GetAnnotations().GetCount(), 1);
    EXPECT_EQ(fromFile.GetAnnotations().GetAt(0)->GetText(), QStringLiteral("lane 1"));
}

TEST_F(ImageViewPanelsTest, APanelDocksAlongTheBottomUnderTheToolBar)
{
    SViewRig rig(1000, 600);
    CImageView& view = *rig.view;
    view.TogglePublishPanel();
    CWnd* panel = view.m_publishPanel.get();
    ASSERT_TRUE(Visible(panel));
    const CRect docked = rig.InView(panel);
    EXPECT_EQ(docked.left, 0);
    EXPECT_EQ(docked.bottom, 600);
    EXPECT_EQ(docked.Width(), 1000);
    // The tool bar sits directly above it, the image control above the tool bar.
    const CRect bar = rig.InView(view.GetToolbarPanel());
    EXPECT_EQ(bar.bottom, docked.top);
    const CRect control = rig.InView(view.GetImageControl());
    EXPECT_LE(control.bottom, bar.top - 5);
    // Closed: the tool bar goes back to the bottom.
    view.TogglePublishPanel();
    EXPECT_EQ(rig.InView(view.GetToolbarPanel()).bottom, 600);
}

TEST_F(ImageViewPanelsTest, ClosingTheCatalogueBringsBackAPendingProtocolPanel)
{
    SViewRig rig(1000, 700);
    CImageView& view = *rig.view;
    view.ToggleProtocolPanel(-1, false);
    ASSERT_TRUE(Visible(view.m_protocolPanel.get()));
    // The catalogue takes its place; the protocol panel waits.
    view.m_protocolPanel->ShowWindow(SW_HIDE);
    view.m_protocolPanelPending = 1;
    view.ToggleCataloguePanel(2);
    ASSERT_TRUE(Visible(view.m_cataloguePanel.get()));
    view.ToggleCataloguePanel(2);
    EXPECT_FALSE(view.m_cataloguePanel->GetSafeHwnd());
    EXPECT_TRUE(Visible(view.m_protocolPanel.get())) << "shown again";
    EXPECT_EQ(view.m_protocolPanelPending, 0);
    // Toggled again: its settings go to the protocol and the window goes.
    view.ToggleProtocolPanel(-1, false);
    EXPECT_FALSE(view.m_protocolPanel->GetSafeHwnd());
}

namespace {

class ImageViewDarkroomTest : public CabinetTest
{
protected:
    void SetUp() override
    {
        CabinetTest::SetUp();
        oz::test::StartViewTest();
        // Firmware 4: the lighting flag reads back as it was set.
        cabinet = AddCabinet({4, 30, 'a'});
        carte = std::make_unique<CCarte>(&hub);
        oz::document::ViewEnv().carte = [this] { return carte.get(); };
        // The darkroom light on in the cabinet.
        ASSERT_TRUE(carte->ConnectController());
        carte->SwitchLighting(true, 0);
        ASSERT_TRUE(carte->SetEpiLight(false, false, false, false, 0));
        ASSERT_TRUE(LightOn());
    }
    void TearDown() override
    {
        oz::document::ResetEnv();
        oz::document::ResetViewEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        carte.reset();
        CabinetTest::TearDown();
    }
    // The lighting flag as the cabinet holds it.
    bool LightOn()
    {
        bool on = false;
        return carte->RefreshLightingState(0) && carte->QueryLightingFlag(on) && on;
    }
    oz::test::CServiceDoubles doubles;
    CRecordingHub hub;
    std::unique_ptr<CCarte> carte;
};

} // namespace

TEST_F(ImageViewDarkroomTest, ClosingTheViewWithTheDoorOpenSwitchesTheLightOff)
{
    {
        SViewRig closed(800, 600);
    }
    EXPECT_TRUE(LightOn()) << "door closed: the light stays as it is";

    cabinet->doorOpen = true;
    {
        SViewRig open(800, 600);
    }
    cabinet->doorOpen = false;
    EXPECT_FALSE(LightOn());
    bool on = false, a = true, b = true, high = false;
    ASSERT_TRUE(carte->GetEpiLightState(on, a, b, high));
    EXPECT_TRUE(on);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(high);
}

// The series catalogue and the rotation bar open together: each panel keeps
// its own height, stacked from the bottom, and the tool bar stays whole above
// them, so a click on its Autofit button where the user sees it acts.
TEST_F(ImageViewPanelsTest, StackedBottomPanelsLeaveTheToolBarWholeAndClickable)
{
    SViewRig rig(1000, 700);
    CImageView& view = *rig.view;
    view.ToggleCataloguePanel(2);
    ASSERT_TRUE(Visible(view.m_cataloguePanel.get()));
    view.ToggleRotationPanel();
    ASSERT_TRUE(Visible(view.m_rotationPanel.get()));
    ASSERT_TRUE(Visible(view.m_cataloguePanel.get()));
    oz::test::CWindowDriver::ProcessEvents(100);

    const CRect catalogue = rig.InView(view.m_cataloguePanel.get());
    const CRect rotation = rig.InView(view.m_rotationPanel.get());
    const CRect bar = rig.InView(view.GetToolbarPanel());
    EXPECT_EQ(catalogue.bottom, 700);
    EXPECT_EQ(rotation.bottom, catalogue.top) << "the rotation bar stands on the catalogue";
    EXPECT_EQ(bar.bottom, rotation.top) << "the tool bar stands on both";
    EXPECT_LE(rig.InView(view.GetImageControl()).bottom, bar.top);

    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(rig.parent.get()));
    CWnd* autofit = view.GetToolbarPanel()->GetDlgItem(CDlgToolbarView::IDC_AUTOFIT);
    ASSERT_NE(autofit, nullptr);
    const bool fitBefore = view.GetImageControl()->IsFitToWindow();
    const CPoint centre = rig.InView(autofit).CenterPoint();
    oz::test::CWindowDriver::Click(&view, centre);
    oz::test::CWindowDriver::ProcessEvents(200);
    EXPECT_NE(view.GetImageControl()->IsFitToWindow(), fitBefore) << "the Autofit button took the click";
}

namespace {

// Answers the close-all question Yes and each save question No, noting
// whether the view still showed its picture while the save question was up.
class CCloseAllBoxes : public oz::IMessageBoxService
{
public:
    explicit CCloseAllBoxes(CImageView& view) : m_view(view) {}
    int Show(const oz::CMessageBoxRequest& box) override
    {
        shown.push_back(box.textId);
        if (box.textId == 221) {
            pictureDuringSaveQuestion.push_back(m_view.GetImageControl()->GetImage() != nullptr);
            return IDNO;
        }
        return IDYES;
    }
    std::vector<UINT> shown;
    std::vector<bool> pictureDuringSaveQuestion;

private:
    CImageView& m_view;
};

} // namespace

// The strip's close-all with the text bar open: the bar closes, each changed
// image is asked about while the view still shows it, and all but the first
// image go.
// Close-all asks about each changed image while the view still shows it;
// while an editing bar is open it waits (the bar's work is not yet on the
// image), asking nothing and closing nothing.
TEST_F(ImageViewPanelsTest, CloseAllAsksWhileThePictureStaysAndWaitsForAnOpenBar)
{
    for (const bool barOpen : {true, false}) {
        SCOPED_TRACE(barOpen ? "text bar open" : "no bar");
        SViewRig rig(1000, 700);
        CImageView& view = *rig.view;
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(rig.doc->AddImageCopy(*rig.doc->GetImage(1), true, true, false, false));
        view.FillImageButtons();
        for (int n = 2; n <= 3; ++n)
            rig.doc->GetImage(n)->SetModified(1);
        ASSERT_EQ(rig.doc->GetImageCount(), 3);
        if (barOpen) {
            view.ToggleTextEditorPanel();
            ASSERT_TRUE(Visible(view.m_textEditorPanel.get()));
        }
        auto boxes = std::make_shared<CCloseAllBoxes>(view);
        const auto previous = oz::InstallMessageBoxService(boxes);

        ASSERT_TRUE(oz::test::CWindowDriver::Prepare(rig.parent.get()));
        CWnd* closeAll = view.m_buttonStrip->GetButton(4);
        ASSERT_NE(closeAll, nullptr);
        CRect r;
        closeAll->GetClientRect(&r);
        oz::test::CWindowDriver::Click(closeAll, r.CenterPoint());
        oz::test::CWindowDriver::ProcessEvents(200);
        oz::InstallMessageBoxService(previous);

        if (barOpen) {
            EXPECT_EQ(rig.doc->GetImageCount(), 3) << "nothing closed while the bar is open";
            EXPECT_TRUE(boxes->shown.empty()) << "nothing asked";
            EXPECT_TRUE(Visible(view.m_textEditorPanel.get()));
            continue;
        }
        EXPECT_EQ(rig.doc->GetImageCount(), 1) << "close-all closed the images";
        EXPECT_EQ(std::count(boxes->shown.begin(), boxes->shown.end(), 221u), 2) << "asked about each changed image";
        EXPECT_EQ(boxes->pictureDuringSaveQuestion, (std::vector<bool>{true, true})) << "the view kept its picture";
    }
}
