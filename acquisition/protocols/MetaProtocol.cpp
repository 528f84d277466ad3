/*
 * Holds the record of a multi-image run, moves it to and from an archive, and checks whether it
 * can run as it stands. The post-process code selects a row of one constant table, and role
 * counts, role texts and tool commands come from that row. Roles sit in an array parallel to the
 * images, so images are added before the function is set and roles are given last. The checks may
 * rewrite stored application paths to the working folder, and the filter test and final load then
 * use those paths. Messages pass through one process-wide handler, with message boxes as the
 * fallback.
 */
#include "acquisition/protocols/MetaProtocol.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/ArchiveFiles.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/FilterList.h"
#include "acquisition/app/LanguageList.h"
#include "acquisition/app/Util.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMessageBox>

#include <algorithm>
#include <array>
#include <memory>

namespace {

const QString kProgramCaption = QStringLiteral("Acquisition software");

struct SFunction
{
    // Entries of roleTexts from this index on are filler and are not loaded as texts.
    int maxRoles;
    std::array<uint32_t, 3> roleTexts; // text numbers in role-index order
    int32_t toolCommand;
};

// Codes 0 to 5.
constexpr std::array<SFunction, 6> kFunctions{{
    {0, {0, 0, 0}, 0},         // none
    {2, {650, 578, 0}, 12},    // merge marker: marker, signal
    {3, {650, 653, 578}, 18},  // paste marker: marker, optional image, signal
    {3, {568, 569, 570}, 13},  // multiplex images: red, green, blue
    {2, {511, 578, 0}, 14},    // bioluminescence: sample, signal
    {2, {650, 578, 0}, 16},    // subtract image: marker, signal
}};

// The code is itself the row index, so the order of the table's rows is part of the file form.
// Codes below 0 or above 5 give null, which callers must test.
const SFunction* FindFunction(int32_t function)
{
    if (function < 0 || function >= int32_t(kFunctions.size()))
        return nullptr;
    return &kFunctions[size_t(function)];
}

// The file name and extension of a stored path, whichever separator it uses.
QString FileNamePart(const QString& path)
{
    // lastIndexOf gives -1 for a separator that is absent, so a bare name has cut -1 and is
    // returned whole from position 0. For "c:\a/b.x" the positions are 2 and 4, cut is 4 and the
    // result is "b.x".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QWidget* FindMainWindow()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

void ShowMessageBox(const QString& text, const QString& caption, CMetaProtocol::MessagePlace place)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return; // no user interface to show it on
    QWidget* main = FindMainWindow();
    // Only this place drops the message when there is no main window. MainWindow still shows its
    // box then, with a null parent.
    if (place == CMetaProtocol::MessagePlace::MainWindowIfAny && !main)
        return;
    QWidget* parent = place == CMetaProtocol::MessagePlace::Plain ? QApplication::activeWindow() : main;
    const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

// A function-local static, built on first use, so a handler can be installed at any point of
// start-up. It is shared by all records.
CMetaProtocol::MessageHandler& Handler()
{
    static CMetaProtocol::MessageHandler handler;
    return handler;
}

void Show(const QString& text, const QString& caption, CMetaProtocol::MessagePlace place)
{
    if (Handler())
        Handler()(text, caption, place);
    else
        ShowMessageBox(text, caption, place);
}

bool FilterListDefined()
{
    // The list may be null, which counts as no filter list and turns the filter checks off.
    const CListFilter* filters = AppFilterList();
    return filters && filters->IsIdForm();
}

// Whether the application file's filter must be chosen again. A file that
// cannot be read is judged by the default protocol it leaves.
bool NeedsFilterUpdate(const QString& file, QString* name = nullptr)
{
    CAcqProtocol protocol;
    protocol.LoadFromFile(file);
    // The name is handed out even when the load failed; it is then whatever the protocol object
    // holds at that point.
    if (name)
        *name = protocol.GetName();
    return protocol.NeedsFilterDefinition();
}

} // namespace

CMetaProtocol::CMetaProtocol()
{
    SetDefaults();
}

CMetaProtocol::~CMetaProtocol() = default;

void CMetaProtocol::SetDefaults()
{
    m_version = kCurrentVersion;
    m_images.clear();
    m_postProcess = MetaPostProcess{};
    m_kind = 0;
    m_userName.clear();
    m_name = AppLoadText(254);
    m_avatar = 0;
    m_defaultFileName.clear();
    m_settingsFolder = QStringLiteral("c:\\KDConf");
    m_imageFolder = QStringLiteral("c:\\KDImages");
}

// Differs from plain assignment, which keeps the other record's kind. Load depends on assignment
// for this reason, so the two are not interchangeable.
void CMetaProtocol::CopyFrom(const CMetaProtocol& other)
{
    m_version = other.m_version;
    m_images = other.m_images;
    m_postProcess = other.m_postProcess;
    m_userName = other.m_userName;
    m_avatar = other.m_avatar;
    m_name = other.m_name;
    m_defaultFileName = other.m_defaultFileName;
    m_settingsFolder = other.m_settingsFolder;
    m_imageFolder = other.m_imageFolder;
    m_kind = 0;
}

// Not symmetric, because only this record's kind is tested. With kind 0 here and 2 in an otherwise
// equal other, this call gives true and the reverse call gives false. A record loaded with a
// nonzero kind is not even equal to itself.
bool CMetaProtocol::IsEqual(const CMetaProtocol& other) const
{
    // File names compare exactly (case-sensitive).
    return m_version == other.m_version && m_images == other.m_images && m_postProcess == other.m_postProcess
        && m_userName == other.m_userName && m_avatar == other.m_avatar && m_name == other.m_name
        && m_defaultFileName == other.m_defaultFileName && m_settingsFolder == other.m_settingsFolder
        && m_imageFolder == other.m_imageFolder && m_kind == 0;
}

// ---- File

void CMetaProtocol::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        Store(ar);
    else
        Load(ar);
}

