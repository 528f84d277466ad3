// The grey-level selection control and its pop-up: the limits' drag gap,
// typed limits and gamma with their corrections on the clock, the option
// buttons, values pushed by the owner, and what the graph shows.
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/processing/SelectGreyLevelDlg.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using GreyPairs = std::vector<std::pair<int, int>>;

// Drives the grey-level control and its pop-up as real windows and checks the result from three
// sides: the control's text and getters, the messages its owner received, and captured pixels. The
// fixture loads the program's skin and texts, and its recording window serves as parent, owner and
// view. A test builds the control, sends mouse, text or button input, advances the service
// doubles' clock where a correction is delayed, then compares the recorded (code, value) pairs in
// order. Static rules such as gaps and curve heights are checked without any window.
class GreyLevelControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without OZ_SOURCE_DIR the paths are relative to the working directory, so the tests then
        // have to be started from the source root.
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        // The program's own skin colours and texts.
        const QString texts = QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources/texts/ozmira.ENU");
        auto colours = std::make_shared<oz::CColourTable>();
        colours->Load(texts + QStringLiteral(".colours"));
        auto table = std::make_shared<oz::CStringTable>();
        table->Load(texts + QStringLiteral(".texts"));
        // Both lambdas hold their table through a shared pointer, so the tables outlive SetUp for
        // as long as the environment keeps the functions.
        oz::toolkit::Env().skinColour = [colours](uint32_t n) { return COLORREF(colours->ColourRef(n)); };
        oz::toolkit::Env().loadText = [table](uint32_t n) { return table->Text(n); };
        // A failure here skips the test body but still runs TearDown, so TearDown has to cope with
        // a fixture that is only partly set up.
        ASSERT_TRUE(owner.CreateEx(0, QString(), QStringLiteral("owner"), WS_POPUP | WS_VISIBLE,
                                   CRect(0, 0, 700, 220), nullptr, 0));
    }
    void TearDown() override
    {
        // The control is null in tests that never call Make, such as those of the pop-up. It is a
        // child of the owner and so goes first.
        if (control && control->GetSafeHwnd())
            control->DestroyWindow();
        control.reset();
        owner.DestroyWindow();
        oz::toolkit::ResetEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    // Calling this again replaces the previous control, so a reference from an earlier call must
    // no longer be used. Creation is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value. The recorder is emptied last, which leaves a test only the
    // messages caused by its own actions.
    CSelectGreyLevelDlg& Make(int fullScale, int minimum, int maximum, float gamma = 1.0f)
    {
        control = std::make_unique<CSelectGreyLevelDlg>(fullScale);
        EXPECT_TRUE(control->Create(CSelectGreyLevelDlg::IDD, &owner));
        control->SetValues(minimum, maximum, false, 10, 200, gamma);
        owner.received.clear();
        return *control;
    }
    // The (code, value) pairs of one message the owner received.
    GreyPairs Sent(UINT message) const
    {
        GreyPairs out;
        // The recorded order is kept, since the expectations compare whole sequences. Both
        // parameters are narrowed to int to compare with plain literals.
        for (const auto& m : owner.Only({message}))
            out.emplace_back(int(m.w), int(m.l));
        return out;
    }
    void Mouse(UINT message, int x, int y)
    {
        // Every message except the release carries MK_LBUTTON, a plain hover move included. What
        // separates a hover from a drag in these tests is therefore whether a press came before
        // it, not the button flag.
        control->SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Type(int id, const QString& text) { control->SetDlgItemText(id, text); }
    QString Text(int id) const { return control->GetDlgItemText(id); }

    // Members are destroyed in reverse order, so the doubles, declared first, outlast the recorder
    // and the control.
    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder owner;
    std::unique_ptr<CSelectGreyLevelDlg> control;
};

constexpr UINT kGreyDisplay = WM_USER + 4, kGreyProcess = WM_USER + 5;

} // namespace

