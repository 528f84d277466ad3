// The analysis program's skinned dialog and small controls: Escape, stored
// placement, the information window's messages, the group box, step keys and
// the login button.
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/app/SkinnedDialog.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"

#include <QTimer>

#include <cstdlib>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

void UseLanixResources()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    const QString root = dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
    oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
    oz::res::SetResourceProgram(QStringLiteral("lanix"));
    oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
}

struct SkinTest : ::testing::Test
{
    oz::test::WindowRecorder owner;
    void SetUp() override
    {
        UseLanixResources();
        ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("View"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, 0));
        CWindowDriver::Prepare(&owner);
    }
    void TearDown() override
    {
        oz::toolkit::ResetEnv();
        owner.DestroyWindow();
    }
};

} // namespace

TEST_F(SkinTest, InformationWindowSendsItsGroupMessageOnlyInModeOne)
{
    struct Row
    {
        int type;
        uint8_t mode;
        int button;
        UINT message;
        LPARAM lParam;
        int count;
    };
    const Row rows[] = {
        {3, 1, lanix::CInfoDialog::IDC_CANCEL, WM_USER + 30, 0xC0000, 1},
        {3, 1, lanix::CInfoDialog::IDC_CLOSE, WM_USER + 30, 0xB0000, 1},
        {2, 1, lanix::CInfoDialog::IDC_CLOSE, WM_USER + 20, 0xB0000, 1},
        {2, 0, lanix::CInfoDialog::IDC_CLOSE, WM_USER + 20, 0xB0000, 0},
    };
    for (const Row& r : rows) {
        owner.received.clear();
        lanix::CInfoDialog info(r.type, &owner);
        info.m_mode = r.mode;
        ASSERT_TRUE(info.Create(&owner, &owner));
        info.ShowWindow(SW_SHOW);   // a modeless window: its creator shows it
        CWindowDriver::Prepare(&info);
        EXPECT_EQ(info.GetTitle(), QStringLiteral("Information"));
        // A click of the mouse on the button, then the button's own click message.
        CRect button;
        info.GetDlgItem(r.button)->GetClientRect(&button);
        CWindowDriver::Click(info.GetDlgItem(r.button), button.CenterPoint());
        info.GetDlgItem(r.button)->SendMessage(BM_CLICK);
        const auto got = owner.Only({r.message});
        ASSERT_EQ(int(got.size()), 2 * r.count) << r.type << " " << int(r.mode);
        for (const auto& m : got) {
            EXPECT_EQ(m.w, WPARAM(0x10000));
            EXPECT_EQ(m.l, r.lParam);
        }
        // Mode 0 hides Cancel; mode 1 shows the instructions.
        EXPECT_EQ(bool(info.GetDlgItem(lanix::CInfoDialog::IDC_CANCEL)->IsWindowVisible()), r.mode == 1);
        if (r.mode == 1) {
            EXPECT_TRUE(info.GetDlgItemText(lanix::CInfoDialog::IDC_TEXT).startsWith(QStringLiteral("Modify the lanes")));
        }
        // Escape does not close it.
        CWindowDriver::Key(info.GetDlgItem(r.button), Qt::Key_Escape);
        EXPECT_TRUE(info.IsWindowVisible());
        if (r.type == 3 && r.button == lanix::CInfoDialog::IDC_CANCEL)
            if (const char* out = std::getenv("OZ_SCREENSHOTS"))
                CWindowDriver::Capture(&info).save(QString::fromLocal8Bit(out) + QStringLiteral("/info_dialog.png"));
        info.DestroyWindow();
    }
}

TEST_F(SkinTest, StoredPlacementWithTheDialogScalingSetting)
{
    oz::toolkit::Env().dialogScaling = [] { return true; };
    lanix::CInfoDialog placed(3, &owner);
    placed.SetPlacement(100, 50, 400, 250, false);
    ASSERT_TRUE(placed.Create(&owner, &owner));
    CRect rc;
    placed.GetWindowRect(&rc);
    CRect client;
    placed.GetClientRect(&client);
    // Its own width, centred on x = 100, but inside the work area: a dialog
    // never opens partly off the screen.
    EXPECT_EQ(rc.left, std::max(0, 100 - rc.Width() / 2));
    EXPECT_EQ(rc.top, 50);
    EXPECT_EQ(rc.Height(), 200);
    placed.DestroyWindow();
    // Anchored: exactly the stored rectangle when the dialog's controls fit
    // in it; one too small for them grows down and to the left, ending where
    // the stored one ends, so that no control is cut off.
    lanix::CInfoDialog anchored(3, &owner);
    anchored.SetPlacement(20, 50, 780, 550, true);
    ASSERT_TRUE(anchored.Create(&owner, &owner));
    anchored.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(20, 50, 780, 550));
    anchored.DestroyWindow();
    lanix::CInfoDialog small(3, &owner);
    small.SetPlacement(500, 50, 540, 70, true);
    ASSERT_TRUE(small.Create(&owner, &owner));
    small.GetWindowRect(&rc);
    EXPECT_EQ(rc.right, 540);
    EXPECT_EQ(rc.top, 50);
    for (CWnd* child : small.Children()) {
        if (!(child->GetStyle() & WS_VISIBLE))
            continue;
        CRect r;
        child->GetWindowRect(&r);
        CRect inside;
        inside.IntersectRect(r, rc);
        EXPECT_EQ(inside, r) << "control " << child->GetDlgCtrlID();
    }
    small.DestroyWindow();
    // Without a placement the template and parent decide (centred on the owner).
    lanix::CInfoDialog free(3, &owner);
    ASSERT_TRUE(free.Create(&owner, &owner));
    free.GetWindowRect(&rc);
    EXPECT_EQ(rc.left, (800 - rc.Width()) / 2);
    free.DestroyWindow();
}

