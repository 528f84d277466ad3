// The rules of the protocol editor's pages that need no window: combo
// mappings, exposure times, palettes, gamma, the general page's tables and
// the programmed series file.
#include "acquisition/protocols/editor/ExposureTimes.h"
#include "acquisition/protocols/editor/PageRules.h"
#include "acquisition/protocols/editor/ProgrammedSeries.h"
#include "acquisition/protocols/editor/ProtocolCombos.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using oz::protocols::SLightingCabinet;
using oz::protocols::STimeFields;

// The two directions are not exact inverses: several codes can share a position, and a position
// gives back a single code. Reading a protocol into the combo and out again can therefore change
// its code.
TEST(ProtocolCombos, SensitivityBothWaysByCameraType)
{
    struct Row { int32_t code; int type12; int other; };
    // Columns are the code, its position with camera type 12 and its position otherwise. Code 4
    // has no position in either list, and code 6 has one with type 12 only. Without type 12, codes
    // 0 and 1 share position 0, and 2 and 3 share position 1.
    const Row rows[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 1}, {3, 3, 1}, {4, -1, -1}, {5, 4, 2}, {6, 5, -1}, {7, -1, -1}, {-1, -1, -1}};
    for (const Row& r : rows) {
        EXPECT_EQ(oz::protocols::SensitivityPosition(r.code, true), r.type12) << r.code;
        EXPECT_EQ(oz::protocols::SensitivityPosition(r.code, false), r.other) << r.code;
    }
    // Position 4 gives 5, because code 4 is skipped.
    const int32_t back12[] = {0, 1, 2, 3, 5, 6};
    for (int p = 0; p < 6; ++p) {
        // 99 is not a valid code, so a call that returned true without setting the result would be
        // caught.
        int32_t code = 99;
        EXPECT_TRUE(oz::protocols::SensitivityFromPosition(p, true, code));
        EXPECT_EQ(code, back12[p]);
    }
    // Where two codes share a position one of them wins: position 0 gives 0 and position 1 gives
    // 3, so code 1 comes back as 0 and code 2 as 3.
    const int32_t backOther[] = {0, 3, 5};
    for (int p = 0; p < 3; ++p) {
        int32_t code = 99;
        EXPECT_TRUE(oz::protocols::SensitivityFromPosition(p, false, code));
        EXPECT_EQ(code, backOther[p]);
    }
    // The refused positions are -1 and the first one past the end of each list: 3 without type 12
    // and 6 with it. A refusal must leave the caller's value alone.
    int32_t untouched = 42;
    EXPECT_FALSE(oz::protocols::SensitivityFromPosition(3, false, untouched));
    EXPECT_FALSE(oz::protocols::SensitivityFromPosition(-1, true, untouched));
    EXPECT_FALSE(oz::protocols::SensitivityFromPosition(6, true, untouched));
    EXPECT_EQ(untouched, 42);
}

TEST(ProtocolCombos, LightingPositionsOverCabinets)
{
    // L: lighting control, E: UV epi lights, T: light table.
    const SLightingCabinet none{};
    const SLightingCabinet LE{true, true, false, false, false};
    const SLightingCabinet LET{true, true, true, false, false};
    const SLightingCabinet L{true, false, false, false, false};
    const SLightingCabinet E{false, true, false, false, false};
    const SLightingCabinet ET{false, true, true, false, false};
    const SLightingCabinet fw28{true, true, false, true, false};
    // Differs from fw28 in the last flag alone.
    const SLightingCabinet fw28late{true, true, false, true, true};
    struct Row { int32_t code; SLightingCabinet cab; int expected; };
    // A position depends on which entries the cabinet offers. Code 4 sits at 3 with lighting
    // control and UV epi, at 4 once a light table is added, at 0 with lighting control alone and
    // at 5 with UV epi alone. A result of -1 means that nothing is selected, as for code 14.
    const Row rows[] = {
        {0, LE, 0},   {1, LE, 3},    {12, LE, 3},  {13, fw28, 2}, {1, fw28late, 3}, {2, none, 1},  {3, none, 2},
        {4, LE, 3},   {4, LET, 4},   {4, L, 0},    {4, E, 5},     {4, none, 0},      {5, LE, 4},   {5, LET, 5},
        {5, L, 0},    {5, E, 4},     {5, none, 0}, {6, E, 5},     {6, ET, 6},        {6, none, 3}, {6, L, 3},
        {7, LE, 6},   {7, L, 4},     {8, LET, 8},  {8, L, 5},     {9, E, 6},         {9, L, 4},    {10, E, 3},
        {10, LE, 9},  {10, none, 9}, {11, LE, -1}, {11, E, 7},    {11, none, 5},     {14, LE, -1}, {-3, LE, -1},
        // Without lighting control 7, 8, 12 and 13 are shown like 6.
        {7, E, 5},    {8, none, 3},  {12, ET, 6},  {13, none, 3},
    };
    // The flags are printed because the same code appears in several rows, and the code alone
    // would not tell which cabinet failed.
    for (const Row& r : rows)
        EXPECT_EQ(oz::protocols::LightingPosition(r.code, r.cab, 10), r.expected)
            << "code " << r.code << " L" << r.cab.lightingControl << " E" << r.cab.uvEpi << " T" << r.cab.lightTable;
}

