// The colour palette selection dialog and the pseudo-colour bar's design
// editing: working copies, presets and their backup, pegs edited through the
// gradient strip, and the requests and notices each change sends.
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/processing/GradientCtrl.h"
#include "acquisition/processing/tests/DesignBytes.h"
#include "acquisition/ui/ColorButton.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/resources/Resources.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// The tests filter the owner window's recorded messages by these two numbers: the dialog's change
// notices arrive under the first, the bar's requests under the second. A sender using another
// number would look as if it had sent nothing.
constexpr UINT kDesignChanged = WM_USER + 7;
constexpr UINT kProcessRequest = WM_USER + 5;

// Stores a design in the form the dialog reads back, so a test can plant a working copy before
// opening it. The design is taken by value, so serialising works on a copy and the caller's design
// stays as the expected value.
void WriteDesignFile(const QString& path, CGradient design)
{
    // A fresh temporary folder has no 3DViewData subfolder, and creating the file does not create
    // its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    design.Serialize(ar);
    // Closing the archive flushes its buffer while the file beneath it is still open.
    ar.Close();
}

// Gives each test its own temporary folder, a visible owner window that records what it receives,
// and scripted file dialogs. Dialogs are locals of the test bodies, so they are gone before
// TearDown destroys their owner.
class PaletteDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without OZ_SOURCE_DIR the resources are looked for under the current directory.
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        ASSERT_TRUE(owner.CreateEx(0, QString(), QStringLiteral("owner"), WS_OVERLAPPED | WS_VISIBLE,
                                   CRect(0, 0, 900, 500), nullptr, 0));
        oz::InstallCommonDialogService(files);
    }
    void TearDown() override
    {
        oz::InstallCommonDialogService(nullptr);
        owner.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }
    // Opens the dialog modeless, as DoModal would show it.
    void Open(CDlg_PseudoColor& dlg)
    {
        // Folder, notify window and any key, view or preset must be set before Create: the tests
        // expect the initial design, and its first notice, as soon as this returns. The ASSERT
        // leaves only this helper, so a failed Create does not stop the calling test.
        dlg.SetWorkingFolder(dir.path());
        dlg.SetNotifyWindow(&owner);
        ASSERT_TRUE(dlg.Create(CDlg_PseudoColor::IDD, &owner));
        dlg.ShowWindow(SW_SHOW);
    }
    static void ChoosePreset(CDialog& dlg, int id, int index)
    {
        // Selecting by code raises no CBN_SELCHANGE, so the notification a user's choice would
        // cause is sent by hand, with the control id in the low word and the code in the high
        // word.
        static_cast<CComboBox*>(dlg.GetDlgItem(id))->SetCurSel(index);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE));
    }
    // Counts without clearing, so notices pile up over a test; clear owner.received first to count
    // those of a single step.
    size_t Notices() { return owner.Only({kDesignChanged}).size(); }
    // Returns the requests as (wParam, lParam) in order of arrival, then empties the whole record,
    // other messages included. Each call therefore covers just the time since the previous one.
    std::vector<std::pair<int, int>> Requests()
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& m : owner.Only({kProcessRequest}))
            out.emplace_back(int(m.w), int(m.l));
        owner.received.clear();
        return out;
    }
    QString InDir(const QString& name) const { return QDir(dir.path()).filePath(name); }

    oz::test::CServiceDoubles doubles;
    // Shared with the installed service, so a test can still script the next answer and look at
    // past requests after SetUp has handed it over.
    std::shared_ptr<oz::test::CScriptedCommonDialogs> files = std::make_shared<oz::test::CScriptedCommonDialogs>();
    QTemporaryDir dir;
    oz::test::WindowRecorder owner;
};

using Pairs = std::vector<std::pair<int, int>>;

} // namespace

