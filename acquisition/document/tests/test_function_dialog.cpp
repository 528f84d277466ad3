// The function pane of an image window: the capture side and its tool bar,
// the function codes, the panels that the view's acquisition reaches, the
// darkroom status panel, and a picture of the window.
#include "AcquisitionRig.h"
#include "acquisition/protocols/store/DlgPlexaStudio.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/DarkRoomStatus.h"
#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/hardware/AutoPosNEgDlg.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/processing/DlgPPArtifacts.h"
#include "acquisition/hardware/DlgTovixConnection.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/workflow/DlgEditPublish.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgCropImage.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/hardware/AutoExpoDlg.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/hardware/VideoDlg.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "acquisition/hardware/ZoomCtrlDlg.h"
#include "acquisition/ui/SuperTooltip.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/protocols/editor/ProtocolEditing.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/MessageRecorder.h"
#include "platform/texts/StringTable.h"
#include "platform/testing/WindowDriver.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace acqtest;

namespace {

class FunctionDialogTest : public AcquisitionRig
{
protected:
    void SetUp() override
    {
        // The program's texts, from the source tree.
        const char* source = std::getenv("OZ_SOURCE_DIR");
        texts = std::make_shared<oz::CStringTable>();
        texts->Load(QString::fromLocal8Bit(source ? source : ".") + "/resources/texts/ozmira.ENU.texts");
        oz::toolkit::Env().loadText = [table = texts](uint32_t n) { return table->Text(n); };
    }
    void TearDown() override
    {
        AcquisitionRig::TearDown();
        oz::toolkit::ResetEnv();
        oz::document::ResetFunctionPanelEnv();
        oz::document::ResetModesEnv();
        PanelHost().SetMultipleImaging(false);
        carte.reset();
        if (bridge)
            usbbridge::InstallBridge(previous);   // the bridge before ours, none included
    }
    // An image window; with a cabinet its controller has a lighting board
    // and a motorised lens.
    // makeOwn: a facade of the test's own, made once the cabinet is attached.
    void Open(bool camera = true, bool cabinet = false, std::function<std::unique_ptr<CCarte>()> makeOwn = {})
    {
        if (cabinet) {
            bridge = std::make_shared<simcabinet::CSimUsbBridge>();
            previous = usbbridge::InstallBridge(bridge);
            sim = std::make_shared<simcabinet::CSimCabinet>(simcabinet::SFirmware{5, 10, 'a'});
            sim->status[2] = 0x88;   // motorised lens
            sim->status[11] = 5;     // lighting board
            bridge->Attach(sim);
        }
        Build(std::string(), camera, makeOwn ? makeOwn() : nullptr);
        host.view = view;   // the pane's hooks ask for the active view
        oz::document::InstallFunctionPanelHooks();
        auto* frame = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
        ASSERT_NE(frame, nullptr);
        pane = frame->GetFunctionDialog();
        ASSERT_NE(pane, nullptr);
    }
    void Code(WPARAM code, LPARAM sub = 0) { pane->SendMessage(WM_PANEL_FUNCTION, code, sub); }
    static bool Shown(const CWnd* wnd) { return wnd && wnd->GetSafeHwnd() && wnd->IsWindowVisible(); }
    static void Pump() { oz::test::CWindowDriver::ProcessEvents(20); }
    void ClickCentre(CWnd& wnd)
    {
        CRect rc;
        wnd.GetClientRect(&rc);
        oz::test::CWindowDriver::Click(&wnd, rc.CenterPoint());
        Pump();
    }
    void Screenshot(const QString& name)
    {
        const QByteArray dir = qgetenv("OZ_SCREENSHOTS");
        if (!dir.isEmpty())
            oz::test::CWindowDriver::SaveCapture(main, QDir(QString::fromLocal8Bit(dir)).filePath(name));
    }

    std::shared_ptr<oz::CStringTable> texts;
    CFunctionDialog* pane = nullptr;
    std::shared_ptr<simcabinet::CSimUsbBridge> bridge;
    std::shared_ptr<usbbridge::CUsbBridge> previous;
    std::shared_ptr<simcabinet::CSimCabinet> sim;
};

} // namespace

