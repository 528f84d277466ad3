// The Edit and Analyse sides of the function pane and the Edit side's
// navigation strip: what each button sends, the rotation menu behind the
// user right, the sliders' release, the tools' state on the buttons, the
// progress, the "Reset" list of the current image's steps and the analysis
// buttons' guard of 2 seconds.
#include "AcquisitionRig.h"

#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/ui/BitmapSlider.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TextFit.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/UndoHistory.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/Menu.h"

#include <QImage>
#include <QTimer>

#include <cstdlib>

using acqtest::AcquisitionRig;
using oz::test::CWindowDriver;
using oz::test::WindowRecorder;

namespace {

class WorkSidesTest : public AcquisitionRig
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
        ASSERT_TRUE(pane.CreateEx(0, QString(), QStringLiteral("pane"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 240, 640), nullptr, 0));
    }
    void TearDown() override
    {
        if (pane.GetSafeHwnd())
            pane.DestroyWindow();
        AcquisitionRig::TearDown();
        oz::toolkit::ResetEnv();
        oz::res::SetResourcesFolder(QString());
    }
    // The messages msg the pane got since the last look: (wParam, lParam).
    std::vector<std::pair<int, int>> Posted(UINT msg)
    {
        CWindowDriver::ProcessEvents(0);
        std::vector<std::pair<int, int>> out;
        for (const oz::test::ReceivedMessage& r : pane.received)
            if (r.msg == msg)
                out.emplace_back(int(r.w), int(r.l));
        pane.received.clear();
        return out;
    }
    static void Click(CWnd& side, UINT id) { side.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static bool Visible(CWnd& side, UINT id) { return side.GetDlgItem(int(id))->IsWindowVisible(); }

    WindowRecorder pane;
};

using PostedPairs = std::vector<std::pair<int, int>>;

// Escape on the pop-up menu once it is up (captured first when asked).
void DismissMenuWhenShown(int tries, QImage* shot = nullptr)
{
    QTimer::singleShot(10, [tries, shot] {
        if (CWnd* popup = CMenu::ActivePopup()) {
            if (shot)
                *shot = CWindowDriver::Capture(popup);
            CWindowDriver::Key(popup, Qt::Key_Escape);
        } else if (tries > 0) {
            DismissMenuWhenShown(tries - 1, shot);
        }
    });
}

} // namespace

