// The multiplex and bioluminescence composites against colours computed
// here, and the composite bar's window rules and its result in the document.
#include "acquisition/image/tests/DibTestUtil.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/processing/Multiplex.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/ui/DialogDefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <cstdlib>
#include <memory>

using oz::processing::BuildComposite;
using oz::processing::CompositeStatus;
using oz::processing::SCompositeSlot;
using oz::processing::SlotPalette;

namespace {

// Blue, green, red of picture (x, y) of a 24-bit image.
std::array<int, 3> Bgr(const CBaseDib& image, int x, int y)
{
    uint8_t* block = image.Lock();
    const uint8_t* p = PixelAt(block, x, y);
    // The three bytes are copied out while the block is still locked; p must not be read after
    // Unlock.
    const std::array<int, 3> out{p[0], p[1], p[2]};
    image.Unlock();
    return out;
}

// Reference for the display window: low maps to 0, high to 255, and values outside are held at
// those ends. It needs high above low, since the slope divides by their difference.
int Linear(int v, int low, int high)
{
    if (v < low)
        return 0;
    if (v > high)
        return 255;
    // Truncated, not rounded: with the window 10 to 250 the slope is 1.0625, so 128 gives 136 -
    // 10.625 = 125.375 and thus 125. Because of the cut, a tiny rounding difference near a whole
    // number can shift the result by one level, hence the long double.
    return int(255.0L / (high - low) * v - 255.0L / (high - low) * low);
}

// Builds 256 entries of blue, green and red bytes, running from black at entry 0 to exactly the
// given colour at entry 255. With 255 for all three, entry i is the grey i, so a display value
// passes through unchanged.
SlotPalette Ramp(int red, int green, int blue)
{
    SlotPalette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * size_t(i)] = uint8_t(blue * i / 255);
        p[3 * size_t(i) + 1] = uint8_t(green * i / 255);
        p[3 * size_t(i) + 2] = uint8_t(red * i / 255);
    }
    return p;
}

} // namespace

TEST(Multiplex, WindowDisplayDragStepsAndTypedLimits)
{
    struct Row
    {
        Depth depth;
        std::vector<int> values;
        int low, high;
    };
    // The values of each row fall below, on and above its window's ends or between them; in the
    // 8-bit row 0 and 10 both give 0, and 250 and 255 both give 255.
    const Row rows[] = {{Depth::Bits8, {0, 10, 128, 250, 255, 60}, 10, 250},
                        {Depth::Bits12, {0, 99, 100, 2000, 4095, 3000}, 100, 3000},
                        {Depth::Bits16, {0, 800, 30000, 65535, 12345, 1}, 800, 60000}};
    for (const Row& r : rows) {
        CBaseDib image, display;
        MakeImage(image, r.depth, 3, 2, r.values);
        ASSERT_TRUE(oz::processing::MakeWindowDisplay(image, r.low, r.high, display));
        std::vector<int> expected;
        for (int v : r.values)
            expected.push_back(Linear(v, r.low, r.high));
        EXPECT_EQ(Values(display), expected) << "depth " << BitCountOf(r.depth);
    }
    // The step does not grow with the number of levels: 256 and 16384 levels share 200, while 1024
    // and 4096 share 75.
    for (auto [levels, step] : {std::pair{65536, 800}, {1024, 75}, {4096, 75}, {256, 200}, {16384, 200}})
        EXPECT_EQ(oz::processing::DragStep(levels), step) << levels;

    int minimum = 5000;
    oz::processing::LimitTypedMinimum(minimum, 4000);
    EXPECT_EQ(minimum, 3999) << "typing keeps the minimum 1 below the maximum";
    minimum = -3;
    oz::processing::LimitTypedMinimum(minimum, 4000);
    EXPECT_EQ(minimum, 0);
    // The typed maximum is held at the number of levels itself, 65536, one above the largest
    // sample. From below it is held 1 above the minimum, so 5 against 10 becomes 11.
    int maximum = 70000;
    oz::processing::LimitTypedMaximum(maximum, 10, 65536);
    EXPECT_EQ(maximum, 65536);
    maximum = 5;
    oz::processing::LimitTypedMaximum(maximum, 10, 65536);
    EXPECT_EQ(maximum, 11);
    // A drag keeps a whole step between the markers where typing keeps 1: 60500 - 800 = 59700.
    EXPECT_EQ(oz::processing::LimitDraggedMinimum(60000, 60500, 800), 59700) << "dragging keeps 800 below at 16 bits";
    EXPECT_EQ(oz::processing::LimitDraggedMaximum(100, 0, 800, 65536), 800);
    // The scale has 256 positions, so at 4096 levels one position is worth 16: 2048 / 16 = 128,
    // and the last position, 255, stands for 4080 rather than 4095.
    EXPECT_EQ(oz::processing::ScaleX(2048, 4096), 128);
    EXPECT_EQ(oz::processing::ScaleValue(255, 4096), 4080);

    // The preview keeps the aspect, at most 100 pixels high.
    EXPECT_EQ(oz::processing::PreviewSize(120, 1360, 1024).cy, 90);
    // At width 120 this image would be 240 high, so the height is held at 100 and the width
    // follows the aspect: 100 x 500 / 1000 = 50. The wider image before it stays under the limit
    // with 120 x 1024 / 1360, cut to 90.
    const SIZE tall = oz::processing::PreviewSize(120, 500, 1000);
    EXPECT_EQ(tall.cy, 100);
    EXPECT_EQ(tall.cx, 50);
}