TEST_F(FunctionDialogTest, OpensOnTheCaptureSideWithACameraAndOnEditWithout)
{
    Open(true);
    EXPECT_EQ(pane->m_nCurrentPanel, 0);
    EXPECT_EQ(pane->GetCaptureMode(), 0);
    EXPECT_TRUE(Shown(pane->GetHomeBanner()));
    EXPECT_TRUE(Shown(pane->GetCapturePanel()));
    EXPECT_FALSE(Shown(pane->GetPhotoPanel()));
    EXPECT_FALSE(Shown(pane->GetEditPanel()));
    CToolBarCaptureDlg* bar = pane->GetToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(Shown(bar));
    EXPECT_FALSE(Shown(&bar->Button(0))) << "the home button stays hidden";
    for (int i = 1; i < CToolBarCaptureDlg::kButtonCount; ++i)
        EXPECT_TRUE(Shown(&bar->Button(i))) << i;
    // Auto, Manual, Serial and the store side by side from x = 1, bottoms on the bar's bottom.
    CRect barClient;
    bar->GetClientRect(&barClient);
    int x = 1;
    for (int i = 1; i < CToolBarCaptureDlg::kButtonCount; ++i) {
        CRect rc;
        bar->Button(i).GetWindowRect(&rc);
        bar->ScreenToClient(&rc);
        EXPECT_EQ(rc.left, x) << i;
        EXPECT_EQ(rc.bottom, barClient.bottom) << i;
        x = rc.right;
    }
    // The tool bar lies along the pane's bottom.
    CRect client, barRect;
    pane->GetClientRect(&client);
    bar->GetWindowRect(&barRect);
    pane->ScreenToClient(&barRect);
    EXPECT_EQ(barRect.bottom, client.bottom);
    EXPECT_EQ(barRect.Width(), client.Width());
    Screenshot(QStringLiteral("function_pane_capture.png"));

    // Every button has its tip; a click on the tip over Serial acts as on Serial.
    CDlgCapture* capture = pane->GetCapturePanel();
    ASSERT_NE(capture->GetTooltips(), nullptr);
    for (CButtonST* button : {&capture->m_btnAuto, &capture->m_btnManual, &capture->m_btnSerial})
        EXPECT_TRUE(capture->GetTooltips()->HasTool(button));
    CRect serial;
    capture->m_btnSerial.GetWindowRect(&serial);
    capture->SendMessage(CXSuperTooltip::WM_TOOLTIP_CLICK, WPARAM(serial.CenterPoint().x), LPARAM(serial.CenterPoint().y));
    Pump();
    EXPECT_EQ(pane->GetCaptureMode(), 2);
}

TEST_F(FunctionDialogTest, WithoutACameraTheEditSideOpensAndOnlyTheNetworkEntryIsOffered)
{
    Open(false);
    EXPECT_EQ(pane->m_nCurrentPanel, 1);
    EXPECT_TRUE(Shown(pane->GetEditPanel()));
    EXPECT_FALSE(Shown(pane->GetCapturePanel()));
    for (int i = 0; i < CToolBarCaptureDlg::kButtonCount; ++i)
        EXPECT_FALSE(Shown(&pane->GetToolBar()->Button(i))) << "no tool bar button without a camera";
    ASSERT_TRUE(pane->ShowPanel(0));
    CDlgCapture* capture = pane->GetCapturePanel();
    EXPECT_TRUE(Shown(capture));
    EXPECT_FALSE(Shown(&capture->m_btnAuto));
    EXPECT_FALSE(Shown(&capture->m_btnSerial));
    EXPECT_TRUE(Shown(&capture->m_btnManual));
    EXPECT_EQ(capture->m_btnManual.GetWindowText(), oz::toolkit::LoadText(454));
    EXPECT_FALSE(capture->HasCameraHints());
    ASSERT_NE(capture->GetTooltips(), nullptr);
    EXPECT_TRUE(capture->GetTooltips()->HasTool(&capture->m_btnManual));
    EXPECT_FALSE(capture->GetTooltips()->HasTool(&capture->m_btnAuto)) << "no camera at creation: no tip, for good";
    EXPECT_FALSE(capture->GetTooltips()->HasTool(&capture->m_btnSerial));
    // Without a camera the Auto and Serial clicks send nothing, Manual the network entry.
    EXPECT_EQ(CDlgCapture::CodeOf(CDlgCapture::IDC_AUTO, false), 0u);
    EXPECT_EQ(CDlgCapture::CodeOf(CDlgCapture::IDC_MANUAL, false), 25u);
    EXPECT_EQ(CDlgCapture::CodeOf(CDlgCapture::IDC_SERIAL, false), 0u);
}

TEST_F(FunctionDialogTest, ToolBarAndCapturePanelChooseTheModePanel)
{
    Open(true);
    struct Row
    {
        bool toolBar;   // a tool bar button, else a capture panel button
        UINT id;
        uint8_t mode;
        QString title;
    };
    const Row rows[] = {
        {true, CToolBarCaptureDlg::IDC_MANUAL, 1, QStringLiteral("   Manual exposure")},
        {true, CToolBarCaptureDlg::IDC_AUTO, 3, QStringLiteral("   Auto exposure")},
        {true, CToolBarCaptureDlg::IDC_SERIAL, 2, QStringLiteral("   Serial exposure")},
        {false, CDlgCapture::IDC_AUTO, 3, QStringLiteral("   Auto exposure")},
        {false, CDlgCapture::IDC_MANUAL, 1, QStringLiteral("   Manual exposure")},
        {false, CDlgCapture::IDC_SERIAL, 2, QStringLiteral("   Serial exposure")},
    };
    for (const Row& row : rows) {
        Code(2);   // home: back to the capture panel
        ASSERT_EQ(pane->GetCaptureMode(), 0);
        ASSERT_TRUE(Shown(pane->GetCapturePanel()));
        CWnd* owner = row.toolBar ? static_cast<CWnd*>(pane->GetToolBar()) : pane->GetCapturePanel();
        CWnd* button = owner->GetDlgItem(int(row.id));
        ASSERT_NE(button, nullptr);
        ClickCentre(*button);
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_EQ(pane->GetCaptureMode(), row.mode);
        EXPECT_EQ(pane->m_nCurrentPanel, 0);
        EXPECT_EQ(Shown(pane->GetPhotoPanel()), row.mode == 1);
        EXPECT_EQ(Shown(pane->GetVideoPanel()), row.mode == 2);
        EXPECT_EQ(Shown(pane->GetAutoExpoPanel()), row.mode == 3);
        EXPECT_FALSE(Shown(pane->GetCapturePanel()));
        EXPECT_EQ(pane->GetHomeBanner()->m_btnTitle.GetWindowText(), row.title);
        EXPECT_EQ(pane->GetToolBar()->GetMode(), row.mode);
        // The mode panel sits under the application panel, which sits under the
        // banner; the lens panel (when made) under it.
        CRect banner, modePanel;
        pane->GetHomeBanner()->GetWindowRect(&banner);
        CWnd* shown = row.mode == 1 ? static_cast<CWnd*>(pane->GetPhotoPanel())
                      : row.mode == 2 ? static_cast<CWnd*>(pane->GetVideoPanel())
                                      : static_cast<CWnd*>(pane->GetAutoExpoPanel());
        shown->GetWindowRect(&modePanel);
        CRect application;
        pane->GetProtocolPanel()->GetWindowRect(&application);
        EXPECT_EQ(application.top, banner.bottom);
        EXPECT_EQ(modePanel.top, application.bottom);
    }
    // The control form's exposure button group follows a mode choice.
    EXPECT_EQ(DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive())->GetControlForm()->GetHighlightedButton(),
              UINT(CImageControlForm::IDC_EXPOSURE));
}

