// The preview page's focus and zoom presets per sample position: what the
// grids show, the checks on a typed value, the rows the fixed-lens optics
// keep, and the reset buttons.
#include "EditorTestEnv.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/LensAccess.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <array>

namespace {

// Fixture for the preset grids. A test sets the cabinet flags, the lens values and the presets in
// source first, then calls Open, and reads the outcome from Working() and the grid cells. Row 0 of
// a grid is its header, so row r stands for position r - 1.
class LivePresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.cabinet.cameraReady = true;
        env.cabinet.cameraType = 12;
        auto& lens = oz::protocols::LensAccess();
        // Both hooks capture this and read the fixture's members when they are called, so a test
        // can still change haveLimits or haveCalibration after SetUp. They must not outlive the
        // fixture, which is why TearDown resets them.
        lens.lensLimits = [this](int values[7]) {
            for (size_t i = 0; i < 7; ++i)
                values[i] = limits[i];
            return haveLimits;
        };
        lens.focusCalibration = [this](int& low, int& high) {
            low = 1000, high = 9000;
            return haveCalibration;
        };
    }
    void TearDown() override
    {
        // A test may have destroyed the window itself, so the handle is checked first. The window
        // goes before its C++ object, and both go before the lens hooks.
        if (editor && editor->GetSafeHwnd())
            editor->DestroyWindow();
        editor.reset();
        oz::protocols::ResetLensAccess();
    }
    CConfigLive& Open()
    {
        // The assignment deletes the editor of an earlier Open, so a test that opens several in a
        // loop destroys the old window first.
        editor = std::make_unique<CDlgEditProtocol>(&source, nullptr);
        EXPECT_TRUE(editor->Create(CDlgEditProtocol::IDD, nullptr));
        editor->ShowWindow(SW_SHOW);
        editor->ShowPage(2);
        return editor->Live();
    }
    // Types a value into column 1 of a row, as the user edits the cell.
    static void Type(CGridCtrl& grid, int row, const QString& text)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(grid.EditCell(row, 1));
        grid.GetInPlaceEdit()->SetWindowText(text);
        // Callers read the stored preset and the cell right after this, so the typed value has to
        // be dealt with before EndEditing returns.
        grid.EndEditing(false);
    }
    CProtocolPage& Page() { return editor->Live(); }
    CAcqProtocol& Working() { return editor->GetWorkingProtocol(); }
    bool Shown(int id) { return Page().GetDlgItem(id) && (Page().GetDlgItem(id)->GetStyle() & WS_VISIBLE); }

    CEditorScope env;
    CAcqProtocol source;
    std::unique_ptr<CDlgEditProtocol> editor;
    // One lens value per sample position; the seventh has no row in the grids. A focus cell shows
    // this value minus the position's preset.
    std::array<int, 7> limits{5000, 4000, 3000, 2000, 1500, 1200, 0};
    bool haveLimits = true, haveCalibration = true;
};

} // namespace

// Focus row 1 shows 5000 - 100 = 4900 and row 5 shows 1500 - (-30) = 1530. Zoom is shown within 0
// to 100, so 150 appears as 100 and -5 as 0.
TEST_F(LivePresets, GridsShowThePositionsAndTheirPresets)
{
    env.cabinet.fixedLens = true;
    source.SetFocusPreset(0, 100);
    source.SetFocusPreset(4, -30);
    source.SetZoomPreset(1, 150);
    source.SetZoomPreset(2, -5);
    source.SetZoomPreset(3, 40);
    CConfigLive& live = Open();
    CGridCtrl& focus = *live.PresetGrid(true);
    CGridCtrl& zoom = *live.PresetGrid(false);
    ASSERT_TRUE(focus.IsWindowVisible());
    ASSERT_TRUE(zoom.IsWindowVisible());
    ASSERT_EQ(focus.GetRowCount(), 7);
    const char* labels[] = {"Tray 1", "Tray 2", "Tray 3", "Tray 4", "Transilluminator", "Conversion screen"};
    const char* focusValues[] = {"4900", "4000", "3000", "2000", "1530", "1200"};
    const char* zoomValues[] = {"0", "100", "0", "40", "0", "0"};
    EXPECT_EQ(focus.GetItemText(0, 1), QStringLiteral("Position"));
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(focus.GetItemText(r, 0), QString::fromLatin1(labels[r - 1])) << r;
        EXPECT_EQ(focus.GetItemText(r, 1), QString::fromLatin1(focusValues[r - 1])) << r;
        EXPECT_EQ(zoom.GetItemText(r, 1), QString::fromLatin1(zoomValues[r - 1])) << r;
        // With fixed-lens optics the focus cells of rows 2 to 4 are read-only, while rows 1, 5 and
        // 6 stay editable.
        EXPECT_EQ((focus.GetItemState(r, 1) & GVIS_READONLY) != 0, r >= 2 && r <= 4) << r;
        EXPECT_EQ(focus.GetRowHeight(r), 25);
        EXPECT_EQ(focus.GetItemFormat(r, 1), UINT(DT_RIGHT)) << "values right-aligned";
        EXPECT_EQ(zoom.GetItemFormat(r, 1), UINT(DT_RIGHT));
    }
    EXPECT_EQ(Working().GetZoomPreset(1), 150) << "only the display is clamped";
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(editor.get(), QString::fromLocal8Bit(out) + "/live_page_presets.png");
}

