/*
 * Keeps a list of filter entries, turns them into display texts and moves the list between memory,
 * the cabinet controller and an archive. The flag m_idForm decides which field of an entry counts:
 * m_filterId when set, m_name otherwise, and lookup, copy and controller calls branch on it.
 * SerializeList is the entry point for load and save; it tries ReadFromController or
 * WriteToController first when the cabinet has lighting control, then falls back to the archive.
 * Texts come from AppLoadText, so names built from ids follow the language current at that moment.
 */
#include "acquisition/app/FilterList.h"

#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/LanguageList.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"

#include <QComboBox>

namespace {
// Borrowed pointer that nothing here resets: whoever installs a list must install null before
// destroying it.
const CListFilter* g_appFilters = nullptr;
}

const CListFilter* AppFilterList()
{
    return g_appFilters;
}

void SetAppFilterList(const CListFilter* list)
{
    g_appFilters = list;
}

QString GetFilterNameById(int32_t id)
{
    switch (id) {
    case 0: return AppLoadText(301);
    case 1: return AppLoadText(257);
    case 2: return AppLoadText(779);
    case 3: return AppLoadText(780);
    case 4: return AppLoadText(781);
    case 5: return AppLoadText(782);
    case 6: return AppLoadText(783);
    case 7: return AppLoadText(787);
    case 8: return AppLoadText(784);
    case 9: return AppLoadText(785);
    case 10: return AppLoadText(786);
    case 11: return AppLoadText(564);
    // Numbered names: id 12 gives text 788 followed by 1, id 16 the same text followed by 5.
    case 12: case 13: case 14: case 15: case 16:
        return AppLoadText(788) + QString::number(id - 11);
    case 18: return AppLoadText(816);
    default: return AppLoadText(789);
    }
}

// Storing writes kRecordVersion, not m_version, so an entry loaded from an older record is saved
// in the current layout. The order of the fields is the file format and must stay the same in both
// branches.
void CFilterDef::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(kRecordVersion) << m_position << m_name << m_filterId;
    } else {
        ar >> m_version >> m_position >> m_name;
        // Records before version 2 end after the name; reading an id here would consume bytes of
        // the next record.
        if (m_version < 2)
            m_filterId = -1;
        else
            ar >> m_filterId;
    }
}

void CListFilter::AddTail(std::unique_ptr<CFilterDef> entry)
{
    // Null entries are kept out because the other methods dereference every element without a
    // test.
    if (entry)
        m_entries.push_back(std::move(entry));
}

// GetFirst and GetNext share the single cursor of the list, so two walks cannot be nested. The
// list keeps ownership of the entries handed out, and at the end the caller's pointer is left as
// it was.
bool CListFilter::GetFirst(CFilterDef*& entry)
{
    m_cursor = 0;
    return GetNext(entry);
}

bool CListFilter::GetNext(CFilterDef*& entry)
{
    if (m_cursor >= m_entries.size())
        return false;
    entry = m_entries[m_cursor++].get();
    return true;
}

void CListFilter::RemoveAll()
{
    m_entries.clear();
    m_cursor = 0;
}

QString CListFilter::GetFilterName(int slot) const
{
    // Slots count from 1 and stored positions from 0, so slot 3 finds the entry with position 2,
    // wherever it stands in the list.
    for (const auto& e : m_entries)
        if (e->m_position == slot - 1)
            return e->m_name;
    return {};
}

bool CListFilter::ContainsFilterId(int32_t id) const
{
    for (const auto& e : m_entries)
        if (e->m_filterId == id)
            return true;
    return false;
}

// Answers only in id form. An empty list returns true without setting index, so the caller must
// initialise it; GetFilterIdAt treats id the same way.
bool CListFilter::FindFilterIndex(int32_t id, int& index) const
{
    if (!m_idForm)
        return false;
    if (m_entries.empty())
        return true;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->m_filterId == id) {
            index = int(i);
            return true;
        }
    return false;
}

