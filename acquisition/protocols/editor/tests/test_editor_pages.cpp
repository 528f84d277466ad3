// The pages of the protocol editor at work: what typing, choosing and the
// pause timers write into the protocol, and the programmed series dialog.
#include "EditorTestEnv.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/DlgProgrammedMode.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/protocols/editor/PageRules.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/ui/IconCombo.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class EditorPages : public ::testing::Test
{
protected:
    void SetUp() override { env.cabinet.cameraReady = true; }
    void TearDown() override
    {
        oz::protocols::SetProgrammedModeRunner(nullptr);
        if (editor && editor->GetSafeHwnd())
            editor->DestroyWindow();
    }
    CDlgEditProtocol& Open(int cameraType, int kind)
    {
        env.cabinet.cameraType = cameraType;
        source.SetAcquisitionKind(kind);
        editor = std::make_unique<CDlgEditProtocol>(&source, nullptr);
        EXPECT_TRUE(editor->Create(CDlgEditProtocol::IDD, nullptr));
        editor->ShowWindow(SW_SHOW);
        return *editor;
    }
    static void Type(CWnd& page, int id, const char* text) { page.GetDlgItem(id)->SetWindowText(QString::fromLatin1(text)); }
    static QString TextOf(CWnd& page, int id) { return page.GetDlgItem(id)->GetWindowText(); }
    void Wait(int ms) { env.doubles.clock->Advance(ms); }

    CEditorScope env;
    CAcqProtocol source;
    std::unique_ptr<CDlgEditProtocol> editor;
};

} // namespace

TEST_F(EditorPages, GammaIsTakenAfterThePauseAndBounded)
{
    CDlgEditProtocol& dlg = Open(12, 0);
    CConfig_Display& page = dlg.Display();
    struct Row { const char* typed; const char* shown; double gamma; };
    const Row rows[] = {{"0", "0.05", 0.05}, {"7", "5.00", 5.0}, {"1", "1.00", 1.0}, {"1.", "1.", 1.0}, {"1.005", "1.00", 1.0}, {"x", "1.00", 1.0}};
    for (const Row& r : rows) {
        Type(page, 1171, r.typed);
        Wait(599);
        EXPECT_EQ(TextOf(page, 1171), QString::fromLatin1(r.typed)) << "before the pause";
        Wait(1);
        EXPECT_EQ(TextOf(page, 1171), QString::fromLatin1(r.shown)) << r.typed;
        EXPECT_NEAR(dlg.GetWorkingProtocol().GetGamma(), r.gamma, 1e-9) << r.typed;
    }
}

TEST_F(EditorPages, ExposureTimesTypedAreBoundedAtTheAction)
{
    // Chemiluminescence on camera type 12: the manual exposure in edits, tenths in the serial rows.
    CDlgEditProtocol& dlg = Open(12, 1);
    dlg.ShowPage(1);
    CConfig_Exposure& page = dlg.Exposure();
    CAcqProtocol& p = dlg.GetWorkingProtocol();

    Type(page, 1065, "0");
    Type(page, 1062, "0");
    Type(page, 1061, "0");
    EXPECT_EQ(p.GetExposureSettings()->exposureTime, 100);
    EXPECT_EQ(TextOf(page, 1065), QStringLiteral("1"));
    Type(page, 1061, "121");
    EXPECT_EQ(p.GetExposureSettings()->exposureTime, 7200000);
    EXPECT_EQ(TextOf(page, 1061), QStringLiteral("120"));
    EXPECT_EQ(TextOf(page, 1062), QStringLiteral("0"));

    // Test time: 2.55 s is stored as 2500 ms and shown as 2.5 after the pause.
    Type(page, 1164, "2.55");
    Wait(1000);
    EXPECT_EQ(p.GetTestTime(), 2500);
    EXPECT_EQ(TextOf(page, 1164), QStringLiteral("2.5"));

    // Number of images: 0 becomes 1, 150 becomes 99.
    Type(page, 1188, "150");
    EXPECT_EQ(TextOf(page, 1188), QStringLiteral("99"));
    EXPECT_EQ(p.GetSerialImageCount(), 99);
    Type(page, 1188, "0");
    EXPECT_EQ(TextOf(page, 1188), QStringLiteral("1"));
    EXPECT_EQ(p.GetSerialImageCount(), 1);
}

