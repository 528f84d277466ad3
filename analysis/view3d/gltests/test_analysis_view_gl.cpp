/*
 * Runs the analysis program's 3-D dialog in real windows over a synthetic two-lane gel and checks
 * what comes out of it: a saved spreadsheet, the window's state around printing and closing, and
 * the lit pixels of a drawn frame. The fixture builds the gel and a message-recording owner window
 * afresh for each test, and the dialog is given pointers to both. The spreadsheet is read back by
 * a Python child process that needs the xlrd module. The drawing test skips itself where no OpenGL
 * context can be made.
 */
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/view3d/Dlg3DViewSimple.h"
#include "analysis/view3d/KDOpenGlView.h"
#include "analysis/workspace/Analyse.h"
#include "platform/resources/Resources.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/MessageRecorder.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

using lanix::CAnalyse;
using lanix::CDlg3DViewSimple;
using lanix::CMwAnalyse;
using lanix::CMwLaneParam;
using oz::test::CWindowDriver;

namespace {

class OwnerForAnalysisView : public oz::test::BasicMessageRecorder<CWnd>
{
};

// A gel of 300 x 120 pixels with two vertical lanes, 100 and 120 pixels wide.
struct GelAnalysis
{
    // Declared before analyse, so it is destroyed after the analysis that was given its address.
    CDib image;
    CAnalyse analyse;
    GelAnalysis()
    {
        EXPECT_TRUE(image.CreateImage(0, 16, 4095, 300, 120));
        CDibOpen pixels(&image, false);
        EXPECT_TRUE(pixels.Open());
        std::vector<int32_t> row(300);
        for (int y = 0; y < 120; ++y) {
            // The rows alternate in blocks of 20, dark first, which gives bands at rows 20-39,
            // 60-79 and 100-119. Columns 110 to 150 between the lanes get no bands, and x adds a
            // slight slope. At y = 25, column 10 holds 200 + 2500 + 10 = 2710 and column 130 holds
            // 330; the largest value is 2999, within the 4095 given to CreateImage.
            for (int x = 0; x < 300; ++x)
                row[size_t(x)] = 200 + ((y / 20) % 2 ? 2500 : 0) * (x < 110 || x > 150 ? 1 : 0) + x;
            pixels.PutRow(0, y, 300, row.data());
        }
        pixels.Close();
        // Follows the pixel writing, so that the display is built from the finished rows.
        image.RebuildDisplay(false, false);
        analyse.type = CAnalyse::MolecularWeight;
        analyse.mw = std::make_unique<CMwAnalyse>();
        analyse.mw->SetImage(&image, 300, 120);
        analyse.mw->lightAutomatic = 0;
        // Borders are inclusive: the lanes cover columns 5 to 104 and 160 to 279. The three
        // volumes of each lane stand for its three bands.
        for (auto [left, width] : {std::pair(5, 100), std::pair(160, 120)}) {
            auto lane = std::make_unique<CMwLaneParam>();
            lane->firstBorder = {{left, 0}, {left, 119}};
            lane->secondBorder = {{left + width - 1, 0}, {left + width - 1, 119}};
            lane->spotVolumes = {1000, 3000, 2000};
            analyse.mw->lanes.push_back(std::move(lane));
        }
    }
};

class AnalysisView : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
        owner.CreateEx(0, QStringLiteral("AnalysisImageView"), QStringLiteral("image"), WS_POPUP | WS_VISIBLE,
                       CRect(0, 0, 1280, 1024), nullptr, 0);
    }
    void TearDown() override
    {
        owner.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }
    OwnerForAnalysisView owner;
    GelAnalysis gel;
};

} // namespace

