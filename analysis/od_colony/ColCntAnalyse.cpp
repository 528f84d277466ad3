#include "analysis/od_colony/ColCntAnalyse.h"

#include "analysis/app/Util.h"
#include "analysis/tools/AnalyseAuditTrace.h"
#include "analysis/tools/AnalysisArchive.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/gdi/Region.h"
#include "platform/services/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace lanix {

namespace {

// A 32-bit window value stored as an int, or as a byte in version 1.
void IoWindow(CArchive& ar, int32_t& v, int version)
{
    if (version != 1) {
        ArchiveValue(ar, v);
        return;
    }
    uint8_t b = uint8_t(v);
    ArchiveValue(ar, b);
    v = b;
}

// The ten filter limits in the filter page's order: volume, area,
// perimeter, compacity, eccentricity; minimum then maximum.
constexpr int kLimitCount = 10;

bool IsMinimumLimit(int i) { return i % 2 == 0; }

double LimitAt(const ColonySummary& s, int i)
{
    switch (i) {
    case 0: return s.minVolume;
    case 1: return s.maxVolume;
    case 2: return s.minArea;
    case 3: return s.maxArea;
    case 4: return s.minPerimeter;
    case 5: return s.maxPerimeter;
    case 6: return s.minCompacity;
    case 7: return s.maxCompacity;
    case 8: return s.minEccentricity;
    default: return s.maxEccentricity;
    }
}

void CopyLimit(ColonySummary& to, const ColonySummary& from, int i)
{
    switch (i) {
    case 0: to.minVolume = from.minVolume; break;
    case 1: to.maxVolume = from.maxVolume; break;
    case 2: to.minArea = from.minArea; break;
    case 3: to.maxArea = from.maxArea; break;
    case 4: to.minPerimeter = from.minPerimeter; break;
    case 5: to.maxPerimeter = from.maxPerimeter; break;
    case 6: to.minCompacity = from.minCompacity; break;
    case 7: to.maxCompacity = from.maxCompacity; break;
    case 8: to.minEccentricity = from.minEccentricity; break;
    default: to.maxEccentricity = from.maxEccentricity; break;
    }
}

// Ratios compare as the filter reads them: in truncated thousandths.
int64_t Comparable(int i, double v) { return i >= 6 ? int64_t(v * 1000.0) : int64_t(v); }

} // namespace

void CColonyGridDisplayParam::Serialize(CArchive& ar)
{
    int32_t version = 1;
    ArchiveValue(ar, version);
    for (int32_t& f : flags)
        ArchiveValue(ar, f);
}

CColCntAnalyse::CColCntAnalyse() { SetGreyDepth(fullScale); }

CColCntAnalyse::~CColCntAnalyse()
{
    if (area.GetRect().Width() > 10 && !workingFolder.isEmpty())
        ReadWriteTemplateFile(QDir(workingFolder).filePath(TemplateName()), false);
}

int CColCntAnalyse::CurrentFullScale() const
{
    if (m_image && m_image->GetImage())
        return m_image->GetFullScale();
    return 255;
}

void CColCntAnalyse::SetImage(CDib* image, int width, int height)
{
    // The cut lines of a picture of another size lie elsewhere on this one.
    if (m_image && (width != m_width || height != m_height))
        cutPixels.clear();
    m_image = image;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    fullScale = CurrentFullScale();
    area.SetBounds(m_width, m_height);
    SetGreyDepth(fullScale);
}

void CColCntAnalyse::AttachImage(CDib* image, int width, int height)
{
    m_image = image;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    area.SetBounds(m_width, m_height);
}

// ---------------------------------------------------------------- detection

void CColCntAnalyse::SetGreyDepth(int scale)
{
    const ColonyWindows w = DefaultColonyWindows(scale);
    greenLow = w.greenLow;
    greenHigh = w.greenHigh;
    redLow = w.redLow;
    redHigh = w.redHigh;
    showNumbers = 0;
    area.Reset(CKDColonyRectTracker::Ellipse, false, RECT{10, 10, 400, 300});
}

void CColCntAnalyse::SetThresholds()
{
    greenList.RemoveAll();
    redList.RemoveAll();
    useGreenLow = greenLow;
    useGreenHigh = greenHigh;
    useRedLow = redLow;
    useRedHigh = redHigh;
}

