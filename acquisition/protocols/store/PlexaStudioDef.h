#pragma once
// The ready-made applications of the store: one definition file (".PXD") per
// application with its protocol, two pictures, explanatory texts and the
// hardware it needs; the sorted list of one category; where the store's
// folders lie and which protocol file a chosen application becomes.
// The program only reads definition files.

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/image/ImportImage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CCabinetAccess;

class CPlexaStudioDef
{
public:
    static constexpr int kTextCount = 7;

    CPlexaStudioDef();
    ~CPlexaStudioDef();
    CPlexaStudioDef(const CPlexaStudioDef&) = delete;
    CPlexaStudioDef& operator=(const CPlexaStudioDef&) = delete;

    enum class LoadResult { ok, notOpened, damaged };

    // Empties the requirement arrays, then reads the file. notOpened: the
    // file could not be opened (the other fields keep what they had);
    // damaged: it opened but is truncated or malformed (the definition is
    // then left as it was before the read, with empty requirement arrays),
    // with a description in note.
    LoadResult Load(const QString& path, QString* note = nullptr);
    // TRUE when the file was opened and read.
    bool LoadFromFile(const QString& path) { return Load(path) == LoadResult::ok; }
    // Reads the record (storing is not a form the program writes; tests
    // build files by hand). Throws CArchiveException on a malformed stream.
    void Serialize(CArchive& ar);

    QString GetName() const { return m_name; }
    const CImportImage& GetThumbnail() const { return *m_thumbnail; }
    CImportImage& GetThumbnail() { return *m_thumbnail; }
    const CImportImage& GetPreview() const { return *m_preview; }
    CImportImage& GetPreview() { return *m_preview; }
    const CAcqProtocol& GetProtocol() const { return m_protocol; }
    CAcqProtocol& GetProtocol() { return m_protocol; }
    const std::vector<int32_t>& GetLightRequirement() const { return m_light; }
    const std::vector<int32_t>& GetFilterRequirement() const { return m_filter; }
    const std::vector<int32_t>& GetOpticsRequirement() const { return m_optics; }
    const QStringList& GetTexts() const { return m_texts; }
    QString GetInformation() const { return m_information; }
    bool HasInformation() const { return !m_information.isEmpty(); }

private:
    void SwapWith(CPlexaStudioDef& other) noexcept;

    QString m_name;
    std::unique_ptr<CImportImage> m_thumbnail;
    CAcqProtocol m_protocol;
    std::unique_ptr<CImportImage> m_preview;
    std::vector<int32_t> m_light;
    std::vector<int32_t> m_filter;
    std::vector<int32_t> m_optics;
    QStringList m_texts;
    QString m_information;
};

// The definitions of one category, kept in name order; owns them.
class CListPlexaStudioDef
{
public:
    CListPlexaStudioDef() = default;
    CListPlexaStudioDef(const CListPlexaStudioDef&) = delete;
    CListPlexaStudioDef& operator=(const CListPlexaStudioDef&) = delete;

    void RemoveAll() { m_defs.clear(); }
    // Inserts before the first definition whose key comes after the new
    // one's (equal keys keep their order of arrival).
    void AddSorted(std::unique_ptr<CPlexaStudioDef> def);
    bool GetAt(int n, CPlexaStudioDef*& def) const;
    int GetCount() const { return int(m_defs.size()); }

    // The sort key of a name: its single-byte form with 0x99 as a blank,
    // upper-cased; and the order of two keys (bytes compared as signed).
    static QByteArray NameKey(const QString& name);
    static bool KeyBefore(const QByteArray& a, const QByteArray& b);

private:
    std::vector<std::unique_ptr<CPlexaStudioDef>> m_defs;
};

namespace oz::store {

// A category of the store: its folder name and the name shown for it.
struct Category
{
    QString folder;
    QString shown;
};

// The store folder: "PlexaStudio" in the working folder.
QString StoreFolder();
// The sub-folders of the store folder that are categories: plain folders
// (not hidden, not read-only, not links) whose names do not begin with a
// dot, in name order; shown without the first two characters.
std::vector<Category> ListCategories(const QString& storeFolder);
// The definition files of a category folder (".PXD" in any letter case),
// in name order, as full paths.
QStringList ListDefinitionFiles(const QString& categoryFolder);

// The name of the protocol file of a protocol name: the name (made safe for
// a file name: no folder separators or parent steps) with "_PlexaStd.prt".
QString ProtocolFileName(const QString& protocolName);
// Its full path in the working folder.
QString ProtocolFilePath(const QString& protocolName);

// The requirement of a definition that the cabinet does not meet: which
// array (0 light, 1 filter, 2 optics; -1 all met) and the number of its
// reason text (0 when it has none).
struct Unmet
{
    int array = -1;
    int reasonText = 0;
};
// Tests light, filter and optics in this order and names the first one not
// met. A definition with an empty array (its file did not open) meets
// nothing.
Unmet FirstUnmetRequirement(const CPlexaStudioDef& def, CCabinetAccess& cabinet);
// Whether the filter wheel holds the filter (slots 1 to 6).
bool WheelHoldsFilter(CCabinetAccess& cabinet, int filterId);

} // namespace oz::store