TEST(Multiplex, ChannelsGoIntoRedGreenAndBlueAlignedAtTheTop)
{
    // Two images of equal width whose heights differ by 100 rows: the common
    // rows, aligned at the top, without resampling.
    CBaseDib first, second;
    MakeImage(first, Depth::Bits12, 4, 300);
    MakeImage(second, Depth::Bits8, 4, 200);
    first.Fill(0);
    second.Fill(0);
    uint8_t* p = first.Lock();
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 4; ++x)
            first.SetPixelValue(PixelAt(p, x, y), 2, (x * 1000 + y) % 4096);
    first.Unlock();
    p = second.Lock();
    // Neighbouring rows differ by 1, and this image is shown through the window 0 to 255, which
    // leaves values as they are. A shift by a single row would therefore change the green byte.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 4; ++x)
            second.SetPixelValue(PixelAt(p, x, y), 1, (x * 50 + y) % 256);
    second.Unlock();
    const SlotPalette none = Ramp(255, 255, 255);
    // A slot holds pointers to its image and palette, so both must outlive the call. The slot's
    // position picks the channel in mode 0: first red, second green, third blue; a default slot
    // has no image.
    std::array<SCompositeSlot, 3> slots{SCompositeSlot{&first, 100, 3900, none.data()},
                                        SCompositeSlot{&second, 0, 255, none.data()}, SCompositeSlot{}};
    CBaseDib result;
    ASSERT_EQ(BuildComposite(0, slots, result), CompositeStatus::Built);
    ASSERT_EQ(result.GetBitCount(), 24);
    ASSERT_EQ(result.GetWidth(), 4);
    ASSERT_EQ(result.GetHeight(), 300);
    // Rows 199 and 200 lie on either side of the second image's last row, where green has to drop
    // to 0 while red goes on to row 299.
    for (int y : {0, 1, 150, 199, 200, 299})
        for (int x = 0; x < 4; ++x) {
            const auto c = Bgr(result, x, y);
            EXPECT_EQ(c[2], Linear((x * 1000 + y) % 4096, 100, 3900)) << x << "," << y;
            EXPECT_EQ(c[1], y < 200 ? (x * 50 + y) % 256 : 0) << x << "," << y;
            EXPECT_EQ(c[0], 0) << "no third image, no blue";
        }

    // Only the first and third slots: no green.
    slots = {SCompositeSlot{&first, 0, 4095, none.data()}, SCompositeSlot{}, SCompositeSlot{&first, 0, 4095, none.data()}};
    ASSERT_EQ(BuildComposite(0, slots, result), CompositeStatus::Built);
    for (int y : {0, 299}) {
        // The same image with the same window feeds red and blue, so the two bytes must agree
        // whatever the row.
        const auto c = Bgr(result, 3, y);
        EXPECT_EQ(c[1], 0);
        EXPECT_EQ(c[0], c[2]);
    }

    // 150 rows of difference: the second image is resampled to the first's size.
    CBaseDib flat;
    // A height difference of 150 is resampled where 100 was aligned. Row 299 tells them apart:
    // alignment would leave its green at 0, resampling fills it with about 180. The uniform fill
    // makes the source row irrelevant.
    MakeImage(flat, Depth::Bits8, 4, 150);
    flat.Fill(180);
    slots = {SCompositeSlot{&first, 0, 4095, none.data()}, SCompositeSlot{&flat, 0, 255, none.data()}, SCompositeSlot{}};
    ASSERT_EQ(BuildComposite(0, slots, result), CompositeStatus::Built);
    for (int y : {0, 149, 299})
        EXPECT_NEAR(Bgr(result, 2, y)[1], 180, 1) << "row " << y << " is covered";
}

