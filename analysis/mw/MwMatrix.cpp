#include "analysis/mw/MwMatrix.h"

#include "platform/core/Archive.h"
#include "analysis/tools/AnalysisArchive.h"

#include <algorithm>
#include <cmath>

namespace lanix {

void CKDMatrixElement::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << first << second << value;
    } else {
        int32_t version;
        ar >> version >> first >> second >> value;
    }
}

void CKDLaneElement::Serialize(CArchive& ar)
{
    int32_t version = 1;
    if (ar.IsStoring())
        ar << version;
    else
        ar >> version;
    SerializeDoubleArray(ar, values);
    if (ar.IsStoring())
        ar << id;
    else
        ar >> id;
}

namespace {

struct Pair
{
    size_t a;
    size_t b;
};

// Closest unpaired entries first; on equal differences the lower index in
// a, then in b. The tolerance plays no part here.
std::vector<Pair> PairBands(const std::vector<double>& A, const std::vector<double>& B)
{
    std::vector<Pair> pairs;
    std::vector<uint8_t> usedA(A.size(), 0), usedB(B.size(), 0);
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i] < 0)
            usedA[i] = 1;
    for (size_t j = 0; j < B.size(); ++j)
        if (B[j] < 0)
            usedB[j] = 1;
    for (;;) {
        bool found = false;
        double best = 0;
        Pair bp{0, 0};
        for (size_t i = 0; i < A.size(); ++i) {
            if (usedA[i])
                continue;
            for (size_t j = 0; j < B.size(); ++j) {
                if (usedB[j])
                    continue;
                const double d = std::fabs(A[i] - B[j]);
                if (!found || d < best) {
                    found = true;
                    best = d;
                    bp = {i, j};
                }
            }
        }
        if (!found)
            return pairs;
        usedA[bp.a] = usedB[bp.b] = 1;
        pairs.push_back(bp);
    }
}

bool Matches(double a, double b, bool bothBands, double t)
{
    const double aLo = std::max(0.0, a - t * a), aHi = a + t * a;
    const double bLo = bothBands ? std::max(0.0, b - t * b) : b;
    const double bHi = bothBands ? b + t * b : b;
    return aLo <= bHi && bLo <= aHi;
}

double Coefficient(int coefficient, int c, size_t nA, size_t nB)
{
    double r = 0.0;
    if (coefficient == 0) {
        const double den = double(nA + nB);
        r = den > 0 ? 2.0 * c / den : 0.0;
    } else if (coefficient == 1) {
        const double den = double(nA) + double(nB) - c;
        r = den > 0 ? c / den : 0.0;
    }
    return std::min(r, 1.0);
}

} // namespace

double BandListSimilarity(int coefficient, bool bothBands, double fraction, const std::vector<double>& a,
                          const std::vector<double>& b)
{
    int c = 0;
    for (const Pair& p : PairBands(a, b))
        if (Matches(a[p.a], b[p.b], bothBands, fraction))
            ++c;
    const auto count = [](const std::vector<double>& v) {
        return size_t(std::count_if(v.begin(), v.end(), [](double x) { return x >= 0; }));
    };
    return Coefficient(coefficient, c, count(a), count(b));
}

void MatchToReference(bool bothBands, double fraction, const std::vector<double>& reference,
                      const std::vector<double>& values, std::vector<uint8_t>& flags, std::vector<int32_t>& map)
{
    for (const Pair& p : PairBands(reference, values)) {
        if (!Matches(reference[p.a], values[p.b], bothBands, fraction))
            continue;
        if (p.a < flags.size())
            flags[p.a] = 1;
        if (p.b < map.size())
            map[p.b] = int32_t(p.a);
    }
}

double FlagSimilarity(int coefficient, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (std::min(a.size(), b.size()) == 0)
        return 0.0;
    int c = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] && b[i])
            ++c;
    return Coefficient(coefficient, c, a.size(), b.size());
}

void CKDMatrix::AddLane(const std::vector<double>& values, int id)
{
    CKDLaneElement e;
    for (double v : values)
        if (v >= 0)
            e.values.push_back(v);
    e.id = id;
    bandCounts.push_back(int32_t(e.values.size()));
    lanes.push_back(std::move(e));
}

void CKDMatrix::ClearLanes()
{
    lanes.clear();
    bandCounts.clear();
    laneNumberIds = 0;
}

void CKDMatrix::SetLaneBandCounts(const std::vector<int32_t>& counts)
{
    lanes.clear();
    elements.clear();
    bandCounts = counts;
    const int n = int(counts.size());
    elements.push_back({n, n, -1.0});
    laneNumberIds = 1;
}

void CKDMatrix::SetTolerance(bool bothBands, double fraction)
{
    bothBandsTolerance = bothBands ? 1 : 0;
    tolerance = fraction;
}

void CKDMatrix::Rebuild(int coef, bool bothBands, double fraction)
{
    if (lanes.empty())
        return;
    elements.clear();
    coefficient = coef;
    SetTolerance(bothBands, fraction);
    BuildElements();
}

void CKDMatrix::BuildElements()
{
    const int n = int(bandCounts.size());
    elements.push_back({n, n, -1.0});
    for (size_t i = 0; i < lanes.size(); ++i) {
        elements.push_back({lanes[i].id, lanes[i].id, 1.0});
        for (size_t j = i + 1; j < lanes.size(); ++j)
            elements.push_back({lanes[i].id, lanes[j].id,
                                BandListSimilarity(coefficient, bothBandsTolerance != 0, tolerance, lanes[i].values,
                                                   lanes[j].values)});
    }
}

uint32_t CKDMatrix::GetColour(double value) { return value == 1.0 ? 0xFF00FFu : 0u; }

void CKDMatrix::Serialize(CArchive& ar)
{
    int32_t version = 1;
    if (ar.IsStoring())
        ar << version;
    else
        ar >> version;
    SerializeIntArray(ar, bandCounts);
    if (ar.IsStoring()) {
        ar << coefficient << bothBandsTolerance << tolerance << laneNumberIds;
        const uint8_t zeros[8] = {};
        ar.Write(zeros, 8);
        ar << int32_t(0) << int32_t(0) << int32_t(0);
    } else {
        ar >> coefficient >> bothBandsTolerance >> tolerance >> laneNumberIds;
        uint8_t reserved[8];
        ar.ReadExact(reserved, 8);
        int32_t r0, r1, r2;
        ar >> r0 >> r1 >> r2;
        lanes.clear();
        elements.clear();
    }
}

} // namespace lanix
