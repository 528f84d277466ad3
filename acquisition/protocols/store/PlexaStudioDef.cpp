/*
 * Reads application definitions from disk, keeps them in sorted lists and tells whether the
 * cabinet meets their requirements. The folder and file listings supply paths; Load fills a
 * definition through Serialize, and CListPlexaStudioDef takes ownership of it and orders it by
 * name key. FirstUnmetRequirement compares the three requirement arrays with what the cabinet
 * reports and turns a failure into a text number. An empty array is the mark of a failed load, so
 * a definition without a requirement holds code 0 instead.
 */
#include "acquisition/protocols/store/PlexaStudioDef.h"

#include "acquisition/app/Util.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "platform/core/Archive.h"
#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/services/Services.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

// ---- CPlexaStudioDef

CPlexaStudioDef::CPlexaStudioDef()
    : m_thumbnail(std::make_unique<CImportImage>()), m_preview(std::make_unique<CImportImage>()), m_light{0},
      m_filter{0}, m_optics{0}
{
    // The requirement arrays start with one element, 0, which is met on any cabinet. The seven
    // empty texts are placeholders: Serialize replaces the whole list, and the file decides its
    // new length.
    for (int i = 0; i < kTextCount; ++i)
        m_texts.append(QString());
}

CPlexaStudioDef::~CPlexaStudioDef() = default;

void CPlexaStudioDef::SwapWith(CPlexaStudioDef& other) noexcept
{
    std::swap(m_name, other.m_name);
    std::swap(m_thumbnail, other.m_thumbnail);
    std::swap(m_protocol, other.m_protocol);
    std::swap(m_preview, other.m_preview);
    std::swap(m_light, other.m_light);
    std::swap(m_filter, other.m_filter);
    std::swap(m_optics, other.m_optics);
    std::swap(m_texts, other.m_texts);
    std::swap(m_information, other.m_information);
}

CPlexaStudioDef::LoadResult CPlexaStudioDef::Load(const QString& path, QString* note)
{
    // Cleared before the open, so that after either failure FirstUnmetRequirement returns {0, 0}:
    // light not met, no reason text.
    m_light.clear();
    m_filter.clear();
    m_optics.clear();
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead, &error)) {
        if (note)
            *note = QString::fromLocal8Bit(error.what());
        return LoadResult::notOpened;
    }
    // Read into a fresh record so that a damaged file leaves this one whole.
    CPlexaStudioDef read;
    try {
        CArchive ar(&file, CArchive::load, 4096);
        read.Serialize(ar);
        ar.Close();
    } catch (const CException& e) {
        if (note)
            *note = QString::fromLocal8Bit(e.what());
        return LoadResult::damaged;
    }
    // The former contents move into the local record and die with it, so references taken earlier
    // from GetThumbnail or GetPreview are no longer valid.
    SwapWith(read);
    return LoadResult::ok;
}

void CPlexaStudioDef::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        return; // definitions are made by the store's own tools, never here
    int32_t version = 0;
    // The fields carry no tags, so the order of these reads is the file format.
    ar >> version;
    m_thumbnail->SerializeBits(ar);
    m_protocol.Serialize(ar);
    m_preview->SerializeBits(ar);
    m_light = ar.ReadIntArray();
    m_filter = ar.ReadIntArray();
    m_optics = ar.ReadIntArray();
    m_texts = ar.ReadStringArray();
    ar >> m_name;
    if (version > 1)
        ar >> m_information;
    else
        m_information.clear();
}

// ---- CListPlexaStudioDef