// The order of fields must match Load exactly, since the archive carries no field names. Saving
// also changes the record: a version read from a file is replaced by the current one.
void CMetaProtocol::Store(CArchive& ar)
{
    m_version = kCurrentVersion;
    ar << m_version << int32_t(m_images.size());
    for (const MetaAcqConfig& image : m_images)
        ar << image.mode << image.file;
    ar << m_postProcess.function;
    ar.WriteIntArray(m_postProcess.roles);
    ar << m_userName << m_avatar << m_name << m_defaultFileName << m_kind << m_settingsFolder << m_imageFolder;
}

void CMetaProtocol::Load(CArchive& ar)
{
    // Read into a copy: a refused file leaves this record as it was.
    CMetaProtocol read(*this);
    ar >> read.m_version; // any version reads the same way
    int32_t count = 0;
    ar >> count;
    // Checked before the loop, so a damaged count can't drive the reads or leave more images than
    // the rest of the class allows for.
    if (count < 0 || count > kMaxImages)
        throw CArchiveException(CArchiveException::badSchema);
    read.m_images.clear();
    for (int32_t i = 0; i < count; ++i) {
        MetaAcqConfig image;
        ar >> image.mode >> image.file;
        read.m_images.push_back(image);
    }
    ar >> read.m_postProcess.function;
    const uint32_t roles = ar.ReadCount(sizeof(int32_t));
    // The role count is bounded by the image maximum but not compared with the number of images
    // just read. The two arrays may differ in length, so code that indexes roles checks the roles'
    // own size.
    if (roles > uint32_t(kMaxImages))
        throw CArchiveException(CArchiveException::badSchema);
    read.m_postProcess.roles.assign(roles, -1);
    for (int32_t& role : read.m_postProcess.roles)
        ar >> role;
    ar >> read.m_userName >> read.m_avatar >> read.m_name >> read.m_defaultFileName >> read.m_kind
        >> read.m_settingsFolder >> read.m_imageFolder;

    // A protocol delivered with the program finds its applications in the
    // working folder, where they were installed beside it.
    if (read.m_userName == QStringLiteral("Default"))
        for (MetaAcqConfig& image : read.m_images)
            image.file = CUtil::BuildWorkingPath(FileNamePart(image.file));
    *this = std::move(read);
}

bool CMetaProtocol::SaveToFile(const QString& path)
{
    return SaveFileSafely(path, [this](CFile& file) {
        CArchive ar(&file, CArchive::store, 4096);
        Serialize(ar);
        // The archive is closed inside the callback, before SaveFileSafely goes on with the file.
        ar.Close();
    });
}