TEST(GreyLevelRules, GapsGraphWidthAndDigits)
{
    // The gap is not proportional to the full scale: it is 200 of 255, but 800 of 65535.
    for (auto [scale, gap] : {std::pair{255, 200}, {1023, 75}, {4095, 75}, {16383, 200}, {65535, 800}})
        EXPECT_EQ(CSelectGreyLevelDlg::MinimumGap(scale), gap) << scale;
    EXPECT_EQ(CSelectGreyLevelDlg::GraphWidth(CSelectGreyLevelDlg::HorizontalScale(false, 8, 7)), 256);
    EXPECT_EQ(CSelectGreyLevelDlg::GraphWidth(CSelectGreyLevelDlg::HorizontalScale(false, 6, 5)), 320);
    EXPECT_EQ(CSelectGreyLevelDlg::GraphWidth(CSelectGreyLevelDlg::HorizontalScale(true, 6, 5)), 256);
    // Everything but digits is dropped and the rest is read as one number, so " 7 0" gives 70. A
    // text with no digits gives 0 and not an error.
    for (auto [text, value] : {std::pair{"12,345", 12345}, {"", 0}, {"abc", 0}, {" 7 0", 70}})
        EXPECT_EQ(CSelectGreyLevelDlg::DigitValue(QString::fromLatin1(text)), value) << text;
    // The ramp starts black and ends one step below white; the curve of gamma 1 is the diagonal.
    EXPECT_EQ(CSelectGreyLevelDlg::RampLevel(0, 100), 0);
    // A smooth ramp from 0 to 255 would give 2 at column 1 of 100 and 252 at column 99. The
    // expected 0 and 250 show that the level rises in coarser steps.
    EXPECT_EQ(CSelectGreyLevelDlg::RampLevel(1, 100), 0);
    EXPECT_EQ(CSelectGreyLevelDlg::RampLevel(99, 100), 250);
    // Halfway along, gamma 1 gives half of the height 80, which is 40. A larger gamma has to bend
    // the curve down, and the next check asks for no exact height.
    EXPECT_EQ(CSelectGreyLevelDlg::CurveHeight(50, 100, 1.0f, 80), 40);
    EXPECT_LT(CSelectGreyLevelDlg::CurveHeight(50, 100, 2.0f, 80), 40);
}

TEST_F(GreyLevelControl, DraggingKeepsTheGapAndReportsStartMovesAndEnd)
{
    // The expected minimum is the maximum less the gap of that full scale: 30000 - 800 = 29200,
    // 250 - 200 = 50 and 1000 - 75 = 925.
    struct Case { int fullScale, minimum, maximum, expectedMinimum; };
    // The minimum dragged to the graph's right end stops a gap below the maximum.
    for (const Case& c : {Case{65535, 0, 30000, 29200}, Case{255, 0, 250, 50}, Case{4095, 0, 1000, 925}}) {
        CSelectGreyLevelDlg& dlg = Make(c.fullScale, c.minimum, c.maximum);
        const CRect graph = dlg.GetGraphRect();
        const int y = graph.top + graph.Height() / 2;
        // The press has to land on the minimum's own line, as that is what selects the limit to
        // drag.
        Mouse(WM_LBUTTONDOWN, dlg.LevelX(c.minimum), y);
        Mouse(WM_MOUSEMOVE, graph.left + graph.Width() / 2, y);
        Mouse(WM_MOUSEMOVE, graph.right - 1, y);
        Mouse(WM_LBUTTONUP, graph.right - 1, y);
        int minimum = 0, maximum = 0;
        dlg.GetRange(minimum, maximum);
        EXPECT_EQ(minimum, c.expectedMinimum) << c.fullScale;
        EXPECT_EQ(maximum, c.maximum);
        // The press reports {5, 0}, each of the two moves {5, 1} and the release {0, 0}. {0, 0} is
        // also what the delayed apply of typed values sends, so the owner sees both endings alike.
        EXPECT_EQ(Sent(kGreyDisplay), (GreyPairs{{5, 0}, {5, 1}, {5, 1}, {0, 0}})) << c.fullScale;
        EXPECT_FALSE(dlg.IsApplyPending()) << "the drag itself ends with the apply";
    }
    // The maximum dragged left stops a gap above the minimum; outside the graph it stays.
    CSelectGreyLevelDlg& dlg = Make(255, 20, 250);
    const CRect graph = dlg.GetGraphRect();
    const int y = graph.top + 10;
    Mouse(WM_LBUTTONDOWN, dlg.LevelX(250), y);
    Mouse(WM_MOUSEMOVE, graph.left, y);
    Mouse(WM_MOUSEMOVE, graph.left - 30, y);
    Mouse(WM_LBUTTONUP, graph.left - 30, y);
    // The limit stops at 20 + 200 = 220, and the further move beyond the graph's left edge does
    // not change it.
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_MAX), "220");
    // A move without a drag tells the owner to come back to its normal translucency.
    owner.received.clear();
    Mouse(WM_MOUSEMOVE, 5, 5);
    // This 220 is not the maximum shown above, although the numbers agree: the pop-up test expects
    // the same pair with a maximum of 9000.
    EXPECT_EQ(Sent(kGreyDisplay), (GreyPairs{{4, 220}}));
}