bool CColCntAnalyse::CreateAreaRegion(CRgn& region, double zoomX, double zoomY, const RECT& view)
{
    if (area.shape == CKDColonyRectTracker::Polygon && area.polygon.empty()) {
        region.DeleteObject();
        busy = 0;
        return false;
    }
    if (zoomX == 1.0 && zoomY == 1.0 && CRect(view).IsRectEmpty())
        return area.CreateRegion(region);
    const QRect clip(view.left, view.top, view.right - view.left, view.bottom - view.top);
    region.DeleteObject();
    const CRect& r = area.GetRect();
    if (area.shape != CKDColonyRectTracker::Polygon) {
        const QRect v = CUtil::ImageToViewRect(QRect(r.left, r.top, r.Width(), r.Height()), zoomX, zoomY, clip);
        if (area.shape == CKDColonyRectTracker::Ellipse)
            region.CreateEllipticRgn(v.left(), v.top(), v.left() + v.width(), v.top() + v.height());
        else
            region.CreateRectRgn(v.left(), v.top(), v.left() + v.width(), v.top() + v.height());
        return true;
    }
    std::vector<POINT> mapped;
    mapped.reserve(area.polygon.size());
    for (const POINT& p : area.polygon) {
        const QPoint q = CUtil::ImageToViewPoint(QPoint(p.x, p.y), zoomX, zoomY, clip);
        mapped.push_back({q.x(), q.y()});
    }
    if (!region.CreatePolygonRgn(mapped.data(), int(mapped.size()), WINDING))
        region.CreateRectRgn(0, 0, 0, 0);
    return true;
}

void CColCntAnalyse::SubtractExclusions(CRgn& region) const { exclusions.SubtractFrom(region); }

void CColCntAnalyse::DetectBothColours(int32_t gl, int32_t gh, int32_t rl, int32_t rh)
{
    busy = 1;
    greenList.RemoveAll();
    redList.RemoveAll();
    useGreenLow = gl;
    useGreenHigh = gh;
    useRedLow = rl;
    useRedHigh = rh;
    if (WriteCutLines() && imageChanged)
        imageChanged();
    CRgn region;
    if (!CreateAreaRegion(region)) {
        busy = 0;
        return;
    }
    SubtractExclusions(region);
    DetectColonies(greenList, gl, gh, region);
    DetectColonies(redList, rl, rh, region);
    busy = 0;
}

void CColCntAnalyse::DetectColonies(CListColonie& list, double low, double high, const CRgn& region)
{
    if (m_image && m_image->GetImage())
        lanix::DetectColonies(*m_image, list, low, high, region);
}

void CColCntAnalyse::RestoreCountedPixels()
{
    const auto missing = [](const CListColonie& list) {
        return std::any_of(list.colonies.begin(), list.colonies.end(), [](const auto& c) { return c->runs.empty(); });
    };
    if (!m_image || !m_image->GetImage() || (!missing(greenList) && !missing(redList)))
        return;
    CRgn region;
    if (!CreateAreaRegion(region))
        return;
    SubtractExclusions(region);
    const auto restore = [&](CListColonie& list, int32_t low, int32_t high) {
        if (!missing(list))
            return;
        CListColonie found{list.classTag};
        DetectColonies(found, low, high, region);
        for (auto& c : list.colonies) {
            if (!c->runs.empty())
                continue;
            for (const auto& f : found.colonies)
                if (f->left == c->left && f->top == c->top && f->width == c->width && f->height == c->height &&
                    f->centreX == c->centreX && f->centreY == c->centreY && f->area == c->area) {
                    c->runs = f->runs;
                    break;
                }
        }
    };
    restore(greenList, useGreenLow, useGreenHigh);
    restore(redList, useRedLow, useRedHigh);
}

void CColCntAnalyse::ApplyFilters(int keep)
{
    oz::CWaitCursor wait;
    DetectBothColours(greenLow, greenHigh, redLow, redHigh);
    FilterColonies(keep ? RunLimits() : filterLimits, keep);
}

