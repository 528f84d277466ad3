// The body of the 16-bit background estimate (RollingBall.cpp), without
// includes or namespace: RollingBall.cpp includes this file once for each
// instruction-set path, each time inside its own namespace and target
// options. Minima, maxima and integer sums give the same values on every path.
// Not for use anywhere else.

struct Min16
{
    static constexpr uint16_t kIdentity = 0xFFFF;
    static uint16_t Apply(uint16_t a, uint16_t b) { return a < b ? a : b; }
};

struct Max16
{
    static constexpr uint16_t kIdentity = 0;
    static uint16_t Apply(uint16_t a, uint16_t b) { return a > b ? a : b; }
};

// out[i] := the operation over in[max(0, i - N) .. min(n - 1, i + N)], from
// prefixes and suffixes within blocks of 2N + 1 of the row padded with N
// identities at each end. pad, pre and suf hold n + 2N samples each.
template <class Op>
void RowWindow16(const uint16_t* in, uint16_t* out, int n, int N, uint16_t* pad, uint16_t* pre, uint16_t* suf)
{
    N = std::min(N, n - 1);
    const int k = 2 * N + 1, total = n + 2 * N;
    std::fill(pad, pad + N, Op::kIdentity);
    std::memcpy(pad + N, in, size_t(n) * sizeof(uint16_t));
    std::fill(pad + N + n, pad + total, Op::kIdentity);
    // The prefix from the block's start and the suffix from its end in the
    // same loop: two independent chains.
    for (int b = 0; b < total; b += k) {
        const int len = std::min(k, total - b);
        const uint16_t* in = pad + b;
        uint16_t* p = pre + b;
        uint16_t* q = suf + b;
        uint16_t fwd = in[0], back = in[len - 1];
        p[0] = fwd;
        q[len - 1] = back;
        for (int j = 1; j < len; ++j) {
            fwd = Op::Apply(fwd, in[j]);
            back = Op::Apply(back, in[len - 1 - j]);
            p[j] = fwd;
            q[len - 1 - j] = back;
        }
    }
    const uint16_t* late = pre + 2 * N;
    for (int i = 0; i < n; ++i)
        out[i] = Op::Apply(suf[i], late[i]);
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
    for (int t = total - 1; t >= 0; --t) {
        const uint16_t* r = row(t);
        uint16_t* s = suf + size_t(t) * L;
        if (t % k == k - 1 || t == total - 1) {
            std::memcpy(s, r, sizeof identity);
        } else {
            const uint16_t* q = s + L;
            for (int j = 0; j < L; ++j)
                s[j] = Op::Apply(q[j], r[j]);
        }
    }
    uint16_t acc[L];
    for (int t = 0; t < total; ++t) {
        const uint16_t* r = row(t);
        if (t % k == 0) {
            std::memcpy(acc, r, sizeof acc);
        } else {
            for (int j = 0; j < L; ++j)
                acc[j] = Op::Apply(acc[j], r[j]);
        }
        const int i = t - 2 * N;
        if (i >= 1 && i < height) {
            const uint16_t* s = suf + size_t(i) * L;
            uint16_t* o = dst + size_t(i) * dstStride;
            for (int j = 0; j < L; ++j)
                o[j] = Op::Apply(s[j], acc[j]);
        }
    }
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
    std::vector<uint16_t> pad(size_t(width + 2 * Nr)), pre(pad.size()), suf(pad.size());
    for (int r = 0; r < rows; ++r) {
        uint16_t* o = &work[size_t(r) * W];
        RowWindow16<Op>(samples + size_t(r) * S, o, width, N, pad.data(), pre.data(), suf.data());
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
