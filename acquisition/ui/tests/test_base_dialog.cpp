// The translucent and base dialog: fade steps, keys, guard timer, background
// modes, gradient pixels and table, band layout, button styling, helpers.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/ResourceScript.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

const char* const kTemplate = R"(
700 DIALOGEX 0, 0, 120, 60
STYLE DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU
FONT 8, "Tahoma"
BEGIN
    EDITTEXT 1001,7,7,60,14
    DEFPUSHBUTTON "OK",IDOK,7,35,50,14
    PUSHBUTTON "Cancel",IDCANCEL,63,35,50,14
END
)";

oz::res::DialogTemplate Template()
{
    oz::res::DialogTemplate t;
    EXPECT_TRUE(oz::res::ParseDialogTemplate(QByteArray(kTemplate), t));
    return t;
}

class CTestBDialog : public CBDialog
{
public:
    explicit CTestBDialog(uint8_t alpha = 220) : CBDialog(700, nullptr, alpha) {}
    using CBDialog::m_bFading;
    int guarded = 0;
    void OnGuardedCommand()
    {
        if (IsGuardTimerRunning())
            return;
        StartGuardTimer();
        ++guarded;
    }
};

struct ClockScope
{
    std::shared_ptr<oz::test::CManualClock> clock = std::make_shared<oz::test::CManualClock>();
    oz::CScopedService<oz::IClockService> scope{clock};
};

// Bitmap resources made for a test: solid colours of given sizes.
struct Bitmaps
{
    QTemporaryDir dir;
    explicit Bitmaps(std::initializer_list<std::tuple<int, int, int, QRgb>> list)
    {
        QDir().mkpath(dir.path() + QStringLiteral("/bitmaps/test"));
        for (auto [id, w, h, colour] : list) {
            QImage image(w, h, QImage::Format_RGB32);
            image.fill(colour);
            image.save(dir.path() + QStringLiteral("/bitmaps/test/%1.png").arg(id));
        }
        oz::res::SetResourcesFolder(dir.path());
        oz::res::SetResourceProgram(QStringLiteral("test"));
    }
    ~Bitmaps()
    {
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    }
};

} // namespace

TEST(TranslucentDialog, FadeStepsTowardTheTarget)
{
    ClockScope time;
    {
        // 220 toward 220: an ordinary opaque window, never layered.
        CTestBDialog dlg;
        ASSERT_TRUE(dlg.CreateIndirect(Template()));
        EXPECT_FALSE(dlg.IsLayered());
        EXPECT_EQ(dlg.GetAlpha(), 220);
        EXPECT_FALSE(time.clock->IsTimerRunning(dlg.GetSafeHwnd(), CTranslucentDialog::kFadeTimer));
        dlg.FadeTo(223);   // means 220: nothing happens
        EXPECT_FALSE(time.clock->IsTimerRunning(dlg.GetSafeHwnd(), CTranslucentDialog::kFadeTimer));
        dlg.FadeTo(209);   // 205, downward
        EXPECT_EQ(dlg.GetAlphaTarget(), 205);
        time.clock->Advance(5 * 3);
        EXPECT_TRUE(dlg.IsLayered());
        EXPECT_EQ(dlg.GetAlpha(), 205);
        time.clock->Advance(5);
        EXPECT_FALSE(time.clock->IsTimerRunning(dlg.GetSafeHwnd(), CTranslucentDialog::kFadeTimer));
        dlg.DestroyWindow();
    }
    {
        // Target 255 before creation: layered at once with 225, full after six more steps.
        CTestBDialog dlg;
        dlg.SetAlphaTarget(255);
        ASSERT_TRUE(dlg.CreateIndirect(Template()));
        EXPECT_TRUE(dlg.IsLayered());
        EXPECT_EQ(dlg.GetAlpha(), 225);
        for (int step = 1; step <= 6; ++step) {
            time.clock->Advance(5);
            EXPECT_EQ(dlg.GetAlpha(), 225 + 5 * step);
        }
        time.clock->Advance(5);
        EXPECT_EQ(dlg.GetAlpha(), 255);
        EXPECT_FALSE(time.clock->IsTimerRunning(dlg.GetSafeHwnd(), CTranslucentDialog::kFadeTimer));
        dlg.FadeOutStep();
        EXPECT_EQ(dlg.GetAlpha(), 250);
        dlg.FadeInStep();
        EXPECT_EQ(dlg.GetAlpha(), 255);
        dlg.DestroyWindow();
    }
    {
        // Fading switched off: never layered, FadeTo does nothing.
        CTestBDialog dlg;
        dlg.m_bFading = false;
        dlg.SetAlphaTarget(255);
        ASSERT_TRUE(dlg.CreateIndirect(Template()));
        dlg.FadeTo(100);
        time.clock->Advance(50);
        EXPECT_FALSE(dlg.IsLayered());
        EXPECT_EQ(dlg.GetAlpha(), 220);
        dlg.DestroyWindow();
    }
}