std::vector<POINT> CColCntAnalyse::CutLinePixels(int x0, int y0, int x1, int y1)
{
    const int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    std::vector<POINT> out;
    out.reserve(size_t(dx + dy + 1));
    int64_t e = dy - dx;
    int64_t x = x0, y = y0;
    for (int64_t step = 0; step <= dx + dy; ++step) {
        out.push_back({int32_t(x), int32_t(y)});
        if (e < 1) {
            x += sx;
            e += 2 * dy;
        } else {
            y += sy;
            e -= 2 * dx;
        }
    }
    return out;
}

int32_t CColCntAnalyse::CutLineValue(int32_t value, int32_t greenLow, int32_t greenHigh, int32_t redLow,
                                    int32_t redHigh, int64_t fullScale)
{
    const auto outside = [&](int64_t v) {
        return v >= 0 && v <= fullScale && !(v >= greenLow && v <= greenHigh) && !(v >= redLow && v <= redHigh);
    };
    // Above the green window the line takes red high + 1, else green high + 1.
    const int64_t usual = int64_t(value) > int64_t(greenHigh) + 1 ? int64_t(redHigh) + 1 : int64_t(greenHigh) + 1;
    if (outside(usual))
        return int32_t(usual);
    // A window reaching an end of the scale leaves that value inside the
    // samples or inside a window: the line takes the nearest level outside
    // both windows, or the cut would join or add colonies.
    for (const int64_t v : {int64_t(greenHigh) + 1, int64_t(redHigh) + 1, int64_t(greenLow) - 1, int64_t(redLow) - 1})
        if (outside(v))
            return int32_t(v);
    return int32_t(std::clamp<int64_t>(usual, 0, fullScale));
}

void CColCntAnalyse::CutLineClick(int x, int y)
{
    if (!cutLineActive) {
        cutLineStart = cutLineEnd = {x, y};
        cutLineActive = true;
        return;
    }
    cutLineEnd = {x, y};
    for (const POINT& p : CutLinePixels(cutLineStart.x, cutLineStart.y, x, y))
        if (p.x >= 0 && p.y >= 0 && p.x < m_width && p.y < m_height)
            cutPixels.push_back(p);
    WriteCutLines();
    if (imageChanged)
        imageChanged();
    cutLineActive = false;
    ApplyFilters(0);
}

void CColCntAnalyse::SetCutLineMode(int32_t on)
{
    cutLineMode = on ? 1 : 0;
    cutLineActive = false;
    cutLinePressed = false;
}

bool CColCntAnalyse::WriteCutLines()
{
    if (cutPixels.empty() || !m_image || !m_image->GetImage())
        return false;
    CDibOpen pixels(m_image, false);
    if (!pixels.Open())
        return false;
    const int w = pixels.GetWidth(), h = pixels.GetHeight();
    // The written values stay within the image's samples.
    const int64_t top = CurrentFullScale();
    bool changed = false;
    for (const POINT& p : cutPixels) {
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)
            continue;
        int32_t v = 0;
        pixels.GetRow(p.x, p.y, 1, &v);
        const int32_t cut = CutLineValue(v, useGreenLow, useGreenHigh, useRedLow, useRedHigh, top);
        if (cut == v)
            continue;
        pixels.PutRow(p.x, p.y, 1, &cut);
        changed = true;
    }
    pixels.Close();
    return changed;
}

void CColCntAnalyse::TakeCutLines(CDib& cut)
{
    if (!m_image || !m_image->GetImage() || !cut.GetImage())
        return;
    CDibOpen now(m_image, false), before(&cut, false);
    if (!now.Open())
        return;
    if (!before.Open() || before.GetWidth() != now.GetWidth() || before.GetHeight() != now.GetHeight()) {
        now.Close();
        return;
    }
    const int w = now.GetWidth(), h = now.GetHeight();
    std::vector<int32_t> a(size_t(std::max(w, 0))), b(a.size());
    std::set<std::pair<int32_t, int32_t>> known;
    for (const POINT& p : cutPixels)
        known.insert({p.x, p.y});
    for (int y = 0; y < h; ++y) {
        now.GetRow(0, y, w, a.data());
        before.GetRow(0, y, w, b.data());
        for (int x = 0; x < w; ++x) {
            // A cut line leaves its pixels outside both windows in use.
            const int32_t v = b[size_t(x)];
            const bool outside = !(v >= useGreenLow && v <= useGreenHigh) && !(v >= useRedLow && v <= useRedHigh);
            if (a[size_t(x)] != v && outside && known.insert({x, y}).second)
                cutPixels.push_back({x, y});
        }
    }
    before.Close();
    now.Close();
}