TEST_F(FunctionDialogTest, BusyAndMultipleImagingRefuseTheCaptureCodes)
{
    Open(true);
    Code(3);
    ASSERT_EQ(pane->GetCaptureMode(), 1);
    // Live preview runs: no capture code changes anything.
    Command(0);
    ASSERT_EQ(Mode(), 0);
    // A refusal does not lay the pane out either: a tool bar moved away stays.
    CToolBarCaptureDlg* bar = pane->GetToolBar();
    ASSERT_NE(bar, nullptr);
    CRect placed;
    bar->GetWindowRect(&placed);
    pane->ScreenToClient(&placed);
    bar->MoveWindow(0, 0, placed.Width(), placed.Height());
    const auto barTop = [&] {
        CRect r;
        bar->GetWindowRect(&r);
        pane->ScreenToClient(&r);
        return r.top;
    };
    for (WPARAM code : {2, 3, 4, 5, 26}) {
        Code(code);
        EXPECT_EQ(pane->GetCaptureMode(), 1) << code;
        EXPECT_TRUE(Shown(pane->GetPhotoPanel())) << code;
        EXPECT_EQ(barTop(), 0) << "no layout after refused code " << code;
    }
    Code(24);
    EXPECT_EQ(barTop(), placed.top) << "code 24 lays the pane out";
    Command(0);   // live preview stops
    ASSERT_EQ(Mode(), 5);
    // Serial exposure is refused while a multiple-imaging protocol is in use.
    PanelHost().SetMultipleImaging(true);
    Code(5);
    EXPECT_EQ(pane->GetCaptureMode(), 1);
    PanelHost().SetMultipleImaging(false);
    // Codes without a meaning only lay the pane out again.
    for (WPARAM code : {24, 27, 99}) {
        Code(code);
        EXPECT_EQ(pane->GetCaptureMode(), 1) << code;
        EXPECT_EQ(pane->m_nCurrentPanel, 0) << code;
    }
}

// The tool codes pass through the pane and the frame to the view, which
// opens the tool of each; sending the code again closes it.
TEST_F(FunctionDialogTest, ToolCodesOpenTheirToolInTheView)
{
    Open(true);
    doc->GetImage(1)->SetFrameComplete(1);
    // The catalogue's file question is answered "cancel".
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::CScopedService<oz::ICommonDialogService> scope(dialogs);
    const struct
    {
        WPARAM code;
        std::function<CWnd*()> tool;
    } tools[] = {
        {6, [&]() -> CWnd* { return view->m_protocolPanel.get(); }},
        {7, [&]() -> CWnd* { return view->m_textEditorPanel.get(); }},
        {8, [&]() -> CWnd* { return view->m_cropPanel.get(); }},
        {9, [&]() -> CWnd* { return view->m_pseudoColorPanel.get(); }},
        {10, [&]() -> CWnd* { return view->m_publishPanel.get(); }},
        {11, [&]() -> CWnd* { return view->m_cataloguePanel.get(); }},
        {12, [&]() -> CWnd* { return view->m_markerPanel.get(); }},
        {13, [&]() -> CWnd* { return view->m_multiplexPanel1.get(); }},
        {14, [&]() -> CWnd* { return view->m_multiplexPanel2.get(); }},
        {15, [&]() -> CWnd* { return view->m_backgroundPanel.get(); }},
        {16, [&]() -> CWnd* { return view->m_markerPanel2.get(); }},
        {18, [&]() -> CWnd* { return view->m_multiplexPanel3.get(); }},
        {21, [&]() -> CWnd* { return view->m_artifactsPanel2.get(); }},
        {22, [&]() -> CWnd* { return view->m_artifactsPanel1.get(); }},
        {23, [&]() -> CWnd* { return view->m_rotationPanel.get(); }},
        {25, [&]() -> CWnd* { return view->m_tovixPanel.get(); }},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(int(t.code));
        // No multiple-imaging run left images: the multiplex panels open
        // straight away instead of asking for them first.
        view->m_metaImagesTaken = 0;
        Code(t.code);
        Pump();
        EXPECT_TRUE(CImageView::IsPanelVisible(t.tool()));
        if (t.code == 8) {
            view->ToggleCropPanel(true);   // a second code 8 would crop
        } else {
            Code(t.code);
            Pump();
        }
        EXPECT_FALSE(CImageView::IsPanelVisible(t.tool()));
    }
    // Codes without a tool open none.
    for (WPARAM code : {24, 27}) {
        Code(code);
        Pump();
        EXPECT_FALSE(view->IsToolWindowOpen(true)) << code;
    }
}

