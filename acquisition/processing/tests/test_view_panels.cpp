// The bottom bars and pop-ups of the image view that post-processing owns:
// made from their templates, docked under the view, and the requests they
// send the view.
#include "acquisition/image/tests/DibTestUtil.h"
#include "acquisition/processing/DlgCropImage.h"
#include "acquisition/processing/DlgPPArtifacts.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/processing/GradientCtrl.h"
#include "acquisition/processing/ListImageView.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/resources/ResourceScript.h"
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// The number on which the bars ask the view to process its image: wParam is the operation and
// lParam its parameter, so {32, 60} is operation 32 with 60. A test presses a bar's controls
// through WM_COMMAND, the bar sends or posts this message to the view, the view records it, and
// Requests() hands it back for comparison.
constexpr UINT kProcess = WM_USER + 5;

// GoogleTest builds a new fixture object for each test, so a test starts with a fresh view and an
// empty record. Within one test the record keeps growing until the test clears view.received, and
// a later comparison sees earlier requests too.
class ViewPanels : public ::testing::Test
{
protected:
    // The resource folder and program are set before any window exists, because the bars read
    // their templates, texts and bitmaps from there. A fatal failure here skips the test body but
    // still runs TearDown. The view's 800 by 600 size is the base of the placement numbers in the
    // tests.
    void SetUp() override
    {
        // getenv gives null when the variable is not set. The folder is then taken relative to the
        // current directory, so the tests have to be started from the source root in that case.
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 800, 600), nullptr, 0));
    }
    // The bars are locals of the test body and are already destructed when this runs, so the view
    // goes after its children. The resource folder is set through a free function and would
    // otherwise outlast the fixture.
    void TearDown() override
    {
        view.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }
    // GetWindowRect answers in screen coordinates. Turning them into the view's client coordinates
    // makes the result independent of where the view stands on the screen.
    CRect PlaceOf(CWnd& bar)
    {
        CRect r;
        bar.GetWindowRect(&r);
        view.ScreenToClient(&r);
        return r;
    }
    // The process requests (wParam, lParam) the view received.
    std::vector<std::pair<int, int>> Requests()
    {
        // The pairs stand in order of arrival, not in the order the buttons were pressed. Tests
        // compare the whole list, so an extra request fails them just as a missing one does.
        // Reading does not empty the record.
        std::vector<std::pair<int, int>> out;
        for (const auto& m : view.Only({kProcess}))
            out.emplace_back(int(m.w), int(m.l));
        return out;
    }
    // The parent of the bars and, at the same time, the recorder of the messages they give it. Its
    // list received is cleared by hand where a test wants to look at one step alone.
    oz::test::WindowRecorder view;
};

using Pairs = std::vector<std::pair<int, int>>;

} // namespace

// Checks the templates without making windows. A control dropped from a template, or renumbered
// there, shows up here by its number instead of as a null GetDlgItem in some later test.
TEST_F(ViewPanels, EveryTemplateReadsAndHasThePartsItsPanelUses)
{
    // The size is in the template's own units, not in pixels. The controls are the ones required;
    // a template may hold others without failing.
    struct Row { unsigned id; int cx, cy; std::vector<int> controls; };
    const Row rows[] = {
        {377, 690, 80, {1270, 1244, 1245, 1109, 1110}},
        {378, 690, 80, {1073, 1058, 1059, 1074, 1060, 1061, 1244, 1104, 1347, 1095, 1349, 1098, 1110, 1111, 1109}},
        {670, 690, 80, {1270, 1517, 1518, 1519, 1520, 1522, 1523, 1057, 1058, 1109, 1110}},
        {441, 690, 80, {1057, 1058, 1419, 1423, 1424, 1425, 1427, 1478, 1109}},
        {442, 690, 80, {1430, 1431, 1432, 1061, 1062, 1059, 1074, 1057, 1109}},
        {444, 690, 80, {1413, 1415, 1079, 1080, 1448, 1449, 1466, 1057, 1058, 1109, 1110}},
        {629, 690, 81, {1475, 1415, 1478, 1480, 1466, 1057, 1058, 1109, 1110}},
        {821, 154, 147, {1215}},
        {156, 187, 125, {1077}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        oz::res::DialogTemplate dlg;
        QString error;
        // A template that cannot be read ends the whole test, since the size and control checks
        // below need its contents.
        ASSERT_TRUE(oz::res::LoadDialogTemplate(row.id, dlg, &error)) << error.toStdString();
        EXPECT_EQ(dlg.cx, row.cx);
        EXPECT_EQ(dlg.cy, row.cy);
        for (int id : row.controls)
            EXPECT_TRUE(std::any_of(dlg.controls.begin(), dlg.controls.end(), [&](const auto& item) { return int(item.id) == id; }))
                << "control " << id;
    }
}

// Follows five bars through their two steps: CreateBar makes a hidden child window, and
// PlaceInView docks it and shows it. As each bar is docked to the same edge at full width, they
// lie over one another afterwards.
TEST_F(ViewPanels, BarsAreChildrenDockedAlongTheBottomAtFullWidth)
{
    CDlgCropImage crop;
    CDlgPseudoColor pseudo;
    CDlgRotAngle rotation;
    CDlgPP_BKRemoval background;
    CDlgPPArtifacts artifacts;
    ASSERT_TRUE(crop.CreateBar(&view));
    ASSERT_TRUE(pseudo.CreateBar(&view));
    ASSERT_TRUE(rotation.CreateBar(&view));
    ASSERT_TRUE(background.CreateBar(&view));
    ASSERT_TRUE(artifacts.CreateBar(&view));
    CBDialog* bars[] = {&crop, &pseudo, &rotation, &background, &artifacts};
    for (CBDialog* bar : bars) {
        EXPECT_EQ(bar->GetParent(), &view);
        EXPECT_TRUE(bar->GetStyle() & WS_CHILD);
        EXPECT_FALSE(bar->IsWindowVisible()) << "made hidden";
    }
    crop.PlaceInView(&view);
    pseudo.PlaceInView(&view);
    rotation.PlaceInView(&view);
    background.PlaceInView(&view);
    artifacts.PlaceInView(&view);
    for (CBDialog* bar : bars) {
        const CRect r = PlaceOf(*bar);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 800);
        EXPECT_EQ(r.bottom, 600);
        // The 690-wide templates are 80 or 81 units high, so a height above 100 pixels shows that
        // the units were scaled and not taken as pixels.
        EXPECT_GT(r.Height(), 100);
        EXPECT_TRUE(bar->IsWindowVisible());
    }
    // A taller view moves the bar down; its height stays.
    const int height = PlaceOf(crop).Height();
    // The test calls PlaceInView again after the resize and expects the new width and bottom edge.
    // A bar 130 pixels high, for example, would go from top 470 to top 570 in the 700-pixel view.
    view.MoveWindow(0, 0, 640, 700);
    crop.PlaceInView(&view);
    EXPECT_EQ(PlaceOf(crop), CRect(0, 700 - height, 640, 700));
}

// The single-image bars of the image window, made on a view: background
// removal, artefacts, the flat field (the artefact bar's mode 1), rotation
// and crop.
struct SImageBars
{
    // The order of these fields matters: the tests unpack the struct with structured bindings,
    // which go by position. Swapping artefacts and flatField would still compile, as they share a
    // type, and would quietly exchange the two names.
    CDlgPP_BKRemoval background;
    CDlgPPArtifacts artefacts, flatField;
    CDlgRotAngle rotation;
    CDlgCropImage crop;
    bool Create(CWnd& view)
    {
        // The mode is set before the window is made, because the look of the bar as created
        // depends on it: in mode 1 several controls are hidden and others moved.
        flatField.m_mode = 1;
        // The chain stops at the first bar that fails, leaving the later ones without a window, so
        // callers assert the result before touching any bar.
        return background.CreateBar(&view) && artefacts.CreateBar(&view) && flatField.CreateBar(&view) &&
               rotation.CreateBar(&view) && crop.CreateBar(&view);
    }
};