TEST_F(GreyLevelControl, TypedLimitsAreCorrectedOnTheClock)
{
    CSelectGreyLevelDlg& dlg = Make(65535, 100, 30000);
    // Not above the minimum: left 1.6 s for typing on, then minimum + 1.
    Type(CSelectGreyLevelDlg::IDC_MAX, QStringLiteral("50"));
    // "50" may be the beginning of "50000", so an entry that is too low must stay untouched while
    // the user could still be typing.
    doubles.clock->Advance(1500);
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_MAX), "50");
    doubles.clock->Advance(100);
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_MAX), "101");
    // Above the full scale: the full scale at once, never the typed value.
    Type(CSelectGreyLevelDlg::IDC_MAX, QStringLiteral("70000"));
    // The clock has not moved since the entry, so this correction happens within the text change
    // itself. More digits could never bring 70000 back into range.
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_MAX), "65535");
    Type(CSelectGreyLevelDlg::IDC_MAX, QStringLiteral("30000"));
    Type(CSelectGreyLevelDlg::IDC_MIN, QStringLiteral("29999"));
    // One level below 30000 is accepted, where a drag at this full scale would have stopped at
    // 29200.
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_MIN), "29999") << "typing is not held to the drag gap";
    Type(CSelectGreyLevelDlg::IDC_MIN, QStringLiteral("31000"));
    // A rejected minimum gives way to the last accepted one at once, unlike a maximum that is too
    // low, which gets its 1.6 s.
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_MIN), "29999") << "a minimum not below the maximum";
    // The typed values are applied 800 ms after the last change.
    owner.received.clear();
    doubles.clock->Advance(799);
    EXPECT_TRUE(Sent(kGreyDisplay).empty());
    doubles.clock->Advance(1);
    // The edits above end in a single message. It carries no limits, so the owner has to fetch
    // them, as GetRange does below.
    EXPECT_EQ(Sent(kGreyDisplay), (GreyPairs{{0, 0}}));
    int minimum = 0, maximum = 0;
    dlg.GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 29999);
    EXPECT_EQ(maximum, 30000);
}