TEST_F(FunctionDialogTest, TheStoreRemembersTheModeThatRestoringBringsBack)
{
    Open(true);
    // What the pane shows while the store's window is open, checked from inside it.
    std::function<void()> whileOpen;
    int opened = 0;
    oz::document::ViewEnv().runStore = [&](CDialog&) {
        ++opened;
        if (whileOpen)
            whileOpen();
        return IDCANCEL;
    };
    // From no mode: the saved mode stays 0 and closing the store shows the capture buttons again.
    CDlgCapture* capture = pane->GetCapturePanel();
    whileOpen = [&] {
        EXPECT_EQ(pane->GetCaptureMode(), 4);
        EXPECT_EQ(pane->GetSavedCaptureMode(), 0);
        EXPECT_TRUE(Shown(capture));
        EXPECT_FALSE(Shown(&capture->m_btnManual)) << "the capture buttons hide while the store is open";
        EXPECT_FALSE(Shown(pane->GetZoomControl()));
        EXPECT_EQ(pane->GetHomeBanner()->m_btnTitle.GetWindowText(), QString());
        EXPECT_EQ(pane->GetToolBar()->GetMode(), 4);
    };
    Code(26);
    Pump();   // the view opens the store after the pane's message
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(pane->GetCaptureMode(), 0);
    EXPECT_TRUE(Shown(&capture->m_btnManual));
    // From the automatic mode: closing the store shows the automatic-exposure panel again.
    Code(4);
    whileOpen = [&] {
        EXPECT_EQ(pane->GetSavedCaptureMode(), 3);
        EXPECT_FALSE(Shown(pane->GetAutoExpoPanel()));
    };
    Code(26);
    Pump();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(pane->GetCaptureMode(), 3);
    EXPECT_TRUE(Shown(pane->GetAutoExpoPanel()));
    Pump();
}

TEST_F(FunctionDialogTest, TheStoreCoversTheImageAreaAndOnAWideWindowReachesItsRightEdge)
{
    Open(true);
    CRect given;
    oz::document::ViewEnv().runStore = [&](CDialog& d) {
        given = static_cast<CDlgPlexaStudio&>(d).GetImageRect();
        return IDCANCEL;
    };
    for (int width : {1000, 1700}) {
        SCOPED_TRACE(width);
        main->MoveWindow(0, 0, width, 1000);
        if (CMDIChildWnd* child = main->MDIGetActive())
            child->MDIMaximize();
        Pump();
        CRect area;
        view->GetThreeDViewRect(&area, true);
        view->ClientToScreen(&area);
        CRect frame;
        main->GetWindowRect(&frame);
        Code(26);
        Pump();
        EXPECT_EQ(given.left, area.left);
        EXPECT_EQ(given.top, area.top);
        EXPECT_EQ(given.bottom, area.bottom);
        if (width > 1200 && area.Width() > 1100) {
            EXPECT_EQ(given.right, frame.right) << "widened to the main window's right edge";
        } else {
            EXPECT_EQ(given.right, area.right);
        }
        if (width == 1700) {
            EXPECT_GT(area.Width(), 1100) << "the wide case is reached";
        }
    }
}

TEST_F(FunctionDialogTest, ToolCodesReachTheViewAndTheCatalogueStaysOnceAfterANewImage)
{
    Open(true);
    bool imageJustAdded = false;
    oz::document::FunctionPanelEnv().takeImageJustAdded = [&imageJustAdded] {
        const bool was = imageJustAdded;
        imageJustAdded = false;
        return was;
    };
    Code(5);
    // The catalogue of the series opens (its file question answered "cancel").
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::CScopedService<oz::ICommonDialogService> scope(dialogs);
    view->ToggleCataloguePanel(2);
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_cataloguePanel.get()));
    // An image was just added: the catalogue survives one change of side.
    imageJustAdded = true;
    EXPECT_TRUE(pane->ShowPanel(2));
    EXPECT_TRUE(CImageView::IsPanelVisible(view->m_cataloguePanel.get()));
    EXPECT_FALSE(imageJustAdded) << "the flag is taken";
    EXPECT_TRUE(pane->ShowPanel(1));
    EXPECT_FALSE(CImageView::IsPanelVisible(view->m_cataloguePanel.get()));
    EXPECT_TRUE(Shown(pane->GetEditPanel()));
    EXPECT_FALSE(Shown(pane->GetVideoPanel()));
    EXPECT_TRUE(Shown(pane->GetToolBar())) << "the tool bar stays on every side";
}

