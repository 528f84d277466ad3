#include "analysis/od_colony/Colony.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/gdi/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lanix {

CColonie::CColonie(const ColonyStats& s)
    : centreX(s.centreX), centreY(s.centreY), maximum(s.maximum), volume(s.volume), area(s.area),
      perimeter(s.perimeter), compacity(s.compacity), eccentricity(s.eccentricity)
{
}

void CListColonie::AddToSummary(ColonySummary& s, const CColonie& c)
{
    if (s.count == 0) {
        s.minMaximum = s.maxMaximum = c.maximum;
        s.minVolume = s.maxVolume = c.volume;
        s.minArea = s.maxArea = c.area;
        s.minPerimeter = s.maxPerimeter = c.perimeter;
        s.minCompacity = s.maxCompacity = c.compacity;
        s.minEccentricity = s.maxEccentricity = c.eccentricity;
    } else {
        s.minMaximum = std::min(s.minMaximum, c.maximum);
        s.maxMaximum = std::max(s.maxMaximum, c.maximum);
        s.minVolume = std::min(s.minVolume, c.volume);
        s.maxVolume = std::max(s.maxVolume, c.volume);
        s.minArea = std::min(s.minArea, c.area);
        s.maxArea = std::max(s.maxArea, c.area);
        s.minPerimeter = std::min(s.minPerimeter, c.perimeter);
        s.maxPerimeter = std::max(s.maxPerimeter, c.perimeter);
        s.minCompacity = std::min(s.minCompacity, c.compacity);
        s.maxCompacity = std::max(s.maxCompacity, c.compacity);
        s.minEccentricity = std::min(s.minEccentricity, c.eccentricity);
        s.maxEccentricity = std::max(s.maxEccentricity, c.eccentricity);
    }
    ++s.count;
    s.sumVolume += c.volume;
    s.sumArea += c.area;
}

void CListColonie::AppendColony(std::unique_ptr<CColonie> colony)
{
    colony->number = GetCount() + 1;
    AddToSummary(all, *colony);
    kept = all;
    colonies.push_back(std::move(colony));
}

void CListColonie::RemoveFromSummary(ColonySummary& s, const CColonie& c) const
{
    const bool extreme = c.maximum == s.minMaximum || c.maximum == s.maxMaximum || c.volume == s.minVolume ||
                         c.volume == s.maxVolume || c.area == s.minArea || c.area == s.maxArea ||
                         c.perimeter == s.minPerimeter || c.perimeter == s.maxPerimeter ||
                         c.compacity == s.minCompacity || c.compacity == s.maxCompacity ||
                         c.eccentricity == s.minEccentricity || c.eccentricity == s.maxEccentricity;
    if (!extreme) {
        if (s.count == 0) {
            s.sumVolume = s.sumArea = 0;
            return;
        }
        --s.count;
        s.sumVolume -= c.volume;
        s.sumArea -= c.area;
        return;
    }
    s = {};
    for (const auto& other : colonies)
        if (other->kept)
            AddToSummary(s, *other);
}

CColonie* CListColonie::FindNear(int x, int y) const
{
    for (const auto& c : colonies)
        if (c->IsNearCentre(x, y))
            return c.get();
    return nullptr;
}

void CListColonie::RemoveAll()
{
    colonies.clear();
    all = {};
    kept = {};
}

void SerializeCountPointArray(CArchive& ar, std::vector<MwPoint>& points)
{
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(points.size()));
        for (const MwPoint& p : points)
            ar << p.x << p.y;
        return;
    }
    const uint32_t count = ar.ReadCount(8);
    points.resize(count);
    for (MwPoint& p : points)
        ar >> p.x >> p.y;
}

