// Neighbourhood filters of the image buffer: Gaussian blur and unsharp mask,
// the sigma filter and the convolution guarded at edges.
//
// The blur is separable. Rows are convolved as they are read; the column
// pass keeps a ring of 2 x kRadius - 1 row-blurred lines, so that a whole
// image is blurred in one sweep from the top with every value computed in
// the same order of float operations as a column-by-column convolution.
#include "acquisition/image/BaseDib.h"

#include "acquisition/image/DibAccess.h"
#include "acquisition/image/RowKernels.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace oz::dib;

namespace {

struct Kernel
{
    std::vector<float> k;   // one-sided weights, k[0] the centre
    std::vector<float> t;   // tail weights
    int radius = 1;
};

Kernel BuildKernel(double sigma, double accuracy, int longestRadius)
{
    Kernel K;
    if (!(sigma > 0) || !(accuracy > 0) || !(accuracy < 1) || !std::isfinite(sigma)) {
        K.k = {1.0f};   // no blur
        K.t = {0.0f};
        return K;
    }
    longestRadius = std::max(longestRadius, 50);
    const double want = std::ceil(sigma * std::sqrt(-2.0 * std::log(accuracy))) + 1;
    const int kRadius = want >= longestRadius ? longestRadius : int(want);
    K.radius = kRadius;
    K.k.assign(size_t(kRadius), 0.0f);
    K.t.assign(size_t(kRadius), 0.0f);
    for (int i = 0; i < kRadius; ++i)
        K.k[size_t(i)] = float(std::exp(-0.5 * i * i / sigma / sigma));
    if (kRadius < longestRadius && kRadius > 3) {
        // Edge correction: a parabola that reaches 0 at the kernel's end.
        double slope = 1.7e308;
        int r = kRadius;
        while (r > kRadius / 2) {
            --r;
            const double a = std::sqrt(double(K.k[size_t(r)])) / (kRadius - r);   // in double, not float
            if (a < slope)
                slope = a;
            else
                break;
        }
        for (int r1 = r + 2; r1 < kRadius; ++r1)
            K.k[size_t(r1)] = float(double(kRadius - r1) * (kRadius - r1) * slope * slope);
    }
    double sum;
    if (kRadius < longestRadius) {
        sum = K.k[0];
        for (int i = 1; i < kRadius; ++i)
            sum += 2.0 * K.k[size_t(i)];
    } else {
        sum = sigma * std::sqrt(2 * M_PI);
    }
    double rest = 0.5 + 0.5 * K.k[0] / sum;
    for (int i = 0; i < kRadius; ++i) {
        K.k[size_t(i)] = float(K.k[size_t(i)] / sum);
        rest -= K.k[size_t(i)];   // the stored weight, so the tails match the table
        K.t[size_t(i)] = float(rest);
    }
    return K;
}

// One line: acc[i] = in[i] k0, the tails for the end values, then the pairs
// k[j] (in[i-j] + in[i+j]) for j = 1 .. kRadius-1, points beyond the ends
// contributing nothing. padded holds the line with kRadius zeros each side.
void ConvolveInto(const int32_t* in, int32_t* out, const float* kern, const float* tails, int kRadius, int L,
                  std::vector<int32_t>& padded, std::vector<float>& acc)
{
    if (L <= 0)
        return;
    padded.assign(size_t(L) + 2 * size_t(kRadius), 0);
    std::memcpy(padded.data() + kRadius, in, sizeof(int32_t) * size_t(L));
    acc.resize(size_t(L));
    const float k0 = kern[0];
    const int32_t first = in[0], last = in[L - 1];
    float* a = acc.data();
    oz::dib::kernels::StartAccumulate(a, in, k0, L);
    for (int i = 0; i < L; ++i) {
        if (i < kRadius) {
            a[i] += tails[i] * float(first);
            if (i + kRadius > L)
                a[i] += tails[L - 1 - i] * float(last);
        } else if (i + kRadius >= L) {
            a[i] += tails[L - 1 - i] * float(last);
        } else {
            i = L - kRadius - 1;   // jump over the middle part
        }
    }
    const int32_t* p = padded.data() + kRadius;
    for (int j = 1; j < kRadius; ++j)
        oz::dib::kernels::AccumulatePairs(a, p - j, p + j, kern[j], L);
    for (int i = 0; i < L; ++i)
        out[i] = int32_t(a[i]);
}

// Blurs the working values of a locked image: rows with kx (when given),
// then columns with ky (when given). emit(y, row) receives each blurred
// picture row (from the bottom up); row y of the image is not read after it.
template <class Emit>
void BlurImage(const Locked& img, int shift, int fs, const Kernel* kx, const Kernel* ky, Emit emit)
{
    const int W = img.width(), H = img.height(), bpp = img.bpp();
    if (W <= 0 || H <= 0)
        return;
    std::vector<int32_t> line(static_cast<size_t>(W)), padded;
    std::vector<float> acc;
    // Row pass of picture row j into out, stored values as the image would hold them.
    auto rowPass = [&](int j, int32_t* out) {
        if (!kx) {
            ReadRow(img.row(j), bpp, shift, W, out);
            return;
        }
        ReadRow(img.row(j), bpp, shift, W, line.data());
        ConvolveInto(line.data(), out, kx->k.data(), kx->t.data(), kx->radius, W, padded, acc);
        for (int x = 0; x < W; ++x)
            out[x] = std::clamp(out[x], 0, fs);
    };
    std::vector<int32_t> out(static_cast<size_t>(W));
    if (!ky) {
        for (int y = H - 1; y >= 0; --y) {
            rowPass(y, out.data());
            emit(y, out.data());
        }
        return;
    }
    const int kR = ky->radius;
    const int slots = 2 * kR - 1;
    std::vector<int32_t> ring(size_t(slots) * size_t(W));
    std::vector<int32_t> first(static_cast<size_t>(W)), last(static_cast<size_t>(W)), zero(size_t(W), 0);
    rowPass(0, first.data());
    rowPass(H - 1, last.data());
    auto slot = [&](int j) { return ring.data() + size_t(j % slots) * size_t(W); };
    // The rows are computed from the bottom of the picture up, so that memory
    // is walked upwards; each row's arithmetic does not depend on the order.
    int loaded = H - 1;   // rows loaded+1 .. H-1 are in the ring
    std::vector<float> vacc(static_cast<size_t>(W));
    float* a = vacc.data();
    const float* kern = ky->k.data();
    const float* tails = ky->t.data();
    for (int i = H - 1; i >= 0; --i) {
        const int need = std::max(0, i - kR + 1);
        for (; loaded >= need; --loaded)
            rowPass(loaded, slot(loaded));
        const int32_t* c = slot(i);
        oz::dib::kernels::StartAccumulate(a, c, kern[0], W);
        if (i < kR) {
            const float tf = tails[i];
            for (int x = 0; x < W; ++x)
                a[x] += tf * float(first[size_t(x)]);
        }
        if ((i < kR && i + kR > H) || (i >= kR && i + kR >= H)) {
            const float tl = tails[H - 1 - i];
            for (int x = 0; x < W; ++x)
                a[x] += tl * float(last[size_t(x)]);
        }
        for (int j = 1; j < kR; ++j) {
            const int32_t* up = i - j >= 0 ? slot(i - j) : zero.data();
            const int32_t* dn = i + j < H ? slot(i + j) : zero.data();
            oz::dib::kernels::AccumulatePairs(a, up, dn, kern[j], W);
        }
        for (int x = 0; x < W; ++x)
            out[size_t(x)] = std::clamp(int32_t(a[x]), 0, fs);
        emit(i, out.data());
    }
}

} // namespace