// The titles (and the background bar's scale) in the bars' text colour,
// bold, 14 pixels high on the background, artefact and flat-field bars, 16 on
// the rotation and crop bars.
TEST_F(ViewPanels, BarTitlesWearTheBarsTextLook)
{
    SImageBars bars;
    ASSERT_TRUE(bars.Create(view));
    auto& [background, artefacts, flatField, rotation, crop] = bars;
    // One label to check: the bar it sits on, its control number and the expected font height in
    // pixels.
    struct SCase
    {
        CDialog* bar;
        int id, height;
    };
    const SCase cases[] = {
        {&background, 1270, 14}, {&background, 1435, 14}, {&background, 1436, 14},
        {&background, CDlgPP_BKRemoval::IDC_VALUE, 14}, {&artefacts, 1270, 14}, {&flatField, 1270, 14},
        {&rotation, 1270, 16}, {&crop, CDlgCropImage::IDC_TITLE, 16},
    };
    for (const SCase& c : cases) {
        // A failure is labelled with the text of the bar's control 1270 and the number of the
        // label, since several bars use the same control numbers.
        SCOPED_TRACE((c.bar->GetDlgItem(1270)->GetWindowText() + QStringLiteral(" ") + QString::number(c.id)).toStdString());
        CWnd* label = c.bar->GetDlgItem(c.id);
        ASSERT_NE(label, nullptr);
        EXPECT_NE(dynamic_cast<CTransparentStatic*>(label), nullptr);
        ASSERT_NE(label->GetFont(), nullptr);
        // A Windows font height is negative when it means the character height and positive when
        // it means the cell height. The absolute value accepts both.
        EXPECT_EQ(std::abs(label->GetFont()->GetLogFont().lfHeight), c.height);
        EXPECT_GE(label->GetFont()->GetLogFont().lfWeight, FW_BOLD);
    }
    const QImage shot = oz::test::CWindowDriver::Capture(&flatField);
    bool blue = false;   // skin colour 153 (15, 89, 180) somewhere in the title
    // Looks only at the top left 200 by 40 pixels, where the title is expected, and stops at the
    // first hit. The limits of min keep the search inside a smaller picture.
    for (int y = 0; y < std::min(shot.height(), 40) && !blue; ++y)
        for (int x = 0; x < std::min(shot.width(), 200) && !blue; ++x) {
            const QColor p = shot.pixelColor(x, y);
            // The limits leave room for smoothed letter edges around (15, 89, 180): 180 is above
            // 150, 15 below 60 and 89 below 120. White fails on red and a dark blue background on
            // blue.
            blue = p.blue() > 150 && p.red() < 60 && p.green() < 120;
        }
    EXPECT_TRUE(blue) << "the flat-field title in the bars' text colour";
}

// The background, artefact, flat-field, rotation and crop bars stand on the
// bars' dark picture (bitmap 452 stretched), not on the plain dialog grey:
// the bottom-right corner, where no control sits, is dark blue; so is the
// inside of the rotation bar's frame.
TEST_F(ViewPanels, ImageBarsStandOnTheBarPicture)
{
    SImageBars made;
    ASSERT_TRUE(made.Create(view));
    auto& [background, artefacts, flatField, rotation, crop] = made;
    background.PlaceInView(&view);
    artefacts.PlaceInView(&view);
    flatField.PlaceInView(&view);
    rotation.PlaceInView(&view);
    crop.PlaceInView(&view);
    const std::pair<CBDialog*, const char*> bars[] = {{&background, "bar_background.png"},
                                                      {&artefacts, "bar_artefacts.png"},
                                                      {&flatField, "bar_flat_field.png"},
                                                      {&rotation, "bar_rotation.png"},
                                                      {&crop, "bar_crop.png"}};
    for (const auto& [bar, name] : bars) {
        SCOPED_TRACE(name);
        // The bars are siblings docked at the same place, so the others are hidden before one is
        // captured.
        for (const auto& other : bars)
            other.first->ShowWindow(other.first == bar ? SW_SHOW : SW_HIDE);
        EXPECT_EQ(bar->GetBackgroundMode(), 5);
        EXPECT_FALSE(bar->GetBackgroundBitmap().IsNull());
        const QImage shot = oz::test::CWindowDriver::Capture(bar);
        ASSERT_FALSE(shot.isNull());
        // Pictures are saved only when this variable names a folder. They are for looking at; no
        // check depends on them.
        if (const char* out = std::getenv("OZ_SCREENSHOTS"))
            oz::test::CWindowDriver::SaveCapture(bar, QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
        // Three pixels in from the edges keeps clear of a border. A light dialog grey fails the
        // red limit, and any neutral grey fails the comparison of blue with red, because its
        // channels are equal.
        const QColor corner = shot.pixelColor(shot.width() - 3, shot.height() - 3);
        EXPECT_LT(corner.red(), 90);
        EXPECT_GT(corner.blue(), corner.red());
    }
    // The rotation bar's "Lane direction" frame lets the picture through.
    rotation.ShowWindow(SW_SHOW);
    // The loop above ended with the crop bar showing and the others hidden, which is why the
    // rotation bar was shown again before this capture.
    const QImage shot = oz::test::CWindowDriver::Capture(&rotation);
    CRect group;
    rotation.GetDlgItem(1524)->GetWindowRect(&group);
    rotation.ScreenToClient(&group);
    // The point lies 8 pixels left of the frame's right edge and 6 above its bottom edge, so it
    // falls inside the frame and not on its line.
    const QColor inside = shot.pixelColor(group.right - 8, group.bottom - 6);
    EXPECT_LT(inside.red(), 90) << "the frame's inside is the bar's picture";
}

// Presses the crop bar's four buttons in turn and checks three results of each: the applied flag,
// the call to the owner's close callback, and the request to the view.
TEST_F(ViewPanels, CropBarAppliesUndoesAndEndsThroughTheView)
{
    CDlgCropImage crop;
    int ended = 0;
    // The bar reports the wish to close through this callback and leaves the closing to its owner.
    // That is why it still answers OK after Cancel in this test, and the count reaches 2.
    crop.SetCloseRequest([&] { ++ended; });
    ASSERT_TRUE(crop.CreateBar(&view));
    EXPECT_FALSE(crop.IsApplied());
    crop.SendMessage(WM_COMMAND, CDlgCropImage::IDC_APPLY);
    EXPECT_TRUE(crop.IsApplied());
    crop.SendMessage(WM_COMMAND, CDlgCropImage::IDC_UNDO);
    EXPECT_FALSE(crop.IsApplied());
    crop.SendMessage(WM_COMMAND, CDlgCropImage::IDC_CANCEL_BUTTON);
    EXPECT_EQ(ended, 1);
    crop.SendMessage(WM_COMMAND, CDlgCropImage::IDC_OK_BUTTON);
    EXPECT_EQ(ended, 2);
    // A posted message waits in the queue until messages are pumped, while a sent one arrives at
    // once. So Apply, pressed first, is recorded last, and the wait is needed before comparing.
    // Four buttons give three requests, as OK asks the view for nothing.
    ASSERT_TRUE(view.WaitFor(kProcess, 3));
    // Apply is posted (crop 13), Undo and Cancel sent (31).
    EXPECT_EQ(Requests(), (Pairs{{31, 0}, {31, 0}, {13, 0}}));
    // A new window starts unapplied.
    crop.SetApplied(true);
    // The flag was set by hand just before, so the false read after the new creation can only come
    // from the bar being closed and made again.
    crop.DestroyWindow();
    ASSERT_TRUE(crop.CreateBar(&view));
    EXPECT_FALSE(crop.IsApplied());
}

// Colour codes have two ranges: 400 to 700 are wavelengths in nanometres, small numbers are
// presets or the user's own design. The test sets them from the view's side and from the list, and
// checks which of these changes are reported to the view.
TEST_F(ViewPanels, PseudoColourCodesWavelengthsAndTheViewRequest)
{
    // The bar writes its design files into the working folder. A temporary directory keeps the
    // tests apart and is removed with its contents at the end.
    QTemporaryDir dir;
    CDlgPseudoColor pseudo;
    pseudo.SetWorkingFolder(dir.path());
    pseudo.SetImageKey(QStringLiteral("gel"), 0);
    ASSERT_TRUE(pseudo.CreateBar(&view));
    struct Row { int code; int expected; };
    // The last two rows show that -1 is turned into code 1. The other codes come back as given.
    const Row rows[] = {{400, 400}, {550, 550}, {700, 700}, {2, 2}, {7, 7}, {-1, 1}, {1, 1}};
    for (const Row& row : rows) {
        // The second argument true makes the selection quiet: the code changes and the view is not
        // told. The empty request list after the loop proves it for all seven rows.
        pseudo.SelectColourCode(row.code, true);
        EXPECT_EQ(pseudo.GetColourCode(), row.expected) << row.code;
    }
    EXPECT_TRUE(Requests().empty()) << "quiet selections tell the view nothing";
    // Not quiet, so a preset sends request 3. The code itself is not part of the message; its
    // parameter is 0.
    pseudo.SelectColourCode(4, false);
    EXPECT_EQ(Requests(), (Pairs{{3, 0}}));
    view.received.clear();
    pseudo.SelectColourCode(430, false);
    EXPECT_TRUE(Requests().empty()) << "a wavelength from the view is not sent back";
    EXPECT_EQ(pseudo.GetDesignPath(), QStringLiteral("430"));
    // The list runs from 400 in steps of 10, so 430 stands at index (430 - 400) / 10 = 3.
    EXPECT_EQ(static_cast<CComboBox*>(pseudo.GetDlgItem(CDlgPseudoColor::IDC_WAVELENGTH))->GetCurSel(), 3);

    // Wavelength 700 nm ramps from black to (255, 2, 0); the table is blue, green, red.
    pseudo.SelectColourCode(700, true);
    // 256 entries of three bytes each. The last entry starts at 255 * 3 = 765, which makes 765 its
    // blue, 766 its green and 767 its red.
    uint8_t table[768];
    pseudo.GetColorTable(table);
    // The bytes are unsigned, so a sum of 0 means that each of the three is 0.
    EXPECT_EQ(table[0] + table[1] + table[2], 0);
    EXPECT_LE(table[765], 2);
    EXPECT_LE(table[766], 2);
    EXPECT_GE(table[767], 250);

    // The user's list choice is applied and recorded.
    pseudo.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPseudoColor::IDC_WAVELENGTH, CBN_SELCHANGE));
    // In Windows, setting a combo box's selection from code does not notify its parent. The test
    // therefore sends CBN_SELCHANGE itself. Index 10 is 400 + 10 * 10 = 500 nm.
    static_cast<CComboBox*>(pseudo.GetDlgItem(CDlgPseudoColor::IDC_WAVELENGTH))->SetCurSel(10);
    pseudo.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPseudoColor::IDC_WAVELENGTH, CBN_SELCHANGE));
    EXPECT_EQ(pseudo.GetColourCode(), 500);
    // One request for each of the two CBN_SELCHANGE messages, the first of which only confirmed
    // 700 nm. The quiet choice of 700 before them added none.
    EXPECT_EQ(Requests().size(), 2u);
}

