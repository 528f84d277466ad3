// The molecular-weight analysis's report in the result pane (the lane
// profiles, the marker calibration, the dendrogram and the band matrix, the
// optical-density calibration), its result grid, and the lanes turned for
// profiles shown across the lanes' own orientation.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwPens.h"

#include "analysis/app/Util.h"
#include "analysis/od_colony/OdCalibration.h"
#include "analysis/od_colony/SpotSeparation.h"
#include "analysis/tools/GridModel.h"

#include "acquisition/image/DibOpen.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/gdi/Dc.h"

#include <QDir>

#include <algorithm>
#include <memory>

namespace lanix {

namespace {

const QString kProfileScratch = QStringLiteral("ANA_MW_PROFILE.tmp");

// A report drawing's frame: the given font selected and its metrics kept in
// the analysis, pen 1 and the null brush; at the end the font that was
// selected before, the black pen and the white brush.
class ReportScope
{
public:
    ReportScope(CDC* dc, CMwAnalyse& analysis, CFont& font) : m_dc(dc)
    {
        m_oldFont = dc->SelectObject(&font);
        dc->GetTextMetrics(&analysis.textMetrics);
        dc->SelectObject(&pens[1]);
        dc->SelectStockObject(NULL_BRUSH);
    }
    ~ReportScope()
    {
        if (m_oldFont)
            m_dc->SelectObject(m_oldFont);
        m_dc->SelectStockObject(BLACK_PEN);
        m_dc->SelectStockObject(WHITE_BRUSH);
    }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

