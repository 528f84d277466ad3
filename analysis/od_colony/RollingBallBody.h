// The body of the 16-bit background estimate (RollingBall.cpp), without
// includes or namespace: RollingBall.cpp includes this file once for each
// instruction-set path, each time inside its own namespace and target
// options. Minima, maxima and integer sums give the same values on every path.
// Not for use anywhere else.

// Sixteen samples side by side (GCC and Clang vector types).
typedef uint16_t Lanes16 __attribute__((vector_size(32)));

// Each operation as a := op(a, b) on sixteen lanes (vectors pass by
// reference: the baseline has no 32-byte registers to pass them in).
struct Min16
{
    static constexpr uint16_t kIdentity = 0xFFFF;
    [[gnu::always_inline]] static void Lanes(Lanes16& a, const Lanes16& b) { a = a < b ? a : b; }
};

struct Max16
{
    static constexpr uint16_t kIdentity = 0;
    [[gnu::always_inline]] static void Lanes(Lanes16& a, const Lanes16& b) { a = a < b ? b : a; }
};

// Eight samples side by side (GCC and Clang vector types).
typedef uint16_t Lanes8 __attribute__((vector_size(16)));
typedef uint32_t Pairs4 __attribute__((vector_size(16)));
typedef uint64_t Quads2 __attribute__((vector_size(16)));

// v[i] := the i-th samples of the eight v[0 .. 7] (an 8 x 8 transposition).
// __builtin_shufflevector (constant lane numbers) is taken by GCC 12 and
// Clang alike.
[[gnu::always_inline]] inline void Transpose8(Lanes8 (&v)[8])
{
    Lanes8 a[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = __builtin_shufflevector(v[2 * i], v[2 * i + 1], 0, 8, 1, 9, 2, 10, 3, 11);
        a[2 * i + 1] = __builtin_shufflevector(v[2 * i], v[2 * i + 1], 4, 12, 5, 13, 6, 14, 7, 15);
    }
    Pairs4 b[8];
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 2; ++i) {
            const Pairs4 x = (Pairs4)a[4 * h + i], y = (Pairs4)a[4 * h + i + 2];
            b[4 * h + 2 * i] = __builtin_shufflevector(x, y, 0, 4, 1, 5);
            b[4 * h + 2 * i + 1] = __builtin_shufflevector(x, y, 2, 6, 3, 7);
        }
    for (int i = 0; i < 4; ++i) {
        const Quads2 x = (Quads2)b[i], y = (Quads2)b[i + 4];
        v[2 * i] = (Lanes8)__builtin_shufflevector(x, y, 0, 2);
        v[2 * i + 1] = (Lanes8)__builtin_shufflevector(x, y, 1, 3);
    }
}

// The window of 2N + 1 down the rows t = 0 .. total - 1 of L lanes (row(t),
// L a multiple of 16), from the suffixes (into suf, total x L samples) and
// prefixes within blocks of k = 2N + 1 rows: out(i) := the operation over the
// rows i .. i + 2N, for the i in [from, to).
template <class Op, int L, class Row, class Out>
[[gnu::always_inline]] inline void WindowDown16(Row row, int total, int k, int N, uint16_t* suf, Out out, int from,
                                                int to)
{
    constexpr int V = L / 16;
    for (int b = (total - 1) / k * k; b >= 0; b -= k) {
        const int e = std::min(b + k, total) - 1;
        Lanes16 q[V];
        std::memcpy(q, row(e), sizeof q);
        std::memcpy(suf + size_t(e) * L, q, sizeof q);
        for (int t = e - 1; t >= b; --t) {
            const uint16_t* c = row(t);
            for (int v = 0; v < V; ++v) {
                Lanes16 x;
                std::memcpy(&x, c + 16 * v, sizeof x);
                Op::Lanes(q[v], x);
            }
            std::memcpy(suf + size_t(t) * L, q, sizeof q);
        }
    }
    for (int b = 0; b < total; b += k) {
        const int e = std::min(b + k, total);
        Lanes16 acc[V];
        std::memcpy(acc, row(b), sizeof acc);
        for (int t = b; t < e; ++t) {
            if (t > b) {
                const uint16_t* c = row(t);
                for (int v = 0; v < V; ++v) {
                    Lanes16 x;
                    std::memcpy(&x, c + 16 * v, sizeof x);
                    Op::Lanes(acc[v], x);
                }
            }
            const int i = t - 2 * N;
            if (i >= from && i < to) {
                const uint16_t* q = suf + size_t(i) * L;
                uint16_t* o = out(i);
                for (int v = 0; v < V; ++v) {
                    Lanes16 x;
                    std::memcpy(&x, q + 16 * v, sizeof x);
                    Op::Lanes(x, acc[v]);
                    std::memcpy(o + 16 * v, &x, sizeof x);
                }
            }
        }
    }
}