TEST(Multiplex, SignalCoversTheSampleExceptWhereItsPaletteIsBlackAndRefusals)
{
    CBaseDib sample, signal;
    MakeImage(sample, Depth::Bits16, 3, 2, {0, 20000, 40000, 65535, 1000, 30000});
    MakeImage(signal, Depth::Bits12, 4, 3, {0, 500, 1000, 4095, 2000, 3000, 10, 4000, 1, 2, 3, 4});
    const SlotPalette grey = Ramp(255, 255, 255);
    // The signal's low half is black.
    SlotPalette hot{};
    // Entries 0 to 127 keep the zeros of the initialisation. Entry 128, with blue 0, green 64 and
    // red 128, is the first that is not black and so the first that may cover the sample.
    for (int i = 128; i < 256; ++i) {
        hot[3 * size_t(i) + 2] = uint8_t(i);
        hot[3 * size_t(i) + 1] = uint8_t(i / 2);
    }
    std::array<SCompositeSlot, 3> slots{SCompositeSlot{&sample, 0, 65535, grey.data()},
                                        SCompositeSlot{&signal, 0, 4095, hot.data()}, SCompositeSlot{}};
    CBaseDib result;
    ASSERT_EQ(BuildComposite(1, slots, result), CompositeStatus::Built);
    ASSERT_EQ(result.GetWidth(), 3) << "the smaller width";
    ASSERT_EQ(result.GetHeight(), 2) << "the smaller height";
    // The signal is resampled to the result's size; its display value at
    // each pixel decides which palette shows.
    CBaseDib signalDisplay, resampled;
    // The expected values are made in two steps, first windowed at 4 x 3, then stretched to 3 x 2.
    // Stretching the raw samples first could round differently and move a pixel across the 128
    // border.
    ASSERT_TRUE(oz::processing::MakeWindowDisplay(signal, 0, 4095, signalDisplay));
    resampled.Create(8, 0, 3, 2);
    resampled.StretchFrom(signalDisplay.GetHandle(), 0, nullptr, 1.0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const int d = resampled.GetPixel(x, y);
            // The sample already has the result's size and is read without resampling. Its window
            // spans the whole range, so 20000 gives 20000 / 257, cut to 77, and the grey ramp
            // repeats that in all three bytes.
            const int s = Linear(sample.GetPixel(x, y), 0, 65535);
            const auto c = Bgr(result, x, y);
            if (d >= 128)
                EXPECT_EQ(c, (std::array<int, 3>{0, d / 2, d})) << x << "," << y;
            else
                EXPECT_EQ(c, (std::array<int, 3>{s, s, s})) << "the sample shows through at " << x << "," << y;
        }

    CBaseDib colour, before;
    MakeImage(colour, Depth::Bits24, 3, 2);
    // A full copy, because a refusal must leave the earlier composite as it was down to the last
    // byte.
    before.Copy(&result);
    slots[1].image = &colour;
    EXPECT_EQ(BuildComposite(1, slots, result), CompositeStatus::ColourImage);
    EXPECT_EQ(BlockBytes(result), BlockBytes(before)) << "the result is left as it was";
    // The sample alone is then left, which is too few for mode 1.
    slots[1].image = nullptr;
    EXPECT_EQ(BuildComposite(1, slots, result), CompositeStatus::TooFewImages);
}

TEST(Multiplex, OpeningPalettesAreCosineRampsToTheSlotColours)
{
    const auto p = oz::processing::OpeningPalettes(0);
    EXPECT_EQ((std::array<int, 3>{p[0][0], p[0][1], p[0][2]}), (std::array<int, 3>{0, 0, 0}));
    // The last entry sits at 255/256 of the way to the slot's colour.
    const std::array<std::array<int, 3>, 3> ends{{{0, 63, 255}, {0, 255, 127}, {255, 153, 0}}};
    // Byte 765 is 3 x 255, the start of the last entry, and the colours in ends are listed in
    // blue, green, red order. The tolerance of 1 is needed since the ramp stops just short of the
    // full colour.
    for (size_t s = 0; s < 3; ++s)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(p[s][765 + c], ends[s][c], 1) << "slot " << s << " byte " << c;
    // Cosine: the middle lies at half way, the first steps are flatter than linear.
    EXPECT_NEAR(p[0][3 * 128 + 2], 128, 3);
    // A half cosine gives 255 x (1 - cos(pi / 8)) / 2, about 10, at entry 32, where a straight
    // ramp would already be near 32.
    EXPECT_LT(p[0][3 * 32 + 2], 32);
    const auto grey = oz::processing::OpeningPalettes(1);
    EXPECT_EQ(grey[0], grey[1]);
}