bool CListFilter::GetFilterIdAt(int index, int32_t& id) const
{
    if (!m_idForm)
        return false;
    if (m_entries.empty())
        return true;
    if (index < 0 || size_t(index) >= m_entries.size())
        return false;
    id = m_entries[size_t(index)]->m_filterId;
    return true;
}

// Converts a wheel position to a row of the combo, which leaves out entries without a name. With
// the names A, empty, empty, B, position 3 has two empty entries before it and becomes row 1. The
// count goes by list order, so entries must be stored in order of position.
int CListFilter::MapWheelPosition(int position, bool useList) const
{
    if (!useList)
        return position == 4 ? 0 : position == 5 ? 1 : position;
    int empty = 0;
    for (size_t i = 0; i < m_entries.size() && int(i) < position; ++i)
        if (m_entries[i]->m_name.isEmpty())
            ++empty;
    return position - empty;
}

int CListFilter::MapListIndex(int index, bool useList) const
{
    if (!useList)
        return index == 1 ? 1 : 0;
    // Starts at -1 so that the first named entry becomes row 0. With the names A, empty, empty, B,
    // row 1 is reached at B and yields its position, 3. A row beyond the named entries yields 0.
    int count = -1;
    for (const auto& e : m_entries) {
        if (!e->m_name.isEmpty())
            ++count;
        if (count == index)
            return e->m_position;
    }
    return 0;
}

QStringList CListFilter::ComboTexts(bool useList) const
{
    QStringList texts;
    if (m_idForm) {
        // Looks the text up from the id again instead of using m_name, which was fixed when the
        // entry was made. No entry is skipped, so rows equal list indexes here.
        for (const auto& e : m_entries)
            texts << GetFilterNameById(e->m_filterId);
    } else if (useList) {
        for (const auto& e : m_entries)
            if (!e->m_name.isEmpty())
                texts << e->m_name;
    } else {
        texts << AppLoadText(258) << AppLoadText(259);
    }
    return texts;
}

void CListFilter::FillCombo(QComboBox& combo, bool useList) const
{
    combo.clear();
    combo.addItems(ComboTexts(useList));
}

void CListFilter::CopyFrom(const CListFilter& other)
{
    // Without this test RemoveAll would empty the source before it is copied.
    if (&other == this)
        return;
    RemoveAll();
    m_idForm = other.m_idForm;
    for (const auto& e : other.m_entries) {
        // The id constructor derives the name afresh; in the name form the copy's id stays -1.
        if (m_idForm)
            m_entries.push_back(std::make_unique<CFilterDef>(e->m_position, e->m_filterId));
        else
            m_entries.push_back(std::make_unique<CFilterDef>(e->m_position, e->m_name));
    }
}

void CListFilter::BuildDefaultList(int n)
{
    RemoveAll();
    if (n <= 0)
        return;
    if (m_idForm) {
        // Four positions have their own fixed order. Other sizes put id 1 first, id 11 last and id
        // 17 between: six positions give 1, 17, 17, 17, 17, 11.
        if (n == 4) {
            const int32_t ids[4] = {11, 1, 17, 17};
            for (int i = 0; i < 4; ++i)
                m_entries.push_back(std::make_unique<CFilterDef>(i, ids[i]));
            return;
        }
        m_entries.push_back(std::make_unique<CFilterDef>(0, int32_t(1)));
        for (int i = 1; i <= n - 2; ++i)
            m_entries.push_back(std::make_unique<CFilterDef>(i, int32_t(17)));
        m_entries.push_back(std::make_unique<CFilterDef>(n - 1, int32_t(11)));
        return;
    }
    CCabinetAccess& cab = AppCabinet();
    m_entries.push_back(std::make_unique<CFilterDef>(0, AppLoadText(257)));
    for (int i = 1; i <= n - 3; ++i)
        m_entries.push_back(std::make_unique<CFilterDef>(i, QString()));
    uint8_t optics = 0;
    // The optics value is looked at only after IsOpticsReady has returned true. The outcome
    // decides the last two positions: an empty name and text 564, or texts 258 and 259.
    const bool kind4 = cab.IsOpticsReady(optics) && optics == 4;
    if (kind4 || cab.HasLightingControl()) {
        m_entries.push_back(std::make_unique<CFilterDef>(n - 2, QString()));
        m_entries.push_back(std::make_unique<CFilterDef>(n - 1, AppLoadText(564)));
    } else {
        m_entries.push_back(std::make_unique<CFilterDef>(n - 2, AppLoadText(258)));
        m_entries.push_back(std::make_unique<CFilterDef>(n - 1, AppLoadText(259)));
    }
}