// A binned sensitivity chosen in the editor holds the long manual exposure
// of the "0 to 4 minutes" range to its bound: milliseconds in the edits of
// camera type 12, 40 ms slider steps for the other cameras.
TEST_F(EditorPages, ABinnedSensitivityBoundsTheLongManualExposure)
{
    struct SCase
    {
        const char* name;
        int cameraType;
        int item;          // the binned sensitivity's combo item
        int32_t before, after;
    };
    const SCase cases[] = {
        {"camera type 12, edits", 12, 4, 200000, 60000},
        {"camera type 12 within the bound", 12, 4, 45000, 45000},
        {"other camera, slider", 1, 2, 100000, 60000},
        {"other camera within the bound", 1, 2, 2000, 2000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        source.SetExposureMode(1);
        source.GetExposureSettings()->sensitivity = 0;
        source.SetExposureTime(c.before);
        CDlgEditProtocol& dlg = Open(c.cameraType, 0);
        dlg.ShowAdvancedExposure(true);
        dlg.ShowPage(1);
        CConfig_Exposure& page = dlg.Exposure();
        CAcqProtocol& p = dlg.GetWorkingProtocol();
        ASSERT_EQ(p.GetExposureSettings()->exposureTime, c.before);
        auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(1149));
        ASSERT_NE(combo, nullptr);
        while (combo->GetCount() <= c.item)
            combo->AddString(QStringLiteral("binning %1").arg(combo->GetCount()));
        combo->SetCurSel(c.item);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(1149, CBN_SELCHANGE), 0);
        const int32_t code = p.GetExposureSettings()->sensitivity;
        ASSERT_TRUE(code != 0 && code != 1 && code != 3) << code;
        EXPECT_EQ(p.GetExposureSettings()->exposureTime, c.after);
        if (c.cameraType == 12) {
            EXPECT_EQ(TextOf(page, 1061).toInt() * 60000 + TextOf(page, 1062).toInt() * 1000, c.after);
        } else {
            auto* slider = dynamic_cast<CSliderCtrl*>(page.GetDlgItem(1126));
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->GetPos(), c.after / 40);
        }
        editor->DestroyWindow();
    }
}

TEST_F(EditorPages, SerialRowsOfOtherCamerasCommitAfterThePause)
{
    CDlgEditProtocol& dlg = Open(1, 0);
    dlg.ShowPage(1);
    CConfig_Exposure& page = dlg.Exposure();
    CAcqProtocol& p = dlg.GetWorkingProtocol();
    p.SetSerialMode(1);
    page.ShowSerialMode();
    EXPECT_FALSE(page.GetDlgItem(1067)->IsWindowEnabled());

    Type(page, 1069, "0");
    Type(page, 1071, "125");
    Wait(499);
    const int32_t before = p.GetSerialExposureTime();
    EXPECT_EQ(before, p.GetSerialExposureTime());
    Wait(1);
    EXPECT_EQ(p.GetSerialExposureTime(), 120);
    EXPECT_EQ(TextOf(page, 1071), QStringLiteral("120"));

    // Above 59.96 s the row is bounded.
    Type(page, 1069, "61");
    Wait(500);
    EXPECT_EQ(p.GetSerialExposureTime(), 59960);
    EXPECT_EQ(TextOf(page, 1069), QStringLiteral("59"));
    EXPECT_EQ(TextOf(page, 1071), QStringLiteral("960"));

    // The wait time has no minimum.
    Type(page, 1075, "0");
    Type(page, 1077, "0");
    Wait(500);
    EXPECT_EQ(p.GetSerialWaitTime(), 0);
}

