// Registry settings and list files of the application home.
#include "acquisition/app/AppHome.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AnnotationStyle.h"
#include "acquisition/app/ArchiveFiles.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/TextFormat.h"
#include "acquisition/app/Util.h"
#include "platform/core/Archive.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <ctime>

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kFilterList = QStringLiteral("FilterList.lst");
// Holds the previous filter list while SaveFilterList writes a new one.
const QString kFilterCopy = QStringLiteral("tempLis.lst");
const QString kUserList = QStringLiteral("UserConfigList_V2.lst");
const QString kMetaList = QStringLiteral("UserMetaConfigList_V2.lst");
// The marker files hold a number that MarkerAbove compares to decide whether an import is still
// due. Keep the names exactly as written: under another name the existing marker would not be
// found and the import would run again.
const QString kProtocolMarker = QStringLiteral("DefautlConfigFileTransfered.def");
const QString kPlexaMarker = QStringLiteral("DefautlPlexaStudioTransfered.def");
const QString kMetaMarker = QStringLiteral("DefaultMetaConfigFileTransfered.def");
const QString kCommentFile = QStringLiteral("CommentFnt");
const QString kAccessCodeEntry = QStringLiteral("Lens calibration access code");
// The networked imaging unit's address in its factory set-up.
const QString kDefaultUnitAddress = QStringLiteral("192.168.10.20");

QString Working(const QString& name)
{
    return CUtil::BuildWorkingPath(name);
}

// Cuts the folder and the last extension only: "C:\Work\Gel.v2.prt" gives "Gel.v2". The separators
// are unified first so that paths with backslashes are split too.
QString BaseName(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(p).completeBaseName();
}

