#pragma once
// Pairs of a known calibration value with the spot that carries it, and
// their ".Cld" assignment file.
#include <QString>

#include <cstdint>
#include <vector>

class CArchive;

namespace lanix {

struct CCalibCurveElement
{
    int32_t value = -1; // 1-based position in the known values
    int32_t lane = -1;  // 1-based
    int32_t spot = -1;  // 1-based
    bool operator==(const CCalibCurveElement&) const = default;
};

// The assignment file: version (1), count, then per element a version byte
// (1, ignored on reading) and the value, lane and spot numbers as ints. A
// file of a higher version reads as an empty list; a count larger than the
// file throws CArchiveException before anything is allocated.
void SerializeCalibAssignment(CArchive& ar, std::vector<CCalibCurveElement>& list);

// File forms. Loading replaces the list only when the whole file could be
// read (false otherwise, the list as it was); saving never leaves a
// half-written file.
bool LoadCalibAssignment(const QString& path, std::vector<CCalibCurveElement>& list);
bool SaveCalibAssignment(const QString& path, const std::vector<CCalibCurveElement>& list);

} // namespace lanix