CGlobalMemory MakeGaussianKernel(double sigma, double accuracy, int longestRadius, int& kRadius)
{
    const Kernel K = BuildKernel(sigma, accuracy, longestRadius);
    kRadius = K.radius;
    CGlobalMemory block = CGlobalMemory::Alloc(2 * size_t(K.radius) * sizeof(float));
    if (!block)
        return block;
    CGlobalLock lock(block);
    std::memcpy(lock.data(), K.k.data(), size_t(K.radius) * sizeof(float));
    std::memcpy(lock.data() + size_t(K.radius) * sizeof(float), K.t.data(), size_t(K.radius) * sizeof(float));
    return block;
}

void ConvolveLine(const int* input, int* output, const float* kernel, const float* tails, int kRadius, int length)
{
    if (!input || !output || !kernel || !tails || kRadius < 1 || length <= 0)
        return;
    std::vector<int32_t> padded;
    std::vector<float> acc;
    std::vector<int32_t> out(static_cast<size_t>(length));
    ConvolveInto(input, out.data(), kernel, tails, kRadius, length, padded, acc);
    std::memcpy(output, out.data(), sizeof(int32_t) * size_t(length));
}

void CBaseDib::GaussianBlur(double sigmaX, double sigmaY, double accuracy)
{
    Locked img(*this);
    if (!img.ok() || (!(sigmaX > 0) && !(sigmaY > 0)))
        return;
    Kernel kx, ky;
    if (sigmaX > 0)
        kx = BuildKernel(sigmaX, accuracy, img.width());
    if (sigmaY > 0)
        ky = BuildKernel(sigmaY, accuracy, img.height());
    const int shift = PixelShift(), bpp = img.bpp(), W = img.width();
    BlurImage(img, shift, FilterFullScale(), sigmaX > 0 ? &kx : nullptr, sigmaY > 0 ? &ky : nullptr,
              [&](int y, const int32_t* row) { WriteRow(img.row(y), bpp, shift, W, row); });
}