// The salt bytes come before the UTF-8 bytes of the code, and the result is 64 hex digits. Storing
// and checking both go through here; a change would make codes already stored fail.
QString HashCode(const QByteArray& salt, const QString& code)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(salt + code.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

CAppHome::CAppHome(std::unique_ptr<CSettingsStore> store)
    : m_store(store ? std::move(store)
                    : std::make_unique<CSettingsStore>(GetMakerName(), QStringLiteral("Acquisition software")))
{
    // The language list borrows the store, which stays owned by this home.
    m_languages.SetSettingsStore(m_store.get());
    m_filters.SetIdForm(false);
    m_userConfigs.m_listVersion = CListUserConfig::kListVersion;
    m_metaConfigs.m_listVersion = CListUserConfig::kListVersion;
    m_strImageFolder = QStringLiteral("c:\\KDImages");
    SetAppLanguages(&m_languages);
    SetAppFilterList(&m_filters);
    // The function captures this home, so the destructor has to withdraw it.
    CUtil::SetCabinetNameSource([this] { return GetCabinetName(); });
    m_commentFactory = [] { return std::make_unique<CAnnotationStyle>(); };
}

CAppHome::~CAppHome()
{
    CUtil::SetCabinetNameSource(nullptr);
    // Withdrawn only if it is still this home's list; one registered since by someone else stays
    // in place.
    if (AppFilterList() == &m_filters)
        SetAppFilterList(nullptr);
    // The language list withdraws itself from AppLoadText when it goes.
}

void CAppHome::ShowMessage(const QString& text, const QString& caption)
{
    // The message is only recorded here as a pair of text and caption; no box is opened.
    m_shownMessages.emplace_back(text, caption);
}

QString CAppHome::Section() const
{
    // Text 169 names the section; without a text table the values still go
    // to "General" rather than to the application key itself.
    const QString section = LoadText(169);
    return section.isEmpty() ? kGeneral : section;
}

QString CAppHome::PredefinedFolder() const
{
    return CUtil::GetProgramFolder() + QStringLiteral("/Predefined");
}

// The order matters. The language comes first because Section() takes the registry section's name
// from a text. The protocol objects must exist before LoadSettings reads files into them, and
// LoadFilterList comes after it because it checks the loaded protocol against the filters. When no
// language is chosen, nothing is loaded and ShutDown will save nothing.
bool CAppHome::StartUp()
{
    if (!m_languages.ChooseLanguage())
        return false;
    CUtil::CreateFolderPath(Working(QStringLiteral("3DViewData/")));
    QDir().mkdir(GetFixedFolder(FixedFolder::Images));
    QDir().mkdir(GetFixedFolder(FixedFolder::Configuration));
    m_pProtocol = std::make_unique<CAcqProtocol>();
    if (m_metaFactory)
        m_pMetaProtocol = m_metaFactory();
    LoadSettings();
    LoadFilterList();
    LoadDefaultComment();
    return true;
}

void CAppHome::ShutDown()
{
    // Settings never loaded (an early stop) are not written over the stored ones.
    if (!m_bSettingsLoaded)
        return;
    // Both saves come before the resets: SaveDefaultComment does nothing once the style object is
    // gone.
    SaveDefaultComment();
    SaveSettings();
    m_pDefaultComment.reset();
    m_pProtocol.reset();
    m_pMetaProtocol.reset();
    DeletePseudoColorTempFiles();
    DeleteOldXxxFiles();
    DeleteAnalysisTempFiles();
}

// ---- Registry values

void CAppHome::LoadSettings()
{
    CCabinetAccess& cab = AppCabinet();
    m_loadProblems.clear();
    if (!m_pProtocol)
        m_pProtocol = std::make_unique<CAcqProtocol>();
    (void)GetCabinetName(); // opens the controller before the lists are loaded and marked
    const QString section = Section();
    CSettingsStore& s = *m_store;
    m_strImageFolder = s.GetProfileString(section, QStringLiteral("Image Dir"), QStringLiteral("c:\\KDImages"));
    m_nExtension = s.GetProfileInt(section, QStringLiteral("Ext"), 1);
    m_bScaleDialogFonts = false;
    m_nLastApertureIndex = uint8_t(s.GetProfileInt(section, QStringLiteral("LastAperturPos"), 0));
    m_nArrayFontCoefficient = s.GetProfileInt(section, QStringLiteral("Array font coefficient"), 100);
    m_nCurrentConfig = s.GetProfileInt(section, QStringLiteral("Last config index"), 0);
    m_nCurrentMetaConfig = s.GetProfileInt(section, QStringLiteral("Last Meta config index"), 0);
    m_bMetaConfigUsed = s.GetProfileInt(section, QStringLiteral("Meta config used"), 0) != 0;
    m_strUnitAddress = s.GetProfileString(section, QStringLiteral("IP Adress"), kDefaultUnitAddress);
    m_bUnitUseDns = s.GetProfileInt(section, QStringLiteral("Use DNS"), 1) == 1;
    m_bUnitNeedPassword = s.GetProfileInt(section, QStringLiteral("Need Password"), 0) == 1;
    m_strUnitName = s.GetProfileString(section, QStringLiteral("Unit Name"), QStringLiteral("Tovix"));
    m_strUnitUser = s.GetProfileString(section, QStringLiteral("Unit User"), QString());
    m_strUnitPassword = s.GetProfileString(section, QStringLiteral("Unit Password"), QString());
    m_nUnitPort = s.GetProfileInt(section, QStringLiteral("Unit FTP Port"), 21);
    // Only 1 to 65535 is accepted; a stored 0 or 70000 both give 21.
    if (m_nUnitPort <= 0 || m_nUnitPort > 65535)
        m_nUnitPort = 21;
    m_bMetaConfigUsed = false;

    // The indexes are read before the lists because loading a list may import predefined files,
    // which moves the current index for a while and then puts it back.
    LoadUserConfigList();
    LoadMetaConfigList();

    // The list may have become shorter since the index was stored. With 4 visible entries the
    // valid indexes are 0 to 3, so a stored 4 becomes 0.
    if (m_nCurrentConfig < 0 || m_nCurrentConfig >= m_userConfigs.CountVisible(true))
        m_nCurrentConfig = 0;
    if (m_nCurrentMetaConfig < 0 || m_nCurrentMetaConfig >= m_metaConfigs.CountVisible(true))
        m_nCurrentMetaConfig = 0;

    const QString file = m_userConfigs.GetConfigFile(m_nCurrentConfig);
    // An empty name is passed on as well, since it stands for a protocol without a file. A file
    // that exists but fails to load loses its list entry, while a missing or empty file only sets
    // the index back to 0 and keeps the entry.
    if (file.isEmpty() || CUtil::FileExistsNotEmpty(file)) {
        QString error;
        if (!m_pProtocol->LoadFromFile(file, &error)) {
            // The error text may be empty even though loading failed, so only a real text is added
            // to the problems; the entry is removed in both cases.
            if (!error.isEmpty())
                m_loadProblems << error;
            RemoveCurrentUserConfig();
        }
    } else {
        m_nCurrentConfig = 0;
    }
    // Same rules as for the single protocol above, but only when a factory has supplied a
    // multiple-image protocol object.
    if (m_pMetaProtocol) {
        const QString metaFile = m_metaConfigs.GetConfigFile(m_nCurrentMetaConfig);
        if (metaFile.isEmpty() || CUtil::FileExistsNotEmpty(metaFile)) {
            if (!m_pMetaProtocol->LoadFromFile(metaFile))
                RemoveCurrentMetaConfig();
        } else {
            m_nCurrentMetaConfig = 0;
        }
    }

    m_strCfr21Path = s.GetProfileString(section, QStringLiteral("CFR21 Path"), QString());
    m_bCfr21Active = s.GetProfileInt(section, QStringLiteral("CFR21 Active"), 0) == 1;
    m_nImageIndex = s.GetProfileInt(section, QStringLiteral("Image index"), 1);

    // The stored value is only a starting point: camera type 12 forces true, then a connected
    // controller forces false. The controller test comes last and therefore wins when both apply.
    m_bLens38mm = s.GetProfileInt(kGeneral, QStringLiteral("38 mm Lens"), 1) == 1;
    if (cab.IsCameraType12())
        m_bLens38mm = true;
    if (cab.ConnectController())
        m_bLens38mm = false;

    if (cab.GetLightTableType() == 4) {
        // Any stored value other than 1 counts as kind 0. Kind 0 switches the transilluminator
        // off, kind 1 switches it on unless it is on already. The two values read with the state
        // are handed back unchanged, so only the switch differs.
        m_nOtherTableKind = s.GetProfileInt(kGeneral, QStringLiteral("Kind of Othertable"), 0) == 1 ? 1 : 0;
        bool on = false;
        int a = 0, b = 0;
        if (cab.GetTransilluminatorState(on, a, b)) {
            if (m_nOtherTableKind == 0)
                cab.SetTransilluminator(false, a, b);
            else if (!on)
                cab.SetTransilluminator(true, a, b);
        }
    } else {
        m_nOtherTableKind = 0;
    }
    const int dpi = s.GetProfileInt(kGeneral, QStringLiteral("DPI Information"), 1);
    // Zero and negative values become 1, so later users of the setting get a positive number.
    m_nDpiInformation = dpi > 0 ? dpi : 1;

    // The access code of the lens-calibration page exists from the first
    // start on, hashed, with its factory value.
    if (s.GetProfileString(kGeneral, kAccessCodeEntry).isEmpty())
        SetLensCalibrationCode(QString::fromLatin1(kFactoryLensCalibrationCode));
    // Set at the very end, because ShutDown writes the settings back only when this is true.
    m_bSettingsLoaded = true;
}

void CAppHome::SaveSettings()
{
    CCabinetAccess& cab = AppCabinet();
    const QString section = Section();
    CSettingsStore& s = *m_store;
    s.WriteProfileString(section, QStringLiteral("Image Dir"), m_strImageFolder);
    s.WriteProfileInt(section, QStringLiteral("Ext"), m_nExtension);
    s.WriteProfileInt(section, QStringLiteral("96 dpi dialog"), m_bScaleDialogFonts ? 1 : 0);
    s.WriteProfileInt(section, QStringLiteral("LastAperturPos"), m_nLastApertureIndex);
    s.WriteProfileInt(section, QStringLiteral("Array font coefficient"), m_nArrayFontCoefficient);
    s.WriteProfileInt(section, QStringLiteral("Last config index"), m_nCurrentConfig);
    s.WriteProfileInt(section, QStringLiteral("Last Meta config index"), m_nCurrentMetaConfig);
    s.WriteProfileInt(section, QStringLiteral("Meta config used"), m_bMetaConfigUsed ? 1 : 0);
    // The time is stored as two 16-bit halves, each of which fits a non-negative int. For
    // 0x65A1B2C3 the low entry is 0xB2C3 (45763) and the high entry 0x65A1 (26017); a reader joins
    // them as high * 65536 + low. Without a finished cooling the earlier time stays in the store.
    if (m_bCoolingDone) {
        const uint32_t now = uint32_t(std::time(nullptr));
        s.WriteProfileInt(section, QStringLiteral("LastUse_Low"), int(now & 0xFFFF));
        s.WriteProfileInt(section, QStringLiteral("LastUse_High"), int(now >> 16));
    }
    s.WriteProfileString(section, QStringLiteral("CFR21 Path"), m_strCfr21Path);
    s.WriteProfileInt(section, QStringLiteral("CFR21 Active"), m_bCfr21Active ? 1 : 0);
    s.WriteProfileInt(section, QStringLiteral("Image index"), m_nImageIndex);
    s.WriteProfileString(section, QStringLiteral("IP Adress"), m_strUnitAddress);
    s.WriteProfileInt(section, QStringLiteral("Use DNS"), m_bUnitUseDns ? 1 : 0);
    s.WriteProfileInt(section, QStringLiteral("Need password"), m_bUnitNeedPassword ? 1 : 0);
    // With a controller connected, LoadSettings has forced the member to false. Writing that would
    // overwrite the user's stored choice, so the entry is left alone.
    if (!cab.ConnectController())
        s.WriteProfileInt(kGeneral, QStringLiteral("38 mm Lens"), m_bLens38mm ? 1 : 0);
    // For other table types the member was set to 0 at loading, so the stored kind is kept for the
    // day a type 4 table is used again.
    if (cab.GetLightTableType() == 4)
        s.WriteProfileInt(kGeneral, QStringLiteral("Kind of Othertable"), m_nOtherTableKind);
    s.WriteProfileInt(kGeneral, QStringLiteral("DPI Information"), m_nDpiInformation);
}

// Stores the image counter alone, without writing the other settings as SaveSettings does.
void CAppHome::SaveImageIndex()
{
    m_store->WriteProfileInt(Section(), QStringLiteral("Image index"), m_nImageIndex);
}

bool CAppHome::CheckLensCalibrationCode(const QString& typed) const
{
    const QString stored = m_store->GetProfileString(kGeneral, kAccessCodeEntry);
    const int colon = stored.indexOf(QLatin1Char(':'));
    if (colon <= 0) // none stored yet: the factory code
        return typed == QString::fromLatin1(kFactoryLensCalibrationCode);
    // The stored text is the salt in hex, a colon and the hash in hex. The salt is turned back
    // into bytes because HashCode works on bytes.
    const QByteArray salt = QByteArray::fromHex(stored.left(colon).toLatin1());
    const QString expected = stored.mid(colon + 1);
    const QString hash = HashCode(salt, typed);
    // Compare without stopping at the first difference.
    int diff = expected.size() ^ hash.size();
    // The loop collects every difference by OR. The difference starts from the two lengths, so a
    // hash that merely begins like the other one still fails.
    for (int i = 0; i < std::min(expected.size(), hash.size()); ++i)
        diff |= expected[i].unicode() ^ hash[i].unicode();
    return diff == 0;
}

// Each call draws a new 16-byte salt, so the same code gives a different stored text every time.
// The entry has 32 hex digits, a colon and 64 hex digits, 97 characters in all. Returns whether
// the store accepted it.
bool CAppHome::SetLensCalibrationCode(const QString& code)
{
    QByteArray salt(16, '\0');
    for (char& c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    return m_store->WriteProfileString(kGeneral, kAccessCodeEntry,
                                       QString::fromLatin1(salt.toHex()) + QLatin1Char(':') + HashCode(salt, code));
}

// ---- Filter list

void CAppHome::LoadFilterList()
{
    CCabinetAccess& cab = AppCabinet();
    const int n = cab.GetFilterSlotCount();
    // With two slots or fewer no list is loaded, and SaveFilterList writes none either.
    if (n <= 2)
        return;
    // Stays false unless the controller delivers its list; the sources below are tried only then.
    bool ok = false;
    if (cab.IsFilterTableDefined()) {
        m_filters.SetIdForm(cab.IsFilterIndexDefined());
        m_filters.ReadFromController(ok, false);
    }
    if (!ok) {
        const QString path = Working(kFilterList);
        // A cabinet with lighting control does not use the list file at this point. It gets the
        // default list, which SaveFilterList offers to the controller first.
        if (cab.HasLightingControl()) {
            m_filters.BuildDefaultList(n);
            SaveFilterList();
        } else if (CUtil::FileExistsNotEmpty(path)) {
            // Read into a list of its own, so that a damaged file or one of the wrong length never
            // touches m_filters.
            CListFilter read;
            bool readOk = true;
            QString error;
            if (!ReadArchiveFile(path, [&](CArchive& ar) { read.SerializeList(ar, readOk); }, &error)) {
                // A damaged list file is kept for inspection; the default list is used.
                m_loadProblems << error;
                m_filters.BuildDefaultList(n);
            } else if (read.GetCount() == n) {
                m_filters.CopyFrom(read);
                if (!readOk)
                    SaveFilterList();
            } else {
                m_filters.BuildDefaultList(n);
                SaveFilterList();
            }
        } else {
            m_filters.BuildDefaultList(n);
            SaveFilterList();
        }
    }
    // Nothing is corrected here; the flag only asks for a later check of the protocol. Which
    // protocol is examined depends on the mode in use.
    if (m_filters.IsIdForm()) {
        if (!m_bMetaConfigUsed) {
            if (m_pProtocol && m_pProtocol->NeedsFilterDefinition(m_filters))
                m_bCheckProtocolOnPanel = true;
        } else if (m_pMetaProtocol && m_pMetaProtocol->Validate()) {
            m_bCheckProtocolOnPanel = true;
        }
    }
}

bool CAppHome::SaveFilterList(QString* error)
{
    CCabinetAccess& cab = AppCabinet();
    if (cab.GetFilterSlotCount() <= 2)
        return true;
    // Once the controller has taken the list, the file is not written at all.
    if (cab.HasLightingControl()) {
        bool ok = false;
        m_filters.WriteToController(ok);
        if (ok)
            return true;
    }
    const QString path = Working(kFilterList);
    const QString copy = Working(kFilterCopy);
    // Only a file with content is worth keeping as a copy. The old copy is removed first because
    // QFile::copy does not overwrite.
    if (CUtil::FileExistsNotEmpty(path)) {
        QFile::remove(copy);
        QFile::copy(path, copy);
    }
    QString failure;
    const bool written = WriteArchiveFile(
            path,
            [this](CArchive& ar) {
                // The file form (the controller was tried above).
                ar << CListFilter::kFileVersion << int32_t(m_filters.GetCount());
                // Version, count, then the entries: this order has to match what LoadFilterList
                // reads back through SerializeList.
                for (int i = 0; i < m_filters.GetCount(); ++i)
                    const_cast<CFilterDef*>(m_filters.GetAt(i))->Serialize(ar);
            },
            &failure);
    if (!written)
        m_loadProblems << failure;
    // If the write left no file or an empty one, the earlier list is put back from the copy. An
    // empty file that still remains is removed. The function returns the result of the write, so a
    // restored list still reports failure.
    if (!CUtil::FileExistsNotEmpty(path)) {
        if (QFileInfo::exists(copy)) {
            QFile::remove(path);
            QFile::copy(copy, path);
            QFile::remove(copy);
        }
        if (QFileInfo::exists(path) && QFileInfo(path).size() == 0)
            QFile::remove(path);
    }
    if (!written && error)
        *error = failure;
    return written;
}

// ---- Configuration lists

bool CAppHome::MarkerAbove(const QString& path, int32_t k)
{
    // A missing, empty or unreadable file, or one shorter than four bytes, counts as not above, so
    // the import runs.
    if (!CUtil::FileExistsNotEmpty(path))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray b = f.read(4);
    if (b.size() < 4)
        return false;
    // Four bytes, lowest first: 03 00 00 00 gives 3, which is above 2, so the import is skipped.
    // The step through uint8_t keeps a byte such as 0xFF from spreading its sign into the higher
    // bits.
    const int32_t v = int32_t(uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 |
                              uint32_t(uint8_t(b[2])) << 16 | uint32_t(uint8_t(b[3])) << 24);
    return v > k;
}

// When writing fails the old state stays decisive, and the import is repeated at a later load.
bool CAppHome::WriteMarker(const QString& path, int32_t value)
{
    return WriteArchiveFile(path, [value](CArchive& ar) { ar << value; }, nullptr);
}

void CAppHome::LoadUserConfigList()
{
    const QString path = Working(kUserList);
    if (CUtil::FileExistsNotEmpty(path)) {
        bool changed = false;
        QString error;
        // A list that cannot be read is replaced by the default one in memory, and the problem is
        // noted. A list that reports a change while being read is saved at once.
        if (!ReadArchiveFile(path, [&](CArchive& ar) { m_userConfigs.SerializeList(ar, changed); }, &error)) {
            m_loadProblems << error;
            m_userConfigs.BuildDefaultList();
        } else if (changed) {
            SaveUserConfigList();
        }
    } else {
        m_userConfigs.BuildDefaultList();
    }
    // The marker is written even if the folder held no protocols, unlike the one for the
    // multiple-image protocols. To have new predefined files imported on existing installations,
    // raise both the limit and the written value.
    if (!MarkerAbove(Working(kProtocolMarker), 2)) {
        ImportPredefinedProtocols();
        WriteMarker(Working(kProtocolMarker), 3);
    }
    if (!MarkerAbove(Working(kPlexaMarker), 1))
        ImportPlexaStudioFolders();
    // Visibility is worked out again at each load, since the cabinet may have changed. Removed
    // entries are left as they are.
    for (int i = 0; i < m_userConfigs.GetCount(); ++i) {
        CUserConfigDef* e = m_userConfigs.GetAt(i);
        if (!e->m_removed)
            e->m_shown = IsConfigForThisCabinet(e->m_name);
    }
    // Without any visible entry there would be nothing to select, so the default list takes over.
    if (m_userConfigs.CountVisible(true) <= 0)
        m_userConfigs.BuildDefaultList();
}

void CAppHome::ImportPlexaStudioFolders()
{
    const QDir source(PredefinedFolder() + QStringLiteral("/PlexaStudio"));
    const QFileInfoList entries = source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    bool any = false;
    for (const QFileInfo& e : entries)
        any = any || e.fileName().size() > 2;
    // With nothing to copy, the target folders stay untouched and no marker is written, so the
    // next load looks again.
    if (!any)
        return;
    const QString target = Working(QStringLiteral("PlexaStudio"));
    // Existing sub-folders are deleted as a whole before copying, so that files dropped from the
    // source do not linger. This also takes folders that are not in the source; loose files in the
    // target stay.
    const QFileInfoList old = QDir(target).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& e : old)
        if (e.fileName().size() > 2)
            CUtil::DeleteFolder(e.filePath());
    for (const QFileInfo& e : entries) {
        if (e.fileName().startsWith(QLatin1Char('.')) || !e.isDir())
            continue;
        CUtil::CopyFolderFiles(e.filePath(), target + QLatin1Char('/') + e.fileName());
    }
    WriteMarker(Working(kPlexaMarker), 2);
}

bool CAppHome::SaveUserConfigList()
{
    QString error;
    // SerializeList asks for this argument in both directions; it is not used when writing.
    bool changed = false;
    const bool ok = WriteArchiveFile(
        Working(kUserList), [&](CArchive& ar) { m_userConfigs.SerializeList(ar, changed); }, &error);
    if (!ok)
        m_loadProblems << error;
    return ok;
}

void CAppHome::LoadMetaConfigList()
{
    const QString path = Working(kMetaList);
    if (CUtil::FileExistsNotEmpty(path)) {
        bool changed = false;
        QString error;
        if (!ReadArchiveFile(path, [&](CArchive& ar) { m_metaConfigs.SerializeList(ar, changed); }, &error)) {
            m_loadProblems << error;
            m_metaConfigs.BuildDefaultList();
        } else if (changed) {
            SaveMetaConfigList();
        }
    } else {
        m_metaConfigs.BuildDefaultList();
    }
    // The marker is written only after an import that found files. Without a factory the import
    // returns false, so it is tried again once one is set.
    if (!MarkerAbove(Working(kMetaMarker), 2) && ImportPredefinedMetaProtocols())
        WriteMarker(Working(kMetaMarker), 3);
}

bool CAppHome::SaveMetaConfigList()
{
    QString error;
    bool changed = false;
    const bool ok = WriteArchiveFile(
        Working(kMetaList), [&](CArchive& ar) { m_metaConfigs.SerializeList(ar, changed); }, &error);
    if (!ok)
        m_loadProblems << error;
    return ok;
}

namespace {

// Copies each predefined file of the pattern into the working folder; calls
// registered(copy) for each copy made. True when the folder held any.
bool CopyPredefined(const QString& folder, const QString& pattern, const std::function<void(const QString&)>& copied)
{
    // Sorted by name, so the files are registered in the same order on each computer.
    const QFileInfoList files = QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files) {
        const QString target = CUtil::BuildWorkingPath(f.fileName());
        // An existing working copy is replaced by the predefined file. It has to be removed first
        // because QFile::copy does not overwrite, and a read-only file may refuse to be removed.
        if (CUtil::FileExistsNotEmpty(target)) {
            CUtil::ClearReadOnly(target);
            QFile::remove(target);
        }
        if (QFile::copy(f.filePath(), target))
            copied(target);
    }
    // Tells whether the folder held matching files, not whether each copy succeeded.
    return !files.isEmpty();
}

} // namespace