namespace {

// Runs the composite bar under a plain parent window, with the document played by hooks. The
// images vector stands for the document's images, calls keeps the hook calls in order as text, and
// last and lastRecord keep what was handed over. A test adds images, calls Open and then drives
// the bar by messages and the test clock.
class MultiplexBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the variable the resources are looked for under the current directory.
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        auto texts = std::make_shared<oz::CStringTable>();
        texts->Load(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources/texts/ozmira.ENU.texts"));
        // The lambda shares ownership of the table, which thereby outlives SetUp; it is let go
        // when TearDown resets the environment.
        oz::toolkit::Env().loadText = [texts](uint32_t n) { return texts->Text(n); };
        auto colours = std::make_shared<oz::CColourTable>();
        colours->Load(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources/texts/ozmira.ENU.colours"));
        oz::toolkit::Env().skinColour = [colours](uint32_t n) { return COLORREF(colours->ColourRef(n)); };
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 1100, 600), nullptr, 0));
        CDlgPP_Multiplex::SDocumentHooks hooks;
        hooks.copyImage = [this](int index, CBaseDib& image, QString& name, SlotPalette&, bool& hasPalette) {
            // An index outside the vector, such as the -1 of an unused slot, yields no image.
            if (index < 0 || index >= int(images.size()))
                return false;
            image.Copy(images[size_t(index)].get());
            // The inverted flag is carried over explicitly, because it decides the preview's
            // palette and the opening state of the inverse box.
            image.SetInverted(images[size_t(index)]->IsInverted());
            name = QStringLiteral("img%1").arg(index);
            hasPalette = false;
            return true;
        };
        // The returned answer is the index the document gives the new result, or -1 when it
        // refuses. The test can change it between calls, since the lambda reads the member each
        // time.
        hooks.addResult = [this](const CBaseDib& result, const CDlgPP_Multiplex::SResultRecord& record) {
            calls.push_back(
                QStringLiteral("add %1 [%2|%3]").arg(record.auditAction).arg(record.first, record.second).toStdString());
            last.Copy(&result);
            return answer;
        };
        hooks.replaceResult = [this](int index, const CBaseDib& result, const CDlgPP_Multiplex::SResultRecord& record) {
            QString call = QStringLiteral("replace %1").arg(index);
            // Paste texts are appended when there are any, so a composite's replacement reads
            // "replace 4" and a paste's goes on with its names, rectangle and offset.
            if (!record.pastes.isEmpty())
                call += QLatin1Char(' ') + record.pastes.join(QLatin1Char('/'));
            calls.push_back(call.toStdString());
            last.Copy(&result);
            lastRecord = record;
        };
        hooks.showMessage = [this](int text) { calls.push_back("message " + std::to_string(text)); };
        // The rectangle is read when the bar asks for it. A test moves the area by assigning
        // sourceRect and then calling RefreshIfChanged; the index is ignored, so all sources share
        // one area.
        hooks.sourceArea = [this](int, RECT& area) {
            area = sourceRect;
            return true;
        };
        hooks.makeCurrent = [this](int index) { calls.push_back("current " + std::to_string(index)); };
        hooks.sourceOffsets = [this](int, int& top, int& bottom) {
            top = sourceShifts[0], bottom = sourceShifts[1];
            return true;
        };
        bar.SetHooks(hooks);
    }
    void TearDown() override
    {
        // The bar goes before its parent, and both go before the texts and colours they draw with
        // are taken away.
        bar.DestroyWindow();
        view.DestroyWindow();
        oz::toolkit::ResetEnv();
        oz::res::SetResourcesFolder(QString());
    }
    void Add(Depth d, int w, int h, int seed)
    {
        auto image = std::make_unique<CBaseDib>();
        MakeImage(*image, d, w, h);
        const int full = d == Depth::Bits8 ? 255 : d == Depth::Bits12 ? 4095 : 65535;
        if (d != Depth::Bits24) {
            uint8_t* p = image->Lock();
            // A sawtooth of 64 steps over the whole range of the depth: at 16 bits with seed 0,
            // pixel (1, 0) gets 65535 x 7 / 63, cut to 7281. The seed shifts the pattern, so
            // images of one size differ at the same place.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    image->SetPixelValue(PixelAt(p, x, y), BitCountOf(d) / 8,
                                         int(int64_t(full) * ((x * 7 + y * 3 + seed) % 64) / 63));
            image->Unlock();
        }
        images.push_back(std::move(image));
    }
    // Takes at most three indices, one per slot from the first on, with -1 for a slot to leave
    // empty. The mode is set before the window is created, and SetImages comes last because it
    // loads the slots and starts the first composite.
    void Open(uint8_t mode, std::initializer_list<int> indices)
    {
        bar.SetMode(mode);
        // A failure here leaves Open but not the calling test, which then goes on with a bar that
        // has no window.
        ASSERT_TRUE(bar.Create(CDlgPP_Multiplex::IDD, &view));
        bar.SetWindowPos(nullptr, 0, 480, 1100, 120, SWP_SHOWWINDOW);
        QString names[3];
        int slot = 0;
        for (int index : indices) {
            bar.SetImageIndex(slot, index);
            // The text merely marks the slot as wanted; the name shown and recorded is the one
            // copyImage returns.
            names[slot++] = index >= 0 ? QStringLiteral("x") : QString();
        }
        bar.SetImages(names[0], names[1], names[2]);
    }
    void Shot(const char* name)
    {
        // Pictures are written when the variable names a folder; otherwise this does nothing, and
        // no check depends on it.
        if (const char* out = std::getenv("OZ_SCREENSHOTS"))
            oz::test::CWindowDriver::SaveCapture(&bar, QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
    }
    oz::test::WindowRecorder view;
    CDlgPP_Multiplex bar;
    std::vector<std::unique_ptr<CBaseDib>> images;
    std::vector<std::string> calls;
    CBaseDib last;
    CDlgPP_Multiplex::SResultRecord lastRecord;
    // Differs from the source indices the tests use, so "replace 4" or "current 4" can mean
    // nothing but the result.
    int answer = 4;
    RECT sourceRect{5, 5, 20, 20};   // the area tracker of every source
    std::array<int, 2> sourceShifts{0, 0};   // and its top and bottom shifts
};

