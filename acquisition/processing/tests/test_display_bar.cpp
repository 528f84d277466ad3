// The display bar's histogram, its markers (grid, gap, drags), typed limits,
// spin bursts on the clock, the gamma and the colour image's refusals.
#include "acquisition/processing/DlgImageDisplay.h"
#include "acquisition/processing/DlgImageInfo.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using BarPairs = std::vector<std::pair<int, int>>;
// The two messages by which the bar reports to its parent. The tests read their two parameters as
// a pair, first wParam and then lParam.
constexpr UINT kBarDisplay = WM_USER + 4, kBarProcess = WM_USER + 5;

// Puts the bar on a form that records the messages it receives. The bar gets its image and bins
// through reader callbacks that return the fixture's own fields, so a test changes those fields
// and calls SetImage. Time passes only when a test advances the clock double, which makes the
// pauses exact.
class DisplayBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        auto colours = std::make_shared<oz::CColourTable>();
        colours->Load(root + QStringLiteral("/resources/texts/ozmira.ENU.colours"));
        // The lambda shares ownership of the table, so the colours outlive SetUp and last until
        // ResetEnv.
        oz::toolkit::Env().skinColour = [colours](uint32_t n) { return COLORREF(colours->ColourRef(n)); };
        auto texts = std::make_shared<oz::CStringTable>();
        texts->Load(root + QStringLiteral("/resources/texts/ozmira.ENU.texts"));
        oz::toolkit::Env().loadText = [texts](uint32_t n) { return texts->Text(n); };
        ASSERT_TRUE(form.CreateEx(0, QString(), QStringLiteral("form"), WS_POPUP | WS_VISIBLE,
                                  CRect(0, 0, 1080, 120), nullptr, 0));
        // The readers ignore their document argument and hand back the fixture's fields; this is
        // why Doc can pass a pointer that is not a real document.
        bar.SetImageReader([this](CImagesDoc*) { return image; });
        bar.SetHistogramReader([this](CImagesDoc*) {
            // Counted so that a test can show that dragging a marker works without a new read of
            // the histogram.
            ++histogramReads;
            return bins;
        });
        ASSERT_TRUE(bar.CreateBar(&form));
        bar.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The bar goes before the form that is its parent, and the global environment is reset
        // after both windows are closed.
        bar.Close();
        form.DestroyWindow();
        oz::toolkit::ResetEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    // A grey image of the full scale, its histogram a ramp with a zero at the top.
    void Load(int fullScale, int low, int high, bool adjustable = true)
    {
        image = SDisplayBarImage{};
        image.valid = true;
        image.adjustable = adjustable;
        image.fullScale = fullScale;
        image.low = low;
        image.high = high;
        // One bin for each level from 0 to fullScale inclusive, hence the + 1: 256 bins for a full
        // scale of 255.
        bins.assign(size_t(fullScale) + 1, 0);
        // The ramp starts again every 1000 levels, so the 12 and 16 bit histograms peak at 999,
        // while 256 bins reach 255.
        for (size_t i = 0; i < bins.size(); ++i)
            bins[i] = uint32_t(i % 1000);
        bar.SetImage(Doc(), true, true, true);
        // Messages caused by loading are delivered first and then dropped from the record, so a
        // test sees just what its own actions send.
        Flush();
        form.received.clear();
    }
    CImagesDoc* Doc() { return reinterpret_cast<CImagesDoc*>(&image); }   // only handed to the readers
    void Flush() { oz::test::CWindowDriver::ProcessEvents(); }
    // Delivers what is pending, then filters the form's record by message. The record is not
    // cleared, so a second call returns the earlier pairs again with any new ones after them; a
    // test that wants a fresh start clears form.received.
    BarPairs Sent(UINT message)
    {
        Flush();
        BarPairs out;
        for (const auto& m : form.Only({message}))
            out.emplace_back(int(m.w), int(m.l));
        return out;
    }
    void Mouse(UINT message, int x, int y)
    {
        // On a release the button is already up, so the flags are 0; the other messages report the
        // left button as held.
        bar.SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    // Drags a marker from its place through positions of the histogram.
    void DragMarker(const CDlgImageDisplay::SMarker& marker, std::initializer_list<int> path)
    {
        // Five pixels below the top of the marker row, so that the press lands on the marker and
        // not on the histogram.
        const int y = CDlgImageDisplay::kMarkerY + 5;
        Mouse(WM_LBUTTONDOWN, CDlgImageDisplay::kHistogramX + marker.position, y);
        int last = marker.position;
        for (int p : path) {
            // Pending events are handled between moves, so that one position takes effect before
            // the next arrives.
            Flush();
            Mouse(WM_MOUSEMOVE, CDlgImageDisplay::kHistogramX + p, y);
            last = p;
        }
        Flush();
        // The release repeats the last position of the path, even one beyond the marker's limit,
        // so a release outside the limit is tested as well.
        Mouse(WM_LBUTTONUP, CDlgImageDisplay::kHistogramX + last, y);
    }
    QString Text(int id) { return bar.GetDlgItemText(id); }

    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder form;
    CDlgImageDisplay bar;
    SDisplayBarImage image;
    std::vector<uint32_t> bins;
    int histogramReads = 0;
};

} // namespace

