// Regions: our own scanline rasteriser and banded span sets.
#include "platform/gdi/Region.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

using Spans = std::vector<int32_t>;

// The tallest shape rasterised (rows): larger ones are refused rather than
// exhausting memory.
constexpr int64_t kMaxRows = int64_t(1) << 20;

// Division in C++ cuts toward zero, which is already rounding up for negative values; only the
// others need d - 1 added. 7 / 2 gives 4, -7 / 2 gives -3.
int64_t CeilDiv(int64_t n, int64_t d)   // d > 0
{
    return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}
// The mirror image of CeilDiv: 7 / 2 gives 3, -7 / 2 gives -4.
int64_t FloorDiv(int64_t n, int64_t d)   // d > 0
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// Spans of a op b, where op says whether a point in (inA, inB) is kept.
template <class Op>
Spans CombineSpans(const Spans& a, const Spans& b, Op op)
{
    // Spans are a rising list of start, end, start, end, so each entry flips inside and outside.
    // The sweep visits the entries of both lists in order and writes an x where the answer of op
    // changes. For {0, 10} and {5, 20} under "and", it turns true at 5 and false at 10: {5, 10}.
    // op must be false for (false, false), or the last span would stay open.
    Spans out;
    size_t i = 0, j = 0;
    bool inA = false, inB = false;
    bool inside = false;
    while (i < a.size() || j < b.size()) {
        int32_t x;
        if (j >= b.size() || (i < a.size() && a[i] <= b[j]))
            x = a[i];
        else
            x = b[j];
        // Every entry at this x is taken before op is asked. For {0, 10} or {10, 20}, a ends and b
        // starts at 10, the answer stays true, and the result is {0, 20}.
        while (i < a.size() && a[i] == x) {
            inA = !inA;
            ++i;
        }
        while (j < b.size() && b[j] == x) {
            inB = !inB;
            ++j;
        }
        const bool now = op(inA, inB);
        if (now != inside) {
            if (!out.empty() && out.back() == x)
                out.pop_back();   // a span ending where the next starts: join them
            else
                out.push_back(x);
            inside = now;
        }
    }
    return out;
}

// Spans of one row from the crossing points of its edges: value and direction.
Spans RowSpans(std::vector<std::pair<int64_t, int>>& crossings, int fillMode)
{
    // At equal x the upward edges (-1) sort before the downward ones. The winding may touch 0
    // there for an instant; push then joins the two touching spans.
    std::sort(crossings.begin(), crossings.end());
    Spans out;
    auto push = [&](int64_t from, int64_t to) {
        if (to <= from)
            return;
        // The values fit, because the caller has clamped the crossings to 32 bits.
        const auto f = int32_t(from), t = int32_t(to);
        if (!out.empty() && out.back() >= f)
            out.back() = std::max(out.back(), t);
        else {
            out.push_back(f);
            out.push_back(t);
        }
    };
    // Even-odd rule: fill from the first crossing to the second, from the third to the fourth.
    // Closed outlines cross a row an even number of times, so none is left over.
    if (fillMode == ALTERNATE) {
        for (size_t k = 0; k + 1 < crossings.size(); k += 2)
            push(crossings[k].first, crossings[k + 1].first);
    } else {
        // Non-zero rule: a span opens when the winding leaves 0 and closes when it returns.
        // Crossings 0 and 3 downwards, 7 and 10 upwards give one span 0 to 10, where ALTERNATE
        // gives 0 to 3 and 7 to 10.
        int winding = 0;
        int64_t start = 0;
        for (const auto& [x, dir] : crossings) {
            const int before = winding;
            winding += dir;
            if (before == 0 && winding != 0)
                start = x;
            else if (before != 0 && winding == 0)
                push(start, x);
        }
    }
    return out;
}

} // namespace

CRgn::CRgn(CRgn&& other) noexcept : CGdiObject(Kind::Region)
{
    m_created = other.m_created;
    m_bands = std::move(other.m_bands);
    // The source ends as a region not yet created; the explicit clear is needed because a
    // moved-from vector has no promised content after assignment.
    other.m_created = false;
    other.m_bands.clear();
}

CRgn& CRgn::operator=(CRgn&& other) noexcept
{
    if (this != &other) {
        m_created = other.m_created;
        m_bands = std::move(other.m_bands);
        other.m_created = false;
        other.m_bands.clear();
    }
    return *this;
}

BOOL CRgn::DeleteObject()
{
    m_bands.clear();
    return CGdiObject::DeleteObject();
}

