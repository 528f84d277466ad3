#pragma once
// What the series catalogue and its kinetics chart ask of the program around
// them: the acquisition protocol's display and series values and folders, the
// application's audit mode and working folder, and the image view and its
// document (opening an image, the running acquisition, the analysis-area
// tracker, reading an image's record or an audit image). The acquisition
// program installs its answers; the defaults answer as a program without
// protocol, view or document.
#include "acquisition/hardware/series/Thumbnail.h"

#include <QString>

#include <cstdint>
#include <functional>

class CDib;
class CWnd;

namespace oz::catalogue {

struct CCatalogueEnv
{
    // ---- The acquisition protocol
    std::function<bool()> showSaturation;
    std::function<ThumbnailPalette()> palette;        // 256 entries: blue, green, red, reserved
    std::function<int()> paletteKind;                 // 2: pseudo-colour
    std::function<int()> serialMode;
    std::function<bool()> cumulativeSerial;
    std::function<QString()> saveFolder;              // where "Open a catalogue" starts
    std::function<QString()> settingsFolder;          // where the kinetics export starts
    // Remembers the folder as the last one used when the protocol asks for it.
    std::function<void(const QString& folder)> rememberLastFolder;

    // ---- The application
    std::function<bool()> auditMode;
    // The one-shot flag: an image was just opened from the catalogue.
    std::function<void()> markCatalogueOpen;
    std::function<QString()> workingFolder;           // where the thumbnails live

    // ---- The image view (the catalogue's parent) and its document
    // Opens an image as a further image of the view's document.
    std::function<bool(CWnd* view, const QString& path)> openImage;
    std::function<bool(CWnd* view)> acquisitionRunning;
    std::function<bool(CWnd* view)> areaTrackerShown;
    std::function<void(CWnd* view)> redrawView;
    // The kind code of an image's record (-1: the image cannot be read).
    std::function<int(const QString& path)> imageKindCode;
    // The exposure value of an image's record (0: the image cannot be read).
    std::function<int64_t(const QString& path)> exposureValue;
    // Reads an audit-mode image: its displayed image into image and its
    // palette (the protocol's when the image has none).
    std::function<bool(const QString& path, CDib& image, ThumbnailPalette& palette)> readAuditImage;
};

// The installed answers, and putting the defaults back.
CCatalogueEnv& Env();
void ResetEnv();

// The installed answers with their defaults filled in.
bool ShowSaturation();
ThumbnailPalette Palette();
int PaletteKind();
int SerialMode();
bool CumulativeSerial();
QString SaveFolder();
QString SettingsFolder();
bool AuditMode();
QString WorkingFolder();

} // namespace oz::catalogue
