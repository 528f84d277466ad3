#pragma once
// The fixed rules of an acquisition, free of windows and hardware: which
// commands the view acts on, the codes it gives the camera for a protocol's
// binning and bit depth, the sensor regions, the lighting levels and the
// epi-light values of each lighting code, the dark-reference weights, the
// vignetting codes, and the codes and frame rectangle written into the
// acquisition record of a new image. The image view's acquisition operations
// read the hardware and the protocol and ask these functions what follows.
#include <QString>

#include <cstdint>
#include <optional>

namespace oz::acq {

// ---- Timer ids of the image view
inline constexpr uint32_t kTimerNoResponse = 1017;
inline constexpr uint32_t kTimerCountdown = 1049;
inline constexpr uint32_t kTimerProgress = 1050;
inline constexpr uint32_t kTimerLiveGuard = 1114;
inline constexpr uint32_t kTimerSeriesWait = 1121;
inline constexpr uint32_t kTimerMagnifier = 1375;
inline constexpr uint32_t kTimerFrameWatchdog = 1450;
inline constexpr uint32_t kTimerAnnotationBlink = 1587;
inline constexpr uint32_t kTimerLightingPoll = 1588;

inline constexpr uint32_t kLiveGuardMs = 120000;
inline constexpr uint32_t kProgressDefaultMs = 200;
inline constexpr uint32_t kCountdownMs = 1000;
inline constexpr uint32_t kLightingPollMs = 5000;
inline constexpr int32_t kLongExposureLimitMs = 60000;

// ---- Acquisition modes and commands
enum AcqMode : int32_t {
    kModeLive = 0,
    kModeExposure = 1,
    kModeAutofocus = 2,
    kModeSeries = 3,
    kModeAutoExposureTest = 4,
    kModeStopped = 5,
};

// The view acts on a start-acquisition command only when it is stopped, when
// the command is one of the always-allowed ones (6, 7, 8), when it is the
// code of the running mode (which ends it), or when the automatic exposure
// (code 4) ends a running exposure.
bool GateAllows(int32_t mode, int32_t code);
// The commands that start something (the door warning is shown for them).
bool IsStartCommand(int32_t mode, int32_t code);
// An exposure command streams at the exposure time (and ends on the user's
// second command) for acquisition kind 0 outside the long-exposure mode,
// unless the sender asked for a single exposure (lParam 1).
bool IsKeepLiveExposure(int32_t acquisitionKind, int32_t exposureMode, intptr_t lParam);
// The period of the frame watchdog the camera board arms at each start and frame.
uint32_t FrameWatchdogPeriod(bool cameraType12, int64_t exposureValue);
// The automatic-exposure panel's exposure ends once twice the exposure time,
// in whole seconds, has passed.
bool AutoPanelExposureElapsed(int64_t elapsedSeconds, int32_t exposureMs);

// ---- Camera settings of a protocol
// Binning code given to the camera for a settings group's binning index;
// nullopt (no call) above 6.
std::optional<int> CameraBinningCode(int binningIndex);
// Data width (bits) given to the camera for the protocol's bit-depth code;
// nullopt (no call) above 4.
std::optional<int> CameraBitsForDepthCode(int depthCode);
// Bits of the blank image that receives a frame (code 3: 10, 4: 8, else 12).
int NewImageBits(int depthCode);
// Bits an image is converted to at the end (codes 0..4: 16, 14, 12, 10, 8);
// nullopt outside.
std::optional<int> ProtocolDepthBits(int depthCode);
// Bits of an image reset to the camera's frame (0: 16, 2: 12, 3: 10, 4: 8, else 14).
int ResetImageBits(int depthCode);
// Image kind that follows from a protocol's palette kind.
int ImageKindForPaletteKind(int paletteKind);
// Horizontal stretch of a camera's pixels for the two-up display.
float PixelAspectFactor(int cameraType);
// Zoom motor position of a zoom preset (percent) within the calibrated range.
int ZoomPresetPosition(int low, int high, int percent);
// Zoom preset used by the autofocus of camera type 12 in the fixed-lens mode.
int AutofocusZoomPercent(int trayIndex);
// The gain booster of camera type 12 with a 4-position wheel: on (with the
// high gain) only for a preview of acquisition kind 0 whose wheel position
// holds a filter other than the chemiluminescence one.
struct SGainChoice {
    bool call = false;
    bool booster = false;
    bool lowGain = true;
};
SGainChoice GainBoosterChoice(bool cameraType12, int filterSlots, bool preview, int acquisitionKind,
                              const QString& currentFilterName, const QString& chemiluminescenceName);
// The long exposure of a preview is cut to 60 s for acquisition kind 0 and
// binning indexes other than 0, 1 and 3.
bool LongExposureClampApplies(int acquisitionKind, int binningIndex);

// ---- Sensor regions
struct SRegion {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SRegion&) const = default;
};
// The autofocus measures a central part of the sensor, by optics kind and tray.
SRegion AutofocusRegion(const SRegion& sensor, int opticsKind, int trayPosition, bool fixedLensMode);
// The centred 1184 x 890 window of the fixed lens on a width x height sensor.
SRegion CentredFixedLensRegion(int32_t width, int32_t height);