bool CMetaProtocol::LoadFromFile(const QString& path)
{
    if (path.isEmpty()) {
        SetDefaults();
        return true;
    }
    // The error text is dropped here; callers learn only whether the load worked.
    QString error;
    return ReadArchiveFile(path, [this](CArchive& ar) { Serialize(ar); }, &error);
}

// ---- Images and post-process record

bool CMetaProtocol::GetItem(int index, QString& file, int32_t& mode) const
{
    if (index < 0 || index >= GetImageCount())
        return false;
    file = m_images[size_t(index)].file;
    mode = m_images[size_t(index)].mode;
    return true;
}

bool CMetaProtocol::AddImage(const QString& file)
{
    if (GetImageCount() >= kMaxImages)
        return false;
    m_images.push_back(MetaAcqConfig{file, 0});
    // At most one role is added per call, and the function's own maximum is not consulted. With
    // function 1 and two images there are 2 roles; a third image makes 3, until SetPostProcess
    // cuts the array back to 2.
    if (m_postProcess.roles.size() < m_images.size())
        m_postProcess.roles.push_back(-1);
    return true;
}

void CMetaProtocol::SetPostProcess(int32_t function)
{
    const SFunction* f = FindFunction(function);
    if (!f)
        return;
    m_postProcess.function = function;
    // Function 1 with three images gives min(3, 2) = 2 roles, and function 3 with one image gives
    // 1. Earlier assignments are lost even when the same function is set again.
    const int roles = std::min(GetImageCount(), f->maxRoles);
    m_postProcess.roles.assign(size_t(roles), -1);
}

void CMetaProtocol::SetPostProcessParam(int index, int32_t role)
{
    std::vector<int32_t>& roles = m_postProcess.roles;
    if (index < 0 || size_t(index) >= roles.size())
        return;
    // Clearing runs before the assignment, otherwise the new holder would be cleared too. With
    // roles {0, 1, -1}, giving position 2 the role 0 leaves {-1, 1, 0}. Role -1 simply unassigns
    // the position.
    for (int32_t& r : roles)
        if (r == role)
            r = -1;
    roles[size_t(index)] = role;
}

// Items are added in role-index order, which lets ShowParamInCombo use a role directly as the item
// index. Function 0 or an unknown code leaves the combo empty.
void CMetaProtocol::FillParamCombo(QComboBox& combo) const
{
    combo.clear();
    for (const QString& text : GetRoleTexts(m_postProcess.function))
        combo.addItem(text);
}

void CMetaProtocol::ShowParamInCombo(int index, QComboBox& combo) const
{
    const std::vector<int32_t>& roles = m_postProcess.roles;
    if (index < 0 || size_t(index) >= roles.size())
        return;
    const int32_t role = roles[size_t(index)];
    // An unassigned role leaves the combo's current selection alone, so the caller decides what it
    // shows.
    if (role == -1)
        return;
    switch (m_postProcess.function) {
    case 1:
    case 4:
    case 5:
        // These functions have two roles, so any nonzero value, even one out of range from a file,
        // selects the second item.
        combo.setCurrentIndex(role != 0 ? 1 : 0);
        break;
    case 2:
    case 3:
        // Role values are not range-checked on loading, so a value outside the three items is
        // ignored here.
        if (role >= 0 && role <= 2)
            combo.setCurrentIndex(role);
        break;
    default:
        break;
    }
}

// ---- Texts and tables

QString CMetaProtocol::GetExposureModeText(int32_t mode)
{
    switch (mode) {
    case 0: return AppLoadText(675); // "Auto & confirmation"
    case 1: return AppLoadText(667); // "Manual as in the application"
    case 2: return AppLoadText(668); // "Manual user controlled"
    case 3: return AppLoadText(666); // "Auto"
    default: return QString();
    }
}

int CMetaProtocol::GetMaxRoles(int32_t function)
{
    const SFunction* f = FindFunction(function);
    return f ? f->maxRoles : 0;
}

std::vector<QString> CMetaProtocol::GetRoleTexts(int32_t function)
{
    std::vector<QString> texts;
    const SFunction* f = FindFunction(function);
    if (!f)
        return texts;
    for (int i = 0; i < f->maxRoles; ++i)
        texts.push_back(AppLoadText(f->roleTexts[size_t(i)]));
    return texts;
}