void CColCntAnalyse::ForgetCutsAndRejections()
{
    cutPixels.clear();
    for (auto& r : rejections)
        r.clear();
}

// ---------------------------------------------------------------- records and filters

void CColCntAnalyse::ToggleColony(CListColonie& list, CColonie& colony)
{
    // By the list, not by its class tag: a tag read from a file can be any byte.
    std::vector<POINT>* remembered = &list == &greenList ? &rejections[0] : &list == &redList ? &rejections[1] : nullptr;
    if (colony.kept) {
        colony.kept = 0;
        list.RemoveFromSummary(list.kept, colony);
        if (remembered)
            remembered->push_back({colony.centreX, colony.centreY});
    } else {
        colony.kept = 1;
        CListColonie::AddToSummary(list.kept, colony);
        if (remembered)
            std::erase_if(*remembered, [&](const POINT& p) { return colony.IsNearCentre(p.x, p.y); });
    }
}

void CColCntAnalyse::RejectRemembered()
{
    CListColonie* lists[2] = {&greenList, &redList};
    for (size_t k = 0; k < 2; ++k)
        for (const POINT& p : rejections[k])
            for (auto& c : lists[k]->colonies)
                if (c->kept && c->IsNearCentre(p.x, p.y)) {
                    c->kept = 0;
                    lists[k]->RemoveFromSummary(lists[k]->kept, *c);
                    break;
                }
}

void CColCntAnalyse::TakeStoredRejections()
{
    // A stored colony that is not kept although the stored limits keep it
    // was rejected by hand.
    const CListColonie* lists[2] = {&greenList, &redList};
    for (size_t k = 0; k < 2; ++k) {
        auto& remembered = rejections[k];
        remembered.clear();
        for (const auto& c : lists[k]->colonies)
            if (!c->kept && CListColonie::WithinLimits(*c, filterLimits))
                remembered.push_back({c->centreX, c->centreY});
    }
}

ColonySummary CColCntAnalyse::GetFilterLimits() const
{
    const bool g = greenList.GetCount() > 0, r = redList.GetCount() > 0;
    if (!g && !r)
        return filterLimits;
    if (!r)
        return greenList.all;
    if (!g)
        return redList.all;
    ColonySummary s = greenList.all;
    const ColonySummary& o = redList.all;
    // A minimum of 0 is unset: the other list's value wins.
    auto low = [](auto a, auto b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); };
    s.minMaximum = low(s.minMaximum, o.minMaximum);
    s.maxMaximum = std::max(s.maxMaximum, o.maxMaximum);
    s.minVolume = low(s.minVolume, o.minVolume);
    s.maxVolume = std::max(s.maxVolume, o.maxVolume);
    s.minArea = low(s.minArea, o.minArea);
    s.maxArea = std::max(s.maxArea, o.maxArea);
    s.minPerimeter = low(s.minPerimeter, o.minPerimeter);
    s.maxPerimeter = std::max(s.maxPerimeter, o.maxPerimeter);
    s.minCompacity = low(s.minCompacity, o.minCompacity);
    s.maxCompacity = std::max(s.maxCompacity, o.maxCompacity);
    s.minEccentricity = low(s.minEccentricity, o.minEccentricity);
    s.maxEccentricity = std::max(s.maxEccentricity, o.maxEccentricity);
    return s;
}

void CColCntAnalyse::FilterColonies(const ColonySummary& limits, int keep)
{
    if (!keep)
        limitsSet = {};
    filterLimits = keep ? limits : GetFilterLimits();
    greenList.ApplyFilter(filterLimits);
    redList.ApplyFilter(filterLimits);
    RejectRemembered();
}

ColonySummary CColCntAnalyse::RunLimits() const
{
    ColonySummary limits = GetFilterLimits();
    for (int i = 0; i < kLimitCount; ++i)
        if (limitsSet[size_t(i)])
            CopyLimit(limits, filterLimits, i);
    return limits;
}

