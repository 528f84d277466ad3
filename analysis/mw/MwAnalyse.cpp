/*
 * Keeps the lanes of one gel image with their frame and parameter blocks, computes the values of
 * their bands, and reads and writes the whole record. The lanes are owned by one vector and the
 * current lane is a plain pointer into it, so loops over the lanes leave it on the last lane they
 * handled. InitAnalysis loads the template through ReadTemplate and SerializeParameters or falls
 * back on ResetLaneFrame, and RunTemplate later replays the loaded settings on the image. The same
 * functions load and store, so the order of their calls is the stored format.
 */
#include "analysis/mw/MwAnalyse.h"

#include "analysis/tools/AnalysisArchive.h"
#include "analysis/tools/AnalysisTexts.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "platform/core/Archive.h"

#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lanix {

CMwAnalyse::CMwAnalyse() = default;
// Closing an analysis makes its settings the next default, but only under the default template
// name. A record without lanes writes nothing, so it can't replace a useful template with an empty
// one.
CMwAnalyse::~CMwAnalyse()
{
    if (templateName == QLatin1String("mw_template.ar") && !lanes.empty())
        WriteTemplate();
}

void CMwAnalyse::SetImage(CDib* image, int width, int height)
{
    m_image = image;
    m_width = width;
    m_height = height;
    // Another image may have another ground, so the polarity found before is dropped and
    // IsLightBackground tests again when next asked.
    lightComputed = 0;
}

void CMwAnalyse::GetImageSize(int& width, int& height) const
{
    // An image object that holds no bitmap counts as no image, and the size given to SetImage
    // answers instead.
    if (m_image && m_image->GetImage()) {
        width = m_image->GetWidth();
        height = m_image->GetHeight();
        return;
    }
    width = m_width;
    height = m_height;
}

CMwLaneParam* CMwAnalyse::Lane(int n) const
{
    // The test for n < 1 comes first because a negative n would turn into a huge size_t. With 3
    // lanes, 1 to 3 are valid and Lane(3) is lanes[2].
    if (n < 1 || size_t(n) > lanes.size())
        return nullptr;
    return lanes[size_t(n - 1)].get();
}

bool CMwAnalyse::SelectLane(int n)
{
    // A number without a lane leaves the current lane as it was.
    CMwLaneParam* lane = Lane(n);
    if (!lane)
        return false;
    current = lane;
    return true;
}

QString CMwAnalyse::GetLaneName(int n) const
{
    // Zero and negative numbers get a fixed text. A lane without a name, or a number past the last
    // lane, gets letters made from the number, so the result doesn't tell whether the lane exists.
    if (n <= 0)
        return LoadText(169);
    const CMwLaneParam* lane = Lane(n);
    if (!lane || lane->name.isEmpty())
        return ColumnLetters(n);
    return lane->name;
}

void CMwAnalyse::DeleteAllLanes()
{
    lanes.clear();
    // The pointer led into the vector just emptied and must not outlive it.
    current = nullptr;
}

void CMwAnalyse::SaveBandPositions()
{
    for (auto& lane : lanes) {
        // There is one saved copy for each lane, so a second save overwrites the first and
        // RestoreBandPositions goes back one level only.
        lane->savedBandPositions = lane->bandPositions;
        current = lane.get();
    }
}

void CMwAnalyse::RestoreBandPositions()
{
    for (auto& lane : lanes) {
        // Only the positions come back. The band values stay as they are until ComputeLaneValues
        // runs for the lane.
        lane->bandPositions = lane->savedBandPositions;
        current = lane.get();
    }
}

bool CMwAnalyse::IsLaneStraight(int n) const
{
    const CMwLaneParam* lane = Lane(n);
    if (!lane)
        return true;
    // A straight lane has borders that keep one coordinate: y when the lanes run horizontally, x
    // when they run vertically. Each border is compared with its own first point, and an empty
    // border passes because its loop never runs.
    const bool h = frame.horizontal != 0;
    for (const auto* border : {&lane->firstBorder, &lane->secondBorder})
        for (const MwPoint& p : *border)
            if ((h ? p.y : p.x) != (h ? border->front().y : border->front().x))
                return false;
    return true;
}

