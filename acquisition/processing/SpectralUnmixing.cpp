/*
 * Separates overlapping channels by inverting a small mixing matrix and applying the inverse pixel
 * by pixel. UnmixImages drives the work: it checks images and areas, averages the images, converts
 * them to float planes, then runs BuildMixingMatrix, SolveMixingMatrix and ApplyUnmixing in that
 * order, stopping at the first refusal with a status. SolveMixingMatrix uses ComputeSingularValues
 * to judge rank and condition before it inverts. Plane 0 is the average and planes 1 to n are the
 * channels, so N is n + 1. StoreUnmixedPlane is a separate later step that puts one result plane
 * into an image.
 */
#include "acquisition/processing/SpectralUnmixing.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "platform/core/GlobalMemory.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The threshold is warning, so the matrix rows that ApplyUnmixing logs at debug level appear only
// when logging rules enable this category.
Q_LOGGING_CATEGORY(lcUnmixing, "oz.processing.unmixing", QtWarningMsg)

// sqrt(a^2 + b^2) without under- or overflow.
double Hypot(double a, double b)
{
    // Dividing by the larger magnitude keeps the ratio at 1 or below, so its square cannot
    // overflow: for 3 and 4, r = 0.75 and 4 * sqrt(1.5625) = 5.
    if (std::fabs(a) > std::fabs(b)) {
        const double r = b / a;
        return std::fabs(a) * std::sqrt(1.0 + r * r);
    }
    // Here |a| <= |b|, so b == 0 means both are zero; the test avoids 0 / 0.
    if (b != 0.0) {
        const double r = a / b;
        return std::fabs(b) * std::sqrt(1.0 + r * r);
    }
    return 0.0;
}

// The interior of an area: rows top + 1 .. bottom - 2, columns left + 1 .. right - 2.
bool InteriorInside(const RECT& r, int width, int height)
{
    // Widened to 64 bits so that the border arithmetic cannot overflow on extreme coordinates. An
    // area from 0 to 3 has the single interior column 1; an empty rectangle gives 1 .. -2 and
    // fails.
    const int64_t x0 = int64_t(r.left) + 1, x1 = int64_t(r.right) - 2;
    const int64_t y0 = int64_t(r.top) + 1, y1 = int64_t(r.bottom) - 2;
    return x0 <= x1 && y0 <= y1 && x0 >= 0 && y0 >= 0 && x1 < width && y1 < height;
}

// The interior must hold at least one pixel, otherwise this divides 0 by 0; UnmixImages makes sure
// of that with InteriorInside.
double InteriorMean(const float* plane, const RECT& r, int planeWidth)
{
    double sum = 0.0;
    int64_t count = 0;
    for (int y = r.top + 1; y <= r.bottom - 2; ++y) {
        const float* row = plane + size_t(y) * size_t(planeWidth);
        for (int x = r.left + 1; x <= r.right - 2; ++x) {
            sum += row[x];
            ++count;
        }
    }
    return sum / double(count);
}

// The float planes of a set of images, freed together.
struct Planes
{
    // Owns the buffers; pointers[i] is the locked address of blocks[i], so both must keep the same
    // order.
    std::vector<CGlobalMemory> blocks;
    std::vector<const float*> pointers;

    bool Make(const std::vector<const CBaseDib*>& images)
    {
        for (const CBaseDib* image : images) {
            blocks.push_back(image->ToFloatBuffer());
            if (!blocks.back())
                return false;
        }
        // Locking starts only after every conversion has succeeded. A failed Make therefore leaves
        // pointers empty and the destructor has nothing to unlock.
        for (CGlobalMemory& block : blocks)
            pointers.push_back(reinterpret_cast<const float*>(block.Lock()));
        return true;
    }
    ~Planes()
    {
        // Counts over pointers, not blocks, because only blocks with an entry there were locked.
        for (size_t i = 0; i < pointers.size(); ++i)
            blocks[i].Unlock();
    }
};

} // namespace

int UnmixNoiseFloor(int numLevels)
{
    switch (numLevels) {
    case 256: return 1;
    case 1024: return 4;
    case 4096: return 18;
    case 16384: return 75;
    default: return 300;
    }
}