// Gives a rectangle a form that one EXPECT_EQ can compare and print.
std::array<int, 4> Corners(const RECT& r)
{
    return {int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

} // namespace

TEST_F(MultiplexBar, ResultIsAddedOnceThenReplacedAndRefusalRetries)
{
    // The doubles bring the clock that Advance moves by hand, so the delays below pass without
    // waiting; they are in place before the bar opens.
    oz::test::CServiceDoubles doubles;
    Add(Depth::Bits16, 64, 48, 0);
    Add(Depth::Bits16, 64, 48, 20);
    Add(Depth::Bits16, 64, 48, 40);
    answer = -1;   // a document of twelve images refuses it
    Open(0, {0, 1, 2});
    ASSERT_EQ(calls.size(), 1u);
    // Mode 0 leaves the first text empty and writes the three channels into the second, joined
    // without a separator.
    EXPECT_EQ(calls[0], "add 12 [|Red img0Green img1Blue img2]");
    EXPECT_EQ(bar.GetResultIndex(), -1);

    // Typing a maximum into the selected slot: applied 800 ms after the last key.
    bar.SelectSlot(1);
    ASSERT_EQ(bar.GetSelectedSlot(), 1);
    int minimum = 0, maximum = 0;
    // The minimum read here still holds after the typing, which changes the maximum alone; the
    // expected green display and the grab position further down rely on it.
    bar.GetWindow(minimum, maximum);
    EXPECT_TRUE(bar.GetDlgItem(CDlgPP_Multiplex::IDC_MIN_EDIT)->IsWindowVisible());
    answer = 4;
    CWnd* edit = bar.GetDlgItem(CDlgPP_Multiplex::IDC_MAX_EDIT);
    edit->SetWindowText(QStringLiteral("30x000"));
    EXPECT_EQ(edit->GetWindowText(), QStringLiteral("30000")) << "digits only";
    doubles.clock->Advance(700);
    EXPECT_EQ(calls.size(), 1u);
    doubles.clock->Advance(100);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].substr(0, 6), "add 12") << "the refused result is tried again";
    EXPECT_EQ(bar.GetResultIndex(), 4);
    edit->SetWindowText(QStringLiteral("20000"));
    doubles.clock->Advance(800);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], "replace 4") << "no further image is added";
    // The green byte follows the new window.
    CBaseDib display;
    // The window is applied to the bar's own copy of the slot's image. All three images are 64 x
    // 48, so pixel (5, 7) is the same in source, display and result.
    ASSERT_TRUE(oz::processing::MakeWindowDisplay(*bar.GetSlotImage(1), minimum, 20000, display));
    EXPECT_EQ(Bgr(last, 5, 7)[1], display.GetPixel(5, 7));

    // Dragging the minimum marker of a 16-bit image stays 800 below the maximum.
    const CRect scale = bar.GetScaleRect();
    // The press has to land on the marker's own position to grab it, so the position is computed
    // from the current minimum.
    const int xMin = oz::processing::ScaleX(minimum, 65536);
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(scale.left + xMin, scale.top + 5));
    // Position 250 stands for 250 x 256 = 64000, far above the maximum of 20000, so the limit and
    // not the mouse sets the minimum: 19200.
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(scale.left + 250, scale.top + 5));
    bar.GetWindow(minimum, maximum);
    EXPECT_EQ(minimum, 20000 - 800);
    EXPECT_EQ(calls.size(), 3u) << "the result waits for the moves to pause";
    // Releasing the button applies the window at once; the clock is not advanced before the next
    // check.
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(scale.left + 250, scale.top + 5));
    EXPECT_EQ(calls.back(), "replace 4");
    Shot("multiplex_bar.png");

    // Closing drops the result's index as well as the slots' images, so the bar is back at the -1
    // it had before a result was accepted.
    bar.SendMessage(WM_COMMAND, CDlgPP_Multiplex::IDC_CLOSE);
    EXPECT_EQ(bar.GetResultIndex(), -1);
    EXPECT_EQ(bar.GetSlotImage(0), nullptr);
}

TEST_F(MultiplexBar, BioluminescenceTextsAndColourImagesRefused)
{
    oz::test::CServiceDoubles doubles;
    Add(Depth::Bits24, 8, 8, 0);
    Add(Depth::Bits12, 40, 30, 0);
    Add(Depth::Bits8, 40, 30, 9);
    // Slot 0 is refused, which leaves the signal alone; hence the message is the only call and no
    // composite is added.
    Open(1, {0, 2});
    EXPECT_EQ(calls, (std::vector<std::string>{"message 571"})) << "a colour image leaves its slot empty";
    EXPECT_EQ(bar.GetSlotImage(0), nullptr);
    bar.SetImageIndex(0, 1);
    // Slot 1 is already filled, so the "y" passed for it does not replace its name or image; slot
    // 0 now loads image 1 and the composite can be built.
    bar.SetImages(QStringLiteral("x"), QStringLiteral("y"), QString());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "add 13 [Sample img1|Signal img2]");
    EXPECT_EQ(bar.GetSlotNames()[1], QStringLiteral("img2")) << "a filled slot keeps its image";
    bar.SelectSlot(1);
    EXPECT_TRUE(bar.GetDlgItem(CDlgPP_Multiplex::IDC_PSEUDO)->IsWindowVisible());
    bar.SelectSlot(0);
    // The pseudo-colour button belongs to the signal and goes away when the sample is selected.
    EXPECT_FALSE(bar.GetDlgItem(CDlgPP_Multiplex::IDC_PSEUDO)->IsWindowVisible());
    Shot("bioluminescence_bar.png");
}