// Changes the design in three ways and looks for its end colour in a new picture of the strip.
// Since the strip was painted grey beforehand, a change that does not repaint it is caught.
TEST_F(ViewPanels, PseudoColourBarShowsTheChosenWavelengthsRamp)
{
    QTemporaryDir dir;
    CDlgPseudoColor pseudo;
    pseudo.SetWorkingFolder(dir.path());
    pseudo.SetImageKey(QStringLiteral("gel"), 0);
    ASSERT_TRUE(pseudo.CreateBar(&view));
    pseudo.PlaceInView(&view);
    pseudo.ShowWindow(SW_SHOW);
    CGradientCtrl& ramp = pseudo.GetGradientCtrl();
    (void)oz::test::CWindowDriver::Capture(&ramp);   // painted once, grey
    auto* list = static_cast<CComboBox*>(pseudo.GetDlgItem(CDlgPseudoColor::IDC_WAVELENGTH));
    ASSERT_NE(list, nullptr);
    // 700 nm from the list, from the view, then a preset: the strip follows each.
    struct Row { int how; int code; };
    // In the first row the code is a list index, and 30 stands for 400 + 30 * 10 = 700 nm. In the
    // second it is the wavelength itself. The third row presses the default design button and does
    // not use it.
    const Row rows[] = {{0, 30}, {1, 430}, {2, 0}};
    for (const Row& row : rows) {
        if (row.how == 0) {
            list->SetCurSel(row.code);
            pseudo.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPseudoColor::IDC_WAVELENGTH, CBN_SELCHANGE));
        } else if (row.how == 1) {
            pseudo.SelectColourCode(row.code, true);
        } else {
            pseudo.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_DEFAULT_DESIGN);
        }
        uint8_t table[768];
        pseudo.GetColorTable(table);
        const QImage picture = oz::test::CWindowDriver::Capture(&ramp);
        bool shown = false;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb c = picture.pixel(x, y);
                // Adds up the differences of the three channels and accepts less than 12, which
                // allows for small drawing deviations. The table is stored blue first, so red is
                // compared with 767 and blue with 765.
                if (std::abs(qRed(c) - table[767]) + std::abs(qGreen(c) - table[766]) + std::abs(qBlue(c) - table[765]) < 12)
                    shown = true;
            }
        EXPECT_TRUE(shown) << "row " << row.how << ": the strip shows the design's end colour";
    }
}

// Follows the user's own design through its files: a preset over it writes a numbered copy, the
// path of that copy brings it back, and closing on it writes the backup.
TEST_F(ViewPanels, PseudoColourUsersDesignIsKeptAcrossPresets)
{
    QTemporaryDir dir;
    CDlgPseudoColor pseudo;
    pseudo.SetWorkingFolder(dir.path());
    pseudo.SetImageKey(QStringLiteral("gel"), 0);
    ASSERT_TRUE(pseudo.CreateBar(&view));
    int closed = 0;
    pseudo.SetCloseRequest([&] { ++closed; });

    // The default design: black, two pegs, a red end.
    pseudo.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_DEFAULT_DESIGN);
    // Code 0 stands for the user's own design, in contrast to the presets and wavelengths. It has
    // no path yet, as it has not been read from a file.
    EXPECT_EQ(pseudo.GetColourCode(), 0);
    EXPECT_EQ(pseudo.GetDesign().GetPegCount(), 2);
    EXPECT_EQ(pseudo.GetDesign().GetEndPegColour(), RGB(255, 19, 13));
    EXPECT_TRUE(pseudo.GetDesignPath().isEmpty());

    // A preset over the user's design keeps that design as numbered copy 1.
    pseudo.SendMessage(WM_COMMAND, 1073);
    // Command 1073 chooses preset 2, which has no pegs of its own. The image index moves from 0 to
    // 1, and that new number goes into the file name of the copy.
    EXPECT_EQ(pseudo.GetColourCode(), 2);
    EXPECT_EQ(pseudo.GetImageIndex(), 1);
    EXPECT_EQ(pseudo.GetDesign().GetPegCount(), 0);
    const QString copy = QDir(dir.path()).filePath(QStringLiteral("PseudoColor_gel_1.tmp"));
    ASSERT_TRUE(QFile::exists(copy));

    // Reopening the copy gives the design back; a missing file the default one.
    pseudo.SetImageAndCode(0, copy);
    // The two pegs can only come from the file, since the preset just chosen had none.
    EXPECT_EQ(pseudo.GetDesign().GetPegCount(), 2);
    EXPECT_EQ(pseudo.GetDesignPath(), copy);
    QFile damaged(QDir(dir.path()).filePath(QStringLiteral("damaged.psd")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Two bytes are too few for a design. The file is closed before the bar opens it so that they
    // are really on the disk.
    damaged.write("\x01\x02");
    damaged.close();
    pseudo.SetImageAndCode(0, damaged.fileName());
    EXPECT_EQ(pseudo.GetDesign().GetEndPegColour(), RGB(255, 19, 13)) << "a damaged file gives the default design";

    // Closing on the user's design keeps it as the backup.
    pseudo.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_CLOSE);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("PseudoColor.tmp"))));
}