TEST_F(WorkSidesTest, EditButtonsRotationMenuAndSliders)
{
    Build();
    CDlgEdit side(&pane);
    ASSERT_TRUE(side.Create(&pane));
    side.ShowWindow(SW_SHOW);
    using E = CDlgEdit;
    EXPECT_FALSE(Visible(side, E::IDC_PUBLISH)) << "not visible in the template";
    EXPECT_FALSE(Visible(side, E::IDC_POSITIVE)) << "hidden at creation";
    EXPECT_FALSE(Visible(side, E::IDC_PROGRESS)) << "hidden while idle";

    for (UINT id : {E::IDC_TEXT, E::IDC_CROP, E::IDC_PSEUDO_COLOR, E::IDC_PUBLISH, E::IDC_POSITIVE, E::IDC_TITLE})
        Click(side, id);
    EXPECT_EQ(Posted(WM_PANEL_FUNCTION), (PostedPairs{{7, 0}, {8, 0}, {9, 0}, {10, 0}, {20, 0}}));

    // The rotation menu opens under its button; each item asks the right first.
    QImage menuShot;
    DismissMenuWhenShown(200, &menuShot);
    Click(side, E::IDC_ROTATION);
    EXPECT_TRUE(Posted(WM_IMAGE_PROCESS_COMMAND).empty()) << "a dismissed menu sends nothing";
    // Each item carries its picture: the strip's dark and light blues stand
    // in the check column, on the menu's ground (no magenta).
    ASSERT_FALSE(menuShot.isNull());
    int dark = 0, light = 0, key = 0;
    for (int y = 0; y < menuShot.height(); ++y)
        for (int x = 0; x < 20; ++x) {
            const QRgb c = menuShot.pixel(x, y) & 0xFFFFFF;
            dark += c == (qRgb(20, 40, 110) & 0xFFFFFF);
            light += c == (qRgb(110, 160, 230) & 0xFFFFFF);
            key += c == (qRgb(255, 0, 255) & 0xFFFFFF);
        }
    EXPECT_GT(dark, 5 * 20);
    EXPECT_GT(light, 20);
    EXPECT_EQ(key, 0);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        menuShot.save(QString::fromLocal8Bit(out) + QStringLiteral("/rotation_menu.png"));
    for (UINT command : {E::ID_ROTATE_LEFT, E::ID_ROTATE_RIGHT, E::ID_MIRROR_HORIZONTAL, E::ID_MIRROR_VERTICAL,
                         E::ID_ROTATE_ANGLE})
        side.SendMessage(WM_COMMAND, command, 0);
    EXPECT_EQ(Posted(WM_IMAGE_PROCESS_COMMAND), (PostedPairs{{30, 0}, {0, 0}, {2, 0}, {1, 0}}));
    pane.received.clear();
    side.SendMessage(WM_COMMAND, E::ID_ROTATE_ANGLE, 0);
    EXPECT_EQ(Posted(WM_PANEL_FUNCTION), (PostedPairs{{23, 0}}));
    host.allowed = false;
    side.SendMessage(WM_COMMAND, E::ID_ROTATE_LEFT, 0);
    side.SendMessage(WM_COMMAND, E::ID_ROTATE_ANGLE, 0);
    CWindowDriver::ProcessEvents(0);
    EXPECT_TRUE(pane.received.empty()) << "refused: nothing happens";
    host.allowed = true;

    // A thumb that moves posts nothing; its release posts the position.
    CBitmapSlider* brightness = side.GetSlider(E::IDC_BRIGHTNESS);
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->GetPos(), 50);
    CRect rc;
    brightness->GetClientRect(&rc);
    const int y = rc.CenterPoint().y;
    CWindowDriver::Press(brightness, CPoint(brightness->Pos2Pixel(50), y));
    CWindowDriver::Move(brightness, CPoint(brightness->Pos2Pixel(80), y));
    EXPECT_TRUE(Posted(WM_IMAGE_PROCESS_COMMAND).empty());
    CWindowDriver::Release(brightness, CPoint(brightness->Pos2Pixel(80), y));
    const PostedPairs released = Posted(WM_IMAGE_PROCESS_COMMAND);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].first, 9);
    EXPECT_NEAR(released[0].second, 80, 2);
    side.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, E::IDC_CONTRAST, 35);
    EXPECT_EQ(Posted(WM_IMAGE_PROCESS_COMMAND), (PostedPairs{{10, 35}}));

    // The pseudo colour's tool disables both sliders while it is open.
    side.SetButtonState(E::IDC_PSEUDO_COLOR, true);
    EXPECT_TRUE(side.IsButtonOn(E::IDC_PSEUDO_COLOR));
    EXPECT_FALSE(side.GetSlider(E::IDC_BRIGHTNESS)->IsEnabled());
    EXPECT_FALSE(side.GetSlider(E::IDC_CONTRAST)->IsEnabled());
    side.SetButtonState(E::IDC_PSEUDO_COLOR, false);
    EXPECT_TRUE(side.GetSlider(E::IDC_CONTRAST)->IsEnabled());
    side.SetButtonState(E::IDC_TEXT, true);
    EXPECT_TRUE(side.GetSlider(E::IDC_CONTRAST)->IsEnabled()) << "other tools leave the sliders";

    side.StartProgress(4);
    EXPECT_TRUE(Visible(side, E::IDC_PROGRESS));
    side.StepProgress();
    int low = 0, high = 0;
    side.GetProgress()->GetRange(low, high);
    EXPECT_EQ((std::vector<int>{low, high, side.GetProgress()->GetPos()}), (std::vector<int>{1, 4, 2}));
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        CWindowDriver::SaveCapture(&side, QString::fromLocal8Bit(out) + QStringLiteral("/edit_side.png"));
    side.HideProgress();
    EXPECT_FALSE(Visible(side, E::IDC_PROGRESS));
}