TEST(DisplayBarHistogram, ColumnsTakeTheLargestBinOrWidenFewBins)
{
    // 65536 bins over 512 columns make 128 bins a column. Bin 130 falls in column 130 / 128 = 1
    // and bin 65535 in column 511; both stand out from the ones around them, so a sum or an
    // average would give another result.
    std::vector<uint32_t> wide(65536, 1);
    wide[130] = 9;   // column 1 holds bins 128 ... 255
    wide[65535] = 4;
    auto columns = CDlgImageDisplay::HistogramColumns(wide.data(), int(wide.size()));
    EXPECT_EQ(columns[0], 1u);
    EXPECT_EQ(columns[1], 9u);
    EXPECT_EQ(columns[511], 4u);
    // 256 bins are fewer than the 512 columns, so a bin spans two of them: columns 510 and 511
    // both show bin 255.
    std::vector<uint32_t> narrow(256);
    for (size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = uint32_t(i);
    columns = CDlgImageDisplay::HistogramColumns(narrow.data(), int(narrow.size()));
    for (int x : {0, 1, 2, 3, 510, 511})
        EXPECT_EQ(columns[size_t(x)], uint32_t(x / 2)) << "each bin two columns wide: " << x;
    // With no bins the columns must still be there and hold zero, and the null pointer must not be
    // read.
    columns = CDlgImageDisplay::HistogramColumns(nullptr, 0);
    EXPECT_EQ(columns[7], 0u);
}

TEST_F(DisplayBar, ShowsTheHistogramOfA16BitImageAndMovesMarkersOnItsGrid)
{
    Load(65535, 0, 65535);
    // 65536 levels over 512 columns give 128 levels a pixel; the later tests get 8 for a 12 bit
    // image and 0.5 for an 8 bit one.
    EXPECT_EQ(bar.GetLevelsPerPixel(), 128.0);
    // Column x shows the largest of bins 128x ... 128x + 127; the peak (999) fills the column.
    const QImage shot = oz::test::CWindowDriver::Capture(&bar);
    const int x0 = CDlgImageDisplay::kHistogramX, y0 = CDlgImageDisplay::kHistogramY;
    // PixelAt gives colours as 0xRRGGBB. The bars run from a lighter blue at the top to a darker
    // one at the bottom, so the two ends of a full column have different expected values.
    const uint32_t background = 0x010001, barTop = 0x6FB0EC, barBottom = 0x125592;
    int full = -1, empty = -1;
    const auto columns = CDlgImageDisplay::HistogramColumns(bins.data(), int(bins.size()));
    for (int x = 0; x < 512 && (full < 0 || empty < 0); ++x) {
        // The first column at the peak is number 7: it covers bins 896 to 1023 and so contains bin
        // 999, whose value is 999.
        if (columns[size_t(x)] == 999)
            full = x;
        if (columns[size_t(x)] == 0)
            empty = x;
    }
    ASSERT_GE(full, 0);
    EXPECT_EQ(oz::test::PixelAt(shot, x0 + full, y0), barTop) << "a full column reaches the top row";
    EXPECT_EQ(oz::test::PixelAt(shot, x0 + full, y0 + 25), barBottom);
    // A column of half the peak leaves its upper half in the background.
    int half = -1;
    for (int x = 0; x < 512 && half < 0; ++x)
        if (columns[size_t(x)] >= 498 && columns[size_t(x)] <= 501)
            half = x;
    if (half >= 0) {
        EXPECT_EQ(oz::test::PixelAt(shot, x0 + half, y0 + 5), background);
        EXPECT_NE(oz::test::PixelAt(shot, x0 + half, y0 + 20), background);
    }
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/display-bar-16bit.png"));

    // A marker steps by 128 levels; the drag does not read the histogram again.
    const int reads = histogramReads;
    // The low marker starts at position 0 and goes to pixel 100, which is 100 x 128 = 12800
    // levels.
    DragMarker(bar.GetLowMarker(), {100});
    int minimum = 0, maximum = 0;
    float gamma = 0;
    bar.GetRange(minimum, maximum, gamma);
    EXPECT_EQ(minimum, 100 * 128);
    EXPECT_EQ(Text(CDlgImageDisplay::IDC_MIN), "12800");
    EXPECT_EQ(histogramReads, reads);
    EXPECT_TRUE(bar.GetValueTip().isEmpty()) << "the value tip goes with the drag";
    // Hovering over a marker shows its value; elsewhere the tip goes.
    bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(CDlgImageDisplay::kHistogramX + 100, CDlgImageDisplay::kMarkerY + 5));
    EXPECT_EQ(bar.GetValueTip(), "12800");
    ASSERT_NE(bar.GetValueTipWindow(), nullptr);
    // The point (5, 5) is off the markers. Leaving has to clear the text and also remove the tip's
    // window.
    bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(bar.GetValueTip().isEmpty());
    EXPECT_EQ(bar.GetValueTipWindow(), nullptr);
    // The drag sends {5, 0} when it starts, {5, 1} for a step, and {0, 0} when the marker is
    // released. At least three pairs are required, since the number of steps is not fixed here.
    const BarPairs sent = Sent(kBarDisplay);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), (std::pair{5, 0}));
    EXPECT_EQ(sent[1], (std::pair{5, 1}));
    EXPECT_EQ(sent.back(), (std::pair{0, 0}));
}

