// The bottom bars and pop-ups of the image view that post-processing owns:
// made from their templates, docked under the view, and the requests they
// send the view.
#include "acquisition/processing/DlgCropImage.h"
#include "acquisition/processing/DlgPPArtifacts.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/processing/ListImageView.h"
#include "platform/resources/ResourceScript.h"
#include "platform/resources/Resources.h"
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

constexpr UINT kProcess = WM_USER + 5;

class ViewPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 800, 600), nullptr, 0));
    }
    void TearDown() override
    {
        view.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }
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
        std::vector<std::pair<int, int>> out;
        for (const auto& m : view.Only({kProcess}))
            out.emplace_back(int(m.w), int(m.l));
        return out;
    }
    oz::test::WindowRecorder view;
};

using Pairs = std::vector<std::pair<int, int>>;

} // namespace

TEST_F(ViewPanels, EveryTemplateReadsAndHasThePartsItsPanelUses)
{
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
        ASSERT_TRUE(oz::res::LoadDialogTemplate(row.id, dlg, &error)) << error.toStdString();
        EXPECT_EQ(dlg.cx, row.cx);
        EXPECT_EQ(dlg.cy, row.cy);
        for (int id : row.controls)
            EXPECT_TRUE(std::any_of(dlg.controls.begin(), dlg.controls.end(), [&](const auto& item) { return int(item.id) == id; }))
                << "control " << id;
    }
}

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
        EXPECT_GT(r.Height(), 100);
        EXPECT_TRUE(bar->IsWindowVisible());
    }
    // A taller view moves the bar down; its height stays.
    const int height = PlaceOf(crop).Height();
    view.MoveWindow(0, 0, 640, 700);
    crop.PlaceInView(&view);
    EXPECT_EQ(PlaceOf(crop), CRect(0, 700 - height, 640, 700));
}

TEST_F(ViewPanels, CropBarAppliesUndoesAndEndsThroughTheView)
{
    CDlgCropImage crop;
    int ended = 0;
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
    ASSERT_TRUE(view.WaitFor(kProcess, 3));
    // Apply is posted (crop 13), Undo and Cancel sent (31).
    EXPECT_EQ(Requests(), (Pairs{{31, 0}, {31, 0}, {13, 0}}));
    // A new window starts unapplied.
    crop.SetApplied(true);
    crop.DestroyWindow();
    ASSERT_TRUE(crop.CreateBar(&view));
    EXPECT_FALSE(crop.IsApplied());
}