// The range includes both ends: from 1 to 3 takes 1, 2 and 3 and leaves 0 and 4. The copy of blot
// has the number 2 as well and stays, because the image key must match too. No bar window is
// needed for this.
TEST_F(ViewPanels, PseudoColourWorkingCopiesOfTheRangeAreDeleted)
{
    QTemporaryDir dir;
    CDlgPseudoColor pseudo;
    pseudo.SetWorkingFolder(dir.path());
    for (int n = 0; n < 5; ++n) {
        // Each file is closed by its destructor at the end of the pass. Its existence is enough
        // here, so it stays empty.
        QFile f(QDir(dir.path()).filePath(QStringLiteral("PseudoColor_gel_%1.tmp").arg(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile other(QDir(dir.path()).filePath(QStringLiteral("PseudoColor_blot_2.tmp")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    pseudo.DeleteWorkingCopies(QStringLiteral("gel"), 1, 3);
    // Sorted by name, so the comparison does not depend on the order in which the file system
    // lists the files.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{"PseudoColor_blot_2.tmp", "PseudoColor_gel_0.tmp", "PseudoColor_gel_4.tmp"}));
}

// The angle can be set by the view, typed, or taken from the tracker, and edit, tracker and stored
// value have to agree after each. The test then checks what Apply and Cancel do with the running
// total.
TEST_F(ViewPanels, RotationBarShowsTheAngleAndAsksTheView)
{
    CDlgRotAngle rotation;
    int closed = 0;
    rotation.SetCloseRequest([&] { ++closed; });
    rotation.SetImageRect(0, 0, 400, 300);
    ASSERT_TRUE(rotation.CreateBar(&view));
    rotation.InitTracker(200, 150);
    rotation.SetAngle(true, 3.25);
    // The text has two decimals and is filled up with spaces to five characters: 3.25 gets one in
    // front, while -12.50 is already longer.
    EXPECT_EQ(rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->GetWindowText(), QStringLiteral(" 3.25"));
    // Started with the opposite of the expected value, so the check below proves that GetAngle
    // wrote it.
    bool horizontal = false;
    EXPECT_DOUBLE_EQ(rotation.GetAngle(horizontal), 3.25);
    EXPECT_TRUE(horizontal);
    rotation.SetAngle(false, -12.5);
    EXPECT_EQ(rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->GetWindowText(), QStringLiteral("-12.50"));
    EXPECT_DOUBLE_EQ(rotation.GetAngle(horizontal), -12.5);
    EXPECT_FALSE(horizontal);
    EXPECT_EQ(rotation.GetTracker().GetCentre(), CPoint(200, 150));

    // Typing: the angle follows 750 ms after the last keystroke, limited to 15 degrees.
    {
        // Within this block time moves only through the fake clock, so the delays are tested to
        // the millisecond without waiting.
        oz::test::CServiceDoubles doubles;
        rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->SetWindowText(QStringLiteral("7.5"));
        // 700 ms is short of the 750, so the old angle still holds. The next 60 bring the total to
        // 760 and the typed 7.5 is taken.
        doubles.clock->Advance(700);
        EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), -12.5);
        doubles.clock->Advance(60);
        EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), 7.5);
        rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->SetWindowText(QStringLiteral("40"));
        doubles.clock->Advance(750);
        EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), 15.0);
        EXPECT_EQ(rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->GetWindowText(), QStringLiteral("15.00"));
        rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->SetWindowText(QStringLiteral("abc"));
        doubles.clock->Advance(750);
        // Text that is no number counts as 0 and does not keep the earlier 15.
        EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), 0.0);
    }
    // A drag of the tracker shows its angle in the edit.
    rotation.GetTracker().SetAngle(-4.0);
    // The angle was set on the tracker directly, past the bar. The bar copies it into the edit
    // while handling this message.
    rotation.SendMessage(WM_SHOWWINDOW, 0, 0);
    EXPECT_EQ(rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->GetWindowText(), QStringLiteral("-4.00"));

    rotation.SetAppliedAngle(5.0);
    // Apply pressed at once after typing: the typed angle is applied.
    rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->SetWindowText(QStringLiteral("6"));
    // The fake clock is gone and the 750 ms have not passed. Apply has to read the edit itself, or
    // it would still use -4.
    rotation.SendMessage(WM_COMMAND, CDlgRotAngle::IDC_APPLY);
    EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), 6.0);
    ASSERT_TRUE(view.WaitFor(kProcess, 2));
    // Apply takes the last rotation back (28), then rotates by the total (16).
    EXPECT_EQ(Requests(), (Pairs{{28, 0}, {16, 0}}));
    // Cancel clears the running total and calls the close callback once.
    rotation.SendMessage(WM_COMMAND, CDlgRotAngle::IDC_CANCEL_BUTTON);
    EXPECT_DOUBLE_EQ(rotation.GetAppliedAngle(), 0.0);
    EXPECT_EQ(closed, 1);
}

// Compares the ways to turn the line: a spin step acts almost at once, typed text waits for a
// pause, and a mouse drag takes effect as it moves. Each is held within 15 degrees on either side.
TEST_F(ViewPanels, RotationSpinStepsAtOnceAndTheTrackerFollowsTheMouse)
{
    CDlgRotAngle rotation;
    int magnifierOff = 0;
    // Counts how often the bar asks its owner to turn the magnifier off.
    rotation.SetMagnifierOff([&] { ++magnifierOff; });
    rotation.SetImageRect(0, 0, 400, 300);
    ASSERT_TRUE(rotation.CreateBar(&view));
    rotation.InitTracker(200, 150);
    rotation.SetAngle(true, -3.5);
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(rotation.GetDlgItem(CDlgRotAngle::IDC_SPIN));
    ASSERT_NE(spin, nullptr);
    CWnd* edit = rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE);
    {
        oz::test::CServiceDoubles doubles;
        // A step up: -2.50 at once (a 1 ms timer), not after 750 ms.
        spin->Step(1);
        // One step adds a whole degree, from -3.50 to -2.50. The text changes immediately, and the
        // stored angle follows when the short timer fires.
        EXPECT_EQ(edit->GetWindowText(), QStringLiteral("-2.50"));
        doubles.clock->Advance(10);   // the shortest timer the system runs
        EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), -2.5);
        // Steps stop at the limit.
        for (int i = 0; i < 20; ++i) {
            // From -2.5, seventeen steps lead to 14.5, the eighteenth is cut to 15 and the last
            // two change nothing.
            spin->Step(1);
            doubles.clock->Advance(10);
        }
        EXPECT_EQ(edit->GetWindowText(), QStringLiteral("15.00"));
        EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), 15.0);
        // Typed text still waits for the pause.
        edit->SetWindowText(QStringLiteral("2"));
        // The 10 ms that were enough for a step do nothing for typed text. With the next 740 the
        // pause of 750 is complete.
        doubles.clock->Advance(10);
        EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), 15.0);
        doubles.clock->Advance(740);
        EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), 2.0);
    }
    // One call for the first step and twenty for the loop, including those already at the limit.
    // The typed text added none.
    EXPECT_EQ(magnifierOff, 21);

    // Handle B of the horizontal line lies right of the centre; dragging it
    // 40 pixels up at 100 pixels out turns the line counter-clockwise.
    rotation.SetAngle(true, 0.0);
    const CPoint b = rotation.GetTracker().GetHandleB();
    EXPECT_TRUE(rotation.TrackerDown(nullptr, b));
    // The centre is (200, 150), so this point lies 100 to the right and, as y grows downwards, 40
    // above. The arctangent of 40 / 100 is 21.8 degrees, which the limit cuts to 15.
    EXPECT_TRUE(rotation.TrackerMove(nullptr, CPoint(300, 110), 1.0));
    EXPECT_TRUE(rotation.TrackerUp(nullptr, CPoint(300, 110)));
    EXPECT_NEAR(rotation.GetAngleValue(), 15.0, 1e-9) << "21.8 degrees, held at the limit";
    EXPECT_EQ(edit->GetWindowText(), QStringLiteral("15.00")) << "the drag shows its angle";
    EXPECT_FALSE(rotation.TrackerDown(nullptr, CPoint(5, 5))) << "away from the tracker";
    // Moves count only after a press that hit the tracker. The press at (5, 5) missed, so this one
    // is left to others.
    EXPECT_FALSE(rotation.TrackerMove(nullptr, CPoint(6, 6), 1.0));

    // The other axis keeps the end point and measures the angle against it.
    rotation.SetAngle(true, 10.0);
    rotation.SendMessage(WM_COMMAND, 1518);
    bool horizontal = true;
    EXPECT_NEAR(rotation.GetAngle(horizontal), -15.0, 1e-9) << "80 degrees from the vertical, held at the limit";
    EXPECT_FALSE(horizontal);
    EXPECT_EQ(rotation.IsDlgButtonChecked(CDlgRotAngle::IDC_VERTICAL), 1u);
    // The drag and the change of axis together raised the count by just one.
    EXPECT_EQ(magnifierOff, 22);

    // Undo resets the running total and asks the view (posted); no close.
    rotation.SetAppliedAngle(4.0);
    rotation.SendMessage(WM_COMMAND, CDlgRotAngle::IDC_UNDO);
    EXPECT_DOUBLE_EQ(rotation.GetAppliedAngle(), 0.0);
    // Undo is posted, so the view has to be given time to receive it. The record was not cleared
    // in this test, so the single request also shows that stepping, typing, dragging and changing
    // the axis asked the view for nothing.
    ASSERT_TRUE(view.WaitFor(kProcess, 1));
    EXPECT_EQ(Requests(), (Pairs{{28, 0}}));
}

