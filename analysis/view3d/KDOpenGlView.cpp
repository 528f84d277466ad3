/*
 * Turns the lanes of an analysis into drawable scenes (bars, a coloured relief or profile ribbons)
 * and into a worksheet of profile numbers. SetDocument, SetFamily and SetChartQuantity store state
 * and end in SceneChanged; BuildScene reads that state, collects plain lane data and passes it to
 * the view3d builders. Drawable comes first in BuildScene's branches and in FillWorksheet, because
 * LaneRect and LaneLabel use the analysis without testing it. A lane has two numbers here: its
 * index in the analysis, which finds its data, and its position among the drawn lanes, which picks
 * its colour or worksheet column.
 */
#include "analysis/view3d/KDOpenGlView.h"

#include "acquisition/hardware/sheet/MiniExcel.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/view3d/LaneScene.h"
#include "analysis/workspace/Analyse.h"
#include "platform/core/File.h"
#include "platform/gdi/SystemTables.h"

#include <QFile>
#include <QRect>

namespace lanix {

IMPLEMENT_DYNCREATE(CKDOpenGlView, CReliefView)

CKDOpenGlView::CKDOpenGlView() : CReliefView(1.5f) {}

CKDOpenGlView::~CKDOpenGlView() = default;

// Both pointers are kept, not copied, so they must outlive their use here or be replaced by
// another call. The polarity is worked out once per call and stays in m_light until the next one.
void CKDOpenGlView::SetDocument(CAnalyse* analyse, CDib* image)
{
    m_pAnalyse = analyse;
    m_pImage = image;
    CBaseDib* source = image ? image->GetImage() : nullptr;
    // The lanes' own polarity where the analysis has lanes, else the same
    // corner rule on the image, which leaves the image's display as it is.
    const auto byCorners = [source] {
        // Gives 1 only for a loaded image that is not inverted yet and whose corners call for it;
        // a missing, empty or already inverted image gives 0.
        return source && !source->IsEmpty() && !source->IsInverted() && source->DetectPolarityFromCorners() ? 1 : 0;
    };
    if (analyse && analyse->type != CAnalyse::None) {
        // An optical-density analysis is asked through its own od object and a colony count has no
        // lanes to ask; the remaining types use mw. If the chosen pointer is null, the corner rule
        // decides.
        CMwAnalyse* lanes = analyse->type == CAnalyse::OpticalDensity ? static_cast<CMwAnalyse*>(analyse->od.get())
                            : analyse->type == CAnalyse::Colonies     ? nullptr
                                                                      : analyse->mw.get();
        if (lanes)
            m_light = lanes->IsLightBackground() ? 1 : 0;
        else if (analyse->type == CAnalyse::Colonies && analyse->colonies)
            m_light = analyse->colonies->IsInvertedImage() ? 1 : 0;   // the count's own test
        else
            m_light = byCorners();
        // The starting attitude is set for the lane analyses only; a grid (odMode 2), a colony
        // count or no analysis keeps the present rotation. The two turns do not commute, so the
        // order of the factors matters.
        const bool grid = analyse->type == CAnalyse::OpticalDensity && analyse->odMode == 2;
        if (analyse->type == CAnalyse::MolecularWeight || (analyse->type == CAnalyse::OpticalDensity && !grid))
            m_trackball.SetRotation(CGLTrackball::AxisRotation(-40, {1, 0, 0}) *
                                    CGLTrackball::AxisRotation(75, {0, 1, 0}));
    } else {
        m_light = byCorners();
    }
    SceneChanged();
}

void CKDOpenGlView::GetGreyRange(int& low, int& high) const
{
    // The range of the image itself, 0 to 255 without one. Unlike FullScale it takes no account of
    // the owner's display maximum.
    low = 0;
    high = m_pImage ? m_pImage->GetFullScale() : 255;
}

void CKDOpenGlView::SetChartQuantity(uint8_t quantity)
{
    m_quantity = quantity;
    SceneChanged();
}

void CKDOpenGlView::SetFamily(uint8_t family)
{
    m_family = family;
    SceneChanged();
}

bool CKDOpenGlView::Drawable(bool needsPixels) const
{
    // The lanes and their frame are read from mw for both analysis types, so it is needed for
    // optical density too.
    if (!m_pAnalyse || !m_pAnalyse->mw)
        return false;
    if (m_pAnalyse->type == CAnalyse::MolecularWeight)
        return !needsPixels || m_pImage;
    // With odMode 2 the bar charts can still be drawn, even without an image, but the relief, the
    // ribbons and the worksheet cannot.
    if (m_pAnalyse->type == CAnalyse::OpticalDensity)
        return !(needsPixels && m_pAnalyse->odMode == 2) && (!needsPixels || m_pImage);
    return false;
}

// True also without an analysis. Profiles, relief strips and ribbon widths all take their
// direction from here, so they stay in step.
bool CKDOpenGlView::LaneFlag() const
{
    // Vertical lanes: each lane's profile runs across its columns.
    return !(m_pAnalyse && m_pAnalyse->mw && m_pAnalyse->mw->frame.horizontal);
}

// Indexes come in ascending order; without a selection function each lane is drawn.
std::vector<int> CKDOpenGlView::DrawnLanes() const
{
    std::vector<int> drawn;
    if (!m_pAnalyse || !m_pAnalyse->mw)
        return drawn;
    for (int i = 0; i < int(m_pAnalyse->mw->lanes.size()); ++i)
        if (!m_selected || m_selected(i))
            drawn.push_back(i);
    return drawn;
}

// The bounding box of both borders, with inclusive corners: left 10 and right 29 make a width of
// 20. The lane index must be valid.
QRect CKDOpenGlView::LaneRect(int lane) const
{
    const CMwLaneParam& p = *m_pAnalyse->mw->lanes[size_t(lane)];
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const auto* border : {&p.firstBorder, &p.secondBorder})
        for (const MwPoint& pt : *border) {
            left = std::min(left, pt.x), right = std::max(right, pt.x);
            top = std::min(top, pt.y), bottom = std::max(bottom, pt.y);
        }
    // The start values are still crossed only when neither border has a point.
    if (left > right)
        return QRect();
    // Inside the image.
    const int w = m_pImage ? m_pImage->GetWidth() : 0, h = m_pImage ? m_pImage->GetHeight() : 0;
    // In an image 100 wide, -5 becomes 0 and 120 becomes 99. Without an image all sides become 0,
    // which is a rectangle of one pixel and not an empty one, so callers have to test the image
    // themselves.
    left = std::clamp(left, 0, std::max(w - 1, 0)), right = std::clamp(right, 0, std::max(w - 1, 0));
    top = std::clamp(top, 0, std::max(h - 1, 0)), bottom = std::clamp(bottom, 0, std::max(h - 1, 0));
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// One mean per column for vertical lanes, one per row otherwise, in the image's own values without
// regard to polarity. The result is empty without an image or borders or when the pixels cannot be
// opened; the ribbon is then skipped and the worksheet column holds its label only.
std::vector<int32_t> CKDOpenGlView::LaneProfile(int lane) const
{
    const QRect r = LaneRect(lane);
    if (r.isEmpty() || !m_pImage)
        return {};
    CDibOpen pixels(m_pImage, false);
    if (!pixels.Open())
        return {};
    std::vector<int32_t> profile;
    if (LaneFlag()) {
        profile.resize(size_t(r.width()));
        pixels.ColumnMeans(r.left(), r.top(), r.right(), r.bottom(), profile.data());
    } else {
        profile.resize(size_t(r.height()));
        pixels.RowMeans(r.left(), r.top(), r.right(), r.bottom(), profile.data());
    }
    pixels.Close();
    return profile;
}

// Lane indexes start at 0 but names are asked for from 1, so lane 0 takes name 1.
std::string CKDOpenGlView::LaneLabel(int lane) const
{
    return (LoadText(179) + QLatin1Char(' ') + m_pAnalyse->mw->GetLaneName(lane + 1)).toStdString();
}

// The owner's maximum replaces the full scale only for images deeper than 8 bits, and never goes
// below 255: for 65535, an answer of 4095 gives 4095, 100 gives 255 and -1 leaves 65535.
int CKDOpenGlView::FullScale() const
{
    int full = m_pImage ? m_pImage->GetFullScale() : 255;
    if (full >= 256 && m_displayHigh) {
        const int high = m_displayHigh();
        if (high >= 0)
            full = high < 256 ? 255 : high;
    }
    return full;
}

void CKDOpenGlView::BuildScene(CGLDisplayList& scene)
{
    const std::vector<int> drawn = DrawnLanes();
    if (m_family == kBarCharts) {
        if (!Drawable(false))
            return;
        std::vector<view3d::LaneBars> lanes;
        for (size_t k = 0; k < drawn.size(); ++k) {
            const CMwLaneParam& p = *m_pAnalyse->mw->lanes[size_t(drawn[k])];
            // The colour follows the position k, so deselecting a lane shifts the colours of those
            // after it.
            view3d::LaneBars bars{LaneLabel(drawn[k]), view3d::LaneColour(int(k)), {}};
            if (m_quantity == 1)
                bars.values = p.spotQuantities;
            else
                for (uint32_t v : m_quantity == 2 ? p.spotMaxima : p.spotVolumes)
                    bars.values.push_back(double(v));
            lanes.push_back(std::move(bars));
        }
        static constexpr uint32_t kTitles[] = {225, 228, 227};
        view3d::BuildBarChart(scene, lanes, m_quantity, LoadText(kTitles[std::min<int>(m_quantity, 2)]).toStdString());
    } else if (m_family == kLaneProfiles) {
        if (!Drawable(true))
            return;
        std::vector<view3d::LaneRibbon> lanes;
        for (size_t k = 0; k < drawn.size(); ++k)
            lanes.push_back({LaneLabel(drawn[k]), view3d::LaneColour(int(k)), LaneProfile(drawn[k])});
        view3d::BuildLaneProfiles(scene, lanes, FullScale(), m_light != 0, LaneFlag());
    } else {
        if (!Drawable(true))
            return;
        std::vector<view3d::LanePixels> lanes;
        // Opened once for all the lanes; each return after a successful Open has to come after the
        // Close below.
        CDibOpen pixels(m_pImage, false);
        if (!pixels.Open())
            return;
        for (int lane : drawn) {
            const QRect r = LaneRect(lane);
            if (r.isEmpty())
                continue;
            view3d::LanePixels lp;
            // Strips run across the lane: rows for vertical lanes, columns
            // (read as rows of a turned picture) otherwise.
            const bool rows = LaneFlag();
            // A horizontal lane 200 wide and 30 high becomes 200 strips of 30 values each.
            lp.width = rows ? r.width() : r.height();
            lp.height = rows ? r.height() : r.width();
            lp.values.resize(size_t(lp.width) * size_t(lp.height));
            for (int i = 0; i < lp.height; ++i) {
                int32_t* out = &lp.values[size_t(i) * size_t(lp.width)];
                if (rows)
                    pixels.GetRow(r.left(), r.top() + i, lp.width, out);
                else
                    pixels.GetColumn(r.left() + i, r.top(), lp.width, out);
            }
            lanes.push_back(std::move(lp));
        }
        pixels.Close();
        // A colour image's full scale is the whole 24-bit range on a light background.
        int full = FullScale();
        // On a light background heights are full - v, so a white pixel of 16777215 would fall
        // below zero with the smaller scale.
        if (full == 16777213 && m_light != 0)
            full = 16777215;
        view3d::BuildColourScale(scene, m_table, full);
        view3d::BuildLaneRelief(scene, lanes, m_table, full, m_light != 0, m_zoom);
    }
}

RECT CKDOpenGlView::CaptureRect() const
{
    CRect view;
    GetWindowRect(&view);
    return oz::view3d::CaptureRectInset(view, GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CXFRAME),
                                        GetSystemMetrics(SM_CYFRAME));
}