// Column k describes area k and row i - 1 describes channel i. If area 0 has means 40 and 10 in
// two channels, the average plane has 25 there and the column becomes 1.6 and 0.4.
void BuildMixingMatrix(double* matrix, const float* const* planes, const RECT* areas, int N, int planeWidth)
{
    const int n = N - 1;
    for (int k = 0; k < n; ++k) {
        const double average = InteriorMean(planes[0], areas[k], planeWidth);
        // A dark area, with an average below 1, is divided by 1 instead, so the column is neither
        // divided by zero nor blown up.
        const double divisor = average >= 1.0 ? average : 1.0;
        for (int i = 1; i <= n; ++i)
            matrix[(i - 1) * n + k] = InteriorMean(planes[i], areas[k], planeWidth) / divisor;
    }
}

// Works on a copy, so the caller's matrix stays as it was, and yields the values only, without the
// singular vectors.
bool ComputeSingularValues(const double* matrix, int m, int n, std::vector<double>& values)
{
    // Cleared first, so that a refusal leaves no values of an earlier call behind.
    values.clear();
    if (m < n || n <= 0)
        return false;
    // NaN would make the comparisons below fail silently, so such input is refused before the
    // iterations.
    for (int i = 0; i < m * n; ++i)
        if (!std::isfinite(matrix[i]))
            return false;
    std::vector<double> A(matrix, matrix + size_t(m) * size_t(n));
    const auto a = [&](int i, int j) -> double& { return A[size_t(i) * size_t(n) + size_t(j)]; };
    std::vector<double> s(size_t(std::min(m + 1, n)), 0.0), e(size_t(n), 0.0), work(size_t(m), 0.0);

    // Reduction to bidiagonal form: Householder transformations with the
    // diagonal in s and the super-diagonal in e.
    const int nct = std::min(m - 1, n);
    // Row transformations needed: a 3 x 3 matrix takes two column steps and one row step, a 2 x 2
    // matrix one column step and no row step.
    const int nrt = std::max(0, std::min(n - 2, m));
    for (int k = 0; k < std::max(nct, nrt); ++k) {
        if (k < nct) {
            s[k] = 0.0;
            for (int i = k; i < m; ++i)
                s[k] = Hypot(s[k], a(i, k));
            // s[k] is the column's norm and takes the sign of the diagonal element. The scaled
            // diagonal is then at least 0, and adding 1 puts it between 1 and 2, so the division
            // by a(k, k) below never meets zero.
            if (s[k] != 0.0) {
                if (a(k, k) < 0.0)
                    s[k] = -s[k];
                for (int i = k; i < m; ++i)
                    a(i, k) /= s[k];
                a(k, k) += 1.0;
            }
            // The reflection maps the column to minus the signed norm, which is the new diagonal
            // value.
            s[k] = -s[k];
        }
        for (int j = k + 1; j < n; ++j) {
            // Applies the column's reflection to the columns on its right; a zero column needs
            // none.
            if (k < nct && s[k] != 0.0) {
                double t = 0.0;
                for (int i = k; i < m; ++i)
                    t += a(i, k) * a(i, j);
                t = -t / a(k, k);
                for (int i = k; i < m; ++i)
                    a(i, j) += t * a(i, k);
            }
            // Row k is collected in e, where the row transformation below is built from it.
            e[j] = a(k, j);
        }
        if (k < nrt) {
            e[k] = 0.0;
            for (int i = k + 1; i < n; ++i)
                e[k] = Hypot(e[k], e[i]);
            // Same sign choice as for the column: e[k + 1] ends between 1 and 2 and can serve as
            // divisor.
            if (e[k] != 0.0) {
                if (e[k + 1] < 0.0)
                    e[k] = -e[k];
                for (int i = k + 1; i < n; ++i)
                    e[i] /= e[k];
                e[k + 1] += 1.0;
            }
            e[k] = -e[k];
            // work first gathers the product of the remaining rows with the reflection vector in
            // e, and then each column is corrected by its share. The two passes must stay apart,
            // since the second changes the elements the first one reads.
            if (k + 1 < m && e[k] != 0.0) {
                for (int i = k + 1; i < m; ++i)
                    work[i] = 0.0;
                for (int j = k + 1; j < n; ++j)
                    for (int i = k + 1; i < m; ++i)
                        work[i] += e[j] * a(i, j);
                for (int j = k + 1; j < n; ++j) {
                    const double t = -e[j] / e[k + 1];
                    for (int i = k + 1; i < m; ++i)
                        a(i, j) += t * work[i];
                }
            }
        }
    }

    // The final bidiagonal matrix of order p.
    int p = std::min(n, m + 1);
    // The last column of a square matrix gets no reflection, so its diagonal element is taken over
    // as it stands.
    if (nct < n)
        s[nct] = a(nct, nct);
    if (m < p)
        s[p - 1] = 0.0;
    // The last super-diagonal element had no row transformation either; for n = 3 this is e[1] =
    // a(1, 2).
    if (nrt + 1 < p)
        e[nrt] = a(nrt, p - 1);
    // The QR step below reads e[j + 1] up to this element, so it has to be zero.
    e[p - 1] = 0.0;

    // Implicit-shift QR iterations until every super-diagonal value is negligible.
    const int pp = p - 1;
    // eps is the spacing of doubles at 1 and makes the tests relative to neighbouring values; tiny
    // is an absolute floor for neighbours that are zero or nearly so.
    const double eps = std::ldexp(1.0, -52);
    const double tiny = std::ldexp(1.0, -966);
    int steps = 0;
    // Bounds the loop: 500 rounds for n = 2 and 1000 for n = 3, after which the matrix counts as
    // not settling.
    const int maxSteps = 100 * std::max(n, 1) * std::max(n, 1) + 100;
    // p is the number of values not yet settled. Only the convergence case lowers it; the other
    // cases make some element negligible or smaller for a later round.
    while (p > 0) {
        if (++steps > maxSteps)
            return false;
        int k;
        int kase;
        // kase 1: s(p) and e[k - 1] are negligible and k < p
        // kase 2: s(k) is negligible and k < p
        // kase 3: e[k - 1] is negligible, k < p, and s(k) ... s(p) are not (QR step)
        // kase 4: e(p - 1) is negligible (convergence)
        for (k = p - 2; k >= -1; --k) {
            if (k == -1)
                break;
            if (std::fabs(e[k]) <= tiny + eps * (std::fabs(s[k]) + std::fabs(s[k + 1]))) {
                e[k] = 0.0;
                break;
            }
        }
        if (k == p - 2) {
            kase = 4;
        } else {
            int ks;
            for (ks = p - 1; ks >= k; --ks) {
                if (ks == k)
                    break;
                // For ks == k + 1 the element e[ks - 1] is left out: it was just set to zero, or
                // would lie before the array when k is -1.
                const double t = (ks != p ? std::fabs(e[ks]) : 0.0) + (ks != k + 1 ? std::fabs(e[ks - 1]) : 0.0);
                if (std::fabs(s[ks]) <= tiny + eps * t) {
                    s[ks] = 0.0;
                    break;
                }
            }
            if (ks == k) {
                kase = 3;
            } else if (ks == p - 1) {
                kase = 1;
            } else {
                kase = 2;
                k = ks;
            }
        }
        // From here k is the first index of the block to work on; in the convergence case it is p
        // - 1, the settled value itself.
        ++k;

        switch (kase) {
        case 1: { // deflate a negligible s(p)
            // Rotations carry the leftover e[p - 2] upward through the block until it vanishes at
            // k, which cuts the last value off.
            double f = e[p - 2];
            e[p - 2] = 0.0;
            for (int j = p - 2; j >= k; --j) {
                const double t = Hypot(s[j], f);
                const double cs = s[j] / t;
                const double sn = f / t;
                s[j] = t;
                if (j != k) {
                    f = -sn * e[j - 1];
                    e[j - 1] = cs * e[j - 1];
                }
            }
        } break;
        case 2: { // split at a negligible s(k)
            // The same idea downward: the element beside the zero s is rotated along the rows to
            // the end, which splits the block in two.
            double f = e[k - 1];
            e[k - 1] = 0.0;
            for (int j = k; j < p; ++j) {
                const double t = Hypot(s[j], f);
                const double cs = s[j] / t;
                const double sn = f / t;
                s[j] = t;
                f = -sn * e[j];
                e[j] = cs * e[j];
            }
        } break;
        case 3: { // one QR step
            // Dividing by the largest element involved keeps the squares and products of the shift
            // within range.
            const double scale = std::max({std::fabs(s[p - 1]), std::fabs(s[p - 2]), std::fabs(e[p - 2]),
                                           std::fabs(s[k]), std::fabs(e[k])});
            const double sp = s[p - 1] / scale;
            const double spm1 = s[p - 2] / scale;
            const double epm1 = e[p - 2] / scale;
            const double sk = s[k] / scale;
            const double ek = e[k] / scale;
            const double b = ((spm1 + sp) * (spm1 - sp) + epm1 * epm1) / 2.0;
            const double c = (sp * epm1) * (sp * epm1);
            double shift = 0.0;
            // The shift comes from the trailing 2 x 2 part and speeds up convergence. Giving the
            // root the sign of b avoids cancellation in b + shift, and skipping b = c = 0 avoids 0
            // / 0.
            if (b != 0.0 || c != 0.0) {
                shift = std::sqrt(b * b + c);
                if (b < 0.0)
                    shift = -shift;
                shift = c / (b + shift);
            }
            double f = (sk + sp) * (sk - sp) + shift;
            double g = sk * ek;
            // Each pass makes two rotations, the first on columns and the second on rows, which
            // push the unwanted element g one place further down until it leaves the block.
            for (int j = k; j < p - 1; ++j) {
                double t = Hypot(f, g);
                double cs = f / t;
                double sn = g / t;
                // At j == k there is no element before the block to update.
                if (j != k)
                    e[j - 1] = t;
                f = cs * s[j] + sn * e[j];
                e[j] = cs * e[j] - sn * s[j];
                g = sn * s[j + 1];
                s[j + 1] = cs * s[j + 1];
                t = Hypot(f, g);
                cs = f / t;
                sn = g / t;
                s[j] = t;
                f = cs * e[j] + sn * s[j + 1];
                s[j + 1] = -sn * e[j] + cs * s[j + 1];
                g = sn * e[j + 1];
                e[j + 1] = cs * e[j + 1];
            }
            // What remains becomes the last super-diagonal value, which the next round tests for
            // being negligible.
            e[p - 2] = f;
        } break;
        default: { // convergence: make the value non-negative and move it into order
            if (s[k] <= 0.0)
                s[k] = s[k] < 0.0 ? -s[k] : 0.0;
            // The values behind k are already in decreasing order, so the new one sinks to its
            // place: 3 in front of 5 and 2 gives 5, 3, 2.
            while (k < pp) {
                if (s[k] >= s[k + 1])
                    break;
                std::swap(s[k], s[k + 1]);
                ++k;
            }
            --p;
        } break;
        }
    }
    for (double v : s)
        if (!std::isfinite(v))
            return false;
    values.assign(s.begin(), s.begin() + std::min(m, n));
    return true;
}