void CColCntAnalyse::TakeTypedLimits(const ColonySummary& typed)
{
    const ColonySummary ranges = GetFilterLimits();
    for (int i = 0; i < kLimitCount; ++i) {
        const double limit = LimitAt(filterLimits, i), range = LimitAt(ranges, i);
        const double shown = IsMinimumLimit(i) ? std::max(limit, range) : std::min(limit, range);
        if (Comparable(i, LimitAt(typed, i)) == Comparable(i, shown))
            continue;
        limitsSet[size_t(i)] = 1;
        CopyLimit(filterLimits, typed, i);
    }
}

void CColCntAnalyse::MarkRejectingLimitsSet()
{
    limitsSet = {};
    if (greenList.GetCount() == 0 && redList.GetCount() == 0)
        return;
    const ColonySummary ranges = GetFilterLimits();
    for (int i = 0; i < kLimitCount; ++i) {
        const int64_t limit = Comparable(i, LimitAt(filterLimits, i)), range = Comparable(i, LimitAt(ranges, i));
        limitsSet[size_t(i)] = (IsMinimumLimit(i) ? limit > range : limit < range) ? 1 : 0;
    }
}

bool CColCntAnalyse::IsInvertedImage()
{
    if (!polarityCacheEnabled || polarityComputed)
        return polarityValue != 0;
    CBaseDib* dib = m_image ? m_image->GetImage() : nullptr;
    polarityValue = dib && !dib->IsEmpty() && dib->DetectPolarity(nullptr) ? 1 : 0;
    polarityComputed = 1;
    return polarityValue != 0;
}

// ---------------------------------------------------------------- exclusion zones

void CColCntAnalyse::AddExclusion()
{
    if (!exclusionTracker)
        return;
    const auto& points = exclusionTracker->polygon;
    exclusions.Add(std::make_unique<CRgnExclude>(points.data(), int(points.size())));
}

bool CColCntAnalyse::DeleteExclusionAt(int x, int y) { return exclusions.DeleteAt(x, y); }

void CColCntAnalyse::DeleteExclusionZones() { exclusions.DeleteAll(); }

void CColCntAnalyse::ValidateExclusion()
{
    if (exclusionTracker && exclusionTracker->ClosePolygon(true)) {
        AddExclusion();
        ApplyFilters(1);
    }
    exclusionTracker.reset();
    exclusionEditing = 0;
}

void CColCntAnalyse::AbortExclusion()
{
    exclusionTracker.reset();
    exclusionEditing = 0;
}

void CColCntAnalyse::ResetExclusions()
{
    exclusionTracker.reset();
    DeleteExclusionZones();
    exclusionEditing = exclusionDeleting = 0;
    Redraw();
}

// ---------------------------------------------------------------- manual counting

void CColCntAnalyse::RecordManualCounts()
{
    if (auditTrace)
        auditTrace->RenderColonyCounts();
}

int32_t CColCntAnalyse::AddManualColony(int x, int y, int colourClass)
{
    for (auto& c : manualList.colonies) {
        if (c->maximum != uint32_t(colourClass) || std::abs(int64_t(c->centreX) - x) >= 5 ||
            std::abs(int64_t(c->centreY) - y) >= 5)
            continue;
        c->kept = c->kept ? 0 : 1;
        RecordManualCounts();
        return c->kept;
    }
    auto colony = std::make_unique<CColonie>();
    colony->centreX = x;
    colony->centreY = y;
    colony->maximum = uint32_t(colourClass);
    colony->kept = 1;
    manualList.AppendColony(std::move(colony));
    RecordManualCounts();
    return 1;
}

void CColCntAnalyse::ClearManualColonies()
{
    manualList.colonies.clear();
    if (auditTrace)
        auditTrace->LogManualCountReset();
}

void CColCntAnalyse::CountColoniesByColour(int32_t& green, int32_t& red) const
{
    green = red = 0;
    for (const auto& c : manualList.colonies) {
        if (!c->kept)
            continue;
        if (c->maximum == 0)
            ++green;
        else if (c->maximum == 1)
            ++red;
    }
}

// ---------------------------------------------------------------- stored forms