bool CKDOpenGlView::FillWorksheet(miniexcel::excelSheet& sheet)
{
    if (!Drawable(true))
        return false;
    const std::vector<int> drawn = DrawnLanes();
    // Lanes and values past the sheet's limits are left out and the result is still true. Row 0
    // holds the label, so profile value 0 goes to row 1.
    for (size_t column = 0; column < drawn.size() && column < miniexcel::excelSheet::maxColumns; ++column) {
        miniexcel::excelValue& head = sheet.Cell(0, uint32_t(column));
        head.SetText(LaneLabel(drawn[column]));
        head.SetAlignment(2);
        head.SetBorder(120);
        const std::vector<int32_t> profile = LaneProfile(drawn[column]);
        for (size_t row = 0; row < profile.size() && row + 1 < miniexcel::excelSheet::maxRows; ++row) {
            miniexcel::excelValue& cell = sheet.Cell(uint32_t(row + 1), uint32_t(column));
            cell.SetNumber(profile[row]);
            cell.SetAlignment(3);
            cell.SetBorder(120);
        }
    }
    return true;
}

BOOL CKDOpenGlView::ExportValues(const QString& path)
{
    miniexcel::excelSheet sheet;
    if (!FillWorksheet(sheet))
        return FALSE;
    // Through a temporary file: a failed write leaves no partial file.
    return sheet.Save(path) ? TRUE : FALSE;
}

} // namespace lanix