// Writes inverse only on success. A refusal without text, for values that are not finite or
// iterations that do not settle, leaves textId at 0.
CUnmixSolve SolveMixingMatrix(const double* matrix, double* inverse, int n)
{
    CUnmixSolve out;
    std::vector<double> sv;
    if (n <= 0 || !ComputeSingularValues(matrix, n, n, sv))
        return out; // not finite: no text of its own
    const double eps = std::ldexp(1.0, -52);
    // sv[0] is the largest value, so the limit is relative to the matrix's scale. A matrix of
    // zeros gets the limit 0, and as the test is strict its rank is 0.
    const double tolerance = double(n) * sv[0] * eps;
    for (double v : sv)
        if (v > tolerance)
            ++out.rank;
    if (out.rank < n) {
        out.textId = kTextUnmixRankTooLow;
        return out;
    }
    // Must follow the rank test, which guarantees that the smallest value is above zero. Values
    // 2.0 and 0.1 give 20 and pass; 2.0 and 0.04 give 50 and are refused.
    out.condition = sv[0] / sv[size_t(n) - 1];
    if (out.condition >= 40.0) {
        out.textId = kTextUnmixIllConditioned;
        return out;
    }

    // LU decomposition, left-looking dot-product form with partial pivoting.
    std::vector<double> lu(matrix, matrix + size_t(n) * size_t(n));
    const auto LU = [&](int i, int j) -> double& { return lu[size_t(i) * size_t(n) + size_t(j)]; };
    std::vector<int> piv(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        piv[size_t(i)] = i;
    std::vector<double> column(static_cast<size_t>(n));
    // Builds L and U in one array, column by column: U on and above the diagonal, L below it with
    // its diagonal of ones left implicit.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            column[size_t(i)] = LU(i, j);
        // Rows must run downward, because the sum for row i uses the entries of column that
        // earlier rows have already reduced.
        for (int i = 0; i < n; ++i) {
            const int kmax = std::min(i, j);
            double sum = 0.0;
            for (int k = 0; k < kmax; ++k)
                sum += LU(i, k) * column[size_t(k)];
            column[size_t(i)] -= sum;
            LU(i, j) = column[size_t(i)];
        }
        // The largest remaining element becomes the pivot, which keeps the factors in L at
        // magnitude 1 or below.
        int p = j;
        for (int i = j + 1; i < n; ++i)
            if (std::fabs(column[size_t(i)]) > std::fabs(column[size_t(p)]))
                p = i;
        // Whole rows are swapped, including the finished part of L, and piv records which original
        // row now stands where.
        if (p != j) {
            for (int k = 0; k < n; ++k)
                std::swap(LU(p, k), LU(j, k));
            std::swap(piv[size_t(p)], piv[size_t(j)]);
        }
        if (LU(j, j) != 0.0)
            for (int i = j + 1; i < n; ++i)
                LU(i, j) /= LU(j, j);
    }

    // Solve M X = I: the identity's rows in pivot order, then forward and back substitution.
    std::vector<double> x(size_t(n) * size_t(n), 0.0);
    const auto X = [&](int i, int j) -> double& { return x[size_t(i) * size_t(n) + size_t(j)]; };
    // With piv = {1, 0} the right-hand side starts as the rows (0, 1) and (1, 0), matching the
    // swapped rows of LU.
    for (int i = 0; i < n; ++i)
        X(i, piv[size_t(i)]) = 1.0;
    // No division here, as L has ones on its diagonal.
    for (int k = 0; k < n; ++k)
        for (int i = k + 1; i < n; ++i)
            for (int j = 0; j < n; ++j)
                X(i, j) -= X(k, j) * LU(i, k);
    // Runs from the last row up, since each row needs the solved rows below it.
    for (int k = n - 1; k >= 0; --k) {
        for (int j = 0; j < n; ++j)
            X(k, j) /= LU(k, k);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < n; ++j)
                X(i, j) -= X(k, j) * LU(i, k);
    }
    std::copy(x.begin(), x.end(), inverse);
    out.solved = true;
    return out;
}

