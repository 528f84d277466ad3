#pragma once
// Pairwise similarity of compared lanes (Nei and Li / Dice, or Jaccard), the
// band pairing behind it, and its stored record.
#include <cstdint>
#include <vector>

class CArchive;

namespace lanix {

class CMwAnalyse;

struct CKDMatrixElement
{
    int32_t first = 0;
    int32_t second = 0;
    double value = 0.0;
    void Serialize(CArchive& ar);
};

struct CKDLaneElement
{
    std::vector<double> values;
    int32_t id = 0;
    void Serialize(CArchive& ar);
};

double BandListSimilarity(int coefficient, bool bothBands, double fraction, const std::vector<double>& a,
                          const std::vector<double>& b);
// flags: one per reference band; map: one per lane band (preset by the caller).
void MatchToReference(bool bothBands, double fraction, const std::vector<double>& reference,
                      const std::vector<double>& values, std::vector<uint8_t>& flags, std::vector<int32_t>& map);
double FlagSimilarity(int coefficient, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

class CKDMatrix
{
public:
    void AddLane(const std::vector<double>& values, int id);
    void ClearLanes();
    void ClearElements() { elements.clear(); }
    void SetLaneBandCounts(const std::vector<int32_t>& counts);
    void AddElement(int id1, int id2, double value) { elements.push_back({id1, id2, value}); }
    void SetTolerance(bool bothBands, double fraction);
    void Rebuild(int coefficient, bool bothBands, double fraction);
    void BuildElements();
    // RGB (red in the low byte): magenta for 1, black otherwise.
    static uint32_t GetColour(double value);
    void Serialize(CArchive& ar);

    std::vector<CKDLaneElement> lanes;
    std::vector<CKDMatrixElement> elements;
    std::vector<int32_t> bandCounts;
    int32_t coefficient = 0;
    int32_t bothBandsTolerance = 0;
    double tolerance = 0.0;
    int32_t laneNumberIds = 0;
    const CMwAnalyse* owner = nullptr;
};

} // namespace lanix
