/*
 * Stores and loads the optical-density parameter blocks and keeps their lane numbers in step when
 * a lane is deleted. Each Serialize method serves both directions, so the order of its fields is
 * the stored form, and in the blocks that have grown the version at the front decides which later
 * fields are read. COdNoiseParam also holds the valley lists, their backups and the image kept
 * from before a subtraction. Lane numbers are 1-based throughout while the lists are 0-based; At,
 * DropLane and FollowLane carry that rule for the methods that use them.
 */
#include "analysis/od_colony/OdBlocks.h"

#include "acquisition/image/Dib.h"
#include "platform/core/Archive.h"

#include <algorithm>

namespace lanix {

void SerializeDibPointer(CArchive& ar, std::unique_ptr<CDib>& image)
{
    if (ar.IsStoring()) {
        ar << int32_t(image ? 1 : 0);
        if (image)
            image->Serialize(ar, false);
        return;
    }
    // With no image in the archive the caller's pointer is left as it was, not cleared.
    int32_t present = 0;
    ar >> present;
    if (!present)
        return;
    // Reading goes into a new object, so an exception halfway leaves the previous image in place.
    auto fresh = std::make_unique<CDib>();
    fresh->Serialize(ar, false);
    image = std::move(fresh);
}

void CNoiseValley::Serialize(CArchive& ar)
{
    int32_t version = 1;
    if (ar.IsStoring())
        ar << version;
    else
        ar >> version;
    SerializePointArray(ar, points);
    if (ar.IsStoring())
        ar << applied;
    else
        ar >> applied;
}

void CNoiseRollingBall::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << ballSize;
    } else {
        int32_t version;
        ar >> version >> ballSize;
    }
}

COdNoiseParam::COdNoiseParam() = default;
COdNoiseParam::~COdNoiseParam() = default;

// Any earlier valleys are discarded, points and flags alike; a negative count gives an empty list.
void COdNoiseParam::CreateValleys(int n) { valleys.assign(size_t(std::max(n, 0)), CNoiseValley{}); }
void COdNoiseParam::CreateValleys2(int n) { linears.assign(size_t(std::max(n, 0)), CNoiseValley{}); }

int32_t COdNoiseParam::HighestValleyLevel() const
{
    // Starting from 0 makes 0 the answer for empty lists and the lower limit of the result.
    int32_t highest = 0;
    for (const auto* list : {&valleys, &linears})
        for (const CNoiseValley& v : *list)
            for (const MwPoint& p : v.points)
                highest = std::max(highest, p.y);
    return highest;
}

namespace {

// Turns a 1-based lane number into its entry, null for 0 or a number past the end. The pointer
// holds only until the list is resized or replaced.
CNoiseValley* At(std::vector<CNoiseValley>& list, int32_t lane)
{
    return lane >= 1 && size_t(lane) <= list.size() ? &list[size_t(lane - 1)] : nullptr;
}

void CopyToOthers(std::vector<CNoiseValley>& list, int32_t lane)
{
    const CNoiseValley* current = At(list, lane);
    if (!current)
        return;
    const std::vector<MwPoint> points = current->points;
    for (size_t i = 0; i < list.size(); ++i)
        if (int32_t(i + 1) != lane)
            list[i].points = points;
}

} // namespace

CNoiseValley* COdNoiseParam::GetCurrentValley() { return At(valleys, currentLane); }
CNoiseValley* COdNoiseParam::GetCurrentValley2() { return At(linears, currentLane); }

bool COdNoiseParam::HasValleys()
{
    // Lane 0 or a lane without an entry gives null here and so counts as having no valleys.
    const CNoiseValley* v = method == 2 ? GetCurrentValley() : GetCurrentValley2();
    return v && v->applied != 0 && v->points.size() > 1;
}

void COdNoiseParam::CopyValleysToAllLanes() { CopyToOthers(valleys, currentLane); }
void COdNoiseParam::CopyValleysToAllLanes2() { CopyToOthers(linears, currentLane); }

void COdNoiseParam::SetAppliedFlags(int32_t value)
{
    for (auto* list : {&valleys, &linears})
        for (CNoiseValley& v : *list)
            v.applied = value;
}

void COdNoiseParam::RestoreValleys()
{
    // The applied flags come back together with the points, since whole valleys are copied.
    valleys = valleysBackup;
    linears = linearsBackup;
}