TEST_F(WorkSidesTest, ResetListsTheStepsNewestFirstAndUndoesToTheChosenOne)
{
    Build();
    CDlgEdit side(&pane);
    ASSERT_TRUE(side.Create(&pane));
    side.ShowWindow(SW_SHOW);

    side.OnReset();
    EXPECT_EQ(side.GetHistoryPopup(), nullptr) << "an image without steps opens nothing";

    CImageOpList& steps = doc->GetCurrentOperations();
    steps.AddItemRect(kOpCrop, 10, 20, 300, 400);
    steps.AddItem(kOpBrightness, 120, nullptr);
    steps.AddItem(kOpInversion, 0, nullptr);
    host.allowed = false;
    side.OnReset();
    EXPECT_EQ(side.GetHistoryPopup(), nullptr) << "refused right";
    host.allowed = true;

    // The chosen line undoes that many steps in the active view.
    WindowRecorder view;
    ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    Click(side, CDlgEdit::IDC_RESET);
    CUndoHistoryPopup* popup = side.GetHistoryPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->m_items.size(), 3);
    EXPECT_EQ(popup->m_items.front(), oz::toolkit::LoadText(349)) << "the newest step comes first";
    CRect reset, shown;
    side.GetDlgItem(CDlgEdit::IDC_RESET)->GetWindowRect(&reset);
    popup->GetWindowRect(&shown);
    EXPECT_EQ(shown.left, reset.left);
    EXPECT_EQ(shown.top, reset.bottom) << "under the Reset button";
    oz::toolkit::Env().activeImageView = [&view]() -> CWnd* { return &view; };
    popup->m_list.SetSelection(2);
    popup->m_list.Accept();
    CWindowDriver::ProcessEvents(0);
    ASSERT_EQ(view.Count(CUndoHistoryPopup::kUndoMessage), 1);
    for (const oz::test::ReceivedMessage& r : view.received) {
        if (r.msg == CUndoHistoryPopup::kUndoMessage) {
            EXPECT_EQ(r.w, WPARAM(8));
            EXPECT_EQ(r.l, LPARAM(3)) << "three steps undone";
        }
    }

    // A mouse move over the side closes an open list without undoing.
    view.received.clear();
    side.OnReset();
    ASSERT_NE(side.GetHistoryPopup(), nullptr);
    oz::toolkit::Env().activeImageView = [&view]() -> CWnd* { return &view; };
    CWindowDriver::Move(&side, CPoint(200, 300));
    CWindowDriver::ProcessEvents(0);
    EXPECT_EQ(side.GetHistoryPopup(), nullptr);
    EXPECT_EQ(view.Count(CUndoHistoryPopup::kUndoMessage), 0);

    // An area being drawn keeps the list closed.
    doc->CreateCurrentAreaTracker(false);
    side.OnReset();
    EXPECT_EQ(side.GetHistoryPopup(), nullptr);
    doc->DeleteCurrentAreaTracker();
    view.DestroyWindow();
}