// The same press of Apply leads to different requests, depending on the chosen spots, the image's
// polarity and the bar's mode. The requests are compared without waiting, since these bars send
// them directly.
TEST_F(ViewPanels, BackgroundAndArtefactBarsSendTheirOperations)
{
    CDlgPP_BKRemoval background;
    int closed = 0;
    background.SetCloseRequest([&] { ++closed; });
    ASSERT_TRUE(background.CreateBar(&view));
    EXPECT_EQ(background.GetDlgItem(CDlgPP_BKRemoval::IDC_VALUE)->GetWindowText(), QStringLiteral("10"));
    // The slider's message to its bar, with the control number in wParam and the position in
    // lParam. Sending it by hand stands in for a drag to 40.
    background.SendMessage(WM_USER + 9426, CDlgPP_BKRemoval::IDC_SLIDER, 40);
    EXPECT_EQ(background.GetDlgItem(CDlgPP_BKRemoval::IDC_VALUE)->GetWindowText(), QStringLiteral("40"));

    // The spots the user sees, corrected for a negative display of an image of known polarity.
    struct Row { bool white, known, negative; bool applied; int parameter, record; };
    // The applied polarity is the choice, reversed only when the polarity is known and the display
    // negative. The parameter is the strength, 40, for black spots of known polarity and 100 - 40
    // = 60 otherwise. The record is 40 for white spots and 200 + 40 = 240 for black. In row two,
    // white spots on a negative become black: parameter 40, record 240.
    const Row rows[] = {
        {true, true, false, true, 60, 40},   {true, true, true, false, 40, 240},
        {false, true, false, false, 40, 240}, {false, true, true, true, 60, 40},
        {true, false, true, true, 60, 40},   {false, false, false, false, 60, 240},
    };
    for (const Row& row : rows) {
        background.m_polarityKnown = row.known;
        background.m_shownNegative = row.negative;
        background.SendMessage(WM_COMMAND, row.white ? CDlgPP_BKRemoval::IDC_WHITE_SPOTS : CDlgPP_BKRemoval::IDC_BLACK_SPOTS);
        // Cleared after the spots are chosen, so that the list below holds what Apply sent and
        // nothing else.
        view.received.clear();
        background.SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_APPLY);
        EXPECT_EQ(background.m_appliedPolarity, row.applied) << row.white << row.known << row.negative;
        EXPECT_EQ(Requests(), (Pairs{{32, row.parameter}})) << row.white << row.known << row.negative;
        EXPECT_EQ(background.GetRecordValue(), row.record);
    }
    EXPECT_TRUE(background.m_applied);
    EXPECT_EQ(background.m_strength, 40);
    // Tests the control's own style bit. The bar was never placed and is still hidden, so
    // IsWindowVisible would be false for anything on it.
    EXPECT_TRUE(background.GetProgressBar()->GetStyle() & WS_VISIBLE) << "shown from the first Apply";
    view.received.clear();
    background.SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_CANCEL_BUTTON);
    EXPECT_FALSE(background.m_applied);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Requests(), (Pairs{{33, 0}}));

    view.received.clear();
    CDlgPPArtifacts flatField;
    // In mode 1 the same class works as the flat field, whose Apply and Undo send 36 and 37.
    flatField.m_mode = 1;
    ASSERT_TRUE(flatField.CreateBar(&view));
    flatField.SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_APPLY);
    flatField.SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_UNDO);
    EXPECT_EQ(Requests(), (Pairs{{36, 0}, {37, 0}}));
    // Both variables start away from the expected results, so the checks show that GetParameters2
    // filled them in.
    int value = 0;
    bool polarity = true;
    flatField.GetParameters2(value, polarity);
    EXPECT_EQ(value, 160);
    EXPECT_FALSE(polarity) << "the flat field opens on black spots";
    EXPECT_FALSE(flatField.GetDlgItem(CDlgPPArtifacts::IDC_THRESHOLD)->GetStyle() & WS_VISIBLE);
}

// The default thresholds correspond to 1000 on a scale of 65536 levels, rounded down: 4096 * 1000
// / 65536 is 62.5 and gives 62, and 256 gives 3 from 3.9.
TEST_F(ViewPanels, ArtefactThresholdTakesDigitsWithinTheImageRange)
{
    struct Depth { int levels, threshold; };
    for (const Depth d : {Depth{256, 3}, Depth{1024, 15}, Depth{4096, 62}, Depth{16384, 250}, Depth{65536, 1000}})
        EXPECT_EQ(CDlgPPArtifacts::DefaultThreshold(d.levels), d.threshold) << d.levels;

    CDlgPPArtifacts bar;
    // Set before the window is made, because the threshold shown on opening is worked out from the
    // number of levels.
    bar.m_greyLevels = 4096;
    bar.m_swapTexts = 1;
    ASSERT_TRUE(bar.CreateBar(&view));
    CWnd* box = bar.GetDlgItem(CDlgPPArtifacts::IDC_THRESHOLD);
    EXPECT_EQ(box->GetWindowText(), QStringLiteral("62"));
    struct Row { const char* typed; int threshold; const char* shown; };
    // The rows build on each other. 4096 is cut to the highest level, 4095, and the three refused
    // texts after it bring back that last good value. In another order they would show something
    // else.
    const Row rows[] = {{"100", 100, "100"}, {"4095", 4095, "4095"}, {"4096", 4095, "4095"},
                        {"12a", 4095, "4095"}, {"", 4095, "4095"}, {"-5", 4095, "4095"}, {"0", 0, "0"}};
    for (const Row& row : rows) {
        // Setting the text of an edit notifies its parent as typing does, so the bar checks it
        // before the call returns.
        box->SetWindowText(QString::fromLatin1(row.typed));
        EXPECT_EQ(bar.m_threshold, row.threshold) << row.typed;
        EXPECT_EQ(box->GetWindowText(), QString::fromLatin1(row.shown)) << row.typed;
    }

    // Row 0 means bright specks whatever text it shows.
    auto* which = static_cast<CComboBox*>(bar.GetDlgItem(CDlgPPArtifacts::IDC_WHICH));
    EXPECT_EQ(which->GetCount(), 2);
    // Row 1 is the other choice and gives polarity false. The threshold read below is still the 0
    // from the last typed row.
    which->SetCurSel(1);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPPArtifacts::IDC_WHICH, CBN_SELCHANGE));
    int radius = 0, threshold = 0;
    bool polarity = true;
    bar.GetParameters(radius, threshold, polarity);
    EXPECT_EQ(radius, 1);
    EXPECT_EQ(threshold, 0);
    EXPECT_FALSE(polarity);
}

// The list works without a window: images can be added first, and CreateList refuses only while it
// is empty. After that the test covers its limit, its place and the notice to the owner.
TEST_F(ViewPanels, ImageListHoldsTwelveRowsAndTellsItsOwner)
{
    CListImageView list;
    EXPECT_FALSE(list.CreateList(&view, 10, 40)) << "an empty list makes no window";
    EXPECT_EQ(list.GetSafeHwnd(), nullptr);
    for (int i = 0; i < 13; ++i)
        list.AddImage(nullptr, QStringLiteral("image %1").arg(i + 1));
    // The thirteenth image is dropped, and the twelve before it keep their rows. Asking for row
    // 12, one past the end, gives an empty name and no failure.
    EXPECT_EQ(list.GetCount(), 12);
    EXPECT_EQ(list.GetName(11), QStringLiteral("image 12"));
    EXPECT_EQ(list.GetName(12), QString());
    ASSERT_TRUE(list.CreateList(&view, 10, 40));
    CRect r;
    list.GetWindowRect(&r);
    // The position passed to CreateList is in the view's client coordinates, while the window's
    // own rectangle is in screen coordinates, so the point is converted before comparing.
    CPoint origin(10, 40);
    view.ClientToScreen(&origin);
    EXPECT_EQ(r.TopLeft(), origin);
    // The notice arrives through the queue, hence the wait. It carries 1 in wParam and the row,
    // counted from 0, in lParam.
    list.ChooseRow(3);
    ASSERT_TRUE(view.WaitFor(WM_USER + 28));
    const auto notices = view.Only({WM_USER + 28});
    EXPECT_EQ(notices.back().w, WPARAM(1));
    EXPECT_EQ(notices.back().l, LPARAM(3));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    list.DestroyWindow();
}

// The pop-up holds the display range and gamma, places itself by the tool bar and hands on the
// messages of its controls to the view.
TEST_F(ViewPanels, GreyLevelPopupKeepsValuesAndPassesRequestsOn)
{
    struct Row { int fullScale, depth; };
    // The depth is the number of bits of the full scale: 4095 gives 12. 1024 is accepted as 10
    // bits like 1023, and a full scale of 0 gives 14.
    const Row rows[] = {{255, 8}, {1023, 10}, {1024, 10}, {4095, 12}, {65535, 16}, {16383, 14}, {0, 14}};
    for (const Row& row : rows)
        EXPECT_EQ(CDlgSelGreyLevel::DepthOfFullScale(row.fullScale), row.depth) << row.fullScale;

    CDlgSelGreyLevel popup(&view);
    popup.SetFullScale(4095);
    ASSERT_TRUE(popup.Create());
    // As the view does: the values after the creation (which starts at gamma 1).
    popup.SetDisplayRange(100, 3000, 20, 4000, 0.8f, false, false, false);
    EXPECT_FALSE(popup.GetStyle() & WS_CHILD) << "a pop-up over the view";
    int low = 0, high = 0;
    popup.GetRange(low, high);
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 3000);
    EXPECT_FLOAT_EQ(popup.GetGamma(), 0.8f);
    EXPECT_EQ(popup.GetDepth(), 12);

    // Right-aligned on the tool bar, its bottom on the bar's top edge.
    CWnd toolbar;
    // The bar stands at 500 to 530 in the view, which leaves room above it for the pop-up.
    ASSERT_TRUE(toolbar.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 500, 800, 530), &view, 1));
    popup.SetToolbarWindow(&toolbar);
    popup.Layout(0);
    CRect bar, r;
    toolbar.GetWindowRect(&bar);
    popup.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 640);
    EXPECT_EQ(r.right, bar.right);
    // The pop-up reaches two pixels into the tool bar, so there is no gap between them.
    EXPECT_EQ(r.bottom, bar.top + 2);
    // Messages sent to the pop-up have to arrive at the view with the same number, and for the
    // process request also with the same operation and parameter.
    popup.SendMessage(WM_USER + 4, 0, 7);
    popup.SendMessage(WM_USER + 5, 29, 1);
    EXPECT_EQ(view.Count(WM_USER + 4), 1);
    EXPECT_EQ(Requests(), (Pairs{{29, 1}}));
    popup.DestroyWindow();
}

