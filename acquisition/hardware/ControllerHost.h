// What the cabinet's USB controller and the camera board need of the
// application around them: translated texts, the cabinet title for
// message-box captions, the message boxes themselves, the product-id switch
// of the controller's bridge, the working folder, and the few settings the
// board reads (preview grid, second instance, the other-table choice).
// The application installs its own host; the default one serves the built-in
// English texts, shows a message box when a screen is available and starts
// the product-id switch tool from the program folder.
#pragma once

#include <QString>

class CControllerHost {
public:
    // Message-box styles and answers (the numbers of the desktop platform).
    static constexpr unsigned kOk = 0x0;
    static constexpr unsigned kRetryCancel = 0x5;
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdRetry = 4;

    // Texts the controller shows.
    static constexpr int kTextUnplugged = 217;
    static constexpr int kTextDoorOpenedDuringFilterMove = 563;
    // Texts of the camera board and the facade.
    static constexpr int kTextFullResolution = 191;
    static constexpr int kTextBinning = 192;
    static constexpr int kTextHighSensitivity = 193;
    static constexpr int kTextSuperSensitivity = 194;
    static constexpr int kTextBitPerPixel = 197;
    static constexpr int kTextDoorPrompt = 215;

    virtual ~CControllerHost() = default;

    virtual QString LoadText(int id);
    virtual QString GetCabinetTitle(int flag);
    // style kOk or kRetryCancel; answers kIdOk, kIdRetry or kIdCancel. Without a
    // screen the default answers kIdOk, or kIdCancel for a Retry/Cancel question.
    virtual int MessageBox(const QString& text, const QString& caption, unsigned style);
    // When the product string is not "EA61" and the tool "PID/Travex.exe" is in
    // the program folder: starts it with "/500", waits 5500 ms, answers true.
    virtual bool SwitchControllerPid(const QString& productString);

    // The full path of a file in the program's working folder.
    virtual QString BuildWorkingPath(const QString& name);
    // The current protocol asks for the preview grid.
    virtual bool IsDisplayGridOn() { return false; }
    // This instance was refused because another one runs (the white epi
    // light's state the controller leaves at exit).
    virtual bool IsAnotherInstance() { return false; }
    // The table setting is its second entry ("Mouse Pad").
    virtual bool IsMousePadTable() { return false; }

    // The folder that holds the product-id switch tool's "PID" folder (the
    // program folder of platform/settings Folders.h unless set).
    void SetProgramFolder(const QString& folder) { m_programFolder = folder; }
    QString ProgramFolder() const;

private:
    QString m_programFolder;
};

// The host in use (the default one unless the application installed another).
CControllerHost& ControllerHost();
// Installs a host (null: back to the default). The caller keeps it alive.
void SetControllerHost(CControllerHost* host);