void COdNoiseParam::KeepOriginalImage(const CDib& image)
{
    // The copy is finished before it replaces the kept image, so a failure while copying does not
    // lose the earlier one.
    auto copy = std::make_unique<CDib>();
    copy->CopyFrom(image);
    keptImage = std::move(copy);
}

void COdNoiseParam::DeleteImageCopy() { keptImage.reset(); }

const CDib* COdNoiseParam::BaselineImage(const CDib* shown) const
{
    // A kept image of another size could not be matched pixel by pixel with the shown one, so it
    // is passed over.
    if (subtracted && keptImage && shown && keptImage->GetWidth() == shown->GetWidth() &&
        keptImage->GetHeight() == shown->GetHeight())
        return keptImage.get();
    return shown;
}

namespace {

// A list of 1-based lane numbers after lane n was deleted.
void DropLane(std::vector<uint16_t>& list, int n)
{
    std::vector<uint16_t> kept;
    for (uint16_t lane : list)
        if (lane != n)
            kept.push_back(uint16_t(lane > n ? lane - 1 : lane));
    list = std::move(kept);
}

// The lane worked on after lane n was deleted, count lanes remaining: a later
// one follows its lane, a deleted one gives way to the lane now at its
// number, or the last one.
int32_t FollowLane(int32_t lane, int n, int count)
{
    // With lane 3 deleted, 5 becomes 4 and 2 stays 2. If 3 itself was current it stays 3 while
    // count is at least 3, becomes 2 when two lanes remain, and 0 when none do.
    if (lane > n)
        return lane - 1;
    if (lane == n)
        return std::min(lane, int32_t(count));
    return lane;
}

} // namespace

void COdNoiseParam::LaneDeleted(int n, int count)
{
    // Each list is checked by its own length, because they are created separately and may differ.
    // The backups must shrink too, or RestoreValleys would bring back valleys under the wrong
    // lanes.
    for (auto* list : {&valleys, &linears, &valleysBackup, &linearsBackup})
        if (n >= 1 && size_t(n) <= list->size())
            list->erase(list->begin() + (n - 1));
    currentLane = FollowLane(currentLane, n, count);
}

namespace {

void SerializeValleys(CArchive& ar, std::vector<CNoiseValley>& list)
{
    if (ar.IsStoring()) {
        ar << int32_t(list.size());
        for (CNoiseValley& v : list)
            v.Serialize(ar);
        return;
    }
    // Loading replaces the list: a stored count of zero or less leaves it empty.
    list.clear();
    int32_t count = 0;
    ar >> count;
    if (count <= 0)
        return;
    // The count comes from the archive, so it is checked before the resize allocates memory for
    // it.
    ar.CheckCount(uint64_t(count), 12); // version, point count and flag at least
    list.resize(size_t(count));
    for (CNoiseValley& v : list)
        v.Serialize(ar);
}

} // namespace

void COdNoiseParam::SerializeData(CArchive& ar, bool templateFlag)
{
    const bool st = ar.IsStoring();
    int32_t version = 2;
    if (st)
        ar << version << method;
    else
        ar >> version >> method;
    rollingBall.Serialize(ar);
    SerializeValleys(ar, valleys);
    SerializeValleys(ar, linears);
    // This runs when storing as well as when loading, so after a save RestoreValleys goes back to
    // the lists as saved.
    valleysBackup = valleys;
    linearsBackup = linears;
    if (st) {
        ar << currentLane << subtracted;
    } else {
        ar >> currentLane >> subtracted;
        // The parameter form carries no kept image, so a subtraction recorded in it cannot hold
        // for the image at hand.
        if (templateFlag)
            subtracted = 0;
    }
    storedSubtracted = subtracted;
    // The archive does not record templateFlag; reading must use the value used for writing, or
    // every later field shifts.
    if (!templateFlag)
        SerializeDibPointer(ar, keptImage);
    // Data of version 1 ends before this field, which then keeps the value it had.
    if (version > 1) {
        if (st)
            ar << defaultLinearLevel;
        else
            ar >> defaultLinearLevel;
    }
}

void COdSeperationParam::SetDefaults() { showVolume = showHeight = showArea = showQuantity = showMwRf = 1; }