TEST_F(DisplayBar, MarkersKeep38PixelsApartAndAnEightBitImageShowsWholeLevels)
{
    // 256 levels over 512 pixels are half a level a pixel, so level 10 stands at pixel 20 and
    // level 200 at pixel 400.
    Load(255, 10, 200);
    EXPECT_EQ(bar.GetLowMarker().position, 20);
    EXPECT_EQ(bar.GetHighMarker().position, 400);
    // The high marker dragged onto the low one stops 38 pixels away.
    DragMarker(bar.GetHighMarker(), {100, 58, 57, 0});
    EXPECT_EQ(bar.GetHighMarker().position, 20 + 38);
    // The limit works in both directions: with the high marker at 58 the low one may go up to 58 -
    // 38 = 20, where it already stands.
    EXPECT_EQ(bar.GetLowMarker().highest, 20);
    EXPECT_EQ(Text(CDlgImageDisplay::IDC_MAX), "29") << "trunc(58 / 2)";
    // Position 11 is accepted and gives trunc(11 / 2) = 5. Positions 21 and 300 lie beyond the
    // limit of 20 and are ignored, not clamped: clamping to 20 would show 10.
    DragMarker(bar.GetLowMarker(), {11, 21, 300});
    EXPECT_EQ(Text(CDlgImageDisplay::IDC_MIN), "5") << "the low marker cannot pass high - 38";

    // A typed maximum below the low marker + 38 is refused and comes back, then is applied again.
    Load(4095, 800, 3000);   // 8 levels a pixel: low at 100, high at 375
    // The low marker at 100 needs the high one at 138 or more, which is level 1104, so 900 is too
    // low. The typed text stays until the 500 ms pause is over.
    bar.SetDlgItemText(CDlgImageDisplay::IDC_MAX, QStringLiteral("900"));
    doubles.clock->Advance(500);
    EXPECT_EQ(Text(CDlgImageDisplay::IDC_MAX), "3000");
    EXPECT_EQ(Sent(kBarDisplay), BarPairs{});
    // Putting the old text back counts as an edit and starts a second pause of 500 ms, after which
    // the restored value is applied.
    doubles.clock->Advance(500);
    ASSERT_FALSE(Sent(kBarDisplay).empty());
    EXPECT_EQ(Sent(kBarDisplay).back(), (std::pair{0, 0})) << "the previous maximum applied again";
    // Out of range above: refused, never stored as typed.
    bar.SetDlgItemText(CDlgImageDisplay::IDC_MAX, QStringLiteral("9999"));
    doubles.clock->Advance(500);
    EXPECT_EQ(Text(CDlgImageDisplay::IDC_MAX), "3000");
    // Lets the pause started by the restored text run out, so that its message does not turn up
    // among the later checks.
    doubles.clock->Advance(500);
    // A letter brings the value back at once.
    bar.SetDlgItemText(CDlgImageDisplay::IDC_MIN, QStringLiteral("8a"));
    EXPECT_EQ(Text(CDlgImageDisplay::IDC_MIN), "800");
    // An accepted typed minimum.
    form.received.clear();
    // Level 1600 is pixel 1600 / 8 = 200, below the limit of 375 - 38 = 337, so it is accepted.
    bar.SetDlgItemText(CDlgImageDisplay::IDC_MIN, QStringLiteral("1600"));
    // The two steps of the clock pin the pause to 500 ms: nothing after 499, the message after one
    // more.
    doubles.clock->Advance(499);
    EXPECT_TRUE(Sent(kBarDisplay).empty());
    doubles.clock->Advance(1);
    // A typed value is applied with a single {0, 0}; the {5, 0} and {5, 1} of a drag or a spin
    // burst do not appear.
    EXPECT_EQ(Sent(kBarDisplay), (BarPairs{{0, 0}}));
    int minimum = 0, maximum = 0;
    float gamma = 0;
    bar.GetRange(minimum, maximum, gamma);
    EXPECT_EQ(minimum, 1600);
    EXPECT_EQ(bar.GetLowMarker().position, 200);
}

