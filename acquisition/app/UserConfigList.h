#pragma once
// User configuration lists: named entries that point to protocol files
// ("UserConfigList_V2.lst") or to multiple-image protocol files
// ("UserMetaConfigList_V2.lst"). A list is never empty: when nothing else is
// left it holds the placeholder "Default configuration" with an empty file.
//
// Index spaces: the absolute index counts every entry; the kept index the
// entries not removed; the visible index the entries neither removed nor
// hidden.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;

class CUserConfigDef
{
public:
    static constexpr int32_t kRecordVersion = 2;

    CUserConfigDef() = default;
    CUserConfigDef(const QString& name, const QString& file, const QString& userName, int32_t avatar)
        : m_name(name), m_file(file), m_userName(userName), m_avatar(avatar == -1 ? 0 : avatar)
    {
    }
    virtual ~CUserConfigDef() = default;

    // A removed entry writes nothing.
    virtual void Serialize(CArchive& ar);

    QString m_name;
    QString m_file;
    QString m_userName;
    int32_t m_avatar = 0;
    int32_t m_version = kRecordVersion;
    bool m_removed = false;
    bool m_shown = true;
};

class CListUserConfig
{
public:
    static constexpr int32_t kListVersion = 2;

    CListUserConfig() = default;
    CListUserConfig(const CListUserConfig&) = delete;
    CListUserConfig& operator=(const CListUserConfig&) = delete;

    int GetCount() const { return int(m_entries.size()); }
    CUserConfigDef* GetAt(int index) { return m_entries[size_t(index)].get(); }
    bool GetFirst(CUserConfigDef*& entry);
    bool GetNext(CUserConfigDef*& entry);
    void RemoveAll();
    void Add(std::unique_ptr<CUserConfigDef> entry);
    void BuildDefaultList();
    void CopyFrom(const CListUserConfig& other);
    bool IsFileNew(const QString& path, CUserConfigDef*& entry);
    int GetVisibleIndex(int visible) const;
    QString GetConfigFile(int visible) const;
    bool GetConfig(int visible, QString& name, QString& file, QString& userName, int32_t& avatar) const;
    void RemoveAt(int visible);
    int CountVisible(bool onlyShown);
    int FindByName(const QString& name) const;
    // Storing writes the entries not removed. Loading replaces the list by the
    // entries whose file is empty or exists with content (changed is set when
    // others were dropped), the placeholder when none is left; a short or
    // damaged archive throws CArchiveException and leaves the list as it was.
    void SerializeList(CArchive& ar, bool& changed);

    int32_t m_listVersion = kListVersion;

private:
    std::vector<std::unique_ptr<CUserConfigDef>> m_entries;
    size_t m_cursor = 0;
};