TEST(BaseDialog, EscapeNeverClosesAndEnterOnlyWhenAllowed)
{
    for (bool ignoreEnter : {true, false}) {
        CTestBDialog dlg;
        dlg.SetIgnoreEnter(ignoreEnter);
        dlg.InitModalIndirect(Template());
        QTimer::singleShot(0, [&] {
            CWindowDriver::Prepare(&dlg);
            CWnd* edit = dlg.GetDlgItem(1001);
            CWindowDriver::Key(edit, Qt::Key_Escape);
            CWindowDriver::Key(edit, Qt::Key_Return);
            if (dlg.IsWindowVisible())   // still open: end it here
                dlg.EndDialog(77);
        });
        EXPECT_EQ(dlg.DoModal(), ignoreEnter ? 77 : IDOK) << ignoreEnter;
    }
}

// Escape in a combo box whose list is down closes the list and keeps the
// choice; the dialog stays open, and a second Escape still leaves it open.
TEST(BaseDialog, EscapeClosesADroppedListAndNotTheDialog)
{
    const char* const text = R"(
702 DIALOGEX 0, 0, 200, 120
STYLE DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU
FONT 8, "Tahoma"
BEGIN
    COMBOBOX 1003,7,7,80,80,CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
    DEFPUSHBUTTON "OK",IDOK,7,98,50,14
END
)";
    CTestBDialog dlg;
    oz::res::DialogTemplate t;
    ASSERT_TRUE(oz::res::ParseDialogTemplate(QByteArray(text), t));
    dlg.InitModalIndirect(t);
    bool droppedAfterEscape = true, openAfterSecond = false;
    int chosen = -1;
    QTimer::singleShot(0, [&] {
        CWindowDriver::Prepare(&dlg);
        auto* box = static_cast<CComboBox*>(dlg.GetDlgItem(1003));
        for (const char* lane : {"A", "B", "C"})
            box->AddString(QString::fromLatin1(lane));
        box->SetCurSel(2);
        CRect r;
        box->GetClientRect(&r);
        CWindowDriver::Click(box, CPoint(r.right - 5, r.CenterPoint().y));
        if (box->GetDroppedState()) {
            CWindowDriver::Key(box, Qt::Key_Escape);
            CWindowDriver::ProcessEvents(10);
            droppedAfterEscape = box->GetDroppedState();
            chosen = box->GetCurSel();
            CWindowDriver::Key(box, Qt::Key_Escape);
            openAfterSecond = dlg.IsWindowVisible() != FALSE;
        }
        if (dlg.IsWindowVisible())
            dlg.EndDialog(77);
    });
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_FALSE(droppedAfterEscape) << "the list closes on Escape";
    EXPECT_EQ(chosen, 2);
    EXPECT_TRUE(openAfterSecond);
}