namespace {

// An unsigned value stored as an int, or as a byte in version 1.
void SerializeNarrow(CArchive& ar, uint32_t& value, int version)
{
    if (version == 1) {
        uint8_t b = uint8_t(value);
        if (ar.IsStoring())
            ar << b;
        else {
            ar >> b;
            value = b;
        }
    } else if (ar.IsStoring()) {
        ar << value;
    } else {
        ar >> value;
    }
}

template <class T> void Field(CArchive& ar, T& value)
{
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

} // namespace

void ColonySummary::SerializeWithVersion(CArchive& ar, int version)
{
    Field(ar, count);
    SerializeNarrow(ar, minMaximum, version);
    SerializeNarrow(ar, maxMaximum, version);
    const auto sum = [&ar](uint64_t& value) {
        uint32_t stored = uint32_t(std::min<uint64_t>(value, UINT32_MAX));
        Field(ar, stored);
        if (ar.IsLoading())
            value = stored;
    };
    Field(ar, minVolume);
    Field(ar, maxVolume);
    sum(sumVolume);
    Field(ar, minArea);
    Field(ar, maxArea);
    sum(sumArea);
    Field(ar, minPerimeter);
    Field(ar, maxPerimeter);
    for (double* v : {&minCompacity, &maxCompacity, &minEccentricity, &maxEccentricity})
        Field(ar, *v);
}

ColonySummary DefaultFilterLimits()
{
    ColonySummary s;
    s.maxVolume = s.maxArea = s.maxPerimeter = 999999999u;
    s.maxCompacity = s.maxEccentricity = 1.0;
    return s;
}

void CColonie::SerializeWithVersion(CArchive& ar, int version)
{
    Field(ar, number);
    Field(ar, centreX);
    Field(ar, centreY);
    SerializeNarrow(ar, maximum, version);
    Field(ar, volume);
    Field(ar, area);
    Field(ar, perimeter);
    Field(ar, compacity);
    Field(ar, eccentricity);
    Field(ar, kept);
    SerializeCountPointArray(ar, contour);
    Field(ar, left);
    Field(ar, top);
    Field(ar, width);
    Field(ar, height);
}

bool CListColonie::WithinLimits(const CColonie& c, const ColonySummary& limits)
{
    auto thousandths = [](double v) { return int64_t(v * 1000.0); };
    return c.volume >= limits.minVolume && c.volume <= limits.maxVolume && c.area >= limits.minArea &&
           c.area <= limits.maxArea && c.perimeter >= limits.minPerimeter && c.perimeter <= limits.maxPerimeter &&
           thousandths(c.compacity) >= thousandths(limits.minCompacity) &&
           thousandths(c.compacity) <= thousandths(limits.maxCompacity) &&
           thousandths(c.eccentricity) >= thousandths(limits.minEccentricity) &&
           thousandths(c.eccentricity) <= thousandths(limits.maxEccentricity);
}

void CListColonie::ApplyFilter(const ColonySummary& limits)
{
    kept = {};
    int32_t counter = 1;
    for (auto& c : colonies) {
        const bool in = WithinLimits(*c, limits);
        c->kept = in ? 1 : 0;
        if (in) {
            c->number = counter++;
            AddToSummary(kept, *c);
        }
    }
}

void CListColonie::SerializeWithVersion(CArchive& ar, int version)
{
    Field(ar, classTag);
    all.SerializeWithVersion(ar, version);
    kept.SerializeWithVersion(ar, version);
    if (ar.IsStoring()) {
        ar << int32_t(colonies.size());
        for (auto& c : colonies)
            c->SerializeWithVersion(ar, version);
        return;
    }
    int32_t count = 0;
    ar >> count;
    // The smallest colony record: twelve ints (the maximum a byte in version
    // 1), two doubles and an empty point array.
    const size_t smallest = version == 1 ? 63 : 66;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), smallest);
    for (int32_t i = 0; i < count; ++i) {
        auto c = std::make_unique<CColonie>();
        c->SerializeWithVersion(ar, version);
        colonies.push_back(std::move(c));
    }
    // A sum beyond 32 bits was stored cut to fit: the colonies give it whole.
    uint64_t volume = 0, area = 0, keptVolume = 0, keptArea = 0;
    for (const auto& c : colonies) {
        volume += c->volume;
        area += c->area;
        keptVolume += c->kept ? c->volume : 0;
        keptArea += c->kept ? c->area : 0;
    }
    for (auto [stored, whole] : {std::pair{&all.sumVolume, volume}, std::pair{&all.sumArea, area},
                                 std::pair{&kept.sumVolume, keptVolume}, std::pair{&kept.sumArea, keptArea}})
        if (whole > UINT32_MAX)
            *stored = whole;
}