TEST_F(GreyLevelControl, GammaTextSpinAndLimits)
{
    CSelectGreyLevelDlg& dlg = Make(4095, 0, 4095, 1.5f);
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_GAMMA), "1.50");
    // The entry is refused as a whole: "2x" is not cut down to 2. An empty text is refused in the
    // same way.
    Type(CSelectGreyLevelDlg::IDC_GAMMA, QStringLiteral("2x"));
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_GAMMA), "1.50") << "a letter brings the current gamma back";
    Type(CSelectGreyLevelDlg::IDC_GAMMA, QString());
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_GAMMA), "1.50");
    Type(CSelectGreyLevelDlg::IDC_GAMMA, QStringLiteral("7"));
    // Until the delayed correction runs, m_gamma holds the typed value even outside 0.05 to 5, so
    // code reading it in that time must expect such a value.
    EXPECT_FLOAT_EQ(dlg.m_gamma, 7.0f);
    doubles.clock->Advance(1600);
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_GAMMA), "5.00");
    EXPECT_FLOAT_EQ(dlg.m_gamma, 5.0f);

    auto* spin = dynamic_cast<CSpinButtonCtrl*>(dlg.GetDlgItem(CSelectGreyLevelDlg::IDC_GAMMA_SPIN));
    ASSERT_NE(spin, nullptr);
    spin->Step(+1);
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_GAMMA), "5.00") << "never above 5";
    dlg.SetValues(0, 4095, false, -1, -1, 0.07f);
    // From 0.07 two steps reach 0.05, and the other three have to leave it there.
    for (int i = 0; i < 5; ++i)
        spin->Step(-1);
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_GAMMA), "0.05") << "never below 0.05";
    spin->Step(+1);
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_GAMMA), "0.06") << "the up arrow raises it by 0.01";
}