// The dialog that ignores Enter still leaves it to a multi-line edit that
// takes it as a new line: Enter with ES_WANTRETURN, Ctrl+Enter in any; a
// plain Enter elsewhere neither closes the dialog nor reaches the edit.
TEST(BaseDialog, AMultiLineEditTakesEnterAsANewLine)
{
    const char* const text = R"(
701 DIALOGEX 0, 0, 200, 100
STYLE DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU
FONT 8, "Tahoma"
BEGIN
    EDITTEXT 1001,7,7,180,30,ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL
    EDITTEXT 1002,7,40,180,30,ES_MULTILINE | ES_AUTOVSCROLL
    DEFPUSHBUTTON "OK",IDOK,7,78,50,14
END
)";
    struct Row
    {
        int edit;
        Qt::KeyboardModifiers modifiers;
        const char* shown;
    };
    const Row rows[] = {
        {1001, Qt::NoModifier, "one\r\ntwo"},
        {1001, Qt::ControlModifier, "one\r\ntwo"},
        {1002, Qt::NoModifier, "onetwo"},
        {1002, Qt::ControlModifier, "one\r\ntwo"},
    };
    for (const Row& row : rows) {
        CTestBDialog dlg;
        oz::res::DialogTemplate t;
        ASSERT_TRUE(oz::res::ParseDialogTemplate(QByteArray(text), t));
        dlg.InitModalIndirect(t);
        QString shown;
        QTimer::singleShot(0, [&] {
            CWindowDriver::Prepare(&dlg);
            CWnd* edit = dlg.GetDlgItem(row.edit);
            CWindowDriver::Type(edit, QStringLiteral("one"));
            CWindowDriver::Key(edit, Qt::Key_Return, row.modifiers);
            CWindowDriver::Type(edit, QStringLiteral("two"));
            shown = edit->GetWindowText();
            if (dlg.IsWindowVisible())
                dlg.EndDialog(77);
        });
        EXPECT_EQ(dlg.DoModal(), 77) << row.edit << " stays open";
        EXPECT_EQ(shown, QString::fromLatin1(row.shown)) << row.edit << " " << int(row.modifiers);
    }
}

TEST(BaseDialog, TheGuardTimerIgnoresASecondPressWithinASecond)
{
    ClockScope time;
    CTestBDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Template()));
    dlg.OnGuardedCommand();
    time.clock->Advance(500);
    dlg.OnGuardedCommand();   // ignored
    EXPECT_EQ(dlg.guarded, 1);
    EXPECT_TRUE(dlg.IsGuardTimerRunning());
    time.clock->Advance(500);
    EXPECT_FALSE(dlg.IsGuardTimerRunning());
    dlg.OnGuardedCommand();
    EXPECT_EQ(dlg.guarded, 2);
    dlg.DestroyWindow();
}

TEST(BaseDialog, BackgroundModesAndTheBandBitmaps)
{
    CTestBDialog dlg;
    struct Row
    {
        int mode, value;
        int expectedMode, expectedOffset;
    };
    const Row rows[] = {{1, 0, 1, 0}, {4, 0, 1, 0}, {7, 0, 1, 0}, {5, 12, 5, 12}, {50, 3, 50, 12},
                        {53, 0, 50, 12}, {52, 0, 52, 12}, {0, 0, 0, 12}, {-1, 0, 0, 12}};
    for (const Row& r : rows) {
        dlg.SetBackgroundMode(r.mode, r.value);
        EXPECT_EQ(dlg.GetBackgroundMode(), r.expectedMode) << r.mode;
        EXPECT_EQ(dlg.GetMode5Offset(), r.expectedOffset) << r.mode;
    }
    Bitmaps pictures({{1, 20, 30, qRgb(255, 0, 0)}, {2, 16, 30, qRgb(0, 255, 0)}, {3, 8, 10, qRgb(0, 0, 255)},
                      {4, 8, 12, qRgb(255, 255, 0)}});
    EXPECT_EQ(dlg.SetBandBitmaps(1, 2, 3, 99), 1);   // a missing picture
    EXPECT_EQ(dlg.GetBackgroundMode(), 0);
    EXPECT_EQ(dlg.SetBackgroundBitmap(99), 1);
    EXPECT_EQ(dlg.SetBandBitmaps(1, 2, 3, 4), 0);
    EXPECT_EQ(dlg.GetBackgroundMode(), 4);
    ASSERT_TRUE(dlg.CreateIndirect(Template()));
    const QImage image = CWindowDriver::Capture(&dlg);
    CRect rc;
    dlg.GetClientRect(&rc);
    // Top band 12 high, bottom band 10 high, left piece 20 wide, middle pieces after it.
    EXPECT_EQ(dlg.GetMode5Offset(), 12);
    EXPECT_EQ(dlg.GetLeftPieceWidth(), 20);
    EXPECT_EQ(dlg.GetBandBottom(), rc.Height() - 10);
    EXPECT_EQ(oz::test::PixelAt(image, 30, 5), 0xFFFF00u);
    EXPECT_EQ(oz::test::PixelAt(image, 5, 40), 0xFF0000u);
    EXPECT_EQ(oz::test::PixelAt(image, 5, 40), 0xFF0000u);
    // (the middle pieces lie under the controls' rows only where no control is)
    EXPECT_EQ(oz::test::PixelAt(image, rc.Width() - 3, 14), 0x00FF00u);
    EXPECT_EQ(oz::test::PixelAt(image, 30, rc.Height() - 3), 0x0000FFu);
    dlg.DestroyWindow();
}

