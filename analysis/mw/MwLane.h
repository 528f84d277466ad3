#pragma once
// One lane of a gel image: its two borders, its profile, its bands with their
// values, the optical-density spots measured on it and its name.
#include "analysis/tools/AnalysisArchive.h"

#include <QString>

#include <cstdint>
#include <vector>

class CArchive;

namespace lanix {

class CMwLaneParam
{
public:
    static constexpr int32_t kVersion = 5;

    void ClearBands();
    void ClearBandMarks();
    void ClearSpotResults();
    void InitSpotResults(int count, uint32_t value);
    // Full form (analysis files) or parameter form (templates, ".Par").
    void SerializeLane(CArchive& ar, bool parameterForm);

    std::vector<MwPoint> firstBorder;
    std::vector<MwPoint> secondBorder;
    std::vector<uint32_t> profile;
    // Not stored: the image column (horizontal lanes) or row (vertical
    // lanes) of the profile's first point. Detection reads the profile from
    // the image's edge, the profile pane from the lane's, while band and spot
    // positions count from the lane's edge.
    int32_t profileOrigin = 0;
    std::vector<uint16_t> bandPositions;
    std::vector<uint16_t> savedBandPositions;
    std::vector<uint16_t> bandLimits;
    std::vector<double> bandValues;
    std::vector<uint16_t> spotLimits;
    std::vector<uint16_t> spotFlags;
    // Not stored: the spots were set by the user on the profile (or read
    // with the analysis from its file), so that moving between the steps
    // keeps them until detection is asked again.
    bool separationsEdited = false;
    int32_t backgroundLevel = 0;
    std::vector<uint32_t> spotVolumes;
    std::vector<uint32_t> spotMaxima;
    std::vector<uint32_t> spotPixelCounts;
    std::vector<double> spotQuantities;
    std::vector<uint16_t> referenceSpots;
    int32_t referenceVolume = 0;
    double referenceQuantity = 0.0;
    std::vector<uint16_t> selectedBands;
    uint8_t backgroundSubtraction = 0;
    QString name;
    int32_t labelOrientation = 1;
    uint8_t labelFont = 2;
    std::vector<MwPoint> bandEditLog;
};

// The lane edited in the profile pane and the detection cursor.
struct CMwModifyLaneParam
{
    int32_t lane = 1;
    int16_t cursorType = 0;
    int16_t cursorSize = 1;
    void Serialize(CArchive& ar);
};

} // namespace lanix