TEST_F(FunctionDialogTest, TheViewsModeProgressAndCountdownReachThePanelShown)
{
    Open(true);
    Code(3);
    CPhotoDlg* photo = pane->GetPhotoPanel();
    ASSERT_TRUE(Shown(photo));
    EXPECT_EQ(oz::document::AcquisitionEnv().panelMode(), 1);
    EXPECT_EQ(oz::document::AcquisitionEnv().acquisitionPanel(), 1);

    // Live preview: the panel's time title hides (mode 0), and comes back when stopped.
    Command(0);
    EXPECT_FALSE(Shown(&photo->m_stTime));
    Command(0);
    ASSERT_EQ(Mode(), 5);
    EXPECT_TRUE(Shown(&photo->m_stTime));

    // Progress and remaining time.
    view->StartProgress(200, 10, false);
    EXPECT_TRUE(Shown(&photo->m_progress));
    view->ShowProgressOnPanels(3, 7);
    EXPECT_EQ(photo->m_progress.GetText(), QStringLiteral("00 min 07 sec"));
    view->HideProgress();
    EXPECT_FALSE(Shown(&photo->m_progress));

    // The countdown of the UV activation, one tick of the view's timer.
    photo->ShowCountdown(5000);
    view->OnAcquisitionTimer(CImageView::kTimerPhotoCountdown);
    EXPECT_EQ(photo->m_uvProgress.GetText(), QStringLiteral("00 min 04 sec"));

    // The automatic panel in its mode.
    Code(4);
    EXPECT_EQ(oz::document::AcquisitionEnv().acquisitionPanel(), 3);
    view->StartProgress(200, 10, false);
    EXPECT_TRUE(Shown(&pane->GetAutoExpoPanel()->m_progress));
    view->HideProgress();
    EXPECT_FALSE(Shown(&pane->GetAutoExpoPanel()->m_progress));
}

TEST_F(FunctionDialogTest, TheAutomaticExposureShowsItsTestTimeThenTheCalculatedTimeOnItsPanel)
{
    Open(true);
    Code(4);
    CAutoExpoDlg* panel = pane->GetAutoExpoPanel();
    ASSERT_TRUE(Shown(panel));
    CWnd* time = panel->GetDlgItem(CAutoExpoDlg::IDC_TIME);
    ASSERT_NE(time, nullptr);
    const auto shown = [time] { return time->GetWindowText(); };
    // Fluorescence: a 2.4 s test exposure, then the time calculated from a
    // test image whose brighter half stands at 2000 of 4095.
    bool notRaised = false;
    protocol->ClampTestTime(2400, notRaised);
    const size_t samples = size_t(2736) * 2200;
    hub.frame.assign(samples * 2, 0);
    for (size_t i = 0; i < samples; ++i) {
        const uint16_t v = uint16_t(((i % 2736) < 1368 ? 2000 : 100) << 4);
        hub.frame[2 * i] = uint8_t(v & 0xFF);
        hub.frame[2 * i + 1] = uint8_t(v >> 8);
    }
    Command(4);
    ASSERT_EQ(Mode(), 4);
    EXPECT_EQ(shown(), QStringLiteral("0 min 2.4 sec "));
    Frame();
    doubles.clock->Sleep(3000);
    Frame();
    const int32_t calculated = protocol->GetExposureSettings()->exposureTime;
    ASSERT_NE(calculated, 200) << "the calculated time was taken";
    EXPECT_EQ(shown(), QString::asprintf("%d min %d.%d sec ", calculated / 60000, calculated / 1000 % 60,
                                         calculated / 100 % 10));
    Pump();
    EXPECT_EQ(Mode(), 1) << "the calculated exposure runs";
}

TEST_F(FunctionDialogTest, TheExposurePanelsStartButtonStartsTheViewsExposure)
{
    Open(true);
    Code(3);
    CPhotoDlg* photo = pane->GetPhotoPanel();
    ASSERT_TRUE(Shown(&photo->m_btnStart));
    ClickCentre(photo->m_btnStart);
    EXPECT_EQ(Mode(), 1) << "the panel's command reached the view through the pane and the frame";
    Command(4);   // cancel
    EXPECT_EQ(Mode(), 5);
}

TEST_F(FunctionDialogTest, DarkroomStatusShowsTheCabinetAndFollowsIt)
{
    Open(true, true);
    ASSERT_TRUE(carte->HasLightBoard());
    ASSERT_TRUE(carte->HasMotorizedLens());
    // The controller answered after the window opened: the pane makes its
    // lens panel as after a device arrival.
    pane->DestroyZoomControl();
    pane->CreateZoomControl();
    pane->RelayoutStatus();
    ASSERT_NE(pane->GetZoomControl(), nullptr);
    CDarkRoomStatus& status = pane->GetStatusPanel();
    pane->ShowPanel(1);
    EXPECT_FALSE(Shown(&status)) << "not on the work sides";
    pane->ShowPanel(0);
    EXPECT_TRUE(Shown(&status)) << "on the capture side of a cabinet with a lighting board";
    Code(3);
    EXPECT_TRUE(Shown(&status));
    EXPECT_TRUE(Shown(pane->GetZoomControl())) << "the lens panel under the exposure panel";
    CRect photo, zoom;
    pane->GetPhotoPanel()->GetWindowRect(&photo);
    pane->GetZoomControl()->GetWindowRect(&zoom);
    // Right under the exposure panel, or over its empty foot where the lens
    // rows would not fit above the status panel otherwise; no control of
    // either panel under the next one.
    EXPECT_LE(zoom.top, photo.bottom);
    CRect statusRect;
    status.GetWindowRect(&statusRect);
    const auto lowest = [](CWnd* panel) {
        int bottom = INT32_MIN;
        for (CWnd* child = panel->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
            if (child->IsWindowVisible()) {
                CRect rc;
                child->GetWindowRect(&rc);
                bottom = std::max(bottom, int(rc.bottom));
            }
        return bottom;
    };
    EXPECT_LE(lowest(pane->GetPhotoPanel()), zoom.top);
    EXPECT_LE(lowest(pane->GetZoomControl()), statusRect.top);

    pane->UpdateDarkRoomStatus();
    QStringList lines = status.GetSummaryText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 8) << status.GetSummaryText().toStdString();   // seven lines, each ended
    EXPECT_EQ(lines[0], oz::toolkit::LoadText(332));
    EXPECT_EQ(lines[6], oz::toolkit::LoadText(594));
    const QString doorBefore = lines[5];
    // The view's poll sees the door open.
    sim->doorOpen = !sim->doorOpen;
    carte->IsDoorClosed(true, 0);
    view->CheckCameraState();
    lines = status.GetSummaryText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_NE(lines[5], doorBefore);
    EXPECT_TRUE(lines[5] == oz::toolkit::LoadText(274) || lines[5] == oz::toolkit::LoadText(275)) << lines[5].toStdString();
    EXPECT_EQ(CDarkRoomStatus::BinningText(4), QStringLiteral("Binning 3x3"));
    EXPECT_EQ(CDarkRoomStatus::BinningText(9), oz::toolkit::LoadText(189));
    pane->RedrawStatus();
    Screenshot(QStringLiteral("function_pane_status.png"));
}