TEST_F(ViewPanels, PseudoColourCodesWavelengthsAndTheViewRequest)
{
    QTemporaryDir dir;
    CDlgPseudoColor pseudo;
    pseudo.SetWorkingFolder(dir.path());
    pseudo.SetImageKey(QStringLiteral("gel"), 0);
    ASSERT_TRUE(pseudo.CreateBar(&view));
    struct Row { int code; int expected; };
    const Row rows[] = {{400, 400}, {550, 550}, {700, 700}, {2, 2}, {7, 7}, {-1, 1}, {1, 1}};
    for (const Row& row : rows) {
        pseudo.SelectColourCode(row.code, true);
        EXPECT_EQ(pseudo.GetColourCode(), row.expected) << row.code;
    }
    EXPECT_TRUE(Requests().empty()) << "quiet selections tell the view nothing";
    pseudo.SelectColourCode(4, false);
    EXPECT_EQ(Requests(), (Pairs{{3, 0}}));
    view.received.clear();
    pseudo.SelectColourCode(430, false);
    EXPECT_TRUE(Requests().empty()) << "a wavelength from the view is not sent back";
    EXPECT_EQ(pseudo.GetDesignPath(), QStringLiteral("430"));
    EXPECT_EQ(static_cast<CComboBox*>(pseudo.GetDlgItem(CDlgPseudoColor::IDC_WAVELENGTH))->GetCurSel(), 3);

    // Wavelength 700 nm ramps from black to (255, 2, 0); the table is blue, green, red.
    pseudo.SelectColourCode(700, true);
    uint8_t table[768];
    pseudo.GetColorTable(table);
    EXPECT_EQ(table[0] + table[1] + table[2], 0);
    EXPECT_LE(table[765], 2);
    EXPECT_LE(table[766], 2);
    EXPECT_GE(table[767], 250);

    // The user's list choice is applied and recorded.
    pseudo.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPseudoColor::IDC_WAVELENGTH, CBN_SELCHANGE));
    static_cast<CComboBox*>(pseudo.GetDlgItem(CDlgPseudoColor::IDC_WAVELENGTH))->SetCurSel(10);
    pseudo.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPseudoColor::IDC_WAVELENGTH, CBN_SELCHANGE));
    EXPECT_EQ(pseudo.GetColourCode(), 500);
    EXPECT_EQ(Requests().size(), 2u);
}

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
    EXPECT_EQ(pseudo.GetColourCode(), 0);
    EXPECT_EQ(pseudo.GetDesign().GetPegCount(), 2);
    EXPECT_EQ(pseudo.GetDesign().GetEndPegColour(), RGB(255, 19, 13));
    EXPECT_TRUE(pseudo.GetDesignPath().isEmpty());

    // A preset over the user's design keeps that design as numbered copy 1.
    pseudo.SendMessage(WM_COMMAND, 1073);
    EXPECT_EQ(pseudo.GetColourCode(), 2);
    EXPECT_EQ(pseudo.GetImageIndex(), 1);
    EXPECT_EQ(pseudo.GetDesign().GetPegCount(), 0);
    const QString copy = QDir(dir.path()).filePath(QStringLiteral("PseudoColor_gel_1.tmp"));
    ASSERT_TRUE(QFile::exists(copy));

    // Reopening the copy gives the design back; a missing file the default one.
    pseudo.SetImageAndCode(0, copy);
    EXPECT_EQ(pseudo.GetDesign().GetPegCount(), 2);
    EXPECT_EQ(pseudo.GetDesignPath(), copy);
    QFile damaged(QDir(dir.path()).filePath(QStringLiteral("damaged.psd")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x01\x02");
    damaged.close();
    pseudo.SetImageAndCode(0, damaged.fileName());
    EXPECT_EQ(pseudo.GetDesign().GetEndPegColour(), RGB(255, 19, 13)) << "a damaged file gives the default design";

    // Closing on the user's design keeps it as the backup.
    pseudo.SendMessage(WM_COMMAND, CDlgPseudoColor::IDC_CLOSE);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("PseudoColor.tmp"))));
}

