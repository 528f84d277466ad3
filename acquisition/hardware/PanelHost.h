#pragma once
// What the acquisition panels (lens, exposure, automatic exposure, series,
// wait windows) ask of the program around them: the current acquisition
// protocol's values, the application's state (multiple imaging, UV
// activation, cooling wait, remembered lens choices), the lens and gain
// vocabularies, the camera and cabinet facade, and the protocol panel and
// image view that a crop step concerns. The application installs its own
// host; the default one keeps its values in memory (no facade), which is
// what the tests script.
#include <QString>
#include <QStringList>

#include "platform/messages/Messages.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class CBDialog;
class CButtonST;
class CCarte;
class CComboBox;
class CDC;
class CFont;
class CWnd;

class CPanelHost
{
public:
    virtual ~CPanelHost() = default;

    // ---- The current acquisition protocol
    // 0 fluorescence and white light, 1 chemiluminescence.
    virtual int GetAcquisitionKind() { return m_nKind; }
    // 1 long exposures, 0 the normal mode.
    virtual int GetExposureMode() { return m_nExposureMode; }
    // The binning code of the exposure group.
    virtual int GetBinningCode() { return m_nBinningCode; }
    // The exposure time of the exposure group, in milliseconds.
    virtual int32_t GetExposureTime() { return m_nExposureMs; }
    virtual void SetExposureTime(int32_t ms) { m_nExposureMs = ms; }
    // The UV activation time in milliseconds, -1 for none.
    virtual int32_t GetUvActivation() { return m_nUvActivationMs; }
    virtual int GetZoomChoice() { return m_nZoomChoice; }
    virtual void SetZoomChoice(int choice) { m_nZoomChoice = choice; }
    // One exposure time (ms) per image of the serial exposure.
    virtual std::vector<int32_t> GetSerialExposureTimes() { return m_serialTimes; }
    virtual int GetSerialImageCount() { return m_nSerialCount; }

    // ---- The application's state
    // A multiple-image protocol runs (the panels hide their own Preview and Set-up).
    virtual bool IsMultipleImaging() { return m_bMultipleImaging; }
    // Set by the image view while its multiple-image protocol runs.
    virtual void SetMultipleImaging(bool on) { m_bMultipleImaging = on; }
    // An exposure is preceded by the protocol's UV activation time.
    virtual bool IsUvActivationOn() { return m_bUvActivation; }
    virtual void SetUvActivationOn(bool on) { m_bUvActivation = on; }
    // The cooling wait (180 s, 3 s for a fast start) and its end.
    virtual int GetCoolingWaitSeconds() { return m_nCoolingWaitSeconds; }
    virtual void SetCoolingDone() { m_bCoolingDone = true; }
    // The lens panel's remembered aperture list selection.
    virtual uint8_t GetRememberedAperture() { return m_nRememberedAperture; }
    virtual void SetRememberedAperture(uint8_t index) { m_nRememberedAperture = index; }
    // The application's current crop step (camera type 13).
    virtual int GetCurrentCropStep() { return m_nCurrentCropStep; }
    virtual void SetCurrentCropStep(int step) { m_nCurrentCropStep = step; }
    // The lighting test of the UV activation: TRUE for every camera but type
    // 12; on type 12 by the lighting board and the controller's firmware.
    virtual bool IsWhiteLightAllowed();

    // ---- Vocabularies
    // The f-number texts of the installed lens, in preset order.
    virtual void FillApertureCombo(CComboBox& combo);
    // The gain texts of the current camera type.
    virtual void FillGainCombo(CComboBox& combo);
    // The text of an index of the f-number list ("1.0", "1.1", "1.2", "1.4" ...).
    virtual QString GetApertureText(int index);

    // ---- Neighbours
    // The camera and cabinet facade (null: no camera, no controller).
    virtual CCarte* Carte() { return m_pCarte; }
    // The camera questions the panels ask (the facade's answers; without a
    // facade: no camera).
    virtual bool IsCameraType12();
    virtual bool IsCameraType13();
    virtual bool IsCameraAbsent();
    // The sensor temperature in degrees (camera type 12 only); false when it cannot be read.
    virtual bool GetSensorTemperature(float& celsius);
    // A crop step was chosen outside the slider: the protocol panel of the
    // active image frame shows its application as modified (or not) and
    // refills its header.
    virtual void OnCropStepChosen(bool modified) { m_cropStepNotices.push_back(modified); }
    // The active image view needs a new acquisition set-up.
    virtual void FlagNewAcquisitionSetup() { ++m_nSetupFlags; }