// Closing or freeing resets a bar's result number to -1, while the choice of tool or mode made by
// the view is kept.
TEST_F(ViewPanels, MarkerAndMultiplexBarsForgetTheirImagesWhenClosed)
{
    CDlgPP_MarkerAdd marker;
    int closed = 0;
    marker.SetCloseRequest([&] { ++closed; });
    // Set to false before the window is made and checked again after closing, to show that neither
    // step puts it back.
    marker.SetAdd(false);
    ASSERT_TRUE(marker.Create(CDlgPP_MarkerAdd::IDD, &view));
    marker.SendMessage(WM_COMMAND, CDlgPP_MarkerAdd::IDC_CLOSE);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(marker.GetResultNumber(), -1);
    EXPECT_EQ(marker.GetBlendPosition(), 100);
    EXPECT_FALSE(marker.IsAdd()) << "the tool stays what the view made it";

    CDlgPP_Multiplex multiplex;
    multiplex.SetMode(1);
    CBaseDib grey;
    MakeImage(grey, Depth::Bits8, 4, 3, std::vector<int>(12, 9));
    CDlgPP_Multiplex::SDocumentHooks hooks;
    // Plays the document: each index yields the same small picture, under a letter counted from a,
    // so 0 is a, 1 is b and 23 is x. The names then tell which index a slot was filled from.
    hooks.copyImage = [&grey](int index, CBaseDib& image, QString& name, oz::processing::SlotPalette&, bool&) {
        image.Copy(&grey);
        name = QString(QChar('a' + index));
        return true;
    };
    multiplex.SetHooks(hooks);
    // The index of a slot is set first, and SetImages then fetches the picture through the hook.
    multiplex.SetImageIndex(0, 0);
    multiplex.SetImageIndex(2, 2);
    multiplex.SetImages(QStringLiteral("a"), QString(), QStringLiteral("c"));
    // Slot 0 already holds an image. It gets index 23 and the name x here, and must still answer a
    // afterwards.
    multiplex.SetImageIndex(0, 23);
    multiplex.SetImageIndex(1, 1);
    multiplex.SetImages(QStringLiteral("x"), QStringLiteral("b"), QStringLiteral("y"));
    EXPECT_EQ(multiplex.GetSlotNames()[0], QStringLiteral("a")) << "a filled slot keeps its image";
    EXPECT_EQ(multiplex.GetSlotNames()[1], QStringLiteral("b"));
    EXPECT_TRUE(multiplex.GetSlotNames()[2].isEmpty()) << "the third slot is not used in mode 1";
    multiplex.FreeImages();
    EXPECT_TRUE(multiplex.GetSlotNames()[0].isEmpty());
    EXPECT_EQ(multiplex.GetResultIndex(), -1);
    EXPECT_EQ(multiplex.GetMode(), 1);
}

// Plays the document with hooks that note each call. While the document answers -1, each rebuild
// tries to add; once it has given a number, later rebuilds replace that image instead of adding
// another.
TEST_F(ViewPanels, MarkerBarAddsItsResultOnceAndReplacesItAfterEachChange)
{
    CDlgPP_MarkerAdd bar;
    std::vector<std::string> calls;
    int answer = -1;   // the document's answer to an added image
    std::vector<int> lastPixels;
    // Lists the pixels row by row, so a whole result can be compared with a short list of numbers.
    auto pixels = [](const CBaseDib& image) {
        std::vector<int> v;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                v.push_back(image.GetPixel(x, y));
        return v;
    };
    CDlgPP_MarkerAdd::SDocumentHooks hooks;
    // The returned number decides what follows: -1 is a refusal, and any other answer here is the
    // number the bar uses for replacing.
    hooks.addResult = [&](const CBaseDib& result, const CDlgPP_MarkerAdd::SResultRecord& record) {
        calls.push_back("add " + record.auditMarker.toStdString() + " / " + record.auditSignal.toStdString());
        lastPixels = pixels(result);
        return answer;
    };
    hooks.replaceResult = [&](int number, const CBaseDib& result, const CDlgPP_MarkerAdd::SResultRecord& record) {
        calls.push_back("replace " + std::to_string(number) + " " + record.treatmentMarker.toStdString() + " / " +
                        record.treatmentSignal.toStdString());
        lastPixels = pixels(result);
    };
    hooks.showMessage = [&](int text) { calls.push_back("message " + std::to_string(text)); };
    bar.SetHooks(hooks);
    ASSERT_TRUE(bar.Create(CDlgPP_MarkerAdd::IDD, &view));
    bar.SendMessage(WM_COMMAND, CDlgPP_MarkerAdd::IDC_REVERSE);   // the marker as it is
    EXPECT_FALSE(bar.GetReverseMarker());

    CBaseDib marker, signal;
    MakeImage(marker, Depth::Bits8, 2, 1, {200, 10});
    MakeImage(signal, Depth::Bits8, 2, 1, {100, 4});
    // A full document refuses the result: it stays -1 and the next change tries again.
    bar.SetImages(&marker, QStringLiteral("M"), &signal, QStringLiteral("S"));
    // Both refused adds in the expected list come from this SetImages call, before the slider has
    // moved.
    EXPECT_EQ(bar.GetResultNumber(), -1);
    answer = 3;
    // The edit shows the slider's position less 100, so 150 reads 50. While the slider is moving
    // only this text changes; the blend waits for the message that the move has ended.
    bar.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVING, CDlgPP_MarkerAdd::IDC_SLIDER, 150);
    EXPECT_EQ(bar.GetDlgItem(CDlgPP_MarkerAdd::IDC_BLEND)->GetWindowText(), QStringLiteral("50"));
    EXPECT_EQ(calls.size(), 2u) << "moving rebuilds nothing";
    bar.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CDlgPP_MarkerAdd::IDC_SLIDER, 150);
    EXPECT_EQ(bar.GetResultNumber(), 3);
    // At 150 the marker counts half and the signal fully: 100 + 100 = 200 and 5 + 4 = 9.
    EXPECT_EQ(lastPixels, (std::vector<int>{200, 9})) << "trunc(0.5 x m) + s, clamped at 255";

    {
        oz::test::CServiceDoubles doubles;
        CWnd* edit = bar.GetDlgItem(CDlgPP_MarkerAdd::IDC_BLEND);
        edit->SetWindowText(QStringLiteral("12a"));
        EXPECT_EQ(edit->GetWindowText(), QStringLiteral("50")) << "a letter brings back the last text";
        // The point is refused just like the letter, since only whole numbers are taken.
        edit->SetWindowText(QStringLiteral("1.5"));
        EXPECT_EQ(edit->GetWindowText(), QStringLiteral("50"));
        edit->SetWindowText(QStringLiteral("150"));
        // Typed text is handled in two stages. After 500 ms the text is cut to 100 while the blend
        // stays at 150, and after another 500 the value is applied, moving the position to 100 +
        // 100 = 200.
        doubles.clock->Advance(500);
        EXPECT_EQ(edit->GetWindowText(), QStringLiteral("100")) << "held at the end of the range";
        EXPECT_EQ(bar.GetBlendPosition(), 150) << "nothing applied yet";
        doubles.clock->Advance(500);
        EXPECT_EQ(bar.GetBlendPosition(), 200);
    }
    EXPECT_EQ(lastPixels, (std::vector<int>{100, 4})) << "only the signal";
    // Two refused adds, the accepted one at half marker, then one replacement of image 3. The text
    // above at 100 without a new blend left no entry.
    const std::vector<std::string> expected{
        "add M (100%) / S (100%)", "add M (100%) / S (100%)", "add M (50%) / S (100%)", "replace 3 M (0%) / S (100%)"};
    EXPECT_EQ(calls, expected);

    // Images of other depths: the message, the result kept.
    CBaseDib deep;
    MakeImage(deep, Depth::Bits12, 2, 1, {1, 2});
    calls.clear();
    bar.SetImages(&deep, QStringLiteral("D"), nullptr, QString());
    // The message is the only call: nothing was added or replaced, and the number 3 still belongs
    // to the earlier result.
    EXPECT_EQ(calls, (std::vector<std::string>{"message 565"}));
    EXPECT_EQ(bar.GetResultNumber(), 3);
}