TEST(BaseDialog, StyledButtonsShowTheProgramsPictures)
{
    oz::test::UseSourceResources();
    CTestBDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Template()));
    CButtonST check;
    ASSERT_TRUE(check.Create(QStringLiteral("Binning"), WS_CHILD | WS_VISIBLE, CRect(10, 10, 130, 38), &dlg, 2003));
    dlg.StyleCheckButton(check, true);
    CRect rc;
    check.GetWindowRect(&rc);
    ASSERT_FALSE(rc.IsRectEmpty());
    // Every picture the styling helpers name exists, its corners in the key colour.
    for (int id : {343, 344, 345, 346, 347, 348, 382, 392}) {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(UINT(id))) << id;
        EXPECT_EQ(bitmap.m_image.pixel(0, 0) & 0xFFFFFF, 0xFF00FFu) << id;
    }
    CBitmap background;
    EXPECT_TRUE(background.LoadBitmap(614));
    const QImage image = CWindowDriver::Capture(&check);
    oz::test::SaveScreenshot(image, QStringLiteral("styled_check_button"));
    // The indicator shows at the left (its key colour does not), the caption beside it.
    int lit = 0, key = 0, ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t p = oz::test::PixelAt(image, x, y);
            key += p == 0xFF00FFu;
            if (x < 24)
                lit += p == 0x28E63Cu;   // the lit lamp
            else
                ink += (p & 0xFFFFFF) == 0;
        }
    EXPECT_EQ(key, 0);
    EXPECT_GT(lit, 20);
    EXPECT_GT(ink, 10);
    dlg.DestroyWindow();
}

TEST(BaseDialog, GradientPixelsTruncateTowardTheSecondColour)
{
    CTestBDialog dlg;
    const COLORREF c1 = RGB(200, 100, 0), c2 = RGB(0, 100, 200);
    CPainterDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC());
    CBitmap bitmap;
    bitmap.CreateBitmap(10, 5, 1, 32, nullptr);
    dc.SelectObject(&bitmap);
    struct Row
    {
        bool horizontal;
        int x, y;
        COLORREF expected;
    };
    const Row rows[] = {
        {true, 0, 2, RGB(200, 100, 0)},    // column 0: (W + 2 - 0) / (W + 2): colour 1
        {true, 5, 2, RGB(116, 100, 84)},   // 7 / 12 of the way
        {true, 9, 0, RGB(50, 100, 150)},   // 3 / 12
        {false, 3, 0, RGB(200, 100, 0)},   // the two top rows: colour 1
        {false, 3, 1, RGB(200, 100, 0)},
        {false, 3, 2, RGB(100, 100, 100)}, // (4 - 2) / 4
        {false, 3, 3, RGB(50, 100, 150)},
        {false, 3, 4, RGB(0, 100, 200)},   // the bottom row: colour 2
    };
    for (bool horizontal : {true, false}) {
        dlg.SetBackgroundColors(c1, c2, horizontal);
        dlg.PaintGradient(&dc, 10, 5);
        for (const Row& r : rows)
            if (r.horizontal == horizontal) {
                EXPECT_EQ(dc.GetPixel(r.x, r.y), r.expected) << horizontal << " " << r.x << "," << r.y;
            }
    }
    // Two rows high: colour 1 only.
    dc.FillSolidRect(0, 0, 10, 5, RGB(1, 2, 3));
    dlg.PaintGradient(&dc, 10, 2);
    EXPECT_EQ(dc.GetPixel(4, 0), c1);
    EXPECT_EQ(dc.GetPixel(4, 1), c1);
    EXPECT_EQ(dc.GetPixel(4, 2), RGB(1, 2, 3));
}