std::vector<MwPoint> CMwAnalyse::GetLaneRegion(int n) const
{
    std::vector<MwPoint> points;
    if (const CMwLaneParam* lane = Lane(n)) {
        points = lane->firstBorder;
        points.insert(points.end(), lane->secondBorder.rbegin(), lane->secondBorder.rend());
    }
    return points;
}

bool CMwAnalyse::IsPaneLane(int n)
{
    // The question also tidies the list: lane numbers that no longer exist are removed for good
    // before the search. With 4 lanes a list of 2 and 5 becomes just 2.
    auto& list = detection.paneLanes;
    list.erase(std::remove_if(list.begin(), list.end(), [&](uint16_t v) { return v < 1 || v > lanes.size(); }),
               list.end());
    return std::find(list.begin(), list.end(), uint16_t(n)) != list.end();
}

void CMwAnalyse::ResetLaneFrame()
{
    int w = 0, h = 0;
    GetImageSize(w, h);
    frame.SetBounds(w, h);
    frame.SetRect({10, 10, 250, 200});
    frame.laneCount = 5;
    frame.laneGap = 2;
    frame.horizontal = 0;
    frame.slantX = frame.slantY = 0;
    frame.freeForm = 0;
    // Building the lanes comes last because it works from the rectangle, count, gap, direction and
    // slant set above.
    frame.BuildLanes(*this, true, false);
}

int CMwAnalyse::LaneLength() const { return frame.horizontal ? frame.rect.Width() : frame.rect.Height(); }

int CMwAnalyse::FrameOrigin() const { return frame.horizontal ? frame.rect.left : frame.rect.top; }

void CMwAnalyse::ComputeLaneValues()
{
    CMwLaneParam* lane = current;
    if (!lane)
        return;
    // The old values go first, so each early return below leaves the lane with no values instead
    // of outdated ones.
    lane->bandValues.clear();
    // Band positions are offsets from the frame's near edge, while the Rf lines lie in image
    // coordinates. In a frame starting at 10, a band at 40 is looked up at 50.
    if (!molecularWeightsOn) {
        for (uint16_t p : lane->bandPositions)
            lane->bandValues.push_back(rf.RfValueAt(double(p) + FrameOrigin()));
        return;
    }
    if (int(lanes.size()) < marker.markerLane || marker.values.empty())
        return;
    CalibrationPoints pts;
    marker.CollectCalibrationPoints(Lane(marker.markerLane), pts);
    // With fewer than 4 calibration points no values are given, and the lane stays empty.
    if (pts.Count() < 4)
        return;
    // Unlike the Rf branch, the calibration takes the band position as an offset within the lane
    // length, so the frame's origin is not added.
    const int length = LaneLength();
    for (uint16_t p : lane->bandPositions)
        lane->bandValues.push_back(CMwMarkerParam::CalibratedValueAt(p, length, pts));
    // The marker lane gets its correction after the calibration, once its values are in the list.
    if (lane == Lane(marker.markerLane))
        marker.CorrectMarkerLaneValues(*lane);
}

void CMwAnalyse::UpdateLaneProfiles()
{
    if (lanes.empty())
        return;
    // With molecular weights on, the marker lane is computed ahead of the other lanes and again in
    // its turn below. Without a valid marker lane nothing is recomputed.
    if (molecularWeightsOn) {
        CMwLaneParam* m = Lane(marker.markerLane);
        if (!m)
            return;
        if (!m->bandPositions.empty()) {
            current = m;
            ComputeLaneValues();
        }
    }
    for (auto& lane : lanes) {
        if (lane->bandPositions.empty())
            continue;
        current = lane.get();
        ComputeLaneValues();
    }
}