bool CAppHome::ImportPredefinedProtocols()
{
    // AddUserConfigFile makes each added file the current one, so the user's index is kept here
    // and put back after the import.
    const int32_t current = m_nCurrentConfig;
    const bool any = CopyPredefined(PredefinedFolder(), QStringLiteral("*.prt"), [this](const QString& copy) {
        CAcqProtocol p;
        QString error;
        p.LoadFromFile(copy, &error);
        if (error.isEmpty()) // read without error (whether it suits the camera is judged when it is used)
            AddUserConfigFile(copy, p.GetUserName(), p.GetAvatar());
    });
    m_nCurrentConfig = current;
    return any;
}

bool CAppHome::ImportPredefinedMetaProtocols()
{
    if (!m_metaFactory)
        return false; // imported once multiple-image protocols can be read
    const int32_t current = m_nCurrentMetaConfig;
    const bool any = CopyPredefined(PredefinedFolder(), QStringLiteral("*.mrt"), [this](const QString& copy) {
        auto meta = m_metaFactory();
        if (meta && meta->LoadFromFile(copy))
            AddMetaConfigFile(copy, meta->GetName(), meta->GetPostProcess());
    });
    m_nCurrentMetaConfig = current;
    return any;
}

void CAppHome::AddUserConfigFile(const QString& path, const QString& userName, int32_t avatar)
{
    const QString name = BaseName(path);
    CUserConfigDef* entry = nullptr;
    // For a known file IsFileNew hands back its entry through the second argument, which is used
    // in the else branch. The list file is written only for a new entry or a changed name or
    // avatar.
    if (m_userConfigs.IsFileNew(path, entry)) {
        auto e = std::make_unique<CUserConfigDef>(name, path, userName, avatar);
        e->m_shown = true;
        m_userConfigs.Add(std::move(e));
        SaveUserConfigList();
    } else {
        if (entry->m_avatar != avatar || entry->m_userName != userName) {
            entry->m_avatar = avatar;
            entry->m_userName = userName;
            SaveUserConfigList();
        }
        entry->m_removed = false;
        entry->m_shown = true;
    }
    // The file just added becomes the current configuration; callers that do not want this must
    // restore the index themselves.
    m_nCurrentConfig = m_userConfigs.FindByName(name);
}