void CBaseDib::BlurLines(double sigma, double accuracy, bool alongRows)
{
    if (!(sigma > 0))
        return;
    if (alongRows)
        GaussianBlur(sigma, 0, accuracy);
    else
        GaussianBlur(0, sigma, accuracy);
}

void CBaseDib::UnsharpMask(double radius, float weight)
{
    Locked img(*this);
    if (!img.ok() || !(weight < 1.0f) || !(radius > 0))
        return;
    const Kernel kx = BuildKernel(radius, 0.01, img.width());
    const Kernel ky = BuildKernel(radius, 0.01, img.height());
    const int shift = PixelShift(), bpp = img.bpp(), W = img.width();
    const int fs = FilterFullScale();
    std::vector<int32_t> u(static_cast<size_t>(W));
    const float denom = 1.0f - weight;
    typedef float Floats __attribute__((vector_size(32)));
    typedef int32_t Ints __attribute__((vector_size(32)));
    BlurImage(img, shift, fs, &kx, &ky, [&](int y, const int32_t* b) {
        ReadRow(img.row(y), bpp, shift, W, u.data());
        int32_t* at = u.data();
        int x = 0;
        // Eight at a time, with the steps of the loop below (ClampToInt's
        // limits are exact in single precision).
        for (; x + 8 <= W; x += 8) {
            Ints ux, bx;
            std::memcpy(&ux, at + x, sizeof ux);
            std::memcpy(&bx, b + x, sizeof bx);
            const Floats r = (__builtin_convertvector(ux, Floats) - weight * __builtin_convertvector(bx, Floats)) / denom;
            const Floats limit = __builtin_convertvector(ux < fs ? Ints{} + (fs - 1) : Ints{} + fs, Floats);
            Floats c = r >= 0.0f ? r : Floats{};
            c = c > limit ? limit : c;
            const Ints v = __builtin_convertvector(c, Ints);
            std::memcpy(at + x, &v, sizeof v);
        }
        for (; x < W; ++x) {
            const int32_t ux = u[size_t(x)];
            const float r = (float(ux) - weight * float(b[x])) / denom;
            const int limit = ux < fs ? fs - 1 : fs;
            u[size_t(x)] = ClampToInt(r, 0, limit);
        }
        WriteRow(img.row(y), bpp, shift, W, u.data());
    });
}

// ---------------------------------------------------------------- sigma filter

void CBaseDib::SigmaFilter(double radius, double sigmaWidth, float minFraction, bool outlierAware)
{
    Locked img(*this);
    if (!img.ok() || !std::isfinite(radius))
        return;
    // The disc.
    double r = std::fabs(radius);
    if (r >= 1.5 && r < 1.75)
        r = 1.75;
    else if (r >= 2.5 && r < 2.85)
        r = 2.85;
    r = std::min(r, 1000.0);
    const int r2 = int(r * r) + 1;
    const int R = int(std::sqrt(r2 + 1e-10));
    std::vector<int> half(size_t(2 * R + 1));
    int64_t n = 0;
    for (int dy = -R; dy <= R; ++dy) {
        half[size_t(dy + R)] = int(std::sqrt(r2 - dy * dy + 1e-10));
        n += 2 * half[size_t(dy + R)] + 1;
    }
    const int m = int(double(float(n) * minFraction) + 0.999999);
    const int fs = FilterFullScale();
    const int64_t levels = int64_t(fs) + 1;
    const int64_t T = (95 * levels - 95) / 100;

    const int W = img.width(), H = img.height(), bpp = img.bpp(), shift = PixelShift();
    const int lineLen = W + 2 * R;
    const int lines = 2 * R + 1;
    std::vector<int32_t> cache(size_t(lines) * size_t(lineLen));
    std::vector<int32_t> row(static_cast<size_t>(W));
    // Virtual row j (may lie above or below the image) repeats the nearest real row.
    auto slot = [&](int j) { return cache.data() + size_t(((j % lines) + lines) % lines) * size_t(lineLen); };
    auto load = [&](int j) {
        int32_t* dst = slot(j);
        ReadRow(img.row(std::clamp(j, 0, H - 1)), bpp, shift, W, dst + R);
        for (int i = 0; i < R; ++i) {
            dst[i] = dst[R];
            dst[R + W + i] = dst[R + W - 1];
        }
    };
    for (int j = -R; j < R; ++j)
        load(j);
    std::vector<const int32_t*> rowPtr(static_cast<size_t>(lines));
    for (int y = 0; y < H; ++y) {
        load(y + R);
        for (int dy = -R; dy <= R; ++dy)
            rowPtr[size_t(dy + R)] = slot(y + dy) + R;   // index by x + dx
        int64_t S = 0, Q = 0;
        for (int dy = -R; dy <= R; ++dy) {
            const int32_t* l = rowPtr[size_t(dy + R)];
            const int hw = half[size_t(dy + R)];
            for (int dx = -hw; dx <= hw; ++dx) {
                S += l[dx];
                Q += int64_t(l[dx]) * l[dx];
            }
        }
        for (int x = 0; x < W; ++x) {
            if (x > 0) {
                for (int dy = -R; dy <= R; ++dy) {
                    const int32_t* l = rowPtr[size_t(dy + R)];
                    const int hw = half[size_t(dy + R)];
                    const int64_t in = l[x + hw], out = l[x - 1 - hw];
                    S += in - out;
                    Q += in * in - out * out;
                }
            }
            const int64_t c = rowPtr[size_t(R)][x];
            const double mean = double(S) / double(n);
            const double dev = std::sqrt(std::max(0.0, double(Q) / double(n) - mean * mean));
            const double low = double(c) - sigmaWidth * dev, high = double(c) + sigmaWidth * dev;
            int64_t B = 0, k = 0;
            for (int dy = -R; dy <= R; ++dy) {
                const int32_t* l = rowPtr[size_t(dy + R)];
                const int hw = half[size_t(dy + R)];
                for (int dx = -hw; dx <= hw; ++dx) {
                    const int32_t v = l[x + dx];
                    if (v >= low && v <= high) {
                        B += v;
                        ++k;
                    }
                }
            }
            int64_t value;
            if (c == fs && (S - c) > T * (n - 1))
                value = c;   // a saturated pixel in a saturated area stays saturated
            else if (k >= m && k > 0)
                value = B / k;
            else if (outlierAware)
                value = (S - c) / (n - 1);
            else
                value = S / n;
            row[size_t(x)] = int32_t(std::clamp<int64_t>(value, 0, fs));
        }
        WriteRow(img.row(y), bpp, shift, W, row.data());
    }
}