TEST_F(DisplayBar, SpinBurstSendsStartStepsAndOneApply)
{
    for (int spinId : {int(CDlgImageDisplay::IDC_MIN_SPIN), int(CDlgImageDisplay::IDC_MAX_SPIN)}) {
        // Loads again for the second spin button, so both start from the same limits and an empty
        // record.
        Load(4095, 800, 3000);
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(bar.GetDlgItem(spinId));
        ASSERT_NE(spin, nullptr);
        for (int i = 0; i < 3; ++i) {
            spin->Step(+1);
            // The steps are 100 ms apart, shorter than the 500 ms pause, so they belong to one
            // burst: one {5, 0} at its start and a {5, 1} for each step.
            doubles.clock->Advance(100);
        }
        EXPECT_EQ(Sent(kBarDisplay), (BarPairs{{5, 0}, {5, 1}, {5, 1}, {5, 1}})) << spinId;
        // 100 ms have already passed since the third step, so 399 more make 499 and the next one
        // makes 500. A pause counted from the first step would have ended earlier.
        doubles.clock->Advance(399);
        EXPECT_EQ(Sent(kBarDisplay).size(), 4u);
        doubles.clock->Advance(1);
        EXPECT_EQ(Sent(kBarDisplay).back(), (std::pair{0, 0})) << "500 ms after the last step";
        int minimum = 0, maximum = 0;
        float gamma = 0;
        bar.GetRange(minimum, maximum, gamma);
        // A spin step is one level, not one pixel of 8 levels: three steps take 800 to 803 or 3000
        // to 3003.
        EXPECT_EQ(spinId == int(CDlgImageDisplay::IDC_MIN_SPIN) ? minimum : maximum,
                  spinId == int(CDlgImageDisplay::IDC_MIN_SPIN) ? 803 : 3003);
        doubles.clock->Advance(1000);   // the burst is over
    }
}