void ApplyUnmixing(const double* inverse, int N, int width, int height, const float* const* planes,
                   const double* low, double* results)
{
    const int n = N - 1;
    const size_t pixels = size_t(width) * size_t(height);
    for (int r = 0; r < n; ++r) {
        QString line;
        for (int c = 0; c < n; ++c)
            line += QString::asprintf("%8.6f ", inverse[r * n + c]);
        qCDebug(lcUnmixing).noquote() << line;
    }
    // Has room for kMaxUnmixChannels values, so n must not exceed that; UnmixImages refuses more
    // images beforehand.
    std::array<double, kMaxUnmixChannels> x{};
    for (size_t p = 0; p < pixels; ++p) {
        for (int k = 0; k < n; ++k)
            x[size_t(k)] = double(planes[k + 1][p]);
        for (int j = 0; j < n; ++j) {
            double e = 0.0;
            for (int k = 0; k < n; ++k)
                e += inverse[j * n + k] * x[size_t(k)];
            // With an inverse row (1.2, -0.3) and a pixel (100, 50), channel 0 computes 105 and is
            // cut to its own 100. The lower bound comes second and therefore wins: a pixel of 3
            // with low 10 becomes 10.
            e = std::min(e, x[size_t(j)]);
            e = std::max(e, low[j]);
            results[size_t(j) * pixels + p] = e;
        }
    }
}