void CListFilter::ReadFromController(bool& ok, bool forceFormerForm)
{
    CCabinetAccess& cab = AppCabinet();
    ok = true;
    if (forceFormerForm || !cab.IsFilterIndexDefined()) {
        m_idForm = false;
        if (!cab.IsFilterTableDefined()) {
            ok = false;
        } else {
            for (int slot = 1; slot <= 6; ++slot) {
                int position = 0;
                QString name;
                if (cab.ReadFilterSlot(slot, position, name))
                    m_entries.push_back(std::make_unique<CFilterDef>(position, name));
                else
                    ok = false;
            }
        }
    } else {
        m_idForm = true;
        RemoveAll();
        // A slot count other than 4 is read as six slots.
        const int last = cab.GetFilterSlotCount() == 4 ? 4 : 6;
        for (int slot = 1; slot <= last; ++slot) {
            int position = 0;
            uint8_t id = 0;
            if (cab.GetFilterSlotInfo(slot, position, id))
                m_entries.push_back(std::make_unique<CFilterDef>(position, int32_t(id)));
            else
                ok = false;
        }
    }
    // One unreadable slot discards the whole list, so callers never get a partial one, and the
    // archive fallback in SerializeList starts from an empty list.
    if (!ok)
        RemoveAll();
}

void CListFilter::WriteToController(bool& ok)
{
    CCabinetAccess& cab = AppCabinet();
    ok = true;
    // The marker for the form goes first; if it is refused, no slot is written.
    const bool marker = m_idForm ? cab.WriteFilterIndexMarker(true) : cab.WriteFilterTableMarker();
    if (!marker) {
        ok = false;
        return;
    }
    int slot = 1;
    for (const auto& e : m_entries) {
        // Slots are numbered by list order, with the position sent as data. Only the low byte of
        // the id is sent, so -1 goes out as 255.
        const bool written = m_idForm ? cab.SetFilterSlotInfo(slot, e->m_position, uint8_t(e->m_filterId & 0xFF))
                                      : cab.WriteFilterSlot(slot, e->m_position, e->m_name);
        if (!written) {
            ok = false;
            // Failure on the first slot ends the attempt; a later failure is recorded in ok and
            // the remaining slots are still written.
            if (slot == 1)
                return;
        }
        ++slot;
    }
}

void CListFilter::SerializeList(CArchive& ar, bool& ok)
{
    ok = true;
    if (AppCabinet().HasLightingControl()) {
        if (ar.IsLoading())
            ReadFromController(ok, false);
        else
            WriteToController(ok);
        // After success with the controller the archive is not touched at all. Otherwise the
        // archive is used, and ok stays false to report that the controller failed.
        if (ok)
            return;
    }
    if (ar.IsStoring()) {
        ar << m_fileVersion << int32_t(m_entries.size());
        for (const auto& e : m_entries)
            e->Serialize(ar);
        return;
    }
    int32_t version = 0, count = 0;
    ar >> version >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), 4 + 4 + 1); // an entry takes at least its version, position and name length
    // Entries gather in a local vector first, so an exception in the middle of the archive leaves
    // m_entries unchanged.
    std::vector<std::unique_ptr<CFilterDef>> read;
    read.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        auto e = std::make_unique<CFilterDef>();
        e->Serialize(ar);
        read.push_back(std::move(e));
    }
    for (auto& e : read)
        m_entries.push_back(std::move(e));
}