ColonyWindows DefaultColonyWindows(int fullScale)
{
    int s = 0;
    switch (fullScale) {
    case 1023: s = 2; break;
    case 4095: s = 4; break;
    case 16383: s = 6; break;
    case 65535: s = 8; break;
    default: break;
    }
    return {100 << s, 120 << s, 150 << s, 175 << s};
}

double RoundTo3Decimals(double value)
{
    const double t = value * 1000.0;
    const double f = std::floor(t), c = std::ceil(t);
    return (t - f < c - t ? f : c) / 1000.0;
}

namespace {

constexpr uint8_t kForeground = 255;
constexpr uint8_t kRegion = 254;

// The six neighbours of a pixel on the hexagonal grid: on odd rows the row
// above and below reach one column left, on even rows one column right.
template <class At> bool AnyHexNeighbour(int x, int y, At at)
{
    const int d = (y & 1) ? -1 : 1;
    return at(x, y - 1) || at(x + d, y - 1) || at(x - 1, y) || at(x + 1, y) || at(x, y + 1) || at(x + d, y + 1);
}

struct Detection
{
    CDibOpen& source;
    int W, H;
    uint32_t lo, hi;
    std::unique_ptr<uint8_t[]> labels;   // 0, kForeground or kRegion; W x H
    std::vector<uint32_t> stack;  // pending seeds as pixel indices
    std::vector<uint32_t> pixels; // the region being measured
    std::vector<int32_t> row;
    std::vector<int32_t> runs;   // the counted pixels of the region measured
    // Rows 1 .. H - 2 get their labels (the threshold) in bands, shortly
    // before the scan or a fill first reads them, while the band's samples
    // are still in the cache for the measurements; the frame rows are
    // background from the start.
    int labelled = 1;   // rows below this one hold their labels
    std::vector<int32_t> samples;
    // The area of analysis: only its pixels can belong to a colony.
    const std::vector<CRgn::Band>* bands = nullptr;
    size_t band = 0;

    uint8_t& L(int x, int y) { return labels[size_t(y) * size_t(W) + size_t(x)]; }

    // Makes the labels of row y (1 <= y <= H - 2) and of those above it ready.
    void Ready(int y)
    {
        if (y >= labelled)
            LabelRows(y);
    }
    void LabelRows(int y)
    {
        constexpr int kBand = 32;
        const int end = std::min(H - 1, std::max(y + 1, labelled + kBand));
        samples.resize(size_t(W));
        for (; labelled < end; ++labelled) {
            source.GetRow(0, labelled, W, samples.data());
            uint8_t* out = &labels[size_t(labelled) * size_t(W)];
            std::fill_n(out, W, uint8_t(0));
            while (band < bands->size() && (*bands)[band].bottom <= labelled)
                ++band;
            if (band >= bands->size() || (*bands)[band].top > labelled)
                continue;
            const std::vector<int32_t>& xs = (*bands)[band].xs;
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                const int a = std::max(xs[k], 1), b = std::min(xs[k + 1], W - 1);
                for (int x = a; x < b; ++x) {
                    const uint32_t v = uint32_t(samples[size_t(x)]);
                    out[x] = lo <= v && v <= hi ? kForeground : 0;
                }
            }
        }
    }

    // Pushes the first pixel of every run of foreground in row y, columns a .. b.
    void PushRuns(int y, int a, int b)
    {
        const uint8_t* r = &labels[size_t(y) * size_t(W)];
        for (int x = a; x <= b; ++x)
            if (r[x] == kForeground && (x == a || r[x - 1] != kForeground))
                stack.push_back(uint32_t(y) * uint32_t(W) + uint32_t(x));
    }

