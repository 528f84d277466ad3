#pragma once
// The multiple-image protocol: up to three single-image applications run one
// after the other (each with its exposure mode), and one post-process function
// opened on the acquired images afterwards, with a role for each image. Kept in
// ".mrt" files.
//
// File form (little-endian archive): version byte (1 when written; any value
// read), int32 image count, per image int32 exposure mode then the application
// file (text), int32 function code, the role array (count form, int32 roles),
// user name, int32 avatar, name, default file name, int32 kind, settings
// folder, image folder (texts).

#include "acquisition/app/ShellHooks.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CAppHome;
class CArchive;
class QComboBox;

// One image of the protocol: the application file loaded before it is taken
// and its exposure mode (0 automatic with confirmation, 1 manual with the
// application's time, 2 manual set by the user, 3 automatic).
struct MetaAcqConfig
{
    QString file;
    int32_t mode = 0;

    bool operator==(const MetaAcqConfig&) const = default;
};

// The post-process function (0 none, 1 merge marker, 2 paste marker,
// 3 multiplex, 4 bioluminescence, 5 subtract image) and the role of each image
// position (-1 unassigned; a role occurs at most once).
struct MetaPostProcess
{
    int32_t function = 0;
    std::vector<int32_t> roles;

    bool operator==(const MetaPostProcess&) const = default;
};

class CMetaProtocol : public CMetaProtocolAccess
{
public:
    static constexpr uint8_t kCurrentVersion = 1;
    static constexpr int kMaxImages = 3;

    CMetaProtocol();
    ~CMetaProtocol() override;
    CMetaProtocol(const CMetaProtocol&) = default;
    CMetaProtocol& operator=(const CMetaProtocol&) = default;

    void SetDefaults();
    // Copies everything; the kind becomes 0.
    void CopyFrom(const CMetaProtocol& other);
    // True when every field equals the other's and this record's kind is 0.
    bool IsEqual(const CMetaProtocol& other) const;

    // ---- The ".mrt" file
    // Storing writes version 1. Loading reads the whole record or throws
    // CArchiveException (a short file, an image count outside 0 to 3, a role
    // count above 3) leaving the record as it was.
    void Serialize(CArchive& ar);
    // Written safely: a failed save keeps the previous file. False on failure.
    bool SaveToFile(const QString& path);
    // An empty path applies the defaults. False when the file cannot be
    // opened or read (short or damaged); the record is then unchanged.
    bool LoadFromFile(const QString& path) override;

    // ---- The images and the post-process record
    std::vector<MetaAcqConfig>& GetImageList() { return m_images; }
    const std::vector<MetaAcqConfig>& GetImageList() const { return m_images; }
    MetaPostProcess& GetPostProcessRecord() { return m_postProcess; }
    const MetaPostProcess& GetPostProcessRecord() const { return m_postProcess; }
    int GetImageCount() const { return int(m_images.size()); }
    // False when index is outside the image list.
    bool GetItem(int index, QString& file, int32_t& mode) const;
    // Appends an image in mode 0 (and an unassigned role when the role array
    // is shorter than the image count). False with three images already.
    bool AddImage(const QString& file);
    int32_t GetPostProcess() const override { return m_postProcess.function; }
    int GetStepCount() const override { return GetImageCount(); }
    bool GetStep(int index, QString& file, int32_t& mode) const override { return GetItem(index, file, mode); }
    QString GetStepModeText(int32_t mode) const override { return GetStepModeName(mode); }
    int32_t GetStepRole(int index) const override
    {
        const auto& roles = m_postProcess.roles;
        return index >= 0 && size_t(index) < roles.size() ? roles[size_t(index)] : -1;
    }
    // Function 0: no roles; 1 to 5: min(image count, the function's role
    // count) unassigned roles; other codes change nothing.
    void SetPostProcess(int32_t function);
    // Gives image position `index` the role, taking it from any other image.
    void SetPostProcessParam(int index, int32_t role);
    void FillParamCombo(QComboBox& combo) const;
    void ShowParamInCombo(int index, QComboBox& combo) const;

    // ---- Texts and tables
    // The exposure mode's text; empty for an unknown mode.
    static QString GetExposureModeText(int32_t mode);
    static QString GetStepModeName(int32_t mode) { return GetExposureModeText(mode); }
    // The number of roles of a function (0 for an unknown one).
    static int GetMaxRoles(int32_t function);
    // The role texts of a function in role-index order.
    static std::vector<QString> GetRoleTexts(int32_t function);
    // The tool command the image view sends for the function (0 none).
    static int32_t GetToolCommand(int32_t function);

    // ---- Accessors
    uint8_t GetVersion() const { return m_version; }
    QString GetUserName() const { return m_userName; }
    void SetUserName(const QString& v) { m_userName = v; }
    int32_t GetAvatar() const { return m_avatar; }
    void SetAvatar(int32_t v) { m_avatar = v; }
    QString GetName() const override { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    QString GetDefaultFileName() const { return m_defaultFileName; }
    QString GetSettingsFolder() const { return m_settingsFolder; }
    void SetSettingsFolder(const QString& v) { m_settingsFolder = v; }
    QString GetImageFolder() const { return m_imageFolder; }
    void SetImageFolder(const QString& v) { m_imageFolder = v; }
    // Always 0 (the stored kind is not reported).
    int GetKind() const { return 0; }
    // Whether the attached camera is of type 12 (the cabinet's answer).
    static bool IsCameraType12();

    // ---- Checks before a run
    // When the file of `path` (name and extension) exists in the working
    // folder, replaces path by it and answers true.
    static bool FindInWorkingFolder(QString& path);
    // True when the protocol cannot be run unchanged: no image, an
    // application file missing (also from the working folder), or, with a
    // defined filter list, an application whose filter must be chosen again.
    // Files found in the working folder replace the stored paths.
    bool NeedsEditing();
    // Shows what NeedsEditing finds and names the image to remove (1-based)
    // in `image`; see the class's source for the cases.
    void ReportInvalidImages(int& image);
    // True when the protocol can be run unchanged and every image's
    // application file loads.
    bool Validate() override;

    // ---- Messages
    enum class MessagePlace
    {
        MainWindow,       // on the main window
        MainWindowIfAny,  // only when the main window exists
        Plain,            // a plain message box with the program's title
    };
    using MessageHandler = std::function<void(const QString& text, const QString& caption, MessagePlace place)>;
    // Where the record's messages go (null: message boxes). Tests record them.
    static void SetMessageHandler(MessageHandler handler);

private:
    void Load(CArchive& ar);
    void Store(CArchive& ar);

    uint8_t m_version = kCurrentVersion;
    std::vector<MetaAcqConfig> m_images;
    MetaPostProcess m_postProcess;
    QString m_userName;
    int32_t m_avatar = 0;
    QString m_name;
    QString m_defaultFileName;
    int32_t m_kind = 0;
    QString m_settingsFolder;
    QString m_imageFolder;
};

// Lets the application home create and load its current multiple-image
// protocol (and import the predefined ones) with this record.
void InstallMetaProtocol(CAppHome& home);