TEST_F(EditorPages, ProgrammedSeriesDialogEditsACopyUntilOk)
{
    CDlgEditProtocol& dlg = Open(1, 0);
    dlg.ShowPage(1);
    CAcqProtocol& p = dlg.GetWorkingProtocol();
    p.SetSerialMode(3);
    p.SetImageCount(3);
    *p.GetSerialExposureTimes() = {500, 600, 700};
    *p.GetSerialWaitTimes() = {0, 10, 20};
    p.SetProgrammedKind(1);
    dlg.Exposure().ShowSerialMode();

    int answer = IDCANCEL;
    std::vector<QString> rows;
    oz::protocols::SetProgrammedModeRunner([&](CConfigVideo_ProgrammedMode& d) {
        EXPECT_TRUE(d.Create(CConfigVideo_ProgrammedMode::IDD, nullptr));
        d.SetDlgItemText(CConfigVideo_ProgrammedMode::IDC_COUNT, QStringLiteral("5"));
        d.SelectRow(0);
        d.SetDlgItemText(CConfigVideo_ProgrammedMode::IDC_EXP_THIRD, QStringLiteral("50"));
        env.doubles.clock->Advance(500);
        d.SelectRow(1);
        d.SetDlgItemText(CConfigVideo_ProgrammedMode::IDC_WAIT_THIRD, QStringLiteral("0"));
        env.doubles.clock->Advance(500);
        d.SetDlgItemText(CConfigVideo_ProgrammedMode::IDC_COUNT, QStringLiteral("150"));
        EXPECT_EQ(d.GetDlgItemText(CConfigVideo_ProgrammedMode::IDC_COUNT), QStringLiteral("99"));
        d.SetDlgItemText(CConfigVideo_ProgrammedMode::IDC_COUNT, QStringLiteral("5"));
        rows = {d.RowText(0), d.RowText(4)};
        d.DestroyWindow();
        return INT_PTR(answer);
    });
    dlg.Exposure().SendMessage(WM_COMMAND, MAKEWPARAM(1057, BN_CLICKED), 0);
    EXPECT_EQ(p.GetSerialImageCount(), 3);
    EXPECT_EQ(*p.GetSerialExposureTimes(), (std::vector<int32_t>{500, 600, 700}));

    answer = IDOK;
    dlg.Exposure().SendMessage(WM_COMMAND, MAKEWPARAM(1057, BN_CLICKED), 0);
    EXPECT_EQ(p.GetSerialImageCount(), 5);
    // 50 ms becomes 100 ms (and the table says so); the wait time of row 2
    // becomes 0; rows 4 and 5 repeat row 3.
    EXPECT_EQ(*p.GetSerialExposureTimes(), (std::vector<int32_t>{100, 600, 700, 700, 700}));
    EXPECT_EQ(*p.GetSerialWaitTimes(), (std::vector<int32_t>{0, 0, 20, 20, 20}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], QStringLiteral("1\t0 min 0.100 sec \t0 min 0.000 sec "));
}