// The third constructor argument selects numbered mode. Peg counts leave out the start and end
// pegs, which is why the plain design counts 0 and still has two end colours.
TEST_F(PaletteDialog, InitialDesignFollowsTheModeAndItsWorkingCopy)
{
    // Single mode without a copy: the default design, its last peg at (255 - level) / 255.
    CDlg_PseudoColor single(0, 255, false, nullptr);
    single.SetPegLevel(100);
    Open(single);
    ASSERT_EQ(single.GetDesign().GetPegCount(), 2);
    EXPECT_EQ(single.GetDesign().ReadPeg(1).position, 155.0f / 255.0f);
    EXPECT_EQ(single.GetDesign().ReadPeg(1).colour, RGB(62, 168, 247));
    EXPECT_EQ(single.GetDesign().GetStartPegColour(), RGB(255, 19, 13));
    EXPECT_TRUE(single.IsDefaultShown());
    // Opening alone already announces the design to the notify window.
    EXPECT_GE(Notices(), 1u);

    // Numbered mode without copy n: the plain black-to-white design.
    CDlg_PseudoColor numbered(0, 255, true, nullptr);
    numbered.SetImageKey(QStringLiteral("gel"), 3);
    Open(numbered);
    EXPECT_EQ(numbered.GetDesign().GetPegCount(), 0);
    EXPECT_EQ(numbered.GetDesign().GetStartPegColour(), RGB(0, 0, 0));
    EXPECT_EQ(numbered.GetDesign().GetEndPegColour(), RGB(255, 255, 255));

    // With copy n (the image name made a plain file name) that copy is read; so is a view's copy.
    CGradient stored;
    // One inner peg and a changed end colour make this design differ from both built-in starting
    // designs, so equal bytes can only come from reading the file.
    stored.InsertPeg(RGB(1, 2, 3), 0.25f);
    stored.SetEndPegColour(RGB(9, 8, 7));
    WriteDesignFile(InDir(QStringLiteral("PseudoColor_a_b_3.tmp")), stored);
    WriteDesignFile(InDir(QStringLiteral("3DViewData/blot_PsdColor.tmp")), stored);
    CDlg_PseudoColor withCopy(0, 255, true, nullptr);
    // The slash in the key becomes an underscore in the file name, otherwise "a/b" would point
    // into a subfolder.
    withCopy.SetImageKey(QStringLiteral("a/b"), 3);
    Open(withCopy);
    EXPECT_EQ(DesignBytes(withCopy.GetDesign()), DesignBytes(stored));
    CDlg_PseudoColor view(0, 255, false, nullptr);
    view.SetViewName(QStringLiteral("blot"));
    Open(view);
    EXPECT_EQ(DesignBytes(view.GetDesign()), DesignBytes(stored));
    EXPECT_FALSE(view.IsDefaultShown());
}

TEST_F(PaletteDialog, PresetAndBackToSelfMadeGivesTheSameDesignAndNoBackup)
{
    CDlg_PseudoColor dlg(0, 255, false, nullptr);
    Open(dlg);
    // Adds a third peg to the default two, so the design to be restored is one that could not come
    // back by loading the default again.
    dlg.SendMessage(WM_COMMAND, CDlg_PseudoColor::IDC_ADD_POINT);
    ASSERT_EQ(dlg.GetDesign().GetPegCount(), 3);
    const QByteArray before = DesignBytes(dlg.GetDesign());

    // A preset has no inner pegs and replaces the user's design, so the design goes to the backup
    // file first. Index 0 is the self-made entry: it reads the backup back and deletes it.
    ChoosePreset(dlg, CDlg_PseudoColor::IDC_PRESETS, 2);
    EXPECT_EQ(dlg.GetDesign().GetPresetKind(), 2);
    EXPECT_EQ(dlg.GetDesign().GetPegCount(), 0);
    EXPECT_TRUE(QFile::exists(dlg.BackupPath()));
    ChoosePreset(dlg, CDlg_PseudoColor::IDC_PRESETS, 0);
    EXPECT_EQ(DesignBytes(dlg.GetDesign()), before);
    EXPECT_FALSE(QFile::exists(dlg.BackupPath()));

    // Swapped ends (the 3-D view): ascending grey levels run from white to black.
    CDlg_PseudoColor swapped(0, 255, false, nullptr);
    swapped.SetSwapEnds(true);
    swapped.SetPresetIndex(1);
    Open(swapped);
    EXPECT_EQ(swapped.GetDesign().GetStartPegColour(), RGB(255, 255, 255));
    EXPECT_EQ(swapped.GetDesign().GetEndPegColour(), RGB(0, 0, 0));
    // Room for 256 entries of three bytes. The bytes are added as ints, so a sum of 0 proves that
    // all three are 0, which is black.
    uint8_t table[768];
    swapped.GetColorTable(table, true);
    EXPECT_EQ(table[0] + table[1] + table[2], 0) << "reversed, entry 0 is the end colour";
}