TEST_F(MultiplexBar, PasteShiftsTheMarkerOntoTheSignalsBackground)
{
    oz::test::CServiceDoubles doubles;
    // A 12-bit marker on a background of 40 with a band of 3000, and a signal
    // on a background of 1000.
    std::vector<int> marker(40 * 30, 40), signal(40 * 30, 1000);
    // The band is 6 of the 225 pixels inside the source rectangle (5, 5, 20, 20), so 40 stays the
    // most frequent level there.
    for (int x = 8; x < 14; ++x)
        marker[size_t(11 * 40 + x)] = 3000;
    auto add = [this](const std::vector<int>& values) {
        auto image = std::make_unique<CBaseDib>();
        MakeImage(*image, Depth::Bits12, 40, 30, values);
        images.push_back(std::move(image));
    };
    add(marker);
    add(signal);
    // Mode 2 takes the marker in slot 0 and the blot signal in slot 2; slot 1 stays empty.
    Open(2, {0, -1, 1});
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "add 0 [|]") << "the signal's copy is added at once";
    EXPECT_EQ(calls[1], "current 0") << "the marker becomes current";
    EXPECT_EQ(bar.GetResultIndex(), 4);
    EXPECT_TRUE(bar.IsDlgButtonChecked(CDlgPP_Multiplex::IDC_INVERSE_MARKER)) << "neither image is inverted";
    EXPECT_EQ(bar.GetOffset(), 4096 - 1000 - 40 - 1);
    EXPECT_EQ(bar.GetDlgItem(CDlgPP_Multiplex::IDC_OFFSET)->GetWindowText(), QStringLiteral("3055"));

    // Unchecking the box (by its label) pastes at once with the plain rule.
    calls.clear();
    // The label's command toggles the box. With the plain rule the offset is the difference of the
    // backgrounds, 1000 - 40 = 960, where the inverse rule gave 3055.
    bar.SendMessage(WM_COMMAND, CDlgPP_Multiplex::IDC_INVERSE_MARKER_LABEL);
    EXPECT_EQ(bar.GetOffset(), 960);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "replace 4 (img1) img0 (5 5 20 20) 960");
    ASSERT_NE(bar.GetTarget(), nullptr);
    // Pixel (10, 11) lies in the band, so 3000 + 960 = 3960; at (6, 6) the marker's background
    // gives 40 + 960 = 1000.
    EXPECT_EQ(bar.GetTarget()->GetPixel(10, 11), 3960);
    EXPECT_EQ(bar.GetTarget()->GetPixel(6, 6), 1000) << "the marker's background meets the signal's";
    EXPECT_EQ(bar.GetTarget()->GetPixel(30, 25), 1000) << "outside the rectangle nothing changes";
    EXPECT_TRUE(bar.IsPasted());

    // A typed offset outside the slider's ends puts the nearer end back; one
    // inside pastes again from the unpasted signal.
    CWnd* edit = bar.GetDlgItem(CDlgPP_Multiplex::IDC_OFFSET);
    edit->SetWindowText(QStringLiteral("5000"));
    // The offset field waits 500 ms after typing, less than the 800 ms of the window fields. The
    // refused 5000 is replaced by the slider's upper end, 1000.
    doubles.clock->Advance(500);
    EXPECT_EQ(edit->GetWindowText(), QStringLiteral("1000"));
    edit->SetWindowText(QStringLiteral("100"));
    doubles.clock->Advance(500);
    // 3000 + 100: the offset is applied to the marker's own value, not on top of the 3960 pasted
    // before.
    EXPECT_EQ(bar.GetTarget()->GetPixel(10, 11), 3100);

    bar.SendMessage(WM_COMMAND, CDlgPP_Multiplex::IDC_UNDO);
    EXPECT_EQ(BlockBytes(*bar.GetTarget()), BlockBytes(*images[1])) << "undo gives the signal back bit for bit";
    EXPECT_EQ(BlockBytes(last), BlockBytes(*images[1])) << "and so does the result in the document";
    EXPECT_FALSE(bar.IsPasted());
    EXPECT_TRUE(bar.GetDlgItem(CDlgPP_Multiplex::IDC_PASTE)->IsWindowVisible());
    Shot("marker_paste_bar.png");
    int closed = 0;
    // The bar asks its owner to close through this callback, and the counter shows that cancelling
    // asks exactly once.
    bar.SetCloseRequest([&] { ++closed; });
    calls.clear();
    bar.SendMessage(WM_COMMAND, CDlgPP_Multiplex::IDC_CANCEL_BUTTON);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"current 4"})) << "cancel ends on the result";
}

TEST_F(MultiplexBar, InvertedSampleIsPreviewedThroughTheComplementOfItsPalette)
{
    oz::test::CServiceDoubles doubles;
    Add(Depth::Bits8, 40, 30, 0);
    Add(Depth::Bits8, 40, 30, 9);
    // Set before Open, because the bar copies the image and its flag while opening.
    images[0]->SetInverted(true);
    Open(1, {0, 1});
    const SlotPalette& palette = bar.GetSlotPalette(0);
    EXPECT_EQ(palette[0], 255) << "an inverted sample's palette runs from white to black";
    // The sample keeps its whole range: display value = grey level.
    for (auto [x, y] : {std::pair{0, 0}, {5, 7}, {20, 3}, {39, 29}}) {
        // At 8 bits with the whole range shown, the grey level itself indexes the palette. Level 0
        // has the palette byte 255 and so appears as 0 in the preview.
        const int v = images[0]->GetPixel(x, y);
        const auto bgr = Bgr(bar.GetPreview(0), x, y);
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(bgr[c], 255 - palette[3 * size_t(v) + c]) << x << "," << y;
    }
    // The signal's preview is not complemented.
    const int v = images[1]->GetPixel(6, 6);
    int low = 0, high = 0;
    // GetWindow reports the selected slot's window, so the signal has to be selected before its
    // ends are read.
    bar.SelectSlot(1);
    bar.GetWindow(low, high);
    const int d = Linear(v, low, high);
    EXPECT_EQ(Bgr(bar.GetPreview(1), 6, 6)[2], bar.GetSlotPalette(1)[3 * size_t(d) + 2]);
}