TEST_F(AnalysisView, SpreadsheetHasOneRowPerLanePixel)
{
    CDlg3DViewSimple dlg(2, &owner);
    ASSERT_TRUE(dlg.Create(&owner));
    const RECT frame{0, 0, 1280, 1024};
    dlg.Setup(2, QStringLiteral("Profil 1D View"), &gel.analyse, &gel.image, &frame);
    ASSERT_NE(dlg.GetView(), nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("profiles.xls"));
    // The scripted service stands in for the file dialog while it is in scope. The path has to be
    // queued before OnSave, which asks for a file name and would otherwise have no answer.
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::CScopedService<oz::ICommonDialogService> scoped(dialogs);
    dialogs->ChooseFile(path);
    dlg.OnSave();
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs->fileRequests[0].filter.contains(QStringLiteral("XLS"))) << "mode 2 offers the spreadsheet";
    ASSERT_TRUE(QFile::exists(path));
    // Each column holds the lane's label and then one cell per pixel across the lane, so 100 and
    // 120 pixels give 101 and 121 filled cells. Empty cells are dropped because the shorter column
    // is padded to the sheet's length. The log of xlrd goes to /dev/null, as standard output is
    // compared word for word.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, xlrd\n"
                             "s = xlrd.open_workbook(sys.argv[1], logfile=open('/dev/null', 'w')).sheet_by_index(0)\n"
                             "cols = [[c for c in s.col_values(i) if c != ''] for i in range(s.ncols)]\n"
                             "print(len(cols[0]), len(cols[1]), cols[0][0], cols[1][0])\n"),
              path});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("101 121 Lane A Lane B"))
        << py.readAllStandardError().toStdString();

    EXPECT_FALSE(CDlg3DViewSimple::SaveFilter(1).contains(QStringLiteral("XLS"))) << "mode 1 offers only bitmaps";

    // The four push buttons are the skinned kind; the display-type list
    // shows its chosen entry's text as its tip.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(dlg.PushButton(i).GetSafeHwnd()) << i;
    dlg.SetDisplayType(1);
    ASSERT_NE(dlg.TypeList().GetWidget(), nullptr);
    EXPECT_EQ(dlg.TypeList().GetWidget()->toolTip(), lanix::LoadText(228));
    // Printing hides the buttons and the window until printing ends.
    dlg.PrintView(nullptr, nullptr);
    EXPECT_TRUE(dlg.AreButtonsHidden());
    EXPECT_FALSE(dlg.GetStyle() & WS_VISIBLE);
    dlg.EndPrinting();
    EXPECT_FALSE(dlg.AreButtonsHidden());
    EXPECT_TRUE(dlg.GetDlgItem(CDlg3DViewSimple::IDC_PRINT)->GetStyle() & WS_VISIBLE);

    // Closing through the close box tells the owner, which deletes the window.
    dlg.SendMessage(WM_CLOSE);
    ASSERT_TRUE(owner.WaitFor(WM_USER + 20));
    EXPECT_TRUE(dlg.IsClosed());
    // One notice is expected, with 3 in the high word and 255 in the low; comparing the whole list
    // also catches a second one.
    EXPECT_EQ(owner.Positions(WM_USER + 20), (std::vector<int>{int(0x30000 + 255)}));
}

TEST_F(AnalysisView, DrawsBarsReliefAndProfilesFromTheFrameBuffer)
{
    // Asked before any dialog is made, so a machine without OpenGL reports a skip rather than a
    // failure.
    if (!CGLEnabledView::CanCreateContext())
        GTEST_SKIP() << "no OpenGL context can be made on this display";
    const QString folder = QDir::temp().filePath(QStringLiteral("oz_gl_captures"));
    QDir().mkpath(folder);
    for (int mode : {0, 1, 2}) {
        CDlg3DViewSimple dlg(2, &owner);
        ASSERT_TRUE(dlg.Create(&owner));
        const RECT frame{0, 0, 1280, 1024};
        dlg.Setup(mode, QStringLiteral("3D"), &gel.analyse, &gel.image, &frame);
        if (mode == 0)
            dlg.SetDisplayType(0);
        ASSERT_TRUE(CWindowDriver::Prepare(&dlg));
        const QImage shot = dlg.GetView()->GrabFrame();
        ASSERT_FALSE(shot.isNull());
        // The pictures are kept for looking at; whether they could be written does not affect the
        // result.
        shot.save(folder + QStringLiteral("/analysis_mode%1.png").arg(mode));
        CWindowDriver::SaveCapture(&dlg, folder + QStringLiteral("/analysis_dialog_mode%1.png").arg(mode));
        // Every third pixel of every third row is sampled, and the mask ignores alpha. More than
        // 200 lit samples stand for roughly 1800 lit pixels, while an entirely black frame counts
        // 0.
        int lit = 0;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3)
                lit += (shot.pixel(x, y) & 0xFFFFFF) != 0;
        EXPECT_GT(lit, 200) << "mode " << mode;
        EXPECT_GT(dlg.GetView()->Scene().Vertices().size(), 20u);
    }
}