TEST(ExposureTimes, SerialRowsSplitAndReadBack)
{
    // The last field holds milliseconds without type 12 and tenths of a second with it. Without
    // type 12, times are cut to 40 ms steps and capped at 59 s 960: 125 becomes 120, and 61000
    // becomes 59 s 960. With type 12, 125400 splits into 2 min, 5 s and 4 tenths. The zero flag
    // decides whether 50 ms may show as 0 or is raised to one tenth.
    struct Row { int32_t ms; bool zero; bool type12; STimeFields fields; };
    const Row rows[] = {
        {125, false, false, {0, 0, 120}},    {60000, false, false, {0, 59, 960}}, {61000, true, false, {0, 59, 960}},
        {0, false, false, {0, 0, 0}},        {0, true, false, {0, 0, 0}},         {250, false, true, {0, 0, 2}},
        {50, true, true, {0, 0, 0}},         {50, false, true, {0, 0, 1}},        {125400, true, true, {2, 5, 4}},
        {1480, true, false, {0, 1, 480}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(oz::protocols::SplitSerialTime(r.ms, r.zero, r.type12), r.fields) << r.ms << " type12 " << r.type12;

    // The programmed series shows its times as kept (a typed time off the
    // 40 ms steps is not cut down), within the same bounds.
    const Row series[] = {
        {125, false, false, {0, 0, 125}}, {1500, false, false, {0, 1, 500}}, {3500, true, false, {0, 3, 500}},
        {0, true, false, {0, 0, 0}},      {61000, true, false, {0, 59, 960}}, {250, false, true, {0, 0, 2}},
    };
    // Here 125 stays 125, where the serial split gives 120. The cap of 59 s 960 and the tenths for
    // type 12 are the same in both.
    for (const Row& r : series)
        EXPECT_EQ(oz::protocols::SplitSeriesTime(r.ms, r.zero, r.type12), r.fields) << r.ms << " type12 " << r.type12;

    // A spin press up from 480 reaches 520; down from 480 gives 479, kept to tens (the commit rounds it to 440).
    EXPECT_EQ(oz::protocols::ReadSerialTime({0, 0, 481}, false, true), 520);
    EXPECT_EQ(oz::protocols::ReadSerialTime({0, 0, 479}, false, true), 470);
    // 79 is what a press down from 80 leaves. It goes to the lowest step of 40, not to 70 as
    // cutting to tens would give.
    EXPECT_EQ(oz::protocols::ReadSerialTime({0, 0, 79}, false, true), 40);
    // With the last flag off, 481 is just cut to tens and does not jump up a step.
    EXPECT_EQ(oz::protocols::ReadSerialTime({0, 0, 481}, false, false), 480);
    // With type 12 the fields add up as 60000 + 2000 + 3 * 100 = 62300.
    EXPECT_EQ(oz::protocols::ReadSerialTime({1, 2, 3}, true, true), 62300);
    EXPECT_EQ(oz::protocols::ReadSeriesTime({0, 0, 481}, false, true), 520);
    // The series keeps the typed 125 to the millisecond, but 79 below still drops to 40.
    EXPECT_EQ(oz::protocols::ReadSeriesTime({0, 0, 125}, false, false), 125);
    EXPECT_EQ(oz::protocols::ReadSeriesTime({0, 0, 79}, false, false), 40);
    // Two minutes, one second and four tenths: 120000 + 1000 + 400.
    EXPECT_EQ(oz::protocols::ReadSeriesTime({2, 1, 4}, true, false), 121400);
}

// The limits follow from the whole context and not from one field, so the contexts below differ in
// a few values each and are run through the same calls.
TEST(ExposureTimes, ManualExposureBoundsAndLabels)
{
    using oz::protocols::SExposureContext;
    const SExposureContext seconds{false, 0, 0, 0};
    const SExposureContext minutesBinned{false, 0, 1, 2};
    const SExposureContext minutes12{true, 0, 1, 0};
    const SExposureContext minutes12Binned{true, 0, 1, 5};
    const SExposureContext chemi{true, 1, 1, 5};
    EXPECT_EQ(oz::protocols::ClampLongExposure(7000, seconds), 7000);
    // The last context value sets the limit here: 2 brings 7000 down to 1500, while 3 in the next
    // line allows 6000. The first context lets 7000 through.
    EXPECT_EQ(oz::protocols::ClampLongExposure(7000, minutesBinned), 1500);
    EXPECT_EQ(oz::protocols::ClampLongExposure(7000, {false, 0, 1, 3}), 6000);
    // With the first flag on the limit is 240000, or 60000 when the last value is 5. Setting the
    // second value to 1, as chemi does, lets 300000 through despite that same 5.
    EXPECT_EQ(oz::protocols::ClampLongExposure(300000, minutes12), 240000);
    EXPECT_EQ(oz::protocols::ClampLongExposure(300000, minutes12Binned), 60000);
    EXPECT_EQ(oz::protocols::ClampLongExposure(300000, chemi), 300000);

    // Manual times are kept between 100 ms and 7200000 ms, which is 120 minutes; 7260000 is one
    // minute too long. The shorter limit of a context still applies, so 90000 comes down to 60000.
    EXPECT_EQ(oz::protocols::BoundManualTime(0, chemi), 100);
    EXPECT_EQ(oz::protocols::BoundManualTime(7260000, chemi), 7200000);
    EXPECT_EQ(oz::protocols::BoundManualTime(90000, minutes12Binned), 60000);
    // There is no hours field, so two hours read as 120 minutes.
    EXPECT_EQ(oz::protocols::SplitManualTime(7200000), (STimeFields{120, 0, 0}));
    EXPECT_EQ(oz::protocols::SplitManualTime(100), (STimeFields{0, 0, 1}));
    // A time below one tenth shows as one tenth, not as zero.
    EXPECT_EQ(oz::protocols::SplitManualTime(40), (STimeFields{0, 0, 1}));
    // 61250 is 1 min, 1 s and 2 tenths; the remaining 50 ms are dropped.
    EXPECT_EQ(oz::protocols::SplitManualTime(61250), (STimeFields{1, 1, 2}));

    EXPECT_TRUE(oz::protocols::UsesExposureSlider(seconds));
    EXPECT_FALSE(oz::protocols::UsesExposureSlider(minutes12));
    EXPECT_FALSE(oz::protocols::UsesExposureSlider(chemi));

    const QString f288 = QStringLiteral("%02d sec %03d msec");
    const QString f286 = QStringLiteral("%d min %d.%d sec ");
    // A slider position counts 40 ms steps: 25 is 25 * 40 = 1000 ms. Position 0 would be zero and
    // shows the shortest time of 40 ms instead.
    EXPECT_EQ(oz::protocols::SliderLabelText(0, f288, f286), QStringLiteral("00 sec 040 msec"));
    EXPECT_EQ(oz::protocols::SliderLabelText(25, f288, f286), QStringLiteral("01 sec 000 msec"));
    // 1475 * 40 = 59000 ms, a time long enough to switch from the first format to the one with
    // minutes.
    EXPECT_EQ(oz::protocols::SliderLabelText(1475, f288, f286), QStringLiteral("0 min 59.0 sec "));
    EXPECT_EQ(oz::protocols::TimeLabelText(61250, f286), QStringLiteral("1 min 1.2 sec "));
}

TEST(ExposureTimes, TestTimeCountAndSeries)
{
    int32_t ms = -1;
    EXPECT_TRUE(oz::protocols::ParseTestTime(QStringLiteral("2.55"), false, ms));
    // 2550 is cut down to whole tenths of a second, so 2500 is expected.
    EXPECT_EQ(ms, 2550 / 100 * 100);
    EXPECT_TRUE(oz::protocols::ParseTestTime(QStringLiteral("0.07"), true, ms));
    // With the flag on, times go to 40 ms steps: 70 goes up to 80, while 60, half way between 40
    // and 80, goes down to 40.
    EXPECT_EQ(ms, 80);
    EXPECT_TRUE(oz::protocols::ParseTestTime(QStringLiteral("0.06"), true, ms));
    EXPECT_EQ(ms, 40);
    // A leading blank is accepted.
    EXPECT_TRUE(oz::protocols::ParseTestTime(QStringLiteral(" 1"), false, ms));
    EXPECT_EQ(ms, 1000);
    // A decimal comma and a minus sign are both refused, and the 7 shows that a refusal does not
    // touch the result.
    ms = 7;
    EXPECT_FALSE(oz::protocols::ParseTestTime(QStringLiteral("1,5"), false, ms));
    EXPECT_FALSE(oz::protocols::ParseTestTime(QStringLiteral("-1"), false, ms));
    EXPECT_EQ(ms, 7);
    // With the flag on one decimal is written, otherwise three.
    EXPECT_EQ(oz::protocols::FormatTestTime(2500, true), QStringLiteral("2.5"));
    EXPECT_EQ(oz::protocols::FormatTestTime(2480, false), QStringLiteral("2.480"));

    // An image count is kept within 1 to 99.
    EXPECT_EQ(oz::protocols::BoundImageCount(0), 1);
    EXPECT_EQ(oz::protocols::BoundImageCount(150), 99);
    EXPECT_EQ(oz::protocols::BoundImageCount(42), 42);
    std::vector<int32_t> times{100, 200, 300};
    // Growing repeats the last time, so the new images get 300. Shrinking below drops times from
    // the end.
    oz::protocols::ResizeSeries(times, 5);
    EXPECT_EQ(times, (std::vector<int32_t>{100, 200, 300, 300, 300}));
    oz::protocols::ResizeSeries(times, 2);
    EXPECT_EQ(times, (std::vector<int32_t>{100, 200}));
    std::vector<int32_t> empty;
    // An empty series has no last time to repeat and is filled with zeros.
    oz::protocols::ResizeSeries(empty, 2);
    EXPECT_EQ(empty, (std::vector<int32_t>{0, 0}));
}

TEST(DisplayRules, PresetPalettesAreByteExact)
{
    struct Ramp { int32_t kind; int first[3]; int second[3]; };
    // The first colour belongs to index 255 and the second to index 0. Kind 5 is left out because
    // it has no preset, as the refusal further down shows.
    const Ramp ramps[] = {
        {0, {255, 255, 255}, {0, 0, 0}},  {1, {0, 0, 0}, {255, 255, 255}},   {2, {255, 63, 0}, {0, 0, 0}},
        {3, {127, 255, 0}, {0, 0, 0}},    {4, {255, 255, 255}, {65, 5, 250}}, {6, {255, 255, 42}, {0, 0, 0}},
        {7, {51, 51, 255}, {0, 0, 0}},
    };
    for (const Ramp& r : ramps) {
        std::array<SPaletteEntry, 256> palette{};
        // A marker value, to show that building a palette fills the three colours and leaves the
        // reserved byte alone.
        for (auto& e : palette)
            e.reserved = 7;
        ASSERT_TRUE(oz::protocols::BuildPresetPalette(r.kind, palette));
        for (int i = 0; i < 256; ++i) {
            // The weights k and 256 - k add up to 256. At index 255, k is 0 and the first colour
            // comes out exactly; at index 0, k is 255 and 1/256 of the first colour is still mixed
            // in. The integer division cuts off the rest, so the order of the operations matters
            // for exact bytes.
            const int k = 255 - i;
            const SPaletteEntry& e = palette[size_t(i)];
            EXPECT_EQ(e.red, (k * r.second[0] + (256 - k) * r.first[0]) / 256) << r.kind << " " << i;
            EXPECT_EQ(e.green, (k * r.second[1] + (256 - k) * r.first[1]) / 256) << r.kind << " " << i;
            EXPECT_EQ(e.blue, (k * r.second[2] + (256 - k) * r.first[2]) / 256) << r.kind << " " << i;
            EXPECT_EQ(e.reserved, 7);
        }
    }
    // Kind 0 runs from black to (nearly) white; kind 4 from blue to white.
    std::array<SPaletteEntry, 256> grey{};
    oz::protocols::BuildPresetPalette(0, grey);
    EXPECT_EQ(grey[0], (SPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(grey[255], (SPaletteEntry{255, 255, 255, 0}));
    // k is 127 here, so the value is 129 * 255 / 256 = 128 after the cut.
    EXPECT_EQ(grey[128], (SPaletteEntry{128, 128, 128, 0}));
    std::array<SPaletteEntry, 256> coomassie{};
    oz::protocols::BuildPresetPalette(4, coomassie);
    // The entry lists blue first, then green and red: the second colour of kind 4 is red 65, green
    // 5, blue 250.
    EXPECT_EQ(coomassie[0], (SPaletteEntry{250, 5, 65, 0}));
    std::array<SPaletteEntry, 256> untouched{};
    // The refusal must leave the palette as it was, which the entry checked next confirms.
    EXPECT_FALSE(oz::protocols::BuildPresetPalette(5, untouched));
    EXPECT_EQ(untouched[10], SPaletteEntry{});

    // Positions do not match kinds throughout: kind 5 comes first at position 0, and kind 7 sits
    // at 6. Kind 8 and position 7 are outside the list and give -1.
    EXPECT_EQ(oz::protocols::PalettePositionOfKind(1), 1);
    EXPECT_EQ(oz::protocols::PalettePositionOfKind(5), 0);
    EXPECT_EQ(oz::protocols::PalettePositionOfKind(7), 6);
    EXPECT_EQ(oz::protocols::PalettePositionOfKind(8), -1);
    EXPECT_EQ(oz::protocols::PaletteKindAtPosition(0), 5);
    EXPECT_EQ(oz::protocols::PaletteKindAtPosition(7), -1);
}

TEST(DisplayRules, GammaTyped)
{
    struct Row { const char* text; double current; bool store; double value; bool rewrite; };
    // Store says whether the typed value goes into the protocol, and rewrite whether the field's
    // text is replaced. "1." does neither, so typing can go on after the point. "1.005" is not
    // stored but is rewritten, and "0.100" equals the current 0.1, so it needs only a tidier text.
    const Row rows[] = {
        {"0", 1.0, true, 0.0, true},      {"7", 1.0, true, 7.0, true},       {"1.", 1.0, false, 1.0, false},
        {"1.005", 1.0, false, 1.0, true}, {"100", 1.0, true, 1.0 * 100, true}, {"1.5", 1.0, true, 1.5, true},
        {"abc", 1.0, false, 0.0, true},   {"0.100", 0.1, false, 0.1, true},    {"01", 1.0, false, 1.0, false},
    };
    for (const Row& r : rows) {
        const auto edit = oz::protocols::ParseGammaText(QString::fromLatin1(r.text), r.current);
        EXPECT_EQ(edit.store, r.store) << r.text;
        EXPECT_EQ(edit.rewrite, r.rewrite) << r.text;
        // The value column counts only for rows that store.
        if (edit.store) {
            EXPECT_NEAR(edit.value, r.value, 1e-9) << r.text;
        }
    }
    // The protocol clamps what the page stores.
    CAcqProtocol protocol;
    // The parser passes 0 and 7 through unchanged. The limits of 0.05 and 5.00 belong to SetGamma,
    // so the page has to read the value back to show what was kept.
    protocol.SetGamma(oz::protocols::ParseGammaText(QStringLiteral("0"), 1.0).value);
    EXPECT_EQ(oz::protocols::FormatGamma(protocol.GetGamma()), QStringLiteral("0.05"));
    protocol.SetGamma(oz::protocols::ParseGammaText(QStringLiteral("7"), 1.0).value);
    EXPECT_EQ(oz::protocols::FormatGamma(protocol.GetGamma()), QStringLiteral("5.00"));
}

TEST(GeneralRules, TablesAndPrefix)
{
    // File format codes in the order of their combo positions. Code 5 is not offered, and position
    // 5 is one past the end, so both give -1.
    const int formats[] = {12, 0, 3, 8, 11};
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(oz::protocols::FileFormatAtPosition(p), formats[p]);
        EXPECT_EQ(oz::protocols::FileFormatPosition(formats[p]), p);
    }
    EXPECT_EQ(oz::protocols::FileFormatPosition(5), -1);
    EXPECT_EQ(oz::protocols::FileFormatAtPosition(5), -1);

    // With 1 as the second argument there are two positions, which give codes 2 and 4. Code 0
    // shows at position 0 but is read back as 2.
    EXPECT_EQ(oz::protocols::BitDepthPosition(0, 1), 0);
    EXPECT_EQ(oz::protocols::BitDepthPosition(4, 1), 1);
    EXPECT_EQ(oz::protocols::BitDepthAtPosition(0, 1), 2);
    EXPECT_EQ(oz::protocols::BitDepthAtPosition(1, 1), 4);
    // With 12 there are three positions. Codes 1 and 2 share the middle one, which is read back as
    // 2, and code 3 has none.
    const int toPosition[] = {0, 1, 1, -1, 2};
    for (int code = 0; code < 5; ++code)
        EXPECT_EQ(oz::protocols::BitDepthPosition(code, 12), toPosition[code]) << code;
    EXPECT_EQ(oz::protocols::BitDepthAtPosition(1, 12), 2);
    EXPECT_EQ(oz::protocols::BitDepthAtPosition(2, 12), 4);
    EXPECT_EQ(oz::protocols::BitDepthAtPosition(3, 12), -1);

    EXPECT_EQ(oz::protocols::CleanImagePrefix(QStringLiteral("a:b")), QStringLiteral("ab"));
    // Separators, wildcards, quotes and the other characters that Windows forbids in file names
    // are removed, and the letters around them close up.
    EXPECT_EQ(oz::protocols::CleanImagePrefix(QStringLiteral("g/e\\l*?\"<>|s")), QStringLiteral("gels"));

    int32_t preset = 0;
    ASSERT_TRUE(oz::protocols::FocusPresetForPosition(5000, 1234, 0, 10000, preset));
    // 5000 - 1234 = 3766, cut to tens as 3760. Subtracting that preset from 5000 gives 1240,
    // within ten of the wanted 1234.
    EXPECT_EQ(preset, 3760);
    EXPECT_EQ(5000 - preset, 1240);
    ASSERT_TRUE(oz::protocols::FocusPresetForPosition(100, 1234, 0, 10000, preset));
    // 100 - 1234 = -1134 becomes -1130: the cut goes towards zero, and a preset may be negative.
    EXPECT_EQ(preset, -1130);
    preset = 77;
    // The wanted position 12000 lies outside 0 to 10000, so the call fails and the preset keeps
    // its 77.
    EXPECT_FALSE(oz::protocols::FocusPresetForPosition(5000, 12000, 0, 10000, preset));
    EXPECT_EQ(preset, 77);
    EXPECT_EQ(oz::protocols::BoundZoomPreset(150), 100);
    EXPECT_EQ(oz::protocols::BoundZoomPreset(-5), 0);

    EXPECT_EQ(oz::protocols::UvActivationItemOfTime(45000), 0);
    EXPECT_EQ(oz::protocols::UvActivationItemOfTime(150000), 3);
    // Item 0 has no time of its own and gives -1, so the 45000 that maps to it does not come back.
    EXPECT_EQ(oz::protocols::UvActivationTimeOfItem(0), -1);
    // Titles of up to 25 characters stay whole. A longer one keeps 22 and gets three dots, which
    // makes 25 again.
    EXPECT_EQ(oz::protocols::BarTitleName(QString(26, QLatin1Char('n'))), QString(22, QLatin1Char('n')) + "...");
    EXPECT_EQ(oz::protocols::BarTitleName(QString(25, QLatin1Char('n'))), QString(25, QLatin1Char('n')));
}

namespace {

// The ".Vpm" form of a series, built by hand.
QByteArray VpmBytes(int32_t version, int32_t count, std::vector<int32_t> exposures, std::vector<int32_t> waits,
                    int32_t mode)
{
    QByteArray b;
    // Writes the integer as it lies in memory, so the expected bytes follow the byte order of the
    // machine running the test.
    auto put32 = [&](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto putArray = [&](const std::vector<int32_t>& a) {
        // An array carries its own 16-bit length, apart from the 32-bit image count. The tests can
        // therefore build files in which the two disagree.
        const uint16_t n = uint16_t(a.size());
        b.append(reinterpret_cast<const char*>(&n), 2);
        for (int32_t v : a)
            put32(v);
    };
    put32(version);
    put32(count);
    putArray(exposures);
    putArray(waits);
    put32(mode);
    return b;
}

// Turns the exception of a failed read into false, so a caller can go on to compare the series.
// Exceptions of other types pass through and fail the test.
bool ReadVpm(const QByteArray& bytes, SProgrammedSeries& series)
{
    CMemFile mem(bytes);
    try {
        CArchive ar(&mem, CArchive::load);
        series.Serialize(ar);
        return true;
    } catch (const CException&) {
        return false;
    }
}

} // namespace

TEST(ProgrammedSeriesFile, WritesTheFormByteForByteAndReadsOlderAndNewerVersions)
{
    SProgrammedSeries series;
    series.imageCount = 3;
    series.exposureTimes = {100, 2000, 59960};
    series.waitTimes = {0, 500, 1000};
    series.mode = 2;
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    series.Serialize(ar);
    // The archive buffers its output, so it has to be closed before the memory file's bytes are
    // compared.
    ar.Close();
    EXPECT_EQ(mem.Data(), VpmBytes(1, 3, {100, 2000, 59960}, {0, 500, 1000}, 2));

    SProgrammedSeries read;
    // The same fields under version number 2 must load to an equal series, although 1 is the
    // version written.
    ASSERT_TRUE(ReadVpm(VpmBytes(2, 3, {100, 2000, 59960}, {0, 500, 1000}, 2), read));
    EXPECT_EQ(read, series);
}

TEST(ProgrammedSeriesFile, RefusesDamagedFilesWholeAndSavesSafely)
{
    SProgrammedSeries series;
    series.imageCount = 2;
    series.exposureTimes = {300, 400};
    series.waitTimes = {10, 20};
    const SProgrammedSeries before = series;
    // Its times and mode differ from those in the series, so a read that stored fields before
    // finding the damage would show up in the comparison.
    const QByteArray good = VpmBytes(1, 2, {1, 2}, {3, 4}, 1);
    const QByteArray damaged[] = {
        good.left(good.size() - 1),                           // cut short
        VpmBytes(1, 0, {1}, {1}, 1),                          // no image
        VpmBytes(1, 100, {1}, {1}, 1),                        // too many images
        VpmBytes(1, 2, std::vector<int32_t>(100, 5), {1}, 1), // too long an array
        VpmBytes(1, 2, {1, -5}, {1, 2}, 1),                   // negative time
        VpmBytes(1, 2, {1, 2}, {1, 2}, 3),                    // unknown mode
        QByteArray::fromHex("01000000020000000100ffff"),      // count beyond the file
    };
    for (const QByteArray& bytes : damaged) {
        EXPECT_FALSE(ReadVpm(bytes, series)) << bytes.toHex().constData();
        EXPECT_EQ(series, before);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("series.Vpm"));
    {
        // The inner block closes the file, so its bytes are on disk before the load opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged[0]);
    }
    QString error;
    EXPECT_FALSE(series.LoadFromFile(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(series, before);
    EXPECT_FALSE(series.LoadFromFile(dir.filePath(QStringLiteral("missing.Vpm")), &error));

    // Saves over the damaged file still at this path, so the load that follows also proves that
    // the old content was replaced.
    ASSERT_TRUE(series.SaveToFile(path, &error));
    SProgrammedSeries back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back, series);

    // A folder that refuses writing keeps the file as it was.
    const QByteArray saved = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Whether this stops the save depends on the system and the user: root, for one, may still
    // write. The result is therefore kept, and the file is checked only when the save failed.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    SProgrammedSeries other = series;
    other.imageCount = 1;
    const bool written = other.SaveToFile(path, &error);
    // Permissions come back before the checks, because a failed ASSERT returns at once and the
    // temporary folder could then not be removed.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!written) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), saved);
    }
}
