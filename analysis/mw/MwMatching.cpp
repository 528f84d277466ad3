#include "analysis/mw/MwMatching.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/tools/GridModel.h"

#include "platform/core/Archive.h"

#include <cmath>

namespace lanix {

void CMWMatchingPara::Serialize(CArchive& ar)
{
    int32_t version = 1;
    if (ar.IsStoring())
        ar << version;
    else
        ar >> version;
    SerializeByteArray(ar, flags);
    SerializeDoubleArray(ar, values);
    SerializeIntArray(ar, map);
    if (ar.IsStoring())
        ar << masterLane << lane;
    else
        ar >> masterLane >> lane;
}

bool CMwDendroParam::LaneBandValues(CMwAnalyse& analysis, int laneIndex, std::vector<double>& values)
{
    values.clear();
    CMwLaneParam* lane = analysis.Lane(laneIndex + 1);
    if (!lane)
        return false;
    if (!analysis.molecularWeightsOn) {
        for (uint16_t p : lane->bandPositions)
            values.push_back(analysis.rf.RfValueAt(double(p) + analysis.FrameOrigin()));
        return true;
    }
    const CMwMarkerParam& mk = analysis.marker;
    if (mk.CountAssignedValues() < 4)
        return false;
    CalibrationPoints pts;
    mk.CollectCalibrationPoints(analysis.Lane(mk.markerLane), pts);
    if (pts.Count() < 4)
        return false;
    const int length = analysis.LaneLength();
    for (uint16_t p : lane->bandPositions)
        values.push_back(CMwMarkerParam::CalibratedValueAt(p, length, pts));
    mk.EnforceDecreasingValues(*lane, values);
    return true;
}

void CMwDendroParam::Compute(CMwAnalyse& analysis, bool masterMode)
{
    valid = 0;
    matrix.owner = &analysis;
    matrix.ClearLanes();
    matrix.ClearElements();
    const size_t laneCount = analysis.lanes.size();
    auto selected = [&](size_t i) { return i < laneSelection.size() && laneSelection[i] != 0; };
    for (size_t i = laneCount; i < laneSelection.size(); ++i)
        if (laneSelection[i])
            return; // a selection entry beyond the lane list
    if (!masterMode) {
        for (size_t i = 0; i < laneCount; ++i) {
            if (!selected(i) || analysis.lanes[i]->bandPositions.empty())
                continue;
            std::vector<double> values;
            if (!LaneBandValues(analysis, int(i), values))
                return;
            matrix.AddLane(values, int(i));
        }
        matrix.Rebuild(coefficient, toleranceTarget == 0, tolerance / 100.0);
    } else {
        records.clear();
        const int ml = master.markerLane;
        std::vector<double> reference;
        std::vector<int32_t> counts;
        if (ml != 0) {
            if (ml < 0 || size_t(ml) > laneCount)
                return;
            if (!analysis.lanes[size_t(ml - 1)]->bandPositions.empty()) {
                if (!LaneBandValues(analysis, ml - 1, reference))
                    return;
                auto own = std::make_unique<CMWMatchingPara>();
                own->masterLane = own->lane = ml;
                own->flags.assign(reference.size(), 0);
                own->values = reference;
                own->map.assign(reference.size(), 255);
                MatchToReference(toleranceTarget == 0, tolerance / 100.0, reference, own->values, own->flags, own->map);
                records.push_back(std::move(own));
            }
        } else if (!master.values.empty()) {
            reference = master.values;
            auto own = std::make_unique<CMWMatchingPara>();
            own->flags.assign(reference.size(), 1);
            own->values = reference;
            for (size_t i = 0; i < reference.size(); ++i)
                own->map.push_back(int32_t(i));
            records.push_back(std::move(own));
        }
        if (!records.empty()) {
            counts.push_back(int32_t(reference.size()));
            for (size_t i = 0; i < laneCount; ++i) {
                if (int(i) + 1 == ml || !selected(i) || analysis.lanes[i]->bandPositions.empty())
                    continue;
                auto rec = std::make_unique<CMWMatchingPara>();
                rec->masterLane = ml;
                rec->lane = int32_t(i + 1);
                rec->flags.assign(reference.size(), 0);
                if (!LaneBandValues(analysis, int(i), rec->values))
                    return;
                rec->map.assign(rec->values.size(), 255);
                MatchToReference(toleranceTarget == 0, tolerance / 100.0, reference, rec->values, rec->flags, rec->map);
                counts.push_back(int32_t(analysis.lanes[i]->bandPositions.size()));
                records.push_back(std::move(rec));
            }
        }
        matrix.SetLaneBandCounts(counts);
        matrix.SetTolerance(toleranceTarget == 0, tolerance / 100.0);
        matrix.coefficient = coefficient;
        for (size_t i = 0; i < records.size(); ++i) {
            matrix.AddElement(records[i]->lane, records[i]->lane, 1.0);
            for (size_t j = i + 1; j < records.size(); ++j)
                matrix.AddElement(records[i]->lane, records[j]->lane,
                                  FlagSimilarity(coefficient, records[i]->flags, records[j]->flags));
        }
    }
    dendrogram.SetDistanceDisplay(distanceDisplay != 0);
    int chosen = 0;
    for (uint8_t s : laneSelection)
        if (s)
            ++chosen;
    if (chosen < 2)
        return;
    dendrogram.Build(method >= 1 && method <= 7 ? method : 0, matrix, -1);
    valid = dendrogram.n;
}

void CMwDendroParam::FillSimilarityGrid(CGridModel& grid, const CMwAnalyse& analysis) const
{
    grid.Clear();
    if (!valid || matrix.elements.empty())
        return;
    const int N = matrix.elements.front().first;
    if (N <= 0)
        return;
    grid.SetShape(N + 1, N + 1, 1, 1);
    grid.fixedBackground = 473;
    grid.defaultBackground = 473;
    const QString laneText = LoadText(179);
    for (int i = 0; i < N; ++i) {
        const size_t idx = 1 + size_t(i);
        const int id = idx < matrix.elements.size() ? matrix.elements[idx].second : i;
        const QString name = analysis.GetLaneName(matrix.laneNumberIds ? id : id + 1);
        const QString header = laneText + QStringLiteral(" %1").arg(name, 3);
        grid.SetText(0, i + 1, header, CGridModel::Align::Centre);
        grid.SetText(i + 1, 0, header, CGridModel::Align::Centre);
    }
    size_t e = 1;
    for (int i = 0; i < N; ++i)
        for (int j = i; j < N && e < matrix.elements.size(); ++j, ++e) {
            const double v = matrix.elements[e].value;
            int shown = int(std::trunc(v * 100.0));
            if (distanceDisplay)
                shown = 100 - shown;
            CGridModel::Cell& cell = grid.At(j + 1, i + 1);
            cell.text = QString::number(shown);
            cell.value = shown;
            cell.align = CGridModel::Align::Right;
            cell.textColour = CKDMatrix::GetColour(v);
        }
}

void CMwDendroParam::Serialize(CArchive& ar)
{
    const bool st = ar.IsStoring();
    int32_t version = 1;
    if (st)
        ar << version << view << tolerance << toleranceTarget << coefficient << lanesBeside << valid
           << distanceDisplay << method;
    else
        ar >> version >> view >> tolerance >> toleranceTarget >> coefficient >> lanesBeside >> valid
            >> distanceDisplay >> method;
    SerializeByteArray(ar, laneSelection);
    matrix.Serialize(ar);
    dendrogram.Serialize(ar);
    spareMatrix.Serialize(ar);
    master.Serialize(ar);
    if (st) {
        ar << int32_t(records.size());
        for (auto& r : records)
            r->Serialize(ar);
        return;
    }
    records.clear();
    int32_t count = 0;
    ar >> count;
    if (count <= 0)
        return;
    ar.CheckCount(uint64_t(count), 24); // the smallest record: version, three counts, two ints
    for (int32_t i = 0; i < count; ++i) {
        auto r = std::make_unique<CMWMatchingPara>();
        r->Serialize(ar);
        records.push_back(std::move(r));
    }
}

} // namespace lanix