TEST(DarkRoomStatusRules, LightingPictureFilterNameAndBinning)
{
    using S = CDarkRoomStatus::SLighting;
    struct Row
    {
        const char* what;
        S s;
        UINT bitmap;
        UINT caption;
    };
    const auto make = [](auto set) {
        S s;
        set(s);
        return s;
    };
    const Row rows[] = {
        {"nothing on", S{}, 610, 0},
        {"table, unmanaged", make([](S& s) { s.transReadable = s.transOn = true; }), 590, 601},
        {"table type 4, mouse pad", make([](S& s) {
             s.transReadable = s.transOn = s.managed = s.mousePadSetting = true;
             s.tableType = 4;
         }), 616, 865},
        {"table type 9 on firmware 2.8x", make([](S& s) {
             s.transReadable = s.transOn = s.managed = s.firmware28x = true;
             s.tableType = 9;
         }), 590, 508},
        {"epi first output, managed, fourth off", make([](S& s) { s.epiReadable = s.epi1 = s.managed = true; }), 598,
         605},
        {"epi first and second: the later rule wins", make([](S& s) { s.epiReadable = s.epi1 = s.epi2 = true; }), 595,
         604},
        {"colour module kind 2, red source, stored table 4", make([](S& s) {
             s.uvEpiReadable = s.sourcesReadable = s.uvEpiOn = s.source1 = true;
             s.epiModuleKind = 2;
             s.storedTableType = 4;
         }), 601, 607},
        {"colour module kind 2, third source", make([](S& s) {
             s.uvEpiReadable = s.sourcesReadable = s.uvEpiOn = s.source3 = true;
             s.epiModuleKind = 2;
         }), 696, 691},
        {"colour module of another kind leaves the picture", make([](S& s) {
             s.uvEpiReadable = s.sourcesReadable = s.uvEpiOn = s.source1 = true;
             s.epiModuleKind = 7;
         }), 610, 0},
        {"auxiliary power", make([](S& s) { s.uvEpiReadable = s.uvEpiOn = true; }), 616, 208},
        {"bit 3 last", make([](S& s) {
             s.uvEpiReadable = s.uvEpiOn = s.bit3Readable = s.bit3 = true;
             s.epiReadable = s.epi1 = true;
         }), 589, 609},
    };
    for (const Row& row : rows) {
        const CDarkRoomStatus::SChoice c = CDarkRoomStatus::ChooseLighting(row.s);
        EXPECT_EQ(c.bitmap, row.bitmap) << row.what;
        EXPECT_EQ(c.caption, row.caption) << row.what;
    }

    EXPECT_EQ(CDarkRoomStatus::ShortenFilterName(QStringLiteral("12345678901234567890")),
              QStringLiteral("12345678901234567890"));
    EXPECT_EQ(CDarkRoomStatus::ShortenFilterName(QStringLiteral("Blue 470 nm band pass")),
              QStringLiteral("Blue 470 nm band"));
    EXPECT_EQ(CDarkRoomStatus::ShortenFilterName(QStringLiteral("UltraviolettransmittingFilter")),
              QStringLiteral("Ultraviolettransmitt"));
    EXPECT_EQ(CDarkRoomStatus::ShortenFilterName(QStringLiteral("Verylongfirstword remainder")),
              QStringLiteral("Verylongfirstword"));
}

namespace {

// A facade whose controller can be held in the middle of a frame.
class CPendingFrameCarte : public CCarte
{
public:
    using CCarte::CCarte;
    bool pending = false;
    bool IsControllerIdle() override { return !pending && CCarte::IsControllerIdle(); }
};

} // namespace