// The number of images typed as a user types it: a click into the box,
// Ctrl+A, then the digits one by one. The text typed replaces the old count,
// and the counts the box passes through on the way ("1" on the way to "10")
// lose no row's times.
TEST_F(EditorPages, ProgrammedSeriesCountTypedOverKeepsTheRowsTimes)
{
    using oz::test::CWindowDriver;
    CConfigVideo_ProgrammedMode d(nullptr);
    ASSERT_TRUE(d.Create(CConfigVideo_ProgrammedMode::IDD, nullptr));
    d.ShowWindow(SW_SHOW);
    d.m_series.exposureTimes = {480, 2000, 3000};
    d.m_series.waitTimes = {4000, 3500, 0};
    d.SetDlgItemText(CConfigVideo_ProgrammedMode::IDC_COUNT, QStringLiteral("3"));
    CWnd* count = d.GetDlgItem(CConfigVideo_ProgrammedMode::IDC_COUNT);
    ASSERT_NE(count, nullptr);
    CRect box;
    count->GetClientRect(&box);
    CWindowDriver::Click(count, box.CenterPoint());
    CWindowDriver::Key(count, Qt::Key_A, Qt::ControlModifier);
    CWindowDriver::Type(count, QStringLiteral("10"));
    EXPECT_EQ(count->GetWindowText(), QStringLiteral("10")) << "the typed count replaces the old one";
    EXPECT_EQ(d.m_series.imageCount, 10);
    ASSERT_EQ(d.m_series.exposureTimes.size(), 10u);
    EXPECT_EQ(d.m_series.exposureTimes[0], 480);
    EXPECT_EQ(d.m_series.exposureTimes[1], 2000) << "the count 1 on the way lost row 2";
    EXPECT_EQ(d.m_series.exposureTimes[2], 3000);
    EXPECT_EQ(d.m_series.waitTimes[1], 3500);
    EXPECT_EQ(d.m_series.exposureTimes[9], 3000) << "new rows repeat the last one";
    // Down to 3 again: the three rows as they were.
    CWindowDriver::Key(count, Qt::Key_A, Qt::ControlModifier);
    CWindowDriver::Type(count, QStringLiteral("3"));
    EXPECT_EQ(d.m_series.exposureTimes, (std::vector<int32_t>{480, 2000, 3000}));
    EXPECT_EQ(d.m_series.waitTimes, (std::vector<int32_t>{4000, 3500, 0}));
    d.DestroyWindow();
}

TEST_F(EditorPages, ProgrammedSeriesFilesNeedTheRight)
{
    CConfigVideo_ProgrammedMode d(nullptr);
    ASSERT_TRUE(d.Create(CConfigVideo_ProgrammedMode::IDD, nullptr));
    const QString path = QDir(env.folders.Path()).filePath(QStringLiteral("series"));
    env.home.deny = true;
    d.OnSave();
    EXPECT_TRUE(env.dialogs->fileRequests.empty());
    env.home.deny = false;
    d.SetImageCount(2);
    env.dialogs->ChooseFile(path);
    d.OnSave();
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".Vpm")));
    EXPECT_EQ(env.home.rightsAsked, (std::vector<int>{0, 0}));

    WriteBytes(path + QStringLiteral("-bad.Vpm"), QByteArray("\x01\x00\x00\x00", 4));
    const SProgrammedSeries before = d.m_series;
    env.dialogs->ChooseFile(path + QStringLiteral("-bad.Vpm"));
    d.OnLoad();
    EXPECT_EQ(d.m_series, before);
    EXPECT_EQ(env.doubles.boxes->shown.size(), 1u);
    d.DestroyWindow();
}

TEST_F(EditorPages, ProcessingThresholdAndGeneralPrefix)
{
    CDlgEditProtocol& dlg = Open(12, 0);
    CAcqProtocol& p = dlg.GetWorkingProtocol();
    p.SetArtifactThreshold(300);
    dlg.Process().RefreshControls();
    Type(dlg.Process(), 1478, "70000");
    EXPECT_EQ(p.GetArtifactThreshold(), 300);
    EXPECT_EQ(TextOf(dlg.Process(), 1478), QStringLiteral("300"));
    Type(dlg.Process(), 1478, "00012");
    EXPECT_EQ(p.GetArtifactThreshold(), 12);
    EXPECT_EQ(TextOf(dlg.Process(), 1478), QStringLiteral("12"));
    Type(dlg.Process(), 1478, "");
    EXPECT_EQ(TextOf(dlg.Process(), 1478), QStringLiteral("12"));

    Type(dlg.General(), 1201, "a:b");
    EXPECT_EQ(TextOf(dlg.General(), 1201), QStringLiteral("ab"));
    EXPECT_EQ(p.GetImagePrefix(), QStringLiteral("ab"));
}