TEST_F(GreyLevelControl, OptionButtonsAndPushedValues)
{
    CSelectGreyLevelDlg& dlg = Make(255, 0, 255);
    // A default of 1 differs from the 0 that MULTICOLOR selects, so falling back to the default
    // can be told from choosing a palette.
    dlg.m_defaultPalette = 1;
    // The notification goes straight to the dialog, as a button would send it, without the button
    // itself being pressed.
    auto click = [&](int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    click(CSelectGreyLevelDlg::IDC_GFP);
    click(CSelectGreyLevelDlg::IDC_GFP);
    click(CSelectGreyLevelDlg::IDC_MULTICOLOR);
    click(CSelectGreyLevelDlg::IDC_MULTICOLOR);
    click(CSelectGreyLevelDlg::IDC_RED);
    click(CSelectGreyLevelDlg::IDC_MULTICOLOR);
    click(CSelectGreyLevelDlg::IDC_DEFAULT);
    click(CSelectGreyLevelDlg::IDC_CLARITY);
    click(CSelectGreyLevelDlg::IDC_INVERSE);
    click(CSelectGreyLevelDlg::IDC_SATURATION);
    // The six clicks up to the last MULTICOLOR give the entries with code 3. GFP selects 3 and a
    // second click returns to the default 1; MULTICOLOR selects 0 and then likewise 1; RED selects
    // 2, from where MULTICOLOR goes to 0 again.
    EXPECT_EQ(Sent(kGreyDisplay), (GreyPairs{{3, 3}, {3, 1}, {3, 0}, {3, 1}, {3, 2}, {3, 0}, {1, 0}, {6, 0}}));
    EXPECT_EQ(Sent(kGreyProcess), (GreyPairs{{5, 1}, {29, 0}}));
    EXPECT_TRUE(dlg.GetClarity() && dlg.GetInverse() && dlg.GetSaturation());
    dlg.SetDisplayOptions(6, false, false, false);
    EXPECT_EQ(dlg.GetPalette(), 0) << "palette 6 is not stored";

    // Values pushed by the owner are never sent back, not even with a typed change pending.
    owner.received.clear();
    Type(CSelectGreyLevelDlg::IDC_MAX, QStringLiteral("200"));
    // Pushing values has to cancel the apply that the typed 200 left pending; otherwise the owner
    // would get its own values back as a user's change.
    dlg.SetValues(10, 100, false, 3, 250, 1.0f);
    // Three seconds cover both the 800 ms apply and the 1.6 s correction.
    doubles.clock->Advance(3000);
    EXPECT_TRUE(Sent(kGreyDisplay).empty());
    EXPECT_EQ(Text(CSelectGreyLevelDlg::IDC_MIN), "10");
    // Enter and Escape never close the control.
    MSG enter{};
    enter.hwnd = dlg.GetSafeHwnd();
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    // A true result means the key is used up here, so it never reaches the dialog's default
    // handling, which would end the dialog.
    EXPECT_TRUE(dlg.PreTranslateMessage(&enter));
    dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_NE(dlg.GetSafeHwnd(), nullptr);
}

TEST_F(GreyLevelControl, GraphShowsBandsRampAndTheGammaDiagonal)
{
    CSelectGreyLevelDlg& dlg = Make(255, 64, 191, 1.0f);
    const QImage image = oz::test::CWindowDriver::Capture(&dlg);
    const CRect graph = dlg.GetGraphRect();
    const int xMin = dlg.LevelX(64), xMax = dlg.LevelX(191);
    const int span = xMax - xMin;
    const int y = graph.top + 6;   // above the diagonal's upper end is white only right of the maximum
    EXPECT_EQ(oz::test::PixelAt(image, graph.left + 10, graph.bottom - 10), 0x000000u) << "black below the minimum";
    EXPECT_EQ(oz::test::PixelAt(image, xMax + 10, y + 20), 0xFFFFFFu) << "white above the maximum";
    // Grey-ramp columns away from the curve (the top row of the ramp, left half).
    for (int k : {5, span / 4, span / 3}) {
        // The column is counted from the minimum's line, not from the graph's edge, and a grey has
        // the same level in all three channels.
        const uint32_t g = uint32_t(CSelectGreyLevelDlg::RampLevel(k, span));
        EXPECT_EQ(oz::test::PixelAt(image, xMin + k, y), g << 16 | g << 8 | g) << k;
    }
    // Gamma 1: the curve is the diagonal from the minimum's foot to the maximum's head.
    const int h = graph.Height();
    const int midX = (xMin + xMax) / 2;
    // The curve's foot lies 2 pixels above the graph's bottom and its full height is h - 3. With h
    // = 83 the middle is 2 + 40 = 42 pixels above the bottom.
    const int midY = graph.bottom - 2 - (h - 3) / 2;
    bool orange = false;
    for (int dy = -2; dy <= 2 && !orange; ++dy) {
        const uint32_t p = oz::test::PixelAt(image, midX, midY + dy);
        // Grey, black and white cannot pass, since red must exceed 200 while blue stays below 80.
        // The limit lines fail on green, which is far below 90 in both.
        orange = (p >> 16) > 200 && ((p >> 8) & 0xFF) > 90 && ((p >> 8) & 0xFF) < 170 && (p & 0xFF) < 80;
    }
    EXPECT_TRUE(orange) << "the curve passes through the middle of the span";
    // The limit lines in their colours.
    EXPECT_EQ(oz::test::PixelAt(image, xMin, graph.top + 20), 0xFD1D1Du);
    EXPECT_EQ(oz::test::PixelAt(image, xMax, graph.top + 20), 0xEE0202u);
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        image.save(QString::fromLocal8Bit(out) + QStringLiteral("/grey-level-control.png"));
}

TEST_F(GreyLevelControl, PopupHostsTheControlAndPassesItsMessagesOn)
{
    CDlgSelGreyLevel popup(&owner);
    popup.SetView(&owner);
    // Palette and full scale are given before the window exists, and the checks below expect them
    // in the control once it is created.
    popup.SetPaletteState(3, false, false, false);
    popup.SetFullScale(16383);
    ASSERT_TRUE(popup.Create());
    popup.SetDisplayRange(100, 9000, 5, 12000, 0.8f, false, true, false);
    CSelectGreyLevelDlg* inner = popup.GetControl();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetFullScale(), 16383);
    EXPECT_EQ(inner->GetPalette(), 3);
    // SetPaletteState passed false for all its options, so the inverse state must come from the
    // later SetDisplayRange.
    EXPECT_TRUE(inner->GetInverse());
    int minimum = 0, maximum = 0;
    popup.GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 100);
    EXPECT_EQ(maximum, 9000);
    EXPECT_FLOAT_EQ(popup.GetGamma(), 0.8f);
    CRect r;
    popup.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), CSelectGreyLevelDlg::GetPreferredWidth());
    // A full scale of 65535 selects the 16-bit depth.
    popup.SetFullScale(65535);
    // The pointer taken before the change is used again, so a new full scale has to update the
    // existing control and not replace it.
    EXPECT_EQ(inner->GetFullScale(), 65535);
    // Every message of the control reaches the view unchanged, the hover too.
    owner.received.clear();
    inner->SendMessage(WM_COMMAND, MAKEWPARAM(CSelectGreyLevelDlg::IDC_GFP, BN_CLICKED), 0);
    inner->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    inner->SendMessage(WM_COMMAND, MAKEWPARAM(CSelectGreyLevelDlg::IDC_SATURATION, BN_CLICKED), 0);
    // The palette was 3, so this GFP click switches back to 1, the default inside the pop-up.
    EXPECT_EQ(Sent(kGreyDisplay), (GreyPairs{{3, 1}, {4, 220}}));
    EXPECT_EQ(Sent(kGreyProcess), (GreyPairs{{29, 0}}));
    popup.DestroyWindow();
}