TEST_F(PaletteDialog, OkWritesTheWorkingCopyOfItsModeOnlyForSelfMade)
{
    // One way of opening the dialog and the single file that OK must leave behind.
    struct Row
    {
        bool numbered;
        QString view;
        int preset;
        QString expected;   // the one file written
    };
    const Row rows[] = {
        {true, {}, 0, QStringLiteral("PseudoColor_gel_1.tmp")},
        {false, QStringLiteral("blot"), 0, QStringLiteral("3DViewData/blot_PsdColor.tmp")},
        {false, {}, 0, QStringLiteral("PsdColor.tmp")},
        {false, {}, 4, QStringLiteral("PseudoColor.tmp")},   // only the preset's backup of the design
    };
    for (const Row& row : rows) {
        // A folder per row keeps files of earlier rows out of the listing. It is declared before
        // the dialog and so outlives it.
        QTemporaryDir folder;
        CDlg_PseudoColor dlg(0, 255, row.numbered, nullptr);
        dlg.SetWorkingFolder(folder.path());
        // The key is set in every row, yet it shows up in the file name in numbered mode only.
        // There the index goes from 0 to 1, giving PseudoColor_gel_1.tmp.
        dlg.SetImageKey(QStringLiteral("gel"), 0);
        dlg.SetViewName(row.view);
        dlg.SetPresetIndex(row.preset);
        ASSERT_TRUE(dlg.Create(CDlg_PseudoColor::IDD, &owner));
        dlg.SendMessage(WM_COMMAND, IDOK);
        // Both possible target folders are listed and the whole list is compared, so a surplus
        // file fails the row just as a missing one does.
        QStringList written;
        for (const QString& sub : {QString(), QStringLiteral("3DViewData/")})
            for (const QString& name : QDir(folder.filePath(sub)).entryList(QDir::Files))
                written << sub + name;
        EXPECT_EQ(written, QStringList{row.expected}) << row.preset;
        if (row.numbered) {
            EXPECT_EQ(dlg.GetImageIndex(), 1);
        }
    }
}