TEST_F(WorkSidesTest, AnalysisButtonsShareAGuardOfTwoSeconds)
{
    CDlgAnalyse side(&pane);
    ASSERT_TRUE(side.Create(&pane));
    side.ShowWindow(SW_SHOW);
    using A = CDlgAnalyse;
    Click(side, A::IDC_MOLECULAR_WEIGHT);
    Click(side, A::IDC_MOLECULAR_WEIGHT);
    EXPECT_EQ(Posted(WM_PANEL_FUNCTION), (PostedPairs{{19, 0}})) << "a double click posts once";
    doubles.clock->Advance(1000);
    Click(side, A::IDC_COLONIES);
    EXPECT_TRUE(Posted(WM_PANEL_FUNCTION).empty()) << "the guard is shared by every button";
    doubles.clock->Advance(1000);
    EXPECT_FALSE(side.IsGuarded());
    for (UINT id : {A::IDC_QUANTIFICATION, A::IDC_COLONIES, A::IDC_DISTANCE, A::IDC_SEND}) {
        Click(side, id);
        doubles.clock->Advance(2000);
    }
    Click(side, A::IDC_TITLE);
    EXPECT_EQ(Posted(WM_PANEL_FUNCTION), (PostedPairs{{19, 3}, {19, 1}, {19, 2}, {19, 50}}));
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        CWindowDriver::SaveCapture(&side, QString::fromLocal8Bit(out) + QStringLiteral("/analyse_side.png"));
    // Every caption stands clear of its button's arrow, 20 pixels kept free
    // at each end of the face (the longest ones in a smaller font).
    for (UINT id : {A::IDC_MOLECULAR_WEIGHT, A::IDC_QUANTIFICATION, A::IDC_COLONIES, A::IDC_DISTANCE, A::IDC_SEND}) {
        auto* button = dynamic_cast<CButtonST*>(side.GetDlgItem(int(id)));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->GetOwnFont(), nullptr);
        CRect face;
        button->GetClientRect(&face);
        EXPECT_LE(oz::toolkit::TextWidth(*button, button->GetOwnFont()->GetLogFont(), button->GetWindowText()),
                  face.Width() - 40)
            << button->GetWindowText().toStdString();
    }
}

TEST_F(WorkSidesTest, NavigationStripSwitchesTheFrameToCaptureOrAnalyse)
{
    // A frame deletes itself when its window goes.
    auto* frame = new oz::test::BasicMessageRecorder<CFrameWnd>;
    ASSERT_TRUE(frame->CreateEx(0, QString(), QStringLiteral("frame"), WS_OVERLAPPED, CRect(0, 0, 300, 100), nullptr, 0));
    CDlgNavigEdit strip(frame);
    ASSERT_TRUE(strip.Create(frame));
    Click(strip, CDlgNavigEdit::IDC_CAPTURE);
    Click(strip, CDlgNavigEdit::IDC_ANALYSE);
    EXPECT_EQ(frame->Positions(WM_NAVIGATE), (std::vector<int>{0, 3}));
    strip.DestroyWindow();
    frame->DestroyWindow();
}

// Every caption of the Edit side's tools stands clear of the arrow at the
// right end of its face, as the user sees it: between the caption's last
// light column and the arrow's first there is a free run of columns.
TEST_F(WorkSidesTest, EditCaptionsStandClearOfTheirArrows)
{
    CDlgEdit side(&pane);
    ASSERT_TRUE(side.Create(&pane));
    side.ShowWindow(SW_SHOW);
    CWindowDriver::ProcessEvents(50);
    for (UINT id : {CDlgEdit::IDC_TEXT, CDlgEdit::IDC_CROP, CDlgEdit::IDC_ROTATION, CDlgEdit::IDC_PSEUDO_COLOR}) {
        CWnd* button = side.GetDlgItem(int(id));
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->GetWindowText().toStdString());
        const QImage face = CWindowDriver::Capture(button);
        ASSERT_FALSE(face.isNull());
        // The light columns (caption and arrow are drawn light on the dark face).
        std::vector<bool> light(size_t(face.width()), false);
        for (int x = 0; x < face.width(); ++x)
            for (int y = face.height() / 4; y < face.height() * 3 / 4; ++y)
                if (qGray(face.pixel(x, y)) > 200)
                    light[size_t(x)] = true;
        // From the right: the arrow, then the gap, then the caption.
        int x = face.width() - 1;
        while (x >= 0 && !light[size_t(x)])
            --x;
        while (x >= 0 && light[size_t(x)])
            --x;
        int gap = 0;
        while (x >= 0 && !light[size_t(x)]) {
            --x;
            ++gap;
        }
        ASSERT_GE(x, 0) << "a caption left of the arrow";
        EXPECT_GE(gap, 8) << "the caption runs into the arrow";
    }
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        CWindowDriver::SaveCapture(&side, QString::fromLocal8Bit(out) + QStringLiteral("/edit_captions.png"));
    side.DestroyWindow();
}