    // Labels the 4-connected region of the seed with an unbounded stack and
    // returns the running box (minimum x, minimum y, maximum x, maximum y).
    void Fill(int sx, int sy, int box[4])
    {
        box[0] = box[2] = sx;
        box[1] = box[3] = sy;
        pixels.clear();
        stack.clear();
        stack.push_back(uint32_t(sy) * uint32_t(W) + uint32_t(sx));
        while (!stack.empty()) {
            const uint32_t p = stack.back();
            stack.pop_back();
            const int x = int(p % uint32_t(W)), y = int(p / uint32_t(W));
            if (L(x, y) != kForeground)
                continue;
            int right = x;
            for (int c = x; c < W - 1 && L(c, y) == kForeground; ++c) {
                L(c, y) = kRegion;
                pixels.push_back(uint32_t(y) * uint32_t(W) + uint32_t(c));
                right = c;
            }
            int left = x;
            for (int c = x - 1; c >= 0 && L(c, y) == kForeground; --c) {
                L(c, y) = kRegion;
                pixels.push_back(uint32_t(y) * uint32_t(W) + uint32_t(c));
                left = c;
            }
            box[2] = std::max(box[2], right);
            box[0] = std::min(box[0], left);
            if (y - 1 >= 0) {
                PushRuns(y - 1, left, right);
                box[1] = std::min(box[1], y - 1);
            }
            if (y + 1 < H - 1) {
                Ready(y + 1);
                PushRuns(y + 1, left, right);
                box[3] = std::max(box[3], y + 1);
            }
        }
    }

    bool Inside(uint32_t v) const { return lo < v && v < hi; }

    std::unique_ptr<CColonie> Measure(int left, int top, int right, int bottom, const CRgn& region)
    {
        const int bw = right - left + 1;
        ColonyStats s;
        uint64_t volume = 0;
        row.resize(size_t(bw) + 4);
        runs.clear();
        for (int y = top; y <= bottom; ++y) {
            source.GetRow(left, y, bw, row.data());
            for (int x = left; x <= right; ++x) {
                if (L(x, y) != kRegion)
                    continue;
                const uint32_t v = uint32_t(row[size_t(x - left)]);
                if (v != 0) {
                    if (!runs.empty() && runs[runs.size() - 3] == y && runs.back() == x - 1)
                        runs.back() = x;
                    else
                        runs.insert(runs.end(), {y, x, x});
                    const uint32_t d = v - lo;
                    ++s.area;
                    volume += d;
                    s.maximum = std::max(s.maximum, d);
                    s.weightedX += double(d) * x;
                    s.weightedY += double(d) * y;
                }
                // The box outline counts as border; inside it a region pixel
                // with a background neighbour on the hexagonal grid.
                const bool outline = y == top || y == bottom || x == left || x == right;
                if (outline || AnyHexNeighbour(x, y, [&](int u, int w) { return L(u, w) == 0; }))
                    ++s.perimeter;
            }
        }
        // The volume of a large region of a deep image passes 32 bits: the
        // centre is weighted with the whole sum, the record keeps the
        // largest volume it can hold.
        s.volume = uint32_t(std::min<uint64_t>(volume, UINT32_MAX));
        if (volume != 0) {
            s.centreX = int32_t(s.weightedX / double(volume));
            s.centreY = int32_t(s.weightedY / double(volume));
        } else {
            s.centreX = left + (right - left) / 2;
            s.centreY = top + (bottom - top) / 2;
        }
        if (s.perimeter != 0)
            s.compacity =
                RoundTo3Decimals(std::min(1.0, double(s.area) * 12.5663704 / (double(s.perimeter) * s.perimeter)));
        const int w = right - left, h = bottom - top;
        if (w != 0 && h != 0)
            s.eccentricity = RoundTo3Decimals(double(std::min(w, h)) / double(std::max(w, h)));
        if (s.perimeter <= 4 || s.area <= 4 || s.compacity <= 0 || s.eccentricity <= 0 ||
            !region.PtInRegion(s.centreX, s.centreY))
            return nullptr;
        auto colony = std::make_unique<CColonie>(s);
        colony->left = left;
        colony->top = top;
        colony->width = right - left + 1;
        colony->height = bottom - top + 1;
        colony->runs = runs;
        Trace(*colony, left, top, right, bottom);
        return colony;
    }