TEST_F(PaletteDialog, PegsAreEditedThroughTheStripAndEachChangeIsAnnounced)
{
    CDlg_PseudoColor dlg(0, 255, false, nullptr);
    dlg.SetLoadDefault(true);
    Open(dlg);
    // This strip is vertical in use here: the drag below keeps x and changes y. Points are shifted
    // a few pixels from PointAt to hit the peg marks.
    CGradientCtrl& strip = dlg.GetGradientCtrl();
    CWnd* remove = dlg.GetDlgItem(CDlg_PseudoColor::IDC_REMOVE_POINT);
    EXPECT_FALSE(remove->IsWindowEnabled()) << "nothing selected";

    // "Remove point" on the start peg changes nothing.
    strip.SetSelIndex(CGradient::kStartPeg);
    const QByteArray before = DesignBytes(dlg.GetDesign());
    dlg.SendMessage(WM_COMMAND, CDlg_PseudoColor::IDC_REMOVE_POINT);
    EXPECT_EQ(DesignBytes(dlg.GetDesign()), before);

    // A double-click on the strip away from the pegs asks for a peg there.
    owner.received.clear();
    // 0.15 lies before the default pegs, and pegs are kept in order of position, so the new one is
    // read at index 0. The tolerance of 0.02 allows for whole-pixel mouse positions.
    const CPoint at = strip.PointAt(0.15f);
    oz::test::CWindowDriver::DoubleClick(&strip, CPoint(at.x - 1, at.y - 3));
    ASSERT_EQ(dlg.GetDesign().GetPegCount(), 3);
    EXPECT_NEAR(dlg.GetDesign().ReadPeg(0).position, 0.15f, 0.02f);
    // The new peg is selected at once, which enables the remove button that was disabled without a
    // selection.
    EXPECT_TRUE(remove->IsWindowEnabled());
    EXPECT_GE(Notices(), 1u);

    // Dragging moves the peg; the drop clears "default shown" and is announced.
    owner.received.clear();
    // The target 0.3 is still before the next peg, so the dragged peg keeps index 0.
    const CPoint peg = strip.PointAt(dlg.GetDesign().ReadPeg(0).position);
    oz::test::CWindowDriver::Drag(&strip, CPoint(peg.x - 1, peg.y - 3), CPoint(peg.x - 1, strip.PointAt(0.3f).y));
    EXPECT_NEAR(dlg.GetDesign().ReadPeg(0).position, 0.3f, 0.02f);
    EXPECT_FALSE(dlg.IsDefaultShown());
    EXPECT_GE(Notices(), 1u);

    // The selected peg takes the chosen colour at its own place.
    const float place = dlg.GetDesign().ReadPeg(0).position;
    // Stands in for the colour button's own message: the colour travels in wParam and the control
    // id in lParam. The position is compared exactly because recolouring must not recompute it.
    dlg.SendMessage(CColorButton::CPN_SELENDOK, RGB(0, 0, 200), CDlg_PseudoColor::IDC_SELECTED_COLOUR);
    EXPECT_EQ(dlg.GetDesign().ReadPeg(0).colour, RGB(0, 0, 200));
    EXPECT_EQ(dlg.GetDesign().ReadPeg(0).position, place);

    dlg.SendMessage(WM_COMMAND, CDlg_PseudoColor::IDC_REMOVE_POINT);
    EXPECT_EQ(dlg.GetDesign().GetPegCount(), 2);
    EXPECT_EQ(strip.GetSelIndex(), CGradient::kStartPeg) << "the selection moves to the start peg";

    // Loading a damaged file reports it and keeps the design; a good one replaces it.
    QFile damaged(InDir(QStringLiteral("damaged.psd")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Thirty bytes fit no design file, whose size is 28 plus 8 for each inner peg.
    damaged.write(QByteArray(30, '\x7f'));
    damaged.close();
    const QByteArray kept = DesignBytes(dlg.GetDesign());
    files->ChooseFile(damaged.fileName());
    dlg.SendMessage(WM_COMMAND, CDlg_PseudoColor::IDC_LOAD);
    EXPECT_EQ(doubles.boxes->shown.size(), 1u);
    EXPECT_EQ(DesignBytes(dlg.GetDesign()), kept);
    // The file name is scripted before the command, because the command opens the file dialog and
    // takes its answer right away.
    files->ChooseFile(InDir(QStringLiteral("saved.psd")));
    dlg.SendMessage(WM_COMMAND, CDlg_PseudoColor::IDC_SAVE);
    // Two pegs remain after the removal, so the file has 28 + 16 = 44 bytes.
    EXPECT_EQ(QFileInfo(InDir(QStringLiteral("saved.psd"))).size(), 28 + 8 * 2);
    EXPECT_EQ(files->fileRequests.back().defaultExt, QStringLiteral("PSD"));
}

// Requests carry 3 in wParam; lParam is 0 to apply the design only and 2 to apply and record it.
// Adding, dropping and removing a point record, while the default design, a new colour and a load
// only apply. Comparing whole lists also proves that a command sends one request, not several.
TEST_F(PaletteDialog, BarEditsSendApplyOnlyOrApplyAndRecord)
{
    CDlgPseudoColor bar;
    bar.SetWorkingFolder(dir.path());
    bar.SetImageKey(QStringLiteral("gel"), 0);
    ASSERT_TRUE(bar.CreateBar(&owner));
    bar.ShowWindow(SW_SHOW);
    bar.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_DEFAULT_DESIGN);
    EXPECT_EQ(Requests(), (Pairs{{3, 0}}));

    bar.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_ADD_POINT);
    EXPECT_EQ(bar.GetDesign().GetPegCount(), 3);
    // The new point lands between the two default pegs, hence index 1, and is selected, so the
    // colour message below reaches it.
    EXPECT_EQ(bar.GetDesign().ReadPeg(1).colour, RGB(255, 0, 0)) << "a new point is red at first";
    EXPECT_EQ(Requests(), (Pairs{{3, 2}}));

    bar.SendMessage(CColorButton::CPN_SELENDOK, RGB(10, 20, 30), CDlgPseudoColor::IDC_POINT_COLOUR);
    EXPECT_EQ(bar.GetDesign().ReadPeg(1).colour, RGB(10, 20, 30));
    EXPECT_EQ(Requests(), (Pairs{{3, 0}}));

    // A drop writes the design as the next numbered copy.
    CGradientCtrl& strip = bar.GetGradientCtrl();
    // The bar's strip lies horizontally here, so x changes and y stays fixed.
    const CPoint peg = strip.PointAt(bar.GetDesign().ReadPeg(1).position);
    oz::test::CWindowDriver::Drag(&strip, CPoint(peg.x, peg.y - 3), CPoint(strip.PointAt(0.8f).x, peg.y - 3));
    // Moving may send requests of its own, so only the last one, sent by the drop, is fixed.
    const Pairs dragged = Requests();
    ASSERT_FALSE(dragged.empty());
    EXPECT_EQ(dragged.back(), (std::pair<int, int>{3, 2}));
    EXPECT_EQ(bar.GetImageIndex(), 1);
    EXPECT_TRUE(QFile::exists(InDir(QStringLiteral("PseudoColor_gel_1.tmp"))));

    // The dragged peg is still the selected one, so removing it brings back the two default pegs.
    bar.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_REMOVE_POINT);
    EXPECT_EQ(bar.GetDesign().GetPegCount(), 2);
    EXPECT_EQ(Requests(), (Pairs{{3, 2}}));

    // A saved design loaded while a preset is shown becomes the user's own design again.
    files->ChooseFile(InDir(QStringLiteral("mine.psd")));
    bar.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_SAVE);
    EXPECT_EQ(QFileInfo(InDir(QStringLiteral("mine.psd"))).size(), 28 + 8 * 2);
    bar.SendMessage(WM_COMMAND, 1073);   // red preset
    // Discards what the preset sent, so that the load's request stands alone below.
    Requests();
    files->ChooseFile(InDir(QStringLiteral("mine.psd")));
    bar.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_LOAD);
    EXPECT_EQ(bar.GetColourCode(), 0);
    EXPECT_EQ(bar.GetDesign().GetPegCount(), 2);
    EXPECT_EQ(Requests(), (Pairs{{3, 0}}));

    // After the default design the code is the design's preset kind, not a wavelength.
    bar.SelectColourCode(505, true);
    EXPECT_EQ(bar.GetColourCode(), 500);
    bar.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_DEFAULT_DESIGN);
    EXPECT_EQ(bar.GetColourCode(), bar.GetDesign().GetPresetKind());
}