TEST_F(DisplayBar, GammaButtonsArrowKeysAndTheColourImage)
{
    Load(4095, 0, 4095);
    bar.SetDlgItemText(CDlgImageDisplay::IDC_GAMMA, QStringLiteral("7"));
    // The typed 7 is above the upper limit of 5 and is replaced when the pause ends. The
    // replacement is an edit of its own, so the gamma is sent after a second pause.
    doubles.clock->Advance(1600);
    EXPECT_EQ(Text(CDlgImageDisplay::IDC_GAMMA), "5.00");
    EXPECT_TRUE(Sent(kBarDisplay).empty()) << "the limited gamma is applied after its own pause";
    doubles.clock->Advance(1600);
    EXPECT_EQ(Sent(kBarDisplay), (BarPairs{{0, 0}}));
    bar.SetDlgItemText(CDlgImageDisplay::IDC_GAMMA, QStringLiteral("1x"));
    EXPECT_EQ(Text(CDlgImageDisplay::IDC_GAMMA), "5.00");

    form.received.clear();
    image.palette = 255;
    bar.SetImage(Doc(), false, false, false);
    // Sends the click as the notification a button gives its parent, so the test needs neither
    // mouse positions nor the unfolded row.
    auto click = [&](int id) { bar.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    click(CDlgImageDisplay::IDC_GFP);
    click(CDlgImageDisplay::IDC_GFP);
    click(CDlgImageDisplay::IDC_MULTICOLOR);
    click(CDlgImageDisplay::IDC_DEFAULT);
    click(CDlgImageDisplay::IDC_CLARITY);
    click(CDlgImageDisplay::IDC_INVERSE);
    click(CDlgImageDisplay::IDC_SATURATION);
    MSG key{};
    key.hwnd = bar.GetSafeHwnd();
    key.message = WM_KEYDOWN;
    key.wParam = VK_LEFT;
    // Keys are handed to the bar before dispatch, as a message loop does, so the arrow works
    // whichever child has the focus.
    bar.PreTranslateMessage(&key);
    // Seven clicks and one key make eight messages, five of one kind and three of the other. No
    // pair occurs twice, so the second click on IDC_GFP sends something else than the first. The
    // order between the two kinds is not checked.
    EXPECT_EQ(Sent(kBarDisplay), (BarPairs{{3, 3}, {3, 1}, {3, 0}, {6, 0}, {1, 0}}));
    EXPECT_EQ(Sent(kBarProcess), (BarPairs{{5, 1}, {29, 1}, {38, 0}}));
    EXPECT_FALSE(bar.GetInverse()) << "the view pushes the inverse state back";

    // A colour image: clicking the histogram does nothing and the gamma is never applied.
    Load(255, 0, 255, false);
    DragMarker(bar.GetLowMarker(), {100});
    bar.SetDlgItemText(CDlgImageDisplay::IDC_GAMMA, QStringLiteral("2"));
    doubles.clock->Advance(2000);
    EXPECT_TRUE(Sent(kBarDisplay).empty());
}

TEST_F(DisplayBar, BarsOfEightTwelveSixteenBitAndColourImages)
{
    CDlgImageInfo info(&form);
    ASSERT_TRUE(info.CreateBar(&form));
    info.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    // The display bar moves 290 pixels to the right to make room for the info bar; pixel positions
    // in the form's capture therefore add 290.
    bar.SetWindowPos(nullptr, 290, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    struct Case
    {
        const char* name;
        int fullScale, low, high;
        bool grey;
        const char* depthLine;
    } cases[] = {
        {"8bit", 255, 12, 240, true, "8 bit image 0 to 255 grey levels"},
        {"12bit", 4095, 100, 3900, true, "12 bit image 0 to 4095 grey levels"},
        {"16bit", 65535, 0, 50000, true, "16 bit image 0 to 65535 grey levels"},
        {"colour", 255, 0, 255, false, "8 bit image 0 to 255 grey levels"},
    };
    for (const Case& c : cases) {
        Load(c.fullScale, c.low, c.high, c.grey);
        info.SetValues(c.low, c.high, c.fullScale);
        EXPECT_EQ(info.GetDlgItemText(CDlgImageInfo::IDC_DEPTH), QString::fromLatin1(c.depthLine)) << c.name;
        const QImage shot = oz::test::CWindowDriver::Capture(&form);
        // A colour image shows no histogram: the profile background only.
        int bars = 0;
        // Counts the columns that differ from the background in the bottom row, where even a short
        // bar shows. A grey image must have some, a colour image none.
        for (int x = 0; x < CDlgImageDisplay::kColumns; ++x)
            bars += oz::test::PixelAt(shot, 290 + CDlgImageDisplay::kHistogramX + x,
                                      CDlgImageDisplay::kHistogramY + CDlgImageDisplay::kRows - 1) != 0x010001u;
        EXPECT_EQ(bars > 0, c.grey) << c.name;
        if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
            shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/bars-%1.png").arg(QLatin1String(c.name)));
    }
    // "More >" unfolds the row of edits and colour buttons.
    auto* more = dynamic_cast<CButton*>(bar.GetDlgItem(CDlgImageDisplay::IDC_MORE));
    ASSERT_NE(more, nullptr);
    Load(4095, 100, 3900);
    // SetCheck changes the button without telling its parent, so the click notification follows by
    // hand.
    more->SetCheck(BST_CHECKED);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgImageDisplay::IDC_MORE, BN_CLICKED), 0);
    EXPECT_TRUE(bar.GetDlgItem(CDlgImageDisplay::IDC_RED)->GetStyle() & WS_VISIBLE);
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        oz::test::CWindowDriver::Capture(&form).save(QString::fromLocal8Bit(out) + QStringLiteral("/bars-more.png"));
    // The row's labels read white on the bar's dark background.
    for (UINT id : {CDlgImageDisplay::IDC_MIN_LABEL, CDlgImageDisplay::IDC_MAX_LABEL, CDlgImageDisplay::IDC_GAMMA_LABEL}) {
        CWnd* label = bar.GetDlgItem(int(id));
        ASSERT_NE(label, nullptr);
        const QImage shot = oz::test::CWindowDriver::Capture(label);
        // Lightness runs from 0 to 255. More than 5 pixels above 200 prove that white text was
        // drawn; fewer than 5 below 20 prove that it is not black, since the background itself is
        // not that dark.
        int light = 0, dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                light += c.lightness() > 200 ? 1 : 0;
                dark += c.lightness() < 20 ? 1 : 0;
            }
        EXPECT_GT(light, 5) << id << ": white text";
        EXPECT_LT(dark, 5) << id << ": no black text";
    }
    info.DestroyWindow();
}