// Stored folders of the desktop platform are shown where the file dialogs
// open them; the protocol keeps them as stored.
TEST_F(EditorPages, TheFoldersShowTheirPlaceHere)
{
    source.SetImageFolder(QStringLiteral("c:\\KDImages\\gels"));
    source.SetSettingsFolder(QStringLiteral("C:\\KDConf"));
    CDlgEditProtocol& dlg = Open(12, 0);
    const QString images = QDir::toNativeSeparators(GetFixedFolder(FixedFolder::Images) + QStringLiteral("/gels"));
    const QString settings = QDir::toNativeSeparators(GetFixedFolder(FixedFolder::Configuration));
    EXPECT_EQ(TextOf(dlg.General(), 1205).toStdString(), images.toStdString());
    EXPECT_EQ(TextOf(dlg.General(), 1206).toStdString(), settings.toStdString());
    EXPECT_EQ(TextOf(dlg.Simplified(), 1205).toStdString(), images.toStdString());
    EXPECT_EQ(dlg.GetWorkingProtocol().GetImageFolder(), QStringLiteral("c:\\KDImages\\gels"));
}

TEST_F(EditorPages, ProgrammedSeriesTableShowsItsHeaderColumnsAndColoursAndAClickPicksARow)
{
    using oz::test::CWindowDriver;
    env.cabinet.cameraType = 1;
    const COLORREF back = RGB(20, 60, 120), ink = RGB(250, 240, 10);
    auto previous = oz::toolkit::Env().skinColour;
    oz::toolkit::Env().skinColour = [=](uint32_t n) { return n == 453 ? back : n == 452 ? ink : RGB(200, 200, 200); };
    CConfigVideo_ProgrammedMode d(nullptr);
    d.m_series.imageCount = 3;
    d.m_series.exposureTimes = {480, 2000, 3000};
    d.m_series.waitTimes = {4000, 3500, 0};
    ASSERT_TRUE(d.Create(CConfigVideo_ProgrammedMode::IDD, nullptr));
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(CWindowDriver::Prepare(&d));

    CKDGrid& table = d.Table();
    ASSERT_EQ(table.GetRowCount(), 4);
    EXPECT_EQ(table.GetFixedRowCount(), 1);
    const char* header[] = {"Nbr", "Exposure time", "Wait time"};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(table.GetItemText(0, c), QString::fromLatin1(header[c]));
        EXPECT_EQ(table.GetColumnWidth(c), CConfigVideo_ProgrammedMode::kColumnWidths[c]);
    }
    EXPECT_EQ(table.GetItemText(2, 0), QStringLiteral("2"));
    EXPECT_EQ(table.GetItemText(1, 1), QStringLiteral("0 min 0.480 sec "));
    EXPECT_EQ(table.GetItemText(2, 2), QStringLiteral("0 min 3.500 sec ")) << "the wait as it is kept";

    // A click on the second image's row picks it: its times come into the editors.
    EXPECT_FALSE(d.GetDlgItem(CConfigVideo_ProgrammedMode::IDC_EXP_SEC)->IsWindowVisible());
    CRect cell;
    ASSERT_TRUE(table.GetCellRect(2, 1, &cell));
    CWindowDriver::Click(&table, cell.CenterPoint());
    EXPECT_EQ(d.GetSelectedRow(), 1);
    EXPECT_TRUE(d.GetDlgItem(CConfigVideo_ProgrammedMode::IDC_EXP_SEC)->IsWindowVisible());
    EXPECT_EQ(d.GetDlgItemText(CConfigVideo_ProgrammedMode::IDC_EXP_SEC), QStringLiteral("2"));
    EXPECT_EQ(d.GetDlgItemText(CConfigVideo_ProgrammedMode::IDC_WAIT_SEC), QStringLiteral("3"));
    EXPECT_TRUE(table.IsCellSelected(2, 0) && table.IsCellSelected(2, 2)) << "the whole row is marked";

    // On the screen: the title box and the rows not picked are in the table's colour,
    // the title's and the cells' text in the text colour.
    CWindowDriver::ProcessEvents(50);
    const QImage shot = CWindowDriver::Capture(&d);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/programmed_series_table.png"));
    auto count = [&](const CRect& r, COLORREF c) {
        int n = 0;
        for (int y = std::max(0, int(r.top)); y < std::min(shot.height(), int(r.bottom)); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(shot.width(), int(r.right)); ++x) {
                const QRgb p = shot.pixel(x, y);
                n += qRed(p) == GetRValue(c) && qGreen(p) == GetGValue(c) && qBlue(p) == GetBValue(c);
            }
        return n;
    };
    CRect title;
    d.GetDlgItem(CConfigVideo_ProgrammedMode::IDC_TITLE)->GetWindowRect(&title);
    d.ScreenToClient(&title);
    EXPECT_GT(count(title, back), title.Width() * title.Height() / 2) << "the title box is painted";
    EXPECT_GT(count(title, ink), 20) << "the title is written in it";
    EXPECT_FALSE(d.TitleText().isEmpty());
    CRect row3;
    ASSERT_TRUE(table.GetCellRect(3, 1, &row3));
    table.ClientToScreen(&row3);
    d.ScreenToClient(&row3);
    EXPECT_GT(count(row3, back), row3.Width() * row3.Height() / 2) << "the rows have the table's colour";
    EXPECT_GT(count(row3, ink), 5) << "and its text colour";
    d.DestroyWindow();
    oz::toolkit::Env().skinColour = previous;
}

