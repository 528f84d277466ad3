/*
 * Empties and sizes the band and spot arrays of a lane and carries a lane to or from an archive.
 * Storing and loading run through the same sequence, so the order of the statements is the file
 * format and both directions have to change together.
 */
#include "analysis/mw/MwLane.h"

#include "platform/core/Archive.h"

namespace lanix {

void CMwLaneParam::ClearBands()
{
    bandPositions.clear();
    savedBandPositions.clear();
    bandLimits.clear();
    bandValues.clear();
    bandValues.shrink_to_fit();
}

void CMwLaneParam::ClearBandMarks()
{
    spotLimits.clear();
    spotFlags.clear();
}

void CMwLaneParam::ClearSpotResults()
{
    spotVolumes.clear();
    spotMaxima.clear();
    spotPixelCounts.clear();
    spotQuantities.clear();
    spotQuantities.shrink_to_fit();
}

// The old results go first, so a count of 0 or less leaves them empty. With count 3 and value 0,
// volumes, maxima and pixel counts each hold three zeros, while spotQuantities stays empty.
void CMwLaneParam::InitSpotResults(int count, uint32_t value)
{
    ClearSpotResults();
    if (count <= 0)
        return;
    spotVolumes.assign(size_t(count), value);
    spotMaxima.assign(size_t(count), value);
    spotPixelCounts.assign(size_t(count), value);
}

void CMwLaneParam::SerializeLane(CArchive& ar, bool parameterForm)
{
    // When loading, the stored number replaces kVersion and decides below which later fields are
    // read. When storing, kVersion passes all of those tests.
    int32_t version = kVersion;
    if (ar.IsStoring())
        ar << version;
    else
        ar >> version;
    SerializePointArray(ar, firstBorder);
    SerializePointArray(ar, secondBorder);
    if (!parameterForm) {
        SerializeDWordArray(ar, profile);
        SerializeWordArray(ar, bandPositions);
        SerializeWordArray(ar, savedBandPositions);
        SerializeWordArray(ar, bandLimits);
        SerializeDoubleArray(ar, bandValues);
        SerializeWordArray(ar, spotLimits);
        SerializeWordArray(ar, spotFlags);
    }
    if (ar.IsStoring())
        ar << backgroundLevel;
    else
        ar >> backgroundLevel;
    if (!parameterForm) {
        SerializeDWordArray(ar, spotVolumes);
        SerializeDWordArray(ar, spotMaxima);
        SerializeDWordArray(ar, spotPixelCounts);
        SerializeDoubleArray(ar, spotQuantities);
        SerializeWordArray(ar, referenceSpots);
    }
    if (ar.IsStoring())
        ar << referenceVolume << referenceQuantity << backgroundSubtraction << name;
    else
        ar >> referenceVolume >> referenceQuantity >> backgroundSubtraction >> name;
    // The full form has already carried referenceSpots above and ends here, so selectedBands is
    // not part of it.
    if (!parameterForm) {
        if (version >= 4) {
            if (ar.IsStoring())
                ar << labelOrientation << labelFont;
            else
                ar >> labelOrientation >> labelFont;
        }
        return;
    }
    // A parameter form of version 3 yields referenceSpots and labelOrientation, while labelFont
    // and selectedBands keep the values the lane already had.
    if (version > 1)
        SerializeWordArray(ar, referenceSpots);
    if (version > 2) {
        if (ar.IsStoring())
            ar << labelOrientation;
        else
            ar >> labelOrientation;
    }
    if (version > 3) {
        if (ar.IsStoring())
            ar << labelFont;
        else
            ar >> labelFont;
    }
    if (version > 4)
        SerializeWordArray(ar, selectedBands);
}

void CMwModifyLaneParam::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << lane << cursorType << cursorSize;
    } else {
        int32_t version;
        ar >> version >> lane >> cursorType >> cursorSize;
    }
}

} // namespace lanix