TEST_F(MultiplexBar, PasteRectanglesFollowTheSourceAreasAndAreDrawn)
{
    oz::test::CServiceDoubles doubles;
    std::vector<int> marker(40 * 30, 40), signal(80 * 60, 1000);
    auto add = [this](int w, int h, const std::vector<int>& values) {
        auto image = std::make_unique<CBaseDib>();
        MakeImage(*image, Depth::Bits12, w, h, values);
        images.push_back(std::move(image));
    };
    add(40, 30, marker);
    add(80, 60, signal);   // twice as wide: rectangles double
    Open(2, {0, -1, 1});
    // The signal is 80 pixels wide against the marker's 40, so the source rectangle (5, 5, 20, 20)
    // is doubled.
    EXPECT_EQ(Corners(bar.GetSecondaryArea(0)), (std::array<int, 4>{10, 10, 40, 40}));
    EXPECT_EQ(bar.GetSelectedSlot(), 0);

    // While the marker is selected, moving its area moves the paste rectangle.
    sourceRect = RECT{8, 6, 20, 20};
    bar.RefreshIfChanged(false);
    EXPECT_EQ(Corners(bar.GetSecondaryArea(0)), (std::array<int, 4>{16, 12, 40, 40}));

    // A typed offset is not undone by the view's refresh calls when nothing moved.
    bar.GetDlgItem(CDlgPP_Multiplex::IDC_OFFSET)->SetWindowText(QStringLiteral("500"));
    doubles.clock->Advance(500);
    bar.RefreshIfChanged(true);
    EXPECT_EQ(bar.GetOffset(), 500);

    // After a paste the blot signal is selected: the rectangle keeps its
    // corner and takes only the new size.
    bar.Paste();
    EXPECT_EQ(bar.GetSelectedSlot(), 2);
    // The new area of 20 x 10 doubles to 40 x 20. Added to the kept corner (16, 12) this gives 56
    // and 32; following the source would have moved the corner to (0, 0).
    sourceRect = RECT{0, 0, 20, 10};
    bar.RefreshIfChanged(false);
    EXPECT_EQ(Corners(bar.GetSecondaryArea(0)), (std::array<int, 4>{16, 12, 56, 32}));
    EXPECT_EQ(Corners(bar.GetSourceArea(0)), (std::array<int, 4>{0, 0, 20, 10}));

    // Selecting the marker's preview asks the view to show the marker, and
    // the rectangle follows again.
    calls.clear();
    const CRect preview = bar.GetPreviewRect(0);
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(preview.CenterPoint().x, preview.CenterPoint().y));
    EXPECT_EQ(calls, (std::vector<std::string>{"current 0"}));
    // With the marker selected again, corner and size both follow: (1, 1, 11, 11) doubles to (2,
    // 2, 22, 22).
    sourceRect = RECT{1, 1, 11, 11};
    bar.RefreshIfChanged(false);
    EXPECT_EQ(Corners(bar.GetSecondaryArea(0)), (std::array<int, 4>{2, 2, 22, 22}));

    // The marker's area is drawn in its preview, the paste rectangle in the
    // blot signal's, both in the first tracker colour; the previews are titled.
    const QImage shot = oz::test::CWindowDriver::Capture(&bar);
    const COLORREF tracker = oz::toolkit::SkinColour(628);
    // A zero would mean black, which other dark pixels of the picture could match as well.
    ASSERT_NE(tracker, COLORREF(0));
    const CRect marker0 = bar.GetPreviewRect(0), signal0 = bar.GetPreviewRect(2);
    // A COLORREF keeps red in its lowest byte, while the captured pixel is compared as red, green,
    // blue from the top, so the bytes are reordered.
    auto rgb = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
    // The point lies on the left edge, between the corners: x is 1 of 40 and y is 6 of 30, within
    // the area's rows 1 to 11. The next check does the same for the paste rectangle with 2 of 80
    // and 12 of 60.
    EXPECT_EQ(oz::test::PixelAt(shot, marker0.left + marker0.Width() * 1 / 40, marker0.top + marker0.Height() * 6 / 30),
              rgb(tracker));
    EXPECT_EQ(oz::test::PixelAt(shot, signal0.left + signal0.Width() * 2 / 80, signal0.top + signal0.Height() * 12 / 60),
              rgb(tracker));
    Shot("marker_paste_areas.png");

    // OK after a paste writes the audit action naming source and target.
    bar.Paste();
    bar.SendMessage(WM_COMMAND, CDlgPP_Multiplex::IDC_CLOSE);
    EXPECT_EQ(lastRecord.auditAction, 133);
    EXPECT_EQ(lastRecord.first, QStringLiteral("Source img0"));
    EXPECT_EQ(lastRecord.second, QStringLiteral("Target img1"));
    EXPECT_EQ(bar.GetResultIndex(), -1) << "the panel lets its images go";
}