TEST_F(FunctionDialogTest, DarkroomStatusWaitsForAPendingFrameAndStaysHiddenWithoutBoard)
{
    CPendingFrameCarte* facade = nullptr;
    Open(true, true, [&]() -> std::unique_ptr<CCarte> {
        auto own = std::make_unique<CPendingFrameCarte>(&hub);
        facade = own.get();
        return own;
    });
    ASSERT_NE(facade, nullptr);
    ASSERT_TRUE(carte->HasLightBoard());
    CDarkRoomStatus& status = pane->GetStatusPanel();
    pane->ShowPanel(0);
    pane->UpdateDarkRoomStatus();
    const QString before = status.GetSummaryText();
    ASSERT_EQ(before.split(QStringLiteral("\r\n")).size(), 8);

    // The door opens while a controller frame is pending: the panel keeps its last state.
    sim->doorOpen = !sim->doorOpen;
    carte->IsDoorClosed(true, 0);
    facade->pending = true;
    pane->UpdateDarkRoomStatus();
    EXPECT_EQ(status.GetSummaryText(), before);
    facade->pending = false;
    pane->UpdateDarkRoomStatus();
    EXPECT_NE(status.GetSummaryText(), before) << "the door shows once the frame is done";
}

TEST_F(FunctionDialogTest, DarkroomStatusButtonsStayHiddenWithoutLightingBoard)
{
    Open(true, false);
    ASSERT_FALSE(carte->HasLightBoard());
    CDarkRoomStatus& status = pane->GetStatusPanel();
    pane->ShowPanel(0);
    pane->UpdateDarkRoomStatus();
    if (status.GetSafeHwnd()) {
        EXPECT_FALSE(status.m_btnLighting.IsWindowVisible());
        EXPECT_FALSE(status.m_btnSummary.IsWindowVisible());
    }
}

TEST_F(FunctionDialogTest, AnImageFeedingAProcessingToolKeepsThePostProcessSide)
{
    Open();
    Code(15);   // background subtraction on the current image
    Pump();
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_backgroundPanel.get()));
    ASSERT_TRUE(view->IsImageUsedByPanel(doc->GetCurrentImageNumber()));
    for (int panel : {0, 1, 3}) {
        EXPECT_FALSE(pane->ShowPanel(panel)) << panel;
        EXPECT_EQ(pane->m_nCurrentPanel, 4);
        EXPECT_TRUE(Shown(pane->GetWorkPanel(4)));
        EXPECT_FALSE(Shown(pane->GetEditPanel()));
    }
}

namespace {

// An image window that notes every message it gets; with passOn false it
// keeps the function codes to itself instead of handing them to the view.
class CRecordingImageFrame : public oz::test::BasicMessageRecorder<CImageFrame>
{
    DECLARE_DYNCREATE(CRecordingImageFrame)

public:
    bool passOn = true;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_VIEW_FUNCTION && !passOn) {
            received.push_back({msg, w, l});
            return 0;
        }
        return BasicMessageRecorder<CImageFrame>::WindowProc(msg, w, l);
    }
};
IMPLEMENT_DYNCREATE(CRecordingImageFrame, CImageFrame)

using Posts = std::vector<std::pair<WPARAM, LPARAM>>;

class FunctionCodeTableTest : public FunctionDialogTest
{
protected:
    void SetUp() override
    {
        FunctionDialogTest::SetUp();
        frameClass = RUNTIME_CLASS(CRecordingImageFrame);
        // The protocol editor of code 1 is never left open on the screen.
        oz::protocols::SetEditorRunner([](CDlgEditProtocol&) { return intptr_t(IDCANCEL); });
    }
    void TearDown() override
    {
        oz::protocols::SetEditorRunner(nullptr);
        FunctionDialogTest::TearDown();
    }
    void OpenRecording()
    {
        Open(true);
        recorder = DYNAMIC_DOWNCAST(CRecordingImageFrame, main->MDIGetActive());
        ASSERT_NE(recorder, nullptr);
    }
    // The function codes the frame got since the last look.
    Posts TakePosts()
    {
        Posts out = recorder->Parameters(WM_VIEW_FUNCTION);
        recorder->received.clear();
        return out;
    }
    // The tool bar is moved to the pane's top; a layout puts it back.
    void DisplaceToolBar()
    {
        CToolBarCaptureDlg* bar = pane->GetToolBar();
        CRect rc;
        bar->GetWindowRect(&rc);
        bar->MoveWindow(0, 0, rc.Width(), rc.Height());
    }
    bool LaidOut() const
    {
        CRect rc;
        pane->GetToolBar()->GetWindowRect(&rc);
        pane->ScreenToClient(&rc);
        return rc.top != 0;
    }

    CRecordingImageFrame* recorder = nullptr;
};

struct CodeRow
{
    WPARAM code;
    LPARAM sub;
    Posts posts;          // what reaches the frame, idle or busy alike
    bool refusedWhenBusy; // a capture code: nothing changes, no layout
};

