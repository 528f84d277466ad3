// The protocol bar of the image view: its snapshot of the protocol, the
// modified test, writing the snapshot back and its place under the view.
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Stands in for the application: the environment functions read and write the fixture's own
// protocol bytes and record what the bar passes on, so a test changes the protocol simply by
// assigning the member.
class ProtocolBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the variable the resources are looked for below the working directory.
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        auto& env = oz::protocolbar::Env();
        // These functions capture the fixture, so they may stay installed only as long as it
        // lives.
        env.saveCurrentProtocol = [this] { return protocol; };
        env.loadCurrentProtocol = [this](const QByteArray& stored) { protocol = stored; };
        env.fillExposurePage = [this](CWnd*, int mode) { filled.push_back(mode); };
        env.enableExposureControls = [this](CWnd*, bool enable, bool preview, bool lock) {
            enabled = {enable, preview, lock};
        };
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 1200, 800), nullptr, 0));
    }
    void TearDown() override
    {
        view.DestroyWindow();
        // The environment is shared by the whole process; left filled, it would call into a
        // destroyed fixture from the next test that does not install its own.
        oz::protocolbar::ResetEnv();
        oz::res::SetResourcesFolder(QString());
    }
    QByteArray protocol = QByteArrayLiteral("exposure 2000");
    std::vector<int> filled;
    std::array<bool, 3> enabled{};
    CWnd view;
};

} // namespace

TEST_F(ProtocolBar, SnapshotTakenAtOpeningIsWrittenBackAtClosing)
{
    CDlgModifProtocol bar;
    ASSERT_TRUE(bar.CreateBar(&view));
    EXPECT_EQ(bar.GetSnapshot(), QByteArrayLiteral("exposure 2000"));
    EXPECT_FALSE(bar.IsModified());
    // Changing the protocol behind the bar's back plays the part of an edit on the page.
    protocol = QByteArrayLiteral("exposure 9000");
    EXPECT_TRUE(bar.IsModified());
    bar.ApplyToProtocol();
    EXPECT_EQ(protocol, QByteArrayLiteral("exposure 2000"));
    EXPECT_FALSE(bar.IsModified());

    bar.FillExposurePage(2);
    EXPECT_EQ(filled, (std::vector<int>{2}));
    EXPECT_EQ(bar.EnableExposureControls(true, false, true), 0);
    EXPECT_EQ(enabled, (std::array<bool, 3>{true, false, true}));
}

TEST_F(ProtocolBar, BarIsAsWideAsTheViewAndDockedAtItsBottom)
{
    CDlgModifProtocol bar;
    ASSERT_TRUE(bar.CreateBar(&view));
    CRect r;
    bar.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(1200, 128)) << "the view's width above 1044 pixels";
    EXPECT_EQ(bar.GetPageRect(), CRect(0, 0, 1200, 128));
    // No bottom is given, so the view's client bottom, 800, is used and the bar's top lands at
    // 672.
    bar.PlaceInView(&view);
    bar.GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates; the expected place is in those of the view.
    view.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, 800 - 128, 1200, 800));
    EXPECT_TRUE(bar.IsWindowVisible());

    // A narrow view: the bar is 1045 pixels wide before it is docked.
    CWnd narrow;
    ASSERT_TRUE(narrow.CreateEx(0, QString(), QStringLiteral("narrow"), WS_OVERLAPPED, CRect(0, 0, 700, 500), nullptr, 0));
    CDlgModifProtocol second;
    ASSERT_TRUE(second.CreateBar(&narrow));
    second.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 1045);
    narrow.DestroyWindow();
}

// Uses no fixture, so the environment is empty, and the bar is never created: the calls have to
// cope with neither functions nor a window.
TEST(ProtocolBarWithoutProgram, NothingToCompareOrWriteBack)
{
    CDlgModifProtocol bar;
    EXPECT_FALSE(bar.IsModified());
    bar.ApplyToProtocol();
    bar.FillExposurePage(1);
    EXPECT_EQ(bar.RefreshExposurePage(), 0);
}