void CAppHome::AddMetaConfigFile(const QString& path, const QString& nameText, int32_t postProcess)
{
    const QString name = BaseName(path);
    CUserConfigDef* entry = nullptr;
    if (m_metaConfigs.IsFileNew(path, entry)) {
        // Entries for multiple-image protocols keep the post-process value in the field that holds
        // the avatar of single ones.
        auto e = std::make_unique<CUserConfigDef>(name, path, nameText, postProcess);
        m_metaConfigs.Add(std::move(e));
        SaveMetaConfigList();
    } else {
        if (entry->m_avatar != postProcess || entry->m_userName != nameText) {
            entry->m_avatar = postProcess;
            entry->m_userName = nameText;
            SaveMetaConfigList();
        }
        entry->m_removed = false;
    }
    m_nCurrentMetaConfig = m_metaConfigs.FindByName(name);
}

void CAppHome::RemoveCurrentUserConfig()
{
    QString name, file, user;
    int32_t avatar = 0;
    // The name is fetched before the removal because the message below still needs it.
    m_userConfigs.GetConfig(m_nCurrentConfig, name, file, user, avatar);
    // Entry 0 is never removed, so the list keeps its first entry; the protocol is still reset and
    // the message recorded.
    if (m_nCurrentConfig > 0)
        m_userConfigs.RemoveAt(m_nCurrentConfig);
    SaveUserConfigList();
    // Loading an empty path puts the protocol back to its state without a file. The protocol
    // object must exist here, which LoadSettings ensures before it calls.
    m_pProtocol->LoadFromFile(QString());
    ShowMessage(FormatTexts(LoadText(621), {name}), GetCabinetName());
    m_nCurrentConfig = 0;
}