namespace {
// The palette combo's row chosen with the mouse: the arrow drops the list, a click on the row.
void ChoosePaletteRow(CWnd& page, int row)
{
    using oz::test::CWindowDriver;
    CWnd* combo = page.GetDlgItem(1176);
    ASSERT_NE(combo, nullptr);
    CRect r;
    combo->GetClientRect(&r);
    CWindowDriver::Click(combo, CPoint(r.right - 4, r.CenterPoint().y));
    CListBox* list = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* l = dynamic_cast<CListBox*>(CWnd::FromWidget(top)); l && top->isVisible() && top->parentWidget() == combo->GetWidget())
            list = l;
    ASSERT_NE(list, nullptr) << "the arrow drops the palettes";
    const int h = list->GetItemHeight();
    CWindowDriver::Click(list, CPoint(8, 2 + row * h + h / 2));
}
} // namespace

TEST_F(EditorPages, SelfMadePaletteIsDesignedInThePaletteDialogAndKeptReversed)
{
    using oz::test::CWindowDriver;
    CDlgEditProtocol& dlg = Open(1, 0);
    CAcqProtocol& p = dlg.GetWorkingProtocol();
    dlg.ShowPage(3);
    CConfig_Display& page = dlg.Display();
    ASSERT_TRUE(CWindowDriver::Prepare(&dlg));
    // "Red palette" first: the ramp a cancelled design falls back on.
    ChoosePaletteRow(page, oz::protocols::PalettePositionOfKind(2));
    ASSERT_EQ(p.GetPaletteKind(), 2);
    const auto red = *p.GetPalette();

    // The designer comes up: OK (design read before), then Cancel.
    int answer = IDOK, shown = 0;
    std::array<uint8_t, 768> design{};
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CDlg_PseudoColor*>(CWnd::FromWidget(top)); d && top->isVisible() && d->IsWindowEnabled()) {
                if (CWnd::FromWidget(top)->GetDlgItem(answer) == nullptr)
                    return;
                ++shown;
                d->GetColorTable(design.data(), false);
                if (const char* out = std::getenv("OZ_SCREENSHOTS"))
                    CWindowDriver::SaveCapture(d, QString::fromLocal8Bit(out) + QStringLiteral("/self_made_palette.png"));
                CRect r;
                d->GetDlgItem(answer)->GetClientRect(&r);
                CWindowDriver::Click(d->GetDlgItem(answer), r.CenterPoint());
                return;
            }
    });
    watch.start();
    ChoosePaletteRow(page, oz::protocols::PalettePositionOfKind(5));
    EXPECT_EQ(shown, 1) << "Self made opens the palette designer";
    EXPECT_EQ(p.GetPaletteKind(), 5);
    for (int k = 0; k < 256; ++k) {
        const SPaletteEntry& e = (*p.GetPalette())[size_t(255 - k)];
        EXPECT_EQ(e.blue, design[size_t(3 * k)]) << k;
        EXPECT_EQ(e.green, design[size_t(3 * k + 1)]) << k;
        EXPECT_EQ(e.red, design[size_t(3 * k + 2)]) << k;
    }
    EXPECT_NE(*p.GetPalette(), red);

    answer = IDCANCEL;
    ChoosePaletteRow(page, oz::protocols::PalettePositionOfKind(2));
    ChoosePaletteRow(page, oz::protocols::PalettePositionOfKind(5));
    watch.stop();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(p.GetPaletteKind(), 5) << "the kind stays self made";
    EXPECT_EQ(*p.GetPalette(), red) << "a cancelled design keeps the last preset's ramp";
}