// ---------------------------------------------------------------- guarded convolution

void CBaseDib::FilterWithCopy(bool normalise, const float* kernel, int kw, int kh, int floor)
{
    Locked img(*this);
    if (!img.ok() || !kernel || kw < 1 || kh < 1 || kw % 2 == 0 || kh % 2 == 0 || img.layout().bitCount == 24)
        return;
    double sum = 0;
    for (int i = 0; i < kw * kh; ++i)
        sum += kernel[i];
    const double scale = normalise && sum != 0 ? 1.0 / sum : 1.0;
    int E, Fp, U;
    if (img.layout().bitCount == 8) {
        E = 37, Fp = floor / 16, U = 255;
    } else if (m_b10Bit) {
        E = 150, Fp = floor / 4, U = 1023;
    } else if (m_b14Bit) {
        E = 2400, Fp = floor * 4, U = 16383;
    } else if (m_b16Bit) {
        E = 9600, Fp = floor * 16, U = 65535;
    } else {
        E = 600, Fp = floor, U = 4095;   // 12-bit, or none on a 16-bit image
    }
    const int W = img.width(), H = img.height(), bpp = img.bpp(), shift = PixelShift();
    // The copy: working values of the whole image.
    std::vector<int32_t> copy(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        ReadRow(img.row(y), bpp, shift, W, copy.data() + size_t(y) * size_t(W));
    auto at = [&](int x, int y) {
        return copy[size_t(std::clamp(y, 0, H - 1)) * size_t(W) + size_t(std::clamp(x, 0, W - 1))];
    };
    const int hx = kw / 2, hy = kh / 2, ex = (kw - 1) / 2, ey = (kh - 1) / 2;
    std::vector<int32_t> out(static_cast<size_t>(W));
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int M = at(x, y);
            const bool inside = x >= hx && x < W - hx && y >= hy && y < H - hy;
            if (inside && (std::abs(M - at(x - ex, y)) >= E || std::abs(M - at(x + ex, y)) >= E ||
                           std::abs(M - at(x, y - ey)) >= E || std::abs(M - at(x, y + ey)) >= E)) {
                out[size_t(x)] = M;   // an edge keeps its value
                continue;
            }
            double total = 0;
            for (int row = 0; row < kh; ++row)
                for (int col = 0; col < kw; ++col)
                    total += double(kernel[row * kw + col]) * at(x - hx + col, y - hy + row);
            int v = ClampToInt(std::trunc(total * scale), std::numeric_limits<int>::min(),
                               std::numeric_limits<int>::max());
            if (v < Fp)
                v = Fp;
            out[size_t(x)] = std::min(v, U);
        }
        WriteRow(img.row(y), bpp, shift, W, out.data());
    }
}
