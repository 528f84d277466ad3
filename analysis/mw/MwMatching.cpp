/*
 * Turns the bands of the selected lanes into similarity figures and lays out the result for
 * drawing. LaneBandValues supplies the band values, Compute fills matrix (and in master mode
 * records) and then builds dendrogram from matrix. Compute sets valid to 0 at the start and to a
 * new value only after that build, and both the grid and the layout come out empty while it is 0.
 * Layout draws nothing itself: it returns rectangles, lines and texts, taken from dendrogram when
 * view is 1 and otherwise from records.
 */
#include "analysis/mw/MwMatching.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/tools/GridModel.h"

#include "platform/core/Archive.h"

#include <cmath>

namespace lanix {

// The order here is the stored format, so reading and writing must change together.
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

// laneIndex counts from 0, while analysis.Lane takes a number from 1. On success values runs
// parallel to bandPositions; on failure it is left empty, and Compute then gives up.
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
    // Four is the minimum both for the assigned values and, below, for the points actually
    // collected from the marker lane.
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

// Without masterMode the selected lanes are compared with each other; with it each is matched to
// one reference, and lanes are compared by which reference bands they hit. Each early return
// leaves valid at 0.
void CMwDendroParam::Compute(CMwAnalyse& analysis, bool masterMode)
{
    valid = 0;
    matrix.owner = &analysis;
    matrix.ClearLanes();
    matrix.ClearElements();
    const size_t laneCount = analysis.lanes.size();
    // laneSelection may be shorter than the lane list; lanes without an entry count as not
    // selected.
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
            // The id given here is the lane's index from 0, whereas the records of master mode
            // carry lane numbers from 1. FillSimilarityGrid tells them apart by laneNumberIds.
            matrix.AddLane(values, int(i));
        }
        // tolerance is held in percent and passed on as a fraction, so 2.5 becomes 0.025.
        matrix.Rebuild(coefficient, toleranceTarget == 0, tolerance / 100.0);
    } else {
        records.clear();
        const int ml = master.markerLane;
        std::vector<double> reference;
        std::vector<int32_t> counts;
        // A nonzero markerLane names the master lane, counted from 1; 0 means that the master's
        // value list is the reference.
        if (ml != 0) {
            if (ml < 0 || size_t(ml) > laneCount)
                return;
            // A master lane without bands leaves records empty, and then the other lanes are not
            // matched either.
            if (!analysis.lanes[size_t(ml - 1)]->bandPositions.empty()) {
                if (!LaneBandValues(analysis, ml - 1, reference))
                    return;
                auto own = std::make_unique<CMWMatchingPara>();
                own->masterLane = own->lane = ml;
                // flags has one entry per reference band, map one per band of the record's own
                // lane. In map, 255 marks a band without a partner; Layout tests for it.
                own->flags.assign(reference.size(), 0);
                own->values = reference;
                own->map.assign(reference.size(), 255);
                MatchToReference(toleranceTarget == 0, tolerance / 100.0, reference, own->values, own->flags, own->map);
                records.push_back(std::move(own));
            }
        } else if (!master.values.empty()) {
            reference = master.values;
            auto own = std::make_unique<CMWMatchingPara>();
            // A value list matches itself by definition: all flags are set and map is the
            // identity, 0, 1, 2 for three values. lane and masterLane stay 0.
            own->flags.assign(reference.size(), 1);
            own->values = reference;
            for (size_t i = 0; i < reference.size(); ++i)
                own->map.push_back(int32_t(i));
            records.push_back(std::move(own));
        }
        if (!records.empty()) {
            // counts stays parallel to records: the reference first, then one entry for each lane
            // added.
            counts.push_back(int32_t(reference.size()));
            for (size_t i = 0; i < laneCount; ++i) {
                // The master lane is already the first record, so it is skipped even when
                // selected.
                if (int(i) + 1 == ml || !selected(i) || analysis.lanes[i]->bandPositions.empty())
                    continue;
                auto rec = std::make_unique<CMWMatchingPara>();
                rec->masterLane = ml;
                rec->lane = int32_t(i + 1);
                // Sized by the reference and not by this lane, so that the flags of two records
                // can be compared entry by entry.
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
        // Adds the upper triangle row by row, diagonal included. Three records give the pairs 0-0,
        // 0-1, 0-2, 1-1, 1-2, 2-2, the order in which FillSimilarityGrid reads them back.
        for (size_t i = 0; i < records.size(); ++i) {
            matrix.AddElement(records[i]->lane, records[i]->lane, 1.0);
            for (size_t j = i + 1; j < records.size(); ++j)
                matrix.AddElement(records[i]->lane, records[j]->lane,
                                  FlagSimilarity(coefficient, records[i]->flags, records[j]->flags));
        }
    }
    dendrogram.SetDistanceDisplay(distanceDisplay != 0);
    // A tree needs at least two selected lanes; with fewer, valid stays 0 although matrix may
    // already be filled.
    int chosen = 0;
    for (uint8_t s : laneSelection)
        if (s)
            ++chosen;
    if (chosen < 2)
        return;
    // A method outside 1 to 7 is built as 0.
    dendrogram.Build(method >= 1 && method <= 7 ? method : 0, matrix, -1);
    valid = dendrogram.n;
}

void CMwDendroParam::FillSimilarityGrid(CGridModel& grid, const CMwAnalyse& analysis) const
{
    grid.Clear();
    if (!valid || matrix.elements.empty())
        return;
    // The first element is a header that holds the number of lanes; the similarities follow from
    // index 1.
    const int N = matrix.elements.front().first;
    if (N <= 0)
        return;
    grid.SetShape(N + 1, N + 1, 1, 1);
    grid.fixedBackground = 473;
    grid.defaultBackground = 473;
    const QString laneText = LoadText(179);
    for (int i = 0; i < N; ++i) {
        // The first N similarities form row 0 of the triangle, so their second ids name all the
        // lanes in order. With N = 3 these are elements 1 to 3.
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
            // The similarity is truncated before it is turned into a distance: 0.876 shows as 87,
            // and as a distance 13, so the two figures always add up to 100.
            int shown = int(std::trunc(v * 100.0));
            if (distanceDisplay)
                shown = 100 - shown;
            // j is never below i, so just one half of the grid and its diagonal are written. The
            // colour follows the similarity even when distances are shown.
            CGridModel::Cell& cell = grid.At(j + 1, i + 1);
            cell.text = QString::number(shown);
            cell.value = shown;
            cell.align = CGridModel::Align::Right;
            cell.textColour = CKDMatrix::GetColour(v);
        }
}

MatchingDrawing CMwDendroParam::Layout(const CMwAnalyse& analysis, int x, int y, int h, int w, int rowHeight)
{
    MatchingDrawing out;
    if (!valid)
        return out;
    const bool horizontal = analysis.frame.horizontal != 0;
    if (view == 1) {
        dendrogram.SetDistanceDisplay(distanceDisplay != 0);
        out.dendrogram = dendrogram.Layout(x, y, h, w, rowHeight, lanesBeside != 0, &analysis);
        out.size = dendrogram.extent;
        if (lanesBeside) {
            // These values are left behind by the dendrogram.Layout call above, which must come
            // first.
            const int X = dendrogram.layout[0], Y = dendrogram.layout[1], row = dendrogram.rowHeight;
            for (qsizetype k = 0; k < dendrogram.leafLabels.size(); ++k) {
                const int number = dendrogram.leafLabels[k].toInt();
                const CMwLaneParam* lane = analysis.Lane(number);
                if (!lane)
                    continue;
                MatchingDrawing::Strip strip;
                strip.lane = number;
                strip.rect.right = X - 5 * w;
                strip.rect.left = strip.rect.right - 200;
                // With a row of 15 the strip runs from Y - 9 to Y + 4 and the next starts at Y +
                // 6. k counts skipped labels too, so each strip stays beside its own leaf.
                strip.rect.top = Y - (2 * row) / 3 + 1 + int(k) * row;
                strip.rect.bottom = Y + row / 3 - 1 + int(k) * row;
                CMwAnalyse& a = const_cast<CMwAnalyse&>(analysis);
                // GetLaneRect works on the current lane, so that is switched for the call and put
                // back at once.
                CMwLaneParam* keep = a.current;
                a.current = const_cast<CMwLaneParam*>(lane);
                const MwRect r = CMwDetectParam::GetLaneRect(a);
                a.current = keep;
                strip.source = horizontal ? r : MwRect{r.top, r.left, r.bottom, r.right};
                out.strips.push_back(strip);
            }
        }
        return out;
    }
    // Band matrix.
    bool any = false;
    // The value range is taken over all records, so that equal values line up across the strips.
    // Negative values stand for bands without a value.
    double smallest = 0, largest = 0;
    for (const auto& r : records)
        for (double v : r->values)
            if (v >= 0) {
                smallest = any ? std::min(smallest, v) : v;
                largest = any ? std::max(largest, v) : v;
                any = true;
            }
    // Without a spread the scaling below would divide by zero. This return also guarantees that
    // records is not empty further down.
    if (!any || smallest == largest)
        return out;
    const int L = horizontal ? analysis.frame.rect.Width() : analysis.frame.rect.Height();
    // Molecular weights run the other way: the largest lies at the left or top end of the strip.
    const bool reversed = analysis.molecularWeightsOn != 0;
    std::vector<std::vector<DendroDrawing::Line>> lines(records.size());
    for (size_t k = 0; k < records.size(); ++k) {
        const CMWMatchingPara& rec = *records[k];
        MatchingDrawing::Strip strip;
        const int ki = int(k);
        // Strips are two text heights high in steps of four, or five character widths wide in
        // steps of seven.
        if (horizontal) {
            strip.rect.left = x + 5 * w;
            strip.rect.right = strip.rect.left + L;
            strip.rect.top = y + h + 4 * h * ki;
            strip.rect.bottom = strip.rect.top + 2 * h;
        } else {
            strip.rect.left = x + w + 7 * w * ki;
            strip.rect.right = strip.rect.left + 5 * w;
            strip.rect.top = y + 7 * h;
            strip.rect.bottom = strip.rect.top + L;
        }
        strip.lane = rec.lane;
        strip.master = k == 0;
        out.strips.push_back(strip);
        const MwRect& s = strip.rect;
        // Sized for all bands, including those skipped below, so that index b also fits values and
        // map when the dotted lines are made.
        lines[k].resize(rec.values.size());
        for (size_t b = 0; b < rec.values.size(); ++b) {
            const double v = rec.values[b];
            if (v < 0)
                continue;
            // Leaves 3 pixels free at both ends. With L = 306 and a range of 0 to 1, the value
            // 0.25 gives p = 75, hence 78 pixels from the starting end.
            const int p = int(std::trunc((v - smallest) * (L - 6) / (largest - smallest)));
            DendroDrawing::Line line;
            if (horizontal) {
                const int at = reversed ? s.right - 3 - p : s.left + 3 + p;
                line = {{at, s.top}, {at, s.bottom}};
            } else {
                const int at = reversed ? s.bottom - 3 - p : s.top + 3 + p;
                line = {{s.left, at}, {s.right, at}};
            }
            lines[k][b] = line;
            out.bands.push_back({line, b < rec.map.size() && rec.map[b] != 255});
        }
        const QString name = analysis.GetLaneName(rec.lane) + QStringLiteral(" ");
        const int length = int(name.size());
        if (horizontal) {
            out.names.push_back({{s.left - length * (w + 1), s.top + (s.bottom - s.top - h) / 2}, name});
        } else {
            // One character per line, with the trailing blank level with the strip's top. The
            // strip starts 7 text heights below y, which leaves room for seven visible characters.
            for (int c = 0; c < length; ++c)
                out.names.push_back({{s.left + (s.right - s.left - w) / 2, s.top - (length - 1) * h + c * h},
                                     name.mid(c, 1)});
        }
    }
    // Dotted lines join the bands matched to the same master band.
    const CMWMatchingPara& masterRecord = *records.front();
    for (size_t i = 0; i < masterRecord.flags.size(); ++i) {
        if (!masterRecord.flags[i])
            continue;
        bool started = false;
        MwPoint at;
        for (size_t k = 0; k < records.size(); ++k)
            for (size_t b = 0; b < records[k]->values.size() && b < records[k]->map.size(); ++b) {
                if (records[k]->values[b] < 0 || records[k]->map[b] != int32_t(i))
                    continue;
                const DendroDrawing::Line& line = lines[k][b];
                if (started)
                    out.dotted.push_back({at, line.from});
                at = line.to;
                started = true;
            }
    }
    const int n = int(records.size());
    out.size = horizontal ? MwPoint{out.strips.front().rect.right, 4 * h * n + 50}
                          : MwPoint{7 * w * n + 50, out.strips.front().rect.bottom};
    return out;
}

// valid and the computed results are stored along with the settings, so a loaded block can be laid
// out without a new Compute.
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
    // Loading replaces the records; a count of 0 or less leaves the list empty.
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