void CAppHome::RemoveCurrentMetaConfig()
{
    QString name, file, user;
    int32_t avatar = 0;
    m_metaConfigs.GetConfig(m_nCurrentMetaConfig, name, file, user, avatar);
    if (m_nCurrentMetaConfig > 0)
        m_metaConfigs.RemoveAt(m_nCurrentMetaConfig);
    SaveMetaConfigList();
    // Unlike the single protocol, this object may be missing, so it is tested.
    if (m_pMetaProtocol)
        m_pMetaProtocol->LoadFromFile(QString());
    ShowMessage(FormatTexts(LoadText(621), {name}), GetCabinetName());
    m_nCurrentMetaConfig = 0;
}

void CAppHome::ResetUserConfigFiles()
{
    const QString folder = QFileInfo(Working(kUserList)).absolutePath();
    const QFileInfoList protocols = QDir(folder).entryInfoList({QStringLiteral("*.prt")}, QDir::Files);
    for (const QFileInfo& f : protocols) {
        // Protocols with this part in their name survive the reset and are registered again
        // further down.
        if (f.fileName().contains(QStringLiteral("_PlexaStd")))
            continue;
        CUtil::ClearReadOnly(f.filePath());
        QFile::remove(f.filePath());
    }
    // The list and the marker must be gone before LoadUserConfigList runs; otherwise it would read
    // the old list and skip the import of the predefined protocols.
    QFile::remove(Working(kUserList));
    QFile::remove(Working(kMetaList));
    QFile::remove(Working(kProtocolMarker));
    LoadUserConfigList();
    // Registers the kept files, which the rebuilt list does not know. Files the import has just
    // added are recognised as known and not entered twice.
    const QFileInfoList remaining = QDir(folder).entryInfoList({QStringLiteral("*.prt")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : remaining) {
        CAcqProtocol p;
        QString error;
        p.LoadFromFile(f.filePath(), &error);
        if (error.isEmpty())
            AddUserConfigFile(f.filePath(), p.GetUserName(), p.GetAvatar());
    }
    m_bMetaConfigUsed = false;
    // Set last, because each AddUserConfigFile call above moves the current index.
    m_nCurrentConfig = 0;
    m_nCurrentMetaConfig = 0;
}

// ---- Default annotation style

void CAppHome::LoadDefaultComment()
{
    if (!m_commentFactory)
        return;
    // The factory's style is the starting point and remains in use when no file exists.
    m_pDefaultComment = m_commentFactory();
    const QString path = Working(kCommentFile);
    if (!m_pDefaultComment || !QFileInfo::exists(path))
        return;
    bool accepted = true;
    // A file that cannot be read or whose content the style rejects is deleted, so that the next
    // start begins with the factory's style.
    if (!ReadArchiveFile(path, [&](CArchive& ar) { accepted = m_pDefaultComment->SerializeEx(ar, 0); }, nullptr) ||
        !accepted)
        QFile::remove(path);
}

void CAppHome::SaveDefaultComment()
{
    if (!m_pDefaultComment)
        return;
    // Uses the same SerializeEx call as the loading, so both directions share one format. A failed
    // write is not reported.
    WriteArchiveFile(Working(kCommentFile), [this](CArchive& ar) { m_pDefaultComment->SerializeEx(ar, 0); }, nullptr);
}