bool CMwAnalyse::IsLightBackground()
{
    // A polarity set by hand is returned as it stands. Otherwise the test runs once and its answer
    // is kept until lightComputed is cleared.
    if (!lightAutomatic)
        return lightBackground != 0;
    if (!lightComputed) {
        CDib* image = m_image ? m_image : m_documentImage ? m_documentImage() : nullptr;
        CBaseDib* dib = image ? image->GetImage() : nullptr;
        // No bitmap, an empty one or an inverted one gives 0 without looking at the corners, and
        // that answer is kept like a tested one.
        if (!dib || dib->IsEmpty() || dib->IsInverted()) {
            lightBackground = 0;
        } else {
            // The gel's ground is judged on the gel as it was before its
            // background was taken off (the image kept for the subtraction):
            // the subtracted image, as a reopened analysis holds it, has
            // lost the ground the test reads in the corners.
            CBaseDib* judged = dib;
            // The kept image stands in only when its size equals that of the present one, so an
            // image kept from another state of the gel isn't judged.
            CBaseDib* kept = background.keptImage ? background.keptImage->GetImage() : nullptr;
            if (kept && !kept->IsEmpty() && kept->GetWidth() == dib->GetWidth() &&
                kept->GetHeight() == dib->GetHeight()) {
                // The kept image takes over the polarity mode and level of the present one, so
                // both would be judged under the same settings. This changes the kept image
                // itself.
                uint8_t mode = 0;
                float level = 0.1f;
                dib->GetPolarity(mode, level);
                kept->SetPolarity(mode, level);
                judged = kept;
            }
            lightBackground = judged->DetectPolarityFromCorners() ? 1 : 0;
        }
        lightComputed = 1;
    }
    return lightBackground != 0;
}

void CMwAnalyse::SetDocumentImage(std::function<CDib*()> current)
{
    // The first source given stays; later calls and an empty function are ignored.
    if (m_documentImage || !current)
        return;
    m_documentImage = std::move(current);
    // With an image of its own the record found its polarity there, so the answer remains valid.
    if (!m_image)
        lightComputed = 0;
}

void CMwAnalyse::SetBackgroundPolarity(int value, int automatic)
{
    // The value lasts only when automatic is 0; otherwise the next test in IsLightBackground
    // overwrites it.
    lightBackground = value;
    lightAutomatic = automatic;
    lightComputed = 0;
}

void CMwAnalyse::SetPickMode(uint8_t flag)
{
    // Leaving pick mode also hides the profile cursor, while entering it leaves the cursor as it
    // was.
    pickMode = flag;
    if (!flag)
        detection.cursorShown = 0;
}


int CMwAnalyse::ImageFullScale() const
{
    if (m_image && m_image->GetImage())
        return m_image->GetFullScale();
    // Without an image the top of the 16-bit range is assumed, so stored levels are refused only
    // above 65535.
    return 65535;
}

namespace {

// Lane count of a stored lane list; a count larger than the rest of the
// archive can hold is refused before anything is allocated.
int32_t LaneCount(CArchive& ar, size_t count)
{
    // When storing, the given count is written; when loading, it is replaced by the stored one. A
    // negative count gets through, and the callers' loops then read no lanes.
    int32_t n = int32_t(count);
    ArchiveValue(ar, n);
    if (ar.IsLoading() && n > 0)
        ar.CheckCount(uint64_t(n), 30);
    return n;
}

} // namespace

void CMwAnalyse::Serialize(CArchive& ar)
{
    const bool st = ar.IsStoring();
    int32_t version = 2;
    ArchiveValue(ar, version);
    ArchiveValue(ar, group);
    ArchiveValue(ar, step);
    ArchiveValue(ar, molecularWeightsOn);
    frame.Serialize(ar);
    const int32_t n = LaneCount(ar, lanes.size());
    if (st) {
        for (auto& lane : lanes)
            lane->SerializeLane(ar, false);
    } else {
        DeleteAllLanes();
        for (int32_t i = 0; i < n; ++i) {
            auto lane = std::make_unique<CMwLaneParam>();
            lane->SerializeLane(ar, false);
            // The pointer remains valid after the move, since only the ownership goes into the
            // vector and the lane stays where it is on the heap.
            current = lane.get();
            lanes.push_back(std::move(lane));
        }
        // Lanes reaching beyond the frame along the lanes extend it.
        const MwRect all = CMwDetectParam::GetLanesRect(*this);
        // Only the far edge moves, and only outwards: a vertical frame ending at 200 with a lane
        // reaching 230 ends at 230.
        if (frame.horizontal)
            frame.rect.right = std::max(frame.rect.right, all.right);
        else
            frame.rect.bottom = std::max(frame.rect.bottom, all.bottom);
        // The check follows the extension, so lanes that reach past the image are refused together
        // with the frame.
        CheckStoredFrame();
    }
    zoom.Serialize(ar);
    detection.Serialize(ar);
    marker.Serialize(ar);
    rf.Serialize(ar);
    smiling.Serialize(ar);
    if (!st)
        smiling.DropIfOutside(frame.rect);
    migration.Serialize(ar);
    // These entries are indexes from 0, unlike the lane numbers elsewhere: with 5 lanes, 0 to 4
    // are valid. One bad entry discards the list, and the loop must stop there because clearing it
    // ends its iterators.
    if (!st)
        for (uint16_t m : migration.markerLanes)
            if (m >= lanes.size()) {
                migration.markerLanes.clear();
                break;
            }
    results.Serialize(ar);
    firstMatching.Serialize(ar);
    secondMatching.Serialize(ar);
    background.SerializeData(ar, false);
    separation.Serialize(ar);
    reference.Serialize(ar);
    calibration.Serialize(ar);
    // The finding is stored with the analysis, so a reopened one keeps its polarity without a new
    // test.
    ArchiveValue(ar, lightComputed);
    ArchiveValue(ar, lightBackground);
    ArchiveValue(ar, lightAutomatic);
}