// Compares painted pixels with known colours and positions. The pictures are also saved when a
// folder is given, and the last two bars are opened just for that.
TEST_F(ViewPanels, CropUnderlineAndMarkerPreviewsArePainted)
{
    auto shot = [](CWnd* wnd, const char* name) {
        if (const char* out = std::getenv("OZ_SCREENSHOTS"))
            oz::test::CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
    };
    CDlgCropImage crop;
    ASSERT_TRUE(crop.CreateBar(&view));
    crop.PlaceInView(&view);
    crop.ShowWindow(SW_SHOW);
    QImage picture = oz::test::CWindowDriver::Capture(&crop);
    CRect title;
    crop.GetDlgItem(CDlgCropImage::IDC_TITLE)->GetWindowRect(&title);
    crop.ScreenToClient(&title);
    // The bottom of a rectangle is the first row below it, so this pixel lies directly under the
    // title, where the line is drawn.
    const QRgb line = picture.pixel(40, title.bottom);
    const COLORREF skin = oz::toolkit::SkinColour(153);
    EXPECT_EQ(qRed(line), int(GetRValue(skin)));
    EXPECT_EQ(qGreen(line), int(GetGValue(skin)));
    EXPECT_EQ(qBlue(line), int(GetBValue(skin)));
    shot(&crop, "crop_bar.png");
    // The marker bar is docked at the same edge next, so the crop bar is removed first.
    crop.DestroyWindow();

    // A gel-like marker and a band pattern as the signal.
    CBaseDib marker, signal;
    std::vector<int> m, s;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            // Lanes are 8 columns wide and repeat every 20. The marker is bright along a whole
            // lane; the signal only in the first 4 of every 15 rows there.
            m.push_back((x % 20) < 8 ? 3000 : 400);
            s.push_back((y % 15) < 4 && (x % 20) < 8 ? 3800 : 200);
        }
    MakeImage(marker, Depth::Bits12, 80, 60, m);
    MakeImage(signal, Depth::Bits12, 80, 60, s);
    CDlgPP_MarkerAdd bar;
    ASSERT_TRUE(bar.Create(CDlgPP_MarkerAdd::IDD, &view));
    bar.SetImages(&marker, QStringLiteral("M"), &signal, QStringLiteral("S"));
    bar.DockToBottom(&view);
    bar.ShowWindow(SW_SHOW);
    const CRect preview = bar.GetPreviewRect(true);
    ASSERT_FALSE(preview.IsRectEmpty());
    // For an image of 80 by 60, a preview 160 wide has to be 160 * 60 / 80 = 120 high.
    EXPECT_EQ(preview.Width() * 60 / 80, preview.Height()) << "the image's aspect kept";
    picture = oz::test::CWindowDriver::Capture(&bar);
    // A marker lane (reversed: dark) and the gap between lanes (light).
    const int y = preview.top + preview.Height() / 2;
    // Image columns are scaled to the preview's width. Column 2 falls in the lane of columns 0 to
    // 7 and column 14 in the gap of columns 8 to 19.
    const int lane = qGray(picture.pixel(preview.left + preview.Width() * 2 / 80, y));
    const int gap = qGray(picture.pixel(preview.left + preview.Width() * 14 / 80, y));
    // The marker opens reversed, so the bright lane of 3000 is painted dark. A distance of 100
    // grey levels also excludes an evenly filled preview.
    EXPECT_LT(lane + 100, gap) << preview.left << "," << preview.top << " " << preview.Width() << "x" << preview.Height();
    shot(&bar, "marker_bar.png");
    bar.DestroyWindow();

    // The rotation and background bars as they open, for looking at them.
    CDlgRotAngle rotation;
    rotation.SetImageRect(0, 0, 80, 60);
    ASSERT_TRUE(rotation.CreateBar(&view));
    rotation.InitTracker(40, 30);
    // Opened at the limit of 15 degrees, where the tracker's slant is easiest to see.
    rotation.SetAngle(true, 15.0);
    rotation.PlaceInView(&view);
    rotation.ShowWindow(SW_SHOW);
    shot(&rotation, "rotation_bar.png");
    rotation.DestroyWindow();
    CDlgPP_BKRemoval background;
    ASSERT_TRUE(background.CreateBar(&view));
    background.PlaceInView(&view);
    background.ShowWindow(SW_SHOW);
    shot(&background, "background_bar.png");
}

// Opens the same bar object twice. With a known polarity the spots are chosen from the image; with
// an unknown one the earlier choice is kept. The strength starts at 10 each time.
TEST_F(ViewPanels, BackgroundBarOpensOnTheImagesSpotsAndFollowsItsSlider)
{
    // Dark bands on a bright background: black spots.
    CBaseDib image;
    std::vector<int> levels(40 * 10, 3500);
    for (int x = 0; x < 40; x += 8)
        levels[size_t(x)] = 200;
    MakeImage(image, Depth::Bits12, 40, 10, levels);
    // Kept from before the opening, to show below that judging the image and labelling the options
    // did not change its data.
    const std::vector<uint8_t> bytes = BlockBytes(image);

    CDlgPP_BKRemoval bar;
    // Called before CreateBar, because the buttons, texts and slider are set up from it when the
    // window is made.
    bar.SetOpening(3, &image, true, false, true);
    ASSERT_TRUE(bar.CreateBar(&view));
    EXPECT_EQ(bar.m_imageNumber, 3);
    EXPECT_FALSE(bar.m_whiteSpots);
    EXPECT_EQ(bar.IsDlgButtonChecked(CDlgPP_BKRemoval::IDC_BLACK_SPOTS), 1u);
    EXPECT_EQ(BlockBytes(image), bytes);
    EXPECT_FALSE(image.IsInverted()) << "the image itself is not marked";
    // Shown with the inverted grey palette: the rows read the other way round.
    EXPECT_EQ(bar.GetDlgItem(1448)->GetWindowText(), QStringLiteral("Black spots on white background"));
    EXPECT_EQ(bar.GetDlgItem(1449)->GetWindowText(), QStringLiteral("White spots on dark background"));

    // The slider's keys move the value shown and the strength applied.
    auto* slider = dynamic_cast<CSliderCtrl*>(bar.GetDlgItem(CDlgPP_BKRemoval::IDC_SLIDER));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetPos(), 10);
    // The key goes to the slider itself, which has to tell its bar. End moves it to 100, and the
    // value beside it follows.
    slider->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(bar.GetDlgItem(CDlgPP_BKRemoval::IDC_VALUE)->GetWindowText(), QStringLiteral("100"));
    bar.SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_APPLY);
    EXPECT_EQ(Requests(), (Pairs{{32, 100}})) << "black spots on a positive image: the strength";
    bar.DestroyWindow();

    // Reopened on an image of unknown polarity: the last choice stays, the
    // slider starts again at 10.
    view.received.clear();
    bar.SetOpening(4, &image, false, false, false);
    ASSERT_TRUE(bar.CreateBar(&view));
    EXPECT_FALSE(bar.m_whiteSpots);
    EXPECT_EQ(dynamic_cast<CSliderCtrl*>(bar.GetDlgItem(CDlgPP_BKRemoval::IDC_SLIDER))->GetPos(), 10);
    EXPECT_EQ(bar.GetDlgItem(1448)->GetWindowText(), QStringLiteral("White spots on dark background"));
    // The slider is back at 10, so the parameter is 100 - 10 = 90, although the choice is black
    // spots, which with a known polarity would send the 10 itself.
    bar.SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_APPLY);
    EXPECT_EQ(Requests(), (Pairs{{32, 90}})) << "unknown polarity: 100 - strength for both options";
}

