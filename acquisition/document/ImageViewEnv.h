#pragma once
// What the image view asks of the program around it that the image frame's
// host does not give: the camera and cabinet facade, the acquisition
// protocol in use (and fresh protocol records for the view's own copy), the
// sensor size of a binning index, the working folder and the filter-wheel
// upgrade of the settings. The acquisition program installs its answers;
// tests install their own. Every default answers as a program without
// camera, cabinet or protocol.
#include <QString>

#include <functional>
#include <memory>

class CAcqProtocol;
class CCFR21_LoginState;
class CCarte;
class CDialog;

namespace oz::document {

struct CImageViewEnv
{
    // The camera and cabinet facade (null: none).
    std::function<CCarte*()> carte;
    // The acquisition protocol in use (null: none) and a new protocol record.
    std::function<CAcqProtocol*()> protocol;
    std::function<std::shared_ptr<CAcqProtocol>()> makeProtocol;
    // Sensor size of a binning index (false when the camera gives none).
    std::function<bool(int index, int& width, int& height)> sensorSizeForBinning;
    // Folder of the program's working files (pseudo-colour designs).
    std::function<QString()> workingFolder;
    // The filter-wheel definitions need the upgrade; resetting the user's
    // configuration files and showing the current application afterwards.
    std::function<bool()> needsFilterIndexSetup;
    std::function<void()> resetUserConfigFiles;
    std::function<void()> updateCurrentApplication;
    // The audit mode's log-in state, which signs reviews and approvals (null: none).
    std::function<const CCFR21_LoginState*()> loginState;
    // The user-interface language id the analysis program is started with
    // (null: 1033), and the analysis program to start (null: "lanix" on the
    // search path).
    std::function<int()> languageId;
    std::function<QString()> analysisProgram;
    // Runs the application store's window and gives its result (null: modally,
    // as the program does).
    std::function<int(CDialog& store)> runStore;
};

// The installed answers, and putting the defaults back.
CImageViewEnv& ViewEnv();
void ResetViewEnv();

} // namespace oz::document