constexpr int kRowGroup16 = 16;   // rows of one transposed pass along the rows

// out[r][i] := the operation over in[r][max(0, i - N) .. min(n - 1, i + N)]
// for the sixteen rows r = 0 .. 15 at once: the rows are turned into sixteen
// lanes of one column (cols: n + 2N rows of sixteen samples, the N
// identities at each end included), the window runs down it as
// ColumnWindow16 runs down the image, and the results are turned back into
// the rows. cols, suf and res hold (n + 2N) x 16 samples each.
template <class Op>
void RowWindowGroup16(const uint16_t* const* in, uint16_t* const* out, int n, int N, uint16_t* cols, uint16_t* suf,
                      uint16_t* res)
{
    constexpr int L = kRowGroup16;
    N = std::min(N, n - 1);
    const int k = 2 * N + 1, total = n + 2 * N;
    std::fill(cols, cols + size_t(N) * L, Op::kIdentity);
    std::fill(cols + size_t(N + n) * L, cols + size_t(total) * L, Op::kIdentity);
    const int whole = n / 8 * 8;
    for (int x = 0; x < whole; x += 8)
        for (int h = 0; h < L; h += 8) {
            Lanes8 v[8];
            for (int i = 0; i < 8; ++i)
                std::memcpy(&v[i], in[h + i] + x, sizeof v[i]);
            Transpose8(v);
            for (int j = 0; j < 8; ++j)
                std::memcpy(cols + size_t(N + x + j) * L + h, &v[j], sizeof v[j]);
        }
    for (int x = whole; x < n; ++x)
        for (int r = 0; r < L; ++r)
            cols[size_t(N + x) * L + r] = in[r][x];
    WindowDown16<Op, L>(
        [cols](int t) { return cols + size_t(t) * L; }, total, k, N, suf,
        [res](int i) { return res + size_t(i) * L; }, 0, n);
    for (int x = 0; x < whole; x += 8)
        for (int h = 0; h < L; h += 8) {
            Lanes8 v[8];
            for (int j = 0; j < 8; ++j)
                std::memcpy(&v[j], res + size_t(x + j) * L + h, sizeof v[j]);
            Transpose8(v);
            for (int i = 0; i < 8; ++i)
                std::memcpy(out[h + i] + x, &v[i], sizeof v[i]);
        }
    for (int x = whole; x < n; ++x)
        for (int r = 0; r < L; ++r)
            out[r][x] = res[size_t(x) * L + r];
}

constexpr int kStrip16 = 64;   // columns of one pass down the rows

// The same window down the rows 0 .. rows - 1 of kStrip16 columns (from
// src, rows srcStride samples apart), written to the rows 1 .. height - 1 of
// dst. suf holds (rows + 2N) x kStrip16 samples.
template <class Op>
void ColumnWindow16(const uint16_t* src, size_t srcStride, int rows, int N, uint16_t* dst, size_t dstStride,
                    int height, uint16_t* suf)
{
    constexpr int L = kStrip16;
    N = std::min(N, rows - 1);
    const int k = 2 * N + 1, total = rows + 2 * N;
    uint16_t identity[L];
    std::fill(identity, identity + L, Op::kIdentity);
    auto row = [&](int t) { return t < N || t >= N + rows ? identity : src + size_t(t - N) * srcStride; };
    WindowDown16<Op, L>(
        row, total, k, N, suf, [dst, dstStride](int i) { return dst + size_t(i) * dstStride; }, 1, height);
}

