#include "analysis/mw/MwNormalisation.h"

#include "analysis/mw/MwAnalyse.h"

#include <algorithm>

namespace lanix {

void CNormalisationAssignment::AddInitialPair(int lane, int band)
{
    if (lane < 1 || band < 1 || Find(lane) != m_pairs.end())
        return;   // one pair per lane
    m_pairs.push_back({lane, band});
    m_initial.push_back({lane, band});
}

std::vector<SNormalisationPair>::iterator CNormalisationAssignment::Find(int lane)
{
    return std::find_if(m_pairs.begin(), m_pairs.end(), [lane](const SNormalisationPair& p) { return p.lane == lane; });
}

int CNormalisationAssignment::BandOf(int lane) const
{
    for (const SNormalisationPair& p : m_pairs)
        if (p.lane == lane)
            return p.band;
    return 0;
}

std::vector<CNormalisationAssignment::SCell> CNormalisationAssignment::Click(int row, int col, bool hasText)
{
    std::vector<SCell> changed;
    if (row < kHeaderRows || col < 0)
        return changed;
    const int lane = col + 1;
    const int band = row - 1;
    auto it = Find(lane);
    if (!hasText) {
        if (it != m_pairs.end()) {
            changed.push_back({it->band + 1, col, false});
            m_pairs.erase(it);
        }
        return changed;
    }
    if (it == m_pairs.end()) {
        m_pairs.push_back({lane, band});
        changed.push_back({row, col, true});
    } else if (it->band == band) {
        // A second click on a marked cell unmarks it.
        m_pairs.erase(it);
        changed.push_back({row, col, false});
    } else {
        changed.push_back({it->band + 1, col, false});
        it->band = band;
        changed.push_back({row, col, true});
    }
    return changed;
}

std::vector<CNormalisationAssignment::SCell> CNormalisationAssignment::Reset()
{
    std::vector<SCell> changed;
    for (const SNormalisationPair& p : m_pairs)
        changed.push_back({p.band + 1, p.lane - 1, false});
    m_pairs.clear();
    return changed;
}

int CNormalisationAssignment::BandCount(const CMwAnalyse& analysis, int lane)
{
    const CMwLaneParam* l = analysis.Lane(lane);
    return l ? int(l->spotVolumes.size()) : 0;
}

int CNormalisationAssignment::GridRowCount(const CMwAnalyse& analysis)
{
    int most = 25;
    for (size_t i = 0; i < analysis.lanes.size(); ++i)
        most = std::max(most, int(analysis.lanes[i]->spotVolumes.size()));
    return most + kHeaderRows;
}

void CNormalisationAssignment::Write(CMwAnalyse& analysis, const std::vector<SNormalisationPair>& pairs)
{
    for (auto& lane : analysis.lanes)
        lane->selectedBands.clear();
    for (const SNormalisationPair& p : pairs)
        if (CMwLaneParam* lane = analysis.Lane(p.lane); lane && p.band >= 1 && p.band <= 0x10000)
            lane->selectedBands.assign(1, uint16_t(p.band - 1));
}

std::vector<SNormalisationPair> CNormalisationAssignment::Read(CMwAnalyse& analysis)
{
    std::vector<SNormalisationPair> pairs;
    for (size_t i = 0; i < analysis.lanes.size(); ++i) {
        std::vector<uint16_t>& list = analysis.lanes[i]->selectedBands;
        const int count = int(analysis.lanes[i]->spotVolumes.size());
        const auto first = std::find_if(list.begin(), list.end(), [count](uint16_t b) { return int(b) < count; });
        list.erase(list.begin(), first);
        if (!list.empty())
            pairs.push_back({int(i) + 1, int(list.front()) + 1});
    }
    return pairs;
}

} // namespace lanix