TEST(BaseDialog, GradientTableAndTheTintOfA32BitBackground)
{
    Bitmaps pictures({{5, 2, 1, qRgb(100, 200, 50)}});
    CTestBDialog dlg;
    ASSERT_EQ(dlg.SetBackgroundBitmap(5), 0);
    dlg.GetBackgroundBitmap().m_image = dlg.GetBackgroundBitmap().m_image.convertToFormat(QImage::Format_RGB32);
    dlg.BuildGradient(RGB(255, 0, 0), RGB(0, 0, 255), 50.0);
    const auto& table = dlg.GetGradientTable();
    EXPECT_EQ(table[0], RGB(0, 0, 254));      // 255 * 255 / 256
    EXPECT_EQ(table[255], RGB(254, 0, 0));
    EXPECT_EQ(table[128], RGB(127, 0, 126));  // 128 * 255 / 256, 127 * 255 / 256
    // The pixel (100, 200, 50): index (5400 + 36400 + 950) / 256 = 166, u = 127, v = 128.
    const COLORREF t = table[166];
    const uint32_t p = dlg.GetBackgroundBitmap().m_image.pixel(0, 0) & 0xFFFFFF;
    const uint32_t expected = (uint32_t((127 * GetRValue(t) + 128 * 100) / 256) << 16) |
                              (uint32_t((127 * GetGValue(t) + 128 * 200) / 256) << 8) | uint32_t((127 * GetBValue(t) + 128 * 50) / 256);
    EXPECT_EQ(p, expected);
}

TEST(BaseDialog, ButtonStylingHelpersSetTheKitsOptions)
{
    oz::test::UseSourceResources();
    Bitmaps pictures({{614, 10, 10, qRgb(1, 2, 3)}, {700, 40, 20, qRgb(255, 0, 255)}, {382, 30, 12, qRgb(9, 9, 9)}});
    CTestBDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Template()));
    CButtonST title, toggle;
    ASSERT_TRUE(title.Create(QStringLiteral("Capture"), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &dlg, 2001));
    ASSERT_TRUE(toggle.Create(QStringLiteral("Long caption text"), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &dlg, 2002));
    dlg.StyleTitleButton(title, 700);
    EXPECT_EQ(title.GetCaptionOffset(), 62);
    EXPECT_EQ(title.GetCaptionIndent(), 50);   // at most 10 characters
    EXPECT_TRUE(title.IsNoHover() && title.IsCaptionOverFace() && title.IsLeftAlignedCaption() && title.IsNeverPressed());
    EXPECT_EQ(title.GetColor(CButtonST::BTNST_COLOR_FG_OUT), RGB(162, 141, 124));   // skin colour 337
    EXPECT_EQ(title.GetOwnFont()->GetLogFont().lfHeight, -20);
    EXPECT_EQ(dlg.GetBackgroundMode(), 0);
    EXPECT_FALSE(dlg.GetBackgroundBitmap().IsNull());
    CRect rc;
    title.GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(40, 20));   // sized to the bitmap
    dlg.StyleTitleButton(toggle, 700);
    EXPECT_EQ(toggle.GetCaptionIndent(), 10);
    dlg.StyleToggleButton(toggle, false, false);
    EXPECT_TRUE(toggle.IsTransparentBackground() && toggle.IsNoBorder());
    EXPECT_EQ(toggle.GetColor(CButtonST::BTNST_COLOR_FG_IN), RGB(255, 255, 255));   // skin colour 159
    // The left-aligned caption with indent 50 starts 60 pixels from the left edge.
    CButtonST plain;
    plain.SetLeftAlignedCaption(true);
    plain.SetCaptionIndent(50);
    EXPECT_EQ(plain.CaptionRect(CRect(0, 0, 200, 30), CSize(0, 0)).left, 60);
    plain.SetCaptionOffset(-5);
    EXPECT_EQ(plain.CaptionRect(CRect(0, 0, 200, 30), CSize(0, 0)).top, 5);
    dlg.DestroyWindow();
}

TEST(BaseDialog, ShowWindowIfChangedSendsNothingWhenAlreadySo)
{
    oz::test::WindowRecorder parent;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, 0));
    oz::test::WindowRecorder child;
    ASSERT_TRUE(child.Create(QStringLiteral("C"), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 1));
    child.received.clear();
    ShowWindowIfChanged(&child, SW_SHOW);
    EXPECT_EQ(child.Count(WM_SHOWWINDOW), 0);
    ShowWindowIfChanged(&child, SW_HIDE);
    EXPECT_EQ(child.Count(WM_SHOWWINDOW), 1);
    ShowWindowIfChanged(&child, SW_HIDE);
    EXPECT_EQ(child.Count(WM_SHOWWINDOW), 1);
    parent.DestroyWindow();
}