QByteArray CListPlexaStudioDef::NameKey(const QString& name)
{
    QByteArray key = ToAnsi(name);
    for (char& c : key) {
        if (uint8_t(c) == 0x99)
            c = ' ';
        else if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return key;
}

bool CListPlexaStudioDef::KeyBefore(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // As signed bytes, 0xC4 is -60 and comes before 'A' (65). When one key begins the other,
        // the shorter comes first: GEL before GEL RED.
        const int8_t x = int8_t(a[i]), y = int8_t(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

void CListPlexaStudioDef::AddSorted(std::unique_ptr<CPlexaStudioDef> def)
{
    if (!def)
        return;
    const QByteArray key = NameKey(def->GetName());
    const auto at = std::find_if(m_defs.begin(), m_defs.end(),
                                 [&](const auto& d) { return KeyBefore(key, NameKey(d->GetName())); });
    m_defs.insert(at, std::move(def));
}

bool CListPlexaStudioDef::GetAt(int n, CPlexaStudioDef*& def) const
{
    if (n < 0 || n >= GetCount())
        return false;
    // The list keeps ownership. Later insertions move the pointers, not the objects, so def lasts
    // until RemoveAll or the end of the list.
    def = m_defs[size_t(n)].get();
    return true;
}

// ---- Folders and files

namespace oz::store {

QString StoreFolder()
{
    return CUtil::BuildWorkingPath(QStringLiteral("PlexaStudio"));
}

std::vector<Category> ListCategories(const QString& storeFolder)
{
    std::vector<Category> categories;
    const QFileInfoList entries =
        QDir(storeFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (name.startsWith(QLatin1Char('.')) || info.isSymLink() || info.isHidden()
            || !info.permission(QFile::WriteOwner))
            continue;
        // Folders sort by their full name, so the two characters cut off here can set the order:
        // 01Gels comes before 02Blots and is shown as Gels.
        categories.push_back({name, name.mid(2)});
    }
    return categories;
}

QStringList ListDefinitionFiles(const QString& categoryFolder)
{
    QStringList paths;
    const QDir dir(categoryFolder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& info : entries)
        if (info.suffix().compare(QLatin1String("PXD"), Qt::CaseInsensitive) == 0)
            paths.append(info.filePath());
    return paths;
}

QString ProtocolFileName(const QString& protocolName)
{
    // The name comes from a file made elsewhere: it names a file of the
    // working folder and nothing else.
    QString safe;
    for (const QChar c : protocolName) {
        const bool bad = c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c);
        safe.append(bad ? QLatin1Char('_') : c);
    }
    // Done after the replacement: "../a" first becomes ".._a", then "_a". A name made up of dots
    // and blanks ends up empty and takes the default.
    while (safe.startsWith(QLatin1Char('.')) || safe.startsWith(QLatin1Char(' ')))
        safe.remove(0, 1);
    if (safe.isEmpty())
        safe = QStringLiteral("Application");
    // Both arguments go in with one call, so a %2 inside the name is not taken for a placeholder.
    return QStringLiteral("%1%2.prt").arg(safe, QStringLiteral("_PlexaStd"));
}

QString ProtocolFilePath(const QString& protocolName)
{
    return CUtil::BuildWorkingPath(ProtocolFileName(protocolName));
}

bool WheelHoldsFilter(CCabinetAccess& cabinet, int filterId)
{
    CWaitCursor wait;
    for (int slot = 1; slot <= 6; ++slot) {
        int position = 0;
        uint8_t id = 0;
        if (cabinet.GetFilterSlotInfo(slot, position, id) && int(id) == filterId)
            return true;
    }
    return false;
}

namespace {

// An unknown code is unmet, and LightReason gives 0 for it. The lambda asks for the module kind
// just in the cases that need it.
bool LightMet(int code, CCabinetAccess& c)
{
    const auto epi = [&c] { return c.GetEpiModuleKind(); };
    switch (code) {
    case 0: return true;
    case 1: return c.GetLightTableType() == 1;
    case 2: return c.GetLightTableType() == 3;
    case 3: {
        const int k = epi();
        // Kinds 1 and 3 suffice by themselves; kind 2 also depends on the stored table, here type
        // 1 or 4.
        if (k == 3 || k == 1)
            return true;
        const int t = c.GetStoredTableType();
        return k == 2 && (t == 1 || t == 4);
    }
    case 4: {
        const int k = epi();
        return k == 3 || k == 1 || (k == 2 && c.GetStoredTableType() == 2);
    }
    case 5: {
        const int k = epi();
        if (k == 3 || k == 1)
            return true;
        const int t = c.GetStoredTableType();
        return k == 2 && (t == 3 || t == 4);
    }
    case 6: {
        const int k = epi();
        // Kind 3 does not suffice here, unlike in codes 3 to 5.
        if (k == 1)
            return true;
        const int t = c.GetStoredTableType();
        return k == 2 && (t == 0 || t == 4);
    }
    case 7: return epi() == 1;
    case 8:
    case 9: return c.HasUvEpiLights();
    default: return false;
    }
}

int LightReason(int code)
{
    // Indexed by code. Codes 8 and 9 share one test but have their own texts, 814 and 815.
    static constexpr int kTexts[] = {0, 794, 795, 796, 797, 798, 799, 800, 814, 815};
    return code >= 0 && code < 10 ? kTexts[code] : 0;
}

bool FilterMet(int code, CCabinetAccess& c)
{
    if (code == 0)
        return true;
    if (code >= 1 && code <= 10)
        return WheelHoldsFilter(c, code);
    // Codes 1 to 10 are the filter ids themselves; 11 stands for id 18.
    if (code == 11)
        return WheelHoldsFilter(c, 18);
    return false;
}

int FilterReason(int code)
{
    if (code >= 1 && code <= 10)
        return 800 + code;
    return code == 11 ? 826 : 0;
}

bool OpticsMet(int code, CCabinetAccess& c)
{
    switch (code) {
    case 0: return true;
    case 1: return c.HasLensKind4();
    case 2: return c.HasFixedLens();
    case 3: return c.HasLensKind4() || !c.HasFixedLens();
    default: return false;
    }
}

int OpticsReason(int code)
{
    return code == 1 ? 811 : code == 2 ? 812 : 0;
}

} // namespace

Unmet FirstUnmetRequirement(const CPlexaStudioDef& def, CCabinetAccess& cabinet)
{
    const std::vector<int32_t>* arrays[] = {&def.GetLightRequirement(), &def.GetFilterRequirement(),
                                            &def.GetOpticsRequirement()};
    for (int a = 0; a < 3; ++a) {
        if (arrays[a]->empty())
            return {a, 0};
        // Only the first element is examined. With light met, filter code 11 and no id 18 in the
        // wheel, the result is {1, 826} and optics is not tested.
        const int code = (*arrays[a])[0];
        const bool met = a == 0 ? LightMet(code, cabinet) : a == 1 ? FilterMet(code, cabinet) : OpticsMet(code, cabinet);
        if (!met)
            return {a, a == 0 ? LightReason(code) : a == 1 ? FilterReason(code) : OpticsReason(code)};
    }
    return {};
}

} // namespace oz::store