CUnmixResult UnmixImages(std::span<const CBaseDib* const> images, std::span<const RECT> areas)
{
    CUnmixResult result;
    const int count = int(images.size());
    // The status is TooFewImages from the start, so a null or empty image is reported the same way
    // as a missing one.
    if (count < 2 || std::any_of(images.begin(), images.end(), [](const CBaseDib* d) { return !d || d->IsEmpty(); }))
        return result; // TooFewImages: nothing happens
    if (count > kMaxUnmixChannels) {
        result.status = CUnmixResult::TooManyChannels;
        return result;
    }
    const CBaseDib& first = *images[0];
    const int width = first.GetWidth(), height = first.GetHeight();
    const int levels = first.GetNumLevels();
    const int floor = UnmixNoiseFloor(levels);

    for (const CBaseDib* image : images)
        if (image->GetHeight() != height || image->GetWidth() != width || image->GetNumLevels() != levels) {
            result.status = CUnmixResult::ImagesDiffer;
            return result;
        }

    // The working average of the chosen images.
    CBaseDib average;
    if (!average.Create(first.GetBitCount(), 0, width, height)) {
        result.status = CUnmixResult::NoMemory;
        return result;
    }
    average.CopyDepthFlags(first);
    average.Fill(0);
    // Each image enters with weight 1 / count, a third each for three images.
    for (const CBaseDib* image : images)
        average.AddScaled(*image, 0, 1.0 / double(count));

    const int n = count, N = count + 1;
    std::vector<RECT> used(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // A missing area becomes an empty rectangle, which has no interior and ends in BadArea;
        // surplus areas are ignored.
        used[size_t(k)] = k < int(areas.size()) ? areas[size_t(k)] : RECT{};
        if (!InteriorInside(used[size_t(k)], width, height)) {
            result.status = CUnmixResult::BadArea;
            return result;
        }
    }
    result.channels = n;
    result.width = width;
    result.height = height;
    // These lowest values are later the lower bounds in ApplyUnmixing.
    for (int j = 0; j < n; ++j)
        images[size_t(j)]->GetMinMax(result.low[size_t(j)], result.high[size_t(j)], floor);

    // The average must come first: the matrix takes plane 0 as divisor, and both matrix and
    // unmixing read the channels from plane 1 on.
    std::vector<const CBaseDib*> working{&average};
    working.insert(working.end(), images.begin(), images.end());
    // Stays alive to the end of the function, so the buffers are unlocked on every return below.
    Planes planes;
    if (!planes.Make(working)) {
        result.status = CUnmixResult::NoMemory;
        return result;
    }
    result.matrix.assign(size_t(n) * size_t(n), 0.0);
    BuildMixingMatrix(result.matrix.data(), planes.pointers.data(), used.data(), N, width);

    result.inverse.assign(size_t(n) * size_t(n), 0.0);
    result.solve = SolveMixingMatrix(result.matrix.data(), result.inverse.data(), n);
    if (!result.solve.solved) {
        // Translates the solver's text number into a status; 0 falls to NotSolvable.
        switch (result.solve.textId) {
        case kTextUnmixIllConditioned: result.status = CUnmixResult::IllConditioned; break;
        case kTextUnmixRankTooLow: result.status = CUnmixResult::RankTooLow; break;
        default: result.status = CUnmixResult::NotSolvable; break;
        }
        return result;
    }

    // By far the largest allocation: three channels of 2048 x 2048 doubles take 96 MiB, so running
    // out of memory is turned into a status here.
    try {
        result.planes.resize(size_t(n) * size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        result.status = CUnmixResult::NoMemory;
        return result;
    }
    ApplyUnmixing(result.inverse.data(), N, width, height, planes.pointers.data(), result.low.data(),
                  result.planes.data());
    result.status = CUnmixResult::Unmixed;
    return result;
}

void StoreUnmixedPlane(CDib& image, const double* plane, bool orange)
{
    CBaseDib* source = image.GetImage();
    if (!source || source->IsEmpty() || !plane)
        return;
    // The count comes from the image, so plane must hold at least that many values.
    source->SetFromDoubles(plane, size_t(source->GetWidth()) * size_t(source->GetHeight()));
    image.ComputeAutoLevels(nullptr, nullptr, 0, false, false, false, orange);
    // For 256 grey levels the window just computed is replaced by the full range. The display is
    // rebuilt last because it has to show the new pixels and levels.
    if (image.GetNumLevels() == 256)
        image.SetLevels(0, 255);
    image.RebuildDisplay(orange, image.GetSharpenDisplay());
}

// Replaces the placeholder as plain text and does not use text as a format string, so other
// percent signs stay as they are. A condition of 43.21 appears as 43.210; a text without the
// placeholder comes back unchanged.
QString FormatUnmixConditionText(const QString& text, double condition)
{
    QString out = text;
    out.replace(QLatin1String("%5.3f"), QString::asprintf("%5.3f", condition));
    return out;
}