    // Contour points: per row, the two ends of every run of region pixels
    // strictly inside the window that have a neighbour outside it.
    void Trace(CColonie& colony, int left, int top, int right, int bottom)
    {
        // Columns past the right edge hold no region pixel; the neighbours of
        // the tested columns left + 1 .. x1 lie in left .. x1 + 1.
        const int x0 = left;
        const int x1 = std::min(right + 3, W - 1);
        const int n = std::min(x1 + 1, W - 1) - x0 + 1;
        const size_t cols = static_cast<size_t>(n);
        std::vector<int32_t> above(cols), mid(cols), below(cols);
        std::vector<uint8_t> marks(cols + 1);
        auto read = [&](int y, std::vector<int32_t>& into) { source.GetRow(x0, y, n, into.data()); };
        read(top, above);
        read(top + 1, mid);
        for (int y = top + 1; y <= bottom - 1; ++y) {
            read(y + 1, below);
            std::fill(marks.begin(), marks.end(), uint8_t(0));
            auto value = [&](int x, int yy) {
                const auto& r = yy < y ? above : yy > y ? below : mid;
                return uint32_t(r[size_t(x - x0)]);
            };
            for (int x = left + 1; x <= x1; ++x) {
                if (L(x, y) != kRegion || !Inside(value(x, y)))
                    continue;
                if (AnyHexNeighbour(x, y, [&](int u, int w) { return !Inside(value(u, w)); }))
                    marks[size_t(x - x0)] = 1;
            }
            for (int x = left + 1; x <= x1; ++x) {
                uint8_t& m = marks[size_t(x - x0)];
                if (m && marks[size_t(x - x0 - 1)] && marks[size_t(x - x0 + 1)])
                    m = 2;
            }
            for (int x = left + 1; x <= x1; ++x) {
                if (marks[size_t(x - x0)] != 1)
                    continue;
                colony.contour.push_back({x, y});
                if (!marks[size_t(x - x0 - 1)] && !marks[size_t(x - x0 + 1)])
                    colony.contour.push_back({x - 1, y});
            }
            std::swap(above, mid);
            std::swap(mid, below);
        }
    }
};

} // namespace

bool DetectColonies(CDib& image, CListColonie& list, double low, double high, const CRgn& region)
{
    CDibOpen source(&image, false);
    if (!source.Open())
        return false;
    const int W = source.GetWidth(), H = source.GetHeight();
    if (W < 3 || H < 3)
        return true;
    Detection d{source, W, H, uint32_t(int32_t(low)), uint32_t(int32_t(high)), {}, {}, {}, {}, {}, 1, {}, &region.Bands(), 0};
    // Every label is written once: the frame rows here, the others as they
    // are reached (Ready).
    const size_t count = size_t(W) * size_t(H);
    d.labels = std::make_unique_for_overwrite<uint8_t[]>(count);
    std::fill_n(d.labels.get(), W, uint8_t(0));
    std::fill_n(d.labels.get() + count - size_t(W), W, uint8_t(0));
    // Between colonies every label is foreground or background (a measured
    // region goes back to background): the next seed is the next
    // foreground byte of the row.
    for (int y = 1; y < H - 1; ++y) {
        d.Ready(y);
        const uint8_t* labelRow = &d.labels[size_t(y) * size_t(W)];
        for (int x = 1; x < W - 1; ++x) {
            const void* next = std::memchr(labelRow + x, kForeground, size_t(W - 1 - x));
            if (!next)
                break;
            x = int(static_cast<const uint8_t*>(next) - labelRow);
            int box[4];
            d.Fill(x, y, box);
            const int left = std::max(box[0] - 2, 0);
            const int top = std::max(box[1] - 2, 0);
            const int right = std::max(box[2], left + 1);
            const int bottom = std::max(box[3], top + 1);
            if (auto colony = d.Measure(left, top, right, bottom, region))
                list.AppendColony(std::move(colony));
            for (uint32_t p : d.pixels)
                d.labels[p] = 0;
        }
    }
    return true;
}

} // namespace lanix
