#include "acquisition/processing/Gradient.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

IMPLEMENT_SERIAL(CPeg, CObject, 0)
IMPLEMENT_SERIAL(CGradient, CObject, 0)

namespace {

std::atomic<int32_t> g_nextPegID{0};

int32_t NewPegID()
{
    return g_nextPegID.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A channel value as the table stores it: truncated towards zero. Values that
// only a hand-edited file can produce (outside 0..255, not a number) are
// brought into the byte's range instead of wrapping.
int ToChannel(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return int(v);
}

struct Hsl
{
    float h = 0, s = 0, l = 0;
};

constexpr float kByteScale = 0.003921569f; // 1 / 255

Hsl ToHsl(COLORREF c)
{
    const float r = GetRValue(c) * kByteScale;
    const float g = GetGValue(c) * kByteScale;
    const float b = GetBValue(c) * kByteScale;
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    Hsl out;
    out.l = (mx + mn) / 2.0f;
    if (out.l == 0.0f || mx == mn)
        return out;
    const float delta = mx - mn;
    out.s = out.l <= 0.5f ? delta / (mx + mn) : delta / (2.0f - mx - mn);
    float h;
    if (r == mx)
        h = (g - b) / delta;          // between yellow and magenta
    else if (g == mx)
        h = 2.0f + (b - r) / delta;   // between cyan and yellow
    else
        h = 4.0f + (r - g) / delta;   // between magenta and cyan
    h /= 6.0f;
    if (h < 0.0f)
        h += 1.0f;
    out.h = h;
    return out;
}

float Fraction(float x)
{
    return x - std::floor(x);
}

COLORREF FromHsl(float h, float s, float l)
{
    float r = l, g = l, b = l;
    const float v = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    if (v > 0.0f) {
        const float m = l + l - v;
        const float sv = (v - m) / v;
        // Hues repeat every whole turn. Only pegs outside 0 .. 1 or on top of
        // each other (a hand-edited file) give hues outside one turn, up to
        // any finite size, or none at all; taking the fraction keeps the
        // sextant a small whole number (0 .. 6).
        float h6 = std::isfinite(h) ? 6.0f * Fraction(h) : 0.0f;
        const int sextant = int(h6);
        const float fract = h6 - float(sextant);
        const float vsf = v * sv * fract;
        const float mid1 = m + vsf;
        const float mid2 = v - vsf;
        switch (((sextant % 6) + 6) % 6) {
        case 0: r = v; g = mid1; b = m; break;
        case 1: r = mid2; g = v; b = m; break;
        case 2: r = m; g = v; b = mid1; break;
        case 3: r = m; g = mid2; b = v; break;
        case 4: r = mid1; g = m; b = v; break;
        default: r = v; g = m; b = mid2; break;
        }
    }
    return RGB(ToChannel(255.0f * r), ToChannel(255.0f * g), ToChannel(255.0f * b));
}

float Lerp(float a, float b, float p, float p0, float p1)
{
    return (a * (p1 - p) + b * (p - p0)) / (p1 - p0);
}

COLORREF InterpolateHsl(COLORREF a, COLORREF b, float p, float p0, float p1, int method)
{
    const Hsl ca = ToHsl(a), cb = ToHsl(b);
    const float ha = Fraction(ca.h), hb = Fraction(cb.h);
    float h;
    if (method == CGradient::HSLRedBlue || method == CGradient::HSLBlueRed) {
        float target = hb;
        if (method == CGradient::HSLRedBlue && ha > hb)
            target = hb + 1.0f;
        else if (method == CGradient::HSLBlueRed && ha < hb)
            target = hb - 1.0f; // runs downward, the way this method turns
        h = Lerp(ha, target, p, p0, p1);
        if (h >= 1.0f)
            h -= 1.0f;
        else if (h < 0.0f)
            h += 1.0f;
    } else {
        const float d = (hb - ha) - std::floor(hb - ha);
        const bool upward = method == CGradient::HSLShortest ? d <= 0.5f : d >= 0.5f;
        float target = hb;
        if (upward && hb < ha)
            target = hb + 1.0f;
        else if (!upward && hb > ha)
            target = hb - 1.0f;
        h = Fraction(Lerp(ha, target, p, p0, p1));
    }
    const float s = Lerp(ca.s, cb.s, p, p0, p1);
    const float l = Lerp(ca.l, cb.l, p, p0, p1);
    return FromHsl(h, s, l);
}

} // namespace

// ---------------------------------------------------------------- CPeg

CPeg::CPeg() : m_id(NewPegID()) {}

CPeg::CPeg(COLORREF c, float p) : colour(c), position(p), m_id(NewPegID()) {}

void CPeg::Renumber()
{
    m_id = NewPegID();
}

void CPeg::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << uint32_t(colour) << position;
    } else {
        uint32_t c;
        float p;
        ar >> c >> p;
        colour = c;
        position = p;
    }
}

