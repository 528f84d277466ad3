#pragma once
// What an image of a document asks of the program around it: texts, the
// acquisition protocol's display and file settings, the camera, the audit
// mode and its user, the image counters. The acquisition program installs
// its answers when it starts; tests install their own. Every answer has a
// harmless default.
#include <QString>

#include <cstdint>
#include <functional>

class CBaseDib;
class CWnd;

namespace oz::document {

struct CImageDocEnv
{
    std::function<QString(uint32_t)> loadText;       // a numbered text ("" when missing)
    std::function<QString()> cabinetName;             // caption of the message boxes
    std::function<bool()> cameraReady;
    // Protocol settings.
    std::function<bool()> protocolInverse;            // "Inverse"
    std::function<bool()> showSaturation;             // "Display the saturation"
    std::function<int()> fileNameMode;                // 0 prefix and index, 1 date and hour
    std::function<QString()> imagePrefix;
    std::function<int()> exportType;                  // 1..5
    std::function<QString()> saveFolder;
    std::function<bool()> openLastFolder;             // "Open the last used directory"
    std::function<void(const QString&)> setLastFolder;
    std::function<float()> protocolGamma;
    std::function<bool()> protocolAutofit;
    std::function<bool()> protocolClarity;            // sharpen display
    std::function<const uint8_t*()> protocolPalette;  // 1,024 bytes, or null
    std::function<bool()> displayGrid;                // "Display Grid"
    // The print-out of an image: which caption lines, their text and colour.
    std::function<bool()> printImageName;             // "Print with image name"
    std::function<bool()> printDateTime;              // "Print with date and time"
    std::function<QString()> printText;               // free print-out text
    std::function<uint32_t()> printTextColour;        // COLORREF
    // The camera: frame size (sides below 10 mean none) and bit depth (0: no answer).
    std::function<void(int&, int&)> frameSize;
    std::function<int()> cameraBitDepth;
    // Application.
    std::function<QString()> dateTimeText;
    std::function<QString()> dateText;                // today, with a leading blank
    std::function<QString()> timeText;                // the time of day
    std::function<void(uint8_t&, float&)> openedPolarity;  // polarity of opened images
    // The audit trail.
    std::function<bool()> auditMode;                  // "CFR21 Active"
    std::function<bool(int)> checkUserRight;          // right 0: modify
    std::function<QString()> userName;
    std::function<QString()> cabinetTitle;
    std::function<QString()> versionText;
    std::function<QString()> computerName;
    std::function<QString()> auditFolder;             // "CFR21 Path"
    std::function<void()> restartLogoutTimer;
    // Counters: new images named "New Image %d" and the saved-image index.
    // The defaults keep them here; the program keeps its own.
    int newImageCounter = 0;
    int imageIndex = 0;
    std::function<int(bool advance)> newImageNumber;  // advanced first when asked
    std::function<int()> getImageIndex;               // "Image index"
    std::function<void(int)> saveImageIndex;          // sets and stores "Image index"
    // The close-image question (the confirmation dialog by default): answers
    // 0 save, 1 close without saving, 2 close all without saving, 3 abort.
    std::function<int(CWnd* parent, bool closingAll, const QString& question, const QString& extra)> askCloseImage;
    // Renders the image as shown, annotations included, into the given
    // buffer for a "screen capture" save; false when no image control can.
    std::function<bool(CWnd* parent, CBaseDib& into)> renderShown;
};

// The installed answers.
CImageDocEnv& Env();
// Puts the defaults back (counters at 0).
void ResetEnv();
QString Text(uint32_t number);

} // namespace oz::document