TEST_F(SkinTest, GroupBoxStepKeyAndLoginButton)
{
    lanix::CTransparentGroupBox box;
    ASSERT_TRUE(box.Create(QString(), BS_GROUPBOX | WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 80), &owner, 5));
    box.PreSubclassWindow();
    const QImage image = CWindowDriver::Capture(&box);
    // An empty caption: the frame runs along the top edge (one pixel in), the highlight one above and left.
    EXPECT_EQ(oz::test::PixelAt(image, 50, 1), ColorRefToRgb(GetSysColor(COLOR_BTNSHADOW)) & 0xFFFFFFu);
    EXPECT_EQ(oz::test::PixelAt(image, 50, 0), ColorRefToRgb(GetSysColor(COLOR_ACTIVEBORDER)) & 0xFFFFFFu);
    static_assert(lanix::GetStepKey(4, 331) == ((4u << 16) | 331u));
    CButton login;
    ASSERT_TRUE(login.Create(QString(), WS_CHILD, CRect(0, 0, 60, 20), &owner, 6));
    lanix::UpdateLoginButton(owner, login, true, false);
    EXPECT_TRUE(login.IsWindowVisible());
    EXPECT_EQ(login.GetWindowText(), QStringLiteral("Log in"));
    lanix::UpdateLoginButton(owner, login, true, true);
    EXPECT_EQ(login.GetWindowText(), QStringLiteral("Log out"));
    lanix::UpdateLoginButton(owner, login, false, true);
    EXPECT_FALSE(login.IsWindowVisible());
}

// The standard buttons of a skinned dialog carry the light caption colour:
// they stand on the dark skin, so that their captions can be read.
TEST_F(SkinTest, StandardButtonsShowTheirLightCaptionsOnTheDarkSkin)
{
    lanix::CInfoDialog info(3, &owner);
    info.m_mode = 1;
    ASSERT_TRUE(info.Create(&owner, &owner));
    info.ShowWindow(SW_SHOW);
    CWindowDriver::Prepare(&info);
    CWindowDriver::ProcessEvents(50);
    for (int id : {lanix::CInfoDialog::IDC_CLOSE, lanix::CInfoDialog::IDC_CANCEL}) {
        const QImage picture = CWindowDriver::Capture(info.GetDlgItem(id));
        ASSERT_FALSE(picture.isNull()) << id;
        int dark = 0, light = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const uint32_t p = oz::test::PixelAt(picture, x, y);
                const int r = int(p >> 16) & 255, g = int(p >> 8) & 255, b = int(p) & 255;
                dark += (r + g + b) / 3 < 110 ? 1 : 0;
                light += r > 180 && g > 180 && b > 180 ? 1 : 0;
            }
        const int all = picture.width() * picture.height();
        EXPECT_GT(dark, all / 2) << id << ": the button's ground is the dark skin";
        EXPECT_GT(light, 15) << id << ": its caption is drawn light";
        EXPECT_LT(light, all / 3) << id << ": no light face under the caption";
    }
    info.DestroyWindow();
}

// The help button of a skinned dialog whose template leaves it blank reads
// "?" while the program has help to show, and is not offered without help.
TEST_F(SkinTest, HelpButtonReadsAQuestionMarkAndIsHiddenWithoutHelp)
{
    struct Row
    {
        const char* told;
        std::function<bool()> available;
        bool shown;
    };
    const Row rows[] = {
        {"nothing told", nullptr, true},
        {"help installed", [] { return true; }, true},
        {"no help", [] { return false; }, false},
    };
    for (const Row& r : rows) {
        lanix::CSingleDialog::SetHelpAvailable(r.available);
        lanix::CSingleDialog dialog(242, &owner);   // the smiling panel: its help button has no caption
        ASSERT_TRUE(dialog.Create(242, &owner)) << r.told;
        dialog.ShowWindow(SW_SHOW);
        CWindowDriver::ProcessEvents(20);
        CWnd* help = dialog.GetDlgItem(lanix::CSingleDialog::IDC_HELP);
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->IsWindowVisible() != FALSE, r.shown) << r.told;
        if (r.shown) {
            EXPECT_EQ(help->GetWindowText(), QStringLiteral("?")) << r.told;
        }
        dialog.DestroyWindow();
    }
    lanix::CSingleDialog::SetHelpAvailable(nullptr);
}