TEST_F(LivePresets, WithoutLensValuesOrFixedLensOpticsTheGridsHide)
{
    haveLimits = false;
    CConfigLive& live = Open();
    EXPECT_FALSE(live.PresetGrid(true)->IsWindowVisible());
    EXPECT_FALSE(live.PresetGrid(false)->IsWindowVisible());
    EXPECT_FALSE(Shown(1533));
    EXPECT_FALSE(Shown(1534));
}

// The typed number is a lens value, and the stored preset is its distance from the limit. The
// rounding applies to that distance: 5000 - 1234 = 3766 becomes 3760, so the cell then shows 5000
// - 3760 = 1240 and not 1230.
TEST_F(LivePresets, TypedFocusValuesAreCheckedRoundedAndShownAsStored)
{
    struct SCase {
        const char* name;
        // What the calibration hook returns; it fills in the range 1000 to 9000 either way.
        bool calibration;
        const char* typed;
        int preset;          // stored afterwards
        const char* shown;   // the cell afterwards
    } const cases[] = {
        {"inside the calibration: rounded toward zero to tens", true, "1234", 3760, "1240"},
        {"outside: the previous position comes back", true, "20000", 100, "4900"},
        {"no calibration: neither checked nor stored", false, "1234", 100, "1234"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        haveCalibration = c.calibration;
        source.SetFocusPreset(0, 100);
        CConfigLive& live = Open();
        CGridCtrl& grid = *live.PresetGrid(true);
        live.OnPresetRowChanged(true, 1);
        ASSERT_EQ(live.GetSelectedPresetRow(true), 0);
        Type(grid, 1, QString::fromLatin1(c.typed));
        EXPECT_EQ(Working().GetFocusPreset(0), c.preset);
        EXPECT_EQ(grid.GetItemText(1, 1), QString::fromLatin1(c.shown));
        editor->DestroyWindow();
    }
}

// A typed value is clamped before it is stored, unlike a preset that comes with the protocol,
// which keeps its value and is clamped in the display alone.
TEST_F(LivePresets, TypedZoomValuesAreClampedToPercent)
{
    env.cabinet.fixedLens = true;
    CConfigLive& live = Open();
    CGridCtrl& grid = *live.PresetGrid(false);
    live.OnPresetRowChanged(false, 5);
    for (auto [typed, stored] : {std::pair{"150", 100}, std::pair{"-5", 0}, std::pair{"42", 42}}) {
        Type(grid, 5, QString::fromLatin1(typed));
        EXPECT_EQ(Working().GetZoomPreset(4), stored) << typed;
        EXPECT_EQ(grid.GetItemText(5, 1), QString::number(stored)) << typed;
    }
}

TEST_F(LivePresets, FixedLensRowsAreNotSelectedAndResetFollowsTheRow)
{
    env.cabinet.fixedLens = true;
    source.SetFocusPreset(5, 200);
    CConfigLive& live = Open();
    CWnd* reset = live.GetDlgItem(CConfigLive::IDC_FOCUS_RESET);
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->IsWindowVisible()) << "hidden until a row is chosen";
    // Row 3 is one of the fixed-lens rows, so choosing it leaves no selection, reported as -1.
    live.OnPresetRowChanged(true, 3);
    EXPECT_EQ(live.GetSelectedPresetRow(true), -1);
    EXPECT_FALSE(reset->IsWindowVisible());

    live.OnPresetRowChanged(true, 6);
    EXPECT_EQ(live.GetSelectedPresetRow(true), 5);
    ASSERT_TRUE(reset->IsWindowVisible());
    CRect cell, gridRect, button;
    // The cell rectangle is relative to the grid and the window rectangles are in screen
    // coordinates. Grid and button are converted to page coordinates, so that the grid's top plus
    // the cell's top can be compared with the button's.
    live.PresetGrid(true)->GetCellRect(6, 0, &cell);
    live.PresetGrid(true)->GetWindowRect(&gridRect);
    live.ScreenToClient(&gridRect);
    reset->GetWindowRect(&button);
    live.ScreenToClient(&button);
    EXPECT_EQ(button.top, gridRect.top + cell.top);

    // The reset sets the preset of 200 to 0, so the cell goes from 1000 to the plain limit of
    // 1200.
    live.SendMessage(WM_COMMAND, MAKEWPARAM(CConfigLive::IDC_FOCUS_RESET, BN_CLICKED), 0);
    EXPECT_EQ(Working().GetFocusPreset(5), 0);
    EXPECT_EQ(live.PresetGrid(true)->GetItemText(6, 1), QStringLiteral("1200"));

    // Choosing the header row clears the selection and hides the button again.
    live.OnPresetRowChanged(true, 0);
    EXPECT_FALSE(reset->IsWindowVisible());
    live.SendMessage(WM_COMMAND, MAKEWPARAM(CConfigLive::IDC_FOCUS_RESET, BN_CLICKED), 0);   // no row: nothing
}