void CMwAnalyse::CheckStoredFrame() const
{
    const MwRect& r = frame.rect;
    bool fits = r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom;
    // Band positions are 16-bit offsets from the frame's near edge.
    fits = fits && (frame.horizontal ? int64_t(r.right) - r.left : int64_t(r.bottom) - r.top) <= kMaxLaneLength;
    int w = 0, h = 0;
    GetImageSize(w, h);
    // While the image size is unknown only the order of the edges, their sign and the lane length
    // are checked.
    if (w > 0 && h > 0)
        fits = fits && r.right <= w && r.bottom <= h;
    if (!fits)
        throw CArchiveException(CArchiveException::badIndex);
}

int CMwAnalyse::SerializeParameters(CArchive& ar)
{
    const bool st = ar.IsStoring();
    try {
        int32_t version = 2;
        ArchiveValue(ar, version);
        frame.Serialize(ar);
        int w = 0, h = 0;
        GetImageSize(w, h);
        // A template made on a larger image doesn't fit here. The default frame is put in place
        // and reading stops before any lane is replaced.
        if (!st && (frame.rect.left < 0 || frame.rect.top < 0 || frame.rect.right > w || frame.rect.bottom > h)) {
            ResetLaneFrame();
            return 0;
        }
        const int32_t n = LaneCount(ar, lanes.size());
        const int fullScale = ImageFullScale();
        if (st) {
            for (auto& lane : lanes)
                lane->SerializeLane(ar, true);
        } else {
            DeleteAllLanes();
            for (int32_t i = 0; i < n; ++i) {
                auto lane = std::make_unique<CMwLaneParam>();
                lane->SerializeLane(ar, true);
                // A level above the image's full scale can't occur in it: 3000 from a 16-bit gel
                // becomes 0 on an 8-bit one.
                if (lane->backgroundLevel > fullScale)
                    lane->backgroundLevel = 0;
                current = lane.get();
                lanes.push_back(std::move(lane));
            }
            const MwRect all = CMwDetectParam::GetLanesRect(*this);
            if (!lanes.empty() && (all.right > w || all.bottom > h))
                return 0;
        }
        parametersRead = 1;
        // Group and step pass through copies, so reading a template doesn't switch the step shown;
        // RunTemplate takes them over. When storing, the copies first receive the present values.
        templateGroup = group;
        templateStep = step;
        ArchiveValue(ar, templateGroup);
        ArchiveValue(ar, templateStep);
        ArchiveValue(ar, molecularWeightsOn);
        zoom.Serialize(ar);
        detection.Serialize(ar);
        marker.Serialize(ar);
        rf.Serialize(ar);
        smiling.Serialize(ar);
        if (!st)
            smiling.DropIfOutside(frame.rect);
        migration.Serialize(ar);
        results.Serialize(ar);
        firstMatching.Serialize(ar);
        secondMatching.Serialize(ar);
        background.SerializeData(ar, true);
        if (!st) {
            // A template brings settings and not a treated image, so its valleys start as not
            // applied.
            for (auto* list : {&background.valleys, &background.linears})
                for (CNoiseValley& v : *list)
                    v.applied = 0;
            // Levels beyond the image's full scale can't be used, so both valley lists are rebuilt
            // for the present number of lanes.
            if (background.method != 1 && background.HighestValleyLevel() > fullScale) {
                background.subtracted = 0;
                background.CreateValleys(int(lanes.size()));
                background.CreateValleys2(int(lanes.size()));
            }
        }
        separation.Serialize(ar);
        reference.Serialize(ar);
        calibration.Serialize(ar);
        // Version 1 has no image name. The present name is assigned first, so storing writes it,
        // while loading replaces it with the one in the file.
        if (version > 1) {
            templateImageName = imageFileName.toLower();
            ArchiveValue(ar, templateImageName);
        }
        return 1;
    } catch (const CException&) {
        // Archive errors end here as 0. Whatever was read before the error remains in the record.
        return 0;
    }
}