void CRgn::SetRectRgn(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    m_bands.clear();
    // An empty rectangle still counts as created: it has no bands, and GetKind answers NULLREGION,
    // not ERROR.
    if (left < right && top < bottom)
        m_bands.push_back({top, bottom, {left, right}});
    m_created = true;
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    SetRectRgn(left, top, right, bottom);
    return 1;
}

BOOL CRgn::CreateRectRgnIndirect(const RECT* rect)
{
    if (!rect)
        return 0;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// rows[i] holds the spans of row top + i. Equal neighbours grow one band: rows A, A, B from 5 on
// become bands 5 to 7 and 7 to 8. Blank rows form bands too, which Normalise removes.
void CRgn::SetFromRows(int32_t top, const std::vector<std::vector<int32_t>>& rows)
{
    m_bands.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t y = top + int32_t(i);
        if (!m_bands.empty() && m_bands.back().bottom == y && m_bands.back().xs == rows[i])
            m_bands.back().bottom = y + 1;
        else
            m_bands.push_back({y, y + 1, rows[i]});
    }
    m_created = true;
    Normalise();
}

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
    // One span list is kept per row, so the height is limited and the width is not.
    if (h > kMaxRows)
        return 0;
    std::vector<Spans> rows;
    if (w > 0 && h > 0) {
        // Pixel centre (x + 1/2, y + 1/2) inside the ellipse with centre
        // ((l + r) / 2, (t + b) / 2) and half axes w / 2, h / 2; in doubled
        // coordinates u = 2x + 1 - (l + r), v = 2y + 1 - (t + b):
        // u^2 h^2 + v^2 w^2 <= w^2 h^2.
        using I128 = __int128;
        // A width near 2^32 and a height of 2^20 make a product near 2^104, beyond 64 bits.
        const I128 w2 = I128(w) * w, h2 = I128(h) * h;
        rows.resize(size_t(h));
        for (int64_t y = top; y < bottom; ++y) {
            const int64_t v = 2 * y + 1 - (int64_t(top) + bottom);
            const I128 rest = w2 * (h2 - I128(v) * v);   // >= u^2 h^2
            if (rest < 0)
                continue;
            // The largest u >= 0 with u^2 h^2 <= rest: start from the square
            // root in floating point, then correct exactly.
            int64_t u = int64_t(std::sqrt(double(rest) / double(h2)));
            while (u > 0 && I128(u) * u * h2 > rest)
                --u;
            while (I128(u + 1) * (u + 1) * h2 <= rest)
                ++u;
            const int64_t sum = int64_t(left) + right;
            // Solves |2x + 1 - sum| <= u for whole x. In a 4 x 4 box at 0, 0 the top row has v =
            // -3, rest = 16 * (16 - 9) = 112 and u = 2, so x runs from 1 to 2 and the span is {1,
            // 3}. The next row has u = 3 and gets {0, 4}.
            const int64_t x0 = CeilDiv(sum - 1 - u, 2), x1 = FloorDiv(sum - 1 + u, 2);
            if (x0 <= x1)
                rows[size_t(y - top)] = {int32_t(x0), int32_t(x1 + 1)};
        }
    }
    SetFromRows(top, rows);
    return 1;
}