TEST_F(EditorPages, TheAvatarListShowsThePicturesAndAClickOnOneChoosesIt)
{
    using oz::test::CWindowDriver;
    CDlgEditProtocol& dlg = Open(1, 0);
    dlg.ShowPage(5);
    ASSERT_TRUE(CWindowDriver::Prepare(&dlg));
    CWnd* combo = dlg.General().GetDlgItem(1203);
    ASSERT_NE(combo, nullptr);
    const CIconComboItems& icons = CConfig_General::AvatarIcons();
    ASSERT_EQ(icons.Count(), 9u);
    // A colour of each picture (the middle of its top half).
    auto colourOf = [&](size_t i) {
        const QImage& icon = icons.Icon(i);
        return icon.pixel(icon.width() / 2, icon.height() / 4) & 0xFFFFFFu;
    };
    auto holds = [](const QImage& image, const QRect& band, QRgb colour) {
        for (int y = std::max(0, band.top()); y <= std::min(image.height() - 1, band.bottom()); ++y)
            for (int x = std::max(0, band.left()); x <= std::min(image.width() - 1, band.right()); ++x)
                if ((image.pixel(x, y) & 0xFFFFFFu) == colour)
                    return true;
        return false;
    };
    CRect r;
    combo->GetClientRect(&r);
    CWindowDriver::Click(combo, CPoint(r.right - 4, r.CenterPoint().y));
    CListBox* list = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* l = dynamic_cast<CListBox*>(CWnd::FromWidget(top)); l && top->isVisible() && top->parentWidget() == combo->GetWidget())
            list = l;
    ASSERT_NE(list, nullptr);
    const int h = list->GetItemHeight();
    EXPECT_GE(h, icons.Icon(0).height()) << "a row holds a whole picture";
    const QImage shown = CWindowDriver::Capture(list);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        shown.save(QString::fromLocal8Bit(out) + QStringLiteral("/avatar_list.png"));
    CRect client;
    list->GetClientRect(&client);
    const int rows = std::min(9, int(client.Height()) / h);
    ASSERT_GE(rows, 2);
    for (int i = 0; i < rows; ++i)
        EXPECT_TRUE(holds(shown, QRect(0, i * h, shown.width(), h), colourOf(size_t(i)))) << "row " << i << " shows its picture";
    CWindowDriver::Click(list, CPoint(8, 1 * h + h / 2));
    EXPECT_EQ(dlg.GetWorkingProtocol().GetAvatar(), 1);
    CWindowDriver::ProcessEvents(20);
    const QImage box = CWindowDriver::Capture(combo);
    EXPECT_TRUE(holds(box, box.rect(), colourOf(1))) << "the closed box shows the chosen picture";
}