// Captures both strips and compares the pixels at their ends with the end colours of the design.
// The two default designs run in opposite directions: the dialog starts at RGB(255, 19, 13), the
// bar ends there.
TEST_F(PaletteDialog, StripsPaintTheDesignInBothOrientations)
{
    const char* captures = std::getenv("OZ_CAPTURE_DIR");
    CDlg_PseudoColor dlg(0, 255, false, nullptr);
    dlg.SetLoadDefault(true);
    Open(dlg);
    CDlgPseudoColor bar;
    bar.SetWorkingFolder(dir.path());
    ASSERT_TRUE(bar.CreateBar(&owner));
    bar.PlaceInView(&owner);
    bar.ShowWindow(SW_SHOW);
    bar.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_DEFAULT_DESIGN);

    struct Row
    {
        CWnd* window;
        CGradientCtrl* strip;
        COLORREF first, last;   // the design's start and end colours
        const char* name;
    };
    const Row rows[] = {{&dlg, &dlg.GetGradientCtrl(), RGB(255, 19, 13), RGB(0, 0, 0), "palette_dialog.png"},
                        {&bar, &bar.GetGradientCtrl(), RGB(0, 0, 0), RGB(255, 19, 13), "pseudo_colour_bar.png"}};
    for (const Row& row : rows) {
        const QImage shot = oz::test::CWindowDriver::Capture(row.strip);
        const bool vertical = row.strip->IsVertical();
        // Just inside the strip at its two ends, beside the peg marks.
        const CPoint a = row.strip->PointAt(0.0f), b = row.strip->PointAt(1.0f);
        // One pixel inwards along the strip and four across it, so the sample lies on the gradient
        // rather than on the border or a peg mark.
        const QPoint inA = vertical ? QPoint(a.x - 4, a.y + 1) : QPoint(a.x + 1, a.y - 4);
        const QPoint inB = vertical ? QPoint(b.x - 4, b.y - 1) : QPoint(b.x - 1, b.y - 4);
        // The colour has already moved slightly one pixel in from the end, so each channel may
        // differ by up to 8.
        const auto near = [](QRgb pixel, COLORREF c) {
            return std::abs(qRed(pixel) - int(GetRValue(c))) <= 8 && std::abs(qGreen(pixel) - int(GetGValue(c))) <= 8 &&
                   std::abs(qBlue(pixel) - int(GetBValue(c))) <= 8;
        };
        EXPECT_TRUE(near(shot.pixel(inA), row.first)) << row.name;
        EXPECT_TRUE(near(shot.pixel(inB), row.last)) << row.name;
        // Only on request, and of the whole window rather than the strip that was measured.
        if (captures)
            oz::test::CWindowDriver::SaveCapture(row.window, QDir(QString::fromLocal8Bit(captures)).filePath(row.name));
    }
}