BOOL CRgn::CreateEllipticRgnIndirect(const RECT* rect)
{
    if (!rect)
        return 0;
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    // The address of the parameter serves as a list of one count.
    return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

BOOL CRgn::CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int fillMode)
{
    if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING))
        return 0;
    struct Edge
    {
        int64_t x1, y1, x2, y2;   // y1 < y2
        int dir;                  // +1 downwards, -1 upwards
    };
    std::vector<Edge> edges;
    int64_t yMin = INT64_MAX, yMax = INT64_MIN;
    size_t offset = 0;
    for (int p = 0; p < polygons; ++p) {
        const int n = counts[p];
        if (n < 0)
            return 0;
        // In a list, a polygon of fewer than three points is accepted and fills nothing: two
        // points give the same edge down and up, with no width between.
        if (n < 3 && polygons == 1)
            return 0;
        for (int i = 0; i < n; ++i) {
            const POINT a = points[offset + size_t(i)];
            // The modulo closes the outline from the last point back to the first.
            const POINT b = points[offset + size_t((i + 1) % n)];
            // Horizontal edges are skipped: they have no single crossing with a row, and the
            // division below needs a height above 0.
            if (a.y == b.y)
                continue;
            Edge e = a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1};
            yMin = std::min(yMin, e.y1);
            yMax = std::max(yMax, e.y2);
            edges.push_back(e);
        }
        offset += size_t(n);
    }
    // Without edges yMin and yMax still hold their extremes, whose difference would overflow, so
    // the emptiness test comes first.
    if (!edges.empty() && yMax - yMin > kMaxRows)
        return 0;
    std::vector<Spans> rows;
    if (!edges.empty()) {
        rows.resize(size_t(yMax - yMin));
        // Edges by their top row; each row looks only at the edges it crosses.
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y1 < b.y1; });
        std::vector<const Edge*> active;
        size_t next = 0;
        std::vector<std::pair<int64_t, int>> crossings;
        for (int64_t y = yMin; y < yMax; ++y) {
            // An edge counts for y1 <= y < y2. Where one edge ends and the next goes on downwards,
            // the shared corner is therefore counted once.
            while (next < edges.size() && edges[next].y1 <= y)
                active.push_back(&edges[next++]);
            std::erase_if(active, [y](const Edge* e) { return e->y2 <= y; });
            crossings.clear();
            for (const Edge* e : active) {
                // The first sample x at or right of the crossing.
                const int64_t den = e->y2 - e->y1;
                // The exact crossing, rounded up in whole numbers. The edge from 0, 0 to 3, 2
                // crosses row 1 at 1.5: num = 3, den = 2, q = 2. Left and right edges round alike,
                // so shapes sharing an edge neither overlap nor leave a gap.
                const __int128 num = __int128(e->x1) * den + __int128(y - e->y1) * (e->x2 - e->x1);
                const __int128 q = num >= 0 ? (num + den - 1) / den : -((-num) / den);
                crossings.emplace_back(int64_t(std::clamp<__int128>(q, INT32_MIN, INT32_MAX)), e->dir);
            }
            rows[size_t(y - yMin)] = RowSpans(crossings, fillMode);
        }
    }
    SetFromRows(edges.empty() ? 0 : int32_t(yMin), rows);
    return 1;
}

// Restores the form the other methods count on: no band without spans, and no two touching bands
// with equal spans. It does not sort; the bands must already run from top to bottom without
// overlap.
void CRgn::Normalise()
{
    std::vector<Band> out;
    out.reserve(m_bands.size());
    for (Band& b : m_bands) {
        if (b.xs.empty() || b.bottom <= b.top)
            continue;
        if (!out.empty() && out.back().bottom == b.top && out.back().xs == b.xs)
            out.back().bottom = b.bottom;
        else
            out.push_back(std::move(b));
    }
    m_bands = std::move(out);
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    if (!a || !a->m_created)
        return ERROR;
    if (mode == RGN_COPY) {
        if (a != this)
            m_bands = a->m_bands;
        m_created = true;
        return GetKind();
    }
    if (!b || !b->m_created || mode < RGN_AND || mode > RGN_DIFF)
        return ERROR;
    // Cuts both regions at every band edge. Between two neighbouring cuts neither region changes,
    // so one CombineSpans per strip is enough: bands 0 to 10 and 5 to 15 give strips 0 to 5, 5 to
    // 10 and 10 to 15.
    std::vector<int32_t> ys;
    for (const CRgn* r : {a, b})
        for (const Band& band : r->m_bands) {
            ys.push_back(band.top);
            ys.push_back(band.bottom);
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    static const Spans none;
    // The index k only moves forward, so y must rise from call to call. A strip in a gap between
    // bands gets the empty list.
    auto spansAt = [](const std::vector<Band>& bands, size_t& k, int32_t y) -> const Spans& {
        while (k < bands.size() && bands[k].bottom <= y)
            ++k;
        return k < bands.size() && bands[k].top <= y ? bands[k].xs : none;
    };
    std::vector<Band> out;
    size_t ka = 0, kb = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const Spans& sa = spansAt(a->m_bands, ka, ys[i]);
        const Spans& sb = spansAt(b->m_bands, kb, ys[i]);
        Spans s;
        switch (mode) {
        case RGN_AND: s = CombineSpans(sa, sb, [](bool x, bool y) { return x && y; }); break;
        case RGN_OR: s = CombineSpans(sa, sb, [](bool x, bool y) { return x || y; }); break;
        case RGN_XOR: s = CombineSpans(sa, sb, [](bool x, bool y) { return x != y; }); break;
        default: s = CombineSpans(sa, sb, [](bool x, bool y) { return x && !y; }); break;
        }
        out.push_back({ys[i], ys[i + 1], std::move(s)});
    }
    // Stored only after the loop, because a or b may be this region and the loop still reads their
    // bands.
    m_bands = std::move(out);
    m_created = true;
    Normalise();
    return GetKind();
}