TEST_F(ViewPanels, PseudoColourWorkingCopiesOfTheRangeAreDeleted)
{
    QTemporaryDir dir;
    CDlgPseudoColor pseudo;
    pseudo.SetWorkingFolder(dir.path());
    for (int n = 0; n < 5; ++n) {
        QFile f(QDir(dir.path()).filePath(QStringLiteral("PseudoColor_gel_%1.tmp").arg(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile other(QDir(dir.path()).filePath(QStringLiteral("PseudoColor_blot_2.tmp")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    pseudo.DeleteWorkingCopies(QStringLiteral("gel"), 1, 3);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{"PseudoColor_blot_2.tmp", "PseudoColor_gel_0.tmp", "PseudoColor_gel_4.tmp"}));
}

TEST_F(ViewPanels, RotationBarShowsTheAngleAndAsksTheView)
{
    CDlgRotAngle rotation;
    int closed = 0;
    rotation.SetCloseRequest([&] { ++closed; });
    rotation.SetImageRect(0, 0, 400, 300);
    ASSERT_TRUE(rotation.CreateBar(&view));
    rotation.InitTracker(200, 150);
    rotation.SetAngle(true, 3.25);
    EXPECT_EQ(rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->GetWindowText(), QStringLiteral(" 3.25"));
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
        oz::test::CServiceDoubles doubles;
        rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->SetWindowText(QStringLiteral("7.5"));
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
        EXPECT_DOUBLE_EQ(rotation.GetAngleValue(), 0.0);
    }
    // A drag of the tracker shows its angle in the edit.
    rotation.GetTracker().SetAngle(-4.0);
    rotation.SendMessage(WM_SHOWWINDOW, 0, 0);
    EXPECT_EQ(rotation.GetDlgItem(CDlgRotAngle::IDC_ANGLE)->GetWindowText(), QStringLiteral("-4.00"));

    rotation.SetAppliedAngle(5.0);
    rotation.SendMessage(WM_COMMAND, CDlgRotAngle::IDC_APPLY);
    ASSERT_TRUE(view.WaitFor(kProcess, 2));
    // Apply takes the last rotation back (28), then rotates by the total (16).
    EXPECT_EQ(Requests(), (Pairs{{28, 0}, {16, 0}}));
    rotation.SendMessage(WM_COMMAND, CDlgRotAngle::IDC_CANCEL_BUTTON);
    EXPECT_DOUBLE_EQ(rotation.GetAppliedAngle(), 0.0);
    EXPECT_EQ(closed, 1);
}

TEST_F(ViewPanels, BackgroundAndArtefactBarsSendTheirOperations)
{
    CDlgPP_BKRemoval background;
    int closed = 0;
    background.SetCloseRequest([&] { ++closed; });
    ASSERT_TRUE(background.CreateBar(&view));
    EXPECT_EQ(background.GetDlgItem(CDlgPP_BKRemoval::IDC_VALUE)->GetWindowText(), QStringLiteral("10"));
    background.SendMessage(WM_USER + 9426, CDlgPP_BKRemoval::IDC_SLIDER, 40);
    EXPECT_EQ(background.GetDlgItem(CDlgPP_BKRemoval::IDC_VALUE)->GetWindowText(), QStringLiteral("40"));

    // The spots the user sees, corrected for a negative display of an image of known polarity.
    struct Row { bool white, known, negative; bool applied; int parameter, record; };
    const Row rows[] = {
        {true, true, false, true, 60, 40},   {true, true, true, false, 40, 240},
        {false, true, false, false, 40, 240}, {false, true, true, true, 60, 40},
        {true, false, true, true, 60, 40},   {false, false, false, false, 60, 240},
    };
    for (const Row& row : rows) {
        background.m_polarityKnown = row.known;
        background.m_shownNegative = row.negative;
        background.SendMessage(WM_COMMAND, row.white ? CDlgPP_BKRemoval::IDC_WHITE_SPOTS : CDlgPP_BKRemoval::IDC_BLACK_SPOTS);
        view.received.clear();
        background.SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_APPLY);
        EXPECT_EQ(background.m_appliedPolarity, row.applied) << row.white << row.known << row.negative;
        EXPECT_EQ(Requests(), (Pairs{{32, row.parameter}})) << row.white << row.known << row.negative;
        EXPECT_EQ(background.GetRecordValue(), row.record);
    }
    EXPECT_TRUE(background.m_applied);
    EXPECT_EQ(background.m_strength, 40);
    EXPECT_TRUE(background.GetProgressBar()->GetStyle() & WS_VISIBLE) << "shown from the first Apply";
    view.received.clear();
    background.SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_CANCEL_BUTTON);
    EXPECT_FALSE(background.m_applied);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Requests(), (Pairs{{33, 0}}));

    view.received.clear();
    CDlgPPArtifacts flatField;
    flatField.m_mode = 1;
    ASSERT_TRUE(flatField.CreateBar(&view));
    flatField.SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_APPLY);
    flatField.SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_UNDO);
    EXPECT_EQ(Requests(), (Pairs{{36, 0}, {37, 0}}));
    int value = 0;
    bool polarity = true;
    flatField.GetParameters2(value, polarity);
    EXPECT_EQ(value, 160);
    EXPECT_FALSE(polarity) << "the flat field opens on black spots";
    EXPECT_FALSE(flatField.GetDlgItem(CDlgPPArtifacts::IDC_THRESHOLD)->GetStyle() & WS_VISIBLE);
}

TEST_F(ViewPanels, ArtefactThresholdTakesDigitsWithinTheImageRange)
{
    struct Depth { int levels, threshold; };
    for (const Depth d : {Depth{256, 3}, Depth{1024, 15}, Depth{4096, 62}, Depth{16384, 250}, Depth{65536, 1000}})
        EXPECT_EQ(CDlgPPArtifacts::DefaultThreshold(d.levels), d.threshold) << d.levels;

    CDlgPPArtifacts bar;
    bar.m_greyLevels = 4096;
    bar.m_swapTexts = 1;
    ASSERT_TRUE(bar.CreateBar(&view));
    CWnd* box = bar.GetDlgItem(CDlgPPArtifacts::IDC_THRESHOLD);
    EXPECT_EQ(box->GetWindowText(), QStringLiteral("62"));
    struct Row { const char* typed; int threshold; const char* shown; };
    const Row rows[] = {{"100", 100, "100"}, {"4095", 4095, "4095"}, {"4096", 4095, "4095"},
                        {"12a", 4095, "4095"}, {"", 4095, "4095"}, {"-5", 4095, "4095"}, {"0", 0, "0"}};
    for (const Row& row : rows) {
        box->SetWindowText(QString::fromLatin1(row.typed));
        EXPECT_EQ(bar.m_threshold, row.threshold) << row.typed;
        EXPECT_EQ(box->GetWindowText(), QString::fromLatin1(row.shown)) << row.typed;
    }

    // Row 0 means bright specks whatever text it shows.
    auto* which = static_cast<CComboBox*>(bar.GetDlgItem(CDlgPPArtifacts::IDC_WHICH));
    EXPECT_EQ(which->GetCount(), 2);
    which->SetCurSel(1);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPPArtifacts::IDC_WHICH, CBN_SELCHANGE));
    int radius = 0, threshold = 0;
    bool polarity = true;
    bar.GetParameters(radius, threshold, polarity);
    EXPECT_EQ(radius, 1);
    EXPECT_EQ(threshold, 0);
    EXPECT_FALSE(polarity);
}