// ---- Lighting
// What ApplyWhiteLightLevel sets on the white epi light.
struct SWhiteLight {
    bool apply = false;   // false: nothing is changed
    bool enabled = false;
    int level = 0;        // 0 .. 254
};
struct SWhiteLightInputs {
    bool lightingControl = false;
    bool firmware510 = false;
    bool fixedLensMode = false;
    bool fixedLensOptics = false;
    bool cameraType12 = false;
    int trayPosition = 0;
    int filterSlots = 0;
    int sampleKind = 0;
};
SWhiteLight WhiteLightForTray(const SWhiteLightInputs& in);

// The white epi-light level of lighting codes 2 and 3.
struct SWhiteLevelInputs {
    bool lightingControl = false;
    bool fixedLensMode = false;
    bool fixedLensOptics = false;
    bool cameraType12 = false;
    int trayPosition = 0;
    bool preview = false;
    bool high = false;
    int intensityPercent = 100;
    int filterSlots = 0;
    bool chemiluminescenceFilter = false;   // the wheel's filter is the chemiluminescence one
    bool controllerVariant1 = false;
    int acquisitionKind = 0;
};
int WhiteLightLevel(const SWhiteLevelInputs& in);

// What a lighting code switches on.
enum class LightingKind {
    None,            // 0
    TableSelectorSet,    // 1, 10, 12, 13
    TableSelectorClear,  // 11
    EpiWhiteLow,     // 2
    EpiWhiteHigh,    // 3
    EpiOutput4,      // 4
    EpiOutput5,      // 5
    ColourEpi,       // 6, 7, 8
    AllColourEpi,    // 9
    Outside,         // any other code
};
LightingKind LightingKindOf(int code);
// The five values given to the epi light (on, second and third output, level
// mode, level) for codes 2 to 5, with or without the controller's lighting
// management; the level is the one computed for codes 2 and 3.
struct SEpiValues {
    bool on = false, second = false, third = false, levelMode = false;
    int level = 0;
    bool operator==(const SEpiValues&) const = default;
};
std::optional<SEpiValues> EpiValuesForCode(int code, bool lightingControl, int level);
// The four colour epi switches of codes 6 to 9 (epi module kind 2 with a
// stored table type other than 4 switches 7 and 8 off).
struct SColourEpi {
    bool a = false, b = false, c = false, d = false;
    bool operator==(const SColourEpi&) const = default;
};
std::optional<SColourEpi> ColourEpiForCode(int code, int epiModuleKind, int storedTableType);

// ---- Frame completion
// Dark-reference file of a binning index (empty: none).
QString DarkReferenceFile(int binningIndex);
// Weight of the dark reference for an exposure of t whole seconds.
float DarkReferenceWeight(int binningIndex, int32_t seconds);
// The dark correction applies on camera type 12 to exposures (not previews)
// of the chemiluminescence kind, or of 2001 ms and more.
bool DarkCorrectionWanted(bool cameraType12, bool preview, int acquisitionKind, int32_t exposureMs);
// Vignetting correction code of a lens from its first lens text; 0 when no row matches.
int VignettingCodeForLens(bool motorisedZoom, bool fixedLens, bool cameraType12, const QString& firstText);
// Sub-kind of the motorised lens's correction by the sensor's area in pixels.
int VignettingSubKindForArea(int64_t pixels);
// Text after "Aperture value" for a code chosen without the controller.
QString VignettingApertureSuffix(int code, bool lens38mm);

// ---- Acquisition record codes
int RecordAcquisitionKindCode(int acquisitionKind, int acquisitionMode);
int RecordBitDepthCode(int depthCode);
int RecordBinningCode(int binningIndex);
int RecordAutoTestBinningCode(int binningFactor, int fallback);
int RecordPanelModeCode(int panelMode);
int RecordModeCode(int mode);   // auto-exposure and serial modes
struct SLensKindInputs {
    bool controllerConnected = false;
    bool cameraType13 = false;
    bool opticsReady = false;
    bool motorisedZoom = false;
    int opticsKind = 0;
    bool secondQueryReady = false;
};
int RecordLensKind(const SLensKindInputs& in);
int RecordTrayCode(int trayPosition, int lightingCode);
int RecordFocusValue(bool lightingControl, bool firmware28x, int focusPreset);
// The frame rectangle recorded for a camera type: the given rectangle or a
// fixed one from (0, 0); sensorBin0 is the sensor size of binning index 0
// (camera type 12; 2736 x 2200 when unknown).
SRegion RecordFrameRect(int cameraType, const SRegion& rect, std::optional<std::pair<int, int>> sensorBin0);

// The function panel's tool code of a meta protocol's post-process (1 merge
// marker, 2 paste marker, 3 multiplex, 4 bioluminescence, 5 subtract image);
// 0 for any other value.
int MetaPostProcessToolCode(int function);

} // namespace oz::acq