// ---------------------------------------------------------------- CGradient

CGradient::CGradient()
    : m_start(RGB(0, 0, 0), 0.0f), m_end(RGB(255, 255, 255), 1.0f), m_background(RGB(0, 0, 0), 0.0f)
{
}

void CGradient::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << uint32_t(m_background.colour) << uint32_t(m_start.colour) << uint32_t(m_end.colour);
        ar << m_useBackground << m_quantization << m_interpolation;
        ar << int32_t(m_pegs.size());
        for (CPeg& peg : m_pegs)
            peg.Serialize(ar);
        return;
    }
    uint32_t background, start, end;
    int32_t useBackground, quantization, interpolation, count;
    ar >> background >> start >> end >> useBackground >> quantization >> interpolation >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), 8);
    std::vector<CPeg> pegs(static_cast<size_t>(count));
    for (CPeg& peg : pegs)
        peg.Serialize(ar); // each has had a new identifier since its construction
    m_background.colour = background;
    m_start.colour = start;
    m_end.colour = end;
    m_useBackground = useBackground;
    m_quantization = quantization;
    m_interpolation = interpolation;
    m_pegs = std::move(pegs);
}

COLORREF CGradient::Interpolate(COLORREF a, COLORREF b, float p, float p0, float p1, int method)
{
    const auto channels = [&](auto&& rule) {
        return RGB(rule(float(GetRValue(a)), float(GetRValue(b))), rule(float(GetGValue(a)), float(GetGValue(b))),
                   rule(float(GetBValue(a)), float(GetBValue(b))));
    };
    switch (method) {
    case Linear:
        if (p1 == p0 || p == p0)
            return a;
        if (p == p1)
            return b;
        return channels([&](float ca, float cb) { return ToChannel(Lerp(ca, cb, p, p0, p1)); });
    case FlatStart:
        return a;
    case FlatMid:
        return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
                   (GetBValue(a) + GetBValue(b)) / 2);
    case FlatEnd:
        return b;
    case Cosine: {
        if (p1 == p0)
            return a;
        const float w = (1.0f - std::cos(3.1415927f * (p - p0) / (p1 - p0))) / 2.0f;
        return channels([&](float ca, float cb) { return ToChannel((1.0f - w) * ca + w * cb); });
    }
    case HSLRedBlue:
    case HSLBlueRed:
    case HSLShortest:
    case HSLLongest:
        if (p1 == p0)
            return a;
        return InterpolateHsl(a, b, p, p0, p1, method);
    case Reverse:
        if (p1 == p0)
            return a;
        if (p == p0)
            return b;
        if (p == p1)
            return a;
        return channels([&](float ca, float cb) { return ToChannel(Lerp(cb, ca, p, p0, p1)); });
    default:
        // Only a hand-edited file names another method: the design shows as linear.
        return Interpolate(a, b, p, p0, p1, Linear);
    }
}

COLORREF CGradient::ColourAt(float p) const
{
    const int method = m_interpolation;
    if (m_pegs.empty())
        return Interpolate(m_start.colour, m_end.colour, p, 0.0f, 1.0f, method);
    const CPeg& first = m_pegs.front();
    const CPeg& last = m_pegs.back();
    if (p <= first.position)
        return Interpolate(m_start.colour, first.colour, p, 0.0f, first.position, method);
    if (p > last.position)
        return m_flatEnd ? m_end.colour : Interpolate(last.colour, m_end.colour, p, last.position, 1.0f, method);
    for (size_t k = 0; k + 1 < m_pegs.size(); ++k) {
        const CPeg& a = m_pegs[k];
        const CPeg& b = m_pegs[k + 1];
        if (a.position <= p && p <= b.position)
            return Interpolate(a.colour, b.colour, p, a.position, b.position, method);
    }
    // No pair of neighbours holds p: only positions that are not numbers,
    // from a hand-edited file, get here.
    return last.colour;
}