int32_t CMetaProtocol::GetToolCommand(int32_t function)
{
    const SFunction* f = FindFunction(function);
    return f ? f->toolCommand : 0;
}

bool CMetaProtocol::IsCameraType12()
{
    return AppCabinet().IsCameraType12();
}

// ---- Checks before a run

bool CMetaProtocol::FindInWorkingFolder(QString& path)
{
    const QString candidate = CUtil::BuildWorkingPath(FileNamePart(path));
    if (!CUtil::FileExistsNotEmpty(candidate))
        return false;
    path = candidate;
    return true;
}

// Not const, because a file found in the working folder replaces its stored path. The scan stops
// at the first file found nowhere, leaving later paths unresolved.
bool CMetaProtocol::NeedsEditing()
{
    if (m_images.empty())
        return true;
    for (MetaAcqConfig& image : m_images)
        if (!CUtil::FileExistsNotEmpty(image.file) && !FindInWorkingFolder(image.file))
            return true;
    // Runs after the path loop because it loads the files through the resolved paths.
    if (FilterListDefined())
        for (const MetaAcqConfig& image : m_images)
            if (NeedsFilterUpdate(image.file))
                return true;
    return false;
}

// On return `image` is 1 for an empty list, the last missing file's position, or the first
// position needing a filter. It is -1 when the filter check finds nothing, and keeps the caller's
// value when no file is missing and no filter list is defined.
void CMetaProtocol::ReportInvalidImages(int& image)
{
    // 1. Nothing to run.
    if (m_images.empty()) {
        image = 1;
        // The record named by text 270 gets no message, though `image` is still set to 1.
        if (m_name != AppLoadText(270))
            Show(AppLoadText(822), kProgramCaption, MessagePlace::MainWindow);
        return;
    }
    // 2. Application files that are gone (those found in the working folder
    // take its path).
    QString message = AppLoadText(821);
    bool missing = false;
    for (int i = 0; i < GetImageCount(); ++i) {
        MetaAcqConfig& entry = m_images[size_t(i)];
        if (CUtil::FileExistsNotEmpty(entry.file) || FindInWorkingFolder(entry.file))
            continue;
        // Overwritten on each miss: with files 1 and 3 missing, the message lists both and `image`
        // ends as 3.
        image = i + 1;
        message += QStringLiteral("   %1 %2 \n").arg(i + 1).arg(entry.file);
        missing = true;
    }
    if (missing) {
        Show(message, kProgramCaption, MessagePlace::MainWindowIfAny);
        return;
    }
    // 3. Applications whose filter must be chosen again.
    if (!FilterListDefined())
        return;
    image = -1;
    message = AppLoadText(820);
    bool any = false;
    for (int i = 0; i < GetImageCount(); ++i) {
        QString name;
        if (!NeedsFilterUpdate(m_images[size_t(i)].file, &name))
            continue;
        // Keeps the first hit, unlike the missing-file loop: positions 2 and 3 give 2.
        if (image == -1)
            image = i + 1;
        message += QStringLiteral("   %1 %2\n").arg(i + 1).arg(name);
        any = true;
    }
    if (any)
        Show(message, QString(), MessagePlace::Plain);
}

bool CMetaProtocol::Validate()
{
    // Comes first for its side effect as well: the loop below loads from the paths it has
    // resolved.
    if (NeedsEditing())
        return false;
    for (const MetaAcqConfig& image : m_images) {
        CAcqProtocol protocol;
        QString error;
        protocol.LoadFromFile(image.file, &error);
        // Success is judged by the error text, which catches unreadable files that the filter
        // check would have judged by their defaults.
        if (!error.isEmpty())
            return false;
    }
    return true;
}

// An empty handler brings the message boxes back.
void CMetaProtocol::SetMessageHandler(MessageHandler handler)
{
    Handler() = std::move(handler);
}

// ---- Application home

void InstallMetaProtocol(CAppHome& home)
{
    // Each call of the factory makes a separate record holding the defaults and passes its
    // ownership to the caller.
    home.SetMetaProtocolFactory([] { return std::make_unique<CMetaProtocol>(); });
}