void COdSeperationParam::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << lane << gap << showVolume << showHeight << showArea << showQuantity << showMwRf;
    } else {
        int32_t version;
        ar >> version >> lane >> gap >> showVolume >> showHeight >> showArea >> showQuantity >> showMwRf;
    }
    SerializeWordArray(ar, tableLanes);
}

void COdSeperationParam::LaneDeleted(int n, int count)
{
    lane = FollowLane(lane, n, count);
    DropLane(tableLanes, n);
}

COdReferenceParam::COdReferenceParam()
{
    for (QString& u : units)
        u = QStringLiteral("\u00B5g");
}

void COdReferenceParam::Serialize(CArchive& ar)
{
    const bool st = ar.IsStoring();
    // Storing writes version 4 and so every part below; on loading, the version read replaces it
    // and each part is taken only if the data has it.
    int32_t version = 4;
    if (st)
        ar << version << mode << referenceLane << units[0];
    else
        ar >> version >> mode >> referenceLane >> units[0];
    SerializeWordArray(ar, referenceLanes);
    if (version > 1) {
        if (st)
            ar << quantities[0];
        else
            ar >> quantities[0];
    }
    if (version > 2) {
        for (int i = 1; i < 4; ++i)
            if (st)
                ar << units[i];
            else
                ar >> units[i];
    } else {
        // Older data has a single unit, which is used for all four entries.
        units[1] = units[2] = units[3] = units[0];
    }
    if (version > 3) {
        if (st)
            ar << quantities[1] << quantities[2];
        else
            ar >> quantities[1] >> quantities[2];
    } else {
        // Below version 4 the first quantity serves for all three. Version 1 stores none, so the
        // value already in quantities[0] is spread.
        quantities[1] = quantities[2] = quantities[0];
    }
}

void COdCalibParam::Serialize(CArchive& ar)
{
    const bool st = ar.IsStoring();
    // One call for both directions, so the written and the read order cannot drift apart.
    auto io = [&](auto& v) {
        if (st)
            ar << v;
        else
            ar >> v;
    };
    int32_t version = 3;
    io(version);
    knownValues.Serialize(ar);
    io(referenceLane);
    io(curveType);
    io(rawMinimum);
    io(rawMaximum);
    io(valueMinimum);
    io(valueMaximum);
    io(reversedOrder);
    SerializeDWordArray(ar, rawValues);
    SerializeByteArray(ar, usedFlags);
    io(slope);
    io(intercept);
    // All six coefficients are stored whatever coefficientCount says, which keeps this part the
    // same length.
    for (double& c : coefficients)
        io(c);
    io(coefficientCount);
    SerializeRect(ar, graphRect);
    SerializeWordArray(ar, referenceLanes);
    if (version >= 2) {
        SerializeWordArray(ar, assignmentLanes);
        SerializeWordArray(ar, assignmentSpots);
    }
    if (version >= 3)
        SerializeWordArray(ar, assignmentValues);
}

void COdReferenceParam::LaneDeleted(int n)
{
    if (referenceLane == n)
        referenceLane = 0;
    else if (referenceLane > n)
        --referenceLane;
    DropLane(referenceLanes, n);
}

void COdCalibParam::LaneDeleted(int n)
{
    // The three arrays are parallel: entry i of each belongs to one pair. Entries beyond the
    // shortest have no partner and are dropped.
    const size_t pairs = std::min({assignmentLanes.size(), assignmentSpots.size(), assignmentValues.size()});
    std::vector<uint16_t> lanes, spots, values;
    for (size_t i = 0; i < pairs; ++i) {
        const int lane = assignmentLanes[i];
        if (lane == n)
            continue;
        // Deleting lane 3 from pairs on lanes 2, 3, 5 leaves pairs on 2 and 4, with their spots
        // and values still at the matching index.
        lanes.push_back(uint16_t(lane > n ? lane - 1 : lane));
        spots.push_back(assignmentSpots[i]);
        values.push_back(assignmentValues[i]);
    }
    assignmentLanes = std::move(lanes);
    assignmentSpots = std::move(spots);
    assignmentValues = std::move(values);
    if (referenceLane == n)
        referenceLane = 1;
    else if (referenceLane > n)
        --referenceLane;
    DropLane(referenceLanes, n);
}

} // namespace lanix
