// The hardware windows the image view holds: the networked unit's download
// panel, the series catalogue and the area prompt of the automatic exposure.
#include "acquisition/hardware/AutoExpoAreaDefinition.h"
#include "acquisition/hardware/DlgTovixConnection.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Drives three child windows against one plain 1000 by 700 parent window and checks what they
// leave on disk, on screen and in the parent's message queue. SetUp points the resources at the
// source tree before any window exists, and each test then opens its panel on that shared parent.
// Commands go in through SendMessage, which returns only when they are handled, while the area
// prompt answers by a posted message that the recording parent has to wait for. Files live in a
// temporary folder made anew by the tests that need one.
class ViewHardwarePanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 1000, 700), nullptr, 0));
    }
    void TearDown() override
    {
        view.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }
    oz::test::WindowRecorder view;
};

// Makes an empty file; the QFile destructor closes it. A failed ASSERT here leaves only this
// helper, so the calling test goes on.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST_F(ViewHardwarePanels, DownloadPanelIsAChildAndEmptiesOnlyItsFolderFiles)
{
    QTemporaryDir dir;
    const QString ftp = QDir(dir.path()).filePath(QStringLiteral("FTP"));
    QDir().mkpath(ftp + QStringLiteral("/keep"));
    Touch(ftp + QStringLiteral("/a.tif"));
    Touch(ftp + QStringLiteral("/b.jpg"));
    Touch(ftp + QStringLiteral("/keep/c.tif"));
    Touch(dir.path() + QStringLiteral("/outside.tif"));
    {
        // The inner scope ends the panel's life early, so that the effect of its destructor can be
        // checked afterwards.
        CDlgTovixConnection panel;
        panel.SetDownloadFolder(ftp + QLatin1Char('/'));
        ASSERT_TRUE(panel.CreateModeless(&view));
        EXPECT_TRUE(panel.GetStyle() & WS_CHILD);
        EXPECT_EQ(panel.GetParent(), &view);
        EXPECT_FALSE(panel.GetDlgItem(CDlgTovixConnection::IDC_LIST)->GetStyle() & WS_VISIBLE);
        panel.ClearDownloadFolder();
        EXPECT_TRUE(QDir(ftp).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QFile::exists(ftp + QStringLiteral("/keep/c.tif")));
        EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/outside.tif")));
        // Written after the explicit clearing, so only the panel's destruction can remove it.
        Touch(ftp + QStringLiteral("/late.tif"));
    }
    EXPECT_FALSE(QFile::exists(ftp + QStringLiteral("/late.tif"))) << "the panel empties its folder when it goes";

    // A folder that does not exist: nothing happens.
    CDlgTovixConnection idle;
    // This panel never gets a window, so clearing has to cope without one as well. The missing
    // folder's parent holds outside.tif, which must survive.
    idle.SetDownloadFolder(dir.path() + QStringLiteral("/none/"));
    idle.ClearDownloadFolder();
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/outside.tif")));
}

TEST_F(ViewHardwarePanels, CatalogueDocksAndFollowsTheSeries)
{
    QTemporaryDir dir;
    CVideoCatalogue catalogue;
    ASSERT_TRUE(catalogue.CreateModeless(&view, true));
    catalogue.FitToParent(&view);
    CRect r;
    catalogue.GetWindowRect(&r);
    // GetWindowRect gives screen coordinates; the edges can be compared with 0, 1000 and 700 only
    // in the parent's client coordinates.
    view.ScreenToClient(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1000);
    EXPECT_EQ(r.bottom, 700);
    EXPECT_TRUE(catalogue.IsWindowVisible());

    catalogue.ClearSeries();
    EXPECT_TRUE(catalogue.IsLocked());
    // Only the first image of a series gives the pattern.
    catalogue.SetSeriesPattern(dir.filePath(QStringLiteral("gel_2.tif")));
    EXPECT_TRUE(catalogue.GetSeriesName().isEmpty());
    catalogue.SetSeriesPattern(dir.filePath(QStringLiteral("gel_1.tif")));
    // The number 1 of gel_1.tif becomes the wildcard, giving gel_*.tif, still with its full path.
    EXPECT_EQ(catalogue.GetSeriesName(), dir.filePath(QStringLiteral("gel_*.tif")));
    EXPECT_EQ(catalogue.GetSeriesFolder(), dir.path());
    // Added as 2 then 1, yet the paths come back as 1 then 2: the order follows the names, not the
    // arrival.
    catalogue.AddCapture(dir.filePath(QStringLiteral("gel_2.tif")), 0, 4095, 4096, 1);
    catalogue.AddCapture(dir.filePath(QStringLiteral("gel_1.tif")), 0, 4095, 4096, 1);
    EXPECT_EQ(catalogue.GetPaths(), (QStringList{dir.filePath(QStringLiteral("gel_1.tif")),
                                                 dir.filePath(QStringLiteral("gel_2.tif"))}));
    // "View summed images" asked while locked waits for the next image.
    const bool summed = catalogue.IsSummed();
    catalogue.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_SUMMED);
    EXPECT_EQ(catalogue.IsSummed(), summed);
    catalogue.Refresh();
    EXPECT_EQ(catalogue.IsSummed(), !summed);
    // The end of the series reloads from the files: none were written.
    catalogue.Reset();
    EXPECT_FALSE(catalogue.IsLocked());
    // Two captures were listed before the reset, but their files never existed on disk, so the
    // reload finds nothing to keep.
    EXPECT_EQ(catalogue.GetCount(), 0);
    catalogue.DestroyWindow();
}

TEST_F(ViewHardwarePanels, AreaPromptPostsTheEndToItsParentAndStays)
{
    CAutoExpoAreaDefinition prompt(&view);
    ASSERT_TRUE(prompt.Create(&view));
    prompt.SendMessage(WM_COMMAND, IDOK);
    prompt.SendMessage(WM_COMMAND, IDCANCEL);
    ASSERT_TRUE(view.WaitFor(WM_USER + 52, 2));
    // OK and Cancel both post the same value, 8, so the parent cannot tell them apart by it.
    EXPECT_EQ(view.Positions(WM_USER + 52), (std::vector<int>{8, 8}));
    // Neither button destroys the window; whoever opened the prompt has to do that.
    EXPECT_NE(prompt.GetSafeHwnd(), nullptr);
    prompt.DestroyWindow();
}