    MwPens pens;

private:
    CDC* m_dc;
    CFont* m_oldFont = nullptr;
};

MwPoint Swapped(const MwPoint& p) { return MwPoint{p.y, p.x}; }

SIZE Larger(SIZE a, MwPoint b) { return SIZE{std::max<int32_t>(a.cx, b.x), std::max<int32_t>(a.cy, b.y)}; }

} // namespace

QString CMwAnalyse::ProfileScratchPath() const
{
    return workingFolder.isEmpty() ? CUtil::BuildWorkingPath(kProfileScratch)
                                   : QDir(workingFolder).filePath(kProfileScratch);
}

void CMwAnalyse::TransposeLanes()
{
    const MwRect r = frame.rect;
    frame.rect = MwRect{std::min(r.top, r.bottom), std::min(r.left, r.right), std::max(r.top, r.bottom),
                        std::max(r.left, r.right)};
    for (auto& lane : lanes) {
        for (MwPoint& p : lane->firstBorder)
            p = Swapped(p);
        for (MwPoint& p : lane->secondBorder)
            p = Swapped(p);
    }
}

int CMwAnalyse::SaveLaneBorders()
{
    try {
        CFile file;
        if (!file.Open(ProfileScratchPath(), CFile::modeCreate | CFile::modeWrite))
            return 0;
        CArchive ar(&file, CArchive::store, 4096);
        frame.Serialize(ar);
        ar << int32_t(lanes.size());
        for (auto& lane : lanes)
            lane->SerializeLane(ar, true);
        ar.Close();
        return 1;
    } catch (const CException&) {
        return 0;
    }
}

int CMwAnalyse::RestoreLaneBorders()
{
    try {
        CFile file;
        if (!file.Open(ProfileScratchPath(), CFile::modeRead))
            return 0;
        CArchive ar(&file, CArchive::load, 4096);
        // The frame read goes to a copy first: a file cut short leaves the
        // analysis as it was.
        CKDMwRectTracker savedFrame;
        savedFrame.Serialize(ar);
        int32_t n = 0;
        ar >> n;
        std::vector<CMwLaneParam> read;
        for (int32_t i = 0; i < n && size_t(i) < lanes.size(); ++i) {
            read.emplace_back();
            read.back().SerializeLane(ar, true);
        }
        // The file belongs to this image (its bounds, either way round) and
        // every place in it lies near the image: a damaged file is left
        // unread rather than put places on the lanes that no drawing or sum
        // can take.
        const bool sameImage = (savedFrame.boundsWidth == frame.boundsWidth
                                && savedFrame.boundsHeight == frame.boundsHeight)
            || (savedFrame.boundsWidth == frame.boundsHeight && savedFrame.boundsHeight == frame.boundsWidth);
        const int64_t reach = 2 * int64_t(std::max({savedFrame.boundsWidth, savedFrame.boundsHeight, int32_t(1)}));
        auto near = [reach](int64_t v) { return v >= -reach && v <= reach; };
        auto nearPoint = [&](const MwPoint& p) { return near(p.x) && near(p.y); };
        bool placesNear = near(savedFrame.rect.left) && near(savedFrame.rect.top) && near(savedFrame.rect.right)
            && near(savedFrame.rect.bottom);
        for (const CMwLaneParam& lane : read) {
            for (const MwPoint& p : lane.firstBorder)
                placesNear = placesNear && nearPoint(p);
            for (const MwPoint& p : lane.secondBorder)
                placesNear = placesNear && nearPoint(p);
        }
        if (!sameImage || !placesNear)
            return 0;
        frame.boundsWidth = savedFrame.boundsWidth;
        frame.boundsHeight = savedFrame.boundsHeight;
        frame.rect = savedFrame.rect;
        frame.slantX = savedFrame.slantX;
        frame.slantY = savedFrame.slantY;
        frame.zoomX = savedFrame.zoomX;
        frame.zoomY = savedFrame.zoomY;
        frame.laneCount = savedFrame.laneCount;
        frame.laneGap = savedFrame.laneGap;
        frame.horizontal = savedFrame.horizontal;
        for (size_t i = 0; i < read.size(); ++i) {
            CMwLaneParam& lane = *lanes[i];
            for (size_t k = 0; k < lane.firstBorder.size() && k < read[i].firstBorder.size(); ++k)
                lane.firstBorder[k] = read[i].firstBorder[k];
            for (size_t k = 0; k < lane.secondBorder.size() && k < read[i].secondBorder.size(); ++k)
                lane.secondBorder[k] = read[i].secondBorder[k];
        }
        return 1;
    } catch (const CException&) {
        return 0;
    }
}

bool CMwAnalyse::ReportIsBandMatrix() const
{
    return group == 2 && ((step == 2 && firstMatching.view == 0) || (step == 3 && secondMatching.view == 0));
}

namespace {

// The image as displayed, opened for the profile pane to read its lanes'
// profiles from (an unopened reader reads nothing, and the pane would show
// the detection's profile, which starts at the image's top, not the lane's).
std::unique_ptr<CDibOpen> OpenedAsDisplayed(CDib* source)
{
    if (!source)
        return nullptr;
    auto pixels = std::make_unique<CDibOpen>(source, true);
    pixels->Open();
    return pixels;
}

} // namespace

SIZE CMwAnalyse::DrawReport(CDC* dc, POINT origin)
{
    SIZE size{1, 1};
    if (!dc)
        return size;
    CFont font;
    MakeMwLabelFont(font, 0);
    ReportScope scope(dc, *this, font);
    MwPens& pens = scope.pens;

    if (group == 1 && step == 2) {
        const uint8_t orientation = frame.horizontal;
        CMwLaneParam* keepCurrent = current;
        const bool turned = (detection.paneHorizontal != 0) != (orientation != 0) && SaveLaneBorders() == 1;
        CDib* source = m_image ? m_image : reportImage;
        if (turned) {
            TransposeLanes();
            source = turnedImage ? turnedImage() : nullptr;
            frame.horizontal = uint8_t(detection.paneHorizontal ? 1 : 0);
        }
        std::unique_ptr<CDibOpen> pixels = OpenedAsDisplayed(source);
        detection.paneRects.clear();
        MwPoint at{origin.x, origin.y};
        int previous = 0;
        for (size_t l = 0; l < lanes.size(); ++l) {
            const int g = int(l) + 1;
            current = lanes[l].get();
            // Only the pane's lanes get a sheet: another lane's would be left
            // under or over the sheet laid at the same place.
            if (!IsPaneLane(g))
                continue;
            const MwPoint extent = detection.DrawLaneProfileSheet(dc, *this, pixels.get(), g, false, at, textMetrics,
                                                                  &pens[6]);
            const int reached = detection.paneHorizontal ? extent.y : extent.x;
            const int d = reached - previous;
            previous = reached;
            if (detection.paneHorizontal) {
                at.y += d;
                size.cy += d;
                size.cx = extent.x;
            } else {
                at.x += d;
                size.cx += d + 2;
                size.cy = extent.y;
            }
            detection.paneRects.push_back(detection.currentPaneRect);
        }
        if (turned)
            RestoreLaneBorders();
        frame.horizontal = orientation;
        current = keepCurrent;
        detection.DrawPaneCursor(dc, *this, int(size.cx), int(size.cy));
    } else if (group == 1 && step == 3) {
        std::unique_ptr<CDibOpen> pixels = OpenedAsDisplayed(m_image ? m_image : reportImage);
        const MwPoint sheet = detection.DrawLaneProfileSheet(dc, *this, pixels.get(), 1, true,
                                                             MwPoint{origin.x, origin.y}, textMetrics, &pens[6]);
        size = Larger(size, sheet);
        size = Larger(size, marker.DrawCalibrationCurve(dc, *this, int(size.cx), int(size.cy), &pens[1], textMetrics));
        size = Larger(size, marker.DrawMarkerValues(dc, *this, origin.y, int(size.cy), &pens[12], &pens[11],
                                                    textMetrics));
    } else if (group == 2 && (step == 2 || step == 3)) {
        CMwDendroParam& block = step == 2 ? firstMatching : secondMatching;
        const MwPoint drawn = block.Draw(dc, *this, block.lanesBeside ? 20 : 50, 50, MwPoint{origin.x, origin.y},
                                         textMetrics, &pens[1], m_image ? m_image : reportImage,
                                         block.lanesBeside && !frame.horizontal && turnedImage ? turnedImage() : nullptr);
        if (drawn.x != 0 || drawn.y != 0)
            size = SIZE{drawn.x, drawn.y};
        if (step == 3)
            size.cy += 10;
    } else if (group == 3 && step == 4) {
        const int width = 425 + 15 * textMetrics.tmAveCharWidth + 12;
        const SIZE drawn = DrawGraph(calibration, dc, origin, width, textMetrics, &pens[8], &pens[7], &pens[13]);
        if (drawn.cx > 0 || drawn.cy > 0)
            size = drawn;
    }
    return size;
}

SIZE CMwAnalyse::FillResultGrid(CDC* dc, CGridModel& grid)
{
    CFont font;
    font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 36, QStringLiteral("Arial"));
    std::unique_ptr<ReportScope> scope;
    if (dc)
        scope = std::make_unique<ReportScope>(dc, *this, font);
    if (group == 2) {
        if (step == 1)
            results.FillResultTable(grid, *this);
        else if (step == 2)
            firstMatching.FillSimilarityGrid(grid, *this);
        else if (step == 3)
            secondMatching.FillSimilarityGrid(grid, *this);
    } else if (group == 3) {
        FillResultTable(separation, grid, *this);
    }
    return SIZE{1, 1};
}

} // namespace lanix