bool CMwAnalyse::ReadTemplate()
{
    if (workingFolder.isEmpty())
        return false;
    const QString path = QDir(workingFolder).filePath(templateName);
    if (!QFileInfo::exists(path))
        return false;
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    CArchive ar(&file, CArchive::load, 4096);
    return SerializeParameters(ar) != 0;
}

bool CMwAnalyse::WriteTemplate()
{
    if (workingFolder.isEmpty())
        return false;
    int result = 0;
    const bool saved = SaveFileSafely(QDir(workingFolder).filePath(templateName), [&](CFile& file) {
        CArchive ar(&file, CArchive::store, 4096);
        result = SerializeParameters(ar);
        // SerializeParameters reports failure by its result, so it is turned into an exception to
        // end the save from inside the callback.
        if (!result)
            throw CArchiveException(CArchiveException::genericException);
        // Closing here writes out the buffer while an error can still reach SaveFileSafely.
        ar.Close();
    });
    return saved && result;
}

void CMwAnalyse::InitAnalysis(bool force, int32_t& loaded)
{
    int w = 0, h = 0;
    GetImageSize(w, h);
    // The template is read when nothing is loaded yet or when force asks for it; otherwise the
    // loaded record stays and only its bounds are set.
    if (!(loaded && !force)) {
        if (!ReadTemplate()) {
            ResetLaneFrame();
            return;
        }
        loaded = 1;
        frame.SetBounds(w, h);
        // A template from another image still gives its frame and settings, but everything tied to
        // particular lanes, bands or spots of that image is dropped. Both names are lower case, so
        // case doesn't count.
        if (templateImageName != imageFileName.toLower()) {
            detection.paneLanes.clear();
            separation.SetDefaults();
            separation.lane = 1;
            separation.tableLanes.clear();
            reference.referenceLanes.clear();
            reference.referenceLane = 1;
            calibration.referenceLane = 1;
            calibration.rawValues.clear();
            calibration.assignmentLanes.clear();
            calibration.assignmentSpots.clear();
            calibration.assignmentValues.clear();
            calibration.referenceLanes.clear();
            for (auto& lane : lanes)
                lane->selectedBands.clear();
        }
    } else {
        frame.SetBounds(w, h);
    }
    // A frame shorter than 10 along the lanes is replaced by the default one: top 50 and bottom 58
    // give 8 and are reset.
    if (frame.horizontal ? frame.rect.Width() < 10 : frame.rect.Height() < 10)
        ResetLaneFrame();
}

void CMwAnalyse::RunTemplate(CDib& untreatedImage)
{
    if (!parametersRead)
        return;
    group = templateGroup;
    step = templateStep;
    // The smiling correction comes before the detection, which works on the same image, and the
    // migration correction comes last, when the lanes have been detected.
    if (smiling.correctionApplied)
        smiling.Apply(*this, untreatedImage);
    detection.DetectMwLanes(untreatedImage, *this, true);
    if (!migration.correctionUndone && !migration.markerLanes.empty()) {
        // If the correction can't be made, it is marked as undone and cleared, so the record
        // doesn't claim one that never took place.
        if (!migration.Apply(*this, untreatedImage)) {
            migration.correctionUndone = 1;
            migration.Clear();
        }
    }
}

} // namespace lanix