TEST_F(ViewPanels, BackgroundBarReadsTheGelsBackgroundInItsCorners)
{
    // A short exposure of a fluorescence gel: a noisy dark background, a few
    // dead pixels darker still and three thin bright bands (half a percent
    // of the picture). The brightest percent of it is background noise, so
    // the halves of its range would take it for a light background.
    constexpr int kWidth = 120, kHeight = 100;
    std::vector<int> gel(size_t(kWidth * kHeight));
    // A fixed seed gives the same noise in each run. The multiplication is meant to wrap round at
    // 32 bits, which is well defined for unsigned numbers.
    uint32_t seed = 12345;
    const auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top eight bits, as the low bits of such a generator repeat after a short
        // cycle.
        return int(seed >> 24);   // 0..255
    };
    // Four numbers of 0 to 255 add up to a bell shape around 510. Less 510 and times 3 / 4 this
    // spreads by at most 382, so the background lies between 918 and 1682.
    for (int& v : gel)
        v = 1300 + (uniform() + uniform() + uniform() + uniform() - 510) * 3 / 4;
    for (int i = 0; i < 6; ++i)
        gel[size_t(50 * kWidth + 40 + 5 * i)] = 250;
    // Three rows, 30, 50 and 70, with 20 pixels each: 60 of 12000, which is the half percent. They
    // reach no corner of the picture.
    for (int band = 0; band < 3; ++band)
        for (int x = 40; x < 60; ++x)
            gel[size_t((30 + 20 * band) * kWidth + x)] = 4000;
    std::vector<int> negative(gel.size());
    // Mirrors the 12-bit range: a band of 4000 becomes 95 and a background of 1300 becomes 2795,
    // so the same gel has dark spots on a light ground.
    std::transform(gel.begin(), gel.end(), negative.begin(), [](int v) { return 4095 - v; });

    struct Row { const char* what; const std::vector<int>* levels; bool white; };
    const Row rows[] = {
        {"bright bands on a dark gel", &gel, true},
        {"the same gel as a negative", &negative, false},
    };
    for (const Row& row : rows) {
        CBaseDib image;
        MakeImage(image, Depth::Bits12, kWidth, kHeight, *row.levels);
        CDlgPP_BKRemoval bar;
        // Starts from the wrong answer, so the check passes only if opening the bar really decides
        // anew.
        bar.m_whiteSpots = !row.white;   // what an earlier opening left
        bar.SetOpening(1, &image, true, false, false);
        ASSERT_TRUE(bar.CreateBar(&view));
        EXPECT_EQ(bar.m_whiteSpots, row.white) << row.what;
        EXPECT_EQ(bar.IsDlgButtonChecked(CDlgPP_BKRemoval::IDC_WHITE_SPOTS), row.white ? 1u : 0u) << row.what;
        EXPECT_EQ(bar.IsDlgButtonChecked(CDlgPP_BKRemoval::IDC_BLACK_SPOTS), row.white ? 0u : 1u) << row.what;
        bar.DestroyWindow();
    }
}

// The radius can be changed by key or by the slider's message, and bar, slider and text have to
// agree. Apply then sizes the progress bar by the radius. The second half checks what the
// flat-field mode hides and moves.
TEST_F(ViewPanels, ArtefactRadiusFollowsItsSliderAndSizesTheProgress)
{
    for (int r = 0; r <= 10; ++r) {
        const int expected[11] = {20, 30, 50, 70, 80, 85, 85, 90, 95, 95, 100};
        EXPECT_EQ(CDlgPPArtifacts::StrengthPercent(r), expected[r]) << r;
    }
    CDlgPPArtifacts bar;
    ASSERT_TRUE(bar.CreateBar(&view));
    auto* slider = dynamic_cast<CSliderCtrl*>(bar.GetDlgItem(CDlgPPArtifacts::IDC_SLIDER));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetRangeMax(), 10);
    EXPECT_EQ(slider->GetPos(), 1);
    // From the opening position 1, three steps to the right give 4.
    for (int i = 0; i < 3; ++i)
        slider->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(bar.m_radius, 4);
    EXPECT_EQ(bar.GetDlgItem(CDlgPPArtifacts::IDC_VALUE)->GetWindowText(), QStringLiteral("4"));
    // Here the message comes without the slider having moved, so the bar has to set the slider's
    // position as well as its own radius.
    bar.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CDlgPPArtifacts::IDC_SLIDER, 7);
    EXPECT_EQ(bar.m_radius, 7);
    EXPECT_EQ(slider->GetPos(), 7);
    bar.SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_APPLY);
    auto* progress = dynamic_cast<CProgressCtrl*>(bar.GetDlgItem(CDlgPPArtifacts::IDC_PROGRESS));
    ASSERT_NE(progress, nullptr);
    int low = -1, high = -1;
    progress->GetRange(low, high);
    // The top of the range is StrengthPercent(7), which is 90, so a smaller radius gives a shorter
    // run.
    EXPECT_EQ(high, 90);
    EXPECT_EQ(progress->GetPos(), 0);
    int radius = 0, threshold = 0;
    bool polarity = false;
    bar.GetParameters(radius, threshold, polarity);
    EXPECT_EQ(radius, 7);

    // The flat field shows no slider and always works with 160.
    CDlgPPArtifacts flatField;
    flatField.m_mode = 1;
    ASSERT_TRUE(flatField.CreateBar(&view));
    // The style bit is read because the bar itself has not been shown, which would make
    // IsWindowVisible false for each control.
    for (int id : {CDlgPPArtifacts::IDC_SLIDER, CDlgPPArtifacts::IDC_VALUE, 1435, 1476})
        EXPECT_FALSE(flatField.GetDlgItem(id)->GetStyle() & WS_VISIBLE) << id;
    flatField.SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_APPLY);
    progress = dynamic_cast<CProgressCtrl*>(flatField.GetDlgItem(CDlgPPArtifacts::IDC_PROGRESS));
    ASSERT_NE(progress, nullptr);
    progress->GetRange(low, high);
    EXPECT_EQ(high, 100);
    int value = 0;
    flatField.GetParameters2(value, polarity);
    EXPECT_EQ(value, 160);

    // Its "Image" choice stands where the scale began, the list beside it and wider.
    CDlgPPArtifacts artefacts;
    ASSERT_TRUE(artefacts.CreateBar(&view));
    // Gives a control's place in its own bar's client coordinates, so places can be compared
    // between the two bars although they are separate windows.
    auto rect = [](CDlgPPArtifacts& bar, int id) {
        CRect r;
        bar.GetDlgItem(id)->GetWindowRect(&r);
        bar.ScreenToClient(&r);
        return r;
    };
    EXPECT_EQ(flatField.GetDlgItem(1479)->GetWindowText(), oz::toolkit::LoadText(228));
    EXPECT_NE(artefacts.GetDlgItem(1479)->GetWindowText(), oz::toolkit::LoadText(228)) << "correction keeps its label";
    const CRect label = rect(flatField, 1479), list = rect(flatField, CDlgPPArtifacts::IDC_WHICH);
    EXPECT_EQ(label.left, rect(artefacts, 1435).left);
    EXPECT_EQ(label.top, rect(artefacts, 1477).top + 10);
    EXPECT_EQ(list.left, label.right + 5);
    // One pixel is allowed because the centres are halves of whole numbers and round when a height
    // is odd.
    EXPECT_LE(std::abs(list.CenterPoint().y - label.CenterPoint().y), 1) << "on the label's row";
    EXPECT_EQ(list.Width(), rect(artefacts, CDlgPPArtifacts::IDC_WHICH).Width() + 20);
}

// The image name becomes part of a file name. Characters that could lead to another folder, or
// that a file name may not hold, have to be replaced before that.
TEST_F(ViewPanels, PseudoColourWorkingCopiesStayInTheWorkingFolder)
{
    struct Row { const char* image; int n; const char* file; };
    // Slash, backslash, colon, question mark and tab each become one underscore, and dots stay. In
    // the third row the colon and the backslash after it give the two underscores behind C.
    const Row rows[] = {{"gel", 3, "PseudoColor_gel_3.tmp"},
                        {"../../etc/passwd", 1, "PseudoColor_.._.._etc_passwd_1.tmp"},
                        {"C:\\blots\\a?.tif", 2, "PseudoColor_C__blots_a_.tif_2.tmp"},
                        {"tab\there", 0, "PseudoColor_tab_here_0.tmp"}};
    for (const Row& row : rows)
        EXPECT_EQ(CDlgPseudoColor::WorkingCopyName(QString::fromUtf8(row.image), row.n), QString::fromUtf8(row.file));

    // A design kept under a name with separators lands inside the folder and is deleted from there.
    QTemporaryDir dir;
    // The working folder lies one level down, so a copy that climbed out through the two dots
    // would land in the outer folder, which is checked too.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("inner")));
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("inner"));
    CDlgPseudoColor pseudo;
    pseudo.SetWorkingFolder(folder);
    pseudo.SetImageKey(QStringLiteral("../gel"), 0);
    ASSERT_TRUE(pseudo.CreateBar(&view));
    pseudo.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_DEFAULT_DESIGN);
    // The preset replaces the user's design and so writes copy 1, as the image index goes from 0
    // to 1.
    pseudo.SendMessage(WM_COMMAND, 1073);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"PseudoColor_.._gel_1.tmp"}));
    // Only files are listed, so the folder inner does not count here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "nothing beside the working folder";
    // Called with the name as the view knows it, separators included. Deleting has to change it in
    // the same way as writing did, or the copy would stay behind.
    pseudo.DeleteWorkingCopies(QStringLiteral("../gel"), 1, 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}
