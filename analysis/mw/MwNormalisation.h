#pragma once
// The normalisation assignment of a lane analysis: for each lane at most one
// band whose volume stands for the reference quantity. It is edited by
// clicks on the cells of the volumes grid (lanes in columns, bands from row 2
// on) and kept in each lane's normalisation-band list (0-based band indices,
// at most one entry).
#include <cstdint>
#include <vector>

namespace lanix {

class CMwAnalyse;

struct SNormalisationPair
{
    int lane = 0;   // 1-based
    int band = 0;   // 1-based
    bool operator==(const SNormalisationPair&) const = default;
};

class CNormalisationAssignment
{
public:
    static constexpr int kHeaderRows = 2;

    // A grid cell whose mark changed.
    struct SCell
    {
        int row = 0, col = 0;
        bool marked = false;
        bool operator==(const SCell&) const = default;
    };

    void AddInitialPair(int lane, int band);
    // A click on the cell (row, col) of the volumes grid; hasText: the cell
    // shows a volume. Answers the cells whose mark changed.
    std::vector<SCell> Click(int row, int col, bool hasText);
    // Every mark removed; answers the cells that lost theirs.
    std::vector<SCell> Reset();

    const std::vector<SNormalisationPair>& Pairs() const { return m_pairs; }
    const std::vector<SNormalisationPair>& InitialPairs() const { return m_initial; }
    // The band of a lane (1-based), 0 when it has none.
    int BandOf(int lane) const;

    // The grid's row count for the analysis: the larger of 25 and the most
    // bands of a lane, plus the two header rows.
    static int GridRowCount(const CMwAnalyse& analysis);
    // A lane's band count: the bands whose volumes were measured.
    static int BandCount(const CMwAnalyse& analysis, int lane);

    // Every lane's list cleared, then each pair's lane given band - 1.
    static void Write(CMwAnalyse& analysis, const std::vector<SNormalisationPair>& pairs);
    // The pairs the lists hold before the dialog opens: per lane the first
    // entry below its band count (plus one); the entries before it, which
    // point past the lane's bands, are removed from the list.
    static std::vector<SNormalisationPair> Read(CMwAnalyse& analysis);

private:
    std::vector<SNormalisationPair>::iterator Find(int lane);

    std::vector<SNormalisationPair> m_pairs;
    std::vector<SNormalisationPair> m_initial;
};

} // namespace lanix