// The control's background is picture 152 centred over the pop-up's colour,
// both when the pop-up sets its own colour and when the view sets another.
TEST_F(GreyLevelControl, PopupShowsTheCentredBackgroundPicture)
{
    const QImage picture = oz::res::LoadBitmapResource(152).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    CDlgSelGreyLevel popup(&owner);
    popup.SetView(&owner);
    popup.SetFullScale(255);
    ASSERT_TRUE(popup.Create());
    CSelectGreyLevelDlg* inner = popup.GetControl();
    ASSERT_NE(inner, nullptr);
    // Zero is a marker here and not a colour to set: the first pass leaves the pop-up's own colour
    // in place.
    for (COLORREF viewColour : {COLORREF(0), oz::toolkit::SkinColour(160)}) {
        if (viewColour != 0)
            popup.SetBackgroundColor(viewColour);
        EXPECT_FALSE(inner->GetBackgroundBitmap().IsNull()) << "the colour keeps the picture";
        const QImage shot = oz::test::CWindowDriver::Capture(inner);
        // A shot 400 wide with a picture 300 wide gives an offset of 50. The clamp to 0 handles a
        // picture larger than the control, and with the smaller size as loop limit no sample falls
        // outside either image.
        const int dx = std::max(0, (shot.width() - picture.width()) / 2);
        const int dy = std::max(0, (shot.height() - picture.height()) / 2);
        // Most of the control not covered by its children shows the picture's own pixels.
        int same = 0, total = 0;
        for (int y = 0; y < std::min(shot.height(), picture.height()); y += 3)
            for (int x = 0; x < std::min(shot.width(), picture.width()); x += 3) {
                ++total;
                // The mask removes the alpha byte, which PixelAt does not deliver.
                same += oz::test::PixelAt(shot, x + dx, y + dy) == (picture.pixel(x, y) & 0xFFFFFFu);
            }
        // More than a third of the samples is enough, because child controls cover part of the
        // picture. An empty capture fails as well, since 0 is not greater than 0.
        EXPECT_GT(same * 3, total) << same << " of " << total << " pixels show the picture";
        // Both passes write the same file name, so the image left behind is that of the second
        // colour.
        if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
            shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/grey-level-popup.png"));
    }
    popup.DestroyWindow();
}