// "More >" asks the image window for its taller row; when a new image folds
// the bar (another image chosen, the images closed), the row folds with it.
TEST_F(DisplayBar, TheRowFoldsWithTheBarWhenAnImageFoldsIt)
{
    std::vector<bool> rows;
    // Records each request for a row height, so the test can check both the values and how often
    // the bar asks.
    bar.SetRowHeightRequest([&rows](bool expanded) { rows.push_back(expanded); });
    Load(4095, 100, 3900);
    CWnd* more = bar.GetDlgItem(CDlgImageDisplay::IDC_MORE);
    ASSERT_NE(more, nullptr);
    CRect rc;
    more->GetClientRect(&rc);
    // A real click on the button's centre, unlike the hand-sent notification of the test before,
    // so the button's own check state changes with it.
    oz::test::CWindowDriver::Click(more, rc.CenterPoint());
    Flush();
    ASSERT_EQ(rows, std::vector<bool>{true}) << "More > unfolds the row";
    bar.GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), CDlgImageDisplay::kExpandedHeight);

    // The fixture's load stands for choosing another image. The bar must return to its folded
    // height and ask the window once, with false, to shrink the row.
    Load(65535, 0, 50000);
    bar.GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), CDlgImageDisplay::kFoldedHeight);
    EXPECT_EQ(rows, (std::vector<bool>{true, false})) << "the row folds with the bar";
    // The bar is already folded by now, so another image must not add a third request.
    Load(255, 0, 255);
    EXPECT_EQ(rows.size(), 2u) << "a folded bar asks nothing";
}