TEST_F(ViewPanels, ImageListHoldsTwelveRowsAndTellsItsOwner)
{
    CListImageView list;
    EXPECT_FALSE(list.CreateList(&view, 10, 40)) << "an empty list makes no window";
    EXPECT_EQ(list.GetSafeHwnd(), nullptr);
    for (int i = 0; i < 13; ++i)
        list.AddImage(nullptr, QStringLiteral("image %1").arg(i + 1));
    EXPECT_EQ(list.GetCount(), 12);
    EXPECT_EQ(list.GetName(11), QStringLiteral("image 12"));
    EXPECT_EQ(list.GetName(12), QString());
    ASSERT_TRUE(list.CreateList(&view, 10, 40));
    CRect r;
    list.GetWindowRect(&r);
    CPoint origin(10, 40);
    view.ClientToScreen(&origin);
    EXPECT_EQ(r.TopLeft(), origin);
    list.ChooseRow(3);
    ASSERT_TRUE(view.WaitFor(WM_USER + 28));
    const auto notices = view.Only({WM_USER + 28});
    EXPECT_EQ(notices.back().w, WPARAM(1));
    EXPECT_EQ(notices.back().l, LPARAM(3));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    list.DestroyWindow();
}

TEST_F(ViewPanels, GreyLevelPopupKeepsValuesAndPassesRequestsOn)
{
    struct Row { int fullScale, depth; };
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
    ASSERT_TRUE(toolbar.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 500, 800, 530), &view, 1));
    popup.SetToolbarWindow(&toolbar);
    popup.Layout(0);
    CRect bar, r;
    toolbar.GetWindowRect(&bar);
    popup.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 640);
    EXPECT_EQ(r.right, bar.right);
    EXPECT_EQ(r.bottom, bar.top + 2);
    popup.SendMessage(WM_USER + 4, 0, 7);
    popup.SendMessage(WM_USER + 5, 29, 1);
    EXPECT_EQ(view.Count(WM_USER + 4), 1);
    EXPECT_EQ(Requests(), (Pairs{{29, 1}}));
    popup.DestroyWindow();
}

TEST_F(ViewPanels, MarkerAndMultiplexBarsForgetTheirImagesWhenClosed)
{
    CDlgPP_MarkerAdd marker;
    int closed = 0;
    marker.SetCloseRequest([&] { ++closed; });
    marker.SetAdd(false);
    ASSERT_TRUE(marker.Create(CDlgPP_MarkerAdd::IDD, &view));
    marker.SendMessage(WM_COMMAND, CDlgPP_MarkerAdd::IDC_CLOSE);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(marker.GetResultNumber(), -1);
    EXPECT_EQ(marker.GetBlendPosition(), 100);
    EXPECT_FALSE(marker.IsAdd()) << "the tool stays what the view made it";

    CDlgPP_Multiplex multiplex;
    multiplex.SetMode(1);
    multiplex.SetImages(QStringLiteral("a"), QString(), QStringLiteral("c"));
    multiplex.SetImages(QStringLiteral("x"), QStringLiteral("b"), QStringLiteral("y"));
    EXPECT_EQ(multiplex.GetSlotNames()[0], QStringLiteral("a")) << "a filled slot keeps its image";
    EXPECT_EQ(multiplex.GetSlotNames()[1], QStringLiteral("b"));
    multiplex.FreeImages();
    EXPECT_TRUE(multiplex.GetSlotNames()[0].isEmpty());
    EXPECT_EQ(multiplex.GetResultIndex(), -1);
    EXPECT_EQ(multiplex.GetMode(), 1);
}