// N passes of the 3 x 3 minimum (or maximum) at once, as OpeningStep does on
// 32-bit samples: every row 0 .. last along its columns (the first and last
// column copying their inner neighbour), then down the columns, rows 1 ..
// height - 1 rewritten.
template <class Op>
void OpeningStep16(uint16_t* samples, size_t S, int width, int height, int last, int N, std::vector<uint16_t>& work)
{
    const int rows = last + 1;
    // The strips are whole: the work rows are padded to a multiple of the strip.
    const size_t W = (size_t(width) + kStrip16 - 1) / kStrip16 * kStrip16;
    work.resize(size_t(rows) * W);
    const int Nr = std::min(N, width - 1);
    // The rows in groups of sixteen turned into lanes; the last group's
    // missing rows repeat its last row into a row of scratch.
    const size_t laneRows = size_t(width + 2 * Nr) * kRowGroup16;
    std::vector<uint16_t> cols(laneRows), colsSuf(laneRows), colsOut(laneRows), scratch(static_cast<size_t>(width));
    for (int r = 0; r < rows; r += kRowGroup16) {
        const uint16_t* in[kRowGroup16];
        uint16_t* out[kRowGroup16];
        for (int i = 0; i < kRowGroup16; ++i) {
            const bool real = r + i < rows;
            in[i] = samples + size_t(real ? r + i : rows - 1) * S;
            out[i] = real ? &work[size_t(r + i) * W] : scratch.data();
        }
        RowWindowGroup16<Op>(in, out, width, N, cols.data(), colsSuf.data(), colsOut.data());
    }
    for (int r = 0; r < rows; ++r) {
        uint16_t* o = &work[size_t(r) * W];
        o[0] = o[1];
        o[width - 1] = o[width - 2];
    }
    const int Nc = std::min(N, rows - 1);
    std::vector<uint16_t> colSuf(size_t(rows + 2 * Nc) * kStrip16);
    std::vector<uint16_t> partial;
    for (int x = 0; x < width; x += kStrip16) {
        const int lanes = std::min(kStrip16, width - x);
        if (lanes == kStrip16) {
            ColumnWindow16<Op>(&work[size_t(x)], W, rows, N, samples + size_t(x), S, height, colSuf.data());
            continue;
        }
        // The last, narrower strip goes through rows of a whole strip.
        partial.assign(size_t(rows) * kStrip16, 0);
        ColumnWindow16<Op>(&work[size_t(x)], W, rows, N, partial.data(), kStrip16, height, colSuf.data());
        for (int r = 1; r < height; ++r)
            std::memcpy(samples + size_t(r) * S + size_t(x), &partial[size_t(r) * kStrip16],
                        size_t(lanes) * sizeof(uint16_t));
    }
}

void RollingBallEstimate16(uint16_t* samples, int stride, int width, int height, int ballSize)
{
    if (width < 3 || height < 2)
        return;
    // A region of two rows reads the row below it as the lower neighbour of
    // its only rewritten row; otherwise the last row is its own neighbour.
    const int last = height == 2 ? 2 : height - 1;
    const size_t S = size_t(stride);
    std::vector<uint16_t> work;
    if (ballSize > 0) {
        OpeningStep16<Min16>(samples, S, width, height, last, ballSize, work);
        OpeningStep16<Max16>(samples, S, width, height, last, ballSize, work);
    }
    // The mean from the rows as they were before it: three rolling rows.
    const size_t n = size_t(width);
    std::vector<uint16_t> above(samples, samples + n), mid(samples + S, samples + S + n);
    std::vector<uint32_t> sums(n);
    for (int r = 1; r < height; ++r) {
        const uint16_t* below = samples + size_t(std::min(r + 1, last)) * S;
        for (size_t c = 0; c < n; ++c)
            sums[c] = uint32_t(above[c]) + mid[c] + below[c];
        uint16_t* out = samples + size_t(r) * S;
        std::swap(above, mid);
        if (r + 1 < height)
            mid.assign(below, below + n); // read before the row is rewritten
        for (size_t c = 1; c + 1 < n; ++c)
            out[c] = uint16_t((sums[c - 1] + sums[c] + sums[c + 1]) / 9u);
    }
}