TEST_F(MultiplexBar, DefaultWearsTheProgramsButtonFace)
{
    oz::test::CServiceDoubles doubles;
    Add(Depth::Bits8, 40, 30, 0);
    Open(0, {0});
    bar.SelectSlot(0);
    // The cast gives null when the control is not a CButtonST, and the assertion then stops the
    // test before the pointer is used.
    auto* button = dynamic_cast<CButtonST*>(bar.GetDlgItem(CDlgPP_Multiplex::IDC_DEFAULT));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsWindowVisible());
    EXPECT_TRUE(button->IsCaptionOverFace());
    EXPECT_TRUE(button->IsNoBorder());
    EXPECT_EQ(button->GetColor(CButtonST::BTNST_COLOR_FG_OUT), oz::toolkit::SkinColour(159));
    Shot("multiplex_default_button.png");
}

TEST_F(MultiplexBar, AMovedAreaTakesOverAPendingTypedOffsetAndLendsItsShifts)
{
    oz::test::CServiceDoubles doubles;
    std::vector<int> marker(40 * 30, 40), signal(80 * 60, 1000);
    for (auto [w, h, values] : {std::tuple{40, 30, &marker}, {80, 60, &signal}}) {
        auto image = std::make_unique<CBaseDib>();
        MakeImage(*image, Depth::Bits12, w, h, *values);
        images.push_back(std::move(image));
    }
    Open(2, {0, -1, 1});
    // Once something is pasted, a newly typed offset would normally paste again, which is what the
    // steps below hold back once and then allow.
    bar.Paste();
    auto pastes = [this] {
        // Counts the calls that begin with "replace", the form in which a paste reaches the
        // document.
        return std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("replace", 0) == 0; });
    };
    CWnd* edit = bar.GetDlgItem(CDlgPP_Multiplex::IDC_OFFSET);

    // The marker's area moves (with shifted edges) while an offset is being
    // typed: the offset measured again stands and nothing is pasted again.
    calls.clear();
    // Typing starts the 500 ms wait, and the area moves before it runs out, so the typed 100 and
    // the newly measured offset compete.
    edit->SetWindowText(QStringLiteral("100"));
    sourceRect = RECT{8, 6, 20, 20};
    sourceShifts = {3, -2};
    bar.RefreshIfChanged(false);
    EXPECT_TRUE(bar.IsRepasteSuppressed());
    // Read before the wait ends, to show that the pending 100 does not overwrite it afterwards.
    const int measured = bar.GetOffset();
    doubles.clock->Advance(500);
    EXPECT_EQ(pastes(), 0);
    EXPECT_EQ(bar.GetOffset(), measured);
    // The suppression is used up by the one pending wait; left set, it would swallow the next
    // typed offset too.
    EXPECT_FALSE(bar.IsRepasteSuppressed());
    // The width ratio is 80 / 40 = 2, so the top shift 3 becomes 6 and the bottom shift -2 becomes
    // -4.
    EXPECT_EQ(bar.GetSecondaryOffsets(0), (std::array<int, 2>{6, -4})) << "the shifts scale with the width ratio";

    // The marker's area and the paste rectangle are drawn with their shifts:
    // the top edge starts right of the rectangle's corner, the bottom edge
    // left of it.
    {
        const QImage shot = oz::test::CWindowDriver::Capture(&bar);
        const COLORREF c = oz::toolkit::SkinColour(628);
        const uint32_t tracker = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
        struct SArea
        {
            int slot, width, height;
            RECT rect;
            std::array<int, 2> shifts;
        };
        // Each rectangle is paired with the size of the image it lies in, so that x and y can turn
        // image coordinates into preview pixels: the marker's area in 40 x 30, the paste rectangle
        // in 80 x 60.
        for (const SArea& a : {SArea{0, 40, 30, bar.GetSourceArea(0), {3, -2}},
                               SArea{2, 80, 60, bar.GetSecondaryArea(0), bar.GetSecondaryOffsets(0)}}) {
            SCOPED_TRACE(a.slot);
            const CRect r = bar.GetPreviewRect(a.slot);
            auto x = [&](int v) { return r.left + int(int64_t(v) * r.Width() / a.width); };
            auto y = [&](int v) { return r.top + int(int64_t(v) * r.Height() / a.height); };
            // The bottom is exclusive, so the last drawn row lies one pixel above it; the right
            // end is treated alike.
            const int top = y(a.rect.top), bottom = y(a.rect.bottom) - 1;
            EXPECT_EQ(oz::test::PixelAt(shot, x(a.rect.left + a.shifts[0]), top), tracker);
            EXPECT_NE(oz::test::PixelAt(shot, x(a.rect.left), top), tracker) << "no corner where the edge is shifted";
            EXPECT_EQ(oz::test::PixelAt(shot, x(a.rect.left + a.shifts[1]), bottom), tracker);
            EXPECT_EQ(oz::test::PixelAt(shot, x(a.rect.right + a.shifts[0]) - 1, top), tracker);
        }
        Shot("marker_paste_shifted_areas.png");
    }

    // The next typed offset pastes again.
    edit->SetWindowText(QStringLiteral("200"));
    doubles.clock->Advance(500);
    EXPECT_EQ(pastes(), 1);
    EXPECT_EQ(bar.GetOffset(), 200);
}