void CColCntAnalyse::SerializeBlock(CArchive& ar)
{
    int32_t version = kBlockVersion;
    ArchiveValue(ar, version);
    ArchiveValue(ar, showNumbers);
    ArchiveValue(ar, selectionMode);
    ArchiveValue(ar, cutLineMode);
    ArchiveValue(ar, drawingMode);
    ArchiveValue(ar, exclusionDeleting);
    ArchiveValue(ar, exclusionEditing);
    ArchiveValue(ar, storedInt1);
    if (ar.IsStoring())
        ar.Write(storedBytes.data(), storedBytes.size());
    else
        ar.ReadExact(storedBytes.data(), storedBytes.size());
    ArchiveValue(ar, storedInt2);
    SerializeCountPointArray(ar, storedPoints);
    ArchiveValue(ar, storedInt3);
    ArchiveValue(ar, busy);
    for (int32_t* v : {&useGreenLow, &useGreenHigh, &useRedLow, &useRedHigh})
        IoWindow(ar, *v, version);
    filterLimits.SerializeWithVersion(ar, version);
    area.Serialize(ar);
    for (int32_t* v : {&greenLow, &greenHigh, &redLow, &redHigh})
        ArchiveValue(ar, *v);
    greenList.SerializeWithVersion(ar, version);
    redList.SerializeWithVersion(ar, version);
    exclusions.Serialize(ar);
    manualList.SerializeWithVersion(ar, version);
    if (!ar.IsStoring())
        MarkRejectingLimitsSet();
}

void CColCntAnalyse::Serialize(CArchive& ar)
{
    int32_t version = kVersion;
    ArchiveValue(ar, version);
    ArchiveValue(ar, panelMode);
    ArchiveValue(ar, page);
    zoom.Serialize(ar);
    SerializeBlock(ar);
    if (!ar.IsStoring())
        TakeStoredRejections();
    ArchiveValue(ar, polarityComputed);
    ArchiveValue(ar, polarityValue);
    ArchiveValue(ar, polarityCacheEnabled);
    display.Serialize(ar);
}

int CColCntAnalyse::SerializeTemplate(CArchive& ar)
{
    const bool storing = ar.IsStoring();
    auto reject = [this] {
        area.SetBounds(m_width, m_height);
        SetGreyDepth(CurrentFullScale());
        return 0;
    };
    try {
        int32_t version = kTemplateVersion;
        ArchiveValue(ar, version);
        if (storing || version >= 2) {
            int32_t scale = fullScale;
            ArchiveValue(ar, scale);
            if (!storing && scale > fullScale)
                return reject();
        }
        if (storing) {
            ar << panelMode << page;
        } else {
            ar >> templatePanelMode >> templatePage;
        }
        zoom.Serialize(ar);
        SerializeBlock(ar);
        if (!storing) {
            const CRect& r = area.GetRect();
            if (r.right > m_width || r.bottom > m_height)
                return reject();
        }
        display.Serialize(ar);
        if (storing || version >= 3) {
            if (storing)
                templateImageName = QFileInfo(imageFileName).fileName().toLower();
            ArchiveValue(ar, templateImageName);
        }
        return 1;
    } catch (const CException&) {
        if (storing)
            throw;
        return 0;
    }
}

int CColCntAnalyse::ReadWriteTemplateFile(const QString& path, bool load)
{
    if (load) {
        if (!QFileInfo(path).isFile())
            return 0;
        CFile file;
        if (!file.Open(path, CFile::modeRead))
            return 0;
        CArchive ar(&file, CArchive::load, 4096);
        return SerializeTemplate(ar);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool saved = SaveFileSafely(path, [&](CFile& file) {
        CArchive ar(&file, CArchive::store, 4096);
        SerializeTemplate(ar);
        ar.Close();
    });
    return saved ? 1 : 0;
}

void CColCntAnalyse::LoadDefaultTemplate(int mode, int32_t& loaded)
{
    if (loaded && mode == 0)
        return;
    const int read =
        workingFolder.isEmpty() ? 0 : ReadWriteTemplateFile(QDir(workingFolder).filePath(TemplateName()), true);
    area.SetBounds(m_width, m_height);
    if (!read) {
        SetGreyDepth(CurrentFullScale());
        return;
    }
    if (templateImageName == QFileInfo(imageFileName).fileName().toLower())
        loaded = 1;
}

void CColCntAnalyse::Redraw()
{
    if (updateViews)
        updateViews();
}

} // namespace lanix