    // ---- The default host's values (tests set them)
    int m_nKind = 0;
    int m_nExposureMode = 0;
    int m_nBinningCode = 0;
    int32_t m_nExposureMs = 80;
    int32_t m_nUvActivationMs = -1;
    int m_nZoomChoice = 0;
    std::vector<int32_t> m_serialTimes{1000, 2000, 3000, 4000, 5000};
    int m_nSerialCount = 5;
    bool m_bMultipleImaging = false;
    bool m_bUvActivation = false;
    int m_nCoolingWaitSeconds = 180;
    bool m_bCoolingDone = false;
    uint8_t m_nRememberedAperture = 0;
    int m_nCurrentCropStep = 0;
    QStringList m_apertureTexts;   // empty: the standard f-number list
    QStringList m_gainTexts;
    CCarte* m_pCarte = nullptr;
    std::vector<bool> m_cropStepNotices;
    int m_nSetupFlags = 0;
};

// The host in use (the default one unless the application installed another).
CPanelHost& PanelHost();
// Installs a host (null: back to the default). The caller keeps it alive.
void SetPanelHost(CPanelHost* host);

namespace oz::panel {

// minutes = ms / 60000, seconds = (ms mod 60000) / 1000, tenths = the rest /
// 100; tenths is 1 when all three are 0.
void SplitExposureTime(int32_t ms, int& minutes, int& seconds, int& tenths);
// As above with the rest in milliseconds, at least 40.
void SplitExposureTimeMs(int32_t ms, int& minutes, int& seconds, int& milliseconds);
// Fills the integer placeholders of a numbered text (%d, %02d ...) in order,
// without handing the text to printf; "%%" gives "%", a placeholder without a
// value stays as written.
QString FormatNumbers(const QString& text, std::initializer_list<long long> values);
// A "minutes, seconds.fraction" text (texts 286 and 855): the fraction keeps
// its leading zeros to `fractionDigits` places, so 1 min 1 s 40 ms reads
// "1.040", never "1.40" (3 digits for milliseconds, 1 for tenths).
QString FormatMinutesSeconds(const QString& text, int minutes, int seconds, int fraction, int fractionDigits);
// Text 289 "%02d min %02d sec" of a second count (negative counts show 0).
QString FormatRemaining(int seconds);

// Posts a message with wParam and lParam 0 to a window's parent (nothing
// without a parent).
void PostToParent(CWnd& wnd, UINT message, WPARAM wParam);
// Repaints the parent's background under a child and the child over it.
void RedrawChild(CWnd& child);
// Paints a background into a transparent child (our windows keep their own
// pixels, so a text that changes must be drawn over the background anew):
// `paint` draws the parent's background for the parent's client area; it is
// given a context of the child shifted to the child's place. Then the child
// repaints over it.
void PaintBackgroundUnder(CWnd& child, const std::function<void(CDC*)>& paint);
// Paints a panel's background (its gradient, then its bitmap tiled from the
// top left, as background mode 0 does) into a context, without the default
// erase of the message being handled.
void PaintPanelBackground(CBDialog& panel, CDC* dc);
// The two together: a transparent child of a panel painted anew.
void RepaintOverBackground(CBDialog& panel, CWnd& child);
// A copy of the window's font with the face "Arial", height -pixels, normal
// weight and antialiased quality, given to the window.
std::unique_ptr<CFont> GiveArialFont(CWnd& wnd, int pixels, CWnd* fontSource = nullptr);
// The look the capture panels share: background picture 341, the title
// button right of its icon (title colour, 14 pixels), and the Preview, Start
// and Set-up row.
void StyleCapturePanel(CBDialog& panel, CButtonST& title, CButtonST& icon, bool transparentIcon, CButtonST& preview,
                       CButtonST& start, CButtonST& setup);

} // namespace oz::panel
