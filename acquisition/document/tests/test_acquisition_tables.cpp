// The fixed rules of an acquisition: command gate, camera codes of a
// protocol, sensor regions, lighting levels and epi values, dark-reference
// weights, vignetting codes and the acquisition record's codes.
#include "acquisition/document/AcquisitionTables.h"

#include <gtest/gtest.h>

using namespace oz::acq;

TEST(AcquisitionTables, GateActsOnlyWhenStoppedOnItsOwnCodeOrTheAlwaysCodes)
{
    // Rows: mode, then whether codes 0..8 act.
    struct Row {
        int mode;
        bool acts[9];
    };
    const Row rows[] = {
        {5, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {0, {1, 0, 0, 0, 0, 0, 1, 1, 1}},   // code 1 while live is ignored
        {1, {0, 1, 0, 0, 1, 0, 1, 1, 1}},   // code 4 ends a running exposure
        {2, {0, 0, 1, 0, 0, 0, 1, 1, 1}},
        {3, {0, 0, 0, 1, 0, 0, 1, 1, 1}},
        {4, {0, 0, 0, 0, 1, 0, 1, 1, 1}},
    };
    for (const Row& r : rows)
        for (int code = 0; code <= 8; ++code)
            EXPECT_EQ(GateAllows(r.mode, code), r.acts[code]) << "mode " << r.mode << " code " << code;

    EXPECT_TRUE(IsStartCommand(5, 0));
    EXPECT_FALSE(IsStartCommand(0, 0));   // stopping the live view is no start
    EXPECT_TRUE(IsStartCommand(1, 4));
    EXPECT_FALSE(IsStartCommand(5, 2));
    EXPECT_FALSE(IsStartCommand(5, 6));

    EXPECT_TRUE(IsKeepLiveExposure(0, 0, 0));
    EXPECT_FALSE(IsKeepLiveExposure(0, 0, 1));   // lParam 1: a single exposure, also in fluorescence
    EXPECT_FALSE(IsKeepLiveExposure(0, 1, 0));   // long-exposure mode
    EXPECT_FALSE(IsKeepLiveExposure(1, 0, 0));   // chemiluminescence

    EXPECT_EQ(FrameWatchdogPeriod(false, 1), 3000u);
    EXPECT_EQ(FrameWatchdogPeriod(false, 100), 8600u);
    EXPECT_EQ(FrameWatchdogPeriod(true, 1000), 3000u);
    EXPECT_EQ(FrameWatchdogPeriod(true, 5000), 10600u);

    EXPECT_FALSE(AutoPanelExposureElapsed(3, 2500));
    EXPECT_TRUE(AutoPanelExposureElapsed(4, 2500));   // 2 x (2500 / 1000)
}

TEST(AcquisitionTables, CameraCodesOfAProtocol)
{
    const int binning[] = {1, 2, 4, 2, 3, 4, 5};
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(CameraBinningCode(i), binning[i]) << i;
    EXPECT_FALSE(CameraBinningCode(7));   // binning left as it was

    const int bits[] = {14, 14, 12, 10, 8};
    const int image[] = {12, 12, 12, 10, 8};
    const int converted[] = {16, 14, 12, 10, 8};
    const int reset[] = {16, 14, 12, 10, 8};
    for (int c = 0; c <= 4; ++c) {
        EXPECT_EQ(CameraBitsForDepthCode(c), bits[c]) << c;
        EXPECT_EQ(NewImageBits(c), image[c]) << c;
        EXPECT_EQ(ProtocolDepthBits(c), converted[c]) << c;
        EXPECT_EQ(ResetImageBits(c), reset[c]) << c;
    }
    EXPECT_FALSE(CameraBitsForDepthCode(5));   // data width left as it was
    EXPECT_FALSE(ProtocolDepthBits(5));
    EXPECT_EQ(ResetImageBits(1), 14);
    EXPECT_EQ(ResetImageBits(9), 14);

    const int kinds[] = {1, 6, 2, 3, 4, 0, 5, 7, 1};
    for (int k = 0; k <= 8; ++k)
        EXPECT_EQ(ImageKindForPaletteKind(k), kinds[k]) << k;

    EXPECT_EQ(PixelAspectFactor(4), 1.171875f);
    EXPECT_EQ(PixelAspectFactor(5), 1.25f);
    EXPECT_EQ(PixelAspectFactor(8), 1.08203125f);
    EXPECT_EQ(PixelAspectFactor(9), 1.412109375f);
    EXPECT_EQ(PixelAspectFactor(12), 1.0f);

    // Presets 0 and 100 % reach the calibrated ends; the division comes last.
    EXPECT_EQ(ZoomPresetPosition(120, 3400, 0), 120);
    EXPECT_EQ(ZoomPresetPosition(120, 3400, 100), 3400);
    EXPECT_EQ(ZoomPresetPosition(0, 999, 33), 329);
    EXPECT_EQ(AutofocusZoomPercent(2), 50);
    EXPECT_EQ(AutofocusZoomPercent(3), 90);

    const QString chemi = QStringLiteral("Chemiluminescence");
    EXPECT_FALSE(GainBoosterChoice(false, 4, true, 0, QStringLiteral("UV"), chemi).call);
    EXPECT_FALSE(GainBoosterChoice(true, 6, true, 0, QStringLiteral("UV"), chemi).call);
    const SGainChoice on = GainBoosterChoice(true, 4, true, 0, QStringLiteral("UV"), chemi);
    EXPECT_TRUE(on.call && on.booster && !on.lowGain);
    const SGainChoice chemiPreview = GainBoosterChoice(true, 4, true, 0, chemi, chemi);
    EXPECT_TRUE(chemiPreview.call && !chemiPreview.booster && chemiPreview.lowGain);
    EXPECT_FALSE(GainBoosterChoice(true, 4, false, 0, QStringLiteral("UV"), chemi).booster);

    EXPECT_TRUE(LongExposureClampApplies(0, 2));
    EXPECT_FALSE(LongExposureClampApplies(0, 1));
    EXPECT_FALSE(LongExposureClampApplies(0, 3));
    EXPECT_FALSE(LongExposureClampApplies(1, 2));
}

TEST(AcquisitionTables, AutofocusRegionMarginsByOpticsAndTray)
{
    const SRegion sensor{0, 0, 2000, 1000};
    struct Row {
        int optics, tray;
        bool fixedMode;
        SRegion expected;
    };
    const Row rows[] = {
        {4, 2, false, {140, 70, 1860, 930}},
        {9, 3, false, {340, 170, 1660, 830}},
        {4, 4, true, {340, 170, 1660, 830}},
        {4, 5, false, {500, 250, 1500, 750}},
        {4, 1, true, {280, 140, 1720, 860}},
        {9, 1, false, {140, 70, 1860, 930}},
        {0, 2, false, {500, 250, 1500, 750}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AutofocusRegion(sensor, r.optics, r.tray, r.fixedMode), r.expected)
            << r.optics << "/" << r.tray << "/" << r.fixedMode;
    // Other optics take the quarter margins from the sensor's own right and bottom edges.
    EXPECT_EQ(AutofocusRegion({100, 50, 2100, 1050}, 2, 1, false), (SRegion{500, 250, 1600, 800}));

    EXPECT_EQ(CentredFixedLensRegion(1392, 1040), (SRegion{104, 75, 1288, 965}));
}

TEST(AcquisitionTables, WhiteLightForTheTray)
{
    SWhiteLightInputs in;
    in.lightingControl = true;
    in.cameraType12 = true;
    in.trayPosition = 2;
    in.filterSlots = 6;
    EXPECT_EQ(WhiteLightForTray(in).level, 179);   // 204 + 25 - 50
    in.filterSlots = 4;
    EXPECT_EQ(WhiteLightForTray(in).level, 50);
    in.cameraType12 = false;
    EXPECT_EQ(WhiteLightForTray(in).level, 25);
    in.filterSlots = 6;
    for (int tray = 0; tray <= 6; ++tray) {
        in.trayPosition = tray;
        EXPECT_EQ(WhiteLightForTray(in).level, 25) << tray;   // other cameras: always 25
    }
    in.cameraType12 = true;
    in.fixedLensOptics = true;
    in.trayPosition = 1;
    EXPECT_EQ(WhiteLightForTray(in).level, 240);   // at once
    in.trayPosition = 5;
    EXPECT_EQ(WhiteLightForTray(in).level, 10);
    in.fixedLensMode = true;
    in.trayPosition = 3;
    EXPECT_EQ(WhiteLightForTray(in).level, int((178 + 40) * 0.66f) - 50);
    in.trayPosition = 9;
    EXPECT_EQ(WhiteLightForTray(in).level, 0);   // never below 0
    in.firmware510 = true;
    const SWhiteLight late = WhiteLightForTray(in);
    EXPECT_TRUE(late.apply && late.enabled);
    EXPECT_EQ(late.level, 60);

    SWhiteLightInputs plain;   // no lighting management: by sample kind
    plain.sampleKind = 1;
    EXPECT_TRUE(WhiteLightForTray(plain).apply);
    EXPECT_FALSE(WhiteLightForTray(plain).enabled);
    plain.sampleKind = 2;
    EXPECT_TRUE(WhiteLightForTray(plain).enabled);
    EXPECT_EQ(WhiteLightForTray(plain).level, 0);
    plain.sampleKind = 3;
    EXPECT_FALSE(WhiteLightForTray(plain).apply);
}

TEST(AcquisitionTables, WhiteLightLevelOfTheEpiCodes)
{
    SWhiteLevelInputs in;
    in.lightingControl = true;
    in.cameraType12 = true;
    in.trayPosition = 2;
    in.high = true;
    EXPECT_EQ(WhiteLightLevel(in), 103);   // 184 x 56 / 100
    in.high = false;
    EXPECT_EQ(WhiteLightLevel(in), 184);
    in.intensityPercent = 50;
    EXPECT_EQ(WhiteLightLevel(in), 92);
    in.intensityPercent = 200;
    EXPECT_EQ(WhiteLightLevel(in), 254);
    in.intensityPercent = 100;
    in.preview = true;
    in.high = true;
    EXPECT_EQ(WhiteLightLevel(in), 36);   // 20 % of 184 in a preview
    in.high = false;
    in.fixedLensMode = true;
    in.fixedLensOptics = true;
    EXPECT_EQ(WhiteLightLevel(in), int(177 * 0.66f));
    in.trayPosition = 1;   // tray 1 with the fixed lens: + 50, no 0.66
    EXPECT_EQ(WhiteLightLevel(in), 235);
    in.fixedLensMode = in.fixedLensOptics = false;
    in.fixedLensMode = true;
    in.high = true;
    in.preview = false;
    EXPECT_EQ(WhiteLightLevel(in), 185 * 75 / 100);

    SWhiteLevelInputs wheel = in;
    wheel.filterSlots = 4;
    wheel.preview = true;
    wheel.chemiluminescenceFilter = true;
    EXPECT_EQ(WhiteLightLevel(wheel), 160);
    wheel.chemiluminescenceFilter = false;
    EXPECT_EQ(WhiteLightLevel(wheel), 1);
    wheel.preview = false;
    EXPECT_EQ(WhiteLightLevel(wheel), 1);   // exposure, high
    wheel.high = false;
    EXPECT_EQ(WhiteLightLevel(wheel), 100);

    SWhiteLevelInputs other;   // any camera but type 12
    other.lightingControl = true;
    for (int tray = 1; tray <= 5; ++tray) {
        other.trayPosition = tray;
        other.preview = true;
        EXPECT_EQ(WhiteLightLevel(other), 25);
        other.preview = false;
        other.high = false;
        EXPECT_EQ(WhiteLightLevel(other), 75);
        other.high = true;
        EXPECT_EQ(WhiteLightLevel(other), 25);
    }
    other.lightingControl = false;
    EXPECT_EQ(WhiteLightLevel(other), 0);
}

TEST(AcquisitionTables, LightingCodeTable)
{
    const LightingKind kinds[] = {LightingKind::None,        LightingKind::TableSelectorSet, LightingKind::EpiWhiteLow,
                                  LightingKind::EpiWhiteHigh, LightingKind::EpiOutput4,       LightingKind::EpiOutput5,
                                  LightingKind::ColourEpi,   LightingKind::ColourEpi,        LightingKind::ColourEpi,
                                  LightingKind::AllColourEpi, LightingKind::TableSelectorSet, LightingKind::TableSelectorClear,
                                  LightingKind::TableSelectorSet, LightingKind::TableSelectorSet};
    for (int code = 0; code <= 13; ++code)
        EXPECT_EQ(LightingKindOf(code), kinds[code]) << code;
    EXPECT_EQ(LightingKindOf(14), LightingKind::Outside);
    EXPECT_EQ(LightingKindOf(-1), LightingKind::Outside);

    struct Row {
        int code;
        bool management;
        SEpiValues values;
    };
    const Row rows[] = {
        {2, true, {true, false, false, true, 77}},  {2, false, {true, false, false, false, 0}},
        {3, true, {true, false, false, true, 77}},  {3, false, {true, false, false, true, 77}},
        {4, true, {false, false, true, true, 0}},   {4, false, {false, true, false, true, 0}},
        {5, true, {true, false, false, false, 0}},  {5, false, {false, false, true, true, 0}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(EpiValuesForCode(r.code, r.management, 77), r.values) << r.code << "/" << r.management;
    EXPECT_FALSE(EpiValuesForCode(6, true, 77));

    EXPECT_EQ(ColourEpiForCode(6, 2, 0), (SColourEpi{true, true, false, false}));
    EXPECT_EQ(ColourEpiForCode(7, 1, 0), (SColourEpi{true, false, true, false}));
    EXPECT_EQ(ColourEpiForCode(8, 1, 0), (SColourEpi{true, false, false, true}));
    EXPECT_EQ(ColourEpiForCode(7, 2, 0), SColourEpi{});   // epi module 2 without table type 4
    EXPECT_EQ(ColourEpiForCode(8, 2, 4), (SColourEpi{true, false, false, true}));
    EXPECT_EQ(ColourEpiForCode(9, 2, 0), (SColourEpi{true, true, true, true}));
    EXPECT_FALSE(ColourEpiForCode(5, 0, 0));
}

TEST(AcquisitionTables, DarkReferenceWeightsAndTheirBoundaries)
{
    const char* files[] = {"Data1.dtx", "Data2.dtx", "Data3.dtx", "Data2.dtx", "", "Data3.dtx", "Data4.dtx", ""};
    for (int i = 0; i <= 7; ++i)
        EXPECT_EQ(DarkReferenceFile(i), QString::fromLatin1(files[i])) << i;

    struct Row {
        int binning, seconds;
        float weight;
    };
    const Row rows[] = {
        {2, 0, 0.6f},
        {2, 119, 0.6f},
        {2, 120, 0.0016666661f * 120.0f + 0.40000010f},
        {2, 179, 0.0016666661f * 179.0f + 0.40000010f},
        {2, 180, 0.0016666671f * 180.0f + 0.39999992f},
        {6, 240, 0.0033333332f * 240.0f + 0.000000059604645f},
        {5, 300, 0.0050000000f * 300.0f - 0.5f},
        {2, 600, 0.0066666668f * 600.0f - 1.5f},
        {2, 900, 0.0083333338f * 900.0f - 3.0f},
        {2, 1200, 0.0100000000f * 1200.0f - 5.0f},
        {0, 599, 0.00083333330f * 599.0f + 0.5f},
        {1, 600, 0.0050000000f * 600.0f - 2.0f},
        {3, 900, 0.0066666668f * 900.0f - 3.5f},
        {0, 1200, 0.0041666669f * 1200.0f - 0.5f},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DarkReferenceWeight(r.binning, r.seconds), r.weight) << r.binning << "/" << r.seconds;
    // The weights join without a jump worth a grey level at the boundaries.
    EXPECT_NEAR(DarkReferenceWeight(2, 119), DarkReferenceWeight(2, 120), 0.001);
    EXPECT_NEAR(DarkReferenceWeight(0, 599), DarkReferenceWeight(0, 600), 0.01);

    EXPECT_FALSE(DarkCorrectionWanted(true, false, 0, 2000));
    EXPECT_TRUE(DarkCorrectionWanted(true, false, 0, 2001));
    EXPECT_TRUE(DarkCorrectionWanted(true, false, 1, 100));
    EXPECT_FALSE(DarkCorrectionWanted(true, true, 1, 100000));
    EXPECT_FALSE(DarkCorrectionWanted(false, false, 1, 100000));
}

TEST(AcquisitionTables, VignettingCodes)
{
    struct Row {
        bool motorised, fixed, type12;
        const char* text;
        int code;
    };
    const Row rows[] = {
        {false, false, true, "50", 101},  {false, false, true, "69", 101},  {false, false, true, "20", 102},
        {false, false, true, "30", 102},  {false, false, true, "11.5", 103}, {false, false, true, "35", 0},
        {false, true, true, "1.2", 251},  {false, true, true, "2.2", 252},  {false, true, false, "4", 253},
        {false, true, false, "5.6", 254}, {false, true, true, "8", 255},    {false, true, true, "16", 257},
        {false, true, false, "8", 0},     {true, false, true, "0.84", 201}, {true, false, true, "1.2", 202},
        {true, false, true, "2", 203},    {true, false, true, "2.8", 204},  {true, false, true, "4", 205},
        {true, false, true, "5.6", 206},  {true, false, true, "50", 0},     {false, false, true, "2", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VignettingCodeForLens(r.motorised, r.fixed, r.type12, QString::fromLatin1(r.text)), r.code)
            << r.text << " " << r.motorised << r.fixed << r.type12;

    EXPECT_EQ(VignettingSubKindForArea(1699999), 4);
    EXPECT_EQ(VignettingSubKindForArea(1700000), 3);
    EXPECT_EQ(VignettingSubKindForArea(1999999), 3);
    EXPECT_EQ(VignettingSubKindForArea(2999999), 2);
    EXPECT_EQ(VignettingSubKindForArea(3999999), 1);
    EXPECT_EQ(VignettingSubKindForArea(2736 * 2200), 0);

    EXPECT_EQ(VignettingApertureSuffix(201, true), QStringLiteral(" 0.84"));
    EXPECT_EQ(VignettingApertureSuffix(201, false), QStringLiteral(" 0.95"));
    EXPECT_EQ(VignettingApertureSuffix(202, true), QStringLiteral(" 1.2"));
    EXPECT_EQ(VignettingApertureSuffix(206, false), QStringLiteral(" 5.6"));
    EXPECT_EQ(VignettingApertureSuffix(200, false), QString());
}

TEST(AcquisitionTables, RecordCodesAndFrameRectangles)
{
    EXPECT_EQ(RecordAcquisitionKindCode(0, 1), 1);
    EXPECT_EQ(RecordAcquisitionKindCode(1, 1), 2);
    EXPECT_EQ(RecordAcquisitionKindCode(1, 3), 3);   // a series whatever the kind
    const int depth[] = {3, 2, 1, 5, 0};
    for (int c = 0; c <= 4; ++c)
        EXPECT_EQ(RecordBitDepthCode(c), depth[c]);
    const int binning[] = {1, 6, 7, 2, 3, 4, 5};
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(RecordBinningCode(i), binning[i]);
    EXPECT_EQ(RecordAutoTestBinningCode(8, 6), 5);
    EXPECT_EQ(RecordAutoTestBinningCode(3, 6), 3);
    EXPECT_EQ(RecordAutoTestBinningCode(5, 6), 6);   // other factors keep the group's code
    const int panel[] = {2, 0, 3, 1, 2};
    for (int m = 0; m <= 4; ++m)
        EXPECT_EQ(RecordPanelModeCode(m), panel[m]);
    EXPECT_EQ(RecordModeCode(0), 1);
    EXPECT_EQ(RecordModeCode(3), 4);
    EXPECT_EQ(RecordModeCode(4), 0);
    EXPECT_EQ(RecordModeCode(-1), 0);

    SLensKindInputs lens;
    EXPECT_EQ(RecordLensKind(lens), 1);
    lens.cameraType13 = true;
    EXPECT_EQ(RecordLensKind(lens), 2);
    lens.controllerConnected = true;
    EXPECT_EQ(RecordLensKind(lens), 3);
    lens.secondQueryReady = true;
    EXPECT_EQ(RecordLensKind(lens), 2);
    lens.opticsReady = true;
    lens.motorisedZoom = true;
    EXPECT_EQ(RecordLensKind(lens), 4);
    lens.opticsKind = 9;
    EXPECT_EQ(RecordLensKind(lens), 2);

    EXPECT_EQ(RecordTrayCode(3, 0), 3);
    EXPECT_EQ(RecordTrayCode(5, 10), 5);
    EXPECT_EQ(RecordTrayCode(5, 1), 6);
    EXPECT_EQ(RecordTrayCode(255, 1), 0);
    EXPECT_EQ(RecordFocusValue(false, false, 40), -1);
    EXPECT_EQ(RecordFocusValue(true, true, 40), -1);
    EXPECT_EQ(RecordFocusValue(true, false, 40), -40);

    const SRegion full{8, 4, 1400, 1044};
    EXPECT_EQ(RecordFrameRect(1, full, std::nullopt), (SRegion{0, 0, 1200, 904}));
    EXPECT_EQ(RecordFrameRect(5, full, std::nullopt), (SRegion{0, 0, 1600, 1200}));
    EXPECT_EQ(RecordFrameRect(7, full, std::nullopt), (SRegion{0, 0, 1472, 1108}));
    EXPECT_EQ(RecordFrameRect(9, full, std::nullopt), (SRegion{0, 0, 1920, 1446}));
    EXPECT_EQ(RecordFrameRect(12, full, std::nullopt), (SRegion{0, 0, 2736, 2200}));
    EXPECT_EQ(RecordFrameRect(12, full, std::make_pair(2728, 2192)), (SRegion{0, 0, 2728, 2192}));
    EXPECT_EQ(RecordFrameRect(13, full, std::nullopt), full);
    EXPECT_EQ(RecordFrameRect(2, SRegion{}, std::nullopt), SRegion{});
}