// Every code of the pane: the tool codes are posted on to the frame (the
// sub-code only for 19 and 20), whether or not the view is busy, since the
// view judges each tool; the capture codes post nothing (26 only when it is
// not refused) and are refused while busy without a layout.
const CodeRow kCodeRows[] = {
    {0, 0, {}, false},
    {1, 0, {}, false},
    {2, 0, {}, true},
    {3, 0, {}, true},
    {4, 0, {}, true},
    {5, 0, {}, true},
    {6, 9, {{6, 0}}, false},
    {7, 9, {{7, 0}}, false},
    {8, 9, {{8, 0}}, false},
    {9, 9, {{9, 0}}, false},
    {10, 9, {{10, 0}}, false},
    {11, 9, {{11, 0}}, false},
    {12, 9, {{12, 0}}, false},
    {13, 9, {{13, 0}}, false},
    {14, 9, {{14, 0}}, false},
    {15, 9, {{15, 0}}, false},
    {16, 9, {{16, 0}}, false},
    {17, 9, {{17, 0}}, false},
    {18, 9, {{18, 0}}, false},
    {19, 0, {{19, 0}}, false},
    {19, 1, {{19, 1}}, false},
    {19, 2, {{19, 2}}, false},
    {19, 3, {{19, 3}}, false},
    {19, 50, {{19, 50}}, false},
    {20, 1, {{20, 1}}, false},
    {21, 9, {{21, 0}}, false},
    {22, 9, {{22, 0}}, false},
    {23, 9, {{23, 0}}, false},
    {24, 9, {}, false},
    {25, 9, {{25, 0}}, false},
    {26, 9, {{26, 0}}, true},
    {27, 9, {}, false},
    {99, 9, {}, false},
};

} // namespace

TEST_F(FunctionCodeTableTest, EachCodePostsWhatItsRowSaysAndBusyRefusesOnlyTheCaptureCodes)
{
    OpenRecording();
    recorder->passOn = false;
    // Idle: the posts of each code, after the pane's own message returned.
    for (const CodeRow& row : kCodeRows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " sub " << row.sub);
        TakePosts();
        DisplaceToolBar();
        Code(row.code, row.sub);
        EXPECT_TRUE(TakePosts().empty()) << "posted, never sent";
        EXPECT_TRUE(LaidOut());
        Pump();
        EXPECT_EQ(TakePosts(), row.posts);
        if (row.code == 26) {
            EXPECT_EQ(pane->GetCaptureMode(), CFunctionDialog::kModeStore);
            pane->RestoreCaptureMode();
        }
    }
    // Busy, for each of its causes: the capture codes change nothing.
    Code(3);
    const auto busyRows = [&](const char* cause) {
        const uint8_t mode = pane->GetCaptureMode();
        const int side = pane->m_nCurrentPanel;
        for (const CodeRow& row : kCodeRows) {
            SCOPED_TRACE(testing::Message() << cause << ", code " << row.code << " sub " << row.sub);
            TakePosts();
            DisplaceToolBar();
            Code(row.code, row.sub);
            Pump();
            EXPECT_EQ(LaidOut(), !row.refusedWhenBusy);
            EXPECT_EQ(TakePosts(), row.refusedWhenBusy ? Posts{} : row.posts);
            EXPECT_EQ(pane->GetCaptureMode(), mode);
            EXPECT_EQ(pane->m_nCurrentPanel, side);
        }
    };
    Command(0);
    ASSERT_EQ(Mode(), 0);
    busyRows("live preview");
    EXPECT_TRUE(Shown(pane->GetPhotoPanel()));
    Command(0);   // live preview stops
    ASSERT_EQ(Mode(), 5);

    doc->GetImage(1)->SetFrameComplete(1);
    view->ToggleTextEditorPanel();
    ASSERT_TRUE(view->IsToolWindowOpen(false));
    busyRows("text bar open");
    view->CloseTextEditorPanel();

    recorder->passOn = true;
    Code(15);   // the background bar takes the current image
    Pump();
    recorder->passOn = false;
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_backgroundPanel.get()));
    ASSERT_TRUE(view->IsImageUsedByPanel(doc->GetCurrentImageNumber()));
    busyRows("image used by the background bar");
}

namespace {

// Cancels the next modal dialog once it is up; `seen` is told which it was.
void CancelModalWhenShown(std::function<void(CWnd*)> seen, int tries = 500)
{
    QTimer::singleShot(10, [seen = std::move(seen), tries]() mutable {
        CDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CDialog*>(CWnd::FromWidget(w)); d && d->IsModal() && d->IsWindowVisible())
                dialog = d;
        if (dialog) {
            seen(dialog);
            dialog->EndDialog(IDCANCEL);
        } else if (tries > 0) {
            CancelModalWhenShown(std::move(seen), tries - 1);
        }
    });
}

} // namespace

// The forwarded codes whose tool is a dialog: spectral unmixing first asks
// for its images, Positive/Negative opens the kind-of-image dialog.
TEST_F(FunctionCodeTableTest, ForwardedDialogCodesOpenTheirDialogInTheView)
{
    OpenRecording();
    doc->GetImage(1)->SetFrameComplete(1);
    const struct
    {
        WPARAM code;
        LPARAM sub;
        std::function<bool(CWnd*)> isIts;
    } rows[] = {
        {17, 0, [](CWnd* w) { return dynamic_cast<CDlgSelectImageMultiSplitter*>(w) != nullptr; }},
        {20, 1, [](CWnd* w) { return dynamic_cast<CAutoPosNEgDlg*>(w) != nullptr; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.code));
        int shown = 0;
        bool its = false;
        CancelModalWhenShown([&](CWnd* w) {
            ++shown;
            its = row.isIts(w);
        });
        Code(row.code, row.sub);
        for (int i = 0; i < 100 && shown == 0; ++i)
            Pump();
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(its);
        EXPECT_EQ(recorder->Parameters(WM_VIEW_FUNCTION).back(), std::make_pair(row.code, row.sub));
    }
}