BOOL CRgn::EqualRgn(const CRgn* other) const
{
    if (!other || !m_created || !other->m_created)
        return 0;
    // Comparing band by band is enough because equal areas have the same bands once Normalise has
    // run.
    if (m_bands.size() != other->m_bands.size())
        return 0;
    for (size_t i = 0; i < m_bands.size(); ++i)
        if (m_bands[i].top != other->m_bands[i].top || m_bands[i].bottom != other->m_bands[i].bottom ||
            m_bands[i].xs != other->m_bands[i].xs)
            return 0;
    return 1;
}

int CRgn::OffsetRgn(int dx, int dy)
{
    if (!m_created)
        return ERROR;
    // Moving everything by the same amount keeps the order and the merged form, so Normalise is
    // not needed.
    for (Band& b : m_bands) {
        b.top += dy;
        b.bottom += dy;
        for (int32_t& x : b.xs)
            x += dx;
    }
    return GetKind();
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    // Bands are in order and do not overlap, so the first one ending below y is the only
    // candidate; y may still lie in a gap above it.
    auto it = std::upper_bound(m_bands.begin(), m_bands.end(), y,
                               [](int32_t v, const Band& b) { return v < b.bottom; });
    if (it == m_bands.end() || y < it->top)
        return 0;
    const Spans& xs = it->xs;
    // The number of span ends at or left of x is odd inside a span.
    const auto k = std::upper_bound(xs.begin(), xs.end(), x) - xs.begin();
    // With spans {2, 5, 8, 9}, x = 4 has one entry at or left of it and is inside; x = 5 has two
    // and is outside.
    return (k & 1) ? 1 : 0;
}

BOOL CRgn::RectInRegion(const RECT* rect) const
{
    if (!rect)
        return 0;
    CRect r(*rect);
    r.NormalizeRect();
    if (r.IsRectEmpty())
        return 0;
    for (const Band& b : m_bands) {
        // Edges that only touch do not count, as bottom and right are exclusive.
        if (b.bottom <= r.top || b.top >= r.bottom)
            continue;
        for (size_t k = 0; k + 1 < b.xs.size(); k += 2)
            if (b.xs[k] < r.right && b.xs[k + 1] > r.left)
                return 1;
    }
    return 0;
}

int CRgn::GetRgnBox(RECT* rect) const
{
    if (!rect)
        return ERROR;
    *rect = RECT{};
    if (!m_created)
        return ERROR;
    if (m_bands.empty())
        return NULLREGION;
    // front and back need no check, since stored bands have at least one span.
    int32_t l = m_bands.front().xs.front(), r = m_bands.front().xs.back();
    for (const Band& b : m_bands) {
        l = std::min(l, b.xs.front());
        r = std::max(r, b.xs.back());
    }
    *rect = RECT{l, m_bands.front().top, r, m_bands.back().bottom};
    return GetKind();
}

// One rectangle per span and band, from top to bottom and left to right, without overlaps. A shape
// whose outline changes on each row yields at least one rectangle per row.
std::vector<CRect> CRgn::GetRects() const
{
    std::vector<CRect> out;
    for (const Band& b : m_bands)
        for (size_t k = 0; k + 1 < b.xs.size(); k += 2)
            out.emplace_back(b.xs[k], b.top, b.xs[k + 1], b.bottom);
    return out;
}

int64_t CRgn::PixelCount() const
{
    // Widened to 64 bits before subtracting, because a span from far left to far right can exceed
    // the 32-bit range.
    int64_t n = 0;
    for (const Band& b : m_bands) {
        int64_t w = 0;
        for (size_t k = 0; k + 1 < b.xs.size(); k += 2)
            w += int64_t(b.xs[k + 1]) - b.xs[k];
        n += w * (int64_t(b.bottom) - b.top);
    }
    return n;
}

int CRgn::GetKind() const
{
    if (!m_created)
        return ERROR;
    if (m_bands.empty())
        return NULLREGION;
    // A rectangle always ends up as one band with one span, because equal rows are merged; an L
    // shape has two bands and is complex.
    return m_bands.size() == 1 && m_bands.front().xs.size() == 2 ? SIMPLEREGION : COMPLEXREGION;
}
