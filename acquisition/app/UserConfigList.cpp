#include "acquisition/app/UserConfigList.h"

#include "acquisition/app/LanguageList.h"
#include "acquisition/app/Util.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"

void CUserConfigDef::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        if (m_removed)
            return;
        ar << int32_t(kRecordVersion) << m_file << m_name << m_userName << m_avatar;
    } else {
        ar >> m_version >> m_file >> m_name;
        if (m_version > 1)
            ar >> m_userName >> m_avatar;
        m_removed = false;
        m_shown = true;
    }
}

bool CListUserConfig::GetFirst(CUserConfigDef*& entry)
{
    m_cursor = 0;
    return GetNext(entry);
}

bool CListUserConfig::GetNext(CUserConfigDef*& entry)
{
    if (m_cursor >= m_entries.size())
        return false;
    entry = m_entries[m_cursor++].get();
    return true;
}

void CListUserConfig::RemoveAll()
{
    m_entries.clear();
    m_cursor = 0;
}

void CListUserConfig::Add(std::unique_ptr<CUserConfigDef> entry)
{
    if (!entry)
        return;
    if (m_entries.size() == 1 && m_entries.front()->m_name == AppLoadText(270))
        RemoveAll();
    m_entries.push_back(std::move(entry));
}

void CListUserConfig::BuildDefaultList()
{
    RemoveAll();
    Add(std::make_unique<CUserConfigDef>(AppLoadText(270), QString(), QString(), 0));
}

void CListUserConfig::CopyFrom(const CListUserConfig& other)
{
    if (&other == this)
        return;
    RemoveAll();
    for (const auto& e : other.m_entries)
        Add(std::make_unique<CUserConfigDef>(e->m_name, e->m_file, e->m_userName, e->m_avatar));
}

bool CListUserConfig::IsFileNew(const QString& path, CUserConfigDef*& entry)
{
    for (const auto& e : m_entries)
        if (e->m_file == path) {
            entry = e.get();
            return false;
        }
    return true;
}

int CListUserConfig::GetVisibleIndex(int visible) const
{
    int v = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto& e = m_entries[i];
        if (e->m_removed || !e->m_shown)
            continue;
        if (v == visible)
            return int(i);
        ++v;
    }
    return 0;
}

QString CListUserConfig::GetConfigFile(int visible) const
{
    const int absolute = GetVisibleIndex(visible);
    int kept = 0;
    for (const auto& e : m_entries) {
        if (e->m_removed)
            continue;
        if (kept == absolute)
            return e->m_shown ? e->m_file : QString();
        ++kept;
    }
    return {};
}

bool CListUserConfig::GetConfig(int visible, QString& name, QString& file, QString& userName, int32_t& avatar) const
{
    const int absolute = GetVisibleIndex(visible);
    name.clear();
    file.clear();
    int kept = 0;
    for (const auto& e : m_entries) {
        if (e->m_removed)
            continue;
        if (kept == absolute) {
            name = e->m_name;
            file = e->m_file;
            userName = e->m_userName;
            avatar = e->m_avatar;
            return e->m_shown;
        }
        ++kept;
    }
    return false;
}

void CListUserConfig::RemoveAt(int visible)
{
    int v = 0;
    for (const auto& e : m_entries) {
        if (e->m_removed || !e->m_shown)
            continue;
        if (v == visible) {
            e->m_removed = true;
            return;
        }
        ++v;
    }
}

int CListUserConfig::CountVisible(bool onlyShown)
{
    int count = 0;
    for (const auto& e : m_entries) {
        if (!onlyShown)
            e->m_shown = true;
        if (!e->m_removed && e->m_shown)
            ++count;
    }
    return count;
}

int CListUserConfig::FindByName(const QString& name) const
{
    int v = 0;
    for (const auto& e : m_entries) {
        if (e->m_removed)
            continue;
        if (e->m_name == name)
            return v;
        if (e->m_shown)
            ++v;
    }
    return 0;
}

void CListUserConfig::SerializeList(CArchive& ar, bool& changed)
{
    changed = false;
    if (ar.IsStoring()) {
        int32_t kept = 0;
        for (const auto& e : m_entries)
            kept += e->m_removed ? 0 : 1;
        ar << m_listVersion << kept;
        for (const auto& e : m_entries)
            e->Serialize(ar);
        return;
    }
    int32_t version = 0, count = 0;
    ar >> version >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), 4 + 1 + 1); // version, file and name lengths at least
    std::vector<std::unique_ptr<CUserConfigDef>> read;
    read.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        auto e = std::make_unique<CUserConfigDef>();
        e->Serialize(ar);
        read.push_back(std::move(e));
    }
    RemoveAll();
    for (auto& e : read) {
        if (e->m_file.isEmpty() || CUtil::FileExistsNotEmpty(e->m_file))
            Add(std::move(e));
        else
            changed = true;
    }
    if (m_entries.empty())
        BuildDefaultList();
}
