#pragma once
// The result table of a molecular-weight analysis, and the two reference
// lines of relative mobility.
#include <QString>

#include <cstdint>
#include <vector>

class CArchive;

namespace lanix {

class CMwAnalyse;
class CGridModel;

class CMwResultParam
{
public:
    void Serialize(CArchive& ar);
    // Fills the grid from the analysis's lanes (sequential or sorted order).
    void FillResultTable(CGridModel& grid, CMwAnalyse& analysis);
    // A clicked cell: column becomes the lane index and row the band index,
    // both -1 when the cell shows no band.
    void FindCellBand(CMwAnalyse& analysis, int& column, int& row, const QString& cellText) const;
    // Builds the row values of the sorted table.
    void BuildClassValues(CMwAnalyse& analysis);

    std::vector<uint8_t> laneFlags;
    int32_t displayOrder = 0;
    double tolerance = 0.0;
    uint8_t unitKind = 0;
    std::vector<double> classValues;
};

class CMwRfParam
{
public:
    void Serialize(CArchive& ar);
    double RfValueAt(double position) const;
    // Image coordinates; the lane orientation comes from the analysis.
    int OnLButtonDown(int x, int y, const CMwAnalyse& analysis);
    int OnMouseMove(int x, int y, const CMwAnalyse& analysis);
    int OnLButtonUp() { dragState = 0; return 1; }

    int32_t originLine = 0;
    int32_t frontLine = 0;
    double originValue = 0.0;
    double frontValue = 1.0;
    int16_t dragState = 0;
};

// "%7.3f" of a value with the user's separators, as the tables show it.
QString FormatTableValue(double value);

} // namespace lanix