void CGradient::FillColourTable(uint8_t* table, int count) const
{
    if (!table || count <= 0)
        return;
    const int q = m_quantization;
    for (int i = 0; i < count; ++i) {
        float p = float(i) / float(count);
        if (q != -1 && q != 0)
            p = std::trunc(float(q) * p) / float(q) + 0.5f / float(q);
        const COLORREF c = ColourAt(p);
        uint8_t* entry = table + 3 * size_t(i);
        entry[0] = GetBValue(c);
        entry[1] = GetGValue(c);
        entry[2] = GetRValue(c);
    }
    if (m_useBackground == 1) {
        table[0] = GetBValue(m_background.colour);
        table[1] = GetGValue(m_background.colour);
        table[2] = GetRValue(m_background.colour);
    }
}

void CGradient::SortPegs()
{
    std::stable_sort(m_pegs.begin(), m_pegs.end(),
                     [](const CPeg& a, const CPeg& b) { return a.position < b.position; });
}

int CGradient::IndexOfID(int32_t id) const
{
    for (size_t i = 0; i < m_pegs.size(); ++i)
        if (m_pegs[i].GetID() == id)
            return int(i);
    return -1;
}

int CGradient::InsertPeg(COLORREF colour, float position)
{
    m_pegs.emplace_back(colour, std::clamp(position, 0.0f, 1.0f));
    const int32_t id = m_pegs.back().GetID();
    SortPegs();
    return IndexOfID(id);
}

void CGradient::DeletePeg(int index)
{
    if (index < 0 || index >= GetPegCount())
        throw std::invalid_argument("no peg at this index");
    m_pegs.erase(m_pegs.begin() + index);
}

CPeg CGradient::ReadPeg(int index) const
{
    switch (index) {
    case kStartPeg: return m_start;
    case kEndPeg: return m_end;
    case kBackgroundPeg: return m_background;
    default: break;
    }
    if (index < 0 || index >= GetPegCount())
        throw std::invalid_argument("no peg at this index");
    return m_pegs[size_t(index)];
}

int CGradient::ChangePeg(int index, COLORREF colour, float position)
{
    position = std::clamp(position, 0.0f, 1.0f);
    switch (index) {
    case kStartPeg: m_start.colour = colour; return -1;
    case kEndPeg: m_end.colour = colour; return -1;
    case kBackgroundPeg: m_background.colour = colour; return -1;
    default: break;
    }
    if (index < 0 || index >= GetPegCount())
        throw std::invalid_argument("no peg at this index");
    CPeg& peg = m_pegs[size_t(index)];
    peg.colour = colour;
    peg.position = position;
    const int32_t id = peg.GetID();
    SortPegs();
    return IndexOfID(id);
}

bool CGradient::ApplyPresetKind(int kind, COLORREF& start, COLORREF& end)
{
    static constexpr COLORREF kStarts[kPresetCount] = {0,
                                                       RGB(0, 0, 0),
                                                       RGB(0, 0, 0),
                                                       RGB(0, 0, 0),
                                                       RGB(255, 255, 255),
                                                       RGB(0, 0, 0),
                                                       RGB(255, 255, 255),
                                                       RGB(0, 0, 0)};
    static constexpr COLORREF kEnds[kPresetCount] = {0,
                                                     RGB(255, 255, 255),
                                                     RGB(255, 63, 0),
                                                     RGB(127, 255, 0),
                                                     RGB(65, 5, 250),
                                                     RGB(255, 255, 42),
                                                     RGB(0, 0, 0),
                                                     RGB(51, 51, 255)};
    if (kind < 1 || kind >= kPresetCount)
        return false;
    m_interpolation = Linear;
    start = m_useBackground == 1 ? m_background.colour : kStarts[kind];
    end = kEnds[kind];
    return true;
}
